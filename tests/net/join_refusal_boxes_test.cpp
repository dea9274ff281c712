// The boxes a refused or failed join shows, reached as the client reaches them: its record of the
// refusal handled by the main loop. In-process over the sample game folder; the box is closed
// with Enter, as a person closes it.
#include <gtest/gtest.h>

#include "core/archive.h"
#include "core/game_folder_fixture.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "game/wiring_interface.h"
#include "net/net_game.h"
#include "net/net_lobby.h"
#include "net/net_messages.h"
#include "net/net_screens.h"
#include "net/net_session.h"
#include "sample_game.h"
#include "session_fixture.h"
#include "ui/menus.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"

namespace join_refusal_boxes_test {

namespace {

// Brings up the display, the windows and the wired network services over a copied game folder, and
// takes them down again after each test. The network setup and session configuration are globals
// that outlive a test, so both are saved here and put back.
class JoinRefusalBoxes : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_TRUE(testsupport::CopySampleGameFolder(dir.Path()));
        savedGame = g_NetGame;
        savedConfig = g_NetSessionConfig;
        LoadGameInfo();
        ASSERT_GT(LoadResStrings(), 0u);
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        ASSERT_TRUE(InitWindows());
        // A failed assertion above leaves SetUp early, yet TearDown still runs; this flag keeps it
        // from closing windows and a display that never came up.
        up = true;
        g_NetSessionConfig = sessiontest::LoopbackConfig();
        NetGameServices() = WiredNetGameServices();
    }
    void TearDown() override
    {
        ShutdownNetSession();
        if (up) {
            CloseAllWindows();
            FreeInterfaceSlots();
            DirectDrawFree();
        }
        g_NetScreen = 0;
        g_NetMode = 0;
        g_NetPosts.Clear();
        g_NetGame = savedGame;
        g_NetSessionConfig = savedConfig;
        GameFolderTest::TearDown();
    }
    // The text of the window on top, joined.
    static std::u16string TopText()
    {
        std::u16string text;
        // Children that are no text view are skipped. The lines are joined with nothing between
        // them, so the result can be compared with the whole resource string.
        for (int i = 0; g_WindowTop != nullptr && i < g_WindowTop->m_ChildCount; ++i)
            if (auto* view = dynamic_cast<TTextView*>(g_WindowTop->m_Children[i]))
                for (const std::u16string& line : view->Lines())
                    text += line;
        return text;
    }
    static void Refused(std::uint32_t reason)
    {
        TNetPost post;
        post.code = NET_POST_LEFT;
        post.left = {0, reason, 1, nullptr, 0};
        // Takes the client's own path: the record is posted, one turn of the main loop handles it,
        // and the deferred screen changes run before the caller looks at the windows.
        g_NetPosts.Post(std::move(post));
        NetMainLoopTurn(NetTickMs());
        RunDeferredScreenChanges();
    }
    static void PressEnter()
    {
        // The key is only queued here; the input pass delivers it. Deferred changes run last, so
        // that the caller sees the windows as the key left them.
        QueueWindowKey(13);
        WindowsHandleInput();
        DrawAllWindows();
        RunDeferredScreenChanges();
    }

    TNetGameSetup savedGame;
    TSessionConfig savedConfig;
    bool up = false;
};

} // namespace

TEST_F(JoinRefusalBoxes, EachReasonShowsItsTextOverTheJoinScreenAndEnterClosesIt)
{
    g_NetGame = {};
    g_NetGame.profile = {u"Guest", 1, u"127.0.0.1", 9};
    StartJoinScreen();
    TContainer* screen = NetScreenWindow();
    ASSERT_NE(screen, nullptr);
    struct TCase {
        std::uint32_t reason;
        const char16_t* id; // null: no box
    };
    // The reasons run through one join screen in turn, so each box must be gone before the next
    // refusal. Reason 9 is the one that shows nothing and leaves the join screen on top.
    const TCase cases[] = {
        {1, u"MP_SOO_11"},
        {4, u"MP_SOO_4"},
        {NET_REFUSED_NAME_TAKEN, u"MP_SOO_6"},
        {NET_REFUSED_FULL, u"MP_SOO_5"},
        {NET_REFUSED_RUNNING, u"MP_SOO_8"},
        {8, u"MP_SOO_9"},
        {9, nullptr},
        {NET_REFUSED_EMPTY_NAME, u"MP_SOO_13"},
        {NET_LEFT_HOST_CLOSED, u"MP_SOO_14"},
        {255, u"MP_SOO_12"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.reason);
        Refused(c.reason);
        ASSERT_EQ(int(g_NetScreen), 2);
        // The same window, not a new one: a refusal on the join screen must not rebuild it, and
        // the later comparisons rely on this pointer.
        ASSERT_EQ(NetScreenWindow(), screen);
        if (c.id == nullptr) {
            EXPECT_EQ(g_WindowTop, screen);
            continue;
        }
        // Fatal, because without a box the Enter below would go to the join screen itself.
        ASSERT_NE(g_WindowTop, screen);
        // If the box and the resource string were both empty, the comparison after this would pass
        // and prove nothing.
        EXPECT_FALSE(TopText().empty());
        EXPECT_EQ(TopText(), GetResString(c.id));
        PressEnter();
        EXPECT_EQ(g_WindowTop, screen) << "Enter closes the box";
    }
    // The texts say what happened, each its own.
    EXPECT_NE(GetResString(u"MP_SOO_13"), GetResString(u"MP_SOO_6"));
    EXPECT_NE(GetResString(u"MP_SOO_14"), GetResString(u"MP_SOO_12"));
}

TEST_F(JoinRefusalBoxes, ARefusalInTheLobbyLeavesItForTheJoinScreenFirst)
{
    g_NetGame = {};
    g_NetGame.profile = {u"Guest", 1, u"127.0.0.1", 9};
    StartJoinScreen();
    ShowLobbyScreen();
    ASSERT_EQ(int(g_NetScreen), 4);
    Refused(NET_LEFT_HOST_CLOSED);
    EXPECT_EQ(int(g_NetScreen), 2);
    // The window is asked for anew, since the join screen replaced the lobby. It must exist before
    // the comparison below can tell a box from the screen under it.
    ASSERT_NE(NetScreenWindow(), nullptr);
    ASSERT_NE(g_WindowTop, NetScreenWindow());
    EXPECT_EQ(TopText(), GetResString(u"MP_SOO_14"));
    PressEnter();
    EXPECT_EQ(g_WindowTop, NetScreenWindow());
}

TEST_F(JoinRefusalBoxes, ThePauseWindowOfANetworkGameSaysWhoPaused)
{
    CloseLes(INTERFACE_ARCHIVE_SLOT);
    ASSERT_TRUE(Load_LesHeader(INTERFACE_ARCHIVE_SLOT, INTERFACE_ARCHIVE_PATH));
    // The caller builds the whole caption: the resource text ends in a space, and the name is
    // appended to it, giving "Paused by B".
    NetGameServices().openPauseWindow(std::u16string(GetResString(u"MP_PAUSED_BY")) + u"B");
    ASSERT_NE(g_PauseWindow, nullptr);
    std::u16string text;
    for (int i = 0; i < g_PauseWindow->m_ChildCount; ++i)
        if (auto* line = dynamic_cast<TTextButton*>(g_PauseWindow->m_Children[i]))
            text += line->Caption();
    EXPECT_EQ(text, u"Paused by B");
    NetGameServices().closePauseWindow();
    EXPECT_EQ(g_PauseWindow, nullptr);
}

} // namespace join_refusal_boxes_test
