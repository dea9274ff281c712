// A player's defeat and the local player's victory, hand-overs of buildings and units, teams and
// relations, and the departure of a network player on an agreed cycle.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/game_folder_fixture.h"
#include "core/string_table.h"
#include "net/net_events.h"
#include "parameters.h"
#include "sample_strings.h"
#include "sample_types.h"
#include "scene/building_graphics.h"
#include "scene/ground_effects.h"
#include "scene/landscape.h"
#include "scene/map_scene.h"
#include "support/test_world.h"
#include "devices/cursor_state.h"
#include "devices/quads.h"
#include "world/combat/unit_events.h"
#include "world/combat/unit_walk.h"
#include "world/map/map_grid.h"
#include "world/movement/group.h"
#include "world/movement/passability.h"
#include "world/players/command.h"
#include "world/players/defeat.h"
#include "world/players/game_cycle.h"
#include "world/players/sim_checksum.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/world_events.h"

namespace defeat_test {

namespace {

// The units as a cycle's walk leaves them, filed by drawing with every unit on screen.
void FileAsWalked(std::initializer_list<TUnit*> units)
{
    // The walk's lists are started afresh and filled with just the units passed in, in the order
    // given. A unit left out of the call is therefore missing from the draw lists, even if it
    // stands in the world.
    StartWalkedUnits();
    for (TUnit* u : units)
        FileWalkedUnit(u);
    std::int32_t view[4] = {};
    {
        // The lock covers only the swap of the four edges; UpdateUnitDrawLists below runs after it
        // is released. With edges from -100000 to 100000, no unit on a test map falls outside the
        // view.
        std::lock_guard lock(g_InputLock);
        view[0] = g_ViewPixelX, view[1] = g_ViewPixelY, view[2] = g_ViewPixelRight, view[3] = g_ViewPixelBottom;
        g_ViewPixelX = g_ViewPixelY = -100000;
        g_ViewPixelRight = g_ViewPixelBottom = 100000;
    }
    UpdateUnitDrawLists();
    // The real view goes back, so a test that calls this leaves the shared view edges as it found
    // them.
    std::lock_guard lock(g_InputLock);
    g_ViewPixelX = view[0], g_ViewPixelY = view[1], g_ViewPixelRight = view[2], g_ViewPixelBottom = view[3];
}

using testworld::TestWorld;
using testworld::TPlayerSetup;

// Fixture for all the tests below. It swaps the outward services of the defeat and of the game
// cycle for lambdas that record or do nothing, while the world, its units and its buildings are
// real. Each test calls MakeWorld itself, because the number of players and their teams differ.
class DefeatTest : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        // Drains events an earlier test may have left in the queue; otherwise Take would count
        // them as this test's own texts.
        TakeWorldEvents();
        sampledata::FillStringTable(g_ResStrings);
        // The services and the house types are process-wide, so they are saved before anything
        // below overwrites them and put back in TearDown.
        m_SavedDefeat = DefeatServices();
        m_SavedCycle = GameCycleServices();
        std::copy(std::begin(g_HouseTypes), std::end(g_HouseTypes), m_SavedTypes.begin());
        for (int side = 0; side < 3; ++side)
            for (const auto& s : sampledata::kSampleHouseTypes)
                HouseType(side, s.type) = sampledata::SampleHouseRecord(static_cast<std::uint8_t>(side), s);
        // Placed buildings raise these counts, and two tests compare them with exact numbers, so
        // they start from zero.
        for (auto& row : g_HouseTypeCount)
            std::fill(std::begin(row), std::end(row), 0);
        TDefeatServices& s = DefeatServices();
        // Reads the member at the time of the call, so a test can turn loaderIdle to false after
        // SetUp and have the wait fail.
        s.waitLoaderIdle = [this](std::uint32_t) { return loaderIdle; };
        s.isNetGame = [] { return false; };
        s.playSound = [this](std::uint8_t event) { sounds.push_back(event); };
        s.setGameResult = [this](std::uint32_t r) { results.push_back(r); };
        s.refreshPanel = [] {};
        s.refreshTargetUnits = [] {};
        s.refreshTargetHouses = [] {};
        s.redrawMiniMap = [] {};
        s.redrawMapView = [] {};
        s.resetOrders = [this](TUnit*) { ++orderResets; };
        // executeCommand, strategDead and handleNetMessage are not replaced here. A test that runs
        // a player's turn or passes on a network message sets the ones it needs.
        TGameCycleServices& c = GameCycleServices();
        c.isNetGame = [] { return false; };
        c.isNetConnected = [] { return false; };
        c.groupManagerUpdate = [](TStrateg*) {};
        c.computerStep = [](TStrateg*) {};
        c.missionOver = [](std::uint8_t) { return false; };
        c.marketTick = [](std::uint8_t) {};
        c.unitWalk = [](TTurnList&) {};
        c.refreshTargetUnits = [] {};
        c.refreshTargetHouses = [] {};
    }
    void TearDown() override
    {
        // Collects what was posted after the test's last look, so the check on the closing value
        // in Take covers those texts too.
        Take();
        if (world) {
            // Goes over all eight player slots, not just the players of this world, and does so
            // while the world still stands.
            for (std::uint8_t p = 0; p < 8; ++p)
                FreePlayerHouses(p);
            world.reset();
        }
        // The graphics hang on the records in use now, so they are freed before the saved records
        // are copied over them.
        for (THouseType& t : g_HouseTypes)
            CHousePhaseGraphic::Free(t);
        std::copy(m_SavedTypes.begin(), m_SavedTypes.end(), std::begin(g_HouseTypes));
        for (auto& row : g_HouseTypeCount)
            std::fill(std::begin(row), std::end(row), 0);
        // The lambdas set in SetUp hold this fixture's address. Putting the old services back
        // keeps them from being called once the fixture is gone.
        DefeatServices() = m_SavedDefeat;
        GameCycleServices() = m_SavedCycle;
        // The walk and draw lists hold bare pointers to units and buildings that are gone by now,
        // so they are emptied before the next test.
        ClearWalkedUnits();
        ResetUnitDrawLists();
        g_VisibleHouses.clear();
        kadr_now = 0;
        g_FrameCounter = 0;
        GameFolderTest::TearDown();
    }

    // Builds a world with one player per entry, numbered by position and named P0, P1 and so on;
    // the name ends up in the victory text. A second call within a test replaces the world before.
    // In TPlayerSetup, players with the same second number above 0 are allies, and 0 means no
    // team.
    void MakeWorld(const std::vector<TPlayerSetup>& players)
    {
        world.emplace(40, 80, players);
        for (std::uint8_t p = 0; p < players.size(); ++p)
            world->Player(p)->SetName(u"P" + std::u16string(1, static_cast<char16_t>(u'0' + p)));
    }
    // Puts a finished building on the map and returns the player's own record of it. AddHouse
    // files the building in the player's array, so the record made here is deleted and the
    // reference points into g_pHouse. That reference ends with the player's buildings, for
    // instance at its defeat.
    THouse& Place(std::uint8_t player, std::int32_t x, std::int32_t y, std::uint16_t type)
    {
        THouse* t = CreateHouseRecord(x, y, type, world->Player(player)->Nation);
        const std::uint16_t index = AddHouse(player, t);
        delete t;
        EXPECT_NE(index, HOUSE_NONE);
        // Finished, as a map's buildings stand.
        THouse& h = g_pHouse[player][index];
        h.BuildWork = 0;
        HouseArrives(&h);
        return h;
    }
    // The text expected when player me wins: the word for player, the name and the win phrase
    // joined without any separator added here.
    static std::u16string Victory(std::uint8_t me)
    {
        return std::u16string(GetResString(u"IDS_PLAYER")) + g_Strateg[me]->Name + GetResString(u"IDS_WIN");
    }

    std::optional<TestWorld> world;
    bool loaderIdle = true;
    int orderResets = 0;
    // What the defeat posted for the floors above: the centred texts (each closing the game) and
    // the network game's close.
    std::vector<std::u16string>& Texts()
    {
        Take();
        return texts;
    }
    int NetCloses()
    {
        Take();
        return netCloses;
    }
    // Sorts the pending events into the two records and drops every other kind. The queue is empty
    // afterwards, so calling it often counts nothing twice.
    void Take()
    {
        for (const TWorldEvent& e : TakeWorldEvents()) {
            if (e.kind == TWorldEventKind::MessageText) {
                EXPECT_EQ(e.value, 1) << "closing a defeat's or victory's text ends the game";
                texts.push_back(e.text);
            } else if (e.kind == TWorldEventKind::NetCloseAfterDefeat) {
                ++netCloses;
            }
        }
    }
    int netCloses = 0;
    std::vector<std::u16string> texts;
    std::vector<std::uint8_t> sounds;
    std::vector<std::uint32_t> results;

private:
    TDefeatServices m_SavedDefeat;
    TGameCycleServices m_SavedCycle;
    std::array<THouseType, HOUSE_TYPE_COUNT> m_SavedTypes{};
};

TEST_F(DefeatTest, TwoPlayersTheLastEnemyGoneIsAVictoryAndTheOwnDeathADefeat)
{
    MakeWorld({{0, 0}, {1, 0}});
    StrategDead(world->Player(1));
    EXPECT_EQ(world->Player(1)->Dead, 1);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], Victory(0));
    // Sound 1 goes with the victory and sound 9 with the defeat; each comes with one result code.
    EXPECT_EQ(sounds, std::vector<std::uint8_t>{1});
    EXPECT_EQ(results, std::vector<std::uint32_t>{DEFEAT_RESULT_WON});

    // The game does not stop at the victory here, so the local player can still be killed, and its
    // own text comes second.
    StrategDead(world->Player(0));
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[1], GetResString(u"IDS_YOU_DEAD"));
    EXPECT_EQ(sounds.back(), 9);
    EXPECT_EQ(results.back(), DEFEAT_RESULT_LOST);
    EXPECT_EQ(NetCloses(), 0) << "single play has no network game to close";

    StrategDead(world->Player(0));
    EXPECT_TRUE(Logged("StrategDead already dead"));
    EXPECT_EQ(Texts().size(), 2u) << "a second death changes nothing";
}

TEST_F(DefeatTest, TheLocalPlayersDefeatInANetworkGameClosesItOnceAndAnotherPlayersNever)
{
    // Overrides the single-play answer from SetUp for this test; TearDown restores the saved
    // services.
    DefeatServices().isNetGame = [] { return true; };
    MakeWorld({{0, 0}, {1, 0}, {2, 0}});
    // Player 2 is still an enemy after this death, so no victory text comes either. That is why a
    // single text is expected further down.
    StrategDead(world->Player(1));
    EXPECT_EQ(NetCloses(), 0) << "another player's defeat leaves the network game open";
    StrategDead(world->Player(0));
    EXPECT_EQ(NetCloses(), 1);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], GetResString(u"IDS_YOU_DEAD"));
    StrategDead(world->Player(0));
    EXPECT_EQ(NetCloses(), 1) << "a second death closes nothing more";
}

TEST_F(DefeatTest, ThreePlayersVictoryComesWithTheLastEnemyOnly)
{
    struct Case {
        const char* name;
        std::vector<TPlayerSetup> players;
        std::vector<std::uint8_t> deaths;
        // New victory texts after each death, by the index of the death. The first case has one
        // death, so its second number is not read.
        std::size_t victoriesAfterEach[2];
    };
    // In the first case the only player left is an ally, so the first death wins. In the third,
    // the ally's death leaves player 2 as an enemy and gives 0, and player 2's own death then
    // gives 1.
    const Case cases[] = {
        {"0 and 1 share a team, 2 dies", {{0, 1}, {1, 1}, {2, 0}}, {2}, {1, 0}},
        {"all apart: 2 dies, then 1", {{0, 0}, {1, 0}, {2, 0}}, {2, 1}, {0, 1}},
        {"the ally dies first", {{0, 1}, {1, 1}, {2, 0}}, {1, 2}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Texts left from the case before would be counted again, as all the cases run in one
        // fixture.
        Texts().clear();
        MakeWorld(c.players);
        std::size_t victories = 0;
        for (std::size_t k = 0; k < c.deaths.size(); ++k) {
            StrategDead(world->Player(c.deaths[k]));
            // Whichever Texts() call runs first takes the pending events; the other finds none and
            // does not grow the list, so both iterators belong to the same unchanged vector.
            const std::size_t now = static_cast<std::size_t>(std::count(Texts().begin(), Texts().end(), Victory(0)));
            EXPECT_EQ(now - victories, c.victoriesAfterEach[k]) << "after death " << k;
            victories = now;
        }
        // Every text must be a victory, so a defeat text for the local player would make the
        // totals differ.
        EXPECT_EQ(Texts().size(), victories) << "the local player never lost";
    }
}

TEST_F(DefeatTest, TheDeadPlayersThingsGoAndTheOthersForgetIt)
{
    MakeWorld({{0, 0}, {1, 0}, {2, 0}});
    TUnit* hunter = world->AddUnit(0, testworld::kRifleman, 10, 10);
    TUnit* prey = world->AddUnit(2, testworld::kRifleman, 12, 12);
    TUnit* bystander = world->AddUnit(1, testworld::kRifleman, 14, 14);
    ASSERT_TRUE(hunter && prey && bystander);
    // The hunter refers to its prey in four ways: by pointer, by player, by index and as the gun's
    // target. Each has to be cleared when the prey's player dies.
    hunter->AttackUnit = prey;
    hunter->PlayerAttack = 2;
    hunter->m_AttackIndex = static_cast<std::int16_t>(prey->m_Index);
    hunter->GunTarget = prey;
    bystander->AttackUnit = hunter;
    bystander->PlayerAttack = 0;
    // The prey is filed first and the hunter second, and the bystander not at all. One entry must
    // be left after the defeat, and it must be the hunter.
    FileAsWalked({prey, hunter});
    THouse& mine = Place(2, 20, 40, HOUSE_IRON_MAKER);
    // The spot is copied now because the building's record is gone after the defeat, while its
    // ground is still checked.
    const plat::Point ref{mine.X, mine.Y};
    Place(2, 20, 60, HOUSE_BARRACKS);
    // A waiting command makes the later check for an empty command list mean something.
    world->Player(2)->AddCommand(NewCommand(COMMAND_CLASS_GAME, 2, 0, 0));

    StrategDead(world->Player(2));
    UpdateUnitDrawLists();

    EXPECT_EQ(hunter->AttackUnit, nullptr);
    // 255 stands for no player; 0 would name player 0.
    EXPECT_EQ(hunter->PlayerAttack, 255);
    EXPECT_EQ(hunter->m_AttackIndex, 0);
    EXPECT_EQ(hunter->GunTarget, nullptr);
    EXPECT_EQ(bystander->AttackUnit, hunter) << "targets of other players stay";
    ASSERT_EQ(g_UnitsDrawSorted.size(), 1u);
    EXPECT_EQ(g_UnitsDrawSorted[0].unit, hunter);
    const TStrateg& dead = *world->Player(2);
    EXPECT_EQ(dead.FirstUnit, nullptr);
    EXPECT_EQ(dead.HeapCount, 0u);
    EXPECT_EQ(NumUnits[2], 0);
    EXPECT_EQ(NumHouse[2], 0);
    EXPECT_EQ(g_pHouse[2], nullptr);
    // Without buildings it counts none of any type, as a load of the game counts them.
    EXPECT_TRUE(std::all_of(std::begin(g_HouseTypeCount[2]), std::end(g_HouseTypeCount[2]),
                            [](std::uint16_t n) { return n == 0; }));
    // Looks at every cell of the map and not just at the two building sites, so a code left
    // anywhere under a building is found.
    for (std::uint16_t y = 0; y < g_MapHeight; ++y)
        for (std::uint16_t x = 0; x < g_MapWidth; ++x) {
            const std::uint16_t code = GetObjectFromMap(x, y);
            EXPECT_FALSE(code >= 3000 && code < 4000) << x << "," << y;
        }
    EXPECT_EQ(GetObjectFromMap(ref), OBJECT_IRON_POINT) << "the iron maker's ground keeps its iron";
    EXPECT_TRUE(Texts().empty()) << "player 1 is still an enemy";
}

// A formation group of the player's units, formed at once.
TGroup* FormGroupOf(std::uint8_t player, std::vector<TUnit*> units)
{
    TGroup* g = NewGroup(player);
    // A budget of one order with none used lets the group form within this call. The count is
    // zeroed again afterwards so that the next group formed this way is not held back.
    g_GroupOrderBudget = 1;
    g_GroupOrdersUsed = 0;
    g->FormGroup(units.data(), static_cast<std::uint16_t>(units.size()), 1, 0, 0, 0, 0, 0, 255, 65535, 1);
    g_GroupOrdersUsed = 0;
    return g;
}

// A player put out of the game, by defeat or by its departure, takes its groups along with its
// units: nothing is left holding a freed unit (the checksum reads every group each cycle, and the
// groups let go of their members when they go).
TEST_F(DefeatTest, APlayerOutOfTheGameTakesItsGroupsAlong)
{
    MakeWorld({{0, 0}, {1, 0}, {2, 0}});
    // Three riflemen each, side by side: player 1's at 10 to 12 on row 20, player 2's at 10 to 12
    // on row 30.
    for (std::uint8_t p : {1, 2}) {
        std::vector<TUnit*> units;
        for (int i = 0; i < 3; ++i)
            units.push_back(world->AddUnit(p, testworld::kRifleman, 10 + i, 10 + 10 * p));
        ASSERT_EQ(FormGroupOf(p, units)->LiveCount, 3);
    }
    TGroup* survivor = FormGroupOf(0, {world->AddUnit(0, testworld::kRifleman, 20, 60)});

    // Player 1 goes by defeat and player 2 by a departure record run directly, without the global
    // list. Both ways must take the groups along and leave player 0's alone.
    StrategDead(world->Player(1));
    EXPECT_TRUE(PlayerGroups(1).empty());
    THeapItem* left = MakePlayerLeftRecord(2, 0);
    EXPECT_TRUE(RunPlayerLeftRecord(*left));
    // Running the record does not free it; the test that made it does.
    FreeHeapList(left);
    EXPECT_TRUE(PlayerGroups(2).empty());
    ASSERT_EQ(PlayerGroups(0).size(), 1u);
    EXPECT_EQ(PlayerGroups(0)[0], survivor);
    // The checksum and the group update read the groups that remain, so a pointer to a freed unit
    // would be used here and not go unnoticed.
    SimulationChecksum();
    UpdateGroups(1);
    // Groups let go of their members when freed, so this has to happen before TearDown takes the
    // world and its units away.
    FreeGroups();
}

// Units handed to another player leave their old owner's group: it holds none of them once they
// belong to someone else, so none can die there unseen.
TEST_F(DefeatTest, HandedOverUnitsLeaveTheirGroup)
{
    MakeWorld({{0, 0}, {0, 0}});
    TUnit* a = world->AddUnit(0, testworld::kRifleman, 10, 10);
    TUnit* b = world->AddUnit(0, testworld::kRifleman, 11, 10);
    TGroup* g = FormGroupOf(0, {a, b});
    ASSERT_EQ(a->m_pGroup, g);
    world->Player(0)->SendMyUnitsToPLayer(1);
    EXPECT_EQ(a->m_pGroup, nullptr);
    EXPECT_EQ(b->m_pGroup, nullptr);
    // The slots are checked as well as the count, because a count of 0 could still hide an old
    // pointer.
    for (const TUnit* slot : g->Slots)
        EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(g->LiveCount, 0);
    // The empty group is only marked here. It stays in player 0's list until UpdateGroups(0)
    // further down removes it.
    EXPECT_EQ(g->DisbandedFlag(), 1);
    a->WorkObject = UNIT_DELETE_PARAM;
    // One former member is deleted while its old group still exists. A slot still naming it would
    // be read by the checksum next.
    DeleteUnit(&a);
    SimulationChecksum();
    UpdateGroups(0);
    EXPECT_TRUE(PlayerGroups(0).empty());
    FreeGroups();
}

// The frame keeps lists of what it drew, and reads them again before the scene files them anew
// (the fire pass of damaged buildings runs first): a building or unit freed in a cycle leaves them.
TEST_F(DefeatTest, TheFramesListsLetGoOfWhatACycleFrees)
{
    MakeWorld({{0, 0}, {1, 0}});
    THouse& burning = Place(1, 20, 40, HOUSE_BARRACKS);
    // A fifth of its full hit points makes it a building the fire pass has to deal with, if it
    // were still listed.
    burning.HitPoints = burning.MaxHitPoints * 0.2f;
    THouse& mine = Place(0, 20, 60, HOUSE_BARRACKS);
    g_VisibleHouses.push_back({&burning, 0});
    g_VisibleHouses.push_back({&mine, 0});
    TUnit* shown = world->AddUnit(0, testworld::kRifleman, 10, 10);
    TUnit* other = world->AddUnit(0, testworld::kRifleman, 12, 10);
    world->AddUnit(1, testworld::kRifleman, 14, 10);
    // The dead unit in the air goes to the late list and the other to the sorted one, so both
    // lists can be watched separately.
    other->Dead = 1; // falling: drawn last
    other->Height = 200.0f;
    FileAsWalked({shown, other});
    ASSERT_EQ(g_UnitsDrawSorted.size(), 1u);
    ASSERT_EQ(g_UnitsDrawLate.size(), 1u);

    StrategDead(world->Player(1));
    ASSERT_EQ(g_VisibleHouses.size(), 1u);
    EXPECT_EQ(g_VisibleHouses[0].house, &mine);
    // Runs the pass that reads the visible buildings again. A leftover entry for the burning one
    // would lead it into a freed record.
    AddDamagedHouseFires();

    shown->WorkObject = UNIT_DELETE_PARAM;
    DeleteUnit(&shown);
    // Between two cycles: the frame draws these lists again before the next cycle files anew.
    UpdateUnitDrawLists();
    EXPECT_TRUE(g_UnitsDrawSorted.empty());
    ASSERT_EQ(g_UnitsDrawLate.size(), 1u);
    EXPECT_EQ(g_UnitsDrawLate[0].unit, other);
    g_VisibleHouses.clear();
}

TEST_F(DefeatTest, ALoaderThatStaysBusyIsWaitedForOnlySoLong)
{
    MakeWorld({{0, 0}, {1, 0}});
    // The wait now reports failure. StrategDead must log that and still finish, not hang or give
    // up the defeat.
    loaderIdle = false;
    StrategDead(world->Player(1));
    EXPECT_TRUE(Logged("StrategDead: the loader thread did not go idle in time"));
    EXPECT_EQ(world->Player(1)->Dead, 1) << "the defeat goes on";
}

TEST_F(DefeatTest, APlayerWhoseLastUnitIsDeletedDiesInItsOwnTurn)
{
    MakeWorld({{0, 0}, {1, 0}});
    world->AddUnit(0, testworld::kRifleman, 8, 8);
    TUnit* last = world->AddUnit(1, testworld::kRifleman, 10, 10);
    ASSERT_NE(last, nullptr);
    GameCycleServices().executeCommand = [](THeapItem*) { return false; };
    // The real defeat is hooked into the cycle, so the turn itself must find that the player has
    // nothing left.
    GameCycleServices().strategDead = ::StrategDead;
    last->WorkObject = UNIT_DELETE_PARAM;
    DeleteUnit(&last);
    // The player owns no units or buildings now, yet it is still in the game; the decision waits
    // for its turn.
    EXPECT_EQ(world->Player(1)->Dead, 0) << "deleting a unit never decides a defeat";
    g_FrameCounter = 49; // not player 1's test cycle
    StrategTurn(world->Player(1));
    EXPECT_EQ(world->Player(1)->Dead, 0);
    // The turn looks for a lost player only on certain cycles. Cycle 49 is not one of player 1's,
    // so nothing happened there; cycle 51 is.
    g_FrameCounter = 51;
    StrategTurn(world->Player(1));
    EXPECT_EQ(world->Player(1)->Dead, 1);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], Victory(0));
}

TEST_F(DefeatTest, APlayerKilledByItsOwnCommandRunsNothingAfterIt)
{
    MakeWorld({{0, 0}, {1, 0}});
    world->AddUnit(1, testworld::kRifleman, 10, 10);
    std::vector<int> ran;
    GameCycleServices().executeCommand = [&ran](THeapItem* item) {
        ran.push_back(item->id);
        // Command 12 kills the player whose turn is running, while StrategTurn is still going
        // through that player's commands.
        if (item->id == 12)
            StrategDead(g_Strateg[g_ActingPlayer]);
        return false;
    };
    for (std::uint8_t id : {2, 12, 3})
        world->Player(1)->AddCommand(NewCommand(COMMAND_CLASS_GAME, id, 0, 0));
    g_FrameCounter = 7;
    StrategTurn(world->Player(1));
    // Commands 2 and 12 ran, and 3 was thrown away with the rest of the list. The turn must stop
    // there, as its player's commands and units no longer exist.
    EXPECT_EQ(ran, (std::vector<int>{2, 12}));
    EXPECT_EQ(world->Player(1)->Dead, 1);
    EXPECT_EQ(world->Player(1)->HeapCount, 0u);
    EXPECT_EQ(world->Player(1)->FirstUnit, nullptr);
}

TEST_F(DefeatTest, HandOverMovesStandingBuildingsAndEveryUnit)
{
    MakeWorld({{0, 0}, {0, 0}});
    THouse& barracks = Place(0, 10, 20, HOUSE_BARRACKS);
    THouse& ruin = Place(0, 10, 50, HOUSE_DWELLING);
    // At this level a building no longer counts as standing, so the hand-over leaves it with its
    // old owner.
    ruin.HitPoints = HOUSE_HP_STAGE_TWO;
    TUnit* a = world->AddUnit(0, testworld::kRifleman, 30, 10);
    TUnit* b = world->AddUnit(0, testworld::kWorker, 30, 14);
    TUnit* inside = world->AddUnit(0, testworld::kRifleman, 30, 18);
    ASSERT_TRUE(a && b && inside);
    // An occupant is in no map cell. It is tied to the building from both sides, by its House
    // pointer and by a slot in Inside, and the hand-over must keep the two in step.
    RemoveUnitFromCell(inside);
    inside->Work = STAY_IN_HOUSE;
    inside->House = &barracks;
    barracks.Inside = new TUnit*[4]();
    barracks.Inside[0] = inside;
    barracks.InsideCount = 1;
    a->HitPoints = 3.0f;
    world->Player(0)->Group[2].push_back({1, a});
    // The code is read before the move, to show that the cell gets a new one for the new owner.
    const std::uint16_t barracksCode = GetObjectFromMap(barracks.X, barracks.Y);

    TStrateg& from = *world->Player(0);
    // Handing over to oneself is refused with a log line and changes nothing, as the count of
    // three units shows.
    from.SendMyHousesToPLayer(0, true);
    EXPECT_TRUE(Logged("Player==NewPlayer in void TStrateg::SendMyHousesToPLayer(BYTE NewPlayer)"));
    from.SendMyUnitsToPLayer(0);
    EXPECT_TRUE(Logged("Player==NewPlayer in void TStrateg::SendMyUnitsToPLayer(BYTE NewPlayer)"));
    EXPECT_EQ(NumUnits[0], 3);

    // With true the occupants go along with the building.
    from.SendMyHousesToPLayer(1, true);
    ASSERT_EQ(NumHouse[1], 1) << "the ruin stays behind";
    THouse& moved = g_pHouse[1][0];
    EXPECT_EQ(moved.Owner, 1);
    EXPECT_EQ(moved.HouseType, HOUSE_BARRACKS);
    EXPECT_EQ(GetObjectFromMap(moved.X, moved.Y), PlayerHouseCode(1, 0));
    EXPECT_NE(barracksCode, PlayerHouseCode(1, 0));
    EXPECT_EQ(g_HouseTypeCount[0][HOUSE_BARRACKS], 0);
    EXPECT_EQ(g_HouseTypeCount[1][HOUSE_BARRACKS], 1);
    ASSERT_EQ(moved.InsideCount, 1);
    EXPECT_EQ(moved.Inside[0], inside);
    // The occupant must point to the new record; the old one is emptied and marked as off the map.
    EXPECT_EQ(inside->House, &moved);
    EXPECT_EQ(barracks.InsideCount, 0) << "the old record keeps no occupants";
    EXPECT_NE(barracks.OffMap, 0);

    from.SendMyUnitsToPLayer(1);
    EXPECT_EQ(from.FirstUnit, nullptr);
    EXPECT_EQ(NumUnits[0], 0);
    EXPECT_EQ(from.LiveUnits, 0u);
    EXPECT_EQ(NumUnits[1], 3);
    EXPECT_EQ(world->Player(1)->LiveUnits, 3u);
    // Two riflemen and a worker moved, so the rifleman count goes from 2 to 0 on one side and from
    // 0 to 2 on the other.
    EXPECT_EQ(g_UnitTypeCount[0][testworld::kRifleman], 0);
    EXPECT_EQ(g_UnitTypeCount[1][testworld::kRifleman], 2);
    int owned = 0;
    // Walks the new owner's chain and looks each unit up by its index as well, so the chain and
    // the index table must agree.
    for (TUnit* u = world->Player(1)->FirstUnit; u != nullptr; u = u->m_pNext, ++owned) {
        EXPECT_EQ(u->Player, 1);
        EXPECT_EQ(world->Player(1)->GetUnit(u->m_Index), u);
    }
    EXPECT_EQ(owned, 3);
    EXPECT_EQ(a->HitPoints, 3.0f) << "a wounded unit stays wounded";
    EXPECT_TRUE(from.Group[2].empty());
    // Each of the three units has its orders reset once.
    EXPECT_EQ(orderResets, 3);
    EXPECT_TRUE(TestWorld::UnitsIn(30, 18).empty()) << "the unit inside stays out of the cells";
    EXPECT_EQ(TestWorld::UnitsIn(30, 10).size(), 1u);
}

TEST_F(DefeatTest, HandOverWithoutContentsLetsTheOccupantsOut)
{
    MakeWorld({{0, 0}, {0, 0}});
    THouse& barracks = Place(0, 10, 20, HOUSE_BARRACKS);
    TUnit* inside = world->AddUnit(0, testworld::kRifleman, 30, 18);
    ASSERT_NE(inside, nullptr);
    RemoveUnitFromCell(inside);
    inside->Work = STAY_IN_HOUSE;
    inside->House = &barracks;
    barracks.Inside = new TUnit*[4]();
    barracks.Inside[0] = inside;
    barracks.InsideCount = 1;
    // With false the building goes over empty and its occupant is put back on the map.
    world->Player(0)->SendMyHousesToPLayer(1, false);
    ASSERT_EQ(NumHouse[1], 1);
    EXPECT_EQ(g_pHouse[1][0].InsideCount, 0);
    EXPECT_NE(inside->Work, STAY_IN_HOUSE);
    EXPECT_EQ(inside->Player, 0) << "the occupant stays its player's";
    // The exit cell is chosen by the hand-over, so the unit is looked up where it says it is, not
    // at 30, 18.
    const std::vector<TUnit*> listed = TestWorld::UnitsIn(inside->MapX, inside->MapY);
    EXPECT_NE(std::find(listed.begin(), listed.end(), inside), listed.end()) << "out on the map again";
}

TEST_F(DefeatTest, RelationsFromTeams)
{
    // Teams as the map gives them: 255 none.
    const std::uint8_t teams[4] = {0, 0, 255, 1};
    MakeWorld({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    // SetTeam only ever clears this flag in this test, so it is set by hand before each round.
    g_AllTeamsDifferent = 1;
    for (std::uint8_t p = 0; p < 4; ++p)
        world->Player(p)->SetTeam(teams[p]);
    EXPECT_EQ(g_AllTeamsDifferent, 0) << "players 0 and 1 share team 0";
    // A second loop is needed, because each player's relations depend on the teams of all the
    // others.
    for (std::uint8_t p = 0; p < 4; ++p)
        world->Player(p)->SetRelationsFromTeams();
    // Rows are the player, columns the one it looks at, and 1 means friendly. Player 3 is alone in
    // team 1, so it is friendly only to itself.
    const std::uint8_t expected[4][4] = {
        {1, 1, 0, 0},
        {1, 1, 0, 0},
        {0, 0, 0, 0}, // no team: at war with everybody, itself included
        {0, 0, 0, 1},
    };
    for (std::uint8_t p = 0; p < 4; ++p)
        for (std::uint8_t q = 0; q < 4; ++q)
            EXPECT_EQ(world->Player(p)->Relations[q], expected[p][q]) << int(p) << " toward " << int(q);
    EXPECT_FALSE(IsEnemy(0, 1));
    EXPECT_TRUE(IsEnemy(0, 3));
    EXPECT_TRUE(IsEnemy(2, 3));
    // The table holds 0 for player 2 toward itself, yet IsEnemy does not count a player as its own
    // enemy.
    EXPECT_FALSE(IsEnemy(2, 2));
    // 255 is no player's number, and whatever carries it counts as an enemy.
    EXPECT_TRUE(IsEnemy(2, 255));

    g_AllTeamsDifferent = 1;
    world->Player(2)->SetTeam(255);
    world->Player(3)->SetTeam(2);
    // Players 0 and 1 still share team 0, but the flag stays: SetTeam compares only the player
    // being set with the others.
    EXPECT_EQ(g_AllTeamsDifferent, 1) << "no team and different teams keep the flag";
    world->Player(3)->Dead = 1;
    world->Player(2)->SetTeam(2);
    EXPECT_EQ(g_AllTeamsDifferent, 1) << "a dead player's team does not count";
}

TEST_F(DefeatTest, ANetworkDepartureRunsOnItsAgreedCycle)
{
    MakeWorld({{0, 0}, {1, 0}, {2, 0}});
    std::vector<std::uint32_t> netMessages;
    GameCycleServices().handleNetMessage = [&netMessages](THeapItem& item) { netMessages.push_back(item.params[0]); };
    kadr_now = 10;
    PostPlayerLeft(1, 12);
    // An ordinary message for the same cycle 12, to show that the departure is picked out and the
    // rest is passed on.
    THeapItem* other = NewCommand(COMMAND_CLASS_GAME, COMMAND_ID_NET_MESSAGE, 0, 0);
    other->cikl = 12;
    other->params[0] = 5;
    AddToGlobalHeap(other);
    GlobalHeapExecute();
    kadr_now = 11;
    GlobalHeapExecute();
    EXPECT_EQ(world->Player(1)->Dead, 0) << "not before its cycle";
    // Cycles 10 and 11 ran nothing and dropped nothing, so both records are still waiting for
    // cycle 12.
    EXPECT_EQ(GlobalHeapCount(), 2u);
    kadr_now = 12;
    GlobalHeapExecute();
    EXPECT_EQ(world->Player(1)->Dead, 1);
    EXPECT_EQ(netMessages, std::vector<std::uint32_t>{5}) << "other messages still go to the network";
    EXPECT_EQ(GlobalHeapCount(), 0u);

    // A departure of a player already out of the game changes nothing.
    PostPlayerLeft(1, 13);
    kadr_now = 13;
    GlobalHeapExecute();
    // StrategDead logs this line when it is called for a dead player, so its absence shows that
    // the departure stops before that call.
    EXPECT_FALSE(Logged("StrategDead already dead"));
}

} // namespace

} // namespace defeat_test
