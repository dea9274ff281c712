/*
 * Takes buildings through placing, destruction, storing in a record and reading back, and checks
 * the object map, the counters and the building's own fields after the steps. A local HouseWorld
 * supplies the map and notes what the building code asks of its surroundings, such as units
 * pushed, payments and alarms. The code under test works on globals such as g_pObjectMap, NumHouse
 * and g_pHouse, so tests read and set these directly, and loops over building cases make a new
 * world per case to start the counts again. Destruction tests set BuildWork, Destroyed or
 * HitPoints by hand to reach a state, then call DestroyHouse, often twice, to see that nothing is
 * done a second time.
 */
#include "game/wiring_world.h"
#include "world/units/house.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/random_table.h"
#include "house_fixture.h"
#include "map/map_fixture.h"
#include "scene/building_graphics.h"
#include "world/units/house_behaviour.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

namespace house_test {

using housetest::HouseWorld;
using maptest::LogWatch;

namespace {

// The ground slopes by one per cell in x and in y, so a footprint cell that kept its own height
// would differ from the reference cell's in nearly every place.
TEST(House, FootprintTakesTheCodeAndTheReferenceHeight)
{
    HouseWorld w;
    for (int y = 20; y < 50; ++y)
        for (int x = 5; x < 25; ++x)
            w.SetHeight(x, y, static_cast<std::uint8_t>(x + y));
    // Read before placing, because placing rewrites the heights under the building. Here it is 12
    // + 30 = 42, and all nine cells must end at 42.
    const std::uint8_t h0 = w.Height(12, 30);
    THouse& h = w.Place(1, 12, 30, HOUSE_BARRACKS);
    EXPECT_EQ(h.Owner, 1);
    EXPECT_EQ(h.Index, 0);
    for (const plat::Point& p : FootprintCells({12, 30}, 3, 3)) {
        EXPECT_EQ(w.Code(p.x, p.y), PlayerHouseCode(1, 0)) << p.x << "," << p.y;
        EXPECT_EQ(w.Height(p.x, p.y), h0) << p.x << "," << p.y;
    }
    EXPECT_EQ(NumHouse[1], 1);
    EXPECT_EQ(g_HouseCounters[1].placed, 1u);
}

// The reference cell at x = 0 puts part of the 3 by 3 footprint beyond the map. Placing and
// clearing must skip the same cells, or one of them would touch a cell the other did not.
TEST(House, EdgeCellsAreSkippedAndLoggedAndClearingRemovesExactlyWhatPlacingSet)
{
    HouseWorld w;
    // A copy of the whole object map, not just of the footprint, so that a write that strays to
    // some other cell shows up in the final comparison too.
    const std::vector<std::uint16_t> before(g_pObjectMap, g_pObjectMap + g_MapCellCount);
    LogWatch log;
    THouse& h = w.Place(0, 0, 30, HOUSE_BARRACKS);
    EXPECT_GT(log.Count("void THouse::SetOnMap() end of map"), 0);
    int inside = 0;
    for (const plat::Point& p : FootprintCells({0, 30}, 3, 3))
        if (CellPointInMap(p)) {
            ++inside;
            EXPECT_EQ(w.Code(p.x, p.y), PlayerHouseCode(0, 0));
        }
    // Guards the loop above: with no footprint cell inside the map it would check nothing and
    // still pass.
    EXPECT_GT(inside, 0);
    h.BuildWork = 5; // unfinished: taken off at once
    DestroyHouse(&h, 3);
    EXPECT_GT(log.Count("void THouse::DelOnMap() end of map"), 0);
    const std::vector<std::uint16_t> after(g_pObjectMap, g_pObjectMap + g_MapCellCount);
    EXPECT_EQ(before, after);
}

// An apron lies beside the footprint and has its own code, but it takes the height of the same
// reference cell and goes away together with the building.
TEST(House, ApronsAndAirfieldsAreWrittenAndClearedWithTheReferenceHeight)
{
    struct Case {
        std::uint16_t type;
        int rows;
        std::uint16_t code;
    };
    for (const Case c : {Case{HOUSE_TANK_FACTORY, 2, OBJECT_TANK_APRON}, Case{HOUSE_AIR_HANGAR, 6, OBJECT_AIRFIELD}}) {
        HouseWorld w;
        // Set before Place, since the apron copies the reference cell's height at that moment. The
        // value 33 must then appear on each apron cell.
        w.SetHeight(15, 30, 33);
        THouse& h = w.Place(2, 15, 30, c.type);
        const std::vector<plat::Point> apron = ApronCells({15, 30}, HouseType(0, c.type).m_FootprintRows, c.rows);
        // The apron is c.rows deep along the footprint's rows. Checking the size first also keeps
        // the loops below from passing on an empty list.
        ASSERT_EQ(static_cast<int>(apron.size()), c.rows * HouseType(0, c.type).m_FootprintRows);
        for (const plat::Point& p : apron) {
            EXPECT_EQ(w.Code(p.x, p.y), c.code) << c.type;
            EXPECT_EQ(w.Height(p.x, p.y), 33) << c.type;
        }
        // Work left to do marks the building as unfinished, so one DestroyHouse call clears the
        // map without a ruin stage in between.
        h.BuildWork = 1;
        DestroyHouse(&h, HOUSE_NO_DESTROYER);
        for (const plat::Point& p : apron)
            EXPECT_EQ(w.Code(p.x, p.y), kObjectFree) << c.type;
    }
}

// Removing one of these buildings must not leave the reference cell free like other ground: the
// resource code goes back there, so the point is still on the map afterwards.
TEST(House, DestroyedMakersLeaveTheirResourcePoints)
{
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {
        {HOUSE_IRON_MAKER, OBJECT_IRON_POINT}, {HOUSE_GOLD_MAKER, OBJECT_GOLD_POINT}, {HOUSE_OIL_MAKER, OBJECT_OIL_POINT}};
    for (const auto& [type, code] : cases) {
        HouseWorld w;
        THouse& h = w.Place(0, 14, 30, type);
        h.BuildWork = 1;
        DestroyHouse(&h, HOUSE_NO_DESTROYER);
        EXPECT_EQ(w.Code(14, 30), code) << type;
    }
}

// A finished building with two ruin pictures stays on the map as a ruin after the first call; the
// other combinations leave the map at once. Whether the owner's type count and power demand drop
// depends on the building being finished, not on the ruin count.
TEST(House, TwoStageDestructionByRuinCountAndFinishedState)
{
    struct Case {
        std::uint8_t ruins;
        bool finished;
        float hitPoints;
        bool stillOnMap;
        int leaveHandlers;
        bool countDropped;
    };
    const Case cases[] = {
        {2, true, HOUSE_HP_RUIN_START, true, 1, true},
        // A finished building without ruin pictures still costs its owner the type's count.
        {1, true, HOUSE_HP_OFF_MAP, false, 1, true},
        {0, true, HOUSE_HP_OFF_MAP, false, 1, true},
        {2, false, HOUSE_HP_OFF_MAP, false, 0, false},
        {1, false, HOUSE_HP_OFF_MAP, false, 0, false},
    };
    for (const Case& c : cases) {
        HouseWorld w;
        // Set on the type record, which is shared by buildings of that type, so it has to be given
        // anew for each case.
        HouseType(0, HOUSE_BARRACKS).m_RuinPhaseCount = c.ruins;
        THouse& h = w.Place(4, 12, 30, HOUSE_BARRACKS);
        if (c.finished)
            h.BuildWork = 0;
        // Overwrites whatever placing did to the count, so the drop can be read exactly: 3 becomes
        // 2 for a finished building and stays 3 for an unfinished one.
        g_HouseTypeCount[4][HOUSE_BARRACKS] = 3;
        DestroyHouse(&h, 6);
        const std::string label = std::to_string(c.ruins) + (c.finished ? " finished" : " unfinished");
        EXPECT_EQ(h.HitPoints, c.hitPoints) << label;
        EXPECT_EQ(h.Destroyed, 1) << label;
        // Compares two truth values: whether the cell still holds this building's code, and
        // whether the case expects it to.
        EXPECT_EQ(w.Code(12, 30) == PlayerHouseCode(4, 0), c.stillOnMap) << label;
        EXPECT_EQ(w.leaveHandlers, c.leaveHandlers) << label;
        EXPECT_EQ(g_HouseTypeCount[4][HOUSE_BARRACKS], c.countDropped ? 2 : 3) << label;
        EXPECT_FLOAT_EQ(w.powerDemand[4], c.countDropped ? -2.5f : 0.0f) << label;
        // Player 6 did the destroying and player 4 owned the building, so one call raises two
        // different players' counters. Unfinished buildings count here as well.
        EXPECT_EQ(g_HouseCounters[6].destroyed, 1u) << label;
        EXPECT_EQ(g_HouseCounters[4].lost, 1u) << label;
        if (c.stillOnMap) {
            // The unit walk lowers a ruin; at -10000 the second stage takes it off the map.
            h.HitPoints = HOUSE_HP_STAGE_TWO;
            DestroyHouse(&h, HOUSE_NO_DESTROYER);
            EXPECT_EQ(h.HitPoints, HOUSE_HP_OFF_MAP) << label;
            EXPECT_EQ(w.Code(12, 30), kObjectFree) << label;
            // The loss was counted in stage one, so taking the ruin off the map must leave it at
            // 1.
            EXPECT_EQ(g_HouseCounters[4].lost, 1u) << label;
        }
        // Once off the map, nothing more happens: a new building there keeps its cells.
        w.SetCode(12, 30, 4242);
        // The code 4242 is not this building's. A call that cleared the footprint again would turn
        // the cell into kObjectFree and wipe out whatever stands there.
        DestroyHouse(&h, HOUSE_NO_DESTROYER);
        EXPECT_EQ(w.Code(12, 30), 4242) << label;
    }
}

TEST(House, EachStageOfDestructionRunsOnceByFlagAndHitPoints)
{
    // What a call does to a finished building in each state: stage one only while it is not
    // destroyed, stage two once it is destroyed with hit points at -10000 or below (a ruin the unit
    // walk lowered, a finished emplacement at -1000000, a building changing hands at -1000001).
    struct Case {
        const char* what;
        std::uint8_t destroyed;
        float hitPoints;
        int leaveHandlers;
        float after;
        bool onMap;
    };
    const Case cases[] = {
        {"standing", 0, 500.0f, 1, HOUSE_HP_RUIN_START, true},
        {"a ruin hit again", 1, -5.0f, 0, -5.0f, true},
        {"a ruin at the second stage", 1, HOUSE_HP_STAGE_TWO, 0, HOUSE_HP_OFF_MAP, false},
        {"a finished emplacement", 1, -1000000.0f, 0, HOUSE_HP_OFF_MAP, false},
        {"a building changing hands", 1, -1000001.0f, 0, HOUSE_HP_OFF_MAP, false},
    };
    for (const Case& c : cases) {
        HouseWorld w;
        THouse& h = w.Place(3, 12, 30, HOUSE_BARRACKS);
        h.BuildWork = 0;
        g_HouseTypeCount[3][HOUSE_BARRACKS] = 2;
        // Writing the two fields directly puts the building into the state without running an
        // earlier stage, so any leave handler counted below comes from the one call under test.
        h.Destroyed = c.destroyed;
        h.HitPoints = c.hitPoints;
        DestroyHouse(&h, 5);
        EXPECT_EQ(w.leaveHandlers, c.leaveHandlers) << c.what;
        // Stage one runs the leave handler and lowers the count together, so the same 0 or 1
        // serves for both: the count ends at 1 for the standing building and at 2 for the others.
        EXPECT_EQ(g_HouseTypeCount[3][HOUSE_BARRACKS], 2 - c.leaveHandlers) << c.what;
        EXPECT_EQ(g_HouseCounters[3].lost, static_cast<std::uint32_t>(c.leaveHandlers)) << c.what;
        EXPECT_EQ(h.HitPoints, c.after) << c.what;
        EXPECT_EQ(w.Code(12, 30) == PlayerHouseCode(3, 0), c.onMap) << c.what;
        // A second call on what is left changes nothing more.
        w.SetCode(12, 30, c.onMap ? PlayerHouseCode(3, 0) : 4242);
        const float hp = h.HitPoints;
        // The standing case is now a ruin at HOUSE_HP_RUIN_START. That value must lie above
        // -10000, otherwise this call would already run stage two and the ruin would never be
        // seen.
        DestroyHouse(&h, 5);
        EXPECT_EQ(w.leaveHandlers, c.leaveHandlers) << c.what;
        EXPECT_EQ(h.HitPoints, hp) << c.what;
        EXPECT_EQ(w.Code(12, 30), c.onMap ? PlayerHouseCode(3, 0) : 4242) << c.what;
    }
}

// The OffMap flag has to survive the record. Without it a loaded building would write its code
// over cells that now belong to something else, and later clear them.
TEST(House, ABuildingStoredOffTheMapIsReadBackOffTheMap)
{
    HouseWorld w;
    THouse& gone = w.Place(2, 12, 30, HOUSE_BARRACKS);
    gone.BuildWork = 7;
    DestroyHouse(&gone, HOUSE_NO_DESTROYER);
    ASSERT_EQ(gone.OffMap, 1);
    std::uint8_t record[HOUSE_RECORD_SIZE];
    WriteHouseRecord(gone, record);

    // Another building stands there now; placing the stored one keeps its index but not its cells.
    w.SetCode(12, 30, 4242);
    THouse loaded;
    ASSERT_TRUE(ReadHouseRecord(record, loaded));
    EXPECT_EQ(loaded.OffMap, 1);
    // Makes the player's array count as empty, so the loaded building goes to index 0 and raises
    // the count to 1 even though it covers no cells.
    NumHouse[2] = 0;
    EXPECT_EQ(PlaceLoadedHouse(2, &loaded), 0);
    EXPECT_EQ(NumHouse[2], 1);
    EXPECT_EQ(w.Code(12, 30), 4242);
    // Destruction goes through the player's array at the index just returned, not through the
    // local loaded. It must leave the cell alone as well.
    DestroyHouse(&g_pHouse[2][0], HOUSE_NO_DESTROYER);
    EXPECT_EQ(w.Code(12, 30), 4242);
}

// References are followed by number: 1 for the built one, 2 with the loaded one, 3 with the saved
// one, then 2 and 1 as the saved and the built ones are removed. Each way of putting an
// emplacement on the map must take exactly one reference, and each removal must return one.
TEST(House, AnEmplacementHoldsItsUnitTypesGraphicsWhileOnTheMap)
{
    // A unit type that counts its graphics references.
    struct CountingType : TBasicUnit {
        int refs = 0;
        void AddRef(std::uint8_t nation) override
        {
            EXPECT_EQ(nation, 0);
            ++refs;
        }
        void Release(std::uint8_t) override { --refs; }
    };
    HouseWorld w;
    // These two hooks are taken from WiredHouseServices, so that placing and removing reach AddRef
    // and Release of the entry in g_UnitTypes, which is what this test counts.
    HouseServices().takeEmplacementUnitGraphic = WiredHouseServices().takeEmplacementUnitGraphic;
    HouseServices().releaseEmplacementUnitGraphic = WiredHouseServices().releaseEmplacementUnitGraphic;
    TBasicUnit* saved = g_UnitTypes[EMPLACEMENT_UNIT_TYPE];
    CountingType howitzer;
    g_UnitTypes[EMPLACEMENT_UNIT_TYPE] = &howitzer;

    THouse& built = w.Place(0, 12, 30, HOUSE_UNIT_EMPLACEMENT);
    EXPECT_EQ(howitzer.refs, 1);
    w.Place(0, 20, 30, HOUSE_BARRACKS); // other buildings take nothing
    EXPECT_EQ(howitzer.refs, 1);
    std::uint8_t record[HOUSE_RECORD_SIZE];
    WriteHouseRecord(built, record);
    THouse loaded;
    ASSERT_TRUE(ReadHouseRecord(record, loaded));
    ASSERT_NE(PlaceLoadedHouse(1, &loaded), HOUSE_NONE);
    EXPECT_EQ(howitzer.refs, 2);
    // So does one a saved game holds standing, and its removal gives that reference back: else the
    // removal takes one that a unit of the type holds.
    ASSERT_TRUE(ReadHouseRecord(record, loaded));
    // Moves the saved emplacement to row 50, away from the cells at (12, 30) that the record
    // names.
    loaded.Y = 50;
    const std::uint16_t fromSave = PlaceSavedHouse(2, &loaded);
    ASSERT_NE(fromSave, HOUSE_NONE);
    EXPECT_EQ(howitzer.refs, 3);
    g_pHouse[2][fromSave].Destroyed = 1;
    g_pHouse[2][fromSave].HitPoints = -1000000.0f;
    DestroyHouse(&g_pHouse[2][fromSave], HOUSE_NO_DESTROYER);
    EXPECT_EQ(howitzer.refs, 2);

    // Finished, it is taken off the map at once and gives its reference back, once.
    built.Destroyed = 1;
    built.HitPoints = -1000000.0f;
    DestroyHouse(&built, HOUSE_NO_DESTROYER);
    // The reference that remains belongs to player 1's loaded emplacement, which still stands.
    EXPECT_EQ(howitzer.refs, 1);
    DestroyHouse(&built, HOUSE_NO_DESTROYER);
    EXPECT_EQ(howitzer.refs, 1);
    // A record stored off the map holds nothing.
    WriteHouseRecord(built, record);
    ASSERT_TRUE(ReadHouseRecord(record, loaded));
    ASSERT_NE(PlaceLoadedHouse(2, &loaded), HOUSE_NONE);
    EXPECT_EQ(howitzer.refs, 1);
    ASSERT_NE(PlaceSavedHouse(2, &loaded), HOUSE_NONE);
    EXPECT_EQ(howitzer.refs, 1);
    g_UnitTypes[EMPLACEMENT_UNIT_TYPE] = saved;
}

TEST(House, PortSideAndExitPoint)
{
    HouseWorld w;
    const THouseType& t = HouseType(0, HOUSE_PORT);
    const plat::Point ref{14, 30};
    const std::vector<plat::Point> foot = FootprintCells(ref, t.m_FootprintRows, t.m_FootprintCells);
    // Replaces the water with the footprint cells that pick accepts, each together with its
    // neighbour in direction 7. The list runs row by row, so i / m_FootprintCells is the row and i
    // % m_FootprintCells the cell within it.
    auto waterOn = [&](auto pick) {
        w.water.clear();
        for (int i = 0; i < static_cast<int>(foot.size()); ++i)
            if (pick(i / t.m_FootprintCells, i % t.m_FootprintCells)) {
                w.water.insert({foot[i].x, foot[i].y});
                const plat::Point east = GetNeighbourPoint(foot[i], 7);
                w.water.insert({east.x, east.y});
            }
    };
    const int last = t.m_FootprintRows - 1;
    waterOn([](int, int) { return true; });
    // With water everywhere each side would qualify, so this fixes which one wins: the first row.
    EXPECT_EQ(GetPortWaterSide(ref, t), PORT_SIDE_FIRST_ROW);
    waterOn([&](int r, int) { return r == last; });
    EXPECT_EQ(GetPortWaterSide(ref, t), PORT_SIDE_LAST_ROW);
    waterOn([](int, int c) { return c == 0; });
    EXPECT_EQ(GetPortWaterSide(ref, t), PORT_SIDE_FIRST_CELL);
    waterOn([&](int, int c) { return c == t.m_FootprintCells - 1; });
    EXPECT_EQ(GetPortWaterSide(ref, t), PORT_SIDE_LAST_CELL);
    // Dry land faces no water on any side.
    waterOn([](int, int) { return false; });
    EXPECT_EQ(GetPortWaterSide(ref, t), PORT_SIDE_NONE);

    // The exit point of the first-row side, from the cell's corner point.
    waterOn([](int r, int) { return r == 0; });
    // Water must be laid before Place, because the port's side and its exit and rally points are
    // worked out while it is placed.
    THouse& h = w.Place(0, ref.x, ref.y, HOUSE_PORT);
    ASSERT_EQ(h.m_ShipSideForPort, PORT_SIDE_FIRST_ROW);
    const float c = t.m_FootprintCells;
    // With the reference cell (14, 30) this is 48 * 27 - 150 - 24c = 1146 - 24c, and the next line
    // is 720 + 123 - 12c = 843 - 12c, where c is the number of cells in a footprint row.
    EXPECT_FLOAT_EQ(h.ExitX, 48.0f * (2 * ref.x - 1) + (-24 * c - 150));
    EXPECT_FLOAT_EQ(h.ExitY, 24.0f * ref.y + (123 - 12 * c));
    // The way out has the direction (-5, 10), whose length is sqrt(25 + 100). Dividing by it puts
    // the rally point 1000 from the exit, about 447 to the left and 894 down.
    const float len = std::sqrt(125.0f);
    EXPECT_FLOAT_EQ(h.RallyX, h.ExitX + 1000.0f * -5.0f / len);
    EXPECT_FLOAT_EQ(h.RallyY, h.ExitY + 1000.0f * 10.0f / len);
    EXPECT_EQ(h.GetBuildState(), 5);
    EXPECT_FLOAT_EQ(h.Range, 1000.0f);
}

// Two outcomes for units in the building's cells: with no free point near, all of them are
// removed, the dead and the sheltered included; with free points, nobody is removed and only those
// able to move are pushed.
TEST(House, ClearUnitsUnderHouseWithAndWithoutFreePoints)
{
    HouseWorld w;
    TUnit a(0, 0), b(0, 0), dead(0, 0);
    a.X = 100.0f;
    a.Y = 100.0f;
    dead.Dead = 1;
    b.Work = STAY_IN_HOUSE; // sheltered in a building beside: it does not move
    // Cells are numbered row by row, so (12, 30) is 30 full rows plus 12.
    const std::uint32_t poz = 30 * g_MapWidth + 12;
    ASSERT_TRUE(AddUnitToCell(poz, &a));
    ASSERT_TRUE(AddUnitToCell(poz, &dead));
    ASSERT_TRUE(AddUnitToCell(poz, &b));
    // The record is made but not put into a player's array, so it stays with the test, which
    // deletes it at the end.
    THouse* t = CreateHouseRecord(12, 30, HOUSE_PILLBOX, 0);
    // Whatever the type rule says, only living units outside buildings are pushed.
    HouseServices().mayPushUnit = [](const TUnit*) { return true; };

    LogWatch log;
    ClearUnitsUnderHouse(t, 12, 30);
    EXPECT_EQ(log.Count("ClearUnitsUnderHouse - no free point near"), 1);
    // The order matters too: units are removed in the order they were added to the cell.
    EXPECT_EQ(w.removed, (std::vector<TUnit*>{&a, &dead, &b}));

    w.removed.clear();
    // The nearest by dx² + 4dy²: (140, 100) beats (100, 125).
    w.freePoints = {{100.0f, 125.0f}, {140.0f, 100.0f}, {400.0f, 400.0f}};
    // From (100, 100) the first point gives 4 * 25² = 2500 and the second 40² = 1600. Plain
    // distance would choose the first, 25 against 40, so the doubled weight of y decides here.
    ClearUnitsUnderHouse(t, 12, 30);
    EXPECT_TRUE(w.removed.empty());
    ASSERT_EQ(w.pushed.size(), 1u);
    EXPECT_EQ(w.pushed[0].first, &a);
    EXPECT_FLOAT_EQ(w.pushed[0].second.x, 140.0f);
    // The cell lists hold pointers to these local units, so they are taken out before the units go
    // out of scope.
    RemoveUnitFromCell(poz, &a);
    RemoveUnitFromCell(poz, &dead);
    RemoveUnitFromCell(poz, &b);
    delete t;
}

TEST(House, NearestPointIsTheNearestEvenFarAway)
{
    const TFloatPoint points[] = {{5000.0f, 0.0f}, {300.0f, 0.0f}, {0.0f, 200.0f}};
    // Here too y weighs double: (300, 0) gives 90000 and (0, 200) gives 4 * 40000 = 160000, so the
    // point that is farther by plain distance wins.
    const TFloatPoint p = GetNearPointFromPoints(points, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(p.x, 300.0f);
    LogWatch log;
    // An empty list has no nearest point: the answer has x = 0 and one line goes to the log.
    const TFloatPoint none = GetNearPointFromPoints({}, 1.0f, 1.0f);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(log.Count("GetNearPointFromPoints"), 1);
}

TEST(House, TreeThinningDrawsOneSharedValuePerCell)
{
    HouseWorld w;
    // Trees on the whole map, with codes that change from cell to cell, so that a tree swapped for
    // another is noticed as well as one cleared by mistake.
    for (int y = 0; y < g_MapHeight; ++y)
        for (int x = 0; x < g_MapWidth; ++x)
            w.SetCode(x, y, static_cast<std::uint16_t>(kObjectTreeFirst + (x + y) % 50));
    THouse* t = CreateHouseRecord(6, 14, HOUSE_LUMBER_MILL, 0);
    t->Index = 0;
    const std::uint16_t start = g_RandIndex;
    const std::vector<std::uint16_t> before(g_pObjectMap, g_pObjectMap + g_MapCellCount);
    // Each visited cell takes the next value of the shared random table, cleared or not. One draw
    // more or less would shift the values for everything that draws afterwards.
    ThinTreesAroundHouse(t);
    // x 4..11 (clamped at the playable border), y 10..24.
    EXPECT_EQ(static_cast<std::uint16_t>(g_RandIndex - start), 8 * 15);
    // Replays the draws from the saved index. Row by row, x fastest, is the order the thinning
    // must keep, or the values would fall on other cells.
    std::uint16_t k = start;
    for (int y = 10; y <= 24; ++y)
        for (int x = 4; x <= 11; ++x) {
            const bool cleared = g_RandTable[k++] < 16000;
            EXPECT_EQ(w.Code(x, y), cleared ? kObjectFree : before[y * g_MapWidth + x]) << x << "," << y;
        }
    // The first column left of the clamped range keeps its tree.
    EXPECT_EQ(w.Code(3, 14), before[14 * g_MapWidth + 3]);
    delete t;
}

// Fixes the byte layout, so that moving a field shows up as a failure here instead of as records
// that can no longer be read. Fields are given unusual values to tell them apart from defaults.
TEST(House, RecordIsStoredAtItsOffsets)
{
    HouseWorld w;
    THouse* t = CreateHouseRecord(7, 21, HOUSE_WATCHTOWER, 0);
    t->Index = 12;
    t->Owner = 3;
    t->HitPoints = 123.5f;
    t->QueueCount = 65535;
    t->m_ShipSideForPort = PORT_SIDE_LAST_ROW;
    t->RuinHeld[1] = 1;
    t->HandlerBytes[9] = 0xAB;
    std::uint8_t bytes[HOUSE_RECORD_SIZE];
    WriteHouseRecord(*t, bytes);
    // Reads the low byte first, at any offset, whatever the byte order or alignment rules of the
    // machine running the test.
    auto u16 = [&](int o) { return bytes[o] | (bytes[o + 1] << 8); };
    auto u32 = [&](int o) { return static_cast<std::uint32_t>(u16(o) | (u16(o + 2) << 16)); };
    EXPECT_EQ(u32(0), static_cast<std::uint32_t>(HOUSE_WATCHTOWER));
    EXPECT_EQ(u16(4), 12);
    EXPECT_EQ(u32(8), 7u);
    EXPECT_EQ(u32(12), 21u);
    EXPECT_EQ(u16(34), HOUSE_WATCHTOWER);
    float hp = 0;
    std::memcpy(&hp, bytes + 36, 4);
    EXPECT_EQ(hp, 123.5f);
    EXPECT_EQ(bytes[48], 1);   // keep inside
    EXPECT_EQ(u16(60), 65535);
    EXPECT_EQ(bytes[73], 3);
    // HandlerBytes[9] at 90 puts the start of that array at 81; in the same way RuinHeld[1] at 191
    // puts its start at 190.
    EXPECT_EQ(bytes[90], 0xAB);
    EXPECT_EQ(bytes[116], 1);  // shots
    EXPECT_EQ(bytes[132], 255);
    EXPECT_EQ(bytes[140], 18); // a watchtower's fire value
    EXPECT_EQ(bytes[141], HOUSE_STATE_CONSTRUCTION);
    EXPECT_EQ(u32(172), PORT_SIDE_LAST_ROW);
    EXPECT_EQ(static_cast<std::int8_t>(bytes[184]), -1);
    EXPECT_EQ(bytes[191], 1);
    EXPECT_EQ(u32(44), 0u); // pointer slots hold 0

    THouse back;
    ASSERT_TRUE(ReadHouseRecord(bytes, back));
    // The pointer cannot come from the record, so reading finds the type record again from the
    // stored type.
    EXPECT_EQ(back.TypeRecord, &HouseType(0, HOUSE_WATCHTOWER));
    EXPECT_EQ(back.Index, 12);
    EXPECT_EQ(back.HitPoints, 123.5f);
    EXPECT_EQ(back.QueueCount, 0); // the queue itself is not in the record
    EXPECT_EQ(back.HandlerBytes[9], 0xAB);
    EXPECT_EQ(back.m_ShipSideForPort, PORT_SIDE_LAST_ROW);

    bytes[0] = 200; // no such type
    LogWatch log;
    EXPECT_FALSE(ReadHouseRecord(bytes, back));
    EXPECT_EQ(back.Index, 12);
    EXPECT_FALSE(ReadHouseRecord(std::span<const std::uint8_t>(bytes, 100), back));
    delete t;
}

TEST(House, ArraysRefuseBeyondTheirCapacityAndWarnAboutManyBuildings)
{
    HouseWorld w;
    // Only the count is raised, without making the buildings. The new one gets the old count as
    // its index, and the warning does not stop it from being placed.
    NumHouse[0] = HOUSE_MANY_WARNING;
    LogWatch log;
    const std::uint16_t index = AddHouseToPoint(0, 96.0f * 20, 24.0f * 40, HOUSE_PILLBOX);
    EXPECT_EQ(index, HOUSE_MANY_WARNING);
    EXPECT_EQ(log.Count("Много домов"), 1);

    // The next index would be one past the last allowed, so AddHouse must refuse before it writes
    // to the map. The refused record is still the test's to delete.
    NumHouse[0] = HOUSE_LAST_INDEX + 1;
    THouse* t = CreateHouseRecord(20, 50, HOUSE_PILLBOX, 0);
    EXPECT_EQ(AddHouse(0, t), HOUSE_NONE);
    EXPECT_EQ(w.Code(20, 50), kObjectFree);
    delete t;

    g_NeutralHouseCount = kNeutralHouseCapacity;
    EXPECT_EQ(AddNeutralHouseAt(10, 40, 2, false), HOUSE_NONE);
    g_NeutralHouseCount = 0;
}

// HouseAt answers from the capacity each array was made with, through more arrays than its quick
// table keeps, arrays deleted and addresses made again with other capacities.
TEST(House, HouseAtKnowsEachArraysCapacityWhileArraysComeAndGo)
{
    struct TMade {
        THouse* houses;
        std::uint32_t capacity;
    };
    std::vector<TMade> made;
    // Captures the list by reference, so each call sees the arrays as they are then. The first and
    // last elements must be found and the index equal to the capacity refused.
    const auto check = [&made](const char* when) {
        for (const TMade& m : made) {
            EXPECT_EQ(HouseAt(m.houses, 0), m.houses) << when;
            EXPECT_EQ(HouseAt(m.houses, m.capacity - 1), m.houses + (m.capacity - 1)) << when;
            EXPECT_EQ(HouseAt(m.houses, m.capacity), nullptr) << when << " capacity " << m.capacity;
        }
    };
    for (std::uint32_t i = 0; i < 40; ++i)
        made.push_back({NewHouseArray(1 + i % 7), 1 + i % 7});
    check("forty arrays");
    // A valid object that did not come from NewHouseArray has no known capacity, so even index 0
    // is refused.
    THouse loose;
    EXPECT_EQ(HouseAt(&loose, 0), nullptr) << "no array was made there";
    EXPECT_EQ(HouseAt(nullptr, 0), nullptr);
    EXPECT_EQ(NewHouseArray(0), nullptr);

    // Each capacity deleted and made again, smaller and larger: the allocator hands the same
    // addresses out again.
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < made.size(); i += 2) {
            THouse* gone = made[i].houses;
            DeleteHouseArray(gone);
            // The address is only compared, never read: a deleted array is no array.
            EXPECT_EQ(HouseAt(gone, 0), nullptr) << "deleted";
            // Even capacities are halved and odd ones grow by 3, so sizes change both ways over
            // the rounds: 7 becomes 10, then 5, then 8.
            const std::uint32_t capacity = made[i].capacity % 2 == 0 ? made[i].capacity / 2 : made[i].capacity + 3;
            made[i] = {NewHouseArray(capacity), capacity};
        }
        check("made again");
    }
    while (made.size() > 3) {
        DeleteHouseArray(made.back().houses);
        made.pop_back();
    }
    check("three left");
    for (const TMade& m : made)
        DeleteHouseArray(m.houses);

    // Arrays the size of a player's, each deleted before a smaller one is made: the system tends to
    // hand the freed place out again, where the smaller array must not be read as the larger.
    for (std::uint32_t capacity = HOUSE_PLAYER_CAPACITY; capacity > HOUSE_PLAYER_CAPACITY - 400; capacity -= 100) {
        THouse* houses = NewHouseArray(capacity);
        EXPECT_EQ(HouseAt(houses, capacity - 1), houses + (capacity - 1));
        EXPECT_EQ(HouseAt(houses, capacity), nullptr) << capacity;
        DeleteHouseArray(houses);
    }
}

TEST(House, NeutralHousesShareCellsOnlyAsTheRuleAllows)
{
    HouseWorld w;
    EXPECT_EQ(AddNeutralHouseAt(10, 40, 0, true), 0);
    EXPECT_EQ(w.Code(10, 40), kObjectNeutralHouseFirst);
    // A second haystack on the very same reference cell is refused; a farmhouse there too.
    EXPECT_EQ(AddNeutralHouseAt(10, 40, 1, true), HOUSE_NONE);
    EXPECT_EQ(AddNeutralHouseAt(10, 40, 2, true), HOUSE_NONE);
    // Gets index 1, which shows that the two refused attempts used up no place in the array.
    EXPECT_EQ(AddNeutralHouseAt(20, 40, 2, true), 1);
    EXPECT_EQ(AddNeutralHouseAt(-1, 40, 2, true), HOUSE_NONE);
    EXPECT_EQ(g_NeutralHouseCount, 2);
}

TEST(House, BuildOrderPaysOnlyWhenAffordable)
{
    HouseWorld w;
    w.affordable = false;
    EXPECT_EQ(AddHouseToPointFull(0, 96.0f * 20, 24.0f * 40, HOUSE_PILLBOX), HOUSE_NONE);
    EXPECT_EQ(std::u16string(CantBuildReason()), housetest::ReasonText(u"IDS_CANTBUILD_NO_MANY"));
    w.affordable = true;
    EXPECT_NE(AddHouseToPointFull(0, 96.0f * 20, 24.0f * 40, HOUSE_PILLBOX), HOUSE_NONE);
    // Counted over both orders: the refused one took no payment and the accepted one paid once.
    EXPECT_EQ(w.payments, 1);
    LogWatch log;
    EXPECT_EQ(AddHouseToPointFull(0, 0.0f, 0.0f, 65001), HOUSE_NONE);
    EXPECT_EQ(log.Count("AddedHouse>65000"), 1);
}

TEST(House, AlarmCountdownTellsTheGroupManagerBelowOne)
{
    HouseWorld w;
    THouse& h = w.Place(0, 12, 30, HOUSE_PILLBOX);
    // From 2 the attack only counts down to 1 and raises no alarm. At 0 the next attack raises
    // one, and once the building is destroyed further attacks add none.
    h.AlarmCountdown = 2;
    h.OnAttacked();
    EXPECT_EQ(h.AlarmCountdown, 1);
    EXPECT_EQ(w.alarms, 0);
    h.AlarmCountdown = 0;
    h.OnAttacked();
    EXPECT_EQ(w.alarms, 1);
    h.Destroyed = 1;
    h.OnAttacked();
    EXPECT_EQ(w.alarms, 1);
}

} // namespace

} // namespace house_test
