#pragma once
// A cheap first answer to PixelToFlatCell for a point near a cell it is expected in.
#include <cstdint>

#include "world/map/map_grid.h"

// Whether the point lies deep inside the cell's flat diamond: |dx| + 2|dy| below 47 pixels from its
// centre, a pixel or more inside its edges, in a cell within 2^17 pixels of the map's origin, where
// PixelToFlatCell's rounding stays within hundredths of a pixel of the edges. True answers that
// PixelToFlatCell(x, y) is the cell; false answers nothing. A walking unit stays in its cell for
// dozens of cycles, and asks for its cell every one of them: this answers most of those for a
// fraction of the long way.
inline bool PixelDeepInCell(float x, float y, std::int32_t cellX, std::int32_t cellY)
{
    constexpr std::uint32_t kNearColumns = (1u << 17) / kCellWidth;
    constexpr std::uint32_t kNearRows = (1u << 17) / kRowStep;
    if (static_cast<std::uint32_t>(cellX) >= kNearColumns || static_cast<std::uint32_t>(cellY) >= kNearRows)
        return false;
    const float dx = x - static_cast<float>(cellX * kCellWidth + (cellY & 1) * (kCellWidth / 2));
    const float dy = y - static_cast<float>(cellY * kRowStep);
    // Not-a-number fails the comparison.
    return __builtin_fabsf(dx) + 2.0f * __builtin_fabsf(dy) < 47.0f;
}
