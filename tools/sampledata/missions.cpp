#include "missions.h"

#include "ui/ingame/mission_goals.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "put_bytes.h"
#include "sample_data.h"
#include "world/players/economy.h"

namespace sampledata {

namespace {

void PutWide(std::vector<std::uint8_t>& out, std::size_t offset, const std::u16string& text, std::size_t chars)
{
    for (std::size_t c = 0; c + 1 < chars && c < text.size(); ++c) {
        out[offset + 2 * c] = static_cast<std::uint8_t>(text[c] & 0xFF);
        out[offset + 2 * c + 1] = static_cast<std::uint8_t>(text[c] >> 8);
    }
}

void PutF32At(std::vector<std::uint8_t>& out, std::size_t offset, float v)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

struct SampleMission {
    const char* path;
    const char16_t* title;
    const char16_t* briefing;
    const char* map;
    int players;
    float resources; // every slot of every player
};

const SampleMission kMissions[] = {
    {"Data\\Campaigns\\Sample\\Test.mis", u"Crossing at the mill",
     u"Hold the crossing and build up the village before the enemy arrives.", "Test.dat", 2, 8000.0f},
    {"Data\\Campaigns\\Sample\\Hills.mis", u"The hill country",
     u"Take the heights. The enemy has dug in along the ridge.", "Hills.dat", 2, 8000.0f},
    {"Data\\Campaigns\\Sample\\Coast.mis", u"Eight flags on the coast",
     u"Eight powers meet on the coast. Secure the harbours.", "Coast.dat", 8, 8000.0f},
    {"Data\\Campaigns\\multiplay\\Hills.mis", u"Hills (2 players)", u"Network game on the hill map.",
     "Hills.dat", 2, 10000.0f},
    {"Data\\Campaigns\\multiplay\\Coast.mis", u"Coast (8 players)", u"Network game on the coast map.",
     "Coast.dat", 8, 10000.0f},
};

// The network games for the player counts between: written with the others, but left out of the
// missions every test plays through.
const SampleMission kNetMissions[] = {
    {"Data\\Campaigns\\multiplay\\Valley.mis", u"Valley (3 players)",
     u"Network game for three: a river valley between wooded hills.", "Valley.dat", 3, 10000.0f},
    {"Data\\Campaigns\\multiplay\\Fields.mis", u"Fields (4 players)",
     u"Network game for four on open farmland.", "Fields.dat", 4, 10000.0f},
    {"Data\\Campaigns\\multiplay\\Plateau.mis", u"Plateau (5 players)",
     u"Network game for five on a rocky plateau.", "Plateau.dat", 5, 10000.0f},
    {"Data\\Campaigns\\multiplay\\Bay.mis", u"Bay (6 players)",
     u"Network game for six round a sheltered bay.", "Bay.dat", 6, 10000.0f},
    {"Data\\Campaigns\\multiplay\\Forest.mis", u"Forest (7 players)",
     u"Network game for seven in deep forest cut by two rivers.", "Forest.dat", 7, 10000.0f},
};

// Food and gold are the bulk goods: every soldier and worker costs food and gold. Research asks
// for twice its price in hand and a computer player starts it only when food, gold or iron fell
// in the last statistics period: a player whose farms outgrow its spending researches when its
// treasury falls, and the cheapest research open to it then also wants 40,000 oil in hand, long
// before its first oil well. So every player starts with a granary, a treasury and an oil store
// that carry it through its first research while its farms, gatherers and mines get going.
constexpr float kStartFood = 60000.0f;
constexpr float kStartGold = 40000.0f;
constexpr float kStartOil = 60000.0f;

// One goal of a sample mission.
struct SampleGoal {
    std::uint16_t kind = 0;
    std::uint8_t stage = 1;
    std::u16string start, reached, timeout;
    std::uint32_t timeLimit = 0;
    std::uint32_t value = 0;
    std::uint16_t unitType = 0, houseType = 0;
    bool victory = false, defeat = false;
    TGoalAction action;
};

std::vector<std::uint8_t> GoalRecord(const SampleGoal& s, std::uint8_t number)
{
    std::vector<std::uint8_t> r(GOAL_RECORD_SIZE, 0);
    TGoalRecord g(r.data());
    g.SetU8(GOAL_NUMBER, number);
    g.SetText(GOAL_START_TEXT, s.start);
    g.SetText(GOAL_REACHED_TEXT, s.reached);
    g.SetText(GOAL_TIMEOUT_TEXT, s.timeout);
    g.SetU16(GOAL_KIND, s.kind);
    g.SetU16(GOAL_UNIT_TYPE, s.unitType);
    g.SetU16(GOAL_HOUSE_TYPE, s.houseType);
    g.SetU32(GOAL_TIME_LIMIT, s.timeLimit);
    g.SetU8(GOAL_STAGE, s.stage);
    g.SetU32(GOAL_VALUE, s.value);
    g.SetU8(GOAL_VICTORY, s.victory ? 1 : 0);
    g.SetU8(GOAL_DEFEAT, s.defeat ? 1 : 0);
    WriteGoalAction(r.data() + GOAL_ACTION, s.action);
    return r;
}

// The question a goal asks when it is reached: answer 1 its action, answer 2 nothing.
void AddQuestion(std::vector<std::uint8_t>& record, const char* picture, std::u16string_view text,
                 std::uint8_t yes, std::uint8_t no, const TGoalAction& onYes)
{
    std::uint8_t* d = record.data() + GOAL_DIALOGS;
    d[DIALOG_PRESENT] = 1;
    std::memcpy(d + DIALOG_PICTURE, picture, std::min<std::size_t>(std::strlen(picture), DIALOG_PICTURE_BYTES - 1));
    for (std::size_t c = 0; c < text.size() && c + 1 < DIALOG_TEXT_CHARS; ++c) {
        d[DIALOG_TEXT + 2 * c] = static_cast<std::uint8_t>(text[c]);
        d[DIALOG_TEXT + 2 * c + 1] = static_cast<std::uint8_t>(text[c] >> 8);
    }
    d[DIALOG_ANSWER1_PICTURE] = yes;
    d[DIALOG_ANSWER2_PICTURE] = no;
    WriteGoalAction(d + DIALOG_ACTION, onYes);
}

// Goals that make each campaign mission a mission. The missions the interface's own tests play
// (Test and the eight-power Coast) open no message at the start and end only by a defeat of the
// enemy, so a test that plays them keeps playing; the hill country is the mission with a briefing,
// a time limit, a question and a hand-over. The network missions are open games.
void AddSampleGoals(const std::string& path, MissionRecord& mission)
{
    std::vector<SampleGoal> goals[8];
    if (path.find("Sample\\Test.mis") != std::string::npos) {
        SampleGoal beat;
        beat.kind = GOAL_KIND_PLAYER_DEAD;
        beat.value = 1;
        beat.victory = true;
        beat.reached = u"The enemy is beaten and the crossing at the mill is ours. Victory!";
        goals[0].push_back(beat);
        SampleGoal hall;
        hall.kind = GOAL_KIND_PLAYER_LACKS_HOUSE;
        hall.value = 1;
        hall.houseType = 6; // the town hall every player starts with
        hall.reached = u"The enemy's town hall has fallen. Its villages will not hold out for long.";
        hall.action.kind = ACTION_ADD_RESOURCES;
        hall.action.value[0] = 5000;
        goals[0].push_back(hall);
    } else if (path.find("Sample\\Coast.mis") != std::string::npos) {
        SampleGoal last;
        last.kind = GOAL_KIND_LAST_STANDING;
        last.victory = true;
        last.reached = u"The last flag on the coast is yours. Victory!";
        goals[0].push_back(last);
        SampleGoal army;
        army.kind = GOAL_KIND_UNIT_COUNT;
        army.stage = 2;
        army.unitType = 0;
        army.value = 200;
        army.reached = u"Two hundred men stand under your flag.";
        goals[0].push_back(army);
    } else if (path.find("Sample\\Hills.mis") != std::string::npos) {
        SampleGoal hold;
        hold.kind = GOAL_KIND_GOLD;
        hold.value = 65535;
        hold.timeLimit = 4;
        hold.victory = true;
        hold.start = u"Briefing: the enemy has dug in along the ridge. Hold the hills until the relief column "
                     u"arrives. Press the mission button to read your orders again.";
        hold.timeout = u"The relief column has arrived and the hills are held. Victory!";
        goals[0].push_back(hold);
        SampleGoal look;
        look.kind = GOAL_KIND_SELECT_UNIT;
        look.unitType = MISSION_ANY_TYPE;
        look.reached = u"Your officers report for orders.";
        goals[0].push_back(look);
        SampleGoal barracks;
        barracks.kind = GOAL_KIND_HOUSE_COUNT;
        barracks.houseType = 1;
        barracks.value = 3;
        barracks.reached = u"Three buildings of the kind stand in the valley.";
        goals[0].push_back(barracks);
        // The enemy gives up its army to the player once the player's army is large.
        SampleGoal surrender;
        surrender.kind = GOAL_KIND_UNIT_COUNT;
        surrender.unitType = 0;
        surrender.value = 150;
        surrender.action.kind = ACTION_HAND_OVER;
        surrender.action.value[0] = 1;
        surrender.action.value[1] = 1;
        surrender.action.value[2] = 1;
        surrender.action.value[3] = 1;
        surrender.action.w = 0;
        surrender.reached = u"The enemy's commander surrenders his army to you.";
        goals[0].push_back(surrender);
    }
    for (int p = 0; p < 8; ++p)
        for (std::size_t i = 0; i < goals[p].size(); ++i)
            mission.conditions[p].push_back(GoalRecord(goals[p][i], static_cast<std::uint8_t>(i + 1)));
    if (!mission.conditions[0].empty() && path.find("Sample\\Hills.mis") != std::string::npos) {
        TGoalAction supplies;
        supplies.kind = ACTION_ADD_RESOURCES;
        supplies.value[0] = 2000;
        supplies.value[1] = 2000;
        AddQuestion(mission.conditions[0][1], "officer.bmp",
                    u"Sir, the quartermaster offers supplies. Shall we take them?", 1, 2, supplies);
    }
}

MissionRecord MakeMission(const SampleMission& m)
{
    MissionRecord mission;
    mission.title = m.title;
    mission.briefing = m.briefing;
    mission.mapName = m.map;
    mission.players = SampleMissionPlayers(m.map, m.players, m.resources);
    AddSampleGoals(m.path, mission);
    return mission;
}

} // namespace

TMissionPlayerBlock SampleMissionPlayers(const std::string& map, int players, float resources)
{
    // The sample maps whose shores have berths for ports.
    const bool seaMap = map == "Coast.dat" || map == "Bay.dat";
    TMissionPlayerBlock block;
    for (int i = 0; i < 8; ++i) {
        block.warTemplate[i] = static_cast<std::uint8_t>(i == 0 ? 0 : 2 + i % 3);
        // On the maps with a sea, the players of the air-minded way of war take the sea-going one:
        // ports, transports and warships besides the hangars.
        if (block.warTemplate[i] == 4 && seaMap)
            block.warTemplate[i] = 5;
        block.team[i] = 255;
        for (int k = 0; k < 5; ++k)
            block.resources[k][i] = i >= players           ? 0.0f
                                    : k == RESOURCE_FOOD ? kStartFood
                                    : k == RESOURCE_GOLD ? kStartGold
                                    : k == RESOURCE_OIL  ? kStartOil
                                                         : resources * (1.0f + 0.25f * k);
    }
    return block;
}

std::vector<std::uint8_t> SampleConditionRecord(std::uint8_t stage)
{
    std::vector<std::uint8_t> record(MISSION_CONDITION_RECORD_SIZE, 0);
    record[0] = 1; // done: the loader clears it
    record[1] = stage;
    for (int i = 0; i < 4; ++i)
        record[MISSION_CONDITION_COUNTER_OFFSET + i] = 0x5A; // a running counter, cleared too
    return record;
}

std::vector<std::uint8_t> BuildMissionFile(const MissionRecord& mission)
{
    std::vector<std::uint8_t> out(MISSION_CONDITIONS_OFFSET, 0);
    PutWide(out, MISSION_TITLE_OFFSET, mission.title, MISSION_TITLE_CHARS);
    PutWide(out, MISSION_BRIEFING_OFFSET, mission.briefing, MISSION_BRIEFING_CHARS);
    std::memcpy(out.data() + MISSION_MAP_NAME_OFFSET, mission.mapName.data(),
                std::min(mission.mapName.size(), MISSION_MAP_NAME_SIZE - 1));
    const std::size_t block = MISSION_HEADER_SIZE;
    for (int i = 0; i < 8; ++i) {
        const auto count = static_cast<std::uint16_t>(mission.conditions[i].size());
        out[block + MISSION_BLOCK_CONDITION_COUNTS + 2 * i] = static_cast<std::uint8_t>(count);
        out[block + MISSION_BLOCK_CONDITION_COUNTS + 2 * i + 1] = static_cast<std::uint8_t>(count >> 8);
        out[block + MISSION_BLOCK_WAR_TEMPLATES + i] = mission.players.warTemplate[i];
        for (int a = 0; a < 5; ++a)
            PutF32At(out, block + MISSION_BLOCK_RESOURCES + 32 * a + 4 * i,
                     mission.players.resources[MISSION_RESOURCE_SLOTS[a]][i]);
        out[block + MISSION_BLOCK_TEAMS + i] = mission.players.team[i];
    }
    for (const auto& records : mission.conditions)
        for (const auto& record : records) {
            std::vector<std::uint8_t> r = record;
            r.resize(MISSION_CONDITION_RECORD_SIZE, 0);
            out.insert(out.end(), r.begin(), r.end());
        }
    return out;
}

std::vector<std::string> SampleMissionPaths()
{
    std::vector<std::string> paths;
    for (const SampleMission& m : kMissions)
        paths.push_back(m.path);
    return paths;
}

bool WriteMissions(const std::string& outDir)
{
    const auto write = [&](const SampleMission& m) {
        const std::vector<std::uint8_t> file = BuildMissionFile(MakeMission(m));
        return WriteFileBytes(outDir, m.path, file.data(), file.size());
    };
    return std::all_of(std::begin(kMissions), std::end(kMissions), write) &&
           std::all_of(std::begin(kNetMissions), std::end(kNetMissions), write);
}

} // namespace sampledata
