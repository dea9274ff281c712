// Feeds arbitrary bytes as the editor's clipboard file, pasted on a small map: the first four
// bytes choose the map's width and height and the cursor cell, the rest is the file (rectangle,
// cells, ground pictures). The paste must stay on the map, write only trees, stones and objects
// into the object map, and refuse a rectangle its cells do not fill.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/memory_stream.h"
#include "editor/clipboard.h"
#include "world/map/map_grid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    g_MapWidth = static_cast<std::uint16_t>(1 + data[0] % 40);
    g_MapHeight = static_cast<std::uint16_t>(1 + data[1] % 60);
    if (!SetMapGeometry()) {
        DestroyMap();
        return 0;
    }
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i)
        g_pObjectMap[i] = 0;
    const plat::Point centre{static_cast<std::int8_t>(data[2]), static_cast<std::int8_t>(data[3])};
    TIfStreamMemory in(data + 4, static_cast<std::int32_t>(size - 4));
    const bool pasted = PasteClipboard(in, centre);
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i) {
        const std::uint16_t code = g_pObjectMap[i];
        if (code != 0 && (code < kObjectTreeFirst || code > kObjectAnimatedLast))
            std::abort();
        if (!pasted && code != 0)
            std::abort();
    }
    DestroyMap();
    return 0;
}
