#pragma once
// The pictures of the editor's objects, units and ground-picture windows (their steel plates, the
// object kind buttons and the strip's arrows, in Editor\Editor.les beside the toolbar), and the
// icons of the map's own (neutral) buildings and units.
#include <string>
#include <vector>

#include "archives.h"

namespace sampledata {

constexpr const char* kNeutralHouseIconsArchive = "Data/Interface/Icons/NeutralHouseIcons.les";
constexpr const char* kNeutralUnitIconsArchive = "Data/Interface/Icons/NeutralUnitsIcons.les";

// The windows' pictures, with the choice boxes' pieces they share with the other editor windows.
std::vector<LesSource> EditorObjectPictures();
// Adds the entries whose names the list does not hold yet.
void AddMissingPictures(std::vector<LesSource>& list, const std::vector<LesSource>& more);
bool WriteEditorObjectFiles(const std::string& outDir);

} // namespace sampledata
