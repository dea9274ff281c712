/*
 * Builds the victory and defeat goals of the sample missions as raw records and appends them to
 * the mission's first condition list. Goal fills the fields every record needs, then the caller
 * adds time limit, outcome and texts through a TGoalRecord over the same bytes, and finally moves
 * the record into the list. Campaign missions are told apart by their path; single missions share
 * one fixed pair of goals.
 */
#include "campaign_goals.h"

#include <string_view>
#include <vector>

#include "ui/ingame/mission_goals.h"

namespace sampledata {

namespace {

// The town hall every player starts with.
constexpr std::uint16_t kTownHall = 6;
// Gold no store reaches: the hold's condition never comes true, so only its time decides it.
constexpr std::uint32_t kUnreachableGold = 65535;

// The record starts out zeroed, so outcome flags, time limit and texts stay zero unless the caller
// sets them. g writes into r's bytes, which is why r can be returned directly.
std::vector<std::uint8_t> Goal(std::uint8_t number, std::uint16_t kind, std::uint32_t value, std::uint16_t houseType)
{
    std::vector<std::uint8_t> r(GOAL_RECORD_SIZE, 0);
    TGoalRecord g(r.data());
    g.SetU8(GOAL_NUMBER, number);
    g.SetU8(GOAL_STAGE, 1);
    g.SetU16(GOAL_KIND, kind);
    g.SetU32(GOAL_VALUE, value);
    g.SetU16(GOAL_HOUSE_TYPE, houseType);
    return r;
}

} // namespace

void AddCampaignGoals(const std::string& path, MissionRecord& mission)
{
    // Paths are matched with a backslash; a mission outside the Western folder is left unchanged.
    if (path.find("Western\\") == std::string::npos)
        return;
    std::vector<std::vector<std::uint8_t>>& goals = mission.conditions[0];
    const bool crossing = path.find("Western\\Crossing.mis") != std::string::npos;
    if (crossing) {
        std::vector<std::uint8_t> hold = Goal(1, GOAL_KIND_GOLD, kUnreachableGold, 0);
        TGoalRecord g(hold.data());
        g.SetU32(GOAL_TIME_LIMIT, kCrossingHoldPeriods);
        g.SetU8(GOAL_VICTORY, 1);
        g.SetText(GOAL_START_TEXT, u"Orders: hold the crossing at the mill until the corps comes up behind us. "
                                   u"Keep the town hall standing; if the enemy comes over the river, throw him back.");
        g.SetText(GOAL_TIMEOUT_TEXT, u"The corps has come up behind you and the crossing is held. Victory!");
        goals.push_back(std::move(hold));
    }
    // The number comes from the list's present size, so it must be asked for before the goal is
    // appended. On an empty list, beating the enemy is goal 2 at the crossing and goal 1
    // elsewhere.
    const auto number = [&goals] { return static_cast<std::uint8_t>(goals.size() + 1); };
    std::vector<std::uint8_t> beat = Goal(number(), GOAL_KIND_PLAYER_DEAD, 1, 0);
    TGoalRecord b(beat.data());
    b.SetU8(GOAL_VICTORY, 1);
    // b refers to beat's bytes, so all fields must be set before beat is moved away.
    b.SetText(GOAL_REACHED_TEXT, u"The enemy is beaten and his flag is down. Victory!");
    goals.push_back(std::move(beat));
    std::vector<std::uint8_t> hall = Goal(number(), GOAL_KIND_PLAYER_LACKS_HOUSE, 0, kTownHall);
    TGoalRecord h(hall.data());
    h.SetU8(GOAL_DEFEAT, 1);
    h.SetText(GOAL_REACHED_TEXT, u"Our town hall has fallen. The operation has failed.");
    goals.push_back(std::move(hall));
}

void AddSingleMissionGoals(MissionRecord& mission)
{
    // The briefing opens with the game and stays in the mission window for the player to read again.
    std::vector<std::vector<std::uint8_t>>& goals = mission.conditions[0];
    // The numbers 1 and 2 are fixed here, so the list is expected to be empty on entry.
    std::vector<std::uint8_t> last = Goal(1, GOAL_KIND_LAST_STANDING, 0, 0);
    TGoalRecord l(last.data());
    l.SetU8(GOAL_VICTORY, 1);
    // The briefing is copied into the text now, so it must be filled in before this call.
    l.SetText(GOAL_START_TEXT, u"Orders: " + mission.briefing + u" Press F1 to read your orders again.");
    l.SetText(GOAL_REACHED_TEXT, u"Every enemy flag is down and the field is yours. Victory!");
    goals.push_back(std::move(last));
    std::vector<std::uint8_t> hall = Goal(2, GOAL_KIND_PLAYER_LACKS_HOUSE, 0, kTownHall);
    TGoalRecord h(hall.data());
    h.SetU8(GOAL_DEFEAT, 1);
    h.SetText(GOAL_REACHED_TEXT, u"Our town hall has fallen. The mission has failed.");
    goals.push_back(std::move(hall));
}

} // namespace sampledata
