#include <string>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "ui/ingame/map_mouse.h"
#include "ui/ingame/message_dialogs.h"
#include "ui/ingame/mission_window.h"
#include "ui/menus.h"
#include "ui/setup_screen.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window_stack.h"
#include "ui/windows.h"
#include "ui_fixture.h"
#include "world/map/map_objects.h"

namespace message_windows_test {

namespace {

// The message archive's two pictures and the mission window's, in a game folder with the display.
class MessageWindows : public uitest::InterfaceFolderTest {
protected:
    void SetUp() override
    {
        InterfaceFolderTest::SetUp();
        ASSERT_TRUE(sampledata::WriteLesArchive(dir.Path(), "Data/Interface/WindowMessage.les",
                                                {{"window_message.bmp", 1, uitest::SolidBmp(500, 200, 0xC0B080)},
                                                 {"window_close.bmp", 2, uitest::SolidBmp(18, 13, 0x802020)}}));
        ASSERT_TRUE(sampledata::WriteLesArchive(dir.Path(), "Data/Interface/InfoMission.les",
                                                {{"info_mission.bmp", 1, uitest::SolidBmp(454, 329, 0x605040)},
                                                 {"zadclose.bmp", 2, uitest::SolidBmp(25, 26, 0x802020)}}));
        saved = MessageDialogServices();
        MessageDialogServices().endGame = [this] { ++ended; };
        g_bPaused = 0;
    }
    void TearDown() override
    {
        RunDeferredScreenChanges();
        FreeMessageQueue();
        MessageDialogServices() = saved;
        g_bPaused = 0;
        InterfaceFolderTest::TearDown();
    }
    // The message window's close button pressed as the player does, then the frame's steps.
    static void PressClose()
    {
        TContainer* w = OpenMessageWindow();
        ASSERT_NE(w, nullptr);
        TButton* close = static_cast<TButton*>(w->m_Children[0]);
        close->m_OnClick(close, 0, 0);
        RunDeferredScreenChanges();
        DrawAllWindows();
    }
    static std::u16string FirstLine()
    {
        TContainer* w = OpenMessageWindow();
        return w != nullptr && w->m_ChildCount > 1 ? static_cast<TTextButton*>(w->m_Children[1])->Caption() : u"";
    }

    TMessageDialogServices saved;
    int ended = 0;
};

TEST_F(MessageWindows, ThreeMessagesShowOneAtATimeAndPauseUntilTheLastCloses)
{
    DrawCenteredText(u"first", 0);
    DrawCenteredText(u"second", 0);
    DrawCenteredText(u"third", 0);
    EXPECT_EQ(MessageWindowCount(), 3u);
    EXPECT_EQ(g_WindowCount, 1) << "one window shown, two waiting";
    EXPECT_EQ(FirstLine(), u"first");
    EXPECT_EQ(g_bPaused, 1);
    PressClose();
    EXPECT_EQ(FirstLine(), u"second");
    EXPECT_EQ(g_bPaused, 1);
    PressClose();
    EXPECT_EQ(FirstLine(), u"third");
    EXPECT_EQ(g_bPaused, 1);
    PressClose();
    EXPECT_EQ(MessageWindowCount(), 0u);
    EXPECT_EQ(g_WindowCount, 0);
    EXPECT_EQ(g_bPaused, 0);
    ASSERT_NE(g_pMissionLog, nullptr);
    EXPECT_EQ(g_pMissionLog->LineCount(), 3) << "every message shown is kept in the log";
    EXPECT_EQ(ended, 0);
}

// What the last game left on the interface does not reach the next: its waiting messages, its
// pause, an order or building site armed on the cursor.
TEST_F(MessageWindows, ANewGameStartsWithNothingOfTheLastOnesInterface)
{
    DrawCenteredText(u"first", 0);
    DrawCenteredText(u"second", 0);
    g_CursorMode = 3;
    g_PlacingHouseType = 5;
    CloseAllWindows();
    RunDeferredScreenChanges();
    ResetInterfaceGameState();
    EXPECT_EQ(MessageWindowCount(), 0u);
    EXPECT_EQ(g_bPaused, 0);
    EXPECT_EQ(g_CursorMode, 0);
    EXPECT_EQ(g_PlacingHouseType, -1);
    DrawCenteredText(u"new game", 0);
    EXPECT_EQ(FirstLine(), u"new game");
    PressClose();
    EXPECT_EQ(g_bPaused, 0);
}

TEST_F(MessageWindows, TheMessageThatEndsTheGameIsNeverLostBehindOthers)
{
    // More messages than the window stack holds: they wait as text.
    for (int i = 0; i < 20; ++i)
        DrawCenteredText(u"news", 0);
    DrawCenteredText(u"victory", 1);
    EXPECT_EQ(MessageWindowCount(), 21u);
    DrawCenteredText(u"", 0);
    EXPECT_EQ(MessageWindowCount(), 21u) << "an empty text opens nothing";
    for (int i = 0; i < 20; ++i)
        PressClose();
    EXPECT_EQ(FirstLine(), u"victory");
    PressClose();
    EXPECT_EQ(ended, 1);
    for (int i = 0; i < 200; ++i)
        DrawCenteredText(u"more", 0);
    EXPECT_EQ(MessageWindowCount(), MESSAGE_WINDOW_LIMIT);
}

TEST_F(MessageWindows, TheMissionWindowGivesItsLogBackWhenItCloses)
{
    AppendMissionLog(u"kept");
    ShowMissionInfo();
    TContainer* w = MissionInfoWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_bPaused, 1);
    bool logInside = false;
    for (int i = 0; i < w->m_ChildCount; ++i)
        logInside = logInside || w->m_Children[i] == g_pMissionLog;
    EXPECT_TRUE(logInside);
    // Every window goes at once (a game's end): the log survives its owner's window.
    CloseAllWindows();
    EXPECT_EQ(MissionInfoWindow(), nullptr);
    EXPECT_EQ(g_bPaused, 0);
    ASSERT_NE(g_pMissionLog, nullptr);
    EXPECT_EQ(g_pMissionLog->LineCount(), 1);
    InitWindows();
    ShowMissionInfo();
    ASSERT_NE(MissionInfoWindow(), nullptr) << "opens again with the same log";
}

TEST_F(MessageWindows, WhenEveryWindowClosesUnderThemTheMessagesComeBackInOrder)
{
    DrawCenteredText(u"first", 0);
    DrawCenteredText(u"second", 0);
    // What the interface's reload does: every window closes, the message's with them.
    CloseAllWindows();
    DrawAllWindows();
    EXPECT_EQ(OpenMessageWindow(), nullptr);
    EXPECT_EQ(MessageWindowCount(), 2u) << "both are still held";
    ShowWaitingMessages();
    EXPECT_EQ(FirstLine(), u"first") << "the interrupted message opens again, first";
    EXPECT_EQ(g_bPaused, 1);
    // A message that arrives after another reload waits behind the interrupted ones.
    CloseAllWindows();
    DrawAllWindows();
    DrawCenteredText(u"third", 0);
    EXPECT_EQ(FirstLine(), u"first");
    PressClose();
    EXPECT_EQ(FirstLine(), u"second");
    PressClose();
    EXPECT_EQ(FirstLine(), u"third");
    PressClose();
    EXPECT_EQ(MessageWindowCount(), 0u);
    EXPECT_EQ(g_bPaused, 0);
}

// The Pause key's reload: the game stands at once; after the frame's input every window closes, the
// interface archive is read afresh (a picture it gained since opens), the pause window opens and
// the message the closing took away comes back over it.
TEST_F(MessageWindows, TheInterfaceReloadClosesEveryWindowAndBringsThePauseAndTheMessageBack)
{
    DrawCenteredText(u"first", 0);
    ShowMissionInfo();
    ASSERT_NE(MissionInfoWindow(), nullptr);
    ASSERT_TRUE(sampledata::WriteLesArchive(dir.Path(), "Data/Interface/Interface.les",
                                            {{"window_pause.bmp", 497, uitest::SolidBmp(260, 110, 0x506070)}}));
    g_bPaused = 0;
    ReloadInterface(0);
    EXPECT_EQ(g_bPaused, 1);
    EXPECT_NE(MissionInfoWindow(), nullptr) << "nothing closes inside the input step";
    RunDeferredScreenChanges();
    EXPECT_EQ(MissionInfoWindow(), nullptr);
    EXPECT_NE(g_PauseWindow, nullptr);
    EXPECT_EQ(FirstLine(), u"first");
    EXPECT_EQ(g_bPaused, 1);
}

} // namespace

} // namespace message_windows_test
