// The first game of each single mission as a new player plays it in the real program, from the
// front menu: a profile typed, the mission chosen and loaded, its briefing read and closed, a farm
// and a barracks put up by the workers, riflemen trained in the barracks and sent at the nearest
// enemy, the game saved and loaded again, and nothing written to the error log. The click points
// are read from the same screens built here by the game's own code and from the game the program
// saved at its start; the first pictures show the orders over the player's own start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/loader_thread.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/cursor_state.h"
#include "devices/display.h"
#include "game/game_keys.h"
#include "game/game_load.h"
#include "platform/paths.h"
#include "program_script.h"
#include "program_shot.h"
#include "sample_game.h"
#include "sample_program_fixture.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "ui/frontend/menu_file.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/net_profiles.h"
#include "ui/frontend/single_player.h"
#include "ui/ingame/command_panel.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_grid.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/units/house.h"
#include "world/units/unit.h"

namespace first_game_program_test {

namespace {

constexpr std::uint16_t kFarm = 15;
constexpr std::uint16_t kBarracks = 4;
constexpr std::uint16_t kTownHall = 6;
constexpr std::uint16_t kRifleman = 2;

using testsupport::Click;
using testsupport::Drag;
using testsupport::TPoint;

// Dark pixels (text ink) in a rectangle of a picture.
int Ink(const testsupport::TProgramShot& shot, int left, int top, int right, int bottom)
{
    int n = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, shot.height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, shot.width); ++x) {
            const std::uint32_t c = shot.At(x, y);
            n += (c >> 16 & 0xFF) < 70 && (c >> 8 & 0xFF) < 70 && (c & 0xFF) < 70 ? 1 : 0;
        }
    return n;
}

// Where the game is played, read from the quick save the program wrote at the game's start.
struct TOpening {
    TPoint farm, barracks;         // screen points of the two sites
    TPoint leftFrom, leftTo;       // a drag round the left half of the workers
    TPoint rightFrom, rightTo;     // and round the right half
    TPoint minimapEnemy;           // the nearest enemy town hall on the minimap
    TPoint enemyAfterJump;         // and on the screen once the view has jumped to it
    double enemyX = 0, enemyY = 0; // its map point
    double barracksX = 0, barracksY = 0;
};

class FirstGame : public SampleProgramTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The menu's click points, read from the screens the game builds.
    void ReadMenuPoints()
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::OpenFrontEnd(false));
        MakeMenu(0, &g_MainMenuWindow);
        single = testsupport::ButtonOf(g_MainMenuWindow, MenuSinglePlayer);
        ASSERT_TRUE(LoadNetProfiles());
        OpenProfileScreen();
        continueButton = testsupport::ButtonOf(g_MainMenuWindow, ProfileContinue);
        OpenGameTypeScreen();
        missions = testsupport::ButtonOf(g_MainMenuWindow, nullptr, 1);
        OpenMissionScreen();
        load = testsupport::ButtonOf(g_MainMenuWindow, StartMissionButton);
        row = testsupport::MissionRow(GetParam());
        testsupport::ForgetProfiles();
        testsupport::CloseFrontEnd(false);
        g_SpScreen = SP_SCREEN_NONE;
        for (const TPoint& p : {single, continueButton, missions, load, row})
            ASSERT_GE(p.x, 0) << "every button and row the script clicks was found";
        // What the screens wrote while they were measured is not the program's.
        std::filesystem::remove_all(dir / "Save");
        std::filesystem::create_directories(dir / "Save");
        plat::InvalidatePathCache();
    }

    // The opening of the mission as the program showed it: the quick save it wrote at the start.
    TOpening Opening()
    {
        TOpening o;
        EXPECT_TRUE(LoadGame("Save\\QuickSave.svg", true, nullptr)) << Log();
        if (MyStrateg == nullptr)
            return o;
        const std::int32_t vx = g_ViewPixelX, vy = g_ViewPixelY;
        std::vector<TPoint> workers;
        for (const TUnit* u = MyStrateg->FirstUnit; u != nullptr; u = u->m_pNext) {
            float x = 0.0f, y = 0.0f;
            UnitSeenPoint(*u, x, y);
            workers.push_back({static_cast<std::int32_t>(x) - vx, static_cast<std::int32_t>(y) - vy});
        }
        EXPECT_GE(workers.size(), 2u);
        if (workers.size() < 2)
            return o;
        std::sort(workers.begin(), workers.end(), [](TPoint a, TPoint b) { return a.x < b.x; });
        const std::size_t half = workers.size() / 2;
        const std::int32_t split = (workers[half - 1].x + workers[half].x) / 2;
        EXPECT_GT(workers[half].x - workers[half - 1].x, 8) << "the workers fall into two halves";
        std::int32_t top = 1 << 30, bottom = -(1 << 30);
        for (const TPoint& w : workers)
            top = std::min(top, w.y), bottom = std::max(bottom, w.y);
        o.leftFrom = {workers.front().x - 30, top - 40};
        o.leftTo = {split, bottom + 20};
        o.rightFrom = {split + 1, top - 40};
        o.rightTo = {workers.back().x + 30, bottom + 20};
        // Level open ground for each building in the part of the view no window covers, clear of
        // the workers and of each other, nearest to the workers.
        const auto site = [&](std::uint16_t type, std::int32_t rows, const TPoint* apart) {
            TPoint best;
            double bestDistance = 1e18;
            for (std::int32_t sy = 90; sy < g_ScreenHeight - 40; sy += 24)
                for (std::int32_t sx = 80; sx < g_ScreenWidth - 80; sx += 48) {
                    // Clear of the command panel at the bottom left.
                    bool fits = (sx > PANEL_X + 660 || sy < g_ScreenHeight - PANEL_BOTTOM_GAP - 40) &&
                                (apart == nullptr || std::hypot(sx - apart->x, sy - apart->y) > 160.0);
                    for (const TPoint& w : workers)
                        fits = fits && std::hypot(w.x - sx, w.y - sy) > 110.0;
                    for (std::int32_t dy = -24 * rows; dy <= 24 * rows && fits; dy += 24)
                        for (std::int32_t dx = -48 * rows; dx <= 48 * rows && fits; dx += 48) {
                            plat::Point c;
                            GetCellFromPoint(static_cast<float>(vx + sx + dx), static_cast<float>(vy + sy + dy), c);
                            fits = CanBuildHouseAt(0, c.x, c.y, type, MyStrateg->Nation);
                        }
                    const double distance = std::hypot(sx - split, sy - (top + bottom) / 2.0);
                    if (fits && distance < bestDistance)
                        best = {sx, sy}, bestDistance = distance;
                }
            return best;
        };
        o.farm = site(kFarm, 1, nullptr);
        // Where no cell of the view has farmland round it, a cell that takes the farm does.
        if (o.farm.x < 0)
            o.farm = site(kFarm, 0, nullptr);
        o.barracks = site(kBarracks, 1, &o.farm);
        o.barracksX = vx + o.barracks.x;
        o.barracksY = vy + o.barracks.y;
        // The nearest enemy town hall.
        double best = 1e18;
        plat::Point enemyCell{};
        for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
            if (p == MyPlayer || g_Strateg[p] == nullptr)
                continue;
            for (std::uint16_t i = 0; i < NumHouse[p]; ++i) {
                const THouse* h = HouseAt(g_pHouse[p], i);
                if (h == nullptr || h->HouseType != kTownHall)
                    continue;
                const TPoint at = CellOnScreen(h->X, h->Y, 0, 0);
                const double d = std::hypot(at.x - o.barracksX, at.y - o.barracksY);
                if (d < best)
                    best = d, o.enemyX = at.x, o.enemyY = at.y, enemyCell = {h->X, h->Y};
            }
        }
        EXPECT_LT(best, 1e17) << "an enemy town hall";
        // Its point on the minimap, and the view a click there gives.
        o.minimapEnemy = {g_MiniMapLeft + static_cast<std::int32_t>(enemyCell.x / g_MiniMapScaleX),
                          g_MiniMapTop + static_cast<std::int32_t>(enemyCell.y / g_MiniMapScaleY)};
        {
            std::lock_guard lock(g_InputLock);
            g_MouseX = o.minimapEnemy.x;
            g_MouseY = o.minimapEnemy.y;
        }
        ProcessMiniMap(1);
        o.enemyAfterJump = CellOnScreen(enemyCell.x, enemyCell.y, g_ViewPixelX, g_ViewPixelY);
        o.enemyAfterJump.y -= 30;
        FreeGame();
        return o;
    }

    // The front menu: a new profile, the missions, this mission, Load; the game starts at about
    // frame 195.
    std::string ToMission() const
    {
        return Click(20, single) + testsupport::Keys(40, "Backspace", 8) + "60 text Marta\n" + Click(80, continueButton) + Click(110, missions) + Click(170, row) +
               Click(190, load);
    }

    int Run(const std::string& script, const std::string& env)
    {
        return testsupport::RunScript(dir.Path(), script, "KORVELA_TEST_SEED=3 " + env);
    }

    void Keep(const std::string& shot) const
    {
        testsupport::KeepShot(dir.Path(), shot, "KORVELA_KEEP_SHOTS", std::string(GetParam()) + "_" + shot);
    }

    TPoint single, continueButton, missions, load, row;
};

TEST_P(FirstGame, IsPlayedFromTheFrontMenuToASaveLoadedAgain)
{
    // The same game on the other missions' ground is three processor-minutes each in the sanitizer
    // build: long play.
    if (std::string(GetParam()) != "Coast" && std::getenv("KORVELA_LONG_PLAY") == nullptr)
        GTEST_SKIP() << "long play: scripts/long_play.sh";
    ReadMenuPoints();
    const std::string path = std::string("Data\\Campaigns\\Missions\\") + GetParam() + ".mis";
    ClearLog();
    const int panelY = g_ScreenHeight - PANEL_BOTTOM_GAP;
    const auto icon = [&](std::uint16_t type) {
        const TConstructionIcon c = ConstructionIconOf(type);
        return TPoint{PANEL_X + 190 + c.x + 20, panelY + 7 + c.y + 20};
    };

    // The mission's orders stand over the game as it starts, and F1 brings them back.
    const std::string start = ToMission();
    ASSERT_EQ(Run(start, "KORVELA_TEST_FRAMES=240 KORVELA_TEST_SHOT=orders.bmp"), 0) << Log();
    Keep("orders.bmp");
    const int left = (g_ScreenWidth - 500) / 2, top = g_ScreenHeight / 2 - 100;
    const testsupport::TProgramShot orders = testsupport::ReadProgramShot(dir / "orders.bmp");
    EXPECT_GT(Ink(orders, left + 20, top + 55, left + 480, top + 105), 400) << "the orders in the message window";
    // Behind them the map shows the player's start, as a game started straight on the mission
    // shows it: the band above the window is the same picture.
    ASSERT_EQ(testsupport::RunGameProgram(dir.Path(), "KORVELA_TEST_MISSION='" + path + "' KORVELA_TEST_SEED=3 "
                                                      "KORVELA_TEST_FRAMES=12 KORVELA_TEST_SHOT=direct.bmp"),
              0)
        << Log();
    const testsupport::TProgramShot direct = testsupport::ReadProgramShot(dir / "direct.bmp");
    ASSERT_EQ(direct.width, orders.width);
    int same = 0, band = 0;
    for (int y = 40; y < top - 10; ++y)
        for (int x = 40; x < g_ScreenWidth - 40; ++x, ++band)
            same += orders.At(x, y) == direct.At(x, y) ? 1 : 0;
    EXPECT_GT(same, band * 3 / 5) << "the map behind the orders is the player's start";
    // The quick save at the start gives the opening view the script's points are read from.
    ASSERT_EQ(Run(start + "240 key Return\n244 key F5\n260 key F1\n", "KORVELA_TEST_FRAMES=280 KORVELA_TEST_SHOT=goals.bmp"), 0)
        << Log();
    Keep("goals.bmp");
    const testsupport::TProgramShot goals = testsupport::ReadProgramShot(dir / "goals.bmp");
    EXPECT_GT(Ink(goals, left + 40, top + 75, left + 400, top + 140), 400) << "the orders in the mission window";
    const TOpening o = Opening();
    ASSERT_GE(o.farm.x, 0) << "a place for a farm";
    ASSERT_GE(o.barracks.x, 0) << "a place for a barracks";
    std::filesystem::remove(dir / "Save/QuickSave.svg");

    // The minimap hidden (M) to see the whole start; the left workers put up the farm, the right
    // ones the barracks; the barracks trains riflemen (Shift asks for five); everything in view
    // is selected and the workers let go (right click on their icon, the panel's first); the
    // minimap shown again (M), the view jumps to the nearest enemy town hall on it and the
    // riflemen are sent at it; a quick save and a quick load.
    std::ostringstream game;
    game << start << "240 key Return\n244 key F5\n246 key M\n"
         << Drag(250, o.leftFrom, o.leftTo) << Click(264, icon(kFarm)) << Click(274, o.farm)
         << Drag(290, o.rightFrom, o.rightTo) << Click(304, icon(kBarracks)) << Click(314, o.barracks)
         << "330 move 500 60\n"
         << Click(1900, o.barracks) << "1912 keydown Shift\n"
         << Click(1914, {PANEL_X + 195 + 42 + 20, panelY + 7 + 20}) << "1922 keyup Shift\n"
         << "1930 move 500 60\n"
         << "3400 key A\n"
         << Click(3410, {PANEL_X + 5 + 20, panelY + 7 + 20}, "right") << "3416 key M\n"
         << Click(3420, o.minimapEnemy) << Click(3430, o.enemyAfterJump, "right")
         << "3800 key F5\n3820 key F6\n3840 key Return\n";
    ASSERT_EQ(Run(game.str(), "KORVELA_TEST_FRAMES=3880 KORVELA_TEST_SHOT=played.bmp"), 0) << Log();
    Keep("played.bmp");
    EXPECT_EQ(Log(), "") << "a player's game logs nothing";

    ASSERT_TRUE(LoadGame("Save\\QuickSave.svg", true, nullptr)) << Log();
    std::map<std::uint16_t, int> finished;
    for (std::uint16_t i = 0; i < NumHouse[0]; ++i) {
        const THouse* h = HouseAt(g_pHouse[0], i);
        finished[h->HouseType] += h->BuildWork == 0 && h->Destroyed == 0 ? 1 : 0;
    }
    EXPECT_GE(finished[kFarm], 1) << "the farm stands";
    EXPECT_GE(finished[kBarracks], 1) << "the barracks stands";
    int riflemen = 0, sent = 0;
    const double from = std::hypot(o.enemyX - o.barracksX, o.enemyY - o.barracksY);
    for (const TUnit* u = MyStrateg->FirstUnit; u != nullptr; u = u->m_pNext) {
        if (u->Type != kRifleman)
            continue;
        ++riflemen;
        sent += std::hypot(o.enemyX - u->X, o.enemyY - u->Y) < from - 150.0 ? 1 : 0;
    }
    FreeGame();
    EXPECT_GE(riflemen, 1) << "riflemen were trained";
    EXPECT_EQ(sent, riflemen) << "and are on their way to the enemy";
}

INSTANTIATE_TEST_SUITE_P(SingleMissions, FirstGame, ::testing::Values("Coast", "Hills", "Mill"));

} // namespace

} // namespace first_game_program_test
