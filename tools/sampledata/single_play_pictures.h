#pragma once
// The single-player screens' pictures, kept in Data\Interface\Menu\singleplay.les beside the save
// and load screens' own: the backgrounds of the profile, game-type, mission, campaign and
// random-map screens, their buttons, list pieces, choice-box pieces, the eight colour swatches,
// the sample campaign's picture and the drifting clouds of the campaign screen.
#include <string>
#include <vector>

#include "archives.h"

namespace sampledata {

// Entry ids from 100 up (the save and load pictures use the ones below).
std::vector<LesSource> SinglePlayPictures();
// The campaign's picture as the campaign file names it.
constexpr const char* kSampleCampaignPicture = "camp_western.bmp";
// The clouds' descriptions (Data\Interface\Menu\SkyLeft_.inf and SkyRight_.inf).
bool WriteSinglePlayAnimations(const std::string& outDir);

} // namespace sampledata
