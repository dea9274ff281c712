#pragma once
// What movement asks of the world map beyond its layers: tests put hand-made answers here.
#include <cstdint>
#include <functional>
#include "core/service_table.h"

struct TMovementMapServices {
    // A water cell of the water object (false on dry maps and near the edge).
    std::function<bool(std::int32_t x, std::int32_t y)> isWater;

    template <class Visit>
    void ForEachSlot(Visit&& visit)
    {
        visit("isWater", isWater);
    }
};
KORVELA_SLOT_COUNT(TMovementMapServices, 1);
TMovementMapServices& MovementMapServices();
