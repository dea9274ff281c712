// The command dispatcher: every class and id reaches its handler with the arguments of the record,
// the dispatcher's own commands (house placement, the paid start of a building's work, the deferred
// path move, the managed groups, the advisor and key-state commands) do their work, and hostile
// records are refused without changing the game.
#include "world/players/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/app_state.h"
#include "core/game_folder_fixture.h"
#include "core/settings.h"
#include "players/player_houses.h"
#include "scene/map_view.h"
#include "support/test_world.h"
#include "world/movement/group.h"
#include "world/movement/group_orders.h"
#include "world/movement/path_search.h"
#include "world/players/command.h"
#include "world/players/economy.h"
#include "world/players/game_cycle.h"
#include "world/players/sim_checksum.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/parameter_files.h"
#include "world/units/unit.h"

namespace dispatcher_test {

namespace {

using testworld::TestWorld;

// The Fmt overloads turn a handler argument into text. Recorder picks one by the argument's static
// type, so a handler with a new argument type needs an overload here or may silently convert to a
// less fitting one.
std::string Fmt(std::uint8_t v)
{
    return std::to_string(v);
}
std::string Fmt(std::uint16_t v)
{
    return std::to_string(v);
}
std::string Fmt(std::int32_t v)
{
    return std::to_string(v);
}
std::string Fmt(std::uint32_t v)
{
    return std::to_string(v);
}
std::string Fmt(bool v)
{
    return v ? "1" : "0";
}
// Fractions are cut toward zero, not rounded, so 100.7 is recorded as "100". An expected line
// cannot tell 100.7 from 100.2.
std::string Fmt(double v)
{
    return std::to_string(static_cast<long long>(v));
}
std::string Fmt(float v)
{
    return std::to_string(static_cast<long long>(v));
}
// A house reads as owner and index: the second house of player 0 is "H0.1". Expected lines
// therefore depend on the order in which a test adds its houses.
std::string Fmt(THouse* h)
{
    return h ? "H" + std::to_string(h->Owner) + "." + std::to_string(h->Index) : "null";
}
std::string Fmt(TUnit* u)
{
    return u ? "U" + std::to_string(u->Player) + "." + std::to_string(u->m_Index) : "null";
}
std::string Fmt(TStrateg* s)
{
    return s ? "S" + std::to_string(s->Number) : "null";
}
// Only presence is recorded, since an address would differ from run to run.
std::string Fmt(void* p)
{
    return p ? "payload" : "null";
}
// The record itself is not described, only whether it still carries its group order when the
// handler sees it.
std::string Fmt(const THeapItem& item)
{
    return item.groupOrder ? "payload" : "null";
}
std::string Fmt(TGroup* g)
{
    return g ? "group" : "null";
}
std::string Fmt(const TGroup* g)
{
    return g ? "group" : "null";
}
// Parameter arrays show their first value; relation arrays all eight bytes.
std::string Fmt(const std::uint32_t* p)
{
    // Only the first value is compared, so a case showing "P9" proves that the parameter array
    // arrived, not that its later values are right.
    return p ? "P" + std::to_string(p[0]) : "null";
}
// Eight bytes must be readable at the pointer. Each becomes one digit without a separator, which
// is legible for values 0 to 9 only: 1,0,1,0,1,0,1,0 gives "10101010".
std::string Fmt(const std::uint8_t* bytes)
{
    std::string s;
    for (int k = 0; k < 8; ++k)
        s += static_cast<char>('0' + bytes[k]);
    return s;
}
// Each UTF-16 unit is cut to one char, so only ASCII messages can be compared as written. Null
// gives an empty string, which leaves the recorded line ending in a space.
std::string Fmt(const char16_t* text)
{
    std::string s;
    for (; text && *text; ++text)
        s += static_cast<char>(*text);
    return s;
}

// A made-up address that serves as "some group". It is only compared and printed, and must not be
// dereferenced.
TGroup* const kGroup = reinterpret_cast<TGroup*>(static_cast<std::uintptr_t>(0x1000));

// Every handler call as one line "name arg arg ..."; results by name (0 when not set).
struct TCalls {
    // Lines stand in call order, so comparing the whole vector checks the sequence of handlers as
    // well as their arguments.
    std::vector<std::string> lines;
    std::map<std::string, long long> results;

    // Gives a recorded handler its return value. For a pointer type any nonzero result means
    // kGroup and zero means null, so results["findManagedGroup"] = 1 reads as "a group was found".
    // Other types get the number cast to them.
    template <class R>
    R Result(const std::string& name) const
    {
        const auto it = results.find(name);
        const long long v = it == results.end() ? 0 : it->second;
        if constexpr (std::is_pointer_v<R>)
            return v != 0 ? kGroup : nullptr;
        else
            return static_cast<R>(v);
    }
};

// Left undefined on purpose of matching: only a std::function type fits the specialization below,
// so recording a field of another kind fails to compile.
template <class F>
struct Recorder;
template <class R, class... A>
struct Recorder<std::function<R(A...)>> {
    // Builds a handler with the exact signature of the service. It keeps the raw pointer to calls,
    // so it must be removed from the services before that object dies; TearDown does this.
    static std::function<R(A...)> Make(std::string name, TCalls* calls)
    {
        // The fold appends the arguments from left to right, each after a space. The line is
        // stored before the result is looked up, so a call is recorded whatever it returns.
        return [name, calls](A... a) -> R {
            std::string line = name;
            ((line += " " + Fmt(a)), ...);
            calls->lines.push_back(line);
            if constexpr (!std::is_void_v<R>)
                return calls->template Result<R>(name);
        };
    }
};

// Expects a local named s and the fixture's calls in scope. The field name becomes both the first
// word of the recorded line and the key under which a test sets the result, so renaming a service
// changes both strings.
#define RECORD(field) s.field = Recorder<decltype(s.field)>::Make(#field, &calls)

// Each test runs the real dispatcher on a small world while the services it calls out to are
// replaced by recorders. A test then checks two things: the recorded lines, and the game state the
// dispatcher changes by itself.
class DispatcherTest : public GameFolderTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, and the world is built before the services are copied, so
        // the copy holds the services as they are with a world present. TearDown undoes these
        // steps in reverse.
        GameFolderTest::SetUp();
        world.emplace(40, 80);
        saved = DispatcherServices();
        // The type counts are global arrays. They are copied whole because the next lines
        // overwrite entries that other tests may rely on.
        savedUnitCounts = std::to_array(g_NationUnitTypeCount);
        savedHouseCounts = std::to_array(g_NationHouseTypeCount);
        // Fixed counts give the range checks known borders: unit types 0 to 19 and building types
        // 0 to 24 are accepted, and the refusal test uses 20 and 25 as the first values beyond.
        g_NationUnitTypeCount[0] = g_NationUnitTypeCount[1] = 20;
        g_NationHouseTypeCount[0] = g_NationHouseTypeCount[1] = 25;
        // This must be a reference: a copy would leave the live table unchanged and the dispatcher
        // would call the real handlers.
        TDispatcherServices& s = DispatcherServices();
        RECORD(selectedUnitsCommandD);
        RECORD(selectedUnitsStop);
        RECORD(selectedUnitsForbidFire);
        RECORD(selectedUnitsAllowFire);
        RECORD(forSelectedUnits);
        RECORD(selectedUnitsCommandF);
        RECORD(setPlayerOption);
        RECORD(deselectByKind);
        RECORD(filterSelectionByType);
        RECORD(replayGroupForming);
        RECORD(giveGroupOrder);
        RECORD(selectedUnitsFormGroup);
        RECORD(selectedUnitsDisbandGroup);
        RECORD(selectedUnitsUnload);
        RECORD(setSelectedUnitsOption);
        RECORD(sendUnitToCell);
        RECORD(setMoveWork);
        RECORD(stopUnit);
        RECORD(addHouseToPointFull);
        RECORD(acquirePhaseGraphic);
        RECORD(dropCursorBuilding);
        RECORD(clearPlacingChoice);
        RECORD(setHousePoint);
        RECORD(groupCommandOn);
        RECORD(groupCommandOff);
        RECORD(createUnitsInHouse);
        RECORD(addUnitsToQueue);
        RECORD(houseCommandA);
        RECORD(houseCommandB);
        RECORD(applyUpgrade);
        RECORD(addResourceAmount);
        RECORD(startScienceUpgrade);
        RECORD(startWarUpgrade);
        RECORD(setHouseTimer);
        RECORD(startPaidUpgrade);
        RECORD(academyFinishWarUpgrade);
        RECORD(academyFinishScienceUpgrade);
        RECORD(houseTransferResources);
        RECORD(finishHouseUpgrade);
        RECORD(selectIdleWorkers);
        RECORD(digTrenchLine);
        RECORD(setHouseOption);
        RECORD(toggleHouseFireMode);
        RECORD(placeStructureAndPay);
        RECORD(advisorBuildAndSelect);
        RECORD(addRefHousePhaseGraphic);
        RECORD(selectHouseByKey);
        RECORD(strategDead);
        RECORD(reloadInterface);
        RECORD(executeHotKey);
        RECORD(marketSell);
        RECORD(marketExchange);
        RECORD(cycleUnitGroup);
        RECORD(playerUnitsUpdate);
        RECORD(setDiplomacy);
        RECORD(answerMissionDialog);
        RECORD(clearSelection);
        RECORD(findManagedGroup);
        RECORD(isGroupSelected);
        RECORD(selectGroupUnits);
        RECORD(centreViewOnGroup);
        RECORD(refreshPanel);
        RECORD(activateMainWindow);
        RECORD(isEnemy);
        RECORD(addMapSignal);
        RECORD(showMessageLine);
        RECORD(playSound);
        RECORD(selectAtPointOrFrame);
        RECORD(orderSelectionToPoint);
        RECORD(mousePressAtPoint);
        RECORD(dragEnd);
        RECORD(orientSelection);
        RECORD(selectSameTypeOnScreen);
#undef RECORD
        // With both at 0 the acting player is the one at this machine. A test that sets
        // g_ActingPlayer to 1 and leaves MyPlayer alone checks what happens for a command from
        // another player.
        g_ActingPlayer = 0;
        MyPlayer = 0;
        for (int p = 0; p < 8; ++p)
            g_ShiftDown[p] = g_CtrlDown[p] = 0;
        // A barracks of each player at index 0.
        AddHouse(0, 4);
        AddHouse(1, 4);
    }
    void TearDown() override
    {
        // The recorders point into this fixture's calls, so they leave the global table before the
        // fixture is destroyed.
        DispatcherServices() = saved;
        std::copy(savedUnitCounts.begin(), savedUnitCounts.end(), g_NationUnitTypeCount);
        std::copy(savedHouseCounts.begin(), savedHouseCounts.end(), g_NationHouseTypeCount);
        for (int p = 0; p < 8; ++p)
            g_ShiftDown[p] = g_CtrlDown[p] = 0;
        // The world ends while the base fixture is still set up, the reverse of the order in
        // SetUp.
        world.reset();
        GameFolderTest::TearDown();
    }

    static THouse* AddHouse(std::uint8_t player, std::uint16_t type) { return playertest::AddPlayerHouse(player, type); }

    // A record of the acting player; house and unit given by (player, index).
    static THeapItem Record(std::uint16_t cls, std::uint8_t id, float x = 0, float y = 0,
                            std::vector<std::uint32_t> params = {})
    {
        // The house and unit fields keep their defaults, which the dispatcher treats as naming no
        // house; the "without house" cases depend on this. WithHouse and WithUnit fill them in.
        THeapItem item;
        item.commandClass = cls;
        item.id = id;
        item.x = x;
        item.y = y;
        // Values past the sixth are dropped and missing ones keep the record's default, so a short
        // list is a valid way to write a case.
        for (std::size_t k = 0; k < params.size() && k < 6; ++k)
            item.params[k] = params[k];
        return item;
    }
    // Runs one record and returns the calls it caused. It also expects ExecuteCommand to return
    // false, meaning the record is finished; tests where a record is kept or put back call
    // ExecuteCommand directly.
    std::vector<std::string> Run(THeapItem item)
    {
        // Without this the calls of an earlier record would appear in the result of this one.
        // Preset results are kept, so they hold until a test changes them.
        calls.lines.clear();
        EXPECT_FALSE(ExecuteCommand(&item));
        return calls.lines;
    }

    // Optional, so that SetUp and TearDown decide when the world begins and ends relative to the
    // base fixture.
    std::optional<TestWorld> world;
    TDispatcherServices saved;
    std::array<std::uint16_t, PARAM_SIDES> savedUnitCounts{};
    std::array<std::uint16_t, HOUSE_SIDES> savedHouseCounts{};
    TCalls calls;
};

// Takes and returns the record by value, so it can wrap Record or WithUnit within one expression
// in a table.
THeapItem WithHouse(THeapItem item, std::uint8_t player, std::uint16_t index)
{
    item.housePlayer = player;
    item.houseIndex = index;
    return item;
}

THeapItem WithUnit(THeapItem item, std::uint8_t player, std::uint16_t index)
{
    item.unitPlayer = player;
    item.unitIndex = index;
    return item;
}

// One row of the command table. The name is "class.id" and only labels a failure; calls is the
// complete list expected, so an extra call fails as well as a missing one.
struct TTableCase {
    const char* name;
    THeapItem item;
    std::vector<std::string> calls;
};

using V = std::vector<std::string>;

// Works out the expected cell with the game's own conversion, so the rows state pixels and do not
// depend on the size of a cell. The result is "x y", matching two integer arguments in a recorded
// line.
std::string SignalCell(float x, float y)
{
    plat::Point cell{};
    GetCellFromPoint(x, y, cell);
    return std::to_string(cell.x) + " " + std::to_string(cell.y);
}

TEST_F(DispatcherTest, EveryClassAndIdReachesItsHandlerWithTheRecordsArguments)
{
    // The first unit of player 0, so it gets index 0 and is recorded as "U0.0".
    TUnit* unit = world->AddUnit(0, testworld::kRifleman, 5, 5);
    // A nonzero result is what makes row 2.75 go on to addRefHousePhaseGraphic. Handlers not
    // listed return 0; for addHouseToPointFull that is the index of the barracks, which is why row
    // 2.7 continues with "H0.0".
    calls.results["advisorBuildAndSelect"] = 1;
    calls.results["isGroupSelected"] = 0;
    // The record owns its group order and frees it once run.
    auto withPayload = [](THeapItem item) {
        item.groupOrder = new TGroupOrder;
        return item;
    };
    // Rows use distinct values where the order of arguments matters. Row 3.57 carries parameters 1
    // to 5 with x 6 and y 7 and expects "4 2 1 5 3 6 7", so the handler gets parameters 3, 1, 0,
    // 4, 2 and then the point. In row 3.65 the two coordinates and six parameters become eight
    // relation bytes: 0.5 counts as 1, while 0.4 and the value 2 count as 0. An empty list means
    // the command is known but calls no handler.
    const std::vector<TTableCase> cases = {
        {"1.1", Record(1, 1), V{"selectedUnitsCommandD 0"}},
        {"1.3", Record(1, 3), V{"selectedUnitsStop 0"}},
        {"1.4", Record(1, 4), V{"selectedUnitsForbidFire 0"}},
        {"1.5", Record(1, 5), V{"selectedUnitsAllowFire 0"}},
        {"1.9", Record(1, 9, 100.7f, 200.2f, {1}), V{"forSelectedUnits 0 100 200 1"}},
        {"1.36", Record(1, 36), V{"selectedUnitsCommandF 0"}},
        {"1.41", Record(1, 41, 2), V{"setPlayerOption 0 2", "filterSelectionByType 0 2"}},
        {"1.45", withPayload(Record(1, 45)), V{"replayGroupForming payload"}},
        {"1.45 without payload", Record(1, 45), V{}},
        {"1.47", withPayload(Record(1, 47)), V{"giveGroupOrder payload"}},
        {"1.51", Record(1, 51), V{"selectedUnitsFormGroup 0"}},
        {"1.52", Record(1, 52), V{"selectedUnitsDisbandGroup 0"}},
        {"1.55", Record(1, 55), V{"selectedUnitsUnload 0"}},
        {"1.56", Record(1, 56, 3), V{"setSelectedUnitsOption 0 3"}},
        {"1.62", Record(1, 62, 2), V{"deselectByKind 0 2"}},
        {"2.7", Record(2, 7, 480, 240, {4}), V{"addHouseToPointFull 0 480 240 4", "acquirePhaseGraphic H0.0", "dropCursorBuilding"}},
        {"2.8", WithHouse(Record(2, 8, 100, 200), 0, 0), V{"setHousePoint H0.0 100 200"}},
        {"2.15", WithHouse(Record(2, 15), 0, 0), V{"groupCommandOn H0.0"}},
        {"2.16", WithHouse(Record(2, 16), 0, 0), V{"groupCommandOff H0.0"}},
        {"2.17", WithHouse(Record(2, 17, 2), 0, 0), V{"createUnitsInHouse 0 0 2 1"}},
        {"2.18", WithHouse(Record(2, 18, 2, 0), 0, 0), V{"addUnitsToQueue 0 0 2 1"}},
        {"2.18 endless", WithHouse(Record(2, 18, 2, 65535), 0, 0), V{"addUnitsToQueue 0 0 2 65535"}},
        {"2.19", WithUnit(WithHouse(Record(2, 19), 0, 0), 0, unit->m_Index), V{"houseCommandB H0.0 U0.0"}},
        {"2.20", WithHouse(Record(2, 20, 0, 0, {0x107}), 0, 0), V{"applyUpgrade H0.0"}},
        {"2.22", WithHouse(Record(2, 22, 0, 0, {9}), 0, 0), V{"academyFinishScienceUpgrade H0.0 P9"}},
        {"2.23", WithHouse(Record(2, 23, 0, 0, {9}), 0, 0), V{"houseTransferResources H0.0 P9"}},
        {"2.24", WithUnit(WithHouse(Record(2, 24), 0, 0), 0, unit->m_Index), V{"houseCommandA H0.0 U0.0"}},
        {"2.34", WithHouse(Record(2, 34), 0, 0), V{}},
        {"2.35", WithHouse(Record(2, 35), 0, 0), V{"finishHouseUpgrade H0.0"}},
        {"2.50", Record(2, 50), V{"selectIdleWorkers 0"}},
        // Both presses travel in map pixels; the line is dug from the second press's pixel back to
        // the first press's tile, as single play digs it.
        {"2.53", Record(2, 53, 960, 480, {65534, 480, 240, 960, 480}),
         V{"digTrenchLine 0 960 480 " + SignalCell(480, 240), "clearPlacingChoice"}},
        {"2.60", Record(2, 60, 3), V{"setHouseOption 0 3"}},
        {"2.63", WithHouse(Record(2, 63), 0, 0), V{"toggleHouseFireMode H0.0"}},
        {"2.74", WithHouse(Record(2, 74), 0, 0), V{"placeStructureAndPay H0.0"}},
        {"2.74 without house", Record(2, 74), V{}},
        {"2.75", Record(2, 75, 4), V{"advisorBuildAndSelect 0 4", "addRefHousePhaseGraphic 4"}},
        {"2.76", Record(2, 76, 82), V{"selectHouseByKey 0 82"}},
        {"3.2", Record(3, 2), V{}},
        {"3.12", Record(3, 12), V{"strategDead S0"}},
        {"3.14", Record(3, 14), V{"reloadInterface 1"}},
        {"3.32", Record(3, 32, 1, 2, {5}), V{"executeHotKey 0 32 1 2 P5"}},
        {"3.33", Record(3, 33), V{"executeHotKey 0 33 0 0 P0"}},
        {"3.37", Record(3, 37), V{"executeHotKey 0 37 0 0 P0"}},
        {"3.38", Record(3, 38, 0, 0, {7}), V{"executeHotKey 0 38 0 0 P7"}},
        {"3.39", Record(3, 39), V{"executeHotKey 0 39 0 0 P0"}},
        {"3.40", Record(3, 40), V{"executeHotKey 0 40 0 0 P0"}},
        {"3.42", Record(3, 42, 3), V{"executeHotKey 0 42 3 0 P0"}},
        {"3.43", Record(3, 43, 4), V{"executeHotKey 0 43 4 0 P0"}},
        {"3.44", Record(3, 44), V{"executeHotKey 0 44 0 0 P0"}},
        {"3.46", Record(3, 46, 9, 9, {9}), V{"executeHotKey 0 46 0 0 null"}},
        {"3.57", Record(3, 57, 6, 7, {1, 2, 3, 4, 5}), V{"marketSell 0 4 2 1 5 3 6 7"}},
        {"3.58", Record(3, 58, 6, 0, {1, 2, 3, 4, 5}), V{"marketExchange 0 6 4 2 1 5 3"}},
        {"3.59 same", Record(3, 59, 0, 0, {g_SyncSnapshot}), V{}},
        {"3.59 differs", Record(3, 59, 0, 0, {g_SyncSnapshot + 1u}), V{"showMessageLine Synchro problems"}},
        {"3.61", Record(3, 61), V{"cycleUnitGroup 0"}},
        {"3.64", Record(3, 64), V{"playerUnitsUpdate 0"}},
        {"3.65", Record(3, 65, 0.5f, 0.4f, {1, 0, 1, 2, 1, 0}), V{"setDiplomacy 0 10101010"}},
        {"3.77", Record(3, 77, 0, 0, {4, 2, 1}), V{"answerMissionDialog 0 4 2 1"}},
        {"3.66", Record(3, 66, 0, 0, {12}), V{"findManagedGroup 0 12"}},
        {"3.70", Record(3, 70), V{"clearSelection 0"}},
        {"3.71", Record(3, 71, 0, 0, {1, 0}), V{"activateMainWindow"}},
        {"3.73", Record(3, 73, 480, 240), V{"isEnemy 0 0", "addMapSignal " + SignalCell(480, 240) + " 100"}},
        {"4.27", Record(4, 27, 100, 200), V{"selectAtPointOrFrame 0 100 200"}},
        {"4.28", Record(4, 28, 100, 200), V{"orderSelectionToPoint 0 100 200"}},
        {"4.29", Record(4, 29, 100, 200), V{"mousePressAtPoint 0 100 200"}},
        {"4.30", Record(4, 30, 100, 200), V{}},
        {"4.31", Record(4, 31), V{"dragEnd 0"}},
        {"4.54", Record(4, 54, 3, 150.5f), V{"orientSelection 0 3 150"}},
        {"4.67", Record(4, 67, 100, 200, {11, 12, 13, 14}), V{"selectSameTypeOnScreen 0 100 200 P11"}},
    };
    for (const TTableCase& c : cases)
        EXPECT_EQ(Run(c.item), c.calls) << c.name;
    // The word belongs to the message for unlisted ids of classes 1 and 2, so no row of those
    // classes may have ended in that branch.
    EXPECT_FALSE(Logged("фигня")) << Log();
}

TEST_F(DispatcherTest, UnlistedClassesAndIdsAreLoggedAndRunNothing)
{
    // The expected text is part of the case because it depends on the class: 1 and 2 log the
    // Russian wording, the other classes here the Latin one.
    struct TUnknown {
        std::uint16_t cls;
        std::uint8_t id;
        const char* text;
    };
    // Several ids lie just outside the handled ones, such as 1.63 after 1.62 and 2.77 after 2.76.
    // Adding a command with one of these ids means removing its row here.
    const TUnknown cases[] = {
        {1, 2, "Что это за фигня?"},  {1, 63, "Что это за фигня?"}, {2, 6, "Что это за фигня?"},
        {2, 77, "Что это за фигня?"}, {3, 1, "What is za fignya?"}, {3, 41, "What is za fignya?"},
        {4, 26, "What is za fignya?"}, {4, 53, "What is za fignya?"}, {5, 1, "What is za fignya?"},
        {0, 2, "What is za fignya?"},  {3, 45, "What is za fignya?"}, {3, 47, "What is za fignya?"},
    };
    for (const TUnknown& c : cases) {
        // The log is emptied for each case, otherwise a message from an earlier case would satisfy
        // the check.
        testsupport::WriteText(dir / "ReportError.log", "");
        EXPECT_EQ(Run(Record(c.cls, c.id)), V{}) << c.cls << "." << int(c.id);
        // The id is cast to int because a std::uint8_t would be streamed as a character.
        EXPECT_TRUE(Logged(c.text)) << c.cls << "." << int(c.id);
    }
}

// The count was worked out from the keys where the order was clicked: the keys the acting player
// holds when it runs change nothing, and a count no click gives is bounded.
TEST_F(DispatcherTest, ProductionOrdersTakeTheCountTheyCarry)
{
    // The count sent in the record's y against the count that must reach the handler. Values 1 to
    // 50 pass as they are, 0 is raised to 1, and 51 and 65534 are lowered to 50. 65535, the
    // endless order, is kept, and -1 arrives as 65535 too.
    struct TCount {
        std::int32_t carried;
        int count;
    };
    for (const bool shift : {false, true})
        for (const bool ctrl : {false, true}) {
            // All four combinations of the acting player's keys are tried, and the expected count
            // does not mention them. If the dispatcher multiplied by the keys again, the rows
            // would fail for some combination.
            g_ShiftDown[0] = shift;
            g_CtrlDown[0] = ctrl;
            for (const TCount k : {TCount{1, 1}, TCount{5, 5}, TCount{50, 50}, TCount{65535, 65535}, TCount{0, 1},
                                   TCount{51, 50}, TCount{65534, 50}, TCount{-1, 65535}}) {
                SCOPED_TRACE(std::to_string(k.carried) + (shift ? " Shift" : "") + (ctrl ? " Ctrl" : ""));
                // Commands 17 and 18 must bound the count alike, one creating units at once in the
                // house and the other filling its queue.
                EXPECT_EQ(Run(WithHouse(Record(2, 17, 3, k.carried), 0, 0)),
                          V{"createUnitsInHouse 0 0 3 " + std::to_string(k.count)});
                EXPECT_EQ(Run(WithHouse(Record(2, 18, 3, k.carried), 0, 0)),
                          V{"addUnitsToQueue 0 0 3 " + std::to_string(k.count)});
            }
        }
    g_ShiftDown[0] = g_CtrlDown[0] = 0;
}

TEST_F(DispatcherTest, PlacementKeepsTheBuildingOnTheCursorWithShiftAndShowsTheRefusal)
{
    // Shift is the only difference from row 2.7 of the command table, and what disappears is the
    // final dropCursorBuilding.
    g_ShiftDown[0] = 1;
    EXPECT_EQ(Run(Record(2, 7, 480, 240, {4})), V({"addHouseToPointFull 0 480 240 4", "acquirePhaseGraphic H0.0"}));
    // HOUSE_NONE is the handler's answer for a placement that failed. The graphic is then not
    // acquired, and the message and sound follow instead.
    calls.results["addHouseToPointFull"] = HOUSE_NONE;
    EXPECT_EQ(Run(Record(2, 7, 480, 240, {4})),
              V({"addHouseToPointFull 0 480 240 4", "showMessageLine " + Fmt(CantBuildReason()), "playSound 1"}));
    // Another player's refusal is not shown on this machine.
    g_ActingPlayer = 1;
    // Player 1 acts while MyPlayer is still 0, so only the attempt itself is recorded. The attempt
    // must still run here, because every machine has to execute the same command.
    EXPECT_EQ(Run(Record(2, 7, 480, 240, {4})), V({"addHouseToPointFull 1 480 240 4"}));
}

TEST_F(DispatcherTest, PaidStartGoesToTheBuildingsOwnPriceAndFinishingToTheAcademysKind)
{
    // The barracks from SetUp has index 0, so the science academy becomes H0.1 and the war academy
    // H0.2. The expected lines below rely on this order.
    THouse* science = AddHouse(0, HOUSE_SCIENCE_ACADEMY);
    THouse* war = AddHouse(0, HOUSE_WAR_ACADEMY);
    const std::vector<std::uint32_t> cost = {10, 20, 30, 40, 50};
    // The work's id travels in x, its duration in y and the price in the parameters, yet the
    // expected call holds just the house and the id.
    auto expect = [&](THouse* h, std::int32_t id) {
        EXPECT_EQ(Run(WithHouse(Record(2, 21, static_cast<float>(id), 300, cost), 0, h->Index)),
                  V{"startPaidUpgrade H0." + std::to_string(h->Index) + " " + std::to_string(id)})
            << id;
    };
    expect(science, 3 + 19);
    expect(war, 3 + 29);
    // The barracks takes the same path as the academies; its id 7 is accepted without an academy's
    // list of researches.
    expect(HouseAt(g_pHouse[0], 0), 7);
    // A research the academy does not have is refused before the start is asked for.
    EXPECT_EQ(Run(WithHouse(Record(2, 21, 3 + 20, 300, cost), 0, science->Index)), V{});
    // Each academy has its own limits: the science academy accepts 22 above but is refused 23, and
    // the war academy accepts 32 but is refused 2.
    EXPECT_EQ(Run(WithHouse(Record(2, 21, 2, 300, cost), 0, war->Index)), V{});
    // A busy building starts nothing.
    science->UpgradeFlag = 1;
    // Only the busy flag is set here; the record is otherwise of the same form as the accepted
    // ones.
    EXPECT_EQ(Run(WithHouse(Record(2, 21, 5, 300, cost), 0, science->Index)), V{});
    // Finishing goes to the academy's own kind of research.
    EXPECT_EQ(Run(WithHouse(Record(2, 22), 0, war->Index)), V{"academyFinishWarUpgrade H0.2 P0"});
    // UpgradeFlag is still 1 from the step above, so a busy building blocks a new start but not
    // the finishing of its research. "P0" means the parameter array is passed on even when the
    // record left it at zero.
    EXPECT_EQ(Run(WithHouse(Record(2, 22), 0, science->Index)), V{"academyFinishScienceUpgrade H0.1 P0"});
}

TEST_F(DispatcherTest, PaidStartNeverReadsTheAmountsTheRecordCarries)
{
    // Neither a false price nor a false duration reaches the start: the handler takes both from
    // the building's tables, so no resource changes here.
    EXPECT_EQ(Run(WithHouse(Record(2, 21, 7, 300, {150, 0, 0, 0, 4294967295u}), 0, 0)),
              V({"startPaidUpgrade H0.0 7"}));
    // A price of nothing and a duration of 1 give exactly the same call as the large amounts
    // before, so the carried numbers have no effect on the start.
    EXPECT_EQ(Run(WithHouse(Record(2, 21, 7, 1, {0, 0, 0, 0, 0}), 0, 0)), V({"startPaidUpgrade H0.0 7"}));
}

// A forming whose group waits again keeps its record and the payload with it (the group put the
// record back in its owner's queue); one that ran is done with its payload.
TEST_F(DispatcherTest, AWaitingFormingKeepsItsRecordAndAFormingThatRanFreesIt)
{
    // Both outcomes use the same record, and only the handler's answer differs: 1 stands for a
    // group that waits again, 0 for a forming that ran.
    for (const bool waits : {true, false}) {
        calls.lines.clear();
        calls.results["replayGroupForming"] = waits ? 1 : 0;
        auto* order = new TGroupOrder;
        THeapItem item = Record(1, COMMAND_ID_REPLAY_GROUP_ORDER);
        item.groupOrder = order;
        // The return value tells the caller whether the record is kept. A caller that deleted a
        // record after true would destroy one that is still waiting.
        EXPECT_EQ(ExecuteCommand(&item), waits);
        EXPECT_EQ(calls.lines, V{"replayGroupForming payload"});
        // After a forming that ran, the pointer must be null and not merely freed, so that whoever
        // disposes of the record cannot free the order twice. The old address is not read.
        EXPECT_EQ(item.groupOrder, waits ? order : nullptr);
        // The recorder does not queue the record as a real group would, so in the waiting case the
        // payload is still the test's to free.
        if (waits)
            FreeGroupOrder(item.groupOrder);
    }
}

// The four ways of a deferred path move against the cycle's path budget.
TEST_F(DispatcherTest, DeferredPathMoveRunsDefersAbandonsOrDrops)
{
    TUnit* unit = world->AddUnit(0, testworld::kRifleman, 5, 5);
    // Puts the unit in the state of waiting on the given record. A move is valid only while the
    // unit points at that very record and its ordered point matches the record's.
    auto pending = [&](THeapItem* item) {
        unit->PendingMove = 1;
        unit->m_OrderedX = 500;
        unit->m_OrderedY = 250;
        unit->m_pOrderObject = item;
    };
    auto record = [&] {
        // The point has fractions while the unit holds 500 and 250, so the comparison must work on
        // whole pixels. The record is allocated with new because a deferred one enters the
        // player's queue and is freed from there.
        auto* item = new THeapItem(WithUnit(Record(1, 13, 500.5f, 250.9f), 0, unit->m_Index));
        item->cikl = 40;
        return item;
    };
    // A nonzero answer means the unit was sent, and setMoveWork follows only from that.
    calls.results["sendUnitToCell"] = 1;
    g_PathMoveCount = 0;
    g_PathBudget = 20;

    // Within the budget: the move starts now and the record is forgotten.
    g_PathWorkCounter = 19;
    // The border of the budget: a counter of 19 against a budget of 20 still allows a search, and
    // 20 counts as spent in the next step.
    THeapItem* now = record();
    pending(now);
    EXPECT_FALSE(ExecuteCommand(now));
    EXPECT_EQ(calls.lines, V({"sendUnitToCell U0.0 500 250 1", "setMoveWork U0.0"}));
    EXPECT_EQ(unit->m_pOrderObject, nullptr);
    EXPECT_EQ(g_PathMoveCount, 1u);
    // ExecuteCommand returned false, so the record did not go into a queue and still belongs to
    // the test.
    delete now;

    // Budget spent, a person's move: put back for the next cycle.
    calls.lines.clear();
    g_PathWorkCounter = 20;
    THeapItem* later = record();
    pending(later);
    EXPECT_TRUE(ExecuteCommand(later));
    EXPECT_EQ(calls.lines, V{});
    // The record was made for cycle 40 and is put back for 41. Leaving the number unchanged would
    // keep it assigned to a cycle already being run.
    EXPECT_EQ(later->cikl, 41u);
    ASSERT_EQ(g_Strateg[0]->HeapHead, later);
    // True meant that the queue took the record over, so it is freed through the list and must not
    // be deleted here as well.
    FreeHeapList(g_Strateg[0]->TakeCommands());

    // Budget spent, a computer's 101st move of the cycle: abandoned and the unit stopped.
    calls.lines.clear();
    g_Strateg[0]->Kind = PLAYER_KIND_COMPUTER;
    g_PathMoveCount = 5;
    // 100 is the last count before abandoning: with the budget spent and 100 computer moves
    // counted, this one is number 101. The person's move above was deferred under the same spent
    // budget.
    g_CompPathMoveCount = 100;
    THeapItem* abandoned = record();
    pending(abandoned);
    // Any work other than UNIT_NO_WORK would do; it makes the reset visible in the checks below.
    unit->Work = 2;
    EXPECT_FALSE(ExecuteCommand(abandoned));
    EXPECT_EQ(calls.lines, V{"stopUnit U0.0 1"});
    // All traces of the order must go from the unit. A pending flag or pointer left behind would
    // refer to the record that the test deletes a few lines on.
    EXPECT_EQ(unit->PendingMove, 0);
    EXPECT_EQ(unit->m_pOrderObject, nullptr);
    EXPECT_EQ(unit->Work, UNIT_NO_WORK);
    EXPECT_EQ(unit->PlayerAttack, UNIT_NO_PLAYER);
    EXPECT_EQ(unit->NumWork, 5);
    delete abandoned;

    // A stale record (the unit waits on another one, or on another point) changes nothing.
    calls.lines.clear();
    // Two kinds of stale record are tried in turn. First the unit waits on a different record;
    // then it points at this one, but its ordered x is 501 against the record's 500.
    THeapItem* stale = record();
    THeapItem other;
    pending(&other);
    EXPECT_FALSE(ExecuteCommand(stale));
    unit->m_pOrderObject = stale;
    unit->m_OrderedX = 501;
    EXPECT_FALSE(ExecuteCommand(stale));
    EXPECT_EQ(calls.lines, V{});
    EXPECT_EQ(unit->m_pOrderObject, nullptr) << "a dropped record is not left behind in the unit";
    delete stale;
}

TEST_F(DispatcherTest, PendingPathMovesFindTheirRecordsAgainAfterALoad)
{
    TUnit* waiting = world->AddUnit(0, testworld::kRifleman, 5, 5);
    // The second unit has the same pending state but no queued record, so relinking must leave it
    // as it is and not hand it the record of the first.
    TUnit* orphan = world->AddUnit(0, testworld::kRifleman, 6, 6);
    for (TUnit* u : {waiting, orphan}) {
        u->PendingMove = 1;
        u->m_OrderedX = 500;
        u->m_OrderedY = 250;
        u->m_pOrderObject = nullptr; // as a loaded unit image has it
    }
    auto* item = new THeapItem(WithUnit(Record(1, 13, 500, 250), 0, waiting->m_Index));
    // From here the queue owns the record; TakeCommands later passes it back to the test, which
    // frees the list.
    g_Strateg[0]->AddCommand(item);
    RelinkPendingPathMoves();
    EXPECT_EQ(waiting->m_pOrderObject, item);
    EXPECT_EQ(orphan->PendingMove, 1) << "the saved game held its move to resume without a record";
    EXPECT_EQ(orphan->m_pOrderObject, nullptr);
    g_PathWorkCounter = 0;
    g_PathBudget = 20;
    calls.results["sendUnitToCell"] = 1;
    THeapItem* taken = g_Strateg[0]->TakeCommands();
    // Running the record proves the link is the right one: had the unit's pointer stayed null, the
    // record would count as stale and no handler would be called.
    EXPECT_FALSE(ExecuteCommand(taken));
    EXPECT_EQ(calls.lines, V({"sendUnitToCell U0.0 500 250 1", "setMoveWork U0.0"}));
    FreeHeapList(taken);
}

TEST_F(DispatcherTest, HostileRecordsAreRefusedAndChangeNothing)
{
    // The barracks of player 1. The acting player is 0, so every command aimed at this house must
    // be refused.
    THouse* foreign = HouseAt(g_pHouse[1], 0);
    // Destroyed houses keep their index, so a record can still name one; the lookup has to check
    // the flag and not just the range.
    THouse* gone = AddHouse(0, 4);
    gone->Destroyed = 1;
    struct THostile {
        const char* name;
        THeapItem item;
    };
    // The rows cover a missing, destroyed or foreign house, indices and types just past and far
    // past their limits, and coordinates that are off the map, infinite or not a number. NaN is
    // worth its own rows because comparisons with it are false, so a check written as "below
    // minimum or above maximum" would let it through.
    const std::vector<THostile> cases = {
        {"rally point without house", Record(2, 8, 1, 1)},
        {"rally point of a destroyed house", WithHouse(Record(2, 8, 1, 1), 0, gone->Index)},
        {"house index beyond the player's", WithHouse(Record(2, 8, 1, 1), 0, 999)},
        {"house of a player beyond the game", WithHouse(Record(2, 8, 1, 1), 7, 0)},
        {"unit command without house", Record(2, 19)},
        {"upgrade without house", Record(2, 20, 0, 0, {7})},
        {"paid start without house", Record(2, 21, 7, 300, {1, 1, 1, 1, 1})},
        {"finish without house", Record(2, 22)},
        {"transfer without house", Record(2, 23)},
        {"house command without house", Record(2, 24)},
        {"finish upgrade without house", Record(2, 35)},
        {"fire mode without house", Record(2, 63)},
        {"foreign rally point", WithHouse(Record(2, 8, 1, 1), 1, 0)},
        {"foreign upgrade", WithHouse(Record(2, 20, 0, 0, {7}), 1, 0)},
        {"foreign paid start", WithHouse(Record(2, 21, 7, 300, {1, 1, 1, 1, 1}), 1, 0)},
        {"foreign transfer", WithHouse(Record(2, 23), 1, 0)},
        {"foreign fire mode", WithHouse(Record(2, 63), 1, 0)},
        {"foreign production", WithHouse(Record(2, 17, 2), 1, 0)},
        {"foreign group command on", WithHouse(Record(2, 15), 1, 0)},
        {"foreign group command off", WithHouse(Record(2, 16), 1, 0)},
        {"foreign unit command", WithHouse(Record(2, 19), 1, 0)},
        {"foreign finish", WithHouse(Record(2, 22, 0, 0, {9}), 1, 0)},
        {"foreign house command", WithHouse(Record(2, 24), 1, 0)},
        {"foreign finish upgrade", WithHouse(Record(2, 35), 1, 0)},
        {"foreign barn refresh", WithHouse(Record(2, 74), 1, 0)},
        {"trench line beyond any map", Record(2, 53, 0, 0, {65534, 0xFFFFFFFFu, 0x80000000u, 960, 480})},
        {"trench line end beyond any map", Record(2, 53, 0, 0, {65534, 480, 240, 0x7FFFFFFFu, 480})},
        {"trench line off the map", Record(2, 53, 0, 0, {65534, 480, 240, 960, 1000000})},
        {"building type beyond the nation", Record(2, 7, 480, 240, {25})},
        {"building type far beyond", Record(2, 7, 480, 240, {65535})},
        {"advisor building type beyond", Record(2, 75, 25)},
        {"unit type beyond", WithHouse(Record(2, 17, 20), 0, 0)},
        {"unit type negative", WithHouse(Record(2, 18, -1), 0, 0)},
        {"kind filter beyond", Record(1, 41, 40)},
        {"kind deselect beyond", Record(1, 62, 1e9f)},
        {"orientation 8", Record(4, 54, 8, 150)},
        {"orientation -1", Record(4, 54, -1, 150)},
        {"orientation NaN", Record(4, 54, std::numeric_limits<float>::quiet_NaN(), 150)},
        {"forming at a point that is not a number", Record(1, 45, std::numeric_limits<float>::quiet_NaN(), 150)},
        {"group order at an infinite point", Record(1, 47, 0, -std::numeric_limits<float>::infinity())},
        {"placement at an infinite point", Record(2, 7, std::numeric_limits<float>::infinity(), 0, {4})},
        {"research beyond the academy", WithHouse(Record(2, 21, 300, 300, {1, 1, 1, 1, 1}), 0, 0)},
        {"work of negative length", WithHouse(Record(2, 21, 7, -5, {1, 1, 1, 1, 1}), 0, 0)},
        {"signal outside the map", Record(3, 73, -5000, 1e7f)},
    };
    // Taken after the houses are added and before the first record. It is compared once after the
    // loop, so a change shows that some record altered the game, but not which one.
    const std::uint64_t before = SimulationChecksum();
    for (const THostile& c : cases) {
        testsupport::WriteText(dir / "ReportError.log", "");
        const V ran = Run(c.item);
        // isEnemy is allowed because it only asks a question; the signal command may ask it before
        // the point is refused. Searching backwards from position 0 makes this a test for the
        // start of the line.
        for (const std::string& line : ran)
            EXPECT_EQ(line.rfind("isEnemy", 0), 0u) << c.name << ": " << line;
        const std::string log = Log();
        std::size_t refusals = 0;
        // Counts the refusal prefix in the log, which was emptied for this record. None would mean
        // a silent refusal, and two would mean that both a check and its caller reported it.
        for (std::size_t at = log.find("ExecuteCommand:"); at != std::string::npos; at = log.find("ExecuteCommand:", at + 1))
            ++refusals;
        EXPECT_EQ(refusals, 1u) << c.name << ": the refusal is logged once\n" << log;
    }
    EXPECT_EQ(SimulationChecksum(), before);
    // Checked by itself because the upgrade command writes this field directly in the dispatcher,
    // before any recorder could show it.
    EXPECT_EQ(foreign->UpgradeInProgress, 0);
}

TEST_F(DispatcherTest, ManagedGroupSelectionFollowsShiftAndTheGroupsState)
{
    // Nonzero stands for a found group. With the default of 0 the command ends after the search,
    // as row 3.66 of the command table shows.
    calls.results["findManagedGroup"] = 1;
    calls.results["isGroupSelected"] = 1;
    // Without Shift the old selection is cleared and selectGroupUnits gets 1. The view is centred
    // because the group was already selected, so choosing it a second time moves the map to it.
    EXPECT_EQ(Run(Record(3, 66, 0, 0, {4})), V({"findManagedGroup 0 4", "isGroupSelected group", "clearSelection 0",
                                                "selectGroupUnits group 1", "centreViewOnGroup group", "refreshPanel"}));
    // With Shift the group is added to the selection: nothing is cleared, the flag is 0 and the
    // view stays where it is.
    g_ShiftDown[0] = 1;
    EXPECT_EQ(Run(Record(3, 66, 0, 0, {4})),
              V({"findManagedGroup 0 4", "isGroupSelected group", "selectGroupUnits group 0", "refreshPanel"}));
    // Now the group is not selected yet and the command comes from player 1. The selection still
    // changes for that player, but neither the view nor the panel of this machine is touched.
    calls.results["isGroupSelected"] = 0;
    g_ActingPlayer = 1;
    g_ShiftDown[1] = 0;
    EXPECT_EQ(Run(Record(3, 66, 0, 0, {4})), V({"findManagedGroup 1 4", "isGroupSelected group", "clearSelection 1",
                                                "selectGroupUnits group 1"}));
}

TEST_F(DispatcherTest, GameWideStateCommandsSetTheActingPlayersFlags)
{
    g_ActingPlayer = 1;
    // Command 69 stores the war template in the player's group manager, so one has to exist before
    // it runs.
    g_Strateg[1]->GroupManager = std::make_unique<TGroupManager>();
    const std::uint8_t comp = g_CompAssist[1];
    Run(Record(3, 25));
    // Command 25 is a toggle. Running it twice checks both directions and also puts the global
    // flag back as it was.
    EXPECT_NE(g_CompAssist[1], comp);
    Run(Record(3, 25));
    EXPECT_EQ(g_CompAssist[1], comp);
    Run(Record(3, 26));
    EXPECT_EQ(g_WarAssist[1], 1);
    // This flag is global and is put back by hand, as the fixture does not restore it.
    g_WarAssist[1] = 0;
    Run(Record(3, 68, 0, 0, {1, 0, 7, 0, 1, 0}));
    // The options are stored as 0 or 1, so the 7 sent in the third place is read back as 1.
    EXPECT_EQ(std::vector<int>(g_AdvisorOptions[1], g_AdvisorOptions[1] + 6), std::vector<int>({1, 0, 1, 0, 1, 0}));
    Run(Record(3, 69, 3, 0, {0, 1, 0, 1}));
    EXPECT_EQ(std::vector<int>(g_WarAdvisorOptions[1], g_WarAdvisorOptions[1] + 4), std::vector<int>({0, 1, 0, 1}));
    // The template number comes from the record's x, while its parameters fill the four options.
    EXPECT_EQ(g_Strateg[1]->GroupManager->WarTemplate, 3);
    // The key state of another player changes its keys only; this machine's window is not touched.
    EXPECT_EQ(Run(Record(3, 71, 0, 0, {1, 1})), V{});
    // The two parameters are Shift and Ctrl in that order, and they go to the acting player's
    // entries. Other commands read these entries, so the keys held at this machine do not decide
    // another player's command.
    EXPECT_EQ(g_ShiftDown[1], 1);
    EXPECT_EQ(g_CtrlDown[1], 1);
    EXPECT_EQ(g_ShiftDown[0], 0);
    // Ctrl turns the kind filter into a deselection.
    g_ActingPlayer = 0;
    g_CtrlDown[0] = 1;
    // Row 1.41 of the command table sends the same record without Ctrl and gets
    // filterSelectionByType as its second call.
    EXPECT_EQ(Run(Record(1, 41, 2)), V({"setPlayerOption 0 2", "deselectByKind 0 2"}));
    // The upgrade byte of command 20 is the low byte of its value.
    Run(WithHouse(Record(2, 20, 0, 0, {0x107}), 0, 0));
    // 0x107 is 263, and its low byte is 7. The recorder in place of applyUpgrade changes nothing,
    // so this value was written by the dispatcher itself.
    EXPECT_EQ(HouseAt(g_pHouse[0], 0)->UpgradeInProgress, 7);
    EXPECT_TRUE(Logged("COMMAND_ID_CREATE_UPGRADE"));
    // The advisor options are global and not restored by the fixture, so they are zeroed here to
    // keep later tests independent of this one.
    for (auto& row : g_AdvisorOptions)
        std::fill(std::begin(row), std::end(row), 0);
    for (auto& row : g_WarAdvisorOptions)
        std::fill(std::begin(row), std::end(row), 0);
}

} // namespace

} // namespace dispatcher_test
