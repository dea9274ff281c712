#include "world/map/terrain.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "world/map/deep_cell.h"
#include "world/map/map_grid.h"
#include "world/map/view_geometry.h"

TVector3 g_LightDir = {1.0f, 0.8f, 0.7f};

namespace {

struct TVertex {
    float x;
    float y;
    float z;
};

// Newell's normal over V1 -> V2 -> V3 -> V1, then normalised so that d is 1 when it can be.
TPlane& PlaneThrough(TPlane& plane, const TVertex (&v)[3], double& d)
{
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const TVertex& p = v[i];
        const TVertex& q = v[(i + 1) % 3];
        a += (p.y - q.y) * (p.z + q.z);
        b += (p.z - q.z) * (p.x + q.x);
        c += (p.x - q.x) * (p.y + q.y);
    }
    d = -(static_cast<double>(a) * v[2].x + static_cast<double>(b) * v[2].y + static_cast<double>(c) * v[2].z);
    if (d != 0.0) {
        a = static_cast<float>(a / d);
        b = static_cast<float>(b / d);
        c = static_cast<float>(c / d);
        d = 1.0;
    }
    plane.a = a;
    plane.b = b;
    plane.c = c;
    return plane;
}

std::int32_t EvenRow(std::int32_t y)
{
    return (y & 1) == 0 ? 1 : 0;
}

std::uint8_t ShadeByte(double value)
{
    // Only a height near 255 under full light goes past the byte; it saturates.
    return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

} // namespace

TPlane& TriangleFromTiles(TPlane& plane, const plat::Point& cell1, const plat::Point& cell2,
                          const plat::Point& cell3, double& d)
{
    const plat::Point p[3] = {GetCoordsUseTile(cell1), GetCoordsUseTile(cell2), GetCoordsUseTile(cell3)};
    const plat::Point* cells[3] = {&cell1, &cell2, &cell3};
    TVertex v[3];
    for (int i = 0; i < 3; ++i) {
        v[i].x = static_cast<float>(p[i].x - p[0].x);
        v[i].y = static_cast<float>(p[i].y - p[0].y);
        v[i].z = static_cast<float>(GetHeightFromMap(*cells[i]));
    }
    return PlaneThrough(plane, v, d);
}

TPlane& GetTileTriangle(TPlane& plane, const plat::Point& cell1, const plat::Point& cell2,
                        const plat::Point& cell3, double& d)
{
    const plat::Point* cells[3] = {&cell1, &cell2, &cell3};
    const std::int32_t x1 = 2 * cell1.x - EvenRow(cell1.y);
    TVertex v[3];
    for (int i = 0; i < 3; ++i) {
        const plat::Point& c = *cells[i];
        v[i].x = static_cast<float>((2 * c.x - EvenRow(c.y) - x1) * 48);
        v[i].y = static_cast<float>((c.y - cell1.y) * kRowStep);
        v[i].z = static_cast<float>(GetHeightFromMap(c));
    }
    return PlaneThrough(plane, v, d);
}

std::int32_t PlaneHeightAt(float x, float y, double d, const TPlane& plane)
{
    if (plane.c == 0.0f)
        return 0;
    const double t = -(plane.a * x + plane.b * y - 1000.0f * plane.c + d) / (2000.0f * plane.c);
    const double z = 2000.0 * t - 1000.0;
    // A nearly vertical plane gives values no ground has; they must not overflow the result.
    if (!std::isfinite(z) || z <= -2147483648.0 || z >= 2147483648.0)
        return 0;
    return static_cast<std::int32_t>(z);
}

// Every unit's record holds one; a larger memo would take the record past its cache lines.
static_assert(sizeof(TLandHeightMemo) <= 48);

namespace {

// The memo's shape bits: the triangle of the cell's right half (based on its east neighbour), and
// the plane's d, which PlaneThrough leaves at 1 or at a zero of either sign.
constexpr std::uint8_t kRightHalf = 1;
constexpr std::uint8_t kDIsOne = 2;
constexpr std::uint8_t kDIsNegativeZero = 4;

std::uint8_t PackD(double d)
{
    return d != 0.0 ? kDIsOne : std::signbit(d) ? kDIsNegativeZero : 0;
}

double UnpackD(std::uint8_t shape)
{
    return (shape & kDIsOne) != 0 ? 1.0 : (shape & kDIsNegativeZero) != 0 ? -0.0 : 0.0;
}

// The cells of the triangle a point of the cell lies on: its base, north-east and south-east cells.
void TriangleCells(const plat::Point& cell, bool rightHalf, plat::Point (&cells)[3])
{
    cells[0] = rightHalf ? GetNeighbourPoint(cell, 7) : cell;
    cells[1] = GetNeighbourPoint(cell, 1);
    cells[2] = GetNeighbourPoint(cell, 2);
}

// Whether the memo holds the plane of this triangle of this map: same map, same cell, same half and
// the same three heights.
bool MemoHoldsTriangle(const TLandHeightMemo& memo, const plat::Point& cell, bool rightHalf,
                       const std::uint8_t (&heights)[3])
{
    return memo.map == g_pHeightMap && memo.width == g_MapWidth && memo.height == g_MapHeight &&
           memo.cellX == cell.x && memo.cellY == cell.y && ((memo.shape & kRightHalf) != 0) == rightHalf &&
           memo.heights[0] == heights[0] && memo.heights[1] == heights[1] && memo.heights[2] == heights[2];
}

// The ground height under (x, y); with memo, the plane is taken from it when it was read from the
// same triangle, and what this reading found is kept in it (only a point inside the map has a
// triangle; any other empties it).
std::int32_t LandHeightF(float x, float y, TLandHeightMemo* memo)
{
    const auto forget = [memo](std::int32_t value) {
        if (memo != nullptr)
            memo->map = nullptr;
        return value;
    };
    if (!g_pHeightMap)
        return forget(0);
    const plat::Point cell = PixelToFlatCell(x, y);
    if (!IsTileInMap(cell))
        return forget(kEdgeHeight);
    plat::Point ref = TileToPixel(cell);
    const bool rightHalf = x - static_cast<float>(ref.x) >= 48.0f;
    plat::Point cells[3];
    TriangleCells(cell, rightHalf, cells);
    if (!IsTileInMap(cells[1]) || !IsTileInMap(cells[2]))
        return forget(kEdgeHeight);
    if (rightHalf) {
        if (!IsTileInMap(cells[0]))
            return forget(kEdgeHeight);
        ref = TileToPixel(cells[0]);
    }
    TPlane plane;
    double d = 0.0;
    std::uint8_t heights[3] = {};
    if (memo != nullptr) {
        for (int i = 0; i < 3; ++i)
            heights[i] = g_pHeightMap[CellIndex(cells[i].x, cells[i].y)];
        if (MemoHoldsTriangle(*memo, cell, rightHalf, heights)) {
            plane = memo->plane;
            d = UnpackD(memo->shape);
        } else {
            GetTileTriangle(plane, cells[0], cells[1], cells[2], d);
        }
    } else {
        GetTileTriangle(plane, cells[0], cells[1], cells[2], d);
    }
    const std::int32_t value = PlaneHeightAt(x - static_cast<float>(ref.x), y - static_cast<float>(ref.y), d, plane);
    if (memo != nullptr) {
        memo->map = g_pHeightMap;
        memo->width = g_MapWidth;
        memo->height = g_MapHeight;
        memo->xBits = std::bit_cast<std::uint32_t>(x);
        memo->yBits = std::bit_cast<std::uint32_t>(y);
        memo->cellX = static_cast<std::uint16_t>(cell.x);
        memo->cellY = static_cast<std::uint16_t>(cell.y);
        for (int i = 0; i < 3; ++i)
            memo->heights[i] = heights[i];
        memo->shape = static_cast<std::uint8_t>((rightHalf ? kRightHalf : 0) | PackD(d));
        memo->value = value;
        memo->plane = plane;
    }
    return value;
}

} // namespace

std::int32_t GetLandHeightF(float x, float y)
{
    return LandHeightF(x, y, nullptr);
}

std::int32_t GetLandHeightF(float x, float y, TLandHeightMemo& memo)
{
    // The same point on a map of the same size lies in the same cells; the plane through them is
    // the same while their heights are. A point deep inside the cell of the last one, on the same
    // half of it, lies on the same triangle: only the plane's height at the point is new.
    if (memo.map != nullptr && memo.map == g_pHeightMap && memo.width == g_MapWidth && memo.height == g_MapHeight) {
        const plat::Point cell{memo.cellX, memo.cellY};
        const bool rightHalf = (memo.shape & kRightHalf) != 0;
        const bool samePoint =
            memo.xBits == std::bit_cast<std::uint32_t>(x) && memo.yBits == std::bit_cast<std::uint32_t>(y);
        const plat::Point cellRef = TileToPixel(cell);
        if (samePoint || (PixelDeepInCell(x, y, cell.x, cell.y) &&
                          (x - static_cast<float>(cellRef.x) >= 48.0f) == rightHalf)) {
            plat::Point cells[3];
            TriangleCells(cell, rightHalf, cells);
            if (g_pHeightMap[CellIndex(cells[0].x, cells[0].y)] == memo.heights[0] &&
                g_pHeightMap[CellIndex(cells[1].x, cells[1].y)] == memo.heights[1] &&
                g_pHeightMap[CellIndex(cells[2].x, cells[2].y)] == memo.heights[2]) {
                if (samePoint)
                    return memo.value;
                const plat::Point ref = rightHalf ? TileToPixel(cells[0]) : cellRef;
                memo.value = PlaneHeightAt(x - static_cast<float>(ref.x), y - static_cast<float>(ref.y),
                                           UnpackD(memo.shape), memo.plane);
                memo.xBits = std::bit_cast<std::uint32_t>(x);
                memo.yBits = std::bit_cast<std::uint32_t>(y);
                return memo.value;
            }
        }
    }
    return LandHeightF(x, y, &memo);
}

std::int32_t GetLandHeight(float x, float y)
{
    if (!g_pHeightMap)
        return 0;
    plat::Point cell;
    GetCellFromPoint(x, y, cell);
    if (cell.x < 2 || cell.y < 2 || cell.x >= g_MapWidth - 2 || cell.y >= g_MapHeight - 2)
        return kEdgeHeight;
    plat::Point base = cell;
    plat::Point ref = GetCoordsUseTile(cell);
    const plat::Point ne = GetNeighbourPoint(cell, 1);
    const plat::Point se = GetNeighbourPoint(cell, 2);
    if (x - static_cast<float>(ref.x) >= 48.0f) {
        base = GetNeighbourPoint(cell, 7);
        ref = GetCoordsUseTile(base);
    }
    TPlane plane;
    double d = 0.0;
    TriangleFromTiles(plane, base, ne, se, d);
    return PlaneHeightAt(x - static_cast<float>(ref.x), y - static_cast<float>(ref.y), d, plane);
}

void ResetTileShading(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1)
{
    if (g_pCellInfo) {
        const std::int64_t last = (static_cast<std::int64_t>(g_MapHeight) - 1) * g_MapWidth;
        x0 = std::max(x0, 0);
        x1 = std::min<std::int32_t>(x1, g_MapWidth);
        y0 = std::max(y0, 0);
        for (std::int32_t y = y0; y < y1; ++y)
            for (std::int32_t x = x0; x < x1; ++x) {
                const std::int64_t i = static_cast<std::int64_t>(y) * g_MapWidth + x;
                if (i < last)
                    g_pCellInfo[i].shade = 200;
            }
    }
    g_LightDir = {1.0f, 0.8f, 0.7f};
}

double ComputeTileLight(std::uint32_t poz, std::uint32_t nePoz, std::uint32_t sePoz)
{
    const std::int32_t h0 = g_pHeightMap[poz];
    const std::int32_t p = g_pHeightMap[sePoz] - h0;
    const std::int32_t q = g_pHeightMap[nePoz] - h0;
    const double nx = 32.0 * (q - p);
    const double ny = -16.0 * (p + q);
    const double nz = 1024.0;
    const double lx = g_LightDir.x;
    const double ly = g_LightDir.y;
    const double lz = g_LightDir.z;
    const double dot = ly * nx + lx * ny + lz * nz;
    return dot / (std::sqrt(lx * lx + ly * ly + lz * lz) * std::sqrt(nx * nx + ny * ny + nz * nz));
}

void UpdateTileShading(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1)
{
    if (!g_pCellInfo || !g_pHeightMap)
        return;
    const std::int64_t cells = g_MapCellCount;
    x0 = std::max(x0, 0);
    x1 = std::min<std::int32_t>(x1, g_MapWidth);
    y0 = std::max(y0, 0);
    y1 = std::min<std::int32_t>(y1, g_MapHeight);
    for (std::int32_t y = y0; y < y1; ++y)
        for (std::int32_t x = x0; x < x1; ++x) {
            const std::int64_t i = static_cast<std::int64_t>(y) * g_MapWidth + x;
            std::int64_t n[2];
            for (int k = 0; k < 2; ++k) {
                const TDirStep& s = g_DirDx[y & 1][k + 1];
                n[k] = static_cast<std::int64_t>(y + s.dy) * g_MapWidth + x + s.dx;
                if (n[k] < 0 || n[k] > cells - 1)
                    n[k] = i;
            }
            const double light = ComputeTileLight(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(n[0]),
                                                  static_cast<std::uint32_t>(n[1]));
            const double h0 = g_pHeightMap[i];
            g_pCellInfo[i].shade = ShadeByte((h0 * 0.0008 + 0.3 * light + 0.5) * 255.0);
        }
}
