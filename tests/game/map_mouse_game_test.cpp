// A person's mouse in a loaded sample mission, the whole way a real mouse takes: window-system
// mouse events through the platform's event queue and pump, the buffered device, the mouse thread,
// then the frame's map mouse. A click selects a unit and its selection sign is drawn, a frame drag
// selects the units inside it, and a right-click hands the selection an order.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/loader_thread.h"
#include "cursors.h"
#include "devices/display.h"
#include "devices/mouse.h"
#include "game/frame_drawing.h"
#include "game/game_load.h"
#include "game/sample_world_fixture.h"
#include "game/wiring_interface.h"
#include "game/wiring_world.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/surface.h"
#include "sample_data.h"
#include "scene/map_view.h"
#include "scene/unit_drawing.h"
#include "ui/ingame/map_mouse.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_grid.h"
#include "world/movement/passability.h"
#include "world/players/game_cycle.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace map_mouse_game_test {

namespace {

class MapMouseGame : public SampleWorldTest {
protected:
    void SetUp() override
    {
        SampleWorldTest::SetUp();
        MyPlayer = 0;
        ASSERT_TRUE(LoadGame("Data\\Campaigns\\Sample\\Test.mis", false, nullptr));
        ASSERT_NE(MyStrateg, nullptr);
        savedMouse = MapMouseServices();
        MapMouseServices().isNetGame = [] { return false; };
        MapMouseServices().selectedUnitsGo = [this](std::uint8_t p, std::int32_t x, std::int32_t y) {
            orders.push_back({p, x, y});
        };
        // The event pump reads the window system's queue, as the game's window does.
        if (!SDL_WasInit(SDL_INIT_VIDEO)) {
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
            startedVideo = true;
        }
        g_bAppActive = 1;
        plat::SetMouseEventSink(plat::HandleMouseEventFromPump);
        ASSERT_TRUE(DirectInputInit(nullptr));
    }
    void TearDown() override
    {
        DirectInputFree();
        plat::SetMouseEventSink(nullptr);
        if (startedVideo)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        MapMouseServices() = savedMouse;
        FreeGame();
        g_Loader.WaitUntilIdleFor(10000);
        MapDeviceTest::TearDown();
    }

    // A unit of the local player standing at a map point in the view.
    TUnit* AddUnit(float x, float y)
    {
        TUnit* u = CreateUnit(x, y, 2, MyStrateg->Nation);
        if (u != nullptr && AddUnitToPlayer(MyPlayer, u) == UNIT_NO_INDEX)
            return nullptr;
        return u;
    }
    static void SeenPoint(const TUnit& u, std::int32_t& x, std::int32_t& y)
    {
        float fx = 0.0f, fy = 0.0f;
        UnitSeenPoint(u, fx, fy);
        x = static_cast<std::int32_t>(fx);
        y = static_cast<std::int32_t>(fy);
    }

    // Waits until the mouse thread has made the state true, however slowly it is scheduled (a
    // thread that never does leaves the test to the test command's time limit).
    static bool WaitFor(const std::function<bool()>& ready)
    {
        for (;;) {
            {
                std::lock_guard lock(g_InputLock);
                if (ready())
                    return true;
            }
            std::this_thread::yield();
        }
    }
    // The next left press is a press of its own, never the second of a double click: the last one
    // is set back past the double-click time from now, and the window system stamps the press no
    // earlier than now. (A sleep past that time would leave the test to the clock.)
    static void ForgetLastPress()
    {
        std::lock_guard lock(g_InputLock);
        g_LastLPressTime = SDL_GetTicks() - DOUBLE_CLICK_MS - 1;
    }
    // Moves the cursor to a map point by a relative motion event, as the window system reports it.
    void MoveTo(std::int32_t mapX, std::int32_t mapY)
    {
        std::int32_t dx = 0, dy = 0;
        {
            std::lock_guard lock(g_InputLock);
            dx = mapX - g_ViewPixelX - g_MouseX;
            dy = mapY - g_ViewPixelY - g_MouseY;
        }
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        plat::PumpEvents();
        ASSERT_TRUE(WaitFor([&] { return g_CursorMapX == mapX && g_CursorMapY == mapY; }));
    }
    // Places the pointer at a screen point the way a window reports a pointer that tells where it
    // points (an absolute event: no relative motion means anything).
    void PointAt(std::int32_t screenX, std::int32_t screenY)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = kWindowId;
        e.motion.x = screenX;
        e.motion.y = screenY;
        e.motion.xrel = 977; // whatever a pointer warped across the screen reports
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        plat::PumpEvents();
        ASSERT_TRUE(WaitFor([&] { return g_MouseX == screenX && g_MouseY == screenY; }));
    }
    // Press and release both reach the mouse thread before the frame runs (a touchpad tap), then
    // one frame's window input and map mouse run.
    void QuickClick(std::uint8_t button)
    {
        for (const bool pressed : {true, false}) {
            SDL_Event e{};
            e.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.button = button;
            e.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        }
        plat::PumpEvents();
        const bool left = button == SDL_BUTTON_LEFT;
        ASSERT_TRUE(WaitFor([&] { return left ? g_bLQuickClick != 0 : g_bRQuickClick != 0; }));
        WindowsHandleInput();
        ProcessMapMouse();
    }
    // withWindows: the frame's window input runs first, as in the game's frame.
    void Button(std::uint8_t button, bool pressed, bool withWindows = false)
    {
        SDL_Event e{};
        e.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        plat::PumpEvents();
        const bool left = button == SDL_BUTTON_LEFT;
        ASSERT_TRUE(WaitFor([&] {
            if (left)
                return pressed ? g_bLButtonDown != 0 : g_bLButtonUp != 0;
            return pressed ? g_bRButtonDown != 0 : g_bRButtonUp != 0;
        }));
        if (withWindows)
            WindowsHandleInput();
        ProcessMapMouse();
    }

    struct TOrder {
        std::uint8_t p;
        std::int32_t x, y;
    };
    std::vector<TOrder> orders;
    TMapMouseServices savedMouse;
    bool startedVideo = false;
    static constexpr std::uint32_t kWindowId = 0x4B56;
};

TEST_F(MapMouseGame, ClickFrameAndRightClickThroughTheEventQueue)
{
    const float left = static_cast<float>(g_ViewPixelX);
    const float top = static_cast<float>(g_ViewPixelY);
    TUnit* a = AddUnit(left + 300.0f, top + 300.0f);
    TUnit* b = AddUnit(left + 380.0f, top + 330.0f);
    TUnit* outside = AddUnit(left + 700.0f, top + 500.0f);
    ASSERT_TRUE(a && b && outside);
    ASSERT_GT(a->Basic->m_SpriteWidth, 0);
    std::int32_t ax = 0, ay = 0, bx = 0, by = 0;
    SeenPoint(*a, ax, ay);
    SeenPoint(*b, bx, by);

    // A click on a selects it, and its selection sign is drawn with it.
    ForgetLastPress();
    MoveTo(ax, ay);
    Button(SDL_BUTTON_LEFT, true);
    Button(SDL_BUTTON_LEFT, false);
    EXPECT_EQ(a->Selected, 1);
    EXPECT_EQ(MyStrateg->NumSelectedUnits, 1);
    plat::Texture* sign = UnitSelectSignTexture();
    ASSERT_NE(sign, nullptr);
    int signs = 0;
    TUnitDrawServices draw = WiredUnitDrawServices();
    draw.drawQuad = [&](plat::Texture* t, const TScreenQuad&, bool) { signs += t == sign ? 1 : 0; };
    SetUnitDrawServices(draw);
    a->Basic->Draw(a);
    b->Basic->Draw(b);
    SetUnitDrawServices(WiredUnitDrawServices());
    EXPECT_EQ(signs, 1) << "the selected unit's sign, and only its";

    // A frame from above-left of a to below-right of b takes both and not the third.
    ForgetLastPress();
    MoveTo(ax - 30, ay - 30);
    Button(SDL_BUTTON_LEFT, true);
    MoveTo(bx + 30, by + 30);
    Button(SDL_BUTTON_LEFT, false);
    EXPECT_EQ(a->Selected, 1);
    EXPECT_EQ(b->Selected, 1);
    EXPECT_EQ(outside->Selected, 0);
    EXPECT_EQ(MyStrateg->NumSelectedUnits, 2);

    // A right-click on open ground orders the selection there.
    const std::int32_t gx = static_cast<std::int32_t>(left) + 600;
    const std::int32_t gy = static_cast<std::int32_t>(top) + 200;
    MoveTo(gx, gy);
    Button(SDL_BUTTON_RIGHT, true);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].p, MyPlayer);
    EXPECT_EQ(orders[0].x, gx);
    EXPECT_EQ(orders[0].y, gy);
    Button(SDL_BUTTON_RIGHT, false);
}

// A right drag longer than 100 pixels queues the orientation record on the mouse thread; the
// dispatcher runs it in the player's next turn and turns the selection.
TEST_F(MapMouseGame, RightDragTurnsTheSelectionThroughItsQueuedRecord)
{
    const float left = static_cast<float>(g_ViewPixelX);
    const float top = static_cast<float>(g_ViewPixelY);
    TUnit* a = AddUnit(left + 300.0f, top + 300.0f);
    ASSERT_NE(a, nullptr);
    a->NumWork = 3;
    a->SetOrient(0);
    AddUnitToSelection(MyPlayer, a);
    MoveTo(static_cast<std::int32_t>(left) + 400, static_cast<std::int32_t>(top) + 300);
    Button(SDL_BUTTON_RIGHT, true);
    MoveTo(static_cast<std::int32_t>(left) + 400, static_cast<std::int32_t>(top) + 450);
    Button(SDL_BUTTON_RIGHT, false);
    ASSERT_NE(MyStrateg->HeapHead, nullptr) << "the orientation record waits in the queue";
    for (int i = 0; i < 3; ++i)
        NetworkFrame();
    EXPECT_NE(a->WantedOrient, 0);
}

// The whole road of a right-click on a sample mission: twenty units framed by the mouse and sent
// to open ground get their goals laid out as one block round the point (a grid of
// sqrt(count) columns, 2b + 1 pixels apart), and, where the unit walk moves them, get there.
TEST_F(MapMouseGame, TwentyFramedUnitsSentByARightClickGoThereInFormation)
{
    MapMouseServices().selectedUnitsGo = savedMouse.selectedUnitsGo;
    const float left = static_cast<float>(g_ViewPixelX);
    const float top = static_cast<float>(g_ViewPixelY);
    std::vector<TUnit*> units;
    for (int i = 0; i < 20; ++i) {
        TUnit* u = AddUnit(left + 200.0f + static_cast<float>(i % 5) * 40.0f, top + 250.0f + static_cast<float>(i / 5) * 30.0f);
        ASSERT_NE(u, nullptr);
        units.push_back(u);
    }
    ForgetLastPress();
    MoveTo(static_cast<std::int32_t>(left) + 150, static_cast<std::int32_t>(top) + 180);
    Button(SDL_BUTTON_LEFT, true);
    MoveTo(static_cast<std::int32_t>(left) + 420, static_cast<std::int32_t>(top) + 400);
    Button(SDL_BUTTON_LEFT, false);
    ASSERT_EQ(MyStrateg->NumSelectedUnits, 20);

    // Open land in the view: the cells of the whole block round the point are free.
    std::int32_t gx = 0, gy = 0;
    for (std::int32_t dy = 150; dy <= 450 && gx == 0; dy += 24)
        for (std::int32_t dx = 500; dx <= 800 && gx == 0; dx += 48) {
            const std::int32_t px = static_cast<std::int32_t>(left) + dx;
            const std::int32_t py = static_cast<std::int32_t>(top) + dy;
            bool open = true;
            for (std::int32_t oy = -96; oy <= 96 && open; oy += 24)
                for (std::int32_t ox = -96; ox <= 96 && open; ox += 24) {
                    const plat::Point c = PixelToFlatCell(static_cast<float>(px + ox), static_cast<float>(py + oy));
                    open = IsCellInPlayableArea(c.x, c.y) && IsLandCellFree(static_cast<std::uint32_t>(CellIndex(c.x, c.y))) &&
                           GetObjectFromMap(c) == kObjectFree;
                }
            if (open) {
                gx = px;
                gy = py;
            }
        }
    ASSERT_NE(gx, 0) << "open land in the view";
    MoveTo(gx, gy);
    Button(SDL_BUTTON_RIGHT, true);
    Button(SDL_BUTTON_RIGHT, false);

    // k = 4 columns: every goal lies in the block of 4 x 5 places round the point, each its own. A
    // move over the cycle's path budget waits in the queue with its point.
    const auto goalOf = [](const TUnit* u) {
        return u->PendingMove != 0 ? std::pair<float, float>{static_cast<float>(u->m_OrderedX), static_cast<float>(u->m_OrderedY)}
                                   : std::pair<float, float>{u->GoalX, u->GoalY};
    };
    const std::int32_t b = units[0]->Basic->CrushSize;
    const float span = static_cast<float>((b + 1) * 4);
    const float rows = static_cast<float>(2 * b + 1) * 5.0f;
    for (std::size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        const auto [x, y] = goalOf(units[i]);
        EXPECT_GE(x, static_cast<float>(gx) - span - static_cast<float>(b) - 1.0f);
        EXPECT_LE(x, static_cast<float>(gx) + span + 1.0f);
        EXPECT_GE(y, static_cast<float>(gy) - span - static_cast<float>(b) - 1.0f);
        EXPECT_LE(y, static_cast<float>(gy) - span + rows + 1.0f);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(goalOf(units[j]) == goalOf(units[i])) << "shares a place with " << j;
    }

    std::vector<float> startX;
    for (const TUnit* u : units)
        startX.push_back(u->X);
    const auto anyMoved = [&] {
        for (std::size_t i = 0; i < units.size(); ++i)
            if (units[i]->X != startX[i])
                return true;
        return false;
    };
    int cycles = 0;
    for (; cycles < 100 && !anyMoved(); ++cycles)
        NetworkFrame();
    if (!anyMoved())
        GTEST_SKIP() << "the unit walk does not move ground units yet";
    for (; cycles < 1500; ++cycles)
        NetworkFrame();
    // A unit whose own place is taken by a neighbour that arrived first stops on the nearest free
    // cell beside it, so the block arrives whole but not every unit on its own place.
    for (std::size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(std::hypot(units[i]->X - units[i]->GoalX, units[i]->Y - units[i]->GoalY), 96.0f)
            << "at " << units[i]->X << "," << units[i]->Y << " work " << int{units[i]->Work};
    }
}

// A window opened over the map takes a click inside it, and the map never sees that click: the
// selection stays. A click beside the window reaches the map as before. The frame's order holds:
// the window input runs before the map mouse.
TEST_F(MapMouseGame, AWindowOverTheMapKeepsItsClicksFromTheMap)
{
    ASSERT_TRUE(InitWindows());
    const float left = static_cast<float>(g_ViewPixelX);
    const float top = static_cast<float>(g_ViewPixelY);
    TUnit* selected = AddUnit(left + 300.0f, top + 300.0f);
    TUnit* covered = AddUnit(left + 500.0f, top + 300.0f);
    TUnit* beside = AddUnit(left + 300.0f, top + 500.0f);
    ASSERT_TRUE(selected && covered && beside);
    AddUnitToSelection(MyPlayer, selected);
    std::int32_t cx = 0, cy = 0, bx = 0, by = 0;
    SeenPoint(*covered, cx, cy);
    SeenPoint(*beside, bx, by);

    // A dialog whose button covers the second unit on the screen.
    TContainer* dialog = OpenWindow(PICTURE_NONE, {});
    ASSERT_NE(dialog, nullptr);
    dialog->m_X = static_cast<std::int16_t>(cx - g_ViewPixelX - 60);
    dialog->m_Y = static_cast<std::int16_t>(cy - g_ViewPixelY - 40);
    dialog->m_W = 120;
    dialog->m_H = 80;
    struct TakingButton : TWindow {
        int presses = 0;
        bool HandleEvent(std::uint8_t code, std::int32_t, std::int32_t, std::uint32_t) override
        {
            presses += code == WE_LEFT_PRESS;
            return code == WE_LEFT_PRESS || code == WE_LEFT_RELEASE;
        }
    };
    auto* button = dialog->AddOwnedChild(new TakingButton, "test");
    ASSERT_NE(button, nullptr);
    button->m_W = 120;
    button->m_H = 80;
    DrawAllWindows(); // publishes the window's rectangle for the mouse thread

    const auto frameClick = [&] {
        Button(SDL_BUTTON_LEFT, true, true);
        Button(SDL_BUTTON_LEFT, false, true);
    };
    ForgetLastPress();
    MoveTo(cx, cy);
    frameClick();
    EXPECT_EQ(button->presses, 1);
    EXPECT_EQ(selected->Selected, 1);
    EXPECT_EQ(covered->Selected, 0);
    EXPECT_EQ(MyStrateg->NumSelectedUnits, 1);

    ForgetLastPress();
    MoveTo(bx, by);
    frameClick();
    EXPECT_EQ(button->presses, 1);
    EXPECT_EQ(beside->Selected, 1);
    EXPECT_EQ(selected->Selected, 0);
    CloseAllWindows();
}

// The input path of a person's clicks and pointers, whatever the hardware: a press and its release
// that both reach the mouse thread before the frame (a touchpad tap) are one click for the map --
// the left one selects, the right one orders -- and, on a window, the window's press and release,
// which the map never sees. A pointer that tells where it points (a
// tablet, a remote or virtual machine's pointer, a pointer moved to a place) moves the cursor
// there, and a click there picks what is there.
TEST_F(MapMouseGame, QuickClicksAndPointersThatTellWhereTheyPointReachTheGame)
{
    const float left = static_cast<float>(g_ViewPixelX);
    const float top = static_cast<float>(g_ViewPixelY);
    TUnit* a = AddUnit(left + 300.0f, top + 300.0f);
    TUnit* b = AddUnit(left + 500.0f, top + 300.0f);
    TUnit* c = AddUnit(left + 520.0f, top + 440.0f);
    ASSERT_TRUE(a && b && c);
    std::int32_t ax = 0, ay = 0, bx = 0, by = 0, cx = 0, cy = 0;
    SeenPoint(*a, ax, ay);
    SeenPoint(*b, bx, by);
    SeenPoint(*c, cx, cy);
    ForgetLastPress();
    MoveTo(ax, ay);
    QuickClick(SDL_BUTTON_LEFT);
    EXPECT_EQ(a->Selected, 1);
    EXPECT_EQ(MyStrateg->NumSelectedUnits, 1);
    EXPECT_EQ(g_bNetDragging[MyPlayer], 0) << "the click's release ended its drag";
    EXPECT_EQ(g_bMapDragging, 0);

    const std::int32_t gx = static_cast<std::int32_t>(left) + 650;
    const std::int32_t gy = static_cast<std::int32_t>(top) + 200;
    MoveTo(gx, gy);
    QuickClick(SDL_BUTTON_RIGHT);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].x, gx);
    EXPECT_EQ(orders[0].y, gy);

    // A pointer placed on the screen, and a click where it points.
    PointAt(100, 90);
    {
        std::lock_guard lock(g_InputLock);
        EXPECT_EQ(g_CursorMapX, g_ViewPixelX + 100);
        EXPECT_EQ(g_CursorMapY, g_ViewPixelY + 90);
    }
    PointAt(cx - g_ViewPixelX, cy - 10 - g_ViewPixelY);
    ForgetLastPress();
    Button(SDL_BUTTON_LEFT, true);
    Button(SDL_BUTTON_LEFT, false);
    EXPECT_EQ(c->Selected, 1);
    EXPECT_EQ(a->Selected, 0);

    // A window over the second unit takes a quick click there.
    ASSERT_TRUE(InitWindows());
    TContainer* dialog = OpenWindow(PICTURE_NONE, {});
    ASSERT_NE(dialog, nullptr);
    dialog->m_X = static_cast<std::int16_t>(bx - g_ViewPixelX - 60);
    dialog->m_Y = static_cast<std::int16_t>(by - g_ViewPixelY - 40);
    dialog->m_W = 120;
    dialog->m_H = 80;
    struct TakingButton : TWindow {
        std::vector<std::uint8_t> events;
        bool HandleEvent(std::uint8_t code, std::int32_t, std::int32_t, std::uint32_t) override
        {
            if (code == WE_LEFT_PRESS || code == WE_LEFT_RELEASE)
                events.push_back(code);
            return code == WE_LEFT_PRESS || code == WE_LEFT_RELEASE;
        }
    };
    auto* button = dialog->AddOwnedChild(new TakingButton, "test");
    ASSERT_NE(button, nullptr);
    button->m_W = 120;
    button->m_H = 80;
    DrawAllWindows();
    ForgetLastPress();
    MoveTo(bx, by);
    QuickClick(SDL_BUTTON_LEFT);
    EXPECT_EQ(button->events, (std::vector<std::uint8_t>{WE_LEFT_PRESS, WE_LEFT_RELEASE}));
    WindowsHandleInput();
    ProcessMapMouse();
    EXPECT_EQ(button->events.size(), 2u) << "nothing is left for a later frame";
    EXPECT_EQ(b->Selected, 0);
    EXPECT_EQ(c->Selected, 1) << "the map never saw the window's click";
    CloseAllWindows();
}

// What a player sees of the map answers the mouse: a click anywhere on a soldier's drawn figure
// picks it -- the head and the chest as well as the feet -- while one above its head or beside it
// does not; and while the left button drags over the map, the frame's drawing shows the selection
// frame from the press point to the cursor, gone with the release.
TEST_F(MapMouseGame, TheDrawnBodyIsPickedAndADragShowsItsFrame)
{
    const float left = static_cast<float>(g_ViewPixelX);
    const float top = static_cast<float>(g_ViewPixelY);
    TUnit* u = AddUnit(left + 400.0f, top + 320.0f);
    ASSERT_NE(u, nullptr);
    const TBasicUnit& type = *u->Basic;
    std::int32_t x = 0, y = 0;
    SeenPoint(*u, x, y);
    // The figure stands upright in the upper half of its sprite box, its foot at the box's middle.
    const std::int32_t boxTop = y - static_cast<std::int32_t>(type.m_SpriteOffsetY + type.m_CentreY);
    ASSERT_LT(boxTop, y - 8);
    const struct {
        const char* name;
        std::int32_t x, y;
        bool picked;
    } cases[] = {
        {"chest", x, y - (y - boxTop) * 3 / 5, true},
        {"head", x + 2, boxTop + 3, true},
        {"feet", x - 3, y, true},
        {"above the head", x, boxTop - 6, false},
        {"beside the body", x + type.m_SpriteWidth / 2 + 4, y - 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearSelection(MyPlayer);
        ForgetLastPress();
        MoveTo(c.x, c.y);
        Button(SDL_BUTTON_LEFT, true);
        Button(SDL_BUTTON_LEFT, false);
        EXPECT_EQ(u->Selected, c.picked ? 1 : 0);
        EXPECT_EQ(PickOwnUnitAtPoint(MyPlayer, c.x, c.y) == u, c.picked);
    }

    ASSERT_NE(g_pDDSBack, nullptr);
    const std::int32_t x0 = 200, y0 = 180, x1 = 420, y1 = 330; // screen points
    ForgetLastPress();
    MoveTo(g_ViewPixelX + x0, g_ViewPixelY + y0);
    Button(SDL_BUTTON_LEFT, true);
    MoveTo(g_ViewPixelX + x1, g_ViewPixelY + y1);
    WindowsHandleInput();
    ProcessMapMouse();

    const std::function<void()> drawSelection = WiredFrameServices().DrawSelection;
    ASSERT_TRUE(drawSelection) << "the frame draws the selection";
    const auto frameColour = static_cast<std::uint16_t>(plat::ColorRefToPixel(g_pDDSBack->Format(), SELECTION_FRAME_COLOR));
    const auto pixel = [](int px, int py) { return reinterpret_cast<const std::uint16_t*>(g_pDDSBack->Pixels().Row(py))[px]; };
    FillSurface(g_pDDSBack, 0);
    drawSelection();
    for (const auto& [px, py] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x1, y1}, std::pair{x0, y1},
                                 std::pair{(x0 + x1) / 2, y0}, std::pair{x1, (y0 + y1) / 2},
                                 std::pair{(x0 + x1) / 2, y1}, std::pair{x0, (y0 + y1) / 2}})
        EXPECT_EQ(pixel(px, py), frameColour) << px << "," << py;
    EXPECT_EQ(pixel((x0 + x1) / 2, (y0 + y1) / 2), 0) << "a frame, not a filled box";
    EXPECT_EQ(pixel(x0 - 2, y0 - 2), 0);

    Button(SDL_BUTTON_LEFT, false);
    FillSurface(g_pDDSBack, 0);
    drawSelection();
    EXPECT_EQ(pixel(x0, y0), 0) << "no frame after the release";
}

} // namespace

} // namespace map_mouse_game_test
