// Ground units: the frame every ground kind shares and the default move handler of infantry,
// artillery and every kind without a handler of its own.
#include "world/combat/ground_frame.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/random_table.h"
#include "core/string_table.h"
#include "world/combat/battle_services.h"
#include "world/combat/cycle_updates.h"
#include "world/combat/effects.h"
#include "world/combat/firing.h"
#include "world/combat/house_events.h"
#include "world/combat/shots.h"
#include "world/combat/tower.h"
#include "world/combat/unit_behaviour.h"
#include "world/combat/unit_events.h"
#include "world/combat/unit_orders.h"
#include "world/combat/unit_queries.h"
#include "world/combat/unit_rect.h"
#include "world/combat/work_states.h"
#include "world/map/map_grid.h"
#include "world/map/terrain.h"
#include "world/map/view_geometry.h"
#include "world/movement/directions.h"
#include "world/movement/passability.h"
#include "world/movement/path_follow.h"
#include "world/players/mission_state.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

// The pause of the minimum-distance message: set when the message shows, lowered by the game
// cycle. Main thread only; it decides only what the local player is told.
std::uint8_t g_MoveCountdown = 0;

namespace {

constexpr std::uint8_t kKindArtillery = 10;
constexpr std::uint8_t kKindFieldGun = 4;
constexpr std::uint8_t kAnimIdle = 4;
constexpr std::uint16_t kTypeWithTowerTiming = 5;
constexpr std::uint16_t kTypeRepairing = 14;
constexpr std::uint16_t kTypeSiegeHowitzer = 23;
// Share of the range inside which artillery refuses a target: with a range of 1000 pixels,
// anything nearer than 200 is too close.
constexpr float kMinimumShare = 0.2f;
constexpr float kGrenadeReach = 270.0f;
constexpr float kFlameReach = 500.0f;
constexpr float kEndMoveDistance = 300.0f;
// Stands in for the x of an airborne target in ArtilleryAttackStep, so that the measured distance
// exceeds the gun's range and the order is dropped there.
constexpr float kAirTargetX = 999999.0f;
constexpr std::uint16_t kFidgetFromMiddle = 16384;
constexpr std::uint16_t kStopWait = 150;
constexpr std::uint8_t kMessagePause = 100;
constexpr std::uint32_t kWhite = 0xffffff;
constexpr float kRepairPerCycle = 0.5f;
constexpr int kScanUnitsPerCell = kCellUnitCapacity;
constexpr float kFriendReach = 400.0f;
constexpr float kTrenchHeight = 65.0f;
constexpr float kSmallHouseHeight = 114.0f;
constexpr float kOrientToRadians = 0.7853982f;
constexpr float kRadiansToOrient = 1.2732395f;
constexpr float kTwoPi = 6.2831855f;
// Pushes a heading slightly past the start of its eighth, so that truncating it back gives the
// same facing: facing 3 becomes 2.3562946, which times kRadiansToOrient is about 3.0001 and
// truncates to 3. Without it, rounding could yield 2.
constexpr float kOrientAngleBias = 0.0001f;
// Just over half of the full hit points, so two calls of PlayerUnitsUpdate bring down a building
// that starts at full strength: of 100 points the first leaves 48, the second -4.
constexpr float kPlayerHouseDamageShare = 0.52f;

std::uint16_t ReloadTimeOf(const TUnit* u)
{
    return u->Basic->ReloadTime[OwnerSlot(u)];
}
// The cycle's animation length in frames; fractional frames count within the current frame.
bool IsFacingWanted(const TUnit* u)
{
    // Orient is signed; the cast makes a negative value compare as 128 or more, so it cannot match
    // a facing from 0 to 7.
    return static_cast<std::uint8_t>(u->Orient) == u->WantedOrient;
}
void FacePoint(TUnit* u, float x, float y)
{
    SetOrientToPoint(u, x, y);
}
void ShowMinimumDistanceMessage(const TUnit* u)
{
    // Other players' units stay silent here, and a running countdown swallows repeats, since a
    // group ordered onto a near target would otherwise show the text once per gun.
    if (u->Player != MyPlayer || g_MoveCountdown != 0)
        return;
    // The pause starts even when no message service is bound.
    g_MoveCountdown = kMessagePause;
    if (KORVELA_BOUND(BattleServices(), showMessage))
        BattleServices().showMessage(GetResString(u"IDS_CANT_FIRE_MIN_DISTANCE"), kWhite);
}

// The first attack state of artillery (kind 10): range checks, the timed tower shots. true when
// the handler ends here.
bool ArtilleryAttackStep(TUnit* u, float start)
{
    float ax = 0.0f;
    float ay = 0.0f;
    if (IsLiveUnit(u->AttackUnit)) {
        // An airborne target is moved out of reach through its x alone; the d > range test below
        // then ends the order, with no separate case for aircraft.
        ax = u->AttackUnit->Height > UNIT_AIRBORNE_HEIGHT ? kAirTargetX : u->AttackUnit->X;
        ay = u->AttackUnit->Y;
    } else if (IsLiveHouse(u->HouseAttack)) {
        ax = u->HouseAttack->DoorX;
        ay = u->HouseAttack->DoorY;
    } else if (u->Work == WORK_FIRE_AT_POINT) {
        ax = u->TargetX;
        ay = u->TargetY;
        // A point has no owner. A player number left from an earlier attack would make
        // StandingStep take the order for one with a lost target and cancel it.
        u->PlayerAttack = UNIT_NO_PLAYER;
        u->PlayerHouseAttack = UNIT_NO_PLAYER;
    } else {
        CancelOrderAndStop(u);
        return true;
    }
    const float range = UnitRange(u);
    const float d = PixelDistance(u->X, u->Y, ax, ay);
    // A target that is too near costs the unit its order: it does not back off to gain distance.
    if (d < kMinimumShare * range) {
        ShowMinimumDistanceMessage(u);
        CancelOrderAndStop(u);
        return true;
    }
    // Out of range also ends the order here. The approach belongs to NextPathStep and
    // PathEndDefault, which start aiming once the target is in reach.
    if (d > range) {
        CancelOrderAndStop(u);
        return true;
    }
    // No shot while reloading, but false lets MakeMoveDefault go on to the place where Reload is
    // counted down.
    if (u->Reload != 0)
        return false;
    // The shot is tied to the frame the clock passes in this cycle, going from start to start +
    // speed, because the clock can move by fractions and need not land exactly on a frame.
    const float speed = AnimationStep(u, u->NumWork);
    if (u->Type == kTypeWithTowerTiming) {
        // Fires six frames before the end of the animation. Reload is left alone here;
        // EndOfFiringDefault sets it when the animation ends.
        if (FrameCrossed(start, speed, static_cast<float>(AnimationFrames(u, u->NumWork)) - 6.0f))
            FireTowers(u);
    } else if (u->Type >= 21 && u->Type <= kTypeSiegeHowitzer) {
        if (FrameCrossed(start, speed, 3.0f)) {
            // Reload starts with the shot rather than at the animation's end. EndOfFiringDefault
            // sees it running and leaves it as it is.
            u->Reload = ReloadTimeOf(u);
            if (u->Work == WORK_FIRE_AT_POINT)
                u->AttackUnit = nullptr;
            FireTowers(u);
        }
    }
    return false;
}

// Standing: a target is attacked again or approached; a lost one ends the order. true when the
// handler ends here.
bool StandingStep(TUnit* u)
{
    u->StopAtEnd = 0;
    // A unit found standing with no wait running and no request to keep its work is no longer on
    // its way into the house, so that order is dropped.
    if (u->Work == WORK_ENTER_HOUSE && u->WaitCount == 0 && u->KeepWork == 0)
        u->Work = UNIT_NO_WORK;
    // A target across water or behind a wall stays out of reach: searched for again every cycle,
    // its whole-map waves would take the path budget of every player's moves.
    if (u->AttackUnit != nullptr || u->PlayerAttack != UNIT_NO_PLAYER) {
        // The true returned from this block stops MakeMoveDefault for this cycle, because either
        // call may have replaced the animation and the order it was working with.
        if (IsLiveUnit(u->AttackUnit) && u->m_PathRetries < UNIT_ATTACK_PATH_RETRIES) {
            OrderAttackUnit(u, u->AttackUnit, 1);
        } else {
            ClearUnitTargets(u);
            CancelOrderAndStop(u);
        }
        return true;
    }
    if (u->HouseAttack != nullptr || u->PlayerHouseAttack != UNIT_NO_PLAYER) {
        if (IsLiveHouse(u->HouseAttack) && u->m_PathRetries < UNIT_ATTACK_PATH_RETRIES) {
            AttackHouse(u, u, u->HouseAttack, 0, 0);
        } else {
            ClearUnitTargets(u);
            CancelOrderAndStop(u);
        }
        return true;
    }
    if (u->m_MyFutureTransporter != nullptr) {
        // The pointer survives only during the walk to a living transporter. If the transporter
        // dies, the pointer goes but Work stays; with any other work, both are cleared.
        if (u->Work == WORK_GO_TO_TRANSPORT) {
            if (u->m_MyFutureTransporter->Dead != 0)
                u->m_MyFutureTransporter = nullptr;
        } else {
            u->Work = UNIT_NO_WORK;
            u->m_MyFutureTransporter = nullptr;
        }
    }
    return false;
}

// Firing a grenade at a point while ammunition lasts.
void PointFireStep(TUnit* u)
{
    // Truncation makes any clock value from 11.0 up to 12.0 count as frame 11, the frame of the
    // throw.
    if (static_cast<std::int32_t>(u->NumSprite) != 11)
        return;
    u->Ammo -= 1.0f;
    if (TUnit* t = u->AttackUnit; t != nullptr) {
        const std::uint16_t rx = RandomDraw();
        const std::uint16_t ry = RandomDraw();
        // Aims ahead of a moving target by 5 to 24 cycles of its velocity, drawn separately for
        // each axis. With VX = 2 and rx % 20 = 10, the grenade lands 15 * 2 = 30 pixels ahead in
        // x. A halted target has zero velocity and is aimed at exactly.
        u->TargetX = t->X + static_cast<float>(rx % 20 + 5) * t->VX;
        u->TargetY = t->Y + static_cast<float>(ry % 20 + 5) * t->VY;
    }
    AddShot(SHOT_SOURCE_GRENADE, u, nullptr, nullptr);
}

// The strike of a close attack at the middle of its animation.
void CloseStrike(TUnit* u)
{
    // The target is tested again because it may have died or fallen since the animation began. The
    // cancelling branch can change NumWork, which is why MakeMoveDefault compares it with its
    // saved value afterwards.
    if (IsLiveUnit(u->AttackUnit)) {
        FacePoint(u, u->AttackUnit->X, u->AttackUnit->Y);
        UnitHitNear(u, u->AttackUnit);
    } else if (IsLiveHouse(u->HouseAttack)) {
        UnitHitHouse(u, u->HouseAttack);
    } else {
        CancelOrderAndStop(u);
    }
}

// The end of a firing animation (states 2 and 6) in the default handler.
void EndOfFiringDefault(TUnit* u)
{
    // A reload already running means the shot of this pass was made and counted earlier, as with
    // the types that fire at frame 3.
    if (u->Reload != 0)
        return;
    if (UnitKindOf(u) != kKindArtillery) {
        if (u->AttackUnit != nullptr)
            CombatFireForMashineGunner(u, u->AttackUnit);
        // The animation's own length counts as part of the reload: 50 cycles with 20 frames leaves
        // 30 to wait. The subtraction is signed and clamped, since 15 - 20 stored directly in 16
        // unsigned bits would become a wait of 65531 cycles.
        const std::int32_t reload =
            static_cast<std::int32_t>(ReloadTimeOf(u)) - static_cast<std::int32_t>(AnimationFrames(u, u->NumWork));
        u->Reload = static_cast<std::uint16_t>(reload < 0 ? 0 : reload);
        return;
    }
    // This type gets its reload together with its shot in ArtilleryAttackStep; setting it here as
    // well would add a wait without a shot.
    if (u->Type == kTypeSiegeHowitzer)
        return;
    u->Reload = ReloadTimeOf(u);
    // Guns with towers have fired from them during the animation, so only a gun without towers
    // releases its shell at the end.
    if (u->TowerCount == 0) {
        if (u->Work == WORK_FIRE_AT_POINT)
            u->AttackUnit = nullptr;
        // The shell goes where the gun aims: at its target unit, else into the building it
        // attacks; only an order to fire at a point leaves the point it was given. Left at an old
        // point, a mortar shelled the same empty ground all game while its target stood unharmed.
        if (IsLiveUnit(u->AttackUnit)) {
            u->TargetX = u->AttackUnit->X;
            u->TargetY = u->AttackUnit->Y;
        } else if (IsLiveHouse(u->HouseAttack)) {
            const TFloatPoint centre = HouseCentre(u->HouseAttack);
            u->TargetX = centre.x;
            u->TargetY = centre.y;
        }
        // Comes after the target point is settled, because the call passes no target and the point
        // is carried by the unit itself.
        AddShot(0, u, nullptr, nullptr);
    }
}

// The end of a grenade throw: another while ammunition lasts and the target stays near.
void EndOfPointFire(TUnit* u)
{
    // Regeneration adds fractions of a round, so less than one whole round counts as empty.
    // Returning without touching NumWork repeats the throw, as the caller has already wound the
    // clock back.
    if (u->Ammo >= 1.0f) {
        TUnit* t = u->AttackUnit;
        if (IsLiveUnit(t) && PixelDistance(u->X, u->Y, t->X, t->Y) <= kGrenadeReach) {
            FacePoint(u, t->X, t->Y);
            return;
        }
        // No distance test as for a unit: a building cannot walk out of reach.
        if (IsLiveHouse(u->HouseAttack)) {
            FacePoint(u, u->HouseAttack->DoorX, u->HouseAttack->DoorY);
            return;
        }
    }
    CancelOrderAndStop(u);
}

// Not halted and its step point not yet reached.
bool OnItsWay(const TUnit* u)
{
    // Exact comparison works because ReachStepPoint copies the step point into the position, and
    // HaltInPlace does the reverse.
    return u->Halted == 0 && (u->StepX != u->X || u->StepY != u->Y);
}

bool AnyAnimation(const TUnit* u, std::uint8_t code)
{
    return HasAnimation(u, code);
}

} // namespace

// ---- small questions ----------------------------------------------------------------------------

float UnitRange(const TUnit* unit)
{
    // Read per owner slot, so one unit type can have a different range for different owners.
    return static_cast<float>(unit->Basic->Range[OwnerSlot(unit)]);
}
bool IsLiveHouse(const THouse* house)
{
    // Only destruction is asked for: a house still being built counts as live, and null does not.
    return house != nullptr && house->Destroyed == 0;
}

// ---- animation clock ----------------------------------------------------------------------------

void StartFidget(TUnit* unit)
{
    // A type without the idle animation keeps whatever animation and clock it has.
    if (!AnyAnimation(unit, kAnimIdle))
        return;
    unit->NumWork = kAnimIdle;
    // Starts either at the first frame or just past the middle, so that units standing together do
    // not fidget alike: with 20 frames the second start is 20 * 0.5 + 1.01 = 11.01.
    unit->NumSprite = RandomDraw() < kFidgetFromMiddle
                          ? static_cast<float>(AnimationFrames(unit, kAnimIdle)) * 0.5f + 1.01f
                          : 0.0f;
}

void TakeNextWork(TUnit* unit, std::uint8_t whenNone)
{
    // NextWork is a queue with one place: an animation that must play first leaves its successor
    // here. Taking it empties the place, or the same state would be entered again at the next end
    // of an animation.
    const std::uint8_t next = unit->NextWork;
    if (next == UNIT_NO_NEXT_WORK) {
        unit->NumWork = whenNone;
        return;
    }
    if (next == UNIT_WALK) {
        // Walking has several animations, so the code is not copied as it is: the unit is put into
        // the standing state and SetMoveWork picks the one that fits.
        unit->NumWork = ANIM_STAND;
        unit->NextWork = UNIT_NO_NEXT_WORK;
        SetMoveWork(unit);
        return;
    }
    unit->NumWork = next;
    unit->NextWork = UNIT_NO_NEXT_WORK;
    unit->NumSprite = 0.0f;
}

bool EndOfMovingOrTurningAnimation(TUnit* unit)
{
    // What follows when nothing is queued: a halted unit stands, while one under way goes on
    // walking. True from this function means the end was handled here; false leaves it to the
    // caller.
    const std::uint8_t standOrWalk = unit->Halted != 0 ? ANIM_STAND_UPRIGHT : UNIT_WALK;
    switch (unit->NumWork) {
    case kAnimIdle:
        HaltUnit(unit);
        return true;
    case ANIM_WALK_LOW:
        unit->SetOrient(unit->WantedOrient);
        TakeNextWork(unit, ANIM_STAND);
        return true;
    case ANIM_FIRE_TO_TURN:
    case ANIM_AIM_TO_TURN:
        // With the wrong facing the unit turns first and the queued attack is exchanged for its
        // alternative entry. ANIM_FIRE thus runs as ANIM_TURN, then ANIM_FIRE_ALT once AirInRotate
        // finds the wanted facing, then ANIM_FIRE. A type without the alternative goes straight
        // from the turn to the attack.
        if (!IsFacingWanted(unit)) {
            unit->NumWork = ANIM_TURN;
            unit->NumSprite = 0.0f;
            if (unit->NextWork == ANIM_AIM && AnyAnimation(unit, ANIM_AIM_ALT))
                unit->NextWork = ANIM_AIM_ALT;
            else if (unit->NextWork == ANIM_FIRE && AnyAnimation(unit, ANIM_FIRE_ALT))
                unit->NextWork = ANIM_FIRE_ALT;
            return true;
        }
        TakeNextWork(unit, standOrWalk);
        return true;
    case ANIM_FIRE_ALT:
        unit->NumWork = ANIM_FIRE;
        return true;
    case ANIM_WALK_UPRIGHT:
        if (IsFacingWanted(unit)) {
            TakeNextWork(unit, standOrWalk);
        } else {
            // NextWork is left alone, so AirInRotate can take it when the turn is complete.
            unit->NumWork = ANIM_TURN;
            unit->NumSprite = 0.0f;
        }
        return true;
    case ANIM_AIM_ALT:
        unit->NumWork = ANIM_AIM;
        return true;
    case ANIM_AIM_MOVING_ALT:
        unit->NumWork = ANIM_AIM_MOVING;
        // A queued walk wins over aiming: the unit goes through the standing state and
        // SetMoveWork, as in TakeNextWork.
        if (unit->NextWork == UNIT_WALK) {
            unit->NumWork = ANIM_STAND;
            unit->NextWork = UNIT_NO_NEXT_WORK;
            SetMoveWork(unit);
        }
        return true;
    case ANIM_WALK_UPRIGHT_ALT: {
        if (!IsFacingWanted(unit)) {
            // The facing is set at once here, without passing through ANIM_TURN.
            unit->SetOrient(unit->WantedOrient);
            if (unit->NextWork == ANIM_AIM_MOVING) {
                unit->NumWork = ANIM_AIM_MOVING_ALT;
                return true;
            }
        }
        const std::uint8_t next = unit->NextWork;
        if (next == UNIT_NO_NEXT_WORK)
            unit->NumWork = ANIM_STAND;
        else if (IsOneOfCodes(next, {UNIT_WALK, ANIM_AIM, ANIM_FIRE, ANIM_FIRE_ALT, ANIM_AIM_ALT}))
            unit->NumWork = ANIM_WALK_UPRIGHT;
        else
            TakeNextWork(unit, ANIM_STAND);
        return true;
    }
    case ANIM_POINT_FIRE:
        EndOfPointFire(unit);
        return true;
    default:
        return false;
    }
}

// ---- stopping -----------------------------------------------------------------------------------

void HaltInPlace(TUnit* unit)
{
    // Leaves nothing for the second handler to continue: no path, the step point on the unit
    // itself and no velocity. PointFireStep also reads that velocity, so a halted unit is no
    // longer led by grenades aimed at it.
    unit->Halted = 1;
    unit->StopAtEnd = 0;
    DropPath(unit);
    unit->StepX = unit->X;
    unit->StepY = unit->Y;
    unit->VX = unit->VY = 0.0f;
}

void HaltAndAimAt(TUnit* unit, float x, float y)
{
    HaltInPlace(unit);
    // Aiming comes before facing because facing may put a turn in place of NumWork; in the other
    // order the aim would overwrite the turn.
    EnterAimWork(unit);
    FacePoint(unit, x, y);
}

// ---- the wait step ------------------------------------------------------------------------------

void CallSecondHandler(TUnit* unit)
{
    // A handler set on the type takes precedence over that of its kind; with neither, nothing is
    // called.
    const TUnitHandler second = unit->Basic->m_SecondHandler != nullptr ? unit->Basic->m_SecondHandler
                                                                        : UnitKindHandlers(unit->Basic->m_Kind).second;
    if (second != nullptr)
        second(unit);
}

void RestartWaitingTank(TUnit* unit)
{
    // Halted is cleared first so that its value afterwards tells whether the redirect stopped the
    // tank again. Only a tank still free to go gets its moving animation and its step in this same
    // cycle.
    unit->Halted = 0;
    TankRedirectAllArround(unit);
    if (unit->Halted == 0) {
        SetMoveWork(unit);
        CallSecondHandler(unit);
    }
}

// ---- the default handler ------------------------------------------------------------------------

void MakeMoveDefault(TUnit* u)
{
    if (u == nullptr || u->Basic == nullptr)
        return;
    const TBasicUnit& type = *u->Basic;
    // Regeneration and repair come before the wait step, so a waiting unit gains from them too.
    // The limit is tested before adding, so ammunition may end above MaxAmmo by less than one
    // AmmoRegen.
    if (u->Ammo < static_cast<float>(type.MaxAmmo))
        u->Ammo += type.AmmoRegen;
    // The player test must precede the others, since the number indexes both g_Strateg and
    // MaxHitPoints. As with ammunition, the last addition may overshoot: 99.8 of 100 becomes
    // 100.3.
    if (u->Type == kTypeRepairing && u->Player < UNIT_PLAYERS && g_Strateg[u->Player] != nullptr &&
        g_Strateg[u->Player]->Nation == 0 && u->HitPoints < static_cast<float>(type.MaxHitPoints[u->Player]))
        u->HitPoints += kRepairPerCycle;

    if (UnitWaitStep(u))
        return;

    // Taken before the fidget is cut, so the frame tests of artillery start from the clock as this
    // cycle found it.
    const float start = u->NumSprite;
    CutFidgetAtMiddle(u, start);

    switch (u->NumWork) {
    case ANIM_AIM_MOVING:
    case ANIM_AIM:
    case ANIM_FIRE:
        if (UnitKindOf(u) == kKindArtillery && ArtilleryAttackStep(u, start))
            return;
        // Applies to every kind, artillery included: an attack animation with neither a live
        // target nor a point to fire at ends the order.
        if (!IsLiveHouse(u->HouseAttack) && !IsLiveUnit(u->AttackUnit) && u->Work != WORK_FIRE_AT_POINT) {
            CancelOrderAndStop(u);
            return;
        }
        break;
    case ANIM_STAND_UPRIGHT:
        if (StandingStep(u))
            return;
        break;
    case ANIM_POINT_FIRE:
        PointFireStep(u);
        break;
    default:
        break;
    }

    if (u->Reload != 0) {
        --u->Reload;
        // The firing animation waits at its first frame until the reload is over.
        if ((u->NumWork == ANIM_AIM || u->NumWork == ANIM_AIM_MOVING) && u->NumSprite < 1.0f)
            return;
    }

    // Read again after the switch, because the steps above may have changed both the animation and
    // its clock.
    const std::uint8_t work = u->NumWork;
    const float speed = AnimationStep(u, work);
    const float startFrame = u->NumSprite;
    u->NumSprite += speed;
    if (work == ANIM_FIRE && FrameCrossed(startFrame, speed, static_cast<float>(AnimationFrames(u, ANIM_FIRE)) * 0.5f))
        CloseStrike(u);

    // The end is handled only if the strike left the animation in place; otherwise the clock
    // belongs to a different animation.
    if (u->NumWork == work && u->NumSprite >= static_cast<float>(AnimationFrames(u, work))) {
        // Rewound before the end handlers run, so that a handler choosing a new animation can set
        // its own clock without losing it.
        u->NumSprite = 0.01f;
        if (work == ANIM_AIM || work == ANIM_AIM_MOVING)
            EndOfFiringDefault(u);
        else
            EndOfAnimationShared(u);
    }

    if (IsCellRefreshCycle(u))
        UpdateUnitCellAlt(u);
}

// ---- the second handler and the path ------------------------------------------------------------

bool ReachStepPoint(TUnit* unit, float factor)
{
    const float dx = unit->StepX - unit->X;
    const float dy = unit->StepY - unit->Y;
    // The distance covered in one cycle. With velocity (3, 4) and factor 0.5 it is 2.5: a step
    // point 2 pixels away is taken exactly, one 3 pixels away is not yet reached. Landing on the
    // point avoids overshooting it and swinging back.
    const float reach = std::sqrt(unit->VX * unit->VX + unit->VY * unit->VY) * factor;
    if (dx * dx + dy * dy > reach * reach && !(dx == 0.0f && dy == 0.0f))
        return false;
    unit->X = unit->StepX;
    unit->Y = unit->StepY;
    return true;
}

void SecondHandlerDefault(TUnit* u)
{
    if (u == nullptr || u->Basic == nullptr)
        return;
    // Both reductions multiply: a slowed unit in one of the moving animations covers a sixth of
    // its velocity per cycle.
    float factor = u->SlowCount != 0 ? 0.5f : 1.0f;
    if (IsMovingAnimation(u->NumWork))
        factor /= 3.0f;
    WalkTowardStepPoint(u, factor, NextPathStep, PathEndDefault);
}

void WalkTowardStepPoint(TUnit* u, float factor, void (*nextStep)(TUnit*), void (*pathEnd)(TUnit*))
{
    // Arriving decides what comes next: the next step while a path remains, the end of the path
    // otherwise. The map cell is refreshed in every case, since the callbacks may move the unit as
    // well.
    if (ReachStepPoint(u, factor)) {
        if (HasUnitPath(u))
            nextStep(u);
        else
            pathEnd(u);
    } else {
        u->X += factor * u->VX;
        u->Y += factor * u->VY;
    }
    UpdateUnitCell(u);
}

void RecoverPath(TUnit* unit)
{
    // A worker on its way to a building site or a map work keeps that errand on its new route round
    // the obstacle: the new route alone would bring it there as a plain walker, and nothing would
    // send a worker to that site again.
    const std::uint8_t work = unit->Work;
    const std::uint16_t object = unit->WorkObject;
    // The errand was copied above because ordering a new move can clear it.
    SetPendingMove(unit, unit->GoalX, unit->GoalY);
    ResumeMove(unit);
    // The errand comes back only if the new move left the worker without work and there is a route
    // or a pending move to carry it. Otherwise a worker standing still would hold on to a site it
    // cannot reach.
    if (work == WORK_GO_TO_OBJECT && unit->Work == UNIT_NO_WORK && UnitKindOf(unit) == UNIT_KIND_WORKER &&
        (HasUnitPath(unit) || unit->PendingMove != 0)) {
        unit->Work = work;
        unit->WorkObject = object;
    }
}

void NextPathStep(TUnit* u)
{
    // Called at each step point, so an attacker can react between cells: the target is checked
    // first and the path continues only if nothing ended or replaced the move.
    if (u->AttackUnit != nullptr) {
        if (u->AttackUnit->Dead != 0) {
            CancelOrderAndStop(u);
            return;
        }
        // On about half of the steps the attack is ordered afresh, so the route follows a moving
        // target without a new path search at every cell.
        if ((RandomDraw() & 1) != 0) {
            OrderAttackUnit(u, u->AttackUnit, 1);
            return;
        }
    } else if (u->HouseAttack != nullptr) {
        THouse* h = u->HouseAttack;
        if (h->Destroyed != 0) {
            CancelOrderAndStop(u);
            return;
        }
        // Artillery does not walk up to the building: it stops at the first step point from which
        // the door is within range.
        if (UnitKindOf(u) == kKindArtillery && AnyAnimation(u, ANIM_AIM) &&
            PixelDistance(u->X, u->Y, h->DoorX, h->DoorY) < UnitRange(u)) {
            HaltAndAimAt(u, h->DoorX, h->DoorY);
            return;
        }
    } else if (u->Work == WORK_FIRE_AT_POINT && PixelDistance(u->X, u->Y, u->TargetX, u->TargetY) <= UnitRange(u)) {
        HaltAndAimAt(u, u->TargetX, u->TargetY);
        return;
    }

    // The last entry is not walked as a cell: with PathLength 6, indexes 0 to 4 are stepped and
    // index 5 leads to the straight stretch to the goal. An index of -1 or a length of 0 also
    // falls through.
    if (u->PathIndex >= 0 && u->PathIndex < static_cast<std::int32_t>(u->PathLength) - 1) {
        StepOntoNextPathCell(u);
        return;
    }
    // Still this far from the goal, the path has ended short of it, and a straight walk could
    // cross ground that was never searched.
    if (PixelDistance(u->X, u->Y, u->GoalX, u->GoalY) > kEndMoveDistance) {
        EventUnitEndMove(u);
        return;
    }
    FinishPathAtGoal(u, PathEndDefault);
}

void StepOntoNextPathCell(TUnit* u)
{
    const std::uint8_t dir = u->Path[u->PathIndex];
    const plat::Point next = GetNeighbourPoint({u->MapX, u->MapY}, dir);
    if (!IsCellInPlayableArea(next.x, next.y) ||
        !IsCellUsableByUnit(nullptr, static_cast<std::uint32_t>(CellIndex(next.x, next.y)))) {
        // The cell was blocked after the path was found. A new route to the same goal is sought,
        // and the old index is not advanced.
        RecoverPath(u);
        return;
    }
    const TDirStep d = GetDxDyUseDirection(dir);
    // The offset is added to the old step point, not to the unit's position, so rounding in the
    // walk does not build up from cell to cell.
    u->StepX += static_cast<float>(d.dx);
    u->StepY += static_cast<float>(d.dy);
    SetMoveWork(u);
    SetVelocityToWaypoint(u);
    // SetOrientToUnit may replace the walk with a turn. The walk is queued beforehand so
    // AirInRotate can resume it; if NumWork did not change there was no turn, and the queue is
    // emptied again.
    u->NextWork = u->NumWork;
    const std::uint8_t before = u->NumWork;
    SetOrientToUnit(u);
    if (u->NumWork == before)
        u->NextWork = UNIT_NO_NEXT_WORK;
    // WalkTowardStepPoint does not move the unit in a cycle where it arrives, so the first move
    // toward the new point is made here.
    u->X += u->VX;
    u->Y += u->VY;
    ++u->PathIndex;
}

void FinishPathAtGoal(TUnit* u, void (*pathEnd)(TUnit*))
{
    const plat::Point goal = PixelToFlatCell(u->GoalX, u->GoalY);
    // The goal itself may have been occupied or blocked during the walk; the move then ends where
    // the unit is.
    if (!IsCellInPlayableArea(goal.x, goal.y) ||
        !IsCellUsableByUnit(u, static_cast<std::uint32_t>(CellIndex(goal.x, goal.y)))) {
        EventUnitEndMove(u);
        return;
    }
    // The unit owns the array. With the path gone, HasUnitPath is false, and the next arrival at a
    // step point leads to pathEnd instead of another path step.
    delete[] u->Path;
    u->Path = nullptr;
    u->PathLength = 0;
    u->PathIndex = -1;
    u->StepX = u->GoalX;
    u->StepY = u->GoalY;
    // Already on the goal there is no direction to walk in, so the end is handled at once.
    if (u->X == u->GoalX && u->Y == u->GoalY) {
        pathEnd(u);
        return;
    }
    SetVelocityToWaypoint(u);
    // A turn started here needs no queued walk: AirInRotate sees that the step point is not yet
    // reached and lets the unit walk on.
    SetOrientToUnit(u);
}

void PathEndDefault(TUnit* u)
{
    if (u->AttackUnit != nullptr) {
        TUnit* t = u->AttackUnit;
        if (t->Dead != 0) {
            CancelOrderAndStop(u);
            return;
        }
        // Only stops: the order keeps its target, and StandingStep attacks it again from the
        // standing state. A target that cannot be attacked from here falls through to the cases
        // below.
        if (CanAttack(u, t, PixelDistance(u->X, u->Y, t->X, t->Y))) {
            HaltInPlace(u);
            return;
        }
    }
    const std::uint8_t kind = UnitKindOf(u);
    if (IsLiveHouse(u->HouseAttack)) {
        THouse* h = u->HouseAttack;
        const float d = PixelDistance(u->X, u->Y, h->DoorX, h->DoorY);
        const std::uint16_t code = PlayerHouseCode(u->PlayerHouseAttack, h->Index);
        // Asks whether the building lies on the unit's own cell or within two cells of it. If not,
        // only artillery in range and flame units within kFlameReach can still act; other kinds
        // give up the order.
        if (!CheckUnitCell(u, code, 2)) {
            if (kind == kKindArtillery && d < UnitRange(u) && AnyAnimation(u, ANIM_AIM))
                HaltAndAimAt(u, h->DoorX, h->DoorY);
            else if (kind == UNIT_KIND_FLAME && d < kFlameReach) {
                EnterAimWork(u);
                FacePoint(u, h->DoorX, h->DoorY);
            } else
                CancelOrderAndStop(u);
            return;
        }
        if (AnyAnimation(u, ANIM_POINT_FIRE) && u->Work != STAY_IN_HOUSE && u->Work != WORK_UNIT_TRANSPORTED &&
            u->Ammo >= 1.0f) {
            HaltInPlace(u);
            EnterPointFireWork(u, h->DoorX, h->DoorY);
            // Queued before facing for the same reason as the walk in StepOntoNextPathCell: a turn
            // may come first, and the throw must follow it.
            u->NextWork = u->NumWork;
            const std::uint8_t before = u->NumWork;
            FacePoint(u, h->DoorX, h->DoorY);
            if (u->NumWork == before)
                u->NextWork = UNIT_NO_NEXT_WORK;
        } else if (kind == UNIT_KIND_FLAME && d < kFlameReach) {
            EnterAimWork(u);
            FacePoint(u, h->DoorX, h->DoorY);
        } else {
            CancelOrderAndStop(u);
        }
        return;
    }
    if (u->Work == WORK_FIRE_AT_POINT && PixelDistance(u->X, u->Y, u->TargetX, u->TargetY) <= UnitRange(u)) {
        HaltAndAimAt(u, u->TargetX, u->TargetY);
        return;
    }
    if (u->StopAtEnd != 0) {
        HaltUnit(u);
        // HaltUnit comes first, then the unit is held by a wait of 150.
        u->WaitCount = kStopWait;
        return;
    }
    if (u->Work != WORK_ENTER_HOUSE) {
        u->Halted = 1;
        EventUnitEndMove(u);
        return;
    }
    // The order stores the building's map code; an index names it as well.
    THouse* h = OwnBuildingNamed(u, u->WorkObject);
    if (h == nullptr) {
        u->Halted = 1;
        EventUnitEndMove(u);
        return;
    }
    // Entering takes two arrivals: first at the exit point, then at the door. Exact comparison is
    // sound because the step point was copied from these same fields.
    if (u->StepX == h->ExitX && u->StepY == h->ExitY) {
        // Room is checked only on arrival, as others may have filled the house during the walk.
        if (h->IsFinished() && h->Destroyed == 0 && h->InsideCount < h->Capacity) {
            u->Upright = 1;
            // Step point and goal both become the door. No path is needed for this stretch, so the
            // next arrival comes back here and reaches the EnterHouse branch.
            u->StepX = u->GoalX = h->DoorX;
            u->StepY = u->GoalY = h->DoorY;
            if (u->Selected != 0 && KORVELA_BOUND(UnitServices(), deselect))
                UnitServices().deselect(u->Player, u);
            SetMoveWork(u);
            SetVelocityToWaypoint(u);
            SetOrientToUnit(u);
            u->Halted = 0;
            u->EnteringHouse = 1;
        } else {
            EventUnitEndMove(u);
        }
        return;
    }
    if (u->StepX == h->DoorX && u->StepY == h->DoorY) {
        EnterHouse(u, h);
        return;
    }
    // The path ended at neither point. The goal has to be changed before RecoverPath, which plans
    // its route from GoalX and GoalY.
    u->GoalX = h->ExitX;
    u->GoalY = h->ExitY;
    RecoverPath(u);
}

// ---- turning in place ---------------------------------------------------------------------------

bool AirInRotate(TUnit* u)
{
    // False tells the caller that no turn is in progress and the unit may go on; true means this
    // cycle was spent on the turn.
    if (u == nullptr || u->Basic == nullptr || u->NumWork != ANIM_TURN)
        return false;
    if (IsAirUnit(u))
        ReportError("Air in rotate");
    if (IsShipTypeUnit(u)) {
        // Ships do not turn in place: the animation is changed to walking and the caller carries
        // on.
        u->NumWork = UNIT_WALK;
        return false;
    }
    // A type without a turning speed would never finish its turn: it turns at once like a gun.
    if (UnitKindOf(u) == kKindFieldGun || !(u->Basic->TurnStep > 0.0f)) {
        u->SetOrient(u->WantedOrient);
        u->NumSprite = 0.0f;
    } else {
        // A heading that does not belong to the facing (the unit was turned at once elsewhere)
        // starts from the facing.
        if (static_cast<std::int32_t>(u->Heading * kRadiansToOrient) != u->Orient)
            u->Heading = static_cast<float>(u->Orient) * kOrientToRadians + kOrientAngleBias;
        const std::int32_t diff = static_cast<std::int32_t>(u->WantedOrient) - u->Orient;
        // Chooses the shorter way round the eight facings. From 1 to 6 the difference is 5, so the
        // heading shrinks through 0 and 7, three eighths instead of five; from 6 to 1 it is -5 and
        // the heading grows. Opposite facings grow from the lower number and shrink from the
        // higher.
        const bool grow = (diff > 0 && diff < 5) || (-diff > 4);
        const float step = grow ? u->Basic->TurnStep + 0.01f : u->Basic->TurnStep;
        const float wanted = static_cast<float>(u->WantedOrient) * kOrientToRadians + kOrientAngleBias;
        float left = grow ? wanted - u->Heading : u->Heading - wanted;
        // The way may cross the zero angle; adding a full circle gives the true remaining angle.
        if (left < 0.0f)
            left += kTwoPi;
        // A step wider than what is left would carry the heading past its sector and back again
        // for ever: the last step lands on the wanted facing.
        if (left <= step && u->WantedOrient < UNIT_ORIENTS)
            u->Heading = wanted;
        else
            u->Heading += grow ? step : -step;
        u->Heading = WrapAngle(u->Heading);
        std::int32_t orient = static_cast<std::int32_t>(u->Heading * kRadiansToOrient);
        // A heading just below a full circle can round up to 8, which is not a facing.
        if (orient > 7)
            orient = 7;
        // Not SetOrient: that would put the heading back to the start of the eighth.
        u->Orient = static_cast<std::int8_t>(orient);
        // The animation covers one eighth of a circle, so its frame follows from how far the
        // heading is into that eighth. A heading of 2.0 lies in eighth 2 with 0.43 left over,
        // about 0.55 of an eighth, and with 8 frames that shows frame 4.
        u->NumSprite = std::trunc((u->Heading - static_cast<float>(orient) * kOrientToRadians) *
                                  static_cast<float>(AnimationFrames(u, ANIM_TURN)) * kRadiansToOrient);
    }
    // The right facing alone is not enough: the heading must also be at the start of that eighth.
    // The last step lands there, as the small bias still truncates to frame 0.
    if (IsFacingWanted(u) && static_cast<std::int32_t>(u->NumSprite) == 0) {
        if (u->NextWork != UNIT_NO_NEXT_WORK) {
            u->NumWork = u->NextWork;
            u->NextWork = UNIT_NO_NEXT_WORK;
        } else {
            // A unit on its way with no path left (a straight walk, or the last stretch to its
            // goal) walks on too: standing here would keep it still with its move unfinished, and
            // no end of move would ever come to finish its order.
            u->NumWork = HasUnitPath(u) || OnItsWay(u) ? UNIT_WALK : ANIM_STAND_UPRIGHT;
        }
        u->NumSprite = 0.0f;
    }
    return true;
}

// ---- map queries --------------------------------------------------------------------------------

bool ArePlayersFriends(std::uint8_t a, std::uint8_t b)
{
    if (a == UNIT_NO_PLAYER || b == UNIT_NO_PLAYER || a >= 8 || b >= 8)
        return false;
    const TStrateg* pa = g_Strateg[a];
    const TStrateg* pb = g_Strateg[b];
    if (pa == nullptr || pb == nullptr)
        return false;
    // A dead player counts as everybody's friend, whatever the relations say.
    if (pa->Dead != 0 || pb->Dead != 0)
        return true;
    // Friendship has to be mutual and equal: both entries must hold the same value, and zero is no
    // friendship.
    return pa->Relations[b] == pb->Relations[a] && pa->Relations[b] != 0;
}

bool ScanMapCells(TUnit* unit, float x, float y)
{
    if (unit == nullptr)
        return false;
    // A direct order to fire at a point overrides the search for friends. Otherwise true means
    // that none were found near the point, and a point outside the map gives false.
    if (unit->Work == WORK_FIRE_AT_POINT)
        return true;
    const plat::Point centre = PixelToFlatCell(x, y);
    if (!CellPointInMap(centre))
        return false;
    const std::uint8_t owner = unit->Player;
    // Looks through 11 rows of 5 columns. Units are then narrowed down by pixel distance, while
    // one of the owner's own buildings in any of these cells is enough to refuse; buildings of
    // friendly players are not looked at.
    for (std::int32_t row = centre.y - 5; row <= centre.y + 5; ++row) {
        for (std::int32_t col = centre.x - 2; col <= centre.x + 2; ++col) {
            if (!CellPointInMap({col, row}))
                continue;
            const std::size_t poz = CellIndex(col, row);
            const std::uint16_t code = g_pObjectMap[poz];
            if (owner < 8 && code >= kObjectPlayerHouseFirst && code <= kObjectPlayerHouseLast &&
                HouseCodePlayer(code) == owner)
                return false;
            TUnit** list = g_pUnitsMap != nullptr ? g_pUnitsMap[poz] : nullptr;
            // A cell's list ends at its first null entry or, when full, at its capacity, so both
            // limits are needed.
            for (int k = 0; list != nullptr && k < kScanUnitsPerCell && list[k] != nullptr; ++k) {
                const TUnit* o = list[k];
                if (o->Dead != 0 || PixelDistance(o->X, o->Y, x, y) >= kFriendReach)
                    continue;
                // The owner is compared separately because ArePlayersFriends depends on the
                // relations table, which need not name a player as his own friend.
                if (o->Player == owner || ArePlayersFriends(owner, o->Player))
                    return false;
            }
        }
    }
    return true;
}

const TBlockSteps* BlockSteps(std::int32_t r, std::int32_t parity)
{
    // Taken once from the walk itself round a centre of each parity, far from any edge.
    static const auto tables = [] {
        // A function-local static is built once, at the first call, and C++ guarantees that this
        // holds with several threads too. The returned pointers stay valid until the program ends.
        std::array<std::array<TBlockSteps, 2>, 2> made{}; // [radius - 1][parity]
        for (std::int32_t radius = 1; radius <= 2; ++radius)
            for (std::int32_t p = 0; p < 2; ++p) {
                TBlockSteps& steps = made[radius - 1][p];
                // The parity is that of the centre's row: 100 for even, 101 for odd.
                const plat::Point centre{100, 100 + p};
                ForEachBlockCell(centre.x, centre.y, radius, [&steps, &centre](const plat::Point& c) {
                    const std::int32_t dx = c.x - centre.x;
                    const std::int32_t dy = c.y - centre.y;
                    steps.dx[steps.count] = static_cast<std::int8_t>(dx);
                    steps.dy[steps.count] = static_cast<std::int8_t>(dy);
                    ++steps.count;
                    steps.minDx = std::min(steps.minDx, dx);
                    steps.maxDx = std::max(steps.maxDx, dx);
                    steps.minDy = std::min(steps.minDy, dy);
                    steps.maxDy = std::max(steps.maxDy, dy);
                });
            }
        return made;
    }();
    // Only radii 1 and 2 are tabulated; callers must expect null for any other.
    if (r < 1 || r > 2)
        return nullptr;
    // Only the lowest bit counts, so a row number can be passed as it is: row 37 picks the odd
    // table.
    return &tables[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(parity & 1)];
}

bool CheckUnitCell(TUnit* unit, std::uint16_t code, std::uint8_t radius)
{
    if (unit == nullptr)
        return false;
    const plat::Point own{unit->MapX, unit->MapY};
    if (GetObjectFromMap(own) == code)
        return true;
    bool found = false;
    // The walk over the block cannot be broken off from inside the callback, so the flag merely
    // spares the remaining lookups.
    ForEachBlockCell(own.x, own.y, radius, [&](const plat::Point& c) {
        if (!found && GetObjectFromMap(c) == code)
            found = true;
    });
    return found;
}

void GetObjectAt(TUnit* u)
{
    if (u == nullptr || u->Basic == nullptr)
        return;
    if (!IsShipTypeUnit(u)) {
        const plat::Point cell{u->MapX, u->MapY};
        bool set = false;
        // An airborne unit ignores trenches and houses below it and takes the height of the land.
        if (u->Height < UNIT_AIRBORNE_HEIGHT && CellPointInMap(cell)) {
            const TObjectKind kind = ClassifyObjectCode(g_pObjectMap[CellIndex(cell.x, cell.y)]);
            if (kind == TObjectKind::TrenchList || kind == TObjectKind::TrenchPiece) {
                u->GroundHeight = kTrenchHeight;
                set = true;
            } else if (CellHasHouseKindBelow2(cell)) {
                u->GroundHeight = kSmallHouseHeight;
                set = true;
            }
        }
        // Near the map's edge the land height is not sampled and the previous value stays. On a
        // map 100 by 100, x from 3 to 96 and y from 4 to 95 are sampled.
        if (!set && cell.x > 2 && cell.x < g_MapWidth - 3 && cell.y > 3 && cell.y < g_MapHeight - 4)
            u->GroundHeight = static_cast<float>(GetLandHeightF(u->X, u->Y, u->m_LandHeight));
    }
    // Must come last, because the rectangle is computed from GroundHeight.
    RefreshUnitRect(u);
}

void RefreshUnitRect(TUnit* u)
{
    if (u == nullptr || u->Basic == nullptr)
        return;
    const float w = u->Basic->m_CentreX;
    const float v = static_cast<float>(u->Basic->m_SpriteHeight);
    u->m_RectLeft = static_cast<std::int32_t>(u->X - w);
    u->m_RectRight = static_cast<std::int32_t>(u->X + w);
    // Flight height lifts only the top edge, so the rectangle reaches from the flying sprite down
    // to the ground. With Y 500, sprite height 40, ground 65 and flight height 100, top is 295 and
    // bottom 475.
    u->m_RectTop = static_cast<std::int32_t>(u->Y - v - u->GroundHeight - u->Height);
    u->m_RectBottom = static_cast<std::int32_t>(u->Y + v - u->GroundHeight);
}

// ---- towers -------------------------------------------------------------------------------------

void FireTowers(TUnit* unit)
{
    // TowerCount is trusted only when the array exists.
    if (unit->Towers == nullptr)
        return;
    for (std::uint8_t i = 0; i < unit->TowerCount; ++i)
        for (std::uint8_t b = 0; b < unit->Towers[i].m_BarrelCount; ++b)
            unit->Towers[i].Fire(b);
}

// ---- keyboard and command actions ---------------------------------------------------------------

void LocalPlayerUnitsCheck()
{
    // Not in a net game: the units are changed directly on this machine, with no order that other
    // players would receive.
    if (IsNetGame() || MyPlayer >= 8 || g_Strateg[MyPlayer] == nullptr)
        return;
    for (TSelectionNode* n = g_Strateg[MyPlayer]->SelectionHead; n != nullptr; n = n->next) {
        TUnit* u = n->unit;
        if (u != nullptr && u->Basic != nullptr && AnyAnimation(u, ANIM_POINT_FIRE)) {
            // The throw starts without a target being required; when its animation ends,
            // EndOfPointFire repeats it only for a live target and otherwise cancels the order.
            u->NumWork = ANIM_POINT_FIRE;
            u->NumSprite = 0.0f;
        }
    }
}

void LocalPlayerUnitCheck()
{
    if (IsNetGame() || MyPlayer >= 8 || g_Strateg[MyPlayer] == nullptr)
        return;
    for (TSelectionNode* n = g_Strateg[MyPlayer]->SelectionHead; n != nullptr; n = n->next) {
        TUnit* u = n->unit;
        if (u == nullptr || u->Basic == nullptr)
            continue;
        // Switches between upright and low. A type without ANIM_STAND has no low posture to go to
        // and stays upright. SetMoveWork then picks the animation for the new posture.
        u->Upright = u->Upright != 0 && AnyAnimation(u, ANIM_STAND) ? 0 : 1;
        SetMoveWork(u);
    }
}

void PlayerUnitsUpdate(std::uint8_t player)
{
    if (player >= 8 || g_Strateg[player] == nullptr)
        return;
    TStrateg* s = g_Strateg[player];
    if (s->SelectionHead != nullptr && s->SelectionHead->unit != nullptr) {
        // Only the first selected unit is removed per call. Its pointer is copied first, and the
        // selection list is not read again after the removal.
        TUnit* u = s->SelectionHead->unit;
        u->HitPoints = -10.0f;
        RemoveUnitFromGame(u, player);
        RaiseMissionEvent(player, MISSION_EVENT_UNIT_UPDATE);
    }
    THouse* houses = g_pHouse[player];
    if (houses == nullptr)
        return;
    for (std::uint16_t i = 0; i < NumHouse[player]; ++i) {
        THouse* h = &houses[i];
        // A building marked for demolition is the selected one.
        if (h->Destroyed != 0 || h->Selected == 0 || h->TypeRecord == nullptr)
            continue;
        // Taken from the type's full hit points, not from what is left, so the loss is the same
        // each time and a damaged building may fall at the first call.
        h->HitPoints -= kPlayerHouseDamageShare * static_cast<float>(h->TypeRecord->m_HitPoints);
        PostMapRedraw({h->X - 6, h->Y - 30, h->X + 6, h->Y + 30});
        // One point or less already counts as destroyed.
        if (h->HitPoints <= 1.0f) {
            DestroyHouse(h, player);
            RaiseMissionEvent(player, MISSION_EVENT_UNIT_UPDATE2);
        }
    }
}
