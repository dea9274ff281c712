/*
 * Carries out a player's orders to its selection: stopping, fire permission, landing, grouping,
 * unloading and stance, and narrowing the selection itself. The handlers that order units walk a
 * copy made by LiveSelection, so an order that changes the selection cannot upset the loop, and an
 * invalid player simply gives an empty list. Panel events are posted only where the ordering
 * player is the local one.
 */
#include "world/players/command_handlers.h"

#include <algorithm>
#include <vector>

#include "core/app_state.h"
#include "world/combat/house_events.h"
#include "world/combat/unit_events.h"
#include "world/movement/group.h"
#include "world/movement/group_orders.h"
#include "world/players/group_manager.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"
#include "world/world_events.h"

namespace {

// A house type and a list limit; the two are independent although both are 20.
constexpr std::uint16_t kAirfieldType = 20;
constexpr int kAirfieldsConsidered = 20;

TStrateg* PlayerOf(std::uint8_t player)
{
    // Both bounds are tested before g_Strateg is read, so callers can pass a player number
    // straight from a command.
    return player < 8 && player < g_wNumPlayer ? g_Strateg[player] : nullptr;
}

// The player's selected units that still stand and are still the player's.
std::vector<TUnit*> LiveSelection(std::uint8_t player)
{
    std::vector<TUnit*> units;
    const TStrateg* s = PlayerOf(player);
    if (s == nullptr)
        return units;
    for (const TSelectionNode* n = s->SelectionHead; n != nullptr; n = n->next) {
        TUnit* u = n->unit;
        // Callers use u->Basic without a test of their own and rely on this filter.
        if (u != nullptr && u->Dead == 0 && u->Basic != nullptr && u->Player == player)
            units.push_back(u);
    }
    return units;
}

void RefreshIfLocal(std::uint8_t player)
{
    if (player == MyPlayer)
        PostWorldEvent({.kind = TWorldEventKind::PanelRefresh});
}

} // namespace

bool IsAttackMode(std::int32_t mode)
{
    return mode == ATTACK_MODE_FIRE || mode == ATTACK_MODE_FIGHT || mode == ATTACK_MODE_GRENADES ||
           mode == ATTACK_MODE_DEFEND || mode == ATTACK_MODE_AUTO;
}

void SelectedUnitsCommandD(std::uint8_t player)
{
    // Each unit gets the spot it stands on as its goal, so the selection is not drawn together.
    for (TUnit* u : LiveSelection(player))
        SetPendingMove(u, u->X, u->Y);
}

void SelectedUnitsStop(std::uint8_t player)
{
    std::vector<TGroup*> cleared;
    for (TUnit* u : LiveSelection(player)) {
        // A group that is no longer live counts as none: its pointer is not followed and the unit
        // is stopped by itself.
        TGroup* g = u->m_pGroup;
        if (g != nullptr && IsLiveGroup(g)) {
            // One clearing per group: the group re-runs its order step each time.
            if (std::find(cleared.begin(), cleared.end(), g) == cleared.end()) {
                cleared.push_back(g);
                g->ClearOrderQueue();
            }
        } else {
            StopUnit(u, 1);
        }
    }
}

void SelectedUnitsForbidFire(std::uint8_t player)
{
    for (TUnit* u : LiveSelection(player)) {
        // SelectedUnitsGo clears the same flag but sets a search delay with it; no delay is set
        // here.
        StopMoving(u);
        u->m_bMaySearch = 0;
    }
    RefreshIfLocal(player);
}

void SelectedUnitsAllowFire(std::uint8_t player)
{
    // The same call SelectedUnitsGo makes for units sent to attack.
    for (TUnit* u : LiveSelection(player))
        HoldPosition(u);
    RefreshIfLocal(player);
}

void SelectedUnitsCommandF(std::uint8_t player)
{
    // The bound also covers NumHouse and g_pHouse, which are read with player below.
    if (player >= 8 || PlayerOf(player) == nullptr)
        return;
    // The player's first airfields with room, in array order, with their free room.
    std::vector<std::pair<std::uint16_t, int>> airfields;
    const std::uint16_t count = NumHouse[player];
    // The limit counts airfields that qualify, not houses looked at.
    for (std::uint16_t i = 0; i < count && static_cast<int>(airfields.size()) < kAirfieldsConsidered; ++i) {
        const THouse* h = HouseAt(g_pHouse[player], i);
        if (h == nullptr || h->HouseType != kAirfieldType || h->BuildWork != 0 || h->Destroyed != 0 ||
            h->HitPoints <= 0.0f || h->InsideCount >= h->Capacity)
            continue;
        airfields.emplace_back(i, h->Capacity - h->InsideCount);
    }
    if (airfields.empty())
        return;
    // Number of the aircraft within the whole selection, not within one airfield. With free room 2
    // and 3, aircraft 0 and 1 go to the first airfield, 2 to 4 to the second, and number 5 gets no
    // order because the summed room of 5 does not exceed it.
    int k = 0;
    TUnit* first = nullptr;
    for (TUnit* u : LiveSelection(player)) {
        if (u->Basic->m_bAir == 0)
            continue;
        int room = 0;
        for (const auto& [index, free] : airfields) {
            room += free;
            if (room > k) {
                if (first == nullptr)
                    first = u;
                GoToObject(u, first, index, static_cast<std::uint16_t>(k));
                break;
            }
        }
        ++k;
    }
}

void SelectedUnitsFormGroup(std::uint8_t player)
{
    TStrateg* s = PlayerOf(player);
    if (s == nullptr || !s->GroupManager)
        return;
    std::vector<TUnit*> members;
    double sx = 0.0, sy = 0.0;
    for (TUnit* u : LiveSelection(player)) {
        if (!u->Basic->CanBeInGroup())
            continue;
        // A unit already in a group is taken only if that group is live and marked as disbanded;
        // one whose group pointer is no longer live stays out.
        if (u->m_pGroup != nullptr && !(IsLiveGroup(u->m_pGroup) && u->m_pGroup->DisbandedFlag() != 0))
            continue;
        members.push_back(u);
        sx += u->X;
        sy += u->Y;
    }
    // Tested before CreateGroup, so no group is made without members. It also keeps the division
    // below from dividing by 0 and the count within 16 bits.
    if (members.empty() || members.size() > 0xFFFF)
        return;
    TGroup* g = s->GroupManager->CreateGroup();
    if (g == nullptr)
        return;
    const auto n = static_cast<double>(members.size());
    // The group's first order is to go to the mean position of its members: units at x 100 and 300
    // meet at 200. Fractions are cut off.
    g->FormGroup(members.data(), static_cast<std::uint16_t>(members.size()), 1, 1, 0, GROUP_ORDER_GO,
                 static_cast<std::int32_t>(sx / n), static_cast<std::int32_t>(sy / n), 0, 0, 1);
    if (player == MyPlayer) {
        PostWorldEvent({.kind = TWorldEventKind::GroupsChanged});
        PostWorldEvent({.kind = TWorldEventKind::PanelRefresh});
    }
}

void SelectedUnitsDisbandGroup(std::uint8_t player)
{
    // One selected member is enough to mark the whole group; further members only repeat the call.
    for (TUnit* u : LiveSelection(player))
        if (u->m_pGroup != nullptr && IsLiveGroup(u->m_pGroup))
            u->m_pGroup->SetDisbanded(1);
    RefreshIfLocal(player);
}

void SelectedUnitsUnload(std::uint8_t player)
{
    for (TUnit* u : LiveSelection(player)) {
        if (u->m_PassengerCount == 0 || u->m_pPassengers == nullptr || !u->CanUnload(u))
            continue;
        // Each leaving passenger takes itself out of the array, so the walk keeps to a copy.
        const std::uint16_t capacity = u->PassengerCapacity();
        // Copied over the full capacity and not the passenger count, since slots may be empty; the
        // loop skips the null ones and any unit whose transporter is not this one.
        std::vector<TUnit*> aboard(u->m_pPassengers, u->m_pPassengers + capacity);
        for (TUnit* passenger : aboard)
            if (passenger != nullptr && passenger->m_MyTransporter == u)
                passenger->GetMeFromTransport();
    }
    RefreshIfLocal(player);
}

void SetSelectedUnitsOption(std::uint8_t player, std::int32_t option)
{
    // The value comes from the message: only the five modes are stored.
    if (!IsAttackMode(option))
        return;
    // The mode was tested at full width before this narrowing, otherwise 257 would be stored as 1.
    for (TUnit* u : LiveSelection(player))
        u->Stance = static_cast<std::int8_t>(static_cast<std::uint8_t>(option));
    RefreshIfLocal(player);
}

void SetPlayerOption(std::uint8_t player, std::int32_t option)
{
    const TStrateg* s = PlayerOf(player);
    if (s == nullptr || option < 0 || option >= UNIT_TYPES_PER_NATION)
        return;
    // The key state is kept per player, so the ordering player's Ctrl key decides: held, the type
    // is taken out of the selection; otherwise the selection is filtered by it.
    if (g_CtrlDown[player] != 0)
        DeselectByKind(player, static_cast<std::uint16_t>(option));
    else
        FilterSelectionByType(player, static_cast<std::uint16_t>(option));
    RefreshIfLocal(player);
}
