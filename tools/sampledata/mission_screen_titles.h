#pragma once
// The titles of the two mission screens (the campaign's missions and the single missions) and the
// label above their list, in the single-player archive beside the load screen's own.
#include <vector>

#include "archives.h"

namespace sampledata {

constexpr const char* kCampaignTitleEntry = "sp_title_campaign.bmp";
constexpr const char* kMissionsTitleEntry = "sp_title_missions.bmp";
constexpr const char* kMissionListLabelEntry = "sp_label_missions.bmp";

std::vector<LesSource> MissionScreenTitles();

} // namespace sampledata
