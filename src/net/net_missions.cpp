/*
 * Finds the multiplayer mission files, reads their fixed-size headers and fills a network game's
 * setup from them. A session name doubles as the mission's file name without its extension, so it
 * is checked before it becomes a path. From there the header bytes are read, split into title,
 * description and map name, and the map name yields the player limit and the preview picture. The
 * lobby list takes a shorter way and reads just the titles. No state is kept between calls.
 */
#include "net/net_missions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/error_log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "scene/minimap.h"
#include "world/map/map_file.h"

// NetMissionDirectory cuts the last five characters, "*.mis", so the pattern must keep an ending
// of that length.
const char* const NET_MISSION_PATTERN = "Data\\Campaigns\\multiplay\\*.mis";

namespace {

// Joins byte pairs low byte first, so 41 00 gives 0x0041, "A". It stops at a zero unit, after the
// given number of units or at the end of the bytes, so a field without a terminator is still
// bounded.
std::u16string ReadWideField(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t units)
{
    std::u16string text;
    for (std::size_t i = 0; i < units && offset + 2 * i + 1 < bytes.size(); ++i) {
        const auto c = static_cast<char16_t>(bytes[offset + 2 * i] | (bytes[offset + 2 * i + 1] << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

bool EndsWithMis(const std::string& name)
{
    // A bare ".mis" is refused too, since cutting the extension would leave an empty session name.
    if (name.size() <= 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char above 0x7F may have.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".mis";
}

} // namespace

// The result keeps its trailing backslash, so callers append a file name directly.
std::string NetMissionDirectory()
{
    const std::string pattern = NET_MISSION_PATTERN;
    return pattern.substr(0, pattern.size() - 5);
}

bool ParseNetMissionHeader(std::span<const std::uint8_t> bytes, TNetMissionHeader& header)
{
    if (bytes.size() != NET_MISSION_HEADER_SIZE) {
        ReportErrorInt("ParseNetMissionHeader: a mission header of the wrong size:", static_cast<int>(bytes.size()));
        return false;
    }
    // Parsed into a local and moved out at the end, so a refused header leaves the caller's one
    // unchanged.
    TNetMissionHeader h;
    h.title = ReadWideField(bytes, NET_MISSION_TITLE_OFFSET, NET_MISSION_TITLE_UNITS);
    h.description = ReadWideField(bytes, NET_MISSION_DESCRIPTION_OFFSET, NET_MISSION_DESCRIPTION_UNITS);
    for (std::size_t i = NET_MISSION_MAP_OFFSET; i < bytes.size() && bytes[i] != 0; ++i)
        h.mapName.push_back(static_cast<char>(bytes[i]));
    // The preview's name replaces the last four characters: a shorter name has none to replace.
    if (h.mapName.size() < 4) {
        ReportError("ParseNetMissionHeader: the map name is too short: " + h.mapName);
        return false;
    }
    header = std::move(h);
    return true;
}

// Accepts 1 to 259 printable ASCII characters without separators, colon or "..", which keeps the
// path built from the name inside the mission folder.
bool IsSafeSessionName(std::u16string_view name)
{
    if (name.empty() || name.size() >= NET_SESSION_NAME_UNITS)
        return false;
    if (name.find(u"..") != std::u16string_view::npos)
        return false;
    for (const char16_t c : name)
        if (c < 0x20 || c >= 0x7F || c == u'/' || c == u'\\' || c == u':')
            return false;
    return true;
}

// Returns an empty string for a refused name; "Delta" gives Data\Campaigns\multiplay\Delta.mis.
std::string NetMissionPath(std::u16string_view sessionName)
{
    if (!IsSafeSessionName(sessionName))
        return {};
    return NetMissionDirectory() + plat::Utf16ToUtf8(sessionName) + ".mis";
}

bool ReadMissionHeaderBytes(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(plat::ResolvePath(path), std::ios::binary);
    if (!in)
        return false;
    bytes.assign(NET_MISSION_HEADER_SIZE, 0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::size_t>(in.gcount()) != NET_MISSION_HEADER_SIZE) {
        // After a short read the vector holds just the bytes that arrived; when the file does not
        // open it is left as it was.
        bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        return false;
    }
    return true;
}

// game.sessionName must be set beforehand. The other game fields change only once the header has
// parsed.
bool ReadNetMissionHeader(TNetGameSetup& game, TNetMissionHeader& header)
{
    const std::string path = NetMissionPath(game.sessionName);
    if (path.empty()) {
        ReportError("ReadNetMissionHeader: a session name that is no mission file name: " +
                    plat::Utf16ToUtf8(game.sessionName));
        return false;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadMissionHeaderBytes(path, bytes)) {
        ReportError("ReadNetMissionHeader: cannot read " + path);
        return false;
    }
    if (!ParseNetMissionHeader(bytes, header))
        return false;
    FillNetGameFromMission(game, header);
    return true;
}

void FillNetGameFromMission(TNetGameSetup& game, const TNetMissionHeader& header)
{
    const std::uint8_t players = GetMapPlayerCount(header.mapName.c_str());
    // A count of 0 becomes 1 and 12 becomes 8, within what the lobby accepts.
    game.maxPlayers = std::clamp<std::uint8_t>(players, 1, NET_MAX_PLAYERS);
    // A longer title keeps its beginning: the field holds 79 characters and the terminator.
    game.missionTitle = header.title.substr(0, NET_GAME_TITLE_UNITS - 1);
    game.missionPath = NetMissionPath(game.sessionName);
}

// Skips the map name check, so a mission with too short a map name still shows its title.
bool ReadMissionTitle(const std::string& path, std::u16string& title)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadMissionHeaderBytes(path, bytes))
        return false;
    title = ReadWideField(bytes, NET_MISSION_TITLE_OFFSET, NET_MISSION_TITLE_UNITS);
    return true;
}

std::string MissionPreviewPath(const TNetMissionHeader& header)
{
    const std::string preview = MiniMapPreviewPath(header.mapName);
    // An empty preview name stays empty, because "Maps\" alone would look like a path to the
    // caller.
    return preview.empty() ? std::string() : "Maps\\" + preview;
}

plat::Texture* LoadMissionPreview(const TNetMissionHeader& header)
{
    const std::string path = MissionPreviewPath(header);
    if (path.empty() || !plat::FileExists(plat::ResolvePath(path)))
        return nullptr;
    return LoadMiniMapPreview(path.c_str());
}

std::vector<TNetMissionFile> ListNetMissions()
{
    std::vector<TNetMissionFile> out;
    std::error_code ec;
    const std::string folder = plat::ResolvePath(NetMissionDirectory());
    std::vector<std::string> names;
    // With the error code overloads a missing folder gives an empty list instead of an exception.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (EndsWithMis(name) && it->is_regular_file(ec))
            names.push_back(name);
    }
    // Directory order is unspecified; sorting makes the list the same on each call.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        TNetMissionFile f;
        f.name = plat::Utf8ToUtf16(name.substr(0, name.size() - 4));
        if (!IsSafeSessionName(f.name))
            continue;
        // The result is ignored on purpose: a file with an unreadable header is still listed, its
        // title untouched.
        ReadMissionTitle(NetMissionDirectory() + name, f.title);
        out.push_back(std::move(f));
    }
    return out;
}
