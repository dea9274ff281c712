#pragma once
// The per-cycle walk of one player's units and buildings: in each player's turn, after the
// player's orders, every unit runs its countdowns, upkeep, target search and kind handler and is
// filed into the draw-order lists; then the queued advanced-path cells are settled; then every
// building burns, decays, pays upkeep, runs its type's handler, upgrades and produces; last the
// units sheltered in it are checked.
//
// Threads: main thread only, inside the game cycle. The walk draws only on the shared random table
// and the simulation's own state. The view decides nothing but the on-screen flags, the
// draw-order lists and the sounds, which no machine compares.
#include <cstdint>
#include <string>
#include <vector>
#include <functional>
#include "core/service_table.h"

class TStrateg;
class TUnit;
class THouse;

// The view rectangle in map pixels, copied once per cycle under g_InputLock (the mouse thread
// moves the view).
struct TViewSnapshot {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = -1;
    std::int32_t bottom = -1;
};
// Takes the copy now.
void TakeViewSnapshot();
// The copy the walk files units by; taken at the first walk of each cycle.
const TViewSnapshot& CurrentViewSnapshot();
// The copy is the game's: a game's first cycle takes its own even when its cycle number is the
// one at which the game before it took the last (a save loaded at the cycle the last game ended).
void ForgetViewSnapshot();
// The copy and its cycle as text lines, for the lifetime listings ("none" before the first walk).
void ListViewSnapshot(std::vector<std::string>& lines);

// The alert-grid throttle for a total unit count: idle units a fighting cell lets search, and
// idle units a quiet cell skips after one search.
struct TAlertThrottle {
    std::uint8_t searches = 0;
    std::uint8_t skips = 0;
};
TAlertThrottle AlertThrottle(std::uint32_t unitCount);

// The whole walk of one player.
void PlayerUnitsTurn(TStrateg* player);
// Its three stages, in the order the walk runs them.
void WalkPlayerUnits(TStrateg* player);
// Settles the queued vehicle blocks (g_AdvancedPathReleaseQueue, then g_AdvancedPathUnpathQueue),
// each now, in queue order; a part known to give its cells back as they are is skipped.
void SettleAdvancedPaths();
// Forgets what the settling learnt of the blocks it settled (the units' map freed).
void ForgetSettledBlocks();
void WalkPlayerHouses(TStrateg* player);
// The order each player's units were visited in by its last walk, which the next walk reads ahead
// by (each unit's m_WalkSlot is its place in it). Which units the walk visits, and in which order,
// the players' lists alone decide: tests scramble this order to hold the walk to that.
std::vector<TUnit*>& LastUnitWalkOrder(std::uint8_t player);
// Takes out of the building every sheltered unit that does not belong there.
void CheckShelteredUnits(THouse* house);

// What the walk calls in subsystems built elsewhere. The game's wiring binds the real modules;
// tests put recording stand-ins here.
struct TUnitWalkServices {
    // Target search.
    std::function<std::uint32_t()> countAllUnits;
    std::function<void(TUnit*)> searchTarget;
    std::function<void(TUnit*)> addUnitToTargetGrid;
    std::function<void(THouse*)> addHouseToTargetGrid;
    // Players: the building upkeep charge (false: the building does nothing more this cycle), the
    // population and its cap.
    std::function<bool(THouse*)> chargeHouseUpkeep;
    std::function<std::int32_t(std::uint8_t player)> population;
    std::function<std::int32_t(std::uint8_t player)> populationCap;

    template <class Visit>
    void ForEachSlot(Visit&& visit)
    {
        visit("countAllUnits", countAllUnits);
        visit("searchTarget", searchTarget);
        visit("addUnitToTargetGrid", addUnitToTargetGrid);
        visit("addHouseToTargetGrid", addHouseToTargetGrid);
        visit("chargeHouseUpkeep", chargeHouseUpkeep);
        visit("population", population);
        visit("populationCap", populationCap);
    }
};
KORVELA_SLOT_COUNT(TUnitWalkServices, 7);
TUnitWalkServices& UnitWalkServices();
