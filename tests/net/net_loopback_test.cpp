// The game's client and host over the real session layer on the loopback interface: the host's
// own client is a Cl_Client, the other players raw session clients that send what a test needs.
// The host's clock is driven by hand; every wait is bounded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/error_log.h"
#include "net/net_client.h"
#include "net/net_server.h"
#include "net_fakes.h"
#include "session_fixture.h"

namespace net_loopback_test {

using namespace nettest;
using sessiontest::WaitFor;

namespace {

class LoopbackTest : public ::testing::Test {
public:
    void SetUp() override
    {
        application = sessiontest::Guid(91);
        config = sessiontest::LoopbackConfig();
    }
    void TearDown() override
    {
        client.reset();
        for (auto& p : peers)
            p.session->Close();
        server.reset();
    }
    void MakeHost(std::uint8_t maxPlayers)
    {
        TServerOptions o;
        o.clock = [this] { return now.load(); };
        o.runClock = false;
        o.config = config;
        o.sessionValue = 31;
        server = std::make_unique<TServer>(u"Host", application, NET_PHASE_LOBBY, 1, std::move(o));
        ASSERT_TRUE(server->CreateHost({u"loop.mis", maxPlayers, 0}, nullptr));
        ASSERT_NE(server->Port(), 0);
    }
    void JoinHostClient()
    {
        TClientOptions o;
        o.config = config;
        o.posts = &posts;
        client = std::make_unique<Cl_Client>(u"Korvela", application, std::move(o));
        client->Init({u"Host", 1, u"127.0.0.1", server->Port()}, false);
        ASSERT_TRUE(client->CreateClient());
        ASSERT_TRUE(client->JoinGame(u"127.0.0.1", server->Port()));
        ASSERT_TRUE(WaitFor([&] { return client->OwnId() != 0; }));
        EXPECT_TRUE(client->IsConnected());
    }
    struct TPeer {
        std::unique_ptr<sessiontest::TClientEvents> events;
        std::unique_ptr<TSessionClient> session;
    };
    // A raw player; returns its index once its connect completed.
    std::size_t Peer(const std::u16string& name)
    {
        TPeer p;
        p.events = std::make_unique<sessiontest::TClientEvents>();
        p.session = std::make_unique<TSessionClient>(*p.events, config);
        EXPECT_TRUE(p.session->Init());
        const auto handle = p.session->Connect({application, {}, "127.0.0.1", server->Port(), name});
        TAsyncResult result = TAsyncResult::Busy;
        EXPECT_TRUE(p.events->WaitConnect(handle, result));
        EXPECT_EQ(result, TAsyncResult::Ok);
        peers.push_back(std::move(p));
        return peers.size() - 1;
    }
    // The messages a peer received, in order.
    std::vector<TSent> Received(std::size_t peer)
    {
        std::vector<TSent> out;
        for (const auto& e : peers[peer].events->Events())
            if (e.kind == sessiontest::TClientEvents::TKind::Receive)
                out.push_back({0, e.data});
        return out;
    }
    bool WaitReceived(std::size_t peer, const std::function<bool(const TSent&)>& match)
    {
        return WaitFor([&] {
            for (const auto& s : Received(peer))
                if (match(s))
                    return true;
            return false;
        });
    }
    bool WaitPost(std::uint32_t code, std::vector<TNetPost>* keep = nullptr)
    {
        return WaitFor([&] {
            for (auto& p : posts.TakeAll()) {
                const bool hit = p.code == code;
                if (keep)
                    keep->push_back(std::move(p));
                if (hit)
                    return true;
            }
            return false;
        });
    }
    void PeerSend(std::size_t peer, std::uint8_t type, const std::vector<std::uint8_t>& payload = {})
    {
        ASSERT_TRUE(peers[peer].session->Send(GameMessage(type, payload)));
    }

    TSessionGuid application{};
    TSessionConfig config;
    std::atomic<std::uint32_t> now{5000};
    TNetPostQueue posts;
    std::unique_ptr<TServer> server;
    std::unique_ptr<Cl_Client> client;
    std::vector<TPeer> peers;
};

std::uint32_t Refusal(const TSent& s)
{
    TNetPlayerRemoved r;
    return s.Class() == NET_CLASS_REMOVED && ReadPlayerRemoved(s.bytes, r) ? r.reason : 0;
}

std::uintmax_t LogSize()
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(g_ErrorLog.FileName(), ec);
    return ec ? 0 : size;
}

// The log's text from byte from on.
std::string LogFrom(std::uintmax_t from)
{
    std::ifstream in(g_ErrorLog.FileName(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(LoopbackTest, AdmissionRefusesTakenNamesAndAFullSessionAndIgnoresClientsSteering)
{
    MakeHost(3);
    JoinHostClient();
    EXPECT_EQ(server->HostPlayerId(), client->OwnId());
    const auto anna = Peer(u"Anna");
    ASSERT_TRUE(WaitPost(NET_POST_PLAYER_JOINED));
    const auto twin = Peer(u"Anna");
    ASSERT_TRUE(WaitReceived(twin, [](const TSent& s) { return Refusal(s) == NET_REFUSED_NAME_TAKEN; }));
    const auto bert = Peer(u"Bert");
    ASSERT_TRUE(WaitPost(NET_POST_PLAYER_JOINED));
    const auto carl = Peer(u"Carl");
    ASSERT_TRUE(WaitReceived(carl, [](const TSent& s) { return Refusal(s) == NET_REFUSED_FULL; }));
    EXPECT_EQ(server->PlayerCount(), 3);

    // Anna may not start the game; her own lobby row, sent after, shows that the host handled both.
    std::vector<std::uint8_t> start;
    WriteStartRequest({0, 1, 30}, start);
    PeerSend(anna, NET_GAME_START, start);
    std::uint32_t annaId = 0;
    for (const auto& p : server->Players())
        if (p.name == u"Anna")
            annaId = p.id;
    std::vector<std::uint8_t> row;
    WriteLobbyRow({annaId, 3, 6, 0, 5, 1, 0, 0}, row);
    PeerSend(anna, NET_GAME_LOBBY_ROW, row);
    ASSERT_TRUE(WaitPost(NET_POST_LOBBY_ROW));
    EXPECT_EQ(server->State(), NET_HOST_LOBBY);
    // A refused player leaving is nobody's news; Bert leaving is.
    std::uint32_t bertId = 0;
    for (const auto& p : server->Players())
        if (p.name == u"Bert")
            bertId = p.id;
    peers[twin].session->Close();
    peers[bert].session->Close();
    std::vector<TNetPost> seen;
    ASSERT_TRUE(WaitPost(NET_POST_LEFT, &seen));
    ASSERT_EQ(seen.back().code, NET_POST_LEFT);
    EXPECT_EQ(seen.back().left.id, bertId);
    EXPECT_TRUE(WaitFor([&] { return server->PlayerCount() == 2; }));
}

// Every hostile peer is sent away and gives back its place in the session, so that more of them
// than the session has places come and go, and an honest guest still joins after them.
TEST_F(LoopbackTest, HostilePeersAreSentAwayAndAnHonestGuestStillJoins)
{
    config.maxConnections = 4;
    MakeHost(3);
    JoinHostClient();
    struct TCase {
        const char* what;
        std::u16string name;
        bool flood;        // admitted, then a flood of messages the host refuses
        std::uint32_t why; // the refusal and the send-away's reason
    };
    const TCase cases[] = {
        {"the host's own name, then silent", u"Host", false, NET_REFUSED_NAME_TAKEN},
        {"no name, then silent", u"", false, NET_REFUSED_EMPTY_NAME},
        {"a flood of unknown messages", u"Flood", true, NET_LEFT_DROPPED},
    };
    // Twice over: more peers than the session's places.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const std::size_t peer = Peer(c.name);
            if (c.flood) {
                ASSERT_TRUE(WaitFor([&] { return server->PlayerCount() == 2; }));
                for (std::uint32_t i = 0; i <= NET_REFUSALS_PER_SECOND; ++i)
                    PeerSend(peer, 99);
            }
            using TKind = sessiontest::TClientEvents::TKind;
            ASSERT_TRUE(WaitFor([&] { return peers[peer].events->Count(TKind::Terminate) == 1; }));
            bool refused = false;
            for (const auto& e : peers[peer].events->Events()) {
                if (e.kind == TKind::Receive)
                    refused = refused || Refusal({0, e.data}) == c.why;
                if (e.kind == TKind::Terminate) {
                    EXPECT_EQ(e.reason, TTerminateReason::HostEnded);
                    EXPECT_EQ(e.data, U32(c.why));
                }
            }
            EXPECT_EQ(refused, !c.flood);
            ASSERT_TRUE(WaitFor([&] { return server->PlayerCount() == 1; }));
        }
    }
    const auto anna = Peer(u"Anna");
    ASSERT_TRUE(WaitFor([&] { return server->PlayerCount() == 2; }));
    std::uint32_t annaId = 0;
    for (const auto& p : server->Players())
        if (p.name == u"Anna")
            annaId = p.id;
    ASSERT_NE(annaId, 0u);
    // The flood peers' joins reached the host's own client too, and their posts may still be on
    // their way: hers is the one that names her.
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& p : posts.TakeAll())
            if (p.code == NET_POST_PLAYER_JOINED && p.value == annaId)
                return true;
        return false;
    }));
    // Her own descriptor and the host's.
    EXPECT_TRUE(WaitFor([&] { return Received(anna).size() >= 2u; }));
    EXPECT_EQ(peers[anna].events->Count(sessiontest::TClientEvents::TKind::Terminate), 0u);
}

TEST_F(LoopbackTest, StartLoadGrantAcknowledgeAndRelayOrders)
{
    MakeHost(4);
    JoinHostClient();
    const auto anna = Peer(u"Anna");
    ASSERT_TRUE(WaitPost(NET_POST_PLAYER_JOINED));

    std::vector<std::uint8_t> start;
    WriteStartRequest({client->OwnId(), 1, 30}, start);
    ASSERT_TRUE(client->SendGameMessage(NET_GAME_START, start));
    ASSERT_TRUE(WaitPost(NET_POST_START));
    ASSERT_TRUE(WaitReceived(anna, [](const TSent& s) { return s.Type() == NET_GAME_START; }));
    ASSERT_TRUE(client->SendGameMessage(NET_GAME_LOADED, {}));
    PeerSend(anna, NET_GAME_LOADED);
    ASSERT_TRUE(WaitFor([&] { return server->State() == NET_HOST_RUNNING; }));
    EXPECT_EQ(server->Phase(), NET_PHASE_RUNNING);

    now += 30;
    server->Pass(now);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(g_csNet);
        return g_NetTurnPending == 1;
    }));
    {
        std::lock_guard lock(g_csNet);
        EXPECT_EQ(g_NetTurnGranted, 1u);
        g_NetTurnPending = 0;
    }
    ASSERT_TRUE(WaitReceived(anna, [](const TSent& s) { return s.Type() == NET_GAME_TURN; }));
    ASSERT_TRUE(client->SendGameMessage(NET_GAME_TURN, U32(0)));
    PeerSend(anna, NET_GAME_TURN, U32(0));
    ASSERT_TRUE(WaitFor([&] { return server->AllAcknowledged(); }));

    // Anna, player 1, sends an order: the host's client receives it and the next grant counts it.
    TNetData order;
    order.PlayerSend = 1;
    order.cycle = 1;
    std::vector<std::uint8_t> bytes;
    WriteOrder(order, bytes);
    PeerSend(anna, NET_GAME_ORDER, bytes);
    std::vector<TNetPost> seen;
    ASSERT_TRUE(WaitPost(NET_POST_ORDER, &seen));
    EXPECT_EQ(seen.back().order->cycle, 3u);
    EXPECT_EQ(client->OrdersReceived(), 1u);
    now += 30;
    server->Pass(now);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(g_csNet);
        return g_NetTurnPending == 1;
    }));
    std::lock_guard lock(g_csNet);
    EXPECT_EQ(g_NetTurnGranted, 2u);
}

TEST_F(LoopbackTest, ClockThreadGrantsWhileTheClientAcknowledgesAndStopsWithTheHost)
{
    TServerOptions o;
    o.config = config;
    server = std::make_unique<TServer>(u"Host", application, NET_PHASE_LOBBY, 0, std::move(o));
    THostSetup setup{u"clock.mis", 4, 0};
    ASSERT_TRUE(server->CreateHost(setup, nullptr));
    JoinHostClient();
    std::vector<std::uint8_t> computer;
    WriteComputerPlayer({1, 1, 0, 0, 1}, computer);
    ASSERT_TRUE(client->SendGameMessage(NET_GAME_ADD_COMPUTER, computer));
    ASSERT_TRUE(WaitPost(NET_POST_COMPUTER_ADDED));
    std::vector<std::uint8_t> start;
    WriteStartRequest({client->OwnId(), 1, 5}, start);
    ASSERT_TRUE(client->SendGameMessage(NET_GAME_START, start));
    ASSERT_TRUE(WaitPost(NET_POST_START));
    ASSERT_TRUE(client->SendGameMessage(NET_GAME_LOADED, {}));
    // The main thread's part of the cycle gate: acknowledge each grant once.
    std::uint32_t cycle = 0;
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(g_csNet);
        if (g_NetTurnPending != 0) {
            client->SendGameMessage(NET_GAME_TURN, U32(cycle));
            cycle = g_NetTurnGranted;
            g_NetTurnPending = 0;
        }
        return g_NetTurnGranted >= 5;
    }));
    // The host goes first: its clock stops before its session closes under the client.
    server.reset();
    EXPECT_TRUE(WaitPost(NET_POST_LEFT));
}

// A peer that connects again and again, each time sending what the host refuses, is told of once a
// kind from its address, not once a connection; the counts of the rest follow when the host ends.
TEST_F(LoopbackTest, APeerThatReconnectsAgainAndAgainGrowsTheHostsLogByABoundedAmount)
{
    MakeHost(8);
    JoinHostClient();
    const std::uint32_t hostId = client->OwnId();
    struct TCase {
        const char* what;
        bool flood; // floods until it is sent away; otherwise leaves with a goodbye
    };
    const TCase cases[] = {{"leaves with a goodbye", false}, {"floods and is sent away", true}};
    constexpr int kReturns = 12;
    constexpr std::uint32_t kEachKind = 5;
    const auto before = LogSize();
    for (int round = 0; round < kReturns; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const std::size_t peer = Peer(u"Rogue");
            std::uint32_t id = 0;
            ASSERT_TRUE(WaitFor([&] {
                for (const auto& p : server->Players())
                    if (p.name == u"Rogue")
                        id = p.id;
                return id != 0;
            }));
            // A pause before the game runs, a kick only the host may ask and an unknown type.
            for (std::uint32_t i = 0; i < kEachKind; ++i) {
                PeerSend(peer, NET_GAME_PAUSE, {1});
                PeerSend(peer, NET_GAME_KICK, U32(hostId));
                PeerSend(peer, 99);
            }
            ASSERT_TRUE(WaitFor([&] { return server->RefusedFrom(id) == 3 * kEachKind; }));
            if (c.flood) {
                // Just enough to pass the limit with the last one: the host's clock stands still, so the
                // refusals above count too, and a flood any longer would race the send-away and fail a send.
                for (std::uint32_t i = 3 * kEachKind; i <= NET_REFUSALS_PER_SECOND; ++i)
                    PeerSend(peer, 99);
                using TKind = sessiontest::TClientEvents::TKind;
                ASSERT_TRUE(WaitFor([&] { return peers[peer].events->Count(TKind::Terminate) == 1; }));
            }
            peers[peer].session->Close();
            ASSERT_TRUE(WaitFor([&] { return server->PlayerCount() == 1; }));
        }
    }
    // Four kinds, a line each, for all the connections together.
    const std::string told = LogFrom(before);
    EXPECT_LT(told.size(), 1000u) << told;
    EXPECT_NE(told.find("a pause outside a running game, from 127.0.0.1"), std::string::npos) << told;
    const auto atEnd = LogSize();
    client.reset();
    server.reset();
    const std::string counts = LogFrom(atEnd);
    EXPECT_LT(counts.size(), 1500u) << counts;
    EXPECT_NE(counts.find("a pause outside a running game, from 127.0.0.1, times not told " +
                          std::to_string(2 * kReturns * kEachKind - 1)),
              std::string::npos)
        << counts;
    EXPECT_NE(counts.find("sent away, from 127.0.0.1, times not told " + std::to_string(kReturns - 1)),
              std::string::npos)
        << counts;
}

} // namespace net_loopback_test
