#pragma once
// The frame around the map view: the four map bevels (Data\Interface\MapBevels.les), the
// thermometer and the button bar's picture strips, and the hint window with its texts
// (Data\Interface\Hints.les, Data\Interface\Hints\Hints.uni).
#include <cstdint>
#include <string>
#include <vector>

#include "archives.h"

namespace sampledata {

// The thermometer, the assistants', help and options strips for the interface archive.
std::vector<LesSource> FramePictures();
// The minimap arrow and the mission-goals button for the group archive.
std::vector<LesSource> FrameGroupPictures();
// The hints as they are written to Hints.uni.
std::vector<std::u16string> SampleHints();
std::vector<std::uint8_t> MakeHintsFile(const std::vector<std::u16string>& hints);
// Data\Interface\Menu\GameOptions.les: the game options window's pictures.
bool WriteGameOptionsArchive(const std::string& outDir);
// MapBevels.les, Hints.les, Hints.uni and GameOptions.les.
bool WriteFrameFiles(const std::string& outDir);

} // namespace sampledata
