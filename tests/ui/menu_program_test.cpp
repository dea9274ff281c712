// The menus as a person uses them: the real program in a sample game folder, driven by a script of
// clicks and keys. Where to click is read from the same windows built here by the game's own code,
// so a change of the sample layout moves the clicks with it.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "platform/paths.h"
#include "sample_data.h"
#include "program_script.h"
#include "sample_game.h"
#include "ui/frontend/menu_file.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/options_window.h"
#include "ui/frontend/save_load_windows.h"
#include "ui/ingame/message_dialogs.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/window_stack.h"
#include "ui_fixture.h"

namespace menu_program_test {

namespace {

constexpr const char* kMission = "Data\\Campaigns\\Sample\\Coast.mis";

using testsupport::Centre;
using testsupport::Click;
using testsupport::TPoint;

// The screen points of what the scripts click, found on the sample menus at the program's first
// screen size.
struct TMenuPoints {
    TPoint options, exit;                          // the front menu
    TPoint resume, restart, backToMenu, optionsInGame; // the in-game menu
    TPoint inGameMenuOrigin, inGameMenuSize;       // where the in-game menu stands, and its size
    TPoint yes;                                    // the question box
    TPoint musicHigh, resolutionBox, secondMode, apply; // the options window
    TPoint frontLoad, save, load;                  // the menus' ways to the save and load windows
    TPoint loadButton, firstRow;                   // the load window
    std::int32_t rowHeight = 0;
    TPoint noticeOk;                               // a notice's OK
    std::uint8_t secondModeValue = 0;
};

class MenuProgram : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_TRUE(testsupport::CopySampleGameFolder(dir.Path()));
        // The windows are measured at the screen size the program will start with.
        savedMode = g_ScreenMode;
        savedMusic = g_MusicVolume;
        ASSERT_NO_FATAL_FAILURE(testsupport::OpenFrontEnd());
        ASSERT_EQ(g_MenuRecords.size(), 5u);
        FindPoints();
        testsupport::CloseFrontEnd();
    }
    void TearDown() override
    {
        g_ScreenMode = savedMode;
        g_MusicVolume = savedMusic;
        GameFolderTest::TearDown();
    }

    void FindPoints()
    {
        MakeMenu(0, &g_MainMenuWindow);
        ASSERT_NE(g_MainMenuWindow, nullptr);
        at.options = testsupport::ButtonOf(g_MainMenuWindow, MenuOptions);
        at.exit = testsupport::ButtonOf(g_MainMenuWindow, MenuExit);
        at.frontLoad = testsupport::ButtonOf(g_MainMenuWindow, MenuLoadGame);

        TOptionsWindow* options = OpenOptionsWindow();
        ASSERT_NE(options, nullptr);
        ASSERT_NE(options->m_MusicVolume, nullptr);
        ASSERT_NE(options->m_Resolution, nullptr);
        const TSlider& music = *options->m_MusicVolume;
        // Nine tenths along the track.
        at.musicHigh = {options->ScreenX() + music.m_X + music.m_W * 9 / 10, Centre(music).y};
        TSelector& resolution = *options->m_Resolution;
        ASSERT_GE(resolution.ItemCount(), 2) << "two screen modes to choose from";
        at.resolutionBox = Centre(resolution);
        resolution.SetSelected(1);
        at.secondModeValue = options->SelectedScreenMode();
        resolution.SetSelected(0);
        // The list opens while the button is held; where its second row lands depends on the side
        // it opens to, so it is opened here as a press would open it.
        const std::int32_t boxY = resolution.m_Y;
        resolution.HandleEvent(WE_LEFT_PRESS, resolution.m_X + 10, resolution.m_Y + 10, 0);
        ASSERT_NE(resolution.m_Open, 0);
        const std::int32_t ih = resolution.ItemHeight();
        const std::int32_t firstRow = resolution.m_Downward != 0 ? boxY + ih : resolution.m_Y;
        at.secondMode = {options->ScreenX() + resolution.m_X + 40, options->ScreenY() + firstRow + ih + ih / 2};
        at.apply = testsupport::ButtonOf(options, OptionsApply);

        MakeMenu(4, &g_InGameMenuWindow);
        ASSERT_NE(g_InGameMenuWindow, nullptr);
        at.resume = testsupport::ButtonOf(g_InGameMenuWindow, MenuResume);
        at.restart = testsupport::ButtonOf(g_InGameMenuWindow, MenuRestart);
        at.optionsInGame = testsupport::ButtonOf(g_InGameMenuWindow, MenuOptionsInGame);
        at.inGameMenuOrigin = {g_InGameMenuWindow->ScreenX(), g_InGameMenuWindow->ScreenY()};
        at.inGameMenuSize = {g_InGameMenuWindow->m_W, g_InGameMenuWindow->m_H};
        at.backToMenu = testsupport::ButtonOf(g_InGameMenuWindow, MenuBackToMenu);
        at.save = testsupport::ButtonOf(g_InGameMenuWindow, MenuSaveGame);
        at.load = testsupport::ButtonOf(g_InGameMenuWindow, MenuLoadInGame);
        TContainer* box = ShowConfirmBox(-1, -1, u"?", BackToMenuConfirmed, CloseParentWindow);
        ASSERT_NE(box, nullptr);
        at.yes = testsupport::ButtonOf(box, BackToMenuConfirmed);
        CloseWindow(box);

        // The load window as it stands with a save in its list: its Load button (Enter's) and
        // the rows of the list.
        std::filesystem::create_directories(dir / "Save");
        testsupport::WriteText(dir / "Save/probe.svg", "x");
        plat::InvalidatePathCache();
        TContainer* load = CreateLoadGameWindow();
        ASSERT_NE(load, nullptr);
        at.loadButton = testsupport::EnterButtonOf(load);
        const testsupport::TListRows rows = testsupport::ListRowsOf(load);
        at.rowHeight = rows.rowHeight;
        at.firstRow = rows.first;
        std::filesystem::remove(dir / "Save/probe.svg");
        plat::InvalidatePathCache();
        TContainer* notice = ShowNoticeBox(u"?");
        ASSERT_NE(notice, nullptr);
        for (int i = 0; i < notice->m_ChildCount; ++i)
            if (notice->m_Children[i]->m_Kind == WK_BUTTON)
                at.noticeOk = Centre(*notice->m_Children[i]);
        for (const TPoint& p : {at.options, at.exit, at.resume, at.restart, at.backToMenu, at.yes, at.apply, at.frontLoad,
                                at.save, at.load, at.loadButton, at.firstRow, at.noticeOk})
            ASSERT_GE(p.x, 0) << "every button the scripts click was found";
    }

    TPoint Row(int i) const { return {at.firstRow.x, at.firstRow.y + i * at.rowHeight}; }

    // The checksum trail's lines, one a game cycle: the frame counter and the checksum.
    std::vector<std::pair<unsigned, std::string>> Trail(const std::string& file) const
    {
        std::istringstream in(testsupport::ReadText(dir / file));
        std::vector<std::pair<unsigned, std::string>> out;
        unsigned cycle = 0;
        std::string hash;
        while (in >> cycle >> hash)
            out.emplace_back(cycle, hash);
        return out;
    }

    // The real program in the game folder with the script; its exit code. The frame limit and the
    // time-out only guard against a script that never reaches its Exit.
    int RunProgram(const std::string& script, const std::string& env)
    {
        return testsupport::RunScript(dir.Path(), script, env);
    }

    // The frame counters of the checksum trail, one a game cycle.
    std::vector<unsigned> Cycles() const
    {
        std::istringstream in(testsupport::ReadText(dir / "hash.txt"));
        std::vector<unsigned> out;
        unsigned cycle = 0;
        std::string hash;
        while (in >> cycle >> hash)
            out.push_back(cycle);
        return out;
    }

    TMenuPoints at;
    std::uint8_t savedMode = 0, savedMusic = 0;
};

TEST_F(MenuProgram, OptionsApplyWritesTheSettingsAndExitEndsTheProgram)
{
    // The front menu's Options; music nearly full; the second screen mode from the list, chosen
    // with the button held; Apply; Exit.
    const std::string script = Click(20, at.options) + Click(40, at.musicHigh) + "60 move " +
                               std::to_string(at.resolutionBox.x) + ' ' + std::to_string(at.resolutionBox.y) +
                               "\n62 press left\n64 move " + std::to_string(at.secondMode.x) + ' ' +
                               std::to_string(at.secondMode.y) + "\n66 move " + std::to_string(at.secondMode.x + 1) +
                               ' ' + std::to_string(at.secondMode.y) + "\n68 release left\n" + Click(80, at.apply) +
                               Click(100, at.exit);
    ASSERT_EQ(RunProgram(script, "KORVELA_TEST_FRAMES=100000"), 0) << Log();
    EXPECT_EQ(Log().find("KORVELA_TEST_INPUT"), std::string::npos) << Log();

    g_MusicVolume = 0;
    g_ScreenMode = 0;
    ASSERT_TRUE(LoadGameInfoFrom("Data\\GameInf.txt"));
    EXPECT_GE(g_MusicVolume, 85);
    EXPECT_LE(g_MusicVolume, 95);
    EXPECT_EQ(g_ScreenMode, at.secondModeValue);
    EXPECT_NE(at.secondModeValue, 0);
}

TEST_F(MenuProgram, EscapeOpensTheGameMenuWhereResumeAndRestartDoWhatTheySay)
{
    // Escape, Resume: the same game goes on. Escape, Restart, Yes: the mission starts again.
    const std::string script = "30 key Escape\n" + Click(40, at.resume) + "60 key Escape\n" + Click(70, at.restart) +
                               Click(90, at.yes);
    const std::string env = "KORVELA_TEST_MISSION='" + std::string(kMission) +
                            "' KORVELA_TEST_SEED=3 KORVELA_TEST_HASH=hash.txt KORVELA_TEST_FRAMES=160";
    ASSERT_EQ(RunProgram(script, env), 0) << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();

    const std::vector<unsigned> cycles = Cycles();
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < cycles.size(); ++i)
        if (cycles[i] == 1)
            starts.push_back(i);
    ASSERT_EQ(starts.size(), 2u) << "the mission played, then played again from its first cycle";
    // Between the two starts the trail runs on without a gap or a new start: Resume let the same game
    // go on.
    for (std::size_t i = 1; i < starts[1]; ++i)
        EXPECT_EQ(cycles[i], cycles[i - 1] + 1);
    EXPECT_GT(starts[1], 20u) << "the game went on after Resume";
    EXPECT_GT(cycles.size(), starts[1] + 5) << "the restarted game runs";
}

TEST_F(MenuProgram, BackToMenuFreesTheGameAndShowsTheFrontMenu)
{
    const std::string script = "30 key Escape\n" + Click(40, at.backToMenu) + Click(60, at.yes) + Click(90, at.exit);
    const std::string env = "KORVELA_TEST_MISSION='" + std::string(kMission) +
                            "' KORVELA_TEST_SEED=3 KORVELA_TEST_HASH=hash.txt KORVELA_TEST_UNITS=units.txt "
                            "KORVELA_TEST_FRAMES=100000";
    // Under the sanitizers a leak of the freed game would end the program with another code.
    ASSERT_EQ(RunProgram(script, env), 0) << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    const std::vector<unsigned> cycles = Cycles();
    ASSERT_FALSE(cycles.empty());
    EXPECT_LT(cycles.back(), 90u) << "no game cycle ran after the game was left";
    EXPECT_EQ(testsupport::ReadText(dir / "units.txt"), "") << "no game stands at the end";
}

TEST_F(MenuProgram, ASaveMadeFromTheGameMenuLoadsFromTheFrontMenuAndGoesOnAsTheSavedGame)
{
    // In the mission: Escape, Save game, the proposed name rubbed out, a name typed, Enter. The
    // game goes on after the save.
    std::string save = "30 key Escape\n" + Click(40, at.save);
    for (int i = 0; i < 7; ++i)
        save += std::to_string(70 + 2 * i) + " key Backspace\n";
    // One character a frame, as hands type.
    const std::string name = "Marne1";
    for (std::size_t i = 0; i < name.size(); ++i)
        save += std::to_string(90 + 2 * i) + " text " + name[i] + "\n";
    save += "110 key Return\n";
    const std::string env = "KORVELA_TEST_MISSION='" + std::string(kMission) +
                            "' KORVELA_TEST_SEED=3 KORVELA_TEST_HASH=played.txt KORVELA_TEST_FRAMES=260";
    ASSERT_EQ(RunProgram(save, env), 0) << Log();
    ASSERT_TRUE(std::filesystem::exists(dir / "Save/Marne1.svg")) << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    const auto played = Trail("played.txt");
    ASSERT_GT(played.size(), 100u);

    // A damaged copy beside it, listed in the folder's own order.
    std::string bytes = testsupport::ReadText(dir / "Save/Marne1.svg");
    ASSERT_GT(bytes.size(), 64u);
    bytes.resize(bytes.size() / 2);
    testsupport::WriteText(dir / "Save/Marne1_damaged.svg", bytes);
    plat::InvalidatePathCache();
    const std::vector<std::u16string> names = ListSaveNames(false);
    ASSERT_EQ(names.size(), 2u);
    const int good = names[0] == u"Marne1" ? 0 : 1;

    // From the front menu: Load game; when the cabinet has opened, the damaged row and Load: a
    // notice says no and the window stays; OK, the good row, Load: the game comes back.
    const std::string load = Click(20, at.frontLoad) + Click(90, Row(1 - good)) + Click(100, at.loadButton) +
                             Click(130, at.noticeOk) + Click(150, Row(good)) + Click(160, at.loadButton);
    std::filesystem::remove(dir / "ReportError.log");
    ASSERT_EQ(RunProgram(load, "KORVELA_TEST_HASH=loaded.txt KORVELA_TEST_UNITS=units.txt KORVELA_TEST_FRAMES=260"), 0)
        << Log();
    EXPECT_TRUE(Logged("Marne1_damaged.svg")) << Log();
    EXPECT_EQ(Log().find("LoadGame FAILED"), std::string::npos) << Log();
    const auto loaded = Trail("loaded.txt");
    ASSERT_GT(loaded.size(), 40u) << Log();
    EXPECT_NE(testsupport::ReadText(dir / "units.txt"), "") << "a game stands at the end";
    // The loaded game's trail is the saved game's from the cycle after the save on.
    const auto from = std::find_if(played.begin(), played.end(),
                                   [&](const auto& line) { return line.first == loaded.front().first; });
    ASSERT_NE(from, played.end()) << "the loaded game starts at a cycle the saved game played";
    EXPECT_GT(loaded.front().first, 20u) << "the game starts where it was saved, not at the mission's start";
    const std::size_t n = std::min<std::size_t>(loaded.size(), static_cast<std::size_t>(played.end() - from));
    ASSERT_GT(n, 40u);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(loaded[i], *(from + static_cast<std::ptrdiff_t>(i))) << "line " << i;
}

// A restart restarts the game that runs, loaded or started: a mission's save loaded over a random
// map restarts the mission, and a random map's save loaded over a mission restarts that random
// map with its own setup.
TEST_F(MenuProgram, RestartAfterALoadRestartsTheLoadedGame)
{
    const std::string randomMap = "KORVELA_TEST_MISSION='Maps\\Test.dat' KORVELA_TEST_SEED=5 ";
    const std::string mission = "KORVELA_TEST_MISSION='" + std::string(kMission) + "' KORVELA_TEST_SEED=3 ";
    // F5 saves each kind of game.
    ASSERT_EQ(RunProgram("40 key F5\n", randomMap + "KORVELA_TEST_FRAMES=60"), 0) << Log();
    std::filesystem::rename(dir / "Save/QuickSave.svg", dir / "random.svg");
    ASSERT_EQ(RunProgram("40 key F5\n", mission + "KORVELA_TEST_FRAMES=60"), 0) << Log();
    std::filesystem::rename(dir / "Save/QuickSave.svg", dir / "mission.svg");

    const struct {
        const char* save;
        std::string running;
        std::size_t players; // of the loaded game
    } cases[] = {
        {"mission.svg", randomMap, 8},
        {"random.svg", mission, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.save);
        std::filesystem::copy_file(dir / c.save, dir / "Save/QuickSave.svg",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(dir / "ReportError.log");
        std::filesystem::remove(dir / "hash.txt");
        // F6 and Yes load the save over the game that runs; Escape, Restart and Yes restart.
        const std::string script = "30 key F6\n" + Click(40, at.yes) + "80 key Escape\n" + Click(90, at.restart) +
                                   Click(110, at.yes);
        ASSERT_EQ(RunProgram(script, c.running + "KORVELA_TEST_HASH=hash.txt KORVELA_TEST_UNITS=units.txt "
                                                 "KORVELA_TEST_SHOT=restart.bmp KORVELA_TEST_FRAMES=200"),
                  0)
            << Log();
        if (const char* keep = std::getenv("KORVELA_KEEP_SHOTS"))
            std::filesystem::copy_file(dir / "restart.bmp", std::filesystem::path(keep) / (std::string("restart_") + c.save + ".bmp"),
                                       std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
        // The trail: the first game from cycle 1, the loaded one from where it was saved, the
        // restarted one from cycle 1 again, running to the end.
        const std::vector<unsigned> cycles = Cycles();
        std::size_t starts = 0;
        for (unsigned cycle : cycles)
            starts += cycle == 1 ? 1 : 0;
        EXPECT_EQ(starts, 2u) << "the game, then its restart";
        ASSERT_FALSE(cycles.empty());
        EXPECT_GT(cycles.back(), 20u) << "the restarted game runs";
        std::istringstream units(testsupport::ReadText(dir / "units.txt"));
        std::set<int> players;
        for (std::string line; std::getline(units, line);)
            players.insert(std::atoi(line.c_str()));
        EXPECT_EQ(players.size(), c.players) << "the loaded game's players";
    }
}

// A screen mode applied in a game lays the frame out as a game started in that mode does: the
// frame's pictures and the minimap's buttons along the new edges, the game menu in the middle of the
// new screen. The same mission is shot both ways at the same cycle, and the frame's band at the
// bottom of the screen must be the same.
TEST_F(MenuProgram, AModeAppliedInAGameGivesTheFrameOfAGameStartedInIt)
{
    const std::string env = "KORVELA_TEST_MISSION='" + std::string(kMission) + "' KORVELA_TEST_SEED=3 KORVELA_TEST_FRAMES=200 ";
    const TScreenModeInfo& mode = g_ScreenModes[at.secondModeValue];
    // Escape, Options, the second mode, Apply; the game menu comes back centred on the new screen
    // and its Resume goes on with the game.
    const TPoint resume = {(static_cast<std::int32_t>(mode.width) - at.inGameMenuSize.x) / 2 + at.resume.x - at.inGameMenuOrigin.x,
                           (static_cast<std::int32_t>(mode.height) - at.inGameMenuSize.y) / 2 + at.resume.y - at.inGameMenuOrigin.y};
    const std::string script = "30 key Escape\n" + Click(40, at.optionsInGame) + "60 move " +
                               std::to_string(at.resolutionBox.x) + ' ' + std::to_string(at.resolutionBox.y) +
                               "\n62 press left\n64 move " + std::to_string(at.secondMode.x) + ' ' +
                               std::to_string(at.secondMode.y) + "\n66 move " + std::to_string(at.secondMode.x + 1) +
                               ' ' + std::to_string(at.secondMode.y) + "\n68 release left\n" + Click(80, at.apply) +
                               Click(110, resume) + "190 move 5 5\n";
    ASSERT_EQ(RunProgram(script, env + "KORVELA_TEST_SHOT=changed.bmp"), 0) << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    // The settings now name the mode: the next start is in it.
    ASSERT_EQ(RunProgram("190 move 5 5\n", env + "KORVELA_TEST_SHOT=started.bmp"), 0) << Log();
    if (const char* keep = std::getenv("KORVELA_KEEP_SHOTS"))
        for (const char* shot : {"changed.bmp", "started.bmp"})
            std::filesystem::copy_file(dir / shot, std::filesystem::path(keep) / shot,
                                       std::filesystem::copy_options::overwrite_existing);
    const std::string changed = testsupport::ReadText(dir / "changed.bmp");
    const std::string started = testsupport::ReadText(dir / "started.bmp");
    ASSERT_GT(started.size(), 54u);
    ASSERT_EQ(changed.size(), started.size()) << "both pictures are of the new mode";
    // The frame's pictures along the four edges, and in the lower right corner inside the frame the
    // minimap's 200-pixel picture with its row of buttons above it. The map between them is left
    // out: a game started in the mode centres its view for that screen, the changed one keeps its
    // view.
    const int w = mode.width, h = mode.height;
    const std::size_t row = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
    const struct {
        const char* name;
        int x0, x1, y0, y1;
    } parts[] = {
        {"left edge", 0, 30, 0, h},          {"right edge", w - 30, w, 0, h}, {"top edge", 0, w, 0, 20},
        {"bottom edge", 0, w, h - 12, h},    {"minimap", w - 218, w - 34, h - 245, h - 12},
    };
    for (const auto& part : parts) {
        std::size_t differing = 0, total = 0;
        for (int y = part.y0; y < part.y1; ++y)
            for (int x = part.x0; x < part.x1; ++x) {
                // A BMP stores the bottom row first.
                const std::size_t at = 54 + static_cast<std::size_t>(h - 1 - y) * row + static_cast<std::size_t>(x) * 3;
                ++total;
                differing += changed.compare(at, 3, started, at, 3) != 0 ? 1 : 0;
            }
        EXPECT_LT(differing * 50, total) << part.name << ": " << differing << " of " << total << " pixels differ";
    }
}

} // namespace

} // namespace menu_program_test
