// Hot keys: what each id runs, how a key is posted in single and network play, and the debug dump
// of the buildings.
#include "ui/ingame/hot_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/game_folder_fixture.h"
#include "players/player_houses.h"
#include "support/test_world.h"
#include "world/players/command.h"
#include "world/players/game_cycle.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"

namespace hot_keys_test {

namespace {

// Only the first value goes into the text, which is enough to tell a null pointer from a rectangle
// and one test rectangle from another: 70 comes from a caller's params, 960 from the faked view.
std::string Rect(const std::uint32_t* rect)
{
    return rect ? "rect " + std::to_string(rect[0]) : "no rectangle";
}

// The service callbacks are replaced by lambdas that append one line of text to calls, so a test
// compares names, player, argument and order in one step. The lambdas read net, blocked and
// textInput through this at the moment of the call, so a test can flip them half way through.
class HotKeyTest : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        world.emplace(40, 80);
        // Both service tables are shared objects reached by reference. They have to be copied
        // before the lambdas go in, because TearDown puts these copies back.
        saved = HotKeyServices();
        savedCycle = GameCycleServices();
        THotKeyServices& s = HotKeyServices();
        s.isNetGame = [this] { return net; };
        s.blocked = [this] { return blocked; };
        s.textInput = [this] { return textInput; };
        s.selectAll = [this](std::uint8_t p) { Record("selectAll", p, ""); };
        s.selectUnitsInRect = [this](std::uint8_t p, const std::uint32_t* r) { Record("selectUnitsInRect", p, Rect(r)); };
        s.selectSameTypes = [this](std::uint8_t p) { Record("selectSameTypes", p, ""); };
        s.selectSameTypesInRect = [this](std::uint8_t p, const std::uint32_t* r) {
            Record("selectSameTypesInRect", p, Rect(r));
        };
        s.selectUnitsFromGroup = [this](std::uint8_t p, std::uint32_t g) {
            Record("selectUnitsFromGroup", p, std::to_string(g));
        };
        s.storeGroup = [this](std::uint8_t p, std::uint32_t g) { Record("storeGroup", p, std::to_string(g)); };
        s.selectWorkersInRect = [this](std::uint8_t p, const std::uint32_t* r) {
            Record("selectWorkersInRect", p, Rect(r));
        };
        s.writeDebugData = [this] { calls.push_back("writeDebugData"); };
        // Four different values, none of them used in a test's params, so a rectangle in a result
        // shows where it came from.
        s.viewRect = [] { return std::array<std::uint32_t, 4>{960, 480, 1920, 1080}; };
        TGameCycleServices& c = GameCycleServices();
        c.isNetGame = [this] { return net; };
        c.sendBlocked = [] { return false; };
        // Keys 32 and 33 flip these flags instead of setting them, so a value left by an earlier
        // test would turn the results round.
        for (int p = 0; p < 8; ++p)
            g_ShiftDown[p] = g_CtrlDown[p] = 0;
        // Posted keys act for the local player 1, while the direct ExecuteHotKeyCommand calls name
        // player 2. Mixing up the two shows in the recorded text.
        MyPlayer = 1;
        ResetDebugData();
    }
    void TearDown() override
    {
        // The installed lambdas hold this, so they must be gone before the fixture is destroyed.
        HotKeyServices() = saved;
        GameCycleServices() = savedCycle;
        for (int p = 0; p < 8; ++p)
            g_ShiftDown[p] = g_CtrlDown[p] = 0;
        // TakeCommands hands the queued list to the caller, who must free it. This collects what a
        // failed check left behind, and it has to come before the world is reset.
        for (int p = 0; p < 8; ++p)
            if (g_Strateg[p])
                FreeHeapList(g_Strateg[p]->TakeCommands());
        world.reset();
        GameFolderTest::TearDown();
    }
    // An empty argument adds no trailing blank: selectAll for player 2 becomes "selectAll 2", and
    // group 4 gives "selectUnitsFromGroup 2 4".
    void Record(const char* name, std::uint8_t p, const std::string& arg)
    {
        calls.push_back(std::string(name) + " " + std::to_string(p) + (arg.empty() ? "" : " " + arg));
    }
    // Position and hit points depend on the index, so the stored records of two buildings of one
    // player differ. Index 7 gives X = 10 and 107 hit points.
    static THouse* AddHouse(std::uint8_t player, std::uint16_t type)
    {
        THouse* h = playertest::AddPlayerHouse(player, type);
        const std::uint16_t index = h->Index;
        h->X = 3 + index;
        h->HitPoints = 100.0f + index;
        return h;
    }

    // Optional, because the world is built only after the base SetUp has run and is destroyed
    // before the base TearDown.
    std::optional<testworld::TestWorld> world;
    THotKeyServices saved;
    TGameCycleServices savedCycle;
    std::vector<std::string> calls;
    bool net = false;
    bool blocked = false;
    bool textInput = false;
};

TEST_F(HotKeyTest, EachIdRunsItsRowAndUnknownIdsOnlyLog)
{
    using V = std::vector<std::string>;
    const std::uint32_t params[6] = {70, 80, 90, 100, 0, 0};
    struct TRow {
        std::uint16_t id;
        std::uint32_t x;
        const std::uint32_t* params;
        V calls;
    };
    // Key 38 appears with and without params: running a key passes the pointer on as it is, null
    // included, and does not fill in the view. For 42 and 43, x is the group number.
    const TRow rows[] = {
        {37, 0, nullptr, V{"selectAll 2"}},
        {38, 0, nullptr, V{"selectUnitsInRect 2 no rectangle"}},
        {38, 0, params, V{"selectUnitsInRect 2 rect 70"}},
        {39, 0, nullptr, V{"selectSameTypes 2"}},
        {40, 0, params, V{"selectSameTypesInRect 2 rect 70"}},
        {42, 4, nullptr, V{"selectUnitsFromGroup 2 4"}},
        {43, 9, nullptr, V{"storeGroup 2 9"}},
        {44, 0, nullptr, V{"selectWorkersInRect 2 no rectangle"}},
        {46, 0, nullptr, V{"writeDebugData"}},
    };
    for (const TRow& r : rows) {
        // The whole list is compared for each row, so an additional call fails as surely as a
        // missing one.
        calls.clear();
        ExecuteHotKeyCommand(2, r.id, r.x, 0, r.params);
        EXPECT_EQ(calls, r.calls) << r.id;
    }
    // Each key flips its own flag of the given player. The second 32 takes Shift back to 0 and
    // leaves Ctrl at 1.
    ExecuteHotKeyCommand(2, 32, 0, 0, nullptr);
    ExecuteHotKeyCommand(2, 33, 0, 0, nullptr);
    EXPECT_EQ(g_ShiftDown[2], 1);
    EXPECT_EQ(g_CtrlDown[2], 1);
    ExecuteHotKeyCommand(2, 32, 0, 0, nullptr);
    EXPECT_EQ(g_ShiftDown[2], 0);
    EXPECT_EQ(g_CtrlDown[2], 1);

    calls.clear();
    // The gaps between the known ids, the neighbours 31 and 47, and 300, which would turn into the
    // known id 44 if it were cut to a byte.
    for (std::uint16_t id : {34, 35, 36, 41, 45, 31, 47, 0, 300}) {
        // The log is emptied for each id, so the line found must come from this very call.
        testsupport::WriteText(dir / "ReportError.log", "");
        ExecuteHotKeyCommand(2, id, 0, 0, nullptr);
        EXPECT_TRUE(Logged("Unknown Hot Key. _CommandID = " + std::to_string(id))) << id << Log();
    }
    // A stored group beyond the ten is refused, not used as an index.
    ExecuteHotKeyCommand(2, 42, 10, 0, nullptr);
    // The largest unsigned value is -1 when read as signed, and a signed check against ten would
    // let it through. Group 10 above is the first number past the valid 0 to 9.
    ExecuteHotKeyCommand(2, 43, 4294967295u, 0, nullptr);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(g_ShiftDown[2], 0);
    EXPECT_EQ(g_CtrlDown[2], 1);
}

TEST_F(HotKeyTest, SinglePlayRunsTheKeyAtOnceAndANetworkGameSendsIt)
{
    PostHotKeyCommand(32, 0, 0);
    EXPECT_EQ(g_ShiftDown[1], 1);
    // No params are given, so the rectangle is the view's, starting at 960.
    PostHotKeyCommand(38, 0x10002, 0x30004);
    EXPECT_EQ(calls, std::vector<std::string>{"selectUnitsInRect 1 rect 960"});

    // Nothing while blocked or while a text field has the keyboard.
    blocked = true;
    PostHotKeyCommand(32, 0, 0);
    blocked = false;
    textInput = true;
    PostHotKeyCommand(32, 0, 0);
    textInput = false;
    EXPECT_EQ(g_ShiftDown[1], 1);

    net = true;
    const std::uint32_t params[6] = {1, 2, 3, 4, 5, 6};
    // The last of the six params is checked below, so the block has to travel beyond the four
    // values a rectangle takes.
    PostHotKeyCommand(40, 7, 8, params);
    EXPECT_EQ(g_ShiftDown[1], 1);
    // The list now belongs to the test. The reference m points into it, so the list is freed only
    // after the last check.
    THeapItem* queued = g_Strateg[1]->TakeCommands();
    ASSERT_NE(queued, nullptr);
    ASSERT_NE(queued->message, nullptr);
    const TNetData& m = *queued->message;
    EXPECT_EQ(m.commandClass, COMMAND_CLASS_GAME);
    EXPECT_EQ(m.id, 40);
    EXPECT_EQ(m.PlayerSend, 1);
    EXPECT_EQ(m.x, 7);
    EXPECT_EQ(m.y, 8);
    EXPECT_EQ(m.params[5], 6u);
    FreeHeapList(queued);
}

// The rectangle keys carry the sender's view, so every machine (and single play, where the key runs
// at once) selects inside the rectangle the sender saw; the other keys carry no rectangle.
TEST_F(HotKeyTest, TheRectangleKeysSendTheSendersView)
{
    struct Case {
        std::uint16_t id;
        bool rect;
        const char* single;
    };
    const Case cases[] = {
        {38, true, "selectUnitsInRect 1 rect 960"}, {40, true, "selectSameTypesInRect 1 rect 960"},
        {44, true, "selectWorkersInRect 1 rect 960"}, {37, false, "selectAll 1"},
        {42, false, "selectUnitsFromGroup 1 3"},
    };
    // Each case is posted twice, first run at once and then queued, with the same x of 3. Only key
    // 42 shows that 3 in its record, as the group.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        net = false;
        calls.clear();
        PostHotKeyCommand(c.id, 3, 0);
        EXPECT_EQ(calls, std::vector<std::string>{c.single});

        net = true;
        PostHotKeyCommand(c.id, 3, 0);
        THeapItem* queued = g_Strateg[1]->TakeCommands();
        ASSERT_NE(queued, nullptr);
        ASSERT_NE(queued->message, nullptr);
        const std::uint32_t* p = queued->message->params;
        // The four values are copied out before the list is freed. Keys without a rectangle must
        // leave them all at zero.
        const std::vector<std::uint32_t> got(p, p + 4);
        EXPECT_EQ(got, c.rect ? std::vector<std::uint32_t>({960, 480, 1920, 1080}) : std::vector<std::uint32_t>(4, 0));
        FreeHeapList(queued);
    }
}

// The building keys' commands (75, 76) travel as building commands of the local player carrying
// their value; an id no record can hold is refused.
TEST_F(HotKeyTest, TheBuildingKeysTravelAsCommandsCarryingTheirValue)
{
    net = true;
    struct Case {
        int id;
        std::uint32_t value;
        bool sent;
    };
    for (const Case c : {Case{76, 82, true}, Case{75, 4, true}, Case{300, 1, false}, Case{-1, 1, false}}) {
        SCOPED_TRACE(c.id);
        SendKeyCommand(c.id, 1, c.value);
        THeapItem* queued = g_Strateg[1]->TakeCommands();
        if (!c.sent) {
            // EXPECT lets the test go on, so a command queued by mistake is still freed. When the
            // check holds, FreeHeapList gets null.
            EXPECT_EQ(queued, nullptr);
            FreeHeapList(queued);
            continue;
        }
        ASSERT_NE(queued, nullptr);
        ASSERT_NE(queued->message, nullptr);
        const TNetData& m = *queued->message;
        EXPECT_EQ(m.commandClass, COMMAND_CLASS_OBJECTS);
        EXPECT_EQ(m.id, c.id);
        EXPECT_EQ(m.PlayerSend, 1);
        EXPECT_EQ(m.x, static_cast<std::int32_t>(c.value));
        FreeHeapList(queued);
    }
}

TEST_F(HotKeyTest, DebugDumpAppendsWithinAGameAndStartsFreshInTheNext)
{
    // Player 1 gets more buildings than DEBUG_DATA_HOUSES, so the limit shows, and player 0 fewer,
    // so all of his are written.
    for (int i = 0; i < 3; ++i)
        AddHouse(0, 4);
    for (int i = 0; i < 120; ++i)
        AddHouse(1, 9);
    const std::string file = dir / DebugDataFileName(MyPlayer);
    // The exact size checked below proves that the first dump after a reset replaces old content
    // instead of adding to it.
    testsupport::WriteText(file, "left from an old game");
    WriteDebugData();
    const std::vector<std::uint8_t> first = testsupport::ReadAll(file);
    // Player 0's three buildings, then only the first 100 of player 1's.
    ASSERT_EQ(first.size(), std::size_t{(3 + DEBUG_DATA_HOUSES) * HOUSE_SYNC_BYTES});
    std::uint8_t record[HOUSE_RECORD_SIZE];
    // The full record is built, but the dump holds only its first HOUSE_SYNC_BYTES. Player 0's
    // three buildings come first, so player 1's building 7 is the record at place 3 + 7 = 10.
    WriteHouseRecord(*HouseAt(g_pHouse[1], 7), record);
    EXPECT_TRUE(std::equal(record, record + HOUSE_SYNC_BYTES, first.begin() + (3 + 7) * HOUSE_SYNC_BYTES))
        << "the stored, pointer-free form of each building";

    // A dead player's buildings are left out. The second dump therefore adds 100 records to the
    // 103 already there.
    g_Strateg[0]->Dead = 1;
    WriteDebugData();
    EXPECT_EQ(testsupport::ReadAll(file).size(), first.size() + DEBUG_DATA_HOUSES * HOUSE_SYNC_BYTES);

    // The reset marks a new game: the file shrinks from 203 records to the 100 of the one player
    // still alive.
    ResetDebugData();
    WriteDebugData();
    EXPECT_EQ(testsupport::ReadAll(file).size(), std::size_t{DEBUG_DATA_HOUSES * HOUSE_SYNC_BYTES});
}

} // namespace

} // namespace hot_keys_test
