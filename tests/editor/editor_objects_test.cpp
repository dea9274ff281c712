/*
 * Checks how the editor places and removes map objects, from the plain arithmetic of house phases
 * and the icon strip, through the functions that change a loaded sample map, up to the window
 * handlers and mouse presses. Data passes through globals: a pick in the objects window sets the
 * chosen kind, index or house type, and a later press at the cursor cell reads them. The results
 * are read back from the object map, the house records and the port point list. A test loads its
 * map first, because sides, house sites and cell indexes all depend on it.
 */
#include "editor/editor_objects.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "devices/mouse.h"
#include "editor/editor.h"
#include "editor/editor_shell.h"
#include "editor/editor_tools.h"
#include "editor_pictures.h"
#include "editor_sample_fixture.h"
#include "game/sample_world_fixture.h"
#include "map/map_fixture.h"
#include "sample_game.h"
#include "scene/building_graphics.h"
#include "scene/craters.h"
#include "scene/land_textures.h"
#include "scene/placement_preview.h"
#include "ui/frontend/menus.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/units/house.h"
#include "world/units/house_types.h"

namespace editor_objects_test {

namespace {

// ---- the window's arithmetic ------------------------------------------------------------------------

TEST(EditorHousePhase, TheChoiceBecomesAPhaseWithinTheTypesStages)
{
    // `build` and `ruin` are the numbers of construction and ruin stages the type has; `phase` is
    // the expected result.
    struct TCase {
        std::uint8_t choice, build, ruin, phase;
    };
    // Choices 0 to 3 give choice + 1, cut to the type's construction stages: choice 3 gives 4 with
    // four stages and 2 with two. Choices 5 and 6 fall back to 5, the finished house, when the
    // type has no ruin, and anything past 6 gives 0.
    const TCase cases[] = {
        {0, 4, 2, 1}, {3, 4, 2, 4}, {1, 4, 2, 2},
        // "Строительство 4" of a type with two stages places it at stage 2.
        {3, 2, 2, 2}, {2, 2, 2, 2}, {0, 2, 2, 1},
        // The finished house whatever the stages.
        {4, 0, 0, 5}, {4, 4, 2, 5},
        // Ruins: the second only for a type that has two, the first ruin stays the first.
        {5, 4, 2, 6}, {6, 4, 2, 7}, {6, 4, 1, 6}, {5, 4, 0, 5}, {6, 4, 0, 5},
        {7, 4, 2, 0}, {255, 4, 2, 0},
    };
    // The inputs are cast to int for the message because a `std::uint8_t` would be streamed as a
    // character.
    for (const TCase& c : cases)
        EXPECT_EQ(HousePlacementPhase(c.choice, c.build, c.ruin), c.phase)
            << int(c.choice) << " " << int(c.build) << " " << int(c.ruin);
}

TEST(EditorObjectStrip, FiveObjectsNeverScrollAndOnlyTheirIconsPick)
{
    // With 5 objects the right arrow stays on the first page instead of going to -3.
    EXPECT_EQ(ObjectStripRight(0, 5), 0);
    // Scrolling left from the first page is held at 0 in the same way.
    EXPECT_EQ(ObjectStripLeft(0), 0);
    EXPECT_EQ(ObjectStripRight(ObjectStripLeft(0), 5), 0);
    // Slot i covers x 110 + 68 i .. + 63 and y 20..73.
    for (int i = 0; i < 8; ++i) {
        // Slots are 68 pixels apart and 64 wide, so slot 1 covers 178 to 241 and the next begins
        // at 246. The strip has room for eight, but with five objects slots 5 to 7 are empty and
        // must give -1.
        const int x = 110 + 68 * i;
        EXPECT_EQ(ObjectStripIndexAt(x, 20, 0, 5), i < 5 ? i : -1) << i;
        EXPECT_EQ(ObjectStripIndexAt(x + 63, 73, 0, 5), i < 5 ? i : -1) << i;
        // The gap between two slots and the rows above and below pick nothing.
        EXPECT_EQ(ObjectStripIndexAt(x + 64, 40, 0, 5), -1) << i;
    }
    // These three points lie one pixel outside the first icons: above row 20, below row 73 and
    // left of column 110.
    EXPECT_EQ(ObjectStripIndexAt(150, 19, 0, 5), -1);
    EXPECT_EQ(ObjectStripIndexAt(150, 74, 0, 5), -1);
    EXPECT_EQ(ObjectStripIndexAt(109, 40, 0, 5), -1);
}

TEST(EditorObjectStrip, ScrollsByPagesAndStopsAtTheLastFullPage)
{
    // With 20 objects the last full page starts at 20 - 8 = 12, so a step right from 8 stops at 12
    // and not at 16.
    EXPECT_EQ(ObjectStripRight(0, 20), 8);
    EXPECT_EQ(ObjectStripRight(8, 20), 12);
    EXPECT_EQ(ObjectStripRight(12, 20), 12);
    // A step left takes off a whole page from where the strip stands, so 12 goes to 4 and not back
    // to 8; from 4 it would be -4 and is held at 0.
    EXPECT_EQ(ObjectStripLeft(12), 4);
    EXPECT_EQ(ObjectStripLeft(4), 0);
    // Exactly one full page, or no objects at all, leaves nothing to scroll to; the bare count - 8
    // would be negative for an empty kind.
    EXPECT_EQ(ObjectStripRight(0, 8), 0);
    EXPECT_EQ(ObjectStripRight(0, 0), 0);
    // The offset is added to the slot: slot 7 on the page starting at 12 is object 19, the last of
    // 20.
    EXPECT_EQ(ObjectStripIndexAt(110 + 68 * 7, 30, 12, 20), 19);
    EXPECT_EQ(ObjectStripIndexAt(110, 30, 12, 20), 12);
}

// ---- the editor on a sample map -------------------------------------------------------------------

class EditorObjects : public EditorSampleTest {
protected:
    // The kind is saved before the base fixture runs, because GoogleTest calls TearDown even after
    // a fatal failure in SetUp, and TearDown writes the saved value back.
    void SetUp() override
    {
        savedKind = g_ObjectsKind;
        EditorSampleTest::SetUp();
        // A failed ASSERT in the base's SetUp returns only from that function, so the failure has
        // to be asked for here before going on.
        if (HasFatalFailure())
            return;
        g_PortPoints.clear();
        g_ObjectsHouseIcon = g_EditorHouseType = EDITOR_NO_HOUSE_TYPE;
        g_ObjectsChosen[0] = g_ObjectsChosen[1] = g_ObjectsChosen[2] = 0;
        g_ShiftDown[MyPlayer] = g_CtrlDown[MyPlayer] = 0;
    }
    void TearDown() override
    {
        // The keys are released first, so that a test that stopped halfway with Shift or Ctrl held
        // does not hand it to the next one. The editor is freed before the base fixture takes down
        // what lies under it.
        g_ShiftDown[MyPlayer] = g_CtrlDown[MyPlayer] = 0;
        g_PortPoints.clear();
        if (g_bEditorMode)
            EditorFree();
        g_ObjectsKind = savedKind;
        EditorSampleTest::TearDown();
    }
    // The sample map with players and woods.
    void LoadHills() { ASSERT_TRUE(LoadMapFile("Hills.dat", nullptr)); }

    // The first cell, scanning from the middle of the map, where the player may build the type.
    plat::Point SiteFor(std::uint8_t player, std::uint16_t type) const
    {
        // The nation comes from the player's record, so a map with that player has to be loaded
        // before this is called. The scan goes row by row and keeps 12 rows from the bottom and 4
        // columns from the sides; {-1, -1} means no site, which callers must check.
        const std::uint8_t nation = g_Strateg[player]->Nation;
        for (std::int32_t y = g_MapHeight / 2; y < g_MapHeight - 12; ++y)
            for (std::int32_t x = 4; x < g_MapWidth - 4; ++x)
                if (CanBuildHouseAt(player, x, y, type, nation))
                    return {x, y};
        return {-1, -1};
    }
    // The object map is one flat array, row after row. The cell is not checked, so it must lie on
    // the map.
    std::uint16_t Code(const plat::Point& c) const { return g_pObjectMap[c.y * g_MapWidth + c.x]; }

    std::uint8_t savedKind = 0;
};

TEST_F(EditorObjects, AMapWithoutPlayersOpensOnMiscellaneousAndTheHousesButtonDoesNothing)
{
    // This is the fixture's own map, before any LoadHills, and it has no players. The kind is set
    // to houses on purpose, so the change to miscellaneous must come from opening the window.
    ASSERT_EQ(g_wNumPlayer, 0);
    g_ObjectsKind = OBJECTS_KIND_HOUSES;
    TContainer* window = OpenObjectsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(OpenObjectsWindow(), window) << "opened once";
    EXPECT_EQ(g_ObjectsKind, OBJECTS_KIND_MISC);
    EXPECT_EQ(window->m_W, 700);
    EXPECT_EQ(window->m_H, 168);
    // The button is looked up by its `m_ObjectMode` of 284 and its handler is called directly, so
    // the test does not depend on where the button sits.
    TButton* houses = nullptr;
    for (int i = 0; i < window->m_ChildCount; ++i)
        if (window->m_Children[i]->m_ObjectMode == 284)
            houses = static_cast<TButton*>(window->m_Children[i]);
    ASSERT_NE(houses, nullptr);
    ASSERT_NE(houses->m_OnClick, nullptr);
    houses->m_OnClick(houses, 0, 0);
    EXPECT_EQ(g_ObjectsKind, OBJECTS_KIND_MISC);
    DrawAllWindows();
}

TEST_F(EditorObjects, HouseIconsOfASideInARowOfTwelveAndTheSideChoiceRebuildsThem)
{
    LoadHills();
    ASSERT_GE(g_wNumPlayer, 1);
    g_EditorSelectedPlayer = 0;
    g_ObjectsKind = OBJECTS_KIND_HOUSES;
    TContainer* window = OpenObjectsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(g_ObjectsKind, OBJECTS_KIND_HOUSES);
    // Gathers the children whose `m_ObjectMode` is 400 to 449. It is called again after the side
    // changes, because the icons are rebuilt then and the earlier pointers must not be used.
    const auto icons = [&] {
        std::vector<TWindow*> out;
        for (int i = 0; i < window->m_ChildCount; ++i)
            if (window->m_Children[i]->m_ObjectMode >= 400 && window->m_Children[i]->m_ObjectMode < 450)
                out.push_back(window->m_Children[i]);
        return out;
    };
    // More than 12 types are needed here, so that the row of 12 shows the cut and not just a short
    // list.
    const std::int32_t types = EditorSideHouseTypes(0);
    ASSERT_GT(types, 12);
    std::vector<TWindow*> row = icons();
    ASSERT_EQ(row.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        // Icons are 46 pixels apart, which puts the twelfth at 122 + 46 * 11 = 628, still inside
        // the window's width of 700.
        EXPECT_EQ(row[i]->m_X, 122 + 46 * i);
        EXPECT_EQ(row[i]->m_Y, 33);
        EXPECT_NE(row[i]->m_Picture, nullptr) << i;
    }
    // A click on an icon chooses its type; a click on the plate clears it again.
    auto* first = static_cast<TButton*>(row[3]);
    first->m_OnClick(first, 0, 0);
    EXPECT_EQ(g_EditorHouseType, 3);
    EXPECT_EQ(g_ObjectsHouseIcon, 3);
    // The point (5, 5) lies above the icon row at y 33, so it falls on the bare plate.
    OnObjectsWindowClick(window, 5, 5);
    EXPECT_EQ(g_EditorHouseType, EDITOR_NO_HOUSE_TYPE);

    // The neutral side: its own types and nation 5; the choice is cleared.
    g_EditorHouseType = g_ObjectsHouseIcon = 3;
    // The window's choice boxes share one kind, so the side's box is told apart by its x of 379.
    TChoiceBox* side = nullptr;
    for (int i = 0; i < window->m_ChildCount; ++i)
        if (window->m_Children[i]->m_Kind == WK_CHOICE_BOX && window->m_Children[i]->m_X == 379)
            side = static_cast<TChoiceBox*>(window->m_Children[i]);
    ASSERT_NE(side, nullptr);
    // The box lists the players and then the neutral side, which makes `g_wNumPlayer` the neutral
    // side's index.
    ASSERT_EQ(side->ItemCount(), g_wNumPlayer + 1);
    // The handler reads the selection from the box, so it is set before the call, as a real choice
    // would leave it.
    side->m_Selected = static_cast<std::int8_t>(g_wNumPlayer);
    ASSERT_NE(side->m_OnChange, nullptr);
    side->m_OnChange(side, 0, 0);
    EXPECT_EQ(g_EditorSelectedPlayer, g_wNumPlayer);
    EXPECT_EQ(EditorSideNation(g_EditorSelectedPlayer), HOUSE_NEUTRAL_SIDE);
    // House types are numbered within a side, so type 3 of the old side must not stay chosen for
    // the new one.
    EXPECT_EQ(g_EditorHouseType, EDITOR_NO_HOUSE_TYPE);
    EXPECT_EQ(g_ObjectsHouseIcon, EDITOR_NO_HOUSE_TYPE);
    row = icons();
    EXPECT_EQ(static_cast<std::int32_t>(row.size()), std::min(12, EditorSideHouseTypes(g_EditorSelectedPlayer)));
    for (TWindow* w : row)
        EXPECT_NE(w->m_Picture, nullptr);
    DrawAllWindows();
    // The fixture's own SetUp and TearDown leave this global alone, so the test puts it back
    // itself.
    g_EditorSelectedPlayer = 0;
}

TEST_F(EditorObjects, PortPointsAreListedOnceAndNeverOffTheMap)
{
    ASSERT_TRUE(LoadMapFile("Coast.dat", nullptr));
    MyPlayer = 0;
    ASSERT_NE(g_Strateg[0], nullptr);
    g_PortPoints.clear();
    // Never twice, never off the map.
    EXPECT_TRUE(AddPortPoint({5, 9}));
    EXPECT_FALSE(AddPortPoint({5, 9}));
    EXPECT_TRUE(AddPortPoint({6, 9}));
    EXPECT_FALSE(AddPortPoint({-1, 3}));
    // Rows run from 0 to `g_MapHeight` - 1, so this is the first row below the map.
    EXPECT_FALSE(AddPortPoint({5, g_MapHeight}));
    ASSERT_EQ(g_PortPoints.size(), 2u);
    EXPECT_TRUE(RemovePortPointAt({5, 9}));
    EXPECT_FALSE(RemovePortPointAt({5, 9}));
    ASSERT_EQ(g_PortPoints.size(), 1u);
    // The size alone would not show which point went; x 6 proves that the other one was kept.
    EXPECT_EQ(g_PortPoints[0].x, 6);
    g_PortPoints.clear();
}

TEST_F(EditorObjects, APortPointIsLaidOnlyWhereAPortCouldStand)
{
    ASSERT_TRUE(LoadMapFile("Coast.dat", nullptr));
    // AddPortPointAt is given no player, so `MyPlayer` is set to the same player 0 that the scan
    // below asks about.
    MyPlayer = 0;
    ASSERT_NE(g_Strateg[0], nullptr);
    g_PortPoints.clear();
    const std::uint8_t nation = g_Strateg[0]->Nation;
    // An x of -1 marks a cell not found yet, so the scan keeps the first port cell and the first
    // refused cell it meets.
    plat::Point coast{-1, -1}, inland{-1, -1};
    for (std::int32_t y = 0; y < g_MapHeight; ++y)
        for (std::int32_t x = 0; x < g_MapWidth; ++x) {
            const bool port = CanBuildHouseAt(0, x, y, HOUSE_PORT, nation);
            if (port && coast.x < 0)
                coast = {x, y};
            if (!port && inland.x < 0)
                inland = {x, y};
        }
    ASSERT_GE(inland.x, 0);
    EXPECT_FALSE(AddPortPointAt(inland));
    EXPECT_TRUE(g_PortPoints.empty());
    // The refusal has already been checked by now, so a map without a port cell skips only the
    // accepting half.
    if (coast.x < 0)
        GTEST_SKIP() << "the sample coast map has no cell the port rules accept";
    EXPECT_TRUE(AddPortPointAt(coast));
    // The cell still passes the port rules; this time it is refused because it is already listed.
    EXPECT_FALSE(AddPortPointAt(coast));
    EXPECT_EQ(g_PortPoints.size(), 1u);
}

TEST_F(EditorObjects, ATreeLeavesAHouseCellAloneAndAStoneReplacesIt)
{
    LoadHills();
    const plat::Point site = SiteFor(0, HOUSE_WORKER_BUILDING);
    ASSERT_GE(site.x, 0);
    // Phase 5 places the house finished.
    const std::uint16_t index = PlaceEditorHouse(0, HOUSE_WORKER_BUILDING, site, 5);
    ASSERT_NE(index, HOUSE_NONE);
    const THouse* house = HouseAt(g_pHouse[0], index);
    ASSERT_NE(house, nullptr);
    const plat::Point cell{house->X, house->Y};
    const std::uint16_t houseCode = Code(cell);
    ASSERT_GE(houseCode, kObjectPlayerHouseFirst);
    ASSERT_LE(houseCode, kObjectPlayerHouseLast);
    ASSERT_GT(ObjectKindCount(OBJECTS_KIND_TREES), 0);
    ASSERT_GT(ObjectKindCount(OBJECTS_KIND_STONES), 0);
    // A refusal has to leave the map as it was, so both the result and the unchanged code are
    // checked.
    EXPECT_FALSE(PlaceObjectAt(OBJECTS_KIND_TREES, 0, cell));
    EXPECT_EQ(Code(cell), houseCode);
    EXPECT_TRUE(PlaceObjectAt(OBJECTS_KIND_STONES, 0, cell));
    EXPECT_EQ(Code(cell), kObjectStoneFirst);
    // A tree goes on a free cell; an index past the kind's count or a cell off the map writes nothing.
    const plat::Point free{site.x, site.y + 14};
    g_pObjectMap[free.y * g_MapWidth + free.x] = kObjectFree;
    const std::uint16_t last = static_cast<std::uint16_t>(ObjectKindCount(OBJECTS_KIND_TREES) - 1);
    EXPECT_TRUE(PlaceObjectAt(OBJECTS_KIND_TREES, last, free));
    // An object's code is the first code of its kind plus its index within the kind.
    EXPECT_EQ(Code(free), kObjectTreeFirst + last);
    EXPECT_FALSE(PlaceObjectAt(OBJECTS_KIND_TREES, static_cast<std::uint16_t>(last + 1), free));
    const maptest::LogWatch log;
    // In the flat array this cell would be 3 * width + width, the first cell of row 4, so a write
    // without a check would land on a real cell. The attempt must be refused and also logged once.
    EXPECT_FALSE(PlaceObjectAt(OBJECTS_KIND_STONES, 0, {g_MapWidth, 3}));
    EXPECT_EQ(log.Count("перебор в inline void SetObjectMap(WORD x,WORD y,WORD Object)"), 1);
    // Ctrl's press takes the object away again.
    EXPECT_TRUE(DeleteObjectAt(free));
    EXPECT_EQ(Code(free), kObjectFree);
    // The cell is already free, so a second removal reports that there was nothing to take.
    EXPECT_FALSE(DeleteObjectAt(free));
}

TEST_F(EditorObjects, TheChosenPhaseSetsProgressHitPointsAndPicture)
{
    LoadHills();
    const plat::Point site = SiteFor(0, HOUSE_WORKER_BUILDING);
    ASSERT_GE(site.x, 0);
    const std::uint16_t index = PlaceEditorHouse(0, HOUSE_WORKER_BUILDING, site, 0);
    ASSERT_NE(index, HOUSE_NONE);
    THouse& h = *HouseAt(g_pHouse[0], index);
    const THouseType& t = h.Type();
    ASSERT_GE(t.m_ConstructionPhaseCount, 2);
    const std::uint16_t full = t.m_BuildWork;
    ApplyHousePhase(h, 2);
    // `BuildWork` counts the work still to do. At phase 2 one stage's share is done: with 100 work
    // and 4 stages, 100 - 25 = 75 remain. The share is an integer division, so the test must round
    // in the same way.
    EXPECT_EQ(h.BuildWork, full - full / t.m_ConstructionPhaseCount);
    EXPECT_EQ(h.PhaseState, HOUSE_STATE_CONSTRUCTION);
    // The picture's variant counts from 0 within its state, so construction phase 2 shows variant
    // 1 and the first ruin, phase 6, shows variant 0.
    EXPECT_EQ(h.PhaseVariant, 1);
    // Read while the house is under construction, because the type count is to rise only when it
    // is finished.
    const std::uint16_t before = g_HouseTypeCount[0][HOUSE_WORKER_BUILDING];
    ApplyHousePhase(h, 5);
    EXPECT_EQ(h.BuildWork, 0);
    EXPECT_EQ(h.PhaseState, HOUSE_STATE_FINISHED);
    EXPECT_EQ(g_HouseTypeCount[0][HOUSE_WORKER_BUILDING], before + 1) << "a finished house comes to its owner";
    ApplyHousePhase(h, 6);
    // The first ruin keeps one point less than half: a type with 200 hit points is left with 99.
    EXPECT_FLOAT_EQ(h.HitPoints, t.m_HitPoints / 2.0f - 1.0f);
    EXPECT_EQ(h.PhaseState, HOUSE_STATE_RUIN);
    EXPECT_EQ(h.PhaseVariant, 0);

    // Through the window's choice: "Строительство 4" on a type's stages.
    g_EditorSelectedPlayer = 0;
    g_ObjectsHouseIcon = HOUSE_WORKER_BUILDING;
    g_ObjectsPhaseChoice = 3;
    // Choice 3 asks for stage 4 and is cut to the stages the type has; with no type chosen the
    // result is 0 whatever the choice.
    EXPECT_EQ(GetSelectedHousePhase(), std::min<int>(4, t.m_ConstructionPhaseCount));
    g_ObjectsHouseIcon = EDITOR_NO_HOUSE_TYPE;
    EXPECT_EQ(GetSelectedHousePhase(), 0);
    // The phase choice is not reset by this fixture, so the finished one is put back for later
    // tests.
    g_ObjectsPhaseChoice = OBJECTS_PHASE_FINISHED_CHOICE;

    // Ctrl's press destroys the house and frees its cells.
    const plat::Point cell{h.X, h.Y};
    EXPECT_TRUE(DeleteObjectAt(cell));
    // The house's record is still readable after the removal; it is only marked as off the map.
    EXPECT_EQ(h.OffMap, 1);
    EXPECT_LT(Code(cell), kObjectPlayerHouseFirst);
}

TEST_F(EditorObjects, NeutralType5TakesTheTextureOnlyWhenItStands)
{
    LoadHills();
    // The side after the last player is the neutral one. Type 5 exists only if that side has at
    // least six types.
    const std::int32_t neutralTypes = EditorSideHouseTypes(g_wNumPlayer);
    ASSERT_GT(neutralTypes, 5);
    // On a player's house the neutral house is refused and the cell keeps its texture.
    const plat::Point site = SiteFor(0, HOUSE_WORKER_BUILDING);
    ASSERT_GE(site.x, 0);
    const std::uint16_t index = PlaceEditorHouse(0, HOUSE_WORKER_BUILDING, site, 5);
    ASSERT_NE(index, HOUSE_NONE);
    const plat::Point houseCell{HouseAt(g_pHouse[0], index)->X, HouseAt(g_pHouse[0], index)->Y};
    // Taken before the refused attempt. Baring the cell before the placement is known to succeed
    // would lose this texture, and the comparison below would fail.
    const std::uint16_t base = g_pCellInfo[houseCell.y * g_MapWidth + houseCell.x].base;
    ASSERT_NE(base, LAND_NO_TEXTURE);
    EXPECT_EQ(PlaceEditorHouse(g_wNumPlayer, 5, houseCell, 5), HOUSE_NONE);
    EXPECT_EQ(g_pCellInfo[houseCell.y * g_MapWidth + houseCell.x].base, base);
    // Off the map nothing is placed and nothing written.
    EXPECT_EQ(PlaceEditorHouse(g_wNumPlayer, 5, {g_MapWidth + 3, 4}, 5), HOUSE_NONE);
    EXPECT_EQ(PlaceEditorHouse(g_wNumPlayer, 5, {-2, -7}, 5), HOUSE_NONE);
    // On free ground it stands and bares its cell.
    const plat::Point free{8, g_MapHeight / 2 + 1};
    // Clears 9 columns by 13 rows around the cell, so that no object of the map can stand in the
    // way of the house.
    for (std::int32_t y = free.y - 6; y <= free.y + 6; ++y)
        for (std::int32_t x = free.x - 4; x <= free.x + 4; ++x)
            g_pObjectMap[y * g_MapWidth + x] = kObjectFree;
    const std::uint16_t neutral = PlaceEditorHouse(g_wNumPlayer, 5, free, 5);
    ASSERT_NE(neutral, HOUSE_NONE);
    EXPECT_EQ(g_pCellInfo[free.y * g_MapWidth + free.x].base, LAND_NO_TEXTURE);
    EXPECT_EQ(Code(free), kObjectNeutralHouseFirst + neutral);
}

TEST_F(EditorObjects, AShiftPickSwapsEveryObjectOfTheOldKindAndAClickPastTheCountIsIgnored)
{
    LoadHills();
    g_ObjectsKind = OBJECTS_KIND_TREES;
    TContainer* window = OpenObjectsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(g_ObjectsKind, OBJECTS_KIND_TREES);
    const std::int32_t count = ObjectKindCount(OBJECTS_KIND_TREES);
    ASSERT_GE(count, 2);
    // The cells are noted before the swap, because afterwards both groups carry the same code.
    // `other` holds trees that already have the new code and must keep it.
    std::vector<std::uint32_t> old, other;
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i) {
        if (g_pObjectMap[i] == kObjectTreeFirst)
            old.push_back(i);
        else if (g_pObjectMap[i] == kObjectTreeFirst + 1)
            other.push_back(i);
    }
    // If the map has no tree of the first kind, one is planted, so there is something to swap.
    if (old.empty()) {
        g_pObjectMap[g_MapWidth * 20 + 10] = kObjectTreeFirst;
        old.push_back(g_MapWidth * 20 + 10);
    }
    // A plain pick chooses; a Shift pick swaps the trees of the chosen kind for the new one.
    g_EditorHouseType = 4;
    // x 115 lies in slot 0, which covers 110 to 173. Picking a tree also lets go of the house
    // type, so a later press cannot place both.
    OnObjectsWindowClick(window, 110 + 5, 30);
    EXPECT_EQ(g_ObjectsChosen[0], 0);
    EXPECT_EQ(g_EditorHouseType, EDITOR_NO_HOUSE_TYPE);
    g_ShiftDown[MyPlayer] = 1;
    // x 183 lies in slot 1. Shift is held only for this one click.
    OnObjectsWindowClick(window, 110 + 68 + 5, 30);
    g_ShiftDown[MyPlayer] = 0;
    EXPECT_EQ(g_ObjectsChosen[0], 1);
    for (std::uint32_t i : old)
        EXPECT_EQ(g_pObjectMap[i], kObjectTreeFirst + 1) << i;
    for (std::uint32_t i : other)
        EXPECT_EQ(g_pObjectMap[i], kObjectTreeFirst + 1) << i;
    // Past the count nothing is chosen.
    g_ObjectsOffset = std::max(0, count - 8);
    // Slot 7 is past the end only when there are fewer than 8 trees. With 20 the offset is 12 and
    // the slot holds tree 19, a proper pick, so the check below is limited to short lists.
    OnObjectsWindowClick(window, 110 + 68 * 7 + 5, 30);
    if (count < 8)
        EXPECT_EQ(g_ObjectsChosen[0], 1);
    DrawAllWindows();
}

} // namespace

namespace {

// Drives the mouse handler directly: the cursor cell is set by hand and not worked out from the
// mouse position.
class EditorObjectsMouse : public EditorObjects {
protected:
    // The cursor over the cell and the mouse parked over no window.
    void Aim(const plat::Point& cell)
    {
        g_EditorCursorCell = cell;
        // The mouse position is shared input state, so it is written under the input lock.
        std::lock_guard lock(g_InputLock);
        g_MouseX = 400;
        g_MouseY = 600;
    }
};

TEST_F(EditorObjectsMouse, PressesPlaceRemoveAndLayPortPoints)
{
    LoadHills();
    // Aim parks the mouse at (400, 600), which must lie over no window for the presses to reach
    // the map.
    ASSERT_FALSE(EditorPointOverWindow(400, 600));
    const plat::Point cell{10, g_MapHeight / 2};
    g_pObjectMap[cell.y * g_MapWidth + cell.x] = kObjectFree;
    Aim(cell);
    // A stone press, then Ctrl's press takes it away.
    g_ObjectsKind = OBJECTS_KIND_STONES;
    // The chosen index of a kind is kept at kind - 1; trees use entry 0.
    g_ObjectsChosen[OBJECTS_KIND_STONES - 1] = 0;
    ObjectsModeMouse(true, false, false);
    EXPECT_EQ(Code(cell), kObjectStoneFirst);
    g_CtrlDown[MyPlayer] = 1;
    ObjectsModeMouse(true, false, false);
    g_CtrlDown[MyPlayer] = 0;
    EXPECT_EQ(Code(cell), kObjectFree);
    // With the port chosen, Shift lays the cursor cell only where a port could stand, Ctrl takes
    // a listed one away.
    g_ObjectsKind = OBJECTS_KIND_HOUSES;
    g_EditorHouseType = g_ObjectsHouseIcon = HOUSE_PORT;
    // The point is put into the list directly, past the port rules, so Ctrl's removal can be
    // tested whatever the ground at this cell.
    g_PortPoints = {{static_cast<std::uint16_t>(cell.x), static_cast<std::uint16_t>(cell.y)}};
    g_CtrlDown[MyPlayer] = 1;
    ObjectsModeMouse(true, false, false);
    g_CtrlDown[MyPlayer] = 0;
    EXPECT_TRUE(g_PortPoints.empty());
    g_ShiftDown[MyPlayer] = 1;
    ObjectsModeMouse(true, false, false);
    g_ShiftDown[MyPlayer] = 0;
    // The cell may or may not suit a port, so the expected count comes from the same rule the
    // press has to follow.
    EXPECT_EQ(g_PortPoints.size(),
              CanBuildHouseAt(MyPlayer, cell.x, cell.y, HOUSE_PORT, g_Strateg[MyPlayer]->Nation) ? 1u : 0u);
    // A right click lets go of the house.
    ObjectsModeMouse(false, false, true);
    EXPECT_EQ(g_EditorHouseType, EDITOR_NO_HOUSE_TYPE);
    EXPECT_EQ(g_ObjectsHouseIcon, EDITOR_NO_HOUSE_TYPE);
    // A house press for the first player where it may build.
    const plat::Point site = SiteFor(0, HOUSE_WORKER_BUILDING);
    ASSERT_GE(site.x, 0);
    g_EditorSelectedPlayer = 0;
    g_EditorHouseType = g_ObjectsHouseIcon = HOUSE_WORKER_BUILDING;
    // The map may already hold houses for this player, so the press is measured as one more than
    // before.
    const std::uint16_t before = NumHouse[0];
    Aim(site);
    ObjectsModeMouse(true, false, false);
    EXPECT_EQ(NumHouse[0], before + 1);
    EndPlacementPreview();
}

TEST_F(EditorObjects, TheGroundPictureWindowChoosesByItsGridAndEscapeClosesIt)
{
    TContainer* window = OpenGroundPictureWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(OpenGroundPictureWindow(), window);
    ASSERT_NE(window->m_OnClick, nullptr);
    ASSERT_NE(g_pCraters, nullptr);
    const int kinds = g_pCraters->SetCount();
    // The click below picks kind 1, so at least two kinds are needed.
    ASSERT_GT(kinds, 1);
    // Starting from no choice makes sure that the 1 below comes from the click.
    g_GroundPictureKind = EDITOR_NO_GROUND_PICTURE;
    // The grid's cells are 32 pixels wide, so x 37 is column 1 of row 0, which is kind 1.
    window->m_OnClick(window, 32 + 5, 5);
    EXPECT_EQ(EditorGroundPicture(), 1);
    // A cell past the last kind chooses nothing.
    window->m_OnClick(window, 5, 32 * 30);
    EXPECT_EQ(EditorGroundPicture(), 1);
    DrawAllWindows();
    // Key 27 is Escape. It only marks the window for closing; the next DrawAllWindows removes it
    // and clears the global, so `window` must not be used after that.
    window->m_OnKey(window, 27);
    EXPECT_EQ(window->m_CloseMe, 1);
    DrawAllWindows();
    EXPECT_EQ(g_EditorGroundPictureWindow, nullptr);
    g_GroundPictureKind = EDITOR_NO_GROUND_PICTURE;
}

} // namespace

} // namespace editor_objects_test
