// The players' save blocks: the state block of a slot, the units block with the group manager and
// the pending group orders, the units' link entries, and the refusal of damaged blocks.
#include "world/players/player_saves.h"

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/game_folder_fixture.h"
#include "core/memory_stream.h"
#include "game/save_game.h"
#include "support/test_world.h"
#include "world/movement/group.h"
#include "world/movement/passability.h"
#include "world/players/command.h"
#include "world/players/economy.h"
#include "world/players/game_cycle.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace player_saves_test {

namespace {

using testworld::TestWorld;
using Bytes = std::vector<std::uint8_t>;

// Copies just the bytes written so far, from the start of the buffer to the write position, so two
// blocks can be compared with == and indexed by file offset.
Bytes Take(TOfStreamMemory& out)
{
    return Bytes(out.Data(), out.Data() + out.Pos());
}

// A length shorter than b gives a truncated block: the reader meets the end of the data at that
// offset although the vector holds more. Callers keep b in a named variable for as long as they
// read.
TIfStreamMemory Reader(const Bytes& b, std::size_t length)
{
    return TIfStreamMemory(b.data(), static_cast<std::int32_t>(length));
}

Bytes StateBlock(std::uint8_t p)
{
    TOfStreamMemory out;
    SaveStrateg(p, out);
    return Take(out);
}

// Goes through the SaveServices() table, as LoadBoth does for reading, so the tests exercise the
// entries registered there.
Bytes UnitsBlock(std::uint8_t p)
{
    TOfStreamMemory out;
    SaveServices().saveStrategUnits(p, out);
    return Take(out);
}

// Raw in-memory bytes of the float, NaN and infinities included, ready to be laid over a field of
// a saved unit image.
Bytes FloatBytes(float v)
{
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

Bytes LinkEntries(std::uint8_t p)
{
    TOfStreamMemory out;
    WriteUnitLinkEntries(p, out);
    return Take(out);
}

// Fixture with a fresh world and an empty set of groups for each test. The two group order
// counters are globals that tests overwrite, so their values are kept here and put back
// afterwards.
class PlayerSaves : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        world = std::make_unique<TestWorld>(40, 80);
        InitGroups();
        budget = g_GroupOrderBudget;
        used = g_GroupOrdersUsed;
    }
    void TearDown() override
    {
        // Groups go before the world, because their members are units that the world owns and the
        // groups must be released while those still exist.
        FreeGroups();
        g_GroupOrderBudget = budget;
        g_GroupOrdersUsed = used;
        world.reset();
        GameFolderTest::TearDown();
    }

    // A player worth saving: every kind of field set to something other than its default.
    void FillState(TStrateg& p)
    {
        // The grid needs its size before a cell can be written, so this comes ahead of Grid[3].
        p.MakeGrid(40, 80);
        p.Grid[3] = 30;
        p.SelectionFlags[1] = 1;
        p.SelectedHouseFlag = 1;
        p.g_wNumSelectedHouse = 4;
        p.SetupByte = 9;
        p.WarTemplate = 3;
        p.SetName(u"Жанна");
        p.LiveUnits = 12;
        p.UnitsLost = 3;
        p.UnitsKilled = 7;
        // Each resource gets its own values, so a swap of two resources or of the two amounts
        // shows up. Index 3 holds 402.0 recorded and 41.0 spendable; History[2][20] holds 2.5.
        for (int r = 0; r < STRATEG_RESOURCES; ++r) {
            p.Res[r].recorded = 100.5 * (r + 1);
            p.Res[r].spendable = 10.25 * (r + 1);
            p.History[r][r * 10] = r + 0.5;
        }
        p.TimeRing[999] = 123456;
        p.TimeRingExtra = 77;
        p.StatFlag = 1;
        p.PopulationCap = 150;
        p.MissionStage = 2;
        p.ConditionCount = 2;
        p.Conditions.assign(2 * MISSION_CONDITION_SIZE, 0);
        // Marks byte 5 of the second record, so a load that restores only the first of the two
        // condition records is noticed.
        p.Conditions[MISSION_CONDITION_SIZE + 5] = 0xAB;
        p.Kind = PLAYER_KIND_LOCAL;
        p.Team = 2;
        p.BlockA[39] = 1;
        p.BlockB[0] = 2;
        p.Relations[3] = 1;
        p.PlayTime = 1000;
        // The house counters live outside the player record, in a global array indexed by player
        // number, yet they travel in the same state block.
        g_HouseCounters[p.Number] = {5, 2, 1};
    }

    std::unique_ptr<TestWorld> world;
    std::uint8_t budget = 0, used = 0;
};

TEST_F(PlayerSaves, StateBlockComesBackFieldByFieldAndSavesTheSameBytes)
{
    TStrateg& p = *world->Player(1);
    FillState(p);
    // Copied before the load, which puts another record in the slot; after that p serves only for
    // comparing addresses.
    const std::uint16_t width = p.GridWidth;
    const Bytes first = StateBlock(1);
    TIfStreamMemory in = Reader(first, first.size());
    ASSERT_TRUE(LoadStrategAI(1, in));
    // The loader has to consume the block to its last byte, since any leftover would shift
    // whatever is read next from the same stream.
    EXPECT_TRUE(in.AtEnd());
    const TStrateg& q = *g_Strateg[1];
    EXPECT_NE(&q, &p) << "a freshly made record takes the slot";
    EXPECT_EQ(q.Grid[3], 30);
    EXPECT_EQ(q.GridWidth, width);
    EXPECT_EQ(q.Name, u"Жанна");
    // The expected numbers follow from FillState: 100.5 * 4 = 402.0 for index 3, 10.25 * 5 = 51.25
    // for index 4, and 2 + 0.5 = 2.5 at History[2][20].
    EXPECT_EQ(q.Res[RESOURCE_OIL].recorded, 402.0);
    EXPECT_EQ(q.Res[RESOURCE_FOOD].spendable, 51.25);
    EXPECT_EQ(q.History[RESOURCE_IRON][20], 2.5);
    EXPECT_EQ(q.Conditions[MISSION_CONDITION_SIZE + 5], 0xAB);
    EXPECT_EQ(q.Kind, PLAYER_KIND_LOCAL);
    EXPECT_EQ(q.Team, 2u);
    EXPECT_EQ(q.WarTemplate, 3);
    ASSERT_NE(q.GroupManager, nullptr);
    // FillState sets the template on the player only, so the manager made during the load has to
    // take the 3 from the restored state.
    EXPECT_EQ(q.GroupManager->WarTemplate, 3);
    EXPECT_NE(q.Planner, nullptr) << "a live player gets a planner";
    EXPECT_EQ(g_HouseCounters[1].placed, 5u);
    EXPECT_NE(g_pHouse[1], nullptr);
    EXPECT_EQ(q.Houses, g_pHouse[1]);
    EXPECT_EQ(StateBlock(1), first);
}

TEST_F(PlayerSaves, StateBlockEdgeCases)
{
    TStrateg& p = *world->Player(0);
    p.Kind = 2;
    p.Dead = 1;
    const Bytes block = StateBlock(0);
    TIfStreamMemory in = Reader(block, block.size());
    ASSERT_TRUE(LoadStrategAI(0, in));
    const TStrateg& q = *g_Strateg[0];
    EXPECT_TRUE(q.Name.empty()) << "an empty name is saved as length 0";
    EXPECT_EQ(q.Kind, PLAYER_KIND_COMPUTER) << "kinds other than 4 and 5 load as a computer player";
    EXPECT_EQ(q.Dead, 1);
    EXPECT_EQ(q.Planner, nullptr) << "a dead player's block holds no planner";
    EXPECT_EQ(q.GroupManager, nullptr) << "nor does it get an army: both went with the defeat";
    EXPECT_FALSE(IsPlayerInGame(0));
    const Bytes again = StateBlock(0);
    ASSERT_EQ(again.size(), block.size());
    // Compared byte by byte rather than as whole vectors, so that a failure names the first
    // differing offset.
    for (std::size_t i = 0; i < block.size(); ++i)
        ASSERT_EQ(again[i], block[i]) << i << " of " << block.size();
}

TEST_F(PlayerSaves, DamagedStateBlocksAreRefusedAndTheSlotKeepsItsRecord)
{
    TStrateg& p = *world->Player(1);
    FillState(p);
    const Bytes block = StateBlock(1);
    // Tries each length from 0 to 64, where the short fields at the head lie, then jumps by 997
    // (1061, 2058 and so on) through the long arrays. All cuts are shorter than the block, so each
    // must fail and leave the old record in its slot.
    for (std::size_t cut = 0; cut < block.size(); cut += cut < 64 ? 1 : 997) {
        TIfStreamMemory in = Reader(block, cut);
        EXPECT_FALSE(LoadStrategAI(1, in)) << cut;
        ASSERT_EQ(g_Strateg[1], &p) << cut;
    }
    // One byte left where the kind starts: the end of the file is told.
    const std::size_t kindAt = 4 + p.Grid.size() + 6 + 3 + 4 + 2 * p.Name.size() + 12 + 80 + 5 * 8000 + 4004 + 5 +
                               2 * MISSION_CONDITION_SIZE + 5;
    ASSERT_EQ(block[kindAt], PLAYER_KIND_LOCAL);
    TIfStreamMemory in = Reader(block, kindAt + 1);
    EXPECT_FALSE(LoadStrategAI(1, in));
    EXPECT_TRUE(Logged("Неожиданный конец файла"));

    const struct {
        const char* name;
        std::size_t at;
        std::uint8_t value;
    } raised[] = {
        {"grid count past the data", 1, 0xFF},
        {"name length past the data", 4 + p.Grid.size() + 9 + 3, 0x7F},
        {"mission records past the data", kindAt - 6 - 2 * MISSION_CONDITION_SIZE, 200},
        {"own index of another slot", kindAt + 1, 5},
    };
    // Each case changes one byte of an otherwise good block. Raising a high byte makes a count
    // huge: 0x7F in the top byte of the name length asks for over two billion characters, which
    // must be refused against the remaining data.
    for (const auto& c : raised) {
        Bytes bad = block;
        bad[c.at] = c.value;
        TIfStreamMemory r = Reader(bad, bad.size());
        EXPECT_FALSE(LoadStrategAI(1, r)) << c.name;
        EXPECT_EQ(g_Strateg[1], &p) << c.name;
    }
}

// Player 0's units, a group, stored groups and a queue holding a path move and both kinds of
// deferred group work; player 1 holds the unit player 0's rifleman aims at.
struct TSavedGame {
    // Indexed by player, 0 and 1. The three blocks are kept apart because loading takes them in
    // separate passes over both players.
    Bytes state[2], units[2], links[2];
};

// Works on the current globals, so it can be called again after a load to compare the two sets of
// blocks.
TSavedGame SaveBoth()
{
    TSavedGame s;
    for (std::uint8_t p = 0; p < 2; ++p) {
        s.state[p] = StateBlock(p);
        s.units[p] = UnitsBlock(p);
        s.links[p] = LinkEntries(p);
    }
    return s;
}

// Runs the load in passes: both states, both unit tables, relinking, then the link entries. A unit
// may aim at another player's unit, so the entries can be resolved only once both tables exist.
// The first refusal returns false at once and leaves the world partly loaded; the next call begins
// again from freed groups and new player records.
bool LoadBoth(const TSavedGame& s)
{
    // The game is freed before a load: the groups first, while their members still exist.
    FreeGroups();
    // The group store has to be set up again before the units blocks bring their groups back.
    InitGroups();
    for (std::uint8_t p = 0; p < 2; ++p) {
        TIfStreamMemory in = Reader(s.state[p], s.state[p].size());
        if (!LoadStrategAI(p, in))
            return false;
    }
    for (std::uint8_t p = 0; p < 2; ++p) {
        TIfStreamMemory in = Reader(s.units[p], s.units[p].size());
        if (!SaveServices().loadStrategUnits(p, in) || !in.AtEnd())
            return false;
    }
    RelinkLoadedPlayers();
    for (std::uint8_t p = 0; p < 2; ++p) {
        TIfStreamMemory in = Reader(s.links[p], s.links[p].size());
        if (!ReadUnitLinkEntries(p, in, SaveServices().findUnit) || !in.AtEnd())
            return false;
    }
    // The lookup data for relinking is needed until the last link entry has been resolved, so it
    // is dropped only here.
    ForgetLoadedUnitLinks();
    return true;
}

TEST_F(PlayerSaves, UnitsGroupsAndQueueComeBackRelinked)
{
    TStrateg& p0 = *world->Player(0);
    p0.GroupManager = std::make_unique<TGroupManager>(0, p0.Nation);
    world->Player(1)->GroupManager = std::make_unique<TGroupManager>(1, world->Player(1)->Nation);
    std::vector<TUnit*> u;
    for (int i = 0; i < 5; ++i)
        u.push_back(world->AddUnit(0, testworld::kRifleman, 5 + i, 20));
    TUnit* enemy = world->AddUnit(1, testworld::kRifleman, 30, 60);
    ASSERT_NE(enemy, nullptr);
    // The empty entry takes index 5 after units 0 to 4. Removing it frees that index while the
    // next index stays 6, so the block carries a non-empty free queue.
    p0.AddUnit(nullptr);
    ASSERT_TRUE(p0.RemoveUnit(5)) << "index 5 waits in the free queue";
    u[0]->Path = new std::uint8_t[3]{1, 2, 3};
    u[0]->PathLength = 3;
    u[1]->AttackUnit = enemy;
    p0.Group[2] = {{GROUP_ENTRY_UNIT, u[0]}, {GROUP_ENTRY_UNIT, u[1]}};
    u[2]->Selected = 1;
    p0.NumSelectedUnits = 1;

    // Leaves room for one group order in this cycle, so the first forming is carried out at once
    // and u[3] is already in the group at the check below.
    g_GroupOrderBudget = 1;
    g_GroupOrdersUsed = 0;
    TGroup* group = NewGroup(0);
    TUnit* members[2] = {u[3], u[4]};
    group->FormGroup(members, 2, 1, 1, 0, GROUP_ORDER_GO, 800, 900, 0, 0, 1);
    ASSERT_EQ(u[3]->m_pGroup, group);
    // Over the budget: the order and a forming wait in the queue for the next cycle.
    g_GroupOrdersUsed = g_GroupOrderBudget;
    group->GiveOrder(GROUP_ORDER_GO, 5000, 6000, 0, 0);
    TGroup* other = NewGroup(0);
    TUnit* listed[1] = {u[2]};
    other->FormGroup(listed, 1, 1, 1, 0, GROUP_ORDER_GO, 100, 200, 0, 0, 1);
    // Queued last, so the queue reads group order, deferred forming, path move. The checks after
    // the load walk it in that order.
    p0.AddCommand(NewCommandForObjects(COMMAND_CLASS_SELECTION, COMMAND_ID_PATH_MOVE, 10.0f, 20.0f, nullptr, u[2], nullptr));
    ASSERT_EQ(p0.HeapCount, 3u);

    const TSavedGame first = SaveBoth();
    ASSERT_TRUE(LoadBoth(first));
    const TStrateg& q = *g_Strateg[0];
    ASSERT_NE(&q, &p0);
    EXPECT_EQ(NumUnits[0], 5);
    EXPECT_EQ(q.NextUnitIndex, 6);
    ASSERT_EQ(q.FreeIndexes.size(), 1u);
    EXPECT_EQ(q.FreeIndexes.front(), 5);
    TUnit* v[5] = {};
    for (std::uint16_t i = 0; i < 5; ++i) {
        v[i] = q.GetUnit(i);
        ASSERT_NE(v[i], nullptr) << i;
        EXPECT_EQ(v[i]->m_pOwner, &q);
    }
    // Units were added from 0 to 4 and the last one heads the list. Rebuilding the list in the
    // opposite order would put v[0] here.
    EXPECT_EQ(q.FirstUnit, v[4]) << "list order as saved";
    ASSERT_EQ(v[0]->PathLength, 3);
    EXPECT_EQ(v[0]->Path[2], 3);
    EXPECT_EQ(v[1]->AttackUnit, g_Strateg[1]->GetUnit(0)) << "a link into another player's table";
    ASSERT_EQ(q.Group[2].size(), 2u);
    EXPECT_EQ(q.Group[2][1].object, v[1]);
    EXPECT_EQ(q.NumSelectedUnits, 1);
    // The test set only the unit's Selected flag and the count, never the selection list, so the
    // head has to be rebuilt during the load.
    EXPECT_EQ(q.SelectionHead != nullptr ? q.SelectionHead->unit : nullptr, v[2]);

    const std::vector<TGroup*>& groups = PlayerGroups(0);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(v[3]->m_pGroup, groups[0]);
    EXPECT_EQ(groups[0]->Slots[1], v[4]);
    ASSERT_EQ(q.HeapCount, 3u);
    const THeapItem* order = q.HeapHead;
    ASSERT_EQ(order->id, COMMAND_ID_GROUP_ORDER);
    ASSERT_NE(order->groupOrder, nullptr) << "the order keeps its payload";
    // The payload names its group by id. Looking that id up must give the loaded group, not the
    // one freed before the load.
    EXPECT_EQ(FindPlayerGroup(0, static_cast<const TGroupOrder*>(order->groupOrder)->groupId), groups[0]);
    EXPECT_EQ(static_cast<const TGroupOrder*>(order->groupOrder)->x, 5000);
    const THeapItem* forming = order->next;
    ASSERT_EQ(forming->id, COMMAND_ID_REPLAY_GROUP_ORDER);
    const auto* f = static_cast<const TGroupOrder*>(forming->groupOrder);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FindPlayerGroup(0, f->groupId), groups[1]);
    ASSERT_EQ(f->units.size(), 1u);
    // The deferred forming holds a reference to its unit inside the payload, which has to be
    // relinked as well as the queue record's own unit.
    EXPECT_EQ(f->units[0].Get(), v[2]);
    EXPECT_EQ(forming->next->unit, v[2]) << "queued records point at the loaded units";

    // Saving the loaded game again must give identical bytes, which also covers fields that the
    // checks above do not read.
    const TSavedGame second = SaveBoth();
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(second.state[p], first.state[p]) << p;
        EXPECT_EQ(second.units[p], first.units[p]) << p;
        EXPECT_EQ(second.links[p], first.links[p]) << p;
    }
}

TEST_F(PlayerSaves, TheCountAtTheHeadIsTheCountOfImagesWritten)
{
    for (int i = 0; i < 3; ++i)
        world->AddUnit(0, testworld::kRifleman, 5 + i, 20);
    // Makes the counter say 4 while 3 units exist. The save logs the mismatch and writes 3, since
    // a head count of 4 would make the loader take the bytes after the third image for another
    // unit.
    ++NumUnits[0];
    const TSavedGame s = SaveBoth();
    EXPECT_TRUE(Logged("Неправильно сохраняет. Число юнитов не совпадает с реальным"));
    ASSERT_TRUE(LoadBoth(s)) << "the block still reads back";
    EXPECT_EQ(NumUnits[0], 3);
}

TEST_F(PlayerSaves, DamagedUnitsBlocksAreRefused)
{
    TStrateg& p0 = *world->Player(0);
    p0.GroupManager = std::make_unique<TGroupManager>(0, p0.Nation);
    for (int i = 0; i < 3; ++i)
        world->AddUnit(0, testworld::kRifleman, 5 + i, 20);
    g_GroupOrderBudget = 1;
    g_GroupOrdersUsed = 0;
    TGroup* group = NewGroup(0);
    TUnit* members[2] = {p0.GetUnit(0), p0.GetUnit(1)};
    group->FormGroup(members, 2, 1, 1, 0, GROUP_ORDER_GO, 800, 900, 0, 0, 1);
    // With the budget used up, the order below waits in the queue, so the damaged blocks include a
    // queue record with a payload.
    g_GroupOrdersUsed = g_GroupOrderBudget;
    group->GiveOrder(GROUP_ORDER_GO, 5000, 6000, 0, 0);
    const TSavedGame good = SaveBoth();
    const Bytes& units = good.units[0];
    // Free count, next index, then the u32 count of images.
    const std::size_t countAt = 4;
    ASSERT_EQ(units[countAt], 3);
    // The free queue is empty here, so the images start right after the 8 bytes of head. The
    // stored groups follow them and, all empty, take 20 bytes, which puts the queue count at
    // queueAt.
    const std::size_t groupsAt = countAt + 4 + 3 * UNIT_RECORD_SIZE;
    const std::size_t queueAt = groupsAt + 20;

    auto refused = [&](const Bytes& bad, const char* name) {
        TSavedGame s = good;
        s.units[0] = bad;
        EXPECT_FALSE(LoadBoth(s)) << name;
    };
    // Steps of 53 bytes sample the whole block, but may miss the places where one part ends and
    // the next begins; the second loop cuts exactly there and one byte before the end.
    for (std::size_t cut = 0; cut < units.size(); cut += 53)
        refused(Bytes(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(cut)), "cut");
    for (std::size_t cut : {countAt, groupsAt, queueAt, units.size() - 1})
        refused(Bytes(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(cut)), "cut at a boundary");
    // Values are written into single bytes of little-endian numbers. A 1 in the third byte of the
    // image count turns 3 into 65,539, and next index 1 lies below units 1 and 2, which are in
    // use.
    const struct {
        const char* name;
        std::size_t at;
        std::uint8_t value;
    } raised[] = {
        {"free count", 0, 9},
        {"next index below the units", 2, 1},
        {"image count", countAt, 4},
        {"image count past the table", countAt + 2, 1},
        {"stored group count past the data", groupsAt + 1, 0xFF},
        {"queue count past the data", queueAt + 3, 0x10},
    };
    for (const auto& c : raised) {
        Bytes bad = units;
        bad[c.at] = c.value;
        refused(bad, c.name);
    }
    // The undamaged block still loads after all those refusals, so a failed load leaves nothing
    // behind that blocks a later one.
    ASSERT_TRUE(LoadBoth(good));
}

// A unit image whose values no unit holds is refused with its block, so that no loaded unit walks
// from infinity, turns to orient 127, lies dead as 7 or stands in cell 65,535: the walk turns such
// values into integers and indexes.
TEST_F(PlayerSaves, UnitImagesWithValuesNoUnitHoldsAreRefused)
{
    TStrateg& p0 = *world->Player(0);
    p0.GroupManager = std::make_unique<TGroupManager>(0, p0.Nation);
    world->AddUnit(0, testworld::kRifleman, 5, 20);
    const TSavedGame good = SaveBoth();
    // Free count, next index, the u32 count of images, then the image.
    const std::size_t image = 8;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Offsets count from the start of the unit image. NaN has its own cases because each ordered
    // comparison with it is false, so a test for "below the minimum or above the maximum" would
    // let it through. 1e30 is finite, so it needs a real range limit and not just a finiteness
    // check.
    const struct {
        const char* name;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"hit points NaN", 220, FloatBytes(nan)},
        {"x infinite", 28, FloatBytes(inf)},
        {"y far off the map", 32, FloatBytes(1e30f)},
        {"x minus infinity", 28, FloatBytes(-inf)},
        {"a goal far off", 72, FloatBytes(-1e30f)},
        {"orient 127", 108, {127}},
        {"dead 7", 5, {7}},
        {"cell 65535", 60, {0xFF, 0xFF}},
        {"animation 200", 4, {200}},
        {"work 99", 200, {99}},
        {"selected 3", 121, {3}},
        {"height NaN", 36, FloatBytes(nan)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSavedGame s = good;
        std::copy(c.bytes.begin(), c.bytes.end(), s.units[0].begin() + static_cast<std::ptrdiff_t>(image + c.at));
        EXPECT_FALSE(LoadBoth(s));
        EXPECT_TRUE(Logged("a unit's value is out of range")) << Log();
    }
    ASSERT_TRUE(LoadBoth(good));
}

TEST_F(PlayerSaves, TheGroupManagerBlockClampsTheLevel)
{
    TStrateg& p0 = *world->Player(0);
    p0.GroupManager = std::make_unique<TGroupManager>(0, p0.Nation);
    p0.GroupManager->HardLevel = 3;
    TSavedGame s = SaveBoth();
    // The manager follows the empty units block: table (4), count (4), groups (20), queue (4).
    const std::size_t levelAt = 32 + 9;
    ASSERT_EQ(s.units[0][levelAt], 3);
    s.units[0][levelAt] = 7;
    // A level of 7 is brought down to 3 and logged, and the load goes on, unlike a unit value out
    // of range, which refuses the block.
    ASSERT_TRUE(LoadBoth(s));
    EXPECT_EQ(g_Strateg[0]->GroupManager->HardLevel, 3);
    EXPECT_TRUE(Logged("HardLevel>3"));
}

} // namespace

} // namespace player_saves_test
