// The editor's objects window is a long riveted plate: the four kind buttons stand in a column on
// the left, a sunken tray holds the strip of eight object icons (or the row of house icons), brass
// arrows scroll it, and the side and phase choices sit under the tray. The units window is a plate
// of the same steel with a darker well for its grid of unit icons; the ground-picture window is a
// small plate with a ridged grip on its right edge by which it is dragged.
#include "editor_object_pictures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "images.h"
#include "interface_art.h"
#include "interface_pictures.h"
#include "panel_icons.h"
#include "sample_types.h"
#include "terrain_noise.h"

namespace sampledata {

namespace {

struct Canvas {
    int w, h;
    std::vector<std::uint32_t> px;
    Canvas(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width) * height, 0) {}
    std::uint32_t& At(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
    void Put(int x, int y, std::uint32_t c, float a)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            Blend(At(x, y), c, std::clamp(a, 0.0f, 1.0f));
    }
    // A recessed well: dark inside, shadowed on its top and left edges, lit on the bottom and right.
    void Well(int x0, int y0, int ww, int hh, float depth)
    {
        for (int y = y0; y < y0 + hh; ++y)
            for (int x = x0; x < x0 + ww; ++x) {
                const bool shadow = y < y0 + 2 || x < x0 + 2;
                const bool lit = y >= y0 + hh - 1 || x >= x0 + ww - 1;
                if (shadow)
                    Put(x, y, 0x000000, 0.6f);
                else if (lit)
                    Put(x, y, 0xFFFFFF, 0.25f);
                else
                    Put(x, y, 0x141410, depth);
            }
    }
};

std::vector<std::uint32_t> RivetedPlate(int w, int h, std::uint32_t seed)
{
    std::vector<std::uint32_t> px = Plate(w, h, 4, seed);
    for (int cx : {10, w / 2, w - 11})
        for (int cy : {10, h - 11})
            Rivet(px, w, cx, cy);
    // Wear: darker patches where hands rest on the plate.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float n = ValueNoise(x / 29.0f, y / 17.0f, seed + 1);
            if (n > 0.72f)
                Blend(px[static_cast<std::size_t>(y) * w + x], 0x0C0A06, 0.10f);
        }
    return px;
}

TCaptionStyle Engraved(int height, std::uint32_t colour)
{
    TCaptionStyle style;
    style.height = height;
    style.serif = false;
    style.colour = colour;
    style.shadowOffset = 1;
    return style;
}

// Three frames side by side: normal, pressed (sunk, caption one pixel down-right), hover.
std::vector<std::uint8_t> KindButton(int w, int h, std::u16string_view caption, std::uint32_t seed)
{
    Canvas c(w * 3, h);
    const std::vector<std::uint32_t> plate = Plate(w, h, 2, seed);
    for (int f = 0; f < 3; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t p = plate[static_cast<std::size_t>(y) * w + x];
                if (f == 1)
                    p = Steel(BevelLight(w - 1 - x, h - 1 - y, w, h, 2) * 0.8f, ValueNoise(x / 9.0f, y / 1.5f, seed));
                else if (f == 2)
                    Blend(p, 0xFFFFFF, 0.12f);
                c.At(f * w + x, y) = p;
            }
    for (int f = 0; f < 3; ++f) {
        const int shift = f == 1 ? 1 : 0;
        const TCaptionStyle style = Engraved(14, f == 2 ? 0xFFE48A : 0xE8DCB8);
        DrawCaption(c.px, c.w, c.h, f * w + w / 2 + shift, (h - style.height) / 2 - 1 + shift, caption, style, true);
    }
    return MakeBmp24(w * 3, h, c.px);
}

// A square brass button with an arrowhead pointing left or right, three frames.
std::vector<std::uint8_t> ArrowButton(int s, bool right, std::uint32_t seed)
{
    Canvas c(s * 3, s);
    for (int f = 0; f < 3; ++f)
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                const int bx = f == 1 ? s - 1 - x : x, by = f == 1 ? s - 1 - y : y;
                std::uint32_t p = Steel(BevelLight(bx, by, s, s, 2), ValueNoise(x / 7.0f, y / 2.0f, seed));
                Blend(p, 0xB08830, 0.35f);
                if (f == 2)
                    Blend(p, 0xFFFFFF, 0.15f);
                c.At(f * s + x, y) = p;
            }
    for (int f = 0; f < 3; ++f) {
        const float shift = f == 1 ? 1.0f : 0.0f;
        const float cx = s / 2.0f + shift, cy = s / 2.0f + shift, half = s * 0.28f;
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                const float dx = (x + 0.5f - cx) * (right ? -1.0f : 1.0f), dy = std::fabs(y + 0.5f - cy);
                // A triangle: its point at the low end of dx, which the sign turns toward the arrow's way.
                const float inside = std::min(half - dx, (dx + half) * 0.5f - dy);
                if (inside > -0.5f)
                    c.Put(f * s + x, y, f == 2 ? 0xFFF0B0 : 0x1A140A, std::min(1.0f, inside + 0.5f));
            }
    }
    return MakeBmp24(s * 3, s, c.px);
}

std::vector<std::uint8_t> ObjectsBack()
{
    constexpr int w = 700, h = 168;
    Canvas c(w, h);
    c.px = RivetedPlate(w, h, 283);
    // The kind buttons' wells.
    for (int y : {21, 54, 89, 123})
        c.Well(13, y - 2, 80, 27, 0.3f);
    // The tray of the strip (eight slots 68 apart from x 110) and of the row of twelve house icons
    // (46 apart from x 122).
    c.Well(104, 14, 586, 66, 0.55f);
    for (int i = 0; i < 8; ++i)
        c.Well(110 + 68 * i, 20, 64, 54, 0.35f);
    // The arrows' wells, and the rule between the tray and the labels below it.
    c.Well(624, 92, 29, 29, 0.3f);
    c.Well(657, 92, 29, 29, 0.3f);
    for (int x = 100; x < 612; ++x) {
        c.Put(x, 86, 0x000000, 0.4f);
        c.Put(x, 87, 0xFFFFFF, 0.2f);
    }
    return MakeBmp24(w, h, c.px);
}

std::vector<std::uint8_t> UnitsBack()
{
    constexpr int w = 500, h = 250;
    Canvas c(w, h);
    c.px = RivetedPlate(w, h, 607);
    // The grid's well behind the four rows of ten icons, the caption band under it.
    c.Well(12, 16, w - 24, 4 * 46 - 2, 0.45f);
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 10; ++col)
            c.Well(14 + 46 * col, 19 + 46 * r, 42, 42, 0.25f);
    c.Well(12, 199, w - 24, 37, 0.5f);
    return MakeBmp24(w, h, c.px);
}

std::vector<std::uint8_t> GroundBack()
{
    // Twelve 32-pixel cells a row, three rows, and the 40-pixel grip.
    constexpr int w = 12 * 32 + 40, h = 3 * 32 + 8;
    Canvas c(w, h);
    c.px = Plate(w, h, 2, 65534);
    c.Well(0, 0, 12 * 32, 3 * 32 + 2, 0.45f);
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 12; ++col)
            c.Well(col * 32, r * 32, 31, 31, 0.2f);
    // The grip: raised ridges across the right edge.
    for (int y = 6; y < h - 6; ++y)
        for (int x = w - 34; x < w - 6; ++x) {
            const int band = (y - 6) % 6;
            c.Put(x, y, band == 0 ? 0xFFFFFF : band == 1 ? 0x000000 : 0x202018, band < 2 ? 0.35f : 0.1f);
        }
    return MakeBmp24(w, h, c.px);
}

std::vector<std::uint8_t> Piece(const std::vector<LesSource>& widgets, const char* name)
{
    for (const LesSource& s : widgets)
        if (s.name == name)
            return s.data;
    return {};
}

} // namespace

std::vector<LesSource> EditorObjectPictures()
{
    const std::vector<LesSource> widgets = WidgetPictures();
    return {
        {"ow_back.bmp", 40, ObjectsBack()},
        {"ow_housesbtn.bmp", 41, KindButton(76, 23, u"Houses", 284)},
        {"ow_treesbtn.bmp", 42, KindButton(76, 23, u"Trees", 285)},
        {"ow_stonesbtn.bmp", 43, KindButton(76, 23, u"Stones", 286)},
        {"ow_miscbtn.bmp", 44, KindButton(76, 23, u"Misc", 287)},
        {"leftbtn.bmp", 45, ArrowButton(25, false, 276)},
        {"rightbtn.bmp", 46, ArrowButton(25, true, 277)},
        {"edintuwback.bmp", 47, UnitsBack()},
        {"animback.bmp", 48, GroundBack()},
        {"edinthw_cbt.bmp", 49, Piece(widgets, "edinthw_cbt.bmp")},
        {"sliderbig.bmp", 50, Piece(widgets, "sliderbig.bmp")},
        {"upbtn1.bmp", 51, Piece(widgets, "upbtn1.bmp")},
        {"downbtn1.bmp", 52, Piece(widgets, "downbtn1.bmp")},
    };
}

void AddMissingPictures(std::vector<LesSource>& list, const std::vector<LesSource>& more)
{
    for (const LesSource& s : more) {
        const bool named = std::any_of(list.begin(), list.end(), [&](const LesSource& e) { return e.name == s.name; });
        const bool numbered = std::any_of(list.begin(), list.end(), [&](const LesSource& e) { return e.id == s.id; });
        if (named)
            continue;
        LesSource copy = s;
        // An id another entry holds moves past the list's largest.
        if (numbered) {
            std::uint16_t top = 0;
            for (const LesSource& e : list)
                top = std::max(top, e.id);
            copy.id = static_cast<std::uint16_t>(top + 1);
        }
        list.push_back(std::move(copy));
    }
}

bool WriteEditorObjectFiles(const std::string& outDir)
{
    std::vector<LesSource> houses;
    for (const SampleHouseType& t : kSampleNeutralHouseTypes)
        houses.push_back({"neutral" + std::to_string(t.type) + ".bmp", t.type,
                          PortraitButtonBmp(NeutralHousePortraitIcon(t.type), kPanelIconSide, 900u + t.type)});
    // The neutral side has no unit types in the sample game: its archive is there, with no icons.
    const std::vector<LesSource> units;
    return WriteLesArchive(outDir, kNeutralHouseIconsArchive, houses) &&
           WriteLesArchive(outDir, kNeutralUnitIconsArchive, units);
}

} // namespace sampledata
