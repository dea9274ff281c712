#include "world/movement/passability.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/error_log.h"
#include "world/map/map_grid.h"
#include "world/map/site_queries.h"
#include "world/map/trenches.h"
#include "world/movement/movement_services.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

std::uint16_t* g_pLandPassMap = nullptr;
std::uint16_t* g_pVehiclePassMap = nullptr;
std::uint8_t* g_pLandPenalty = nullptr;

namespace {

// The cell count the maps were made for: a map of another size gets new ones.
std::uint32_t g_PassCells = 0;

constexpr std::uint16_t kMiscSpecialFirst = 9601;
constexpr std::uint16_t kMiscSpecialLast = 9603;

bool InBorderBand(std::int32_t c, std::int32_t r)
{
    return c < PASS_BORDER_LEFT || r < PASS_BORDER_TOP || c >= g_MapWidth - PASS_BORDER_RIGHT
        || r >= g_MapHeight - PASS_BORDER_BOTTOM;
}

std::uint8_t AdvancedPathByte(std::size_t poz)
{
    return g_pCellFlags != nullptr ? g_pCellFlags[poz] : 0;
}

void BlockVehicleCell(const plat::Point& p)
{
    if (CellPointInMap(p)) {
        g_pVehiclePassMap[CellIndex(p.x, p.y)] = PASS_BLOCKED;
        MarkLayerCell(TLayerGroup::Pass, CellIndex(p.x, p.y));
    }
}

// The four cells of the vehicle block beside a special point: its NE neighbour n, the cell two rows
// below n, and the cells one column left of those two.
void ForEachSpecialPointBlock(std::int32_t c, std::int32_t r, const auto& visit)
{
    const plat::Point n = GetNeighbourPoint({c, r}, 1);
    const plat::Point m{n.x, n.y + 2};
    visit(n);
    visit(m);
    visit(plat::Point{n.x - 1, n.y});
    visit(plat::Point{m.x - 1, m.y});
}

bool IsSpecialPoint(std::uint16_t code)
{
    return code >= kMiscSpecialFirst && code <= kMiscSpecialLast;
}

// A neutral small house (type 0 or 1) leaves three cells of its footprint open as a passage.
bool IsNeutralPassage(const THouse& h, std::int32_t c, std::int32_t r)
{
    if (h.HouseType > 1)
        return false;
    const plat::Point house{h.X, h.Y};
    const plat::Point side = GetNeighbourPoint(house, h.HouseType == 0 ? 1 : 4);
    const plat::Point above{house.x, house.y - 2};
    const plat::Point aboveSide = GetNeighbourPoint(above, h.HouseType == 0 ? 4 : 1);
    for (const plat::Point& p : {side, above, aboveSide})
        if (p.x == c && p.y == r)
            return true;
    return false;
}

const THouse* NeutralHouseOfCode(std::uint16_t code)
{
    const std::uint32_t index = code - kObjectNeutralHouseFirst;
    if (g_pHouse[kNeutralHouseSlot] == nullptr || index >= g_NeutralHouseCount)
        return nullptr;
    return &g_pHouse[kNeutralHouseSlot][index];
}

// The layers the cell rules read and write, taken once for a whole build or square: read from
// memory again after every call out of the rules, their addresses cost more than a plain cell's
// rules.
struct TRuleLayers {
    std::uint16_t* land = g_pLandPassMap;
    std::uint16_t* vehicle = g_pVehiclePassMap;
    std::uint8_t* penalty = g_pLandPenalty;
    const std::uint16_t* object = g_pObjectMap;
    const std::uint8_t* height = g_pHeightMap;
    const std::uint8_t* flags = g_pCellFlags;
    std::size_t width = g_MapWidth;
};

// Whether the cell's water test decides it: not when its object decides it first.
bool AskWater(std::uint16_t code)
{
    return code != kObjectInfantryBlock && !(code >= kObjectTrenchListFirst && code <= kObjectTrenchListLast)
        && !(code >= kObjectNeutralHouseFirst && code <= kObjectNeutralHouseLast);
}

// The height across a cell's diamond, between its highest and lowest corner: the cell, the cell to
// its right, its NE neighbour (one row up, a column right in an odd row) and the cell two rows
// below that. Outside the border band all four lie in the map.
inline int CellSlope(const TRuleLayers& m, std::int32_t r, std::size_t poz)
{
    const std::size_t ne = poz - m.width + static_cast<std::size_t>(r & 1);
    const int h0 = m.height[poz];
    const int h1 = m.height[poz + 1];
    const int h2 = m.height[ne];
    const int h3 = m.height[ne + 2 * m.width];
    return std::max(std::max(h0, h1), std::max(h2, h3)) - std::min(std::min(h0, h1), std::min(h2, h3));
}

// The cell rules over a cell outside the border band, whose maps already hold their start values,
// poz its index; wet() answers the water test, asked only where AskWater says, and slope() gives
// CellSlope. Partial: the refresh of a square, where an infantry block (99) on a reserved cell
// also stops vehicles. The cell is marked written by the caller, with the rest of its square (a
// vehicle block it writes beside it is marked where it is written). Inline in both builds: a
// settling rebuilds thousands of cells a cycle, and the rules are cheap beside a call.
template <bool kPartial, class Wet, class Slope>
inline __attribute__((always_inline)) void InnerCellRules(const TRuleLayers& m, std::int32_t c, std::int32_t r,
                                                          std::size_t poz, const Wet& wet, const Slope& slope)
{
    std::uint16_t& land = m.land[poz];
    std::uint16_t& vehicle = m.vehicle[poz];
    std::uint8_t& penalty = m.penalty[poz];
    const std::uint16_t code = m.object[poz];
    if (code == kObjectInfantryBlock) {
        land = PASS_BLOCKED;
        vehicle = kPartial && m.flags != nullptr && m.flags[poz] == ADVANCED_PATH_UNIT_BIT ? PASS_BLOCKED : 0;
        penalty = PASS_BLOCKED_PENALTY;
        return;
    }
    if (code >= kObjectTrenchListFirst && code <= kObjectTrenchListLast) {
        // A finished piece lets infantry into its own cell only.
        const TTrenchEntry* e = g_TrenchList.EntryForCode(code);
        vehicle = PASS_BLOCKED;
        land = e != nullptr && e->countdown < 0.0f && e->x == c && e->y == r ? 0 : PASS_BLOCKED;
        return;
    }
    if (code >= kObjectNeutralHouseFirst && code <= kObjectNeutralHouseLast) {
        const THouse* h = NeutralHouseOfCode(code);
        if (h != nullptr && IsNeutralPassage(*h, c, r)) {
            land = vehicle = 0;
        } else {
            land = vehicle = PASS_BLOCKED;
            penalty = 0;
        }
        return;
    }
    if (wet()) {
        land = vehicle = PASS_BLOCKED;
        penalty = PASS_BLOCKED_PENALTY;
        return;
    }
    if (IsSpecialPoint(code)) {
        land = vehicle = PASS_BLOCKED;
        penalty = PASS_BLOCKED_PENALTY;
        ForEachSpecialPointBlock(c, r, BlockVehicleCell);
        return;
    }
    const int d = slope();
    int pen = d / 3;
    if (d > PASS_VEHICLE_SLOPE)
        vehicle = PASS_BLOCKED;
    const bool isTreeOrStone = code >= kObjectTreeFirst && code <= kObjectStoneLast;
    if (d < PASS_LAND_SLOPE && land == 0) {
        if (code >= kObjectPlayerHouseFirst && code <= kObjectPlayerHouseLast) {
            land = vehicle = PASS_BLOCKED;
        } else if (code >= kObjectMiscFirst && code <= kObjectMiscLast) {
            if (GetMapObjectClass(code) < 3)
                land = PASS_BLOCKED;
        } else if (isTreeOrStone && GetMapObjectClass(code) < 2) {
            vehicle = PASS_BLOCKED;
        }
    } else {
        land = PASS_BLOCKED;
        const bool vehiclesPass = code >= kObjectMiscFirst || (isTreeOrStone && GetMapObjectClass(code) >= 2);
        if (code >= kObjectNeutralHouseFirst && !vehiclesPass)
            vehicle = PASS_BLOCKED;
    }
    if (land != 0)
        pen += PASS_BLOCKED_PENALTY;
    penalty = static_cast<std::uint8_t>(pen);
}

// The cell rules over any cell of the map (the border band blocked).
void ApplyCellRules(std::int32_t c, std::int32_t r, bool partial)
{
    const std::size_t poz = CellIndex(c, r);
    if (InBorderBand(c, r)) {
        g_pLandPassMap[poz] = g_pVehiclePassMap[poz] = PASS_BLOCKED;
        g_pLandPenalty[poz] = PASS_BLOCKED_PENALTY;
        return;
    }
    const TRuleLayers layers;
    const auto wet = [c, r] { return MovementMapServices().isWater(c, r); };
    const auto slope = [&layers, r, poz] { return CellSlope(layers, r, poz); };
    if (partial)
        InnerCellRules<true>(layers, c, r, poz, wet, slope);
    else
        InnerCellRules<false>(layers, c, r, poz, wet, slope);
}

// The start values; the caller marks the cell written.
inline void ResetCell(const TRuleLayers& m, std::size_t poz)
{
    const std::uint16_t start = m.flags != nullptr && m.flags[poz] != 0 ? PASS_BLOCKED : 0;
    m.land[poz] = start;
    m.vehicle[poz] = start;
    m.penalty[poz] = 0;
}

// Columns [c0, c1) and rows [r0, r1): each cell's penalty becomes the mean of its own and its eight
// neighbours', in place and in row order, so later cells see the smoothed values before them.
void SmoothPenalty(std::int32_t c0, std::int32_t c1, std::int32_t r0, std::int32_t r1)
{
    // Every partial rebuild smooths its square. The nine cells, by the lattice's table of
    // directions: the cell, W and E, N and S two rows off, and NW, NE, SW, SE one row off, whose
    // columns are the cell's and the one left of it in an even row, the cell's and the one right
    // of it in an odd row. Each is read through its pointer as the loop writes, so a later cell
    // still sees the smoothed values before it.
    const auto width = static_cast<std::ptrdiff_t>(g_MapWidth);
    std::uint8_t* const penalty = g_pLandPenalty;
    for (std::int32_t r = r0; r < r1; ++r) {
        const std::ptrdiff_t odd = r & 1;
        const std::ptrdiff_t upLeft = odd - 1 - width;
        const std::ptrdiff_t downLeft = odd - 1 + width;
        std::uint8_t* cell = penalty + CellIndex(c0, r);
        for (std::int32_t c = c0; c < c1; ++c, ++cell) {
            const unsigned sum = unsigned{cell[0]} + cell[-1] + cell[1] + cell[-2 * width] + cell[2 * width] + cell[upLeft]
                                 + cell[upLeft + 1] + cell[downLeft] + cell[downLeft + 1];
            *cell = static_cast<std::uint8_t>(sum / kDirectionCount);
        }
    }
}

// A square's rebuild as it last came out, for each of the last two things it read: a standing
// vehicle's block is released and set again every time its neighbourhood is settled, and each of
// the two rebuilds reads what it read the time before, the flags its block changed apart. What a
// rebuild gives follows from what it reads: the square's flags, the objects and heights of the
// square and the ring round it, the penalties its smoothing reads beyond the square and the water
// (by its count of changes); besides these only the map's object classes, fixed while its maps
// stand. A square taken as kept skips its water tests with its rules. A square is not
// kept while any of those cells holds a trench piece or a neutral house (their rules read the
// trench list and the houses) or a special point (its block reaches beyond the square).
struct TRebuildResult {
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> output; // each row's land, vehicle and penalty values, row by row
};
struct TSquareRebuilds {
    std::int32_t c1 = 0;
    std::int32_t r1 = 0;
    std::array<TRebuildResult, 2> results;
    std::uint8_t next = 0; // the result a new one replaces
};
// Main thread only, as the rebuilds. A cache, emptied with the maps, by every full build and when
// it holds more than kRebuildSquareLimit squares.
std::unordered_map<std::uint64_t, TSquareRebuilds> g_SquareRebuilds;
constexpr std::size_t kRebuildSquareLimit = 4096;
// What a rebuild reads, gathered; kept between rebuilds for its room.
std::vector<std::uint8_t> g_RebuildInput;

bool KeepsOwnRules(std::uint16_t code)
{
    return !(code >= kObjectTrenchListFirst && code <= kObjectTrenchListLast)
           && !(code >= kObjectNeutralHouseFirst && code <= kObjectNeutralHouseLast) && !IsSpecialPoint(code);
}

template <class T>
inline std::uint8_t* PutCells(std::uint8_t* out, const T* from, std::size_t count)
{
    std::memcpy(out, from, count * sizeof(T));
    return out + count * sizeof(T);
}

// Whether the square [c0, c1) x [r0, r1) may be kept (see TRebuildResult). Asked only of a square
// worked out: one that reads all it read before holds what it held then.
bool KeepsSquare(const TRuleLayers& m, std::int32_t c0, std::int32_t c1, std::int32_t r0, std::int32_t r1)
{
    bool others = false;
    for (std::int32_t r = r0 - 1; r <= r1; ++r) {
        const std::uint16_t* objects = m.object + CellIndex(0, r);
        for (std::int32_t c = c0 - 1; c <= c1; ++c)
            others |= !KeepsOwnRules(objects[c]);
    }
    return !others;
}

// What the rebuild of the square [c0, c1) x [r0, r1) reads, into g_RebuildInput; false when it
// reads no flags. The water tests read the heights gathered and the water, which stands while its
// count of changes does.
bool GatherRebuildInput(const TRuleLayers& m, std::int32_t c0, std::int32_t c1, std::int32_t r0, std::int32_t r1)
{
    if (m.flags == nullptr)
        return false;
    const auto columns = static_cast<std::size_t>(c1 - c0);
    const std::size_t rows = static_cast<std::size_t>(r1 - r0);
    const std::size_t ring = columns + 2; // columns c0 - 1 .. c1
    // The water's count; objects and heights of rows r0 - 1 .. r1 over the ring's columns; flags
    // of the square; penalties of rows r0 - 2, r0 - 1, r1 and r1 + 1 and of columns c0 - 1 and c1.
    const std::uint64_t water = MovementMapServices().waterChanges();
    const std::size_t size = sizeof water + (rows + 2) * ring * 3 + rows * columns + 4 * ring + rows * 2;
    std::vector<std::uint8_t>& in = g_RebuildInput;
    in.resize(size);
    std::uint8_t* out = PutCells(in.data(), &water, 1);
    for (std::int32_t r = r0 - 1; r <= r1; ++r) {
        const std::size_t first = CellIndex(c0 - 1, r);
        out = PutCells(out, m.object + first, ring);
        out = PutCells(out, m.height + first, ring);
    }
    for (std::int32_t r = r0; r < r1; ++r) {
        out = PutCells(out, m.flags + CellIndex(c0, r), columns);
        *out++ = m.penalty[CellIndex(c0 - 1, r)];
        *out++ = m.penalty[CellIndex(c1, r)];
    }
    for (const std::int32_t r : {r0 - 2, r0 - 1, r1, r1 + 1})
        out = PutCells(out, m.penalty + CellIndex(c0 - 1, r), ring);
    return true;
}

bool MapsReady()
{
    return g_pLandPassMap != nullptr && g_PassCells == g_MapCellCount && g_MapCellCount != 0;
}

std::int32_t Clamp64(std::int64_t v, std::int32_t lo, std::int32_t hi)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, lo, std::max(lo, hi)));
}

} // namespace

void MakeBasicMap()
{
    if (g_MapCellCount == 0 || g_pObjectMap == nullptr || g_pHeightMap == nullptr) {
        ReportError("MakeBasicMap: no map");
        return;
    }
    if (!MapsReady()) {
        FreePathBuffers();
        g_pLandPassMap = new std::uint16_t[g_MapCellCount];
        g_pVehiclePassMap = new std::uint16_t[g_MapCellCount];
        g_pLandPenalty = new std::uint8_t[g_MapCellCount];
        g_PassCells = g_MapCellCount;
    }
    g_SquareRebuilds.clear();
    // Marks every cell written, those the rules below write among them.
    MarkAllLayerRows();
    // Every start value first: a special point's vehicle block reaches into the row below it.
    const TRuleLayers layers;
    for (std::size_t poz = 0; poz < g_MapCellCount; ++poz)
        ResetCell(layers, poz);
    for (std::int32_t r = 0; r < g_MapHeight; ++r)
        for (std::int32_t c = 0; c < g_MapWidth; ++c)
            ApplyCellRules(c, r, false);
    SmoothPenalty(2, g_MapWidth - 4, 4, g_MapHeight - 4);
}

void MakePartOfBasicMap(const plat::Point& where, std::uint16_t radius)
{
    if (!MapsReady())
        return;
    if (!CellPointInMap(where))
        ReportError("if (!ThisPointInMap(Where))    in void MakePartOfBasicMap(POINT Where,WORD Radius)");
    // Exclusive ends reach the last playable column and row, so the refresh leaves none stale.
    const std::int32_t c0 = Clamp64(std::int64_t{where.x} - radius - 2, PASS_BORDER_LEFT, g_MapWidth - PASS_BORDER_RIGHT);
    const std::int32_t c1 = Clamp64(std::int64_t{where.x} + radius + 2, PASS_BORDER_LEFT, g_MapWidth - PASS_BORDER_RIGHT);
    const std::int32_t r0 = Clamp64(std::int64_t{where.y} - radius - 2, PASS_BORDER_TOP, g_MapHeight - PASS_BORDER_BOTTOM);
    const std::int32_t r1 = Clamp64(std::int64_t{where.y} + radius + 2, PASS_BORDER_TOP, g_MapHeight - PASS_BORDER_BOTTOM);
    if (c0 >= c1 || r0 >= r1)
        return;
    const TRuleLayers layers;
    // The rules run in the full build's order over the square and the ring around it: a special
    // point of the ring blocks vehicle cells inside the square (it reaches one column and one row
    // each way), at the same moment of the order as in the full build. The square lies inside the
    // border band's edge (its ends are clamped to it), so its cells skip the band's test.
    const auto insideSquare = [&](const plat::Point& p) { return p.x >= c0 && p.x < c1 && p.y >= r0 && p.y < r1; };
    // The ring lies in the map: the band is at least three cells wide on every side.
    static_assert(PASS_BORDER_LEFT >= 1 && PASS_BORDER_TOP >= 1 && PASS_BORDER_RIGHT >= 2 && PASS_BORDER_BOTTOM >= 2);
    // A special point of the ring is rare: its object is read in the loop, the rest asked aside.
    const auto ringSpecialPoint = [&](std::int32_t c, std::int32_t r) {
        if (InBorderBand(c, r) || MovementMapServices().isWater(c, r))
            return;
        ForEachSpecialPointBlock(c, r, [&](const plat::Point& p) {
            if (insideSquare(p))
                BlockVehicleCell(p);
        });
    };
    // Columns [from, to] of row r of the ring.
    const auto ringCells = [&](std::int32_t r, std::int32_t from, std::int32_t to) __attribute__((always_inline)) {
        const std::uint16_t* row = layers.object + CellIndex(0, r);
        for (std::int32_t c = from; c <= to; ++c)
            if (IsSpecialPoint(row[c])) [[unlikely]]
                ringSpecialPoint(c, r);
    };
    // A square rebuilt before from all it reads now comes out as it came out then (TRebuildResult).
    const bool keep = GatherRebuildInput(layers, c0, c1, r0, r1);
    const auto key = static_cast<std::uint64_t>(static_cast<std::uint32_t>(c0)) << 32 | static_cast<std::uint32_t>(r0);
    const auto columns = static_cast<std::size_t>(c1 - c0);
    const auto landBytes = columns * sizeof(*layers.land);
    const auto penaltyBytes = columns * sizeof(*layers.penalty);
    if (keep) {
        const auto found = g_SquareRebuilds.find(key);
        if (found != g_SquareRebuilds.end() && found->second.c1 == c1 && found->second.r1 == r1)
            for (const TRebuildResult& result : found->second.results) {
                if (result.input != g_RebuildInput)
                    continue;
                const std::uint8_t* from = result.output.data();
                for (std::int32_t r = r0; r < r1; ++r) {
                    const std::size_t first = CellIndex(c0, r);
                    std::memcpy(layers.land + first, from, landBytes);
                    std::memcpy(layers.vehicle + first, from + landBytes, landBytes);
                    std::memcpy(layers.penalty + first, from + 2 * landBytes, penaltyBytes);
                    from += 2 * landBytes + penaltyBytes;
                }
                MarkLayerSquare(TLayerGroup::Pass, c0, c1, r0, r1);
                return;
            }
    }
    // The water tests of the whole square are asked before any rule runs, in one call: they read
    // neither the pass maps nor the penalties the rules write, a call a cell (or a row) cost several
    // times the test, and the rules' loop keeps the layers at hand with no call in it.
    TPathBuffers& buffers = PathBuffers();
    std::vector<std::uint8_t>& wet = buffers.squareWater;
    wet.resize(columns * static_cast<std::size_t>(r1 - r0));
    for (std::int32_t r = r0; r < r1; ++r) {
        std::uint8_t* wetRow = wet.data() + static_cast<std::size_t>(r - r0) * columns;
        const std::uint16_t* objects = layers.object + CellIndex(c0, r);
        for (std::size_t i = 0; i < columns; ++i)
            wetRow[i] = AskWater(objects[i]) ? 1 : 0;
    }
    MovementMapServices().isWaterSquare(c0, r0, c1 - c0, r1 - r0, wet.data());
    // The whole square is reset before any rule runs, so a special point's block written into the
    // next row survives as in the full build.
    for (std::int32_t r = r0; r < r1; ++r)
        for (std::size_t poz = CellIndex(c0, r), end = CellIndex(c1, r); poz < end; ++poz)
            ResetCell(layers, poz);
    ringCells(r0 - 1, c0 - 1, c1);
    constexpr std::int32_t kStretch = 64;
    std::uint8_t slope[kStretch];
    for (std::int32_t r = r0; r < r1; ++r) {
        ringCells(r, c0 - 1, c0 - 1);
        const std::uint8_t* wetRow = wet.data() + static_cast<std::size_t>(r - r0) * columns;
        for (std::int32_t s0 = c0; s0 < c1; s0 += kStretch) {
            const std::int32_t s1 = std::min(c1, s0 + kStretch);
            const std::size_t first = CellIndex(s0, r);
            for (std::int32_t c = s0; c < s1; ++c)
                slope[c - s0] = static_cast<std::uint8_t>(CellSlope(layers, r, first + static_cast<std::size_t>(c - s0)));
            for (std::int32_t c = s0; c < s1; ++c)
                InnerCellRules<true>(layers, c, r, first + static_cast<std::size_t>(c - s0), [wetRow, c, c0] { return wetRow[c - c0] != 0; },
                                     [&slope, c, s0] { return int{slope[c - s0]}; });
        }
        ringCells(r, c1, c1);
    }
    ringCells(r1, c0 - 1, c1);
    SmoothPenalty(c0, c1, r0, r1);
    if (keep && KeepsSquare(layers, c0, c1, r0, r1)) {
        if (g_SquareRebuilds.size() >= kRebuildSquareLimit)
            g_SquareRebuilds.clear();
        TSquareRebuilds& square = g_SquareRebuilds[key];
        if (square.c1 != c1 || square.r1 != r1)
            square = TSquareRebuilds{c1, r1, {}, 0};
        TRebuildResult& result = square.results[square.next];
        square.next ^= 1;
        result.input = g_RebuildInput;
        result.output.resize(static_cast<std::size_t>(r1 - r0) * (2 * landBytes + penaltyBytes));
        std::uint8_t* to = result.output.data();
        for (std::int32_t r = r0; r < r1; ++r) {
            const std::size_t first = CellIndex(c0, r);
            std::memcpy(to, layers.land + first, landBytes);
            std::memcpy(to + landBytes, layers.vehicle + first, landBytes);
            std::memcpy(to + 2 * landBytes, layers.penalty + first, penaltyBytes);
            to += 2 * landBytes + penaltyBytes;
        }
    }
    // The square is marked written once, not cell by cell thrice: a settling rebuilds hundreds of
    // squares a cycle, and nothing reads the marks before it ends.
    MarkLayerSquare(TLayerGroup::Pass, c0, c1, r0, r1);
}

void ForgetSquareRebuilds()
{
    g_SquareRebuilds = {};
    g_RebuildInput = {};
}

const std::uint16_t* PassMapForUnit(const TUnit* unit)
{
    return unit != nullptr && unit->Basic != nullptr && unit->Basic->ClosePath != 0 ? g_pVehiclePassMap : g_pLandPassMap;
}

TPathRegions PathRegions()
{
    TPathRegions r;
    if (g_MapWidth <= 0 || g_MapHeight <= 0)
        return r;
    const auto columns = static_cast<std::uint32_t>((g_MapWidth + (1 << kPathRegionColumnShift) - 1) >> kPathRegionColumnShift);
    const auto rows = static_cast<std::uint32_t>((g_MapHeight + (1 << kPathRegionRowShift) - 1) >> kPathRegionRowShift);
    r.columns = columns;
    r.rows = rows;
    r.words = (columns * rows + 63) / 64;
    return r;
}

TPathBuffers& PathBuffers()
{
    static TPathBuffers buffers;
    return buffers;
}

void FreePathBuffers()
{
    delete[] g_pLandPassMap;
    delete[] g_pVehiclePassMap;
    delete[] g_pLandPenalty;
    g_pLandPassMap = nullptr;
    g_pVehiclePassMap = nullptr;
    g_pLandPenalty = nullptr;
    g_PassCells = 0;
    PathBuffers() = TPathBuffers{};
    ForgetSquareRebuilds();
}

void RecalcPassabilityAround(std::int32_t x, std::int32_t y, std::int32_t radius)
{
    MakePartOfBasicMap({x, y}, static_cast<std::uint16_t>(std::clamp(radius, 0, 65535)));
}

void ClearCellPassability(std::int32_t x, std::int32_t y)
{
    if (!MapsReady() || !CellPointInMap({x, y}))
        return;
    g_pLandPassMap[CellIndex(x, y)] = 0;
    g_pVehiclePassMap[CellIndex(x, y)] = 0;
    MarkLayerCell(TLayerGroup::Pass, CellIndex(x, y));
}

// ---- cell tests ---------------------------------------------------------------------------------

namespace {

std::int32_t BodySize(const TUnit* unit)
{
    return unit->Basic != nullptr ? unit->Basic->CrushSize : 0;
}

// Every living unit listed in a cell and its eight neighbours.
template <class Visit>
bool AnyLivingUnitAround(const plat::Point& cell, Visit&& visit)
{
    return AnyUnitAround(cell, [&](const TUnit& u) { return u.Dead == 0 && visit(u); });
}

bool Within(float dx, float dy, float size)
{
    return std::fabs(dx) < size && std::fabs(dy) < size;
}

} // namespace

bool IsVehicleUnit(const TUnit* unit)
{
    return unit != nullptr && unit->Basic != nullptr && unit->Basic->ClosePath != 0;
}

bool IsCellUsableByUnit(const TUnit* unit, std::uint32_t cell)
{
    if (!MapsReady() || cell >= g_MapCellCount)
        return false;
    return PassMapForUnit(unit)[cell] == 0;
}

bool IsNeighbourCellFree(const TUnit* unit, std::uint8_t direction)
{
    if (unit == nullptr || !MapsReady() || direction >= kDirectionCount)
        return false;
    const plat::Point n = GetNeighbourPoint({unit->MapX, unit->MapY}, direction);
    if (!IsCellInPlayableArea(n.x, n.y))
        return false;
    const std::size_t poz = CellIndex(n.x, n.y);
    if (IsVehicleUnit(unit))
        return g_pVehiclePassMap[poz] == 0 || AdvancedPathByte(poz) == ADVANCED_PATH_UNIT_BIT;
    return g_pLandPassMap[poz] == 0;
}

bool IsLandCellFree(std::uint32_t cell)
{
    return MapsReady() && cell < g_MapCellCount && g_pLandPassMap[cell] == 0;
}

bool IsPointPassable(std::uint32_t x, std::uint32_t y, std::uint16_t type)
{
    const plat::Point cell = PixelToFlatCell(static_cast<float>(x), static_cast<float>(y));
    if (!IsCellInPlayableArea(cell.x, cell.y))
        return false;
    const std::uint8_t nation = g_Strateg[0] != nullptr && g_Strateg[0]->Nation < UNIT_NATIONS ? g_Strateg[0]->Nation : 0;
    const TBasicUnit* basic = GetUnitType(nation, type);
    if (basic == nullptr)
        return false;
    if (basic->IsShipUnit())
        return MovementMapServices().isWater(cell.x, cell.y);
    const std::size_t poz = CellIndex(cell.x, cell.y);
    TUnit** list = g_pUnitsMap != nullptr ? g_pUnitsMap[poz] : nullptr;
    for (int i = 0; list != nullptr && i < kCellUnitCapacity && list[i] != nullptr; ++i)
        if (list[i]->Dead == 0 && list[i]->Halted != 0)
            return false;
    return MapsReady() && g_pLandPassMap[poz] == 0;
}

bool PassMapsBuilt()
{
    return MapsReady();
}

bool CanUnitStayInCell(const TUnit* unit)
{
    if (unit == nullptr || !MapsReady() || !CellPointInMap({unit->MapX, unit->MapY}))
        return false;
    const std::size_t poz = CellIndex(unit->MapX, unit->MapY);
    if (unit->Basic != nullptr && unit->Basic->IsShipUnit())
        return MovementMapServices().isWater(unit->MapX, unit->MapY);
    if (IsVehicleUnit(unit))
        return g_pVehiclePassMap[poz] == 0 || AdvancedPathByte(poz) == ADVANCED_PATH_UNIT_BIT;
    if (g_pLandPassMap[poz] != 0)
        return false;
    if (unit->m_pGroup != nullptr)
        return true;
    const float own = static_cast<float>(BodySize(unit));
    return !AnyLivingUnitAround({unit->MapX, unit->MapY}, [&](const TUnit& other) {
        if (&other == unit)
            return false;
        const float dx = other.X - unit->X;
        const float dy = other.Y - unit->Y;
        return Within(dx, dy, static_cast<float>(BodySize(&other))) || Within(dx, dy, own);
    });
}

bool IsCellFreeForUnit(plat::Point& cell, const TUnit* unit)
{
    if (!IsCellInPlayableArea(cell.x, cell.y)) {
        cell.x = std::clamp<std::int32_t>(cell.x, PASS_BORDER_LEFT, g_MapWidth - PASS_BORDER_LEFT);
        cell.y = std::clamp<std::int32_t>(cell.y, PASS_BORDER_TOP, g_MapHeight - PASS_BORDER_TOP);
        return false;
    }
    if (!MapsReady() || PassMapForUnit(unit)[CellIndex(cell.x, cell.y)] != 0)
        return false;
    // The test point lies 20 pixels left of the cell's centre.
    const float px = static_cast<float>(cell.x * kCellWidth + ((cell.y & 1) != 0 ? kCellWidth / 2 : 0) - 20);
    const float py = static_cast<float>(cell.y * kRowStep);
    const float own = unit != nullptr ? static_cast<float>(BodySize(unit) + 10) : 0.0f;
    return !AnyLivingUnitAround(cell, [&](const TUnit& other) {
        // A unit does not stand in its own way.
        if (&other == unit)
            return false;
        const float body = static_cast<float>(BodySize(&other));
        const float dx = other.X - px;
        const float dy = other.Y - py;
        return Within(dx, dy, body) || (unit != nullptr && Within(dx, dy, std::max(body, own)));
    });
}
