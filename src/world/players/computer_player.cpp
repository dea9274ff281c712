// The computer player's economy: the build template worked off level by level, the rule cascade,
// production orders, research and trading.
#include "world/players/computer_player.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/memory_stream.h"
#include "core/random_table.h"
#include "core/settings.h"
#include "world/combat/work_states.h"
#include "world/map/map_grid.h"
#include "world/map/site_queries.h"
#include "world/players/economy.h"
#include "world/players/house_orders.h"
#include "world/players/placement.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_behaviour.h"
#include "world/units/house_queue.h"
#include "world/units/house_types.h"
#include "world/units/parameter_files.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"
#include "world/units/upgrades.h"

namespace {

constexpr std::uint32_t kWinter = 3;
// Resource indexes of the player's pairs -> goods of the market's rate table.
constexpr int kGoodOf[5] = {3, 1, 2, 4, 0};
// A shore point list longer than this is not a stored planner.
constexpr std::uint32_t kMaxStoredPoints = 1000;

// Building types the rules name.
constexpr std::uint16_t kPowerPlant = 0;
constexpr std::uint16_t kAcademy = 2;
constexpr std::uint16_t kBarracks = 4;
constexpr std::uint16_t kTownHall = 6;
constexpr std::uint16_t kMarket = 8;
constexpr std::uint16_t kDwelling = 9;
constexpr std::uint16_t kFarm = 15;

// Gives null for an index of 8 or more, for one past the players in the game and for an empty
// slot, so callers test the result before they use it.
TStrateg* Record(std::uint8_t player)
{
    return player < 8 && player < g_wNumPlayer ? g_Strateg[player] : nullptr;
}

// Succeeds when one draw falls below c. A condition written as Chance(x) && test takes its draw
// even if the test then fails, while test && Chance(x) may take none. Moving the terms of a rule
// therefore changes how many draws a step takes and which draws the rules after it get.
bool Chance(std::int32_t c)
{
    return static_cast<std::int32_t>(RandomDraw()) < c;
}

bool Winter()
{
    return g_MapSeason == kWinter;
}

// Only the player index is checked here; the byte index is the caller's to keep in range. The
// rules read byte 0 for the extractor buildings, 1 for unit type 0, 2 for the other unit types and
// 3 for research.
bool Advisor(std::uint8_t player, int byte)
{
    return player < ADVISOR_PLAYERS && g_AdvisorOptions[player][byte] != 0;
}

double Have(std::uint8_t player, std::uint8_t resource)
{
    return GetSpendableResource(player, resource);
}

// Reads the kept counter and answers 0 for a player or type outside the table. The template's
// wants are measured with Standing instead, which walks the records themselves.
std::uint32_t Houses(std::uint8_t player, std::uint16_t type)
{
    return player < 8 && type < kHouseTypeCountTypes ? g_HouseTypeCount[player][type] : 0;
}

std::uint32_t Units(std::uint8_t player, std::uint16_t type)
{
    return player < UNIT_PLAYERS && type < UNIT_TYPES_PER_NATION ? g_UnitTypeCount[player][type] : 0;
}

// A missing record or a nation of 5 or more falls back to nation 0, so the result can index the
// per-nation tables without another test.
std::uint8_t Nation(std::uint8_t player)
{
    const TStrateg* p = Record(player);
    return p != nullptr && p->Nation < 5 ? p->Nation : 0;
}

// Capped at AI_UNIT_TYPES, the size of the planner's unit wants, so a loop up to this count can
// index WantedUnits directly.
std::uint16_t NationUnitTypes(std::uint8_t player)
{
    return std::min<std::uint16_t>(g_NationUnitTypeCount[Nation(player)], AI_UNIT_TYPES);
}

std::uint16_t NationHouseTypes(std::uint8_t player)
{
    return std::min<std::uint16_t>(g_NationHouseTypeCount[Nation(player)], kHouseTypeCountTypes);
}

// The player's standing building records in ascending order.
template <class F>
void ForEachHouse(std::uint8_t player, F&& f)
{
    // The callback gets the record and its index and answers true to go on, false to end the walk.
    // Building sites are passed to it as well, so a rule that needs a working building has to test
    // IsFinished itself. A player without a building array gets no calls.
    if (player >= 8 || g_pHouse[player] == nullptr)
        return;
    for (std::uint16_t i = 0; i < NumHouse[player]; ++i) {
        THouse& h = g_pHouse[player][i];
        if (h.TypeRecord != nullptr && h.Destroyed == 0 && !f(h, i))
            return;
    }
}

// The wanted counts are met by every standing building of the type, building sites included, so
// a site under way is not ordered again.
std::uint32_t Standing(std::uint8_t player, std::uint16_t type)
{
    std::uint32_t n = 0;
    ForEachHouse(player, [&](THouse& h, std::uint16_t) {
        n += h.HouseType == type ? 1 : 0;
        return true;
    });
    return n;
}

bool IsIdle(const THouse& h)
{
    return h.IsFinished() && h.QueueCount == 0;
}

bool HasIdle(std::uint8_t player, std::uint16_t type)
{
    bool found = false;
    ForEachHouse(player, [&](THouse& h, std::uint16_t) {
        // Each call overwrites the answer of the one before. That is right only because the walk
        // ends at the first match; a callback that went on would report the last building instead.
        // HasFinished and UnderConstruction work the same way.
        found = h.HouseType == type && IsIdle(h);
        return !found;
    });
    return found;
}

bool HasFinished(std::uint8_t player, std::uint16_t type)
{
    bool found = false;
    ForEachHouse(player, [&](THouse& h, std::uint16_t) {
        found = h.HouseType == type && h.IsFinished();
        return !found;
    });
    return found;
}

bool UnderConstruction(std::uint8_t player, std::uint16_t type)
{
    bool found = false;
    ForEachHouse(player, [&](THouse& h, std::uint16_t) {
        found = h.HouseType == type && !h.IsFinished();
        return !found;
    });
    return found;
}

bool Produces(const THouseType& t, std::uint16_t unitType)
{
    // The list ends at HOUSE_LIST_END or, when it is full, at the end of the array.
    for (std::uint16_t produced : t.m_Units) {
        if (produced == HOUSE_LIST_END)
            return false;
        if (produced == unitType)
            return true;
    }
    return false;
}

bool Produces(const THouse& h, std::uint16_t unitType)
{
    return Produces(h.Type(), unitType);
}

// The building type that produces a unit type: the first of the nation's types that lists it;
// -1 when none does.
std::int32_t ProducerType(std::uint8_t player, std::uint16_t unitType)
{
    for (std::uint16_t t = 0; t < NationHouseTypes(player); ++t)
        if (Produces(HouseType(Nation(player), t), unitType))
            return t;
    return -1;
}

// Whether the recorded value of a resource went up (or down) between the last two statistics
// samples; with fewer than two samples neither holds.
bool Grew(std::uint8_t player, std::uint8_t resource)
{
    return ResourceGrewSinceSample(player, resource);
}
bool Fell(std::uint8_t player, std::uint8_t resource)
{
    return ResourceFellSinceSample(player, resource);
}

bool DemandExceedsSupply(std::uint8_t p)
{
    // A scale of 0 counts as 1, which keeps the division defined. With supply 100 at scale 1 and
    // demand 150, a demand scale of 0 compares 100 < 150 and holds; a demand scale of 2 compares
    // 100 < 75 and does not.
    const float scale = g_PowerDemandScale[p] != 0.0f ? g_PowerDemandScale[p] : 1.0f;
    return g_PowerSupply[p] * g_PowerSupplyScale[p] < g_PowerDemand[p] / scale;
}

// The base point moves once the old area is worked out: a step aside first, else elsewhere.
void MoveBase(std::uint8_t player)
{
    if (!ChooseNewBase(player, 0))
        ChooseNewBase(player, 1);
}

// Pays one unit and makes it the building's endless production.
void QueueEndless(std::uint8_t player, std::uint16_t index, std::uint16_t type)
{
    THouse* h = HouseAt(g_pHouse[player], index);
    // Payment comes last in the test, so nothing is taken for a building that is gone or cannot
    // produce the type. From here on the unit is paid for, and a refusal by the queue has to give
    // the price back.
    if (h == nullptr || !Produces(*h, type) || !PayForUnit(player, type))
        return;
    if (!AddUnitToHouseQueue(player, index, type, 1))
        RefundUnit(player, type);
}

} // namespace

std::uint8_t ClampHardLevel(int level)
{
    return static_cast<std::uint8_t>(std::clamp(level, 0, static_cast<int>(AI_MAX_HARD_LEVEL)));
}

// The harder the level, the smaller the divisor and the likelier the rule. A base of 6553 becomes
// 1638 at level 0, 2184 at level 1, 3276 at level 2 and stays 6553 at level 3. The level is
// clamped before it enters the divisor.
std::int32_t RuleChance(std::int32_t base, int hardLevel)
{
    return static_cast<std::int32_t>(base / (4 - ClampHardLevel(hardLevel)));
}

// ---- the base planner --------------------------------------------------------------------------

TStrategAI::TStrategAI(std::uint8_t setupByte) : SetupByte(setupByte) {}

// Reads the template, rebuilds the wants from nothing and passes the levels the player already
// meets. The wants are rebuilt whether or not the read succeeded; the result tells only about the
// read. Player must be set before the call, because the advance test counts that player's units
// and buildings.
bool TStrategAI::LoadTemplate(const char* name)
{
    const bool ok = Template.LoadTemplateFromBinaryFile(name);
    // Level 0 writes just the types it lists, so wants left from an earlier template would survive
    // without this clearing.
    std::fill(std::begin(WantedUnits), std::end(WantedUnits), 0);
    std::fill(std::begin(WantedHouses), std::end(WantedHouses), 0);
    AccumulateLevelNeeds();
    // Ends by itself: each successful advance raises CurrentLevel by one, and the test fails at
    // LevelCount.
    while (Template.CurrentLevel < Template.LevelCount && TryAdvanceLevel()) {
    }
    return ok;
}

// Called once on entering a level. The wants are running totals over the levels: entering level n
// adds the MAY list of the level just left and the MUST list of the new one. With 5 of a type in
// MUST 0, 3 in MAY 0 and 4 in MUST 1, the want is 5 during level 0 and 12 during level 1. A second
// call for the same level above 0 would count its lists twice.
void TStrategAI::AccumulateLevelNeeds()
{
    const int level = Template.CurrentLevel;
    auto add = [this](const std::vector<TTemplateEntry>& list, bool overwrite) {
        for (const TTemplateEntry& e : list) {
            // Only the low byte of Kind names the sort of entry. Upgrade entries and types beyond
            // the arrays leave the slot null and add nothing.
            std::uint16_t* slot = nullptr;
            if ((e.Kind & 0xFF) == TEMPLATE_UNIT && e.Type < AI_UNIT_TYPES)
                slot = &WantedUnits[e.Type];
            else if ((e.Kind & 0xFF) == TEMPLATE_HOUSE && e.Type < AI_HOUSE_TYPES)
                slot = &WantedHouses[e.Type];
            // In level 0 a type listed twice keeps its last count. Later levels add up, and the
            // sum stops at 65535 instead of wrapping to a small want.
            if (slot != nullptr)
                *slot = overwrite ? e.Count : static_cast<std::uint16_t>(std::min(65535, *slot + e.Count));
        }
    };
    if (level == 0) {
        if (Template.LevelCount > 0)
            add(Template.MustList(0), true);
        return;
    }
    // After the last level CurrentLevel equals LevelCount: this test still lets the final MAY list
    // in, while the one below keeps the missing MUST list from being read.
    if (level - 1 < Template.LevelCount)
        add(Template.MayList(level - 1), false);
    if (level < Template.LevelCount)
        add(Template.MustList(level), false);
}

// An entry is pending when it is both short of its want and affordable now, so the cursor passes
// over what the player cannot pay for. Units and buildings are compared with the running totals,
// not with the entry's own count.
bool TStrategAI::IsEntryPending(const TTemplateEntry& e) const
{
    const std::uint8_t p = PlayerIndex();
    switch (e.Kind & 0xFF) {
    case TEMPLATE_UNIT:
        return e.Type < AI_UNIT_TYPES && CanAffordUnit(p, e.Type) && Units(p, e.Type) < WantedUnits[e.Type];
    case TEMPLATE_HOUSE:
        return e.Type < AI_HOUSE_TYPES && CanAffordHouse(p, e.Type) && Standing(p, e.Type) < WantedHouses[e.Type];
    // An upgrade entry has type 0 and carries the upgrade's index in Count.
    case TEMPLATE_UPGRADE:
        return e.Type == 0 && e.Count != 0 && e.Count < SCIENCE_UPGRADES && AcademyCanUpgrade(p, e.Count);
    default:
        return false;
    }
}

// Moves to the next level once the units and buildings in the MUST list reach their wants. MAY
// entries and upgrades do not hold a level back. Buildings are counted with Standing, so a level
// can be passed while its last building is still a site.
bool TStrategAI::TryAdvanceLevel()
{
    if (Template.CurrentLevel >= Template.LevelCount)
        return false;
    const std::uint8_t p = PlayerIndex();
    for (const TTemplateEntry& e : Template.MustList(Template.CurrentLevel)) {
        if ((e.Kind & 0xFF) == TEMPLATE_UNIT && e.Type < AI_UNIT_TYPES && Units(p, e.Type) < WantedUnits[e.Type])
            return false;
        if ((e.Kind & 0xFF) == TEMPLATE_HOUSE && e.Type < AI_HOUSE_TYPES && Standing(p, e.Type) < WantedHouses[e.Type])
            return false;
    }
    // The cursor belongs to the old list and may lie beyond the end of the new one. The needs are
    // added after the increment because AccumulateLevelNeeds goes by CurrentLevel.
    Template.Cursor = 0;
    ++Template.CurrentLevel;
    AccumulateLevelNeeds();
    return true;
}

// Works on one MUST entry a step, the one under the cursor, then moves the cursor to the next
// pending entry. An entry that cannot be met now does not block the rest of the list.
void TStrategAI::WorkCurrentLevel()
{
    if (Template.CurrentLevel >= Template.LevelCount)
        return;
    const std::vector<TTemplateEntry>& must = Template.MustList(Template.CurrentLevel);
    // A level without MUST entries has nothing to work on; the advance test passes it.
    if (must.empty())
        return;
    const std::uint8_t p = PlayerIndex();
    if (Template.Cursor >= must.size())
        Template.Cursor = 0;
    const TTemplateEntry e = must[Template.Cursor];
    if (IsEntryPending(e)) {
        if ((e.Kind & 0xFF) == TEMPLATE_UNIT) {
            // Type 0 is ordered whatever the stock; the other unit types wait until this reserve
            // of food, gold and iron is there.
            const bool stocked = Have(p, RESOURCE_FOOD) >= 1000.0 && Have(p, RESOURCE_GOLD) >= 100.0 &&
                                 Have(p, RESOURCE_IRON) >= 100.0;
            if (e.Type == 0 || stocked) {
                if (Units(p, e.Type) < static_cast<std::uint32_t>(WantedUnits[e.Type]) + 5)
                    OrderUnitBatch5(e.Type, 10);
                else
                    OrderUnit(e.Type, 10);
            }
        } else if ((e.Kind & 0xFF) == TEMPLATE_HOUSE) {
            // In winter the farm want drops to 0, which also lets the advance test pass a farm
            // entry. It stays 0 after winter until a later level's list adds farms again or a
            // stored state is loaded.
            if (Winter())
                WantedHouses[kFarm] = 0;
            // Tested again although the entry was pending, since the line above may just have
            // taken away the farm want.
            if (Standing(p, e.Type) < WantedHouses[e.Type])
                BuildHouse(p, e.Type);
        }
    }
    const std::uint16_t start = Template.Cursor;
    // Stops at the next pending entry or after one full round. With three entries, the cursor at 2
    // and entry 0 not pending, it tries 0 and then rests on 1. With a single entry it comes back
    // to the start at once.
    do {
        Template.Cursor = static_cast<std::uint16_t>((Template.Cursor + 1) % must.size());
    } while (Template.Cursor != start && !IsEntryPending(must[Template.Cursor]));
}

// Works on the wants of the levels so far, MAY entries of passed levels included. It orders units
// of at most one type and places at most one building a step, then runs research and the rule
// cascade.
void TStrategAI::FillShortfalls()
{
    const std::uint8_t p = PlayerIndex();
    for (std::uint16_t t = 0; t < NationUnitTypes(p); ++t)
        if (Units(p, t) < WantedUnits[t] && CanAffordUnit(p, t)) {
            // The loop ends at the first type that is short and affordable, whatever OrderUnit
            // answers, so a lower type number goes first.
            OrderUnit(t, 10);
            break;
        }
    // True only when BuildHouse took the order. A building that finds no place therefore does not
    // use up the step, and the next type gets its try.
    auto want = [&](std::uint16_t t) {
        return Standing(p, t) < WantedHouses[t] && CanAffordHouse(p, t) && BuildHouse(p, t);
    };
    // The town hall comes first and the dwelling second; the other types follow in ascending order
    // only when neither of these was placed.
    if (!want(kTownHall) && !want(kDwelling))
        for (std::uint16_t t = 0; t < NationHouseTypes(p); ++t)
            if (want(t))
                break;
    ResearchStep();
    Think();
}

namespace {

// The workers on their way to a site of the player's or labouring on it, and those a walk off a
// footprint took away from it for a while.
int SiteBuilders(std::uint8_t player, std::uint16_t index)
{
    // The player's record is used below without a test; AIStep returns before TendSites when there
    // is none.
    const std::uint16_t code = PlayerHouseCode(player, index);
    // On its way a worker names the site by its map code, labouring by its index.
    const auto names = [&](std::uint16_t object) { return object == code || object == index; };
    int n = 0;
    for (const TUnit* u = Record(player)->FirstUnit; u != nullptr; u = u->m_pNext) {
        if (u->Dead != 0 || u->Basic == nullptr || u->Basic->m_Kind != UNIT_KIND_WORKER)
            continue;
        // The second form catches a worker busy with something else whose saved order leads back
        // to the site. Without it such a site would look abandoned and draw another worker.
        if (u->Work == WORK_GO_TO_OBJECT && names(u->WorkObject))
            ++n;
        else if (u->Work != UNIT_NO_WORK && u->HasSavedOrder != 0 && u->SavedWork == WORK_GO_TO_OBJECT &&
                 names(u->SavedWorkObject))
            ++n;
    }
    return n;
}

} // namespace

// Runs first in the step, so idle workers go to sites already ordered before new buildings are
// placed. It serves one site a step.
void TStrategAI::TendSites()
{
    const std::uint8_t p = PlayerIndex();
    const bool hall = HasFinished(p, kTownHall);
    bool anyHall = hall;
    // The first site nobody builds gets the idle workers nearest to it: a site is ordered once and
    // counts as standing, so one whose builders were drawn into a fight or fell would wait for
    // good, and so would a site the map gave. Without a finished town hall nothing else can be built
    // or trained before it stands, so its site gets a few.
    std::uint16_t site = HOUSE_NONE;
    int wanted = 0;
    // The walk goes to the end even after a site is found, because anyHall must take in every
    // standing building.
    ForEachHouse(p, [&](THouse& h, std::uint16_t i) {
        anyHall = anyHall || h.HouseType == kTownHall;
        // The first site short of builders is kept, with one exception: while no town hall is
        // finished, a town hall site replaces an earlier choice. With an unattended dwelling site
        // at index 3 and a hall site with one builder at index 7, index 3 is chosen first with 1
        // wanted, then replaced by 7 with 4 - 1 = 3 wanted.
        if (h.IsFinished() || (site != HOUSE_NONE && (hall || h.HouseType != kTownHall)))
            return true;
        const int builders = SiteBuilders(p, i);
        const int want = !hall && h.HouseType == kTownHall ? 4 : 1;
        if (builders < want) {
            site = i;
            wanted = want - builders;
        }
        return true;
    });
    if (!anyHall) {
        // None at all: with a worker to put it up, the wants have one before anything else (the
        // shortfalls try it first). An army without workers is left to its war.
        for (const TUnit* u = Record(p)->FirstUnit; u != nullptr; u = u->m_pNext)
            if (u->Dead == 0 && u->Basic != nullptr && u->Basic->m_Kind == UNIT_KIND_WORKER) {
                WantedHouses[kTownHall] = std::max<std::uint16_t>(WantedHouses[kTownHall], 1);
                break;
            }
    }
    if (site == HOUSE_NONE)
        return;
    const THouse& h = g_pHouse[p][site];
    for (; wanted > 0; --wanted) {
        // The search runs anew for each builder. The loop gives up when the nearest worker has
        // other work, and also when a worker is still idle after the order, since the next search
        // could return that same worker.
        TUnit* worker = FindNearestWorker(h.X, h.Y, p);
        if (worker == nullptr || worker->Work != UNIT_NO_WORK)
            return;
        OrderWorkerToBuild(worker, site);
        if (worker->Work == UNIT_NO_WORK)
            return;
    }
}

// One step of the planner. Sites are tended first, then the template's current level is worked and
// tested, then the shortfalls are filled, which includes research and the rule cascade, and last a
// building may get a guard. Without a player record nothing runs, and the methods called from here
// rely on that.
void TStrategAI::AIStep()
{
    const std::uint8_t p = PlayerIndex();
    const TStrateg* record = Record(p);
    if (record == nullptr)
        return;
    TendSites();
    if (record->GroupManager && record->GroupManager->WarTemplate == 5) {
        const std::uint32_t ports = Houses(p, 22);
        // With no building of type 22 one is ordered every step; with one or two, about one step
        // in ten orders another; from three on none. The draw is taken first in all these cases.
        if ((RandomDraw() % 10 == 1 || ports == 0) && ports < 3)
            BuildHouse(p, 22);
    }
    if (Template.CurrentLevel < Template.LevelCount) {
        WorkCurrentLevel();
        TryAdvanceLevel();
    }
    FillShortfalls();
    DefendHouses();
}

// In the steps the first draw lets through, collects up to five unprotected buildings from a
// random starting index and has one of them guarded. The bounded list keeps the cost of the
// protection test down for a large base.
void TStrategAI::DefendHouses()
{
    const std::uint8_t p = PlayerIndex();
    const TStrateg* record = Record(p);
    if (RandomDraw() > 6000 || record == nullptr || !record->GroupManager || g_pHouse[p] == nullptr)
        return;
    const std::uint16_t count = NumHouse[p];
    std::uint16_t start = 0;
    if (count > 5) {
        // Spreads the attention over the whole array. With 12 buildings a remainder of 9 starts
        // the search at 4, while a remainder of 3 is left as it is.
        start = static_cast<std::uint16_t>(RandomDraw() % count);
        if (start >= 5)
            start = static_cast<std::uint16_t>(start - 5);
    }
    THouse* found[5] = {};
    int n = 0;
    for (std::uint16_t i = start; i < count && n < 5; ++i) {
        THouse& h = g_pHouse[p][i];
        if (h.TypeRecord != nullptr && h.Destroyed == 0 && IsHouseUnprotected(&h))
            found[n++] = &h;
    }
    // The test also keeps the remainder below from dividing by zero.
    if (n > 0)
        GuardHouse(found[RandomDraw() % n]);
}

// Looks only at finished buildings of the first type that lists the unit. The limit is exclusive:
// with limit 10 a queue of 9 qualifies and one of 10 does not. Equal queues go to the lower index.
// Null means no building can take the order.
THouse* TStrategAI::ShortestQueue(std::uint16_t type, std::uint16_t limit) const
{
    const std::uint8_t p = PlayerIndex();
    const std::int32_t producer = Record(p) != nullptr && type < NationUnitTypes(p) ? ProducerType(p, type) : -1;
    if (producer < 0)
        return nullptr;
    THouse* best = nullptr;
    ForEachHouse(p, [&](THouse& h, std::uint16_t) {
        if (h.HouseType == producer && h.IsFinished() && h.QueueCount < limit &&
            (best == nullptr || h.QueueCount < best->QueueCount))
            best = &h;
        return true;
    });
    return best;
}

// Common path of the three order methods: the advisor option, the shortest queue, the price, then
// payment and queueing one unit at a time. True means at least one unit was queued, not the whole
// batch.
bool TStrategAI::OrderBatch(std::uint16_t type, std::uint16_t limit, int batch)
{
    const std::uint8_t p = PlayerIndex();
    if (!Advisor(p, type == 0 ? 1 : 2))
        return false;
    // The limit is tested once, before the batch. A queue of 9 under limit 10 may therefore grow
    // to 59 with a batch of 50.
    THouse* h = ShortestQueue(type, limit);
    if (h == nullptr)
        return false;
    // Batches of 5 and 50 are started only when affordable as a whole. A single unit needs no such
    // test, as PayForUnit decides it.
    if (batch == 5 && !CanAffordUnitsBatch5(p, type))
        return false;
    if (batch == 50 && !CanAffordUnitsBatch50(p, type))
        return false;
    int paid = 0;
    while (paid < batch && PayForUnit(p, type))
        ++paid;
    const std::uint16_t index = static_cast<std::uint16_t>(h - g_pHouse[p]);
    int queued = 0;
    for (; queued < paid; ++queued)
        if (!AddUnitToHouseQueue(p, index, type, 0))
            break;
    // Gives back what was paid for but not queued: with 5 paid and 3 accepted, two refunds follow.
    for (int k = queued; k < paid; ++k)
        RefundUnit(p, type);
    return queued > 0;
}

bool TStrategAI::OrderUnit(std::uint16_t type, std::uint16_t limit)
{
    return OrderBatch(type, limit, 1);
}

bool TStrategAI::OrderUnitBatch5(std::uint16_t type, std::uint16_t limit)
{
    return OrderBatch(type, limit, 5);
}

bool TStrategAI::OrderUnitBatch50(std::uint16_t type, std::uint16_t limit)
{
    return OrderBatch(type, limit, 50);
}

// Orders up to n units at one given building and returns how many were queued. It pays and queues
// in turn, so a refusal costs one refund. Neither the advisor option nor a queue limit is tested
// here; FillBarracks tests the option before it calls.
int TStrategAI::OrderUnitsAt(THouse* house, std::uint16_t type, int n)
{
    const std::uint8_t p = PlayerIndex();
    // The owner test comes before the subtraction below, which is meaningful only for a building
    // in this player's own array.
    if (house == nullptr || g_pHouse[p] == nullptr || house->Owner != p || !Produces(*house, type))
        return 0;
    const std::uint16_t index = static_cast<std::uint16_t>(house - g_pHouse[p]);
    int ordered = 0;
    for (; ordered < n; ++ordered) {
        if (!PayForUnit(p, type))
            break;
        if (!AddUnitToHouseQueue(p, index, type, 0)) {
            RefundUnit(p, type);
            break;
        }
    }
    return ordered;
}

// The first chance is for farms, the second for a unit of type 0. The rules are independent, so
// one call can order two farms and a unit. In winter none of them orders anything.
void TStrategAI::FarmsAndWorkers(std::int32_t a, std::int32_t b)
{
    const std::uint8_t p = PlayerIndex();
    // Allows one farm more than the population divided by 200: at 450 the quotient is 2, so a
    // third farm may still be ordered. The lower bound of 0 keeps a negative population from
    // turning into a huge unsigned number.
    if (!Winter() && Chance(a) && Houses(p, kFarm) <= static_cast<std::uint32_t>(std::max(0, GetPopulation(p)) / 200))
        BuildHouse(p, kFarm);
    if (!Winter() && Fell(p, RESOURCE_FOOD) && g_FrameCounter > 3000 && Chance(a))
        BuildHouse(p, kFarm);
    if (Chance(b) && !Winter())
        OrderUnit(0, 10);
}

// The first chance is for a dwelling, the second for a town hall, which gets its draw only when
// the dwelling's fails. The leading argument is not read. Both conditions can hold in one call and
// then order twice.
void TStrategAI::Housing(int, std::int32_t a, std::int32_t b)
{
    const std::uint8_t p = PlayerIndex();
    if (g_FrameCounter < 5000)
        return;
    auto build = [&] {
        if (Chance(a))
            BuildHouse(p, kDwelling);
        else if (Chance(b))
            BuildHouse(p, kTownHall);
    };
    // Acts while fewer than 1000 places are free, or exactly 1000: a population of 4200 under a
    // cap of 5000 gives 5000 <= 5200.
    if (GetPopulationCap(p) <= GetPopulation(p) + 1000)
        build();
    // Keeps housing in step with the barracks. Three dwellings and one town hall give 1 + 2 = 3,
    // so the fourth barracks makes the condition hold.
    if (Chance(20000) && Houses(p, kBarracks) > Houses(p, kDwelling) / 2 + 2 * Houses(p, kTownHall))
        build();
}

// Orders one building at most. Each draw is taken only after the ones before it failed, so a type
// further down is less likely than its own number suggests.
void TStrategAI::BuildExtractors()
{
    const std::uint8_t p = PlayerIndex();
    if (!Advisor(p, 0))
        return;
    if (Chance(7000))
        BuildHouse(p, 11);
    else if (Chance(7000))
        BuildHouse(p, 10);
    else if (Chance(7000))
        BuildHouse(p, 13);
    else if (Chance(10000))
        BuildHouse(p, 12);
}

// An affordable building is ordered at once. Otherwise the first missing prerequisite is ordered
// and the call ends, so a chain of prerequisites grows over several calls. With none missing, the
// costs become the trade minimums and the order is tried again.
bool TStrategAI::BuildWithPrerequisites(std::uint16_t type)
{
    const std::uint8_t p = PlayerIndex();
    if (Record(p) == nullptr || type >= NationHouseTypes(p))
        return false;
    if (CanAffordHouse(p, type)) {
        // True here means the building was affordable, even if BuildHouse found no place for it.
        BuildHouse(p, type);
        return true;
    }
    const THouseType& t = HouseType(Nation(p), type);
    for (std::uint16_t required : t.m_RequiredHouses) {
        if (required == HOUSE_LIST_END)
            break;
        if (required < kHouseTypeCountTypes && Houses(p, required) == 0) {
            if (!HasFinished(p, required))
                BuildHouse(p, required);
            return false;
        }
    }
    // Costs run food, wood, iron, gold, oil; the trade minimums food, gold, iron, wood, oil.
    TradeResources(p, t.m_Costs[0], t.m_Costs[3], t.m_Costs[2], t.m_Costs[1], t.m_Costs[4]);
    // TradeResources makes one exchange at most, so an expensive building may need several calls
    // before this holds.
    return CanAffordHouse(p, type) && BuildHouse(p, type);
}

void TStrategAI::FillBarracks(int hardLevel)
{
    const std::uint8_t p = PlayerIndex();
    const TStrateg* record = Record(p);
    if ((hardLevel != 2 && hardLevel != 3) || record == nullptr || !Advisor(p, 2))
        return;
    // With 5000 of both wood and food the barracks are always filled and no draw is taken; below
    // that the draw decides.
    if (!(Have(p, RESOURCE_WOOD) >= 5000.0 && Have(p, RESOURCE_FOOD) >= 5000.0) && !Chance(12768))
        return;
    const bool computer = record->Kind == PLAYER_KIND_COMPUTER;
    for (std::uint16_t i = 0; i < NumHouse[p]; ++i) {
        THouse& h = g_pHouse[p][i];
        if (h.TypeRecord == nullptr || h.Destroyed != 0 || h.HouseType != kBarracks || !h.IsFinished())
            continue;
        // Busy barracks are passed over. A computer player now and then adds to one all the same,
        // which other players with this option never see.
        if (h.QueueCount != 0 && !(computer && Chance(4000)))
            continue;
        std::int32_t type = -1;
        if (hardLevel == 2) {
            type = Have(p, RESOURCE_GOLD) > 3000.0 && Chance(3000) ? 5 : 2;
        } else if (Grew(p, RESOURCE_GOLD)) {
            // The draws run one after the other, so type 3 is tried only when 5 failed and 6 only
            // when both did. If all three fail this barracks gets nothing.
            type = Chance(3000) ? 5 : Chance(3000) ? 3 : Chance(3000) ? 6 : -1;
        } else if (Grew(p, RESOURCE_IRON)) {
            type = 2;
        }
        if (type < 0)
            continue;
        // A computer player's unit becomes endless production. Another player, served through the
        // advisor option, gets a finite order: six of type 2 or one of the other types.
        if (computer)
            QueueEndless(p, i, static_cast<std::uint16_t>(type));
        else
            OrderUnitsAt(&h, static_cast<std::uint16_t>(type), type == 2 ? 6 : 1);
    }
}

// Takes the first finished academy with nothing running and tries up to four research rules on it.
// Players other than the computer are served too, as far as their advisor option allows it.
void TStrategAI::ResearchStep()
{
    const std::uint8_t p = PlayerIndex();
    if (Record(p) == nullptr || !Advisor(p, 3))
        return;
    THouse* academy = nullptr;
    ForEachHouse(p, [&](THouse& h, std::uint16_t) {
        // The id of the last research stays on the academy once it is done; only the running
        // flag tells a busy academy.
        if (h.HouseType == kAcademy && h.IsFinished() && h.UpgradeRunning == 0)
            academy = &h;
        return academy == nullptr;
    });
    if (academy == nullptr)
        return;
    // The order of the list is the priority: the first upgrade the academy can start is started,
    // and the rest wait for a later step.
    auto first = [&](std::initializer_list<int> indices) {
        for (int index : indices)
            if (AcademyCanUpgrade(p, index)) {
                AcademyStartUpgrade(academy, index);
                return;
            }
    };
    if (Chance(3000) && Fell(p, RESOURCE_FOOD))
        first({0, 1, 2, 6, 7});
    if (Chance(3000) && Fell(p, RESOURCE_GOLD))
        first({10, 11});
    if (Chance(3000) && Fell(p, RESOURCE_IRON))
        first({10, 11});
    if (Chance(50))
        first({4, 5, 6});
}

// ---- the state blocks --------------------------------------------------------------------------

namespace {

// Logs the reason and returns false, so a loader can refuse and leave in one statement.
bool Refuse(const char* what)
{
    ReportError2("Computer player: the stored state is refused: ", what);
    return false;
}

} // namespace

// The order and widths here are the format LoadState reads, so both must change together. Each
// level is written as its MUST list followed by its MAY list. The home point, the far workers and
// the skip counter are not part of this block; SaveBasePoints writes them.
void TStrategAI::SaveState(TOfStreamMemory& out) const
{
    for (std::uint16_t w : WantedUnits)
        out.WriteU16(w);
    for (std::uint16_t w : WantedHouses)
        out.WriteU16(w);
    out.WriteU8(Template.LevelCount);
    out.WriteU8(Template.CurrentLevel);
    out.WriteU16(Template.Cursor);
    for (int l = 0; l < Template.LevelCount; ++l) {
        WriteTemplateList(out, Template.MustList(l));
        WriteTemplateList(out, Template.MayList(l));
    }
    out.WriteI32(TargetX);
    out.WriteI32(TargetY);
    out.WriteU32(SiteHalfSize);
    out.WriteU32(FailedSites);
    out.WriteU32(static_cast<std::uint32_t>(ShoreX.size()));
    // The length is written once, from ShoreX, so both lists must have the same length.
    for (std::size_t i = 0; i < ShoreX.size(); ++i) {
        out.WriteI32(ShoreX[i]);
        out.WriteI32(ShoreY[i]);
    }
}

// Reads into locals, checks, and assigns only at the end, so a refused state leaves the planner as
// it was.
bool TStrategAI::LoadState(TIfStreamMemory& in)
{
    std::uint16_t units[AI_UNIT_TYPES] = {};
    std::uint16_t houses[AI_HOUSE_TYPES] = {};
    for (std::uint16_t& w : units)
        in.ReadU16(w);
    for (std::uint16_t& w : houses)
        in.ReadU16(w);
    auto templ = std::make_unique<TTemplate>();
    in.ReadU8(templ->LevelCount);
    in.ReadU8(templ->CurrentLevel);
    in.ReadU16(templ->Cursor);
    if (in.Failed())
        return Refuse("cut short");
    // A current level equal to the level count is valid: it means the template has been worked
    // through.
    if (templ->LevelCount > TEMPLATE_MAX_LEVELS || templ->CurrentLevel > templ->LevelCount)
        return Refuse("level out of range");
    for (int l = 0; l < templ->LevelCount; ++l)
        if (!ReadTemplateList(in, templ->Level(l).Must) || !ReadTemplateList(in, templ->Level(l).May))
            return Refuse("template entries");
    // Past the last level there is no MUST list and the count is 0. The cursor must then be 0,
    // which is also the one value accepted for a level with an empty list.
    const std::size_t mustCount =
        templ->CurrentLevel < templ->LevelCount ? templ->MustList(templ->CurrentLevel).size() : 0;
    if (templ->Cursor != 0 && templ->Cursor >= mustCount)
        return Refuse("cursor out of range");
    std::int32_t x = 0, y = 0;
    std::uint32_t half = 0, failed = 0, points = 0;
    in.ReadI32(x);
    in.ReadI32(y);
    in.ReadU32(half);
    in.ReadU32(failed);
    in.ReadU32(points);
    if (in.Failed())
        return Refuse("cut short");
    // When x holds the unset mark the planner has no base point, and y is not tested either.
    if (x != STRATEG_AI_UNSET && (x < 0 || x > static_cast<std::int32_t>(MAP_MAX_WIDTH) || y < 0 ||
                                  y > static_cast<std::int32_t>(MAP_MAX_CELLS)))
        return Refuse("base point out of range");
    if (half > MAP_MAX_WIDTH)
        return Refuse("site search out of range");
    // Tested before the lists are allocated. Each point takes 8 bytes, so 100 points need 800
    // bytes left in the stream; the product is formed in 64 bits and cannot overflow.
    if (points > kMaxStoredPoints || static_cast<std::int64_t>(points) * 8 > in.Remaining())
        return Refuse("shore points");
    std::vector<std::int32_t> sx(points), sy(points);
    for (std::uint32_t i = 0; i < points; ++i) {
        in.ReadI32(sx[i]);
        in.ReadI32(sy[i]);
    }
    if (in.Failed())
        return Refuse("cut short");
    std::copy(std::begin(units), std::end(units), std::begin(WantedUnits));
    std::copy(std::begin(houses), std::end(houses), std::begin(WantedHouses));
    Template = std::move(*templ);
    TargetX = x;
    TargetY = y;
    SiteHalfSize = half;
    FailedSites = failed;
    ShoreX = std::move(sx);
    ShoreY = std::move(sy);
    return true;
}

// The skip counter takes the first 4 of the reserved bytes and zeros fill the rest, so the block
// keeps its fixed size. LoadComputerPlayers relies on that size when it passes over the block of a
// player without a planner.
void TStrategAI::SaveBasePoints(TOfStreamMemory& out) const
{
    out.WriteI32(HomeX);
    out.WriteI32(HomeY);
    out.WriteU32(FarWorkers);
    out.WriteU32(ThinkSkips());
    const std::uint8_t zeros[AI_BASE_POINTS_RESERVED - 4] = {};
    out.Write(zeros, AI_BASE_POINTS_RESERVED - 4);
}

bool TStrategAI::LoadBasePoints(TIfStreamMemory& in)
{
    std::int32_t x = 0, y = 0;
    std::uint32_t far = 0;
    std::uint32_t skips = 0;
    in.ReadI32(x);
    in.ReadI32(y);
    in.ReadU32(far);
    in.ReadU32(skips);
    // Four of the reserved bytes were read as the skip counter, so this many must still follow.
    // The members are set only after both tests, which leaves them untouched on a refusal.
    if (in.Failed() || in.Remaining() < AI_BASE_POINTS_RESERVED - 4)
        return Refuse("base points cut short");
    // A save from before the counter was kept holds 0 there: the planner thinks at once.
    if (skips > AI_MAX_SKIP_COUNTER)
        return Refuse("base points: a skip counter no planner sets");
    in.Seek(in.Pos() + AI_BASE_POINTS_RESERVED - 4);
    HomeX = x;
    HomeY = y;
    FarWorkers = far;
    SetThinkSkips(skips);
    return true;
}

// The two barracks indexes follow the base block, with -1 for none. LoadState expects them there.
void TComputerStrategAI::SaveState(TOfStreamMemory& out) const
{
    TStrategAI::SaveState(out);
    out.WriteI32(FirstBarracks);
    out.WriteI32(SecondBarracks);
}

bool TComputerStrategAI::LoadState(TIfStreamMemory& in)
{
    // The base block is taken only with the derived words behind it, so a refused block leaves
    // the planner whole.
    TComputerStrategAI probe;
    probe.Player = Player;
    if (!probe.TStrategAI::LoadState(in))
        return false;
    std::int32_t first = -1, second = -1;
    in.ReadI32(first);
    in.ReadI32(second);
    if (in.Failed())
        return Refuse("barracks cut short");
    // Only the lower bound is tested. An index that no longer fits is harmless, since
    // KeepBarracksBusy checks it against the building records before use and picks another.
    if (first < -1 || second < -1)
        return Refuse("barracks index");
    std::copy(std::begin(probe.WantedUnits), std::end(probe.WantedUnits), std::begin(WantedUnits));
    std::copy(std::begin(probe.WantedHouses), std::end(probe.WantedHouses), std::begin(WantedHouses));
    Template = std::move(probe.Template);
    TargetX = probe.TargetX;
    TargetY = probe.TargetY;
    SiteHalfSize = probe.SiteHalfSize;
    FailedSites = probe.FailedSites;
    ShoreX = std::move(probe.ShoreX);
    ShoreY = std::move(probe.ShoreY);
    FirstBarracks = first;
    SecondBarracks = second;
    // The counter is stored with the base points, not in this block. A stored counter survives
    // only if LoadBasePoints runs after this method.
    SkipCounter = 0;
    return true;
}

// ---- the rule cascade --------------------------------------------------------------------------

void TComputerStrategAI::Think()
{
    // A counter of 5, as ThinkExpert sets it, makes the next five calls return here; the sixth
    // runs the rules again.
    if (SkipCounter != 0) {
        --SkipCounter;
        return;
    }
    const std::uint8_t p = PlayerIndex();
    const TStrateg* record = Record(p);
    if (record == nullptr || !record->GroupManager)
        return;
    const std::uint8_t war = record->GroupManager->WarTemplate;
    const int h = ClampHardLevel(record->GroupManager->HardLevel);
    // Read once, so the gold rules below compare the amount from before this step's orders. The
    // test for great wealth further down reads the resources afresh.
    const double gold = Have(p, RESOURCE_GOLD);
    auto c = [h](std::int32_t base) { return RuleChance(base, h); };

    // Stands ahead of the war template branches, so it holds for templates 4 and 5 too: a player
    // short of wood and without building type 10 gets one, along with a first type 12 and a first
    // market.
    if (Have(p, RESOURCE_WOOD) < 1000.0 && Houses(p, 10) == 0) {
        if (Houses(p, 12) == 0)
            BuildHouse(p, 12);
        BuildHouse(p, 10);
        if (Houses(p, kMarket) == 0)
            BuildHouse(p, kMarket);
    }
    // Templates 4 and 5 have rule sets of their own that replace the rest of the cascade,
    // ThinkExpert included.
    if (war == 4) {
        ThinkTemplate4(h);
        return;
    }
    if (war == 5) {
        ThinkTemplate5(h);
        return;
    }
    const std::int32_t population = std::max(0, GetPopulation(p));

    if (Houses(p, kBarracks) < 5 && Chance(c(6553)))
        BuildHouse(p, kBarracks);
    if (Units(p, 2) < 100)
        OrderUnitBatch5(2, 20);
    {
        // One more barracks than the population divided by this number may stand. At level 3 after
        // frame 6000 a population of 450 gives 4, so a fifth can be ordered. All barracks must be
        // busy and none under construction, which keeps one shortage from starting several sites.
        const std::int32_t per = h == 3 ? (g_FrameCounter < 6000 ? 50 : 100) : 150;
        if (!HasIdle(p, kBarracks) && Houses(p, kBarracks) <= static_cast<std::uint32_t>(population / per) &&
            Chance(c(10922)) && !UnderConstruction(p, kBarracks))
            BuildHouse(p, kBarracks);
    }
    FarmsAndWorkers(c(819), c(10922));
    if (Chance(c(819)) && Houses(p, 23) <= 2)
        BuildHouse(p, 23);
    if (!Winter() && Chance(c(3276)))
        OrderUnit(0, 10);
    Housing(h, c(6553), c(3276));
    if (Chance(c(10922)))
        OrderUnitBatch5(2, 10);
    if (gold > 6000.0 && Chance(c(6553)))
        OrderUnit(5, 10);
    if (gold > 5000.0 && Houses(p, 16) > 0 && Chance(c(3276)))
        OrderUnitBatch5(14, 10);
    if (gold > 3000.0 && Houses(p, 16) > 0 && Chance(c(1638)))
        OrderUnit(6, 5);
    if (gold > 5000.0 && Chance(c(3276)))
        OrderUnit(3, 10);
    if (Chance(c(3276)))
        OrderUnitBatch5(4, 10);
    if (gold > 6000.0 && Chance(c(3276)))
        OrderUnit(16, 10);
    // Entries are base, unit type and queue limit. The bases go in unscaled, because OrderByChance
    // applies the hard level; passing them through c() would scale them twice.
    OrderByChance(h, {{819, 10, 2}, {819, 9, 2}, {819, 8, 2}, {819, 7, 2}, {205, 11, 1}, {205, 12, 1}, {410, 13, 1}});
    if (Have(p, RESOURCE_GOLD) > 120000.0 && Have(p, RESOURCE_FOOD) > 200000.0) {
        if (!HasIdle(p, kBarracks) && Chance(c(1638)))
            BuildHouse(p, kBarracks);
        if (Chance(c(205)))
            BuildHouse(p, 24);
        if (Chance(c(3276)))
            BuildHouse(p, kDwelling);
        if (Chance(c(410)))
            BuildHouse(p, kTownHall);
        if (Chance(c(819)))
            BuildHouse(p, 23);
        if (Chance(c(205)))
            BuildHouse(p, 16);
        if (Chance(c(10922)))
            OrderUnitBatch50(2, 10);
        if (Chance(c(10922)))
            OrderUnitBatch5(14, 10);
        for (std::uint16_t t : {5, 6, 22, 21})
            if (Chance(c(3276)))
                OrderUnitBatch5(t, 10);
        if (Chance(c(6553)))
            OrderUnitBatch5(4, 51);
        if (Chance(c(6553)))
            OrderUnitBatch5(16, 51);
        OrderByChance(h, {{819, 11, 2}, {819, 12, 2}, {1638, 13, 2}});
        const std::uint32_t planes = Units(p, 11) + Units(p, 12) + Units(p, 13) + Units(p, 24);
        // One building of type 19 for every five of these units, plus one, up to five in all.
        // Twelve units give 12 / 5 + 1 = 3, so a third is ordered while two stand. The rule for
        // type 20 below works the same way.
        if (Houses(p, 19) < 5 && Houses(p, 19) < planes / 5 + 1)
            BuildHouse(p, 19);
        OrderByChance(h, {{1638, 10, 2}, {3276, 9, 2}, {3276, 8, 2}, {1638, 7, 2}});
        const std::uint32_t foot = Units(p, 7) + Units(p, 8) + Units(p, 9) + Units(p, 10);
        if (Houses(p, 20) < 5 && Houses(p, 20) < foot / 5 + 1)
            BuildHouse(p, 20);
    }
    // The hard level doubles as the trade mode. Levels 1 to 3 have minimums of their own and level
    // 0 falls to the default ones.
    TradePolicy(p, h);
    // Waits until even twice the supply is below the demand: supply 40 against demand 100 compares
    // 80 < 100 and takes the draw, supply 50 does not. ThinkExpert uses the plain comparison and
    // so acts earlier.
    if (2.0f * g_PowerSupply[p] * g_PowerSupplyScale[p] <
            g_PowerDemand[p] / (g_PowerDemandScale[p] != 0.0f ? g_PowerDemandScale[p] : 1.0f) &&
        Chance(3000))
        BuildHouse(p, kPowerPlant);
    if (Chance(c(8192)))
        BuildExtractors();
    ThinkExpert(h);
    FillBarracks(h);
}

// Each entry gets its own draw, so one call can order several types or none.
void TComputerStrategAI::OrderByChance(int hardLevel, std::initializer_list<TChanceOrder> orders)
{
    for (const TChanceOrder& o : orders)
        if (Chance(RuleChance(o.base, hardLevel)))
            OrderUnit(o.type, o.limit);
}

// Raises the wants to stay ahead of every living player who is not a computer. Against rivals with
// 3 and 6 barracks the want becomes 7 and then 10. Wants are never lowered here, even when a rival
// loses buildings. The buildings themselves come from FillShortfalls in later steps, since its
// building loop has already run when Think is called.
void TComputerStrategAI::KeepPace()
{
    if (g_FrameCounter < 5000 || !Chance(2001))
        return;
    for (std::uint8_t q = 0; q < g_wNumPlayer && q < 8; ++q) {
        const TStrateg* other = g_Strateg[q];
        if (other == nullptr || other->Dead != 0 || other->Kind == PLAYER_KIND_COMPUTER)
            continue;
        auto atLeast = [&](std::uint16_t type, std::uint32_t value) {
            // The value is capped before the cast, which would otherwise wrap a large count to a
            // small want.
            WantedHouses[type] = static_cast<std::uint16_t>(std::max<std::uint32_t>(WantedHouses[type], std::min(value, 65535u)));
        };
        atLeast(kBarracks, Houses(q, kBarracks) + 4);
        atLeast(16, Houses(q, 16) + 1);
        atLeast(20, Houses(q, 20) + 1);
    }
}

void TComputerStrategAI::KeepBarracksBusy()
{
    const std::uint8_t p = PlayerIndex();
    // The remembered barracks stay while they stand; a lost one is replaced by the next standing.
    auto valid = [p](std::int32_t index) {
        // An index of -1 stands for none. The record is tested in full because the slot may
        // meanwhile hold a destroyed building or one of another type.
        THouse* h = index >= 0 ? HouseAt(g_pHouse[p], static_cast<std::uint32_t>(index)) : nullptr;
        return h != nullptr && index < NumHouse[p] && h->TypeRecord != nullptr && h->Destroyed == 0 &&
               h->HouseType == kBarracks && h->IsFinished();
    };
    // Losing one of the two picks both anew, as the first two finished barracks in ascending
    // order. Equal indexes are refused so that one barracks does not take both roles. With a
    // single barracks the second stays -1 and the search repeats on every call.
    if (!valid(FirstBarracks) || !valid(SecondBarracks) || FirstBarracks == SecondBarracks) {
        std::int32_t found[2] = {-1, -1};
        int n = 0;
        ForEachHouse(p, [&](THouse& h, std::uint16_t i) {
            if (h.HouseType == kBarracks && h.IsFinished())
                found[n++] = i;
            // Ending the walk at two also keeps the index within the array.
            return n < 2;
        });
        FirstBarracks = found[0];
        SecondBarracks = found[1];
    }
    // Tested again because the search above may have found fewer than two. The first barracks gets
    // type 2 up to a long queue; the second gets type 5 under a much shorter limit and only with
    // gold in reserve.
    if (valid(FirstBarracks) && g_pHouse[p][FirstBarracks].QueueCount < 1000)
        QueueEndless(p, static_cast<std::uint16_t>(FirstBarracks), 2);
    if (valid(SecondBarracks) && g_pHouse[p][SecondBarracks].QueueCount < 25 && Have(p, RESOURCE_GOLD) > 3000.0)
        QueueEndless(p, static_cast<std::uint16_t>(SecondBarracks), 5);
    if (!Winter()) {
        std::int32_t halls[2] = {-1, -1};
        int n = 0;
        ForEachHouse(p, [&](THouse& h, std::uint16_t i) {
            if (h.HouseType == kTownHall && h.IsFinished())
                halls[n++] = i;
            return n < 2;
        });
        // One of the first two finished town halls is drawn, so type 0 production spreads over
        // both.
        if (n > 0)
            QueueEndless(p, static_cast<std::uint16_t>(halls[RandomDraw() % n]), 0);
    }
}

// Extra rules for the upper hard levels: level 2 has only the move of the base, level 3 has all
// the rest, and lower levels return without a draw.
void TComputerStrategAI::ThinkExpert(int h)
{
    const std::uint8_t p = PlayerIndex();
    if (h == 2) {
        // Before the base moves on, the area it leaves gets a watchtower and a bunker.
        if (g_FrameCounter >= 25000 && Chance(50)) {
            BuildHouse(p, 21);
            BuildHouse(p, 7);
            MoveBase(p);
        }
        return;
    }
    if (h != 3)
        return;
    // About one step in twenty the planner pauses: this call ends here and the counter makes the
    // next five calls of Think do nothing.
    if (RandomDraw() % 20 == 1) {
        SkipCounter = 5;
        return;
    }
    KeepPace();
    KeepBarracksBusy();
    // Each call looks for the shortest queue again, so the two batches can go to different
    // barracks.
    OrderUnitBatch5(2, 20);
    OrderUnitBatch5(2, 20);
    if (g_FrameCounter >= 25000 && Chance(100))
        MoveBase(p);
    if (Chance(10000))
        BuildWithPrerequisites(RandomDraw() % 2 == 0 ? kAcademy : 5);
    if (Chance(3000))
        BuildWithPrerequisites(16);
    if (Chance(3000))
        BuildWithPrerequisites(24);
    if (Chance(8000))
        BuildWithPrerequisites(7);
    FarmsAndWorkers(10000, 30000);
    if (!Winter() && Houses(p, kFarm) < 3)
        BuildWithPrerequisites(kFarm);
    if (Chance(2000))
        BuildWithPrerequisites(11);
    if (Chance(2000))
        BuildWithPrerequisites(10);
    // No draw guards this rule or the one for types 16, 19 and 20 below, so each of these
    // buildings is pursued in every step that gets here until one is counted.
    if (Houses(p, 14) == 0)
        BuildWithPrerequisites(14);
    if (DemandExceedsSupply(p))
        BuildWithPrerequisites(kPowerPlant);
    for (std::uint16_t t : {16, 19, 20})
        if (Houses(p, t) == 0)
            BuildWithPrerequisites(t);
    if (Houses(p, 16) > 0 && Have(p, RESOURCE_GOLD) > 5000.0)
        for (std::uint16_t t : {22, 21})
            if (Chance(10000))
                OrderUnit(t, 3);
    if (Houses(p, 19) > 0)
        for (std::uint16_t t : {13, 12, 11})
            if (Chance(10000))
                OrderUnit(t, 1);
    if (Houses(p, 20) > 0)
        for (std::uint16_t t : {8, 9, 10})
            if (Chance(10000))
                OrderUnit(t, 1);
    // Counts idle workers outside any group whose speed is above the limit, and stops at ten since
    // more would not change the decision. With fewer than ten, another unit of type 0 is ordered.
    int idle = 0;
    if (const TStrateg* record = Record(p))
        for (const TUnit* u = record->FirstUnit; u != nullptr && idle < 10; u = u->m_pNext)
            if (u->Dead == 0 && u->Basic != nullptr && u->Basic->m_Kind == UNIT_KIND_WORKER && u->Work == UNIT_NO_WORK &&
                u->m_pGroup == nullptr && u->Basic->Speed > 0.5f)
                ++idle;
    if (idle < 10)
        OrderUnit(0, 20);
    Housing(20, 25000, 20000);
    BuildExtractors();
    if (Chance(16384))
        BuildExtractors();
}

// Replaces the general cascade for war template 4 and leans on building type 20 and the unit types
// 7 to 10 counted below. Trading and the barracks still follow the hard level.
void TComputerStrategAI::ThinkTemplate4(int h)
{
    const std::uint8_t p = PlayerIndex();
    auto c = [h](std::int32_t base) { return RuleChance(base, h); };
    if (Units(p, 13) < 10 && Chance(c(1638)))
        OrderUnit(13, 2);
    const std::uint32_t foot = Units(p, 7) + Units(p, 8) + Units(p, 9) + Units(p, 10);
    // Up to four buildings are ordered without condition; up to eight only as the units call for
    // them. With 27 units the quotient gives 27 / 5 + 1 = 6, so the count stops at six.
    if (Houses(p, 20) < 4 || (Houses(p, 20) < 8 && Houses(p, 20) < foot / 5 + 1))
        BuildHouse(p, 20);
    FarmsAndWorkers(c(819), c(10922));
    Housing(h, c(6553), c(3276));
    for (std::uint16_t t : {10, 9, 8})
        if (Chance(c(3276)))
            OrderUnit(t, 2);
    if (Units(p, 7) == 0 && Chance(c(3276)))
        OrderUnit(7, 1);
    TradePolicy(p, h);
    FillBarracks(h);
    if (Houses(p, 19) < 2)
        BuildHouse(p, 19);
    if (Units(p, 2) == 0 && Chance(c(6553)))
        OrderUnitBatch5(2, 10);
    if (Chance(c(8192)))
        BuildExtractors();
}

void TComputerStrategAI::ThinkTemplate5(int h)
{
    const std::uint8_t p = PlayerIndex();
    auto c = [h](std::int32_t base) { return RuleChance(base, h); };
    const std::uint32_t foot = Units(p, 7) + Units(p, 8) + Units(p, 9) + Units(p, 10);
    if (Houses(p, 20) < 3 || (Houses(p, 20) < 5 && Houses(p, 20) < foot / 5 + 1))
        BuildHouse(p, 20);
    FarmsAndWorkers(c(819), c(10922));
    Housing(h, c(6553), c(3276));
    for (std::uint16_t t : {10, 9, 8})
        if (Chance(c(3276)))
            OrderUnit(t, 2);
    if (Units(p, 7) == 0 && Chance(c(3276)))
        OrderUnit(7, 2);
    // A port is idle only in the step after its ship has left, and the cruiser line below fills
    // it: the transport line draws at the cascade's highest base so that a port's next ship is a
    // transport while the player has fewer than three.
    if (Units(p, 17) < 3 && Chance(c(10922)))
        OrderUnit(17, 1);
    // Limit 1 admits only a building with an empty queue, so this order needs no draw to hold it
    // back.
    OrderUnit(19, 1);
    if (Chance(c(1638)))
        OrderUnit(20, 2);
    OrderUnitBatch5(2, 10);
    // The unit types below are ordered only once a transport exists to carry them.
    if (Units(p, 17) > 0) {
        for (std::uint16_t t : {2, 5, 6})
            if (Chance(c(3276)))
                OrderUnitBatch5(t, 10);
        if (Chance(c(3276)))
            OrderUnit(3, 10);
        if (Chance(c(3276)))
            OrderUnitBatch5(14, 10);
    }
    // No case matches 18, so the default minimums apply at every hard level.
    TradePolicy(p, 18);
    // A second trade with higher iron and wood minimums. Oil at 0 is never bought here, and wood
    // gets its turn only when food, gold and iron have reached their minimums.
    if (g_FrameCounter >= 15000 && Have(p, RESOURCE_WOOD) < 50000.0)
        TradeResources(p, 50000, 10000, 80000, 60000, 0);
    if (Houses(p, 19) == 0 || (Houses(p, 19) < 2 && g_FrameCounter > 25000))
        BuildHouse(p, 19);
    if (Units(p, 13) < 7 && Chance(c(1638)))
        OrderUnit(13, 1);
    if (Units(p, 2) == 0 && Chance(c(6553)))
        OrderUnitBatch5(2, 10);
    BuildExtractors();
}

// ---- trading -----------------------------------------------------------------------------------

void TradePolicy(std::uint8_t player, int mode)
{
    // Picks the minimums for a mode and leaves the trade to TradeResources, whose arguments run
    // food, gold, iron, wood, oil. Without a market nothing happens.
    if (Record(player) == nullptr || Houses(player, kMarket) == 0)
        return;
    switch (mode) {
    case 1:
        TradeResources(player, 5000, 1200, 500, 1000, 300);
        break;
    case 2:
        TradeResources(player, 30000, 5000, 5000, 5000, 1000);
        break;
    case 3:
        // Mode 3 goes by time: one set before frame 5000, one from 5000 to 19999 and one from
        // 20000 on, with food rising from 3000 over 30000 to 100000.
        if (g_FrameCounter < 5000)
            TradeResources(player, 3000, 5500, 5500, 5500, 1000);
        else if (g_FrameCounter >= 20000)
            TradeResources(player, 100000, 15000, 15000, 10000, 1000);
        else
            TradeResources(player, 30000, 5500, 5500, 5500, 1000);
        break;
    default:
        TradeResources(player, 100000, 10000, 10000, 5000, 1000);
        break;
    }
}

// Finds the first resource below its minimum and tries to buy it with one lot of another. At most
// one exchange is made a call, and the result tells whether it was.
bool TradeResources(std::uint8_t player, double mf, double mg, double mi, double mw, double mo)
{
    if (Record(player) == nullptr || Houses(player, kMarket) == 0)
        return false;
    // In buying order; a resource bought keeps the ones before it above their minimum plus a lot.
    constexpr std::uint8_t order[5] = {RESOURCE_FOOD, RESOURCE_GOLD, RESOURCE_IRON, RESOURCE_WOOD, RESOURCE_OIL};
    constexpr double lot[5] = {50000, 1000, 2000, 5000, 2000}; // by position in order
    const double minimum[5] = {mf, mg, mi, mw, mo};
    constexpr double never = 1e300;
    // Surplus and growth levels of each source (by position in order) for each bought resource.
    struct Source {
        int from;
        double surplus;
        double growth;
    };
    // The rows stand for the bought resource, in buying order, and the sources in a row are tried
    // from left to right. The iron entry in the wood row can never pass on surplus, only on
    // growth.
    static const Source sources[5][4] = {
        {{1, 30000, 5000}, {2, 50000, 5000}, {3, 50000, 10000}, {4, 40000, 5000}},
        {{0, 200000, 100000}, {2, 50000, 5000}, {3, 50000, 10000}, {4, 40000, 5000}},
        {{0, 200000, 100000}, {1, 30000, 5000}, {3, 30000, 10000}, {4, 50000, 5000}},
        {{0, 200000, 100000}, {1, 30000, 5000}, {2, never, 5000}, {4, 40000, 5000}},
        {{0, 200000, 100000}, {1, 30000, 5000}, {2, 40000, 5000}, {3, 30000, 10000}},
    };
    for (int b = 0; b < 5; ++b) {
        if (Have(player, order[b]) >= minimum[b])
            continue;
        for (const Source& s : sources[b]) {
            const std::uint8_t r = order[s.from];
            const double value = Have(player, r);
            // Keeps a purchase from making an earlier resource short again. Buying iron with a
            // gold minimum of 5000 gives a floor of 5000 + 1000 = 6000: at 7000 gold that is
            // growing, 1000 are sold and 6000 remain. A source later in the order has a floor of 0
            // and may fall below its own minimum.
            const double floor = s.from < b ? minimum[s.from] + lot[s.from] : 0.0;
            if (value > floor && (value > s.surplus || (value > s.growth && Grew(player, r)))) {
                ExchangeResources(player, r, order[b], lot[s.from]);
                return true;
            }
        }
        // If nothing can pay for the first short resource the call ends; those further down the
        // order wait until it is met.
        return false;
    }
    return false;
}

// Sells one lot at the market's rate and returns the amount gained, or 0 for a bad player or
// resource. The stock is the caller's to check. In TradeResources the growth levels lie above the
// lots, such as 5000 gold against a lot of 1000, so the sale cannot take more than there is.
double ExchangeResources(std::uint8_t player, std::uint8_t sold, std::uint8_t bought, double lot)
{
    if (Record(player) == nullptr || sold >= 5 || bought >= 5)
        return 0.0;
    // Rates and market totals go by the market's goods, the amounts by the player's resource
    // indexes, so kGoodOf translates for the first two only.
    const double gain = lot * MarketRate(kGoodOf[sold], kGoodOf[bought]);
    AddResourceAmount(player, bought, gain);
    AddResourceAmount(player, sold, -lot);
    AddMarketTotals(player, kGoodOf[sold], static_cast<float>(lot), kGoodOf[bought], static_cast<float>(gain));
    if (player == MyPlayer)
        RefreshMarketPage();
    return gain;
}

// ---- the players' planners ---------------------------------------------------------------------

std::unique_ptr<TStrategAI> MakeStrategAI(std::uint8_t player)
{
    // Nothing reads the creator's byte; the game passes 0.
    auto ai = std::make_unique<TComputerStrategAI>(0);
    // Has to come before LoadTemplate, which counts this player's units and buildings to pass
    // levels already met.
    ai->Player = player;
    ai->LoadTemplate(COMPUTER_TEMPLATE_FILE);
    return ai;
}

bool IsComputerPlayer(std::uint8_t player)
{
    const TStrateg* p = Record(player);
    return p != nullptr && p->Kind == PLAYER_KIND_COMPUTER;
}

bool AdvisorWorkersOption(std::uint8_t player)
{
    return Advisor(player, 1);
}

// A player without a planner is passed over, so the caller may hand in any player or null.
void ComputerPlayerStep(TStrateg* player)
{
    if (player != nullptr && player->Planner)
        player->Planner->AIStep();
}

// Writes for each player a flag and the group manager's block if there is one, then a flag and the
// planner's base points. An empty slot still writes two zero flags, so the reader stays in step.
void SaveComputerPlayers(TOfStreamMemory& out)
{
    for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
        const TStrateg* record = g_Strateg[p];
        const bool manager = record != nullptr && record->GroupManager;
        out.WriteU8(manager ? 1 : 0);
        if (manager)
            SaveGroupManagerExtra(p, out);
        const bool planner = record != nullptr && IsPlayerInGame(p) && record->Planner;
        out.WriteU8(planner ? 1 : 0);
        if (planner)
            record->Planner->SaveBasePoints(out);
    }
}

bool LoadComputerPlayers(TIfStreamMemory& in)
{
    // A block for a player who has no such object is passed over whole.
    auto skip = [&in](std::int32_t bytes) {
        // Tested before the seek, so a short stream is refused and the position never leaves it.
        if (in.Remaining() < bytes)
            return false;
        in.Seek(in.Pos() + bytes);
        return true;
    };
    // Each player's block takes effect as it is read. A refusal part way leaves the players before
    // it already changed, so the caller must treat false as a failed load.
    for (std::uint8_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
        TStrateg* record = g_Strateg[p];
        std::uint8_t flag = 0;
        if (!in.ReadU8(flag) || flag > 1)
            return Refuse("computer players block");
        if (flag == 1) {
            // The 5 is the length of the group manager's block and must match what
            // SaveGroupManagerExtra writes, or the flags after it would be read from the wrong
            // place.
            const bool ok = record != nullptr && record->GroupManager ? LoadGroupManagerExtra(p, in) : skip(5);
            if (!ok)
                return Refuse("group manager block");
        }
        if (!in.ReadU8(flag) || flag > 1)
            return Refuse("computer players block");
        if (flag == 1) {
            const bool ok = record != nullptr && IsPlayerInGame(p) && record->Planner
                                ? record->Planner->LoadBasePoints(in)
                                : skip(AI_BASE_POINTS_BYTES);
            if (!ok)
                return Refuse("planner block");
        }
    }
    return true;
}
