#pragma once
// The passability maps that path search reads instead of the world map, the buffers of the path
// searches, and the cell tests every mover asks. This module owns all of them: others read the
// maps through the pointers below and never allocate or free them.
//
// Both pass maps hold one u16 per cell: 0 free, PASS_BLOCKED blocked, nothing else. The land map
// serves every unit whose type lacks the ClosePath (vehicle) flag, the vehicle map those that
// have it. The land penalty is the extra cost per cell of the formation search. The advanced-path
// byte of a cell is the world map's g_pCellFlags: non-zero blocks the cell before the object rules
// run; ADVANCED_PATH_UNIT_BIT (2) marks cells reserved around standing vehicles.
//
// Threads: main thread only (the game cycle, the map loaders and the editor); the map view's
// passability overlay reads the maps in the frame on the same thread.
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/types.h"
#include "world/map/map_grid.h"
#include "world/map/unit_cell_marks.h"

class TUnit;

constexpr std::uint16_t PASS_BLOCKED = 65535;
// The band along the map's edge that is blocked for everyone: columns below 4 or at W - 3 and
// beyond, rows below 10 or at H - 9 and beyond.
constexpr std::int32_t PASS_BORDER_LEFT = 4;
constexpr std::int32_t PASS_BORDER_RIGHT = 3;
constexpr std::int32_t PASS_BORDER_TOP = 10;
constexpr std::int32_t PASS_BORDER_BOTTOM = 9;
// Land penalty of a blocked cell, of water and of the border band.
constexpr std::uint8_t PASS_BLOCKED_PENALTY = 5;
// Height differences across a cell's diamond that stop vehicles (above) and everybody (at least).
constexpr int PASS_VEHICLE_SLOPE = 25;
constexpr int PASS_LAND_SLOPE = 61;

extern std::uint16_t* g_pLandPassMap;
extern std::uint16_t* g_pVehiclePassMap;
extern std::uint8_t* g_pLandPenalty;

// Rebuilds both pass maps and the land penalty for the whole map, allocating them for the current
// map size when absent or made for another size.
void MakeBasicMap();
// Rebuilds the square of columns where.x - radius - 2 .. where.x + radius + 1 and the same rows,
// clamped to the playable area. A point outside the map is reported and the clamped square still
// refreshed. Nothing happens before MakeBasicMap made the maps.
void MakePartOfBasicMap(const plat::Point& where, std::uint16_t radius);
// The squares MakePartOfBasicMap keeps as they came out are forgotten: the next rebuild of each
// works it out cell by cell again.
void ForgetSquareRebuilds();

// Whether a cell lies inside the playable area (outside the border band). Inline: the searches
// ask it for every cell they step to.
inline bool IsCellInPlayableArea(std::int32_t x, std::int32_t y)
{
    return x >= PASS_BORDER_LEFT && y >= PASS_BORDER_TOP && x < g_MapWidth - PASS_BORDER_RIGHT
        && y < g_MapHeight - PASS_BORDER_BOTTOM;
}
// The pass map a unit moves on: the vehicle map for ClosePath types, else the land map.
const std::uint16_t* PassMapForUnit(const TUnit* unit);

// One cell waiting in a wave front: its cell index times two plus its row parity, and its place in
// the front's order. The place is the middle of a range of the order that the cell owns and shares
// out among the cells it reaches: the lowest set bit is half the range's width.
// Left unset when made: a bucket's storage is only read where entries were written.
struct TWaveEntry {
    std::uint64_t tag;
    std::uint32_t cell;
};

// An entry of a wave front and its place, when the places of the whole front are shared out
// afresh: sorted by the place alone, without reading the entries.
struct TFrontPlace {
    std::uint64_t tag;
    TWaveEntry* entry;
};

// The entries of a wave front due at one label (modulo the bucket count): one run in the front's
// order per value step that added to it. The storage grows and is never cleared, so that a value
// step writes its entries through plain pointers.
struct TWaveBucket {
    std::unique_ptr<TWaveEntry[]> entries;
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
    std::uint32_t step = 0;   // the value step that last added to it
    std::uint32_t runs = 0;   // how many value steps added to it
    std::uint32_t second = 0; // where the second step's entries begin
};

// The map in regions of kPathRegionColumns x kPathRegionRows cells, for telling which answers of
// the formation searches a change of the maps leaves standing.
constexpr std::int32_t kPathRegionColumnShift = 3;
constexpr std::int32_t kPathRegionRowShift = 4;
struct TPathRegions {
    std::uint32_t columns = 0; // regions across the map
    std::uint32_t rows = 0;    // regions down the map
    std::uint32_t words = 0;   // 64-bit words of a set of regions
};
TPathRegions PathRegions();

// The formation searches answered: a copy of the maps they read (a pass map and the land penalty)
// as they are now, and per start and goal cell the path found with the regions of the cells the
// search stepped from. A group given the same order again asks the same question; the pass map
// changes somewhere every few cycles, and an answer stays as long as no cell within a step of those
// regions changed, for the search would read the same cells and find the same path. Comparing the
// copy costs a small part of one search across the map.
struct TPointPathAnswer {
    std::vector<std::uint8_t> path;
    std::vector<std::uint64_t> regions;
};
// Per cell: a search's base plus the label it wrote; a value at or below the running search's
// base was written by an earlier one, and the cell reads as the pass map says. The map's outer
// ring holds the highest value and reads as blocked to every search.
struct TCellStore {
    std::vector<std::uint32_t> cells;
    std::int32_t width = 0;  // the map width the ring was marked for
    std::uint32_t base = 0;  // the running search's base
    std::uint32_t top = 0;   // the highest value a search wrote so far (the ring aside)
};

// The front of a kept wave as it stood before one of its value steps: its buckets (those that
// held entries), each with the label it was due at, and their entries.
struct TSavedBucket {
    std::uint32_t label = 0;
    std::uint32_t size = 0;
    std::uint32_t step = 0;
    std::uint32_t runs = 0;
    std::uint32_t second = 0;
};
struct TWaveCheckpoint {
    std::uint32_t value = 0;       // the step about to run
    std::uint32_t buckets = 0;     // where its buckets end in TKeptWave::savedBuckets
    std::uint32_t entries = 0;     // where its entries end in TKeptWave::savedEntries
};

// The groups of one side mostly set out from one gathering place, each to a goal of its own. A
// wave from a start labels every cell the same whatever goal it looks for, up to the step that
// reaches the goal: one wave grown past its first goal answers later goals from the same start by
// reading the path back alone, for as long as no cell it read up to that goal's step changed.
struct TKeptWave {
    std::size_t start = ~std::size_t{0}; // the start's cell index
    TCellStore store;                    // the wave's labels, above store.base
    std::vector<std::uint32_t> touch;    // per region: the first step that stepped from a cell in it
    std::vector<std::uint32_t> last;     // per region: no step after this one stepped from a cell in it (0: none did)
    std::uint32_t blockedSpan = 0;       // labels from here up are none
    std::uint32_t cheapest = 0;          // the cheapest step the wave took
    std::uint32_t ranThrough = 0;        // every step up to this one ran (0: none grown yet)
    bool ranOut = false;                 // every cell the start reaches is labelled
    std::uint32_t sound = ~0u;           // the steps before this one read no cell changed since
    std::uint32_t readFrom = ~0u;        // the first step that read a cell changed since (or may)
    std::vector<TWaveCheckpoint> checkpoints; // by step, to take the wave up again from one
    std::vector<TSavedBucket> savedBuckets;
    std::vector<TWaveEntry> savedEntries;
    std::uint64_t used = 0;              // when it last answered, for making room
};

struct TPointPathMemo {
    const std::uint16_t* pass = nullptr;
    std::int32_t width = 0; // of the map the copy was taken of
    // The pass-map group's write count (g_LayerMarks) when the copies were last brought up to date:
    // while it stands, no cell can differ and the copies are not compared.
    std::uint64_t passWrites = 0;
    std::vector<std::uint16_t> passCopy;
    std::vector<std::uint8_t> penaltyCopy;
    std::unordered_map<std::uint64_t, TPointPathAnswer> paths;
    std::vector<TKeptWave> waves;          // by start, the least recently used making room
    std::vector<std::size_t> seenStarts;   // the starts last asked from, the oldest making room
    std::size_t seenNext = 0;
    std::uint64_t clock = 0;
};

// A unit's land search that labels every cell its start reaches without meeting the goal has
// labelled the start's whole component of open cells. A later search from any open cell of it
// labels the same cells (steps cost the same both ways), so it fails as well for a goal none of
// whose neighbours lies in it, for as long as no cell of the component or beside it changed in
// the pass map: those searches are answered without a wave. Comparing the copy costs little
// beside a wave over a component.
struct TUnreachableMemo {
    std::int32_t width = 0;                 // of the map the copy was taken of
    std::vector<std::uint16_t> passCopy;    // the land pass map as the components were last checked against
    std::uint64_t passWrites = 0;           // the pass-map group's write count then (g_LayerMarks)
    std::vector<std::uint8_t> component;    // per cell: 0, or the component that held it
    std::array<bool, 256> alive = {};       // per component: no cell in it or beside it changed since
    std::uint8_t components = 0;            // the components noted, numbered from 1
};

// Work storage of the path searches, kept between searches and freed with the maps.
struct TPathBuffers {
    TCellStore store;                   // the labels of every search but the kept waves
    std::vector<TWaveBucket> buckets;   // the front by label, modulo their count
    std::vector<TFrontPlace> order;     // the front, when its places are shared out afresh
    std::vector<TFrontPlace> spare;     // the front in order of its places' leading bits
    std::vector<std::uint32_t> bins;    // where each value of those bits begins in spare
    std::size_t frontPeak = 0;          // the most entries the last wave's front held
    std::vector<std::uint64_t> stack;   // the reachable-cell fill (cell, row parity)
    std::vector<std::uint8_t> trace;    // a path read back from its goal
    std::vector<std::uint8_t> path;     // a path handed to a unit
    TPointPathMemo pointPaths[2];       // on the land pass map, and on any other
    TUnreachableMemo unreachable;       // the units' land searches that labelled a whole component
    std::vector<std::uint64_t> regions; // the regions a formation search stepped from
    std::vector<std::uint64_t> changed; // the regions a change of the maps reaches
    std::vector<std::uint8_t> look;     // per region: whether a kept wave taken up again looks through it
    std::vector<std::uint8_t> squareWater; // a square rebuild of the pass maps: its cells' water tests
};
TPathBuffers& PathBuffers();

// Frees both pass maps, the land penalty and the path buffers.
void FreePathBuffers();

// The path cache and the lists of a new game; false refuses the load.
bool InitPathFinding();
// The groups of a game.
void InitGroups();
void FreeGroups();

// ---- cell tests ----

// false for an index beyond the map; a ClosePath unit asks the vehicle map, anything else (or no
// unit) the land map.
bool IsCellUsableByUnit(const TUnit* unit, std::uint32_t cell);
// The neighbour of the unit's cell in a direction 1..8: false in the border band; a ClosePath unit
// also takes a cell reserved around vehicles (advanced-path byte 2).
bool IsNeighbourCellFree(const TUnit* unit, std::uint8_t direction);
bool IsLandCellFree(std::uint32_t cell);
// Whether a unit of the type (of player 0's nation) may be placed at the map pixel: ships on water,
// others on a free land cell where no living unit stands halted.
bool IsPointPassable(std::uint32_t x, std::uint32_t y, std::uint16_t type);
// Whether the unit may stay in its own cell: ships on water, vehicles on a free (or reserved)
// vehicle cell, grouped units on a free land cell, other units on a free land cell where no other
// living unit nearby stands within either's body size.
bool CanUnitStayInCell(const TUnit* unit);
// Whether the pass maps are built for the current map (a map's own units are placed before).
bool PassMapsBuilt();
// Whether a cell may take the unit (null: any land unit). A cell outside the playable area is
// moved into it and refused.
bool IsCellFreeForUnit(plat::Point& cell, const TUnit* unit);

// Whether the unit's type carries the ClosePath (vehicle) flag.
bool IsVehicleUnit(const TUnit* unit);
// Whether any unit listed in a cell or its eight neighbours (the first 40 of each list) passes
// the test, asked in the lists' order. The walk asks it for every spot it weighs: the test is
// called in line, and a cell the marks know empty has its list left unread.
template <class Test>
bool AnyUnitAround(const plat::Point& cell, Test&& test)
{
    if (g_pUnitsMap == nullptr)
        return false;
    for (std::uint8_t k = 0; k < kDirectionCount; ++k) {
        const plat::Point n = GetNeighbourPoint(cell, k);
        if (!CellPointInMap(n))
            continue;
        const std::size_t poz = CellIndex(n.x, n.y);
        if (!UnitCellMayHoldUnits(poz))
            continue;
        const TCellUnits* list = g_pUnitsMap[poz];
        for (int i = 0; list != nullptr && i < kCellUnitCapacity && list[i] != nullptr; ++i)
            if (test(static_cast<const TUnit&>(*list[i])))
                return true;
    }
    return false;
}

// Recomputes the maps in the square around a cell (MakePartOfBasicMap).
void RecalcPassabilityAround(std::int32_t x, std::int32_t y, std::int32_t radius);
// Frees a cell in both pass maps (a building's footprint taken off the map).
void ClearCellPassability(std::int32_t x, std::int32_t y);
