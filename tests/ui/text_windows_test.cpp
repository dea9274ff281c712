/*
 * Checks the text widgets from the inside out: first the wrapping function alone, then the
 * scrolling text view, labels, clickable text lines and the edit box on an open screen. Wrapping
 * gets a made-up character width, so its expected lines follow from arithmetic, while the widget
 * tests measure with the real fonts. Events mostly go straight to a widget, in its parent's
 * coordinates; the focus test sends them through the screen, which decides who gets the keys.
 * Drawing is judged by filling the back surface with one colour and counting pixels of another
 * inside a rectangle.
 */
#include "ui/widgets/text_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widget_fixture.h"

namespace text_windows_test {

namespace {

// Every character 10 pixels wide.
int TenPixels(char16_t)
{
    return 10;
}

// A line must stay narrower than the width, not equal to it. With width 35, ABC measures 30 and D
// would bring it to 40, so D starts the next line. The break itself, a space or CR LF, belongs to
// neither line. Widths of 0 and below still take one character a line, so the loop over the text
// comes to an end.
TEST(WrapTextLines, LinesEndAtLineBreaksSpacesAndTheWidth)
{
    struct Case {
        const char* name;
        std::u16string text;
        int width;
        std::vector<std::u16string> lines;
    } cases[] = {
        {"CR LF twice gives an empty line between", u"A\r\n\r\nB", 100, {u"A", u"", u"B"}},
        {"a lone CR at the end ends the text", u"A\r", 100, {u"A"}},
        {"a lone CR inside breaks without eating a letter", u"A\rB", 100, {u"A", u"B"}},
        {"CR LF at the end adds no line", u"AB\r\n", 100, {u"AB"}},
        {"a leading CR is an empty line", u"\r\nA", 100, {u"", u"A"}},
        {"a long word is cut at the character that reaches the width", u"ABCDEFGH", 35, {u"ABC", u"DEF", u"GH"}},
        {"a line goes back to its last space", u"AB CD EF", 55, {u"AB CD", u"EF"}},
        {"the space that reaches the width is the break", u"ABCD EF", 45, {u"ABCD", u"EF"}},
        {"a width of 0 takes one character a line", u"AB", 0, {u"A", u"B"}},
        {"a negative width as well", u"AB", -5, {u"A", u"B"}},
        {"empty", u"", 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WrapTextLines(c.text, c.width, TenPixels), c.lines);
    }
}

// A view of 300 x 120 at (10, 20) inside a screen at (50, 60), so its corner is drawn at (60, 80).
// The text area and the two scroll buttons are given in the view's own coordinates, as left, top,
// right, bottom.
class TextViewTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        screen = OpenScreen(50, 60, 400, 300);
        view = screen->AddOwnedChild(new TTextView(PICTURE_NONE, {}), "test");
        // The size has to be in place before SetViewRect, which holds the text rectangle inside
        // the window.
        view->m_X = 10;
        view->m_Y = 20;
        view->m_W = 300;
        view->m_H = 120;
        const std::int32_t text[4] = {5, 5, 250, 110};
        view->SetViewRect(text);
        const std::int32_t up[4] = {260, 0, 300, 20};
        const std::int32_t down[4] = {260, 100, 300, 120};
        view->SetScrollRects(up, down);
        // The thumb comes from the picture, and its height of 24 enters the track positions
        // expected further down.
        view->SetScrollChild(new TStaticText(30, "scroller.bmp"));
    }
    // Gives exactly n lines, since the CR LF after the last one adds no empty line.
    void FillLines(int n)
    {
        std::u16string text;
        for (int i = 0; i < n; ++i)
            text += u"L" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u"\r\n";
        // The text goes in before the line height is forced to 10, because a replaced text is
        // expected to have the character height as its line height.
        view->SetText(text.c_str(), 1);
        // Ten lines in the 105-pixel text rectangle.
        view->m_LineHeight = 10;
    }
    // A press at a point of the view (its own coordinates).
    void Press(std::int32_t x, std::int32_t y) { view->HandleEvent(WE_LEFT_PRESS, view->m_X + x, view->m_Y + y, 0); }

    TContainer* screen = nullptr;
    TTextView* view = nullptr;
};

// The second argument of SetText chooses: 1 replaces the lines, 0 appends to them, as AddText
// does. A null text is accepted in both modes, and only the replacing one then changes anything.
TEST_F(TextViewTest, ReplaceAndAppendKeepOrDropTheOldLines)
{
    view->SetText(u"A\r\n\r\nB", 1);
    EXPECT_EQ(view->Lines(), (std::vector<std::u16string>{u"A", u"", u"B"}));
    EXPECT_EQ(view->m_LineHeight, view->m_CharHeight);
    view->SetText(u"C", 0);
    EXPECT_EQ(view->Lines(), (std::vector<std::u16string>{u"A", u"", u"B", u"C"}));
    view->AddText(u"D");
    EXPECT_EQ(view->LineCount(), 5);
    view->SetText(nullptr, 0);
    EXPECT_EQ(view->LineCount(), 5) << "appending nothing changes nothing";
    view->SetText(u"E", 1);
    EXPECT_EQ(view->Lines(), (std::vector<std::u16string>{u"E"}));
    view->SetText(nullptr, 1);
    EXPECT_EQ(view->LineCount(), 0) << "replacing with nothing clears";
}

TEST_F(TextViewTest, AViewWithoutRoomStillWrapsEveryCharacter)
{
    // The rectangle is emptied before the text is set, so the wrapping works with a width of 0 and
    // puts A, B and C on lines of their own.
    const std::int32_t none[4] = {0, 0, 0, 0};
    view->SetViewRect(none);
    view->SetText(u"ABC", 1);
    EXPECT_EQ(view->LineCount(), 3);
}

TEST_F(TextViewTest, ViewRectanglesAreHeldInsideTheWindow)
{
    const std::int32_t wild[4] = {-20, -5, 1000, 500};
    view->SetViewRect(wild);
    EXPECT_EQ(view->m_TextRect[0], 0);
    EXPECT_EQ(view->m_TextRect[1], 0);
    EXPECT_EQ(view->m_TextRect[2], 300);
    EXPECT_EQ(view->m_TextRect[3], 120);
}

// With 30 lines and 10 visible, the first line can run from 0 to 20.
TEST_F(TextViewTest, ScrollButtonsStopAtBothEnds)
{
    FillLines(30);
    ASSERT_EQ(view->VisibleLines(), 10);
    Press(270, 10);
    EXPECT_EQ(view->m_FirstLine, 0) << "not above the first line";
    // The press counts as a click even though the view was already at the top and did not move.
    EXPECT_EQ(clicks, 1);
    // Five presses more than the 20 steps needed, to run against the lower end.
    for (int i = 0; i < 25; ++i)
        Press(270, 110);
    EXPECT_EQ(view->m_FirstLine, 20) << "the last ten lines fill the view";
    Press(270, 10);
    EXPECT_EQ(view->m_FirstLine, 19);
    EXPECT_FALSE(view->HandleEvent(WE_LEFT_PRESS, view->m_X + 270, view->m_Y + 110, 0)) << "presses are not taken";
}

// The track keeps one pixel clear of each button: the upper ends at 20 and the lower begins at
// 100, which gives 21 to 99, or 78 pixels. The expected lines agree with (y - 21) * 20 / 78
// rounded down: y 98 gives 77 * 20 / 78 = 19, and y 60 gives 39 * 20 / 78 = 10.
TEST_F(TextViewTest, TheThumbRidesTheTrackAndCanBeDragged)
{
    FillLines(30);
    const int thumbH = view->Thumb()->m_H;
    ASSERT_EQ(thumbH, 24);
    EXPECT_EQ(view->m_TrackRect[1], 21);
    EXPECT_EQ(view->m_TrackRect[3], 99);
    EXPECT_EQ(view->m_ThumbRect[1], 21) << "at the top while the first line shows";
    Press(270, 98);
    EXPECT_EQ(view->m_FirstLine, 19);
    Press(270, 22);
    EXPECT_EQ(view->m_FirstLine, 0);
    for (int i = 0; i < 20; ++i)
        Press(270, 110);
    EXPECT_EQ(view->m_ThumbRect[1], 99 - thumbH) << "at the bottom once the last line shows";

    // The thumb now spans 75 to 99, so this press at 80 lands on it and starts a drag instead of
    // hitting the bare track.
    Press(270, view->m_ThumbRect[1] + 5);
    ASSERT_EQ(view->m_DraggingThumb, 1);
    view->HandleEvent(WE_MOVE, view->m_X + 270, view->m_Y + 60, 0);
    EXPECT_EQ(view->m_FirstLine, 10);
    view->HandleEvent(WE_LEFT_RELEASE, view->m_X + 270, view->m_Y + 60, 0);
    EXPECT_EQ(view->m_DraggingThumb, 0);
    view->HandleEvent(WE_MOVE, view->m_X + 270, view->m_Y + 22, 0);
    EXPECT_EQ(view->m_FirstLine, 10) << "a move without the drag scrolls nothing";
}

// Buttons ending at 19 and beginning at 21 leave a track from 20 to 20. Its height of 0 cannot be
// the divisor of a proportion, so the move has to settle on the first line.
TEST_F(TextViewTest, ATrackOfNoHeightStandsForTheTop)
{
    FillLines(30);
    const std::int32_t up[4] = {260, 0, 300, 19};
    const std::int32_t down[4] = {260, 21, 300, 40};
    view->SetScrollRects(up, down);
    ASSERT_EQ(view->m_TrackRect[1], view->m_TrackRect[3]);
    // Starting from 7 shows that the move itself sets the 0. The drag flag is set by hand, as no
    // press on a thumb precedes it.
    view->m_FirstLine = 7;
    view->m_DraggingThumb = 1;
    view->HandleEvent(WE_MOVE, view->m_X + 270, view->m_Y + 20, 0);
    EXPECT_EQ(view->m_FirstLine, 0);
}

TEST_F(TextViewTest, LinesAreDrawnFromTheFirstVisibleOneWithAShadow)
{
    view->m_TextColor = 0x00FF00;
    view->SetText(u"WWWW\r\nWWWW\r\nWWWW", 1);
    const int lh = view->m_LineHeight;
    ASSERT_GT(lh, 0);
    // Grey is neither the text's green nor the shadow's black, so both can be counted.
    FillSurface(g_pDDSBack, Colour(0x808080));
    screen->Draw();
    // The 5 is the left and top of the text rectangle set in SetUp.
    const int tx = screen->m_X + view->m_X + 5, ty = screen->m_Y + view->m_Y + 5;
    const std::uint16_t green = Colour(0x00FF00);
    EXPECT_GT(CountColour(tx, ty, 100, lh, green), 20);
    EXPECT_GT(CountColour(tx, ty + 2 * lh, 100, lh, green), 20);
    EXPECT_EQ(CountColour(tx, ty + 3 * lh, 100, lh, green), 0);
    EXPECT_GT(CountColour(tx, ty, 100, lh, 0), 0);
}

TEST_F(TextViewTest, OnlyWholeLinesAreDrawnInsideTheTextRectangle)
{
    view->m_TextColor = 0x00FF00;
    view->SetText(u"AAAA\r\nBBBB\r\nCCCC\r\nDDDD", 1);
    const int lh = view->m_LineHeight;
    // Two and a half lines high, worked out from the line height that SetText left. The half line
    // does not count as visible.
    const std::int32_t text[4] = {5, 5, 250, 5 + 2 * lh + lh / 2};
    view->SetViewRect(text);
    ASSERT_EQ(view->VisibleLines(), 2);
    // B and C then fill the two whole rows; D would need the space from 2 to 3 line heights, but
    // the rectangle ends at 2.5.
    view->m_FirstLine = 1;
    FillSurface(g_pDDSBack, Colour(0x808080));
    screen->Draw();
    const int tx = screen->m_X + view->m_X + 5, ty = screen->m_Y + view->m_Y + 5;
    const std::uint16_t green = Colour(0x00FF00);
    EXPECT_GT(CountColour(tx, ty, 100, 2 * lh, green), 20) << "lines B and C";
    EXPECT_EQ(CountColour(tx, ty + 2 * lh, 100, 2 * lh, green), 0) << "D would reach past the rectangle";
}

// ---- labels and text lines ----------------------------------------------------------------------

TEST_F(TextViewTest, ALabelsTextIsAlwaysInItsOwnColour)
{
    auto* label = screen->AddOwnedChild(new TStaticText(31, "editbox.bmp"), "test");
    // A colour the label must ignore: its text is expected in 0x99F7FF whatever this field holds.
    label->m_TextColor = 0x0000FF;
    label->SetText(u"Label", g_hFont0, 7, 0);
    label->m_X = 20;
    label->m_Y = 200;
    label->Draw();
    const int sx = screen->m_X + 20, sy = screen->m_Y + 200;
    EXPECT_GT(CountColour(sx, sy, label->m_W, label->m_H, Colour(0x99F7FF)), 10);
    EXPECT_EQ(CountColour(sx, sy, label->m_W, label->m_H, Colour(0x0000FF)), 0);
    EXPECT_EQ(CountColour(sx, sy, 3, label->m_H, Colour(0x99F7FF)), 0) << "three pixels of margin";
    // A pixel within the margin still shows the label's picture unchanged.
    EXPECT_EQ(Pixel(sx + 1, sy + 1), PixelOf(*label->m_Picture, 1, 1));
}

TEST_F(TextViewTest, ALabelClicksOnReleaseAndShowsItsTooltip)
{
    auto* label = screen->AddOwnedChild(new TStaticText(31, "editbox.bmp"), "test");
    label->SetTooltip(u"Tip", 40, 50);
    EXPECT_FALSE(label->HandleEvent(WE_MOVE, 1, 1, 0));
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].text, u"Tip");
    EXPECT_FALSE(label->HandleEvent(WE_LEFT_RELEASE, 1, 1, 0)) << "no callback, nothing taken";
    // Static, so that the lambda can count without capturing anything.
    static int released = 0;
    label->m_OnClick = [](TStaticText*, std::int32_t, std::int32_t) { ++released; };
    EXPECT_TRUE(label->HandleEvent(WE_LEFT_RELEASE, 1, 1, 0));
    EXPECT_EQ(released, 1);
    EXPECT_EQ(clicks, 1);
}

// The width is the number of characters times m_CharWidth, fixed at construction: five for
// "Seven". A later SetText changes the caption and leaves the clickable area alone.
TEST_F(TextViewTest, ATextButtonIsSizedByItsCharactersAndClicksOnPress)
{
    auto* line = screen->AddOwnedChild(new TTextButton(PICTURE_NONE, {}, u"Seven", 12, 14), "test");
    EXPECT_EQ(line->m_X, 12);
    EXPECT_EQ(line->m_W, 5 * line->m_CharWidth);
    EXPECT_EQ(line->m_H, line->m_CharHeight);
    EXPECT_EQ(line->m_TextColor, 0x5064FAu);
    EXPECT_FALSE(line->HandleEvent(WE_LEFT_PRESS, 13, 15, 0));
    static int pressed = 0;
    line->m_OnClick = [](TTextButton*, std::int32_t, std::int32_t) { ++pressed; };
    EXPECT_TRUE(line->HandleEvent(WE_LEFT_PRESS, 13, 15, 0));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(clicks, 0) << "a line of text clicks without a sound";
    line->SetText(u"");
    EXPECT_EQ(line->Caption(), u"");
    EXPECT_EQ(line->m_W, 5 * line->m_CharWidth) << "not resized";
}

// ---- edit box -----------------------------------------------------------------------------------

class EditBoxTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        screen = OpenScreen(0, 0, 400, 300);
        // The screen takes over the box through AddOwnedChild, so the fixture keeps a plain
        // pointer and deletes nothing.
        box = new TEditBox(32, "editbox.bmp");
        box->m_X = 20;
        box->m_Y = 30;
        screen->AddOwnedChild(box, "test");
        box->m_TextX = 6;
        box->m_TextY = 5;
        box->m_OnKey = [](TEditBox*, std::uint32_t key) { s_Keys.push_back(key); };
        // The list is shared by all tests of the class and has to be emptied before each one.
        s_Keys.clear();
    }
    TContainer* screen = nullptr;
    TEditBox* box = nullptr;
    static inline std::vector<std::uint32_t> s_Keys;
};

// Control keys such as Backspace and Enter are reported to the callback even with a maximum of 0,
// while letters are taken only if they fit. Lengths count UTF-16 units: 0x1F600 needs two, so it
// fits after "a" with maximum 5 (1 + 2 = 3) but not after "ab" with maximum 3 (2 + 2 = 4). At 511
// units even Backspace is refused, although the maximum there is 600.
TEST_F(EditBoxTest, KeysAreTakenUpToTheMaximum)
{
    struct Case {
        const char* name;
        std::uint16_t maximum;
        std::u16string before;
        std::uint32_t key;
        bool taken;
        std::u16string after;
    } cases[] = {
        {"a letter", 10, u"ab", 'c', true, u"abc"},
        {"maximum 0 takes no letter", 0, u"", 'a', false, u""},
        {"maximum 0 still reports Backspace", 0, u"", 8, true, u""},
        {"maximum 0 still reports Enter", 0, u"", 13, true, u""},
        {"Backspace on an empty box", 5, u"", 8, true, u""},
        {"Backspace", 5, u"abc", 8, true, u"ab"},
        {"the maximum reached", 3, u"abc", 'd', false, u"abc"},
        {"Enter is not inserted", 5, u"a", 13, true, u"a"},
        {"nor a line feed", 5, u"a", 10, true, u"a"},
        {"nor Tab", 5, u"a", 9, true, u"a"},
        {"nor Escape", 5, u"a", 27, true, u"a"},
        {"a Cyrillic letter", 5, u"", 0x0416, true, u"\u0416"},
        {"the box full", 600, std::u16string(511, u'x'), 8, false, std::u16string(511, u'x')},
        // A character beyond U+FFFF is two units, whole or not at all.
        {"a character beyond U+FFFF", 5, u"a", 0x1F600, true, u"a\U0001F600"},
        {"no room for its second half", 3, u"ab", 0x1F600, false, u"ab"},
        {"a lone high half", 5, u"a", 0xD83D, false, u"a"},
        {"a lone low half", 5, u"a", 0xDE00, false, u"a"},
        {"beyond Unicode", 5, u"a", 0x110000, false, u"a"},
        {"Backspace takes the pair", 5, u"a\U0001F600", 8, true, u"a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->m_MaxLength = c.maximum;
        box->SetText(c.before);
        s_Keys.clear();
        EXPECT_EQ(box->HandleEvent(WE_KEY, 0, 0, c.key), c.taken);
        EXPECT_EQ(box->Text(), c.after);
        // One report for a taken key, also when it is a pair of units or inserts nothing, and none
        // for a refused key.
        EXPECT_EQ(s_Keys.size(), c.taken ? 1u : 0u);
    }
}

TEST_F(EditBoxTest, OnlyKeysReachTheBoxAndOnlyWhileItHasTheFocus)
{
    box->m_MaxLength = 10;
    EXPECT_FALSE(box->HandleEvent(WE_LEFT_PRESS, 25, 35, 0));
    EXPECT_FALSE(screen->HandleEvent(WE_KEY, 0, 0, 'q')) << "without the focus the key is the container's";
    EXPECT_EQ(box->Text(), u"");
    PointerAt(25, 35, true);
    // The point lies inside the box, and the press goes through the screen because that is what
    // moves the focus; the same press given to the box directly was not taken.
    screen->HandleEvent(WE_LEFT_PRESS, 25, 35, 0);
    ASSERT_EQ(box->m_Focused, 1);
    EXPECT_TRUE(screen->HandleEvent(WE_KEY, 0, 0, 'q'));
    EXPECT_EQ(box->Text(), u"q");
}

TEST_F(EditBoxTest, TheEndOfALongTextStaysInView)
{
    box->m_MaxLength = 200;
    // Keys given directly to the box need no focus. The single Z at the end marks the tail of the
    // text.
    for (int i = 0; i < 60; ++i)
        box->HandleEvent(WE_KEY, 0, 0, i == 59 ? 'Z' : 'W');
    const std::u16string_view shown = box->VisibleText();
    ASSERT_FALSE(shown.empty());
    EXPECT_LT(shown.size(), box->Text().size());
    EXPECT_EQ(shown.back(), u'Z');
    // The visible part is the longest tail narrower than the room right of m_TextX: it fits, and
    // one character more reaches or passes the limit.
    EXPECT_LT(g_hFont0->TextWidth(shown), box->m_TextAreaW - box->m_TextX);
    EXPECT_GE(g_hFont0->TextWidth(box->Text().substr(box->Text().size() - shown.size() - 1)),
              box->m_TextAreaW - box->m_TextX)
        << "one character more would not fit";
}

TEST_F(EditBoxTest, TheCaretBlinksInAnElevenFrameCycleWhileFocused)
{
    box->m_TextColor = 0x00FF00;
    const std::uint16_t green = Colour(0x00FF00);
    const int x = box->m_X + box->m_TextX, y = box->m_Y + box->m_TextY;
    // The box is empty, so green can only come from the caret. Each call draws once and so moves
    // the blink on by one frame when the box is focused.
    const auto caretShown = [&] {
        FillSurface(g_pDDSBack, 0);
        box->Draw();
        return CountColour(x - 2, y - 2, 12, 24, green) > 0;
    };
    EXPECT_FALSE(caretShown()) << "no caret without the focus";
    // The unfocused draw left the counter at 0, so the pattern below begins at the start of a
    // cycle.
    EXPECT_EQ(box->m_CaretCounter, 0);
    box->m_Focused = 1;
    std::string pattern;
    // 22 frames are two full cycles, each of five frames hidden and six shown.
    for (int frame = 0; frame < 22; ++frame)
        pattern += caretShown() ? '|' : '.';
    EXPECT_EQ(pattern, ".....||||||.....||||||");
}

TEST_F(EditBoxTest, ABoxWithoutPictureDrawsItsBackgroundCallback)
{
    auto* bare = screen->AddOwnedChild(new TEditBox(PICTURE_NONE, {}), "test");
    static int backgrounds = 0;
    bare->m_OnDrawBackground = [](TEditBox*) { ++backgrounds; };
    bare->Draw();
    EXPECT_EQ(backgrounds, 1);
    box->m_OnDrawBackground = [](TEditBox*) { ++backgrounds; };
    box->Draw();
    EXPECT_EQ(backgrounds, 1) << "a picture takes the callback's place";
}

} // namespace

} // namespace text_windows_test
