// A computer player's army with a clear edge ends its enemy: on the sample hills, player 1 is left
// with three workers and nothing to build with, player 0 gets a company of riflemen a march away.
// The army sends them as a group, the group gathers short of the workers, hands the attack to its
// members, goes on against the next worker when one falls, and player 1 leaves the game in its own
// turn once it has no unit left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "game/game_load.h"
#include "game/sample_world_fixture.h"
#include "game/test_hooks.h"
#include "world/combat/house_events.h"
#include "world/movement/group.h"
#include "world/players/game_cycle.h"
#include "world/players/group_manager.h"
#include "world/players/placement.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace army_defeat_test {

namespace {

constexpr std::uint16_t kWorker = 0;
constexpr std::uint16_t kRifleman = 2;
constexpr int kRiflemen = 12;
constexpr int kWorkersLeft = 3;
constexpr int kCycles = 6000;
constexpr int kHallCycles = 3000; // twelve riflemen take about 900

class ArmyDefeatTest : public SampleWorldTest {
protected:
    void SetUp() override
    {
        SampleWorldTest::SetUp();
        saved = GameLoadServices();
        MyPlayer = 0;
        ::setenv("KORVELA_TEST_MISSION", "Data\\Campaigns\\Sample\\Hills.mis", 1);
        ::setenv("KORVELA_TEST_SEED", "1", 1);
        StartTestGame();
        ::unsetenv("KORVELA_TEST_MISSION");
        ::unsetenv("KORVELA_TEST_SEED");
    }
    void TearDown() override
    {
        EndGame(saved);
        MapDeviceTest::TearDown();
    }

    TGameLoadServices saved;
};

TEST_F(ArmyDefeatTest, AnArmyWithAClearEdgeEndsItsEnemy)
{
    ASSERT_GE(g_wNumPlayer, 2);
    TStrateg* attacker = g_Strateg[0];
    TStrateg* defender = g_Strateg[1];
    ASSERT_NE(attacker, nullptr);
    ASSERT_NE(defender, nullptr);
    for (TStrateg* s : {attacker, defender})
        s->Kind = PLAYER_KIND_COMPUTER;
    ASSERT_TRUE(attacker->GroupManager);
    attacker->GroupManager->HardLevel = 2;
    attacker->GroupManager->WarTemplate = 2;
    // The defender keeps three workers and nothing else: no building, no stock to build with.
    int kept = 0;
    for (TUnit* u = defender->FirstUnit; u != nullptr;) {
        TUnit* next = u->m_pNext;
        if (u->Dead == 0 && (u->Type != kWorker || kept++ >= kWorkersLeft)) {
            u->HitPoints = -10.0f;
            RemoveUnitFromGame(u, 0);
        }
        u = next;
    }
    for (std::uint16_t i = 0; g_pHouse[1] != nullptr && i < NumHouse[1]; ++i) {
        THouse& h = g_pHouse[1][i];
        if (h.TypeRecord != nullptr && h.Destroyed == 0) {
            h.HitPoints = -10010.0f;
            DestroyHouse(&h, 255);
        }
    }
    for (TResourcePair& r : defender->Res)
        r = {};
    // The attacker: its own units, and a company of riflemen a march of some 1,800 pixels from
    // the defender's workers (far enough for the army to gather short of them first).
    const TUnit* prey = defender->FirstUnit;
    ASSERT_NE(prey, nullptr);
    int added = 0;
    for (int i = 0; i < 8 * kRiflemen && added < kRiflemen; ++i)
        added += CreateUnitAt(prey->X + 1800.0f + static_cast<float>(40 * (i % 6)), prey->Y + static_cast<float>(30 * (i / 6)),
                              0, kRifleman, 0) != UNIT_NO_INDEX
                     ? 1
                     : 0;
    ASSERT_EQ(added, kRiflemen);

    std::set<std::uint32_t> groups;
    bool handedOver = false;
    for (int c = 0; c < kCycles && defender->Dead == 0; ++c) {
        NetworkFrame();
        for (const TGroup* g : PlayerGroups(0)) {
            groups.insert(g->Id);
            // A member holding one of the defender's units as its target while in its group: the
            // group's attack, handed to its members.
            for (const TUnit* u : g->Slots)
                handedOver = handedOver || (u != nullptr && u->AttackUnit != nullptr && u->AttackUnit->Player == 1);
        }
    }
    EXPECT_NE(defender->Dead, 0) << "player 1 still stands after " << kCycles << " cycles";
    EXPECT_FALSE(groups.empty()) << "the army formed no group";
    EXPECT_TRUE(handedOver) << "no group member took the defender's unit as its target";
    EXPECT_EQ(attacker->Dead, 0);
}

// The sample's choice of who mans buildings: a computer player's garrison sends its machine gunners
// (riflemen only when it has none), and of the two only the machine gunner may go in, so pillboxes,
// bunkers and watchtowers are manned and the riflemen stay with the army. A worker goes in as the
// gold and iron makers and lumber mills take theirs. Each must get inside, not only be sent: the
// order stores the building's map code, and the end of the walk read it as an index, so nobody
// sent into a finished building ever entered it (the makers stood empty and yielded nothing).
TEST_F(ArmyDefeatTest, MachineGunnersAndWorkersGoIntoBuildingsRiflemenStayOut)
{
    constexpr std::uint16_t kMachineGunner = 6;
    ASSERT_GE(g_wNumPlayer, 1);
    THouse* hall = nullptr;
    for (std::uint16_t i = 0; g_pHouse[0] != nullptr && i < NumHouse[0]; ++i)
        if (g_pHouse[0][i].TypeRecord != nullptr && g_pHouse[0][i].Destroyed == 0 && g_pHouse[0][i].HouseType == 6)
            hall = &g_pHouse[0][i];
    ASSERT_NE(hall, nullptr) << "player 0 starts with no town hall";
    ASSERT_GT(hall->TypeRecord->m_Capacity, 0);
    const plat::Point at = CellPixel(hall->X, hall->Y);
    for (const auto& [type, entersHall] :
         {std::pair{kMachineGunner, true}, std::pair{kRifleman, false}, std::pair{kWorker, true}}) {
        SCOPED_TRACE(type);
        TUnit* u = nullptr;
        for (int i = 0; i < 40 && u == nullptr; ++i) {
            const std::uint16_t index = CreateUnitAt(static_cast<float>(at.x) - 300.0f + static_cast<float>(30 * (i % 6)),
                                                     static_cast<float>(at.y) + 250.0f + static_cast<float>(30 * (i / 6)), 0, type, 0);
            u = index != UNIT_NO_INDEX ? g_Strateg[0]->GetUnit(index) : nullptr;
        }
        ASSERT_NE(u, nullptr);
        GoToObject(u, u, hall->Index, 0);
        auto inside = [&] {
            for (std::uint16_t i = 0; hall->Inside != nullptr && i < hall->InsideCount; ++i)
                if (hall->Inside[i] == u)
                    return true;
            return false;
        };
        for (int cycle = 0; cycle < 1500 && !inside(); ++cycle)
            NetworkFrame();
        EXPECT_EQ(inside(), entersHall);
        EXPECT_EQ(u->Work == STAY_IN_HOUSE, entersHall);
    }
}

// The sample balance the armies need to end a war: a beaten player keeps training workers while its
// town hall stands, so a company sent against the hall must bring it down with the grenades it
// carries and those it gets back while it stays (riflemen and grenadiers alike carry three).
TEST_F(ArmyDefeatTest, ACompanyOfRiflemenTakesATownHall)
{
    ASSERT_GE(g_wNumPlayer, 2);
    TStrateg* defender = g_Strateg[1];
    ASSERT_NE(defender, nullptr);
    // Nobody's own choices interfere: no army, no planner.
    for (std::uint8_t p : {0, 1})
        g_Strateg[p]->Kind = PLAYER_KIND_LOCAL;
    THouse* hall = nullptr;
    for (std::uint16_t i = 0; g_pHouse[1] != nullptr && i < NumHouse[1]; ++i)
        if (g_pHouse[1][i].TypeRecord != nullptr && g_pHouse[1][i].Destroyed == 0 && g_pHouse[1][i].HouseType == 6)
            hall = &g_pHouse[1][i];
    ASSERT_NE(hall, nullptr) << "player 1 starts with no town hall";
    // The defender keeps one worker at the far side of the map, so it stays in the game while its
    // hall is attacked and nothing of its own hurts the company.
    TUnit* keeper = nullptr;
    for (int i = 0; i < 40 && keeper == nullptr; ++i) {
        const std::uint16_t index = CreateUnitAt(static_cast<float>(g_MapWidth) * 24.0f - 200.0f - 30.0f * static_cast<float>(i),
                                                 300.0f + 20.0f * static_cast<float>(i), 1, kWorker, 0);
        keeper = index != UNIT_NO_INDEX ? defender->GetUnit(index) : nullptr;
    }
    ASSERT_NE(keeper, nullptr);
    for (TUnit* u = defender->FirstUnit; u != nullptr;) {
        TUnit* next = u->m_pNext;
        if (u->Dead == 0 && u != keeper) {
            u->HitPoints = -10.0f;
            RemoveUnitFromGame(u, 0);
        }
        u = next;
    }
    const plat::Point at = CellPixel(hall->X, hall->Y);
    std::vector<TUnit*> company;
    for (int i = 0; i < 60 && company.size() < kRiflemen; ++i) {
        const std::uint16_t index = CreateUnitAt(static_cast<float>(at.x) - 500.0f + static_cast<float>(40 * (i % 6)),
                                                 static_cast<float>(at.y) + 300.0f + static_cast<float>(30 * (i / 6)), 0, kRifleman, 0);
        if (index != UNIT_NO_INDEX)
            company.push_back(g_Strateg[0]->GetUnit(index));
    }
    ASSERT_EQ(company.size(), static_cast<std::size_t>(kRiflemen));
    ASSERT_TRUE(g_Strateg[0]->GroupManager);
    g_Strateg[0]->GroupManager->FormAttackGroup(company.data(), static_cast<std::uint16_t>(company.size()), at.x, at.y);
    const float full = hall->HitPoints;
    for (int cycle = 0; cycle < kHallCycles && hall->Destroyed == 0; ++cycle)
        NetworkFrame();
    EXPECT_NE(hall->Destroyed, 0) << "the hall stands with " << hall->HitPoints << " of " << full << " hit points after "
                                  << kHallCycles << " cycles";
    EXPECT_EQ(defender->Dead, 0);
}

} // namespace

} // namespace army_defeat_test
