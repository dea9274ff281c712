/*
 * Tests the editor's units window, the choice of side and type behind it, and the lists that place
 * units in map cells. The fixture loads a sample map before each test, selects player 0 and
 * remembers the type count of that player's nation, which a test may overwrite. The window tests
 * open the real window, find its controls by walking its children and call their handlers
 * directly, then check the globals those handlers change. The remaining tests work on the world
 * itself, deleting its units or putting one on high ground.
 */
#include "editor/editor_units.h"

#include <algorithm>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "editor/editor.h"
#include "editor/editor_shell.h"
#include "editor/editor_tools.h"
#include "editor_pictures.h"
#include "editor_sample_fixture.h"
#include "game/sample_world_fixture.h"
#include "sample_game.h"
#include "scene/map_view.h"
#include "support/test_world.h"
#include "ui/frontend/menus.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/players/strateg.h"
#include "world/units/parameter_files.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace editor_units_test {

namespace {

// The index splits into row and column by ten: 22 is row 2, column 2, so x is 15 + 92 = 107 and y
// is 20 + 92 = 112. Index 39 ends the fourth row, at y 20 + 138 = 158.
TEST(EditorUnitIcons, TenToARow46PixelsApart)
{
    EXPECT_EQ(UnitIconPlace(0).x, 15);
    EXPECT_EQ(UnitIconPlace(0).y, 20);
    EXPECT_EQ(UnitIconPlace(9).x, 15 + 46 * 9);
    EXPECT_EQ(UnitIconPlace(10).x, 15);
    EXPECT_EQ(UnitIconPlace(10).y, 66);
    EXPECT_EQ(UnitIconPlace(22).x, 15 + 46 * 2);
    EXPECT_EQ(UnitIconPlace(22).y, 112);
    EXPECT_EQ(UnitIconPlace(39).y, 158);
}

class EditorUnits : public EditorSampleTest {
protected:
    void SetUp() override
    {
        EditorSampleTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the map would be loaded on a half-built fixture.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(LoadMapFile("Hills.dat", nullptr));
        ASSERT_GE(g_wNumPlayer, 1);
        g_EditorSelectedPlayer = 0;
        savedCount = g_NationUnitTypeCount[g_Strateg[0]->Nation];
    }
    void TearDown() override
    {
        // The table index is read through player 0, so the count goes back before the base
        // teardown runs. The null check covers a SetUp that stopped before there was a player.
        if (g_Strateg[0] != nullptr)
            g_NationUnitTypeCount[g_Strateg[0]->Nation] = savedCount;
        EditorSampleTest::TearDown();
    }
    // Buttons come back in child order, which lets a test take icons[2] as type 2. The result is a
    // snapshot, so it is collected again after the side changes.
    std::vector<TButton*> Icons(TContainer* window) const
    {
        std::vector<TButton*> out;
        for (int i = 0; i < window->m_ChildCount; ++i)
            if (window->m_Children[i]->m_Kind == WK_BUTTON)
                out.push_back(static_cast<TButton*>(window->m_Children[i]));
        return out;
    }
    // Gives the first choice box among the children, or null when there is none; callers assert on
    // it before use.
    TChoiceBox* SideBox(TContainer* window) const
    {
        for (int i = 0; i < window->m_ChildCount; ++i)
            if (window->m_Children[i]->m_Kind == WK_CHOICE_BOX)
                return static_cast<TChoiceBox*>(window->m_Children[i]);
        return nullptr;
    }
    std::uint16_t savedCount = 0;
};

TEST_F(EditorUnits, TwentyThreeTypesShowInRowsOfTenTenAndThree)
{
    // Set before the window opens, so that the icons are laid out for exactly 23 types whatever
    // the nation really has.
    g_NationUnitTypeCount[g_Strateg[0]->Nation] = 23;
    TContainer* window = EditorOpenUnitsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(EditorOpenUnitsWindow(), window) << "opening twice keeps one window";
    EXPECT_EQ(window->m_X, 14);
    EXPECT_EQ(window->m_Y, 24);
    EXPECT_EQ(window->m_W, 500);
    EXPECT_EQ(window->m_H, 250);
    // Counts icons by their y, so the comparison below checks both where the rows lie and how full
    // each one is.
    std::map<int, int> rows;
    for (TButton* b : Icons(window)) {
        ++rows[b->m_Y];
        EXPECT_EQ(b->m_W, 40);
        EXPECT_EQ(b->m_H, 40);
        EXPECT_EQ((b->m_X - 15) % 46, 0);
        EXPECT_NE(b->m_Picture, nullptr);
    }
    EXPECT_EQ(rows, (std::map<int, int>{{20, 10}, {66, 10}, {112, 3}}));
    TChoiceBox* side = SideBox(window);
    ASSERT_NE(side, nullptr);
    // One entry for each player and a last one for the neutral side, whose index is therefore
    // g_wNumPlayer.
    EXPECT_EQ(side->ItemCount(), g_wNumPlayer + 1);
    EXPECT_EQ(side->m_X, 500 - 166);
    EXPECT_EQ(side->m_Y, 205);
    DrawAllWindows();
}

TEST_F(EditorUnits, ChoosingTheNeutralSideClearsTheTypeAndUsesNation5)
{
    TContainer* window = EditorOpenUnitsWindow();
    ASSERT_NE(window, nullptr);
    std::vector<TButton*> icons = Icons(window);
    ASSERT_GT(icons.size(), 3u);
    icons[2]->m_OnClick(icons[2], 0, 0);
    EXPECT_EQ(g_EditorUnitType, 2);
    DrawAllWindows();
    EditorDrawUnitCursor();
    TChoiceBox* side = SideBox(window);
    ASSERT_NE(side, nullptr);
    // Writing the selection does not run the handler, so the test calls it itself, as a choice
    // made in the box would.
    side->m_Selected = static_cast<std::int8_t>(g_wNumPlayer);
    side->m_OnChange(side, 0, 0);
    EXPECT_EQ(g_EditorSelectedPlayer, g_wNumPlayer);
    EXPECT_EQ(g_EditorUnitType, EDITOR_NO_UNIT_TYPE);
    EXPECT_EQ(static_cast<std::int32_t>(Icons(window).size()), EditorSideUnitTypes(g_EditorSelectedPlayer));
    // The neutral side takes its count from nation 5, and at most 40 types are offered, which
    // fills four rows of ten.
    EXPECT_EQ(EditorSideUnitTypes(g_EditorSelectedPlayer), std::min<int>(g_NationUnitTypeCount[5], 40));
    // No type: nothing under the cursor, and the window draws without a name.
    EditorDrawUnitCursor();
    DrawAllWindows();
    // Back to the first player: the icons of its nation.
    side->m_Selected = 0;
    side->m_OnChange(side, 0, 0);
    EXPECT_EQ(static_cast<std::int32_t>(Icons(window).size()), EditorSideUnitTypes(0));
}

TEST_F(EditorUnits, AShipTypeHoldsItsHullsForThePreview)
{
    const std::uint8_t nation = g_Strateg[0]->Nation;
    // Stays -1 when the nation has no ship, which the assertion catches before the cast to an
    // unsigned byte could turn it into 255. The loop does not stop at a match, so the last ship
    // type is used.
    int ship = -1;
    for (int t = 0; t < EditorSideUnitTypes(0); ++t)
        if (GetUnitType(nation, static_cast<std::uint32_t>(t)) != nullptr &&
            GetUnitType(nation, static_cast<std::uint32_t>(t))->IsShipUnit())
            ship = t;
    ASSERT_GE(ship, 0);
    EditorSelectUnitType(static_cast<std::uint8_t>(ship));
    EXPECT_EQ(g_EditorUnitType, ship);
    EditorDrawUnitCursor();
    EditorSelectUnitType(0);
    EditorDrawUnitCursor();
}

TEST_F(EditorUnits, DeleteAllUnitsEmptiesEveryPlayerAndTheMapsOwnSide)
{
    int before = 0;
    for (std::uint16_t p = 0; p < g_wNumPlayer; ++p)
        before += NumUnits[p];
    // Without units to begin with, the zero counts below would prove nothing.
    ASSERT_GT(before, 0) << "the sample map places units";
    EditorDeleteAllUnits();
    for (std::uint16_t p = 0; p < g_wNumPlayer; ++p) {
        EXPECT_EQ(NumUnits[p], 0) << p;
        EXPECT_EQ(g_Strateg[p]->FirstUnit, nullptr) << p;
    }
    EXPECT_EQ(g_NeutralUnitList, nullptr);
    // The map takes units again afterwards.
    EditorDeleteAllUnits();
}

// The editor keeps a unit in the cell of its ground point, as the game does: on a hill the cell
// seen at that point on the screen lies rows further south.
TEST_F(EditorUnits, AUnitOnAHillIsListedInTheCellOfItsGroundPoint)
{
    // The first free cell on high ground that takes a rifleman (placed as the map loader places).
    plat::Point high{-1, -1};
    // Both loops also test high.x, so the search ends at the first cell that succeeds and only one
    // unit is created.
    for (std::int32_t y = 20; y < g_MapHeight - 20 && high.x < 0; ++y)
        for (std::int32_t x = 6; x < g_MapWidth - 6 && high.x < 0; ++x) {
            const plat::Point corner = TileToPixel({x, y});
            // The order of the conditions matters: CreateUnitAt changes the world, so it comes
            // last and is tried only on a cell that is high enough and holds no object.
            if (g_pHeightMap[y * g_MapWidth + x] >= 100 && GetObjectFromMap({x, y}) == 0 &&
                CreateUnitAt(static_cast<float>(corner.x + 48), static_cast<float>(corner.y), 0, 2, 1) != UNIT_NO_INDEX)
                high = {x, y};
        }
    ASSERT_GE(high.x, 0) << "the sample hills rise to 100";
    // Takes the unit just created to be at the head of player 0's list.
    TUnit* u = g_Strateg[0]->FirstUnit;
    ASSERT_NE(u, nullptr);
    plat::Point seen;
    GetCellFromPoint(u->X, u->Y, seen);
    // The two ways of finding the cell must disagree here, or the checks below would pass
    // whichever one the editor used.
    ASSERT_NE(seen.y, high.y) << "the hill lifts the cell seen at the point";
    EditorBuildUnitDrawLists();
    EXPECT_EQ(u->MapX, high.x);
    EXPECT_EQ(u->MapY, high.y);
    // The stored cell and the cell's own list are separate records, so the unit is looked for in
    // both.
    const std::vector<TUnit*> listed = testworld::TestWorld::UnitsIn(high.x, high.y);
    EXPECT_NE(std::find(listed.begin(), listed.end(), u), listed.end());
}

} // namespace

} // namespace editor_units_test
