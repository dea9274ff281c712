// The group manager and the computer player's army.
//
// Mode choice of ArmyThink (the war template picks the pace, the draws the mode):
//   template 1: always the defence of the own territory;
//   templates 2 and 3: draw % 5 == 1 defence, else a land attack; template 2 defends when the war
//     advisor byte 0 is clear;
//   templates 4 and 5: an odd draw is a land attack; else draw % 10 == 1 an air attack; template 5
//     with a draw below 15000 a naval attack; else defence when the step's first draw was below
//     1500, a land attack otherwise.
// The target of an attack is the enemy's living unit nearest to the player's base point, its
// building with the highest index once it has no unit left. The picked units gather at the
// quietest point 1000 pixels from a far target and then attack it as one group.
#include "world/players/group_manager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/error_log.h"
#include "core/memory_stream.h"
#include "core/random_table.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "world/combat/house_events.h"
#include "world/combat/transport_ai.h"
#include "world/combat/unit_events.h"
#include "world/combat/unit_orders.h"
#include "world/combat/unit_queries.h"
#include "world/map/map_grid.h"
#include "world/movement/group.h"
#include "world/movement/group_orders.h"
#include "world/movement/passability.h"
#include "world/movement/path_search.h"
#include "world/players/dispatcher.h"
#include "world/players/economy.h"
#include "world/players/game_cycle.h"
#include "world/players/house_orders.h"
#include "world/players/placement.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"
#include "world/world_events.h"

std::uint16_t g_ArmyShortDelay = 0;
std::uint16_t g_ArmyLongDelay = 0;

namespace {

constexpr float kAnchorRange = 2000.0f;
constexpr float kShipRange = 2500.0f;
constexpr float kGatherDistance = 1000.0f;
constexpr std::int32_t kAlarmCountdown = 40;
constexpr std::uint16_t kRaisedPathBudget = 100;
constexpr std::uint16_t kSignalRadius = 20;
constexpr std::uint16_t kGroupSignalValue = 40;

TStrateg* Record(std::uint8_t p)
{
    return p < 8 ? g_Strateg[p] : nullptr;
}

bool Alive(std::uint8_t p)
{
    const TStrateg* s = Record(p);
    return s != nullptr && s->Dead == 0 && s->OutOfGame == 0;
}

float Dist2(float ax, float ay, float bx, float by)
{
    return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

bool Within(const TUnit* a, const TUnit* b, float range)
{
    return Dist2(a->X, a->Y, b->X, b->Y) < range * range;
}

bool IsFighting(const TUnit* u)
{
    return u->Basic != nullptr && u->Basic->CanBeInGroup();
}

// A unit inside a building. The building a unit walked out of stays in its House field, so only
// the work tells.
bool Garrisoned(const TUnit* u)
{
    return u->Work == STAY_IN_HOUSE;
}

// A walk of a player's list for the living unit nearest to a pixel point, the first of equal
// distances in the list's order. With groundOnly an aircraft counts only while it stands in its
// hangar.
struct TNearestWalk {
    TUnit* next = nullptr;
    TUnit* best = nullptr;
    float bestD = 0.0f;

    // Looks at the next unit of the list; false when the list was done.
    bool Step(float x, float y, bool groundOnly)
    {
        TUnit* u = next;
        if (u == nullptr)
            return false;
        next = u->m_pNext;
        if (u->Dead != 0 || u->HitPoints <= 0.0f || (groundOnly && IsAirUnit(u) && !Garrisoned(u)))
            return true;
        const float d = Dist2(u->X, u->Y, x, y);
        if (best == nullptr || d < bestD) {
            best = u;
            bestD = d;
        }
        return true;
    }
};

TUnit* FirstUnitOf(std::uint8_t p)
{
    const TStrateg* s = Record(p);
    return s != nullptr ? s->FirstUnit : nullptr;
}

// The enemy's living unit nearest to the pixel point; null when there is none.
TUnit* NearestLivingUnit(std::uint8_t enemy, float x, float y, bool groundOnly = false)
{
    TNearestWalk walk{FirstUnitOf(enemy)};
    while (walk.Step(x, y, groundOnly)) {
    }
    return walk.best;
}

// Where an army goes against a unit: to the unit (order 3), or for one inside a building, which
// soldiers cannot fire at, to the building holding it (order 2 at its reference cell point).
TGroupOrderNode OrderAgainst(const TUnit* u)
{
    if (const THouse* h = u->House;
        Garrisoned(u) && h != nullptr && h->TypeRecord != nullptr && h->Destroyed == 0 && h->Owner == u->Player) {
        const plat::Point c = CellPixel(h->X, h->Y);
        return {GROUP_ORDER_HOUSE, c.x, c.y, h->Owner, h->Index};
    }
    return {GROUP_ORDER_UNIT, static_cast<std::int32_t>(u->X), static_cast<std::int32_t>(u->Y), u->Player, u->m_Index};
}

// The living unit of any other player still in the game nearest to the pixel point (with
// enemiesOnly, of a player at war with self only), the first player's of equal distances; null when
// there is none. The players' lists are walked side by side: a step along one list waits for its
// unit to come from memory, and the steps along the others fill that wait.
TUnit* NearestOtherUnit(std::uint8_t self, float x, float y, bool enemiesOnly = false)
{
    std::array<TNearestWalk, 8> walks;
    std::size_t count = 0;
    for (std::uint8_t p = 0; p < 8; ++p)
        if (p != self && Alive(p) && (!enemiesOnly || IsEnemy(self, p)))
            walks[count++].next = FirstUnitOf(p);
    for (bool more = true; more;) {
        more = false;
        for (std::size_t i = 0; i < count; ++i)
            more = walks[i].Step(x, y, false) || more;
    }
    TUnit* best = nullptr;
    float bestD = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        TUnit* u = walks[i].best;
        if (u == nullptr)
            continue;
        const float d = Dist2(u->X, u->Y, x, y);
        if (best == nullptr || d < bestD) {
            best = u;
            bestD = d;
        }
    }
    return best;
}

// Another player's standing building whose reference cell point is the pixel point (the point
// TargetPoint gives), with its owner and index; null when there is none.
THouse* OtherHouseAtPoint(std::uint8_t self, std::int32_t x, std::int32_t y, std::uint8_t& owner, std::uint16_t& index)
{
    for (std::uint8_t p = 0; p < 8; ++p) {
        if (p == self || g_pHouse[p] == nullptr)
            continue;
        for (std::uint16_t i = 0; i < NumHouse[p]; ++i) {
            THouse& h = g_pHouse[p][i];
            const plat::Point at = CellPixel(h.X, h.Y);
            if (h.TypeRecord != nullptr && h.Destroyed == 0 && at.x == x && at.y == y) {
                owner = p;
                index = i;
                return &h;
            }
        }
    }
    return nullptr;
}

plat::Point BasePixel(std::uint8_t p)
{
    const TStrateg* s = Record(p);
    if (s != nullptr && s->Planner && s->Planner->HomeX != STRATEG_AI_UNSET)
        return CellPixel(s->Planner->HomeX, s->Planner->HomeY);
    for (std::uint16_t i = 0; g_pHouse[p] != nullptr && i < NumHouse[p]; ++i)
        if (g_pHouse[p][i].TypeRecord != nullptr && g_pHouse[p][i].Destroyed == 0)
            return CellPixel(g_pHouse[p][i].X, g_pHouse[p][i].Y);
    return {0, 0};
}

// The rectangle of cells around a building: its footprint widened by the margin on every side.
TSiteSquare AroundHouse(const THouse* h, std::int32_t margin)
{
    const std::int32_t rows = h->TypeRecord != nullptr ? h->TypeRecord->m_FootprintRows : 1;
    const std::int32_t cells = h->TypeRecord != nullptr ? h->TypeRecord->m_FootprintCells : 1;
    return {h->X - margin, h->Y - margin, h->X + cells + margin, h->Y + rows + margin};
}

bool CellIn(const TSiteSquare& r, std::int32_t x, std::int32_t y)
{
    return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
}

} // namespace

std::uint16_t ArmyShortDelay(std::uint8_t hardLevel)
{
    return static_cast<std::uint16_t>(static_cast<int>((4 - static_cast<int>(hardLevel)) * 33.333334f));
}

std::uint16_t ArmyLongDelay(std::uint8_t hardLevel)
{
    return static_cast<std::uint16_t>(static_cast<int>((4 - static_cast<int>(hardLevel)) * 166.66667f));
}

TGroupManager::TGroupManager(std::uint8_t player, std::uint8_t nation) : Player(player), Nation(nation) {}

TGroupManager::~TGroupManager()
{
    // The groups die with the player record's store (FreeGroups at the end of a game).
}

const std::vector<TGroup*>& TGroupManager::Groups() const
{
    return PlayerGroups(Player);
}

TGroup* TGroupManager::CreateGroup()
{
    return NewGroup(Player);
}

TGroup* TGroupManager::FindGroupById(std::uint32_t id) const
{
    return FindPlayerGroup(Player, id);
}

void TGroupManager::Update()
{
    if (Player >= 8)
        return;
    const TStrateg* s = Record(Player);
    if (s != nullptr && (g_WarAssist[Player] != 0 || s->Kind == PLAYER_KIND_COMPUTER))
        ArmyThink();
    const bool ownerDead = s == nullptr || s->Dead != 0;
    const std::size_t before = Groups().size();
    if (ownerDead)
        for (TGroup* g : Groups())
            g->SetDisbanded(1);
    UpdateGroups(Player);
    if (Groups().size() != before && Player == MyPlayer)
        PostWorldEvent({.kind = TWorldEventKind::GroupsChanged});
}

std::uint8_t TGroupManager::ChooseEnemy()
{
    const TStrateg* self = Record(Player);
    const int n = g_wNumPlayer;
    int chosen = -1;
    for (int t = 0; t < 2 * n; ++t) {
        const int p = t % n;
        if (p == Player || !Alive(static_cast<std::uint8_t>(p)))
            continue;
        const TStrateg* other = Record(static_cast<std::uint8_t>(p));
        const std::uint8_t mine = self != nullptr ? self->Relations[p] : 0;
        const std::uint8_t theirs = other->Relations[Player];
        if (mine == theirs && mine != 0)
            continue; // mutual peace
        if (chosen < 0 || (RandomDraw() & 1) != 0)
            chosen = p;
    }
    return chosen < 0 ? Player : static_cast<std::uint8_t>(chosen);
}

bool TGroupManager::TargetPoint(std::uint8_t enemy, std::uint8_t mode, std::int32_t& x, std::int32_t& y) const
{
    // The enemy's living unit nearest to the base point; only when it has none left, its standing
    // building with the highest index. Soldiers and ships cannot reach an aircraft in the air, so
    // their target is the nearest unit on the ground; and one inside a building is out of their
    // reach too, so they attack the building that holds it.
    const plat::Point base = BasePixel(Player);
    const bool groundOnly = mode != ARMY_MODE_AIR;
    if (const TUnit* u = NearestLivingUnit(enemy, static_cast<float>(base.x), static_cast<float>(base.y), groundOnly)) {
        const TGroupOrderNode order = OrderAgainst(u);
        const plat::Point cell = order.kind == GROUP_ORDER_HOUSE ? plat::Point{u->House->X, u->House->Y}
                                                                 : PixelToFlatCell(u->X, u->Y);
        if (!InBuildingArea(cell.x, cell.y))
            return false;
        x = order.x;
        y = order.y;
        return true;
    }
    for (int i = enemy < 8 && g_pHouse[enemy] != nullptr ? static_cast<int>(NumHouse[enemy]) - 1 : -1; i >= 0; --i) {
        const THouse& h = g_pHouse[enemy][i];
        if (h.TypeRecord == nullptr || h.Destroyed != 0)
            continue;
        if (!InBuildingArea(h.X, h.Y))
            return false;
        const plat::Point c = CellPixel(h.X, h.Y);
        x = c.x;
        y = c.y;
        return true;
    }
    return false;
}

bool TGroupManager::ArmyThink()
{
    ++ArmyCounter;
    const std::uint16_t r = RandomDraw();
    if (HardLevel > GROUP_MANAGER_MAX_HARD_LEVEL)
        ReportError("HardLevel>3");
    const std::uint8_t level = std::min(HardLevel, GROUP_MANAGER_MAX_HARD_LEVEL);
    g_ArmyShortDelay = ArmyShortDelay(level);
    g_ArmyLongDelay = ArmyLongDelay(level);
    std::uint32_t delay = 0;
    switch (WarTemplate) {
    case 1:
    case 2:
    case 5:
        delay = g_ArmyShortDelay;
        break;
    case 3:
    case 4:
        delay = g_ArmyLongDelay;
        break;
    default:
        return false;
    }
    if (ArmyCounter < delay)
        return false;
    ArmyCounter = 0;
    const std::uint8_t* war = g_WarAdvisorOptions[Player];
    std::uint8_t mode = ARMY_MODE_DEFENCE;
    if (WarTemplate == 2 || WarTemplate == 3) {
        mode = RandomDraw() % 5 == 1 ? ARMY_MODE_DEFENCE : ARMY_MODE_LAND;
        if (WarTemplate == 2 && war[0] == 0)
            mode = ARMY_MODE_DEFENCE;
    } else if (WarTemplate == 4 || WarTemplate == 5) {
        if ((RandomDraw() & 1) != 0)
            mode = ARMY_MODE_LAND;
        else if (RandomDraw() % 10 == 1)
            mode = ARMY_MODE_AIR;
        else if (WarTemplate == 5 && RandomDraw() < 15000)
            mode = ARMY_MODE_NAVAL;
        else
            mode = r < 1500 ? ARMY_MODE_DEFENCE : ARMY_MODE_LAND;
    }
    if (level == 3) {
        if (AttackPlanned == 0 && RandomDraw() % 101 == 1) {
            AttackPlanned = 1;
            PlannedDelay = RandomDraw() % 10;
        }
        if (WarTemplate == 3 && RandomDraw() % 51 == 2)
            WarTemplate = 2;
        else if (WarTemplate == 2 && RandomDraw() % 51 == 2)
            WarTemplate = 3;
    }
    // A plan only holds the step back while its delay runs; once run out, the step goes ahead in
    // the mode it drew.
    bool planned = false;
    if (AttackPlanned != 0) {
        if (PlannedDelay > 0) {
            --PlannedDelay;
            return true;
        }
        AttackPlanned = 0;
        planned = true;
    }
    if (mode == ARMY_MODE_DEFENCE) {
        if (war[0] != 0)
            GarrisonBuildings();
        return true;
    }
    const std::uint8_t enemy = ChooseEnemy();
    if (enemy == Player)
        return true;
    if (TransportAiRuns(WarTemplate) && war[3] != 0)
        TransportAiExecute(Player, static_cast<std::int8_t>(enemy));
    std::int32_t tx = 0, ty = 0;
    if (war[1] == 0 || !TargetPoint(enemy, mode, tx, ty))
        return true;
    // A person's own groups stay where the person put them: the war assistant only forms new ones.
    if (const TStrateg* s = Record(Player); s != nullptr && s->Kind == PLAYER_KIND_COMPUTER)
        SendDoneGroups(enemy);
    std::vector<TUnit*> units;
    if (mode == ARMY_MODE_LAND)
        PickLandArmy(units);
    else if (mode == ARMY_MODE_AIR)
        PickAircraft(units);
    else
        PickWarships(units);
    if (units.empty())
        return true;
    if (planned && units.size() < (static_cast<std::size_t>(g_HouseTypeCount[Player][4]) + 5) * 10 && Groups().size() < 10) {
        AttackPlanned = 1; // waits for the next step with a bigger army
        PlannedDelay = 0;
        return true;
    }
    // The group's path searches are many at once: the cycle may take the most it ever allows.
    g_PathBudget = std::max<std::uint16_t>(g_PathBudget, kRaisedPathBudget);
    FormAttackGroup(units.data(), static_cast<std::uint16_t>(std::min<std::size_t>(units.size(), 65535)), tx, ty);
    return true;
}

void TGroupManager::PickLandArmy(std::vector<TUnit*>& out)
{
    out.clear();
    const TStrateg* s = Record(Player);
    std::vector<TUnit*> all;
    for (TUnit* u = s != nullptr ? s->FirstUnit : nullptr; u != nullptr; u = u->m_pNext)
        if (u->Dead == 0 && IsFighting(u) && u->Work == UNIT_NO_WORK && u->m_pGroup == nullptr && u->AttackUnit == nullptr &&
            u->HouseAttack == nullptr && u->m_MyTransporter == nullptr && u->m_MyFutureTransporter == nullptr &&
            u->m_bHold == 0 && u->Basic->Speed > 0.5f)
            all.push_back(u);
    if (all.empty())
        return;
    std::size_t anchor = 0;
    if (HardLevel == 3 && (RandomDraw() & 1) != 0)
        anchor = RandomDraw() % all.size();
    TUnit* a = all[anchor];
    out.push_back(a);
    for (TUnit* u : all)
        if (u != a && Within(u, a, kAnchorRange))
            out.push_back(u);
}

void TGroupManager::PickAircraft(std::vector<TUnit*>& out)
{
    out.clear();
    const TStrateg* s = Record(Player);
    for (TUnit* u = s != nullptr ? s->FirstUnit : nullptr; u != nullptr; u = u->m_pNext)
        if (u->Dead == 0 && (u->Type == 11 || u->Type == 12) && u->Work != 9 && u->m_bHold == 0)
            out.push_back(u);
}

void TGroupManager::PickWarships(std::vector<TUnit*>& out)
{
    out.clear();
    const TStrateg* s = Record(Player);
    TUnit* anchor = nullptr;
    for (TUnit* u = s != nullptr ? s->FirstUnit : nullptr; u != nullptr; u = u->m_pNext) {
        if (u->Dead != 0 || u->Basic == nullptr || !u->Basic->IsShipUnit() || u->Type == UNIT_TYPE_TRANSPORT_SHIP ||
            u->Work == 14 || u->m_bHold != 0)
            continue;
        if (anchor == nullptr) {
            if (RandomDraw() % 3 != 0)
                continue;
            anchor = u;
            out.push_back(u);
        } else if (Within(u, anchor, kShipRange)) {
            out.push_back(u);
        }
    }
}

void TGroupManager::FormAttackGroup(TUnit* const* units, std::uint16_t count, std::int32_t x, std::int32_t y)
{
    if (units == nullptr || count == 0 || units[0] == nullptr)
        return;
    std::vector<TUnit*> kept;
    for (std::uint16_t i = 0; i < count && kept.size() < ARMY_GROUP_LIMIT; ++i)
        if (units[i] != nullptr && Within(units[i], units[0], kAnchorRange))
            kept.push_back(units[i]);
    TGroup* g = CreateGroup();
    if (g == nullptr)
        return;
    // What the target point was taken from: an enemy unit standing on it, else another player's
    // building whose reference cell point it is; else the group only goes there.
    std::uint8_t kind = GROUP_ORDER_GO;
    std::uint8_t a = 0;
    std::uint16_t b = 0;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    if (const TUnit* at = NearestOtherUnit(Player, fx, fy, true); at != nullptr && Dist2(at->X, at->Y, fx, fy) < 2.0f) {
        kind = GROUP_ORDER_UNIT;
        a = at->Player;
        b = at->m_Index;
    } else if (OtherHouseAtPoint(Player, x, y, a, b) != nullptr) {
        kind = GROUP_ORDER_HOUSE;
    } else {
        a = 0;
        b = 0;
    }
    // A far target: the group gathers first at the quietest of up to 10 points 1000 pixels from it
    // (the first of equal scores), and the attack waits in the group's queue.
    const TUnit* first = kept.front();
    std::int32_t gx = x, gy = y;
    if (Dist2(first->X, first->Y, fx, fy) >= kGatherDistance * kGatherDistance) {
        const plat::Point base = PixelToFlatCell(first->X, first->Y);
        // The points are drawn first and scored together: their areas overlap.
        constexpr int kPoints = 10;
        plat::Point pixels[kPoints];
        plat::Point cells[kPoints];
        std::int32_t scores[kPoints];
        std::size_t n = 0;
        for (int t = 0; t < kPoints; ++t) {
            const float angle = static_cast<float>(RandomDraw() % 360) * 3.14159265f / 180.0f;
            const std::int32_t px = x + static_cast<std::int32_t>(std::cos(angle) * kGatherDistance);
            const std::int32_t py = y + static_cast<std::int32_t>(std::sin(angle) * kGatherDistance);
            const plat::Point c = PixelToFlatCell(static_cast<float>(px), static_cast<float>(py));
            if (!InBuildingArea(c.x, c.y))
                continue;
            pixels[n] = {px, py};
            cells[n++] = c;
        }
        EnemyPresences(Player, cells, n, base, scores);
        std::int32_t best = -1;
        for (std::size_t i = 0; i < n; ++i)
            if (best < 0 || scores[i] < best) {
                best = scores[i];
                gx = pixels[i].x;
                gy = pixels[i].y;
            }
    }
    if (gx != x || gy != y) {
        g->FormGroup(kept.data(), static_cast<std::uint16_t>(kept.size()), 1, 1, 0, GROUP_ORDER_GO, gx, gy, 0, 0, 1);
        if (kind != GROUP_ORDER_GO)
            g->QueueOrder({kind, x, y, a, b});
    } else {
        g->FormGroup(kept.data(), static_cast<std::uint16_t>(kept.size()), 1, 1, 0, kind, x, y, a, b, 1);
    }
}

bool TGroupManager::OrderDone(const TGroup* g)
{
    return g != nullptr && g->BusyFlag() == 0 && g->DisbandedFlag() == 0 && g->LiveCount != 0 && g->Orders().empty() &&
           (g->OrderKind == GROUP_ORDER_NONE || (g->OrderKind == GROUP_ORDER_GO && g->PathX.empty()));
}

void TGroupManager::SendDoneGroups(std::uint8_t enemy)
{
    // A group whose order is done marches on as a body against the enemy's unit nearest to its
    // head (on the ground, unless the group flies with guns: bombs reach only the ground), rather
    // than stand where its last target fell while its members are never picked again. It is
    // formed anew, so that it walks a path there: an attack order to a group that near only hands
    // the target to its members, and when seven of them already aim at it the rest stayed where
    // they stood.
    const std::vector<TGroup*> groups = Groups();
    for (TGroup* g : groups) {
        if (!OrderDone(g) || g->HeadPoz >= g->SlotCount || g->Slots[g->HeadPoz] == nullptr)
            continue;
        const TUnit* head = g->Slots[g->HeadPoz];
        const bool guns = IsAirUnit(head) && UnitKindOf(head) != UNIT_KIND_BOMBER;
        const TUnit* target = NearestLivingUnit(enemy, head->X, head->Y, !guns);
        if (target == nullptr)
            continue;
        std::vector<TUnit*> members;
        for (TUnit* u : g->Slots)
            if (u != nullptr && u->Dead == 0)
                members.push_back(u);
        const TGroupOrderNode order = OrderAgainst(target);
        g->FormGroup(members.data(), static_cast<std::uint16_t>(members.size()), 1, 1, 0, order.kind, order.x, order.y,
                     order.a, order.b, 1);
    }
}

bool TGroupManager::AttackNearestUnit(TGroup* group, std::uint8_t enemy, std::int32_t x, std::int32_t y)
{
    if (group == nullptr || enemy >= 8 || enemy == Player)
        return false;
    TUnit* u = NearestLivingUnit(enemy, static_cast<float>(x), static_cast<float>(y));
    if (u == nullptr)
        return false;
    group->ClearOrderQueue();
    group->GiveOrder(GROUP_ORDER_UNIT, static_cast<std::int32_t>(u->X), static_cast<std::int32_t>(u->Y), enemy,
                     u->m_Index);
    return true;
}

void TGroupManager::GarrisonBuildings()
{
    if (g_pHouse[Player] == nullptr)
        return;
    int done = 0;
    for (int i = static_cast<int>(NumHouse[Player]) - 1; i >= 0 && done < 5; --i) {
        THouse& h = g_pHouse[Player][i];
        const THouseType* t = h.TypeRecord;
        if (t == nullptr || h.Destroyed != 0 || !h.IsFinished() || t->m_Capacity == 0 || h.HouseType == 10 ||
            h.HouseType == 11 || h.HouseType == 12 || h.InsideCount >= t->m_Capacity)
            continue;
        if (RandomDraw() % 5 != 1)
            continue;
        ++done;
        const plat::Point at = CellPixel(h.X, h.Y);
        TUnit* best = nullptr;
        for (std::uint16_t type : {std::uint16_t{6}, std::uint16_t{2}}) {
            float bestD = 1000000.0f * 1000000.0f;
            for (TUnit* u = Record(Player)->FirstUnit; u != nullptr; u = u->m_pNext) {
                if (u->Dead != 0 || u->Type != type || Garrisoned(u))
                    continue;
                const float d = Dist2(u->X, u->Y, static_cast<float>(at.x), static_cast<float>(at.y));
                if (d < bestD) {
                    bestD = d;
                    best = u;
                }
            }
            if (best != nullptr)
                break;
        }
        if (best != nullptr)
            GoToObject(best, best, static_cast<std::uint16_t>(i), 0);
    }
}

bool TGroupManager::IsHouseUnprotected(const THouse* house) const
{
    if (house == nullptr || house->TypeRecord == nullptr || house->Owner >= 8 || g_pHouse[house->Owner] == nullptr)
        return false;
    switch (house->HouseType) {
    case 0: case 6: case 10: case 11: case 12: case 13: case 15: case 20: case 22:
        break;
    default:
        return false;
    }
    const TSiteSquare r = AroundHouse(house, house->HouseType == 15 ? 20 : 12);
    int type21 = 0;
    const std::uint8_t p = house->Owner;
    for (std::uint16_t i = 0; i < NumHouse[p]; ++i) {
        const THouse& h = g_pHouse[p][i];
        if (&h == house || h.TypeRecord == nullptr || h.Destroyed != 0 || !CellIn(r, h.X, h.Y))
            continue;
        if (h.HouseType == 7 || h.HouseType == 1)
            return false;
        if (h.HouseType == 21 && ++type21 >= 2)
            return false;
    }
    return true;
}

void TGroupManager::GuardHouse(THouse* house)
{
    if (house == nullptr || house->TypeRecord == nullptr || house->Owner != Player || g_AdvisorOptions[Player][0] == 0)
        return;
    std::uint16_t type = 21;
    if (CanAffordHouse(Player, 7))
        type = 7;
    else if (CanAffordHouse(Player, 1))
        type = 1;
    if (!CanAffordHouse(Player, type))
        return;
    const TSiteSquare r = AroundHouse(house, house->HouseType == 15 ? 20 : 12);
    for (int t = 0; t < 40; ++t) {
        const std::int32_t x = r.x0 + static_cast<std::int32_t>(RandomDraw() % static_cast<std::uint32_t>(r.x1 - r.x0 + 1));
        const std::int32_t y = r.y0 + static_cast<std::int32_t>(RandomDraw() % static_cast<std::uint32_t>(r.y1 - r.y0 + 1));
        if (!InBuildingArea(x, y) || !CanBuildHouse(Player, x, y, type, Nation))
            continue;
        TUnit* worker = FindNearestWorker(x, y, Player);
        if (worker == nullptr)
            return;
        const std::uint16_t index = PlaceHouse(Player, x, y, type);
        if (index != 65535)
            OrderWorkerToBuild(worker, index);
        return;
    }
}

void AnnounceGroupUnderAttack(std::int32_t column, std::int32_t row)
{
    // The local player's own alarm: a signal on the minimap at the group's first member and the
    // line in the message area. Neither touches the game.
    PostWorldEvent({.kind = TWorldEventKind::Alarm,
                    .x = column,
                    .y = row,
                    .value = kGroupSignalValue,
                    .text = GetResString(u"IDS_GROUP_UNDER_ATTACK")});
}

void TGroupManager::OnHouseAttacked(THouse* house)
{
    if (house == nullptr || house->Owner != Player)
        return;
    house->AlarmCountdown = kAlarmCountdown;
    if (RandomDraw() < 5000 && Player == MyPlayer)
    {
        PostWorldEvent({.kind = TWorldEventKind::Alarm,
                        .x = house->X,
                        .y = house->Y,
                        .value = kSignalRadius,
                        .text = GetResString(u"IDS_HOUSE_UNDER_ATTACK")});
    }
    if (g_WarAdvisorOptions[Player][2] == 0)
        return;
    TSiteSquare r = AroundHouse(house, 0);
    r.y1 += 30;
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    std::vector<TUnit*> units;
    for (TUnit* u = Record(Player)->FirstUnit; u != nullptr; u = u->m_pNext) {
        if (u->Dead != 0 || !IsFighting(u) || Garrisoned(u))
            continue;
        const plat::Point c = PixelToFlatCell(u->X, u->Y);
        if (CellIn(r, c.x, c.y) && InBuildingArea(c.x, c.y))
            units.push_back(u);
    }
    if (units.empty())
        return;
    const plat::Point at = CellPixel(house->X, house->Y);
    // The attacker: the nearest living unit of any player at war with the owner.
    TUnit* attacker = NearestOtherUnit(Player, static_cast<float>(at.x), static_cast<float>(at.y), true);
    if (attacker == nullptr)
        return;
    TGroup* g = CreateGroup();
    if (g == nullptr)
        return;
    g->FormGroup(units.data(), static_cast<std::uint16_t>(std::min<std::size_t>(units.size(), ARMY_GROUP_LIMIT)), 1, 1,
                 0, GROUP_ORDER_UNIT, static_cast<std::int32_t>(attacker->X), static_cast<std::int32_t>(attacker->Y),
                 attacker->Player, attacker->m_Index, 1);
}

void TGroupManager::Save(TOfStreamMemory& out) const
{
    out.WriteU32(NextGroupId);
    out.WriteU32(ArmyCounter);
    out.WriteU8(WarTemplate);
    out.WriteU8(HardLevel);
    const auto& groups = Groups();
    out.WriteU16(static_cast<std::uint16_t>(groups.size()));
    for (const TGroup* g : groups)
        SaveGroup(*g, out);
}

namespace {

struct TManagerHead {
    std::uint32_t nextGroupId = 0;
    std::uint32_t armyCounter = 0;
    std::uint8_t warTemplate = 0;
    std::uint8_t hardLevel = 0;
    std::uint16_t groups = 0;
};

bool ReadManagerHead(TIfStreamMemory& in, TManagerHead& h)
{
    if (!in.ReadU32(h.nextGroupId) || !in.ReadU32(h.armyCounter) || !in.ReadU8(h.warTemplate) ||
        !in.ReadU8(h.hardLevel) || !in.ReadU16(h.groups)) {
        ReportError("Group manager block is cut short");
        return false;
    }
    return true;
}

} // namespace

bool TGroupManager::Check(std::uint8_t player, TIfStreamMemory& in)
{
    TManagerHead head;
    if (!ReadManagerHead(in, head))
        return false;
    for (std::uint16_t i = 0; i < head.groups; ++i)
        if (!CheckGroupBlock(player, in)) {
            ReportError("Group manager group is damaged");
            return false;
        }
    return true;
}

bool TGroupManager::Load(TIfStreamMemory& in)
{
    TManagerHead head;
    if (!ReadManagerHead(in, head))
        return false;
    NextGroupId = head.nextGroupId;
    ArmyCounter = head.armyCounter;
    WarTemplate = head.warTemplate;
    HardLevel = head.hardLevel;
    if (HardLevel > GROUP_MANAGER_MAX_HARD_LEVEL) {
        ReportError("HardLevel>3");
        HardLevel = GROUP_MANAGER_MAX_HARD_LEVEL;
    }
    // Any template stands as it was: the war-advisor order and the missions set templates above 5,
    // under which the manager plans no attack.
    const std::uint32_t nextId = NextGroupId;
    for (std::uint16_t i = 0; i < head.groups; ++i) {
        TGroup* g = NewGroup(Player);
        if (g == nullptr || !LoadGroup(*g, in)) {
            ReportError("Group manager group is damaged");
            NextGroupId = nextId;
            return false;
        }
    }
    NextGroupId = nextId;
    return true;
}

void TGroupManager::SaveExtra(TOfStreamMemory& out) const
{
    out.WriteU8(AttackPlanned);
    out.WriteU32(PlannedDelay);
}

bool TGroupManager::LoadExtra(TIfStreamMemory& in)
{
    std::uint8_t planned = 0;
    std::uint32_t delay = 0;
    if (!in.ReadU8(planned) || !in.ReadU32(delay)) {
        ReportError("Group manager extra block is cut short");
        return false;
    }
    AttackPlanned = planned != 0 ? 1 : 0;
    PlannedDelay = std::min<std::uint32_t>(delay, 9);
    return true;
}

// ---- the services other modules call ----

void GroupManagerUpdate(TStrateg* player)
{
    if (player != nullptr && player->GroupManager)
        player->GroupManager->Update();
    else if (player != nullptr)
        UpdateGroups(player->Number);
}

bool TellGroupManagerHouseAttacked(THouse* house)
{
    if (house == nullptr || house->Owner >= 8)
        return false;
    TStrateg* s = g_Strateg[house->Owner];
    if (s == nullptr || s->Dead != 0 || !s->GroupManager)
        return false;
    s->GroupManager->OnHouseAttacked(house);
    return true;
}

bool IsHouseUnprotected(THouse* house)
{
    if (house == nullptr || house->Owner >= 8 || g_Strateg[house->Owner] == nullptr ||
        !g_Strateg[house->Owner]->GroupManager)
        return false;
    return g_Strateg[house->Owner]->GroupManager->IsHouseUnprotected(house);
}

void GuardHouse(THouse* house)
{
    if (house != nullptr && house->Owner < 8 && g_Strateg[house->Owner] != nullptr &&
        g_Strateg[house->Owner]->GroupManager)
        g_Strateg[house->Owner]->GroupManager->GuardHouse(house);
}

void SaveGroupManagerExtra(std::uint8_t player, TOfStreamMemory& out)
{
    const TStrateg* s = Record(player);
    if (s != nullptr && s->GroupManager) {
        s->GroupManager->SaveExtra(out);
    } else {
        out.WriteU8(0);
        out.WriteU32(0);
    }
}

bool LoadGroupManagerExtra(std::uint8_t player, TIfStreamMemory& in)
{
    TStrateg* s = Record(player);
    if (s != nullptr && s->GroupManager)
        return s->GroupManager->LoadExtra(in);
    TGroupManager scratch(player, 0);
    return scratch.LoadExtra(in);
}

TGroup* FindManagedGroup(std::uint8_t player, std::uint32_t id)
{
    const TStrateg* s = Record(player);
    return s != nullptr && s->GroupManager ? s->GroupManager->FindGroupById(id) : nullptr;
}

void UpdateAIArmy(TStrategAI* planner)
{
    // A new home cell: the army's pace starts over from it.
    if (planner == nullptr)
        return;
    const std::uint8_t p = planner->PlayerIndex();
    TStrateg* s = Record(p);
    if (s != nullptr && s->GroupManager)
        s->GroupManager->ArmyCounter = 0;
}
