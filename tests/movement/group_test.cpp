#include "world/movement/group.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "core/random_table.h"
#include "movement/path_world.h"
#include "net/net_events.h"
#include "support/unit_walker.h"
#include "world/combat/house_events.h"
#include "world/combat/unit_events.h"
#include "world/combat/work_states.h"
#include "world/movement/group_orders.h"
#include "world/movement/word_list.h"
#include "world/players/command.h"
#include "world/players/game_cycle.h"
#include "world/players/player_saves.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit_lists.h"

namespace group_test {

namespace {

using pathtest::PathWorld;
using testworld::CellCentre;

constexpr std::uint16_t kMortar = 8; // the sample's mortar: unit kind 10

// Groups live beside the world; each test starts and ends without any.
class GroupWorld : public PathWorld {
public:
    GroupWorld(std::uint16_t w = 40, std::uint16_t h = 80) : PathWorld(w, h)
    {
        InitGroups();
        g_GroupOrderBudget = 1;
        g_GroupOrdersUsed = 0;
    }
    ~GroupWorld()
    {
        FreeGroups();
        FreeHeapList(Player(0)->TakeCommands());
        g_GroupOrdersUsed = 0;
    }
    std::vector<TUnit*> Riflemen(std::int32_t x0, std::int32_t y0, int count, int perRow)
    {
        std::vector<TUnit*> units;
        for (int i = 0; i < count; ++i) {
            TUnit* u = AddUnit(0, testworld::kRifleman, x0 + i % perRow, y0 + 2 * (i / perRow));
            u->Work = UNIT_NO_WORK;
            units.push_back(u);
        }
        return units;
    }
    static TGroup* Form(const std::vector<TUnit*>& units, std::uint8_t columns = 0, std::uint8_t kind = 1)
    {
        TGroup* g = NewGroup(0);
        g_GroupOrdersUsed = 0;
        g->FormGroup(units.data(), static_cast<std::uint16_t>(units.size()), kind, 0, columns, 0, 0, 0, 255, 65535, 1);
        return g;
    }
};

TEST(WordList, FreshAndClearedListsAreEmpty)
{
    TWordList list;
    std::uint16_t count = 7;
    EXPECT_EQ(list.GetData(&count), nullptr);
    EXPECT_EQ(count, 0);
    list.Clear();
    EXPECT_EQ(list.GetData(&count), nullptr);
    // The values are numbers, not pointers: clearing frees the array only.
    const std::uint16_t values[3] = {1, 0xFFFF, 42};
    list.Assign(values, 3);
    const std::uint16_t* data = list.GetData(&count);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(data[1], 0xFFFF);
    list.Clear();
    EXPECT_EQ(list.GetData(&count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(Group, FormationsOfAnySizeStayOnTheMapWithAtLeastOneColumn)
{
    struct Case {
        int count;
        std::uint8_t kind;
        std::uint8_t columns;
        std::uint16_t capacity;
    };
    // 4,000 units would need 267 columns: the count is held to a byte's range instead of wrapping.
    const Case cases[] = {{1, 1, 1, 100}, {15, 1, 2, 100}, {16, 1, 2, 100}, {16, 2, 10, 100}, {200, 1, 14, 300},
                          {250, 1, 17, 300}, {4000, 1, 255, 4100}};
    for (const Case& c : cases) {
        GroupWorld w(120, 240);
        TGroup* g = GroupWorld::Form(w.Riflemen(30, 60, c.count, 60), 0, c.kind);
        SCOPED_TRACE(c.count);
        EXPECT_EQ(g->DisbandedFlag(), 0);
        EXPECT_EQ(g->Columns, c.columns);
        EXPECT_EQ(g->Capacity, c.capacity);
        EXPECT_EQ(g->LiveCount, c.count);
        for (std::uint16_t i = 0; i < g->SlotCount; ++i) {
            const plat::Point cell = PixelToFlatCell(static_cast<float>(g->SlotX[i]), static_cast<float>(g->SlotY[i]));
            ASSERT_TRUE(IsCellInPlayableArea(cell.x, cell.y)) << "slot " << i;
        }
    }
}

TEST(Group, LayingOutAFormationDrawsFourValuesPerJitteredSlot)
{
    GroupWorld w(120, 240);
    TGroup* g = GroupWorld::Form(w.Riflemen(40, 100, 12, 4));
    g->WantedOrient = 0;
    g->OrderX = static_cast<std::int32_t>(CellCentre(60, 120).x);
    g->OrderY = static_cast<std::int32_t>(CellCentre(60, 120).y);
    const std::uint16_t before = g_RandIndex;
    g->MoveInFormation(false);
    EXPECT_EQ(static_cast<std::uint16_t>(g_RandIndex - before), 4 * (12 - 1));
    EXPECT_EQ(g->FormationOrient, 0);
}

TEST(Group, AnOrderOverTheBudgetRunsInALaterCycle)
{
    GroupWorld w(60, 160);
    TGroup* g = GroupWorld::Form(w.Riflemen(10, 20, 6, 3));
    const testworld::TPixel goal = CellCentre(40, 130);
    g_GroupOrdersUsed = g_GroupOrderBudget;
    g->GiveOrder(GROUP_ORDER_GO, static_cast<std::int32_t>(goal.x), static_cast<std::int32_t>(goal.y), 255, 65535);
    EXPECT_EQ(g->BusyFlag(), 1);
    EXPECT_EQ(g->PathLength(), 0);
    THeapItem* queued = w.Player(0)->TakeCommands();
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->id, COMMAND_ID_GROUP_ORDER);
    EXPECT_GT(queued->cikl, kadr_now);
    // The next cycle's budget lets it through.
    g_GroupOrdersUsed = 0;
    GiveGroupOrderFromRecord(queued->groupOrder);
    EXPECT_EQ(g->BusyFlag(), 0);
    EXPECT_EQ(g->OrderKind, GROUP_ORDER_GO);
    EXPECT_GT(g->PathLength(), 0);
    FreeHeapList(queued);
}

// A forming deferred past the cycle's budget names its units and its group by handles looked up
// when the record runs: a unit that died meanwhile is left out, and a group destroyed meanwhile
// runs nothing.
TEST(Group, ADeferredFormingLooksItsUnitsAndGroupUpWhenItRuns)
{
    GroupWorld w(60, 160);
    std::vector<TUnit*> units = w.Riflemen(10, 20, 4, 2);
    const testworld::TPixel goal = CellCentre(40, 130);
    const auto gx = static_cast<std::int32_t>(goal.x);
    const auto gy = static_cast<std::int32_t>(goal.y);
    TGroup* g = NewGroup(0);
    g_GroupOrdersUsed = g_GroupOrderBudget;
    g->FormGroup(units.data(), 4, 1, 0, 0, GROUP_ORDER_GO, gx, gy, 255, 65535, 1);
    THeapItem* queued = w.Player(0)->TakeCommands();
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->id, COMMAND_ID_REPLAY_GROUP_ORDER);
    TUnit* gone = units[1];
    gone->WorkObject = UNIT_DELETE_PARAM;
    DeleteUnit(&gone);
    g_GroupOrdersUsed = 0;
    ReplayGroupForming(*queued);
    EXPECT_EQ(g->LiveCount, 3);
    for (TUnit* u : {units[0], units[2], units[3]})
        EXPECT_EQ(u->m_pGroup, g);

    TUnit* other = w.AddUnit(0, testworld::kRifleman, 30, 20);
    TGroup* h = NewGroup(0);
    g_GroupOrdersUsed = g_GroupOrderBudget;
    h->FormGroup(&other, 1, 1, 0, 0, GROUP_ORDER_GO, gx, gy, 255, 65535, 1);
    THeapItem* second = w.Player(0)->TakeCommands();
    ASSERT_NE(second, nullptr);
    h->SetBusy(0);
    h->SetDisbanded(1);
    UpdateGroups(0);
    ASSERT_EQ(PlayerGroups(0).size(), 1u) << "the second group is gone";
    g_GroupOrdersUsed = 0;
    const std::uint16_t before = g_RandIndex;
    ReplayGroupForming(*second);
    GiveGroupOrderFromRecord(second->groupOrder);
    EXPECT_EQ(g_RandIndex, before);
    EXPECT_EQ(other->m_pGroup, nullptr);
    FreeHeapList(queued);
    FreeHeapList(second);
}

// A forming that finds the cycle's budget spent again waits in the same record, put back at the
// end of its owner's queue for the next cycle as a fresh record would be, however many cycles it
// waits; a member that died meanwhile is left out once the turn comes, and a save taken while it
// waits names none in its place.
TEST(Group, AWaitingFormingWaitsInItsOwnRecordUntilItsTurn)
{
    GroupWorld w(60, 160);
    std::vector<TUnit*> units = w.Riflemen(10, 20, 4, 2);
    const testworld::TPixel goal = CellCentre(40, 130);
    TGroup* g = NewGroup(0);
    g_GroupOrdersUsed = g_GroupOrderBudget;
    g->FormGroup(units.data(), 4, 1, 0, 0, GROUP_ORDER_GO, static_cast<std::int32_t>(goal.x),
                 static_cast<std::int32_t>(goal.y), 255, 65535, 1);
    THeapItem* queued = w.Player(0)->TakeCommands();
    ASSERT_NE(queued, nullptr);
    ASSERT_EQ(queued->next, nullptr);
    void* const payload = queued->groupOrder;
    TUnit* gone = units[1];
    gone->WorkObject = UNIT_DELETE_PARAM;
    DeleteUnit(&gone);
    const std::uint32_t cycle = kadr_now;
    for (std::uint32_t c = 1; c <= 3; ++c) {
        kadr_now = cycle + c;
        queued->x = queued->y = -1.0f;
        ASSERT_TRUE(ReplayGroupForming(*queued)) << c;
        EXPECT_EQ(w.Player(0)->HeapCount, 1u);
        THeapItem* again = w.Player(0)->TakeCommands();
        ASSERT_EQ(again, queued) << c;
        EXPECT_EQ(again->groupOrder, payload);
        EXPECT_EQ(again->id, COMMAND_ID_REPLAY_GROUP_ORDER);
        EXPECT_EQ(again->cikl, kadr_now + 1);
        EXPECT_EQ(again->x, goal.x) << "the record is made over whole";
        EXPECT_EQ(g->BusyFlag(), 1);
        EXPECT_EQ(g->LiveCount, 0);
    }
    w.Player(0)->AddCommand(queued);
    TOfStreamMemory saved;
    SaveSpecialHeap(0, saved);
    EXPECT_EQ(w.Player(0)->TakeCommands(), queued);
    TIfStreamMemory in(saved.Data(), saved.Size());
    std::uint8_t present = 0;
    ASSERT_TRUE(in.ReadU8(present));
    ASSERT_EQ(present, 1);
    // The presence byte, the record's head, the group's id and owner, then each unit.
    ASSERT_TRUE(in.Seek(1 + GROUP_ORDER_RECORD_BYTES + 5));
    std::uint16_t index = 0;
    std::uint8_t player = 0;
    std::vector<std::uint16_t> named;
    for (int i = 0; i < 4 && in.ReadU16(index) && in.ReadU8(player); ++i)
        named.push_back(player == 0 ? index : COMMAND_NO_INDEX);
    EXPECT_EQ(named, (std::vector<std::uint16_t>{units[0]->m_Index, COMMAND_NO_INDEX, units[2]->m_Index,
                                                 units[3]->m_Index}));

    g_GroupOrdersUsed = 0;
    EXPECT_FALSE(ReplayGroupForming(*queued));
    EXPECT_EQ(g->BusyFlag(), 0);
    EXPECT_EQ(g->LiveCount, 3);
    for (TUnit* u : {units[0], units[2], units[3]})
        EXPECT_EQ(u->m_pGroup, g);
    kadr_now = cycle;
    FreeHeapList(queued);
    FreeHeapList(w.Player(0)->TakeCommands());
}

// While the group budget is spent, the heap puts a run of waiting formings back at once instead of
// running each one's command: the queues, every record's bytes and payload, the groups and the
// counters come out of each cycle as the commands one by one leave them. The queue mixes the
// records that end a run: a disbanded group's, an idle group's, a vanished group's, another
// player's group's, a record without a payload, one whose point is not a number, another command,
// and (in a network game) one due in a later cycle; and records holding some value besides the
// cycle that the command would clear. One cycle of three finds the budget free.
TEST(Group, WaitingFormingsGoBackAsTheirCommandsWouldPutThemBack)
{
    struct TPlay {
        std::vector<std::string> lines;
        std::uint32_t kept = 0;
    };
    const auto play = [](bool net, bool runs) {
        TPlay played;
        GroupWorld w(60, 160);
        struct TRestore {
            TGameCycleServices saved = GameCycleServices();
            std::uint32_t cycle = kadr_now;
            std::uint8_t acting = g_ActingPlayer;
            ~TRestore()
            {
                GameCycleServices() = saved;
                kadr_now = cycle;
                g_ActingPlayer = acting;
            }
        } restore;
        GameCycleServices().isNetGame = [net] { return net; };
        GameCycleServices().keepFormingsWaiting = [&played, runs](THeapItem& first, std::uint8_t player, bool dueOnly,
                                                                  std::uint32_t& count) -> THeapItem* {
            count = 0;
            if (!runs)
                return nullptr;
            THeapItem* last = KeepFormingsWaiting(first, player, dueOnly, count);
            played.kept += count;
            return last;
        };
        const testworld::TPixel goal = CellCentre(40, 130);
        std::int32_t column = 4;
        // A forming of a new group of the owner over its budget: its record, taken off the queue.
        const auto waiting = [&](std::uint8_t owner, int count) {
            std::vector<TUnit*> units;
            for (int i = 0; i < count; ++i) {
                TUnit* u = w.AddUnit(owner, testworld::kRifleman, column++, owner == 0 ? 20 : 60);
                u->Work = UNIT_NO_WORK;
                units.push_back(u);
            }
            TGroup* g = NewGroup(owner);
            g_GroupOrdersUsed = g_GroupOrderBudget;
            g->FormGroup(units.data(), static_cast<std::uint16_t>(count), 1, 0, 0, GROUP_ORDER_GO,
                         static_cast<std::int32_t>(goal.x), static_cast<std::int32_t>(goal.y), 255, 65535, 1);
            THeapItem* item = w.Player(owner)->TakeCommands();
            EXPECT_NE(item, nullptr);
            EXPECT_EQ(g->BusyFlag(), 1);
            return std::make_pair(item, g);
        };
        const auto record = [](THeapItem* item) { return static_cast<TGroupOrder*>(item->groupOrder); };
        std::vector<THeapItem*> queue;
        for (int i = 0; i < 2; ++i)
            queue.push_back(waiting(0, 2 + i).first);
        auto [disbanded, d] = waiting(0, 1);
        d->SetDisbanded(1);
        queue.push_back(disbanded);
        queue.push_back(waiting(0, 3).first);
        queue.push_back(NewCommand(COMMAND_CLASS_SELECTION, 3, 0.0f, 0.0f));
        queue.push_back(waiting(0, 1).first);
        auto [idle, i] = waiting(0, 2);
        i->SetBusy(0);
        queue.push_back(idle);
        queue.push_back(waiting(0, 1).first);
        THeapItem* notANumber = waiting(0, 1).first;
        notANumber->x = std::numeric_limits<float>::quiet_NaN();
        queue.push_back(notANumber);
        THeapItem* later = waiting(0, 2).first;
        later->cikl = kadr_now + 5;
        queue.push_back(later);
        THeapItem* vanished = waiting(0, 1).first;
        record(vanished)->groupId = 9999;
        queue.push_back(vanished);
        queue.push_back(waiting(1, 2).first);
        queue.push_back(waiting(0, 2).first);
        queue.push_back(NewCommand(COMMAND_CLASS_SELECTION, COMMAND_ID_REPLAY_GROUP_ORDER, 0.0f, 0.0f));
        for (int k = 0; k < 3; ++k)
            queue.push_back(waiting(0, 1).first);
        // Records still holding a value besides the cycle that a fresh record would not: each is
        // made over whole, however much of it already matches.
        const std::function<void(THeapItem&)> leftovers[] = {
            [](THeapItem& item) { item.params[5] = 1; },
            [](THeapItem& item) { item.flag = 1; },
            [](THeapItem& item) { item.secondUnitIndex = 3; },
            [](THeapItem& item) { item.y = -item.y; },
        };
        for (const auto& leave : leftovers) {
            THeapItem* item = waiting(0, 1).first;
            leave(*item);
            queue.push_back(item);
        }
        for (THeapItem* item : queue)
            w.Player(0)->AddCommand(item);
        w.Player(1)->AddCommand(waiting(1, 3).first);

        for (int cycle = 0; cycle < 7; ++cycle) {
            ++kadr_now;
            g_GroupOrdersUsed = cycle % 3 == 1 ? 0 : g_GroupOrderBudget;
            g_ExecutedCount = 0;
            for (std::uint8_t p = 0; p < 2; ++p) {
                g_ActingPlayer = p;
                ExecuteHeap(w.Player(p));
            }
            std::ostringstream line;
            line << "cycle " << cycle << " executed " << g_ExecutedCount << " used " << int{g_GroupOrdersUsed}
                 << " draws " << g_RandIndex;
            played.lines.push_back(line.str());
            for (std::uint8_t p = 0; p < 2; ++p) {
                TStrateg* player = w.Player(p);
                std::ostringstream head;
                head << " player " << int{p} << " holds " << player->HeapCount << " turn " << player->TurnCount;
                played.lines.push_back(head.str());
                std::vector<THeapItem*> held;
                for (THeapItem* item = player->TakeCommands(); item != nullptr; item = item->next)
                    held.push_back(item);
                for (THeapItem* item : held) {
                    std::array<std::uint8_t, HEAP_ITEM_SIZE> bytes{};
                    WriteHeapItem(*item, bytes);
                    std::ostringstream out;
                    out << "  record";
                    for (std::uint8_t b : bytes)
                        out << ' ' << int{b};
                    if (const TGroupOrder* r = record(item))
                        out << " | group " << r->groupId << ' ' << int{r->owner} << ' ' << r->forming << ' '
                            << int{r->kind} << ' ' << r->x << ' ' << r->y << ' ' << int{r->a} << ' ' << r->b << ' '
                            << int{r->modeA} << ' ' << int{r->formKind} << ' ' << int{r->columns} << ' '
                            << r->units.size();
                    played.lines.push_back(out.str());
                }
                for (THeapItem* item : held)
                    player->AddCommand(item);
                for (const TGroup* g : PlayerGroups(p)) {
                    std::ostringstream out;
                    out << "  group " << g->Id << " busy " << int{g->BusyFlag()} << " disbanded "
                        << int{g->DisbandedFlag()} << " members " << g->LiveCount << " of " << g->SlotCount;
                    played.lines.push_back(out.str());
                }
            }
        }
        FreeHeapList(w.Player(1)->TakeCommands());
        return played;
    };
    for (const bool net : {false, true}) {
        SCOPED_TRACE(net ? "network game" : "single game");
        const TPlay oneByOne = play(net, false);
        const TPlay inRuns = play(net, true);
        EXPECT_EQ(oneByOne.kept, 0u);
        // Seven cycles of a dozen waiting records, about a third of them ending a run.
        EXPECT_GT(inRuns.kept, 40u);
        ASSERT_EQ(inRuns.lines.size(), oneByOne.lines.size());
        for (std::size_t k = 0; k < inRuns.lines.size(); ++k)
            ASSERT_EQ(inRuns.lines[k], oneByOne.lines[k]) << "line " << k;
    }
}

// The run of waiting formings asks its index, not the groups, whether each record's group still
// waits: every writer of what that follows from (the busy and disbanded flags, the owner, the id,
// the list) must leave the run stopping where the records' commands would stop it. The index is
// fresh when each change comes, so that a writer that leaves it unmarked is seen.
TEST(Group, TheWaitingFormingsRunStopsAtTheFirstGroupAnyWriterStoppedFromWaiting)
{
    struct TScene {
        GroupWorld& w;
        std::vector<TGroup*> groups;
        std::vector<THeapItem*> records;
        // The group's block as a load would read it, with its flags as given.
        std::vector<std::uint8_t> Block(TGroup& g, std::uint8_t busy, std::uint8_t disbanded) const
        {
            const std::uint8_t wasBusy = g.BusyFlag();
            const std::uint8_t wasDisbanded = g.DisbandedFlag();
            g.SetBusy(busy);
            g.SetDisbanded(disbanded);
            TOfStreamMemory out;
            SaveGroup(g, out);
            std::vector<std::uint8_t> block(out.Data(), out.Data() + out.Size());
            out.Free();
            g.SetBusy(wasBusy);
            g.SetDisbanded(wasDisbanded);
            return block;
        }
        static bool Load(TGroup& g, const std::vector<std::uint8_t>& block)
        {
            TIfStreamMemory in(block.data(), static_cast<std::int32_t>(block.size()));
            return LoadGroup(g, in);
        }
        static void Freshen() { FindPlayerGroup(0, 0); }
        // The block of one group, flags as given, loaded over another (or the same) once the index
        // is fresh.
        void LoadOver(std::size_t from, std::uint8_t busy, std::uint8_t disbanded, std::size_t into) const
        {
            const std::vector<std::uint8_t> block = Block(*groups[from], busy, disbanded);
            Freshen();
            EXPECT_TRUE(Load(*groups[into], block));
        }
        static void Sweep(TGroup& g)
        {
            g.SetBusy(0);
            g.SetDisbanded(1);
            UpdateGroups(g.Owner);
        }
        // The last group given an id far from the others' by a load, its record renamed: the index
        // searches the ids in a sorted block then.
        TGroup& StrewIds() const
        {
            TGroup& far = *groups.back();
            const std::uint32_t id = far.Id;
            far.Id = 4000000000u;
            const std::vector<std::uint8_t> block = Block(far, 1, 0);
            far.Id = id;
            EXPECT_TRUE(Load(far, block));
            static_cast<TGroupOrder*>(records.back()->groupOrder)->groupId = far.Id;
            return far;
        }
    };
    const struct {
        const char* label;
        std::function<void(TScene&)> change;
        std::uint32_t kept;
    } cases[] = {
        {"nothing written", [](TScene&) {}, 3},
        {"the busy flag cleared", [](TScene& s) { s.groups[1]->SetBusy(0); }, 1},
        {"the busy flag cleared and set again", [](TScene& s) {
             s.groups[1]->SetBusy(0);
             TScene::Freshen();
             s.groups[1]->SetBusy(1);
         }, 3},
        {"disbanded", [](TScene& s) { s.groups[1]->SetDisbanded(1); }, 1},
        {"disbanded and taken up again", [](TScene& s) {
             s.groups[1]->SetDisbanded(1);
             TScene::Freshen();
             s.groups[1]->SetDisbanded(0);
         }, 3},
        {"an idle block loaded", [](TScene& s) { s.LoadOver(1, 0, 0, 1); }, 1},
        {"a disbanded block loaded", [](TScene& s) { s.LoadOver(2, 1, 1, 2); }, 2},
        {"a waiting block loaded over an idle group", [](TScene& s) {
             s.groups[1]->SetBusy(0);
             s.LoadOver(1, 1, 0, 1);
         }, 3},
        {"another group's id loaded", [](TScene& s) { s.LoadOver(2, 1, 0, 0); }, 0},
        {"a later group sharing the id by a load made idle", [](TScene& s) {
             TGroup* twin = NewGroup(0);
             ASSERT_TRUE(TScene::Load(*twin, s.Block(*s.groups[1], 1, 0)));
             TScene::Freshen();
             twin->SetBusy(0);
         }, 3},
        {"the groups moved to another slot", [](TScene&) { MovePlayerGroups(0, 1); }, 0},
        {"swept away, its block taken by a new group that waits", [](TScene& s) {
             TGroup* gone = s.groups[1];
             TScene::Sweep(*gone);
             TScene::Freshen();
             std::vector<TUnit*> units = s.w.Riflemen(30, 40, 1, 1);
             TGroup* g = NewGroup(0);
             g_GroupOrdersUsed = g_GroupOrderBudget;
             g->FormGroup(units.data(), 1, 1, 0, 0, GROUP_ORDER_GO, 400, 400, 255, 65535, 1);
             FreeHeapList(s.w.Player(0)->TakeCommands());
             ASSERT_EQ(g->BusyFlag(), 1);
         }, 1},
        {"swept away, its id given again by a load", [](TScene& s) {
             const std::vector<std::uint8_t> waiting = s.Block(*s.groups[1], 1, 0);
             TScene::Sweep(*s.groups[1]);
             TScene::Freshen();
             ASSERT_TRUE(TScene::Load(*NewGroup(0), waiting));
         }, 3},
        {"the ids strewn wide, then the busy flag cleared", [](TScene& s) {
             s.StrewIds();
             TScene::Freshen();
             s.groups[1]->SetBusy(0);
         }, 1},
        {"the ids strewn wide, then the far one disbanded", [](TScene& s) {
             TGroup& far = s.StrewIds();
             TScene::Freshen();
             far.SetDisbanded(1);
         }, 2},
        {"the ids strewn wide, nothing written after", [](TScene& s) { s.StrewIds(); }, 3},
        {"a new game whose groups take the same ids idle", [](TScene&) {
             FreeGroups();
             for (int i = 0; i < 3; ++i)
                 NewGroup(0);
         }, 0},
        {"a new game loading the groups, the middle one idle", [](TScene& s) {
             std::vector<std::vector<std::uint8_t>> saved;
             for (std::size_t i = 0; i < s.groups.size(); ++i)
                 saved.push_back(s.Block(*s.groups[i], i == 1 ? 0 : 1, 0));
             FreeGroups();
             TScene::Freshen();
             for (const auto& block : saved)
                 ASSERT_TRUE(TScene::Load(*NewGroup(0), block));
         }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        GroupWorld w(60, 160);
        TScene scene{w, {}, {}};
        for (int i = 0; i < 3; ++i) {
            std::vector<TUnit*> units = w.Riflemen(4 + 4 * i, 20, 2, 2);
            TGroup* g = NewGroup(0);
            g_GroupOrdersUsed = g_GroupOrderBudget;
            g->FormGroup(units.data(), 2, 1, 0, 0, GROUP_ORDER_GO, 400, 400, 255, 65535, 1);
            scene.groups.push_back(g);
            scene.records.push_back(w.Player(0)->TakeCommands());
            ASSERT_NE(scene.records.back(), nullptr);
        }
        scene.records[0]->next = scene.records[1];
        scene.records[1]->next = scene.records[2];
        TScene::Freshen();
        c.change(scene);
        g_GroupOrdersUsed = g_GroupOrderBudget;
        std::uint32_t kept = 99;
        THeapItem* last = KeepFormingsWaiting(*scene.records[0], 0, false, kept);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(last, c.kept == 0 ? nullptr : scene.records[c.kept - 1]);
        FreeHeapList(scene.records[0]);
    }
}

// A player's group is found by its id whatever happened to the lists since the last search: new
// groups, a group swept away, an id a load gave (two groups sharing it: the first in the list
// answers), the groups moved to another slot or freed, and a new game numbering from 0 again.
TEST(Group, AGroupIsFoundByItsIdThroughEveryChangeOfTheLists)
{
    GroupWorld w(60, 160);
    constexpr std::uint32_t kFarId = 4000000000u;
    std::vector<std::uint32_t> ids{kFarId};
    for (std::uint32_t id = 0; id < 12; ++id)
        ids.push_back(id);
    const auto firstWithId = [](std::uint8_t owner, std::uint32_t id) -> TGroup* {
        for (TGroup* g : PlayerGroups(owner))
            if (g->Id == id)
                return g;
        return nullptr;
    };
    const auto form = [&](std::uint8_t owner, std::int32_t x) {
        TUnit* u = w.AddUnit(owner, testworld::kRifleman, x, 40);
        u->Work = UNIT_NO_WORK;
        TGroup* g = NewGroup(owner);
        g_GroupOrdersUsed = 0;
        g->FormGroup(&u, 1, 1, 0, 0, 0, 0, 0, 255, 65535, 1);
        return g;
    };
    const auto sweep = [](TGroup* g) {
        g->SetBusy(0);
        g->SetDisbanded(1);
        UpdateGroups(g->Owner);
    };
    const auto copyId = [](const TGroup& from, TGroup& to) {
        TOfStreamMemory out;
        SaveGroup(from, out);
        const std::vector<std::uint8_t> block(out.Data(), out.Data() + out.Size());
        out.Free();
        TIfStreamMemory in(block.data(), static_cast<std::int32_t>(block.size()));
        return LoadGroup(to, in);
    };
    const struct {
        const char* label;
        std::function<void()> change;
    } steps[] = {
        {"new groups of two players", [&] { for (std::int32_t x = 10; x < 22; x += 2) form(x < 18 ? 0 : 1, x); }},
        {"one swept away", [&] { sweep(PlayerGroups(0)[1]); }},
        {"the first given the last one's id by a load", [&] { ASSERT_TRUE(copyId(*PlayerGroups(0).back(), *PlayerGroups(0).front())); }},
        {"the last given the middle one's id by a load", [&] { ASSERT_TRUE(copyId(*PlayerGroups(0)[1], *PlayerGroups(0).back())); }},
        {"the middle one given an id far from the rest by a load", [&] {
             TGroup& first = *PlayerGroups(0).front();
             const std::uint32_t id = first.Id;
             first.Id = kFarId;
             ASSERT_TRUE(copyId(first, *PlayerGroups(0)[1]));
             first.Id = id;
         }},
        {"another group after them", [&] { form(0, 24); }},
        {"moved to the other slot", [&] { MovePlayerGroups(0, 1); }},
        {"freed", [&] { FreePlayerGroups(1); }},
        {"a new game", [&] {
             FreeGroups();
             form(0, 30);
             form(1, 32);
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        for (std::uint8_t p = 0; p < 2; ++p)
            for (std::uint32_t id : ids)
                EXPECT_EQ(FindPlayerGroup(p, id), firstWithId(p, id)) << "player " << int(p) << ", id " << id;
    }
}

// A group's block whose values no group can hold is refused whole, by the load and by the check
// alike: no group divides by a column count of 0, faces orient 8 or walks to a point past every map.
TEST(Group, BlockValuesOutOfRangeAreRefused)
{
    GroupWorld w(60, 160);
    TGroup* g = GroupWorld::Form(w.Riflemen(10, 20, 6, 3));
    const testworld::TPixel goal = CellCentre(40, 130);
    g_GroupOrdersUsed = 0;
    g->GiveOrder(GROUP_ORDER_GO, static_cast<std::int32_t>(goal.x), static_cast<std::int32_t>(goal.y), 255, 65535);
    ASSERT_GT(g->PathLength(), 0);
    TOfStreamMemory out;
    SaveGroup(*g, out);
    const std::vector<std::uint8_t> good(out.Data(), out.Data() + out.Size());
    out.Free();
    {
        TGroup back(0);
        TIfStreamMemory in(good.data(), static_cast<std::int32_t>(good.size()));
        ASSERT_TRUE(LoadGroup(back, in));
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct TCase {
        const char* name;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
    };
    auto f32 = [](float v) {
        std::vector<std::uint8_t> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    const std::vector<TCase> cases = {
        {"column count 0", 38, {0}},
        {"formation kind 0", 36, {0}},
        {"formation orient 8", 100, {8}},
        {"busy 2", 43, {2}},
        {"disbanded 7", 101, {7}},
        {"order kind 9", 73, {9}},
        {"head slot past the slots", 40, {0x60, 0xEA}},
        {"live count past the slots", 32, {0xFF, 0x00}},
        {"speed NaN", 92, f32(nan)},
        {"target x infinite", 44, f32(inf)},
        {"order x far off every map", 80, {0, 0, 0, 0x40}},
        {"a path orient of 9", good.size() - 1, {9}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<std::ptrdiff_t>(c.at));
        TGroup back(0);
        TIfStreamMemory in(bad.data(), static_cast<std::int32_t>(bad.size()));
        EXPECT_FALSE(LoadGroup(back, in));
        TIfStreamMemory check(bad.data(), static_cast<std::int32_t>(bad.size()));
        EXPECT_FALSE(CheckGroupBlock(0, check));
    }
}

TEST(Group, NearOrdersOnlyStoreTheOrder)
{
    GroupWorld w(60, 160);
    TGroup* g = GroupWorld::Form(w.Riflemen(10, 20, 4, 2));
    g_GroupOrdersUsed = g_GroupOrderBudget;
    g->GiveOrder(GROUP_ORDER_GO, g->SlotX[0] + 500, g->SlotY[0], 255, 65535);
    EXPECT_EQ(g->BusyFlag(), 0);
    EXPECT_EQ(g->OrderX, g->SlotX[0] + 500);
    g->GiveOrder(GROUP_ORDER_GO, g->SlotX[0] + 700, g->SlotY[0], 255, 65535);
    EXPECT_EQ(g->BusyFlag(), 1) << "a far order goes through the throttle";
}

// Where a group's attack is carried out (an attack order near the target, or the end of the march
// that brought it there) each member takes the target itself and stays a member; a group holding
// kind 10 units sends only those. A move gives the members no target.
TEST(Group, InReachOfItsTargetAGroupHandsTheAttackToItsMembers)
{
    struct Case {
        const char* label;
        std::uint8_t kind;
        bool queued; // the attack waits behind a gathering march of one step
        bool withMortar;
    };
    for (const Case& c : {Case{"an attack on a unit", GROUP_ORDER_UNIT, false, false},
                          Case{"an attack on a building", GROUP_ORDER_HOUSE, false, false},
                          Case{"an attack after the gathering", GROUP_ORDER_UNIT, true, false},
                          Case{"a mortar among riflemen", GROUP_ORDER_UNIT, false, true},
                          Case{"a move", GROUP_ORDER_GO, false, false}}) {
        SCOPED_TRACE(c.label);
        GroupWorld w(60, 160);
        // Riflemen harm a building only with their grenades: against one they carry them.
        std::vector<TUnit*> units = w.Riflemen(10, 20, 4, 2);
        if (c.kind == GROUP_ORDER_HOUSE)
            for (TUnit*& u : units) {
                const plat::Point cell = PixelToFlatCell(u->X, u->Y);
                u = w.AddUnit(0, testworld::kRifleman, cell.x, cell.y + 6);
                u->Work = UNIT_NO_WORK;
                u->Ammo = 3.0f;
            }
        TUnit* mortar = nullptr;
        if (c.withMortar) {
            mortar = w.AddUnit(0, kMortar, 13, 22);
            mortar->Work = UNIT_NO_WORK;
            units.push_back(mortar);
        }
        for (TUnit* u : units) {
            u->m_bMaySearch = 1;
            u->m_SearchDelay = 0;
        }
        TGroup* g = GroupWorld::Form(units);
        TUnit* enemy = w.AddUnit(1, testworld::kRifleman, 16, 30);
        THouse* house = w.AddPlayerHouse(1, 18, 40, &HouseType(w.Player(1)->Nation, 6));
        const std::int32_t x = static_cast<std::int32_t>(c.kind == GROUP_ORDER_HOUSE ? house->ExitX : enemy->X);
        const std::int32_t y = static_cast<std::int32_t>(c.kind == GROUP_ORDER_HOUSE ? house->ExitY : enemy->Y);
        const std::uint16_t b = c.kind == GROUP_ORDER_HOUSE ? house->Index : enemy->m_Index;
        g_GroupOrdersUsed = 0;
        if (c.queued) {
            // The march is over: its last path point is reached and the attack is next.
            g->QueueOrder({c.kind, x, y, 1, b});
            g->PathX.assign(1, g->SlotX[0]);
            g->PathY.assign(1, g->SlotY[0]);
            g->PathOrient.assign(1, 0);
            g->PathIndex = 1;
            g->FormationActive = 0;
            g->StepCountdown = 0;
            g->MoveStep();
        } else {
            g->GiveOrder(c.kind, x, y, c.kind == GROUP_ORDER_GO ? 255 : 1, c.kind == GROUP_ORDER_GO ? 65535 : b);
        }
        if (c.kind != GROUP_ORDER_GO)
            EXPECT_EQ(g->PathLength(), 0);
        for (TUnit* u : units) {
            EXPECT_EQ(u->m_pGroup, g) << "members stay in the group";
            const bool sent = c.kind != GROUP_ORDER_GO && (!c.withMortar || u == mortar);
            EXPECT_EQ(u->AttackUnit == enemy, sent && c.kind == GROUP_ORDER_UNIT);
            EXPECT_EQ(u->HouseAttack == house, sent && c.kind == GROUP_ORDER_HOUSE);
        }
        if (c.kind != GROUP_ORDER_GO)
            EXPECT_EQ(g->OrderKind, GROUP_ORDER_NONE) << "the order is the members' now";
    }
}

TEST(Group, MembersAnswerAnEnemyOnceEveryFortyCycles)
{
    GroupWorld w;
    std::vector<TUnit*> units = w.Riflemen(10, 20, 3, 3);
    TGroup* g = GroupWorld::Form(units);
    for (TUnit* u : units) {
        u->m_bMaySearch = 1;
        u->WaitCount = 0;
        u->AttackUnit = nullptr;
    }
    TUnit* friendUnit = w.AddUnit(0, testworld::kRifleman, 12, 30);
    g->OnAttacked(0, 0, friendUnit);
    EXPECT_EQ(g->AlarmLeft(), 40u);
    EXPECT_EQ(units[0]->AttackUnit, nullptr);
    TUnit* enemy = w.AddUnit(1, testworld::kRifleman, 14, 30);
    g->OnAttacked(0, 0, enemy);
    EXPECT_EQ(units[0]->AttackUnit, nullptr) << "the alarm countdown still runs";
    g->SetAlarmCountdown(0);
    g->OnAttacked(0, 0, enemy);
    for (TUnit* u : units)
        EXPECT_EQ(u->AttackUnit, enemy);
    EXPECT_EQ(enemy->m_FirstCountdown, 12);
    EXPECT_EQ(g->ReactionCounter, 100);
}

// A member is free to answer when its search delay has run out; the walk's wait counter is another
// matter and does not hold it back.
TEST(Group, AMemberAnswersOnlyOnceItsSearchDelayHasRunOut)
{
    GroupWorld w;
    std::vector<TUnit*> units = w.Riflemen(10, 20, 3, 3);
    TGroup* g = GroupWorld::Form(units);
    for (TUnit* u : units) {
        u->m_bMaySearch = 1;
        u->WaitCount = 0;
        u->m_SearchDelay = 0;
        u->AttackUnit = nullptr;
    }
    units[0]->m_SearchDelay = 50;
    units[1]->WaitCount = 50;
    TUnit* enemy = w.AddUnit(1, testworld::kRifleman, 14, 30);
    g->SetAlarmCountdown(0);
    g->OnAttacked(0, 0, enemy);
    EXPECT_EQ(units[0]->AttackUnit, nullptr) << "its search is held";
    EXPECT_EQ(units[1]->AttackUnit, enemy) << "walking wait counters do not hold the answer";
    EXPECT_EQ(units[2]->AttackUnit, enemy);
}

TEST(Group, ADeadMemberLeavesAtOnceAndAnEmptyGroupGoes)
{
    GroupWorld w;
    std::vector<TUnit*> units = w.Riflemen(10, 20, 2, 2);
    TGroup* g = GroupWorld::Form(units);
    ASSERT_EQ(g->LiveCount, 2);
    RemoveUnitFromGame(units[0], 1);
    EXPECT_EQ(units[0]->m_pGroup, nullptr);
    EXPECT_EQ(g->LiveCount, 1);
    EXPECT_EQ(g->Slots[0], nullptr);
    EXPECT_EQ(g->HeadPoz, 1);
    RemoveUnitFromGame(units[1], 1);
    EXPECT_EQ(g->DisbandedFlag(), 1);
    UpdateGroups(0);
    EXPECT_TRUE(PlayerGroups(0).empty());
}

TEST(Group, AGroupOrderedAcrossAWallArrivesTogether)
{
    GroupWorld w(40, 120);
    // A wall across the map with one gap at its right end.
    for (std::int32_t x = 4; x < 30; ++x)
        for (std::int32_t y = 60; y < 62; ++y)
            PathWorld::Block(x, y);
    std::vector<TUnit*> units = w.Riflemen(12, 30, 9, 3);
    TGroup* g = GroupWorld::Form(units);
    const testworld::TPixel goal = CellCentre(15, 100);
    g_GroupOrdersUsed = 0;
    g->GiveOrder(GROUP_ORDER_GO, static_cast<std::int32_t>(goal.x), static_cast<std::int32_t>(goal.y), 255, 65535);
    ASSERT_EQ(g->DisbandedFlag(), 0);
    ASSERT_GT(g->PathLength(), 0);
    const std::uint32_t startCycle = kadr_now;
    for (int cycle = 0; cycle < 6000; ++cycle) {
        // What the game cycle resets each cycle.
        g_GroupOrdersUsed = 0;
        g_PathWorkCounter = 0;
        g_PathMoveCount = 0;
        ++kadr_now;
        UpdateGroups(0);
        ExecuteHeap(w.Player(0));
        for (TUnit* u : units) {
            testworld::WalkOneCycle(u);
            // The walk stand-in has no animations: a turn ends at once.
            if (u->NumWork == ANIM_TURN) {
                u->Orient = static_cast<std::int8_t>(u->WantedOrient);
                u->NumWork = UNIT_STAND_WORK;
            }
        }
    }
    kadr_now = startCycle;
    ASSERT_EQ(PlayerGroups(0).size(), 1u);
    // The body ends as a column along the last stretch of its path, its head at the goal.
    EXPECT_LT(std::hypot(static_cast<float>(g->SlotX[0]) - goal.x, static_cast<float>(g->SlotY[0]) - goal.y), 100.0f);
    for (std::uint16_t i = 0; i < g->SlotCount; ++i) {
        const TUnit* u = g->Slots[i];
        ASSERT_NE(u, nullptr);
        SCOPED_TRACE(i);
        EXPECT_GT(u->Y, CellCentre(0, 62).y) << "every member crossed the wall";
        EXPECT_LT(std::fabs(u->X - static_cast<float>(g->SlotX[i])) + std::fabs(u->Y - static_cast<float>(g->SlotY[i])),
                  40.0f)
            << "every member stands in its slot";
    }
}

// The owner's pass steps each group as the group's own step would: a forming waiting for its turn
// only counts its alarm down, a disbanded group stays while it is busy, a group counting down
// waits. Player 0's groups go through the pass, player 1's through MoveStep one by one.
TEST(Group, ThePassStepsEachGroupAsItsOwnStepWould)
{
    struct Row {
        const char* what;
        std::uint8_t busy;
        std::uint8_t disbanded;
        std::uint32_t alarm;
        std::uint16_t countdown;
    };
    const Row rows[] = {
        {"a waiting forming", 1, 0, 0, 0},
        {"a waiting forming under alarm", 1, 0, 3, 0},
        {"a busy disbanded group", 1, 1, 2, 0},
        {"a group counting down under alarm", 0, 0, 4, 2},
        {"an idle group", 0, 0, 1, 0},
    };
    GroupWorld w;
    for (std::uint8_t owner : {0, 1})
        for (const Row& r : rows) {
            TGroup* g = NewGroup(owner);
            g->SetBusy(r.busy);
            g->SetDisbanded(r.disbanded);
            g->SetAlarmCountdown(r.alarm);
            g->StepCountdown = r.countdown;
        }
    for (int cycle = 0; cycle < 6; ++cycle) {
        UpdateGroups(0);
        for (TGroup* g : PlayerGroups(1))
            g->MoveStep();
        const std::vector<TGroup*>& passed = PlayerGroups(0);
        const std::vector<TGroup*>& stepped = PlayerGroups(1);
        ASSERT_EQ(passed.size(), stepped.size());
        for (std::size_t i = 0; i < passed.size(); ++i) {
            const TGroup& a = *passed[i];
            const TGroup& b = *stepped[i];
            const char* what = rows[i].what;
            EXPECT_EQ(a.AlarmLeft(), b.AlarmLeft()) << what << ", cycle " << cycle;
            EXPECT_EQ(a.StepCountdown, b.StepCountdown) << what << ", cycle " << cycle;
            EXPECT_EQ(a.FormationActive, b.FormationActive) << what << ", cycle " << cycle;
            EXPECT_EQ(a.GatherRetries, b.GatherRetries) << what << ", cycle " << cycle;
            EXPECT_EQ(a.BusyFlag(), b.BusyFlag()) << what;
            EXPECT_EQ(a.DisbandedFlag(), b.DisbandedFlag()) << what;
        }
    }
    EXPECT_EQ(PlayerGroups(0)[1]->AlarmLeft(), 0u) << "the alarm ran out";
    EXPECT_EQ(PlayerGroups(0)[3]->StepCountdown, 0) << "the count-down ran out";
}

// The owner's pass walks only some of the groups: after every kind of change to a group's busy flag,
// its alarm or the lists, every group of each list whose step does something is among them, and
// they stand in list order, as a fresh walk over the list would meet them.
TEST(Group, ThePassHoldsEveryGroupWhoseStepDoesSomethingInListOrder)
{
    GroupWorld w(60, 160);
    const testworld::TPixel goal = CellCentre(40, 130);
    std::int32_t column = 4;
    // A group of the owner formed now (budget free) or waiting for its turn (budget spent).
    const auto form = [&](std::uint8_t owner, bool waits) {
        std::vector<TUnit*> units;
        for (int i = 0; i < 2; ++i) {
            TUnit* u = w.AddUnit(owner, testworld::kRifleman, column++ % 50 + 4, owner == 0 ? 20 : 60);
            u->Work = UNIT_NO_WORK;
            units.push_back(u);
        }
        TGroup* g = NewGroup(owner);
        g_GroupOrdersUsed = waits ? g_GroupOrderBudget : 0;
        g->FormGroup(units.data(), 2, 1, 0, 0, GROUP_ORDER_GO, static_cast<std::int32_t>(goal.x),
                     static_cast<std::int32_t>(goal.y), 255, 65535, 1);
        return g;
    };
    const auto runHeaps = [&](bool budget) {
        for (std::uint8_t p = 0; p < 2; ++p) {
            g_GroupOrdersUsed = budget ? 0 : g_GroupOrderBudget;
            g_ActingPlayer = p;
            ExecuteHeap(w.Player(p));
        }
    };
    // The first group of the owner busy as given takes the block of the first one busy as from.
    const auto loadOver = [](std::uint8_t owner, std::uint8_t from, std::uint8_t to) {
        const auto first = [owner](std::uint8_t busy) {
            const std::vector<TGroup*>& list = PlayerGroups(owner);
            return *std::find_if(list.begin(), list.end(), [busy](const TGroup* g) { return g->BusyFlag() == busy; });
        };
        TOfStreamMemory out;
        SaveGroup(*first(from), out);
        const std::vector<std::uint8_t> block(out.Data(), out.Data() + out.Size());
        out.Free();
        TIfStreamMemory in(block.data(), static_cast<std::int32_t>(block.size()));
        ASSERT_TRUE(LoadGroup(*first(to), in));
    };
    const std::uint8_t acting = g_ActingPlayer;
    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"groups formed and waiting", [&] {
             for (int i = 0; i < 12; ++i)
                 form(static_cast<std::uint8_t>(i % 2), i % 3 != 0);
         }},
        {"a pass", [&] { UpdateGroups(0); UpdateGroups(1); }},
        {"a waiting group under attack", [&] { PlayerGroups(0)[2]->OnAttacked(0, 0, nullptr); }},
        {"the waiting formings put back", [&] { runHeaps(false); }},
        {"a waiting group's turn", [&] { runHeaps(true); }},
        {"a pass after the turn", [&] { UpdateGroups(0); UpdateGroups(1); }},
        {"a busy group's block loaded over an idle one", [&] { loadOver(0, 1, 0); }},
        {"an idle group's block loaded over a waiting one", [&] { loadOver(1, 0, 1); }},
        {"the alarm running out", [&] {
             for (int c = 0; c < 45; ++c)
                 UpdateGroups(0);
         }},
        {"a group disbanded and swept away", [&] {
             PlayerGroups(1).back()->SetDisbanded(1);
             PlayerGroups(1).back()->SetBusy(0);
             UpdateGroups(1);
         }},
        {"the groups moved to another slot", [&] { MovePlayerGroups(0, 1); }},
        {"more groups of the new slot", [&] { form(1, true); form(1, false); }},
        {"a pass of the new slot", [&] { UpdateGroups(0); UpdateGroups(1); }},
        {"a player's groups freed", [&] { FreePlayerGroups(1); form(0, true); form(1, false); }},
    };
    for (const auto& step : steps) {
        step.change();
        for (std::uint8_t owner = 0; owner < 2; ++owner) {
            SCOPED_TRACE(std::string(step.what) + ", player " + std::to_string(owner));
            const std::vector<TGroup*>& list = PlayerGroups(owner);
            const std::vector<TGroup*>& pass = GroupsInPass(owner);
            std::size_t at = 0;
            for (const TGroup* g : pass) {
                while (at < list.size() && list[at] != g)
                    ++at;
                ASSERT_LT(at, list.size()) << "the pass holds a group out of the list or out of its order";
                ++at;
            }
            for (std::size_t i = 0; i < list.size(); ++i)
                if (!list[i]->Dormant())
                    EXPECT_NE(std::find(pass.begin(), pass.end(), list[i]), pass.end()) << "group " << i;
        }
    }
    g_ActingPlayer = acting;
    for (std::uint8_t p = 0; p < 2; ++p)
        FreeHeapList(w.Player(p)->TakeCommands());
}

// The records the cycle walks by the thousand are made in rooms: on cache lines, whole, and each
// deleted into the room it came from (a mismatch shows to the address checker).
TEST(Group, GroupsAndQueuedRecordsMadeByNewLieOnCacheLines)
{
    std::vector<TGroup*> groups;
    std::vector<THeapItem*> items;
    std::vector<TGroupOrder*> orders;
    for (int i = 0; i < 200; ++i) {
        groups.push_back(new TGroup(static_cast<std::uint8_t>(i % 8)));
        items.push_back(new THeapItem);
        orders.push_back(new TGroupOrder);
        orders.back()->units.resize(static_cast<std::size_t>(i % 5));
    }
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(groups[i]) % 64, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(items[i]) % 64, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(orders[i]) % 64, 0u);
        EXPECT_EQ(groups[i]->Owner, i % 8);
        EXPECT_EQ(orders[i]->units.size(), static_cast<std::size_t>(i % 5));
    }
    for (int i = 0; i < 200; ++i) {
        delete groups[i];
        delete items[i];
        delete orders[i];
    }
}

} // namespace

} // namespace group_test
