/*
 * Works out where ships may be by laying two layers over one byte array. A rebuild derives
 * blocked, shore and free cells from the water kinds and map objects, and listed ships then stamp
 * tags over the free cells around them. Tags go only on free cells and come off as free, so the
 * layer beneath needs no separate copy and a save can leave the tags out. Each refresh lifts the
 * tags at the recorded cells before it records new positions and claims again. Rebuilds need the
 * water object set first; the free functions at the end reach the grid through the current water
 * object.
 */
#include "world/map/ship_grid.h"

#include <algorithm>
#include <cmath>

#include "core/error_log.h"
#include "core/memory_stream.h"
#include "core/random_table.h"
#include "world/map/map_grid.h"
#include "world/map/site_queries.h"
#include "world/map/water.h"
#include "world/movement/passability.h"

namespace {

constexpr char kOutsideGrid[] = "FreePixelCoordForShip выход за карту";
constexpr float kPi = 3.14159265358979f;
constexpr int kWalkLimit = 5000;

bool IsHouseOrTrench(std::uint16_t code)
{
    return (code >= kObjectNeutralHouseFirst && code <= kObjectPlayerHouseLast)
        || (code >= kObjectTrenchListFirst && code <= kObjectTrenchListLast);
}

// On a null ship or an unbound service f is left as it was, so callers that ignore the result go
// on with the initial values of f.
bool ReadShip(const TUnit* ship, TShipFields& f)
{
    return ship && KORVELA_BOUND(g_WaterServices, getShipFields) && g_WaterServices.getShipFields(ship, f);
}

// Limits the result to what a 16-bit entry field holds, not to the grid: 500 pixels at 1/96 gives
// column 5, while a far-off position may give a column past the last one. Clip deals with that
// when the rectangles are built.
std::uint16_t CellCoord(float v, float factor)
{
    const float c = std::trunc(v * factor);
    return static_cast<std::uint16_t>(std::clamp(c, 0.0f, 65535.0f));
}

} // namespace

// Every cell starts free, the border included, until the first rebuild; the water pointer stays
// null until it is set from outside.
TShipGrid::TShipGrid(std::uint32_t width, std::uint32_t height)
    : m_Width(width), m_Height(height), m_Cells(static_cast<std::size_t>(width) * height, SHIP_CELL_FREE)
{
}

// Outside the grid reads as blocked, so neighbour scans may step over the edge without a check of
// their own.
std::uint8_t TShipGrid::CellValue(std::int32_t column, std::int32_t row) const
{
    if (column < 0 || row < 0 || static_cast<std::uint32_t>(column) >= m_Width || static_cast<std::uint32_t>(row) >= m_Height)
        return SHIP_CELL_BLOCKED;
    return m_Cells[static_cast<std::size_t>(row) * m_Width + column];
}

void TShipGrid::SetCellValue(std::int32_t column, std::int32_t row, std::uint8_t value)
{
    if (column >= 0 && row >= 0 && static_cast<std::uint32_t>(column) < m_Width && static_cast<std::uint32_t>(row) < m_Height)
        m_Cells[static_cast<std::size_t>(row) * m_Width + column] = value;
}

void TShipGrid::BaseCells(std::vector<std::uint8_t>& out) const
{
    out.resize(m_Cells.size());
    BaseCellsAt(0, out);
}

// Writes the smaller of the span's length and the cells left after first; the rest of the span
// keeps its old content. A tag turns back into free water because ClaimTags puts tags on no other
// kind of cell.
void TShipGrid::BaseCellsAt(std::size_t first, std::span<std::uint8_t> out) const
{
    if (first >= m_Cells.size())
        return;
    const std::size_t n = std::min(out.size(), m_Cells.size() - first);
    const auto begin = m_Cells.begin() + static_cast<std::ptrdiff_t>(first);
    std::transform(begin, begin + static_cast<std::ptrdiff_t>(n), out.begin(),
                   [](std::uint8_t v) { return v == SHIP_CELL_TAKEN ? SHIP_CELL_FREE : v; });
}

bool TShipGrid::PixelCell(float x, float y, std::int32_t& c, std::int32_t& r) const
{
    // Written as negated comparisons so that a NaN coordinate fails here too, before it can reach
    // the integer casts.
    if (!(x >= 0.0f) || !(y >= 0.0f))
        return false;
    const double fc = std::trunc(static_cast<double>(x * m_FactorX));
    const double fr = std::trunc(static_cast<double>(y * m_FactorY));
    // Compared as doubles before the cast, so a huge coordinate is refused instead of overflowing.
    // Pixel (200, 100) gives 2.08 and 2.08, which is cell (2, 2).
    if (fc >= m_Width || fr >= m_Height)
        return false;
    c = static_cast<std::int32_t>(fc);
    r = static_cast<std::int32_t>(fr);
    return true;
}

// Kinds 0 and 1 pass over shore and also over cells claimed by ships; other kinds need a wholly
// free cell. Off the grid the answer is a silent false.
bool TShipGrid::IsPixelFreeForShip(std::uint8_t kind, float x, float y) const
{
    std::int32_t c = 0, r = 0;
    if (!PixelCell(x, y, c, r))
        return false;
    const std::uint8_t v = CellValue(c, r);
    return kind <= 1 ? v != SHIP_CELL_BLOCKED : v == SHIP_CELL_FREE;
}

// Stricter than IsPixelFreeForShip for kinds 0 and 1: a claimed cell is refused here. A point off
// the grid is also logged.
bool TShipGrid::TestPixelForShip(std::uint8_t kind, float x, float y) const
{
    std::int32_t c = 0, r = 0;
    if (!PixelCell(x, y, c, r)) {
        ReportError(kOutsideGrid);
        return false;
    }
    const std::uint8_t v = CellValue(c, r);
    return kind <= 1 ? (v == SHIP_CELL_FREE || v == SHIP_CELL_SHORE) : v == SHIP_CELL_FREE;
}

std::uint8_t TShipGrid::GetPixelCellForShip(float x, float y) const
{
    std::int32_t c = 0, r = 0;
    if (!PixelCell(x, y, c, r)) {
        ReportError(kOutsideGrid);
        return SHIP_CELL_BLOCKED;
    }
    return CellValue(c, r);
}

// A start outside the grid is first pulled to the nearest edge cell. On failure outX and outY are
// not written.
bool TShipGrid::ShipGridCellAt(float x, float y, float& outX, float& outY) const
{
    if (m_Width == 0 || m_Height == 0)
        return false;
    const std::int32_t maxC = static_cast<std::int32_t>(m_Width) - 1, maxR = static_cast<std::int32_t>(m_Height) - 1;
    auto clampCell = [](double v, std::int32_t hi) {
        return static_cast<std::int32_t>(std::clamp(v, 0.0, static_cast<double>(hi)));
    };
    std::int32_t c = clampCell(std::trunc(static_cast<double>(x * m_FactorX)), maxC);
    std::int32_t r = clampCell(std::trunc(static_cast<double>(y * m_FactorY)), maxR);
    // A free starting cell takes no draws at all. Otherwise each step takes exactly two from the
    // shared table, even when the clamp holds the cell in place, so changing the number or order
    // of draws shifts what later users of the table get.
    for (int steps = 0; CellValue(c, r) != SHIP_CELL_FREE; ++steps) {
        if (steps >= kWalkLimit)
            return false;
        const std::uint16_t r1 = RandomDraw();
        const std::uint16_t r2 = RandomDraw();
        c = std::clamp(c + (r1 % 2) - 1, 0, maxC);
        r = std::clamp(r + (r2 % 2) - 1, 0, maxR);
    }
    // The centre of the cell in pixels: cell (2, 3) gives (240, 168).
    outX = static_cast<float>(96 * c + 48);
    outY = static_cast<float>(48 * r + 24);
    return true;
}

// Uses m_pWater unchecked, so the caller must have tested it. A tile off the map is logged and
// counts as not bad; the grid's border is blocked separately by the rebuild.
bool TShipGrid::IsBadTile(std::int32_t x, std::int32_t y) const
{
    if (x < 0 || y < 0 || x >= g_MapWidth || y >= g_MapHeight) {
        ReportMapOverrun(kMsgGetObjectXY);
        return false;
    }
    if (m_pWater->GetWaterKind(x, y) == 0)
        return true;
    return g_pObjectMap && IsHouseOrTrench(GetObjectFromMap(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)));
}

// Works in two passes, since a shore cell can be told only once the blocked cells around it are
// settled. Only cells inside the range are written, and tags there are overwritten, so ships show
// again at the next refresh.
void TShipGrid::RebuildShipGrid(const TTileRect* tiles)
{
    if (!m_pWater) {
        ReportError("Вода еще не задана!!!");
        return;
    }
    if (m_Width == 0 || m_Height == 0)
        return;
    const std::int32_t maxC = static_cast<std::int32_t>(m_Width) - 1, maxR = static_cast<std::int32_t>(m_Height) - 1;
    TShipCellRect range{0, 0, maxC, maxR};
    // Two tile rows share one grid row, so tile rows 10 to 15 become grid rows 5 to 7.
    if (tiles)
        range = Clip({tiles->x0, tiles->y0 / 2, tiles->x1, tiles->y1 / 2});
    // A rectangle wholly off the grid clips to an empty one; leaving here keeps the sizes computed
    // below from going negative.
    if (range.c0 > range.c1 || range.r0 > range.r1)
        return;

    // Whether each cell's own tile is bad, for the range and the neighbourhood it looks at.
    const TShipCellRect near = Clip({range.c0 - 2, range.r0 - 2, range.c1 + 2, range.r1 + 3});
    const std::int32_t nearW = near.c1 - near.c0 + 1;
    // Looking each tile up once spares repeated map queries: a tile lies in the windows of up to
    // 30 cells, 5 columns by 6 rows.
    std::vector<std::uint8_t> bad(static_cast<std::size_t>(nearW) * (near.r1 - near.r0 + 1));
    for (std::int32_t r = near.r0; r <= near.r1; ++r)
        for (std::int32_t c = near.c0; c <= near.c1; ++c)
            bad[static_cast<std::size_t>(r - near.r0) * nearW + (c - near.c0)] = IsBadTile(c, 2 * r + 1) ? 1 : 0;
    auto isBad = [&](std::int32_t c, std::int32_t r) {
        return bad[static_cast<std::size_t>(r - near.r0) * nearW + (c - near.c0)] != 0;
    };
    auto isBorder = [&](std::int32_t c, std::int32_t r) { return c == 0 || r == 0 || c == maxC || r == maxR; };

    for (std::int32_t r = range.r0; r <= range.r1; ++r)
        for (std::int32_t c = range.c0; c <= range.c1; ++c) {
            if (isBorder(c, r) || isBad(c, r) || CellValue(c, r) == SHIP_CELL_BLOCKED) {
                SetCellValue(c, r, SHIP_CELL_BLOCKED);
                continue;
            }
            bool blocked = false;
            // The window reaches two rows up but three down. A bad tile at cell (10, 10) therefore
            // blocks columns 8 to 12 and rows 7 to 12. It reads the bad flags, not the cells, so
            // cells blocked earlier in this pass do not spread further.
            for (std::int32_t nr = std::max(r - 2, 0); nr <= std::min(r + 3, maxR) && !blocked; ++nr)
                for (std::int32_t nc = std::max(c - 2, 0); nc <= std::min(c + 2, maxC) && !blocked; ++nc)
                    blocked = isBad(nc, nr);
            SetCellValue(c, r, blocked ? SHIP_CELL_BLOCKED : SHIP_CELL_FREE);
        }
    for (std::int32_t r = range.r0; r <= range.r1; ++r)
        for (std::int32_t c = range.c0; c <= range.c1; ++c) {
            if (isBorder(c, r)) {
                SetCellValue(c, r, SHIP_CELL_BLOCKED);
                continue;
            }
            if (CellValue(c, r) != SHIP_CELL_FREE)
                continue;
            bool nearBlocked = false;
            // Only blocked neighbours count, so shore marks made in this pass do not spread and
            // the shore stays one cell wide. Neighbours outside the range are read with the values
            // they already have.
            for (std::int32_t nr = r - 1; nr <= r + 1; ++nr)
                for (std::int32_t nc = c - 1; nc <= c + 1; ++nc)
                    nearBlocked = nearBlocked || CellValue(nc, nr) == SHIP_CELL_BLOCKED;
            if (nearBlocked)
                SetCellValue(c, r, SHIP_CELL_SHORE);
        }
}

// Half-extents leave out the centre cell: type 18 with a = 2 and b = 3 has a core of 5 by 7 cells.
void TShipGrid::ShipFootprint(std::uint16_t type, std::int32_t& a, std::int32_t& b)
{
    switch (type) {
    case 18: a = 2; b = 3; break;
    case 20: a = 4; b = 5; break;
    default: a = 3; b = 4; break;
    }
}

// Quarter turns centred on the axes, in radians: 1.0 lies between 0.785 and 2.356 and gives 2.
// Anything from 7/4 of pi up joins sector 0, as does any negative heading.
std::uint8_t TShipGrid::HeadingSector(float heading)
{
    if (heading < kPi / 4)
        return 0;
    if (heading < 3 * kPi / 4)
        return 2;
    if (heading < 5 * kPi / 4)
        return 4;
    if (heading < 7 * kPi / 4)
        return 6;
    return 0;
}

// A rectangle wholly outside comes back with its first bound above its last, which the tag loops
// treat as empty.
TShipCellRect TShipGrid::Clip(TShipCellRect rect) const
{
    rect.c0 = std::max(rect.c0, 0);
    rect.r0 = std::max(rect.r0, 0);
    rect.c1 = std::min(rect.c1, static_cast<std::int32_t>(m_Width) - 1);
    rect.r1 = std::min(rect.r1, static_cast<std::int32_t>(m_Height) - 1);
    return rect;
}

// The longer reach follows the heading. Type 18 claims 5 columns by 11 rows in sectors 0 and 4,
// and 7 by 7 in the others.
TShipCellRect TShipGrid::ClaimRect(std::int32_t c, std::int32_t r, std::uint16_t type, std::uint8_t sector) const
{
    std::int32_t a = 0, b = 0;
    ShipFootprint(type, a, b);
    if (sector == 0 || sector == 4)
        return Clip({c - a, r - (b + 2), c + a, r + (b + 2)});
    return Clip({c - (a + 1), r - b, c + (a + 1), r + b});
}

// Takes the larger reach on both axes, so it covers the claim of any sector; a ship that has
// turned since its claim is still cleared fully. For type 18 that is 7 by 11 cells.
TShipCellRect TShipGrid::ClearRect(std::int32_t c, std::int32_t r, std::uint16_t type) const
{
    std::int32_t a = 0, b = 0;
    ShipFootprint(type, a, b);
    return Clip({c - (a + 1), r - (b + 2), c + (a + 1), r + (b + 2)});
}

void TShipGrid::ClearTags(const TShipCellRect& rect)
{
    for (std::int32_t r = rect.r0; r <= rect.r1; ++r)
        for (std::int32_t c = rect.c0; c <= rect.c1; ++c)
            if (CellValue(c, r) == SHIP_CELL_TAKEN)
                SetCellValue(c, r, SHIP_CELL_FREE);
}

// Shore and blocked cells are left alone. ClearTags relies on this when it turns each tag into
// free water; tagging a shore cell would lose its shore mark.
void TShipGrid::ClaimTags(const TShipCellRect& rect)
{
    for (std::int32_t r = rect.r0; r <= rect.r1; ++r)
        for (std::int32_t c = rect.c0; c <= rect.c1; ++c)
            if (CellValue(c, r) == SHIP_CELL_FREE)
                SetCellValue(c, r, SHIP_CELL_TAKEN);
}

bool TShipGrid::Claim(const TShipEntry& entry)
{
    TShipFields f;
    if (!ReadShip(entry.ship, f) || f.dead)
        return false;
    ClaimTags(ClaimRect(entry.column, entry.row, f.type, HeadingSector(f.heading)));
    return true;
}

// Only records the ship and its cell; no tags are set until a refresh or a claim. Duplicates are
// not looked for, and RemoveShipFromList drops every entry of the ship.
void TShipGrid::AddShipToList(const TUnit* ship)
{
    TShipFields f;
    ReadShip(ship, f);
    m_Ships.push_back({ship, CellCoord(f.x, m_FactorX), CellCoord(f.y, m_FactorY)});
}

void TShipGrid::RemoveShipFromList(const TUnit* ship)
{
    // The ship's tags go with it; left behind they would block the water for good.
    for (const TShipEntry& e : m_Ships)
        if (e.ship == ship) {
            TShipFields f;
            ReadShip(ship, f);
            ClearTags(ClearRect(e.column, e.row, f.type));
        }
    std::erase_if(m_Ships, [ship](const TShipEntry& e) { return e.ship == ship; });
}

void TShipGrid::RefreshShipCells()
{
    if (m_Ships.empty())
        return;
    // All the clearing comes before any claiming, and at the old recorded cells. In a single loop
    // a later ship's wide clear would wipe tags an earlier neighbour had just set.
    for (const TShipEntry& e : m_Ships) {
        TShipFields f;
        ReadShip(e.ship, f);
        ClearTags(ClearRect(e.column, e.row, f.type));
    }
    for (TShipEntry& e : m_Ships) {
        TShipFields f;
        // A dead or unreadable ship keeps its entry and its old cell but claims nothing, so its
        // water stays open until it is removed from the list.
        if (!ReadShip(e.ship, f) || f.dead)
            continue;
        e.column = CellCoord(f.x, m_FactorX);
        e.row = CellCoord(f.y, m_FactorY);
        ClaimTags(ClaimRect(e.column, e.row, f.type, HeadingSector(f.heading)));
    }
}

// Lifts the ship's own tags around its recorded cell, which is not moved. The ship stays unclaimed
// until UpdateShipHeading or the next refresh.
void TShipGrid::UpdateShipCells(const TUnit* ship)
{
    const auto it = std::find_if(m_Ships.begin(), m_Ships.end(), [ship](const TShipEntry& e) { return e.ship == ship; });
    if (it == m_Ships.end())
        return;
    TShipFields f;
    ReadShip(ship, f);
    ClearTags(ClearRect(it->column, it->row, f.type));
    // The clear may have taken tags that nearby ships had set, so those recorded within 4 columns
    // and 5 rows claim theirs again.
    for (const TShipEntry& other : m_Ships)
        if (other.ship != ship && std::abs(other.column - it->column) < 5 && std::abs(other.row - it->row) < 6)
            Claim(other);
}

// Claims with the present heading around the recorded cell and clears nothing, so tags from an
// earlier heading remain unless UpdateShipCells ran first.
void TShipGrid::UpdateShipHeading(const TUnit* ship)
{
    const auto it = std::find_if(m_Ships.begin(), m_Ships.end(), [ship](const TShipEntry& e) { return e.ship == ship; });
    if (it != m_Ships.end())
        Claim(*it);
}

// Judges the map itself, not the grid's cells: the tile and its neighbours in four directions must
// be water without a house or trench. Neighbours off the map are passed over, and a bound ship
// query can still refuse the point.
bool TShipGrid::IsOpenWaterAt(std::int32_t tileX, std::int32_t tileY, float px, float py) const
{
    if (!m_pWater)
        return false;
    auto waterTileFree = [&](const plat::Point& t) {
        if (!IsTileInMap(t)) {
            ReportMapOverrun(kMsgGetObjectPoint);
            return true;
        }
        return m_pWater->GetWaterKind(t.x, t.y) != 0 && !(g_pObjectMap && IsHouseOrTrench(GetObjectFromMap(t)));
    };
    const plat::Point tile{tileX, tileY};
    if (!IsTileInMap(tile) || !waterTileFree(tile))
        return false;
    for (std::uint8_t d : {1, 4, 2, 3}) {
        const plat::Point n = GetNeighbourPoint(tile, d);
        if (IsTileInMap(n) && !waterTileFree(n))
            return false;
    }
    return !(KORVELA_BOUND(g_WaterServices, shipQuery) && g_WaterServices.shipQuery(px, py, 255));
}

void RefreshShipTags()
{
    if (g_pWater && g_pWater->m_pShipGrid)
        g_pWater->m_pShipGrid->RefreshShipCells();
}

void SaveShipGridCells(TOfStreamMemory& out)
{
    const TShipGrid* grid = g_pWater != nullptr ? g_pWater->m_pShipGrid.get() : nullptr;
    if (grid == nullptr) {
        out.WriteU32(0);
        return;
    }
    std::vector<std::uint8_t> cells;
    // The tags must be stripped here, because ReadShipGridCells refuses any value other than free,
    // blocked or shore.
    grid->BaseCells(cells);
    out.WriteU32(static_cast<std::uint32_t>(cells.size()));
    out.Write(cells.data(), static_cast<std::int32_t>(cells.size()));
}

bool ReadShipGridCells(TIfStreamMemory& in, std::uint32_t mapWidth, std::uint32_t mapHeight,
                       std::vector<std::uint8_t>& cells)
{
    std::uint32_t count = 0;
    if (!in.ReadU32(count)) {
        ReportError("Ships' grid: the cells are cut short");
        return false;
    }
    cells.clear();
    if (count == 0)
        return true;
    // Checked before the resize, so a damaged count cannot ask for more memory than the map's own
    // grid takes. An odd map height rounds down: 128 by 129 tiles make 128 * 64 = 8192 cells.
    if (count != mapWidth * (mapHeight / 2)) {
        ReportErrorInt("Ships' grid: a cell count other than the map's, ", count);
        return false;
    }
    if (count > static_cast<std::uint32_t>(in.Remaining())) {
        ReportError("Ships' grid: the cells are cut short");
        return false;
    }
    cells.resize(count);
    in.Read(cells.data(), static_cast<std::int32_t>(count));
    // On a bad value the cells already read stay in the vector, so the caller must go by the
    // result, not by whether the vector is empty.
    if (std::any_of(cells.begin(), cells.end(), [](std::uint8_t v) {
            return v != SHIP_CELL_FREE && v != SHIP_CELL_BLOCKED && v != SHIP_CELL_SHORE;
        })) {
        ReportError("Ships' grid: a cell value no rebuild makes");
        return false;
    }
    return true;
}

bool RestoreShipGridCells(const std::vector<std::uint8_t>& cells)
{
    TShipGrid* grid = g_pWater != nullptr ? g_pWater->m_pShipGrid.get() : nullptr;
    // The empty vector read from a count of 0 is refused here as well, unless the grid itself has
    // no cells.
    if (grid == nullptr || grid->m_Cells.size() != cells.size()) {
        ReportError("Ships' grid: the saved cells do not fit the loaded map's grid");
        return false;
    }
    grid->m_Cells = cells;
    return true;
}

void RebuildWholeShipGrid()
{
    if (g_pWater && g_pWater->m_pShipGrid)
        g_pWater->m_pShipGrid->RebuildShipGrid(nullptr);
}

// Bounds are map tiles, inclusive; the member function halves the rows.
void RebuildShipGrid(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    if (g_pWater && g_pWater->m_pShipGrid) {
        const TTileRect tiles{x0, y0, x1, y1};
        g_pWater->m_pShipGrid->RebuildShipGrid(&tiles);
    }
}

// The buildings' "ship passability" is the vehicles' pass map: the cells where neither a vehicle
// nor a ship may stand. Off the map every cell counts as blocked; before the maps are made
// nothing is known to block.
std::uint16_t GetShipPassValue(std::int32_t x, std::int32_t y)
{
    if (g_pVehiclePassMap == nullptr)
        return 0;
    if (x < 0 || y < 0 || x >= g_MapWidth || y >= g_MapHeight)
        return 1;
    return g_pVehiclePassMap[CellIndex(x, y)];
}

// A port's rally point moves to the nearest free cell of the ships' grid; where no free cell is
// found near it the point stays.
void ClampPointIntoShipGrid(float& x, float& y)
{
    if (g_pWater == nullptr || g_pWater->m_pShipGrid == nullptr)
        return;
    float cx = x, cy = y;
    // A point already in a free cell moves too, to that cell's centre: (100, 50) lies in cell (1,
    // 1) and becomes (144, 72).
    if (g_pWater->m_pShipGrid->ShipGridCellAt(x, y, cx, cy)) {
        x = cx;
        y = cy;
    }
}
