/*
 * Keeps what each player has selected, units or one building, and the numbered groups that store a
 * selection for later recall. Selection orders pick units from the player's unit list and pass
 * them to AddUnitToSelection; DeleteSelection undoes one unit, and both carry the change over to
 * the unit's formation. A selected unit and its list node point at each other, so list, count,
 * Selected mark and node pointer must change together. The count and the building fields are
 * written under g_InputLock. ForgetUnitInSelection has to run before a unit goes away, or the list
 * and the stored groups would keep its pointer.
 */
#include "world/players/selection.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/app_state.h"
#include "core/error_log.h"
#include "devices/cursor_state.h"
#include "devices/mouse.h"
#include "devices/sound.h"
#include "world/combat/unit_walk.h"
#include "world/movement/group_selection.h"
#include "world/players/house_orders.h"
#include "world/players/press_points.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

// In this file both panel values change only when a stored group is recalled and in InitSelection;
// clearing a selection leaves them as they were.
std::uint16_t g_PanelUnitType = PANEL_NOTHING;
std::uint16_t g_PanelHouse = PANEL_NOTHING;

namespace {

// Work codes that take a unit out of reach of the mouse.
constexpr std::uint8_t kWorkWalkingPath = 2;
constexpr std::uint8_t kWorkAirTakeOff = 5;
constexpr std::uint8_t kWorkAirLanding = 6;
constexpr std::uint8_t kWorkLeavingHouse = 9;
constexpr std::uint8_t kWorkShipHidden = 14;
constexpr std::uint8_t kKindArtillery = 7;
// Sound of a selection's acknowledgement, and of a selected building.
constexpr std::uint8_t kAckSub = 1;
constexpr std::uint8_t kAckPriority = 4;

// Null stands both for an index of 8 or more and for an empty slot, so callers need one test for
// the two cases.
TStrateg* Player(std::uint8_t player)
{
    return player < 8 ? g_Strateg[player] : nullptr;
}

// A unit without type data reads as kind 0, the same value a real kind 0 gives.
std::uint8_t KindOf(const TUnit& u)
{
    return u.Basic != nullptr ? u.Basic->m_Kind : 0;
}

// The lock covers this one store. Callers work out the new count before the call, outside the
// lock, which holds only while a single thread changes it.
void SetSelectedCount(TStrateg& s, std::uint16_t count)
{
    std::lock_guard lock(g_InputLock);
    s.NumSelectedUnits = count;
}

// Orders of other players run through the same handlers, and those must leave the local player's
// panel alone.
void RefreshPanelFor(std::uint8_t player)
{
    if (player == MyPlayer && KORVELA_BOUND(SelectionServices(), refreshPanel))
        SelectionServices().refreshPanel(0);
}

// New nodes go in at the head, so the type shown is that of the unit added last. An empty
// selection keeps the previous type.
void PanelTypeFromFirst(TStrateg& s)
{
    if (s.SelectionHead != nullptr && s.SelectionHead->unit != nullptr)
        g_PanelUnitType = s.SelectionHead->unit->Type;
}

// Deselects every selected unit; buildings stay as they are.
void ClearUnitSelection(std::uint8_t player, TStrateg& s)
{
    // The head is read afresh in each round because DeleteSelection may deselect the rest of a
    // formation too, which frees more nodes than the one asked for.
    while (s.SelectionHead != nullptr) {
        TSelectionNode* head = s.SelectionHead;
        if (head->unit == nullptr || head->unit->m_pSelectionNode != head) {
            // A node its unit does not own: dropped so the loop ends.
            s.SelectionHead = head->next;
            if (s.SelectionHead != nullptr)
                s.SelectionHead->prev = nullptr;
            delete head;
            continue;
        }
        DeleteSelection(player, head->unit);
    }
    // DeleteSelection lowers the count by one per unit, but nodes dropped above never touched it,
    // so it is set to 0 outright. The flags need the same reset because DeleteSelection leaves
    // them alone.
    SetSelectedCount(s, 0);
    s.SelectionFlags[SELECTION_WORKER_FLAG] = 0;
    s.SelectionFlags[SELECTION_KIND7_FLAG] = 0;
}

// The mouse thread's builders read the house flag and index, so both change under g_InputLock.
void SetHouseSelection(TStrateg& s, THouse* house)
{
    std::lock_guard lock(g_InputLock);
    s.SelectedHouse = house;
    s.SelectedHouseFlag = house != nullptr ? 1 : 0;
    // Without a building the index becomes STRATEG_NO_HOUSE, while LastHouseType keeps the last
    // building picked, since only a non-null house writes it.
    s.g_wNumSelectedHouse = house != nullptr ? house->Index : STRATEG_NO_HOUSE;
    // A mission goal may wait for the player to pick a building of a type.
    if (house != nullptr)
        s.LastHouseType = house->HouseType;
}

void ClearHouseSelection(std::uint8_t player, TStrateg& s)
{
    // Every building's mark is cleared, not just that of SelectedHouse, because SelectHouseOf
    // marks a new building without unmarking the one before. A player without a building table
    // skips the loop.
    THouse* houses = g_pHouse[player];
    for (std::uint32_t i = 0; houses != nullptr && i < NumHouse[player]; ++i)
        HouseAt(houses, i)->Selected = 0;
    SetHouseSelection(s, nullptr);
}

// Selects every selectable, not yet selected unit of the player that passes the filter.
template <typename Filter>
bool SelectWhere(std::uint8_t player, TStrateg& s, Filter filter)
{
    // Selected is tested again for each unit as the loop reaches it, so one that came in with its
    // formation a moment ago is passed over. The result is true only when this loop itself added a
    // unit.
    bool any = false;
    for (TUnit* u = s.FirstUnit; u != nullptr; u = u->m_pNext) {
        if (u->Selected != 0 || !IsUnitSelectable(*u) || !filter(*u))
            continue;
        AddUnitToSelection(player, u);
        any = true;
    }
    return any;
}

// An order that selects inside a rectangle brings its own: the view where it was given differs from
// machine to machine, so one without a rectangle is refused rather than read against this
// machine's view.
bool HasRect(const TMapRect* rect, const char* order)
{
    if (rect != nullptr)
        return true;
    ReportError2(order, ": no rectangle given, nothing is selected");
    return false;
}

std::vector<std::uint16_t> SelectedTypes(const TStrateg& s)
{
    std::vector<std::uint16_t> types;
    for (const TSelectionNode* n = s.SelectionHead; n != nullptr; n = n->next)
        if (n->unit != nullptr && std::find(types.begin(), types.end(), n->unit->Type) == types.end())
            types.push_back(n->unit->Type);
    return types;
}

void SelectTypesWhere(std::uint8_t player, const TMapRect* rect)
{
    TStrateg* s = Player(player);
    if (s == nullptr)
        return;
    // The types are collected before anything is added. Added units can bring their formation
    // along, and reading the types during the loop would let those extra members widen the choice.
    // The present selection stays; matching units join it.
    const std::vector<std::uint16_t> types = SelectedTypes(*s);
    if (types.empty())
        return;
    SelectWhere(player, *s, [&](const TUnit& u) {
        return std::find(types.begin(), types.end(), u.Type) != types.end()
            && (rect == nullptr || IsUnitInRect(u, *rect));
    });
}

void FreeGroup(std::vector<TStoredGroupEntry>& group)
{
    // Clearing alone keeps the vector's capacity, so shrink_to_fit asks for the memory back. The
    // vector itself remains usable for the next StoreGroup.
    group.clear();
    group.shrink_to_fit();
}

bool UsablePlayer(std::uint8_t player)
{
    const TStrateg* s = Player(player);
    return s != nullptr && s->Dead == 0;
}

// Takes the unit out of the stored group its number names; a group left empty is freed. false when
// the group does not hold it.
bool DropFromStoredGroup(TStrateg& s, TUnit* u)
{
    const std::int8_t g = u->m_StoredGroup;
    if (g < 0 || g >= SELECTION_GROUPS)
        return false;
    std::vector<TStoredGroupEntry>& group = s.Group[g];
    const auto it = std::find_if(group.begin(), group.end(),
                                 [u](const TStoredGroupEntry& e) { return e.kind == GROUP_ENTRY_UNIT && e.object == u; });
    if (it == group.end())
        return false;
    // The unit's m_StoredGroup still names the group after this. Both callers reset it:
    // RemoveUnitFromGroup only when an entry was found, ForgetUnitInSelection in either case.
    group.erase(it);
    if (group.empty())
        FreeGroup(group);
    return true;
}

// Recomputes the worker and kind-7 flags from the first remaining node.
void FlagsFromFirst(TStrateg& s)
{
    const TUnit* first = s.SelectionHead != nullptr ? s.SelectionHead->unit : nullptr;
    s.SelectionFlags[SELECTION_WORKER_FLAG] = first != nullptr && KindOf(*first) == UNIT_KIND_WORKER ? 1 : 0;
    s.SelectionFlags[SELECTION_KIND7_FLAG] = first != nullptr && KindOf(*first) == kKindArtillery ? 1 : 0;
}

} // namespace

TSelectionServices& SelectionServices()
{
    // Bound by the game's wiring at start-up.
    static TSelectionServices services;
    return services;
}

// ---- list primitives --------------------------------------------------------------------------

TMapRect MapRectFromParams(const std::uint32_t* params)
{
    // The four values arrive unsigned and are turned back into signed coordinates, so 4294967286
    // becomes -10 and a corner left of or above the map's origin keeps its meaning. Null params
    // give a default rectangle.
    TMapRect r;
    if (params == nullptr)
        return r;
    r.left = static_cast<std::int32_t>(params[0]);
    r.top = static_cast<std::int32_t>(params[1]);
    r.right = static_cast<std::int32_t>(params[2]);
    r.bottom = static_cast<std::int32_t>(params[3]);
    return r;
}

// Inserts at the front, so adding A, B, C leaves the list as C, B, A. The old head must get its
// prev link before head moves on, since removal relies on both directions.
TSelectionNode* PushListNode(TSelectionNode*& head, TUnit* unit)
{
    auto* node = new TSelectionNode{unit, head, nullptr};
    if (head != nullptr)
        head->prev = node;
    head = node;
    return node;
}

void FreeList(TSelectionNode*& head)
{
    while (head != nullptr) {
        TSelectionNode* next = head->next;
        delete head;
        head = next;
    }
}

// Only the first node holding the unit is removed. When it has no prev it is the head, and the
// caller's head pointer moves to the next node.
bool RemoveListNodeByValue(TSelectionNode*& head, TUnit* unit)
{
    for (TSelectionNode* n = head; n != nullptr; n = n->next) {
        if (n->unit != unit)
            continue;
        if (n->prev != nullptr)
            n->prev->next = n->next;
        else
            head = n->next;
        if (n->next != nullptr)
            n->next->prev = n->prev;
        delete n;
        return true;
    }
    return false;
}

// Frees the nodes only. The units' Selected marks and m_pSelectionNode are not reset, so the
// caller must make sure that no unit still relies on a node of this list.
void FreeSelectionList(TSelectionNode*& head)
{
    FreeList(head);
}

// ---- tests --------------------------------------------------------------------------------------

bool IsUnitSelectable(const TUnit& u)
{
    // Stands before all other tests, so while it is set even dead and hidden units pass.
    if (g_SelectAnything != 0)
        return true;
    // A unit hidden from drawing (a ship lifted off the map) is out of the mouse's reach too.
    if (u.Dead != 0 || u.m_bShown == 0)
        return false;
    switch (u.Work) {
    case kWorkShipHidden:
    case kWorkLeavingHouse:
    case STAY_IN_HOUSE:
    case WORK_UNIT_TRANSPORTED: return false;
    default: break;
    }
    // Work 2 alone does not rule a unit out: with a PathLength of 3, or with a pending move, it
    // can still be selected. Only when both are 0 is it refused.
    if (u.Work == kWorkWalkingPath && u.PathLength == 0 && u.PendingMove == 0)
        return false;
    // Codes 5 and 6 count for air units only; a unit whose type has m_bAir at 0 stays selectable
    // with the same code.
    if (u.Basic != nullptr && u.Basic->m_bAir != 0 && (u.Work == kWorkAirTakeOff || u.Work == kWorkAirLanding))
        return false;
    return true;
}

void UnitSeenPoint(const TUnit& u, float& x, float& y)
{
    // The unit is drawn higher on the map by its own height and that of the ground. With Y 500,
    // Height 40 and GroundHeight 20 the mouse finds it at y 440, and the rectangle test uses that
    // point.
    x = u.X;
    y = u.Y - u.Height - u.GroundHeight;
}

TUnit* SelectedUnitAt(std::uint8_t player, std::uint32_t position)
{
    const TStrateg* s = Player(player);
    if (s == nullptr)
        return nullptr;
    // Positions count from the head, so 0 is the unit added last. A position past the end gives
    // null.
    std::uint32_t i = 0;
    for (const TSelectionNode* n = s->SelectionHead; n != nullptr; n = n->next, ++i)
        if (i == position)
            return n->unit;
    return nullptr;
}

bool IsUnitInRect(const TUnit& u, const TMapRect& r)
{
    float x = 0.0f;
    float y = 0.0f;
    UnitSeenPoint(u, x, y);
    // All four edges belong to the rectangle. The corners are not sorted here, so a left greater
    // than right matches no unit.
    return static_cast<float>(r.left) <= x && x <= static_cast<float>(r.right) && static_cast<float>(r.top) <= y
        && y <= static_cast<float>(r.bottom);
}

// ---- selecting ----------------------------------------------------------------------------------

void AddUnitToSelection(std::uint8_t player, TUnit* u)
{
    // Nothing here asks whether the unit may be selected; callers test that first, with
    // IsUnitSelectable or, for idle workers, with conditions of their own.
    TStrateg* s = Player(player);
    // A unit that already holds a node is selected: a second node would outlive it.
    if (s == nullptr || u == nullptr || u->m_pSelectionNode != nullptr)
        return;
    SetSelectedCount(*s, static_cast<std::uint16_t>(s->NumSelectedUnits + 1));
    u->m_pSelectionNode = PushListNode(s->SelectionHead, u);
    // Units and a building are never selected together, so the first unit added drops the
    // building.
    if (s->SelectedHouse != nullptr)
        s->SelectedHouse->Selected = 0;
    SetHouseSelection(*s, nullptr);
    u->Selected = 1;
    // A mission goal may wait for the player to pick a unit of a type.
    s->LastUnitType = u->Type;
    // The flags are only ever raised here, so a mixed selection can carry both at once. Lowering
    // them is left to ClearUnitSelection and FlagsFromFirst.
    if (KindOf(*u) == UNIT_KIND_WORKER)
        s->SelectionFlags[SELECTION_WORKER_FLAG] = 1;
    if (KindOf(*u) == kKindArtillery)
        s->SelectionFlags[SELECTION_KIND7_FLAG] = 1;
    // Comes last, when the unit already holds its node: if the formation passes this same unit
    // back, the check at the top returns at once instead of adding a second node.
    if (u->m_pGroup != nullptr && !IsGroupShownSelected(u->m_pGroup))
        SelectGroupUnits(u->m_pGroup, true);
}

void DeleteSelection(std::uint8_t player, TUnit* u)
{
    TStrateg* s = Player(player);
    if (u == nullptr)
        return;
    // The unit's side is reset before any early return, so the unit ends up deselected even when
    // the player index is bad or no node was found.
    auto* node = static_cast<TSelectionNode*>(u->m_pSelectionNode);
    u->Selected = 0;
    u->m_pSelectionNode = nullptr;
    if (node == nullptr) {
        ReportError("void DeleteSelection(BYTE Player,TUnit *u) - temp==0");
        return;
    }
    if (s == nullptr)
        return;
    // A node without prev moves the head only if it really is this player's head, so a node from
    // elsewhere cannot replace the list.
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else if (s->SelectionHead == node)
        s->SelectionHead = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    delete node;
    if (s->NumSelectedUnits > 0)
        SetSelectedCount(*s, static_cast<std::uint16_t>(s->NumSelectedUnits - 1));
    // The node and the count are already settled here, so the formation can deselect its other
    // members through this same function.
    if (u->m_pGroup != nullptr && IsGroupShownSelected(u->m_pGroup))
        SelectGroupUnits(u->m_pGroup, false);
}

void ClearSelection(std::uint8_t player)
{
    TStrateg* s = Player(player);
    if (s == nullptr)
        return;
    ClearUnitSelection(player, *s);
    ClearHouseSelection(player, *s);
    RefreshPanelFor(player);
}

void SelectAll(std::uint8_t player)
{
    TStrateg* s = Player(player);
    if (s == nullptr)
        return;
    // Only units are cleared. A selected building gives way when the first unit is added, so it
    // stays selected if no unit qualifies. SelectUnitsInRect behaves the same way, while
    // SelectWorkersInRect drops the building in any case.
    ClearUnitSelection(player, *s);
    SelectWhere(player, *s, [](const TUnit&) { return true; });
}

void SelectUnitsInRect(std::uint8_t player, const TMapRect* rect)
{
    TStrateg* s = Player(player);
    if (s == nullptr || !HasRect(rect, "SelectUnitsInRect"))
        return;
    const TMapRect area = *rect;
    ClearUnitSelection(player, *s);
    SelectWhere(player, *s, [&](const TUnit& u) { return IsUnitInRect(u, area); });
}

void SelectWorkersInRect(std::uint8_t player, const TMapRect* rect)
{
    TStrateg* s = Player(player);
    if (s == nullptr || !HasRect(rect, "SelectWorkersInRect"))
        return;
    const TMapRect area = *rect;
    ClearSelection(player);
    if (SelectWhere(player, *s, [&](const TUnit& u) { return KindOf(u) == UNIT_KIND_WORKER && IsUnitInRect(u, area); }))
        s->SelectionFlags[SELECTION_WORKER_FLAG] = 1;
}

void SelectSameTypes(std::uint8_t player)
{
    SelectTypesWhere(player, nullptr);
}

void SelectSameTypesInRect(std::uint8_t player, const TMapRect* rect)
{
    if (HasRect(rect, "SelectSameTypesInRect"))
        SelectTypesWhere(player, rect);
}

void SelectIdleWorkers(std::uint8_t player)
{
    TStrateg* s = Player(player);
    if (s == nullptr)
        return;
    // Clearing waits for the first idle worker, so a player who has none keeps the present
    // selection.
    bool cleared = false;
    for (TUnit* u = s->FirstUnit; u != nullptr; u = u->m_pNext) {
        // Requiring no m_pGroup also means that AddUnitToSelection has no formation to bring
        // along, so nothing but idle workers gets selected.
        const bool idle = u->Dead == 0 && KindOf(*u) == UNIT_KIND_WORKER && u->Work == UNIT_NO_WORK
            && u->m_pGroup == nullptr && u->PlayerAttack == UNIT_NO_PLAYER && u->PlayerHouseAttack == UNIT_NO_PLAYER
            && u->m_bShown != 0 && u->Basic != nullptr && u->Basic->Speed > 0.5f && (u->NumWork == 3 || u->NumWork == 4);
        if (!idle)
            continue;
        if (!cleared) {
            ClearSelection(player);
            cleared = true;
        }
        AddUnitToSelection(player, u);
    }
    if (cleared)
        s->SelectionFlags[SELECTION_WORKER_FLAG] = 1;
}

void FilterSelectionByType(std::uint8_t player, std::uint16_t type)
{
    TStrateg* s = Player(player);
    if (s == nullptr)
        return;
    for (TSelectionNode* n = s->SelectionHead; n != nullptr;) {
        TUnit* u = n->unit;
        n = n->next;
        if (u == nullptr || u->Type == type)
            continue;
        // A formation is selected as a whole, so a member of another type stays as long as its
        // formation holds a unit of the wanted type.
        if (u->m_pGroup != nullptr && GroupHasUnitOfType(u->m_pGroup, type))
            continue;
        DeleteSelection(player, u);
    }
    // DeleteSelection leaves the flags as they were, so they are taken anew from what remains.
    FlagsFromFirst(*s);
}

void DeselectByKind(std::uint8_t player, std::uint16_t type)
{
    TStrateg* s = Player(player);
    if (s == nullptr)
        return;
    for (TSelectionNode* n = s->SelectionHead; n != nullptr;) {
        TUnit* u = n->unit;
        n = n->next;
        if (u != nullptr && u->Type == type)
            DeleteSelection(player, u);
    }
    if (type == 0)
        s->SelectionFlags[SELECTION_WORKER_FLAG] = 0;
    else if (type == 3)
        s->SelectionFlags[SELECTION_KIND7_FLAG] = 0;
}

void SelectHouseOf(std::uint8_t player, THouse* house)
{
    TStrateg* s = Player(player);
    if (s == nullptr || house == nullptr)
        return;
    // Units and any earlier building are not deselected here; a caller that wants the building
    // alone runs ClearSelection first, as SelectUnitsFromGroup does.
    house->Selected = 1;
    SetHouseSelection(*s, house);
}

// ---- stored groups --------------------------------------------------------------------------------

void StoreGroup(std::uint8_t player, std::uint8_t g)
{
    TStrateg* s = Player(player);
    if (s == nullptr || s->Dead != 0 || g < 1 || g >= SELECTION_GROUPS)
        return;
    std::vector<TStoredGroupEntry>& group = s->Group[g];
    // The old members must lose their number before the entries go, or they would name a group
    // that no longer holds them. With nothing selected the function ends after this, so storing an
    // empty selection empties the group.
    for (const TStoredGroupEntry& e : group)
        if (e.kind == GROUP_ENTRY_UNIT && e.object != nullptr)
            static_cast<TUnit*>(e.object)->m_StoredGroup = STORED_GROUP_NONE;
    FreeGroup(group);
    if (s->SelectedHouse != nullptr && s->SelectedHouseFlag != 0) {
        THouse* house = s->SelectedHouse;
        // Taking the building out of its old group first keeps it in one group at a time. It
        // becomes the sole entry of the new one, which is what recall and removal expect.
        RemoveHouseFromGroups(player, house);
        s->Group[g].push_back({GROUP_ENTRY_HOUSE, house});
        return;
    }
    if (s->NumSelectedUnits == 0)
        return;
    std::vector<TUnit*> units;
    for (TSelectionNode* n = s->SelectionHead; n != nullptr; n = n->next)
        if (n->unit != nullptr)
            units.push_back(n->unit);
    // Units leave their former groups before any is entered. A unit of group 2 stored as 5 is
    // erased from Group[2], then added to Group[5] and numbered 5, so its number and its group
    // agree.
    for (TUnit* u : units)
        if (u->m_StoredGroup != static_cast<std::int8_t>(g))
            RemoveUnitFromGroup(player, u);
    for (TUnit* u : units) {
        s->Group[g].push_back({GROUP_ENTRY_UNIT, u});
        u->m_StoredGroup = static_cast<std::int8_t>(g);
    }
    RefreshPanelFor(player);
}

void SelectUnitsFromGroup(std::uint8_t player, std::uint8_t g)
{
    if (g >= SELECTION_GROUPS) {
        ReportErrorInt(" GroupID>=10 in SelectUnitsFromGroup ", g);
        return;
    }
    TStrateg* s = Player(player);
    if (s == nullptr || s->Dead != 0 || s->Group[g].empty())
        return;
    std::vector<TStoredGroupEntry>& group = s->Group[g];
    TSelectionServices& services = SelectionServices();
    // The first entry decides for the whole group, as a group holds either one building or only
    // units.
    if (group.front().kind == GROUP_ENTRY_HOUSE) {
        auto* house = static_cast<THouse*>(group.front().object);
        ClearSelection(player);
        if (house == nullptr)
            return;
        SelectHouseOf(player, house);
        g_PanelHouse = house->HouseType;
        if (player == MyPlayer) {
            services.playSound(SOUND_BUILDING, house, 0, kAckPriority);
            RefreshPanelFor(player);
        }
        return;
    }
    // Selecting may deselect and reselect through the units' formations; a copy stays valid.
    const std::vector<TStoredGroupEntry> entries = group;
    // The key pressed again on a group that is selected whole brings the view to it; the count is
    // taken before the selection is cleared, or the second press could never tell.
    std::uint32_t units = 0;
    // With 5 units stored and all 5 selected the view moves to them; with 4 of 5 selected the key
    // only completes the selection.
    std::uint32_t alreadySelected = 0;
    for (const TStoredGroupEntry& e : entries)
        if (const auto* u = static_cast<const TUnit*>(e.object); e.kind == GROUP_ENTRY_UNIT && u != nullptr) {
            ++units;
            alreadySelected += u->Selected != 0 ? 1 : 0;
        }
    // With Shift held the group joins the present selection instead of replacing it.
    if (g_ShiftDown[player] == 0)
        ClearSelection(player);
    // Selected is checked again for each entry, since an earlier one may have brought it in with
    // its formation. Stored units that cannot be selected now are skipped but stay in the group.
    for (const TStoredGroupEntry& e : entries) {
        auto* u = static_cast<TUnit*>(e.object);
        if (e.kind == GROUP_ENTRY_UNIT && u != nullptr && u->Selected == 0 && IsUnitSelectable(*u))
            AddUnitToSelection(player, u);
    }
    // The view is the local player's own: another player's key never moves it.
    if (alreadySelected == units && player == MyPlayer && s->SelectionHead != nullptr)
        services.centerViewOnUnit(s->SelectionHead->unit);
    if (player == MyPlayer) {
        PanelTypeFromFirst(*s);
        if (s->SelectionHead != nullptr)
            services.playSound(SOUND_UNIT, s->SelectionHead->unit, kAckSub, kAckPriority);
        RefreshPanelFor(player);
    }
}

void RemoveUnitFromGroup(std::uint8_t player, TUnit* u)
{
    if (!UsablePlayer(player) || u == nullptr)
        return;
    if (DropFromStoredGroup(*g_Strateg[player], u))
        u->m_StoredGroup = STORED_GROUP_NONE;
}

void RemoveHouseFromGroups(std::uint8_t player, THouse* house)
{
    TStrateg* s = Player(player);
    if (s == nullptr || house == nullptr)
        return;
    // Testing the front entry is enough because a building is alone in its group.
    for (auto& group : s->Group)
        if (!group.empty() && group.front().kind == GROUP_ENTRY_HOUSE && group.front().object == house)
            FreeGroup(group);
}

// The building's own groups, as the buildings ask when one is lost.
void RemoveHouseFromGroups(THouse* house)
{
    if (house != nullptr)
        RemoveHouseFromGroups(house->Owner, house);
}

void ForgetUnitInSelection(std::uint8_t player, TUnit* u)
{
    if (u == nullptr || player >= 8)
        return;
    // A unit without a node takes the other branch, because DeleteSelection would report that as
    // an error.
    if (u->m_pSelectionNode != nullptr)
        DeleteSelection(player, u);
    else
        u->Selected = 0;
    // Even a dead player's groups drop it: no entry may outlive its unit.
    if (g_Strateg[player] != nullptr)
        DropFromStoredGroup(*g_Strateg[player], u);
    u->m_StoredGroup = STORED_GROUP_NONE;
}

// ---- game start and end -----------------------------------------------------------------------------

void InitSelection()
{
    ClearWalkedUnits();
    g_PanelUnitType = PANEL_NOTHING;
    g_PanelHouse = PANEL_NOTHING;
    // Every machine starts a game with the same press points: none before the first press.
    std::lock_guard lock(g_InputLock);
    for (int p = 0; p < 8; ++p) {
        g_PlayerClickX[p] = g_PlayerClickY[p] = 0;
        g_PlayerPrevClickX[p] = g_PlayerPrevClickY[p] = NO_LINE_START;
        g_bNetDragging[p] = 0;
    }
}

void FreeSelection()
{
    // The selection lists and stored groups belong to each player's TStrateg and are not touched
    // here.
    ClearWalkedUnits();
}

THouse* GetSingleSelectedHouse(std::uint8_t player)
{
    const TStrateg* s = Player(player);
    // A player out of the game gets null even if a building is still marked as selected.
    if (s == nullptr || s->OutOfGame != 0 || s->SelectedHouseFlag == 0)
        return nullptr;
    return s->SelectedHouse;
}
