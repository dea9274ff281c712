/*
 * Tests the layer between a hosted game and the game listing: the settings file, the text of the
 * query answers, and the life of reporters and browsers. A fake host supplies the game's state, a
 * reporter turns it into answers, and a browser reads them back after finding the game through a
 * master. Settings must be written before a reporter or browser is constructed. The end-to-end
 * test runs a real master on loopback and drives the reporter first from a second thread, then
 * from the browser's own.
 */
#include "net/listing/listing_glue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "listing_fixture.h"
#include "net/listing/report.h"

namespace listing_glue_test {

using listingtest::g_Now;
using listingtest::PollUntil;
using listingtest::TMasterThread;

namespace {

// A host whose fields a test may change while a reporter holds a pointer to it, so it must outlive
// that reporter. The player count is kept apart from the list, so that the two can be made to
// disagree.
class TFakeHost : public TListingHost {
public:
    std::u16string ProfileName() const override { return profile; }
    std::int32_t Port() const override { return 2302; }
    std::u16string SessionName() const override { return u"Coast.mis"; }
    std::int32_t NumPlayers() const override { return numPlayers; }
    std::int32_t MaxPlayers() const override { return 8; }
    std::vector<TListingPlayer> Players() const override { return players; }
    bool Running() const override { return running; }

    std::u16string profile = u"Анна";
    bool running = false;
    std::int32_t numPlayers = 2;
    std::vector<TListingPlayer> players = {{u"Анна", 0, 0}, {u"Bob", 42, 2}};
};

std::string Answer(void (*callback)(char*, std::int32_t, void*), TListingReporter& reporter)
{
    char buffer[1400];
    // Filled with a letter rather than zeros, so that an answer without its own terminator shows
    // up as wrong text instead of passing.
    std::memset(buffer, 'z', sizeof buffer);
    callback(buffer, sizeof buffer, &reporter);
    return buffer;
}

class ListingGlue : public ListingTest {
protected:
    void WriteSettings(const std::string& text) { testsupport::WriteText(dir / "Data/GameList.inf", text); }
};

} // namespace

TEST_F(ListingGlue, SettingsFileGivesNamesOrDefaultsAndRefusesWhatNoRecordCarries)
{
    struct Case {
        const char* name;
        const char* text; // none: no file
        bool valid;
        std::string game, key, master;
        std::uint16_t heartbeatPort, listPort;
    };
    // Each is one character over its limit: 32 against 31 for the name, 90 against 89 for the key.
    const std::string longName(32, 'n');
    const std::string longKey(90, 'k');
    // A lone first line does not get paired with the default key: both defaults are used. Refused
    // settings still report the names they read, and 70000, which no 16-bit port holds, leaves
    // both ports at their defaults.
    const Case cases[] = {
        {"no file", nullptr, true, "gmtest", "Wq3vNd", "", 27900, 28900},
        {"one entry is ignored whole", "korvela\r\n", true, "gmtest", "Wq3vNd", "", 27900, 28900},
        {"two entries", "korvela\r\nAbCdEf\r\n", true, "korvela", "AbCdEf", "", 27900, 28900},
        {"a master", "korvela\nAbCdEf\n127.0.0.1\n", true, "korvela", "AbCdEf", "127.0.0.1", 27900, 28900},
        {"a master with ports", "g\nk\nmaster.example\n1000\n2000\n", true, "g", "k", "master.example", 1000, 2000},
        {"a name too long", nullptr, false, longName, "k", "", 27900, 28900},
        {"a key too long", nullptr, false, "g", longKey, "", 27900, 28900},
        {"a backslash", "g\\x\nk\n", false, "g\\x", "k", "", 27900, 28900},
        {"a bad port", "g\nk\nm\n70000\n", false, "g", "k", "m", 27900, 28900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a file, so that none reads the settings of the one before.
        std::filesystem::remove(dir / "Data/GameList.inf");
        if (c.text)
            WriteSettings(c.text);
        else if (!c.valid)
            WriteSettings(c.game + "\n" + c.key + "\n");
        const TGameListSettings s = ReadGameListSettings();
        EXPECT_EQ(s.valid, c.valid);
        EXPECT_EQ(s.gameName, c.game);
        EXPECT_EQ(s.secretKey, c.key);
        EXPECT_EQ(s.masterName, c.master);
        EXPECT_EQ(s.heartbeatPort, c.heartbeatPort);
        EXPECT_EQ(s.listPort, c.listPort);
    }
    // 31 characters fit the list's field, 89 the reporter's key.
    WriteSettings(std::string(31, 'n') + "\n" + std::string(89, 'k') + "\n");
    EXPECT_TRUE(ReadGameListSettings().valid);
}

TEST_F(ListingGlue, AnswersTellTheHostedGameWithoutLettingNamesBreakThePairs)
{
    TFakeHost host;
    TListingReporter reporter(&host);
    ASSERT_EQ(reporter.initResult, 0);
    EXPECT_EQ(Answer(ListingBasicAnswer, reporter), "\\gamename\\gmtest\\gamever\\v 1.3");
    // The name goes out as Windows-1251, one byte a character, so the four Cyrillic letters are
    // four bytes.
    EXPECT_EQ(Answer(ListingInfoAnswer, reporter),
              "\\hostname\\\xC0\xED\xED\xE0\\hostport\\2302\\mapname\\Coast.mis\\numplayers\\2\\maxplayers\\8"
              "\\gamemode\\open");
    // Once the game has begun the info answer says so: nobody joins it from the list any more.
    host.running = true;
    const std::string running = Answer(ListingInfoAnswer, reporter);
    EXPECT_EQ(running.substr(running.find("\\maxplayers\\")), "\\maxplayers\\8\\gamemode\\running");
    host.running = false;
    EXPECT_EQ(Answer(ListingPlayersAnswer, reporter),
              "\\player_0\\\xC0\xED\xED\xE0\\ping_0\\0\\team_0\\none\\player_1\\Bob\\ping_1\\42\\team_1\\2");
    EXPECT_EQ(Answer(ListingRulesAnswer, reporter), "");

    // A joining player's name cannot add keys of its own.
    host.players[1].name = u"x\\hostname\\Evil\nline";
    host.profile = u"a\\b";
    const std::string players = Answer(ListingPlayersAnswer, reporter);
    EXPECT_EQ(players.substr(players.find("\\player_1")), "\\player_1\\x/hostname/Evil line\\ping_1\\42\\team_1\\2");
    EXPECT_EQ(Answer(ListingInfoAnswer, reporter).substr(0, 14), "\\hostname\\a/b\\");
    // The count and the list disagree: the walk stops at the shorter.
    host.numPlayers = 5;
    EXPECT_EQ(Answer(ListingPlayersAnswer, reporter).find("player_2"), std::string::npos);
    host.numPlayers = 0;
    EXPECT_EQ(Answer(ListingPlayersAnswer, reporter), "");
    // With no players the reply to a players query is the final packet alone.
    std::vector<std::string> packets;
    RptHandleQuery(nullptr, "\\players\\", [&](std::string_view p) { packets.emplace_back(p); });
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], "\\final\\\\queryid\\2.1");
    // Many players never cut a pair: what does not fit is left out whole.
    host.players.assign(100, TListingPlayer{std::u16string(20, u'p'), 1, 1});
    host.numPlayers = 100;
    const std::string many = Answer(ListingPlayersAnswer, reporter);
    EXPECT_LT(many.size(), 1400u);
    EXPECT_EQ(many.substr(many.rfind("\\team_")).size(), std::string("\\team_NN\\1").size());
}

TEST_F(ListingGlue, OneReporterRunsAtATimeAndARefusedOneLeavesTheRunningOneAlone)
{
    TFakeHost host;
    {
        TListingReporter none(nullptr);
        EXPECT_EQ(none.initResult, kListingNoHost);
    }
    WriteSettings(std::string(40, 'g') + "\nkey\n");
    {
        TListingReporter refused(&host);
        EXPECT_EQ(refused.initResult, kRptBadName);
    }
    std::filesystem::remove(dir / "Data/GameList.inf");
    auto running = std::make_unique<TListingReporter>(&host);
    ASSERT_EQ(running->initResult, 0);
    // Looked at again after the second reporter has been destroyed: neither its refused start nor
    // its destructor may touch the record of the running one.
    RptRecord* record = RptCurrent();
    {
        TListingReporter second(&host);
        EXPECT_EQ(second.initResult, kListingReporterRunning);
    }
    EXPECT_EQ(RptCurrent(), record);
    EXPECT_NE(record->querySocket, kInvalidSocket);
    running.reset();
    EXPECT_EQ(RptCurrent(), nullptr);
    ListingReporterPoll(); // nothing runs: nothing happens
    EXPECT_TRUE(Logged("a reporter is already running"));
}

TEST_F(ListingGlue, AReporterIsListedByTheMasterAndABrowserFindsItsStatus)
{
    // The master comes first because the system chooses its ports, and the settings file has to
    // name them.
    TMasterThread master;
    WriteSettings("gmtest\nWq3vNd\n127.0.0.1\n" + std::to_string(master.HeartbeatPort()) + "\n" +
                  std::to_string(master.ListPort()) + "\n");
    const TGameListSettings settings = ReadGameListSettings();
    ASSERT_TRUE(settings.valid);
    ApplyGameListSettings(settings);
    // Real time from here: the browser and the reporter run on two threads, as two machines would.
    ListingConfig().tickCount = nullptr;
    ListingConfig().serverQueryTimeoutMs = 20000; // a guard: the reporter always answers

    TFakeHost host;
    auto reporter = std::make_unique<TListingReporter>(&host);
    ASSERT_EQ(reporter->initResult, 0);
    // The master asks the new game to prove its key; once it has, the game is listed.
    ASSERT_TRUE(PollUntil([] { ListingReporterPoll(); }, [&] { return master.Master().CheckedCount() == 1; }));

    std::atomic<bool> stop{false};
    // The browser's constructor blocks while it queries the game, so the reporter has to be polled
    // from another thread to answer it. No fatal assertion may stand before the join: leaving the
    // test with the thread still joinable would end the whole program.
    std::thread hosting([&] {
        while (!stop) {
            ListingReporterPoll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::unique_ptr<TListingBrowser> browser;
    {
        browser = std::make_unique<TListingBrowser>(); // blocks until the listing is done
        stop = true;
        hosting.join();
    }
    EXPECT_EQ(browser->RequestResult(), kSrvOk);
    EXPECT_FALSE(browser->Busy());
    ASSERT_EQ(SrvListCount(browser->List()), 1);
    SrvEntry* game = SrvListServerAt(browser->List(), 0);
    EXPECT_STREQ(SrvEntryAddressText(game), "127.0.0.1");
    // The browser knows the game by the port the reporter answers queries on, not by the 2302 that
    // the host gives as its game port.
    EXPECT_EQ(SrvEntryPort(game), RptCurrent()->queryPort);
    EXPECT_LT(SrvEntryPing(game), 9999);
    EXPECT_STREQ(SrvEntryString(game, "gamename", ""), "gmtest");
    EXPECT_STREQ(SrvEntryString(game, "mapname", ""), "Coast.mis");
    EXPECT_EQ(SrvEntryInt(game, "numplayers", 0), 2);
    EXPECT_STREQ(SrvEntryPlayerString(game, "player", 1, ""), "Bob");
    EXPECT_STREQ(SrvEntryPlayerString(game, "team", 0, ""), "none");

    // The same on one thread: a browser started without blocking, polled beside the reporter.
    TListingBrowser polled(true);
    ASSERT_EQ(polled.RequestResult(), kSrvOk);
    ASSERT_TRUE(PollUntil(
        [&] {
            polled.Poll();
            ListingReporterPoll();
        },
        [&] { return !polled.Busy(); }));
    ASSERT_EQ(SrvListCount(polled.List()), 1);
    EXPECT_EQ(SrvEntryInt(SrvListServerAt(polled.List(), 0), "maxplayers", 0), 8);

    // The game ends: its goodbye takes it off the master's list.
    reporter.reset();
    // There is nothing to step here, since the master handles the goodbye on its own thread; the
    // loop only waits for its count to fall.
    ASSERT_TRUE(PollUntil([] {}, [&] { return master.Master().CheckedCount() == 0; }));
}

// A name of 40 characters is refused, so the request fails at once. The browser is still usable:
// it is not busy, and its list can be asked for and is empty.
TEST_F(ListingGlue, ABrowserWithRefusedSettingsAsksNobody)
{
    WriteSettings(std::string(40, 'g') + "\nkey\n");
    TListingBrowser browser;
    EXPECT_EQ(browser.RequestResult(), -1);
    EXPECT_FALSE(browser.Busy());
    EXPECT_EQ(SrvListCount(browser.List()), 0);
}

} // namespace listing_glue_test
