#pragma once
// The per-cycle walk of one player's units and buildings: in each player's turn, after the
// player's orders, every unit runs its countdowns, upkeep, target search and kind handler and is
// filed into the draw-order lists; then the queued advanced-path cells are settled; then every
// building burns, decays, pays upkeep, runs its type's handler, upgrades and produces; last the
// units sheltered in it are checked.
//
// Threads: main thread only, inside the game cycle. The walk draws only on the shared random table
// and the simulation's own state, and reads nothing of the view: it leaves the record below, from
// which drawing files the units after the cycle.
#include <cstdint>
#include <string>
#include <vector>
#include <functional>
#include "core/service_table.h"

class TStrateg;
class TUnit;
class THouse;

// ---- what the walk leaves for drawing ----------------------------------------------------------
//
// Every unit the cycle's walks filed, in walk order, with the point it stood at when it was walked
// and the way it is drawn as it was then: drawing sorts by these after the cycle, so the pictures
// are those of the walk's moment, whatever the later turns of the cycle did. Neither hashed nor
// saved (nothing of the simulation reads it); emptied at each cycle's start and at a game's start
// and end. A unit freed leaves it at once, and so do a defeated player's units.
enum class TWalkDraw : std::uint8_t {
    Hidden,   // not shown (inside a building, aboard, not yet out)
    Ground,   // with the ground's sprites, in the depth-sorted pass
    Corpse,   // a corpse at its last frame, tinted into the ground
    Air,      // above the ground, drawn last
    Aircraft, // a living aircraft: drawn last, and heard while on screen
};
struct TWalkedUnit {
    TUnit* unit = nullptr;
    std::int32_t x = 0; // the unit's point, truncated, and its ground row
    std::int32_t y = 0;
    TWalkDraw draw = TWalkDraw::Hidden;
};
const std::vector<TWalkedUnit>& WalkedUnits();
// Counts the cycles that started the record afresh; drawing files the units again when it moved.
std::uint32_t WalkedUnitsCycle();
// Counts the times units left the record outside the walk's own filing (freed, defeated, a game's
// start or end); drawing drops from its lists what left when it moved.
std::uint32_t WalkedUnitsLosses();
// Records the unit as it is now; the walk does after each unit's step.
void FileWalkedUnit(TUnit* unit);
// A cycle's start.
void StartWalkedUnits();
// A game's start or end: the record is emptied.
void ClearWalkedUnits();
// The unit is freed.
void ForgetWalkedUnit(const TUnit* unit);
// The player is defeated: its units are no longer drawn.
void ForgetWalkedUnitsOf(std::uint8_t player);
// The record as text lines, for the lifetime listings.
void ListWalkedUnits(std::vector<std::string>& lines);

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
// Lets go of those orders (a game's lifetime): they name units of the game that ends; and how many
// units they name now.
void ForgetUnitWalkOrders();
std::size_t KeptUnitWalkOrders();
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
