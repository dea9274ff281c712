/*
 * Drives the mouse input code through global state in three settings: raw records fed to the
 * handler with recording service stubs, cursor redraws checked pixel by pixel on a small surface,
 * and full starts and stops with a real thread and picture files. Records change the shared
 * button, click and cursor globals; a batch then clamps the position and redraws the cursor.
 * Because those globals outlive a test, each fixture resets them before and after. Code that
 * touches them while the mouse thread runs, or that calls the record handler, holds g_InputLock.
 */
#include "devices/mouse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/error_log.h"
#include "cursors.h"
#include "devices/display.h"
#include "game/wiring_world.h"
#include "net/net_events.h"
#include "platform/paths.h"
#include "platform/texture.h"
#include "sample_data.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "scene/placement_preview.h"
#include "test_support.h"
#include "ui/ingame/map_mouse.h"
#include "ui/menus.h"
#include "ui/widgets/window_stack.h"
#include "world/players/command.h"
#include "world/players/strateg.h"

namespace mouse_test {

namespace {

// What the record handler asked of the other subsystems, in order.
std::vector<std::string> g_Calls;
// Copies of the command items handed to the queue service, kept so that a test can inspect them
// after the items themselves are gone.
std::vector<THeapItem> g_Queued;
// These two are the answers the stubbed services give, so a test chooses them freely and
// independently of where the cursor stands.
bool g_OverInterface = false;
bool g_InMiniMap = false;

void Record(const char* name)
{
    g_Calls.emplace_back(name);
}

// The initializers are positional, so their order must match the members of TMouseServices. The
// posting stubs only note their name in g_Calls, which lets a test compare both which calls were
// made and in what order. The orientation stub returns a fixed 5 that can be recognised later in a
// queued item.
const TMouseServices kRecording = {
    [] { return g_NetMode >= 2 && g_NetMode <= 4; },
    [] { return g_OverInterface; },
    [](std::int32_t, std::int32_t) { return g_InMiniMap; },
    [](std::uint8_t flag) { Record(flag == 0 ? "ProcessMiniMap(0)" : "ProcessMiniMap(1)"); },
    [](std::uint16_t type) { g_Calls.push_back("ReleaseHousePhaseGraphic(" + std::to_string(type) + ")"); },
    [] { Record("PostDragEndCommand"); },
    [] { Record("PostMapClickCommand"); },
    [] { Record("PostMapOrderCommand"); },
    [] { Record("PostOrientationCommand"); },
    [](float, float, float, float) -> std::uint8_t { return 5; },
    [](TStrateg*, THeapItem* item) {
        // The handler passes ownership of a heap item, so the stub has to copy it before deleting
        // it.
        g_Queued.push_back(*item);
        delete item;
    },
};

// Puts the handler's globals into a known single-play state with no menu, no placement and no
// pause. It leaves the hooks, the services and the screen size alone, so a fixture that changes
// those must set or restore them itself.
void ResetMouseState()
{
    g_MouseX = g_MouseY = g_PrevMouseX = g_PrevMouseY = 0;
    g_bLButtonDown = g_bLButtonUp = g_bLButtonHeld = 0;
    g_bRButtonDown = g_bRButtonUp = g_bRButtonHeld = 0;
    g_bDoubleClick = 0;
    g_bLQuickClick = g_bLQuickClickOnMap = g_bRQuickClick = 0;
    g_LastLPressTime = 0;
    g_bMouseMoved = g_bLPressOnMap = g_bLPressOnMiniMap = g_bMapDragging = 0;
    g_ClickMapX = g_ClickMapY = g_RPressMapX = g_RPressMapY = 0;
    for (int i = 0; i < 8; ++i) {
        g_PlayerClickX[i] = g_PlayerClickY[i] = g_PlayerPrevClickX[i] = g_PlayerPrevClickY[i] = 0;
        g_bNetDragging[i] = 0;
    }
    g_LocalClickX = g_LocalClickY = g_LocalPrevClickX = g_LocalPrevClickY = 0;
    g_NetDragCorner = {};
    g_NetDragCount = 0;
    g_CursorMapX = g_CursorMapY = 0;
    g_ViewX = g_ViewY = 0;
    g_ViewPixelX = g_ViewPixelY = 0;
    // -1 is the value for no placement, the same one a cancelled placement goes back to. Zero
    // would count as a type here.
    g_PlacingHouseType = -1;
    g_NetMode = 0;
    g_bPaused = 0;
    g_MainMenuWindow = nullptr;
    g_bMiniMapShown = 1;
    g_InputToGame = 1;
    g_bCursorVisible = 1;
    g_CursorIndex = 0;
    // The local player is 2 rather than 0, so a handler that used the wrong index into the
    // per-player arrays would show up in the checks of element 2.
    MyPlayer = 2;
    MyStrateg = nullptr;
    kadr_now = 0;
    g_Calls.clear();
    g_Queued.clear();
    g_OverInterface = false;
    g_InMiniMap = false;
}

// A negative delta travels through the unsigned data field as its two's complement and wraps back
// when added. For example, -10 is stored as 0xFFFFFFF6, and a cursor at 50 ends at 40.
plat::MouseRecord Move(std::uint32_t offset, std::int32_t delta)
{
    return {offset, static_cast<std::uint32_t>(delta), 0, 0};
}

// Only the pressed bit tells a press from a release. The time matters to the double-click rule
// alone, so the other tests leave it at 0.
plat::MouseRecord Button(std::uint32_t offset, bool pressed, std::uint32_t time = 0)
{
    return {offset, pressed ? plat::kMouseButtonPressed : 0u, time, 0};
}

const plat::MouseRecord LPress = Button(plat::kMouseOfsButton0, true);
const plat::MouseRecord LRelease = Button(plat::kMouseOfsButton0, false);
const plat::MouseRecord RPress = Button(plat::kMouseOfsButton1, true);
const plat::MouseRecord RRelease = Button(plat::kMouseOfsButton1, false);

// The record handler with recording stand-ins for the other subsystems.
class MouseRecords : public ::testing::Test {
protected:
    // Sets a 1024 by 768 screen and three selected units, so that a right drag has something to
    // orient. MyStrateg stays null until a test points it at the fixture's strateg.
    void SetUp() override
    {
        ResetMouseState();
        g_MouseServices = kRecording;
        g_ScreenWidth = 1024;
        g_ScreenHeight = 768;
        // The minimap's corner works out at (811, 555), which places the point (900, 700) used by
        // several tests inside it.
        g_MiniMapLeft = 1024 - 213;
        g_MiniMapTop = 768 - 213;
        strateg.NumSelectedUnits = 3;
    }
    void TearDown() override
    {
        // SetUp does not set the hooks, so a test that empties them relies on this line to give
        // the next test the wired ones.
        g_MouseHooks = WiredMouseHooks();
        g_MouseServices = WiredMouseServices();
        ResetMouseState();
    }

    // Runs the records through the handler under a single lock, as one uninterrupted series. It
    // goes around MouseThreadBatch, so nothing here clamps the position or draws the cursor.
    void Feed(std::initializer_list<plat::MouseRecord> records)
    {
        std::lock_guard lock(g_InputLock);
        for (const auto& r : records)
            HandleMouseRecord(r);
    }

    TStrateg strateg;
};

} // namespace

// The sum of a batch is clamped, not each step. From 500, +600 and -100 give 1100 and then 1000;
// clamping each step would stop at 1020 and end at 920. Likewise 10 - 50 + 30 is -10 and ends at
// 0, where a clamp per step would give 30.
TEST_F(MouseRecords, ThePositionIsClampedOncePerBatch)
{
    struct Case {
        std::int32_t start;
        std::vector<std::int32_t> moves;
        std::int32_t expected;
    };
    // Width 1024: the cursor stops at 1020, four pixels short of the edge.
    const Case cases[] = {
        {500, {600, -100}, 1000}, // the batch saw 1100 and came back inside
        {500, {900}, 1020},
        {10, {-50}, 0},
        {10, {-50, 30}, 0},       // -40 + 30 is still outside
        {1020, {3}, 1020},
    };
    auto input = plat::InputSystem::Create();
    ASSERT_TRUE(input);
    auto mouse = input->CreateMouse();
    ASSERT_TRUE(mouse);
    mouse->Acquire();
    // The global only borrows the device, which the local pointer owns, so it is cleared again
    // before the test returns. No thread is started: MouseThreadBatch drains the queue on the
    // test's own thread.
    g_pMouseDevice = mouse.get();
    for (const Case& c : cases) {
        g_MouseX = c.start;
        g_MouseY = 700;
        for (std::int32_t d : c.moves)
            mouse->AddMotion(d, 0, 1);
        mouse->AddMotion(0, 100, 1); // and the height: 800 -> 764
        MouseThreadBatch();
        EXPECT_EQ(g_MouseX, c.expected) << "start " << c.start;
        EXPECT_EQ(g_MouseY, 764);
        EXPECT_EQ(g_PrevMouseX, c.start) << "the batch starts where the cursor was drawn";
    }
    g_pMouseDevice = nullptr;
}

// A press and its release that both come before the frame (a touchpad tap, a click within one
// frame) keep the press for the frame as a quick click; a press after it makes it a held press.
TEST_F(MouseRecords, APressReleasedBeforeTheFrameTookItStaysAQuickClick)
{
    struct Expect {
        std::uint8_t lDown, lUp, lQuick, lQuickOnMap, rDown, rUp, rQuick;
    };
    // Traced for a left click on the map: the press sets lDown, and the release finds it still
    // set, so it clears it and sets lUp and lQuick. A further press clears those two and sets
    // lDown again, while a record of the other button clears the left events altogether.
    const struct {
        const char* name;
        bool overInterface;
        std::vector<plat::MouseRecord> records;
        Expect e;
    } cases[] = {
        {"left click on the map", false, {LPress, LRelease}, {0, 1, 1, 1, 0, 0, 0}},
        {"left click on the interface", true, {LPress, LRelease}, {0, 1, 1, 0, 0, 0, 0}},
        {"click, then a held press", false, {LPress, LRelease, LPress}, {1, 0, 0, 0, 0, 0, 0}},
        {"two clicks are one", false, {LPress, LRelease, LPress, LRelease}, {0, 1, 1, 1, 0, 0, 0}},
        {"right click", false, {RPress, RRelease}, {0, 0, 0, 0, 0, 1, 1}},
        {"a right record ends the left click", false, {LPress, LRelease, RPress}, {0, 0, 0, 1, 1, 0, 0}},
        {"a left record ends the right click", false, {RPress, RRelease, LPress}, {1, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a reset, flags left by the previous case would decide whether the next release
        // counts as a quick click.
        ResetMouseState();
        g_OverInterface = c.overInterface;
        {
            std::lock_guard lock(g_InputLock);
            for (const auto& r : c.records)
                HandleMouseRecord(r);
        }
        EXPECT_EQ(g_bLButtonDown, c.e.lDown);
        EXPECT_EQ(g_bLButtonUp, c.e.lUp);
        EXPECT_EQ(g_bLQuickClick, c.e.lQuick);
        // The on-map flag has a meaning only together with the quick click. When a right press
        // ends the left click, the flag may keep its old 1, so it is not compared then.
        if (c.e.lQuick)
            EXPECT_EQ(g_bLQuickClickOnMap, c.e.lQuickOnMap);
        EXPECT_EQ(g_bRButtonDown, c.e.rDown);
        EXPECT_EQ(g_bRButtonUp, c.e.rUp);
        EXPECT_EQ(g_bRQuickClick, c.e.rQuick);
    }
    // Taking the press leaves the click's release waiting for the next consumer.
    Feed({LPress, LRelease});
    {
        // TakeLeftPress changes flags that the mouse thread also writes, so it is called with the
        // lock held.
        std::lock_guard lock(g_InputLock);
        TakeLeftPress();
    }
    EXPECT_EQ(g_bLQuickClick, 0);
    EXPECT_EQ(g_bLButtonUp, 1);
}

// A pointer that tells where it points (the system pointer over the window, a tablet, a remote
// machine's pointer) puts the cursor there; relative motion still adds to wherever it is. The
// batch clamps both alike.
TEST_F(MouseRecords, PositionRecordsPutTheCursorWhereThePointerIs)
{
    auto input = plat::InputSystem::Create();
    ASSERT_TRUE(input);
    auto mouse = input->CreateMouse();
    ASSERT_TRUE(mouse);
    mouse->Acquire();
    g_pMouseDevice = mouse.get();
    // With a view origin other than zero, the map point differs from the screen point. It must
    // also follow the clamped position: x = 5000 is held at 1020, which gives the map point 960 +
    // 1020 = 1980.
    g_ViewPixelX = 960;
    g_ViewPixelY = 480;
    const struct {
        std::int32_t x, y, dx, dy, expectX, expectY;
    } cases[] = {
        {640, 400, 0, 0, 640, 400},
        {640, 400, -40, 10, 600, 410},
        {5000, -30, 0, 0, 1020, 0}, // outside the picture: held at the edges
        {-1, 767, 0, 0, 0, 764},
    };
    for (const auto& c : cases) {
        // Starting from 10 rather than 0 separates placing from adding: a position of 640 taken as
        // a relative motion would end at 650.
        g_MouseX = 10;
        g_MouseY = 10;
        mouse->AddPosition(c.x, c.y, 1);
        if (c.dx != 0 || c.dy != 0)
            mouse->AddMotion(c.dx, c.dy, 2);
        MouseThreadBatch();
        EXPECT_EQ(g_MouseX, c.expectX) << c.x << "," << c.y;
        EXPECT_EQ(g_MouseY, c.expectY) << c.x << "," << c.y;
        EXPECT_EQ(g_CursorMapX, 960 + c.expectX);
        EXPECT_EQ(g_CursorMapY, 480 + c.expectY);
    }
    EXPECT_EQ(g_bMouseMoved, 1);
    g_pMouseDevice = nullptr;
}

TEST_F(MouseRecords, DoubleClickNeedsASecondLeftPressWithin300Ms)
{
    const struct {
        std::uint32_t gap;
        std::uint8_t expected;
    } cases[] = {{299, 1}, {300, 0}, {0, 1}, {5000, 0}};
    for (const auto& c : cases) {
        // This time lies 256 ms before the 32-bit counter wraps. With a gap of 299 the second
        // press carries the time 43, and 43 - 0xFFFFFF00 in unsigned arithmetic is 299 again,
        // still under the limit. A signed or widened comparison would lose this.
        const std::uint32_t first = 0xFFFFFF00u; // the unsigned difference survives the wrap
        Feed({Button(plat::kMouseOfsButton0, true, first), LRelease,
            Button(plat::kMouseOfsButton0, true, first + c.gap)});
        // There is no reset between the cases, so the 1 left by the gap of 299 must be gone after
        // the gap of 300. The flag describes the latest left press and does not stick.
        EXPECT_EQ(g_bDoubleClick, c.expected) << "gap " << c.gap;
        EXPECT_EQ(g_LastLPressTime, first + c.gap);
    }
    // Two presses 100 ms apart count even without a release between them, because only the press
    // times are compared.
    Feed({Button(plat::kMouseOfsButton0, true, 100), Button(plat::kMouseOfsButton0, true, 200)});
    ASSERT_EQ(g_bDoubleClick, 1);
    Feed({RRelease});
    EXPECT_EQ(g_bDoubleClick, 0) << "any right-button record clears it";
}

TEST_F(MouseRecords, ButtonFlagsAndClickPointsOfSinglePlay)
{
    g_OverInterface = false;
    // The cursor itself is still at (0, 0), outside the minimap's rectangle. The service's answer
    // alone sets the minimap press flag, while the view jump depends on the cursor position, so no
    // call is recorded below.
    g_InMiniMap = true;
    g_CursorMapX = 300;
    g_CursorMapY = 200;
    g_InputToGame = 1;
    Feed({LPress});
    EXPECT_EQ(g_bLButtonDown, 1);
    EXPECT_EQ(g_bLButtonHeld, 1);
    EXPECT_EQ(g_bLPressOnMap, 1);
    EXPECT_EQ(g_bLPressOnMiniMap, 1);
    // Only the frame's window input decides whether a click is the game's.
    EXPECT_EQ(g_InputToGame, 1);
    EXPECT_EQ(g_ClickMapX, 300);
    EXPECT_EQ(g_LocalClickX, 300);
    EXPECT_TRUE(g_Calls.empty());

    // Pretends that a map drag is under way, to see the release end it.
    g_bMapDragging = 1;
    g_CursorMapX = 350;
    Feed({LRelease});
    EXPECT_EQ(g_bLButtonDown, 0);
    EXPECT_EQ(g_bLButtonUp, 1);
    EXPECT_EQ(g_bLButtonHeld, 0);
    EXPECT_EQ(g_bMapDragging, 0);
    EXPECT_EQ(g_bLPressOnMap, 0);
    EXPECT_EQ(g_bLPressOnMiniMap, 0);
    // Each click point pushes the one before it into the previous slot. The press stored 300 and
    // the release stored 350, so after a drag the pair holds its two ends.
    EXPECT_EQ(g_LocalPrevClickX, 300);
    EXPECT_EQ(g_LocalClickX, 350);
    EXPECT_EQ(g_PlayerClickX[2], 0) << "the players' press points belong to the order handlers";
    EXPECT_EQ(g_PlayerPrevClickX[2], 0);

    g_CursorMapX = 400;
    Feed({RPress});
    EXPECT_EQ(g_bRButtonDown, 1);
    EXPECT_EQ(g_bRButtonHeld, 1);
    EXPECT_EQ(g_bLButtonUp, 0) << "a right record clears the left events";
    EXPECT_EQ(g_RPressMapX, 400);
    Feed({LPress});
    EXPECT_EQ(g_bRButtonDown, 0) << "a left record clears the right events";

    // With a front menu open the press leaves the map and minimap flags alone.
    static int menu;
    // Only the fact that the pointer is not null matters. It does not refer to a real container,
    // so the handler must not look inside it.
    g_MainMenuWindow = reinterpret_cast<TContainer*>(&menu);
    g_bLPressOnMap = 0;
    Feed({LRelease, LPress});
    EXPECT_EQ(g_bLPressOnMap, 0);
}

// The limit is strict and applies to the length of the drag, not to each axis. A drag of (60, 80)
// is exactly 100 long and does nothing, while (61, 80) has a squared length of 10121, about 100.6,
// and orients the selection.
TEST_F(MouseRecords, ARightDragOrientsTheSelectionOnlyBeyond100MapPixels)
{
    MyStrateg = &strateg;
    kadr_now = 50;
    const struct {
        std::int32_t dx, dy;
        std::uint16_t selected;
        bool queued;
    } cases[] = {
        {100, 0, 3, false},
        {101, 0, 3, true},
        {60, 80, 3, false}, // exactly 100 on the diagonal
        {61, 80, 3, true},
        {-101, 0, 3, true},
        {300, 0, 0, false}, // nothing selected
    };
    for (const auto& c : cases) {
        g_Queued.clear();
        strateg.NumSelectedUnits = c.selected;
        g_CursorMapX = 1000;
        g_CursorMapY = 500;
        // The press stores (1000, 500) as the start of the drag. The release measures from there,
        // so each case needs its own press.
        Feed({RPress});
        EXPECT_TRUE(g_Queued.empty()) << "a press has no drag";
        g_CursorMapX += c.dx;
        g_CursorMapY += c.dy;
        Feed({RRelease});
        EXPECT_EQ(g_bRButtonUp, 1);
        ASSERT_EQ(g_Queued.size(), c.queued ? 1u : 0u) << c.dx << "," << c.dy;
        if (c.queued) {
            const THeapItem& item = g_Queued[0];
            EXPECT_EQ(item.commandClass, 4);
            EXPECT_EQ(item.id, 54);
            EXPECT_EQ(item.x, 5.0f) << "the direction from the orientation service";
            // The item's y carries the length of the drag and its x the direction, so neither is a
            // map position in this command.
            EXPECT_FLOAT_EQ(item.y, std::sqrt(static_cast<float>(c.dx * c.dx + c.dy * c.dy)));
            EXPECT_EQ(item.cikl, 51u) << "for the next command cycle";
        }
    }
    // In single play the order goes into the local queue as an item and no network command is
    // posted.
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(MouseRecords, ARightReleaseWhilePlacingOnlyCancelsThePlacement)
{
    MyStrateg = &strateg;
    for (std::uint8_t mode : {0, 3}) {
        g_NetMode = mode;
        g_Calls.clear();
        g_Queued.clear();
        g_PlacingHouseType = 12;
        g_CursorMapX = 0;
        Feed({RPress});
        // In network play the press may already have posted an order. Clearing the list leaves
        // only what the release does.
        g_Calls.clear();
        g_CursorMapX = 500; // a long drag, which would otherwise orient the selection
        // No cursor point in this test is -1, so the value shows whether the release went on to
        // store a click point.
        g_ClickMapX = -1;
        Feed({RRelease});
        EXPECT_EQ(g_PlacingHouseType, -1);
        // The release is used up by the cancel. A frame that still saw it could treat the same
        // click as an order.
        EXPECT_EQ(g_bRButtonUp, 0);
        EXPECT_EQ(g_bRButtonHeld, 0);
        EXPECT_EQ(g_ClickMapX, -1) << "nothing after the cancel";
        // The call carries 12, the type from before the cancel, so the handler must read it before
        // -1 overwrites it. Both modes give the same single call.
        EXPECT_EQ(g_Calls, std::vector<std::string>{"ReleaseHousePhaseGraphic(12)"}) << "mode " << int(mode);
        EXPECT_TRUE(g_Queued.empty());
    }
}

TEST_F(MouseRecords, TheFirstClickOfATrenchLineSetsBothEnds)
{
    for (std::uint8_t mode : {0, 3}) {
        g_NetMode = mode;
        g_Calls.clear();
        g_PlacingHouseType = -2;
        // This marker says that the line has no start yet. The 7 beside it is a stale click point:
        // an ordinary click would push it into the previous slot, but the first click of a line
        // must not let it through.
        g_LocalPrevClickX = NO_LINE_START;
        g_LocalClickX = 7;
        g_CursorMapX = 640;
        g_CursorMapY = 320;
        Feed({LPress});
        EXPECT_EQ(g_LocalClickX, 640);
        EXPECT_EQ(g_LocalPrevClickX, 640);
        EXPECT_EQ(g_LocalClickY, 320);
        EXPECT_EQ(g_LocalPrevClickY, 320);
        EXPECT_EQ(g_PlayerClickX[2], 0);
        // A press in network play normally posts a map click. The press that starts a line only
        // sets the local points, so even mode 3 records no call.
        EXPECT_TRUE(g_Calls.empty()) << "mode " << int(mode);
        // With the start point set, the next click is an ordinary one.
        g_CursorMapX = 700;
        Feed({LRelease});
        EXPECT_EQ(g_LocalPrevClickX, 640);
        // In mode 0 the release shifts the points in the ordinary way: 640 moves to the previous
        // slot and 700 becomes the current one. In mode 3 both ends stay at 640.
        EXPECT_EQ(g_LocalClickX, mode == 0 ? 700 : 640) << "network play leaves the points to its orders";
    }
}

TEST_F(MouseRecords, NetworkPlayPostsTheOrdersOfEachButtonRecord)
{
    struct Case {
        std::uint8_t netMode;
        plat::MouseRecord record;
        std::vector<std::string> calls;
    };
    // Modes 3 and 4 post one order for a button record, and a different one for each of the four
    // left and right events. Mode 2 counts as network play for the service above but posts
    // nothing, and the middle button and the wheel post nothing in mode 3.
    const Case cases[] = {
        {0, LPress, {}},
        {0, LRelease, {}},
        {0, RPress, {}},
        {0, RRelease, {}},
        {3, LPress, {"PostMapClickCommand"}},
        {3, LRelease, {"PostDragEndCommand"}},
        {3, RPress, {"PostMapOrderCommand"}},
        {3, RRelease, {"PostOrientationCommand"}},
        {4, LPress, {"PostMapClickCommand"}},
        {4, RRelease, {"PostOrientationCommand"}},
        {2, LPress, {}},
        {2, LRelease, {}},
        {2, RPress, {}},
        {2, RRelease, {}},
        {3, Button(plat::kMouseOfsButton2, true), {}},
        {3, Move(plat::kMouseOfsWheel, 120), {}},
    };
    MyStrateg = &strateg;
    // Button state carries over from case to case. In mode 0 the right press stores 2000 as the
    // start, so the right release after it is a drag of length 0 and queues nothing.
    for (const Case& c : cases) {
        g_Calls.clear();
        g_Queued.clear();
        g_NetMode = c.netMode;
        g_CursorMapX = 2000; // a long right drag, if anything were to look at it
        Feed({c.record});
        EXPECT_EQ(g_Calls, c.calls) << "mode " << int(c.netMode) << " offset " << c.record.offset << " data "
                                    << c.record.data;
        EXPECT_TRUE(g_Queued.empty()) << "single play orients only after a right press";
    }
    // In network play the click points stay with the network orders.
    g_NetMode = 3;
    // A marker that no click can produce: it must survive the press, because the handler itself
    // does not write the players' points.
    g_PlayerClickX[2] = -5;
    Feed({LPress});
    EXPECT_EQ(g_PlayerClickX[2], -5);
}

TEST_F(MouseRecords, MovementFlagsDragCornerAndMiniMapDragByMode)
{
    g_ViewX = 10;
    g_ViewY = 20;
    // The pixel origin is the view position times 96 across and 24 down, here (960, 480). After
    // the first move, the cursor at (105, 50) therefore points at (1065, 530) on the map.
    g_ViewPixelX = 10 * 96;
    g_ViewPixelY = 20 * 24;
    g_MouseX = 100;
    g_MouseY = 50;

    Feed({Move(plat::kMouseOfsX, 5)});
    EXPECT_EQ(g_bMouseMoved, 1);
    EXPECT_EQ(g_CursorMapX, 10 * 96 + 105) << "the cursor's map point follows the cursor";
    EXPECT_EQ(g_CursorMapY, 20 * 24 + 50);

    // A network frame drag moves the drag corner instead.
    g_NetMode = 3;
    // The flag is set for player 2, the local player, which is also the number the drag corner has
    // to carry.
    g_bNetDragging[2] = 1;
    g_bMouseMoved = 0;
    Feed({Move(plat::kMouseOfsY, -10), Move(plat::kMouseOfsX, 1)});
    EXPECT_EQ(g_bMouseMoved, 0);
    // The count goes up with each record, while the corner keeps only the latest point. After both
    // moves the cursor is at (106, 40), which gives the corner (1066, 520).
    EXPECT_EQ(g_NetDragCount, 2u);
    EXPECT_EQ(g_NetDragCorner.player, 2);
    EXPECT_EQ(g_NetDragCorner.x, 10 * 96 + 106);
    EXPECT_EQ(g_NetDragCorner.y, 20 * 24 + 40);
    EXPECT_TRUE(g_Calls.empty());

    // ... or ends it while a site is being chosen.
    g_PlacingHouseType = 4;
    Feed({Move(plat::kMouseOfsX, 1)});
    EXPECT_EQ(g_Calls, std::vector<std::string>{"PostDragEndCommand"});
    EXPECT_EQ(g_NetDragCount, 2u);

    // The lobby only flags the move.
    g_Calls.clear();
    g_NetMode = 2;
    Feed({Move(plat::kMouseOfsX, 1)});
    EXPECT_EQ(g_bMouseMoved, 1);
    EXPECT_TRUE(g_Calls.empty());

    // A left press in the minimap drags the view while the cursor stays strictly inside.
    g_NetMode = 3;
    g_bMouseMoved = 0;
    // Set directly instead of through a press, so that the calls recorded here come from the
    // movement alone.
    g_bLPressOnMiniMap = 1;
    g_MouseX = 900;
    g_MouseY = 700;
    Feed({Move(plat::kMouseOfsX, 1)});
    EXPECT_EQ(g_Calls.back(), "ProcessMiniMap(0)");
    EXPECT_EQ(g_bMouseMoved, 0);
    g_Calls.clear();
    g_MouseX = 1024 - 13;
    Feed({Move(plat::kMouseOfsX, 1)}); // now at width - 12: outside
    EXPECT_TRUE(g_Calls.empty());
    g_MouseX = 900;
    g_bPaused = 1;
    Feed({Move(plat::kMouseOfsX, 1)});
    EXPECT_TRUE(g_Calls.empty());
}

// Without the interface's hooks the thread still keeps the raw records (the hooks' calls are
// skipped with a line in the log, never made through an empty slot), and nothing of the map follows.
TEST_F(MouseRecords, EmptyHooksLeaveTheRawRecordsAlone)
{
    MyStrateg = &strateg;
    g_MouseX = 900;
    g_MouseY = 700;
    g_PlacingHouseType = 12;
    // With every slot empty the handler can update only what it owns: the position and the button
    // flags.
    g_MouseHooks = {};
    Feed({Move(plat::kMouseOfsX, 5), LPress, LRelease, RPress, Move(plat::kMouseOfsX, 300), RRelease});
    EXPECT_EQ(g_MouseX, 1205) << "the batch, not the record, clamps";
    EXPECT_EQ(g_bLQuickClick, 0) << "the right press ended the left click";
    EXPECT_EQ(g_bRButtonUp, 1) << "no interface took the release for a placement";
    // A move between the press and the release does not end a quick click. Only button records do,
    // so even 300 pixels of travel leave this one standing.
    EXPECT_EQ(g_bRQuickClick, 1);
    EXPECT_EQ(g_PlacingHouseType, 12);
    EXPECT_EQ(g_CursorMapX, 0);
    EXPECT_EQ(g_ClickMapX, 0);
    EXPECT_EQ(g_bMouseMoved, 0);
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_TRUE(g_Queued.empty());
}

TEST_F(MouseRecords, ALeftPressInTheMiniMapAsksForAViewJump)
{
    g_MouseX = 900;
    g_MouseY = 700;
    // The stubbed minimap answer is false here, and still the jump is asked for: the handler
    // compares the cursor with the minimap's rectangle and checks that the minimap is shown.
    Feed({LPress});
    EXPECT_EQ(g_Calls, std::vector<std::string>{"ProcessMiniMap(0)"});
    g_Calls.clear();
    g_bMiniMapShown = 0;
    Feed({LPress});
    EXPECT_TRUE(g_Calls.empty());
}

// --- the cursor on the front surface ------------------------------------------------------------

namespace {

constexpr std::uint16_t kKey = 0xF81F; // magenta in 565
constexpr int kScreenW = 160;
constexpr int kScreenH = 120;
constexpr int kCursorW = 12;
constexpr int kCursorH = 10;

std::uint16_t Background(int x, int y)
{
    // Setting the low bit makes the background values odd, while the two colours the cursor draws
    // are even, so a leftover cursor pixel cannot pass for background. At (50, 40) the sum is
    // 40630, or 0x9EB6, and becomes 0x9EB7. Values also change from pixel to pixel, so a copy
    // shifted by one pixel is noticed.
    return static_cast<std::uint16_t>((x * 31 + y * 977) & 0xFFFF) | 1u; // never the key
}

// The cursor: a frame of colour 0x0001 with a transparent middle and a solid core.
std::uint16_t CursorPixel(int x, int y)
{
    if (x == 0 || y == 0 || x == kCursorW - 1 || y == kCursorH - 1)
        return 0x0002;
    // The core covers x from 4 to 7 and y from 3 to 6. The key pixels between it and the border
    // form a ring through which the background has to show.
    if (x >= 4 && x < 8 && y >= 3 && y < 7)
        return 0x0004;
    return kKey;
}

// Builds by hand the surfaces that RedrawCursor works with and starts from the state a present
// leaves. RedrawCursor trusts that the save-under matches the old cursor position, so this state
// has to be right before the first move.
class CursorOnFront : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMouseState();
        front = std::make_unique<plat::Surface>(kScreenW, kScreenH, plat::PixelFormat::RGB565);
        cursor = std::make_unique<plat::Surface>(kCursorW, kCursorH, plat::PixelFormat::RGB565);
        cursor->SetColorKey(kKey);
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x)
                front->Pixels().Row16(y)[x] = Background(x, y);
        for (int y = 0; y < kCursorH; ++y)
            for (int x = 0; x < kCursorW; ++x)
                cursor->Pixels().Row16(y)[x] = CursorPixel(x, y);
        // The table only borrows the fixture's surface. TearDown therefore sets the slot to null,
        // while the save-under and union surfaces are released through the platform.
        g_pCursorSurf[0] = cursor.get();
        g_CursorWidth = kCursorW;
        g_CursorHeight = kCursorH;
        g_CursorRect = {0, 0, kCursorW, kCursorH};
        g_pSurfUnderCursor = CreateOffscreenSurface(kCursorW, kCursorH, kKey, true);
        // Twice the cursor's size is enough for any overlapping move: two such cursors are at most
        // 11 columns and 9 rows apart, so the rectangle around both is at most 23 by 19 and fits
        // in 24 by 20.
        g_pCursorUnionSurf = CreateOffscreenSurface(kCursorW * 2, kCursorH * 2, kKey, true);
        ASSERT_TRUE(g_pSurfUnderCursor && g_pCursorUnionSurf);
        // What a present leaves: the background under the cursor saved, the cursor drawn.
        PlaceLikeAPresent(50, 40);
    }
    void TearDown() override
    {
        g_pCursorSurf[0] = nullptr;
        plat::ReleaseSurface(g_pSurfUnderCursor);
        plat::ReleaseSurface(g_pCursorUnionSurf);
        ResetMouseState();
    }

    void PlaceLikeAPresent(int x, int y)
    {
        g_MouseX = x;
        g_MouseY = y;
        // The rectangle is cut at the screen's right and bottom edges, so the copy does not read
        // beyond the surface.
        const plat::Rect r{x, y, std::min(x + kCursorW, kScreenW), std::min(y + kCursorH, kScreenH)};
        // The background has to be saved before the cursor is drawn. In the other order the cursor
        // would be saved as background and left behind by the next move.
        BltSurface(g_pSurfUnderCursor, front.get(), &r, 0, 0, false);
        BltSurface(front.get(), cursor.get(), &g_CursorRect, x, y, true);
    }

    void MoveTo(int x, int y)
    {
        // RedrawCursor needs the position at which the cursor was last drawn, to put the
        // background back there. It is therefore kept before the new position overwrites it.
        g_PrevMouseX = g_MouseX;
        g_PrevMouseY = g_MouseY;
        g_MouseX = x;
        g_MouseY = y;
        RedrawCursor(front.get());
    }

    // The screen shows the background with the cursor at (g_MouseX, g_MouseY), and the save-under
    // holds the background under it.
    void ExpectConsistent(const char* what)
    {
        // Errors are counted and reported once, as an assertion for each of the 19200 pixels could
        // bury the result. Save-under pixels that lie off the screen are not compared, since they
        // have no background.
        int screenErrors = 0;
        int underErrors = 0;
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x) {
                const int cx = x - g_MouseX;
                const int cy = y - g_MouseY;
                std::uint16_t expected = Background(x, y);
                if (cx >= 0 && cy >= 0 && cx < kCursorW && cy < kCursorH) {
                    if (CursorPixel(cx, cy) != kKey)
                        expected = CursorPixel(cx, cy);
                    if (g_pSurfUnderCursor->Pixels().Row16(cy)[cx] != Background(x, y))
                        ++underErrors;
                }
                if (front->Pixels().Row16(y)[x] != expected)
                    ++screenErrors;
            }
        EXPECT_EQ(screenErrors, 0) << what << " at " << g_MouseX << "," << g_MouseY;
        EXPECT_EQ(underErrors, 0) << what << " at " << g_MouseX << "," << g_MouseY;
    }

    std::unique_ptr<plat::Surface> front;
    std::unique_ptr<plat::Surface> cursor;
};

} // namespace

TEST_F(CursorOnFront, TheSaveUnderFollowsOverlappingAndDisjointMoves)
{
    ExpectConsistent("start");
    // Each move starts where the last one ended, so the order matters and an error in the
    // save-under carries into later moves. Two positions overlap when they differ by less than 12
    // across and less than 10 down: from y = 38 to 47 is 9, which leaves one shared row, and from
    // x = 50 to 62 is 12, which leaves none.
    const struct {
        int x, y;
        const char* what;
    } moves[] = {
        {53, 42, "short move down-right"},
        {50, 38, "short move up-left"},
        {50, 38 + kCursorH - 1, "overlap by one row"},
        {50 + kCursorW, 47, "just disjoint to the right"},
        {10, 100, "far jump"},
        {kScreenW - 4, kScreenH - 4, "into the clamped corner"},
        {kScreenW - 9, kScreenH - 6, "short move inside the corner, clipped"},
        {kScreenW - 4, 30, "disjoint, clipped at the right edge"},
        {0, 0, "to the origin"},
        {3, 2, "short move from the origin"},
    };
    for (const auto& m : moves) {
        MoveTo(m.x, m.y);
        ExpectConsistent(m.what);
    }
}

TEST_F(CursorOnFront, CursorKindsWithoutAPictureDrawOnlyTheBackground)
{
    // Slot 8 has no surface in this fixture, and a normal start leaves it empty too. The redraw
    // must still restore the old place and save the new one, or the move to (80, 80) below would
    // paint stale background.
    g_CursorIndex = 8;
    MoveTo(52, 41);
    int visibleCursorPixels = 0;
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x)
            visibleCursorPixels += front->Pixels().Row16(y)[x] != Background(x, y);
    EXPECT_EQ(visibleCursorPixels, 0);
    g_CursorIndex = 0;
    MoveTo(80, 80); // the save-under is still right: the cursor comes back cleanly
    ExpectConsistent("back to a picture");
}

TEST_F(CursorOnFront, TheThreadMovesButDoesNotDrawAnInvisibleCursor)
{
    auto input = plat::InputSystem::Create();
    ASSERT_TRUE(input);
    auto mouse = input->CreateMouse();
    ASSERT_TRUE(mouse);
    mouse->Acquire();
    g_pMouseDevice = mouse.get();
    // The primary surface and the screen size belong to the whole process. They are kept here and
    // put back at the end, so that later tests do not draw into this fixture's surface.
    plat::Surface* primary = g_pDDSPrimary;
    const std::uint16_t width = g_ScreenWidth, height = g_ScreenHeight;
    g_pDDSPrimary = front.get();
    g_ScreenWidth = kScreenW;
    g_ScreenHeight = kScreenH;

    mouse->AddMotion(7, 3, 1);
    MouseThreadBatch();
    EXPECT_EQ(g_MouseX, 57);
    ExpectConsistent("drawn by the thread");

    g_bCursorVisible = 0;
    // A copy of every byte of the surface, so that any drawing at all during the next batch is
    // noticed, not just drawing near the cursor.
    const std::vector<std::uint8_t> before(front->Pixels().Bits(), front->Pixels().Bits() + front->Pixels().SizeBytes());
    mouse->AddMotion(20, 20, 2);
    MouseThreadBatch();
    EXPECT_EQ(g_MouseX, 77);
    EXPECT_EQ(g_MouseY, 63);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), front->Pixels().Bits()));

    g_pDDSPrimary = primary;
    g_ScreenWidth = width;
    g_ScreenHeight = height;
    g_pMouseDevice = nullptr;
}

// --- start, stop and the pictures ---------------------------------------------------------------

namespace {

// Empties the log file, runs the function and returns the file's text, so earlier messages cannot
// satisfy a search for a new one.
template <class F>
std::string LoggedBy(F&& f)
{
    testsupport::WriteText(g_ErrorLog.FileName(), "");
    f();
    return testsupport::ReadText(g_ErrorLog.FileName());
}

// Runs the real start and stop against a temporary game folder. The folder and the game root have
// to be in place before DirectInputInit looks for the cursor pictures, and the display must be up
// as well.
class MouseDeviceLifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMouseState();
        ASSERT_TRUE(sampledata::WriteFolderTree(dir.Path()));
        ASSERT_TRUE(sampledata::WriteCursors(dir.Path()));
        plat::SetGameRoot(dir.Path());
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        // AcquireMouse refuses while the application is inactive, so the flag must be set before a
        // test starts the mouse.
        g_bAppActive = 1;
    }
    void TearDown() override
    {
        // The mouse goes before the display, because its thread draws on the primary surface and
        // must have stopped by the time that surface is released.
        DirectInputFree();
        DirectDrawFree();
        // The temporary folder disappears with the fixture, so cached paths into it must not reach
        // the next test.
        plat::InvalidatePathCache();
        ResetMouseState();
    }

    // Waits until the mouse thread has taken every record queued so far, then tells whether the
    // cursor stands at x. A batch drains the device under g_InputLock: an empty queue seen under the
    // lock means every record before it was handled, however slowly the thread was scheduled.
    bool WaitForMouseX(std::int32_t x)
    {
        for (;;) {
            {
                // The inner block releases the lock before the yield. Holding it while waiting
                // would keep the thread from ever draining the queue.
                std::lock_guard lock(g_InputLock);
                if (g_pMouseDevice == nullptr || g_pMouseDevice->Queued() == 0)
                    return g_MouseX == x;
            }
            std::this_thread::yield();
        }
    }

    testsupport::TempDir dir;
};

} // namespace

TEST_F(MouseDeviceLifecycle, StartLoadsEveryPictureAndCentresTheCursor)
{
    ASSERT_TRUE(DirectInputInit(nullptr));
    EXPECT_TRUE(g_pMouseDevice && g_pMouseDevice->IsAcquired());
    EXPECT_EQ(g_pMouseDevice->BufferSize(), 64u);
    // Half of the 1024 by 768 screen. The later tests count their expected positions from this
    // point.
    EXPECT_EQ(g_MouseX, 512);
    EXPECT_EQ(g_MouseY, 384);
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(g_pCursorSurf[i], nullptr) << i;
    // The last two cursor kinds have no picture by design, so an empty slot here is not a failed
    // load.
    EXPECT_EQ(g_pCursorSurf[8], nullptr);
    EXPECT_EQ(g_pCursorSurf[9], nullptr);
    for (int i = 0; i < FLAG_FRAME_COUNT; ++i) {
        EXPECT_NE(g_pFlagClothTex[i], nullptr);
        EXPECT_NE(g_pFlagStaffTex[i], nullptr);
    }
    EXPECT_EQ(g_CursorWidth, sampledata::kCursorSize);
    EXPECT_EQ(g_CursorHeight, sampledata::kCursorSize);
    EXPECT_EQ(g_CursorRect.right, sampledata::kCursorSize);
    ASSERT_NE(g_pCursorUnionSurf, nullptr);
    EXPECT_EQ(g_pCursorUnionSurf->Width(), 2 * sampledata::kCursorSize);
    EXPECT_EQ(g_pSurfUnderCursor->Height(), sampledata::kCursorSize);
    EXPECT_EQ(g_pCursorSurf[0]->ColorKey(), MakeColor16(255, 0, 255));

    DirectInputFree();
    EXPECT_EQ(g_pMouseDevice, nullptr);
    EXPECT_EQ(g_pCursorSurf[0], nullptr);
    EXPECT_EQ(g_pFlagStaffTex[7], nullptr);
    EXPECT_EQ(g_pSurfUnderCursor, nullptr);
}

TEST_F(MouseDeviceLifecycle, StartFailuresAreLoggedAndLeaveNothingBehind)
{
    const struct {
        std::string file; // removed from the game folder
        std::string logged;
    } cases[] = {
        {"Data/Misc/Cursors/Cursor_Patrol.bmp", "Cant load Data\\Misc\\Cursors\\Cursor_Patrol.bmp"},
        {"Data/Misc/Cursors/Polotnishe/05.bmp", "Cant load Data\\Misc\\Cursors\\Polotnishe\\05.bmp"},
        {"Data/Misc/Cursors/Flagshtok/08.bmp", "Cant load Data\\Misc\\Cursors\\Flagshtok\\08.bmp"},
    };
    for (const auto& c : cases) {
        // Writes the full set again, so the file removed by the previous case is back and exactly
        // one is missing each time.
        ASSERT_TRUE(sampledata::WriteCursors(dir.Path()));
        std::remove((dir / c.file).c_str());
        // The lookup could otherwise still know the file that was just deleted.
        plat::InvalidatePathCache();
        bool ok = true;
        const std::string log = LoggedBy([&] { ok = DirectInputInit(nullptr); });
        EXPECT_FALSE(ok);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // A start that fails late, after other pictures have been loaded, must undo everything: no
        // device, no surfaces and no thread may remain.
        EXPECT_EQ(g_pMouseDevice, nullptr);
        EXPECT_EQ(g_pCursorSurf[0], nullptr);
        EXPECT_EQ(g_pFlagClothTex[0], nullptr);
        EXPECT_EQ(g_hMouseThread, nullptr);
    }
    // With the files back the same process starts the mouse again.
    ASSERT_TRUE(sampledata::WriteCursors(dir.Path()));
    plat::InvalidatePathCache();
    EXPECT_TRUE(DirectInputInit(nullptr));

    DirectInputFree();
    DirectDrawFree();
    bool ok = true;
    // The files are all present this time. Only the display is missing, and that alone must make
    // the start fail with a line in the log.
    EXPECT_NE(LoggedBy([&] { ok = DirectInputInit(nullptr); }), "");
    EXPECT_FALSE(ok) << "no display";
}

TEST_F(MouseDeviceLifecycle, TheThreadFollowsInjectedRecordsAcrossRestarts)
{
    // A display change runs Free then Init; meanwhile another thread keeps feeding the mouse the
    // way the event pump does.
    // The feeder's records of a round stay below the device's buffer (each start makes an empty
    // one): a full buffer drops its oldest record, and how many a slow thread let pile up would
    // decide whether the motion survives.
    constexpr int kRecordsPerRound = 40;
    // The extra one is the round's own motion record, so at most 41 of the 64 places are taken by
    // the records counted here.
    static_assert(kRecordsPerRound + 1 < 64);
    std::atomic<bool> stop{false};
    std::atomic<int> budget{0};
    std::thread feeder([&] {
        std::uint32_t t = 0;
        while (!stop.load()) {
            int left = budget.load();
            // The exchange succeeds only if the budget still holds the value just read. A plain
            // decrement could hit a budget that the main thread has meanwhile set to 0 and make it
            // negative. If the exchange fails, the loop simply tries again.
            if (left > 0 && budget.compare_exchange_weak(left, left - 1)) {
                // The middle button fills the queue without moving the cursor, so the expected
                // position depends on the motion record alone.
                plat::InjectMouseButton(2, (t & 1) != 0, t);
                ++t;
            }
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 12; ++round) {
        ASSERT_TRUE(DirectInputInit(nullptr)) << round;
        budget = kRecordsPerRound;
        {
            // The new thread is already running, so even a plain read of the position takes the
            // lock.
            std::lock_guard lock(g_InputLock);
            EXPECT_EQ(g_MouseX, 512) << "a restart puts the cursor back in the middle";
        }
        ASSERT_TRUE(plat::InjectMouseMotion(5 + round, 0, 0));
        // Each round moves by a different amount: round 0 ends at 512 + 5 = 517 and round 11 at
        // 528. A position left over from an earlier round would therefore not pass.
        EXPECT_TRUE(WaitForMouseX(517 + round)) << round;
        budget = 0;
        DirectInputFree();
        EXPECT_FALSE(plat::InjectMouseMotion(1, 0, 0)) << "no device after Free";
    }
    stop = true;
    feeder.join();
}

TEST_F(MouseDeviceLifecycle, LostInputIsReacquiredOnlyWhileTheApplicationIsActive)
{
    ASSERT_TRUE(DirectInputInit(nullptr));
    ASSERT_TRUE(plat::InjectMouseFocusLost());
    // The thread wakes on the loss and acquires again (a thread that never does leaves the test
    // to the test command's time limit).
    while (!g_pMouseDevice->IsAcquired())
        std::this_thread::yield();

    g_bAppActive = 0;
    // The device is still acquired at this point. The call must give it up as well as return
    // false, so that an inactive application does not hold on to the mouse.
    EXPECT_FALSE(AcquireMouse());
    EXPECT_FALSE(g_pMouseDevice->IsAcquired());
    g_bAppActive = 1;
    AcquireMouse();
    EXPECT_TRUE(g_pMouseDevice->IsAcquired());
    // Shows that records flow again after the second acquisition: 512 - 12 = 500.
    ASSERT_TRUE(plat::InjectMouseMotion(-12, 0, 0));
    EXPECT_TRUE(WaitForMouseX(500));
}

TEST_F(MouseDeviceLifecycle, RestoringSurfacesReloadsTheCursorPictures)
{
    ASSERT_TRUE(DirectInputInit(nullptr));
    {
        // The thread draws with these surfaces, so it is kept out while they are marked lost and
        // overwritten.
        std::lock_guard lock(g_InputLock);
        for (int i = 0; i < 8; ++i) {
            g_pCursorSurf[i]->ForceLost();
            // A changed pixel shows whether the picture was really read again from its file.
            // Clearing the lost state alone would leave 0x1234 in place.
            g_pCursorSurf[i]->Pixels().Row16(0)[0] = 0x1234;
        }
        g_pCursorUnionSurf->ForceLost();
        g_pSurfUnderCursor->ForceLost();
    }
    EXPECT_TRUE(RestoreCursorSurfaces());
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(g_pCursorSurf[i]->IsLost());
        // The sample pixel is packed as 0xRRGGBB, so the shifts by 16, 8 and 0 take out red, green
        // and blue before they are converted to the surface's 16-bit format.
        const std::uint32_t rgb = sampledata::CursorPixels(i)[0];
        EXPECT_EQ(g_pCursorSurf[i]->Pixels().Row16(0)[0],
            MakeColor16(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                static_cast<std::uint8_t>(rgb)))
            << i;
    }
    EXPECT_FALSE(g_pCursorUnionSurf->IsLost());
    EXPECT_FALSE(g_pSurfUnderCursor->IsLost());

    std::remove((dir / "Data/Misc/Cursors/Cursor_Food.bmp").c_str());
    plat::InvalidatePathCache();
    bool ok = true;
    // A picture that cannot be read makes the restore report failure and name the file, although
    // the surfaces themselves still exist.
    const std::string log = LoggedBy([&] { ok = RestoreCursorSurfaces(); });
    EXPECT_FALSE(ok);
    EXPECT_NE(log.find("Cant load Data\\Misc\\Cursors\\Cursor_Food.bmp"), std::string::npos);

    DirectInputFree();
    // After the mouse is freed there are no cursor surfaces, and that counts as success, so a
    // display restore without a mouse does not fail.
    EXPECT_TRUE(RestoreCursorSurfaces()) << "nothing to restore";
}

} // namespace mouse_test
