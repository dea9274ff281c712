/*
 * Defines the shared drag state, which starts with no drag.
 */
#include "world/players/press_points.h"

std::uint8_t g_bNetDragging[8] = {};
TNetDragCorner g_NetDragCorner;
std::uint32_t g_NetDragCount = 0;
