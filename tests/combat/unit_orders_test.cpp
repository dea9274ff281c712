/*
 * Gives single units their orders on a small built map and checks what an order writes into the
 * unit: its goal, its work, its remembered target and whether it halts. The usual path is to build
 * an OrdersWorld, place a unit by cell, set its work by hand, call one order function and read the
 * unit back at once, with no unit walk in between. The table tests build a new world per case, so
 * no goal or work left by one case can pass for the result of the next. Two tests look elsewhere:
 * one at the random table's index, one at the exact bits of a building's centre.
 */
#include "world/combat/unit_orders.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/random_table.h"
#include "orders_world.h"
#include "world/combat/house_events.h"
#include "world/combat/unit_events.h"
#include "world/combat/work_states.h"
#include "world/map/trenches.h"
#include "world/movement/path_follow.h"
#include "world/units/unit_lists.h"

namespace unit_orders_test {

namespace {

using orderstest::OrdersWorld;
using testworld::CellCentre;
using testworld::TPixel;

// The work is set by hand because the orders below branch on it. The two flags are written through
// Basic, so they go into the type record and not into the unit itself.
TUnit* Soldier(OrdersWorld& w, std::uint8_t player, std::int32_t x, std::int32_t y)
{
    TUnit* u = w.AddUnit(player, testworld::kRifleman, x, y);
    u->Work = UNIT_NO_WORK;
    // Riflemen enter buildings and attack them.
    u->Basic->m_ParamFlags[0] = 1;
    u->Basic->m_ParamFlags[1] = 1;
    return u;
}

TEST(UnitOrders, GoToPointRefusesSheltersRidersAndBusyAircraft)
{
    struct Case {
        const char* label;
        std::uint16_t type;
        std::uint8_t work;
        std::uint8_t hold;
        bool taken;
    };
    // In the held row the work is UNIT_NO_WORK before and after, so there the goal alone can show
    // that the order was refused.
    const Case cases[] = {
        {"ground, idle", testworld::kRifleman, UNIT_NO_WORK, 0, true},
        {"ground, in a building", testworld::kRifleman, STAY_IN_HOUSE, 0, false},
        {"ground, riding", testworld::kRifleman, WORK_UNIT_TRANSPORTED, 0, false},
        {"ground, leaving a building", testworld::kRifleman, UNIT_WORK_LEAVE_HOUSE, 0, false},
        {"aircraft, idle", testworld::kFighter, UNIT_NO_WORK, 0, true},
        {"aircraft, taking off", testworld::kFighter, UNIT_WORK_AIR_START, 0, false},
        {"aircraft, landing", testworld::kFighter, WORK_AIR_LANDING, 0, false},
        {"aircraft, held", testworld::kFighter, UNIT_NO_WORK, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OrdersWorld w;
        TUnit* u = w.AddUnit(0, c.type, 20, 40);
        u->Work = c.work;
        u->m_bHold = c.hold;
        const TPixel to = CellCentre(22, 40);
        GoToPoint(u, to.x, to.y, 0);
        // The goal lies two columns from the unit's cell, so a goal equal to it can be read as an
        // accepted order.
        EXPECT_EQ(u->GoalX == to.x, c.taken);
        // A refusal must leave the work as it stood: an aircraft taking off keeps
        // UNIT_WORK_AIR_START, or its take-off would be cut short by the order.
        EXPECT_EQ(u->Work, c.taken ? UNIT_NO_WORK : c.work);
    }
}

TEST(UnitOrders, AMoveToAMapPointLooksAtWhatStandsThere)
{
    enum class There { Ground, EnemyHouse, AlliedHouse, OwnHouse, Trench };
    struct Case {
        const char* label;
        There there;
    };
    for (const Case& c : {Case{"ground", There::Ground}, Case{"enemy building", There::EnemyHouse},
                          Case{"allied building", There::AlliedHouse}, Case{"own building", There::OwnHouse},
                          Case{"trench", There::Trench}}) {
        SCOPED_TRACE(c.label);
        OrdersWorld w;
        // Player 2 becomes an ally of player 0 while player 1 gets no such tie, which is what sets
        // the two foreign buildings apart.
        w.SetAllies(0, 2, true);
        TUnit* u = Soldier(w, 0, 14, 40);
        THouse* h = nullptr;
        TPixel at = CellCentre(24, 40);
        if (c.there == There::EnemyHouse || c.there == There::AlliedHouse || c.there == There::OwnHouse) {
            const std::uint8_t owner = c.there == There::EnemyHouse ? 1 : c.there == There::AlliedHouse ? 2 : 0;
            h = w.AddHouse(owner, 24, 40);
        } else if (c.there == There::Trench) {
            w.AddTrench(24, 40, true);
        }
        // The same order goes to the same point in all five cases, so the outcome depends on what
        // occupies the cell alone. The 77 is a marker that shows whether the caller's object
        // number survives.
        SendUnitToMapPoint(u, at.x, at.y, WORK_OWN_WAY, 77);
        switch (c.there) {
        // A trench in the cell changes nothing: requested work, object number and goal are kept as
        // for bare ground.
        case There::Ground:
        case There::Trench:
            EXPECT_EQ(u->Work, WORK_OWN_WAY);
            EXPECT_EQ(u->WorkObject, 77);
            EXPECT_EQ(u->GoalX, at.x);
            EXPECT_EQ(u->HouseAttack, nullptr);
            break;
        // The requested work is given up for an attack, and the search delay of at least 60 keeps
        // the unit from looking for another target straight away.
        case There::EnemyHouse:
            EXPECT_EQ(u->HouseAttack, h);
            EXPECT_EQ(u->PlayerHouseAttack, 1);
            EXPECT_EQ(u->Work, UNIT_NO_WORK);
            EXPECT_GE(u->m_SearchDelay, 60);
            break;
        // An ally's building is no target and no shelter here. The unit keeps the requested work
        // and is not halted.
        case There::AlliedHouse:
            EXPECT_EQ(u->HouseAttack, nullptr);
            EXPECT_EQ(u->Work, WORK_OWN_WAY);
            EXPECT_EQ(u->Halted, 0);
            break;
        // For the unit's own building the goal is the exit point, not the point that was ordered,
        // and the building's code replaces the 77.
        case There::OwnHouse:
            EXPECT_EQ(u->Work, WORK_ENTER_HOUSE);
            EXPECT_EQ(u->House, h);
            EXPECT_EQ(u->WorkObject, PlayerHouseCode(0, 0));
            EXPECT_EQ(u->GoalX, h->ExitX);
            EXPECT_EQ(u->GoalY, h->ExitY);
            break;
        }
    }
}

TEST(UnitOrders, WorkersGoToDifferentPlacesAroundABuildingNearestFirst)
{
    OrdersWorld w;
    THouse* h = w.AddHouse(0, 24, 40);
    h->BuildWork = 50; // still to be built: the workers go to work on it
    std::vector<TUnit*> workers;
    // The five workers stand in column 14 at rows 30, 32, 34, 36 and 38.
    for (int i = 0; i < 5; ++i)
        workers.push_back(w.AddUnit(0, testworld::kWorker, 14, 30 + 2 * i));
    std::vector<std::pair<float, float>> goals;
    float last = 0.0f;
    for (std::uint16_t slot = 0; slot < 5; ++slot) {
        TUnit* u = workers[slot];
        u->Work = UNIT_NO_WORK;
        // Distances are ranked from workers[0] for the whole group, while the slot number picks
        // the place. Slot 0 therefore gets the place nearest to workers[0], whoever walks there.
        GoToObject(u, workers[0], 0, slot);
        EXPECT_EQ(u->Work, WORK_GO_TO_OBJECT);
        EXPECT_EQ(u->House, h);
        const float d = std::hypot(u->GoalX - workers[0]->X, u->GoalY - workers[0]->Y);
        // Equal distances are allowed, since two places of the ring can lie equally far off; a
        // later slot must just not be nearer than an earlier one.
        EXPECT_GE(d, last);
        last = d;
        for (const auto& g : goals)
            EXPECT_FALSE(g.first == u->GoalX && g.second == u->GoalY);
        goals.emplace_back(u->GoalX, u->GoalY);
    }
    // A finished, undamaged building is entered, not repaired.
    h->BuildWork = 0;
    TUnit* late = w.AddUnit(0, testworld::kWorker, 14, 44);
    late->Work = UNIT_NO_WORK;
    GoToObject(late, late, 0, 0);
    EXPECT_EQ(late->Work, WORK_ENTER_HOUSE);
    EXPECT_EQ(late->GoalX, h->ExitX);
    // The free places round the building are the same ring.
    EXPECT_FALSE(GetFreePointsAroundHouse(h).empty());
}

TEST(UnitOrders, AWorkerSentToATrenchDrawsTwoValuesForItsSpot)
{
    OrdersWorld w;
    const std::uint16_t index = w.AddTrench(24, 40, false);
    TUnit* u = w.AddUnit(0, testworld::kWorker, 14, 40);
    u->Work = UNIT_NO_WORK;
    // The index is set to a known 700 so that the draws can be counted: two draws leave it at 702.
    // The index is shared by whatever draws from the table, so one draw more or fewer here would
    // shift the values others get.
    w.SetRandomIndex(700);
    // Trench objects are numbered from kObjectTrenchListFirst upward, so the trench's own index
    // has to be added to it.
    GoToObject(u, u, static_cast<std::uint16_t>(kObjectTrenchListFirst + index), 0);
    EXPECT_EQ(g_RandIndex, 702);
    EXPECT_EQ(u->Work, WORK_GO_TO_OBJECT);
}

TEST(UnitOrders, FireAtAPoint)
{
    OrdersWorld w;
    TUnit* tank = w.AddUnit(0, testworld::kTank, 20, 40);
    tank->Work = UNIT_NO_WORK;
    // 200 pixels is under the tank's minimum of 250 and the order is dropped; 300 is over it and
    // the target is taken.
    UnitOrderAtPoint(tank, tank->X + 200.0f, tank->Y, 0);
    EXPECT_EQ(tank->Work, UNIT_NO_WORK); // closer than 250
    UnitOrderAtPoint(tank, tank->X + 300.0f, tank->Y, 0);
    EXPECT_EQ(tank->TargetX, tank->X + 300.0f);

    TUnit* u = Soldier(w, 0, 20, 50);
    u->Basic->AnimationSize[6] = 4;
    // 200 pixels past the first range, so the soldier can't fire from where it stands and the
    // target point becomes its goal too.
    const float far = u->X + u->Basic->Range[0] + 200.0f;
    UnitOrderAtPoint(u, far, u->Y, 0);
    EXPECT_EQ(u->Work, WORK_FIRE_AT_POINT);
    EXPECT_EQ(u->TargetX, far);
    EXPECT_EQ(u->GoalX, far); // walks into range
    // The second order is given on top of the first, so it must also stop the walk that the first
    // one began.
    UnitOrderAtPoint(u, u->X + 40.0f, u->Y, 0);
    EXPECT_EQ(u->Halted, 1); // in range: stops and aims
    EXPECT_EQ(u->VX, 0.0f);
}

TEST(UnitOrders, TheApproachPointNearAStandingVehicleTerminates)
{
    OrdersWorld w;
    TUnit* tank = w.AddUnit(1, testworld::kTank, 20, 40);
    // Straight below the tank: the push vector is (0, 0).
    TUnit* u = Soldier(w, 0, 20, 40);
    u->X = tank->X;
    u->Y = tank->Y - 25.0f;
    // Blocks the cells around both units. With a push of (0, 0) the tried point would stay in the
    // same blocked cell however often it was pushed, so a loop waiting for a passable cell would
    // not end. The unit's own position is the expected answer.
    for (std::int32_t y = 30; y <= 50; ++y)
        for (std::int32_t x = 14; x <= 26; ++x)
            g_pLandPassMap[CellIndex(x, y)] = PASS_BLOCKED;
    SetApproachPointToUnit(u, tank);
    EXPECT_EQ(u->StepX, u->X);
    EXPECT_EQ(u->StepY, u->Y);
    // A push that never reaches a usable cell stops after its limit or at the border.
    for (std::size_t i = 0; i < g_MapCellCount; ++i)
        g_pLandPassMap[i] = PASS_BLOCKED;
    u->X = tank->X - 100.0f;
    u->Y = tank->Y;
    SetApproachPointToUnit(u, tank);
    // The bound is 75 pixels for one push more than the limit. It holds for the search that gives
    // up as well as for one stopped by the border.
    EXPECT_LE(u->StepX - u->X, 75.0f * (kApproachPushLimit + 1));
}

TEST(UnitOrders, AttackingAnEnemyUnitTakesItAndClosesIn)
{
    OrdersWorld w;
    TUnit* u = Soldier(w, 0, 14, 40);
    TUnit* enemy = Soldier(w, 1, 30, 40);
    // The enemy stands 16 columns to the right, so closing in shows as a goal with a larger X than
    // the unit's own.
    u->Stance = 2; // no long weapon: it must walk up
    EXPECT_EQ(OrderAttackUnit(u, enemy, 1), ATTACK_TAKEN);
    EXPECT_EQ(u->AttackUnit, enemy);
    EXPECT_EQ(u->PlayerAttack, 1);
    EXPECT_EQ(enemy->AttackPoints, 2);
    EXPECT_EQ(u->HasSavedOrder, 1);
    EXPECT_EQ(u->Halted, 0);
    EXPECT_GT(u->GoalX, u->X);
    // A held unit takes no attack order.
    TUnit* held = Soldier(w, 0, 14, 44);
    held->m_bHold = 1;
    // The refusal must come before the target is written, or the held unit would keep an enemy it
    // was not allowed to take.
    EXPECT_EQ(OrderAttackUnit(held, enemy, 0), ATTACK_REFUSED);
    EXPECT_EQ(held->AttackUnit, nullptr);
}

TEST(UnitOrders, ABuildingsCentreIsTheFloatMeanOfItsFootprintCellsCentres)
{
    // The mean as a float sum taken cell by cell gives it, bit for bit, wherever the building
    // stands: both row parities, off the map's corner, and so far out that the float sums round
    // (a million pixels and more), for footprints from none to the largest a type can give.
    const auto byCells = [](std::int32_t x, std::int32_t y, int rows, int cells) {
        float cx = 0.0f;
        float cy = 0.0f;
        // A footprint of no rows or no cells counts as one, which also keeps the divisor below
        // from being zero.
        const std::vector<plat::Point> footprint = FootprintCells({x, y}, std::max(rows, 1), std::max(cells, 1));
        for (const plat::Point& p : footprint) {
            float px = 0.0f;
            float py = 0.0f;
            CellCentrePixel(p, px, py);
            cx += px;
            cy += py;
        }
        return TFloatPoint{cx / static_cast<float>(footprint.size()), cy / static_cast<float>(footprint.size())};
    };
    struct Footprint {
        int rows;
        int cells;
    };
    // 255 is the largest count the byte-sized fields of the type can hold.
    const Footprint footprints[] = {{0, 0}, {1, 1}, {2, 2}, {3, 5}, {6, 4}, {7, 7}, {40, 40}, {255, 3}};
    const std::int32_t columns[] = {-40, -3, 0, 1, 2, 17, 255, 4096, 11000, 50000, 174000, 1000000};
    const std::int32_t rowsAt[] = {-41, -2, 0, 1, 6, 33, 511, 8191, 44001, 174763, 699050, 4000001};
    THouseType type;
    THouse house;
    for (const Footprint& f : footprints)
        for (std::int32_t x : columns)
            for (std::int32_t y : rowsAt) {
                SCOPED_TRACE(testing::Message() << f.rows << "x" << f.cells << " at " << x << "," << y);
                type.m_FootprintRows = static_cast<std::uint8_t>(f.rows);
                type.m_FootprintCells = static_cast<std::uint8_t>(f.cells);
                house.TypeRecord = &type;
                house.X = x;
                house.Y = y;
                const TFloatPoint want = byCells(x, y, f.rows, f.cells);
                const TFloatPoint got = HouseCentre(&house);
                // The bits are compared because a sum taken in another order or precision could
                // differ in the last place. Above 16777216 a float can't hold each whole number,
                // so the far positions do round.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(got.x), std::bit_cast<std::uint32_t>(want.x));
                EXPECT_EQ(std::bit_cast<std::uint32_t>(got.y), std::bit_cast<std::uint32_t>(want.y));
            }
    // Without a type the building is its reference cell.
    house.TypeRecord = nullptr;
    house.X = 9;
    house.Y = 5;
    const TFloatPoint alone = HouseCentre(&house);
    const TFloatPoint want = byCells(9, 5, 1, 1);
    EXPECT_EQ(alone.x, want.x);
    EXPECT_EQ(alone.y, want.y);
    house.TypeRecord = nullptr;
}

} // namespace

TEST(UnitOrders, AnAttackOnABuildingNoWayReachesEndsInsteadOfArmingItselfAgain)
{
    // The soldier stands inside the enemy building's footprint, so the point it remembers with the
    // attack is the building again, and it is walled in by water: every way out fails at once.
    OrdersWorld w;
    THouse* h = w.AddHouse(1, 24, 40);
    // Water fills columns 20 to 28 and rows 34 to 50 except for columns 23 to 25 at rows 39 to 43,
    // where the soldier and the building stand.
    for (std::int32_t x = 20; x <= 28; ++x)
        for (std::int32_t y = 34; y <= 50; ++y)
            if (x < 23 || x > 25 || y < 39 || y > 43)
                w.SetWater(x, y);
    // Comes after the water, so that the passability maps are built from the walled-in ground.
    w.BuildPassMaps();
    TUnit* u = Soldier(w, 0, 24, 40);
    const TPixel at = CellCentre(24, 40);
    // The test means something only if the cell under the soldier names the enemy building, so
    // this is checked before the order is given.
    ASSERT_EQ(GetObjectFromMap(24, 40), PlayerHouseCode(1, 0));
    SendUnitToMapPoint(u, at.x, at.y, WORK_OWN_WAY, 0);
    // A saved order left set would start the same attack again, and that one would fail in the
    // same way. The order must end with nothing saved and no path.
    EXPECT_EQ(u->HasSavedOrder, 0);
    EXPECT_EQ(u->Path, nullptr);
    EXPECT_EQ(h->HitPoints, 100.0f);
}

} // namespace unit_orders_test
