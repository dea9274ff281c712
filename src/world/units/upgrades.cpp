/*
 * Prices, starts, charges for and cancels the upgrades and research that buildings run, and keeps
 * the marks of what each of eight players has taken or finished. A paid order goes through
 * StartPaidUpgrade, which makes its checks, takes the money and lets StartHouseUpgrade choose the
 * start by building type; the academy, mint and level functions are separate entries with their
 * own checks. The running upgrade lives in the house's Upgrade fields. Cancelling finds the price
 * row again from the stored id and pays back the share of time not yet used. InitUpgrades resets
 * the marks and factors, and the marks alone are saved and loaded as one block.
 */
#include "world/units/upgrades.h"

#include <algorithm>
#include <cstring>

#include "core/error_log.h"
#include "core/memory_stream.h"
#include "world/map/map_file.h"
#include "world/players/economy.h"
#include "world/players/market.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_behaviour.h"
#include "world/units/house_types.h"

namespace {

constexpr TUpgradeCost Cost(std::int32_t food, std::int32_t wood, std::int32_t iron, std::int32_t gold,
                            std::int32_t oil, std::int32_t sixth = 0)
{
    // The sixth column lies outside the five goods that UpgradeAffordable, PayUpgradeRow and
    // Refund walk. Only the power plant rows fill it.
    return {food, wood, iron, gold, oil, sixth};
}

// The resource each cost pays from, in the cost order food, wood, iron, gold, oil.
constexpr std::uint8_t kCostResource[UPGRADE_GOODS] = {RESOURCE_FOOD, RESOURCE_WOOD, RESOURCE_IRON, RESOURCE_GOLD,
                                                       RESOURCE_OIL};
// Paying walks the goods in this order (indexes into the cost row).
constexpr int kPayOrder[UPGRADE_GOODS] = {0, 3, 1, 2, 4};

// In the level tables the row index is the house's current UpgradeLevel. A power plant at level 2
// pays 800 of each good for a duration of 800, and at level 6 no row is left.
constexpr std::array<TUpgradeRow, 6> kPowerPlantRows = {{
    {Cost(200, 200, 200, 200, 200, 3), 300},
    {Cost(400, 400, 400, 400, 400, 4), 500},
    {Cost(800, 800, 800, 800, 800, 5), 800},
    {Cost(1600, 1600, 1600, 1600, 1600, 6), 1200},
    {Cost(3000, 3000, 3000, 3000, 3000, 7), 1600},
    {Cost(5000, 5000, 5000, 5000, 5000, 8), 2200},
}};
constexpr std::array<TUpgradeRow, 6> kDwellingRows = {{
    {Cost(100, 100, 100, 100, 100), 300},
    {Cost(150, 150, 150, 150, 150), 500},
    {Cost(200, 200, 200, 200, 200), 600},
    {Cost(250, 250, 250, 250, 250), 800},
    {Cost(300, 300, 300, 300, 300), 1000},
    {Cost(350, 350, 350, 350, 350), 1200},
}};
// The iron and gold makers pay alike but keep a table each, as their pages do.
constexpr std::array<TUpgradeRow, 6> kMineRows = {{
    {Cost(1000, 500, 0, 1000, 0), 500},
    {Cost(5000, 1500, 0, 3000, 0), 700},
    {Cost(25000, 4500, 0, 9000, 0), 900},
    {Cost(125000, 13500, 0, 27000, 0), 1100},
    {Cost(625000, 41500, 0, 81000, 0), 1300},
    {Cost(243000, 124500, 0, 243000, 0), 1500},
}};
constexpr std::array<TUpgradeRow, 6> kIronMakerRows = kMineRows;
constexpr std::array<TUpgradeRow, 6> kGoldMakerRows = kMineRows;
constexpr std::array<TUpgradeRow, 6> kOilMakerRows = {{
    {Cost(1000, 0, 1000, 1000, 0), 500},
    {Cost(5000, 0, 3000, 3000, 0), 700},
    {Cost(25000, 0, 9000, 9000, 0), 900},
    {Cost(125000, 0, 27000, 27000, 0), 1100},
    {Cost(625000, 0, 81000, 81000, 0), 1300},
    {Cost(243000, 0, 243000, 243000, 0), 1500},
}};
constexpr std::array<TUpgradeRow, 4> kWatchtowerRows = {{
    {Cost(1000, 0, 0, 100, 0), 200},
    {Cost(1000, 0, 0, 200, 0), 300},
    {Cost(1000, 0, 0, 400, 0), 400},
    {Cost(1000, 0, 0, 800, 0), 500},
}};
// Pillboxes and bunkers share this table through LevelFamily, so a price changed here changes
// both.
constexpr std::array<TUpgradeRow, 4> kPillboxRows = {{
    {Cost(1000, 0, 0, 200, 0), 300},
    {Cost(1000, 0, 0, 400, 0), 400},
    {Cost(1000, 0, 0, 800, 0), 600},
    {Cost(1000, 0, 0, 1600, 0), 800},
}};

THouseBehaviourServices& S()
{
    return HouseBehaviourServices();
}

bool ValidHouse(const THouse* h)
{
    // The owner test guards every per-player array indexed below, and the type record must exist
    // before Type() is used.
    return h != nullptr && h->TypeRecord != nullptr && h->Owner < 8;
}

void RebuildPanelFor(std::uint8_t player)
{
    if (player == MyPlayer)
        S().refreshPanel();
}

// The fields every start sets.
void StartTimer(THouse* h, std::uint16_t duration, std::uint8_t id)
{
    // UpgradeRunning keeps the full duration while UpgradeCountdown holds what is left. Refund
    // needs both, and a nonzero UpgradeRunning is what the other functions read as "busy".
    h->UpgradeRunning = duration;
    h->UpgradeCountdown = duration;
    h->UpgradeInProgress = id;
    h->UpgradeFlag = 1;
}

void MarkScienceTaken(THouse* h, int index)
{
    const std::uint8_t p = h->Owner;
    g_ScienceTaken[p][index] = 1;
    // Low indexes are marked in two arrays. The house's pointer goes to the one ScienceTaken
    // reads, so clearing the mark through that pointer makes the research available again.
    if (index < SCIENCE_SINGLE_FLAGS) {
        g_ScienceTakenFlags[index][p] = 1;
        h->UpgradeFlagPointer = &g_ScienceTakenFlags[index][p];
    } else {
        h->UpgradeFlagPointer = &g_ScienceTaken[p][index];
    }
}

void Refund(THouse* h, const TUpgradeCost& cost)
{
    // The fraction must be taken before UpgradeRunning is zeroed, and callers refuse a zero
    // UpgradeRunning, which would divide by zero. With 250 of 1000 left, a 10000 food price gives
    // back 2500.
    const float fraction = h->UpgradeCountdown / static_cast<float>(h->UpgradeRunning);
    h->UpgradeRunning = 0;
    h->UpgradeFlag = 0;
    for (int k : kPayOrder)
        S().addResource(h->Owner, kCostResource[k], static_cast<double>(cost[k]) * fraction);
}

} // namespace

// ---- tables -----------------------------------------------------------------------------------

const std::array<TUpgradeRow, SCIENCE_UPGRADES> g_ScienceUpgrades = {{
    {Cost(10000, 0, 0, 2000, 0), 1000},         {Cost(8000, 0, 0, 1000, 0), 1000},
    {Cost(15000, 0, 0, 5500, 0), 1000},         {Cost(20000, 25000, 30000, 40000, 0), 1000},
    {Cost(30000, 35000, 40000, 50000, 0), 1000}, {Cost(20000, 25000, 30000, 40000, 0), 1000},
    {Cost(150000, 0, 0, 25000, 0), 1000},       {Cost(200000, 0, 0, 100000, 0), 1000},
    {Cost(10000, 0, 0, 10000, 20000), 1000},    {Cost(30000, 0, 0, 30000, 60000), 1000},
    {Cost(100000, 20000, 20000, 40000, 0), 1000}, {Cost(10000, 0, 0, 10000, 20000), 1000},
    {Cost(100000, 0, 0, 30000, 20000), 1000},   {Cost(10000, 0, 1000, 5000, 5000), 1000},
    {Cost(50000, 0, 0, 10000, 5000), 1000},     {Cost(25000, 0, 0, 15000, 0), 1000},
    {Cost(250000, 0, 50000, 100000, 0), 1000},  {Cost(10000, 0, 0, 5000, 0), 1000},
    {Cost(55000, 0, 0, 25000, 0), 1000},        {Cost(0, 0, 0, 0, 0), 1000},
}};

// Indexed by id minus UPGRADE_ID_FIRST, so rows cannot be reordered without changing what each id
// buys. StartPaidUpgrade sells only the rows below WAR_OFFERED_UPGRADES.
const std::array<TUpgradeRow, WAR_UPGRADES> g_WarUpgrades = {{
    {Cost(10000, 0, 0, 10000, 0), 1000},
    {Cost(100000, 10000, 30000, 20000, 10000), 1000},
    {Cost(10000, 0, 0, 10000, 0), 1000},
    {Cost(10000, 0, 0, 10000, 0), 1000},
    {Cost(20000, 10000, 30000, 20000, 10000), 1000},
    {Cost(20000, 15000, 30000, 20000, 10000), 1000},
    {Cost(20000, 15000, 30000, 20000, 10000), 1000},
    {Cost(20000, 15000, 30000, 20000, 10000), 1000},
    {Cost(20000, 15000, 30000, 20000, 10000), 1000},
    {Cost(75000, 15000, 30000, 20000, 10000), 1000},
    {Cost(10000, 0, 0, 2000, 0), 1000},
    {Cost(50000, 0, 0, 20000, 0), 1000},
    {Cost(25000, 0, 30000, 20000, 0), 1000},
    {Cost(25000, 0, 30000, 20000, 0), 1000},
    {Cost(30000, 0, 40000, 50000, 0), 1000},
    {Cost(65000, 0, 0, 10000, 0), 1000},
    {Cost(100000, 0, 0, 25000, 0), 1000},
    {Cost(25000, 0, 30000, 40000, 0), 1000},
    {Cost(25000, 0, 30000, 40000, 0), 1000},
    {Cost(125000, 0, 40000, 60000, 0), 2000},
    {Cost(200000, 0, 0, 100000, 0), 1000},
    {Cost(40000, 0, 10000, 10000, 0), 2000},
    {Cost(0, 0, 0, 40000, 0), 2000},
    {Cost(50000, 0, 30000, 50000, 0), 2000},
    {Cost(200000, 0, 50000, 100000, 0), 2000},
    {Cost(100000, 0, 30000, 50000, 0), 2000},
    {Cost(1, 1, 1, 1, 1), 2000},
    {Cost(1, 1, 1, 1, 1), 2000},
    {Cost(1, 1, 1, 1, 1), 2000},
    {Cost(1, 1, 1, 1, 1), 2000},
}};

const TUpgradeRow g_MintUpgrade = {Cost(10000, 0, 5000, 1000, 0), 500};

// These rows carry no duration. CancelBasicUpgrade picks one by the building type's m_NoCapacity.
const std::array<TUpgradeCost, BASIC_UPGRADE_ROWS> g_BasicUpgrades = {{
    Cost(10000, 5000, 5000, 5000, 0),
    Cost(10000, 5000, 5000, 5000, 0),
    Cost(10000, 5000, 5000, 5000, 0),
    Cost(2000, 1000, 1000, 1000, 0),
    Cost(2000, 1000, 1000, 1000, 0),
    Cost(2000, 1000, 1000, 1000, 0),
}};

std::span<const TUpgradeRow> LevelFamily(std::uint16_t houseType)
{
    // A type without levels gets an empty span, so every level test against its size fails and
    // nothing is indexed. The spans view static tables, which lets HouseUpgradeRow return pointers
    // into them.
    switch (houseType) {
    case HOUSE_POWER_PLANT:
        return kPowerPlantRows;
    case HOUSE_DWELLING:
        return kDwellingRows;
    case HOUSE_IRON_MAKER:
        return kIronMakerRows;
    case HOUSE_GOLD_MAKER:
        return kGoldMakerRows;
    case HOUSE_OIL_MAKER:
        return kOilMakerRows;
    case HOUSE_WATCHTOWER:
        return kWatchtowerRows;
    case HOUSE_PILLBOX:
    case HOUSE_BUNKER:
        return kPillboxRows;
    default:
        return {};
    }
}

// ---- state ------------------------------------------------------------------------------------

std::uint8_t g_ScienceTaken[8][SCIENCE_UPGRADES] = {};
std::uint8_t g_ScienceDone[8][SCIENCE_UPGRADES] = {};
// Indexed by research first and player second, the reverse of g_ScienceTaken. Swapping the two
// indexes can still compile but reads another player's or another research's mark.
std::uint8_t g_ScienceTakenFlags[SCIENCE_SINGLE_FLAGS][8] = {};
std::uint8_t g_ScienceDoneFlags[SCIENCE_SINGLE_FLAGS][8] = {};
std::uint8_t g_WarTaken[8][WAR_UPGRADES] = {};
std::uint8_t g_WarDone[8][WAR_UPGRADES] = {};
std::uint8_t g_MintUpgraded[8] = {};

// The factors stand at 0 until InitUpgrades sets them to the neutral 1.0.
float g_AccuracyFactor[8] = {};
float g_WarResearchFactorB[8] = {};
float g_ShelterFactor[8] = {};
float g_UnitArmourFactor[8] = {};
float g_AirDamageFactor[8] = {};
float g_GasFactor[8] = {};
float g_ShotAccuracyFactor[8] = {};
float g_HealRate[8] = {};
std::uint32_t g_SpecialShells[8] = {};

void InitUpgrades()
{
    std::memset(g_ScienceTaken, 0, sizeof g_ScienceTaken);
    std::memset(g_ScienceDone, 0, sizeof g_ScienceDone);
    std::memset(g_ScienceTakenFlags, 0, sizeof g_ScienceTakenFlags);
    std::memset(g_ScienceDoneFlags, 0, sizeof g_ScienceDoneFlags);
    std::memset(g_WarTaken, 0, sizeof g_WarTaken);
    std::memset(g_WarDone, 0, sizeof g_WarDone);
    std::memset(g_MintUpgraded, 0, sizeof g_MintUpgraded);
    std::memset(g_SpecialShells, 0, sizeof g_SpecialShells);
    // The arrays decay to plain pointers in this list, so the length 8 has to be written out;
    // sizeof would give the size of a pointer.
    for (float* factor : {g_AccuracyFactor, g_WarResearchFactorB, g_ShelterFactor, g_UnitArmourFactor,
                          g_AirDamageFactor, g_GasFactor, g_ShotAccuracyFactor, g_HealRate})
        std::fill(factor, factor + 8, 1.0f);
    ClearMarketState();
}

namespace {

// The stored order of the research marks, for both directions.
template <class Fn>
void ForEachResearchArray(Fn fn)
{
    // This order is the layout of the saved block, so moving, adding or resizing an array makes
    // older blocks load wrongly or be refused. The reference keeps the array type, so sizeof gives
    // the 8 bytes of a whole row.
    for (auto& flags : g_ScienceTakenFlags)
        fn(flags, sizeof flags);
    for (auto& flags : g_ScienceDoneFlags)
        fn(flags, sizeof flags);
    fn(g_ScienceTaken, sizeof g_ScienceTaken);
    fn(g_ScienceDone, sizeof g_ScienceDone);
    fn(g_WarTaken, sizeof g_WarTaken);
    fn(g_WarDone, sizeof g_WarDone);
    fn(g_MintUpgraded, sizeof g_MintUpgraded);
}

// The rest of the stored block belongs to the players' statistics.
constexpr std::size_t kOtherStatistics = 4 * 8;

} // namespace

void SaveResearchState(TOfStreamMemory& out)
{
    ForEachResearchArray([&](const void* array, std::size_t size) {
        out.Write(array, static_cast<std::int32_t>(size));
    });
    // Fills the statistics' 4 * 8 = 32 bytes with zeros. LoadResearchState copies only the
    // research arrays and does not read this tail.
    static const std::uint8_t kZeros[kOtherStatistics] = {};
    out.Write(kZeros, sizeof kZeros);
}

bool LoadResearchState(std::span<const std::uint8_t> block)
{
    // The size is tested before the first copy, so a block of the wrong length leaves all marks as
    // they were.
    if (block.size() != static_cast<std::size_t>(RESEARCH_STATE_BYTES))
        return false;
    // Advances by each array's size, so the reading follows the same order as the writing. The
    // factors and g_SpecialShells are not in the block and keep their values.
    std::size_t at = 0;
    ForEachResearchArray([&](void* array, std::size_t size) {
        std::memcpy(array, block.data() + at, size);
        at += size;
    });
    return true;
}

// All state here is in static arrays, so there is nothing to release.
void FreeUpgrades() {}

bool ScienceTaken(std::uint8_t player, int index)
{
    // An index out of range reads as not taken, so a false answer alone does not mean the research
    // can be started.
    if (player >= 8 || index < 0 || index >= SCIENCE_UPGRADES)
        return false;
    return index < SCIENCE_SINGLE_FLAGS ? g_ScienceTakenFlags[index][player] != 0 : g_ScienceTaken[player][index] != 0;
}

bool ScienceDone(std::uint8_t player, int index)
{
    if (player >= 8 || index < 0 || index >= SCIENCE_UPGRADES)
        return false;
    return g_ScienceDone[player][index] != 0;
}

// ---- paying -----------------------------------------------------------------------------------

bool UpgradeAffordable(std::uint8_t player, const TUpgradeCost& cost)
{
    // Each good is tested by itself, and having exactly the price is enough. Nothing is reserved,
    // so payment should follow directly.
    for (int k = 0; k < UPGRADE_GOODS; ++k)
        if (static_cast<double>(cost[k]) > S().spendable(player, kCostResource[k]))
            return false;
    return true;
}

void PayUpgradeRow(std::uint8_t player, const TUpgradeCost& cost)
{
    // Pays by adding negative amounts and does not look at the stock; the caller tests first where
    // that matters.
    for (int k : kPayOrder)
        S().addResource(player, kCostResource[k], -static_cast<double>(cost[k]));
}

// ---- starting ---------------------------------------------------------------------------------

bool StartScienceUpgrade(THouse* h, std::uint16_t duration, std::uint8_t id)
{
    // The id is tested before it becomes an index, because a smaller one would turn negative. A
    // null house is logged as id -1.
    if (!ValidHouse(h) || id < UPGRADE_ID_FIRST || id - UPGRADE_ID_FIRST >= SCIENCE_UPGRADES) {
        ReportErrorInt("StartScienceUpgrade: no such research, id ", h != nullptr ? id : -1);
        return false;
    }
    // No money is taken and a running timer is not tested here; StartPaidUpgrade does both before
    // it comes this way.
    StartTimer(h, duration, id);
    MarkScienceTaken(h, id - UPGRADE_ID_FIRST);
    RebuildPanelFor(h->Owner);
    return true;
}

bool StartWarUpgrade(THouse* h, std::uint16_t duration, std::uint8_t id)
{
    if (!ValidHouse(h) || id < UPGRADE_ID_FIRST || id - UPGRADE_ID_FIRST >= WAR_UPGRADES) {
        ReportErrorInt("StartWarUpgrade: no such research, id ", h != nullptr ? id : -1);
        return false;
    }
    StartTimer(h, duration, id);
    // War research has a single mark array, so the same byte serves as the mark and as the target
    // of the house's pointer.
    std::uint8_t& taken = g_WarTaken[h->Owner][id - UPGRADE_ID_FIRST];
    taken = 1;
    h->UpgradeFlagPointer = &taken;
    RebuildPanelFor(h->Owner);
    return true;
}

bool SetHouseTimer(THouse* h, std::uint16_t duration, std::uint8_t id)
{
    if (!ValidHouse(h))
        return false;
    StartTimer(h, duration, id);
    // Unlike the academy starts, this one redraws the panel only when the house is selected.
    if (h->Selected != 0)
        RebuildPanelFor(h->Owner);
    return true;
}

bool StartHouseUpgrade(THouse* h, std::uint16_t duration, std::uint8_t id)
{
    if (!ValidHouse(h))
        return false;
    // The same id means different things by building: science research, war research, or a plain
    // timer for the rest.
    switch (h->HouseType) {
    case HOUSE_SCIENCE_ACADEMY:
        return StartScienceUpgrade(h, duration, id);
    case HOUSE_WAR_ACADEMY:
        return StartWarUpgrade(h, duration, id);
    default:
        return SetHouseTimer(h, duration, id);
    }
}

// ---- cancelling -------------------------------------------------------------------------------

void CancelHouseUpgrade(THouse* h, const TUpgradeCost& cost)
{
    // An idle house has nothing to pay back, and its zero UpgradeRunning would be the divisor in
    // Refund. The cost passed in must be the row that was paid.
    if (!ValidHouse(h) || h->UpgradeRunning == 0)
        return;
    Refund(h, cost);
    h->UpgradeFlagPointer = nullptr;
    RebuildPanelFor(h->Owner);
}

void CancelAcademyUpgrade(THouse* h, const TUpgradeCost& cost)
{
    if (!ValidHouse(h) || h->UpgradeRunning == 0)
        return;
    Refund(h, cost);
    // Refund leaves UpgradeInProgress alone, so the index can still be worked out afterwards. It
    // is range-checked below before any mark is cleared.
    const int index = h->UpgradeInProgress - UPGRADE_ID_FIRST;
    const std::uint8_t p = h->Owner;
    if (h->HouseType == HOUSE_SCIENCE_ACADEMY && index >= 0 && index < SCIENCE_UPGRADES) {
        // Both arrays must be cleared for a low index. ScienceTaken reads the flags array, and a
        // mark left there would block the research for this player.
        g_ScienceTaken[p][index] = 0;
        if (index < SCIENCE_SINGLE_FLAGS)
            g_ScienceTakenFlags[index][p] = 0;
    } else if (h->HouseType == HOUSE_WAR_ACADEMY && index >= 0 && index < WAR_UPGRADES) {
        g_WarTaken[p][index] = 0;
    }
    // The mark is free again: a later destruction must not clear it for another academy.
    h->UpgradeFlagPointer = nullptr;
    RebuildPanelFor(p);
}

void CancelBasicUpgrade(THouse* h)
{
    if (!ValidHouse(h) || h->UpgradeRunning == 0)
        return;
    THouseType& t = h->Type();
    // An m_NoCapacity beyond the last row uses the last row instead of reading past the table.
    const TUpgradeCost& row = g_BasicUpgrades[std::min<int>(t.m_NoCapacity, BASIC_UPGRADE_ROWS - 1)];
    // Like every cancellation it stops the countdown and the running flag with the refund, so the
    // upgrade cannot complete after it was paid back.
    Refund(h, row);
    h->UpgradeCountdown = 0.0f;
    // This flag lies in the type record and not in the house, so the change reaches whatever else
    // uses the same record.
    t.m_Upgrade2 = 0;
    g_PowerDemand[h->Owner] -= static_cast<float>(row[5]);
    h->UpgradeInProgress = 2;
    RebuildPanelFor(h->Owner);
}

// ---- computer players and building handlers ---------------------------------------------------

bool AcademyCanUpgrade(std::uint8_t player, int index)
{
    if (player >= 8 || index < 0 || index >= SCIENCE_UPGRADES)
        return false;
    if (ScienceTaken(player, index) || ScienceDone(player, index))
        return false;
    const TUpgradeCost& cost = g_ScienceUpgrades[index].cost;
    // Asks for twice the price of each good, so half the stock remains after paying. Index 0 costs
    // 10000 food and 2000 gold, and therefore needs 20000 and 4000 at hand.
    for (int k = 0; k < UPGRADE_GOODS; ++k)
        if (S().spendable(player, kCostResource[k]) * 0.5 < static_cast<double>(cost[k]))
            return false;
    // These researches are refused on map kind 3 whatever the player's stock.
    static constexpr int kNotOnKind3[] = {0, 1, 2, 6, 7};
    if (g_MapKind == 3 && std::find(std::begin(kNotOnKind3), std::end(kNotOnKind3), index) != std::end(kNotOnKind3))
        return false;
    // The later steps of a chain need the earlier one finished, not merely started: 2 needs 0, 4
    // needs 3, and 7 needs 6.
    switch (index) {
    case 2:
        return ScienceDone(player, 0);
    case 4:
        return ScienceDone(player, 3);
    case 7:
        return ScienceDone(player, 6);
    default:
        return true;
    }
}

bool AcademyStartUpgrade(THouse* h, int index)
{
    // Only the house, its timer and the index are tested. Price, earlier research and taken marks
    // are left to AcademyCanUpgrade, which the caller has to ask first.
    if (!ValidHouse(h) || h->UpgradeRunning != 0 || index < 0 || index >= SCIENCE_UPGRADES)
        return false;
    const TUpgradeRow& row = g_ScienceUpgrades[index];
    StartTimer(h, row.duration, static_cast<std::uint8_t>(index + UPGRADE_ID_FIRST));
    PayUpgradeRow(h->Owner, row.cost);
    MarkScienceTaken(h, index);
    return true;
}

bool MintStartUpgrade(std::uint8_t player)
{
    if (player >= 8 || g_pHouse[player] == nullptr)
        return false;
    THouse* mint = nullptr;
    // Stops at the player's first standing mint. If that one is busy the call fails, even when a
    // later mint is idle. The type record is tested here because SetHouseTimer refuses a house
    // without one, and by then the price would be paid.
    for (std::uint16_t i = 0; i < NumHouse[player] && mint == nullptr; ++i) {
        THouse& h = g_pHouse[player][i];
        if (h.HouseType == HOUSE_MINT && h.Destroyed == 0 && h.TypeRecord != nullptr)
            mint = &h;
    }
    if (mint == nullptr || mint->UpgradeFlag != 0 || mint->UpgradeRunning != 0)
        return false;
    if (!UpgradeAffordable(player, g_MintUpgrade.cost))
        return false;
    PayUpgradeRow(player, g_MintUpgrade.cost);
    return SetHouseTimer(mint, g_MintUpgrade.duration, UPGRADE_ID_FIRST);
}

bool LevelCanUpgrade(const THouse* h)
{
    if (!ValidHouse(h) || h->UpgradeRunning != 0)
        return false;
    const std::span<const TUpgradeRow> rows = LevelFamily(h->HouseType);
    // The level is compared first, so the row is read only when it exists. A dwelling at level 5
    // can still buy the 350 row; at level 6 the answer is false.
    return h->UpgradeLevel < rows.size() && UpgradeAffordable(h->Owner, rows[h->UpgradeLevel].cost);
}

bool LevelStartUpgrade(THouse* h)
{
    if (!ValidHouse(h))
        return false;
    const std::span<const TUpgradeRow> rows = LevelFamily(h->HouseType);
    // Guards only the table's end. Whether the house is busy or the owner can pay is
    // LevelCanUpgrade's question, to be asked beforehand.
    if (h->UpgradeLevel >= rows.size())
        return false;
    const TUpgradeRow& row = rows[h->UpgradeLevel];
    StartTimer(h, row.duration, static_cast<std::uint8_t>(h->UpgradeLevel + UPGRADE_ID_FIRST));
    // Power plants pay good by good through addResource, while the other families hand the whole
    // cost row to subtractCost.
    if (h->HouseType == HOUSE_POWER_PLANT)
        PayUpgradeRow(h->Owner, row.cost);
    else
        S().subtractCost(h->Owner, row.cost.data());
    return true;
}

// ---- the orders' start and cancellation -------------------------------------------------------

const TUpgradeRow* HouseUpgradeRow(const THouse* h, std::uint8_t id)
{
    // Smaller ids are refused so that the index below cannot be negative.
    if (!ValidHouse(h) || id < UPGRADE_ID_FIRST)
        return nullptr;
    const int index = id - UPGRADE_ID_FIRST;
    switch (h->HouseType) {
    case HOUSE_SCIENCE_ACADEMY:
        return index < SCIENCE_UPGRADES ? &g_ScienceUpgrades[static_cast<std::size_t>(index)] : nullptr;
    case HOUSE_WAR_ACADEMY:
        return index < WAR_UPGRADES ? &g_WarUpgrades[static_cast<std::size_t>(index)] : nullptr;
    case HOUSE_MINT:
        // Two ids lead to the same mint row, so an upgrade started under either can be found again
        // for its refund.
        return id == UPGRADE_ID_FIRST || id == MINT_PAGE_UPGRADE_ID ? &g_MintUpgrade : nullptr;
    default: {
        const std::span<const TUpgradeRow> rows = LevelFamily(h->HouseType);
        // The row follows the id and not the house's present level, so a cancellation finds the
        // row the upgrade was started with.
        if (index >= static_cast<int>(rows.size()))
            return nullptr;
        return &rows[static_cast<std::size_t>(index)];
    }
    }
}

bool StartPaidUpgrade(THouse* h, std::uint8_t id)
{
    // Either sign of a running upgrade is enough to refuse, as is unfinished BuildWork. A second
    // start would overwrite the timer and lose the first payment.
    if (!ValidHouse(h) || h->BuildWork != 0 || h->UpgradeFlag != 0 || h->UpgradeRunning != 0)
        return false;
    // A row found here also proves that the index fits the house's table, so the mark arrays below
    // can be read with it.
    const TUpgradeRow* row = HouseUpgradeRow(h, id);
    if (row == nullptr)
        return false;
    const int index = id - UPGRADE_ID_FIRST;
    const std::uint8_t p = h->Owner;
    switch (h->HouseType) {
    case HOUSE_SCIENCE_ACADEMY:
        // Index 19 is a placeholder no page offers; taken or done research is not bought twice.
        if (index == SCIENCE_UPGRADES - 1 || ScienceTaken(p, index) || ScienceDone(p, index))
            return false;
        break;
    case HOUSE_WAR_ACADEMY:
        if (index >= WAR_OFFERED_UPGRADES || g_WarTaken[p][index] != 0 || g_WarDone[p][index] != 0)
            return false;
        break;
    case HOUSE_MINT:
        if (g_MintUpgraded[p] != 0)
            return false;
        break;
    default:
        // A stale order for another level would buy this level at that level's price.
        if (index != h->UpgradeLevel)
            return false;
        break;
    }
    if (!UpgradeAffordable(p, row->cost))
        return false;
    // Money moves only after every refusal is past. The house and id tests inside
    // StartHouseUpgrade are already met by the row found above, so a paid order does start.
    PayUpgradeRow(p, row->cost);
    return StartHouseUpgrade(h, row->duration, id);
}

void CancelRunningUpgrade(THouse* h)
{
    if (!ValidHouse(h) || h->UpgradeRunning == 0)
        return;
    // The stored id leads back to the price. Without a row the amount is unknown, so the upgrade
    // is logged and left running.
    const TUpgradeRow* row = HouseUpgradeRow(h, h->UpgradeInProgress);
    if (row == nullptr) {
        ReportErrorInt("CancelRunningUpgrade: no row for the running upgrade, id ", h->UpgradeInProgress);
        return;
    }
    // Academies take their own path because their research mark has to be cleared along with the
    // refund.
    if (h->HouseType == HOUSE_SCIENCE_ACADEMY || h->HouseType == HOUSE_WAR_ACADEMY)
        CancelAcademyUpgrade(h, row->cost);
    else
        CancelHouseUpgrade(h, row->cost);
}
