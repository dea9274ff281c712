#include <algorithm>
#include <cmath>

#include "images.h"
#include "interface_art.h"
#include "interface_pictures.h"
#include "terrain_noise.h"

namespace sampledata {

namespace {

constexpr std::uint32_t kKey = 0xFF00FF;

// Field-service paper: warm, slightly mottled, darker towards the edges.
std::uint32_t Paper(int x, int y, int width, int height, std::uint32_t seed)
{
    const float mottle = ValueNoise(x / 23.0f, y / 17.0f, seed) * 0.6f + HashUnit(x, y, seed + 7) * 0.4f;
    const float ex = std::min(x, width - 1 - x) / 24.0f, ey = std::min(y, height - 1 - y) / 24.0f;
    const float edge = std::clamp(std::min(ex, ey), 0.0f, 1.0f);
    const float k = (0.78f + 0.22f * edge) * (0.92f + 0.08f * mottle);
    const auto c = [k](float v) { return static_cast<std::uint32_t>(std::clamp(v * k, 0.0f, 255.0f)); };
    return c(222) << 16 | c(206) << 8 | c(166);
}

} // namespace

std::vector<std::uint8_t> MakeWindowPanelBmp()
{
    constexpr int w = kWindowPanelWidth, h = kWindowPanelHeight, rim = 12, band = 34;
    std::vector<std::uint32_t> px = Plate(w, h, 4, 61);
    for (int y = rim; y < h - rim; ++y)
        for (int x = rim; x < w - rim; ++x) {
            const auto i = static_cast<std::size_t>(y * w + x);
            if (y < rim + band)
                // The title band: a darker plate with a groove under it.
                px[i] = Steel(y == rim + band - 2 ? 0.45f : y == rim + band - 1 ? 1.35f : 0.8f,
                              ValueNoise(x / 9.0f, y / 1.5f, 62));
            else
                px[i] = Paper(x - rim, y - rim - band, w - 2 * rim, h - 2 * rim - band, 63);
        }
    // The paper sits sunk into the plate: shade on its top and left, light on its bottom and right.
    for (int x = rim; x < w - rim; ++x) {
        px[static_cast<std::size_t>((rim + band) * w + x)] = Steel(0.35f, 0.5f);
        px[static_cast<std::size_t>((h - rim) * w + x)] = Steel(1.4f, 0.5f);
    }
    for (int y = rim + band; y < h - rim; ++y) {
        px[static_cast<std::size_t>(y * w + rim)] = Steel(0.35f, 0.5f);
        px[static_cast<std::size_t>(y * w + w - rim)] = Steel(1.4f, 0.5f);
    }
    for (int cx : {6, w - 7})
        for (int cy : {6, h - 7})
            Rivet(px, w, cx, cy);
    return MakeBmp24(w, h, px);
}

std::vector<std::uint8_t> MakeButtonShadowBmp()
{
    // Every other pixel dark, the rest the colour key: laid over a button it reads as a shade
    // without blending.
    constexpr int w = kButtonShadowSize, h = kButtonShadowSize;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<std::size_t>(y * w + x)] = (x + y) % 2 == 0 ? 0x141812 : kKey;
    return MakeBmp24(w, h, px);
}

std::vector<LesSource> WindowPictures()
{
    return {{"windowpanel.bmp", 3, MakeWindowPanelBmp()}, {"shadowforbutton.bmp", 4, MakeButtonShadowBmp()}};
}

} // namespace sampledata
