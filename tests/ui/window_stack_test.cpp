/*
 * Drives the stack of top-level windows through its global state and checks order, focus,
 * modality, closing and the routing of mouse and keys. A test sets the mouse globals or queues
 * keys, calls WindowsHandleInput for one pass, then reads the button flags and g_InputToGame to
 * see what the windows took and what is left for the game. DrawAllWindows is the second half of a
 * frame: it closes windows that asked for it and publishes the rectangles the mouse thread reads.
 * All this state is global and outlives a test, so the fixture clears mouse and keys before and
 * after each one.
 */
#include "ui/widgets/window_stack.h"

#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devices/cursor_state.h"
#include "devices/mouse.h"
#include "scene/minimap.h"
#include "ui/menus.h"
#include "ui/widgets/window.h"
#include "ui_fixture.h"

namespace window_stack_test {

namespace {

using uitest::Recorder;
using uitest::TEvent;

// A top-level window at a place, counting its draws and recording its events.
class Panel : public TContainer {
public:
    Panel(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h, std::vector<TEvent>* log = nullptr,
          std::string name = {})
        : m_Log(log), m_Name(std::move(name))
    {
        m_X = x;
        m_Y = y;
        m_W = w;
        m_H = h;
    }
    bool HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t key) override
    {
        // The log is optional: panels made without one still route events through the base class,
        // so callbacks and children work the same.
        if (m_Log)
            m_Log->push_back({m_Name, code, x, y, key});
        return TContainer::HandleEvent(code, x, y, key);
    }
    void Draw() override
    {
        ++m_Draws;
        TContainer::Draw();
    }
    int m_Draws = 0;

private:
    // Not owned. The vector must live as long as events can still reach the panel.
    std::vector<TEvent>* m_Log;
    std::string m_Name;
};

class WindowStack : public uitest::InterfaceFolderTest {
protected:
    void SetUp() override
    {
        InterfaceFolderTest::SetUp();
        ResetMouse();
    }
    void TearDown() override
    {
        ResetMouse();
        InterfaceFolderTest::TearDown();
    }
    // Resets under g_InputLock because the mouse thread shares these values. The key queue is
    // emptied too, so a key left waiting by one test cannot reach the next.
    static void ResetMouse()
    {
        std::lock_guard lock(g_InputLock);
        g_MouseX = g_MouseY = 0;
        g_bLButtonDown = g_bLButtonUp = g_bLButtonHeld = 0;
        g_bRButtonDown = g_bRButtonUp = g_bRButtonHeld = 0;
        g_bLPressOnMap = g_bMapDragging = g_bMouseMoved = 0;
        g_bMiniMapShown = 0;
        ClearWindowKeys();
    }
    static void Pointer(std::int32_t x, std::int32_t y)
    {
        std::lock_guard lock(g_InputLock);
        g_MouseX = x;
        g_MouseY = y;
    }
    // Sets the press and the held state together. Nothing here lifts the button again, so held
    // stays set until a test or ResetMouse clears it.
    static void LeftPress()
    {
        std::lock_guard lock(g_InputLock);
        g_bLButtonDown = g_bLButtonHeld = 1;
    }
    // Walks from the bottom upwards, so the last element is the top window.
    static std::vector<TContainer*> Order()
    {
        std::vector<TContainer*> out;
        for (TContainer* w = g_WindowBottom; w != nullptr; w = w->m_WindowAbove)
            out.push_back(w);
        return out;
    }
};

TEST_F(WindowStack, SixteenWindowsAtMost)
{
    std::vector<TContainer*> open;
    for (int i = 0; i < MAX_OPEN_WINDOWS; ++i) {
        TContainer* w = OpenWindow(PICTURE_NONE, {});
        ASSERT_NE(w, nullptr);
        open.push_back(w);
    }
    EXPECT_EQ(OpenWindow(PICTURE_NONE, {}), nullptr);
    // A refused push leaves the window with the caller, which therefore has to delete it.
    auto* extra = new TContainer;
    EXPECT_EQ(PushWindow(extra), nullptr);
    delete extra;
    EXPECT_EQ(g_WindowCount, MAX_OPEN_WINDOWS);
    // Closing a window from the middle of the stack frees its place, so the next open succeeds
    // again.
    CloseWindow(open[3]);
    EXPECT_EQ(g_WindowCount, MAX_OPEN_WINDOWS - 1);
    EXPECT_NE(OpenWindow(PICTURE_NONE, {}), nullptr);
    // Only the top window has the focused byte.
    int focused = 0;
    for (TContainer* w : Order())
        focused += w->m_Focused;
    EXPECT_EQ(focused, 1);
    EXPECT_EQ(g_WindowTop->m_Focused, 1);
    // Closing null must be harmless; getting past this line is the whole check.
    CloseWindow(nullptr);
}

TEST_F(WindowStack, OpeningAWindowDropsAKeyTypedBeforeIt)
{
    QueueWindowKey('x');
    QueueWindowKey('y');
    OpenWindow(PICTURE_NONE, {});
    EXPECT_TRUE(PendingWindowKeys().empty());
}

TEST_F(WindowStack, APressRaisesTheWindowBeforeItIsDelivered)
{
    std::vector<TEvent> log;
    auto* low = new Panel(0, 0, 200, 200, &log, "low");
    // The panels overlap only from 100 to 200 on both axes, so 50,50 hits low alone and 250,250
    // hits high alone.
    auto* high = new Panel(100, 100, 200, 200, &log, "high");
    PushWindow(low);
    PushWindow(high);
    // Static because the callback is a lambda without captures. It notes the top window at the
    // moment of the click, which shows that the raise came first.
    static TContainer* topWhenClicked = nullptr;
    low->m_OnClick = [](TContainer*, std::int32_t, std::int32_t) { topWhenClicked = g_WindowTop; };
    Pointer(50, 50);
    LeftPress();
    WindowsHandleInput();
    EXPECT_EQ(topWhenClicked, low);
    EXPECT_EQ(Order(), (std::vector<TContainer*>{high, low}));
    EXPECT_EQ(low->m_Focused, 1);
    EXPECT_EQ(high->m_Focused, 0);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().code, WE_LEFT_PRESS);
    // The pass clears the press it delivered, so the game does not see it a second time.
    EXPECT_EQ(g_bLButtonDown, 0);

    // Moves and releases over the lower window change no order.
    Pointer(150, 150); // inside both: the top one (low) takes it
    WindowsHandleInput();
    Pointer(250, 250); // only high
    {
        std::lock_guard lock(g_InputLock);
        g_bLButtonUp = 1;
    }
    // The release goes to high, which lies below low in the order. Only a press raises a window,
    // so the order stays as it was.
    WindowsHandleInput();
    EXPECT_EQ(Order(), (std::vector<TContainer*>{high, low}));
    EXPECT_EQ(log.back().who, "high");
    EXPECT_EQ(log.back().code, WE_LEFT_RELEASE);
}

TEST_F(WindowStack, AClickAChildTookNeverReachesTheGame)
{
    std::vector<TEvent> log;
    auto* panel = new Panel(100, 100, 200, 100);
    // Child positions are relative to the panel: the button covers 110 to 160 by 110 to 130 on the
    // screen, so 120,120 hits it.
    auto* button = new Recorder("button", log, 10, 10, 50, 20);
    button->m_Consume = true;
    panel->AddChildWindow(button);
    PushWindow(panel);

    Pointer(120, 120);
    LeftPress();
    WindowsHandleInput();
    EXPECT_EQ(g_InputToGame, 0);
    EXPECT_EQ(g_bLButtonDown, 0);

    // Inside the window but on no child: the window takes the press, yet the game may have it.
    Pointer(250, 180);
    LeftPress();
    WindowsHandleInput();
    // The press flag is cleared as before; only g_InputToGame tells a press on bare panel from one
    // that a child took.
    EXPECT_EQ(g_InputToGame, 1);
    EXPECT_EQ(g_bLButtonDown, 0);

    // Beside the window the press stays for the map.
    Pointer(500, 500);
    LeftPress();
    WindowsHandleInput();
    EXPECT_EQ(g_InputToGame, 1);
    // Here the flag survives the pass, since no window was under the pointer to take the press.
    EXPECT_EQ(g_bLButtonDown, 1);
    EXPECT_EQ(g_CursorOverWindow, 0);
}

TEST_F(WindowStack, AModalTopWindowShutsTheOthersOff)
{
    auto* below = new Panel(0, 0, 300, 300);
    auto* modal = new Panel(400, 400, 100, 100);
    modal->m_Modal = 1;
    PushWindow(below);
    PushWindow(modal);
    // The point lies inside the lower panel, yet a modal top window hides everything below it from
    // the search.
    EXPECT_EQ(FindWindowAt(10, 10), nullptr);
    EXPECT_EQ(FindWindowAt(450, 450), modal);
    Pointer(10, 10);
    LeftPress();
    WindowsHandleInput();
    // The press is neither delivered nor cleared, and the lower panel is not raised over the modal
    // one.
    EXPECT_EQ(g_bLButtonDown, 1);
    EXPECT_EQ(g_InputToGame, 1);
    EXPECT_EQ(g_WindowTop, modal);
}

TEST_F(WindowStack, AFocusChildReachingPastItsWindowStillGetsThePointer)
{
    auto* panel = new Panel(100, 100, 100, 50);
    auto* dropDown = new TWindow;
    dropDown->m_X = 10;
    dropDown->m_Y = 20;
    dropDown->m_W = 80;
    dropDown->m_H = 200; // reaches far below the panel
    panel->AddChildWindow(dropDown);
    // Set directly, without a press. The child spans 110 to 190 by 120 to 320 on the screen while
    // the panel ends at 150, so 150,300 is found through the child alone and 150,330 misses both.
    panel->m_FocusChild = dropDown;
    PushWindow(panel);
    EXPECT_EQ(FindWindowAt(150, 300), panel);
    EXPECT_EQ(FindWindowAt(150, 330), nullptr);
}

TEST_F(WindowStack, AWindowThatAsksToCloseIsClosedWhileDrawing)
{
    auto* a = new Panel(0, 0, 10, 10);
    auto* b = new Panel(0, 0, 10, 10);
    auto* c = new Panel(0, 0, 10, 10);
    PushWindow(a);
    PushWindow(b);
    PushWindow(c);
    b->m_CloseMe = 1;
    DrawAllWindows();
    // Drawing runs from the bottom up and stops at the close: a was already drawn, b is removed,
    // and c waits for the next call. After this b is gone and must not be touched.
    EXPECT_EQ(a->m_Draws, 1);
    EXPECT_EQ(c->m_Draws, 0); // misses the frame of the close
    EXPECT_EQ(Order(), (std::vector<TContainer*>{a, c}));
    DrawAllWindows();
    EXPECT_EQ(c->m_Draws, 1);
}

TEST_F(WindowStack, AWindowClosingItselfFromItsOwnCallbackLivesUntilTheDraw)
{
    auto* panel = new Panel(0, 0, 100, 100);
    // The callback only sets a flag. The window is still on the stack when input handling returns,
    // so the code that called the callback can go on using it; the next draw removes it.
    panel->m_OnClick = [](TContainer* self, std::int32_t, std::int32_t) { self->m_CloseMe = 1; };
    PushWindow(panel);
    Pointer(50, 50);
    LeftPress();
    WindowsHandleInput();
    EXPECT_EQ(g_WindowTop, panel);
    DrawAllWindows();
    EXPECT_EQ(g_WindowTop, nullptr);
    EXPECT_EQ(g_WindowCount, 0);
}

TEST_F(WindowStack, TheTopWindowGetsThePendingKey)
{
    std::vector<TEvent> log;
    PushWindow(new Panel(0, 0, 10, 10, &log, "low"));
    auto* top = new Panel(0, 0, 10, 10, &log, "top");
    PushWindow(top);
    top->m_Visible = 0; // an invisible top passes the key down
    QueueWindowKey(27);
    WindowsHandleInput();
    // Exactly one entry: the invisible top window was not even offered the key.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].who, "low");
    EXPECT_EQ(log[0].key, 27u);
    EXPECT_TRUE(PendingWindowKeys().empty());
}

// Keys typed within one frame: each arrives, in order, at the top window that takes it; an
// Escape that none takes is the game's; a modal top window passes nothing down.
TEST_F(WindowStack, EveryKeyOfAFrameReachesTheTopWindowThatTakesIt)
{
    std::vector<TEvent> log;
    // Static for the lambda without captures, and so cleared by hand, because it keeps its
    // contents if the test runs again in one process.
    static std::vector<std::uint32_t> lowKeys;
    lowKeys.clear();
    auto* low = new Panel(0, 0, 10, 10, &log, "low");
    low->m_OnKey = [](TContainer*, std::uint32_t key) { lowKeys.push_back(key); };
    PushWindow(low);
    auto* top = new Panel(0, 0, 10, 10, &log, "top"); // takes no key
    PushWindow(top);
    // 0x1F600 does not fit in 16 bits, so it arrives whole only if keys stay 32 bits wide from the
    // queue to the callback.
    for (std::uint32_t key : {std::uint32_t{'H'}, std::uint32_t{'e'}, std::uint32_t{'l'}, std::uint32_t{'l'},
                              std::uint32_t{'o'}, std::uint32_t{0x1F600}, std::uint32_t{27}})
        QueueWindowKey(key);
    WindowsHandleInput();
    EXPECT_EQ(lowKeys, (std::vector<std::uint32_t>{'H', 'e', 'l', 'l', 'o', 0x1F600, 27}));
    EXPECT_TRUE(PendingWindowKeys().empty());
    EXPECT_FALSE(TakeUnclaimedEscape()) << "the low window took the Escape";

    // Nobody takes it: the game's.
    low->m_OnKey = nullptr;
    QueueWindowKey(27);
    WindowsHandleInput();
    // Asking also clears the mark, so one Escape acts once in the game; the second call must say
    // no.
    EXPECT_TRUE(TakeUnclaimedEscape());
    EXPECT_FALSE(TakeUnclaimedEscape()) << "once";

    // A modal top keeps the keys from the windows below it.
    low->m_OnKey = [](TContainer*, std::uint32_t key) { lowKeys.push_back(key); };
    top->m_Modal = 1;
    lowKeys.clear();
    QueueWindowKey('x');
    QueueWindowKey(27);
    WindowsHandleInput();
    EXPECT_TRUE(lowKeys.empty());
    // The modal window does not take the Escape itself, so it is unclaimed and still goes to the
    // game.
    EXPECT_TRUE(TakeUnclaimedEscape());

    // With no window that takes input, the characters wait and the Escape is the game's at once.
    top->m_Visible = 0;
    low->m_Visible = 0;
    QueueWindowKey('a');
    QueueWindowKey(27);
    WindowsHandleInput();
    // The Escape was queued behind the character yet is taken out of the queue ahead of it, while
    // the character stays for a window that can take it.
    EXPECT_EQ(PendingWindowKeys(), std::deque<std::uint32_t>{'a'});
    EXPECT_TRUE(TakeUnclaimedEscape());
}

TEST_F(WindowStack, ClosingAWindowClearsTheScreenPointerToIt)
{
    g_InGameMenuWindow = OpenWindow(PICTURE_NONE, {});
    static TContainer* mine = nullptr;
    mine = OpenWindow(PICTURE_NONE, {});
    // Registers the address of the variable, so that closing the window can null it. The menu
    // pointer above is cleared without the test registering it.
    TrackWindowPointer(&mine);
    CloseWindow(g_InGameMenuWindow);
    EXPECT_EQ(g_InGameMenuWindow, nullptr);
    EXPECT_NE(mine, nullptr);
    CloseAllWindows();
    EXPECT_EQ(mine, nullptr);
    // The registration would otherwise last beyond this test.
    UntrackWindowPointer(&mine);
}

TEST_F(WindowStack, TheMapKeepsTheReleaseOfItsOwnPress)
{
    auto* panel = new Panel(0, 0, 100, 100);
    PushWindow(panel);
    {
        std::lock_guard lock(g_InputLock);
        g_MouseX = g_MouseY = 500;
        g_bLButtonDown = g_bLButtonHeld = g_bLPressOnMap = 1;
    }
    WindowsHandleInput(); // the map's press: the window input stands aside
    EXPECT_EQ(g_bLButtonDown, 1);
    {
        std::lock_guard lock(g_InputLock);
        g_bLButtonDown = 0;
        g_MouseX = g_MouseY = 50; // the drag ends over the window
        // Held and on-map are already clear when the release is handled, so these flags no longer
        // tell the second pass that the drag began on the map. The release must be left alone all
        // the same.
        g_bLButtonHeld = g_bLPressOnMap = 0;
        g_bLButtonUp = 1;
    }
    WindowsHandleInput();
    EXPECT_EQ(g_bLButtonUp, 1);
}

TEST_F(WindowStack, TheMouseThreadSeesThePublishedRectangles)
{
    PushWindow(new Panel(100, 100, 50, 50));
    // Asks from a real second thread. Pointer has let go of g_InputLock before the thread starts,
    // and the join makes it sound to write the result through a reference.
    const auto overFromAnotherThread = [](std::int32_t x, std::int32_t y) {
        Pointer(x, y);
        bool over = false;
        std::thread([&] { over = IsCursorOverInterface(); }).join();
        return over;
    };
    // Not published yet: the mouse thread knows only what the last frame published.
    EXPECT_FALSE(overFromAnotherThread(120, 120));
    DrawAllWindows();
    EXPECT_TRUE(overFromAnotherThread(120, 120));
    EXPECT_FALSE(overFromAnotherThread(99, 120));
    // The panel covers 100 up to but not including 150, so its right edge is already outside.
    EXPECT_FALSE(overFromAnotherThread(150, 120));
    CloseAllWindows();
    // Closing withdraws the rectangles at once; no further draw is needed.
    EXPECT_FALSE(overFromAnotherThread(120, 120));
    // The minimap frame is interface too.
    {
        std::lock_guard lock(g_InputLock);
        g_bMiniMapShown = 1;
        g_MiniMapLeft = 800;
        g_MiniMapTop = 560;
    }
    EXPECT_TRUE(overFromAnotherThread(900, 600));
    // Above the minimap's top at 560, so this point belongs to the map.
    EXPECT_FALSE(overFromAnotherThread(900, 500));
}

TEST_F(WindowStack, InitWindowsAgainClosesTheWindowsStillOpen)
{
    static TContainer* mine = nullptr;
    mine = OpenWindow(PICTURE_NONE, {});
    ASSERT_NE(mine, nullptr);
    TrackWindowPointer(&mine);
    ASSERT_TRUE(InitWindows());
    // A second initialisation closes through the same path as a normal close, so tracked pointers
    // are nulled and none is left dangling.
    EXPECT_EQ(mine, nullptr);
    EXPECT_EQ(g_WindowCount, 0);
    EXPECT_EQ(g_WindowTop, nullptr);
    UntrackWindowPointer(&mine);
}

TEST_F(WindowStack, InitWindowsFailsWithoutTheInterfaceArchive)
{
    CloseAllWindows();
    std::filesystem::remove(dir / "Data/Interface/Interface.les");
    EXPECT_FALSE(InitWindows());
    // The failure must also name the missing archive in the log.
    EXPECT_TRUE(Logged("Interface.les"));
}

} // namespace

} // namespace window_stack_test
