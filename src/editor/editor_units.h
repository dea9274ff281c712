#pragma once
// The editor's units mode: the units window (the side choice and a grid of the side's unit-type
// icons), the chosen type's translucent preview under the cursor (ships too) and the removal of
// every unit.
//
// Threads: main thread only.
#include <cstdint>

#include "platform/types.h"

class TContainer;
class TChoiceBox;

// The grid: up to 40 icons, 10 to a row, 40 x 40 pixels 46 apart.
constexpr std::int32_t UNITS_WINDOW_COLUMNS = 10;
constexpr std::int32_t UNITS_WINDOW_ROWS = 4;

// The icon of type t: its place in the window.
plat::Point UnitIconPlace(std::int32_t type);
// The number of unit types the side's nation has (at most 40).
std::int32_t EditorSideUnitTypes(std::uint8_t side);
// The chosen type becomes t and its pictures are asked for, so that the preview can be drawn.
void EditorSelectUnitType(std::uint8_t type);
// The side choice changed: no type is chosen and the icons are built for the new side.
void EditorUnitsPlayerChanged(TChoiceBox* box, std::int32_t x, std::int32_t y);
// The window's frame and texts, before its icons.
void EditorUnitsWindowDraw(TContainer* window);
// The chosen type under the cursor, translucent.
void EditorDrawUnitCursor();
