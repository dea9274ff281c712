// The game cycle of a real war (war_game.h): the 8-player sample mission played by its computer
// players until about 2,000 and about 4,000 units live and fight, saved, loaded and stepped. The
// argument is the cycle the war was saved at: 29,000 and 42,000. BM_WarCycle times the cycle alone; BM_WarChecksum
// times the simulation checksum a network game takes after each cycle beside the cycle, in the same
// process, and reports both and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "bench_display.h"
#include "war_game.h"
#include "world/players/game_cycle.h"
#include "world/players/sim_checksum.h"

namespace {

void WarCycle(benchmark::State& state, bool checksum)
{
    BenchDisplay display;
    TWarGame war(static_cast<int>(state.range(0)));
    if (!WarBenchReady(state, war, display))
        return;
    state.counters["units"] = war.Units();
    using TClock = std::chrono::steady_clock;
    double cycleNs = 0.0;
    double checksumNs = 0.0;
    std::uint64_t fold = CycleChecksum();
    for (auto _ : state) {
        if (!checksum) {
            NetworkFrame();
            continue;
        }
        const TClock::time_point a = TClock::now();
        NetworkFrame();
        const TClock::time_point b = TClock::now();
        fold ^= CycleChecksum();
        const TClock::time_point c = TClock::now();
        cycleNs += std::chrono::duration<double, std::nano>(b - a).count();
        checksumNs += std::chrono::duration<double, std::nano>(c - b).count();
    }
    benchmark::DoNotOptimize(fold);
    if (checksum) {
        // The kept checksum must be the full one: a part kept while what it hashes changed would show here.
        if (CycleChecksum() != SimulationChecksum())
            state.SkipWithError("the kept checksum differs from the full one");
        const double n = static_cast<double>(state.iterations());
        state.counters["cycle_us"] = cycleNs / n / 1000.0;
        state.counters["checksum_us"] = checksumNs / n / 1000.0;
        state.counters["checksum_per_cycle"] = cycleNs > 0.0 ? checksumNs / cycleNs : 0.0;
    }
    state.counters["units at the end"] = war_game::LivingUnits();
}

void BM_WarCycle(benchmark::State& state)
{
    WarCycle(state, false);
}
void BM_WarChecksum(benchmark::State& state)
{
    WarCycle(state, true);
}
// A fixed count: the war is loaded once for each run.
BENCHMARK(BM_WarCycle)->Arg(29000)->Arg(42000)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarChecksum)->Arg(29000)->Arg(42000)->Iterations(1000)->Unit(benchmark::kMicrosecond);

} // namespace
