// Feeds arbitrary record streams to the mouse thread's record handler in every play mode, in
// batches that end with the clamp and the cursor redraw on a small in-memory screen.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "devices/display.h"
#include "devices/mouse.h"
#include "net/net_events.h"
#include "scene/map_view.h"
#include "ui/ingame/map_mouse.h"
#include "world/map/map_objects.h"
#include "world/players/command.h"
#include "world/players/strateg.h"

namespace {

// The first four input bytes set the globals the handler reads: play mode, player, placing state,
// selection, cursor and view. The rest is cut into 17-byte steps, each a flag byte and one record.
// A step hands its record to HandleMouseRecord under the input lock, and an odd flag byte then
// runs a batch and checks the pointer position.
constexpr int kW = 64;
constexpr int kH = 48;

struct Screen {
    Screen()
    {
        front = std::make_unique<plat::Surface>(kW, kH, plat::PixelFormat::RGB565);
        cursor = std::make_unique<plat::Surface>(12, 10, plat::PixelFormat::RGB565);
        cursor->SetColorKey(0xF81F);
        under = std::make_unique<plat::Surface>(12, 10, plat::PixelFormat::RGB565);
        // Twice the cursor's 12 by 10 in each direction.
        unionSurf = std::make_unique<plat::Surface>(24, 20, plat::PixelFormat::RGB565);
    }
    std::unique_ptr<plat::Surface> front, cursor, under, unionSurf;
};

TStrateg s_Strateg;

// The entries are matched to the members of TMouseServices by position, so their order matters.
// The last one takes over the item it is given and deletes it, so queued commands do not pile up.
const TMouseServices kQuiet = {
    [] { return g_NetMode >= 2 && g_NetMode <= 4; },
    [] { return false; },
    [](std::int32_t, std::int32_t) { return true; },
    [](std::uint8_t) {},
    [](std::uint16_t) {},
    [] {},
    [] {},
    [] {},
    [] {},
    [](float, float, float, float) -> std::uint8_t { return 3; },
    [](TStrateg*, THeapItem* item) { delete item; },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built once and kept for the life of the process, because the globals below hold plain
    // pointers into it.
    static Screen screen;
    if (size < 4)
        return 0;
    g_MouseServices = kQuiet;
    g_pDDSPrimary = screen.front.get();
    g_ScreenWidth = kW;
    g_ScreenHeight = kH;
    g_pCursorSurf[0] = screen.cursor.get();
    g_pSurfUnderCursor = screen.under.get();
    g_pCursorUnionSurf = screen.unionSurf.get();
    g_CursorWidth = 12;
    g_CursorHeight = 10;
    g_CursorRect = {0, 0, 12, 10};
    g_MouseX = g_MouseY = 20;
    g_bCursorVisible = 1;

    g_NetMode = data[0] % 5;
    // The signed remainder runs from -3 to 3, so the type runs from -5 to 1: byte 0xFF is -1 and
    // gives -3.
    g_PlacingHouseType = static_cast<std::int16_t>(static_cast<std::int8_t>(data[1]) % 4 - 2);
    MyPlayer = data[2] % 10; // 8 and 9: no player
    // This byte also feeds the bit tests below: 13 gives index 1, one selected unit, no MyStrateg,
    // dragging on and NO_LINE_START.
    g_CursorIndex = data[3] % 12;
    s_Strateg.NumSelectedUnits = data[3] & 1;
    MyStrateg = (data[3] & 2) ? &s_Strateg : nullptr;
    // The remainder keeps the index inside 0 to 7 when MyPlayer is 8 or 9.
    g_bNetDragging[MyPlayer % 8] = (data[3] >> 2) & 1;
    g_PlayerPrevClickX[MyPlayer % 8] = (data[3] & 8) ? NO_LINE_START : 0;
    g_ViewX = data[1];
    g_ViewY = data[2];

    std::size_t pos = 4;
    // Only whole steps are used: 40 bytes hold two, at 4 and 21, and the last two bytes are
    // ignored.
    while (pos + 17 <= size) {
        const bool endBatch = data[pos] & 1;
        plat::MouseRecord r;
        std::memcpy(&r.offset, data + pos + 1, 4);
        std::memcpy(&r.data, data + pos + 5, 4);
        std::memcpy(&r.timeStamp, data + pos + 9, 4);
        std::memcpy(&r.sequence, data + pos + 13, 4);
        r.offset %= 24; // mostly the offsets the handler knows (positions at 16 and 20)
        pos += 17;
        {
            std::lock_guard lock(g_InputLock);
            HandleMouseRecord(r);
        }
        if (endBatch) {
            MouseThreadBatch(); // no device: only the clamp and the redraw
            // After the clamp the position must lie in 0 to 60 across and 0 to 44 down.
            if (g_MouseX < 0 || g_MouseX > kW - 4 || g_MouseY < 0 || g_MouseY > kH - 4)
                __builtin_trap();
        }
    }
    // Covers records that came after the last odd flag byte.
    MouseThreadBatch();
    return 0;
}
