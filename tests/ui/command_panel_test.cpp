// The command panel: its layout rules, what it shows for a selection, its cost texts, the order
// handlers of its buttons against a small world, and the placement reference it holds.
#include "game/wiring_world.h"
#include "ui/ingame/command_panel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archives.h"
#include "core/app_state.h"
#include "core/game_folder_fixture.h"
#include "core/loader_thread.h"
#include "core/string_table.h"
#include "devices/cursor_state.h"
#include "game/world_event_delivery.h"
#include "devices/display.h"
#include "images.h"
#include "scene/building_graphics.h"
#include "scene/placement_preview.h"
#include "support/test_world.h"
#include "ui/command_handlers.h"
#include "ui/ingame/group_window.h"
#include "ui/menus.h"
#include "ui/panel.h"
#include "ui/player_services.h"
#include "ui/widgets/button.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/movement/group.h"
#include "world/movement/passability.h"
#include "world/players/command.h"
#include "world/players/group_manager.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/world_events.h"

namespace command_panel_test {

namespace {

using testworld::kRifleman;
using testworld::kWorker;
constexpr std::uint16_t kFieldGun = testworld::kFieldGun;

// There are as many columns as types up to five, and five remain up to 14 types. From there the
// columns grow, to 6 at 15 types and 7 at 20. They share 150 pixels in whole numbers, so seven
// columns stand 21 apart.
TEST(PanelLayout, UnitIconColumnsAndPlaces)
{
    struct Case {
        int types, columns, spacing;
    };
    for (const Case& c : {Case{1, 1, 150}, Case{3, 3, 50}, Case{5, 5, 30}, Case{6, 5, 30}, Case{9, 5, 30},
                          Case{14, 5, 30}, Case{15, 6, 25}, Case{20, 7, 21}}) {
        SCOPED_TRACE(c.types);
        EXPECT_EQ(PanelIconColumns(c.types), c.columns);
        const TIconPlace second = PanelIconPlace(1, c.types);
        // With a single column the second icon is already in the second row, so the check for a
        // neighbour on the right does not apply.
        if (c.columns > 1) {
            EXPECT_EQ(second.x, 5 + c.spacing);
            EXPECT_EQ(second.y, 7);
        }
        // An index equal to the number of columns is the first place of the second row. For one,
        // three and five types that is past the last icon; the function still works out a place
        // for it.
        const TIconPlace firstOfRow2 = PanelIconPlace(c.columns, c.types);
        EXPECT_EQ(firstOfRow2.x, 5);
        EXPECT_EQ(firstOfRow2.y, 50);
    }
    // Nine types: two rows, the last icon at the fourth column of the second.
    EXPECT_EQ(PanelIconPlace(8, 9).x, 3 * 30 + 5);
    // Index 8 is 5 + 3, so column 3 of the second row: x is 3 * 30 + 5 = 95.
    EXPECT_EQ(PanelIconPlace(8, 9).y, 50);
}

TEST(PanelLayout, AttackModesAreTheFiveTheButtonsGive)
{
    for (int mode : {1, 2, 3, 4, 255})
        EXPECT_TRUE(IsAttackMode(mode)) << mode;
    // -1 is refused although a unit stores the automatic stance as -1: the buttons send 255 for
    // it. 256 and 1 << 20 would become 0 in a byte, so the check has to look at the whole number.
    for (int mode : {-1, 0, 5, 6, 254, 256, 1 << 20})
        EXPECT_FALSE(IsAttackMode(mode)) << mode;
}

// A small world (player 0 Russian, player 1 British) with the window system up, the local
// player's building types named and priced, and construction pictures for every type.
class PanelWorld : public GameFolderTest {
protected:
    // Writes the picture archives, starts the display and the windows, and then builds the world.
    // The globals it changes are saved first, so that TearDown can put them back.
    void SetUp() override
    {
        GameFolderTest::SetUp();
        std::vector<sampledata::LesSource> icons;
        for (std::uint16_t t = 0; t < 25; ++t)
            icons.push_back({"h" + std::to_string(t) + ".bmp", t,
                             sampledata::MakeBmp24(120, 40, std::vector<std::uint32_t>(120 * 40, 0x808080))});
        ASSERT_TRUE(sampledata::WriteLesArchive(dir.Path(), "Data/Interface/Icons/HouseIcons.les", icons));
        ASSERT_TRUE(sampledata::WriteLesArchive(dir.Path(), "Data/Interface/Interface.les", {icons[0]}));
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        ASSERT_TRUE(InitWindows());
        world = std::make_unique<testworld::TestWorld>(40, 80);
        m_SavedMyStrateg = MyStrateg;
        MyStrateg = g_Strateg[0];
        // Both players get a manager, because several tests select units for player 1 as well and
        // check that orders of player 0 leave them alone.
        for (std::uint8_t p = 0; p < 2; ++p)
            g_Strateg[p]->GroupManager = std::make_unique<TGroupManager>(p, g_Strateg[p]->Nation);
        m_SavedTypeCount = g_NationHouseTypeCount[0];
        g_NationHouseTypeCount[0] = 25;
        for (int t = 0; t < 25; ++t) {
            // The old name is saved before it is overwritten, at the same index as its type.
            m_SavedTypes.push_back(HouseType(0, t).m_Name);
            THouseType& type = HouseType(0, t);
            const std::string name = "House" + std::to_string(t);
            // Zeros first: a short name copied over a longer one would otherwise keep the old
            // tail.
            std::fill(std::begin(type.m_Name), std::end(type.m_Name), u'\0');
            std::copy(name.begin(), name.end(), type.m_Name);
            // Without costs and without required buildings each type can be built. A test that
            // wants one refused sets a cost or a requirement itself.
            std::fill(std::begin(type.m_Costs), std::end(type.m_Costs), 0.0f);
            std::fill(std::begin(type.m_RequiredHouses), std::end(type.m_RequiredHouses), HOUSE_LIST_END);
        }
        // No building counts as standing until a test says so.
        for (auto& row : g_HouseTypeCount)
            std::fill(std::begin(row), std::end(row), std::uint16_t{0});
    }
    // Undoes SetUp, starting with what the tests themselves leave behind: a building being placed,
    // waiting events, windows, selections and groups. The world goes late, after the pointers into
    // it have been let go.
    void TearDown() override
    {
        {
            // g_PlacingHouseType is written under the input lock in this test; -1 means that no
            // building is being placed.
            std::lock_guard lock(g_InputLock);
            g_PlacingHouseType = -1;
        }
        // Nothing the orders posted reaches the next test.
        ResetWorldEvents();
        ClearPanelIcons();
        CloseAllWindows();
        FreeInterfaceSlots();
        for (std::uint8_t p = 0; p < 2; ++p)
            if (g_Strateg[p] != nullptr) {
                // The selection is emptied while the player's group manager still exists, and the
                // manager goes after it.
                ClearSelection(p);
                g_Strateg[p]->GroupManager.reset();
            }
        FreeGroups();
        // The second condition covers a SetUp that stopped at an assertion: names that were never
        // saved are not restored.
        for (int t = 0; t < 25 && static_cast<std::size_t>(t) < m_SavedTypes.size(); ++t) {
            THouseType& type = HouseType(0, t);
            std::fill(std::begin(type.m_Name), std::end(type.m_Name), u'\0');
            std::copy(m_SavedTypes[static_cast<std::size_t>(t)].begin(), m_SavedTypes[static_cast<std::size_t>(t)].end(),
                      type.m_Name);
            // One test points this at objects on its own stack, so the pointer may not stay in the
            // shared table.
            type.m_pFinishedPhase = nullptr;
        }
        g_NationHouseTypeCount[0] = m_SavedTypeCount;
        // Set back before the world is freed, because MyStrateg pointed at one of its players.
        MyStrateg = m_SavedMyStrateg;
        world.reset();
        DirectDrawFree();
        GameFolderTest::TearDown();
    }

    TUnit* Selected(std::uint16_t type, std::int32_t x, std::int32_t y, std::uint8_t player = 0)
    {
        TUnit* u = world->AddUnit(player, type, x, y);
        AddUnitToSelection(player, u);
        return u;
    }
    // Asks for a rebuild and returns the window that stands afterwards, null when nothing is
    // selected. A rebuild may replace the window, so pointers from an earlier call must not be
    // used after the next one.
    TContainer* Panel()
    {
        UpdateInterfacePanel(1);
        return g_PanelWindow;
    }
    // Finds buttons by the function they call, which does not depend on their place or order. A
    // null panel gives an empty list, so callers may pass on whatever Panel returned.
    static std::vector<TButton*> Buttons(TContainer* panel, TButtonCallback click)
    {
        std::vector<TButton*> out;
        for (int i = 0; panel != nullptr && i < panel->m_ChildCount; ++i)
            if (auto* b = dynamic_cast<TButton*>(panel->m_Children[i]); b != nullptr && b->m_OnClick == click)
                out.push_back(b);
        return out;
    }
    // Construction icons are known by their pictures, numbers 400 to 424, because a shaded one has
    // no callback to be found by.
    static std::vector<TButton*> ConstructionIcons(TContainer* panel)
    {
        std::vector<TButton*> out;
        for (int i = 0; panel != nullptr && i < panel->m_ChildCount; ++i)
            if (auto* b = dynamic_cast<TButton*>(panel->m_Children[i]);
                b != nullptr && b->m_PictureId >= 400 && b->m_PictureId < 425)
                out.push_back(b);
        return out;
    }

    std::unique_ptr<testworld::TestWorld> world;

private:
    TStrateg* m_SavedMyStrateg = nullptr;
    std::uint16_t m_SavedTypeCount = 0;
    std::vector<std::u16string> m_SavedTypes;
};

TEST_F(PanelWorld, NoSelectionNoPanel)
{
    EXPECT_EQ(Panel(), nullptr);
}

// Workers alone bring up the building icons. One rifleman among them switches the panel to the
// command buttons and removes the building icons.
TEST_F(PanelWorld, BuildersAloneGetConstructionIconsAndAMixedSelectionTheCommandButtons)
{
    Selected(kWorker, 10, 20);
    Selected(kWorker, 11, 20);
    TContainer* panel = Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->m_X, PANEL_X);
    EXPECT_EQ(panel->m_Y, g_ScreenHeight - PANEL_BOTTOM_GAP);
    EXPECT_EQ(panel->m_W, PANEL_W);
    EXPECT_EQ(panel->m_ObjectMode, 2u) << "the panel's value is the selection's count";
    const std::vector<TButton*> houses = ConstructionIcons(panel);
    ASSERT_EQ(houses.size(), 25u) << "every type of the nation";
    for (TButton* b : houses) {
        // The button carries its building type in m_ObjectMode, and the type gives its place and
        // key. Places are counted from (190, 7) in the panel.
        const TConstructionIcon place = ConstructionIconOf(static_cast<std::uint16_t>(b->m_ObjectMode));
        EXPECT_EQ(b->m_X, 190 + place.x);
        EXPECT_EQ(b->m_Y, 7 + place.y);
        EXPECT_EQ(b->m_Hotkey, static_cast<std::uint8_t>(place.key));
    }
    EXPECT_TRUE(Buttons(panel, OnPanelStop).empty());

    Selected(kRifleman, 12, 20);
    panel = Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(ConstructionIcons(panel).empty());
    ASSERT_EQ(Buttons(panel, OnPanelStop).size(), 1u);
    EXPECT_EQ(Buttons(panel, OnPanelStop)[0]->m_X, 195);
    EXPECT_EQ(Buttons(panel, OnUnitIconClick).size(), 2u) << "one icon per distinct type";
}

// There are two ways to refuse a building. What cannot be paid stays visible but shaded, without
// callback and hotkey, so neither a click nor a key can start it. What may not be built here at
// all gets no icon: 25 types less the mint and the farm leave 23.
TEST_F(PanelWorld, AnUnaffordableOrMissingBuildingIsShadedOrHidden)
{
    HouseType(0, 9).m_Costs[0] = 1e12f; // more food than anyone has
    g_HouseTypeCount[0][14] = 1;        // a mint stands already
    const std::uint32_t mapKind = g_MapKind;
    g_MapKind = 3;                      // a map without farms
    Selected(kWorker, 10, 20);
    TContainer* panel = Panel();
    // Put back before the assertion, which could leave the test early and hand the changed map
    // kind to the next one.
    g_MapKind = mapKind;
    ASSERT_NE(panel, nullptr);
    bool sawDwelling = false;
    EXPECT_EQ(ConstructionIcons(panel).size(), 23u);
    for (TButton* b : ConstructionIcons(panel)) {
        EXPECT_NE(b->m_ObjectMode, 14u) << "a second mint is not offered";
        EXPECT_NE(b->m_ObjectMode, 15u) << "nor a farm on this kind of map";
        if (b->m_ObjectMode == 9) {
            sawDwelling = true;
            EXPECT_EQ(b->m_Shaded, 1);
            EXPECT_EQ(b->m_OnClick, nullptr);
            EXPECT_EQ(b->m_Hotkey, 0);
        }
    }
    // The checks for type 9 sit inside a condition, so without this line the test would also pass
    // if the icon were missing.
    EXPECT_TRUE(sawDwelling);
}

// A frame shows the mode that the whole selection shares. Stances 2 and 3 together frame nothing.
// The stored stance -1 appears as mode 255, the same bits read as an unsigned byte.
TEST_F(PanelWorld, OnlyACommonAttackModeIsFramed)
{
    struct Case {
        const char* name;
        std::vector<std::int8_t> stances;
        int framed; // the framed button's mode, 0 none
    };
    for (const Case& c : {Case{"all automatic", {-1, -1, -1}, 255}, Case{"all fight", {2, 2}, 2},
                          Case{"mixed", {2, 3}, 0}, Case{"one defending", {4}, 4}}) {
        SCOPED_TRACE(c.name);
        // Units of the case before stay in the world, so they have to leave the selection or their
        // stances would mix with the new ones.
        ClearSelection(0);
        for (std::size_t i = 0; i < c.stances.size(); ++i)
            Selected(kRifleman, 10 + static_cast<std::int32_t>(i), 30)->Stance = c.stances[i];
        TContainer* panel = Panel();
        ASSERT_NE(panel, nullptr);
        const std::vector<TButton*> modes = Buttons(panel, OnPanelAttackMode);
        ASSERT_EQ(modes.size(), 5u);
        int framed = 0;
        for (TButton* b : modes) {
            EXPECT_EQ(b->m_Y, 150);
            if (b->m_Framed != 0) {
                // Looks at the value before it is replaced: a second framed button finds it
                // already set and fails here.
                EXPECT_EQ(framed, 0) << "one button at most";
                framed = static_cast<int>(b->m_ObjectMode);
            }
        }
        EXPECT_EQ(framed, c.framed);
    }
}

TEST_F(PanelWorld, NineTypesLayOutInTwoRows)
{
    // Nine different types, since units of the same type would share one icon. The x of a unit
    // follows from its type, so no two stand on the same spot.
    const std::uint16_t types[9] = {2, 3, 4, 5, 6, 7, 8, 9, 13};
    for (std::uint16_t t : types)
        Selected(t, 5 + t, 40);
    TContainer* panel = Panel();
    ASSERT_NE(panel, nullptr);
    const std::vector<TButton*> icons = Buttons(panel, OnUnitIconClick);
    ASSERT_EQ(icons.size(), 9u);
    int secondRow = 0;
    for (TButton* b : icons) {
        EXPECT_EQ((b->m_X - 5) % 30, 0) << b->m_X;
        secondRow += b->m_Y == 50 ? 1 : 0;
    }
    // Five columns hold the first five icons and leave 9 - 5 = 4 for the second row.
    EXPECT_EQ(secondRow, 4);
}

// The order in the text is not that of the cost array: food, gold and wood come from slots 0, 3
// and 1. Resources that cost nothing are left out, and the hotkey follows in brackets.
TEST_F(PanelWorld, CostTextNamesCostsInItsOrderTheKeyAndWhatIsMissing)
{
    THouseType& farm = HouseType(0, 15);
    farm.m_Costs[0] = 100.0f; // food
    farm.m_Costs[1] = 50.0f;  // wood
    farm.m_Costs[3] = 20.0f;  // gold
    const std::u16string cost = GetResString(u"IDS_COST");
    const std::u16string food = GetResString(u"IDS_FOOD"), gold = GetResString(u"IDS_GOLD"),
                         wood = GetResString(u"IDS_WOOD");
    EXPECT_EQ(BuildingCostText(0, 15), u"House15" + cost + food + u"(100), " + gold + u"(20), " + wood + u"(50) (F)");

    farm.m_RequiredHouses[0] = 9;
    farm.m_RequiredHouses[1] = 12;
    farm.m_RequiredHouses[2] = 6;
    // Of the required types 9, 12 and 6 the last one stands, so the text asks for the other two.
    // The slots after them still hold the end mark written in SetUp.
    g_HouseTypeCount[0][6] = 1; // the town hall stands
    const std::u16string need = GetResString(u"IDS_HOUSE_REQUIRE_FOR_BUILD"), stroke = GetResString(u"IDS_STROKE");
    EXPECT_EQ(BuildingCostText(0, 15), u"House15" + cost + food + u"(100), " + gold + u"(20), " + wood +
                                           u"(50) (F). " + need + u"House9" + stroke + u"House12");

    // Nothing to pay: the key follows the name's cost text at once.
    EXPECT_EQ(BuildingCostText(0, 3), u"House3" + cost + u" (E)");
    // The last type is 24, so 25 is the first number outside the table. It gives an empty text, as
    // does the 7 in the line below.
    EXPECT_EQ(BuildingCostText(0, 25), u"");
    EXPECT_EQ(BuildingCostText(7, 3), u"");
}

// The handlers take a player number and work on that player's selection, never on a unit passed
// in, so each check also looks at a unit that must stay as it was.
TEST_F(PanelWorld, HandlersActOnTheActingPlayersLiveSelectionOnly)
{
    TUnit* a = Selected(kRifleman, 10, 30);
    TUnit* b = Selected(kRifleman, 12, 30);
    TUnit* dead = Selected(kRifleman, 14, 30);
    // Marked dead after it was selected, so it is still in the list and the handler itself has to
    // pass it over.
    dead->Dead = 1;
    TUnit* other = Selected(kRifleman, 20, 30, 1);
    for (TUnit* u : {a, b, dead, other})
        u->m_bMaySearch = 1;

    SelectedUnitsForbidFire(0);
    EXPECT_EQ(a->m_bMaySearch, 0);
    EXPECT_EQ(b->m_bMaySearch, 0);
    EXPECT_EQ(dead->m_bMaySearch, 1) << "a dead unit is left alone";
    EXPECT_EQ(other->m_bMaySearch, 1) << "another player's selection is not touched";
    SelectedUnitsAllowFire(0);
    EXPECT_EQ(a->m_bMaySearch, 1);

    SetSelectedUnitsOption(0, 3);
    EXPECT_EQ(a->Stance, 3);
    SetSelectedUnitsOption(0, 255);
    EXPECT_EQ(a->Stance, -1);
    // Bad values are refused before they are narrowed: 1 << 30 would be 0 in a byte. The stance
    // stays at the -1 set just before, so a value that slipped through would show.
    for (std::int32_t bad : {0, 5, 77, -3, 1 << 30}) {
        SetSelectedUnitsOption(0, bad);
        EXPECT_EQ(a->Stance, -1) << "a mode no button gives is refused: " << bad;
    }
    EXPECT_EQ(other->Stance, -1);

    SelectedUnitsCommandD(0);
    // This order makes the unit's own position, cut to whole numbers, the place it is ordered to,
    // with a move pending.
    EXPECT_EQ(a->PendingMove, 1);
    EXPECT_EQ(a->m_OrderedX, static_cast<std::int32_t>(a->X));
    EXPECT_EQ(other->PendingMove, 0);
}

// A unit in a group is stopped through the group's queue, a loose unit through its own flag.
// Halting the member as well would leave two places to undo.
TEST_F(PanelWorld, StopClearsAGroupsQueueAndHaltsTheOthers)
{
    TUnit* loose = Selected(kRifleman, 10, 30);
    TUnit* member = Selected(kRifleman, 14, 30);
    TGroup* g = NewGroup(0);
    ASSERT_NE(g, nullptr);
    // The link is made by hand and in one direction. It is cut again at the end of the test,
    // before TearDown frees the groups.
    member->m_pGroup = g;
    g->ChangeOrders().push_back({GROUP_ORDER_GO, 100, 100, 0, 0});
    // Two orders, so that dropping just the current one would not pass for an emptied queue.
    g->ChangeOrders().push_back({GROUP_ORDER_GO, 200, 200, 0, 0});
    loose->Halted = 0;
    member->Halted = 0;
    SelectedUnitsStop(0);
    EXPECT_EQ(loose->Halted, 1);
    EXPECT_TRUE(g->Orders().empty());
    EXPECT_EQ(member->Halted, 0) << "a member stops with its group, not by itself";
    member->m_pGroup = nullptr;
}

// The orders are the world's: what the local player's panel shows after one is told through the
// world's events, and another player's order tells it nothing.
TEST_F(PanelWorld, TheLocalPlayersOrdersTellThePanelThroughTheWorldsEvents)
{
    Selected(kRifleman, 10, 30);
    Selected(kRifleman, 20, 30, 1);
    struct Case {
        const char* name;
        void (*order)(std::uint8_t);
    };
    // Plain function pointers that take the player. The two orders with a further argument are
    // wrapped in lambdas without captures, which convert to the same pointer type.
    const Case cases[] = {
        {"forbid fire", SelectedUnitsForbidFire},
        {"allow fire", SelectedUnitsAllowFire},
        {"disband", SelectedUnitsDisbandGroup},
        {"unload", SelectedUnitsUnload},
        {"stance", [](std::uint8_t p) { SetSelectedUnitsOption(p, 3); }},
        {"filter", [](std::uint8_t p) { SetPlayerOption(p, kRifleman); }},
    };
    const std::uint8_t savedMe = MyPlayer;
    MyPlayer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorldEvents();
        // Player 1 gives the order first and must leave the count at 0, so the single event found
        // afterwards can come from nobody but player 0.
        c.order(1);
        EXPECT_EQ(WorldEventCount(), 0u) << "another player's order";
        c.order(0);
        const std::vector<TWorldEvent> events = TakeWorldEvents();
        // Exactly one refresh for an order. That holds for the disband order too, although no unit
        // in this test is in a group.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, TWorldEventKind::PanelRefresh);
    }
    MyPlayer = savedMe;
}

TEST_F(PanelWorld, FormGroupTakesTheUnitsThatMayJoinAndDisbandFlagsTheirGroup)
{
    TUnit* a = Selected(kRifleman, 10, 30);
    TUnit* b = Selected(kRifleman, 12, 30);
    TUnit* worker = Selected(kWorker, 14, 30);
    // Asked of the unit type and not written down as a fixed answer, so the test follows whatever
    // rule the type has for workers.
    const bool workerJoins = worker->Basic->CanBeInGroup();
    SelectedUnitsFormGroup(0);
    ASSERT_NE(a->m_pGroup, nullptr);
    EXPECT_EQ(b->m_pGroup, a->m_pGroup);
    EXPECT_EQ(worker->m_pGroup != nullptr, workerJoins);
    EXPECT_EQ(PlayerGroups(0).size(), 1u);

    SelectedUnitsFormGroup(0);
    EXPECT_EQ(PlayerGroups(0).size(), 1u) << "units in a group form no second one";

    SelectedUnitsDisbandGroup(0);
    // Disbanding sets a flag and nothing more at this point: the units still point to their group,
    // which is why it can be read here.
    EXPECT_EQ(a->m_pGroup->DisbandedFlag(), 1);
    SelectedUnitsFormGroup(0);
    // The flagged group remains in the player's list beside the new one, hence two.
    EXPECT_EQ(PlayerGroups(0).size(), 2u) << "a group being disbanded gives its units up";
}

// Without Ctrl the icon keeps its type and drops the others; with Ctrl it drops its type and keeps
// the others. The key state is held per player, so the test sets entry 0.
TEST_F(PanelWorld, TheTypeIconKeepsOrDropsThatType)
{
    TUnit* rifle = Selected(kRifleman, 10, 30);
    TUnit* gun = Selected(kFieldGun, 12, 30);
    g_CtrlDown[0] = 0;
    SetPlayerOption(0, kFieldGun);
    EXPECT_EQ(rifle->Selected, 0);
    EXPECT_NE(gun->Selected, 0);

    // The call above removed the rifleman, so he is selected again before the opposite case.
    AddUnitToSelection(0, rifle);
    g_CtrlDown[0] = 1;
    SetPlayerOption(0, kFieldGun);
    // Released at once: the array is global, and later calls would otherwise still count as made
    // with Ctrl held.
    g_CtrlDown[0] = 0;
    EXPECT_NE(rifle->Selected, 0);
    EXPECT_EQ(gun->Selected, 0);

    SetPlayerOption(0, 40); // beyond the nation's types: nothing
    SetPlayerOption(0, -1);
    EXPECT_NE(rifle->Selected, 0);
}

// Choosing a building type takes a reference on its finished picture and gives back that of the
// type chosen before. Each count starts at 1. Choosing 15, 9, 12 and 15 again gives 2, 1 and 1: a
// count of 3 on the first would mean a reference that was never returned.
TEST_F(PanelWorld, SwitchingTheChosenBuildingKeepsOneReference)
{
    // Loads asked for are dropped at once, so the phases stay unloaded and free nothing.
    CHousePhaseGraphic phases[3];
    const std::uint16_t types[3] = {15, 9, 12};
    for (int i = 0; i < 3; ++i) {
        HouseType(0, types[i]).m_pFinishedPhase = &phases[i];
        phases[i].m_RefCount = 1; // the buildings on the map hold one
    }
    const THouseGraphicServices saved = HouseGraphicServices();
    // Replaces the loader: the request is destroyed when the function returns, and the phases are
    // told that the load was dropped. The lambda refers to the local array, so the saved services
    // have to be back before the test ends.
    HouseGraphicServices().request = [&](std::unique_ptr<TLoaderRequest>) {
        for (CHousePhaseGraphic& p : phases)
            p.LoadDropped();
    };
    TButton button;
    for (std::uint16_t t : {types[0], types[1], types[2], types[0]}) {
        button.m_ObjectMode = t;
        OnBuildingIconClick(&button, 0, 0);
        EXPECT_EQ(ChosenBuildingType(), t);
    }
    EXPECT_EQ(phases[0].m_RefCount, 2) << "the chosen type holds one reference";
    EXPECT_EQ(phases[1].m_RefCount, 1) << "a type chosen before gave its reference back";
    EXPECT_EQ(phases[2].m_RefCount, 1);

    // The same type again changes nothing; an unaffordable one is refused.
    OnBuildingIconClick(&button, 0, 0);
    // A second click on the type already chosen must not count again, or the one release later on
    // would leave a reference behind.
    EXPECT_EQ(phases[0].m_RefCount, 2);
    HouseType(0, 9).m_Costs[2] = 1e12f;
    button.m_ObjectMode = 9;
    OnBuildingIconClick(&button, 0, 0);
    // A refused click leaves the old choice in place and takes no reference for the new type.
    EXPECT_EQ(ChosenBuildingType(), 15);
    EXPECT_EQ(phases[1].m_RefCount, 1);

    // Gives back the reference of the last choice while the phases still exist, and then clears
    // the choice to match.
    ReleaseHousePhaseGraphic(15);
    {
        std::lock_guard lock(g_InputLock);
        g_PlacingHouseType = -1;
    }
    HouseGraphicServices() = saved;
}

// With a modal dialog open the panel is not built, and the wish for it is kept. The rebuild
// happens on the first call after the dialog closes, and that call also clears the mark.
TEST_F(PanelWorld, TheRebuildWaitsUnderAModalDialog)
{
    Selected(kRifleman, 10, 30);
    TContainer* dialog = OpenWindow(PICTURE_NONE, {});
    ASSERT_NE(dialog, nullptr);
    dialog->m_Modal = 1;
    EXPECT_EQ(Panel(), nullptr);
    EXPECT_TRUE(PanelWantsUpdate());
    // The dialog must still be on top; a panel opened now would have covered it.
    EXPECT_EQ(g_WindowTop, dialog);
    CloseWindow(dialog);
    ASSERT_NE(Panel(), nullptr);
    EXPECT_FALSE(PanelWantsUpdate());
}

// Before a unit's memory goes, the panel has to drop its pointers to it, both in its children and
// in the window itself. The mark then asks for a rebuild without the unit.
TEST_F(PanelWorld, AFreedUnitLeavesThePanelsBars)
{
    TUnit* u = Selected(kRifleman, 10, 30);
    TContainer* panel = Panel();
    ASSERT_NE(panel, nullptr);
    ForgetPanelUnit(u);
    for (int i = 0; i < panel->m_ChildCount; ++i)
        EXPECT_NE(panel->m_Children[i]->m_Unit, u);
    EXPECT_NE(panel->m_Unit, u);
    EXPECT_TRUE(PanelWantsUpdate());
}

// A dialog that does not pause the game (the in-game menu of a network game) holds the panel's
// rebuild back while the selected unit dies under it: the frame still draws the panel.
TEST_F(PanelWorld, ASelectedUnitKilledUnderADialogIsNotReadByThePanel)
{
    // The game's own: the selection lets go of the unit and the panel is marked.
    UnitServices().deselect = WiredUnitServices().deselect;
    UnitServices().refreshPanel = WiredUnitServices().refreshPanel;
    TUnit* u = Selected(kRifleman, 10, 30);
    TContainer* panel = Panel();
    ASSERT_NE(panel, nullptr);
    TButton* life = nullptr;
    for (int i = 0; i < panel->m_ChildCount; ++i)
        if (auto* b = dynamic_cast<TButton*>(panel->m_Children[i]); b != nullptr && b->m_InfoKind == INFO_UNIT_HEALTH)
            life = b;
    ASSERT_NE(life, nullptr) << "the single unit's life bar";
    TContainer* menu = OpenWindow(PICTURE_NONE, {});
    ASSERT_NE(menu, nullptr);
    menu->m_Modal = 1;
    u->WorkObject = UNIT_DELETE_PARAM;
    DeleteUnit(&u);
    EXPECT_EQ(g_PanelWindow, panel) << "the rebuild waits for the dialog";
    EXPECT_EQ(life->m_Unit, nullptr);
    // Hidden as well as cleared: a health bar drawn without a unit would log it as missing with
    // every frame.
    EXPECT_EQ(life->m_Visible, 0);
    // Under AddressSanitizer a read of the freed unit stops the test here.
    DrawAllWindows();
    DrawAllWindows();
    EXPECT_TRUE(PanelWantsUpdate());
    CloseWindow(menu);
    // The rebuild that was held back now runs on an empty selection, and so the panel goes away.
    EXPECT_EQ(Panel(), nullptr) << "nothing is selected any more";
}

// A button takes its side plus 4 pixels. One row is that step times the number of buttons plus 45
// wide, so three groups give 3 * 44 + 45 = 177, and 44 + 5 = 49 high. When they no longer fit in a
// row the buttons shrink: 40 groups get side 38 and 19 in a row, and three rows of 42 make 3 * 42
// + 5 = 131.
TEST(GroupWindowLayout, ButtonsShrinkToFitAndStopAt99)
{
    struct Case {
        int groups, shown, side, perRow, width, height;
    };
    // A 1024-wide screen: the window may grow to 924 x 90.
    for (const Case& c : {Case{0, 0, 40, 18, 50, 50}, Case{1, 1, 40, 18, 89, 49}, Case{3, 3, 40, 18, 177, 49},
                          Case{18, 18, 40, 18, 18 * 44 + 45, 49}, Case{40, 40, 38, 19, 924, 131},
                          Case{100, 99, 22, 32, 924, 109}}) {
        SCOPED_TRACE(c.groups);
        const TGroupLayout l = LayoutGroupButtons(c.groups, 924, GROUP_WINDOW_MAX_H);
        EXPECT_EQ(l.count, c.shown);
        EXPECT_EQ(l.side, c.side);
        EXPECT_EQ(l.perRow, c.perRow);
        EXPECT_EQ(l.width, c.width);
        EXPECT_EQ(l.height, c.height);
        ASSERT_EQ(l.x.size(), static_cast<std::size_t>(c.shown));
        for (int i = 0; i < c.shown; ++i) {
            // Columns start at x 45 and leave the left edge to the collapse button.
            EXPECT_EQ(l.x[static_cast<std::size_t>(i)], (i % l.perRow) * l.step + 45);
            EXPECT_EQ(l.y[static_cast<std::size_t>(i)], (i / l.perRow) * l.step + 5);
        }
    }
}

TEST_F(PanelWorld, TheGroupWindowShowsTheGroupsAndCollapses)
{
    ShowGroupWindow();
    ASSERT_NE(g_GroupWindow, nullptr);
    EXPECT_EQ(g_GroupWindow->m_ChildCount, 1) << "only the collapse button without groups";
    EXPECT_EQ(g_GroupWindow->m_W, 50);

    Selected(kRifleman, 10, 30);
    Selected(kRifleman, 12, 30);
    SelectedUnitsFormGroup(0);
    ASSERT_EQ(PlayerGroups(0).size(), 1u);
    // The order tells the interface through the world's events, which the game hands on after it.
    DeliverWorldEvents();
    ASSERT_EQ(g_GroupWindow->m_ChildCount, 2) << "forming the group refilled the window";
    // Child 0 is the collapse button, so the groups begin at index 1.
    auto* button = dynamic_cast<TButton*>(g_GroupWindow->m_Children[1]);
    ASSERT_NE(button, nullptr);
    // The button carries the group's Id and not its position in the list, and the same Id goes out
    // with the command below.
    EXPECT_EQ(button->m_ObjectMode, PlayerGroups(0)[0]->Id);
    EXPECT_EQ(button->m_X, 45);
    EXPECT_EQ(g_GroupWindow->m_W, 89);

    // Single play sends the press through the local queue like every order.
    OnGroupButton(button, 0, 0);
    THeapItem* queued = MyStrateg->TakeCommands();
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->commandClass, COMMAND_CLASS_GAME);
    EXPECT_EQ(queued->id, 66);
    EXPECT_EQ(queued->params[0], PlayerGroups(0)[0]->Id);
    // TakeCommands hands the list over to the caller, so the test has to free it.
    FreeHeapList(queued);

    // Collapsing keeps the window but leaves the one button and the size of an empty list. Opening
    // it again fills it anew from the player's groups.
    ToggleGroupWindow(false, true);
    EXPECT_EQ(g_GroupWindow->m_ChildCount, 1);
    EXPECT_EQ(g_GroupWindow->m_W, 50);
    EXPECT_EQ(g_GroupWindow->m_H, 50);
    ToggleGroupWindow(true, false);
    EXPECT_EQ(g_GroupWindow->m_ChildCount, 2);
    HideGroupWindow();
    // Hiding, unlike collapsing, closes the window and clears the global pointer.
    EXPECT_EQ(g_GroupWindow, nullptr);
}

} // namespace

} // namespace command_panel_test
