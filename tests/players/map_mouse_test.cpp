// The map mouse: the order builders against a scripted mouse state and a capturing SendCommand,
// the mouse handlers called as the dispatcher calls them, picking near the map's edges, the click's
// description of foreign objects, and the single-play frame step.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/string_table.h"
#include "devices/mouse.h"
#include "sample_strings.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "support/test_world.h"
#include "ui/ingame/map_mouse.h"
#include "world/map/map_grid.h"
#include "world/map/map_objects.h"
#include "world/players/command.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"

namespace map_mouse_test {

namespace {

using testworld::TestWorld;

// A copy of the fields the tests look at. It is needed because the fake sendCommand deletes the
// message before the test can read it.
struct TSent {
    std::uint16_t commandClass = 0;
    std::uint16_t id = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint16_t houseRef = 0;
    std::uint32_t params[6] = {};
};

// The game's outgoing calls end in vectors here: sent holds network messages, queued holds
// single-play records, and goOrders, fireOrders and rally hold direct orders. The tests write the
// mouse globals as the input side would, call one function, and then look at these vectors. The
// world is the first member, so it outlives the others.
class MapMouseTest : public ::testing::Test {
protected:
    MapMouseTest() : world(60, 120)
    {
        sampledata::FillStringTable(g_ResStrings);
        savedMouse = MapMouseServices();
        savedSelection = SelectionServices();
        TMapMouseServices& s = MapMouseServices();
        // Whoever receives the message owns it, so the fake has to delete it once its fields are
        // copied.
        s.sendCommand = [this](TNetData* m) {
            TSent out{m->commandClass, m->id, m->x, m->y, m->houseRef, {}};
            std::copy(std::begin(m->params), std::end(m->params), out.params);
            sent.push_back(out);
            delete m;
        };
        // Queued items are kept under a smart pointer that calls FreeHeapItem, so their fields can
        // be read until the test ends.
        s.addCommand = [this](TStrateg*, THeapItem* item) { queued.emplace_back(item, &FreeHeapItem); };
        s.selectedUnitsGo = [this](std::uint8_t p, std::int32_t x, std::int32_t y) {
            goOrders.push_back({p, x, y});
        };
        s.unitOrderAtPoint = [this](TUnit* u, float, float, std::uint8_t flag) { fireOrders.push_back({u, flag}); };
        s.setHousePoint = [this](THouse* h, float x, float y) { rally.push_back({h, x, y}); };
        s.digTrenchLine = [this](std::uint8_t, float, float, std::int32_t, std::int32_t) { ++trenchLines; };
        s.isNetGame = [this] { return net; };
        // The cursor is never over the panel, so no press is lost to the interface wherever a test
        // places the mouse.
        s.isCursorOverInterface = [] { return false; };
        // A square of 200 by 200 pixels from (600, 400). The far edges are outside: x = 799 is in,
        // x = 800 is out.
        s.isPointInMiniMap = [this](std::int32_t x, std::int32_t y) {
            return x >= miniLeft && x < miniLeft + 200 && y >= miniTop && y < miniTop + 200;
        };
        // No tile is fogged, so enemy units can be picked without being scouted first.
        s.fogHidesTile = [](std::uint16_t, std::uint16_t) { return false; };
        s.showMessageLine = [this](const char16_t* text, std::uint32_t) { messages.emplace_back(text); };
        SelectionServices().refreshPanel = [](std::uint8_t) {};
        SelectionServices().playSound = [](std::uint8_t, const void*, std::uint8_t, std::uint8_t) {};
        SelectionServices().centerViewOnUnit = [](TUnit*) {};
        // The mouse globals are shared with the mouse thread, so they are written under this lock.
        // ResetMouseState does not take it and relies on the caller.
        std::lock_guard lock(g_InputLock);
        MyPlayer = 0;
        MyStrateg = world.Player(0);
        g_MiniMapLeft = static_cast<std::uint16_t>(miniLeft);
        g_MiniMapTop = static_cast<std::uint16_t>(miniTop);
        ResetMouseState();
    }
    // This body runs before the members are destroyed, so the world still exists while the globals
    // and the services, whose lambdas hold this, are put back.
    ~MapMouseTest() override
    {
        std::lock_guard lock(g_InputLock);
        ResetMouseState();
        MyStrateg = nullptr;
        MapMouseServices() = savedMouse;
        SelectionServices() = savedSelection;
    }

    // Call it with g_InputLock held. It covers the local mouse state as well as the press points
    // and key flags of all eight players, since a test may act for a player other than the local
    // one.
    static void ResetMouseState()
    {
        g_bLButtonDown = g_bLButtonUp = g_bRButtonDown = g_bRButtonUp = g_bDoubleClick = 0;
        // Tests raise the button flags directly, without the event that would record where the
        // press began, so it is preset as a press on the map.
        g_bLPressOnMap = 1;
        g_bMapDragging = 0;
        // -1 means nothing is pending, -2 a trench line, and the values 4 and 6 used by the tests
        // are building types.
        g_PlacingHouseType = -1;
        g_CursorMode = CURSOR_MODE_NORMAL;
        g_OrderFlag = 0;
        g_MouseX = g_MouseY = 0;
        g_LocalClickX = g_LocalClickY = 0;
        g_LocalPrevClickX = g_LocalPrevClickY = 0;
        for (int p = 0; p < 8; ++p) {
            g_PlayerClickX[p] = g_PlayerClickY[p] = 0;
            g_PlayerPrevClickX[p] = g_PlayerPrevClickY[p] = NO_LINE_START;
            g_bNetDragging[p] = 0;
            g_ShiftDown[p] = g_CtrlDown[p] = 0;
        }
        g_bPaused = 0;
    }
    // It takes the lock itself, so the tests call it outside their own locked blocks.
    void SetCursor(std::int32_t x, std::int32_t y)
    {
        std::lock_guard lock(g_InputLock);
        g_CursorMapX = x;
        g_CursorMapY = y;
    }
    // The point a click must hit to reach the unit's body.
    static void BodyPoint(const TUnit& u, std::int32_t& x, std::int32_t& y)
    {
        float fx = 0.0f, fy = 0.0f;
        UnitSeenPoint(u, fx, fy);
        x = static_cast<std::int32_t>(fx);
        y = static_cast<std::int32_t>(fy);
    }
    // All buildings share the fixture's houseType, so a name written there later shows on
    // buildings already made. The 90 of 120 hit points reappear as "(90/120)" in the click
    // message.
    THouse* AddHouse(std::uint8_t p, std::int32_t x, std::int32_t y)
    {
        THouse* h = world.AddPlayerHouse(p, x, y, &houseType);
        h->HitPoints = 90.0f;
        h->MaxHitPoints = 120;
        return h;
    }

    // A map point whose picked cell (heights included) is the cell.
    static std::pair<std::int32_t, std::int32_t> PointOnCell(std::int32_t cx, std::int32_t cy)
    {
        const TFloatPoint ref = HouseReferencePixel(cx, cy);
        // Ground height moves the picked cell up or down the screen, so the pixel cannot be
        // calculated from the cell alone. The loop keeps x, tries y from 120 above the reference
        // pixel to 40 below it, and takes the first one that picks the cell.
        for (std::int32_t dy = -120; dy <= 40; ++dy) {
            plat::Point cell;
            GetCellFromPoint(ref.x, ref.y + static_cast<float>(dy), cell);
            if (cell.x == cx && cell.y == cy)
                return {static_cast<std::int32_t>(ref.x), static_cast<std::int32_t>(ref.y) + dy};
        }
        // This failure does not stop the test. The caller goes on with (0, 0), and its later
        // checks will probably fail too.
        ADD_FAILURE() << "no point picks cell " << cx << "," << cy;
        return {0, 0};
    }

    TestWorld world;
    TMapMouseServices savedMouse;
    TSelectionServices savedSelection;
    THouseType houseType;
    // Network play is the default, and the single-play test switches it off.
    bool net = true;
    const std::int32_t miniLeft = 600;
    const std::int32_t miniTop = 400;
    std::vector<TSent> sent;
    std::vector<std::unique_ptr<THeapItem, void (*)(THeapItem*)>> queued;
    struct TGo {
        std::uint8_t p;
        std::int32_t x, y;
    };
    std::vector<TGo> goOrders;
    std::vector<std::pair<TUnit*, std::uint8_t>> fireOrders;
    struct TRally {
        THouse* h;
        float x, y;
    };
    std::vector<TRally> rally;
    int trenchLines = 0;
    std::vector<std::u16string> messages;
};

TEST_F(MapMouseTest, LeftPressBuildsTheOrderOfTheMouseState)
{
    THouse* h = AddHouse(0, 20, 40);
    struct Case {
        const char* name;
        std::int16_t placing;
        std::uint16_t mode;
        bool houseSelected;
        bool doubleClick;
        std::uint16_t commandClass;
        std::uint16_t id;
    };
    // A pending building or an armed cursor mode decides the order. Rally mode without a selected
    // building falls back to the plain press, and a double click changes only the id of the mouse
    // command.
    const Case cases[] = {
        {"building pending", 4, CURSOR_MODE_NORMAL, false, false, COMMAND_CLASS_OBJECTS, ORDER_ID_PLACE_HOUSE},
        {"fire at a point", -1, CURSOR_MODE_FIRE_AT_POINT, false, false, COMMAND_CLASS_SELECTION, ORDER_ID_AT_POINT},
        {"rally point", -1, CURSOR_MODE_RALLY_POINT, true, false, COMMAND_CLASS_OBJECTS, ORDER_ID_RALLY_POINT},
        {"rally mode without a house", -1, CURSOR_MODE_RALLY_POINT, false, false, COMMAND_CLASS_MOUSE, MOUSE_ID_PRESS},
        {"plain press", -1, CURSOR_MODE_NORMAL, false, false, COMMAND_CLASS_MOUSE, MOUSE_ID_PRESS},
        {"double click", -1, CURSOR_MODE_NORMAL, false, true, COMMAND_CLASS_MOUSE, MOUSE_ID_SAME_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        // Without this, the building selected for the rally case would still be selected in the
        // next one, which needs an empty selection.
        ClearSelection(0);
        if (c.houseSelected)
            SelectHouseOf(0, h);
        {
            std::lock_guard lock(g_InputLock);
            g_PlacingHouseType = c.placing;
            g_CursorMode = c.mode;
            // The flag is set in every case, but only the fire-at-point order is checked to carry
            // it, in params[0]. It must be back at 0 after each press.
            g_OrderFlag = 3;
            g_bDoubleClick = c.doubleClick ? 1 : 0;
            g_CursorMapX = 1000;
            g_CursorMapY = 2000;
        }
        PostMapClickCommand();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].commandClass, c.commandClass);
        EXPECT_EQ(sent[0].id, c.id);
        EXPECT_EQ(sent[0].x, 1000);
        EXPECT_EQ(g_CursorMode, CURSOR_MODE_NORMAL) << "the armed mode is used once";
        EXPECT_EQ(g_OrderFlag, 0);
        // The meaning of params[0] depends on the id: here it is the pending building type, for
        // the point order below it is the order flag.
        if (c.id == ORDER_ID_PLACE_HOUSE)
            EXPECT_EQ(sent[0].params[0], 4u);
        if (c.id == ORDER_ID_AT_POINT)
            EXPECT_EQ(sent[0].params[0], 3u);
        if (c.id == ORDER_ID_RALLY_POINT)
            EXPECT_EQ(sent[0].houseRef, h->Index);
        if (c.commandClass == COMMAND_CLASS_MOUSE)
            EXPECT_EQ(sent[0].params[2], static_cast<std::uint32_t>(g_ViewPixelRight)) << "the view rectangle rides along";
    }
    // Paused, nothing is built.
    sent.clear();
    // The pause has to stop all three builders. It is left on at the end, and the destructor's
    // ResetMouseState clears it.
    g_bPaused = 1;
    PostMapClickCommand();
    PostDragEndCommand();
    PostMapOrderCommand();
    EXPECT_TRUE(sent.empty());
}

TEST_F(MapMouseTest, TrenchLinesNeedAStoredStart)
{
    {
        std::lock_guard lock(g_InputLock);
        g_PlacingHouseType = -2;
        // A pending trench line without a stored start has no first end, so the press must send
        // nothing, not even a plain click.
        g_LocalPrevClickX = NO_LINE_START;
    }
    PostMapClickCommand();
    EXPECT_TRUE(sent.empty());
    {
        std::lock_guard lock(g_InputLock);
        // The stored start is the first end of the line and the cursor the second: (300, 400) to
        // (700, 800). The pending type is still -2, because the press before sent nothing.
        g_LocalPrevClickX = 300;
        g_LocalPrevClickY = 400;
        g_CursorMapX = 700;
        g_CursorMapY = 800;
    }
    PostMapClickCommand();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, ORDER_ID_TRENCH_LINE);
    EXPECT_EQ(sent[0].params[0], PENDING_TRENCH_LINE);
    EXPECT_EQ(sent[0].params[1], 300u);
    EXPECT_EQ(sent[0].params[2], 400u);
    EXPECT_EQ(sent[0].params[3], 700u);
}

TEST_F(MapMouseTest, RightButtonOrdersSignalsAndOrientations)
{
    TUnit* u = world.AddUnit(0, testworld::kRifleman, 20, 40);
    ASSERT_NE(u, nullptr);
    // Nothing selected, on the minimap: a map signal at the minimap's map point.
    {
        std::lock_guard lock(g_InputLock);
        // A point 10 pixels right and 20 down from the minimap's corner.
        g_MouseX = miniLeft + 10;
        g_MouseY = miniTop + 20;
    }
    PostMapOrderCommand();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].commandClass, COMMAND_CLASS_GAME);
    EXPECT_EQ(sent[0].id, ORDER_ID_MAP_SIGNAL);
    // The minimap's 200 pixels span the whole map, so one pixel is 1/200 = 0.005 of it. Across, 60
    // cells of 96 pixels give 28.8 map pixels each, and 10 of them about 288. Down, 120 rows of 24
    // give 14.4 each, and 20 of them about 288 too. The cast cuts the fraction, so the sums keep
    // the float form.
    EXPECT_EQ(sent[0].x, static_cast<std::int32_t>(10 * 96.0f * (60 * 0.005f)));
    EXPECT_EQ(sent[0].y, static_cast<std::int32_t>(20 * 24.0f * (120 * 0.005f)));

    // With a selection on the map: the move order.
    AddUnitToSelection(0, u);
    {
        std::lock_guard lock(g_InputLock);
        // Mouse position (50, 50) lies outside the minimap, so the order is about the map. The
        // signal sent before is still in the list, hence the count of 2.
        g_MouseX = g_MouseY = 50;
        g_CursorMapX = 500;
        g_CursorMapY = 600;
    }
    PostMapOrderCommand();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].commandClass, COMMAND_CLASS_MOUSE);
    EXPECT_EQ(sent[1].id, MOUSE_ID_ORDER);

    // The right release: a drag of exactly 100 px sends nothing, 101 px the orientation.
    for (const auto& [length, sends] : {std::pair{100, false}, std::pair{101, true}}) {
        sent.clear();
        {
            std::lock_guard lock(g_InputLock);
            // The drag is measured from where the right button went down to the cursor. Only x
            // differs, so the length is exactly the number under test.
            g_RPressMapX = 500;
            g_RPressMapY = 600;
            g_CursorMapX = 500 + length;
            g_CursorMapY = 600;
        }
        PostOrientationCommand();
        ASSERT_EQ(sent.size(), sends ? 1u : 0u) << length;
        if (sends) {
            // An orientation command uses its coordinates differently: x holds the direction,
            // which must be below 8, and y the length of the drag.
            EXPECT_EQ(sent[0].id, MOUSE_ID_ORIENT);
            EXPECT_LT(sent[0].x, 8);
            EXPECT_EQ(sent[0].y, 101);
        }
    }
}

// The acting player is 1 while the local player is 0, which separates the per-player press points
// from the local ones. The calls follow the order of a real drag: press, frame, end.
TEST_F(MapMouseTest, PressAndFrameHandlersKeepThePlayersPressPoints)
{
    TUnit* a = world.AddUnit(1, testworld::kRifleman, 20, 40);
    TUnit* b = world.AddUnit(1, testworld::kRifleman, 22, 40);
    TUnit* far = world.AddUnit(1, testworld::kRifleman, 40, 90);
    ASSERT_TRUE(a && b && far);
    std::int32_t ax = 0, ay = 0, bx = 0, by = 0;
    BodyPoint(*a, ax, ay);
    BodyPoint(*b, bx, by);

    // Player 1 presses on a: the press points are player 1's alone; the local ones stay.
    MousePressAtPoint(1, ax, ay);
    EXPECT_EQ(g_PlayerClickX[1], ax);
    // A press moves the player's last click point into the previous one. That point was still 0
    // after the reset, so 0 replaces NO_LINE_START here.
    EXPECT_EQ(g_PlayerPrevClickX[1], 0);
    EXPECT_EQ(g_bNetDragging[1], 1);
    EXPECT_EQ(g_PlayerClickX[0], 0);
    EXPECT_EQ(g_LocalClickX, 0);
    EXPECT_EQ(a->Selected, 1);

    // The frame from the press point takes a and b, not the far one.
    SelectAtPointOrFrame(1, bx + 5, by + 5);
    EXPECT_EQ(world.Player(1)->NumSelectedUnits, 2);
    EXPECT_EQ(far->Selected, 0);
    MouseDragEnd(1);
    EXPECT_EQ(g_bNetDragging[1], 0);

    // Ctrl keeps the selection; a second press on a selected unit deselects it.
    g_CtrlDown[1] = 1;
    // Both units are selected at this time. With Ctrl on, the press removes a alone, where a press
    // without it would start a new selection.
    MousePressAtPoint(1, ax, ay);
    EXPECT_EQ(a->Selected, 0);
    EXPECT_EQ(b->Selected, 1);
    g_CtrlDown[1] = 0;

    // A double click selects the same type on the screen.
    const TMapRect screen{0, 0, 60 * 96, 120 * 24};
    SelectSameTypeOnScreen(1, ax, ay, screen);
    EXPECT_EQ(world.Player(1)->NumSelectedUnits, 3);

    OrderSelectionToPoint(1, 1234, 567);
    ASSERT_EQ(goOrders.size(), 1u);
    EXPECT_EQ(goOrders[0].p, 1);
    EXPECT_EQ(goOrders[0].x, 1234);
    ClearSelection(1);
    OrderSelectionToPoint(1, 1, 1);
    EXPECT_EQ(goOrders.size(), 1u) << "no selection, no order";
}

TEST_F(MapMouseTest, OrientationTurnsStandingUnitsWithoutGroups)
{
    TUnit* u = world.AddUnit(0, testworld::kRifleman, 20, 40);
    ASSERT_NE(u, nullptr);
    // The starting direction is 0, so a refused call can be told from one that turned the unit.
    u->SetOrient(0);
    u->NumWork = 3;
    AddUnitToSelection(0, u);
    // Directions run from 0 to 7, so 8 is the first invalid one.
    OrientSelection(0, 8, 300.0f); // refused
    EXPECT_EQ(u->Orient, 0);
    OrientSelection(0, 4, 300.0f);
    EXPECT_EQ(u->WantedOrient, 4);
    // The unit may face the new direction at once or have its NumWork changed to 5 first.
    // WantedOrient must be 4 in both cases.
    EXPECT_TRUE(u->Orient == 4 || u->NumWork == 5);
}

TEST_F(MapMouseTest, PickingNearTheMapsEdgesStaysOnTheMap)
{
    // Every corner and edge point: the neighbours and the lower pass leave the map and are skipped.
    const std::int32_t w = g_MapWidth * 96;
    const std::int32_t h = g_MapHeight * 24;
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1},
                               std::pair{w / 2, h - 1}, std::pair{w - 1, h / 2}}) {
        EXPECT_EQ(PickEnemyUnitAtPoint(0, x, y), nullptr);
        EXPECT_EQ(PickOwnUnitAtPoint(0, x, y), nullptr);
        // No result is checked here. The call only has to come back without reaching outside the
        // map.
        SelectAtPoint(0, x, y);
    }
    // A unit on the last rows a ground unit may stand on is found; the lower pass is off the map.
    TUnit* enemy = world.AddUnit(1, testworld::kRifleman, g_MapWidth - 4, g_MapHeight - 9);
    TUnit* own = world.AddUnit(0, testworld::kRifleman, g_MapWidth - 6, g_MapHeight - 9);
    ASSERT_TRUE(enemy && own);
    std::int32_t x = 0, y = 0;
    BodyPoint(*enemy, x, y);
    EXPECT_EQ(PickEnemyUnitAtPoint(0, x, y), enemy);
    // The own unit stands two cells to the left, and a click on the enemy's body must not reach
    // it.
    EXPECT_EQ(PickOwnUnitAtPoint(0, x, y), nullptr);
    BodyPoint(*own, x, y);
    EXPECT_EQ(PickOwnUnitAtPoint(0, x, y), own);
    // Nothing but the alliance changes, so the same unit at the same point stops being a target.
    world.SetAllies(0, 1, true);
    BodyPoint(*enemy, x, y);
    EXPECT_EQ(PickEnemyUnitAtPoint(0, x, y), nullptr) << "an ally is no enemy";
}

TEST_F(MapMouseTest, ClicksSelectOwnHousesAndDescribeForeignOnes)
{
    THouse* own = AddHouse(0, 20, 40);
    THouse* allied = AddHouse(1, 30, 60);
    const std::u16string name = u"Barracks";
    // Written after the buildings were made, and still seen by both, since they point to this one
    // type.
    std::copy(name.begin(), name.end(), houseType.m_Name);
    world.SetAllies(0, 1, true);

    // The point is searched for instead of calculated, because picking takes the ground height
    // into account.
    const auto [ownX, ownY] = PointOnCell(own->X, own->Y);
    SelectAtPoint(0, ownX, ownY);
    EXPECT_EQ(GetSingleSelectedHouse(0), own);
    EXPECT_EQ(own->Selected, 1);

    // The own building has to leave the selection first. Otherwise the null check after the allied
    // click would say nothing about that click.
    ClearSelection(0);
    const auto [allyX, allyY] = PointOnCell(allied->X, allied->Y);
    SelectAtPoint(0, allyX, allyY);
    ASSERT_EQ(messages.size(), 1u);
    // The message is checked in pieces: name, relation and hit points, the last from 90.0 of 120.
    // What stands between them is left open.
    EXPECT_NE(messages[0].find(u"Barracks, "), std::u16string::npos);
    EXPECT_NE(messages[0].find(GetResString(u"IDS_ALLY")), std::u16string::npos);
    EXPECT_NE(messages[0].find(u"(90/120)"), std::u16string::npos);
    EXPECT_EQ(GetSingleSelectedHouse(0), nullptr);

    // Another player's click describes nothing on this screen.
    SelectAtPoint(1, ownX, ownY);
    EXPECT_EQ(messages.size(), 1u);
}

// In single play no message is sent. ProcessMapMouse reads the button flags and the cursor once
// per frame and acts directly, so each step here sets the state, runs one frame and checks the
// result. The steps build on each other, and their order matters.
TEST_F(MapMouseTest, SinglePlayFrameSelectsOrdersAndQueuesPlacements)
{
    net = false;
    TUnit* a = world.AddUnit(0, testworld::kRifleman, 20, 40);
    TUnit* b = world.AddUnit(0, testworld::kRifleman, 22, 40);
    ASSERT_TRUE(a && b);
    std::int32_t ax = 0, ay = 0, bx = 0, by = 0;
    BodyPoint(*a, ax, ay);
    BodyPoint(*b, bx, by);

    // A click on a.
    SetCursor(ax, ay);
    {
        std::lock_guard lock(g_InputLock);
        g_bLButtonDown = 1;
    }
    ProcessMapMouse();
    EXPECT_EQ(a->Selected, 1);
    EXPECT_EQ(g_bLButtonDown, 0) << "the frame consumes the press";
    // The drag stays open after the press, and g_PlayerClickX keeps its start. The release below
    // uses it as the frame's first corner.
    EXPECT_EQ(g_bMapDragging, 1);
    EXPECT_EQ(g_PlayerClickX[0], ax);

    // Released past b: the frame takes both.
    SetCursor(bx + 5, by + 5);
    {
        std::lock_guard lock(g_InputLock);
        // Only the release flag is raised. The cursor has already moved, so this frame sees the
        // end of the drag.
        g_bLButtonUp = 1;
    }
    ProcessMapMouse();
    EXPECT_EQ(world.Player(0)->NumSelectedUnits, 2);
    EXPECT_EQ(g_bNetDragging[0], 0);

    // A right press orders them; in fire-at-point mode each selected unit fires.
    SetCursor(900, 1500);
    {
        std::lock_guard lock(g_InputLock);
        g_bRButtonDown = 1;
    }
    ProcessMapMouse();
    ASSERT_EQ(goOrders.size(), 1u);
    EXPECT_EQ(goOrders[0].x, 900);
    {
        std::lock_guard lock(g_InputLock);
        g_bRButtonDown = 1;
        g_CursorMode = CURSOR_MODE_FIRE_AT_POINT;
        // The order flag must arrive with each unit's fire order. Both selected units fire, and
        // the count of move orders stays at 1, so the press did not also move them.
        g_OrderFlag = 2;
    }
    ProcessMapMouse();
    EXPECT_EQ(fireOrders.size(), 2u);
    EXPECT_EQ(fireOrders[0].second, 2);
    EXPECT_EQ(goOrders.size(), 1u);

    // A pending building is queued as a record at the snapped cell point.
    {
        std::lock_guard lock(g_InputLock);
        g_PlacingHouseType = 6;
        g_bLButtonDown = 1;
    }
    // The cursor is at (1930, 987), away from a cell's exact point, so the queued x shows that it
    // was snapped.
    SetCursor(20 * 96 + 10, 41 * 24 + 3);
    ProcessMapMouse();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->commandClass, COMMAND_CLASS_OBJECTS);
    EXPECT_EQ(queued[0]->id, ORDER_ID_PLACE_HOUSE);
    EXPECT_EQ(queued[0]->params[0], 6u);
    plat::Point cell;
    GetCellFromPoint(20 * 96 + 10, 41 * 24 + 3, cell);
    // Rows are staggered by half a cell, 48 pixels. In an odd row, column 20 gives 2 * 20 * 48 =
    // 1920, in an even row (2 * 20 - 1) * 48 = 1872.
    EXPECT_EQ(queued[0]->x, static_cast<float>((2 * cell.x - (cell.y % 2 == 0 ? 1 : 0)) * 48));

    // A trench start stored by the mouse thread and a press at the same point: nothing.
    {
        std::lock_guard lock(g_InputLock);
        g_PlacingHouseType = -2;
        // Start and press share the point (700, 900), so the line would have no length. The frame
        // draws nothing but keeps the trench mode, which the next press still needs.
        g_LocalPrevClickX = g_LocalClickX = 700;
        g_LocalPrevClickY = g_LocalClickY = 900;
        g_bLButtonDown = 1;
    }
    ProcessMapMouse();
    EXPECT_EQ(trenchLines, 0);
    {
        std::lock_guard lock(g_InputLock);
        // Only x moves, so the line runs from (700, 900) to (900, 900). No new pending type is
        // set, and the one from before still counts.
        g_LocalClickX = 900;
        g_bLButtonDown = 1;
    }
    ProcessMapMouse();
    EXPECT_EQ(trenchLines, 1);
    // A drawn line ends the trench mode, and the local start is copied to the player's own
    // previous click point.
    EXPECT_EQ(g_PlacingHouseType, -1);
    EXPECT_EQ(g_PlayerPrevClickX[0], 700);

    // Rally-point mode: the press keeps the building selected, the release sets its point there.
    THouse* h = AddHouse(0, 30, 60);
    ClearSelection(0);
    SelectHouseOf(0, h);
    // The mode is armed after the selection, as the rally order needs exactly one selected
    // building.
    SetCursorMode(CURSOR_MODE_RALLY_POINT);
    SetCursor(1500, 1700);
    {
        std::lock_guard lock(g_InputLock);
        g_bLButtonDown = 1;
    }
    ProcessMapMouse();
    // A plain press at an empty spot would replace the selection. Here the building has to survive
    // until the release, which takes it as the one whose point is set.
    EXPECT_EQ(GetSingleSelectedHouse(0), h);
    {
        std::lock_guard lock(g_InputLock);
        g_bLButtonUp = 1;
    }
    ProcessMapMouse();
    ASSERT_EQ(rally.size(), 1u);
    EXPECT_EQ(rally[0].h, h);
    EXPECT_EQ(rally[0].x, 1500.0f);
    EXPECT_EQ(g_CursorMode, CURSOR_MODE_NORMAL);
}

TEST_F(MapMouseTest, CursorShowsAttackOverAnEnemy)
{
    TUnit* u = world.AddUnit(0, testworld::kRifleman, 20, 40);
    TUnit* enemy = world.AddUnit(1, testworld::kRifleman, 24, 40);
    ASSERT_TRUE(u && enemy);
    std::int32_t x = 0, y = 0;
    BodyPoint(*enemy, x, y);
    SetCursor(x, y);
    // The cursor is already over the enemy, but without a selected unit there is nobody to attack
    // with. This has to be checked before the unit is selected.
    UpdateCursorMode();
    EXPECT_EQ(g_CursorMode, CURSOR_MODE_NORMAL) << "nothing selected";
    AddUnitToSelection(0, u);
    UpdateCursorMode();
    EXPECT_EQ(g_CursorMode, CURSOR_MODE_ATTACK);
    EXPECT_EQ(g_CursorIndex, CURSOR_MODE_ATTACK);
    {
        std::lock_guard lock(g_InputLock);
        // Fire at a point is chosen by the player and waits for a click. The frame's update must
        // not replace it with the attack cursor, even though the mouse is still over the enemy.
        g_CursorMode = CURSOR_MODE_FIRE_AT_POINT;
    }
    UpdateCursorMode();
    EXPECT_EQ(g_CursorMode, CURSOR_MODE_FIRE_AT_POINT) << "an armed mode is left alone";
    SetCursorMode(CURSOR_MODE_NORMAL);
}

} // namespace

} // namespace map_mouse_test
