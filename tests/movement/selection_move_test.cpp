#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/random_table.h"
#include "movement/path_world.h"
#include "scene/map_view.h"
#include "world/combat/explosions.h"
#include "world/combat/unit_events.h"
#include "world/combat/work_states.h"
#include "world/movement/group.h"
#include "world/movement/group_selection.h"
#include "world/players/command.h"
#include "world/players/game_cycle.h"
#include "world/players/selection.h"
#include "world/players/sim_checksum.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"

namespace selection_move_test {

namespace {

using pathtest::PathWorld;
using testworld::CellCentre;

class SelectionWorld : public PathWorld {
public:
    SelectionWorld() : PathWorld(60, 160)
    {
        InitGroups();
        g_GroupOrderBudget = 1;
        g_GroupOrdersUsed = 0;
        MyPlayer = 0;
    }
    ~SelectionWorld()
    {
        ClearSelection(0);
        FreeGroups();
        FreeHeapList(Player(0)->TakeCommands());
        g_GroupOrdersUsed = 0;
    }
    std::vector<TUnit*> Select(std::int32_t x0, std::int32_t y0, int count, int perRow)
    {
        std::vector<TUnit*> units;
        for (int i = 0; i < count; ++i) {
            TUnit* u = AddUnit(0, testworld::kRifleman, x0 + i % perRow, y0 + 2 * (i / perRow));
            u->Work = UNIT_NO_WORK;
            AddUnitToSelection(0, u);
            units.push_back(u);
        }
        return units;
    }
};

// The crowd's layout: k = truncated sqrt(count) columns, 2b + 1 apart, shifted by the same draw
// on both axes; two table values per unit.
TEST(SelectedUnitsGo, UngroupedUnitsSpreadInAGridRoundThePoint)
{
    SelectionWorld w;
    std::vector<TUnit*> units = w.Select(10, 20, 4, 2);
    const std::int32_t b = units[0]->Basic->CrushSize;
    const testworld::TPixel goal = CellCentre(30, 100);
    const std::int32_t gx = static_cast<std::int32_t>(goal.x);
    const std::int32_t gy = static_cast<std::int32_t>(goal.y);
    const std::uint16_t start = g_RandIndex;
    // The list is the selection's order: the newest first.
    std::vector<TUnit*> listed;
    for (TSelectionNode* n = w.Player(0)->SelectionHead; n != nullptr; n = n->next)
        listed.push_back(n->unit);
    SelectedUnitsGo(0, gx, gy);
    EXPECT_EQ(static_cast<std::uint16_t>(g_RandIndex - start), 8);
    const std::int32_t k = 2;
    const float s = static_cast<float>(2 * b + 1);
    const float h = static_cast<float>(b + 1) * 0.5f;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const float j = static_cast<float>(g_RandTable[static_cast<std::uint16_t>(start + 2 * i)] % (b + 1));
        const float ex = static_cast<float>(gx) + h - j + static_cast<float>(i % k) * s - static_cast<float>((b + 1) * k);
        const float ey = static_cast<float>(gy) + h - j + static_cast<float>(i / k) * s - static_cast<float>((b + 1) * k);
        EXPECT_NEAR(listed[i]->GoalX, ex, 1.0f);
        EXPECT_NEAR(listed[i]->GoalY, ey, 1.0f);
    }
}

// A group gets one order; the ungrouped units still spread. A single unit goes to the point itself.
TEST(SelectedUnitsGo, AGroupIsOrderedOnceAndASingleUnitGoesStraight)
{
    SelectionWorld w;
    std::vector<TUnit*> grouped = w.Select(10, 20, 10, 5);
    TGroup* g = NewGroup(0);
    g->FormGroup(grouped.data(), static_cast<std::uint16_t>(grouped.size()), 1, 0, 0, 0, 0, 0, 255, 65535, 0);
    ASSERT_EQ(g->LiveCount, 10);
    TUnit* alone = w.Select(20, 20, 1, 1)[0];
    g_GroupOrdersUsed = 0;
    const testworld::TPixel goal = CellCentre(30, 120);
    SelectedUnitsGo(0, static_cast<std::int32_t>(goal.x), static_cast<std::int32_t>(goal.y));
    EXPECT_EQ(g->OrderKind, GROUP_ORDER_GO);
    EXPECT_EQ(g->OrderA, 255);
    EXPECT_GT(g->PathLength(), 0) << "the group walks one formation path";
    EXPECT_EQ(g->LiveCount, 10) << "a group not in formation mode keeps its members";
    EXPECT_NEAR(alone->GoalX, goal.x, 1.0f);
    EXPECT_NEAR(alone->GoalY, goal.y, 1.0f);
}

// A move to open ground holds the units' search for 300 cycles in the search delay, which the walk
// counts down and which then lets them search again (an attack frees it at once: HoldPosition). The
// walk's wait counter and the first countdown are not the order's.
TEST(SelectedUnitsGo, AMoveHoldsTheSearchInTheSearchDelay)
{
    SelectionWorld w;
    TUnit* u = w.Select(10, 20, 1, 1)[0];
    struct Case {
        const char* label;
        std::uint8_t maySearchBefore;
        std::uint16_t delay;
    };
    const Case cases[] = {
        {"a unit free to search is held", 1, 300},
        {"a unit already held keeps its delay", 0, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        u->m_bMaySearch = c.maySearchBefore;
        u->m_SearchDelay = 17;
        u->WaitCount = 0;
        u->m_FirstCountdown = 5;
        const testworld::TPixel goal = CellCentre(30, 100);
        SelectedUnitsGo(0, static_cast<std::int32_t>(goal.x), static_cast<std::int32_t>(goal.y));
        EXPECT_EQ(u->m_bMaySearch, 0);
        EXPECT_EQ(u->m_SearchDelay, c.delay);
        EXPECT_EQ(u->WaitCount, 0);
        EXPECT_EQ(u->m_FirstCountdown, 5);
    }
}

// Open ground is a move; a building of an enemy is attacked; one of a player at peace both ways is
// walked to like open ground.
TEST(SelectedUnitsGo, ABuildingIsAttackedOnlyWhenItsOwnerIsAnEnemy)
{
    SelectionWorld w;
    std::vector<TUnit*> grouped = w.Select(10, 20, 6, 3);
    TGroup* g = NewGroup(0);
    g->FormGroup(grouped.data(), static_cast<std::uint16_t>(grouped.size()), 1, 0, 0, 0, 0, 0, 255, 65535, 0);
    THouseType type;
    type.m_FootprintRows = 1;
    type.m_FootprintCells = 1;
    THouse* h = w.AddPlayerHouse(1, 30, 110, &type);
    ASSERT_NE(h, nullptr);
    // The point seen over the building's cell: the map is drawn with its heights.
    testworld::TPixel at = CellCentre(30, 110);
    for (float lift = 0.0f; lift < 200.0f; lift += 1.0f) {
        plat::Point seen;
        GetCellFromPoint(at.x, CellCentre(30, 110).y - lift, seen);
        if (seen.x == 30 && seen.y == 110) {
            at.y = CellCentre(30, 110).y - lift;
            break;
        }
    }
    for (bool allies : {false, true}) {
        SCOPED_TRACE(allies);
        w.SetAllies(0, 1, allies);
        g_GroupOrdersUsed = 0;
        g->OrderKind = GROUP_ORDER_NONE;
        g->OrderA = 0;
        g->OrderB = 0;
        SelectedUnitsGo(0, static_cast<std::int32_t>(at.x), static_cast<std::int32_t>(at.y));
        // The building lies within the group's reach: its attack goes on to the members at once,
        // and the group keeps the building it was given.
        EXPECT_EQ(g->OrderKind, allies ? GROUP_ORDER_GO : GROUP_ORDER_NONE);
        if (!allies) {
            EXPECT_EQ(g->OrderA, 1);
            EXPECT_EQ(g->OrderB, h->Index);
        }
    }
}

} // namespace

namespace {

// The game after a move order to open ground, with the given machine's player as the local one.
std::uint64_t GameAfterAGroundOrder(std::uint8_t localPlayer)
{
    SelectionWorld w;
    ini_explo();
    MyPlayer = localPlayer;
    w.Select(10, 20, 4, 2);
    const testworld::TPixel goal = CellCentre(30, 100);
    SelectedUnitsGo(0, static_cast<std::int32_t>(goal.x), static_cast<std::int32_t>(goal.y));
    const std::uint64_t sum = SimulationChecksum();
    ExplosionsFree();
    MyPlayer = 0;
    return sum;
}

} // namespace

// Every machine of a network game runs the order; only the one whose player gave it shows the
// goal's arrows, and the game must be the same on all of them.
TEST(SelectedUnitsGo, TheGameIsTheSameWhicheverPlayerIsLocal)
{
    const std::uint64_t given = GameAfterAGroundOrder(0);
    EXPECT_EQ(GameAfterAGroundOrder(1), given);
    EXPECT_EQ(GameAfterAGroundOrder(5), given);
}

} // namespace selection_move_test
