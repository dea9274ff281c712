#pragma once
// The network missions of Data\Campaigns\multiplay\: their headers (title, description, map), the
// list the create screen shows, and the preview picture beside each mission's map. The join screen
// reads the same headers for the games hosts announce. Main thread only.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/net_session.h"

namespace plat {
class Texture;
}

// The part of a mission file these screens read, and where its fields lie in it.
constexpr std::size_t NET_MISSION_HEADER_SIZE = 2340;
constexpr std::size_t NET_MISSION_TITLE_OFFSET = 2;
constexpr std::size_t NET_MISSION_TITLE_UNITS = 121;       // up to the description
constexpr std::size_t NET_MISSION_DESCRIPTION_OFFSET = 244;
constexpr std::size_t NET_MISSION_DESCRIPTION_UNITS = 1007; // up to the map name
constexpr std::size_t NET_MISSION_MAP_OFFSET = 2259;
constexpr std::size_t NET_MISSION_MAP_BYTES = NET_MISSION_HEADER_SIZE - NET_MISSION_MAP_OFFSET;
// g_NetGame's title holds this many units with its terminator.
constexpr std::size_t NET_GAME_TITLE_UNITS = 80;

struct TNetMissionHeader {
    std::u16string title;
    std::u16string description;
    std::string mapName; // relative to Maps\ .
};

// The pattern of the network missions and the folder it names (the pattern less "*.mis").
extern const char* const NET_MISSION_PATTERN;
std::string NetMissionDirectory();

// Reads a header: exactly NET_MISSION_HEADER_SIZE bytes, every text cut at its terminator or at
// the end of its field, a map name of at least four characters. False (logged) otherwise.
bool ParseNetMissionHeader(std::span<const std::uint8_t> bytes, TNetMissionHeader& header);
// A session name that may become a file name under the mission folder: not empty, at most 259
// units, plain ASCII without separators, drive colons, "..", or control characters.
bool IsSafeSessionName(std::u16string_view name);
// The path of the mission named by a session name; empty for a name that is not safe.
std::string NetMissionPath(std::u16string_view sessionName);
// The first NET_MISSION_HEADER_SIZE bytes of a file; false when it cannot be read that far.
bool ReadMissionHeaderBytes(const std::string& path, std::vector<std::uint8_t>& bytes);
// Reads the header of game.sessionName's mission and fills the game from it.
bool ReadNetMissionHeader(TNetGameSetup& game, TNetMissionHeader& header);
// The maximum players (the map's player count), the title cut to the game's field, the mission
// path the start loads.
void FillNetGameFromMission(TNetGameSetup& game, const TNetMissionHeader& header);
// The title of the mission file at path.
bool ReadMissionTitle(const std::string& path, std::u16string& title);
// Maps\ + the map name with its last four characters replaced by "_m.min"; empty when the name is
// too short.
std::string MissionPreviewPath(const TNetMissionHeader& header);
// The preview of the header's map; null when there is none.
plat::Texture* LoadMissionPreview(const TNetMissionHeader& header);

struct TNetMissionFile {
    std::u16string title; // empty when the file could not be read
    std::u16string name;  // the file name without ".mis"
};
// Every mission of the folder, ordered by file name (every machine lists them alike).
std::vector<TNetMissionFile> ListNetMissions();
