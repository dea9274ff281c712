// The marks of the units map's occupied cells.
#include "world/map/unit_cell_marks.h"

#include <algorithm>

#include "world/map/map_grid.h"

TUnitCellMarks g_UnitCellMarks;

void SizeUnitCellMarks(std::size_t cells)
{
    g_UnitCellMarks.words.assign((cells + 63) / 64, 0);
    g_UnitCellMarks.cells = cells;
}

void ReleaseUnitCellMarks()
{
    g_UnitCellMarks.words = {};
    g_UnitCellMarks.cells = 0;
}

void ClearUnitCellMarks()
{
    std::fill(g_UnitCellMarks.words.begin(), g_UnitCellMarks.words.end(), 0);
}

void UnmarkUnitCellIfEmpty(std::size_t cell)
{
    if (cell >= g_UnitCellMarks.cells || g_pUnitsMap == nullptr)
        return;
    const TCellUnits* list = g_pUnitsMap[cell];
    if (list == nullptr || list[0] == nullptr)
        g_UnitCellMarks.words[cell >> 6] &= ~(std::uint64_t{1} << (cell & 63));
}
