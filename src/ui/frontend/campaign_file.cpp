/*
 * Turns campaign files into mission lists and keeps each player's record of won missions. A
 * campaign file is checked and parsed into a TCampaign; the player's progress text is then matched
 * against its missions to give one done flag per mission, in the same order. Those flags and the
 * missions' prerequisites decide which missions are listed and which row is chosen first. A win is
 * added by rewriting the whole progress text. The index of random maps is a separate text of word
 * pairs, read and written here as well.
 */
#include "ui/frontend/campaign_file.h"

#include <algorithm>
#include <cctype>

#include "core/error_log.h"
#include "core/file_bytes.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

// A progress file only grows by two short lines a won mission; anything near this size is not one.
constexpr std::size_t kMaxProgressFileSize = 4u << 20;
// Larger than any campaign file, so that the reader can say what is wrong with one too long.
constexpr std::size_t kMaxCampaignFileRead = 1u << 20;

// Reads 16-bit characters stored low byte first: bytes 41 04 (hex) give 0x0441. The text ends at a
// zero or at the field's full width, so a full field needs no terminator. The caller must have
// checked that the whole field lies inside bytes.
std::u16string WideField(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t chars)
{
    std::u16string text;
    for (std::size_t c = 0; c < chars; ++c) {
        const char16_t ch = static_cast<char16_t>(bytes[offset + 2 * c] | bytes[offset + 2 * c + 1] << 8);
        if (ch == 0)
            break;
        text += ch;
    }
    return text;
}

// The same rule for single bytes: ends at a zero or at the field's width, with the bounds checked
// by the caller.
std::string NarrowField(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size && bytes[offset + i] != 0; ++i)
        text += static_cast<char>(bytes[offset + i]);
    return text;
}

// The whole file at a game path, when it exists and is at most maxSize bytes.
bool ReadWholeFile(const std::string& gamePath, std::size_t maxSize, std::string& out)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadGameFile(gamePath.c_str(), bytes, maxSize))
        return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

// The next whitespace-separated word from pos; empty at the end.
std::string_view NextWord(std::string_view text, std::size_t& pos)
{
    // The cast matters: isspace is undefined for negative values, which letters above 127 become
    // where char is signed.
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    // The word is a view into text, so it is good only while text lives. At the end this is an
    // empty view, which callers take as the signal to stop.
    return text.substr(start, pos - start);
}

bool ValidIndex(std::uint8_t index, const TCampaign& campaign)
{
    return index < campaign.missions.size();
}

} // namespace

// All sizes are checked before any field is read, and out is replaced only at the very end, so a
// rejected file leaves the caller's campaign as it was.
bool ParseCampaignFile(std::span<const std::uint8_t> bytes, TCampaign& out, const std::string& pathForLog)
{
    if (bytes.size() < CAMPAIGN_HEADER_SIZE) {
        ReportError2("Campaign file shorter than its header: ", pathForLog);
        return false;
    }
    const std::size_t count = bytes[CAMPAIGN_COUNT_OFFSET];
    if (count > CAMPAIGN_MAX_MISSIONS) {
        ReportError2("Campaign file names more than 20 missions: ", pathForLog);
        return false;
    }
    // The file is a header, then count name fields, then count records. The records therefore
    // start at a place that depends on count, and the test below covers both tables at once.
    const std::size_t records = CAMPAIGN_HEADER_SIZE + count * CAMPAIGN_NAME_FIELD_SIZE;
    if (bytes.size() < records + count * CAMPAIGN_MISSION_RECORD_SIZE) {
        ReportError2("Campaign file shorter than its mission names and records: ", pathForLog);
        return false;
    }
    TCampaign campaign;
    campaign.title = WideField(bytes, CAMPAIGN_TITLE_OFFSET, CAMPAIGN_TITLE_CHARS);
    campaign.picture = NarrowField(bytes, CAMPAIGN_PICTURE_OFFSET, CAMPAIGN_PICTURE_SIZE);
    campaign.description = WideField(bytes, CAMPAIGN_DESCRIPTION_OFFSET, CAMPAIGN_DESCRIPTION_CHARS);
    campaign.missions.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        TCampaignMission& m = campaign.missions[i];
        m.file = NarrowField(bytes, CAMPAIGN_HEADER_SIZE + i * CAMPAIGN_NAME_FIELD_SIZE, CAMPAIGN_NAME_FIELD_SIZE);
        const std::size_t record = records + i * CAMPAIGN_MISSION_RECORD_SIZE;
        // The count is a byte from the file; capping it keeps the copy below within the
        // prerequisite slots of a record.
        const std::size_t n =
            std::min<std::size_t>(bytes[record + CAMPAIGN_PREREQUISITE_COUNT_OFFSET], CAMPAIGN_MAX_PREREQUISITES);
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(record + CAMPAIGN_PREREQUISITES_OFFSET);
        m.prerequisites.assign(first, first + static_cast<std::ptrdiff_t>(n));
    }
    out = std::move(campaign);
    return true;
}

bool ReadCampaignFile(const std::string& gamePath, TCampaign& out)
{
    std::string bytes;
    if (!ReadWholeFile(gamePath, kMaxCampaignFileRead, bytes)) {
        ReportError2("Cannot read the campaign file ", gamePath);
        return false;
    }
    return ParseCampaignFile(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), out, gamePath);
}

// Different players can get the same name here: "a.b" and "a_b" both give "a_b". In this code it
// serves only to find older progress files; new ones are named by ProgressFileName.
std::string SafeProfileFileName(std::u16string_view player)
{
    std::string name = plat::Utf16ToCp1251(player);
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
            c == '<' || c == '>' || c == '|' || c == '.')
            c = '_';
    }
    return name.empty() ? std::string("_") : name;
}

// Gives each player a name of their own. Lower-case letters and digits stay, and everything else,
// the underscore included, becomes an underscore and four hex digits: "Ann" gives "_0041nn" and
// "ann" stays "ann", so the two differ even where file names ignore case. Changing this mapping
// would cut players off from their saved progress.
std::string ProgressFileName(std::u16string_view player)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    for (char16_t c : player) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            name += static_cast<char>(c);
            continue;
        }
        name += '_';
        for (int shift = 12; shift >= 0; shift -= 4)
            name += kHex[(c >> shift) & 0xF];
    }
    // A lone underscore cannot come from a real name, where four digits always follow it, so the
    // empty name has a file to itself.
    return name.empty() ? std::string("_") : name;
}

std::string CampaignProgressPath(std::u16string_view player)
{
    return std::string(CAMPAIGN_PROGRESS_FOLDER) + "//" + ProgressFileName(player) + ".dat";
}

std::string LegacyCampaignProgressPath(std::u16string_view player)
{
    std::string name = SafeProfileFileName(player);
    // Compared in lower case because the profile file could be reached by any spelling where file
    // names ignore case. The empty result tells ReadProgressText to skip this path.
    std::string folded = name;
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // That name was the profile file itself: what it holds is no one's progress.
    if (folded == "splayers")
        return {};
    return "save//" + name + ".dat";
}

namespace {

// The progress a player has so far: the file of its own, else the one an older version kept
// beside the profiles. false when neither exists; cannotRead is set when one exists but cannot be
// read.
bool ReadProgressText(std::u16string_view player, std::string& text, bool& cannotRead)
{
    cannotRead = false;
    // The player's own file comes first, and the first one that exists decides. If it cannot be
    // read the older one is not tried, since it would lack the wins saved since.
    for (const std::string& path : {CampaignProgressPath(player), LegacyCampaignProgressPath(player)}) {
        if (path.empty() || !plat::FileExists(plat::ResolvePath(path)))
            continue;
        if (ReadWholeFile(path, kMaxProgressFileSize, text))
            return true;
        ReportError2("Cannot read the campaign progress file ", path);
        cannotRead = true;
        return false;
    }
    return false;
}

} // namespace

// The text is pairs of campaign and mission. A word that is not the campaign is passed over
// singly, so other campaigns' pairs go by in two steps. Repeated wins just set the same flag
// again, and missions no longer in the campaign are ignored.
std::vector<std::uint8_t> ParseCampaignProgress(std::string_view text, std::string_view campaign,
                                                const TCampaign& missions)
{
    std::vector<std::uint8_t> done(missions.missions.size(), 0);
    std::size_t pos = 0;
    for (std::string_view word = NextWord(text, pos); !word.empty(); word = NextWord(text, pos)) {
        if (word != campaign)
            continue;
        const std::string_view mission = NextWord(text, pos);
        if (mission.empty())
            break;
        // The saved word need only be the beginning of a mission's file name, so "m01" finds
        // "m01.map". The first match in campaign order takes the win.
        for (std::size_t i = 0; i < missions.missions.size(); ++i)
            if (missions.missions[i].file.starts_with(mission)) {
                done[i] = 1;
                break;
            }
    }
    return done;
}

bool ReadCampaignProgressFile(std::u16string_view player, std::string_view campaign, const TCampaign& missions,
                              std::vector<std::uint8_t>& done)
{
    // Sized before anything can fail, so done has one flag per mission even when the result is
    // false.
    done.assign(missions.missions.size(), 0);
    std::string text;
    bool cannotRead = false;
    if (!ReadProgressText(player, text, cannotRead))
        return false;
    done = ParseCampaignProgress(text, campaign, missions);
    return true;
}

bool AppendCampaignProgress(std::u16string_view player, std::string_view campaign, std::string_view mission)
{
    // An empty word would vanish between the line breaks, and the reader would pair the words
    // after it wrongly.
    if (campaign.empty() || mission.empty()) {
        ReportError("SaveCampaignProgress: no campaign or mission to file the win under");
        return false;
    }
    const std::string path = CampaignProgressPath(player);
    std::string text;
    bool cannotRead = false;
    // A file that exists but cannot be read is not replaced by one that lost what it held.
    if (!ReadProgressText(player, text, cannotRead) && cannotRead)
        return false;
    // When only the older file existed, text holds its contents, so the first win saved here
    // carries the old progress over into the player's new file.
    text.append(campaign).append("\n").append(mission).append("\n");
    const std::string host = plat::ResolvePath(path);
    const std::size_t slash = host.find_last_of('/');
    if (slash != std::string::npos)
        plat::MakeDirectories(host.substr(0, slash));
    // The old text and the new pair are written as one whole file, so a failed write should not
    // leave a half-written record.
    if (!plat::WriteFileAtomic(host, text.data(), text.size())) {
        ReportError2("SaveCampaignProgress: cannot write ", path);
        return false;
    }
    // The write may have made a new folder or file, so path lookups remembered from before it are
    // dropped.
    plat::InvalidatePathCache();
    return true;
}

// Gives each mission a number for ordering the list: the sum, over its prerequisites, of 1 plus
// the length of the chain behind each. Mission 0 with none gets 0, mission 1 needing 0 gets 1,
// mission 2 needing 1 gets 2, and a mission needing both 1 and 2 gets 2 + 2 = 4.
std::vector<int> CampaignMissionLevels(const TCampaign& campaign)
{
    const std::size_t n = campaign.missions.size();
    std::vector<int> levels(n, 0);
    for (std::size_t m = 0; m < n; ++m) {
        const std::vector<std::uint8_t>& prereq = campaign.missions[m].prerequisites;
        int level = 0;
        for (std::size_t k = 0; k < prereq.size(); ++k) {
            if (!ValidIndex(prereq[k], campaign))
                continue;
            int onChain = 0;
            std::uint8_t at = prereq[k];
            // The walk for the k-th prerequisite follows the k-th prerequisite of each mission on
            // the way. It ends at mission 0, which is not counted, or where there is no such
            // entry. The limit of n steps stops missions that require each other from looping
            // forever.
            for (std::size_t step = 0; step < n && at != 0; ++step) {
                ++onChain;
                const std::vector<std::uint8_t>& next = campaign.missions[at].prerequisites;
                if (k >= next.size() || !ValidIndex(next[k], campaign))
                    break;
                at = next[k];
            }
            level += 1 + onChain;
        }
        levels[m] = level;
    }
    return levels;
}

// Returns mission indexes ordered by level and, within a level, by their place in the campaign.
std::vector<int> ListedCampaignMissions(const TCampaign& campaign, const std::vector<std::uint8_t>& done)
{
    const std::vector<int> levels = CampaignMissionLevels(campaign);
    const std::size_t n = campaign.missions.size();
    const auto isDone = [&](std::size_t i) { return i < done.size() && done[i] != 0; };
    std::vector<int> listed;
    for (int level = 0; level < static_cast<int>(n); ++level)
        for (std::size_t m = 0; m < n; ++m) {
            if (levels[m] != level)
                continue;
            bool open = true;
            // Every prerequisite must be won. An index outside the campaign is ignored, as in
            // CampaignMissionLevels, since it could never be won and would lock the mission for
            // good.
            for (std::uint8_t p : campaign.missions[m].prerequisites)
                if (ValidIndex(p, campaign) && !isDone(p))
                    open = false;
            // A won mission stays listed even if its prerequisites are not marked as won.
            if (isDone(m) || open)
                listed.push_back(static_cast<int>(m));
        }
    return listed;
}

// Searches from the end, so the choice is the last listed mission not yet won: listed {0, 1, 2}
// with done {1, 1, 0} gives row 2. The result is a row of the list, not a mission index, and is -1
// when the list is empty or all of it is won.
int PreselectedCampaignRow(const std::vector<int>& listed, const std::vector<std::uint8_t>& done)
{
    for (int row = static_cast<int>(listed.size()) - 1; row >= 0; --row) {
        const auto m = static_cast<std::size_t>(listed[static_cast<std::size_t>(row)]);
        if (m >= done.size() || done[m] == 0)
            return row;
    }
    return -1;
}

std::vector<TRandomMapEntry> ParseRandomMapIndex(std::string_view text)
{
    std::vector<TRandomMapEntry> maps;
    std::size_t pos = 0;
    for (;;) {
        const std::string_view count = NextWord(text, pos);
        const std::string_view name = NextWord(text, pos);
        // A count without a name at the end of the text is dropped.
        if (count.empty() || name.empty())
            break;
        // A map holds at most a few players: a count of more than three digits is no count.
        int players = 0;
        // Three digits also keep the sum below at 999 or less, so it cannot overflow.
        bool number = count.size() <= 3;
        for (std::size_t i = 0; number && i < count.size(); ++i) {
            if (count[i] < '0' || count[i] > '9')
                number = false;
            else
                players = players * 10 + (count[i] - '0');
        }
        // A damaged line is skipped, not read as a map of some other count.
        if (number)
            maps.push_back({players, std::string(name)});
    }
    return maps;
}

// The inverse of ParseRandomMapIndex. It reads back the same only if file names are not empty and
// hold no whitespace, and counts are 0 to 999.
std::string FormatRandomMapIndex(const std::vector<TRandomMapEntry>& maps)
{
    std::string text;
    for (const TRandomMapEntry& m : maps)
        text += std::to_string(m.players) + "\n" + m.file + "\n";
    return text;
}

// Pages count only the maps that hold enough players: with maps for 2, 4 and 3, three players and
// page 1 give the last. The pointer is into maps and is lost when that vector changes; a negative
// page or one past the end gives null.
const TRandomMapEntry* RandomMapOfPage(const std::vector<TRandomMapEntry>& maps, int players, int page)
{
    int number = 0;
    // number goes up only when the first test passes, because && skips the rest otherwise.
    for (const TRandomMapEntry& m : maps)
        if (m.players >= players && number++ == page)
            return &m;
    return nullptr;
}
