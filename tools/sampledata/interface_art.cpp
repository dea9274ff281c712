#include "interface_art.h"

#include <algorithm>
#include <cmath>

#include "terrain_noise.h"

namespace sampledata {

// Gun-metal plate: a dark olive steel with brushed grain, lit from the top left.
std::uint32_t Steel(float light, float grain)
{
    const float k = std::clamp(light * (0.86f + 0.14f * grain), 0.0f, 1.6f);
    const auto r = static_cast<std::uint32_t>(std::clamp(92.0f * k, 0.0f, 255.0f));
    const auto g = static_cast<std::uint32_t>(std::clamp(96.0f * k, 0.0f, 255.0f));
    const auto b = static_cast<std::uint32_t>(std::clamp(74.0f * k, 0.0f, 255.0f));
    return r << 16 | g << 8 | b;
}

// The light of a bevelled rim of width w at distance d from each edge: bright on the top and left
// faces, dark on the bottom and right ones, flat inside.
float BevelLight(int x, int y, int width, int height, int w)
{
    if (y < w && y <= x && y <= width - 1 - x)
        return 1.45f;
    if (x < w && x <= height - 1 - y)
        return 1.25f;
    if (height - 1 - y < w)
        return 0.55f;
    if (width - 1 - x < w)
        return 0.7f;
    return 1.0f;
}

void Rivet(std::vector<std::uint32_t>& px, int width, int cx, int cy)
{
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            if (dx * dx + dy * dy > 5)
                continue;
            const float light = 1.1f - 0.18f * static_cast<float>(dx + dy);
            px[static_cast<std::size_t>((cy + dy) * width + cx + dx)] = Steel(light, 0.8f);
        }
}

std::vector<std::uint32_t> Plate(int width, int height, int rim, std::uint32_t seed)
{
    std::vector<std::uint32_t> px(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float grain = ValueNoise(x / 9.0f, y / 1.5f, seed) * 0.7f + HashUnit(x, y, seed + 1) * 0.3f;
            px[static_cast<std::size_t>(y * width + x)] = Steel(BevelLight(x, y, width, height, rim), grain);
        }
    return px;
}


} // namespace sampledata
