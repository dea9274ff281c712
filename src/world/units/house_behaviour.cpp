/*
 * Runs what each building type does: a table per event (cycle, come, leave) maps the type number
 * to a handler, and the three public entry points check the building and call its slot. Handlers
 * feed shared per-player totals and factors, which the makers multiply into their yield and which
 * the power figures are read from. An upgrade counts down in AdvanceHouseUpgrade, slowed by a
 * power shortage, and then ApplyUpgrade changes the building, its type record or the owner's
 * factors. What a building added on coming must be taken back on leaving, so upgrades keep its
 * Output and the owner's totals in step. The per-player values and the list of decaying crop cells
 * also have save, check and load code here, with a fixed stored order.
 */
#include "world/units/house_behaviour.h"
#include "world/players/mission_state.h"
#include "world/units/house_behaviour.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/memory_stream.h"
#include "core/random_table.h"
#include "core/settings.h"
#include "platform/bytes.h"
#include "world/combat/house_events.h"
#include "world/map/map_grid.h"
#include "world/map/unit_cell_marks.h"
#include "world/map/view_geometry.h"
#include "world/players/economy.h"
#include "world/players/house_orders.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/units/house.h"
#include "world/units/house_queue.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"
#include "world/units/upgrades.h"

// Indexed by owner, 0 to 7. It is a running sum of the Output of the player's power plants, so
// whatever changes a standing plant's Output must change this by the same amount.
float g_PowerSupply[8] = {};
float g_PowerDemand[8] = {};
// Applied when the supply is read in PowerSupplyOf, not when a plant is added, so a research
// raises plants already standing as well as later ones.
float g_PowerSupplyScale[8] = {1, 1, 1, 1, 1, 1, 1, 1};
// PowerDemandOf divides by this one, so a larger value means less demand.
float g_PowerDemandScale[8] = {1, 1, 1, 1, 1, 1, 1, 1};
float g_OilFactor[8] = {1, 1, 1, 1, 1, 1, 1, 1};
float g_WoodFactor[8] = {1, 1, 1, 1, 1, 1, 1, 1};
float g_MetalFactor[8] = {1, 1, 1, 1, 1, 1, 1, 1};
// Research multiplies into this and the effects compound: taking 1.35, 1.15 and 1.5 leaves about
// 2.33, not 2.0.
float g_GatherFactor[8] = {1, 1, 1, 1, 1, 1, 1, 1};
float g_HouseArmourFactor[8] = {1, 1, 1, 1, 1, 1, 1, 1};
float g_MintFactor[8] = {1, 1, 1, 1, 1, 1, 1, 1};
// Mints the player has standing. The doubled g_MintFactor holds only while this is above zero.
std::uint32_t g_MintCount[8] = {};
std::uint8_t g_bResearchChanged = 0;

namespace {

// Cells (y * map width + x) whose crops decay; main thread only.
std::vector<std::uint32_t> s_DecayList;

constexpr std::uint8_t kWorkInHouse = 3;
constexpr std::uint8_t kWorkTransported = 20;
constexpr std::uint16_t kUnitTypeWorker = 6;
constexpr std::uint16_t kUnitTypeRifleman = 2;
constexpr float kWorkerSearchRadius = 50000.0f;
constexpr float kGarrisonSearchRadius = 2000.0f;
// Each crop constant is the first of two consecutive map codes; BarnPlantField adds 0 or 1 to it
// at random.
constexpr std::uint16_t kCropNation0 = 9696;
constexpr std::uint16_t kCropNation1 = 9694;
constexpr std::uint16_t kCropNation3 = 9698;
// The alert-grid value a firing tower leaves around itself.
constexpr std::uint8_t kAlertValue = 30;
// The per-player combat record of a unit type is 20 u16 per player in its first parameter table;
// war research 7 raises the value at this slot of it.
constexpr int kUnitPlayerRecordWords = 20;
constexpr int kUnitResearchSlot = 10;

THouseBehaviourServices& S()
{
    return HouseBehaviourServices();
}

std::uint8_t OwnerOf(const THouse* h)
{
    return h->Owner;
}

bool Computer(std::uint8_t p)
{
    return S().isComputerPlayer(p);
}

// The owner is a computer player or has the economy assistant on.
bool AutomationAllowed(std::uint8_t p)
{
    return Computer(p) || S().compAssist(p);
}

// Computer players always have every advisor option.
bool EconomyOption(std::uint8_t p, int option)
{
    return Computer(p) || S().economyOption(p, option);
}

// The building's turn: once every 1000 cycles, at its index.
bool ItsTurn(const THouse* h)
{
    // Index 37 acts on cycles 37, 1037, 2037 and so on, which spreads the costly unit searches and
    // upgrade checks over the cycles instead of running them for all buildings at once.
    return g_FrameCounter % 1000u == h->Index;
}

bool EveryPeriod(const THouse* h, std::uint32_t period)
{
    // Both sides are reduced by the period, so an index above it still gets its turn: index 237
    // with period 200 acts on cycles 37, 237, 437.
    return g_FrameCounter % period == h->Index % period;
}

void TryLevelUpgrade(THouse* h)
{
    if (LevelCanUpgrade(h))
        LevelStartUpgrade(h);
}

// Truncates a scaled u16 value, saturating instead of wrapping.
std::uint16_t ScaleU16(std::uint16_t value, double factor)
{
    // Truncation loses the fraction at each step, so 45 scaled by 1.15 gives 51, not 51.75; 50000
    // doubled stops at 65535.
    const double v = std::trunc(static_cast<double>(value) * factor);
    return static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
}

// The sum is made in int, so 254 plus 5 is seen as 259 and held at 255 rather than wrapping to 3.
// Callers pass small positive steps.
std::uint8_t AddU8(std::uint8_t value, int add)
{
    return static_cast<std::uint8_t>(std::min(255, value + add));
}

// Units inside whose unit type is 0 count whole, others half.
double WorkerWeight(const THouse* h)
{
    double n = 0.0;
    // Slots may be null and the array itself may be absent; both count as nobody. Two units of
    // type 0 and one other give 2.5.
    for (std::uint16_t i = 0; h->Inside != nullptr && i < h->InsideCount; ++i)
        if (h->Inside[i] != nullptr)
            n += h->Inside[i]->Type == 0 ? 1.0 : 0.5;
    return n;
}

void Yield(std::uint8_t p, std::uint8_t resource, double amount)
{
    // A maker with nobody inside ends here, as its weight makes the amount zero. Otherwise both
    // calls get the same amount, so the stock and the extracted total move together.
    if (amount == 0.0)
        return;
    S().addResource(p, resource, amount);
    S().addExtracted(p, resource, amount);
}

template <class Fn>
void ForEachUnitOf(std::uint8_t p, Fn&& fn)
{
    // The next pointer is read after fn returns, so fn must not remove or unlink the unit it is
    // given.
    for (TUnit* u = S().firstUnit(p); u != nullptr; u = u->m_pNext)
        fn(u);
}

template <class Fn>
void ForEachHouseOf(std::uint8_t p, std::uint16_t type, Fn&& fn)
{
    if (p >= 8 || g_pHouse[p] == nullptr)
        return;
    // Destroyed buildings that still have a type record are passed on too; a callback that cares
    // has to test Destroyed itself.
    for (std::uint16_t i = 0; i < NumHouse[p]; ++i)
        if (g_pHouse[p][i].HouseType == type && g_pHouse[p][i].TypeRecord != nullptr)
            fn(g_pHouse[p][i]);
}

// The owner's nearest unit within a radius of the building's exit that passes the test.
template <class Pred>
TUnit* NearestUnit(const THouse* h, float radius, Pred&& pred)
{
    TUnit* best = nullptr;
    // Starting from the radius makes one comparison serve both tests: a unit exactly at the radius
    // is refused, and of two equally near units the first in the list wins.
    double bestDistance = radius;
    ForEachUnitOf(h->Owner, [&](TUnit* u) {
        if (u->Dead != 0 || !pred(u))
            return;
        const double d = PointDistance(u->X, u->Y, h->ExitX, h->ExitY);
        if (d < bestDistance) {
            bestDistance = d;
            best = u;
        }
    });
    return best;
}

void SendInto(THouse* h, TUnit* u)
{
    // Null is accepted so that the result of NearestUnit can be handed over unchecked.
    if (u != nullptr)
        S().goToObject(u, u, h->Index, 0);
}

// ---- per-cycle handlers -----------------------------------------------------------------------

void PowerPlantCycle(THouse* h)
{
    const std::uint8_t p = OwnerOf(h);
    if (!ItsTurn(h) || h->UpgradeLevel >= AUTO_UPGRADE_LEVEL_LIMIT || !AutomationAllowed(p) || !EconomyOption(p, 4))
        return;
    // Compares the scaled figures, the same ones that slow down upgrades, and so asks for a higher
    // level only during a real shortage.
    if (PowerDemandOf(p) > PowerSupplyOf(p))
        TryLevelUpgrade(h);
}

void DwellingCycle(THouse* h)
{
    const std::uint8_t p = OwnerOf(h);
    if (!ItsTurn(h) || h->UpgradeLevel >= AUTO_UPGRADE_LEVEL_LIMIT || !EconomyOption(p, 4) || !AutomationAllowed(p))
        return;
    // Equality counts as full: the upgrade begins when the last place is taken, not after it.
    if (S().population(p) >= S().populationCap(p))
        TryLevelUpgrade(h);
}

// The iron and gold makers' shared step: their automatic upgrade every 200 cycles.
void MakerUpgrade(THouse* h)
{
    const std::uint8_t p = OwnerOf(h);
    // Makers get this chance five times as often as buildings that wait for ItsTurn.
    if (EveryPeriod(h, 200) && AutomationAllowed(p) && EconomyOption(p, 4) && h->UpgradeLevel < AUTO_UPGRADE_LEVEL_LIMIT)
        TryLevelUpgrade(h);
}

void IronMakerCycle(THouse* h)
{
    const std::uint8_t p = OwnerOf(h);
    MakerUpgrade(h);
    // Mode 0 looks for a worker once in 1000 cycles; the gold maker's mode 1 does so once in 300.
    AssignIdleWorker(h, 0);
    // Paid every cycle and proportional to the staff: with a metal factor of 1.5 and two units of
    // type 0 inside, the yield is three times Output.
    Yield(p, RESOURCE_IRON, static_cast<double>(g_MetalFactor[p]) * h->Output * WorkerWeight(h));
}

void GoldMakerCycle(THouse* h)
{
    const std::uint8_t p = OwnerOf(h);
    MakerUpgrade(h);
    AssignIdleWorker(h, 1);
    // Gold takes both factors, so a mint factor of 2 and a metal factor of 1.5 triple it.
    Yield(p, RESOURCE_GOLD,
          static_cast<double>(g_MintFactor[p]) * g_MetalFactor[p] * h->Output * WorkerWeight(h));
}

void LumberMillCycle(THouse* h)
{
    const std::uint8_t p = OwnerOf(h);
    // When the services report that wood fell, the mill looks for a worker every 300 cycles
    // instead of every 1000.
    AssignIdleWorker(h, S().resourceFell(p, RESOURCE_WOOD) ? 1 : 0);
    Yield(p, RESOURCE_WOOD, static_cast<double>(g_WoodFactor[p]) * h->Output * WorkerWeight(h));
}

void OilMakerCycle(THouse* h)
{
    const std::uint8_t p = OwnerOf(h);
    if (ItsTurn(h) && EconomyOption(p, 4) && h->UpgradeLevel < AUTO_UPGRADE_LEVEL_LIMIT && AutomationAllowed(p))
        TryLevelUpgrade(h);
    // No worker weight here: oil comes in at the full rate with nobody inside, which is why this
    // handler calls no worker either.
    Yield(p, RESOURCE_OIL, static_cast<double>(g_OilFactor[p]) * h->Output);
}

void TowerCycle(THouse* h)
{
    const std::uint8_t p = OwnerOf(h);
    // During the first 1000 cycles a tower gets a chance every 100 cycles, so that it need not
    // wait for its single turn to be upgraded and manned.
    const bool early = g_FrameCounter < 1000u && EveryPeriod(h, 100);
    // The level test covers the manning below as well: once past that level, a tower no longer
    // calls units in by itself.
    if (h->UpgradeLevel <= TOWER_AUTO_UPGRADE_LEVEL && (ItsTurn(h) || early)) {
        if (Computer(p) || S().warAssist(p) || (S().compAssist(p) && S().economyOption(p, 4)))
            TryLevelUpgrade(h);
        if ((Computer(p) || (S().warAssist(p) && S().warOption(p, 1))) && h->InsideCount < h->Capacity) {
            auto free = [](const TUnit* u) { return u->Work != kWorkInHouse && u->Work != kWorkTransported; };
            // Workers are preferred; a rifleman is called only if no free worker is within the
            // radius. Units already in a building or being transported are passed over, as they
            // cannot simply walk in. One unit at most is sent per turn.
            TUnit* u = NearestUnit(h, kGarrisonSearchRadius, [&](const TUnit* c) { return c->Type == kUnitTypeWorker && free(c); });
            if (u == nullptr)
                u = NearestUnit(h, kGarrisonSearchRadius, [&](const TUnit* c) { return c->Type == kUnitTypeRifleman && free(c); });
            SendInto(h, u);
        }
    }
    // An empty tower never fires, whatever its target.
    if (h->Shots == 0 || h->InsideCount == 0)
        return;
    if (h->TargetUnit == nullptr) {
        // Without a target the player mark is reset too, and a new search runs only every 30
        // cycles. The return means a target found now is fired at from the next cycle on.
        h->TargetPlayer = HOUSE_NO_OWNER;
        if (EveryPeriod(h, 30))
            S().houseSearchTarget(h);
        return;
    }
    // A shot may clear the target (a kill or a target out of range): the rest of the volley waits.
    for (int shot = 0; shot < h->Shots && h->TargetUnit != nullptr; ++shot) {
        if (h->ReloadB <= 0.0f) {
            h->ReloadB = h->ReloadA;
            S().artilleryFire(h, h->TargetUnit);
            THouse::MuzzleFlash(h);
        } else {
            h->ReloadB -= 1.0f;
        }
    }
}

// ---- repair and healing -----------------------------------------------------------------------

bool Allied(std::uint8_t a, std::uint8_t b)
{
    // Comes before the owner range test, so two ownerless sides count as allied to each other
    // while an ownerless side and a player do not.
    if (a == b)
        return true;
    if (a == HOUSE_NO_OWNER || b == HOUSE_NO_OWNER || a >= 8 || b >= 8)
        return false;
    // If either player is dead the two count as allied, whatever their relation was.
    if (S().isDead(a) || S().isDead(b))
        return true;
    const std::uint8_t ab = S().relation(a, b);
    // The relation must be set and be the same in both directions; a one-sided one is no alliance.
    return ab != 0 && ab == S().relation(b, a);
}

void Mend(TUnit* u, float amount)
{
    if (u->Player >= 8 || u->Basic == nullptr)
        return;
    const float max = u->Basic->MaxHitPoints[u->Player];
    // The cap is the maximum for the unit's own player. A unit already above it is left as it is,
    // not cut down.
    if (u->HitPoints < max)
        u->HitPoints = std::min(u->HitPoints + amount, max);
}

// The units around a repairing building that qualify get the amount the test gives (0: none).
// aircraftOnly: the test gives nothing but to a unit of a flying type, so only the cells marked as
// holding one are looked into.
template <class Amount>
void MendAround(THouse* h, bool aircraftOnly, Amount&& amount)
{
    const THouseType& t = h->Type();
    // Written as a negated comparison so that a range that is not a number is refused along with
    // zero and negative ones.
    if (!(h->Range > 0.0f) || g_pUnitsMap == nullptr)
        return;
    // The window never needs to reach beyond the map, whatever range a loaded record holds.
    const auto k = static_cast<std::int32_t>(std::min(h->Range * 0.0125f, 4096.0f));
    // The box starts inside out. If the footprint has no cells it stays so, and the x0 > x1 test
    // below ends the call.
    std::int32_t x0 = std::numeric_limits<std::int32_t>::max(), y0 = x0;
    std::int32_t x1 = std::numeric_limits<std::int32_t>::min(), y1 = x1;
    for (const plat::Point& c : FootprintCells({h->X, h->Y}, t.m_FootprintRows, t.m_FootprintCells)) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    // The footprint box grows by k columns and 2k rows on each side, because a row step is 24
    // units and a column step 96. A range of 800 gives k = 10, so 10 columns and 20 rows. The
    // limits of 4 columns and 10 rows keep the walk off the map's edge.
    x0 = std::max(x0 - k, 4);
    x1 = std::min<std::int32_t>(x1 + k, g_MapWidth - 4);
    y0 = std::max(y0 - 2 * k, 10);
    y1 = std::min<std::int32_t>(y1 + 2 * k, g_MapHeight - 10);
    // Even rows lie half a cell, 48 units, further left. X 10 gives 912 on an even row and 960 on
    // an odd one; Y 20 gives 480.
    const float refX = 48.0f * static_cast<float>(2 * h->X - ((h->Y % 2) == 0 ? 1 : 0));
    const float refY = 24.0f * static_cast<float>(h->Y);
    // Only the columns need this test, since they become unsigned cell numbers below; an empty
    // range of rows just skips the loop.
    if (x0 > x1)
        return;
    for (std::int32_t y = y0; y <= y1; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * g_MapWidth;
        const auto mend = [&](std::size_t cell) {
            TCellUnits* list = g_pUnitsMap[cell];
            // A cell's list ends at its first null entry or at its capacity, whichever comes
            // first.
            for (int i = 0; list != nullptr && i < kCellUnitCapacity && list[i] != nullptr; ++i) {
                TUnit* u = list[i];
                if (u->Dead != 0 || u->Basic == nullptr || !Allied(u->Player, h->Owner))
                    continue;
                if (PointDistance(u->X, u->Y, refX, refY) >= h->Range)
                    continue;
                const float a = amount(u);
                if (a > 0.0f)
                    Mend(u, a);
            }
            return true;
        };
        const std::size_t first = row + static_cast<std::size_t>(x0);
        const std::size_t last = row + static_cast<std::size_t>(x1);
        if (aircraftOnly)
            ForMarkedAircraftCells(first, last, mend);
        else
            ForMarkedUnitCells(first, last, mend);
    }
}

void HospitalCycle(THouse* h)
{
    // Taken from the frame alone, not the index, so every hospital heals on the same cycle, once
    // in 20.
    if (g_FrameCounter % 20u != 0)
        return;
    float heal = g_HealRate[h->Owner] * 0.2f;
    // The one added keeps an empty field hospital working at the base rate; three units inside
    // make it four times as strong.
    if (h->HouseType == HOUSE_FIELD_HOSPITAL)
        heal *= static_cast<float>(h->InsideCount + 1);
    MendAround(h, false, [heal](const TUnit* u) {
        const TBasicUnit& b = *u->Basic;
        const bool machine = b.m_bAir != 0 || b.m_Kind == UNIT_KIND_TANK || b.m_bShip != 0;
        // The condition groups as (flag is 0 and machine): aircraft, tanks and ships get nothing
        // unless their type has m_bLastParamFlag set, and everything else is healed.
        return b.m_bLastParamFlag == 0 && machine ? 0.0f : heal;
    });
}

void AirHangarCycle(THouse* h)
{
    // Passing true is allowed only because the test gives 0 to all but aircraft; widening the test
    // would also need false here, or the other units would be missed.
    if (g_FrameCounter % 20u == 0)
        MendAround(h, true, [](const TUnit* u) { return IsAircraftType(u) ? 5.0f : 0.0f; });
}

void TankFactoryCycle(THouse* h)
{
    if (g_FrameCounter % 20u == 0)
        MendAround(h, false, [](const TUnit* u) { return u->Basic->m_Kind == UNIT_KIND_TANK || u->Type == 23 ? 10.0f : 0.0f; });
}

void PortCycle(THouse* h)
{
    if (g_FrameCounter % 20u != 0)
        return;
    // Goes through the ship list rather than the map cells, and measures from the port's door
    // instead of its reference point. Mend cuts the 100 down to what the ship lacks.
    for (TUnit* u : S().shipUnits())
        if (u != nullptr && u->Dead == 0 && u->Basic != nullptr && Allied(u->Player, h->Owner) &&
            PointDistance(u->X, u->Y, h->DoorX, h->DoorY) < h->Range)
            Mend(u, 100.0f);
}

void BarnCycle(THouse* h)
{
    const std::uint8_t p = OwnerOf(h);
    if (!Computer(p) || !ItsTurn(h))
        return;
    SetNearestHouseRallyPoint(p, HOUSE_WORKER_BUILDING, h->ExitX + 40.0f, h->ExitY + 40.0f, RandomDraw() > 22000);
    // Replanting fills in field cells that have become free since the last planting. The gold is
    // only a threshold here; nothing is deducted in this handler.
    if (RandomDraw() < 16000 && S().spendable(p, RESOURCE_GOLD) >= 7000.0)
        BarnPlantField(h);
}

// ---- comes and leaves -------------------------------------------------------------------------

void PowerPlantCome(THouse* h)
{
    g_PowerSupply[h->Owner] += h->Output;
}

void PowerPlantLeave(THouse* h)
{
    // Subtracts the present Output, not the one the plant came with. That balances because
    // ApplyUpgrade adds each rise to the supply as well.
    g_PowerSupply[h->Owner] -= h->Output;
}

void HousingCome(THouse* h)
{
    S().addPopulationCap(h->Owner, static_cast<std::int32_t>(h->Output));
}

void HousingLeave(THouse* h)
{
    // Truncated the same way as in HousingCome, so an Output of 11.5 adds 11 and takes back 11,
    // with no drift in the cap.
    S().addPopulationCap(h->Owner, -static_cast<std::int32_t>(h->Output));
}

void MintCome(THouse* h)
{
    const std::uint8_t p = h->Owner;
    ++g_MintCount[p];
    // The upgrade belongs to the player and outlasts the mints: a new mint built after all were
    // lost brings the doubled factor back at once.
    if (g_MintUpgraded[p] != 0)
        g_MintFactor[p] = 2.0f;
}

void MintLeave(THouse* h)
{
    const std::uint8_t p = h->Owner;
    // The counter is unsigned, so a leave without a matching come must not take it below zero.
    if (g_MintCount[p] > 0)
        --g_MintCount[p];
    if (g_MintCount[p] == 0)
        g_MintFactor[p] = 1.0f;
}

bool IsCrop(std::uint16_t code)
{
    return code >= OBJECT_CROP_FIRST && code <= OBJECT_CROP_LAST;
}

void BarnLeave(THouse* h)
{
    // Only cells that hold a crop now are listed. Overlapping fields can list a cell twice; that
    // does no harm, since DecayBarnFields drops the second entry once the cell has no crop.
    for (const plat::Point& c : BarnFieldCells(*h))
        if (IsInPlayableBorder(c.x, c.y) && IsCrop(GetObjectFromMap(c)))
            s_DecayList.push_back(static_cast<std::uint32_t>(c.y) * g_MapWidth + static_cast<std::uint32_t>(c.x));
}

void PortLeave(THouse* h)
{
    TUnit* ship = h->ShipUnderConstruction;
    if (ship == nullptr)
        return;
    // The ship goes with the port; the pointer must not outlive it.
    h->ShipUnderConstruction = nullptr;
    S().removeUnitFromGame(ship, HOUSE_NO_DESTROYER);
    S().refreshTargetGridHouses();
}

constexpr THouseHandlerTables MakeHandlerTables()
{
    // Slots not set here stay null, and the entry points treat null as nothing to do. A handler
    // placed here may rely on Runnable having passed: a type record, an owner below 8 and a type
    // number within the tables.
    THouseHandlerTables t{};
    t.cycle[HOUSE_POWER_PLANT] = PowerPlantCycle;
    t.come[HOUSE_POWER_PLANT] = PowerPlantCome;
    t.leave[HOUSE_POWER_PLANT] = PowerPlantLeave;
    t.cycle[HOUSE_PILLBOX] = TowerCycle;
    t.cycle[HOUSE_BUNKER] = TowerCycle;
    t.cycle[HOUSE_WATCHTOWER] = TowerCycle;
    t.come[HOUSE_WORKER_BUILDING] = HousingCome;
    t.leave[HOUSE_WORKER_BUILDING] = HousingLeave;
    t.cycle[HOUSE_DWELLING] = DwellingCycle;
    t.come[HOUSE_DWELLING] = HousingCome;
    t.leave[HOUSE_DWELLING] = HousingLeave;
    t.cycle[HOUSE_IRON_MAKER] = IronMakerCycle;
    t.cycle[HOUSE_GOLD_MAKER] = GoldMakerCycle;
    t.cycle[HOUSE_LUMBER_MILL] = LumberMillCycle;
    t.cycle[HOUSE_OIL_MAKER] = OilMakerCycle;
    t.come[HOUSE_MINT] = MintCome;
    t.leave[HOUSE_MINT] = MintLeave;
    t.cycle[HOUSE_BARN] = BarnCycle;
    t.come[HOUSE_BARN] = BarnPlantField;
    t.leave[HOUSE_BARN] = BarnLeave;
    t.cycle[HOUSE_FIELD_HOSPITAL] = HospitalCycle;
    t.cycle[HOUSE_HOSPITAL] = HospitalCycle;
    t.cycle[HOUSE_TANK_FACTORY] = TankFactoryCycle;
    t.cycle[HOUSE_AIR_HANGAR] = AirHangarCycle;
    t.cycle[HOUSE_PORT] = PortCycle;
    t.leave[HOUSE_PORT] = PortLeave;
    return t;
}

// Every per-player array and handler table in this code is indexed without further checks once
// this has passed.
bool Runnable(const THouse* h)
{
    return h != nullptr && h->TypeRecord != nullptr && h->Owner < 8 && h->HouseType < HOUSE_HANDLER_SLOTS;
}

// ---- upgrade effects --------------------------------------------------------------------------

void ForEachUnitType(std::uint8_t nation, std::initializer_list<int> types, void (*fn)(TBasicUnit&, std::uint8_t),
                     std::uint8_t p)
{
    // The callback is a plain function pointer, so the lambdas passed in cannot capture; the
    // player reaches them as their second argument. Types the nation lacks are skipped.
    for (int type : types)
        if (TBasicUnit* b = GetUnitType(nation, static_cast<std::uint32_t>(type)))
            fn(*b, p);
}

// Applies the building-type stage the basic upgrade has reached. The stage counter indexes the
// six basic rows, so it stops at the last one.
void ApplyTypeStage(THouse* h)
{
    THouseType& t = h->Type();
    const std::uint8_t p = h->Owner;
    // m_NoCapacity is used as the stage counter of the type, so the stage is shared by all
    // buildings on this record, not kept per building.
    const std::uint8_t s = t.m_NoCapacity;
    if (s >= BASIC_UPGRADE_ROWS) {
        ReportErrorInt("ApplyUpgrade: the building type has no further stage, stage ", s);
        return;
    }
    switch (s) {
    case 0:
        // Standing buildings hold their own copy of the capacity, so they and the type record,
        // which is the source of the new values, are both scaled.
        ForEachHouseOf(p, h->HouseType, [](THouse& b) { b.Capacity = ScaleU16(b.Capacity, 2.0); });
        t.m_Capacity = ScaleU16(t.m_Capacity, 2.0);
        break;
    case 1:
        t.m_Param328 = ScaleU16(t.m_Param328, 2.0);
        break;
    case 2:
        ForEachHouseOf(p, h->HouseType, [](THouse& b) {
            // Half the old maximum must be taken before the maximum is scaled. A building at 250
            // of 400 becomes 450 of 600, so the damage it has stays 150. Destroyed ones gain no
            // hit points.
            const float half = b.MaxHitPoints * 0.5f;
            b.MaxHitPoints = ScaleU16(b.MaxHitPoints, 1.5);
            if (b.Destroyed == 0)
                b.HitPoints += half;
        });
        t.m_HitPoints = ScaleU16(t.m_HitPoints, 1.5);
        break;
    default:
        break;
    }
    // A demand below zero would read as an endless shortage once the walk truncates it to u16.
    g_PowerDemand[p] = std::max(0.0f, g_PowerDemand[p] - static_cast<float>(g_BasicUpgrades[s][0]));
    // Moves on last, because the demand row above is picked by the old stage. Stages without a
    // case of their own still lower the demand and advance.
    t.m_NoCapacity = static_cast<std::uint8_t>(s + 1);
}

// The factors are per player and multiply into what earlier research left. An id without a case,
// such as 15, changes nothing here but is still recorded by CompleteScience.
void ScienceEffect(THouse* h, std::uint8_t u)
{
    const std::uint8_t p = h->Owner;
    const std::uint8_t nation = S().nation(p);
    switch (u) {
    case 3: g_GatherFactor[p] *= 1.35f; break;
    case 4: g_GatherFactor[p] *= 1.15f; break;
    case 5: g_GatherFactor[p] *= 1.5f; break;
    case 6: g_HouseArmourFactor[p] *= 1.1f; break;
    case 7: g_HouseArmourFactor[p] *= 1.2f; break;
    case 8: g_HouseArmourFactor[p] *= 1.15f; break;
    case 9: g_GatherFactor[p] *= 2.0f; break;
    case 10: g_GatherFactor[p] *= 3.0f; break;
    case 11: g_PowerSupplyScale[p] *= 1.15f; break;
    case 12: g_PowerSupplyScale[p] *= 1.2f; break;
    case 13:
    case 14: g_MetalFactor[p] *= 1.5f; break;
    case 16: ++g_SpecialShells[p]; break;
    // These three repeat; each stops at its bound, and a value already past it stays where it is.
    case 17: g_GasFactor[p] = std::min(g_GasFactor[p] * 1.2f, std::max(g_GasFactor[p], RESEARCH_MAX_GAS_FACTOR)); break;
    // The inner min keeps the bound from raising a value already below it. With a bound of 0.5,
    // say, 0.6 goes to 0.5 rather than 0.45, while 0.4 stays 0.4.
    case 18:
        g_AirDamageFactor[p] =
            std::max(g_AirDamageFactor[p] * 0.75f, std::min(g_AirDamageFactor[p], RESEARCH_MIN_AIR_DAMAGE));
        break;
    case 19:
        ForEachUnitType(nation, {11, 12}, [](TBasicUnit& b, std::uint8_t q) {
            const std::uint16_t old = b.ReloadTime[q];
            b.ReloadTime[q] = std::max(ScaleU16(old, 0.85), std::min(old, RESEARCH_MIN_AIR_RELOAD));
        }, p);
        break;
    case 20:
        // Fills up the flagged units alive at this moment, once; it leaves no lasting factor
        // behind.
        ForEachUnitOf(p, [p](TUnit* unit) {
            if (unit->Dead == 0 && unit->Basic != nullptr && unit->Basic->m_bLastParamFlag != 0)
                unit->HitPoints = unit->Basic->MaxHitPoints[p];
        });
        break;
    case 21:
        for (std::uint32_t type = 0; type < UNIT_TYPES_PER_NATION; ++type) {
            TBasicUnit* b = GetUnitType(nation, type);
            if (b == nullptr || b->m_bLastParamFlag == 0)
                continue;
            const std::uint16_t old = b->MaxHitPoints[p];
            b->MaxHitPoints[p] = ScaleU16(old, 1.1);
            // The rise is taken from the stored values, so it follows the truncation: a maximum of
            // 105 becomes 115, and a unit at 60 goes to 70.
            const float rise = static_cast<float>(b->MaxHitPoints[p] - old);
            const float max = b->MaxHitPoints[p];
            ForEachUnitOf(p, [&](TUnit* unit) {
                // Matching on the record limits the rise to units of this very type. The lower
                // clamp of 1 keeps a living unit from ending at zero hit points.
                if (unit->Basic == b && unit->Dead == 0)
                    unit->HitPoints = std::clamp(unit->HitPoints + rise, 1.0f, std::max(1.0f, max));
            });
        }
        break;
    default:
        break;
    }
}

void ScaleReload(TBasicUnit& b, std::uint8_t p, double f)
{
    // Successive researches truncate one after the other: 100 becomes 85 at 0.85 and then 63 at
    // 0.75.
    b.ReloadTime[p] = ScaleU16(b.ReloadTime[p], f);
}

// w is the upgrade id less 2. Entries indexed by q touch this player only, although the type
// record is shared by the whole nation; shared fields would also change rivals of the same nation.
void WarEffect(THouse* h, int w)
{
    const std::uint8_t p = h->Owner;
    const std::uint8_t n = S().nation(p);
    switch (w) {
    case 1: g_AccuracyFactor[p] *= 1.1f; break;
    case 2: g_AccuracyFactor[p] *= 1.15f; break;
    case 3: g_WarResearchFactorB[p] *= 1.2f; break;
    case 4: ForEachUnitType(n, {3}, [](TBasicUnit& b, std::uint8_t q) { b.m_FirstValue[q] = ScaleU16(b.m_FirstValue[q], 1.3); }, p); break;
    case 5: ForEachUnitType(n, {2, 3, 14, 25, 26, 27}, [](TBasicUnit& b, std::uint8_t q) { ScaleReload(b, q, 0.85); }, p); break;
    case 6: ForEachUnitType(n, {2, 3, 14, 25, 26, 27}, [](TBasicUnit& b, std::uint8_t q) { ScaleReload(b, q, 0.75); }, p); break;
    case 7:
        ForEachUnitType(n, {2, 3, 14, 25, 26, 27}, [](TBasicUnit& b, std::uint8_t q) {
            // The record of player q starts at word 20 * q, so for player 2 the value changed is
            // word 50.
            std::uint16_t& v = b.m_ParamTables[0][q * kUnitPlayerRecordWords + kUnitResearchSlot];
            v = ScaleU16(v, 1.15);
        }, p);
        break;
    case 8:
        ForEachUnitType(n, {7, 8}, [](TBasicUnit& b, std::uint8_t q) {
            ScaleReload(b, q, 0.75);
            b.m_FirstValue[q] = ScaleU16(b.m_FirstValue[q], 1.25);
        }, p);
        break;
    case 9: ForEachUnitType(n, {3}, [](TBasicUnit& b, std::uint8_t q) { ScaleReload(b, q, 0.8); }, p); break;
    case 10: g_ShelterFactor[p] *= 1.5f; break;
    case 11: g_HealRate[p] *= 1.2f; break;
    case 12: g_ShelterFactor[p] *= 1.2f; break;
    case 13: ForEachUnitType(n, {5}, [](TBasicUnit& b, std::uint8_t q) { b.Range[q] = ScaleU16(b.Range[q], 1.2); }, p); break;
    case 14: ForEachUnitType(n, {5}, [](TBasicUnit& b, std::uint8_t q) { ScaleReload(b, q, 0.8); }, p); break;
    case 15: g_ShotAccuracyFactor[p] *= 1.5f; break;
    case 16:
        // The speed belongs to the type record, which every player of the nation shares.
        ForEachUnitType(n, {4, 16}, [](TBasicUnit& b, std::uint8_t q) {
            b.MaxHitPoints[q] = ScaleU16(b.MaxHitPoints[q], 1.1);
            b.Speed *= 1.1f;
        }, p);
        break;
    case 17: ForEachUnitType(n, {4, 16}, [](TBasicUnit& b, std::uint8_t q) { b.MaxHitPoints[q] = ScaleU16(b.MaxHitPoints[q], 1.25); }, p); break;
    case 18: ForEachUnitType(n, {21, 23}, [](TBasicUnit& b, std::uint8_t q) { ScaleReload(b, q, 0.8); }, p); break;
    case 19: ForEachUnitType(n, {22}, [](TBasicUnit& b, std::uint8_t q) { ScaleReload(b, q, 0.8); }, p); break;
    case 20:
        ForEachUnitType(n, {21, 22}, [](TBasicUnit& b, std::uint8_t q) {
            b.m_FirstValue[q] = ScaleU16(b.m_FirstValue[q], 1.3);
            b.Range[q] = ScaleU16(b.Range[q], 1.3);
        }, p);
        break;
    case 21:
        // The view is that of the local player alone, so another player finishing this research
        // must not clear it.
        if (p == MyPlayer)
            S().fogOff();
        break;
    case 22: ForEachUnitType(n, {11, 12}, [](TBasicUnit& b, std::uint8_t q) { b.m_FirstValue[q] = ScaleU16(b.m_FirstValue[q], 1.2); }, p); break;
    case 23: ForEachUnitType(n, {11, 12}, [](TBasicUnit& b, std::uint8_t q) { b.BuildTime[q] = ScaleU16(b.BuildTime[q], 0.9); }, p); break;
    case 24: g_UnitArmourFactor[p] *= 1.2f; break;
    case 25:
        ForEachUnitType(n, {17, 18, 19, 20}, [](TBasicUnit& b, std::uint8_t q) { b.BuildTime[q] = ScaleU16(b.BuildTime[q], 0.5); }, p);
        // The new build time counts only for ships started later. One already on the slip runs on
        // its own timer, which is halved separately.
        ForEachHouseOf(p, HOUSE_PORT, [](THouse& port) {
            if (port.ShipUnderConstruction != nullptr)
                port.ProductionTimer *= 0.5f;
        });
        break;
    case 26: ForEachUnitType(n, {11, 12}, [](TBasicUnit& b, std::uint8_t q) { b.BuildTime[q] = ScaleU16(b.BuildTime[q], 0.7); }, p); break;
    default:
        break;
    }
}

void CompleteScience(THouse* h, std::uint8_t u)
{
    const int index = u - UPGRADE_ID_FIRST;
    if (index < 0 || index >= SCIENCE_UPGRADES)
        return;
    ScienceEffect(h, u);
    const std::uint8_t p = h->Owner;
    // Which research repeats follows the research table: indices 13..17 may be taken again.
    if (index >= SCIENCE_REPEATABLE_FIRST && index <= SCIENCE_REPEATABLE_LAST) {
        // Both marks are cleared so the research can be chosen again; its effect has been applied
        // above and stays.
        g_ScienceTaken[p][index] = 0;
        g_ScienceDone[p][index] = 0;
        return;
    }
    g_ScienceDone[p][index] = 1;
    // This second table has the research first and the player second, the reverse of
    // g_ScienceDone, and it covers only the first SCIENCE_SINGLE_FLAGS entries.
    if (index < SCIENCE_SINGLE_FLAGS)
        g_ScienceDoneFlags[index][p] = 1;
}

void CompleteWar(THouse* h, std::uint8_t u)
{
    // The highest id, 28, becomes 26 in WarEffect, its last case. A new war research needs this
    // limit raised too.
    if (u < UPGRADE_ID_FIRST || u > 28) {
        ReportError("Unknown upgrade in acadwar");
        return;
    }
    WarEffect(h, u - 2);
    g_WarDone[h->Owner][u - UPGRADE_ID_FIRST] = 1;
}

} // namespace

const THouseHandlerTables g_HouseHandlers = MakeHandlerTables();

// ---- services ---------------------------------------------------------------------------------

THouseBehaviourServices& HouseBehaviourServices()
{
    // Built on first use and returned by reference, so a service replaced through it is seen by
    // every handler.
    static THouseBehaviourServices services;
    return services;
}

// ---- entry points -----------------------------------------------------------------------------

void HouseCycleHandler(THouse* h)
{
    if (Runnable(h) && g_HouseHandlers.cycle[h->HouseType] != nullptr)
        g_HouseHandlers.cycle[h->HouseType](h);
}

namespace {

// The unit type an emplacement turns into, of the nation whose row holds the building's type.
TBasicUnit* EmplacementUnitType(const THouse* h, std::uint8_t& nation)
{
    if (h == nullptr || h->TypeRecord == nullptr || h->HouseType != HOUSE_UNIT_EMPLACEMENT)
        return nullptr;
    // The type table is flat, with HOUSE_TYPES_PER_SIDE records per nation, so the division gives
    // the row: record 2 * HOUSE_TYPES_PER_SIDE + 5 lies in row 2. The row comes from the record,
    // not from the owner's nation.
    const auto row = static_cast<std::uint32_t>((h->TypeRecord - g_HouseTypes) / HOUSE_TYPES_PER_SIDE);
    nation = static_cast<std::uint8_t>(row);
    return GetUnitType(row, EMPLACEMENT_UNIT_TYPE);
}

} // namespace

// Each call must be matched by one ReleaseEmplacementUnitGraphic while the building still has the
// same type record, as the nation to release is worked out from it again.
void TakeEmplacementUnitGraphic(THouse* h)
{
    std::uint8_t nation = 0;
    if (TBasicUnit* type = EmplacementUnitType(h, nation))
        type->AddRef(nation);
}

void ReleaseEmplacementUnitGraphic(THouse* h)
{
    std::uint8_t nation = 0;
    if (TBasicUnit* type = EmplacementUnitType(h, nation))
        type->Release(nation);
}

void HouseComeHandler(THouse* h)
{
    if (Runnable(h) && g_HouseHandlers.come[h->HouseType] != nullptr)
        g_HouseHandlers.come[h->HouseType](h);
}

void HouseLeaveHandler(THouse* h)
{
    if (Runnable(h) && g_HouseHandlers.leave[h->HouseType] != nullptr)
        g_HouseHandlers.leave[h->HouseType](h);
}

void NeutralHouseLeaveHandler(THouse*) {}

// Clears the running sums as well as the factors, so it has to run before buildings come;
// otherwise their supply is lost and their leaving would take it below zero.
bool InitResourceMultipliers()
{
    for (int p = 0; p < 8; ++p) {
        g_PowerSupply[p] = 0.0f;
        g_PowerDemand[p] = 0.0f;
        g_MintCount[p] = 0;
    }
    for (float* factor : {g_PowerSupplyScale, g_PowerDemandScale, g_OilFactor, g_WoodFactor, g_MetalFactor,
                          g_GatherFactor, g_HouseArmourFactor, g_MintFactor})
        std::fill(factor, factor + 8, 1.0f);
    // The assistants start off in every game; one left on from the last game of the session would
    // play for a player who never asked for it.
    std::fill(std::begin(g_CompAssist), std::end(g_CompAssist), std::uint8_t{0});
    std::fill(std::begin(g_WarAssist), std::end(g_WarAssist), std::uint8_t{0});
    return true;
}

namespace {

// The stored order of the per-player values; null entries are kept for other modules.
constexpr int kStoredFloatArrays = 9;
// This order is the stored format: moving, adding or removing an entry changes how existing saves
// are read. The block is 9 * 8 floats (288 bytes), 16 switch bytes and 12 * 8 words (384 bytes),
// 688 bytes in all.
float* const kStoredFloats[kStoredFloatArrays] = {g_PowerSupply, g_PowerDemand, g_PowerSupplyScale,
                                                  g_PowerDemandScale, g_OilFactor, g_WoodFactor,
                                                  g_MetalFactor, g_GatherFactor, g_HouseArmourFactor};
// The economy and war assistants' switches, eight bytes each.
constexpr int kStoredSwitchBytes = 2 * 8;
std::uint8_t* const kStoredSwitches[2] = {g_CompAssist, g_WarAssist};
// At most one pointer is set and tells how the word is read. With both null the slot is written as
// zeros and skipped on loading.
struct TStoredWordArray {
    float* f32 = nullptr;
    std::uint32_t* u32 = nullptr;
};
const TStoredWordArray kStoredWords[12] = {
    {g_MintFactor, nullptr}, {nullptr, g_MintCount}, {g_AccuracyFactor, nullptr}, {g_WarResearchFactorB, nullptr},
    {g_ShelterFactor, nullptr}, {g_UnitArmourFactor, nullptr}, {g_AirDamageFactor, nullptr},
    {g_GasFactor, nullptr}, {g_ShotAccuracyFactor, nullptr}, {g_HealRate, nullptr}, {nullptr, g_SpecialShells},
    {nullptr, nullptr},
};

} // namespace

void SavePlayerBuildingValues(TOfStreamMemory& out)
{
    for (const float* values : kStoredFloats)
        for (int p = 0; p < 8; ++p)
            out.WriteF32(values[p]);
    // Reduced to 0 or 1 on the way out, because the check on loading refuses anything else.
    for (const std::uint8_t* switches : kStoredSwitches)
        for (int p = 0; p < 8; ++p)
            out.WriteU8(switches[p] != 0 ? 1 : 0);
    for (const TStoredWordArray& a : kStoredWords)
        for (int p = 0; p < 8; ++p)
            out.WriteU32(a.f32 != nullptr ? std::bit_cast<std::uint32_t>(a.f32[p]) : a.u32 != nullptr ? a.u32[p] : 0);
}

namespace {

std::uint32_t StoredWord(std::span<const std::uint8_t> block, int array, int player)
{
    // Array 2, player 3 lies at byte 4 * (16 + 3) = 76. The block's size must have been checked
    // before.
    return plat::ReadU32LE(block.data() + 4 * (8 * array + player));
}

std::uint32_t StoredWordArray(std::span<const std::uint8_t> block, int i, int player)
{
    // The words start after 288 bytes of floats and 16 of switches, at 304; entry 1 for player 2
    // is at 304 + 4 * 10 = 344.
    return plat::ReadU32LE(block.data() + 4 * 8 * kStoredFloatArrays + kStoredSwitchBytes + 4 * (8 * i + player));
}

// The handlers turn these values into integers: finite and well inside an integer's range.
bool StoredValueInRange(std::uint32_t bits)
{
    const float v = std::bit_cast<float>(bits);
    // The limit of 1e9 lies below the largest 32-bit signed integer, about 2.147e9, so a direct
    // conversion stays defined.
    return std::isfinite(v) && std::fabs(v) <= 1.0e9f;
}

} // namespace

bool CheckPlayerBuildingValues(std::span<const std::uint8_t> block)
{
    // Must come first: the readers below take their offsets on trust and would run past a shorter
    // block.
    if (block.size() != static_cast<std::size_t>(PLAYER_BUILDING_VALUES_BYTES)) {
        ReportError("The per-player building values are cut short");
        return false;
    }
    for (int a = 0; a < kStoredFloatArrays; ++a)
        for (int p = 0; p < 8; ++p)
            if (!StoredValueInRange(StoredWord(block, a, p))) {
                ReportError("The per-player building values hold a value that is not a number");
                return false;
            }
    for (int i = 0; i < kStoredSwitchBytes; ++i)
        if (block[4 * 8 * kStoredFloatArrays + i] > 1) {
            ReportError("The per-player assistant switches hold a value other than 0 and 1");
            return false;
        }
    for (int i = 0; i < 12; ++i)
        for (int p = 0; p < 8; ++p)
            if (kStoredWords[i].f32 != nullptr && !StoredValueInRange(StoredWordArray(block, i, p))) {
                // Only the float entries are tested; every bit pattern is a valid number for the
                // integer ones.
                ReportError("The per-player research factors hold a value that is not a number");
                return false;
            }
    return true;
}

bool LoadPlayerBuildingValues(std::span<const std::uint8_t> block)
{
    // Every value is checked before anything changes.
    if (!CheckPlayerBuildingValues(block))
        return false;
    auto word = [&](int array, int player) { return StoredWord(block, array, player); };
    auto wordArray = [&](int i, int player) { return StoredWordArray(block, i, player); };
    for (int a = 0; a < kStoredFloatArrays; ++a)
        for (int p = 0; p < 8; ++p)
            kStoredFloats[a][p] = std::bit_cast<float>(word(a, p));
    for (int k = 0; k < 2; ++k)
        for (int p = 0; p < 8; ++p)
            kStoredSwitches[k][p] = block[4 * 8 * kStoredFloatArrays + 8 * k + p];
    for (int i = 0; i < 12; ++i)
        for (int p = 0; p < 8; ++p) {
            if (kStoredWords[i].f32 != nullptr)
                kStoredWords[i].f32[p] = std::bit_cast<float>(wordArray(i, p));
            else if (kStoredWords[i].u32 != nullptr)
                kStoredWords[i].u32[p] = wordArray(i, p);
        }
    return true;
}

namespace {

// The walk's (u16)(int) conversion, defined for every float a loaded game may hold.
std::uint16_t WalkU16(double v)
{
    // A stored scale of zero passes the load check and makes the demand infinite or not a number;
    // it is read as 0 here.
    if (!std::isfinite(v))
        return 0;
    v = std::clamp(v, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                   static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    // Keeps the low 16 bits, so 70000 reads as 4464 and -1 as 65535. That wrap is why
    // ApplyTypeStage holds the demand at zero or above.
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(v));
}

} // namespace

std::uint16_t PowerDemandOf(std::uint8_t p)
{
    return WalkU16(static_cast<double>(g_PowerDemand[p]) / g_PowerDemandScale[p]);
}

std::uint16_t PowerSupplyOf(std::uint8_t p)
{
    return WalkU16(static_cast<double>(g_PowerSupplyScale[p]) * g_PowerSupply[p]);
}

void AssignIdleWorker(THouse* h, std::uint8_t mode)
{
    if (!Runnable(h))
        return;
    const std::uint8_t p = h->Owner;
    if (!EconomyOption(p, 5))
        return;
    // The mode picks the pace, not the kind of worker: 0 is once in 1000 cycles, anything else
    // once in 300.
    if (mode == 0 ? !ItsTurn(h) : !EveryPeriod(h, 300))
        return;
    if (h->InsideCount >= h->Capacity || !AutomationAllowed(p))
        return;
    SendInto(h, NearestUnit(h, kWorkerSearchRadius, [](const TUnit* u) {
        // A worker qualifies only when it is standing still and has no work, so nobody is pulled
        // off a job.
        return u->Basic != nullptr && u->Basic->m_Kind == UNIT_KIND_WORKER && u->Halted != 0 && u->Work == UNIT_NO_WORK;
    }));
}

void BarnPlantField(THouse* h)
{
    if (!Runnable(h))
        return;
    // Nation 1 has a crop of its own, nations 3 and 4 share one, and the rest get the default.
    const std::uint8_t nation = S().nation(h->Owner);
    const std::uint16_t crop = nation == 1 ? kCropNation1 : (nation == 3 || nation == 4 ? kCropNation3 : kCropNation0);
    for (const plat::Point& c : BarnFieldCells(*h)) {
        if (!IsInPlayableBorder(c.x, c.y))
            continue;
        const std::uint16_t code = GetObjectFromMap(c);
        // Buildings (the barn's own footprint among them), aprons and resource points keep their
        // cells; so do trenches, whose list names the cells they hold.
        if ((code >= kObjectNeutralHouseFirst && code <= kObjectPlayerHouseLast) || code == OBJECT_TANK_APRON ||
            (code >= OBJECT_OIL_POINT && code <= OBJECT_IRON_POINT) || code >= kObjectTrenchListFirst ||
            S().isWater(c.x, c.y))
            continue;
        SetObjectMap(c, static_cast<std::uint16_t>(crop + (RandomDraw() & 1u)));
    }
    // One redraw after the loop covers the whole building span, instead of one for every cell.
    PostMapRedraw(HouseRedrawSpan(h->X, h->Y));
}

void WriteHouseCells(THouse* h)
{
    BarnPlantField(h);
}

void DecayBarnFields()
{
    // The list is compacted in place: kept never passes i, so writing an entry back only
    // overwrites ones already looked at. Cells that are off the map, cleared, replaced or guarded
    // drop out.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < s_DecayList.size(); ++i) {
        const std::uint32_t cell = s_DecayList[i];
        // The width test protects the division below when no map is loaded.
        if (cell >= g_MapCellCount || g_MapWidth == 0)
            continue;
        const plat::Point c{static_cast<std::int32_t>(cell % g_MapWidth), static_cast<std::int32_t>(cell / g_MapWidth)};
        if (!IsCrop(GetObjectFromMap(c)))
            continue;
        // Walked in place, not listed: every decaying cell asks this of its area every time.
        const bool guarded = !ForEachAreaCell({c.x, c.y + 6}, 7, 7, [](const plat::Point& n) {
            if (!CellPointInMap(n))
                return true;
            const THouse* b = HouseFromObjectCode(GetObjectFromMap(n));
            // Returning false on a finished, undestroyed barn of a player makes guarded true. Such
            // a cell leaves the list and its crop stops decaying; it is listed again only when a
            // barn whose field holds it leaves.
            return !(b != nullptr && b->Owner < 8 && b->HouseType == HOUSE_BARN && b->IsFinished() && b->Destroyed == 0);
        });
        if (guarded)
            continue;
        // Each cell has about one chance in 300 per call, so a field thins out bit by bit rather
        // than vanishing at once.
        if (RandomDraw() % 300u == 1u) {
            SetObjectMap(c, kObjectFree);
            PostMapRedraw(HouseRedrawSpan(c.x, c.y));
            continue;
        }
        s_DecayList[kept++] = cell;
    }
    s_DecayList.resize(kept);
}

const std::vector<std::uint32_t>& BarnDecayList()
{
    return s_DecayList;
}

void FreeBarnDecayList()
{
    s_DecayList.clear();
    // clear alone keeps the memory reserved; this asks for it to be given back.
    s_DecayList.shrink_to_fit();
}

void SaveBarnDecayList(TOfStreamMemory& out)
{
    // The count goes first, as ReadBarnDecayList needs it to test the length before it reads any
    // cell.
    out.WriteU32(static_cast<std::uint32_t>(s_DecayList.size()));
    for (std::uint32_t cell : s_DecayList)
        out.WriteU32(cell);
}

bool ReadBarnDecayList(TIfStreamMemory& in, std::size_t mapCells, std::vector<std::uint32_t>& cells)
{
    std::uint32_t count = 0;
    // Checked against the bytes left before the resize, so a damaged count cannot ask for a huge
    // vector: 40 bytes left allow at most 10 cells.
    if (!in.ReadU32(count) || count > static_cast<std::uint32_t>(in.Remaining()) / 4) {
        ReportError("Barn fields: the decaying cells are cut short");
        return false;
    }
    cells.resize(count);
    for (std::uint32_t& cell : cells) {
        in.ReadU32(cell);
        // On failure the caller's vector is already partly filled and must be dropped. The live
        // list is untouched until SetBarnDecayList is called.
        if (cell >= mapCells) {
            ReportErrorInt("Barn fields: a decaying cell off the map, ", cell);
            return false;
        }
    }
    return true;
}

void SetBarnDecayList(std::vector<std::uint32_t> cells)
{
    s_DecayList = std::move(cells);
}

void PushUnitToHouseQueue(std::uint8_t player, std::uint16_t house, std::uint16_t unitType, std::uint8_t refund)
{
    // Whatever the function's name suggests, the request goes to the service that takes an entry
    // off the queue.
    S().removeFromQueue(player, house, unitType, refund);
}

void AdvanceHouseUpgrade(THouse* h)
{
    if (!Runnable(h) || h->UpgradeRunning == 0)
        return;
    const std::uint16_t demand = PowerDemandOf(h->Owner);
    const std::uint16_t supply = PowerSupplyOf(h->Owner);
    // With demand 200 and supply 50 a cycle counts for only 0.25, so the upgrade takes four times
    // as long; with no supply it stands still. The division happens only when demand exceeds
    // supply, so demand is at least 1.
    h->UpgradeCountdown -= demand > supply ? static_cast<float>(supply) / static_cast<float>(demand) : 1.0f;
    if (h->UpgradeCountdown <= 0.0f) {
        // Cleared before the effect is applied, so the upgrade is no longer marked as running
        // while ApplyUpgrade works and is not applied again next cycle.
        h->UpgradeRunning = 0;
        THouse::ApplyUpgrade(h);
    }
}

// ---- THouse -----------------------------------------------------------------------------------

void THouse::MuzzleFlash(THouse* h)
{
    if (!Runnable(h))
        return;
    const THouseType& t = h->Type();
    // Held to the size of the spot lists, since the count comes from the type record and is used
    // to index them.
    const std::uint32_t spots = std::min<std::uint32_t>(t.m_MuzzleCount, HOUSE_LIST_SIZE);
    if (spots == 0)
        return;
    const TFloatPoint ref = HouseReferencePixel(h->X, h->Y);
    S().markGrid(h->Owner, ref.x, ref.y, kAlertValue);
    const std::uint32_t r = RandomDraw();
    // With fewer units inside than spots, only as many spots as there are units are used. The
    // three tower types override this below with a second draw over all spots.
    std::uint32_t spot = h->InsideCount > 0 && h->InsideCount < spots ? r % h->InsideCount : r % spots;
    if (h->HouseType == HOUSE_PILLBOX || h->HouseType == HOUSE_BUNKER || h->HouseType == HOUSE_WATCHTOWER)
        spot = RandomDraw() % spots;
    // The height is looked up only for a cell on the map and counts as level ground otherwise. It
    // is subtracted from y, so the flash rises with the terrain.
    const float cellHeight = CellPointInMap({h->X, h->Y}) ? GetHeightFromMap(plat::Point{h->X, h->Y}) : 0.0f;
    const float x = ref.x - t.m_AnchorX + t.m_MuzzleX[spot];
    const float y = ref.y - t.m_AnchorY + t.m_MuzzleY[spot] - cellHeight;
    S().delayedExplosion(x, y, HOUSE_MUZZLE_FLASH_EXPLOSION);
}

void THouse::ApplyUpgrade(THouse* h)
{
    if (!Runnable(h))
        return;
    g_bResearchChanged = 1;
    h->UpgradeFlag = 0;
    h->UpgradeFlagPointer = nullptr;
    const std::uint8_t p = h->Owner;
    const std::uint8_t u = h->UpgradeInProgress;
    // A mission goal may wait for the player's first upgrade.
    RaiseMissionEvent(p, MISSION_EVENT_UPGRADE);
    // Id 2 is the basic upgrade, which works on the building's type; the other ids change this
    // building or, for mints and academies, the player.
    if (u == 2) {
        ApplyTypeStage(h);
    } else {
        switch (h->HouseType) {
        case HOUSE_POWER_PLANT:
        case HOUSE_PILLBOX:
        case HOUSE_BUNKER:
        case HOUSE_DWELLING:
        case HOUSE_IRON_MAKER:
        case HOUSE_GOLD_MAKER:
        case HOUSE_OIL_MAKER:
        case HOUSE_WATCHTOWER:
            // The level rises by one whichever id was finished, even one the switch below reports
            // as unknown.
            h->UpgradeLevel = AddU8(h->UpgradeLevel, 1);
            break;
        default:
            break;
        }
        switch (h->HouseType) {
        case HOUSE_POWER_PLANT:
            if (u == 3) {
                // The supply must get its share before Output is changed. An Output of 100 adds 15
                // and becomes 115, which is exactly what PowerPlantLeave later takes away.
                g_PowerSupply[p] += 0.15f * h->Output;
                h->Output *= 1.15f;
            } else if (u >= 4 && u <= 8) {
                g_PowerSupply[p] += 0.2f * h->Output;
                h->Output *= 1.2f;
            } else {
                ReportError("Unknown upgrade in powerplant");
            }
            break;
        case HOUSE_PILLBOX:
        case HOUSE_BUNKER:
            if (u == 3 || u == 6) {
                const float half = h->MaxHitPoints * 0.5f;
                h->MaxHitPoints = ScaleU16(h->MaxHitPoints, 1.5);
                // Half the old maximum goes on top of the current hit points, so 250 of 400
                // becomes 450 of 600.
                h->HitPoints += half;
            } else if (u == 4) {
                h->Range *= 1.3f;
            } else if (u == 5) {
                h->Shots = AddU8(h->Shots, 2);
            } else {
                ReportError("Unknown upgrade in dot");
            }
            break;
        case HOUSE_DWELLING:
            if (u >= 3 && u <= 8) {
                static constexpr float kGrowth[6] = {1.15f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f};
                // Taking the old truncated value out and putting the new one in keeps the cap
                // whole: Output 10 becomes 11.5, the cap loses 10 and gains 11, and HousingLeave
                // later removes 11.
                S().addPopulationCap(p, -static_cast<std::int32_t>(h->Output));
                h->Output *= kGrowth[u - 3];
                S().addPopulationCap(p, static_cast<std::int32_t>(h->Output));
            } else {
                ReportError("Unknown upgrade in house");
            }
            break;
        case HOUSE_IRON_MAKER:
        case HOUSE_GOLD_MAKER:
            if (u == 3)
                h->Output *= 1.25f;
            else if (u >= 4 && u <= 8)
                h->Output *= 1.5f;
            else
                ReportError(h->HouseType == HOUSE_IRON_MAKER ? "Unknown upgrade in ironmaker"
                                                              : "Unknown upgrade in goldmaker");
            break;
        case HOUSE_OIL_MAKER:
            if (u == 3)
                h->Output *= 1.25f;
            else if (u >= 4 && u <= 8)
                h->Output *= 1.35f;
            else
                ReportError("Unknown upgrade in oilmaker");
            break;
        case HOUSE_MINT:
            // Remembered per player so that mints built later get the doubled factor from
            // MintCome.
            g_MintUpgraded[p] = 1;
            if (g_MintCount[p] > 0)
                g_MintFactor[p] = 2.0f;
            break;
        case HOUSE_WATCHTOWER:
            if (u == 3)
                h->FireValue = AddU8(h->FireValue, 5);
            else if (u == 4)
                h->Shots = AddU8(h->Shots, 2);
            else if (u == 5)
                h->Range *= 1.5f;
            else if (u == 6)
                h->ReloadA *= 0.65f;
            else
                ReportError("Unknown upgrade in wathtower");
            break;
        case HOUSE_ARTILLERY_WORKS:
            // Only the type's stage counter moves on, up to the last row; none of the stage
            // effects of ApplyTypeStage are applied.
            if (h->Type().m_NoCapacity < BASIC_UPGRADE_ROWS)
                ++h->Type().m_NoCapacity;
            break;
        case HOUSE_SCIENCE_ACADEMY:
            CompleteScience(h, u);
            break;
        case HOUSE_WAR_ACADEMY:
            CompleteWar(h, u);
            break;
        default:
            break;
        }
    }
    if (p == MyPlayer)
        S().refreshPanel();
}
