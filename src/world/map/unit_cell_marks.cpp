// The marks of the units map's occupied cells.
#include "world/map/unit_cell_marks.h"

#include <algorithm>

#include "world/map/map_grid.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"

// Keeps two bitsets in step with the per-cell unit lists: listing a unit sets bits, and the
// unmarking pass rereads a cell's list after a removal to drop those no longer true.
TUnitCellMarks g_UnitCellMarks;

void SizeUnitCellMarks(std::size_t cells)
{
    // Rounds up to whole words, so 65 cells take two.
    g_UnitCellMarks.words.assign((cells + 63) / 64, 0);
    g_UnitCellMarks.aircraft.assign((cells + 63) / 64, 0);
    g_UnitCellMarks.cells = cells;
}

void ReleaseUnitCellMarks()
{
    g_UnitCellMarks.words = {};
    g_UnitCellMarks.aircraft = {};
    // With zero cells, marking does nothing and UnitCellMayHoldUnits answers true for every cell.
    g_UnitCellMarks.cells = 0;
}

void ClearUnitCellMarks()
{
    std::fill(g_UnitCellMarks.words.begin(), g_UnitCellMarks.words.end(), 0);
    std::fill(g_UnitCellMarks.aircraft.begin(), g_UnitCellMarks.aircraft.end(), 0);
}

void UnmarkUnitCellIfEmpty(std::size_t cell)
{
    if (cell >= g_UnitCellMarks.cells || g_pUnitsMap == nullptr)
        return;
    const TCellUnits* list = g_pUnitsMap[cell];
    // Cell 70 is bit 6 of word 1.
    const std::uint64_t bit = std::uint64_t{1} << (cell & 63);
    std::uint64_t& aircraft = g_UnitCellMarks.aircraft[cell >> 6];
    // A null first slot counts as empty, so removals must close gaps before this runs or remaining
    // units get hidden.
    if (list == nullptr || list[0] == nullptr) {
        g_UnitCellMarks.words[cell >> 6] &= ~bit;
        aircraft &= ~bit;
        return;
    }
    // Only a cell marked for an aircraft has its units' types read, and few cells are.
    if ((aircraft & bit) == 0)
        return;
    for (int i = 0; i < kCellUnitCapacity && list[i] != nullptr; ++i)
        if (IsAircraftType(list[i]))
            return;
    aircraft &= ~bit;
}

bool IsAircraftType(const TUnit* unit)
{
    return unit->Basic != nullptr && unit->Basic->m_bAir != 0;
}

bool ListUnitInCell(std::uint32_t cell, TUnit* unit)
{
    // A refused unit leaves the aircraft bit untouched.
    if (!AddUnitToCell(cell, unit))
        return false;
    if (IsAircraftType(unit))
        MarkAircraftCell(cell);
    return true;
}
