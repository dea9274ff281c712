/*
 * Paints the menus' pictures pixel by pixel, packs them into archives and writes the text files
 * that go with them. Each picture function fills a Canvas of its own, mostly from shared plates,
 * captions and noise, and returns it as a 24-bit BMP. Button states stand side by side in one
 * strip, so frame f begins at x = f * width. WriteMenuFiles runs the whole job: the archives
 * first, then the menu description and the smoke's numbers. The table kMenuButtons feeds both the
 * archive and the description, which keeps entry names in step between them.
 */
#include "menu_pictures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "archives.h"
#include "core_files.h"
#include "sample_data.h"
#include "images.h"
#include "interface_art.h"
#include "terrain_noise.h"

namespace sampledata {

namespace {

// Background of the smoke frames, the slider track and the slider knob, which do not fill their
// rectangles.
constexpr std::uint32_t kKey = 0xFF00FF;
constexpr float kPi = 3.14159265f;

// Takes a by value, so the caller's colour stays as it was; the result is a moved towards b by t.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, float t)
{
    Blend(a, b, t);
    return a;
}

// Multiplies the three channels separately. The clamp stops a bright channel from spilling into
// the next one: at 1.22 a value of 0x80 becomes 0x9C, while 0xF0 stops at 0xFF.
std::uint32_t Scale(std::uint32_t c, float k)
{
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0})
        out |= static_cast<std::uint32_t>(std::clamp(static_cast<float>((c >> shift) & 0xFF) * k, 0.0f, 255.0f)) << shift;
    return out;
}

// Pixel surface for this file, black unless another fill is given. At does no bounds check, so
// loops that use it must stay inside the picture; Put and the shapes built on it clip.
struct Canvas {
    int w, h;
    std::vector<std::uint32_t> px;
    Canvas(int width, int height, std::uint32_t fill = 0)
        : w(width), h(height), px(static_cast<std::size_t>(width) * height, fill)
    {
    }
    std::uint32_t& At(int x, int y) { return px[static_cast<std::size_t>(y * w + x)]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    // The weight goes to Blend as it stands, so callers keep it within 0..1.
    void Put(int x, int y, std::uint32_t c, float a = 1.0f)
    {
        if (Inside(x, y))
            Blend(At(x, y), c, a);
    }
    void Disc(float cx, float cy, float r, std::uint32_t c, float a = 1.0f)
    {
        for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y)
            for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x) {
                const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
                // Gives the rim a soft edge one pixel wide: with r = 5 the disc is solid up to a
                // distance of 4.5, half covered at 5 and gone at 5.5.
                Put(x, y, c, a * std::clamp(r - d + 0.5f, 0.0f, 1.0f));
            }
    }
    void Line(float x0, float y0, float x1, float y1, float width, std::uint32_t c)
    {
        // The lower limit of 1 keeps the division by len below valid when both ends are the same
        // point.
        const float len = std::max(1.0f, std::hypot(x1 - x0, y1 - y0));
        // Stamps a disc each half pixel, close enough together to leave no gaps; width is
        // therefore the discs' diameter and the ends come out round.
        for (float t = 0; t <= len; t += 0.5f)
            Disc(x0 + (x1 - x0) * t / len, y0 + (y1 - y0) * t / len, width * 0.5f, c);
    }
    // A filled convex or concave polygon by the even-odd rule.
    void Polygon(const std::vector<std::pair<float, float>>& pts, std::uint32_t c)
    {
        // Scans the whole canvas row by row: collects where the outline crosses the row's centre
        // line, sorts the crossings and fills between pairs of them.
        for (int y = 0; y < h; ++y) {
            const float fy = static_cast<float>(y) + 0.5f;
            std::vector<float> xs;
            for (std::size_t i = 0; i < pts.size(); ++i) {
                const auto [ax, ay] = pts[i];
                const auto [bx, by] = pts[(i + 1) % pts.size()];
                // Counting one end of an edge but not the other makes a corner that lies exactly
                // on the line count once where the outline passes through it. A horizontal edge
                // fails the test, so by - ay cannot be zero in the division.
                if ((ay <= fy) != (by <= fy))
                    xs.push_back(ax + (fy - ay) * (bx - ax) / (by - ay));
            }
            std::sort(xs.begin(), xs.end());
            // Fills the pixels whose centres lie between two crossings: a span from 2.5 to 5.0
            // covers pixels 2, 3 and 4. Shapes that share an edge thus do not paint it twice.
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
                for (int x = static_cast<int>(std::ceil(xs[i] - 0.5f)); x < static_cast<int>(std::ceil(xs[i + 1] - 0.5f)); ++x)
                    Put(x, y, c);
        }
    }
    std::vector<std::uint8_t> Bmp() const { return MakeBmp24(w, h, px); }
};

// ---- the title scene -------------------------------------------------------------------------------

void Sky(Canvas& c, int horizon)
{
    // Covers the whole canvas, including the part below the horizon, so whatever is painted later
    // has no bare pixels behind it.
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // Goes from 0 at the top to 1 at the horizon and stays there. The two colour ramps
            // meet in the same tone at 0.6, which is y 282 for a horizon of 470.
            const float t = std::clamp(static_cast<float>(y) / static_cast<float>(horizon), 0.0f, 1.0f);
            std::uint32_t col = t < 0.6f ? Mix(0x18202E, 0x4A4250, t / 0.6f) : Mix(0x4A4250, 0xC0703A, (t - 0.6f) / 0.4f);
            // Long smoke-stained cloud banks.
            const float cloud = ValueNoise(static_cast<float>(x) / 180.0f, static_cast<float>(y) / 28.0f, 5) * 0.7f +
                                ValueNoise(static_cast<float>(x) / 40.0f, static_cast<float>(y) / 9.0f, 6) * 0.3f;
            // The darkening starts from zero at the threshold, so the banks have no hard edge.
            if (cloud > 0.55f)
                col = Mix(col, Scale(col, 0.55f), (cloud - 0.55f) * 2.2f);
            c.At(x, y) = col;
        }
    // The low sun behind the smoke.
    for (int y = horizon - 160; y < horizon; ++y)
        for (int x = 560; x < 900; ++x) {
            // The glow is centred on x 730, 30 rows above the horizon. The factor 1.3 flattens it
            // to about 115 pixels up and down against 150 sideways, which fits inside the loop's
            // box.
            const float d = std::hypot(static_cast<float>(x - 730), static_cast<float>(y - horizon + 30) * 1.3f);
            c.Put(x, y, 0xF0B060, std::clamp(1.0f - d / 150.0f, 0.0f, 1.0f) * 0.55f);
        }
}

// Depends on x alone, so the ground has one top row per column. The broad noise shapes the hills,
// the finer one the small bumps.
int GroundLine(int x, int horizon)
{
    return horizon + static_cast<int>(26.0f * ValueNoise(static_cast<float>(x) / 160.0f, 0.5f, 11) +
                                      8.0f * ValueNoise(static_cast<float>(x) / 35.0f, 1.5f, 12));
}

void Battlefield(Canvas& c, int horizon)
{
    for (int x = 0; x < c.w; ++x) {
        const int top = GroundLine(x, horizon);
        for (int y = top; y < c.h; ++y) {
            // Divides by the height below the horizon, so the horizon must lie above the picture's
            // bottom edge.
            const float depth = static_cast<float>(y - top) / static_cast<float>(c.h - horizon);
            const float mud = ValueNoise(static_cast<float>(x) / 14.0f, static_cast<float>(y) / 6.0f, 13) * 0.6f +
                              HashUnit(x, y, 14) * 0.4f;
            std::uint32_t col = Mix(0x2E2820, 0x5A4A34, std::clamp(depth * 1.4f, 0.0f, 1.0f));
            // Replaces the sky instead of blending with it, so anything that should stand on the
            // ground has to be drawn after this function.
            c.At(x, y) = Scale(col, 0.8f + 0.35f * mud);
        }
        // Haze along the horizon.
        for (int y = top; y < top + 22 && y < c.h; ++y)
            c.Put(x, y, 0x8A6A50, 0.45f * (1.0f - static_cast<float>(y - top) / 22.0f));
    }
    // Shell craters: dark bowls with lit far rims.
    const int craters[][3] = {{180, 640, 40}, {520, 700, 55}, {860, 650, 38}, {690, 560, 24}, {300, 560, 20}, {960, 720, 30}};
    // Each entry is the centre x, the centre y and the horizontal radius; the height is 0.45 of
    // the width, as a round hole looks from a low angle.
    for (const auto& k : craters) {
        for (int y = k[1] - k[2] / 2; y <= k[1] + k[2] / 2; ++y)
            for (int x = k[0] - k[2]; x <= k[0] + k[2]; ++x) {
                const float dx = static_cast<float>(x - k[0]) / static_cast<float>(k[2]);
                const float dy = static_cast<float>(y - k[1]) / (static_cast<float>(k[2]) * 0.45f);
                const float r = dx * dx + dy * dy;
                // The upper half of the bowl is dark and the lower half light. The weight is 0.75
                // up to r = 0.7, and the fading formula gives the same 0.75 there, so no ring
                // shows where the two meet.
                if (r < 1.0f)
                    c.Put(x, y, dy < 0 ? 0x120E0A : 0x6A5840, r < 0.7f ? 0.75f : (1.0f - r) * 2.5f);
            }
    }
}

void Wire(Canvas& c, int y0)
{
    // Twelve crossed posts stand 90 pixels apart from x 30 to 1020; the sine moves them up and
    // down a little so the row looks uneven.
    for (int post = 0; post < 12; ++post) {
        const float x = 30.0f + static_cast<float>(post) * 90.0f;
        const float y = static_cast<float>(y0) + 6.0f * std::sin(static_cast<float>(post) * 1.7f);
        c.Line(x - 9, y - 34, x + 9, y + 2, 3.0f, 0x14100C);
        c.Line(x + 9, y - 34, x - 9, y + 2, 3.0f, 0x14100C);
        // The last post has no neighbour on its right to string wire to.
        if (post == 11)
            break;
        for (int strand = 0; strand < 3; ++strand)
            for (int i = 0; i <= 90; ++i) {
                const float t = static_cast<float>(i) / 90.0f;
                // Zero at both ends of the stretch and 7 pixels in its middle, so the wire hangs
                // between its posts.
                const float sag = 7.0f * std::sin(t * kPi);
                const float wy = y - 26.0f + static_cast<float>(strand) * 11.0f + sag + 2.5f * std::sin(t * 40.0f + static_cast<float>(strand));
                c.Put(static_cast<int>(x + t * 90.0f), static_cast<int>(wy), 0x1A1612);
                // Sets a barb at i = 4, 13, 22 and so on up to 85, ten on each stretch of a
                // strand.
                if (i % 9 == 4)
                    c.Disc(x + t * 90.0f, wy, 1.6f, 0x1A1612);
            }
    }
}

// (ox, oy) is the upper left corner of the hull's bounding box, which is 260 wide and 100 high;
// all parts are offsets from it.
void Tank(Canvas& c, float ox, float oy)
{
    // A rhomboid hull with all-round tracks and a side gun sponson, the silhouette of the first
    // tanks, lit from the sun behind it only along its upper edge.
    const std::vector<std::pair<float, float>> hull{{ox, oy + 60}, {ox + 40, oy}, {ox + 210, oy}, {ox + 260, oy + 62},
                                                    {ox + 235, oy + 100}, {ox + 25, oy + 100}};
    c.Polygon(hull, 0x16130F);
    // The lit edge runs along the hull's flat top. Steps of 0.002 over 170 pixels are about a
    // third of a pixel, so the line has no holes.
    for (float t = 0; t <= 1.0f; t += 0.002f)
        c.Put(static_cast<int>(ox + 40 + t * 170), static_cast<int>(oy), 0x9A6A40);
    // Sponson, gun and wheels follow the hull because they lie on top of its filled shape.
    c.Polygon({{ox + 95, oy + 40}, {ox + 165, oy + 40}, {ox + 170, oy + 80}, {ox + 90, oy + 80}}, 0x0C0A08);
    c.Line(ox + 165, oy + 58, ox + 215, oy + 52, 6.0f, 0x0C0A08);
    for (int i = 0; i < 10; ++i)
        c.Disc(ox + 35 + static_cast<float>(i) * 21.0f, oy + 92, 5.0f, 0x2A2620);
}

// (ox, oy) is the left end of the fuselage. Two wings and two struts follow, then a short rising
// stroke at the right end.
void Biplane(Canvas& c, float ox, float oy)
{
    c.Line(ox, oy, ox + 70, oy + 6, 5.0f, 0x16141A);
    c.Line(ox + 20, oy - 14, ox + 44, oy - 12, 3.0f, 0x16141A);
    c.Line(ox + 16, oy + 8, ox + 48, oy + 10, 3.0f, 0x16141A);
    c.Line(ox + 24, oy - 12, ox + 22, oy + 8, 1.5f, 0x16141A);
    c.Line(ox + 40, oy - 11, ox + 42, oy + 9, 1.5f, 0x16141A);
    c.Line(ox + 62, oy - 4, ox + 72, oy - 10, 2.5f, 0x16141A);
}

void Sandbags(Canvas& c, int y)
{
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 26; ++i) {
            // Odd rows are shifted by 21, half the spacing of 42, so the bags lie like bricks.
            // Starting at -10 and going on to 1040 fills the 1024-pixel width without gaps at the
            // sides.
            const float cx = static_cast<float>(i) * 42.0f + (row % 2) * 21.0f - 10.0f;
            // The parameter y is the middle of the lowest row. Rows rise by 14 pixels while a bag
            // is about 18 high, so the upper ones overlap those below.
            const float cy = static_cast<float>(y - row * 14);
            for (int py = -9; py <= 9; ++py)
                for (int px = -22; px <= 22; ++px) {
                    // Ellipse test with the squares of the half axes, 22 and 9. A bag is thus
                    // slightly wider than the spacing and touches its neighbours.
                    const float e = (px * px) / 484.0f + (py * py) / 81.0f;
                    if (e > 1.0f)
                        continue;
                    // Shades from about 1.55 at a bag's top to 0.55 at its bottom; Scale clamps
                    // whatever would go past full brightness.
                    const float light = 1.15f - 0.5f * (static_cast<float>(py) / 9.0f) - 0.1f * e;
                    const float weave = 0.9f + 0.1f * HashUnit(static_cast<int>(cx) + px, static_cast<int>(cy) + py, 21);
                    c.Put(static_cast<int>(cx) + px, static_cast<int>(cy) + py, Scale(0x7A6A48, light * weave));
                }
        }
}

} // namespace

std::vector<std::uint8_t> MakeMainMenuBmp()
{
    Canvas c(1024, 768);
    // The scene is painted from back to front, and the order matters: the sky fills everything,
    // the ground overwrites all below its line, and the tank, wire and sandbags each cover what
    // stands behind them.
    const int horizon = 470;
    Sky(c, horizon);
    Biplane(c, 780, 200);
    Biplane(c, 860, 150);
    Battlefield(c, horizon);
    Tank(c, 70, 440);
    Wire(c, 560);
    Sandbags(c, 752);
    // The buttons stand on a darkened field in the middle.
    for (int y = 230; y < 690; ++y)
        for (int x = 372; x < 652; ++x) {
            // Distance to the nearest side in units of 18 pixels. The smaller of the two sets the
            // weight, so the field fades in from its border and reaches 0.55 after 18 pixels.
            // SampleMenuTxt starts the front menu's buttons at (392, 250), 20 pixels inside this
            // field; move both together.
            const float ex = std::min(x - 372, 651 - x) / 18.0f, ey = std::min(y - 230, 689 - y) / 18.0f;
            c.Put(x, y, 0x080808, 0.55f * std::clamp(std::min(ex, ey), 0.0f, 1.0f));
        }
    TCaptionStyle title;
    title.height = 104;
    title.colour = 0xE8D090;
    title.shadow = 0x000000;
    title.shadowOffset = 4;
    DrawCaption(c.px, c.w, c.h, 512, 40, u"KORVELA", title, true);
    TCaptionStyle sub;
    sub.height = 26;
    sub.colour = 0xD8C8A0;
    DrawCaption(c.px, c.w, c.h, 512, 168, u"THE GREAT WAR  1914 \u2013 1918", sub, true);
    return c.Bmp();
}

// Returns a strip three times as wide as the given width. The menu, options and question box
// buttons all come from here.
std::vector<std::uint8_t> MakeMenuButtonBmp(std::u16string_view caption, int width, int height)
{
    // Three frames side by side: normal, pressed (sunk, darker, caption one pixel down-right), hover
    // (brighter, brass caption).
    Canvas c(width * 3, height);
    // One plate serves the normal and hover frames; the pressed frame computes its own steel, with
    // the noise seed that is also passed to Plate.
    const std::vector<std::uint32_t> plate = Plate(width, height, 3, 71);
    for (int f = 0; f < 3; ++f)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint32_t p = plate[static_cast<std::size_t>(y * width + x)];
                if (f == 1) {
                    // Pressed: the bevel turns round and the face sinks.
                    const float light = BevelLight(width - 1 - x, height - 1 - y, width, height, 3);
                    p = Steel(light * 0.82f, ValueNoise(static_cast<float>(x) / 9.0f, static_cast<float>(y) / 1.5f, 71));
                } else if (f == 2) {
                    p = Scale(p, 1.22f);
                }
                c.At(f * width + x, y) = p;
            }
    TCaptionStyle style;
    style.height = std::max(12, height / 2);
    // Captions wait until all three faces are finished, since the loop above overwrites every
    // pixel of the strip.
    for (int f = 0; f < 3; ++f) {
        style.colour = f == 2 ? 0xFFE48A : 0xE8DCB8;
        const int shift = f == 1 ? 1 : 0;
        // For a height of 40 the text is 20 high and starts at y 8, or at y 9 and one pixel
        // further right when pressed.
        DrawCaption(c.px, c.w, c.h, f * width + width / 2 + shift, (height - style.height) / 2 - 2 + shift, caption, style, true);
    }
    return c.Bmp();
}

// Panel with a title strip across its top. The strip's rows are written through At, so band must
// not exceed the height.
std::vector<std::uint8_t> MakePanelBmp(int width, int height, std::u16string_view title, int band)
{
    Canvas c(width, height);
    c.px = Plate(width, height, 4, 83);
    // Row band - 2 is dark, and the loop below repaints row band - 1 in light steel; together they
    // form the groove that closes the title strip.
    for (int y = 4; y < band; ++y)
        for (int x = 4; x < width - 4; ++x)
            c.At(x, y) = Steel(y == band - 2 ? 0.45f : 0.85f, ValueNoise(static_cast<float>(x) / 9.0f, static_cast<float>(y) / 1.5f, 84));
    for (int x = 4; x < width - 4; ++x)
        c.At(x, band - 1) = Steel(1.35f, 0.5f);
    for (int cx : {8, width - 9})
        for (int cy : {8, height - 9})
            Rivet(c.px, width, cx, cy);
    TCaptionStyle style;
    // A band of 41 gives letters 20 high that start at y 9; narrow bands still get 12.
    style.height = std::max(12, band / 2);
    style.colour = 0xE8D090;
    DrawCaption(c.px, width, height, width / 2, (band - style.height) / 2 - 1, title, style, true);
    return c.Bmp();
}

// Counts frame from 0 up to frames - 1; frames must not be zero, as the phase is divided by it.
std::vector<std::uint8_t> MakeSmokeFrameBmp(int frame, int frames)
{
    // Exhaust smoke rising from the tank: puffs climb and grow with the frame, so the loop visibly
    // moves; everything else is the colour key.
    Canvas c(kSmokeWidth, kSmokeHeight, kKey);
    const float phase = static_cast<float>(frame) / static_cast<float>(frames);
    for (int puff = 0; puff < 4; ++puff) {
        // Each puff's age, from 0 to just under 1. The four are a quarter of the cycle apart and
        // begin again at the bottom when they reach the end, so the last frame leads back into the
        // first without a jump.
        const float t = std::fmod(phase + static_cast<float>(puff) * 0.25f, 1.0f);
        const float cx = 50.0f + 14.0f * std::sin(t * 5.0f + static_cast<float>(puff)) - t * 18.0f;
        // Climbs from 14 pixels above the lower edge to y 26 while the radius grows from 9 to 29.
        const float cy = static_cast<float>(kSmokeHeight) - 14.0f - t * (static_cast<float>(kSmokeHeight) - 40.0f);
        const float r = 9.0f + t * 20.0f;
        for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y)
            for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x) {
                // Needed because At does not check: a puff near the end of its climb reaches above
                // the first row.
                if (!c.Inside(x, y))
                    continue;
                const float d = std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) / r;
                const float n = ValueNoise(static_cast<float>(x) / 6.0f, static_cast<float>(y) / 6.0f + t * 10.0f, 91);
                // Noise eats into the rim to make it ragged, and adding t * 10 to its coordinate
                // lets the pattern change as the puff rises.
                if (d + 0.35f * n > 1.0f)
                    continue;
                const float light = 0.55f + 0.35f * (1.0f - d) + 0.2f * n - 0.25f * t;
                // Written opaquely, because blending would mix the key colour into the smoke's
                // edges.
                c.At(x, y) = Scale(0x8A8478, light);
            }
    }
    return c.Bmp();
}

std::vector<std::uint8_t> MakeOptionsBackBmp()
{
    constexpr int w = kOptionsWidth, h = kOptionsHeight;
    Canvas c(w, h);
    // The band of 42 leaves room for the 24-pixel title at y 8; the labels below stand on the
    // paper part, hence their dark letters with a light shadow.
    c.px = MakePanelPixels(w, h, 42, 101);
    TCaptionStyle title;
    title.height = 24;
    title.colour = 0xE8D090;
    DrawCaption(c.px, w, h, w / 2, 8, u"OPTIONS", title, true);
    TCaptionStyle label;
    label.height = 20;
    label.colour = 0x2A2418;
    label.shadow = 0xF4ECD4;
    label.shadowOffset = 1;
    // Each y is the top of a settings row; the text is drawn 20 pixels lower, so "Game speed"
    // starts at 87.
    const struct {
        int y;
        const char16_t* text;
    } labels[] = {{67, u"Game speed"}, {160, u"Music"}, {230, u"Sounds"}, {332, u"Resolution"}};
    for (const auto& l : labels)
        DrawCaption(c.px, w, h, 60, l.y + 20, l.text, label);
    TCaptionStyle small = label;
    small.height = 14;
    // Both words belong to the row that starts at 67 and stand at y 133, under its label.
    DrawCaption(c.px, w, h, 318, 67 + 66, u"slow", small);
    DrawCaption(c.px, w, h, 560, 67 + 66, u"fast", small);
    return c.Bmp();
}

// Returns raw pixels instead of a BMP so that callers can still draw captions on them. It uses the
// seeds from seed to seed + 3. With a band of 12 or less the title strip disappears, since the rim
// already covers those rows.
std::vector<std::uint32_t> MakePanelPixels(int width, int height, int band, std::uint32_t seed)
{
    // A riveted plate with a title band over field-service paper, as the dialog panel.
    std::vector<std::uint32_t> px = Plate(width, height, 4, seed);
    const int rim = 12;
    for (int y = rim; y < height - rim; ++y)
        for (int x = rim; x < width - rim; ++x) {
            const auto i = static_cast<std::size_t>(y * width + x);
            if (y < band) {
                px[i] = Steel(0.8f, ValueNoise(static_cast<float>(x) / 9.0f, static_cast<float>(y) / 1.5f, seed + 1));
                continue;
            }
            const float mottle = ValueNoise(static_cast<float>(x) / 23.0f, static_cast<float>(y) / 17.0f, seed + 2) * 0.6f +
                                 HashUnit(x, y, seed + 3) * 0.4f;
            // The factor stays near 0.9, so the paper is mottled but still light enough for dark
            // text.
            px[i] = Scale(0xDECEA6, 0.86f + 0.1f * mottle);
        }
    // Sits in the middle of the 12-pixel rim, clear of the paper.
    for (int cx : {6, width - 7})
        for (int cy : {6, height - 7})
            Rivet(px, width, cx, cy);
    return px;
}

std::vector<std::uint8_t> MakeSliderTrackBmp(std::uint32_t colour)
{
    // A groove across the slider's width, filled with the colour from dark at the left to full at
    // the right, on the colour key.
    constexpr int w = kSliderWidth, h = kSliderHeight;
    Canvas c(w, h, kKey);
    // The groove is 15 rows high, 7 on either side of the middle row, and keeps 6 pixels of key
    // colour at both ends.
    for (int y = h / 2 - 7; y <= h / 2 + 7; ++y)
        for (int x = 6; x < w - 6; ++x) {
            const bool rim = y == h / 2 - 7 || y == h / 2 + 7 || x == 6 || x == w - 7;
            // Passes 1 shortly before the right end and would reach 1.1 at x = w; Scale clamps the
            // channels there.
            const float ramp = 0.35f + 0.75f * static_cast<float>(x) / static_cast<float>(w);
            // The rim is dark in the upper half and light in the lower, so the groove looks cut
            // in; its side columns change tone at the middle row.
            c.At(x, y) = rim ? (y < h / 2 ? Steel(0.45f, 0.5f) : Steel(1.35f, 0.5f))
                             : Scale(colour, ramp * (0.9f + 0.1f * HashUnit(x, y, 7)));
        }
    // Eleven marks from x 8 to w - 9, with the first, middle and last twice as long. A long one
    // ends at h / 2 + 19, which has to stay below h because At does not check.
    for (int i = 0; i <= 10; ++i) {
        const int x = 8 + (w - 17) * i / 10;
        for (int y = h / 2 + 10; y < h / 2 + 10 + (i % 5 == 0 ? 10 : 5); ++y)
            c.At(x, y) = 0x2A2418;
    }
    return c.Bmp();
}

std::vector<std::uint8_t> MakeSliderKnobBmp()
{
    constexpr int w = kSliderKnobWidth, h = kSliderHeight;
    Canvas c(w, h, kKey);
    // The plate is 16 rows shorter than the picture and placed 8 rows down. The knob thus has the
    // same height as the track and leaves key colour above and below.
    const std::vector<std::uint32_t> plate = Plate(w, h - 16, 3, 111);
    for (int y = 8; y < h - 8; ++y)
        for (int x = 0; x < w; ++x)
            c.At(x, y) = plate[static_cast<std::size_t>((y - 8) * w + x)];
    // Dark lines every fourth row, 5 pixels in from the sides, look like a ribbed grip.
    for (int y = 16; y < h - 16; y += 4)
        for (int x = 5; x < w - 5; ++x)
            c.At(x, y) = Steel(0.5f, 0.5f);
    return c.Bmp();
}

std::vector<std::uint8_t> MakeToggleBmp(std::uint32_t colour)
{
    // Two frames: off (an empty sunk box) and on (the box with a mark in the colour).
    constexpr int s = kToggleSize;
    Canvas c(s * 2, s);
    for (int f = 0; f < 2; ++f) {
        // Both frames use the same seed and the same grain in the box, so switching changes
        // nothing but the mark.
        const std::vector<std::uint32_t> plate = Plate(s, s, 3, 121);
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                const bool inner = x >= 6 && y >= 6 && x < s - 6 && y < s - 6;
                c.At(f * s + x, y) = inner ? Scale(0x2A2620, 0.9f + 0.1f * HashUnit(x, y, 122)) : plate[static_cast<std::size_t>(y * s + x)];
            }
        if (f == 1) {
            // Two strokes form a tick from (9, 17) over (14, 24) to (24, 9) within the second
            // frame. These points are fixed and do not follow kToggleSize.
            c.Line(static_cast<float>(s + 9), 17, static_cast<float>(s + 14), 24, 4.0f, colour);
            c.Line(static_cast<float>(s + 14), 24, static_cast<float>(s + 24), 9, 4.0f, colour);
        }
    }
    return c.Bmp();
}

std::vector<std::uint8_t> MakeResolutionItemBmp(std::u16string_view text)
{
    // A selector item: its normal half on the left, its highlighted half on the right.
    constexpr int w = kResolutionItemWidth, h = kResolutionItemHeight;
    Canvas c(w * 2, h);
    for (int f = 0; f < 2; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool edge = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
                // The halves swap light and dark: dark letters on pale paper when normal, pale
                // brass letters on brown when highlighted.
                const std::uint32_t face = f == 0 ? 0xD8C8A0 : 0x6A5A30;
                c.At(f * w + x, y) = edge ? 0x3A3020 : Scale(face, 0.92f + 0.08f * HashUnit(x, y, 131));
            }
    TCaptionStyle style;
    style.height = 22;
    style.bold = true;
    // Drawn without a shadow offset, unlike the other buttons' captions.
    style.shadowOffset = 0;
    for (int f = 0; f < 2; ++f) {
        style.colour = f == 0 ? 0x2A2418 : 0xFFE48A;
        DrawCaption(c.px, c.w, c.h, f * w + w / 2, (h - style.height) / 2 - 2, text, style, true);
    }
    return c.Bmp();
}

std::vector<std::uint8_t> MakeDropButtonBmp()
{
    // Three frames of a square arrow button.
    constexpr int s = kResolutionItemHeight;
    Canvas c(s * 3, s);
    for (int f = 0; f < 3; ++f) {
        const std::vector<std::uint32_t> plate = Plate(s, s, 3, 141);
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x)
                c.At(f * s + x, y) = Scale(plate[static_cast<std::size_t>(y * s + x)], f == 1 ? 0.8f : f == 2 ? 1.2f : 1.0f);
        // Moves the arrow one pixel down and right in the pressed frame, as the captions of the
        // other buttons do.
        const float o = f == 1 ? 1.0f : 0.0f;
        // A triangle with its flat side at y 17 and its tip at s - 15; it points down as long as
        // the size is above 32.
        c.Polygon({{f * s + 12 + o, 17 + o}, {f * s + s - 12 + o, 17 + o}, {f * s + s / 2.0f + o, s - 15 + o}},
                  f == 2 ? 0xFFE48A : 0xE8DCB8);
    }
    return c.Bmp();
}

bool WriteMenuArchive(const std::string& outDir)
{
    std::vector<LesSource> entries{{"mainmenu.bmp", 20, MakeMainMenuBmp()},
                                   {"ingamemenu.bmp", 21, MakePanelBmp(kInGameMenuWidth, kInGameMenuHeight, u"GAME MENU", 41)}};
    // One counter runs through the buttons and on into the smoke frames, so adding a button to
    // kMenuButtons moves the ids of the smoke. The names stay the same.
    std::uint16_t id = 22;
    for (const TMenuButtonSpec& b : kMenuButtons)
        entries.push_back({b.entry, id++, MakeMenuButtonBmp(b.caption, kMenuButtonWidth, kMenuButtonHeight)});
    // Names run from smoke0.bmp upwards without gaps, and the frame number also sets the phase of
    // the drawing.
    for (int f = 0; f < kSmokeFrames; ++f)
        entries.push_back({"smoke" + std::to_string(f) + ".bmp", id++, MakeSmokeFrameBmp(f, kSmokeFrames)});
    return WriteLesArchive(outDir, kMenuArchive, entries);
}

bool WriteOptionsArchive(const std::string& outDir)
{
    // The two 150 x 40 buttons share this; the wider "Game options" button calls MakeMenuButtonBmp
    // directly.
    const auto button = [](std::u16string_view caption) { return MakeMenuButtonBmp(caption, 150, 40); };
    return WriteLesArchive(outDir, "Data/Interface/Menu/Options.les",
                           {{"back.bmp", 1, MakeOptionsBackBmp()},
                            {"slider.bmp", 2, MakeSliderKnobBmp()},
                            {"green.bmp", 3, MakeSliderTrackBmp(0x58A040)},
                            {"blue.bmp", 4, MakeSliderTrackBmp(0x4070C0)},
                            {"red.bmp", 5, MakeSliderTrackBmp(0xC04030)},
                            {"1024x768.bmp", 6, MakeResolutionItemBmp(u"1024 x 768")},
                            {"1152x864.bmp", 7, MakeResolutionItemBmp(u"1152 x 864")},
                            {"1280x960.bmp", 8, MakeResolutionItemBmp(u"1280 x 960")},
                            {"1280x1024.bmp", 9, MakeResolutionItemBmp(u"1280 x 1024")},
                            {"comboboxbutton.bmp", 10, MakeDropButtonBmp()},
                            {"greenbox.bmp", 11, MakeToggleBmp(0x78D050)},
                            {"bluebox.bmp", 12, MakeToggleBmp(0x60A0F0)},
                            {"cancel.bmp", 13, button(u"Cancel")},
                            {"apply.bmp", 14, button(u"Apply")},
                            {"gameoptionsbtn.bmp", 15, MakeMenuButtonBmp(u"Game options", 200, 40)}});
}

std::string SampleMenuTxt()
{
    // The 5 is the number of menu records that follow, so it has to change together with the calls
    // of menu and the loop below.
    std::string t = "{ Menus of the game: 0 the front menu, 4 the menu in a game; 1 to 3 are empty }\r\n5\r\n";
    // Appends one menu: its pictures, its rectangle and a line for each of count buttons, starting
    // at index first of kMenuButtons. A first of 0 also marks the front menu and selects its
    // layout.
    const auto menu = [&](const char* comment, const char* background, int x, int y, int w, int h, int first, int count) {
        t += std::string("\r\n{ ") + comment + " }\r\n";
        t += "{ pictures } Data\\Interface\\Menu\\Menus.les { background } " + std::string(background) + " 65534\r\n";
        t += "{ x y w h } " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
             std::to_string(h) + "\r\n";
        // The front menu has one item more than it has buttons, because the smoke line is added
        // after them; the number must match the lines written.
        t += "{ items } " + std::to_string(count + (first == 0 ? 1 : 0)) + "\r\n";
        for (int i = first; i < first + count; ++i) {
            const TMenuButtonSpec& b = kMenuButtons[i];
            // The front menu's buttons stand in a column at x 392, 58 pixels apart, so the third
            // is at y 366. In the game menu they are centred in the panel and 52 apart, starting
            // at 58, below its title strip of 41.
            const int bx = first == 0 ? 392 : (kInGameMenuWidth - kMenuButtonWidth) / 2;
            const int by = first == 0 ? 250 + (i - first) * 58 : 58 + (i - first) * 52;
            t += "{ " + std::string(b.entry) + " } 1 " + b.entry + " 65534 " + std::to_string(bx) + " " +
                 std::to_string(by) + " " + std::to_string(kMenuButtonWidth) + " " + std::to_string(kMenuButtonHeight) +
                 " " + std::to_string(b.handler) + " " + std::to_string(static_cast<int>(b.hotkey)) + "\r\n";
        }
        if (first == 0)
            t += "{ the tank's smoke } 5 smoke 0 0 0 0 0 255 0\r\n";
    };
    // Records are written in the order of their numbers: the front menu is 0, the loop adds 1 to 3
    // and the menu in a game comes out as 4.
    menu("front menu", "mainmenu.bmp", 0, 0, 1024, 768, 0, kFrontMenuButtons);
    for (int i = 1; i <= 3; ++i)
        t += "\r\n{ unused } Data\\Interface\\Menu\\Menus.les none 65535 0 0 0 0 0\r\n";
    // Centred on a screen of 1024 x 768. The table is split at kFrontMenuButtons: entries before
    // it go to the front menu, the rest go here.
    menu("menu in a game", "ingamemenu.bmp", (1024 - kInGameMenuWidth) / 2, (768 - kInGameMenuHeight) / 2,
         kInGameMenuWidth, kInGameMenuHeight, kFrontMenuButtons, kMenuButtonCount - kFrontMenuButtons);
    return t;
}

std::string SmokeInf()
{
    // The first three numbers come from the constants the smoke frames are drawn and counted with,
    // so they change along with the pictures.
    return std::to_string(kSmokeFrames) + " " + std::to_string(kSmokeWidth) + " " + std::to_string(kSmokeHeight) +
           " 230 330\r\n";
}

bool WriteConfirmArchive(const std::string& outDir)
{
    // The question box: a panel with a sunk paper field for the text and two answer buttons.
    constexpr int w = kConfirmWidth, h = kConfirmHeight;
    // Draws the same panel for both headings, so the question and the notice differ in their title
    // alone.
    const auto panel = [](std::u16string_view caption) {
        Canvas c(w, h);
        c.px = MakePanelPixels(w, h, 40, 151);
        TCaptionStyle title;
        title.height = 20;
        title.colour = 0xE8D090;
        DrawCaption(c.px, w, h, w / 2, 10, caption, title, true);
        return c.Bmp();
    };
    // The ids do not follow the order of the list: the notice panel has 5 while the buttons hold 2
    // to 4.
    return WriteLesArchive(outDir, "Data/Interface/Confirm.les",
                           {{"back.bmp", 1, panel(u"QUESTION")},
                            {"notice.bmp", 5, panel(u"NOTICE")},
                            {"yes.bmp", 2, MakeMenuButtonBmp(u"Yes", 160, 44)},
                            {"no.bmp", 3, MakeMenuButtonBmp(u"No", 160, 44)},
                            {"ok.bmp", 4, MakeMenuButtonBmp(u"OK", 160, 44)}});
}

bool WriteMenuFiles(const std::string& outDir)
{
    // Both texts are held in local strings because the writes below take a pointer and a length
    // from them.
    const std::string menu = SampleMenuTxt();
    const std::string smoke = SmokeInf();
    // Runs from left to right and stops at the first failure, so the two text files are written
    // once all three archives have succeeded. Files finished before a failure stay where they are.
    return WriteMenuArchive(outDir) && WriteOptionsArchive(outDir) && WriteConfirmArchive(outDir) &&
           WriteFileBytes(outDir, "Data/Menu.txt", menu.data(), menu.size()) &&
           WriteFileBytes(outDir, "Data/Interface/Menu/smoke.inf", smoke.data(), smoke.size());
}

} // namespace sampledata
