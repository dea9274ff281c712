// The world's modules (players, units, combat, movement, the map) joined to their lifetimes. Each
// reset here was a step that the load or the teardown named by hand, or was done by nobody.
#include "game/lifetimes_listing.h"
#include "game/lifetimes_wiring.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/lifetimes.h"
#include "devices/cursor_state.h"
#include "devices/mouse.h"
#include "scene/map_scene.h"
#include "ui/ingame/map_mouse.h"
#include "world/combat/cycle_updates.h"
#include "world/combat/game_state.h"
#include "world/combat/target_grid.h"
#include "world/combat/timed_effects.h"
#include "world/combat/unit_walk.h"
#include "world/map/layer_marks.h"
#include "world/map/map_file.h"
#include "world/movement/group.h"
#include "world/movement/passability.h"
#include "world/players/game_cycle.h"
#include "world/players/placement.h"
#include "world/players/selection.h"
#include "world/players/sim_checksum.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/world_events.h"

namespace {

using namespace lifetimes_listing;

void JoinWorldGame()
{
    // The players of the last game freed (the teardown frees them with the units; this frees what
    // a failed load left), the global heap and the cycle's counters started again.
    Join("players", TLifetime::Game, ResetPlayerSlots, [](TLines& lines) {
        lines.push_back("players " + Num(g_wNumPlayer) + " all teams different " + Num(g_AllTeamsDifferent) +
                        " local object " + Num(MyStrateg != nullptr ? 1 : 0));
        lines.push_back("cycle executed " + Num(g_ExecutedCount) + " received " + Num(g_ReceivedTotal) +
                        " path moves " + Num(g_PathMoveCount) + " " + Num(g_CompPathMoveCount) + " budgets " +
                        Num(g_PathBudget) + " " + Num(g_GroupOrderBudget) + " " + Num(g_GroupOrdersUsed));
        lines.push_back("cycle marks " + Num(g_FrameMod50) + " " + Num(g_FrameMod1000) + " sync " +
                        Num(g_SyncSnapshot) + " check " + Num(g_CheckCounter) + " start sent " +
                        Num(g_StartStateSent));
    });
    // Every machine starts a game with no panel choice, no press points and empty draw lists.
    Join("selection", TLifetime::Game, InitSelection, [](TLines& lines) {
        lines.push_back("panel " + Num(g_PanelUnitType) + " " + Num(g_PanelHouse) + " draw lists " +
                        Num(static_cast<long long>(g_UnitsDrawSorted.size())) + " " +
                        Num(static_cast<long long>(g_UnitsDrawTinted.size())) + " " +
                        Num(static_cast<long long>(g_UnitsDrawLate.size())));
        std::lock_guard lock(g_InputLock);
        std::string presses = "presses";
        for (int p = 0; p < 8; ++p)
            presses += " " + Num(g_PlayerClickX[p]) + "," + Num(g_PlayerClickY[p]) + "<" + Num(g_PlayerPrevClickX[p]) +
                       "," + Num(g_PlayerPrevClickY[p]) + (g_bNetDragging[p] != 0 ? "d" : "");
        lines.push_back(presses);
    });
    // Nobody at war with anybody until the map's teams say so; the target grid holds nothing.
    Join("diplomacy", TLifetime::Game, ResetDiplomacyMatrix, [](TLines& lines) {
        std::string line = "diplomacy";
        for (const auto& row : g_DiplomacyMatrix) {
            line += ' ';
            for (std::uint8_t v : row)
                line += static_cast<char>('0' + v % 10);
        }
        lines.push_back(line);
    });
    Join("timed effects", TLifetime::Game, FreeTimedEffects, [](TLines& lines) {
        lines.push_back("timed effects " + Num(static_cast<long long>(g_TimedEffects.size())));
    });
    // A new game finds none of the last one's groups, nor what the cycle keeps of them (the index
    // by id, the pass, the sights of the waiting formings).
    Join("groups", TLifetime::Game, FreeGroups, [](TLines& lines) {
        std::string line = "groups (listed/in the pass)";
        for (std::uint8_t p = 0; p < 8; ++p)
            line += " " + Num(static_cast<long long>(PlayerGroups(p).size())) + "/" +
                    Num(static_cast<long long>(GroupsInPass(p).size()));
        lines.push_back(line);
    });
    // Nobody reset these two: a game started inside the last one's pause between two "too close
    // to fire" messages kept its first one back, and the parameter of a point order the player
    // chose but never placed went with the next game's first point order.
    Join(
        "combat messages", TLifetime::Game, [] { g_MoveCountdown = 0; },
        [](TLines& lines) { lines.push_back("message pause " + Num(g_MoveCountdown)); });
    Join(
        "point order", TLifetime::Game, [] { g_OrderFlag = 0; },
        [](TLines& lines) { lines.push_back("order flag " + Num(g_OrderFlag)); });
    Join("unit walk", TLifetime::Game, ClearWalkedUnits, ListWalkedUnits);
    // The walk's read-ahead orders name the game's units.
    Join("unit walk orders", TLifetime::Game, ForgetUnitWalkOrders,
         [](TLines& lines) { lines.push_back("unit walk orders " + Num(static_cast<long long>(KeptUnitWalkOrders()))); });
    // The checksum's digests and pointers of the game before would otherwise wait for the next
    // game's first checksum to be read afresh.
    Join("kept checksum", TLifetime::Game, ForgetKeptChecksum, ListKeptChecksum);
    Join("unit draw lists", TLifetime::Game, ResetUnitDrawLists, ListUnitDrawLists);
    // A save's load reads no map file: without this a game loaded from a save kept the name and
    // player count of the map the game before it loaded.
    Join("map file", TLifetime::Game, ForgetMapFileName, [](TLines& lines) {
        lines.push_back("map file " + FixedText(g_MapName) + " players " + Num(g_MapPlayerCount));
    });
    Join("world events", TLifetime::Game, ResetWorldEvents,
         [](TLines& lines) { lines.push_back("world events " + Num(static_cast<long long>(WorldEventCount()))); });
    // The computer players' kept walks hold a game's map and pass maps in cell marks.
    Join("site walks", TLifetime::Game, ForgetSiteWalks,
         [](TLines& lines) { lines.push_back("site walk cells " + Num(static_cast<long long>(KeptSiteWalkCells()))); });
    // The workers the computer players' searches listed are units of a game.
    Join("listed workers", TLifetime::Game, ForgetListedWorkers,
         [](TLines& lines) { lines.push_back("listed workers " + Num(static_cast<long long>(KeptListedWorkers()))); });
    // The refused sites the computer players keep rest on a game's map.
    Join("site refusals", TLifetime::Game, ForgetSiteRefusals, [](TLines& lines) {
        lines.push_back("site refusal cells " + Num(static_cast<long long>(KeptSiteRefusalCells())));
    });
    // The map writes stamped by block, which the kept refusals are held against. The count of
    // writes follows how the map was made, so only the blocks' layout is listed.
    Join("block writes", TLifetime::Game, ForgetBlockWrites, [](TLines& lines) {
        lines.push_back("block writes laid out " + Num(g_BlockWrites.width) + " x " + Num(g_BlockWrites.height));
    });
    // The lumber mills' tree counts rest on a game's map.
    Join("tree rows", TLifetime::Game, ForgetTreeRows,
         [](TLines& lines) { lines.push_back("tree row cells " + Num(static_cast<long long>(KeptTreeRowCells()))); });
    Join("build site", TLifetime::Game, ForgetCantBuildReason,
         [](TLines& lines) {
             CantBuildReason();
             lines.push_back("cannot build " + FixedText(g_CantBuildReason));
         });
}

} // namespace

void JoinWorldLifetimes()
{
    JoinWorldGame();
}
