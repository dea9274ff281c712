// The single-player screens: a front at dusk seen from a command dugout. Every screen shows the
// same sky over the shell-torn ground, trench lines and wire, with riveted steel plates bolted
// over it where the lists, fields and the map table sit.
#include "single_play_pictures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "images.h"
#include "interface_art.h"
#include "interface_pictures.h"
#include "menu_pictures.h"
#include "sample_data.h"
#include "terrain_noise.h"

namespace sampledata {

namespace {

// What a new Canvas is filled with, so pixels that nothing paints keep this colour; SkyFrame
// leaves its clear sky in it.
constexpr std::uint32_t kKey = 0xFF00FF;
// WriteSinglePlayAnimations puts these three numbers into the descriptions, which keeps the text
// in step with the pictures.
constexpr int kSkyFrames = 8;
constexpr int kSkyW = 300;
constexpr int kSkyH = 110;

// Pixel (x, y) is held at y * w + x. Set and Put drop whatever falls outside, so shapes may run
// over an edge without checks of their own; helpers that are handed px itself, such as Rivet and
// DrawCaption, do not pass through that test.
struct Canvas {
    int w, h;
    std::vector<std::uint32_t> px;
    Canvas(int width, int height, std::uint32_t fill = kKey)
        : w(width), h(height), px(static_cast<std::size_t>(width) * height, fill)
    {
    }
    void Set(int x, int y, std::uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[static_cast<std::size_t>(y) * w + x] = c;
    }
    void Put(int x, int y, std::uint32_t c, float a)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            Blend(px[static_cast<std::size_t>(y) * w + x], c, std::clamp(a, 0.0f, 1.0f));
    }
    void Fill(int x0, int y0, int fw, int fh, std::uint32_t c)
    {
        for (int y = y0; y < y0 + fh; ++y)
            for (int x = x0; x < x0 + fw; ++x)
                Set(x, y, c);
    }
    void Paste(const std::vector<std::uint32_t>& src, int sw, int sh, int dx, int dy)
    {
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                Set(dx + x, dy + y, src[static_cast<std::size_t>(y) * sw + x]);
    }
    std::vector<std::uint8_t> Bmp() const { return MakeBmp24(w, h, px); }
};

// Blend alters its first argument, here a copy, so the caller's colour is kept. Callers lean on
// the clamp: ColourItem, for one, passes negative weights.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, float t)
{
    Blend(a, b, std::clamp(t, 0.0f, 1.0f));
    return a;
}

// The dusk sky: deep blue overhead, amber at the horizon, ragged clouds lit from below.
std::uint32_t SkyAt(int x, int y, int horizon, std::uint32_t seed)
{
    // Squaring t holds the blue high up the sky: halfway to the horizon the amber's weight is only
    // 0.25. Rows below the horizon count as 1, and horizon must not be 0.
    const float t = std::clamp(static_cast<float>(y) / static_cast<float>(horizon), 0.0f, 1.0f);
    std::uint32_t c = Mix(0x1A2436, 0xD08A48, t * t);
    // The unequal divisors stretch the clouds sideways. Above 0.55 they set in gradually: a noise
    // value of 0.75 gives a weight of 0.44.
    const float cloud = FractalNoise(x / 140.0f, y / 38.0f, seed, 4);
    if (cloud > 0.55f)
        c = Mix(c, Mix(0x2A2A34, 0xE0A060, t), (cloud - 0.55f) * 2.2f);
    return c;
}

// The front: rolling ground with shell holes, a zig-zag trench, wire posts and a shattered tree
// line against the sky.
Canvas FrontScene(int w, int h, int horizon, std::uint32_t seed)
{
    // Each column is painted from top to bottom: sky, ground, then a possible stump. The holes and
    // the wire spread over several columns, so they wait until all columns are done; otherwise
    // later columns would paint over them. The offsets added to the seed keep the features'
    // patterns apart.
    Canvas c(w, h);
    for (int x = 0; x < w; ++x) {
        const float ridge = horizon - 30.0f * FractalNoise(x / 220.0f, 0.5f, seed + 1, 3) -
                            10.0f * ValueNoise(x / 40.0f, 1.5f, seed + 2);
        for (int y = 0; y < h; ++y) {
            if (y < ridge) {
                c.Set(x, y, SkyAt(x, y, horizon, seed));
                continue;
            }
            const float depth = (y - ridge) / std::max(1.0f, static_cast<float>(h) - ridge);
            const float mud = FractalNoise(x / 30.0f, y / 12.0f, seed + 3, 3);
            std::uint32_t g = Mix(0x3A3020, 0x17120C, depth * 0.8f + mud * 0.3f);
            // The trench: a dark zig-zag band with sandbag tops.
            const float trenchY = ridge + 60 + 14 * std::abs(std::fmod(x / 45.0f, 2.0f) - 1.0f);
            // trenchY is a triangle wave 90 pixels long: 74 below the ridge at x = 0, 60 at x = 45
            // and 74 again at x = 90. The integer divisions make blocks, so that a sandbag has one
            // shade over 7 columns and the trench is speckled in 3 x 3 squares.
            if (y > trenchY && y < trenchY + 16)
                g = Mix(0x0C0A08, 0x2A2218, HashUnit(x / 3, y / 3, seed + 4) * 0.4f);
            else if (y >= trenchY - 5 && y <= trenchY)
                g = Mix(0x6A5C40, 0x3A3020, HashUnit(x / 7, 0, seed + 5));
            c.Set(x, y, g);
        }
        // Stumps of a shelled wood on the skyline.
        if (HashUnit(x / 9, 7, seed + 6) > 0.8f && x % 9 < 2) {
            // Both columns of a stump share x / 9 and with it the hash: 0.5 puts the top 18 + 20 =
            // 38 pixels above the ridge. This has to follow the column's sky, which would cover
            // it.
            const int top = static_cast<int>(ridge - 18 - 40 * HashUnit(x / 9, 8, seed + 7));
            for (int y = top; y < ridge; ++y)
                c.Set(x, y, 0x100C0A);
        }
    }
    // Shell holes: dark bowls with a lit rim on the far side.
    for (int i = 0; i < 40; ++i) {
        const int cx = static_cast<int>(HashUnit(i, 1, seed + 8) * w);
        const int cy = horizon + 20 + static_cast<int>(HashUnit(i, 2, seed + 8) * (h - horizon - 30));
        const int r = 8 + static_cast<int>(HashUnit(i, 3, seed + 8) * 18);
        for (int y = -r / 2; y <= r / 2; ++y)
            for (int x = -r; x <= r; ++x) {
                // Measuring y against half the radius makes an ellipse twice as wide as it is
                // high. The paint fades from full strength in the centre to 0.2 at the rim.
                const float d = std::hypot(x / static_cast<float>(r), y / (r * 0.5f));
                if (d < 1.0f)
                    c.Put(cx + x, cy + y, y < 0 ? 0x5A4A30 : 0x0A0806, (1.0f - d) * 0.8f + 0.2f);
            }
    }
    // Wire posts with strands between them along the line ahead of the trench.
    const int wireY = horizon + 40;
    for (int x = 20; x < w; x += 38) {
        for (int y = wireY - 14; y < wireY + 4; ++y)
            c.Set(x, y, 0x1A140E);
        if (x + 38 < w)
            for (int s = 0; s < 2; ++s)
                for (int t = 0; t < 38; ++t) {
                    // The sine is 0 at one post and returns to about 0 at the next, so the strands
                    // droop between the posts and meet at them. After the last post no strand is
                    // hung.
                    const int sag = static_cast<int>(3 * std::sin(t * 3.14159f / 38.0f));
                    c.Put(x + t, wireY - 10 + 6 * s + sag, 0x2A2A26, 0.8f);
                }
    }
    return c;
}

// A steel plate bolted over the scene with a sunken, darkened field inside it.
void PlatePanel(Canvas& c, int x0, int y0, int pw, int ph, std::uint32_t seed, std::uint32_t field = 0x181C20)
{
    // The arguments give the sunken field, not the plate: the steel reaches 12 pixels further on
    // each side. Plates whose fields lie less than 24 pixels apart therefore overlap, and the one
    // drawn later wins. The rivets sit 6 pixels in from the plate's outer edges, hence - 6 on one
    // side and + 5 on the other.
    const std::vector<std::uint32_t> plate = Plate(pw + 24, ph + 24, 4, seed);
    c.Paste(plate, pw + 24, ph + 24, x0 - 12, y0 - 12);
    for (int cx : {x0 - 6, x0 + pw + 5})
        for (int cy : {y0 - 6, y0 + ph + 5})
            Rivet(c.px, c.w, cx, cy);
    for (int y = y0; y < y0 + ph; ++y)
        for (int x = x0; x < x0 + pw; ++x) {
            const float n = HashUnit(x, y, seed + 1) * 0.08f;
            std::uint32_t v = Mix(field, 0x000000, n);
            // A dark top and left edge against a bright bottom and right one makes the field look
            // sunken. The dark test comes first and so takes the two corners where both would
            // apply.
            if (y == y0 || x == x0)
                v = Steel(0.35f, 0.5f);
            else if (y == y0 + ph - 1 || x == x0 + pw - 1)
                v = Steel(1.4f, 0.5f);
            c.Set(x, y, v);
        }
}

void Title(Canvas& c, std::u16string_view text)
{
    // The caption below is given the band's 70 rows as its height instead of the canvas's. The
    // rivet rows 10 and 59 lie equally far from the band's first and last row.
    const std::vector<std::uint32_t> band = Plate(c.w, 70, 4, 901);
    c.Paste(band, c.w, 70, 0, 0);
    for (int x = 14; x < c.w; x += 120)
        Rivet(c.px, c.w, x, 10), Rivet(c.px, c.w, x, 59);
    TCaptionStyle style;
    style.height = 40;
    style.colour = 0xF0D890;
    DrawCaption(c.px, c.w, 70, c.w / 2, 14, text, style, true);
}

void Caption(Canvas& c, int x, int y, std::u16string_view text, int height = 20, bool centred = false)
{
    TCaptionStyle style;
    style.height = height;
    style.colour = 0xF0E6C8;
    DrawCaption(c.px, c.w, c.h, x, y, text, style, centred);
}

// Every screen stands over the same front; it is drawn once for all of them.
const Canvas& Front()
{
    // Built on the first call and shared from then on. Each background draws on its own copy
    // (Canvas c = Front()), so one screen's plates do not show up on another.
    static const Canvas front = FrontScene(1024, 768, 330, 11);
    return front;
}

std::vector<std::uint8_t> ProfileBackground()
{
    Canvas c = Front();
    Title(c, u"PLAYER PROFILE");
    PlatePanel(c, 300, 130, 440, 48, 12, 0x20242A);
    Caption(c, 320, 144, u"Name:");
    // This plate starts at row 185 and the one above ends at row 189, so drawing them in the other
    // order would cut into this one's top edge.
    PlatePanel(c, 340, 197, 377, 352, 13);
    PlatePanel(c, 300, 580, 440, 170, 14, 0x2A2E34);
    return c.Bmp();
}

std::vector<std::uint8_t> GameTypeBackground()
{
    Canvas c = Front();
    Title(c, u"SINGLE PLAYER");
    PlatePanel(c, 590, 130, 360, 260, 22, 0x2A2E34);
    // A field map pinned on the left: the front line between two colours of hatching.
    PlatePanel(c, 80, 150, 420, 280, 23, 0xD8C8A0);
    // The bounds leave out the panel's one-pixel rim. The front line swings about x = 290, the
    // middle of the panel, and every ninth diagonal is hatched, blue to the left of the line and
    // red to the right. The caption goes on last so that the hatching does not cross it.
    for (int y = 151; y < 429; ++y)
        for (int x = 81; x < 499; ++x) {
            const float line = 290 + 30 * std::sin(y / 30.0f) + 10 * ValueNoise(x / 20.0f, y / 20.0f, 24);
            if (std::abs(x - line) < 2.5f)
                c.Set(x, y, 0x202020);
            else if ((x + y) % 9 == 0)
                c.Put(x, y, x < line ? 0x3050B0 : 0xB03030, 0.6f);
        }
    Caption(c, 100, 160, u"Western front, 1916", 18);
    return c.Bmp();
}

std::vector<std::uint8_t> MissionBackground()
{
    // The screen's title is the label the load screen shares.
    Canvas c = Front();
    PlatePanel(c, 155, 128, 290, 293, 32, 0x283020);
    PlatePanel(c, 75, 448, 450, 220, 33);
    // The same rectangle as the list on the load screen, so a change of one has to be matched in
    // the other.
    PlatePanel(c, 664, 417, 212, 304, 34);
    return c.Bmp();
}

std::vector<std::uint8_t> CampaignBackground()
{
    Canvas c = Front();
    Title(c, u"CAMPAIGNS");
    PlatePanel(c, 44, 237, 419, 329, 42);
    // The field is as large as CampaignPicture's 225 x 225 canvas. Its plate, the highest on this
    // screen, starts at row 201 and leaves rows 75 to 184 clear for the drifting clouds.
    PlatePanel(c, 629, 213, 225, 225, 43, 0x283020);
    PlatePanel(c, 485, 510, 524, 200, 44);
    return c.Bmp();
}

std::vector<std::uint8_t> RandomMapBackground()
{
    Canvas c = Front();
    Title(c, u"RANDOM MAP");
    PlatePanel(c, 40, 230, 600, 360, 52, 0x22262C);
    const struct {
        int x;
        const char16_t* text;
    } heads[] = {{70, u"Player"}, {245, u"Nation"}, {412, u"Colour"}, {548, u"Team"}};
    for (const auto& h : heads)
        Caption(c, h.x, 240, h.text, 18);
    // This plate reaches left to x = 628 and covers the last 12 columns of the player list's field
    // in rows 230 to 341. Wider columns or headings there would vanish beneath it.
    PlatePanel(c, 640, 210, 300, 120, 53, 0x2A2E34);
    PlatePanel(c, 668, 359, 290, 293, 54, 0x283020);
    return c.Bmp();
}

// The sample campaign's picture: a biplane over the trenches at dusk, its wings shaded from the
// sky's glow below, roundels on the upper wing.
std::vector<std::uint8_t> CampaignPicture()
{
    // Has a smaller scene of its own with the horizon at 140, which keeps the whole aeroplane
    // against the sky. The parts are painted from back to front, so their order matters.
    Canvas c = FrontScene(225, 225, 140, 61);
    const float cx = 112.0f, cy = 62.0f;
    const auto wing = [&](float y0, float half, float thick) {
        // t goes from 0 on the wing's top row to 1 on its bottom row. With cy = 62 the wings cover
        // rows 45 to 51 and 65 to 71; the struts run from 50 to 66 and so reach into both without
        // a gap.
        for (int y = static_cast<int>(y0 - thick); y <= static_cast<int>(y0 + thick); ++y)
            for (int x = static_cast<int>(cx - half); x <= static_cast<int>(cx + half); ++x) {
                const float t = (y - (y0 - thick)) / (2.0f * thick);
                c.Set(x, y, Mix(0x4A4030, 0x1A1610, t));
            }
    };
    wing(cy - 14, 62, 3);
    wing(cy + 6, 56, 3);
    // Struts between the wings.
    for (float sx : {-44.0f, -20.0f, 20.0f, 44.0f})
        for (int y = static_cast<int>(cy - 12); y <= static_cast<int>(cy + 4); ++y)
            c.Set(static_cast<int>(cx + sx), y, 0x1A1612);
    // The fuselage tapering to the tail, the engine cowling and the propeller's blur.
    for (int x = -20; x <= 60; ++x) {
        // The nose points left. Half the body's height stays 6 as far as x = 0 and shrinks to 2 at
        // x = 60; the propeller's column at -24 stands just ahead of the nose at -20.
        const float half = x < 0 ? 6.0f : 6.0f - 4.0f * x / 60.0f;
        for (int y = static_cast<int>(-half); y <= static_cast<int>(half); ++y)
            c.Set(static_cast<int>(cx + x), static_cast<int>(cy - 2 + y), Mix(0x5A4C34, 0x201A12, (y + half) / (2 * half)));
    }
    // The tail fin widens downwards: one column at y = -9, all nine from y = -1 on.
    for (int y = -10; y <= 6; ++y)
        for (int x = 52; x <= 60; ++x)
            if (x - 52 < 10 + y)
                c.Set(static_cast<int>(cx + x), static_cast<int>(cy - 8 + y), 0x2A2418);
    for (int y = -12; y <= 12; ++y)
        c.Put(static_cast<int>(cx - 24), static_cast<int>(cy - 2 + y), 0xC8C0B0, 0.45f);
    // The factor 1.6 flattens the circle: at y = 3 it gives 4.8, still within 5, so a roundel
    // fills exactly the upper wing's seven rows.
    for (float rx : {-40.0f, 40.0f})
        for (int y = -3; y <= 3; ++y)
            for (int x = -5; x <= 5; ++x) {
                const float d = std::hypot(static_cast<float>(x), y * 1.6f);
                if (d <= 5.0f)
                    c.Set(static_cast<int>(cx + rx + x), static_cast<int>(cy - 14 + y),
                          d < 1.8f ? 0xC02820 : d < 3.6f ? 0xE8E0D0 : 0x2848A0);
            }
    return c.Bmp();
}

// A colour swatch: the normal half on the left, the highlighted half on the right.
std::vector<std::uint8_t> ColourItem(std::uint32_t colour, std::uint32_t seed)
{
    constexpr int w = 90, h = 30;
    Canvas c(w * 2, h);
    // The normal half darkens towards the bottom, up to 0.12 * 15 / 16 = 0.1125 on the last row of
    // colour. The other half takes off 0.15, which turns each weight negative, and Mix clamps it
    // to the plain colour.
    for (int half = 0; half < 2; ++half)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float light = BevelLight(x, y, w, h, 3);
                std::uint32_t v = Steel(half ? light * 1.2f : light, HashUnit(x, y, seed));
                if (x >= 8 && x < w - 8 && y >= 7 && y < h - 7)
                    v = Mix(colour, 0x000000, 0.12f * (y - 7) / 16.0f - (half ? 0.15f : 0.0f));
                c.Set(half * w + x, y, v);
            }
    return c.Bmp();
}

// A frame of the clouds drifting over a corner of the campaign screen.
std::vector<std::uint8_t> SkyFrame(int frame, bool left)
{
    Canvas c(kSkyW, kSkyH);
    // The noise is read at x + shift, so the left clouds move 6 pixels to the left with each frame
    // and the right ones 6 to the right.
    const float shift = frame * (left ? 6.0f : -6.0f);
    for (int y = 0; y < kSkyH; ++y)
        for (int x = 0; x < kSkyW; ++x) {
            const float n = FractalNoise((x + shift) / 70.0f, y / 26.0f, left ? 71 : 72, 4);
            // The clouds thin out towards every edge, so that no frame shows its border.
            const float edge = std::min({1.0f, y / 30.0f, (kSkyH - y) / 30.0f, x / 60.0f, (kSkyW - x) / 60.0f});
            // Noise of 0.6 paints a cloud where edge is 1, but at y = 15 edge is at most 0.5 and
            // the product 0.3 stays under the limit. The colour uses n without edge, so clouds
            // near the border are smaller, not darker.
            if (n * edge > 0.42f)
                c.Set(x, y, Mix(0x3A3A44, 0xE8B070, (y / static_cast<float>(kSkyH)) * 0.6f + (n - 0.42f)));
        }
    return c.Bmp();
}

// Returns a copy of the first match. An unknown name gives empty data and no error, so the names
// passed below must be spelt exactly as WidgetPictures has them.
std::vector<std::uint8_t> Piece(const std::vector<LesSource>& widgets, const char* name)
{
    for (const LesSource& s : widgets)
        if (s.name == name)
            return s.data;
    return {};
}

} // namespace

std::vector<LesSource> SinglePlayPictures()
{
    const std::vector<LesSource> widgets = WidgetPictures();
    std::vector<LesSource> out{
        {"sp_fon_p1.bmp", 100, ProfileBackground()},
        {"sp_fon_p2.bmp", 101, GameTypeBackground()},
        {"sp_fon_p3.bmp", 102, MissionBackground()},
        {"sp_fon_p4.bmp", 103, CampaignBackground()},
        {"sp_fon_p5.bmp", 104, RandomMapBackground()},
        {"sp_addbtn3.bmp", 105, MakeMenuButtonBmp(u"Add", 190, 44)},
        {"sp_delbtn3.bmp", 106, MakeMenuButtonBmp(u"Delete", 190, 44)},
        {"sp_continuebtn3.bmp", 107, MakeMenuButtonBmp(u"Continue", 190, 44)},
        {"sp_returnbtn3.bmp", 108, MakeMenuButtonBmp(u"Return", 190, 44)},
        {"sp_uplistbtn3.bmp", 109, Piece(widgets, "sp_uptel.bmp")},
        {"sp_downlistbtn3.bmp", 110, Piece(widgets, "sp_downtel.bmp")},
        {"sp_dvizoklist.bmp", 111, Piece(widgets, "sp_dvizoktel.bmp")},
        {"butcampaigns.bmp", 112, MakeMenuButtonBmp(u"Campaigns", 300, 56)},
        {"butmissions.bmp", 113, MakeMenuButtonBmp(u"Single missions", 300, 56)},
        {"butrandommaps.bmp", 114, MakeMenuButtonBmp(u"Random maps", 300, 56)},
        {"butback.bmp", 115, MakeMenuButtonBmp(u"Back", 160, 44)},
        {"btn_applay.bmp", 116, MakeMenuButtonBmp(u"Apply", 190, 44)},
        {"btn_menu.bmp", 117, MakeMenuButtonBmp(u"Back", 130, 44)},
        {"mp_bstart.bmp", 118, MakeMenuButtonBmp(u"Start", 240, 50)},
        {"sp_nextbtn.bmp", 119, MakeMenuButtonBmp(u"Next", 150, 44)},
        {"sp_prevbtn.bmp", 120, MakeMenuButtonBmp(u"Previous", 150, 44)},
        {"mp_player4.bmp", 121, Piece(widgets, "edinthw_cbt.bmp")},
        {"mp_plaer4_vert.bmp", 122, Piece(widgets, "sliderbig.bmp")},
        {"upbtn1.bmp", 123, Piece(widgets, "upbtn1.bmp")},
        {"downbtn1.bmp", 124, Piece(widgets, "downbtn1.bmp")},
        {kSampleCampaignPicture, 125, CampaignPicture()},
    };
    // The players' colours, as the game paints them.
    const std::uint32_t colours[8] = {0xC02820, 0x2848C0, 0x30A030, 0xE0C020, 0xE07820, 0x8030B0, 0x20B0B0, 0xE0E0E0};
    // The colours take ids 130 to 137, the left clouds 140 to 147 and the right ones 150 to 157.
    // More than ten sky frames would make the left ids run into the right ones.
    for (int i = 0; i < 8; ++i)
        out.push_back({"mp_color" + std::to_string(i + 1) + ".bmp", static_cast<std::uint16_t>(130 + i),
                       ColourItem(colours[i], 300 + static_cast<std::uint32_t>(i))});
    for (int f = 0; f < kSkyFrames; ++f) {
        out.push_back({"skyleft_" + std::to_string(f) + ".bmp", static_cast<std::uint16_t>(140 + f), SkyFrame(f, true)});
        out.push_back({"skyright_" + std::to_string(f) + ".bmp", static_cast<std::uint16_t>(150 + f), SkyFrame(f, false)});
    }
    return out;
}

bool WriteSinglePlayAnimations(const std::string& outDir)
{
    // Frame count, width, height and the place on the screen.
    const std::string left = std::to_string(kSkyFrames) + " " + std::to_string(kSkyW) + " " + std::to_string(kSkyH) + " 0 75\r\n";
    // Gives "8 300 110 724 75"; 724 + 300 = 1024 puts the strip flush with the right edge of the
    // screen.
    const std::string right = std::to_string(kSkyFrames) + " " + std::to_string(kSkyW) + " " + std::to_string(kSkyH) + " 724 75\r\n";
    return WriteFileBytes(outDir, "Data/Interface/Menu/SkyLeft_.inf", left.data(), left.size()) &&
           WriteFileBytes(outDir, "Data/Interface/Menu/SkyRight_.inf", right.data(), right.size());
}

} // namespace sampledata
