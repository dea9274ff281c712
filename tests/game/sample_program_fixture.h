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
#include "map/map_view.h"
#include "platform/paths.h"
#include "sample_game.h"
#include "test_support.h"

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
        return testsupport::RunGameProgram(dir.Path(), "KORVELA_TEST_MISSION='" + std::string(kMission) +
                                                           "' KORVELA_TEST_SEED=3 " + env);
    }

    const char* const kMission;
};
