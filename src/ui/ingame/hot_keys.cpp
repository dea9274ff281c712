/*
 * Sends a local key press to the selection, group and modifier actions through one dispatcher.
 * PostHotKeyCommand filters the key, fills in a view rectangle where one is needed, then either
 * calls ExecuteHotKeyCommand directly or queues a network message with the same values. The
 * actions go through the table returned by HotKeyServices, so its slots must be bound before a key
 * arrives. WriteDebugData and ResetDebugData share one call counter, which decides when the dump
 * file starts afresh.
 */
#include "ui/ingame/hot_keys.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/app_state.h"
#include "core/error_log.h"
#include "platform/paths.h"
#include "scene/map_view.h"
#include "world/players/command.h"
#include "world/players/game_cycle.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/house.h"

namespace {

// Valid group numbers are 0 to 9; ids 42 and 43 carry the number in x.
constexpr std::uint32_t kStoredGroups = 10;

// Calls of WriteDebugData in this game; the first starts the file afresh.
std::uint32_t g_DebugDataCalls = 0;

bool GroupInRange(std::uint16_t id, std::uint32_t group)
{
    if (group < kStoredGroups)
        return true;
    ReportErrorInt("ExecuteHotKeyCommand: no such stored group, ", static_cast<std::int32_t>(group));
    (void)id;
    return false;
}

} // namespace

void PostHotKeyCommand(std::uint16_t id, std::uint32_t x, std::uint32_t y, const std::uint32_t* params)
{
    THotKeyServices& s = HotKeyServices();
    // Calling an unbound std::function throws, so blocked must be bound; an unbound textInput just
    // counts as no active text field.
    if (s.blocked() || (s.textInput && s.textInput()))
        return;
    // The rectangle keys act on the sender's view, in single play too: every machine selects inside
    // the rectangle the sender saw, and the selection never reads a view of its own.
    std::uint32_t view[6] = {};
    // A rectangle fills only the first four of the six entries, and the last two stay 0. All six
    // must exist because the network branch copies six.
    if (params == nullptr && (id == 38 || id == 40 || id == 44)) {
        const std::array<std::uint32_t, 4> seen = s.viewRect();
        std::copy(seen.begin(), seen.end(), view);
        params = view;
    }
    if (!s.isNetGame()) {
        ExecuteHotKeyCommand(MyPlayer, id, x, y, params);
        return;
    }
    TNetData* message = NewNetData(COMMAND_CLASS_GAME, id);
    message->PlayerSend = MyPlayer;
    message->x = static_cast<std::int32_t>(x);
    message->y = static_cast<std::int32_t>(y);
    // Six values are always read here, so a caller that passes params must supply at least six,
    // even for a four-value rectangle.
    if (params != nullptr)
        std::copy(params, params + 6, message->params);
    SendCommand(message);
}

void ExecuteHotKeyCommand(std::uint8_t player, std::uint16_t id, std::uint32_t x, std::uint32_t,
                          const std::uint32_t* params)
{
    THotKeyServices& s = HotKeyServices();
    // The player number indexes the held-key arrays below, so it is checked before any case runs.
    if (player >= STRATEG_MAX_PLAYERS) {
        ReportErrorInt("ExecuteHotKeyCommand: no such player, ", player);
        return;
    }
    switch (id) {
    case HOT_KEY_SHIFT:
        // The command carries no up or down state: each one flips the flag, 0 to 1 and then back
        // to 0. A lost or doubled command would leave the key's state inverted.
        g_ShiftDown[player] = g_ShiftDown[player] ? 0 : 1;
        break;
    case HOT_KEY_CTRL:
        g_CtrlDown[player] = g_CtrlDown[player] ? 0 : 1;
        break;
    case 37:
        s.selectAll(player);
        break;
    case 38:
        s.selectUnitsInRect(player, params);
        break;
    case 39:
        s.selectSameTypes(player);
        break;
    case 40:
        s.selectSameTypesInRect(player, params);
        break;
    case 42:
        if (GroupInRange(id, x))
            s.selectUnitsFromGroup(player, x);
        break;
    case 43:
        if (GroupInRange(id, x))
            s.storeGroup(player, x);
        break;
    case 44:
        s.selectWorkersInRect(player, params);
        break;
    case HOT_KEY_DEBUG_DUMP:
        s.writeDebugData();
        break;
    default:
        ReportErrorInt("Unknown Hot Key. _CommandID = ", id);
        break;
    }
}

std::string DebugDataFileName(std::uint8_t player)
{
    return "DebugData" + std::to_string(player) + ".log";
}

void ResetDebugData()
{
    g_DebugDataCalls = 0;
}

std::uint32_t DebugDataWrites()
{
    return g_DebugDataCalls;
}

void WriteDebugData()
{
    const std::string path = plat::ResolvePath(DebugDataFileName(MyPlayer));
    std::error_code ignored;
    // The post-increment lets only the call that sees 0 remove the old file. After ResetDebugData
    // the next call sees 0 again; later calls append.
    if (g_DebugDataCalls++ == 0)
        std::filesystem::remove(path, ignored);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out)
        return;
    // The stored form of each record: pointer-free, the same bytes on every machine.
    std::uint8_t record[HOUSE_RECORD_SIZE];
    for (std::uint16_t p = 0; p < g_wNumPlayer && p < STRATEG_MAX_PLAYERS; ++p) {
        const TStrateg* player = g_Strateg[p];
        if (player == nullptr || player->Dead != 0)
            continue;
        const std::uint16_t count = NumHouse[p] < DEBUG_DATA_HOUSES ? NumHouse[p] : DEBUG_DATA_HOUSES;
        for (std::uint16_t i = 0; i < count; ++i) {
            const THouse* house = HouseAt(g_pHouse[p], i);
            // An empty entry ends this player's list; the next player is still written.
            if (house == nullptr)
                break;
            WriteHouseRecord(*house, record);
            // Only the leading HOUSE_SYNC_BYTES of the record go out, back to back, with no marker
            // between one player's buildings and the next.
            out.write(reinterpret_cast<const char*>(record), HOUSE_SYNC_BYTES);
        }
    }
}

THotKeyServices& HotKeyServices()
{
    // Bound by the game's wiring at start-up.
    static THotKeyServices services;
    return services;
}
