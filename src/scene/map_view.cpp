/*
 * Holds the position of the map view in cells and in pixels, and draws the overlays placed by it:
 * house bars, rally flags and arrows. Changes that make the picture stale set a shared dirty flag;
 * nothing is redrawn until ScrollMap runs, which consumes the flag and hands a direction code to
 * the bound RenderMapView. ScrollMap also recomputes the pixel origin and the cursor's map
 * position under g_InputLock, and the overlays subtract that origin to reach screen coordinates.
 * The view size must be set before scrolling, since the scroll limits depend on it. Drawing goes
 * through the service table, and a pass whose slots are unbound draws nothing.
 */
#include "scene/map_view.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/app_state.h"
#include "devices/cursor_state.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "devices/mouse.h"
#include "scene/static_layer.h"
#include "world/combat/effects.h"
#include "world/map/map_grid.h"
#include "world/movement/directions.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/parameter_files.h"

// A request for a full redraw, raised from several places and cleared by ScrollMap, so any number
// of requests between two scrolls costs one redraw.
std::uint8_t g_bMapViewDirty = 0;
std::uint8_t g_ScrollFlag = 0;
std::uint16_t g_ViewX = 0;
std::uint16_t g_ViewY = 0;
std::uint16_t g_ViewCols = 0;
std::uint16_t g_ViewRows = 0;
std::uint8_t g_ViewRowToggle = 0;
// Cell width is (scale + 1) * 48 pixels, so the starting value 1 gives 96.
std::uint8_t g_ViewColumnScale = 1;
std::int32_t g_CursorMapX = 0;
std::int32_t g_CursorMapY = 0;
std::uint16_t g_CursorCellX = 0;
std::uint16_t g_CursorCellY = 0;

// Two parallel vectors: entry i of rects belongs to entry i of houses.
THouseBarSegments g_HouseBarSegments;

// The margin is 6 columns and 30 rows on each side, half-open at the far edge. With g_ViewX 10 and
// 11 columns, x from 4 to 26 passes. The unsigned origin is promoted to int, so near the map's
// corner the lower bound goes negative instead of wrapping.
bool IsCellNearView(std::int32_t x, std::int32_t y)
{
    return x >= g_ViewX - 6 && x < g_ViewX + g_ViewCols + 6 && y >= g_ViewY - 30 && y < g_ViewY + g_ViewRows + 30;
}

// Both ends are inclusive, so a span that only touches the column or row just past the view still
// counts.
void RedrawMapSpan(const TCellSpan& span)
{
    if (span.left <= g_ViewX + g_ViewCols && span.right >= g_ViewX && span.top <= g_ViewY + g_ViewRows
        && span.bottom >= g_ViewY)
        g_bMapViewDirty = 1;
}

// Cycles through three states: land pass, ship pass, neither, then land again. The land flag is
// tested first, so if both were set the ship pass comes next.
void ToggleViewMode()
{
    if (g_bShowLandPass) {
        g_bShowLandPass = 0;
        g_bShowShipPass = 1;
    } else if (g_bShowShipPass) {
        g_bShowShipPass = 0;
    } else {
        g_bShowLandPass = 1;
    }
    g_bMapViewDirty = 1;
}

namespace {

constexpr std::uint32_t kBarGrey = 0xFF808080;
constexpr std::uint32_t kArrowYellow = 0xFFFFFF00;
constexpr std::uint16_t kPortHouseType = 22;
constexpr float kPi = 3.14159265358979f;

// Shared by every rally flag of a frame (main thread).
float g_FlagFrame = 0.0f;

// The map point of a point of the arrow's own frame (+y from the start toward the end).
TPointF ArrowPoint(float ox, float oy, float angle, float lx, float ly)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {ox + lx * c - ly * s, oy + lx * s + ly * c};
}

// Uses the pixel origin that ScrollMap last stored, so arrow points stay in map pixels until this
// last step.
TPointF ToScreen(const TPointF& p)
{
    return {p.x - static_cast<float>(g_ViewPixelX), p.y - static_cast<float>(g_ViewPixelY)};
}

// Head at the end point, shaft from the two side points of the start to the head's inner
// points, tail from the same side points to the point 40 ahead of the start.
void DrawArrowShape(float sx, float sy, float ex, float ey, float angle)
{
    TMapViewServices& services = MapViewServices();
    if (!KORVELA_BOUND(services, DrawLine))
        return;
    // Offsets from the tip, which is the middle point; negative y lies back toward the start. The
    // head is 24 wide and 34 long, and its first and last points are where the shaft joins.
    const float head[5][2] = {{-5.0f, -27.0f}, {-12.0f, -34.0f}, {0.0f, 0.0f}, {12.0f, -34.0f}, {5.0f, -27.0f}};
    TPointF h[5];
    for (int i = 0; i < 5; ++i)
        h[i] = ToScreen(ArrowPoint(ex, ey, angle, head[i][0], head[i][1]));
    // Four lines leave the head open between its inner points, where the shaft enters. The shaft
    // narrows from 30 pixels wide at the start to 10 there.
    for (int i = 0; i < 4; ++i)
        services.DrawLine(h[i], h[i + 1], kArrowYellow);
    const TPointF left = ToScreen(ArrowPoint(sx, sy, angle, -15.0f, 0.0f));
    const TPointF right = ToScreen(ArrowPoint(sx, sy, angle, 15.0f, 0.0f));
    const TPointF tail = ToScreen(ArrowPoint(sx, sy, angle, 0.0f, 40.0f));
    services.DrawLine(left, h[0], kArrowYellow);
    services.DrawLine(right, h[4], kArrowYellow);
    services.DrawLine(left, tail, kArrowYellow);
    services.DrawLine(right, tail, kArrowYellow);
}

} // namespace

bool DrawViewQuad(const TScreenQuad& quad, plat::Texture* texture)
{
    if (!g_pD3DDevice)
        return false;
    g_pD3DDevice->SetTexture(0, texture);
    return g_pD3DDevice->DrawPrimitive(plat::PrimitiveType::TriangleStrip, quad.data(), 4, 0);
}

bool DrawViewLine(const TPointF& a, const TPointF& b, std::uint32_t color)
{
    if (!g_pD3DDevice)
        return false;
    g_pD3DDevice->SetTexture(0, g_pWhiteTexture);
    // The two template vertices supply the fields not set here; the end points travel separately
    // to DrawLine2D.
    TScreenVertex line[2] = {g_SpriteQuadTemplate[0], g_SpriteQuadTemplate[1]};
    for (TScreenVertex& v : line) {
        v.z = 0.0f;
        v.diffuse = color;
    }
    return DrawLine2D(a, b, line);
}

// The table is built on the first call and the same one is returned afterwards, so a slot bound
// through this reference is seen by every function here.
TMapViewServices& MapViewServices()
{
    static TMapViewServices services;
    return services;
}

// The columns cover the width in 96-pixel cells, rounded up: 1024 / 96 is 10.7, giving 11, and
// 1280 / 96 is 13.3, giving 14. Any other width keeps the previous size, which is zero at start.
void SetViewSizeByScreen()
{
    switch (g_ScreenWidth) {
    case 1024:
        g_ViewCols = 11;
        g_ViewRows = 34;
        break;
    case 1152:
        g_ViewCols = 12;
        g_ViewRows = 38;
        break;
    case 1280:
        g_ViewCols = 14;
        g_ViewRows = g_ScreenHeight == 1024 ? 44 : 42;
        break;
    default:
        break;
    }
}

// Only the signs matter. Above 2, odd codes move up and even codes move down, which ScrollMap
// relies on when it shifts the depth base.
std::uint8_t ScrollDirection(std::int32_t dx, std::int32_t dy)
{
    if (dx == 0 && dy == 0)
        return 0;
    if (dy == 0)
        return dx < 0 ? 1 : 2;
    if (dx == 0)
        return dy < 0 ? 3 : 4;
    if (dx < 0)
        return dy < 0 ? 5 : 6;
    return dy < 0 ? 7 : 8;
}

// One dy step moves two rows, one dx step one column. A call with (0, 0) moves nothing but still
// clamps the origin, refreshes the cursor cell and serves a pending redraw.
void ScrollMap(std::int32_t dx, std::int32_t dy)
{
    const TMapViewServices& services = MapViewServices();
    if (!g_pObjectMap || !g_pHeightMap
        || (KORVELA_BOUND(services, FrontWindowOpen) && services.FrontWindowOpen()))
        return;
    {
        std::lock_guard lock(g_InputLock);
        // Flips on any vertical request, even one that the limits below cancel.
        if (dy != 0)
            g_ViewRowToggle ^= 1;
        std::int32_t row = static_cast<std::int32_t>(g_ViewY) + 2 * dy;
        std::int32_t column = static_cast<std::int32_t>(g_ViewX) + dx;
        // The last origin keeps 10 rows and 2 columns of map beyond the view: a height of 200 with
        // 34 visible rows stops at row 156. Passing a limit marks the view dirty, because the
        // distance really moved no longer matches the requested direction.
        const std::int32_t lastRow = static_cast<std::int32_t>(g_MapHeight) - g_ViewRows - 10;
        const std::int32_t lastColumn = static_cast<std::int32_t>(g_MapWidth) - g_ViewCols - 2;
        if (row > lastRow) {
            row = lastRow;
            g_bMapViewDirty = 1;
        }
        if (column > lastColumn) {
            column = lastColumn;
            g_bMapViewDirty = 1;
        }
        // A map smaller than the view and its margins puts the bounds above below zero; the
        // origin is unsigned and would wrap to the far side of the map.
        if (row < 0) {
            row = 0;
            g_bMapViewDirty = 1;
        }
        if (column < 0) {
            column = 0;
            g_bMapViewDirty = 1;
        }
        g_ViewX = static_cast<std::uint16_t>(column);
        g_ViewY = static_cast<std::uint16_t>(row);
        g_ViewPixelX = (g_ViewColumnScale + 1) * column * 48;
        g_ViewPixelY = row * kRowStep;
        g_ViewPixelRight = g_ViewPixelX + g_ScreenWidth;
        g_ViewPixelBottom = g_ViewPixelY + g_ScreenHeight;
        // The map slides under a mouse that may be still, so its map point and cell must follow
        // the new origin.
        g_CursorMapX = g_ViewPixelX + g_MouseX;
        g_CursorMapY = g_ViewPixelY + g_MouseY;
        plat::Point cell;
        GetCellFromPoint(static_cast<float>(g_CursorMapX), static_cast<float>(g_CursorMapY), cell);
        g_CursorCellX = static_cast<std::uint16_t>(cell.x);
        g_CursorCellY = static_cast<std::uint16_t>(cell.y);
    }
    std::uint8_t direction = ScrollDirection(dx, dy);
    // A dirty view replaces the direction with 0, which also leaves the depth base unshifted
    // below.
    if (g_bMapViewDirty) {
        g_bMapViewDirty = 0;
        direction = 0;
    }
    if (direction == 3 || direction == 5 || direction == 7)
        g_ViewDepthBase = static_cast<std::int16_t>(g_ViewDepthBase - 48);
    else if (direction == 4 || direction == 6 || direction == 8)
        g_ViewDepthBase = static_cast<std::int16_t>(g_ViewDepthBase + 48);
    // Called after the lock's scope has ended, so rendering does not hold g_InputLock.
    if (KORVELA_BOUND(MapViewServices(), RenderMapView))
        MapViewServices().RenderMapView(direction);
}

// Each bar is 3 pixels high and sits directly above y1 of its rectangle. Houses whose fields can't
// be read and bars wholly off screen are skipped.
void DrawHouseBars()
{
    TMapViewServices& services = MapViewServices();
    const std::size_t count = std::min(g_HouseBarSegments.rects.size(), g_HouseBarSegments.houses.size());
    if (!KORVELA_BOUND(services, DrawQuad) || !KORVELA_BOUND(services, HouseFields))
        return;
    for (std::size_t i = 0; i < count; ++i) {
        const TBarRect& r = g_HouseBarSegments.rects[i];
        THouseMapFields house;
        if (!services.HouseFields(g_HouseBarSegments.houses[i], house))
            continue;
        const float left = static_cast<float>(r.x1 - g_ViewPixelX);
        const float right = static_cast<float>(r.x2 - g_ViewPixelX);
        const float top = static_cast<float>(r.y1 - 3 - g_ViewPixelY);
        const float bottom = static_cast<float>(r.y1 - g_ViewPixelY);
        if (bottom < 1.0f || top >= g_ScreenHeight || left >= g_ScreenWidth || right < 1.0f)
            continue;
        float fraction = 0.0f;
        // A nonzero state counts down toward completion: state 30 of a total of 120 fills 0.75 of
        // the bar. With state 0 the bar shows strength instead. A zero total or maximum leaves it
        // empty.
        if (house.state != 0)
            fraction = house.buildTotal ? 1.0f - static_cast<float>(house.state) / house.buildTotal : 0.0f;
        else if (house.maxStrength > 0.0f)
            fraction = house.strength / house.maxStrength;
        // A damaged record or a state past its total must not draw outside the bar.
        fraction = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
        const float z = ClampedDepth(static_cast<float>(g_ViewDepthBase) + 1024.0f + static_cast<float>(r.y1));
        TScreenQuad q = g_SpriteQuadTemplate;
        auto place = [&](float x0, float x1, std::uint32_t color) {
            const float xs[4] = {x0, x1, x0, x1};
            const float ys[4] = {top, top, bottom, bottom};
            for (int k = 0; k < 4; ++k) {
                q[k].x = xs[k];
                q[k].y = ys[k];
                q[k].z = z;
                q[k].diffuse = color;
            }
            services.DrawQuad(q, g_pWhiteTexture);
        };
        // Grey covers the full width first; the owner's colour then goes over its left part at the
        // same depth, so the order matters.
        place(left, right, kBarGrey);
        place(left, left + (right - left) * fraction, GetPlayerColorD3D(house.owner));
    }
}

void DrawRallyFlag(THouse* house)
{
    TMapViewServices& services = MapViewServices();
    THouseMapFields fields;
    if (!services.HouseFields || !services.HouseFields(house, fields))
        return;
    const float x = fields.rallyX;
    const float y = fields.rallyY;
    if (fields.type == kPortHouseType) {
        // The effect is requested on one frame in ten, and a port draws no flag.
        if (g_FrameCounter % 10 == 1 && KORVELA_BOUND(services, PortRallyEffect))
            services.PortRallyEffect(x, y);
        return;
    }
    const plat::Point flat = PixelToFlatCell(x, y);
    int offset = 0;
    if (IsTileInMap(flat) && g_pObjectMap) {
        const std::uint16_t code = g_pObjectMap[flat.y * g_MapWidth + flat.x];
        if (code >= kObjectAnimatedFirst && code <= kObjectAnimatedLast)
            offset = 30;
    }
    // Land height is subtracted from y, so the flag stands higher on the screen on raised ground.
    const float ground = y - static_cast<float>(GetLandHeightF(x, y));
    const int frame = std::clamp(static_cast<int>(g_FlagFrame), 0, FLAG_FRAME_COUNT - 1);
    // Advances per flag drawn, not per frame: each picture lasts two calls and the loop takes
    // sixteen. The restart value 0.001 truncates to picture 0.
    g_FlagFrame += 0.5f;
    if (g_FlagFrame >= 8.0f)
        g_FlagFrame = 0.001f;
    if (!KORVELA_BOUND(services, DrawSprite))
        return;
    services.DrawSprite(x, ground, TSpriteFrame{g_pFlagClothTex[frame], 32, 32}, GetPlayerColorD3D(MyPlayer), offset);
    services.DrawSprite(x, ground, TSpriteFrame{g_pFlagStaffTex[frame], 32, 32}, 0, offset);
}

void DrawOrderArrow(float x1, float y1, float x2, float y2)
{
    // The arrow's own axis is +y, a quarter turn from atan2's zero, hence the subtraction. A drag
    // straight right gives -pi/2, stored as 3pi/2, and ArrowPoint then maps +y to +x.
    float angle = std::atan2(y2 - y1, x2 - x1) - kPi / 2.0f;
    if (angle < 0.0f)
        angle += 2.0f * kPi;
    DrawArrowShape(x1, y1, x2, y2, angle);
}

// The second point only selects a direction; the drawn length comes from the length argument, so
// 100 puts the tip 130 pixels from the start.
void DrawOrientationArrow(float x1, float y1, float x2, float y2, float length)
{
    const std::uint8_t direction = GetOrientToPoint(x1, y1, x2, y2);
    // Direction 0 gives pi, pointing up the screen; each further step turns the arrow by 45
    // degrees, and 2 points left.
    const float angle = kPi - static_cast<float>(direction) * kPi / 4.0f;
    const TPointF head = ArrowPoint(x1, y1, angle, 0.0f, length / 2.0f + 80.0f);
    DrawArrowShape(x1, y1, head.x, head.y, angle);
}
