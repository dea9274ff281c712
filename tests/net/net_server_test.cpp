// The host with a recording transport and a clock the tests move by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/error_log.h"

#include "net/net_server.h"
#include "net_fakes.h"

namespace net_server_test {

using namespace nettest;

namespace {

constexpr std::uint32_t kHost = 100;
constexpr std::uint32_t kAnna = 101;
constexpr std::uint32_t kBert = 102;
constexpr std::uint32_t kSessionValue = 0x12345678;

class ServerTest : public ::testing::Test {
public:
    void Make(std::uint8_t phase = NET_PHASE_LOBBY, std::uint8_t maxPlayers = 8, const TMigrateInfo* migrate = nullptr,
              std::vector<TResumedPlayer> roster = {})
    {
        TServerOptions o;
        o.clock = [this] { return now; };
        o.runClock = false;
        o.sessionValue = kSessionValue;
        o.makeTransport = [this](TSessionServerHandler&) {
            auto t = std::make_unique<TFakeServerTransport>();
            fake = t.get();
            return t;
        };
        o.services.showStall = [this](const std::u16string& text) { stalls.push_back(text); };
        server = std::make_unique<TServer>(u"Host", TSessionGuid{1, 2, 3}, phase, 0, std::move(o));
        THostSetup setup{u"mission.mis", maxPlayers, 0};
        setup.roster = std::move(roster);
        ASSERT_TRUE(server->CreateHost(setup, migrate));
    }
    void Admit(std::uint32_t id, const std::u16string& name)
    {
        fake->names[id] = name;
        server->OnCreatePlayer(id);
    }
    void Send(std::uint32_t from, std::uint8_t type, const std::vector<std::uint8_t>& payload = {})
    {
        server->OnReceive(from, GameMessage(type, payload));
    }
    void AddComputer(std::uint8_t id, std::uint32_t from = kHost)
    {
        std::vector<std::uint8_t> p;
        WriteComputerPlayer({id, 1, 0, 0, 2}, p);
        Send(from, NET_GAME_ADD_COMPUTER, p);
    }
    void Start(std::uint32_t from = kHost, std::uint8_t step = 1, std::uint16_t interval = 30)
    {
        std::vector<std::uint8_t> p;
        WriteStartRequest({from, step, interval}, p);
        Send(from, NET_GAME_START, p);
    }
    // Host, Anna and Bert in a running game, every one acknowledged.
    void RunningGame()
    {
        Make();
        Admit(kHost, u"Host");
        Admit(kAnna, u"Anna");
        Admit(kBert, u"Bert");
        Start();
        for (auto id : {kHost, kAnna, kBert})
            Send(id, NET_GAME_LOADED);
        fake->sent.clear();
    }
    void Ack(std::uint32_t id, std::uint32_t cycle) { Send(id, NET_GAME_TURN, U32(cycle)); }
    std::vector<TNetTurnGrant> Grants(std::uint32_t id) const
    {
        std::vector<TNetTurnGrant> out;
        for (const auto& s : fake->OfType(id, NET_GAME_TURN)) {
            TNetTurnGrant g;
            EXPECT_TRUE(ReadTurnGrant(s.Payload(), g));
            out.push_back(g);
        }
        return out;
    }
    std::vector<std::uint8_t> Order(std::uint8_t player, std::uint32_t cycle)
    {
        TNetData d;
        d.cycle = cycle;
        d.PlayerSend = player;
        d.commandClass = 3;
        d.id = 13;
        std::vector<std::uint8_t> out;
        WriteOrder(d, out);
        return out;
    }

    // A host resumed after its predecessor left a game of Host (number 0), Bert (1) and Anna (2):
    // the three are expected back.
    void ResumedGame()
    {
        TMigrateInfo m;
        m.reason = NET_LEFT_HAND_OVER;
        m.players = 3;
        m.step = 1;
        m.turn = 500;
        m.sessionValue = 4242;
        Make(NET_PHASE_RESUMED, 8, &m, {{u"Host", 0}, {u"Bert", 1}, {u"Anna", 2}});
    }

    std::uint32_t now = 1000;
    TFakeServerTransport* fake = nullptr;
    std::vector<std::u16string> stalls;
    std::unique_ptr<TServer> server;
};

std::uint32_t RefusalReason(const TFakeServerTransport& fake, std::uint32_t id)
{
    for (const auto& s : fake.To(id))
        if (s.Class() == NET_CLASS_REMOVED) {
            TNetPlayerRemoved r;
            EXPECT_TRUE(ReadPlayerRemoved(s.bytes, r));
            return r.reason;
        }
    return 0;
}

} // namespace

TEST_F(ServerTest, AdmissionRefusesForPhaseFullAndNameAndGivesLowestFreeColour)
{
    struct TCase {
        const char* what;
        std::uint8_t phase;
        std::uint8_t maxPlayers;
        std::u16string name;
        std::uint32_t reason; // 0: admitted
    };
    const TCase cases[] = {
        {"running game", NET_PHASE_RUNNING, 8, u"Carl", NET_REFUSED_RUNNING},
        {"full", NET_PHASE_LOBBY, 2, u"Carl", NET_REFUSED_FULL},
        {"name taken", NET_PHASE_LOBBY, 8, u"Anna", NET_REFUSED_NAME_TAKEN},
        // Not taken by the computer player's empty name: refused as what it is.
        {"empty name", NET_PHASE_LOBBY, 8, u"", NET_REFUSED_EMPTY_NAME},
        {"admitted", NET_PHASE_LOBBY, 8, u"Carl", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(c.phase, c.maxPlayers);
        if (c.phase == NET_PHASE_LOBBY) {
            Admit(kHost, u"Host");
            Admit(kAnna, u"Anna");
            if (c.maxPlayers > 2)
                AddComputer(1);
        }
        const auto before = server->PlayerCount();
        Admit(200, c.name);
        EXPECT_EQ(RefusalReason(*fake, 200), c.reason);
        EXPECT_EQ(server->PlayerCount(), before + (c.reason == 0 ? 1 : 0));
        // A refused player hears nothing else and is sent away behind its refusal, with its
        // reason; nobody hears of it.
        if (c.reason != 0) {
            EXPECT_EQ(fake->To(200).size(), 1u);
            EXPECT_TRUE(fake->To(kHost).size() <= 3u);
            ASSERT_EQ(fake->destroyed.size(), 1u);
            EXPECT_EQ(fake->destroyed[0].to, 200u);
            EXPECT_EQ(fake->destroyed[0].bytes, U32(c.reason));
        } else {
            EXPECT_TRUE(fake->destroyed.empty());
        }
    }
    // The colours: a freed colour is the next one given.
    Make();
    Admit(kHost, u"Host");
    Admit(kAnna, u"Anna");
    Admit(kBert, u"Bert");
    server->OnDestroyPlayer(kAnna, TDestroyReason::Normal);
    Admit(300, u"Dora");
    auto players = server->Players();
    ASSERT_EQ(players.size(), 3u);
    EXPECT_EQ(players[0].colour, 0);
    EXPECT_EQ(players[1].colour, 2);
    EXPECT_EQ(players[2].colour, 1);
}

TEST_F(ServerTest, NewcomerHearsEveryoneAndEveryoneHearsNewcomer)
{
    Make();
    Admit(kHost, u"Host");
    AddComputer(3);
    fake->sent.clear();
    Admit(kAnna, u"Anna");
    // The newcomer's descriptor to both persons; the host's descriptor and the computer to Anna.
    ASSERT_EQ(fake->To(kHost).size(), 1u);
    TNetPlayerDescriptor d;
    ASSERT_TRUE(ReadPlayerDescriptor(fake->To(kHost)[0].bytes, d));
    EXPECT_EQ(d.id, kAnna);
    EXPECT_EQ(d.sessionName, u"mission.mis");
    EXPECT_EQ(d.sameNameAsHost, 0);
    const auto toAnna = fake->To(kAnna);
    ASSERT_EQ(toAnna.size(), 3u);
    ASSERT_TRUE(ReadPlayerDescriptor(toAnna[1].bytes, d));
    EXPECT_EQ(d.id, kHost);
    EXPECT_EQ(d.sameNameAsHost, 1);
    EXPECT_EQ(toAnna[2].Type(), NET_GAME_ADD_COMPUTER);
    // The session description counts every player.
    TNetSessionBlock block;
    ASSERT_TRUE(ReadSessionBlock(fake->desc.reserved, block));
    EXPECT_EQ(block.currentPlayers, 3);
    EXPECT_EQ(block.sessionValue, kSessionValue);
}

TEST_F(ServerTest, RefusedOrUnknownPlayerLeavingIsNeverAnnounced)
{
    Make(NET_PHASE_LOBBY, 2);
    Admit(kHost, u"Host");
    Admit(kAnna, u"Anna");
    Admit(kBert, u"Bert"); // full
    fake->sent.clear();
    server->OnDestroyPlayer(kBert, TDestroyReason::Normal);
    server->OnDestroyPlayer(999, TDestroyReason::ConnectionLost);
    EXPECT_TRUE(fake->sent.empty());
    EXPECT_EQ(server->PlayerCount(), 2);
    // An admitted one is announced to the others.
    server->OnDestroyPlayer(kAnna, TDestroyReason::ConnectionLost);
    ASSERT_EQ(fake->To(kHost).size(), 1u);
    TNetPlayerRemoved r;
    ASSERT_TRUE(ReadPlayerRemoved(fake->To(kHost)[0].bytes, r));
    EXPECT_EQ(r.id, kAnna);
    EXPECT_EQ(r.reason, static_cast<std::uint32_t>(TDestroyReason::ConnectionLost));
    EXPECT_EQ(server->PlayerCount(), 1);
}

TEST_F(ServerTest, PrivilegedTypesOnlyFromTheHostsOwnClient)
{
    struct TCase {
        const char* what;
        std::function<void(ServerTest&, std::uint32_t)> ask;
        std::function<bool(ServerTest&)> done;
    };
    const TCase cases[] = {
        {"add computer", [](ServerTest& t, std::uint32_t from) { t.AddComputer(4, from); },
         [](ServerTest& t) { return t.server->PlayerCount() == 4; }},
        {"remove computer",
         [](ServerTest& t, std::uint32_t from) { t.Send(from, NET_GAME_REMOVE_COMPUTER, U32(2)); },
         [](ServerTest& t) { return t.server->PlayerCount() == 2; }},
        {"kick", [](ServerTest& t, std::uint32_t from) { t.Send(from, NET_GAME_KICK, U32(from == kHost ? kAnna : kHost)); },
         [](ServerTest& t) { return !t.fake->destroyed.empty(); }},
        {"start", [](ServerTest& t, std::uint32_t from) { t.Start(from); },
         [](ServerTest& t) { return t.server->State() == NET_HOST_STARTING; }},
    };
    for (const auto& c : cases) {
        for (std::uint32_t from : {kAnna, kHost}) {
            SCOPED_TRACE(std::string(c.what) + (from == kHost ? " by the host" : " by a client"));
            Make();
            Admit(kHost, u"Host");
            Admit(kAnna, u"Anna");
            AddComputer(2);
            ASSERT_EQ(server->PlayerCount(), 3);
            c.ask(*this, from);
            EXPECT_EQ(c.done(*this), from == kHost);
        }
    }
    // The hand-over, in a running game.
    for (std::uint32_t from : {kAnna, kHost}) {
        RunningGame();
        Send(from, NET_GAME_HAND_OVER);
        EXPECT_EQ(server->State() == NET_HOST_HAND_OVER, from == kHost);
    }
}

TEST_F(ServerTest, LobbyRowsSpeakOnlyForTheirOwnerAndKeepColoursApart)
{
    Make();
    Admit(kHost, u"Host");
    Admit(kAnna, u"Anna");
    AddComputer(5);
    auto row = [](std::uint32_t id, std::uint8_t colour) {
        std::vector<std::uint8_t> p;
        WriteLobbyRow({id, 2, colour, 1, 5, 1, 2, 7}, p);
        return p;
    };
    auto colourOf = [this](std::uint32_t id) {
        for (const auto& p : server->Players())
            if (p.id == id)
                return static_cast<int>(p.colour);
        return -1;
    };
    Send(kAnna, NET_GAME_LOBBY_ROW, row(kAnna, 6));
    EXPECT_EQ(colourOf(kAnna), 6);
    Send(kAnna, NET_GAME_LOBBY_ROW, row(kHost, 5));
    EXPECT_EQ(colourOf(kHost), 0);
    Send(kAnna, NET_GAME_LOBBY_ROW, row(5, 4));
    EXPECT_EQ(colourOf(5), 2);
    Send(kHost, NET_GAME_LOBBY_ROW, row(5, 4));
    EXPECT_EQ(colourOf(5), 4);
    // A colour in use is refused.
    Send(kHost, NET_GAME_LOBBY_ROW, row(kHost, 6));
    EXPECT_EQ(colourOf(kHost), 0);
    // A client's row carries the host's settings, not its own.
    fake->sent.clear();
    std::vector<std::uint8_t> p;
    WriteLobbyRow({kAnna, 2, 6, 1, 5, 1, 0, 1}, p);
    Send(kAnna, NET_GAME_LOBBY_ROW, p);
    ASSERT_EQ(fake->OfType(kHost, NET_GAME_LOBBY_ROW).size(), 1u);
    TNetLobbyRow relayed;
    ASSERT_TRUE(ReadLobbyRow(fake->OfType(kHost, NET_GAME_LOBBY_ROW)[0].Payload(), relayed));
    EXPECT_EQ(relayed.startResources, 2);
    EXPECT_EQ(relayed.gameSpeed, 7);
}

TEST_F(ServerTest, StartMessageBytesAndLoadedStartsTheClock)
{
    Make();
    Admit(kHost, u"Host");
    AddComputer(3);
    Admit(kAnna, u"Anna");
    fake->sent.clear();
    Start(kHost, 1, 30);
    const std::vector<std::uint8_t> expected = {4, 0, 0, 0, NET_GAME_START, 18, 3, 100, 0, 0, 0, 3, 0, 0, 0,
                                                101, 0, 0, 0, 1, 0x78, 0x56, 0x34, 0x12};
    ASSERT_EQ(fake->To(kAnna).size(), 1u);
    EXPECT_EQ(fake->To(kAnna)[0].bytes, expected);
    EXPECT_EQ(fake->To(kHost)[0].bytes, expected);
    EXPECT_EQ(server->State(), NET_HOST_STARTING);
    EXPECT_EQ(server->TurnIntervalMs(), 30u);
    // A join while loading is refused as a running game.
    Admit(kBert, u"Bert");
    EXPECT_EQ(RefusalReason(*fake, kBert), NET_REFUSED_RUNNING);
    Send(kHost, NET_GAME_LOADED);
    EXPECT_EQ(server->State(), NET_HOST_STARTING);
    Send(kAnna, NET_GAME_LOADED);
    EXPECT_EQ(server->State(), NET_HOST_RUNNING);
    EXPECT_EQ(server->Phase(), NET_PHASE_RUNNING);
    EXPECT_TRUE(server->AllAcknowledged());
}

TEST_F(ServerTest, LoadedOutsideLoadingIsIgnoredAndLeavingDuringLoadingStartsTheRest)
{
    Make();
    Admit(kHost, u"Host");
    Admit(kAnna, u"Anna");
    Send(kAnna, NET_GAME_LOADED);
    EXPECT_EQ(server->State(), NET_HOST_LOBBY);
    Start();
    Send(kHost, NET_GAME_LOADED);
    server->OnDestroyPlayer(kAnna, TDestroyReason::ConnectionLost);
    EXPECT_EQ(server->State(), NET_HOST_RUNNING);
    EXPECT_EQ(server->Phase(), NET_PHASE_RUNNING);
}

TEST_F(ServerTest, GrantsFollowTheIntervalOnceAllAcknowledged)
{
    RunningGame();
    now += 29;
    server->Pass(now);
    EXPECT_TRUE(Grants(kAnna).empty());
    now += 1;
    server->Pass(now);
    ASSERT_EQ(Grants(kAnna).size(), 1u);
    EXPECT_EQ(Grants(kAnna)[0].turn, 1u);
    EXPECT_EQ(Grants(kHost).size(), 1u);
    EXPECT_EQ(Grants(kBert).size(), 1u);
    // Acknowledgements: a cycle below turn - step does not count.
    Ack(kHost, 0);
    Ack(kAnna, 0);
    Ack(kBert, 0);
    EXPECT_TRUE(server->AllAcknowledged());
    now += 30;
    server->Pass(now);
    ASSERT_EQ(Grants(kAnna).size(), 2u);
    EXPECT_EQ(Grants(kAnna)[1].turn, 2u);
    Ack(kHost, 0); // below turn 2 - step 1
    Ack(kAnna, 1);
    Ack(kBert, 5);
    EXPECT_FALSE(server->AllAcknowledged());
    Ack(kHost, 1);
    EXPECT_TRUE(server->AllAcknowledged());
}

TEST_F(ServerTest, SlowPlayerIsResentShownStalledAndDroppedAtTheLimit)
{
    RunningGame();
    now += 30;
    server->Pass(now); // grant 1
    Ack(kHost, 0);
    Ack(kBert, 0);
    fake->sent.clear();
    // Anna never answers: the first resend comes on the next due pass, then one every 10 ms.
    now += 30;
    server->Pass(now);
    ASSERT_EQ(Grants(kAnna).size(), 1u);
    EXPECT_EQ(Grants(kAnna)[0].turn, 1u);
    EXPECT_TRUE(Grants(kHost).empty());
    now += 5;
    server->Pass(now);
    EXPECT_EQ(Grants(kAnna).size(), 1u);
    now += 5;
    server->Pass(now);
    EXPECT_EQ(Grants(kAnna).size(), 2u);
    // The stalled text shows from the 51st stalled check on, with the share of the drop limit.
    while (server->StallCount() < 50)
        server->Pass(now);
    EXPECT_TRUE(stalls.empty());
    now = 1000 + 30 + 60000;
    server->Pass(now);
    ASSERT_EQ(stalls.size(), 1u);
    EXPECT_NE(stalls[0].find(u"Anna (50 %)"), std::u16string::npos);
    // At the limit: dropped with reason 8, once.
    now = 1000 + 30 + 120000;
    server->Pass(now);
    EXPECT_TRUE(fake->destroyed.empty());
    server->Pass(now);
    ASSERT_EQ(fake->destroyed.size(), 1u);
    EXPECT_EQ(fake->destroyed[0].to, kAnna);
    EXPECT_EQ(fake->destroyed[0].bytes, U32(NET_LEFT_DROPPED));
    server->Pass(now);
    EXPECT_EQ(fake->destroyed.size(), 1u);
    // Once gone, the others are granted again.
    server->OnDestroyPlayer(kAnna, TDestroyReason::HostDestroyed);
    fake->sent.clear();
    now += 30;
    server->Pass(now);
    ASSERT_EQ(Grants(kHost).size(), 1u);
    EXPECT_EQ(Grants(kHost)[0].turn, 2u);
}

TEST_F(ServerTest, TwoOrdersBetweenGrantsGiveCountsTwo)
{
    RunningGame();
    now += 30;
    server->Pass(now);
    for (auto id : {kHost, kAnna, kBert})
        Ack(id, 0);
    fake->sent.clear();
    // Anna is player 1 of the game.
    Send(kAnna, NET_GAME_ORDER, Order(1, 1));
    Send(kAnna, NET_GAME_ORDER, Order(1, 1));
    ASSERT_EQ(fake->OfType(kBert, NET_GAME_ORDER).size(), 2u);
    TNetData relayed;
    ASSERT_TRUE(ReadOrder(fake->OfType(kBert, NET_GAME_ORDER)[0].Payload(), relayed));
    EXPECT_EQ(relayed.cycle, 3u); // turn 1 + 2 with step 1
    // An order relayed clears the acknowledgements; a grant goes out on the resend path with the
    // current counts.
    now += 30;
    server->Pass(now);
    ASSERT_FALSE(Grants(kAnna).empty());
    EXPECT_EQ(Grants(kAnna).back().relayed, 2u);
    EXPECT_EQ(Grants(kAnna).back().received, 2u);
    EXPECT_EQ(Grants(kBert).back().relayed, 2u);
    EXPECT_EQ(Grants(kBert).back().received, 0u);
}

TEST_F(ServerTest, OrdersActOnlyForTheSendersOwnPlayer)
{
    RunningGame();
    fake->sent.clear();
    Send(kAnna, NET_GAME_ORDER, Order(0, 1)); // the host's player
    Send(kAnna, NET_GAME_ORDER, Order(3, 1)); // beyond the players
    Send(kAnna, NET_GAME_ORDER, Order(2, 1)); // Bert's
    EXPECT_TRUE(fake->sent.empty());
    Send(kAnna, NET_GAME_ORDER, Order(1, 1));
    EXPECT_EQ(fake->OfType(kHost, NET_GAME_ORDER).size(), 1u);
    // A malformed order is not relayed either.
    Send(kAnna, NET_GAME_ORDER, std::vector<std::uint8_t>(NET_DATA_WIRE_SIZE - 1, 0xFF));
    EXPECT_EQ(fake->OfType(kHost, NET_GAME_ORDER).size(), 1u);
    // Every order Anna sent counts as received, refused or not, so her machine's count (five
    // sent) still matches the grant's and her game goes on; the others' counts are untouched.
    for (auto id : {kHost, kAnna, kBert})
        Ack(id, 0);
    now += 30;
    server->Pass(now);
    now += 30;
    server->Pass(now);
    ASSERT_FALSE(Grants(kAnna).empty());
    EXPECT_EQ(Grants(kAnna).back().received, 5u);
    EXPECT_EQ(Grants(kAnna).back().relayed, 1u);
    EXPECT_EQ(Grants(kBert).back().received, 0u);
    EXPECT_EQ(Grants(kBert).back().relayed, 1u);
}

TEST_F(ServerTest, GameOfTheHostAndComputersGrantsEveryInterval)
{
    Make();
    Admit(kHost, u"Host");
    AddComputer(1);
    AddComputer(2);
    Start();
    Send(kHost, NET_GAME_LOADED);
    ASSERT_EQ(server->State(), NET_HOST_RUNNING);
    for (std::uint32_t turn = 1; turn <= 5; ++turn) {
        now += 30;
        server->Pass(now);
        ASSERT_EQ(Grants(kHost).size(), turn);
        EXPECT_EQ(Grants(kHost).back().turn, turn);
        Ack(kHost, turn - 1);
    }
}

TEST_F(ServerTest, ResumedHostWaitsForTheExpectedPlayersAndTimesOut)
{
    TMigrateInfo m;
    m.players = 2;
    m.step = 1;
    m.turn = 500;
    m.lastGrantMs = 77;
    m.sessionValue = 4242;
    const std::vector<TResumedPlayer> roster = {{u"Host", 1}, {u"Anna", 0}};
    Make(NET_PHASE_RESUMED, 8, &m, roster);
    EXPECT_EQ(server->GetStatus(), 4242u);
    Admit(kHost, u"Host");
    Send(kHost, NET_GAME_LOADED);
    EXPECT_EQ(server->Phase(), NET_PHASE_RESUMED);
    server->Pass(now + 119999);
    EXPECT_EQ(server->Phase(), NET_PHASE_RESUMED);
    // Enough players back: the game goes on at once from the old turn.
    Admit(kAnna, u"Anna");
    Send(kAnna, NET_GAME_LOADED);
    EXPECT_EQ(server->Phase(), NET_PHASE_RUNNING);
    EXPECT_EQ(server->State(), NET_HOST_RUNNING);
    EXPECT_EQ(server->Turn(), 500u);
    // One who never comes back: the host stops waiting at the drop limit.
    Make(NET_PHASE_RESUMED, 8, &m, roster);
    Admit(kHost, u"Host");
    Send(kHost, NET_GAME_LOADED);
    now += 120000;
    server->Pass(now);
    EXPECT_EQ(server->Phase(), NET_PHASE_RUNNING);
    EXPECT_EQ(server->State(), NET_HOST_RUNNING);
}

TEST_F(ServerTest, ResumedHostAdmitsOnlyTheGamesOwnPersonsEachToItsNumber)
{
    struct TCase {
        const char* what;
        bool resumed;
        std::u16string name;
        std::uint32_t reason; // 0: admitted
        std::uint8_t slot;    // the number the admitted record is bound to
    };
    const TCase cases[] = {
        {"a stranger to a resumed game", true, u"Carl", NET_REFUSED_RUNNING, NET_NO_SLOT},
        {"a player coming back", true, u"Bert", 0, 1},
        {"a name already back", true, u"Anna", NET_REFUSED_NAME_TAKEN, NET_NO_SLOT},
        {"a newcomer to the lobby", false, u"Carl", 0, NET_NO_SLOT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.resumed)
            ResumedGame();
        else
            Make();
        Admit(kHost, u"Host");
        Admit(kAnna, u"Anna");
        const auto before = server->PlayerCount();
        Admit(200, c.name);
        EXPECT_EQ(RefusalReason(*fake, 200), c.reason);
        ASSERT_EQ(server->PlayerCount(), before + (c.reason == 0 ? 1 : 0));
        const auto players = server->Players();
        if (c.reason == 0)
            EXPECT_EQ(players.back().slot, c.slot);
        else
            EXPECT_EQ(fake->To(200).size(), 1u); // the refusal alone
        if (c.resumed) {
            EXPECT_EQ(players[0].slot, 0);
            EXPECT_EQ(players[1].slot, 2);
        }
    }
    // A stranger neither counts as one of the expected players nor keeps the last one out.
    ResumedGame();
    Admit(kHost, u"Host");
    Admit(kAnna, u"Anna");
    Admit(200, u"Carl");
    Admit(kBert, u"Bert");
    for (auto id : {kHost, kAnna, kBert})
        Send(id, NET_GAME_LOADED);
    EXPECT_EQ(server->PlayerCount(), 3u);
    EXPECT_EQ(server->Phase(), NET_PHASE_RUNNING);
    // The roster names each person and each number once; what repeats is left out.
    Make(NET_PHASE_RESUMED, 8, nullptr,
         {{u"Host", 0}, {u"Anna", 0}, {u"Host", 1}, {u"", 3}, {u"Dora", NET_MAX_PLAYERS}, {u"Bert", 1}});
    const auto roster = server->Roster();
    ASSERT_EQ(roster.size(), 2u);
    EXPECT_EQ(roster[0].name, u"Host");
    EXPECT_EQ(roster[1].name, u"Bert");
    EXPECT_EQ(roster[1].slot, 1);
    // A lobby host keeps no roster.
    Make(NET_PHASE_LOBBY, 8, nullptr, {{u"Host", 0}});
    EXPECT_TRUE(server->Roster().empty());
}

TEST_F(ServerTest, OrdersToAResumedHostActOnlyForTheNumberBoundToTheSender)
{
    ResumedGame();
    Admit(kHost, u"Host");
    Admit(kAnna, u"Anna");
    Admit(kBert, u"Bert");
    AddComputer(3);
    for (auto id : {kHost, kAnna, kBert})
        Send(id, NET_GAME_LOADED);
    ASSERT_EQ(server->State(), NET_HOST_RUNNING);
    fake->sent.clear();
    // Anna is number 2: not the host's player, nor Bert's, nor the computer player's, nor a number
    // nobody plays, even as her first order.
    for (std::uint8_t other : {std::uint8_t{1}, std::uint8_t{0}, std::uint8_t{3}, std::uint8_t{5}, NET_NO_SLOT}) {
        SCOPED_TRACE(static_cast<int>(other));
        Send(kAnna, NET_GAME_ORDER, Order(other, 600));
        EXPECT_TRUE(fake->sent.empty());
    }
    Send(kAnna, NET_GAME_ORDER, Order(2, 600));
    Send(kBert, NET_GAME_ORDER, Order(1, 600));
    for (auto id : {kHost, kAnna, kBert}) {
        const auto orders = fake->OfType(id, NET_GAME_ORDER);
        ASSERT_EQ(orders.size(), 2u);
        TNetData first;
        TNetData second;
        ASSERT_TRUE(ReadOrder(orders[0].Payload(), first));
        ASSERT_TRUE(ReadOrder(orders[1].Payload(), second));
        EXPECT_EQ(first.PlayerSend, 2);
        EXPECT_EQ(second.PlayerSend, 1);
    }
}

TEST_F(ServerTest, HandOverSendsEveryPersonAwayWithTheBlockAndAnnouncesNoOne)
{
    RunningGame();
    now += 30;
    server->Pass(now);
    Send(kHost, NET_GAME_HAND_OVER);
    EXPECT_TRUE(server->Paused());
    server->Pass(now);
    ASSERT_EQ(fake->destroyed.size(), 3u);
    TMigrateInfo m;
    ASSERT_TRUE(ReadMigrateInfo(fake->destroyed[1].bytes, m));
    EXPECT_EQ(m.players, 2);
    EXPECT_EQ(m.askerId, kHost);
    EXPECT_EQ(m.turn, 1u);
    EXPECT_EQ(m.sessionValue, kSessionValue);
    fake->sent.clear();
    server->OnDestroyPlayer(kAnna, TDestroyReason::HostDestroyed);
    EXPECT_TRUE(fake->sent.empty());
}

TEST_F(ServerTest, ChatIsBoundedAndTeamChatReachesTheTeam)
{
    Make();
    Admit(kHost, u"Host");
    Admit(kAnna, u"Anna");
    Admit(kBert, u"Bert");
    std::vector<std::uint8_t> row;
    WriteLobbyRow({kAnna, 1, 3, 2, 5, 0, 0, 0}, row);
    Send(kAnna, NET_GAME_LOBBY_ROW, row);
    fake->sent.clear();
    std::vector<std::uint8_t> p;
    ASSERT_TRUE(WriteChatSent({10, 0, std::u16string(120, u'x')}, p));
    Send(kAnna, NET_GAME_CHAT, p);
    EXPECT_TRUE(fake->OfType(kHost, NET_GAME_CHAT).empty());
    ASSERT_EQ(fake->OfType(kAnna, NET_GAME_CHAT).size(), 1u);
    TNetChatRelayed c;
    ASSERT_TRUE(ReadChatRelayed(fake->OfType(kAnna, NET_GAME_CHAT)[0].Payload(), c));
    EXPECT_EQ(c.senderId, kAnna);
    EXPECT_EQ(c.text.size(), 83u);
    // To all.
    p.clear();
    ASSERT_TRUE(WriteChatSent({13, 0, u"hello"}, p));
    Send(kBert, NET_GAME_CHAT, p);
    EXPECT_EQ(fake->OfType(kHost, NET_GAME_CHAT).size(), 1u);
}

TEST_F(ServerTest, ChatRoutingOverTeamsAndModes)
{
    Make();
    Admit(kHost, u"Host");
    Admit(kAnna, u"Anna");
    Admit(kBert, u"Bert");
    AddComputer(1);
    // Host and Anna in team 2, Bert without a team.
    for (const auto& [id, colour, team] : {std::tuple{kHost, 5, 2}, std::tuple{kAnna, 6, 2}, std::tuple{kBert, 7, 0}}) {
        std::vector<std::uint8_t> row;
        WriteLobbyRow({id, 1, static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(team), 5, 0, 0, 0}, row);
        Send(id, NET_GAME_LOBBY_ROW, row);
    }
    struct Case {
        std::uint32_t sender;
        std::uint8_t mode;
        bool host, anna, bert;
    };
    const Case cases[] = {
        {kAnna, 10, true, true, false}, // to the team, the sender included
        {kAnna, 13, true, true, true},
        {kBert, 10, true, true, true},  // a sender without a team reaches all
        {kBert, 13, true, true, true},
        {kAnna, 27, false, false, false}, // other modes are dropped
        {kHost, 0, false, false, false},
    };
    for (const Case& c : cases) {
        fake->sent.clear();
        std::vector<std::uint8_t> p;
        ASSERT_TRUE(WriteChatSent({c.mode, 0, u"+T hi"}, p));
        Send(c.sender, NET_GAME_CHAT, p);
        EXPECT_EQ(fake->OfType(kHost, NET_GAME_CHAT).size(), c.host ? 1u : 0u) << int(c.mode);
        EXPECT_EQ(fake->OfType(kAnna, NET_GAME_CHAT).size(), c.anna ? 1u : 0u) << int(c.mode);
        EXPECT_EQ(fake->OfType(kBert, NET_GAME_CHAT).size(), c.bert ? 1u : 0u) << int(c.mode);
        if (c.anna) {
            TNetChatRelayed r;
            ASSERT_TRUE(ReadChatRelayed(fake->OfType(kAnna, NET_GAME_CHAT)[0].Payload(), r));
            EXPECT_EQ(r.senderId, c.sender) << "the host names the sender, whatever the placeholder said";
            EXPECT_EQ(r.text, u"+T hi");
        }
    }
}

TEST_F(ServerTest, LobbyPingsReportEveryPersonAndMeasureTheAnswer)
{
    Make();
    Admit(kHost, u"Host");
    Admit(kAnna, u"Anna");
    AddComputer(1);
    fake->sent.clear();
    now += 1000;
    server->Pass(now);
    EXPECT_EQ(fake->OfType(kAnna, NET_GAME_LAG).size(), 2u);
    now += 40;
    Send(kAnna, NET_GAME_LAG);
    EXPECT_EQ(server->Players()[1].lag, 40u);
}

namespace {
std::uintmax_t LogSize()
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(g_ErrorLog.FileName(), ec);
    return ec ? 0 : size;
}
std::string ReadLog()
{
    std::ifstream in(g_ErrorLog.FileName(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
std::vector<TNetPauseRelayed> Pauses(const TFakeServerTransport& fake, std::uint32_t to)
{
    std::vector<TNetPauseRelayed> out;
    for (const auto& s : fake.OfType(to, NET_GAME_PAUSE)) {
        TNetPauseRelayed p;
        EXPECT_TRUE(ReadPauseRelayed(s.Payload(), p));
        out.push_back(p);
    }
    return out;
}
} // namespace

TEST_F(ServerTest, APauseBeforeTheGameRunsHoldsNothingAndTheGameGrants)
{
    Make();
    Admit(kHost, u"Host");
    Admit(kAnna, u"Anna");
    fake->sent.clear();
    Send(kAnna, NET_GAME_PAUSE, {1});
    Start();
    Send(kAnna, NET_GAME_PAUSE, {1});
    EXPECT_TRUE(fake->OfType(kHost, NET_GAME_PAUSE).empty());
    for (auto id : {kHost, kAnna})
        Send(id, NET_GAME_LOADED);
    EXPECT_FALSE(server->Paused());
    now += 30;
    server->Pass(now);
    EXPECT_EQ(Grants(kAnna).size(), 1u) << "the first turn is granted";
}

TEST_F(ServerTest, PausesComeFromPlayersOfTheGameBoundedAndEndedByWhoPausedOrTheHost)
{
    RunningGame();
    // Anna pauses: everyone hears whose pause it is, and no turn is granted while it holds.
    Send(kAnna, NET_GAME_PAUSE, {1});
    ASSERT_EQ(Pauses(*fake, kBert).size(), 1u);
    EXPECT_EQ(Pauses(*fake, kBert)[0].flag, 1);
    EXPECT_EQ(Pauses(*fake, kBert)[0].by, kAnna);
    EXPECT_EQ(server->PausedBy(), kAnna);
    now += 100;
    server->Pass(now);
    EXPECT_TRUE(Grants(kBert).empty());
    // Bert cannot end Anna's pause; Anna can.
    Send(kBert, NET_GAME_PAUSE, {0});
    EXPECT_TRUE(server->Paused());
    Send(kAnna, NET_GAME_PAUSE, {0});
    EXPECT_FALSE(server->Paused());
    ASSERT_EQ(Pauses(*fake, kHost).size(), 2u);
    EXPECT_EQ(Pauses(*fake, kHost)[1].flag, 0);
    EXPECT_EQ(Pauses(*fake, kHost)[1].by, kAnna);
    // Anna has three pauses a game; the fourth is refused.
    for (int i = 1; i < NET_PAUSES_PER_PERSON; ++i) {
        Send(kAnna, NET_GAME_PAUSE, {1});
        EXPECT_TRUE(server->Paused());
        Send(kAnna, NET_GAME_PAUSE, {0});
    }
    Send(kAnna, NET_GAME_PAUSE, {1});
    EXPECT_FALSE(server->Paused());
    EXPECT_GE(server->RefusedFrom(kAnna), 1u);
    // The host's own player ends Bert's pause.
    Send(kBert, NET_GAME_PAUSE, {1});
    EXPECT_EQ(server->PausedBy(), kBert);
    Send(kHost, NET_GAME_PAUSE, {0});
    EXPECT_FALSE(server->Paused());
    // A pause ends with the one who asked for it, if it leaves.
    Send(kBert, NET_GAME_PAUSE, {1});
    fake->sent.clear();
    server->OnDestroyPlayer(kBert, TDestroyReason::ConnectionLost);
    EXPECT_FALSE(server->Paused());
    ASSERT_EQ(Pauses(*fake, kAnna).size(), 1u);
    EXPECT_EQ(Pauses(*fake, kAnna)[0].flag, 0);
    EXPECT_EQ(Pauses(*fake, kAnna)[0].by, kBert);
}

TEST_F(ServerTest, APeersRefusedMessagesAreLoggedOncePerKindWithTheirCount)
{
    RunningGame();
    const auto before = LogSize();
    std::vector<std::uint8_t> otherPlayer = Order(0, 5);
    const std::uint8_t junk[3] = {9, 9, 9};
    // Four seconds of refusals, below the flood's rate: a malformed pause, an order for another
    // player, a kick, a malformed acknowledgement, an unknown type and a frame of no class.
    for (int second = 0; second < 4; ++second) {
        for (int i = 0; i < 80; ++i) {
            Send(kAnna, NET_GAME_PAUSE, {7});
            Send(kAnna, NET_GAME_ORDER, otherPlayer);
            Send(kAnna, NET_GAME_KICK, U32(kBert));
            Send(kAnna, NET_GAME_TURN, {junk, junk + 3});
            Send(kAnna, 99, {junk, junk + 3});
            server->OnReceive(kAnna, std::vector<std::uint8_t>{1, 2, 3});
        }
        now += 1000;
    }
    EXPECT_EQ(server->RefusedFrom(kAnna), 4u * 80u * 6u);
    // Six kinds, a line each: far below a line per message.
    EXPECT_LT(LogSize() - before, 1500u);
    // Her going is no line: the counts belong to her address, which may come back.
    const auto atLeave = LogSize();
    server->OnDestroyPlayer(kAnna, TDestroyReason::Normal);
    EXPECT_EQ(LogSize(), atLeave);
    EXPECT_EQ(server->RefusedFrom(kAnna), 0u);
    // The counts of what was left out, a line a kind, at the interval of the host's clock.
    now += NET_REFUSAL_COUNTS_MS;
    server->Pass(now);
    const auto counted = LogSize() - atLeave;
    EXPECT_GT(counted, 0u);
    EXPECT_LT(counted, 1500u);
    const std::string log = ReadLog();
    EXPECT_NE(log.find("times not told " + std::to_string(4 * 80 - 1)), std::string::npos) << log;
    // Bert, from the same address, refuses a kind told already: no line until the next interval,
    // which says what he added.
    Send(kBert, NET_GAME_PAUSE, {7});
    Send(kBert, NET_GAME_PAUSE, {7});
    now += NET_REFUSAL_COUNTS_MS - 1;
    server->Pass(now);
    EXPECT_EQ(LogSize(), atLeave + counted);
    now += 1;
    server->Pass(now);
    EXPECT_GT(LogSize(), atLeave + counted);
    EXPECT_NE(ReadLog().find("times not told 2\n"), std::string::npos);
    // The honest players were never held up.
    EXPECT_EQ(server->PlayerCount(), 2);
}

TEST_F(ServerTest, AFloodOfRefusedMessagesSendsItsPeerAway)
{
    RunningGame();
    for (std::uint32_t i = 0; i <= NET_REFUSALS_PER_SECOND; ++i)
        Send(kAnna, 99);
    ASSERT_EQ(fake->destroyed.size(), 1u);
    EXPECT_EQ(fake->destroyed[0].to, kAnna);
    EXPECT_EQ(fake->destroyed[0].bytes[0], NET_LEFT_DROPPED);
    // Nothing more of it is handled, nor sent away twice.
    Send(kAnna, NET_GAME_PAUSE, {1});
    for (std::uint32_t i = 0; i <= NET_REFUSALS_PER_SECOND; ++i)
        Send(kAnna, 99);
    EXPECT_FALSE(server->Paused());
    EXPECT_EQ(fake->destroyed.size(), 1u);
}

TEST_F(ServerTest, APersonsOrdersAreBoundedToASecondsWorthAndAFloodOfThemSendsItsPeerAway)
{
    // Every relayed order is held by every machine until its cycle: one person's flood of its own
    // orders must not fill them all.
    RunningGame();
    fake->sent.clear();
    for (std::uint32_t i = 0; i < NET_ORDERS_PER_SECOND; ++i)
        Send(kAnna, NET_GAME_ORDER, Order(1, 1));
    EXPECT_EQ(fake->OfType(kBert, NET_GAME_ORDER).size(), NET_ORDERS_PER_SECOND);
    Send(kAnna, NET_GAME_ORDER, Order(1, 1));
    EXPECT_EQ(fake->OfType(kBert, NET_GAME_ORDER).size(), NET_ORDERS_PER_SECOND);
    EXPECT_EQ(server->RefusedFrom(kAnna), 1u);
    // Another person's orders still go, and a second later Anna's again.
    Send(kBert, NET_GAME_ORDER, Order(2, 1));
    EXPECT_EQ(fake->OfType(kAnna, NET_GAME_ORDER).size(), NET_ORDERS_PER_SECOND + 1);
    now += 1000;
    Send(kAnna, NET_GAME_ORDER, Order(1, 1));
    EXPECT_EQ(fake->OfType(kBert, NET_GAME_ORDER).size(), NET_ORDERS_PER_SECOND + 2); // Bert's own too
    EXPECT_TRUE(fake->destroyed.empty());
    // Keeping on within the second is a flood of refused orders: Anna is sent away.
    for (std::uint32_t i = 0; i < NET_ORDERS_PER_SECOND + NET_REFUSALS_PER_SECOND; ++i)
        Send(kAnna, NET_GAME_ORDER, Order(1, 1));
    ASSERT_EQ(fake->destroyed.size(), 1u);
    EXPECT_EQ(fake->destroyed[0].to, kAnna);
    EXPECT_EQ(fake->OfType(kBert, NET_GAME_ORDER).size(), 2 * NET_ORDERS_PER_SECOND + 1);
}

TEST_F(ServerTest, PeersWithoutARecordGiveBackTheirCountWhenTheyGoSoALaterFloodIsStillSentAway)
{
    RunningGame();
    // More strangers than the counted peers, each refused a message and gone.
    for (std::uint32_t i = 0; i <= NET_REFUSAL_PEERS_KEPT; ++i) {
        const std::uint32_t stranger = 1000 + i;
        Send(stranger, NET_GAME_CHAT);
        EXPECT_EQ(server->RefusedFrom(stranger), 1u);
        server->OnDestroyPlayer(stranger, TDestroyReason::HostDestroyed);
        EXPECT_EQ(server->RefusedFrom(stranger), 0u);
    }
    for (std::uint32_t i = 0; i <= NET_REFUSALS_PER_SECOND; ++i)
        Send(5000, 99);
    ASSERT_EQ(fake->destroyed.size(), 1u);
    EXPECT_EQ(fake->destroyed[0].to, 5000u);
    EXPECT_EQ(server->PlayerCount(), 3);
}

TEST_F(ServerTest, RefusedJoinsAreLoggedOnceAReasonWithTheirCountAtTheEnd)
{
    RunningGame();
    const auto before = LogSize();
    for (std::uint32_t id = 1000; id < 1300; ++id)
        Admit(id, u"Knocker");
    EXPECT_EQ(fake->destroyed.size(), 300u);
    const auto refused = LogSize() - before;
    EXPECT_GT(refused, 0u);
    EXPECT_LT(refused, 400u);
    server.reset();
    EXPECT_LT(LogSize() - before, 1500u);
}

TEST_F(ServerTest, APersonsChatIsBoundedToABurstAndALineEveryInterval)
{
    RunningGame();
    std::vector<std::uint8_t> p;
    ASSERT_TRUE(WriteChatSent({13, 0, u"spam"}, p));
    for (int i = 0; i < 100; ++i)
        Send(kAnna, NET_GAME_CHAT, p);
    EXPECT_EQ(fake->OfType(kBert, NET_GAME_CHAT).size(), NET_CHAT_BURST);
    // Another person still speaks.
    Send(kBert, NET_GAME_CHAT, p);
    EXPECT_EQ(fake->OfType(kHost, NET_GAME_CHAT).size(), NET_CHAT_BURST + 1);
    // Time gives Anna one line an interval, up to the burst again.
    now += NET_CHAT_LINE_MS;
    for (int i = 0; i < 3; ++i)
        Send(kAnna, NET_GAME_CHAT, p);
    EXPECT_EQ(fake->OfType(kBert, NET_GAME_CHAT).size(), NET_CHAT_BURST + 2);
    now += 100 * NET_CHAT_LINE_MS;
    for (int i = 0; i < 100; ++i)
        Send(kAnna, NET_GAME_CHAT, p);
    EXPECT_EQ(fake->OfType(kBert, NET_GAME_CHAT).size(), 2 * NET_CHAT_BURST + 2);
}

TEST_F(ServerTest, TheHostsEndSendsEveryPersonAwayAsTheHostLeaving)
{
    RunningGame();
    std::vector<TSent> away;
    fake->keepDestroyed = &away;
    server.reset();
    ASSERT_EQ(away.size(), 3u);
    for (const TSent& a : away) {
        EXPECT_TRUE(a.to == kHost || a.to == kAnna || a.to == kBert);
        ASSERT_EQ(a.bytes.size(), 4u);
        EXPECT_EQ(a.bytes[0], NET_LEFT_HOST_CLOSED);
    }
    // After a hand-over the persons have their block already: the host's end sends nothing more.
    RunningGame();
    fake->keepDestroyed = &away;
    Send(kHost, NET_GAME_HAND_OVER);
    server->Pass(now);
    away.clear();
    server.reset();
    EXPECT_TRUE(away.empty());
    // A host that closes before its clock sent the block it was asked for sends it as it goes,
    // and so does one told to at once.
    for (bool now : {false, true}) {
        RunningGame();
        fake->keepDestroyed = &away;
        away.clear();
        if (now)
            server->SendHandOverNow(kHost);
        else
            Send(kHost, NET_GAME_HAND_OVER);
        server.reset();
        ASSERT_EQ(away.size(), 3u) << now;
        for (const TSent& a : away) {
            TMigrateInfo m;
            ASSERT_TRUE(ReadMigrateInfo(a.bytes, m));
            EXPECT_EQ(m.askerId, kHost);
        }
    }
}

} // namespace net_server_test
