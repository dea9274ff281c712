#pragma once
// Which rows of the large map layers changed since the simulation checksum last read them. The
// checksum keeps a digest per row of each layer group and rehashes only the rows marked here, so a
// cycle pays for what it changed, not for the whole map. Every writer of a layer marks the cell it
// writes; a writer that replaces a whole layer (a load, a new map) marks everything.
//
// Threads: main thread only (the simulation's writers and the checksum both run there).
#include <cstddef>
#include <cstdint>
#include <vector>

enum class TLayerGroup : std::uint8_t {
    Objects, // the object map
    Flags,   // the cell flags (advanced-path bit, terrain class)
    Pass,    // the land and vehicle pass maps and the land penalty
    Lists,   // the units listed in each cell, in list order
};
constexpr int kLayerGroupCount = 4;

struct TLayerMarks {
    // One byte a row, non-zero when the row changed; empty until the checksum first reads the map,
    // and marks made then are not needed: the first reading hashes every row.
    std::vector<std::uint8_t> rows[kLayerGroupCount];
    // The cell lists' marks by cell too, one byte a cell: of a marked row the checksum reads again
    // only the lists that changed and keeps the others' units from its last reading.
    std::vector<std::uint8_t> listCells;
    std::uint32_t width = 0;
    // Set by MarkAllLayerRows: every row of every group is read afresh.
    bool all = true;
    // Counts the writes of each group, whole layers too, from the program's start on, checksum or
    // not: a reader that keeps what it worked out from a layer knows it still holds while the count
    // stands (the computer players' ways to their sites, world/players/placement.cpp).
    std::uint64_t writes[kLayerGroupCount] = {};
    // Counts the writes of the height map the same way, for the readers that keep what they worked
    // out from it (the computer players' refused sites).
    std::uint64_t heightWrites = 0;
};
extern TLayerMarks g_LayerMarks; // main thread only
// The group's write count: what a reader that keeps what it worked out from the group notes.
inline std::uint64_t LayerWrites(TLayerGroup group)
{
    return g_LayerMarks.writes[static_cast<int>(group)];
}

// Where the ground (the object and height maps) and the pass maps were written, by block of
// kWriteBlock x kWriteBlock cells, for the readers that keep what they worked out from an area of
// them (the computer players' refused sites): each block holds the running count of writes at its
// last write, so a reader that noted the count when it read knows which blocks changed since and
// keeps what it read elsewhere. A write of a whole layer, or of a cell off the map, stamps `whole`.
// The blocks follow the map's size: a map of another size starts them afresh, stamped whole.
enum class TWriteArea : std::uint8_t { Ground, Pass };
constexpr int kWriteAreaCount = 2;
constexpr std::int32_t kWriteBlock = 16;
struct TBlockWrites {
    std::vector<std::uint64_t> blocks[kWriteAreaCount];
    std::uint64_t count = 0;
    std::uint64_t whole = 0;
    // The map size the blocks were laid out for, and blocks a row.
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t columns = 0;
};
extern TBlockWrites g_BlockWrites; // main thread only
// The writers' stamps: a cell by its column and row or by its index, or a whole layer. A whole
// write lays the blocks out for the map's size when it changed; the map's geometry makes one
// whenever it sets a size, so the laid-out width below is the map's.
void StampBlockWrite(TWriteArea area, std::int32_t x, std::int32_t y);
void StampCellWriteSlow(TWriteArea area, std::size_t cell);
void StampWholeWrite();
// The stamps forgotten with the game whose map they stamped; the next write lays them out afresh.
void ForgetBlockWrites();
// The pass maps' writers stamp many cells a cycle: the caller hands over the row it worked out
// with `width`, and a cell of the blocks' own width is stamped without another division.
inline void StampCellWrite(TWriteArea area, std::size_t cell, std::size_t width, std::size_t row)
{
    TBlockWrites& b = g_BlockWrites;
    if (width != 0 && width == static_cast<std::size_t>(b.width) && row < static_cast<std::size_t>(b.height)) {
        const std::size_t column = cell - row * width;
        b.blocks[static_cast<int>(area)][row / kWriteBlock * static_cast<std::size_t>(b.columns) + column / kWriteBlock] =
            ++b.count;
        return;
    }
    StampCellWriteSlow(area, cell);
}

inline void MarkLayerCell(TLayerGroup group, std::size_t cell)
{
    std::vector<std::uint8_t>& rows = g_LayerMarks.rows[static_cast<int>(group)];
    ++g_LayerMarks.writes[static_cast<int>(group)];
    const std::size_t width = g_LayerMarks.width;
    const std::size_t row = width != 0 ? cell / width : 0;
    if (group == TLayerGroup::Objects || group == TLayerGroup::Pass)
        StampCellWrite(group == TLayerGroup::Objects ? TWriteArea::Ground : TWriteArea::Pass, cell, width, row);
    if (width == 0 || row >= rows.size())
        return;
    rows[row] = 1;
    if (group == TLayerGroup::Lists && cell < g_LayerMarks.listCells.size())
        g_LayerMarks.listCells[cell] = 1;
}
inline void MarkLayerCell(TLayerGroup group, std::int32_t x, std::int32_t y)
{
    if (x >= 0 && y >= 0 && static_cast<std::uint32_t>(x) < g_LayerMarks.width)
        MarkLayerCell(group, static_cast<std::size_t>(y) * g_LayerMarks.width + static_cast<std::size_t>(x));
    else {
        ++g_LayerMarks.writes[static_cast<int>(group)];
        if (group == TLayerGroup::Objects || group == TLayerGroup::Pass)
            StampWholeWrite();
    }
}
// A square of cells rewritten, columns [x0, x1) and rows [y0, y1) of the map, marked as every cell
// of it marked alone would leave the marks for their readers: its rows, its blocks stamped past
// every earlier write, and the group's count moved on. Cell by cell where the row marks are laid
// out for another width, or for the cell lists (marked by cell too).
void MarkLayerSquare(TLayerGroup group, std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1);
// A layer replaced or filled as a whole.
inline void MarkAllLayerRows()
{
    g_LayerMarks.all = true;
    for (std::uint64_t& n : g_LayerMarks.writes)
        ++n;
    ++g_LayerMarks.heightWrites;
    StampWholeWrite();
}
