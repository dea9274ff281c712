/*
 * Builds the menus and the options window from files in a test folder and calls their button
 * callbacks directly, without mouse or keyboard input. The fixture loads the strings, display,
 * windows and menu records in turn, and the tests then look at the resulting windows and globals.
 * Callbacks mostly just mark work: a window leaves the stack at a later DrawAllWindows, and a
 * restart waits for RunDeferredScreenChanges. Pause flag, network mode, settings and menu services
 * are shared by the whole process, so the fixtures put them back after each test.
 */
#include "ui/frontend/menus.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "core_files.h"
#include "devices/display.h"
#include "interface_pictures.h"
#include "menu_pictures.h"
#include "net/net_events.h"
#include "ui/frontend/menu_file.h"
#include "ui/frontend/options_window.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/picture_windows.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/window_stack.h"
#include "ui_fixture.h"

// Declared outside the namespaces below, since inside them it would name a different variable.
extern std::atomic<std::uint8_t> g_NetMode;

namespace menus_test {

namespace {

// The sample menus, options and question box in a game folder, read as the game reads them.
class Menus : public GameFolderTest {
protected:
    // The order matters: the files must be written before the strings and menus are read from
    // them. The assertion on five records stops a test early if the menu file was not read, as the
    // tests use menus 0 and 4 by number.
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_TRUE(sampledata::WriteCoreFiles(dir.Path()));
        ASSERT_TRUE(sampledata::WriteInterfaceArchive(dir.Path()));
        ASSERT_TRUE(sampledata::WriteMenuFiles(dir.Path()));
        ASSERT_GT(LoadResStrings(), 0u);
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        ASSERT_TRUE(InitWindows());
        ReadMenuTxt();
        ASSERT_EQ(g_MenuRecords.size(), 5u);
        saved = MenuServices();
        g_bPaused = 0;
    }
    void TearDown() override
    {
        MenuServices() = saved;
        RunDeferredScreenChanges();
        g_NetMode = 0;
        g_bPaused = 0;
        // Windows are closed while the interface slots and the display still exist; those are
        // released afterwards, in the reverse of the order they were set up.
        CloseAllWindows();
        FreeInterfaceSlots();
        FreeMenuTxt();
        DirectDrawFree();
        GameFolderTest::TearDown();
    }
    // The buttons come in child order, which the tests rely on when they pick one by index. In the
    // full in-game menu 0 is Resume, 1 is Restart and 5 is Back to menu; in a question box 0 is
    // Yes and 1 is No.
    static std::vector<TButton*> Buttons(TContainer* w)
    {
        std::vector<TButton*> out;
        for (int i = 0; i < w->m_ChildCount; ++i)
            if (w->m_Children[i]->m_Kind == WK_BUTTON)
                out.push_back(static_cast<TButton*>(w->m_Children[i]));
        return out;
    }
    // The interface archive is in its slot when a window can take an interface picture.
    static bool InterfaceArchiveInSlot() { return TWindow(PICTURE_PRIVATE, "windowpanel.bmp").m_Picture != nullptr; }

    TMenuServices saved;
};

TEST_F(Menus, TheFrontMenuIsBuiltFromItsRecords)
{
    MakeMenu(0, &g_MainMenuWindow);
    ASSERT_NE(g_MainMenuWindow, nullptr);
    EXPECT_EQ(g_MainMenuShown, 1);
    EXPECT_EQ(g_MainMenuWindow->m_Modal, 1);
    EXPECT_EQ(g_MainMenuWindow->m_W, 1024);
    EXPECT_TRUE(g_MainMenuWindow->m_Picture != nullptr);
    const std::vector<TButton*> buttons = Buttons(g_MainMenuWindow);
    ASSERT_EQ(buttons.size(), static_cast<std::size_t>(sampledata::kFrontMenuButtons));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const sampledata::TMenuButtonSpec& item = sampledata::kMenuButtons[i];
        // The handler number in the menu file is an index into g_MenuHandlers, and the button must
        // carry the callback found there.
        EXPECT_EQ(buttons[i]->m_OnClick, g_MenuHandlers[item.handler]) << item.entry;
        EXPECT_EQ(buttons[i]->m_Hotkey, item.hotkey);
        EXPECT_EQ(buttons[i]->m_FrameWidth, sampledata::kMenuButtonWidth);
        EXPECT_EQ(buttons[i]->m_ReleasePicture, 1);
    }
    // The smoke over the title picture plays forwards.
    const TWindow* last = g_MainMenuWindow->m_Children[g_MainMenuWindow->m_ChildCount - 1];
    ASSERT_EQ(last->m_Kind, WK_INF_PICTURE);
    EXPECT_EQ(static_cast<const TInfPicture*>(last)->FrameCount(), sampledata::kSmokeFrames);
    EXPECT_EQ(static_cast<const TInfPicture*>(last)->m_PlayMode, INF_FORWARD);
    EXPECT_TRUE(InterfaceArchiveInSlot());
    // A second build replaces the first: one menu window stands (the new one may take the freed
    // one's address, so the counts tell, not the pointer).
    const int children = g_MainMenuWindow->m_ChildCount;
    MakeMenu(0, &g_MainMenuWindow);
    ASSERT_NE(g_MainMenuWindow, nullptr);
    EXPECT_EQ(g_MainMenuWindow->m_ChildCount, children);
    EXPECT_EQ(g_WindowCount, 1);
}

// Menu 4 is the last of the five records. Its seven buttons less Restart, Save and Load leave
// four, and those keep their order.
TEST_F(Menus, TheInGameMenuLosesRestartSaveAndLoadInANetworkGame)
{
    MakeMenu(4, &g_InGameMenuWindow);
    ASSERT_NE(g_InGameMenuWindow, nullptr);
    EXPECT_EQ(g_MainMenuShown, 0);
    EXPECT_EQ(Buttons(g_InGameMenuWindow).size(), 7u);
    EXPECT_EQ(g_InGameMenuWindow->m_DragRect[3], 41);
    EXPECT_EQ(g_InGameMenuWindow->m_DragRect[2], g_InGameMenuWindow->m_W);

    // The network mode is looked at while the menu is built, so it is set before the second
    // MakeMenu. The assertion makes sure that 3 really counts as a network game.
    g_NetMode = 3;
    ASSERT_TRUE(IsNetGame());
    MakeMenu(4, &g_InGameMenuWindow);
    const std::vector<TButton*> net = Buttons(g_InGameMenuWindow);
    ASSERT_EQ(net.size(), 4u);
    EXPECT_EQ(net[0]->m_OnClick, MenuResume);
    EXPECT_EQ(net[1]->m_OnClick, MenuOptionsInGame);
    EXPECT_EQ(net[2]->m_OnClick, MenuBackToMenu);
    EXPECT_EQ(net[3]->m_OnClick, MenuExit);
}

TEST_F(Menus, AMenuBeyondTheFileAndAFullStackAreLogged)
{
    // With five records the valid numbers are 0 to 4. A number beyond them leaves the window
    // pointer null and writes the number to the log.
    MakeMenu(9, &g_InGameMenuWindow);
    EXPECT_EQ(g_InGameMenuWindow, nullptr);
    EXPECT_TRUE(Logged(" MakeMenu ManyWindows 9"));
    // Each of these windows must open, which fills the stack exactly and leaves no place for the
    // one MakeMenu needs.
    for (int i = 0; i < MAX_OPEN_WINDOWS; ++i)
        ASSERT_NE(OpenWindow(PICTURE_NONE, {}), nullptr);
    MakeMenu(0, &g_MainMenuWindow);
    EXPECT_EQ(g_MainMenuWindow, nullptr);
    EXPECT_TRUE(Logged("MakeMenu Error"));
    // The menu's own library never stays in the interface slot.
    EXPECT_TRUE(InterfaceArchiveInSlot());
}

TEST_F(Menus, AHandlerNumberBeyondTheTableMakesAButtonThatDoesNothing)
{
    // The fixture has already read the menus, and ReadMenuTxt would keep those records if they
    // were not freed first.
    FreeMenuTxt();
    testsupport::WriteText(dir / "Data/Menu.txt",
                           "1 Data\\Interface\\Menu\\Menus.les mainmenu.bmp 65534 0 0 1024 768 2 "
                           "1 btn_exit.bmp 65534 10 10 240 44 17 0 "
                           "1 btn_exit.bmp 65534 10 60 240 44 255 0");
    ReadMenuTxt();
    MakeMenu(0, &g_MainMenuWindow);
    ASSERT_NE(g_MainMenuWindow, nullptr);
    const std::vector<TButton*> buttons = Buttons(g_MainMenuWindow);
    ASSERT_EQ(buttons.size(), 2u);
    // The last two values of an item are its handler and hotkey, so the buttons name handlers 17
    // and 255. Both end up without a callback, and 17 is also reported in the log.
    EXPECT_EQ(buttons[0]->m_OnClick, nullptr);
    EXPECT_EQ(buttons[1]->m_OnClick, nullptr);
    EXPECT_TRUE(Logged("names handler 17"));
}

TEST_F(Menus, ResumeClosesTheMenuAtTheNextDrawingAndLetsThePlayGoOn)
{
    MakeMenu(4, &g_InGameMenuWindow);
    // MenuResume clears the global pointer at once, so the window is remembered here to find it on
    // the stack afterwards.
    TContainer* menu = g_InGameMenuWindow;
    g_bPaused = 1;
    MenuResume(Buttons(menu)[0], 0, 0);
    EXPECT_EQ(g_bPaused, 0);
    EXPECT_EQ(g_InGameMenuWindow, nullptr);
    EXPECT_EQ(g_WindowTop, menu); // still there while its button's callback runs
    DrawAllWindows();
    EXPECT_EQ(g_WindowCount, 0);
}

TEST_F(Menus, RestartAsksThenLoadsTheMissionAgainAfterTheInputStep)
{
    // Static, so the lambdas below can use it without capturing it. It is cleared because it would
    // keep its entries if the test ran twice in one process.
    static std::vector<std::string> calls;
    calls.clear();
    MenuServices().currentMissionPath = [] { return std::string("Data\\Campaigns\\Sample\\Test.mis"); };
    MenuServices().freeGame = [] { calls.push_back("free"); };
    // Answering false plays a failed load, which sends the restart down its way back to the menu.
    MenuServices().loadGame = [](const std::string& path) {
        calls.push_back("load " + path);
        return false;
    };
    MenuServices().exitToMenu = [] { calls.push_back("menu"); };
    MakeMenu(4, &g_InGameMenuWindow);
    g_bPaused = 1;
    MenuRestart(Buttons(g_InGameMenuWindow)[1], 0, 0);
    TContainer* box = g_WindowTop;
    ASSERT_NE(box, g_InGameMenuWindow);
    EXPECT_EQ(box->m_Modal, 1);
    ASSERT_EQ(Buttons(box).size(), 2u);
    // 13 is Enter and 27 is Escape, so the keyboard can answer Yes and No.
    EXPECT_EQ(Buttons(box)[0]->m_Hotkey, 13);
    EXPECT_EQ(Buttons(box)[1]->m_Hotkey, 27);
    // Yes: nothing is freed inside the button's callback.
    Buttons(box)[0]->m_OnClick(Buttons(box)[0], 0, 0);
    EXPECT_TRUE(calls.empty());
    // The box is only marked for closing, which keeps the button valid until its own callback has
    // returned.
    EXPECT_EQ(box->m_CloseMe, 1);
    RunDeferredScreenChanges();
    // The load failed: nothing half built is played; the game goes back to the menu.
    EXPECT_EQ(calls, (std::vector<std::string>{"free", "load Data\\Campaigns\\Sample\\Test.mis", "menu"}));
    EXPECT_TRUE(Logged("LoadGame FAILED"));
}

TEST_F(Menus, NoToTheQuestionClosesItAndTheMenu)
{
    MakeMenu(4, &g_InGameMenuWindow);
    g_bPaused = 1;
    MenuBackToMenu(Buttons(g_InGameMenuWindow)[5], 0, 0);
    TContainer* box = g_WindowTop;
    TButton* no = Buttons(box)[1];
    // No answers the question and also leaves the menu: the pause ends and the menu pointer is
    // cleared, just as Resume does it.
    no->m_OnClick(no, 0, 0);
    EXPECT_EQ(g_bPaused, 0);
    EXPECT_EQ(g_InGameMenuWindow, nullptr);
    // Two windows have to go, the box and the menu under it, and the count is checked only after
    // two drawings.
    DrawAllWindows();
    DrawAllWindows();
    EXPECT_EQ(g_WindowCount, 0);
}

// ---- options -------------------------------------------------------------------------------------

TEST(OptionsSpeed, TheSliderMapsOntoTheFrameBudget)
{
    // The budget falls in a straight line from 90 to 30 as the slider rises: 90 - 60 * 0.5 = 60.
    // Values off the track are held at its ends, so -3 gives 90, and a speed of 120, which would
    // lie at -0.5, gives 0.
    EXPECT_EQ(SpeedFromSlider(0.0f), 90);
    EXPECT_EQ(SpeedFromSlider(0.5f), 60);
    EXPECT_EQ(SpeedFromSlider(1.0f), 30);
    EXPECT_EQ(SpeedFromSlider(-3.0f), 90);
    EXPECT_FLOAT_EQ(SliderFromSpeed(60), 0.5f);
    EXPECT_FLOAT_EQ(SliderFromSpeed(120), 0.0f);
}

// Adds to the menu fixture a copy of the settings and the available screen modes, because Apply
// and the volume sliders write straight into those globals.
class Options : public Menus {
protected:
    void SetUp() override
    {
        Menus::SetUp();
        std::copy(std::begin(g_ModeAvailable), std::end(g_ModeAvailable), savedModes);
        // TearDown reads these back by position, so a setting added or moved here must be changed
        // there in the same way.
        savedSettings = {g_SoundVolume, g_MusicVolume, g_bSoundOn, g_bMusicOn, g_GameSpeed, g_ScreenMode};
    }
    void TearDown() override
    {
        std::copy(std::begin(savedModes), std::end(savedModes), g_ModeAvailable);
        g_SoundVolume = savedSettings[0];
        g_MusicVolume = savedSettings[1];
        g_bSoundOn = savedSettings[2];
        g_bMusicOn = savedSettings[3];
        g_GameSpeed = savedSettings[4];
        g_ScreenMode = savedSettings[5];
        Menus::TearDown();
    }
    // Finds a button by what it does, so the tests do not depend on the window's layout. It gives
    // null if no button has the callback.
    static TButton* ButtonOf(TOptionsWindow* w, TButtonCallback callback)
    {
        for (TButton* b : Buttons(w))
            if (b->m_OnClick == callback)
                return b;
        return nullptr;
    }

    std::uint8_t savedModes[SCREEN_MODE_COUNT] = {};
    std::vector<std::uint8_t> savedSettings;
};

TEST_F(Options, CancelBringsTheVolumesAndSwitchesBack)
{
    g_SoundVolume = 70;
    g_bSoundOn = 1;
    TOptionsWindow* w = OpenOptionsWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_WindowTop, w);
    EXPECT_EQ(w->m_Modal, 1);
    ASSERT_NE(w->m_SoundVolume, nullptr);
    // Volumes are kept as 0 to 100 and the slider as 0 to 1, so 70 shows as 0.7 and 0.2 is stored
    // as 20.
    EXPECT_FLOAT_EQ(w->m_SoundVolume->m_Value, 0.7f);
    w->m_SoundVolume->m_Value = 0.2f;
    // Moving the slider changes the volume at once, before Apply. Cancel therefore has to restore
    // the value from when the window opened.
    OptionsSoundVolume(w->m_SoundVolume, 0, 0);
    EXPECT_EQ(g_SoundVolume, 20);
    TButton* cancel = ButtonOf(w, OptionsCancel);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->m_Hotkey, 27);
    cancel->m_OnClick(cancel, 0, 0);
    EXPECT_EQ(g_SoundVolume, 70);
    EXPECT_EQ(w->m_CloseMe, 1);
}

TEST_F(Options, TheResolutionListSkipsMissingModesAndStoresTheFixedMode)
{
    const std::uint8_t offered[SCREEN_MODE_COUNT] = {1, 0, 1, 1};
    std::copy(std::begin(offered), std::end(offered), g_ModeAvailable);
    g_ScreenMode = 2;
    g_GameSpeed = 53;
    TOptionsWindow* w = OpenOptionsWindow();
    ASSERT_NE(w, nullptr);
    // The list has no gap for the missing mode 1, so entry and mode numbers differ: mode 2 is
    // entry 1, and choosing entry 2 below must store mode 3.
    EXPECT_EQ(w->ModeOfEntry(), (std::vector<std::uint8_t>{0, 2, 3}));
    EXPECT_EQ(w->m_Resolution->ItemCount(), 3);
    EXPECT_EQ(w->m_Resolution->GetSelected(), 1);
    w->m_Resolution->SetSelected(2);
    w->m_GameSpeed->m_Value = 0.5f;
    w->m_MusicVolume->m_Value = 0.33f;
    MakeMenu(0, &g_MainMenuWindow); // in the front end the mode waits for the next game
    TButton* apply = ButtonOf(w, OptionsApply);
    ASSERT_NE(apply, nullptr);
    apply->m_OnClick(apply, 0, 0);
    EXPECT_EQ(g_ScreenMode, 3);
    EXPECT_EQ(g_GameSpeed, 60);
    EXPECT_EQ(g_StartGameSpeed, 60);
    EXPECT_EQ(g_MusicVolume, 33);
    // The settings file holds the new values.
    g_ScreenMode = 0;
    // Values unlike the applied ones, so that 3 and 60 can only come back from the file.
    g_GameSpeed = 40;
    LoadGameInfo();
    EXPECT_EQ(g_ScreenMode, 3);
    EXPECT_EQ(g_GameSpeed, 60);
}

TEST_F(Options, TheSpeedStaysInANetworkGame)
{
    g_NetMode = 3;
    g_GameSpeed = 53;
    TOptionsWindow* w = OpenOptionsWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->m_GameSpeed->m_Enabled, 0);
    // The slider is disabled but its value is forced anyway. At 1.0 it would mean a speed of 30,
    // so the 53 that remains shows that Apply itself leaves the speed alone.
    w->m_GameSpeed->m_Value = 1.0f;
    TButton* apply = ButtonOf(w, OptionsApply);
    apply->m_OnClick(apply, 0, 0);
    EXPECT_EQ(g_GameSpeed, 53);
}

} // namespace

} // namespace menus_test
