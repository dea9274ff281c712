#pragma once
// A mission's goals: each player's list of goal records (kept as the mission file holds them, in
// TStrateg::Conditions, so that the save and the simulation checksum carry them byte for byte),
// the test the player's turn runs every 50 frames, reaching a goal, the goals' actions and the
// hand-over of one player to another. Main thread only, inside the game cycle or a game start.
// What the goals show (texts, dialogs, the timer, sounds, the view and the fog) is posted to the
// world's event list for the interface.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/service_table.h"

class TStrateg;

// The goal record.
constexpr std::size_t GOAL_RECORD_SIZE = 10212;
constexpr std::size_t GOAL_DONE = 0;
// The question dialog (from 1; 0 none) of a reached goal that waits for its player's answer. Set
// on every machine when the goal is reached, so an answer order finds the same state everywhere.
constexpr std::size_t GOAL_OPEN_DIALOG = 1;
constexpr std::size_t GOAL_START_TEXT = 2;
constexpr std::size_t GOAL_REACHED_TEXT = 1026;
constexpr std::size_t GOAL_TIMEOUT_TEXT = 2050;
constexpr std::size_t GOAL_TEXT_CHARS = 512;
constexpr std::size_t GOAL_NUMBER = 3074;
constexpr std::size_t GOAL_PREREQUISITES = 3075;
constexpr std::size_t GOAL_MAX_PREREQUISITES = 5;
constexpr std::size_t GOAL_PREREQUISITE_COUNT = 3080;
constexpr std::size_t GOAL_KIND = 3082;
constexpr std::size_t GOAL_CELL_X = 3084;
constexpr std::size_t GOAL_CELL_Y = 3088;
constexpr std::size_t GOAL_UNIT_TYPE = 3092;
constexpr std::size_t GOAL_HOUSE_TYPE = 3094;
constexpr std::size_t GOAL_TIME_LIMIT = 3096;
constexpr std::size_t GOAL_ADVANCES_STAGE = 3100;
constexpr std::size_t GOAL_STAGE = 3101;
constexpr std::size_t GOAL_VALUE = 3104;
constexpr std::size_t GOAL_DEFEAT = 3108;
constexpr std::size_t GOAL_VICTORY = 3109;
constexpr std::size_t GOAL_ACTION = 3112;
constexpr std::size_t GOAL_DIALOGS = 3168;
constexpr std::size_t GOAL_DIALOG_SIZE = 704;
constexpr std::size_t GOAL_MAX_DIALOGS = 10;
constexpr std::size_t GOAL_COUNTDOWN = 10208;
// The most goals a player holds (the save keeps the count in a byte).
constexpr std::uint16_t GOAL_MAX_COUNT = 255;

// The action record inside a goal or a question dialog.
constexpr std::size_t GOAL_ACTION_SIZE = 52;
// The question dialog record.
constexpr std::size_t DIALOG_PRESENT = 0;
constexpr std::size_t DIALOG_PICTURE = 1;
constexpr std::size_t DIALOG_PICTURE_BYTES = 81;
constexpr std::size_t DIALOG_TEXT = 82;
constexpr std::size_t DIALOG_TEXT_CHARS = 256;
constexpr std::size_t DIALOG_ANSWER1_PICTURE = 594;
constexpr std::size_t DIALOG_ANSWER1_NEXT = 595;
constexpr std::size_t DIALOG_ANSWER2_PICTURE = 648;
constexpr std::size_t DIALOG_ANSWER2_NEXT = 649;
constexpr std::size_t DIALOG_ACTION = 652;
constexpr std::uint8_t DIALOG_ANSWER_PICTURES = 5;

// Condition kinds.
constexpr std::uint16_t GOAL_KIND_NO_ENEMY = 0;
constexpr std::uint16_t GOAL_KIND_LAST_STANDING = 1;
constexpr std::uint16_t GOAL_KIND_REACH_CELL = 2;
constexpr std::uint16_t GOAL_KIND_PLAYER_DEAD = 3;
constexpr std::uint16_t GOAL_KIND_PLAYER_LACKS_UNIT = 4;
constexpr std::uint16_t GOAL_KIND_GOLD = 5;
constexpr std::uint16_t GOAL_KIND_UNIT_COUNT = 6;
constexpr std::uint16_t GOAL_KIND_HOUSE_COUNT = 7;
constexpr std::uint16_t GOAL_KIND_KEEP_HOUSE = 8;
constexpr std::uint16_t GOAL_KIND_UPGRADE_EVENT = 9;
constexpr std::uint16_t GOAL_KIND_PLAYER_LACKS_HOUSE = 10;
constexpr std::uint16_t GOAL_KIND_OWN_HOUSE = 11;
constexpr std::uint16_t GOAL_KIND_KEEP_UNIT = 12;
constexpr std::uint16_t GOAL_KIND_SELECT_UNIT = 13;
constexpr std::uint16_t GOAL_KIND_SELECT_HOUSE = 14;
constexpr std::uint16_t GOAL_KIND_LAST = 19;

// Action kinds.
constexpr std::uint32_t ACTION_PRODUCTION_LIST = 1;
constexpr std::uint32_t ACTION_ADD_RESOURCES = 2;
constexpr std::uint32_t ACTION_TAKE_RESOURCES = 3;
constexpr std::uint32_t ACTION_ADD_RESOURCES_F = 4;
constexpr std::uint32_t ACTION_FOG_OFF = 7;
constexpr std::uint32_t ACTION_SHOW_AREA = 8;
constexpr std::uint32_t ACTION_HAND_OVER = 14;
constexpr std::uint32_t ACTION_VIEW = 20;
constexpr std::uint32_t ACTION_WAR_TEMPLATE = 23;

// The goal events a condition reads (bits of TStrateg::MissionEvents): kinds 9 and 15 to 19.
constexpr std::uint8_t MISSION_EVENT_UPGRADE = 1u << 0;      // 9: an upgrade was applied
constexpr std::uint8_t MISSION_EVENT_GROUP_ORDER = 1u << 1;  // 15: a group order was given
constexpr std::uint8_t MISSION_EVENT_HOUSE_UNIT = 1u << 2;   // 16: a unit entered or left a building, or was produced
constexpr std::uint8_t MISSION_EVENT_SPREAD_MOVE = 1u << 3;  // 17: a spread move was given
constexpr std::uint8_t MISSION_EVENT_UNIT_UPDATE = 1u << 4;  // 18
constexpr std::uint8_t MISSION_EVENT_UNIT_UPDATE2 = 1u << 5; // 19: also raised by demolishing
// The selection's "none" for the last selected unit and building types, and the goal's "any".
constexpr std::uint16_t MISSION_NONE_SELECTED = 65534;
constexpr std::uint16_t MISSION_ANY_TYPE = 65535;

struct TGoalAction {
    std::uint32_t kind = 0;
    std::int32_t value[5] = {}; // a .. e
    float real[5] = {};         // f1 .. f5
    std::uint16_t w = 0;
};
TGoalAction ReadGoalAction(const std::uint8_t* record);
void WriteGoalAction(std::uint8_t* record, const TGoalAction& action);

// A view of one goal record.
class TGoalRecord {
public:
    explicit TGoalRecord(std::uint8_t* bytes)
        : m_Bytes(bytes)
    {
    }
    std::uint8_t* Bytes() const { return m_Bytes; }
    std::uint8_t U8(std::size_t at) const { return m_Bytes[at]; }
    std::uint16_t U16(std::size_t at) const;
    std::uint32_t U32(std::size_t at) const;
    void SetU8(std::size_t at, std::uint8_t v) { m_Bytes[at] = v; }
    void SetU16(std::size_t at, std::uint16_t v);
    void SetU32(std::size_t at, std::uint32_t v);
    std::u16string Text(std::size_t at) const;
    void SetText(std::size_t at, std::u16string_view text);
    std::int32_t Countdown() const { return static_cast<std::int32_t>(U32(GOAL_COUNTDOWN)); }
    void SetCountdown(std::int32_t v) { SetU32(GOAL_COUNTDOWN, static_cast<std::uint32_t>(v)); }
    TGoalAction Action() const { return ReadGoalAction(m_Bytes + GOAL_ACTION); }
    std::uint8_t* Dialog(std::size_t i) const { return m_Bytes + GOAL_DIALOGS + i * GOAL_DIALOG_SIZE; }

private:
    std::uint8_t* m_Bytes;
};

// The player's goal; null past its list.
std::uint8_t* PlayerGoal(TStrateg& player, std::size_t goal);
std::size_t PlayerGoalCount(const TStrateg& player);

// Checks every index a mission's goal records hold against the game they are to run in (player
// numbers below players, prerequisite counts and numbers, next dialogs, the action's value count
// and its players); false with the reason logged (naming where) for the first bad record.
bool CheckMissionGoals(std::span<const std::uint8_t> records, std::size_t count, std::uint16_t players,
                       const char* where);

// The mission test of a player: true only when a reached goal handed this very player over.
bool MissionTimerDialog(std::uint8_t player);
// A goal reached; true when its action handed the player over.
bool CompleteMissionGoal(std::uint8_t player, std::size_t goal);
void ExecuteMissionAction(std::uint8_t player, const TGoalAction& action);
void HandOverPlayer(std::uint8_t loser, std::uint8_t receiver, bool houses, bool units, bool resources);
// At a game's start: opens the goals of every player that can open.
void ResetPlayersForGame();
// The player's goals are forgotten.
void ResetPlayerMission(std::uint8_t player);
// The answer (1 or 2) of the player to the question dialog `dialog` (from 0) of its goal: runs
// the dialog's action for that player and opens the next dialog the answer names. Every field is
// bounded; an answer to a dialog that is not the one waiting (answered already, replayed, never
// opened) changes nothing. false when refused. Runs inside the game cycle in a network game (the
// order of the answer), at once in single play.
bool AnswerMissionDialog(std::uint8_t player, std::uint32_t goal, std::uint32_t dialog, std::uint32_t answer);
// A game event a goal may wait for.
void RaiseMissionEvent(std::uint8_t player, std::uint8_t event);
// Whether a live unit of the player stands within 3 columns and 6 rows of the cell.
bool PlayerUnitNear(std::uint8_t player, std::int32_t x, std::int32_t y);
// The game's mission-time counter: test periods of the local player.
extern std::uint32_t g_MissionTime;

// The world services the goals call. The game's wiring binds them; tests put recording
// stand-ins here.
struct TMissionGoalServices {
    // A unit of the player stands within 3 columns and 6 rows of the cell.
    std::function<bool(std::uint8_t player, std::int32_t x, std::int32_t y)> unitNear;
    // The hand-over's steps.
    std::function<void(std::uint8_t from, std::uint8_t to)> sendUnits;
    std::function<void(std::uint8_t from, std::uint8_t to)> sendHouses;
    std::function<void(std::uint8_t player)> playerDead;

    template <class Visit>
    void ForEachSlot(Visit&& visit)
    {
        visit("unitNear", unitNear);
        visit("sendUnits", sendUnits);
        visit("sendHouses", sendHouses);
        visit("playerDead", playerDead);
    }
};
KORVELA_SLOT_COUNT(TMissionGoalServices, 4);
TMissionGoalServices& MissionGoalServices();
