// Two parts of the simulation checksum on the real war (war_game.h), each timed alone, so that
// whether a part waits on memory or on its own arithmetic shows in the figures.
//
// BM_WarUnitDigests takes every unit's digest, the units in their lists' order, a run of 64 at a
// time as the checksum takes them. The second argument says where the records are:
//   0  right after a cycle, as the checksum finds them;
//   1  right after the same digests were taken (what a second checksum of the cycle would find);
//   2  the first 64 units' digests over and over, as many as there are units: their records
//      stay in the nearest cache, so this is the digests' own work.
// BM_WarHouseDigests takes the players' buildings' digests, a run of 64 at a time as the checksum
// takes them, right after a cycle.
// BM_WarQueueRecords hashes the players' queued command records as the checksum puts them
// together, eight at a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "bench_display.h"
#include "war_game.h"
#include "world/players/command.h"
#include "world/players/game_cycle.h"
#include "world/players/sim_checksum.h"
#include "world/players/strateg.h"
#include "world/units/house.h"

namespace {

std::vector<const TUnit*> ListedUnits()
{
    std::vector<const TUnit*> units;
    for (int p = 0; p < g_wNumPlayer && p < UNIT_PLAYERS; ++p)
        for (const TUnit* u = FirstPlayerUnit(static_cast<std::uint8_t>(p)); u != nullptr; u = u->m_pNext)
            units.push_back(u);
    return units;
}

void BM_WarUnitDigests(benchmark::State& state)
{
    BenchDisplay display;
    TWarGame war(static_cast<int>(state.range(0)));
    if (!WarBenchReady(state, war, display))
        return;
    const auto where = state.range(1);
    constexpr std::size_t kRun = 64;
    std::vector<const TUnit*> units = ListedUnits();
    std::uint64_t digests[kRun];
    std::uint64_t fold = 0;
    const auto take = [&] {
        for (std::size_t k = 0; k < units.size(); k += kRun) {
            const std::size_t n = std::min(kRun, units.size() - k);
            UnitDigests({units.data() + (where == 2 ? 0 : k), n}, {digests, n});
            fold ^= digests[n - 1];
        }
    };
    for (auto _ : state) {
        if (where != 2) {
            state.PauseTiming();
            if (where == 0)
                NetworkFrame();
            units = ListedUnits();
            if (where == 1)
                take();
            state.ResumeTiming();
        }
        take();
    }
    benchmark::DoNotOptimize(fold);
    state.counters["units"] = static_cast<double>(units.size());
}

void BM_WarHouseDigests(benchmark::State& state)
{
    BenchDisplay display;
    TWarGame war(static_cast<int>(state.range(0)));
    if (!WarBenchReady(state, war, display))
        return;
    constexpr std::size_t kRun = 64;
    std::uint64_t digests[kRun];
    std::uint64_t fold = 0;
    std::size_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NetworkFrame();
        state.ResumeTiming();
        count = 0;
        for (int p = 0; p < g_wNumPlayer && p < 8; ++p) {
            const THouse* houses = g_pHouse[p];
            const std::size_t n = houses != nullptr ? NumHouse[p] : 0;
            for (std::size_t k = 0; k < n; k += kRun) {
                const std::size_t run = std::min(kRun, n - k);
                HouseDigests({houses + k, run}, {digests, run});
                fold ^= digests[run - 1];
            }
            count += n;
        }
    }
    benchmark::DoNotOptimize(fold);
    state.counters["buildings"] = static_cast<double>(count);
}

void BM_WarQueueRecords(benchmark::State& state)
{
    BenchDisplay display;
    TWarGame war(static_cast<int>(state.range(0)));
    if (!WarBenchReady(state, war, display))
        return;
    NetworkFrame();
    std::lock_guard lock(g_HeapLock);
    std::vector<const THeapItem*> items;
    for (int p = 0; p < g_wNumPlayer && p < 8; ++p)
        for (const THeapItem* i = g_Strateg[p] != nullptr ? g_Strateg[p]->HeapHead : nullptr; i != nullptr; i = i->next)
            if (i->kind != HEAP_KIND_OUTGOING && i->kind != HEAP_KIND_RECEIVED)
                items.push_back(i);
    for (auto _ : state) {
        TSimHash h;
        for (std::size_t k = 0; k < items.size(); k += 8)
            HashHeapItems(h, {items.data() + k, std::min<std::size_t>(8, items.size() - k)});
        benchmark::DoNotOptimize(h.Result());
    }
    state.counters["records"] = static_cast<double>(items.size());
}

BENCHMARK(BM_WarUnitDigests)
    ->Args({42000, 0})
    ->Args({42000, 1})
    ->Args({42000, 2})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarHouseDigests)->Arg(42000)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarQueueRecords)->Arg(29000)->Arg(42000)->Unit(benchmark::kMicrosecond);

} // namespace
