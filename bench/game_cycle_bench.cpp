// One game cycle on the 8-player sample mission with every slot a computer player and the map
// filled up to a number of units: the queues, the turns and the unit walk as far as it is built.
// The queue case measures the cycle with the unit walk left out. The checksum case times the
// simulation checksum after each cycle beside the cycle itself, in the same process, and reports
// both and their ratio (a network game takes the checksum every cycle).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench_folder.h"
#include "bench_display.h"
#include "game/game_load.h"
#include "map/map_grid.h"
#include "map/map_view.h"
#include "platform/paths.h"
#include "players/game_cycle.h"
#include "players/sim_checksum.h"
#include "players/strateg.h"
#include "sample_data.h"
#include "units/unit.h"
#include "units/unit_lists.h"

namespace {

// Each player gets soldiers in a block around its first unit until the map holds the count.
void FillUnits(int total)
{
    int have = 0;
    for (int p = 0; p < g_wNumPlayer; ++p)
        have += NumUnits[p];
    // The block is wide enough for the largest count: places on water, buildings or beyond the map
    // are refused and the next one is tried.
    for (int k = 0; have < total && k < 400000; ++k) {
        const int p = k % g_wNumPlayer;
        const TUnit* first = FirstPlayerUnit(static_cast<std::uint8_t>(p));
        if (first == nullptr)
            continue;
        const int ring = k / g_wNumPlayer;
        const float x = first->X + static_cast<float>((ring % 60) * 24 - 720);
        const float y = first->Y + static_cast<float>((ring / 60) * 12 - 360);
        if (CreateUnitAt(x, y, static_cast<std::uint8_t>(p), 0, 1) != UNIT_NO_INDEX)
            ++have;
    }
}

enum class TCycleCase { Walk, QueuesAndTurns, Checksum };

void CoastCycle(benchmark::State& state, TCycleCase which)
{
    const bool walk = which != TCycleCase::QueuesAndTurns;
    const std::string folder = BenchFolder("korvela-bench-cycle");
    BenchDisplay display;
    if (!sampledata::WriteWorldFiles(folder) || !display.Ok()) {
        state.SkipWithError("setup failed");
        return;
    }
    plat::SetGameRoot(folder);
    SetViewSizeByScreen();
    g_GameType = 0;
    if (!LoadGame("Data\\Campaigns\\Sample\\Coast.mis", false, nullptr)) {
        state.SkipWithError("load failed");
        FreeGame();
        plat::SetGameRoot(".");
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        return;
    }
    for (int p = 0; p < g_wNumPlayer; ++p)
        g_Strateg[p]->Kind = PLAYER_KIND_COMPUTER;
    FillUnits(static_cast<int>(state.range(0)));
    int filled = 0;
    for (int p = 0; p < g_wNumPlayer; ++p)
        filled += NumUnits[p];
    state.counters["units"] = filled;
    if (filled < state.range(0) * 95 / 100) {
        static std::string message;
        message = "the map holds " + std::to_string(filled) + " units, not the count asked for";
        state.SkipWithError(message.c_str());
        FreeGame();
        plat::SetGameRoot(".");
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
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
    int units = 0;
    for (int p = 0; p < g_wNumPlayer; ++p)
        units += NumUnits[p];
    state.counters["units at the end"] = units;
    GameCycleServices() = saved;
    FreeGame();
    plat::SetGameRoot(".");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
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
BENCHMARK(BM_GameCycleCoast)->Arg(1000)->Arg(4000)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameCycleQueuesAndTurns)->Arg(1000)->Arg(4000)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChecksumBesideCycle)->Arg(700)->Arg(4000)->Iterations(1000)->Unit(benchmark::kMicrosecond);

} // namespace
