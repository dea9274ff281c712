/*
 * Exercises a game server list from the master's raw bytes through to sorted, typed values. Stream
 * tests call SrvListBeginStream and hand over bytes through Feed, while network tests point
 * ListingConfig at a master on this machine and then start a request. Every test shares a fixture
 * whose list reports through Record into progress, so a test reads counts and percentages there
 * after polling. Time-outs run on g_Now, which the tests move by hand, so a deadline passes when a
 * test says so. A list must be idle again before SrvListReset, because a busy one answers kSrvBusy
 * and keeps its entries.
 */
#include "net/listing/server_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "listing_fixture.h"

namespace server_list_test {

using listingtest::Drain;
using listingtest::DrainWithSenders;
using listingtest::g_Now;
using listingtest::Loopback;
using listingtest::PollUntil;
using listingtest::TMasterThread;
using listingtest::TUdpPeer;

namespace {

// Filled by Record. Tests that run several rounds assign a fresh value to it between rounds, which
// keeps its address, and so the pointer held by the list, valid.
struct TProgress {
    int stateChanges = 0;
    std::vector<std::pair<SrvEntry*, int>> updates;
};

// The list hands back the pointer given to SrvListCreate as userData. Any message other than
// kSrvListStateChanged is stored as a server update, so an unexpected kind of message would show
// up as a surplus entry in updates.
void Record(SrvList*, int message, void* userData, SrvEntry* server, int percent)
{
    auto* p = static_cast<TProgress*>(userData);
    if (message == kSrvListStateChanged)
        ++p->stateChanges;
    else
        p->updates.emplace_back(server, percent);
}

// Builds one six-byte record of the master's compact list. The port goes high byte first whatever
// the host's byte order: 27015 is 0x6987 and becomes 0x69, 0x87.
std::string AddressRecord(std::uint32_t address, std::uint16_t port)
{
    // The address is copied as it lies in memory, so it must already have the byte order
    // MakeAddress and Loopback give; swapping it here would list other servers.
    std::string r(reinterpret_cast<const char*>(&address), 4);
    r += static_cast<char>(port >> 8);
    r += static_cast<char>(port & 0xFF);
    return r;
}

// The list is created after the base fixture is set up and destroyed before it is torn down, so it
// lives wholly within the base's set-up.
class ServerList : public ListingTest {
protected:
    void SetUp() override
    {
        ListingTest::SetUp();
        // The 10 is the number of queries that may be under way at once; the test with 25 servers
        // relies on it, and another test lowers it through maxSlots.
        list = SrvListCreate("gmtest", "gmtest", "Wq3vNd", 10, Record, 1, &progress);
    }
    void TearDown() override
    {
        SrvListDestroy(list);
        ListingTest::TearDown();
    }
    // Feeds a stream in pieces of the given size, as long as the list reads it.
    void Feed(const std::string& stream, std::size_t piece)
    {
        std::size_t at = 0;
        // The list may take less than it was offered, so the position advances by what it took and
        // the rest is offered again. Once the list leaves kSrvListing, at the end mark or at bad
        // data, what remains of the stream is not offered.
        while (at < stream.size() && list->state == kSrvListing) {
            const std::size_t n = std::min(piece, stream.size() - at);
            const std::int32_t took = SrvListFeedStream(list, reinterpret_cast<const std::uint8_t*>(stream.data() + at),
                                                        static_cast<std::int32_t>(n));
            // Without this check a list that takes nothing would keep the loop going for ever. It
            // also means that the call which ends the listing has to report a positive count.
            if (took <= 0) {
                ADD_FAILURE() << "the list took nothing at " << at;
                return;
            }
            at += static_cast<std::size_t>(took);
        }
    }
    // The default "(none)" lets a test tell a key that is absent from one that is present with an
    // empty value.
    std::string Key(int index, const char* key) { return SrvEntryString(SrvListServerAt(list, index), key, "(none)"); }

    TProgress progress;
    SrvList* list = nullptr;
};

// A master of the test's own on a thread: sends its greeting, reads the request, then the body,
// and then either closes or holds the connection until the client goes.
class TScriptedMaster {
public:
    // The socket is already listening when the constructor returns, so a client may connect at
    // once, before the thread has run. Port 0 lets the system choose a free port, which is read
    // back for Port().
    TScriptedMaster(std::string greeting, std::string body, bool hold, bool closeAfterGreeting = false)
    {
        m_Listen = TcpSocket();
        EXPECT_TRUE(BindSocket(m_Listen, {Loopback(), 0}));
        EXPECT_TRUE(ListenSocket(m_Listen, 4));
        ListingAddr local;
        SocketLocalAddr(m_Listen, local);
        m_Port = local.port;
        // The strings are captured by value because the thread goes on using them after the
        // constructor's parameters are gone.
        m_Thread = std::thread([this, greeting, body, hold, closeAfterGreeting] {
            // Bounds the wait for a client that never connects. m_Stop is not looked at during
            // this wait, so the join in the destructor can last as long.
            if (WaitReadable(m_Listen, 20000) != 1)
                return;
            ListingAddr from;
            ListingSocket s = AcceptSocket(m_Listen, from);
            Send(s, greeting.data(), static_cast<int>(greeting.size()));
            if (closeAfterGreeting) {
                CloseSocket(s);
                return;
            }
            std::string input;
            char buf[512];
            // The request counts as complete when "\final\" appears after "\list\"; one that comes
            // earlier in the input does not end the reading. The first test also guards the
            // second, which needs a valid position to search from.
            while (!m_Stop && (input.find("\\list\\") == std::string::npos ||
                               input.find("\\final\\", input.find("\\list\\")) == std::string::npos)) {
                // The short wait brings the loop back to m_Stop about every 50 ms, so the
                // destructor is not held up by a silent client.
                if (WaitReadable(s, 50) != 1)
                    continue;
                const int n = Receive(s, buf, sizeof buf);
                if (n <= 0)
                    break;
                // Input is gathered across reads because TCP may split a marker between two of
                // them.
                input.append(buf, static_cast<std::size_t>(n));
            }
            Send(s, body.data(), static_cast<int>(body.size()));
            // While holding, input is read and thrown away, just to notice the client closing the
            // connection. Without hold the loop is skipped and the client sees the stream end
            // right after the body.
            while (hold && !m_Stop) {
                if (WaitReadable(s, 50) == 1 && Receive(s, buf, sizeof buf) <= 0)
                    break;
            }
            CloseSocket(s);
        });
    }
    // The order matters: the flag ends the thread's loops, the join waits until it has stopped
    // using the sockets, and then the listening socket can be closed.
    ~TScriptedMaster()
    {
        m_Stop = true;
        m_Thread.join();
        CloseSocket(m_Listen);
    }
    std::uint16_t Port() const { return m_Port; }

private:
    ListingSocket m_Listen = kInvalidSocket;
    std::uint16_t m_Port = 0;
    // Atomic because the test's thread sets it while the master's thread reads it.
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

// Answers the one query waiting at a fake server (the sender of what it received).
struct TPendingQuery {
    // The index of the fake server that was asked. The reply must go to the address beside it,
    // which is the socket of the slot that sent the query.
    int server;
    ListingAddr from;
};

} // namespace

TEST_F(ServerList, RecordsCutAnywhereAreCompletedAndKnownServersAreNotAddedAgain)
{
    const std::uint32_t a = MakeAddress(10, 0, 0, 1);
    const std::uint32_t b = MakeAddress(10, 0, 0, 2);
    const std::uint32_t c = MakeAddress(192, 168, 1, 77);
    // Six bytes that spell "\final" are a server when the next byte is not the closing backslash.
    const std::uint32_t f = MakeAddress('\\', 'f', 'i', 'n');
    // Five records and the end mark, 37 bytes. The first repeats a server added beforehand and
    // makes no new entry; the last has b's address with another port and so is a server of its
    // own. That gives five entries, not six.
    const std::string stream = AddressRecord(a, 27015) + AddressRecord(b, 26902) + AddressRecord(c, 1) +
                               AddressRecord(f, ('a' << 8) | 'l') + AddressRecord(b, 2) + "\\final\\";
    // Pieces of 6 fall on record borders, 1, 2, 5, 7 and 13 cut inside records, and 64 passes the
    // whole stream at once. The result must be the same for each.
    for (std::size_t piece : {1u, 2u, 5u, 6u, 7u, 13u, 64u}) {
        SCOPED_TRACE(piece);
        SrvListReset(list);
        SrvListAddServer(list, a, 27015, kSrvQueryStatus);
        progress = {};
        ASSERT_TRUE(SrvListBeginStream(list, kSrvQueryStatus));
        Feed(stream, piece);
        EXPECT_EQ(list->state, kSrvQuerying);
        // However finely the stream is cut, beginning and finishing it bring a single state
        // message.
        EXPECT_EQ(progress.stateChanges, 1);
        ASSERT_EQ(SrvListCount(list), 5);
        const std::pair<std::uint32_t, std::uint16_t> expected[] = {
            {a, 27015}, {b, 26902}, {c, 1}, {f, ('a' << 8) | 'l'}, {b, 2}};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(SrvListServerAt(list, i)->address, expected[i].first);
            EXPECT_EQ(SrvListServerAt(list, i)->port, expected[i].second);
            EXPECT_EQ(SrvListServerAt(list, i)->ping, 9999);
        }
        // The queries are not wanted here. Setting the state by hand lets the next round's
        // SrvListReset succeed.
        list->state = kSrvIdle;
    }
}

TEST_F(ServerList, APartialRecordWaitsForTheRestOfTheStream)
{
    ASSERT_TRUE(SrvListBeginStream(list, kSrvQueryBasic));
    const std::string record = AddressRecord(MakeAddress(1, 2, 3, 4), 80);
    Feed(record.substr(0, 4), 4);
    EXPECT_EQ(SrvListCount(list), 0);
    // Four bytes are not yet a record, so they stay in the list's own buffer until the two port
    // bytes arrive.
    EXPECT_EQ(list->streamLength, 4);
    // The two port bytes complete the server. The four bytes after them could begin either another
    // record or the end mark, so the list has to keep reading.
    Feed(record.substr(4) + "\\fin", 64);
    EXPECT_EQ(SrvListCount(list), 1);
    EXPECT_EQ(list->state, kSrvListing);
    Feed("al\\", 64);
    EXPECT_EQ(list->state, kSrvQuerying);
    EXPECT_EQ(SrvListServerAt(list, 0)->queryKind, kSrvQueryBasic);
    list->state = kSrvIdle;
}

TEST_F(ServerList, FieldListingsFedInPiecesMakeOneEntryPerRow)
{
    // Four field names are followed by rows of four values. The second row's mapname is empty, so
    // two backslashes stand side by side before "final", and the second of them also opens the end
    // mark.
    const std::string info2 = "\\fieldcount\\4\\ip\\hostname\\numplayers\\mapname"
                              "\\127.1.2.3:5000\\Alpha\\2\\Coast\\127.5.6.8:6000\\Beta\\0\\\\final\\";
    for (std::size_t piece : {1u, 3u, 100u}) {
        SCOPED_TRACE(piece);
        SrvListReset(list);
        progress = {};
        ASSERT_TRUE(SrvListBeginStream(list, kSrvQueryInfo2));
        Feed(info2, piece);
        EXPECT_EQ(list->state, kSrvIdle); // a field listing asks the servers nothing
        ASSERT_EQ(SrvListCount(list), 2);
        EXPECT_STREQ(SrvEntryAddressText(SrvListServerAt(list, 1)), "127.5.6.8");
        EXPECT_EQ(SrvEntryPort(SrvListServerAt(list, 1)), 6000);
        EXPECT_EQ(Key(0, "hostname"), "Alpha");
        EXPECT_EQ(SrvEntryInt(SrvListServerAt(list, 0), "numplayers", -1), 2);
        // Keys are found whatever their case: the header named this one "mapname".
        EXPECT_EQ(Key(0, "MAPNAME"), "Coast");
        EXPECT_EQ(Key(1, "mapname"), "");
        EXPECT_EQ(Key(1, "ip"), "(none)"); // the ip field is the address, not a key
        // Each row brings one update message, with percentage 0 at least for the second.
        ASSERT_EQ(progress.updates.size(), 2u);
        EXPECT_EQ(progress.updates[1].first, SrvListServerAt(list, 1));
        EXPECT_EQ(progress.updates[1].second, 0);
    }
    SrvListReset(list);
    // The "other" field carries key and value pairs of its own, separated by the byte 1. The
    // literal is broken after some separators because a hex escape swallows every hex digit that
    // follows: "\x01" directly before "3" would become one different character.
    const std::string groups = "\\fieldcount\\2\\ip\\other\\127.9.9.9:1\\\x01hostname\x01G1\x01queryid\x01"
                               "1.1\x01numplayers\x01"
                               "3\\final\\";
    ASSERT_TRUE(SrvListBeginStream(list, kSrvQueryGroups));
    Feed(groups, 2);
    ASSERT_EQ(SrvListCount(list), 1);
    EXPECT_EQ(Key(0, "hostname"), "G1");
    EXPECT_EQ(Key(0, "numplayers"), "3");
    EXPECT_EQ(Key(0, "queryid"), "(none)");
}

TEST_F(ServerList, BadFieldListingsEndTheUpdateWithTheRowsReadSoFar)
{
    struct Case {
        const char* name;
        std::string stream;
        int rows;
    };
    // The rows column is the number of servers that must survive. In the malformed headers nothing
    // is kept, and in the over-long item the 3000 characters never reach a closing backslash.
    const Case cases[] = {
        {"short header", "\\abc\\3\\ip\\", 0},
        {"no count", "\\fieldcount\\\\ip\\", 0},
        {"count 0", "\\fieldcount\\0\\ip\\", 0},
        {"count 21", "\\fieldcount\\21\\ip\\", 0},
        {"count not a number", "\\fieldcount\\2x\\ip\\hostname\\", 0},
        {"no leading backslash", "fieldcount\\1\\ip\\127.1.1.1:1\\", 0},
        {"a row cut before the end mark", "\\fieldcount\\1\\ip\\127.1.1.1:1\\127.2.2.2:2", 2},
        {"an item longer than the buffer", "\\fieldcount\\1\\ip\\" + std::string(3000, 'x'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SrvListReset(list);
        ASSERT_TRUE(SrvListBeginStream(list, kSrvQueryInfo2));
        Feed(c.stream, 64);
        if (c.rows == 2) {
            // The second row is not complete: the list waits for the rest, here the end mark.
            EXPECT_EQ(list->state, kSrvListing);
            Feed("\\final\\", 64);
        }
        EXPECT_EQ(list->state, kSrvIdle);
        EXPECT_EQ(SrvListCount(list), c.rows);
    }
    EXPECT_TRUE(Logged("unexpected data in the master's list"));
}

TEST_F(ServerList, TenSlotsQueryTwentyFiveServersFromTheMasterAndReportProgress)
{
    std::vector<std::unique_ptr<TUdpPeer>> fakes;
    std::vector<std::pair<std::string, ListingAddr>> fixed;
    for (int i = 0; i < 25; ++i) {
        fakes.push_back(std::make_unique<TUdpPeer>());
        fixed.emplace_back("gmtest", fakes.back()->Address());
    }
    // A server of another game: the count of 25 further down shows that it does not reach the
    // list.
    fixed.emplace_back("othergame", ListingAddr{Loopback(), 9});
    TMasterOptions options;
    options.replyPiece = 4; // records reach the list cut in the middle
    TMasterThread master(options, fixed);
    ListingConfig().listPort = master.ListPort();

    ASSERT_EQ(SrvListRequestStatus(list, true), kSrvOk);
    EXPECT_EQ(list->state, kSrvListing);
    ASSERT_TRUE(PollUntil([&] { SrvListPoll(list); }, [&] { return list->state != kSrvListing; }));
    ASSERT_EQ(SrvListCount(list), 25);

    std::vector<TPendingQuery> pending;
    // Gathers the queries that have arrived at the fake servers since the last call, each with the
    // slot address to answer.
    auto collect = [&] {
        for (int i = 0; i < 25; ++i)
            for (const auto& [query, from] : DrainWithSenders(*fakes[static_cast<std::size_t>(i)])) {
                EXPECT_EQ(query, "\\status\\");
                pending.push_back({i, from});
            }
    };
    for (int turn = 0; turn < 6; ++turn)
        SrvListPoll(list); // the first step asks ten; without answers, on a clock that stands, no more
    collect();
    ASSERT_EQ(pending.size(), 10u);

    int answered = 0;
    // One query is answered per round. The answer frees one slot, the next server can be asked
    // through it, and collect picks that query up, so the number outstanding never passes ten.
    while (!pending.empty()) {
        const TPendingQuery q = pending.front();
        pending.erase(pending.begin());
        // Gives the pings something to measure. All 25 answers together move the clock 175 ms, far
        // below the 3000 ms after which a query is given up.
        g_Now += 7;
        fakes[static_cast<std::size_t>(q.server)]->Send(
            "\\hostname\\fake" + std::to_string(q.server) + "\\numplayers\\" + std::to_string(q.server) +
                "\\final\\\\queryid\\2.1",
            q.from);
        ++answered;
        ASSERT_TRUE(PollUntil([&] { SrvListPoll(list); },
                              [&] { return static_cast<int>(progress.updates.size()) == answered; }));
        collect();
        EXPECT_LE(pending.size(), 10u);
    }
    EXPECT_EQ(answered, 25);
    SrvListPoll(list);
    EXPECT_EQ(list->state, kSrvIdle);
    // Progress climbs from 40 (the first answer, with ten of 25 asked) and the answers that come
    // after the last server was asked report 100.
    EXPECT_EQ(progress.updates.front().second, 40);
    for (std::size_t i = 15; i < 25; ++i)
        EXPECT_EQ(progress.updates[i].second, 100) << i;
    for (std::size_t i = 1; i < 25; ++i)
        EXPECT_LE(progress.updates[i - 1].second, progress.updates[i].second);
    for (int i = 0; i < 25; ++i) {
        SrvEntry* e = SrvListServerAt(list, i);
        // Name and number come from the same datagram, so a match shows that replies were not
        // mixed between entries, in whatever order the master listed them.
        EXPECT_EQ(SrvEntryString(e, "hostname", ""), "fake" + std::to_string(SrvEntryInt(e, "numplayers", -1)));
        EXPECT_LT(SrvEntryPing(e), 9999);
    }

    // A second update lists the same servers again: none is added twice. Nobody answers this time,
    // and the queries run out on the clock.
    ASSERT_EQ(SrvListRequestStatus(list, true), kSrvOk);
    ASSERT_TRUE(PollUntil([&] { SrvListPoll(list); }, [&] { return list->state != kSrvListing; }));
    EXPECT_EQ(SrvListCount(list), 25);
    ASSERT_TRUE(PollUntil(
        [&] {
            SrvListPoll(list);
            // Each jump outlasts the 3000 ms limit, so the queries under way expire and their
            // slots pass to the next servers until none is left.
            g_Now += 3001;
        },
        [&] { return list->state == kSrvIdle; }));
    EXPECT_EQ(SrvListCount(list), 25);
}

TEST_F(ServerList, AReplyWithoutFinalIsKeptButReportedOnlyWithTheFinalOneAndStrangersAreIgnored)
{
    TUdpPeer game;
    ASSERT_EQ(SrvListRefreshServer(list, "127.0.0.1", game.Port(), true, kSrvQueryInfo), 0);
    EXPECT_EQ(list->state, kSrvQuerying);
    SrvListPoll(list);
    const auto asked = DrainWithSenders(game);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "\\info\\");
    const ListingAddr slot = asked[0].second;
    SrvEntry* e = SrvListServerAt(list, 0);

    TUdpPeer stranger;
    // This would be a complete reply if it were accepted: it would set the hostname and, having
    // the end mark, bring an update. It comes from an address the slot did not ask, so neither may
    // happen.
    stranger.Send("\\hostname\\evil\\final\\", slot);
    g_Now += 25;
    game.Send("\\hostname\\first\\queryid\\1.1", slot);
    ASSERT_TRUE(PollUntil([&] { SrvListPoll(list); }, [&] { return std::string(SrvEntryString(e, "hostname", "")) == "first"; }));
    EXPECT_TRUE(progress.updates.empty());
    EXPECT_EQ(SrvEntryPing(e), 25); // measured at the first datagram

    g_Now += 100;
    // The second part adds its key to those of the first, brings the update and leaves the ping at
    // 25 rather than 125.
    game.Send("\\numplayers\\3\\final\\\\queryid\\1.2", slot);
    ASSERT_TRUE(PollUntil([&] { SrvListPoll(list); }, [&] { return !progress.updates.empty(); }));
    EXPECT_EQ(progress.updates[0].first, e);
    EXPECT_EQ(progress.updates[0].second, 100);
    EXPECT_STREQ(SrvEntryString(e, "hostname", ""), "first");
    EXPECT_EQ(SrvEntryInt(e, "numplayers", 0), 3);
    EXPECT_EQ(SrvEntryPing(e), 25);
    SrvListPoll(list);
    EXPECT_EQ(list->state, kSrvIdle);

    // Asked again, it stays silent: after 3000 ms its slot is freed, its ping unmeasured and its
    // keys as they were.
    ASSERT_EQ(SrvListRefreshServer(list, "127.0.0.1", game.Port(), true, kSrvQueryInfo), 0);
    EXPECT_EQ(SrvListCount(list), 1);
    SrvListPoll(list);
    g_Now += 3000;
    SrvListPoll(list);
    EXPECT_EQ(list->state, kSrvQuerying); // exactly 3000 ms is not yet late
    g_Now += 1;
    // At 3001 ms the query is late. Idle is expected after the second poll, as the first may do no
    // more than free the slot.
    SrvListPoll(list);
    SrvListPoll(list);
    EXPECT_EQ(list->state, kSrvIdle);
    EXPECT_EQ(SrvEntryPing(e), 9999);
    EXPECT_STREQ(SrvEntryString(e, "hostname", ""), "first");
}

TEST_F(ServerList, TheLocalNetworkSearchListsEachAnsweringGameOnceAndThenAsksIt)
{
    TUdpPeer game(true); // a game hears broadcasts on every interface
    ASSERT_EQ(SrvListRequestLan(list, true, game.Port(), game.Port(), 1), kSrvOk);
    EXPECT_EQ(list->state, kSrvLan);
    const auto asked = DrainWithSenders(game);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "\\status\\");
    // Three datagrams from one address must give one entry, and the other game gives the second.
    // The extra polls below let a duplicate show itself if it were added.
    game.Send("\\hostname\\lan\\final\\", asked[0].second);
    game.Send("\\hostname\\lan\\final\\", asked[0].second);
    game.Send("\\hostname\\no end mark\\", asked[0].second);
    TUdpPeer other(true);
    other.Send("\\hostname\\other\\final\\", asked[0].second);
    ASSERT_TRUE(PollUntil([&] { SrvListPoll(list); }, [&] { return SrvListCount(list) == 2; }));
    for (int turn = 0; turn < 3; ++turn)
        SrvListPoll(list);
    EXPECT_EQ(SrvListCount(list), 2);
    EXPECT_EQ(list->state, kSrvLan);
    // The search goes on collecting answers until its time is up, even when games have answered;
    // then the list turns to querying what it found.
    g_Now += 3001;
    SrvListPoll(list);
    EXPECT_EQ(list->state, kSrvQuerying);
    SrvListPoll(list);
    const auto queried = DrainWithSenders(game);
    ASSERT_EQ(queried.size(), 1u);
    EXPECT_EQ(queried[0].first, "\\status\\");
    // A new name distinguishes this answer from those given to the search, so the hostname read
    // below must come from the query.
    game.Send("\\hostname\\lan game\\final\\", queried[0].second);
    ASSERT_TRUE(PollUntil([&] { SrvListPoll(list); }, [&] { return !progress.updates.empty(); }));
    SrvEntry* e = SrvListServerAt(list, 0);
    EXPECT_STREQ(SrvEntryAddressText(e), "127.0.0.1");
    EXPECT_EQ(SrvEntryPort(e), game.Port());
    EXPECT_STREQ(SrvEntryString(e, "hostname", ""), "lan game");
    // The other game never answers its query, so the clock has to run past the limit before the
    // list can become idle.
    g_Now += 3001;
    ASSERT_TRUE(PollUntil([&] { SrvListPoll(list); }, [&] { return list->state == kSrvIdle; }));
}

TEST_F(ServerList, ThePortRangeOfTheLocalSearchIsCheckedAndEndsAtTheLastPort)
{
    struct Case {
        int first, last, step, result;
    };
    // In turn: a step that never advances, one that goes backwards, a first port above the last, a
    // negative port, and a first port beyond 65535. Each is refused before a socket is opened or
    // the state changes.
    for (const Case c : {Case{100, 200, 0, kSrvBadPortRange}, Case{100, 200, -5, kSrvBadPortRange},
                         Case{300, 200, 1, kSrvBadPortRange}, Case{-1, 200, 1, kSrvBadPortRange},
                         Case{70000, 80000, 1, kSrvBadPortRange}}) {
        EXPECT_EQ(SrvListRequestLan(list, true, c.first, c.last, c.step), c.result);
        EXPECT_EQ(list->state, kSrvIdle);
        EXPECT_EQ(list->listSocket, kInvalidSocket);
    }
    // A range past 65535 stops there instead of wrapping round to port 0 for ever.
    EXPECT_EQ(SrvListRequestLan(list, true, 65530, 70000, 7), kSrvOk);
    SrvListAbort(list);
    g_Now += 3001;
    ASSERT_TRUE(PollUntil([&] { SrvListPoll(list); }, [&] { return list->state == kSrvIdle; }));
    EXPECT_EQ(SrvListCount(list), 0);
    EXPECT_STREQ(SrvListErrorText(kSrvBadPortRange), "Invalid port range");
}

TEST_F(ServerList, MasterFailuresLeaveTheListIdleWithNothingOpen)
{
    // A port where nothing listens.
    ListingSocket probe = TcpSocket();
    // Binding to port 0 and closing again yields a port number that was free a moment ago, so a
    // connection to it should be refused.
    BindSocket(probe, {Loopback(), 0});
    ListingAddr closedPort;
    SocketLocalAddr(probe, closedPort);
    CloseSocket(probe);
    // A master that never greets: its backlog accepts the connection, nobody answers.
    ListingSocket silent = TcpSocket();
    BindSocket(silent, {Loopback(), 0});
    ListenSocket(silent, 4);
    ListingAddr silentPort;
    SocketLocalAddr(silent, silentPort);

    struct Case {
        const char* name;
        std::string master;
        std::uint16_t port;
        const char* greeting; // for a scripted master (which hangs up after it); none for the ports above
        std::uint32_t receiveTimeoutMs;
        int result;
    };
    // The time-outs guard against a hang, except where no greeting is the case under test.
    const Case cases[] = {
        {"nothing listens", "127.0.0.1", closedPort.port, nullptr, 20000, kSrvConnectionReset},
        {"no greeting in time", "127.0.0.1", silentPort.port, nullptr, 200, kSrvConnectionReset},
        {"no master address", "255.255.255.255", 1, nullptr, 20000, kSrvNoMaster},
        {"a short challenge", "127.0.0.1", 0, "\\basic\\\\secure\\abc\\final\\", 20000, kSrvBadData},
        {"a challenge cut short", "127.0.0.1", 0, "\\basic\\\\secure\\abcde", 20000, kSrvBadData},
        {"no challenge", "127.0.0.1", 0, "\\basic\\\\final\\", 20000, kSrvBadData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that each master's thread is joined before the next case
        // starts.
        std::unique_ptr<TScriptedMaster> scripted;
        ListingConfig().masterName = c.master;
        ListingConfig().listPort = c.port;
        ListingConfig().masterReceiveTimeoutMs = c.receiveTimeoutMs;
        if (c.greeting) {
            scripted = std::make_unique<TScriptedMaster>(c.greeting, "", false, true);
            ListingConfig().listPort = scripted->Port();
        }
        progress = {};
        EXPECT_EQ(SrvListRequestStatus(list, true), c.result);
        EXPECT_EQ(list->state, kSrvIdle);
        EXPECT_EQ(list->listSocket, kInvalidSocket);
        for (const SrvQuerySlot& slot : list->slots)
            EXPECT_EQ(slot.socket, kInvalidSocket);
        // A request that fails at the start tells its caller through the return value alone; the
        // callback hears nothing.
        EXPECT_EQ(progress.stateChanges, 0);
    }
    CloseSocket(silent);
    EXPECT_STREQ(SrvListErrorText(kSrvConnectionReset), "Connection to master reset");
    EXPECT_STREQ(SrvListErrorText(kSrvBadData), "Unexpected data in server list");
    EXPECT_STREQ(SrvListErrorText(99), "UNKNOWN ERROR CODE");
    EXPECT_STREQ(SrvListErrorText(kSrvOk), "");
}

TEST_F(ServerList, ALostOrEndlessMasterKeepsTheServersReadAndAsksNone)
{
    TUdpPeer a, b;
    const std::string records = AddressRecord(Loopback(), a.Port()) + AddressRecord(Loopback(), b.Port());
    const std::string greeting = "\\basic\\\\secure\\QWERTY";
    for (bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "endless" : "lost");
        SrvListReset(list);
        progress = {};
        // The two extra bytes are the beginning of a record that never arrives. They must not
        // become a third server, whether the connection closes or stays open.
        TScriptedMaster master(greeting, records + "\x01\x02", hold);
        ListingConfig().listPort = master.Port();
        ASSERT_EQ(SrvListRequestStatus(list, true), kSrvOk);
        // A held connection does not end the listing, so that case waits for the two servers
        // instead of a change of state.
        ASSERT_TRUE(PollUntil([&] { SrvListPoll(list); }, [&] { return hold ? SrvListCount(list) == 2 : list->state != kSrvListing; }));
        if (hold) {
            // Polling alone must not end the listing; it takes the clock passing
            // masterListTimeoutMs.
            for (int turn = 0; turn < 3; ++turn)
                SrvListPoll(list);
            EXPECT_EQ(list->state, kSrvListing);
            g_Now += ListingConfig().masterListTimeoutMs + 1;
            SrvListPoll(list);
        }
        ASSERT_TRUE(PollUntil([&] { SrvListPoll(list); }, [&] { return list->state == kSrvIdle; }));
        EXPECT_EQ(SrvListCount(list), 2);
        // The list passes through the querying state on its way to idle, yet neither server may
        // receive a query after an incomplete listing.
        EXPECT_TRUE(Drain(a).empty());
        EXPECT_TRUE(Drain(b).empty());
        EXPECT_EQ(progress.stateChanges, 3); // listing, querying, idle
    }
    EXPECT_TRUE(Logged("the connection to the master was lost"));
    EXPECT_TRUE(Logged("did not end in time"));
}

TEST_F(ServerList, RefreshAndDropKeepTheQueueOfAnUpdateInOrder)
{
    // With a single slot, a poll asks one server at a time, so the position of the queue can be
    // predicted after every step.
    list->maxSlots = 1;
    for (std::uint16_t port : {1, 2, 3})
        SrvListAddServer(list, Loopback(), port, kSrvQueryBasic);
    auto ports = [&] {
        std::vector<int> v;
        for (int i = 0; i < SrvListCount(list); ++i)
            v.push_back(SrvListServerAt(list, i)->port);
        return v;
    };
    // Idle: the server is taken out and queried last (alone).
    SrvListServerAt(list, 0)->ping = 50;
    ASSERT_EQ(SrvListRefreshServer(list, "127.0.0.1", 1, true, kSrvQueryBasic), 0);
    EXPECT_EQ(ports(), (std::vector<int>{2, 3, 1}));
    // nextIndex parts the servers already dealt with from those still to ask. At 2 it leaves just
    // port 1 in the queue; ports 2 and 3 count as done although nobody asked them.
    EXPECT_EQ(list->nextIndex, 2);
    EXPECT_EQ(SrvListServerAt(list, 2)->ping, 9999);
    SrvListPoll(list); // asks port 1: nextIndex 3
    EXPECT_EQ(list->nextIndex, 3);
    EXPECT_EQ(list->slots[0].server, SrvListServerAt(list, 2));
    // Busy: one already asked goes next in line again, its slot freed.
    ASSERT_EQ(SrvListRefreshServer(list, "127.0.0.1", 1, true, kSrvQueryBasic), 0);
    EXPECT_EQ(ports(), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(list->nextIndex, 2);
    EXPECT_EQ(list->slots[0].server, nullptr);
    // Port 2 stood at index 0, before the queue. Taking it out leaves {3, 1} and moves the head
    // from 2 to 1, and putting it back at the head gives {3, 2, 1}.
    ASSERT_EQ(SrvListRefreshServer(list, "127.0.0.1", 2, true, kSrvQueryBasic), 0);
    EXPECT_EQ(ports(), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(list->nextIndex, 1);
    // One not yet asked is left alone; a new one goes in at the head of the queue.
    ASSERT_EQ(SrvListRefreshServer(list, "127.0.0.1", 1, true, kSrvQueryBasic), 0);
    EXPECT_EQ(list->nextIndex, 1);
    ASSERT_EQ(SrvListRefreshServer(list, "127.0.0.1", 4, true, kSrvQueryBasic), 0);
    EXPECT_EQ(ports(), (std::vector<int>{3, 4, 2, 1}));
    // Dropping one already asked moves the queue's head back; dropping one ahead leaves it.
    SrvListDropServer(list, "127.0.0.1", 3);
    EXPECT_EQ(ports(), (std::vector<int>{4, 2, 1}));
    EXPECT_EQ(list->nextIndex, 0);
    SrvListDropServer(list, "127.0.0.1", 1);
    SrvListDropServer(list, "127.0.0.1", 77); // absent
    EXPECT_EQ(ports(), (std::vector<int>{4, 2}));
    EXPECT_EQ(list->nextIndex, 0);
    // A list that is querying refuses a reset or a new update. A refresh is still allowed, but an
    // unreadable address makes it return 1 and add nothing.
    EXPECT_EQ(SrvListReset(list), kSrvBusy);
    EXPECT_EQ(SrvListRequestStatus(list, true), kSrvBusy);
    EXPECT_EQ(SrvListRefreshServer(list, "not an address", 5, true, kSrvQueryBasic), 1);
    SrvListAbort(list);
    ASSERT_TRUE(PollUntil([&] { SrvListPoll(list); }, [&] { return list->state == kSrvIdle; }));
    SrvListDropServer(list, "127.0.0.1", 4);
    EXPECT_EQ(ports(), (std::vector<int>{2}));
    EXPECT_EQ(SrvListReset(list), kSrvOk);
    EXPECT_EQ(SrvListCount(list), 0);
}

TEST_F(ServerList, SortsByIntegersFloatsAndTextsInEitherDirection)
{
    // Entries are added in this order with ports 0 to 3, so a port in the expected results is the
    // index of its reply here.
    const char* replies[] = {
        "\\n\\2000000000\\f\\1.5\\s\\b",
        "\\n\\-2000000000\\f\\nan\\s\\A",
        "\\n\\5\\f\\-3\\s\\a",
        "\\f\\0.25", // n and s missing: 0 and ""
    };
    for (int i = 0; i < 4; ++i)
        SrvEntryParseReply(SrvListAddServer(list, Loopback(), static_cast<std::uint16_t>(i), 5), replies[i]);
    auto order = [&] {
        std::vector<int> v;
        for (int i = 0; i < SrvListCount(list); ++i)
            v.push_back(SrvListServerAt(list, i)->port);
        return v;
    };
    struct Case {
        const char* key;
        int mode;
        bool ascending;
        std::vector<int> ports;
    };
    // Each case sorts what the one before it left, so the order of the table matters. Equal values
    // keep their places: descending by mode 3 still puts 1 before 2, and the pings, all 9999,
    // leave that order untouched.
    const Case cases[] = {
        {"n", 0, true, {1, 3, 2, 0}},  // values far apart: a difference would overflow
        {"n", 0, false, {0, 2, 3, 1}},
        {"f", 1, true, {1, 2, 3, 0}},  // an unreadable number first
        {"s", 2, true, {3, 1, 2, 0}},  // "" < "A" < "a" < "b"
        {"s", 3, true, {3, 1, 2, 0}},  // "A" and "a" equal: stable
        {"s", 3, false, {0, 1, 2, 3}},
        {"ping", 0, true, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " mode " + std::to_string(c.mode));
        SrvListSort(list, c.ascending, c.key, c.mode);
        EXPECT_EQ(order(), c.ports);
        EXPECT_STREQ(list->sortKey, c.key);
        EXPECT_EQ(list->sortAscending, c.ascending ? 1 : 0);
    }
}

TEST_F(ServerList, ValuesComeFromTheRepliesWithTheirDefaultsAndConversions)
{
    SrvEntry* e = SrvListAddServer(list, MakeAddress(127, 1, 2, 3), 26902, kSrvQueryStatus);
    SrvEntryParseReply(e, "\\hostname\\Anna's game\\numplayers\\3\\rate\\2.5\\player_3\\Bob\\ping_3\\120"
                          "\\no\\No\\zero\\0\\f\\false\\yes\\1\\empty\\\\missing");
    // A later reply replaces the value of a known key and leaves the other keys alone.
    SrvEntryParseReply(e, "\\numplayers\\4\\final\\\\queryid\\7.1");
    EXPECT_STREQ(SrvEntryString(e, "HOSTNAME", "x"), "Anna's game");
    EXPECT_EQ(SrvEntryInt(e, "numplayers", 0), 4);
    EXPECT_DOUBLE_EQ(SrvEntryFloat(e, "rate", 0), 2.5);
    EXPECT_STREQ(SrvEntryString(e, "missing", "x"), "");
    EXPECT_STREQ(SrvEntryString(e, "queryid", "x"), "x");
    EXPECT_STREQ(SrvEntryString(e, "final", "x"), "x");
    EXPECT_STREQ(SrvEntryString(e, "never given", "x"), "x");
    EXPECT_EQ(SrvEntryInt(e, "never given", -7), -7);
    EXPECT_STREQ(SrvEntryString(e, "hostaddr", ""), "127.1.2.3");
    EXPECT_EQ(SrvEntryInt(e, "ping", 0), 9999);
    // A player's value is looked up under the key joined with the number, here "player_3". In the
    // same way ping 3 is that player's 120, not the server's own ping.
    EXPECT_STREQ(SrvEntryPlayerString(e, "player", 3, ""), "Bob");
    EXPECT_EQ(SrvEntryPlayerInt(e, "ping", 3, 0), 120);
    EXPECT_EQ(SrvEntryPlayerInt(e, "ping", 4, -1), -1);
    // The default is the opposite of the expected result, so falling back to it would fail the
    // test. An empty value counts as true.
    for (const char* key : {"no", "zero", "f"})
        EXPECT_FALSE(SrvEntryBool(e, key, true)) << key;
    for (const char* key : {"yes", "empty", "hostname"})
        EXPECT_TRUE(SrvEntryBool(e, key, false)) << key;
    EXPECT_TRUE(SrvEntryBool(e, "never given", true));
    int keys = 0;
    SrvEntryForEachKey(e, [](const char*, const char*, void* n) { ++*static_cast<int*>(n); }, &keys);
    // Nine distinct keys besides hostname and numplayers, the latter counted once although sent
    // twice. The final and queryid marks are not stored, and ping and hostaddr can be read without
    // being among the keys.
    EXPECT_EQ(keys, 11);
    // Strings are shared by the list: the same text is one copy.
    EXPECT_EQ(InternString(e, "Bob"), SrvEntryString(e, "player_3", nullptr));
    EXPECT_EQ(SrvListServerAt(list, -1), nullptr);
    EXPECT_EQ(SrvListServerAt(list, 1), nullptr);
    // A server that keeps sending new keys stops growing at the limit.
    std::string many;
    // 400 new keys on top of the 11 present would make 411; the table must stop at
    // kSrvMaxEntryKeys instead.
    for (int i = 0; i < 400; ++i)
        many += "\\k" + std::to_string(i) + "\\v";
    SrvEntryParseReply(e, many);
    EXPECT_EQ(HashTabCount(e->keys), kSrvMaxEntryKeys);
    SrvEntryParseReply(e, "\\numplayers\\5");
    EXPECT_EQ(SrvEntryInt(e, "numplayers", 0), 5); // known keys still change
}

} // namespace server_list_test
