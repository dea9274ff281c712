#pragma once
// The 3-D device over one folder of sample game files written for the whole suite: writing the
// folder takes longer than the loads the tests make from it.
#include "core/app_state.h"
#include "core/loader_thread.h"
#include "cursors.h"
#include "game/game_load.h"
#include "map/map_device_fixture.h"
#include "platform/paths.h"
#include "sample_data.h"
#include "sample_game.h"
#include "scene/map_view.h"

class SampleWorldTest : public MapDeviceTest {
protected:
    // A copy of the folder the build writes (tests/sample_game.h): a fraction of a second where
    // writing one costs a minute under the sanitizers.
    static void CopySampleFolder()
    {
        folder = new testsupport::TempDir;
        written = testsupport::CopySampleGameFolder(folder->Path());
    }
    // Every process of a suite pays for its folder: copying the build's costs nothing beside the
    // world's own start.
    static void SetUpTestSuite() { CopySampleFolder(); }
    // Ends the game a test started, puts the load services back and waits for the loader.
    static void EndGame(const TGameLoadServices& saved)
    {
        FreeGame();
        GameLoadServices() = saved;
        g_Loader.WaitUntilIdleFor(10000);
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    // The device, the folder as the game root, the view sized by the screen, single play.
    void SetUp() override
    {
        MapDeviceTest::SetUp();
        ASSERT_TRUE(written);
        plat::SetGameRoot(folder->Path());
        SetViewSizeByScreen();
        g_GameType = 0;
    }

    static inline testsupport::TempDir* folder = nullptr;
    static inline bool written = false;
};
