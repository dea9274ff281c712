#pragma once
// The editor's elliptic brush: its outline per size, the cells it covers, the heights tools that
// raise, lower, smooth and set the ground under it, the texture brush that paints one of the nine
// overlay slots of the cells' sub-areas, the brush's outline over the map, and the heights window.
//
// Threads: main thread only (the editor's frame and its windows).
#include <cstdint>

#include "platform/types.h"

class TContainer;

// ---- the outline ------------------------------------------------------------------------------------

constexpr std::uint8_t BRUSH_DEFAULT_SIZE = 4;
constexpr int BRUSH_MAX_OUTLINE_POINTS = 81;
struct TBrushOutline {
    float radiusX = 96.0f;
    float radiusY = 48.0f;
    int pointCount = 37;
    int raySteps = 12;
    float x[BRUSH_MAX_OUTLINE_POINTS] = {};
    float y[BRUSH_MAX_OUTLINE_POINTS] = {};
};
extern TBrushOutline g_BrushOutline;

// ---- the brush cells ----------------------------------------------------------------------------------

constexpr int BRUSH_MAX_CELLS = 500;
struct TBrushCell {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint8_t value = 0; // the new height, or the sub-area 1..9 of the texture brush
    std::uint8_t spare = 0;
};
struct TBrushCells {
    TBrushCell cells[BRUSH_MAX_CELLS];
    int count = 0;
    // false when the list is full; a cell listed already (with the same value for the texture
    // brush) is not listed twice.
    bool Add(std::uint16_t x, std::uint16_t y, std::uint8_t value, bool matchValue);
    bool Contains(std::uint16_t x, std::uint16_t y, std::uint8_t value, bool matchValue) const;
};
extern TBrushCells g_BrushCells;

// Left, right, top, bottom cells of the brush cells; 9999 and 0 when there are none.
struct TBrushRect {
    std::int32_t left = 9999;
    std::int32_t right = 0;
    std::int32_t top = 9999;
    std::int32_t bottom = 0;
};
extern TBrushRect g_BrushRect;
void BrushCellsBoundingRect();

// ---- the heights tools ---------------------------------------------------------------------------------

constexpr std::uint8_t HEIGHTS_TOOL_RAISE = 1;
constexpr std::uint8_t HEIGHTS_TOOL_SMOOTH = 2;
constexpr std::uint8_t HEIGHTS_TOOL_SET = 3;
extern std::uint8_t g_HeightsTool;
extern std::uint8_t g_HeightsDirection; // 0 raise, 1 lower
extern std::uint8_t g_HeightsStrength;  // 1..250
extern std::uint8_t g_HeightsSetValue;  // 1..250
extern std::uint8_t g_HeightsPreset;

// The sub-area of a tile a point lies in: dx from the tile's left corner, dy from its middle row
// (growing downwards). 1..9, or 0 for none.
std::uint8_t BrushSideCode(std::int32_t dx, std::int32_t dy);

// The brush cells under the outline around a map point of the drawn image (the cursor).
void CollectHeightsBrushCells(plat::Point cursor);
// Raises (direction 0) or lowers the brush rectangle around the centre cell with the strength.
void RaiseLowerHeights(plat::Point centreCell);
// The mean of the cell and its eight neighbours, halved toward its own height, at most 40 above
// it, within 1..250.
std::uint8_t SmoothedHeightAt(std::int32_t x, std::int32_t y);
// Refills the brush cells with the whole brush rectangle and writes each its smoothed height
// (tool 2) or the set height (tool 3).
void SetBrushCellHeights(std::uint8_t tool);
// The brush rectangle widened by 2 columns and 4 rows, within columns and rows 1 .. size - 2.
TBrushRect BrushRefreshRect();
// Reshades and rebuilds passability over the brush rectangle widened by 2 columns and 4 rows.
void RefreshAroundBrushRect();

// The texture brush around a map point of the drawn image: the outline vertices (screen pixels)
// and, with fill, the brush cells with their sub-areas.
void CollectBrushTiles(plat::Point cursor, bool fill);
extern plat::Point g_BrushVertices[BRUSH_MAX_OUTLINE_POINTS];
extern int g_BrushVertexCount;
// Whether the texture brush lists the sub-area of the cell.
bool IsEditorMarkAt(std::int32_t x, std::int32_t y, std::uint8_t value);
std::uint8_t BrushSubAreaAt(std::int32_t x, std::int32_t y, std::uint8_t value);

// The heights window's callbacks.
void OnHeightsToolChosen(std::uint8_t index);
void OnHeightsDirectionToggle();
void OnHeightsSlider(float value);
void OnHeightsPresetToggle(bool on);
