/*
 * Switches a unit from one posture to another. The entry functions read the current NumWork, ask
 * HasAnimation what the unit's type can show, and then either change NumWork at once or enter a
 * transition and leave the wanted code in NextWork. That pending code is meant to be taken up when
 * the running animation ends, so whoever drives the animation clock must look at it. Aiming and
 * firing share HaltUnit as their last fallback, and HaltUnit may in turn begin a turn through
 * StartTurn.
 */
#include "world/combat/work_states.h"

#include <initializer_list>

#include "world/movement/directions.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"

namespace {

constexpr float kStandingSpeed = 0.1f;

bool IsOneOf(std::uint8_t v, std::initializer_list<std::uint8_t> set)
{
    for (std::uint8_t s : set)
        if (s == v)
            return true;
    return false;
}

// A new animation always starts at its first frame: the old frame number may lie beyond the new
// animation's frames.
void Enter(TUnit* unit, std::uint8_t numWork)
{
    unit->NumWork = numWork;
    unit->NumSprite = 0.0f;
}

// The walking code a moving animation 2, 20 or 21 keeps while the unit fires: 21 where the type
// has it, else 14.
std::uint8_t FiringWalk(const TUnit* unit)
{
    // Only 2, 20 and 21 can lead to 21: a unit walking in code 8 goes to 14 even where its type
    // has 21.
    return IsOneOf(unit->NumWork, {ANIM_AIM_MOVING, ANIM_AIM_MOVING_ALT, ANIM_WALK_UPRIGHT_ALT})
                   && HasAnimation(unit, ANIM_WALK_UPRIGHT_ALT)
               ? ANIM_WALK_UPRIGHT_ALT
               : ANIM_WALK_UPRIGHT;
}

// A walking unit keeps walking and a unit in a transition finishes it; the firing code waits as
// the pending one. false for any other posture.
bool DeferFiring(TUnit* unit, std::uint8_t firing)
{
    if (IsMovingAnimation(unit->NumWork))
        Enter(unit, FiringWalk(unit));
    else if (unit->NumWork != ANIM_AIM_TO_TURN && unit->NumWork != ANIM_FIRE_TO_TURN)
        return false;
    // Replaces whatever was pending, so a turn or a walk waiting behind the transition gives way
    // to the firing.
    unit->NextWork = firing;
    return true;
}

} // namespace

bool IsMovingAnimation(std::uint8_t numWork)
{
    // UNIT_WALK (0) is not in this set, so DeferFiring answers false for it and the firing starts
    // without waiting.
    return IsOneOf(numWork, {ANIM_STAND, ANIM_AIM_MOVING, ANIM_WALK_LOW, ANIM_WALK_UPRIGHT, ANIM_AIM_MOVING_ALT,
                             ANIM_WALK_UPRIGHT_ALT});
}

bool IsAimingAnimation(std::uint8_t numWork)
{
    // Codes 2, 20 and 21 are in the moving set too: a unit can aim while it walks, and
    // EnterAimWork leaves such a unit's animation alone.
    return IsOneOf(numWork, {ANIM_AIM, ANIM_AIM_ALT, ANIM_AIM_MOVING, ANIM_AIM_MOVING_ALT, ANIM_WALK_UPRIGHT_ALT});
}

bool HasAnimation(const TUnit* unit, std::uint8_t code)
{
    // The range test stands before the table read, so a code past the table answers false. A null
    // Basic does too, which sends the callers down to their fallbacks.
    return unit->Basic != nullptr && code < UNIT_COUNT_WORK && unit->Basic->AnimationSize[code] != 0;
}

void HaltUnit(TUnit* unit)
{
    if (unit == nullptr)
        return;
    unit->Halted = 1;
    unit->StopAtEnd = 0;
    unit->NumWork = unit->Upright != 0 ? ANIM_STAND_UPRIGHT : ANIM_STAND;
    // The unit owns its path array. Pointer, length and index are reset together, so that no later
    // step reads the freed cells and a second halt deletes nothing.
    delete[] unit->Path;
    unit->Path = nullptr;
    unit->PathLength = 0;
    unit->PathIndex = -1;
    // With step point and goal pulled onto the unit, nothing is left to walk toward and the
    // distance to the goal is 0.
    unit->StepX = unit->GoalX = unit->X;
    unit->StepY = unit->GoalY = unit->Y;
    unit->VX = unit->VY = 0.0f;
    unit->NumSprite = 0.0f;
    // This comes last because StartTurn reads NumWork: from the standing code set above the turn
    // starts directly, without an aiming or firing transition.
    if (unit->FaceOrient != UNIT_NO_FACE && unit->FaceOrient != static_cast<std::uint8_t>(unit->Orient)) {
        unit->WantedOrient = unit->FaceOrient;
        StartTurn(unit);
    }
}

void StartTurn(TUnit* unit)
{
    if (unit == nullptr || (unit->Basic != nullptr && unit->Basic->IsShipUnit())
        || unit->WantedOrient == static_cast<std::uint8_t>(unit->Orient) || unit->NumWork == ANIM_TURN)
        return;
    // Marks the turn as pending only when nothing else waits. A type with code 19 that turns out
    // of 6 ends up with NumWork 19 and NextWork 5; a code already waiting is kept.
    if (unit->NextWork == UNIT_NO_NEXT_WORK)
        unit->NextWork = ANIM_TURN;
    // Aiming and firing postures first pass through their transition; the turn follows it.
    if (unit->NumWork == ANIM_AIM && HasAnimation(unit, ANIM_AIM_TO_TURN)) {
        Enter(unit, ANIM_AIM_TO_TURN);
        return;
    }
    if (unit->NumWork == ANIM_FIRE && HasAnimation(unit, ANIM_FIRE_TO_TURN)) {
        Enter(unit, ANIM_FIRE_TO_TURN);
        return;
    }
    // A transition under way runs to its end.
    if (unit->NumWork == ANIM_FIRE_TO_TURN || unit->NumWork == ANIM_AIM_TO_TURN)
        return;
    unit->NumWork = ANIM_TURN;
    // The turn has begun, so its own marker must not start a second one. Another pending code
    // stays and follows the turn.
    if (unit->NextWork == ANIM_TURN)
        unit->NextWork = UNIT_NO_NEXT_WORK;
    unit->NumSprite = 0.0f;
}

void EnterAimWork(TUnit* unit)
{
    if (unit == nullptr)
        return;
    const std::uint8_t w = unit->NumWork;
    if (IsAimingAnimation(w)) {
        // Already aiming.
    } else if (w == ANIM_FIRE && HasAnimation(unit, ANIM_FIRE_TO_TURN)) {
        Enter(unit, ANIM_FIRE_TO_TURN);
        unit->NextWork = ANIM_AIM_ALT;
    } else if (w == ANIM_STAND || w == ANIM_WALK_LOW || w == ANIM_WALK_UPRIGHT) {
        Enter(unit, HasAnimation(unit, ANIM_AIM_MOVING_ALT) ? ANIM_AIM_MOVING_ALT
                    : HasAnimation(unit, ANIM_AIM_MOVING)   ? ANIM_AIM_MOVING
                                                            : ANIM_STAND);
    } else if (w == ANIM_AIM_TO_TURN || w == ANIM_FIRE_TO_TURN) {
        // The transition keeps its frame; only what follows it changes.
        unit->NextWork = ANIM_AIM_ALT;
    } else if (unit->Type == 23 && w == ANIM_STAND_UPRIGHT) {
        // Taken before the general order below, which would prefer 18 to 6.
        Enter(unit, ANIM_AIM);
    } else if (HasAnimation(unit, ANIM_AIM_ALT)) {
        Enter(unit, ANIM_AIM_ALT);
    } else if (HasAnimation(unit, ANIM_AIM)) {
        Enter(unit, ANIM_AIM);
    } else {
        HaltUnit(unit);
    }
    // The posture to come back to after the turn; kept only when the unit really turns.
    const bool noneWaiting = unit->NextWork == UNIT_NO_NEXT_WORK;
    // Sampled before the turn is asked for, so a code that one of the branches above left waiting
    // is neither overwritten here nor cleared below.
    if (noneWaiting)
        unit->NextWork = unit->NumWork;
    SetOrientToAttackTarget(unit);
    // A unit that entered 18 and already faces its target had 18 stored as pending; without this
    // reset it would keep a pending code with no turn to follow.
    if (noneWaiting && unit->WantedOrient == static_cast<std::uint8_t>(unit->Orient))
        unit->NextWork = UNIT_NO_NEXT_WORK;
}

void EnterFireWork(TUnit* unit)
{
    if (unit == nullptr)
        return;
    const std::uint8_t w = unit->NumWork;
    // Repeated calls leave a running firing animation at its frame.
    if (w == ANIM_FIRE || w == ANIM_FIRE_ALT)
        return;
    if (w == ANIM_AIM && HasAnimation(unit, ANIM_AIM_TO_TURN)) {
        Enter(unit, ANIM_AIM_TO_TURN);
        unit->NextWork = ANIM_FIRE_ALT;
        return;
    }
    if (DeferFiring(unit, ANIM_FIRE_ALT))
        return;
    if (HasAnimation(unit, ANIM_FIRE_ALT))
        Enter(unit, ANIM_FIRE_ALT);
    else if (HasAnimation(unit, ANIM_FIRE))
        Enter(unit, ANIM_FIRE);
    else
        HaltUnit(unit);
}

void EnterPointFireWork(TUnit* unit, float x, float y)
{
    if (unit == nullptr || !HasAnimation(unit, ANIM_POINT_FIRE))
        return;
    // The point is stored before the posture is looked at, so a unit already in 22 gets the new
    // point without restarting its animation.
    unit->TargetX = x;
    unit->TargetY = y;
    const std::uint8_t w = unit->NumWork;
    if (w == ANIM_POINT_FIRE)
        return;
    if (w == ANIM_FIRE && HasAnimation(unit, ANIM_FIRE_TO_TURN)) {
        Enter(unit, ANIM_FIRE_TO_TURN);
        unit->NextWork = ANIM_POINT_FIRE;
    } else if (!DeferFiring(unit, ANIM_POINT_FIRE)) {
        Enter(unit, ANIM_POINT_FIRE);
    }
}

void SetMoveWork(TUnit* unit)
{
    if (unit == nullptr || unit->Basic == nullptr || unit->Basic->Speed <= kStandingSpeed)
        return;
    const std::uint8_t w = unit->NumWork;
    if (unit->Upright == 0) {
        const std::uint8_t walk = HasAnimation(unit, ANIM_WALK_LOW) ? ANIM_WALK_LOW : ANIM_STAND;
        // Code 1 doubles as a walking code while Upright is clear, so there is nothing to change.
        if (w == ANIM_STAND)
            return;
        if (IsOneOf(w, {ANIM_AIM_MOVING, ANIM_AIM_MOVING_ALT, ANIM_WALK_UPRIGHT_ALT})) {
            // A unit in 2 goes to 21 where the type has it, else to 1. One already in 21 is not
            // entered again and keeps its frame.
            const std::uint8_t to = HasAnimation(unit, ANIM_WALK_UPRIGHT_ALT) ? ANIM_WALK_UPRIGHT_ALT : ANIM_STAND;
            if (to != w)
                Enter(unit, to);
        } else if (w == ANIM_WALK_LOW || w == ANIM_WALK_UPRIGHT) {
            Enter(unit, ANIM_STAND);
        } else if (w == ANIM_AIM && HasAnimation(unit, ANIM_AIM_TO_TURN)) {
            Enter(unit, ANIM_AIM_TO_TURN);
            unit->NextWork = walk;
        } else if (w == ANIM_FIRE && HasAnimation(unit, ANIM_FIRE_TO_TURN)) {
            Enter(unit, ANIM_FIRE_TO_TURN);
            unit->NextWork = walk;
        } else {
            Enter(unit, walk);
        }
        return;
    }
    if (w == UNIT_WALK)
        return;
    if (IsOneOf(w, {ANIM_AIM_MOVING_ALT, ANIM_WALK_LOW, ANIM_WALK_UPRIGHT_ALT, ANIM_WALK_UPRIGHT})) {
        // The moving animation is not cut; the plain walk waits behind it.
        unit->NextWork = UNIT_WALK;
    } else if (w == ANIM_AIM_MOVING && HasAnimation(unit, ANIM_WALK_UPRIGHT_ALT)) {
        Enter(unit, ANIM_WALK_UPRIGHT_ALT);
        unit->NextWork = UNIT_WALK;
    } else if (w == ANIM_AIM_MOVING || w == ANIM_STAND) {
        if (HasAnimation(unit, ANIM_WALK_UPRIGHT)) {
            Enter(unit, ANIM_WALK_UPRIGHT);
            unit->NextWork = UNIT_WALK;
        } else {
            Enter(unit, UNIT_WALK);
        }
    } else if (w == ANIM_AIM && HasAnimation(unit, ANIM_AIM_TO_TURN)) {
        Enter(unit, ANIM_AIM_TO_TURN);
        unit->NextWork = UNIT_WALK;
    } else if (w == ANIM_FIRE && HasAnimation(unit, ANIM_FIRE_TO_TURN)) {
        Enter(unit, ANIM_FIRE_TO_TURN);
        unit->NextWork = UNIT_WALK;
    } else if (w == ANIM_TURN) {
        // The turn finishes first, and walking replaces whatever was to follow it.
        unit->NextWork = UNIT_WALK;
    } else {
        Enter(unit, UNIT_WALK);
        unit->NextWork = UNIT_WALK;
    }
}
