#pragma once
// The command panel's icons: a portrait of every unit type (Data\Interface\Icons\UnitsIcons.les)
// and building type (Data\Interface\Icons\HouseIcons.les), drawn by the same code as the sprites
// on the map so that a player knows the icon from the figure, framed as the panel's buttons.
#include <cstdint>
#include <string>
#include <vector>

#include "archives.h"

namespace sampledata {

// Unit types whose portrait differs between nations; their entries are the type plus 100 times the
// nation.
constexpr std::uint16_t kNationalIconTypes[3] = {14, 16, 23};
// The pontoon tool's entry in the building icons.
constexpr std::uint16_t kPontoonIconEntry = 101;
constexpr int kPanelIconSide = 40;

// A 40 x 40 portrait of a unit type of a nation, or of a building type (0x00RRGGBB, magenta where
// nothing is drawn).
std::vector<std::uint32_t> UnitPortrait(std::uint8_t type, std::uint8_t nation);
std::vector<std::uint32_t> HousePortraitIcon(std::uint8_t type);
// The same for a building of the map's own (neutral) side, in its own colours.
std::vector<std::uint32_t> NeutralHousePortraitIcon(std::uint8_t type);

std::vector<LesSource> UnitIconEntries();
std::vector<LesSource> HouseIconEntries();
bool WritePanelIcons(const std::string& outDir);

} // namespace sampledata
