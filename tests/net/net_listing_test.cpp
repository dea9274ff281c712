#include "net/net_listing.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/app_state.h"
#include "listing_fixture.h"
#include "net/listing/listing_glue.h"
#include "net/listing/report.h"
#include "net/listing/server_list.h"
#include "net/net_client.h"
#include "net/net_game.h"
#include "net/net_server.h"
#include "net/net_session.h"
#include "session_fixture.h"

namespace net_listing_test {

using listingtest::PollUntil;
using listingtest::TMasterThread;

namespace {

class TFakeHost : public TListingHost {
public:
    std::u16string ProfileName() const override { return u"Host"; }
    std::int32_t Port() const override { return 23456; }
    std::u16string SessionName() const override { return u"Hills"; }
    std::int32_t NumPlayers() const override { return 1; }
    std::int32_t MaxPlayers() const override { return 2; }
    std::vector<TListingPlayer> Players() const override { return {{u"Host", 0, 0}}; }
    bool Running() const override { return running; }

    bool running = false;
};

class NetListing : public ListingTest {
protected:
    void SetUp() override
    {
        ListingTest::SetUp();
        savedKind = g_NetGame.profile.connectionKind;
    }
    void TearDown() override
    {
        StopListingBrowse();
        StopListingReport();
        g_NetGame.profile.connectionKind = savedKind;
        ListingTest::TearDown();
    }
    void WriteSettings(const std::string& text) { testsupport::WriteText(dir / "Data/GameList.inf", text); }

    std::uint8_t savedKind = 0;
};

int s_Changes = 0;
void CountChange()
{
    ++s_Changes;
}

} // namespace

TEST_F(NetListing, OnlyGamesThatToldTheirPortAndMissionCanBeJoined)
{
    SrvList* list = SrvListCreate("gmtest", "gmtest", "Wq3vNd", 4, nullptr, 0, nullptr);
    ASSERT_NE(list, nullptr);
    struct TCase {
        const char* reply; // empty: the game never answered
        bool listed;
    } cases[] = {
        {"\\hostport\\20005\\mapname\\Hills\\numplayers\\1\\maxplayers\\2", true},
        {"", false},
        {"\\mapname\\Hills\\numplayers\\1", false},
        {"\\hostport\\0\\mapname\\Hills", false},
        {"\\hostport\\65536\\mapname\\Hills", false},
        {"\\hostport\\-3\\mapname\\Hills", false},
        {"\\hostport\\20006\\numplayers\\1", false},
        {"\\hostport\\20007\\mapname\\Coast", true},
    };
    std::uint16_t queryPort = 30000;
    for (const TCase& c : cases) {
        SrvEntry* e = SrvListAddServer(list, MakeAddress(127, 0, 0, 1), queryPort++, kSrvQueryStatus);
        ASSERT_NE(e, nullptr);
        if (*c.reply != 0)
            SrvEntryParseReply(e, c.reply);
    }
    const std::vector<TListedGame> games = ListedGamesOf(list);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].address, u"127.0.0.1");
    EXPECT_EQ(games[0].hostPort, 20005);
    EXPECT_EQ(games[0].sessionName, u"Hills");
    EXPECT_EQ(games[0].numPlayers, 1);
    EXPECT_EQ(games[0].maxPlayers, 2);
    EXPECT_EQ(games[1].hostPort, 20007);
    EXPECT_EQ(games[1].sessionName, u"Coast");
    EXPECT_EQ(games[1].maxPlayers, 0);
    SrvListDestroy(list);
    EXPECT_TRUE(ListedGamesOf(nullptr).empty());
}

TEST_F(NetListing, TheListingServesTheInternetKindsWhenTheFileNamesAMaster)
{
    struct TCase {
        const char* file; // null: no file
        std::uint8_t kind;
        bool serves;
    } cases[] = {
        {nullptr, 1, false},
        {"gmtest\nWq3vNd\n", 1, false},
        {"gmtest\nWq3vNd\n127.0.0.1\n", 0, false},
        {"gmtest\nWq3vNd\n127.0.0.1\n", 1, true},
        {"gmtest\nWq3vNd\n127.0.0.1\n", 2, true},
        {"gmtest\nWq3vNd\n127.0.0.1\n0\n", 1, false},
        {"gmtest\nWq3vNd\n127.0.0.1\n27900\n28900\n", 1, true},
    };
    for (const TCase& c : cases) {
        std::filesystem::remove(dir / "Data/GameList.inf");
        if (c.file != nullptr)
            WriteSettings(c.file);
        EXPECT_EQ(ListingServes(c.kind), c.serves) << (c.file ? c.file : "(no file)") << int(c.kind);
    }
    // Without a master the join screen fetches nothing and a host reports nothing.
    std::filesystem::remove(dir / "Data/GameList.inf");
    g_NetGame.profile.connectionKind = 1;
    s_Changes = 0;
    StartListingBrowse(CountChange);
    ListingFrameTurn(0);
    ListingFrameTurn(LISTING_BROWSE_PAUSE_MS * 2);
    EXPECT_EQ(s_Changes, 0);
    EXPECT_TRUE(ListedGames().empty());
    EXPECT_FALSE(StartListingReport());
    EXPECT_FALSE(ListingReportRunning());
}

TEST_F(NetListing, TheJoinScreensBrowserListsAReportedGameAndDropsItWhenItLeaves)
{
    TMasterThread master;
    WriteSettings("gmtest\nWq3vNd\n127.0.0.1\n" + std::to_string(master.HeartbeatPort()) + "\n" +
                  std::to_string(master.ListPort()) + "\n");
    ListingConfig().tickCount = nullptr; // the reporter and the browser meet in real time
    ListingConfig().serverQueryTimeoutMs = 20000;
    ApplyGameListSettings(ReadGameListSettings());

    TFakeHost host;
    auto reporter = std::make_unique<TListingReporter>(&host);
    ASSERT_EQ(reporter->initResult, 0);
    ASSERT_TRUE(PollUntil([] { ListingReporterPoll(); }, [&] { return master.Master().CheckedCount() == 1; }));

    g_NetGame.profile.connectionKind = 1;
    s_Changes = 0;
    std::uint32_t now = 1;
    StartListingBrowse(CountChange);
    // The other machine answers while this one's frames poll the browser.
    const auto frame = [&] {
        ListingReporterPoll();
        ListingFrameTurn(now += 10);
    };
    ASSERT_TRUE(PollUntil(frame, [] { return s_Changes >= 1; }));
    ASSERT_EQ(ListedGames().size(), 1u);
    const TListedGame& game = ListedGames()[0];
    EXPECT_EQ(game.address, u"127.0.0.1");
    EXPECT_EQ(game.hostPort, 23456);
    EXPECT_EQ(game.sessionName, u"Hills");
    EXPECT_EQ(game.numPlayers, 1);
    EXPECT_EQ(game.maxPlayers, 2);

    // The game goes: its goodbye takes it off the master, and the next pass drops it.
    // A pass that still asks the gone game gives up on it soon.
    ListingConfig().serverQueryTimeoutMs = 300;
    reporter.reset();
    ASSERT_TRUE(PollUntil([] {}, [&] { return master.Master().CheckedCount() == 0; }));
    ASSERT_TRUE(PollUntil(frame, [] { return ListedGames().empty(); }));

    StopListingBrowse();
    const int changes = s_Changes;
    ListingFrameTurn(now += LISTING_BROWSE_PAUSE_MS * 2);
    ListingFrameTurn(now += LISTING_BROWSE_PAUSE_MS * 2);
    EXPECT_EQ(s_Changes, changes);
}

TEST_F(NetListing, AMasterThatCannotBeReachedIsAskedAgainOnlyAfterTheLongerPause)
{
    std::uint16_t heartbeatPort = 0, listPort = 0;
    {
        // Ports that were free a moment ago: nothing listens there now.
        TMasterThread gone;
        heartbeatPort = gone.HeartbeatPort();
        listPort = gone.ListPort();
    }
    WriteSettings("gmtest\nWq3vNd\n127.0.0.1\n" + std::to_string(heartbeatPort) + "\n" + std::to_string(listPort) +
                  "\n");
    g_NetGame.profile.connectionKind = 1;
    s_Changes = 0;
    StartListingBrowse(CountChange);
    // The first pass failed at once and is logged once.
    EXPECT_EQ(s_Changes, 1);
    EXPECT_TRUE(ListedGames().empty());
    std::uint32_t now = 5;
    ListingFrameTurn(now);
    ListingFrameTurn(now += LISTING_BROWSE_PAUSE_MS * 2);
    EXPECT_EQ(s_Changes, 1) << "asked again after the short pause";
    ListingFrameTurn(now += LISTING_BROWSE_RETRY_MS);
    EXPECT_EQ(s_Changes, 2);
    std::size_t logged = 0;
    for (std::size_t at = Log().find("Game list: "); at != std::string::npos; at = Log().find("Game list: ", at + 1))
        ++logged;
    EXPECT_EQ(logged, 1u) << Log();
}

TEST_F(NetListing, AGameThatToldItHasBegunIsListedAsRunning)
{
    SrvList* list = SrvListCreate("gmtest", "gmtest", "Wq3vNd", 4, nullptr, 0, nullptr);
    ASSERT_NE(list, nullptr);
    // What another machine says is not trusted to open a game: only "open" does (in any case), or
    // saying nothing, as a game whose host refuses the join itself once it runs.
    struct TCase {
        const char* mode; // null: the answer holds no such key
        bool running;
    } cases[] = {
        {nullptr, false}, {"open", false}, {"running", true}, {"", true},         {"Open", false},
        {"open ", true},  {"closed", true}, {"RUNNING", true}, {"openx", true},
    };
    std::uint16_t queryPort = 31000;
    for (const TCase& c : cases) {
        SrvEntry* e = SrvListAddServer(list, MakeAddress(127, 0, 0, 1), queryPort++, kSrvQueryStatus);
        ASSERT_NE(e, nullptr);
        std::string reply = "\\hostport\\20005\\mapname\\Hills\\numplayers\\2\\maxplayers\\4";
        if (c.mode != nullptr)
            reply += std::string("\\gamemode\\") + c.mode;
        SrvEntryParseReply(e, reply);
    }
    const std::vector<TListedGame> games = ListedGamesOf(list);
    ASSERT_EQ(games.size(), std::size(cases));
    for (std::size_t i = 0; i < games.size(); ++i)
        EXPECT_EQ(games[i].running, cases[i].running) << (cases[i].mode ? cases[i].mode : "(none)");
    SrvListDestroy(list);
}

namespace {

// This machine hosts over the real session layer on loopback, as the network screens start it,
// with the listing's settings naming a master.
class NetListingHost : public NetListing {
protected:
    void SetUp() override
    {
        NetListing::SetUp();
        savedConfig = g_NetSessionConfig;
        savedGame = g_NetGame;
        savedServices = NetGameServices();
        g_NetSessionConfig = sessiontest::LoopbackConfig();
        g_NetGame = {};
        g_NetGame.profile = {u"Host", 1, u"127.0.0.1", 0};
        g_NetGame.sessionName = u"Hills";
        g_NetGame.missionTitle = u"Hills";
        g_NetGame.maxPlayers = 4;
        TNetGameServices& s = NetGameServices();
        s.sendToHost = [](std::uint8_t, std::span<const std::uint8_t>) { return true; };
        s.showText = [](const std::u16string&, int, int, int, std::uint32_t) {};
        s.clearTexts = [] {};
        s.openPauseWindow = [](const std::u16string&) {};
        s.closePauseWindow = [] {};
        s.playerAlive = [](std::uint8_t) { return true; };
        s.colourOf = [](std::uint8_t) { return 0u; };
        s.leaveGame = [this] { ++left; };
    }
    void TearDown() override
    {
        client.reset();
        ShutdownNetSession();
        g_NetPosts.Clear();
        ResetNetGameState();
        g_NetMode = 0;
        {
            std::lock_guard lock(g_csNet);
            g_MigrateInfo = {};
            g_MigrateInfo.reason = 0;
            g_MigrateAsked = false;
        }
        NetGameServices() = savedServices;
        g_NetSessionConfig = savedConfig;
        g_NetGame = savedGame;
        NetListing::TearDown();
    }
    void NameMaster(std::uint16_t heartbeatPort, std::uint16_t listPort = 28900)
    {
        WriteSettings("gmtest\nWq3vNd\n127.0.0.1\n" + std::to_string(heartbeatPort) + "\n" + std::to_string(listPort) +
                      "\n");
    }
    // The game's answer to a status query sent to its query port from the peer, while this
    // machine's frames run.
    std::string Status(listingtest::TUdpPeer& asker)
    {
        const RptRecord* record = RptCurrent();
        if (record == nullptr)
            return {};
        asker.Send("\\status\\", {listingtest::Loopback(), static_cast<std::uint16_t>(record->queryPort)});
        std::string answer;
        PollUntil(
            [&] {
                ListingFrameTurn(1);
                if (auto d = asker.Receive(1); d && d->find("\\final\\") != std::string::npos)
                    answer = *d;
            },
            [&] { return !answer.empty(); });
        return answer;
    }
    static std::string ModeOf(const std::string& answer)
    {
        const std::size_t at = answer.find("\\gamemode\\");
        if (at == std::string::npos)
            return "(none)";
        const std::size_t from = at + 10;
        return answer.substr(from, answer.find('\\', from) - from);
    }

    TSessionConfig savedConfig;
    TNetGameSetup savedGame;
    TNetGameServices savedServices;
    TNetPostQueue posts;
    std::unique_ptr<Cl_Client> client;
    int left = 0;
};

} // namespace

TEST_F(NetListingHost, TheHostedGameAnswersAsRunningFromItsStartAndTheMasterHearsAtOnce)
{
    listingtest::TUdpPeer master;
    NameMaster(master.Port());
    ASSERT_TRUE(StartNetHost(NET_PHASE_LOBBY, nullptr));
    TServer* server = g_pServer.load();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(StartListingReport());
    ListingFrameTurn(1);
    const std::vector<std::string> first = listingtest::Drain(master);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].find("\\heartbeat\\"), 0u);

    // In the lobby the game is open.
    const std::string lobby = Status(master);
    EXPECT_NE(lobby.find("\\mapname\\Hills\\"), std::string::npos) << lobby;
    EXPECT_NE(lobby.find("\\hostport\\" + std::to_string(server->Port()) + "\\"), std::string::npos) << lobby;
    EXPECT_EQ(ModeOf(lobby), "open") << lobby;

    // The host's own client joins and starts the game.
    TClientOptions o;
    o.config = g_NetSessionConfig;
    o.posts = &posts;
    client = std::make_unique<Cl_Client>(NET_APPLICATION_NAME, NetApplicationGuid(), std::move(o));
    client->Init({u"Host", 1, u"127.0.0.1", server->Port()}, false);
    ASSERT_TRUE(client->CreateClient());
    ASSERT_TRUE(client->JoinGame(u"127.0.0.1", server->Port()));
    ASSERT_TRUE(sessiontest::WaitFor([&] { return client->OwnId() != 0; }));
    EXPECT_EQ(ModeOf(Status(master)), "open") << "a player in the lobby does not close the game";
    std::vector<std::uint8_t> start;
    WriteStartRequest({client->OwnId(), 1, 30}, start);
    ASSERT_TRUE(client->SendGameMessage(NET_GAME_START, start));
    ASSERT_TRUE(sessiontest::WaitFor([&] { return server->State() == NET_HOST_STARTING; }));

    // The start as the game takes it: the master hears the change at once, and asks again.
    ListingGameStarted();
    const std::vector<std::string> changed = listingtest::Drain(master);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_NE(changed[0].find("\\statechanged\\1"), std::string::npos) << changed[0];
    const std::string started = Status(master);
    EXPECT_EQ(ModeOf(started), "running") << started;
    EXPECT_NE(started.find("\\mapname\\Hills\\"), std::string::npos) << started;

    // The session ends: the goodbye takes the game off the list.
    client.reset();
    ShutdownNetSession();
    const std::vector<std::string> last = listingtest::Drain(master);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_NE(last[0].find("\\statechanged\\2"), std::string::npos) << last[0];
    EXPECT_FALSE(ListingReportRunning());
}

TEST_F(NetListingHost, AHostElectedInAHandOverListsTheGameItResumesAsRunning)
{
    TMasterThread master;
    NameMaster(master.HeartbeatPort(), master.ListPort());
    ListingConfig().tickCount = nullptr; // the reporters and the browser meet in real time
    ListingConfig().serverQueryTimeoutMs = 20000;
    ApplyGameListSettings(ReadGameListSettings());

    // The old host, another machine, listed its game; leaving, it handed the game over, and its
    // goodbye took the game off the list.
    {
        TFakeHost oldHost;
        oldHost.running = true;
        TListingReporter reporter(&oldHost);
        ASSERT_EQ(reporter.initResult, 0);
        ASSERT_TRUE(PollUntil([] { ListingReporterPoll(); }, [&] { return master.Master().CheckedCount() == 1; }));
    }
    ASSERT_TRUE(PollUntil([] {}, [&] { return master.Master().CheckedCount() == 0; }));

    // Three persons and a computer player; the old host held slot 0, this machine slot 3, the last
    // person's: it is elected and hosts the game it resumes.
    g_NetMode = 3;
    MyPlayer = 3;
    TNetGameState& st = NetGameState();
    const std::uint32_t ids[] = {100, 101, 2, 102};
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        st.slots[i].id = ids[i];
        st.slots[i].name = std::u16string(u"P") + static_cast<char16_t>(u'0' + i);
    }
    st.slots[0].isHost = 1;
    st.slotCount = 4;
    g_NetGame.profile.name = u"P3";
    {
        std::lock_guard lock(g_csNet);
        g_MigrateInfo = {};
        g_MigrateInfo.players = 3;
        g_MigrateInfo.askerId = 100;
        g_MigrateInfo.turn = 40;
        g_MigrateInfo.lastGrantMs = 5;
        g_MigrateInfo.sessionValue = 77;
    }
    ReconnectToNewHost();
    ASSERT_EQ(g_IsHost, 1u);
    TServer* server = g_pServer.load();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->Phase(), NET_PHASE_RESUMED);
    ASSERT_TRUE(ListingReportRunning());
    ASSERT_TRUE(PollUntil([] { ListingReporterPoll(); }, [&] { return master.Master().CheckedCount() == 1; }));

    // Another machine's join screen lists it again: the same mission, at the new host's port, and
    // as running, so that nobody tries to join it.
    s_Changes = 0;
    std::uint32_t now = 1;
    StartListingBrowse(CountChange);
    ASSERT_TRUE(PollUntil([&] { ListingFrameTurn(now += 10); }, [] { return s_Changes >= 1; }));
    ASSERT_EQ(ListedGames().size(), 1u);
    const TListedGame& game = ListedGames()[0];
    EXPECT_EQ(game.sessionName, u"Hills");
    EXPECT_EQ(game.hostPort, server->Port());
    EXPECT_TRUE(game.running);
    StopListingBrowse();

    // A reconnect that never completes ends bounded, and its end takes the game off the list too.
    std::uint32_t t = 1000;
    for (int i = 0; i < 6 && g_NetMode.load() != 0; ++i)
        NetReconnectStep(t += 100000);
    EXPECT_EQ(g_NetMode.load(), 0);
    EXPECT_EQ(left, 1);
    EXPECT_FALSE(ListingReportRunning());
    ASSERT_TRUE(PollUntil([] {}, [&] { return master.Master().CheckedCount() == 0; }));
    MyPlayer = 0;
}

} // namespace net_listing_test
