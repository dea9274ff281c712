// The buildings' reflections in the real program: the sample mission's map with a power plant on a
// shore as the local player's first building (the opening view centres on it), played once with the
// water-reflections setting on and once with it off. The shots differ only below the plant's ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/loader_thread.h"
#include "core/settings.h"
#include "devices/display.h"
#include "game/game_load.h"
#include "map/map_device_fixture.h"
#include "maps.h"
#include "platform/paths.h"
#include "program_script.h"
#include "program_shot.h"
#include "sample_data.h"
#include "sample_game.h"
#include "sample_program_fixture.h"
#include "scene/map_view.h"
#include "world/map/map_file.h"
#include "world/map/water.h"

namespace house_reflection_program_test {

namespace {

constexpr std::uint16_t kPowerPlant = 0;

class ReflectionGame : public SampleProgramTest {
protected:
    // The copy's settings are written with the reflections on.
    void SetUp() override
    {
        saved = g_bWaterReflections;
        g_bWaterReflections = 1;
        SampleProgramTest::SetUp();
    }
    void TearDown() override
    {
        g_bWaterReflections = saved;
        SampleProgramTest::TearDown();
    }
    std::uint8_t saved = 0;
};

TEST_F(ReflectionGame, APowerPlantOnTheShoreIsReflectedInTheWater)
{
    // A shore of the map: dry ground for the power plant with water in front of it, the nearest
    // to the local player's town hall.
    MyPlayer = 0;
    ASSERT_TRUE(LoadGame(kMission, false, nullptr)) << Log();
    ASSERT_NE(g_pWater, nullptr);
    plat::Point home;
    ASSERT_TRUE(LocalPlayerStart(home));
    std::int32_t siteX = -1, siteY = -1;
    std::int64_t best = -1;
    for (std::int32_t cy = 12; cy < g_MapHeight - 16; ++cy)
        for (std::int32_t cx = 4; cx < g_MapWidth - 4; ++cx) {
            bool fits = true;
            for (std::int32_t dy = -4; dy <= 0 && fits; dy += 2)
                fits = !g_pWater->IsTileOnWater(cx, cy + dy);
            for (std::int32_t dy = 2; dy <= 8 && fits; dy += 2)
                fits = g_pWater->IsTileOnWater(cx, cy + dy);
            const std::int64_t distance = std::int64_t{cx - home.x} * (cx - home.x) * 4 + std::int64_t{cy - home.y} * (cy - home.y);
            if (fits && (best < 0 || distance < best))
                siteX = cx, siteY = cy, best = distance;
        }
    FreeGame();
    ASSERT_GE(siteX, 0) << "the map has a shore";

    // The power plant is the player's first building: the opening view centres on it.
    sampledata::SampleMap map = sampledata::MakeTestMap();
    TMapHouseRecord plant;
    plant.x = siteX;
    plant.y = siteY;
    plant.type = kPowerPlant;
    map.data.houses[0].insert(map.data.houses[0].begin(), plant);
    const std::vector<std::uint8_t> file = sampledata::BuildMapFile(map.data, map.tail, true);
    ASSERT_TRUE(sampledata::WriteFileBytes(dir.Path(), "Maps/Test.dat", file.data(), file.size()));
    ASSERT_TRUE(LoadGame(kMission, false, nullptr)) << Log();
    const std::int32_t screenY = (siteY - g_ViewY - 1) * 24;
    const std::int32_t screenX = (siteX - g_ViewX) * 96 - ((siteY & 1) ? 0 : 48);
    FreeGame();
    ASSERT_GT(screenY, 100) << "the plant stands in the opening view";
    ASSERT_LT(screenY, g_ScreenHeight - 300);

    ASSERT_EQ(RunProgram("KORVELA_TEST_FRAMES=40 KORVELA_TEST_SHOT=reflected.bmp"), 0) << Log();
    g_bWaterReflections = 0;
    ASSERT_TRUE(sampledata::WriteGameInfo(dir.Path()));
    ASSERT_EQ(RunProgram("KORVELA_TEST_FRAMES=40 KORVELA_TEST_SHOT=plain.bmp"), 0) << Log();
    EXPECT_EQ(Log().find("load failed"), std::string::npos) << Log();

    const testsupport::TProgramShot on = testsupport::ReadProgramShot(dir / "reflected.bmp"),
                                    off = testsupport::ReadProgramShot(dir / "plain.bmp");
    ASSERT_FALSE(on.pixels.empty());
    ASSERT_EQ(on.pixels.size(), off.pixels.size());
    int changed = 0, above = 0;
    std::int32_t top = 1 << 30;
    for (std::size_t i = 0; i < on.pixels.size(); ++i)
        if (on.pixels[i] != off.pixels[i]) {
            ++changed;
            const auto y = static_cast<std::int32_t>(i / static_cast<std::size_t>(on.width));
            top = std::min(top, y);
            above += y < screenY - 24 ? 1 : 0;
        }
    EXPECT_GT(changed, 300) << "the reflection shows";
    EXPECT_EQ(above, 0) << "nothing changes above the power plant's ground; the first change on row " << top
                        << ", the plant's cell on row " << screenY << " column " << screenX;
    for (const char* name : {"reflected.bmp", "plain.bmp"})
        testsupport::KeepShot(dir.Path(), name);
}

} // namespace

} // namespace house_reflection_program_test
