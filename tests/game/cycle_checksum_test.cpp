// The checksum a network game takes every cycle keeps digests of what did not change (the map
// layers' rows, the statistics rings); it must always be the value a full
// recomputation gives, and every change the simulation's writers make must change it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/wait.h>

#include "core/app_state.h"
#include "core/loader_thread.h"
#include "core/random_table.h"
#include "game/game_load.h"
#include "game/sample_world_fixture.h"
#include "sample_game.h"
#include "test_support.h"
#include "world/map/layer_marks.h"
#include "world/map/map_grid.h"
#include "world/map/site_queries.h"
#include "world/movement/group.h"
#include "world/movement/passability.h"
#include "world/players/game_cycle.h"
#include "world/players/sim_checksum.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace cycle_checksum_test {

namespace {

class CycleChecksumTest : public SampleWorldTest {
protected:
    void SetUp() override
    {
        SampleWorldTest::SetUp();
        MyPlayer = 0;
    }
    void TearDown() override
    {
        FreeGame();
        g_Loader.WaitUntilIdleFor(10000);
        MapDeviceTest::TearDown();
    }
    static void AllComputerPlayers()
    {
        for (int p = 0; p < g_wNumPlayer; ++p)
            g_Strateg[p]->Kind = PLAYER_KIND_COMPUTER;
    }
    // Plays the cycles; every 50th the kept checksum must be the full one.
    static void PlayAndCompare(int cycles)
    {
        for (int c = 0; c < cycles; ++c) {
            NetworkFrame();
            if (g_FrameCounter % 50 == 0)
                ASSERT_EQ(CycleChecksum(), SimulationChecksum()) << "cycle " << g_FrameCounter;
        }
    }
};

TEST_F(CycleChecksumTest, TheKeptChecksumIsTheFullOneThroughAPlayedGame)
{
    ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Coast.mis", false, nullptr));
    AllComputerPlayers();
    ASSERT_EQ(CycleChecksum(), SimulationChecksum()) << "as loaded";
    // Past the statistics snapshot of cycle 1,010.
    PlayAndCompare(1050);
    // Another game after the played one: the digests kept from the game before it must go.
    FreeGame();
    ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Hills.mis", false, nullptr));
    AllComputerPlayers();
    ASSERT_EQ(CycleChecksum(), SimulationChecksum()) << "another mission loaded";
    PlayAndCompare(100);
}

// A game played after another in the same program is the game a fresh program plays: nothing of the
// first game reaches the second's trail (a network game started after a single-player one must stay
// in step with machines that played nothing before it).
TEST_F(CycleChecksumTest, AGameAfterAnotherInOneProgramPlaysAsTheFirstDid)
{
    auto play = [](std::vector<std::uint64_t>& trail, bool thenFree) {
        g_RandSeed = 12345;
        ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Coast.mis", false, nullptr));
        AllComputerPlayers();
        for (int c = 0; c < 300; ++c) {
            NetworkFrame();
            trail.push_back(SimulationChecksum());
        }
        if (thenFree)
            FreeGame();
    };
    std::vector<std::uint64_t> first, second;
    play(first, true);
    play(second, false);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << "cycle " << i;
}

// The runner compares the two every ten cycles of a played game, then of the game loaded from its
// save, whose checksum must be the saved one.
TEST(CycleChecksumRunner, TheKeptChecksumIsTheFullOneAfterASave)
{
    testsupport::TempDir game;
    ASSERT_TRUE(testsupport::CopySampleGameFolder(game.Path()));
    std::filesystem::create_directories(game / "Save");
    const auto run = [&](const std::string& arguments) {
        const std::string cmd = "cd '" + game.Path() +
                                "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVELA_HEADLESS=1 '" +
                                std::string(KORVELA_BINARY_DIR) + "/tools/simrun/korvela-simrun' . " + arguments +
                                " --computer 0,1,2,3,4,5,6,7 --every 100 --check-checksum 10 >trail.txt 2>/dev/null";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const auto line = [&](const std::string& mark) {
        std::istringstream lines(testsupport::ReadText(game / "trail.txt"));
        std::string l;
        while (std::getline(lines, l))
            if (l.rfind(mark, 0) == 0)
                return l.substr(mark.size());
        return std::string();
    };
    ASSERT_EQ(run("'Data\\Campaigns\\Sample\\Coast.mis' 300 --save-at 250 'Save\\kept.svg'"), 0);
    const std::string saved = line("saved ");
    const std::string at300 = line("300 ");
    ASSERT_FALSE(saved.empty());
    ASSERT_EQ(run("- 50 --load 'Save\\kept.svg'"), 0) << testsupport::ReadText(game / "ReportError.log");
    EXPECT_EQ(line("loaded "), saved);
    EXPECT_EQ(line("300 "), at300);
}

TEST_F(CycleChecksumTest, EachBlockChangedThroughItsWriterChangesTheKeptChecksum)
{
    ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Coast.mis", false, nullptr));
    AllComputerPlayers();
    PlayAndCompare(20);
    TUnit* unit = g_Strateg[1]->FirstUnit;
    ASSERT_NE(unit, nullptr);
    const std::int32_t x = unit->MapX;
    const std::int32_t y = unit->MapY;
    // A free cell near the middle of the map for the layer writers.
    const std::int32_t cx = static_cast<std::int32_t>(g_MapWidth / 2);
    const std::int32_t cy = static_cast<std::int32_t>(g_MapHeight / 2);
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"an object map cell", [&] { SetObjectMap(plat::Point{cx, cy}, static_cast<std::uint16_t>(GetObjectFromMap(plat::Point{cx, cy}) ^ 1)); }},
        // The border band is blocked for every unit: clearing a cell of it changes both maps.
        {"a pass-map cell", [&] { ClearCellPassability(0, cy); }},
        {"a pass-map cell of another row", [&] { ClearCellPassability(0, cy + 1); }},
        {"a unit's cell list", [&] { MoveUnitToCell(x + 1, y, unit); }},
        {"a unit's cell list order", [&] {
             RemoveUnitFromCell(unit);
             AddUnitToCell(static_cast<std::uint32_t>(CellIndex(unit->MapX, unit->MapY)), unit);
             MoveUnitToCell(x, y, unit);
         }},
        {"a unit's position", [&] { unit->X += 1.0f; }},
        {"a unit's target", [&] { unit->AttackUnit = g_Strateg[2]->FirstUnit; }},
        {"a statistics snapshot", [] {
             g_Strateg[3]->History[2][g_Strateg[3]->StatIndex] += 5.0;
             g_Strateg[3]->HistoryMarked = true;
         }},
    };
    for (const auto& c : cases) {
        const std::uint64_t before = CycleChecksum();
        c.change();
        const std::uint64_t after = CycleChecksum();
        EXPECT_NE(after, before) << c.name;
        EXPECT_EQ(after, SimulationChecksum()) << c.name;
    }
    unit->AttackUnit = nullptr;
    // The advanced-path byte: a large unit's block of cells.
    const std::uint8_t flags = GetAdvancedPathByte(cx, cy);
    const std::uint64_t before = CycleChecksum();
    SetUnpathOnAdvancedPath(cx, cy, 1);
    if (GetAdvancedPathByte(cx, cy) != flags) {
        EXPECT_NE(CycleChecksum(), before) << "a cell flag";
        EXPECT_EQ(CycleChecksum(), SimulationChecksum());
        FreeAdvancedPath(cx, cy, 1);
        EXPECT_EQ(CycleChecksum(), SimulationChecksum());
    }
}

// A write past the marks leaves the kept digest standing: the comparison with a full recomputation,
// which the runner and the tests make, is what finds the writer that forgot to mark.
TEST_F(CycleChecksumTest, AWriteThatForgotToMarkShowsAgainstTheFullChecksum)
{
    ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Coast.mis", false, nullptr));
    AllComputerPlayers();
    PlayAndCompare(20);
    const std::size_t cell = CellIndex(g_MapWidth / 2, g_MapHeight / 3);
    TGroup* group = NewGroup(1);
    group->SlotCount = 2;
    group->Slots.assign(2, nullptr);
    group->SlotX = {100, 140};
    group->SlotY = {200, 210};
    group->PathX = {300, 345};
    group->PathY = {400, 415};
    group->PathOrient = {2, 3};
    // A cell listing two units: the kept lists of a marked row are read again only at the marked
    // cells.
    TUnit* const first = g_Strateg[1]->FirstUnit;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->m_pNext, nullptr);
    MoveUnitToCell(first->MapX, first->MapY, first->m_pNext);
    const std::size_t crowded = CellIndex(first->MapX, first->MapY);
    ASSERT_NE(g_pUnitsMap[crowded], nullptr);
    ASSERT_NE(g_pUnitsMap[crowded][1], nullptr);
    const std::size_t besideCrowded = crowded % g_MapWidth == 0 ? crowded + 1 : crowded - 1;
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"an object map cell", [cell] { g_pObjectMap[cell] ^= 1; }},
        {"a cell flag", [cell] { g_pCellFlags[cell] ^= 4; }},
        {"a land penalty", [cell] { g_pLandPenalty[cell] ^= 1; }},
        {"a statistics snapshot", [] {
             double& v = g_Strateg[3]->History[1][g_Strateg[3]->StatIndex];
             v = -v;
         }},
        {"a group's slot point", [group] { group->SlotY[1] ^= 1; }},
        {"a group's path point", [group] { group->PathX[1] ^= 1; }},
        {"a cell list whose row was marked at another cell", [crowded, besideCrowded] {
             std::swap(g_pUnitsMap[crowded][0], g_pUnitsMap[crowded][1]);
             MarkLayerCell(TLayerGroup::Lists, besideCrowded);
         }},
    };
    // Each change undoes itself when made again.
    for (const auto& c : cases) {
        const std::uint64_t before = CycleChecksum();
        c.change();
        EXPECT_EQ(CycleChecksum(), before) << c.name;
        EXPECT_NE(SimulationChecksum(), before) << c.name;
        c.change();
        EXPECT_EQ(SimulationChecksum(), before) << c.name;
    }
}

} // namespace

} // namespace cycle_checksum_test
