/*
 * Drives a drop-down selector and a scrolling choice box through their parent screen, the way real
 * input would reach them. A test builds a widget, sends presses, moves and releases with Send,
 * then reads the widget's fields and the points its callbacks recorded; two tests draw the screen
 * and compare pixels with the source pictures instead. A list opens on a press, so that press has
 * to come before the moves and releases that act on rows. The choice box fixture derives from the
 * selector fixture and shares its screen, its recorders and Send.
 */
#include "ui/widgets/drop_downs.h"

#include <gtest/gtest.h>

#include "ui/widgets/button.h"
#include "ui/widgets/text_windows.h"
#include "widget_fixture.h"

namespace drop_downs_test {

namespace {

// The point a close or change callback was given, kept in call order so that tests can check both
// how often and where it fired.
struct TCall {
    std::int32_t x;
    std::int32_t y;
};

class SelectorTest : public WidgetTest {
protected:
    void SetUp() override
    {
        // The recorders are static and outlive a fixture object, so they are emptied here;
        // otherwise calls from an earlier test would spoil the counts.
        WidgetTest::SetUp();
        s_Closed.clear();
        s_Changed.clear();
        // The screen's origin is (100, 100) rather than zero, so a mix-up between screen-relative
        // and absolute coordinates shows up as a wrong row or pixel.
        screen = OpenScreen(100, 100, 400, 300);
    }
    TSelector* MakeSelector(std::int16_t x, std::int16_t y)
    {
        // The screen owns the selector; the returned pointer is only borrowed and must not be
        // deleted by a test.
        auto* s = screen->AddOwnedChild(new TSelector(), "test");
        s->m_X = x;
        s->m_Y = y;
        s->m_W = 150;
        s->m_H = 28;
        for (const char* item : {"1024x768.bmp", "1152x864.bmp", "1280x960.bmp", "1280x1024.bmp"})
            s->AddItem(PICTURE_PRIVATE, item);
        // Needs the position and size set above: the button is put at the right edge, 20 + 150 =
        // 170 for a selector at x 20, and its width is then added to the selector's.
        s->MakeSelectorButton(50, "comboboxbutton.bmp");
        // The lambdas capture nothing, so they can reach the recorders only because those are
        // static members.
        s->m_OnClose = [](TSelector*, std::int32_t cx, std::int32_t cy) { s_Closed.push_back({cx, cy}); };
        s->m_OnChange = [](TSelector*, std::int32_t cx, std::int32_t cy) { s_Changed.push_back({cx, cy}); };
        return s;
    }
    // One event at a point of the screen, with the pointer there.
    bool Send(std::uint8_t code, std::int32_t x, std::int32_t y, bool leftHeld)
    {
        // The pointer takes absolute coordinates and the event takes screen-relative ones. Both
        // must name the same point, and leftHeld must suit the event, because an open list also
        // looks at the button state during a move.
        PointerAt(screen->m_X + x, screen->m_Y + y, leftHeld);
        return screen->HandleEvent(code, x, y, 0);
    }

    TContainer* screen = nullptr;
    static inline std::vector<TCall> s_Closed, s_Changed;
};

TEST_F(SelectorTest, TheDropButtonWidensTheSelector)
{
    TSelector* s = MakeSelector(20, 20);
    ASSERT_NE(s->DropButton(), nullptr);
    EXPECT_EQ(s->DropButton()->m_X, 170);
    EXPECT_EQ(s->DropButton()->m_W, 28);
    EXPECT_EQ(s->m_W, 178);
    s->MakeSelectorButton(50, "comboboxbutton.bmp");
    EXPECT_EQ(s->m_W, 178) << "made once";
    EXPECT_EQ(s->ItemHeight(), 28);
    s->SetSelected(9);
    EXPECT_EQ(s->GetSelected(), 3) << "held to the last item";
}

TEST_F(SelectorTest, PressDragAndReleasePicksAnItemOfAListOpenedDownwards)
{
    TSelector* s = MakeSelector(20, 20);
    EXPECT_FALSE(Send(WE_LEFT_PRESS, 30, 25, true)) << "the press that opens is not taken";
    ASSERT_EQ(s->m_Open, 1);
    EXPECT_EQ(s->m_Downward, 1);
    EXPECT_EQ(s->m_H, 5 * 28);
    EXPECT_EQ(screen->m_FocusChild, s);
    // Rows are 28 high and the box takes the first one: y 81 is 61 below the selector's top, 61 /
    // 28 gives 2, and less the box row that is item 1.
    EXPECT_TRUE(Send(WE_MOVE, 30, 20 + 28 + 28 + 5, true));
    EXPECT_EQ(s->GetSelected(), 1);
    ASSERT_EQ(s_Changed.size(), 1u);
    EXPECT_FALSE(Send(WE_MOVE, 30, 20 + 28 + 28 + 9, true)) << "the same row changes nothing";
    // By height alone this point would pick item 2; x 175 lies in the button's span of 170 to 198,
    // so the selection stays at 1.
    EXPECT_FALSE(Send(WE_MOVE, 175, 20 + 3 * 28 + 5, true)) << "points over the drop button are ignored";
    EXPECT_EQ(s->GetSelected(), 1);
    EXPECT_TRUE(Send(WE_LEFT_RELEASE, 30, 20 + 28 + 28 + 9, false));
    EXPECT_EQ(s->m_Open, 0);
    EXPECT_EQ(s->m_H, 28);
    EXPECT_EQ(s->GetSelected(), 1);
    ASSERT_EQ(s_Closed.size(), 1u);
    EXPECT_EQ(s_Closed[0].y, 20 + 28 + 28 + 9);
}

TEST_F(SelectorTest, ASelectorNearTheBottomOpensUpwardsAndReturnsToItsPlace)
{
    // Opened downwards the list would end at 250 + 5 * 28 = 390, past the screen's height of 300,
    // so it goes up. The widget's own top moves to 138 while it is open and has to be restored on
    // closing.
    TSelector* s = MakeSelector(20, 250);
    Send(WE_LEFT_PRESS, 30, 255, true);
    ASSERT_EQ(s->m_Open, 1);
    EXPECT_EQ(s->m_Downward, 0);
    EXPECT_EQ(s->m_Y, 250 - 4 * 28);
    EXPECT_EQ(s->m_H, 5 * 28);
    // With the list above the box, rows count from the moved top: (197 - 138) / 28 gives item 2,
    // with no box row to subtract.
    EXPECT_FALSE(Send(WE_MOVE, 30, 138 + 2 * 28 + 3, true)) << "a list opened upwards reports no change";
    EXPECT_EQ(s->GetSelected(), 2);
    EXPECT_TRUE(s_Changed.empty());
    EXPECT_FALSE(Send(WE_MOVE, 30, 250 + 5, true)) << "the box row is taken as the last item";
    EXPECT_EQ(s->GetSelected(), 3);
    Send(WE_LEFT_RELEASE, 30, 255, false);
    EXPECT_EQ(s->m_Open, 0);
    EXPECT_EQ(s->m_Y, 250);
    EXPECT_EQ(s->m_Downward, 1);
    EXPECT_EQ(s->GetSelected(), 3);
}

TEST_F(SelectorTest, ALeftButtonLiftedAnywhereClosesTheList)
{
    TSelector* s = MakeSelector(20, 20);
    Send(WE_LEFT_PRESS, 30, 25, true);
    // No release event is sent. A move that finds the left button up is enough to close the list,
    // which covers a release the widget never received.
    EXPECT_TRUE(Send(WE_MOVE, 30, 60, false));
    EXPECT_EQ(s->m_Open, 0);
    EXPECT_EQ(s_Closed.size(), 1u);
}

TEST_F(SelectorTest, AnOpenListIsDrawnWithTheSelectedItemHighlighted)
{
    TSelector* s = MakeSelector(20, 20);
    s->SetSelected(2);
    Send(WE_LEFT_PRESS, 30, 25, true);
    PointerAt(0, 0, false);
    // A grey background makes the black outline checked at the end distinguishable from pixels
    // nobody drew.
    FillSurface(g_pDDSBack, Colour(0x808080));
    screen->Draw();
    const int sx = screen->m_X + 20, sy = screen->m_Y + 20;
    // Row i of the list lies below the box; the selected row shows the right half.
    const TPictureRef item0 = LoadInterfacePicture("1024x768.bmp");
    const TPictureRef item2 = LoadInterfacePicture("1280x960.bmp");
    ASSERT_TRUE(item0 && item2);
    EXPECT_EQ(Pixel(sx + 3, sy + 28 + 3), PixelOf(*item0, 3, 3));
    // Item 2 is the third row under the box, hence 3 * 28. Its picture holds two 150-wide halves,
    // and the highlighted one starts at x 150.
    EXPECT_EQ(Pixel(sx + 3, sy + 3 * 28 + 3), PixelOf(*item2, 150 + 3, 3));
    EXPECT_EQ(Pixel(sx + 3, sy + 3), PixelOf(*item2, 3, 3)) << "the box shows the selection's normal half";
    EXPECT_EQ(Pixel(sx + 150, sy + 28 + 10), Colour(0)) << "the outline";
}

// ---- choice box ---------------------------------------------------------------------------------

class ChoiceBoxTest : public SelectorTest {
protected:
    TChoiceBox* MakeBox(int items)
    {
        auto* box = screen->AddOwnedChild(new TChoiceBox(1), "test");
        box->SetCaption(60, "edinthw_cbt.bmp");
        // Sets the row height. With the 100 given to Place it yields 100 / 25 = 4 visible rows, a
        // closed height of 25 and an open height of 125.
        box->SetLayout(25);
        box->SetLabels(61, "sliderbig.bmp", 62, "upbtn1.bmp", 63, "downbtn1.bmp", 64, "scroller.bmp");
        box->SetOffsets(7, 4);
        box->Place(20, 20, 150, 100);
        for (int i = 0; i < items; ++i)
            box->AddItem((u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i))).c_str());
        box->SetSelected(0);
        box->m_OnClose = [](TChoiceBox*, std::int32_t cx, std::int32_t cy) { s_Closed.push_back({cx, cy}); };
        box->m_OnChange = [](TChoiceBox*, std::int32_t cx, std::int32_t cy) { s_Changed.push_back({cx, cy}); };
        return box;
    }
    // The scroll column (screen coordinates): up arrow at the top of the list, down arrow at its bottom.
    static constexpr std::int32_t kColumnX = 20 + 150 - 8, kListTop = 45, kListBottom = 145;
};

TEST_F(ChoiceBoxTest, ArrowsAndTrackScrollWithinTheItems)
{
    TChoiceBox* box = MakeBox(10);
    ASSERT_EQ(box->VisibleRows(), 4);
    Send(WE_LEFT_PRESS, 40, 30, true);
    ASSERT_EQ(box->m_Open, 1);
    EXPECT_EQ(box->m_H, 125);
    EXPECT_EQ(box->m_Scrollable, 1);
    Send(WE_LEFT_PRESS, kColumnX, kListTop + 3, true);
    EXPECT_EQ(box->m_FirstVisible, 0) << "not above the first";
    // Nine presses would reach 9 if unchecked; the limit is 10 items less 4 visible rows, which is
    // 6.
    for (int i = 0; i < 9; ++i)
        Send(WE_LEFT_PRESS, kColumnX, kListBottom - 3, true);
    EXPECT_EQ(box->m_FirstVisible, 6) << "the last four items fill the list";
    // The thumb is 24 high and an arrow 16, so its lowest top is 145 - 16 - 24 = 105.
    EXPECT_EQ(box->m_ThumbY, kListBottom - 16 - 24) << "the thumb at the bottom, above the down arrow";
    Send(WE_LEFT_PRESS, kColumnX, kListTop + 40, true);
    EXPECT_EQ(box->m_FirstVisible, 4) << "the track points into the items";
    EXPECT_EQ(box->m_Open, 1) << "scrolling keeps the list open";
}

TEST_F(ChoiceBoxTest, AFewItemsNeverMoveTheThumb)
{
    TChoiceBox* box = MakeBox(3);
    Send(WE_LEFT_PRESS, 40, 30, true);
    for (int i = 0; i < 3; ++i)
        Send(WE_LEFT_PRESS, kColumnX, kListBottom - 3, true);
    EXPECT_EQ(box->m_FirstVisible, 0);
    EXPECT_EQ(box->m_Scrollable, 0);
    EXPECT_EQ(box->m_ThumbY, kListTop + 16) << "at the top, below the up arrow";
    // Eight items now exceed the four rows, and the flag has to follow while the list is still
    // open.
    for (int i = 0; i < 5; ++i)
        box->AddItem(u"More");
    EXPECT_EQ(box->m_Scrollable, 1) << "a box that no longer fits scrolls again";
}

TEST_F(ChoiceBoxTest, MovingChoosesARowAndReleasingClosesTheList)
{
    TChoiceBox* box = MakeBox(10);
    Send(WE_LEFT_PRESS, 40, 30, true);
    Send(WE_LEFT_PRESS, kColumnX, kListBottom - 3, true);
    ASSERT_EQ(box->m_FirstVisible, 1);
    // The pointer is on visible row 2, and the list is scrolled by one, so the choice is item 1 +
    // 2 = 3.
    EXPECT_TRUE(Send(WE_MOVE, 40, kListTop + 2 * 25 + 3, true));
    EXPECT_EQ(box->GetSelected(), 3);
    ASSERT_EQ(s_Changed.size(), 1u);
    // At this height a point over the rows would choose item 4.
    EXPECT_FALSE(Send(WE_MOVE, kColumnX, kListTop + 3 * 25 + 3, true)) << "the scroll column chooses nothing";
    EXPECT_FALSE(Send(WE_LEFT_RELEASE, kColumnX, kListTop + 3, false)) << "a release on the column keeps it open";
    EXPECT_EQ(box->m_Open, 1);
    EXPECT_TRUE(Send(WE_LEFT_RELEASE, 40, kListTop + 2 * 25 + 3, false));
    EXPECT_EQ(box->m_Open, 0);
    EXPECT_EQ(box->m_H, 25);
    EXPECT_EQ(box->GetSelected(), 3);
    EXPECT_EQ(screen->m_FocusChild, nullptr) << "the closed box gives the focus up";
    ASSERT_EQ(s_Closed.size(), 1u);
}

TEST_F(ChoiceBoxTest, AProbeClosesAnOpenListAndConsumesTheEvent)
{
    TChoiceBox* box = MakeBox(10);
    TButton* other = CreateMenuButton(250, 200, screen, "ok.bmp", 65, nullptr, nullptr, nullptr);
    Send(WE_LEFT_PRESS, 40, 30, true);
    ASSERT_EQ(box->m_Open, 1);
    // A press on empty space takes the focus from the open list; the list learns it at the next
    // event, and takes it.
    EXPECT_FALSE(Send(WE_LEFT_PRESS, 350, 280, true));
    EXPECT_EQ(screen->m_FocusChild, nullptr);
    EXPECT_EQ(box->m_Open, 1);
    // The point is over the other button, so a move passed on would have changed that button's
    // state.
    EXPECT_TRUE(Send(WE_MOVE, 260, 210, true)) << "the probe took the move";
    EXPECT_EQ(box->m_Open, 0);
    EXPECT_EQ(box->m_H, 25);
    ASSERT_EQ(s_Closed.size(), 1u);
    // A close by the probe reports (0, 0), not the pointer's position.
    EXPECT_EQ(s_Closed[0].x, 0);
    EXPECT_EQ(s_Closed[0].y, 0);
    EXPECT_EQ(other->m_Hover, 0) << "the move went no further";
    EXPECT_EQ(other->m_Pressed, 0);
    // The same move again: with the list closed nothing takes it first, and the held left button
    // presses the button under it.
    Send(WE_MOVE, 260, 210, true);
    EXPECT_EQ(other->m_Pressed, 1) << "the next one reaches the button";
}

TEST_F(ChoiceBoxTest, AProbeClosesAnOpenSelectorToo)
{
    TSelector* s = MakeSelector(20, 150);
    Send(WE_LEFT_PRESS, 30, 155, true);
    ASSERT_EQ(s->m_Open, 1);
    Send(WE_LEFT_PRESS, 350, 20, true);
    EXPECT_EQ(s->m_Open, 1);
    // The left button is up here, which alone could close a list; the recorded x of 0 instead of
    // 360 shows that the probe did it.
    EXPECT_TRUE(Send(WE_MOVE, 360, 20, false));
    EXPECT_EQ(s->m_Open, 0);
    ASSERT_EQ(s_Closed.size(), 1u);
    EXPECT_EQ(s_Closed[0].x, 0);
}

TEST_F(ChoiceBoxTest, AnOpenListShowsItsRowsInTheCaptionsFrames)
{
    TChoiceBox* box = MakeBox(10);
    // Item 1 is selected so that row 0 shows the plain row frame and row 1 the selected one. The
    // frames lie side by side in the caption picture, 150 apart.
    box->SetSelected(1);
    box->m_TextColor = 0x00FF00;
    Send(WE_LEFT_PRESS, 40, 30, true);
    PointerAt(0, 0, false);
    screen->Draw();
    const int sx = screen->m_X + 20, sy = screen->m_Y + 20;
    const TPictureRef picture = LoadInterfacePicture("edinthw_cbt.bmp");
    ASSERT_TRUE(picture);
    const plat::Surface& caption = *picture;
    EXPECT_EQ(Pixel(sx + 1, sy + 1), PixelOf(caption, 1, 1)) << "the box: frame 0";
    EXPECT_EQ(Pixel(sx + 1, sy + 25 + 1), PixelOf(caption, 150 + 1, 1)) << "a row: frame 1";
    EXPECT_EQ(Pixel(sx + 1, sy + 50 + 1), PixelOf(caption, 300 + 1, 1)) << "the selected row: frame 2";
    EXPECT_GT(CountColour(sx, sy + 25, 140, 25, Colour(0x00FF00)), 10) << "the rows' texts";
    // The box and four rows end at 5 * 25 = 125, so text in the strip below would mean a fifth row
    // was drawn.
    EXPECT_EQ(CountColour(sx, sy + 125, 140, 25, Colour(0x00FF00)), 0) << "four rows only";
}

} // namespace

} // namespace drop_downs_test
