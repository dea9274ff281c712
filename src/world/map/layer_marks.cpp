#include "world/map/layer_marks.h"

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
        b.columns = (b.width + kWriteBlock - 1) / kWriteBlock;
        const std::size_t count =
            static_cast<std::size_t>(b.columns) * static_cast<std::size_t>((b.height + kWriteBlock - 1) / kWriteBlock);
        for (std::vector<std::uint64_t>& blocks : b.blocks)
            blocks.assign(count, 0);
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
    if (!FitBlocks() || cell / static_cast<std::size_t>(b.width) >= static_cast<std::size_t>(b.height)) {
        StampWholeWrite();
        return;
    }
    const std::size_t width = static_cast<std::size_t>(b.width);
    StampBlockWrite(area, static_cast<std::int32_t>(cell % width), static_cast<std::int32_t>(cell / width));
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
