#include "mission_screen_titles.h"

#include "save_load_pictures.h"

namespace sampledata {

std::vector<LesSource> MissionScreenTitles()
{
    // The plaques of the load screen, engraved with the screens' own names.
    return {
        {kCampaignTitleEntry, 170, TitlePlaque(u"CAMPAIGN", 44)},
        {kMissionsTitleEntry, 171, TitlePlaque(u"MISSIONS", 44)},
        {kMissionListLabelEntry, 172, TitlePlaque(u"Missions", 20)},
    };
}

} // namespace sampledata
