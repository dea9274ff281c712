/*
 * Runs the mission goals of each player: byte records hold the goals, and a typed view reads and
 * writes them in place. CheckMissionGoals vets a list before use, ResetPlayersForGame opens the
 * goals that can run, and MissionTimerDialog then evaluates them call by call. A reached goal goes
 * through CompleteMissionGoal, which runs its action, advances the stage and frees the goals that
 * waited for it; a goal out of time runs a shorter path. Actions can change resources, production
 * lists or even the player's own life, so list pointers are fetched again after one has run. The
 * state changes are made for whichever player is passed in, while texts, sounds, dialogs and the
 * game result are kept to the local player.
 */
#include "world/players/mission_state.h"

#include <algorithm>
#include <mutex>
#include <bit>
#include <cmath>
#include <string>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "platform/bytes.h"
#include "world/combat/unit_events.h"
#include "world/map/map_grid.h"
#include "world/players/defeat.h"
#include "world/players/economy.h"
#include "world/players/strateg.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"
#include "world/world_events.h"

// Advanced by MissionTimerDialog for the local player's call alone, so it grows by one per round
// of calls and not once per player.
std::uint32_t g_MissionTime = 0;

namespace {

constexpr std::uint8_t kSoundDefeat = 1;
constexpr std::uint8_t kSoundVictory = 2;
// The cells around a point that a unit must stand in: 3 columns and 6 rows either way.
constexpr std::int32_t kNearColumns = 3;
constexpr std::int32_t kNearRows = 6;

// Pending lets the countdown run on. Failed makes MissionTimerDialog apply the time-out outcome in
// the same call. Skipped leaves the goal untouched for this call, with no countdown and no
// outcome.
enum class TGoalState { Reached, Pending, Failed, Skipped };

// Null for a number outside the eight slots, for one beyond the player count, and for an empty
// slot, so callers need this one test before they touch the player.
TStrateg* Player(std::uint32_t p)
{
    return p < 8 && p < g_wNumPlayer ? g_Strateg[p] : nullptr;
}

// A missing player counts as not alive, so a goal that waits for a player's death is reached at
// once when that slot is empty.
bool Alive(std::uint32_t p)
{
    const TStrateg* s = Player(p);
    return s != nullptr && s->Dead == 0;
}

bool IsLocal(std::uint8_t p)
{
    return p == MyPlayer;
}

// An index outside the table counts as none: a goal that asks for the lack of such a type is met,
// one that asks for a count above 0 stays pending.
std::uint16_t UnitCount(std::uint8_t p, std::uint16_t type)
{
    return p < UNIT_PLAYERS && type < UNIT_TYPES_PER_NATION ? g_UnitTypeCount[p][type] : 0;
}

std::uint16_t HouseCount(std::uint8_t p, std::uint16_t type)
{
    return p < 8 && type < kHouseTypeCountTypes ? g_HouseTypeCount[p][type] : 0;
}

// True as well when there was no enemy to begin with, for example when the other living players
// are all allies.
bool NoEnemyLeft(std::uint8_t p)
{
    for (std::uint8_t q = 0; q < g_wNumPlayer && q < 8; ++q)
        if (q != p && Alive(q) && IsEnemy(p, q))
            return false;
    return true;
}

// Empty slots within the player count are counted as dead too, since Alive is false for them.
std::uint32_t DeadPlayers()
{
    std::uint32_t dead = 0;
    for (std::uint8_t q = 0; q < g_wNumPlayer && q < 8; ++q)
        if (!Alive(q))
            ++dead;
    return dead;
}

// Decides the state of one open goal without running its action. It can write to the record: the
// branch for a house count of 0 clears the countdown.
TGoalState Evaluate(std::uint8_t p, TStrateg& s, TGoalRecord& g)
{
    const std::uint16_t kind = g.U16(GOAL_KIND);
    const std::uint32_t value = g.U32(GOAL_VALUE);
    // Kinds that name a player use the low byte of the value, so 0x0102 means player 2;
    // CheckMissionGoals tests that same byte.
    const std::uint8_t valuePlayer = static_cast<std::uint8_t>(value & 0xFF);
    const std::uint16_t unitType = g.U16(GOAL_UNIT_TYPE);
    const std::uint16_t houseType = g.U16(GOAL_HOUSE_TYPE);
    const bool timed = g.U32(GOAL_TIME_LIMIT) != 0;
    // The last counted step. With a limit of 3 the countdown reads 3, 2 and 1 on successive calls;
    // the kinds that test this flag are reached on the third call, before the countdown can drop
    // to 0 and take the time-out path.
    const bool atOne = g.Countdown() == 1;
    const auto when = [](bool reached) { return reached ? TGoalState::Reached : TGoalState::Pending; };
    switch (kind) {
    case GOAL_KIND_NO_ENEMY:
        // Tested before the player's own death, so a dead player whose enemies are all gone still
        // reaches the goal.
        if (NoEnemyLeft(p) || atOne)
            return TGoalState::Reached;
        return s.Dead != 0 ? TGoalState::Failed : TGoalState::Pending;
    case GOAL_KIND_LAST_STANDING:
        // With 4 players three must be dead and this one alive. In a game of one player the needed
        // number is 0, so the goal is met at once.
        return when(s.Dead == 0 && g_wNumPlayer > 0 && DeadPlayers() >= g_wNumPlayer - 1u);
    case GOAL_KIND_REACH_CELL: {
        // The cell is stored as floats and truncated toward zero, 12.9 becoming 12. The conversion
        // is defined only for values that fit, which the finite and 65535 tests in
        // CheckMissionGoals ensure.
        const auto x = static_cast<std::int32_t>(std::bit_cast<float>(g.U32(GOAL_CELL_X)));
        const auto y = static_cast<std::int32_t>(std::bit_cast<float>(g.U32(GOAL_CELL_Y)));
        return when(MissionGoalServices().unitNear(p, x, y));
    }
    case GOAL_KIND_PLAYER_DEAD:
        return when(!Alive(valuePlayer));
    case GOAL_KIND_PLAYER_LACKS_UNIT:
        return when(UnitCount(valuePlayer, unitType) == 0);
    case GOAL_KIND_GOLD:
        // Only the low 16 bits count, so the highest gold goal is 65535.
        return when(s.Res[RESOURCE_GOLD].spendable >= static_cast<double>(value & 0xFFFF));
    case GOAL_KIND_UNIT_COUNT:
        return when(UnitCount(p, unitType) >= value);
    case GOAL_KIND_HOUSE_COUNT:
        return when(HouseCount(p, houseType) >= value);
    case GOAL_KIND_KEEP_HOUSE:
        if (HouseCount(p, houseType) == 0) {
            g.SetCountdown(0);
            return TGoalState::Reached;
        }
        if (atOne)
            return TGoalState::Reached;
        // Without a time limit there is no last step to wait for, so the goal is passed over while
        // the houses stand.
        return timed ? TGoalState::Pending : TGoalState::Skipped;
    case GOAL_KIND_UPGRADE_EVENT:
        return when((s.MissionEvents & MISSION_EVENT_UPGRADE) != 0);
    case GOAL_KIND_PLAYER_LACKS_HOUSE:
        return when(HouseCount(valuePlayer, houseType) == 0);
    case GOAL_KIND_OWN_HOUSE:
        return when(HouseCount(p, houseType) > 0);
    case GOAL_KIND_KEEP_UNIT:
        // Losing the last unit fails the goal, which leads to its time-out outcome even when it
        // has no time limit.
        if (UnitCount(p, unitType) == 0)
            return TGoalState::Failed;
        if (atOne)
            return TGoalState::Reached;
        return timed ? TGoalState::Pending : TGoalState::Skipped;
    case GOAL_KIND_SELECT_UNIT:
        // The no-selection mark is excluded first; otherwise a goal open to any type would be met
        // before the player had selected anything.
        return when(s.LastUnitType != MISSION_NONE_SELECTED &&
                    (unitType == MISSION_ANY_TYPE || s.LastUnitType == unitType));
    case GOAL_KIND_SELECT_HOUSE:
        return when(s.LastHouseType != MISSION_NONE_SELECTED &&
                    (houseType == MISSION_ANY_TYPE || s.LastHouseType == houseType));
    case 15:
        // The event kinds test bits that RaiseMissionEvent sets and leave them set, so an event
        // raised before the goal opened still counts.
        return when((s.MissionEvents & MISSION_EVENT_GROUP_ORDER) != 0);
    case 16:
        return when((s.MissionEvents & MISSION_EVENT_HOUSE_UNIT) != 0);
    case 17:
        return when((s.MissionEvents & MISSION_EVENT_SPREAD_MOVE) != 0);
    case 18:
        return when((s.MissionEvents & MISSION_EVENT_UNIT_UPDATE) != 0);
    case 19:
        return when((s.MissionEvents & MISSION_EVENT_UNIT_UPDATE2) != 0);
    default:
        return TGoalState::Pending;
    }
}

// A text shown to the player: kept in the mission log, then in a message window.
void ShowGoalText(const std::u16string& text, int endFlag)
{
    if (text.empty())
        return;
    TWorldEvent event;
    event.kind = TWorldEventKind::MessageText;
    event.value = endFlag;
    event.text = text;
    PostWorldEvent(std::move(event));
}

// The record is passed by value but is a view on the player's bytes, so the countdown set here
// lands in the list.
void OpenGoal(std::uint8_t p, TGoalRecord g)
{
    const std::uint32_t limit = g.U32(GOAL_TIME_LIMIT);
    // A countdown already running is kept, so opening the goal again in ResetPlayersForGame does
    // not give the time back.
    if (limit != 0 && g.Countdown() == 0)
        g.SetCountdown(static_cast<std::int32_t>(limit));
    if (IsLocal(p))
        ShowGoalText(g.Text(GOAL_START_TEXT), 0);
}

// MissionTimerDialog makes the same three tests before it evaluates a goal. Change both together,
// or goals would be announced without running or run without being announced.
bool OpensNow(const TGoalRecord& g, const TStrateg& s)
{
    return g.U8(GOAL_DONE) == 0 && g.U8(GOAL_PREREQUISITE_COUNT) == 0 && g.U8(GOAL_STAGE) <= s.MissionStage;
}

// Such a goal ends nothing when it finishes, so MissionTimerDialog goes on to the next goal in the
// same call instead of returning.
bool FreeKindZero(const TGoalRecord& g)
{
    return g.U16(GOAL_KIND) == GOAL_KIND_NO_ENEMY && g.U8(GOAL_VICTORY) == 0 && g.U8(GOAL_DEFEAT) == 0;
}

// The result and the end of the game belong to the local player's own goals: another player's
// victory or defeat goal must not end this machine's game with that player's result.
void SetResult(std::uint8_t p, std::uint32_t result, std::uint8_t sound)
{
    if (!IsLocal(p))
        return;
    DefeatServices().setGameResult(result);
    PostWorldEvent({.kind = TWorldEventKind::MissionSound, .value = sound});
}

// Goal and dialog are both counted from 0 here, unlike the waiting mark in the record, which holds
// the dialog's index plus 1.
void ShowDialog(std::uint8_t p, std::size_t goal, std::size_t dialog)
{
    PostWorldEvent({.kind = TWorldEventKind::MissionDialog,
                    .player = p,
                    .id = static_cast<std::uint32_t>(goal),
                    .value = static_cast<std::int32_t>(dialog)});
}

std::u16string Number(std::uint32_t n)
{
    const std::string digits = std::to_string(n);
    // Decimal digits are ASCII, so widening each char gives the right UTF-16 text.
    return std::u16string(digits.begin(), digits.end());
}

std::uint32_t ReadU32At(const std::uint8_t* p, std::size_t at)
{
    return plat::ReadU32LE(p + at);
}

} // namespace

// Five integers at bytes 8 to 27 are followed by five floats at bytes 28 to 47, then the 16-bit
// field at 48; value[4] sits at 24 and real[0] at 28. The result is a copy, so it stays valid when
// the list it came from is cleared.
TGoalAction ReadGoalAction(const std::uint8_t* r)
{
    TGoalAction a;
    a.kind = ReadU32At(r, 4);
    for (int i = 0; i < 5; ++i) {
        a.value[i] = static_cast<std::int32_t>(ReadU32At(r, 8 + 4 * i));
        a.real[i] = std::bit_cast<float>(ReadU32At(r, 28 + 4 * i));
    }
    a.w = plat::ReadU16LE(r + 48);
    return a;
}

// Mirrors ReadGoalAction offset by offset. Bytes 0 to 3 are not written and keep what they held.
void WriteGoalAction(std::uint8_t* r, const TGoalAction& a)
{
    plat::WriteU32LE(r + 4, a.kind);
    for (int i = 0; i < 5; ++i) {
        plat::WriteU32LE(r + 8 + 4 * i, static_cast<std::uint32_t>(a.value[i]));
        plat::WriteU32LE(r + 28 + 4 * i, std::bit_cast<std::uint32_t>(a.real[i]));
    }
    plat::WriteU16LE(r + 48, a.w);
}

// The accessors take byte offsets into the record and do not check them; values are little-endian
// whatever the machine.
std::uint16_t TGoalRecord::U16(std::size_t at) const
{
    return plat::ReadU16LE(m_Bytes + at);
}

std::uint32_t TGoalRecord::U32(std::size_t at) const
{
    return plat::ReadU32LE(m_Bytes + at);
}

void TGoalRecord::SetU16(std::size_t at, std::uint16_t v)
{
    plat::WriteU16LE(m_Bytes + at, v);
}

void TGoalRecord::SetU32(std::size_t at, std::uint32_t v)
{
    plat::WriteU32LE(m_Bytes + at, v);
}

// Ends at the first zero or at the field's full length, so a field filled to the last character
// without a zero is still read within its bounds.
std::u16string TGoalRecord::Text(std::size_t at) const
{
    std::u16string text;
    for (std::size_t c = 0; c < GOAL_TEXT_CHARS; ++c) {
        const auto ch = static_cast<char16_t>(plat::ReadU16LE(m_Bytes + at + 2 * c));
        if (ch == 0)
            break;
        text += ch;
    }
    return text;
}

// The last character is kept for the zero, so a longer text is cut to GOAL_TEXT_CHARS - 1. The
// rest of the field is zeroed, which leaves no remains of an earlier text in the record.
void TGoalRecord::SetText(std::size_t at, std::u16string_view text)
{
    for (std::size_t c = 0; c < GOAL_TEXT_CHARS; ++c)
        plat::WriteU16LE(m_Bytes + at + 2 * c, c + 1 < GOAL_TEXT_CHARS && c < text.size() ? text[c] : 0);
}

// The smaller of the stored count and the whole records present: a count of 5 over bytes for 3
// records gives 3, and no index below the result reads past the end.
std::size_t PlayerGoalCount(const TStrateg& player)
{
    return std::min<std::size_t>(player.ConditionCount, player.Conditions.size() / GOAL_RECORD_SIZE);
}

// The pointer leads into the Conditions vector and dies when that is cleared or reallocated, so
// fetch it again after running an action.
std::uint8_t* PlayerGoal(TStrateg& player, std::size_t goal)
{
    return goal < PlayerGoalCount(player) ? player.Conditions.data() + goal * GOAL_RECORD_SIZE : nullptr;
}

namespace {

// Returns false so that a check can report and leave in one statement. The goal is printed counted
// from 1.
bool Refuse(const char* where, std::size_t goal, const std::string& why)
{
    ReportError(std::string("Mission goal ") + std::to_string(goal + 1) + " refused (" + why +
                "): " + (where != nullptr ? where : ""));
    return false;
}

// The action's indexes: a player that must exist, a list that fits its record.
bool CheckAction(const TGoalAction& a, std::uint16_t players, std::string& why)
{
    switch (a.kind) {
    case ACTION_PRODUCTION_LIST:
        // value[0] is the number of unit types and value[1] to value[4] hold them, hence the limit
        // of 4.
        if (a.value[0] < 0 || a.value[0] > 4) {
            why = "production list value count";
            return false;
        }
        if (a.w >= HOUSE_TYPES_PER_SIDE) {
            why = "production list building type";
            return false;
        }
        for (int i = 1; i <= a.value[0]; ++i)
            if (a.value[i] < 0 || a.value[i] >= UNIT_TYPES_PER_NATION) {
                why = "production list unit type";
                return false;
            }
        return true;
    case ACTION_HAND_OVER:
        // value[0] is the player who gives up and w the one who receives; they must differ, as
        // HandOverPlayer does nothing for equal numbers.
        if (a.value[0] < 0 || a.value[0] >= players || a.w >= players || a.value[0] == a.w) {
            why = "hand-over player";
            return false;
        }
        return true;
    case ACTION_WAR_TEMPLATE:
        if (a.w >= players) {
            why = "war template player";
            return false;
        }
        return true;
    default:
        return true;
    }
}

} // namespace

// Refuses the whole list at the first bad field and changes nothing. The code that runs the goals
// relies on the ranges proved here, such as cells that fit an integer.
bool CheckMissionGoals(std::span<const std::uint8_t> records, std::size_t count, std::uint16_t players,
                       const char* where)
{
    if (count > GOAL_MAX_COUNT)
        return Refuse(where, 0, "more than 255 goals");
    if (records.size() != count * GOAL_RECORD_SIZE)
        return Refuse(where, 0, "records cut short");
    // The player tables have eight slots, so a higher count must not let number 8 or above
    // through.
    if (players > 8)
        players = 8;
    for (std::size_t i = 0; i < count; ++i) {
        // The view only reads; the record stays the caller's.
        const TGoalRecord g(const_cast<std::uint8_t*>(records.data() + i * GOAL_RECORD_SIZE));
        // The number is counted from 1, while prerequisites hold indexes counted from 0. A number
        // of 0 passes; such a goal matches no prerequisite when it completes.
        if (g.U8(GOAL_NUMBER) > count)
            return Refuse(where, i, "goal number");
        const std::uint8_t prerequisites = g.U8(GOAL_PREREQUISITE_COUNT);
        if (prerequisites > GOAL_MAX_PREREQUISITES)
            return Refuse(where, i, "prerequisite count");
        // With 5 goals the valid prerequisites are 0 to 4, less the goal's own index: a goal
        // waiting for itself could not open.
        for (std::uint8_t k = 0; k < prerequisites; ++k)
            if (g.U8(GOAL_PREREQUISITES + k) >= count || g.U8(GOAL_PREREQUISITES + k) == i)
                return Refuse(where, i, "prerequisite");
        const std::uint16_t kind = g.U16(GOAL_KIND);
        if (kind > GOAL_KIND_LAST)
            return Refuse(where, i, "condition kind");
        if ((kind == GOAL_KIND_PLAYER_DEAD || kind == GOAL_KIND_PLAYER_LACKS_UNIT ||
             kind == GOAL_KIND_PLAYER_LACKS_HOUSE) &&
            (g.U32(GOAL_VALUE) & 0xFF) >= players)
            return Refuse(where, i, "player number");
        if (kind == GOAL_KIND_REACH_CELL) {
            const float x = std::bit_cast<float>(g.U32(GOAL_CELL_X));
            const float y = std::bit_cast<float>(g.U32(GOAL_CELL_Y));
            // Finite and within 65535 either way, so the conversion to integer in Evaluate is
            // defined and the margins added in PlayerUnitNear cannot overflow.
            if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 65535.0f || std::fabs(y) > 65535.0f)
                return Refuse(where, i, "cell");
        }
        std::string why;
        if (!CheckAction(g.Action(), players, why))
            return Refuse(where, i, why);
        for (std::size_t d = 0; d < GOAL_MAX_DIALOGS; ++d) {
            const std::uint8_t* dialog = g.Dialog(d);
            if (dialog[DIALOG_PRESENT] == 0)
                continue;
            for (std::size_t at : {DIALOG_ANSWER1_PICTURE, DIALOG_ANSWER2_PICTURE})
                if (dialog[at] > DIALOG_ANSWER_PICTURES)
                    return Refuse(where, i, "answer picture");
            // Next dialogs are counted from 1 with 0 for none, so d + 1 is the dialog itself. Only
            // a direct loop is refused; two dialogs that lead to each other pass.
            for (std::size_t at : {DIALOG_ANSWER1_NEXT, DIALOG_ANSWER2_NEXT})
                if (dialog[at] > GOAL_MAX_DIALOGS || dialog[at] == d + 1)
                    return Refuse(where, i, "next dialog");
            if (!CheckAction(ReadGoalAction(dialog + DIALOG_ACTION), players, why))
                return Refuse(where, i, "dialog " + std::to_string(d + 1) + ": " + why);
        }
    }
    return true;
}

// One step for one player: each open goal is evaluated and, if it stays pending, its countdown
// falls by one. The call returns after the first finished goal that is not a free one, leaving
// later goals for the next call. True means that the player was handed over by its own goal and
// the list must not be used further.
bool MissionTimerDialog(std::uint8_t p)
{
    TStrateg* s = Player(p);
    if (s == nullptr)
        return false;
    if (IsLocal(p))
        ++g_MissionTime;
    for (std::size_t i = 0; i < PlayerGoalCount(*s); ++i) {
        TGoalRecord g(PlayerGoal(*s, i));
        if (g.U8(GOAL_DONE) != 0 || g.U8(GOAL_PREREQUISITE_COUNT) != 0 || g.U8(GOAL_STAGE) > s->MissionStage)
            continue;
        // Without a time limit this kind may not end the game by itself, so its end flags are
        // cleared; it then counts as free and the loop can go on past it.
        if (g.U16(GOAL_KIND) == GOAL_KIND_NO_ENEMY && g.U32(GOAL_TIME_LIMIT) == 0) {
            g.SetU8(GOAL_VICTORY, 0);
            g.SetU8(GOAL_DEFEAT, 0);
        }
        TGoalState state = Evaluate(p, *s, g);
        if (state == TGoalState::Skipped)
            continue;
        if (state == TGoalState::Failed) {
            // A limit of 0 would leave the loop body before the outcome is applied. Limit 1 with
            // countdown 0 sends the failed goal straight to the time-out branch below, in this
            // same call.
            g.SetU32(GOAL_TIME_LIMIT, 1);
            g.SetCountdown(0);
            state = TGoalState::Pending;
        }
        if (state == TGoalState::Reached) {
            if (CompleteMissionGoal(p, i))
                return true;
            // The action may have handed another player over; this player's list stays.
            TGoalRecord again(PlayerGoal(*s, i));
            again.SetU8(GOAL_DONE, 1);
            if (FreeKindZero(again))
                continue;
            return false;
        }
        const std::uint32_t limit = g.U32(GOAL_TIME_LIMIT);
        if (limit == 0)
            continue;
        const bool victory = g.U8(GOAL_VICTORY) != 0;
        const bool defeat = g.U8(GOAL_DEFEAT) != 0;
        if (g.Countdown() > 0) {
            // Lowered before the text is built, so a limit of 10 first shows 9. The call that
            // brings it to 0 only counts; the time-out outcome follows on the next call.
            g.SetCountdown(g.Countdown() - 1);
            if ((victory || defeat) && IsLocal(p)) {
                const std::u16string text = std::u16string(GetResString(u"IDS_TIMER")) +
                                            Number(static_cast<std::uint32_t>(g.Countdown())) +
                                            std::u16string(GetResString(u"IDS_FROM")) + Number(limit);
                PostWorldEvent({.kind = TWorldEventKind::MissionTimer, .text = text});
            }
            continue;
        }
        // The time ran out.
        if (victory) {
            if (IsLocal(p))
                ShowGoalText(g.Text(GOAL_TIMEOUT_TEXT), 1);
            SetResult(p, DEFEAT_RESULT_WON, kSoundVictory);
        } else if (defeat) {
            if (IsLocal(p))
                ShowGoalText(g.Text(GOAL_REACHED_TEXT), 1);
            SetResult(p, DEFEAT_RESULT_LOST, kSoundDefeat);
        } else {
            if (IsLocal(p))
                ShowGoalText(g.Text(GOAL_TIMEOUT_TEXT), 0);
            ExecuteMissionAction(p, g.Action());
        }
        // The action may have emptied the list, in which case there is no record left to mark. A
        // goal that ran out of time is marked done without CompleteMissionGoal, so it neither
        // advances the stage nor frees goals that wait for it.
        TGoalRecord again(PlayerGoal(*s, i));
        if (again.Bytes() == nullptr)
            return false;
        again.SetU8(GOAL_DONE, 1);
        if (!FreeKindZero(again))
            return false;
    }
    return false;
}

// Carries out everything a reached goal causes, except setting its done mark, which
// MissionTimerDialog does after the return. True is returned only when the goal's action hands
// over this same player.
bool CompleteMissionGoal(std::uint8_t p, std::size_t goal)
{
    TStrateg* s = Player(p);
    if (s == nullptr || PlayerGoal(*s, goal) == nullptr)
        return false;
    TGoalRecord g(PlayerGoal(*s, goal));
    // Every machine marks the dialog as waiting; only the player's own machine shows it.
    g.SetU8(GOAL_OPEN_DIALOG, g.Dialog(0)[DIALOG_PRESENT] != 0 ? 1 : 0);
    if (IsLocal(p))
        ShowDialog(p, goal, 0);
    const bool victory = g.U8(GOAL_VICTORY) != 0;
    const bool defeat = g.U8(GOAL_DEFEAT) != 0;
    const int endFlag = victory || defeat ? 1 : 0;
    // Set before the action, so the result also stands when the hand-over below returns ahead of
    // SetResult. Defeat wins if both flags are set.
    if (IsLocal(p)) {
        if (defeat)
            DefeatServices().setGameResult(DEFEAT_RESULT_LOST);
        else if (victory)
            DefeatServices().setGameResult(DEFEAT_RESULT_WON);
        ShowGoalText(g.Text(GOAL_REACHED_TEXT), endFlag);
    }
    const TGoalAction action = g.Action();
    // The player gives itself up, so nothing after the action may rely on its list. A player
    // already dead has nothing to hand over and the action is left out.
    if (action.kind == ACTION_HAND_OVER && action.value[0] == p) {
        if (!Alive(p))
            return true;
        ExecuteMissionAction(p, action);
        return true;
    }
    ExecuteMissionAction(p, action);
    if (defeat)
        SetResult(p, DEFEAT_RESULT_LOST, kSoundDefeat);
    else if (victory)
        SetResult(p, DEFEAT_RESULT_WON, kSoundVictory);

    // The action may have changed the list's owner; read the goal again.
    s = Player(p);
    if (s == nullptr || PlayerGoal(*s, goal) == nullptr)
        return false;
    g = TGoalRecord(PlayerGoal(*s, goal));
    const std::uint8_t stage = g.U8(GOAL_STAGE);
    const std::uint8_t before = s->MissionStage;
    if (g.U8(GOAL_ADVANCES_STAGE) != 0 && s->MissionStage <= stage)
        s->MissionStage = static_cast<std::uint8_t>(stage + 1);
    // The finished goal is counted too, so 1 means it is alone in its stage, and the stage then
    // advances even without the flag.
    std::size_t sameStage = 0;
    for (std::size_t i = 0; i < PlayerGoalCount(*s); ++i)
        if (TGoalRecord(PlayerGoal(*s, i)).U8(GOAL_STAGE) == stage)
            ++sameStage;
    if (sameStage == 1)
        s->MissionStage = static_cast<std::uint8_t>(stage + 1);
    // Opens the goals of the new stage that wait for nothing. The finished goal is excluded by
    // index because its done mark is not set yet. Goals with prerequisites are left to the loop
    // below, so no goal is opened twice.
    if (s->MissionStage > before)
        for (std::size_t i = 0; i < PlayerGoalCount(*s); ++i) {
            TGoalRecord h(PlayerGoal(*s, i));
            if (i != goal && h.U8(GOAL_DONE) == 0 && h.U8(GOAL_PREREQUISITE_COUNT) == 0 &&
                h.U8(GOAL_STAGE) == s->MissionStage)
                OpenGoal(p, h);
        }
    // Turns the number counted from 1 into the index that prerequisites hold. A number of 0 wraps
    // to 255, which no index in a checked list of at most 255 goals can equal.
    const std::uint8_t number = static_cast<std::uint8_t>(g.U8(GOAL_NUMBER) - 1);
    for (std::size_t i = 0; i < PlayerGoalCount(*s); ++i) {
        TGoalRecord h(PlayerGoal(*s, i));
        std::uint8_t count = std::min<std::uint8_t>(h.U8(GOAL_PREREQUISITE_COUNT), GOAL_MAX_PREREQUISITES);
        if (count == 0)
            continue;
        std::uint8_t kept = 0;
        // Closes the gap in place: prerequisites 4, 2, 7 with index 2 finished become 4, 7 and a
        // zero, count 2. Writing over the array while reading is sound because kept does not run
        // ahead of k.
        for (std::uint8_t k = 0; k < count; ++k) {
            const std::uint8_t value = h.U8(GOAL_PREREQUISITES + k);
            if (value != number)
                h.SetU8(GOAL_PREREQUISITES + kept++, value);
        }
        for (std::uint8_t k = kept; k < count; ++k)
            h.SetU8(GOAL_PREREQUISITES + k, 0);
        h.SetU8(GOAL_PREREQUISITE_COUNT, kept);
        // The stage must be settled by now: a goal whose last prerequisite falls opens only if its
        // stage has been reached.
        if (kept == 0 && h.U8(GOAL_STAGE) <= s->MissionStage && h.U8(GOAL_DONE) == 0)
            OpenGoal(p, h);
    }
    return false;
}

// Changes to the simulation are made on every machine that runs the call, while the fog, area and
// view cases post events for the local player only. An unknown kind does nothing.
void ExecuteMissionAction(std::uint8_t p, const TGoalAction& a)
{
    TStrateg* s = Player(p);
    static constexpr std::uint8_t kOrder[5] = {RESOURCE_GOLD, RESOURCE_FOOD, RESOURCE_WOOD, RESOURCE_IRON,
                                               RESOURCE_OIL};
    switch (a.kind) {
    case ACTION_PRODUCTION_LIST: {
        if (s == nullptr || s->Nation >= HOUSE_SIDES || a.w >= HOUSE_TYPES_PER_SIDE)
            return;
        // The list belongs to the nation's building type and not to the player, so the change
        // reaches other players of that nation.
        std::uint16_t* list = HouseType(s->Nation, a.w).m_Units;
        const int values = std::clamp(a.value[0], 0, 4);
        for (int v = 1; v <= values; ++v) {
            const auto type = static_cast<std::uint16_t>(a.value[v]);
            // A type already in the list is not added again, so repeating the action leaves the
            // list as it was.
            if (std::find(list, list + HOUSE_LIST_SIZE, type) != list + HOUSE_LIST_SIZE)
                continue;
            for (int slot = 0; slot < HOUSE_LIST_SIZE; ++slot)
                if (list[slot] == HOUSE_LIST_END) {
                    // The new type replaces the end mark, which moves one slot on: 3, 9, end
                    // becomes 3, 9, 5, end. In the last slot there is no room for a mark, so
                    // readers must also stop at HOUSE_LIST_SIZE; once no mark is left, further
                    // types are dropped.
                    list[slot] = type;
                    if (slot + 1 < HOUSE_LIST_SIZE)
                        list[slot + 1] = HOUSE_LIST_END;
                    break;
                }
        }
        return;
    }
    case ACTION_ADD_RESOURCES:
    case ACTION_TAKE_RESOURCES:
        if (s == nullptr)
            return;
        // The values come as gold, food, wood, iron, oil, which kOrder maps to the resource
        // indexes. Taking has no lower bound: 100 taken from 30 leaves -70. The cast comes before
        // the minus, so the lowest integer does not overflow.
        for (int k = 0; k < 5; ++k)
            s->Res[kOrder[k]].spendable += a.kind == ACTION_ADD_RESOURCES ? a.value[k] : -static_cast<double>(a.value[k]);
        return;
    case ACTION_ADD_RESOURCES_F:
        if (s == nullptr)
            return;
        // The sum is made in float, so large stocks lose their low digits: 16777217 with 0 added
        // becomes 16777216. Keep the casts, as every machine must arrive at the same amount.
        for (int k = 0; k < 5; ++k)
            s->Res[kOrder[k]].spendable = static_cast<double>(static_cast<float>(s->Res[kOrder[k]].spendable) + a.real[k]);
        return;
    case ACTION_FOG_OFF:
        // What a machine shows is its own player's: the other machines keep their fog.
        if (IsLocal(p))
            PostWorldEvent({.kind = TWorldEventKind::MissionFogOff});
        return;
    case ACTION_SHOW_AREA: {
        if (!IsLocal(p))
            return;
        // Values 0 to 3 are two opposite corners. From 10, 20 to 30, 60 the halves are 10 and 20,
        // the centre is 20, 40 and the event's value is 20, the larger half.
        const std::int32_t hx = (a.value[2] - a.value[0]) / 2;
        const std::int32_t hy = (a.value[3] - a.value[1]) / 2;
        const std::int32_t cx = a.value[0] + hx, cy = a.value[1] + hy;
        // The view that shows the area is the interface's to place: only it knows the view's size.
        PostWorldEvent({.kind = TWorldEventKind::MissionShowArea, .x = cx, .y = cy, .value = std::max(hx, hy)});
        return;
    }
    case ACTION_HAND_OVER:
        // Tested at full width before the cast to a byte; otherwise 256 would turn into player 0.
        if (a.value[0] >= 0 && Alive(static_cast<std::uint32_t>(a.value[0])))
            HandOverPlayer(static_cast<std::uint8_t>(a.value[0]), static_cast<std::uint8_t>(a.w), a.value[1] != 0,
                           a.value[2] != 0, a.value[3] != 0);
        return;
    case ACTION_VIEW: {
        if (!IsLocal(p))
            return;
        std::int32_t x = a.value[0], y = a.value[1];
        // An even coordinate moves down to the odd one below: 10 becomes 9, while 11 stays.
        if (x % 2 == 0)
            --x;
        if (y % 2 == 0)
            --y;
        PostWorldEvent({.kind = TWorldEventKind::MissionView, .x = x, .y = y});
        return;
    }
    case ACTION_WAR_TEMPLATE:
        // The target is the player in w, who need not be the goal's owner.
        if (TStrateg* t = Player(a.w); t != nullptr && t->Dead == 0) {
            t->WarTemplate = static_cast<std::uint8_t>(a.value[0]);
            // The group manager holds its own copy of the template, so both must be set or they
            // would disagree.
            if (t->GroupManager)
                t->GroupManager->WarTemplate = static_cast<std::uint8_t>(a.value[0]);
        }
        return;
    default:
        return;
    }
}

// Does nothing unless both players are alive and differ, so a repeated hand-over cannot add the
// same resources twice once the loser is dead.
void HandOverPlayer(std::uint8_t loser, std::uint8_t receiver, bool houses, bool units, bool resources)
{
    if (loser == receiver || !Alive(loser) || !Alive(receiver))
        return;
    TStrateg* from = g_Strateg[loser];
    TStrateg* to = g_Strateg[receiver];
    TMissionGoalServices& svc = MissionGoalServices();
    if (resources)
        for (int k = 0; k < STRATEG_RESOURCES; ++k) {
            // Spendable and recorded amounts move together, so the receiver's two figures keep
            // their relation. The loser's own amounts are not cleared.
            to->Res[k].spendable += from->Res[k].spendable;
            to->Res[k].recorded += from->Res[k].recorded;
        }
    if (units)
        svc.sendUnits(loser, receiver);
    if (houses)
        svc.sendHouses(loser, receiver);
    // Comes last, so units and houses are passed on while the loser still counts as alive.
    svc.playerDead(loser);
}

void ResetPlayersForGame()
{
    for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
        TStrateg* s = g_Strateg[p];
        if (s == nullptr)
            continue;
        for (std::size_t i = 0; i < PlayerGoalCount(*s); ++i) {
            TGoalRecord g(PlayerGoal(*s, i));
            // Only a reached goal has a dialog waiting: whatever a file holds there for the others
            // is no answerable question.
            if (g.U8(GOAL_DONE) == 0)
                g.SetU8(GOAL_OPEN_DIALOG, 0);
            // Tested goal by goal in list order; opening shows the start text to the local player
            // and starts a countdown that is not yet running.
            if (OpensNow(g, *s))
                OpenGoal(p, g);
        }
    }
}

// Count and bytes are cleared together. Pointers and views taken from the list before this call
// are invalid afterwards.
void ResetPlayerMission(std::uint8_t player)
{
    if (player >= g_wNumPlayer || player >= 8 || g_Strateg[player] == nullptr)
        return;
    g_Strateg[player]->ConditionCount = 0;
    g_Strateg[player]->Conditions.clear();
}

// Accepts an answer only for the dialog the goal is waiting on. Numbers out of range are reported
// as an error; an answer that comes late or twice is turned down quietly, since the waiting mark
// has moved on by then.
bool AnswerMissionDialog(std::uint8_t p, std::uint32_t goal, std::uint32_t dialog, std::uint32_t answer)
{
    TStrateg* s = Player(p);
    if (s == nullptr || goal >= PlayerGoalCount(*s) || dialog >= GOAL_MAX_DIALOGS || (answer != 1 && answer != 2)) {
        ReportError("AnswerMissionDialog: no such dialog or answer");
        return false;
    }
    TGoalRecord g(PlayerGoal(*s, goal));
    const std::uint8_t* record = g.Dialog(dialog);
    // The mark is the dialog's index plus 1, so 0 can mean that none is waiting.
    if (g.U8(GOAL_OPEN_DIALOG) != dialog + 1 || record[DIALOG_PRESENT] == 0)
        return false;
    const std::uint8_t picture = record[answer == 1 ? DIALOG_ANSWER1_PICTURE : DIALOG_ANSWER2_PICTURE];
    // Picture 0 means that the dialog does not offer this answer.
    if (picture == 0 || picture > DIALOG_ANSWER_PICTURES)
        return false;
    const std::uint8_t next = record[answer == 1 ? DIALOG_ANSWER1_NEXT : DIALOG_ANSWER2_NEXT];
    // Copied out before it runs, because the action may clear the list that the record lies in.
    // Both answers run the same action; they differ only in the dialog that follows.
    const TGoalAction action = ReadGoalAction(record + DIALOG_ACTION);
    // Next dialogs are counted from 1: 3 means index 2. If the dialog named is not present, the
    // chain ends here.
    const bool opensNext = next != 0 && next <= GOAL_MAX_DIALOGS && next != dialog + 1 &&
                           g.Dialog(next - 1u)[DIALOG_PRESENT] != 0;
    // The waiting mark moves before the action runs: a hand-over may end the player.
    g.SetU8(GOAL_OPEN_DIALOG, opensNext ? next : 0);
    ExecuteMissionAction(p, action);
    if (opensNext && IsLocal(p))
        ShowDialog(p, goal, next - 1u);
    return true;
}

// Bits are added to those already set, so several events can wait side by side; a missing player
// is ignored.
void RaiseMissionEvent(std::uint8_t player, std::uint8_t event)
{
    if (TStrateg* s = Player(player))
        s->MissionEvents |= event;
}

// Scans at most 7 columns by 13 rows, 91 cells, and stops at the first living unit of the player.
// A point far outside the map gives an empty range and false.
bool PlayerUnitNear(std::uint8_t player, std::int32_t x, std::int32_t y)
{
    if (g_pUnitsMap == nullptr || g_MapWidth == 0 || g_MapHeight == 0)
        return false;
    // The square is held to the map: a point near an edge scans only the cells that exist.
    const std::int32_t x0 = std::max(0, x - kNearColumns), x1 = std::min<std::int32_t>(g_MapWidth - 1, x + kNearColumns);
    const std::int32_t y0 = std::max(0, y - kNearRows), y1 = std::min<std::int32_t>(g_MapHeight - 1, y + kNearRows);
    for (std::int32_t cy = y0; cy <= y1; ++cy)
        for (std::int32_t cx = x0; cx <= x1; ++cx) {
            TUnit** list = g_pUnitsMap[CellIndex(cx, cy)];
            // A cell's list ends at the first null or at its capacity, and an empty cell may have
            // no list at all, so all three tests are needed before the entry is read.
            for (int k = 0; list != nullptr && k < kCellUnitCapacity && list[k] != nullptr; ++k)
                if (list[k]->Player == player && list[k]->Dead == 0)
                    return true;
        }
    return false;
}

// One shared object, created on first use and returned by reference, so what is bound through one
// call is seen by all later ones.
TMissionGoalServices& MissionGoalServices()
{
    // Bound by the game's wiring at start-up.
    static TMissionGoalServices services;
    return services;
}

