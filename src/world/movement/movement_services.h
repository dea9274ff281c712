#pragma once
// What movement asks of the world map beyond its layers: tests put hand-made answers here.
#include <cstdint>
#include <functional>
#include "core/service_table.h"

struct TMovementMapServices {
    // A water cell of the water object (false on dry maps and near the edge).
    std::function<bool(std::int32_t x, std::int32_t y)> isWater;
    // isWater over the tiles x0 .. x0 + count - 1 of row y, for a pass-map rebuild's row: each
    // entry of `asked` that is true becomes that tile's answer, a false one stays false.
    std::function<void(std::int32_t y, std::int32_t x0, std::int32_t count, bool* asked)> isWaterRow;

    template <class Visit>
    void ForEachSlot(Visit&& visit)
    {
        visit("isWater", isWater);
        visit("isWaterRow", isWaterRow);
    }
};
KORVELA_SLOT_COUNT(TMovementMapServices, 2);
TMovementMapServices& MovementMapServices();
