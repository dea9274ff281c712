// The goal events of kinds 15 to 19 are raised where the game does what they wait for: a group
// order, a unit going into or out of a building, a spread move, and the player's unit update that
// takes a unit out or brings a building down (demolishing raises the building's event too). Each
// raises its own event only, for the acting player only, and a goal of its kind is then reached.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "movement/path_world.h"
#include "ui/command_handlers.h"
#include "ui/ingame/mission_goals.h"
#include "world/combat/effects.h"
#include "world/movement/group.h"
#include "world/movement/group_selection.h"
#include "world/players/command.h"
#include "world/players/game_cycle.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_queue.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/world_events.h"

namespace mission_events_test {

namespace {

using testworld::CellCentre;

// Each case builds its own world on the stack, so units, groups, commands and raised events end
// with the case. The constructor sets the globals that orders and goals read, and the destructor
// empties or restores them for the tests that follow.
class EventWorld : public pathtest::PathWorld {
public:
    EventWorld()
        : PathWorld(60, 160)
    {
        InitGroups();
        g_GroupOrderBudget = 1;
        // The count is a global that outlives the world, so it starts from 0 here and is cleared
        // again in the destructor; otherwise an order given in one case would still count in the
        // next.
        g_GroupOrdersUsed = 0;
        MyPlayer = 0;
        type.m_FootprintRows = 1;
        type.m_FootprintCells = 1;
        type.m_HitPoints = 100;
        saved = MissionGoalServices();
    }
    // This body runs before PathWorld's own destructor, so the selection and groups let go of the
    // units while the world still stands. Commands left waiting for player 0 are taken off the
    // player and freed here.
    ~EventWorld()
    {
        ClearSelection(0);
        FreeGroups();
        FreeHeapList(Player(0)->TakeCommands());
        g_GroupOrdersUsed = 0;
        MissionGoalServices() = saved;
        // What the goals showed is no test's here.
        TakeWorldEvents();
    }
    // Puts idle riflemen of player 0 side by side and selects them: Select(10, 20, 3) fills cells
    // (10, 20), (11, 20) and (12, 20). The order of the returned units is the order of selection.
    std::vector<TUnit*> Select(std::int32_t x0, std::int32_t y0, int count)
    {
        std::vector<TUnit*> units;
        for (int i = 0; i < count; ++i) {
            TUnit* u = AddUnit(0, testworld::kRifleman, x0 + i, y0);
            u->Work = UNIT_NO_WORK;
            AddUnitToSelection(0, u);
            units.push_back(u);
        }
        return units;
    }
    // Every call adds another building at the same cell, so a case calls it once and keeps the
    // pointer. The building refers to this world's type, which gives it one cell and 100 hit
    // points.
    THouse* House(std::uint8_t player = 0)
    {
        THouse* h = AddPlayerHouse(player, 30, 60, &type);
        h->Capacity = 4;
        return h;
    }
    void Go(std::int32_t cellX, std::int32_t cellY)
    {
        const testworld::TPixel goal = CellCentre(cellX, cellY);
        SelectedUnitsGo(0, static_cast<std::int32_t>(goal.x), static_cast<std::int32_t>(goal.y));
    }

    THouseType type;
    TMissionGoalServices saved;
};

// A plain TEST rather than a fixture test, because the world has to be rebuilt for each case
// inside the loop.
TEST(MissionEvents, EachEventIsRaisedWhereTheGameDoesWhatItWaitsFor)
{
    struct TCase {
        const char* name;
        std::uint16_t kind;
        std::uint8_t event;
        std::function<void(EventWorld&)> act;
    };
    const TCase cases[] = {
        {"a group order", 15, MISSION_EVENT_GROUP_ORDER,
         [](EventWorld& w) {
             // The same three units are selected and formed into a group, which makes the move a
             // group order. The spread move case below selects two units without a group and must
             // raise a different event.
             std::vector<TUnit*> units = w.Select(10, 20, 3);
             TGroup* g = NewGroup(0);
             g->FormGroup(units.data(), static_cast<std::uint16_t>(units.size()), 1, 0, 0, 0, 0, 0, 255, 65535, 0);
             w.Go(30, 120);
         }},
        {"a unit goes into a building", 16, MISSION_EVENT_HOUSE_UNIT,
         [](EventWorld& w) {
             TUnit* u = w.AddUnit(0, testworld::kRifleman, 30, 62);
             ASSERT_TRUE(PutUnitInHouse(u, w.House()));
         }},
        {"a unit comes out of a building", 16, MISSION_EVENT_HOUSE_UNIT,
         [](EventWorld& w) {
             TUnit* u = w.AddUnit(0, testworld::kRifleman, 30, 62);
             THouse* h = w.House();
             ASSERT_TRUE(PutUnitInHouse(u, h));
             // Going in raises the same event as coming out. Clearing it here means that the value
             // checked after the case can come only from GetUnitOutOfHouse.
             w.Player(0)->MissionEvents = 0;
             GetUnitOutOfHouse(h, u);
             ASSERT_EQ(h->InsideCount, 0);
         }},
        {"a spread move", 17, MISSION_EVENT_SPREAD_MOVE,
         [](EventWorld& w) {
             w.Select(10, 20, 2);
             w.Go(30, 120);
         }},
        {"the unit update takes a unit out", 18, MISSION_EVENT_UNIT_UPDATE,
         [](EventWorld& w) {
             w.Select(10, 20, 1);
             PlayerUnitsUpdate(0);
         }},
        {"the unit update brings a building down", 19, MISSION_EVENT_UNIT_UPDATE2,
         [](EventWorld& w) {
             THouse* h = w.House();
             h->Selected = 1;
             // The building is selected and has 40 of its 100 hit points left, and a single update
             // must destroy it. The assertion confirms that before the event is compared.
             h->HitPoints = 40.0f;
             PlayerUnitsUpdate(0);
             ASSERT_NE(h->Destroyed, 0);
         }},
        {"demolishing a building", 19, MISSION_EVENT_UNIT_UPDATE2,
         [](EventWorld& w) {
             THouse* h = w.House();
             ToggleHouseFireMode(h);
             ASSERT_NE(h->Destroyed, 0);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EventWorld w;
        for (std::uint8_t p = 0; p < 2; ++p) {
            w.Player(p)->MissionEvents = 0;
            w.Player(p)->MissionStage = 1;
            // A goal of the case's kind for both players.
            TStrateg& s = *w.Player(p);
            // All bytes start at zero, so the fields not set below mean no prerequisites, no time
            // limit and not done. The record object writes straight into these bytes, which is how
            // the goal pass sees the values.
            s.Conditions.assign(GOAL_RECORD_SIZE, 0);
            s.ConditionCount = 1;
            TGoalRecord g(PlayerGoal(s, 0));
            g.SetU8(GOAL_NUMBER, 1);
            g.SetU8(GOAL_STAGE, 1);
            g.SetU16(GOAL_KIND, c.kind);
        }
        // A pass before anything happens must leave the goal open; without it, a kind that is
        // always true would go unnoticed.
        EXPECT_FALSE(MissionTimerDialog(0));
        EXPECT_EQ(TGoalRecord(PlayerGoal(*w.Player(0), 0)).U8(GOAL_DONE), 0) << "nothing happened yet";
        // An assertion that fails inside a case returns from its lambda alone, and the checks
        // below still run.
        c.act(w);
        // The whole value is compared, not one bit of it, so a case that raises a second event
        // besides its own fails.
        EXPECT_EQ(w.Player(0)->MissionEvents, c.event);
        EXPECT_EQ(w.Player(1)->MissionEvents, 0) << "another player's event";
        EXPECT_FALSE(MissionTimerDialog(0));
        EXPECT_FALSE(MissionTimerDialog(1));
        EXPECT_EQ(TGoalRecord(PlayerGoal(*w.Player(0), 0)).U8(GOAL_DONE), 1);
        EXPECT_EQ(TGoalRecord(PlayerGoal(*w.Player(1), 0)).U8(GOAL_DONE), 0);
    }
}

} // namespace

} // namespace mission_events_test
