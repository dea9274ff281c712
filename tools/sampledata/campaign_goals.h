#pragma once
// The goals of the sample campaign's missions: each is won by beating the enemy and lost with the
// town hall; the first one, the crossing, is also won by holding out until the corps comes up.
#include <cstdint>
#include <string>

#include "missions.h"

namespace sampledata {

// The crossing's hold: test periods the player must last (the first goal of player 0).
constexpr std::uint32_t kCrossingHoldPeriods = 40;

void AddCampaignGoals(const std::string& path, MissionRecord& mission);
// The single missions: the briefing shown at the start, won by beating every enemy, lost with the
// town hall.
void AddSingleMissionGoals(MissionRecord& mission);

} // namespace sampledata
