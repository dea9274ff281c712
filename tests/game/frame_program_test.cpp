// The frame around the map in the real program, played by an input script on the sample mission:
// the minimap hidden and shown again from its button, and the hint window opened from the help
// button and stepped on. The shots show the bevels, the thermometer and the buttons.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <sys/wait.h>

#include "core/app_state.h"
#include "core/game_folder_fixture.h"
#include "core/loader_thread.h"
#include "core/settings.h"
#include "devices/display.h"
#include "game/game_load.h"
#include "platform/paths.h"
#include "program_script.h"
#include "sample_data.h"
#include "sample_game.h"
#include "sample_program_fixture.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "world/players/strateg.h"

namespace frame_program_test {

namespace {

using testsupport::Click;

class FrameGame : public SampleProgramTest {};

TEST_F(FrameGame, TheMinimapHidesAndShowsAndTheHintsStepOn)
{
    MyPlayer = 0;
    ASSERT_TRUE(LoadGame(kMission, false, nullptr)) << Log();
    const std::int32_t w = g_ScreenWidth, h = g_ScreenHeight;
    FreeGame();
    // The minimap's tab and the help button, from the minimap's left and top edges.
    const std::int32_t left = w - MINIMAP_MARGIN;
    const std::int32_t shownTop = h - MINIMAP_MARGIN, hiddenTop = h - MINIMAP_HIDDEN_MARGIN;
    const std::int32_t tabX = left + 184;
    // The hint window stands at (50, 50); its Next button at (303, 300), 120 x 30.
    const std::int32_t nextX = 50 + 303 + 60, nextY = 50 + 300 + 15;

    testsupport::WriteText(dir / "hide.txt", Click(20, {tabX, shownTop - 21}) + "40 move 500 300\n");
    ASSERT_EQ(RunProgram("KORVELA_TEST_FRAMES=60 KORVELA_TEST_INPUT=hide.txt KORVELA_TEST_SHOT=hidden.bmp"), 0) << Log();
    EXPECT_TRUE(std::filesystem::exists(dir / "hidden.bmp"));

    std::ostringstream script;
    script << Click(20, {tabX, shownTop - 21}) << Click(40, {tabX, hiddenTop - 21}) << Click(60, {left + 113, shownTop - 22})
           << Click(80, {nextX, nextY}) << "95 move 600 200\n";
    testsupport::WriteText(dir / "hints.txt", script.str());
    ASSERT_EQ(RunProgram("KORVELA_TEST_FRAMES=110 KORVELA_TEST_INPUT=hints.txt KORVELA_TEST_SHOT=hints.bmp"), 0) << Log();
    EXPECT_TRUE(std::filesystem::exists(dir / "hints.bmp"));
    EXPECT_EQ(Log().find("KORVELA_TEST_INPUT"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("load failed"), std::string::npos) << Log();
    if (const char* keep = std::getenv("KORVELA_KEEP_SHOTS"))
        for (const char* name : {"hidden.bmp", "hints.bmp"})
            std::filesystem::copy_file(dir / name, std::filesystem::path(keep) / name,
                                       std::filesystem::copy_options::overwrite_existing);
}

} // namespace

} // namespace frame_program_test
