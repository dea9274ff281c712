/*
 * Turns, aims and fires the gun parts of units. Each CTower borrows its unit and a part record
 * from the unit's Basic, and owns only its flash animations. Init binds these and has to come
 * before the other steps; Update then turns the part, counts the reload down, looks up the unit's
 * target, aims, and calls Fire for each barrel. Fire hands the tower to AddShot, and
 * GetTowerGunShot works out muzzle, damage and aim from the tower's current state. The angle
 * helpers keep sums within one turn, and a saved tower is read into a TTowerBlock before Take
 * applies it.
 */
#include "world/combat/tower.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/error_log.h"
#include "core/geometry.h"
#include "core/memory_stream.h"
#include "devices/animation.h"
#include "world/combat/battle_services.h"
#include "world/combat/hits.h"
#include "world/combat/shots.h"
#include "world/combat/work_states.h"
#include "world/map/water.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/parameter_files.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kQuarterPi = 0.7853982f;
// 4 / pi: multiplying an angle by this and cutting the fraction gives its eighth of a turn, 0 to
// 7.
constexpr float kEighthsPerRadian = 1.2732395f;
// 2 pi less 0.001. Angles from here up count as 0 in WrapAngle.
constexpr float kNearlyFullTurn = 6.2821856f;
constexpr float kPositiveTurnExtra = 0.01f;
constexpr float kSnapMargin = 0.001f;
constexpr float kIsoX = 0.866025403f;
constexpr std::uint8_t kKindFlameThrower = 9;
constexpr std::uint8_t kKindArtillery = 10;
constexpr std::uint8_t kKindMachineGunner = 16;
constexpr std::uint16_t kTypeSubmarine = 18;
constexpr std::uint16_t kTypeCruiser = 19;
constexpr std::uint16_t kTypeBattleship = 20;
constexpr std::uint16_t kTypeHowitzer = 23;
constexpr std::uint8_t kTorpedoShot = 7;
constexpr std::uint8_t kSoundUnit = 3;
// The tower's share of its ship's damage is its fire value A over the default A.
constexpr float kDefaultFireA = 300.0f;

float Wrapped(float a)
{
    return AddAngles(a, 0.0f);
}

// An angle read from a file may lie any number of turns away: brought into one turn, NaN and
// infinities to 0.
float LoadedAngle(float a, float fallback)
{
    if (!std::isfinite(a))
        return fallback;
    constexpr float kTurn = 6.2831855f;
    float r = std::fmod(a, kTurn);
    // fmod keeps the sign of its first argument, so a negative angle is lifted by one turn.
    if (r < 0.0f)
        r += kTurn;
    // A tiny negative remainder plus a full turn can round to exactly kTurn, which is outside the
    // range; it becomes 0.
    if (!(r >= 0.0f && r < kTurn))
        r = 0.0f;
    return Wrapped(r);
}

TAnimationStruct* MakeFlash(int set)
{
    // The animation starts finished, so it is idle until Fire restarts it. With a negative set it
    // gets no pictures here, and Fire passes over a flash without pictures.
    auto* a = new TAnimationStruct;
    if (set >= 0)
        a->SetSprites(ShotBankSet(static_cast<std::uint8_t>(set)), false);
    a->m_Repeat = 1;
    a->m_bFinished = 1;
    return a;
}

// The unit's heading snapped down to the steps its pictures turn by.
float SnappedHeading(const TUnit& u)
{
    const std::uint8_t steps = u.Basic != nullptr ? u.Basic->TurnSteps() : 0;
    if (steps == 0)
        return u.Heading;
    // The steps divide an eighth of a turn, not the whole one: with 4 steps a step is 11.25
    // degrees, and a heading of 30 degrees becomes 22.5.
    const float step = kQuarterPi / static_cast<float>(steps);
    return std::floor(u.Heading / step) * step;
}

bool TargetPoint(const TUnit& u, float& x, float& y)
{
    // The order is the priority: an attacked unit hides an attacked house, and a bare point counts
    // only while the unit's work is firing at a point.
    if (u.AttackUnit != nullptr) {
        x = u.AttackUnit->X;
        y = u.AttackUnit->Y;
        return true;
    }
    if (u.HouseAttack != nullptr) {
        x = u.HouseAttack->DoorX;
        y = u.HouseAttack->DoorY;
        return true;
    }
    if (u.Work == WORK_FIRE_AT_POINT) {
        x = u.TargetX;
        y = u.TargetY;
        return true;
    }
    return false;
}

// The angle toward (dx, dy) in the parts' convention: 0 up the screen, growing counter-clockwise.
float AngleOf(float dx, float dy)
{
    // Screen y grows downward. Straight up (0, -1) gives pi/2 - pi/2 = 0; left (-1, 0) gives -3
    // pi/2, which the next step lifts to pi/2.
    float a = -std::atan2(dy, dx) - kPi / 2.0f;
    if (a < 0.0f)
        a += kTwoPi;
    return a;
}

} // namespace

float WrapAngle(float a)
{
    if (!std::isfinite(a))
        return 0.0f;
    // Several turns away (a damaged value, a long sum) first come within one turn, keeping the sign.
    if (a < -kTwoPi || a >= 2.0f * kTwoPi)
        a = std::fmod(a, kTwoPi);
    // A negative angle is brought up once; only an angle that was not negative snaps to 0 near 2 pi.
    if (a < 0.0f) {
        a += kTwoPi;
        return a < 0.0f ? 6.2811856f : a;
    }
    // The value is below 4 pi here, so taking off one turn is enough.
    if (a >= kTwoPi)
        a -= kTwoPi;
    return a >= kNearlyFullTurn ? 0.0f : a;
}

float AddAngles(float a, float b)
{
    return WrapAngle(a + b);
}

float WrapAngleDifference(float d)
{
    if (!std::isfinite(d))
        return 0.0f;
    d = std::fmod(d, kTwoPi);
    if (d > kPi)
        d -= kTwoPi;
    else if (d <= -kPi)
        d += kTwoPi;
    return d;
}

void PartRecordInit(TPartRecord& part)
{
    part = TPartRecord{};
}

// A sector holds its upper offset, its lower offset and its centre angle, in that order. Comparing
// the signed difference from the centre lets a sector span angle 0: with centre 0.1 and offsets
// 0.5 and -0.5, the angle 6.1 differs by -0.283 and is inside. The angle is relative to the hull.
// A part with no sectors accepts no angle, so it never fires.
bool InSector(const TPartRecord& part, float angle)
{
    const int count = std::min<int>(part.sectorCount, 2);
    for (int s = 0; s < count; ++s) {
        const float d = WrapAngleDifference(angle - part.sectors[s][2]);
        if (part.sectors[s][1] <= d && d <= part.sectors[s][0])
            return true;
    }
    return false;
}

// Only a single sector has an obvious middle to rest at; with none or several the part's start
// angle is used.
float PartRestAngle(const TPartRecord& part)
{
    return part.sectorCount == 1 ? part.sectors[0][2] : part.startAngle;
}

void ShipTowerStep(TPartRecord& part)
{
    // The turn step becomes one picture step, for example about 0.196 radians for 4 steps. Without
    // a frame entry or steps the old value stays, which also avoids a division by zero.
    if (part.frameEntry != nullptr && part.frameEntry->steps != 0)
        part.turnStep = kQuarterPi / static_cast<float>(part.frameEntry->steps);
}

void SetShipTowerParams(TPartRecord& part, std::uint16_t unitType, std::uint8_t flag)
{
    // Parts of mode 0 keep the values they already have, as do the parts of unit types not listed
    // below.
    if (part.mode == 0)
        return;
    std::uint8_t record = 0;
    switch (unitType) {
    case kTypeSubmarine:
        part.shotType = part.mode == 2 ? kTorpedoShot : 1;
        record = part.mode == 2 ? 1 : 2;
        break;
    case kTypeCruiser:
        part.shotType = 1;
        record = flag != 0 || part.mode == 1 ? 3 : 4;
        break;
    case kTypeBattleship:
        part.shotType = 1;
        record = 5;
        break;
    default: return;
    }
    TShipTowerParams p;
    // When the record can't be had, the shot type chosen above stays set while reload, distance
    // and fire values keep their old contents.
    if (!GetShipTowersParams(record, p))
        return;
    part.fireA = p.a;
    part.reload = static_cast<std::uint16_t>(p.b);
    part.fireC = p.c;
    part.maxDistance = p.d;
    part.fireE = p.e;
}

CTower::CTower() = default;

CTower::~CTower()
{
    FreeFlashes();
}

void CTower::FreeFlashes()
{
    // m_BarrelCount is the length of both arrays, so it must not change while they exist. The
    // pointers are cleared afterwards, which makes a second call harmless.
    for (TAnimationStruct** flashes : {m_FlashA, m_FlashB}) {
        if (flashes == nullptr)
            continue;
        for (int b = 0; b < m_BarrelCount; ++b)
            delete flashes[b];
        delete[] flashes;
    }
    m_FlashA = m_FlashB = nullptr;
}

void CTower::Init(TUnit* unit, std::uint8_t index, std::uint8_t)
{
    m_pUnit = unit;
    m_Index = index;
    m_pPart = unit != nullptr && unit->Basic != nullptr ? unit->Basic->PartRecord(index) : nullptr;
    // A repeated Init refreshes the unit, index and part pointers but keeps the flashes, barrel
    // count and angles it made the first time.
    if (m_FlashA != nullptr || m_pPart == nullptr)
        return;
    m_BarrelCount = std::min<std::uint8_t>(m_pPart->barrelCount, TOWER_MAX_BARRELS);
    // The braces set every entry to null.
    m_FlashA = new TAnimationStruct*[m_BarrelCount]{};
    m_FlashB = new TAnimationStruct*[m_BarrelCount]{};
    const std::uint8_t kind = unit->Basic->m_Kind;
    for (int b = 0; b < m_BarrelCount; ++b) {
        int setA = -1;
        int setB = -1;
        if (kind == kKindFlameThrower) {
            if (b == 0) {
                setA = 6;
                setB = 4;
            }
        } else if (kind == kKindArtillery) {
            if (b == 0) {
                setA = unit->Type == kTypeHowitzer ? 3 : 2;
                setB = 4;
            }
        } else if (kind == kKindMachineGunner) {
            // A carrier counted among kind 16 takes its flash from its own animation set, not from
            // the shots bank.
        } else if (unit->Type == kTypeSubmarine) {
            if (m_pPart->mode == 2) {
                // This changes the part record itself, which Update, Fire and GetTowerGunShot
                // read, not a field of the tower.
                m_pPart->shotType = kTorpedoShot;
            } else {
                setA = 0;
                setB = 4;
            }
        } else {
            setA = m_pPart->mode == 0 ? 0 : 1;
            setB = m_pPart->mode == 0 ? 4 : 5;
        }
        // The first flash exists for every barrel, if need be without pictures; the second may be
        // null, so users have to test it.
        m_FlashA[b] = MakeFlash(setA);
        m_FlashB[b] = setB >= 0 ? MakeFlash(setB) : nullptr;
    }
    // Equal angles mean the first Turn has nothing to do.
    m_Angle = m_WantedAngle = PartRestAngle(*m_pPart);
}

bool CTower::Turn()
{
    if (m_pPart == nullptr || m_pPart->mode == 0)
        return false;
    const float step = m_pPart->turnStep;
    // A part without a turn step would never arrive: it takes its wanted angle at once.
    if (step > 0.0f && std::fabs(m_WantedAngle - m_Angle) >= step) {
        if (WrapAngleDifference(m_WantedAngle - m_Angle) > 0.0f)
            m_Angle = Wrapped(m_Angle + step + kPositiveTurnExtra);
        else
            m_Angle = Wrapped(m_Angle - step);
        return true;
    }
    m_Angle = m_WantedAngle;
    return false;
}

// True when the target is in range, in a sector and within one turn step of where the part points.
// The angle handed back includes the hull's heading; Update takes the heading off again to get the
// part's wanted angle.
bool CTower::AimAt(float x, float y, float& angle)
{
    angle = 0.0f;
    if (m_pUnit == nullptr || m_pPart == nullptr)
        return false;
    const TUnit& u = *m_pUnit;
    const float heading = SnappedHeading(u);
    TVector3 pivot{m_pPart->pivot[0], m_pPart->pivot[1], m_pPart->pivot[2]};
    RotateVectorZ(pivot, heading);
    const float px = u.X + static_cast<float>(pivot.x);
    // The ground height is taken off to get the y at which the unit stands on the screen, as in
    // the mode 0 check in Update.
    const float py = u.Y - u.GroundHeight + static_cast<float>(pivot.y);
    const float dx = x - px;
    const float dy = y - py;
    if (std::sqrt(dx * dx + dy * dy) > m_pPart->maxDistance)
        return false;
    const float current = AddAngles(heading, m_Angle);
    const float a = AngleOf(dx, dy);
    angle = a;
    const float diff = std::fabs(WrapAngleDifference(current - a));
    // Sectors are fixed to the hull, so the heading comes off before the test.
    const float rel = AddAngles(a, -heading);
    if (InSector(*m_pPart, rel))
        return diff <= m_pPart->turnStep;
    // Out of every sector: the part turns back to its rest angle.
    angle = AddAngles(heading, PartRestAngle(*m_pPart));
    return false;
}

void CTower::Update()
{
    if (m_pUnit == nullptr || m_pPart == nullptr)
        return;
    // The order matters: a turning part neither counts its reload down nor looks for a target in
    // that call.
    if (Turn())
        return;
    if (m_Reload != 0) {
        --m_Reload;
        return;
    }
    TUnit& u = *m_pUnit;
    // Torpedoes go only at ship units or at a point on water. Houses, other units and points
    // without water end the call before the remembered target is touched.
    if (m_pPart->shotType == kTorpedoShot) {
        if (u.HouseAttack != nullptr)
            return;
        if (u.AttackUnit != nullptr && (u.AttackUnit->Basic == nullptr || !u.AttackUnit->Basic->IsShipUnit()))
            return;
        if (u.AttackUnit == nullptr && u.Work == WORK_FIRE_AT_POINT) {
            const plat::Point c =
                PixelToWaterCell(static_cast<std::int32_t>(u.TargetX), static_cast<std::int32_t>(u.TargetY));
            if (g_pWater == nullptr || g_pWater->GetWaterKind(c.x, c.y) == 0)
                return;
        }
    }
    float tx = 0.0f;
    float ty = 0.0f;
    // Without a target the remembered one is cleared to 255 and -1, and the part stays at the
    // angle it has.
    if (!TargetPoint(u, tx, ty)) {
        m_TargetPlayer = 255;
        m_TargetIndex = -1;
        PlayerHouseAttack = 255;
        m_TargetHouseIndex = -1;
        return;
    }
    m_TargetPlayer = u.AttackUnit != nullptr ? u.AttackUnit->Player : 255;
    m_TargetIndex = u.AttackUnit != nullptr ? static_cast<std::int16_t>(u.AttackUnit->m_Index) : -1;
    // A unit target excludes a house target, so at most one of the two is remembered.
    const THouse* house = u.AttackUnit == nullptr ? u.HouseAttack : nullptr;
    PlayerHouseAttack = house != nullptr ? u.PlayerHouseAttack : 255;
    m_TargetHouseIndex = house != nullptr ? static_cast<std::int16_t>(house->Index) : -1;

    // A part of mode 0 does not turn: the hull itself has to bring the target into a sector.
    if (m_pPart->mode == 0) {
        const float dx = tx - u.X;
        const float dy = ty - (u.Y - u.GroundHeight);
        if (std::sqrt(dx * dx + dy * dy) > m_pPart->maxDistance)
            return;
        if (!InSector(*m_pPart, AddAngles(AngleOf(dx, dy), -u.Heading)))
            return;
    } else {
        float angle = 0.0f;
        if (!AimAt(tx, ty, angle)) {
            float wanted = AddAngles(angle, -u.Heading);
            const std::uint8_t steps = m_pPart->frameEntry != nullptr ? m_pPart->frameEntry->steps : 0;
            if (steps != 0) {
                const float stepAngle = kQuarterPi / static_cast<float>(steps);
                // Snaps the wanted angle down to a picture step: o is the eighth of the turn, s
                // the step within it. With 4 steps, 1.0 gives o = 1 and s = 1, so 0.785 + 0.196 +
                // 0.001 = 0.983. The limits on o and s keep rounding from running past the last
                // step.
                const int o = std::min(7, static_cast<int>(wanted * kEighthsPerRadian));
                const int s = std::min(steps - 1, static_cast<int>((wanted - static_cast<float>(o) * kQuarterPi) / stepAngle));
                wanted = static_cast<float>(std::max(s, 0)) * stepAngle + static_cast<float>(o) * kQuarterPi + kSnapMargin;
            }
            m_WantedAngle = wanted;
            // The reload is still 0, so the shot is tried again as soon as Turn reports arrival.
            return;
        }
    }
    for (std::uint8_t b = 0; b < m_BarrelCount; ++b)
        Fire(b);
    std::uint16_t reload = m_pPart->reload;
    // A part with no reload of its own uses its unit type's time for this player, halved for mode
    // 0. The player is checked because it indexes the array.
    if (reload == 0 && u.Basic != nullptr && u.Player < UNIT_PLAYERS) {
        reload = u.Basic->ReloadTime[u.Player];
        if (m_pPart->mode == 0)
            reload /= 2;
    }
    // A reload of 10 puts the salvos 11 calls apart, since ten calls count down and the next one
    // fires; turning adds to that.
    m_Reload = reload;
}

void CTower::Fire(std::uint8_t barrel)
{
    if (m_pUnit == nullptr || m_pPart == nullptr || barrel >= m_BarrelCount)
        return;
    TUnit& u = *m_pUnit;
    if (m_pPart->shotType != 0) {
        // Has to be set before AddShot is given the tower: GetTowerGunShot finds the muzzle from
        // m_ShotBarrel.
        m_ShotBarrel = barrel;
        AddShot(SHOT_SOURCE_TOWER, this, nullptr, nullptr);
    }
    // While the barrel's flash is marked as running, the shot above still goes out but sound and
    // flash are not started again.
    if (m_Firing[barrel] != 0)
        return;
    const bool ship = u.Basic != nullptr && u.Basic->IsShipUnit();
    std::uint8_t effect = 7;
    std::uint8_t variant = 2;
    if (m_pPart->mode == 0) {
        effect = 4;
        variant = ship ? 3 : 2;
    } else if (u.Type == kTypeSubmarine) {
        effect = 4;
        variant = m_pPart->shotType == kTorpedoShot ? 2 : 3;
    }
    if (KORVELA_BOUND(BattleServices(), playSound))
        BattleServices().playSound(kSoundUnit, &u, effect, variant);
    // The flashes are seen only: they depend on the view and change nothing of the game.
    if (u.m_bOnScreen == 0 || m_FlashA == nullptr || m_FlashA[barrel] == nullptr)
        return;
    float p[3];
    GetBarrelPoint(barrel, p);
    float direction = 0.0f;
    if (ship) {
        direction = AddAngles(m_Angle, u.Heading);
    } else {
        // A part that is not on a ship takes its flash direction from the barrel's own offset, put
        // through the same isometric projection as in GetBarrelPoint.
        const float* b = m_pPart->barrels[0][barrel];
        direction = std::atan2(-((b[0] + b[1]) * 0.5f), (b[0] - b[1]) * kIsoX);
    }
    m_Firing[barrel] = 1;
    for (TAnimationStruct* flash : {m_FlashA[barrel], m_FlashB != nullptr ? m_FlashB[barrel] : nullptr}) {
        if (flash == nullptr || flash->m_pSprites == nullptr)
            continue;
        // Rewinds the flash to its first frame and lets it run once.
        flash->m_Position = static_cast<float>(flash->m_FirstFrame);
        flash->m_bFinished = 0;
        flash->m_Repeat = 1;
        flash->m_Angle = direction;
        // The point's height is taken off y here, because GetBarrelPoint keeps it apart in its
        // third value.
        flash->SetCoord(p[0], p[1] - p[2]);
    }
}

void CTower::GetBarrelPoint(std::uint8_t barrel, float (&out)[3]) const
{
    out[0] = out[1] = out[2] = 0.0f;
    if (m_pUnit == nullptr || m_pPart == nullptr || barrel >= TOWER_MAX_BARRELS)
        return;
    const TUnit& u = *m_pUnit;
    const float heading = SnappedHeading(u);
    const float* b = m_pPart->barrels[0][barrel];
    TVector3 v{b[0], b[1], b[2]};
    if (m_pPart->mode != 0) {
        TVector3 rel{b[0] - m_pPart->pivot[0], b[1] - m_pPart->pivot[1], b[2] - m_pPart->pivot[2]};
        RotateVectorZ(rel, m_Angle);
        v = {rel.x + m_pPart->pivot[0], rel.y + m_pPart->pivot[1], rel.z + m_pPart->pivot[2]};
    }
    RotateVectorZ(v, heading);
    const float px = static_cast<float>(v.x);
    const float py = static_cast<float>(v.y);
    const float pz = static_cast<float>(v.z);
    out[0] = (px - py) * kIsoX + u.X;
    // pz cancels out, so height affects only the third value.
    out[1] = u.Y + pz - ((px + py) * 0.5f + pz);
    out[2] = u.Height + u.GroundHeight + pz;
}

// Writes the fields in the order ReadTowerBlock reads them; change both together. The block varies
// in length: the house index is there only when the house's player is not 255.
void CTower::Save(TOfStreamMemory& out) const
{
    out.WriteU8(m_Index);
    out.WriteU8(m_BarrelCount);
    out.Write(m_Firing, TOWER_MAX_BARRELS);
    out.WriteF32(m_Angle);
    out.WriteF32(m_WantedAngle);
    out.WriteU8(m_TargetPlayer);
    out.WriteI16(m_TargetIndex);
    out.WriteU8(PlayerHouseAttack);
    if (PlayerHouseAttack < 255)
        out.WriteU16(static_cast<std::uint16_t>(m_TargetHouseIndex));
    out.WriteU16(m_Reload);
    out.WriteF32(m_Value);
}

// Fills b as it reads, so after false it may be half filled and must be dropped. The angles are
// not checked here; Take cleans them through LoadedAngle.
bool ReadTowerBlock(TIfStreamMemory& in, TTowerBlock& b)
{
    // The stored barrel count is not used: the flash arrays are made for the type's.
    std::uint8_t barrels = 0;
    if (!in.ReadU8(b.index) || !in.ReadU8(barrels) ||
        in.Read(b.firing, TOWER_MAX_BARRELS) != TOWER_MAX_BARRELS || !in.ReadF32(b.angle) ||
        !in.ReadF32(b.wanted) || !in.ReadU8(b.targetPlayer) || !in.ReadI16(b.targetIndex) ||
        !in.ReadU8(b.housePlayer))
        return false;
    if (b.housePlayer < 255 && !in.ReadU16(b.houseIndex))
        return false;
    if (!in.ReadU16(b.reload) || !in.ReadF32(b.value))
        return false;
    // The tower's value is a finite number, its barrels fire or not.
    return std::isfinite(b.value) && std::fabs(b.value) <= 1.0e7f &&
           std::all_of(std::begin(b.firing), std::end(b.firing), [](std::uint8_t f) { return f <= 1; });
}

bool CTower::Load(TIfStreamMemory& in, TUnit* unit)
{
    // The whole block is read before the tower changes, so a failed read leaves the tower as it
    // was.
    TTowerBlock block;
    if (unit == nullptr || !ReadTowerBlock(in, block))
        return false;
    Take(block, unit);
    return true;
}

// The unit must not be null. Init has to come first: it sets the barrel count that limits the
// firing flags, and its rest angle would overwrite the loaded angles.
void CTower::Take(const TTowerBlock& b, TUnit* unit)
{
    const std::uint8_t nation = unit->Player < 8 && g_Strateg[unit->Player] != nullptr ? g_Strateg[unit->Player]->Nation : 0;
    Init(unit, b.index, nation);
    // The barrel count comes from the type, not the stream: the flash arrays are made for it.
    for (int i = 0; i < TOWER_MAX_BARRELS; ++i)
        m_Firing[i] = i < m_BarrelCount && m_FlashA != nullptr ? b.firing[i] : 0;
    m_Angle = LoadedAngle(b.angle, 0.0f);
    // A wanted angle that is not finite falls back to the current one, so the part stands still.
    m_WantedAngle = LoadedAngle(b.wanted, m_Angle);
    m_TargetPlayer = b.targetPlayer;
    m_TargetIndex = b.targetIndex;
    PlayerHouseAttack = b.housePlayer;
    m_TargetHouseIndex = -1;
    if (b.housePlayer < 255) {
        // The house must exist in the current game. A bad reference is logged and dropped to no
        // house, and the rest of the tower still loads.
        if (b.housePlayer >= 8 || g_pHouse[b.housePlayer] == nullptr || NumHouse[b.housePlayer] <= b.houseIndex) {
            ReportError("???? CTower::Load if (g_pHouse[PlayerHouseAttack]==NULL || NumHouse[PlayerHouseAttack]<Num)");
            PlayerHouseAttack = 255;
        } else {
            m_TargetHouseIndex = static_cast<std::int16_t>(b.houseIndex);
        }
    }
    m_Reload = b.reload;
    m_Value = b.value;
}

// Describes the shot of the barrel in m_ShotBarrel. The result is reset first, so false leaves
// only default values in it.
bool GetTowerGunShot(CTower* tower, TTowerGunShot& out)
{
    out = TTowerGunShot{};
    if (tower == nullptr || tower->m_pUnit == nullptr || tower->m_pPart == nullptr || tower->m_pPart->shotType == 0)
        return false;
    TUnit* u = tower->m_pUnit;
    float p[3];
    tower->GetBarrelPoint(tower->m_ShotBarrel, p);
    out.muzzleX = p[0];
    out.muzzleY = p[1];
    out.muzzleZ = p[2];
    // Saturated: a large fire value must not wrap round to a weak shot.
    const float damage = static_cast<float>(UnitTypeDamage(u->Basic, u->Player))
        * std::max(0.0f, static_cast<float>(tower->m_pPart->fireA)) / kDefaultFireA;
    // A type damage of 50 with fire value 600 gives 50 * 600 / 300 = 100; 40000 would give 80000
    // and is held at 65535. Negative fire values count as 0.
    out.damage = static_cast<std::uint16_t>(std::min(damage, static_cast<float>(std::numeric_limits<std::uint16_t>::max())));
    out.range = tower->m_pPart->maxDistance;
    out.shellKind = tower->m_pPart->shotType;
    out.variant = tower->m_pPart->mode == 0 ? 0 : 1;
    out.carrier = u;
    // With no target left, the shot goes to the unit's last target coordinates.
    if (!TargetPoint(*u, out.aimX, out.aimY)) {
        out.aimX = u->TargetX;
        out.aimY = u->TargetY;
    }
    out.aimUnit = u->AttackUnit;
    return true;
}
