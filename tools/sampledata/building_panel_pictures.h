#pragma once
// The building panel's pictures: its backing plate, the population and exit-point icons, the
// upgrade buttons of every level family, the mint, the barn and the workers' page (in the
// interface archives), the research buttons of both academies (Data\Interface\UpgradesAcad.les and
// UpgradesWar.les), and the panel's and pages' texts.
#include <span>
#include <string>
#include <vector>

#include "archives.h"
#include "sample_strings.h"

namespace sampledata {

// Entries for Data\Interface\Interface.les (ids 600..699).
std::vector<LesSource> BuildingPanelPictures();
// Entries for Data\Interface\InterfaceGroup.les (ids 600..699).
std::vector<LesSource> BuildingPanelGroupPictures();
// The two academies' archives.
bool WriteResearchArchives(const std::string& outDir);
// The texts of the building panel, its pages and every upgrade's help.
std::span<const SampleString> BuildingPanelStrings();

} // namespace sampledata
