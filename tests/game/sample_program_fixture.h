#pragma once
// A copy of the sample game folder in which the real program plays one mission, for the tests that
// drive it as a person does and look at what it showed.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "core/loader_thread.h"
#include "core/settings.h"
#include "game/game_load.h"
#include "map/map_device_fixture.h"
#include "platform/paths.h"
#include "program_script.h"
#include "sample_game.h"
#include "scene/map_view.h"
#include "test_support.h"
#include "world/map/map_grid.h"
#include "world/units/house.h"

class SampleProgramTest : public MapDeviceTest {
protected:
    explicit SampleProgramTest(const char* mission = "Data\\Campaigns\\Sample\\Test.mis") : kMission(mission) {}

    void SetUp() override
    {
        MapDeviceTest::SetUp();
        // The copy's settings are written from this process's: the program plays at speed 1.
        const std::uint8_t speed = g_GameSpeed;
        g_GameSpeed = 1;
        const bool written = testsupport::CopySampleGameFolder(dir.Path());
        g_GameSpeed = speed;
        ASSERT_TRUE(written);
        plat::InvalidatePathCache();
        SetViewSizeByScreen();
        g_GameType = 0;
    }
    void TearDown() override
    {
        FreeGame();
        g_Loader.WaitUntilIdleFor(10000);
        MapDeviceTest::TearDown();
    }
    // The program started on the mission with a fixed seed; env adds the test's own settings.
    int RunProgram(const std::string& env)
    {
        return testsupport::RunMission(dir.Path(), kMission, env);
    }

    const char* const kMission;
};

// Where a cell's reference point shows on the screen when the view's top left is the map pixel
// (vx, vy).
inline testsupport::TPoint CellOnScreen(std::int32_t cx, std::int32_t cy, std::int32_t vx, std::int32_t vy)
{
    return {(2 * cx - ((cy & 1) ? 0 : 1)) * 48 + 48 - vx, cy * 24 - vy};
}

// A screen point of the present view whose cell holds the local player's building number index,
// searched round the building's reference cell: a building is drawn up from it, so a point on the
// picture need not lie over its cells. x is -1 when no point near it does.
inline testsupport::TPoint PointOverHouse(std::uint16_t index)
{
    const THouse* h = HouseAt(g_pHouse[0], index);
    if (h == nullptr)
        return {};
    const testsupport::TPoint ref = CellOnScreen(h->X, h->Y, g_ViewPixelX, g_ViewPixelY);
    for (std::int32_t dy = 0; dy <= 72; dy += 4)
        for (std::int32_t sign : {-1, 1})
            for (std::int32_t dx = -24; dx <= 24; dx += 8) {
                plat::Point c;
                const testsupport::TPoint p{ref.x + dx, ref.y + sign * dy};
                GetCellFromPoint(static_cast<float>(g_ViewPixelX + p.x), static_cast<float>(g_ViewPixelY + p.y), c);
                if (CellPointInMap(c) && GetObjectFromMap(c) == PlayerHouseCode(0, index))
                    return p;
            }
    return {};
}
