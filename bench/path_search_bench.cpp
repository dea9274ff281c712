// Path searches across a whole map: the wave search of a vehicle (no straight line, no cache), a
// land unit answered from the cache, the formation search (asked afresh, and asked again on
// unchanged maps), and beside them a plain breadth-first search of the same pass map as the
// baseline, across the map, over some sixty to a hundred steps and over a dozen. The maps are the
// largest sample map (Coast.dat, 160 x 480) and generated maps with scattered obstacles (100 x 200
// up to 600 x 1200, the largest the loader accepts).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "coast_map.h"
#include "maps.h"
#include "platform/paths.h"
#include "sample_data.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/movement/directions.h"
#include "world/movement/passability.h"
#include "world/movement/path_cache.h"
#include "world/movement/path_search.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"

namespace {

constexpr std::uint16_t kBenchType = 3;

// A plain breadth-first search over the pass map, as a fair baseline: neighbour index offsets per
// row parity, one array of marks and a queue made once, stopping at the goal. Like the wave, each
// search writes its distances above a base past everything earlier searches wrote (cells outside
// the playable area hold the highest value for good), so nothing is cleared per search and one
// comparison tells a cell it may enter; and like the wave it reads the path back from the goal
// (to the neighbour one step nearer, the lowest direction code first) and hands it out start to
// goal. Returns the number of steps to the goal, or -1.
struct PlainBfs {
    std::vector<std::uint32_t> mark;
    std::vector<std::uint32_t> queue; // cell index times two, plus the row parity
    std::vector<std::uint8_t> trace;  // the path read back from the goal
    std::vector<std::uint8_t> path;   // the last path found, start to goal
    std::ptrdiff_t offset[2][kDirectionCount] = {};
    std::uint32_t parity[2][kDirectionCount] = {}; // the neighbour's row parity
    std::uint32_t base = 0;  // the running search's base
    std::size_t count = 0;   // cells the last search queued
    std::uint32_t last = 0;  // the last cell it queued: the farthest it reached

    static constexpr std::uint32_t kOutside = 0xFFFFFFFFu;

    PlainBfs()
    {
        mark.assign(g_MapCellCount, 0);
        queue.resize(g_MapCellCount);
        for (std::int32_t y = 0; y < g_MapHeight; ++y)
            for (std::int32_t x = 0; x < g_MapWidth; ++x)
                if (!IsCellInPlayableArea(x, y))
                    mark[CellIndex(x, y)] = kOutside;
        for (int p = 0; p < 2; ++p)
            for (int k = 0; k < kDirectionCount; ++k)
            {
                offset[p][k] = static_cast<std::ptrdiff_t>(g_DirDx[p][k].dy) * g_MapWidth + g_DirDx[p][k].dx;
                parity[p][k] = static_cast<std::uint32_t>((p + g_DirDx[p][k].dy) & 1);
            }
    }

    int Run(const std::uint16_t* pass, plat::Point s, plat::Point g)
    {
        // No distance exceeds the cell count: once a base could reach the outside mark the
        // marks start again.
        if (base >= kOutside - 2 * static_cast<std::uint32_t>(g_MapCellCount)) {
            for (std::uint32_t& m : mark)
                if (m != kOutside)
                    m = 0;
            base = 0;
        }
        const std::uint32_t b = base;
        const std::size_t start = CellIndex(s.x, s.y);
        const std::size_t goal = g.x < 0 ? static_cast<std::size_t>(-1) : CellIndex(g.x, g.y);
        std::uint32_t* const q = queue.data();
        std::uint32_t* const m = mark.data();
        m[start] = b + 1;
        q[0] = static_cast<std::uint32_t>(start * 2 + (s.y & 1));
        std::size_t head = 0, tail = 1;
        std::uint32_t steps = 0;
        while (head < tail) {
            const std::size_t layerEnd = tail;
            const std::uint32_t next = b + steps + 2;
            for (; head < layerEnd; ++head) {
                const std::uint32_t e = q[head];
                const std::size_t at = e >> 1;
                if (at == goal) {
                    count = tail;
                    last = static_cast<std::uint32_t>(q[tail - 1] >> 1);
                    base = b + steps + 2;
                    ReadBack(goal, static_cast<std::uint32_t>(g.y & 1), b, steps);
                    return static_cast<int>(steps);
                }
                const std::ptrdiff_t* const off = offset[e & 1];
                const std::uint32_t* const par = parity[e & 1];
                for (int k = 1; k < kDirectionCount; ++k) {
                    const std::size_t n = at + off[k];
                    if (m[n] > b || pass[n] != 0)
                        continue;
                    m[n] = next;
                    q[tail++] = static_cast<std::uint32_t>(n * 2 + par[k]);
                }
            }
            ++steps;
        }
        count = tail;
        last = q[tail - 1] >> 1;
        base = b + steps + 2;
        path.clear();
        return -1;
    }

    // From the goal, `steps` away, each step to a neighbour one nearer the start.
    void ReadBack(std::size_t at, std::uint32_t par, std::uint32_t b, std::uint32_t steps)
    {
        trace.clear();
        const std::uint32_t* const m = mark.data();
        for (std::uint32_t d = b + steps; d > b; --d) {
            for (int k = 1; k < kDirectionCount; ++k) {
                const std::size_t n = at + offset[par][k];
                if (m[n] == d) {
                    at = n;
                    par = parity[par][k];
                    trace.push_back(static_cast<std::uint8_t>(k));
                    break;
                }
            }
        }
        path.resize(trace.size());
        for (std::size_t i = 0; i < trace.size(); ++i)
            path[i] = g_ReverseDirection[trace[trace.size() - 1 - i]];
    }
};

// Whether the path walks from s over open cells to g.
bool PathLeadsTo(plat::Point s, const std::vector<std::uint8_t>& path, plat::Point g)
{
    for (const std::uint8_t code : path) {
        s = GetNeighbourPoint(s, code);
        if (g_pVehiclePassMap[CellIndex(s.x, s.y)] != 0)
            return false;
    }
    return s.x == g.x && s.y == g.y;
}

// Start near the top left; goal the reachable cell farthest from it by the baseline.
bool CrossMapPair(plat::Point& s, plat::Point& g)
{
    for (std::int32_t y = PASS_BORDER_TOP + 2; y < g_MapHeight / 2; ++y)
        for (std::int32_t x = PASS_BORDER_LEFT + 2; x < g_MapWidth / 2; ++x)
            if (g_pVehiclePassMap[CellIndex(x, y)] == 0) {
                s = {x, y};
                PlainBfs bfs;
                bfs.Run(g_pVehiclePassMap, s, {-1, -1});
                const std::uint32_t far = bfs.last;
                g = {static_cast<std::int32_t>(far % g_MapWidth), static_cast<std::int32_t>(far / g_MapWidth)};
                return bfs.count > 1000;
            }
    return false;
}

// Scattered blocks of buildings on a flat map: every twelfth cell a 3 x 6 block, shifted by a
// simple hash so the gaps are irregular.
void MakeObstacleMap(std::uint16_t width, std::uint16_t height)
{
    DestroyMap();
    g_MapWidth = width;
    g_MapHeight = height;
    SetMapGeometry();
    std::uint32_t h = 12345;
    for (std::int32_t by = 12; by < height - 16; by += 12)
        for (std::int32_t bx = 6; bx < width - 8; bx += 6) {
            h = h * 1103515245u + 12345u;
            if ((h >> 16) % 3 == 0)
                continue;
            const std::int32_t ox = static_cast<std::int32_t>((h >> 8) % 3);
            for (std::int32_t y = 0; y < 6; ++y)
                for (std::int32_t x = 0; x < 3; ++x)
                    g_pObjectMap[CellIndex(bx + ox + x, by + y)] = kObjectPlayerHouseFirst;
        }
    MakeBasicMap();
}

// One unit type and unit standing in the start cell.
struct BenchUnit {
    BenchUnit(bool vehicle, const plat::Point& at)
    {
        type = new TBasicUnit;
        type->ClosePath = vehicle ? 1 : 0;
        g_UnitTypes[kBenchType] = type;
        unit = new TUnit(kBenchType, 0);
        unit->MapX = static_cast<std::uint16_t>(at.x);
        unit->MapY = static_cast<std::uint16_t>(at.y);
    }
    ~BenchUnit()
    {
        delete unit;
        g_UnitTypes[kBenchType] = nullptr;
        delete type;
    }
    BenchUnit(const BenchUnit&) = delete;
    BenchUnit& operator=(const BenchUnit&) = delete;
    TBasicUnit* type;
    TUnit* unit;
};

// The cell the baseline reaches as its nth (or its last): the 400th is a goal a dozen steps or so
// from the start, the 10,000th some sixty to a hundred steps away.
plat::Point NearGoal(const plat::Point& s, std::size_t nth)
{
    PlainBfs bfs;
    bfs.Run(g_pVehiclePassMap, s, {-1, -1});
    const std::uint32_t near = bfs.queue[std::min<std::size_t>(bfs.count - 1, nth)] >> 1;
    return {static_cast<std::int32_t>(near % g_MapWidth), static_cast<std::int32_t>(near / g_MapWidth)};
}

constexpr std::size_t kShortCells = 400;
constexpr std::size_t kMediumCells = 10000;

bool Prepare(benchmark::State& state, plat::Point& s, plat::Point& g)
{
    const bool ok = state.range(0) == 0 ? LoadCoastMap("korvela-bench-paths")
                                        : (MakeObstacleMap(static_cast<std::uint16_t>(state.range(0)),
                                                           static_cast<std::uint16_t>(2 * state.range(0))),
                                           true);
    if (!ok || !CrossMapPair(s, g)) {
        state.SkipWithError("no map");
        return false;
    }
    state.counters["cells"] = static_cast<double>(g_MapCellCount);
    return true;
}

void Finish(benchmark::State& state)
{
    // Elapsed seconds over (iterations / 1e9): microseconds per thousand searches.
    state.counters["us_per_1000"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    g_PathHelper.Clear();
    DestroyMap();
}

// What the last wave labelled below its goal's label (written above its base and open in the pass
// map; the blocked cells it looked at are written too): how many cells, how many of them two or
// more neighbours of the least label could have labelled (the front's order picked the one that
// did, and with it the cell's place among later ties), and how many of those the order gave
// their label (the candidates step in at different costs, so another order would give another
// label).
void CountWave(benchmark::State& state, const std::uint16_t* pass, const plat::Point& goal)
{
    const TCellStore& b = PathBuffers().store;
    const std::uint32_t* const cells = b.cells.data();
    const std::uint32_t top = cells[CellIndex(goal.x, goal.y)] - b.base;
    auto label = [&](std::size_t i) -> std::uint32_t {
        return cells[i] > b.base && cells[i] - b.base < top && pass[i] == 0 ? cells[i] - b.base : 0;
    };
    std::size_t labelled = 0, tied = 0, decided = 0;
    for (std::int32_t y = PASS_BORDER_TOP; y < g_MapHeight - PASS_BORDER_BOTTOM; ++y)
        for (std::int32_t x = PASS_BORDER_LEFT; x < g_MapWidth - PASS_BORDER_RIGHT; ++x) {
            const std::size_t i = CellIndex(x, y);
            const std::uint32_t own = label(i);
            if (own == 0)
                continue;
            ++labelled;
            std::uint32_t least = ~0u, ways = 0, costs = 0;
            for (int k = 1; k < kDirectionCount; ++k) {
                const plat::Point n = GetNeighbourPoint({x, y}, static_cast<std::uint8_t>(k));
                const std::uint32_t v = label(CellIndex(n.x, n.y));
                if (v == 0 || v > least)
                    continue;
                if (v < least) {
                    least = v;
                    ways = 0;
                    costs = 0;
                }
                ++ways;
                costs |= 1u << g_DirWaveCost[g_ReverseDirection[k]];
            }
            if (ways > 1)
                ++tied;
            if (__builtin_popcount(costs) > 1)
                ++decided;
        }
    state.counters["labelled"] = static_cast<double>(labelled);
    state.counters["tied"] = static_cast<double>(tied);
    state.counters["decided"] = static_cast<double>(decided);
}

// The paths the vehicle searches gave when their cost per cell was last worked on, per map (the
// argument) and pair: any change to the search's speed has to keep them step for step. A step
// count and a 32-bit FNV-1a digest of the steps stand for each path.
enum class Pair { Cross, Medium, Short };

struct KeptPath {
    Pair pair;
    std::int64_t map;
    std::uint32_t steps;
    std::uint32_t digest;
};

constexpr KeptPath kKeptPaths[] = {
    {Pair::Cross, 0, 379, 0x0f3b2471u},
    {Pair::Cross, 100, 176, 0x79e9f945u},
    {Pair::Cross, 200, 376, 0xc0a8e7adu},
    {Pair::Cross, 400, 776, 0xb41488b4u},
    {Pair::Cross, 600, 1176, 0xc52a5cf8u},
    {Pair::Medium, 0, 97, 0xc8346da5u},
    {Pair::Medium, 100, 107, 0x60550f39u},
    {Pair::Medium, 200, 103, 0xcca646b7u},
    {Pair::Medium, 400, 103, 0xb45554f7u},
    {Pair::Medium, 600, 104, 0x15749921u},
    {Pair::Short, 0, 17, 0x60079aa5u},
    {Pair::Short, 100, 16, 0xa7f66fd6u},
    {Pair::Short, 200, 15, 0x53999506u},
    {Pair::Short, 400, 16, 0xa51f6a2du},
    {Pair::Short, 600, 17, 0xcf0b452du},
};

std::uint32_t PathDigest(const std::uint8_t* path, std::size_t length)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < length; ++i) {
        h ^= path[i];
        h *= 16777619u;
    }
    return h;
}

// Reports an error when the unit's path is not the one kept for this pair and map.
void CheckKeptPath(benchmark::State& state, Pair pair, const TUnit& unit)
{
    const std::uint32_t digest = PathDigest(unit.Path, unit.PathLength);
    for (const KeptPath& kept : kKeptPaths)
        if (kept.pair == pair && kept.map == state.range(0)) {
            if (kept.steps != unit.PathLength || kept.digest != digest)
                state.SkipWithError("the path differs from the kept one");
            return;
        }
    state.SkipWithError("no kept path for this pair");
}

void BM_WaveCrossMapVehicle(benchmark::State& state)
{
    plat::Point s, g;
    if (!Prepare(state, s, g))
        return;
    BenchUnit b(true, s);
    for (auto _ : state) {
        if (FindPath(b.unit, g.x, g.y) != 1) {
            state.SkipWithError("no path");
            break;
        }
        benchmark::DoNotOptimize(b.unit->PathLength);
    }
    CheckKeptPath(state, Pair::Cross, *b.unit);
    state.counters["steps"] = b.unit->PathLength;
    CountWave(state, g_pVehiclePassMap, g);
    Finish(state);
}

// A short search of the same vehicle: the goal a dozen steps away (the whole-map round, as the
// vehicle's searches always are when the goal is not beside it).
void BM_WaveShortVehicle(benchmark::State& state)
{
    plat::Point s, g;
    if (!Prepare(state, s, g))
        return;
    g = NearGoal(s, kShortCells);
    BenchUnit b(true, s);
    for (auto _ : state) {
        if (FindPath(b.unit, g.x, g.y) != 1) {
            state.SkipWithError("no path");
            break;
        }
        benchmark::DoNotOptimize(b.unit->PathLength);
    }
    CheckKeptPath(state, Pair::Short, *b.unit);
    state.counters["steps"] = b.unit->PathLength;
    CountWave(state, g_pVehiclePassMap, g);
    Finish(state);
}

void BM_BaselineBfsShort(benchmark::State& state)
{
    plat::Point s, g;
    if (!Prepare(state, s, g))
        return;
    g = NearGoal(s, kShortCells);
    PlainBfs bfs;
    int steps = 0;
    for (auto _ : state) {
        steps = bfs.Run(g_pVehiclePassMap, s, g);
        benchmark::DoNotOptimize(bfs.path.data());
    }
    if (steps < 0 || bfs.path.size() != static_cast<std::size_t>(steps) || !PathLeadsTo(s, bfs.path, g))
        state.SkipWithError("no path");
    state.counters["steps"] = steps;
    state.counters["labelled"] = static_cast<double>(bfs.count);
    Finish(state);
}

// The same vehicle to a goal at middle distance, and the baseline over the same pair.
void BM_WaveMediumVehicle(benchmark::State& state)
{
    plat::Point s, g;
    if (!Prepare(state, s, g))
        return;
    g = NearGoal(s, kMediumCells);
    BenchUnit b(true, s);
    for (auto _ : state) {
        if (FindPath(b.unit, g.x, g.y) != 1) {
            state.SkipWithError("no path");
            break;
        }
        benchmark::DoNotOptimize(b.unit->PathLength);
    }
    CheckKeptPath(state, Pair::Medium, *b.unit);
    state.counters["steps"] = b.unit->PathLength;
    CountWave(state, g_pVehiclePassMap, g);
    Finish(state);
}

void BM_BaselineBfsMedium(benchmark::State& state)
{
    plat::Point s, g;
    if (!Prepare(state, s, g))
        return;
    g = NearGoal(s, kMediumCells);
    PlainBfs bfs;
    int steps = 0;
    for (auto _ : state) {
        steps = bfs.Run(g_pVehiclePassMap, s, g);
        benchmark::DoNotOptimize(bfs.path.data());
    }
    if (steps < 0 || bfs.path.size() != static_cast<std::size_t>(steps) || !PathLeadsTo(s, bfs.path, g))
        state.SkipWithError("no path");
    state.counters["steps"] = steps;
    state.counters["labelled"] = static_cast<double>(bfs.count);
    Finish(state);
}

void BM_BaselineBfsCrossMap(benchmark::State& state)
{
    plat::Point s, g;
    if (!Prepare(state, s, g))
        return;
    PlainBfs bfs;
    int steps = 0;
    for (auto _ : state) {
        steps = bfs.Run(g_pVehiclePassMap, s, g);
        benchmark::DoNotOptimize(bfs.path.data());
    }
    if (steps < 0 || bfs.path.size() != static_cast<std::size_t>(steps) || !PathLeadsTo(s, bfs.path, g))
        state.SkipWithError("no path");
    state.counters["steps"] = steps;
    state.counters["labelled"] = static_cast<double>(bfs.count);
    Finish(state);
}

// The map and the vehicle formation search across it, from cell to cell (the pixels aimed 10
// inside each cell: its left corner lies on its edge). False when the map could not be made.
struct FormationCross {
    plat::Point a, b;
    bool Make(benchmark::State& state)
    {
        plat::Point s, g;
        if (!Prepare(state, s, g))
            return false;
        a = TileToPixel(s);
        b = TileToPixel(g);
        return true;
    }
    std::int8_t Search(std::vector<std::uint8_t>& path) const
    {
        return FindPathFromPointToPoint(g_pVehiclePassMap, a.x + 10, a.y, b.x + 10, b.y, path);
    }
};

void BM_FormationCrossMap(benchmark::State& state)
{
    FormationCross cross;
    if (!cross.Make(state))
        return;
    std::vector<std::uint8_t> path;
    for (auto _ : state) {
        // A question not asked before on these maps, from a start not seen before: the search
        // runs, after the check that the maps are those the remembered answers were found on.
        for (TPointPathMemo& memo : PathBuffers().pointPaths) {
            memo.paths.clear();
            memo.waves.clear();
        }
        benchmark::DoNotOptimize(cross.Search(path));
    }
    state.counters["steps"] = static_cast<double>(path.size());
    Finish(state);
}

// The same formation search asked again on unchanged maps: answered from what the first found.
void BM_FormationAskedAgain(benchmark::State& state)
{
    FormationCross cross;
    if (!cross.Make(state))
        return;
    std::vector<std::uint8_t> path;
    if (cross.Search(path) != 1) {
        state.SkipWithError("no formation path");
        return;
    }
    const std::vector<std::uint8_t> first = path;
    for (auto _ : state)
        benchmark::DoNotOptimize(cross.Search(path));
    if (path != first)
        state.SkipWithError("the path asked again differs");
    state.counters["steps"] = static_cast<double>(path.size());
    Finish(state);
}

// A land unit asking again for a path it found: answered from the cache.
void BM_CachedCrossMapLand(benchmark::State& state)
{
    plat::Point s, g;
    if (!Prepare(state, s, g))
        return;
    BenchUnit b(false, s);
    g_PathHelper.Clear();
    if (FindPath(b.unit, g.x, g.y) != 1) {
        state.SkipWithError("no land path");
        return;
    }
    for (auto _ : state)
        if (FindPath(b.unit, g.x, g.y) != 1) {
            state.SkipWithError("not found");
            break;
        }
    state.counters["steps"] = b.unit->PathLength;
    Finish(state);
}

// 0: the sample map; otherwise the width of a generated map twice as high.
void MapSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(0)->Arg(100)->Arg(200)->Arg(400)->Arg(600)->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_WaveCrossMapVehicle)->Apply(MapSizes);
BENCHMARK(BM_BaselineBfsCrossMap)->Apply(MapSizes);
BENCHMARK(BM_WaveShortVehicle)->Apply(MapSizes);
BENCHMARK(BM_BaselineBfsShort)->Apply(MapSizes);
BENCHMARK(BM_WaveMediumVehicle)->Apply(MapSizes);
BENCHMARK(BM_BaselineBfsMedium)->Apply(MapSizes);
BENCHMARK(BM_FormationCrossMap)->Apply(MapSizes);
BENCHMARK(BM_FormationAskedAgain)->Apply(MapSizes);
BENCHMARK(BM_CachedCrossMapLand)->Apply(MapSizes);
