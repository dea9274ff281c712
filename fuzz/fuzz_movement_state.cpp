// Feeds arbitrary bytes as the movement-state block of a save (chunk 10) for a small map: the first
// two bytes choose the map's width and height, the rest is the block. Whatever the reader accepts
// must be put back or refused without touching memory outside the maps and lists, and a block put
// back must save to the bytes it was read from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/memory_stream.h"
#include "world/map/map_grid.h"
#include "world/movement/movement_state.h"
#include "world/movement/passability.h"
#include "world/units/unit_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    g_MapWidth = static_cast<std::uint16_t>(1 + data[0] % 40);
    g_MapHeight = static_cast<std::uint16_t>(1 + data[1] % 60);
    if (!SetMapGeometry()) {
        DestroyMap();
        return 0;
    }
    MakeBasicMap();
    TIfStreamMemory in(data + 2, static_cast<std::int32_t>(size - 2));
    TMovementImage image;
    if (ReadMovementState(in, g_MapWidth, g_MapHeight, image) && RestoreMovementState(image)) {
        // No player holds units here, so only a block without listed units is put back.
        TOfStreamMemory out;
        SaveMovementState(out);
        const std::size_t used = static_cast<std::size_t>(out.Size());
        if (image.cells != 0 && (used > size - 2 || std::memcmp(out.Data(), data + 2, used) != 0))
            std::abort();
        out.Free();
    }
    g_AdvancedPathReleaseQueue.clear();
    g_AdvancedPathUnpathQueue.clear();
    FreePathBuffers();
    DestroyMap();
    return 0;
}
