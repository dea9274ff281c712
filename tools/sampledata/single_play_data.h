#pragma once
// The single-player sample data: the single missions of Data\Campaigns\Missions\, the sample
// campaign "Western" (Data\Campaigns\Western.cmp with its missions in Data\Campaigns\Western\)
// and the single-player screens' archive entries.
#include <cstdint>
#include <string>
#include <vector>

namespace sampledata {

struct CampaignMissionSpec {
    std::string file; // with ".mis"
    std::vector<std::uint8_t> prerequisites;
};
// A campaign file: the header (title, picture, count, description), the mission names and one
// 2,340-byte record per mission with its prerequisites. The count byte is the missions' count
// (cut to 255); nothing else is checked, so that tests can build damaged files with it.
std::vector<std::uint8_t> BuildCampaignFile(const std::u16string& title, const std::string& picture,
                                            const std::u16string& description,
                                            const std::vector<CampaignMissionSpec>& missions);

constexpr const char* kSampleCampaign = "Western";
// The game paths of the sample single missions and campaign missions.
std::vector<std::string> SinglePlayMissionPaths();
bool WriteSinglePlayData(const std::string& outDir);

} // namespace sampledata
