#include "ui/widgets/text_renderer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "core/fonts.h"
#include "devices/display.h"
#include "platform/draw.h"
#include "platform/font.h"
#include "platform/surface.h"
#include "scene/minimap.h"

TTextRenderer g_TextRenderer;

namespace {

bool IsBreakCharacter(char16_t c)
{
    return c == u' ' || c == u',' || c == u'.' || c == u':';
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Code units of the character that starts at index k: a surrogate pair is one character.
std::size_t CharacterUnits(std::u16string_view text, std::size_t k)
{
    return IsHighSurrogate(text[k]) && k + 1 < text.size() && IsLowSurrogate(text[k + 1]) ? 2 : 1;
}

} // namespace

std::size_t TextLineCut(std::u16string_view text, std::int32_t limit, const plat::Font* font)
{
    const std::size_t length = text.size();
    std::int64_t sum = 0;
    std::size_t cut = length;
    for (std::size_t k = 0; k < length; k += CharacterUnits(text, k)) {
        sum += plat::MeasureTextWidth(font, text.substr(k, CharacterUnits(text, k)));
        if (sum >= limit) {
            cut = k;
            break;
        }
    }
    if (cut >= length)
        return length;
    if (length >= 2 && cut + 1 < length)
        for (std::size_t j = cut; j >= 1; --j)
            if (IsBreakCharacter(text[j])) {
                cut = j;
                break;
            }
    // A cut before the first character would leave the rest as long as the whole text, and the
    // breaking would never end: the first character makes a line of its own however wide it is.
    if (cut == 0)
        cut = CharacterUnits(text, 0);
    return cut;
}

std::int32_t TextLineScreenX(std::int32_t x, std::int32_t width, std::int32_t screenWidth)
{
    const std::int64_t right = static_cast<std::int64_t>(screenWidth) - TEXT_SCREEN_RIGHT - std::max(width, 0);
    const std::int64_t placed = std::min<std::int64_t>(x, right);
    return static_cast<std::int32_t>(std::max<std::int64_t>(placed, TEXT_SCREEN_LEFT));
}

TTextRenderer::TTextRenderer()
    : m_MainThread(std::this_thread::get_id())
{
}

TTextRenderer::~TTextRenderer()
{
    FreeEntries();
}

TTextRenderer::TScreen TTextRenderer::Screen()
{
    if (std::this_thread::get_id() == m_MainThread) {
        // The main thread writes these (the minimap flag under g_InputLock), so it reads them
        // without a lock.
        m_Screen.surface = g_pDDSBack != nullptr;
        m_Screen.measurable = g_pDDSBack != nullptr && !g_pDDSBack->IsLost();
        m_Screen.width = g_ScreenWidth;
        m_Screen.height = g_ScreenHeight;
        m_Screen.miniMapShown = g_bMiniMapShown != 0;
    }
    return m_Screen;
}

void TTextRenderer::QueueText(std::int32_t x, std::int32_t y, const char16_t* text, std::uint16_t frames,
                              std::uint32_t colour, std::uint8_t upwards)
{
    if (text == nullptr || text[0] == 0)
        return;
    std::lock_guard lock(m_Lock);
    const TScreen screen = Screen();
    if (!screen.surface || y >= screen.height)
        return;
    std::u16string_view whole(text);
    whole = whole.substr(0, MAX_TEXT_CHARS);

    std::vector<std::u16string_view> lines;
    if (screen.measurable) {
        const std::int32_t limit = screen.width - LINE_MARGIN - (screen.miniMapShown ? MINIMAP_LINE_CUT : 0);
        for (std::u16string_view rest = whole; !rest.empty();) {
            const std::size_t cut = TextLineCut(rest, limit, g_hFont3);
            lines.push_back(rest.substr(0, cut));
            rest.remove_prefix(cut);
        }
    } else {
        lines.push_back(whole);
    }
    // The last line goes in first, at y, and each line before it one step higher, so that the
    // text reads from the top down however many lines it takes.
    const std::size_t n = lines.size();
    for (std::size_t k = n; k-- > 0;) {
        const std::int64_t lineY = static_cast<std::int64_t>(y) - static_cast<std::int64_t>(n - 1 - k) * LINE_STEP;
        if (lineY < std::numeric_limits<std::int32_t>::min())
            continue;
        QueueLine(x, static_cast<std::int32_t>(lineY), lines[k], frames, colour, upwards != 0, screen);
    }
}

void TTextRenderer::QueueLine(std::int32_t x, std::int32_t y, std::u16string_view line, std::uint16_t frames,
                              std::uint32_t colour, bool upwards, const TScreen& screen)
{
    if (m_Count >= MAX_ENTRIES)
        return;
    for (int i = 0; i < m_Count; ++i)
        if (m_Entries[i].frames > 0 && m_Entries[i].text == line)
            return;
    // A lasting text steps away from the texts it would overlap while it stays inside the band
    // above the bottom of the screen; y moves one way only, so the steps end.
    for (bool moved = true; moved;) {
        moved = false;
        for (int i = 0; i < m_Count; ++i) {
            TEntry& e = m_Entries[i];
            if (std::abs(static_cast<std::int64_t>(e.y) - y) >= OVERLAP_DISTANCE)
                continue;
            if (frames > 1) {
                const std::int64_t stepped = static_cast<std::int64_t>(y) + (upwards ? -LINE_STEP : LINE_STEP);
                if (stepped > 0 && stepped < screen.height - BOTTOM_BAND) {
                    y = static_cast<std::int32_t>(stepped);
                    moved = true;
                    break;
                }
            }
            e.frames = 0;
        }
    }
    TEntry& added = m_Entries[m_Count];
    added.text.assign(line);
    added.x = x;
    added.y = y;
    added.colour = colour;
    added.frames = frames;
    ++m_Count;
}

void TTextRenderer::DrawEntries()
{
    std::lock_guard lock(m_Lock);
    Screen();
    if (m_Count == 0)
        return;
    plat::DrawContext dc(g_pDDSBack);
    if (!dc)
        return;
    dc.SetBkMode(plat::kBkTransparent);
    dc.SelectFont(g_hFont3);
    // The shadowed text leaves its colour in the surface text colour; other texts keep theirs.
    const std::uint32_t surfaceColour = g_TextColor;
    const std::int32_t lineHeight = LINE_STEP;
    for (int i = 0; i < m_Count;) {
        TEntry& e = m_Entries[i];
        if (e.frames > 0) {
            dc.SetTextColor(e.colour);
            // Every text stays whole on the screen, clear of the frame's edges.
            const std::int32_t x = TextLineScreenX(e.x, plat::MeasureTextWidth(g_hFont3, e.text), m_Screen.width);
            const std::int32_t y = std::clamp(e.y, std::int32_t{0}, std::max(m_Screen.height - lineHeight, 0));
            DrawShadowedText(dc, x, y, e.text, SHADOW_COLOUR);
            --e.frames;
            ++i;
            continue;
        }
        std::rotate(m_Entries.begin() + i, m_Entries.begin() + i + 1, m_Entries.begin() + m_Count);
        --m_Count;
        m_Entries[m_Count] = TEntry{};
    }
    g_TextColor = surfaceColour;
}

void TTextRenderer::FreeEntries()
{
    std::lock_guard lock(m_Lock);
    for (TEntry& e : m_Entries)
        e = TEntry{};
    m_Count = 0;
}

void TTextRenderer::ShowMessageLine(const char16_t* text, std::uint32_t colour)
{
    if (text == nullptr)
        return;
    std::lock_guard lock(m_Lock);
    const std::int32_t height = Screen().height;
    QueueText(MESSAGE_LINE_X, height - MESSAGE_LINE_RAISE, text, MESSAGE_LINE_FRAMES, colour, 0);
}

int TTextRenderer::Count() const
{
    std::lock_guard lock(m_Lock);
    return m_Count;
}

std::vector<TTextRenderer::TEntry> TTextRenderer::Entries() const
{
    std::lock_guard lock(m_Lock);
    return {m_Entries.begin(), m_Entries.begin() + m_Count};
}

void QueueText(int x, int y, const char16_t* text, int frames, std::uint32_t colour, int upwards)
{
    g_TextRenderer.QueueText(x, y, text, static_cast<std::uint16_t>(std::clamp(frames, 0, 0xFFFF)), colour,
                             upwards != 0 ? 1 : 0);
}

void ShowMessageLine(const char16_t* text, std::uint32_t colour)
{
    g_TextRenderer.ShowMessageLine(text, colour);
}

void FreeTextRendererEntries()
{
    g_TextRenderer.FreeEntries();
}
