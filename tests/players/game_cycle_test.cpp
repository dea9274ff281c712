// The lock-step queue and the game cycle: when records run, in which order, what happens to those
// that cannot run, the turn order of people and computer players, and the per-cycle budgets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/game_folder_fixture.h"
#include "core/random_table.h"
#include "net/net_events.h"
#include "world/players/command.h"
#include "world/players/game_cycle.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"

namespace game_cycle_test {

namespace {

// These ids get their meaning from the executeCommand stub in SetUp; the game's own command code
// does not run in these tests.
constexpr std::uint8_t kNone = 2;     // a command that does nothing
constexpr std::uint8_t kKill = 12;    // kills the acting player
constexpr std::uint8_t kRequeue = 13; // puts itself back once, for the next cycle

// Replaces the services of the game cycle with stubs that write what they are asked to do into the
// public vectors. A test fills the queues or incoming, advances the game with Run, and compares
// ran, sent, walked or netMessages with what it expects.
class GameCycleTest : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        m_Saved = GameCycleServices();
        TGameCycleServices& s = GameCycleServices();
        s.isNetGame = [this] { return net; };
        s.isNetConnected = [this] { return net; };
        // In a network game the gate advances the cycle number, so the first Run after a reset
        // handles cycle 1. It always opens, so these tests do not cover waiting for other
        // machines.
        s.netCycleGate = [this] {
            if (net)
                ++kadr_now;
            return true;
        };
        s.netSendCommand = [this](TNetData* m) { sent.push_back(*m); };
        s.takeReceivedMessages = [this] {
            TNetData* head = nullptr;
            // The list is built from the last message to the first, each new node going in front,
            // so the head is incoming[0] and arrival order is kept. The nodes are new copies left
            // to the caller, and clearing incoming delivers each message once. With nothing
            // waiting the result is null.
            for (auto it = incoming.rbegin(); it != incoming.rend(); ++it) {
                auto* m = new TNetData(*it);
                m->link = head;
                head = m;
            }
            incoming.clear();
            return head;
        };
        s.handleNetMessage = [this](THeapItem& item) { netMessages.push_back(item.params[0]); };
        s.sendBlocked = [] { return false; };
        // Each execution is logged as cycle:player:id, so "3:0:40" means command 40 of player 0 in
        // cycle 3. The stub returns true only when it has put the item back in a queue itself, and
        // the item must then stay alive.
        s.executeCommand = [this](THeapItem* item) {
            ran.push_back(std::to_string(Cycle()) + ":" + std::to_string(g_ActingPlayer) + ":" +
                          std::to_string(item->id));
            if (item->id == kKill)
                g_Strateg[g_ActingPlayer]->Dead = 1;
            // The flag marks an item that has already gone round once, so the second run returns
            // false and the item is finished.
            if (item->id == kRequeue && item->flag == 0) {
                item->flag = 1;
                // The cycle is moved on because a network game drops a record whose cycle has
                // passed.
                item->cikl = kadr_now + 1;
                g_Strateg[g_ActingPlayer]->AddCommand(item);
                return true;
            }
            return false;
        };
        s.strategDead = [](TStrateg* p) { p->Dead = 1; };
        s.groupManagerUpdate = [](TStrateg*) {};
        s.computerStep = [](TStrateg*) {};
        s.missionOver = [](std::uint8_t) { return false; };
        s.marketTick = [](std::uint8_t) {};
        s.cycleUpdates = [] {};
        s.refreshTargetUnits = [] {};
        s.refreshTargetHouses = [] {};
        s.unitWalk = [this](TTurnList& turn) { walked.push_back(turn.owner->Number); };
        ResetWorld();
    }
    // A fresh game for the next case: no players, an empty global heap, cycle 0.
    void ResetWorld()
    {
        ClearGlobalHeap();
        ResetGameCycle();
        kadr_now = 0;
        g_FrameCounter = 0;
        // Tests change MyPlayer to act as another machine, so each fresh game goes back to player
        // 0.
        MyPlayer = 0;
        incoming.clear();
        sent.clear();
        netMessages.clear();
        ran.clear();
        walked.clear();
    }
    void TearDown() override
    {
        ClearGlobalHeap();
        // The stubs capture this fixture, so leaving them installed would let later code call into
        // a destroyed object.
        GameCycleServices() = m_Saved;
        kadr_now = 0;
        g_FrameCounter = 0;
        GameFolderTest::TearDown();
    }

    // A network game counts by kadr_now, which the gate stub advances; single play counts by
    // g_FrameCounter. The log in ran uses whichever applies.
    std::uint32_t Cycle() const { return net ? kadr_now : g_FrameCounter; }

    // Players with the given kinds; each gets one live unit so that no turn ends it.
    void MakePlayers(const std::vector<std::uint8_t>& kinds)
    {
        for (std::uint8_t kind : kinds) {
            auto* p = new TStrateg;
            // The number is the count of players so far, so it equals the index in g_Strateg, and
            // the position in kinds gives the player number after a reset.
            p->Number = static_cast<std::uint8_t>(g_wNumPlayer);
            p->Kind = kind;
            p->FirstUnit = new TUnit(0, 0);
            p->FirstUnit->Player = p->Number;
            g_Strateg[g_wNumPlayer++] = p;
        }
    }
    // The record is not in any queue yet; the caller has to hand it to one, which then takes care
    // of it.
    static THeapItem* Local(std::uint8_t id, std::uint32_t cycle)
    {
        THeapItem* item = NewCommand(COMMAND_CLASS_GAME, id, 0.0f, 0.0f);
        item->cikl = cycle;
        return item;
    }
    // The sequence decides the order among received records of the same cycle, so tests choose it
    // apart from the arrival order.
    static TNetData Received(std::uint8_t player, std::uint32_t cycle, std::uint16_t sequence, std::uint8_t id)
    {
        TNetData m;
        m.PlayerSend = player;
        m.cycle = cycle;
        m.sequence = sequence;
        m.commandClass = COMMAND_CLASS_GAME;
        m.id = id;
        return m;
    }
    void Run(int cycles)
    {
        for (int i = 0; i < cycles; ++i)
            NetworkFrame();
    }

public:
    // The stubs read this flag at each call, so a test can switch between network and single play
    // without installing them again.
    bool net = false;
    std::vector<TNetData> incoming;
    std::vector<TNetData> sent;
    std::vector<std::uint32_t> netMessages;
    std::vector<std::string> ran;
    std::vector<int> walked;

private:
    TGameCycleServices m_Saved;
};

TEST_F(GameCycleTest, RecordsRunAtTheirCycleInTheAgreedOrder)
{
    const struct {
        const char* name;
        bool net;
        std::vector<std::uint8_t> kinds;
        std::function<void(GameCycleTest&)> setup;
        int cycles;
        std::vector<std::string> ran;
    } cases[] = {
        {"a received record waits for its cycle", true, {4},
         [](GameCycleTest& t) { t.incoming = {Received(0, 3, 1000, 40)}; }, 5, {"3:0:40"}},
        {"same-cycle records run by sequence whatever their arrival", true, {4},
         [](GameCycleTest& t) {
             // Records 40, 41 and 42 arrive with sequences 3000, 1000 and 2000 and so run as 41,
             // 42, 40. Record 43 has the highest sequence but runs first, since its cycle is
             // earlier: cycle goes before sequence.
             t.incoming = {Received(0, 2, 3000, 40), Received(0, 2, 1000, 41), Received(0, 2, 2000, 42),
                           Received(0, 1, 9000, 43)};
         },
         3, {"1:0:43", "2:0:41", "2:0:42", "2:0:40"}},
        {"local records keep their order behind received ones", true, {4},
         [](GameCycleTest& t) {
             // The local records enter the queue first, yet they run after both received ones of
             // the same cycle and keep the order in which they were added.
             g_Strateg[0]->AddCommand(Local(20, 2));
             g_Strateg[0]->AddCommand(Local(21, 2));
             t.incoming = {Received(0, 2, 5, 30), Received(0, 2, 1, 31)};
         },
         3, {"2:0:31", "2:0:30", "2:0:20", "2:0:21"}},
        {"a record put back during a turn runs in the next turn", false, {4},
         [](GameCycleTest&) { g_Strateg[0]->AddCommand(Local(kRequeue, 0)); }, 3, {"1:0:13", "2:0:13"}},
        {"single play runs every record when found, whatever its cycle", false, {4},
         [](GameCycleTest&) {
             // Cycle 90 is far ahead and cycle 0 has passed, but in single play both run in the
             // first cycle, in queue order.
             g_Strateg[0]->AddCommand(Local(50, 90));
             g_Strateg[0]->AddCommand(Local(51, 0));
         },
         2, {"1:0:50", "1:0:51"}},
        {"records behind a killing command do not run", false, {4, 1},
         [](GameCycleTest&) {
             for (std::uint8_t id : {kNone, kKill, kNone, kRequeue})
                 g_Strateg[0]->AddCommand(Local(id, 0));
             // The other player's record shows that the kill ends only the killed player's turn:
             // player 1 still acts in the same cycle.
             g_Strateg[1]->AddCommand(Local(kNone, 0));
         },
         3, {"1:0:2", "1:0:12", "1:1:2"}},
        {"people first by number, then computer players", false, {1, 4, 5},
         [](GameCycleTest&) {
             // Player 0 has kind 1 and is the computer player here, so players 1 and 2 go before
             // it despite its lower number.
             for (int p = 0; p < 3; ++p)
                 g_Strateg[p]->AddCommand(Local(kNone, 0));
         },
         1, {"1:1:2", "1:2:2", "1:0:2"}},
        {"a record of a passed cycle is dropped", true, {4},
         [](GameCycleTest&) { g_Strateg[0]->AddCommand(Local(60, 0)); }, 3, {}},
    };
    for (const auto& c : cases) {
        ResetWorld();
        net = c.net;
        // The players must exist before the setup runs, because the setups add records directly to
        // their queues.
        MakePlayers(c.kinds);
        c.setup(*this);
        Run(c.cycles);
        EXPECT_EQ(ran, c.ran) << c.name;
    }
}

TEST_F(GameCycleTest, APassedRecordIsLoggedOnceAndAKilledPlayersRecordsAreFreed)
{
    net = true;
    MakePlayers({4});
    // Cycle 0 has passed by the time the queue first runs in cycle 1. Running five cycles would
    // repeat the log line if the record stayed queued.
    g_Strateg[0]->AddCommand(Local(60, 0));
    Run(5);
    const std::string log = Log();
    // Equal first and last positions mean at most one occurrence; they are equal as well when the
    // text is absent, which the next check rules out.
    EXPECT_EQ(log.find("a record of a past cycle is dropped"), log.rfind("a record of a past cycle is dropped"));
    EXPECT_NE(log.find("a record of a past cycle is dropped"), std::string::npos);
    EXPECT_EQ(g_Strateg[0]->HeapCount, 0u);
    // A player killed by its own command keeps nothing queued (the sanitiser checks the frees).
    net = false;
    for (std::uint8_t id : {kKill, kNone, kNone})
        g_Strateg[0]->AddCommand(Local(id, 0));
    Run(1);
    EXPECT_EQ(g_Strateg[0]->Dead, 1);
    EXPECT_EQ(g_Strateg[0]->HeapCount, 0u);
    EXPECT_EQ(g_Strateg[0]->HeapHead, nullptr);
}

// What the main thread puts in the queues during a turn joins them when the turn ends, in the order
// it was put, behind what another thread added meanwhile, and before the next player's turn; a
// record cleared during the turn frees what was put in its queue along.
TEST_F(GameCycleTest, RecordsPutInQueuesDuringATurnJoinThemInTheirOrderWhenItEnds)
{
    MakePlayers({4, 4, 4});
    std::uint32_t queuedDuringTurn = 0;
    // This stub replaces the fixture's for one test and leaves the cycle out of its log entries.
    GameCycleServices().executeCommand = [&](THeapItem* item) {
        ran.push_back(std::to_string(g_ActingPlayer) + ":" + std::to_string(item->id));
        if (item->id == 70) {
            TStrateg& me = *g_Strateg[0];
            me.AddCommand(item);
            g_Strateg[1]->AddCommand(Local(71, 0));
            me.AddCommand(Local(72, 0));
            // An add from another thread goes straight into the queue during the turn, and the
            // join makes sure it has happened before the count is read. So the count is 1 although
            // records 70 and 72 were put in as well.
            std::thread([&me] { me.AddCommand(Local(73, 0)); }).join();
            g_Strateg[1]->AddCommand(Local(74, 0));
            g_Strateg[2]->AddCommand(Local(76, 0));
            queuedDuringTurn = me.HeapCount;
            // Clearing player 2 also drops record 76, which is still waiting for the turn to end,
            // so it does not run and that queue ends empty.
            g_Strateg[2]->Clear();
            return true;
        }
        return false;
    };
    g_Strateg[0]->AddCommand(Local(70, 0));
    Run(1);
    EXPECT_EQ(queuedDuringTurn, 1u);
    // Records 71 and 74 joined player 1's queue when player 0's turn ended, early enough for
    // player 1 to run them in the same cycle.
    EXPECT_EQ(ran, (std::vector<std::string>{"0:70", "1:71", "1:74"}));
    std::vector<int> queued;
    for (const THeapItem* item = g_Strateg[0]->HeapHead; item != nullptr; item = item->next)
        queued.push_back(item->id);
    // Record 73 was already in the queue when the turn ended; 70 and 72 then joined behind it in
    // the order they were put.
    EXPECT_EQ(queued, (std::vector<int>{73, 70, 72}));
    EXPECT_EQ(g_Strateg[0]->HeapCount, 3u);
    EXPECT_EQ(g_Strateg[1]->HeapCount, 0u);
    EXPECT_EQ(g_Strateg[2]->HeapCount, 0u);
    EXPECT_EQ(g_Strateg[2]->HeapHead, nullptr);
    // Outside a turn every add goes straight to the queue.
    g_Strateg[1]->AddCommand(Local(77, 0));
    EXPECT_EQ(g_Strateg[1]->HeapCount, 1u);
    ran.clear();
    GameCycleServices().executeCommand = [&](THeapItem* item) {
        ran.push_back(std::to_string(g_ActingPlayer) + ":" + std::to_string(item->id));
        return false;
    };
    Run(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"0:73", "0:70", "0:72", "1:77"}));
}

TEST_F(GameCycleTest, TheTurnEndsWithTheUnitWalkOfLivePlayersOnly)
{
    MakePlayers({1, 4, 4});
    g_Strateg[2]->Dead = 1;
    Run(1);
    // Player 2 is dead and takes no walk. Player 0 is the computer player, so its walk follows
    // player 1's, in the same order as the commands.
    EXPECT_EQ(walked, (std::vector<int>{1, 0}));
}

TEST_F(GameCycleTest, MessagesFromUnknownSendersAreDroppedAndTheRestQueued)
{
    net = true;
    MakePlayers({4, 5});
    // With two players the valid senders are 0 and 1. Sender 2 checks the exact boundary and 7
    // lies well past it.
    incoming = {Received(7, 4, 1, 70), Received(1, 4, 2, 71), Received(2, 4, 3, 72)};
    kadr_now = 1;
    // The result and g_ReceivedTotal count all that arrived, including the two dropped messages.
    EXPECT_EQ(ReceiveNetCommands(), 3);
    EXPECT_TRUE(Logged("NetData->PlayerSend>=g_wNumPlayer"));
    EXPECT_EQ(g_Strateg[1]->HeapCount, 1u);
    EXPECT_EQ(g_Strateg[0]->HeapCount, 0u);
    EXPECT_EQ(g_ReceivedTotal, 3u);
    incoming = {Received(0, 0, 1, 73)};
    ReceiveNetCommands();
    EXPECT_TRUE(Logged("!!!!!!!Message from previous cadr!!!!!!!"));
}

TEST_F(GameCycleTest, SendCommandQueuesOnlyInANetworkGameAndSendsWhenTheQueueRuns)
{
    MakePlayers({4, 5});
    // Single play: freed at once (the sanitiser checks it), nothing queued.
    SendCommand(NewNetData(COMMAND_CLASS_GAME, 32));
    EXPECT_EQ(g_Strateg[0]->HeapCount, 0u);
    net = true;
    TNetData* m = NewNetData(COMMAND_CLASS_GAME, 32);
    // There is no player 9, so this message must not reach a queue; only the next one, for player
    // 1, does.
    m->PlayerSend = 9;
    SendCommand(m);
    m = NewNetData(COMMAND_CLASS_GAME, 33);
    m->PlayerSend = 1;
    // A negative coordinate checks that the sign survives the way through the queued record and
    // back into a message.
    m->x = -7;
    SendCommand(m);
    EXPECT_EQ(g_Strateg[1]->HeapCount, 1u);
    EXPECT_EQ(g_Strateg[1]->HeapHead->kind, HEAP_KIND_OUTGOING);
    kadr_now = 4;
    // ExecuteHeap is called directly here rather than through a frame, so the test names the
    // acting player itself.
    g_ActingPlayer = 1;
    ExecuteHeap(g_Strateg[1]);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 33);
    EXPECT_EQ(sent[0].x, -7);
    EXPECT_EQ(g_Strateg[1]->HeapCount, 0u);
    EXPECT_TRUE(ran.empty()) << "an outgoing record is sent, not executed";
}

TEST_F(GameCycleTest, TheGlobalHeapRunsItsRecordsAtTheirCycleAndMovesLateOnesOn)
{
    kadr_now = 5;
    THeapItem* due = Local(COMMAND_ID_NET_MESSAGE, 5);
    due->params[0] = 77;
    AddToGlobalHeap(due);
    // This record is two cycles late. It does not run in this pass but is logged and moved to
    // cycle 6, one past the current 5, while the record for cycle 9 stays as it is.
    AddToGlobalHeap(Local(COMMAND_ID_NET_MESSAGE, 3));
    AddToGlobalHeap(Local(COMMAND_ID_NET_MESSAGE, 9));
    GlobalHeapExecute();
    EXPECT_EQ(netMessages, (std::vector<std::uint32_t>{77}));
    EXPECT_TRUE(Logged("Item->cikl<kadr_now in GlobalHeapExecute"));
    std::vector<std::uint32_t> cycles;
    ForEachGlobalHeapItem([&cycles](const THeapItem& item) { cycles.push_back(item.cikl); });
    EXPECT_EQ(cycles, (std::vector<std::uint32_t>{6, 9}));
}

TEST_F(GameCycleTest, ThePathBudgetFollowsThePreviousCyclesLoad)
{
    // The cases sit on both sides of each step: up to 100 moves give a budget of 20, 101 to 300
    // give 40, and anything above gives 100. The count starts again from 0 after each call, so a
    // budget reflects one cycle's load.
    const struct {
        std::uint32_t moves;
        std::uint16_t budget;
    } cases[] = {{0, 20}, {100, 20}, {101, 40}, {300, 40}, {301, 100}, {5000, 100}};
    for (const auto& c : cases) {
        g_PathMoveCount = c.moves;
        FrameHousekeeping();
        EXPECT_EQ(g_PathBudget, c.budget) << c.moves;
        EXPECT_EQ(g_PathMoveCount, 0u);
    }
    g_GroupOrdersUsed = 5;
    FrameHousekeeping();
    EXPECT_EQ(g_GroupOrderBudget, 1) << "the group budget stays 1";
}

TEST_F(GameCycleTest, TheLowestLivePlayerTakesTheSyncSnapshotEveryTenthCycle)
{
    net = true;
    MakePlayers({4, 5});
    // With player 0 dead, player 1 is the lowest live player, and MyPlayer below makes this
    // machine the one that speaks for it.
    g_Strateg[0]->Dead = 1;
    MyPlayer = 1; // this machine owns player 1
    g_RandIndex = 1234;
    kadr_now = 9;
    Run(1); // cycle 10
    EXPECT_EQ(g_FrameCounter, 10u) << "a network game's frame counter is the cycle";
    EXPECT_EQ(g_SyncSnapshot, 1234);
    ASSERT_EQ(sent.size(), 1u) << "command 59 went out in player 1's turn";
    EXPECT_EQ(sent[0].id, COMMAND_ID_SYNC);
    EXPECT_EQ(sent[0].PlayerSend, 1);
    EXPECT_EQ(sent[0].params[0], 1234u);
    // The next cycle is 11, so the changed index must not reach the snapshot.
    g_RandIndex = 99;
    Run(1);
    EXPECT_EQ(g_SyncSnapshot, 1234) << "only every tenth cycle";
    MyPlayer = 0;
}

TEST_F(GameCycleTest, OnlyTheMachineOwningTheLowestPlayerSendsItsSync)
{
    net = true;
    MakePlayers({4, 5});
    for (const std::uint8_t me : {0, 1}) {
        MyPlayer = me;
        sent.clear();
        // The gate adds one, so the two rounds run cycles 20 and 30. Both are due for a sync, and
        // the number of messages then depends on MyPlayer alone.
        kadr_now = 19 + 10 * me;
        Run(1);
        // Player 0 is the lowest live player: the host refuses an order for a player of another
        // machine, so only player 0's own machine speaks for it.
        EXPECT_EQ(sent.size(), me == 0 ? 1u : 0u) << int(me);
    }
    MyPlayer = 0;
}

} // namespace

} // namespace game_cycle_test
