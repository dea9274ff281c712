#pragma once
// The berths of a sample map: cells where a port of the sample port type can stand on the shore,
// its water side on open water and its yard on dry ground, as the build-site rule will judge them
// once the map is loaded.
#include <cstdint>
#include <vector>

#include "platform/types.h"
#include "world/map/map_file.h"

namespace sampledata {

// Whether the loaded map will take cell (x, y) for water: the water grid (2W x H values, as the
// water block carries them) under the cell's south-east neighbour, lifted by the heights the cells
// have after loading.
bool PortSiteCellWet(const TMapFileData& map, const std::vector<std::uint16_t>& water, std::int32_t x, std::int32_t y);

// How a berth's site scan counts: the water and land cells round the footprint, whether one side
// of the footprint lies wholly on water, and whether every other rule of a port's site holds
// (inside the playable border, height range, no resource point near, no house).
struct PortSiteScan {
    int water = 0;
    int land = 0;
    bool waterSide = false;
    bool otherRules = false;
    int blocking = 0; // map objects on the site that the map's berths clear
};
PortSiteScan ScanPortSite(const TMapFileData& map, const std::vector<std::uint16_t>& water, std::int32_t x,
                          std::int32_t y);

// Berths for the map: for each start cell in turn the nearest good site not too near a berth
// already chosen, round after round, at most perStart for each start. The objects on the chosen
// sites are cleared so that a port fits. Empty on a map without a shore a port can use.
std::vector<TPortPoint> ChoosePortPoints(TMapFileData& map, const std::vector<std::uint16_t>& water,
                                         const std::vector<plat::Point>& starts, int perStart);

} // namespace sampledata
