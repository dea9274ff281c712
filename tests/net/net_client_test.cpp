// The client with a recording transport, a clock moved by hand and a recording lobby view; the
// session layer's notices are played on the test's thread.
#include <gtest/gtest.h>

#include "net/net_client.h"
#include "net/net_events.h"
#include "net_fakes.h"

namespace net_client_test {

using namespace nettest;

namespace {

// The first descriptor a client receives names itself, so kOwn becomes the client's own id only
// because the tests play its descriptor before the one for kOther.
constexpr std::uint32_t kOwn = 500;
constexpr std::uint32_t kOther = 501;

// Each ShowHostRows call replaces the rows, so a test sees just the latest refresh, while lobby
// lines pile up in order and can be counted.
struct TRecordingView : TNetLobbyView {
    void ShowHostRows(const std::vector<TNetHostRow>& r) override { rows = r; }
    bool HasLobbyLines() override { return lobbyOpen; }
    void AddLobbyLine(const std::u16string& line) override { lines.push_back(line); }
    bool MenuWindowOpen() override { return menuOpen; }
    std::vector<TNetHostRow> rows;
    std::vector<std::u16string> lines;
    bool lobbyOpen = true;
    bool menuOpen = true;
};

// Fixture for one client at a time. The client gets raw pointers to the view and the post queue
// and a clock that reads this object, so TearDown destroys it while those members still live. The
// tests play messages and timer ticks by direct calls, then read what the transport, the view and
// the queue recorded.
class ClientTest : public ::testing::Test {
public:
    void SetUp() override { Make(0); }
    void TearDown() override { client.reset(); }
    // Replaces the client, so a table-driven test can start each case with a new one. The view,
    // the queue and the clock are not reset here: rows, lines and posts of an earlier case stay
    // until a test clears or takes them.
    void Make(std::uint8_t kind, bool matchTag = false)
    {
        client.reset();
        TClientOptions o;
        o.clock = [this] { return now; };
        o.view = &view;
        o.posts = &posts;
        // The client owns the transport, and the fixture keeps just a raw pointer to look into it.
        // That pointer is good only until the next reset of the client, so it must be read again
        // after each Make.
        o.makeTransport = [this](TSessionClientHandler&) {
            auto t = std::make_unique<TFakeClientTransport>();
            fake = t.get();
            return t;
        };
        client = std::make_unique<Cl_Client>(u"Korvela", TSessionGuid{7}, std::move(o));
        client->Init({u"Me", kind, u"127.0.0.1", 4000}, matchTag);
        ASSERT_TRUE(client->CreateClient());
    }
    // Builds the message by which the host announces a player. It goes to OnReceive as it is,
    // without the GameMessage wrapping that Game adds for the numbered game types.
    std::vector<std::uint8_t> Descriptor(std::uint32_t id, const std::u16string& name)
    {
        TNetPlayerDescriptor d;
        d.id = id;
        d.name = name;
        d.machineName = u"127.0.0.1";
        d.sessionName = u"m.mis";
        d.maxPlayers = 4;
        d.startResources = 1;
        d.gameSpeed = 20;
        std::vector<std::uint8_t> out(NET_PLAYER_MESSAGE_SIZE);
        WritePlayerDescriptor(d, std::span<std::uint8_t, NET_PLAYER_MESSAGE_SIZE>(out.data(), out.size()));
        return out;
    }
    std::vector<std::uint8_t> Removed(std::uint32_t id, std::uint32_t reason)
    {
        std::vector<std::uint8_t> out(NET_REMOVED_MESSAGE_SIZE);
        WritePlayerRemoved({id, reason, 0}, std::span<std::uint8_t, NET_REMOVED_MESSAGE_SIZE>(out.data(), out.size()));
        return out;
    }
    void Game(std::uint8_t type, const std::vector<std::uint8_t>& payload) { client->OnReceive(GameMessage(type, payload)); }
    // Brings the client to a lobby of two people. The own descriptor must come first, because it
    // is the one that sets OwnId. The two join posts are then dropped, so that a test counts only
    // the posts it causes itself.
    void Joined()
    {
        client->OnReceive(Descriptor(kOwn, u"Me"));
        client->OnReceive(Descriptor(kOther, u"Other"));
        posts.Clear();
    }
    void AddComputer(std::uint8_t id)
    {
        std::vector<std::uint8_t> p;
        WriteComputerPlayer({id, 2, 3, 1, 2}, p);
        Game(NET_GAME_ADD_COMPUTER, p);
    }
    // Makes a host's answer to a search. The instance tells one session from another in the host
    // list. In the session block 4 is the most players and 2 the present number, which a row shows
    // as "2/4"; the tag and the value feed the matching rules.
    THostAnswer Answer(std::uint8_t instance, const std::u16string& name, std::uint32_t value, std::uint32_t tag)
    {
        THostAnswer a;
        a.application = TSessionGuid{7};
        a.instance = TSessionGuid{instance};
        a.sessionName = name;
        a.address = "127.0.0.1";
        a.port = 4000;
        a.roundTripMs = 12;
        TNetSessionBlock b{4, 2, 0, 0, tag, value};
        WriteSessionBlock(b, a.reserved);
        return a;
    }

    // Time moves only when a test changes this. Methods that read the clock see it through the
    // client's options, while TickTimers is handed the time directly.
    std::uint32_t now = 10000;
    TRecordingView view;
    TNetPostQueue posts;
    TFakeClientTransport* fake = nullptr;
    std::unique_ptr<Cl_Client> client;
};

} // namespace

// A turn grant carries the host's counts of orders relayed and received. Each case first sends one
// order and gets one back, so the client stands at one and one, and only a grant with both counts
// at 1 fits. With relayed at 2, one order has yet to arrive and the granted turn stays at 7.
TEST_F(ClientTest, GrantIsTakenOnlyOnEqualCountsWithNoGrantWaiting)
{
    struct TCase {
        const char* what;
        std::uint32_t relayed;
        std::uint32_t received;
        std::uint8_t pending;
        bool taken;
    };
    const TCase cases[] = {
        {"equal counts", 1, 1, 0, true},
        {"an order still on its way", 2, 1, 0, false},
        {"the host missed an order", 1, 0, 0, false},
        {"a grant waiting", 1, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(0);
        Joined();
        TNetData order;
        client->SendCommandMessage(order);
        std::vector<std::uint8_t> o;
        WriteOrder(order, o);
        Game(NET_GAME_ORDER, o);
        {
            std::lock_guard lock(g_csNet);
            // A known turn other than the 9 in the grant, so a refused grant shows as 7 left in
            // place. The block releases the lock before the grant is played.
            g_NetTurnGranted = 7;
            g_NetTurnPending = c.pending;
        }
        std::vector<std::uint8_t> g;
        WriteTurnGrant({c.relayed, c.received, 9}, g);
        Game(NET_GAME_TURN, g);
        std::lock_guard lock(g_csNet);
        // Taking a grant stores its turn and marks it as waiting. A refused one leaves both values
        // alone, so the last case keeps its pending mark of 1 and its turn of 7.
        EXPECT_EQ(g_NetTurnGranted, c.taken ? 9u : 7u);
        EXPECT_EQ(g_NetTurnPending, c.taken ? 1 : c.pending);
    }
}

// The wanted session is m.mis with value 55 and tag 9. The name decides for kind 0, the value is
// skipped for kind 2, and the tag counts only when Init got the flag: tag 3 is accepted without it
// and refused with it.
TEST_F(ClientTest, WantedSessionMatchRules)
{
    struct TCase {
        const char* what;
        std::uint8_t kind;
        bool matchTag;
        std::u16string name;
        std::uint32_t value;
        std::uint32_t tag;
        bool found;
    };
    const TCase cases[] = {
        {"all equal", 0, false, u"m.mis", 55, 0, true},
        {"another name", 0, false, u"x.mis", 55, 0, false},
        {"another session value", 0, false, u"m.mis", 56, 0, false},
        {"any value by port only", 2, false, u"m.mis", 56, 0, true},
        {"tag ignored without the flag", 0, false, u"m.mis", 55, 3, true},
        {"tag matched with the flag", 1, true, u"m.mis", 55, 9, true},
        {"tag differs with the flag", 1, true, u"m.mis", 55, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(c.kind, c.matchTag);
        client->SetSessionValue(55);
        client->SetWantedSession(u"m.mis", u"Title", 4, 9);
        client->OnEnumAnswer(Answer(1, c.name, c.value, c.tag));
        EXPECT_EQ(client->IsHostFound(), c.found);
        // With no matching host the join must fail without starting a connect, which the empty
        // list in the fake shows.
        EXPECT_EQ(client->JoinSelectedGame(0), c.found);
        EXPECT_EQ(fake->connects.size(), c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_EQ(fake->connects[0].instance, TSessionGuid{1});
            EXPECT_EQ(fake->connects[0].playerName, u"Me");
            EXPECT_EQ(client->CurrentTimer(), NET_TIMER_CONNECT);
        }
    }
}

// The clock starts at 10000 and the interval for this kind is 1500. Session b is heard only once,
// at 10000, while a and c are heard again along the way, so b alone can grow silent.
TEST_F(ClientTest, HostListUpdatesRepeatedAnswersInPlaceAndExpiresSilentHosts)
{
    ASSERT_TRUE(client->RestartEnumHosts());
    EXPECT_EQ(client->CurrentTimer(), NET_TIMER_SEARCH);
    ASSERT_EQ(fake->enums.size(), 1u);
    EXPECT_TRUE(fake->enums[0].address.empty()); // a broadcast on the local network
    client->OnEnumAnswer(Answer(1, u"a.mis", 1, 0));
    client->OnEnumAnswer(Answer(2, u"b.mis", 1, 0));
    now += 1000;
    client->OnEnumAnswer(Answer(1, u"a.mis", 1, 0));
    auto hosts = client->Hosts();
    ASSERT_EQ(hosts.size(), 2u);
    // A new session goes in front; one heard again keeps its place, so the rows do not swap.
    EXPECT_EQ(hosts[0].answer.sessionName, u"b.mis");
    EXPECT_EQ(hosts[1].answer.sessionName, u"a.mis");
    EXPECT_TRUE(client->IsHostFound());
    client->OnEnumAnswer(Answer(3, u"c.mis", 1, 0));
    // A step of 250 is enough to fire the search timer, and it is that timer which hands the rows
    // to the view.
    client->TickTimers(now += 250);
    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_EQ(view.rows[0].sessionName, u"c.mis");
    EXPECT_EQ(view.rows[1].sessionName, u"b.mis");
    EXPECT_EQ(view.rows[2].sessionName, u"a.mis");
    // Each row carries the game it stands for.
    EXPECT_EQ(view.rows[2].id, (TNetSessionId{"127.0.0.1", 4000, TSessionGuid{1}}));
    EXPECT_EQ(view.rows[2].sessionValue, 1u);
    // One answer late is no silence: b, last heard more than an interval ago, keeps its row.
    const std::uint32_t interval = client->SearchIntervalMs();
    client->OnEnumAnswer(Answer(1, u"a.mis", 1, 0));
    client->OnEnumAnswer(Answer(3, u"c.mis", 1, 0));
    // The step comes to 501, which takes the clock from 11250 to 11751. Session b has then been
    // silent for 1751, more than one interval of 1500 but less than two.
    client->TickTimers(now += interval - 1250 + 1 + 250);
    EXPECT_EQ(view.rows.size(), 3u);
    // Silent for two intervals, it goes.
    client->OnEnumAnswer(Answer(1, u"a.mis", 1, 0));
    client->OnEnumAnswer(Answer(3, u"c.mis", 1, 0));
    now += interval;
    client->OnEnumAnswer(Answer(1, u"a.mis", 1, 0));
    client->OnEnumAnswer(Answer(3, u"c.mis", 1, 0));
    // The clock is now at 13501, so b has been silent for 3501, past the two intervals of 3000.
    // Sessions a and c were heard 250 ago and stay, in their old order.
    client->TickTimers(now += 250);
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[0].sessionName, u"c.mis");
    EXPECT_EQ(view.rows[1].sessionName, u"a.mis");
    // The round trip of 12 is padded on the left to five characters.
    EXPECT_EQ(view.rows[1].latency, u"   12");
    EXPECT_EQ(view.rows[1].players, u"2/4");
    // The search's end empties the list.
    client->OnEnumComplete(fake->nextHandle - 1, TAsyncResult::Cancelled);
    EXPECT_TRUE(client->Hosts().empty());
    EXPECT_FALSE(client->IsHostFound());
}

TEST_F(ClientTest, TheWantedGameIsTheOneOfItsAddressPortAndInstance)
{
    // Two games of one mission, made in the same second: the same name and the same value.
    const auto answer = [&](std::uint8_t instance, std::uint16_t port) {
        THostAnswer a = Answer(instance, u"m.mis", 55, 0);
        a.port = port;
        return a;
    };
    struct TCase {
        const char* what;
        TNetSessionId wanted;
        std::uint8_t joined; // the instance connected to, 0 none
    };
    // A field left empty in the wanted id is not compared, so an instance or a port alone can pick
    // the game. A field that is set must match: port 4003 finds nothing, although its instance 2
    // did answer.
    const TCase cases[] = {
        {"the first game's row", {"127.0.0.1", 4001, TSessionGuid{1}}, 1},
        {"the second game's row", {"127.0.0.1", 4002, TSessionGuid{2}}, 2},
        {"a game at another port", {"127.0.0.1", 4003, TSessionGuid{2}}, 0},
        {"the instance alone", {{}, 0, TSessionGuid{2}}, 2},
        {"the port alone", {{}, 4001, {}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(0);
        client->SetSessionValue(55);
        client->SetWantedSession(u"m.mis", u"Title", 4, 0);
        client->SetWantedId(c.wanted);
        client->OnEnumAnswer(answer(1, 4001));
        client->OnEnumAnswer(answer(2, 4002));
        // Heard again: the last answer is no longer the one that decides.
        client->OnEnumAnswer(answer(1, 4001));
        EXPECT_EQ(client->IsHostFound(), c.joined != 0);
        EXPECT_EQ(client->JoinSelectedGame(0), c.joined != 0);
        ASSERT_EQ(fake->connects.size(), c.joined != 0 ? 1u : 0u);
        if (c.joined != 0)
            EXPECT_EQ(fake->connects[0].instance, TSessionGuid{c.joined});
    }
}

// JoinGame makes the first connect, and each of the next ten timer ticks cancels the running one
// and starts another, which gives 11 connects and 10 cancels. The eleventh tick gives up: it adds
// no line, stops the timer and posts the order to leave the lobby.
TEST_F(ClientTest, ConnectRetriesTenTimesWithTheirTextsThenLeavesTheLobby)
{
    ASSERT_TRUE(client->JoinGame(u"127.0.0.1", 4000));
    // The texts fit 2.5 seconds for each try still left, with halves rounded up: after the first
    // tick nine are left, 22.5 seconds, shown as 23; then eight give 20 and seven give 17.5, shown
    // as 18.
    const std::u16string left[] = {u"23", u"20", u"18", u"15", u"13", u"10", u"8", u"5", u"3", u"0"};
    for (int i = 0; i < 10; ++i) {
        client->OnTimer(NET_TIMER_CONNECT);
        ASSERT_EQ(view.lines.size(), static_cast<std::size_t>(i + 1));
        EXPECT_EQ(view.lines[i], u"Looking for host. Time left: " + left[i] + u" seconds");
        EXPECT_EQ(client->CurrentTimer(), NET_TIMER_CONNECT);
    }
    EXPECT_EQ(fake->connects.size(), 11u);
    EXPECT_EQ(fake->cancelled.size(), 10u);
    EXPECT_EQ(posts.Size(), 0u);
    client->OnTimer(NET_TIMER_CONNECT);
    EXPECT_EQ(view.lines.size(), 10u);
    EXPECT_EQ(fake->connects.size(), 11u);
    EXPECT_EQ(client->CurrentTimer(), NET_TIMER_NONE);
    auto taken = posts.TakeAll();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].code, NET_POST_LEAVE_LOBBY);
}

// Once the connect has succeeded, the connect timer's tick must not retry. It ends with no timer
// set and one operation cancelled, where a retry would have set the timer again.
TEST_F(ClientTest, ConnectedTimerStopsTheSearchAndTheTimer)
{
    ASSERT_TRUE(client->RestartEnumHosts());
    ASSERT_TRUE(client->JoinGame(u"127.0.0.1", 4000));
    // The join was started after the search, so the last handle is the connect's.
    client->OnConnectComplete(fake->nextHandle - 1, TAsyncResult::Ok);
    EXPECT_TRUE(client->IsConnected());
    client->OnTimer(NET_TIMER_CONNECT);
    EXPECT_EQ(client->CurrentTimer(), NET_TIMER_NONE);
    EXPECT_EQ(fake->cancelled.size(), 1u);
}

// Plays thirteen messages and expects ten posts in the order of arrival. The pause without a
// player id, the removal of a computer player without a lobby row and the unknown type 17 post
// nothing.
TEST_F(ClientTest, EveryClassAndTypeIsPostedWithItsCodeAndBytes)
{
    client->OnReceive(Descriptor(kOwn, u"Me"));
    EXPECT_EQ(client->OwnId(), kOwn);
    EXPECT_EQ(client->WantedSessionName(), u"m.mis");
    client->OnReceive(Descriptor(kOther, u"Other"));
    AddComputer(3);
    {
        std::vector<std::uint8_t> p;
        WriteLagReport({kOther, 33}, p);
        Game(NET_GAME_LAG, p);
    }
    {
        std::vector<std::uint8_t> p;
        WriteLobbyRow({kOther, 2, 4, 1, 3, 1, 2, 25}, p);
        Game(NET_GAME_LOBBY_ROW, p);
    }
    {
        // The host's pause names the person whose pause it is.
        std::vector<std::uint8_t> p;
        WritePauseRelayed({1, kOther}, p);
        Game(NET_GAME_PAUSE, p);
        Game(NET_GAME_PAUSE, {1}); // a client's request is no host's pause: dropped
    }
    TNetData order;
    // Values other than the defaults, one of them negative, so that a field lost or changed on the
    // way shows up in the byte comparison below.
    order.cycle = 77;
    order.PlayerSend = 1;
    order.x = -5;
    std::vector<std::uint8_t> orderBytes;
    WriteOrder(order, orderBytes);
    Game(NET_GAME_ORDER, orderBytes);
    {
        std::vector<std::uint8_t> p;
        WriteChatRelayed({kOther, u"hi"}, p);
        Game(NET_GAME_CHAT, p);
    }
    {
        std::vector<std::uint8_t> p;
        // The start lists the player ids in slot order, with computer player 3 between the two
        // people. The slots checked at the end follow this order, not the order of joining.
        WriteStart({{kOwn, 3, kOther}, 1, 999}, p);
        Game(NET_GAME_START, p);
    }
    Game(NET_GAME_REMOVE_COMPUTER, U32(3)); // no lobby row: nothing to post
    Game(17, {});                           // not a type of the table
    client->OnReceive(Removed(kOther, 2));

    auto taken = posts.TakeAll();
    const std::uint32_t codes[] = {NET_POST_PLAYER_JOINED, NET_POST_PLAYER_JOINED, NET_POST_COMPUTER_ADDED,
                                   NET_POST_LAG, NET_POST_LOBBY_ROW, NET_POST_PAUSE, NET_POST_ORDER,
                                   NET_POST_CHAT, NET_POST_START, NET_POST_LEFT};
    ASSERT_EQ(taken.size(), std::size(codes));
    for (std::size_t i = 0; i < taken.size(); ++i)
        EXPECT_EQ(taken[i].code, codes[i]) << i;
    EXPECT_EQ(taken[0].value, kOwn);
    EXPECT_EQ(taken[1].value, kOther);
    EXPECT_EQ(taken[2].value, 3u);
    EXPECT_EQ(taken[3].value, kOther);
    EXPECT_EQ(taken[4].value, kOther);
    EXPECT_EQ(taken[5].value, 1u);
    EXPECT_EQ(taken[5].by, kOther);
    ASSERT_TRUE(taken[6].order);
    // The order is written out again and compared as bytes, which covers each field that
    // WriteOrder stores without naming them here.
    std::vector<std::uint8_t> again;
    WriteOrder(*taken[6].order, again);
    EXPECT_EQ(again, orderBytes);
    EXPECT_EQ(client->OrdersReceived(), 1u);
    // Byte 0 of the block is the sender's index in the player list, not the id. The text starts at
    // byte 2 with two bytes to a character, low byte first, and the rest of the block stays zero.
    std::vector<std::uint8_t> chat(NET_CHAT_BLOCK_SIZE, 0);
    chat[0] = 1; // Other is the list's second player
    chat[2] = 'h';
    chat[4] = 'i';
    EXPECT_EQ(taken[7].block, chat);
    EXPECT_EQ(taken[9].left.id, kOther);
    EXPECT_EQ(taken[9].left.reason, 2u);
    EXPECT_EQ(taken[9].left.own, 0);

    std::lock_guard lock(g_csNet);
    EXPECT_EQ(g_NetLobby.count, 3);
    EXPECT_EQ(g_NetLobby.slots[0].state, 4);
    EXPECT_EQ(g_NetLobby.slots[1].id, 3u);
    EXPECT_EQ(g_NetLobby.slots[1].state, 2);
    // The start message carries ids only, so this name comes from the player's descriptor. The
    // slot keeps it although the player has since been removed from g_NetPlayers.
    EXPECT_EQ(g_NetLobby.slots[2].name, u"Other");
    EXPECT_EQ(g_NetLobby.slots[2].state, 5);
    EXPECT_EQ(g_NetLobby.slots[2].nation, 2);
    EXPECT_EQ(g_NetLobby.seed, 999u);
    // 25 is the last value of the lobby row played above; the descriptors carried 20.
    EXPECT_EQ(g_NetLobby.gameSpeed, 25);
    ASSERT_EQ(g_NetPlayers.size(), 1u);
    // The remaining player is this machine, whose id stood first in the start message.
    EXPECT_EQ(g_NetPlayers[0].slotIndex, 0);
}

// 120 characters do not fit the block. The cut must leave the last two bytes as the terminating
// zero, so the last character kept begins four bytes before the end.
TEST_F(ClientTest, LongChatIsCutAndKeepsItsTerminatingZero)
{
    Joined();
    std::vector<std::uint8_t> p;
    ASSERT_TRUE(WriteChatRelayed({kOther, std::u16string(120, u'y')}, p));
    Game(NET_GAME_CHAT, p);
    auto taken = posts.TakeAll();
    ASSERT_EQ(taken.size(), 1u);
    ASSERT_EQ(taken[0].block.size(), NET_CHAT_BLOCK_SIZE);
    EXPECT_EQ(taken[0].block[NET_CHAT_BLOCK_SIZE - 4], 'y');
    EXPECT_EQ(taken[0].block[NET_CHAT_BLOCK_SIZE - 2], 0);
    EXPECT_EQ(taken[0].block[NET_CHAT_BLOCK_SIZE - 1], 0);
}

// Until the client knows its own id it cannot compare ids, so a removal for 77 counts as its own.
// After Joined the same id belongs to nobody and is dropped, and only kOwn gives an own departure.
TEST_F(ClientTest, RemovalsForUnknownPlayersAreIgnoredOnceTheOwnIdIsKnown)
{
    // Before the own descriptor, a removal is this machine's refusal.
    client->OnReceive(Removed(77, NET_REFUSED_FULL));
    auto taken = posts.TakeAll();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].left.own, 1);
    EXPECT_EQ(taken[0].left.reason, NET_REFUSED_FULL);
    Joined();
    client->OnReceive(Removed(77, 2));
    EXPECT_EQ(posts.Size(), 0u);
    client->OnReceive(Removed(kOwn, 2));
    taken = posts.TakeAll();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].left.own, 1);
}

// A full host sends a removal and then ends the session with the same code in its closing data.
// Only the first of the two is posted, so the player is not told twice. A new JoinGame lifts this,
// and the lost connection after it is posted with reason 1.
TEST_F(ClientTest, ARefusalIsToldOnceThoughTheHostSendsTheClientAwayBehindIt)
{
    std::vector<std::uint8_t> away;
    WritePlayerId(NET_REFUSED_FULL, away);
    client->OnReceive(Removed(77, NET_REFUSED_FULL));
    client->OnTerminateSession(TTerminateReason::HostEnded, away);
    auto taken = posts.TakeAll();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].left.reason, NET_REFUSED_FULL);
    // The next connect's end is news again.
    ASSERT_TRUE(client->JoinGame(u"127.0.0.1", 4000));
    client->OnTerminateSession(TTerminateReason::ConnectionLost, {});
    taken = posts.TakeAll();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].left.reason, 1u);
}

// GetFreeSlot gives the lowest computer id not in use, counted from 1. With 1 to 6 taken it gives
// 7.
TEST_F(ClientTest, ComputerSlotsFillAndFree)
{
    Joined();
    EXPECT_EQ(client->GetFreeSlot(), 1);
    for (std::uint8_t id = 1; id <= 6; ++id)
        AddComputer(id);
    EXPECT_EQ(client->GetFreeSlot(), 7);
    // A duplicate id is refused.
    posts.Clear();
    AddComputer(3);
    EXPECT_EQ(posts.Size(), 0u);
    // The list holds at most eight players: two persons and six computer players.
    AddComputer(7);
    // Still 7, because the list was full and the add was refused. An accepted add would have used
    // up that id.
    EXPECT_EQ(client->GetFreeSlot(), 7);
    Game(NET_GAME_REMOVE_COMPUTER, U32(2));
    EXPECT_EQ(client->GetFreeSlot(), 2);
    AddComputer(7);
    // Removing 2 made room for one more, so 7 is accepted this time, and the lowest unused id is
    // still 2.
    EXPECT_EQ(client->GetFreeSlot(), 2);
}

TEST_F(ClientTest, AllEightComputerSlotsUsedGiveNoFreeSlot)
{
    client->OnReceive(Descriptor(kOwn, u"Me"));
    {
        std::lock_guard lock(g_csNet);
        // The own player takes one of the eight places in the list. Without emptying it the eighth
        // computer player would be refused, and slot 8 would still be free.
        g_NetPlayers.clear();
    }
    for (std::uint8_t id = 1; id <= 8; ++id)
        AddComputer(id);
    // Ids start at 1, so 0 can stand for no free slot.
    EXPECT_EQ(client->GetFreeSlot(), 0);
}

// The host's lag message names a player. The client replies with an empty message of the same type
// only when the id is its own; a report on the other player must send nothing.
TEST_F(ClientTest, LagIsAnsweredOnlyForTheOwnReport)
{
    Joined();
    std::vector<std::uint8_t> p;
    WriteLagReport({kOther, 10}, p);
    Game(NET_GAME_LAG, p);
    EXPECT_TRUE(fake->sent.empty());
    p.clear();
    WriteLagReport({kOwn, 10}, p);
    Game(NET_GAME_LAG, p);
    ASSERT_EQ(fake->sent.size(), 1u);
    EXPECT_EQ(fake->sent[0].Type(), NET_GAME_LAG);
    EXPECT_TRUE(fake->sent[0].Payload().empty());
}

// When the host ends the session with a hand-over block, the block is kept in g_MigrateInfo and
// the own departure is posted with the hand-over reason, not as a plain loss. The asker here is
// the other player, and g_MigrateAsked stays false.
TEST_F(ClientTest, SessionEndStoresTheHandOverBlockAndPostsTheOwnDeparture)
{
    Joined();
    TMigrateInfo m;
    m.players = 2;
    m.askerId = kOther;
    m.turn = 40;
    m.sessionValue = 8;
    std::array<std::uint8_t, NET_MIGRATE_INFO_SIZE> block{};
    WriteMigrateInfo(m, block);
    client->OnTerminateSession(TTerminateReason::HostEnded, block);
    auto taken = posts.TakeAll();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].code, NET_POST_LEFT);
    EXPECT_EQ(taken[0].left.id, kOwn);
    EXPECT_EQ(taken[0].left.reason, NET_LEFT_HAND_OVER);
    EXPECT_EQ(taken[0].left.own, 1);
    {
        std::lock_guard lock(g_csNet);
        EXPECT_EQ(g_MigrateInfo.turn, 40u);
        EXPECT_FALSE(g_MigrateAsked);
        EXPECT_EQ(g_NetPlayers.size(), 1u);
    }
    // A lost connection, and a host that closed without data.
    client->OnTerminateSession(TTerminateReason::ConnectionLost, {});
    client->OnTerminateSession(TTerminateReason::HostEnded, {});
    taken = posts.TakeAll();
    ASSERT_EQ(taken.size(), 2u);
    // Without a block the reason tells the two ends apart: 1 for a lost connection, 255 for a host
    // that closed without data.
    EXPECT_EQ(taken[0].left.reason, 1u);
    EXPECT_EQ(taken[1].left.reason, 255u);
}

// Slots are matched to players by name. The names are set in the reverse of the joining order, so
// binding by position would give both slots the wrong id.
TEST_F(ClientTest, BindSlotIdsGivesEachNamedSlotItsPlayersId)
{
    Joined();
    {
        std::lock_guard lock(g_csNet);
        g_NetLobby.count = 2;
        g_NetLobby.slots[0].name = u"Other";
        g_NetLobby.slots[1].name = u"Me";
    }
    client->BindSlotIds();
    std::lock_guard lock(g_csNet);
    EXPECT_EQ(g_NetLobby.slots[0].id, kOther);
    EXPECT_EQ(g_NetLobby.slots[1].id, kOwn);
}

// Kind 0 searches by broadcast every 1500 ms. Kinds 1 and 2 ask the address and port given to Init
// every 6000 ms, and for kind 2 the timer does not refresh the rows.
TEST_F(ClientTest, SearchFollowsTheConnectionKind)
{
    struct TCase {
        std::uint8_t kind;
        bool broadcast;
        std::uint32_t intervalMs;
        bool refreshes;
    };
    const TCase cases[] = {{0, true, 1500, true}, {1, false, 6000, true}, {2, false, 6000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Make(c.kind);
        ASSERT_TRUE(client->RestartEnumHosts());
        ASSERT_EQ(fake->enums.size(), 1u);
        EXPECT_EQ(fake->enums[0].address.empty(), c.broadcast);
        if (!c.broadcast) {
            EXPECT_EQ(fake->enums[0].address, "127.0.0.1");
            EXPECT_EQ(fake->enums[0].port, 4000);
        }
        EXPECT_EQ(client->SearchIntervalMs(), c.intervalMs);
        client->OnEnumAnswer(Answer(1, u"a.mis", 1, 0));
        // The view outlives each client, so rows of an earlier case are cleared here; whatever is
        // found below was put there by this timer tick.
        view.rows.clear();
        client->OnTimer(NET_TIMER_SEARCH);
        EXPECT_EQ(view.rows.size(), c.refreshes ? 1u : 0u);
    }
}

// A timer fires once its full time has passed: nothing happens at 99 of 100, and at 100 the mode
// drops to 0 and the timer is cleared.
TEST_F(ClientTest, LeaveTimerEndsTheNetworkMode)
{
    g_NetMode = 1;
    client->SetTimer(NET_TIMER_LEAVE, 100);
    client->TickTimers(now + 99);
    EXPECT_EQ(g_NetMode.load(), 1);
    client->TickTimers(now + 100);
    EXPECT_EQ(g_NetMode.load(), 0);
    EXPECT_EQ(client->CurrentTimer(), NET_TIMER_NONE);
}

// New sessions go in front and the list is capped, so the oldest fall off the end. Of the
// instances 0 to 69 the last 64 remain, from 69 at the front to 6 at the back.
TEST_F(ClientTest, AFloodOfAnsweringSessionsKeepsTheNewest)
{
    for (int i = 0; i < 70; ++i)
        client->OnEnumAnswer(Answer(static_cast<std::uint8_t>(i), u"s.mis", 1, 0));
    const auto hosts = client->Hosts();
    ASSERT_EQ(hosts.size(), NET_MAX_HOST_ENTRIES);
    EXPECT_EQ(hosts.front().answer.instance, TSessionGuid{69});
    EXPECT_EQ(hosts.back().answer.instance, TSessionGuid{6});
}

} // namespace net_client_test
