#pragma once
// What movement asks of the world map beyond its layers: tests put hand-made answers here.
#include <cstdint>
#include <functional>
#include "core/service_table.h"

struct TMovementMapServices {
    // A water cell of the water object (false on dry maps and near the edge).
    std::function<bool(std::int32_t x, std::int32_t y)> isWater;
    // isWater over the tiles of columns x0 .. x0 + columns - 1 and rows y0 .. y0 + rows - 1, for a
    // pass-map rebuild's square: `asked` holds a byte a tile, row after row, and each that is not
    // 0 becomes 1 for a water tile and 0 for another; a 0 stays 0.
    std::function<void(std::int32_t x0, std::int32_t y0, std::int32_t columns, std::int32_t rows, std::uint8_t* asked)>
        isWaterSquare;
    // A count that moves on whenever an answer of isWater may change beside the heights it reads:
    // a pass-map rebuild worked out under one count is kept for as long as the count stands.
    std::function<std::uint64_t()> waterChanges;

    template <class Visit>
    void ForEachSlot(Visit&& visit)
    {
        visit("isWater", isWater);
        visit("isWaterSquare", isWaterSquare);
        visit("waterChanges", waterChanges);
    }
};
KORVELA_SLOT_COUNT(TMovementMapServices, 3);
TMovementMapServices& MovementMapServices();
