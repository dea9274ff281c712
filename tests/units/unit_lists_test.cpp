/*
 * Checks how units are created, join a player's or the neutral list, move between the map's cell
 * lists and are deleted again. A unit can stand in several structures at once: its owner's linked
 * list, the fixed-size block of its cell, the ship list, and the links other units and buildings
 * hold to it; the tests check that these agree after each change. Nearly all of them build their
 * own UnitWorld, which sets up the global tables and records the service calls they compare. A
 * move sets X and Y first and then refreshes the cell, and a deletion needs its mark in WorkObject
 * before DeleteUnit acts.
 */
#include "world/units/unit_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/random_table.h"
#include "map/map_fixture.h"
#include "unit_world.h"
#include "world/combat/game_state.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/unit_cell_marks.h"
#include "world/units/house_queue.h"

namespace unit_lists_test {

namespace {

using unittest::CellCentre;
using unittest::kPlane;
using unittest::kShip;
using unittest::kSoldier;
using unittest::kTank;
using unittest::UnitWorld;

// Matched against the log to tell a ground unit's forced return from an aircraft's silent exit
// over the border.
const char kAlarm[] = "Юнит(не самолет) вышел за пределы карты. Тревога!!!";

bool Contains(const std::vector<TUnit*>& units, const TUnit* u)
{
    return std::find(units.begin(), units.end(), u) != units.end();
}

TEST(UnitListsTest, CreatingAUnitDrawsOnceAndPlacesItWithoutAnOwner)
{
    UnitWorld world;
    const TFloatPoint at = CellCentre(10, 21);
    // A known starting index makes the number of draws visible: one draw moves it from 7 to 8. A
    // second draw would shift every later result taken from the shared table.
    g_RandIndex = 7;
    TUnit* u = CreateUnit(at.x, at.y, kSoldier, 0);
    EXPECT_EQ(g_RandIndex, 8) << "one shared draw per created unit";
    EXPECT_EQ(u->X, at.x);
    // Goal, step, start and spare positions all begin at the unit's own point, so a new ground
    // unit has nowhere to go yet.
    EXPECT_EQ(u->GoalX, at.x);
    EXPECT_EQ(u->StepY, at.y);
    EXPECT_EQ(u->StartX, at.x);
    EXPECT_EQ(u->m_SpareY, at.y);
    EXPECT_EQ(u->MapX, 10);
    EXPECT_EQ(u->MapY, 21);
    EXPECT_TRUE(UnitWorld::Listed(10, 21).empty()) << "no cell list before it has an owner";
    EXPECT_EQ(NumUnits[0], 0);
    // The unit never joined an owner or a cell, so there is nothing to unlink and a plain delete
    // is enough.
    delete u;
}

TEST(UnitListsTest, AnAircraftIsCreatedInFlight)
{
    UnitWorld world;
    // An aircraft gets a course at once: the goal lies 100 further on both axes, and the start
    // point 5 behind (100 * 0.05), here 995 and 495.
    TUnit* u = CreateUnit(1000.0f, 500.0f, kPlane, 0);
    EXPECT_EQ(u->StopAtEnd, 1);
    EXPECT_EQ(u->Orient, 5);
    EXPECT_EQ(u->Heading, 0.7953982f);
    EXPECT_EQ(u->GoalX, 1100.0f);
    EXPECT_EQ(u->GoalY, 600.0f);
    EXPECT_EQ(u->StartX, 1000.0f - 100.0f * 0.05f);
    EXPECT_EQ(u->StartY, 500.0f - 100.0f * 0.05f);
    EXPECT_EQ(u->Halted, 0);
    EXPECT_EQ(u->Work, 5);
    EXPECT_EQ(u->NumWork, 14);
    delete u;
}

TEST(UnitListsTest, JoiningAPlayerCountsListsAndLinksTheUnit)
{
    UnitWorld world;
    // Two units share a cell and the third stands apart in another type, so the totals per player,
    // per type and per cell all differ.
    TUnit* a = world.Add(1, kSoldier, 10, 21);
    TUnit* b = world.Add(1, kSoldier, 10, 21);
    TUnit* c = world.Add(1, kTank, 12, 30);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(NumUnits[1], 3);
    EXPECT_EQ(g_UnitTypeCount[1][kSoldier], 2);
    EXPECT_EQ(g_UnitTypeCount[1][kTank], 1);
    EXPECT_EQ(g_Strateg[1]->LiveUnits, 3u);
    EXPECT_EQ(NumUnits[0], 0);
    EXPECT_EQ(UnitWorld::Units(1), (std::vector<TUnit*>{c, b, a})) << "each new unit heads the list";
    // A cell's list keeps the order of arrival, the reverse of the player's list, where the newest
    // unit comes first.
    EXPECT_EQ(UnitWorld::Listed(10, 21), (std::vector<TUnit*>{a, b}));
    EXPECT_EQ(UnitWorld::Listed(12, 30), (std::vector<TUnit*>{c}));
    EXPECT_EQ(c->Player, 1);
    EXPECT_EQ(c->m_pOwner, g_Strateg[1]);
    EXPECT_EQ(c->HitPoints, 110.0f) << "the owner's hit points";
    // The index follows the order of joining, not the place in the list: a is last in the list but
    // has index 0.
    EXPECT_EQ(a->m_Index, 0);
    EXPECT_EQ(c->m_Index, 2);
}

TEST(UnitListsTest, TheFortyFirstUnitOfACellIsNotListed)
{
    UnitWorld world;
    std::vector<TUnit*> units;
    // One unit more than a cell can hold. The last still joins the player, so being in a player's
    // list does not prove that a unit is in its cell's list.
    for (int i = 0; i < kCellUnitCapacity + 1; ++i)
        units.push_back(world.Add(0, kSoldier, 10, 21));
    const std::vector<TUnit*> listed = UnitWorld::Listed(10, 21);
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(kCellUnitCapacity));
    EXPECT_FALSE(Contains(listed, units.back()));
    EXPECT_EQ(NumUnits[0], kCellUnitCapacity + 1) << "still the player's unit";
    // Once a place is free, the next move finds room.
    UnitWorld::Delete(units.front());
    // The unit has not changed cells, so this takes the refresh that lists it again regardless.
    UpdateUnitCellAlt(units.back());
    EXPECT_TRUE(Contains(UnitWorld::Listed(10, 21), units.back()));
}

TEST(UnitListsTest, MovingKeepsTheCellListsPacked)
{
    UnitWorld world;
    TUnit* a = world.Add(0, kSoldier, 10, 21);
    TUnit* b = world.Add(0, kSoldier, 10, 21);
    TUnit* c = world.Add(0, kSoldier, 10, 21);
    const TFloatPoint to = CellCentre(11, 21);
    // The position is changed first because the refresh works out the new cell from X and Y and
    // compares it with the one the unit was in.
    b->X = to.x;
    b->Y = to.y;
    UpdateUnitCell(b);
    // b stood between a and c; the gap has to close, because readers of a cell's list stop at the
    // first null.
    EXPECT_EQ(UnitWorld::Listed(10, 21), (std::vector<TUnit*>{a, c}));
    EXPECT_EQ(UnitWorld::Listed(11, 21), (std::vector<TUnit*>{b}));
    EXPECT_EQ(b->MapX, 11);
    EXPECT_TRUE(RemoveUnitFromCell(a));
    EXPECT_FALSE(RemoveUnitFromCell(a)) << "not there any more";
    EXPECT_EQ(UnitWorld::Listed(10, 21), (std::vector<TUnit*>{c}));
}

// Both ways out of a cell's list close it up behind the unit that leaves, whatever the list's length
// (one line of the block or several, or the block full) and wherever the unit stood in it: the
// others keep their order and every place past them reads empty.
TEST(UnitListsTest, LeavingACellListClosesItUp)
{
    struct Case {
        int length;
        int leaving;
    };
    // With eight-byte pointers, eight places fill a 64-byte line. {8, 7} empties the last place of
    // the first line, and {9, 7} has to pull the ninth unit back across the boundary. The
    // full-block cases have no null behind the last unit to stop at.
    const Case cases[] = {{1, 0}, {2, 0}, {2, 1}, {3, 1}, {8, 7}, {9, 7}, {9, 8}, {17, 0}, {17, 16},
                          {kCellUnitCapacity - 1, 5}, {kCellUnitCapacity, 0}, {kCellUnitCapacity, 20},
                          {kCellUnitCapacity, kCellUnitCapacity - 2}, {kCellUnitCapacity, kCellUnitCapacity - 1}};
    maptest::TestMap map(10, 12);
    ASSERT_TRUE(map.ok);
    constexpr std::uint32_t kCell = 25;
    // Invented addresses, 16 apart, which are only compared and never dereferenced here. The calls
    // under test must likewise treat them as bare values.
    const auto fake = [](int i) { return reinterpret_cast<TUnit*>(static_cast<std::uintptr_t>(0x1000 + 16 * i)); };
    for (const bool byCell : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << (byCell ? "by cell, " : "by list, ") << c.length << " units, "
                                              << c.leaving << " leaving");
            // Empties what the previous case left in the cell, always from the front. The outer
            // null check covers a cell that has no block yet.
            while (g_pUnitsMap[kCell] != nullptr && g_pUnitsMap[kCell][0] != nullptr)
                ASSERT_TRUE(RemoveUnitFromCell(kCell, g_pUnitsMap[kCell][0]));
            std::vector<TUnit*> expected;
            for (int i = 0; i < c.length; ++i) {
                ASSERT_TRUE(AddUnitToCell(kCell, fake(i)));
                if (i != c.leaving)
                    expected.push_back(fake(i));
            }
            TUnit* const leaving = fake(c.leaving);
            EXPECT_TRUE(byCell ? RemoveUnitFromCell(kCell, leaving) : RemoveUnitFromCellList(g_pUnitsMap[kCell], leaving));
            // Padding with nulls makes the comparison cover the whole block. For {9, 7} it expects
            // units 0 to 6, then 8, then nulls up to the capacity, so a stale copy left at the old
            // end fails the test.
            expected.resize(kCellUnitCapacity, nullptr);
            EXPECT_EQ(std::vector<TUnit*>(g_pUnitsMap[kCell], g_pUnitsMap[kCell] + kCellUnitCapacity), expected);
            // The second removal must report that nothing was found; it also shows that no
            // duplicate of the unit stayed behind.
            EXPECT_FALSE(byCell ? RemoveUnitFromCell(kCell, leaving) : RemoveUnitFromCellList(g_pUnitsMap[kCell], leaving))
                << "not there any more";
        }
    }
}

// The aircraft marks follow the units of a flying type as units come and go: a cell is visited by
// the aircraft scan exactly while its list holds such a unit, whoever else shares it.
TEST(UnitListsTest, TheAircraftMarksFollowTheFlyingUnitsOfTheLists)
{
    struct Step {
        const char* what;
        int unit; // 0, 1: aircraft; 2, 3: on the ground
        int x;    // the cell it moves to; -1: it leaves the lists
        int y;
    };
    // The steps build on each other. When the second aircraft flies on to (12, 30), for instance,
    // cell (10, 21) must stay marked because the first is still there. Reordering the rows changes
    // what each one tests.
    const Step steps[] = {
        {"an aircraft comes to a cell", 0, 10, 21},
        {"a soldier joins it", 2, 10, 21},
        {"the aircraft flies on, the soldier stays", 0, 11, 21},
        {"a second aircraft joins the soldier", 1, 10, 21},
        {"the first joins the second", 0, 10, 21},
        {"one of two flies on", 1, 12, 30},
        {"the soldier leaves the one left", 2, 12, 31},
        {"a tank comes to the lone aircraft's cell", 3, 12, 30},
        {"the aircraft leaves the lists", 1, -1, 0},
        {"the last aircraft leaves a cell it shared", 0, -1, 0},
        {"an aircraft comes back where a soldier stands", 0, 12, 31},
    };
    UnitWorld world;
    std::vector<TUnit*> units;
    // Units are added at a far cell and taken off its list at once, so they belong to a player but
    // start the steps unlisted.
    for (const std::uint16_t type : {kPlane, kPlane, kSoldier, kTank}) {
        TUnit* u = world.Add(0, type, 5, 40);
        ASSERT_NE(u, nullptr);
        ASSERT_TRUE(RemoveUnitFromCell(u));
        units.push_back(u);
    }
    std::vector<bool> listed(units.size(), false);
    // The expected answer by brute force: every cell's list is searched for a flying type. The
    // break names a cell once however many aircraft it holds, and the cells come out in ascending
    // order.
    const auto flyingCells = [] {
        std::vector<std::size_t> cells;
        for (std::size_t c = 0; c < g_MapCellCount; ++c)
            for (int i = 0; g_pUnitsMap[c] != nullptr && i < kCellUnitCapacity && g_pUnitsMap[c][i] != nullptr; ++i)
                if (g_pUnitsMap[c][i]->Basic->m_bAir != 0) {
                    cells.push_back(c);
                    break;
                }
        return cells;
    };
    for (const Step& s : steps) {
        const auto i = static_cast<std::size_t>(s.unit);
        TUnit* u = units[i];
        if (s.x < 0) {
            ASSERT_TRUE(RemoveUnitFromCell(u)) << s.what;
        } else {
            const TFloatPoint at = CellCentre(s.x, s.y);
            u->X = at.x;
            u->Y = at.y;
            // A listed unit moves by its X and Y. An unlisted one has no old cell to leave, so its
            // MapX and MapY are set by hand and it enters that cell directly.
            if (listed[i]) {
                UpdateUnitCell(u);
            } else {
                u->MapX = static_cast<std::uint16_t>(s.x);
                u->MapY = static_cast<std::uint16_t>(s.y);
                EnterLoadedUnitCell(u);
            }
            ASSERT_TRUE(Contains(UnitWorld::Listed(s.x, s.y), u)) << s.what;
        }
        listed[i] = s.x >= 0;
        std::vector<std::size_t> visited;
        // Both ends of the range are included, hence the minus one. The callback returns true to
        // go on, since the comparison needs every marked cell.
        ForMarkedAircraftCells(0, g_MapCellCount - 1, [&](std::size_t c) {
            visited.push_back(c);
            return true;
        });
        // Comparing the vectors whole catches a missing cell, a stale mark, a cell visited twice
        // and a wrong order.
        EXPECT_EQ(visited, flyingCells()) << s.what;
    }
}

// A unit's ground height is read from the cell it stands in: a soldier that walks into another
// cell reads it there, while an aircraft keeps the ground height its altitude counts from.
TEST(UnitListsTest, AUnitOnTheGroundLooksUpEachCellItEnters)
{
    UnitWorld world;
    std::vector<TUnit*> lookedUp;
    // Replaces the ground look-up with one that only notes which unit asked for it.
    UnitServices().getObjectAt = [&lookedUp](TUnit* u) { lookedUp.push_back(u); };
    TUnit* soldier = world.Add(0, kSoldier, 10, 21);
    TUnit* plane = world.Add(0, kPlane, 12, 21);
    ASSERT_TRUE(soldier && plane);
    // Joining the map may already have looked units up, and only the moves below are to count.
    lookedUp.clear();
    for (TUnit* u : {soldier, plane}) {
        // One column to the right, so both units really change cells and the difference can only
        // come from their type.
        const TFloatPoint to = CellCentre(u->MapX + 1, 21);
        u->X = to.x;
        u->Y = to.y;
        UpdateUnitCell(u);
    }
    EXPECT_EQ(lookedUp, (std::vector<TUnit*>{soldier}));
    UpdateUnitCell(soldier);
    EXPECT_EQ(lookedUp.size(), 1u) << "no look-up while it stays in its cell";
    UpdateUnitCellAlt(soldier);
    EXPECT_EQ(lookedUp.size(), 2u) << "the unconditional refresh looks it up again";
}

TEST(UnitListsTest, AGroundUnitPushedOffTheInnerAreaComesBackWithTheAlarm)
{
    UnitWorld world;
    maptest::LogWatch log;
    // Column 5 is still inside the inner area, so the unit is listed normally before it is pushed
    // out.
    TUnit* u = world.Add(0, kSoldier, 5, 21);
    // A target outside every list is enough, because only the soldier's own link to it is tested.
    TUnit target(kSoldier, 0);
    u->AttackUnit = &target;
    u->PlayerAttack = 1;
    // Column 2 is over the border and is clamped to column 4. The unit also moves to the centre of
    // that cell, and its goal, step and attack are reset; otherwise it would head straight out
    // again.
    MoveUnitToCell(2, 21, u);
    EXPECT_EQ(log.Count(kAlarm), 1);
    EXPECT_EQ(u->MapX, 4);
    EXPECT_EQ(u->MapY, 21);
    const TFloatPoint centre = CellCentre(4, 21);
    EXPECT_EQ(u->X, centre.x);
    EXPECT_EQ(u->Y, centre.y);
    EXPECT_EQ(u->GoalX, centre.x);
    EXPECT_EQ(u->StepY, centre.y);
    EXPECT_EQ(u->AttackUnit, nullptr);
    EXPECT_EQ(u->PlayerAttack, UNIT_NO_PLAYER);
    EXPECT_TRUE(UnitWorld::Listed(5, 21).empty());
    EXPECT_EQ(UnitWorld::Listed(4, 21), (std::vector<TUnit*>{u}));
    EXPECT_EQ(world.stopped, (std::vector<TUnit*>{u}));
    // Rows clamp the same way, at the bottom too.
    MoveUnitToCell(6, g_MapHeight - 2, u);
    EXPECT_EQ(u->MapX, 6);
    // Row g_MapHeight - 2 is brought back to g_MapHeight - 10, while column 6, being inside, is
    // left as it is.
    EXPECT_EQ(u->MapY, g_MapHeight - 10);
}

TEST(UnitListsTest, AnAircraftOverTheBorderLeavesTheListsAndFliesOn)
{
    UnitWorld world;
    maptest::LogWatch log;
    TUnit* u = world.Add(0, kPlane, 5, 21);
    ASSERT_EQ(UnitWorld::Listed(5, 21), (std::vector<TUnit*>{u}));
    // The same kind of move that brings a soldier back takes an aircraft off the old cell's list
    // without adding it to the new one, and neither stops nor logs it.
    MoveUnitToCell(1, 21, u);
    EXPECT_TRUE(UnitWorld::Listed(5, 21).empty());
    EXPECT_TRUE(UnitWorld::Listed(1, 21).empty());
    EXPECT_EQ(log.Count(kAlarm), 0);
    EXPECT_TRUE(world.stopped.empty());
    // The aircraft is on no list by now, so a further move outside has nothing to remove and must
    // accept that quietly.
    MoveUnitToCell(0, 21, u);
    EXPECT_EQ(log.Count(kAlarm), 0) << "still the cell it left from";
    MoveUnitToCell(6, 21, u);
    // Coming back over the inner area lists it again, with no separate call to re-enter.
    EXPECT_EQ(UnitWorld::Listed(6, 21), (std::vector<TUnit*>{u}));
}

TEST(UnitListsTest, DeletionUnlinksHeadMiddleAndTail)
{
    UnitWorld world;
    std::vector<TUnit*> made;
    for (int i = 0; i < 5; ++i)
        made.push_back(world.Add(0, kSoldier, 10 + i, 21));
    // The list runs newest first: made[4] .. made[0].
    struct Case {
        int made;
        const char* where;
    };
    const Case cases[] = {{4, "head"}, {2, "middle"}, {0, "tail"}};
    // Deleting 4, 2 and 0 from the list 4, 3, 2, 1, 0 leaves 3 and 1, newest first.
    std::vector<TUnit*> expected{made[3], made[1]};
    for (const Case& c : cases) {
        TUnit* u = made[c.made];
        // Read before the deletion, since u must not be touched afterwards.
        TUnit* next = u->m_pNext;
        TUnit* cursor = u;
        u->WorkObject = UNIT_DELETE_PARAM;
        // The cursor is passed by address and moves on to the next unit, so a loop over the list
        // can delete as it goes. For the tail it becomes null.
        DeleteUnit(&cursor);
        EXPECT_EQ(cursor, next) << c.where;
        EXPECT_TRUE(UnitWorld::Listed(10 + c.made, 21).empty()) << c.where;
    }
    EXPECT_EQ(UnitWorld::Units(0), expected);
    EXPECT_EQ(NumUnits[0], 2);
    EXPECT_EQ(g_Strateg[0]->Dead, 0);
}

TEST(UnitListsTest, AUnitWithoutItsBackLinkIsStillUnlinked)
{
    UnitWorld world;
    maptest::LogWatch log;
    TUnit* a = world.Add(0, kSoldier, 10, 21);
    TUnit* b = world.Add(0, kSoldier, 11, 21);
    TUnit* c = world.Add(0, kSoldier, 12, 21);
    // The list runs c, b, a. Only b's link back to c is lost; c still points forward to b, so the
    // deletion has to find the unit ahead by other means or c would be left pointing at freed
    // memory.
    b->Prev = nullptr;
    UnitWorld::Delete(b);
    EXPECT_EQ(log.Count("DeleteUnit u->Prev==NULL"), 1);
    EXPECT_EQ(UnitWorld::Units(0), (std::vector<TUnit*>{c, a}));
}

TEST(UnitListsTest, OnlyTheDeletionMarkDeletes)
{
    UnitWorld world;
    TUnit* u = world.Add(0, kSoldier, 10, 21);
    // Any value other than the deletion mark must leave the unit, its count, its cell and the
    // cursor untouched.
    u->WorkObject = 10;
    TUnit* cursor = u;
    DeleteUnit(&cursor);
    EXPECT_EQ(cursor, u);
    EXPECT_EQ(u->Dead, 0);
    EXPECT_EQ(NumUnits[0], 1);
    EXPECT_EQ(UnitWorld::Listed(10, 21), (std::vector<TUnit*>{u}));
}

TEST(UnitListsTest, TheLastUnitLeavesTheDefeatToThePlayersTurn)
{
    UnitWorld world;
    UnitWorld::Delete(world.Add(0, kSoldier, 10, 21));
    EXPECT_EQ(NumUnits[0], 0);
    EXPECT_EQ(g_Strateg[0]->FirstUnit, nullptr);
    // An empty list alone does not mark the player dead at the moment of deletion.
    EXPECT_EQ(g_Strateg[0]->Dead, 0);
}

TEST(UnitListsTest, DeletionClearsEveryReferenceToTheUnit)
{
    UnitWorld world;
    maptest::LogWatch log;
    TUnit* gone = world.Add(1, kShip, 20, 41);
    TUnit* attacker = world.Add(0, kSoldier, 10, 21);
    TUnit* passenger = world.Add(0, kSoldier, 11, 21);
    TUnit* gunner = world.Add(1, kTank, 12, 21);
    // Each holder names the ship in a different way, and the attacker also has a building as its
    // target.
    attacker->AttackUnit = gone;
    attacker->PlayerAttack = 1;
    attacker->HouseAttack = &g_pHouse[1][0];
    attacker->PlayerHouseAttack = 1;
    passenger->m_MyFutureTransporter = gone;
    passenger->Work = 21;
    gunner->GunTarget = gone;
    gunner->m_pOrderObject = gone;
    THouse& tower = g_pHouse[0][0];
    // The scan of buildings stops at the count, so the tower has to be counted for its link to be
    // seen.
    NumHouse[0] = 1;
    tower.TargetUnit = gone;
    tower.TargetPlayer = 1;
    ASSERT_EQ(g_ShipUnits, (std::vector<TUnit*>{gone}));

    UnitWorld::Delete(gone);
    EXPECT_EQ(attacker->AttackUnit, nullptr);
    EXPECT_EQ(attacker->PlayerAttack, UNIT_NO_PLAYER);
    // The building target goes too, although the building still stands: losing the unit cancels
    // the whole attack.
    EXPECT_EQ(attacker->HouseAttack, nullptr);
    // Only the attacker has its orders cancelled. The passenger and the gunner merely lose their
    // links.
    EXPECT_EQ(world.cancelled, (std::vector<TUnit*>{attacker}));
    EXPECT_EQ(passenger->m_MyFutureTransporter, nullptr);
    EXPECT_EQ(passenger->Work, UNIT_NO_WORK);
    EXPECT_EQ(log.Count("DeleteUnit if (un->m_MyFutureTransporter==u || un->m_MyTransporter==u)"), 1);
    EXPECT_EQ(gunner->GunTarget, nullptr);
    EXPECT_EQ(gunner->m_pOrderObject, nullptr);
    EXPECT_EQ(tower.TargetUnit, nullptr);
    EXPECT_EQ(tower.TargetPlayer, UNIT_NO_PLAYER);
    EXPECT_TRUE(g_ShipUnits.empty());
}

// The lists a deletion scans as a game leaves them: the orders the last deletion kept no longer
// match (a unit left from the middle, units joined at the heads: one made since, one handed over
// from another player), and the deleted unit's own list holds units of its owner on both sides of
// it. A unit made since may take the freed unit's memory: the handed-over one cannot.
struct ScannedLists {
    explicit ScannedLists(UnitWorld& world)
    {
        // Once built, player 0 holds, from the head, the handed-over unit and those made at
        // columns 13, 11 and 10. Player 1 holds the soldier at 18, the tank, the ship and the
        // soldier at 10. The neutral list holds 19, 15 and 14. The vectors keep the opposite
        // order, so back() is a head and front() a tail.
        for (int i = 0; i < 4; ++i)
            first.push_back(world.Add(0, kSoldier, 10 + i, 21));
        second.push_back(world.Add(1, kSoldier, 10, 25));
        gone = world.Add(1, kShip, 20, 41);
        second.push_back(world.Add(1, kTank, 12, 25));
        TUnit* handed = world.Add(1, kSoldier, 13, 25);
        for (int i = 0; i < 2; ++i)
            neutral.push_back(Neutral(14 + i));
        // This earlier deletion is what makes the orders kept from it out of date once the units
        // below join.
        UnitWorld::Delete(first[2]);
        first.erase(first.begin() + 2);
        MoveUnitToPlayer(handed, 0);
        first.push_back(handed);
        second.push_back(world.Add(1, kSoldier, 18, 25));
        neutral.push_back(Neutral(19));
    }
    static TUnit* Neutral(std::int32_t x)
    {
        const TFloatPoint at = CellCentre(x, 25);
        TUnit* u = CreateUnit(at.x, at.y, kSoldier, 0);
        AddNeutralUnit(u);
        return u;
    }
    // Every unit but the ship, so that callers can compare the survivors after it is deleted.
    std::vector<TUnit*> All() const
    {
        std::vector<TUnit*> all = first;
        all.insert(all.end(), second.begin(), second.end());
        all.insert(all.end(), neutral.begin(), neutral.end());
        return all;
    }

    std::vector<TUnit*> first; // player 0, in the order joined
    std::vector<TUnit*> second; // player 1 besides the ship
    std::vector<TUnit*> neutral;
    TUnit* gone = nullptr;
};

// A unit's record as bytes, which lets a test compare all the saved fields at once without naming
// them. The array starts zeroed, so any bytes the writer leaves alone compare equal.
std::array<std::uint8_t, UNIT_RECORD_SIZE> Image(const TUnit& u)
{
    std::array<std::uint8_t, UNIT_RECORD_SIZE> image{};
    WriteUnitImage(u, image);
    return image;
}

TEST(UnitListsTest, DeletionClearsEachKindOfLinkWhereverItsHolderStands)
{
    // One way of naming a unit: how to set the link, how to check that it is gone, and whether
    // clearing it cancels the holder's orders or writes a line to the log. The lambdas capture
    // nothing, so plain function pointers can hold them.
    struct Link {
        const char* kind;
        void (*set)(TUnit& holder, TUnit* to);
        void (*expectCleared)(const TUnit& holder);
        bool cancels;
        bool reports;
    };
    const Link links[] = {
        {"attack target",
         [](TUnit& h, TUnit* to) {
             h.AttackUnit = to;
             h.PlayerAttack = to->Player;
             h.HouseAttack = &g_pHouse[1][0];
             h.PlayerHouseAttack = 1;
         },
         [](const TUnit& h) {
             EXPECT_EQ(h.AttackUnit, nullptr);
             EXPECT_EQ(h.PlayerAttack, UNIT_NO_PLAYER);
             EXPECT_EQ(h.HouseAttack, nullptr);
             EXPECT_EQ(h.PlayerHouseAttack, UNIT_NO_PLAYER);
         },
         true, false},
        {"future transporter",
         [](TUnit& h, TUnit* to) {
             h.m_MyFutureTransporter = to;
             h.Work = 21;
         },
         [](const TUnit& h) {
             EXPECT_EQ(h.m_MyFutureTransporter, nullptr);
             EXPECT_EQ(h.Work, UNIT_NO_WORK);
         },
         false, true},
        {"transporter",
         [](TUnit& h, TUnit* to) {
             h.m_MyTransporter = to;
             h.Work = WORK_UNIT_TRANSPORTED;
         },
         [](const TUnit& h) {
             EXPECT_EQ(h.m_MyTransporter, nullptr);
             EXPECT_EQ(h.Work, UNIT_NO_WORK);
         },
         false, true},
        {"gun target", [](TUnit& h, TUnit* to) { h.GunTarget = to; },
         [](const TUnit& h) { EXPECT_EQ(h.GunTarget, nullptr); }, false, false},
        {"contact", [](TUnit& h, TUnit* to) { h.m_pContactUnit = to; },
         [](const TUnit& h) { EXPECT_EQ(h.m_pContactUnit, nullptr); }, false, false},
        {"order object", [](TUnit& h, TUnit* to) { h.m_pOrderObject = to; },
         [](const TUnit& h) { EXPECT_EQ(h.m_pOrderObject, nullptr); }, false, false},
    };
    // Picks the holder by its place. It is chosen after the lists are built because each round
    // makes new units.
    struct Holder {
        const char* where;
        TUnit* (*pick)(const ScannedLists& lists);
    };
    const Holder holders[] = {
        {"head of a list, handed over since the last deletion", [](const ScannedLists& l) { return l.first.back(); }},
        {"middle of a list", [](const ScannedLists& l) { return l.first[1]; }},
        {"tail of a list", [](const ScannedLists& l) { return l.first.front(); }},
        {"head of the deleted unit's list, made since", [](const ScannedLists& l) { return l.second.back(); }},
        {"ahead of the deleted unit in its list", [](const ScannedLists& l) { return l.second[1]; }},
        {"behind the deleted unit in its list", [](const ScannedLists& l) { return l.second.front(); }},
        {"head of the neutral list, made since", [](const ScannedLists& l) { return l.neutral.back(); }},
        {"tail of the neutral list", [](const ScannedLists& l) { return l.neutral.front(); }},
    };
    // Six kinds of link by eight places gives 48 rounds, each in a fresh world, so a failure
    // belongs to one pair alone.
    for (const Link& link : links) {
        for (const Holder& holder : holders) {
            SCOPED_TRACE(std::string(link.kind) + ", " + holder.where);
            UnitWorld world;
            maptest::LogWatch log;
            ScannedLists lists(world);
            TUnit* h = holder.pick(lists);
            link.set(*h, lists.gone);
            // The images are taken after the link is set and before the deletion. Any change to
            // them means the scan altered a unit that never named the ship.
            std::vector<std::pair<TUnit*, std::array<std::uint8_t, UNIT_RECORD_SIZE>>> others;
            for (TUnit* u : lists.All())
                if (u != h)
                    others.emplace_back(u, Image(*u));
            // Building the lists already deleted one unit, so whatever that recorded is dropped
            // first.
            world.cancelled.clear();

            UnitWorld::Delete(lists.gone);
            link.expectCleared(*h);
            EXPECT_EQ(world.cancelled, link.cancels ? std::vector<TUnit*>{h} : std::vector<TUnit*>{});
            EXPECT_EQ(log.Count("DeleteUnit if (un->m_MyFutureTransporter==u || un->m_MyTransporter==u)"),
                      link.reports ? 1 : 0);
            for (const auto& [u, image] : others)
                EXPECT_EQ(Image(*u), image) << "a unit that named something else";
        }
    }
}

TEST(UnitListsTest, DeletionCancelsTheAttackersOrdersListByList)
{
    UnitWorld world;
    ScannedLists lists(world);
    // Head and tail of player 0, then of player 1, then of the neutral list. The cancellations
    // must come in this order, so a faster scan may not regroup them.
    const std::vector<TUnit*> attackers{lists.first.back(), lists.first.front(), lists.second.back(),
                                        lists.second.front(), lists.neutral.back(), lists.neutral.front()};
    for (TUnit* u : attackers)
        u->AttackUnit = lists.gone;
    world.cancelled.clear();
    UnitWorld::Delete(lists.gone);
    EXPECT_EQ(world.cancelled, attackers) << "each list from its head, the players' before the neutral one";
}

// The buildings' links are cleared in each array up to its count, the neutral buildings' with the
// players'; a record past the count is not a building and keeps what it holds.
TEST(UnitListsTest, DeletionClearsTheBuildingsLinksUpToEachArraysCount)
{
    UnitWorld world;
    // Sets up the neutral buildings for this test and frees them at scope end, even when an ASSERT
    // returns early. It is declared after world, so it is destroyed while the world still exists.
    struct NeutralHouses {
        NeutralHouses()
        {
            g_pHouse[kNeutralHouseSlot] = NewHouseArray(4);
            g_NeutralHouseCount = 2;
        }
        ~NeutralHouses() { FreePlayerHouses(kNeutralHouseSlot); }
    } neutralHouses;
    ScannedLists lists(world);
    TUnit* gone = lists.gone;
    TUnit* kept = lists.second.front();
    // The counts are 3, 1 and, for the neutral array, 2. The records in linked are therefore the
    // last counted ones (2, 0 and 1), and those in past are the first beyond the count.
    NumHouse[0] = 3;
    NumHouse[1] = 1;
    THouse* const linked[] = {&g_pHouse[0][2], &g_pHouse[1][0], &g_pHouse[kNeutralHouseSlot][1]};
    THouse* const past[] = {&g_pHouse[0][3], &g_pHouse[1][1], &g_pHouse[kNeutralHouseSlot][2]};
    for (THouse* h : linked) {
        h->TargetUnit = gone;
        h->TargetPlayer = 1;
        h->ShipUnderConstruction = gone;
        // The ship sits between two entries for another unit, so its removal has to shift the last
        // one down: kept, gone, kept becomes kept, kept.
        h->Inside = new TUnit*[3]{kept, gone, kept};
        h->InsideCount = 3;
    }
    for (THouse* h : past) {
        h->TargetUnit = gone;
        h->TargetPlayer = 1;
        h->ShipUnderConstruction = gone;
    }
    THouse& emptied = g_pHouse[0][0];
    // With the ship as its only occupant, the building must end with a null array and not an empty
    // one.
    emptied.Inside = new TUnit*[1]{gone};
    emptied.InsideCount = 1;

    UnitWorld::Delete(gone);
    for (THouse* h : linked) {
        EXPECT_EQ(h->TargetUnit, nullptr);
        EXPECT_EQ(h->TargetPlayer, UNIT_NO_PLAYER);
        EXPECT_EQ(h->ShipUnderConstruction, nullptr);
        ASSERT_EQ(h->InsideCount, 2);
        EXPECT_EQ(h->Inside[0], kept);
        EXPECT_EQ(h->Inside[1], kept);
    }
    EXPECT_EQ(emptied.Inside, nullptr) << "the array freed with its last unit";
    EXPECT_EQ(emptied.InsideCount, 0);
    for (THouse* h : past) {
        // Only the address is compared here; the unit behind it has been freed.
        EXPECT_EQ(h->TargetUnit, gone);
        EXPECT_EQ(h->TargetPlayer, 1);
        EXPECT_EQ(h->ShipUnderConstruction, gone);
    }
    // These records still hold the freed unit's address, so it is cleared before the world is torn
    // down.
    for (THouse* h : past)
        h->TargetUnit = h->ShipUnderConstruction = nullptr;
}

// A carrier still listing a deleted unit drops it and closes up its riders, in every list.
TEST(UnitListsTest, DeletionTakesTheUnitOffEveryCarriersPassengers)
{
    UnitWorld world;
    constexpr std::uint16_t kCarrier = UNIT_TYPE_CARRIER;
    // The carrier type is registered for both nations before a carrier is made. A type's index is
    // its nation times the types per nation, plus the type number.
    for (int nation : {0, 1})
        g_UnitTypes[nation * UNIT_TYPES_PER_NATION + kCarrier] = new TBasicUnit;
    ScannedLists lists(world);
    TUnit* gone = lists.gone;
    TUnit* rider = lists.first.front();
    std::vector<TUnit*> carriers{world.Add(0, kCarrier, 20, 21), world.Add(1, kCarrier, 20, 25)};
    const TFloatPoint at = CellCentre(20, 29);
    carriers.push_back(CreateUnit(at.x, at.y, kCarrier, 0));
    AddNeutralUnit(carriers.back());
    for (TUnit* c : carriers) {
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->m_pPassengers, nullptr);
        // The ship is entered twice, around a rider that stays. Both entries must go, giving
        // rider, null, null with a count of 1; stopping at the first match would leave a pointer
        // to freed memory.
        c->m_pPassengers[0] = gone;
        c->m_pPassengers[1] = rider;
        c->m_pPassengers[2] = gone;
        c->m_PassengerCount = 3;
    }
    UnitWorld::Delete(gone);
    for (TUnit* c : carriers) {
        EXPECT_EQ(c->m_PassengerCount, 1);
        EXPECT_EQ(c->m_pPassengers[0], rider);
        EXPECT_EQ(c->m_pPassengers[1], nullptr);
        EXPECT_EQ(c->m_pPassengers[2], nullptr);
    }
}

// A load makes a save's units player by player, each ship joining the list as it is made; the
// game's list holds its ships in the order they were made, which their ids keep. The load's
// ship-list step must keep every ship it made and give the list the game's order back: a ship
// missing from it is a ship no yard waits for and no shell hits.
TEST(UnitListsTest, TheShipListKeepsTheShipsALoadMadeInTheOrderOfTheirIds)
{
    UnitWorld world;
    TUnit* made0 = world.Add(0, kShip, 20, 41);
    TUnit* made1 = world.Add(1, kShip, 30, 41);
    TUnit* made2 = world.Add(1, kShip, 40, 41);
    // Before the step the list is simply in the order of creation, whoever owns the ships.
    ASSERT_EQ(g_ShipUnits, (std::vector<TUnit*>{made0, made1, made2}));
    // The ids the save gives them: the second player's ships were made first in the saved game.
    made0->m_UniqueId = 900;
    made1->m_UniqueId = 12;
    made2->m_UniqueId = 400;
    ShipListInit();
    // Sorted by id, 12, 400 and 900 give made1, made2, made0. The owner plays no part.
    EXPECT_EQ(g_ShipUnits, (std::vector<TUnit*>{made1, made2, made0}));
    // A game's own list is already in that order and stays so.
    ShipListInit();
    EXPECT_EQ(g_ShipUnits, (std::vector<TUnit*>{made1, made2, made0}));
}

TEST(UnitListsTest, FreeingAPlayersBuildingsClearsEveryPointerIntoThem)
{
    UnitWorld world;
    // Makes record 2 a counted building, the last of the three.
    NumHouse[1] = 3;
    THouse* theirs = &g_pHouse[1][2];
    THouse* ours = &g_pHouse[0][0];
    TUnit* besieger = world.Add(0, kSoldier, 10, 21);
    TUnit* leaving = world.Add(0, kSoldier, 11, 21);
    TUnit* ordered = world.Add(0, kSoldier, 12, 21);
    TUnit* homeBound = world.Add(0, kSoldier, 13, 21);
    besieger->HouseAttack = theirs;
    besieger->PlayerHouseAttack = 1;
    leaving->House = theirs;
    leaving->Work = STAY_IN_HOUSE;
    ordered->m_pOrderObject = theirs;
    // The control unit: all its links lead into player 0's buildings, which are not freed, so none
    // may change.
    homeBound->House = ours;
    homeBound->HouseAttack = ours;
    homeBound->m_pOrderObject = ours;

    FreePlayerHouses(1);
    EXPECT_EQ(g_pHouse[1], nullptr);
    EXPECT_EQ(besieger->HouseAttack, nullptr);
    EXPECT_EQ(besieger->PlayerHouseAttack, UNIT_NO_PLAYER);
    // Only a unit attacking one of the freed buildings has its orders cancelled; sheltering in one
    // or having it as order object just drops the link.
    EXPECT_EQ(world.cancelled, (std::vector<TUnit*>{besieger}));
    EXPECT_EQ(leaving->House, nullptr);
    // The sheltered unit also loses its work, which would otherwise still say that it stays in a
    // house it no longer has.
    EXPECT_EQ(leaving->Work, UNIT_NO_WORK);
    EXPECT_EQ(ordered->m_pOrderObject, nullptr);
    // Pointers into another player's buildings stay.
    EXPECT_EQ(homeBound->House, ours);
    EXPECT_EQ(homeBound->HouseAttack, ours);
    EXPECT_EQ(homeBound->m_pOrderObject, ours);
}

TEST(UnitListsTest, AShelteredOrTransportedUnitLeavesWhereItWas)
{
    UnitWorld world;
    THouse& h = g_pHouse[0][0];
    NumHouse[0] = 1;
    h.Capacity = 5;
    // Selected and owned by player 0, so a change among the occupants has to show on the panel.
    h.Selected = 1;
    h.Owner = 0;
    TUnit* a = world.Add(0, kSoldier, 10, 21);
    TUnit* b = world.Add(0, kSoldier, 10, 21);
    ASSERT_TRUE(PutUnitInHouse(a, &h));
    ASSERT_TRUE(PutUnitInHouse(b, &h));
    // Entering the building may refresh the panel as well, so only the difference made by the
    // deletion is tested.
    const int refreshes = world.panelRefreshes;
    UnitWorld::Delete(a);
    ASSERT_EQ(h.InsideCount, 1);
    EXPECT_EQ(h.Inside[0], b);
    EXPECT_EQ(world.panelRefreshes, refreshes + 1) << "the local player's selected building";

    TUnit* carried = world.Add(0, kSoldier, 11, 21);
    // No carrier is set up; the work value alone has to make the deletion report that the unit
    // left its transport.
    carried->Work = WORK_UNIT_TRANSPORTED;
    UnitWorld::Delete(carried);
    EXPECT_EQ(world.leftTransport, (std::vector<TUnit*>{carried}));
}

TEST(UnitListsTest, FreeDeadUnitFromHouseShiftsTheRestAndFreesTheEmptyArray)
{
    UnitWorld world;
    maptest::LogWatch log;
    THouse& h = g_pHouse[0][0];
    h.Capacity = 3;
    TUnit* a = world.Add(0, kSoldier, 10, 21);
    TUnit* b = world.Add(0, kSoldier, 10, 21);
    ASSERT_TRUE(PutUnitInHouse(a, &h) && PutUnitInHouse(b, &h));
    // Taking out the first occupant moves b from place 1 to place 0.
    FreeDeadUnitFromHouse(&h, a);
    EXPECT_EQ(a->Work, UNIT_NO_WORK);
    ASSERT_EQ(h.InsideCount, 1);
    EXPECT_EQ(h.Inside[0], b);
    // The unit's work no longer says that it is in a house. The call logs this but must still find
    // it by searching the array; otherwise the building would keep the pointer.
    b->Work = 10;
    FreeDeadUnitFromHouse(&h, b);
    EXPECT_EQ(log.Count("Здесь бодяга FreeDeadUnitFromHouse"), 1) << "looked for all the same";
    EXPECT_EQ(h.InsideCount, 0);
    EXPECT_EQ(h.Inside, nullptr);
}

TEST(UnitListsTest, CreateUnitAtRefusesWithoutSideEffects)
{
    struct Case {
        const char* name;
        std::uint8_t player;
        std::uint16_t type;
        std::uint8_t skip;
        bool passable;
        bool mayStay;
        bool deadPlayer;
        bool created;
        // Two players unless a row says otherwise. The row with 3 lets player index 2 pass the
        // range check, so that the refusal has to come from the player having no state.
        std::uint16_t players = 2;
    };
    const Case cases[] = {
        {"a soldier", 0, kSoldier, 0, true, true, false, true},
        {"player beyond the game's players", 2, kSoldier, 0, true, true, false, false},
        {"player without a state", 2, kSoldier, 0, true, true, false, false, 3},
        {"dead player", 1, kSoldier, 0, true, true, true, false},
        {"type beyond the nation's table", 0, 40, 0, true, true, false, false},
        {"type the nation lacks", 0, 7, 0, true, true, false, false},
        {"point not passable", 0, kSoldier, 0, false, true, false, false},
        {"skip passes an impassable point", 0, kSoldier, 1, false, true, false, true},
        {"cell it may not stay in", 0, kSoldier, 0, true, false, false, false},
        {"ship that may not stay", 0, kShip, 0, true, false, false, false},
    };
    // A fresh world for each row, so a unit made by one cannot count in the next.
    for (const Case& c : cases) {
        UnitWorld world;
        world.passable = c.passable;
        world.mayStay = c.mayStay;
        g_Strateg[1]->Dead = c.deadPlayer ? 1 : 0;
        g_wNumPlayer = c.players;
        const TFloatPoint at = CellCentre(10, 21);
        const std::uint16_t index = CreateUnitAt(at.x, at.y, c.player, c.type, c.skip);
        EXPECT_EQ(index != UNIT_NO_INDEX, c.created) << c.name;
        const int expected = c.created ? 1 : 0;
        // A refusal must leave no trace: no count, no cell entry and, for the ship that may not
        // stay, no place in the ship list.
        EXPECT_EQ(NumUnits[c.player < 8 ? c.player : 0], expected) << c.name;
        EXPECT_EQ(UnitWorld::Listed(10, 21).size(), static_cast<std::size_t>(expected)) << c.name;
        EXPECT_TRUE(g_ShipUnits.empty()) << c.name;
    }
}

TEST(UnitListsTest, TypeOneIsMadeAsTypeZero)
{
    UnitWorld world;
    const TFloatPoint at = CellCentre(10, 21);
    ASSERT_NE(CreateUnitAt(at.x, at.y, 0, 1, 0), UNIT_NO_INDEX);
    // The change of type happens before the unit is counted, so type 1 appears neither on the unit
    // nor in the counters.
    EXPECT_EQ(g_Strateg[0]->FirstUnit->Type, 0);
    EXPECT_EQ(g_UnitTypeCount[0][0], 1);
    EXPECT_EQ(g_UnitTypeCount[0][1], 0);
}

TEST(UnitListsTest, ALargeUnitDefersItsBlockAndSettlesItOnRequest)
{
    UnitWorld world;
    // The queues are global and may hold entries from earlier work; clearing them makes the
    // entries below this test's own.
    g_AdvancedPathReleaseQueue.clear();
    g_AdvancedPathUnpathQueue.clear();
    TUnit* tank = world.Add(0, kTank, 10, 21);
    // A move only queues its effect on the path flags: the block around the old cell is to be
    // released and the one around the new cell to be closed.
    MoveUnitToCell(11, 21, tank);
    ASSERT_FALSE(g_AdvancedPathUnpathQueue.empty());
    EXPECT_EQ(g_AdvancedPathUnpathQueue.back().x, 11);
    EXPECT_EQ(g_AdvancedPathReleaseQueue.back().x, 10);
    const std::size_t released = g_AdvancedPathReleaseQueue.size();
    UnitWorld::Delete(tank);
    // The deletion queues the release of the block where the tank last stood, at column 11.
    EXPECT_EQ(g_AdvancedPathReleaseQueue.size(), released + 1) << "one release for the deletion";
    EXPECT_EQ(g_AdvancedPathReleaseQueue.back().x, 11);

    // Settling: the nine cells of the block, and nothing else.
    const std::int32_t x = 10;
    const std::int32_t y = 21;
    SetUnpathOnAdvancedPath(x, y, 1);
    int flagged = 0;
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
        flagged += (g_pCellFlags[i] & ADVANCED_PATH_UNIT_BIT) != 0 ? 1 : 0;
    // Counting over the whole map shows that nothing outside the block was flagged. The loop below
    // then names seven of the nine cells: the centre, those beside it, those two rows above and
    // below, and two diagonal neighbours.
    EXPECT_EQ(flagged, 9);
    for (const plat::Point p : {plat::Point{x, y}, plat::Point{x + 1, y}, plat::Point{x - 1, y}, plat::Point{x, y - 2},
                                plat::Point{x, y + 2}, GetNeighbourPoint({x, y}, 1), GetNeighbourPoint({x, y}, 3)})
        EXPECT_NE(g_pCellFlags[p.y * g_MapWidth + p.x] & ADVANCED_PATH_UNIT_BIT, 0) << p.x << "," << p.y;
    // A flag that belongs to the map is set by hand, to show that the release clears only the unit
    // bit and does not reset the cell.
    g_pCellFlags[y * g_MapWidth + x] |= 1;
    FreeAdvancedPath(x, y, 1);
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
        EXPECT_EQ(g_pCellFlags[i] & ADVANCED_PATH_UNIT_BIT, 0);
    EXPECT_EQ(g_pCellFlags[y * g_MapWidth + x], 1) << "the map's own flag stays";
    // One recomputation for each of the two settling calls.
    EXPECT_EQ(world.recomputed.size(), 2u);
}

TEST(UnitListsTest, SettlingNearTheEdgeIsRefusedAndLogged)
{
    UnitWorld world;
    maptest::LogWatch log;
    // Column 1 and row g_MapHeight - 3 are too near the edge for a whole block. Each call must
    // refuse before it touches a flag, so nothing is recomputed.
    FreeAdvancedPath(1, 20, 1);
    SetUnpathOnAdvancedPath(10, g_MapHeight - 3, 1);
    EXPECT_EQ(log.Count("FreeAdvancedPath"), 1);
    EXPECT_EQ(log.Count("SetUnpathOnAdvancedPath"), 1);
    EXPECT_TRUE(world.recomputed.empty());
}

TEST(UnitListsTest, NeutralUnitsAreListedAndFreedWithTheMap)
{
    UnitWorld world;
    const TFloatPoint at = CellCentre(10, 21);
    TUnit* a = CreateUnit(at.x, at.y, kSoldier, 0);
    TUnit* b = CreateUnit(at.x, at.y, kShip, 0);
    // The return value is the number of neutral units before this one, so the first gets 0 and the
    // second 1.
    EXPECT_EQ(AddNeutralUnit(a), 0);
    EXPECT_EQ(AddNeutralUnit(b), 1);
    EXPECT_EQ(a->Player, UNIT_NEUTRAL_PLAYER);
    EXPECT_EQ(g_NeutralUnitList, b);
    EXPECT_EQ(UnitWorld::Listed(10, 21), (std::vector<TUnit*>{a, b}));
    // Freeing the map also frees the neutral units, so the test deletes neither a nor b and must
    // not touch them afterwards. The ship leaves the ship list too.
    FreeUnitsMap();
    EXPECT_EQ(g_NeutralUnitList, nullptr);
    EXPECT_EQ(g_NeutralUnitCount, 0);
    EXPECT_TRUE(UnitWorld::Listed(10, 21).empty());
    EXPECT_TRUE(g_ShipUnits.empty());
}

TEST(UnitListsTest, ShipGridFieldsReadTheUnit)
{
    UnitWorld world;
    TUnit* ship = world.Add(0, kShip, 20, 41);
    ship->Heading = 1.5f;
    TShipGridFields f;
    ASSERT_TRUE(GetShipGridFields(ship, f));
    EXPECT_EQ(f.x, ship->X);
    EXPECT_EQ(f.y, ship->Y);
    EXPECT_EQ(f.heading, 1.5f);
    EXPECT_EQ(f.type, kShip);
    EXPECT_EQ(f.dead, 0);
    // A dead ship still answers, with dead set, and the caller has to decide what to do with it.
    // Only a null unit gives false.
    ship->Dead = 1;
    ASSERT_TRUE(GetShipGridFields(ship, f));
    EXPECT_EQ(f.dead, 1);
    EXPECT_FALSE(GetShipGridFields(nullptr, f));
}

TEST(UnitListsTest, MapUnitsJoinTheirPlayerFacingTheStoredDirection)
{
    UnitWorld world;
    world.passable = false; // the map's own units skip the placement test
    const TFloatPoint at = CellCentre(10, 21);
    TMapUnitRecord soldier{at.x, at.y, kSoldier, 3};
    TMapUnitRecord plane{at.x, at.y, kPlane, 3};
    ASSERT_TRUE(CreateMapUnitFromRecord(1, soldier));
    // The stored direction 3 becomes orientation 2. FirstUnit is the unit just made, since new
    // units head the list.
    EXPECT_EQ(g_Strateg[1]->FirstUnit->Orient, 2);
    ASSERT_TRUE(CreateMapUnitFromRecord(1, plane));
    EXPECT_EQ(g_Strateg[1]->FirstUnit->Orient, 5) << "aircraft keep their flight course";
    // Player 5 is not in this game, so the record is refused.
    EXPECT_FALSE(CreateMapUnitFromRecord(5, soldier));
}

TEST(UnitListsTest, StartingTheModuleClearsCountersAndTypes)
{
    UnitWorld world;
    world.Add(0, kSoldier, 10, 21);
    // The counters are given values that no unit or building accounts for, so only an explicit
    // reset can bring them back to zero.
    g_HouseTypeCount[0][3] = 4;
    // The players' units are the players' to free; take them off first, as the teardown does.
    UnitWorld::Delete(g_Strateg[0]->FirstUnit);
    NumUnits[1] = 9;
    InitUnitsAndHouses();
    EXPECT_EQ(NumUnits[1], 0);
    EXPECT_EQ(g_UnitTypeCount[0][kSoldier], 0);
    EXPECT_EQ(g_HouseTypeCount[0][3], 0);
    EXPECT_EQ(g_UnitIdCounter, 0);
    // The type table and the building arrays are emptied along with the counters, so both must be
    // set up again before another unit is created.
    EXPECT_EQ(GetUnitType(0, kSoldier), nullptr);
    EXPECT_EQ(g_pHouse[0], nullptr);
}

} // namespace

} // namespace unit_lists_test
