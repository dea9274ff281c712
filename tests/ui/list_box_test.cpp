/*
 * Checks how a TListBox lays out its pieces, selects, scrolls, stores and draws rows, by sending
 * it left presses and reading back its fields and the drawn pixels. The fixture builds one list,
 * 240 by 220, on an open screen, with callbacks that only count. Most tests fill the list, act
 * through a press, UpdateScroll or a drawing, and then compare m_FirstVisible or m_Selected with a
 * value worked out from the fixture's sizes. Those sizes are shared, so changing one shifts the
 * expected numbers throughout.
 */
#include "ui/widgets/list_box.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/widgets/button.h"
#include "ui/widgets/text_windows.h"
#include "widget_fixture.h"

namespace list_box_test {

namespace {

class ListBoxTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The callbacks below capture nothing and count in statics, which outlive each test's
        // fixture object, so they must be zeroed here.
        s_Selections = s_Downs = s_Ups = s_Tracks = 0;
        screen = OpenScreen(100, 80, 500, 400);
        list = screen->AddOwnedChild(new TListBox(PICTURE_NONE, {}), "test");
        list->m_X = 30;
        list->m_Y = 40;
        list->m_W = 240;
        list->m_H = 220;
        list->m_Background = new TStaticText(70, "listback.bmp");
        list->m_Track = new TStaticText(71, "listtrack.bmp");
        list->m_Thumb = new TStaticText(72, "sp_dvizoktel.bmp");
        list->m_UpButton = new TButton(73, "sp_uptel.bmp");
        list->m_DownButton = new TButton(74, "sp_downtel.bmp");
        list->m_UpButton->m_OnClick = [](TButton*, std::int32_t, std::int32_t) { ++s_Ups; };
        list->m_DownButton->m_OnClick = [](TButton*, std::int32_t, std::int32_t) { ++s_Downs; };
        list->m_Track->m_OnClick = [](TStaticText*, std::int32_t, std::int32_t) { ++s_Tracks; };
        // Left, top, right and bottom in the list's own coordinates: a scroll column 20 wide and
        // 212 high. It comes after the pieces and the list's size are set, since it positions
        // those pieces.
        list->Place(216, 4, 236, 216);
        list->m_RowHeight = 22;
        list->m_TextX = 8;
        list->m_TextY = 8;
        list->m_OnSelect = [](TListBox*, std::int32_t, std::int32_t) { ++s_Selections; };
    }
    // Appends without clearing, and the names repeat after six: the seventh item is Alpha again.
    void Fill(int n)
    {
        const char16_t* names[] = {u"Alpha", u"Bravo", u"Charlie", u"Delta", u"Echo", u"Foxtrot"};
        for (int i = 0; i < n; ++i)
            list->AddString(names[i % 6]);
    }
    // A press at a point of the list (its own coordinates).
    void Press(std::int32_t x, std::int32_t y) { list->HandleEvent(WE_LEFT_PRESS, list->m_X + x, list->m_Y + y, 0); }
    // A y five pixels into the given row, so row 1 gives 8 + 22 + 5 = 35.
    std::int32_t RowY(int row) const { return list->m_TextY + row * list->m_RowHeight + 5; }

    TContainer* screen = nullptr;
    TListBox* list = nullptr;
    static inline int s_Selections = 0, s_Downs = 0, s_Ups = 0, s_Tracks = 0;
};

TEST_F(ListBoxTest, PlacePutsThePiecesInsideTheList)
{
    EXPECT_EQ(list->m_UpButton->m_X, 216);
    EXPECT_EQ(list->m_UpButton->m_Y, 4);
    EXPECT_EQ(list->m_UpButton->m_W, 20) << "a button is a third of its strip";
    // The down button ends at the column's bottom edge, 216, so its top is one button height above
    // it.
    EXPECT_EQ(list->m_DownButton->m_Y, 216 - 20);
    EXPECT_EQ(list->m_Track->m_X, 216);
    EXPECT_EQ(list->m_Thumb->m_Y, 4 + 20);
    EXPECT_EQ(list->m_Background->m_W, 240 - 20);
    // Only whole rows count: 212 / 22 gives 9 and the remaining 14 pixels hold none.
    EXPECT_EQ(list->TrackRows(), 212 / 22);
}

TEST_F(ListBoxTest, APressChoosesTheRowUnderItsText)
{
    Fill(3);
    struct Case {
        const char* name;
        std::int32_t x;
        std::int32_t y;
        std::int16_t selected;
    } cases[] = {
        {"on a row's text", 12, RowY(1), 1},
        {"past the end of the row's text", 180, RowY(2), -1},
        {"below the last row", 12, RowY(5), -1},
        {"above the first row", 12, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->m_Selected = -1;
        // Zeroed for each case, so that the expected 1 shows a callback for this press alone, even
        // one that hits no row.
        s_Selections = 0;
        EXPECT_FALSE(list->HandleEvent(WE_LEFT_PRESS, list->m_X + c.x, list->m_Y + c.y, 0)) << "never taken";
        EXPECT_EQ(list->m_Selected, c.selected);
        EXPECT_EQ(s_Selections, 1) << "the owner hears of every press on the rows";
    }
    EXPECT_EQ(clicks, 0) << "choosing a row is silent";
}

TEST_F(ListBoxTest, TheButtonsScrollWithinTheirLimits)
{
    Fill(12);
    ASSERT_EQ(list->LargestFirst(), 12 - 9) << "nine rows are drawn";
    Press(220, 10);
    EXPECT_EQ(list->m_FirstVisible, 0);
    EXPECT_EQ(s_Ups, 1) << "the up button's own callback still runs";
    // Three presses reach the limit of 3; the other seven leave the position there but still run
    // the callback and count as clicks, hence 10 downs and, with the up press, 11 clicks.
    for (int i = 0; i < 10; ++i)
        Press(220, 205);
    EXPECT_EQ(list->m_FirstVisible, 3);
    EXPECT_EQ(s_Downs, 10);
    EXPECT_EQ(clicks, 11);
    Press(220, 10);
    EXPECT_EQ(list->m_FirstVisible, 2);
}

// Scrolled as far as it goes, by the down button, by the track's bottom or by its owner, a list
// shows its last item in its last row, with no empty rows below it.
TEST_F(ListBoxTest, ScrolledToTheEndTheLastItemFillsTheLastRow)
{
    struct Case {
        const char* name;
        int items;
        std::int16_t height;
        int drawn; // rows the list's height draws
    } cases[] = {
        {"more items than rows", 12, 220, 9},
        {"a short list box", 7, 100, 4},
        {"items that just fit", 9, 220, 9},
        {"fewer items than rows", 3, 220, 9},
    };
    // An item takes its colour when it is added, so this must precede Fill.
    list->m_NewItemColor = 0x00FF00;
    const std::uint16_t green = Colour(0x00FF00);
    // Pixels are read with the screen's offset added to the list's, whereas presses take the
    // list's offset alone.
    const int sx = screen->m_X + list->m_X, sy = screen->m_Y + list->m_Y;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->Clear();
        list->m_H = c.height;
        // The column has to follow the new height. At height 100 it runs from 4 to 96, and (100 -
        // 8) / 22 draws 4 rows, so seven items end at a first row of 3.
        list->Place(216, 4, 236, static_cast<std::uint16_t>(c.height - 4));
        Fill(c.items);
        ASSERT_EQ(list->DrawnRows(), c.drawn);
        const int end = std::max(c.items - c.drawn, 0);
        for (int i = 0; i < 20; ++i)
            Press(220, c.height - 10);
        EXPECT_EQ(list->m_FirstVisible, end) << "the down button";
        list->m_FirstVisible = 0;
        // Just above the down button, where the track's proportion comes out exactly at the end:
        // for height 220, y is 212 - 20 = 192 and (192 - 20) * 3 / (212 - 40) = 3.
        Press(220, list->m_Track->m_H - list->m_UpButton->m_H);
        EXPECT_EQ(list->m_FirstVisible, end) << "the track's bottom";
        // Written straight to the field, far out of range; it is the drawing that brings it back
        // to the limit.
        list->m_FirstVisible = 40;
        screen->Draw();
        EXPECT_EQ(list->m_FirstVisible, end) << "the owner's scroll";
        const int lastRow = std::min(c.items, c.drawn) - 1;
        EXPECT_GT(CountColour(sx, sy + 8 + lastRow * 22, 200, 22, green), 10) << "the last item is drawn";
        // Selected only after the green pixels are counted, because a selected row is drawn in
        // m_SelectedColor instead.
        list->m_Selected = static_cast<std::int16_t>(c.items - 1);
        list->UpdateScroll();
        EXPECT_EQ(list->m_FirstVisible, end) << "the selection brought into view";
        list->m_Selected = -1;
    }
}

TEST_F(ListBoxTest, TheTrackPointsIntoTheList)
{
    Fill(12);
    Press(220, 150);
    // The press is measured past one button's height and scaled over the track less both buttons:
    // 130 * 3 / 172 rounds down to 2.
    EXPECT_EQ(list->m_FirstVisible, (150 - 20) * 3 / (212 - 40));
    EXPECT_EQ(s_Tracks, 1);
    Press(220, 195);
    EXPECT_EQ(list->m_FirstVisible, 3);
}

TEST_F(ListBoxTest, ATrackNoTallerThanItsButtonsStandsForTheTop)
{
    Fill(12);
    list->m_FirstVisible = 3;
    // Two buttons of 20 use up all 40, leaving a travel of zero to divide by; the list must go to
    // the top instead, and starting from 3 makes that move visible.
    list->m_Track->m_H = 40;
    Press(220, 30);
    EXPECT_EQ(list->m_FirstVisible, 0);
}

TEST_F(ListBoxTest, UpdateScrollBringsTheSelectionIntoView)
{
    Fill(12);
    list->m_Selected = 10;
    list->UpdateScroll();
    // UpdateScroll steps back by height / 30, not by the 22-pixel row height: 220 / 30 is 7, so
    // row 10 gives 3. Row 3 below would give -4 and is held at 0.
    EXPECT_EQ(list->m_FirstVisible, 10 - 220 / 30);
    list->m_Selected = 3;
    list->UpdateScroll();
    EXPECT_EQ(list->m_FirstVisible, 0);
    list->m_Selected = -1;
    list->m_FirstVisible = 4;
    list->UpdateScroll();
    EXPECT_EQ(list->m_FirstVisible, 0);
}

TEST_F(ListBoxTest, ItemsAreAddedColouredRemovedAndCleared)
{
    list->m_NewItemColor = 0x123456;
    EXPECT_EQ(list->AddString(u"One"), 1);
    EXPECT_EQ(list->AddString(u""), 1) << "empty texts are ignored";
    EXPECT_EQ(list->AddString(nullptr), 1);
    EXPECT_EQ(list->AddString(u"Two"), 2);
    // Recolours the item added last; the first keeps the colour it was added with.
    list->SetItemData(0xABCDEF);
    EXPECT_EQ(list->ItemColor(0), 0x123456u);
    EXPECT_EQ(list->ItemColor(1), 0xABCDEFu);
    EXPECT_EQ(list->GetSelectedString(), nullptr);
    list->m_Selected = 0;
    EXPECT_EQ(std::u16string(list->GetSelectedString()), u"One");
    // Removes the selected item, here row 0, so "Two" moves up to index 0.
    list->RemoveString();
    ASSERT_EQ(list->ItemCount(), 1);
    EXPECT_EQ(list->Item(0), u"Two");
    list->Clear();
    EXPECT_EQ(list->ItemCount(), 0);
    EXPECT_EQ(list->m_Selected, -1);
}

TEST_F(ListBoxTest, RowsAreDrawnInTheirColoursAndStopBeforeTheButtons)
{
    list->m_NewItemColor = 0x00FF00;
    Fill(3);
    list->AddString(u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    list->m_SelectedColor = 0xFF0000;
    list->m_Selected = 1;
    screen->Draw();
    const int sx = screen->m_X + list->m_X, sy = screen->m_Y + list->m_Y;
    const std::uint16_t green = Colour(0x00FF00), blue = Colour(0xFF0000);
    EXPECT_GT(CountColour(sx, sy + 8, 200, 22, green), 10);
    EXPECT_EQ(CountColour(sx, sy + 8, 200, 22, blue), 0);
    EXPECT_GT(CountColour(sx, sy + 30, 200, 22, blue), 10) << "the selected row";
    // Text starts at x 8 and may be 202 wide, so it ends at 210, short of the buttons at 216.
    const int limit = 240 - 8 - (20 + 10);
    EXPECT_GT(CountColour(sx, sy + 74, 8 + limit, 22, green), 100);
    EXPECT_EQ(CountColour(sx + 8 + limit, sy + 74, 240 - 8 - limit, 22, green), 0) << "the long row stops short";
    EXPECT_EQ(Pixel(sx + 2, sy + 2), PixelOf(*list->m_Background->m_Picture, 2, 2)) << "the paper behind";
    EXPECT_EQ(Pixel(sx + 216 + 10, sy + 4 + 10), PixelOf(*list->m_UpButton->m_Picture, 10, 10)) << "the up button";
}

TEST_F(ListBoxTest, ASelectionPastTheEndIsHeldToTheLastItem)
{
    Fill(3);
    // The field accepts any index; Draw is what lowers 7 to 2, the last of three items.
    list->m_Selected = 7;
    list->Draw();
    EXPECT_EQ(list->m_Selected, 2);
}

} // namespace

} // namespace list_box_test
