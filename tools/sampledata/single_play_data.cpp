/*
 * Builds and writes the sample missions and the campaign that links four of them.
 * WriteSinglePlayData turns each SpMission into a MissionRecord with MakeRecord, has it encoded
 * and written under its path, then lays out the campaign with BuildCampaignFile and ends with the
 * sky animations' descriptions. The mission tables feed both this and SinglePlayMissionPaths. The
 * campaign's own list repeats the order of kCampaignMissions by hand, and its prerequisites are
 * indices into that list (0 is Crossing.mis), so the two must be changed together.
 */
#include "single_play_data.h"

#include <algorithm>
#include <string_view>

#include "campaign_goals.h"
#include "missions.h"
#include "sample_data.h"
#include "single_play_pictures.h"

namespace sampledata {

namespace {

// The header ends with the description: the title takes 160 bytes from 2, the picture's name 80
// from 162, the count stands at 242, and 1000 two-byte characters from 244 lead up to 2244.
constexpr std::size_t kHeaderSize = 2244;
constexpr std::size_t kNameField = 80;
constexpr std::size_t kRecordSize = 2340;

// Stores the low byte first and stops after chars - 1 characters, 79 for a field of 80. The
// closing zero is not written here but comes from the caller's zero-filled buffer, which must be
// large enough for the field.
void PutWideText(std::vector<std::uint8_t>& out, std::size_t offset, const std::u16string& text, std::size_t chars)
{
    for (std::size_t i = 0; i + 1 < chars && i < text.size(); ++i) {
        out[offset + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        out[offset + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
}

void PutNarrowText(std::vector<std::uint8_t>& out, std::size_t offset, const std::string& text, std::size_t size)
{
    // The size must be at least 1, because size - 1 is unsigned and would wrap at 0. Longer text
    // is cut so that the field's last byte stays zero.
    std::copy_n(text.begin(), std::min(text.size(), size - 1), out.begin() + static_cast<std::ptrdiff_t>(offset));
}

struct SpMission {
    const char* path;
    const char16_t* title;
    const char16_t* briefing;
    const char* map;
    int players;
};

const SpMission kSingleMissions[] = {
    {"Data\\Campaigns\\Missions\\Coast.mis", u"The coast",
     u"Eight powers have landed on the coast. Build up your base by the harbour, raise an army and "
     u"hold your stretch of the shore against every other flag.",
     "Coast.dat", 8},
    {"Data\\Campaigns\\Missions\\Hills.mis", u"Hill 304",
     u"The enemy holds the ridge across the valley. Dig in, bring up the guns and take the heights.",
     "Hills.dat", 2},
    {"Data\\Campaigns\\Missions\\Mill.mis", u"The mill crossing",
     u"A small bridgehead by the old mill. Hold the crossing and build up the village before the "
     u"enemy arrives.",
     "Test.dat", 2},
};

const SpMission kCampaignMissions[] = {
    {"Data\\Campaigns\\Western\\Crossing.mis", u"1. At the mill",
     u"August 1914. Our first task: hold the crossing at the mill so that the corps can come up "
     u"behind us.",
     "Test.dat", 2},
    {"Data\\Campaigns\\Western\\Ridge.mis", u"2. The ridge",
     u"The enemy has dug in along the ridge. Take it before the autumn rains.", "Hills.dat", 2},
    {"Data\\Campaigns\\Western\\Guns.mis", u"3. Guns at dawn",
     u"The batteries stand within range of each other. Silence the enemy's guns first.", "Battle.map", 2},
    {"Data\\Campaigns\\Western\\Coast.mis", u"4. The coast road",
     u"With the crossing held the way to the sea is open. Secure the harbours on the coast.", "Coast.dat", 8},
};

// The campaigns' missions start every player as the single sample missions do.
constexpr float kCampaignResources = 8000.0f;

MissionRecord MakeRecord(const SpMission& m)
{
    MissionRecord mission;
    mission.title = m.title;
    mission.briefing = m.briefing;
    mission.mapName = m.map;
    mission.players = SampleMissionPlayers(m.map, m.players, kCampaignResources);
    AddCampaignGoals(m.path, mission);
    // Data\Campaigns\Missions\Coast.mis contains this text and Data\Campaigns\Western\Coast.mis
    // does not, so the campaign's missions skip the second set of goals.
    if (std::string_view(m.path).find("Missions\\") != std::string_view::npos)
        AddSingleMissionGoals(mission);
    return mission;
}

} // namespace

std::vector<std::uint8_t> BuildCampaignFile(const std::u16string& title, const std::string& picture,
                                            const std::u16string& description,
                                            const std::vector<CampaignMissionSpec>& missions)
{
    const std::size_t n = missions.size();
    // The names all come before the first record, so a record's place depends on n. Four missions
    // take 2244 + 4 * 2420 = 11924 bytes, and the third record starts at 2244 + 320 + 2 * 2340 =
    // 7244.
    std::vector<std::uint8_t> out(kHeaderSize + n * (kNameField + kRecordSize), 0);
    PutWideText(out, 2, title, 80);
    PutNarrowText(out, 162, picture, 80);
    out[242] = static_cast<std::uint8_t>(std::min<std::size_t>(n, 255));
    PutWideText(out, 244, description, 1000);
    for (std::size_t i = 0; i < n; ++i) {
        PutNarrowText(out, kHeaderSize + i * kNameField, missions[i].file, kNameField);
        const std::size_t record = kHeaderSize + n * kNameField + i * kRecordSize;
        const std::vector<std::uint8_t>& p = missions[i].prerequisites;
        // After the count byte a record has room for 2340 - 2249 = 91 prerequisites; a longer list
        // is cut so that it cannot run into the next record.
        const std::size_t count = std::min<std::size_t>(p.size(), kRecordSize - 2249);
        out[record + 2248] = static_cast<std::uint8_t>(count);
        std::copy_n(p.begin(), count, out.begin() + static_cast<std::ptrdiff_t>(record + 2249));
    }
    return out;
}

std::vector<std::string> SinglePlayMissionPaths()
{
    std::vector<std::string> paths;
    for (const SpMission& m : kSingleMissions)
        paths.push_back(m.path);
    for (const SpMission& m : kCampaignMissions)
        paths.push_back(m.path);
    return paths;
}

bool WriteSinglePlayData(const std::string& outDir)
{
    for (const SpMission* list : {kSingleMissions, kCampaignMissions}) {
        // The arrays have decayed to pointers, so the length has to be found again by comparing
        // addresses.
        const std::size_t count = list == kSingleMissions ? std::size(kSingleMissions) : std::size(kCampaignMissions);
        for (std::size_t i = 0; i < count; ++i) {
            const std::vector<std::uint8_t> file = BuildMissionFile(MakeRecord(list[i]));
            if (!WriteFileBytes(outDir, list[i].path, file.data(), file.size()))
                return false;
        }
    }
    // Two missions open at the start; winning the crossing opens the other two.
    const std::vector<std::uint8_t> campaign =
        BuildCampaignFile(u"The Western Front", kSampleCampaignPicture,
                          u"From the first weeks of the war to the sea: four operations on the western front. "
                          u"Hold the crossing at the mill and take the ridge; the guns and the coast road "
                          u"open once the crossing is held.",
                          {{"Crossing.mis", {}}, {"Ridge.mis", {}}, {"Guns.mis", {0}}, {"Coast.mis", {0}}});
    // The first failure ends the chain, and files written before it stay on disk.
    return WriteFileBytes(outDir, std::string("Data/Campaigns/") + kSampleCampaign + ".cmp", campaign.data(),
                          campaign.size()) &&
           WriteSinglePlayAnimations(outDir);
}

} // namespace sampledata
