#include "net/net_listing.h"

#include <gtest/gtest.h>

#include <memory>

#include "listing_fixture.h"
#include "net/listing/listing_glue.h"
#include "net/listing/server_list.h"
#include "net/net_session.h"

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
