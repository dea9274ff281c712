// One game cycle on the 8-player sample mission with every slot a computer player, on a Coast map
// that holds the number of units the argument gives (crowded_coast.h): the queues, the turns and the unit walk as far as it is built.
// The queue case measures the cycle with the unit walk left out. The checksum case times the
// simulation checksum after each cycle beside the cycle itself, in the same process, and reports
// both and their ratio (a network game takes the checksum every cycle).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_display.h"
#include "crowded_coast.h"
#include "world/players/game_cycle.h"
#include "world/players/sim_checksum.h"

namespace {

enum class TCycleCase { Walk, QueuesAndTurns, Checksum };

// The argument is the number of units the game holds when the timing starts.
void CoastCycle(benchmark::State& state, TCycleCase which)
{
    const bool walk = which != TCycleCase::QueuesAndTurns;
    BenchDisplay display;
    if (!display.Ok()) {
        state.SkipWithError("setup failed");
        return;
    }
    TCrowdedCoastGame game(static_cast<int>(state.range(0)), "korvela-bench-cycle");
    state.counters["units"] = game.Units();
    if (!game.Ok()) {
        static std::string message;
        message = game.Error();
        state.SkipWithError(message.c_str());
        return;
    }
    TGameCycleServices saved = GameCycleServices();
    if (!walk)
        GameCycleServices().unitWalk = [](TTurnList&) {};
    if (which == TCycleCase::Checksum) {
        using TClock = std::chrono::steady_clock;
        double cycleNs = 0.0;
        double checksumNs = 0.0;
        std::uint64_t fold = 0;
        for (auto _ : state) {
            const TClock::time_point a = TClock::now();
            NetworkFrame();
            const TClock::time_point b = TClock::now();
            fold ^= CycleChecksum();
            const TClock::time_point c = TClock::now();
            cycleNs += std::chrono::duration<double, std::nano>(b - a).count();
            checksumNs += std::chrono::duration<double, std::nano>(c - b).count();
        }
        benchmark::DoNotOptimize(fold);
        // The kept checksum must be the full one: a writer that marks no row would show here.
        if (CycleChecksum() != SimulationChecksum())
            state.SkipWithError("the kept checksum differs from the full one");
        const double n = static_cast<double>(state.iterations());
        state.counters["cycle_us"] = cycleNs / n / 1000.0;
        state.counters["checksum_us"] = checksumNs / n / 1000.0;
        state.counters["checksum_per_cycle"] = cycleNs > 0.0 ? checksumNs / cycleNs : 0.0;
    } else {
        for (auto _ : state)
            NetworkFrame();
    }
    state.counters["units at the end"] = crowded_coast::CountPlayerUnits();
    GameCycleServices() = saved;
}

void BM_GameCycleCoast(benchmark::State& state)
{
    CoastCycle(state, TCycleCase::Walk);
}
void BM_GameCycleQueuesAndTurns(benchmark::State& state)
{
    CoastCycle(state, TCycleCase::QueuesAndTurns);
}
void BM_ChecksumBesideCycle(benchmark::State& state)
{
    CoastCycle(state, TCycleCase::Checksum);
}
// A fixed count: each run loads the whole mission, which must not be repeated for the probing runs.
BENCHMARK(BM_GameCycleCoast)->Arg(250)->Arg(1000)->Arg(2200)->Arg(4000)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameCycleQueuesAndTurns)->Arg(1000)->Arg(4000)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChecksumBesideCycle)->Arg(700)->Arg(4000)->Iterations(1000)->Unit(benchmark::kMicrosecond);

} // namespace
