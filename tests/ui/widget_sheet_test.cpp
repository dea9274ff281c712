// A sheet of every widget in its states, drawn from the sample interface archive onto the back
// surface and written as widget_sheet.bmp into the test program's folder of the build
// (tests/ui_run), to be looked at.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "devices/image_files.h"
#include "platform/window.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/picture_windows.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/text_windows.h"
#include "widget_fixture.h"
#include "world/units/house.h"

namespace widget_sheet_test {

namespace {

class WidgetSheetTest : public WidgetTest {
protected:
    template <class T>
    T* Add(T* w, std::int16_t x, std::int16_t y)
    {
        w->m_X = x;
        w->m_Y = y;
        return screen->AddOwnedChild(w, "sheet");
    }
    TButton* Button(const char* picture, std::uint16_t slot, std::int16_t x, std::int16_t y, std::uint8_t frame)
    {
        TButton* b = CreateMenuButton(x, y, screen, picture, slot, nullptr, nullptr, nullptr);
        b->m_Frame = frame;
        return b;
    }
    TContainer* screen = nullptr;
};

TEST_F(WidgetSheetTest, EveryWidgetInItsStates)
{
    std::uint32_t size = 0;
    std::uint8_t* shadow = LoadLesEntry(INTERFACE_ARCHIVE_SLOT, "shadowforbutton.bmp", 0xFFFF, &size);
    ASSERT_NE(shadow, nullptr);
    g_pButtonShadow = CreateSurfaceFromBmpMemory({shadow, size});
    FreeLesEntry(shadow);

    screen = OpenWindow(PICTURE_NONE, {});
    screen->m_W = 1024;
    screen->m_H = 768;
    screen->m_OnBeforeDraw = [](TContainer*) { FillSurface(g_pDDSBack, MakeColor16(46, 50, 40)); };
    PointerAt(1023, 767, false);

    // Captioned buttons: normal, pressed, hover; framed; shaded.
    for (int f = 0; f < 3; ++f)
        Button("ok.bmp", 1, static_cast<std::int16_t>(20 + 110 * f), 20, static_cast<std::uint8_t>(f));
    Button("cancel.bmp", 2, 350, 20, 0)->m_Framed = 1;
    Button("apply.bmp", 3, 460, 20, 0)->m_Shaded = 1;
    // Icons in their three frames, with a number, framed and shaded.
    const char* icons[] = {"stop.bmp", "defend.bmp", "firetopoint.bmp"};
    for (int i = 0; i < 3; ++i)
        for (int f = 0; f < 3; ++f) {
            TButton* b = CreateIconButton(static_cast<std::int16_t>(20 + 150 * i + 46 * f), 70, screen, icons[i],
                                          static_cast<std::uint16_t>(4 + i), nullptr, nullptr, nullptr);
            b->m_Frame = static_cast<std::uint8_t>(f);
        }
    CreateIconButton(470, 70, screen, "defend.bmp", 5, u"12", nullptr, nullptr);
    CreateIconButton(520, 70, screen, "stop.bmp", 4, nullptr, nullptr, nullptr)->m_Framed = 1;
    CreateIconButton(570, 70, screen, "firetopoint.bmp", 6, nullptr, nullptr, nullptr)->m_Shaded = 1;
    // The switch off and on.
    Add(new TToggle(7, "switch.bmp"), 630, 78)->m_State = 0;
    Add(new TToggle(7, "switch.bmp"), 690, 78)->m_State = 1;
    // Info bars: the life bar of a building at 60%, an upgrade at 30%.
    THouse house;
    house.HitPoints = 300;
    house.MaxHitPoints = 500;
    TButton* life = CreateIconButton(760, 74, screen, "iconslife.bmp", 8, nullptr, nullptr, nullptr);
    life->m_H = 4;
    life->m_ObjectMode = BUTTON_OBJECT_INFO;
    life->m_InfoKind = INFO_HOUSE_HEALTH;
    life->m_House = &house;
    screen->m_House = &house;
    house.UpgradeRunning = 100;
    house.UpgradeCountdown = 70;
    TButton* upgrade = CreateIconButton(760, 86, screen, "iconsupgradetimer.bmp", 9, nullptr, nullptr, nullptr);
    upgrade->m_H = 5;
    upgrade->m_ObjectMode = BUTTON_OBJECT_INFO;
    upgrade->m_InfoKind = INFO_UPGRADE;

    // Texts: a label on a field, an info text, a line of text.
    TStaticText* label = Add(new TStaticText(10, "editbox.bmp"), 20, 130);
    label->SetText(u"A label on its field", g_hFont0, 0, 0);
    CreateInfoText(280, 132, screen, u"Info text 1916");
    auto* line = Add(new TTextButton(PICTURE_NONE, {}, u"A line of text", 0, 0), 480, 134);
    line->m_Shadow = 1;
    // The edit box with its caret, the focus of a small window of its own.
    TContainer* field = OpenWindow(PICTURE_NONE, {});
    field->m_X = 20;
    field->m_Y = 180;
    field->m_W = 240;
    field->m_H = 28;
    auto* edit = new TEditBox(11, "editbox.bmp");
    edit->m_TextX = 6;
    edit->m_TextY = 5;
    edit->m_TextColor = 0xC8E4F6;
    edit->SetText(u"Verdun, 21 February");
    field->AddOwnedChild(edit, "sheet");
    field->SetFocusChild(edit);
    edit->m_CaretCounter = 6;
    // The text view, wrapped and scrolled by a line, with its thumb.
    TTextView* view = Add(new TTextView(12, "textviewback.bmp"), 20, 230);
    view->m_TextColor = 0x243040;
    view->m_Shadow = 0;
    const std::int32_t text[4] = {10, 8, 290, 152};
    view->SetViewRect(text);
    const std::int32_t up[4] = {300, 6, 318, 24};
    const std::int32_t down[4] = {300, 136, 318, 154};
    view->SetScrollRects(up, down);
    view->SetScrollChild(new TStaticText(13, "scroller.bmp"));
    view->SetText(u"The orders came at dawn: the battalion moves up to the second line tonight, "
                  u"relieving the company that held the ridge since the autumn.\r\n\r\n"
                  u"Rations for three days, two hundred rounds a man, and the new gas masks. "
                  u"The guns behind us have fired since midnight; the wire in front is said to be cut. "
                  u"Nobody believes it.\r\n\r\n"
                  u"At four the whistles blow along the line and the first wave goes over the top.",
                  1);
    view->m_FirstLine = 1;
    view->HandleEvent(WE_LEFT_PRESS, view->m_X + 305, view->m_Y + 140, 0);

    // The list box with coloured rows and a selected one.
    TListBox* list = Add(new TListBox(PICTURE_NONE, {}), 370, 180);
    list->m_W = 240;
    list->m_H = 220;
    list->m_Background = new TStaticText(14, "listback.bmp");
    list->m_Track = new TStaticText(15, "listtrack.bmp");
    list->m_Thumb = new TStaticText(16, "sp_dvizoktel.bmp");
    list->m_UpButton = new TButton(17, "sp_uptel.bmp");
    list->m_DownButton = new TButton(18, "sp_downtel.bmp");
    list->Place(216, 4, 236, 216);
    list->m_RowHeight = 22;
    list->m_TextX = 12;
    list->m_TextY = 10;
    const char16_t* rows[] = {u"Russia", u"Great Britain", u"France", u"Germany", u"Austria-Hungary", u"Neutral"};
    const std::uint32_t colours[] = {0x2020A0, 0x804010, 0x904020, 0x303030, 0x206040, 0x606060};
    for (int i = 0; i < 6; ++i) {
        list->AddString(rows[i]);
        list->SetItemData(colours[i]);
    }
    list->m_SelectedColor = 0x207020;
    list->m_Selected = 2;

    // The selector opened downwards, the choice box opened with its scroll column.
    TSelector* selector = Add(new TSelector(), 640, 130);
    selector->m_W = 150;
    selector->m_H = 28;
    for (const char* item : {"1024x768.bmp", "1152x864.bmp", "1280x960.bmp", "1280x1024.bmp"})
        selector->AddItem(PICTURE_PRIVATE, item);
    selector->MakeSelectorButton(19, "comboboxbutton.bmp");
    selector->SetSelected(1);
    TChoiceBox* choice = Add(new TChoiceBox(1), 0, 0);
    choice->SetCaption(20, "edinthw_cbt.bmp");
    choice->SetFont(g_hFont1, 0xC8E4F6);
    choice->SetLayout(25);
    choice->SetLabels(21, "sliderbig.bmp", 22, "upbtn1.bmp", 23, "downbtn1.bmp", 24, "scroller.bmp");
    choice->SetOffsets(8, 5);
    choice->Place(840, 130, 150, 125);
    for (const char16_t* t : {u"Infantry", u"Machine gunners", u"Artillery", u"Tanks", u"Aircraft", u"Ships", u"Workers"})
        choice->AddItem(t);
    choice->SetSelected(2);

    // The slider and the gauge.
    TSlider* slider = Add(new TSlider(25, "sliderback.bmp", 370, 420, 256, 32), 370, 420);
    slider->SetLabel(26, "slider.bmp");
    slider->m_Value = 0.3f;
    slider->PlaceKnob();
    TGauge* gauge = Add(new TGauge(27, "pb_back1.bmp"), 20, 470);
    gauge->SetLabel(28, "pb_img1.bmp");
    gauge->m_BarX = 22;
    gauge->m_BarY = 11;
    gauge->m_BarW = 424;
    gauge->m_BarH = 24;
    gauge->m_Value = 60;
    // The door opening: its first, middle and last frames, at half size.
    for (int i = 0; i < 3; ++i) {
        TInfPicture* door = Add(new TInfPicture("door"), static_cast<std::int16_t>(20 + 110 * i), 540);
        door->m_W = 100;
        door->m_H = 75;
        door->m_Position = static_cast<float>(i * 11) / 2.0f;
    }
    // Open the drop-downs as the player would.
    PointerAt(650, 135, true);
    screen->HandleEvent(WE_LEFT_PRESS, 650, 135, 0);
    screen->HandleEvent(WE_MOVE, 650, 130 + 28 + 28 + 5, 0);
    // Only one list is open at a time on a screen; the choice box is opened beside the routing.
    choice->HandleEvent(WE_LEFT_PRESS, 850, 135, 0);
    ASSERT_EQ(selector->m_Open, 1);
    ASSERT_EQ(choice->m_Open, 1);
    PointerAt(1023, 767, false);
    // A shade over the lower right corner, with a button under it.
    Button("ok.bmp", 1, 800, 600, 0);
    const std::int32_t shade[4] = {700, 560, 1024, 768};
    ASSERT_NE(ShowShadeWindow(shade, 60.0f), nullptr);

    DrawAllWindows();
    // Into the test program's own folder of the build, where it outlives the test's scratch folder.
    const std::string path = std::string(KORVELA_BINARY_DIR) + "/tests/ui_run/widget_sheet.bmp";
    ASSERT_TRUE(plat::WriteSurfaceBmp(*g_pDDSBack, path));
    EXPECT_GT(std::filesystem::file_size(path), 1024u * 768u * 3u);
    // Every part of the sheet drew something over the background.
    const std::uint16_t background = MakeColor16(46, 50, 40);
    for (auto [x, y, w, h] : {std::array{20, 20, 96, 32}, {20, 70, 40, 40}, {20, 180, 240, 28}, {20, 230, 320, 160}, {370, 184, 236, 212},
                              {640, 158, 150, 112}, {840, 155, 150, 125}, {20, 470, 468, 46}, {20, 540, 100, 75}})
        EXPECT_EQ(CountColour(x, y, w, h, background), 0) << x << "," << y;
    screen->m_House = nullptr;
    CloseShadeWindow();
}

} // namespace

} // namespace widget_sheet_test
