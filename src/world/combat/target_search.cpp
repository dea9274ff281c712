// The target searches of units, ships, aircraft, tanks' machine guns and defensive buildings.
#include "world/combat/target_search.h"

#include <algorithm>

#include "core/random_table.h"
#include "world/combat/house_events.h"
#include "world/combat/target_grid.h"
#include "world/combat/unit_events.h"
#include "world/combat/unit_orders.h"
#include "world/combat/unit_queries.h"
#include "world/map/map_grid.h"
#include "world/map/unit_cell_marks.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"

namespace {

// Chooses what a searching unit, ship, aircraft or building attacks next. UnitSearchTarget sends
// aircraft to their own search, tries the ship list first for ships, and otherwise walks the
// target grid, gathering units in a TCandidateList and the nearest building beside it, from which
// ReactWithList picks and gives the order. The aircraft, machine gun and building searches walk
// the per-cell lists through ForUnitsAround instead and pick for themselves. Choices among several
// candidates use RandomDraw, whose sequence is shared, so the order in which candidates are
// visited and the number of draws both affect the outcome.
constexpr std::uint8_t kWorkSheltered = STAY_IN_HOUSE;
constexpr std::uint8_t kWorkTransported = 20;
constexpr std::uint8_t kAnimAim = 6;
constexpr std::uint16_t kTypeAntiAir = 13;
constexpr std::uint16_t kTypeFlameSearcher = 9;
constexpr std::uint8_t kFirstCountdownLimit = 13;
constexpr std::uint8_t kFirstCountdownHolding = 9;
constexpr float kPointBlank = 50.0f;
constexpr float kWorkerReach = 150.0f;
constexpr float kHeldTargetReach = 1000000.0f;
constexpr float kArtilleryMinimumShare = 0.2f;
constexpr std::uint8_t kAttackMode = 1;

bool Alive(const TUnit* u)
{
    return u->Dead == 0 && u->Basic != nullptr;
}

// The range is looked up per owning player. An owner outside the table gives 0, and since
// candidates must be strictly nearer than the limit, a limit of 0 admits nothing.
float Range(const TUnit* u)
{
    return u->Basic != nullptr && u->Player < UNIT_PLAYERS ? static_cast<float>(u->Basic->Range[u->Player]) : 0.0f;
}

float Distance(const TUnit* a, const TUnit* b)
{
    return PixelDistance(a->X, a->Y, b->X, b->Y);
}

void MarkAlert(std::uint8_t player, float x, float y)
{
    // An owner past the player slots must be turned away before g_Strateg is indexed; a slot with
    // no player object is passed over as well.
    if (player < UNIT_PLAYERS && g_Strateg[player] != nullptr)
        g_Strateg[player]->MarkGrid(x, y, STRATEG_GRID_MARK);
}

// Every unit of the per-cell lists in the window of columns and rows on each side of a cell, the
// window kept inside the map on both axes.
template <class Visit>
void ForUnitsAround(std::int32_t cx, std::int32_t cy, std::int32_t columns, std::int32_t rows, Visit visit)
{
    // The visitor returns true to go on and false to end the whole walk, not just the current
    // cell; the aircraft search relies on this to stop at a preferred target.
    if (g_pUnitsMap == nullptr || g_MapWidth == 0 || g_MapHeight == 0)
        return;
    const std::int32_t x0 = std::max(cx - columns, 0);
    const std::int32_t x1 = std::min(cx + columns, static_cast<std::int32_t>(g_MapWidth) - 1);
    const std::int32_t y0 = std::max(cy - rows, 0);
    const std::int32_t y1 = std::min(cy + rows, static_cast<std::int32_t>(g_MapHeight) - 1);
    // A centre column far enough outside the map leaves an empty span after clamping, for example
    // x0 = 120 with x1 = 99. An empty span of rows needs no such test, because the loop then never
    // starts.
    if (x0 > x1)
        return;
    for (std::int32_t y = y0; y <= y1; ++y) {
        const bool more = ForMarkedUnitCells(CellIndex(x0, y), CellIndex(x1, y), [&](std::size_t cell) {
            TUnit** list = g_pUnitsMap[cell];
            if (list == nullptr)
                return true;
            // A cell's list ends at its first null or at its full capacity, so a full list has no
            // terminator to rely on.
            for (int i = 0; i < kCellUnitCapacity && list[i] != nullptr; ++i)
                if (!visit(list[i]))
                    return false;
            return true;
        });
        if (!more)
            return;
    }
}

// A window corner's coordinate, kept inside the map's pixels.
float ClampCorner(float v, std::int32_t size)
{
    // Corners are kept within 1 to size - 1, so a window reaching over the edge still gives a
    // column and row on the map. The negated comparison also sends a NaN to the upper edge instead
    // of letting it reach the integer conversion.
    v = std::max(v, 1.0f);
    if (!(v < static_cast<float>(size)))
        v = static_cast<float>(size - 1);
    return v;
}

// What the grid walk may offer one searcher. The defaults admit everything, and RulesOf narrows
// them.
struct TSearchRules {
    bool mayAir = true;
    bool onlyAir = false;
    bool mayBuildings = true;
};

TSearchRules RulesOf(const TUnit* u)
{
    const TBasicUnit& t = *u->Basic;
    TSearchRules r;
    const std::uint8_t kind = t.m_Kind;
    if (u->Type == 15 || u->Type == 0 || kind == 4 || kind == 10 || kind == UNIT_KIND_TANK || t.IsShipUnit())
        r.mayAir = false;
    if (u->Work == kWorkSheltered && u->House != nullptr && (u->House->HouseType == 1 || u->House->HouseType == 7))
        r.mayAir = false;
    // This test has to come after the two above: it gives the type its air targets back even where
    // its kind or its shelter had just taken them away.
    if (u->Type == kTypeAntiAir) {
        r.mayAir = true;
        r.onlyAir = true;
    }
    // A type with MaxAmmo 0 needs no ammunition to attack buildings; any other needs more than 1.0
    // left, so a unit with exactly 1.0 is offered units only. A sheltered unit is never offered
    // buildings.
    r.mayBuildings = u->Type != kTypeAntiAir && t.m_ParamFlags[1] != 0 && (t.MaxAmmo == 0 || u->Ammo > 1.0f) &&
                     u->Work != kWorkSheltered;
    return r;
}

// Gives the order for what the grid walk found and tells whether it took hold. The caller must
// pass a non-empty list or a building: the last branch uses the building without a test.
bool ReactWithList(TUnit* u, const TCandidateList& list, THouse* house)
{
    // Drawn before any branch, so one number is used here whichever path follows. Drawing only
    // where it is needed would shift the shared sequence for every later pick.
    const std::uint16_t r = RandomDraw();
    const std::uint8_t kind = u->Basic->m_Kind;
    if (kind == UNIT_KIND_FLAME || kind == 10 || kind == UNIT_KIND_BOMBER) {
        if (u->Type == kTypeFlameSearcher)
            for (TUnit* v : list.Units())
                if (v->Type == kTypeAntiAir)
                    return OrderAttackUnit(u, v, kAttackMode) != ATTACK_REFUSED;
        // For these kinds a building goes before any listed unit, except the type 13 target taken
        // just above. Success is read back from HouseAttack.
        if (house != nullptr) {
            AttackHouse(u, u, house, 0, 1);
            return u->HouseAttack == house;
        }
        std::vector<TUnit*> low;
        for (TUnit* v : list.Units())
            if (v->Height < UNIT_AIRBORNE_HEIGHT)
                low.push_back(v);
        // Only targets in the air were listed: this searcher starts nothing.
        if (low.empty())
            return false;
        return OrderAttackUnit(u, low[r % low.size()], kAttackMode) != ATTACK_REFUSED;
    }
    if (!list.Empty()) {
        // A searcher that already had a target gets countdown 9, which is below the 13 at which
        // the grid walk passes a unit over.
        if (u->AttackUnit != nullptr)
            u->m_FirstCountdown = kFirstCountdownHolding;
        return OrderAttackUnit(u, list.At(r % list.Count()), kAttackMode) != ATTACK_REFUSED;
    }
    const THouseType* ht = house->TypeRecord;
    // The added 3 keeps the divisor above zero even without a type record. With 6 footprint cells
    // and 2 rows there are 11 slots, so a draw of 25 gives slot 3.
    const std::uint32_t slots = (ht != nullptr ? ht->m_FootprintCells + ht->m_FootprintRows : 0) + 3;
    AttackHouse(u, u, house, static_cast<std::uint16_t>(r % slots), 1);
    return u->HouseAttack == house;
}

} // namespace

// Entries stand in order of arrival until an insertion, not sorted by distance. With capacity 3,
// limit 100 and distances 50, 90, 70, an offer at 60 goes in before the 90 and pushes out the 70,
// leaving 50, 60, 90 and a limit of 90. A full list keeps its starting limit until the first such
// insertion, so an offer at 95 before it passes the limit but finds no place.
void TCandidateList::Offer(TUnit* unit, float distance)
{
    if (!(distance < m_Limit))
        return;
    if (m_Units.size() < m_Capacity) {
        m_Units.push_back(unit);
        m_Distances.push_back(distance);
        return;
    }
    for (std::size_t i = 0; i < m_Units.size(); ++i) {
        if (m_Distances[i] > distance) {
            m_Units.insert(m_Units.begin() + static_cast<std::ptrdiff_t>(i), unit);
            m_Distances.insert(m_Distances.begin() + static_cast<std::ptrdiff_t>(i), distance);
            m_Units.pop_back();
            m_Distances.pop_back();
            m_Limit = m_Distances.back();
            return;
        }
    }
}

// The limit stays as it was, so a later Offer could still add to the list; the searches stop
// walking right after this call.
void TCandidateList::Only(TUnit* unit, float distance)
{
    m_Units.assign(1, unit);
    m_Distances.assign(1, distance);
}

std::size_t SearchListSize(std::uint32_t p)
{
    if (p <= 2000)
        return 5;
    // The integer division gives 3 for 2001 to 3000, 2 for 3001 to 4000 and 1 from 4001 on; 4
    // never occurs. The subtraction is unsigned and needs the bound tested here.
    if (p <= 5000)
        return (5000 - p) / 1000 + 1;
    return 1;
}

bool UnitSearchTarget(TUnit* u)
{
    if (u == nullptr || u->Basic == nullptr || u->m_bMaySearch == 0)
        return false;
    const TBasicUnit& t = *u->Basic;
    const std::uint8_t kind = t.m_Kind;
    if (kind == UNIT_KIND_TANK && t.AnimationSize[kAnimAim] == 0)
        return false;
    if (IsOneOfCodes(u->Work, {14, 20, 8, 9, 5, 12, 13, 6, 4, 2}) || u->m_bHold != 0 || u->m_SearchDelay != 0)
        return false;
    if (kind == UNIT_KIND_AIRCRAFT)
        return AirKind11SearchTarget(u);
    // The alert is marked whether or not a ship was found. A ship without a ship target goes on to
    // the grid walk for other units and buildings.
    if (t.IsShipUnit()) {
        const bool found = ShipSearchTarget(u);
        MarkAlert(u->Player, u->X, u->Y);
        if (found)
            return true;
    }

    std::size_t k = SearchListSize(CountAllUnits());
    const TSearchRules rules = RulesOf(u);
    const float range = Range(u);
    float minimum = 0.0f;
    if (kind == 10)
        minimum = kArtilleryMinimumShare * range;
    float unitLimit = range;
    float houseLimit = range;

    TTargetGrid& grid = g_TargetGrid;
    if (grid.CellCount() == 0 || grid.Columns() <= 0)
        return false;
    const auto cellOf = [&](float x, float y, std::int32_t& column, std::int32_t& row) {
        column = static_cast<std::int32_t>(ClampCorner(x, g_MapPixelWidth) * TTargetGrid::kInverseWidth);
        row = static_cast<std::int32_t>(ClampCorner(y, g_MapPixelHeight) * TTargetGrid::kInverseHeight);
    };
    std::int32_t c0 = 0;
    std::int32_t r0 = 0;
    std::int32_t c1 = 0;
    std::int32_t r1 = 0;
    // For a unit at 1000, 500 with range 300 on a large enough map, the corners 700, 200 and 1300,
    // 800 give columns 1 to 2 and rows 0 to 3, eight cells in all.
    cellOf(u->X - range, u->Y - range, c0, r0);
    cellOf(u->X + range, u->Y + range, c1, r1);
    if (kind == UNIT_KIND_WORKER) {
        cellOf(u->X, u->Y, c0, r0);
        c1 = c0;
        r1 = r0;
        k = 2;
        unitLimit = houseLimit = kWorkerReach;
    } else if (u->AttackUnit != nullptr) {
        // With a target already held, only the grid cell around that target is searched, and the
        // wide unit limit lets candidates there count even beyond range. Buildings keep the
        // ordinary range as their limit.
        cellOf(u->AttackUnit->X, u->AttackUnit->Y, c0, r0);
        c1 = c0;
        r1 = r0;
        k = 2;
        unitLimit = kHeldTargetReach;
    }

    TCandidateList list(k, unitLimit);
    THouse* best = nullptr;
    const std::int64_t cells = static_cast<std::int64_t>(grid.Columns()) * grid.Rows();
    bool done = false;
    // Both bounds are inclusive: the bottom row of a window is often the searcher's own.
    for (std::int32_t c = c0; c <= c1 && !done; ++c) {
        for (std::int32_t row = r0; row <= r1 && !done; ++row) {
            const std::int64_t cell = static_cast<std::int64_t>(row) * grid.Columns() + c;
            if (cell < 0 || cell >= cells)
                continue;
            // Each building once: a later entry of the same building is as near, and the nearest
            // found first stays.
            if (rules.mayBuildings)
                for (THouse* h : grid.HousesAt(static_cast<std::size_t>(cell))) {
                    // A building stays filed until the grid is next emptied, so one destroyed
                    // since must be skipped here.
                    if (h->Destroyed != 0 || h->Owner == u->Player || !IsEnemy(u->Player, h->Owner))
                        continue;
                    const TFloatPoint centre = HouseCentre(h);
                    const float d = PixelDistance(u->X, u->Y, centre.x, centre.y);
                    if (d < houseLimit && !(d < minimum)) {
                        best = h;
                        houseLimit = d;
                    }
                }
            for (TUnit* v : grid.UnitsAt(static_cast<std::size_t>(cell))) {
                if (v->Player == u->Player || !IsEnemy(u->Player, v->Player))
                    continue;
                const float d = Distance(u, v);
                if (!(d < list.Limit()) || d < minimum || v->m_FirstCountdown >= kFirstCountdownLimit || !Alive(v) ||
                    v->Work == kWorkSheltered || v->Work == kWorkTransported)
                    continue;
                const bool air = IsAirUnit(v);
                if ((air && !rules.mayAir) || (!air && rules.onlyAir))
                    continue;
                // A grounded enemy this close replaces the whole list and ends the walk. A
                // building found before it is still passed on, and for the kinds that put
                // buildings first it still wins.
                if (d < kPointBlank && v->Height < 1.0f) {
                    list.Only(v, d);
                    done = true;
                    break;
                }
                list.Offer(v, d);
            }
        }
    }
    if (list.Empty() && best == nullptr)
        return false;
    return ReactWithList(u, list, best);
}

bool ShipSearchTarget(TUnit* u)
{
    if (u == nullptr || u->Basic == nullptr)
        return false;
    // The fixed reach of the game settings is not offered: every game reaches by the range.
    const std::int32_t reach = (static_cast<std::int32_t>(Range(u)) - 200) / kCellWidth;
    TUnit* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (TUnit* v : g_ShipUnits) {
        if (v == u || !Alive(v) || v->m_bShown == 0 || !IsEnemy(u->Player, v->Player))
            continue;
        const std::int32_t dc = std::abs(static_cast<std::int32_t>(v->MapX) - u->MapX);
        const std::int32_t dr = std::abs(static_cast<std::int32_t>(v->MapY) - u->MapY);
        if (dc >= reach || dr >= 2 * reach)
            continue;
        // The first of equally near ships in list order wins, on every machine alike.
        const float d = Distance(u, v);
        if (nearest == nullptr || d < nearestDistance) {
            nearest = v;
            nearestDistance = d;
        }
    }
    if (nearest == nullptr)
        return false;
    // The answer to the order is not looked at: true means a ship was found, and UnitSearchTarget
    // then skips the grid.
    OrderAttackUnit(u, nearest, kAttackMode);
    return true;
}

bool AirKind11SearchTarget(TUnit* u)
{
    // This list of work codes is shorter than the one in UnitSearchTarget, so a direct call also
    // lets codes 14, 20 and 2 through.
    if (u == nullptr || u->Basic == nullptr || u->m_bMaySearch == 0 || IsOneOfCodes(u->Work, {8, 9, 5, 12, 13, 6, 4}))
        return false;
    const float range = Range(u);
    const std::int32_t columns = static_cast<std::int32_t>(range) / kCellWidth;
    const std::int32_t rows = static_cast<std::int32_t>(range) / kCellHeight;
    TCandidateList list(3, range);
    bool sawAir = false;
    ForUnitsAround(u->MapX, u->MapY, columns, rows, [&](TUnit* v) {
        if (!IsAirUnit(v) || !Alive(v) || !IsEnemy(u->Player, v->Player))
            return true;
        const float d = Distance(u, v);
        if (!(d < range))
            return true;
        sawAir = true;
        if (v->Type == 9 || v->Type == 10) {
            list.Only(v, d);
            return false;
        }
        list.Offer(v, d);
        return true;
    });
    // Ground units are considered only when no hostile aircraft was within range. In this second
    // pass a unit attacking the searcher ends the walk and becomes the only candidate.
    if (!sawAir) {
        list = TCandidateList(5, range);
        ForUnitsAround(u->MapX, u->MapY, columns, rows, [&](TUnit* v) {
            if (IsAirUnit(v) || !Alive(v) || v->Work == kWorkSheltered || !IsEnemy(u->Player, v->Player))
                return true;
            const float d = Distance(u, v);
            if (!(d < range))
                return true;
            if (v->AttackUnit == u) {
                list.Only(v, d);
                return false;
            }
            list.Offer(v, d);
            return true;
        });
    }
    if (list.Empty())
        return false;
    OrderAttackUnit(u, list.At(RandomDraw() % list.Count()), kAttackMode);
    return true;
}

// The window comes from the unit's range but the distance limit from MachineGunReach. An early
// return leaves GunTarget as it was; only a completed scan clears or replaces it.
std::uint32_t UnitScanAround(TUnit* u)
{
    if (u == nullptr || u->Basic == nullptr || (u->m_bMaySearch == 0 && u->m_SearchDelay == 0))
        return 0;
    const float range = Range(u);
    const float reach = u->Basic->MachineGunReach;
    TCandidateList list(3, reach);
    ForUnitsAround(u->MapX, u->MapY, static_cast<std::int32_t>(range) / kCellWidth,
                   static_cast<std::int32_t>(range) / kCellHeight, [&](TUnit* v) {
                       if (!Alive(v) || v->Work == kWorkSheltered || v->Work == kWorkTransported ||
                           !IsEnemy(u->Player, v->Player) || IsAirUnit(v) || IsShipTypeUnit(v) ||
                           (UnitKindOf(v) == UNIT_KIND_TANK && v->Type != 23))
                           return true;
                       list.Offer(v, Distance(u, v));
                       return true;
                   });
    // The number is drawn only when there is a candidate, which also keeps the remainder from
    // dividing by zero.
    u->GunTarget = list.Empty() ? nullptr : list.At(RandomDraw() % list.Count());
    return static_cast<std::uint32_t>(list.Count());
}

bool HouseSearchTarget(THouse* h)
{
    if (h == nullptr || !(h->Range > 0.0f))
        return false;
    const TFloatPoint centre = HouseCentre(h);
    const float range = h->Range;
    TCandidateList list(10, range);
    const bool airOnly = h->HouseType == 21;
    // The window is laid around the building's map cell, while distances run from its centre. A
    // range of 400 gives 0 columns and 1 row to each side.
    ForUnitsAround(h->X, h->Y, static_cast<std::int32_t>(range / kCellWidth),
                   static_cast<std::int32_t>(range / kCellHeight), [&](TUnit* v) {
                       if (!Alive(v) || !IsEnemy(h->Owner, v->Player) || (IsAirUnit(v) && !airOnly))
                           return true;
                       list.Offer(v, PixelDistance(centre.x, centre.y, v->X, v->Y));
                       return true;
                   });
    if (list.Empty())
        return false;
    // Reached only with a candidate in hand; a search that finds none leaves the previous
    // TargetUnit and TargetPlayer untouched.
    TUnit* target = list.At(RandomDraw() % list.Count());
    h->TargetUnit = target;
    h->TargetPlayer = target->Player;
    MarkAlert(h->Owner, target->X, target->Y);
    MarkAlert(h->Owner, centre.x, centre.y);
    return true;
}
