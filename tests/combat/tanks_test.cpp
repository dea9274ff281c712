/*
 * Checks what a driving tank does to the units and map objects around it. Most tests build a fresh
 * OrdersWorld, take the tank from DrivingTank, place another unit or an object relative to it and
 * run one behaviour function. The outcome is then read from the unit's fields or the map: Dead
 * means crushed, StopAtEnd pushed aside, and HasSavedOrder that the old goal was kept for later.
 * Where chance matters, the draws are queued just before the call, so the order of setup and call
 * matters.
 */
#include "world/combat/tanks.h"

#include <string>

#include <gtest/gtest.h>

#include "orders_world.h"
#include "support/test_world.h"
#include "world/combat/ground_frame.h"
#include "world/combat/unit_behaviour.h"
#include "world/combat/work_states.h"
#include "world/map/map_grid.h"
#include "world/movement/passability.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"

namespace tanks_test {

namespace {

using orderstest::OrdersWorld;
using testworld::CellCentre;
using testworld::kRifleman;
using testworld::kTank;

// A tank of player 0 at (10, 40) driving north toward a goal far away.
TUnit* DrivingTank(OrdersWorld& w)
{
    TUnit* t = w.AddUnit(0, kTank, 10, 40);
    t->SetOrient(0);
    t->WantedOrient = 0;
    // The walking state matters: a tank in ANIM_STAND_UPRIGHT skips its scan on low draws, as the
    // test of the standing tank shows, so the crush and push tests need a moving one.
    t->NumWork = UNIT_WALK;
    t->Halted = 0;
    const testworld::TPixel goal = CellCentre(10, 10);
    t->GoalX = goal.x;
    t->GoalY = goal.y;
    return t;
}

} // namespace

// Enemy soldiers under or just ahead of the tank die, while own soldiers ahead are pushed, even
// when standing. A soldier boarding this very tank is spared whichever side it belongs to, and an
// enemy tank in the same place is not crushed.
TEST(Tanks, CrushOrPushDependsOnSideBoardingPlaceAndClosePath)
{
    enum class Outcome { Crushed, Pushed, Left };
    struct Row {
        const char* name;
        std::uint8_t player;
        std::uint16_t type;
        std::int32_t dy;   // pixels from the tank, negative ahead (north)
        bool standing;
        bool boarding;
        Outcome outcome;
    };
    const Row rows[] = {
        {"enemy soldier under the tank", 1, kRifleman, 0, true, false, Outcome::Crushed},
        {"enemy soldier just ahead", 1, kRifleman, -20, false, false, Outcome::Crushed},
        {"own soldier ahead", 0, kRifleman, -40, false, false, Outcome::Pushed},
        {"own soldier standing ahead", 0, kRifleman, -40, true, false, Outcome::Pushed},
        {"own soldier standing behind", 0, kRifleman, 40, true, false, Outcome::Left},
        {"enemy soldier boarding this tank", 1, kRifleman, 0, false, true, Outcome::Left},
        {"own soldier boarding this tank", 0, kRifleman, -40, false, true, Outcome::Left},
        {"own tank straight behind", 0, kTank, 48, false, false, Outcome::Left},
        {"enemy tank under the tank", 1, kTank, 0, true, false, Outcome::Left},
    };
    for (const Row& r : rows) {
        // A new world for each row keeps a crushed or pushed unit from being found by the next
        // row's scan.
        OrdersWorld w;
        TUnit* tank = DrivingTank(w);
        TUnit* u = w.AddUnit(r.player, r.type, 10, 40);
        u->Y = tank->Y + static_cast<float>(r.dy);
        // AddUnit listed the unit in the tank's cell; after the shift in Y it has to be listed
        // again where it now stands. Rows are 24 pixels apart, so 48 pixels behind is two cells
        // south.
        UpdateUnitCell(u);
        u->NumWork = r.standing ? ANIM_STAND_UPRIGHT : UNIT_WALK;
        u->SetOrient(r.type == kTank ? 0 : 6);
        // 500 pixels is far past the 40 within which a pushed unit saves no order. The unit shares
        // the tank's X, which is why the saved goal can be compared with tank->X + 500.
        u->GoalX = u->X + 500.0f;
        u->GoalY = u->Y;
        if (r.boarding) {
            u->Work = WORK_GO_TO_TRANSPORT;
            u->m_MyFutureTransporter = tank;
        }
        w.SetRandomIndex(0);
        w.SetNextRandomValues(std::vector<std::uint16_t>(16, 30000));
        TankRedirectAllArround(tank);
        // Dead is tested first, so a unit that was both pushed and crushed counts as crushed.
        const Outcome got = u->Dead != 0 ? Outcome::Crushed : u->StopAtEnd != 0 ? Outcome::Pushed : Outcome::Left;
        EXPECT_EQ(static_cast<int>(got), static_cast<int>(r.outcome)) << r.name;
        if (got == Outcome::Pushed) {
            EXPECT_EQ(u->HasSavedOrder, 1) << r.name << ": the goal was more than 40 pixels away";
            EXPECT_EQ(u->SavedGoalX, tank->X + 500.0f) << r.name;
        }
    }
}

// Beyond two and a half bodies of the tank a unit is pushed by no one; it is crushed there only
// while it is still listed in the tank's own cell.
TEST(Tanks, BeyondThePushesReachOnlyTheTanksOwnCellIsCrushed)
{
    enum class Outcome { Crushed, Pushed, Left };
    struct Row {
        const char* name;
        std::uint8_t player;
        float reaches;    // distance east of the tank, in 2.5 tank bodies
        bool inTankCell;  // still listed in the tank's cell, else in the cell it stands in
        Outcome outcome;
    };
    const Row rows[] = {
        {"enemy soldier past the reach in the tank's cell", 1, 1.2f, true, Outcome::Crushed},
        {"enemy soldier past the reach in the next cell", 1, 2.2f, false, Outcome::Left},
        {"own soldier past the reach in the tank's cell", 0, 1.2f, true, Outcome::Left},
        {"own soldier within the reach", 0, 0.8f, true, Outcome::Pushed},
        {"own soldier past the reach in the next cell", 0, 2.2f, false, Outcome::Left},
    };
    for (const Row& r : rows) {
        OrdersWorld w;
        TUnit* tank = DrivingTank(w);
        const float crush = static_cast<float>(tank->Basic->CrushSize);
        // With a size of zero every row would put the soldier at the tank's own X and the
        // distances would mean nothing.
        ASSERT_GT(crush, 0.0f);
        TUnit* u = w.AddUnit(r.player, kRifleman, 10, 40);
        // In CrushSize units the rows stand at 0.8 * 2.5 = 2, 1.2 * 2.5 = 3 and 2.2 * 2.5 = 5.5,
        // on both sides of the 2.5 limit.
        u->X = tank->X + r.reaches * 2.5f * crush;
        // Leaving out the update keeps the soldier listed in the tank's cell although its X has
        // moved on, which is the case the inTankCell rows need.
        if (!r.inTankCell) {
            UpdateUnitCell(u);
            ASSERT_NE(u->MapX, tank->MapX) << r.name;
        }
        u->NumWork = UNIT_WALK;
        u->SetOrient(6);
        u->GoalX = u->X + 500.0f;
        u->GoalY = u->Y;
        w.SetRandomIndex(0);
        w.SetNextRandomValues(std::vector<std::uint16_t>(16, 30000));
        TankRedirectAllArround(tank);
        const Outcome got = u->Dead != 0 ? Outcome::Crushed : u->StopAtEnd != 0 ? Outcome::Pushed : Outcome::Left;
        EXPECT_EQ(static_cast<int>(got), static_cast<int>(r.outcome)) << r.name;
    }
}

TEST(Tanks, AUnitPushedNearItsGoalSavesNoOrder)
{
    OrdersWorld w;
    TUnit* tank = DrivingTank(w);
    TUnit* u = w.AddUnit(0, kRifleman, 10, 40);
    u->Y = tank->Y - 40.0f;
    UpdateUnitCell(u);
    // The goal is 30 pixels away, inside the 40 pixel limit: the soldier is still pushed, but
    // there is no order worth resuming.
    u->GoalX = u->X + 30.0f;
    u->GoalY = u->Y;
    TankRedirectAllArround(tank);
    EXPECT_EQ(u->StopAtEnd, 1);
    EXPECT_EQ(u->HasSavedOrder, 0);
}

TEST(Tanks, CrushedObjectCodes)
{
    OrdersWorld w;
    // These three codes show the choice by object class: class 2 vanishes (0), class 3 becomes
    // 9500, and class 0 stays as it is.
    w.SetObjectClass(9660, 2);
    w.SetObjectClass(9661, 3);
    w.SetObjectClass(9662, 0);
    struct Row {
        std::uint16_t code;
        std::uint8_t side;
        std::uint16_t to;
    };
    // The side can change the result: 9612 gives 9635 for side 0 but 9636 for side 1. Code 9694
    // comes back unchanged here, although TankCrushObjects clears that same object from the map in
    // the fence test.
    const Row rows[] = {{9612, 0, 9635}, {9612, 1, 9636}, {9608, 2, 9658}, {9616, 0, 9636}, {9611, 1, 9642},
                        {9607, 0, 9629}, {9604, 1, 9627}, {9622, 2, 9625}, {9623, 0, 9623}, {9625, 0, 9623},
                        {9625, 1, 9625}, {9658, 0, 9656}, {9660, 0, 0},    {9661, 0, 9500}, {9662, 0, 9662},
                        {9694, 0, 9694}, {9699, 1, 9699}, {9500, 0, 9500}, {1005, 0, 1005}};
    for (const Row& r : rows)
        EXPECT_EQ(CrushedObjectCode(r.code, r.side), r.to) << r.code << " side " << int(r.side);
}

TEST(Tanks, FlatteningAFenceFreesTheCellForSoldiers)
{
    OrdersWorld w;
    w.SetObjectClass(9612, 0); // a fence stops soldiers
    w.SetObjectClass(9635, 3); // the flattened fence does not
    w.SetObject(10, 40, 9612);
    w.SetObject(10, 38, 9694); // a crop field north of it
    // The passability is built from the objects and their classes, so both must be set before this
    // call.
    w.BuildPassMaps();
    const std::size_t poz = CellIndex(10, 40);
    // The cell must start out blocked, or finding it free after the crush would prove nothing.
    ASSERT_NE(g_pLandPassMap[poz], 0);
    TUnit* tank = DrivingTank(w);
    TankCrushObjects(tank);
    EXPECT_EQ(GetObjectFromMap(std::uint16_t{10}, std::uint16_t{40}), 9635);
    EXPECT_EQ(g_pLandPassMap[poz], 0) << "the passability round the cell was rebuilt";

    // A field is taken away whole.
    tank->Y -= 48.0f;
    // 48 pixels are two rows of 24, which takes the tank from row 40 to the field in row 38 once
    // its cell is updated.
    UpdateUnitCell(tank);
    ASSERT_EQ(tank->MapY, 38);
    TankCrushObjects(tank);
    EXPECT_EQ(GetObjectFromMap(std::uint16_t{10}, std::uint16_t{38}), 0);
}

TEST(Tanks, AStandingTankSkipsMostScans)
{
    OrdersWorld w;
    TUnit* tank = DrivingTank(w);
    tank->NumWork = ANIM_STAND_UPRIGHT;
    TUnit* enemy = w.AddUnit(1, kRifleman, 10, 40);
    w.SetRandomIndex(0);
    // The two values straddle the limit of 25000. The skipped scan uses up only the first, so the
    // second call draws 25000 and goes ahead.
    w.SetNextRandomValues({24999, 25000});
    TankRedirectAllArround(tank);
    EXPECT_EQ(enemy->Dead, 0) << "skipped on a draw below 25000";
    TankRedirectAllArround(tank);
    EXPECT_NE(enemy->Dead, 0);
}

// The machine guns give up a target that went past their reach and look for one within it; one in
// reach is kept.
TEST(Tanks, TheMachineGunsKeepATargetOnlyWithinTheirReach)
{
    OrdersWorld w;
    TUnit* tank = DrivingTank(w);
    // The gun settings belong to the tank's type record, not to the tank, so the old values are
    // saved and put back at the end.
    TBasicUnit& type = *tank->Basic;
    const std::uint8_t savedCount = type.GunCount;
    const std::uint32_t savedSlot = type.GunSlots[0];
    const float savedReach = type.MachineGunReach;
    type.GunCount = 1;
    type.GunSlots[0] = 0;
    type.MachineGunReach = 350.0f;
    tank->m_bMaySearch = 1;
    TUnit* enemy = w.AddUnit(1, kRifleman, 10, 44);
    struct Case {
        float distance;
        bool kept;
    };
    // 349 and 351 lie on either side of the reach of 350. No other enemy is in the world, so a
    // target given up cannot be replaced.
    for (const Case c : {Case{200.0f, true}, Case{349.0f, true}, Case{351.0f, false}, Case{6458.0f, false}}) {
        SCOPED_TRACE(c.distance);
        enemy->X = tank->X + c.distance;
        enemy->Y = tank->Y;
        // An earlier case may have cleared the target, so it is set again before every call.
        tank->GunTarget = enemy;
        tank->GunScanDelay = 0;
        w.SetNextRandomValues({0, 0, 0, 0});
        MakeMoveKind3(tank);
        EXPECT_EQ(tank->GunTarget == enemy, c.kept);
    }
    // The loop uses only EXPECT, which does not leave the test on failure, so this restore is
    // reached even when a case fails.
    type.GunCount = savedCount;
    type.GunSlots[0] = savedSlot;
    type.MachineGunReach = savedReach;
}

} // namespace tanks_test
