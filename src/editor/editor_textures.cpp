/*
 * Draws the texture palette, turns clicks on it into a chosen texture, and fills the whole map at
 * random from a description file. Drawing and clicking share one layout of eight columns by two
 * rows, counted from g_TexturePaletteFirst, so the two must change together. The fill goes from
 * RandomFillFromFile to ParseFillDescription and then to the base and overlay layers; the base
 * must come first, because it overwrites the word in which the overlay layer sets
 * LAND_OVERLAYS_BIT. The palette and the lists count textures from 0, while map cells store the
 * number plus one, so a cleared overlay slot is 0.
 */
#include "editor/editor_textures.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "core/random_table.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "devices/quads.h"
#include "editor/editor.h"
#include "editor/editor_shell.h"
#include "editor/editor_tools.h"
#include "platform/draw.h"
#include "platform/paths.h"
#include "scene/land_textures.h"
#include "ui/widgets/button.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_grid.h"

std::uint32_t g_TexturePaletteFirst = 0;
std::uint8_t g_EditorTextureTool = 0;

namespace {

constexpr std::int32_t kIconSize = 64;
// A 64 pixel icon in a 68 pixel step leaves a gap of 4 pixels, which the hit test counts as no
// icon and the selection frame is drawn in.
constexpr std::int32_t kIconStep = 68;
constexpr std::int32_t kIconOrigin = 8;
constexpr std::uint32_t kFrameColour = 0xFF00FF;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr const char* kCannotOpen = "Не могу открыть файл Maps\\Fill.txt.";
constexpr const char* kNoFirst = "Неправильный формат файла Maps\\Fill.txt. Вначале должно быть слово FIRST";
constexpr const char* kNoSecond = "Неправильный формат файла Maps\\Fill.txt. Нет описания второго слоя (SECOND)";
constexpr const char* kBadIndex = "Неправильный формат файла Maps\\Fill.txt. слишком большой номер текстуры";

void TextureWindowGone(TContainer* window)
{
    // Without this OpenTextureWindow would go on returning a window that is gone. The comparison
    // keeps the pointer when it already names another window.
    if (g_EditorTextureWindow == window)
        g_EditorTextureWindow = nullptr;
}

void LeftClicked(TButton*, std::int32_t, std::int32_t)
{
    g_TexturePaletteFirst = TexturePalettePageBack(g_TexturePaletteFirst);
}
void RightClicked(TButton*, std::int32_t, std::int32_t)
{
    g_TexturePaletteFirst = TexturePalettePageOn(g_TexturePaletteFirst, g_LandTextureCount);
}

// A decimal number as the file writes it; false for anything else.
bool ParseNumber(std::string_view word, double& value)
{
    if (word.empty() || word.size() > 32)
        return false;
    // A string_view need not end in a zero byte, which strtod requires, so the word is copied
    // first.
    const std::string s(word);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The whole word must be used up, so "12a" is refused, and v == v fails only for NaN. An
    // infinity does pass here and is left to the range checks of the callers.
    if (end == s.c_str() || *end != '\0' || !(v == v))
        return false;
    value = v;
    return true;
}

// The weight of a word: above 1 counts as 1, zero, less or no number as almost nothing.
double WeightOf(std::string_view word)
{
    double v = 0.0;
    // The tiny weight stays above zero: a draw of 0 still takes the entry, while a draw of 1 gives
    // 1 / 32767, about 0.00003, and already misses it.
    if (!ParseNumber(word, v) || v <= 0.0)
        return 0.0000001;
    return std::min(v, 1.0);
}

// A texture index word; false (with the refusal) when it is no index below the count.
bool TextureIndexOf(std::string_view word, std::uint32_t count, std::uint16_t& index)
{
    double v = 0.0;
    // The range is tested on the double, because converting a value that does not fit the integer
    // is undefined. A fraction is cut off afterwards: "3.7" gives texture 3.
    if (!ParseNumber(word, v) || v < 0.0 || v >= static_cast<double>(count) || v > 65535.0)
        return false;
    index = static_cast<std::uint16_t>(v);
    return true;
}

const std::vector<std::pair<std::uint16_t, double>>& OrDefault(const std::vector<std::pair<std::uint16_t, double>>& list)
{
    // The default is static so that the returned reference outlives the call. The other result
    // refers to the caller's own list, which must live as long as the reference is used.
    static const std::vector<std::pair<std::uint16_t, double>> kDefault = {{0, 1.0}};
    return list.empty() ? kDefault : list;
}

void ApplyBaseLayer(const std::vector<std::pair<std::uint16_t, double>>& given)
{
    const auto& list = OrDefault(given);
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i) {
        std::int32_t k = ChooseFillEntry(list);
        // Every cell needs a base, so when no draw succeeds the last entry is taken. OrDefault
        // never returns an empty list, which keeps this index at 0 or above.
        if (k < 0)
            k = static_cast<std::int32_t>(list.size()) - 1;
        // The whole word is replaced, which also drops an overlay bit left from before the fill.
        g_pCellInfo[i].base = static_cast<std::uint16_t>(list[static_cast<std::size_t>(k)].first + 1);
    }
}

void ApplyOverlayLayer(const std::vector<std::pair<std::uint16_t, double>>& given, std::uint32_t run)
{
    const auto& list = OrDefault(given);
    // There are nine slots, so a longer run would only write the same ones again.
    run = std::min<std::uint32_t>(run, 9);
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i) {
        TMapCell& cell = g_pCellInfo[i];
        // Old overlays have to be cleared first, since a slot that no run reaches is not written
        // below.
        std::fill(std::begin(cell.overlay), std::end(cell.overlay), std::uint16_t{0});
        for (std::uint32_t j = 0; j < 9; ++j) {
            const std::int32_t k = ChooseFillEntry(list);
            // Unlike in the base layer, a miss is allowed here: this slot starts no run, though a
            // run from another slot may still cover it.
            if (k < 0)
                continue;
            cell.base |= LAND_OVERLAYS_BIT;
            // The run wraps round the nine slots and overwrites what earlier runs put there. With
            // a run of 3, the start at slot 8 writes slots 8, 0 and 1.
            for (std::uint32_t r = 0; r < run; ++r)
                cell.overlay[(j + r) % 9] = static_cast<std::uint16_t>(list[static_cast<std::size_t>(k)].first + 1);
        }
    }
}

} // namespace

// ---- the palette ------------------------------------------------------------------------------------------

std::int32_t TexturePaletteIconAt(std::int32_t x, std::int32_t y, std::uint32_t first, std::uint32_t count)
{
    const std::int32_t rx = x - kIconOrigin, ry = y - kIconOrigin;
    // Negative offsets must be refused before the division, which rounds towards zero and would
    // put -5 in column 0.
    if (rx < 0 || ry < 0)
        return -1;
    const std::int32_t c = rx / kIconStep, r = ry / kIconStep;
    // At x = 80 the offset is 72, which is column 1 with remainder 4, a hit. At x = 74 the offset
    // is 66, still column 0, but the remainder 66 lies in the gap.
    if (c > 7 || r > 1 || rx % kIconStep >= kIconSize || ry % kIconStep >= kIconSize)
        return -1;
    // The sum is made in 64 bits so that a large first cannot wrap round to a small, valid looking
    // texture.
    const std::uint64_t texture = std::uint64_t{first} + 2u * static_cast<std::uint32_t>(c) + static_cast<std::uint32_t>(r);
    return texture < count ? static_cast<std::int32_t>(texture) : -1;
}

std::uint32_t TexturePalettePageBack(std::uint32_t first)
{
    // The test comes before the subtraction because the value is unsigned: 10 - 16 would wrap to a
    // huge number instead of stopping at 0.
    return first >= TEXTURE_PAGE ? first - TEXTURE_PAGE : 0;
}

std::uint32_t TexturePalettePageOn(std::uint32_t first, std::uint32_t count)
{
    // With 40 textures the pages start at 0, 16 and 32. From 32 the next start would be 48, so the
    // palette stays on its last, partly filled page.
    return first + TEXTURE_PAGE < count ? first + TEXTURE_PAGE : first;
}

void DrawTexturePalette(TContainer* window)
{
    if (window == nullptr)
        return;
    const std::int32_t wx = window->ScreenX(), wy = window->ScreenY();
    if (g_pD3DDevice)
        g_pD3DDevice->SetRenderState(D3DState::ZEnable, 0);
    plat::Surface* back = g_pDDSBack;
    // The bound on MyPlayer guards the index into the key array and has to be tested first.
    const bool numbers = MyPlayer < 8 && g_CtrlDown[MyPlayer] != 0;
    for (std::int32_t c = 0; c < 8; ++c)
        for (std::int32_t r = 0; r < 2; ++r) {
            const std::uint64_t t = std::uint64_t{g_TexturePaletteFirst} + 2u * static_cast<std::uint32_t>(c) + static_cast<std::uint32_t>(r);
            // The count limits what exists and LAND_TEXTURE_SLOTS limits the array read below, so
            // both are needed.
            if (t >= g_LandTextureCount || t >= LAND_TEXTURE_SLOTS)
                continue;
            const std::int32_t x = wx + kIconOrigin + kIconStep * c, y = wy + kIconOrigin + kIconStep * r;
            // A texture with no picture is only left undrawn; its number and its selection frame
            // still appear.
            if (g_LandTex64[t] != nullptr)
                DrawQuad2D(g_LandTex64[t], static_cast<float>(x), static_cast<float>(y), kIconSize, kIconSize);
            if (back == nullptr)
                continue;
            // The context lives for one icon only, so none is held open while the next DrawQuad2D
            // runs.
            plat::DrawContext dc(back);
            if (!dc)
                continue;
            if (numbers) {
                dc.SelectFont(g_hFont2);
                dc.SetBkMode(plat::kBkTransparent);
                dc.SetTextColor(kWhite);
                dc.TextOutA(x + 1, y + 1, std::to_string(t));
            }
            if (t == g_EditorTexture) {
                // The frame runs outside the icon, from -1 to 65, and so stays in the gap before
                // the next icon at 68. The fifth point repeats the first to close the line.
                const plat::Point frame[5] = {{x - 1, y - 1}, {x + 65, y - 1}, {x + 65, y + 65}, {x - 1, y + 65}, {x - 1, y - 1}};
                dc.SelectPen({plat::kPenSolid, 1, kFrameColour});
                dc.Polyline(frame, 5);
            }
        }
}

void OnTexturePaletteClick(TContainer*, std::int32_t x, std::int32_t y)
{
    const std::int32_t t = TexturePaletteIconAt(x, y, g_TexturePaletteFirst, g_LandTextureCount);
    if (t < 0)
        return;
    // This has to run before the selection changes below, since g_EditorTexture still names the
    // texture to be replaced. A selection beyond the loaded textures replaces nothing.
    if (MyPlayer < 8 && g_ShiftDown[MyPlayer] != 0 && g_EditorTexture < g_LandTextureCount)
        ReplaceTextureOnMap(g_EditorTexture, static_cast<std::uint16_t>(t));
    g_EditorTexture = static_cast<std::uint16_t>(t);
}

TContainer* OpenTextureWindow()
{
    if (g_EditorTextureWindow != nullptr)
        return g_EditorTextureWindow;
    TInterfaceArchiveSwap archive(LES_PATH_EDITOR_INTERFACE);
    auto* window = new TContainer(PICTURE_PRIVATE, "BackTextures.bmp");
    if (PushWindow(window) == nullptr) {
        // A window the stack did not take still belongs to this function, so it is deleted here.
        delete window;
        ReportError("OpenTextureWindow: the window stack is full");
        return nullptr;
    }
    window->m_ObjectMode = TEXTURE_WINDOW_ID;
    window->m_X = 14;
    window->m_Y = 24;
    window->m_W = 556;
    window->m_H = 190;
    window->m_OnAfterDraw = DrawTexturePalette;
    window->m_OnClick = OnTexturePaletteClick;
    window->m_OnDestroy = TextureWindowGone;
    // The buttons sit under the icons, whose second row ends at 8 + 68 + 64 = 140. If one cannot
    // be made, the window opens without it.
    if (TButton* b = CreateMenuButton(8, 148, window, "LeftBtn.bmp", PICTURE_PRIVATE, nullptr, nullptr, LeftClicked)) {
        b->m_ObjectMode = 276;
        b->m_W = 24;
        b->m_H = 24;
    }
    // The left edge is 524, so the 24 pixel button ends at 548, level with the last icon column: 8
    // + 7 * 68 + 64 = 548.
    if (TButton* b = CreateMenuButton(static_cast<std::int16_t>(556 - 32), 148, window, "RightBtn.bmp", PICTURE_PRIVATE,
                                      nullptr, nullptr, RightClicked)) {
        b->m_ObjectMode = 277;
        b->m_W = 24;
        b->m_H = 24;
    }
    window->MarkPicturesForRelease();
    g_EditorTextureWindow = window;
    return window;
}

void CycleTextureTool()
{
    g_EditorTextureTool = static_cast<std::uint8_t>((g_EditorTextureTool + 1) % 4);
}

void ReplaceTextureOnMap(std::uint16_t oldTexture, std::uint16_t newTexture)
{
    // Cells store the number plus one in the bits below LAND_OVERLAYS_BIT, so these limits keep
    // the sum from reaching the flag.
    if (g_pCellInfo == nullptr || oldTexture >= LAND_OVERLAYS_BIT - 1 || newTexture >= LAND_OVERLAYS_BIT - 1)
        return;
    const std::uint16_t from = static_cast<std::uint16_t>(oldTexture + 1), to = static_cast<std::uint16_t>(newTexture + 1);
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i) {
        TMapCell& cell = g_pCellInfo[i];
        // Overlay slots count only while the flag is set. The flag is masked off for the
        // comparison and put back with the new number, so the cell keeps its overlays.
        if ((cell.base & LAND_OVERLAYS_BIT) != 0) {
            if ((cell.base & ~LAND_OVERLAYS_BIT) == from)
                cell.base = static_cast<std::uint16_t>(to | LAND_OVERLAYS_BIT);
            for (std::uint16_t& o : cell.overlay)
                if (o == from)
                    o = to;
        } else if (cell.base == from) {
            cell.base = to;
        }
    }
    g_bEditorRedraw = 1;
}

// ---- the random fill ------------------------------------------------------------------------------------

TFillDescription ParseFillDescription(std::string_view text, std::uint32_t textureCount)
{
    TFillDescription out;
    if (text.size() > FILL_MAX_BYTES) {
        out.error = TFillError::TooLarge;
        return out;
    }
    // The words are views into text and cost no copies. A refused word is copied into badWord
    // because the result may outlive the text.
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < text.size();) {
        // The cast is needed because std::isspace is undefined for negative values, which a plain
        // char can hold for bytes above 127.
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    std::size_t at = 0;
    if (words.empty() || words[0] != "FIRST") {
        out.error = TFillError::NoFirst;
        return out;
    }
    ++at;
    // The base list: pairs up to the word SECOND.
    for (;;) {
        // Running out of words here means SECOND never came, even if every pair before it was
        // good.
        if (at >= words.size()) {
            out.error = TFillError::NoSecond;
            return out;
        }
        if (words[at] == "SECOND")
            break;
        std::uint16_t index = 0;
        if (!TextureIndexOf(words[at], textureCount, index)) {
            out.error = TFillError::BaseIndex;
            out.badWord = std::string(words[at].substr(0, 64));
            return out;
        }
        // A texture without its weight at the end of the list weighs almost nothing.
        const bool weighed = at + 1 < words.size() && words[at + 1] != "SECOND";
        if (out.base.size() >= FILL_MAX_PAIRS) {
            out.error = TFillError::TooLarge;
            return out;
        }
        // "FIRST 3 0.5 7 SECOND" gives texture 3 with weight 0.5 and texture 7 with the tiny
        // weight. A weight that is no number does not fail the parse; it also becomes the tiny
        // one.
        out.base.emplace_back(index, WeightOf(weighed ? words[at + 1] : std::string_view{}));
        at += weighed ? 2 : 1;
    }
    ++at;
    double run = 0.0;
    if (at < words.size()) {
        // The word after SECOND is used up as the run length whatever it holds. 2.9 gives 2,
        // anything above 9 gives 9, and a word that is no positive number leaves the run at 0.
        if (ParseNumber(words[at], run) && run > 0.0)
            out.run = run > 9.0 ? 9u : static_cast<std::uint32_t>(run);
        ++at;
    }
    while (at < words.size()) {
        std::uint16_t index = 0;
        if (!TextureIndexOf(words[at], textureCount, index)) {
            // The base list stays filled in the result, and RandomFillFromFile still applies it on
            // this error.
            out.error = TFillError::OverlayIndex;
            out.badWord = std::string(words[at].substr(0, 64));
            return out;
        }
        if (out.overlay.size() >= FILL_MAX_PAIRS) {
            out.error = TFillError::TooLarge;
            return out;
        }
        out.overlay.emplace_back(index, WeightOf(at + 1 < words.size() ? words[at + 1] : std::string_view{}));
        // A last index without a weight moves at one past the end, which is why the loop tests
        // with less-than.
        at += 2;
    }
    return out;
}

std::int32_t ChooseFillEntry(const std::vector<std::pair<std::uint16_t, double>>& list)
{
    for (std::size_t k = 0; k < list.size(); ++k) {
        // Each entry gets a fresh draw, so its chance depends on the ones before it: with weights
        // 0.5 and 0.5 the first is taken about half the time, the second about a quarter, and none
        // about a quarter. The number of draws used up varies with the outcome.
        const double value = static_cast<double>(RandomDraw()) / 32767.0;
        if (value <= list[k].second)
            return static_cast<std::int32_t>(k);
    }
    return -1;
}

bool RandomFillFromFile(const char* path)
{
    const std::string host = plat::ResolvePath(path != nullptr ? path : FILL_DESCRIPTION_PATH);
    std::ifstream file(host, std::ios::binary);
    if (!file) {
        ReportError(kCannotOpen);
        return false;
    }
    std::string text;
    // One byte more than the limit is asked for, so that a longer file reaches the parser as too
    // large instead of being cut off unnoticed.
    text.resize(FILL_MAX_BYTES + 1);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A shorter file ends the read early, which is expected; gcount tells how many bytes are real.
    text.resize(static_cast<std::size_t>(file.gcount()));
    const TFillDescription d = ParseFillDescription(text, g_LandTextureCount);
    switch (d.error) {
    case TFillError::NoFirst:
        ReportError(kNoFirst);
        return false;
    case TFillError::NoSecond:
        ReportError(kNoSecond);
        return false;
    case TFillError::BaseIndex:
        ReportError(std::string(kBadIndex) + " " + d.badWord);
        return false;
    case TFillError::TooLarge:
        ReportError("Maps\\Fill.txt: the file holds more than the fill can use");
        return false;
    // OverlayIndex comes through here as well as success, because its base list is still to be
    // applied.
    default:
        break;
    }
    // The map is tested only after the parse, so errors in the file are reported even when no map
    // is loaded.
    if (g_pCellInfo == nullptr)
        return false;
    ApplyBaseLayer(d.base);
    if (d.error == TFillError::OverlayIndex) {
        // The base layer was read whole and stays.
        ReportError(std::string(kBadIndex) + " " + d.badWord);
        // The result is false although the map has changed, so the redraw has to be asked for here
        // too.
        g_bEditorRedraw = 1;
        return false;
    }
    ApplyOverlayLayer(d.overlay, d.run);
    g_bEditorRedraw = 1;
    return true;
}
