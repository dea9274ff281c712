/*
 * Runs the production queue of a building from order to finished unit, and the array of units
 * sheltering in it. An order starts the timer and the power demand when it becomes the head;
 * HouseProduceUnit then ends that head, sends the unit out and starts the next. Each path that
 * ends or drops a head must take its power need off again exactly once, except for an unpaid
 * endless head, which was never added. Queue and Inside are heap arrays owned by the building and
 * replaced or freed here together with their counts. Payments, refunds and panel updates go
 * through UnitServices.
 */
#include "world/units/house_queue.h"

#include <algorithm>

#include "core/error_log.h"
#include "world/players/house_orders.h"
#include "world/players/mission_state.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_behaviour.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace {

// An endless queue that cannot pay asks again next cycle.
constexpr float kRetryTimer = 0.01f;
// The largest ordinary queue: one more entry would read as the endless mark.
constexpr std::uint16_t kQueueLimit = HOUSE_QUEUE_ENDLESS - 1;

// The order of the tests matters: the player is bounded before it indexes either table. A non-null
// result therefore also tells the caller that player is a usable index.
THouse* PlayerHouse(std::uint8_t player, std::uint16_t house)
{
    if (player >= UNIT_PLAYERS || g_pHouse[player] == nullptr || house >= NumHouse[player])
        return nullptr;
    return HouseAt(g_pHouse[player], house);
}

// A player without a TStrateg falls back to nation 0, so the lookup still has a table to search.
// The result can be null and callers test it.
TBasicUnit* TypeOf(std::uint8_t player, std::uint16_t type)
{
    const std::uint8_t nation = player < UNIT_PLAYERS && g_Strateg[player] != nullptr ? g_Strateg[player]->Nation : 0;
    return GetUnitType(nation, type);
}

// An unknown type needs 0 power, so adding it and later taking it off both leave the demand
// unchanged.
float PowerNeed(std::uint8_t player, std::uint16_t type)
{
    const TBasicUnit* t = TypeOf(player, type);
    return t != nullptr ? t->m_PowerNeed : 0.0f;
}

float BuildTime(std::uint8_t player, std::uint16_t type)
{
    const TBasicUnit* t = TypeOf(player, type);
    return t != nullptr && player < UNIT_PLAYERS ? static_cast<float>(t->BuildTime[player]) : 0.0f;
}

// Callers pass the need when a head starts and its negative when it ends, so the two must be asked
// for the same type.
void AddPowerDemand(std::uint8_t player, float need)
{
    if (player < UNIT_PLAYERS)
        g_PowerDemand[player] += need;
}

bool IsLocalSelected(const THouse& h)
{
    return h.Owner == MyPlayer && h.Selected != 0;
}

// The unpaid flag belongs to the queue that is going away. Left set, it would make the next
// endless order look unpaid.
void FreeQueue(THouse& h)
{
    delete[] h.Queue;
    h.Queue = nullptr;
    h.QueueCount = 0;
    h.EndlessUnpaid = 0;
}

// For ordinary queues only: with the endless mark as count, the copy would run far past the single
// entry. Removing index 1 from 3, 4, 5 leaves 3, 5 with a count of 2; the array itself is not
// shrunk until the last entry goes.
void RemoveQueueEntry(THouse& h, std::uint16_t i)
{
    std::copy(h.Queue + i + 1, h.Queue + h.QueueCount, h.Queue + i);
    if (--h.QueueCount == 0)
        FreeQueue(h);
}

// The ship a port is building goes away with its cancelled order, and so do the counts its
// creation raised, which otherwise only its death would lower.
void CancelShipUnderConstruction(THouse& h)
{
    // The ship must not be null, as it is dereferenced below. The building lets go of it first, so
    // that no service called from here finds a building still pointing at a ship about to be
    // deleted.
    TUnit* ship = h.ShipUnderConstruction;
    h.ShipUnderConstruction = nullptr;
    TUnitServices& s = UnitServices();
    s.stopShipEffect(ship);
    ship->House = nullptr;
    ship->WorkObject = UNIT_DELETE_PARAM;
    s.refreshTargetGridUnits();
    if (ship->Player < UNIT_PLAYERS) {
        if (ship->Type < UNIT_TYPES_PER_NATION && g_UnitTypeCount[ship->Player][ship->Type] > 0)
            --g_UnitTypeCount[ship->Player][ship->Type];
        if (TStrateg* owner = g_Strateg[ship->Player]; owner != nullptr && owner->LiveUnits > 0)
            --owner->LiveUnits;
    }
    DeleteUnit(&ship);
}

// The way out shared by produced units and units leaving the garrison: from the door toward the
// exit, then on to the rally point.
void StartThroughDoor(TUnit* u, THouse* h)
{
    // Start and position are both the door, and goal and step are both the exit, so the first
    // stretch is a straight line through the doorway.
    u->X = h->DoorX;
    u->Y = h->DoorY;
    u->StartX = h->DoorX;
    u->StartY = h->DoorY;
    u->GoalX = h->ExitX;
    u->GoalY = h->ExitY;
    u->StepX = h->ExitX;
    u->StepY = h->ExitY;
    u->EnteringHouse = 1;
    u->House = h;
    u->WantedOrient = UnitServices().orientToPoint(h->DoorX, h->DoorY, h->ExitX, h->ExitY);
    u->SetOrient(u->WantedOrient);
    u->NumWork = UNIT_WALK;
    u->Work = UNIT_WORK_LEAVE_HOUSE;
    // The rally point is parked as a saved order while the current goal stays the exit. The values
    // are copied, so moving the rally point later does not redirect this unit.
    u->HasSavedOrder = 1;
    u->SavedGoalX = h->RallyX;
    u->SavedGoalY = h->RallyY;
    u->SavedWork = -1;
    u->SavedWorkObject = UNIT_NO_OBJECT;
}

} // namespace

bool AddUnitToHouseQueue(std::uint8_t player, std::uint16_t house, std::uint16_t unitType, std::uint8_t endless)
{
    // A dead player is treated like a missing building, so no order is taken for it.
    THouse* h = player < UNIT_PLAYERS && g_Strateg[player] != nullptr && g_Strateg[player]->Dead == 0
                    ? PlayerHouse(player, house)
                    : nullptr;
    // A ruin or a building site produces nothing, and a queue left there would never be paid back.
    if (h == nullptr || h->TypeRecord == nullptr || h->Destroyed != 0 || !h->IsFinished()) {
        ReportErrorInt(" AddUnitToHouseQueue - дом не тот ", house);
        return false;
    }
    // The list ends either at HOUSE_LIST_END or at the end of the array, so a completely filled
    // list has no end mark and needs the flag to tell a miss from a hit.
    bool listed = false;
    for (std::uint16_t produced : h->Type().m_Units) {
        if (produced == HOUSE_LIST_END) {
            ReportErrorInt(" AddUnitToHouseQueue - не могу тут строить таких ", unitType);
            return false;
        }
        if (produced == unitType) {
            listed = true;
            break;
        }
    }
    if (!listed)
        return false;
    if (TypeOf(player, unitType) == nullptr) {
        ReportErrorInt(" AddUnitToHouseQueue - не могу тут строить таких ", unitType);
        return false;
    }

    if (h->QueueCount == HOUSE_QUEUE_ENDLESS) {
        // Already producing it endlessly: the new payment buys nothing.
        if (h->Queue[0] == unitType)
            return false;
        // Any other order replaces endless production. The removal frees the whole queue and
        // refunds the head if it was paid, so the code below starts from a count of 0.
        RemoveUnitFromHouseQueue(player, house, h->Queue[0], 1);
    }
    // Endless production needs the queue to itself. Each pass removes and refunds one entry of the
    // head's type, so 5, 7, 5 shrinks to 5, 7, then 7, then nothing.
    if (endless != 0)
        while (h->QueueCount != 0)
            RemoveUnitFromHouseQueue(player, house, h->Queue[0], 1);
    // At 65534 entries one more would make the count 65535, which every reader takes for endless
    // production.
    if (h->QueueCount >= kQueueLimit)
        return false;

    const std::uint16_t count = h->QueueCount;
    auto* queue = new std::uint16_t[count + 1];
    if (count != 0)
        std::copy(h->Queue, h->Queue + count, queue);
    delete[] h->Queue;
    h->Queue = queue;
    // Only an entry that becomes the head draws power and sets the timer. Entries behind it get
    // both when they move up, and the running timer is left alone.
    if (count == 0) {
        AddPowerDemand(player, PowerNeed(player, unitType));
        h->ProductionTimer = BuildTime(player, unitType);
    }
    h->Queue[count] = unitType;
    h->QueueCount = endless != 0 ? HOUSE_QUEUE_ENDLESS : static_cast<std::uint16_t>(count + 1);
    h->EndlessUnpaid = 0;
    return true;
}

// Looks from the back so that the unit in production is given up last. With 5, 7, 5 a first
// removal of 5 leaves 5, 7 and the timer running; a second one removes the head and starts 7 from
// its full build time.
void RemoveUnitFromHouseQueue(std::uint8_t player, std::uint16_t house, std::uint16_t unitType, std::uint8_t refund)
{
    THouse* h = PlayerHouse(player, house);
    if (h == nullptr) {
        ReportError("AddUnitToHouseQueue - дом не тот");
        return;
    }
    if (h->QueueCount == 0 || h->Queue == nullptr)
        return;
    TUnitServices& s = UnitServices();

    if (h->QueueCount == 1 && h->Queue[0] == unitType) {
        if (h->ShipUnderConstruction != nullptr)
            CancelShipUnderConstruction(*h);
        FreeQueue(*h);
        AddPowerDemand(player, -PowerNeed(player, unitType));
        if (refund != 0)
            s.refundUnit(player, unitType);
        return;
    }
    // The type asked for is not compared here: any removal stops endless production, and power and
    // price are settled for the entry actually queued.
    if (h->QueueCount == HOUSE_QUEUE_ENDLESS) {
        const std::uint16_t head = h->Queue[0];
        // An endless head that could not be paid was neither charged nor counted.
        const bool paid = h->EndlessUnpaid == 0;
        // A ship in the yard has nothing left to finish it once its order is gone.
        if (h->ShipUnderConstruction != nullptr)
            CancelShipUnderConstruction(*h);
        FreeQueue(*h);
        if (paid) {
            AddPowerDemand(player, -PowerNeed(player, head));
            if (refund != 0)
                s.refundUnit(player, head);
        }
        return;
    }
    // Index 0 is left out because dropping the head also has to settle power, the timer and a ship
    // in the yard. Entries behind it only need their price returned.
    for (std::uint16_t i = static_cast<std::uint16_t>(h->QueueCount - 1); i >= 1; --i) {
        if (h->Queue[i] != unitType)
            continue;
        RemoveQueueEntry(*h, i);
        if (refund != 0)
            s.refundUnit(player, unitType);
        return;
    }
    if (h->Queue[0] != unitType)
        return;
    // A single matching entry was handled above, so at least one entry remains and Queue[0] is
    // still valid after the removal.
    RemoveQueueEntry(*h, 0);
    if (h->ShipUnderConstruction != nullptr)
        CancelShipUnderConstruction(*h);
    // The new head is in production from now on, with its own time and power need.
    AddPowerDemand(player, -PowerNeed(player, unitType));
    h->ProductionTimer = BuildTime(player, h->Queue[0]);
    AddPowerDemand(player, PowerNeed(player, h->Queue[0]));
    if (refund != 0)
        s.refundUnit(player, unitType);
}

void HouseProduceUnit(std::uint8_t player, std::uint16_t house)
{
    THouse* h = PlayerHouse(player, house);
    if (h == nullptr) {
        ReportErrorInt("HouseProduceUnit: no such building ", house);
        return;
    }
    if (h->QueueCount == 0 || h->Queue == nullptr)
        return;
    TUnitServices& s = UnitServices();
    const bool endless = h->QueueCount == HOUSE_QUEUE_ENDLESS;
    const std::uint16_t type = h->Queue[0];
    // Asked before anything is changed: a refusal leaves the queue, the power demand and any ship
    // untouched and only sets the timer to 0.01 for another try.
    if (endless) {
        if (!s.canAffordUnit(player, type)) {
            h->ProductionTimer = kRetryTimer;
            return;
        }
        // The next unit could not be paid when the last one was finished: it starts only now.
        if (h->EndlessUnpaid != 0) {
            // Nothing has been built for an unpaid head, so a successful payment only starts the
            // full build time and the power demand, and no unit appears on this call.
            if (!s.payForUnit(player, type)) {
                h->ProductionTimer = kRetryTimer;
                return;
            }
            h->EndlessUnpaid = 0;
            h->ProductionTimer = BuildTime(player, type);
            AddPowerDemand(player, PowerNeed(player, type));
            return;
        }
    }
    // Reached only by a head that was paid and counted, so its need is on the demand and comes off
    // once. The tail of this method adds the need of whatever starts next.
    AddPowerDemand(player, -PowerNeed(player, type));

    if (h->ShipUnderConstruction != nullptr) {
        // The unit walk has sent the ship out of the port already.
        h->ShipUnderConstruction->House = nullptr;
        h->ShipUnderConstruction = nullptr;
    } else {
        const std::uint8_t nation = g_Strateg[player] != nullptr ? g_Strateg[player]->Nation : 0;
        TUnit* u = CreateUnit(h->DoorX, h->DoorY, type, nation);
        // UNIT_NO_INDEX means the player's table did not take the unit, so it is still owned here
        // and is deleted after its ship registration is undone.
        if (AddUnitToPlayer(player, u) == UNIT_NO_INDEX) {
            UnregisterShip(u);
            delete u;
        } else {
            u->Stance = h->UnitMode;
            RaiseMissionEvent(player, MISSION_EVENT_HOUSE_UNIT);
            if (u->Basic != nullptr && u->Basic->m_bAir != 0) {
                // An aircraft takes off from its hangar: in, out again at once, and away.
                if (PutUnitInHouse(u, h))
                    GetUnitOutOfHouse(h, u);
                s.leaveHouse(u);
                if (IsLocalSelected(*h))
                    s.refreshPanel();
            } else {
                StartThroughDoor(u, h);
                // A new unit is made standing still: it is set walking toward the exit, or it
                // would stay in the doorway for good.
                s.leaveHouse(u);
            }
        }
    }

    // The same entry stays at the head and is paid again for the next round. If that fails, its
    // power stays off the demand and EndlessUnpaid makes the next call pay before it builds.
    if (endless) {
        if (s.payForUnit(player, type)) {
            h->ProductionTimer = BuildTime(player, type);
            AddPowerDemand(player, PowerNeed(player, type));
        } else {
            h->EndlessUnpaid = 1;
            h->ProductionTimer = kRetryTimer;
        }
    } else {
        RemoveQueueEntry(*h, 0);
        if (h->QueueCount != 0) {
            h->ProductionTimer = BuildTime(player, h->Queue[0]);
            AddPowerDemand(player, PowerNeed(player, h->Queue[0]));
        }
    }
    if (IsLocalSelected(*h))
        s.refreshPanel();
}

// Only the head ever drew power, while each ordinary entry was paid in advance. A queue of 5, 7, 7
// therefore takes off the need of 5 once and refunds three units.
void ReleaseHouseQueue(THouse* h)
{
    if (h == nullptr)
        return;
    // Without a valid owner there is no one to refund and no demand to correct, so the array is
    // just freed.
    if (h->QueueCount == 0 || h->Queue == nullptr || h->Owner >= UNIT_PLAYERS) {
        FreeQueue(*h);
        return;
    }
    TUnitServices& s = UnitServices();
    const std::uint8_t player = h->Owner;
    if (h->QueueCount == HOUSE_QUEUE_ENDLESS) {
        if (h->EndlessUnpaid == 0) {
            AddPowerDemand(player, -PowerNeed(player, h->Queue[0]));
            s.refundUnit(player, h->Queue[0]);
        }
    } else {
        AddPowerDemand(player, -PowerNeed(player, h->Queue[0]));
        for (std::uint16_t i = 0; i < h->QueueCount; ++i)
            s.refundUnit(player, h->Queue[i]);
    }
    FreeQueue(*h);
}

// The refusals all come before the first change, so a false result leaves both unit and building
// as they were.
bool PutUnitInHouse(TUnit* u, THouse* h)
{
    if (u == nullptr || h == nullptr)
        return false;
    if (u->Work == STAY_IN_HOUSE || u->Work == WORK_UNIT_TRANSPORTED) {
        ReportError("Не может такого быть!!! in PutUnitInHouse");
        return false;
    }
    if (!h->IsFinished() || h->Destroyed != 0 || h->InsideCount >= h->Capacity)
        return false;
    // The array is always exactly large enough for one more unit, so each entry reallocates it.
    // The old pointers are copied before the old array is deleted; the units themselves are not
    // owned by it.
    auto* inside = new TUnit*[h->InsideCount + 1];
    if (h->InsideCount != 0)
        std::copy(h->Inside, h->Inside + h->InsideCount, inside);
    delete[] h->Inside;
    h->Inside = inside;
    h->Inside[h->InsideCount] = u;
    TUnitServices& s = UnitServices();
    if (u->Selected != 0)
        s.deselect(u->Player, u);
    ++h->InsideCount;
    if (IsLocalSelected(*h))
        s.refreshPanel();
    u->House = h;
    u->Work = STAY_IN_HOUSE;
    // KeepInside decides whether the unit may look for targets from within; GetUnitOutOfHouse sets
    // the permission back to 1.
    u->m_bMaySearch = h->KeepInside;
    u->m_SearchDelay = 0;
    RaiseMissionEvent(u->Player, MISSION_EVENT_HOUSE_UNIT);
    return true;
}

void GetUnitOutOfHouse(THouse* h, TUnit* u)
{
    if (h == nullptr || u == nullptr || u->Work != STAY_IN_HOUSE || h->InsideCount == 0 || h->Inside == nullptr)
        return;
    u->Work = UNIT_NO_WORK;
    const auto end = h->Inside + h->InsideCount;
    const auto it = std::find(h->Inside, end, u);
    if (it == end)
        return;
    u->m_bMaySearch = 1;
    u->m_SearchDelay = 0;
    // Attack targets and the path from before the stay are dropped, or the unit would act on them
    // instead of walking to the exit. The unit owns its path array, so it is deleted here.
    u->PlayerAttack = UNIT_NO_PLAYER;
    u->AttackUnit = nullptr;
    u->PlayerHouseAttack = UNIT_NO_PLAYER;
    u->HouseAttack = nullptr;
    delete[] u->Path;
    u->Path = nullptr;
    u->PathLength = 0;
    u->PathIndex = -1;
    u->Halted = 0;
    StartThroughDoor(u, h);
    // Closes the gap and keeps the order of the others. The array keeps its size until the last
    // unit leaves; only the first InsideCount slots count.
    std::copy(it + 1, end, it);
    if (--h->InsideCount == 0) {
        delete[] h->Inside;
        h->Inside = nullptr;
    }
    // At the door now: the cell lists follow the unit there.
    UpdateUnitCell(u);
    RaiseMissionEvent(u->Player, MISSION_EVENT_HOUSE_UNIT);
}

// Applies to units that leave from now on, since StartThroughDoor copies the point at the moment
// of departure.
void SetHousePoint(THouse* h, float x, float y)
{
    if (h == nullptr)
        return;
    h->RallyX = x;
    h->RallyY = y;
}
