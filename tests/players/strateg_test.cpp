// The player record: its unit table with the free-index queue, the target-search grid, creation
// for a map's slots, the unit list's front and the editor's removal of a player.
#include <gtest/gtest.h>

#include "core/game_folder_fixture.h"
#include "map/map_fixture.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/movement/group.h"
#include "world/movement/passability.h"
#include "world/players/command.h"
#include "world/players/computer_player.h"
#include "world/players/group_manager.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace strateg_test {

namespace {

// Exercises player records in two ways: bare TStrateg objects for the unit table, grid and command
// queue, and players made by CreateMapPlayer for whatever lives in slots. The slot state is
// global: g_Strateg, g_pHouse, the object map, groups and counters all go by player number, so
// creation and release must keep them in step. Tests that create players build a TestMap first,
// since the grid gets its size from the map. TearDown resets the shared state, so a test can write
// odd values into the counters without cleaning up itself.
class StrategTest : public GameFolderTest {
protected:
    void TearDown() override
    {
        ClearGlobalHeap();
        FreeGroups();
        ResetUnitCounters();
        // These tables are globals indexed by player, so the numbers the release test writes into
        // them would otherwise still be there for the next test in the same process.
        for (auto& row : g_HouseTypeCount)
            std::fill(std::begin(row), std::end(row), 0);
        for (THouseCounters& c : g_HouseCounters)
            c = THouseCounters{};
        GameFolderTest::TearDown();
    }
};

TEST_F(StrategTest, FreedIndexesAreReusedOldestFirst)
{
    TStrateg p;
    // A null unit takes an index like a real one, which lets the numbering be tested without
    // building units.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(p.AddUnit(nullptr), i);
    // Freeing 7 before 3 tells the possible orders apart: a stack or a lowest-first search would
    // hand out 3 next, a queue hands out 7.
    EXPECT_TRUE(p.RemoveUnit(7));
    EXPECT_TRUE(p.RemoveUnit(3));
    EXPECT_FALSE(p.RemoveUnit(10)) << "never handed out";
    EXPECT_EQ(p.AddUnit(nullptr), 7);
    EXPECT_EQ(p.AddUnit(nullptr), 3);
    EXPECT_EQ(p.AddUnit(nullptr), 10) << "the queue is empty again";
    EXPECT_EQ(p.GetUnit(11), nullptr);
}

TEST_F(StrategTest, TheTableGrowsByPagesAndRefusesIndexesPastItsLimit)
{
    TStrateg p;
    for (std::uint32_t i = 0; i < 1000; ++i)
        p.AddUnit(nullptr);
    // The 1000 adds took indexes 0 to 999, which fill the first page exactly; the second is not
    // allocated until an index needs it.
    EXPECT_EQ(p.Pages[1], nullptr);
    TUnit unit(0, 0);
    EXPECT_EQ(p.AddUnit(&unit), 1000);
    ASSERT_NE(p.Pages[1], nullptr) << "index 1000 opens the second page";
    // AddUnit also writes the index into the unit, so unit and table agree on it.
    EXPECT_EQ(unit.m_Index, 1000);
    EXPECT_EQ(p.GetUnit(1000), &unit);
    EXPECT_TRUE(p.RemoveUnit(1000));
    EXPECT_EQ(p.GetUnit(1000), nullptr);
    EXPECT_EQ(p.AddUnit(nullptr), 1000);

    // Index 1000 has just been reused, so no freed index is waiting and each add moves
    // NextUnitIndex on by one until it meets the limit.
    while (p.NextUnitIndex < UNIT_TABLE_LIMIT)
        p.AddUnit(nullptr);
    EXPECT_EQ(p.AddUnit(&unit), UNIT_TABLE_FULL);
    EXPECT_EQ(p.NextUnitIndex, UNIT_TABLE_LIMIT);
    EXPECT_TRUE(Logged("the unit table is full"));
    // The index comes back through the queue, so NextUnitIndex need not move and the limit does
    // not stand in the way.
    EXPECT_TRUE(p.RemoveUnit(64999));
    EXPECT_EQ(p.AddUnit(nullptr), 64999) << "a freed index is still usable at the limit";
}

TEST_F(StrategTest, MarkGridStaysInsideTheGridAndItsRow)
{
    // A 10 x 10 cell map gives a grid 4 cells wide (960 / 300 + 1) and 1 row high (240 / 300 + 1);
    // 40 x 100 cells give 13 x 9.
    TStrateg p;
    // Going by the figures above, a map cell is 96 units wide and 24 high: 40 * 96 = 3840, / 300 +
    // 1 = 13 columns, and 100 * 24 = 2400, / 300 + 1 = 9 rows.
    p.MakeGrid(40, 100);
    ASSERT_EQ(p.GridWidth, 13);
    ASSERT_EQ(p.Grid.size(), 13u * 9u);
    const int w = p.GridWidth;
    // Cells are numbered row * w + column. The point (650, 650) falls in column 2, row 2, so cell
    // 28 is marked with its neighbours 27, 29, 15 and 41. In the last column of row 1 the cell is
    // 25, and 26 already belongs to row 2, so a plain +1 would leak into the wrong row; the first
    // column has the same trap at 12.
    const struct {
        const char* name;
        float x, y;
        std::uint8_t value;
        bool result;
        std::vector<int> marked;
    } cases[] = {
        {"inside", 650.0f, 650.0f, 30, true, {2 * w + 2, 2 * w + 1, 2 * w + 3, w + 2, 3 * w + 2}},
        {"last column keeps to its row", 12 * 300.0f + 10.0f, 350.0f, 30, true, {w + 12, w + 11, 12, 2 * w + 12}},
        {"first column keeps to its row", 10.0f, 350.0f, 30, true, {w, w + 1, 0, 2 * w}},
        {"first row has nothing above", 650.0f, 10.0f, 30, true, {2, 1, 3, w + 2}},
        {"a value of 100 marks the cell alone", 650.0f, 650.0f, 100, true, {2 * w + 2}},
        {"past the last column", 13 * 300.0f + 10.0f, 350.0f, 30, false, {}},
        {"below the grid", 650.0f, 9 * 300.0f + 5.0f, 30, false, {}},
        {"negative", -5.0f, 350.0f, 30, false, {}},
    };
    for (const auto& c : cases) {
        std::fill(p.Grid.begin(), p.Grid.end(), 0);
        EXPECT_EQ(p.MarkGrid(c.x, c.y, c.value), c.result) << c.name;
        std::vector<std::uint8_t> expected(p.Grid.size(), 0);
        for (int cell : c.marked)
            expected[static_cast<std::size_t>(cell)] = c.value;
        // Comparing the whole grid also catches stray marks, and shows that a refused point
        // changes nothing.
        EXPECT_EQ(p.Grid, expected) << c.name;
    }
}

TEST_F(StrategTest, MapPlayersTakeTheNextSlotWithTheirKindAndName)
{
    maptest::TestMap map(40, 100);
    // Kinds 4 and 5 are kept as given; 0, 2, 3 and 6 all turn into 1.
    const struct {
        std::uint8_t kind;
        std::uint8_t expected;
        const char16_t* name;
    } cases[] = {{0, 1, u"Anna"}, {2, 1, u""}, {3, 1, u"Boris"}, {4, 4, u""}, {5, 5, u"Vera"},
                 {1, 1, u""},  {6, 1, u""},  {4, 4, u"Gleb"}};
    int n = 0;
    for (const auto& c : cases) {
        TMapPlayerRecord record;
        std::u16string name = c.name;
        std::copy(name.begin(), name.end(), record.name);
        record.nation = static_cast<std::uint8_t>(n % 5);
        record.byte41 = 7;
        ASSERT_TRUE(CreateMapPlayer(record, c.kind));
        const TStrateg& p = *g_Strateg[n];
        EXPECT_EQ(p.Kind, c.expected) << n;
        EXPECT_EQ(p.Number, n);
        EXPECT_EQ(p.Nation, n % 5);
        EXPECT_EQ(p.SetupByte, 7);
        EXPECT_EQ(p.WarTemplate, 2);
        // Only a name given in the record is compared; what a player with an empty one is called
        // is left open.
        if (!name.empty())
            EXPECT_EQ(p.Name, name);
        EXPECT_EQ(p.Grid.size(), 13u * 9u);
        EXPECT_NE(p.GroupManager, nullptr);
        EXPECT_NE(g_pHouse[n], nullptr);
        EXPECT_EQ(p.Houses, g_pHouse[n]);
        ++n;
    }
    EXPECT_EQ(g_wNumPlayer, 8);
    EXPECT_EQ(MyStrateg, g_Strateg[MyPlayer]);
    EXPECT_FALSE(CreateMapPlayer(TMapPlayerRecord{}, 4)) << "a ninth player";
    EXPECT_EQ(g_wNumPlayer, 8);
}

// The game's end frees units and buildings but leaves the player records in their slots: the next
// game's players free them (the leak sanitizer reports any left unfreed) without touching what the
// new records hold.
TEST_F(StrategTest, ANewGamesPlayersFreeTheRecordsTheLastGameLeft)
{
    maptest::TestMap map(20, 20);
    MyPlayer = 1;
    for (int game = 0; game < 2; ++game) {
        // Only the count goes back to zero. The slots still point at the first game's records, so
        // the second pass creates its players over them.
        g_wNumPlayer = 0;
        for (std::uint8_t kind : {1, 4, 1})
            ASSERT_TRUE(CreateMapPlayer(TMapPlayerRecord{}, kind)) << game;
        for (std::uint8_t n = 0; n < 3; ++n) {
            EXPECT_EQ(g_Strateg[n]->Number, n);
            EXPECT_EQ(g_Strateg[n]->Houses, g_pHouse[n]);
            EXPECT_NE(g_Strateg[n]->GroupManager, nullptr);
        }
        EXPECT_EQ(MyStrateg, g_Strateg[1]);
        EXPECT_EQ(g_Strateg[1]->Kind, PLAYER_KIND_LOCAL);
    }
    // TearDown does not set MyPlayer, so the test puts it back itself.
    MyPlayer = 0;
}

TEST_F(StrategTest, MoveUnitToFirstUnitRelinksTheList)
{
    TStrateg* p = g_Strateg[0] = new TStrateg;
    g_wNumPlayer = 1;
    TUnit a(0, 0), b(0, 0), c(0, 0);
    for (TUnit* u : {&a, &b, &c})
        u->Player = 0;
    // List c, b, a.
    p->FirstUnit = &c;
    c.m_pNext = &b;
    b.Prev = &c;
    b.m_pNext = &a;
    a.Prev = &b;
    // The list c, b, a must become b, c, a: b leaves the middle, c and a are joined, and b goes in
    // front of c.
    MoveUnitToFirstUnit(&b);
    EXPECT_EQ(p->FirstUnit, &b);
    EXPECT_EQ(b.Prev, nullptr);
    EXPECT_EQ(b.m_pNext, &c);
    EXPECT_EQ(c.Prev, &b);
    EXPECT_EQ(c.m_pNext, &a);
    EXPECT_EQ(a.Prev, &c);
    MoveUnitToFirstUnit(&b);
    EXPECT_EQ(p->FirstUnit, &b) << "already first";
    // This unit names player 0 as its owner but was never linked into the list; the call logs that
    // and leaves the head alone.
    TUnit loose(0, 0);
    loose.Player = 0;
    MoveUnitToFirstUnit(&loose);
    EXPECT_TRUE(Logged("MoveUnitToFirstUnit"));
    EXPECT_EQ(p->FirstUnit, &b);
    // The record stays in its slot after the test, while the units are locals about to go out of
    // scope, so the head must not keep pointing at one.
    p->FirstUnit = nullptr;
}

TEST_F(StrategTest, ReleasedPlayerVanishesAndThoseAboveMoveDown)
{
    maptest::TestMap map(20, 20);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(CreateMapPlayer(TMapPlayerRecord{}, 1));
    NumHouse[2] = 1;
    g_pHouse[2][0].Owner = 2;
    // Kept to show that the same array changes slot, rather than its contents being copied into
    // another.
    THouse* movedHouses = g_pHouse[2];
    TStrateg* moved = g_Strateg[2];
    // What the slot keeps outside the record: groups, counts by type, building counters.
    TGroup* group = moved->GroupManager->CreateGroup();
    NewGroup(1);
    // The two slots hold different numbers, so the checks can tell replacing from adding: slot 1
    // must end with 4, not 9 or 13.
    g_UnitTypeCount[1][3] = 9;
    g_UnitTypeCount[2][3] = 4;
    g_HouseTypeCount[1][5] = 8;
    g_HouseTypeCount[2][5] = 2;
    g_HouseCounters[1].placed = 6;
    g_HouseCounters[2].placed = 7;
    // A house is stored as (player + 1) * 1000 + its index. When player 2 becomes player 1, 3007
    // must turn into 2007, while the released player's 2005 is wiped to 0.
    SetObjectMap(1, 1, 2005); // player 1's house 5
    SetObjectMap(2, 2, 3007); // player 2's house 7
    SetObjectMap(3, 3, 1004); // player 0's house 4
    SetObjectMap(4, 4, 9500); // not a house
    ReleasePlayer(1);
    EXPECT_EQ(g_wNumPlayer, 2);
    EXPECT_EQ(g_Strateg[1], moved);
    EXPECT_EQ(moved->Number, 1);
    EXPECT_EQ(g_pHouse[1], movedHouses);
    EXPECT_EQ(g_pHouse[1][0].Owner, 1);
    EXPECT_EQ(NumHouse[1], 1);
    // The vacated top slot must be null, or two slots would hold the same record and the same
    // houses.
    EXPECT_EQ(g_Strateg[2], nullptr);
    EXPECT_EQ(g_pHouse[2], nullptr);
    EXPECT_EQ(GetObjectFromMap(1, 1), 0);
    EXPECT_EQ(GetObjectFromMap(2, 2), 2007);
    EXPECT_EQ(GetObjectFromMap(3, 3), 1004);
    EXPECT_EQ(GetObjectFromMap(4, 4), 9500);

    ASSERT_NE(moved->GroupManager, nullptr);
    ASSERT_NE(moved->Planner, nullptr);
    // The group manager and the planner each hold a player number of their own, so renumbering the
    // record alone would leave them acting for slot 2.
    EXPECT_EQ(moved->GroupManager->Player, 1);
    EXPECT_EQ(moved->Planner->Player, 1);
    ASSERT_EQ(PlayerGroups(1).size(), 1u) << "the released player's group went with it";
    EXPECT_EQ(PlayerGroups(1)[0], group);
    EXPECT_EQ(group->Owner, 1);
    EXPECT_TRUE(PlayerGroups(2).empty());
    EXPECT_EQ(moved->GroupManager->FindGroupById(group->Id), group);
    EXPECT_EQ(g_UnitTypeCount[1][3], 4);
    EXPECT_EQ(g_UnitTypeCount[2][3], 0);
    EXPECT_EQ(g_HouseTypeCount[1][5], 2);
    EXPECT_EQ(g_HouseTypeCount[2][5], 0);
    EXPECT_EQ(g_HouseCounters[1].placed, 7u);
    EXPECT_EQ(g_HouseCounters[2].placed, 0u);
}

TEST_F(StrategTest, ClearDetachesAndFreesTheQueue)
{
    TStrateg p;
    for (int i = 0; i < 3; ++i)
        p.AddCommand(NewCommand(3, 2, 0.0f, 0.0f));
    EXPECT_EQ(p.HeapCount, 3u);
    // All three fields have to be reset together: a head or tail left behind would point at a
    // freed command.
    p.Clear();
    EXPECT_EQ(p.HeapHead, nullptr);
    EXPECT_EQ(p.HeapTail, nullptr);
    EXPECT_EQ(p.HeapCount, 0u);
}

} // namespace

} // namespace strateg_test
