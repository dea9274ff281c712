// The worker search of a real war (war_game.h): for every living computer player, sites round its
// base as its planner asks about them, each site once an iteration, so every search walks afresh
// on the war's own ground. The argument is the cycle the war was saved at: 29,000 and 42,000.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_display.h"
#include "war_game.h"
#include "world/players/computer_player.h"
#include "world/players/placement.h"
#include "world/players/strateg.h"

namespace {

void BM_WarWorkerSearch(benchmark::State& state)
{
    BenchDisplay display;
    TWarGame war(static_cast<int>(state.range(0)));
    if (!WarBenchReady(state, war, display))
        return;
    struct TSite {
        std::int32_t x, y;
        std::uint8_t player;
    };
    std::vector<TSite> sites;
    for (std::uint8_t p = 0; p < 8 && p < g_wNumPlayer; ++p) {
        const TStrateg* s = g_Strateg[p];
        if (s == nullptr || s->Dead != 0 || !s->Planner || s->Planner->TargetX == STRATEG_AI_UNSET)
            continue;
        for (std::int32_t dy = -12; dy <= 12; dy += 6)
            for (std::int32_t dx = -6; dx <= 6; dx += 3)
                if (InBuildingArea(s->Planner->TargetX + dx, s->Planner->TargetY + dy))
                    sites.push_back({s->Planner->TargetX + dx, s->Planner->TargetY + dy, p});
    }
    std::uintptr_t fold = 0;
    for (auto _ : state)
        for (const TSite& s : sites)
            fold ^= reinterpret_cast<std::uintptr_t>(FindNearestWorker(s.x, s.y, s.player));
    benchmark::DoNotOptimize(fold);
    state.counters["sites"] = static_cast<double>(sites.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sites.size()));
}
// A fixed count: the war is loaded once for each run.
BENCHMARK(BM_WarWorkerSearch)->Arg(29000)->Arg(42000)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace
