// The pictures of the widgets in the sample interface archive: captioned and icon buttons in three
// frames (normal, pressed, hover), a switch, the pieces of the drop-downs, the list box, the
// slider and the gauge, the text view's and edit box's fields, the panel's info bars, and the
// frames of an animated door that opens on a front-line landscape. Every picture shares the
// plates, bevels and rivets of interface_art.h.
#include <algorithm>
#include <cmath>
#include <string>

#include "images.h"
#include "interface_art.h"
#include "interface_pictures.h"
#include "platform/font.h"
#include "platform/surface.h"
#include "sample_data.h"
#include "terrain_noise.h"

namespace sampledata {

namespace {

constexpr std::uint32_t kKey = 0xFF00FF;
// Brass for captions and fittings, the dark ink of paper, the olive of the highlighted row.
constexpr std::uint32_t kBrass = 0xE8C878;
constexpr std::uint32_t kBrassDark = 0x8A6A2A;
constexpr std::uint32_t kInk = 0x2A2418;
constexpr std::uint32_t kCaptionLight = 0xF4ECD0;

struct Canvas {
    int w;
    int h;
    std::vector<std::uint32_t> px;
    Canvas(int width, int height, std::uint32_t fill = kKey)
        : w(width)
        , h(height)
        , px(static_cast<std::size_t>(width) * height, fill)
    {
    }
    void Set(int x, int y, std::uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[static_cast<std::size_t>(y) * w + x] = c;
    }
    std::uint32_t Get(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
    void Paste(const std::vector<std::uint32_t>& src, int sw, int sh, int dx, int dy)
    {
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                Set(dx + x, dy + y, src[static_cast<std::size_t>(y) * sw + x]);
    }
    void Paste(const Canvas& src, int dx, int dy) { Paste(src.px, src.w, src.h, dx, dy); }
    void Fill(int x0, int y0, int fw, int fh, std::uint32_t c)
    {
        for (int y = y0; y < y0 + fh; ++y)
            for (int x = x0; x < x0 + fw; ++x)
                Set(x, y, c);
    }
    std::vector<std::uint8_t> Bmp() const { return MakeBmp24(w, h, px); }
};

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, float t)
{
    const auto ch = [&](int s) {
        const float va = static_cast<float>((a >> s) & 0xFF), vb = static_cast<float>((b >> s) & 0xFF);
        return static_cast<std::uint32_t>(std::clamp(va + (vb - va) * t, 0.0f, 255.0f)) << s;
    };
    return ch(16) | ch(8) | ch(0);
}

// The colour darkened to a share k (0..1) of itself.
std::uint32_t Scale(std::uint32_t c, float k)
{
    return Mix(0, c, std::min(k, 1.0f));
}

// A button face in one of its states: raised (0), pushed in with the light the other way round
// (1), or lit as the pointer rests on it (2).
Canvas ButtonFace(int w, int h, int state, std::uint32_t seed, int rim = 2)
{
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float light = BevelLight(x, y, w, h, rim);
            if (state == 1)
                light = light == 1.0f ? 0.85f : 2.0f - light;
            else if (state == 2)
                light *= 1.18f;
            const float grain = ValueNoise(x / 9.0f, y / 1.5f, seed) * 0.7f + HashUnit(x, y, seed + 1) * 0.3f;
            c.Set(x, y, Steel(light, grain));
        }
    return c;
}

// A field sunk into the plate: shade on its top and left edge, light on its bottom and right.
void SunkenField(Canvas& c, int x0, int y0, int fw, int fh, std::uint32_t inside)
{
    c.Fill(x0, y0, fw, fh, inside);
    for (int x = x0; x < x0 + fw; ++x) {
        c.Set(x, y0, Steel(0.35f, 0.5f));
        c.Set(x, y0 + fh - 1, Steel(1.4f, 0.5f));
    }
    for (int y = y0; y < y0 + fh; ++y) {
        c.Set(x0, y, Steel(0.35f, 0.5f));
        c.Set(x0 + fw - 1, y, Steel(1.4f, 0.5f));
    }
}

// Field-service paper, mottled.
std::uint32_t Paper(int x, int y, std::uint32_t seed)
{
    const float mottle = ValueNoise(x / 19.0f, y / 13.0f, seed) * 0.6f + HashUnit(x, y, seed + 3) * 0.4f;
    return Scale(0xDECEA6, 0.86f + 0.12f * mottle);
}

void PaperField(Canvas& c, int x0, int y0, int fw, int fh, std::uint32_t seed)
{
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x)
            c.Set(x0 + x, y0 + y, Paper(x, y, seed));
}

// Fills the triangle whose corners are given (pixel centres inside it).
void Triangle(Canvas& c, float ax, float ay, float bx, float by, float cx, float cy, std::uint32_t colour)
{
    const auto side = [](float px, float py, float x0, float y0, float x1, float y1) {
        return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
    };
    const int left = std::max(0, static_cast<int>(std::min({ax, bx, cx}))), right = std::min(c.w, static_cast<int>(std::max({ax, bx, cx})) + 1);
    const int top = std::max(0, static_cast<int>(std::min({ay, by, cy}))), bottom = std::min(c.h, static_cast<int>(std::max({ay, by, cy})) + 1);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float d0 = side(px, py, ax, ay, bx, by), d1 = side(px, py, bx, by, cx, cy),
                        d2 = side(px, py, cx, cy, ax, ay);
            if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0))
                c.Set(x, y, colour);
        }
}

void Disc(Canvas& c, float cx, float cy, float r, std::uint32_t colour)
{
    const int left = std::max(0, static_cast<int>(cx - r)), right = std::min(c.w, static_cast<int>(cx + r) + 1);
    const int top = std::max(0, static_cast<int>(cy - r)), bottom = std::min(c.h, static_cast<int>(cy + r) + 1);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if ((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy) <= r * r)
                c.Set(x, y, colour);
}

// An arrow pointing up (or down) in the box, brass with a dark lower edge.
void Arrow(Canvas& c, int x0, int y0, int bw, int bh, bool up, float press)
{
    const float cx = x0 + bw / 2.0f + press, top = y0 + bh * 0.28f + press, bottom = y0 + bh * 0.72f + press;
    const float half = bw * 0.3f;
    if (up) {
        Triangle(c, cx, top + 1, cx - half, bottom + 1, cx + half, bottom + 1, kBrassDark);
        Triangle(c, cx, top, cx - half, bottom, cx + half, bottom, kBrass);
    } else {
        Triangle(c, cx, bottom + 1, cx - half, top + 1, cx + half, top + 1, kBrassDark);
        Triangle(c, cx, bottom, cx - half, top, cx + half, top, kBrass);
    }
}

// The sample fonts (DejaVu, as the sample font list names them).
struct Fonts {
    plat::Font* caption = nullptr; // bold serif, as interface font 2
    plat::Font* small = nullptr;   // bold sans for the narrow pictures
    Fonts()
    {
        caption = plat::CreateFont({"DejaVu Serif", 16, 700, 204, false});
        small = plat::CreateFont({"DejaVu Sans", 12, 700, 204, false});
    }
    ~Fonts()
    {
        plat::ReleaseFont(caption);
        plat::ReleaseFont(small);
    }
};

// Draws a text with its top-left corner at (x, y), a dark shadow under it when asked.
void Text(Canvas& c, const plat::Font* font, int x, int y, std::u16string_view text, std::uint32_t colour,
          bool shadow)
{
    if (font == nullptr)
        return;
    // The glyphs are drawn into a buffer of the text's box, then stamped onto the canvas.
    const int bw = font->TextWidth(text) + 2, bh = font->Metrics().height + 2;
    plat::PixelBuffer ink(bw, bh, plat::PixelFormat::ARGB8888);
    const plat::Rect clip{0, 0, bw, bh};
    const auto stamp = [&](int dx, int dy, std::uint32_t col) {
        std::fill(ink.Bits(), ink.Bits() + ink.SizeBytes(), 0);
        font->Draw(ink, 0, 0, text, 0xFF000000u, clip);
        for (int py = 0; py < bh; ++py)
            for (int px = 0; px < bw; ++px)
                if (ink.Row32(py)[px] != 0)
                    c.Set(x + dx + px, y + dy + py, col);
    };
    if (shadow)
        stamp(1, 1, 0x101008);
    stamp(0, 0, colour);
}

void CentredText(Canvas& c, const plat::Font* font, int x0, int y0, int bw, int bh, std::u16string_view text,
                 std::uint32_t colour, bool shadow)
{
    if (font == nullptr)
        return;
    const int tw = font->TextWidth(text), th = font->Metrics().height;
    Text(c, font, x0 + (bw - tw) / 2, y0 + (bh - th) / 2, text, colour, shadow);
}

// ---- the pictures ---------------------------------------------------------------------------------

// Three frames of a captioned plate: normal, pressed (caption one pixel down and right), hover
// (brighter, the caption in light brass).
std::vector<std::uint8_t> CaptionButton(const Fonts& f, int fw, int fh, std::u16string_view caption, std::uint32_t seed)
{
    Canvas strip(fw * 3, fh);
    for (int state = 0; state < 3; ++state) {
        Canvas face = ButtonFace(fw, fh, state, seed, 3);
        Rivet(face.px, fw, 6, fh / 2);
        Rivet(face.px, fw, fw - 7, fh / 2);
        const int shift = state == 1 ? 1 : 0;
        CentredText(face, f.caption, shift, shift, fw, fh, caption, state == 2 ? kCaptionLight : kBrass, true);
        strip.Paste(face, state * fw, 0);
    }
    return strip.Bmp();
}

using IconSymbol = void (*)(Canvas& c, int shift);

void StopSymbol(Canvas& c, int s)
{
    const float cx = 20.0f + s, cy = 20.0f + s, r = 13.0f;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const float dx = std::fabs(x + 0.5f - cx), dy = std::fabs(y + 0.5f - cy);
            // An octagon: inside the square and inside the diamond widened by its corners.
            if (dx <= r && dy <= r && dx + dy <= r * 1.42f)
                c.Set(x, y, dx + dy > r * 1.25f || dx > r - 1.5f || dy > r - 1.5f ? 0xF0E8E0 : 0xB02018);
        }
    c.Fill(13 + s, 18 + s, 14, 4, 0xF0E8E0);
}

void DefendSymbol(Canvas& c, int s)
{
    for (int y = 8; y < 34; ++y)
        for (int x = 8; x < 32; ++x) {
            const float u = (x + 0.5f - 20.0f) / 11.0f, v = (y - 8.0f) / 25.0f;
            // A shield: straight top, sides closing to a point at the bottom.
            const float halfWidth = v < 0.45f ? 1.0f : 1.0f - (v - 0.45f) / 0.55f;
            if (std::fabs(u) > halfWidth)
                continue;
            const bool rim = std::fabs(u) > halfWidth - 0.16f || y < 10;
            c.Set(x + s, y + s, rim ? kBrass : (u < 0 ? 0x4C5A2C : 0x3A4622));
        }
    c.Fill(19 + s, 12 + s, 2, 16, kBrass);
    c.Fill(13 + s, 17 + s, 14, 2, kBrass);
}

void AimSymbol(Canvas& c, int s)
{
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const float d = std::hypot(x + 0.5f - 20.0f - s, y + 0.5f - 20.0f - s);
            if (std::fabs(d - 11.0f) < 1.3f || std::fabs(d - 4.0f) < 1.0f)
                c.Set(x, y, 0xC02818);
        }
    c.Fill(19 + s, 5 + s, 2, 10, 0xC02818);
    c.Fill(19 + s, 25 + s, 2, 10, 0xC02818);
    c.Fill(5 + s, 19 + s, 10, 2, 0xC02818);
    c.Fill(25 + s, 19 + s, 10, 2, 0xC02818);
}

std::vector<std::uint8_t> IconButton(IconSymbol symbol, std::uint32_t seed)
{
    constexpr int s = 40;
    Canvas strip(s * 3, s);
    for (int state = 0; state < 3; ++state) {
        Canvas face = ButtonFace(s, s, state, seed, 2);
        symbol(face, state == 1 ? 1 : 0);
        strip.Paste(face, state * s, 0);
    }
    return strip.Bmp();
}

// A lever switch: off (lamp red, lever down to the left) and on (lamp green, lever up to the right).
std::vector<std::uint8_t> SwitchPicture()
{
    constexpr int fw = 48, fh = 24;
    Canvas strip(fw * 2, fh);
    for (int state = 0; state < 2; ++state) {
        Canvas face = ButtonFace(fw, fh, 0, 70 + state, 2);
        Disc(face, 10.0f, 12.0f, 6.0f, 0x201C14);
        Disc(face, 10.0f, 12.0f, 4.5f, state == 0 ? 0xD03020 : 0x40D040);
        Disc(face, 9.0f, 10.5f, 1.5f, 0xF8F0E0);
        SunkenField(face, 22, 9, 20, 6, 0x24221A);
        const float knob = state == 0 ? 26.0f : 38.0f;
        Disc(face, knob + 0.5f, 12.5f, 5.0f, kBrassDark);
        Disc(face, knob, 12.0f, 4.5f, kBrass);
        Disc(face, knob - 1.5f, 10.5f, 1.5f, 0xFFF0C0);
        strip.Paste(face, state * fw, 0);
    }
    return strip.Bmp();
}

// The choice box's caption strip: the closed box (a sunken field), a list row (dark steel with a
// groove under it) and the highlighted row (olive with a brass edge); light text reads on all three.
std::vector<std::uint8_t> ChoiceCaption()
{
    constexpr int fw = 150, fh = 25;
    Canvas strip(fw * 3, fh);
    Canvas box = ButtonFace(fw, fh, 0, 80, 2);
    SunkenField(box, 3, 3, fw - 6, fh - 6, 0x28261C);
    strip.Paste(box, 0, 0);
    Canvas row(fw, fh);
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x)
            row.Set(x, y, Steel(y == fh - 2 ? 0.3f : y == fh - 1 ? 0.75f : 0.5f, ValueNoise(x / 9.0f, y / 1.5f, 81)));
    strip.Paste(row, fw, 0);
    Canvas hot(fw, fh);
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x)
            hot.Set(x, y, Mix(0x56602E, 0x3C4420, static_cast<float>(y) / fh));
    for (int x = 0; x < fw; ++x) {
        hot.Set(x, 0, kBrass);
        hot.Set(x, fh - 1, kBrassDark);
    }
    strip.Paste(hot, 2 * fw, 0);
    return strip.Bmp();
}

// A groove for a thumb to run in.
std::vector<std::uint8_t> Track(int w, int h, std::uint32_t seed)
{
    Canvas c(w, h);
    c.Paste(Plate(w, h, 1, seed), w, h, 0, 0);
    SunkenField(c, w / 2 - 3, 2, 6, h - 4, 0x1E1C14);
    return c.Bmp();
}

// A single arrow piece on a small plate.
std::vector<std::uint8_t> ArrowPiece(int s, bool up, std::uint32_t seed)
{
    Canvas c = ButtonFace(s, s, 0, seed, 2);
    Arrow(c, 0, 0, s, s, up, 0.0f);
    return c.Bmp();
}

// Three frames of an arrow button.
std::vector<std::uint8_t> ArrowButton(int s, bool up, std::uint32_t seed)
{
    Canvas strip(s * 3, s);
    for (int state = 0; state < 3; ++state) {
        Canvas face = ButtonFace(s, s, state, seed, 2);
        Arrow(face, 0, 0, s, s, up, state == 1 ? 1.0f : 0.0f);
        strip.Paste(face, state * s, 0);
    }
    return strip.Bmp();
}

// A riveted thumb with grip lines.
std::vector<std::uint8_t> Thumb(int w, int h, std::uint32_t seed)
{
    Canvas c = ButtonFace(w, h, 2, seed, 2);
    for (int y = h / 2 - 4; y <= h / 2 + 4; y += 4)
        for (int x = 4; x < w - 4; ++x) {
            c.Set(x, y, Steel(0.45f, 0.5f));
            c.Set(x, y + 1, Steel(1.4f, 0.5f));
        }
    return c.Bmp();
}

// Paper framed by a steel rim.
Canvas PaperPanel(int w, int h, std::uint32_t seed)
{
    Canvas c(w, h);
    c.Paste(Plate(w, h, 2, seed), w, h, 0, 0);
    SunkenField(c, 4, 4, w - 8, h - 8, 0);
    PaperField(c, 5, 5, w - 10, h - 10, seed + 1);
    return c;
}

std::vector<std::uint8_t> SliderTrack()
{
    constexpr int w = 256, h = 32;
    Canvas c(w, h);
    c.Paste(Plate(w, h, 2, 90), w, h, 0, 0);
    SunkenField(c, 8, 13, w - 16, 6, 0x1E1C14);
    for (int i = 0; i <= 10; ++i) {
        const int x = 8 + i * (w - 17) / 10;
        const int len = i % 5 == 0 ? 6 : 3;
        for (int y = 0; y < len; ++y) {
            c.Set(x, 4 + y, kBrassDark);
            c.Set(x, h - 5 - y, kBrassDark);
        }
    }
    return c.Bmp();
}

std::vector<std::uint8_t> SliderKnob()
{
    constexpr int w = 16, h = 32;
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float light = BevelLight(x, y, w, h, 2);
            c.Set(x, y, Mix(kBrassDark, kBrass, std::clamp((light - 0.5f) / 1.0f, 0.0f, 1.0f)));
        }
    for (int y = 8; y < h - 8; y += 3)
        for (int x = 4; x < w - 4; ++x)
            c.Set(x, y, kBrassDark);
    return c.Bmp();
}

// A selector item: the normal half (paper with ink) and the highlighted half (olive with brass).
std::vector<std::uint8_t> SelectorItem(const Fonts& f, std::u16string_view caption, std::uint32_t seed)
{
    constexpr int hw = 150, h = 28;
    Canvas c(hw * 2, h);
    PaperField(c, 0, 0, hw, h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < hw; ++x)
            c.Set(hw + x, y, Mix(0x5A6430, 0x3A4220, static_cast<float>(y) / h));
    for (int x = 0; x < 2 * hw; ++x)
        c.Set(x, h - 1, x < hw ? Scale(0xDECEA6, 0.65f) : kBrassDark);
    CentredText(c, f.small, 0, 0, hw, h, caption, kInk, false);
    CentredText(c, f.small, hw, 0, hw, h, caption, kBrass, true);
    return c.Bmp();
}

std::vector<std::uint8_t> DropButton()
{
    constexpr int s = 28;
    Canvas strip(s * 3, s);
    for (int state = 0; state < 3; ++state) {
        Canvas face = ButtonFace(s, s, state, 95, 2);
        Arrow(face, 0, 0, s, s, false, state == 1 ? 1.0f : 0.0f);
        strip.Paste(face, state * s, 0);
    }
    return strip.Bmp();
}

// The gauge: a riveted plate with the channel the bar fills (22, 11, 446, 35).
std::vector<std::uint8_t> GaugeBack()
{
    constexpr int w = 468, h = 46;
    Canvas c(w, h);
    c.Paste(Plate(w, h, 3, 97), w, h, 0, 0);
    SunkenField(c, 21, 10, 426, 26, 0x1A1810);
    for (int cx : {10, w - 11})
        Rivet(c.px, w, cx, h / 2);
    return c.Bmp();
}

// The bar: olive cells warming to amber, with a lit upper edge.
std::vector<std::uint8_t> GaugeBar()
{
    constexpr int w = 424, h = 24;
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t base = Mix(0x5C7A28, 0xE0A030, static_cast<float>(x) / w);
            const std::uint32_t lit = y < 3 ? Mix(base, 0xFFFFFF, 0.25f) : Mix(base, 0, 0.3f * static_cast<float>(y) / h);
            c.Set(x, y, x % 12 == 11 ? 0x1A1810 : lit);
        }
    return c.Bmp();
}

std::vector<std::uint8_t> TextViewBack()
{
    constexpr int w = 320, h = 160, column = 22;
    Canvas c = PaperPanel(w, h, 101);
    c.Paste(Plate(column, h - 8, 1, 102), column, h - 8, w - column - 4, 4);
    SunkenField(c, w - column / 2 - 7, 26, 6, h - 52, 0x1E1C14);
    Canvas up = ButtonFace(column - 4, column - 4, 0, 103, 2);
    Arrow(up, 0, 0, up.w, up.h, true, 0.0f);
    Canvas down = ButtonFace(column - 4, column - 4, 0, 104, 2);
    Arrow(down, 0, 0, down.w, down.h, false, 0.0f);
    c.Paste(up, w - column - 2, 6);
    c.Paste(down, w - column - 2, h - 6 - down.h);
    return c.Bmp();
}

std::vector<std::uint8_t> EditBoxPicture()
{
    constexpr int w = 240, h = 28;
    Canvas c(w, h);
    c.Paste(Plate(w, h, 2, 105), w, h, 0, 0);
    SunkenField(c, 3, 3, w - 6, h - 6, 0x22201A);
    return c.Bmp();
}

std::vector<std::uint8_t> InfoBar(int h, std::uint32_t colour)
{
    constexpr int fw = 40;
    Canvas c(fw * 3, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < fw * 3; ++x)
            c.Set(x, y, y == 0 ? Mix(colour, 0xFFFFFF, 0.35f) : Mix(colour, 0, 0.15f * y));
    return c.Bmp();
}

// The landscape behind the door: a pale sky, a low sun, far hills, a trench line with its
// sandbags and the posts of the wire in front of it.
std::uint32_t Landscape(int x, int y, int w, int h)
{
    const float fy = static_cast<float>(y) / h;
    const float hill = 0.46f + 0.06f * std::sin(x * 0.045f) + 0.03f * ValueNoise(x / 17.0f, 0.0f, 110);
    const float ground = 0.68f;
    if (fy < hill) {
        const float sun = std::hypot(x - w * 0.72f, y - h * 0.26f);
        if (sun < 9.0f)
            return 0xF0D890;
        return Mix(0xC8C4A8, 0x9098A0, fy / hill);
    }
    if (fy < ground)
        return Mix(0x707452, 0x5A5E3C, ValueNoise(x / 7.0f, y / 5.0f, 111));
    if (std::fabs(fy - 0.74f) < 0.035f)
        return Mix(0x8A7A54, 0x6E6040, HashUnit(x / 6, y / 3, 112));
    if (std::fabs(fy - 0.78f) < 0.012f)
        return 0x2A241A;
    if (x % 37 == 5 && fy > 0.82f && fy < 0.92f)
        return 0x3A3020;
    if ((x + y * 2) % 9 == 0 && fy > 0.84f && fy < 0.86f)
        return 0x504838;
    return Mix(0x6A5E3E, 0x4C4430, ValueNoise(x / 11.0f, y / 6.0f, 113));
}

// What every frame of the door shares: the landscape and the two leaves.
struct DoorParts {
    Canvas landscape{kDoorWidth, kDoorHeight};
    std::vector<std::uint32_t> left = Plate(kDoorWidth / 2, kDoorHeight, 3, 120);
    std::vector<std::uint32_t> right = Plate(kDoorWidth / 2, kDoorHeight, 3, 121);
    DoorParts()
    {
        for (int y = 0; y < kDoorHeight; ++y)
            for (int x = 0; x < kDoorWidth; ++x)
                landscape.Set(x, y, Landscape(x, y, kDoorWidth, kDoorHeight));
    }
};

// Frame i of the door opening: two riveted leaves slide apart until the landscape shows whole.
std::vector<std::uint8_t> DoorFrame(const DoorParts& parts, int i)
{
    const float t = static_cast<float>(i) / (kDoorFrameCount - 1);
    const float eased = t * t * (3.0f - 2.0f * t);
    constexpr int w = kDoorWidth, h = kDoorHeight;
    Canvas c = parts.landscape;
    const int leaf = static_cast<int>(std::lround((w / 2) * (1.0f - eased)));
    if (leaf > 0) {
        const std::vector<std::uint32_t>& left = parts.left;
        const std::vector<std::uint32_t>& right = parts.right;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < leaf; ++x) {
                c.Set(x, y, left[static_cast<std::size_t>(y) * (w / 2) + (w / 2 - leaf + x)]);
                c.Set(w - leaf + x, y, right[static_cast<std::size_t>(y) * (w / 2) + x]);
            }
        // Rivets ride with the leaves.
        for (int ry = 12; ry < h - 6; ry += 30) {
            if (leaf > 10) {
                Rivet(c.px, w, leaf - 8, ry);
                Rivet(c.px, w, w - leaf + 7, ry);
            }
        }
        // The leaves' meeting edges.
        for (int y = 0; y < h; ++y) {
            c.Set(leaf - 1, y, Steel(0.4f, 0.5f));
            c.Set(w - leaf, y, Steel(1.4f, 0.5f));
        }
    }
    // The frame the door sits in.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < 4 || y < 4 || x >= w - 4 || y >= h - 4)
                c.Set(x, y, Steel(BevelLight(x, y, w, h, 4), 0.5f));
    return c.Bmp();
}

} // namespace

std::vector<LesSource> WidgetPictures()
{
    const Fonts f;
    std::vector<LesSource> out{
        {"ok.bmp", 100, CaptionButton(f, 96, 32, u"OK", 130)},
        {"cancel.bmp", 101, CaptionButton(f, 96, 32, u"Cancel", 131)},
        {"apply.bmp", 102, CaptionButton(f, 96, 32, u"Apply", 132)},
        {"stop.bmp", 103, IconButton(StopSymbol, 133)},
        {"defend.bmp", 104, IconButton(DefendSymbol, 134)},
        {"firetopoint.bmp", 105, IconButton(AimSymbol, 135)},
        {"switch.bmp", 106, SwitchPicture()},
        {"edinthw_cbt.bmp", 107, ChoiceCaption()},
        {"sliderbig.bmp", 108, Track(16, 64, 136)},
        {"upbtn1.bmp", 109, ArrowPiece(16, true, 137)},
        {"downbtn1.bmp", 110, ArrowPiece(16, false, 138)},
        {"scroller.bmp", 111, Thumb(16, 24, 139)},
        {"sp_uptel.bmp", 112, ArrowButton(20, true, 140)},
        {"sp_downtel.bmp", 113, ArrowButton(20, false, 141)},
        {"sp_dvizoktel.bmp", 114, Thumb(20, 30, 142)},
        {"listtrack.bmp", 115, Track(20, kListTrackHeight, 143)},
        {"listback.bmp", 116, PaperPanel(kListBackWidth, kListBackHeight, 144).Bmp()},
        {"sliderback.bmp", 117, SliderTrack()},
        {"slider.bmp", 118, SliderKnob()},
        {"1024x768.bmp", 119, SelectorItem(f, u"1024 x 768", 145)},
        {"1152x864.bmp", 120, SelectorItem(f, u"1152 x 864", 146)},
        {"1280x960.bmp", 121, SelectorItem(f, u"1280 x 960", 147)},
        {"1280x1024.bmp", 122, SelectorItem(f, u"1280 x 1024", 148)},
        {"comboboxbutton.bmp", 123, DropButton()},
        {"pb_back1.bmp", 124, GaugeBack()},
        {"pb_img1.bmp", 125, GaugeBar()},
        {"textviewback.bmp", 126, TextViewBack()},
        {"editbox.bmp", 127, EditBoxPicture()},
        {"iconslife.bmp", 128, InfoBar(4, 0x48B030)},
        {"iconsupgradetimer.bmp", 129, InfoBar(5, 0xE0A020)},
    };
    const DoorParts door;
    for (int i = 0; i < kDoorFrameCount; ++i)
        out.push_back({std::string(kDoorName) + std::to_string(i) + ".bmp", static_cast<std::uint16_t>(kDoorFirstId + i),
                       DoorFrame(door, i)});
    return out;
}

std::string DoorDescription()
{
    // Frame count, width, height and the place on the 1024 x 768 front screen.
    return std::to_string(kDoorFrameCount) + " " + std::to_string(kDoorWidth) + " " + std::to_string(kDoorHeight) +
        " " + std::to_string((1024 - kDoorWidth) / 2) + " " + std::to_string((768 - kDoorHeight) / 2) + "\r\n";
}

bool WriteWidgetFiles(const std::string& outDir)
{
    const std::string text = DoorDescription();
    return WriteFileBytes(outDir, std::string("Data/Interface/Menu/") + kDoorName + ".inf", text.data(), text.size());
}

} // namespace sampledata
