// The group manager: the army's pace by difficulty, the choice of an enemy and of its target, the
// attack groups, the groups it owns and their removal, the guard test of economic buildings, the
// house alarm and the save blocks.
#include "world/players/group_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "core/settings.h"
#include "support/test_world.h"
#include "world/movement/group.h"
#include "world/movement/passability.h"
#include "world/players/game_cycle.h"
#include "world/players/placement.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/world_events.h"

namespace group_manager_test {

namespace {

using testworld::TestWorld;

// The war advisor bytes and the groups are game-wide: each test starts from none of either.
struct ManagerGuard {
    std::uint8_t war[ADVISOR_PLAYERS][ADVISOR_OPTIONS];
    std::uint16_t pathBudget = g_PathBudget;
    ManagerGuard()
    {
        std::memcpy(war, g_WarAdvisorOptions, sizeof war);
        std::memset(g_WarAdvisorOptions, 0, sizeof g_WarAdvisorOptions);
        InitGroups();
    }
    ~ManagerGuard()
    {
        FreeGroups();
        std::memcpy(g_WarAdvisorOptions, war, sizeof war);
        g_PathBudget = pathBudget;
    }
};

TGroupManager& Manager(TestWorld& w, std::uint8_t p)
{
    TStrateg* s = w.Player(p);
    s->GroupManager = std::make_unique<TGroupManager>(p, s->Nation);
    return *s->GroupManager;
}

TEST(GroupManager, ArmyActsFirstOnItsDelayByLevelAndTemplate)
{
    TestWorld w(40, 80);
    ManagerGuard guard;
    const struct {
        std::uint8_t level, war;
        std::uint32_t calls;
    } cases[] = {
        {3, 1, 33}, {2, 1, 66}, {1, 1, 100}, {0, 1, 133}, {3, 2, 33}, {3, 5, 33},
        {3, 3, 166}, {2, 3, 333}, {1, 3, 500}, {0, 3, 666}, {3, 4, 166},
        // Out of range: logged, and paced as the hardest level.
        {9, 1, 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << int(c.level) << " template " << int(c.war));
        TGroupManager& m = Manager(w, 0);
        m.HardLevel = c.level;
        m.WarTemplate = c.war;
        for (std::uint32_t i = 1; i < c.calls; ++i)
            ASSERT_FALSE(m.ArmyThink()) << "call " << i;
        EXPECT_TRUE(m.ArmyThink());
        EXPECT_EQ(m.ArmyCounter, 0u);
    }
    // Template 0 never acts.
    TGroupManager& idle = Manager(w, 0);
    idle.WarTemplate = 0;
    for (int i = 0; i < 1000; ++i)
        ASSERT_FALSE(idle.ArmyThink());
    EXPECT_EQ(ArmyShortDelay(3), 33);
    EXPECT_EQ(ArmyLongDelay(3), 166);
    EXPECT_EQ(ArmyShortDelay(0), 133);
    EXPECT_EQ(ArmyLongDelay(0), 666);
}

TEST(GroupManager, ChooseEnemySkipsTheDeadAndMutualPeaceOnly)
{
    TestWorld w(40, 80, {{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    ManagerGuard guard;
    TGroupManager& m = Manager(w, 0);
    w.Player(1)->Dead = 1;
    w.SetAllies(0, 2, true);
    w.SetAllies(0, 3, true);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(m.ChooseEnemy(), 0) << "no candidate: the own index";
    // Peace one way only is no peace.
    w.Player(3)->Relations[0] = 0;
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(m.ChooseEnemy(), 3);
    w.Player(3)->Relations[0] = w.Player(0)->Relations[3];
    w.Player(0)->Relations[2] = 0;
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(m.ChooseEnemy(), 2);
    // A live enemy at war is chosen; the dead one never.
    w.Player(1)->Dead = 0;
    bool sawOne = false;
    for (int i = 0; i < 40; ++i) {
        const std::uint8_t e = m.ChooseEnemy();
        ASSERT_TRUE(e == 1 || e == 2);
        sawOne = sawOne || e == 1;
    }
    EXPECT_TRUE(sawOne);
}

TEST(GroupManager, AnArmyWithoutEnemiesNeverAttacks)
{
    TestWorld w(40, 80);
    ManagerGuard guard;
    std::memset(g_WarAdvisorOptions, 1, sizeof g_WarAdvisorOptions);
    TGroupManager& m = Manager(w, 0);
    m.HardLevel = 3;
    m.WarTemplate = 4;
    for (int i = 0; i < 3; ++i)
        w.AddUnit(0, testworld::kRifleman, 10 + i, 20)->Work = UNIT_NO_WORK;
    w.AddUnit(1, testworld::kRifleman, 10, 60);
    w.SetAllies(0, 1, true);
    for (int i = 0; i < 2000; ++i)
        m.ArmyThink();
    EXPECT_TRUE(m.Groups().empty());
}

TEST(GroupManager, CreateGroupGrowsByOneWithTheNextId)
{
    TestWorld w(40, 80);
    ManagerGuard guard;
    TGroupManager& m = Manager(w, 0);
    m.NextGroupId = 7;
    ASSERT_TRUE(m.Groups().empty());
    TGroup* a = m.CreateGroup();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(m.Groups().size(), 1u);
    EXPECT_EQ(a->Id, 7u);
    EXPECT_EQ(a->Owner, 0);
    TGroup* b = m.CreateGroup();
    EXPECT_EQ(m.Groups().size(), 2u);
    EXPECT_EQ(b->Id, 8u);
    EXPECT_EQ(m.FindGroupById(7), a);
    EXPECT_EQ(m.FindGroupById(8), b);
    EXPECT_EQ(m.FindGroupById(9), nullptr);
    EXPECT_EQ(FindManagedGroup(0, 8), b);
}

TEST(GroupManager, AGroupOfADeadOwnerGoesFromTheManagerAndEveryUnit)
{
    TestWorld w(40, 80);
    ManagerGuard guard;
    TGroupManager& m = Manager(w, 0);
    m.WarTemplate = 0;
    std::vector<TUnit*> units;
    for (int i = 0; i < 3; ++i) {
        units.push_back(w.AddUnit(0, testworld::kRifleman, 10 + i, 20));
        units.back()->Work = UNIT_NO_WORK;
    }
    TGroup* g = m.CreateGroup();
    g_GroupOrdersUsed = 0;
    g->FormGroup(units.data(), 3, 1, 0, 0, 0, 0, 0, 255, 65535, 1);
    ASSERT_EQ(units[0]->m_pGroup, g);
    // A unit that still points at the group without holding a slot (left behind by an order).
    TUnit* stray = w.AddUnit(0, testworld::kRifleman, 30, 20);
    stray->m_pGroup = g;
    m.Update();
    ASSERT_EQ(m.Groups().size(), 1u) << "a live owner keeps the group";
    w.Player(0)->Dead = 1;
    g->SetBusy(0);
    m.Update();
    EXPECT_TRUE(m.Groups().empty());
    for (TUnit* u : units)
        EXPECT_EQ(u->m_pGroup, nullptr);
    EXPECT_EQ(stray->m_pGroup, nullptr);
    w.Player(0)->Dead = 0;
}

// The group window is the interface's: the manager only tells it, through the cycle's events, that
// the local player's groups changed -- never another player's, and never for a turn that kept them.
TEST(GroupManager, OnlyTheLocalPlayersChangedGroupsTellTheGroupWindow)
{
    TestWorld w(40, 80);
    ManagerGuard guard;
    const std::uint8_t savedLocal = MyPlayer;
    const struct {
        std::uint8_t local;
        bool ownerDies;
        std::size_t events;
    } cases[] = {
        {0, true, 1},  // the local player's group goes: the window is filled again
        {1, true, 0},  // another player's group goes
        {0, false, 0}, // the groups stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "local player " << int(c.local) << (c.ownerDies ? ", owner dies" : ""));
        MyPlayer = c.local;
        TGroupManager& m = Manager(w, 0);
        m.WarTemplate = 0;
        TUnit* u = w.AddUnit(0, testworld::kRifleman, 10, 20);
        u->Work = UNIT_NO_WORK;
        TGroup* g = m.CreateGroup();
        g->FormGroup(&u, 1, 1, 0, 0, 0, 0, 0, 255, 65535, 1);
        g->SetBusy(0);
        w.Player(0)->Dead = c.ownerDies ? 1 : 0;
        TakeWorldEvents();
        m.Update();
        std::size_t told = 0;
        for (const TWorldEvent& e : TakeWorldEvents())
            told += e.kind == TWorldEventKind::GroupsChanged ? 1 : 0;
        EXPECT_EQ(told, c.events);
        w.Player(0)->Dead = 0;
        u->m_pGroup = nullptr;
        InitGroups();
    }
    MyPlayer = savedLocal;
}

TEST(GroupManager, HouseUnprotectedByTypeAndNeighbourhood)
{
    TestWorld w(120, 200);
    ManagerGuard guard;
    Manager(w, 0);
    THouseType& farmType = HouseType(0, 15);
    THouseType& workshop = HouseType(0, 6);
    THouseType& barracks = HouseType(0, 4);
    THouseType& guardPost = HouseType(0, 7);
    THouseType& tower = HouseType(0, 21);
    THouseType& fort = HouseType(0, 1);
    auto add = [&](THouseType& t, std::uint16_t type, std::int32_t x, std::int32_t y) {
        THouse* h = w.AddPlayerHouse(0, x, y, &t);
        h->HouseType = type;
        return h;
    };
    THouse* shop = add(workshop, 6, 30, 40);
    THouse* barrack = add(barracks, 4, 80, 40);
    EXPECT_TRUE(IsHouseUnprotected(shop)) << "economic, alone";
    EXPECT_FALSE(IsHouseUnprotected(barrack)) << "not an economic type";
    THouse* far = add(guardPost, 7, 30 + workshop.m_FootprintCells + 14, 40);
    EXPECT_TRUE(IsHouseUnprotected(shop)) << "a guard beyond 12 cells does not count";
    far->Destroyed = 1;
    THouse* t1 = add(tower, 21, 31, 45);
    EXPECT_TRUE(IsHouseUnprotected(shop)) << "one tower is not enough";
    add(tower, 21, 33, 45);
    EXPECT_FALSE(IsHouseUnprotected(shop)) << "two towers";
    t1->Destroyed = 1;
    EXPECT_TRUE(IsHouseUnprotected(shop)) << "a destroyed tower does not count";
    add(guardPost, 7, 28, 36);
    EXPECT_FALSE(IsHouseUnprotected(shop)) << "a guard post near by";
    // A farm looks 20 cells round.
    THouse* farm = add(farmType, 15, 30, 150);
    EXPECT_TRUE(IsHouseUnprotected(farm));
    add(fort, 1, 30, 150 + farmType.m_FootprintRows + 18);
    EXPECT_FALSE(IsHouseUnprotected(farm)) << "a fort 18 cells below a farm";
    EXPECT_FALSE(IsHouseUnprotected(nullptr));
}

TEST(GroupManager, SaveBlocksReadBackAndAnOutOfRangeLevelIsClamped)
{
    TestWorld w(40, 80);
    ManagerGuard guard;
    TGroupManager& m = Manager(w, 0);
    m.NextGroupId = 12;
    m.ArmyCounter = 5;
    m.WarTemplate = 4;
    m.HardLevel = 3;
    m.AttackPlanned = 1;
    m.PlannedDelay = 6;
    TOfStreamMemory out;
    m.Save(out);
    m.SaveExtra(out);
    TIfStreamMemory in(out.Data(), out.Pos());
    TGroupManager back(0, 0);
    ASSERT_TRUE(back.Load(in));
    ASSERT_TRUE(back.LoadExtra(in));
    EXPECT_EQ(back.NextGroupId, 12u);
    EXPECT_EQ(back.ArmyCounter, 5u);
    EXPECT_EQ(back.WarTemplate, 4);
    EXPECT_EQ(back.HardLevel, 3);
    EXPECT_EQ(back.AttackPlanned, 1);
    EXPECT_EQ(back.PlannedDelay, 6u);
    out.Free();

    // A stored difficulty of 9 plays as 3; a war template above 5 (the war-advisor order and the
    // missions give them) stays as it was saved; a cut block is refused.
    TOfStreamMemory bad;
    bad.WriteU32(0);
    bad.WriteU32(0);
    bad.WriteU8(7);
    bad.WriteU8(9);
    bad.WriteU16(0);
    TIfStreamMemory badIn(bad.Data(), bad.Pos());
    TGroupManager clamped(0, 0);
    ASSERT_TRUE(clamped.Load(badIn));
    EXPECT_EQ(clamped.HardLevel, 3);
    EXPECT_EQ(clamped.WarTemplate, 7);
    TIfStreamMemory cut(bad.Data(), 5);
    TGroupManager refused(0, 0);
    EXPECT_FALSE(refused.Load(cut));
    TIfStreamMemory cutExtra(bad.Data(), 3);
    EXPECT_FALSE(refused.LoadExtra(cutExtra));
    bad.Free();
}

TEST(GroupManager, AnAttackGathersShortOfTheBuildingThenMarchesOnIt)
{
    TestWorld w(60, 240);
    ManagerGuard guard;
    TGroupManager& m = Manager(w, 0);
    THouse* target = w.AddPlayerHouse(1, 30, 200, &HouseType(w.Player(1)->Nation, 6));
    target->HouseType = 6;
    // One far from the rest stays out of the group (the newest unit heads the list and anchors).
    TUnit* straggler = w.AddUnit(0, testworld::kRifleman, 50, 220);
    straggler->Work = UNIT_NO_WORK;
    std::vector<TUnit*> units;
    for (int i = 0; i < 6; ++i) {
        units.push_back(w.AddUnit(0, testworld::kRifleman, 10 + i, 20));
        units.back()->Work = UNIT_NO_WORK;
    }
    std::vector<TUnit*> picked;
    m.PickLandArmy(picked);
    ASSERT_EQ(picked.size(), 6u);
    EXPECT_EQ(std::count(picked.begin(), picked.end(), straggler), 0);
    std::int32_t tx = 0, ty = 0;
    ASSERT_TRUE(m.TargetPoint(1, ARMY_MODE_LAND, tx, ty));
    g_GroupOrdersUsed = 0;
    m.FormAttackGroup(picked.data(), static_cast<std::uint16_t>(picked.size()), tx, ty);
    ASSERT_EQ(m.Groups().size(), 1u);
    const TGroup* g = m.Groups()[0];
    EXPECT_EQ(g->LiveCount, 6);
    for (TUnit* u : units)
        EXPECT_EQ(u->m_pGroup, g);
    // Gathering: 1000 pixels from the building, then the building itself.
    EXPECT_EQ(g->OrderKind, GROUP_ORDER_GO);
    const double d = std::hypot(static_cast<double>(g->OrderX - tx), static_cast<double>(g->OrderY - ty));
    EXPECT_NEAR(d, 1000.0, 50.0);
    EXPECT_EQ(g->DisbandedFlag(), 0);
    EXPECT_GT(g->PathLength(), 0);
    ASSERT_EQ(g->Orders().size(), 1u);
    EXPECT_EQ(g->Orders()[0].kind, GROUP_ORDER_HOUSE);
    EXPECT_EQ(g->Orders()[0].a, 1);
    EXPECT_EQ(g->Orders()[0].b, target->Index);
    EXPECT_GE(g_PathBudget, 30);
}

} // namespace

namespace {

// A building under fire sends the units round it against the nearest unit of a player at war with
// its owner: an ally standing nearer is no attacker.
TEST(GroupManager, TheHouseAlarmPicksTheNearestEnemyNeverAnAlly)
{
    struct Case {
        const char* label;
        bool allied;
        std::uint8_t expected;
    };
    for (const Case c : {Case{"player 2 allied: the enemy further off", true, 1},
                         Case{"player 2 at war too: the nearest", false, 2}}) {
        SCOPED_TRACE(c.label);
        TestWorld w(60, 240, {{0, 0}, {1, 0}, {0, 0}});
        ManagerGuard guard;
        TGroupManager& m = Manager(w, 0);
        w.SetAllies(0, 2, c.allied);
        g_WarAdvisorOptions[0][2] = 1;
        THouse* house = w.AddPlayerHouse(0, 30, 100, &HouseType(w.Player(0)->Nation, 6));
        std::vector<TUnit*> defenders;
        for (int i = 0; i < 3; ++i) {
            defenders.push_back(w.AddUnit(0, testworld::kRifleman, 30 + i, 110));
            defenders.back()->Work = UNIT_NO_WORK;
        }
        TUnit* ally = w.AddUnit(2, testworld::kRifleman, 31, 101);
        TUnit* enemy = w.AddUnit(1, testworld::kRifleman, 40, 130);
        m.OnHouseAttacked(house);
        ASSERT_EQ(m.Groups().size(), 1u);
        const TGroup* g = m.Groups()[0];
        EXPECT_EQ(g->OrderKind, GROUP_ORDER_UNIT);
        EXPECT_EQ(g->OrderA, c.expected);
        EXPECT_EQ(g->OrderB, c.expected == 1 ? enemy->m_Index : ally->m_Index);
    }
}

// The attacker is the nearest unit of all the enemies' lists, walked side by side: of equal
// distances the lowest player's, of one player's the first in its list (the last made), and a list
// longer than the others is walked to its end.
TEST(GroupManager, TheHouseAlarmTakesTheFirstOfTheNearestInPlayerAndListOrder)
{
    struct Placed {
        std::uint8_t player;
        std::int32_t x, y;
    };
    struct Case {
        const char* label;
        std::vector<Placed> units;
        std::size_t expected; // the attacker's place in units
    };
    std::vector<Placed> crowd;
    for (std::int32_t i = 0; i < 30; ++i)
        crowd.push_back({2, 5 + i, 220});
    std::vector<Placed> longList{{2, 31, 102}};
    longList.insert(longList.end(), crowd.begin(), crowd.end());
    longList.push_back({1, 40, 130});
    const Case cases[] = {
        {"two players on one spot: the lower player's", {{2, 35, 110}, {1, 35, 110}, {1, 50, 200}}, 1},
        {"one player's two on one spot: the last made", {{1, 35, 110}, {1, 35, 110}, {2, 50, 200}}, 1},
        {"the first made of a long list", longList, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestWorld w(60, 240, {{0, 0}, {1, 0}, {2, 0}});
        ManagerGuard guard;
        TGroupManager& m = Manager(w, 0);
        g_WarAdvisorOptions[0][2] = 1;
        THouse* house = w.AddPlayerHouse(0, 30, 100, &HouseType(w.Player(0)->Nation, 6));
        for (int i = 0; i < 3; ++i)
            w.AddUnit(0, testworld::kRifleman, 30 + i, 108)->Work = UNIT_NO_WORK;
        std::vector<TUnit*> placed;
        for (const Placed& p : c.units)
            placed.push_back(w.AddUnit(p.player, testworld::kRifleman, p.x, p.y));
        m.OnHouseAttacked(house);
        ASSERT_EQ(m.Groups().size(), 1u);
        const TGroup* g = m.Groups()[0];
        EXPECT_EQ(g->OrderKind, GROUP_ORDER_UNIT);
        EXPECT_EQ(g->OrderA, c.units[c.expected].player);
        EXPECT_EQ(g->OrderB, placed[c.expected]->m_Index);
    }
}

} // namespace

namespace {

// The army's rules: which enemy point it attacks, with how many, how the group is made up and
// sent, and what it leaves alone. Each table holds the choices the army makes where more than one
// would do.

// The next ArmyThink is an acting step whose first draws are these (the mode flag draw, then the
// mode's own draws).
void NextCallActs(TestWorld& w, TGroupManager& m, const std::vector<std::uint16_t>& draws)
{
    const bool slow = m.WarTemplate == 3 || m.WarTemplate == 4;
    m.ArmyCounter = static_cast<std::uint32_t>(slow ? ArmyLongDelay(m.HardLevel) : ArmyShortDelay(m.HardLevel)) - 1;
    w.SetNextRandomValues(draws);
}

// Player 0's manager at a level and war template, with the war advisor's defence and attack
// bytes set.
TGroupManager& AttackingManager(TestWorld& w, std::uint8_t level, std::uint8_t warTemplate)
{
    g_WarAdvisorOptions[0][0] = 1;
    g_WarAdvisorOptions[0][1] = 1;
    TGroupManager& m = Manager(w, 0);
    m.HardLevel = level;
    m.WarTemplate = warTemplate;
    return m;
}

std::vector<TUnit*> Riflemen(TestWorld& w, std::uint8_t p, int n, std::int32_t x, std::int32_t y, int perRow = 10)
{
    std::vector<TUnit*> units;
    for (int i = 0; i < n; ++i) {
        units.push_back(w.AddUnit(p, testworld::kRifleman, x + i % perRow, y + 2 * (i / perRow)));
        units.back()->Work = UNIT_NO_WORK;
    }
    return units;
}

TEST(GroupManager, TheTargetIsTheEnemysUnitNearestTheBaseElseItsLastBuilding)
{
    struct Case {
        const char* label;
        std::vector<std::pair<std::int32_t, std::int32_t>> units; // the enemy's
        bool lastDestroyed;
        int expected; // -1 none, 0.. the unit of that place, 100 + i building i
    };
    const Case cases[] = {
        {"a unit further from the base than the enemy's first building", {{30, 150}, {30, 100}}, false, 1},
        {"no unit: the building with the highest index, not the nearest", {}, false, 101},
        {"no unit, the last building destroyed: the one before it", {}, true, 100},
        {"the nearest unit outside the building area: no target", {{30, 232}}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestWorld w(60, 240);
        ManagerGuard guard;
        TGroupManager& m = Manager(w, 0);
        w.AddPlayerHouse(0, 30, 20, &HouseType(w.Player(0)->Nation, 6))->HouseType = 6; // the base
        THouse* houses[2] = {w.AddPlayerHouse(1, 30, 60, &HouseType(w.Player(1)->Nation, 6)),
                             w.AddPlayerHouse(1, 30, 200, &HouseType(w.Player(1)->Nation, 6))};
        houses[1]->Destroyed = c.lastDestroyed ? 1 : 0;
        std::vector<TUnit*> units;
        for (const auto& [x, y] : c.units)
            units.push_back(w.AddUnit(1, testworld::kRifleman, x, y));
        std::int32_t tx = 0, ty = 0;
        const bool found = m.TargetPoint(1, ARMY_MODE_LAND, tx, ty);
        if (c.expected < 0) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        if (c.expected >= 100) {
            const plat::Point at = CellPixel(houses[c.expected - 100]->X, houses[c.expected - 100]->Y);
            EXPECT_EQ(tx, at.x);
            EXPECT_EQ(ty, at.y);
        } else {
            EXPECT_EQ(tx, static_cast<std::int32_t>(units[c.expected]->X));
            EXPECT_EQ(ty, static_cast<std::int32_t>(units[c.expected]->Y));
        }
    }
    TestWorld w(60, 240);
    ManagerGuard guard;
    std::int32_t tx = 0, ty = 0;
    EXPECT_FALSE(Manager(w, 0).TargetPoint(1, ARMY_MODE_LAND, tx, ty)) << "an enemy with nothing left";
}

// Soldiers and ships cannot reach an aircraft in the air nor a unit inside a building: their target
// is the enemy's nearest unit on the ground, and for one inside a building the building holding it.
// An air attack takes the nearest unit wherever it is.
TEST(GroupManager, AGroundArmyTargetsTheNearestUnitOnTheGroundOrTheBuildingHoldingIt)
{
    enum Expect { kRiflemanFar, kNearUnit, kItsBuilding };
    struct Case {
        const char* label;
        std::uint16_t nearType;
        bool inside;
        std::uint8_t mode;
        Expect expected;
    };
    const Case cases[] = {
        {"an aircraft in the air, a land attack", testworld::kFighter, false, ARMY_MODE_LAND, kRiflemanFar},
        {"an aircraft in the air, a naval attack", testworld::kFighter, false, ARMY_MODE_NAVAL, kRiflemanFar},
        {"an aircraft in the air, an air attack", testworld::kFighter, false, ARMY_MODE_AIR, kNearUnit},
        {"an aircraft in its hangar, a land attack", testworld::kFighter, true, ARMY_MODE_LAND, kItsBuilding},
        {"a machine gunner inside a building", testworld::kMachineGunner, true, ARMY_MODE_LAND, kItsBuilding},
        {"a machine gunner outside", testworld::kMachineGunner, false, ARMY_MODE_LAND, kNearUnit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestWorld w(60, 240);
        ManagerGuard guard;
        TGroupManager& m = Manager(w, 0);
        w.AddPlayerHouse(0, 30, 20, &HouseType(w.Player(0)->Nation, 6))->HouseType = 6; // the base
        THouse* holding = w.AddPlayerHouse(1, 30, 60, &HouseType(w.Player(1)->Nation, 6));
        TUnit* far = w.AddUnit(1, testworld::kRifleman, 30, 150);
        TUnit* nearUnit = w.AddUnit(1, c.nearType, 31, 50);
        ASSERT_NE(far, nullptr);
        ASSERT_NE(nearUnit, nullptr);
        if (c.nearType == testworld::kFighter)
            ASSERT_NE(nearUnit->Basic->m_bAir, 0);
        if (c.inside) {
            nearUnit->Work = STAY_IN_HOUSE;
            nearUnit->House = holding;
        }
        std::int32_t tx = 0, ty = 0;
        ASSERT_TRUE(m.TargetPoint(1, c.mode, tx, ty));
        plat::Point want{static_cast<std::int32_t>(far->X), static_cast<std::int32_t>(far->Y)};
        if (c.expected == kNearUnit)
            want = {static_cast<std::int32_t>(nearUnit->X), static_cast<std::int32_t>(nearUnit->Y)};
        else if (c.expected == kItsBuilding)
            want = CellPixel(holding->X, holding->Y);
        EXPECT_EQ(tx, want.x);
        EXPECT_EQ(ty, want.y);
    }
}

// However few the free soldiers and wherever the enemy stands (across water too), an acting land
// step sends them: the army has no lower bound and does not choose its enemy by walking reach.
TEST(GroupManager, ALandAttackSetsOutWithAnyNumberAgainstTheDrawnEnemy)
{
    struct Case {
        const char* label;
        int soldiers;
        bool waterBetween;
    };
    for (const Case& c : {Case{"one rifleman", 1, false}, Case{"three riflemen beyond a lake", 3, true},
                          Case{"nine riflemen", 9, false}}) {
        SCOPED_TRACE(c.label);
        TestWorld w(60, 240);
        ManagerGuard guard;
        g_WarAdvisorOptions[0][0] = 1;
        g_WarAdvisorOptions[0][1] = 1;
        if (c.waterBetween) {
            for (std::int32_t y = 100; y < 110; ++y)
                for (std::int32_t x = 0; x < 60; ++x)
                    w.SetWater(x, y);
            w.BuildPassMaps();
        }
        TGroupManager& m = Manager(w, 0);
        m.HardLevel = 2;
        m.WarTemplate = 2;
        const std::vector<TUnit*> units = Riflemen(w, 0, c.soldiers, 20, 20);
        TUnit* enemy = w.AddUnit(1, testworld::kRifleman, 30, 200);
        g_GroupOrdersUsed = 0;
        NextCallActs(w, m, {5000, 0}); // 0 % 5: a land attack
        ASSERT_TRUE(m.ArmyThink());
        ASSERT_EQ(m.Groups().size(), 1u);
        const TGroup* g = m.Groups()[0];
        if (c.waterBetween)
            continue; // sent: the group finds no way for its body and hands the order to its members
        EXPECT_EQ(g->LiveCount, c.soldiers);
        for (const TUnit* u : units)
            EXPECT_EQ(u->m_pGroup, g);
        // Far off: gathering first, the attack on the unit queued.
        EXPECT_EQ(g->OrderKind, GROUP_ORDER_GO);
        ASSERT_EQ(g->Orders().size(), 1u);
        EXPECT_EQ(g->Orders()[0].kind, GROUP_ORDER_UNIT);
        EXPECT_EQ(g->Orders()[0].a, 1);
        EXPECT_EQ(g->Orders()[0].b, enemy->m_Index);
    }
}

// The group gathers whenever its first unit stands 1000 pixels or more from the target; nearer,
// it attacks at once.
TEST(GroupManager, AGroupGathersFromAThousandPixelsOff)
{
    struct Case {
        std::int32_t rowsOff; // rows of 24 pixels, in the target's column
        bool gathers;
    };
    for (const Case c : {Case{36, false}, Case{40, false}, Case{42, true}, Case{50, true}, Case{80, true}}) {
        SCOPED_TRACE(testing::Message() << c.rowsOff * 24 << " pixels off");
        TestWorld w(60, 240);
        ManagerGuard guard;
        TGroupManager& m = Manager(w, 0);
        TUnit* enemy = w.AddUnit(1, testworld::kRifleman, 30, 200);
        std::vector<TUnit*> units = Riflemen(w, 0, 1, 30, 200 - c.rowsOff);
        const std::vector<TUnit*> more = Riflemen(w, 0, 2, 31, 200 - c.rowsOff);
        units.insert(units.end(), more.begin(), more.end());
        g_GroupOrdersUsed = 0;
        m.FormAttackGroup(units.data(), 3, static_cast<std::int32_t>(enemy->X), static_cast<std::int32_t>(enemy->Y));
        ASSERT_EQ(m.Groups().size(), 1u);
        const TGroup* g = m.Groups()[0];
        if (c.gathers) {
            EXPECT_EQ(g->OrderKind, GROUP_ORDER_GO);
            const double d = std::hypot(static_cast<double>(g->OrderX - enemy->X), static_cast<double>(g->OrderY - enemy->Y));
            EXPECT_NEAR(d, 1000.0, 50.0);
            ASSERT_EQ(g->Orders().size(), 1u);
            EXPECT_EQ(g->Orders()[0].kind, GROUP_ORDER_UNIT);
            EXPECT_EQ(g->Orders()[0].b, enemy->m_Index);
        } else {
            EXPECT_EQ(g->OrderKind, GROUP_ORDER_UNIT);
            EXPECT_EQ(g->OrderB, enemy->m_Index);
            EXPECT_TRUE(g->Orders().empty());
        }
    }
}

// The attack order follows what stands at the target point, whatever the group's weapons: rifles
// too are sent against a building when the enemy has no unit left.
TEST(GroupManager, TheAttackOrderFollowsTheTargetNotTheWeapons)
{
    constexpr std::uint16_t kFlameThrower = 9;
    struct Case {
        const char* label;
        std::uint16_t soldier;
        bool enemyUnit;
        std::uint8_t order;
    };
    for (const Case& c : {Case{"rifles against a unit", testworld::kRifleman, true, GROUP_ORDER_UNIT},
                          Case{"rifles against the last building", testworld::kRifleman, false, GROUP_ORDER_HOUSE},
                          Case{"flame throwers against a unit", kFlameThrower, true, GROUP_ORDER_UNIT}}) {
        SCOPED_TRACE(c.label);
        TestWorld w(60, 240);
        ManagerGuard guard;
        TGroupManager& m = Manager(w, 0);
        THouse* house = w.AddPlayerHouse(1, 30, 200, &HouseType(w.Player(1)->Nation, 6));
        house->HouseType = 6;
        const TUnit* enemy = c.enemyUnit ? w.AddUnit(1, testworld::kRifleman, 20, 180) : nullptr;
        std::vector<TUnit*> units;
        for (int i = 0; i < 4; ++i) {
            units.push_back(w.AddUnit(0, c.soldier, 24 + i, 20));
            units.back()->Work = UNIT_NO_WORK;
        }
        std::int32_t tx = 0, ty = 0;
        ASSERT_TRUE(m.TargetPoint(1, ARMY_MODE_LAND, tx, ty));
        g_GroupOrdersUsed = 0;
        m.FormAttackGroup(units.data(), 4, tx, ty);
        ASSERT_EQ(m.Groups().size(), 1u);
        const TGroup* g = m.Groups()[0];
        ASSERT_EQ(g->Orders().size(), 1u);
        EXPECT_EQ(g->Orders()[0].kind, c.order);
        EXPECT_EQ(g->Orders()[0].a, 1);
        EXPECT_EQ(g->Orders()[0].b, c.enemyUnit ? enemy->m_Index : house->Index);
    }
}

// Guns are handed to the group like every picked unit, and none is sent alone.
TEST(GroupManager, GunsGoToTheGroupAndAreNotSentAlone)
{
    // A vehicle (a type that closes the way: the tank) joins only a group of its own; the sample's
    // field gun is hauled by its crew and marches with the riflemen.
    struct Case {
        const char* label;
        std::uint16_t type;
        int riflemen;
        std::uint16_t groupSize;
        bool gunInGroup;
    };
    for (const Case& c : {Case{"a tank among riflemen", testworld::kTank, 3, 3, false},
                          Case{"a tank alone", testworld::kTank, 0, 1, true},
                          Case{"a field gun among riflemen", testworld::kFieldGun, 3, 4, true}}) {
        SCOPED_TRACE(c.label);
        TestWorld w(60, 240);
        ManagerGuard guard;
        TGroupManager& m = Manager(w, 0);
        TUnit* enemy = w.AddUnit(1, testworld::kRifleman, 30, 200);
        std::vector<TUnit*> units = Riflemen(w, 0, c.riflemen, 20, 20);
        TUnit* gun = w.AddUnit(0, c.type, 25, 24);
        ASSERT_NE(gun, nullptr);
        gun->Work = UNIT_NO_WORK;
        units.push_back(gun);
        g_GroupOrdersUsed = 0;
        m.FormAttackGroup(units.data(), static_cast<std::uint16_t>(units.size()), static_cast<std::int32_t>(enemy->X),
                          static_cast<std::int32_t>(enemy->Y));
        ASSERT_EQ(m.Groups().size(), 1u);
        EXPECT_EQ(m.Groups()[0]->LiveCount, c.groupSize);
        EXPECT_EQ(gun->m_pGroup != nullptr, c.gunInGroup);
        EXPECT_EQ(gun->AttackUnit, nullptr);
        EXPECT_EQ(gun->HouseAttack, nullptr);
    }
}

// Once sent, a group is its own: an acting step neither dissolves a small one whose order is done
// nor calls a broken one back.
TEST(GroupManager, TheArmyLeavesItsGroupsToThemselves)
{
    struct Case {
        const char* label;
        int members, dead;
        std::uint8_t order;
    };
    for (const Case& c : {Case{"three whose march is done", 3, 0, GROUP_ORDER_NONE},
                          Case{"six attacking, five of them dead", 6, 5, GROUP_ORDER_HOUSE}}) {
        SCOPED_TRACE(c.label);
        TestWorld w(60, 240);
        ManagerGuard guard;
        TGroupManager& m = Manager(w, 0);
        m.HardLevel = 2;
        m.WarTemplate = 1; // defence, with the defence advisor off: the step does nothing else
        THouse* house = w.AddPlayerHouse(1, 30, 200, &HouseType(w.Player(1)->Nation, 6));
        std::vector<TUnit*> units = Riflemen(w, 0, c.members, 20, 20);
        TGroup* g = m.CreateGroup();
        g_GroupOrdersUsed = 0;
        g->FormGroup(units.data(), static_cast<std::uint16_t>(units.size()), 1, 0, 0, 0, 0, 0, 255, 65535, 1);
        for (int i = 0; i < c.dead; ++i) {
            units[i]->Dead = 1;
            g->RemoveUnit(units[i]);
        }
        g->SetBusy(0);
        g->OrderKind = c.order;
        if (c.order == GROUP_ORDER_HOUSE) {
            g->OrderA = 1;
            g->OrderB = house->Index;
        }
        NextCallActs(w, m, {5000});
        ASSERT_TRUE(m.ArmyThink());
        ASSERT_EQ(m.Groups().size(), 1u);
        EXPECT_EQ(g->DisbandedFlag(), 0);
        EXPECT_EQ(g->OrderKind, c.order);
        EXPECT_EQ(g->LiveCount, c.members - c.dead);
    }
}

// On an attack step a group whose order is done (none left, or a move whose path is walked) is formed
// anew against the enemy's living unit nearest to its head, and walks there as a body; a group still
// on its way, or with an order waiting, is left to it, and so is a person's own group when the war
// assistant runs the army.
TEST(GroupManager, AnAttackStepSendsEachDoneGroupAgainstTheEnemyNearestIt)
{
    struct Case {
        const char* label;
        std::uint8_t order;
        bool path;
        bool queued;
        bool person;
        bool sent;
    };
    for (const Case& c : {Case{"its target fell", GROUP_ORDER_NONE, false, false, false, true},
                          Case{"its march is walked", GROUP_ORDER_GO, false, false, false, true},
                          Case{"still marching", GROUP_ORDER_GO, true, false, false, false},
                          Case{"an attack waits in its queue", GROUP_ORDER_NONE, false, true, false, false},
                          Case{"a person's group, the war assistant on", GROUP_ORDER_GO, false, false, true, false}}) {
        SCOPED_TRACE(c.label);
        TestWorld w(60, 240);
        ManagerGuard guard;
        TGroupManager& m = AttackingManager(w, 2, 2);
        if (c.person)
            w.Player(0)->Kind = PLAYER_KIND_LOCAL;
        // The enemy's unit nearest the base is the step's target; the one nearest the group is far
        // from the base, beside the group.
        w.AddUnit(1, testworld::kRifleman, 12, 30);
        TUnit* nearGroup = w.AddUnit(1, testworld::kRifleman, 40, 186);
        std::vector<TUnit*> members = Riflemen(w, 0, 3, 30, 180);
        TGroup* g = m.CreateGroup();
        g_GroupOrdersUsed = 0;
        g->FormGroup(members.data(), 3, 1, 0, 0, 0, 0, 0, 255, 65535, 1);
        g->SetBusy(0);
        g->OrderKind = c.order;
        if (c.path) {
            g->PathX.assign(4, g->SlotX[0]);
            g->PathY.assign(4, g->SlotY[0]);
            g->PathOrient.assign(4, 0);
        }
        if (c.queued)
            g->QueueOrder({GROUP_ORDER_UNIT, 100, 100, 1, 0});
        const std::uint8_t before = g->OrderKind;
        for (TUnit* u : members) {
            u->m_bMaySearch = 1;
            u->m_SearchDelay = 0;
        }
        g_GroupOrdersUsed = 0;
        NextCallActs(w, m, {5000, 0}); // 0 % 5: a land attack
        ASSERT_TRUE(m.ArmyThink());
        ASSERT_EQ(m.Groups().size(), 1u);
        if (!c.sent) {
            EXPECT_EQ(g->OrderKind, before);
            continue;
        }
        // However near, the group walks a path to its target: an attack order given to a group that
        // near would only hand the target to its members, and seven of them crowd a unit.
        EXPECT_EQ(g->OrderKind, GROUP_ORDER_UNIT);
        EXPECT_EQ(g->OrderA, 1);
        EXPECT_EQ(g->OrderB, nearGroup->m_Index);
        EXPECT_GT(g->PathLength(), 0);
        for (TUnit* u : members)
            EXPECT_EQ(u->m_pGroup, g);
    }
}

// A done group is sent against a unit it can reach: one inside a building is attacked through the
// building holding it, a ground group passes over an aircraft in the air, and so does a group of
// bombers, whose bombs fall to the ground; fighters take it.
TEST(GroupManager, ADoneGroupGoesForTheBuildingHoldingItsTargetAndPassesOverAircraft)
{
    enum Expect { kTheRifleman, kTheBuilding, kTheAircraft };
    struct Case {
        const char* label;
        std::uint16_t memberType;
        std::uint16_t nearType;
        bool inside;
        Expect expected;
    };
    const Case cases[] = {
        {"a machine gunner inside a building", testworld::kRifleman, testworld::kMachineGunner, true, kTheBuilding},
        {"an aircraft in the air", testworld::kRifleman, testworld::kFighter, false, kTheRifleman},
        {"an aircraft in its hangar", testworld::kRifleman, testworld::kFighter, true, kTheBuilding},
        {"bombers, an aircraft in the air", testworld::kBomber, testworld::kFighter, false, kTheRifleman},
        {"fighters, an aircraft in the air", testworld::kFighter, testworld::kFighter, false, kTheAircraft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestWorld w(60, 240);
        ManagerGuard guard;
        TGroupManager& m = AttackingManager(w, 2, 2);
        w.AddUnit(1, testworld::kRifleman, 12, 30); // the step's target, by the base
        THouse* holding = w.AddPlayerHouse(1, 36, 196, &HouseType(w.Player(1)->Nation, 6));
        TUnit* nearUnit = w.AddUnit(1, c.nearType, 32, 184);
        TUnit* rifleman = w.AddUnit(1, testworld::kRifleman, 44, 170);
        ASSERT_NE(nearUnit, nullptr);
        if (c.inside) {
            nearUnit->Work = STAY_IN_HOUSE;
            nearUnit->House = holding;
        } else if (c.nearType == testworld::kFighter) {
            nearUnit->Height = 300.0f;
        }
        std::vector<TUnit*> members;
        for (int i = 0; i < 3; ++i) {
            members.push_back(w.AddUnit(0, c.memberType, 30 + i, 180));
            ASSERT_NE(members.back(), nullptr);
            members.back()->Work = UNIT_NO_WORK;
        }
        TGroup* g = m.CreateGroup();
        g_GroupOrdersUsed = 0;
        g->FormGroup(members.data(), 3, 1, 0, 0, 0, 0, 0, 255, 65535, 1);
        g->SetBusy(0);
        g->OrderKind = GROUP_ORDER_NONE;
        g_GroupOrdersUsed = 0;
        NextCallActs(w, m, {5000, 0}); // 0 % 5: a land attack
        ASSERT_TRUE(m.ArmyThink());
        if (c.expected == kTheBuilding) {
            EXPECT_EQ(g->OrderKind, GROUP_ORDER_HOUSE);
            EXPECT_EQ(g->OrderB, holding->Index);
        } else {
            EXPECT_EQ(g->OrderKind, GROUP_ORDER_UNIT);
            EXPECT_EQ(g->OrderB, c.expected == kTheAircraft ? nearUnit->m_Index : rifleman->m_Index);
        }
        EXPECT_EQ(g->OrderA, 1);
    }
}

// A plan (the hardest level) only holds the acting steps back while its delay runs; once spent,
// the step keeps the mode it drew, and an attack of too few units keeps the plan for the next step.
TEST(GroupManager, APlannedAttackKeepsTheStepsMode)
{
    struct Case {
        const char* label;
        std::uint8_t warTemplate;
        std::uint32_t delay;
        int soldiers;
        bool attacks;
        std::uint8_t planAfter;
        std::uint32_t delayAfter;
    };
    const Case cases[] = {
        {"spent on a defence step: no attack", 1, 0, 60, false, 0, 0},
        {"spent on a land step: the attack", 2, 0, 60, true, 0, 0},
        {"spent on a land step with too few: kept", 2, 0, 3, false, 1, 0},
        {"a delay left: only counted down", 2, 3, 60, false, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestWorld w(60, 240);
        ManagerGuard guard;
        TGroupManager& m = AttackingManager(w, 3, c.warTemplate);
        m.AttackPlanned = 1;
        m.PlannedDelay = c.delay;
        Riflemen(w, 0, c.soldiers, 10, 20);
        w.AddUnit(1, testworld::kRifleman, 30, 200);
        g_GroupOrdersUsed = 0;
        // The mode flag draw, a land draw (template 2), no change of template; template 1 draws
        // no mode.
        NextCallActs(w, m, c.warTemplate == 1 ? std::vector<std::uint16_t>{5000} : std::vector<std::uint16_t>{5000, 0, 0});
        ASSERT_TRUE(m.ArmyThink());
        EXPECT_EQ(m.Groups().size(), c.attacks ? 1u : 0u);
        EXPECT_EQ(m.AttackPlanned, c.planAfter);
        EXPECT_EQ(m.PlannedDelay, c.delayAfter);
    }
}

// A held unit (a ship sent out of its port) is never picked; aircraft and ships are picked out of
// the groups they are in, land units only when free.
TEST(GroupManager, PickingSkipsHeldUnitsAndTakesAircraftAndShipsFromTheirGroups)
{
    struct Case {
        const char* label;
        std::uint16_t type;
        bool held, grouped, picked;
    };
    const Case cases[] = {
        {"a held rifleman", testworld::kRifleman, true, false, false},
        {"a rifleman in a group", testworld::kRifleman, false, true, false},
        {"a free rifleman", testworld::kRifleman, false, false, true},
        {"a held fighter", testworld::kFighter, true, false, false},
        {"a fighter in a group", testworld::kFighter, false, true, true},
        {"a held destroyer", testworld::kDestroyer, true, false, false},
        {"a destroyer in a group", testworld::kDestroyer, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestWorld w(60, 240);
        ManagerGuard guard;
        TGroupManager& m = Manager(w, 0);
        TUnit* u = w.AddUnit(0, c.type, 20, 20);
        ASSERT_NE(u, nullptr);
        u->Work = UNIT_NO_WORK;
        u->m_bHold = c.held ? 1 : 0;
        TGroup* other = c.grouped ? m.CreateGroup() : nullptr;
        u->m_pGroup = other;
        std::vector<TUnit*> out;
        if (c.type == testworld::kRifleman) {
            m.PickLandArmy(out);
        } else if (c.type == testworld::kFighter) {
            m.PickAircraft(out);
        } else {
            w.SetNextRandomValues({0}); // the anchor's 1-in-3 draw taken
            m.PickWarships(out);
        }
        EXPECT_EQ(out.size(), c.picked ? 1u : 0u);
        u->m_pGroup = nullptr;
    }
}

// A building under fire calls every fighting unit round it to its defence, members of a group too:
// they leave their group for the defence.
TEST(GroupManager, TheHouseAlarmTakesGroupMembersToo)
{
    TestWorld w(60, 240);
    ManagerGuard guard;
    TGroupManager& m = Manager(w, 0);
    g_WarAdvisorOptions[0][2] = 1;
    THouse* house = w.AddPlayerHouse(0, 30, 100, &HouseType(w.Player(0)->Nation, 6));
    // In the building's column, below it: within the alarm's reach.
    Riflemen(w, 0, 2, 30, 110, 1);
    std::vector<TUnit*> grouped = Riflemen(w, 0, 2, 30, 114, 1);
    TGroup* old = m.CreateGroup();
    g_GroupOrdersUsed = 0;
    old->FormGroup(grouped.data(), 2, 1, 0, 0, 0, 0, 0, 255, 65535, 1);
    ASSERT_EQ(old->LiveCount, 2);
    w.AddUnit(1, testworld::kRifleman, 40, 130);
    g_GroupOrdersUsed = 0;
    m.OnHouseAttacked(house);
    ASSERT_EQ(m.Groups().size(), 2u);
    const TGroup* g = m.Groups()[1];
    EXPECT_EQ(g->SlotCount, 4);
    EXPECT_EQ(old->LiveCount, 0);
    for (const TUnit* u : grouped)
        EXPECT_NE(u->m_pGroup, old);
}

} // namespace

} // namespace group_manager_test
