/*
 * Puts text into windows, as labels, clickable lines, scrolled multi-line views and one-line input
 * fields, and answers their mouse and key events. Each Draw starts from the shared back surface
 * g_pDDSBack and does nothing while it is null; pictures are drawn first, then the text through a
 * draw context. A view wraps its text once, in SetText, against the font and text rectangle set at
 * that moment, so both must be set before the text. Scrolling then only moves m_FirstLine, and
 * PlaceThumb derives the thumb's place from it. An edit box keeps its whole text and works out the
 * visible tail afresh at each draw.
 */
#include "ui/widgets/text_windows.h"

#include <algorithm>
#include <limits>

#include "core/error_log.h"
#include "core/fonts.h"
#include "devices/display.h"
#include "platform/draw.h"
#include "platform/font.h"
#include "platform/surface.h"
#include "ui/widgets/widget_services.h"

namespace {

constexpr char16_t kCarriageReturn = 13;
constexpr char16_t kLineFeed = 10;
constexpr char16_t kSpace = u' ';
// A label's text stands this far inside its top-left corner.
constexpr int kLabelMargin = 3;
constexpr std::uint32_t kTextButtonColor = 0x5064FA;
// A text view keeps at most this many lines (its line count is 16-bit).
constexpr std::size_t kMaxViewLines = std::numeric_limits<std::uint16_t>::max();

constexpr std::uint32_t kKeyBackspace = 8;
constexpr std::uint32_t kKeyTab = 9;
constexpr std::uint32_t kKeyLineFeed = 10;
constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyEscape = 27;
// The caret blinks in a cycle of this many frames and shows from the phase after the first half.
constexpr std::uint8_t kCaretCycle = 11;
constexpr std::uint8_t kCaretShownFrom = 5;

// Measuring outside a draw context needs an actual font, so a null one is replaced here. The Draw
// methods instead skip SelectFont for a null font and leave the context's own font in place.
const plat::Font* FontOrDefault(const plat::Font* font)
{
    return font != nullptr ? font : plat::DefaultFont();
}

// Building a string from a null pointer is undefined behaviour, so null becomes an empty string,
// which the Draw methods treat as no text.
std::u16string Copy(const char16_t* text)
{
    return text != nullptr ? std::u16string(text) : std::u16string();
}

// Skips a carriage return at pos and the line feed that follows it, if there is one.
std::size_t AfterLineEnd(std::u16string_view text, std::size_t pos)
{
    ++pos;
    if (pos < text.size() && text[pos] == kLineFeed)
        ++pos;
    return pos;
}

// The upper bound is applied first, so the lower one wins if the bounds cross: Clamp(5, 0, -1)
// gives 0. std::clamp has no defined result for such bounds.
std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi)
{
    return std::max(lo, std::min(v, hi));
}

} // namespace

// ---- TStaticText --------------------------------------------------------------------------------------

TStaticText::TStaticText(std::uint16_t pictureId, TPictureEntry entry)
    : TWindow(pictureId, entry)
{
    m_Kind = WK_STATIC_TEXT;
    m_W = static_cast<std::int16_t>(m_PictureWidth);
    m_H = static_cast<std::int16_t>(m_PictureHeight);
    m_ObjectMode = 0;
}

void TStaticText::SetText(const char16_t* text, const plat::Font* font, std::uint32_t value, std::uint8_t alignment)
{
    m_Text = Copy(text);
    m_TextFont = font;
    m_TextValue = value;
    m_Alignment = alignment;
}

void TStaticText::SetTooltip(const char16_t* text, std::uint16_t x, std::uint16_t y)
{
    m_Tooltip = Copy(text);
    m_TooltipX = x;
    m_TooltipY = y;
}

bool TStaticText::HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t)
{
    // A label clicks on the release of the button, and only with a callback set; without one the
    // release is reported as unhandled.
    if (code == WE_LEFT_RELEASE && m_OnClick != nullptr) {
        PlayClickSound();
        m_OnClick(this, x, y);
        return true;
    }
    // The tooltip is queued again on every move event and the event is still reported as
    // unhandled. The position is the one given to SetTooltip, not the pointer's.
    if (code == WE_MOVE && !m_Tooltip.empty())
        QueueTooltip(m_TooltipX, m_TooltipY, m_Tooltip);
    return false;
}

void TStaticText::Draw()
{
    DrawAt(ScreenX(), ScreenY());
}

void TStaticText::DrawAt(std::int32_t sx, std::int32_t sy)
{
    plat::Surface* target = g_pDDSBack;
    if (target == nullptr)
        return;
    if (m_Picture) {
        DrawPictureStretched(target, *m_Picture, sx, sy, m_W, m_H, true);
        // The shadow goes over the picture and under the text, so a shaded label keeps its text at
        // full colour. A label without a picture gets no shading.
        if (m_Shaded != 0 && g_pButtonShadow != nullptr)
            DrawPictureStretched(target, *g_pButtonShadow, sx, sy, m_W, m_H, true);
    }
    if (m_Text.empty())
        return;
    plat::DrawContext dc(target);
    if (!dc)
        return;
    // The font must be selected before GetTextExtent, or the centring below would use the size of
    // the text in another font.
    if (m_TextFont != nullptr)
        dc.SelectFont(m_TextFont);
    dc.SetBkMode(plat::kBkTransparent);
    int tw = 0, th = 0;
    dc.GetTextExtent(m_Text, tw, th);
    int px = sx + kLabelMargin, py = sy + kLabelMargin;
    // Half the text's size is taken from the middle of the window, and one more pixel
    // horizontally: a text 40 wide in a label 100 wide starts at 50 - 20 - 1 = 29.
    if (m_Alignment == TEXT_CENTRED) {
        px = sx + m_W / 2 - tw / 2 - 1;
        py = sy + m_H / 2 - th / 2;
    }
    DrawWidgetText(dc, px, py, m_Text, STATIC_TEXT_COLOR, false);
}

// ---- TTextButton --------------------------------------------------------------------------------------

TTextButton::TTextButton(std::uint16_t pictureId, TPictureEntry entry, const char16_t* text, std::int16_t x,
                         std::int16_t y)
    : TWindow(pictureId, entry)
    , m_Caption(Copy(text))
{
    m_Kind = WK_TEXT_BUTTON;
    // SetFont comes before the size is worked out, because the character width and height read
    // below belong to the chosen font.
    SetFont(g_hFont0, kTextButtonColor);
    m_X = x;
    m_Y = y;
    // The product is taken in 64 bits and capped at 32767 before the cast, since m_W has 16 bits
    // and a very long caption would otherwise wrap to a wrong or negative width.
    const std::int64_t width = static_cast<std::int64_t>(m_Caption.size()) * m_CharWidth;
    m_W = static_cast<std::int16_t>(std::min<std::int64_t>(width, std::numeric_limits<std::int16_t>::max()));
    m_H = static_cast<std::int16_t>(m_CharHeight);
}

void TTextButton::SetText(const char16_t* text)
{
    m_Caption = Copy(text);
}

bool TTextButton::HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t)
{
    // Unlike a label, a text button acts on the press and plays no sound of its own.
    if (code != WE_LEFT_PRESS || m_OnClick == nullptr)
        return false;
    m_OnClick(this, x, y);
    return true;
}

void TTextButton::Draw()
{
    plat::Surface* target = g_pDDSBack;
    if (target == nullptr)
        return;
    const std::int32_t sx = ScreenX(), sy = ScreenY();
    if (m_Picture)
        DrawPictureStretched(target, *m_Picture, sx, sy, m_W, m_H, true);
    if (m_Caption.empty())
        return;
    plat::DrawContext dc(target);
    if (!dc)
        return;
    if (m_Font != nullptr)
        dc.SelectFont(m_Font);
    dc.SetBkMode(plat::kBkTransparent);
    int px = sx, py = sy;
    // The window's width comes from the average character width, and SetText does not change it,
    // so centring measures the actual caption instead of relying on m_W.
    if (m_Alignment != 1) {
        int tw = 0, th = 0;
        dc.GetTextExtent(m_Caption, tw, th);
        px = sx + m_W / 2 - tw / 2 - 1;
        py = sy + m_H / 2 - th / 2;
    }
    DrawWidgetText(dc, px, py, m_Caption, m_TextColor, m_Shadow != 0);
}

// ---- text wrapping ------------------------------------------------------------------------------------

std::vector<std::u16string> WrapTextLines(std::u16string_view text, int wrapWidth, const TCharWidth& charWidth)
{
    std::vector<std::u16string> lines;
    const std::size_t n = text.size();
    std::size_t start = 0;
    while (start < n) {
        // A carriage return met at the start of a pass is an empty line. One that ends a line with
        // text is consumed with that line, so "ab" with a single line end gives one line and with
        // two gives "ab" and an empty line. A line feed on its own does not break a line.
        if (text[start] == kCarriageReturn) {
            lines.emplace_back();
            start = AfterLineEnd(text, start);
            continue;
        }
        std::int64_t sum = 0;
        std::size_t end = start;
        bool exceeded = false;
        for (; end < n && text[end] != kCarriageReturn; ++end) {
            sum += charWidth(text[end]);
            // Reaching the width already counts as too wide, so a line of several characters stays
            // strictly narrower than wrapWidth.
            if (sum >= wrapWidth) {
                exceeded = true;
                break;
            }
        }
        if (exceeded) {
            // The search stops short of start: a space there is the one the previous line broke
            // at, and breaking at it again would produce a line with no text.
            for (std::size_t j = end; j > start; --j) {
                if (text[j] == kSpace) {
                    end = j;
                    break;
                }
            }
            // A line takes at least one character, so a width too small for any still ends.
            if (end == start)
                end = start + 1;
        }
        // The space a line was broken at is left for the next pass and dropped here. Only one is
        // dropped, so further spaces stay, and a single space that opens a paragraph goes too.
        std::size_t from = start;
        if (text[from] == kSpace)
            ++from;
        lines.emplace_back(text.substr(from, end - from));
        start = end < n && text[end] == kCarriageReturn ? AfterLineEnd(text, end) : end;
    }
    return lines;
}

// ---- TTextView ----------------------------------------------------------------------------------------

TTextView::TTextView(std::uint16_t pictureId, TPictureEntry entry)
    : TWindow(pictureId, entry)
{
    m_Kind = WK_TEXT_VIEW;
    m_W = static_cast<std::int16_t>(m_PictureWidth);
    m_H = static_cast<std::int16_t>(m_PictureHeight);
    m_TextRect[2] = m_PictureWidth;
    m_TextRect[3] = m_PictureHeight;
}

TTextView::~TTextView()
{
    // The view owns its thumb from SetScrollChild on, so nothing else may delete it.
    delete m_Thumb;
}

// Lines already held keep their breaks when the font or text rectangle changes later; only the new
// text is wrapped. m_FirstLine is not reset, so a replaced text stays scrolled as far as its
// length allows. Without a back surface the new text is not taken, though replace still clears the
// old lines.
void TTextView::SetText(const char16_t* text, std::uint8_t replace)
{
    // The old lines go before the text is read, so with replace set the text must not point into
    // Lines().
    if (replace != 0)
        m_Lines.clear();
    if (text == nullptr || g_pDDSBack == nullptr) {
        PlaceThumb();
        return;
    }
    const plat::Font* font = FontOrDefault(m_Font);
    const int wrapWidth = m_TextRect[2] - m_TextRect[0];
    std::vector<std::u16string> lines =
        WrapTextLines(text, wrapWidth, [font](char16_t c) { return font->CharWidth(c); });
    if (m_Lines.size() + lines.size() > kMaxViewLines) {
        ReportError("TTextView::SetText: the text holds more than 65535 lines; the rest is left out");
        // m_Lines never exceeds the limit, so the subtraction cannot wrap. With 65000 lines held
        // and 1000 new ones, the first 535 are kept.
        lines.resize(kMaxViewLines - m_Lines.size());
    }
    m_Lines.insert(m_Lines.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    m_LineHeight = m_CharHeight;
    PlaceThumb();
}

void TTextView::SetViewRect(const std::int32_t rect[4])
{
    // Every edge is held inside the window's current size, so the window must have its size first;
    // with m_W and m_H at 0 the rectangle collapses to nothing.
    m_TextRect[0] = Clamp(rect[0], 0, std::max<std::int32_t>(m_W, 0));
    m_TextRect[1] = Clamp(rect[1], 0, std::max<std::int32_t>(m_H, 0));
    m_TextRect[2] = Clamp(rect[2], 0, std::max<std::int32_t>(m_W, 0));
    m_TextRect[3] = Clamp(rect[3], 0, std::max<std::int32_t>(m_H, 0));
}

void TTextView::SetScrollRects(const std::int32_t up[4], const std::int32_t down[4])
{
    std::copy(up, up + 4, m_UpRect);
    std::copy(down, down + 4, m_DownRect);
    // The track is what lies between the two buttons, with the up button's left and right edges:
    // an up button ending at 15 and a down button starting at 100 leave 16 to 99.
    m_TrackRect[0] = up[0];
    m_TrackRect[1] = up[3] + 1;
    m_TrackRect[2] = up[2];
    m_TrackRect[3] = down[1] - 1;
    PlaceThumb();
}

void TTextView::SetScrollChild(TWindow* thumb)
{
    // The old thumb is deleted before the new one is stored, so the caller must pass an object
    // made with new that is not the thumb already held. Null just removes the thumb.
    delete m_Thumb;
    m_Thumb = thumb;
    if (m_Thumb != nullptr && m_Thumb->m_W == 0 && m_Thumb->m_H == 0) {
        m_Thumb->m_W = static_cast<std::int16_t>(m_Thumb->m_PictureWidth);
        m_Thumb->m_H = static_cast<std::int16_t>(m_Thumb->m_PictureHeight);
    }
    PlaceThumb();
}

std::int32_t TTextView::VisibleLines() const
{
    // Without a measured line height every line counts as visible: there is nothing to scroll.
    if (m_LineHeight == 0)
        return static_cast<std::int32_t>(m_Lines.size());
    return std::max<std::int32_t>((m_TextRect[3] - m_TextRect[1]) / m_LineHeight, 0);
}

// The scroll limit that leaves the last page full: 20 lines with 5 visible give 15. It is 0 when
// everything fits.
std::int32_t TTextView::LargestFirstLine() const
{
    return std::max<std::int32_t>(static_cast<std::int32_t>(m_Lines.size()) - VisibleLines(), 0);
}

void TTextView::ScrollToTrackPoint(std::int32_t y)
{
    const std::int32_t span = m_TrackRect[3] - m_TrackRect[1];
    // A track of no height has no points to scroll by: it stands for the top.
    const double f = span > 0 ? std::clamp(static_cast<double>(y - m_TrackRect[1]) / span, 0.0, 1.0) : 0.0;
    const std::int32_t first = static_cast<std::int32_t>((static_cast<std::int32_t>(m_Lines.size()) - VisibleLines()) * f);
    m_FirstLine = static_cast<std::uint16_t>(Clamp(first, 0, LargestFirstLine()));
    PlaceThumb();
}

void TTextView::PlaceThumb()
{
    m_FirstLine = static_cast<std::uint16_t>(Clamp(m_FirstLine, 0, LargestFirstLine()));
    const std::int32_t count = static_cast<std::int32_t>(m_Lines.size());
    const std::int32_t visible = VisibleLines();
    double f = 0.0;
    if (m_FirstLine == 0 || count == 0)
        f = 0.0;
    else if (m_FirstLine + visible >= count)
        f = 1.0;
    else if (count - visible - 1 > 0)
        f = std::clamp(static_cast<double>(m_FirstLine) / (count - visible - 1), 0.0, 1.0);
    else
        f = 1.0;
    const std::int32_t thumbH = m_Thumb != nullptr ? m_Thumb->m_H : 0;
    // The thumb's height is taken off the track's length, so at f = 1 its bottom edge, not its
    // top, meets the end of the track.
    const std::int32_t top = m_TrackRect[1] + static_cast<std::int32_t>((m_TrackRect[3] - thumbH - m_TrackRect[1]) * f);
    m_ThumbRect[0] = m_TrackRect[0];
    m_ThumbRect[1] = top;
    m_ThumbRect[2] = m_TrackRect[2];
    m_ThumbRect[3] = top + thumbH;
}

bool TTextView::HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t)
{
    // The rectangles are relative to the window, so the event's point is converted first. Every
    // path returns false, even when a press scrolled the text, so the result does not tell whether
    // the event was used.
    const std::int32_t px = x - m_X, py = y - m_Y;
    const std::int32_t count = static_cast<std::int32_t>(m_Lines.size());
    switch (code) {
    case WE_LEFT_PRESS:
        if (count == 0)
            return false;
        if (PointInRect(px, py, m_UpRect)) {
            // The subtraction is done in int, so at the first line it gives -1 and is held at 0
            // instead of wrapping to 65535.
            m_FirstLine = static_cast<std::uint16_t>(std::max(m_FirstLine - 1, 0));
            PlayClickSound();
            PlaceThumb();
        } else if (PointInRect(px, py, m_DownRect)) {
            if (m_FirstLine < count - 1 && m_FirstLine + VisibleLines() < count)
                ++m_FirstLine;
            PlayClickSound();
            PlaceThumb();
        } else if (PointInRect(px, py, m_TrackRect)) {
            // The view jumps to the pressed point first, and only then is the point tested against
            // the thumb's new place. A press anywhere on the track can therefore start a drag, if
            // the moved thumb lies under the pointer.
            ScrollToTrackPoint(py);
            PlayClickSound();
            if (PointInRect(px, py, m_ThumbRect))
                m_DraggingThumb = 1;
        }
        return false;
    case WE_LEFT_RELEASE:
    case WE_LEAVE:
        // Leaving the window ends the drag as a release does, so the text does not follow the
        // pointer when it returns with the button up.
        m_DraggingThumb = 0;
        return false;
    case WE_MOVE:
        if (m_DraggingThumb != 0)
            ScrollToTrackPoint(py);
        return false;
    default:
        return false;
    }
}

void TTextView::Draw()
{
    plat::Surface* target = g_pDDSBack;
    if (target == nullptr)
        return;
    const std::int32_t sx = ScreenX(), sy = ScreenY();
    if (m_Picture)
        DrawPictureStretched(target, *m_Picture, sx, sy, m_W, m_H, true);
    // The view draws the thumb's picture itself at m_ThumbRect; the thumb's own Draw and position
    // are not used.
    if (m_Thumb != nullptr && m_Thumb->m_Picture)
        DrawPictureStretched(target, *m_Thumb->m_Picture, sx + m_ThumbRect[0], sy + m_ThumbRect[1], m_Thumb->m_W,
                             m_Thumb->m_H, true);
    if (m_Lines.empty() || m_LineHeight == 0)
        return;
    plat::DrawContext dc(target);
    if (!dc)
        return;
    if (m_Font != nullptr)
        dc.SelectFont(m_Font);
    dc.SetBkMode(plat::kBkTransparent);
    // Whole lines only, as many as the scrolling counts visible: a line reaching past the text
    // rectangle would be drawn over the view's frame.
    const std::int32_t height = m_TextRect[3] - m_TextRect[1];
    for (std::size_t k = 0; m_FirstLine + k < m_Lines.size(); ++k) {
        // This agrees with VisibleLines: in a height of 50 with lines of 15, three lines end at 45
        // and a fourth would need 60.
        if (static_cast<std::int64_t>(k + 1) * m_LineHeight > height)
            break;
        const std::int32_t lineY = sy + m_TextRect[1] + static_cast<std::int32_t>(k) * m_LineHeight;
        DrawWidgetText(dc, sx + m_TextRect[0], lineY, m_Lines[m_FirstLine + k], m_TextColor, m_Shadow != 0);
    }
}

// ---- TEditBox -----------------------------------------------------------------------------------------

TEditBox::TEditBox(std::uint16_t pictureId, TPictureEntry entry)
    : TWindow(pictureId, entry)
{
    m_Kind = WK_EDIT_BOX;
    m_CanFocus = 1;
    m_Focused = 0;
    m_W = static_cast<std::int16_t>(m_PictureWidth);
    m_H = static_cast<std::int16_t>(m_PictureHeight);
    m_TextAreaW = m_PictureWidth;
    m_TextAreaH = m_PictureHeight;
}

namespace {

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

} // namespace

void TEditBox::DeleteLastChar()
{
    if (m_Text.empty())
        return;
    // A character beyond U+FFFF goes whole.
    const bool pair = m_Text.size() >= 2 && IsLowSurrogate(m_Text.back()) && IsHighSurrogate(m_Text[m_Text.size() - 2]);
    // Removing only one half of a pair would leave a lone surrogate, which is not valid UTF-16.
    m_Text.resize(m_Text.size() - (pair ? 2 : 1));
}

void TEditBox::SetText(std::u16string_view text)
{
    // The copy is complete before m_Text changes, so a view of the box's own text, such as one
    // from VisibleText, may be passed. m_MaxLength is not applied here; it limits typing only.
    m_Text = std::u16string(text.substr(0, EDIT_BOX_CAPACITY));
    // The cut may fall inside a surrogate pair; the first half left at the end is dropped, giving
    // 510 units instead of 511.
    if (!m_Text.empty() && IsHighSurrogate(m_Text.back()))
        m_Text.pop_back();
}

bool TEditBox::HandleEvent(std::uint8_t code, std::int32_t, std::int32_t, std::uint32_t key)
{
    if (code != WE_KEY || m_Text.size() >= EDIT_BOX_CAPACITY)
        return false;
    bool typed = false;
    // Backspace edits the text, while enter, line feed, tab and escape leave it alone but still
    // reach m_OnKey, where the owner can act on them.
    if (key == kKeyBackspace) {
        DeleteLastChar();
        typed = true;
    } else if (key != kKeyEnter && key != kKeyLineFeed && key != kKeyTab && key != kKeyEscape) {
        // Typed characters arrive as code points; a half of a surrogate pair is no text, and a
        // character beyond U+FFFF takes two units, typed whole or not at all.
        if (key == 0 || key > 0x10FFFF || (key >= 0xD800 && key <= 0xDFFF))
            return false;
        const std::size_t units = key > 0xFFFF ? 2 : 1;
        // Both limits count UTF-16 units: with m_MaxLength 10 and 9 units held, a character that
        // needs two is refused. A refused key returns here and does not reach m_OnKey.
        if (m_Text.size() + units > m_MaxLength || m_Text.size() + units > EDIT_BOX_CAPACITY)
            return false;
        if (units == 2) {
            // The 20 bits left after the subtraction are split into two halves of ten: 0x1F600
            // gives 0xF600, and so 0xD83D followed by 0xDE00.
            const std::uint32_t v = key - 0x10000;
            m_Text.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            m_Text.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            m_Text.push_back(static_cast<char16_t>(key));
        }
        typed = true;
    }
    if (m_OnKey == nullptr)
        return typed;
    // The callback runs after the edit, so it sees the new text, and nothing in the box is touched
    // after it returns. With a callback set, the key counts as handled even if the text did not
    // change.
    m_OnKey(this, key);
    return true;
}

std::u16string_view TEditBox::VisibleText() const
{
    const plat::Font* font = FontOrDefault(m_Font);
    const std::int32_t room = m_TextAreaW - m_TextX;
    std::u16string_view rest = m_Text;
    // Characters go from the front, a surrogate pair as a whole, until the rest is strictly
    // narrower than the room, which keeps the end being typed in sight. With no room at all the
    // result is empty. The result points into m_Text and is valid only until the text changes.
    while (!rest.empty() && font->TextWidth(rest) >= room)
        rest.remove_prefix(rest.size() >= 2 && IsHighSurrogate(rest[0]) && IsLowSurrogate(rest[1]) ? 2 : 1);
    return rest;
}

void TEditBox::Draw()
{
    plat::Surface* target = g_pDDSBack;
    if (target == nullptr)
        return;
    const std::int32_t sx = ScreenX(), sy = ScreenY();
    // The background callback is used only when the box has no picture, and it runs before the
    // draw context is opened, so the text lands on top of it.
    if (!m_Picture) {
        if (m_OnDrawBackground != nullptr)
            m_OnDrawBackground(this);
    } else {
        DrawPictureStretched(target, *m_Picture, sx, sy, m_W, m_H, true);
    }
    plat::DrawContext dc(target);
    if (!dc)
        return;
    if (m_Font != nullptr)
        dc.SelectFont(m_Font);
    dc.SetBkMode(plat::kBkTransparent);
    const std::u16string_view shown = VisibleText();
    const int x = sx + m_TextX, y = sy + m_TextY;
    DrawWidgetText(dc, x, y, shown, m_TextColor, false);
    if (m_Focused == 0)
        return;
    // The counter runs from 0 to 10 and moves only when a focused box is drawn, so the blink
    // follows the frame rate. The caret shows in phases 5 to 10, six frames of eleven.
    const std::uint8_t phase = m_CaretCounter++;
    if (m_CaretCounter >= kCaretCycle)
        m_CaretCounter = 0;
    // The caret is placed after the visible tail, not the whole text, so it stays next to the last
    // character when the front is cut off.
    if (phase >= kCaretShownFrom)
        DrawWidgetText(dc, x + FontOrDefault(m_Font)->TextWidth(shown), y, u"|", m_TextColor, false);
}
