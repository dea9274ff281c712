#pragma once
// Mission files (.mis): the writer of the format and the sample campaign and network missions.
#include <cstdint>
#include <string>
#include <vector>

#include "game/mission.h"

namespace sampledata {

struct MissionRecord {
    std::u16string title;
    std::u16string briefing;
    std::string mapName; // under Maps\ (as the map loader takes it)
    TMissionPlayerBlock players;
    // Per player, its condition records (each MISSION_CONDITION_RECORD_SIZE bytes); the counts of
    // the player block are taken from here.
    std::vector<std::vector<std::uint8_t>> conditions[8];
};

// The whole file. Texts longer than their fields are cut; the fields the game does not read are
// zeros.
std::vector<std::uint8_t> BuildMissionFile(const MissionRecord& mission);
// The players of a sample mission on the map (its file name under Maps\): the first slot is the
// person's (war template 0), the others take the ways of war 2, 3 and 4 by turns, and on a map
// whose shores have berths the air-minded 4 becomes the sea-going 5; no teams. The first `players`
// slots start with the stores for a base and a first research, their other goods `resources`
// grown by a quarter a kind; the other slots with nothing.
TMissionPlayerBlock SampleMissionPlayers(const std::string& map, int players, float resources);
// A condition record with its done flag and running counter set, as a played mission leaves them.
std::vector<std::uint8_t> SampleConditionRecord(std::uint8_t stage);

// The sample missions: one per sample map in the campaign "Data\Campaigns\Sample\", and the
// network missions of "Data\Campaigns\multiplay\".
std::vector<std::string> SampleMissionPaths();
bool WriteMissions(const std::string& outDir);

} // namespace sampledata
