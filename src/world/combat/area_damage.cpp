// Area damage and ship hits: the one place a blast hurts the world (the building it struck, the
// units round it, pontoons, trees and animated objects), and the hit of a shell on a ship it flies
// over.
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/error_log.h"
#include "core/random_table.h"
#include "world/combat/combat_values.h"
#include "world/combat/effects.h"
#include "world/combat/firing.h"
#include "world/combat/hits.h"
#include "world/combat/house_events.h"
#include "world/combat/ship_geometry.h"
#include "world/combat/ships.h"
#include "world/combat/shots.h"
#include "world/combat/unit_events.h"
#include "world/combat/unit_queries.h"
#include "world/map/map_grid.h"
#include "world/map/map_objects.h"
#include "world/map/trenches.h"
#include "world/movement/passability.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_behaviour.h"
#include "world/units/house_types.h"
#include "world/units/ship_shapes.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/upgrades.h"

namespace {

constexpr std::uint16_t kFelledTree = 9119;
// The Work value that keeps a ship on its current task in ShipHit: such a ship does not turn on
// whoever hit it.
constexpr std::uint8_t kWorkFireAtPoint = 8;
constexpr float kShipHitHeight = 55.0f;
// Height at which an anti-aircraft burst keeps its own y; a lower burst moves its search centre to
// a smaller y, point for point.
constexpr float kAntiAircraftLift = 400.0f;
constexpr std::uint32_t kShipHitExplosion = 8;
constexpr std::uint32_t kExplosionAttached = 3;

// An owner outside 0 to 7 gets the neutral factor 1 instead of reading past the table.
float PlayerFactor(const float (&factors)[8], std::uint8_t player)
{
    return player < 8 ? factors[player] : 1.0f;
}

// A building type's armour as the owner's research raised it; a type without armour counts as
// armour 1, so damage to it stays finite.
double HouseArmour(const THouse* house)
{
    const double armour = static_cast<double>(HouseTypeArmour(house->TypeRecord)) * PlayerFactor(g_HouseArmourFactor, house->Owner);
    return armour > 0.0 ? armour : 1.0;
}

// Hit points go below zero before DestroyHouse runs, so HurtHouse turns away a further hit on the
// same building at its first check.
void DestroyStruckHouse(THouse* house, std::uint8_t by)
{
    house->HitPoints = -10.0f;
    DestroyHouse(house, by);
}

// A building under construction loses progress and keeps its hit points; a finished one loses hit
// points. Damage without a shot names no destroyer and raises no alarm.
void HurtHouse(THouse* house, std::int32_t damage, const TShot* shot, const TUnit* source)
{
    if (house->HitPoints < 0.0f || house->Destroyed != 0)
        return;
    const std::uint8_t by = shot != nullptr ? shot->owner : HOUSE_NO_DESTROYER;
    const double armour = HouseArmour(house);
    if (house->BuildWork != 0) {
        // BuildWork counts work still to do, so damage adds to it, and construction stands only
        // two thirds of the armour. Damage 100 against armour 60 gives 100 / 40, just under 2.5,
        // cut to 2 units of work.
        const double undone = static_cast<double>(damage) / (armour * 0.6666667);
        const std::int64_t work = static_cast<std::int64_t>(house->BuildWork) + static_cast<std::int64_t>(undone);
        // Clamped before narrowing to 16 bits; otherwise a large sum would wrap round to a small
        // one and bring the building nearer completion.
        house->BuildWork = static_cast<std::uint16_t>(std::clamp<std::int64_t>(work, 0, 65535));
        const std::uint16_t total = house->TypeRecord != nullptr ? house->TypeRecord->m_BuildWork : 0;
        // Once the work left reaches the type's full amount nothing built remains, and the site is
        // destroyed. Without a type record the total is 0, so the first hit does it.
        if (house->BuildWork >= total)
            DestroyStruckHouse(house, by);
        return;
    }
    if (!(house->HitPoints > 0.0f))
        return;
    // Armour is the damage that costs 100 hit points: damage 30 against armour 200 takes off 15.
    const double left = house->HitPoints - static_cast<double>(damage) * 100.0 / armour;
    const bool fromShipOrAir = source != nullptr && (IsShipTypeUnit(source) || IsAirUnit(source));
    // Runs before the damage is stored, so the building reacts even to the hit that destroys it. A
    // shot whose source is gone counts as neither ship nor aircraft and still triggers it.
    if (shot != nullptr && shot->owner != house->Owner && !fromShipOrAir)
        house->OnAttacked();
    // A building left standing has at least 1 hit point.
    if (left < 1.0)
        DestroyStruckHouse(house, by);
    else
        house->HitPoints = static_cast<float>(left);
}

} // namespace

void DamageForUnits(float x, float y, float z, std::uint8_t objects, std::int32_t damage, std::int32_t radius,
                    THouse* house, TShot* shot, std::uint8_t flag)
{
    plat::Point centre = PixelToFlatCell(x, y);
    // Read once, before anything is hurt; the pontoon and map object steps below both decide by
    // this value. A point off the map reads as 0.
    const std::uint16_t code =
        CellPointInMap(centre) && g_pObjectMap != nullptr ? g_pObjectMap[CellIndex(centre.x, centre.y)] : 0;
    TUnit* source = shot != nullptr ? shot->source.Get() : nullptr;
    if (shot != nullptr) {
        // This scaled damage is used for everything below. Starting from 25, a grenade does 12 and
        // another shot 50; a field gun halves that again, to 6 or 25.
        damage = shot->type == SHOT_GRENADE ? damage / 2 : damage * 2;
        if (shot->fieldGun != 0)
            damage /= 2;
    }
    if (house != nullptr && flag == 0)
        HurtHouse(house, damage, shot, source);
    if (shot != nullptr && shot->owner < g_wNumPlayer && shot->owner < 8 && g_Strateg[shot->owner] != nullptr &&
        g_Strateg[shot->owner]->Dead == 0 && CellPointInMap(centre))
        AlarmUnitsNearHit(shot->owner, static_cast<std::uint16_t>(centre.x), static_cast<std::uint16_t>(centre.y), source,
                          static_cast<std::int32_t>(shot->startX), static_cast<std::int32_t>(shot->startY));

    // An anti-aircraft burst hurts what flies at its height above the point, measured in the plane.
    const bool antiAircraft = shot != nullptr && shot->type == SHOT_ANTI_AIRCRAFT;
    float bx = x;
    float by = y;
    plat::Point unitCentre = centre;
    // With y 1000 and z 350 the search centre moves to y 950, and the cell to search from must be
    // worked out again.
    if (antiAircraft) {
        by = y + z - kAntiAircraftLift;
        unitCentre = PixelToFlatCell(bx, by);
    }
    const std::uint8_t killer = shot != nullptr ? shot->owner : UNIT_NO_PLAYER;
    // A positive radius is also needed because the falloff below divides by it.
    if (radius > 0 && g_pUnitsMap != nullptr) {
        // The window is 5 by 9 cells whatever the radius, so a larger radius reaches no unit
        // outside it.
        for (std::int32_t cy = unitCentre.y - 4; cy <= unitCentre.y + 4; ++cy)
            for (std::int32_t cx = unitCentre.x - 2; cx <= unitCentre.x + 2; ++cx) {
                if (!CellPointInMap({cx, cy}))
                    continue;
                const std::size_t poz = CellIndex(cx, cy);
                for (int k = 0; k < kCellUnitCapacity; ++k) {
                    // Fetched again for each slot, since UnitDamage can change the cell's list.
                    // The first empty slot ends it.
                    TUnit** list = g_pUnitsMap[poz];
                    if (list == nullptr || list[k] == nullptr)
                        break;
                    TUnit* u = list[k];
                    if (u->Dead != 0)
                        continue;
                    const float dx = u->X - bx;
                    const float dy = u->Y - by;
                    const float dz = antiAircraft ? 0.0f : u->GroundHeight + u->Height - z;
                    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
                    if (!(d <= static_cast<float>(radius)))
                        continue;
                    // Damage falls off linearly to nothing at the rim: radius 40, damage 60 and
                    // distance 10 give 30 x 60 / 40 = 45.
                    const std::int64_t hurt = static_cast<std::int64_t>((static_cast<float>(radius) - d) *
                                                                        static_cast<float>(damage) / static_cast<float>(radius));
                    const std::uint16_t applied = static_cast<std::uint16_t>(std::clamp<std::int64_t>(hurt, 0, 65535));
                    if (applied == 0)
                        continue;
                    UnitDamage(u, applied, killer, flag);
                    // If the unit has left its slot, k no longer marks a reliable place in the
                    // list, so this cell is abandoned and the search goes on with the next.
                    if (g_pUnitsMap[poz] == nullptr || g_pUnitsMap[poz][k] != u) {
                        ReportError("DamageForUnits g_pUnitsMap[poz]==NULL || g_pUnitsMap[poz][k]==NULL");
                        break;
                    }
                }
            }
    }

    if (code >= kObjectTrenchListFirst && code <= kObjectTrenchListLast) {
        TTrenchEntry* entry = g_TrenchList.Entry(static_cast<std::uint16_t>(code - kObjectTrenchListFirst));
        if (entry != nullptr && (entry->kind == kPontoonKindRising || entry->kind == kPontoonKindFalling))
            g_TrenchList.TrenchWearDown(entry, centre,
                                        shot != nullptr ? std::optional<float>(static_cast<float>(damage)) : std::nullopt);
    }
    if (objects == 0 || !CellPointInMap(centre))
        return;
    std::uint16_t next = code;
    if (code >= kObjectTreeFirst && code <= kObjectTreeLast) {
        const std::size_t index = code - kObjectTreeFirst;
        const auto& trees = g_ObjRecords[OBJ_TREES];
        // A tree of class 1 leaves a felled trunk; another class, or an index without a record,
        // leaves the cell free.
        next = index < trees.size() && trees[index].classByte == 1 ? kFelledTree : kObjectFree;
    } else if (code >= kObjectAnimatedFirst && code <= kObjectAnimatedLast) {
        next = kObjectFree;
    }
    if (next == code)
        return;
    // The map must change first, because passability is then recalculated from it.
    SetObjectMap(centre, next);
    RecalcPassabilityAround(centre.x, centre.y, 2);
}

// Returns true only when the shot struck a ship, even if no explosion follows. A ship is not hit
// by its own shot.
bool ShipHit(float x, float y, float z, TShot* shot)
{
    (void)z;
    if (shot == nullptr)
        return false;
    const TUnit* found = ShipQuery(x, y, UNIT_NO_PLAYER);
    if (found == nullptr)
        return false;
    // The live record of the ship found, as the ship list holds it.
    const auto it = std::find(g_ShipUnits.begin(), g_ShipUnits.end(), found);
    if (it == g_ShipUnits.end())
        return false;
    TUnit* ship = *it;
    TUnit* source = shot->source.Get();
    if (ship->Dead != 0 || ship->Basic == nullptr || !ship->Basic->IsShipUnit() || ship == source)
        return false;
    const bool torpedo = shot->type == SHOT_TORPEDO;
    if (!torpedo && !IsEnemy(ship->Player, shot->owner))
        return false;
    double armour = PlayerFactor(g_UnitArmourFactor, ship->Player);
    if (!(armour > 0.0))
        armour = 1.0;
    // The owner's factor is the whole armour here: damage 30 at factor 1.5 costs 20 hit points.
    ship->HitPoints -= static_cast<float>(static_cast<double>(shot->damage) / armour);
    // Exactly 0 hit points still floats. Removal comes before the Dead test below, so a sunk ship
    // gets no order to fire back.
    if (ship->HitPoints < 0.0f)
        RemoveUnitFromGame(ship, shot->owner);
    // A torpedo strikes friendly ships too; only a ship hit by an enemy turns on the firer, never one
    // hit by its own side.
    if (ship->Dead == 0 && source != nullptr && IsShipTypeUnit(source) && IsEnemy(ship->Player, source->Player) &&
        ship->AttackUnit == nullptr &&
        ship->HouseAttack == nullptr && ship->Work != kWorkFireAtPoint && ship->Basic->m_CanFire != 0)
        OrderAttackUnit(ship, source, 1);
    shot->z = kShipHitHeight;
    const TShipVec3 keel = ShipNearestKeelPoint(ShipShapeOf(ship), ship, shot->x, shot->y);
    const float ix = keel.x;
    const float iy = keel.y;
    if (shot->Fragments == 0 && !torpedo)
        return true;
    // The drawn value is unused, but the draw advances the shared table; dropping it would shift
    // the later draws.
    RandomDraw();
    AddExplosion(kExplosionAttached, ship, static_cast<std::int32_t>(ix), static_cast<std::int32_t>(iy),
                 static_cast<std::int32_t>(kShipHitHeight), kShipHitExplosion, 0, 0, 0);
    return true;
}
