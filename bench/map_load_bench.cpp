// Loading the 8-player sample map from its file to a ready world: the file read and inflated, the
// layers filled and shaded, the optional blocks read, the land textures the map uses made.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_display.h"
#include "bench_folder.h"
#include "bench_state.h"
#include "core_files.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "land_textures.h"
#include "maps.h"
#include "platform/paths.h"
#include "sample_data.h"
#include "scene/land_textures.h"
#include "scene/landscape.h"
#include "templates.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/units/unit_types.h"

namespace {

void BM_LoadCoastMap(benchmark::State& state)
{
    const std::string folder = BenchFolder("korvela-bench-map");
    const sampledata::SampleMap map = sampledata::MakeCoastMap();
    const auto file = sampledata::BuildMapFile(map.data, map.tail, true);
    BenchDisplay display;
    // The map's players read the player names and the computer players' template: without them
    // every load would log its errors inside the timing.
    if (folder.empty() || !sampledata::WriteFileBytes(folder, "Maps/Coast.dat", file.data(), file.size())
        || !sampledata::WritePlayerNames(folder) || !sampledata::WriteTemplates(folder)
        || !sampledata::WriteLandTextures(folder) || !display.Ok()) {
        state.SkipWithError("setup failed");
        return;
    }
    plat::SetGameRoot(folder);
    for (auto _ : state) {
        const bool ok = LoadMapFile("Coast.dat", nullptr) && CreateLandscapeTextures();
        if (!ok) {
            state.SkipWithError("load failed");
            break;
        }
    }
    FreeMapGraphics();
    FreeMapResources();
    // The last load's players, their units and the map go with the benchmark.
    FreeBenchPlayers();
    DestroyMap();
    // The map's resource points go with it, as the game's own free forgets them.
    g_SpecialPointCount = 0;
    FitTargetGrid();
    FreeUnitTypes();
    plat::SetGameRoot(".");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    state.counters["cells"] = static_cast<double>(map.data.cells.size());
}
BENCHMARK(BM_LoadCoastMap)->Unit(benchmark::kMillisecond);

} // namespace
