#include "panel_icons.h"

#include <algorithm>
#include <cmath>

#include "building_graphics.h"
#include "interface_pictures.h"
#include "sample_types.h"
#include "unit_graphics.h"

namespace sampledata {

namespace {

constexpr std::uint32_t kKey = 0xFF00FF;
// The portrait stands in the field inside the button's sunken rim.
constexpr int kPortraitRoom = 34;
// The team colours the portraits wear: one per nation, so that the national types differ.
constexpr std::uint32_t kNationTint[kSampleNations] = {0xC83020, 0x2850C0, 0x3A8AD8, 0x707070, 0xD8B020};
// The stand pose, seen three-quarters from the front.
constexpr int kStandWork = 3;
constexpr int kPortraitOrient = 3;

struct Rgb {
    float r = 0, g = 0, b = 0;
};

// A picture to be fitted into the portrait: colours and whether each pixel is drawn.
struct Source {
    int width = 0;
    int height = 0;
    std::vector<Rgb> colour;
    std::vector<std::uint8_t> drawn;
};

Rgb FromRgb(std::uint32_t c)
{
    return {static_cast<float>((c >> 16) & 0xFF), static_cast<float>((c >> 8) & 0xFF), static_cast<float>(c & 0xFF)};
}

std::uint32_t ToRgb(const Rgb& c)
{
    const auto ch = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 255.0f)); };
    return ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

// The team surfaces show the tint at the overlay's brightness, over the figure's own colour.
Rgb Tinted(const Rgb& own, float grey, std::uint32_t tint)
{
    const Rgb t = FromRgb(tint);
    const float k = grey / 255.0f;
    return {own.r * 0.25f + t.r * k * 0.85f, own.g * 0.25f + t.g * k * 0.85f, own.b * 0.25f + t.b * k * 0.85f};
}

// Scales the drawn part of the source into the portrait's field, centred, its feet on the ground
// line, averaging 3 x 3 samples per pixel so that the edges stay smooth.
std::vector<std::uint32_t> Fit(const Source& src)
{
    std::vector<std::uint32_t> out(static_cast<std::size_t>(kPanelIconSide) * kPanelIconSide, kKey);
    int x0 = src.width, y0 = src.height, x1 = -1, y1 = -1;
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            if (src.drawn[static_cast<std::size_t>(y) * src.width + x] != 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return out;
    const float bw = static_cast<float>(x1 - x0 + 1), bh = static_cast<float>(y1 - y0 + 1);
    const float scale = std::min({kPortraitRoom / bw, kPortraitRoom / bh, 2.0f});
    const float dw = bw * scale, dh = bh * scale;
    const float ox = (kPanelIconSide - dw) / 2.0f;
    const float oy = kPanelIconSide - 3.0f - dh; // standing on the field's lower edge
    for (int y = 0; y < kPanelIconSide; ++y)
        for (int x = 0; x < kPanelIconSide; ++x) {
            Rgb sum;
            int hits = 0;
            for (int sy = 0; sy < 3; ++sy)
                for (int sx = 0; sx < 3; ++sx) {
                    const float fx = (x + (sx + 0.5f) / 3.0f - ox) / scale + static_cast<float>(x0);
                    const float fy = (y + (sy + 0.5f) / 3.0f - oy) / scale + static_cast<float>(y0);
                    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
                    if (ix < x0 || iy < y0 || ix > x1 || iy > y1)
                        continue;
                    const std::size_t i = static_cast<std::size_t>(iy) * src.width + ix;
                    if (src.drawn[i] == 0)
                        continue;
                    sum.r += src.colour[i].r;
                    sum.g += src.colour[i].g;
                    sum.b += src.colour[i].b;
                    ++hits;
                }
            if (hits < 4)
                continue;
            std::uint32_t c = ToRgb({sum.r / hits, sum.g / hits, sum.b / hits});
            // A drawn pixel that happens to be the key colour would be cut out.
            if (c == kKey)
                c = 0xFE00FE;
            out[static_cast<std::size_t>(y) * kPanelIconSide + x] = c;
        }
    return out;
}

Rgb From4444(std::uint16_t p)
{
    return {static_cast<float>(((p >> 8) & 0xF) * 17), static_cast<float>(((p >> 4) & 0xF) * 17),
            static_cast<float>((p & 0xF) * 17)};
}

const SampleUnitType* UnitTypeRecord(std::uint8_t type)
{
    for (const SampleUnitType& t : kSampleUnitTypes)
        if (t.type == type)
            return &t;
    return nullptr;
}

// The pontoon tool: a plank road on two grey boats over a strip of water.
std::vector<std::uint32_t> PontoonPortrait()
{
    std::vector<std::uint32_t> out(static_cast<std::size_t>(kPanelIconSide) * kPanelIconSide, kKey);
    const auto set = [&](int x, int y, std::uint32_t c) {
        if (x >= 3 && y >= 3 && x < kPanelIconSide - 3 && y < kPanelIconSide - 3)
            out[static_cast<std::size_t>(y) * kPanelIconSide + x] = c;
    };
    for (int y = 22; y < 37; ++y)
        for (int x = 3; x < 37; ++x) {
            const float wave = std::sin(x * 0.7f + y * 1.3f) * 0.5f + 0.5f;
            set(x, y, ToRgb({40 + 30 * wave, 80 + 40 * wave, 120 + 50 * wave}));
        }
    for (int boat = 0; boat < 2; ++boat)
        for (int y = 20; y < 27; ++y)
            for (int x = 6 + boat * 16; x < 18 + boat * 16; ++x) {
                const float light = 1.2f - 0.08f * static_cast<float>(y - 20);
                set(x, y, ToRgb({90 * light, 96 * light, 100 * light}));
            }
    for (int plank = 0; plank < 8; ++plank)
        for (int y = 15; y < 20; ++y)
            for (int x = 4 + plank * 4; x < 7 + plank * 4; ++x) {
                const float light = y == 15 ? 1.3f : 1.0f - 0.05f * static_cast<float>(y - 15);
                set(x, y, ToRgb({150 * light, 104 * light, 58 * light}));
            }
    return out;
}

} // namespace

std::vector<std::uint32_t> UnitPortrait(std::uint8_t type, std::uint8_t nation)
{
    const SampleUnitType* record = UnitTypeRecord(type);
    if (record == nullptr)
        return std::vector<std::uint32_t>(static_cast<std::size_t>(kPanelIconSide) * kPanelIconSide, kKey);
    const UnitWorkImages work = DrawSampleUnitWork(*record, kStandWork);
    const std::size_t frame = static_cast<std::size_t>(kPortraitOrient * work.frameCount);
    Source src;
    if (work.layers[0].size() <= frame)
        return Fit(src);
    const UnitFrameImage& body = work.layers[0][frame];
    src.width = body.width;
    src.height = body.height;
    src.colour.resize(body.pixels.size());
    src.drawn.resize(body.pixels.size());
    for (std::size_t i = 0; i < body.pixels.size(); ++i) {
        src.drawn[i] = (body.pixels[i] >> 12) >= 8 ? 1 : 0;
        src.colour[i] = From4444(body.pixels[i]);
    }
    // The overlay is cropped to its content: its place in the frame box is its x and y.
    if (work.layers[2].size() > frame) {
        const UnitFrameImage& team = work.layers[2][frame];
        const std::uint32_t tint = kNationTint[nation % kSampleNations];
        for (int y = 0; y < team.height; ++y)
            for (int x = 0; x < team.width; ++x) {
                const std::uint16_t p = team.pixels[static_cast<std::size_t>(y) * team.width + x];
                const int bx = team.x + x, by = team.y + y;
                if ((p >> 12) < 8 || bx < 0 || by < 0 || bx >= src.width || by >= src.height)
                    continue;
                const std::size_t i = static_cast<std::size_t>(by) * src.width + bx;
                src.colour[i] = Tinted(src.colour[i], From4444(p).r, tint);
                src.drawn[i] = 1;
            }
    }
    return Fit(src);
}

namespace {

// The finished building fitted into an icon; the player colour shows in the first nation's tint
// when team is set, and in the building's own colours otherwise.
std::vector<std::uint32_t> FittedHouse(const SampleHouseType& type, bool team)
{
    const HousePortrait house = DrawFinishedHouse(type);
    Source src;
    src.width = house.width;
    src.height = house.rows;
    const std::size_t n = static_cast<std::size_t>(house.width) * house.rows;
    src.colour.resize(n);
    src.drawn.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The trodden ground around the building would only shrink it in the icon.
        src.drawn[i] = house.opaque[i] != 0 && house.heights[i] != 0 ? 1 : 0;
        Rgb c{static_cast<float>(house.rgb[i * 3]), static_cast<float>(house.rgb[i * 3 + 1]),
              static_cast<float>(house.rgb[i * 3 + 2])};
        if (team && house.team[i] != 0)
            c = Tinted(c, 235.0f, kNationTint[0]);
        src.colour[i] = c;
    }
    return Fit(src);
}

} // namespace

std::vector<std::uint32_t> HousePortraitIcon(std::uint8_t type)
{
    if (type >= kSampleHouseTypes.size())
        return std::vector<std::uint32_t>(static_cast<std::size_t>(kPanelIconSide) * kPanelIconSide, kKey);
    return FittedHouse(kSampleHouseTypes[type], true);
}

std::vector<std::uint32_t> NeutralHousePortraitIcon(std::uint8_t type)
{
    if (type >= kSampleNeutralHouseTypes.size())
        return std::vector<std::uint32_t>(static_cast<std::size_t>(kPanelIconSide) * kPanelIconSide, kKey);
    return FittedHouse(kSampleNeutralHouseTypes[type], false);
}

std::vector<LesSource> UnitIconEntries()
{
    std::vector<LesSource> entries;
    for (const SampleUnitType& t : kSampleUnitTypes)
        entries.push_back({"unit" + std::to_string(t.type) + ".bmp", t.type,
                           PortraitButtonBmp(UnitPortrait(t.type, 0), kPanelIconSide, 500u + t.type)});
    for (std::uint16_t type : kNationalIconTypes)
        for (std::uint8_t nation = 1; nation < kSampleNations; ++nation) {
            const auto entry = static_cast<std::uint16_t>(type + 100 * nation);
            entries.push_back({"unit" + std::to_string(entry) + ".bmp", entry,
                               PortraitButtonBmp(UnitPortrait(static_cast<std::uint8_t>(type), nation), kPanelIconSide,
                                                 500u + entry)});
        }
    return entries;
}

std::vector<LesSource> HouseIconEntries()
{
    std::vector<LesSource> entries;
    for (const SampleHouseType& t : kSampleHouseTypes)
        entries.push_back({"house" + std::to_string(t.type) + ".bmp", t.type,
                           PortraitButtonBmp(HousePortraitIcon(t.type), kPanelIconSide, 700u + t.type)});
    entries.push_back({"ponton.bmp", kPontoonIconEntry, PortraitButtonBmp(PontoonPortrait(), kPanelIconSide, 801)});
    return entries;
}

bool WritePanelIcons(const std::string& outDir)
{
    return WriteLesArchive(outDir, "Data/Interface/Icons/UnitsIcons.les", UnitIconEntries()) &&
           WriteLesArchive(outDir, "Data/Interface/Icons/HouseIcons.les", HouseIconEntries());
}

} // namespace sampledata
