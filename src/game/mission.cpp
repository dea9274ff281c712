/*
 * Starts a game from a mission file or from the setup screen's random map. File bytes are first
 * parsed into plain records that touch nothing in the world; then the map is loaded through the
 * bound services, and the players it made receive war templates, computer levels and resources,
 * with teams and goals added for a mission. The services table must therefore be filled before
 * either load runs. Both loads share the globals for title, briefing, start amounts and game mode,
 * and both turn the setup into the map's start record through the same conversion.
 */
#include "game/mission.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/error_log.h"
#include "core/file_bytes.h"
#include "core/memory_stream.h"
#include "core/random_table.h"
#include "game/command_line.h"
#include "game/game_load.h"
#include "net/network.h"
#include "scene/landscape.h"
#include "scene/minimap.h"
#include "ui/frontend/net_profiles.h"
#include "ui/ingame/mission_goals.h"
#include "ui/setup_screen.h"
#include "world/map/map_file.h"
#include "world/players/player_statistics.h"
#include "world/players/strateg.h"

// Set by LoadMission as soon as the file has parsed, so it already names the new mission if the
// map then fails to load. LoadRandomMap empties it.
std::u16string g_MissionTitle;
std::u16string g_MissionBriefing;
// No screen chooses a game mode; a saved game carries the one it was played in.
std::uint32_t g_GameMode = 0;
// LoadRandomMap resets this one, while LoadMission writes to whichever header its caller passes.
TMissionHeader g_MissionHeader;

namespace {

// Zeroes the last of the field's two-byte characters, so a text that fills its field loses that
// character. With chars = 20 the bytes at offset + 38 and offset + 39 are cleared. Needs chars of
// at least 1.
void ForceWideTerminator(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t chars)
{
    bytes[offset + 2 * (chars - 1)] = 0;
    bytes[offset + 2 * (chars - 1) + 1] = 0;
}

// Every player's resource slots get the same amount.
void SetResources(TStrateg& player, const double (&amounts)[STRATEG_RESOURCES])
{
    for (int k = 0; k < STRATEG_RESOURCES; ++k) {
        player.Res[k].recorded = amounts[k];
        player.Res[k].spendable = amounts[k];
    }
    // Comes after the loop, once all the slots hold their new amounts.
    RecordStartingAmounts(player);
}

// Looks the player up in g_Strateg, so it has to run after the map load. An empty profile name
// becomes "1"; an empty slot or a MyPlayer of 8 or more leaves the names alone.
void NameLocalPlayer()
{
    TStrateg* local = MyPlayer < 8 ? g_Strateg[MyPlayer] : nullptr;
    if (local == nullptr)
        return;
    const std::u16string profile = MissionServices().ProfileName();
    local->SetName(profile.empty() ? std::u16string(u"1") : profile);
}

// A nation choice of 5 becomes a nation drawn from the shared table, in player order, so that
// every machine of a network game draws the same ones.
void DrawRandomNations(TGameSetup& setup)
{
    for (int i = 0; i < 8; ++i)
        if (setup.Nation(i) == GAME_SETUP_RANDOM_NATION)
            setup.Nation(i) = static_cast<std::uint8_t>(RandomDraw() % 5);
}

// Where the setup screen's amounts for game mode 3 differ from these, the mission loader's own
// table holds: slot 4 gets +10,000 / +50,000 / +200,000 over the level's amount in a network
// mission, and 11,000 / 60,000 / 200,000 on a random map.
constexpr double kMode3MissionBonus[3] = {10000.0, 50000.0, 200000.0};
// These replace the level's amount, where the mission bonus is added to it. The two agree at
// levels 0 and 1 (11,000 and 60,000) but part at level 2: 200,000 here, 100,000 + 200,000 =
// 300,000 in a network mission.
constexpr double kMode3RandomMapOil[3] = {11000.0, 60000.0, 200000.0};

// Keeps a level inside the three-entry amount tables: 0, 1 and 2 stand, and a 7 becomes 2.
std::uint8_t LevelIndex(std::uint8_t level)
{
    return level > 2 ? 2 : level;
}

} // namespace

std::u16string TMissionHeader::Title() const
{
    return ReadWideField(bytes.data(), MISSION_TITLE_OFFSET, MISSION_TITLE_CHARS);
}

std::u16string TMissionHeader::Briefing() const
{
    return ReadWideField(bytes.data(), MISSION_BRIEFING_OFFSET, MISSION_BRIEFING_CHARS);
}

// The search for the end stops one byte short of the field's size, so a name without a terminator
// cannot run into the bytes behind it.
std::string TMissionHeader::MapName() const
{
    const char* name = reinterpret_cast<const char*>(bytes.data() + MISSION_MAP_NAME_OFFSET);
    return std::string(name, strnlen(name, MISSION_MAP_NAME_SIZE - 1));
}

// Compares the last four characters exactly, so ".MIS" in capitals is refused. A null path is
// simply not a mission.
bool IsMissionPath(const char* path)
{
    if (path == nullptr)
        return false;
    const std::string_view p(path);
    return p.size() >= 4 && p.substr(p.size() - 4) == ".mis";
}

// Clears the result before the size check, so a short file leaves a header of zeros and not the
// previous mission's. The copy then gets its terminators forced, because the file's own text
// fields may be full to the last character. The path serves the error message alone and may be
// null.
bool ParseMissionHeader(std::span<const std::uint8_t> file, TMissionHeader& out, const char* pathForLog)
{
    out.bytes.fill(0);
    if (file.size() < MISSION_HEADER_SIZE) {
        ReportError(std::string("Mission file cut short in its header: ") + (pathForLog ? pathForLog : ""));
        return false;
    }
    std::memcpy(out.bytes.data(), file.data(), MISSION_HEADER_SIZE);
    ForceWideTerminator(out.bytes, MISSION_TITLE_OFFSET, MISSION_TITLE_CHARS);
    ForceWideTerminator(out.bytes, MISSION_BRIEFING_OFFSET, MISSION_BRIEFING_CHARS);
    out.bytes[MISSION_MAP_NAME_OFFSET + MISSION_MAP_NAME_SIZE - 1] = 0;
    return true;
}

// Reads fields in file order through one chain of "ok": after the first failed read nothing more
// is read, and the fields not yet reached keep their cleared values. The templates follow the
// counts directly, and the teams follow the resources, so neither has a seek of its own.
bool ParseMissionPlayerBlock(std::span<const std::uint8_t> block, TMissionPlayerBlock& out)
{
    out = {};
    if (block.size() < MISSION_PLAYER_BLOCK_SIZE)
        return false;
    TIfStreamMemory in(block.data(), static_cast<std::int32_t>(MISSION_PLAYER_BLOCK_SIZE));
    bool ok = in.Seek(MISSION_BLOCK_CONDITION_COUNTS);
    for (std::uint16_t& n : out.conditionCount)
        ok = ok && in.ReadU16(n);
    for (std::uint8_t& t : out.warTemplate)
        ok = ok && in.ReadU8(t);
    ok = ok && in.Seek(MISSION_BLOCK_RESOURCES);
    // The file stores one resource for all eight players, then the next. MISSION_RESOURCE_SLOTS
    // turns the file's order of resources into the game's slot numbers.
    for (int a = 0; a < 5; ++a)
        for (int i = 0; i < 8; ++i)
            ok = ok && in.ReadF32(out.resources[MISSION_RESOURCE_SLOTS[a]][i]);
    for (std::uint8_t& t : out.team)
        ok = ok && in.ReadU8(t);
    return ok;
}

// The conditions it hands out are views into the file's bytes, not copies, so the caller must keep
// those bytes alive as long as it uses the result. Bytes after the last player's records are
// accepted.
bool ParseMissionFile(std::span<const std::uint8_t> file, TMissionFile& out, const char* pathForLog)
{
    const std::string where = pathForLog ? pathForLog : "";
    if (!ParseMissionHeader(file, out.header, pathForLog))
        return false;
    // The size test stands first because taking a subspan past the end of the file is undefined.
    if (file.size() < MISSION_CONDITIONS_OFFSET
        || !ParseMissionPlayerBlock(file.subspan(MISSION_HEADER_SIZE, MISSION_PLAYER_BLOCK_SIZE), out.players)) {
        ReportError("Mission file cut short in its player block: " + where);
        return false;
    }
    // Stays at or below the file's size: the check above ensures it at the start, and each step
    // below is checked before it is taken. The subtraction from the file's size therefore cannot
    // wrap round. With counts 2 and 3, player 1's records begin two records in and player 2's five
    // records in.
    std::size_t at = MISSION_CONDITIONS_OFFSET;
    for (int i = 0; i < 8; ++i) {
        const std::size_t bytes = std::size_t{out.players.conditionCount[i]} * MISSION_CONDITION_RECORD_SIZE;
        if (bytes > file.size() - at) {
            ReportError("Mission file cut short in the condition records of player " + std::to_string(i) + ": " +
                        where);
            return false;
        }
        out.conditions[i] = file.subspan(at, bytes);
        // The map is not loaded yet, so player numbers are checked against the limit of 8.
        // LoadMission checks them again with the map's real count.
        if (!CheckMissionGoals(out.conditions[i], out.players.conditionCount[i], 8,
                               ("player " + std::to_string(i) + " of " + where).c_str()))
            return false;
        at += bytes;
    }
    return true;
}

// Checks the header alone: a file damaged further on passes here and is refused later by
// LoadMission. A wrong extension or a failed read leaves the caller's header as it was.
bool ReadMissionHeader(const char* path, TMissionHeader& header)
{
    if (!IsMissionPath(path))
        return false;
    std::vector<std::uint8_t> file;
    if (!ReadGameFile(path, file))
        return false;
    return ParseMissionHeader(file, header, path);
}

TMapStartRecord MapStartFromSetup(TGameSetup& setup)
{
    TMapStartRecord start;
    for (int i = 0; i < MAP_PLAYER_SLOTS; ++i) {
        TMapStartSlot& slot = start.slots[i];
        const std::u16string name = setup.Name(i);
        // Copies at most 19 characters, so a name of 25 loses its last 6.
        std::memcpy(slot.name, name.data(), std::min<std::size_t>(name.size(), 19) * sizeof(char16_t));
        // A nation that is still the random choice would become 0 here, which is why both loads
        // draw the random nations before calling this.
        slot.nation = setup.Nation(i) < 5 ? setup.Nation(i) : 0;
        slot.team = setup.Team(i);
        // Seats at or beyond the player count get kind 0 whatever level the setup holds for them.
        slot.kind = i < setup.PlayerCount() ? setup.Level(i) : 0;
    }
    return start;
}

double StartResourceAmount(std::uint8_t level)
{
    constexpr double kAmounts[3] = {1000.0, 10000.0, 100000.0};
    return kAmounts[LevelIndex(level)];
}

// A null setup means a single game, which takes teams and resources from the file; otherwise they
// come from the setup and the chosen start level. Random nations are drawn into the caller's
// setup. A failure up to the parse leaves the world alone, but one in the later goal check returns
// false with the new map already loaded.
bool LoadMission(const char* path, TMissionHeader& header, TGameSetup* setup)
{
    if (!IsMissionPath(path))
        return false;
    std::vector<std::uint8_t> bytes;
    if (!ReadGameFile(path, bytes))
        return false;
    // The whole file is checked before the world is touched, so a short file refuses the mission
    // instead of giving players records of zeros.
    TMissionFile file;
    if (!ParseMissionFile(bytes, file, path))
        return false;
    header = file.header;
    g_MissionTitle = header.Title();
    g_MissionBriefing = header.Briefing();
    TMissionServices& svc = MissionServices();
    svc.ShowBriefing(g_MissionBriefing);

    const bool net = setup != nullptr;
    if (net)
        DrawRandomNations(*setup);
    TMapStartRecord start;
    if (net)
        start = MapStartFromSetup(*setup);
    if (!svc.LoadMap(header.MapName().c_str(), net ? &start : nullptr)) {
        ReportError("MapInit() FAILED");
        return false;
    }
    NameLocalPlayer();
    // The goals name players by number: each must be a player of this map.
    for (int i = 0; i < 8; ++i)
        if (!CheckMissionGoals(file.conditions[i], file.players.conditionCount[i], g_wNumPlayer,
                               ("player " + std::to_string(i) + " of " + std::string(path)).c_str()))
            return false;

    const TMissionPlayerBlock& block = file.players;
    for (std::uint16_t i = 0; i < g_wNumPlayer && i < 8; ++i) {
        TStrateg* player = g_Strateg[i];
        if (player == nullptr)
            continue;
        std::uint8_t warTemplate = block.warTemplate[i];
        // In a network game the file's templates 0 and 1 are raised to 2. Local and remote players
        // get 2 in a single game as well.
        if (net && warTemplate < 2)
            warTemplate = 2;
        if (player->Kind == PLAYER_KIND_LOCAL || player->Kind == PLAYER_KIND_REMOTE)
            warTemplate = 2;
        player->WarTemplate = warTemplate;
        if (player->GroupManager)
            player->GroupManager->WarTemplate = warTemplate;

        std::uint8_t team = 0;
        if (net) {
            std::uint8_t level = setup->Level(i);
            if (level > AI_MAX_HARD_LEVEL)
                level = 2;
            if (player->GroupManager)
                player->GroupManager->HardLevel = level;
            // The setup counts teams from 1 here, so 1 becomes 0; a 0 would wrap to 255. The
            // mission file's teams below are used as they stand.
            team = static_cast<std::uint8_t>(setup->Team(i) - 1);
        } else {
            // A g_HardLevel of 0 leaves the group managers' levels as they are, and the local
            // player's is not changed in either case.
            if (g_HardLevel != 0 && i != MyPlayer && player->GroupManager)
                player->GroupManager->HardLevel = ClampHardLevel(g_HardLevel);
            team = block.team[i];
        }
        player->SetTeam(team);

        double amounts[STRATEG_RESOURCES];
        // A network game ignores the file's resources and gives each player the same start amount.
        for (int k = 0; k < STRATEG_RESOURCES; ++k)
            amounts[k] = net ? StartResourceAmount(g_StartResources) : static_cast<double>(block.resources[k][i]);
        if (net && g_GameMode == GAME_MODE_EXTRA_OIL)
            amounts[4] += kMode3MissionBonus[LevelIndex(g_StartResources)];
        SetResources(*player, amounts);

        player->MissionStage = 1;
        player->MissionEvents = 0;
        player->LastUnitType = MISSION_NONE_SELECTED;
        player->LastHouseType = MISSION_NONE_SELECTED;
        player->ConditionCount = block.conditionCount[i];
        // Copied into the player because the file's bytes are freed when this function returns.
        player->Conditions.assign(file.conditions[i].begin(), file.conditions[i].end());
        // Clears the first byte and the four-byte counter of each record, so no progress stored in
        // the file carries into the game. The size is a whole number of records, as
        // ParseMissionFile cut it by the count.
        for (std::size_t at = 0; at < player->Conditions.size(); at += MISSION_CONDITION_RECORD_SIZE) {
            player->Conditions[at] = 0;
            std::memset(&player->Conditions[at + MISSION_CONDITION_COUNTER_OFFSET], 0, 4);
        }
    }

    if (net && g_bLandMap == 0) {
        const std::uint8_t warTemplate = g_PortPoints.empty() ? 4 : 5;
        for (std::uint16_t i = 0; i < g_wNumPlayer && i < 8; ++i)
            if (TStrateg* player = g_Strateg[i]) {
                player->WarTemplate = warTemplate;
                if (player->GroupManager)
                    player->GroupManager->WarTemplate = warTemplate;
            }
    }
    // A loop of its own, so that all the teams are set before the first player's relations are
    // worked out from them.
    for (std::uint16_t i = 0; i < g_wNumPlayer && i < 8; ++i)
        if (g_Strateg[i])
            g_Strateg[i]->SetRelationsFromTeams();
    return true;
}

void SetRandomMapWarTemplates()
{
    if (g_bLandMap == 0)
        return;
    const std::uint8_t warTemplate = g_PortPoints.empty() ? 4 : 5;
    for (std::uint16_t i = 0; i < g_wNumPlayer && i < 8; ++i)
        if (TStrateg* player = g_Strateg[i]) {
            player->WarTemplate = warTemplate;
            if (player->GroupManager)
                player->GroupManager->WarTemplate = warTemplate;
        }
}

// Builds a setup from the setup screen's rows, reseeds the random table, loads the map and gives
// the players equal resources and no goals. The order matters: random nations use up draws from
// the old table, and the new table must be filled before the mission path is prepared.
bool LoadRandomMap()
{
    // A random map has no mission file: no title, briefing or header.
    g_MissionHeader = TMissionHeader{};
    g_MissionTitle.clear();
    g_MissionBriefing.clear();
    TGameSetup setup;
    setup.SlotCount() = 8;
    setup.PlayerCount() = g_SetupPlayerCount;
    for (int i = 0; i < 8; ++i) {
        if (i < g_SetupPlayerCount) {
            const TSetupPlayer& row = g_SetupPlayers[i];
            setup.Nation(i) = row.nation;
            setup.Colour(i) = row.colour;
            setup.Team(i) = row.team;
            setup.Level(i) = row.level;
            setup.SetName(i, std::u16string_view(row.name, std::char_traits<char16_t>::length(row.name)));
            // Drawn from the table the previous seed filled, before the new seed below.
            if (setup.Nation(i) == GAME_SETUP_RANDOM_NATION)
                setup.Nation(i) = static_cast<std::uint8_t>(RandomDraw() % 5);
        } else {
            setup.Colour(i) = 0;
            setup.Team(i) = 255;
            setup.Level(i) = 0;
            setup.Nation(i) = 0;
            setup.SetName(i, u"ERROR");
        }
    }
    TMissionServices& svc = MissionServices();
    g_RandSeed = svc.CalendarSeconds();
    InitRandomTable();
    svc.PrepareMissionPath(setup);
    // Writes the setup back to the screen's rows, so they hold the nations actually drawn, and the
    // unused seats hold team 255 and the name "ERROR".
    for (int i = 0; i < 8; ++i) {
        TSetupPlayer& row = g_SetupPlayers[i];
        row.nation = setup.Nation(i);
        row.colour = setup.Colour(i);
        row.team = setup.Team(i);
        row.level = setup.Level(i);
        const std::u16string name = setup.Name(i);
        // Cleared first, so a shorter name leaves no tail of the longer one before it.
        std::fill(std::begin(row.name), std::end(row.name), u'\0');
        std::copy(name.begin(), name.end(), row.name);
    }

    const TMapStartRecord start = MapStartFromSetup(setup);
    if (!svc.LoadMap(g_RandomMapName, &start)) {
        ReportError("MapInit() FAILED");
        return false;
    }
    NameLocalPlayer();

    const std::uint8_t level = LevelIndex(g_StartResources);
    double amounts[STRATEG_RESOURCES];
    for (double& a : amounts)
        a = StartResourceAmount(level);
    if (g_GameMode == GAME_MODE_EXTRA_OIL)
        amounts[4] = kMode3RandomMapOil[level];
    for (std::uint16_t i = 0; i < g_wNumPlayer && i < 8; ++i) {
        TStrateg* player = g_Strateg[i];
        if (player == nullptr)
            continue;
        player->WarTemplate = 2;
        if (player->GroupManager) {
            player->GroupManager->WarTemplate = 2;
            const std::uint8_t computer = setup.Level(i);
            // Levels 4 and 5 both play at hard level 2; other values go through the clamp.
            player->GroupManager->HardLevel = computer == 4 || computer == 5 ? 2 : ClampHardLevel(computer);
        }
        SetResources(*player, amounts);
        player->Conditions.clear();
        player->ConditionCount = 0;
    }
    return true;
}

// The table is created on the first call and returned by reference, so what start-up assigns to it
// is what both loads later use.
TMissionServices& MissionServices()
{
    // Bound by the game's wiring at start-up.
    static TMissionServices services;
    return services;
}

TMissionServices WiredMissionServices()
{
    TMissionServices s;
    // The world's map first, then its pictures.
    s.LoadMap = [](const char* name, const TMapStartRecord* start) {
        // A map that fails to load ends the step before the minimap or the graphics are touched.
        // Afterwards the result is that of the graphics load, so missing pictures fail the whole
        // mission too.
        if (!::LoadMap(name, true, start))
            return false;
        FitMiniMapToMap();
        return LoadMapGraphics();
    };
    s.ShowBriefing = ShowBriefingText;
    s.PrepareMissionPath = ::PrepareMissionPath;
    // The local player plays under the profile chosen on the profile screens.
    s.ProfileName = [] { return NetProfileText(g_NetProfile.name); };
    // A random map's table comes from the seed the program was given (drawn from the clock once at
    // start-up, or the test seed), never from the clock while a game loads.
    s.CalendarSeconds = [] { return g_RandSeed; };
    return s;
}
