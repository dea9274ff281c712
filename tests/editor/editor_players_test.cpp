/*
 * Checks how the editor sets up a map's players and size: the size table, the player list's text,
 * adding players, and changing the size of a map that is already filled. The resize tests build a
 * small world, give it a water grid of its own, mark every cell with a value worked out from its
 * position, and then resize. Afterwards they look for the same values at the same coordinates, for
 * fresh ground beyond them, and for units, houses and port points kept or removed by where they
 * stand. The water must be made after the world, because its grid takes the world's size.
 */
#include "editor/editor_players.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "editor/editor_shell.h"
#include "map/map_fixture.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "support/test_world.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/water.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace editor_players_test {

namespace {

using testworld::TestWorld;

TEST(EditorMapSizes, WidthsNameTheirSizeAndOtherIndexesGiveTheMediumOne)
{
    EXPECT_EQ(MapSizeIndexOfWidth(100), 0);
    EXPECT_EQ(MapSizeIndexOfWidth(200), 1);
    EXPECT_EQ(MapSizeIndexOfWidth(300), 2);
    // Only the exact widths are known; 150 is not rounded to a neighbour.
    EXPECT_EQ(MapSizeIndexOfWidth(150), MAP_SIZE_NONE);
    const struct {
        std::uint8_t index;
        std::uint16_t w, h;
    } cases[] = {{0, 100, 200}, {1, 200, 400}, {2, 300, 600}, {3, 200, 400}, {255, 200, 400}};
    for (const auto& c : cases) {
        // The sizes start at 0, so an index that left them unwritten would fail the check.
        std::uint16_t w = 0, h = 0;
        MapSizeOfIndex(c.index, w, h);
        EXPECT_EQ(w, c.w) << int(c.index);
        EXPECT_EQ(h, c.h) << int(c.index);
    }
}

TEST(EditorPlayersList, ALineHoldsTheNameAndTheNationRightAligned)
{
    const std::u16string line = PlayerListLine(u"Haig", 1);
    // The name is right-aligned in 20 characters, so "Haig" gets 16 spaces before it. A space
    // follows, and the nation's part brings the line to at least 31.
    ASSERT_GE(line.size(), 31u);
    EXPECT_EQ(line.substr(0, 20), std::u16string(16, u' ') + u"Haig");
    EXPECT_EQ(line[20], u' ');
}

class EditorPlayers : public ::testing::Test {
protected:
    void SetUp() override { savedMyPlayer = MyPlayer; }
    void TearDown() override { MyPlayer = savedMyPlayer; }
    std::uint8_t savedMyPlayer = 0;
};

TEST_F(EditorPlayers, ANinthPlayerAndADisabledNationAddNobody)
{
    // The empty list makes a world without players, so every player counted below was added by the
    // test.
    TestWorld world(20, 40, {});
    MyPlayer = 0;
    ASSERT_EQ(g_wNumPlayer, 0);
    // Nation 0, an empty name and nation 6 are each refused, and the count must stay at 0.
    EXPECT_FALSE(AddEditorPlayer(u"Nobody", 0));
    EXPECT_FALSE(AddEditorPlayer(u"", 2));
    EXPECT_FALSE(AddEditorPlayer(u"Beyond", 6));
    EXPECT_EQ(g_wNumPlayer, 0);
    // Nations run 1 to 5 and then start again, so all eight additions use an accepted nation and
    // only the ninth meets the limit.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(AddEditorPlayer(u"Player " + std::u16string(1, static_cast<char16_t>(u'1' + i)),
                                    static_cast<std::uint8_t>(1 + i % 5)));
    EXPECT_EQ(g_wNumPlayer, 8);
    EXPECT_FALSE(AddEditorPlayer(u"Ninth", 1));
    EXPECT_EQ(g_wNumPlayer, 8);
    // The local player's number is the person; the others are computer players.
    EXPECT_EQ(g_Strateg[0]->Kind, PLAYER_KIND_LOCAL);
    EXPECT_EQ(g_Strateg[1]->Kind, PLAYER_KIND_COMPUTER);
    // The nation is given from 1 and stored from 0: player 2 was added with 1 + 2 % 5 = 3 and
    // holds 2.
    EXPECT_EQ(g_Strateg[2]->Nation, 2);
    EXPECT_EQ(g_Strateg[2]->Name, u"Player 3");
}

TEST_F(EditorPlayers, ANameIsCutTo15Characters)
{
    TestWorld world(20, 40, {});
    ASSERT_TRUE(AddEditorPlayer(u"Feldmarschall von Hindenburg", 4));
    // "Feldmarschall" is 13 characters; the space and the "v" make 15.
    EXPECT_EQ(g_Strateg[0]->Name, u"Feldmarschall v");
}

// A house type of 2 rows of 3 cells.
THouseType SmallHouseType()
{
    THouseType t;
    t.m_FootprintRows = 2;
    t.m_FootprintCells = 3;
    return t;
}

TEST(EditorHouseOutsideMap, AHouseWithin4CellsOfAnEdgeIsOutside)
{
    maptest::TestMap map(40, 80);
    THouseType type = SmallHouseType();
    // Both axes and both ends are tried. Column 4 is outside and column 10 inside; row 76 of 80 is
    // outside and row 70 inside.
    const struct {
        std::int32_t x, y;
        bool outside;
    } cases[] = {{20, 40, false}, {4, 40, true}, {2, 40, true}, {37, 40, true}, {20, 6, true},
                 {20, 76, true},  {10, 12, false}, {30, 70, false}};
    for (const auto& c : cases) {
        THouse h;
        h.TypeRecord = &type;
        h.X = c.x;
        h.Y = c.y;
        EXPECT_EQ(IsHouseOutsideMap(h, 40, 80), c.outside) << c.x << ", " << c.y;
        // The house only borrows the type, so the pointer is cleared before the house is destroyed
        // at the end of each round.
        h.TypeRecord = nullptr;
    }
}

class EditorResize : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedEditor = g_bEditorMode;
        g_bEditorMode = 1;
    }
    // The editor's water object over the test world's map.
    static void MakeWater()
    {
        // The global owns the grid from here until TearDown deletes it.
        g_pWater = new TWaterMap;
        ASSERT_TRUE(g_pWater->CreateWaterGrid(g_MapWidth, g_MapHeight));
    }
    void TearDown() override
    {
        // Also runs for a test that stopped before making the water; deleting a null pointer does
        // nothing.
        delete g_pWater;
        g_pWater = nullptr;
        g_bEditorMode = savedEditor;
        g_PortPoints.clear();
    }
    // Marks every shared cell with values that tell the cells apart.
    static void MarkCells()
    {
        for (std::uint32_t y = 0; y < g_MapHeight; ++y)
            for (std::uint32_t x = 0; x < g_MapWidth; ++x) {
                const std::uint32_t i = y * g_MapWidth + x;
                // Marked heights are 60 to 159 and fresh ground is 50 to 54, so a kept cell cannot
                // pass for a fresh one. Cell (3, 2) gets height 65, base 24 and flags 1.
                g_pHeightMap[i] = static_cast<std::uint8_t>(60 + (x + y) % 100);
                g_pCellInfo[i] = TMapCell{static_cast<std::uint16_t>(1 + (x * 7 + y) % 50), 9, 0, {}};
                g_pCellFlags[i] = static_cast<std::uint8_t>((x + 2 * y) % 3);
            }
    }
    static void ExpectMarked(std::uint32_t w, std::uint32_t h)
    {
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                // The index uses the width after the resize. Cell (3, 2) moves from index 43 at
                // width 20 to 63 at width 30, so copying the arrays as one block would fail here.
                const std::uint32_t i = y * g_MapWidth + x;
                ASSERT_EQ(g_pHeightMap[i], 60 + (x + y) % 100) << x << ", " << y;
                ASSERT_EQ(g_pCellInfo[i].base, 1 + (x * 7 + y) % 50) << x << ", " << y;
                ASSERT_EQ(g_pCellFlags[i], (x + 2 * y) % 3) << x << ", " << y;
            }
    }
    // The cells of a fresh map beyond the kept part.
    static void ExpectFresh(std::uint32_t keptW, std::uint32_t keptH)
    {
        for (std::uint32_t y = 0; y < g_MapHeight; ++y)
            for (std::uint32_t x = 0; x < g_MapWidth; ++x) {
                // Cells inside the kept rectangle belong to ExpectMarked.
                if (x < keptW && y < keptH)
                    continue;
                const std::uint32_t i = y * g_MapWidth + x;
                ASSERT_GE(g_pHeightMap[i], 50);
                ASSERT_LE(g_pHeightMap[i], 54);
                ASSERT_EQ(g_pCellInfo[i].base, 1);
                ASSERT_EQ(g_pObjectMap[i], kObjectFree);
                ASSERT_EQ(g_pCellFlags[i], 0);
                ASSERT_EQ(g_pUnitsMap[i], nullptr);
                // The water grid has two columns for each map column, so map column x starts at
                // water column 2 * x.
                ASSERT_EQ(g_pWater->Cell(static_cast<std::int32_t>(2 * x), static_cast<std::int32_t>(y)), 0);
            }
    }
    std::uint8_t savedEditor = 0;
};

TEST_F(EditorResize, GrowingKeepsEveryCellUnitHouseAndWater)
{
    TestWorld world(20, 40);
    MakeWater();
    MarkCells();
    THouseType type = SmallHouseType();
    // The house stands near the old right and bottom edges; it must survive because only the new
    // edges count.
    THouse* house = world.AddPlayerHouse(0, 16, 36, &type);
    world.AddNeutralHouse(3, 3, 1);
    TUnit* unit = world.AddUnit(1, testworld::kRifleman, 18, 38);
    ASSERT_NE(unit, nullptr);
    g_pWater->SetCell(30, 30, 0x0801);
    g_PortPoints.push_back({10, 10});

    ASSERT_TRUE(ResizeEditorMapTo(30, 60));
    EXPECT_EQ(g_MapWidth, 30);
    EXPECT_EQ(g_MapHeight, 60);
    EXPECT_EQ(g_ViewX, 2);
    EXPECT_EQ(g_ViewY, 2);
    ExpectMarked(20, 40);
    ExpectFresh(20, 40);
    EXPECT_EQ(house->Destroyed, 0);
    // The house keeps its coordinates, but its flat index goes from 36 * 20 + 16 = 736 to 36 * 30
    // + 16 = 1096.
    EXPECT_EQ(g_pObjectMap[36 * 30 + 16], PlayerHouseCode(0, 0));
    EXPECT_EQ(g_NeutralHouseCount, 1);
    EXPECT_EQ(g_pObjectMap[3 * 30 + 3], TestWorld::NeutralHouseCode(0));
    EXPECT_EQ(NumUnits[1], 1);
    // The draw lists put each unit in the cell its point lies in on the new ground.
    EXPECT_EQ(TestWorld::UnitsIn(unit->MapX, unit->MapY), std::vector<TUnit*>{unit});
    EXPECT_EQ(g_pWater->m_Width, 60);
    EXPECT_EQ(g_pWater->Cell(30, 30), 0x0801);
    EXPECT_EQ(g_PortPoints.size(), 1u);
    EXPECT_FLOAT_EQ(g_MiniMapScaleX, 30 * 0.005f);
}

TEST_F(EditorResize, ShrinkingDeletesUnitsBeyondTheEdgesAndDestroysHousesNearThem)
{
    TestWorld world(40, 80);
    MakeWater();
    MarkCells();
    THouseType type = SmallHouseType();
    THouse* kept = world.AddPlayerHouse(0, 8, 20, &type);
    // Column 18 is on the new map of 20 columns but too close to its edge, so this house is
    // destroyed although its own cell is kept.
    THouse* nearEdge = world.AddPlayerHouse(1, 18, 20, &type);
    TUnit* inside = world.AddUnit(0, testworld::kRifleman, 5, 10);
    ASSERT_NE(inside, nullptr);
    // This unit is beyond the new width and the next one beyond the new height, so each edge is
    // tested by itself.
    ASSERT_NE(world.AddUnit(0, testworld::kRifleman, 30, 10), nullptr);
    ASSERT_NE(world.AddUnit(1, testworld::kRifleman, 5, 60), nullptr);
    world.AddNeutralHouse(6, 6, 1);
    g_pWater->SetCell(10, 10, 0x0801);
    // Water column 70 belongs to map column 35, which the new width of 20 cuts off.
    g_pWater->SetCell(70, 10, 0x0801);
    g_PortPoints.push_back({10, 10});
    g_PortPoints.push_back({30, 70});

    ASSERT_TRUE(ResizeEditorMapTo(20, 40));
    EXPECT_EQ(g_MapCellCount, 20u * 40u);
    ExpectMarked(20, 40);
    EXPECT_EQ(NumUnits[0], 1);
    EXPECT_EQ(NumUnits[1], 0);
    // The player's unit list must start at the remaining unit, with no link left to the deleted
    // one.
    EXPECT_EQ(g_Strateg[0]->FirstUnit, inside);
    EXPECT_EQ(TestWorld::UnitsIn(inside->MapX, inside->MapY), std::vector<TUnit*>{inside});
    EXPECT_EQ(kept->Destroyed, 0);
    EXPECT_EQ(g_pObjectMap[20 * 20 + 8], PlayerHouseCode(0, 0));
    // The record of a destroyed house stays readable and is marked, so the pointer can still be
    // checked here.
    EXPECT_EQ(nearEdge->Destroyed, 1);
    EXPECT_NE(nearEdge->OffMap, 0);
    EXPECT_EQ(g_NeutralHouseCount, 1);
    EXPECT_EQ(g_pObjectMap[6 * 20 + 6], TestWorld::NeutralHouseCode(0));
    EXPECT_EQ(g_pWater->m_Width, 40);
    EXPECT_EQ(g_pWater->Cell(10, 10), 0x0801);
    ASSERT_EQ(g_PortPoints.size(), 1u);
    EXPECT_EQ(g_PortPoints[0].x, 10);
}

} // namespace

} // namespace editor_players_test
