#include "net/listing/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing_fixture.h"
#include "net/listing/challenge.h"

namespace report_test {

using listingtest::Drain;
using listingtest::g_Now;
using listingtest::TUdpPeer;

namespace {

// What each answer writes: set per test.
std::string g_Basic = "\\gamename\\gmtest\\gamever\\v 1.3";
std::string g_Info;
std::string g_Players;

void Write(char* buffer, std::int32_t size, const std::string& text)
{
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", text.c_str());
}
void Basic(char* b, std::int32_t n, void*) { Write(b, n, g_Basic); }
void Info(char* b, std::int32_t n, void*) { Write(b, n, g_Info); }
void Rules(char* b, std::int32_t n, void*) { Write(b, n, ""); }
void Players(char* b, std::int32_t n, void*) { Write(b, n, g_Players); }

class Report : public ListingTest {
protected:
    void SetUp() override
    {
        ListingTest::SetUp();
        g_Info = "\\hostname\\Host\\numplayers\\2";
        g_Players.clear();
        ListingConfig().heartbeatPort = master.Port();
    }
    void TearDown() override
    {
        if (record)
            RptShutdown(record);
        ListingTest::TearDown();
    }
    void Init(const char* key = "Wq3vNd")
    {
        ASSERT_EQ(RptInit(&record, "", 0, "gmtest", key, Basic, Info, Rules, Players, nullptr), kRptOk);
    }
    std::vector<std::string> Ask(const std::string& query)
    {
        std::vector<std::string> packets;
        RptHandleQuery(record, query, [&](std::string_view p) { packets.emplace_back(p); });
        return packets;
    }
    std::vector<std::string> Heartbeats()
    {
        RptHeartbeatOnly(record);
        return Drain(master);
    }

    TUdpPeer master;
    RptRecord* record = nullptr;
};

std::string Heartbeat(const RptRecord* r)
{
    return "\\heartbeat\\" + std::to_string(r->queryPort) + "\\gamename\\gmtest";
}

// Pairs "\p_N\<value>" of a given length each, so that a text overflows a packet.
std::string ManyPairs(int count, int valueLength)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "\\p_" + std::to_string(i) + "\\" + std::string(static_cast<std::size_t>(valueLength), 'v');
    return s;
}

} // namespace

TEST_F(Report, BasicWithAChallengeIsOnePacketWithTheAnswerFinalAndQueryId)
{
    Init();
    const auto packets = Ask("\\basic\\\\secure\\ABCDEF");
    ASSERT_EQ(packets.size(), 1u);
    char answer[16];
    ChallengeAnswer("Wq3vNd", 6, "ABCDEF", 6, answer);
    EXPECT_EQ(std::string(answer).size(), 8u);
    EXPECT_EQ(packets[0], g_Basic + "\\validate\\" + answer + "\\final\\\\queryid\\2.1");
    // Every query raises the query id.
    EXPECT_EQ(Ask("\\nothing\\")[0], "\\final\\\\queryid\\3.1");
}

TEST_F(Report, EachKeyFoundAnswersInTheScanOrder)
{
    Init();
    g_Players = "\\player_0\\Anna";
    struct Case {
        std::string query;
        std::string reply;
    };
    const std::string info = g_Info;
    const Case cases[] = {
        {"\\status\\\\basic\\", g_Basic + g_Basic + info + g_Players + "\\final\\"},
        {"\\players\\\\info\\", info + g_Players + "\\final\\"},
        {"\\echo\\hello there\\basic\\", g_Basic + "\\echo\\hello there\\final\\"},
        {"\\echo\\", "\\echo\\\\final\\"},
        {"\\secure\\\\basic\\", g_Basic + "\\final\\"}, // an empty challenge asks for no answer
        {"no keys at all", "\\final\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const auto packets = Ask(c.query);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].substr(0, packets[0].rfind("\\queryid\\")), c.reply);
    }
}

TEST_F(Report, PacketsQuerySendsEachAnswerOnItsOwnAndSkipsEmptyOnes)
{
    Init();
    g_Players = "\\player_0\\Anna";
    const auto packets = Ask("\\packets\\");
    ASSERT_EQ(packets.size(), 3u); // basic, info, (rules empty: nothing), players with final
    EXPECT_EQ(packets[0], g_Basic + "\\queryid\\2.1");
    EXPECT_EQ(packets[1], g_Info + "\\queryid\\2.2");
    EXPECT_EQ(packets[2], g_Players + "\\final\\\\queryid\\2.3");
}

TEST_F(Report, LongAnswersSplitAtKeysAndNoPacketEndsInsideAPair)
{
    Init();
    // Players: 37 pairs, 1,396 bytes: within the answer's buffer, beyond a packet's pairs.
    g_Players = ManyPairs(37, 32);
    ASSERT_EQ(g_Players.size(), 1396u);
    g_Info = ManyPairs(30, 20);
    const auto packets = Ask("\\status\\\\echo\\tail");
    ASSERT_GE(packets.size(), 2u);
    std::string joined;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const std::string& p = packets[i];
        const std::string suffix = "\\queryid\\2." + std::to_string(i + 1);
        ASSERT_GE(p.size(), suffix.size());
        EXPECT_EQ(p.substr(p.size() - suffix.size()), suffix);
        const std::string pairs = p.substr(0, p.size() - suffix.size());
        EXPECT_LE(pairs.size(), 1350u);
        // A whole number of pairs: an even count of backslashes, starting with one.
        EXPECT_EQ(pairs.front(), '\\');
        EXPECT_EQ(std::count(pairs.begin(), pairs.end(), '\\') % 2, 0) << i;
        joined += pairs;
    }
    EXPECT_EQ(joined, g_Basic + g_Info + g_Players + "\\echo\\tail\\final\\");
    EXPECT_NE(packets.back().find("\\final\\"), std::string::npos);
}

TEST_F(Report, APairLongerThanAPacketIsDroppedWithoutLosingTheRest)
{
    Init();
    g_Players = "\\huge\\" + std::string(1400, 'x'); // cut to the 1399 bytes of the buffer
    const auto packets = Ask("\\players\\\\basic\\");
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], g_Basic + "\\final\\\\queryid\\2.1");
}

TEST_F(Report, ChallengesAndQueriesAreBoundByTheirLengths)
{
    Init();
    // A challenge of 128 characters is answered (172 characters), one of 129 silences the reply.
    const auto ok = Ask("\\secure\\" + std::string(128, 'c'));
    ASSERT_EQ(ok.size(), 1u);
    const std::size_t v = ok[0].find("\\validate\\");
    ASSERT_NE(v, std::string::npos);
    EXPECT_EQ(ok[0].find('\\', v + 10) - (v + 10), 172u);
    EXPECT_TRUE(Ask("\\secure\\" + std::string(129, 'c')).empty());
    // Only the first 255 bytes of a query are read; a NUL ends it.
    EXPECT_EQ(Ask(std::string(250, 'x') + "\\basic\\")[0], "\\final\\\\queryid\\4.1");
    EXPECT_EQ(Ask(std::string("\0\\basic\\", 8))[0], "\\final\\\\queryid\\5.1");
}

TEST_F(Report, HeartbeatsGoAtOnceThenTenQuickOnesThenEveryFiveMinutes)
{
    Init();
    const std::string beat = Heartbeat(record);
    EXPECT_EQ(Heartbeats(), (std::vector<std::string>{beat}));
    std::vector<std::uint32_t> sentAt;
    for (std::uint32_t t = 1000; t <= 1000 + 1300000; t += 1000) {
        g_Now = t;
        const auto got = Heartbeats();
        ASSERT_LE(got.size(), 1u);
        if (!got.empty()) {
            EXPECT_EQ(got[0], beat);
            sentAt.push_back(t - 1000);
        }
    }
    // Intervals must exceed the limit: 31 s apart ten times, then 301 s.
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 1; i <= 10; ++i)
        expected.push_back(i * 31000);
    for (std::uint32_t t = 310000 + 301000; t <= 1300000; t += 301000)
        expected.push_back(t);
    EXPECT_EQ(sentAt, expected);
}

TEST_F(Report, AQueryEndsTheQuickHeartbeatsAndStateChangesGoAtOnce)
{
    Init();
    Heartbeats();
    g_Now = 1000 + 31000;
    EXPECT_EQ(Heartbeats().size(), 1u);
    Ask("\\basic\\");
    EXPECT_EQ(record->stateCounter, 0);
    g_Now = 1000 + 100000;
    EXPECT_TRUE(Heartbeats().empty());
    RptSendStateChanged(record);
    RptSendGoodbye(record);
    EXPECT_EQ(Drain(master), (std::vector<std::string>{Heartbeat(record) + "\\statechanged\\1",
                                                       Heartbeat(record) + "\\statechanged\\2"}));
    EXPECT_EQ(record->lastHeartbeat, 101000u);
    // A clock that went back (a wrap) sends one at once.
    g_Now = 500;
    EXPECT_EQ(Heartbeats().size(), 1u);
}

TEST_F(Report, QueriesArriveOverTheQuerySocketAndRepliesGoBackToTheSender)
{
    Init();
    TUdpPeer player;
    player.Send("\\basic\\\\echo\\x", {listingtest::Loopback(), static_cast<std::uint16_t>(record->queryPort)});
    std::optional<std::string> reply;
    ASSERT_TRUE(listingtest::PollUntil([&] { RptProcessQueriesOnly(record); reply = player.Receive(0); },
                                       [&] { return reply.has_value(); }));
    EXPECT_EQ(*reply, g_Basic + "\\echo\\x\\final\\\\queryid\\2.1");
}

TEST_F(Report, TheCurrentRecordAnswersCallsGivenNoneUntilItIsShut)
{
    Init();
    RptRecord* heap = record;
    EXPECT_EQ(RptCurrent(), heap);
    ASSERT_EQ(RptInit(nullptr, "", 0, "gmtest", "k", Basic, Info, Rules, Players, nullptr), kRptOk);
    RptRecord* fixed = RptCurrent();
    EXPECT_NE(fixed, heap);
    RptProcess(nullptr); // the static record's first heartbeat
    EXPECT_EQ(Drain(master), (std::vector<std::string>{Heartbeat(fixed)}));
    RptShutdown(nullptr);
    EXPECT_EQ(RptCurrent(), nullptr);
    // Nothing current: calls given none do nothing (and touch no freed record).
    RptProcess(nullptr);
    RptSendGoodbye(nullptr);
    RptShutdown(nullptr);
    EXPECT_TRUE(Drain(master).empty());
    // The heap record still works on its own.
    RptHeartbeatOnly(heap);
    EXPECT_EQ(Drain(master).size(), 1u);
}

TEST_F(Report, InitRefusesNamesTheRecordCannotHoldAndAnUnknownMasterGetsNoHeartbeats)
{
    RptRecord* r = nullptr;
    EXPECT_EQ(RptInit(&r, "", 0, std::string(64, 'g').c_str(), "k", Basic, Info, Rules, Players, nullptr), kRptBadName);
    EXPECT_EQ(RptInit(&r, "", 0, "", "k", Basic, Info, Rules, Players, nullptr), kRptBadName);
    EXPECT_EQ(RptInit(&r, "", 0, "gmtest", std::string(128, 'k').c_str(), Basic, Info, Rules, Players, nullptr),
              kRptBadName);
    EXPECT_EQ(r, nullptr);
    EXPECT_TRUE(Logged("the game name is empty or too long"));

    // The broadcast address is no master: it is refused before anything is sent to it.
    ListingConfig().masterName = "255.255.255.255";
    TUdpPeer own;
    EXPECT_EQ(RptInitWithSocket(&r, own.Socket(), "gmtest", "k", Basic, Info, Rules, Players, nullptr), kRptNoMaster);
    Init();
    RptHeartbeatOnly(record);
    EXPECT_TRUE(Drain(master).empty());
}

TEST_F(Report, ABasePortTriesTheHundredPortsAboveItAndStopsAtTheLast)
{
    // Take a free port, then ask for it: the reporter binds the next free one above it.
    TUdpPeer taken(true);
    ASSERT_EQ(RptInit(&record, "", taken.Port(), "gmtest", "k", Basic, Info, Rules, Players, nullptr), kRptOk);
    EXPECT_GT(record->queryPort, taken.Port());
    EXPECT_LE(record->queryPort, taken.Port() + 99);
    RptShutdown(record);
    record = nullptr;
    // Near the top of the range the search ends at 65535 instead of wrapping to low ports.
    RptRecord* top = nullptr;
    const int result = RptInit(&top, "", 65535, "gmtest", "k", Basic, Info, Rules, Players, nullptr);
    if (result == kRptOk) {
        EXPECT_EQ(top->queryPort, 65535);
        RptShutdown(top);
    } else {
        EXPECT_EQ(result, kRptNoPort);
    }
}

} // namespace report_test
