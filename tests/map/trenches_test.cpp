/*
 * Exercises the global g_TrenchList against a small map: stepping along lines on the staggered
 * grid, placing and digging pieces, planning shaped paths, wearing entries down, saving, loading
 * and drawing. An entry's index becomes an object code on its tile, so the tests check the list
 * and the object map against each other. Tests that lay pieces first make a striped or water map,
 * because placement depends on water, banks and houses. The fixture supplies two wood values and a
 * log of refreshes, which show what a call cost and which tiles it announced.
 */
#include <gtest/gtest.h>


#include "game/wiring_world.h"
#include "game/world_event_delivery.h"
#include "trench_fixture.h"
#include "world/map/map_file.h"
#include "world/world_events.h"

namespace trenches_test {

namespace {

// Reads a tile's object code, which is 0 on a free tile and 9700 plus the entry's index on a tile
// that holds a trench entry.
std::uint16_t CodeAt(std::int32_t x, std::int32_t y)
{
    return GetObjectFromMap(plat::Point{x, y});
}

// Returns the saved list as plain bytes, so two states can be compared whole. The bytes are copied
// out because the stream owns its buffer and ends with this function.
std::vector<std::uint8_t> SaveBlock()
{
    TOfStreamMemory out;
    EXPECT_TRUE(g_TrenchList.SaveTrenchList(out));
    return {out.Data(), out.Data() + out.Size()};
}

} // namespace

TEST(TrenchLineStep, StepsTowardTheTargetOnTheStaggeredGrid)
{
    // One step of a line: dir 1 goes up-right, 2 down-right, 3 down-left, 4 up-left, and 0 means
    // there is nowhere to go.
    struct Case {
        plat::Point from, to;
        std::uint8_t dir;
    };
    // Odd and even rows are shifted against each other, so the diagonal that keeps x depends on
    // the row's parity: direction 3 from an odd row does, as from (5, 11) to (5, 12). One-row
    // moves are therefore listed for both parities.
    const Case cases[] = {
        {{5, 10}, {5, 10}, 0},  // same tile
        {{5, 10}, {5, 11}, 2},  // one row down from an even row
        {{5, 11}, {5, 12}, 3},  // one row down from an odd row
        {{5, 10}, {5, 14}, 3},  // farther down
        {{5, 11}, {5, 10}, 4},  // one row up from an odd row
        {{5, 10}, {5, 9}, 1},   // one row up from an even row
        {{5, 10}, {5, 6}, 4},   // farther up
        {{5, 10}, {2, 10}, 4},  // same row, left
        {{5, 10}, {9, 10}, 1},  // same row, right
        {{5, 10}, {8, 4}, 1},   // right and above
        {{5, 10}, {8, 14}, 2},  // right and below
        {{5, 10}, {1, 4}, 4},   // left and above
        {{5, 10}, {1, 14}, 3},  // left and below
    };
    for (const Case& c : cases) {
        plat::Point pos = c.from;
        // LineStep moves its first argument in place, so a copy is passed and c.from stays
        // available for the comparison below.
        const std::uint8_t dir = LineStep(pos, c.to);
        EXPECT_EQ(dir, c.dir) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
        // Direction 0 has no neighbour to look up; the position must then be unchanged.
        const plat::Point moved = dir ? GetNeighbourPoint(c.from, dir) : c.from;
        EXPECT_EQ(pos.x, moved.x);
        EXPECT_EQ(pos.y, moved.y);
    }
}

TEST(TrenchLineStep, WalksEndAtTheTargetAndNeverPassTheStepList)
{
    // From (11, 20) these targets lead up-right, down-left, straight up and straight down. The
    // last two have no diagonal of their own and need a zigzag.
    for (const plat::Point& to : {plat::Point{30, 7}, plat::Point{2, 40}, plat::Point{11, 10}, plat::Point{11, 30}}) {
        const auto tiles = TrenchLineWalk({11, 20}, to);
        ASSERT_FALSE(tiles.empty());
        EXPECT_EQ(tiles.back().tile.x, to.x);
        EXPECT_EQ(tiles.back().tile.y, to.y);
        // Each tile carries the direction that leads to the next one. The loop stops before the
        // last tile, which has no successor to compare with.
        for (std::size_t i = 0; i + 1 < tiles.size(); ++i) {
            const plat::Point next = GetNeighbourPoint(tiles[i].tile, tiles[i].direction);
            EXPECT_EQ(next.x, tiles[i + 1].tile.x);
            EXPECT_EQ(next.y, tiles[i + 1].tile.y);
        }
    }
    // The start tile counts, so a walk to itself holds one tile. A walk to a very distant target
    // is cut at the cap and does not reach it.
    EXPECT_EQ(TrenchLineWalk({11, 20}, {11, 20}).size(), 1u);
    EXPECT_EQ(TrenchLineWalk({0, 0}, {30000, 30000}).size(), static_cast<std::size_t>(kTrenchWalkMaxTiles));
}

// The map is 40 by 60 tiles, which leaves x 4 to 36 and y 10 to 50 for building. Border cases come
// in pairs where it matters, such as x 3 refused and x 4 accepted, so a shifted limit fails on one
// side.
TEST_F(TrenchTest, PlacementRules)
{
    MakeStripedMap();
    // A house next to a tile (direction 3 of (20, 31)) and one to the west (direction 8 of
    // (24, 33)), which the rule does not look at.
    SetObjectMap(plat::Point{20, 32}, PlayerHouseCode(0, 3));
    // This house serves two cases: it blocks its own tile (23, 33), yet leaves the tile to its
    // east, (24, 33), open.
    SetObjectMap(plat::Point{23, 33}, 150);
    // One deep-water tile: the ships' grid is free under it.
    const plat::Point deep{10, 24};
    // The ships' grid has cells of 96 by 48 pixels, with columns shifted by half a width. The
    // tile's pixel position is converted with the same rounding to find the one cell to free.
    const plat::Point shipPixel = TrenchTilePixel(deep);
    g_pWater->m_pShipGrid->SetCellValue((shipPixel.x + 48) / 96, shipPixel.y / 48, SHIP_CELL_FREE);
    // Occupies (15, 21) for the case of a tile that already holds an entry.
    ASSERT_NE(g_TrenchList.AddTrenchEntry(kPontoonKindRising, 15, 21), nullptr);

    struct Case {
        std::uint8_t kind;
        std::int32_t x, y;
        bool ok;
        const char* why;
    };
    // Kinds 20 and 21 are pontoons, which banks and shallow water both accept. Kinds 1 and 5 are
    // trench pieces and need a bank, so (20, 24) gives opposite answers for kinds 20 and 1.
    const Case cases[] = {
        {1, 20, 21, true, "a bank takes a trench"},
        {20, 20, 21, true, "a bank takes a pontoon"},
        {20, 20, 24, true, "shallow water takes a pontoon"},
        {21, 20, 26, true, "two rows under water counts as water"},
        {1, 20, 24, false, "water refuses a trench"},
        {5, 20, 26, false, "water refuses a trench end"},
        {20, 10, 24, false, "deep water refuses everything"},
        {20, 3, 21, false, "left border"},
        {20, 4, 21, true, "first column inside"},
        {20, 37, 21, false, "right border (W - 3)"},
        {20, 36, 21, true, "last column inside"},
        {20, 20, 9, false, "top border"},
        {20, 20, 51, false, "bottom border (H - 9)"},
        {20, 15, 21, false, "the tile holds an entry"},
        {20, 20, 31, false, "a house around the tile"},
        {20, 24, 33, true, "a house to the west does not count"},
        {20, 23, 33, false, "a neutral house on the tile"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g_TrenchList.CanPlaceTrench(c.kind, c.x, c.y), c.ok) << c.why;
}

TEST_F(TrenchTest, DryLandFarFromWaterRefusesEverything)
{
    // A map with a single water cell, so that nearness to water is the one thing that differs
    // between the tiles tried. Tile (10, 21) is looked up at column 2 * 10 + 1 = 21.
    TWaterMap& w = MakeWater(40, 60);
    w.SetCell(21, 21, 1); // the water cell tile (10, 21) is tested on
    // The grid is tied to this water map and rebuilt after the cell is set, so it reflects the
    // finished water.
    w.m_pShipGrid->m_pWater = &w;
    w.m_pShipGrid->RebuildShipGrid(nullptr);
    // Guards the set-up: without water at this tile, the accepted case below would have no bank.
    ASSERT_TRUE(w.IsTileOnWater(10, 21));
    EXPECT_TRUE(g_TrenchList.CanPlaceTrench(1, 11, 21));  // its neighbour to the east is a bank
    EXPECT_FALSE(g_TrenchList.CanPlaceTrench(1, 20, 21)); // dry land
    EXPECT_FALSE(g_TrenchList.CanPlaceTrench(20, 20, 21));
}

TEST_F(TrenchTest, NewEntriesTakeCodesAndRefreshThePassability)
{
    MakeStripedMap();
    // Discards events queued while the map was made, so the delivery below hands on those caused
    // by the two new entries.
    TakeWorldEvents();
    g_bMapViewDirty = 0;
    TTrenchEntry* e = g_TrenchList.AddTrenchEntry(kPontoonKindFalling, 12, 23);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, kPontoonKindFalling);
    EXPECT_EQ(e->active, 1);
    EXPECT_EQ(e->countdown, kTrenchNewCountdown);
    EXPECT_EQ(e->strength, kTrenchNewStrength);
    ASSERT_NE(g_TrenchList.AddTrenchEntry(1, 14, 23), nullptr);
    // Codes follow the order of adding: index 0 gives 9700 and index 1 gives 9701, whatever the
    // kind.
    EXPECT_EQ(CodeAt(12, 23), 9700);
    EXPECT_EQ(CodeAt(14, 23), 9701);
    // The list only tells; the view is rebuilt once the game hands the frame's events on.
    EXPECT_EQ(g_bMapViewDirty, 0);
    DeliverWorldEvents();
    EXPECT_EQ(g_bMapViewDirty, 1);
    // Each new entry reports its own tile with the value 2; removal reports 3, as the wear test
    // shows.
    EXPECT_EQ(refreshes, (std::vector<TRefresh>{{12, 23, 2}, {14, 23, 2}}));
    EXPECT_TRUE(g_TrenchList.IsTrenchObjectCode(9700));
    EXPECT_FALSE(g_TrenchList.IsTrenchObjectCode(9701)); // a trench piece, not a pontoon
    EXPECT_FALSE(g_TrenchList.IsTrenchObjectCode(9702)); // past the entries
    // The 1300 codes from 9700 end at 10999, so 11000 is the first number beyond the range.
    EXPECT_FALSE(g_TrenchList.IsTrenchObjectCode(11000));
}

// Room grows in steps of 300, so 1300 entries need five steps, or 1500 slots. The limit on entries
// is the number of codes and not the room, which is why 200 slots stay unused.
TEST_F(TrenchTest, ListGrowsBy300AndRefusesThe1301stEntry)
{
    MakeStripedMap();
    int added = 0;
    // The area has 33 columns and 41 rows, 1353 tiles, enough for 1300 entries. Filling row by row
    // leaves the last tile, (36, 50), free for the refused attempt.
    for (int y = 10; y < 51 && added < 1300; ++y)
        for (int x = 4; x < 37 && added < 1300; ++x)
            if (g_TrenchList.AddTrenchEntry(kPontoonKindRising, x, y))
                ++added;
    ASSERT_EQ(added, 1300);
    EXPECT_EQ(g_TrenchList.Count(), 1300);
    EXPECT_EQ(g_TrenchList.Capacity(), 1500);
    EXPECT_EQ(CodeAt(g_TrenchList.Entry(1299)->x, g_TrenchList.Entry(1299)->y), 10999);
    EXPECT_EQ(g_TrenchList.AddTrenchEntry(kPontoonKindRising, 36, 50), nullptr);
    EXPECT_EQ(g_TrenchList.Count(), 1300);
    // A refused entry must leave no code behind on its tile.
    EXPECT_EQ(CodeAt(36, 50), 0);
}

// The line is laid for as long as the wood lasts: 650 pays for two pieces and leaves 50, 299 pays
// for none, and exactly 300 is enough for one. Both wood values must drop by the same amount.
TEST_F(TrenchTest, DigPays300WoodAPieceFromBothValues)
{
    MakeStripedMap();
    const plat::Point start{10, 21};
    const plat::Point target{16, 21};
    const plat::Point pixel = TileCentre(target);
    plat::Point picked;
    // DigTrenchLine takes one end as a pixel and the other as a tile. This confirms first that the
    // pixel picks the intended tile, so a failure further down is not a picking error.
    GetCellFromPoint(static_cast<float>(pixel.x), static_cast<float>(pixel.y), picked);
    ASSERT_EQ(picked.x, target.x);
    ASSERT_EQ(picked.y, target.y);
    // The walk runs from the target back to the start, which is the order of laying. With little
    // wood, the pieces near the target are the ones that get built. At least four tiles ensure
    // that wood, not length, ends the line.
    const auto walk = TrenchLineWalk(target, start);
    ASSERT_GE(walk.size(), 4u);

    struct Case {
        double wood;
        int pieces;
        double left;
    };
    for (const Case& c : {Case{299.0, 0, 299.0}, Case{650.0, 2, 50.0}, Case{300.0, 1, 0.0}}) {
        // Codes of the previous case could still stand on the tiles and block the next line, so
        // the object map is cleared along with the list.
        g_TrenchList.Clear();
        for (const auto& t : walk)
            SetObjectMap(t.tile, 0);
        wood = {c.wood, c.wood};
        g_TrenchList.DigTrenchLine(0, static_cast<float>(pixel.x), static_cast<float>(pixel.y), start.x, start.y);
        ASSERT_EQ(g_TrenchList.Count(), c.pieces) << c.wood;
        EXPECT_EQ(wood.recorded, c.left);
        EXPECT_EQ(wood.spendable, c.left);
        // Entry i must stand on walk tile i, with the pontoon kind that fits the direction of the
        // walk there.
        for (int i = 0; i < c.pieces; ++i) {
            const TTrenchEntry* e = g_TrenchList.Entry(static_cast<std::uint16_t>(i));
            EXPECT_EQ(e->x, walk[i].tile.x);
            EXPECT_EQ(e->y, walk[i].tile.y);
            EXPECT_EQ(e->kind, PontoonKindForDirection(walk[i].direction));
        }
    }
}

// With both ends on one tile the walk has a single tile. The second dig finds it occupied, lays
// nothing and charges nothing, so 5000 drops just once, to 4700.
TEST_F(TrenchTest, DigOfOneTileLaysAtMostOnePiece)
{
    MakeStripedMap();
    wood = {5000.0, 5000.0};
    const plat::Point tile{20, 21};
    const plat::Point pixel = TileCentre(tile);
    g_TrenchList.DigTrenchLine(0, static_cast<float>(pixel.x), static_cast<float>(pixel.y), tile.x, tile.y);
    ASSERT_EQ(g_TrenchList.Count(), 1);
    EXPECT_EQ(g_TrenchList.Entry(0)->kind, kPontoonKindRising);
    g_TrenchList.DigTrenchLine(0, static_cast<float>(pixel.x), static_cast<float>(pixel.y), tile.x, tile.y);
    EXPECT_EQ(g_TrenchList.Count(), 1);
    EXPECT_EQ(wood.spendable, 4700.0);
}

TEST_F(TrenchTest, PreviewRestoresTheSpendableWoodExactlyAndLaysNothing)
{
    MakeStripedMap();
    const plat::Point pixel = TileCentre({18, 25});
    // 650.1 has no exact binary form, so subtracting prices and adding them back could change its
    // last bits. The exact comparison below demands the very same value. A different recorded
    // amount shows if the two are mixed up.
    const double odd = 650.1;
    wood = {777.0, odd};
    g_TrenchList.PlaceTrenchPath(0, static_cast<float>(pixel.x), static_cast<float>(pixel.y), {10, 21});
    EXPECT_EQ(wood.spendable, odd);
    EXPECT_EQ(wood.recorded, 777.0);
    EXPECT_EQ(g_TrenchList.Count(), 0);
    EXPECT_TRUE(refreshes.empty());
    // The preview needs the pictures, so both pontoon kinds are expected to be loaded once it has
    // run.
    EXPECT_NE(g_TrenchList.Graphics().main[kPontoonKindRising], nullptr);
    EXPECT_EQ(g_TrenchList.Graphics().frameCount[kPontoonKindFalling], kTrenchBuildFrames);
}

TEST_F(TrenchTest, MissingGraphicsAreReportedAndNothingIsDrawn)
{
    MakeStripedMap();
    // LoggedBy runs the callback and returns the text logged meanwhile. The two spaces before the
    // file name are part of the message and are matched literally.
    const std::string logged = LoggedBy([] { EXPECT_FALSE(g_TrenchList.LoadTrenchGraphics("Data\\Misc\\None.les")); });
    EXPECT_NE(logged.find("Cannot find trench file  Data\\Misc\\None.les"), std::string::npos);
    EXPECT_EQ(g_TrenchList.Graphics().main[kPontoonKindRising], nullptr);
}

// Each plan is a cap, the pieces from the start tile on, and a closing cap. Kind 1 ends take caps
// 7 and 8 and kind 2 ends take 9 and 10; reversing a run swaps which of the two comes first.
TEST_F(TrenchTest, ShapedPathPatterns)
{
    using P = plat::Point;
    struct Case {
        P s, e;
        std::vector<std::uint8_t> kinds; // caps included
        const char* what;
    };
    // Runs repeat a group of four and close with one more piece, so two repeats give 2 * 4 + 1 = 9
    // pieces, or 11 with caps. A diagonal counts rows alone: from row 30 to row 27 it has four
    // pieces, whatever the end's column.
    const Case cases[] = {
        // Row run right: dx 5 -> (2 * 5) / 5 = 2 repeats of {1, 3, 2, 4}, then a 1.
        {{10, 21}, {15, 21}, {7, 1, 3, 2, 4, 1, 3, 2, 4, 1, 8}, "row run right"},
        // Row run left: dx 3 -> 1 repeat of {1, 4, 2, 3}, then a 1.
        {{15, 21}, {12, 22}, {8, 1, 4, 2, 3, 1, 7}, "row run left"},
        // Column run up: dy 10 -> 2 repeats of {2, 6, 1, 5}, then a 2.
        {{20, 40}, {21, 30}, {10, 2, 6, 1, 5, 2, 6, 1, 5, 2, 9}, "column run up"},
        // Column run down: dy 5 -> 1 repeat of {2, 5, 1, 6}, then a 2.
        {{20, 30}, {20, 35}, {9, 2, 5, 1, 6, 2, 10}, "column run down"},
        // Diagonal up-right (direction 1, kind 2) until the row of e; the caps lie away from the
        // line, on the direction-3 side of the start and the direction-1 side of the end.
        {{10, 30}, {20, 27}, {10, 2, 2, 2, 2, 9}, "diagonal up-right"},
        // Diagonal down-left (direction 3, kind 2).
        {{20, 30}, {16, 34}, {9, 2, 2, 2, 2, 2, 10}, "diagonal down-left"},
        // Diagonal up-left (direction 4, kind 1); one piece when e's row is the start's.
        {{20, 30}, {19, 30}, {8, 1, 7}, "one piece"},
    };
    for (const Case& c : cases) {
        const auto plan = TTrenchList::PlanTrenchPath(c.s, c.e);
        std::vector<std::uint8_t> kinds;
        for (const auto& p : plan)
            kinds.push_back(p.kind);
        EXPECT_EQ(kinds, c.kinds) << c.what;
        // Secures index 1, the first piece after the cap, which must stand on the start tile
        // itself.
        ASSERT_GE(plan.size(), 3u);
        EXPECT_EQ(plan[1].tile.x, c.s.x) << c.what;
        EXPECT_EQ(plan[1].tile.y, c.s.y) << c.what;
    }
}

TEST_F(TrenchTest, ShapedPathStepsAndCapTiles)
{
    // Row run right from (10, 21): pieces move by 2, 7, 1, 7 between them.
    const auto plan = TTrenchList::PlanTrenchPath({10, 21}, {13, 21});
    ASSERT_EQ(plan.size(), 7u); // cap, 1, 3, 2, 4, 1, cap
    const std::uint8_t steps[] = {2, 7, 1, 7};
    // Five pieces have four steps between them. The caps at index 0 and 6 are left out, as they
    // follow a rule of their own.
    for (int i = 0; i < 4; ++i) {
        const plat::Point next = GetNeighbourPoint(plan[1 + i].tile, steps[i]);
        EXPECT_EQ(next.x, plan[2 + i].tile.x);
        EXPECT_EQ(next.y, plan[2 + i].tile.y);
    }
    // The start piece (kind 1) is followed by a kind 3: cap 7 on its direction-4 neighbour. The
    // last piece (kind 1) follows a kind 4: cap 8 on its direction-2 neighbour.
    const plat::Point startCap = GetNeighbourPoint(plan[1].tile, 4);
    EXPECT_EQ(plan[0].kind, 7);
    EXPECT_EQ(plan[0].tile.x, startCap.x);
    EXPECT_EQ(plan[0].tile.y, startCap.y);
    const plat::Point endCap = GetNeighbourPoint(plan[5].tile, 2);
    EXPECT_EQ(plan[6].kind, 8);
    EXPECT_EQ(plan[6].tile.x, endCap.x);
    EXPECT_EQ(plan[6].tile.y, endCap.y);
}

// Reaching row 0 from row 5000 would take 5001 diagonal pieces, so the cap cuts the plan; the 2
// added are the end caps. For the long row run just an upper bound is checked.
TEST_F(TrenchTest, LongDiagonalsStopAt901Pieces)
{
    const auto plan = TTrenchList::PlanTrenchPath({0, 5000}, {2000, 0});
    EXPECT_EQ(plan.size(), static_cast<std::size_t>(kTrenchDiagonalMaxPieces) + 2);
    const auto rows = TTrenchList::PlanTrenchPath({0, 10}, {20000, 10});
    EXPECT_LE(rows.size(), static_cast<std::size_t>(kTrenchWalkMaxTiles) + 2);
}

TEST_F(TrenchTest, FindPathLaysTheShapeWhereTheTilesAllowIt)
{
    MakeStripedMap();
    // The map mouse passes the release tile first and the press tile second.
    const plat::Point release{10, 21};
    const plat::Point press{15, 21};
    const auto plan = TTrenchList::PlanTrenchPath(release, press);
    // A plan tile that refuses its piece is skipped and the rest are still laid, so the entries
    // keep the plan's order with gaps.
    g_TrenchList.TrenchFindPath(release, press);
    // Trench kinds stand only on the banks, the odd rows of the striped map.
    std::vector<std::pair<int, int>> expected;
    for (const auto& p : plan)
        if (p.tile.y & 1)
            expected.push_back({p.tile.x, p.tile.y});
    std::vector<std::pair<int, int>> laid;
    for (std::uint16_t i = 0; i < g_TrenchList.Count(); ++i)
        laid.push_back({g_TrenchList.Entry(i)->x, g_TrenchList.Entry(i)->y});
    EXPECT_EQ(laid, expected);
    EXPECT_FALSE(laid.empty());
    // The pieces were laid without any wood in hand, so this path neither asks for the price nor
    // takes it.
    EXPECT_EQ(wood.spendable, 0.0); // no cost
}

TEST_F(TrenchTest, WearRemovesUnfinishedAtOnceAndFinishedAtTheFifthHit)
{
    MakeStripedMap();
    // A new entry is still under construction, and a single hit removes it whatever its strength.
    TTrenchEntry* fresh = g_TrenchList.AddTrenchEntry(kPontoonKindRising, 12, 21);
    ASSERT_NE(fresh, nullptr);
    // Drops the refresh sent by adding, so the list below holds the removal alone.
    refreshes.clear();
    g_TrenchList.TrenchWearDown(fresh, {12, 21}, std::nullopt);
    EXPECT_EQ(fresh->active, 0);
    EXPECT_EQ(CodeAt(12, 21), 0);
    EXPECT_EQ(refreshes, (std::vector<TRefresh>{{12, 21, 3}}));

    TTrenchEntry* done = g_TrenchList.AddTrenchEntry(kPontoonKindRising, 14, 21);
    ASSERT_NE(done, nullptr);
    // A negative countdown marks a finished piece; setting it here avoids running the construction
    // time.
    done->countdown = -1.0f;
    for (int hit = 1; hit <= 4; ++hit) {
        g_TrenchList.TrenchWearDown(done, {14, 21}, std::nullopt);
        EXPECT_EQ(done->active, 1) << hit;
        // The code is 9701 because the removed first entry keeps slot 0; indices are not handed
        // out again.
        EXPECT_EQ(CodeAt(14, 21), 9701) << hit;
    }
    g_TrenchList.TrenchWearDown(done, {14, 21}, std::nullopt);
    EXPECT_EQ(done->active, 0);
    EXPECT_EQ(CodeAt(14, 21), 0);

    TTrenchEntry* strong = g_TrenchList.AddTrenchEntry(kPontoonKindRising, 16, 21);
    strong->countdown = -1.0f;
    // With a given amount the hit takes exactly that much. Strength starts at 1000, so 999 leaves
    // 1 and the entry stands, and 1 more brings it to zero, which is enough to remove it.
    g_TrenchList.TrenchWearDown(strong, {16, 21}, 999.0f);
    EXPECT_EQ(strong->active, 1);
    g_TrenchList.TrenchWearDown(strong, {16, 21}, 1.0f);
    EXPECT_EQ(strong->active, 0);
    // A removed entry whose tile was taken by something else leaves that code alone.
    SetObjectMap(plat::Point{16, 21}, 9000);
    g_TrenchList.TrenchWearDown(strong, {16, 21}, std::nullopt);
    EXPECT_EQ(CodeAt(16, 21), 9000);
}

TEST_F(TrenchTest, StandingPointsInTheTrenchesAround)
{
    MakeStripedMap();
    ASSERT_NE(g_TrenchList.AddTrenchEntry(1, 20, 21), nullptr);  // direction 0 of (20, 21)
    ASSERT_NE(g_TrenchList.AddTrenchEntry(3, 20, 23), nullptr);  // direction 6 (two rows down)
    ASSERT_NE(g_TrenchList.AddTrenchEntry(20, 19, 21), nullptr); // a pontoon: not a standing place
    plat::Point points[8];
    // The kind 1 piece gives three points and the kind 3 piece one, in the order own tile first,
    // then neighbours; the pontoon adds none.
    const int n = g_TrenchList.TrenchPontoonStep({20, 21}, points, 8);
    ASSERT_EQ(n, 4);
    const plat::Point p = TrenchTilePixel({20, 21});
    for (int i = 0; i < 3; ++i) {
        // The three points lie on a slope that drops one pixel for every two across, with
        // fractions cut off. For i = 2 the x offset is 31.33, cut to 31, and the y offset is 0.5 *
        // 29 = 14.5, cut to 14.
        const auto xi = static_cast<std::int32_t>(p.x + 2.0f + 14.666667f * i);
        EXPECT_EQ(points[i].x, xi);
        EXPECT_EQ(points[i].y, static_cast<std::int32_t>(p.y + 0.5f * (xi - p.x - 2)));
    }
    const plat::Point q = TrenchTilePixel({20, 23});
    EXPECT_EQ(points[3].x, q.x);
    EXPECT_EQ(points[3].y, q.y - 1);
    // The last argument is the room in the array, and the search stops when it is full.
    EXPECT_EQ(g_TrenchList.TrenchPontoonStep({20, 21}, points, 2), 2);
}

TEST_F(TrenchTest, BlockRoundTripKeepsRemovedEntriesRemoved)
{
    MakeStripedMap();
    ASSERT_NE(g_TrenchList.AddTrenchEntry(kPontoonKindRising, 12, 21), nullptr);
    TTrenchEntry* gone = g_TrenchList.AddTrenchEntry(kPontoonKindFalling, 14, 21);
    ASSERT_NE(gone, nullptr);
    ASSERT_NE(g_TrenchList.AddTrenchEntry(2, 16, 23), nullptr);
    g_TrenchList.Entry(0)->countdown = -3.5f;
    // A removed entry still counts and is written, because dropping it would shift the later
    // indices and with them the codes on the map.
    g_TrenchList.TrenchWearDown(gone, {14, 21}, std::nullopt);
    const std::vector<std::uint8_t> block = SaveBlock();
    ASSERT_EQ(block.size(), 4u + 3u * kTrenchBlockEntryBytes);

    g_TrenchList.Clear();
    // Tile (14, 21) needs no reset, as wearing the entry down has already freed it.
    for (const plat::Point t : {plat::Point{12, 21}, plat::Point{16, 23}})
        SetObjectMap(t, 0);
    TIfStreamMemory in(block.data(), static_cast<std::int32_t>(block.size()));
    ASSERT_TRUE(g_TrenchList.LoadTrenchList(in));
    EXPECT_EQ(g_TrenchList.Count(), 3);
    EXPECT_EQ(g_TrenchList.Capacity(), 300);
    EXPECT_EQ(CodeAt(12, 21), 9700);
    EXPECT_EQ(CodeAt(14, 21), 0);
    EXPECT_EQ(CodeAt(16, 23), 9702);
    EXPECT_EQ(g_TrenchList.Entry(1)->active, 0);
    EXPECT_EQ(g_TrenchList.Entry(0)->countdown, -3.5f);
    // Saving again must reproduce the block byte for byte, which also covers the fields not
    // compared one by one.
    EXPECT_EQ(SaveBlock(), block);
    // Slots past the count are empty.
    ASSERT_NE(g_TrenchList.AddTrenchEntry(kPontoonKindRising, 18, 21), nullptr);
    // The new entry takes slot 3 after the three loaded ones; the removed slot 1 is not filled.
    EXPECT_EQ(CodeAt(18, 21), 9703);
}

TEST_F(TrenchTest, BadBlocksAreRefusedAndLeaveTheListAsItWas)
{
    MakeStripedMap();
    ASSERT_NE(g_TrenchList.AddTrenchEntry(kPontoonKindRising, 12, 21), nullptr);
    const std::vector<std::uint8_t> before = SaveBlock();
    // Builds a block with a header of two 16-bit numbers, low byte first, followed by zeroed entry
    // bytes. The size is given separately so that it can disagree with the count.
    auto block = [](std::uint16_t capacity, std::uint16_t count, std::size_t entryBytes) {
        std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(capacity), static_cast<std::uint8_t>(capacity >> 8),
                                       static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)};
        b.resize(4 + entryBytes, 0);
        return b;
    };
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* what;
    };
    // Each block breaks one rule. Where the count is at fault, all entry bytes are present, so the
    // refusal cannot come from a short read.
    const Case cases[] = {
        {{0x2C}, "cut inside the header"},
        {block(2, 3, 3 * 14), "count above the capacity"},
        {block(1400, 1301, 1301 * 14), "more entries than codes"},
        {block(300, 2, 2 * 14 - 1), "an entry cut short"},
    };
    for (const Case& c : cases) {
        TIfStreamMemory in(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
        const std::string logged = LoggedBy([&] { EXPECT_FALSE(g_TrenchList.LoadTrenchList(in)) << c.what; });
        EXPECT_FALSE(logged.empty()) << c.what;
        // Comparing the saved bytes proves that a refused block changed neither the count nor any
        // saved field.
        EXPECT_EQ(SaveBlock(), before) << c.what;
    }
    // An entry off the map is reported by the object map's setter and written nowhere.
    std::vector<std::uint8_t> off = block(300, 1, 14);
    off[4] = 20;
    off[5] = 0xFF; // x 65535
    off[6] = 0xFF;
    off[17] = 1;
    TIfStreamMemory in(off.data(), static_cast<std::int32_t>(off.size()));
    // An entry off the map does not make the load fail: the call succeeds, and the log is the sign
    // that the tile could not be written.
    const std::string logged = LoggedBy([&] { EXPECT_TRUE(g_TrenchList.LoadTrenchList(in)); });
    EXPECT_NE(logged.find(kMsgSetObjectXY), std::string::npos);
}

TEST_F(TrenchTest, MapLoaderServicesReachTheList)
{
    MakeStripedMap();
    // The map loader reaches the list through this table of functions, so the calls below go
    // through the table and the results are read from g_TrenchList.
    const TMapServices s = WiredMapServices();
    // A 4-byte header and one 14-byte entry, whose countdown and strength must come back as -1 and
    // 1000.
    const std::vector<std::uint8_t> bytes = {0x2C, 0x01, 0x01, 0x00, 20, 12, 0, 21, 0, 0, 0, 0x80, 0xBF, 0, 0, 0x7A, 0x44, 1};
    TIfStreamMemory in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    ASSERT_TRUE(s.LoadTrenchList(in));
    EXPECT_TRUE(s.TrenchEntryExists(0));
    EXPECT_FALSE(s.TrenchEntryExists(1));
    EXPECT_EQ(CodeAt(12, 21), 9700);
    EXPECT_EQ(g_TrenchList.Entry(0)->countdown, -1.0f);
    EXPECT_EQ(g_TrenchList.Entry(0)->strength, 1000.0f);
}

TEST_F(TrenchTest, PontoonsAreDrawnFinishedOrAsTheirFirstBuildingFrame)
{
    MakeStripedMap();
    ASSERT_NE(g_TrenchList.AddTrenchEntry(kPontoonKindRising, 6, 11), nullptr);
    ASSERT_NE(g_TrenchList.AddTrenchEntry(kPontoonKindFalling, 8, 13), nullptr);
    // The second piece counts as finished, while the first keeps its new countdown and is drawn
    // under construction.
    g_TrenchList.Entry(1)->countdown = -1.0f;
    // The sprite template is shared by other drawing code, so it is saved, set to full white to
    // leave picture colours undimmed, and put back after the call.
    const TScreenQuad saved = g_SpriteQuadTemplate;
    for (TScreenVertex& v : g_SpriteQuadTemplate)
        v.diffuse = 0xFFFFFFFFu;
    FillSurface(g_pDDSBack, 0);
    g_pD3DDevice->SetRenderState(D3DState::ZEnable, 0);
    g_TrenchList.DrawTrenchPontoons();
    g_SpriteQuadTemplate = saved;
    EXPECT_EQ(g_pD3DDevice->GetRenderState(D3DState::AlphaTestEnable), 0u);
    EXPECT_EQ(g_pD3DDevice->GetRenderState(D3DState::ZWriteEnable), 0u);
    // Both sprites reached the back surface: the finished one and the first building frame.
    plat::LockedArea a;
    ASSERT_TRUE(g_pDDSBack->Lock(nullptr, a));
    int lit = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            lit += reinterpret_cast<const std::uint16_t*>(a.bits + static_cast<std::ptrdiff_t>(y) * a.pitch)[x] != 0;
    g_pDDSBack->Unlock();
    EXPECT_GT(lit, 1000);
}

} // namespace trenches_test
