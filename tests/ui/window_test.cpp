/*
 * Checks a single window and its children: which child TContainer::HandleEvent picks, how focus,
 * hover and dragging change, who owns a child, how pictures are shared by slot, and what is drawn.
 * The routing tests need no display: they fill a container with Recorder children that write what
 * they hear into one log, send an event and compare the log. Probes land in that log too, so tests
 * either filter them out or count on their absence. The picture and drawing tests use the
 * interface folder, because they load archive entries and read pixels back from the surface.
 */
#include "ui/widgets/window.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archives.h"
#include "core/archive.h"
#include "core/fonts.h"
#include "core/game_folder_fixture.h"
#include "devices/cursor_state.h"
#include "devices/display.h"
#include "images.h"
#include "platform/font.h"
#include "platform/surface.h"
#include "ui/widgets/window_stack.h"
#include "ui_fixture.h"

namespace window_test {

namespace {

using uitest::Recorder;
using uitest::TEvent;

// Every visible child hears the probe before each event; these tests look at the rest.
std::vector<TEvent> Routed(const std::vector<TEvent>& log)
{
    // The order of the events is kept, so front() is the first real event a child heard.
    std::vector<TEvent> out;
    for (const TEvent& e : log)
        if (e.code != WE_PROBE)
            out.push_back(e);
    return out;
}

// ---- routing ---------------------------------------------------------------------------------------

// Three overlapping children: A (10,10 40x40), B (30,30 40x40) above it, and C far away.
struct RoutingCase {
    const char* name;
    std::uint8_t code;
    // In container coordinates. Key cases use 0,0, which lies in no child, so only the hotkey
    // decides them.
    std::int32_t x, y;
    std::uint32_t key;
    const char* receiver; // the child that gets the event itself ("" none)
    // What the container's HandleEvent returns: true when A or C gets the event, false for B,
    // which hears it but does not consume.
    bool consumed;
};

class ContainerRouting : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(ContainerRouting, TheRightChildGetsTheEvent)
{
    const RoutingCase& c = GetParam();
    std::vector<TEvent> log;
    TContainer box;
    // Made with new because the container deletes the children it has accepted.
    auto* a = new Recorder("A", log, 10, 10, 40, 40);
    auto* b = new Recorder("B", log, 30, 30, 40, 40);
    auto* far = new Recorder("C", log, 200, 200, 20, 20);
    a->m_Hotkey = 'a';
    b->m_Hotkey = 'b';
    far->m_Hotkey = 'b'; // the later child wins a shared hotkey
    far->m_Consume = true;
    // Adding order is stacking order: a later child lies above the earlier ones.
    for (TWindow* w : {static_cast<TWindow*>(a), static_cast<TWindow*>(b), static_cast<TWindow*>(far)})
        ASSERT_TRUE(box.AddChildWindow(w));
    a->m_Consume = true;
    const bool consumed = box.HandleEvent(c.code, c.x, c.y, c.key);
    EXPECT_EQ(consumed, c.consumed);
    std::string got;
    // Joins the names of all receivers, so an event that reached two children would show up as two
    // letters and fail.
    for (const TEvent& e : log)
        if (e.code == c.code)
            got += e.who;
    EXPECT_EQ(got, c.receiver);
}

// The point 35,35 lies in A (10 to 50) and in B (30 to 70). B was added later and gets the press;
// although it does not consume it, A is not tried, and the call returns false.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerRouting,
    ::testing::Values(RoutingCase{"OverlapGoesToTheLaterChild", WE_LEFT_PRESS, 35, 35, 0, "B", false},
                      RoutingCase{"EdgesAreInclusive", WE_LEFT_PRESS, 50, 50, 0, "B", false},
                      RoutingCase{"OnlyTheLowerChild", WE_RIGHT_PRESS, 12, 12, 0, "A", true},
                      RoutingCase{"EmptySpaceReachesNoChild", WE_LEFT_PRESS, 150, 5, 0, "", false},
                      RoutingCase{"HotkeyOfTheLastChildFirst", WE_KEY, 0, 0, 'b', "C", true},
                      RoutingCase{"UpperCaseKeyPressesALowerCaseHotkey", WE_KEY, 0, 0, 'A', "A", true},
                      RoutingCase{"KeyWithoutHotkeyReachesNoChild", WE_KEY, 0, 0, 'z', "", false}),
    [](const ::testing::TestParamInfo<RoutingCase>& i) { return std::string(i.param.name); });

TEST(Container, ProbeThatConsumesEndsTheRouting)
{
    std::vector<TEvent> log;
    TContainer box;
    auto* under = new Recorder("U", log, 0, 0, 50, 50);
    // The pointer at 5,5 is nowhere near this child. Probes ignore the rectangle, which lets an
    // open list react to a press elsewhere.
    auto* dropDown = new Recorder("D", log, 100, 100, 10, 10);
    dropDown->m_ConsumeProbe = true;
    box.AddChildWindow(under);
    box.AddChildWindow(dropDown);
    // The top-most child hears the probe first; its answer ends the routing, so the child under
    // the pointer never sees the press.
    EXPECT_TRUE(box.HandleEvent(WE_LEFT_PRESS, 5, 5, 0));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].who, "D");
    EXPECT_EQ(log[0].code, WE_PROBE);
}

TEST(Container, FocusChildTakesEventsInsideItsRectangleFirst)
{
    std::vector<TEvent> log;
    TContainer box;
    auto* focus = new Recorder("F", log, 0, 0, 100, 100);
    focus->m_CanFocus = 1;
    // Lies above F from 10 to 30. Without a focus child the press at 15,15 would be T's, as the
    // later child; 60,60 is outside it and reaches F.
    auto* above = new Recorder("T", log, 10, 10, 20, 20);
    box.AddChildWindow(focus);
    box.AddChildWindow(above);
    box.HandleEvent(WE_LEFT_PRESS, 60, 60, 0); // makes F the focus child
    ASSERT_EQ(box.m_FocusChild, focus);
    EXPECT_EQ(focus->m_Focused, 1);
    log.clear();
    box.HandleEvent(WE_LEFT_PRESS, 15, 15, 0);
    ASSERT_EQ(log.size(), 1u); // not even a probe: the focus child comes before it
    EXPECT_EQ(log[0].who, "F");
    // A press on nothing drops the focus without a focus-loss event: the child hears only that
    // the pointer left it (at the pointer, where a focus loss would come at 0, 0).
    log.clear();
    box.HandleEvent(WE_LEFT_PRESS, 300, 300, 0);
    EXPECT_EQ(box.m_FocusChild, nullptr);
    EXPECT_EQ(focus->m_Focused, 0);
    const std::vector<TEvent> routed = Routed(log);
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0].code, WE_LEAVE);
    EXPECT_EQ(routed[0].x, 300);
}

TEST(Container, AFocusedEditBoxTakesKeysUnlessALaterChildHasTheHotkey)
{
    std::vector<TEvent> log;
    TContainer box;
    auto* edit = new Recorder("E", log, 0, 0, 100, 20);
    // Only a focused child of this kind is given keys that no hotkey claims.
    edit->m_Kind = WK_EDIT_BOX;
    edit->m_CanFocus = 1;
    box.AddChildWindow(edit);
    box.HandleEvent(WE_LEFT_PRESS, 500, 500, 0);
    box.SetFocusChild(edit);
    // Outside the edit box's rectangle, so the focus-child step does not take the key.
    edit->m_X = 200;
    log.clear();
    box.HandleEvent(WE_KEY, 0, 0, 'q');
    ASSERT_EQ(Routed(log).size(), 1u);
    EXPECT_EQ(Routed(log)[0].who, "E");
    auto* button = new Recorder("K", log, 0, 50, 10, 10);
    button->m_Hotkey = 'q';
    // The button is added after the edit box, and that order is what lets its hotkey win over the
    // focused box.
    box.AddChildWindow(button);
    log.clear();
    box.HandleEvent(WE_KEY, 0, 0, 'Q');
    ASSERT_EQ(Routed(log).size(), 1u);
    EXPECT_EQ(Routed(log)[0].who, "K");
    // The key was sent as a capital and arrives in lower case, the form in which it matched the
    // hotkey.
    EXPECT_EQ(Routed(log)[0].key, static_cast<std::uint32_t>('q'));
}

TEST(Container, HoverMovesAndTheLeftChildHearsLeave)
{
    std::vector<TEvent> log;
    TContainer box;
    auto* a = new Recorder("A", log, 0, 0, 20, 20);
    auto* b = new Recorder("B", log, 40, 0, 20, 20);
    box.AddChildWindow(a);
    box.AddChildWindow(b);
    box.HandleEvent(WE_MOVE, 5, 5, 0);
    EXPECT_EQ(a->m_Hover, 1);
    // Drops the events of the first move, so that front() below belongs to the second.
    log.clear();
    box.HandleEvent(WE_MOVE, 45, 5, 0);
    EXPECT_EQ(a->m_Hover, 0);
    EXPECT_EQ(b->m_Hover, 1);
    ASSERT_FALSE(Routed(log).empty());
    EXPECT_EQ(Routed(log).front().who, "A");
    // The old child hears that the pointer left before the new one hears anything.
    EXPECT_EQ(Routed(log).front().code, WE_LEAVE);
}

TEST(Container, RefusesAHundredAndFirstChildAndTheFactoryPathFreesIt)
{
    TContainer box;
    for (int i = 0; i < TContainer::MAX_CHILDREN; ++i)
        ASSERT_TRUE(box.AddChildWindow(new TWindow));
    // On the stack on purpose: a refused child must stay the caller's, and a container that kept
    // it would later delete an object that never came from new.
    TWindow extra;
    EXPECT_FALSE(box.AddChildWindow(&extra));
    EXPECT_EQ(extra.m_Parent, nullptr);
    EXPECT_EQ(box.m_ChildCount, TContainer::MAX_CHILDREN);
    // Under AddressSanitizer a leak of the refused child fails the program.
    EXPECT_EQ(box.AddOwnedChild(new TWindow, "test"), nullptr);
}

TEST(Container, RemoveAndReplaceKeepTheOrderAndForgetTheFocus)
{
    std::vector<TEvent> log;
    TContainer box;
    auto* a = new Recorder("A", log, 0, 0, 10, 10);
    auto* b = new Recorder("B", log, 0, 0, 10, 10);
    auto* c = new Recorder("C", log, 0, 0, 10, 10);
    box.AddChildWindow(a);
    box.AddChildWindow(b);
    box.AddChildWindow(c);
    box.m_FocusChild = b;
    // Removing hands the child back alive. It is used again below as the replacement for a.
    EXPECT_TRUE(box.RemoveChildWindow(b));
    EXPECT_EQ(box.m_FocusChild, nullptr);
    EXPECT_EQ(box.m_ChildCount, 2);
    // The children above the gap move down: c goes from index 2 to 1.
    EXPECT_EQ(box.m_Children[1], c);
    EXPECT_FALSE(box.RemoveChildWindow(b));
    EXPECT_TRUE(box.ReplaceChild(a, b));
    // The replacement takes over the index of the old child, and so its place in the stacking
    // order.
    EXPECT_EQ(box.m_Children[0], b);
    EXPECT_EQ(b->m_Parent, &box);
    // Refused, because a is no longer a child of this box.
    EXPECT_FALSE(box.ReplaceChild(a, nullptr));
    // ReplaceChild does not delete the child it takes out, so a belongs to the test again.
    delete a;
}

struct DragCase {
    const char* name;
    // Where the pointer is dragged to, in screen coordinates.
    std::int32_t toX, toY;
    // The expected top left corner of the container: the pointer less the grip of 50,20, kept on
    // the screen. For 250,220 that gives 200,200; for 1100 it gives 1050, which is cut to 1024 -
    // 200 - 1 = 823.
    std::int32_t wantX, wantY;
};

class ContainerDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(ContainerDrag, StaysOnTheScreen)
{
    const DragCase& c = GetParam();
    TContainer box;
    box.m_X = 100;
    box.m_Y = 100;
    box.m_W = 200;
    box.m_H = 100;
    box.SetDragRect(0, 0, 200, 41);
    // Dragging looks at this global, not at the event, to learn whether the button is still down.
    g_WindowPointer.leftHeld = 1;
    box.HandleEvent(WE_LEFT_PRESS, 50, 20, 0); // container coordinates
    ASSERT_EQ(box.m_Dragging, 1);
    // Events carry container coordinates, so the screen target is converted with the position the
    // box has before the move.
    box.HandleEvent(WE_MOVE, c.toX - box.m_X, c.toY - box.m_Y, 0);
    EXPECT_EQ(box.m_X, c.wantX);
    EXPECT_EQ(box.m_Y, c.wantY);
    g_WindowPointer.leftHeld = 0;
    // A move with the button up ends the drag, so a release that never reached the container
    // cannot leave it stuck to the pointer.
    box.HandleEvent(WE_MOVE, 0, 0, 0);
    EXPECT_EQ(box.m_Dragging, 0);
}

// The press was at (150, 120) on the screen; the screen is 1024 x 768 without a display.
INSTANTIATE_TEST_SUITE_P(Cases, ContainerDrag,
                         ::testing::Values(DragCase{"Free", 250, 220, 200, 200},
                                           DragCase{"RightEdge", 1100, 220, 1024 - 200 - 1, 200},
                                           DragCase{"TopEdgeIsOne", 250, 0, 200, 1},
                                           DragCase{"LeftEdgeIsOne", 0, 220, 1, 200},
                                           DragCase{"BottomEdge", 250, 900, 200, 768 - 100 - 1}),
                         [](const ::testing::TestParamInfo<DragCase>& i) { return std::string(i.param.name); });

TEST(Container, PressInTheDragBandAlsoCallsTheClickCallback)
{
    static int clicks = 0;
    // The static outlives the test, so a repeated run has to start from zero again.
    clicks = 0;
    TContainer box;
    box.m_W = 200;
    box.m_H = 100;
    box.SetDragRect(0, 0, 200, 41);
    box.m_OnClick = [](TContainer*, std::int32_t, std::int32_t) { ++clicks; };
    box.HandleEvent(WE_LEFT_PRESS, 20, 20, 0);
    EXPECT_EQ(box.m_Dragging, 1);
    EXPECT_EQ(clicks, 1);
    // The band's edges are outside it.
    TContainer other;
    other.SetDragRect(0, 0, 200, 41);
    other.HandleEvent(WE_LEFT_PRESS, 0, 20, 0);
    EXPECT_EQ(other.m_Dragging, 0);
}

TEST(Window, PointInRectIsStrict)
{
    // Left, top, right, bottom. All four edges are outside: x hits from 11 to 29 and y from 21 to
    // 39.
    const std::int32_t r[4] = {10, 20, 30, 40};
    EXPECT_TRUE(PointInRect(11, 21, r));
    EXPECT_FALSE(PointInRect(10, 25, r));
    EXPECT_FALSE(PointInRect(20, 40, r));
    EXPECT_TRUE(PointInRect(29, 39, r));
}

// ---- the picture cache -------------------------------------------------------------------------

class PictureCache : public uitest::InterfaceFolderTest {};

TEST_F(PictureCache, WindowsOfOneSlotShareOneSurfaceAndTheLastMayReleaseIt)
{
    auto* first = new TWindow(7, "red.bmp");
    // Slot 7 is already filled, so green.bmp is not loaded and this window shows the red picture.
    auto* second = new TWindow(7, "green.bmp"); // the slot decides, not the entry
    ASSERT_TRUE(first->m_Picture);
    EXPECT_EQ(first->m_Picture, second->m_Picture);
    EXPECT_EQ(g_PictureRefCount[7], 2);
    EXPECT_EQ(first->m_PictureWidth, 8);
    delete first;
    EXPECT_EQ(g_PictureRefCount[7], 1);
    EXPECT_TRUE(g_PictureCache[7]);
    // The release byte counts when the last user of the slot goes: the count drops to 0 and the
    // surface is freed with it.
    second->m_ReleasePicture = 1;
    delete second;
    EXPECT_EQ(g_PictureRefCount[7], 0);
    EXPECT_FALSE(g_PictureCache[7]);

    // Without the release byte the slot keeps its picture for the next window.
    delete new TWindow(9, "red.bmp");
    EXPECT_TRUE(g_PictureCache[9]);
    EXPECT_EQ(g_PictureRefCount[9], 0);
    // Empties the slots that were kept although no window uses them any more.
    EXPECT_TRUE(FreeInterfaceSlots());
    EXPECT_FALSE(g_PictureCache[9]);
}

TEST_F(PictureCache, EntryIdsRunBelowAThousand)
{
    TWindow byId(PICTURE_PRIVATE, TPictureEntry::Id(999));
    ASSERT_TRUE(byId.m_Picture);
    EXPECT_EQ(byId.m_PictureWidth, 16);
    // One past the last valid id. The window is still made, but falls back to no picture and zero
    // size.
    TWindow tooBig(PICTURE_PRIVATE, TPictureEntry::Id(1000));
    EXPECT_FALSE(tooBig.m_Picture);
    EXPECT_EQ(tooBig.m_PictureId, PICTURE_NONE);
    EXPECT_EQ(tooBig.m_PictureWidth, 0);
}

TEST_F(PictureCache, PrivatePicturesNeverTouchTheCache)
{
    {
        TWindow w(PICTURE_PRIVATE, "red.bmp");
        EXPECT_EQ(w.m_PictureId, PICTURE_PRIVATE);
        ASSERT_TRUE(w.m_Picture);
        for (int i = 0; i < PICTURE_CACHE_SLOTS; ++i)
            ASSERT_FALSE(g_PictureCache[i]) << i;
    }
    // Checked after the window is gone: destroying it must not lower a count that it never raised.
    for (int i = 0; i < PICTURE_CACHE_SLOTS; ++i)
        ASSERT_EQ(g_PictureRefCount[i], 0) << i;
}

TEST_F(PictureCache, AMissingPictureLeavesAnEmptyWindow)
{
    TContainer box(3, "missing.bmp");
    // The requested slot 3 is given up, so the destructor has no reference to return and the count
    // cannot fall below zero.
    EXPECT_EQ(box.m_PictureId, PICTURE_NONE);
    EXPECT_EQ(box.m_W, 0);
    EXPECT_EQ(g_PictureRefCount[3], 0);
    EXPECT_FALSE(g_PictureCache[3]);
}

TEST_F(PictureCache, AnArchiveSwapPutsTheInterfaceBackOnEveryWayOut)
{
    // A private picture bypasses the cache, so each look-up shows which archive is open at that
    // moment. Of the two, only the other archive holds blue.bmp.
    const auto lookUp = [] { return TWindow(PICTURE_PRIVATE, "blue.bmp").m_Picture != nullptr; };
    {
        TInterfaceArchiveSwap swap("Data\\Interface\\Other.les");
        ASSERT_TRUE(swap.Opened());
        EXPECT_TRUE(lookUp());
    }
    // Leaving the block ended the swap, and the interface archive answers again.
    EXPECT_FALSE(lookUp());
    EXPECT_TRUE(TWindow(PICTURE_PRIVATE, "red.bmp").m_Picture != nullptr);
    {
        TInterfaceArchiveSwap swap("Data\\Interface\\Absent.les");
        // A failed open must restore the interface too, or each later look-up would find no
        // archive.
        EXPECT_FALSE(swap.Opened());
    }
    EXPECT_TRUE(TWindow(PICTURE_PRIVATE, "red.bmp").m_Picture != nullptr);
}

// ---- drawing ---------------------------------------------------------------------------------------

TEST_F(PictureCache, AContainerDrawsItsPictureItsChildrenAndItsText)
{
    TContainer box(PICTURE_PRIVATE, "red.bmp");
    box.m_X = 100;
    box.m_Y = 50;
    box.m_W = 80; // stretched from 8 x 8
    box.m_H = 40;
    auto* child = new TPictureWindow(PICTURE_PRIVATE, "keyed.bmp");
    // Relative to the container, so the child is drawn from 110,60 on the screen.
    child->m_X = 10;
    child->m_Y = 10;
    child->m_W = child->m_PictureWidth;
    child->m_H = child->m_PictureHeight;
    ASSERT_TRUE(box.AddChildWindow(child));
    // Runs after the picture and the children, so the text lies on top. It draws straight onto the
    // back surface and has to add the container's position itself.
    box.m_OnAfterDraw = [](TContainer* self) {
        SetSurfaceTextFont(plat::DefaultFont(), 0xFFFFFF);
        DrawTextWithBackground(g_pDDSBack, self->m_X + 40, self->m_Y + 20, u"XX", true);
    };
    FillSurface(g_pDDSBack, 0);
    box.Draw();
    const auto at = [](int x, int y) { return g_pDDSBack->Pixels().Row16(y)[x]; };
    const std::uint16_t red = MakeColor16(255, 0, 0), blue = MakeColor16(0, 0, 255), white = MakeColor16(255, 255, 255);
    EXPECT_EQ(at(100, 50), red);
    // The last pixel of the stretched picture: 100 + 80 - 1 and 50 + 40 - 1.
    EXPECT_EQ(at(179, 89), red);
    EXPECT_EQ(at(180, 50), 0); // just outside
    EXPECT_EQ(at(110, 60), blue);   // the child's opaque half
    EXPECT_EQ(at(114, 66), red);    // its keyed half shows the panel through
    int whites = 0;
    for (int y = 70; y < 90; ++y)
        for (int x = 140; x < 170; ++x)
            whites += at(x, y) == white;
    // A loose bound, since the exact number of white pixels depends on the font's glyphs.
    EXPECT_GT(whites, 10);
    // An invisible container draws nothing.
    FillSurface(g_pDDSBack, 0);
    box.m_Visible = 0;
    box.Draw();
    EXPECT_EQ(at(100, 50), 0);
}

TEST_F(PictureCache, APictureReachingPastTheScreenIsClipped)
{
    TContainer box(PICTURE_PRIVATE, "red.bmp");
    box.m_X = 1000;
    box.m_Y = 750;
    box.m_W = 100;
    box.m_H = 100;
    FillSurface(g_pDDSBack, 0);
    box.Draw();
    // Of the 100 x 100 box only 24 x 18 pixels fit on the screen. The far corner must be filled,
    // and the row above the box must stay black.
    EXPECT_EQ(g_pDDSBack->Pixels().Row16(767)[1023], MakeColor16(255, 0, 0));
    EXPECT_EQ(g_pDDSBack->Pixels().Row16(749)[1023], 0);
}

} // namespace

} // namespace window_test
