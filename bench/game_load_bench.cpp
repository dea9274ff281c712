// A whole game's load and teardown on the 8-player sample mission: every module's start, the map,
// houses, water, fog and the landscape textures, then everything freed again.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_display.h"
#include "bench_folder.h"
#include "bench_state.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "game/game_load.h"
#include "platform/paths.h"
#include "sample_data.h"
#include "scene/map_view.h"

namespace {

void BM_LoadAndFreeCoastMission(benchmark::State& state)
{
    const std::string folder = BenchFolder("korvela-bench-game");
    BenchDisplay display;
    if (folder.empty() || !sampledata::WriteWorldFiles(folder) || !display.Ok()) {
        state.SkipWithError("setup failed");
        return;
    }
    plat::SetGameRoot(folder);
    SetViewSizeByScreen();
    g_GameType = 0;
    for (auto _ : state) {
        const bool ok = LoadGame("Data\\Campaigns\\Sample\\Coast.mis", false, nullptr);
        FreeGame();
        if (!ok) {
            state.SkipWithError("load failed");
            break;
        }
    }
    // The game's end leaves its player records for the next game's load: they go with the benchmark.
    FreeBenchPlayers();
    plat::SetGameRoot(".");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_LoadAndFreeCoastMission)->Unit(benchmark::kMillisecond);

} // namespace
