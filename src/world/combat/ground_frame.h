#pragma once
// The frame every ground kind shares: the wait step that drives a walking unit's second handler,
// the animation clock (when a frame counts as crossed, the end-of-animation transitions), the path
// stepping and the end of a path, and the small map queries the handlers and the firing code ask.
// The default, tank, flame-thrower, machine-gunner and worker handlers are built on these.
//
// Threads: main thread only, inside the game cycle. Every random decision draws the shared random
// table, so all machines agree.
#include <cstddef>
#include <cstdint>

class TUnit;
class THouse;

// ---- small questions of the handlers ------------------------------------------------------------

// The owner's slot of the per-player type values (0 for nobody's units).
inline std::uint8_t OwnerSlot(const TUnit* unit);
float UnitRange(const TUnit* unit);
inline bool IsLiveUnit(const TUnit* unit);
bool IsLiveHouse(const THouse* house);
inline bool HasUnitPath(const TUnit* unit);

// ---- the wait step -------------------------------------------------------------------------------

// true: the move handler does nothing more this cycle.
inline bool UnitWaitStep(TUnit* unit);
// The unit's second handler (its type's, else its kind's), when it has one.
void CallSecondHandler(TUnit* unit);
// A tank whose wait ran out clears its way and, unless that halts it again, walks on.
void RestartWaitingTank(TUnit* unit);

// ---- the animation clock -------------------------------------------------------------------------

// Frame f counts as crossed in a cycle that starts at frame s and advances by speed when
// s <= f < s + speed.
inline bool FrameCrossed(float start, float speed, float frame)
{
    return start <= frame && frame < start + speed;
}
// The frames of an animation state and its speed (0 for states beyond the type's table).
inline std::uint8_t AnimationFrames(const TUnit* unit, std::uint8_t numWork);
inline float AnimationStep(const TUnit* unit, std::uint8_t numWork);
// The idle fidget is cut at its middle: back to standing upright (start: the frame at the start of
// the cycle).
inline void CutFidgetAtMiddle(TUnit* unit, float start);
// The end of a standing loop: a fidget starts with probability 100 in the table's range, half of
// them (second value below 16384) from the middle. Draws one value, two when a fidget starts.
inline void StandingLoopEnded(TUnit* unit);
// The shared rows of the end-of-animation table (every state but the firing states 2 and 6, which
// each kind ends its own way). false when the row is not one of them (the caller's rows).
inline bool EndOfAnimationShared(TUnit* unit);
// Takes the pending NextWork as the animation ends: 100 gives standing or walking by Halted,
// 0 gives state 1 with the moving work, anything else becomes the state.
void TakeNextWork(TUnit* unit, std::uint8_t whenNone);
// Whether the unit's cell entry is refreshed this cycle (once per 1000 cycles, spread by
// FramePhase).
inline bool IsCellRefreshCycle(const TUnit* unit);

// ---- stopping ------------------------------------------------------------------------------------

// Halts without changing the animation: Halted, path dropped, step and goal at the position,
// velocity 0.
void HaltInPlace(TUnit* unit);
// Halts, takes the aiming work and turns to the point.
void HaltAndAimAt(TUnit* unit, float x, float y);

// ---- path stepping -------------------------------------------------------------------------------

// Whether the unit reaches its step point moving by factor x velocity this cycle; when it does,
// it is put on the point.
bool ReachStepPoint(TUnit* unit, float factor);
void NextPathStep(TUnit* unit);
// One cycle of a second handler: the unit reaches its step point and takes the next path step or
// the end of its path, or moves on by factor x velocity; its cell entry follows.
void WalkTowardStepPoint(TUnit* unit, float factor, void (*nextStep)(TUnit*), void (*pathEnd)(TUnit*));
// One step of a path: the next path cell becomes the step point (a blocked cell recovers the path).
void StepOntoNextPathCell(TUnit* unit);
// The path is used up: the goal's cell is tested and reached (pathEnd) or walked to; an unusable
// goal cell raises the end-of-move event.
void FinishPathAtGoal(TUnit* unit, void (*pathEnd)(TUnit*));
void PathEndDefault(TUnit* unit);
// A path whose next cell is blocked: the move is planned again toward the goal.
void RecoverPath(TUnit* unit);

// ---- map queries ---------------------------------------------------------------------------------

// Calls visit(cell) for each cell of the square block of (2r + 1) rows by (2r + 1) cells centred
// on (x, y): it starts r x 2 rows below, walks north-east within a row and north-west between rows.
template <class F>
void ForEachBlockCell(std::int32_t x, std::int32_t y, std::int32_t r, F&& visit);
// Calls visit(index) for each cell of ForEachBlockCell's block of radius R (1 or 2) that lies
// inside the map, in the same order, with the cell's index (CellIndex).
template <std::int32_t R, class F>
void ForEachBlockCellInMap(std::int32_t x, std::int32_t y, F&& visit);
// The friendly-fire test of a point: false when an own building or an own or friendly unit
// stands near it.
bool ScanMapCells(TUnit* unit, float x, float y);
// true when the object code stands in the unit's cell or the block of the radius around it.
bool CheckUnitCell(TUnit* unit, std::uint16_t code, std::uint8_t radius);
// Whether two players count as friends for the firing tests: equal, non-zero relation bytes
// toward each other or either dead. Nobody (255) is nobody's friend.
bool ArePlayersFriends(std::uint8_t a, std::uint8_t b);

// ---- keyboard actions on the local player's selection ----------------------------------------------

void LocalPlayerUnitsCheck();
void LocalPlayerUnitCheck();

// ---- towers --------------------------------------------------------------------------------------

// Every barrel of every tower of the unit fires.
void FireTowers(TUnit* unit);

// ---- inline bodies -------------------------------------------------------------------------------
// Every walking unit asks these each cycle from the kinds' handlers in other files: as calls they
// cost more than their work. The wait step calls the second handler only for a unit on its way.

#include "core/app_state.h"
#include "core/random_table.h"
#include "world/combat/work_states.h"
#include "world/map/map_grid.h"
#include "world/units/unit.h"

inline std::uint8_t OwnerSlot(const TUnit* unit)
{
    return unit->Player < UNIT_PLAYERS ? unit->Player : 0;
}

inline bool IsLiveUnit(const TUnit* unit)
{
    return unit != nullptr && unit->Dead == 0;
}

inline bool HasUnitPath(const TUnit* unit)
{
    return unit->Path != nullptr && unit->PathLength > 0;
}

inline std::uint8_t AnimationFrames(const TUnit* unit, std::uint8_t numWork)
{
    return numWork < UNIT_COUNT_WORK ? unit->Basic->AnimationSize[numWork] : 0;
}

inline float AnimationStep(const TUnit* unit, std::uint8_t numWork)
{
    return numWork < UNIT_COUNT_WORK ? unit->Basic->AnimationSpeed[numWork] : 0.0f;
}

inline void CutFidgetAtMiddle(TUnit* unit, float start)
{
    constexpr std::uint8_t kAnimIdle = 4;
    if (unit->NumWork != kAnimIdle)
        return;
    const float middle = static_cast<float>(AnimationFrames(unit, kAnimIdle)) * 0.5f;
    if (FrameCrossed(start, AnimationStep(unit, kAnimIdle), middle)) {
        unit->NumWork = ANIM_STAND_UPRIGHT;
        unit->NumSprite = 0.001f;
    }
}

// Out of line: the fidget a standing loop's end seldom starts, and the rows of the end-of-animation
// table other than the standing loop's.
void StartFidget(TUnit* unit);
bool EndOfMovingOrTurningAnimation(TUnit* unit);

// A standing unit ends its loop every cycle or so and seldom fidgets: the draw is made in line,
// and only a fidget calls. Always in line, as the wait step: left to the compiler's choice, the
// default handler called it.
[[gnu::always_inline]] inline void StandingLoopEnded(TUnit* unit)
{
    constexpr std::uint16_t kFidgetChance = 100;
    if (RandomDraw() < kFidgetChance)
        StartFidget(unit);
}

[[gnu::always_inline]] inline bool EndOfAnimationShared(TUnit* unit)
{
    if (unit->NumWork == ANIM_STAND_UPRIGHT) {
        StandingLoopEnded(unit);
        return true;
    }
    return EndOfMovingOrTurningAnimation(unit);
}

inline bool IsCellRefreshCycle(const TUnit* unit)
{
    // g_FrameCounter is the cycle counter in single and network play alike (the network cycle
    // number is copied into it), so every machine refreshes the same units in the same cycle.
    return g_FrameCounter % 1000u == unit->FramePhase;
}

// Always in line: a call left to the compiler's choice stayed a call in the default handler.
[[gnu::always_inline]] inline bool UnitWaitStep(TUnit* unit)
{
    if (unit->Halted == 0) {
        if (unit->NumWork == UNIT_WALK || unit->NumWork == ANIM_STAND)
            CallSecondHandler(unit);
        return false;
    }
    if (unit->NumWork == UNIT_WALK)
        HaltUnit(unit);
    if (unit->Work == WORK_ENTER_HOUSE && unit->KeepWork == 0)
        unit->Work = UNIT_NO_WORK;
    if (unit->WaitCount != 0) {
        --unit->WaitCount;
        if (unit->WaitCount == 0 && unit->Basic != nullptr && unit->Basic->m_Kind == UNIT_KIND_TANK)
            RestartWaitingTank(unit);
        return true;
    }
    return unit->NumWork == ANIM_STAND;
}

// ---- template bodies -----------------------------------------------------------------------------

// The steps of ForEachBlockCell's walk from the centre to each cell of a block of radius 1 or 2,
// for a centre in an even (parity 0) or an odd row, and how far they reach each way.
struct TBlockSteps {
    static constexpr int kMaxCells = 25;
    int count = 0;
    std::int8_t dx[kMaxCells] = {};
    std::int8_t dy[kMaxCells] = {};
    std::int32_t minDx = 0;
    std::int32_t maxDx = 0;
    std::int32_t minDy = 0;
    std::int32_t maxDy = 0;
};
// nullptr for any radius but 1 and 2.
const TBlockSteps* BlockSteps(std::int32_t r, std::int32_t parity);

template <class F>
void ForEachBlockCell(std::int32_t x, std::int32_t y, std::int32_t r, F&& visit)
{
    constexpr std::uint8_t kNorthEast = 1;
    constexpr std::uint8_t kNorthWest = 4;
    constexpr std::uint8_t kSouth = 6;
    plat::Point rowStart{x, y};
    for (std::int32_t i = 0; i < r; ++i)
        rowStart = GetNeighbourPoint(rowStart, kSouth);
    const std::int32_t side = 2 * r + 1;
    for (std::int32_t row = 0; row < side; ++row) {
        plat::Point c = rowStart;
        for (std::int32_t col = 0; col < side; ++col) {
            visit(c);
            c = GetNeighbourPoint(c, kNorthEast);
        }
        rowStart = GetNeighbourPoint(rowStart, kNorthWest);
    }
}

template <std::int32_t R, class F>
void ForEachBlockCellInMap(std::int32_t x, std::int32_t y, F&& visit)
{
    static_assert(R == 1 || R == 2, "the steps are kept for radii 1 and 2");
    // A tank looks at its block every cycle: the cells come from the table of the walk's steps,
    // without the walk's neighbour steps, and only a block that reaches past the map's edge has its
    // cells tested one by one.
    const TBlockSteps& steps = *BlockSteps(R, y & 1);
    const bool inside = x + steps.minDx >= 0 && x + steps.maxDx < g_MapWidth && y + steps.minDy >= 0 &&
                        y + steps.maxDy < g_MapHeight;
    for (int i = 0; i < steps.count; ++i) {
        const plat::Point cell{x + steps.dx[i], y + steps.dy[i]};
        if (inside || CellPointInMap(cell))
            visit(CellIndex(cell.x, cell.y));
    }
}
