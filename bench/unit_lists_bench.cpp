// Units are created and deleted by production, death and the loaders, and every moving unit
// changes its cell list several times a second. Measured on a 200 x 400 map with one player of
// nation 0 and a plain soldier type.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_state.h"
#include "world/map/map_grid.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

namespace {

constexpr std::uint16_t kSoldier = 2;

struct UnitMap {
    UnitMap()
    {
        g_MapWidth = 200;
        g_MapHeight = 400;
        SetMapGeometry();
        // A unit's deletion searches the target grid: this map's own, as in a game, whichever
        // world ran before.
        FitTargetGrid();
        ClearUnitDrawLists();
        FreeUnitTypes();
        ResetUnitCounters();
        g_UnitTypes[kSoldier] = new TBasicUnit;
        g_Strateg[0] = new TStrateg;
        g_Strateg[0]->Nation = 0;
        g_wNumPlayer = 1;
    }
    ~UnitMap()
    {
        for (TUnit* u = g_Strateg[0]->FirstUnit; u != nullptr;) {
            u->WorkObject = UNIT_DELETE_PARAM;
            DeleteUnit(&u);
        }
        delete g_Strateg[0];
        g_Strateg[0] = nullptr;
        g_wNumPlayer = 0;
        FreeUnitsMap();
        DestroyMap();
        FitTargetGrid();
        FreeUnitTypes();
    }
    static float CellX(int x, int y) { return static_cast<float>((2 * x - ((y & 1) == 0 ? 1 : 0)) * 48 + 48); }
};

// A game's units are made and lost in no order, so its lists do not run through memory in the
// order they were allocated. The crowd is churned to the same state: `rounds` times a unit picked
// at random leaves and a new one takes its place at the front of the list, in the record that the
// allocator hands back. Built straight, the list would walk a fresh heap in address order (cheap
// for the prefetcher) when the benchmark runs alone, and the holes earlier benchmarks left in a
// whole run.
void ChurnPlayerUnits(int rounds)
{
    std::uint32_t h = 2463534242u;
    for (int r = 0; r < rounds; ++r) {
        h ^= h << 13;
        h ^= h >> 17;
        h ^= h << 5;
        TUnit* u = g_Strateg[0]->FirstUnit;
        for (std::uint32_t k = h % static_cast<std::uint32_t>(NumUnits[0]); k > 0 && u->m_pNext != nullptr; --k)
            u = u->m_pNext;
        const float x = u->X;
        const float y = u->Y;
        u->WorkObject = UNIT_DELETE_PARAM;
        DeleteUnit(&u);
        CreateUnitAt(x, y, 0, kSoldier, 1);
    }
}

void BM_CreateAndDeleteUnit(benchmark::State& state)
{
    UnitMap map;
    // A crowd already on the map, so that deletion walks a realistic list of references.
    const auto crowd = static_cast<int>(state.range(0));
    for (int i = 0; i < crowd; ++i)
        CreateUnitAt(UnitMap::CellX(10 + i % 150, 20 + 2 * (i / 150)), static_cast<float>(24 * (20 + 2 * (i / 150))), 0,
                     kSoldier, 1);
    ChurnPlayerUnits(crowd);
    std::int64_t n = 0;
    for (auto _ : state) {
        CreateUnitAt(UnitMap::CellX(100, 200), 24.0f * 200, 0, kSoldier, 1);
        TUnit* u = g_Strateg[0]->FirstUnit;
        u->WorkObject = UNIT_DELETE_PARAM;
        DeleteUnit(&u);
        ++n;
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_CreateAndDeleteUnit)->Arg(0)->Arg(1000)->Arg(10000);

void BM_MoveUnitBetweenCells(benchmark::State& state)
{
    UnitMap map;
    // Cells holding a few units each, as in a marching column.
    std::vector<TUnit*> units;
    for (int i = 0; i < 400; ++i) {
        CreateUnitAt(UnitMap::CellX(20 + i % 100, 50), 24.0f * 50, 0, kSoldier, 1);
        units.push_back(g_Strateg[0]->FirstUnit);
    }
    std::int64_t n = 0;
    int step = 0;
    for (auto _ : state) {
        const int dx = (step++ & 1) == 0 ? 1 : -1;
        for (TUnit* u : units)
            MoveUnitToCell(u->MapX + dx, u->MapY, u);
        n += static_cast<std::int64_t>(units.size());
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_MoveUnitBetweenCells);

} // namespace
