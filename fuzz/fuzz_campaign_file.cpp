// The campaign file's reader and what the mission list computes from it: any bytes give a
// campaign or a refusal, never a crash or a hang; the levels, the listed missions and the
// preselected row stay inside the campaign. The same bytes read as a progress file and as the
// random maps' index give flags for the campaign's missions and whole entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ui/frontend/campaign_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TCampaign campaign;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const TRandomMapEntry& entry : ParseRandomMapIndex(text))
        if (entry.file.empty() || entry.players < 0 || entry.players > 999)
            std::abort();
    if (!ParseCampaignFile({data, size}, campaign, "fuzz"))
        return 0;
    const std::size_t n = campaign.missions.size();
    if (n > CAMPAIGN_MAX_MISSIONS)
        std::abort();
    std::vector<std::uint8_t> done = ParseCampaignProgress(text, "alpha", campaign);
    if (done.size() != n)
        std::abort();
    if (CampaignMissionLevels(campaign).size() != n)
        std::abort();
    for (std::size_t i = 0; i < n; ++i)
        done[i] = static_cast<std::uint8_t>(data[i % size] & 1);
    const std::vector<int> listed = ListedCampaignMissions(campaign, done);
    if (listed.size() > n)
        std::abort();
    for (int m : listed)
        if (m < 0 || static_cast<std::size_t>(m) >= n)
            std::abort();
    const int row = PreselectedCampaignRow(listed, done);
    if (row < -1 || row >= static_cast<int>(listed.size()))
        std::abort();
    return 0;
}
