#include "world/movement/house_moves.h"

#include "world/combat/unit_events.h"
#include "world/combat/unit_queries.h"
#include "world/combat/work_states.h"
#include "world/movement/directions.h"
#include "world/movement/path_follow.h"
#include "world/units/house.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

bool MayPushUnit(const TUnit* unit)
{
    return unit != nullptr && unit->Dead == 0 && (unit->Basic == nullptr || !unit->Basic->IsShipUnit());
}

void PushUnitOutOfHouse(TUnit* unit, const THouse* house, float x, float y)
{
    if (unit == nullptr || house == nullptr || unit->Dead != 0 || unit->Work == STAY_IN_HOUSE ||
        unit->Work == WORK_UNIT_TRANSPORTED)
        return;
    // A worker on its way to a building site keeps that errand and takes it up again once off the
    // footprint, as a unit a tank pushes aside does: nothing else would send a worker to that site
    // again.
    if (unit->Work == WORK_GO_TO_OBJECT)
        unit->KeepOrder();
    // The unit walks off the new footprint as a unit leaving the building does: its order and path
    // are dropped, and it heads straight for the free point under work 9, which needs no path and
    // ends with the walk.
    ClearUnitTargets(unit);
    DropPath(unit);
    unit->House = const_cast<THouse*>(house);
    unit->Work = UNIT_WORK_LEAVE_HOUSE;
    unit->StepX = unit->GoalX = x;
    unit->StepY = unit->GoalY = y;
    unit->StartX = unit->X;
    unit->StartY = unit->Y;
    unit->Halted = 0;
    SetOrientToUnit(unit);
    SetMoveWork(unit);
    SetVelocityToWaypoint(unit);
}
