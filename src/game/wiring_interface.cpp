// The interface's, the network's, the editor's and the game's service tables, bound to their
// modules: every slot of every table, once, at start-up.
#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/loader_thread.h"
#include "core/service_table.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/cursor_state.h"
#include "devices/mouse.h"
#include "devices/sound.h"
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
#include "net/net_events.h"
#include "net/net_game.h"
#include "net/net_lobby.h"
#include "net/net_messages.h"
#include "net/net_screens.h"
#include "net/net_session.h"
#include "net/network.h"
#include "platform/draw.h"
#include "platform/events.h"
#include "platform/messages.h"
#include "scene/building_graphics.h"
#include "scene/fog.h"
#include "scene/landscape.h"
#include "scene/map_scene.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "scene/placement_preview.h"
#include "scene/sound_placement.h"
#include "scene/unit_drawing.h"
#include "ui/command_handlers.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/save_load_windows.h"
#include "ui/frontend/single_player.h"
#include "ui/ingame/hot_keys.h"
#include "ui/ingame/map_mouse.h"
#include "ui/ingame/message_dialogs.h"
#include "ui/ingame/mission_goals.h"
#include "ui/ingame/mission_window.h"
#include "ui/menus.h"
#include "ui/panel.h"
#include "ui/player_services.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text_renderer.h"
#include "ui/widgets/widget_services.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "ui/windows.h"
#include "world/combat/cycle_updates.h"
#include "world/combat/effects.h"
#include "world/combat/house_events.h"
#include "world/combat/unit_events.h"
#include "world/combat/unit_orders.h"
#include "world/combat/work_states.h"
#include "world/map/map_grid.h"
#include "world/map/ship_grid.h"
#include "world/map/trenches.h"
#include "world/movement/directions.h"
#include "world/movement/group.h"
#include "world/movement/group_orders.h"
#include "world/movement/group_selection.h"
#include "world/movement/passability.h"
#include "world/movement/path_cache.h"
#include "world/movement/path_follow.h"
#include "world/movement/path_search.h"
#include "world/players/command.h"
#include "world/players/computer_player.h"
#include "world/players/defeat.h"
#include "world/players/dispatcher.h"
#include "world/players/economy.h"
#include "world/players/game_cycle.h"
#include "world/players/house_orders.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_behaviour.h"
#include "world/units/house_queue.h"
#include "world/units/parameter_files.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"
#include "world/units/upgrades.h"

namespace {

// Passed with every line the dispatcher's table shows, since that slot has no colour of its own.
// The map mouse table's slot of the same name passes on the colour its caller gives.
constexpr std::uint32_t kWhite = 0xFFFFFF;

} // namespace

// Builds a fresh table and returns it by value; nothing is live until WireInterfaceServices
// assigns it. Functions whose signature fits are bound directly, the others through lambdas. The
// lambdas capture nothing, so the table holds no state of its own: each call reads the globals as
// they stand at that moment, and the table stays valid across games.
TGameCycleServices WiredGameCycleServices()
{
    TGameCycleServices s;
    s.isNetGame = ::IsNetGame;
    s.isNetConnected = ::IsNetConnected;
    s.netCycleGate = ::NetCycleGate;
    s.netSendCommand = ::NetSendCommand;
    s.takeReceivedMessages = ::TakeReceivedMessages;
    s.resetNetSendCount = ::ResetNetSendCount;
    // The heap carries no network record but departures; its numbers are never taken for a record.
    s.handleNetMessage = [](THeapItem& item) {
        // The record is only reported, with its first parameter as the number in the log; nothing
        // is carried out for it.
        ReportErrorInt("GlobalHeapExecute: a network record of an unknown type:", item.params[0]);
    };
    // Either condition alone blocks sending. Both are read anew at each call, so sending resumes
    // as soon as the pause is over and the menu window is gone.
    s.sendBlocked = [] { return g_bPaused != 0 || g_MainMenuWindow != nullptr; };
    s.executeCommand = ::ExecuteCommand;
    s.keepFormingsWaiting = ::KeepFormingsWaiting;
    s.strategDead = ::StrategDead;
    s.groupManagerUpdate = ::GroupManagerUpdate;
    s.computerStep = ::ComputerPlayerStep;
    s.missionOver = ::MissionTimerDialog;
    s.marketTick = ::MarketTick;
    // Five updates share this one slot and run in this order on every call. The ship tags come
    // last, after the effects and shots of the same cycle have been updated. A new update that
    // belongs to the simulation has to run here rather than in the drawing code, or it would
    // depend on how many frames are drawn.
    s.cycleUpdates = [] {
        UpdateTimedEffects();
        UpdateShots();
        RefreshPathCacheTick();
        UpdateTimedSigns();
        // The ships' grid tags are simulation state: refreshed once per cycle, drawn or not.
        RefreshShipTags();
    };
    s.refreshTargetUnits = ::RefreshTargetGridUnits;
    s.refreshTargetHouses = ::RefreshTargetGridHouses;
    s.unitWalk = ::UnitWalk;
    return s;
}

// The dispatcher's side of the command records: most slots take the player's number first and then
// plain integers from the record. The lambdas here turn those integers into the types the world's
// functions expect, or fill in arguments the record does not carry.
TDispatcherServices WiredDispatcherServices()
{
    TDispatcherServices s;
    s.selectedUnitsCommandD = SelectedUnitsCommandD;
    s.selectedUnitsStop = SelectedUnitsStop;
    s.selectedUnitsForbidFire = SelectedUnitsForbidFire;
    s.selectedUnitsAllowFire = SelectedUnitsAllowFire;
    s.forSelectedUnits = ForSelectedUnits;
    s.selectedUnitsCommandF = SelectedUnitsCommandF;
    s.setPlayerOption = SetPlayerOption;
    // Types beyond a u16 name no unit type, so they match nothing.
    s.deselectByKind = [](std::uint8_t p, std::int32_t type) {
        // The test has to come before the cast, which keeps only the low 16 bits: 65536 would
        // become 0 and -1 would become 65535, and the command would then act on a type nobody
        // named.
        if (type >= 0 && type <= 0xFFFF)
            DeselectByKind(p, static_cast<std::uint16_t>(type));
    };
    s.filterSelectionByType = [](std::uint8_t p, std::int32_t type) {
        // With a type outside the range the filter is not called at all, so the selection stays as
        // it was.
        if (type >= 0 && type <= 0xFFFF)
            FilterSelectionByType(p, static_cast<std::uint16_t>(type));
    };
    s.replayGroupForming = ReplayGroupForming;
    s.giveGroupOrder = GiveGroupOrderFromRecord;
    s.selectedUnitsFormGroup = SelectedUnitsFormGroup;
    s.selectedUnitsDisbandGroup = SelectedUnitsDisbandGroup;
    s.selectedUnitsUnload = SelectedUnitsUnload;
    s.setSelectedUnitsOption = SetSelectedUnitsOption;
    s.sendUnitToCell = SendUnitToCell;
    s.setMoveWork = SetMoveWork;
    s.stopUnit = StopUnit;
    s.addHouseToPointFull = AddHouseToPointFull;
    // The house is dereferenced at once, so the caller must pass one; a null pointer is not
    // handled here.
    s.acquirePhaseGraphic = [](THouse* house) { AcquireHousePhase(*house, 1, 0); };
    // Takes the building off the cursor and gives its graphic back. The type is read and reset to
    // -1 in one step under the lock, so of two calls in a row only the first gets it: with type 12
    // placed, the first call releases 12, and the second reads -1 and releases nothing.
    s.dropCursorBuilding = [] {
        std::int16_t type = -1;
        {
            std::lock_guard lock(g_InputLock);
            type = g_PlacingHouseType;
            g_PlacingHouseType = -1;
        }
        // The release runs after the lock is dropped, so input is not held up by it. A negative
        // type means no building was on the cursor; any other fits a u16, as it comes from a
        // signed 16-bit value.
        if (type >= 0)
            ReleaseHousePhaseGraphic(static_cast<std::uint16_t>(type));
    };
    // Resets the choice as dropCursorBuilding does, but releases no graphic. A later
    // dropCursorBuilding finds -1 and releases nothing either, so use this one only where the
    // cursor's graphic is not to be released.
    s.clearPlacingChoice = [] {
        std::lock_guard lock(g_InputLock);
        g_PlacingHouseType = -1;
    };
    s.setHousePoint = SetHousePoint;
    s.groupCommandOn = GroupCommandOn;
    s.groupCommandOff = GroupCommandOff;
    s.createUnitsInHouse = CreateUnitsInHouse;
    s.addUnitsToQueue = AddUnitsToQueue;
    s.houseCommandA = HouseCommandA;
    s.houseCommandB = HouseCommandB;
    // A static member, so it binds like a free function and needs no house object of its own.
    s.applyUpgrade = THouse::ApplyUpgrade;
    s.addResourceAmount = AddResourceAmount;
    s.startScienceUpgrade = StartScienceUpgrade;
    s.startPaidUpgrade = StartPaidUpgrade;
    s.startWarUpgrade = StartWarUpgrade;
    s.setHouseTimer = SetHouseTimer;
    s.academyFinishWarUpgrade = AcademyFinishWarUpgrade;
    s.academyFinishScienceUpgrade = AcademyFinishScienceUpgrade;
    s.houseTransferResources = HouseTransferResources;
    s.finishHouseUpgrade = FinishHouseUpgrade;
    s.selectIdleWorkers = SelectIdleWorkers;
    // The first pair arrives as integers and becomes floats, which hold whole numbers exactly up
    // to 16,777,216; the second pair stays integral. The map mouse table reaches the same trench
    // list with floats directly.
    s.digTrenchLine = [](std::uint8_t p, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
        g_TrenchList.DigTrenchLine(p, static_cast<float>(a), static_cast<float>(b), c, d);
    };
    s.setHouseOption = SetHouseOption;
    s.toggleHouseFireMode = ToggleHouseFireMode;
    s.placeStructureAndPay = PlaceStructureAndPay;
    s.advisorBuildAndSelect = AdvisorPlaceHouse;
    s.addRefHousePhaseGraphic = AddRefHousePhaseGraphic;
    s.selectHouseByKey = SelectHouseByKey;
    s.strategDead = StrategDead;
    s.reloadInterface = ReloadInterface;
    s.executeHotKey = ExecuteHotKeyCommand;
    s.marketSell = MarketSell;
    s.marketExchange = MarketExchange;
    s.cycleUnitGroup = CycleUnitGroup;
    s.playerUnitsUpdate = PlayerUnitsUpdate;
    s.setDiplomacy = SetDiplomacy;
    s.answerMissionDialog = [](std::uint8_t p, std::uint32_t goal, std::uint32_t dialog, std::uint32_t answer) {
        AnswerMissionDialog(p, goal, dialog, answer);
    };
    s.clearSelection = ClearSelection;
    s.findManagedGroup = FindManagedGroup;
    s.isGroupSelected = IsGroupShownSelected;
    s.selectGroupUnits = SelectGroupUnits;
    s.centreViewOnGroup = [](TGroup* group) {
        std::int32_t column = 0;
        std::int32_t row = 0;
        // The view moves only when the group yields a cell. Without the test, a group that has
        // none would send the view to cell 0, 0, the values set above.
        if (GetGroupCell(group, column, row))
            CenterViewOnCell(column, row);
    };
    s.refreshPanel = [] { UpdateInterfacePanel(0); };
    // Calls the window procedure directly instead of posting the message, so the activation has
    // been handled by the time the slot returns.
    s.activateMainWindow = [] { WindowProc(plat::MSG_ACTIVATE, 1, 0); };
    s.isEnemy = IsEnemy;
    s.addMapSignal = [](std::int32_t column, std::int32_t row, std::uint16_t frames) {
        AddMiniMapIndicator(0, column, row, frames);
    };
    s.showMessageLine = [](const char16_t* text) { ShowMessageLine(text, kWhite); };
    // The dispatcher's sounds belong to no object and go out with sub-category and priority 0. The
    // selection table's slot passes all four values through.
    s.playSound = [](std::uint8_t category) { PlaySoundEvent(category, nullptr, 0, 0); };
    s.selectAtPointOrFrame = SelectAtPointOrFrame;
    s.orderSelectionToPoint = OrderSelectionToPoint;
    s.mousePressAtPoint = MousePressAtPoint;
    s.dragEnd = MouseDragEnd;
    s.orientSelection = OrientSelection;
    // The rectangle is handed on as a value, so this slot has no way to say that there is none;
    // the hot keys' rectangle slots pass a null pointer for that.
    s.selectSameTypeOnScreen = [](std::uint8_t p, std::int32_t x, std::int32_t y, const std::uint32_t* rect) {
        const TMapRect view = MapRectFromParams(rect);
        SelectSameTypeOnScreen(p, x, y, view);
    };
    return s;
}

// Hot keys carry their rectangle and group number as raw 32-bit parameters; the lambdas convert
// them before calling the selection's functions.
THotKeyServices WiredHotKeyServices()
{
    THotKeyServices s;
    s.isNetGame = IsNetGame;
    // All three conditions are read under one lock, so they belong to the same moment. A game
    // being torn down blocks hot keys too, besides the pause and the menu window.
    s.blocked = [] {
        std::lock_guard lock(g_InputLock);
        return g_bPaused != 0 || g_MainMenuWindow != nullptr || g_bTearingDown != 0;
    };
    s.selectAll = SelectAll;
    // A record without a rectangle is refused by the selection.
    s.selectUnitsInRect = [](std::uint8_t p, const std::uint32_t* rect) {
        // The conversion runs before the null test, so MapRectFromParams has to accept a null
        // pointer. The converted rectangle is a local: the selection may use its address only
        // until the call returns.
        const TMapRect r = MapRectFromParams(rect);
        SelectUnitsInRect(p, rect != nullptr ? &r : nullptr);
    };
    s.selectSameTypes = SelectSameTypes;
    s.selectSameTypesInRect = [](std::uint8_t p, const std::uint32_t* rect) {
        const TMapRect r = MapRectFromParams(rect);
        SelectSameTypesInRect(p, rect != nullptr ? &r : nullptr);
    };
    // The group number is cut to its low 8 bits, here and in storeGroup: 256 would select group 0.
    // Callers have to keep it within 0 to 255.
    s.selectUnitsFromGroup = [](std::uint8_t p, std::uint32_t g) { SelectUnitsFromGroup(p, static_cast<std::uint8_t>(g)); };
    s.storeGroup = [](std::uint8_t p, std::uint32_t g) { StoreGroup(p, static_cast<std::uint8_t>(g)); };
    s.selectWorkersInRect = [](std::uint8_t p, const std::uint32_t* rect) {
        const TMapRect r = MapRectFromParams(rect);
        SelectWorkersInRect(p, rect != nullptr ? &r : nullptr);
    };
    s.writeDebugData = WriteDebugData;
    // Copies the four edges under one lock, so a view that is scrolling at that moment cannot give
    // a mix of old and new edges. The order is left, top, right, bottom. The casts keep the bits:
    // an edge of -1 travels as 0xFFFFFFFF and reads as -1 again once cast back to a signed 32-bit
    // value.
    s.viewRect = [] {
        std::lock_guard lock(g_InputLock);
        return std::array<std::uint32_t, 4>{static_cast<std::uint32_t>(g_ViewPixelX), static_cast<std::uint32_t>(g_ViewPixelY),
                                            static_cast<std::uint32_t>(g_ViewPixelRight),
                                            static_cast<std::uint32_t>(g_ViewPixelBottom)};
    };
    s.textInput = [] { return g_bTextInput != 0; };
    return s;
}

// The mouse on the map reaches the commands, the orders and the fog through this table. Most
// lambdas here only forward their arguments unchanged.
TMapMouseServices WiredMapMouseServices()
{
    TMapMouseServices s;
    s.sendCommand = [](TNetData* message) { SendCommand(message); };
    // The item leaves the caller's hands either way: a player takes it through AddCommand, and
    // without a player it is freed here, so that it does not leak. The caller must not use or free
    // it afterwards.
    s.addCommand = [](TStrateg* player, THeapItem* item) {
        if (player != nullptr)
            player->AddCommand(item);
        else
            FreeHeapItem(item);
    };
    s.selectedUnitsGo = [](std::uint8_t p, std::int32_t x, std::int32_t y) { SelectedUnitsGo(p, x, y); };
    s.unitOrderAtPoint = [](TUnit* u, float x, float y, std::uint8_t flag) { UnitOrderAtPoint(u, x, y, flag); };
    s.setHousePoint = [](THouse* h, float x, float y) { SetHousePoint(h, x, y); };
    s.digTrenchLine = [](std::uint8_t p, float x, float y, std::int32_t sx, std::int32_t sy) {
        g_TrenchList.DigTrenchLine(p, x, y, sx, sy);
    };
    s.isNetGame = [] { return IsNetGame(); };
    s.isCursorOverInterface = [] { return IsCursorOverInterface(); };
    s.isPointInMiniMap = [](std::int32_t x, std::int32_t y) { return IsPointInMiniMap(x, y); };
    s.fogHidesTile = [](std::uint16_t x, std::uint16_t y) { return FogTestTile(x, y); };
    s.showMessageLine = [](const char16_t* text, std::uint32_t colour) { ShowMessageLine(text, colour); };
    return s;
}

// What a player's defeat needs from the rest of the program: the loader, the panel, the minimap,
// the target grids and the passability map.
TDefeatServices WiredDefeatServices()
{
    TDefeatServices s;
    // The wait is bounded by the caller's limit in milliseconds, and its result is passed back, so
    // the caller can tell an idle loader from a wait that ran out.
    s.waitLoaderIdle = [](std::uint32_t limitMs) { return g_Loader.WaitUntilIdleFor(limitMs); };
    s.isNetGame = ::IsNetGame;
    s.playSound = [](std::uint8_t event) { PlaySoundEvent(event, nullptr, 0, 0); };
    // Only stores the result; ending the game is a separate step.
    s.setGameResult = [](std::uint32_t result) { g_GameResult = result; };
    s.refreshPanel = [] { UpdateInterfacePanel(0); };
    s.refreshTargetUnits = ::RefreshTargetGridUnits;
    s.refreshTargetHouses = ::RefreshTargetGridHouses;
    s.redrawMiniMap = [] { RedrawMiniMap(); };
    s.rebuildPassability = ::MakeBasicMap;
    // Only marks the map view as dirty, so the drawing happens later and several calls before it
    // cost one redraw. The minimap's slot above calls its redraw directly.
    s.redrawMapView = [] { g_bMapViewDirty = 1; };
    s.leaveFormationGroup = ::LeaveGroup;
    s.resetOrders = ::CancelOrderAndStop;
    return s;
}

TSelectionServices WiredSelectionServices()
{
    TSelectionServices s;
    s.refreshPanel = [](std::uint8_t drop) { UpdateInterfacePanel(drop); };
    s.centerViewOnUnit = CenterViewOnUnit;
    s.playSound = [](std::uint8_t category, const void* object, std::uint8_t sub, std::uint8_t priority) {
        PlaySoundEvent(category, object, sub, priority);
    };
    return s;
}

TMessageDialogServices WiredMessageDialogServices()
{
    TMessageDialogServices s;
    s.endGame = [] {
        // A network game that has too few players left is shut down before the interface ends it.
        if (IsNetGame() && NetCheckEnoughPlayers() == 0)
            ShutdownNetSession();
        EndGameFromMessage();
    };
    return s;
}

TMissionWindowServices WiredMissionWindowServices()
{
    TMissionWindowServices s;
    s.title = [] {
        // Chosen at each call, so the title follows the game that is loaded now. The resource text
        // is wrapped in a string so that both branches have one type; the caller gets its own
        // copy, which a later change of g_MissionTitle does not touch.
        return g_GameType == GAME_TYPE_RANDOM_MAP ? std::u16string(GetResString(u"IDS_RANDOM_MAP")) : g_MissionTitle;
    };
    return s;
}

// The goal slots index g_Strateg with the player numbers they are given and call through the entry
// without a test, so the mission must name players that exist in this game. For the two transfers,
// `from` is the player whose object does the sending and `to` is the receiver.
TMissionGoalServices WiredMissionGoalServices()
{
    TMissionGoalServices s;
    s.unitNear = PlayerUnitNear;
    s.sendUnits = [](std::uint8_t from, std::uint8_t to) { g_Strateg[from]->SendMyUnitsToPLayer(to); };
    s.sendHouses = [](std::uint8_t from, std::uint8_t to) { g_Strateg[from]->SendMyHousesToPLayer(to, true); };
    s.playerDead = [](std::uint8_t p) { StrategDead(g_Strateg[p]); };
    return s;
}

TWidgetServices WiredWidgetServices()
{
    TWidgetServices s;
    s.playClick = [] { PlaySoundEvent(SOUND_INTERFACE, nullptr, 0, 5); };
    s.queueText = [](int x, int y, std::u16string_view text, int frames, std::uint32_t colour, int upwards) {
        // A string view need not end in a zero, while QueueText takes a plain pointer. The copy
        // adds the end: a view of the first three letters of "Health" is queued as "Hea", not as
        // the whole word. The copy is gone when the slot returns, so QueueText must not keep the
        // pointer.
        const std::u16string copy(text);
        QueueText(x, y, copy.c_str(), frames, colour, upwards);
    };
    return s;
}

// Connects the network game to the client that sends, the windows that show its state and the
// lobby that changes with it. The slots that send report success; without a client they return
// false and send nothing.
TNetGameServices WiredNetGameServices()
{
    TNetGameServices s;
    s.sendToHost = [](std::uint8_t type, std::span<const std::uint8_t> payload) {
        // The pointer is loaded once and kept in a local, so the null test and the call use the
        // same value even if another thread changes g_pClient in between. sendOrder does the same.
        Cl_Client* client = g_pClient.load();
        return client != nullptr && client->SendGameMessage(type, payload);
    };
    s.sendOrder = [](const TNetData& order) {
        Cl_Client* client = g_pClient.load();
        return client != nullptr && client->SendCommandMessage(order);
    };
    s.showText = [](const std::u16string& text, int x, int y, int frames, std::uint32_t colour) {
        QueueText(x, y, text.c_str(), frames, colour, 0);
    };
    s.clearTexts = ::FreeTextRendererEntries;
    // The game's own windows: the pause window says who paused; the host's end is a message whose
    // closing ends the game, as a defeat's does, without one.
    s.openPauseWindow = [](const std::u16string& text) { ShowPauseWindow(false, text.empty() ? nullptr : text.c_str()); };
    // The pointer is reset after the close, so a second call finds null and closes nothing.
    s.closePauseWindow = [] {
        if (g_PauseWindow != nullptr)
            CloseWindow(g_PauseWindow);
        g_PauseWindow = nullptr;
    };
    s.playerLeaves = [](std::uint8_t slot, std::uint32_t cycle) { PostPlayerLeft(slot, cycle); };
    // The test keeps a player who is already out from being put out a second time, so the slot may
    // be called again. The mission goals' playerDead has no such test.
    s.localPlayerOut = [](std::uint8_t slot) {
        if (PlayerAlive(slot))
            StrategDead(g_Strateg[slot]);
    };
    s.playerAlive = PlayerAlive;
    // The remainder keeps a colour number that came over the network inside the table: a number
    // equal to PLAYER_COLORS wraps round to entry 0.
    s.colourOf = [](std::uint8_t colour) { return g_PlayerColorsGdi[colour % PLAYER_COLORS]; };
    // The network screens start their games the way the test start does.
    s.startSelectedMission = StartNetMission;
    // What `value` means depends on the code: the added player for the two joining codes, the
    // latency for the lag code; the row and start codes ignore it.
    s.lobbyUpdate = [](std::uint32_t code, std::uint32_t value) {
        switch (code) {
        case NET_POST_PLAYER_JOINED:
            // A guest that came by address alone learns the host's mission from the host.
            if (!TakeAnnouncedMission()) {
                // The lobby is left before the message box opens, so the box is not lost with the
                // lobby's window. The return then skips the steps below: the player is not added
                // to a lobby whose mission could not be taken.
                if (NetScreenWindow() != nullptr && g_NetScreen == 4)
                    LeaveLobby();
                ShowNetMessageBox(u"MPS_STRING5");
                return;
            }
            // The player is added first and the lobby refreshed after it, so the refresh already
            // counts the new one.
            OnLobbyPlayerAdded(value);
            RefreshLobby();
            return;
        // A computer player brings no mission with it, so the check made for a joining person is
        // left out.
        case NET_POST_COMPUTER_ADDED:
            OnLobbyPlayerAdded(value);
            RefreshLobby();
            return;
        case NET_POST_LAG:
            ShowLobbyLatency(value);
            return;
        case NET_POST_LOBBY_ROW:
            RefreshLobby();
            return;
        case NET_POST_START:
            // The game takes the screen: the lobby's controls go with its window.
            ForgetLobbyControls();
            CloseSendMessageWindow();
            return;
        // An unknown code changes nothing in the lobby and is not logged.
        default:
            return;
        }
    };
    s.lobbyRowRemoved = [](TLobbyRowWindow* row) { OnLobbyPlayerRemoved(row); };
    s.showJoinRefusal = ShowJoinRefusal;
    s.hostLeft = [] { DrawCenteredText(GetResString(u"MP_SOO_14"), 1); };
    // From any screen but the lobby's there is no lobby to leave, so the session is shut down
    // directly.
    s.leaveLobby = [] {
        if (g_NetScreen == 4)
            LeaveLobby();
        else
            ShutdownNetSession();
    };
    s.showChat = ShowChatMessage;
    // Posts the close message instead of closing here, so the network code that called the slot
    // returns first and the program ends from its message loop.
    s.leaveGame = [] { plat::PostAppMessage(plat::MSG_CLOSE); };
    // The lobby's window went with the start; its state goes now, and the join screen comes back
    // under the reason.
    s.startFailed = [] {
        LeaveLobby();
        ShowNetMessageBox(u"MPS_START_FAILED");
    };
    return s;
}

void WireInterfaceServices()
{
    GameCycleServices() = WiredGameCycleServices();
    DispatcherServices() = WiredDispatcherServices();
    HotKeyServices() = WiredHotKeyServices();
    MapMouseServices() = WiredMapMouseServices();
    DefeatServices() = WiredDefeatServices();
    SelectionServices() = WiredSelectionServices();
    MessageDialogServices() = WiredMessageDialogServices();
    MissionWindowServices() = WiredMissionWindowServices();
    MissionGoalServices() = WiredMissionGoalServices();
    SinglePlayerServices() = WiredSinglePlayerServices();
    MenuServices() = WiredMenuServices();
    SaveLoadServices() = WiredSaveLoadServices();
    WidgetServices() = WiredWidgetServices();
    NetGameServices() = WiredNetGameServices();
    GameKeyServices() = WiredGameKeyServices();
    SaveServices() = WiredSaveServices();
    AppServices() = WiredAppServices();
    FrameServices() = WiredFrameServices();
    MissionServices() = WiredMissionServices();
    GameLoadServices() = WiredGameLoadServices();
    // The loader gets the function's address, not a finished table as the lines above do, so its
    // services can be built when they are asked for.
    SetDefaultLoaderServices(&WiredLoaderServices);
}

// Adds up the empty slots of the tables: two in the first and one in the last give 3, and 0 means
// that all of these are bound. The list repeats the one in WireInterfaceServices by hand, so a new
// table needs a line in both; one missing here would go unreported. The names serve the log only.
std::size_t ReportUnboundInterfaceServices()
{
    std::size_t unbound = 0;
    unbound += ReportUnboundSlots("GameCycleServices", GameCycleServices());
    unbound += ReportUnboundSlots("DispatcherServices", DispatcherServices());
    unbound += ReportUnboundSlots("HotKeyServices", HotKeyServices());
    unbound += ReportUnboundSlots("MapMouseServices", MapMouseServices());
    unbound += ReportUnboundSlots("DefeatServices", DefeatServices());
    unbound += ReportUnboundSlots("SelectionServices", SelectionServices());
    unbound += ReportUnboundSlots("MessageDialogServices", MessageDialogServices());
    unbound += ReportUnboundSlots("MissionWindowServices", MissionWindowServices());
    unbound += ReportUnboundSlots("MissionGoalServices", MissionGoalServices());
    unbound += ReportUnboundSlots("SinglePlayerServices", SinglePlayerServices());
    unbound += ReportUnboundSlots("MenuServices", MenuServices());
    unbound += ReportUnboundSlots("SaveLoadServices", SaveLoadServices());
    unbound += ReportUnboundSlots("WidgetServices", WidgetServices());
    unbound += ReportUnboundSlots("NetGameServices", NetGameServices());
    unbound += ReportUnboundSlots("GameKeyServices", GameKeyServices());
    unbound += ReportUnboundSlots("SaveServices", SaveServices());
    unbound += ReportUnboundSlots("AppServices", AppServices());
    unbound += ReportUnboundSlots("FrameServices", FrameServices());
    unbound += ReportUnboundSlots("MissionServices", MissionServices());
    unbound += ReportUnboundSlots("GameLoadServices", GameLoadServices());
    return unbound;
}
