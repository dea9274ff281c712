// The main thread's network side with recording services: the cycle gate over mode, grant, lead,
// pause and stall; departures on an agreed cycle; the election over slot tables; the check whether
// a leaving host hands over.
#include <gtest/gtest.h>

#include <mutex>

#include "core/app_state.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "net/net_game.h"
#include "net/net_session.h"
#include "session_fixture.h"

namespace net_game_test {

namespace {

// What the replaced services were asked to do. Reset empties it as a whole, so the counts and
// lists start from zero in each test and in each row of the gate table.
struct TRecorded {
    std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> sent;
    std::vector<std::u16string> texts;
    // Slot first, then the cycle on which that slot's player departs.
    std::vector<std::pair<std::uint8_t, std::uint32_t>> leaves;
    int pauseOpened = 0;
    int pauseClosed = 0;
    std::u16string pauseText;
    int cleared = 0;
};

// Puts recorders in place of the process-wide service table and brings the network globals to a
// known start. The code under test works on globals, so whatever a test changes beyond those
// handled here, such as MyPlayer or g_NetGame, it has to put back itself.
class NetGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy must be taken before the first assignment below. The recorders capture this
        // fixture, so they must not stay installed after it is gone; TearDown puts the copy back.
        saved = NetGameServices();
        TNetGameServices& s = NetGameServices();
        s.sendToHost = [this](std::uint8_t type, std::span<const std::uint8_t> payload) {
            // The span only views the sender's bytes, so they are copied for checks made after the
            // call.
            rec.sent.push_back({type, {payload.begin(), payload.end()}});
            return true;
        };
        s.showText = [this](const std::u16string& text, int, int, int, std::uint32_t) { rec.texts.push_back(text); };
        s.clearTexts = [this] { ++rec.cleared; };
        s.openPauseWindow = [this](const std::u16string& text) {
            ++rec.pauseOpened;
            rec.pauseText = text;
        };
        s.closePauseWindow = [this] { ++rec.pauseClosed; };
        s.playerLeaves = [this](std::uint8_t slot, std::uint32_t cycle) { rec.leaves.push_back({slot, cycle}); };
        s.playerAlive = [](std::uint8_t slot) { return slot < 8; };
        s.localPlayerOut = [](std::uint8_t) {};
        s.colourOf = [](std::uint8_t) { return 0u; };
        Reset();
    }
    // Also called between the rows of the gate table, so it must undo whatever one gate call can
    // leave behind: the record, queued posts, the cycle counter, the grant and the game state. The
    // inner braces release g_csNet before SetGrant takes it again.
    void Reset()
    {
        rec = {};
        {
            std::lock_guard lock(g_csNet);
            g_MigrateInfo.reason = 0;
            g_MigrateAsked = false;
        }
        ResetNetGameState();
        g_NetPosts.Clear();
        g_IsHost = 0;
        kadr_now = 0;
        SetGrant(0, 0);
    }
    void TearDown() override
    {
        g_NetMode = 0;
        g_IsHost = 0;
        g_NetPosts.Clear();
        ResetNetGameState();
        NetGameServices() = saved;
    }
    // The turn and its pending flag change under one lock, so a reader that holds g_csNet sees
    // them as a pair.
    static void SetGrant(std::uint32_t turn, std::uint8_t pending)
    {
        std::lock_guard lock(g_csNet);
        g_NetTurnGranted = turn;
        g_NetTurnPending = pending;
    }
    static std::uint8_t Pending()
    {
        std::lock_guard lock(g_csNet);
        return g_NetTurnPending;
    }
    // Counts only turn acknowledgements among the messages sent to the host, so other requests
    // would not disturb the number.
    int Acks() const
    {
        int n = 0;
        for (const auto& [type, payload] : rec.sent)
            n += type == NET_GAME_TURN ? 1 : 0;
        return n;
    }

    TNetGameServices saved;
    TRecorded rec;
};

// One row is the state before a single NetCycleGate call and the state expected after it. The rows
// fill the fields by position, so a new field needs its value at the same place in each row.
struct TGateCase {
    const char* name;
    std::uint8_t mode;
    // The lead is this turn minus kadr, taken as a signed difference: 11 against 10 leads by 1, 8
    // against 10 is behind by 2, and 0 against 0xFFFFFFFF still leads by 1 across the wrap.
    std::uint32_t granted;
    std::uint8_t pending;
    std::uint32_t kadr;
    std::uint8_t pause;
    std::uint8_t step;
    std::uint8_t speed;
    std::uint8_t setting;
    std::uint32_t stallsBefore;
    std::uint32_t isHost;
    // Expected:
    bool run;
    std::uint32_t kadrAfter;
    std::uint8_t speedAfter;
    int acks;
    std::uint8_t pendingAfter;
    std::uint8_t pauseAfter;
    bool unreachableShown;
};

// In mode 3 a positive lead runs one cycle, and a lead of zero or less holds it. When the lead
// reaches the turn step, a speed above the setting is pulled down towards it: with a setting of
// 53, 60 becomes 56 and 55 becomes 54. While the gate waits unpaused, the speed value climbs by 1
// and stops one below the setting: 40 becomes 41, but 52 stays. A pending grant is acknowledged in
// either case.
TEST_F(NetGameTest, CycleGateOverModeGrantLeadPauseAndStall)
{
    const TGateCase cases[] = {
        // name                      mode gr pe kadr pause step spd set stall host run kadr spd ack pend pause shown
        {"single play runs", 0, 0, 1, 7, 0, 1, 60, 53, 0, 0, true, 7, 60, 0, 1, 0, false},
        {"screens run", 1, 0, 0, 7, 0, 1, 60, 53, 0, 0, true, 7, 60, 0, 0, 0, false},
        {"starting clears a grant", 2, 5, 1, 0, 0, 1, 60, 53, 0, 0, false, 0, 60, 0, 0, 0, false},
        {"reconnecting waits", 4, 5, 1, 3, 0, 1, 60, 53, 0, 0, false, 3, 60, 0, 1, 0, false},
        {"lead 1, step 1 pulls by 4", 3, 11, 0, 10, 0, 1, 60, 53, 9, 0, true, 11, 56, 0, 0, 0, false},
        {"lead 1, step 1 pulls by 1", 3, 11, 0, 10, 0, 1, 55, 53, 0, 0, true, 11, 54, 0, 0, 0, false},
        {"at the setting nothing moves", 3, 11, 0, 10, 0, 1, 53, 53, 0, 0, true, 11, 53, 0, 0, 0, false},
        {"lead 2 under step 4 keeps speed", 3, 12, 0, 10, 0, 4, 60, 53, 0, 0, true, 11, 60, 0, 0, 0, false},
        {"lead 4 over step 4 pulls", 3, 14, 0, 10, 0, 4, 60, 53, 0, 0, true, 11, 56, 0, 0, 0, false},
        {"a pending grant is acknowledged", 3, 11, 1, 10, 0, 1, 53, 53, 0, 0, true, 11, 53, 1, 0, 0, false},
        {"acknowledged even at no lead", 3, 10, 1, 10, 0, 1, 40, 53, 0, 0, false, 10, 41, 1, 0, 0, false},
        {"no lead slows up to setting-1", 3, 10, 0, 10, 0, 1, 52, 53, 0, 0, false, 10, 52, 0, 0, 0, false},
        {"negative lead waits", 3, 8, 0, 10, 0, 1, 20, 53, 0, 0, false, 10, 21, 0, 0, 0, false},
        {"a pause arrived opens its window", 3, 10, 0, 10, 1, 1, 20, 53, 0, 0, false, 10, 20, 0, 0, 2, false},
        {"a pause does not hold a lead", 3, 11, 0, 10, 1, 1, 53, 53, 0, 0, true, 11, 53, 0, 0, 1, false},
        {"fifty stalls show nothing", 3, 10, 0, 10, 0, 1, 20, 53, 49, 0, false, 10, 21, 0, 0, 0, false},
        {"the 51st stall shows the text", 3, 10, 0, 10, 0, 1, 20, 53, 50, 0, false, 10, 21, 0, 0, 0, true},
        {"the host never shows it", 3, 10, 0, 10, 0, 1, 20, 53, 50, 1, false, 10, 21, 0, 0, 0, false},
        // A paused game is held by the pause, not lost: its window says so, not the stall text.
        {"a paused game shows no stall", 3, 10, 0, 10, 2, 1, 20, 53, 50, 0, false, 10, 20, 0, 0, 2, false},
        {"cycle counter wraps", 3, 0, 0, 0xFFFFFFFFu, 0, 1, 53, 53, 0, 0, true, 0, 53, 0, 0, 0, false},
    };
    for (const TGateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts afresh, since the gate writes to the same globals that the next row
        // sets.
        Reset();
        g_NetMode = c.mode;
        SetGrant(c.granted, c.pending);
        kadr_now = c.kadr;
        NetGameState().pause = c.pause;
        NetGameState().turnStep = c.step;
        NetGameState().grantStalls = c.stallsBefore;
        g_GameSpeed = c.speed;
        g_GameSpeedSetting = c.setting;
        g_IsHost = c.isHost;
        EXPECT_EQ(NetCycleGate(), c.run);
        EXPECT_EQ(kadr_now, c.kadrAfter);
        EXPECT_EQ(g_GameSpeed, c.speedAfter);
        EXPECT_EQ(Acks(), c.acks);
        EXPECT_EQ(Pending(), c.pendingAfter);
        EXPECT_EQ(NetGameState().pause, c.pauseAfter);
        EXPECT_EQ(!rec.texts.empty(), c.unreachableShown);
        // The gate is called once per row after a reset, so a held frame leaves exactly 1 and a
        // cycle that ran leaves 0.
        EXPECT_EQ(NetGameState().stillFrames, c.run ? 0u : 1u);
        if (c.acks != 0) {
            // The acknowledgement carries the cycle the machine stood at when it saw the grant.
            std::uint32_t cycle = 0;
            ASSERT_TRUE(ReadAcknowledge(rec.sent[0].second, cycle));
            // With turn 11 granted at cycle 10 the acknowledgement says 10, although kadr_now
            // already stands at 11 by the time of this check.
            EXPECT_EQ(cycle, c.kadr);
        }
    }
}

TEST_F(NetGameTest, PauseWindowOpensOnceAndTheResumeClosesIt)
{
    g_NetMode = 3;
    // The grant equals the cycle, so there is no lead and the gate has to wait; with a lead the
    // pause would not hold it.
    SetGrant(10, 0);
    kadr_now = 10;
    NetGameState().slotCount = 2;
    // The pause post carries only the id in its by field; the name for the window's text comes
    // from the slot with that id.
    NetGameState().slots[1].id = 900;
    NetGameState().slots[1].name = u"Alice";
    TNetPost pause;
    pause.code = NET_POST_PAUSE;
    pause.value = 1;
    pause.by = 900;
    g_NetPosts.Post(std::move(pause));
    // The first call takes the post and opens the window. The other four find the game still
    // paused and must not open it again.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(NetCycleGate());
    EXPECT_EQ(rec.pauseOpened, 1);
    // The window says who paused the game.
    EXPECT_EQ(rec.pauseText, std::u16string(GetResString(u"MP_PAUSED_BY")) + u"Alice");
    // The paused host grants nothing; its resume comes first, then the next turn.
    TNetPost resume;
    resume.code = NET_POST_PAUSE;
    resume.value = 0;
    g_NetPosts.Post(std::move(resume));
    // The resume is taken in this call, but it brings no turn: the grant is still 10 at cycle 10,
    // so the cycle waits for the next grant.
    EXPECT_FALSE(NetCycleGate());
    EXPECT_EQ(rec.pauseClosed, 1);
    SetGrant(11, 1);
    EXPECT_TRUE(NetCycleGate());
    EXPECT_EQ(kadr_now, 11u);
}

// The gate has to empty the post queue before it lets the cycle run. Otherwise an order posted
// ahead of its grant could still sit in the queue when the game collects its orders.
TEST_F(NetGameTest, OrdersPostedBeforeTheGrantAreReceivedBeforeItsCycleRuns)
{
    g_NetMode = 3;
    kadr_now = 10;
    auto order = std::make_unique<TNetData>();
    order->cycle = 12;
    order->PlayerSend = 1;
    TNetPost post;
    post.code = NET_POST_ORDER;
    post.order = std::move(order);
    g_NetPosts.Post(std::move(post));
    SetGrant(11, 1);
    ASSERT_TRUE(NetCycleGate());
    // The list comes with its ownership, so the test deletes it. A null link shows that the one
    // posted order is the whole list.
    TNetData* list = TakeReceivedMessages();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->cycle, 12u);
    EXPECT_EQ(list->link, nullptr);
    delete list;
}

// The host stamps the last cycle the leaver belongs to, and the departure is carried out on the
// one after: stamp 4999 gives 5000. The service gets the slot number 2, not the session id 101,
// and the slot is emptied.
TEST_F(NetGameTest, AnotherPlayersDepartureRunsOneCyclePastTheHostsStamp)
{
    g_NetMode = 3;
    NetGameState().slotCount = 3;
    NetGameState().slots[0].id = 100;
    NetGameState().slots[1].id = 2;
    NetGameState().slots[2].id = 101;
    NetGameState().slots[2].name = u"Leaver";
    TNetPost post;
    post.code = NET_POST_LEFT;
    post.left.id = 101;
    post.left.reason = 8;
    post.left.cycle = 4999;
    HandleNetPost(std::move(post));
    ASSERT_EQ(rec.leaves.size(), 1u);
    EXPECT_EQ(rec.leaves[0].first, 2);
    EXPECT_EQ(rec.leaves[0].second, 5000u);
    EXPECT_EQ(NetGameState().slots[2].id, 0u);
    // A removal for an id no slot holds changes nothing.
    TNetPost unknown;
    unknown.code = NET_POST_LEFT;
    unknown.left.id = 999;
    HandleNetPost(std::move(unknown));
    EXPECT_EQ(rec.leaves.size(), 1u);
}

// The sequence is built from the player, the cycle and a count of sends. The second order at cycle
// 4 has count 1, and ResetNetSendCount takes the third back to 0 with the cycle unchanged.
TEST_F(NetGameTest, SentOrdersCarryTheCycleAndTheSequenceOfTheMachine)
{
    TNetData order;
    g_NetMode = 2;
    NetSendCommand(&order);
    EXPECT_TRUE(rec.sent.empty()) << "orders go out only in a running game";
    TNetGameServices& s = NetGameServices();
    std::vector<TNetData> sent;
    // SetUp leaves this service alone, so the test supplies it. Each order is copied, because the
    // reference may name the same object on all three sends.
    s.sendOrder = [&](const TNetData& o) {
        sent.push_back(o);
        return true;
    };
    g_NetMode = 3;
    kadr_now = 4;
    NetSendCommand(&order);
    NetSendCommand(&order);
    ResetNetSendCount();
    NetSendCommand(&order);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].cycle, 4u);
    EXPECT_EQ(sent[1].sequence, OrderSequence(MyPlayer, 4, 1));
    EXPECT_EQ(sent[2].sequence, OrderSequence(MyPlayer, 4, 0));
}

TEST_F(NetGameTest, PauseRequestsFollowThePauseState)
{
    // Before the game runs there is nothing to pause: the request is not even sent.
    for (std::uint8_t mode : {0, 1, 2, 4}) {
        g_NetMode = mode;
        NetGameState().pause = NET_PAUSE_NONE;
        NetSendState14();
        EXPECT_TRUE(rec.sent.empty()) << int(mode);
    }
    g_NetMode = 3;
    // Pause state on the left, the flag expected in the request on the right, with -1 for no
    // request. From state 0 it asks for a pause (1), from state 2 for the resume (0); in states 1
    // and 3 it stays silent.
    const std::pair<std::uint8_t, int> table[] = {{0, 1}, {1, -1}, {2, 0}, {3, -1}};
    for (const auto& [state, flag] : table) {
        rec.sent.clear();
        NetGameState().pause = state;
        NetSendState14();
        if (flag < 0) {
            EXPECT_TRUE(rec.sent.empty()) << int(state);
            continue;
        }
        ASSERT_EQ(rec.sent.size(), 1u);
        // Starts at a value that is neither flag, so a reader that leaves it untouched cannot
        // pass.
        std::uint8_t value = 9;
        ASSERT_TRUE(ReadPause(rec.sent[0].second, value));
        EXPECT_EQ(value, flag);
    }
}

// Builds a slot table from ids alone: 0 is an empty slot, 1 to 8 a computer player, anything above
// a person. So {100, 2, 0} gives the states 5, 2 and 0. The first slot carries the host flag, and
// slots past the list stay zeroed. The list must not be longer than NET_MAX_PLAYERS.
std::array<TNetLobbySlot, NET_MAX_PLAYERS> Slots(std::initializer_list<std::uint32_t> ids)
{
    std::array<TNetLobbySlot, NET_MAX_PLAYERS> slots{};
    std::size_t i = 0;
    for (std::uint32_t id : ids) {
        slots[i].id = id;
        slots[i].state = id == 0 ? 0 : id <= 8 ? 2 : 5;
        slots[i].isHost = i == 0 ? 1 : 0;
        ++i;
    }
    return slots;
}

// Each machine runs the election alone on its own table, so the result may rest only on what the
// tables share: the ids and their order. The asker's slot is emptied and the last person left
// wins, or -1 if only computer players remain. The expected count takes in computer players: {100,
// 2, 101, 0, 3, 102, 4, 5} without 100 leaves six occupied slots, and slot 5 hosts.
TEST(ElectNewHost, TheLastSlotHoldingAPersonHostsWhateverTheLocalFlags)
{
    struct TCase {
        const char* name;
        std::initializer_list<std::uint32_t> ids;
        std::uint32_t asker;
        int newHost;
        int askerSlot;
        int expected;
    } cases[] = {
        {"persons only", {100, 101, 102, 103}, 100, 3, 0, 3},
        {"a computer last", {100, 101, 102, 3}, 100, 2, 0, 3},
        {"mixed with a gap", {100, 2, 101, 0, 3, 102, 4, 5}, 100, 5, 0, 6},
        {"the asker is the last person", {100, 101, 3}, 101, 0, 1, 2},
        {"computers only left", {100, 1, 2}, 100, -1, 0, 2},
        {"an asker no slot holds", {100, 101}, 555, 1, -1, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto slots = Slots(c.ids);
        const auto count = static_cast<std::uint8_t>(c.ids.size());
        // Another machine's table differs only in what is local: which slot is its own, and its
        // is-host flags.
        auto other = slots;
        for (auto& s : other) {
            if (s.id > 8)
                s.state = 4;
            s.isHost = 0;
        }
        const TNetElection e = ElectNewHost(slots, count, c.asker);
        const TNetElection f = ElectNewHost(other, count, c.asker);
        EXPECT_EQ(e.newHost, c.newHost);
        EXPECT_EQ(e.asker, c.askerSlot);
        EXPECT_EQ(e.expected, c.expected);
        EXPECT_EQ(f.newHost, e.newHost);
        EXPECT_EQ(f.expected, e.expected);
        // The whole table is checked, not only the first count slots: the winner alone carries the
        // flag, and with newHost at -1 nobody does.
        for (std::size_t i = 0; i < slots.size(); ++i) {
            EXPECT_EQ(slots[i].isHost, static_cast<int>(i) == c.newHost ? 1 : 0);
            EXPECT_EQ(slots[i].isHost, other[i].isHost);
        }
        // An asker that no slot holds has index -1, so there is no slot to look at.
        if (c.askerSlot >= 0)
            EXPECT_EQ(slots[static_cast<std::size_t>(c.askerSlot)].id, 0u);
    }
}

TEST(ElectNewHost, TheResumedHostsRosterIsThePersonsLeftAtTheirOwnNumbers)
{
    // The leaving host at 0, a gap a departed person left at 3, computer players at 1 and 4, and a
    // person beyond the table's count that is no player of this game.
    auto slots = Slots({100, 2, 101, 0, 3, 102, 103});
    for (std::size_t i = 0; i < slots.size(); ++i)
        slots[i].name = std::u16string(u"P") + static_cast<char16_t>(u'0' + i);
    // The election has to come first: it empties slot 0, which keeps the leaving host out of the
    // roster. Count 6 then cuts off the person at index 6.
    ElectNewHost(slots, 6, 100);
    const std::vector<TResumedPlayer> roster = ResumedRoster(slots, 6);
    ASSERT_EQ(roster.size(), 2u);
    EXPECT_EQ(roster[0].name, u"P2");
    EXPECT_EQ(roster[0].slot, 2);
    EXPECT_EQ(roster[1].name, u"P5");
    EXPECT_EQ(roster[1].slot, 5);
    // A count beyond the table reads the table only.
    EXPECT_EQ(ResumedRoster(slots, 255).size(), 3u);
}

TEST_F(NetGameTest, TheElectedMachineStartsAHostThatKnowsTheGamesPersons)
{
    // The fixture does not restore these three globals, so the test keeps copies and writes them
    // back at its end.
    const TSessionConfig savedConfig = g_NetSessionConfig;
    const TNetGameSetup savedGame = g_NetGame;
    const std::uint8_t savedPlayer = MyPlayer;
    g_NetSessionConfig = sessiontest::LoopbackConfig();
    g_NetGame = {};
    g_NetGame.profile = {u"P3", 0, u"127.0.0.1", 0};
    g_NetGame.sessionName = u"Hills";
    int left = 0;
    NetGameServices().leaveGame = [&left] { ++left; };
    // The leaving host held 0, a computer player 2; this machine holds 3, the last person's slot.
    TNetGameState& st = NetGameState();
    const std::uint32_t ids[] = {100, 101, 2, 102};
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        st.slots[i].id = ids[i];
        st.slots[i].name = std::u16string(u"P") + static_cast<char16_t>(u'0' + i);
    }
    st.slots[0].isHost = 1;
    st.slotCount = 4;
    // Slot 3 holds the last person, so the election picks this very machine, and the reconnect
    // starts a server here instead of searching for one.
    MyPlayer = 3;
    g_NetMode = 3;
    {
        std::lock_guard lock(g_csNet);
        g_MigrateInfo = {};
        g_MigrateInfo.reason = NET_LEFT_HAND_OVER;
        // The number left once the asker 100 is gone: 101, the computer player 2 and 102.
        g_MigrateInfo.players = 3;
        g_MigrateInfo.step = 1;
        g_MigrateInfo.askerId = 100;
        g_MigrateInfo.sessionValue = 77;
    }
    ReconnectToNewHost();
    // The server already exists when ReconnectToNewHost returns, so no waiting is needed. Its
    // roster holds this machine's own person, P3, beside P1, each at the old slot number; the
    // leaving host and the computer player are not in it.
    TServer* server = g_pServer.load();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->Phase(), NET_PHASE_RESUMED);
    const std::vector<TResumedPlayer> roster = server->Roster();
    ASSERT_EQ(roster.size(), 2u);
    EXPECT_EQ(roster[0].name, u"P1");
    EXPECT_EQ(roster[0].slot, 1);
    EXPECT_EQ(roster[1].name, u"P3");
    EXPECT_EQ(roster[1].slot, 3);
    // The reconnect ends with the session; its next step sees the client gone.
    ShutdownNetSession();
    NetReconnectStep(0);
    EXPECT_EQ(left, 1);
    MyPlayer = savedPlayer;
    g_NetGame = savedGame;
    g_NetSessionConfig = savedConfig;
    {
        std::lock_guard lock(g_csNet);
        g_MigrateInfo = {};
    }
}

// Persons are counted with the host included, so {100, 1, 2} has just one and nobody to take over.
// Computer players and emptied slots do not count.
TEST_F(NetGameTest, ALeavingHostHandsOverOnlyWithTwoPersonsInARunningGame)
{
    struct TCase {
        const char* name;
        std::uint8_t mode;
        std::uint32_t isHost;
        std::initializer_list<std::uint32_t> ids;
        std::uint32_t result;
    } cases[] = {
        {"no network", 0, 1, {100, 101}, 0},
        {"two persons, hosting", 3, 1, {100, 101}, 1},
        {"two persons and computers", 3, 1, {100, 1, 101, 2}, 1},
        {"one person and computers", 3, 1, {100, 1, 2}, 0},
        {"not hosting", 3, 0, {100, 101, 102}, 0},
        {"a departed person does not count", 3, 1, {100, 0, 1}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        rec.sent.clear();
        g_NetMode = c.mode;
        g_IsHost = c.isHost;
        NetGameState().slots = Slots(c.ids);
        NetGameState().slotCount = static_cast<std::uint8_t>(c.ids.size());
        EXPECT_EQ(NetCheckEnoughPlayers(), c.result);
        // The result doubles as the expected number of messages: 1 comes with a single hand-over
        // request, 0 with none.
        EXPECT_EQ(rec.sent.size(), c.result);
        if (c.result != 0)
            EXPECT_EQ(rec.sent[0].first, NET_GAME_HAND_OVER);
    }
    // Outside a running game the session is simply closed.
    g_NetMode = 1;
    EXPECT_EQ(NetCheckEnoughPlayers(), 0u);
    // The call itself takes the mode from 1 to 0.
    EXPECT_EQ(g_NetMode.load(), 0);
}

} // namespace

namespace {

TEST_F(NetGameTest, ALostHostIsReplacedAndAFailedReconnectEndsBoundedWithTheFatalText)
{
    int left = 0;
    NetGameServices().leaveGame = [&left] { ++left; };
    // Three persons and a computer player; this machine holds slot 1, the host slot 0. The host
    // is lost without handing over: slot 3 is elected, and nobody hosts there.
    g_NetMode = 3;
    // Slot 1 is this machine and slot 3 wins the election, so it has to connect to another machine
    // rather than host.
    MyPlayer = 1;
    TNetGameState& st = NetGameState();
    st.slots = Slots({100, 101, 2, 102});
    st.slots[0].isHost = 1;
    st.slotCount = 4;
    st.slots[3].name = u"Carl";
    g_NetGame = {};
    // Loopback, at a port nobody listens on.
    g_NetGame.profile = {u"Me", 1, u"127.0.0.1", 9};
    g_NetGame.sessionValue = 77;
    TNetPost lost;
    lost.code = NET_POST_LEFT;
    // The notice names this machine's own id and sets own, because it was its own connection that
    // ended. The slot emptied for it is still the host's, slot 0, not slot 1.
    lost.left.id = 101;
    lost.left.own = 1;
    lost.left.reason = NET_LEFT_CONNECTION_LOST;
    HandleNetPost(std::move(lost));
    EXPECT_EQ(g_NetMode.load(), 4) << "the persons left reconnect";
    EXPECT_EQ(st.slots[0].id, 0u);
    EXPECT_EQ(st.slots[3].isHost, 1);
    EXPECT_EQ(st.pendingLeaver, 0) << "the lost host's player leaves once the new host grants";
    EXPECT_EQ(g_IsHost, 0u);
    // The search is bounded: past its limit the reconnect gives up, whatever the clock said before.
    NetReconnectStep(1000);
    EXPECT_EQ(g_NetMode.load(), 4);
    // The limit runs from the first step at 1000, and reaching it exactly is enough to give up.
    NetReconnectStep(1000 + NET_RECONNECT_SEARCH_MS);
    EXPECT_EQ(g_NetMode.load(), 0);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(g_pClient.load(), nullptr);
    // Other texts may be shown along the way, so the whole record is searched rather than its last
    // entry.
    bool fatal = false;
    for (const auto& t : rec.texts)
        fatal = fatal || t == u"Fatal error. Cannot connect to new server.";
    EXPECT_TRUE(fatal);
    MyPlayer = 0;
}

} // namespace

} // namespace net_game_test
