/*
 * Carries out the orders given to one unit: move, enter or repair an object, attack a building,
 * fire at a point, close in on a target. Each order first tests what refuses it, then writes the
 * unit's Work and targets and branches on its kind: ground units get a path from AddBasicPath,
 * while aircraft and ships have their step and goal points set directly. SendUnitToMapPoint looks
 * at the goal cell and may hand over to GoToObject or AttackHouse. Those two share the ring
 * search, RingCandidates then SettleSlot, which gives units sent together different places round a
 * building by their slot number.
 */
#include "world/combat/unit_orders.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/random_table.h"
#include "world/combat/battle_services.h"
#include "world/combat/house_events.h"
#include "world/combat/ships.h"
#include "world/combat/target_search.h"
#include "world/combat/unit_events.h"
#include "world/combat/unit_queries.h"
#include "world/combat/work_states.h"
#include "world/map/map_grid.h"
#include "world/map/trenches.h"
#include "world/movement/directions.h"
#include "world/movement/passability.h"
#include "world/movement/path_follow.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_queue.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"

// Indexed by player number, so readers must check that the player is below 8 first, as
// UnitOrderAtPoint does. It starts all zero: no player has the device until other code sets its
// byte.
std::uint8_t g_PointFireDevice[8] = {};

namespace {

// AlertAround passes this to MarkGrid. ThrottledSearch takes a grid byte from 1 to 99 as searches
// still to run and lowers it by one for each, so 30 falls in that range.
constexpr std::uint8_t kAlertValue = 30;
constexpr std::uint16_t kAirfieldType = 20;
constexpr std::uint16_t kCarrierType = 24;
constexpr std::uint16_t kSearchDelayAfterOrder = 60;
constexpr float kStanceReach = 400.0f;
constexpr float kTankPointFireMin = 250.0f;
constexpr float kRadiansToDegrees = 57.295776f;
constexpr float kLandingOffsetScale = 4.0f;
constexpr float kApproachDistance = 25.0f;
constexpr std::uint8_t ANIM_AIM_CODE = 6;
constexpr std::uint8_t kKindArtillery = 10;
constexpr std::uint8_t kKindDefaultA = 5;
constexpr std::uint8_t kKindDefaultB = 8;
// Has the worker's value on purpose of the switch in AttackHouse: workers and the ground kinds
// regrouped under this name take the same case there.
constexpr std::uint8_t kKindCloseCombat = UNIT_KIND_WORKER;
// GoToObject gives this to a worker with nothing to build or repair. There it only has to differ
// from the worker and aircraft kinds, so that the unit falls through to the plain walk at the end.
constexpr std::uint8_t kKindPlainGround = 2;
constexpr std::uint8_t kKindDestroyer = 14;
constexpr std::uint8_t kKindCruiser = 15;
constexpr std::uint8_t kKindTransportShip = 13;

// The type flags the orders read: the first parameter flag lets a type enter buildings and map
// objects, the second lets it attack buildings; an ammunition type needs a charge above 1.0 to.
bool MayEnterObjects(const TUnit* u)
{
    return u->Basic != nullptr && u->Basic->m_ParamFlags[0] != 0;
}
bool MayAttackBuildings(const TUnit* u)
{
    // A MaxAmmo of 0 means the type counts no ammunition, so Ammo is not looked at. For the others
    // the test is strict: a charge of exactly 1.0 refuses, 1.5 passes.
    return u->Basic != nullptr && u->Basic->m_ParamFlags[1] != 0 && (u->Basic->MaxAmmo == 0 || u->Ammo > 1.0f);
}
float UnitRange(const TUnit* u)
{
    // A unit without a type or with a player number outside the range table gets 0. Callers
    // subtract margins from this, so the result of their sums can be negative and then no distance
    // counts as near enough.
    return u->Basic != nullptr && u->Player < UNIT_PLAYERS ? static_cast<float>(u->Basic->Range[u->Player]) : 0.0f;
}
void RaiseSearchDelay(TUnit* u)
{
    // Takes the larger value, so an order never shortens a longer delay already running.
    // RunCountdowns in the unit walk lowers it by one per visit and sets m_bMaySearch when it
    // reaches zero.
    u->m_SearchDelay = std::max(u->m_SearchDelay, kSearchDelayAfterOrder);
}


// The pixel point of a map cell; a cell off the map is logged and gives (0, 0).
TFloatPoint CellPoint(const plat::Point& cell)
{
    if (!CellPointInMap(cell)) {
        ReportError("GetCoordsUseTile");
        return {};
    }
    TFloatPoint p;
    CellCentrePixel(cell, p.x, p.y);
    return p;
}

// Offsets of a candidate point from its cell's corner by the side of the ring it lies on.
struct TSideOffsets {
    // The initialisers below follow this member order, so a member moved here silently changes
    // every table. Three corners have an offset of their own; the corner of first column and last
    // row uses firstColumn.
    TFloatPoint firstColumnFirstRow, firstColumn, lastColumnFirstRow, lastColumnLastRow, lastColumn, lastRow, firstRow;
};
constexpr TSideOffsets kVisitOffsets{{48, -20}, {74, 0}, {5, 0}, {48, 20}, {5, 0}, {48, 19}, {4, 0}};
constexpr TSideOffsets kAttackOffsets{{48, -25}, {84, 0}, {1, 0}, {-2, 23}, {0, -10}, {48, 19}, {1, 0}};
// The house-clearing walk keeps its own last-column offset on the last row.
constexpr TSideOffsets kClearOffsets{{48, -20}, {74, 0}, {5, 0}, {48, 19}, {5, 0}, {48, 19}, {4, 0}};

// The cell of ring position (i, j): j steps north-east (rows of the footprint), i steps north-west
// (cells of a row), negative steps the other way.
plat::Point RingCell(const plat::Point& reference, int i, int j)
{
    // The j steps are taken before the i steps, each from the cell reached so far. Position (-1,
    // -1) is one step in direction 3, then one in direction 2; (0, 0) is the reference cell
    // itself.
    plat::Point p = reference;
    for (int k = 0; k < std::abs(j); ++k)
        p = GetNeighbourPoint(p, j > 0 ? 1 : 3);
    for (int k = 0; k < std::abs(i); ++k)
        p = GetNeighbourPoint(p, i > 0 ? 4 : 2);
    return p;
}

bool InsidePlayableBorder(const plat::Point& c)
{
    // All four bounds are strict: on a map 100 cells wide, columns 4 to 96 pass. RingCandidates
    // relies on this test to keep its map indexes in range.
    return c.x > 3 && c.x < g_MapWidth - 3 && c.y > 9 && c.y < g_MapHeight - 9;
}

struct TCandidate {
    plat::Point cell;
    TFloatPoint point;
    // Stays 0 until SettleSlot measures it; RingCandidates leaves it unset in meaning, so it must
    // not be compared before then.
    float distance = 0.0f;
};

// The free places on the ring one cell outside a footprint of rows x cells at reference, in walk
// order; ownCode marks the building's own cells (0: none).
std::vector<TCandidate> RingCandidates(const plat::Point& reference, int rows, int cells, std::uint16_t ownCode,
                                       const TSideOffsets& off)
{
    std::vector<TCandidate> out;
    // Both loops run one step beyond the footprint on each side, and the test below drops the
    // inside. A footprint of 2 rows by 3 cells visits 4 x 5 = 20 positions and keeps the 14 of the
    // ring.
    for (int j = -1; j <= rows; ++j)
        for (int i = -1; i <= cells; ++i) {
            const bool firstCol = i == -1;
            const bool lastCol = i == cells;
            const bool firstRow = j == -1;
            const bool lastRow = j == rows;
            if (!firstCol && !lastCol && !firstRow && !lastRow)
                continue;
            const plat::Point c = RingCell(reference, i, j);
            // The order matters: the border test comes first because the two tests after it index
            // map arrays with the cell. A cell carrying the building's own code is dropped even
            // where the land test calls it free.
            if (!InsidePlayableBorder(c) || !IsLandCellFree(static_cast<std::uint32_t>(CellIndex(c.x, c.y)))
                || (ownCode != 0 && g_pObjectMap[CellIndex(c.x, c.y)] == ownCode))
                continue;
            TFloatPoint shift;
            // The first column is tested before the last, and columns before rows, so a corner
            // takes its column's offset unless it has its own entry.
            if (firstCol)
                shift = firstRow ? off.firstColumnFirstRow : off.firstColumn;
            else if (lastCol)
                shift = firstRow ? off.lastColumnFirstRow : lastRow ? off.lastColumnLastRow : off.lastColumn;
            else if (lastRow)
                shift = off.lastRow;
            else
                shift = off.firstRow;
            const plat::Point corner = TileToPixel(c);
            out.push_back({c, {static_cast<float>(corner.x) + shift.x, static_cast<float>(corner.y) + shift.y}, 0.0f});
        }
    return out;
}

// Orders the candidates by distance from the unit far enough to settle the slot-th place; false
// when there are not more candidates than the slot number.
bool SettleSlot(std::vector<TCandidate>& c, const TUnit* from, std::uint16_t slot)
{
    // Slots count from 0, so slot 2 needs at least three candidates. On false the list is
    // untouched and the caller must not index it.
    if (c.size() <= slot)
        return false;
    // Distances are measured from the one unit passed as from, not from the unit being placed.
    // Units of a group therefore sort the same list alike and their slots pick different places,
    // as long as the free cells stay the same. Without from all distances are 0 and walk order
    // decides.
    for (TCandidate& x : c)
        x.distance = from != nullptr ? PixelDistance(from->X, from->Y, x.point.x, x.point.y) : 0.0f;
    // Selection by the smallest remaining; the first in walk order wins ties.
    for (std::size_t k = 0; k <= slot; ++k) {
        std::size_t best = k;
        for (std::size_t m = k + 1; m < c.size(); ++m)
            if (c[m].distance < c[best].distance)
                best = m;
        // The chosen place is taken out and put in at k rather than swapped, which keeps the rest
        // in walk order and so keeps ties fair. With distances 5, 3, 3 and slot 1, the list
        // becomes 3, 5, 3 and then 3, 3, 5, and slot 1 holds the later of the two equal places.
        if (best != k) {
            const TCandidate chosen = c[best];
            c.erase(c.begin() + static_cast<std::ptrdiff_t>(best));
            c.insert(c.begin() + static_cast<std::ptrdiff_t>(k), chosen);
        }
    }
    return true;
}

// Step and goal are put on the ship's own position and its velocity is cleared before ShipStop, so
// no old waypoint is left that could set it moving again.
void ShipStopHere(TUnit* ship)
{
    DropPath(ship);
    ship->StepX = ship->GoalX = ship->X;
    ship->StepY = ship->GoalY = ship->Y;
    ship->VX = ship->VY = 0.0f;
    ShipStop(ship);
}

// Sets the step and the goal to the same point and clears the halt. It leaves Work alone; each
// caller decides on that itself.
void AirOrShipGoal(TUnit* u, float x, float y)
{
    u->StepX = u->GoalX = x;
    u->StepY = u->GoalY = y;
    u->NumWork = 0;
    u->Halted = 0;
    u->Upright = 1;
}

void AlertAround(TUnit* u, const TFloatPoint& centre)
{
    // A unit without a valid player or without a player object marks nothing, and the order goes
    // on. Otherwise both ends are marked: where the unit stands and the centre of its target.
    TStrateg* owner = u->Player < 8 ? g_Strateg[u->Player] : nullptr;
    if (owner == nullptr)
        return;
    owner->MarkGrid(u->X, u->Y, kAlertValue);
    owner->MarkGrid(centre.x, centre.y, kAlertValue);
}

} // namespace

TFloatPoint HouseCentre(const THouse* h)
{
    // A missing type or a zero footprint counts as one cell, so n and count are at least 1 and the
    // divisions below are never by zero.
    const int rows = std::max(h->TypeRecord != nullptr ? static_cast<int>(h->TypeRecord->m_FootprintRows) : 1, 1);
    const int cells = std::max(h->TypeRecord != nullptr ? static_cast<int>(h->TypeRecord->m_FootprintCells) : 1, 1);
    // The mean of the footprint cells' centres, as a float sum cell by cell makes it. Asked for
    // every building the target grid files, every cycle, and by every search that meets one: the
    // cells lie on a lattice (the r-th row's c-th cell is r steps north-east and c north-west of
    // the reference cell, 48 (r - c) pixels right and 24 (r + c) up), so the sums are had at once.
    // They are whole numbers, and while every partial sum lies below 2^24 each float addition is
    // exact and the sum is the same; a footprint that far out of the map is summed cell by cell.
    const std::int64_t n = static_cast<std::int64_t>(rows) * cells;
    // Cells of odd rows lie half a cell to the right, which is the added half width.
    const std::int64_t x0 = static_cast<std::int64_t>(h->X) * kCellWidth + ((h->Y & 1) != 0 ? kCellWidth / 2 : 0);
    const std::int64_t y0 = static_cast<std::int64_t>(h->Y) * kRowStep;
    const std::int64_t spread = static_cast<std::int64_t>(rows + cells) * kCellWidth;
    constexpr std::int64_t kExact = std::int64_t{1} << 24;
    // No cell centre lies further than spread from the reference centre, so n times that bound is
    // above every partial sum the cell by cell addition could reach. Below 2^24 a float holds each
    // whole number exactly.
    if (n * (std::abs(x0) + spread) < kExact && n * (std::abs(y0) + spread) < kExact) {
        // The mean works out as x0 + 24 (rows - cells) and y0 - 12 (rows + cells - 2). For 2 rows
        // of 3 cells that is 24 pixels left of the reference centre and 36 above it.
        const std::int64_t sx = n * x0 + n * (kCellWidth / 4) * (rows - cells);
        const std::int64_t sy = n * y0 - n * (kRowStep / 2) * (rows + cells - 2);
        return {static_cast<float>(sx) / static_cast<float>(n), static_cast<float>(sy) / static_cast<float>(n)};
    }
    TFloatPoint c;
    std::size_t count = 0;
    // FootprintCells' order: rows north-west, each next row a step north-east.
    ForEachRowCell({h->X, h->Y}, rows, cells, 4, 1, [&](const plat::Point& p) {
        float x = 0.0f;
        float y = 0.0f;
        CellCentrePixel(p, x, y);
        c.x += x;
        c.y += y;
        ++count;
        return true;
    });
    c.x /= static_cast<float>(count);
    c.y /= static_cast<float>(count);
    return c;
}

std::int32_t Sign(std::int32_t v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// Ground units get a new path and lose their order flags; aircraft and ships get a new goal. A
// unit whose Work says it is inside, carried, in the yard, taking off or landing keeps its present
// state, because a new goal would break that sequence.
void GoToPoint(TUnit* unit, float x, float y, std::uint8_t flag)
{
    if (unit == nullptr || unit->Basic == nullptr)
        return;
    if (!IsAirUnit(unit) && !IsShipTypeUnit(unit)) {
        if (IsOneOfCodes(unit->Work, {WORK_UNIT_TRANSPORTED, UNIT_WORK_LEAVE_HOUSE, STAY_IN_HOUSE}))
            return;
        unit->Work = UNIT_NO_WORK;
        AddBasicPath(unit, x, y, flag != 0);
        unit->m_OrderFlagA = 0;
        unit->m_OrderFlagB = 0;
        return;
    }
    if (IsOneOfCodes(unit->Work, {WORK_SHIP_IN_YARD, UNIT_WORK_AIR_START, WORK_AIR_TO_AIRFIELD, WORK_AIR_APPROACH,
                             WORK_AIR_LANDING, WORK_REMOVED})
        || unit->m_bHold != 0)
        return;
    AirOrShipGoal(unit, x, y);
    if (IsShipTypeUnit(unit)) {
        // Must run before the distance test, so that the test sees the goal as this call leaves
        // it. A goal less than one pixel away stops the ship instead of sending it on.
        FreePixelCoordForShip(unit);
        if (PixelDistance(unit->X, unit->Y, unit->GoalX, unit->GoalY) < 1.0f)
            ShipStop(unit);
        else
            StepTowardTarget(unit);
        return;
    }
    // Reached by aircraft only. A ship has returned above with its Work unchanged, so a caller
    // that wants it cleared has to do so first.
    unit->Work = UNIT_NO_WORK;
}

void SendUnitToMapPoint(TUnit* unit, float x, float y, std::uint8_t work, std::uint16_t objectCode)
{
    if (unit == nullptr || unit->Basic == nullptr)
        return;
    // Cleared even when the unit turns out to be held. It also comes before the hand-over to
    // GoToObject or AttackHouse, whose refusals by Work, such as for a unit leaving a house, then
    // no longer apply.
    unit->Work = UNIT_NO_WORK;
    if (unit->m_bHold != 0)
        return;
    if (!IsAirUnit(unit) && !IsShipTypeUnit(unit)) {
        const plat::Point cell = PixelToFlatCell(x, y);
        // Only inside the border is the object map asked; a goal nearer the edge is walked to as a
        // plain point.
        if (InsidePlayableBorder(cell)) {
            const std::uint16_t code = GetObjectFromMap(cell);
            if (code >= kObjectPlayerHouseFirst && code <= kObjectPlayerHouseLast) {
                if (HouseCodePlayer(code) == unit->Player) {
                    // GoToObject takes the building's index here, not its map code. The unit is
                    // its own from with slot 0, so it gets the nearest free place. After a
                    // hand-over the given work and objectCode are not used.
                    GoToObject(unit, unit, static_cast<std::uint16_t>(HouseCodeIndex(code)), 0);
                    return;
                }
                // Only an enemy's building is attacked; an ally's is walked to.
                THouse* h = HouseFromObjectCode(code);
                if (h != nullptr && IsEnemy(unit->Player, h->Owner)) {
                    AttackHouse(unit, unit, h, 0, 1);
                    return;
                }
            } else if (code >= kObjectAnimatedFirst && code <= kObjectAnimatedLast) {
                EventSendToMisc(unit, x, y, code);
                return;
            }
        }
        unit->Work = work;
        unit->WorkObject = objectCode;
        AddBasicPath(unit, x, y, true);
        unit->m_OrderFlagA = 0;
        unit->m_OrderFlagB = 0;
        return;
    }
    AirOrShipGoal(unit, x, y);
    unit->Work = work;
    unit->WorkObject = objectCode;
    if (!IsShipTypeUnit(unit))
        return;
    // A goal that is not free water is moved by FreePixelCoordForShip first. If the ship already
    // lies within a pixel of the result it stops, with the work set above still in place.
    if (!ShipGoalIsFreeWater(unit)) {
        FreePixelCoordForShip(unit);
        if (PixelDistance(unit->X, unit->Y, unit->GoalX, unit->GoalY) < 1.0f) {
            ShipStop(unit);
            return;
        }
    } else {
        unit->GoalX = unit->StepX;
        unit->GoalY = unit->StepY;
    }
    // Without a free point on the way the ship gives up the goal altogether: ShipStopHere makes
    // its own position the new one.
    if (FreeShipPointToward(unit)) {
        SetVelocityToWaypoint(unit);
        ShipSetUnderway(unit);
    } else {
        ShipStopHere(unit);
    }
}

// Takes two kinds of code: above 1000 an entry of the trench list, otherwise an index into the
// player's own buildings. Workers are sent to a place on the ring round it, aircraft to a point
// over it, other units onto the object or to the building's exit point.
void GoToObject(TUnit* unit, TUnit* from, std::uint16_t code, std::uint16_t slot)
{
    if (unit == nullptr || unit->Basic == nullptr || unit->m_bHold != 0)
        return;
    const bool mapObject = code > 1000;
    THouse* house = nullptr;
    const TTrenchEntry* object = nullptr;
    plat::Point reference;
    int rows = 1;
    int cells = 1;
    if (mapObject) {
        if (code < kObjectTrenchListFirst || code > kObjectTrenchListLast)
            return;
        object = g_TrenchList.Entry(static_cast<std::uint16_t>(code - kObjectTrenchListFirst));
        if (object == nullptr)
            return;
        reference = {object->x, object->y};
    } else {
        if (unit->Player >= 8 || code >= NumHouse[unit->Player])
            return;
        house = HouseAt(g_pHouse[unit->Player], code);
        if (house == nullptr || house->TypeRecord == nullptr)
            return;
        reference = {house->X, house->Y};
        rows = house->TypeRecord->m_FootprintRows;
        cells = house->TypeRecord->m_FootprintCells;
    }
    unit->StopAtEnd = 0;
    std::uint8_t kind = UnitKindOf(unit);
    if (IsAirUnit(unit) && house != nullptr && house->HouseType == kAirfieldType)
        return;
    // A unit that may not enter objects has its move ended by the event rather than being dropped
    // silently, so whatever follows the end of a move still happens.
    if (!MayEnterObjects(unit) && kind != UNIT_KIND_WORKER) {
        EventUnitEndMove(unit);
        return;
    }
    if (unit->Work == WORK_UNIT_TRANSPORTED || unit->Work == UNIT_WORK_LEAVE_HOUSE)
        return;
    ClearUnitTargets(unit);
    const std::uint16_t ownCode = house != nullptr ? PlayerHouseCode(unit->Player, code) : 0;
    // WorkObject holds a map code in both cases: a building's index is turned into its player
    // house code, while a trench entry's code is one already. OwnBuildingNamed can read it back.
    const std::uint16_t storedCode = house != nullptr ? ownCode : code;
    // A worker has work only at an object whose countdown has not gone below zero, or at a
    // building unfinished or damaged. At a finished building with 500 of 500 hit points it enters
    // like any other unit; with 499 it goes to the ring.
    if (kind == UNIT_KIND_WORKER
        && ((object != nullptr && object->countdown < 0.0f)
            || (house != nullptr && house->IsFinished() && house->HitPoints >= house->MaxHitPoints)))
        kind = kKindPlainGround;

    if (kind == UNIT_KIND_FIGHTER || kind == UNIT_KIND_AIRCRAFT || kind == UNIT_KIND_BOMBER) {
        if (object != nullptr) {
            const TFloatPoint p = CellPoint(reference);
            GoToPoint(unit, p.x, p.y, 1);
        } else if (house->HouseType == kAirfieldType && house->IsFinished() && house->Destroyed == 0) {
            unit->Work = WORK_AIR_TO_AIRFIELD;
            unit->WorkObject = storedCode;
            unit->Halted = 0;
            unit->House = house;
            const float turn = unit->Basic->TurnStep * kRadiansToDegrees;
            const float shift = turn != 0.0f ? static_cast<float>(unit->Basic->RunwayLength) * kLandingOffsetScale / turn : 0.0f;
            unit->StepX = house->ExitX + shift;
            unit->StepY = house->ExitY + shift;
        } else {
            const TFloatPoint c = HouseCentre(house);
            GoToPoint(unit, c.x, c.y, 1);
        }
        return;
    }
    if (kind == UNIT_KIND_WORKER) {
        std::vector<TCandidate> c = RingCandidates(reference, rows, cells, ownCode, kVisitOffsets);
        // With fewer free places than units sent, the surplus ones end their move here, before
        // Work or WorkObject is written.
        if (!SettleSlot(c, from, slot)) {
            EventUnitEndMove(unit);
            return;
        }
        unit->Work = WORK_GO_TO_OBJECT;
        unit->WorkObject = storedCode;
        unit->House = house;
        unit->m_OrderFlagA = 0;
        TFloatPoint goal = c[slot].point;
        if (object != nullptr) {
            // At a map object the place's side offset is ignored and the goal is spread inside the
            // cell: 33 to 62 pixels right of the corner and from 15 above to 14 below it. The
            // first draw goes to x, the second to y.
            const plat::Point corner = TileToPixel(c[slot].cell);
            const std::uint16_t r = RandomDraw();
            const std::uint16_t r2 = RandomDraw();
            goal = {static_cast<float>(corner.x + r % 30 + 33), static_cast<float>(corner.y + r2 % 30 - 15)};
        }
        AddBasicPath(unit, goal.x, goal.y, false);
        return;
    }
    TFloatPoint goal;
    if (object != nullptr) {
        goal = CellPoint(reference);
        unit->Work = UNIT_NO_WORK;
    } else {
        goal = {house->ExitX, house->ExitY};
        // Only a finished, standing building is entered. To one under construction or destroyed
        // the unit just walks, and has no work on arrival.
        unit->Work = house->IsFinished() && house->Destroyed == 0 ? WORK_ENTER_HOUSE : UNIT_NO_WORK;
    }
    unit->m_OrderFlagA = 0;
    unit->WorkObject = storedCode;
    unit->House = house;
    AddBasicPath(unit, goal.x, goal.y, false);
}

// Accepts both forms an order may carry: a plain index, or a player house code, which is checked
// for the unit's own player and reduced to the index. Anything else, or an index past the player's
// count, gives null.
THouse* OwnBuildingNamed(const TUnit* unit, std::uint16_t object)
{
    if (unit == nullptr || unit->Player >= 8 || g_pHouse[unit->Player] == nullptr)
        return nullptr;
    std::uint32_t index = object;
    if (object >= kObjectPlayerHouseFirst) {
        if (object > kObjectPlayerHouseLast || HouseCodePlayer(object) != unit->Player)
            return nullptr;
        index = static_cast<std::uint32_t>(object - PlayerHouseCode(unit->Player, 0));
    }
    return index < NumHouse[unit->Player] ? HouseAt(g_pHouse[unit->Player], index) : nullptr;
}

std::vector<TFloatPoint> GetFreePointsAroundHouse(const THouse* house)
{
    std::vector<TFloatPoint> out;
    if (house == nullptr || house->TypeRecord == nullptr || g_pObjectMap == nullptr)
        return out;
    // Buildings of players and neutral ones have different code ranges, and the right one is
    // needed to keep the building's own cells out of the ring. The points come back in walk order,
    // not sorted by distance.
    const std::uint16_t ownCode = house->Owner < 8 ? PlayerHouseCode(house->Owner, house->Index)
                                                   : static_cast<std::uint16_t>(kObjectNeutralHouseFirst + house->Index);
    for (const TCandidate& c : RingCandidates({house->X, house->Y}, house->TypeRecord->m_FootprintRows,
                                              house->TypeRecord->m_FootprintCells, ownCode, kClearOffsets))
        out.push_back(c.point);
    return out;
}

// Refusals come in steps, and the earlier steps already leave traces: the alert is marked first,
// then the old targets are cleared, then the new target is set. Only after that does the unit's
// kind decide how it moves or aims.
void AttackHouse(TUnit* unit, TUnit* from, THouse* target, std::uint16_t slot, std::uint8_t keepOrder)
{
    if (unit == nullptr || unit->Basic == nullptr || target == nullptr)
        return;
    std::uint8_t kind = UnitKindOf(unit);
    if ((kind == UNIT_KIND_TANK && !HasAnimation(unit, ANIM_AIM_CODE)) || unit->m_bHold != 0)
        return;
    unit->m_Flag156 = 0;
    const TFloatPoint centre = HouseCentre(target);
    // Marked ahead of the refusals below, so a carrier, which does nothing more here, still raises
    // the alert, as does a unit without ammunition.
    AlertAround(unit, centre);
    if (unit->Type == kCarrierType)
        return;
    unit->StopAtEnd = 0;
    if (unit->Work == UNIT_WORK_LEAVE_HOUSE || unit->Work == WORK_ENTER_HOUSE || !MayAttackBuildings(unit))
        return;
    ClearUnitTargets(unit);
    if (unit->Work == STAY_IN_HOUSE || unit->Work == WORK_UNIT_TRANSPORTED)
        return;
    const float dist = PixelDistance(unit->X, unit->Y, centre.x, centre.y);
    // In this stance the unit takes only targets close by. Artillery or a tank with a range of 300
    // refuses from 250 pixels on; other kinds refuse beyond 400. The old targets are gone by now
    // either way.
    if (unit->Stance == 4) {
        if ((kind == kKindArtillery || kind == UNIT_KIND_TANK) ? dist >= UnitRange(unit) - 50.0f : dist > kStanceReach)
            return;
    }
    // Owner and pointer are written as a pair: DropLostTargets clears one of them when the other
    // says there is no target.
    unit->PlayerHouseAttack = target->Owner;
    unit->HouseAttack = target;
    unit->m_bMaySearch = 1;
    if (IsAirUnit(unit)) {
        if (unit->Work == STAY_IN_HOUSE && unit->House != nullptr) {
            THouse* home = unit->House;
            GetUnitOutOfHouse(home, unit);
            LeaveHouse(unit, home);
            if (MyStrateg != nullptr && MyStrateg->SelectedHouse == home && BattleServices().refreshPanel)
                BattleServices().refreshPanel();
        }
        if (IsOneOfCodes(unit->Work, {UNIT_WORK_AIR_START, WORK_AIR_TO_AIRFIELD, WORK_AIR_APPROACH, WORK_AIR_LANDING}))
            return;
    }
    // Has to come before the switch, whose cases overwrite Work and the path.
    if (keepOrder != 0)
        unit->KeepOrder();
    // Ground kinds other than these four walk right up to the building, so they are gathered under
    // one case. Ships and aircraft keep their own kind.
    if (!IsAirUnit(unit) && !IsShipTypeUnit(unit)
        && !IsOneOfCodes(kind, {UNIT_KIND_TANK, kKindDefaultA, kKindDefaultB, kKindArtillery}))
        kind = kKindCloseCombat;
    switch (kind) {
    case UNIT_KIND_FIGHTER:
    case UNIT_KIND_AIRCRAFT:
        // These fly to the building's centre but keep no building as target, so both fields set
        // above are cleared again.
        unit->StepX = centre.x;
        unit->StepY = centre.y;
        unit->Halted = 0;
        unit->HouseAttack = nullptr;
        unit->PlayerHouseAttack = UNIT_NO_PLAYER;
        return;
    case kKindCloseCombat: {
        const std::uint16_t ownCode = target->Owner < 8 ? PlayerHouseCode(target->Owner, target->Index) : 0;
        std::vector<TCandidate> c = RingCandidates({target->X, target->Y}, target->TypeRecord->m_FootprintRows,
                                                   target->TypeRecord->m_FootprintCells, ownCode, kAttackOffsets);
        // When no place is left the unit stays where it is with the target still set, but gets no
        // path.
        if (!SettleSlot(c, from, slot))
            return;
        unit->Work = UNIT_NO_WORK;
        unit->m_OrderFlagA = 0;
        AddBasicPath(unit, c[slot].point.x, c[slot].point.y, false);
        RaiseSearchDelay(unit);
        return;
    }
    case UNIT_KIND_BOMBER:
        unit->StepX = centre.x;
        unit->StepY = centre.y;
        if (unit->Work != STAY_IN_HOUSE)
            unit->Work = UNIT_NO_WORK;
        return;
    case kKindTransportShip:
        ClearUnitTargets(unit);
        return;
    case kKindDestroyer:
    case kKindCruiser:
        // Cleared here because GoToPoint leaves a ship's Work as it finds it.
        unit->Work = UNIT_NO_WORK;
        unit->GoalX = centre.x;
        unit->GoalY = centre.y;
        GoToPoint(unit, centre.x, centre.y, 1);
        return;
    default:
        break;
    }
    // Artillery aims at once only when well inside its range: with a range of 600, at less than
    // 500 pixels. Further off it goes on to the tests below.
    if (kind == kKindArtillery && dist < UnitRange(unit) - 100.0f) {
        EnterAimWork(unit);
        SetOrientToPoint(unit, centre.x, centre.y);
        return;
    }
    // The full range counts here, its edge included. The unit is halted before it enters the aim
    // work, so that it does not go on along its old path.
    if (unit->TowerCount > 0 && UnitRange(unit) >= dist) {
        HaltUnit(unit);
        EnterAimWork(unit);
        SetOrientToPoint(unit, centre.x, centre.y);
        return;
    }
    if (unit->Work == STAY_IN_HOUSE)
        return;
    unit->Work = UNIT_NO_WORK;
    unit->m_OrderFlagA = 0;
    // The path leads to the building's exit point rather than its centre, which lies among the
    // cells of the footprint.
    AddBasicPath(unit, target->ExitX, target->ExitY, true);
    RaiseSearchDelay(unit);
}

void UnitOrderAtPoint(TUnit* unit, float x, float y, std::uint8_t flag)
{
    if (unit == nullptr || unit->Basic == nullptr)
        return;
    unit->m_Flag156 = 0;
    if (unit->m_bHold != 0)
        return;
    const std::uint8_t kind = UnitKindOf(unit);
    // Set only when the caller allows it, the unit is artillery and its player has the device. It
    // was cleared above, so a flag from an earlier order does not carry over to this one.
    if (flag != 0 && kind == kKindArtillery && unit->Player < 8 && g_PointFireDevice[unit->Player] != 0)
        unit->m_Flag156 = 1;
    // A tank nearer than 250 pixels refuses the point and keeps its present work and targets.
    if (kind == UNIT_KIND_TANK && PixelDistance(unit->X, unit->Y, x, y) < kTankPointFireMin)
        return;
    unit->Work = WORK_FIRE_AT_POINT;
    unit->m_OrderFlagB = 0;
    unit->WorkObject = UNIT_NO_OBJECT;
    // Unit and building targets are dropped before the point is stored, so that the point is the
    // one thing left to fire at.
    ClearUnitTargets(unit);
    unit->TargetX = x;
    unit->TargetY = y;
    unit->m_AttackIndex = -1;
    if (IsAirUnit(unit)) {
        unit->StepX = x;
        unit->StepY = y;
        unit->Halted = 0;
        unit->NumWork = 0;
        return;
    }
    if (HasAnimation(unit, ANIM_AIM_CODE)) {
        unit->m_OrderFlagA = 0;
        // In range, the edge included, the unit halts and turns to the point; otherwise it sets
        // out towards it.
        if (PixelDistance(unit->X, unit->Y, x, y) <= UnitRange(unit)) {
            HaltUnit(unit);
            EnterAimWork(unit);
            SetOrientToPoint(unit, x, y);
        } else {
            AddBasicPath(unit, x, y, true);
        }
        return;
    }
    // A unit with towers but no aim animation keeps the stored point and is neither turned nor
    // moved here.
    if (unit->TowerCount > 0)
        return;
    // What is left cannot fire at a point. The order becomes a halt and a search for a target, and
    // if the search finds nothing the unit is stopped with no targets.
    unit->Work = UNIT_NO_WORK;
    HaltUnit(unit);
    if (unit->Work != WORK_UNIT_TRANSPORTED && unit->Work != STAY_IN_HOUSE && unit->HasSavedOrder != 0)
        StopUnit(unit, 1);
    if (!UnitSearchTarget(unit)) {
        ClearUnitTargets(unit);
        StopUnit(unit, 1);
    }
}

void ForSelectedUnits(std::uint8_t player, float x, float y, std::uint8_t flag)
{
    if (player >= 8 || g_Strateg[player] == nullptr)
        return;
    // The link to the next unit is read after the order has run, so an order given here must not
    // delete the unit.
    for (TUnit* u = g_Strateg[player]->FirstUnit; u != nullptr; u = u->m_pNext)
        if (u->Selected != 0 && u->Dead == 0)
            UnitOrderAtPoint(u, x, y, flag);
}

void SetApproachPointToUnit(TUnit* unit, const TUnit* target)
{
    if (unit == nullptr || target == nullptr)
        return;
    const float dx = target->X - unit->X;
    const float dy = target->Y - unit->Y;
    float ax = 0.0f;
    float ay = 0.0f;
    // Below one pixel of horizontal distance the slope would grow huge or divide by zero, so the
    // 25 pixels are then taken off the vertical distance alone.
    if (std::fabs(dx) >= 1.0f) {
        const float k = dy / dx;
        // The horizontal share of the 25 pixels. With dx = dy = 40 the slope is 1 and s about
        // 17.7, so ax is 22.3 cut to 22 and ay is 22. At dx = 10, dy = 0 the result is -15: a unit
        // already too near gets a point behind it.
        const float s = kApproachDistance / std::sqrt(k * k + 1.0f);
        ax = static_cast<float>(static_cast<std::int32_t>(dx > 0.0f ? dx - s : dx + s));
        ay = ax * k;
    } else {
        ay = dy > 0.0f ? dy - kApproachDistance : dy + kApproachDistance;
    }
    unit->StepX = unit->X + ax;
    unit->StepY = unit->Y + ay;
    // A zero offset would push the point nowhere, so it ends here as well.
    if (target->Basic == nullptr || target->Basic->ClosePath == 0 || (ax == 0.0f && ay == 0.0f))
        return;
    // Past the cells the target closes, a bounded number of pushes.
    for (int push = 0; push < kApproachPushLimit; ++push) {
        const plat::Point c = PixelToFlatCell(unit->StepX, unit->StepY);
        if (c.x < PASS_BORDER_LEFT || c.x > g_MapWidth - PASS_BORDER_LEFT || c.y < PASS_BORDER_TOP
            || c.y > g_MapHeight - PASS_BORDER_TOP
            || IsCellUsableByUnit(unit, static_cast<std::uint32_t>(CellIndex(c.x, c.y))))
            return;
        unit->StepX += ax;
        unit->StepY += ay;
    }
}
