/*
 * Works the map editor's heights brush and texture brush, from the outline around the cursor to
 * the changed map cells. BuildBrushOutline fills g_BrushOutline once per size, and every stroke or
 * drawing pass lays that outline around the cursor, so it has to run first. A stroke then gathers
 * cells into g_BrushCells and their bounds into g_BrushRect, and the tools read both to change
 * heights or overlay textures. Height changes end with new shading and passability around
 * g_BrushRect. Both brushes share these globals, so a new stroke replaces what the last one
 * collected. The heights window only sets the g_Heights values that the next stroke reads.
 */
#include "editor/editor_brush.h"

#include <algorithm>
#include <cmath>

#include "core/archive.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "devices/image_files.h"
#include "devices/quads.h"
#include "editor/editor.h"
#include "editor/editor_shell.h"
#include "editor/editor_tools.h"
#include "platform/draw.h"
#include "platform/texture.h"
#include "scene/land_textures.h"
#include "scene/map_view.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_grid.h"
#include "world/map/terrain.h"
#include "world/movement/passability.h"

TBrushOutline g_BrushOutline;
// The meaning of a cell's value depends on who collected it: a height for the heights tools, a
// side code of 1 to 9 for the texture brush.
TBrushCells g_BrushCells;
TBrushRect g_BrushRect;
// Outline corners relative to the view's top left pixel, rebuilt by each drawing pass.
plat::Point g_BrushVertices[BRUSH_MAX_OUTLINE_POINTS];
int g_BrushVertexCount = 0;
std::uint8_t g_HeightsTool = HEIGHTS_TOOL_RAISE;
// 0 raises, 1 lowers.
std::uint8_t g_HeightsDirection = 0;
// Used for raising and lowering, while the set tool reads g_HeightsSetValue; the slider writes the
// same number, 1 to 250, to both.
std::uint8_t g_HeightsStrength = 250;
std::uint8_t g_HeightsSetValue = 50;
// Nonzero while the fixed values 250 and 50 are in force; the slider is then hidden and its calls
// are ignored.
std::uint8_t g_HeightsPreset = 0;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::uint32_t kHeightsWindowId = 278;

// Radii are in map pixels. Points lie 10 degrees apart, so 37 of them close the ellipse and larger
// counts go round again over the same places. raySteps is the number of samples CollectBrushTiles
// takes from the centre towards each point.
struct TOutlineSize {
    float radiusX;
    float radiusY;
    int points;
    int raySteps;
};
constexpr TOutlineSize kOutlineSizes[7] = {
    {16, 12, 37, 1},   {32, 16, 37, 4},    {64, 32, 37, 8},    {96, 48, 37, 12},
    {160, 80, 47, 16}, {256, 128, 61, 24}, {384, 192, 81, 32},
};

// The brush pictures: the texture brush, and the heights brush raising and lowering.
plat::Texture* g_pBrushTexture = nullptr;
plat::Texture* g_pRaiseTexture = nullptr;
plat::Texture* g_pLowerTexture = nullptr;

// What the preset toggle put aside.
std::uint8_t g_SavedStrength = 250;
std::uint8_t g_SavedSetValue = 50;

// Borrowed from the open heights window, which owns them; null while it is closed or when the
// widget could not be added.
TToggle* g_DirectionToggle = nullptr;
TSlider* g_StrengthSlider = nullptr;

// Returns null when the archive has no such entry. The entry's memory is given back here, and the
// texture belongs to the caller until Release.
plat::Texture* LoadBrushPicture(const char* name)
{
    std::uint32_t size = 0;
    std::uint8_t* entry = LoadLesEntry(LES_SLOT_EDITOR, name, 0, &size);
    if (entry == nullptr)
        return nullptr;
    plat::Texture* texture = CreateTextureFromBmpMemory({entry, size});
    FreeLesEntry(entry);
    return texture;
}

// Leaves out the outermost rows and columns: on a map 64 wide, columns 1 to 62 pass. Cells that
// pass can be narrowed to 16 bits and used as an index without another test.
bool CellInsideBorder(const plat::Point& c)
{
    return c.x > 0 && c.y > 0 && c.x < g_MapWidth - 1 && c.y < g_MapHeight - 1;
}

// The cursor's point moved onto the flat ground plane (the drawn image is lifted by the heights).
plat::Point LiftedOntoGround(plat::Point cursor)
{
    return {cursor.x, cursor.y + GetLandHeight(static_cast<float>(cursor.x), static_cast<float>(cursor.y))};
}

// Reads g_pHeightMap without a null test, so a map has to be loaded.
std::int32_t HeightOrDefault(const plat::Point& c)
{
    // Beyond the first or last row the padding holds no ground: the map's edge height stands in.
    if (!CellPointInMap(c))
        return kEdgeHeight;
    return g_pHeightMap[CellIndex(c.x, c.y)];
}

void HeightsToolChosen(TChoiceBox* box, std::int32_t, std::int32_t)
{
    // A negative selection means no entry is chosen and must not be narrowed to an index.
    if (box != nullptr && box->m_Selected >= 0)
        OnHeightsToolChosen(static_cast<std::uint8_t>(box->m_Selected));
}
void DirectionToggled(TToggle*, std::int32_t, std::int32_t)
{
    OnHeightsDirectionToggle();
}
void PresetToggled(TToggle* toggle, std::int32_t, std::int32_t)
{
    // State 0 is "preset on", the same convention OpenHeightsWindow uses when it creates the
    // toggle.
    OnHeightsPresetToggle(toggle != nullptr && toggle->m_State == 0);
}
void StrengthMoved(TSlider* slider, std::int32_t, std::int32_t)
{
    if (slider != nullptr)
        OnHeightsSlider(slider->m_Value);
}
// Runs when the window is destroyed. Without the resets, OnHeightsToolChosen and
// OnHeightsPresetToggle would write to deleted widgets, and OpenHeightsWindow would return a dead
// window.
void HeightsWindowGone(TContainer* window)
{
    if (g_EditorHeightsWindow == window)
        g_EditorHeightsWindow = nullptr;
    g_DirectionToggle = nullptr;
    g_StrengthSlider = nullptr;
}

} // namespace

// ---- the brush cells ----------------------------------------------------------------------------------

bool TBrushCells::Contains(std::uint16_t x, std::uint16_t y, std::uint8_t value, bool matchValue) const
{
    for (int i = 0; i < count; ++i)
        if (cells[i].x == x && cells[i].y == y && (!matchValue || cells[i].value == value))
            return true;
    return false;
}

// True when the entry is in the list afterwards, whether new or already there; false only when the
// list is full. With matchValue false a cell is kept once, with the first value seen; with true it
// is kept once per value.
bool TBrushCells::Add(std::uint16_t x, std::uint16_t y, std::uint8_t value, bool matchValue)
{
    if (Contains(x, y, value, matchValue))
        return true;
    if (count >= BRUSH_MAX_CELLS)
        return false;
    cells[count++] = {x, y, value, 0};
    return true;
}

void BrushCellsBoundingRect()
{
    // RefreshAroundBrushRect takes left > right as "no cells", so the default rectangle has to be
    // an inverted one for the min and max below to work and for an empty list to be recognised.
    g_BrushRect = TBrushRect{};
    for (int i = 0; i < g_BrushCells.count; ++i) {
        const TBrushCell& c = g_BrushCells.cells[i];
        g_BrushRect.left = std::min<std::int32_t>(g_BrushRect.left, c.x);
        g_BrushRect.right = std::max<std::int32_t>(g_BrushRect.right, c.x);
        g_BrushRect.top = std::min<std::int32_t>(g_BrushRect.top, c.y);
        g_BrushRect.bottom = std::max<std::int32_t>(g_BrushRect.bottom, c.y);
    }
}

// ---- the outline ----------------------------------------------------------------------------------------

bool BuildBrushOutline(std::uint8_t size)
{
    // An unknown size keeps the radii and ray steps of the last outline, rebuilds it with 37
    // points and returns false.
    const bool known = size >= 1 && size <= 7;
    TBrushOutline& o = g_BrushOutline;
    if (known) {
        const TOutlineSize& s = kOutlineSizes[size - 1];
        o.radiusX = s.radiusX;
        o.radiusY = s.radiusY;
        o.pointCount = s.points;
        o.raySteps = s.raySteps;
    } else {
        o.pointCount = 37;
    }
    // Each point is the one before turned by 10 degrees, with the two ratios stretching the circle
    // into an ellipse. For radii 64 and 32 the first point is (64, 0) and the second about (63.0,
    // 5.6), which is 64 * cos 10 and 32 * sin 10.
    const double step = 10.0 * kPi / 180.0;
    const double c = std::cos(step), sn = std::sin(step);
    const double rxy = static_cast<double>(o.radiusX) / o.radiusY;
    const double ryx = static_cast<double>(o.radiusY) / o.radiusX;
    double x = o.radiusX, y = 0.0;
    for (int i = 0; i < o.pointCount; ++i) {
        o.x[i] = static_cast<float>(x);
        o.y[i] = static_cast<float>(y);
        const double nx = x * c - y * sn * rxy;
        const double ny = x * sn * ryx + y * c;
        x = nx;
        y = ny;
    }
    return known;
}

// Sorts a point, given relative to the pixel TileToPixel returns, into one of nine parts of the
// tile; 0 means it lies between the parts and marks nothing. Codes grow from left to right and,
// within a strip, from top to bottom. For example (48, -12) gives 3, (60, 5) gives 8 and (60, 20)
// gives 0.
std::uint8_t BrushSideCode(std::int32_t dx, std::int32_t dy)
{
    if (dx >= 72)
        return dy >= -10 && dy <= 10 ? 9 : 0;
    if (dx >= 56)
        return dy >= -16 && dy <= 0 ? 6 : dy >= 1 && dy <= 15 ? 8 : 0;
    if (dx >= 41)
        return dy <= -10 ? 3 : dy <= 10 ? 5 : 7;
    if (dx >= 25)
        return dy >= -16 && dy <= 0 ? 2 : dy >= 1 && dy <= 15 ? 4 : 0;
    return dy >= -10 && dy <= 10 ? 1 : 0;
}

// ---- the heights tools -------------------------------------------------------------------------------------

void CollectHeightsBrushCells(plat::Point cursor)
{
    // Only the cells under the outline are collected, not those inside it; the tools reach the
    // inside by walking g_BrushRect. Points off the map or on its border are dropped, so the
    // rectangle shrinks at the edge and the list may stay empty.
    g_BrushCells.count = 0;
    const plat::Point centre = LiftedOntoGround(cursor);
    const TBrushOutline& o = g_BrushOutline;
    for (int i = 0; i < o.pointCount; ++i) {
        const plat::Point c = PixelToFlatCell(static_cast<float>(centre.x) + o.x[i], static_cast<float>(centre.y) + o.y[i]);
        if (CellInsideBorder(c))
            g_BrushCells.Add(static_cast<std::uint16_t>(c.x), static_cast<std::uint16_t>(c.y),
                             g_pHeightMap[CellIndex(c.x, c.y)], false);
    }
    BrushCellsBoundingRect();
}

// Works on the whole bounding rectangle, corners included. The target height depends only on the
// distance from the centre and the strength, so repeating the stroke at the same place changes
// nothing more.
void RaiseLowerHeights(plat::Point centreCell)
{
    if (g_BrushCells.count == 0 || g_pHeightMap == nullptr)
        return;
    const plat::Point p = CellPointInMap(centreCell) ? GetCoordsUseTile(centreCell) : plat::Point{0, 0};
    const double rx = g_BrushOutline.radiusX, ry = g_BrushOutline.radiusY;
    const double strength = g_HeightsStrength;
    for (std::int32_t y = g_BrushRect.top; y <= g_BrushRect.bottom; ++y)
        for (std::int32_t x = g_BrushRect.left; x <= g_BrushRect.right; ++x) {
            if (!CellPointInMap({x, y}))
                continue;
            const plat::Point q = GetCoordsUseTile({x, y});
            const double ddy = q.y - p.y, ddx = q.x - p.x;
            // Squared distance in units of the radii: 0 at the centre, 1 on the outline and about
            // 2 in the corners of the rectangle.
            const double d = ddy * ddy / (ry * ry) + ddx * ddx / (rx * rx);
            const int h = g_pHeightMap[CellIndex(x, y)];
            if (g_HeightsDirection == 0) {
                // A hill: strength 250 aims at 250 in the centre, 125 on the outline and, through
                // the lower limit, 51 near the corners. Even a weak brush therefore lifts every
                // cell of the rectangle to at least 51, and cells already higher stay.
                double v = (1.0 - d / 2.0) * strength;
                if (v <= 50.0)
                    v = 51.0;
                if (v >= 250.0)
                    v = 250.0;
                if (static_cast<int>(v) > h)
                    SetHeightMap(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(v));
            } else {
                // The reverse, a hollow: strength 250 aims at 1 in the centre and 125 on the
                // outline. A smaller strength digs deeper towards the rim, since strength 100
                // gives 50 there. Cells already lower stay.
                double v = d / 2.0 * strength;
                if (v <= 1.0)
                    v = 1.0;
                if (v >= 250.0)
                    v = 250.0;
                if (static_cast<int>(v) < h)
                    SetHeightMap(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(v));
            }
        }
}

// Moves a height halfway to the mean of the cell and its neighbours. The division by 9 relies on
// the loop supplying eight neighbours; direction 0 is skipped because the cell itself is already
// in the sum.
std::uint8_t SmoothedHeightAt(std::int32_t x, std::int32_t y)
{
    const std::int32_t own = HeightOrDefault({x, y});
    std::int32_t sum = own;
    for (std::uint8_t dir = 1; dir < kDirectionCount; ++dir)
        sum += HeightOrDefault(GetNeighbourPoint({x, y}, dir));
    const std::int32_t mean = sum / 9;
    std::int32_t s = (mean + own) / 2;
    // Limits the rise of one pass to 40, but not the fall. A cell of 10 among neighbours of 200
    // has mean 178 and halfway value 94, and becomes 50; a cell of 200 among 20s drops to 120 at
    // once.
    s = std::min(s, own + 40);
    return static_cast<std::uint8_t>(std::clamp(s, 1, 250));
}

// Serves the smooth and set tools, and needs the cells and rectangle of CollectHeightsBrushCells.
void SetBrushCellHeights(std::uint8_t tool)
{
    if (g_BrushCells.count == 0 || g_pHeightMap == nullptr)
        return;
    const TBrushRect rect = g_BrushRect;
    // The outline cells are replaced by every cell of the rectangle, column by column; if the list
    // fills up, the rightmost cells keep their heights.
    g_BrushCells.count = 0;
    // Every smoothed height comes from the heights before this pass wrote any.
    for (std::int32_t x = rect.left; x <= rect.right; ++x)
        for (std::int32_t y = rect.top; y <= rect.bottom; ++y)
            if (g_BrushCells.count < BRUSH_MAX_CELLS)
                g_BrushCells.cells[g_BrushCells.count++] = {static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                                                            SmoothedHeightAt(x, y), 0};
    for (int i = 0; i < g_BrushCells.count; ++i) {
        const TBrushCell& c = g_BrushCells.cells[i];
        SetHeightMap(c.x, c.y, tool == HEIGHTS_TOOL_SET ? g_HeightsSetValue : c.value);
    }
}

// Widens the brush rectangle by 2 columns and 4 rows, as the shading around changed heights must
// follow too, and keeps it off the outermost cells. A left of 3 becomes 1, and on a map 64 wide
// the right side stops at 62.
TBrushRect BrushRefreshRect()
{
    TBrushRect r;
    r.left = g_BrushRect.left - 2;
    r.right = g_BrushRect.right + 2;
    r.top = g_BrushRect.top - 4;
    r.bottom = g_BrushRect.bottom + 4;
    if (r.left < 2)
        r.left = 1;
    if (r.top < 2)
        r.top = 1;
    r.right = std::min<std::int32_t>(r.right, g_MapWidth - 2);
    r.bottom = std::min<std::int32_t>(r.bottom, g_MapHeight - 2);
    return r;
}

void RefreshAroundBrushRect()
{
    if (g_BrushRect.left > g_BrushRect.right || g_MapWidth < 4 || g_MapHeight < 4)
        return;
    const TBrushRect r = BrushRefreshRect();
    const std::int32_t x0 = r.left, x1 = r.right, y0 = r.top, y1 = r.bottom;
    // The far edges go one further and still stay on the map, because BrushRefreshRect stops at
    // size - 2.
    UpdateTileShading(x0, x1 + 1, y0, y1 + 1);
    // The last argument is half the height in rows: rows 10 to 30 give a centre row of 20 and a
    // reach of 10.
    MakePartOfBasicMap({(x0 + x1) / 2, (y0 + y1) / 2}, static_cast<std::uint16_t>((y1 - y0) / 2));
}

// One stroke of the heights brush. The cells must be collected before the tool runs, and the
// refresh must come after it because it works from the new heights.
void ApplyHeightsTool()
{
    if (g_pHeightMap == nullptr)
        return;
    CollectHeightsBrushCells(g_EditorCursorPoint);
    if (g_BrushCells.count == 0)
        return;
    switch (g_HeightsTool) {
    case HEIGHTS_TOOL_RAISE:
        RaiseLowerHeights(g_EditorCursorCell);
        break;
    case HEIGHTS_TOOL_SMOOTH:
    case HEIGHTS_TOOL_SET:
        SetBrushCellHeights(g_HeightsTool);
        break;
    // An unknown tool has changed nothing, so refresh and redraw are skipped.
    default:
        return;
    }
    RefreshAroundBrushRect();
    g_bEditorRedraw = 1;
}

// ---- the texture brush ------------------------------------------------------------------------------------

void CollectBrushTiles(plat::Point cursor, bool fill)
{
    // Without fill only the outline's screen points are rebuilt and the cells of the last stroke
    // stay, so drawing the brush does not disturb what IsEditorMarkAt answers.
    if (fill)
        g_BrushCells.count = 0;
    // Applied with and without fill, so the drawn outline and the painted cells shift together.
    if (g_bTextureBrushOn)
        cursor.y += 8;
    const plat::Point centre = LiftedOntoGround(cursor);
    const TBrushOutline& o = g_BrushOutline;
    // At least one step, since the samples below divide by it.
    const int steps = std::max(1, o.raySteps);
    g_BrushVertexCount = 0;
    for (int i = 0; i < o.pointCount && i < BRUSH_MAX_OUTLINE_POINTS; ++i) {
        if (fill && g_pHeightMap != nullptr) {
            // Samples run from the centre outwards and stop short of the outline: radius 64 with 8
            // steps is sampled at 0, 8, up to 56. The smallest size has one step and so samples
            // only the centre.
            for (int k = 0; k < steps; ++k) {
                const float px = static_cast<float>(centre.x) + o.x[i] * static_cast<float>(k) / static_cast<float>(steps);
                const float py = static_cast<float>(centre.y) + o.y[i] * static_cast<float>(k) / static_cast<float>(steps);
                const plat::Point c = PixelToFlatCell(px, py);
                if (!CellInsideBorder(c))
                    continue;
                const plat::Point left = TileToPixel(c);
                // Floor keeps the rounding in one direction; a plain cast would round negative
                // coordinates towards zero.
                const std::uint8_t code = BrushSideCode(static_cast<std::int32_t>(std::floor(px)) - left.x,
                                                        static_cast<std::int32_t>(std::floor(py)) - left.y);
                // Matching on the value lets one cell appear up to nine times, once for each part
                // of it that was hit.
                if (code != 0)
                    g_BrushCells.Add(static_cast<std::uint16_t>(c.x), static_cast<std::uint16_t>(c.y), code, true);
            }
        }
        const float ex = static_cast<float>(centre.x) + o.x[i], ey = static_cast<float>(centre.y) + o.y[i];
        // The centre was moved down onto the flat ground, so each point is lifted again by the
        // land height at its own place; this makes the outline follow the hills.
        const std::int32_t lift = g_pHeightMap != nullptr ? GetLandHeightF(ex, ey) : 0;
        g_BrushVertices[g_BrushVertexCount++] = {static_cast<std::int32_t>(ex) - g_ViewPixelX,
                                                 static_cast<std::int32_t>(ey) - lift - g_ViewPixelY};
    }
    if (fill)
        BrushCellsBoundingRect();
}

void PaintTextureBrush(std::uint16_t texture)
{
    // The value stored is texture + 1, which has to stay below LAND_OVERLAYS_BIT.
    if (g_pCellInfo == nullptr || texture >= g_LandTextureCount || texture >= LAND_OVERLAYS_BIT - 1)
        return;
    CollectBrushTiles(g_EditorCursorPoint, true);
    for (int i = 0; i < g_BrushCells.count; ++i) {
        const TBrushCell& c = g_BrushCells.cells[i];
        if (c.x >= g_MapWidth || c.y >= g_MapHeight || c.value < 1 || c.value > 9)
            continue;
        TMapCell& cell = g_pCellInfo[CellIndex(c.x, c.y)];
        // Code 1 to 9 picks overlay 0 to 8, so code 5 writes overlay[4]. The stored number is one
        // above the texture's index and thus never 0.
        cell.overlay[c.value - 1] = static_cast<std::uint16_t>(texture + 1);
        // Flags the cell as having overlays and leaves the other bits of its base alone.
        cell.base |= LAND_OVERLAYS_BIT;
    }
}

bool IsEditorMarkAt(std::int32_t x, std::int32_t y, std::uint8_t value)
{
    // Tested before narrowing: 65536 would otherwise wrap to 0 and match a mark in column 0.
    if (x < 0 || y < 0 || x > 0xFFFF || y > 0xFFFF)
        return false;
    return g_BrushCells.Contains(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), value, true);
}

// Returns 10 for "no mark", a number outside the side codes 1 to 9.
std::uint8_t BrushSubAreaAt(std::int32_t x, std::int32_t y, std::uint8_t value)
{
    return IsEditorMarkAt(x, y, value) ? value : 10;
}

void DrawEditorBrush()
{
    if (!g_bTextureBrushOn && !g_bHeightsBrushOn)
        return;
    // The texture brush wins if both are on. For the heights brush the picture follows the
    // direction alone, whichever tool is chosen.
    plat::Texture* picture = g_bTextureBrushOn ? g_pBrushTexture : (g_HeightsDirection == 0 ? g_pRaiseTexture : g_pLowerTexture);
    if (g_bTextureBrushOn) {
        CollectBrushTiles(g_EditorCursorPoint, false);
    } else {
        // The heights brush lies on the ground around the cursor as the tools will find it.
        const plat::Point centre = LiftedOntoGround(g_EditorCursorPoint);
        g_BrushVertexCount = 0;
        for (int i = 0; i < g_BrushOutline.pointCount && i < BRUSH_MAX_OUTLINE_POINTS; ++i) {
            const float ex = static_cast<float>(centre.x) + g_BrushOutline.x[i];
            const float ey = static_cast<float>(centre.y) + g_BrushOutline.y[i];
            const std::int32_t lift = g_pHeightMap != nullptr ? GetLandHeightF(ex, ey) : 0;
            g_BrushVertices[g_BrushVertexCount++] = {static_cast<std::int32_t>(ex) - g_ViewPixelX,
                                                     static_cast<std::int32_t>(ey) - lift - g_ViewPixelY};
        }
    }
    if (picture == nullptr || g_BrushVertexCount < 2)
        return;
    // Dots of the brush picture every few pixels along the closed outline.
    for (int i = 0; i < g_BrushVertexCount; ++i) {
        const plat::Point a = g_BrushVertices[i];
        // The modulo joins the last point to the first and closes the outline.
        const plat::Point b = g_BrushVertices[(i + 1) % g_BrushVertexCount];
        const float len = std::hypot(static_cast<float>(b.x - a.x), static_cast<float>(b.y - a.y));
        // A side 22 pixels long gets 5 dots, 4.4 pixels apart. Sides shorter than 4 pixels, even
        // of length 0, still get one.
        const int dots = std::max(1, static_cast<int>(len / 4.0f));
        for (int k = 0; k < dots; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(dots);
            const float x = static_cast<float>(a.x) + (b.x - a.x) * t, y = static_cast<float>(a.y) + (b.y - a.y) * t;
            // The 5 by 5 quad starts 2 pixels up and left, so that its middle pixel lies on the
            // outline.
            DrawQuad2D(picture, x - 2.0f, y - 2.0f, 5.0f, 5.0f);
        }
    }
}

// ---- the pictures -------------------------------------------------------------------------------------------

bool LoadEditorBrush()
{
    // Pictures of an earlier load are released first, so loading twice leaks nothing.
    FreeEditorBrush();
    g_EditorBrushSize = BRUSH_DEFAULT_SIZE;
    g_bTextureBrushOn = g_bHeightsBrushOn = 0;
    g_HeightsDirection = 0;
    g_HeightsTool = HEIGHTS_TOOL_RAISE;
    g_HeightsStrength = 250;
    g_HeightsSetValue = 50;
    g_HeightsPreset = 0;
    // Gives the strokes an outline to work with even when a picture below fails to load.
    BuildBrushOutline(g_EditorBrushSize);
    g_pBrushTexture = LoadBrushPicture("kist.bmp");
    g_pRaiseTexture = LoadBrushPicture("kist_v.bmp");
    g_pLowerTexture = LoadBrushPicture("kist_n.bmp");
    // Pictures that did load are kept on failure and wait for FreeEditorBrush; DrawEditorBrush
    // skips a missing one.
    if (g_pBrushTexture == nullptr || g_pRaiseTexture == nullptr || g_pLowerTexture == nullptr) {
        ReportError("LoadEditorBrush: a brush picture cannot be read");
        return false;
    }
    return true;
}

// Clears each pointer after its release, so it can be called again or before the first load.
void FreeEditorBrush()
{
    for (plat::Texture** t : {&g_pBrushTexture, &g_pRaiseTexture, &g_pLowerTexture}) {
        if (*t != nullptr)
            (*t)->Release();
        *t = nullptr;
    }
}

// ---- the heights window --------------------------------------------------------------------------------------

void OnHeightsToolChosen(std::uint8_t index)
{
    if (index > 2)
        return;
    // Entries 0 to 2 of the choice box are tools 1 to 3. The direction toggle shows only for tool
    // 1, the one whose heights depend on it.
    g_HeightsTool = static_cast<std::uint8_t>(index + 1);
    if (g_DirectionToggle != nullptr)
        g_DirectionToggle->m_Visible = g_HeightsTool == HEIGHTS_TOOL_RAISE ? 1 : 0;
}

void OnHeightsDirectionToggle()
{
    g_HeightsDirection = g_HeightsDirection ? 0 : 1;
}

void OnHeightsSlider(float value)
{
    // The preset's fixed values must not be overwritten while it is on.
    if (g_HeightsPreset)
        return;
    // Written as a negated test so that NaN becomes 0 as well.
    if (!(value >= 0.0f))
        value = 0.0f;
    // Maps 0..1 to 1..250: 0.5 gives 125, and 0 is raised to 1. The upper limit is applied before
    // the cast, so a huge value cannot overflow the int.
    const int v = std::clamp(static_cast<int>(std::min(value, 1.0f) * 250.0f), 1, 250);
    g_HeightsStrength = static_cast<std::uint8_t>(v);
    g_HeightsSetValue = static_cast<std::uint8_t>(v);
}

void OnHeightsPresetToggle(bool on)
{
    // Switching on twice would otherwise save the fixed values 250 and 50 over the user's own.
    if (on == (g_HeightsPreset != 0))
        return;
    g_HeightsPreset = on ? 1 : 0;
    if (on) {
        g_SavedStrength = g_HeightsStrength;
        g_SavedSetValue = g_HeightsSetValue;
        g_HeightsStrength = 250;
        g_HeightsSetValue = 50;
    } else {
        g_HeightsStrength = g_SavedStrength;
        g_HeightsSetValue = g_SavedSetValue;
    }
    if (g_StrengthSlider != nullptr)
        g_StrengthSlider->m_Visible = on ? 0 : 1;
}

// Returns the window already open, or null when the window stack is full. A widget that cannot be
// added is left out and the window opens without it.
TContainer* OpenHeightsWindow()
{
    if (g_EditorHeightsWindow != nullptr)
        return g_EditorHeightsWindow;
    // In effect until the function returns, so it covers the pictures of every widget created
    // below.
    TInterfaceArchiveSwap archive(LES_PATH_EDITOR_INTERFACE);
    auto* window = new TContainer(PICTURE_PRIVATE, "back_heights.bmp");
    // A window the stack refuses still belongs to this function and has to be deleted here.
    if (PushWindow(window) == nullptr) {
        delete window;
        ReportError("OpenHeightsWindow: the window stack is full");
        return nullptr;
    }
    window->m_ObjectMode = kHeightsWindowId;
    window->m_X = 14;
    window->m_Y = 24;
    window->m_W = 213;
    window->m_H = 118;
    window->m_OnDestroy = HeightsWindowGone;
    if (auto* tool = window->AddOwnedChild(new TChoiceBox(1), "OpenHeightsWindow")) {
        tool->SetCaption(PICTURE_PRIVATE, "EdIntHW_CBT.bmp");
        tool->SetFont(g_hFont2, 0xFFFFFF);
        tool->SetLayout(25);
        tool->SetLabels(PICTURE_PRIVATE, "SliderBig.bmp", PICTURE_PRIVATE, "Upbtn1.bmp", PICTURE_PRIVATE, "Downbtn1.bmp",
                        PICTURE_NONE, {});
        tool->SetOffsets(5, 2);
        tool->Place(15, 15, 111, 75);
        for (const char16_t* id : {u"IDS_EDIT_H1", u"IDS_EDIT_H2", u"IDS_EDIT_H3"})
            tool->AddItem(GetResString(id));
        // Tools 1 to 3 become entries 0 to 2; the clamp keeps the subtraction from going below 0.
        // The handler is attached afterwards, so this selection cannot call it.
        tool->SetSelected(static_cast<std::uint8_t>(std::clamp<int>(g_HeightsTool, 1, 3) - 1));
        tool->m_OnChange = HeightsToolChosen;
        tool->MarkPicturesForRelease();
    }
    if (auto* direction = window->AddOwnedChild(new TToggle(PICTURE_PRIVATE, "EdIntHWupdown.bmp"), "OpenHeightsWindow")) {
        direction->m_X = 135;
        direction->m_Y = 19;
        // State 1 shows raising, state 0 lowering.
        direction->m_State = g_HeightsDirection == 0 ? 1 : 0;
        direction->m_Visible = g_HeightsTool == HEIGHTS_TOOL_RAISE ? 1 : 0;
        direction->m_OnClick = DirectionToggled;
        g_DirectionToggle = direction;
    }
    if (auto* preset = window->AddOwnedChild(new TToggle(PICTURE_PRIVATE, "EdIntHWupdown.bmp"), "OpenHeightsWindow")) {
        preset->m_X = 135;
        preset->m_Y = 77;
        // State 0 shows the preset as on, which is how PresetToggled reads it.
        preset->m_State = g_HeightsPreset ? 0 : 1;
        preset->m_OnClick = PresetToggled;
    }
    if (auto* slider = window->AddOwnedChild(new TSlider(PICTURE_PRIVATE, "EdIntHWSlider_b.bmp", 16, 76, 111, 25),
                                             "OpenHeightsWindow")) {
        slider->SetLabel(PICTURE_PRIVATE, "EdIntHWSlider.bmp");
        slider->m_Value = 1.0f;
        // The knob is placed after the value is set, since its position depends on it.
        slider->PlaceKnob();
        slider->m_OnChange = StrengthMoved;
        slider->m_Visible = g_HeightsPreset ? 0 : 1;
        g_StrengthSlider = slider;
    }
    window->MarkPicturesForRelease();
    g_EditorHeightsWindow = window;
    return window;
}
