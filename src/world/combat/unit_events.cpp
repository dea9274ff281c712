/*
 * Decides what a unit does when it stops, arrives, boards, enters or leaves a building, dies or is
 * told to attack. EventUnitEndMove is the centre: a finished or failed move comes back to it, and
 * it boards, attacks again, takes up a saved or pending order, steps aside or stands.
 * OrderAttackUnit takes the target, and CanAttack either starts the firing or leaves it to send
 * the unit closer. These functions call one another, and the limits on m_PathRetries keep such
 * chains from running on without end.
 */
#include "world/combat/unit_events.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/string_table.h"
#include "world/combat/battle_services.h"
#include "world/combat/house_events.h"
#include "world/combat/ships.h"
#include "world/combat/transports.h"
#include "world/combat/unit_orders.h"
#include "world/combat/unit_queries.h"
#include "world/combat/work_states.h"
#include "world/map/map_grid.h"
#include "world/movement/directions.h"
#include "world/movement/group.h"
#include "world/movement/passability.h"
#include "world/movement/path_follow.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_queue.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

namespace {

// GoToTransport and EventUnitEndMove must share this value: the first calls the second only inside
// the reach, the second calls the first only outside it. With two different values they could call
// each other at one spot.
constexpr float kBoardingReach = 20.0f;
constexpr float kTransportOrderReach = 1500.0f;
constexpr std::uint8_t kBoardingRetries = 4;
constexpr std::uint8_t kMoveAsideRetriesAtEnd = 5;
constexpr std::uint8_t kMoveAsideRetriesAtStop = 3;
constexpr std::uint16_t kBoardingCountdown = 100;
constexpr std::uint16_t kCarrierType = 24;
constexpr std::uint16_t kLorryType = 23;
constexpr std::uint16_t kFirstResourceHouse = 10;
constexpr std::uint16_t kLastResourceHouse = 12;
constexpr float kTakeOffAngle = 0.7853982f;
constexpr std::uint8_t kTakeOffOrient = 5;
constexpr float kTakeOffBacking = 0.05f;
constexpr std::uint32_t kTakeOffSpacing = 50;
constexpr float kRemovedHouseHitPoints = -1000000.0f;
constexpr std::uint8_t ANIM_DEATH = 15;
constexpr std::uint8_t ANIM_DEATH_HARD = 16;
constexpr std::uint8_t ANIM_DEATH_MOVING = 17;
constexpr float kHardDeathHitPoints = -1000.0f;
constexpr std::uint8_t kSoundUnit = 3;
constexpr std::uint8_t kSoundBuilding = 2;

bool InsideHouse(const TUnit* u)
{
    return u->Work == STAY_IN_HOUSE;
}
// Either sign is enough, so a unit whose Work and link disagree still counts as aboard.
bool Transported(const TUnit* u)
{
    return u->Work == WORK_UNIT_TRANSPORTED || u->m_MyTransporter != nullptr;
}
bool IsLocal(std::uint8_t player)
{
    return player == MyPlayer;
}
void RefreshPanel()
{
    if (KORVELA_BOUND(BattleServices(), refreshPanel))
        BattleServices().refreshPanel();
}
void PlaySound(std::uint8_t category, const void* object, std::uint8_t a, std::uint8_t b)
{
    if (KORVELA_BOUND(BattleServices(), playSound))
        BattleServices().playSound(category, object, a, b);
}
std::uint8_t StandAnimation(const TUnit* u)
{
    return u->Upright == 0 ? ANIM_STAND : ANIM_STAND_UPRIGHT;
}
void TurnToFace(TUnit* u)
{
    if (u->FaceOrient != UNIT_NO_FACE && u->FaceOrient != static_cast<std::uint8_t>(u->Orient)) {
        u->WantedOrient = u->FaceOrient;
        StartTurn(u);
    }
}
void StandStill(TUnit* u)
{
    DropPath(u);
    u->StepX = u->GoalX = u->X;
    u->StepY = u->GoalY = u->Y;
    u->VX = u->VY = 0.0f;
}

// The end of a move with nothing more to do: the unit stands where it is.
void StopAtEndOfMove(TUnit* u)
{
    // Gives the next order its full number of tries.
    u->m_PathRetries = 0;
    u->NumWork = StandAnimation(u);
    u->NumSprite = 0.0f;
    u->Halted = 1;
    StandStill(u);
    TurnToFace(u);
    if (u->Work != STAY_IN_HOUSE)
        u->Work = UNIT_NO_WORK;
}

// Asks without a unit, so a carrier's place is chosen from the carrier's own position and not the
// walker's. For a ship it also means that a failed search leaves the walker's Work alone;
// GiveUpTransport resets that.
bool BoardingPoint(const TUnit* transport, TFloatPoint& at)
{
    return transport->Type == kCarrierType ? FindBoardingPlace(transport, at) : FindUnloadPlace(transport, at);
}

void GiveUpTransport(TUnit* u)
{
    u->Work = UNIT_NO_WORK;
    u->m_MyFutureTransporter = nullptr;
}

bool IsResourceHouse(const THouse* h)
{
    return h->HouseType >= kFirstResourceHouse && h->HouseType <= kLastResourceHouse;
}

// A worker with nothing left at its building looks for other work and stands when it finds none.
void WorkerLooksForWork(TUnit* worker)
{
    worker->Work = UNIT_NO_WORK;
    if (!FindWorkForIdleUnit(worker))
        StopUnit(worker, 1);
}

void RemoveFromStoredGroups(TUnit* u)
{
    LeaveGroup(u);
    u->m_StoredGroup = -1;
    TStrateg* owner = u->Player < 8 ? g_Strateg[u->Player] : nullptr;
    if (owner == nullptr)
        return;
    // Searches each group of the owner and not just the one in m_StoredGroup, so no entry keeps
    // pointing at a unit that has left the game. The kind is tested first because entries of
    // another kind do not hold units.
    for (auto& group : owner->Group)
        group.erase(std::remove_if(group.begin(), group.end(),
                                   [u](const TStoredGroupEntry& e) { return e.kind == 1 && e.object == u; }),
                    group.end());
}

std::uint8_t DeathAnimation(const TUnit* u)
{
    const std::uint8_t kind = UnitKindOf(u);
    std::uint8_t anim = 0;
    // Movement is judged before damage: a moving unit at -2000 hit points gets 17, a standing one
    // 16. A type without the chosen animation falls back to 15.
    if (((kind == 10 || kind == UNIT_KIND_MACHINE_GUNNER) && IsOneOfCodes(u->NumWork, {2, 6, 18, 20, 21}))
        || IsMovingAnimation(u->NumWork))
        anim = ANIM_DEATH_MOVING;
    else
        anim = u->HitPoints <= kHardDeathHitPoints ? ANIM_DEATH_HARD : ANIM_DEATH;
    return HasAnimation(u, anim) ? anim : ANIM_DEATH;
}

} // namespace

// ---- relations --------------------------------------------------------------------------------

bool IsEnemy(std::uint8_t a, std::uint8_t b)
{
    if (a == b)
        return false;
    // Has to come before the range test, which would otherwise turn 255 into a player without
    // enemies. Two neutrals are equal and have already returned false.
    if (a == UNIT_NO_PLAYER || b == UNIT_NO_PLAYER)
        return true;
    if (a >= 8 || b >= 8 || g_Strateg[a] == nullptr || g_Strateg[b] == nullptr)
        return false;
    if (g_Strateg[a]->Dead != 0 || g_Strateg[b]->Dead != 0)
        return false;
    const std::uint8_t ab = g_Strateg[a]->Relations[b];
    const std::uint8_t ba = g_Strateg[b]->Relations[a];
    // Peace needs the same nonzero value on both sides: 1 and 1 are not enemies, while 1 and 2
    // are, and so are 0 and 0.
    return ab != ba || ab == 0;
}

// Also true when there is nothing to examine: no unit, a sheltered or carried one, a cell by the
// map border, or no unit map. The player's own units count as friends, because IsEnemy is false
// for equal players.
bool NoFriendNearUnit(std::uint8_t player, const TUnit* u)
{
    if (u == nullptr || InsideHouse(u) || Transported(u))
        return true;
    const plat::Point cell{u->MapX, u->MapY};
    if (cell.x < PASS_BORDER_LEFT || cell.x > g_MapWidth - PASS_BORDER_LEFT || cell.y < PASS_BORDER_TOP
        || cell.y > g_MapHeight - PASS_BORDER_TOP || g_pUnitsMap == nullptr)
        return true;
    for (std::uint8_t k = 0; k < kDirectionCount; ++k) {
        const plat::Point n = GetNeighbourPoint(cell, k);
        if (!CellPointInMap(n)) {
            ReportError("Error in GetUnitsFromPoint");
            continue;
        }
        TUnit** list = g_pUnitsMap[CellIndex(n.x, n.y)];
        for (int i = 0; list != nullptr && i < kCellUnitCapacity && list[i] != nullptr; ++i) {
            const TUnit* o = list[i];
            // Neutral units (owner 255) are nobody's friends, as for IsEnemy.
            if (o->Dead == 0 && o->Height <= 1.0f && !IsEnemy(player, o->Player))
                return false;
        }
    }
    return true;
}

// ---- stopping ---------------------------------------------------------------------------------

void DropPath(TUnit* unit)
{
    if (unit == nullptr)
        return;
    // The unit owns its path array. Moving the goal to the unit's position makes TargetReached
    // true; StepX, StepY and the velocity are left for the caller, as StandStill does.
    delete[] unit->Path;
    unit->Path = nullptr;
    unit->PathLength = 0;
    unit->PathIndex = -1;
    unit->GoalX = unit->X;
    unit->GoalY = unit->Y;
}

// A rider is ignored completely, and a unit in a building only loses its targets and speed. Ships
// and aircraft branch off before the ground rules, aircraft by way of EventUnitEndMove.
void StopUnit(TUnit* unit, std::uint8_t flag)
{
    if (unit == nullptr || unit->Work == WORK_UNIT_TRANSPORTED)
        return;
    if (unit->Work == UNIT_WORK_LEAVE_HOUSE)
        unit->Work = UNIT_NO_WORK;
    unit->m_MyFutureTransporter = nullptr;
    ClearUnitTargets(unit);
    unit->m_OrderFlagB = 0;
    if (InsideHouse(unit)) {
        unit->VX = unit->VY = 0.0f;
        return;
    }
    if (IsShipTypeUnit(unit)) {
        StandStill(unit);
        ShipStop(unit);
        return;
    }
    if (IsAirUnit(unit)) {
        unit->GoalX = unit->X;
        unit->GoalY = unit->Y;
        EventUnitEndMove(unit);
        return;
    }
    // A nonzero flag lets a unit on a cell it may not keep walk to a free one first. From 3 path
    // retries on it stops where it is, so a crowded spot cannot keep it shuffling.
    if (flag != 0 && !CanUnitStayInCell(unit) && unit->m_PathRetries < kMoveAsideRetriesAtStop) {
        MoveAsideToFreeCell(unit);
        return;
    }
    unit->m_PathRetries = 0;
    unit->HasSavedOrder = 0;
    StandStill(unit);
    if (IsMovingAnimation(unit->NumWork)) {
        unit->NumWork = ANIM_STAND;
        unit->NumSprite = 0.0f;
    } else if (unit->NumWork == ANIM_FIRE_TO_TURN || unit->NumWork == ANIM_AIM_TO_TURN) {
        // These two animations are not cut short; only the one to follow is chosen.
        unit->NextWork = ANIM_STAND_UPRIGHT;
    } else {
        SetMoveWork(unit);
        unit->NumWork = StandAnimation(unit);
        unit->NumSprite = 0.0f;
        TurnToFace(unit);
    }
    unit->Halted = 1;
    if (unit->Work != STAY_IN_HOUSE)
        unit->Work = UNIT_NO_WORK;
}

// The saved order, the pending move and the targets go first, so that EventUnitEndMove finds
// nothing to take up again and lets a ground unit stand.
void StopMoving(TUnit* unit)
{
    if (unit == nullptr)
        return;
    unit->m_OrderFlagA = 0;
    unit->m_OrderFlagB = 0;
    unit->HasSavedOrder = 0;
    unit->PendingMove = 0;
    ClearUnitTargets(unit);
    if (IsMovingAnimation(unit->NumWork))
        EventUnitEndMove(unit);
}

// Does not halt the unit. It lifts two of the conditions under which OrderAttackUnit refuses, so
// the unit may take a target at once.
void HoldPosition(TUnit* unit)
{
    if (unit == nullptr)
        return;
    unit->m_SearchDelay = 0;
    unit->m_bMaySearch = 1;
}

void CancelOrderAndStop(TUnit* unit)
{
    if (unit == nullptr)
        return;
    // StopUnit clears the saved order of a ground unit that comes to a stand, and then the branch
    // below is skipped.
    if (unit->Dead == 0 && !InsideHouse(unit) && !Transported(unit) && unit->StopAtEnd != 0)
        StopUnit(unit, 1);
    if (unit->HasSavedOrder != 0 && unit->m_pGroup == nullptr && !InsideHouse(unit)) {
        unit->HasSavedOrder = 0;
        // The fight is given up with the order it broke off: a target kept would end the order
        // taken up at the next shot the unit cannot fire (a builder would stand idle half way).
        ClearUnitTargets(unit);
        SendUnitToMapPoint(unit, unit->SavedGoalX, unit->SavedGoalY, static_cast<std::uint8_t>(unit->SavedWork),
                           unit->SavedWorkObject);
        return;
    }
    ClearUnitTargets(unit);
    StopUnit(unit, 1);
}

// Narrower than StopUnit: it does not itself touch Work, the targets or a saved order.
void ClearUnitPath(TUnit* unit)
{
    if (unit == nullptr)
        return;
    unit->NumWork = StandAnimation(unit);
    StandStill(unit);
    TurnToFace(unit);
}

void StopUnitAtPosition(TUnit* unit)
{
    ClearUnitPath(unit);
}

bool TargetReached(const TUnit* unit)
{
    return unit != nullptr && unit->GoalX == unit->X && unit->GoalY == unit->Y;
}

void SetPendingMove(TUnit* unit, float x, float y)
{
    if (unit == nullptr || Transported(unit))
        return;
    // Only notes the point, with fractions cut off (10.9 becomes 10). EventUnitEndMove starts the
    // move through ResumeMove once nothing ranks before it.
    unit->PendingMove = 1;
    unit->m_OrderedX = static_cast<std::int32_t>(x);
    unit->m_OrderedY = static_cast<std::int32_t>(y);
}

void ResumeMove(TUnit* unit)
{
    if (unit == nullptr || unit->PendingMove == 0)
        return;
    unit->PendingMove = 0;
    ResumeGoToPoint(unit, static_cast<float>(unit->m_OrderedX), static_cast<float>(unit->m_OrderedY));
}

// Settles what follows a move, first match first: boarding, the attack target, the saved order,
// the pending move, stepping aside, standing. Aircraft and ships leave after the boarding part.
// Units in a building or aboard are not touched.
void EventUnitEndMove(TUnit* u)
{
    if (u == nullptr || u->Basic == nullptr || u->Work == STAY_IN_HOUSE || u->Work == WORK_UNIT_TRANSPORTED)
        return;
    if (u->Work == UNIT_WORK_LEAVE_HOUSE)
        u->Work = UNIT_NO_WORK;
    u->m_OrderFlagB = 0;
    u->m_pContactUnit = nullptr;
    if (u->Work == WORK_GO_TO_TRANSPORT) {
        TUnit* t = u->m_MyFutureTransporter;
        if (t != nullptr && t->Dead == 0) {
            TFloatPoint at;
            if (!BoardingPoint(t, at)) {
                // Giving up clears the boarding Work, so the second call passes this branch by and
                // goes on to the unit's other orders. The recursion is one level deep.
                GiveUpTransport(u);
                EventUnitEndMove(u);
                return;
            }
            // The move may have ended short, or the transport may have sailed on. The walk is
            // tried up to 4 more times, each time toward a newly found point.
            if (PixelDistance(u->X, u->Y, at.x, at.y) >= kBoardingReach) {
                if (u->m_PathRetries < kBoardingRetries) {
                    ++u->m_PathRetries;
                    GoToTransport(u, t, 0);
                } else {
                    GiveUpTransport(u);
                    EventUnitEndMove(u);
                }
                return;
            }
            // Being turned away, for instance by a full transport, ends the boarding order too;
            // otherwise the unit would keep a Work it cannot finish.
            if (u->PutMeInTransport(t))
                u->m_MyFutureTransporter = nullptr;
            else
                GiveUpTransport(u);
            return;
        }
        // The transport is gone or dead: the boarding is dropped and the unit goes on below as
        // after an ordinary move.
        GiveUpTransport(u);
    }
    if (IsAirUnit(u)) {
        GoToPoint(u, u->GoalX, u->GoalY, 0);
        return;
    }
    if (IsShipTypeUnit(u))
        return;
    TUnit* target = u->AttackUnit;
    if (target != nullptr && target->Dead == 0 && u->Basic->m_CanFire != 0) {
        // Mode 1 lets OrderAttackUnit keep the order the fight broke off. Once the retries are
        // used up the target is dropped, so an unreachable enemy does not hold the unit for good.
        if (u->m_PathRetries < UNIT_ATTACK_PATH_RETRIES) {
            OrderAttackUnit(u, target, 1);
            return;
        }
        ClearUnitTargets(u);
        StopAtEndOfMove(u);
        return;
    }
    ClearUnitTargets(u);
    if (u->HasSavedOrder != 0 && u->m_pGroup == nullptr) {
        // Cleared before the order is sent, so that a move which fails at once does not find the
        // same order again.
        u->HasSavedOrder = 0;
        // An attack on a building that no way reaches saves its order again as it fails; taken up
        // again each time, the failed move would come straight back here without end.
        if (!InsideHouse(u) && u->m_PathRetries < UNIT_ATTACK_PATH_RETRIES) {
            SendUnitToMapPoint(u, u->SavedGoalX, u->SavedGoalY, static_cast<std::uint8_t>(u->SavedWork),
                               u->SavedWorkObject);
            return;
        }
    }
    u->HasSavedOrder = 0;
    if (u->PendingMove != 0) {
        ResumeMove(u);
        return;
    }
    if (!CanUnitStayInCell(u) && u->m_PathRetries < kMoveAsideRetriesAtEnd) {
        MoveAsideToFreeCell(u);
        return;
    }
    StopAtEndOfMove(u);
}

// ---- buildings --------------------------------------------------------------------------------

void EnterHouse(TUnit* unit, THouse* house)
{
    if (unit == nullptr || house == nullptr)
        return;
    // A unit the building does not take in is walked back out to the exit and not left at the
    // door.
    if (!PutUnitInHouse(unit, house)) {
        SendUnitToExit(unit, house);
        return;
    }
    ClearUnitPath(unit);
    unit->NumSprite = 0.0f;
    unit->Halted = 1;
    LeaveGroup(unit);
    if (IsLocal(unit->Player))
        RefreshPanel();
}

void SendUnitToExit(TUnit* unit, THouse* house)
{
    if (unit == nullptr || house == nullptr)
        return;
    // Hands aircraft to LeaveHouse, which hands all others back here. Each passes on only the kind
    // it does not handle, so the exchange ends after one step.
    if (IsAirUnit(unit)) {
        LeaveHouse(unit, house);
        return;
    }
    unit->Work = UNIT_WORK_LEAVE_HOUSE;
    unit->House = house;
    // Waypoint and goal are the same point, which makes the way out one straight leg from the door
    // to the exit with no path search.
    unit->StepX = unit->GoalX = house->ExitX;
    unit->StepY = unit->GoalY = house->ExitY;
    unit->StartX = house->DoorX;
    unit->StartY = house->DoorY;
    unit->EnteringHouse = 1;
    unit->Halted = 0;
    SetOrientToUnit(unit);
    SetMoveWork(unit);
    SetVelocityToWaypoint(unit);
}

void LeaveHouse(TUnit* unit, THouse* house)
{
    if (unit == nullptr || house == nullptr)
        return;
    if (!IsAirUnit(unit)) {
        SendUnitToExit(unit, house);
        return;
    }
    unit->SetOrient(kTakeOffOrient);
    unit->Heading = kTakeOffAngle;
    unit->Height = 0.0f;
    unit->GoalX = unit->StepX = house->ExitX;
    unit->GoalY = unit->StepY = house->ExitY;
    // Puts the start point 5 percent of the way behind the aircraft: with X at 100 and the exit at
    // 300 it becomes 100 - 200 * 0.05 = 90.
    unit->StartX = unit->X - (unit->GoalX - unit->X) * kTakeOffBacking;
    unit->StartY = unit->Y - (unit->GoalY - unit->Y) * kTakeOffBacking;
    unit->Halted = 0;
    unit->Work = UNIT_WORK_AIR_START;
    unit->NumWork = ANIM_WALK_UPRIGHT;
    unit->EnteringHouse = 1;
    unit->House = house;
    unit->m_CanFire = unit->Basic->m_CanFire;
    SetVelocityToTarget(unit);
    // Aircraft leaving together start some cycles apart.
    if (house->TakeOffCountdown != 0)
        unit->WaitCount = static_cast<std::uint16_t>(std::min<std::uint32_t>(house->TakeOffCountdown, 65535));
    // Starting from a countdown of 0, three aircraft leaving in the same cycle find 0, 50 and 100:
    // the first keeps its WaitCount and the others wait 50 and 100. WaitCount has 16 bits, hence
    // the cap at 65535.
    house->TakeOffCountdown += kTakeOffSpacing;
}

void LeaveHouse(TUnit* unit)
{
    if (unit != nullptr)
        LeaveHouse(unit, unit->House);
}

// Accepts ground units only, and only codes from kObjectAnimatedFirst to kObjectAnimatedLast;
// anything else is reported and the unit keeps its order.
void EventSendToMisc(TUnit* unit, float x, float y, std::uint16_t code)
{
    if (unit == nullptr || unit->Basic == nullptr)
        return;
    if (IsAirUnit(unit) || IsShipTypeUnit(unit) || code < kObjectAnimatedFirst || code > kObjectAnimatedLast) {
        ReportError("Здесь бодяга EventSendToMisc");
        return;
    }
    // Workers go to work the field; anyone else just walks onto it.
    if (UnitKindOf(unit) == UNIT_KIND_WORKER) {
        SendUnitToPoint(unit, x, y);
        return;
    }
    unit->Work = UNIT_NO_WORK;
    AddBasicPath(unit, x, y, true);
    unit->m_OrderFlagA = 0;
    unit->m_OrderFlagB = 0;
}

void EventConstructionFinished(TUnit* worker, THouse* house)
{
    if (worker == nullptr || house == nullptr)
        return;
    const bool local = IsLocal(house->Owner);
    // Here 24 is compared with a house type, not a unit type. Such a building does not stay: a
    // unit of type 23 appears at its door, and the building is destroyed with no player named as
    // destroyer.
    if (house->HouseType == kCarrierType) {
        const std::uint8_t player = worker->Player;
        CreateUnitAt(house->DoorX, house->DoorY, player, kLorryType, 1);
        house->HitPoints = kRemovedHouseHitPoints;
        house->Destroyed = 1;
        DestroyHouse(house, HOUSE_NO_DESTROYER);
        if (local) {
            RefreshPanel();
            PlaySound(kSoundBuilding, house, 2, 5);
        }
        return;
    }
    HouseArrives(house);
    if (local) {
        RefreshPanel();
        PlaySound(kSoundBuilding, house, 2, 5);
    }
    // The builder of a house of type 10 to 12 is sent straight to it; after any other building it
    // looks for work elsewhere.
    if (IsResourceHouse(house)) {
        GoToObject(worker, worker, house->Index, 0);
        return;
    }
    WorkerLooksForWork(worker);
}

void EventWorkerArrived(TUnit* worker, THouse* house)
{
    if (worker == nullptr)
        return;
    // The worker goes back only to a standing building of its own player. One that was destroyed
    // or has changed owner sends it looking for other work.
    if (house != nullptr && IsResourceHouse(house) && house->Destroyed == 0 && house->Owner == worker->Player) {
        GoToObject(worker, worker, house->Index, 0);
        return;
    }
    if (house == nullptr && worker->Work == STAY_IN_HOUSE)
        ReportError("Здесь бодяга");
    WorkerLooksForWork(worker);
}

// ---- transports and ports ---------------------------------------------------------------------

bool GoToTransport(TUnit* unit, TUnit* transport, std::uint8_t tell)
{
    // A nonzero tell marks an order that is limited to 1500 pixels and answered with a message.
    // Callers passing 0, such as GatherPassengers and the retries in EventUnitEndMove, have
    // neither limit nor message.
    if (unit == nullptr || transport == nullptr || transport->Dead != 0)
        return false;
    TFloatPoint at;
    const bool found = BoardingPoint(transport, at);
    // The refusal is the same on every machine; only the local player is told.
    if (!found || (tell != 0 && PixelDistance(unit->X, unit->Y, at.x, at.y) >= kTransportOrderReach)) {
        if (tell != 0 && IsLocal(unit->Player) && BattleServices().showMessage)
            BattleServices().showMessage(GetResString(u"IDS_CANNOT_GO_TO_TRANSPORT_RANGE"), 0xffffff);
        return false;
    }
    // Work and the future transporter must be set before EventUnitEndMove is called below, as it
    // boards by them.
    unit->Work = WORK_GO_TO_TRANSPORT;
    unit->m_MyFutureTransporter = transport;
    // OrderAttackUnit refuses the unit while this runs, so it is not drawn into a fight on its way
    // aboard.
    unit->m_SearchDelay = kBoardingCountdown;
    if (PixelDistance(unit->X, unit->Y, at.x, at.y) >= kBoardingReach) {
        AddBasicPath(unit, at.x, at.y, false);
        unit->m_OrderFlagA = 0;
        unit->m_OrderFlagB = 0;
    } else {
        // Already close enough, so boarding is tried within this call. The result is true even if
        // the transport then turns the unit away.
        EventUnitEndMove(unit);
    }
    return true;
}

void SendShipOutOfPort(TUnit* ship, THouse* port)
{
    if (ship == nullptr || port == nullptr)
        return;
    const bool southSide = port->m_ShipSideForPort == PORT_SIDE_FIRST_ROW || port->m_ShipSideForPort == PORT_SIDE_LAST_ROW;
    const float ox = 400.0f;
    const float oy = southSide ? 200.0f : -200.0f;
    // While this is set, OrderAttackUnit and TransportAiExecute both leave the ship alone.
    ship->m_bHold = 1;
    const TFloatPoint tries[2] = {{ship->X + ox, ship->Y + oy}, {ship->X - ox, ship->Y - oy}};
    // Both points are tried with radius 10 before either is tried with 1, so a roomy spot on the
    // second side beats a tight one on the preferred side.
    for (std::int32_t radius : {10, 1})
        for (const TFloatPoint& p : tries) {
            if (!ShipRoomAt(p.x, p.y, radius))
                continue;
            // The clear point is only the first leg; the goal is already the rally point. If
            // neither point has room, GoToPoint is given the whole way.
            ship->StepX = p.x;
            ship->StepY = p.y;
            ship->GoalX = port->RallyX;
            ship->GoalY = port->RallyY;
            SetVelocityToWaypoint(ship);
            ShipSetUnderway(ship);
            return;
        }
    GoToPoint(ship, port->RallyX, port->RallyY, 1);
}

// ---- removal ----------------------------------------------------------------------------------

void RemoveUnitFromGame(TUnit* unit, std::uint8_t killer)
{
    // The Dead test makes a second call do nothing, so the unit is taken off the counts only once.
    if (unit == nullptr || unit->Dead != 0)
        return;
    ClearUnitTargets(unit);
    PlaySound(kSoundUnit, unit, 4, 4);
    if (InsideHouse(unit) && unit->House != nullptr) {
        THouse* house = unit->House;
        FreeDeadUnitFromHouse(house, unit);
        if (IsLocal(unit->Player) && MyStrateg != nullptr && MyStrateg->SelectedHouse == house)
            RefreshPanel();
    }
    // A passenger its ship cannot put ashore leaves the passenger list all the same, and dies where
    // its ship is, listed in that cell, not at the point it boarded from.
    if (Transported(unit) && !unit->GetMeFromTransport()) {
        // Read before DropFromTransport, which clears the link. It is null when GetMeFromTransport
        // found the unit missing from the list and cut the link itself; the unit then stays where
        // it is.
        const TUnit* carrier = unit->m_MyTransporter;
        DropFromTransport(unit);
        if (carrier != nullptr) {
            unit->X = carrier->X;
            unit->Y = carrier->Y;
            DropPath(unit);
            unit->StepX = unit->GoalX = unit->X;
            unit->StepY = unit->GoalY = unit->Y;
            unit->VX = unit->VY = 0.0f;
            UpdateUnitCellAlt(unit);
        }
    }
    // The passengers leave while still aboard, each the way a dying rider leaves (above).
    if (unit->m_pPassengers != nullptr) {
        // A copy is needed because each rider that leaves shifts the passenger array.
        std::vector<TUnit*> riders;
        for (std::uint16_t i = 0; i < unit->m_PassengerCount && i < unit->PassengerCapacity(); ++i)
            if (unit->m_pPassengers[i] != nullptr)
                riders.push_back(unit->m_pPassengers[i]);
        for (TUnit* p : riders) {
            if (p->Dead != 0) {
                p->m_MyTransporter = nullptr;
                continue;
            }
            // Listed aboard is aboard, whatever its own link says.
            p->m_MyTransporter = unit;
            // GetMeFromTransport demands both the link and this Work, so they are put right first.
            // The transport is not yet marked Dead and still has its position, which lets the
            // riders be set down beside it.
            p->Work = WORK_UNIT_TRANSPORTED;
            RemoveUnitFromGame(p, killer);
        }
        for (std::uint16_t i = 0; i < unit->PassengerCapacity(); ++i)
            unit->m_pPassengers[i] = nullptr;
    }
    unit->m_PassengerCount = 0;
    // The range tests guard the table index, and the last test keeps the count from falling below
    // 0.
    if (unit->Player < UNIT_PLAYERS && unit->Type < UNIT_TYPES_PER_NATION && g_UnitTypeCount[unit->Player][unit->Type] > 0)
        --g_UnitTypeCount[unit->Player][unit->Type];
    RemoveFromStoredGroups(unit);
    if (TStrateg* owner = unit->Player < 8 ? g_Strateg[unit->Player] : nullptr; owner != nullptr) {
        if (owner->LiveUnits > 0)
            --owner->LiveUnits;
        ++owner->UnitsLost;
    }
    unit->Dead = 1;
    unit->Work = UNIT_NO_WORK;
    unit->WorkObject = UNIT_NO_OBJECT;
    unit->NumWork = DeathAnimation(unit);
    unit->NumSprite = 0.0f;
    if (unit->Selected != 0) {
        UnitServices().deselect(unit->Player, unit);
        if (IsLocal(unit->Player))
            RefreshPanel();
    }
    // Aircraft get no death animation: the one chosen above is replaced, and Work marks them as
    // removed.
    if (IsAirUnit(unit)) {
        unit->Work = WORK_REMOVED;
        unit->NumWork = 0;
    }
}

// ---- combat -----------------------------------------------------------------------------------

namespace {

constexpr float kCloseFireReach = 50.0f;
// The turret fires strictly between these distances: at 140 or 270 exactly CanAttack goes on to
// the other weapons.
constexpr float kTurretMin = 140.0f;
constexpr float kTurretMax = 270.0f;
constexpr float kLongWeaponBeyond = 50.0f;
// Each attacker adds 2. Six bring a target to 12, which is not above kAttackPointsCrowded, so a
// seventh is let in and makes it 14. An eighth is refused.
constexpr std::uint8_t kAttackPointsStep = 2;
constexpr std::uint8_t kAttackPointsMax = 14;
constexpr std::uint8_t kAttackPointsCrowded = 12;
constexpr std::uint8_t kAlertValue = 30;
constexpr std::uint8_t kKindArtillery = 10;

// The three weapons of a type, read from its values: a long weapon reaches beyond close combat,
// foot soldiers, riders, workers and flame throwers fight at close quarters when their type can
// play the close attack (a type without it would halt beside its target and never strike, so it
// uses its long weapon there), and a type with rotating parts has a turret.
bool HasLongWeapon(const TUnit* u)
{
    return u->Basic != nullptr && u->Player < UNIT_PLAYERS && u->Basic->m_CanFire != 0
        && static_cast<float>(u->Basic->Range[u->Player]) > kLongWeaponBeyond;
}
bool HasCloseWeapon(const TUnit* u)
{
    return IsOneOfCodes(UnitKindOf(u), {2, 5, UNIT_KIND_WORKER, UNIT_KIND_FLAME})
        && (HasAnimation(u, ANIM_FIRE) || HasAnimation(u, ANIM_FIRE_ALT));
}
bool HasTurret(const TUnit* u)
{
    return u->Basic != nullptr && u->Basic->m_PartCount > 0;
}
bool Sheltered(const TUnit* u)
{
    return u->Work == STAY_IN_HOUSE || u->Work == WORK_UNIT_TRANSPORTED;
}
bool IsLarge(const TUnit* u)
{
    return u->Basic != nullptr && u->Basic->ClosePath != 0;
}
// The ground between two units lets a turret's shot through: samples at quarters of the way on
// free land.
bool ShotLineFree(const TUnit* a, const TUnit* t)
{
    for (int i = 1; i < 4; ++i) {
        const float q = static_cast<float>(i) / 4.0f;
        const plat::Point c = PixelToFlatCell(a->X + (t->X - a->X) * q, a->Y + (t->Y - a->Y) * q);
        if (!CellPointInMap(c) || !IsLandCellFree(static_cast<std::uint32_t>(CellIndex(c.x, c.y))))
            return false;
    }
    return true;
}
void TakeTarget(TUnit* a, TUnit* t)
{
    // Points are added only on a change of target, so the repeated orders from EventUnitEndMove do
    // not make a target look crowded. The comparison must stay before the assignment.
    if (a->AttackUnit != t)
        t->AttackPoints = static_cast<std::uint8_t>(std::min<int>(t->AttackPoints + kAttackPointsStep, kAttackPointsMax));
    a->AttackUnit = t;
    a->PlayerAttack = t->Player;
    a->m_AttackIndex = static_cast<std::int16_t>(t->m_Index);
}
void Alert(const TUnit* a, const TUnit* t)
{
    // Both players get both positions marked; owners from 8 up, such as neutral units, have no
    // grid to mark.
    for (std::uint8_t p : {a->Player, t->Player})
        if (p < 8 && g_Strateg[p] != nullptr) {
            g_Strateg[p]->MarkGrid(a->X, a->Y, kAlertValue);
            g_Strateg[p]->MarkGrid(t->X, t->Y, kAlertValue);
        }
}

} // namespace

// More than a test: when it returns true, the attacker has already been put into its firing or
// aiming work. False means that it cannot strike from here, and OrderAttackUnit moves most units
// closer.
bool CanAttack(TUnit* attacker, TUnit* target, float distance)
{
    if (attacker == nullptr || target == nullptr || attacker->Basic == nullptr || target->Basic == nullptr)
        return false;
    const bool L = HasLongWeapon(attacker);
    const bool C = HasCloseWeapon(attacker);
    const std::int8_t mode = attacker->Stance;
    // Stance 1 rules out close combat, stance 2 the long weapon, and only -1 and 3 allow the
    // turret. The rules below can only take weapons away from this choice.
    bool closeOk = mode != 1 && !Sheltered(target);
    bool longOk = mode != 2;
    bool turretOk = (mode == -1 || mode == 3) && HasTurret(attacker) && !Sheltered(attacker) && attacker->Ammo >= 1.0f;
    const std::uint8_t targetKind = UnitKindOf(target);
    // The long weapon displaces close combat when the target is large (tanks and type 23
    // excepted), when either side is sheltered, or when the attacker has no close weapon.
    const bool forceLong = L
        && ((IsLarge(target) && target->Type != kLorryType && targetKind != UNIT_KIND_TANK) || Sheltered(target) || !C
            || Sheltered(attacker));
    if (forceLong)
        closeOk = false;
    if (IsAirUnit(target)) {
        closeOk = false;
        turretOk = false;
    }
    const std::uint8_t kind = UnitKindOf(attacker);
    // Against a tank, only tanks and kind 10 may use their ordinary weapons; all other kinds need
    // a usable turret.
    if (targetKind == UNIT_KIND_TANK && kind != UNIT_KIND_TANK && kind != kKindArtillery) {
        closeOk = false;
        longOk = false;
        if (!turretOk)
            return false;
    }
    // Tested before the other weapons, so a turret within its distances is preferred. A large
    // target is fired at without checking the ground between.
    if (turretOk && distance > kTurretMin && distance < kTurretMax && (IsLarge(target) || ShotLineFree(attacker, target))) {
        EnterPointFireWork(attacker, target->X, target->Y);
        SetOrientToPoint(attacker, target->X, target->Y);
        attacker->Halted = 1;
        attacker->VX = attacker->VY = 0.0f;
        return true;
    }
    const float range = attacker->Player < UNIT_PLAYERS ? static_cast<float>(attacker->Basic->Range[attacker->Player]) : 0.0f;
    if (closeOk && C && !Sheltered(attacker)) {
        if (distance <= kCloseFireReach) {
            SetOrientToPoint(attacker, target->X, target->Y);
            EnterFireWork(attacker);
            return true;
        }
        // Too near for the long weapon but not yet in contact: with a range of 800, an attacker
        // between 50 and 200 away gets false and walks up to its target.
        if (distance < range / 4.0f)
            return false;
        if (kind == UNIT_KIND_MACHINE_GUNNER && !NoFriendNearUnit(attacker->Player, target))
            return false;
    }
    if (longOk && L && distance < range) {
        // An attacker with a close weapon holds its long fire when friends stand by a ground
        // target, and closes in. One without a close weapon fires all the same.
        const bool friendNear = !NoFriendNearUnit(attacker->Player, target);
        if (friendNear && !IsAirUnit(target) && C && !Sheltered(attacker))
            return false;
        // The shot itself is the firing code's: the attacker aims at its target.
        EnterAimWork(attacker);
        return true;
    }
    return false;
}

// Taking a target adds points to it, but the many ways of dropping a target take none away: left
// alone the points would only grow, and after a few changes of target every unit would count as
// crowded and refuse all new attackers. So they are counted again from who aims at whom.
void RecountAttackPoints()
{
    // Clearing is a pass of its own: in a single pass, points given to a later player's unit would
    // be wiped when the walk reached it.
    for (TStrateg* p : g_Strateg)
        if (p != nullptr)
            for (TUnit* u = p->FirstUnit; u != nullptr; u = u->m_pNext)
                u->AttackPoints = 0;
    for (TStrateg* p : g_Strateg)
        if (p != nullptr)
            for (TUnit* u = p->FirstUnit; u != nullptr; u = u->m_pNext) {
                TUnit* t = u->AttackUnit;
                if (u->Dead == 0 && t != nullptr && t->Dead == 0)
                    t->AttackPoints =
                        static_cast<std::uint8_t>(std::min<int>(t->AttackPoints + kAttackPointsStep, kAttackPointsMax));
            }
}

// Checks that the attacker is free and the target can still be taken, then handles ships, grouped
// artillery, aircraft and the remaining ground units in turn. The crowding limit does not apply to
// an attacker already on this target or to one inside a building.
std::int32_t OrderAttackUnit(TUnit* attacker, TUnit* target, std::uint8_t mode)
{
    if (attacker == nullptr || target == nullptr || attacker->Basic == nullptr || target->Basic == nullptr)
        return ATTACK_REFUSED;
    const std::uint8_t kind = UnitKindOf(attacker);
    const bool L = HasLongWeapon(attacker);
    if ((kind == UNIT_KIND_TANK && !L) || attacker->Type == kCarrierType
        || IsOneOfCodes(attacker->Work, {WORK_UNIT_TRANSPORTED, UNIT_WORK_LEAVE_HOUSE, WORK_ENTER_HOUSE, WORK_SHIP_IN_YARD,
                                    UNIT_WORK_AIR_START, WORK_AIR_TO_AIRFIELD, WORK_AIR_APPROACH, WORK_AIR_LANDING,
                                    WORK_REMOVED})
        || attacker->m_SearchDelay != 0 || attacker->m_bMaySearch == 0 || attacker->m_bHold != 0
        || target->Dead != 0 || (InsideHouse(target) && !L)
        || (target->AttackPoints > kAttackPointsCrowded && !InsideHouse(attacker) && attacker->AttackUnit != target))
        return ATTACK_REFUSED;
    Alert(attacker, target);
    const float d = PixelDistance(attacker->X, attacker->Y, target->X, target->Y);
    if (IsShipTypeUnit(attacker)) {
        if (IsAirUnit(target))
            return ATTACK_REFUSED;
        GoToPoint(attacker, target->X, target->Y, 1);
        TakeTarget(attacker, target);
        return ATTACK_TAKEN;
    }
    // Done before the target is taken, so that the order being broken off can be resumed by
    // EventUnitEndMove or CancelOrderAndStop.
    if (mode != 0)
        attacker->KeepOrder();
    // Kind 10 in a group fires if it can but is not sent closer, so it does not leave the group's
    // march for a distant target.
    if (kind == kKindArtillery && attacker->m_pGroup != nullptr && !InsideHouse(attacker)) {
        TakeTarget(attacker, target);
        attacker->Work = WORK_ATTACK_UNIT;
        CanAttack(attacker, target, d);
        return ATTACK_TAKEN;
    }
    if (IsAirUnit(attacker)) {
        // A bomber's bombs fall to the ground: an aircraft in the air is out of its reach, and
        // chased it would be chased for good (its own search takes only what stands below).
        if (kind == UNIT_KIND_BOMBER && target->Height >= UNIT_AIRBORNE_HEIGHT)
            return ATTACK_REFUSED;
        TakeTarget(attacker, target);
        attacker->StepX = target->X;
        attacker->StepY = target->Y;
        attacker->NumWork = 0;
        attacker->Halted = 0;
        return ATTACK_TAKEN;
    }
    if (InsideHouse(attacker) && attacker->House != nullptr)
        GetUnitOutOfHouse(attacker->House, attacker);
    TakeTarget(attacker, target);
    // Not in a position to strike: the unit goes to the approach point, and at the end of that
    // move EventUnitEndMove gives the attack order again while retries remain.
    if (!CanAttack(attacker, target, d)) {
        SetApproachPointToUnit(attacker, target);
        GoToPoint(attacker, attacker->StepX, attacker->StepY, 1);
    }
    return ATTACK_TAKEN;
}
