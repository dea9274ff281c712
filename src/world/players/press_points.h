#pragma once
// What every machine keeps of each player's mouse on the map besides its press points
// (devices/mouse.h): whether a frame-selection drag of that player runs, which the checksum hashes,
// and the corner of the local player's running drag that the cycle sends to the other machines.
// The map mouse (the interface) writes them; the selection's handlers and the cycle read them.
#include <cstdint>

// Per player, game state that every machine keeps alike: a frame-selection drag of that player
// runs. Written only by the handlers (main thread) under g_InputLock; the mouse thread reads it
// under the lock.
extern std::uint8_t g_bNetDragging[8];

// The corner of the local player's running network drag and how often the mouse thread moved it.
// Under g_InputLock.
struct TNetDragCorner {
    std::uint8_t player = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};
extern TNetDragCorner g_NetDragCorner;
extern std::uint32_t g_NetDragCount;
