// The build-site test runs for the building cursor every frame and for every candidate cell of a
// computer player's site search; placing and taking off a building runs on every build order.
// Measured on a 200 x 400 map with the sample building types of side 0.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_display.h"
#include "bench_folder.h"
#include "effects_art.h"
#include "house_map.h"
#include "platform/paths.h"
#include "world/combat/explosions.h"
#include "world/units/build_site.h"
#include "world/world_events.h"

namespace {

struct SiteMap : SampleHouseMap {
    SiteMap()
    {
        // Trees here and there, so the scan has objects to count.
        for (std::uint32_t i = 0; i < g_MapCellCount; i += 7)
            g_pObjectMap[i] = kObjectTreeFirst;
    }
};

void BM_CanBuildHouse(benchmark::State& state)
{
    SiteMap map;
    const auto type = static_cast<std::uint16_t>(state.range(0));
    std::int64_t n = 0;
    for (auto _ : state) {
        for (int y = 20; y < 380; y += 9)
            for (int x = 10; x < 190; x += 9)
                benchmark::DoNotOptimize(CanBuildHouse(0, x, y, type, 0));
        n += 40 * 20;
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_CanBuildHouse)->Arg(HOUSE_BARRACKS)->Arg(HOUSE_LUMBER_MILL)->Arg(HOUSE_AIR_HANGAR);

// A building taken off bursts: the explosions' pictures (textures of a display of their own) in a
// folder of their own, and the explosions made (and their count and trail, which the checksum
// folds) freed when done.
class ExplosionScene {
public:
    ExplosionScene() : m_Dir(BenchFolder("korvela-bench-explo"))
    {
        m_Ok = !m_Dir.empty() && m_Display.Ok() && sampledata::WriteEffectsArt(m_Dir);
        if (!m_Ok)
            return;
        plat::SetGameRoot(m_Dir);
        ini_explo();
    }
    ~ExplosionScene()
    {
        ini_explo();
        ExplosionsFree();
        plat::SetGameRoot(".");
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
    }
    ExplosionScene(const ExplosionScene&) = delete;
    ExplosionScene& operator=(const ExplosionScene&) = delete;
    bool Ok() const { return m_Ok; }

private:
    BenchDisplay m_Display;
    std::string m_Dir;
    bool m_Ok = false;
};

void BM_PlaceAndRemoveHouse(benchmark::State& state)
{
    SiteMap map;
    ExplosionScene explosions;
    if (!explosions.Ok()) {
        state.SkipWithError("the explosions' pictures could not be written");
        return;
    }
    std::int64_t n = 0;
    for (auto _ : state) {
        if (NumHouse[0] >= HOUSE_LAST_INDEX)
            NumHouse[0] = 0;
        THouse* t = CreateHouseRecord(100, 200, HOUSE_BARRACKS, 0);
        const std::uint16_t i = AddHouse(0, t);
        delete t;
        THouse& h = g_pHouse[0][i];
        h.BuildWork = 1;
        DestroyHouse(&h, HOUSE_NO_DESTROYER);
        h.FreeGraphicBuffers();
        // The frame takes what the building's coming and going told it, as the game's does.
        TakeWorldEvents();
        ++n;
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_PlaceAndRemoveHouse);

} // namespace
