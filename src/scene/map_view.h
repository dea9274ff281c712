#pragma once
// The map view: the window of the map the screen shows, its size per screen mode, scrolling, the
// map point and cell under the cursor, picking with heights, and the small overlays of the map
// scene (house bars, rally flag, order arrows).
//
// Threads: the view origin, its pixel rectangle and the cursor's map point and cell are written
// under g_InputLock (by ScrollMap on the main thread and by the mouse thread when the cursor
// moves); the main thread reads them freely, other threads under g_InputLock. The rest is main
// thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/service_table.h"
#include "devices/quads.h"
#include "platform/types.h"
#include "world/map/map_grid.h"
#include "world/map/terrain.h"
#include "world/map/view_geometry.h"
#include "world/units/house.h"

class THouse;
namespace plat {
class Texture;
}

// The next view rebuild must be complete.
extern std::uint8_t g_bMapViewDirty;
extern std::uint8_t g_ScrollFlag; // 0 none, 1 mouse at an edge, 2 scrolling keys, 10 centring

// The view origin in cells (its pixel origin and depth base are the devices', devices/quads.h):
// main thread writes under g_InputLock (the mouse thread
// reads it). The row moves in steps of 2, so its parity never changes while scrolling.
extern std::uint16_t g_ViewX;
extern std::uint16_t g_ViewY;
// View size in cells (by screen mode).
extern std::uint16_t g_ViewCols;
extern std::uint16_t g_ViewRows;
// Flips on every vertical scroll.
extern std::uint8_t g_ViewRowToggle;
// The pixel origin is (scale + 1) * 48 * g_ViewX.
extern std::uint8_t g_ViewColumnScale;
// The map pixel point under the mouse cursor, and the cell picked there. Under g_InputLock (the
// mouse thread writes them).
extern std::int32_t g_CursorMapX;
extern std::int32_t g_CursorMapY;
extern std::uint16_t g_CursorCellX;
extern std::uint16_t g_CursorCellY;

// Whether the cell lies within the view widened by 6 cells sideways and 30 rows up and down.
bool IsCellNearView(std::int32_t x, std::int32_t y);
// Marks the view for a complete rebuild when the span of cells meets it.
void RedrawMapSpan(const TCellSpan& span);

// The view's size in cells from the screen size; other widths leave it as it is.
void SetViewSizeByScreen();
// Moves the view by dx columns and 2 * dy rows and rebuilds it.
void ScrollMap(std::int32_t dx, std::int32_t dy);
// Direction code ScrollMap hands to the view rebuild: 0 complete, 1..8 by the signs of dx, dy.
std::uint8_t ScrollDirection(std::int32_t dx, std::int32_t dy);

// Cycles the passability overlays: none, land, ship, none.
void ToggleViewMode();

// The untextured look: bound for bars and lines (created and released with the map's resources).
extern plat::Texture* g_pWhiteTexture;

// The house bars gathered by the view rebuild: rectangles in map pixels and their houses.
struct TBarRect {
    std::int32_t x1;
    std::int32_t y1;
    std::int32_t x2;
    std::int32_t y2;
};
struct THouseBarSegments {
    std::vector<TBarRect> rects;
    std::vector<THouse*> houses;
};
extern THouseBarSegments g_HouseBarSegments;

void DrawHouseBars();
void DrawRallyFlag(THouse* house);
void DrawOrderArrow(float x1, float y1, float x2, float y2);
void DrawOrientationArrow(float x1, float y1, float x2, float y2, float length);

// What the view calls beyond the map: the static layer's rebuild and the drawing of the overlays.
// The game's wiring binds the real services; tests put recording stand-ins here.
struct TMapViewServices {
    std::function<void(std::uint8_t direction)> RenderMapView;
    // A screen quad with its texture (null: untextured).
    std::function<bool(const TScreenQuad& quad, plat::Texture* texture)> DrawQuad;
    // A 2-D line between two screen points.
    std::function<bool(const TPointF& a, const TPointF& b, std::uint32_t color)> DrawLine;
    // An upright sprite standing at a map point (DrawUprightSprite's arguments).
    std::function<bool(float x, float y, const TSpriteFrame& frame, std::uint32_t color, int heightOffset)>
        DrawSprite;
    // The port's rally point effect.
    std::function<void(float x, float y)> PortRallyEffect;
    // What the overlays read of a house.
    std::function<bool(const THouse* house, THouseMapFields& out)> HouseFields;
    // Whether a full-screen front-end window stands over the map, which then does not scroll.
    std::function<bool()> FrontWindowOpen;

    template <class Visit>
    void ForEachSlot(Visit&& visit)
    {
        visit("RenderMapView", RenderMapView);
        visit("DrawQuad", DrawQuad);
        visit("DrawLine", DrawLine);
        visit("DrawSprite", DrawSprite);
        visit("PortRallyEffect", PortRallyEffect);
        visit("HouseFields", HouseFields);
        visit("FrontWindowOpen", FrontWindowOpen);
    }
};
KORVELA_SLOT_COUNT(TMapViewServices, 7);
TMapViewServices& MapViewServices();
// The view's own drawers of a quad and of a 2-D line on the device (false without one).
bool DrawViewQuad(const TScreenQuad& quad, plat::Texture* texture);
bool DrawViewLine(const TPointF& a, const TPointF& b, std::uint32_t color);
