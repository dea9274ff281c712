// The editor's tool windows in the toolbar's riveted steel: a players plate with a sunken roll for
// the list and brass-captioned buttons, the heights plate with its raise/lower switch showing a hill
// and a pit and a graduated strength track, the long palette plate the texture and water windows
// share (its icon wells sunk in two rows), paging arrows, and the brush's dots (white for the
// texture brush, green for raising, red for lowering).
#include "editor_tool_pictures.h"

#include <algorithm>
#include <cmath>

#include "images.h"
#include "interface_art.h"
#include "interface_pictures.h"
#include "sample_data.h"
#include "terrain_noise.h"

namespace sampledata {

namespace {

constexpr std::uint32_t kBrass = 0xE8C878;
constexpr std::uint32_t kBrassDark = 0x8A6A2A;

struct Canvas {
    int w, h;
    std::vector<std::uint32_t> px;
    Canvas(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width) * height, 0) {}
    std::uint32_t& At(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
    void Put(int x, int y, std::uint32_t c, float a = 1.0f)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            Blend(At(x, y), c, std::clamp(a, 0.0f, 1.0f));
    }
    void Paste(const Canvas& o, int ox, int oy)
    {
        for (int y = 0; y < o.h; ++y)
            for (int x = 0; x < o.w; ++x)
                if (ox + x < w && oy + y < h)
                    At(ox + x, oy + y) = o.px[static_cast<std::size_t>(y) * o.w + x];
    }
    std::vector<std::uint8_t> Bmp() const { return MakeBmp24(w, h, px); }
};

Canvas PlateCanvas(int w, int h, int rim, std::uint32_t seed)
{
    Canvas c(w, h);
    c.px = Plate(w, h, rim, seed);
    return c;
}

void Sunken(Canvas& c, int x0, int y0, int fw, int fh, std::uint32_t inside)
{
    for (int y = y0; y < y0 + fh; ++y)
        for (int x = x0; x < x0 + fw; ++x) {
            const bool shade = y == y0 || x == x0, light = y == y0 + fh - 1 || x == x0 + fw - 1;
            c.Put(x, y, shade ? Steel(0.35f, 0.5f) : light ? Steel(1.4f, 0.5f) : inside);
        }
}

void Caption(Canvas& c, int x, int y, std::u16string_view text, int height, std::uint32_t colour, bool centred)
{
    TCaptionStyle style;
    style.height = height;
    style.serif = false;
    style.colour = colour;
    DrawCaption(c.px, c.w, c.h, x, y, text, style, centred);
}

// A face of a button: raised, pushed in, or lit under the pointer.
Canvas Face(int w, int h, int state, std::uint32_t seed)
{
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float light = BevelLight(x, y, w, h, 2);
            if (state == 1)
                light = light == 1.0f ? 0.85f : 2.0f - light;
            else if (state == 2)
                light *= 1.18f;
            c.At(x, y) = Steel(light, ValueNoise(x / 9.0f, y / 1.5f, seed));
        }
    return c;
}

// Three frames (normal, pressed, hover) of a captioned button.
std::vector<std::uint8_t> CaptionStrip(int w, int h, std::u16string_view text, std::uint32_t seed)
{
    Canvas strip(w * 3, h);
    for (int f = 0; f < 3; ++f) {
        Canvas face = Face(w, h, f, seed);
        const int shift = f == 1 ? 1 : 0;
        Caption(face, w / 2 + shift, (h - 14) / 2 - 1 + shift, text, 14, f == 2 ? 0xFFE48A : 0xE8DCB8, true);
        strip.Paste(face, f * w, 0);
    }
    return strip.Bmp();
}

void Triangle(Canvas& c, float ax, float ay, float bx, float by, float cx, float cy, std::uint32_t colour)
{
    const int x0 = static_cast<int>(std::min({ax, bx, cx})), x1 = static_cast<int>(std::max({ax, bx, cx})) + 1;
    const int y0 = static_cast<int>(std::min({ay, by, cy})), y1 = static_cast<int>(std::max({ay, by, cy})) + 1;
    const auto edge = [](float px, float py, float qx, float qy, float x, float y) {
        return (qx - px) * (y - py) - (qy - py) * (x - px);
    };
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const float e0 = edge(ax, ay, bx, by, fx, fy), e1 = edge(bx, by, cx, cy, fx, fy), e2 = edge(cx, cy, ax, ay, fx, fy);
            if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0))
                c.Put(x, y, colour);
        }
}

// Three frames of a square arrow button pointing left or right.
std::vector<std::uint8_t> ArrowStrip(int s, bool right, std::uint32_t seed)
{
    Canvas strip(s * 3, s);
    for (int f = 0; f < 3; ++f) {
        Canvas face = Face(s, s, f, seed);
        const float d = f == 1 ? 1.0f : 0.0f, m = s / 2.0f + d;
        const std::uint32_t ink = f == 2 ? 0xFFE48A : kBrass;
        if (right)
            Triangle(face, s * 0.35f + d, s * 0.25f + d, s * 0.35f + d, s * 0.75f + d, s * 0.72f + d, m, ink);
        else
            Triangle(face, s * 0.65f + d, s * 0.25f + d, s * 0.65f + d, s * 0.75f + d, s * 0.28f + d, m, ink);
        strip.Paste(face, f * s, 0);
    }
    return strip.Bmp();
}

// The raise/lower switch: a hill with an arrow up, then a pit with an arrow down.
std::vector<std::uint8_t> UpDownSwitch()
{
    constexpr int s = 32;
    Canvas strip(s * 2, s);
    for (int f = 0; f < 2; ++f) {
        Canvas face = Face(s, s, f == 1 ? 1 : 0, 420);
        Sunken(face, 3, 3, s - 6, s - 6, 0x30382A);
        const std::uint32_t ground = 0x6E8A3A, ink = f == 0 ? 0x9CE070 : 0xF07050;
        for (int x = 4; x < s - 4; ++x) {
            const float t = (x - s / 2.0f) / 9.0f;
            const float bump = 9.0f * std::exp(-t * t);
            const int top = f == 0 ? static_cast<int>(22 - bump) : static_cast<int>(15 + bump);
            for (int y = top; y < s - 4; ++y)
                face.Put(x, y, ground);
        }
        if (f == 0)
            Triangle(face, 16, 4, 11, 10, 21, 10, ink);
        else
            Triangle(face, 16, 27, 11, 21, 21, 21, ink);
        strip.Paste(face, f * s, 0);
    }
    return strip.Bmp();
}

// The strength track with its graduations, and its knob.
std::vector<std::uint8_t> StrengthTrack()
{
    constexpr int w = 111, h = 25;
    Canvas c = PlateCanvas(w, h, 1, 421);
    Sunken(c, 4, 10, w - 8, 5, 0x1E1C14);
    for (int i = 0; i <= 10; ++i) {
        const int x = 5 + (w - 11) * i / 10;
        for (int y = 17; y < (i % 5 == 0 ? 23 : 20); ++y)
            c.Put(x, y, kBrassDark);
    }
    return c.Bmp();
}
std::vector<std::uint8_t> StrengthKnob()
{
    constexpr int w = 10, h = 21;
    Canvas c = Face(w, h, 2, 422);
    for (int y = 5; y < h - 5; y += 3)
        for (int x = 2; x < w - 2; ++x)
            c.Put(x, y, Steel(0.45f, 0.5f));
    return c.Bmp();
}

// A window plate with a brass title band.
Canvas TitledPlate(int w, int h, std::u16string_view title, std::uint32_t seed)
{
    Canvas c = PlateCanvas(w, h, 4, seed);
    for (int x = 6; x < w - 6; ++x) {
        c.Put(x, 4, kBrassDark);
        c.Put(x, 22, kBrassDark);
    }
    if (!title.empty())
        Caption(c, w / 2, 5, title, 15, kBrass, true);
    for (int x : {10, w - 11})
        for (int y : {10, h - 11})
            Rivet(c.px, w, x, y);
    return c;
}

std::vector<std::uint8_t> PlayersBack()
{
    constexpr int w = 355, h = 420;
    Canvas c = TitledPlate(w, h, u"Players and map", 423);
    Sunken(c, 18, 28, 304, 204, 0x22241A);
    Caption(c, 26, 262, u"Name", 13, 0xD8CCA8, false);
    Caption(c, 186, 262, u"Nation", 13, 0xD8CCA8, false);
    Sunken(c, 24, 286, 150, 25, 0x28261C);
    Caption(c, 26, 356, u"Map size", 13, 0xD8CCA8, false);
    for (int x = 12; x < w - 12; ++x) {
        c.Put(x, 250, Steel(0.4f, 0.5f));
        c.Put(x, 251, Steel(1.4f, 0.5f));
    }
    return c.Bmp();
}

std::vector<std::uint8_t> HeightsBack()
{
    constexpr int w = 213, h = 118;
    Canvas c = PlateCanvas(w, h, 3, 424);
    Caption(c, 135, 56, u"Fixed", 11, 0xD8CCA8, false);
    Caption(c, 16, 62, u"Strength", 11, 0xD8CCA8, false);
    return c.Bmp();
}

// The long plate of the texture and water windows: two rows of eight sunk wells for the icons.
std::vector<std::uint8_t> PaletteBack()
{
    constexpr int w = 556, h = 190;
    Canvas c = PlateCanvas(w, h, 3, 425);
    for (int col = 0; col < 8; ++col)
        for (int row = 0; row < 2; ++row)
            Sunken(c, 7 + 68 * col, 7 + 68 * row, 66, 66, 0x202018);
    for (int x = 40; x < w - 40; ++x) {
        c.Put(x, 159, Steel(0.4f, 0.5f));
        c.Put(x, 160, Steel(1.4f, 0.5f));
    }
    return c.Bmp();
}

// A brush dot: a soft disc of the colour with a dark rim, on black (the key).
std::vector<std::uint8_t> BrushDot(std::uint32_t colour)
{
    constexpr int s = 8;
    Canvas c(s, s);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const float d = std::hypot(x + 0.5f - s / 2.0f, y + 0.5f - s / 2.0f);
            if (d < 2.6f)
                c.At(x, y) = colour;
            else if (d < 3.6f)
                c.At(x, y) = 0x202020 | 0x010101;
        }
    return c.Bmp();
}

} // namespace

void AddEditorToolPictures(std::vector<LesSource>& out)
{
    // The drop-down pieces look the same as everywhere else in the interface.
    for (LesSource& s : WidgetPictures())
        if (s.name == "edinthw_cbt.bmp" || s.name == "sliderbig.bmp" || s.name == "upbtn1.bmp" || s.name == "downbtn1.bmp")
            out.push_back({s.name, static_cast<std::uint16_t>(400 + out.size()), std::move(s.data)});
    std::uint16_t id = 420;
    out.push_back({"edintpmwback.bmp", id++, PlayersBack()});
    out.push_back({"edintpmwaddbtn.bmp", id++, CaptionStrip(76, 23, u"Add", 426)});
    out.push_back({"edintpmwdeletebtn.bmp", id++, CaptionStrip(76, 23, u"Delete", 427)});
    out.push_back({"ok.bmp", id++, CaptionStrip(76, 23, u"OK", 428)});
    out.push_back({"back_heights.bmp", id++, HeightsBack()});
    out.push_back({"edinthwupdown.bmp", id++, UpDownSwitch()});
    out.push_back({"edinthwslider_b.bmp", id++, StrengthTrack()});
    out.push_back({"edinthwslider.bmp", id++, StrengthKnob()});
    out.push_back({"backtextures.bmp", id++, PaletteBack()});
    out.push_back({"leftbtn.bmp", id++, ArrowStrip(24, false, 429)});
    out.push_back({"rightbtn.bmp", id++, ArrowStrip(24, true, 430)});
    out.push_back({"kist.bmp", id++, BrushDot(0xF4F0E0)});
    out.push_back({"kist_v.bmp", id++, BrushDot(0x60E040)});
    out.push_back({"kist_n.bmp", id++, BrushDot(0xF04830)});
}

std::string FillDescriptionText()
{
    // Texture indexes of the sample set: 0-7 grass, 8-15 earth, 40-47 field, 48-55 mud. The base
    // mixes three grasses; runs of two sub-areas of earth, field and mud lie here and there above.
    return "FIRST\n"
           "0 0.4\n"
           "1 0.5\n"
           "2 1\n"
           "SECOND\n"
           "2\n"
           "9 0.05\n"
           "41 0.04\n"
           "48 0.03\n";
}

bool WriteFillDescription(const std::string& outDir)
{
    const std::string text = FillDescriptionText();
    return WriteFileBytes(outDir, "Maps/Fill.txt", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::span<const SampleString> EditorToolStrings()
{
    static const SampleString kStrings[] = {
        {u"IDS_EDIT_H1", "Raise / lower"},
        {u"IDS_EDIT_H2", "Smooth"},
        {u"IDS_EDIT_H3", "Set height"},
    };
    return kStrings;
}

} // namespace sampledata
