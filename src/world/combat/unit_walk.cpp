#include "world/combat/unit_walk.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/random_table.h"
#include "devices/sound.h"
#include "platform/text.h"
#include "world/combat/battle_services.h"
#include "world/combat/cycle_updates.h"
#include "world/combat/ships.h"
#include "world/combat/target_grid.h"
#include "world/combat/target_search.h"
#include "world/combat/unit_behaviour.h"
#include "world/combat/unit_events.h"
#include "world/combat/work_states.h"
#include "world/map/map_grid.h"
#include "world/movement/passability.h"
#include "world/players/economy.h"
#include "world/players/strateg.h"
#include "world/units/building_shapes.h"
#include "world/units/house.h"
#include "world/units/house_behaviour.h"
#include "world/units/house_queue.h"
#include "world/units/house_types.h"
#include "world/units/ship_shapes.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace {

constexpr std::uint8_t kNoPlayer = 255;
constexpr std::uint16_t kAlwaysSearchingType = 13;
constexpr std::int32_t kAlertCell = STRATEG_GRID_CELL;
// Alert-grid bytes: 0 and 100 ready, 1..99 searches left, 101..200 cooling down.
constexpr std::uint8_t kAlertReady = 100;
// Heights above which a unit is drawn with the aircraft.
constexpr float kAirDrawHeight = 1.0f;
constexpr float kDeadAirDrawHeight = 2.0f;
// Ruins.
constexpr float kRuinGone = -149000.0f;
constexpr float kRuinPicture = -500.0f;
constexpr float kPortRuinStep = 100.0f;
constexpr float kRuinStep = 5.0f;
constexpr float kBurnStep = 0.1f;
constexpr float kBurntOut = 1.0f;
constexpr float kBurntHitPoints = -10.0f;
// Production.
constexpr float kPowerNeedFloor = 0.01f;
constexpr float kShortageFloor = 0.3f;
constexpr float kRetryCountdown = 1.0f;
constexpr std::uint8_t kShipPhaseShowingHull = 2;
constexpr float kShipPhases = 4.0f;
constexpr std::uint8_t kShipBuildingMode = 1;
constexpr std::uint8_t kShipPartConstruction = 1;
constexpr std::uint8_t kShipPartHull = 0;

// Main thread only, like the walk.
std::vector<TWalkedUnit> g_WalkedUnits;
std::uint32_t g_WalkedUnitsCycle = 0;
std::uint32_t g_WalkedUnitsLosses = 0;

// A target that is gone: the pointer and the owner byte agree again, and an order against a dead
// unit or a destroyed building ends.
void DropLostTargets(TUnit* u)
{
    if (u->PlayerAttack == kNoPlayer) {
        u->AttackUnit = nullptr;
    } else if (u->AttackUnit == nullptr) {
        u->PlayerAttack = kNoPlayer;
    } else if (u->AttackUnit->Dead != 0) {
        CancelOrderAndStop(u);
        return;
    }
    if (u->PlayerHouseAttack == kNoPlayer)
        u->HouseAttack = nullptr;
    else if (u->HouseAttack == nullptr)
        u->PlayerHouseAttack = kNoPlayer;
    else if (u->HouseAttack->Destroyed != 0)
        CancelOrderAndStop(u);
}

void RunCountdowns(TUnit* u)
{
    // Every unit runs its countdowns every cycle, and they have almost always run out: the three lie
    // side by side, and one test of their bytes answers for the three comparisons with zero.
    constexpr std::size_t kFirst = offsetof(TUnitRecord, m_FirstCountdown);
    static_assert(offsetof(TUnitRecord, m_SearchDelay) == kFirst + sizeof u->m_FirstCountdown &&
                  offsetof(TUnitRecord, SlowCount) == kFirst + sizeof u->m_FirstCountdown + sizeof u->m_SearchDelay);
    std::uint32_t counts;
    static_assert(sizeof counts == sizeof u->m_FirstCountdown + sizeof u->m_SearchDelay + sizeof u->SlowCount);
    std::memcpy(&counts, reinterpret_cast<const unsigned char*>(static_cast<const TUnitRecord*>(u)) + kFirst,
                sizeof counts);
    if (counts == 0)
        return;
    if (u->m_FirstCountdown != 0)
        --u->m_FirstCountdown;
    if (u->SlowCount != 0)
        --u->SlowCount;
    if (u->m_SearchDelay != 0 && --u->m_SearchDelay == 0)
        u->m_bMaySearch = 1;
}

// The type's upkeep runs food, wood, iron, gold, oil; the player's pairs are indexed otherwise.
void ChargeUnitUpkeep(TStrateg& p, const TBasicUnit& type)
{
    static constexpr std::uint8_t kPairOf[5] = {RESOURCE_FOOD, RESOURCE_WOOD, RESOURCE_IRON, RESOURCE_GOLD,
                                                RESOURCE_OIL};
    const auto take = [&p, &type](int k) {
        const double upkeep = type.m_Upkeep[k];
        TResourcePair& pair = p.Res[kPairOf[k]];
        pair.recorded -= upkeep;
        pair.spendable -= upkeep;
        if (pair.spendable < 0.0)
            pair.spendable = 0.0;
    };
    // Every unit is charged every cycle, most types in food alone. A word compares equal to zero
    // exactly when its bits, the sign aside, are all clear: food is tested so, and the other four
    // words by two tests of their pairs, which answer for their four comparisons.
    constexpr std::uint32_t kNoSign = 0x7FFFFFFFu;
    constexpr std::uint64_t kNoSigns = std::uint64_t{kNoSign} << 32 | kNoSign;
    std::uint32_t food;
    static_assert(sizeof food == sizeof type.m_Upkeep[0]);
    std::memcpy(&food, &type.m_Upkeep[0], sizeof food);
    if ((food & kNoSign) != 0)
        take(0);
    std::uint64_t pairs[2];
    static_assert(sizeof pairs == sizeof type.m_Upkeep - sizeof type.m_Upkeep[0]);
    std::memcpy(pairs, &type.m_Upkeep[1], sizeof pairs);
    if (((pairs[0] | pairs[1]) & kNoSigns) == 0)
        return;
    for (int k = 1; k < 5; ++k)
        if (type.m_Upkeep[k] != 0.0f)
            take(k);
}

// Whether the unit searches for a target this cycle, by its cell of the alert grid.
void ThrottledSearch(TStrateg& p, TUnit* u, TUnitWalkServices& s)
{
    const std::int64_t c = static_cast<std::int64_t>(static_cast<std::int32_t>(u->Y) / kAlertCell) * p.GridWidth +
                           static_cast<std::int32_t>(u->X) / kAlertCell;
    if (c < 0 || c >= static_cast<std::int64_t>(p.Grid.size()))
        return;
    if (u->Type == kAlwaysSearchingType) {
        s.searchTarget(u);
        return;
    }
    const TAlertThrottle t = AlertThrottle(s.countAllUnits());
    std::uint8_t& g = p.Grid[static_cast<std::size_t>(c)];
    if (u->PlayerAttack != kNoPlayer || u->PlayerHouseAttack != kNoPlayer) {
        g = t.searches;
        return;
    }
    if (g > kAlertReady) {
        --g;
        return;
    }
    if (g == kAlertReady || g == 0)
        g = static_cast<std::uint8_t>(t.skips + kAlertReady);
    else
        --g;
    s.searchTarget(u);
}

void WalkLivingUnit(TStrateg& p, TUnit* u, bool t33, std::uint8_t stagger, TUnitWalkServices& s)
{
    const TBasicUnit& type = *u->Basic;
    if (type.ClosePath != 0)
        TankRedirectAllArround(u);
    ChargeUnitUpkeep(p, type);
    if (u->FramePhase == stagger && u->m_bMaySearch != 0)
        ThrottledSearch(p, u, s);
    if (u->Work != WORK_UNIT_TRANSPORTED) {
        const TUnitHandler move = type.m_MoveHandler != nullptr ? type.m_MoveHandler : UnitKindHandlers(type.m_Kind).move;
        move(u);
    }
    if (t33 && u->X > 0.0f && u->X <= static_cast<float>(g_MapPixelWidth) && u->Y > 0.0f &&
        u->Y <= static_cast<float>(g_MapPixelHeight))
        s.addUnitToTargetGrid(u);
}

// The walk files every unit it visits: inline there, where a call cost more than the filing.
__attribute__((always_inline)) inline void FileWalked(TUnit* u)
{
    TWalkedUnit walked{u, static_cast<std::int32_t>(u->X), static_cast<std::int32_t>(u->Y - u->GroundHeight)};
    if (u->m_bShown == 0) {
        walked.draw = TWalkDraw::Hidden;
    } else if (u->Dead != 0) {
        const int size = u->NumWork < UNIT_COUNT_WORK ? u->Basic->AnimationSize[u->NumWork] : 0;
        const int frame = static_cast<std::uint8_t>(static_cast<std::int32_t>(u->NumSprite));
        walked.draw = u->Height > kDeadAirDrawHeight ? TWalkDraw::Air
                      : frame < size - 1             ? TWalkDraw::Ground
                                                     : TWalkDraw::Corpse;
    } else {
        walked.draw = u->Height > kAirDrawHeight ? TWalkDraw::Aircraft : TWalkDraw::Ground;
    }
    g_WalkedUnits.push_back(walked);
}

} // namespace

void FileWalkedUnit(TUnit* u)
{
    FileWalked(u);
}

namespace {

// ---- buildings ----------------------------------------------------------------------------------

// A ruin loses hit points every cycle until it is taken off the map.
void DecayRuin(THouse* h)
{
    if (h->HitPoints < kRuinGone)
        return;
    const float before = h->HitPoints;
    h->HitPoints -= h->HouseType == HOUSE_PORT ? kPortRuinStep : kRuinStep;
    if (h->Type().m_RuinPhaseCount >= 2 && before >= kRuinPicture && h->HitPoints < kRuinPicture)
        h->ShowPhase(HOUSE_STATE_RUIN, 1);
    if (h->HitPoints <= HOUSE_HP_STAGE_TWO)
        DestroyHouse(h, HOUSE_NO_DESTROYER);
}

// true when the building burnt out and is gone.
bool Burn(THouse* h)
{
    if (h->HitPoints >= static_cast<float>(h->MaxHitPoints >> 1))
        return false;
    h->HitPoints -= kBurnStep;
    if (h->HitPoints >= kBurntOut)
        return false;
    h->HitPoints = kBurntHitPoints;
    DestroyHouse(h, HOUSE_NO_DESTROYER);
    return true;
}

TUnit* StartShip(TStrateg& p, THouse* h, std::uint16_t unitType)
{
    if (h->m_ShipSideForPort == THouse::none) {
        ReportError("House->m_ShipSideForPort == THouse::none");
        return nullptr;
    }
    const std::uint16_t index = CreateUnitAt(h->ExitX, h->ExitY, h->Owner, unitType, 0);
    TUnit* ship = p.GetUnit(index);
    h->ShipUnderConstruction = ship;
    if (ship == nullptr)
        return nullptr;
    ship->m_bShown = 0;
    ship->House = h;
    ship->Work = WORK_SHIP_IN_YARD;
    const std::uint8_t o = static_cast<std::uint8_t>(h->GetBuildState() % UNIT_ORIENTS);
    GetShipPart(ship->Basic, kShipPartConstruction, o);
    ship->SetOrient(o);
    ship->WorkObject = 0;
    ship->ShipPartMode = kShipBuildingMode;
    ship->m_ShipParts1[o] = 1;
    return ship;
}

// The ship in the yard shows its build progress; a ship too close to it holds the work back.
void AdvanceShip(THouse* h, TUnit* ship)
{
    const std::uint8_t owner = ship->Player < UNIT_PLAYERS ? ship->Player : 0;
    const float buildTime = ship->Basic != nullptr ? static_cast<float>(ship->Basic->BuildTime[owner]) : 0.0f;
    if (FindShipTooClose(ship) && ship->m_bShown == 0) {
        h->ProductionTimer = buildTime;
        return;
    }
    ship->m_bShown = 1;
    const float done = buildTime > 0.0f ? h->ProductionTimer / buildTime : 0.0f;
    ship->WorkObject = static_cast<std::uint16_t>(static_cast<std::int32_t>(kShipPhases - kShipPhases * done));
    const std::uint8_t o = static_cast<std::uint8_t>(ship->Orient) % UNIT_ORIENTS;
    if (ship->WorkObject == kShipPhaseShowingHull && ship->m_ShipParts0[o] == 0) {
        ship->SetOrient(o);
        GetShipPart(ship->Basic, kShipPartHull, o);
        ship->m_ShipParts0[o] = 1;
    }
}

// Whether the produced unit has a free cell to appear on.
bool ExitCellFree(const THouse* h)
{
    const plat::Point c = PixelToFlatCell(h->ExitX, h->ExitY);
    if (!CellPointInMap(c))
        return false;
    if (h->HouseType == HOUSE_PORT)
        return true;
    const std::uint16_t* pass = h->HouseType == HOUSE_TANK_FACTORY ? g_pVehiclePassMap : g_pLandPassMap;
    return pass != nullptr && pass[CellIndex(c.x, c.y)] == 0;
}

// One cycle of the head of the queue. Runs once per cycle: a long countdown takes many cycles.
void AdvanceProduction(TStrateg& p, THouse* h, std::uint16_t index, std::uint16_t demand, std::uint16_t supply,
                       TUnitWalkServices& s)
{
    const std::uint16_t unitType = h->Queue[0];
    const bool port = h->HouseType == HOUSE_PORT;
    TUnit* ship = h->ShipUnderConstruction;
    if (port && ship == nullptr) {
        // No ship, nothing to finish: the yard tries again next cycle.
        ship = StartShip(p, h, unitType);
        if (ship == nullptr)
            return;
    }
    const bool shortage = demand > supply;
    const float step = h->Type().m_PowerNeed > kPowerNeedFloor && shortage
                           ? std::max(kShortageFloor, static_cast<float>(supply) / static_cast<float>(demand))
                           : 1.0f;
    h->ProductionTimer -= step;
    if (port && ship != nullptr)
        AdvanceShip(h, ship);
    if (h->ProductionTimer > 0.0f)
        return;
    const std::uint8_t me = p.Number;
    if (s.population(me) >= s.populationCap(me) || !ExitCellFree(h)) {
        h->ProductionTimer = kRetryCountdown;
        return;
    }
    if (ship != nullptr) {
        ship->Work = UNIT_NO_WORK;
        ship->House = nullptr;
        if (ship->Basic != nullptr && ship->Basic->IsShipUnit())
            SendShipOutOfPort(ship, h);
    }
    HouseProduceUnit(me, index);
}

void WalkHouse(TStrateg& p, THouse* h, std::uint16_t index, TUnitWalkServices& s)
{
    if (h->TypeRecord == nullptr)
        return;
    if (h->Destroyed != 0) {
        DecayRuin(h);
        return;
    }
    if (static_cast<std::uint32_t>(h->X) < g_MapWidth && static_cast<std::uint32_t>(h->Y) < g_MapHeight)
        s.addHouseToTargetGrid(h);
    if (h->BuildWork != 0)
        return;
    if (Burn(h))
        return;
    if (h->TakeOffCountdown != 0)
        --h->TakeOffCountdown;
    if (!s.chargeHouseUpkeep(h))
        return;
    HouseCycleHandler(h);
    // A handler that destroyed its own building (an emplacement turning into its unit) leaves
    // nothing to upgrade or produce.
    if (h->Destroyed != 0)
        return;
    // Most buildings upgrade nothing and shelter nobody: those two steps are not called for them.
    if (h->UpgradeRunning != 0)
        AdvanceHouseUpgrade(h);
    if (h->QueueCount != 0 && h->Queue != nullptr)
        AdvanceProduction(p, h, index, PowerDemandOf(p.Number), PowerSupplyOf(p.Number), s);
    if (h->InsideCount != 0)
        CheckShelteredUnits(h);
}

std::string NameOf(const char16_t* name)
{
    return plat::Utf16ToUtf8(name);
}

} // namespace

// ---- what the walk leaves for drawing -------------------------------------------------------------

const std::vector<TWalkedUnit>& WalkedUnits()
{
    return g_WalkedUnits;
}

std::uint32_t WalkedUnitsCycle()
{
    return g_WalkedUnitsCycle;
}

std::uint32_t WalkedUnitsLosses()
{
    return g_WalkedUnitsLosses;
}

void StartWalkedUnits()
{
    g_WalkedUnits.clear();
    ++g_WalkedUnitsCycle;
}

void ClearWalkedUnits()
{
    g_WalkedUnits.clear();
    ++g_WalkedUnitsLosses;
}

void ForgetWalkedUnit(const TUnit* unit)
{
    if (std::erase_if(g_WalkedUnits, [unit](const TWalkedUnit& w) { return w.unit == unit; }) != 0)
        ++g_WalkedUnitsLosses;
}

void ForgetWalkedUnitsOf(std::uint8_t player)
{
    if (std::erase_if(g_WalkedUnits, [player](const TWalkedUnit& w) { return w.unit != nullptr && w.unit->Player == player; }) != 0)
        ++g_WalkedUnitsLosses;
}

void ListWalkedUnits(std::vector<std::string>& lines)
{
    lines.push_back("walked units " + std::to_string(g_WalkedUnits.size()));
}

// ---- the walk ----------------------------------------------------------------------------------

TAlertThrottle AlertThrottle(std::uint32_t n)
{
    if (n <= 1000)
        return {30, 30};
    if (n > 10000)
        return {5, 100};
    const std::uint32_t k = n / 1000;
    return {static_cast<std::uint8_t>(static_cast<std::int32_t>(30.0 - 2.5 * k)), static_cast<std::uint8_t>(7 * k + 30)};
}

namespace {

// The order each player's units were visited in by its last walk: an array read by index, from
// which the walk fetches the units it will visit next into the cache while it works on the current
// one, instead of meeting each unit cold at the end of its predecessor's link. The list alone
// decides what is visited and in which order; the array is only a guess of what comes next (a unit
// made, deleted or moved since the last walk is found by the link and recorded again), and its
// pointers are only ever prefetched, never read through. Main thread only, like the walk.
std::vector<TUnit*> g_WalkOrder[UNIT_PLAYERS];
// The array the next walk records into, kept for its room.
std::vector<TUnit*> g_WalkOrderSpare[UNIT_PLAYERS];
constexpr std::uint32_t kReadAheadUnits = 4;

class TUnitReadAhead {
public:
    explicit TUnitReadAhead(std::uint8_t player)
        : m_Last(player < UNIT_PLAYERS ? &g_WalkOrder[player] : &m_Unkept[0]),
          m_Next(player < UNIT_PLAYERS ? &g_WalkOrderSpare[player] : &m_Unkept[1])
    {
        // Neither order is touched by anyone else while the walk runs: both are held here by their
        // slots and counts, which every visit would otherwise look up again through the vectors.
        // The next order is opened as wide as the last one and its spare room (only the slots past
        // its old size are zeroed) and closed to the units recorded at the end.
        m_LastSlots = m_Last->data();
        m_LastCount = m_Last->size();
        m_Next->resize(m_LastCount + kSpareSlots);
        m_NextSlots = m_Next->data();
        m_NextRoom = m_Next->size();
        // Each visit fetches only the unit kReadAheadUnits after its own slot: the ones before
        // that are fetched here.
        for (std::size_t k = 1; k < kReadAheadUnits && k < m_LastCount; ++k)
            Fetch(m_LastSlots[k]);
    }
    ~TUnitReadAhead()
    {
        m_Next->resize(m_NextCount);
        m_Last->swap(*m_Next);
    }
    TUnitReadAhead(const TUnitReadAhead&) = delete;
    TUnitReadAhead& operator=(const TUnitReadAhead&) = delete;

    void Visit(TUnit* u)
    {
        // Walked in the last walk's order, the units before slot + kReadAheadUnits were fetched by
        // the visits before this one. The slot is not checked against the order: a unit made since
        // has none (the slot lies beyond any order), and one that came from another player's list
        // names a slot of that list's order, which only fetches a unit in vain.
        const std::size_t ahead = std::size_t{u->m_WalkSlot} + kReadAheadUnits;
        if (ahead < m_LastCount)
            Fetch(m_LastSlots[ahead]);
        if (m_NextCount == m_NextRoom) [[unlikely]]
            Widen();
        u->m_WalkSlot = static_cast<std::uint32_t>(m_NextCount);
        m_NextSlots[m_NextCount++] = u;
    }

private:
    // Units made since the last walk take the spare slots; more than those widen the order.
    static constexpr std::size_t kSpareSlots = 64;

    static void Fetch(const TUnit* u)
    {
        const auto* bytes = reinterpret_cast<const char*>(u);
        for (std::size_t offset = 0; offset < sizeof(TUnit); offset += 64)
            __builtin_prefetch(bytes + offset);
    }

    __attribute__((noinline)) void Widen()
    {
        m_Next->resize(2 * m_NextRoom + kSpareSlots);
        m_NextSlots = m_Next->data();
        m_NextRoom = m_Next->size();
    }

    // A player beyond the kept orders is walked with orders of its own, forgotten after the walk:
    // every visit is the same, with no test of whose orders it records.
    std::vector<TUnit*> m_Unkept[2];
    std::vector<TUnit*>* m_Last;
    std::vector<TUnit*>* m_Next;
    TUnit* const* m_LastSlots = nullptr;
    std::size_t m_LastCount = 0;
    TUnit** m_NextSlots = nullptr;
    std::size_t m_NextCount = 0;
    std::size_t m_NextRoom = 0;
};

} // namespace

void WalkPlayerUnits(TStrateg* p)
{
    if (p == nullptr)
        return;
    TUnitWalkServices& s = UnitWalkServices();
    const std::uint32_t f = g_FrameCounter;
    const bool t200 = f % 200 == static_cast<std::uint32_t>(p->Number) * 20;
    const bool t30 = f % 30 == 0;
    const bool t33 = f % 33 == 0;
    const auto stagger = static_cast<std::uint8_t>(f % UNIT_FRAME_STAGGER);
    TUnitReadAhead ahead(p->Number);
    TUnit* u = p->FirstUnit;
    while (u != nullptr) {
        ahead.Visit(u);
        if (u->Basic == nullptr) {
            u = u->m_pNext;
            continue;
        }
        if (t200)
            DropLostTargets(u);
        RunCountdowns(u);
        if (u->NumWork == ANIM_TURN) {
            AirInRotate(u);
        } else if (u->Dead != 0) {
            TUnit* current = u;
            MakeMoveForDead(&current);
            if (current == nullptr)
                return;
            if (current != u) {
                // The dead unit is gone; its successor is walked now, in this same pass.
                u = current;
                continue;
            }
        } else {
            WalkLivingUnit(*p, u, t33, stagger, s);
        }
        FileWalked(u);
        if (t30 && u->Basic->IsShipUnit())
            u->ReleaseShipParts(false);
        u = u->m_pNext;
    }
}

void ForgetUnitWalkOrders()
{
    for (std::uint8_t p = 0; p < UNIT_PLAYERS; ++p) {
        g_WalkOrder[p] = {};
        g_WalkOrderSpare[p] = {};
    }
}

std::size_t KeptUnitWalkOrders()
{
    std::size_t units = 0;
    for (std::uint8_t p = 0; p < UNIT_PLAYERS; ++p)
        units += g_WalkOrder[p].size() + g_WalkOrderSpare[p].size();
    return units;
}

std::vector<TUnit*>& LastUnitWalkOrder(std::uint8_t player)
{
    static std::vector<TUnit*> none;
    if (player >= UNIT_PLAYERS) {
        none.clear();
        return none;
    }
    return g_WalkOrder[player];
}

// ---- settling the queued blocks ---------------------------------------------------------------
//
// A tank calls MoveUnitToCell every cycle, most often into the cell it already stands in, and each
// call queues its block's release and setting again: the settling clears the block, rebuilds the
// pass maps round it, sets it and rebuilds again. The rebuild smooths the land penalty in place,
// reading the cells round its square, so what it gives depends on the rebuilds before it: the
// settling is done op by op as it always was, except where it is known to give the cells back as
// they are. The queued ops fall into clusters whose reaches (the cells their rebuilds read or write)
// do not touch, so each cluster's outcome is its own whatever the order. A cluster whose ops, settled
// before, left every cell of its reach as it found it, and whose reach holds the same now, would do
// so again and is skipped. The reach's contents are compared, not trusted to any writer's marks.

namespace {

struct TSettleOp {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t set = 0; // 0 release, 1 set
    bool operator==(const TSettleOp&) const = default;
};

// A row's run of neighbouring cells of a reach.
struct TReachRun {
    std::int32_t y = 0;
    std::int32_t x0 = 0;
    std::int32_t x1 = 0; // inclusive
};

// A cluster's ops as settled last, and its reach as they left it: as they found it. The reach's
// cells follow from the ops and the map's size alone, so they are kept beside it.
struct TSettleMemo {
    std::vector<TSettleOp> ops;
    std::uint32_t mapWidth = 0;
    std::uint32_t mapHeight = 0;
    std::vector<TReachRun> runs;
    std::vector<std::uint8_t> reach;
};

// Main thread only, as the queues. A cache, emptied at the game's end (ForgetSettledBlocks) and
// when it grows past kSettleMemoLimit.
std::unordered_map<std::uint64_t, TSettleMemo> g_SettleMemos;
constexpr std::size_t kSettleMemoLimit = 4096;

// The cells a block's settling reads or writes round its centre: the rebuilt square (five cells
// each way), the objects round it and the penalties its smoothing reads (two rows further).
constexpr std::int32_t kReachX = 7;
constexpr std::int32_t kReachY = 8;
// Bytes a cell of a reach is kept in: flags, both pass maps, penalty, object, height.
constexpr std::size_t kReachCellBytes = 9;
static_assert(kReachCellBytes == sizeof(*g_pCellFlags) + sizeof(*g_pLandPassMap) + sizeof(*g_pVehiclePassMap) +
                                     sizeof(*g_pLandPenalty) + sizeof(*g_pObjectMap) + sizeof(*g_pHeightMap));

std::uint64_t OpsKey(const std::vector<TSettleOp>& ops, std::span<const std::uint32_t> members)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::uint32_t i : members) {
        const TSettleOp& op = ops[i];
        h = (h ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(op.x)) << 32 | static_cast<std::uint32_t>(op.y)))
            * 0x100000001B3ull;
        h = (h ^ op.set) * 0x100000001B3ull;
    }
    return h;
}

std::uint32_t FindRoot(std::vector<std::uint32_t>& parent, std::uint32_t i)
{
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

// The cells of a cluster's reach row by row, each cell once however many of its centres' squares
// hold it: a row's cells as runs of neighbours, the rows from north to south.
void ReachRuns(const std::vector<TSettleOp>& ops, std::span<const std::uint32_t> members, std::vector<TReachRun>& runs)
{
    // Main thread only, as the settling; the room is kept from one call to the next.
    static std::vector<TSettleOp> centres;
    static std::vector<std::int32_t> columns;
    centres.clear();
    runs.clear();
    for (std::uint32_t i : members)
        centres.push_back({ops[i].x, ops[i].y, 0});
    std::sort(centres.begin(), centres.end(),
              [](const TSettleOp& a, const TSettleOp& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    centres.erase(std::unique(centres.begin(), centres.end()), centres.end());
    if (centres.empty())
        return;
    const auto width = static_cast<std::int32_t>(g_MapWidth);
    const std::int32_t top = std::max(0, centres.front().y - kReachY);
    const std::int32_t bottom = std::min(static_cast<std::int32_t>(g_MapHeight) - 1, centres.back().y + kReachY);
    // The centres whose squares reach the row: [first, last) of the list sorted by row.
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::int32_t y = top; y <= bottom; ++y) {
        while (last < centres.size() && centres[last].y - kReachY <= y)
            ++last;
        while (first < last && centres[first].y + kReachY < y)
            ++first;
        columns.clear();
        for (std::size_t i = first; i < last; ++i)
            columns.push_back(centres[i].x);
        std::sort(columns.begin(), columns.end());
        for (std::int32_t x : columns) {
            const std::int32_t x0 = std::max(0, x - kReachX);
            const std::int32_t x1 = std::min(width - 1, x + kReachX);
            if (x0 > x1)
                continue;
            if (!runs.empty() && runs.back().y == y && x0 <= runs.back().x1 + 1)
                runs.back().x1 = std::max(runs.back().x1, x1);
            else
                runs.push_back({y, x0, x1});
        }
    }
}

// Hands what a cluster's reach holds to visit, run by run (ReachRuns), a layer after another: the
// run's cells of each layer (they lie side by side) as their bytes and their count. visit returning
// false ends the walk.
template <class Visit>
void WalkReach(const std::vector<TReachRun>& runs, Visit&& visit)
{
    const auto run = [&visit](const auto* layer, std::size_t first, std::size_t cells) {
        return visit(reinterpret_cast<const std::uint8_t*>(layer + first), cells * sizeof(*layer));
    };
    for (const TReachRun& r : runs) {
        const std::size_t first = static_cast<std::size_t>(r.y) * g_MapWidth + static_cast<std::size_t>(r.x0);
        const auto cells = static_cast<std::size_t>(r.x1 - r.x0 + 1);
        if (!run(g_pCellFlags, first, cells) || !run(g_pLandPassMap, first, cells) ||
            !run(g_pVehiclePassMap, first, cells) || !run(g_pLandPenalty, first, cells) ||
            !run(g_pObjectMap, first, cells) || !run(g_pHeightMap, first, cells))
            return;
    }
}

// What a cluster's reach holds (WalkReach), in place of what the room held. False when a cell holds
// a trench piece: its rule reads the trench list, which lies outside the reach.
bool TakeReach(const std::vector<TReachRun>& runs, std::vector<std::uint8_t>& out)
{
    std::size_t cells = 0;
    bool trench = false;
    for (const TReachRun& r : runs) {
        const std::size_t first = static_cast<std::size_t>(r.y) * g_MapWidth + static_cast<std::size_t>(r.x0);
        const auto count = static_cast<std::size_t>(r.x1 - r.x0 + 1);
        cells += count;
        for (std::size_t i = first; i < first + count; ++i) {
            const std::uint16_t code = g_pObjectMap[i];
            trench |= code >= kObjectTrenchListFirst && code <= kObjectTrenchListLast;
        }
    }
    out.clear();
    out.reserve(cells * kReachCellBytes);
    WalkReach(runs, [&out](const std::uint8_t* bytes, std::size_t count) {
        out.insert(out.end(), bytes, bytes + count);
        return true;
    });
    return !trench;
}

// Where a run's layers of a reach differ from the copy at `taken`, folded into a word that is 0
// when they hold the same. A reach's runs are mostly 15 to 50 cells wide, its pieces (a run of one
// layer) a few dozen bytes each, hundreds of them a cluster: a library call or a loop for each
// would cost more than the comparing. Each piece is read in blocks of sixteen bytes, the last
// ending at its end and overlapping the one before it (a one-byte layer of fewer than sixteen cells
// in two words); up to four blocks are read without a loop. The differences are folded once for the
// whole run: a run whose cells differ is the rare one.
std::uint64_t DiffReachRun(const std::uint8_t* taken, std::size_t first, std::size_t count)
{
    const auto word = [](const std::uint8_t* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    using TBlock = std::uint8_t __attribute__((vector_size(16)));
    const auto block = [](const std::uint8_t* p) {
        TBlock v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    std::uint64_t narrow = 0;
    TBlock wide{};
    const auto piece = [&](const auto* cells) __attribute__((always_inline)) {
        const auto* const at = reinterpret_cast<const std::uint8_t*>(cells + first);
        const std::size_t bytes = count * sizeof(*cells);
        const auto blocks = [&](std::size_t i, std::size_t j) __attribute__((always_inline)) {
            wide |= (block(at + i) ^ block(taken + i)) | (block(at + j) ^ block(taken + j));
        };
        constexpr std::size_t kBlock = sizeof(TBlock);
        if (bytes > 4 * kBlock) {
            for (std::size_t i = 0; i + 2 * kBlock < bytes; i += 2 * kBlock)
                blocks(i, i + kBlock);
            blocks(bytes - 2 * kBlock, bytes - kBlock);
        } else if (bytes > 2 * kBlock) {
            blocks(0, kBlock);
            blocks(bytes - 2 * kBlock, bytes - kBlock);
        } else if (bytes >= kBlock) {
            blocks(0, bytes - kBlock);
        } else if (bytes >= sizeof(std::uint64_t)) {
            const std::size_t last = bytes - sizeof(std::uint64_t);
            narrow |= (word(at) ^ word(taken)) | (word(at + last) ^ word(taken + last));
        } else {
            for (std::size_t i = 0; i < bytes; ++i)
                narrow |= at[i] ^ taken[i];
        }
        taken += bytes;
    };
    // One layer after another, as the copy lies.
    piece(g_pCellFlags);
    piece(g_pLandPassMap);
    piece(g_pVehiclePassMap);
    piece(g_pLandPenalty);
    piece(g_pObjectMap);
    piece(g_pHeightMap);
    std::uint64_t halves[2];
    std::memcpy(halves, &wide, sizeof halves);
    return narrow | halves[0] | halves[1];
}

// Whether a cluster's reach holds what TakeReach took before, compared in place: the settling asks
// it of every cluster it settled, every cycle. Only a reach taken without a trench piece is ever
// kept to be compared, so a reach that holds the same holds none either. The copy lies as
// WalkReach hands the reach over: run by run, each run's layers one after another.
bool ReachAsTaken(const std::vector<TReachRun>& runs, const std::vector<std::uint8_t>& taken)
{
    std::size_t cells = 0;
    for (const TReachRun& r : runs)
        cells += static_cast<std::size_t>(r.x1 - r.x0 + 1);
    if (cells * kReachCellBytes != taken.size())
        return false;
    const std::uint8_t* at = taken.data();
    for (const TReachRun& r : runs) {
        const std::size_t first = static_cast<std::size_t>(r.y) * g_MapWidth + static_cast<std::size_t>(r.x0);
        const auto count = static_cast<std::size_t>(r.x1 - r.x0 + 1);
        if (DiffReachRun(at, first, count) != 0)
            return false;
        at += count * kReachCellBytes;
    }
    return true;
}

struct TSettleCluster {
    bool skip = false;
    bool watched = false; // settled now, and remembered if it gives its reach back as it found it
    std::vector<TReachRun> runs;
    std::vector<std::uint8_t> before;
};

// Clusters: ops whose reaches overlap, joined in parent. The ops are filed in boxes of
// 2 kReachX + 1 columns and 2 kReachY + 1 rows: the ops of a box overlap one another, and an op
// overlaps none beyond the boxes beside its own, so only neighbouring boxes not joined yet are
// compared op by op. The clusters are the components of the overlaps, whatever order joins them.
struct TReachBox {
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::uint32_t first = 0; // the box's ops: [first, last) of the ops sorted by box
    std::uint32_t last = 0;
    auto operator<=>(const TReachBox& o) const { return std::pair(row, column) <=> std::pair(o.row, o.column); }
};
constexpr std::int32_t kBoxWidth = 2 * kReachX + 1;
constexpr std::int32_t kBoxHeight = 2 * kReachY + 1;
static_assert(MAP_MAX_WIDTH / kBoxWidth < 65536 && MAP_MAX_CELLS / 5 / kBoxHeight < 65536);

bool ReachesOverlap(const TSettleOp& a, const TSettleOp& b)
{
    return std::abs(a.x - b.x) <= 2 * kReachX && std::abs(a.y - b.y) <= 2 * kReachY;
}

// byBox and boxes: room, rewritten.
void JoinOverlappingReaches(const std::vector<TSettleOp>& ops, std::vector<std::uint32_t>& parent,
                            std::vector<std::uint64_t>& byBox, std::vector<TReachBox>& boxes)
{
    const auto n = static_cast<std::uint32_t>(ops.size());
    // Every op's block lies inside the map (SettledBlock): no coordinate is negative, and as the
    // map is at least five cells wide, no wider than MAP_MAX_WIDTH and holds at most MAP_MAX_CELLS,
    // its rows and columns of boxes count below 2^16.
    const auto boxOf = [&ops](std::uint32_t i) { return std::pair(ops[i].y / kBoxHeight, ops[i].x / kBoxWidth); };
    // Sorted by box, then by op: the box's row and column above the op's index.
    byBox.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto [row, column] = boxOf(i);
        byBox[i] = static_cast<std::uint64_t>(row) << 48 | static_cast<std::uint64_t>(column) << 32 | i;
    }
    std::sort(byBox.begin(), byBox.end());
    const auto op = [&byBox](std::uint32_t k) { return static_cast<std::uint32_t>(byBox[k] & 0xFFFFFFFFu); };
    boxes.clear();
    for (std::uint32_t k = 0; k < n; ++k) {
        const auto [row, column] = boxOf(op(k));
        if (boxes.empty() || boxes.back().row != row || boxes.back().column != column)
            boxes.push_back({column, row, k, k});
        boxes.back().last = k + 1;
        parent[op(k)] = op(boxes.back().first);
    }
    static constexpr std::pair<std::int32_t, std::int32_t> kLater[] = {{0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (const TReachBox& a : boxes)
        for (const auto& [dy, dx] : kLater) {
            const TReachBox key{a.column + dx, a.row + dy, 0, 0};
            const auto b = std::lower_bound(boxes.begin(), boxes.end(), key);
            if (b == boxes.end() || b->row != key.row || b->column != key.column)
                continue;
            bool joined = FindRoot(parent, op(a.first)) == FindRoot(parent, op(b->first));
            for (std::uint32_t i = a.first; i < a.last && !joined; ++i)
                for (std::uint32_t j = b->first; j < b->last && !joined; ++j)
                    if (ReachesOverlap(ops[op(i)], ops[op(j)])) {
                        parent[FindRoot(parent, op(j))] = FindRoot(parent, op(i));
                        joined = true;
                    }
        }
}

// The room of the settling's clusters, kept between settlings (main thread only, freed with the
// memos): what one held is rewritten before it is read again.
std::vector<TSettleCluster> g_SettleClusters;
// The rest of a settling's room, kept and freed with the clusters': a settling's ops and what it
// finds of them, rewritten before they are read again.
struct TSettleRoom {
    std::vector<TSettleOp> ops;
    std::vector<std::uint32_t> parent;
    std::vector<std::uint64_t> byBox;
    std::vector<TReachBox> boxes;
    std::vector<std::uint32_t> filed; // each cluster's next place in its layout's members
    std::vector<std::uint32_t> clusterOfRoot;
};
TSettleRoom g_SettleRoom;

// How a settling's ops fall into clusters, which follows from the ops alone (not from the map).
// Each player's units queue the same blocks cycle after cycle while they stand, so nearly every
// settling's ops are one of the last few cycles' lists, and their clusters are taken from there.
struct TSettleLayout {
    std::vector<TSettleOp> ops;
    std::vector<std::uint32_t> clusterOf; // each op's cluster
    std::vector<std::uint32_t> members;   // op indices, cluster after cluster, each in queue order
    std::vector<std::uint32_t> starts;    // cluster c's members: [starts[c], starts[c + 1])
    std::vector<std::uint64_t> keys;      // each cluster's OpsKey
    std::uint32_t Clusters() const { return static_cast<std::uint32_t>(keys.size()); }
    std::span<const std::uint32_t> Members(std::uint32_t c) const
    {
        return std::span<const std::uint32_t>(members).subspan(starts[c], starts[c + 1] - starts[c]);
    }
};
// A cache of the last layouts (a settling runs for each player every cycle), emptied with the
// memos; main thread only, as the settling.
constexpr std::size_t kSettleLayouts = 16;
struct TSettleLayouts {
    std::array<TSettleLayout, kSettleLayouts> kept;
    std::size_t next = 0; // the slot a layout not kept is made in
};
TSettleLayouts g_SettleLayouts;

// The clusters of the ops (JoinOverlappingReaches), made in layout.
void MakeSettleLayout(const std::vector<TSettleOp>& ops, TSettleLayout& layout)
{
    TSettleRoom& r = g_SettleRoom;
    layout.ops = ops;
    const auto n = static_cast<std::uint32_t>(ops.size());
    std::vector<std::uint32_t>& parent = r.parent;
    parent.resize(n);
    for (std::uint32_t i = 0; i < n; ++i)
        parent[i] = i;
    JoinOverlappingReaches(ops, parent, r.byBox, r.boxes);
    std::vector<std::uint32_t>& clusterOfRoot = r.clusterOfRoot;
    clusterOfRoot.assign(n, 0xFFFFFFFFu);
    layout.clusterOf.resize(n);
    std::uint32_t clusters = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t root = FindRoot(parent, i);
        if (clusterOfRoot[root] == 0xFFFFFFFFu)
            clusterOfRoot[root] = clusters++;
        layout.clusterOf[i] = clusterOfRoot[root];
    }
    // Counted, then filed: each cluster's members in queue order.
    layout.starts.assign(clusters + 1, 0);
    for (std::uint32_t i = 0; i < n; ++i)
        ++layout.starts[layout.clusterOf[i] + 1];
    for (std::uint32_t c = 0; c < clusters; ++c)
        layout.starts[c + 1] += layout.starts[c];
    std::vector<std::uint32_t>& filed = r.filed;
    filed.assign(layout.starts.begin(), layout.starts.end() - 1);
    layout.members.resize(n);
    for (std::uint32_t i = 0; i < n; ++i)
        layout.members[filed[layout.clusterOf[i]]++] = i;
    layout.keys.resize(clusters);
    for (std::uint32_t c = 0; c < clusters; ++c)
        layout.keys[c] = OpsKey(ops, layout.Members(c));
}

// The layout of the ops: a kept one made for the same ops, else one made now in place of the
// oldest made.
const TSettleLayout& SettleLayoutOf(const std::vector<TSettleOp>& ops)
{
    TSettleLayouts& layouts = g_SettleLayouts;
    for (const TSettleLayout& layout : layouts.kept)
        if (layout.ops == ops)
            return layout;
    TSettleLayout& made = layouts.kept[layouts.next];
    layouts.next = (layouts.next + 1) % kSettleLayouts;
    MakeSettleLayout(ops, made);
    return made;
}

// The blocks FreeAdvancedPath and SetUnpathOnAdvancedPath settle; any other they refuse and log.
bool SettledBlock(const TSettleOp& op)
{
    return op.x >= 2 && op.y >= 3 && op.x <= g_MapWidth - 3 && op.y <= g_MapHeight - 4;
}

void SettleOp(const TSettleOp& op)
{
    (op.set != 0 ? SetUnpathOnAdvancedPath : FreeAdvancedPath)(op.x, op.y, 1);
}

} // namespace

void SettleAdvancedPaths()
{
    // Settling a cell may queue again; what it queues waits for the next settling.
    std::vector<TCellPair> release;
    std::vector<TCellPair> unpath;
    release.swap(g_AdvancedPathReleaseQueue);
    unpath.swap(g_AdvancedPathUnpathQueue);
    TSettleRoom& r = g_SettleRoom;
    std::vector<TSettleOp>& ops = r.ops;
    ops.clear();
    for (const TCellPair& c : release)
        ops.push_back({c.x, c.y, 0});
    for (const TCellPair& c : unpath)
        ops.push_back({c.x, c.y, 1});
    // The queues keep their room for the next cycle.
    release.clear();
    unpath.clear();
    if (g_AdvancedPathReleaseQueue.empty())
        g_AdvancedPathReleaseQueue.swap(release);
    if (g_AdvancedPathUnpathQueue.empty())
        g_AdvancedPathUnpathQueue.swap(unpath);
    if (ops.empty())
        return;
    // A block at the map's edge is refused and logged by its op: such a settling runs as it comes.
    const bool kept = PassMapsBuilt() && g_pCellFlags != nullptr && g_pObjectMap != nullptr && g_pHeightMap != nullptr
                      && static_cast<std::size_t>(g_MapWidth) * g_MapHeight == g_MapCellCount
                      && std::all_of(ops.begin(), ops.end(), SettledBlock);
    if (!kept) {
        for (const TSettleOp& op : ops)
            SettleOp(op);
        return;
    }
    const auto n = static_cast<std::uint32_t>(ops.size());
    const TSettleLayout& layout = SettleLayoutOf(ops);
    // The clusters' room is kept from one settling to the next: a reach's copy is kilobytes.
    std::vector<TSettleCluster>& room = g_SettleClusters;
    if (room.size() < layout.Clusters())
        room.resize(layout.Clusters());
    const std::span<TSettleCluster> clusters(room.data(), layout.Clusters());
    for (std::uint32_t k = 0; k < layout.Clusters(); ++k) {
        TSettleCluster& c = clusters[k];
        const std::span<const std::uint32_t> members = layout.Members(k);
        const auto memo = g_SettleMemos.find(layout.keys[k]);
        // A cluster settled as before, round a reach as it was then, is compared in place: most
        // clusters are, every cycle, and only one that is settled needs its reach copied.
        c.skip = memo != g_SettleMemos.end() && memo->second.ops.size() == members.size()
                 && memo->second.mapWidth == g_MapWidth && memo->second.mapHeight == g_MapHeight
                 && std::equal(members.begin(), members.end(), memo->second.ops.begin(),
                               [&](std::uint32_t i, const TSettleOp& op) { return ops[i] == op; })
                 && ReachAsTaken(memo->second.runs, memo->second.reach);
        if (c.skip) {
            c.watched = true;
            continue;
        }
        ReachRuns(ops, members, c.runs);
        c.watched = TakeReach(c.runs, c.before);
    }
    for (std::uint32_t i = 0; i < n; ++i)
        if (!clusters[layout.clusterOf[i]].skip)
            SettleOp(ops[i]);
    if (g_SettleMemos.size() > kSettleMemoLimit)
        g_SettleMemos.clear();
    for (std::uint32_t k = 0; k < layout.Clusters(); ++k) {
        TSettleCluster& c = clusters[k];
        if (c.skip)
            continue;
        if (!c.watched || !ReachAsTaken(c.runs, c.before)) {
            g_SettleMemos.erase(layout.keys[k]);
            continue;
        }
        TSettleMemo& memo = g_SettleMemos[layout.keys[k]];
        memo.ops.clear();
        for (std::uint32_t i : layout.Members(k))
            memo.ops.push_back(ops[i]);
        memo.mapWidth = g_MapWidth;
        memo.mapHeight = g_MapHeight;
        memo.runs.swap(c.runs);
        memo.reach.swap(c.before);
    }
}

void ForgetSettledBlocks()
{
    g_SettleMemos.clear();
    g_SettleClusters = {};
    g_SettleRoom = {};
    g_SettleLayouts = {};
}

void WalkPlayerHouses(TStrateg* p)
{
    if (p == nullptr || p->Number >= 8)
        return;
    if (RandomDraw() % 30 == 1)
        DecayBarnFields();
    THouse* houses = g_pHouse[p->Number];
    if (houses == nullptr)
        return;
    TUnitWalkServices& s = UnitWalkServices();
    const std::uint16_t count = NumHouse[p->Number];
    for (std::uint16_t i = 0; i < count; ++i)
        WalkHouse(*p, &houses[i], i, s);
}

void CheckShelteredUnits(THouse* h)
{
    if (h == nullptr || h->InsideCount == 0 || h->Inside == nullptr)
        return;
    const auto settled = [h](const TUnit* u) {
        return u == nullptr || (u->m_pGroup == nullptr && u->Work == STAY_IN_HOUSE && u->House == h);
    };
    // Asked of every occupied building every cycle, and nearly always answered by every occupant.
    if (std::all_of(h->Inside, h->Inside + h->InsideCount, settled))
        return;
    // Taking a unit out shortens the array (and frees it at the last one): the check walks a copy.
    const std::vector<TUnit*> inside(h->Inside, h->Inside + h->InsideCount);
    for (TUnit* u : inside) {
        if (settled(u))
            continue;
        ReportError("Check me may be i dead");
        ReportError(u->Basic != nullptr ? NameOf(u->Basic->m_Name) : std::string());
        ReportError(NameOf(h->Type().m_Name));
        ReportError(u->Dead != 0 ? "Dead" : "Live");
        u->Work = STAY_IN_HOUSE;
        GetUnitOutOfHouse(h, u);
    }
}

void PlayerUnitsTurn(TStrateg* p)
{
    if (p == nullptr)
        return;
    WalkPlayerUnits(p);
    SettleAdvancedPaths();
    WalkPlayerHouses(p);
}

void UnitWalk(TTurnList& turn)
{
    PlayerUnitsTurn(turn.owner);
}

// ---- the services ------------------------------------------------------------------------------

TUnitWalkServices& UnitWalkServices()
{
    static TUnitWalkServices services;
    return services;
}
