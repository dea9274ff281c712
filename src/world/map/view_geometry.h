#pragma once
// Which cell a map pixel point shows once the ground is lifted by its heights. It depends on the
// map alone, not on where the view stands, so the world's orders and the scene's picking share it.
#include <cstdint>

#include "platform/types.h"

// The cell whose height-lifted tile is seen at the map pixel point. Reads the map only.
void GetCellFromPoint(float x, float y, plat::Point& out);
// Whether the point lies inside the cell's lifted tile; false for cells on the map's border.
bool IsPointInLiftedTile(std::int32_t cx, std::int32_t cy, float x, float y);

// A span of cells, both ends included.
struct TCellSpan {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};
// Tells the scene that what the map shows over the span changed; the scene rebuilds its kept
// picture of the map after the cycle if the span meets its view.
void PostMapRedraw(const TCellSpan& span);
// The span a MapChanged event carries.
struct TWorldEvent;
TCellSpan MapRedrawSpan(const TWorldEvent& event);
