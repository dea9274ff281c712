// The join screen's rows of the master's list, built in-process over the sample game folder: a
// listed game reads "Waiting" while its host waits in the lobby and "Running" once it has begun,
// and a running row is not joined.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "listing_fixture.h"
#include "net/listing/listing_glue.h"
#include "net/net_game.h"
#include "net/net_listing.h"
#include "net/net_screens.h"
#include "net/net_session.h"
#include "sample_game.h"
#include "session_fixture.h"
#include "platform/text.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"

namespace listing_join_screen_test {

using listingtest::PollUntil;
using listingtest::TMasterThread;

namespace {

// Another machine's game, as its reporter tells it.
class TOtherHost : public TListingHost {
public:
    std::u16string ProfileName() const override { return u"Other"; }
    std::int32_t Port() const override { return 23457; }
    std::u16string SessionName() const override { return u"Hills"; }
    std::int32_t NumPlayers() const override { return 2; }
    std::int32_t MaxPlayers() const override { return 4; }
    std::vector<TListingPlayer> Players() const override { return {{u"Other", 0, 0}, {u"Friend", 0, 0}}; }
    bool Running() const override { return running; }

    bool running = false;
};

class ListingJoinScreen : public ListingTest {
protected:
    void SetUp() override
    {
        ListingTest::SetUp();
        ASSERT_TRUE(testsupport::CopySampleGameFolder(dir.Path()));
        savedGame = g_NetGame;
        savedConfig = g_NetSessionConfig;
        LoadGameInfo();
        ASSERT_GT(LoadResStrings(), 0u);
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        ASSERT_TRUE(InitWindows());
        up = true;
    }
    void TearDown() override
    {
        StopListingBrowse();
        StopListingReport();
        if (up) {
            CloseAllWindows();
            FreeInterfaceSlots();
            DirectDrawFree();
        }
        ShutdownNetSession();
        g_NetScreen = 0;
        g_NetGame = savedGame;
        g_NetSessionConfig = savedConfig;
        ListingTest::TearDown();
    }
    // The join screen's list at that place (the state column at 306, the mission column at 141).
    static TListBox* ListAt(std::int16_t x)
    {
        TContainer* window = NetScreenWindow();
        if (window == nullptr)
            return nullptr;
        for (int i = 0; i < window->m_ChildCount; ++i)
            if (auto* list = dynamic_cast<TListBox*>(window->m_Children[i]); list != nullptr && list->m_X == x &&
                                                                              list->m_Y == 215)
                return list;
        return nullptr;
    }
    static std::u16string FirstState()
    {
        TListBox* state = ListAt(306);
        return state != nullptr && state->ItemCount() > 0 ? state->Item(0) : std::u16string();
    }

    TNetGameSetup savedGame;
    TSessionConfig savedConfig;
    bool up = false;
};

} // namespace

TEST_F(ListingJoinScreen, AListedGameThatHasBegunReadsRunningAndIsNotJoined)
{
    TMasterThread master;
    testsupport::WriteText(dir / "Data/GameList.inf", "gmtest\nWq3vNd\n127.0.0.1\n" +
                                                          std::to_string(master.HeartbeatPort()) + "\n" +
                                                          std::to_string(master.ListPort()) + "\n");
    ListingConfig().tickCount = nullptr; // the reporter and the browser meet in real time
    ListingConfig().serverQueryTimeoutMs = 20000;
    ApplyGameListSettings(ReadGameListSettings());
    TOtherHost other;
    auto reporter = std::make_unique<TListingReporter>(&other);
    ASSERT_EQ(reporter->initResult, 0);
    ASSERT_TRUE(PollUntil([] { ListingReporterPoll(); }, [&] { return master.Master().CheckedCount() == 1; }));

    // This machine's join screen over the Internet kind; its own search goes where nobody hosts.
    g_NetSessionConfig = sessiontest::LoopbackConfig();
    g_NetGame = {};
    g_NetGame.profile = {u"Watcher", 1, u"127.0.0.1", 9};
    StartJoinScreen();
    ASSERT_NE(ListAt(306), nullptr);
    std::uint32_t now = 1;
    const auto frame = [&] {
        ListingReporterPoll();
        NetScreensFrameTurn(now += 10);
    };
    const std::u16string waiting = std::u16string(GetResString(u"MPS_STRING8")) + u"2/4";
    const std::u16string running = std::u16string(GetResString(u"MPS_STRING7")) + u"2/4";
    ASSERT_TRUE(PollUntil(frame, [&] { return FirstState() == waiting; })) << plat::Utf16ToUtf8(FirstState());

    // The other machine starts its game: the next pass of the list shows it running.
    other.running = true;
    ASSERT_TRUE(PollUntil(frame, [&] { return FirstState() == running; })) << plat::Utf16ToUtf8(FirstState());
    EXPECT_EQ(running, u"Running 2/4");

    // Chosen and joined: the box says the game has begun, and the screen stays.
    TListBox* mission = ListAt(141);
    ASSERT_NE(mission, nullptr);
    ASSERT_EQ(mission->ItemCount(), 1);
    mission->m_Selected = 0;
    TContainer* screen = NetScreenWindow();
    OnJoinClicked(nullptr, 0, 0);
    RunDeferredScreenChanges();
    EXPECT_EQ(int(g_NetScreen), 2);
    EXPECT_EQ(NetScreenWindow(), screen);
    ASSERT_NE(g_WindowTop, nullptr);
    ASSERT_NE(g_WindowTop, screen);
    std::u16string text;
    for (int i = 0; i < g_WindowTop->m_ChildCount; ++i)
        if (auto* view = dynamic_cast<TTextView*>(g_WindowTop->m_Children[i]))
            for (const std::u16string& line : view->Lines())
                text += line;
    EXPECT_EQ(text, GetResString(u"MP_SOO_8"));
}

} // namespace listing_join_screen_test
