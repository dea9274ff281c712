// Two games of one mission on one network, with the same session value (made in the same second):
// the join screen's rows, and the hosting machine's own client, each reach the game they stand for.
// In-process over the sample game folder, on loopback, every wait bounded.
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/game_folder_fixture.h"
#include "game/wiring_interface.h"
#include "listing_fixture.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "net/net_game.h"
#include "net/net_lobby.h"
#include "net/net_missions.h"
#include "net/net_screens.h"
#include "net/net_server.h"
#include "net/net_session.h"
#include "platform/window.h"
#include "sample_game.h"
#include "session_fixture.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"

namespace two_games_join_test {

using sessiontest::WaitFor;

namespace {

// Default session value for each game made through Host(). Two such games agree in mission and
// value, so just their instance ids tell them apart.
constexpr std::uint32_t kValue = 1700000000;

class TwoGamesOfOneMission : public GameFolderTest {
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
        // Set once the display and the windows both exist. GoogleTest runs TearDown even after a
        // fatal failure in SetUp, and this flag keeps it from freeing what was not made.
        up = true;
        // The hosts share the discovery port a probe of another application picked.
        probe = std::make_unique<TSessionServer>(probeEvents, sessiontest::LoopbackConfig());
        THostRequest request;
        request.application = sessiontest::Guid(200);
        request.answerBroadcast = true;
        ASSERT_TRUE(probe->Host(request));
        // The global configuration is filled in after the probe is hosting, because the discovery
        // port is read from the running probe. Host() copies this configuration into each server
        // it makes, so it must be complete before the first call.
        g_NetSessionConfig = sessiontest::LoopbackConfig();
        g_NetSessionConfig.discoveryPort = probe->DiscoveryPort();
        const std::vector<TNetMissionFile> missions = ListNetMissions();
        ASSERT_FALSE(missions.empty());
        mission = missions.front().name;
    }
    void TearDown() override
    {
        // The session ends before the hosts it may be joined to are destroyed, and the probe whose
        // discovery port they use goes after them.
        ShutdownNetSession();
        for (auto& h : hosts)
            h.reset();
        if (up) {
            CloseAllWindows();
            FreeInterfaceSlots();
            DirectDrawFree();
        }
        probe.reset();
        g_NetScreen = 0;
        g_NetGame = savedGame;
        g_NetSessionConfig = savedConfig;
        GameFolderTest::TearDown();
    }
    // Another machine's game of the mission, answering the local network's searches.
    TServer& Host(const std::u16string& name, std::uint32_t value = kValue)
    {
        TServerOptions o;
        o.config = g_NetSessionConfig;
        o.sessionValue = value;
        o.runClock = false;
        // The fixture owns each server through a unique_ptr, so a reference returned earlier stays
        // valid when a later call makes the vector grow.
        hosts.push_back(std::make_unique<TServer>(name, NetApplicationGuid(), NET_PHASE_LOBBY, 0, std::move(o)));
        // A fatal assertion needs a function that returns void, so a failure here is recorded and
        // the server is returned all the same.
        EXPECT_TRUE(hosts.back()->CreateHost({mission, 8, 0}, nullptr));
        return *hosts.back();
    }
    static bool Admitted(const TServer& host, const std::u16string& name)
    {
        for (const TServerPlayer& p : host.Players())
            if (p.name == name)
                return true;
        return false;
    }
    // Finds the list box by its type and its x position of 141, taking the first match among the
    // children. The result is null while there is no window or no such child, so a wait for it
    // must test for null first.
    static TListBox* MissionColumn()
    {
        TContainer* window = NetScreenWindow();
        for (int i = 0; window != nullptr && i < window->m_ChildCount; ++i)
            if (auto* list = dynamic_cast<TListBox*>(window->m_Children[i]); list != nullptr && list->m_X == 141)
                return list;
        return nullptr;
    }
    // One main loop turn at the current tick, handed to PollUntil as the work to do while a
    // condition is awaited.
    static void Frame() { NetMainLoopTurn(NetTickMs()); }

    TNetGameSetup savedGame;
    TSessionConfig savedConfig;
    sessiontest::TServerEvents probeEvents;
    std::unique_ptr<TSessionServer> probe;
    std::vector<std::unique_ptr<TServer>> hosts;
    std::u16string mission;
    bool up = false;
};

} // namespace

TEST_F(TwoGamesOfOneMission, AGuestJoinsTheGameOfTheRowItChose)
{
    TServer& first = Host(u"First");
    TServer& second = Host(u"Second");
    ASSERT_NE(first.Instance(), second.Instance());
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        g_NetGame = {};
        // The guests are named Guest0 and Guest1, so a player admitted in the first round cannot
        // pass for the one of the second.
        g_NetGame.profile = {u"Guest" + std::u16string(1, char16_t(u'0' + row)), 0, u"", 0};
        NetGameServices() = WiredNetGameServices();
        StartJoinScreen();
        Cl_Client* client = g_pClient.load();
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(listingtest::PollUntil(Frame, [] { return MissionColumn() != nullptr && MissionColumn()->ItemCount() == 2; }));
        // The player chooses the row; the lists are refilled a few times under its hand.
        TListBox* missionColumn = MissionColumn();
        missionColumn->m_Selected = static_cast<std::int16_t>(row);
        // The selection was written straight into the list box without a click, so the refresh
        // that goes with it is called by hand.
        RefreshHostListSelection(2);
        const std::vector<THostEntry> heard = client->Hosts();
        ASSERT_EQ(heard.size(), 2u);
        // Row n stands for entry n of Hosts() at this moment. The instance id is kept instead of
        // the row number, since rows may move during the refills.
        const TSessionGuid chosen = heard[static_cast<std::size_t>(row)].answer.instance;
        for (int refills = 0; refills < 4; ++refills) {
            const std::uint32_t until = NetTickMs() + 300;
            // The signed difference stays right when the tick counter wraps: with until at 0x10
            // and the tick at 0xFFFFFFF0 it is -32, so the wait goes on.
            ASSERT_TRUE(listingtest::PollUntil(Frame, [&] { return static_cast<std::int32_t>(NetTickMs() - until) >= 0; }));
        }
        // A busy machine may miss an answer and see a row go and come back: the choice follows its
        // game whatever place the row then has.
        ASSERT_TRUE(listingtest::PollUntil(Frame, [&] {
            // Hosts are read anew at each look, and the selection is checked against both ends of
            // that list before it is used as an index.
            const std::vector<THostEntry> now = client->Hosts();
            const int selected = MissionColumn()->m_Selected;
            return MissionColumn()->ItemCount() == 2 && selected >= 0 && selected < static_cast<int>(now.size()) &&
                   now[static_cast<std::size_t>(selected)].answer.instance == chosen;
        })) << "the row chosen holds the game chosen";
        // Pictures are written just when the variable names a folder, one for each row, such as
        // join_two_games_row0.bmp.
        if (const char* keep = std::getenv("KORVELA_KEEP_SHOTS"); keep != nullptr && *keep != 0) {
            DrawAllWindows();
            plat::WriteSurfaceBmp(*g_pDDSBack, std::string(keep) + "/join_two_games_row" + std::to_string(row) + ".bmp");
        }
        OnJoinClicked(nullptr, 0, 0);
        // The click handler leaves the screen change pending, so it is carried out here before
        // g_NetScreen is read.
        RunDeferredScreenChanges();
        EXPECT_EQ(int(g_NetScreen), 4);
        const std::u16string guest = g_NetGame.profile.name;
        // The wanted host is found by instance id, because the order of the rows need not be the
        // order in which the hosts were made.
        TServer& wanted = first.Instance() == chosen ? first : second;
        TServer& other = first.Instance() == chosen ? second : first;
        // Admission by either host ends the wait, so a join to the wrong game shows up in the
        // checks below and not as a timeout.
        ASSERT_TRUE(listingtest::PollUntil(Frame, [&] { return Admitted(wanted, guest) || Admitted(other, guest); }));
        EXPECT_TRUE(Admitted(wanted, guest));
        EXPECT_FALSE(Admitted(other, guest));
        // The second round needs a fresh client and screen, while both hosts run on through the
        // two rounds.
        ShutdownNetSession();
        CloseAllWindows();
        g_NetScreen = 0;
    }
}

TEST_F(TwoGamesOfOneMission, TheHostsOwnClientJoinsItsOwnGame)
{
    g_NetGame = {};
    g_NetGame.profile = {u"Maker", 0, u"", 0};
    NetGameServices() = WiredNetGameServices();
    StartJoinScreen();
    g_NetGame.sessionName = mission;
    TNetMissionHeader header;
    ASSERT_TRUE(ReadNetMissionHeader(g_NetGame, header));
    Cl_Client* client = g_pClient.load();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(CreateGame());
    TServer* own = g_pServer.load();
    ASSERT_NE(own, nullptr);
    // Another game of the same mission, made in the same second, answers the same search.
    TServer& other = Host(u"Other", own->GetStatus());
    // Both games must have been heard before the join is awaited, or the client would have had no
    // wrong game to pick.
    ASSERT_TRUE(listingtest::PollUntil(Frame, [&] { return client->Hosts().size() == 2; }));
    ASSERT_TRUE(listingtest::PollUntil(
        [] {
            Frame();
            LobbyFrameTurn(NetTickMs());
        },
        [&] { return Admitted(*own, u"Maker") || Admitted(other, u"Maker"); }));
    EXPECT_TRUE(Admitted(*own, u"Maker"));
    EXPECT_FALSE(Admitted(other, u"Maker"));
    // An id of zero means none has been given yet; waiting for another value keeps the comparison
    // below from being made too early.
    ASSERT_TRUE(listingtest::PollUntil(Frame, [&] { return client->OwnId() != 0; }));
    EXPECT_EQ(own->HostPlayerId(), client->OwnId());
}

} // namespace two_games_join_test
