// Tanks: the kind-3 move and second handlers, clearing the way round a vehicle and crushing what
// lies under its tracks.
#include "world/combat/tanks.h"

#include <cmath>

#include "core/error_log.h"
#include "core/random_table.h"
#include "world/combat/battle_services.h"
#include "world/combat/firing.h"
#include "world/combat/ground_frame.h"
#include "world/combat/house_events.h"
#include "world/combat/target_search.h"
#include "world/combat/unit_behaviour.h"
#include "world/combat/unit_events.h"
#include "world/combat/unit_orders.h"
#include "world/combat/unit_queries.h"
#include "world/combat/work_states.h"
#include "world/map/map_grid.h"
#include "world/map/site_queries.h"
#include "world/map/unit_cell_marks.h"
#include "world/map/view_geometry.h"
#include "world/movement/directions.h"
#include "world/movement/passability.h"
#include "world/movement/path_follow.h"
#include "world/units/house.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

namespace {

// Runs a tank from update to update. MakeMoveKind3 works the guns, turns, aims, reloads and
// animates; SecondHandlerKind3 moves the tank towards its step point and, once there, takes the
// next direction of the path or ends the move. TankRedirectAllArround scans the cells round the
// tank, crushes or pushes the units found there, then flattens objects. They meet only through
// fields of the unit: NumWork picks the animation, StepX and StepY the next point, and WaitCount
// and Halted hold the tank back after it has made another unit give way.
constexpr std::uint8_t kGunSearchDelay = 30;
constexpr std::uint16_t kGunFireAbove = 24999;
constexpr std::uint16_t kStandingScanSkip = 25000;
constexpr std::uint16_t kReplanChance = 3001;
constexpr std::uint16_t kPushSoundChance = 3000;
constexpr std::uint8_t kPushSoundCategory = 3;
constexpr std::uint16_t kPushSoundTypeA = 24;
constexpr std::uint16_t kPushSoundTypeB = 13;
constexpr std::uint16_t kTypeNeverPushed = 23;
constexpr std::uint16_t kPushWait = 10;
// From this distance to the goal onwards a blocked tank may push or replan round units with
// ClosePath set; nearer than this it stops or leaves them be.
constexpr float kFarFromGoal = 300.0f;
constexpr float kPushReach = 100.0f;
constexpr float kSaveOrderDistance = 40.0f;
constexpr float kCrushHitPoints = -100.0f;
constexpr std::uint8_t kAnimIdle = 4;
constexpr std::uint8_t kScanRadius = 2;
constexpr std::uint16_t kCrushRadius = 2;

// Fixed replacements of the objects 9608..9616 driven over straight (side 0).
constexpr std::uint16_t kCrushedRow[9] = {9656, 9653, 9650, 9641, 9635, 9632, 9647, 9644, 9636};
constexpr std::uint16_t kCrushedMarksFirst = 9623;
constexpr std::uint16_t kCrushedMarksLast = 9658;

bool Inside(const TUnit* u)
{
    return u->Work == STAY_IN_HOUSE || u->Work == WORK_UNIT_TRANSPORTED;
}
// A unit on its way into this very tank has to come close to it, so the scan neither crushes nor
// pushes it.
bool BoardingThis(const TUnit* u, const TUnit* tank)
{
    return u->Work == WORK_GO_TO_TRANSPORT && u->m_MyFutureTransporter == tank;
}
// Splits the scan's two treatments: units without ClosePath can be crushed or pushed outright,
// those with it are weighed as obstacles. A unit with no Basic record counts as not set.
bool IsClosePath(const TUnit* u)
{
    return u->Basic != nullptr && u->Basic->ClosePath != 0;
}
// Refiles the unit only when its pixel position has crossed into another cell. Both path functions
// call it first, so what follows works with the current MapX and MapY.
void MoveIntoCellUnder(TUnit* u)
{
    const plat::Point c = PixelToFlatCell(u->X, u->Y);
    if (c.x != u->MapX || c.y != u->MapY)
        MoveUnitToCell(c.x, c.y, u);
}
bool TargetInFiringRange(const TUnit* u)
{
    const TUnit* t = u->AttackUnit;
    return IsLiveUnit(t) && HasAnimation(u, ANIM_AIM) && PixelDistance(u->X, u->Y, t->X, t->Y) <= UnitRange(u);
}

// The reach is exclusive here, while the main gun's range test includes its limit. The target must
// not be null.
bool GunTargetHolds(const TUnit* u, const TUnit* t)
{
    return t->Dead == 0 && t->Work != STAY_IN_HOUSE && t->Work != WORK_UNIT_TRANSPORTED &&
           PixelDistance(u->X, u->Y, t->X, t->Y) < u->Basic->MachineGunReach;
}

// The machine guns: a search while without a target, bursts at the target while it lives.
void GunsStep(TUnit* u)
{
    if (u->Basic->GunCount == 0)
        return;
    // The call that finds a target does not fire yet. A failed search sets the delay to 30, so the
    // next 30 calls only count down and the one after them searches again.
    if (u->GunTarget == nullptr) {
        if (u->GunScanDelay == 0) {
            UnitScanAround(u);
            if (u->GunTarget == nullptr)
                u->GunScanDelay = kGunSearchDelay;
        } else {
            --u->GunScanDelay;
        }
        return;
    }
    // GunCount comes from the type record and may exceed the slots, so it is capped before it
    // indexes GunSlots.
    const std::uint8_t guns = u->Basic->GunCount < UNIT_GUN_SLOTS ? u->Basic->GunCount : UNIT_GUN_SLOTS;
    for (std::uint8_t i = 0; i < guns; ++i) {
        // A target that died, took shelter or went past the guns' reach is given up for the
        // nearest one in reach.
        if (u->GunTarget != nullptr && !GunTargetHolds(u, u->GunTarget)) {
            u->GunTarget = nullptr;
            UnitScanAround(u);
            if (u->GunTarget == nullptr)
                return;
        }
        if (u->GunTarget == nullptr)
            return;
        // The draw stands first, so a number is taken from the shared table for each gun reached,
        // even one whose slot is busy. Swapping the two tests would shift later random results.
        if (RandomDraw() > kGunFireAbove && u->Basic->GunSlots[i] == 0)
            MashineGunnerFire(u, u->GunTarget);
    }
}

// A unit in the tank's way steps aside to the side it stands on.
void PushAside(TUnit* tank, TUnit* u, float hx, float hy)
{
    // Marks the unit as already stepping aside; the scan does not push a unit again while this is
    // set.
    u->StopAtEnd = 1;
    const float vx = u->X - tank->X;
    const float vy = u->Y - tank->Y;
    // The sign of the cross product tells the side. With heading (10, 0) and the unit at offset
    // (5, 3) it is 30, so the unit moves by (0, 10); at offset (5, -3) it is -30 and the move is
    // (0, -10). A unit dead ahead gives 0 and takes the first side.
    const float cross = hx * vy - hy * vx;
    const float sx = cross >= 0.0f ? -hy : hy;
    const float sy = cross >= 0.0f ? hx : -hx;
    float tx = u->X + sx;
    float ty = u->Y + sy;
    const plat::Point cell = PixelToFlatCell(tx, ty);
    // The map test must come first, since the cell index means nothing outside the map. If the
    // cell cannot be used, the centre of a free cell near it replaces the target point.
    if (!CellPointInMap(cell) || !IsCellUsableByUnit(u, static_cast<std::uint32_t>(CellIndex(cell.x, cell.y)))) {
        const plat::Point free = FindFreeCellNear(cell.x, cell.y);
        CellCentrePixel(free, tx, ty);
    }
    if ((tank->Type == kPushSoundTypeA || tank->Type == kPushSoundTypeB) && RandomDraw() < kPushSoundChance &&
        KORVELA_BOUND(BattleServices(), playSound))
        BattleServices().playSound(kPushSoundCategory, tank, 0, 0);
    // The order is kept before GoToPoint gives the unit another destination, and only if more than
    // 40 pixels of its own way remain.
    if (PixelDistance(u->X, u->Y, u->GoalX, u->GoalY) > kSaveOrderDistance)
        u->KeepOrder();
    // Saved and put back round GoToPoint, so the mark set above survives whatever that call does
    // to it.
    const std::uint8_t stop = u->StopAtEnd;
    GoToPoint(u, tx, ty, 1);
    u->StopAtEnd = stop;
    // A unit with ClosePath set needs room to clear the way, so the tank halts for 10 counts.
    if (IsClosePath(u)) {
        HaltInPlace(tank);
        tank->WaitCount = kPushWait;
        // A turn under way is not cut short: standing is queued as what follows it. Any other
        // animation is replaced at once, from its first frame.
        if (tank->NumWork == ANIM_TURN) {
            tank->NextWork = ANIM_STAND_UPRIGHT;
        } else {
            tank->NumWork = ANIM_STAND_UPRIGHT;
            tank->NumSprite = 0.0f;
        }
    }
}

// The draw lets only some calls through, so a tank that stays blocked does not search for a path
// on every scan.
void Replan(TUnit* tank)
{
    if (RandomDraw() < kReplanChance)
        GoToPoint(tank, tank->GoalX, tank->GoalY, 1);
}

// Whether u stands in the tank's own cell or one of the three cells behind it.
bool StandsBehindCell(const TUnit* tank, const TUnit* u)
{
    const plat::Point own{tank->MapX, tank->MapY};
    if (u->MapX == own.x && u->MapY == own.y)
        return true;
    const std::uint8_t back = GetDirectionUseOrient(GetBackDirection(static_cast<std::uint8_t>(tank->Orient)));
    const TSideDirections s = SideDirections(back);
    for (std::uint8_t d : {back, s.a, s.b}) {
        const plat::Point c = GetNeighbourPoint(own, d);
        if (u->MapX == c.x && u->MapY == c.y)
            return true;
    }
    return false;
}

void ChangeObject(const plat::Point& cell, std::uint16_t code)
{
    // The new code goes into the map first, so the rebuild of the surrounding cells and the redraw
    // both work from it.
    SetObjectMap(cell, code);
    MakePartOfBasicMap(cell, kCrushRadius);
    PostMapRedraw({cell.x, cell.y, cell.x, cell.y});
}

// A cell beside the tank with a fence or crop (9600..9699) is flattened from its side.
void CrushBeside(const plat::Point& cell, std::uint8_t side)
{
    // At the map's edge a tank's side cell can lie outside, so this comes before the map is read.
    if (!CellPointInMap(cell))
        return;
    const std::uint16_t code = GetObjectFromMap(cell);
    if (code < kObjectMiscFirst || code > kObjectAnimatedLast)
        return;
    const std::uint16_t to = CrushedObjectCode(code, side);
    if (to != code)
        ChangeObject(cell, to);
}

} // namespace

// Direction numbers do not run round the compass in order. The ring is 1, 5, 4, 8, 3, 6, 2, 7 and
// back to 1, and each entry holds the two neighbours in it: direction 5 gives 4 and 1.
TSideDirections SideDirections(std::uint8_t direction)
{
    static constexpr TSideDirections kSides[9] = {{0, 0}, {5, 7}, {6, 7}, {6, 8}, {8, 5},
                                                  {4, 1}, {3, 2}, {2, 1}, {4, 3}};
    return direction < 9 ? kSides[direction] : TSideDirections{};
}

// The steps are ordered by priority, and many of them return early: a turn comes before a standing
// tank's orders, those before waiting, and waiting before aiming, reloading and animation. A step
// moved further down would be skipped in the calls where an earlier one returns.
void MakeMoveKind3(TUnit* u)
{
    if (u == nullptr || u->Basic == nullptr)
        return;
    // Ahead of all the early returns, so the machine guns also work while the tank turns, waits or
    // aims.
    GunsStep(u);

    const float toStep = PixelDistance(u->X, u->Y, u->StepX, u->StepY);
    const float turnDistance = u->Basic->TurnDistance;
    // A turn already running is left out, or each call would restart its animation. Within
    // TurnDistance of the step point the tank keeps its heading.
    if (u->NumWork != ANIM_TURN && u->NumWork != ANIM_AIM && toStep > turnDistance &&
        (HasUnitPath(u) || u->NumWork == UNIT_WALK)) {
        u->WantedOrient = GetOrientToPoint(u->X, u->Y, u->StepX, u->StepY);
        if (u->WantedOrient != static_cast<std::uint8_t>(u->Orient)) {
            // The interrupted work is remembered so that it can resume after the turn.
            u->NextWork = u->NumWork;
            u->NumWork = ANIM_TURN;
            u->NumSprite = 0.0f;
            return;
        }
    }
    // Halted keeps the tank from pushing others, so it is lifted only when the wait has run out
    // and there is somewhere to go.
    if ((HasUnitPath(u) || toStep > turnDistance) && u->WaitCount == 0)
        u->Halted = 0;

    if (u->NumWork == ANIM_STAND_UPRIGHT) {
        u->StopAtEnd = 0;
        // The player number can still be set when the pointer is already null; testing both makes
        // such a leftover order end in a cancel. The house order below works the same way.
        if (u->AttackUnit != nullptr || u->PlayerAttack != UNIT_NO_PLAYER) {
            if (IsLiveUnit(u->AttackUnit))
                OrderAttackUnit(u, u->AttackUnit, 1);
            else
                CancelOrderAndStop(u);
            return;
        }
        if (u->HouseAttack != nullptr || u->PlayerHouseAttack != UNIT_NO_PLAYER) {
            if (IsLiveHouse(u->HouseAttack))
                AttackHouse(u, u, u->HouseAttack, 0, 0);
            else
                CancelOrderAndStop(u);
            return;
        }
    }

    // While the wait lasts nothing below runs, so the reload does not count down either.
    if (UnitWaitStep(u)) {
        UpdateUnitCellAlt(u);
        return;
    }
    const float start = u->NumSprite;
    CutFidgetAtMiddle(u, start);

    // An aiming tank checks its target on every call. A lost target cancels the order, except when
    // firing at a point, where the targets are cleared and the aiming goes on.
    if (u->NumWork == ANIM_AIM && !IsLiveHouse(u->HouseAttack)) {
        TUnit* t = u->AttackUnit;
        if (!IsLiveUnit(t)) {
            if (u->Work == WORK_FIRE_AT_POINT) {
                ClearUnitTargets(u);
            } else {
                CancelOrderAndStop(u);
                UpdateUnitCellAlt(u);
                return;
            }
        } else if (PixelDistance(u->X, u->Y, t->X, t->Y) > UnitRange(u)) {
            // With Stance 4 the tank drops a target that has left its range; otherwise the attack
            // order is given again.
            if (u->Stance == 4)
                CancelOrderAndStop(u);
            else
                OrderAttackUnit(u, t, 1);
            UpdateUnitCellAlt(u);
            return;
        }
    }

    bool advance = true;
    // The aim animation stands still while the gun reloads, including the call that brings the
    // count to 0. A Reload of 20 therefore holds it for 20 calls.
    if (u->Reload != 0) {
        --u->Reload;
        if (u->NumWork == ANIM_AIM || u->NumWork == ANIM_AIM_MOVING)
            advance = false;
    }
    if (advance) {
        // Kept in a local because the cases below change NumWork, and the step, the frame count
        // and the switch must all refer to the same animation.
        const std::uint8_t work = u->NumWork;
        u->NumSprite += AnimationStep(u, work);
        if (u->NumSprite >= static_cast<float>(AnimationFrames(u, work))) {
            u->NumSprite = 0.01f;
            switch (work) {
            case ANIM_STAND_UPRIGHT:
                StandingLoopEnded(u);
                break;
            case kAnimIdle:
                HaltUnit(u);
                break;
            case ANIM_AIM:
                // The shot falls at the end of the aim animation, and the reload time depends on
                // the owner's slot. For fire at a point AttackUnit is cleared first, so no unit is
                // left as the target.
                if (u->Reload == 0) {
                    if (u->Work == WORK_FIRE_AT_POINT)
                        u->AttackUnit = nullptr;
                    FireTowers(u);
                    u->Reload = u->Basic->ReloadTime[OwnerSlot(u)];
                }
                break;
            case ANIM_AIM_ALT:
                u->NumWork = ANIM_AIM;
                break;
            case ANIM_AIM_TO_TURN:
                u->NumWork = UNIT_WALK;
                break;
            default:
                break;
            }
        }
    }
    UpdateUnitCellAlt(u);
}

// Adds the velocity on each call until the step point is reached, then lets the path decide. The
// cell is updated last, from the position this call ends with.
void SecondHandlerKind3(TUnit* u)
{
    if (u == nullptr || u->Basic == nullptr)
        return;
    if (ReachStepPoint(u, 1.0f)) {
        if (HasUnitPath(u))
            TankNextPathStep(u);
        else
            TankPathEnd(u);
    } else {
        u->X += u->VX;
        u->Y += u->VY;
    }
    UpdateUnitCell(u);
}

// Reasons to stop are tried before the path is followed: a target in range, a destroyed house, a
// point in range, a used-up path, a blocked cell. Only when none applies is a direction taken from
// the path.
void TankNextPathStep(TUnit* u)
{
    MoveIntoCellUnder(u);
    if (TargetInFiringRange(u)) {
        HaltInPlace(u);
        StopUnitAtPosition(u);
        OrderAttackUnit(u, u->AttackUnit, 1);
        return;
    }
    if (u->HouseAttack != nullptr) {
        if (u->HouseAttack->Destroyed != 0) {
            CancelOrderAndStop(u);
            return;
        }
        // On about half of the steps the attack on the house is ordered again; on the others the
        // tank drives on along its path.
        if ((RandomDraw() & 1) != 0) {
            AttackHouse(u, u, u->HouseAttack, 0, 0);
            return;
        }
    } else if (u->AttackUnit == nullptr && u->Work == WORK_FIRE_AT_POINT &&
               PixelDistance(u->X, u->Y, u->TargetX, u->TargetY) <= UnitRange(u)) {
        HaltAndAimAt(u, u->TargetX, u->TargetY);
        return;
    }
    // The unit owns the path array, so it is freed and its fields reset together, leaving no stale
    // pointer. With PathLength 5 the steps use indexes 0 to 4, and the arrival after the last one
    // lands here.
    if (u->PathIndex < 0 || u->PathIndex >= static_cast<std::int32_t>(u->PathLength)) {
        delete[] u->Path;
        u->Path = nullptr;
        u->PathLength = 0;
        u->PathIndex = -1;
        TankPathEnd(u);
        return;
    }
    const std::uint8_t dir = u->Path[u->PathIndex];
    // The path was laid earlier and another unit may have moved in since, so the next cell is
    // tested again before the tank enters it.
    if (!IsNeighbourCellFree(u, dir)) {
        RecoverPath(u);
        return;
    }
    const TDirStep d = GetDxDyUseDirection(dir);
    // The step point moves on from the old step point, not from the tank's position, so small
    // arrival errors do not add up. Velocity and WantedOrient are worked out from it and must
    // follow.
    u->StepX += static_cast<float>(d.dx);
    u->StepY += static_cast<float>(d.dy);
    SetMoveWork(u);
    SetVelocityToWaypoint(u);
    u->WantedOrient = GetOrientToPoint(u->X, u->Y, u->StepX, u->StepY);
    ++u->PathIndex;
    // Moves at once, since the caller adds no velocity in a call that reached the step point.
    u->X += u->VX;
    u->Y += u->VY;
}

// Also reached from TankNextPathStep when the path is used up. An attack that is now in range
// takes over; otherwise the end-of-move event decides what comes next.
void TankPathEnd(TUnit* u)
{
    MoveIntoCellUnder(u);
    u->EnteringHouse = 0;
    if (TargetInFiringRange(u)) {
        StopUnitAtPosition(u);
        OrderAttackUnit(u, u->AttackUnit, 1);
        return;
    }
    if (u->AttackUnit == nullptr && u->Work == WORK_FIRE_AT_POINT &&
        PixelDistance(u->X, u->Y, u->TargetX, u->TargetY) <= UnitRange(u)) {
        HaltAndAimAt(u, u->TargetX, u->TargetY);
        return;
    }
    EventUnitEndMove(u);
}

// Distances scale with CrushSize: at 10, enemies are crushed within 15 pixels and units pushed
// within 25. Crushing is tried first for each unit, and pushing only for those it passes over.
void TankRedirectAllArround(TUnit* tank)
{
    if (tank == nullptr || tank->Basic == nullptr || tank->Dead != 0)
        return;
    if (tank->NumWork == ANIM_AIM || tank->Work == UNIT_WORK_LEAVE_HOUSE)
        return;
    // A standing tank skips the scan on draws below 25000; a moving one takes no draw and scans on
    // every call.
    if ((tank->NumWork == ANIM_STAND_UPRIGHT || tank->NumWork == kAnimIdle) && RandomDraw() < kStandingScanSkip)
        return;
    if (g_pUnitsMap == nullptr)
        return;

    const bool far = PixelDistance(tank->X, tank->Y, tank->GoalX, tank->GoalY) >= kFarFromGoal;
    const std::uint8_t d = GetDirectionUseOrient(static_cast<std::uint8_t>(tank->Orient));
    const TSideDirections sides = SideDirections(d);
    // The scan is centred on MapX and MapY, so they must match the tank's position first.
    UpdateUnitCell(tank);
    const TDirStep step = GetDxDyUseDirection(d);
    const float len = std::sqrt(static_cast<float>(step.dx * step.dx + step.dy * step.dy));
    const float crush = static_cast<float>(tank->Basic->CrushSize);
    // The heading is brought to length 1 and then scaled to the push reach. A step of (3, 4) with
    // CrushSize 10 gives (15, 20). PushAside uses the same length for the sidestep.
    const float hx = len > 0.0f ? static_cast<float>(step.dx) / len * 2.5f * crush : 0.0f;
    const float hy = len > 0.0f ? static_cast<float>(step.dy) / len * 2.5f * crush : 0.0f;

    ForEachBlockCellInMap<kScanRadius>(tank->MapX, tank->MapY, [&](std::size_t poz) {
        // Most cells round a tank hold nobody, and their lists lie far apart in memory: the cell's
        // mark, a bit among its neighbours', answers for them.
        if (!UnitCellMayHoldUnits(poz))
            return;
        for (int k = 0; k < kCellUnitCapacity; ++k) {
            // The list is read again on each pass, since crushing or pushing the last unit may
            // have changed it. The first empty slot ends the cell, and this return leaves that
            // cell only, not the whole scan.
            TUnit** list = g_pUnitsMap[poz];
            if (list == nullptr || list[k] == nullptr)
                return;
            TUnit* u = list[k];
            if (u == tank)
                continue;
            const float vx = u->X - tank->X;
            const float vy = u->Y - tank->Y;
            const float dist = std::sqrt(vx * vx + vy * vy);
            const bool inTankCell = u->MapX == tank->MapX && u->MapY == tank->MapY;
            // Beyond the push's reach and outside the tank's cell a unit is neither crushed nor
            // pushed: most units of the square are, and the rest of their record stays unread.
            if (dist > 2.5f * crush && !inTankCell)
                continue;
            if (u->Type == kTypeNeverPushed || u->Basic == nullptr)
                continue;
            const bool standing = u->NumWork == ANIM_STAND_UPRIGHT || u->NumWork == kAnimIdle;
            // A negative dot product means the unit is behind the tank: heading (25, 0) and offset
            // (-4, 0) give -100. Standing units there are left alone, moving ones are still looked
            // at.
            if (standing && hx * vx + hy * vy < 0.0f)
                continue;
            const bool enemy = IsEnemy(tank->Player, u->Player);
            // In the tank's own cell distance does not matter; elsewhere the unit must be within
            // 1.5 times CrushSize. Airborne units and those inside a house or transport are
            // spared.
            if (enemy && !IsClosePath(u) && !BoardingThis(u, tank) && u->Dead == 0 &&
                u->Height < UNIT_AIRBORNE_HEIGHT && !Inside(u) && (inTankCell || dist <= 1.5f * crush)) {
                u->HitPoints = kCrushHitPoints;
                RemoveUnitFromGame(u, tank->Player);
                TUnit** after = g_pUnitsMap[poz];
                if (after == nullptr || after[k] == nullptr) {
                    ReportError("TankRedirectAllArround g_pUnitsMap[poz]==NULL || g_pUnitsMap[poz][k]==NULL");
                    return;
                }
                continue;
            }
            // Only pushing is left from here on. A halted tank has still crushed what it could,
            // and units of its own cell that got past the first distance test are measured now.
            if (tank->Halted != 0 || dist > 2.5f * crush)
                continue;
            const bool inWay = !IsClosePath(u) || !StandsBehindCell(tank, u);
            if (!inWay)
                continue;
            const bool mayMove = u->Work != UNIT_WORK_LEAVE_HOUSE && !BoardingThis(u, tank) && u->Dead == 0 &&
                                 !Inside(u) && u->Height < UNIT_AIRBORNE_HEIGHT;
            if (!mayMove)
                continue;
            // This unit is already stepping aside. The tank leaves it to finish and at most looks
            // for another path.
            if (u->StopAtEnd != 0) {
                if (IsClosePath(u) && dist <= kPushReach && far)
                    Replan(tank);
                continue;
            }
            if (!IsClosePath(u)) {
                PushAside(tank, u, hx, hy);
                continue;
            }
            const std::uint8_t ud = GetDirectionUseOrient(static_cast<std::uint8_t>(u->Orient));
            // A unit crosses if it stands or heads more than 45 degrees off the tank's way. With
            // the tank going in direction 1, headings 1, 5 and 7 go along with it and 3 crosses.
            const bool crossing = standing || (ud != d && ud != sides.a && ud != sides.b);
            const bool yields =
                (far && dist > kPushReach) ||
                ((dist <= static_cast<float>(u->Basic->CrushSize) || u->WaitCount != 0) && crossing);
            // A unit that could yield is pushed only while the goal is far; near the goal nothing
            // is done about it. One that does not yield makes a far tank replan and a near one
            // stop.
            if (yields) {
                if (far)
                    PushAside(tank, u, hx, hy);
            } else if (far) {
                Replan(tank);
            } else {
                StopUnit(tank, 1);
            }
        }
    });
    TankCrushObjects(tank);
}

void TankCrushObjects(TUnit* tank)
{
    if (tank == nullptr)
        return;
    const plat::Point cell{tank->MapX, tank->MapY};
    if (!CellPointInMap(cell))
        return;
    // The code's range decides: animated objects vanish, trees only from class 2 up, and
    // miscellaneous ones change to their flattened form. Other codes stay.
    const std::uint16_t code = GetObjectFromMap(cell);
    if (code >= kObjectAnimatedFirst && code <= kObjectAnimatedLast) {
        ChangeObject(cell, kObjectFree);
        return;
    }
    if (code >= kObjectTreeFirst && code <= kObjectTreeLast) {
        if (GetMapObjectClass(code) >= 2)
            ChangeObject(cell, kObjectFree);
        return;
    }
    if (code < kObjectMiscFirst || code > kObjectMiscLast)
        return;
    const std::uint16_t to = CrushedObjectCode(code, 0);
    if (to != code)
        ChangeObject(cell, to);
    // The mask brings the orient into 0 to 7. The two side cells lie at right angles to it, and
    // they are handled even if the object under the tank did not change.
    const std::uint8_t orient = static_cast<std::uint8_t>(tank->Orient) & 7u;
    const std::uint8_t sideOrient = GetOrtogonalDirectionRight(orient);
    const plat::Point side = GetNeighbourPoint(cell, GetDirectionUseOrient(sideOrient));
    const plat::Point opposite = GetNeighbourPoint(cell, GetDirectionUseOrient(GetBackDirection(sideOrient)));
    CrushBeside(side, 1);
    CrushBeside(opposite, 2);
}

// Specific codes are tested before the class lookup, so their class has no say. Example: 9610 with
// side 2 takes entry 2 of the row, 9650, and becomes 9652.
std::uint16_t CrushedObjectCode(std::uint16_t code, std::uint8_t side)
{
    if (code >= 9608 && code <= 9616)
        return static_cast<std::uint16_t>(kCrushedRow[code - 9608] + side);
    if (code == 9607)
        return static_cast<std::uint16_t>(9629 + side);
    if (code == 9604)
        return static_cast<std::uint16_t>(9626 + side);
    if (code == 9622)
        return static_cast<std::uint16_t>(9623 + side);
    if (code >= kCrushedMarksFirst && code <= kCrushedMarksLast) {
        // Marks come in threes, and driving straight over one returns the first of its three: 9630
        // gives 9623 + 7 / 3 * 3 = 9629. Passed from the side, a mark stays as it is.
        const std::uint16_t first = static_cast<std::uint16_t>(kCrushedMarksFirst + (code - kCrushedMarksFirst) / 3 * 3);
        return side == 0 ? first : code;
    }
    if (code >= kObjectMiscFirst && code < kObjectAnimatedFirst) {
        const std::uint8_t kind = GetMapObjectClass(code);
        if (kind == 2)
            return kObjectFree;
        if (kind == 3)
            return kObjectStoneFirst;
    }
    return code;
}
