#pragma once
// Campaign files (Data\Campaigns\<campaign>.cmp), the player's campaign progress (save//<player>.dat)
// and which of a campaign's missions the player may play. Everything here works on bytes and
// texts; the campaign screens read the files through it. Main thread only.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t CAMPAIGN_HEADER_SIZE = 2244;
constexpr std::size_t CAMPAIGN_TITLE_OFFSET = 2;
constexpr std::size_t CAMPAIGN_TITLE_CHARS = 80;
constexpr std::size_t CAMPAIGN_PICTURE_OFFSET = 162;
constexpr std::size_t CAMPAIGN_PICTURE_SIZE = 80;
constexpr std::size_t CAMPAIGN_COUNT_OFFSET = 242;
constexpr std::size_t CAMPAIGN_DESCRIPTION_OFFSET = 244;
constexpr std::size_t CAMPAIGN_DESCRIPTION_CHARS = 1000;
constexpr std::size_t CAMPAIGN_NAME_FIELD_SIZE = 80;
constexpr std::size_t CAMPAIGN_MISSION_RECORD_SIZE = 2340;
constexpr std::size_t CAMPAIGN_PREREQUISITE_COUNT_OFFSET = 2248;
constexpr std::size_t CAMPAIGN_PREREQUISITES_OFFSET = 2249;
constexpr std::size_t CAMPAIGN_MAX_PREREQUISITES = CAMPAIGN_MISSION_RECORD_SIZE - CAMPAIGN_PREREQUISITES_OFFSET;
constexpr std::size_t CAMPAIGN_MAX_MISSIONS = 20;
// The largest campaign file: the header, 20 names and 20 records.
constexpr std::size_t CAMPAIGN_MAX_FILE_SIZE =
    CAMPAIGN_HEADER_SIZE + CAMPAIGN_MAX_MISSIONS * (CAMPAIGN_NAME_FIELD_SIZE + CAMPAIGN_MISSION_RECORD_SIZE);
// The colour of a done mission's row in the mission list.
constexpr std::uint32_t CAMPAIGN_DONE_ROW_COLOUR = 0x96ADFF;

struct TCampaignMission {
    std::string file;                        // with its .mis extension
    std::vector<std::uint8_t> prerequisites; // as stored: indices into the mission list
};

struct TCampaign {
    std::u16string title;
    std::string picture; // a picture of singleplay.les
    std::u16string description;
    std::vector<TCampaignMission> missions; // at most CAMPAIGN_MAX_MISSIONS; empty: no campaign
};

// The file's bytes. A file shorter than its header, its names or its records, or naming more
// than 20 missions, is refused (false, logged) and out is left as it was.
bool ParseCampaignFile(std::span<const std::uint8_t> bytes, TCampaign& out, const std::string& pathForLog);
// Reads a game path; false (logged) when the file cannot be read or is refused.
bool ReadCampaignFile(const std::string& gamePath, TCampaign& out);

// The file name a profile name gives on disk: 8-bit, every separator, reserved or control
// character and every dot replaced by '_', never empty. Reading and writing use the same name.
std::string SafeProfileFileName(std::u16string_view player);
// The folder of the progress files, apart from the profile file and the saves.
constexpr const char* CAMPAIGN_PROGRESS_FOLDER = "save//progress";
// A progress file's name for a profile name: lower-case Latin letters and digits as they are,
// every other UTF-16 unit as '_' and four lower-case hex digits, so that no two profile names
// share a file, not even where the file system ignores case; never empty.
std::string ProgressFileName(std::u16string_view player);
// "save//progress//<progress file name>.dat".
std::string CampaignProgressPath(std::u16string_view player);
// Where an older version kept the player's progress ("save//<safe name>.dat"); read while the
// player has no file of its own yet. Empty for the name that was the profile file itself.
std::string LegacyCampaignProgressPath(std::u16string_view player);

// The words of a progress file: after each word equal to the campaign's name, the next word
// flags done the first mission whose file name begins with it. One flag per mission.
std::vector<std::uint8_t> ParseCampaignProgress(std::string_view text, std::string_view campaign,
                                                const TCampaign& missions);
// Reads the player's progress file (or the older one, see above) into done (sized to the
// missions, all clear first); false when there is none or it cannot be read.
bool ReadCampaignProgressFile(std::u16string_view player, std::string_view campaign, const TCampaign& missions,
                              std::vector<std::uint8_t>& done);
// Appends "<campaign>\n<mission>\n" to the player's progress file (started from the older file
// when there is one); the old file stays whole until the longer one is written. False (logged)
// when the campaign or mission is empty or an existing file cannot be read or written.
bool AppendCampaignProgress(std::u16string_view player, std::string_view campaign, std::string_view mission);

// The level of each mission: 0 without prerequisites, else the sum over its prerequisite slots
// k of 1 plus the missions other than mission 0 on the chain that starts at its k-th prerequisite
// and goes on through the k-th prerequisite of each mission it meets. A prerequisite that names
// no mission of the campaign counts for nothing; a chain ends at mission 0, at a mission with
// fewer than k + 1 prerequisites, at an index outside the campaign, or after as many steps as the
// campaign has missions (a cycle).
std::vector<int> CampaignMissionLevels(const TCampaign& campaign);
// The missions the mission list shows, in list order: by level from 0 to N - 1, in mission
// order within a level, each one done or with every prerequisite done (prerequisites naming no
// mission are ignored).
std::vector<int> ListedCampaignMissions(const TCampaign& campaign, const std::vector<std::uint8_t>& done);
// The row to preselect among the listed missions: the row of the last one not done; -1 when all
// are done or none is listed.
int PreselectedCampaignRow(const std::vector<int>& listed, const std::vector<std::uint8_t>& done);

// The words of Maps\random.ind: pairs of a player count and a map file name.
struct TRandomMapEntry {
    int players = 0;
    std::string file;
};
std::vector<TRandomMapEntry> ParseRandomMapIndex(std::string_view text);
std::string FormatRandomMapIndex(const std::vector<TRandomMapEntry>& maps);
// The map of a page: the maps holding at least `players` players are numbered from 0 in index
// order; null when the page has none.
const TRandomMapEntry* RandomMapOfPage(const std::vector<TRandomMapEntry>& maps, int players, int page);
