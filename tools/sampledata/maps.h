#pragma once
// Map files: both forms written through the editor's map serialiser (the plain form with its own
// house and unit records), and the sample maps of the game folder.
#include <cstdint>
#include <string>
#include <vector>

#include "world/map/map_file.h"

namespace sampledata {

// The map content ("~AMp" onwards) as the description stands, empty when it cannot be written.
// oldForm writes the plain form's 180-byte house and 12-byte unit records.
std::vector<std::uint8_t> BuildMapImage(const TMapFileData& map, const TMapFileTail& tail, bool oldForm = false);
// The file: the compressed form, or the plain form's content as it stands.
std::vector<std::uint8_t> BuildMapFile(const TMapFileData& map, const TMapFileTail& tail, bool compressed);

// A coast zone of the water block: one polygon per arc, points {x 0..48, y 0..24}.
struct WaterZone {
    std::uint16_t value = 1;
    std::vector<std::vector<std::pair<std::uint8_t, std::uint8_t>>> arcs;
};
// The water block: 2W x H cell values, then the zones.
std::vector<std::uint8_t> BuildWaterBlock(const std::vector<std::uint16_t>& cells, const std::vector<WaterZone>& zones);

struct SampleMap {
    TMapFileData data;
    TMapFileTail tail;
};
// The sample maps: "Test.dat" (small, 2 players), "Hills.dat" (2 players, hills and forests),
// "Coast.dat" (8 players, sea, coasts and rivers), "Battle.map" (below).
SampleMap MakeTestMap();
SampleMap MakeHillsMap();
SampleMap MakeCoastMap();
// "Fields.dat": four players on open farmland cut by a river, for the random maps of three and
// four players.
SampleMap MakeFieldsMap();
// "Battle.map": two players whose mortars stand in each other's reach before the first
// headquarters, so a game on it opens with shells in flight. A battle to fight from the first
// second, not a skirmish: its name is not one of Maps\*.dat, so the random-map screen never
// offers it; the campaign's mission and the tests name it.
SampleMap MakeBattleMap();
// The network games' maps for three, five, six and seven players.
SampleMap MakeValleyMap();
SampleMap MakePlateauMap();
SampleMap MakeBayMap();
SampleMap MakeForestMap();
// "NewMap.dat", the map the editor starts on: 64 x 192 cells of meadow, no players, no water.
SampleMap MakeNewMap();

// A map of the given size and players from the same generator, with hills, a sea towards the rim
// and a river, and no wood lot planted beside the starts (only the random woods): for tests of
// the computer players on maps of every size.
SampleMap MakeGeneratedMap(int width, int height, int players, std::uint32_t seed);

// The map's preview file ("_m.min"): the game's own minimap picture of the map as the loader
// would hold it, in the 5-6-5 display format, packed as a compressed file.
std::vector<std::uint8_t> BuildMiniMapPreview(const SampleMap& map);

bool WriteMaps(const std::string& outDir);

} // namespace sampledata
