#pragma once
// The wave search as it stood before it was reworked for speed, kept as the reference that
// today's searches must match path for path.
#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace pathref {

// The whole-map search from start to goal cell with the label increment cost[k] per direction and
// the per-cell penalty (may be null); ex: directions of cost 255 are never taken and the trace
// matches labels exactly. 1 found (path filled, start to goal), 0 none.
std::int8_t SearchCells(const std::uint16_t* pass, plat::Point start, plat::Point goal, const std::uint8_t* cost,
                        const std::uint8_t* penalty, bool ex, std::vector<std::uint8_t>& path);

// The work map the last search left: each cell's label, 0 for an open cell the search never
// labelled, PASS_BLOCKED for one it could not enter (and for the goal).
const std::vector<std::uint16_t>& LastWorkMap();

} // namespace pathref
