// The unit walk reads the units it will visit next ahead, by the order its last walk recorded; what
// it visits, and in which order, the players' lists alone decide. On the eight-player sample
// mission, every slot a computer player, the walks given wrong guesses (the recorded order reversed,
// each unit's slot following it, a freed unit's address in it) visit the lists' order as the walks
// given right ones do. (The runner's trails of whole games before and after the read-ahead are
// compared outside the test command: two games loaded in one process are not yet the same game.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "core/loader_thread.h"
#include "core/random_table.h"
#include "game/game_load.h"
#include "game/sample_world_fixture.h"
#include "sample_game.h"
#include "world/combat/house_events.h"
#include "world/combat/unit_walk.h"
#include "world/players/game_cycle.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace unit_walk_order_test {

namespace {

constexpr const char* kMission = "Data\\Campaigns\\Sample\\Coast.mis";
constexpr int kCycles = 120;

class UnitWalkOrderTest : public SampleWorldTest {
protected:
    static void SetUpTestSuite()
    {
        folder = new testsupport::TempDir;
        written = testsupport::CopySampleGameFolder(folder->Path());
    }
    void SetUp() override
    {
        SampleWorldTest::SetUp();
        MyPlayer = 0;
    }
    void TearDown() override
    {
        FreeGame();
        g_Loader.WaitUntilIdleFor(10000);
        MapDeviceTest::TearDown();
    }

    // Every order the walk recorded turned round, each unit's slot moved with it, and a freed
    // unit's address put in: every guess of what comes next is wrong, some of them dangling.
    static void ScrambleRecordedOrders(std::vector<TUnit*>& freed)
    {
        // A unit deleted since its walk is still named by the order: only units of the lists are
        // touched.
        std::set<TUnit*> live;
        for (std::uint8_t p = 0; p < g_wNumPlayer; ++p)
            for (TUnit* u = g_Strateg[p] != nullptr ? g_Strateg[p]->FirstUnit : nullptr; u != nullptr; u = u->m_pNext)
                live.insert(u);
        for (std::uint8_t p = 0; p < UNIT_PLAYERS; ++p) {
            std::vector<TUnit*>& order = LastUnitWalkOrder(p);
            std::reverse(order.begin(), order.end());
            for (std::size_t k = 0; k < order.size(); ++k)
                if (live.count(order[k]) != 0)
                    order[k]->m_WalkSlot = static_cast<std::uint32_t>(k);
            if (!freed.empty())
                order.push_back(freed.front());
        }
    }

    // A player's list, head first.
    static std::vector<TUnit*> List(std::uint8_t p)
    {
        std::vector<TUnit*> list;
        for (TUnit* u = g_Strateg[p] != nullptr ? g_Strateg[p]->FirstUnit : nullptr; u != nullptr; u = u->m_pNext)
            list.push_back(u);
        return list;
    }

    // Each player's recorded order is its list with at most the units made since (at its head)
    // before it, and each unit's slot is its place in the order.
    static void ExpectOrdersAsListed(int cycle)
    {
        for (std::uint8_t p = 0; p < g_wNumPlayer; ++p) {
            const std::vector<TUnit*> list = List(p);
            const std::vector<TUnit*>& walked = LastUnitWalkOrder(p);
            ASSERT_GE(list.size(), walked.size()) << "cycle " << cycle << " player " << int(p);
            const std::size_t made = list.size() - walked.size();
            ASSERT_TRUE(std::equal(walked.begin(), walked.end(), list.begin() + static_cast<std::ptrdiff_t>(made)))
                << "cycle " << cycle << " player " << int(p);
            for (std::size_t k = 0; k < walked.size(); ++k)
                ASSERT_EQ(walked[k]->m_WalkSlot, k);
        }
    }
};

// The order a walk records is the order it visited the units in. Whatever the guesses it was given,
// that is the list's order: after the cycle the list is the recorded order with at most the units
// made since (at its head) before it; each unit's slot is its place in the recorded order.
TEST_F(UnitWalkOrderTest, TheWalkVisitsTheListsOrderWhateverItGuessed)
{
    // The address of a freed unit stands for the dangling guesses.
    std::vector<TUnit*> freed;
    void* raw = ::operator new(sizeof(TUnit));
    ::operator delete(raw);
    freed.push_back(static_cast<TUnit*>(raw));
    g_RandSeed = 5;
    ASSERT_TRUE(LoadGame(kMission, false, nullptr));
    for (int p = 0; p < g_wNumPlayer; ++p)
        if (g_Strateg[p] != nullptr)
            g_Strateg[p]->Kind = PLAYER_KIND_COMPUTER;
    for (int c = 0; c < kCycles; ++c) {
        // Every other cycle the walk starts from right guesses, the others from wrong ones.
        if (c % 2 == 1)
            ScrambleRecordedOrders(freed);
        NetworkFrame();
        ASSERT_NO_FATAL_FAILURE(ExpectOrdersAsListed(c));
    }
    EXPECT_FALSE(LastUnitWalkOrder(0).empty());
}

// A walk records into room its order keeps from the walks before: a list that grew by hundreds of
// units since, far past the room the last order left for newcomers, is recorded whole all the same,
// and so are the walks after it.
TEST_F(UnitWalkOrderTest, AListThatGrewByHundredsIsRecordedWhole)
{
    constexpr std::uint16_t kRifleman = 2;
    constexpr int kMade = 300;
    g_RandSeed = 5;
    ASSERT_TRUE(LoadGame(kMission, false, nullptr));
    for (int p = 0; p < g_wNumPlayer; ++p)
        if (g_Strateg[p] != nullptr)
            g_Strateg[p]->Kind = PLAYER_KIND_COMPUTER;
    for (int c = 0; c < 3; ++c)
        NetworkFrame();
    const TUnit* first = g_Strateg[0] != nullptr ? g_Strateg[0]->FirstUnit : nullptr;
    ASSERT_NE(first, nullptr);
    const float x0 = first->X;
    const float y0 = first->Y;
    const std::size_t before = List(0).size();
    // Round the player's first unit, where the ground takes them.
    int made = 0;
    for (int i = 0; made < kMade && i < 8 * kMade; ++i)
        if (CreateUnitAt(x0 + static_cast<float>(48 * (i % 40 - 20)), y0 + static_cast<float>(24 * (i / 40 - 30)), 0,
                         kRifleman, 1) != UNIT_NO_INDEX)
            ++made;
    ASSERT_EQ(made, kMade);
    ASSERT_EQ(List(0).size(), before + kMade);
    NetworkFrame();
    ASSERT_NO_FATAL_FAILURE(ExpectOrdersAsListed(3));
    EXPECT_GE(LastUnitWalkOrder(0).size(), before + kMade);
    // Half of them killed: they walk as the dead until their bodies go.
    int killed = 0;
    for (TUnit* u : List(0))
        if (u->Type == kRifleman && killed++ % 2 == 0)
            RemoveUnitFromGame(u, 0);
    for (int c = 4; c < 8; ++c) {
        NetworkFrame();
        ASSERT_NO_FATAL_FAILURE(ExpectOrdersAsListed(c));
    }
}

} // namespace

} // namespace unit_walk_order_test
