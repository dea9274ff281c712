// The save and load screens' archive (Data\Interface\Menu\singleplay.les): an army records office
// in steel plates: the map table where a save's minimap shows, the paper slip with its date and
// titles, a filing cabinet whose two leaves slide apart to show the list of saves, the square
// buttons with their icons, the loading gauge and the name field.
#include "save_load_pictures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "archives.h"
#include "core_files.h"
#include "images.h"
#include "interface_art.h"
#include "sample_data.h"
#include "single_play_pictures.h"
#include "terrain_noise.h"

namespace sampledata {

namespace {

constexpr std::uint32_t kKey = 0xFF00FF;
constexpr std::uint32_t kBrass = 0xE8C878;

struct Picture {
    int w, h;
    std::vector<std::uint32_t> px;
    Picture(int width, int height, std::uint32_t fill = kKey)
        : w(width), h(height), px(static_cast<std::size_t>(width) * height, fill)
    {
    }
    void Set(int x, int y, std::uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[static_cast<std::size_t>(y) * w + x] = c;
    }
    std::uint32_t Get(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
    void Put(int x, int y, std::uint32_t c, float a)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            Blend(px[static_cast<std::size_t>(y) * w + x], c, std::clamp(a, 0.0f, 1.0f));
    }
    void Paste(const std::vector<std::uint32_t>& src, int sw, int sh, int dx, int dy)
    {
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                Set(dx + x, dy + y, src[static_cast<std::size_t>(y) * sw + x]);
    }
    void Paste(const Picture& p, int dx, int dy) { Paste(p.px, p.w, p.h, dx, dy); }
    void Line(float x0, float y0, float x1, float y1, float width, std::uint32_t c)
    {
        const float len = std::max(1.0f, std::hypot(x1 - x0, y1 - y0));
        for (float t = 0; t <= len; t += 0.5f) {
            const float cx = x0 + (x1 - x0) * t / len, cy = y0 + (y1 - y0) * t / len;
            for (int y = static_cast<int>(cy - width); y <= static_cast<int>(cy + width); ++y)
                for (int x = static_cast<int>(cx - width); x <= static_cast<int>(cx + width); ++x) {
                    const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                    Put(x, y, c, width * 0.5f - d + 0.5f);
                }
        }
    }
    std::vector<std::uint8_t> Bmp() const { return MakeBmp24(w, h, px); }
};

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, float t)
{
    Blend(a, b, std::clamp(t, 0.0f, 1.0f));
    return a;
}

std::uint32_t Paper(int x, int y, std::uint32_t seed)
{
    const float mottle = ValueNoise(x / 19.0f, y / 13.0f, seed) * 0.6f + HashUnit(x, y, seed + 3) * 0.4f;
    return Mix(0x6A5A40, 0xE2D2AA, 0.86f + 0.12f * mottle);
}

// A field sunk into the plate, filled with paper, ink-dark glass or nothing (fill kKey keeps the
// plate).
void Sunken(Picture& c, int x0, int y0, int fw, int fh, int depth)
{
    for (int d = 0; d < depth; ++d)
        for (int x = x0 - d; x < x0 + fw + d; ++x) {
            c.Set(x, y0 - d - 1, Steel(0.35f + 0.1f * d, 0.5f));
            c.Set(x, y0 + fh + d, Steel(1.45f - 0.1f * d, 0.5f));
        }
    for (int d = 0; d < depth; ++d)
        for (int y = y0 - d - 1; y <= y0 + fh + d; ++y) {
            c.Set(x0 - d - 1, y, Steel(0.35f + 0.1f * d, 0.5f));
            c.Set(x0 + fw + d, y, Steel(1.45f - 0.1f * d, 0.5f));
        }
}

// The office wall: big riveted plates with seams, lit from the top left.
Picture Wall(std::uint32_t seed)
{
    Picture c(1024, 768);
    constexpr int pw = 256, ph = 192;
    for (int py = 0; py < 768; py += ph)
        for (int px = 0; px < 1024; px += pw) {
            const std::vector<std::uint32_t> plate = Plate(pw, ph, 3, seed + static_cast<std::uint32_t>(px + py * 7));
            c.Paste(plate, pw, ph, px, py);
            for (int rx : {10, pw - 11})
                for (int ry : {10, ph / 2, ph - 11})
                    Rivet(c.px, c.w, px + rx, py + ry);
        }
    // Soot and wear: the lower wall darker, streaks under the rivets.
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            const float streak = ValueNoise(x / 3.0f, y / 90.0f, seed + 9);
            c.Put(x, y, 0x100C08, 0.18f * (y / 768.0f) + (streak > 0.8f ? 0.12f : 0.0f));
        }
    return c;
}

// The map table under the preview: a sunk frame with a brass rim and corner clips.
void MapTable(Picture& c, int x0, int y0, int w, int h)
{
    Sunken(c, x0, y0, w, h, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Green baize under the map, with a compass rose drawn faintly.
            const float n = ValueNoise(x / 5.0f, y / 5.0f, 301) * 0.5f + HashUnit(x, y, 302) * 0.5f;
            c.Set(x0 + x, y0 + y, Mix(0x203A24, 0x2E5034, n));
        }
    const float cx = x0 + w / 2.0f, cy = y0 + h / 2.0f;
    for (int i = 0; i < 8; ++i) {
        const float a = i * 3.14159265f / 4.0f;
        const float r = i % 2 == 0 ? 130.0f : 80.0f;
        c.Line(cx, cy, cx + r * std::sin(a), cy - r * std::cos(a), 1.5f, 0x4A6A4A);
    }
    for (int i = 0; i < 4; ++i) {
        const int bx = i % 2 == 0 ? x0 + 4 : x0 + w - 20;
        const int by = i < 2 ? y0 + 4 : y0 + h - 20;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if ((i % 2 == 0 ? x : 15 - x) + (i < 2 ? y : 15 - y) < 16)
                    c.Set(bx + x, by + y, Mix(0x8A6A2A, kBrass, 1.0f - (x + y) / 32.0f));
    }
}

// The slate the save's date and titles are chalked on: the screen writes them in pale yellow.
void Slate(Picture& c, int x0, int y0, int w, int h, std::uint32_t seed)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float n = ValueNoise(x / 7.0f, y / 4.0f, seed) * 0.6f + HashUnit(x, y, seed + 1) * 0.4f;
            std::uint32_t p = Mix(0x1A1E22, 0x2C3236, n);
            // Old chalk rubbed out in long strokes.
            if (ValueNoise(x / 40.0f, y / 3.0f, seed + 2) > 0.78f)
                p = Mix(p, 0x6A7070, 0.25f);
            c.Set(x0 + x, y0 + y, p);
        }
}

void InfoSlip(Picture& c, int x0, int y0, int w, int h)
{
    Sunken(c, x0, y0, w, h, 3);
    Slate(c, x0, y0, w, h, 311);
}

// The recess the list of names lies in: ruled paper in a steel frame.
void ListRecess(Picture& c, int x0, int y0, int w, int h)
{
    Sunken(c, x0, y0, w, h, 5);
    Slate(c, x0, y0, w, h, 321);
    // Faint rules, one a row of the list.
    for (int y = 8 + 21; y < h; y += 22)
        for (int x = 4; x < w - 24; ++x)
            c.Put(x0 + x, y0 + y, 0x8A9090, 0.18f);
}

// The load screen: the map table, the info slip, the cabinet's place and the gauge's place.
Picture LoadBackground(const Picture& wall)
{
    Picture c = wall;
    MapTable(c, 153, 125, 294, 296);
    InfoSlip(c, 125, 440, 351, 120);
    ListRecess(c, 664, 417, 212, 304);
    TCaptionStyle small;
    small.height = 16;
    small.colour = 0xD8C8A0;
    DrawCaption(c.px, c.w, c.h, 300, 100, u"Map of the saved game", small, true);
    return c;
}

Picture SaveBackground(const Picture& wall)
{
    Picture c = wall;
    // A dispatch on the table: the map of the running game is not shown, a sealed order is.
    MapTable(c, 153, 125, 294, 296);
    const int ex = 210, ey = 210, ew = 180, eh = 120;
    for (int y = 0; y < eh; ++y)
        for (int x = 0; x < ew; ++x)
            c.Set(ex + x, ey + y, Paper(x, y, 351));
    c.Line(ex, ey, ex + ew / 2.0f, ey + eh * 0.55f, 1.5f, 0x8A7A5A);
    c.Line(ex + ew, ey, ex + ew / 2.0f, ey + eh * 0.55f, 1.5f, 0x8A7A5A);
    for (int y = -14; y <= 14; ++y)
        for (int x = -14; x <= 14; ++x) {
            const float d = std::hypot(static_cast<float>(x), static_cast<float>(y));
            if (d < 14.0f)
                c.Set(ex + ew / 2 + x, ey + eh * 55 / 100 + y, Mix(0x601010, 0xB02020, 1.0f - d / 14.0f + (x + y < 0 ? 0.2f : 0.0f)));
        }
    ListRecess(c, 664, 416, 212, 303);
    Sunken(c, 660, 700, 193, 30, 3);
    return c;
}

// A caption engraved on a riveted plaque, for the titles and labels.
std::vector<std::uint8_t> Label(std::u16string_view text, int height)
{
    TCaptionStyle style;
    style.height = height;
    style.colour = 0xF0DCA0;
    style.shadow = 0x141008;
    const int w = CaptionWidth(text, style) + 2 * height + 8, h = height * 3 / 2 + 10;
    Picture c(w, h);
    c.Paste(Plate(w, h, 3, 411 + static_cast<std::uint32_t>(height)), w, h, 0, 0);
    for (int y = 5; y < h - 5; ++y)
        for (int x = 5; x < w - 5; ++x)
            c.Put(x, y, 0x2A2010, 0.45f);
    Sunken(c, 5, 5, w - 10, h - 10, 1);
    for (int cx : {height / 2 + 2, w - height / 2 - 3})
        Rivet(c.px, w, cx, h / 2);
    DrawCaption(c.px, w, h, w / 2, (h - height) / 2 - 2, text, style, true);
    return c.Bmp();
}

using Icon = void (*)(Picture& c, int ox, int oy, float light);

void SaveIcon(Picture& c, int ox, int oy, float light)
{
    // An envelope with a red wax seal.
    const std::uint32_t paper = Mix(0x000000, 0xE8D8B0, light);
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 48; ++x)
            c.Set(ox - 24 + x, oy - 17 + y, (x == 0 || y == 0 || x == 47 || y == 33) ? 0x4A3A20 : paper);
    c.Line(ox - 24, oy - 17, ox, oy + 2, 1.5f, 0x6A5A3A);
    c.Line(ox + 23, oy - 17, ox, oy + 2, 1.5f, 0x6A5A3A);
    for (int y = -6; y <= 6; ++y)
        for (int x = -6; x <= 6; ++x)
            if (x * x + y * y <= 36)
                c.Set(ox + x, oy + 2 + y, Mix(0x701010, 0xC03030, light * (1.0f - (x + y + 12) / 30.0f)));
}

void LoadIcon(Picture& c, int ox, int oy, float light)
{
    // A folder opened, its papers fanned out.
    for (int i = 2; i >= 0; --i) {
        const std::uint32_t sheet = Mix(0x000000, 0xECDDB8, light * (0.8f + 0.1f * i));
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 36; ++x)
                c.Set(ox - 22 + i * 5 + x, oy - 20 + i * 3 + y, (x == 0 || y == 0 || x == 35) ? 0x5A4A30 : sheet);
    }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 52 - y / 2; ++x)
            c.Set(ox - 26 + y / 4 + x, oy + 4 + y, Mix(0x3A2A10, 0xA08040, light * (1.0f - y / 24.0f)));
}

void CancelIcon(Picture& c, int ox, int oy, float light)
{
    const std::uint32_t red = Mix(0x000000, 0xC83828, light);
    c.Line(ox - 15, oy - 15, ox + 15, oy + 15, 7.0f, red);
    c.Line(ox + 15, oy - 15, ox - 15, oy + 15, 7.0f, red);
}

// Three frames (normal, pressed, lit) of a square riveted button with an icon and a caption.
std::vector<std::uint8_t> SquareButton(std::u16string_view caption, Icon icon, std::uint32_t seed)
{
    constexpr int w = 100, h = 95;
    Picture strip(w * 3, h);
    for (int f = 0; f < 3; ++f) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float light = BevelLight(f == 1 ? w - 1 - x : x, f == 1 ? h - 1 - y : y, w, h, 4);
                if (f == 1)
                    light *= 0.85f;
                if (f == 2)
                    light *= 1.2f;
                strip.Set(f * w + x, y, Steel(light, ValueNoise(x / 9.0f, y / 1.5f, seed)));
            }
        for (int rx : {9, w - 10})
            for (int ry : {9, h - 10})
                Rivet(strip.px, strip.w, f * w + rx, ry);
        const int shift = f == 1 ? 1 : 0;
        icon(strip, f * w + w / 2 + shift, 38 + shift, f == 2 ? 1.15f : 1.0f);
        TCaptionStyle style;
        style.height = 16;
        style.colour = f == 2 ? 0xFFE48A : 0xE8DCB8;
        DrawCaption(strip.px, strip.w, strip.h, f * w + w / 2 + shift, 66 + shift, caption, style, true);
    }
    return strip.Bmp();
}

std::vector<std::uint8_t> Arrow(bool up, std::uint32_t seed)
{
    constexpr int s = 20;
    Picture strip(s * 3, s);
    for (int f = 0; f < 3; ++f) {
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                float light = BevelLight(f == 1 ? s - 1 - x : x, f == 1 ? s - 1 - y : y, s, s, 2);
                strip.Set(f * s + x, y, Steel(f == 2 ? light * 1.2f : light, HashUnit(x, y, seed)));
            }
        for (int y = 5; y < 15; ++y) {
            const int half = up ? (y - 5) / 2 : (14 - y) / 2;
            for (int x = 10 - half - 1; x <= 10 + half; ++x)
                strip.Set(f * s + x + (f == 1 ? 1 : 0), y + (f == 1 ? 1 : 0), kBrass);
        }
    }
    return strip.Bmp();
}

std::vector<std::uint8_t> ThumbPicture()
{
    constexpr int w = 20, h = 30;
    Picture c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c.Set(x, y, Steel(BevelLight(x, y, w, h, 2) * 1.1f, HashUnit(x, y, 361)));
    for (int y = h / 2 - 4; y <= h / 2 + 4; y += 4)
        for (int x = 4; x < w - 4; ++x) {
            c.Set(x, y, Steel(0.45f, 0.5f));
            c.Set(x, y + 1, Steel(1.4f, 0.5f));
        }
    return c.Bmp();
}

std::vector<std::uint8_t> GaugeBackPicture()
{
    constexpr int w = 468, h = 46;
    Picture c(w, h);
    c.Paste(Plate(w, h, 3, 371), w, h, 0, 0);
    Sunken(c, 22, 11, 424, 24, 2);
    for (int y = 11; y < 35; ++y)
        for (int x = 22; x < 446; ++x)
            c.Set(x, y, 0x1A1810);
    for (int cx : {10, w - 11})
        Rivet(c.px, w, cx, h / 2);
    return c.Bmp();
}

std::vector<std::uint8_t> GaugeBarPicture()
{
    constexpr int w = 424, h = 24;
    Picture c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = Mix(0x4A6A20, 0xE0A030, static_cast<float>(x) / w);
            if (x % 16 == 15)
                p = Mix(p, 0, 0.5f);
            if (y < 3)
                p = Mix(p, 0xFFFFFF, 0.35f);
            if (y > h - 4)
                p = Mix(p, 0, 0.35f);
            c.Set(x, y, p);
        }
    return c.Bmp();
}

std::vector<std::uint8_t> NameField()
{
    constexpr int w = 193, h = 30;
    Picture c(w, h);
    c.Paste(Plate(w, h, 2, 381), w, h, 0, 0);
    for (int y = 3; y < h - 3; ++y)
        for (int x = 3; x < w - 3; ++x)
            c.Set(x, y, Mix(0x101410, 0x1C241C, HashUnit(x, y, 382)));
    Sunken(c, 3, 3, w - 6, h - 6, 1);
    return c.Bmp();
}

// One frame of the cabinet: two riveted leaves slide apart from the middle and show the ruled
// paper inside; its frame stays.
// What every frame shares: the cabinet's body (a thick frame, the inside as the screen shows it,
// the list lying over it) and the plate of a leaf.
struct CabinetParts {
    Picture body{kCabinetWidth, kCabinetHeight};
    std::vector<std::uint32_t> plate;
    CabinetParts()
    {
        constexpr int w = kCabinetWidth, h = kCabinetHeight;
        // The screens' list label stands just above the cabinet's place and reaches into it: the
        // cabinet begins below the label, its top band left clear.
        constexpr int top = 32;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                body.Set(x, y, y < top ? kKeyMagenta
                                       : Steel(BevelLight(x, y - top, w, h - top, 6), ValueNoise(x / 9.0f, y / 1.5f, 391)));
        ListRecess(body, 140, 69, 212, 304);
        for (int cx : {14, w - 15})
            for (int cy : {top + 14, h - 15})
                Rivet(body.px, w, cx, cy);
        plate = Plate((212 + 12) / 2, 304 + 12, 3, 393);
    }
};

std::vector<std::uint8_t> CabinetFrame(const CabinetParts& parts, int i)
{
    constexpr int w = kCabinetWidth;
    const float t = static_cast<float>(i) / (kCabinetFrames - 1);
    const float eased = t * t * (3.0f - 2.0f * t);
    Picture c = parts.body;
    const int ix = 140 - 6, iy = 69 - 6, iw = 212 + 12, ih = 304 + 12;
    // The leaves.
    const int leaf = static_cast<int>(std::lround((iw / 2) * (1.0f - eased)));
    if (leaf > 0) {
        const std::vector<std::uint32_t>& plate = parts.plate;
        for (int y = 0; y < ih; ++y)
            for (int x = 0; x < leaf; ++x) {
                c.Set(ix + x, iy + y, plate[static_cast<std::size_t>(y) * (iw / 2) + (iw / 2 - leaf + x)]);
                c.Set(ix + iw - leaf + x, iy + y, plate[static_cast<std::size_t>(y) * (iw / 2) + x]);
            }
        if (leaf > 14)
            for (int ry = iy + 16; ry < iy + ih - 8; ry += 40) {
                Rivet(c.px, w, ix + leaf - 9, ry);
                Rivet(c.px, w, ix + iw - leaf + 8, ry);
            }
        // Brass handles on the meeting edges.
        for (int y = iy + ih / 2 - 20; y < iy + ih / 2 + 20; ++y)
            for (int dx = 0; dx < 4; ++dx) {
                c.Set(ix + leaf - 6 + dx, y, Mix(0x8A6A2A, kBrass, dx / 3.0f));
                c.Set(ix + iw - leaf + 2 + dx, y, Mix(kBrass, 0x8A6A2A, dx / 3.0f));
            }
        for (int y = iy; y < iy + ih; ++y) {
            c.Set(ix + leaf - 1, y, Steel(0.4f, 0.5f));
            c.Set(ix + iw - leaf, y, Steel(1.4f, 0.5f));
        }
    }
    return c.Bmp();
}

} // namespace

std::vector<LesSource> SaveLoadPictures()
{
    // Both screens hang on the same wall.
    const Picture wall = Wall(331);
    std::vector<LesSource> out{
        {"sp_fon_p6.bmp", 1, LoadBackground(wall).Bmp()},
        {"back.bmp", 2, SaveBackground(wall).Bmp()},
        {"save.bmp", 3, Label(u"SAVE GAME", 44)},
        {"game_name.bmp", 4, Label(u"Name of the save", 20)},
        // The load screen and the two mission screens share their title and their list's label.
        {"loadmission.bmp", 5, Label(u"LOAD MISSION", 44)},
        {"miss_name.bmp", 6, Label(u"Choose one", 20)},
        {"butload.bmp", 7, SquareButton(u"Load", LoadIcon, 401)},
        {"butsave.bmp", 8, SquareButton(u"Save", SaveIcon, 402)},
        {"butcancel.bmp", 9, SquareButton(u"Cancel", CancelIcon, 403)},
        {"sp_downtel.bmp", 10, Arrow(false, 404)},
        {"sp_uptel.bmp", 11, Arrow(true, 405)},
        {"sp_dvizoktel.bmp", 12, ThumbPicture()},
        {"pb_back1.bmp", 13, GaugeBackPicture()},
        {"pb_img1.bmp", 14, GaugeBarPicture()},
        {"edit.bmp", 15, NameField()},
    };
    const CabinetParts cabinet;
    for (int i = 0; i < kCabinetFrames; ++i)
        // Archive entry names are stored in lower case.
        out.push_back({"door_" + std::to_string(i) + ".bmp", static_cast<std::uint16_t>(20 + i),
                       CabinetFrame(cabinet, i)});
    return out;
}

std::string CabinetDescription()
{
    // Frame count, width, height and the place on the screen.
    return std::to_string(kCabinetFrames) + " " + std::to_string(kCabinetWidth) + " " +
           std::to_string(kCabinetHeight) + " 524 348\r\n";
}

bool WriteSaveLoadFiles(const std::string& outDir)
{
    const std::string inf = CabinetDescription();
    // The single-player screens share the archive.
    std::vector<LesSource> pictures = SaveLoadPictures();
    for (LesSource& entry : SinglePlayPictures())
        pictures.push_back(std::move(entry));
    return WriteLesArchive(outDir, kSinglePlayArchive, pictures) &&
           WriteFileBytes(outDir, std::string("Data/Interface/Menu/") + kCabinetName + ".inf", inf.data(), inf.size());
}

} // namespace sampledata
