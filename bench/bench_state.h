#pragma once
// The game's globals a benchmark world touches beyond its map: the shared random table, the player
// records, the target grid and the draw-order lists. A world sets them as it needs them when it is
// made and gives them back when it goes, so that its figure does not depend on what ran before it
// in the same process, nor the next benchmark's on it.
#include <cstdint>
#include <mutex>

#include "combat/target_grid.h"
#include "devices/cursor_state.h"
#include "core/random_table.h"
#include "map/map_scene.h"
#include "players/strateg.h"
#include "units/unit_lists.h"

// The random table of a fixed seed, read from its start: a world that draws from it draws the
// same values whichever benchmark filled the table before.
inline void SeedBenchRandom(std::uint32_t seed = 20140728u)
{
    g_RandSeed = seed;
    InitRandomTable();
}

// The draw-order lists name units; a world whose units go empties them, or every later unit
// deletion searches stale entries.
inline void ClearUnitDrawLists()
{
    g_UnitsDrawSorted.clear();
    g_UnitsDrawTinted.clear();
    g_UnitsDrawLate.clear();
    g_UnitsDrawSorted.shrink_to_fit();
    g_UnitsDrawTinted.shrink_to_fit();
    g_UnitsDrawLate.shrink_to_fit();
}

// The target grid sized to the map now in memory (the least grid once the map is destroyed): a
// unit's deletion searches every cell of it, so a grid left from a larger world would slow the
// next world's deletions.
inline void FitTargetGrid()
{
    ResetTargetGrid();
}

// Every unit of every player freed (while their types still exist), then the player records a map
// load or a world made: a map load puts new records in the slots without freeing the old ones.
inline void FreeBenchPlayers()
{
    FreeUnitsMap();
    ClearUnitDrawLists();
    {
        std::lock_guard lock(g_InputLock);
        MyStrateg = nullptr;
    }
    for (TStrateg*& player : g_Strateg) {
        delete player;
        player = nullptr;
    }
    g_wNumPlayer = 0;
}
