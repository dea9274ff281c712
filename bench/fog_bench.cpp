// The fog at 1024 x 768 with 500 sight sources of the local player spread over a 200 x 400 map,
// twenty of them around the view, where they leave seen patches in the fog: one full pass (both pictures, the grid, the contours and the
// soft edges) and one DrawSuperFog of its result.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_display.h"
#include "bench_folder.h"
#include "bench_state.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "devices/quads.h"
#include "fog_pictures.h"
#include "game/game_main.h"
#include "game/wiring_world.h"
#include "platform/paths.h"
#include "scene/fog.h"
#include "scene/fog_edges.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "world/players/strateg.h"

namespace {

constexpr int kSources = 500;

// Sets up the globals, services and folder the fog reads, and puts them back when destroyed. A
// benchmark must test ok before using it: it turns true only if the last step, InitSuperFog,
// succeeds.
struct FogBenchWorld {
    // The view and the minimap's scales are the world's own while it lives.
    TSavedView view;
    // Member initialisers run before the constructor body, so these hold the values from before it
    // overwrites them.
    float miniMapScale[4] = {g_MiniMapScaleX, g_MiniMapScaleY, g_MiniMapPixelScaleX, g_MiniMapPixelScaleY};
    std::string dir = BenchFolder("korvela-bench-fog");
    std::vector<TFogUnitSight> units;
    BenchDisplay display;
    bool ok = false;

    FogBenchWorld()
    {
        // The tests stop at the first failure, so no pictures are written to an empty path.
        // Returning here needs no clean-up, since the destructor still runs.
        if (dir.empty() || !display.Ok() || !sampledata::WriteFogPictures(dir))
            return;
        plat::SetGameRoot(dir);
        g_MapWidth = 200;
        g_MapHeight = 400;
        g_MiniMapScaleX = 1.0f;
        g_MiniMapScaleY = 2.0f;
        // World pixels to minimap pixels: the map's 200 * 96 = 19,200 across and 400 * 24 = 9,600
        // down both shrink to 200.
        g_MiniMapPixelScaleX = 200.0f / (200 * 96.0f);
        g_MiniMapPixelScaleY = 200.0f / (400 * 24.0f);
        g_ViewX = 90;
        g_ViewY = 180;
        g_ViewCols = 11;
        g_ViewRows = 34;
        MyPlayer = 0;
        std::uint32_t seed = 2024;
        // A fixed seed gives the same sources in every run, which keeps the figures comparable.
        // The multiplication wraps at 32 bits by design; the shift drops the low bits, which
        // repeat soonest in such a generator. The result is 0..range - 1, so range must be above
        // zero.
        const auto next = [&seed](int range) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
        };
        for (int i = 0; i < kSources; ++i) {
            TFogUnitSight u;
            // Sources 0, 25, 50 and so on fall in columns 86..104 and rows 172..221, a little past
            // the view on each side, with sight 2..4. The others land anywhere on the map with
            // sight 3..8.
            const bool nearView = i % 25 == 0;
            const int x = nearView ? g_ViewX - 4 + next(g_ViewCols + 8) : next(200);
            const int y = nearView ? g_ViewY - 8 + next(g_ViewRows + 16) : next(400);
            u.sight = static_cast<std::uint8_t>(nearView ? 2 + next(3) : 3 + next(6));
            u.mapX = static_cast<std::uint16_t>(x);
            u.mapY = static_cast<std::uint16_t>(y);
            u.x = static_cast<float>(x * 96);
            u.y = static_cast<float>(y * 24);
            units.push_back(u);
        }
        TFogServices& s = FogServices();
        s.NumPlayers = [] { return std::uint16_t{1}; };
        // The player argument is ignored, as there is only one. The lambda holds this, so it must
        // not outlive the world; the destructor replaces it.
        s.ForEachUnit = [this](std::uint8_t, const std::function<void(const TFogUnitSight&)>& f) {
            for (const TFogUnitSight& u : units)
                f(u);
        };
        ok = InitSuperFog();
    }
    ~FogBenchWorld()
    {
        // Runs while display and units still exist, as members are destroyed only after this body.
        FreeSuperFog();
        FogServices() = WiredFogServices();
        g_MiniMapScaleX = miniMapScale[0];
        g_MiniMapScaleY = miniMapScale[1];
        g_MiniMapPixelScaleX = miniMapScale[2];
        g_MiniMapPixelScaleY = miniMapScale[3];
        plat::SetGameRoot(".");
        std::error_code ec;
        // With an error code a failed removal is ignored; a throw from a destructor would end the
        // program.
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_FogFullPass(benchmark::State& state)
{
    FogBenchWorld world;
    if (!world.ok) {
        state.SkipWithError("fog not made");
        return;
    }
    for (auto _ : state) {
        // Reset before each pass, so every iteration starts from the same frame number.
        g_FrameCounter = 0;
        UpdateFog();
        benchmark::DoNotOptimize(g_FogQuadCount);
    }
}
BENCHMARK(BM_FogFullPass)->Unit(benchmark::kMicrosecond);

void BM_DrawSuperFog(benchmark::State& state)
{
    FogBenchWorld world;
    if (!world.ok) {
        state.SkipWithError("fog not made");
        return;
    }
    g_FrameCounter = 0;
    // One pass before the loop makes the fog to draw, so its cost stays out of the timing.
    UpdateFog();
    RasterWork work;
    for (auto _ : state)
        DrawSuperFog();
    if (!work.Check(state, 1))
        return;
    // Plain values, neither summed over the iterations nor turned into rates.
    state.counters["triangles"] = g_FogTriangleCount;
    state.counters["quads"] = g_FogQuadCount;
    state.counters["curves"] = static_cast<double>(g_FogCurves.size());
}
BENCHMARK(BM_DrawSuperFog)->Unit(benchmark::kMicrosecond);

} // namespace
