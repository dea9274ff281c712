/*
 * Exercises a map's ship grid, a table of 96 x 48 pixel cells that says where ships may go. The
 * fixture puts two fakes into the water's services, so a test moves a ship by rewriting its entry
 * in g_Ships and then refreshing the grid. Cells get their values in two layers: a rebuild works
 * out blocked, shore and free cells from the map's tiles, and the ship list then lays taken tags
 * over free cells. Rebuild tests start from an open sea, while tests of claims and of the walk
 * start from a grid wiped to free.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/random_table.h"
#include "water_fixture.h"
#include "world/map/map_grid.h"
#include "world/map/site_queries.h"

namespace ship_grid_test {

namespace {

// Stand-in ships: the grid reads them through the water's services.
std::map<const TUnit*, TShipFields> g_Ships;
// The answer FakeShipQuery gives; null means no hull lies under the point.
const TUnit* g_ShipUnderPoint = nullptr;
int g_ShipQueries = 0;

// The unit's address serves only as a key and is never read through. An address without an entry
// gives false and leaves out as it was.
bool FakeShipFields(const TUnit* unit, TShipFields& out)
{
    const auto it = g_Ships.find(unit);
    if (it == g_Ships.end())
        return false;
    out = it->second;
    return true;
}

const TUnit* FakeShipQuery(float, float, std::uint8_t player)
{
    ++g_ShipQueries;
    // Checked inside the callback, so a query made for another player number fails whichever test
    // is running.
    EXPECT_EQ(player, 255);
    return g_ShipUnderPoint;
}

const TUnit* ShipId(int n)
{
    // Eight distinct addresses to tell ships apart, so n must stay within 0..7.
    static char ids[8];
    return reinterpret_cast<const TUnit*>(&ids[n]);
}

class ShipGridTest : public WaterTest {
protected:
    void SetUp() override
    {
        WaterTest::SetUp();
        // These globals outlive a test, so they are emptied for each one. The fakes go in after
        // the base set-up, where nothing it installs can replace them.
        g_Ships.clear();
        g_ShipUnderPoint = nullptr;
        g_ShipQueries = 0;
        g_WaterServices.getShipFields = FakeShipFields;
        g_WaterServices.shipQuery = FakeShipQuery;
    }

    // A 20 x 40 map, all open water, with its ships' grid (20 x 20 cells) rebuilt.
    TShipGrid& SeaGrid()
    {
        TWaterMap& w = MakeWater(20, 40);
        FillOpenWater(w);
        // Borrowed: the water map keeps ownership, so the pointer is good only while that water
        // exists.
        grid = w.m_pShipGrid.get();
        // The link has to be there before the rebuild, since a grid without water only reports the
        // lack, as RebuildWithoutWaterIsReported checks.
        grid->m_pWater = &w;
        grid->RebuildShipGrid(nullptr);
        return *grid;
    }
    // Every cell free, for exact claim rectangles.
    TShipGrid& OpenGrid()
    {
        SeaGrid();
        // This wipes the blocked border as well. A rebuild would bring it back, so tests that
        // start here must not run one.
        std::fill(grid->m_Cells.begin(), grid->m_Cells.end(), SHIP_CELL_FREE);
        return *grid;
    }
    int CountCells(std::uint8_t value) const
    {
        // Counts over the whole grid. Together with RectIs it pins a claim exactly: the rectangle
        // is full, and no tag lies outside it.
        return static_cast<int>(std::count(grid->m_Cells.begin(), grid->m_Cells.end(), value));
    }
    static TShipFields ShipAtCell(int c, int r, float heading, std::uint16_t type = 0)
    {
        // The centre of the cell: cell (10, 10) gives x = 1008, y = 504.
        return TShipFields{96.0f * c + 48, 48.0f * r + 24, heading, type, 0};
    }
    bool RectIs(const TShipCellRect& rect, std::uint8_t value) const
    {
        // Both ends are inclusive, so {7, 4, 13, 16} is 7 columns by 13 rows. Cells outside the
        // rectangle are not looked at.
        for (int r = rect.r0; r <= rect.r1; ++r)
            for (int c = rect.c0; c <= rect.c1; ++c)
                if (grid->CellValue(c, r) != value)
                    return false;
        return true;
    }

    TShipGrid* grid = nullptr;
};

} // namespace

TEST_F(ShipGridTest, BorderRingIsBlockedAndShoreBandsFollow)
{
    TShipGrid& g = SeaGrid();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(g.CellValue(i, 0), SHIP_CELL_BLOCKED);
        EXPECT_EQ(g.CellValue(i, 19), SHIP_CELL_BLOCKED);
        EXPECT_EQ(g.CellValue(0, i), SHIP_CELL_BLOCKED);
        EXPECT_EQ(g.CellValue(19, i), SHIP_CELL_BLOCKED);
    }
    // The border's tiles are outside the water band: cells that see them are blocked, the
    // cells next to those are shore water, the middle is free.
    EXPECT_EQ(g.CellValue(2, 10), SHIP_CELL_BLOCKED);
    EXPECT_EQ(g.CellValue(3, 10), SHIP_CELL_SHORE);
    EXPECT_EQ(g.CellValue(4, 10), SHIP_CELL_FREE);
    EXPECT_EQ(g.CellValue(10, 2), SHIP_CELL_BLOCKED);
    EXPECT_EQ(g.CellValue(10, 3), SHIP_CELL_SHORE);
    // The bands are not mirror images: at the top the blocked rows end at row 2, two from the
    // edge, but at the bottom they begin at row 16, three from the edge.
    EXPECT_EQ(g.CellValue(10, 16), SHIP_CELL_BLOCKED);
    EXPECT_EQ(g.CellValue(10, 15), SHIP_CELL_SHORE);
    EXPECT_EQ(g.CellValue(10, 14), SHIP_CELL_FREE);
}

TEST_F(ShipGridTest, HouseNearWaterBlocksItsNeighbourhoodAndMakesShore)
{
    TShipGrid& g = SeaGrid();
    SetObjectMap(10, 21, PlayerHouseCode(0, 3)); // the tile of cell (10, 10)
    g.RebuildShipGrid(nullptr);
    // Around cell (10, 10) the house reaches two columns to each side, three rows up and two rows
    // down, with one ring of shore cells beyond that.
    for (int r = 7; r <= 12; ++r)
        for (int c = 8; c <= 12; ++c)
            EXPECT_EQ(g.CellValue(c, r), SHIP_CELL_BLOCKED) << c << "," << r;
    EXPECT_EQ(g.CellValue(13, 10), SHIP_CELL_SHORE);
    EXPECT_EQ(g.CellValue(7, 10), SHIP_CELL_SHORE);
    EXPECT_EQ(g.CellValue(10, 13), SHIP_CELL_SHORE);
    EXPECT_EQ(g.CellValue(14, 10), SHIP_CELL_FREE);
    // Shore water takes small ships only.
    const float x = 13 * 96 + 48, y = 10 * 48 + 24;
    // The point is the centre of shore cell (13, 10), x = 1296 and y = 504. Types 0 and 1 may
    // enter, type 2 may not, and both queries must agree.
    EXPECT_TRUE(g.IsPixelFreeForShip(0, x, y));
    EXPECT_TRUE(g.TestPixelForShip(1, x, y));
    EXPECT_FALSE(g.IsPixelFreeForShip(2, x, y));
    EXPECT_FALSE(g.TestPixelForShip(2, x, y));

    // Trees do not count; a trench entry does. Removing the house frees nothing.
    SetObjectMap(10, 21, kObjectTreeFirst);
    SetObjectMap(14, 9, kObjectTrenchListFirst); // the tile of cell (14, 4)
    // Two tile rows make one row of cells, so this covers columns 8..18 and rows 0..12, which
    // takes in both the old house and the trench.
    const TTileRect tiles{8, 0, 18, 24};
    g.RebuildShipGrid(&tiles);
    EXPECT_EQ(g.CellValue(10, 10), SHIP_CELL_BLOCKED);
    // One row below the trench's own cell, so this checks its reach and not just the cell it
    // stands in.
    EXPECT_EQ(g.CellValue(14, 5), SHIP_CELL_BLOCKED);
}

TEST_F(ShipGridTest, RebuildOverATileRectangleLeavesTheRest)
{
    TShipGrid& g = SeaGrid();
    g.SetCellValue(15, 12, SHIP_CELL_TAKEN);
    g.SetCellValue(5, 5, SHIP_CELL_TAKEN);
    const TTileRect tiles{12, 20, 18, 26}; // columns 12..18, rows 10..13
    g.RebuildShipGrid(&tiles);
    // The tag inside the rectangle goes because the rebuild works the cell out afresh and no ship
    // is listed to claim it. The tag at (5, 5) lies outside and survives.
    EXPECT_EQ(g.CellValue(15, 12), SHIP_CELL_FREE);
    EXPECT_EQ(g.CellValue(5, 5), SHIP_CELL_TAKEN);
}

TEST_F(ShipGridTest, RebuildWithoutWaterIsReported)
{
    // A grid built by itself, with no water map behind it.
    TShipGrid g(4, 4);
    maptest::LogWatch log;
    g.RebuildShipGrid(nullptr);
    EXPECT_EQ(log.Count("Вода еще не задана!!!"), 1);
}

// A map whose file ends before its water block is dry ground: the grid knows its water from the
// start, so the rebuild round a new building blocks the cells there without a word, and the whole
// rebuild of the map's load blocks every cell (no open water where trenches would be refused).
TEST_F(ShipGridTest, AMapWithoutAWaterBlockIsDryGroundToItsGrid)
{
    TWaterMap& w = MakeWater(20, 40);
    grid = w.m_pShipGrid.get();
    ASSERT_NE(grid, nullptr);
    maptest::LogWatch log;
    // Nothing here sets m_pWater by hand as SeaGrid does, so the silent log depends on the grid
    // having its water already. The tile rectangle covers columns 8..18 and rows 0..12.
    RebuildShipGrid(8, 0, 18, 24);
    EXPECT_EQ(log.Count("Вода еще не задана!!!"), 0);
    EXPECT_TRUE(RectIs({8, 0, 18, 12}, SHIP_CELL_BLOCKED));
    EXPECT_EQ(grid->CellValue(3, 15), SHIP_CELL_FREE) << "the rest waits for the load's rebuild";
    RebuildWholeShipGrid();
    EXPECT_EQ(CountCells(SHIP_CELL_BLOCKED), 20 * 20);
    EXPECT_EQ(log.Count("Вода еще не задана!!!"), 0);
}

TEST_F(ShipGridTest, QueriesOutsideTheGridAreRefused)
{
    TShipGrid& g = SeaGrid();
    maptest::LogWatch log;
    EXPECT_FALSE(g.IsPixelFreeForShip(0, -1.0f, 100.0f));
    // 20 * 96 = 1920 is the first pixel past the last column, so the upper bound is exclusive.
    EXPECT_FALSE(g.IsPixelFreeForShip(0, 20 * 96.0f, 100.0f));
    EXPECT_EQ(log.Count("FreePixelCoordForShip"), 0);
    // Unlike IsPixelFreeForShip, which refuses silently, this query and GetPixelCellForShip each
    // write a line to the log, which makes the two counted below.
    EXPECT_FALSE(g.TestPixelForShip(0, 100.0f, 20 * 48.0f));
    EXPECT_EQ(g.GetPixelCellForShip(-5.0f, 0.0f), SHIP_CELL_BLOCKED);
    EXPECT_EQ(log.Count("FreePixelCoordForShip выход за карту"), 2);
    g.SetCellValue(10, 10, SHIP_CELL_TAKEN);
    // A ship's tag stops TestPixelForShip but not IsPixelFreeForShip, which passes over other
    // ships.
    EXPECT_FALSE(g.TestPixelForShip(0, 10 * 96 + 1, 10 * 48 + 1));
    EXPECT_TRUE(g.IsPixelFreeForShip(0, 10 * 96 + 1, 10 * 48 + 1));
    // The last pixel still inside cell (10, 10), at x = 1055 and y = 527.
    EXPECT_EQ(g.GetPixelCellForShip(10 * 96 + 95, 10 * 48 + 47), SHIP_CELL_TAKEN);
}

TEST_F(ShipGridTest, ShipsClaimByHeadingSectorAndFootprint)
{
    TShipGrid& g = OpenGrid();
    // Each ship stands on cell (10, 10), and its heading in radians picks one of eight sectors.
    // With footprint (3, 4), sector 0 claims 3 columns and 6 rows to each side of the centre,
    // while sector 2 claims 4 and 4.
    const struct {
        float heading;
        std::uint16_t type;
        TShipCellRect rect;
    } cases[] = {
        {0.0f, 0, {7, 4, 13, 16}},    // sector 0, footprint (3, 4)
        {1.6f, 0, {6, 6, 14, 14}},    // sector 2
        {3.2f, 18, {8, 5, 12, 15}},   // sector 4, footprint (2, 3)
        {4.8f, 20, {5, 5, 15, 15}},   // sector 6, footprint (4, 5)
        {6.0f, 0, {7, 4, 13, 16}},    // past 7 pi / 4: sector 0
    };
    for (const auto& c : cases) {
        std::fill(g.m_Cells.begin(), g.m_Cells.end(), SHIP_CELL_FREE);
        g_Ships[ShipId(0)] = ShipAtCell(10, 10, c.heading, c.type);
        // The list is emptied together with the cells, so each case starts without the entry and
        // claim of the one before.
        g.m_Ships.clear();
        g.AddShipToList(ShipId(0));
        g.RefreshShipCells();
        EXPECT_TRUE(RectIs(c.rect, SHIP_CELL_TAKEN)) << c.heading;
        const int area = (c.rect.c1 - c.rect.c0 + 1) * (c.rect.r1 - c.rect.r0 + 1);
        EXPECT_EQ(CountCells(SHIP_CELL_TAKEN), area) << c.heading;
    }
}

TEST_F(ShipGridTest, RefreshMovesTagsAndLeavesBlockedCells)
{
    TShipGrid& g = OpenGrid();
    g.SetCellValue(10, 10, SHIP_CELL_BLOCKED);
    g.SetCellValue(11, 10, SHIP_CELL_SHORE);
    g_Ships[ShipId(0)] = ShipAtCell(10, 10, 0.0f);
    g.AddShipToList(ShipId(0));
    g.RefreshShipCells();
    EXPECT_EQ(g.CellValue(10, 10), SHIP_CELL_BLOCKED);
    EXPECT_EQ(g.CellValue(11, 10), SHIP_CELL_SHORE);
    // The claim covers columns 7..13 and rows 4..16, but only free cells in it take the tag.
    EXPECT_EQ(g.CellValue(12, 10), SHIP_CELL_TAKEN);

    // From here the claim spans columns 1..7 and would begin at row -2, so it must be cut off at
    // the grid's edge. Column 12 is no longer covered.
    g_Ships[ShipId(0)] = ShipAtCell(4, 4, 0.0f);
    g.RefreshShipCells();
    EXPECT_EQ(g.CellValue(12, 10), SHIP_CELL_FREE);
    EXPECT_EQ(g.CellValue(4, 4), SHIP_CELL_TAKEN);
    EXPECT_EQ(g.m_Ships[0].column, 4);

    // A dead ship claims nothing once its old tags are cleared.
    g_Ships[ShipId(0)].dead = 1;
    g.RefreshShipCells();
    EXPECT_EQ(CountCells(SHIP_CELL_TAKEN), 0);
}

TEST_F(ShipGridTest, RemovedShipTakesItsTagsAlong)
{
    TShipGrid& g = OpenGrid();
    g_Ships[ShipId(0)] = ShipAtCell(10, 10, 0.0f);
    g_Ships[ShipId(1)] = ShipAtCell(4, 4, 0.0f);
    g.AddShipToList(ShipId(0));
    g.AddShipToList(ShipId(1));
    // Ship 0 is added a second time on purpose: one removal must still leave ship 1 as the only
    // entry.
    g.AddShipToList(ShipId(0));
    g.RefreshShipCells();
    g.RemoveShipFromList(ShipId(0));
    ASSERT_EQ(g.m_Ships.size(), 1u);
    // No refresh has run since the removal, so the removal itself has cleared the tags.
    EXPECT_EQ(g.CellValue(10, 10), SHIP_CELL_FREE);
    EXPECT_EQ(g.CellValue(4, 4), SHIP_CELL_TAKEN);
    g.RemoveShipFromList(ShipId(1));
    EXPECT_TRUE(g.m_Ships.empty());
    EXPECT_EQ(CountCells(SHIP_CELL_TAKEN), 0);
}

TEST_F(ShipGridTest, ReleaseAndClaimOfOneShipKeepNeighboursClaimed)
{
    TShipGrid& g = OpenGrid();
    g_Ships[ShipId(0)] = ShipAtCell(10, 10, 0.0f);
    g_Ships[ShipId(1)] = ShipAtCell(14, 10, 0.0f); // 4 columns away: overlapping rectangles
    g_Ships[ShipId(2)] = ShipAtCell(2, 2, 0.0f);
    for (int i = 0; i < 3; ++i)
        g.AddShipToList(ShipId(i));
    g.RefreshShipCells();
    // Releases ship 0's claim on columns 7..13. Ship 1 holds columns 11..17, so column 8 falls
    // free while the shared column 12 must stay taken.
    g.UpdateShipCells(ShipId(0));
    EXPECT_EQ(g.CellValue(8, 10), SHIP_CELL_FREE);
    EXPECT_EQ(g.CellValue(12, 10), SHIP_CELL_TAKEN); // the neighbour claimed again
    EXPECT_EQ(g.CellValue(2, 2), SHIP_CELL_TAKEN);
    // The counterpart of the release: it claims the ship's cells again.
    g.UpdateShipHeading(ShipId(0));
    EXPECT_EQ(g.CellValue(8, 10), SHIP_CELL_TAKEN);
    g.UpdateShipHeading(ShipId(5)); // not in the list
    g.UpdateShipCells(ShipId(5));
}

TEST_F(ShipGridTest, FreeCellIsFoundWithoutDrawingAndTheWalkRepeats)
{
    TShipGrid& g = OpenGrid();
    // A fixed seed and index make the random numbers, and with them the walk, repeatable.
    g_RandSeed = 12345;
    InitRandomTable();
    g_RandIndex = 100;
    float x = 0, y = 0;
    // Any point of a free cell gives that cell's centre: (967, 520) becomes (1008, 504). The index
    // stays at 100, so no random number was drawn.
    ASSERT_TRUE(g.ShipGridCellAt(10 * 96 + 7.0f, 10 * 48 + 40.0f, x, y));
    EXPECT_EQ(x, 10 * 96 + 48.0f);
    EXPECT_EQ(y, 10 * 48 + 24.0f);
    EXPECT_EQ(g_RandIndex, 100);

    // Blocked everywhere but column 2 and row 2: the walk goes left and up until it meets them.
    std::fill(g.m_Cells.begin(), g.m_Cells.end(), SHIP_CELL_BLOCKED);
    for (int i = 0; i < 20; ++i) {
        g.SetCellValue(2, i, SHIP_CELL_FREE);
        g.SetCellValue(i, 2, SHIP_CELL_FREE);
    }
    ASSERT_TRUE(g.ShipGridCellAt(10 * 96.0f, 10 * 48.0f, x, y));
    const std::uint16_t used = g_RandIndex;
    EXPECT_GT(used, 100);
    // The walk draws its numbers in pairs.
    EXPECT_EQ((used - 100) % 2, 0);
    EXPECT_TRUE(x == 2 * 96 + 48.0f || y == 2 * 48 + 24.0f);
    // With the index put back, the same start must lead to the same cell and use up as many
    // numbers.
    g_RandIndex = 100;
    float x2 = 0, y2 = 0;
    ASSERT_TRUE(g.ShipGridCellAt(10 * 96.0f, 10 * 48.0f, x2, y2));
    EXPECT_EQ(x2, x);
    EXPECT_EQ(y2, y);
    EXPECT_EQ(g_RandIndex, used);

    // Nothing free: the walk gives up.
    std::fill(g.m_Cells.begin(), g.m_Cells.end(), SHIP_CELL_BLOCKED);
    // The walk is bounded, so a grid without a free cell ends in false and not in an endless loop.
    EXPECT_FALSE(g.ShipGridCellAt(500.0f, 500.0f, x, y));
}

TEST_F(ShipGridTest, OpenWaterNeedsWaterAroundAndNoHull)
{
    TShipGrid& g = SeaGrid();
    EXPECT_TRUE(g.IsOpenWaterAt(10, 21, 1000.0f, 500.0f));
    EXPECT_EQ(g_ShipQueries, 1);
    g_ShipUnderPoint = ShipId(3);
    EXPECT_FALSE(g.IsOpenWaterAt(10, 21, 1000.0f, 500.0f));
    // Cleared first, so that the next refusal can only come from the house on the neighbouring
    // tile. The grid is not rebuilt after that house is placed, so the answer must not wait for
    // it.
    g_ShipUnderPoint = nullptr;
    const plat::Point south = GetNeighbourPoint({10, 21}, 2);
    SetObjectMap(static_cast<std::uint16_t>(south.x), static_cast<std::uint16_t>(south.y), PlayerHouseCode(1, 0));
    EXPECT_FALSE(g.IsOpenWaterAt(10, 21, 1000.0f, 500.0f));
    EXPECT_FALSE(g.IsOpenWaterAt(0, 0, 0.0f, 0.0f)); // the outer band is never water
}

TEST_F(ShipGridTest, CycleHookRefreshesTheTags)
{
    TShipGrid& g = OpenGrid();
    g_Ships[ShipId(0)] = ShipAtCell(10, 10, 0.0f);
    g.AddShipToList(ShipId(0));
    RefreshShipTags();
    EXPECT_EQ(g.CellValue(10, 10), SHIP_CELL_TAKEN);
    // Drawing the water never touches them.
    g_Ships[ShipId(0)] = ShipAtCell(4, 4, 0.0f);
    // The ship's fields have already moved, yet the tags stay at the old place until the next
    // refresh.
    g_pWater->DrawWater();
    EXPECT_EQ(g.CellValue(10, 10), SHIP_CELL_TAKEN);
    EXPECT_EQ(g.CellValue(4, 4), SHIP_CELL_FREE);
}

} // namespace ship_grid_test
