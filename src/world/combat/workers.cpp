// Workers: gathering food from crop cells and carrying it to storehouses, raising and repairing
// their player's buildings, digging map works of the trench list, and fighting hand to hand.
// They share the ground frame (wait step, animation clock, stops) with the other ground kinds.
#include "world/combat/workers.h"

#include "core/random_table.h"
#include "world/combat/firing.h"
#include "world/combat/ground_frame.h"
#include "world/combat/house_events.h"
#include "world/combat/unit_behaviour.h"
#include "world/combat/unit_events.h"
#include "world/combat/unit_orders.h"
#include "world/combat/unit_queries.h"
#include "world/combat/work_states.h"
#include "world/map/map_grid.h"
#include "world/map/trenches.h"
#include "world/movement/directions.h"
#include "world/movement/passability.h"
#include "world/movement/path_follow.h"
#include "world/players/economy.h"
#include "world/players/strateg.h"
#include "world/units/building_shapes.h"
#include "world/units/house.h"
#include "world/units/house_behaviour.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Set by the cheat and test switch that finishes every construction at the first labour loop.
// Main thread only; it changes the simulation, so every machine of a game sets it alike.
bool g_InstantBuild = false;

namespace {

constexpr std::uint8_t kAnimIdle = 4;
constexpr std::uint8_t kAnimGather = 10;
constexpr std::uint8_t kAnimLabour = 11;
constexpr std::uint8_t kWorkGather = WORK_OWN_WAY;
constexpr std::uint8_t kWorkDeliver = WORK_WORKER_BUSY;
// WorkObject changes its meaning with the worker's state: the object code while walking to a site,
// the building's index or the map work's code during labour, and the load while gathering. This
// value marks it empty during labour.
constexpr std::uint16_t kNoObject = 65535;
constexpr std::uint16_t kStorehouseA = 15;
constexpr std::uint16_t kStorehouseB = 6;
constexpr float kNoStorehouseBound = 9999999.0f;
constexpr float kCloseReach = 50.0f;
constexpr float kEndMoveDistance = 300.0f;
constexpr std::uint16_t kStopWait = 150;
constexpr std::uint16_t kLookForWorkChance = 70;
constexpr std::uint16_t kFidgetChance = 60;
constexpr std::uint16_t kRepairRadius = 3;

bool IsFacingWanted(const TUnit* u)
{
    return static_cast<std::uint8_t>(u->Orient) == u->WantedOrient;
}

THouse* OwnHouse(const TUnit* u, std::uint32_t index)
{
    // The index is checked against the player's current count on each look-up, since the building
    // may have gone since the labour began.
    if (u->Player >= 8 || g_pHouse[u->Player] == nullptr || index >= NumHouse[u->Player])
        return nullptr;
    return HouseAt(g_pHouse[u->Player], index);
}

// The labour on a building or map work is over: the worker looks for more.
void WorkOver(TUnit* u, THouse* house)
{
    // Cleared before the event, so that a new object the event may store here is not wiped.
    u->WorkObject = kNoObject;
    EventWorkerArrived(u, house);
}

// A worker arrived at the site of its building or map work: labour starts when there is work left.
void BeginWork(TUnit* u, std::uint16_t object)
{
    if (object >= kObjectTrenchListFirst && object <= kObjectTrenchListLast) {
        const TTrenchEntry* e = g_TrenchList.EntryForCode(object);
        // Agrees with the end test in LabourOnMapWork: a countdown of exactly 0 still needs one
        // more loop, below 0 the work is done.
        if (e == nullptr || e->active == 0 || e->countdown < 0.0f) {
            WorkOver(u, nullptr);
            return;
        }
        // HaltUnit sets a standing code and may begin a turn, so the labour animation has to be
        // set after it, not before.
        HaltUnit(u);
        float wx = 0.0f;
        float wy = 0.0f;
        if (CellPointInMap({e->x, e->y}))
            CellCentrePixel({e->x, e->y}, wx, wy);
        SetOrientToPoint(u, wx, wy);
        u->NumWork = kAnimLabour;
        u->NumSprite = 0.0f;
        u->Halted = 1;
        u->WorkObject = object;
        return;
    }
    THouse* h = OwnBuildingNamed(u, object);
    // A finished building is still work while it lacks hit points; the same labour then repairs
    // it.
    if (h == nullptr || h->Destroyed != 0 || (h->IsFinished() && h->HitPoints >= h->MaxHitPoints)) {
        WorkOver(u, h != nullptr && h->Destroyed == 0 ? h : nullptr);
        return;
    }
    HaltUnit(u);
    SetOrientToPoint(u, h->DoorX, h->DoorY);
    u->NumWork = kAnimLabour;
    u->NumSprite = 0.0f;
    u->Halted = 1;
    // From here on WorkObject holds the index in the player's own array, no longer the object
    // code, because LabourOnBuilding looks it up through OwnHouse.
    u->WorkObject = h->Index;
}

void LabourOnMapWork(TUnit* u)
{
    TTrenchEntry* e = g_TrenchList.EntryForCode(u->WorkObject);
    if (e == nullptr || e->active == 0) {
        WorkOver(u, nullptr);
        return;
    }
    // The countdown belongs to the entry, so workers on the same map work shorten it together.
    // From 2 it runs 1, 0, -1, and the third loop finishes the work.
    e->countdown -= 1.0f;
    if (e->countdown < 0.0f) {
        MakePartOfBasicMap({e->x, e->y}, kRepairRadius);
        WorkOver(u, nullptr);
    }
}

void LabourOnBuilding(TUnit* u)
{
    THouse* h = OwnHouse(u, u->WorkObject);
    // A site that was destroyed or taken away leaves no reference behind.
    if (h == nullptr || h->Destroyed != 0 || h->TypeRecord == nullptr) {
        WorkOver(u, nullptr);
        return;
    }
    const THouseType& type = *h->TypeRecord;
    if (h->IsFinished()) {
        if (h->HitPoints < h->MaxHitPoints) {
            // Capped at the maximum. The loop that fills the last hit points still returns here;
            // the worker leaves on the next one, when it finds the building whole.
            h->HitPoints = std::min<float>(h->HitPoints + RepairStep(h->MaxHitPoints, type.m_BuildWork), h->MaxHitPoints);
            return;
        }
        WorkOver(u, h);
        return;
    }
    const std::uint8_t n = type.m_ConstructionPhaseCount;
    const std::uint16_t before = h->BuildWork;
    // BuildWork counts the steps left, and each worker on the site takes one per labour loop.
    h->BuildWork = g_InstantBuild ? 0 : static_cast<std::uint16_t>(before - 1);
    if (h->BuildWork == 0) {
        EventConstructionFinished(u, h);
        return;
    }
    // The picture changes only when a step crosses a phase border. With 4 phases and 100 steps,
    // going from 76 to 75 moves from phase 0 to 1, so phase 1 is shown.
    const std::int32_t oldPhase = ConstructionPhase(n, type.m_BuildWork, before);
    const std::int32_t newPhase = ConstructionPhase(n, type.m_BuildWork, h->BuildWork);
    if (newPhase != oldPhase)
        h->ShowPhase(HOUSE_STATE_CONSTRUCTION, static_cast<std::uint8_t>(oldPhase + 1));
}

void Labour(TUnit* u)
{
    // The map works' code range is tested first; whatever is neither in it nor empty is taken as a
    // building index.
    if (u->WorkObject >= kObjectTrenchListFirst && u->WorkObject <= kObjectTrenchListLast) {
        LabourOnMapWork(u);
        return;
    }
    if (u->WorkObject == kNoObject) {
        StopUnit(u, 1);
        EventUnitEndMove(u);
        return;
    }
    LabourOnBuilding(u);
}

void GatherLoop(TUnit* u)
{
    // While gathering, WorkObject is the load, which grows by one step per animation loop until it
    // reaches kFullLoad.
    u->WorkObject = static_cast<std::uint16_t>(u->WorkObject + kGatherStep);
    if (u->WorkObject < kFullLoad)
        return;
    const float x = u->X;
    const float y = u->Y;
    HaltUnit(u);
    GoToNearestStorehouse(u);
    // Stored after the order to the storehouse, so the crop point stands whatever that order
    // wrote. Deliver sends the worker back to it.
    u->WorkX = x;
    u->WorkY = y;
}

void EndOfWorkerAnimation(TUnit* u)
{
    // Runs once per finished animation, with NumSprite already set to 0 by the caller. Cases that
    // only change NumWork therefore start the new animation at its first frame.
    switch (u->NumWork) {
    case ANIM_STAND_UPRIGHT:
        // The draws come from the simulation's shared random table: adding, dropping or reordering
        // one shifts the draws that follow it.
        if (RandomDraw() < kLookForWorkChance) {
            FindWorkForIdleUnit(u);
            return;
        }
        if (RandomDraw() < kFidgetChance && HasAnimation(u, kAnimIdle)) {
            u->NumWork = kAnimIdle;
            // Half of the fidgets begin at the middle frame: with 12 frames, at 6.0.
            u->NumSprite = (RandomDraw() & 1) != 0 ? static_cast<float>(AnimationFrames(u, kAnimIdle)) * 0.5f : 0.0f;
        }
        return;
    case ANIM_FIRE_TO_TURN:
        if (IsFacingWanted(u)) {
            TakeNextWork(u, u->Halted != 0 ? ANIM_STAND_UPRIGHT : UNIT_WALK);
        } else {
            u->NumWork = ANIM_TURN;
            // A turn now comes between, so the firing is taken up again from 13, which leads into
            // 7.
            if (u->NextWork == ANIM_FIRE)
                u->NextWork = ANIM_FIRE_ALT;
        }
        return;
    case kAnimGather:
        GatherLoop(u);
        return;
    case kAnimLabour:
        Labour(u);
        return;
    case ANIM_FIRE_ALT:
        // Code 13 is only the lead-in: the blow is struck in 7, where MakeMoveKind6 watches for
        // the middle frame.
        u->NumWork = ANIM_FIRE;
        return;
    default:
        EndOfAnimationShared(u);
        return;
    }
}

// Whether the worker may gather in the cell it stands in.
bool CanGatherHere(const TUnit* u)
{
    if (!CellPointInMap({u->MapX, u->MapY}))
        return false;
    const std::size_t poz = CellIndex(u->MapX, u->MapY);
    const std::uint16_t code = g_pObjectMap[poz];
    if (code < kObjectAnimatedFirst || code > kObjectAnimatedLast)
        return false;
    if (!IsLandCellFree(static_cast<std::uint32_t>(poz)))
        return false;
    // A cell without a list counts as empty, and a list ends at its first null or at its capacity.
    TUnit** list = g_pUnitsMap != nullptr ? g_pUnitsMap[poz] : nullptr;
    const float crush = static_cast<float>(u->Basic->CrushSize);
    for (int k = 0; list != nullptr && k < kCellUnitCapacity && list[k] != nullptr; ++k) {
        const TUnit* o = list[k];
        // Only living units that stand halted take up the place; one passing through does not
        // block it.
        if (o == u || o->Dead != 0 || o->Halted == 0)
            continue;
        // Both offsets must be below CrushSize. With a size of 10, a neighbour 9 away on each axis
        // blocks, one 10 away on either axis does not.
        if (std::fabs(o->X - u->X) < crush && std::fabs(o->Y - u->Y) < crush)
            return false;
    }
    return true;
}

void Deliver(TUnit* u)
{
    if (u->Player < 8 && g_Strateg[u->Player] != nullptr) {
        // The amount is fixed per delivery and scaled by the player's factor; the load counted in
        // WorkObject is not read.
        const double v = static_cast<double>(g_GatherFactor[u->Player]) * kDeliveryFood;
        TResourcePair& food = g_Strateg[u->Player]->Res[RESOURCE_FOOD];
        food.recorded += v;
        // Only the spendable part is held at 0 or above: from -5, a delivery of 3 gives 0, while
        // the recorded part rises by the full 3.
        food.spendable = std::max(0.0, food.spendable + v);
        AddExtractedResource(u->Player, RESOURCE_FOOD, v);
    }
    u->WorkObject = 0;
    GoToPoint(u, u->WorkX, u->WorkY, 1);
    // Set after GoToPoint, so this code stands whatever that order left in Work; WorkerPathEnd
    // picks the gathering by it.
    u->Work = kWorkGather;
}

} // namespace

// ---- the figures of the labour ------------------------------------------------------------------

std::int32_t ConstructionPhase(std::uint8_t variants, std::uint16_t buildWork, std::uint16_t stepsLeft)
{
    // A type without variants has no phases to show; its step would divide by zero.
    if (variants == 0)
        return 0;
    const std::int32_t n = variants;
    // Whole-number division: with 3 variants and 100 steps a phase is 33 steps long, so 67 left
    // gives phase 0, 66 gives 1 and 33 gives 2.
    const std::int32_t step = buildWork / n;
    const std::int32_t r = stepsLeft;
    std::int32_t phase = 0;
    if (r <= step)
        phase = n - 1;
    else if (r <= 2 * step)
        phase = n - 2;
    else if (r <= 3 * step)
        phase = n - 3;
    else if (r <= 4 * step)
        phase = n - 4;
    // With few variants the ladder can fall below 0: 2 variants and 101 steps make a step of 50,
    // and 101 left gives 2 - 3 = -1, shown as phase 0.
    return phase < 0 || phase >= n ? 0 : phase;
}

float RepairStep(std::uint16_t maxHitPoints, std::uint16_t buildWork)
{
    // A type without build work repairs by the least step rather than dividing by zero.
    if (buildWork == 0)
        return 1.0f;
    // Half the building's pace: 400 hit points over 100 steps give 2 per loop, so a repair from
    // nothing would take 200 loops. The floor of 1 keeps weak buildings from repairing by
    // fractions.
    return std::max(1.0f, static_cast<float>(maxHitPoints) / static_cast<float>(buildWork) * 0.5f);
}

// ---- the handlers -------------------------------------------------------------------------------

void MakeMoveKind6(TUnit* u)
{
    if (u == nullptr || u->Basic == nullptr)
        return;
    if (UnitWaitStep(u))
        return;
    // A turn or a fidget that ends while the worker is on its way leaves it standing but not
    // halted, where no second handler would ever move it again: it walks on.
    if (u->Halted == 0 && (u->NumWork == ANIM_STAND_UPRIGHT || u->NumWork == ANIM_STAND)) {
        SetMoveWork(u);
        return;
    }
    // A gatherer found standing has lost its crop or its way. Unless KeepWork holds it, the old
    // work is dropped before a new way is sought.
    if (u->Halted != 0 && u->NumWork == ANIM_STAND_UPRIGHT && u->Work == kWorkGather && u->KeepWork == 0) {
        u->Work = UNIT_NO_WORK;
        FindNewWay(u);
        return;
    }
    if (u->NumWork == ANIM_STAND_UPRIGHT) {
        u->StopAtEnd = 0;
        if (u->AttackUnit != nullptr || u->HouseAttack != nullptr) {
            CancelOrderAndStop(u);
            return;
        }
        if (u->Work == kWorkDeliver && u->KeepWork == 0)
            u->Work = UNIT_NO_WORK;
        // The link to a transporter lasts only while the worker is on its way to it and the
        // transporter lives.
        if (u->m_MyFutureTransporter != nullptr &&
            (u->Work != WORK_GO_TO_TRANSPORT || u->m_MyFutureTransporter->Dead != 0)) {
            if (u->Work != WORK_GO_TO_TRANSPORT)
                u->Work = UNIT_NO_WORK;
            u->m_MyFutureTransporter = nullptr;
        }
    }
    if (u->NumWork == ANIM_FIRE && !IsLiveHouse(u->HouseAttack) && !IsLiveUnit(u->AttackUnit)) {
        CancelOrderAndStop(u);
        return;
    }
    // Kept from before the step, because the blow below is found by comparing where the clock
    // stood with where it moved.
    const float start = u->NumSprite;
    CutFidgetAtMiddle(u, start);

    // A blow may change NumWork. Comparing with this copy keeps the end-of-animation step from
    // running on an animation that has only just been entered.
    const std::uint8_t work = u->NumWork;
    const float speed = AnimationStep(u, work);
    u->NumSprite += speed;
    // One blow per loop, at the middle: with 10 frames, a step of 0.5 from 4.6 passes 5.0 and
    // strikes, and the next one from 5.1 does not.
    if (work == ANIM_FIRE && FrameCrossed(start, speed, static_cast<float>(AnimationFrames(u, ANIM_FIRE)) * 0.5f)) {
        if (IsLiveUnit(u->AttackUnit)) {
            SetOrientToPoint(u, u->AttackUnit->X, u->AttackUnit->Y);
            UnitHitNear(u, u->AttackUnit);
        } else if (IsLiveHouse(u->HouseAttack)) {
            UnitHitHouse(u, u->HouseAttack);
        } else {
            CancelOrderAndStop(u);
            return;
        }
    }
    if (u->NumWork == work && u->NumSprite >= static_cast<float>(AnimationFrames(u, work))) {
        // Reset before the handler, so a start frame the handler chooses, such as the fidget's
        // middle, is kept.
        u->NumSprite = 0.0f;
        EndOfWorkerAnimation(u);
    }
    if (IsCellRefreshCycle(u))
        UpdateUnitCellAlt(u);
}

void SecondHandlerKind6(TUnit* u)
{
    if (u == nullptr || u->Basic == nullptr)
        return;
    // Workers walk at full speed in every walking state.
    WalkTowardStepPoint(u, u->SlowCount != 0 ? 0.5f : 1.0f, WorkerNextPathStep, WorkerPathEnd);
}

void GoToNearestStorehouse(TUnit* u)
{
    if (u == nullptr)
        return;
    const THouse* best = nullptr;
    float bestDistance = kNoStorehouseBound;
    if (u->Player < 8 && g_pHouse[u->Player] != nullptr) {
        THouse* const houses = g_pHouse[u->Player];
        // The array holds every index below one it holds: one look-up of the last index bounds the
        // run, instead of one for each of the player's buildings.
        std::uint32_t count = NumHouse[u->Player];
        while (count > 0 && HouseAt(houses, count - 1) == nullptr)
            --count;
        for (std::uint32_t i = 0; i < count; ++i) {
            const THouse* h = &houses[i];
            if (h->Destroyed != 0 || !h->IsFinished() || (h->HouseType != kStorehouseA && h->HouseType != kStorehouseB))
                continue;
            const float d = PixelDistance(u->X, u->Y, h->ExitX, h->ExitY);
            // Strictly nearer, so of two storehouses equally far the one with the lower index
            // wins.
            if (d < bestDistance) {
                bestDistance = d;
                best = h;
            }
        }
    }
    if (best == nullptr) {
        StopUnit(u, 1);
        return;
    }
    GoToPoint(u, best->ExitX, best->ExitY, 1);
    // Written after the order so that WorkerPathEnd finds the delivery code on arrival.
    u->Work = kWorkDeliver;
}

void WorkerNextPathStep(TUnit* u)
{
    if (u->AttackUnit != nullptr) {
        if (u->AttackUnit->Dead != 0) {
            CancelOrderAndStop(u);
            return;
        }
        // On about half of the steps the attack is ordered anew, so the path follows a target that
        // moves; otherwise the worker goes on along the path it has.
        if ((RandomDraw() & 1) != 0) {
            OrderAttackUnit(u, u->AttackUnit, 1);
            return;
        }
    } else if (u->HouseAttack != nullptr && u->HouseAttack->Destroyed != 0) {
        CancelOrderAndStop(u);
        return;
    }
    // Workers walk their whole path: the last cell is the crop or the site itself.
    if (u->PathIndex >= 0 && u->PathIndex < static_cast<std::int32_t>(u->PathLength)) {
        StepOntoNextPathCell(u);
        return;
    }
    // The path has run out. More than 300 pixels short of the goal, the move is given up as ended;
    // at 300 or less the worker finishes it.
    if (PixelDistance(u->X, u->Y, u->GoalX, u->GoalY) > kEndMoveDistance) {
        EventUnitEndMove(u);
        return;
    }
    FinishPathAtGoal(u, WorkerPathEnd);
}

void WorkerPathEnd(TUnit* u)
{
    u->EnteringHouse = 0;
    // The order of the tests is the priority: a building under attack, then a unit in reach, then
    // a requested stop, and the work code last.
    if (u->HouseAttack != nullptr) {
        THouse* h = u->HouseAttack;
        // The building may have fallen during the walk, or the worker may have ended in a cell
        // that does not match it; either way the order is dropped.
        if (h->Destroyed != 0 || !CheckUnitCell(u, PlayerHouseCode(u->PlayerHouseAttack, h->Index), 1)) {
            CancelOrderAndStop(u);
            return;
        }
        HaltInPlace(u);
        EnterFireWork(u);
        SetOrientToPoint(u, h->DoorX, h->DoorY);
        return;
    }
    // A target that is out of reach, or dead, does not end the function: the stop and the work
    // code below still decide.
    if (TUnit* t = u->AttackUnit; IsLiveUnit(t) && PixelDistance(u->X, u->Y, t->X, t->Y) <= kCloseReach &&
                                  HasAnimation(u, ANIM_FIRE) && u->Work != STAY_IN_HOUSE &&
                                  u->Work != WORK_UNIT_TRANSPORTED) {
        HaltInPlace(u);
        EnterFireWork(u);
        u->Halted = 1;
        return;
    }
    // HaltUnit clears the flag, so one request stops the worker once; the wait count is set after
    // the halt.
    if (u->StopAtEnd != 0) {
        HaltUnit(u);
        u->WaitCount = kStopWait;
        return;
    }
    switch (u->Work) {
    case WORK_GO_TO_OBJECT:
        // WorkObject is still the object code here; BeginWork turns it into an index for
        // buildings.
        BeginWork(u, u->WorkObject);
        return;
    case WORK_ENTER_HOUSE:
        PathEndDefault(u);
        return;
    case kWorkGather:
        // The cell is judged on arrival, as the crop may have gone or another unit may have
        // settled there during the walk.
        if (CanGatherHere(u)) {
            HaltInPlace(u);
            u->NumWork = kAnimGather;
            u->NumSprite = 0.0f;
            // The load starts from nothing; GatherLoop counts it up in this field.
            u->WorkObject = 0;
            u->Halted = 1;
        } else {
            FindNewWay(u);
        }
        return;
    case kWorkDeliver:
        Deliver(u);
        return;
    default:
        EventUnitEndMove(u);
        return;
    }
}
