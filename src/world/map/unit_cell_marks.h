#pragma once
// Which cells of the units map may hold a unit: one bit a cell, in the cells' order, so that a
// scan of a window reads one word for 64 cells of a row and looks into the lists of the cells
// that hold somebody only. A unit joining a cell's list sets its bit; the removals clear it once
// the list runs empty. A bit left set over an empty list costs a look and nothing else; a clear
// bit over a listed unit would hide it, so every way into a list goes through AddUnitToCell.
//
// A second set of bits marks the cells whose list may hold an aircraft, for the scans that only an
// aircraft answers (a hangar mends aircraft alone): a unit of a flying type sets it as it joins a
// list through ListUnitInCell, and it is cleared once the list holds no such unit any more.
//
// Threads: main thread only (the game cycle, and the loaders and the editor, which run on it).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

class TUnit;

struct TUnitCellMarks {
    std::vector<std::uint64_t> words;
    std::vector<std::uint64_t> aircraft;
    std::size_t cells = 0;
};
extern TUnitCellMarks g_UnitCellMarks;

// Sized (all clear) for a map of so many cells, and freed with the map's layers.
void SizeUnitCellMarks(std::size_t cells);
void ReleaseUnitCellMarks();
void ClearUnitCellMarks();
inline void MarkUnitCell(std::size_t cell)
{
    if (cell < g_UnitCellMarks.cells)
        g_UnitCellMarks.words[cell >> 6] |= std::uint64_t{1} << (cell & 63);
}
inline void MarkAircraftCell(std::size_t cell)
{
    if (cell < g_UnitCellMarks.cells)
        g_UnitCellMarks.aircraft[cell >> 6] |= std::uint64_t{1} << (cell & 63);
}
// Clears the cell's bit when its list (null or a block) holds nobody, and its aircraft bit when the
// list holds no unit of a flying type.
void UnmarkUnitCellIfEmpty(std::size_t cell);
// Whether the unit's type flies: the units the aircraft bits stand for.
bool IsAircraftType(const TUnit* unit);
// AddUnitToCell, and the cell's aircraft bit set for a unit of a flying type: the way every unit of
// the game joins a list (AddUnitToCell alone reads nothing of the unit it lists).
bool ListUnitInCell(std::uint32_t cell, TUnit* unit);
// false when the cell's list holds nobody for certain; a cell the marks do not cover may hold units.
inline bool UnitCellMayHoldUnits(std::size_t cell)
{
    const TUnitCellMarks& m = g_UnitCellMarks;
    return cell >= m.cells || ((m.words[cell >> 6] >> (cell & 63)) & 1u) != 0;
}

// Calls visit(cell) for every cell from first to last (inclusive) whose bit of words is set (whose
// list may hold a unit, in ForMarkedUnitCells), in the cells' order, until it returns false; false
// then. Marks that do not cover the range (a map built without them) leave every cell of it to visit.
template <class Visit>
bool ForMarkedCells(const std::vector<std::uint64_t>& words, std::size_t first, std::size_t last,
                    Visit&& visit)
{
    if (first > last)
        return true;
    const TUnitCellMarks& m = g_UnitCellMarks;
    if (last >= m.cells) {
        for (std::size_t c = first; c <= last; ++c)
            if (!visit(c))
                return false;
        return true;
    }
    std::size_t w = first >> 6;
    const std::size_t end = last >> 6;
    std::uint64_t bits = words[w] & (~std::uint64_t{0} << (first & 63));
    for (;;) {
        if (w == end)
            bits &= ~std::uint64_t{0} >> (63 - (last & 63));
        while (bits != 0) {
            const std::size_t c = (w << 6) + static_cast<std::size_t>(std::countr_zero(bits));
            bits &= bits - 1;
            if (!visit(c))
                return false;
        }
        if (w == end)
            return true;
        bits = words[++w];
    }
}

template <class Visit>
bool ForMarkedUnitCells(std::size_t first, std::size_t last, Visit&& visit)
{
    return ForMarkedCells(g_UnitCellMarks.words, first, last, visit);
}

// The same over the cells whose list may hold an aircraft.
template <class Visit>
bool ForMarkedAircraftCells(std::size_t first, std::size_t last, Visit&& visit)
{
    return ForMarkedCells(g_UnitCellMarks.aircraft, first, last, visit);
}
