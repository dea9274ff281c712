/*
 * Runs the ferry cycle of a player's troop ships: reach the own coast, collect soldiers, reach the
 * target's coast, land them, begin again. TransportAiExecute picks the ships that are ready and
 * hands each to StepShip, which makes at most one change of state per call. PickLandingPoint
 * supplies both the loading and the landing goal, GatherPassengers calls soldiers, and
 * SeekUnloadPlace looks round the ship for shore. The states share m_TransportCounter as their
 * count of attempts, so a state has to be entered with it at 0.
 */
#include "world/combat/transport_ai.h"

#include <cmath>

#include "core/error_log.h"
#include "core/random_table.h"
#include "world/combat/transports.h"
#include "world/combat/unit_events.h"
#include "world/combat/unit_orders.h"
#include "world/combat/work_states.h"
#include "world/map/water.h"
#include "world/players/economy.h"
#include "world/players/placement.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace {

constexpr float kSailingReach = 50.0f;
// Much tighter than kSailingReach: a ship stopped between 1 and 50 from its goal gets its step,
// but is sent to the same goal again and loses an attempt.
constexpr float kLoadingReach = 1.0f;
constexpr float kLandingReach = 100.0f;
constexpr std::uint16_t kHalfLoad = 250;
constexpr float kGatherReach = 3000.0f;
constexpr float kSlowestPassenger = 0.5f;
constexpr std::uint32_t kShorePointChoices = 5;
constexpr std::uint16_t kRallyHouseType = 4;
constexpr int kSeekHeadings = 16;
constexpr float kTwoPi = 6.2831855f;

// Leaves m_TransportCounter alone; the callers reset it where the new state counts afresh.
void SetState(TUnit* ship, std::uint32_t state)
{
    ship->m_TransportState = state;
    ship->WaitCount = 0;
}

// Uses the stored ship goal, since GoalX and GoalY are overwritten with the ship's own position
// whenever its path is dropped.
void SailToGoal(TUnit* ship)
{
    GoToPoint(ship, ship->m_ShipGoalX, ship->m_ShipGoalY, 1);
}

// A ship whose path was dropped has its goal at its own position and so measures 0, even far from
// the shore. Arrival therefore needs the FindUnloadPlace test as well.
double WaypointDistance(const TUnit* ship)
{
    return PointDistance(ship->X, ship->Y, ship->GoalX, ship->GoalY);
}

bool MayCallAdvisor(std::uint8_t player)
{
    const TStrateg* s = player < 8 ? g_Strateg[player] : nullptr;
    if (s == nullptr)
        return false;
    return s->Kind == PLAYER_KIND_COMPUTER || g_CompAssist[player] != 0;
}

void StepShip(TUnit* ship, std::uint8_t player, std::int8_t target)
{
    switch (ship->m_TransportState) {
    case TRANSPORT_IDLE:
        if (PickLandingPoint(ship, player)) {
            SailToGoal(ship);
            SetState(ship, TRANSPORT_TO_LOADING);
        }
        break;
    case TRANSPORT_TO_LOADING: {
        TFloatPoint at;
        if (WaypointDistance(ship) < kLoadingReach && FindUnloadPlace(ship, at, nullptr)) {
            SetState(ship, TRANSPORT_LOADING);
            ship->m_TransportCounter = 0;
            break;
        }
        // The counter is raised first, so attempts 1 to 5 sail again and the sixth returns to
        // idle, where a new shore point is picked.
        if (++ship->m_TransportCounter < TRANSPORT_RETRIES) {
            SailToGoal(ship);
        } else {
            SetState(ship, TRANSPORT_IDLE);
            ship->m_TransportCounter = 0;
        }
        break;
    }
    case TRANSPORT_LOADING:
        // A full ship leaves at once; one with 250 or more leaves only after a call that nobody
        // answered. With 300 aboard and the counter at 0 it goes on gathering, and with the
        // counter at 1 it sails.
        if (ship->m_PassengerCount >= kHalfLoad
            && (ship->m_PassengerCount >= UNIT_SHIP_PASSENGERS || ship->m_TransportCounter > 0)) {
            if (PickLandingPoint(ship, static_cast<std::uint8_t>(target))) {
                ship->m_TransportTag = static_cast<std::uint8_t>(target);
                ship->m_TransportCounter = 0;
                SailToGoal(ship);
                SetState(ship, TRANSPORT_TO_LANDING);
            } else if (++ship->m_TransportCounter >= TRANSPORT_RETRIES) {
                SetState(ship, TRANSPORT_IDLE);
                ship->m_TransportCounter = 0;
            }
            break;
        }
        if (RandomDraw() % 3 == 1)
            GatherPassengers(ship);
        break;
    case TRANSPORT_TO_LANDING:
        if (WaypointDistance(ship) < kLandingReach) {
            TFloatPoint at;
            if (FindUnloadPlace(ship, at, nullptr)) {
                SetState(ship, TRANSPORT_UNLOADING);
                ship->m_TransportCounter = 0;
                break;
            }
            SeekUnloadPlace(ship);
        }
        if (++ship->m_TransportCounter < TRANSPORT_RETRIES) {
            SailToGoal(ship);
        } else {
            // The soldiers stay aboard: a full ship picks another landing point at its next step,
            // a partly filled one gathers again first.
            SetState(ship, TRANSPORT_LOADING);
            ship->m_TransportCounter = 0;
        }
        break;
    case TRANSPORT_UNLOADING:
        if (ship->m_PassengerCount == 0 || ship->m_pPassengers == nullptr) {
            SetState(ship, TRANSPORT_IDLE);
            break;
        }
        if (!ship->CanUnload(ship)) {
            SeekUnloadPlace(ship);
            break;
        }
        // Set before the loop, so the ship goes idle however many get off; those left aboard count
        // toward the next load.
        SetState(ship, TRANSPORT_IDLE);
        // Always the first passenger: each one that leaves moves the rest forward. A passenger
        // that finds no place stays aboard and ends the unloading for this step.
        while (ship->m_PassengerCount > 0) {
            TUnit* p = ship->m_pPassengers[0];
            if (p == nullptr || !p->GetMeFromTransport())
                break;
            MoveUnitToFirstUnit(p);
        }
        break;
    default: break;
    }
}

} // namespace

bool TransportAiRuns(std::uint8_t warTemplate)
{
    return warTemplate == 5 || g_bLandMap == 0;
}

double PointDistance(double x1, double y1, double x2, double y2)
{
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

// Serves both ends of the trip: StepShip passes the owner for loading and the target for landing.
// It only stores the goal; SailToGoal starts the ship.
bool PickLandingPoint(TUnit* ship, std::uint8_t player)
{
    const TStrateg* s = player < 8 ? g_Strateg[player] : nullptr;
    if (s == nullptr || s->Planner == nullptr)
        return false;
    plat::Point p{};
    NearShorePoint(player, p, static_cast<std::int32_t>(ship->X), static_cast<std::int32_t>(ship->Y), kShorePointChoices);
    ship->m_ShipGoalX = static_cast<float>(p.x);
    ship->m_ShipGoalY = static_cast<float>(p.y);
    return true;
}

void GatherPassengers(TUnit* ship)
{
    if (ship->m_PassengerCount >= UNIT_SHIP_PASSENGERS)
        return;
    bool answered = false;
    for (TUnit* u = FirstPlayerUnit(ship->Player); u != nullptr; u = u->m_pNext) {
        const TBasicUnit* t = u->Basic;
        if (t == nullptr || t->m_bCarrier17 == 0 || t->m_Kind == UNIT_KIND_WORKER || u->Work != UNIT_NO_WORK
            || u->m_pGroup != nullptr || u->AttackUnit != nullptr || u->HouseAttack != nullptr || u->Dead != 0
            || t->Speed < kSlowestPassenger || u->m_bHold != 0
            || PointDistance(u->X, u->Y, ship->X, ship->Y) >= kGatherReach)
            continue;
        // A unit that sets out has its Work changed and is passed over next time. More may be
        // called than there is room for; PutMeInTransport turns the surplus away.
        if (GoToTransport(u, ship, 0))
            answered = true;
    }
    // An answer clears the counter, so it holds the number of unanswered calls in a row.
    if (answered) {
        ship->m_TransportCounter = 0;
        return;
    }
    if (MayCallAdvisor(ship->Player))
        SetNearestHouseRallyPoint(ship->Player, kRallyHouseType, ship->X, ship->Y, true);
    if (++ship->m_TransportCounter >= TRANSPORT_RETRIES) {
        ship->m_TransportState = TRANSPORT_IDLE;
        ship->m_TransportCounter = 0;
        ship->m_TransportTag = 0;
        ship->WaitCount = 0;
    }
}

// FindUnloadPlace probes one side of the heading only, so the heading is turned through 16
// directions for the search and put back before the ship is ordered to move.
bool SeekUnloadPlace(TUnit* ship)
{
    const float kept = ship->Heading;
    int first = -1;
    int last = -1;
    TFloatPoint at;
    for (int i = 0; i < kSeekHeadings; ++i) {
        ship->Heading = kTwoPi * static_cast<float>(i) / kSeekHeadings;
        if (FindUnloadPlace(ship, at, nullptr)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    bool found = false;
    if (first >= 0) {
        // The middle between the first and last hit: hits at 3, 4 and 5 give 2 pi * 8 / 32, which
        // is direction 4. Hits need not be neighbours (0 and 15 give 7.5), so the middle is probed
        // again before it is used.
        ship->Heading = kTwoPi * static_cast<float>(first + last) / (2.0f * kSeekHeadings);
        found = FindUnloadPlace(ship, at, nullptr);
    }
    ship->Heading = kept;
    if (found)
        GoToPoint(ship, at.x, at.y, 1);
    return found;
}

void TransportAiExecute(std::uint8_t player, std::int8_t targetPlayer)
{
    if (player >= UNIT_PLAYERS || g_UnitTypeCount[player][UNIT_TYPE_TRANSPORT_SHIP] == 0 || g_ShipUnits.empty())
        return;
    // The steps may reorder unit lists, never the ship list; a copy keeps the walk safe all the same.
    const std::vector<TUnit*> ships = g_ShipUnits;
    for (TUnit* ship : ships) {
        if (ship == nullptr || ship->Player != player || ship->Type != UNIT_TYPE_TRANSPORT_SHIP || ship->Dead != 0
            || ship->m_bHold != 0 || ship->m_SearchDelay != 0)
            continue;
        // Ships still under way are left alone, so a state advances only once the current leg has
        // ended.
        if (WaypointDistance(ship) > kSailingReach || targetPlayer == -1)
            continue;
        if (ship->m_TransportState > TRANSPORT_UNLOADING) {
            ReportError(" TransportAiExecute unknown");
            continue;
        }
        StepShip(ship, player, targetPlayer);
    }
}
