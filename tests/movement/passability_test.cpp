#include "world/movement/passability.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "map/map_fixture.h"
#include "support/test_world.h"
#include "world/combat/unit_walk.h"
#include "world/map/layer_marks.h"
#include "world/map/map_grid.h"
#include "world/map/site_queries.h"
#include "world/map/trenches.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

namespace passability_test {

namespace {

using testworld::TestWorld;

constexpr std::int32_t kX = 10;
constexpr std::int32_t kY = 20;

bool LandFree(std::int32_t x, std::int32_t y)
{
    return g_pLandPassMap[CellIndex(x, y)] == 0;
}
bool VehicleFree(std::int32_t x, std::int32_t y)
{
    return g_pVehiclePassMap[CellIndex(x, y)] == 0;
}

// What one cell's contents make of it, for infantry and for vehicles.
TEST(PassMaps, EachKindOfCellForInfantryAndVehicles)
{
    struct Case {
        const char* label;
        std::function<void(TestWorld&)> arrange;
        bool land, vehicle;
    } cases[] = {
        {"open ground", [](TestWorld&) {}, true, true},
        {"tree of class 0", [](TestWorld& w) { w.SetObject(kX, kY, 9000), w.SetObjectClass(9000, 0); }, true, false},
        {"tree of class 2", [](TestWorld& w) { w.SetObject(kX, kY, 9001), w.SetObjectClass(9001, 2); }, true, true},
        {"stone of class 1", [](TestWorld& w) { w.SetObject(kX, kY, 9500), w.SetObjectClass(9500, 1); }, true, false},
        {"fence of class 0", [](TestWorld& w) { w.SetObject(kX, kY, 9600), w.SetObjectClass(9600, 0); }, false, true},
        {"fence of class 2", [](TestWorld& w) { w.SetObject(kX, kY, 9610), w.SetObjectClass(9610, 2); }, false, true},
        {"fence of class 3", [](TestWorld& w) { w.SetObject(kX, kY, 9611), w.SetObjectClass(9611, 3); }, true, true},
        {"crop field", [](TestWorld& w) { w.SetObject(kX, kY, 9694); }, true, true},
        {"player building", [](TestWorld& w) { w.SetObject(kX, kY, PlayerHouseCode(0, 3)); }, false, false},
        {"water", [](TestWorld& w) { w.SetWater(kX, kY); }, false, false},
        {"infantry block", [](TestWorld& w) { w.SetObject(kX, kY, 99); }, false, true},
        {"infantry block on a reserved cell", [](TestWorld& w) { w.SetObject(kX, kY, 99), w.SetAdvancedPath(kX, kY, 2); },
         false, true},
        {"reserved cell", [](TestWorld& w) { w.SetAdvancedPath(kX, kY, 2); }, false, false},
        {"cell blocked by the map file", [](TestWorld& w) { w.SetAdvancedPath(kX, kY, 1); }, false, false},
        {"reserved tree of class 2", [](TestWorld& w) { w.SetAdvancedPath(kX, kY, 2), w.SetObject(kX, kY, 9001), w.SetObjectClass(9001, 2); },
         false, false},
        {"slope 25", [](TestWorld& w) { w.SetHeight(kX + 1, kY, 75); }, true, true},
        {"slope 26", [](TestWorld& w) { w.SetHeight(kX + 1, kY, 76); }, true, false},
        {"slope 60", [](TestWorld& w) { w.SetHeight(kX + 1, kY, 110); }, true, false},
        {"slope 61", [](TestWorld& w) { w.SetHeight(kX + 1, kY, 111); }, false, false},
        {"slope 61 with a tree of class 2", [](TestWorld& w) { w.SetHeight(kX + 1, kY, 111), w.SetObject(kX, kY, 9001), w.SetObjectClass(9001, 2); },
         false, false},
        {"slope 20 with a tree of class 2", [](TestWorld& w) { w.SetHeight(kX + 1, kY, 70), w.SetObject(kX, kY, 9001), w.SetObjectClass(9001, 2); },
         true, true},
        {"reserved fence", [](TestWorld& w) { w.SetAdvancedPath(kX, kY, 1), w.SetObject(kX, kY, 9600); }, false, false},
        {"finished trench", [](TestWorld& w) { w.AddTrench(kX, kY, true); }, true, false},
        {"unfinished trench", [](TestWorld& w) { w.AddTrench(kX, kY, false); }, false, false},
        {"trench code naming another cell's entry",
         [](TestWorld& w) { w.AddTrench(kX + 2, kY, true), w.SetObject(kX, kY, kObjectTrenchListFirst); }, false, false},
        {"large neutral house", [](TestWorld& w) { w.AddNeutralHouse(kX, kY, 3); }, false, false},
        {"special point", [](TestWorld& w) { w.SetObject(kX, kY, 9602); }, false, false},
    };
    for (const Case& c : cases) {
        TestWorld w(24, 48);
        c.arrange(w);
        w.BuildPassMaps();
        EXPECT_EQ(LandFree(kX, kY), c.land) << c.label;
        EXPECT_EQ(VehicleFree(kX, kY), c.vehicle) << c.label;
        EXPECT_TRUE(LandFree(kX - 2, kY) && VehicleFree(kX - 2, kY)) << c.label;
    }
}

// The buildings' aprons and the large units' blocks ask for the "ship passability": the vehicles'
// pass map, blocked off the map.
TEST(PassMaps, TheBuildingsShipPassabilityIsTheVehiclesPassMap)
{
    TestWorld w(24, 48);
    w.SetObject(kX, kY, 9500), w.SetObjectClass(9500, 1); // a stone: infantry pass, vehicles do not
    w.SetObject(kX + 2, kY, 9600), w.SetObjectClass(9600, 0); // a fence: vehicles pass
    w.BuildPassMaps();
    EXPECT_NE(GetShipPassValue(kX, kY), 0);
    EXPECT_EQ(GetShipPassValue(kX + 2, kY), 0);
    EXPECT_EQ(GetShipPassValue(kX - 2, kY), 0);
    for (const plat::Point off : {plat::Point{-1, kY}, plat::Point{kX, -1}, plat::Point{24, kY}, plat::Point{kX, 48}})
        EXPECT_NE(GetShipPassValue(off.x, off.y), 0) << off.x << "," << off.y;
}

TEST(PassMaps, SmallNeutralHousesLeaveTheirPassageOpen)
{
    for (std::uint16_t type : {0, 1}) {
        TestWorld w(24, 48);
        const std::uint16_t index = w.AddNeutralHouse(kX, kY, type);
        const plat::Point house{kX, kY};
        const plat::Point above{kX, kY - 2};
        const plat::Point passage[] = {GetNeighbourPoint(house, type == 0 ? 1 : 4), above,
                                       GetNeighbourPoint(above, type == 0 ? 4 : 1)};
        const plat::Point closed[] = {GetNeighbourPoint(house, type == 0 ? 4 : 1), GetNeighbourPoint(above, type == 0 ? 1 : 4)};
        for (const plat::Point& p : passage)
            w.SetObject(p.x, p.y, TestWorld::NeutralHouseCode(index));
        for (const plat::Point& p : closed)
            w.SetObject(p.x, p.y, TestWorld::NeutralHouseCode(index));
        w.BuildPassMaps();
        EXPECT_FALSE(LandFree(kX, kY) || VehicleFree(kX, kY)) << type;
        for (const plat::Point& p : passage)
            EXPECT_TRUE(LandFree(p.x, p.y) && VehicleFree(p.x, p.y)) << type << " " << p.x << "," << p.y;
        for (const plat::Point& p : closed)
            EXPECT_FALSE(LandFree(p.x, p.y) || VehicleFree(p.x, p.y)) << type << " " << p.x << "," << p.y;
    }
}

TEST(PassMaps, SpecialPointBlocksFourVehicleCellsAround)
{
    TestWorld w(24, 48);
    w.SetObject(kX, kY, 9601);
    w.BuildPassMaps();
    const plat::Point n = GetNeighbourPoint({kX, kY}, 1);
    const plat::Point blocked[] = {n, {n.x, n.y + 2}, {n.x - 1, n.y}, {n.x - 1, n.y + 2}};
    for (const plat::Point& p : blocked) {
        EXPECT_FALSE(VehicleFree(p.x, p.y)) << p.x << "," << p.y;
        EXPECT_TRUE(LandFree(p.x, p.y)) << p.x << "," << p.y;
    }
    EXPECT_TRUE(VehicleFree(n.x + 1, n.y));
    EXPECT_TRUE(VehicleFree(kX, kY + 2));
}

TEST(PassMaps, BorderBandIsBlockedAndCarriesPenalty)
{
    TestWorld w(24, 48);
    const std::int32_t W = 24, H = 48;
    struct Case {
        std::int32_t x, y;
        bool free;
    } cases[] = {{3, 20, false}, {4, 20, true}, {W - 4, 20, true}, {W - 3, 20, false}, {10, 9, false},
                 {10, 10, true}, {10, H - 10, true}, {10, H - 9, false}, {0, 0, false}, {W - 1, H - 1, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(LandFree(c.x, c.y), c.free) << c.x << "," << c.y;
        EXPECT_EQ(VehicleFree(c.x, c.y), c.free) << c.x << "," << c.y;
        EXPECT_EQ(IsCellInPlayableArea(c.x, c.y), c.free) << c.x << "," << c.y;
    }
    EXPECT_EQ(g_pLandPenalty[CellIndex(0, 0)], PASS_BLOCKED_PENALTY);
}

// The land penalty: a third of the slope, 5 more where infantry cannot go, then the truncated mean
// of each cell's neighbourhood, in place: the border band's lower values reach every cell through
// the already smoothed ones before it, so a uniform area settles one below its raw value.
TEST(PassMaps, LandPenaltyOfSlopesAndBlockedAreas)
{
    TestWorld w(40, 80);
    // Rows of alternating heights 50 / 80 give every diamond a spread of 30: penalty 10.
    for (std::int32_t y = 0; y < 80; ++y)
        for (std::int32_t x = 0; x < 40; ++x)
            w.SetHeight(x, y, (x & 1) != 0 ? 80 : 50);
    for (std::int32_t y = 30; y < 50; ++y)
        for (std::int32_t x = 22; x < 32; ++x)
            w.SetObject(x, y, PlayerHouseCode(1, 0));
    w.BuildPassMaps();
    EXPECT_EQ(g_pLandPenalty[CellIndex(10, 40)], 10 - 1);
    EXPECT_EQ(g_pLandPenalty[CellIndex(27, 40)], 15 - 1);
    EXPECT_FALSE(VehicleFree(10, 40));
    EXPECT_TRUE(LandFree(10, 40));
}

// The smoothing takes each cell's eight neighbours on the diamond lattice, whose north-east and
// south-east steps depend on the row's parity. One high penalty just below a rebuilt square is
// read by the square's last row through the two cells whose south steps reach it, and by the cell
// two rows above it; the values spread on along the row, in place.
TEST(PassMaps, SmoothingReadsTheLatticeNeighboursOfEachRowParity)
{
    struct Case {
        std::int32_t centreY; // the square's last row is centreY + 4
        std::int32_t first;   // the column, from the high cell's, of the first cell listed below
    } cases[] = {{40, -1}, {41, -2}};
    for (const Case& c : cases) {
        TestWorld w(40, 80);
        w.BuildPassMaps();
        const std::int32_t x = 20;
        const std::int32_t last = c.centreY + 4;
        g_pLandPenalty[CellIndex(x, last + 1)] = 90;
        MakePartOfBasicMap({x, c.centreY}, 3);
        EXPECT_EQ(g_pLandPenalty[CellIndex(x, last - 1)], 10) << c.centreY;
        EXPECT_EQ(g_pLandPenalty[CellIndex(x + 1, last - 1)], 1) << c.centreY;
        const std::uint8_t row[] = {0, 11, 12, 1};
        for (std::int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(g_pLandPenalty[CellIndex(x + c.first + i, last)], row[i]) << c.centreY << " column " << i;
        EXPECT_EQ(g_pLandPenalty[CellIndex(x, last + 1)], 90) << "the cell below the square is only read";
    }
}

// A deterministic scene with every kind of cell, so a partial refresh can be held against a full
// build of the same world.
void BuildMixedScene(TestWorld& w, std::uint32_t seed)
{
    std::uint32_t r = seed;
    const auto next = [&r] {
        r = r * 1664525u + 1013904223u;
        return r >> 8;
    };
    w.SetObjectClass(9000, 0);
    w.SetObjectClass(9001, 2);
    w.SetObjectClass(9600, 1);
    w.SetObjectClass(9601, 0);
    for (std::int32_t y = 0; y < g_MapHeight; ++y)
        for (std::int32_t x = 0; x < g_MapWidth; ++x) {
            w.SetHeight(x, y, static_cast<std::uint8_t>(40 + next() % 40));
            switch (next() % 14) {
            case 0: w.SetObject(x, y, 9000); break;
            case 1: w.SetObject(x, y, 9001); break;
            case 2: w.SetObject(x, y, 9600); break;
            case 3: w.SetObject(x, y, PlayerHouseCode(0, 1)); break;
            case 4: w.SetObject(x, y, 9601); break;
            case 5: w.SetWater(x, y); break;
            case 6: w.SetObject(x, y, 99); break;
            case 7: w.SetAdvancedPath(x, y, 1); break;
            default: break;
            }
        }
}

// Every rebuild of the pass maps round a settled block is counted in rebuilds.
void CountRebuilds(int& rebuilds)
{
    UnitServices().recomputePassability = [&rebuilds](std::int32_t x, std::int32_t y, std::int32_t r) {
        ++rebuilds;
        RecalcPassabilityAround(x, y, r);
    };
}

// After a change, the partial refresh gives each cell of its square what a full build gives it,
// up to the last playable column and row.
TEST(PassMaps, PartialRefreshMatchesFullBuildOnItsSquare)
{
    const std::int32_t W = 40, H = 80;
    struct Case {
        plat::Point where;
        std::uint16_t radius;
    } cases[] = {{{W - 4, H - 10}, 2}, {{W - 6, H - 12}, 3}, {{20, 40}, 4}, {{5, 12}, 3}, {{W - 2, H - 12}, 5}};
    for (const Case& c : cases) {
        TestWorld w(W, H);
        BuildMixedScene(w, 7u + static_cast<std::uint32_t>(c.where.x));
        w.BuildPassMaps();
        // Change everything in a ring around the point, then refresh only the square.
        for (std::int32_t y = c.where.y - c.radius; y <= c.where.y + c.radius; ++y)
            for (std::int32_t x = c.where.x - c.radius; x <= c.where.x + c.radius; ++x)
                if (CellPointInMap({x, y})) {
                    w.SetObject(x, y, (x + y) % 3 == 0 ? 9601 : (x + y) % 3 == 1 ? PlayerHouseCode(0, 2) : 0);
                    w.SetHeight(x, y, static_cast<std::uint8_t>(30 + 11 * ((x * 7 + y) % 9)));
                }
        MakePartOfBasicMap(c.where, c.radius);
        const std::vector<std::uint16_t> land(g_pLandPassMap, g_pLandPassMap + g_MapCellCount);
        const std::vector<std::uint16_t> vehicle(g_pVehiclePassMap, g_pVehiclePassMap + g_MapCellCount);
        MakeBasicMap();
        const std::int32_t c0 = std::max(4, c.where.x - c.radius - 2), c1 = std::min(W - 3, c.where.x + c.radius + 2);
        const std::int32_t r0 = std::max(10, c.where.y - c.radius - 2), r1 = std::min(H - 9, c.where.y + c.radius + 2);
        int compared = 0;
        for (std::int32_t y = r0; y < r1; ++y)
            for (std::int32_t x = c0; x < c1; ++x) {
                ++compared;
                EXPECT_EQ(land[CellIndex(x, y)], g_pLandPassMap[CellIndex(x, y)]) << "land " << x << "," << y;
                EXPECT_EQ(vehicle[CellIndex(x, y)], g_pVehiclePassMap[CellIndex(x, y)]) << "vehicle " << x << "," << y;
            }
        EXPECT_GT(compared, 0) << c.where.x;
    }
}

// A partial rebuild takes the penalties beside its square as they stand, where the full build
// takes those below and beside its cells before their smoothing: the two agree on every value of
// the map, penalties too, where the ground round the square lies flat, empty and open, so that no
// smoothing changes a penalty there. Inside, from the fourth column and the rows above the square
// on, every kind of cell stands (special points in the ring above among them); what the square
// held before the rebuild is scribbled over, so each of its cells must pass through the rules.
TEST(PassMaps, PartialRefreshGivesTheFullBuildsPenaltiesAndPassMaps)
{
    const std::int32_t W = 48, H = 96;
    struct Case {
        plat::Point where;
        std::uint16_t radius;
        std::uint32_t seed;
    } cases[] = {{{20, 40}, 3, 1}, {{21, 41}, 3, 2}, {{18, 45}, 6, 3}, {{W - 10, 50}, 3, 4}, {{12, 22}, 4, 5}, {{30, 30}, 9, 6}};
    for (const Case& c : cases) {
        TestWorld w(W, H);
        w.FillHeights(50);
        w.SetObjectClass(9000, 0);
        w.SetObjectClass(9001, 2);
        w.SetObjectClass(9600, 1);
        w.SetObjectClass(9601, 0);
        const std::int32_t c0 = std::max(4, c.where.x - c.radius - 2), c1 = std::min(W - 3, c.where.x + c.radius + 2);
        const std::int32_t r0 = std::max(10, c.where.y - c.radius - 2), r1 = std::min(H - 9, c.where.y + c.radius + 2);
        // A finished and an unfinished trench, and a neutral house with its passage above it.
        const std::uint16_t house = w.AddNeutralHouse(c0 + 4, r0 + 3, 0);
        w.SetObject(c0 + 4, r0 + 1, TestWorld::NeutralHouseCode(house));
        w.AddTrench(c0 + 3, r0 + 2, true);
        w.AddTrench(c0 + 5, r0 + 2, false);
        std::uint32_t r = c.seed * 7919u;
        const auto next = [&r] {
            r = r * 1664525u + 1013904223u;
            return r >> 8;
        };
        for (std::int32_t y = r0 - 3; y < r1 - 6; ++y)
            for (std::int32_t x = c0 + 3; x < c1 - 4; ++x) {
                if (x <= c0 + 5 && y >= r0 + 1 && y <= r0 + 3)
                    continue;
                if (y < r1 - 7)
                    w.SetHeight(x, y, static_cast<std::uint8_t>(30 + next() % 90));
                switch (next() % 10) {
                case 0: w.SetObject(x, y, static_cast<std::uint16_t>(9601 + next() % 3)); break;
                case 1: w.SetObject(x, y, next() % 2 == 0 ? 9000 : 9001); break;
                case 2: w.SetObject(x, y, 9600); break;
                case 3: w.SetWater(x, y); break;
                case 4: w.SetObject(x, y, PlayerHouseCode(1, 2)); break;
                case 5: w.SetObject(x, y, 99), w.SetAdvancedPath(x, y, 1); break;
                case 6: w.SetAdvancedPath(x, y, static_cast<std::uint8_t>(next() % 3)); break;
                default: break;
                }
            }
        w.BuildPassMaps();
        const std::vector<std::uint16_t> land(g_pLandPassMap, g_pLandPassMap + g_MapCellCount);
        const std::vector<std::uint16_t> vehicle(g_pVehiclePassMap, g_pVehiclePassMap + g_MapCellCount);
        const std::vector<std::uint8_t> penalty(g_pLandPenalty, g_pLandPenalty + g_MapCellCount);
        for (std::int32_t y = r0; y < r1; ++y)
            for (std::int32_t x = c0; x < c1; ++x) {
                const std::size_t i = CellIndex(x, y);
                g_pLandPassMap[i] = (x + y) % 2 == 0 ? 0 : PASS_BLOCKED;
                g_pVehiclePassMap[i] = (x + y) % 3 == 0 ? 0 : PASS_BLOCKED;
                g_pLandPenalty[i] = 77;
            }
        MakePartOfBasicMap(c.where, c.radius);
        int blocked = 0, sloped = 0;
        for (std::int32_t y = 0; y < H; ++y)
            for (std::int32_t x = 0; x < W; ++x) {
                const std::size_t i = CellIndex(x, y);
                blocked += land[i] != 0 && vehicle[i] != 0;
                sloped += penalty[i] % 5 != 0;
                ASSERT_EQ(g_pLandPassMap[i], land[i]) << "land " << x << "," << y << " seed " << c.seed;
                ASSERT_EQ(g_pVehiclePassMap[i], vehicle[i]) << "vehicle " << x << "," << y << " seed " << c.seed;
                ASSERT_EQ(g_pLandPenalty[i], penalty[i]) << "penalty " << x << "," << y << " seed " << c.seed;
            }
        EXPECT_GT(blocked, 0) << c.seed;
        EXPECT_GT(sloped, 0) << c.seed;
    }
}

// A square rebuilt again from what it read before comes out as it came out then, without its
// rules; one cell changed of what it reads, and it comes out as if rebuilt cell by cell. Each case
// changes one such cell (in the square, or in the ring round it that the slopes, the special
// points and the smoothing read) between rebuilds of the same square, takes the change back and
// makes it again, so that every rebuild after the first two is either worked out or taken from
// one kept before; the maps after each must be those of a world that forgets the kept squares.
TEST(PassMaps, ARebuiltSquareIsTakenAsKeptOnlyWhileAllItReadsIsTheSame)
{
    // The square of the rebuild round (20, 41) by 3: columns [15, 25), rows [36, 46).
    constexpr std::int32_t c0 = 15, c1 = 25, r0 = 36, r1 = 46;
    constexpr std::int32_t kWidth = 48;
    const plat::Point where{20, 41};
    struct Case {
        const char* label;
        std::function<void(TestWorld&, bool)> change;
        std::function<void(TestWorld&)> arrange = nullptr; // before the maps are built, when set
    };
    const auto penalty = [](std::int32_t x, std::int32_t y) {
        return [x, y](TestWorld&, bool on) {
            std::uint8_t& p = g_pLandPenalty[CellIndex(x, y)];
            p = static_cast<std::uint8_t>(on ? p + 90 : p - 90);
        };
    };
    const auto height = [](std::int32_t x, std::int32_t y) {
        return [x, y](TestWorld& w, bool on) { w.SetHeight(x, y, on ? 130 : 50); };
    };
    const Case cases[] = {
        {"water in the square", [](TestWorld& w, bool on) { w.SetWater(c0 + 5, r0 + 5, on); }},
        {"a reserved cell", [](TestWorld& w, bool on) { w.SetAdvancedPath(c0 + 5, r0 + 4, on ? 2 : 0); }},
        {"an infantry block on a cell the map blocks",
         [](TestWorld& w, bool on) { w.SetObject(c0 + 4, r0 + 6, on ? 99 : 0); }},
        {"a tree in the square", [](TestWorld& w, bool on) { w.SetObject(c0 + 2, r0 + 2, on ? 9000 : 0); }},
        {"a special point left of the square", [](TestWorld& w, bool on) { w.SetObject(c0 - 1, r0 + 3, on ? 9601 : 0); }},
        {"a trench piece in the square", [](TestWorld& w, bool on) { w.SetObject(c0 + 6, r0 + 3, on ? kObjectTrenchListFirst : 0); }},
        // Its code stays in the cell: only the trench list tells the piece is not finished.
        {"a trench piece of the square unfinished again",
         [](TestWorld&, bool on) { g_TrenchList.EntryForCode(kObjectTrenchListFirst)->countdown = on ? 5.0f : -1.0f; },
         [](TestWorld& w) { w.AddTrench(c0 + 6, r0 + 3, true); }},
        {"a height in the row above", height(c0 + 3, r0 - 1)},
        {"a height in the column right of the square", height(c1, r0 + 3)},
        {"a height in the row below", height(c0 + 3, r1)},
        {"a penalty two rows above", penalty(c0 + 4, r0 - 2)},
        {"a penalty two rows below", penalty(c0 + 4, r1 + 1)},
        {"a penalty left of the square", penalty(c0 - 1, r0 + 4)},
        {"a penalty right of the square", penalty(c1, r0 + 4)},
        {"a penalty at the corner above left", penalty(c0 - 1, r0 - 1)},
    };
    struct TMaps {
        std::vector<std::uint16_t> land, vehicle;
        std::vector<std::uint8_t> penalty;
        bool operator==(const TMaps&) const = default;
    };
    const auto take = [] {
        return TMaps{{g_pLandPassMap, g_pLandPassMap + g_MapCellCount},
                     {g_pVehiclePassMap, g_pVehiclePassMap + g_MapCellCount},
                     {g_pLandPenalty, g_pLandPenalty + g_MapCellCount}};
    };
    const auto play = [&](const Case& c, bool forget) {
        TestWorld w(kWidth, 96);
        w.FillHeights(50);
        w.SetObjectClass(9000, 0);
        w.SetHeight(c0 + 7, r0 + 7, 90);
        w.SetObject(c0 + 1, r0 + 8, 9000);
        w.SetAdvancedPath(c0 + 4, r0 + 6, 1);
        if (c.arrange)
            c.arrange(w);
        w.BuildPassMaps();
        std::vector<TMaps> steps;
        for (const int step : {-1, -1, 1, 0, 1, 0}) {
            if (step >= 0)
                c.change(w, step == 1);
            if (forget)
                ForgetSquareRebuilds();
            MakePartOfBasicMap(where, 3);
            steps.push_back(take());
        }
        ForgetSquareRebuilds();
        return steps;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<TMaps> kept = play(c, false);
        const std::vector<TMaps> worked = play(c, true);
        ASSERT_EQ(kept.size(), worked.size());
        for (std::size_t step = 0; step < kept.size(); ++step)
            EXPECT_TRUE(kept[step] == worked[step]) << "rebuild " << step;
        // The world is gone: its cells are counted by hand.
        bool differs = false;
        for (std::int32_t y = r0; y < r1; ++y)
            for (std::int32_t x = c0; x < c1; ++x) {
                const auto i = static_cast<std::size_t>(y * kWidth + x);
                differs |= worked[2].land[i] != worked[1].land[i] || worked[2].vehicle[i] != worked[1].vehicle[i]
                           || worked[2].penalty[i] != worked[1].penalty[i];
            }
        EXPECT_TRUE(differs) << "the change leaves the square as it was";
    }
}

// A rebuild marks what it wrote for those who keep what they worked out from the pass maps: the
// rows of its square for the checksum (once it has laid its marks out for the map), the blocks
// under the square stamped past what a reader noted, and the group's count moved on. Nothing
// beside the square is marked.
TEST(PassMaps, RebuildMarksItsSquareForTheMarksReaders)
{
    const std::int32_t W = 40, H = 80;
    // The square of the rebuild round (20, 40) by 3: columns [15, 25), rows [35, 45).
    const std::int32_t c0 = 15, c1 = 25, r0 = 35, r1 = 45;
    const std::uint32_t widthBefore = g_LayerMarks.width;
    const std::vector<std::uint8_t> rowsBefore = g_LayerMarks.rows[static_cast<int>(TLayerGroup::Pass)];
    for (const bool laidOut : {false, true}) {
        TestWorld w(W, H);
        w.BuildPassMaps();
        std::vector<std::uint8_t>& rows = g_LayerMarks.rows[static_cast<int>(TLayerGroup::Pass)];
        if (laidOut) {
            g_LayerMarks.width = W;
            rows.assign(H, 0);
        } else {
            g_LayerMarks.width = 0;
            rows.clear();
        }
        const std::uint64_t writes = g_LayerMarks.writes[static_cast<int>(TLayerGroup::Pass)];
        const std::uint64_t noted = g_BlockWrites.count;
        MakePartOfBasicMap({20, 40}, 3);
        EXPECT_GT(g_LayerMarks.writes[static_cast<int>(TLayerGroup::Pass)], writes) << laidOut;
        if (laidOut)
            for (std::int32_t y = 0; y < H; ++y)
                EXPECT_EQ(rows[static_cast<std::size_t>(y)] != 0, y >= r0 && y < r1) << "row " << y;
        else
            EXPECT_TRUE(rows.empty());
        const std::vector<std::uint64_t>& blocks = g_BlockWrites.blocks[static_cast<int>(TWriteArea::Pass)];
        ASSERT_EQ(g_BlockWrites.width, W);
        for (std::int32_t by = 0; by * kWriteBlock < H; ++by)
            for (std::int32_t bx = 0; bx * kWriteBlock < W; ++bx) {
                const bool under = bx * kWriteBlock < c1 && (bx + 1) * kWriteBlock > c0 && by * kWriteBlock < r1
                                   && (by + 1) * kWriteBlock > r0;
                const std::uint64_t stamp = blocks[static_cast<std::size_t>(by * g_BlockWrites.columns + bx)];
                EXPECT_EQ(stamp > noted, under) << laidOut << " block " << bx << "," << by;
            }
    }
    g_LayerMarks.width = widthBefore;
    g_LayerMarks.rows[static_cast<int>(TLayerGroup::Pass)] = rowsBefore;
}

TEST(PassMaps, PartialRefreshKeepsToItsClampedSquare)
{
    TestWorld w(40, 80);
    for (std::int32_t y = 0; y < 80; ++y)
        for (std::int32_t x = 0; x < 40; ++x)
            w.SetObject(x, y, PlayerHouseCode(0, 0));
    maptest::LogWatch log;
    MakePartOfBasicMap({5, 20}, 3);
    for (std::int32_t x = 0; x < 12; ++x)
        EXPECT_EQ(LandFree(x, 20), x > 9) << x;
    EXPECT_TRUE(LandFree(6, 25));
    EXPECT_FALSE(LandFree(6, 24));
    EXPECT_EQ(log.Count("in void MakePartOfBasicMap(POINT Where,WORD Radius)"), 0);
    // A point beyond the map is reported, and its clamped square still refreshed.
    MakePartOfBasicMap({45, 30}, 7);
    EXPECT_EQ(log.Count("if (!ThisPointInMap(Where))    in void MakePartOfBasicMap(POINT Where,WORD Radius)"), 1);
    EXPECT_FALSE(LandFree(36, 30)); // the last playable column
    EXPECT_TRUE(LandFree(35, 30));
}

TEST(PassMaps, InfantryBlockOnReservedCellStopsVehiclesOnlyAfterARefresh)
{
    TestWorld w(24, 48);
    w.SetObject(kX, kY, 99);
    w.SetAdvancedPath(kX, kY, 2);
    w.BuildPassMaps();
    EXPECT_TRUE(VehicleFree(kX, kY));
    MakePartOfBasicMap({kX, kY}, 1);
    EXPECT_FALSE(VehicleFree(kX, kY));
    EXPECT_FALSE(LandFree(kX, kY));
}

// The vehicles' blocks queued in a cycle are settled with fewer rebuilds of the pass maps, yet the
// cells come out as settling every queued block op by op leaves them: one run settles as the game
// does, the other forgets before each settling what it learnt, and both must hold the same flags,
// pass maps and penalties after every settling. Three vehicles stand (two of them near enough that
// their rebuilds overlap), one moves a cell now and then, and a tree is put beside a standing one.
TEST(PassMaps, SettlingTheBlocksRebuildsOnlyWhatChanges)
{
    struct TStepCells {
        std::vector<std::uint8_t> flags;
        std::vector<std::uint16_t> land, vehicle;
        std::vector<std::uint8_t> penalty;
        int rebuilds = 0;
    };
    constexpr int kSteps = 18;
    const auto play = [](bool forget) {
        TestWorld w(60, 120);
        BuildMixedScene(w, 11u);
        w.BuildPassMaps();
        int rebuilds = 0;
        CountRebuilds(rebuilds);
        std::vector<plat::Point> vehicles = {{20, 40}, {23, 44}, {45, 90}, {30, 70}};
        std::vector<TStepCells> steps;
        for (int step = 0; step < kSteps; ++step) {
            g_AdvancedPathReleaseQueue.clear();
            g_AdvancedPathUnpathQueue.clear();
            for (std::size_t i = 0; i < vehicles.size(); ++i) {
                const plat::Point from = vehicles[i];
                if (i == 3 && step % 3 == 0 && step < 10)
                    ++vehicles[i].x;
                g_AdvancedPathReleaseQueue.push_back({from.x, from.y});
                g_AdvancedPathUnpathQueue.push_back({vehicles[i].x, vehicles[i].y});
            }
            if (step == 13)
                SetObjectMap(plat::Point{46, 91}, 9000);
            if (forget)
                ForgetSettledBlocks();
            rebuilds = 0;
            SettleAdvancedPaths();
            steps.push_back({{g_pCellFlags, g_pCellFlags + g_MapCellCount},
                             {g_pLandPassMap, g_pLandPassMap + g_MapCellCount},
                             {g_pVehiclePassMap, g_pVehiclePassMap + g_MapCellCount},
                             {g_pLandPenalty, g_pLandPenalty + g_MapCellCount},
                             rebuilds});
        }
        return steps;
    };
    const std::vector<TStepCells> kept = play(false);
    const std::vector<TStepCells> everyBlock = play(true);
    ASSERT_EQ(kept.size(), everyBlock.size());
    int keptRebuilds = 0;
    for (std::size_t step = 0; step < kept.size(); ++step) {
        EXPECT_EQ(kept[step].flags, everyBlock[step].flags) << "step " << step;
        EXPECT_EQ(kept[step].land, everyBlock[step].land) << "step " << step;
        EXPECT_EQ(kept[step].vehicle, everyBlock[step].vehicle) << "step " << step;
        EXPECT_EQ(kept[step].penalty, everyBlock[step].penalty) << "step " << step;
        EXPECT_EQ(everyBlock[step].rebuilds, 8) << "step " << step;
        keptRebuilds += kept[step].rebuilds;
    }
    EXPECT_LT(keptRebuilds, 8 * kSteps / 2);
    EXPECT_EQ(kept[12].rebuilds, 0) << "nothing moved since the vehicle's last step";
    EXPECT_EQ(kept[13].rebuilds, 2) << "the tree: the standing vehicle beside it alone";
    EXPECT_EQ(kept[kSteps - 1].rebuilds, 0);
}

// Two vehicles' blocks are settled together when the cells their rebuilds read overlap (seven
// columns and eight rows each way of the block), and apart otherwise: a vehicle that moves makes a
// standing one within that reach rebuild with it, and leaves one beyond it alone. Each pair stands
// at every column of a box the settling files the blocks in, so pairs inside one box and across
// two are both met; whatever is skipped, the pass maps come out as settling every block leaves them.
TEST(PassMaps, AMovingVehicleRebuildsTheStandingOnesWithinReachOnly)
{
    struct Case {
        std::int32_t dx; // the standing vehicle from the moving one, which steps one column away
        std::int32_t dy;
        bool together;
    };
    const Case cases[] = {{14, 0, true},   {15, 0, false},  {0, 16, true},    {0, 17, false},
                          {14, 16, true},  {15, 16, false}, {-14, 16, true},  {-15, 16, false},
                          {14, -16, true}, {-14, -17, false}};
    const auto play = [](const Case& c, std::int32_t column, bool forget, std::vector<std::uint16_t>& land) {
        TestWorld w(56, 90);
        w.BuildPassMaps();
        int rebuilds = 0;
        CountRebuilds(rebuilds);
        const plat::Point standing{column + c.dx, 50 + c.dy};
        plat::Point moving{column, 50};
        for (int step = 0; step < 4; ++step) {
            const plat::Point from = moving;
            if (step == 3)
                moving.x += c.dx >= 0 ? -1 : 1;
            g_AdvancedPathReleaseQueue = {{from.x, from.y}, {standing.x, standing.y}};
            g_AdvancedPathUnpathQueue = {{moving.x, moving.y}, {standing.x, standing.y}};
            if (forget)
                ForgetSettledBlocks();
            rebuilds = 0;
            SettleAdvancedPaths();
        }
        land.assign(g_pLandPassMap, g_pLandPassMap + g_MapCellCount);
        ForgetSettledBlocks();
        return rebuilds;
    };
    for (const Case& c : cases)
        for (std::int32_t column = 20; column < 35; ++column) {
            SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " from column " << column);
            std::vector<std::uint16_t> kept;
            std::vector<std::uint16_t> everyBlock;
            EXPECT_EQ(play(c, column, false, kept), c.together ? 4 : 2);
            // A third of the columns suffice to see the cells agree.
            if (column % 3 != 0)
                continue;
            play(c, column, true, everyBlock);
            EXPECT_EQ(kept, everyBlock);
        }
}

// A standing vehicle's settling is skipped only while every cell its rebuilds read holds what it
// held when it was last settled: one cell changed in any layer, anywhere in the reach (its first and
// last columns and rows, where a row's run of a layer begins and ends), brings both rebuilds back.
// A cell beyond the reach is not read and leaves the settling skipped.
TEST(PassMaps, AStandingVehicleRebuildsWhenAnyCellOfItsReachChanges)
{
    enum class Layer { Penalty, Height, Object };
    struct Case {
        std::int32_t dx;
        std::int32_t dy;
        Layer layer;
        int rebuilds;
    };
    const Case cases[] = {
        {-7, 0, Layer::Penalty, 2}, {7, 0, Layer::Penalty, 2},  {6, 3, Layer::Penalty, 2},  {1, -8, Layer::Penalty, 2},
        {7, 8, Layer::Penalty, 2},  {-7, -8, Layer::Height, 2}, {7, 5, Layer::Height, 2},   {3, 8, Layer::Height, 2},
        {-7, 2, Layer::Object, 2},  {7, -8, Layer::Object, 2},  {4, 1, Layer::Object, 2},   {8, 0, Layer::Penalty, 0},
        {0, 9, Layer::Height, 0},   {-8, -8, Layer::Object, 0},
    };
    const plat::Point vehicle{30, 60};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " layer " << static_cast<int>(c.layer));
        TestWorld w(60, 120);
        BuildMixedScene(w, 5u);
        w.BuildPassMaps();
        int rebuilds = 0;
        CountRebuilds(rebuilds);
        const auto settle = [&] {
            g_AdvancedPathReleaseQueue = {{vehicle.x, vehicle.y}};
            g_AdvancedPathUnpathQueue = {{vehicle.x, vehicle.y}};
            rebuilds = 0;
            SettleAdvancedPaths();
            return rebuilds;
        };
        // The first settlings place the block; from then on the vehicle gives its reach back as found.
        settle();
        settle();
        ASSERT_EQ(settle(), 0);
        const plat::Point cell{vehicle.x + c.dx, vehicle.y + c.dy};
        const std::size_t i = CellIndex(cell.x, cell.y);
        switch (c.layer) {
        case Layer::Penalty: g_pLandPenalty[i] = static_cast<std::uint8_t>(g_pLandPenalty[i] ^ 0x40); break;
        case Layer::Height: w.SetHeight(cell.x, cell.y, static_cast<std::uint8_t>(g_pHeightMap[i] ^ 0x10)); break;
        case Layer::Object: w.SetObject(cell.x, cell.y, g_pObjectMap[i] == 9000 ? 0 : 9000); break;
        }
        EXPECT_EQ(settle(), c.rebuilds);
        ForgetSettledBlocks();
    }
}

// The reach is compared a row's run at a time, each layer of a run in pieces as wide as the run:
// one cell changed at any column of a run, in any layer, brings the standing vehicles' rebuilds
// back, and the cell just beyond either end of the run leaves them skipped. The runs are cut short
// by the map's edge, as wide as one block's reach, or joined from the reaches of blocks near enough
// to be settled together (whose layers then fill whole blocks of sixteen bytes, or leave part of
// one, or run to many).
TEST(PassMaps, StandingVehiclesSeeAChangeAtEveryColumnOfTheirReachInEveryLayer)
{
    enum class Layer { Flags, Land, Vehicle, Penalty, Object, Height };
    constexpr Layer kLayers[] = {Layer::Flags,   Layer::Land,   Layer::Vehicle,
                                 Layer::Penalty, Layer::Object, Layer::Height};
    constexpr std::int32_t kW = 90;
    constexpr std::int32_t kRow = 60;
    struct Case {
        std::vector<std::int32_t> columns; // the standing vehicles, on one row
        std::int32_t x0, x1;               // the reach's run on each row, inclusive
    };
    const Case cases[] = {
        {{2}, 0, 9}, // cut short by the west edge
        {{5}, 0, 12},
        {{30}, 23, 37}, // one block's reach
        {{30, 33}, 23, 40},
        {{24, 34, 41}, 17, 48}, // 32 cells: its layers fill whole blocks
        {{20, 34, 48}, 13, 55},
        {{8, 22, 36, 50, 64, 78}, 1, 85},
        {{kW - 3}, kW - 10, kW - 1}, // cut short by the east edge
    };
    for (const Case& c : cases)
        for (const Layer layer : kLayers) {
            SCOPED_TRACE(testing::Message() << "vehicles from column " << c.columns.front() << ", layer "
                                            << static_cast<int>(layer));
            TestWorld w(kW, 120);
            BuildMixedScene(w, 3u);
            w.BuildPassMaps();
            int rebuilds = 0;
            CountRebuilds(rebuilds);
            const auto settle = [&] {
                g_AdvancedPathReleaseQueue.clear();
                g_AdvancedPathUnpathQueue.clear();
                for (const std::int32_t column : c.columns) {
                    g_AdvancedPathReleaseQueue.push_back({column, kRow});
                    g_AdvancedPathUnpathQueue.push_back({column, kRow});
                }
                rebuilds = 0;
                SettleAdvancedPaths();
                return rebuilds;
            };
            // Until the blocks give their reach back as they found it; a few settlings suffice.
            const auto quiet = [&] {
                for (int i = 0; i < 4; ++i)
                    if (settle() == 0)
                        return true;
                return false;
            };
            ASSERT_TRUE(quiet());
            // A row of the reach's middle, away from the blocks themselves.
            const std::int32_t y = kRow + 5;
            for (std::int32_t x = std::max(0, c.x0 - 1); x <= std::min(kW - 1, c.x1 + 1); ++x) {
                const std::size_t i = CellIndex(x, y);
                const std::uint8_t flags = g_pCellFlags[i];
                const std::uint16_t land = g_pLandPassMap[i];
                const std::uint16_t vehicle = g_pVehiclePassMap[i];
                const std::uint8_t penalty = g_pLandPenalty[i];
                const std::uint16_t object = g_pObjectMap[i];
                const std::uint8_t height = g_pHeightMap[i];
                const auto put = [&](std::uint8_t f, std::uint16_t l, std::uint16_t v, std::uint8_t p,
                                     std::uint16_t o, std::uint8_t h) {
                    switch (layer) {
                    case Layer::Flags: g_pCellFlags[i] = f; break;
                    case Layer::Land: g_pLandPassMap[i] = l; break;
                    case Layer::Vehicle: g_pVehiclePassMap[i] = v; break;
                    case Layer::Penalty: g_pLandPenalty[i] = p; break;
                    case Layer::Object: w.SetObject(x, y, o); break;
                    case Layer::Height: w.SetHeight(x, y, h); break;
                    }
                };
                put(static_cast<std::uint8_t>(flags ^ 0x01), static_cast<std::uint16_t>(land ^ 0x0100),
                    static_cast<std::uint16_t>(vehicle ^ 0x0100), static_cast<std::uint8_t>(penalty ^ 0x40),
                    object == 9000 ? 0 : 9000, static_cast<std::uint8_t>(height ^ 0x10));
                const bool inReach = x >= c.x0 && x <= c.x1;
                EXPECT_EQ(settle(), inReach ? static_cast<int>(2 * c.columns.size()) : 0) << "column " << x;
                put(flags, land, vehicle, penalty, object, height);
                ASSERT_TRUE(quiet()) << "column " << x;
            }
            ForgetSettledBlocks();
        }
}

// Which blocks are settled together follows each settling's own list, whichever of the last
// settlings' lists it repeats and however many lists came between. A standing vehicle P is queued
// with a far one (settled apart) or with a near one (settled together), in lists of the same length
// that hold P's ops at the same places; then more lists than are kept go by, of one vehicle each,
// and the first two lists come back. Each step's rebuilds are as the lists and what the settlings
// left say, and the cells as settling every block leaves them.
TEST(PassMaps, SettlingClustersFollowEachListWhateverListsCameBefore)
{
    constexpr plat::Point kP{30, 60};
    constexpr plat::Point kFar{30, 100};
    constexpr plat::Point kNear{34, 62};
    struct Step {
        std::vector<plat::Point> vehicles; // each queued released, then set, where it stands
        int rebuilds;                      // by a settling that keeps what it learns
    };
    std::vector<Step> steps = {
        {{kP, kFar}, 4},  // both blocks placed
        {{kP, kFar}, 4},  // both give their reaches back as found: learnt
        {{kP, kFar}, 0},
        {{kP, kNear}, 4}, // P with the near one, which is placed: one cluster, not P's of before
        {{kP, kNear}, 4},
        {{kP, kNear}, 0},
        // The near block lies in P's reach, not in the far one's: P alone settles, and its first
        // settling round the near block changes what the next one finds.
        {{kP, kFar}, 2},
        {{kP, kFar}, 2},
        {{kP, kFar}, 0},
        {{kP, kNear}, 4}, // P's settlings alone changed the cells the two read
        {{kP, kNear}, 4},
        {{kP, kNear}, 0},
    };
    for (std::int32_t k = 0; k < 18; ++k)
        steps.push_back({{{5 + 3 * k, 20}}, 2});
    for (const Step& again : {steps[6], steps[7], steps[8], steps[9], steps[10], steps[11]})
        steps.push_back(again);
    const auto play = [&steps](bool forget, std::vector<int>& rebuildsOf) {
        TestWorld w(60, 120);
        w.BuildPassMaps();
        int rebuilds = 0;
        CountRebuilds(rebuilds);
        std::vector<std::vector<std::uint16_t>> cells;
        for (const Step& step : steps) {
            g_AdvancedPathReleaseQueue.clear();
            g_AdvancedPathUnpathQueue.clear();
            for (const plat::Point& v : step.vehicles) {
                g_AdvancedPathReleaseQueue.push_back({v.x, v.y});
                g_AdvancedPathUnpathQueue.push_back({v.x, v.y});
            }
            if (forget)
                ForgetSettledBlocks();
            rebuilds = 0;
            SettleAdvancedPaths();
            rebuildsOf.push_back(rebuilds);
            std::vector<std::uint16_t> now(g_pLandPassMap, g_pLandPassMap + g_MapCellCount);
            now.insert(now.end(), g_pVehiclePassMap, g_pVehiclePassMap + g_MapCellCount);
            now.insert(now.end(), g_pLandPenalty, g_pLandPenalty + g_MapCellCount);
            now.insert(now.end(), g_pCellFlags, g_pCellFlags + g_MapCellCount);
            cells.push_back(std::move(now));
        }
        ForgetSettledBlocks();
        return cells;
    };
    std::vector<int> kept;
    std::vector<int> everyBlock;
    const auto keptCells = play(false, kept);
    const auto everyCells = play(true, everyBlock);
    ASSERT_EQ(kept.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(kept[i], steps[i].rebuilds) << "step " << i;
        EXPECT_EQ(everyBlock[i], static_cast<int>(2 * steps[i].vehicles.size())) << "step " << i;
        EXPECT_TRUE(keptCells[i] == everyCells[i]) << "step " << i;
    }
}

TEST(PassMaps, MapsFollowTheMapTheyWereMadeFor)
{
    TestWorld big(60, 120);
    big.SetObject(50, 100, PlayerHouseCode(0, 0));
    big.BuildPassMaps();
    EXPECT_FALSE(LandFree(50, 100));
    EXPECT_TRUE(LandFree(50, 102));
    FreePathBuffers();
    MakePartOfBasicMap({50, 100}, 3);
    EXPECT_EQ(g_pLandPassMap, nullptr);
}

// ---- cell tests ----

TEST(CellTests, UsableNeighbourAndLandCells)
{
    TestWorld w(24, 48);
    w.SetObject(kX, kY, 9000);
    w.SetObjectClass(9000, 0);
    const plat::Point ne = GetNeighbourPoint({kX, kY + 2}, 5);
    w.SetAdvancedPath(kX, kY - 2, 2);
    w.BuildPassMaps();
    TUnit* rifleman = w.AddUnit(0, testworld::kRifleman, kX, kY + 2);
    TUnit* tank = w.AddUnit(0, testworld::kTank, kX, kY + 2);
    ASSERT_TRUE(rifleman && tank);
    ASSERT_NE(tank->Basic->ClosePath, 0);
    const std::uint32_t tree = static_cast<std::uint32_t>(CellIndex(kX, kY));
    EXPECT_TRUE(IsCellUsableByUnit(rifleman, tree));
    EXPECT_TRUE(IsCellUsableByUnit(nullptr, tree));
    EXPECT_FALSE(IsCellUsableByUnit(tank, tree));
    EXPECT_FALSE(IsCellUsableByUnit(nullptr, g_MapCellCount));
    EXPECT_TRUE(IsLandCellFree(tree));
    EXPECT_FALSE(IsLandCellFree(g_MapCellCount));
    // North of the unit lies the tree; two rows further the reserved cell.
    EXPECT_EQ(ne.y, kY);
    EXPECT_TRUE(IsNeighbourCellFree(rifleman, 5));
    EXPECT_FALSE(IsNeighbourCellFree(tank, 5));
    tank->MapY = kY;
    EXPECT_TRUE(IsNeighbourCellFree(tank, 5));  // the reserved cell takes a vehicle
    EXPECT_FALSE(IsCellUsableByUnit(tank, static_cast<std::uint32_t>(CellIndex(kX, kY - 2))));
    rifleman->MapY = kY;
    EXPECT_FALSE(IsNeighbourCellFree(rifleman, 5));
    rifleman->MapY = 11;
    EXPECT_FALSE(IsNeighbourCellFree(rifleman, 5)); // row 9: the border band
    tank->MapY = kY + 2;
    rifleman->MapY = kY + 2;
}

TEST(CellTests, PointPassableForTypesAndStandingUnits)
{
    TestWorld w(24, 48);
    w.SetWater(kX + 4, kY);
    w.BuildPassMaps();
    const testworld::TPixel open = testworld::CellCentre(kX, kY);
    const testworld::TPixel water = testworld::CellCentre(kX + 4, kY);
    const testworld::TPixel edge = testworld::CellCentre(3, kY);
    const auto passable = [](const testworld::TPixel& p, std::uint16_t type) {
        return IsPointPassable(static_cast<std::uint32_t>(p.x), static_cast<std::uint32_t>(p.y), type);
    };
    EXPECT_TRUE(passable(open, testworld::kRifleman));
    EXPECT_FALSE(passable(water, testworld::kRifleman));
    EXPECT_TRUE(passable(water, testworld::kDestroyer));
    EXPECT_FALSE(passable(open, testworld::kDestroyer));
    EXPECT_FALSE(passable(edge, testworld::kRifleman));
    EXPECT_FALSE(passable(open, 39)); // no such type
    TUnit* standing = w.AddUnit(1, testworld::kRifleman, kX, kY);
    ASSERT_NE(standing, nullptr);
    standing->Halted = 1;
    EXPECT_FALSE(passable(open, testworld::kRifleman));
    standing->Dead = 1;
    EXPECT_TRUE(passable(open, testworld::kRifleman));
    standing->Dead = 0;
    standing->Halted = 0;
    EXPECT_TRUE(passable(open, testworld::kRifleman));
}

TEST(CellTests, StayingInACellKeepsBodiesApart)
{
    TestWorld w(24, 48);
    w.SetWater(kX + 4, kY);
    w.BuildPassMaps();
    TUnit* a = w.AddUnit(0, testworld::kRifleman, kX, kY);
    TUnit* b = w.AddUnit(1, testworld::kRifleman, kX, kY + 2);
    TUnit* ship = w.AddUnit(0, testworld::kDestroyer, kX + 4, kY);
    ASSERT_TRUE(a && b && ship);
    const std::int16_t body = a->Basic->CrushSize;
    ASSERT_GT(body, 0);
    EXPECT_TRUE(CanUnitStayInCell(a));
    EXPECT_TRUE(CanUnitStayInCell(ship));
    b->X = a->X + static_cast<float>(body) - 1.0f;
    b->Y = a->Y;
    EXPECT_FALSE(CanUnitStayInCell(a));
    b->Dead = 1;
    EXPECT_TRUE(CanUnitStayInCell(a));
    b->Dead = 0;
    b->X = a->X + static_cast<float>(body);
    EXPECT_TRUE(CanUnitStayInCell(a));
    ship->MapX = kX + 2;
    EXPECT_FALSE(CanUnitStayInCell(ship));
}

TEST(CellTests, CellFreeForAUnitIsClampedIntoThePlayableArea)
{
    TestWorld w(24, 48);
    w.BuildPassMaps();
    struct Case {
        plat::Point cell, clamped;
    } cases[] = {{{2, 20}, {4, 20}}, {{30, 60}, {20, 38}}, {{10, 3}, {10, 10}}};
    for (const Case& c : cases) {
        plat::Point cell = c.cell;
        EXPECT_FALSE(IsCellFreeForUnit(cell, nullptr));
        EXPECT_EQ(cell.x, c.clamped.x);
        EXPECT_EQ(cell.y, c.clamped.y);
    }
    plat::Point open{kX, kY};
    EXPECT_TRUE(IsCellFreeForUnit(open, nullptr));
    TUnit* a = w.AddUnit(0, testworld::kRifleman, kX, kY);
    ASSERT_NE(a, nullptr);
    // The unit itself does not stand in its way; another at the test point does.
    EXPECT_TRUE(IsCellFreeForUnit(open, a));
    TUnit* b = w.AddUnit(1, testworld::kRifleman, kX, kY);
    b->X -= 20.0f;
    EXPECT_FALSE(IsCellFreeForUnit(open, a));
    EXPECT_FALSE(IsCellFreeForUnit(open, nullptr));
}

// The units listed in a cell and its eight neighbours are asked cell by cell in the directions'
// order and each list from its head, until one answers; a cell left empty and a cell farther off
// are not asked.
TEST(CellTests, AnyUnitAroundAsksTheNineListsInOrderUntilOneAnswers)
{
    TestWorld w(24, 48);
    w.BuildPassMaps();
    const plat::Point centre{kX, kY};
    // Made from the last direction back, so that the order of the lists is not the order of making.
    std::vector<const TUnit*> units[kDirectionCount];
    for (int k = kDirectionCount - 1; k >= 0; --k) {
        const plat::Point n = GetNeighbourPoint(centre, static_cast<std::uint8_t>(k));
        units[k].push_back(w.AddUnit(static_cast<std::uint8_t>(k % 2), testworld::kRifleman, n.x, n.y));
    }
    const auto addAt = [&](std::uint8_t player, std::uint16_t type, std::uint8_t k) {
        const plat::Point n = GetNeighbourPoint(centre, k);
        return w.AddUnit(player, type, n.x, n.y);
    };
    units[0].push_back(addAt(1, testworld::kTank, 0));
    units[7].push_back(addAt(0, testworld::kFighter, 7));
    // The dead are asked too: telling them apart is the test's part.
    TUnit* dead = addAt(1, testworld::kRifleman, 1);
    ASSERT_NE(dead, nullptr);
    dead->Dead = 1;
    units[1].push_back(dead);
    // Two rows beyond the north neighbour, and one that walked off from the south one.
    ASSERT_NE(w.AddUnit(0, testworld::kRifleman, kX, kY - 4), nullptr);
    TUnit* gone = addAt(0, testworld::kRifleman, 6);
    ASSERT_NE(gone, nullptr);
    MoveUnitToCell(kX + 6, kY + 8, gone);
    std::vector<const TUnit*> expected;
    for (const auto& list : units)
        for (const TUnit* u : list) {
            ASSERT_NE(u, nullptr);
            expected.push_back(u);
        }

    std::vector<const TUnit*> asked;
    EXPECT_FALSE(AnyUnitAround(centre, [&](const TUnit& u) {
        asked.push_back(&u);
        return false;
    }));
    EXPECT_EQ(asked, expected);
    for (std::size_t answer = 0; answer < expected.size(); ++answer) {
        std::size_t calls = 0;
        EXPECT_TRUE(AnyUnitAround(centre, [&](const TUnit& u) {
            ++calls;
            return &u == expected[answer];
        }));
        EXPECT_EQ(calls, answer + 1);
    }
}

} // namespace

} // namespace passability_test
