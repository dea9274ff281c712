// A game after another in the real program is the game a fresh program starts: a random map played
// 1,000 cycles, then a save of a mission loaded with F6, the mission restarted from the game menu,
// or the menu and the mission started again from the menus. The program writes its state before
// the first cycle of every game it begins (KORVELA_TEST_STATE): every lifetime's listing, the
// simulation checksum and the bytes of a save; each must equal what a fresh program wrote for the
// same game.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "core/settings.h"
#include "core/string_table.h"
#include "game/save_difference.h"
#include "program_script.h"
#include "sample_program_fixture.h"
#include "ui/frontend/menu_file.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/net_profiles.h"
#include "ui/frontend/single_player.h"
#include "ui/ingame/message_dialogs.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/window_stack.h"

namespace lifetimes_program_test {

namespace {

constexpr const char* kGameA = "Maps\\Bay.dat";
constexpr const char* kMissionB = "Data\\Campaigns\\Missions\\Hills.mis";
// The frame by which game A has played its 1,000 cycles (one a frame, from the first).
constexpr int kPlayed = 1010;
// The frames a game is drawn under its opening message, from its load to the frame Return closes it.
constexpr int kLook = 19;
constexpr int kSaveSeed = 7;

using testsupport::ButtonOf;
using testsupport::Click;
using testsupport::TPoint;

// What a program wrote of one game: its lifetimes' listings, its checksum line, its save's bytes.
struct TState {
    std::string lifetimes, checksum, save;
};

class LifetimesProgram : public SampleProgramTest {
protected:
    LifetimesProgram() : SampleProgramTest(kMissionB) {}

    // The click points, read from the screens the game builds at the program's screen size.
    void ReadPoints()
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::OpenFrontEnd(false));
        MakeMenu(4, &g_InGameMenuWindow);
        at.restart = ButtonOf(g_InGameMenuWindow, MenuRestart);
        at.backToMenu = ButtonOf(g_InGameMenuWindow, MenuBackToMenu);
        TContainer* box = ShowConfirmBox(-1, -1, u"?", BackToMenuConfirmed, CloseParentWindow);
        ASSERT_NE(box, nullptr);
        at.yes = ButtonOf(box, BackToMenuConfirmed);
        CloseAllWindows();
        g_InGameMenuWindow = nullptr;
        MakeMenu(0, &g_MainMenuWindow);
        at.single = ButtonOf(g_MainMenuWindow, MenuSinglePlayer);
        ASSERT_TRUE(LoadNetProfiles());
        OpenProfileScreen();
        at.continueButton = ButtonOf(g_MainMenuWindow, ProfileContinue);
        OpenGameTypeScreen();
        at.missions = ButtonOf(g_MainMenuWindow, nullptr, 1);
        OpenMissionScreen();
        at.load = ButtonOf(g_MainMenuWindow, StartMissionButton);
        at.row = testsupport::MissionRow("Hills");
        testsupport::ForgetProfiles();
        testsupport::CloseFrontEnd(false);
        g_MainMenuWindow = nullptr;
        g_SpScreen = SP_SCREEN_NONE;
        for (const TPoint& p : {at.restart, at.backToMenu, at.yes, at.single, at.continueButton, at.missions, at.load, at.row})
            ASSERT_GE(p.x, 0) << "every button and row the scripts click was found";
        // What the screens wrote while they were measured is not the program's.
        std::filesystem::remove_all(dir / "Save");
        std::filesystem::create_directories(dir / "Save");
        plat::InvalidatePathCache();
    }

    // From the front menu: Single player, the profile kept, the missions, mission B, Load; Return
    // closes the mission's message, and the game's first cycle runs.
    std::string ToMissionB(int frame) const
    {
        return Click(frame, at.single) + Click(frame + 20, at.continueButton) + Click(frame + 50, at.missions) +
               Click(frame + 110, at.row) + Click(frame + 130, at.load) + std::to_string(frame + 180) + " key Return\n";
    }

    // The program run afresh in the folder with the script; `start` names its first game (a
    // KORVELA_TEST_MISSION setting, or nothing for the front menu). The state folder is emptied.
    int Run(const std::string& start, const std::string& script, int frames, int seed = 3)
    {
        std::filesystem::remove_all(dir / "state");
        std::filesystem::create_directories(dir / "state");
        std::filesystem::remove(dir / "ReportError.log");
        return testsupport::RunScript(dir.Path(), script,
                                      start + " KORVELA_TEST_SEED=" + std::to_string(seed) +
                                          " KORVELA_TEST_STATE=state KORVELA_TEST_FRAMES=" + std::to_string(frames));
    }
    TState State(const std::string& name) const
    {
        const std::string base = dir / ("state/" + name);
        return {testsupport::ReadText(base + ".lifetimes"), testsupport::ReadText(base + ".checksum"),
                testsupport::ReadText(base + ".save")};
    }
    static void Expect(const TState& fresh, const TState& after, const char* how)
    {
        ASSERT_FALSE(fresh.lifetimes.empty()) << how << ": the fresh program wrote its state";
        ASSERT_FALSE(fresh.save.empty()) << how;
        EXPECT_EQ(after.lifetimes, fresh.lifetimes) << how;
        EXPECT_EQ(after.checksum, fresh.checksum) << how;
        EXPECT_EQ(FirstSaveDifference({fresh.save.begin(), fresh.save.end()}, {after.save.begin(), after.save.end()}), "")
            << how;
    }
    static std::string GameA() { return "KORVELA_TEST_MISSION='" + std::string(kGameA) + "'"; }
    std::string Log() const { return testsupport::ReadText(dir / "ReportError.log"); }

    struct {
        TPoint restart, backToMenu, yes;                         // the game menu and its question
        TPoint single, continueButton, missions, load, row;     // the front menu's way to mission B
    } at;
};

} // namespace

// A save of mission B loaded (F6, Yes) over a random map played 1,000 cycles is the save loaded by
// a fresh program; Restart then starts mission B as a fresh program starts it.
TEST_F(LifetimesProgram, ASaveLoadedAndRestartedAfterAPlayedGameIsTheFreshProgramsGame)
{
    ReadPoints();
    // The save of mission B, made by the simulation runner in a program of its own.
    const std::string simrun = "cd '" + dir.Path() + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVELA_HEADLESS=1 '" +
                               std::string(KORVELA_BINARY_DIR) + "/tools/simrun/korvela-simrun' . '" + kMissionB +
                               "' 120 --seed " + std::to_string(kSaveSeed) + " --save-at 100 'Save\\QuickSave.svg' >/dev/null 2>&1";
    const int status = std::system(simrun.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The mission's message stands over a start and a load, and the game waits until Return closes
    // it; the buildings' animations go on meanwhile, and a save holds where they stand, so every
    // game below is looked at after as many frames from its load (kLook). A restart keeps the
    // random seed of the game it restarts, which is the save's.
    ASSERT_EQ(Run("KORVELA_TEST_MISSION='Save\\QuickSave.svg'", std::to_string(kLook + 1) + " key Return\n", 30), 0)
        << Log();
    const TState loaded = State("game-1");
    ASSERT_EQ(Run("KORVELA_TEST_MISSION='" + std::string(kMissionB) + "'", std::to_string(kLook + 1) + " key Return\n", 30,
                  kSaveSeed),
              0)
        << Log();
    const TState started = State("game-1");
    ASSERT_NE(loaded.checksum, started.checksum) << "the save is not the mission's start";

    // A click's release (4 frames after the pointer came) loads the game in its frame.
    const std::string script = std::to_string(kPlayed) + " key F6\n" + Click(kPlayed + 10, at.yes) +
                               std::to_string(kPlayed + 14 + kLook) + " key Return\n" + std::to_string(kPlayed + 50) +
                               " key Escape\n" + Click(kPlayed + 60, at.restart) + Click(kPlayed + 80, at.yes) +
                               std::to_string(kPlayed + 84 + kLook) + " key Return\n";
    ASSERT_EQ(Run(GameA(), script, kPlayed + 130), 0) << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    const TState played = State("game-1");
    ASSERT_FALSE(played.checksum.empty());
    Expect(loaded, State("game-2"), "a save loaded over a played game");
    Expect(started, State("game-3"), "a restart after the load");
}

// Back to menu after a random map played 1,000 cycles, then mission B from the menus, is mission B
// started from the menus of a fresh program.
TEST_F(LifetimesProgram, BackToMenuAfterAPlayedGameThenANewGameIsTheFreshProgramsGame)
{
    ReadPoints();
    ASSERT_EQ(Run("", ToMissionB(20), 230), 0) << Log();
    const TState fresh = State("game-1");

    const std::string script = std::to_string(kPlayed) + " key Escape\n" + Click(kPlayed + 10, at.backToMenu) +
                               Click(kPlayed + 30, at.yes) + ToMissionB(kPlayed + 60);
    ASSERT_EQ(Run(GameA(), script, kPlayed + 270), 0) << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    ASSERT_FALSE(State("game-1").checksum.empty());
    Expect(fresh, State("game-2"), "back to the menu, then a new game");
}

} // namespace lifetimes_program_test
