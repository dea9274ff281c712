/*
 * Finds cells of a sample map where a port can stand, and clears the ground there.
 * ChoosePortPoints passes over wet cells with PortSiteCellWet, has ScanPortSite judge the ground
 * round each remaining one, and then shares the good sites out among the start cells. ScanPortSite
 * asks PortSiteCellWet about its own cells too, so the heights and the water grid must be final
 * before berths are chosen. The map is changed only at the end, when objects on the chosen sites
 * are removed.
 */
#include "port_sites.h"

#include <algorithm>
#include <cstdlib>

#include "sample_types.h"
#include "world/map/map_grid.h"
#include "world/units/house.h"

namespace sampledata {

namespace {

constexpr std::uint8_t kSouth = 6;
// The site scan must find this many water and land cells; a little more than the rule's least,
// so that a berth holds whatever the rounding of the water's edge.
constexpr int kWaterWanted = 50 + 4;
constexpr int kLandWanted = 20 + 3;
// A port's site may span this height range at most.
constexpr int kHeightRange = 50;

// The port is found by its position in the table, so a type inserted before it would give every
// size used below to another building.
const SampleHouseType& PortType()
{
    return kSampleHouseTypes[22];
}

// On a map of 100 by 100 cells this allows x from 4 to 96 and y from 10 to 90.
bool InPlayableBorder(const TMapFileData& map, const plat::Point& p)
{
    return p.x >= 4 && p.y > 9 && p.x < map.width - 3 && p.y < map.height - 9;
}

bool InMap(const TMapFileData& map, const plat::Point& p)
{
    return p.x >= 0 && p.y >= 0 && p.x < map.width && p.y < map.height;
}

// Cells are stored row after row. There is no range check here, so callers test the point with
// InMap or InPlayableBorder first.
const TMapFileCell& CellAt(const TMapFileData& map, const plat::Point& p)
{
    return map.cells[static_cast<std::size_t>(p.y) * map.width + p.x];
}

plat::Point Step(plat::Point p, std::uint8_t direction, int times)
{
    for (int i = 0; i < times; ++i)
        p = GetNeighbourPoint(p, direction);
    return p;
}

bool IsResourceOrCrop(std::uint16_t code)
{
    code &= static_cast<std::uint16_t>(~MAP_BLOCKED_BIT);
    return (code >= OBJECT_OIL_POINT && code <= OBJECT_IRON_POINT) || (code >= OBJECT_CROP_FIRST && code <= OBJECT_CROP_LAST);
}

bool IsHouse(std::uint16_t code)
{
    code &= static_cast<std::uint16_t>(~MAP_BLOCKED_BIT);
    return code >= 1000 && code <= 8999;
}

std::vector<plat::Point> ScanCells(std::int32_t x, std::int32_t y)
{
    // Two more cells than the footprint each way, started one step south, so that the ground round
    // the building is judged too.
    return AreaCells(Step({x, y}, kSouth, 1), PortType().cells + 2, PortType().rows + 2);
}

// Two berths whose ports could stand in each other's way: a port refuses another one within nine
// columns and eighteen rows of it, and a footprint reaches a dozen rows up from its cell.
bool TooNear(const TPortPoint& a, const plat::Point& b)
{
    return std::abs(a.x - b.x) <= 2 * PortType().cells && std::abs(a.y - b.y) <= 4 * PortType().rows + 4;
}

} // namespace

// A cell's height moves it up the screen, so it is taken off the pixel row before the water grid
// is read. The row comes from the middle between the neighbour and the cell two rows above it.
// Whatever falls outside the map or the grid counts as dry.
bool PortSiteCellWet(const TMapFileData& map, const std::vector<std::uint16_t>& water, std::int32_t x, std::int32_t y)
{
    const std::int32_t w = map.width;
    const std::int32_t h = map.height;
    // A grid shorter than 2W x H, an empty one included, makes every cell dry; the index at the
    // end relies on this test.
    if (x < 3 || x > w - 4 || y < 3 || y > h - 4 || water.size() < static_cast<std::size_t>(2 * w) * h)
        return false;
    const plat::Point n = GetNeighbourPoint({x, y}, 2);
    const plat::Point m{n.x, n.y - 2};
    if (!InMap(map, n) || !InMap(map, m))
        return false;
    const std::int32_t py1 = TileToPixel(n).y - CellAt(map, n).height;
    const std::int32_t py2 = TileToPixel(m).y - CellAt(map, m).height;
    const std::int32_t px = TileToPixel(n).x;
    // Division rounds toward zero, so a pixel of -10 would otherwise pass for column or row 0.
    if (py1 < 0 || py2 < 0 || px < 0)
        return false;
    // With px 480, py1 260 and py2 220 this gives column 10 and row 240 / 24 = 10; on a map 100
    // cells wide that is index 2010.
    const std::int32_t column = px / 48;
    const std::int32_t row = ((py1 + py2) / 2) / 24;
    if (column >= 2 * w || row >= h)
        return false;
    return water[static_cast<std::size_t>(row) * 2 * w + column] != 0;
}

PortSiteScan ScanPortSite(const TMapFileData& map, const std::vector<std::uint16_t>& water, std::int32_t x,
                          std::int32_t y)
{
    PortSiteScan s;
    if (!InPlayableBorder(map, {x, y}))
        return s;
    bool ok = true;
    int hmin = 255, hmax = 0;
    for (const plat::Point& p : ScanCells(x, y)) {
        // A cell outside the border fails the site but is not counted, and skipping it keeps
        // CellAt within the map.
        if (!InPlayableBorder(map, p)) {
            ok = false;
            continue;
        }
        const TMapFileCell& c = CellAt(map, p);
        if (IsHouse(c.object))
            ok = false;
        if (c.object != 0 && !IsResourceOrCrop(c.object))
            ++s.blocking;
        if (PortSiteCellWet(map, water, p.x, p.y))
            ++s.water;
        else
            ++s.land;
        hmin = std::min<int>(hmin, c.height);
        hmax = std::max<int>(hmax, c.height);
    }
    hmin = std::min<int>(hmin, CellAt(map, {x, y}).height);
    hmax = std::max<int>(hmax, CellAt(map, {x, y}).height);
    ok = ok && hmax - hmin <= kHeightRange;
    // Resources are kept out of a wider area than the one counted above. The border test comes
    // first because CellAt must not be asked about a cell off the map.
    for (const plat::Point& p : AreaCells(Step({x, y}, kSouth, 3), PortType().cells + 6, PortType().rows + 6))
        if (!InPlayableBorder(map, p) || IsResourceOrCrop(CellAt(map, p).object))
            ok = false;
    s.otherRules = ok;
    // A side faces the water when each of its cells and the cell east of each are water.
    const int rows = PortType().rows;
    const int cells = PortType().cells;
    bool firstRow = true, lastRow = true, firstCell = true, lastCell = true;
    const std::vector<plat::Point> foot = FootprintCells({x, y}, rows, cells);
    for (std::size_t i = 0; i < foot.size(); ++i) {
        // The footprint is read as consecutive rows: with 5 cells to a row, index 12 is row 2,
        // cell 2.
        const int r = static_cast<int>(i) / cells;
        const int c = static_cast<int>(i) % cells;
        if (r != 0 && r != rows - 1 && c != 0 && c != cells - 1)
            continue;
        const plat::Point east = GetNeighbourPoint(foot[i], 7);
        if (PortSiteCellWet(map, water, foot[i].x, foot[i].y) && PortSiteCellWet(map, water, east.x, east.y))
            continue;
        // A dry cell strikes out the side it lies on, and a dry corner strikes out two.
        firstRow = firstRow && r != 0;
        lastRow = lastRow && r != rows - 1;
        firstCell = firstCell && c != 0;
        lastCell = lastCell && c != cells - 1;
    }
    s.waterSide = firstRow || lastRow || firstCell || lastCell;
    return s;
}

// Sites are gathered first and then shared out, one per start in each round, so no start gets a
// second berth before the others have had their first turn. A start with no site left gets none,
// so the result can be shorter than perStart times the number of starts.
std::vector<TPortPoint> ChoosePortPoints(TMapFileData& map, const std::vector<std::uint16_t>& water,
                                         const std::vector<plat::Point>& starts, int perStart)
{
    std::vector<plat::Point> sites;
    for (std::int32_t y = 10; y < map.height - 9; ++y)
        for (std::int32_t x = 4; x < map.width - 3; ++x) {
            // The berth's own cell is dry ground: the worker who builds the port walks there.
            if (PortSiteCellWet(map, water, x, y))
                continue;
            // Nor on a start: the town hall and the first workers stand there.
            if (std::any_of(starts.begin(), starts.end(), [&](const plat::Point& st) {
                    // A start at (50, 50) rules out the cells with x from 42 to 58 and y from 30
                    // to 70.
                    return std::abs(st.x - x) <= 8 && std::abs(st.y - y) <= 20;
                }))
                continue;
            const PortSiteScan s = ScanPortSite(map, water, x, y);
            if (s.otherRules && s.waterSide && s.water >= kWaterWanted && s.land >= kLandWanted)
                sites.push_back({x, y});
        }
    std::vector<TPortPoint> chosen;
    for (int round = 0; round < perStart; ++round)
        for (const plat::Point& start : starts) {
            const plat::Point* best = nullptr;
            int bestDistance = 0;
            for (const plat::Point& s : sites) {
                if (std::any_of(chosen.begin(), chosen.end(), [&](const TPortPoint& c) { return TooNear(c, s); }))
                    continue;
                // A column weighs as much as two rows: 10 columns and 6 rows make 26. On equal
                // distances the site found first stays.
                const int d = 2 * std::abs(s.x - start.x) + std::abs(s.y - start.y);
                if (best == nullptr || d < bestDistance) {
                    best = &s;
                    bestDistance = d;
                }
            }
            if (best != nullptr)
                chosen.push_back({static_cast<std::uint16_t>(best->x), static_cast<std::uint16_t>(best->y)});
        }
    // Trees and stones make way for the quay.
    for (const TPortPoint& c : chosen)
        for (const plat::Point& p : ScanCells(c.x, c.y))
            if (InMap(map, p)) {
                std::uint16_t& object = map.cells[static_cast<std::size_t>(p.y) * map.width + p.x].object;
                if (object != 0 && !IsResourceOrCrop(object) && !IsHouse(object))
                    object = 0;
            }
    return chosen;
}

} // namespace sampledata
