/*
 * Takes units aboard carriers and troop ships, puts them back on the map, and finds the points
 * where either can happen. PutMeInTransport and GetMeFromTransport are the two halves of a ride;
 * DropFromTransport ends one without a landing. A ride is recorded twice, in the transport's
 * passenger array and in the unit's m_MyTransporter, and both must change together.
 * FindBoardingPlace serves type 24 and FindUnloadPlace the ships.
 */
#include "world/combat/transports.h"

#include <algorithm>
#include <cmath>

#include "core/error_log.h"
#include "core/random_table.h"
#include "world/combat/battle_services.h"
#include "world/combat/unit_events.h"
#include "world/combat/work_states.h"
#include "world/map/map_grid.h"
#include "world/movement/passability.h"
#include "world/movement/path_follow.h"
#include "world/players/selection.h"
#include "world/units/house.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace {

// Must stay above the 90000 that FindBoardingPlace tests for, and far beyond real map distances,
// so that a blocked point loses to a free one.
constexpr float kBoardingSearchMiss = 100000.0f;
constexpr float kUnloadPush = 50.0f;
constexpr float kUnloadStep = 5.0f;
constexpr int kUnloadStartSteps = 10;
constexpr int kUnloadProbes = 90;
constexpr std::uint16_t kLeaveSearchDelay = 20;
// Diagonal direction codes, in the order the boarding places are tried.
constexpr std::uint8_t kBoardingDirections[4] = {4, 1, 3, 2};

void RefreshPanel()
{
    if (KORVELA_BOUND(BattleServices(), refreshPanel))
        BattleServices().refreshPanel();
}

// Has to be called again after each change of X or Y; otherwise the goal and waypoint still name
// the old position.
void Halt(TUnit* u)
{
    DropPath(u);
    u->StepX = u->GoalX = u->X;
    u->StepY = u->GoalY = u->Y;
    u->VX = u->VY = 0.0f;
}

int PassengerSlot(const TUnit* transport, const TUnit* unit)
{
    if (transport->m_pPassengers != nullptr)
        for (int i = 0; i < transport->m_PassengerCount && i < transport->PassengerCapacity(); ++i)
            if (transport->m_pPassengers[i] == unit)
                return i;
    return -1;
}

// Closes the gap so the array stays packed in boarding order: with 50 places and slot 3, entries 4
// to 49 move to 3 to 48 and entry 49 becomes null. The slot must be a valid one from
// PassengerSlot.
void RemovePassenger(TUnit* transport, int slot)
{
    const int last = transport->PassengerCapacity() - 1;
    for (int i = slot; i < last; ++i)
        transport->m_pPassengers[i] = transport->m_pPassengers[i + 1];
    transport->m_pPassengers[last] = nullptr;
    --transport->m_PassengerCount;
}

// Even rows lie half a cell, 48 pixels, to the left of odd ones. With offset 48, cell (5, 4) gives
// 9 * 48 + 48 = 480 and cell (5, 3) gives 10 * 48 + 48 = 528.
float CellCentreX(const plat::Point& c, float offset)
{
    return static_cast<float>(2 * c.x - (c.y % 2 == 0 ? 1 : 0)) * 48.0f + offset;
}

} // namespace

// A null transport or a unit already aboard changes nothing; a wrong type, a missing passenger
// array or a full transport also stops the unit.
bool TUnit::PutMeInTransport(TUnit* transport)
{
    if (transport == nullptr)
        return false;
    if (m_MyTransporter != nullptr) {
        ReportError("m_MyTransporter!=NULL in TUnit::PutMeInTransport");
        return false;
    }
    if (transport->Type != UNIT_TYPE_CARRIER && transport->Type != UNIT_TYPE_TRANSPORT_SHIP) {
        ReportError("Transport->Type error");
        StopUnit(this, 1);
        return false;
    }
    if (transport->m_pPassengers == nullptr || transport->m_PassengerCount >= transport->PassengerCapacity()) {
        StopUnit(this, 1);
        return false;
    }
    AttackUnit = nullptr;
    PlayerAttack = UNIT_NO_PLAYER;
    PlayerHouseAttack = UNIT_NO_PLAYER;
    HouseAttack = nullptr;
    transport->m_pPassengers[transport->m_PassengerCount++] = this;
    // Off the map while it rides: a rider left in its cell list would hold the boarding place
    // against the ones still coming.
    RemoveUnitFromCell(this);
    Halt(this);
    NumWork = Upright != 0 ? ANIM_STAND_UPRIGHT : ANIM_STAND;
    NumSprite = 0.0f;
    Halted = 1;
    StopAtEnd = 0;
    if (FaceOrient != UNIT_NO_FACE && FaceOrient != static_cast<std::uint8_t>(Orient)) {
        WantedOrient = FaceOrient;
        StartTurn(this);
    }
    // StopUnit ignores a unit with this Work, so whatever has to be halted is halted before this
    // point.
    Work = WORK_UNIT_TRANSPORTED;
    m_MyTransporter = transport;
    const bool wasSelected = Selected != 0;
    if (wasSelected)
        DeleteSelection(Player, this);
    if (wasSelected || transport->Selected != 0)
        RefreshPanel();
    return true;
}

// The landing point is found before the passenger list is touched, so a failed landing only has to
// restore the unit's own fields.
bool TUnit::GetMeFromTransport()
{
    TUnit* transport = m_MyTransporter;
    if (transport == nullptr || Work != WORK_UNIT_TRANSPORTED) {
        ReportError("m_MyTransporter==NULL || Work!=WORK_UNIT_TRANSPORTED in TUnit::GetMeFromTransport()");
        return false;
    }
    const int slot = PassengerSlot(transport, this);
    if (slot < 0) {
        ReportError("GetMeFromTransport error");
        Work = UNIT_NO_WORK;
        m_MyTransporter = nullptr;
        return false;
    }
    // Both draws happen on every machine, whichever way the unloading goes.
    const std::uint16_t r1 = RandomDraw();
    const std::uint16_t r2 = RandomDraw();
    const float keptX = X;
    const float keptY = Y;
    Work = UNIT_NO_WORK;
    // Starts the unit 41 to 50 pixels left of and above the transport; a draw of 37 gives 7 - 50 =
    // -43. For a carrier this start decides which boarding place counts as nearest. A ship's
    // probing ignores it.
    X = transport->X + static_cast<float>(r1 % 10) - 50.0f;
    Y = transport->Y + static_cast<float>(r2 % 10) - 50.0f;
    Halt(this);
    TFloatPoint at{X, Y};
    if (transport->Type == UNIT_TYPE_CARRIER) {
        FindBoardingPlace(transport, at, this);
    } else if (!FindUnloadPlace(transport, at, this)) {
        // No shore beside the ship: the unit rides on, still listed, so it is never lost off the map.
        X = keptX;
        Y = keptY;
        Halt(this);
        // FindUnloadPlace cleared Work when it failed, so it is set again; without it the next
        // attempt to leave would be refused.
        Work = WORK_UNIT_TRANSPORTED;
        m_MyTransporter = transport;
        return false;
    }
    const float dx = at.x - transport->X;
    const float dy = at.y - transport->Y;
    const float len = std::sqrt(dx * dx + dy * dy);
    X = at.x;
    Y = at.y;
    // Sets the unit 50 pixels beyond the place found, on the line away from the transport: a place
    // 55 away puts it at 105. The test avoids a division by zero when the place is the transport's
    // own position.
    if (len > 0.0f) {
        X += dx / len * kUnloadPush;
        Y += dy / len * kUnloadPush;
    }
    Halt(this);
    // OrderAttackUnit refuses a unit while this is not 0, so one that has just landed does not
    // take a target at once.
    m_SearchDelay = kLeaveSearchDelay;
    // Back into a cell list, even when the landing cell is the one it boarded from.
    UpdateUnitCellAlt(this);
    EventUnitEndMove(this);
    // The slot was looked up at the start, so no step before this may reorder the passenger list.
    RemovePassenger(transport, slot);
    if (transport->Selected != 0)
        RefreshPanel();
    m_MyTransporter = nullptr;
    return true;
}

void DropFromTransport(TUnit* unit)
{
    TUnit* transport = unit->m_MyTransporter;
    if (transport == nullptr)
        return;
    const int slot = PassengerSlot(transport, unit);
    if (slot >= 0)
        RemovePassenger(transport, slot);
    unit->m_MyTransporter = nullptr;
    if (unit->Work == WORK_UNIT_TRANSPORTED)
        unit->Work = UNIT_NO_WORK;
}

// Depends only on the transport passed in. A carrier can always unload because FindBoardingPlace
// has a fallback.
bool TUnit::CanUnload(const TUnit* transport) const
{
    if (transport == nullptr)
        return false;
    if (transport->Type == UNIT_TYPE_CARRIER)
        return true;
    TFloatPoint at;
    return FindUnloadPlace(transport, at, nullptr);
}

bool FindBoardingPlace(const TUnit* transport, TFloatPoint& out, const TUnit* unit)
{
    const float fromX = unit != nullptr ? unit->X : transport->X;
    const float fromY = unit != nullptr ? unit->Y : transport->Y;
    const plat::Point home = PixelToFlatCell(transport->X, transport->Y);
    TFloatPoint points[4];
    float dist[4];
    float best = 0.0f;
    for (int i = 0; i < 4; ++i) {
        plat::Point c = GetNeighbourPoint(home, kBoardingDirections[i]);
        c = GetNeighbourPoint(c, kBoardingDirections[i]);
        if (!IsTileInMap(c) || !IsLandCellFree(static_cast<std::uint32_t>(CellIndex(c.x, c.y))))
            points[i] = {kBoardingSearchMiss, kBoardingSearchMiss};
        else
            points[i] = {CellCentreX(c, 48.0f), static_cast<float>(c.y) * 24.0f};
        const float dx = points[i].x - fromX;
        const float dy = points[i].y - fromY;
        dist[i] = std::sqrt(dx * dx + dy * dy);
        best = i == 0 ? dist[i] : std::min(best, dist[i]);
    }
    int winner = 0;
    // Takes the first point within 0.1 of the best distance, so near ties go by the order of
    // kBoardingDirections. The last point needs no test once the other three have failed.
    while (winner < 3 && !(dist[winner] < best + 0.1f))
        ++winner;
    out = points[winner];
    // Reached when all four places are blocked: they are then equally far, and the first one wins
    // with its miss value.
    if (out.x > 90000.0f && out.y >= 90000.0f) {
        const plat::Point c = FindFreeCellNear(home.x, home.y);
        out = {CellCentreX(c, 45.0f), static_cast<float>(c.y) * 24.0f};
    }
    return true;
}

// Walks outward from one side of the ship and takes the first usable cell, which is the nearest on
// that line. Map y grows downward, hence the negated sine: with Heading 0 the probes run straight
// up, from Y - 55 to Y - 500.
bool FindUnloadPlace(const TUnit* transport, TFloatPoint& out, TUnit* unit)
{
    const float side = transport->Heading + 1.5707964f;
    const float sx = kUnloadStep * std::cos(side);
    const float sy = -kUnloadStep * std::sin(side);
    float x = transport->X + sx * kUnloadStartSteps;
    float y = transport->Y + sy * kUnloadStartSteps;
    for (int i = 0; i < kUnloadProbes; ++i) {
        x += sx;
        y += sy;
        const plat::Point c = PixelToFlatCell(x, y);
        if (IsTileInMap(c) && IsCellUsableByUnit(unit, static_cast<std::uint32_t>(CellIndex(c.x, c.y)))) {
            out = {x, y};
            return true;
        }
    }
    if (unit != nullptr) {
        out = {unit->X, unit->Y};
        unit->Work = UNIT_NO_WORK;
        unit->m_MyFutureTransporter = nullptr;
    }
    return false;
}
