#include "world/map/view_geometry.h"

#include <utility>

#include "core/geometry.h"
#include "world/map/map_grid.h"
#include "world/world_events.h"

bool IsPointInLiftedTile(std::int32_t cx, std::int32_t cy, float x, float y)
{
    if (!g_pHeightMap || cx <= 1 || cy <= 1 || cx >= g_MapWidth - 1 || cy >= g_MapHeight - 1)
        return false;
    const plat::Point cell{cx, cy};
    const float lx = x - static_cast<float>(TileToPixel(cell).x);
    // Outside the tile's column span no edge can leave the point inside (every edge it crosses is
    // crossed in pairs); most tiles of the picking search end here.
    if (!(lx >= 0.0f && lx < 96.0f))
        return false;
    auto height = [](const plat::Point& c) { return static_cast<float>(g_pHeightMap[c.y * g_MapWidth + c.x]); };
    const float h0 = height(cell);
    const float hNE = height(GetNeighbourPoint(cell, 1));
    const float hE = height(GetNeighbourPoint(cell, 7));
    const float hSE = height(GetNeighbourPoint(cell, 2));
    const float ly = y - static_cast<float>(cy * kRowStep - kRowStep);
    const TPointF quad[4] = {{0.0f, 24.0f - h0}, {48.0f, -hNE}, {96.0f, 24.0f - hE}, {48.0f, 48.0f - hSE}};
    bool inside = false;
    for (int i = 0; i < 4; ++i) {
        const TPointF& p = quad[i];
        const TPointF& q = quad[(i + 1) % 4];
        if ((p.y <= ly) == (q.y <= ly))
            continue;
        const float edgeX = p.x + (ly - p.y) * (q.x - p.x) / (q.y - p.y);
        if (lx < edgeX)
            inside = !inside;
    }
    return inside;
}

void GetCellFromPoint(float x, float y, plat::Point& out)
{
    const plat::Point flat = PixelToFlatCell(x, y);
    out = flat;
    // A cell lower on the screen, lifted by its height, covers the cells above it: the search
    // starts 14 rows below and the first (lowest) hit wins.
    for (std::int32_t k = 14; k >= 0; k -= 2) {
        const std::int32_t r = flat.y + k;
        if (IsPointInLiftedTile(flat.x, r, x, y)) {
            out = {flat.x, r};
            return;
        }
        const std::int32_t firstX = (r & 1) ? flat.x : flat.x - 1;
        for (std::int32_t cx : {firstX, firstX + 1}) {
            if (IsPointInLiftedTile(cx, r + 1, x, y)) {
                out = {cx, r + 1};
                return;
            }
        }
    }
}

void PostMapRedraw(const TCellSpan& span)
{
    TWorldEvent event;
    event.kind = TWorldEventKind::MapChanged;
    event.x = span.left;
    event.y = span.top;
    event.value = span.right;
    event.id = static_cast<std::uint32_t>(span.bottom);
    PostWorldEvent(std::move(event));
}

TCellSpan MapRedrawSpan(const TWorldEvent& event)
{
    return {event.x, event.y, event.value, static_cast<std::int32_t>(event.id)};
}
