#pragma once
// The ground surface between the cells' reference vertices, and the per-cell shade the landscape
// is lit with. Heights feed the simulation on every machine: the arithmetic here is kept in the
// stated precisions and order (no contraction, no fast maths).
//
// Threads: reads the map layers (map_grid.h's rule). g_LightDir is written and read on the main
// thread only.
#include <cstdint>

#include "core/geometry.h"
#include "platform/types.h"

// The plane a*X + b*Y + c*Z + d = 0 of a tile triangle; d is kept apart in double.
struct TPlane {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
};

// What the two height queries return near the map's edge. Without a map (menus, films) the
// ground is flat: both return 0.
constexpr std::int32_t kEdgeHeight = 50;

extern TVector3 g_LightDir;

// Ground height under a point of the flat ground plane (map pixels without heights).
std::int32_t GetLandHeightF(float x, float y);

// What GetLandHeightF last gave at a point, the tile triangle it read it from (the cell, which of
// its two triangles, their three heights) and the plane through that triangle. A standing unit asks
// for the ground under it again and again: asked at the same point of the same map it answers from
// the heights themselves being unchanged, not from any writer's word. A moving one stays on one
// triangle for many cycles: the plane is a function of the triangle's cells and heights alone, and
// is taken up again while they are the same. Not game state: the answer is GetLandHeightF's,
// whatever the memo held. Kept within 48 bytes: it sits in every unit's record.
struct TLandHeightMemo {
    const std::uint8_t* map = nullptr; // g_pHeightMap when taken; nullptr: nothing kept
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t xBits = 0;
    std::uint32_t yBits = 0;
    std::uint16_t cellX = 0; // the flat cell under the point
    std::uint16_t cellY = 0;
    std::uint8_t heights[3] = {}; // of the triangle's base, north-east and south-east cells
    std::uint8_t shape = 0;       // which of the cell's triangles, and the plane's d (terrain.cpp)
    std::int32_t value = 0;
    TPlane plane;
};
// GetLandHeightF(x, y), kept in and answered from memo.
std::int32_t GetLandHeightF(float x, float y, TLandHeightMemo& memo);
// Ground height seen at a point of the drawn map image (map pixels, heights drawn).
std::int32_t GetLandHeight(float x, float y);

// Plane through the three height-lifted reference points (screen-image coordinates, relative to
// the first vertex).
TPlane& TriangleFromTiles(TPlane& plane, const plat::Point& cell1, const plat::Point& cell2,
                          const plat::Point& cell3, double& d);
// Plane through the three vertices placed on the flat ground plane, Z their heights.
TPlane& GetTileTriangle(TPlane& plane, const plat::Point& cell1, const plat::Point& cell2,
                        const plat::Point& cell3, double& d);
// Z of the plane at (X, Y); 0 for a plane that stands vertical.
std::int32_t PlaneHeightAt(float x, float y, double d, const TPlane& plane);

// Shade 200 for the cells of the rectangle (x0 <= x < x1, y0 <= y < y1, last map row excluded),
// then the default light.
void ResetTileShading(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1);
// Recomputes the shade byte of the rectangle's cells from their heights and the light.
void UpdateTileShading(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1);
// Cosine between the tile's normal and the light.
double ComputeTileLight(std::uint32_t poz, std::uint32_t nePoz, std::uint32_t sePoz);
