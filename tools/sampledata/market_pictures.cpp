// The market page's goods and buttons, the diplomacy window and the statistics screen, in the
// interface's gun-metal plates: the goods as small still lifes on a recessed plate (a loaf and
// wheat, gold bars, an iron ingot, stacked logs, an oil drum), brass-rimmed buttons with stencilled
// captions, a war ministry's desk plate for diplomacy with crossed sabres and a white flag, and a
// campaign ledger for the statistics.
#include "market_pictures.h"

#include <algorithm>
#include <cmath>

#include "images.h"
#include "interface_art.h"
#include "terrain_noise.h"

namespace sampledata {

namespace {

// Default fill of a Canvas here, so a pixel that no drawing step reaches stays in this key colour
// instead of black.
constexpr std::uint32_t kKey = kKeyMagenta;
constexpr std::uint32_t kBrass = 0xE8C878;
constexpr std::uint32_t kCaption = 0xF0E6C8;

// The working surface of the pictures below: w * h pixels, row by row, as 0xRRGGBB. Several
// functions replace px as a whole with the result of Plate, so they must ask Plate for the
// canvas's own size; the index y * w + x relies on it.
struct Canvas {
    int w, h;
    std::vector<std::uint32_t> px;
    Canvas(int width, int height, std::uint32_t fill = kKey)
        : w(width), h(height), px(static_cast<std::size_t>(width) * height, fill)
    {
    }
    // Overwrites a pixel and drops coordinates outside the canvas, so shapes may hang over an
    // edge.
    void Set(int x, int y, std::uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[static_cast<std::size_t>(y) * w + x] = c;
    }
    // Mixes c over the pixel with weight a. The clamp lets callers pass a weight above 1, as
    // Ellipse does for its solid middle.
    void Put(int x, int y, std::uint32_t c, float a)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            Blend(px[static_cast<std::size_t>(y) * w + x], c, std::clamp(a, 0.0f, 1.0f));
    }
    // Copies opaquely: key-coloured pixels of src overwrite the target too, and whatever lies past
    // the target's edge is lost in Set.
    void Paste(const Canvas& src, int dx, int dy)
    {
        for (int y = 0; y < src.h; ++y)
            for (int x = 0; x < src.w; ++x)
                Set(dx + x, dy + y, src.px[static_cast<std::size_t>(y) * src.w + x]);
    }
    // A shaded ellipse: lit from the top left.
    void Ellipse(float cx, float cy, float rx, float ry, std::uint32_t colour)
    {
        for (int y = static_cast<int>(cy - ry - 1); y <= static_cast<int>(cy + ry + 1); ++y)
            for (int x = static_cast<int>(cx - rx - 1); x <= static_cast<int>(cx + rx + 1); ++x) {
                // Measured from the pixel's centre and divided by the radii, so d is 0 in the
                // middle and 1 on the rim whatever the shape's proportions.
                const float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (d > 1.0f)
                    continue;
                std::uint32_t c = colour;
                // Brightness falls along the diagonal. At the upper left rim dx and dy are both
                // about -0.7, which gives 0.99 and so about 44% white; the lower right rim gets
                // the same amount of black.
                const float light = 0.5f - 0.35f * (dx + dy);
                Blend(c, light > 0.5f ? 0xFFFFFF : 0x000000, std::abs(light - 0.5f) * 0.9f);
                // The weight reaches 1 at d = 2/3 and drops to 0 on the rim, which softens the
                // outline against the ground.
                Put(x, y, c, (1.0f - d) * 3.0f);
            }
    }
    // A box with a lit top face and shaded side.
    void Box(int x0, int y0, int bw, int bh, std::uint32_t colour)
    {
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x) {
                std::uint32_t c = colour;
                // Runs from 0 at the top left corner to almost 1 at the bottom right, so the face
                // goes from 40% white through the plain colour to nearly 40% black.
                const float t = static_cast<float>(x + y) / static_cast<float>(bw + bh);
                Blend(c, t < 0.5f ? 0xFFFFFF : 0x000000, std::abs(t - 0.5f) * 0.8f);
                // Edge lines come after the gradient. The top right and bottom left corners meet
                // both tests and take the light, then the dark.
                if (x == 0 || y == 0)
                    Blend(c, 0xFFFFFF, 0.35f);
                if (x == bw - 1 || y == bh - 1)
                    Blend(c, 0x000000, 0.45f);
                Set(x0 + x, y0 + y, c);
            }
    }
    std::vector<std::uint8_t> Bmp() const { return MakeBmp24(w, h, px); }
};

// A plate sunk into the panel, as the icon's ground.
Canvas IconGround(std::uint32_t seed, float light)
{
    Canvas c(kGoodIconSize, kGoodIconSize);
    const std::vector<std::uint32_t> plate = Plate(kGoodIconSize, kGoodIconSize, 2, seed);
    c.px = plate;
    // The distance of light from 1 is the weight: 1.0 leaves the plate as it is, 0.8 mixes in 20%
    // black and 1.2 mixes in 20% white.
    for (std::uint32_t& p : c.px)
        Blend(p, light > 1.0f ? 0xFFFFFF : 0x000000, std::abs(light - 1.0f));
    // Darkens the inner 32 x 32 pixels, leaving a border of 4 pixels of plate on a 40-pixel icon.
    for (int y = 4; y < 36; ++y)
        for (int x = 4; x < 36; ++x)
            c.Put(x, y, 0x1A1612, 0.35f);
    return c;
}

// Paints one good over a finished ground. The number is the good's index (0 food, 1 wood, 2 iron,
// 3 gold, 4 oil), and any other value draws nothing. Each coordinate carries shift, so the pressed
// picture moves as one piece.
void DrawGood(Canvas& c, int good, int shift)
{
    const float s = static_cast<float>(shift);
    switch (good) {
    case 0: // food: a round loaf with wheat ears behind it
        for (int i = 0; i < 3; ++i) {
            const float x = 13.0f + 7.0f * i + s;
            for (int y = 6; y < 22; ++y)
                c.Set(static_cast<int>(x), y + shift, 0xB89A40);
            for (int k = 0; k < 4; ++k)
                c.Ellipse(x, 7.0f + 3.0f * k + s, 2.2f, 1.6f, 0xE0C060);
        }
        // The loaf comes after the wheat, because it has to cover the lower ends of the stalks: it
        // reaches up to y 18 while they run down to 21.
        c.Ellipse(20.0f + s, 26.0f + s, 13.0f, 8.0f, 0xB06A28);
        // Three slanted cuts in the crust, centred on x 14, 20 and 26. Integer division turns d =
        // -3..3 into steps of -1, -1, 0, 0, 0, 1, 1 rows.
        for (int k = 0; k < 3; ++k)
            for (int d = -3; d <= 3; ++d)
                c.Put(14 + 6 * k + d + shift, 24 + d / 2 + shift, 0xF0C080, 0.6f);
        break;
    case 3: // gold: three bars stacked
        c.Box(7 + shift, 24 + shift, 13, 8, 0xD8A820);
        c.Box(20 + shift, 24 + shift, 13, 8, 0xD8A820);
        // The upper bar covers y 15 to 23 and so rests exactly on the two lower ones, which start
        // at 24.
        c.Box(13 + shift, 15 + shift, 14, 9, 0xF0C838);
        c.Put(16 + shift, 17 + shift, 0xFFFFFF, 0.8f);
        break;
    case 2: // iron: a grey ingot with a stamped mark
        c.Box(6 + shift, 16 + shift, 28, 13, 0x8890A0);
        // Overlaps the body by one row (y 16), so no gap shows between the top and the front.
        c.Box(9 + shift, 12 + shift, 22, 5, 0xA8B0C0);
        for (int d = 0; d < 6; ++d)
            c.Set(17 + d + shift, 22 + shift, 0x404850);
        break;
    case 1: // wood: three logs, their cut ends towards us
        // Logs 0 and 1 lie at x 13 and 27 on the lower row; log 2 sits between them at x 20, 12
        // pixels higher.
        for (int k = 0; k < 3; ++k) {
            const float x = k == 2 ? 20.0f : 13.0f + 14.0f * k;
            const float y = k == 2 ? 14.0f : 26.0f;
            // Bark, cut wood and core are painted from the largest circle to the smallest, since
            // each one covers the middle of the one before.
            c.Ellipse(x + s, y + s, 7.5f, 7.5f, 0x8A5A2A);
            c.Ellipse(x + s, y + s, 5.0f, 5.0f, 0xD8A868);
            c.Ellipse(x + s, y + s, 2.0f, 2.0f, 0xA87838);
        }
        break;
    case 4: // oil: a black drum with two hoops and a drop
        c.Box(11 + shift, 9 + shift, 18, 25, 0x2A2A30);
        for (int x = 11; x < 29; ++x) {
            c.Set(x + shift, 15 + shift, 0x707078);
            c.Set(x + shift, 27 + shift, 0x707078);
        }
        c.Ellipse(20.0f + s, 21.0f + s, 3.0f, 4.0f, 0x101018);
        c.Put(19 + shift, 19 + shift, 0xFFFFFF, 0.7f);
        break;
    }
}

// Three frames: normal, pressed (the good shifted, the ground darker), hover (lighter).
std::vector<std::uint8_t> GoodIcon(int good)
{
    Canvas strip(3 * kGoodIconSize, kGoodIconSize);
    const float lights[3] = {1.0f, 0.8f, 1.2f};
    for (int f = 0; f < 3; ++f) {
        // The seed depends on the good but not on the frame, so the three frames ask for the same
        // plate and differ just in light and shift.
        Canvas icon = IconGround(70 + static_cast<std::uint32_t>(good), lights[f]);
        DrawGood(icon, good, f == 1 ? 1 : 0);
        strip.Paste(icon, f * kGoodIconSize, 0);
    }
    return strip.Bmp();
}

// A recessed dark plate for the numbers under the icons.
std::vector<std::uint8_t> NumberPlate()
{
    Canvas c(62, 16);
    c.px = Plate(62, 16, 1, 77);
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 60; ++x)
            c.Put(x, y, 0x0C0A08, 0.7f);
    return c.Bmp();
}

std::vector<std::uint8_t> ListBack()
{
    Canvas c(kPlayerListWidth, kPlayerListHeight);
    c.px = Plate(kPlayerListWidth, kPlayerListHeight, 2, 91);
    // Three sides keep a 3-pixel rim, but the right side keeps 17 pixels of bare plate: that rim
    // plus 14, the width of a SliderButton frame. The noise varies the shade so the field does not
    // look flat.
    for (int y = 3; y < kPlayerListHeight - 3; ++y)
        for (int x = 3; x < kPlayerListWidth - 17; ++x)
            c.Put(x, y, 0x141210, 0.75f - 0.1f * ValueNoise(x / 7.0f, y / 7.0f, 92));
    return c.Bmp();
}

std::vector<std::uint8_t> SliderButton(bool down)
{
    Canvas strip(3 * 14, 14);
    for (int f = 0; f < 3; ++f) {
        Canvas b(14, 14);
        b.px = Plate(14, 14, 1, 93 + static_cast<std::uint32_t>(f));
        // Builds the arrow from four rows, 8, 6, 4 and 2 pixels wide. Pointing down they go from y
        // 5 to 8, pointing up from 8 to 5, so both arrows fill the same rows.
        for (int r = 0; r < 4; ++r)
            for (int x = 3 + r; x < 11 - r; ++x)
                b.Set(x, down ? 5 + r : 8 - r, kBrass);
        strip.Paste(b, 14 * f, 0);
    }
    return strip.Bmp();
}

// A brass-rimmed plate button with a stencilled caption, in three frames.
std::vector<std::uint8_t> CaptionButton(int w, int h, std::u16string_view caption, std::uint32_t seed, int textHeight)
{
    Canvas strip(3 * w, h);
    for (int f = 0; f < 3; ++f) {
        Canvas b(w, h);
        // Uses the seeds from seed to seed + 2, which gives the frames different plate grain.
        b.px = Plate(w, h, 2, seed + static_cast<std::uint32_t>(f));
        // Brass along the top and left and dark bronze along the bottom and right make the rim
        // look raised.
        for (int x = 0; x < w; ++x) {
            b.Put(x, 0, kBrass, 0.8f);
            b.Put(x, h - 1, 0x6A4A1A, 0.8f);
        }
        for (int y = 0; y < h; ++y) {
            b.Put(0, y, kBrass, 0.8f);
            b.Put(w - 1, y, 0x6A4A1A, 0.8f);
        }
        // The frame is tinted before the caption is drawn, so the text keeps the colour chosen for
        // it below.
        if (f == 1)
            for (std::uint32_t& p : b.px)
                Blend(p, 0x000000, 0.2f);
        if (f == 2)
            for (std::uint32_t& p : b.px)
                Blend(p, 0xFFF0C0, 0.12f);
        TCaptionStyle style;
        style.height = textHeight;
        style.colour = f == 2 ? 0xFFF4D0 : kCaption;
        style.shadowOffset = 1;
        const int shift = f == 1 ? 1 : 0;
        // With h 24 and textHeight 15 the text starts at y 3, and at y 4 in the pressed frame.
        // Drawing on the frame's own canvas keeps the caption out of the neighbouring frames.
        DrawCaption(b.px, w, h, w / 2 + shift, (h - textHeight) / 2 - 1 + shift, caption, style, true);
        strip.Paste(b, f * w, 0);
    }
    return strip.Bmp();
}

// Riveted wall plates with a title band and a paper field.
Canvas Desk(int w, int h, std::u16string_view title, std::uint32_t seed)
{
    // Shared base of the two full-window backgrounds. Callers add their fields from below the
    // groove at y 72 downwards.
    Canvas c(w, h);
    c.px = Plate(w, h, 4, seed);
    for (int cx : {12, w - 13})
        for (int cy : {12, h / 2, h - 13})
            Rivet(c.px, w, cx, cy);
    TCaptionStyle style;
    style.height = 34;
    style.colour = kBrass;
    DrawCaption(c.px, w, h, w / 2, 24, title, style, true);
    // A dark row over a light row reads as a groove under the title, which occupies y 24 to 57.
    for (int x = 30; x < w - 30; ++x) {
        c.Set(x, 72, Steel(0.4f, 0.5f));
        c.Set(x, 73, Steel(1.4f, 0.5f));
    }
    return c;
}

// Fills a sunk field of fw x fh pixels at (x0, y0). Its frame lies 2 pixels outside that area, so
// leave that much room around it.
void PaperField(Canvas& c, int x0, int y0, int fw, int fh, std::uint32_t seed)
{
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) {
            // Broad patches carry 60% of the mix and single-pixel grain 40%; n then picks a tone
            // between the two browns.
            const float n = ValueNoise(x / 17.0f, y / 11.0f, seed) * 0.6f + HashUnit(x, y, seed + 1) * 0.4f;
            std::uint32_t p = 0x2A2418;
            Blend(p, 0x4A3E2A, n);
            c.Set(x0 + x, y0 + y, p);
        }
    // Dark lines above and to the left, light ones below and to the right, make the field look
    // pressed in. One pixel of the old ground stays visible between the frame and the field.
    for (int x = x0 - 2; x < x0 + fw + 2; ++x) {
        c.Set(x, y0 - 2, Steel(0.4f, 0.5f));
        c.Set(x, y0 + fh + 1, Steel(1.4f, 0.5f));
    }
    for (int y = y0 - 2; y < y0 + fh + 2; ++y) {
        c.Set(x0 - 2, y, Steel(0.4f, 0.5f));
        c.Set(x0 + fw + 1, y, Steel(1.4f, 0.5f));
    }
}

// Peace (a white flag on a staff) and war (crossed sabres on red), side by side.
std::vector<std::uint8_t> WarPeace()
{
    // Frame 0 is peace and frame 1 is war.
    const int w = kWarPeaceWidth, h = kWarPeaceHeight;
    Canvas strip(2 * w, h);
    for (int f = 0; f < 2; ++f) {
        Canvas b(w, h);
        b.px = Plate(w, h, 2, 120 + static_cast<std::uint32_t>(f));
        for (int y = 3; y < h - 3; ++y)
            for (int x = 3; x < w - 3; ++x)
                b.Put(x, y, f == 0 ? 0x3A5A3A : 0x7A1A14, 0.75f);
        if (f == 0) {
            for (int y = 6; y < h - 5; ++y)
                b.Set(30, y, 0x8A6A3A);
            // Each column is moved whole by -1, 0 or 1 rows, so the cloth ripples without tearing;
            // over the 21 columns the sine makes roughly one full wave.
            for (int y = 7; y < 19; ++y)
                for (int x = 31; x < 52; ++x)
                    b.Set(x, y + static_cast<int>(1.5f * std::sin(x / 3.0f)), (x + y) % 7 == 0 ? 0xC8C8C0 : 0xF4F4EC);
        } else {
            // The blades run at 45 degrees from x 28 and x 52 and meet at t = 12, at x 40, the
            // middle of the 80-pixel frame.
            for (int t = 0; t < 22; ++t) {
                for (int d = -1; d <= 1; ++d) {
                    b.Set(28 + t + d, 7 + t, 0xD8DCE4);
                    b.Set(52 - t + d, 7 + t, 0xD8DCE4);
                }
            }
            // The brass grips lie along the blades' own diagonals and reach y 30, two rows past
            // the steel.
            for (int d = -3; d <= 3; ++d) {
                b.Set(31 + d, 27 - d, kBrass);
                b.Set(49 + d, 27 + d, kBrass);
            }
        }
        strip.Paste(b, f * w, 0);
    }
    return strip.Bmp();
}

std::vector<std::uint8_t> StatPlayerToggle()
{
    // Frame 0 has a dark face; frame 1 has a brownish gold face and brass lines along its top and
    // bottom.
    const int w = kStatPlayerWidth, h = kStatPlayerHeight;
    Canvas strip(2 * w, h);
    for (int f = 0; f < 2; ++f) {
        Canvas b(w, h);
        b.px = Plate(w, h, 2, 130 + static_cast<std::uint32_t>(f));
        for (int y = 3; y < h - 3; ++y)
            for (int x = 3; x < w - 3; ++x)
                b.Put(x, y, f == 1 ? 0x6A5A2A : 0x14120E, f == 1 ? 0.55f : 0.6f);
        if (f == 1)
            for (int x = 0; x < w; ++x) {
                b.Set(x, 0, kBrass);
                b.Set(x, h - 1, kBrass);
            }
        strip.Paste(b, f * w, 0);
    }
    return strip.Bmp();
}

std::vector<std::uint8_t> StatisticsBack()
{
    Canvas c = Desk(1024, 768, u"CAMPAIGN LEDGER", 140);
    // The four fields share the left edge 40 and the width 944, which leaves 40 pixels free on the
    // right of the 1024 as well.
    PaperField(c, 40, 130, 944, 160, 141);
    PaperField(c, 40, 304, 944, 100, 142);
    PaperField(c, 40, 448, 944, 100, 143);
    PaperField(c, 40, 612, 944, 84, 144);
    return c.Bmp();
}

std::vector<std::uint8_t> DiplomacyBack()
{
    Canvas c = Desk(kDiplomacyWidth, kDiplomacyHeight, u"DIPLOMACY", 150);
    PaperField(c, 34, 230, 652, 430, 151);
    // Row rules under each player's row.
    for (int q = 0; q < 8; ++q)
        for (int x = 40; x < 680; ++x)
            c.Put(x, 320 + 45 * q, 0x7A6A4A, 0.4f);
    // A light name card on each row: the names are written in the players' own colours, dark
    // blue and dark red among them, which the brown field would swallow.
    for (int q = 0; q < 8; ++q) {
        // Card q covers 25 rows from here, 287 to 311 for the first, and its rule follows at 320.
        // The eighth rule, at 635, still lies inside the field, which ends at 659. Card and rule
        // must keep the same step of 45.
        const int top = 287 + 45 * q;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 352; ++x) {
                std::uint32_t p = 0xE4D7B4;
                // Adding 25 * q carries the grain on from card to card, so the eight cards do not
                // repeat one pattern.
                Blend(p, 0xC9B88E, HashUnit(x, y + 25 * q, 152) * 0.35f);
                const bool edge = x == 0 || y == 0 || x == 351 || y == 24;
                c.Set(48 + x, top + y, edge ? 0x6A5A3A : p);
            }
    }
    return c.Bmp();
}


} // namespace

std::vector<LesSource> MarketInterfacePictures()
{
    // The argument of GoodIcon is the good's index in DrawGood, and the entry id is 760 plus that
    // index. WriteMarketFiles does not write these entries; the caller puts them into an archive.
    return {
        {"iconsfood.bmp", 760, GoodIcon(0)},
        {"iconswood.bmp", 761, GoodIcon(1)},
        {"iconsiron.bmp", 762, GoodIcon(2)},
        {"iconsgold.bmp", 763, GoodIcon(3)},
        {"iconsoil.bmp", 764, GoodIcon(4)},
        {"iconsnumbers.bmp", 765, NumberPlate()},
        {"iconsunderplayers.bmp", 766, ListBack()},
        {"sliderbtndown.bmp", 767, SliderButton(true)},
        {"sliderbtnup.bmp", 768, SliderButton(false)},
    };
}

std::vector<LesSource> MarketArchivePictures()
{
    // Entry names and captions differ: change.bmp reads "Trade" and trade.bmp reads "Always". Go
    // by the entry name and id when looking for a picture.
    return {
        {"change.bmp", 1, CaptionButton(kMarketButtonWidth, kMarketButtonHeight, u"Trade", 160, 15)},
        {"trade.bmp", 2, CaptionButton(kMarketButtonWidth, kMarketButtonHeight, u"Always", 161, 15)},
        {"contribution.bmp", 3, CaptionButton(kMarketButtonWidth, kMarketButtonHeight, u"Send", 162, 15)},
    };
}

std::vector<LesSource> DiplomacyPictures()
{
    return {
        {"back.bmp", 1, DiplomacyBack()},
        {"cancel.bmp", 2, CaptionButton(kDialogButtonWidth, kDialogButtonHeight, u"Cancel", 170, 20)},
        {"ok.bmp", 3, CaptionButton(kDialogButtonWidth, kDialogButtonHeight, u"OK", 171, 20)},
        {"war_peace.bmp", 4, WarPeace()},
    };
}

std::vector<LesSource> StatisticsPictures()
{
    return {
        {"back.bmp", 1, StatisticsBack()},
        {"player.bmp", 2, StatPlayerToggle()},
        {"close.bmp", 3, CaptionButton(205, 28, u"Close", 180, 17)},
    };
}

bool WriteMarketFiles(const std::string& outDir)
{
    // Stops at the first archive that fails; those already written stay in place, and the result
    // is true when all three succeed.
    return WriteLesArchive(outDir, "Data/Interface/InterfMarket.les", MarketArchivePictures()) &&
           WriteLesArchive(outDir, "Data/Interface/Menu/Diplomacy.les", DiplomacyPictures()) &&
           WriteLesArchive(outDir, "Data/Interface/Statistics.les", StatisticsPictures());
}

} // namespace sampledata
