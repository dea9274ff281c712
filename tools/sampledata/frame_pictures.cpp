// The frame around the map: gun-metal bevels with rivets and a brass inner rim, a glass
// thermometer with its scale, and small riveted buttons whose symbols say what they do (a gear
// wheel and coin for the economy assistant, crossed sabres for the war assistant, a question mark,
// a spanner, an arrow that points the way the minimap will move, a rolled order with a red seal);
// the top bevel carries the signs of the resource bar's stores.
#include "frame_pictures.h"

#include <algorithm>
#include <cmath>

#include "images.h"
#include "interface_art.h"
#include "menu_pictures.h"
#include "put_bytes.h"
#include "sample_data.h"
#include "terrain_noise.h"

namespace sampledata {

namespace {

constexpr std::uint32_t kKey = 0xFF00FF;
constexpr std::uint32_t kBrass = 0xD8B060;
constexpr std::uint32_t kBrassDark = 0x7A5A22;
constexpr std::uint32_t kInk = 0x1C1810;
constexpr float kPi = 3.14159265f;

struct Pic {
    int w, h;
    std::vector<std::uint32_t> px;
    Pic(int width, int height, std::uint32_t fill = kKey)
        : w(width), h(height), px(static_cast<std::size_t>(width) * height, fill)
    {
    }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    std::uint32_t& At(int x, int y) { return px[static_cast<std::size_t>(y * w + x)]; }
    void Put(int x, int y, std::uint32_t c, float a = 1.0f)
    {
        if (!Inside(x, y) || a <= 0.0f)
            return;
        if (At(x, y) == kKey)
            At(x, y) = a >= 0.5f ? c : kKey;
        else
            Blend(At(x, y), c, std::min(a, 1.0f));
    }
    void Disc(float cx, float cy, float r, std::uint32_t c)
    {
        for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y)
            for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x) {
                const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
                Put(x, y, c, std::clamp(r - d + 0.5f, 0.0f, 1.0f));
            }
    }
    void Line(float x0, float y0, float x1, float y1, float width, std::uint32_t c)
    {
        const float len = std::max(1.0f, std::hypot(x1 - x0, y1 - y0));
        for (float t = 0; t <= len; t += 0.4f)
            Disc(x0 + (x1 - x0) * t / len, y0 + (y1 - y0) * t / len, width * 0.5f, c);
    }
    void Paste(const std::vector<std::uint32_t>& src, int sw, int sh, int dx, int dy)
    {
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                if (Inside(dx + x, dy + y))
                    At(dx + x, dy + y) = src[static_cast<std::size_t>(y * sw + x)];
    }
    std::vector<std::uint8_t> Bmp() const { return MakeBmp24(w, h, px); }
};

std::uint32_t Scale(std::uint32_t c, float k)
{
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0})
        out |= static_cast<std::uint32_t>(std::clamp(static_cast<float>((c >> shift) & 0xFF) * k, 0.0f, 255.0f)) << shift;
    return out;
}

// A long bevel: a riveted plate with a brass line on the side that faces the map.
enum class Side { Top, Bottom, Left, Right };
Pic MapBevelPic(int w, int h, Side side, std::uint32_t seed)
{
    Pic p(w, h);
    p.px = Plate(w, h, 2, seed);
    const bool horizontal = side == Side::Top || side == Side::Bottom;
    const int length = horizontal ? w : h;
    const int depth = horizontal ? h : w;
    // The inner edge, toward the map: a brass line over a dark groove.
    for (int i = 0; i < length; ++i)
        for (int k = 0; k < 3; ++k) {
            const int d = depth - 1 - k;
            int x = 0, y = 0;
            switch (side) {
            case Side::Top: x = i, y = d; break;
            case Side::Bottom: x = i, y = k; break;
            case Side::Left: x = d, y = i; break;
            case Side::Right: x = k, y = i; break;
            }
            p.At(x, y) = k == 0 ? Scale(kBrassDark, 0.7f) : Scale(kBrass, k == 1 ? 1.05f : 0.85f);
        }
    // Rivets every 64 pixels along the middle of the plate; panel seams between them.
    for (int i = 32; i < length; i += 64) {
        const int mid = std::max(3, (depth - 3) / 2);
        if (horizontal)
            Rivet(p.px, w, i, mid);
        else
            Rivet(p.px, w, mid, i);
        const int seam = i + 32;
        if (seam >= length)
            continue;
        for (int k = 1; k < depth - 3; ++k) {
            if (horizontal)
                p.At(seam, k) = Steel(0.45f, 0.5f), p.At(std::min(seam + 1, w - 1), k) = Steel(1.3f, 0.5f);
            else
                p.At(k, seam) = Steel(0.45f, 0.5f), p.At(k, std::min(seam + 1, h - 1)) = Steel(1.3f, 0.5f);
        }
    }
    return p;
}

std::vector<std::uint8_t> MapBevel(int w, int h, Side side, std::uint32_t seed)
{
    return MapBevelPic(w, h, side, seed).Bmp();
}

// The top bevel carries the resource bar: the game writes the local player's gold, food, wood,
// iron, oil and population at these x (for a screen 1024 wide, the picture's own width) and y 5;
// each number gets its sign on a dark recess just left of it.
constexpr int kStoreNumberX[6] = {109, 242, 384, 670, 807, 940};

void StoreSign(Pic& p, int store, float cx, float cy)
{
    constexpr std::uint32_t kOutline = 0x141008;
    switch (store) {
    case 0: // gold: a coin with a milled rim and a shine
        p.Disc(cx, cy, 6.5f, kOutline);
        p.Disc(cx, cy, 5.6f, 0xB8861C);
        p.Disc(cx, cy, 4.2f, 0xF2CC48);
        p.Line(cx - 1.5f, cy - 2.5f, cx + 1.5f, cy + 2.5f, 1.2f, 0xB8861C);
        p.Disc(cx - 2.0f, cy - 2.2f, 1.0f, 0xFFF4C0);
        break;
    case 1: // food: a sheaf of wheat tied in the middle
        for (int k = -2; k <= 2; ++k) {
            p.Line(cx, cy + 6.0f, cx + 2.2f * static_cast<float>(k), cy - 4.0f, 1.6f, 0xC89A38);
            p.Disc(cx + 2.2f * static_cast<float>(k), cy - 4.5f, 1.5f, 0xF0D070);
        }
        p.Line(cx - 3.0f, cy + 1.0f, cx + 3.0f, cy + 1.0f, 1.6f, 0x7A4A18);
        break;
    case 2: // wood: two logs, their cut ends toward the viewer
        for (const float dy : {-2.5f, 3.0f}) {
            p.Line(cx - 5.0f, cy + dy, cx + 4.0f, cy + dy, 5.2f, 0x6A3E1C);
            p.Line(cx - 5.0f, cy + dy - 1.5f, cx + 4.0f, cy + dy - 1.5f, 1.0f, 0x8E5A2C);
            p.Disc(cx + 4.5f, cy + dy, 2.7f, 0x4A2A10);
            p.Disc(cx + 4.5f, cy + dy, 2.0f, 0xD8AC70);
            p.Disc(cx + 4.5f, cy + dy, 0.7f, 0x8E5A2C);
        }
        break;
    case 3: // iron: a bar, bright on its top face
        for (int y = -3; y <= 4; ++y)
            for (int x = -6 + (y < 0 ? -y : 0) / 2; x <= 6 - (y < 0 ? -y : 0) / 2; ++x)
                p.Put(static_cast<int>(cx) + x, static_cast<int>(cy) + y,
                      y == -3 || x == -6 || x == 6 || y == 4 ? kOutline : (y < 0 ? 0xC4CACE : 0x7C8288));
        break;
    case 4: // oil: a black drop with a gleam
        p.Disc(cx, cy + 2.0f, 5.0f, kOutline);
        p.Line(cx, cy - 6.5f, cx, cy, 2.2f, kOutline);
        p.Line(cx, cy - 5.0f, cx, cy + 1.0f, 1.0f, 0x302820);
        p.Disc(cx, cy + 2.0f, 4.0f, 0x302820);
        p.Disc(cx - 1.6f, cy + 1.0f, 1.0f, 0xA8A090);
        break;
    default: // population: a soldier's head and shoulders in field grey
        p.Disc(cx, cy - 3.0f, 3.4f, kOutline);
        p.Disc(cx, cy - 3.0f, 2.6f, 0xE0B890);
        p.Line(cx - 3.0f, cy - 5.4f, cx + 3.0f, cy - 5.4f, 1.6f, 0x5A6040);
        p.Disc(cx, cy + 6.0f, 6.0f, kOutline);
        p.Disc(cx, cy + 6.0f, 5.2f, 0x6E7450);
        break;
    }
}

std::vector<std::uint8_t> TopBevel()
{
    Pic p = MapBevelPic(1024, 23, Side::Top, 201);
    for (int i = 0; i < 6; ++i) {
        const int x0 = kStoreNumberX[i] - 22;
        // The recess: darker steel with a lit lower edge, clear of the brass rim.
        for (int y = 2; y < 19; ++y)
            for (int x = x0; x < x0 + 18; ++x)
                p.At(x, y) = y == 18 || x == x0 + 17 ? Steel(1.25f, 0.5f)
                             : y == 2 || x == x0     ? Steel(0.35f, 0.5f)
                                                     : Steel(0.6f, 0.5f);
        StoreSign(p, i, static_cast<float>(x0) + 9.0f, 10.5f);
    }
    return p.Bmp();
}

// A glass tube with a scale, a steel back plate and the bulb. The game fills the tube's inside
// (x 8..10 of the picture, from the top of the scale down to y 168) with the balance colour.
std::vector<std::uint8_t> Thermometer()
{
    constexpr int w = 20, h = 180;
    Pic p(w, h);
    const std::vector<std::uint32_t> plate = Plate(w, h - 4, 2, 211);
    p.Paste(plate, w, h - 4, 0, 2);
    // The tube: a dark glass channel with a bright edge on its left.
    for (int y = 8; y < 170; ++y) {
        p.At(6, y) = 0xC8D4D8;
        p.At(7, y) = 0x40484C;
        for (int x = 8; x < 11; ++x)
            p.At(x, y) = 0x202428;
        p.At(11, y) = 0x586064;
        p.At(12, y) = 0x303438;
    }
    p.Disc(9.5f, 7.5f, 2.5f, 0x9AA4A8);
    // Ticks every 13 pixels, longer at the middle and the ends; the zero mark in brass.
    for (int i = 0; i <= 12; ++i) {
        const int y = 11 + i * 13;
        const int len = (i == 0 || i == 6 || i == 12) ? 4 : 2;
        for (int x = 14; x < 14 + len; ++x)
            p.At(x, y) = i == 6 ? kBrass : 0xE8E0C8;
        for (int x = 4 - len + 2; x < 6; ++x)
            p.At(x, y) = i == 6 ? kBrass : 0xE8E0C8;
    }
    // The bulb under the tube.
    p.Disc(9.5f, 173.0f, 5.5f, 0x40484C);
    p.Disc(9.5f, 173.0f, 4.5f, 0xA02820);
    p.Disc(8.0f, 171.5f, 1.5f, 0xF0A090);
    return p.Bmp();
}

// One face of a small button: a riveted plate, sunk when pressed, lit when hovered or on.
std::vector<std::uint32_t> Face(int w, int h, int state, std::uint32_t seed)
{
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float grain = ValueNoise(x / 7.0f, y / 1.5f, seed) * 0.7f + HashUnit(x, y, seed + 1) * 0.3f;
            float light = state == 1 ? BevelLight(w - 1 - x, h - 1 - y, w, h, 2) * 0.8f : BevelLight(x, y, w, h, 2);
            if (state == 2)
                light *= 1.25f;
            px[static_cast<std::size_t>(y * w + x)] = Steel(light, grain);
        }
    return px;
}

using Symbol = void (*)(Pic& p, float ox, float oy, float cx, float cy, std::uint32_t ink, bool lit);

void Gear(Pic& p, float, float, float cx, float cy, std::uint32_t ink, bool lit)
{
    for (int t = 0; t < 8; ++t) {
        const float a = t * kPi / 4;
        p.Line(cx - 2 + 5 * std::cos(a), cy + 5 * std::sin(a), cx - 2 + 7.5f * std::cos(a), cy + 7.5f * std::sin(a), 2.2f, ink);
    }
    p.Disc(cx - 2, cy, 5.5f, ink);
    p.Disc(cx - 2, cy, 2.0f, lit ? 0x58A040 : 0x5C6048);
    // A gold coin before the wheel.
    p.Disc(cx + 5, cy + 3, 4.0f, 0x6A4A10);
    p.Disc(cx + 5, cy + 3, 3.2f, lit ? 0xF8D050 : 0xC8A040);
}

void Sabres(Pic& p, float, float, float cx, float cy, std::uint32_t ink, bool lit)
{
    const std::uint32_t blade = lit ? 0xF0F0E8 : 0xB8BCB8;
    p.Line(cx - 7, cy + 7, cx + 6, cy - 7, 1.8f, blade);
    p.Line(cx + 7, cy + 7, cx - 6, cy - 7, 1.8f, blade);
    p.Line(cx - 9, cy + 4, cx - 4, cy + 9, 1.6f, kBrass);
    p.Line(cx + 9, cy + 4, cx + 4, cy + 9, 1.6f, kBrass);
    p.Disc(cx, cy, 1.2f, ink);
    if (lit)
        p.Disc(cx, cy - 8, 1.5f, 0xD03020);
}

void Question(Pic& p, float, float, float cx, float cy, std::uint32_t ink, bool)
{
    for (int i = 0; i <= 10; ++i) {
        const float a = kPi * (1.1f - 1.35f * i / 10.0f);
        p.Disc(cx + 4.2f * std::cos(a), cy - 3.5f - 4.2f * std::sin(a), 1.3f, ink);
    }
    p.Line(cx + 1.0f, cy - 0.5f, cx, cy + 2.5f, 2.4f, ink);
    p.Disc(cx, cy + 6.5f, 1.5f, ink);
}

void Spanner(Pic& p, float, float, float cx, float cy, std::uint32_t ink, bool)
{
    p.Line(cx - 6, cy + 6, cx + 3, cy - 3, 3.0f, ink);
    p.Disc(cx + 4.5f, cy - 4.5f, 4.0f, ink);
    p.Line(cx + 4.5f, cy - 4.5f, cx + 9, cy - 9, 2.6f, kKey);
    p.Disc(cx - 6, cy + 6, 2.0f, ink);
}

std::vector<std::uint8_t> Strip(int frames, int w, int h, Symbol symbol, const std::vector<int>& states,
                                std::uint32_t seed)
{
    Pic p(w * frames, h);
    for (int f = 0; f < frames; ++f) {
        Pic face(w, h);
        face.px = Face(w, h, states[static_cast<std::size_t>(f)], seed);
        const bool lit = states[static_cast<std::size_t>(f)] != 0;
        const float shift = states[static_cast<std::size_t>(f)] == 1 ? 1.0f : 0.0f;
        const std::uint32_t ink = lit ? 0xF0D890 : kInk;
        // A dark halo first, so the symbol reads on the plate.
        symbol(face, 0, 0, w / 2.0f + shift, h / 2.0f + shift, lit ? 0x302410 : 0xA8A898, lit);
        symbol(face, 0, 0, w / 2.0f + shift - 0.5f, h / 2.0f + shift - 0.5f, ink, lit);
        p.Paste(face.px, w, h, f * w, 0);
    }
    return p.Bmp();
}

// The minimap's tab: a brass arrow on a riveted plate, pointing down (hide) in frame 0 and up
// (show) in frame 1.
std::vector<std::uint8_t> MinimapArrow()
{
    constexpr int w = 33, h = 30;
    Pic p(w * 2, h);
    for (int f = 0; f < 2; ++f) {
        Pic face(w, h);
        face.px = Face(w, h, 0, 223);
        Rivet(face.px, w, 4, 4);
        Rivet(face.px, w, w - 5, 4);
        const float dir = f == 0 ? 1.0f : -1.0f;
        const float cx = w / 2.0f, cy = h / 2.0f;
        for (int row = 0; row < 9; ++row) {
            const float y = cy - dir * 4.0f + dir * row;
            const float half = 8.0f - row * 0.9f;
            face.Line(cx - half, y, cx + half, y, 1.2f, row < 1 ? kBrassDark : kBrass);
        }
        face.Line(cx, cy - dir * 10.0f, cx, cy - dir * 4.0f, 4.0f, kBrass);
        p.Paste(face.px, w, h, f * w, 0);
    }
    return p.Bmp();
}

// The mission goals: a rolled order on paper with a red wax seal.
std::vector<std::uint8_t> MissionButton()
{
    constexpr int w = 33, h = 29;
    Pic p(w, h);
    p.px = Face(w, h, 0, 227);
    for (int y = 6; y < 23; ++y)
        for (int x = 7; x < 26; ++x)
            p.At(x, y) = Scale(0xE8D8AE, 0.85f + 0.12f * HashUnit(x, y, 5));
    p.Disc(7.0f, 14.5f, 3.2f, 0xB8A478);
    p.Disc(26.0f, 14.5f, 3.2f, 0xB8A478);
    for (int line = 0; line < 4; ++line)
        p.Line(11, 9.5f + line * 3.2f, 22 - (line == 3 ? 5 : 0), 9.5f + line * 3.2f, 0.9f, 0x4A4030);
    p.Disc(21.5f, 20.0f, 3.2f, 0x901818);
    p.Disc(21.0f, 19.5f, 1.4f, 0xD04030);
    return p.Bmp();
}

// The hint window: a riveted plate with a title band, "Hint" and "of" beside the numbers the game
// writes, and a paper field under the text.
std::vector<std::uint8_t> HintBack()
{
    constexpr int w = 449, h = 336;
    Pic p(w, h);
    p.px = MakePanelPixels(w, h, 40, 241);
    TCaptionStyle title;
    title.height = 18;
    title.colour = 0xE8D090;
    DrawCaption(p.px, w, h, 112, 6, u"Hint", title, true);
    DrawCaption(p.px, w, h, 262, 6, u"of", title, true);
    TCaptionStyle label;
    label.height = 16;
    label.colour = 0x2A2418;
    label.shadow = 0xF4ECD4;
    label.shadowOffset = 1;
    DrawCaption(p.px, w, h, 84, 272, u"Show hints when a game starts", label);
    return p.Bmp();
}

std::vector<std::uint8_t> ScrollThumb()
{
    constexpr int w = 22, h = 18;
    Pic p(w, h);
    p.px = Face(w, h, 0, 251);
    for (int y = 6; y < 13; y += 3)
        for (int x = 5; x < w - 5; ++x)
            p.At(x, y) = Steel(0.5f, 0.5f);
    return p.Bmp();
}

// The game options: a full-screen plate with a title band and two sunk paper columns, the left one
// for scrolling and display, the right one for the two assistants.
std::vector<std::uint8_t> GameOptionsBack()
{
    constexpr int w = 1024, h = 768;
    Pic p(w, h);
    p.px = MakePanelPixels(w, h, 90, 261);
    TCaptionStyle title;
    title.height = 40;
    title.colour = 0xE8D090;
    DrawCaption(p.px, w, h, w / 2, 22, u"GAME OPTIONS", title, true);
    // Sunk frames round the two columns.
    auto frame = [&](int x0, int y0, int x1, int y1) {
        for (int x = x0; x <= x1; ++x) {
            p.At(x, y0) = Scale(kBrassDark, 0.8f);
            p.At(x, y1) = Scale(kBrass, 1.1f);
        }
        for (int y = y0; y <= y1; ++y) {
            p.At(x0, y) = Scale(kBrassDark, 0.8f);
            p.At(x1, y) = Scale(kBrass, 1.1f);
        }
    };
    frame(40, 120, 566, 350);
    frame(576, 120, 990, 650);
    // Dark bands behind the light labels, so they read on the paper.
    for (int y = 128; y < 345; ++y)
        for (int x = 48; x < 290; ++x)
            Blend(p.At(x, y), 0x2A2418, 0.8f);
    for (int y = 128; y < 645; ++y)
        for (int x = 584; x < 915; ++x)
            Blend(p.At(x, y), 0x2A2418, 0.8f);
    for (int y = 160; y < 380; y += 34)
        for (int x = 584; x < 982; ++x)
            Blend(p.At(x, y), 0x6A5A3A, 0.5f);
    return p.Bmp();
}

std::vector<std::uint8_t> SliderBack()
{
    constexpr int w = 256, h = 32;
    Pic p(w, h);
    for (int y = 10; y < 22; ++y)
        for (int x = 2; x < w - 2; ++x) {
            const bool rim = y == 10 || y == 21 || x == 2 || x == w - 3;
            p.At(x, y) = rim ? (y < 16 ? Steel(0.45f, 0.5f) : Steel(1.35f, 0.5f))
                             : Scale(0x7CA8C8, 0.4f + 0.7f * static_cast<float>(x) / w);
        }
    for (int i = 0; i <= 10; ++i)
        for (int y = 24; y < (i % 5 == 0 ? 31 : 28); ++y)
            p.At(4 + (w - 9) * i / 10, y) = 0xE8DCB8;
    return p.Bmp();
}

std::vector<std::uint8_t> SliderKnob()
{
    constexpr int w = 14, h = 32;
    Pic p(w, h);
    p.px = Face(w, h, 0, 271);
    for (int y = 10; y < 23; y += 3)
        for (int x = 3; x < w - 3; ++x)
            p.At(x, y) = Steel(0.5f, 0.5f);
    return p.Bmp();
}

// The war plan's box: a sunk field with a drop arrow at its right.
std::vector<std::uint8_t> ComboBox()
{
    constexpr int w = 212, h = 32;
    Pic p(w, h);
    p.px = Face(w, h, 1, 281);
    for (int y = 4; y < h - 4; ++y)
        for (int x = 4; x < w - 30; ++x)
            p.At(x, y) = Scale(0x2A2418, 1.0f + 0.2f * HashUnit(x, y, 3));
    for (int row = 0; row < 7; ++row)
        p.Line(w - 22.0f + row, 12.0f + row, w - 8.0f - row, 12.0f + row, 1.0f, kBrass);
    return p.Bmp();
}

std::vector<std::uint8_t> ScrollerPiece(int w, int h, bool arrow, std::uint32_t seed)
{
    Pic p(w, h);
    p.px = Face(w, h, arrow ? 0 : 1, seed);
    if (arrow)
        for (int row = 0; row < 5; ++row)
            p.Line(w / 2.0f - row, 5.0f + row, w / 2.0f + row, 5.0f + row, 1.0f, kBrass);
    return p.Bmp();
}

} // namespace

std::vector<LesSource> FramePictures()
{
    return {
        {"thermometer.bmp", 900, Thermometer()},
        {"war+.bmp", 901, Strip(2, 26, 23, Sabres, {0, 2}, 213)},
        {"econom+.bmp", 902, Strip(2, 26, 23, Gear, {0, 2}, 215)},
        {"help.bmp", 903, Strip(3, 26, 23, Question, {0, 1, 2}, 217)},
        {"option.bmp", 904, Strip(3, 26, 23, Spanner, {0, 1, 2}, 219)},
    };
}

std::vector<LesSource> FrameGroupPictures()
{
    return {{"minimaparrow.bmp", 900, MinimapArrow()}, {"showzadanie.bmp", 901, MissionButton()}};
}

std::vector<std::u16string> SampleHints()
{
    return {
        u"Workers build everything. Select one, choose the building on the command panel and place "
        u"it where the ground turns green; a red outline cannot stand where it is.",
        u"Farms feed your army. When food runs out, no new soldiers can be trained: keep more farms "
        u"than you think you need.",
        u"Infantry in a trench takes far less damage from rifles and shrapnel. Dig trenches on the "
        u"line you mean to hold before the enemy arrives.",
        u"Artillery fires over your own lines but is helpless up close. Keep a few riflemen beside "
        u"every battery.",
        u"Gas shells need the research of the academy. Wind and terrain do not matter to them, but "
        u"your own men in the cloud suffer too.",
        u"Press the economy assistant's button above the minimap and it will build and train for "
        u"you; the game options choose what it may do.",
        u"The war assistant leads your idle army. In the game options you pick its plan: it may "
        u"defend, raid or attack in strength.",
        u"The thermometer on the right shows your economy: green is a surplus, red means you spend "
        u"more than you earn.",
        u"Ctrl and a number key stores the selected units as a group; the number key alone selects "
        u"them again, and Space moves the view to them.",
        u"Hide the minimap with the arrow above it when you need to see more of the battlefield; "
        u"the same arrow brings it back.",
    };
}

std::vector<std::uint8_t> MakeHintsFile(const std::vector<std::u16string>& hints)
{
    std::vector<std::uint8_t> out;
    PutU32(out, static_cast<std::uint32_t>(hints.size()));
    for (const std::u16string& h : hints) {
        PutU32(out, static_cast<std::uint32_t>(h.size()));
        for (char16_t c : h)
            PutU16(out, static_cast<std::uint16_t>(c));
    }
    return out;
}

bool WriteGameOptionsArchive(const std::string& outDir)
{
    return WriteLesArchive(outDir, "Data/Interface/Menu/GameOptions.les",
                           {{"back.bmp", 1, GameOptionsBack()},
                            {"apply.bmp", 2, MakeMenuButtonBmp(u"Apply", 190, 48)},
                            {"cancel.bmp", 3, MakeMenuButtonBmp(u"Cancel", 190, 48)},
                            {"sliderback.bmp", 4, SliderBack()},
                            {"slider.bmp", 5, SliderKnob()},
                            {"checkbox.bmp", 6, MakeToggleBmp(0xE8C060)},
                            {"combobox.bmp", 7, ComboBox()},
                            {"scrollerback.bmp", 8, ScrollerPiece(20, 160, false, 291)},
                            {"scrollerup.bmp", 9, ScrollerPiece(20, 16, true, 292)},
                            {"scroller.bmp", 10, ScrollerPiece(20, 24, false, 293)}});
}

bool WriteFrameFiles(const std::string& outDir)
{
    if (!WriteGameOptionsArchive(outDir))
        return false;
    const std::vector<std::uint8_t> hints = MakeHintsFile(SampleHints());
    return WriteLesArchive(outDir, "Data/Interface/MapBevels.les",
                           {{"mapbevelup.bmp", 1, TopBevel()},
                            {"mapbeveldown.bmp", 2, MapBevel(1024, 15, Side::Bottom, 202)},
                            {"mapbevelleft.bmp", 3, MapBevel(34, 768, Side::Left, 203)},
                            {"mapbevelright.bmp", 4, MapBevel(34, 768, Side::Right, 204)}}) &&
           WriteLesArchive(outDir, "Data/Interface/Hints.les",
                           {{"back.bmp", 1, HintBack()},
                            {"startup2.bmp", 2, MakeToggleBmp(0x58A040)},
                            {"close.bmp", 3, MakeMenuButtonBmp(u"Close", 140, 30)},
                            {"closeup.bmp", 4, MakeMenuButtonBmp(u"X", 18, 18)},
                            {"prev.bmp", 5, MakeMenuButtonBmp(u"< Prev", 120, 30)},
                            {"next.bmp", 6, MakeMenuButtonBmp(u"Next >", 120, 30)},
                            {"sp_dvizoklist.bmp", 7, ScrollThumb()}}) &&
           WriteFileBytes(outDir, "Data/Interface/Hints/Hints.uni", hints.data(), hints.size());
}

} // namespace sampledata
