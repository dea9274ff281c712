#pragma once
// The picture the real program leaves with KORVELA_TEST_SHOT (a 24-bit BMP), for the tests that
// look at what a screen showed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace testsupport {

struct TProgramShot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, top row first

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Empty when the file is missing or not a bottom-up 24-bit BMP.
inline TProgramShot ReadProgramShot(const std::string& path)
{
    TProgramShot shot;
    const std::vector<std::uint8_t> bmp = ReadAll(path);
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M' || bmp[28] != 24)
        return shot;
    const std::size_t offset = bmp[10] | bmp[11] << 8 | bmp[12] << 16 | static_cast<std::size_t>(bmp[13]) << 24;
    const int width = bmp[18] | bmp[19] << 8;
    const int height = bmp[22] | bmp[23] << 8;
    const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    if (width <= 0 || height <= 0 || bmp.size() < offset + row * static_cast<std::size_t>(height))
        return shot;
    shot.width = width;
    shot.height = height;
    shot.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &bmp[offset + static_cast<std::size_t>(height - 1 - y) * row + 3 * static_cast<std::size_t>(x)];
            shot.pixels[static_cast<std::size_t>(y) * width + x] = p[0] | p[1] << 8 | p[2] << 16;
        }
    return shot;
}

} // namespace testsupport
