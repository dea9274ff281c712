/*
 * Builds the gallery in two passes over one exhibit table: the first turns it into the list of
 * titles, texts and picture names, the second draws the pictures under those same names. A picture
 * starts as a painted sky with land or sea, takes its craters, trees, trench, unit or house by
 * arm, and is then captioned and framed. Unit figures are kept in a cache that the nations share,
 * with the nation's colour laid on afterwards. The list file is written first, then the picture
 * archive, then the screen's own archive, and the first failure ends the run.
 */
#include "museum_pictures.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "archives.h"
#include "building_graphics.h"
#include "images.h"
#include "interface_art.h"
#include "interface_pictures.h"
#include "menu_pictures.h"
#include "sample_data.h"
#include "sample_types.h"
#include "terrain_noise.h"
#include "unit_graphics.h"

namespace sampledata {

namespace {

// A canvas of 0xRRGGBB pixels stored row by row from the top. Drawing happens in place, so
// whatever is painted later covers what came before.
struct Image {
    int w, h;
    std::vector<std::uint32_t> px;
    Image(int width, int height, std::uint32_t fill = 0)
        : w(width), h(height), px(static_cast<std::size_t>(width) * height, fill)
    {
    }
    // Takes the coordinates on trust, so it suits loops bounded by w and h. Shapes that may hang
    // over an edge go through Put.
    std::uint32_t& At(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
    void Put(int x, int y, std::uint32_t c, float a)
    {
        // The bounds test lets craters, tree crowns and wire run off the picture without each
        // shape clipping itself. A cover of zero or less leaves the pixel untouched.
        if (x >= 0 && y >= 0 && x < w && y < h && a > 0.0f)
            Blend(At(x, y), c, std::min(a, 1.0f));
    }
};

std::uint32_t Rgb(int r, int g, int b)
{
    // Clamping before the bytes are packed keeps an overbright channel from spilling into its
    // neighbour: a red of 288 becomes 255 instead of carrying past its eight bits.
    return static_cast<std::uint32_t>(std::clamp(r, 0, 255) << 16 | std::clamp(g, 0, 255) << 8 | std::clamp(b, 0, 255));
}

std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, float t)
{
    // Blend changes its first argument, which here is the by-value copy, so the caller's colour
    // stays as it was. The clamp matters to Scene, whose sky fraction can run past 1.
    Blend(a, b, std::clamp(t, 0.0f, 1.0f));
    return a;
}

// Scales the three channels alike, with k above 1 brightening. Channels saturate one by one, so
// 0xF0 at k = 1.2 gives 288 and stops at 255, which pales strong colours.
std::uint32_t Shade(std::uint32_t c, float k)
{
    return Rgb(static_cast<int>(static_cast<float>(c >> 16 & 0xFF) * k), static_cast<int>(static_cast<float>(c >> 8 & 0xFF) * k),
               static_cast<int>(static_cast<float>(c & 0xFF) * k));
}

// What sets one nation's pictures apart: the words for titles and captions, the tint for units and
// houses, and the two base colours from which Scene mixes its sky and land.
struct Nation {
    const char16_t* name;
    const char16_t* adjective;
    std::uint32_t colour; // the player colour its units wear
    std::uint32_t sky, ground;
    const char16_t* front;
};

// The position in this table is the nation's number: it becomes category1 of the entries, the "n"
// part of the picture names and a term of the drawing seed. With fewer rows than kSampleNations
// the rest would still compile, but with null names.
constexpr Nation kNations[kSampleNations] = {
    {u"Russia", u"Russian", 0xC03A30, 0x9AA8B8, 0x6E6A48, u"Galician"},
    {u"Great Britain", u"British", 0xC8A040, 0x8C9CA8, 0x5C6040, u"Somme"},
    {u"France", u"French", 0x3A6AD0, 0xA8B4C4, 0x6A5C3E, u"Verdun"},
    {u"Germany", u"German", 0x808890, 0x98A0A8, 0x5A5238, u"Flanders"},
    {u"Austria-Hungary", u"Austrian", 0xE0D040, 0xB0C0D0, 0x707050, u"Isonzo"},
};

// The values are stored as category2 of an entry and must match the order of kArmNames, from which
// the second category list is filled. Inserting an arm means inserting its name at the same place.
enum Arm { kInfantry, kArtillery, kArmour, kAircraft, kShips, kBuildings, kLandscapes, kArmCount };
constexpr const char16_t* kArmNames[kArmCount] = {u"Infantry", u"Artillery", u"Armour", u"Aircraft",
                                                  u"Ships", u"Buildings", u"Landscapes"};

// Sky and ground: a hazy sky, a rolling field with grass or mud, a few craters.
Image Scene(const Nation& n, std::uint32_t seed, int horizon, bool sea)
{
    // Each pixel is painted exactly once here, as sky, water or land, so the initial fill does not
    // show in the result.
    Image img(kMuseumPictureWidth, kMuseumPictureHeight);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            if (y < horizon + static_cast<int>(10.0f * ValueNoise(fx / 90.0f, 0.5f, seed)) || (sea && y < horizon)) {
                // The fraction runs from 0 at the top to 1 at `horizon`. Where the rolling skyline
                // dips below that row it goes a little over 1, and Lerp holds it at the hazy end
                // colour.
                const float t = fy / static_cast<float>(horizon);
                std::uint32_t c = Lerp(Shade(n.sky, 0.7f), Lerp(n.sky, 0xE8D8C0, 0.35f), t);
                // Dividing x by much more than y stretches the noise into flat banks of cloud,
                // with a finer layer breaking up the edges. Only values over 0.5 show: 0.75 mixes
                // in the cloud colour by 0.25 * 1.6 = 0.4.
                const float cloud = ValueNoise(fx / 70.0f, fy / 22.0f, seed + 1) * 0.7f + ValueNoise(fx / 20.0f, fy / 8.0f, seed + 5) * 0.3f;
                if (cloud > 0.5f)
                    c = Lerp(c, 0xF0F0EC, (cloud - 0.5f) * 1.6f);
                img.At(x, y) = c;
            } else if (sea) {
                // Stretched six times wider than high, the noise reads as wave streaks. Values up
                // to 0.75 stay plain water; at 0.85 a crest gets a fifth of the light colour.
                const float wave = ValueNoise(fx / 18.0f, fy / 3.0f, seed + 2);
                img.At(x, y) = Lerp(Lerp(0x3C5A70, 0x1E3446, (fy - horizon) / static_cast<float>(img.h - horizon)),
                                    0xA8C0D0, wave > 0.75f ? (wave - 0.75f) * 2.0f : 0.0f);
            } else {
                // Distance is shown by colour: pale and dusty near the horizon, the nation's
                // ground darkened to 0.7 at the bottom edge.
                const float depth = (fy - static_cast<float>(horizon)) / static_cast<float>(img.h - horizon);
                // Broad patches and single-pixel speckle are summed with weights that make 1. A
                // grain of 0.5 gives a factor of 0.8 + 0.2 = 1 and leaves the colour unchanged.
                const float grain = ValueNoise(fx / 12.0f, fy / 5.0f, seed + 3) * 0.6f + HashUnit(x, y, seed + 4) * 0.4f;
                img.At(x, y) = Shade(Lerp(Lerp(n.ground, 0xB0A878, 0.25f), Shade(n.ground, 0.7f), depth), 0.8f + 0.4f * grain);
            }
        }
    return img;
}

// Scatters craters by hashing the crater's number with a different second argument for x, y and
// size, so the three do not follow one another.
void Craters(Image& img, std::uint32_t seed, int horizon, int count)
{
    for (int i = 0; i < count; ++i) {
        const int cx = static_cast<int>(HashUnit(i, 1, seed) * static_cast<float>(img.w));
        // Keeps the centres at least 20 rows under the horizon and more than 10 above the bottom
        // edge. With a horizon of 128 on 296 rows they fall from 148 to 285.
        const int cy = horizon + 20 + static_cast<int>(HashUnit(i, 2, seed) * static_cast<float>(img.h - horizon - 30));
        // The random part grows with the row, which gives perspective: at row 148 the radius is at
        // most 15, near row 285 it can reach 23.
        const int r = 8 + static_cast<int>(HashUnit(i, 3, seed) * 16.0f * static_cast<float>(cy) / static_cast<float>(img.h));
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - 2 * r; x <= cx + 2 * r; ++x) {
                // The horizontal radius is twice the vertical one, so the round hole looks seen
                // from a low angle.
                const float dx = static_cast<float>(x - cx) / static_cast<float>(2 * r);
                const float dy = static_cast<float>(y - cy) / static_cast<float>(r);
                const float d = dx * dx + dy * dy;
                // The far half is dark and the near half light, as a hollow lit from behind the
                // viewer. Cover is 0.7 up to d = 0.6 and then fades; (1 - 0.6) * 1.75 is also 0.7,
                // so no ring shows where the two meet.
                if (d < 1.0f)
                    img.Put(x, y, dy < 0 ? 0x1C1810 : 0x8A7A58, d < 0.6f ? 0.7f : (1.0f - d) * 1.75f);
            }
    }
}

void Trench(Image& img, int y0, std::uint32_t seed)
{
    for (int x = 0; x < img.w; ++x) {
        // A slow sine with a little noise on top makes the line wander, between 6 rows above y0
        // and about 10 below it.
        const int y = y0 + static_cast<int>(6.0f * std::sin(static_cast<float>(x) / 23.0f) + 4.0f * ValueNoise(static_cast<float>(x) / 9.0f, 0, seed));
        // An eleven-row band: five dark rows for the far side, six lighter ones from the centre
        // down. The parapet and sandbags sit on the two rows just above it.
        for (int k = -5; k <= 5; ++k)
            img.Put(x, y + k, k < 0 ? 0x2A2016 : 0x4A3C28, 0.9f);
        img.Put(x, y - 6, 0x9A8A60, 0.8f); // the lit parapet
        // Sandbags on the parapet.
        if ((x / 9) % 2 == 0)
            img.Put(x, y - 7, 0xB0A070, 0.9f);
    }
    // Barbed wire on posts in front.
    for (int post = 10; post < img.w; post += 46) {
        // Posts and wire are placed from y0 and not from the wandering line. Since they are drawn
        // after the trench they stay visible where it dips into their rows.
        for (int y = y0 + 12; y < y0 + 32; ++y)
            img.Put(post, y, 0x3A2A1A, 1.0f);
        // Half a sine from post to post makes the strands sag by up to 5 and 4 rows at mid-span
        // and meet the posts at their own height. The span from the last post at 378 runs off the
        // picture and Put drops the rest.
        for (int x = post; x < post + 46; ++x) {
            const float t = static_cast<float>(x - post) / 46.0f;
            img.Put(x, y0 + 15 + static_cast<int>(5.0f * std::sin(t * 3.14159f)), 0x505050, 0.9f);
            img.Put(x, y0 + 24 + static_cast<int>(4.0f * std::sin(t * 3.14159f)), 0x505050, 0.9f);
            if (x % 6 == 0)
                img.Put(x, y0 + 14, 0x303030, 1.0f);
        }
    }
}

void Trees(Image& img, int horizon, std::uint32_t seed, bool shattered)
{
    for (int i = 0; i < 9; ++i) {
        // Craters may be drawn with the same seed and uses 1 to 3 as its second hash argument.
        // Taking 7 to 9 here keeps the trees from lining up with the holes.
        const int x = static_cast<int>(HashUnit(i, 7, seed) * static_cast<float>(img.w));
        const int foot = horizon + 4 + static_cast<int>(HashUnit(i, 8, seed) * 14.0f);
        // Heights run from 30 to 63 rows, and the crown below is sized from them, so a tall tree
        // is also a wide one.
        const int tall = 30 + static_cast<int>(HashUnit(i, 9, seed) * 34.0f);
        for (int y = foot - tall; y < foot; ++y)
            for (int dx = -1; dx <= 1; ++dx)
                img.Put(x + dx, y, 0x2A2018, 1.0f);
        // A shelled tree is a bare trunk with a splinter to the left and a broken bough slanting
        // up to the right; the continue leaves out the crown.
        if (shattered) {
            img.Put(x - 4, foot - tall + 6, 0x2A2018, 1.0f);
            for (int k = 0; k < 6; ++k)
                img.Put(x + 2 + k, foot - tall + 10 - k, 0x2A2018, 1.0f);
            continue;
        }
        // The crown is an ellipse cut off below so that the trunk shows. For a tree of 60 its
        // centre lies 45 rows above the foot, it reaches 20 pixels to each side, and it covers the
        // rows from 75 down to 33 above the foot.
        for (int y = -tall / 2; y <= tall / 5; ++y)
            for (int dx = -tall / 3; dx <= tall / 3; ++dx) {
                const float d = std::hypot(static_cast<float>(dx) / (static_cast<float>(tall) / 3.0f), static_cast<float>(y) / (static_cast<float>(tall) / 2.0f));
                if (d < 1.0f)
                    img.Put(x + dx, foot - tall + tall / 4 + y,
                            Shade(0x3E5A2A, 0.7f + 0.5f * HashUnit(x + dx, y, seed) - 0.3f * static_cast<float>(dx) / static_cast<float>(tall)), 0.95f);
            }
    }
}

// A 4444 frame's pixel as colour and cover.
void Unpack(std::uint16_t v, std::uint32_t& rgb, float& a)
{
    // The top four bits are the cover, 0 to 15 mapped to 0 to 1. Multiplying a four-bit channel by
    // 17 repeats its digit in both halves of the byte, so 15 becomes 255 and 0 stays 0.
    a = static_cast<float>(v >> 12 & 15) / 15.0f;
    rgb = Rgb((v >> 8 & 15) * 17, (v >> 4 & 15) * 17, (v & 15) * 17);
}

// The figures drawn once at their large size and shared by the five nations' pictures.
class UnitCache {
public:
    // Draws a figure on its first request and hands back the stored one later. The reference stays
    // good while the cache lives, since a std::map does not move its elements when others are
    // added.
    const UnitFacingImage& Get(const SampleUnitType& base, int targetHeight, int orient)
    {
        // The player colour is left out of the key because PlaceUnit applies it while laying the
        // figure down. Anything new that changes the drawn pixels has to join the key, or a wrong
        // figure would be returned.
        const std::string key = std::string(base.graphic) + "/" + std::to_string(targetHeight) + "/" + std::to_string(orient);
        auto it = m_Images.find(key);
        if (it != m_Images.end())
            return it->second;
        SampleUnitType t = base;
        // Scales the frame to twice the target height unless that makes it wider than 340, which
        // keeps it inside the 384-pixel picture. A 64 by 64 type at target 200 would ask for 6.25,
        // gets 340 / 64 = 5.3125 and ends at 340 by 340.
        const double k = std::min(static_cast<double>(targetHeight) / base.height * 2.0, 340.0 / base.width);
        t.width = static_cast<std::uint16_t>(base.width * k);
        t.height = static_cast<std::uint16_t>(base.height * k);
        return m_Images.emplace(key, DrawSampleUnitFacing(t, 3, orient)).first->second;
    }

private:
    std::map<std::string, UnitFacingImage> m_Images;
};

// Lays a figure of the game's own unit art on the picture with its lowest drawn row on `ground`,
// centred on cx, the player colour tinting its team surfaces.
void PlaceUnit(Image& img, UnitCache& cache, const SampleUnitType& base, int targetHeight, int cx, int ground, int orient,
               std::uint32_t colour)
{
    const UnitFacingImage& figure = cache.Get(base, targetHeight, orient);
    const UnitFrameImage& body = figure.picture;
    // Without body pixels there is nothing to measure the placing from, so shadow and overlay are
    // left out too.
    if (body.pixels.empty())
        return;
    // The box starts inside out, so the first drawn pixel sets both sides. It measures pixels with
    // some cover, because blank margins in the frame would otherwise push the figure off centre
    // and off the ground.
    int bottom = 0, left = body.width, right = 0;
    for (int y = 0; y < body.height; ++y)
        for (int x = 0; x < body.width; ++x)
            if ((body.pixels[static_cast<std::size_t>(y) * body.width + x] >> 12) != 0) {
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    const int ox = cx - (left + right) / 2, oy = ground - bottom;
    // The three layers share one origin, and each adds its own offset; that keeps shadow and team
    // surfaces in register with the body.
    const auto lay = [&](const UnitFrameImage& f, bool team, bool shadow) {
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                std::uint32_t c = 0;
                float a = 0;
                Unpack(f.pixels[static_cast<std::size_t>(y) * f.width + x], c, a);
                // The shadow layer lends its shape alone: its own colour is replaced by near-black
                // and its cover halved, so the ground shows through.
                if (shadow)
                    c = 0x101008, a *= 0.5f;
                // Multiplying keeps the shading of the art: a white surface takes the full player
                // colour, and a channel of 128 under a colour of 200 becomes 128 * 200 / 255 =
                // 100.
                if (team)
                    c = Rgb(static_cast<int>((c >> 16 & 0xFF) * (colour >> 16 & 0xFF) / 255),
                            static_cast<int>((c >> 8 & 0xFF) * (colour >> 8 & 0xFF) / 255),
                            static_cast<int>((c & 0xFF) * (colour & 0xFF) / 255));
                img.Put(ox + f.x + x, oy + f.y + y, c, a);
            }
    };
    // The order matters: the shadow must lie under the body, and the tinted surfaces on top of it.
    lay(figure.shadow, false, true);
    lay(body, false, false);
    lay(figure.overlay, true, false);
}

// A building of the game's own art, doubled, its player-colour parts in the nation's colour.
void PlaceHouse(Image& img, const SampleHouseType& type, int cx, int ground, std::uint32_t colour)
{
    const HousePortrait h = DrawFinishedHouse(type);
    // Doubles the portrait when that leaves ten pixels free on either side, which on a 384-pixel
    // picture means a width of up to 182. Wider houses are drawn at their own size.
    const int scale = h.width * 2 <= img.w - 20 ? 2 : 1;
    int bottom = 0;
    for (int y = 0; y < h.rows; ++y)
        for (int x = 0; x < h.width; ++x)
            if (h.opaque[static_cast<std::size_t>(y) * h.width + x] != 0)
                bottom = y;
    // The lowest opaque row ends just above `ground`. With bottom 99, scale 2 and ground 244 the
    // top is at 44 and the last row at 243.
    const int ox = cx - h.width * scale / 2, oy = ground - (bottom + 1) * scale;
    for (int y = 0; y < h.rows * scale; ++y)
        for (int x = 0; x < h.width * scale; ++x) {
            // Integer division maps a block of scale by scale picture pixels to one portrait
            // pixel, which enlarges without blurring.
            const std::size_t i = static_cast<std::size_t>(y / scale) * h.width + static_cast<std::size_t>(x / scale);
            if (h.opaque[i] == 0)
                continue;
            std::uint32_t c = Rgb(h.rgb[i * 3], h.rgb[i * 3 + 1], h.rgb[i * 3 + 2]);
            // A quarter of the original colour is kept so that light and dark on the painted parts
            // survive.
            if (h.team[i] != 0)
                c = Lerp(c, colour, 0.75f);
            img.Put(ox + x, oy + y, c, 1.0f);
        }
}

// The gilt-edged mount every exhibit picture sits in, with its caption on a dark band.
std::vector<std::uint8_t> Mount(Image& img, std::u16string_view caption)
{
    // The band darkens the scene instead of hiding it. It starts at row 266, below the feet of the
    // units and houses, which end at 252 at the lowest.
    for (int y = img.h - 30; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            img.Put(x, y, 0x14110C, 0.62f);
    TCaptionStyle style;
    style.height = 18;
    style.colour = 0xF0E2B0;
    DrawCaption(img.px, img.w, img.h, img.w / 2, img.h - 26, caption, style, true);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            // The distance to the nearest side; 0 to 5 is the gilt rim. It is painted after the
            // band and caption, so the frame stays unbroken at the bottom.
            const int edge = std::min({x, y, img.w - 1 - x, img.h - 1 - y});
            if (edge < 6) {
                const float light = BevelLight(x, y, img.w, img.h, 6);
                img.At(x, y) = Shade(Lerp(0xB08A40, 0xF0D080, HashUnit(x, y, 3) * 0.3f), light);
            }
        }
    return MakeBmp24(img.w, img.h, img.px);
}

// Finds a type by its graphic name. An unknown name quietly gives the third type of the table, so
// a misspelt recipe shows a different unit and caption instead of failing.
const SampleUnitType& Unit(const char* graphic)
{
    for (const SampleUnitType& t : kSampleUnitTypes)
        if (std::string_view(t.graphic) == graphic)
            return t;
    return kSampleUnitTypes[2];
}

// The number is a position in the house table, wrapped by its size so that a shorter table still
// yields a valid type.
const SampleHouseType& House(int type)
{
    return kSampleHouseTypes[static_cast<std::size_t>(type) % kSampleHouseTypes.size()];
}

struct PictureRecipe {
    Arm arm;
    const char* subject; // a unit graphic, or for buildings a type number, for landscapes a variant
    // Read for kBuildings alone, whose recipes leave `subject` empty.
    int house = 0;
};

struct ExhibitRecipe {
    Arm arm;
    // Begins with a space because it is joined straight onto the adjective, or onto the front's
    // name for landscapes: "Russian" + " riflemen".
    const char16_t* title; // after the nation's adjective
    std::vector<PictureRecipe> pictures;
    const char16_t* text;
};

// The table behind both the list and the archive. An exhibit's position becomes part of its
// picture names and seeds, so reordering renames and redraws pictures. It holds 8 exhibits with 14
// pictures for a nation.
std::vector<ExhibitRecipe> Exhibits()
{
    return {
        {kInfantry, u" riflemen", {{kInfantry, "Rifleman"}, {kInfantry, "MachineGunner"}},
         u"The rifleman carried the war. He marched with a bolt-action rifle, a bayonet, a hundred and twenty "
         u"rounds and a spade, and he dug wherever he stopped.\r\n\r\nA crew of six served one water-cooled "
         u"machine gun. Firing six hundred rounds a minute from a dug-in post, two guns could hold a front a "
         u"battalion could not cross."},
        {kArtillery, u" field artillery", {{kArtillery, "FieldGun"}, {kArtillery, "Howitzer"}},
         u"Guns killed more men in this war than any other arm. The quick-firing field gun went forward with the "
         u"infantry; heavy guns and howitzers stood miles behind and dropped their shells on trenches they "
         u"never saw, directed by telephone and by observers aloft."},
        {kArmour, u" armour", {{kArmour, "Tank"}, {kArmour, "ArmouredCar"}},
         u"The tank was built to cross no man's land: tracks over craters, armour against bullets, guns to "
         u"silence the machine gun posts. The first ones broke down more often than they were hit.\r\n\r\n"
         u"Armoured cars raced along the roads behind the lines; off the road they were helpless in the mud."},
        {kAircraft, u" air service", {{kAircraft, "Fighter"}, {kAircraft, "Bomber"}},
         u"Aircraft began the war as the army's eyes. Within a year scouts fought each other for the sky above "
         u"the front, and heavy bombers flew at night against depots and railway stations."},
        {kShips, u" fleet", {{kShips, "Destroyer"}, {kShips, "Battleship"}},
         u"Destroyers screened the battle line and hunted submarines; the battleships, each costing as much as "
         u"an army corps, spent most of the war in harbour, waiting for the one battle that would decide it."},
        {kBuildings, u" headquarters", {{kBuildings, "", 4}},
         u"Every operation began at a headquarters: the staff, the maps, the telephones. Behind it stood the "
         u"power plants and workshops that kept an army in the field."},
        {kBuildings, u" fortifications", {{kBuildings, "", 1}},
         u"Concrete pillboxes held the key points of a defence line. Their walls stopped field gun shells; only "
         u"the heaviest howitzers or a party of grenadiers at the firing slits could take one."},
        {kLandscapes, u" front", {{kLandscapes, "trench"}, {kLandscapes, "wood"}},
         u"Four years of shelling turned farmland into a waste of craters, shattered trees and flooded trenches. "
         u"Men lived in the ground, and moved above it only at night."},
    };
}

std::vector<std::uint8_t> DrawPicture(UnitCache& cache, const Nation& n, const PictureRecipe& p, std::uint32_t seed,
                                      const std::u16string& caption)
{
    const bool sea = p.arm == kShips;
    // Aircraft get a low horizon at 232 so that the figure, with its lowest row at 215, hangs
    // wholly in the sky. Ships at 215 sit well below their waterline of 150.
    const int horizon = p.arm == kAircraft ? 232 : sea ? 150 : 128;
    Image img = Scene(n, seed, horizon, sea);
    switch (p.arm) {
    case kLandscapes:
        // The trench picture gets twice the craters and shattered trees, the wood half the craters
        // and full crowns. The trench goes in last so that it cuts through both.
        Craters(img, seed, horizon, std::string_view(p.subject) == "trench" ? 10 : 5);
        Trees(img, horizon, seed, std::string_view(p.subject) == "trench");
        if (std::string_view(p.subject) == "trench")
            Trench(img, 200, seed);
        break;
    case kBuildings:
        Trees(img, horizon, seed, false);
        PlaceHouse(img, House(p.house), img.w / 2, 244, n.colour);
        break;
    case kShips:
        PlaceUnit(img, cache, Unit(p.subject), 150, img.w / 2, 215, 2, n.colour);
        break;
    case kAircraft:
        Craters(img, seed, horizon, 2);
        PlaceUnit(img, cache, Unit(p.subject), 130, img.w / 2, 215, 1, n.colour);
        break;
    default:
        // Infantry, artillery and armour come here. They stand at 252, close to the viewer and
        // over the craters.
        Craters(img, seed, horizon, 4);
        PlaceUnit(img, cache, Unit(p.subject), 200, img.w / 2, 252, 1, n.colour);
        break;
    }
    return Mount(img, caption);
}

// The one place that spells the names, since the list and the archive must agree on them. Nation
// 2, exhibit 4, picture 1 gives "n2_e4_1.bmp".
std::string PictureName(int nation, int exhibit, int picture)
{
    return "n" + std::to_string(nation) + "_e" + std::to_string(exhibit) + "_" + std::to_string(picture) + ".bmp";
}

std::u16string PictureCaption(const Nation& n, const PictureRecipe& p)
{
    if (p.arm == kLandscapes)
        return std::u16string(u"The ") + n.front + (std::string_view(p.subject) == "trench" ? u" front line" : u" woods");
    std::u16string name;
    // Names are widened one char at a time, which is right for plain ASCII; a multi-byte character
    // would come out as several wrong ones.
    if (p.arm == kBuildings)
        for (char c : std::string_view(House(p.house).name))
            name += static_cast<char16_t>(c);
    else
        for (char c : std::string_view(Unit(p.subject).name))
            name += static_cast<char16_t>(c);
    return std::u16string(n.adjective) + u" " + name;
}

// The backdrop: a steel wall with the gallery's title, a parchment field under the text, the
// catalogue plate by the three lists and a recessed frame for the picture.
std::vector<std::uint8_t> Backdrop()
{
    const int w = 1024, h = 768;
    std::vector<std::uint32_t> px = Plate(w, h, 6, 401);
    for (int i = 0; i < 4; ++i) {
        Rivet(px, w, 20 + (i % 2) * (w - 40), 20 + (i / 2) * (h - 40));
    }
    const auto inset = [&](int x0, int y0, int x1, int y1, std::uint32_t fill, std::uint32_t seed) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // The coordinates are counted from the far corner, which swaps the lit and shaded
                // sides of the bevel and makes the field look sunk instead of raised.
                const float light = BevelLight(x1 - 1 - x, y1 - 1 - y, x1 - x0, y1 - y0, 4) * 0.9f;
                const bool rim = x - x0 < 4 || y - y0 < 4 || x1 - 1 - x < 4 || y1 - 1 - y < 4;
                px[static_cast<std::size_t>(y) * w + x] =
                    rim ? Steel(light, HashUnit(x, y, seed)) : Shade(fill, 0.9f + 0.2f * FractalNoise(static_cast<float>(x) / 30.0f, static_cast<float>(y) / 30.0f, seed, 3));
            }
    };
    inset(45, 128, 545, 656, 0xD8C8A0, 402);      // the text's parchment
    // Must follow the parchment, because the groove is cut into its right-hand part.
    inset(45 + 472, 128 + 33, 45 + 500, 128 + 496, 0x4A4840, 403); // its scroll groove
    // The opening is 404 by 316, which is the exhibit picture's 384 by 296 with ten pixels to
    // spare on each side.
    inset(615, 359, 1019, 675, 0x1A1814, 404);    // the picture's frame
    inset(640, 120, 906, 176, 0x2A2A26, 405);     // the catalogue plate
    TCaptionStyle title;
    title.height = 46;
    DrawCaption(px, w, h, w / 2, 36, u"The Great War Gallery", title, true);
    TCaptionStyle label;
    label.height = 22;
    label.colour = 0xE8D8A8;
    DrawCaption(px, w, h, 773, 134, u"Catalogue", label, true);
    TCaptionStyle side = label;
    side.height = 16;
    DrawCaption(px, w, h, 568, 196, u"Nation", side);
    DrawCaption(px, w, h, 568, 239, u"Arm", side);
    DrawCaption(px, w, h, 568, 284, u"Exhibit", side);
    return MakeBmp24(w, h, px);
}

// Returns a copy of the named piece. An unknown name gives empty data, and the caller still puts
// that into the archive under its new name.
std::vector<std::uint8_t> WidgetPiece(const std::vector<LesSource>& widgets, const char* name)
{
    for (const LesSource& s : widgets)
        if (s.name == name)
            return s.data;
    return {};
}

} // namespace

// Rebuilds the list from nothing, so it may be called on a used one. Entries are grouped by nation
// and follow the exhibit table within it; only picture names are stored here, not pixels.
void FillSampleMuseum(TMuseumList& list)
{
    list.Clear();
    for (const Nation& n : kNations)
        list.m_Categories1.emplace_back(n.name);
    for (const char16_t* arm : kArmNames)
        list.m_Categories2.emplace_back(arm);
    const std::vector<ExhibitRecipe> exhibits = Exhibits();
    for (int nation = 0; nation < kSampleNations; ++nation) {
        const Nation& n = kNations[nation];
        for (std::size_t e = 0; e < exhibits.size(); ++e) {
            const ExhibitRecipe& recipe = exhibits[e];
            auto entry = std::make_unique<TMuseumEntry>();
            entry->category1 = static_cast<std::uint8_t>(nation);
            entry->category2 = static_cast<std::uint8_t>(recipe.arm);
            // Landscapes are named after the nation's front, as in "The Somme front", the others
            // after its adjective, as in "British fleet".
            std::u16string title = recipe.arm == kLandscapes ? std::u16string(u"The ") + n.front + recipe.title
                                                           : std::u16string(n.adjective) + recipe.title;
            title[0] = static_cast<char16_t>(title[0] >= u'a' && title[0] <= u'z' ? title[0] - 32 : title[0]);
            entry->SetName(title);
            entry->text = recipe.text;
            for (std::size_t p = 0; p < recipe.pictures.size(); ++p)
                entry->pictures.push_back(PictureName(nation, static_cast<int>(e), static_cast<int>(p)));
            list.m_Entries.push_back(std::move(entry));
        }
    }
    list.m_Loaded = 1;
}

bool WriteMuseumFiles(const std::string& outDir)
{
    TMuseumList list;
    FillSampleMuseum(list);
    std::vector<std::uint8_t> mus;
    // A failure here or later returns at once and leaves the files already written in place.
    if (!list.Write(mus) || !WriteFileBytes(outDir, "Data/Museum/Museum.mus", mus.data(), mus.size()))
        return false;

    const std::vector<ExhibitRecipe> exhibits = Exhibits();
    std::vector<LesSource> pictures;
    // Lives across all nations, so the ten unit recipes are drawn at most once each and then
    // recoloured.
    UnitCache cache;
    std::uint16_t id = 0;
    for (int nation = 0; nation < kSampleNations; ++nation)
        for (std::size_t e = 0; e < exhibits.size(); ++e)
            for (std::size_t p = 0; p < exhibits[e].pictures.size(); ++p) {
                const PictureRecipe& recipe = exhibits[e].pictures[p];
                // The ids count up through the three loops. The seed differs for every picture:
                // within a nation it reaches at most 7 * 13 + 1 = 92, which is less than the step
                // of 97 to the next.
                pictures.push_back({PictureName(nation, static_cast<int>(e), static_cast<int>(p)), id++,
                                    DrawPicture(cache, kNations[nation], recipe, static_cast<std::uint32_t>(nation * 97 + e * 13 + p),
                                                PictureCaption(kNations[nation], recipe))});
            }
    if (!WriteLesArchive(outDir, "Data/Museum/Pictures.les", pictures))
        return false;

    const std::vector<LesSource> widgets = WidgetPictures();
    // The frames of reference are the names on the left: widget pieces made for other screens are
    // stored again here under the gallery's own names.
    const std::vector<LesSource> screen{
        {"museum.bmp", 0, Backdrop()},
        {"back.bmp", 1, MakeMenuButtonBmp(u"Back", 150, 44)},
        {"prev.bmp", 2, MakeMenuButtonBmp(u"Previous", 150, 44)},
        {"next.bmp", 3, MakeMenuButtonBmp(u"Next", 150, 44)},
        {"combo_2.bmp", 4, WidgetPiece(widgets, "edinthw_cbt.bmp")},
        {"palka.bmp", 5, WidgetPiece(widgets, "sliderbig.bmp")},
        // The list's up piece takes the first name, its down piece (the closed box's drop arrow) the second.
        {"sliderdown.bmp", 6, WidgetPiece(widgets, "upbtn1.bmp")},
        {"sliderup.bmp", 7, WidgetPiece(widgets, "downbtn1.bmp")},
        {"scroller.bmp", 8, WidgetPiece(widgets, "scroller.bmp")},
        {"sp_dvizoklist.bmp", 9, WidgetPiece(widgets, "sp_dvizoktel.bmp")},
    };
    return WriteLesArchive(outDir, "Data/Museum/Museum.les", screen);
}

} // namespace sampledata
