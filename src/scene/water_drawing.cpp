// Water drawing in two stages that meet in the depth buffer. The static layer's rebuild draws the
// water's shape (whole cells and coast polygons) with a plain texture and builds the shore-line
// quads; every frame the animated water is drawn over each visible water cell with the depth test
// EQUAL, so it shows only inside that shape. Both stages take z from the screen row by one rule.
#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "devices/animation.h"
#include "devices/cursor_state.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "platform/texture.h"
#include "scene/map_view.h"
#include "world/map/water.h"

namespace {

constexpr std::uint32_t kCmpEqual = 3;
constexpr std::uint32_t kCmpLessEqual = 4;
constexpr std::uint32_t kBlendOne = 2;
constexpr std::uint32_t kBlendInvSrcAlpha = 6;
// Half the width of a shore strip across the shore, in pixels. AddShoreLines puts 16 on either
// side of an edge, so a strip is 32 wide.
constexpr float kShoreHalfWidth = 16.0f;

// The corners go top-left, top-right, bottom-left, bottom-right, the order a four-vertex triangle
// strip needs. Fields not set here keep the template's values. The two upper corners share one z
// and the two lower ones another, so depth slopes down the quad.
TScreenQuad QuadAt(float x0, float y0, float x1, float y1)
{
    TScreenQuad q = g_SpriteQuadTemplate;
    const float xs[4] = {x0, x1, x0, x1};
    const float ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        q[i].x = xs[i];
        q[i].y = ys[i];
        q[i].z = WaterDepth(ys[i]);
    }
    return q;
}

void DrawStrip(const TScreenQuad& q)
{
    g_pD3DDevice->DrawPrimitive(plat::PrimitiveType::TriangleStrip, q.data(), 4, kDrawWait);
}

// The visible cell's grid index, or false when it lies past the grid.
bool VisibleCell(const TWaterMap& w, std::int32_t c, std::int32_t r, std::int32_t& column, std::int32_t& row)
{
    // g_ViewX advances two water columns a step and g_ViewY one row: with g_ViewX at 10, screen
    // column 3 is grid column 23.
    column = 2 * static_cast<std::int32_t>(g_ViewX) + c;
    row = static_cast<std::int32_t>(g_ViewY) + r;
    // The column test keeps a cell past the right edge from being read as one at the start of the
    // next row. A negative row turns into a huge unsigned number and fails the count test.
    return column < w.m_Width && static_cast<std::uint64_t>(row) * w.m_Width + column < w.m_CellCount;
}

// Calls f(c, r, column, row, cell) for every visible cell that is not land, row by row.
template <class F> void ForEachVisibleWater(const TWaterMap& w, F&& f)
{
    for (std::int32_t r = 0; r < w.m_VisibleRows; ++r)
        for (std::int32_t c = 0; c < w.m_VisibleCols; ++c) {
            std::int32_t column = 0, row = 0;
            if (!VisibleCell(w, c, r, column, row))
                continue;
            const std::uint16_t cell = w.Cell(column, row);
            if (cell != 0)
                f(c, r, column, row, cell);
        }
}

// Takes cell-relative points. AddShoreLines uses it to tell sides that run along the cell's edge
// from real shore.
bool OnCellBorder(const TCoastPoint& p)
{
    return p.x == 0 || p.x == WATER_CELL_WIDTH || p.y == 0 || p.y == WATER_CELL_HEIGHT;
}

} // namespace

// The EQUAL test in DrawWater passes only where a new z matches the stored one exactly. Any change
// to this sum must therefore reach QuadAt, the coast polygons and the shore corners together,
// which it does as long as they all call this function.
float WaterDepth(float y)
{
    return ClampedDepth(y + static_cast<float>(g_ViewDepthBase) + 1024.0f + 110.0f);
}

// Gives the texture coordinates of a cell's top-left corner; DrawWater adds one step for the
// opposite sides. The cell's number is folded into a period of about a third of the view, so the
// coordinates stay small wherever the view is. With 24 visible columns the period is 8: at view
// column 10, cell 5 gives a = 15, one period is taken off and u is 7 steps.
void WaterTexCoords(const TWaterMap& water, std::int32_t c, std::int32_t r, std::uint8_t look, float& u, float& v)
{
    const int cols = water.m_VisibleCols, rows = water.m_VisibleRows;
    const double viewCol = g_ViewX, viewRow = g_ViewY;
    const double a = viewCol - std::floor(viewCol / cols) + c;
    const double b = viewRow - std::floor(viewRow / rows) + r;
    const float ku = cols * 0.33333334f, kv = rows * 0.33333334f;
    // With fewer than three visible cells the third truncates to 0, and the divisions below would
    // be by zero; 1 is the least period.
    const double tu = std::max(1.0, std::trunc(static_cast<double>(ku)));
    const double tv = std::max(1.0, std::trunc(static_cast<double>(kv)));
    // Look 2 takes twice the step, so its texture repeats twice as often. DrawWater computes the
    // same doubled step for the far corners; the two must agree or neighbouring cells would not
    // join.
    const float su = water.m_TexStepU * (look == 2 ? 2.0f : 1.0f);
    const float sv = water.m_TexStepV * (look == 2 ? 2.0f : 1.0f);
    u = static_cast<float>((a - std::floor(a / tu) * ku) * su);
    v = static_cast<float>((b - std::floor(b / tv) * kv) * sv);
}

// Tells which visible cells a partial rebuild leaves as they are; the caller draws the shape of
// the others. A false result leaves kept unset and means that every cell is drawn.
bool WaterKeptRect(std::uint8_t direction, int cols, int rows, plat::Rect& kept)
{
    // Inclusive bounds, kept in left/top/right/bottom.
    const int lastC = cols - 1, lastR = rows - 1;
    // Cases 1 to 4 open up one side: two columns at the left, four at the right, two rows at the
    // top, four at the bottom. Cases 5 to 8 join two neighbouring sides. With 24 columns, case 2
    // keeps 0 to 19 and redraws 20 to 23. In a view of fewer than five columns the right bound is
    // negative, so nothing is kept.
    switch (direction) {
    case 1: kept = {2, 0, lastC, lastR}; return true;
    case 2: kept = {0, 0, cols - 5, lastR}; return true;
    case 3: kept = {0, 2, lastC, lastR}; return true;
    case 4: kept = {0, 0, lastC, rows - 5}; return true;
    case 5: kept = {2, 2, lastC, lastR}; return true;
    case 6: kept = {2, 0, lastC, rows - 5}; return true;
    case 7: kept = {0, 2, cols - 5, lastR}; return true;
    case 8: kept = {0, 0, cols - 5, rows - 5}; return true;
    default: return false;
    }
}

int TWaterMap::CoastLineCount() const
{
    int n = 0;
    for (const TCoastLineBlock* b = &m_CoastLines; b; b = b->next.get())
        n += b->used;
    return n;
}

void TWaterMap::PushCoastLine(const TCoastLine& line)
{
    TCoastLineBlock* block = &m_CoastLines;
    // Blocks fill in chain order, and a new one is linked only when the last is full. The first
    // block is a member of the map, so a short shore needs no allocation.
    while (block->used == COAST_LINE_BLOCK) {
        if (!block->next)
            block->next = std::make_unique<TCoastLineBlock>();
        block = block->next.get();
    }
    block->lines[block->used++] = line;
}

// Turns the outline of a coast cell into shore strips. Each side of each arc is cut back where
// another arc of the zone covers it, sides along the cell's edge are left out, and the rest become
// turned quads in screen coordinates. Since the positions are on screen, they hold only for the
// view they were built for.
void TWaterMap::AddShoreLines(std::int32_t column, std::int32_t row, float screenX, float screenY)
{
    const std::uint16_t zoneIndex = Cell(column, row) & WATER_ZONE_MASK;
    // The zone number comes from the map's cell, so it is checked against both the fixed count and
    // the zones actually held before it is used as an index.
    if (zoneIndex >= CoastZoneCount || zoneIndex >= m_Zones.size())
        return;
    const TCoastZone& zone = m_Zones[zoneIndex];
    for (std::size_t ai = 0; ai < zone.arcs.size(); ++ai) {
        const TCoastArc& arc = zone.arcs[ai];
        const std::size_t n = arc.points.size();
        if (n < 3)
            continue;
        for (std::size_t i = 0; i < n; ++i) {
            const TCoastPoint& q0 = arc.points[i];
            // The modulo joins the last point to the first, closing the outline.
            const TCoastPoint& q1 = arc.points[(i + 1) % n];
            plat::Point p0{q0.x, q0.y}, p1{q1.x, q1.y};
            bool dropped = false;
            for (std::size_t oi = 0; oi < zone.arcs.size() && !dropped; ++oi) {
                const TCoastArc& other = zone.arcs[oi];
                if (oi == ai || other.points.size() < 3)
                    continue;
                // Only the two ends are tested: both inside drops the side, one inside trims it,
                // none leaves it whole. p0 and p1 keep their trimmed values, so the next arc is
                // tested against what is left.
                const bool in0 = IsPointInArc(other, p0.x, p0.y), in1 = IsPointInArc(other, p1.x, p1.y);
                if (in0 && in1) {
                    dropped = true;
                } else if (in0 || in1) {
                    // Keep the part outside the other arc: from the crossing to the outer end.
                    const std::size_t m = other.points.size();
                    for (std::size_t k = 0; k < m; ++k) {
                        const plat::Point e0{other.points[k].x, other.points[k].y};
                        const plat::Point e1{other.points[(k + 1) % m].x, other.points[(k + 1) % m].y};
                        plat::Point hit;
                        if (SegmentsIntersect(p0, p1, e0, e1, hit)) {
                            (in0 ? p0 : p1) = hit;
                            break;
                        }
                    }
                }
            }
            if (dropped)
                continue;
            const TCoastPoint c0{static_cast<std::uint8_t>(p0.x), static_cast<std::uint8_t>(p0.y)};
            const TCoastPoint c1{static_cast<std::uint8_t>(p1.x), static_cast<std::uint8_t>(p1.y)};
            // Tested after the trimming, on the final ends. A side such as (0, 0) to (0, 24)
            // follows the cell's edge, where the polygon is closed against the neighbouring cell,
            // and gets no strip.
            if (OnCellBorder(c0) && OnCellBorder(c1))
                continue;

            const float x0 = screenX + p0.x, y0 = screenY + p0.y;
            const float x1 = screenX + p1.x, y1 = screenY + p1.y;
            const float mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
            const float len = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
            // 1.57 stands for a quarter turn. Together with the sine for x and the cosine for y
            // below, it turns the corner offsets so that their long axis lies along the edge.
            const double angle = 1.57 - std::atan2(static_cast<double>(y0 - y1), static_cast<double>(x0 - x1));
            // The offsets are a full edge length to each side of the middle, so a strip is twice
            // as long as its edge and overlaps its neighbours. An edge from (0, 0) to (10, 0)
            // gives, nearly, x from -5 to 15 and y from -16 to 16, with corners 0 and 1 at y =
            // -16. Walking the edge the other way puts those corners on the other side, so the
            // order of an arc's points decides which way the texture faces.
            const float dxs[4] = {len, -len, len, -len};
            const float dys[4] = {-kShoreHalfWidth, -kShoreHalfWidth, kShoreHalfWidth, kShoreHalfWidth};
            TCoastLine line;
            for (int k = 0; k < 4; ++k) {
                const double r = std::sqrt(static_cast<double>(dxs[k]) * dxs[k] + static_cast<double>(dys[k]) * dys[k]);
                const double b = std::atan2(static_cast<double>(dys[k]), static_cast<double>(dxs[k]));
                line.x[k] = static_cast<float>(mx + r * std::sin(b + angle));
                line.y[k] = static_cast<float>(my + r * std::cos(b + angle));
                // Each corner takes z from its own row after turning, not from the edge's middle,
                // so a slanted strip follows the same depth slope as the water.
                line.z[k] = WaterDepth(line.y[k]);
            }
            line.x0 = x0;
            line.y0 = y0;
            PushCoastLine(line);
        }
    }
}

// Rebuilds what depends on the view: the water's shape in the static layer, the shore strips and
// the list of light spots. Only the drawing of the shape can be partial; strips and spots are made
// anew for the whole view, and also when there is no device.
void TWaterMap::BuildWaterFromMap(std::uint8_t direction)
{
    FreeCoastLines();
    m_bCoastEdit = 0;
    // A changed map may differ inside the kept cells too, so direction 0, which keeps nothing,
    // forces a full redraw.
    if (g_bMapViewDirty)
        direction = 0;
    const bool draw = g_pD3DDevice != nullptr;
    if (draw)
        g_pD3DDevice->SetTexture(0, KORVELA_BOUND(g_WaterServices, plainTexture) ? g_WaterServices.plainTexture() : nullptr);
    plat::Rect kept;
    const bool hasKept = WaterKeptRect(direction, m_VisibleCols, m_VisibleRows, kept);
    auto inKept = [&](std::int32_t c, std::int32_t r) {
        // hasKept is tested first because kept holds no values when there is no kept part.
        return hasKept && c >= kept.left && c <= kept.right && r >= kept.top && r <= kept.bottom;
    };
    ForEachVisibleWater(*this, [&](std::int32_t c, std::int32_t r, std::int32_t column, std::int32_t row,
                               std::uint16_t cell) {
        const float sx = static_cast<float>(c * WATER_CELL_WIDTH), sy = static_cast<float>(r * WATER_CELL_HEIGHT);
        if (!(cell & WATER_COAST_BIT)) {
            if (!inKept(c, r) && draw)
                DrawStrip(QuadAt(sx, sy, sx + WATER_CELL_WIDTH, sy + WATER_CELL_HEIGHT));
            return;
        }
        const std::uint16_t zone = cell & WATER_ZONE_MASK;
        if (!inKept(c, r) && draw && zone < CoastZoneCount && zone < m_Zones.size()) {
            std::vector<TScreenVertex> fan;
            for (const TCoastArc& arc : m_Zones[zone].arcs) {
                if (arc.points.size() < 3)
                    continue;
                // Every vertex starts from the template for the fields not set below; assign also
                // clears what the previous arc left in the shared vector.
                fan.assign(arc.points.size(), g_SpriteQuadTemplate[0]);
                for (std::size_t i = 0; i < arc.points.size(); ++i) {
                    fan[i].x = sx + arc.points[i].x;
                    fan[i].y = sy + arc.points[i].y;
                    fan[i].z = WaterDepth(fan[i].y);
                }
                g_pD3DDevice->DrawPrimitive(plat::PrimitiveType::TriangleFan, fan.data(),
                                            static_cast<std::uint32_t>(fan.size()), kDrawWait);
            }
        }
        // Outside the kept test on purpose: FreeCoastLines has dropped the strips of kept cells as
        // well, and their screen positions have moved with the view.
        AddShoreLines(column, row, sx, sy);
    });
    CollectVisibleWaterSpots();
}

void TWaterMap::CollectVisibleWaterSpots()
{
    m_LightSpots.clear();
    // Spots are stored relative to this corner of the view, so those in the margin above or to the
    // left have negative coordinates.
    const std::int32_t viewCol = 2 * static_cast<std::int32_t>(g_ViewX), viewRow = g_ViewY;
    // The search goes 8 rows and 4 columns past each side of the view, 192 pixels either way, so a
    // large picture centred off screen still shows its near part.
    for (std::int32_t row = std::max(viewRow - 8, 0); row <= viewRow + m_VisibleRows + 7 && row < m_Height; ++row)
        for (std::int32_t col = std::max(viewCol - 4, 0); col <= viewCol + m_VisibleCols + 3 && col < m_Width; ++col) {
            const std::uint16_t cell = Cell(col, row);
            if (cell == 0 || (cell & WATER_COAST_BIT))
                continue;
            // 0 in the cell means no spot, and the rest are stored one lower as picture indexes: a
            // value of 3 becomes picture 2.
            const int k = (cell & WATER_SPOT_MASK) >> WATER_SPOT_SHIFT;
            if (k > 0)
                m_LightSpots.push_back({static_cast<std::int16_t>(col - viewCol), static_cast<std::int16_t>(row - viewRow),
                                        static_cast<std::uint8_t>(k - 1)});
        }
}

void TWaterMap::DrawLightSpots()
{
    if (m_LightSpots.empty() || !g_pD3DDevice)
        return;
    // Adds the pictures' light to the water below. The usual blend is put back at the end, since
    // the shore strips are drawn next and need it.
    g_pD3DDevice->SetRenderState(D3DState::DestBlend, kBlendOne);
    for (const TLightSpotEntry& e : m_LightSpots) {
        const TLightSpotPicture& p = m_LightSpotPictures[e.picture % WATER_LIGHT_SPOTS];
        if (!p.texture)
            continue;
        // The middle of a 48 by 24 cell: column 2, row 3 gives (120, 84). Width and height are
        // then used as half sizes, so a width of 64 spans x from 56 to 184.
        const float cx = 48.0f * e.column + 24.0f, cy = 24.0f * e.row + 12.0f;
        g_pD3DDevice->SetTexture(0, p.texture);
        g_pD3DDevice->SetRenderState(D3DState::ZBias, 1);
        DrawStrip(QuadAt(cx - p.width, cy - p.height, cx + p.width, cy + p.height));
        g_pD3DDevice->SetRenderState(D3DState::ZBias, 0);
    }
    g_pD3DDevice->SetRenderState(D3DState::DestBlend, kBlendInvSrcAlpha);
}

// Draws the animated water, then the light spots, then the shore strips, and last steps the
// animations. The steps are per call, so the speed follows the frame rate, and while the water is
// hidden the animations stand still.
void TWaterMap::DrawWater()
{
    if (m_bWaterHidden || !g_pD3DDevice)
        return;
    // The ships' tags are simulation state: the game cycle refreshes them, never the drawing.
    g_pD3DDevice->SetRenderState(D3DState::ZFunc, kCmpEqual);
    ForEachVisibleWater(*this, [&](std::int32_t c, std::int32_t r, std::int32_t, std::int32_t, std::uint16_t cell) {
        const std::uint8_t look = CellWaterValue(cell) & WATER_LOOK_MASK;
        const TWaterAnimation* anim = nullptr;
        // Takes the lowest slot below look that has pictures loaded. Look 0 finds none, and the
        // cell shows only the plain shape.
        for (int i = 0; i < look && i < WATER_ANIM_SLOTS && !anim; ++i)
            if (m_WaterAnim[i].SetCount() > 0)
                anim = &m_WaterAnim[i];
        if (!anim)
            return;
        float u = 0.0f, v = 0.0f;
        WaterTexCoords(*this, c, r, look, u, v);
        const float su = m_TexStepU * (look == 2 ? 2.0f : 1.0f), sv = m_TexStepV * (look == 2 ? 2.0f : 1.0f);
        const float sx = static_cast<float>(c * WATER_CELL_WIDTH), sy = static_cast<float>(r * WATER_CELL_HEIGHT);
        TScreenQuad q = QuadAt(sx, sy, sx + WATER_CELL_WIDTH, sy + WATER_CELL_HEIGHT);
        q[0].u = q[2].u = u;
        q[1].u = q[3].u = u + su;
        q[0].v = q[1].v = v;
        q[2].v = q[3].v = v + sv;
        g_pD3DDevice->SetTexture(0, anim->FrameTexture(static_cast<int>(anim->currentFrame)));
        DrawStrip(q);
    });

    g_pD3DDevice->SetRenderState(D3DState::AlphaBlendEnable, 1);
    DrawLightSpots();

    if (m_bCoastEdit)
        g_pD3DDevice->SetRenderState(D3DState::ZEnable, 0);
    // The strips reach 16 pixels to both sides of the shore, beyond the water's shape, so the
    // EQUAL test would cut them off there.
    g_pD3DDevice->SetRenderState(D3DState::ZFunc, kCmpLessEqual);
    const TWaterAnimation& coast = m_CoastWaterAnim[0];
    if (coast.FrameCount() > 0) {
        g_pD3DDevice->SetTexture(0, coast.FrameTexture(static_cast<int>(coast.currentFrame) % coast.FrameCount()));
        for (const TCoastLineBlock* b = &m_CoastLines; b; b = b->next.get())
            for (int i = 0; i < b->used; ++i) {
                const TCoastLine& line = b->lines[i];
                TScreenQuad q = g_SpriteQuadTemplate;
                for (int k = 0; k < 4; ++k) {
                    q[k].x = line.x[k];
                    q[k].y = line.y[k];
                    q[k].z = line.z[k];
                }
                DrawStrip(q);
            }
    }

    if (m_bWaterEditMode)
        DrawWaterEditInfo();

    // Runs after the drawing, so a frame is shown before it is passed. The fraction is cut off
    // when a texture is picked: a step of 0.5 shows each water frame for two calls, and 0.4 holds
    // a shore frame for two or three.
    auto advance = [](TWaterAnimation& a, float step) {
        if (a.SetCount() == 0)
            return;
        a.currentFrame += step;
        if (a.currentFrame >= a.FrameCount())
            a.currentFrame = 0.0f;
    };
    for (TWaterAnimation& a : m_WaterAnim)
        advance(a, 0.5f);
    advance(m_CoastWaterAnim[0], 0.4f);
}

void TWaterMap::DrawWaterEditInfo()
{
    if (!g_pD3DDevice)
        return;
    g_pD3DDevice->SetRenderState(D3DState::ZEnable, 0);
    g_pD3DDevice->SetTexture(0, m_pBrushTexture);
    auto dot = [](float x, float y) { DrawStrip(QuadAt(x, y, x + 4.0f, y + 4.0f)); };
    const bool erase = KORVELA_BOUND(g_WaterServices, editorEraseOn) && g_WaterServices.editorEraseOn();
    if (!erase) {
        for (int i = 0; i < m_BrushPointCount; ++i)
            dot(static_cast<float>(static_cast<std::int32_t>(g_MouseX + m_BrushX[i])),
                static_cast<float>(static_cast<std::int32_t>(g_MouseY + m_BrushY[i])));
    } else {
        // The eraser covers n cells to each side of the one under the pointer, a square of 2n + 1
        // cells. Its corner is found in map pixels and moved to the screen by subtracting the
        // view's pixel origin.
        const std::int32_t n = m_SelectNum;
        const plat::Point mapPoint = KORVELA_BOUND(g_WaterServices, editorMapPoint) ? g_WaterServices.editorMapPoint() : plat::Point{};
        const plat::Point cell = PixelToWaterCell(mapPoint.x, mapPoint.y);
        const float left = static_cast<float>((cell.x - n) * WATER_CELL_WIDTH - g_ViewPixelX);
        const float top = static_cast<float>((cell.y - n) * WATER_CELL_HEIGHT - g_ViewPixelY);
        const float bottom = top + static_cast<float>((2 * n + 1) * WATER_CELL_HEIGHT);
        const float right = left + static_cast<float>((2 * n + 1) * WATER_CELL_WIDTH);
        // Dots stand 12 pixels apart. For n = 1 the square is 144 by 72: 13 dots reach both ends
        // of the top and bottom lines, and 6 on each side stop at 60 because the bottom line
        // already has the corners.
        for (std::int32_t i = 0; i < 8 * n + 5; ++i) {
            dot(left + 12.0f * i, top);
            dot(left + 12.0f * i, bottom);
        }
        for (std::int32_t i = 0; i < 4 * n + 2; ++i) {
            dot(left, top + 12.0f * i);
            dot(right, top + 12.0f * i);
        }
    }
    const plat::Point tile = KORVELA_BOUND(g_WaterServices, editorTile) ? g_WaterServices.editorTile() : plat::Point{};
    DrawTextWithBackground(g_pDDSBack, 300, 300, IsTileOnWater(tile.x, tile.y) ? u"Water" : u"No Water", false);
}
