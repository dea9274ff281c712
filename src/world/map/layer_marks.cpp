/*
 * Keeps the write stamps that let readers of the map layers tell what changed since they last
 * looked. Each stamp takes the next value of one running count, so a reader compares a block's
 * stamp, and `whole`, with the count it noted. The stamping functions here first run FitBlocks,
 * which lays the blocks out again when the map's size has changed. A position that cannot be
 * placed falls back to a stamp of the whole map.
 */
#include "world/map/layer_marks.h"

#include <algorithm>

#include "world/map/map_grid.h"

TLayerMarks g_LayerMarks;
TBlockWrites g_BlockWrites;

namespace {

// False when the map has no cells: every write then stamps whole.
bool FitBlocks()
{
    TBlockWrites& b = g_BlockWrites;
    if (b.width != g_MapWidth || b.height != g_MapHeight) {
        b.width = g_MapWidth;
        b.height = g_MapHeight;
        // Rounded up: a row of 100 cells gets (100 + 15) / 16 = 7 blocks, the last one partly
        // used.
        b.columns = (b.width + kWriteBlock - 1) / kWriteBlock;
        const std::size_t count =
            static_cast<std::size_t>(b.columns) * static_cast<std::size_t>((b.height + kWriteBlock - 1) / kWriteBlock);
        for (std::vector<std::uint64_t>& blocks : b.blocks)
            blocks.assign(count, 0);
        // The fresh blocks hold 0, which alone would read as unchanged; stamping `whole` makes a
        // reader with an earlier count see everything as changed.
        b.whole = ++b.count;
    }
    return b.width > 0 && b.height > 0;
}

} // namespace

void StampBlockWrite(TWriteArea area, std::int32_t x, std::int32_t y)
{
    TBlockWrites& b = g_BlockWrites;
    if (!FitBlocks() || x < 0 || y < 0 || x >= b.width || y >= b.height) {
        StampWholeWrite();
        return;
    }
    b.blocks[static_cast<int>(area)][static_cast<std::size_t>(y / kWriteBlock) * static_cast<std::size_t>(b.columns) +
                                     static_cast<std::size_t>(x / kWriteBlock)] = ++b.count;
}

void StampCellWriteSlow(TWriteArea area, std::size_t cell)
{
    TBlockWrites& b = g_BlockWrites;
    // FitBlocks is tested first, so the division never meets a width of 0.
    if (!FitBlocks() || cell / static_cast<std::size_t>(b.width) >= static_cast<std::size_t>(b.height)) {
        StampWholeWrite();
        return;
    }
    const std::size_t width = static_cast<std::size_t>(b.width);
    StampBlockWrite(area, static_cast<std::int32_t>(cell % width), static_cast<std::int32_t>(cell / width));
}

void MarkLayerSquare(TLayerGroup group, std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, static_cast<std::int32_t>(g_MapWidth));
    y1 = std::min(y1, static_cast<std::int32_t>(g_MapHeight));
    if (x0 >= x1 || y0 >= y1)
        return;
    const std::uint32_t width = g_LayerMarks.width;
    if (group == TLayerGroup::Lists || (width != 0 && width != static_cast<std::uint32_t>(g_MapWidth))) {
        for (std::int32_t y = y0; y < y1; ++y)
            for (std::int32_t x = x0; x < x1; ++x)
                MarkLayerCell(group, CellIndex(x, y));
        return;
    }
    // The count grows by the number of cells, as marking each alone would do: columns [2, 5) and
    // rows [0, 2) add 3 * 2 = 6.
    g_LayerMarks.writes[static_cast<int>(group)] += static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0);
    if (width != 0) {
        std::vector<std::uint8_t>& rows = g_LayerMarks.rows[static_cast<int>(group)];
        for (std::int32_t y = y0; y < y1 && static_cast<std::size_t>(y) < rows.size(); ++y)
            rows[static_cast<std::size_t>(y)] = 1;
    }
    if (group != TLayerGroup::Objects && group != TLayerGroup::Pass)
        return;
    // The loops below jump to the first cell of the next block: from x = 5 that is (5 / 16 + 1) *
    // 16 = 16, so columns [5, 20) are stamped at 5 and 16.
    const TWriteArea area = group == TLayerGroup::Objects ? TWriteArea::Ground : TWriteArea::Pass;
    // A cell of each block the square holds.
    for (std::int32_t y = y0; y < y1; y = (y / kWriteBlock + 1) * kWriteBlock)
        for (std::int32_t x = x0; x < x1; x = (x / kWriteBlock + 1) * kWriteBlock)
            StampBlockWrite(area, x, y);
}

void StampWholeWrite()
{
    FitBlocks();
    g_BlockWrites.whole = ++g_BlockWrites.count;
}

void ForgetBlockWrites()
{
    g_BlockWrites = TBlockWrites{};
}
