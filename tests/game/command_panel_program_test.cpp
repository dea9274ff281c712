// The command panel and the group window in the real program, played by an input script on the
// sample mission: the riflemen's panel and its stop button, the builder panel and a farm put up
// through it, an officer's group formed from the panel and selected again from the group window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "core/app_state.h"
#include "core/game_folder_fixture.h"
#include "core/loader_thread.h"
#include "core/settings.h"
#include "devices/display.h"
#include "game/game_load.h"
#include "map/map_device_fixture.h"
#include "maps.h"
#include "platform/paths.h"
#include "program_script.h"
#include "sample_data.h"
#include "sample_game.h"
#include "scene/map_view.h"
#include "ui/ingame/command_panel.h"
#include "ui/ingame/group_window.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/movement/group.h"
#include "world/movement/passability.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/units/house.h"
#include "world/units/unit.h"

namespace command_panel_program_test {

namespace {

using testsupport::Click;

// Type numbers as the map records and the loaded units and houses carry them.
constexpr std::uint16_t kRifleman = 2;
constexpr std::uint16_t kFarm = 15;
// SetUp puts this many riflemen on the map, and the tests compare their counts with it.
constexpr int kRiflemen = 6;

// Screen points of the local player's units by type, the view at the mission's start.
struct TOpening {
    // Subtracting viewX and viewY turns a map point into a screen point; adding them turns it
    // back.
    std::int32_t viewX = 0, viewY = 0, width = 0, height = 0;
    std::map<unsigned, std::pair<double, double>> start; // unique id -> map point
    std::vector<std::pair<std::int32_t, std::int32_t>> riflemen, workers; // screen points
};

// A test first loads the mission in its own process to learn where things stand, frees it, then
// writes an input script and runs the program on the same files. Results come back as a text list
// of unit positions or as a quick save that the test loads.
class PanelGame : public MapDeviceTest {
protected:
    static constexpr const char* kMission = "Data\\Campaigns\\Sample\\Test.mis";

    // The game folder is written once for the suite (it takes most of a test's time) and copied
    // into each test's own folder.
    static void SetUpTestSuite() { s_Folder = new testsupport::TempDir; }
    static void TearDownTestSuite()
    {
        delete s_Folder;
        s_Folder = nullptr;
    }

    void SetUp() override
    {
        MapDeviceTest::SetUp();
        // The first test to get here finds no Data and fills the shared folder; later tests go
        // straight to the copy below.
        if (!std::filesystem::exists(*s_Folder / "Data")) {
            const std::uint8_t speed = g_GameSpeed;
            g_GameSpeed = 1;
            const bool written = testsupport::CopySampleGameFolder(s_Folder->Path());
            // Put back before the assert, since a failed assert leaves SetUp at once and the
            // changed speed would stay.
            g_GameSpeed = speed;
            ASSERT_TRUE(written);
            // The mission's map with a squad of riflemen below the workers.
            sampledata::SampleMap map = sampledata::MakeTestMap();
            ASSERT_FALSE(map.data.houses[0].empty());
            const TMapHouseRecord& hq = map.data.houses[0][0];
            // Two rows of three: k = 0 to 2 stand at hq.y + 13 and k = 3 to 5 at hq.y + 15, in
            // columns hq.x - 1 to hq.x + 1. The step of 2 keeps both rows on the same parity, so
            // the columns line up.
            for (int k = 0; k < kRiflemen; ++k) {
                TMapUnitRecord u;
                const int ux = hq.x - 1 + k % 3;
                const int uy = hq.y + 13 + 2 * (k / 3);
                // Cells are 96 pixels apart along a row, and odd rows sit 48 pixels further right.
                // Cell 10 in row 20 gives (20 - 1) * 48 + 48 = 960, in row 21 it gives 20 * 48 +
                // 48 = 1008. Rows are 24 pixels apart.
                u.x = static_cast<float>((2 * ux - ((uy & 1) ? 0 : 1)) * 48 + 48);
                u.y = static_cast<float>(uy * 24);
                u.type = kRifleman;
                u.orient = 3;
                map.data.units[0].push_back(u);
            }
            const std::vector<std::uint8_t> file = sampledata::BuildMapFile(map.data, map.tail, true);
            // Written after the sample folder is copied, so this map is the one left under the
            // name.
            ASSERT_TRUE(sampledata::WriteFileBytes(s_Folder->Path(), "Maps/Test.dat", file.data(), file.size()));
        }
        // Without overwrite_existing the copy would throw on a file that is already in the test's
        // folder.
        std::filesystem::copy(s_Folder->Path(), dir.Path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        // The copy went past the path layer, so lookups it cached earlier may no longer match the
        // folder.
        plat::InvalidatePathCache();
        SetViewSizeByScreen();
        g_GameType = 0;
    }
    void TearDown() override
    {
        // Tests that end by loading a quick save leave that game loaded, and it is released here.
        // The loader then gets a limited time to go idle before the base fixture is torn down.
        FreeGame();
        g_Loader.WaitUntilIdleFor(10000);
        MapDeviceTest::TearDown();
    }

    // Leaves the mission loaded, because FarmSite and the farm count still need it; the tests call
    // FreeGame before they run the program. If loading fails, the result may come back with empty
    // lists, which the callers' asserts on them catch.
    TOpening Opening()
    {
        TOpening o;
        MyPlayer = 0;
        EXPECT_TRUE(LoadGame(kMission, false, nullptr));
        if (MyStrateg == nullptr)
            return o;
        o.viewX = g_ViewPixelX;
        o.viewY = g_ViewPixelY;
        o.width = g_ScreenWidth;
        o.height = g_ScreenHeight;
        for (const TUnit* u = MyStrateg->FirstUnit; u != nullptr; u = u->m_pNext) {
            float sx = 0.0f, sy = 0.0f;
            UnitSeenPoint(*u, sx, sy);
            // Any unit that is not a rifleman is counted as a worker, so the map's opening units
            // must be of these two kinds.
            const std::pair<std::int32_t, std::int32_t> p{static_cast<std::int32_t>(sx) - o.viewX,
                                                          static_cast<std::int32_t>(sy) - o.viewY};
            (u->Type == kRifleman ? o.riflemen : o.workers).push_back(p);
            if (u->Type == kRifleman)
                o.start[u->UniqueId()] = {u->X, u->Y};
        }
        return o;
    }

    // The screen point nearest to the workers whose cell takes a farm, with every neighbour too,
    // and no unit within reach of its footprint.
    std::pair<std::int32_t, std::int32_t> FarmSite(const TOpening& o)
    {
        double cx = 0.0, cy = 0.0;
        for (const auto& [x, y] : o.workers)
            cx += x, cy += y;
        // The list must not be empty, or this divides by zero; the farm test asserts that first.
        cx /= static_cast<double>(o.workers.size());
        cy /= static_cast<double>(o.workers.size());
        // Stays {0, 0} when nothing fits. The scan starts at x = 120, so an x of 0 cannot be a
        // real site and the caller can test for it.
        std::pair<std::int32_t, std::int32_t> best{0, 0};
        double bestDistance = 1e18;
        // Steps of one row and half a cell. On a 1024 by 768 screen the scan would cover x from
        // 120 to 744 and y from 100 to 484.
        for (std::int32_t sy = 100; sy < o.height - 260; sy += 24)
            for (std::int32_t sx = 120; sx < o.width - 260; sx += 48) {
                bool fits = true;
                for (const auto* group : {&o.workers, &o.riflemen})
                    for (const auto& [ux, uy] : *group)
                        fits = fits && std::hypot(ux - sx, uy - sy) > 160.0;
                // Tries the point itself and the eight around it, and stops at the first that
                // fails. A point too close to a unit skips these checks altogether.
                for (std::int32_t dy = -24; dy <= 24 && fits; dy += 24)
                    for (std::int32_t dx = -48; dx <= 48 && fits; dx += 48) {
                        plat::Point c;
                        GetCellFromPoint(static_cast<float>(o.viewX + sx + dx), static_cast<float>(o.viewY + sy + dy), c);
                        fits = CanBuildHouseAt(0, c.x, c.y, kFarm, MyStrateg->Nation);
                    }
                const double distance = std::hypot(sx - cx, sy - cy);
                if (fits && distance < bestDistance)
                    best = {sx, sy}, bestDistance = distance;
            }
        return best;
    }

    // File names in env are relative to the test's folder, where the scripts are written and the
    // results read. The tests take 0 as success.
    int RunProgram(const std::string& env)
    {
        return testsupport::RunMission(dir.Path(), kMission, env);
    }

    // A drag round the points, each press and release in a frame of its own.
    static std::string Frame(int frame, const std::vector<std::pair<std::int32_t, std::int32_t>>& points)
    {
        // The box starts inside out, so the first point sets all four sides. An empty list would
        // leave it that way; the tests assert that their lists are filled.
        std::int32_t l = 1 << 30, t = 1 << 30, r = -(1 << 30), b = -(1 << 30);
        for (const auto& [x, y] : points) {
            l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
        }
        return testsupport::FrameDrag(frame, l, t, r, b);
    }

    // Unique id -> map point of the player's units, from KORVELA_TEST_UNITS.
    static std::map<unsigned, std::pair<double, double>> Units(const std::string& text, unsigned player)
    {
        std::map<unsigned, std::pair<double, double>> out;
        std::istringstream in(text);
        unsigned p = 0, id = 0;
        double x = 0.0, y = 0.0;
        // Takes four values at a time and stops at the first incomplete set, so empty text gives
        // an empty map.
        while (in >> p >> id >> x >> y)
            if (p == player)
                out[id] = {x, y};
        return out;
    }

    // Owned by the suite: made in SetUpTestSuite, deleted and set to null in TearDownTestSuite.
    static testsupport::TempDir* s_Folder;
};

testsupport::TempDir* PanelGame::s_Folder = nullptr;

// Plays the same walking order twice, once with a click on the stop button added, and compares how
// far each rifleman got in the two runs.
TEST_F(PanelGame, TheStopButtonStopsTheWalkingRiflemen)
{
    const TOpening o = Opening();
    ASSERT_EQ(o.riflemen.size(), static_cast<std::size_t>(kRiflemen));
    // Far across the open screen from the squad.
    const std::int32_t goalX = std::max(60, o.riflemen.front().first - 380);
    const std::int32_t goalY = std::max(80, o.riflemen.front().second - 380);
    const double mapGoalX = o.viewX + goalX, mapGoalY = o.viewY + goalY;
    FreeGame();

    // The panel hangs from the bottom of the screen, so its y depends on the screen height while
    // its x is fixed.
    const std::int32_t panelY = o.height - PANEL_BOTTOM_GAP;
    const std::string order = Frame(20, o.riflemen) + Click(40, {goalX, goalY}, "right");
    testsupport::WriteText(dir / "walk.txt", order);
    // The order text is shared, so the runs differ by this click alone, 20 frames after the order.
    testsupport::WriteText(dir / "stop.txt", order + Click(60, {PANEL_X + 195 + 20, panelY + 6 + 20}));
    ASSERT_EQ(RunProgram("KORVELA_TEST_FRAMES=200 KORVELA_TEST_INPUT=walk.txt KORVELA_TEST_UNITS=walked.txt"), 0) << Log();
    ASSERT_EQ(RunProgram("KORVELA_TEST_FRAMES=200 KORVELA_TEST_INPUT=stop.txt KORVELA_TEST_UNITS=stopped.txt "
                         "KORVELA_TEST_SHOT=riflemen.bmp"),
              0)
        << Log();
    EXPECT_EQ(Log().find("KORVELA_TEST_INPUT"), std::string::npos) << Log();

    const auto walked = Units(testsupport::ReadText(dir / "walked.txt"), 0);
    const auto stopped = Units(testsupport::ReadText(dir / "stopped.txt"), 0);
    int moved = 0;
    for (const auto& [id, from] : o.start) {
        SCOPED_TRACE(id);
        // The at() calls below would throw for a rifleman missing from either list.
        ASSERT_TRUE(walked.count(id) && stopped.count(id));
        // Distance to the goal in map pixels. A rifleman starting 537 away must end the free walk
        // nearer than 437; if that walk ends 50 away, the stopped one must still be more than 110
        // away.
        const auto dist = [&](const std::pair<double, double>& p) { return std::hypot(p.first - mapGoalX, p.second - mapGoalY); };
        // The order reached them: unstopped, they walked well toward the goal.
        EXPECT_LT(dist(walked.at(id)), dist(from) - 100.0);
        // Stopped after a few steps, they stand well short of where their walk took them.
        EXPECT_GT(dist(stopped.at(id)), dist(walked.at(id)) + 60.0);
        // Counted over the squad rather than demanded of each man, as some may not have moved yet
        // when the stop comes.
        moved += dist(stopped.at(id)) < dist(from) - 1.0 ? 1 : 0;
    }
    EXPECT_GT(moved, 0) << "the squad had set out before the stop";
}

TEST_F(PanelGame, AWorkerPutsUpAFarmChosenOnTheBuilderPanel)
{
    const TOpening o = Opening();
    ASSERT_FALSE(o.workers.empty());
    const auto [siteX, siteY] = FarmSite(o);
    ASSERT_NE(siteX, 0) << "a place for a farm in the opening view";
    // Counted while the opening mission is still loaded, as the baseline for the count in the
    // saved game.
    std::uint16_t farmsBefore = 0;
    for (std::uint16_t i = 0; i < NumHouse[0]; ++i)
        farmsBefore += HouseAt(g_pHouse[0], i)->HouseType == kFarm ? 1 : 0;
    FreeGame();

    const std::int32_t panelY = o.height - PANEL_BOTTOM_GAP;
    const TConstructionIcon farm = ConstructionIconOf(kFarm);
    std::ostringstream script;
    // Selects the workers, clicks the farm's icon, then the site. The F5 at frame 1490 writes the
    // quick save shortly before the run ends at 1500, which leaves the workers about 1,440 frames
    // to walk and build.
    script << Frame(20, o.workers) << Click(40, {PANEL_X + 190 + farm.x + 20, panelY + 7 + farm.y + 20})
           << Click(50, {siteX, siteY}) << "60 move " << o.width / 2 << ' ' << o.height / 2 << "\n"
           << "1490 key F5\n";
    testsupport::WriteText(dir / "farm.txt", script.str());
    ASSERT_EQ(RunProgram("KORVELA_TEST_FRAMES=1500 KORVELA_TEST_INPUT=farm.txt KORVELA_TEST_SHOT=farm.bmp"), 0) << Log();

    ASSERT_TRUE(LoadGame("Save\\QuickSave.svg", true, nullptr)) << Log();
    int finished = 0, farms = 0;
    std::string left;
    for (std::uint16_t i = 0; i < NumHouse[0]; ++i) {
        const THouse* h = HouseAt(g_pHouse[0], i);
        if (h->HouseType != kFarm)
            continue;
        ++farms;
        // A house with no build work left is finished. Farms from the start of the mission count
        // too, so with two of them the test wants three farms, all three at zero.
        finished += h->BuildWork == 0 ? 1 : 0;
        left += " " + std::to_string(h->BuildWork);
    }
    EXPECT_EQ(farms, farmsBefore + 1) << "the site was put up";
    EXPECT_EQ(finished, farms) << "and built to the end; work left:" << left << ", the site at " << siteX << ","
                               << siteY;
}

// Runs one script for two different lengths. Both saves go to the same quick save file, so the
// state after the first can be read only if the program ends before the later ones: 96 frames stop
// after the F5 at 90, 140 frames take in the group window click at 100 and the saves at 130 and
// 132.
TEST_F(PanelGame, AGroupFormedOnThePanelIsSelectedAgainFromTheGroupWindow)
{
    const TOpening o = Opening();
    ASSERT_EQ(o.riflemen.size(), static_cast<std::size_t>(kRiflemen));
    FreeGame();

    const std::int32_t panelY = o.height - PANEL_BOTTOM_GAP;
    // Open ground well away from every unit, to clear the selection with a click.
    const std::int32_t emptyX = o.width / 2 + 250, emptyY = 140;
    std::ostringstream script;
    script << Frame(20, o.riflemen) << Click(40, {PANEL_X + 515 + 20, panelY + 150 + 20}) << Click(60, {emptyX, emptyY})
           << "90 key F5\n"
           << Click(100, {GROUP_WINDOW_X + 45 + 20, GROUP_WINDOW_Y + 5 + 20}) << "130 key F5\n"
           << "132 key F5\n";
    testsupport::WriteText(dir / "group.txt", script.str());
    // The first save shows the selection cleared, the last the group selected again.
    ASSERT_EQ(RunProgram("KORVELA_TEST_FRAMES=96 KORVELA_TEST_INPUT=group.txt"), 0) << Log();
    ASSERT_TRUE(LoadGame("Save\\QuickSave.svg", true, nullptr)) << Log();
    int grouped = 0, selected = 0;
    for (const TUnit* u = MyStrateg->FirstUnit; u != nullptr; u = u->m_pNext)
        if (u->Type == kRifleman) {
            // The group must outlast the cleared selection, so both are counted from the same
            // save.
            grouped += u->m_pGroup != nullptr ? 1 : 0;
            selected += u->Selected != 0 ? 1 : 0;
        }
    EXPECT_EQ(grouped, kRiflemen) << "the panel's button formed the squad into a group";
    EXPECT_EQ(selected, 0) << "the click on open ground cleared the selection";
    FreeGame();

    // Starts the mission afresh and replays the script from its first frame, this time past the
    // click on the group window.
    ASSERT_EQ(RunProgram("KORVELA_TEST_FRAMES=140 KORVELA_TEST_INPUT=group.txt KORVELA_TEST_SHOT=group.bmp"), 0) << Log();
    ASSERT_TRUE(LoadGame("Save\\QuickSave.svg", true, nullptr)) << Log();
    selected = 0;
    // The && binds tighter than the ?:, so a unit adds 1 when it is both a rifleman and selected.
    for (const TUnit* u = MyStrateg->FirstUnit; u != nullptr; u = u->m_pNext)
        selected += u->Type == kRifleman && u->Selected != 0 ? 1 : 0;
    EXPECT_EQ(selected, kRiflemen) << "the group window's button selected the group again";
}

} // namespace

} // namespace command_panel_program_test
