// The frame around the map: the button rectangles with the minimap shown and hidden, arming and
// releasing, the pause and play gates, the thermometer, the hints file and the hint window.
#include "ui/ingame/button_bar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <tuple>
#include <string>
#include <vector>

#include "archives.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "devices/cursor_state.h"
#include "devices/display.h"
#include "frame_pictures.h"
#include "sample_data.h"
#include "scene/minimap.h"
#include "ui/ingame/hints.h"
#include "ui/panel.h"
#include "ui/setup_screen.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window_stack.h"
#include "ui_fixture.h"
#include "world/players/economy.h"
#include "world/units/house_behaviour.h"

namespace button_bar_test {

namespace {

// The corner handed to LayoutButtonBar is (811, 555) with the minimap shown and (811, 755) with it
// hidden. The 200 between the two tops is the shift the rectangle test expects.
constexpr int kLeft = 1024 - 213;
constexpr int kShownTop = 768 - 213;
constexpr int kHiddenTop = 768 - 13;

// The middle of a button's rectangle.
std::pair<int, int> Middle(int button)
{
    // Reads the rectangle of the current layout, so lay the bar out first. For help at the shown
    // corner the sides are 911 and 937, the top 521 and the bottom 544, which gives (924, 532).
    const TFrameButtonRect& r = ButtonBarRect(button);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// One frame of pointer input over a button. A full click takes two calls to StepButtonBar, one
// with press and one with release, or a single call with both set.
TBarPointer At(int button, bool press, bool release)
{
    TBarPointer p;
    std::tie(p.x, p.y) = Middle(button);
    p.press = press;
    p.release = release;
    // A press without a release leaves the button down. A quick click, with both in one frame,
    // ends with it up.
    p.held = press && !release;
    return p;
}

class ButtonBar : public ::testing::Test {
protected:
    // The layout and the armed button belong to the program, not to the fixture, so each test
    // begins from the shown layout with nothing armed.
    void SetUp() override
    {
        LayoutButtonBar(kLeft, kShownTop);
        DisarmButtonBar();
    }
    void TearDown() override
    {
        // Interface rectangles also outlive a test. Left in place, they could make a later test's
        // pointer count as over the interface.
        SetFrameInterfaceRects({});
        DisarmButtonBar();
    }
};

TEST_F(ButtonBar, RectanglesFollowTheMinimapAndMoveDown200WhenItHides)
{
    struct Case {
        int button, left, top, right, bottom;
    };
    // Offsets from the corner given to LayoutButtonBar, not screen positions. The negative tops
    // put the buttons above that corner, and the mission button also reaches 7 pixels to its left.
    const Case cases[] = {
        {BAR_MISSION, -7, -34, 21, -5},  {BAR_ECONOMY, 24, -34, 50, -11}, {BAR_WAR, 62, -34, 88, -11},
        {BAR_HELP, 100, -34, 126, -11},  {BAR_OPTIONS, 138, -34, 164, -11}, {BAR_MINIMAP, 168, -36, 201, -6},
    };
    for (int top : {kShownTop, kHiddenTop}) {
        LayoutButtonBar(kLeft, top);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "button " << c.button << " top " << top);
            const TFrameButtonRect& r = ButtonBarRect(c.button);
            EXPECT_EQ(r.left, kLeft + c.left);
            EXPECT_EQ(r.top, top + c.top);
            EXPECT_EQ(r.right, kLeft + c.right);
            EXPECT_EQ(r.bottom, top + c.bottom);
        }
    }
    LayoutButtonBar(kLeft, kShownTop);
    // Kept as a number before the second layout, because ButtonBarRect answers for the latest one.
    // Here it is 555 - 34 = 521, and after hiding 755 - 34 = 721.
    const int shownTop = ButtonBarRect(BAR_HELP).top;
    LayoutButtonBar(kLeft, kHiddenTop);
    EXPECT_EQ(ButtonBarRect(BAR_HELP).top - shownTop, 200);
    // Strictly inside: the edges themselves are outside.
    const TFrameButtonRect& r = ButtonBarRect(BAR_HELP);
    // Each refused point has one coordinate on an edge and the other 5 pixels inside, so a failure
    // shows which edge was taken as inside.
    EXPECT_FALSE(InsideBarRect(r, r.left, r.top + 5));
    EXPECT_FALSE(InsideBarRect(r, r.left + 5, r.bottom));
    EXPECT_TRUE(InsideBarRect(r, r.left + 1, r.top + 1));
}

// The buttons take the pointer from the map whether the minimap is shown or hidden.
TEST_F(ButtonBar, ButtonsCountAsInterfaceWithTheMinimapHidden)
{
    // Put back at the end of the test. The checks in between are EXPECT, which carry on after a
    // failure, so the restoring line is still reached.
    const std::uint8_t shown = g_bMiniMapShown;
    for (std::uint8_t minimapShown : {std::uint8_t{1}, std::uint8_t{0}}) {
        SCOPED_TRACE(int{minimapShown});
        {
            // The three minimap values change under one lock, so other code that takes g_InputLock
            // never sees the new flag with the old corner. The block ends the lock before the
            // layout call.
            std::lock_guard lock(g_InputLock);
            g_bMiniMapShown = minimapShown;
            g_MiniMapLeft = kLeft;
            g_MiniMapTop = minimapShown ? kShownTop : kHiddenTop;
        }
        LayoutBottomPanel();
        // Asked for after LayoutBottomPanel, so the pointer goes where the button is now and not
        // where an earlier layout had it.
        auto [x, y] = Middle(BAR_MINIMAP);
        {
            std::lock_guard lock(g_InputLock);
            g_MouseX = x;
            g_MouseY = y;
        }
        EXPECT_TRUE(IsCursorOverInterface());
        // The panel has to take its top from the minimap: 555 in the first pass, 755 in the
        // second.
        EXPECT_EQ(g_PanelTop, g_MiniMapTop);
    }
    {
        std::lock_guard lock(g_InputLock);
        // (400, 300) lies left of 811 and above both tops, so it is over the bare map.
        g_MouseX = 400;
        g_MouseY = 300;
    }
    EXPECT_FALSE(IsCursorOverInterface());
    std::lock_guard lock(g_InputLock);
    g_bMiniMapShown = shown;
}

TEST_F(ButtonBar, PressArmsAndReleaseOverTheSameButtonActs)
{
    const TBarGates gates;
    int hovered = BAR_NONE;
    // A press alone reports no action. It arms the button and reports the hover, and the action
    // waits for the release.
    EXPECT_EQ(StepButtonBar(At(BAR_OPTIONS, true, false), gates, &hovered), BAR_NONE);
    EXPECT_EQ(hovered, BAR_OPTIONS);
    EXPECT_TRUE(ButtonBarArmed(BAR_OPTIONS));
    EXPECT_EQ(StepButtonBar(At(BAR_OPTIONS, false, true), gates), BAR_OPTIONS);
    // The release was spent: a second one without a press does nothing.
    EXPECT_EQ(StepButtonBar(At(BAR_OPTIONS, false, true), gates), BAR_NONE);
    // A quick click (press and release in one frame) acts at once.
    EXPECT_EQ(StepButtonBar(At(BAR_WAR, true, true), gates), BAR_WAR);
}

TEST_F(ButtonBar, MovingOffOrPressingElsewhereDoesNothing)
{
    const TBarGates gates;
    // Pressed on options, moved off (disarmed), back and released: nothing.
    StepButtonBar(At(BAR_OPTIONS, true, false), gates);
    // The pointer leaves with the button still down. Leaving must disarm by itself, without a
    // release, or coming back to let go would still open the options.
    TBarPointer away;
    away.x = 300;
    away.y = 300;
    away.held = true;
    StepButtonBar(away, gates);
    EXPECT_FALSE(ButtonBarArmed(BAR_OPTIONS));
    EXPECT_EQ(StepButtonBar(At(BAR_OPTIONS, false, true), gates), BAR_NONE);
    // Pressed on help, released over options: nothing either.
    StepButtonBar(At(BAR_HELP, true, false), gates);
    EXPECT_EQ(StepButtonBar(At(BAR_OPTIONS, false, true), gates), BAR_NONE);
}

TEST_F(ButtonBar, PauseMenuAndNetworkPlayGateTheActions)
{
    struct Case {
        const char* name;
        TBarGates gates;
        int button;
        int acts;
    };
    TBarGates paused;
    paused.paused = true;
    TBarGates net;
    net.netGame = true;
    TBarGates menu;
    menu.menuOpen = true;
    // Each gate blocks its own set of buttons: a network game stops help but not options or war,
    // and an open menu stops options but not the minimap.
    const Case cases[] = {
        {"paused help", paused, BAR_HELP, BAR_NONE},     {"paused minimap", paused, BAR_MINIMAP, BAR_NONE},
        {"paused war", paused, BAR_WAR, BAR_NONE},       {"paused mission", paused, BAR_MISSION, BAR_NONE},
        {"net help", net, BAR_HELP, BAR_NONE},           {"net options", net, BAR_OPTIONS, BAR_OPTIONS},
        {"net war", net, BAR_WAR, BAR_WAR},              {"menu options", menu, BAR_OPTIONS, BAR_NONE},
        {"menu minimap", menu, BAR_MINIMAP, BAR_MINIMAP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A gated press may not be followed by an action, so arming is cleared here to keep one
        // row from deciding the next.
        DisarmButtonBar();
        int hovered = BAR_NONE;
        StepButtonBar(At(c.button, true, false), c.gates, &hovered);
        // The tooltip still shows: the button is hovered.
        EXPECT_EQ(hovered, c.button);
        EXPECT_EQ(StepButtonBar(At(c.button, false, true), c.gates), c.acts);
    }
}

TEST_F(ButtonBar, HelpAndOptionsFramesFollowHoverAndHold)
{
    EXPECT_EQ(ButtonBarFrame(BAR_HELP, false, false), 0);
    // The frame number does not rise with the flags: none set gives 0, the first alone 2, both 1.
    EXPECT_EQ(ButtonBarFrame(BAR_HELP, true, false), 2);
    EXPECT_EQ(ButtonBarFrame(BAR_OPTIONS, true, true), 1);
}

TEST(Thermometer, ValueTopAndColour)
{
    struct Case {
        double f1, f2, f3, f4;
        int value, top, red, green;
    };
    // The value is twice (f1 x f2 - f3 / f4), held within -78 and 78, and the top is 112 less the
    // value. The weaker colour fades with the distance from zero: at 20 red is 255 x 58 / 78, cut
    // to 189.
    const Case cases[] = {
        {50.0, 1.0, 0.0, 1.0, 78, 34, 0, 255},      // +100: clamped, full column, green
        {0.0, 0.0, 50.0, 1.0, -78, 190, 255, 0},    // -100: one red pixel
        {0.0, 0.0, 0.0, 1.0, 0, 112, 255, 255},     // balanced: yellow
        {10.0, 1.0, 0.0, 1.0, 20, 92, 189, 255},    // surplus: toward green
        {0.0, 1.0, 20.0, 2.0, -20, 132, 255, 189},  // deficit: toward red
        {1.0, 1.0, 1.0, 0.0, 2, 110, 248, 255},     // no divisor: the quotient counts as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const TThermometer t = ThermometerFor(c.f1, c.f2, c.f3, c.f4);
        EXPECT_EQ(t.value, c.value);
        EXPECT_EQ(t.top, c.top);
        // The column is never empty: its height runs from 1 at -78 through 79 at balance to 157 at
        // 78.
        EXPECT_EQ(THERMOMETER_BOTTOM - t.top, c.value + 79);
        EXPECT_EQ(t.red, c.red);
        EXPECT_EQ(t.green, c.green);
        EXPECT_EQ(t.blue, 0);
    }
}

// The thermometer reads the player's power: supply times its scale less demand over its scale.
TEST(Thermometer, ShowsThePlayersScaledPowerBalance)
{
    const std::uint8_t p = 3;
    g_PowerSupply[p] = 30.0f, g_PowerSupplyScale[p] = 1.5f, g_PowerDemand[p] = 40.0f, g_PowerDemandScale[p] = 2.0f;
    double f[4] = {};
    GetEconomyFactors(p, f);
    EXPECT_EQ(ThermometerFor(f[0], f[1], f[2], f[3]).value, 50); // 2 x (45 - 20)
    // The array still holds player 3's factors, so a value of 0 also shows that the call for 8
    // overwrote them.
    GetEconomyFactors(8, f);
    EXPECT_EQ(ThermometerFor(f[0], f[1], f[2], f[3]).value, 0);
    // The power arrays are shared by the whole program. These values leave the player balanced at
    // 0 with a divisor that is not zero.
    g_PowerSupply[p] = 0.0f, g_PowerSupplyScale[p] = 1.0f, g_PowerDemand[p] = 0.0f, g_PowerDemandScale[p] = 1.0f;
}

// ---- hints --------------------------------------------------------------------------------------

std::vector<std::uint8_t> HintsFile(const std::vector<std::u16string>& hints)
{
    return sampledata::MakeHintsFile(hints);
}

TEST(HintsFile, ReadsEveryHintAndRefusesACutFile)
{
    // The empty hint in the middle must keep its place, and the dash checks a character beyond one
    // byte.
    const std::vector<std::u16string> hints = {u"Dig in.", u"", u"Gas \u2013 careful"};
    const std::vector<std::uint8_t> file = HintsFile(hints);
    EXPECT_EQ(ParseHints(file), hints);
    // Cut anywhere before the end: no hints at all.
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{9}, file.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_TRUE(ParseHints({file.data(), cut}).empty());
    }
    // A count far beyond what the file holds is refused before anything is reserved.
    std::vector<std::uint8_t> huge = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
    // Read low byte first, FF FF FF 7F claims 2147483647 hints, with four bytes following.
    EXPECT_TRUE(ParseHints(huge).empty());
    // A zero inside a hint ends it.
    EXPECT_EQ(ParseHints(HintsFile({std::u16string(u"ab\0cd", 5)})), std::vector<std::u16string>{u"ab"});
}

TEST(HintsFile, IndexWrapsWithNoneOneAndSevenHints)
{
    struct Case {
        std::size_t index, count;
        bool shift;
        std::size_t next, prev;
    };
    // Shift steps by 5 instead of 1. A step past an end stops at the opposite end and carries
    // nothing over: 3 + 5 of 7 gives 0, not 1, and 3 - 5 gives 6, not 5. With no hints the index
    // stays 0.
    const Case cases[] = {
        {0, 0, false, 0, 0}, {0, 0, true, 0, 0},  {0, 1, false, 0, 0}, {0, 1, true, 0, 0},
        {0, 7, false, 1, 6}, {6, 7, false, 0, 5}, {3, 7, true, 0, 6},  {1, 7, true, 6, 6},
        {5, 7, true, 0, 0},  {8, 10, true, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " of " << c.count << (c.shift ? " shift" : ""));
        EXPECT_EQ(NextHintIndex(c.index, c.count, c.shift), c.next);
        EXPECT_EQ(PrevHintIndex(c.index, c.count, c.shift), c.prev);
    }
}

class HintWindow : public uitest::InterfaceFolderTest {
protected:
    void SetUp() override
    {
        InterfaceFolderTest::SetUp();
        ASSERT_TRUE(sampledata::WriteFrameFiles(dir.Path()));
        m_SavedShowHints = g_bShowHints;
        // Showing the window sets the pause flag, so it starts clear for a test to see that
        // change.
        g_bPaused = 0;
    }
    void TearDown() override
    {
        FreeHints();
        g_bShowHints = m_SavedShowHints;
        g_bPaused = 0;
        InterfaceFolderTest::TearDown();
    }
    // Gives the first line of the window's first text view. The window must exist, and a child
    // slot may be null.
    std::u16string Shown() const
    {
        for (TWindow* child : g_HintWindow->m_Children)
            if (auto* view = child != nullptr ? dynamic_cast<TTextView*>(child) : nullptr)
                return view->Lines().empty() ? u"" : view->Lines().front();
        // Stands for a window without a text view, so that it cannot pass for one whose text is
        // empty.
        return u"?";
    }
    std::uint8_t m_SavedShowHints = 0;
};

TEST_F(HintWindow, StepsThroughTheHintsAndClosesLater)
{
    ReloadHints();
    const std::size_t count = sampledata::SampleHints().size();
    ASSERT_EQ(Hints().size(), count);
    ShowHintWindow();
    ASSERT_NE(g_HintWindow, nullptr);
    EXPECT_EQ(g_bPaused.load(), 1);
    // Stepping replaces the window. The old one is only marked to close, so this pointer can be
    // read until the next DrawAllWindows and not after it.
    TContainer* first = g_HintWindow;
    OnHintPrev(nullptr, 0, 0);
    // Going back from the first hint wraps to the last, and the later step forward wraps to 0
    // again.
    EXPECT_EQ(HintIndex(), count - 1);
    // The old window closes at the next drawing, not inside its button's callback.
    EXPECT_EQ(first->m_CloseMe, 1);
    ASSERT_NE(g_HintWindow, nullptr);
    EXPECT_NE(g_HintWindow, first);
    TContainer* second = g_HintWindow;
    DrawAllWindows();
    // The drawing that removes the old window must leave the new one as the current window.
    EXPECT_EQ(g_HintWindow, second);
    OnHintNext(nullptr, 0, 0);
    EXPECT_EQ(HintIndex(), 0u);
    DrawAllWindows();
    OnHintClose(nullptr, 0, 0);
    // Closing clears the pointer and the pause at once. The window itself leaves the screen with
    // the drawing that follows.
    EXPECT_EQ(g_HintWindow, nullptr);
    EXPECT_EQ(g_bPaused.load(), 0);
    DrawAllWindows();
    EXPECT_EQ(FindWindowAt(100, 100), nullptr);
}

TEST_F(HintWindow, WithoutHintsShowsAnEmptyText)
{
    // The file has to go before ReloadHints, which then finds nothing to read and leaves an error
    // log entry.
    std::remove("Data/Interface/Hints/Hints.uni");
    ReloadHints();
    EXPECT_TRUE(Hints().empty());
    ShowHintWindow();
    ASSERT_NE(g_HintWindow, nullptr);
    EXPECT_EQ(Shown(), u"");
    OnHintNext(nullptr, 0, 0);
    OnHintPrev(nullptr, 0, 0);
    EXPECT_EQ(HintIndex(), 0u);
    EXPECT_TRUE(Logged("ReadHints"));
}

TEST_F(HintWindow, TheStartToggleIsKeptWhenTheWindowGoes)
{
    g_bShowHints = 1;
    ReloadHints();
    ShowHintWindow();
    ASSERT_NE(g_HintWindow, nullptr);
    // Switches the toggle off directly in its state, with no click, so g_bShowHints is still 1
    // until the window is replaced.
    for (TWindow* child : g_HintWindow->m_Children)
        if (auto* toggle = child != nullptr ? dynamic_cast<TToggle*>(child) : nullptr)
            toggle->m_State = 0;
    OnHintNext(nullptr, 0, 0);
    // The step has to copy the old window's toggle into the setting, or the choice would be lost
    // with that window.
    EXPECT_EQ(g_bShowHints, 0);
    DrawAllWindows();
    CloseHintWindow();
    EXPECT_EQ(g_HintWindow, nullptr);
}

} // namespace

} // namespace button_bar_test
