#pragma once
// The game's globals a benchmark world touches beyond its map: the shared random table, the player
// records, the target grid and the draw-order lists. A world sets them as it needs them when it is
// made and gives them back when it goes, so that its figure does not depend on what ran before it
// in the same process, nor the next benchmark's on it.
#include <cstdint>
#include <mutex>

#include "core/random_table.h"
#include "devices/cursor_state.h"
#include "scene/map_scene.h"
#include "scene/map_view.h"
#include "world/combat/target_grid.h"
#include "world/players/strateg.h"
#include "world/units/unit_lists.h"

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

// The view's corner, size and depth base as they were when made, given back when it goes: a
// benchmark that looks at its own part of a map leaves the next one the view it found.
class TSavedView {
public:
    TSavedView()
        : m_X(g_ViewX), m_Y(g_ViewY), m_Cols(g_ViewCols), m_Rows(g_ViewRows), m_PixelX(g_ViewPixelX),
          m_PixelY(g_ViewPixelY), m_Right(g_ViewPixelRight), m_Bottom(g_ViewPixelBottom), m_DepthBase(g_ViewDepthBase)
    {
    }
    ~TSavedView()
    {
        std::lock_guard lock(g_InputLock);
        g_ViewX = m_X;
        g_ViewY = m_Y;
        g_ViewCols = m_Cols;
        g_ViewRows = m_Rows;
        g_ViewPixelX = m_PixelX;
        g_ViewPixelY = m_PixelY;
        g_ViewPixelRight = m_Right;
        g_ViewPixelBottom = m_Bottom;
        g_ViewDepthBase = m_DepthBase;
    }
    TSavedView(const TSavedView&) = delete;
    TSavedView& operator=(const TSavedView&) = delete;

private:
    std::uint16_t m_X, m_Y, m_Cols, m_Rows;
    std::int32_t m_PixelX, m_PixelY, m_Right, m_Bottom;
    std::int16_t m_DepthBase;
};
