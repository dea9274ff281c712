// The game's wiring binds every slot of every service table at start-up; a slot left empty is
// named in the error log there, and a call that meets one says so instead of passing it over.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/error_log.h"
#include "core/service_table.h"
#include "game/frame_drawing.h"
#include "game/game_keys.h"
#include "game/game_load.h"
#include "game/game_main.h"
#include "game/mission.h"
#include "game/save_game.h"
#include "game/test_hooks.h"
#include "game/wiring.h"
#include "game/wiring_interface.h"
#include "net/net_chat.h"
#include "net/net_game.h"
#include "net/net_screens.h"
#include "test_support.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/save_load_windows.h"
#include "ui/frontend/single_player.h"
#include "ui/ingame/group_window.h"
#include "ui/ingame/hot_keys.h"
#include "ui/ingame/map_mouse.h"
#include "ui/ingame/message_dialogs.h"
#include "ui/ingame/mission_goals.h"
#include "ui/ingame/mission_window.h"
#include "ui/widgets/widget_services.h"
#include "world/players/defeat.h"
#include "world/players/dispatcher.h"
#include "world/players/game_cycle.h"
#include "world/players/selection.h"

namespace wiring_test {

namespace {

// What the step wrote to the error log.
std::string LogOf(const std::function<void()>& step)
{
    // The file is emptied before the step runs, so the text read back is this step's own and a
    // line left by an earlier case can't satisfy a later one.
    testsupport::WriteText(g_ErrorLog.FileName(), "");
    step();
    return testsupport::ReadText(g_ErrorLog.FileName());
}

} // namespace

TEST(Wiring, EveryServiceSlotIsBoundAfterWiring)
{
    WireServices();
    // It starts at 1, the failing value, so the check for 0 below passes only if the report really
    // returned 0.
    std::size_t unbound = 1;
    // The captured log doubles as the failure message of both checks, so a failing run shows which
    // table and slot the report named.
    const std::string log = LogOf([&] { unbound = ReportUnboundServices(); });
    EXPECT_EQ(unbound, 0u) << log;
    // The log is checked apart from the count, so a slot that is reported as unbound but left out
    // of the returned number still fails the test.
    EXPECT_EQ(log.find("is not bound"), std::string::npos) << log;
}

// One slot of each floor's tables emptied, as a table that lost its binding would be: the report
// counts it and names table and slot; wiring again binds it.
TEST(Wiring, AnEmptiedSlotIsNamedByTableAndSlot)
{
    // Each row pairs the text the report must write with the step that provokes it. The text is
    // looked for as a substring, so whatever the log puts before or after it doesn't matter.
    struct Case {
        const char* line;
        std::function<void()> empty;
    };
    // The texts are spelled by hand, so renaming a table or slot means changing both halves of its
    // row. The first row, for instance, empties unitWalk and expects "GameCycleServices: the
    // service unitWalk is not bound". The steps assign through the accessors, so these must return
    // the shared table itself; with a copy, the report would still see the slot bound.
    const Case cases[] = {
        {"GameCycleServices: the service unitWalk is not bound", [] { GameCycleServices().unitWalk = nullptr; }},
        {"DispatcherServices: the service cycleUnitGroup is not bound",
         [] { DispatcherServices().cycleUnitGroup = nullptr; }},
        {"HotKeyServices: the service textInput is not bound", [] { HotKeyServices().textInput = nullptr; }},
        {"MapMouseServices: the service fogHidesTile is not bound", [] { MapMouseServices().fogHidesTile = nullptr; }},
        {"DefeatServices: the service setGameResult is not bound", [] { DefeatServices().setGameResult = nullptr; }},
        {"SelectionServices: the service centerViewOnUnit is not bound",
         [] { SelectionServices().centerViewOnUnit = nullptr; }},
        {"MessageDialogServices: the service endGame is not bound", [] { MessageDialogServices().endGame = nullptr; }},
        {"MissionWindowServices: the service title is not bound", [] { MissionWindowServices().title = nullptr; }},
        {"MissionGoalServices: the service unitNear is not bound", [] { MissionGoalServices().unitNear = nullptr; }},
        {"SinglePlayerServices: the service loadGame is not bound", [] { SinglePlayerServices().loadGame = nullptr; }},
        {"MenuServices: the service afterModeChange is not bound", [] { MenuServices().afterModeChange = nullptr; }},
        {"SaveLoadServices: the service hideGroupWindow is not bound",
         [] { SaveLoadServices().hideGroupWindow = nullptr; }},
        {"WidgetServices: the service queueText is not bound", [] { WidgetServices().queueText = nullptr; }},
        {"NetGameServices: the service showChat is not bound", [] { NetGameServices().showChat = nullptr; }},
        {"GameKeyServices: the service listedUnit is not bound", [] { GameKeyServices().listedUnit = nullptr; }},
        {"SaveServices: the service playerName is not bound", [] { SaveServices().playerName = nullptr; }},
        {"AppServices: the service LoopTurn is not bound", [] { AppServices().LoopTurn = nullptr; }},
        {"FrameServices: the service CentreGameMenu is not bound", [] { FrameServices().CentreGameMenu = nullptr; }},
        {"MissionServices: the service ProfileName is not bound", [] { MissionServices().ProfileName = nullptr; }},
        {"GameLoadServices: the service InitGroups is not bound", [] { GameLoadServices().InitGroups = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Every case starts from fully bound tables, so a count of exactly 1 can only come from
        // the slot emptied on the next line.
        WireServices();
        c.empty();
        std::size_t unbound = 0;
        const std::string log = LogOf([&] { unbound = ReportUnboundServices(); });
        EXPECT_EQ(unbound, 1u) << log;
        // The count alone would also accept a report about the wrong slot; the text ties it to the
        // one this case emptied.
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        // The second wiring has to fill a slot that was emptied after the first, and it leaves no
        // hole behind for the next case or the next test.
        WireServices();
        EXPECT_EQ(ReportUnboundServices(), 0u);
    }
}

// The slots that held empty stand-ins until a game load or a screen bound the real service are the
// real service from start-up on.
template <class Fn, class Sig>
bool BoundTo(const std::function<Sig>& slot, Fn* fn)
{
    // A std::function gives out its target only when asked for the exact type it stores. An empty
    // slot yields null, and so does one holding a lambda, even a lambda that just calls fn. The
    // slots compared this way must therefore be bound to the plain function itself.
    Fn* const* target = slot.template target<Fn*>();
    // The null test comes first because target is dereferenced right after it; an empty slot then
    // counts as not bound to fn.
    return target != nullptr && *target == fn;
}

TEST(Wiring, SlotsOnceBoundLateAreTheRealServiceFromStartUp)
{
    WireServices();
    // These slots are compared by function address, without calling them, so no house, view,
    // window or network game has to exist here. Wrapping one of these functions in a lambda in the
    // wiring would fail its line.
    EXPECT_TRUE(BoundTo(DispatcherServices().selectHouseByKey, &SelectHouseByKey));
    EXPECT_TRUE(BoundTo(DispatcherServices().cycleUnitGroup, &CycleUnitGroup));
    EXPECT_TRUE(BoundTo(DispatcherServices().advisorBuildAndSelect, &AdvisorPlaceHouse));
    EXPECT_TRUE(BoundTo(SelectionServices().centerViewOnUnit, &CenterViewOnUnit));
    EXPECT_TRUE(BoundTo(SaveLoadServices().hideGroupWindow, &HideGroupWindow));
    EXPECT_TRUE(BoundTo(NetGameServices().showChat, &ShowChatMessage));
    EXPECT_TRUE(BoundTo(NetGameServices().showJoinRefusal, &ShowJoinRefusal));
    EXPECT_TRUE(BoundTo(NetGameServices().startSelectedMission, &StartNetMission));

    // The result is a global of the game, so its value is kept and put back for whatever runs
    // after this in the same process.
    const std::uint32_t savedResult = g_GameResult;
    // This slot is judged by its effect instead of its address: from an undecided result, the call
    // must leave the won result in the global. Resetting it first keeps a won result from earlier
    // from passing the check.
    g_GameResult = GAME_RESULT_UNDECIDED;
    DefeatServices().setGameResult(DEFEAT_RESULT_WON);
    EXPECT_EQ(g_GameResult, DEFEAT_RESULT_WON);
    // EXPECT_EQ doesn't leave the test when it fails, so the old result is restored either way.
    g_GameResult = savedResult;
}

} // namespace wiring_test
