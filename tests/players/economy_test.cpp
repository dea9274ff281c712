// Prices against a player's resource pairs: the affordability tests, payments, refunds, upkeep,
// and the two orders a price run and the resource indexes keep.
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include <utility>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/game_folder_fixture.h"
#include "world/map/map_grid.h"
#include "world/players/economy.h"
#include "world/players/house_orders.h"
#include "world/players/resources.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit_types.h"

namespace economy_test {

namespace {

// These numbers are slots in the global type tables. The fixture puts test records in the first
// two and saves all three entries first; kRequiredType stands as the prerequisite of kHouseType in
// the cases about required buildings.
constexpr std::uint16_t kUnitType = 3;
constexpr std::uint16_t kHouseType = 7;
constexpr std::uint16_t kRequiredType = 4;

// Two players of nation 0, one unit type and two building types with prices set by each test.
class EconomyTest : public GameFolderTest {
protected:
    // The base fixture comes up first. Each player then gets a record and a house array with a
    // count of 0, so a test adds buildings through AddHouseRecord or simply writes NumHouse when
    // the number alone matters.
    void SetUp() override
    {
        GameFolderTest::SetUp();
        for (std::uint8_t p = 0; p < 2; ++p) {
            auto* s = new TStrateg;
            s->Number = p;
            s->Nation = 0;
            g_Strateg[p] = s;
            g_pHouse[p] = NewHouseArray(HOUSE_PLAYER_CAPACITY);
            NumHouse[p] = 0;
        }
        g_wNumPlayer = 2;
        // The type tables are global and outlive the test, so the old entries are kept before they
        // are overwritten. The unit table holds pointers and gets a pointer to m_Unit; the house
        // records are copied by value.
        m_SavedUnitType = g_UnitTypes[kUnitType];
        g_UnitTypes[kUnitType] = m_Unit.get();
        m_SavedHouse = HouseType(0, kHouseType);
        m_SavedRequired = HouseType(0, kRequiredType);
        HouseType(0, kHouseType) = THouseType{};
        // Every slot gets the end marker, so a case that writes slot 0 alone has a list of exactly
        // one requirement.
        std::fill(std::begin(House().m_RequiredHouses), std::end(House().m_RequiredHouses), HOUSE_LIST_END);
        for (auto& row : g_HouseTypeCount)
            std::fill(std::begin(row), std::end(row), 0);
    }
    void TearDown() override
    {
        // The player pointers are set to null after the delete, so that a later test cannot reach
        // a freed record through the global array.
        for (std::uint8_t p = 0; p < 2; ++p) {
            FreePlayerHouses(p);
            delete g_Strateg[p];
            g_Strateg[p] = nullptr;
        }
        g_wNumPlayer = 0;
        // The table must stop pointing at m_Unit here, because the fixture's destructor frees that
        // object after TearDown.
        g_UnitTypes[kUnitType] = m_SavedUnitType;
        HouseType(0, kHouseType) = m_SavedHouse;
        HouseType(0, kRequiredType) = m_SavedRequired;
        for (auto& row : g_HouseTypeCount)
            std::fill(std::begin(row), std::end(row), 0);
        GameFolderTest::TearDown();
    }

public:
    // The accessors are public because the setup lambdas reach the fixture through an EconomyTest
    // reference, which protected access from the derived test class does not permit. P and House
    // are static so that lambdas without a capture can call them; Unit needs the object, since
    // m_Unit is a member.
    static TStrateg& P(std::uint8_t p = 0) { return *g_Strateg[p]; }
    TBasicUnit& Unit() { return *m_Unit; }
    static THouseType& House() { return HouseType(0, kHouseType); }
    // Prices in the type records' order: food, wood, iron, gold, oil.
    static void SetPrice(float (&run)[5], float food, float wood, float iron, float gold, float oil)
    {
        run[0] = food;
        run[1] = wood;
        run[2] = iron;
        run[3] = gold;
        run[4] = oil;
    }
    // Both halves of each pair are set alike. A later difference between spendable and recorded
    // therefore comes from the code under test, which stops the first at 0 and lets the second go
    // negative.
    static void Stock(TStrateg& p, double amount)
    {
        for (int r = 0; r < STRATEG_RESOURCES; ++r)
            p.Res[r] = {amount, amount};
    }
    // A standing building record of the test type at the player's next index.
    static THouse& AddHouseRecord(std::uint8_t p)
    {
        // The slot is taken at the current count, and the count rises only when Index is stored:
        // the first call gives index 0 and leaves NumHouse at 1. The caller must keep the count
        // below HOUSE_PLAYER_CAPACITY.
        THouse& h = g_pHouse[p][NumHouse[p]];
        h.TypeRecord = &House();
        h.HouseType = kHouseType;
        h.Owner = p;
        h.Index = NumHouse[p]++;
        return h;
    }

private:
    std::unique_ptr<TBasicUnit> m_Unit = std::make_unique<TBasicUnit>();
    TBasicUnit* m_SavedUnitType = nullptr;
    THouseType m_SavedHouse;
    THouseType m_SavedRequired;
};

TEST_F(EconomyTest, PriceEdgeCases)
{
    // The result is called exactly once per case, because a payment or upkeep charge changes the
    // stock that the after step then checks. An empty after is allowed and skipped.
    struct Case {
        const char* name;
        std::function<void(EconomyTest&)> setup;
        std::function<bool()> result;
        bool expected;
        std::function<void()> after; // further checks once the result is known
    };
    // Where one case asks two functions, the calls are joined so that both must agree: with ||
    // when false is expected, so that one acceptance fails the case, and with && when true is
    // expected.
    const Case cases[] = {
        {"a price of exactly 1.0 is not tested",
         [](EconomyTest& t) {
             // The stock is 0, yet the payment succeeds because 1.0 is not above the limit for
             // testing. The amount is still taken: recorded goes to -1.0 while spendable stops at
             // 0.
             SetPrice(t.Unit().m_Costs, 0, 0, 0, 1.0f, 0);
             // A cap of 10 with no live units lets the population test pass, so that the price
             // alone decides the result.
             P().PopulationCap = 10;
         },
         [] { return PayForUnit(0, kUnitType); }, true,
         [] {
             EXPECT_EQ(P().Res[RESOURCE_GOLD].spendable, 0.0);
             EXPECT_EQ(P().Res[RESOURCE_GOLD].recorded, -1.0);
         }},
        {"a price just above 1.0 is tested",
         [](EconomyTest& t) {
             SetPrice(t.Unit().m_Costs, 0, 0, 0, 1.5f, 0);
             P().PopulationCap = 10;
         },
         [] { return PayForUnit(0, kUnitType); }, false,
         [] { EXPECT_EQ(P().Res[RESOURCE_GOLD].recorded, 0.0) << "a refused payment takes nothing"; }},
        {"999 buildings refuse even type 65533", [](EconomyTest&) { NumHouse[0] = 999; },
         [] { return CanAffordHouse(0, HOUSE_TYPE_ALWAYS_AFFORDABLE); }, false, {}},
        {"998 buildings allow type 65533", [](EconomyTest&) { NumHouse[0] = 998; },
         [] { return CanAffordHouse(0, HOUSE_TYPE_ALWAYS_AFFORDABLE); }, true, {}},
        {"999 buildings refuse a priced type", [](EconomyTest&) {
             // The large stock leaves the building count as the only possible reason for the
             // refusal.
             Stock(P(), 1e6);
             NumHouse[0] = 999;
         },
         [] { return CanAffordHouse(0, kHouseType); }, false, {}},
        {"a required building the player lacks",
         [](EconomyTest&) {
             // With plenty in stock, the refusal can come only from the missing building.
             Stock(P(), 1e6);
             House().m_RequiredHouses[0] = kRequiredType;
             g_HouseTypeCount[1][kRequiredType] = 1; // another player's does not count
         },
         [] { return CanAffordHouse(0, kHouseType); }, false, {}},
        {"a required building the player owns",
         [](EconomyTest&) {
             // No stock is needed here, as the reset before each case leaves the type's prices at
             // 0 and the requirement is what remains to be met.
             House().m_RequiredHouses[0] = kRequiredType;
             g_HouseTypeCount[0][kRequiredType] = 1;
         },
         [] { return CanAffordHouse(0, kHouseType); }, true, {}},
        {"299.9 wood refuses a trench segment", [](EconomyTest&) { P().Res[RESOURCE_WOOD] = {299.9, 299.9}; },
         [] { return CanAffordTrench(0) || CanAffordHouse(0, HOUSE_TYPE_TRENCH); }, false, {}},
        {"300 wood allows a trench segment", [](EconomyTest&) { P().Res[RESOURCE_WOOD] = {300.0, 300.0}; },
         [] { return CanAffordTrench(0) && CanAffordHouse(0, HOUSE_TYPE_TRENCH); }, true, {}},
        {"no trench for a player past the game's players", [](EconomyTest&) { g_wNumPlayer = 1; },
         [] { return CanAffordTrench(1); }, false, [] { g_wNumPlayer = 2; }},
        {"population at the cap refuses a unit whatever the stock",
         [](EconomyTest&) {
             Stock(P(), 1e6);
             P().PopulationCap = 20;
             P().LiveUnits = 20;
         },
         [] { return CanAffordUnit(0, kUnitType) || PayForUnit(0, kUnitType); }, false, {}},
        {"a batch of 5 at cap - 5 is refused",
         [](EconomyTest&) {
             Stock(P(), 1e6);
             // 20 live units plus 5 make 25, which equals the cap and is refused. The next case
             // raises the cap to 26, so the same sum lies below it and passes: the total must stay
             // strictly under the cap.
             P().PopulationCap = 25;
             P().LiveUnits = 20;
         },
         [] { return CanAffordUnitsBatch5(0, kUnitType); }, false, {}},
        {"a batch of 5 at cap - 6 is allowed",
         [](EconomyTest&) {
             Stock(P(), 1e6);
             P().PopulationCap = 26;
             P().LiveUnits = 20;
         },
         [] { return CanAffordUnitsBatch5(0, kUnitType); }, true, {}},
        {"a batch multiplies every counted price",
         [](EconomyTest& t) {
             SetPrice(t.Unit().m_Costs, 0, 0, 10.0f, 0, 0);
             // At 10 iron a unit, a batch of 50 costs 500 and misses by 1, while a batch of 5
             // costs 50 and passes. The negated second call requires both outcomes at once.
             P().Res[RESOURCE_IRON] = {499.0, 499.0};
             P().PopulationCap = 1000;
         },
         [] { return CanAffordUnitsBatch50(0, kUnitType) || !CanAffordUnitsBatch5(0, kUnitType); }, false, {}},
        {"upkeep beyond the stock leaves 0 spendable and a negative recorded value",
         [](EconomyTest&) {
             // The parameter words are stored as 32-bit integers, so the float goes in by its bit
             // pattern; a plain conversion would store the integer 25 instead. Charging 25 against
             // 10 gives -15, which recorded keeps and spendable replaces with 0.
             House().m_Params376[1] = std::bit_cast<std::uint32_t>(25.0f); // wood
             P().Res[RESOURCE_WOOD] = {10.0, 10.0};
         },
         [] { return ChargeHouseUpkeep(&AddHouseRecord(0)); }, true,
         [] {
             EXPECT_EQ(P().Res[RESOURCE_WOOD].spendable, 0.0);
             EXPECT_EQ(P().Res[RESOURCE_WOOD].recorded, -15.0);
         }},
    };
    // All cases share one fixture, so whatever a setup may have changed is put back before the
    // next one. g_wNumPlayer is not among the values reset here, which is why the trench case that
    // lowers it restores it in its own after step.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stock(P(), 0.0);
        P().PopulationCap = 0;
        P().LiveUnits = 0;
        NumHouse[0] = 0;
        SetPrice(Unit().m_Costs, 0, 0, 0, 0, 0);
        House() = THouseType{};
        std::fill(std::begin(House().m_RequiredHouses), std::end(House().m_RequiredHouses), HOUSE_LIST_END);
        for (auto& row : g_HouseTypeCount)
            std::fill(std::begin(row), std::end(row), 0);
        c.setup(*this);
        EXPECT_EQ(c.result(), c.expected);
        if (c.after)
            c.after();
    }
}

TEST_F(EconomyTest, PriceRunsMapOntoTheResourceIndexes)
{
    // food 10, wood 20, iron 30, gold 40, oil 50 in the run; indexes 0 gold .. 4 food in the record.
    SetPrice(Unit().m_Costs, 10, 20, 30, 40, 50);
    // The five prices all differ, so two resources swapped in the mapping would show up as wrong
    // amounts.
    SetPrice(House().m_Costs, 10, 20, 30, 40, 50);
    P().PopulationCap = 5;
    Stock(P(), 100.0);
    // Each value is 100 less the price of that resource: gold 100 - 40 = 60, wood 100 - 20 = 80,
    // iron 100 - 30 = 70, oil 100 - 50 = 50, food 100 - 10 = 90.
    const double after[5] = {60.0, 80.0, 70.0, 50.0, 90.0}; // gold, wood, iron, oil, food
    auto expectStock = [](const double (&want)[5], const char* what) {
        for (int r = 0; r < STRATEG_RESOURCES; ++r) {
            EXPECT_EQ(P().Res[r].spendable, want[r]) << what << ", resource " << r;
            EXPECT_EQ(P().Res[r].recorded, want[r]) << what << ", resource " << r;
        }
    };

    ASSERT_TRUE(PayForUnit(0, kUnitType));
    expectStock(after, "unit paid");
    RefundUnit(0, kUnitType);
    const double full[5] = {100, 100, 100, 100, 100};
    expectStock(full, "unit refunded");

    // A building is paid for by its index among the player's records, not by its type, so a record
    // has to exist before PayForHouse is called.
    const std::uint16_t index = AddHouseRecord(0).Index;
    ASSERT_TRUE(PayForHouse(0, index));
    expectStock(after, "building paid");
    Stock(P(), 100.0);
    // The upgrade cost is an integer run, but it uses the same resource order as the float prices,
    // so the same expected stock applies.
    const std::int32_t cost[5] = {10, 20, 30, 40, 50};
    SubtractCost(0, cost);
    expectStock(after, "upgrade cost");

    // SubtractCost neither tests nor clamps: its caller tested.
    Stock(P(), 0.0);
    SubtractCost(0, cost);
    EXPECT_EQ(P().Res[RESOURCE_OIL].spendable, -50.0);
    // A payment refused leaves the stock untouched; a building index past the records pays nothing.
    EXPECT_FALSE(PayForHouse(0, index));
    // Only index 0 has been added, so 5 lies past the player's count.
    EXPECT_FALSE(PayForHouse(0, 5));
    EXPECT_EQ(P().Res[RESOURCE_OIL].spendable, -50.0);

    // The getter returns the stored value without stopping it at 0, so the debt left by
    // SubtractCost is visible: 0 - 10 for food.
    EXPECT_EQ(GetSpendableResource(0, RESOURCE_FOOD), 0.0 - 10.0);
    EXPECT_EQ(GetSpendableResource(7, RESOURCE_FOOD), 0.0) << "no such player";
}

TEST_F(EconomyTest, UpkeepTakesEveryResourceOfTheRunAndIgnoresDamagedValues)
{
    const float upkeep[5] = {1.0f, 2.0f, 3.0f, 4.0f, std::numeric_limits<float>::quiet_NaN()};
    for (int i = 0; i < 5; ++i)
        House().m_Params376[i] = std::bit_cast<std::uint32_t>(upkeep[i]);
    Stock(P(), 10.0);
    THouse& h = AddHouseRecord(0);
    // Two charges make the amounts add up: food 10 - 2 x 1 = 8, wood 10 - 2 x 2 = 6, iron 10 - 2 x
    // 3 = 4, gold 10 - 2 x 4 = 2.
    for (int cycle = 0; cycle < 2; ++cycle)
        EXPECT_TRUE(ChargeHouseUpkeep(&h));
    EXPECT_EQ(P().Res[RESOURCE_FOOD].spendable, 8.0);
    EXPECT_EQ(P().Res[RESOURCE_WOOD].spendable, 6.0);
    EXPECT_EQ(P().Res[RESOURCE_IRON].spendable, 4.0);
    EXPECT_EQ(P().Res[RESOURCE_GOLD].spendable, 2.0);
    EXPECT_EQ(P().Res[RESOURCE_OIL].spendable, 10.0) << "a value that is not a number charges nothing";
    EXPECT_EQ(P(1).Res[RESOURCE_FOOD].spendable, 0.0) << "only the owner pays";
}

// A type that costs nothing to keep skips the charge where it would change nothing: every pair
// comes out of each charge bit for bit as the five subtractions and the stop at 0 leave it, for
// zero, damaged and dear runs alike, over stock below zero, at minus zero, not a number (quiet or
// signalling, which a subtraction quiets), infinite or tiny.
TEST_F(EconomyTest, UpkeepLeavesEveryPairAsTheFiveSubtractionsLeaveIt)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // The second run looks free but is not neutral: -0.0 - (-0.0) gives +0.0, whereas -0.0 - 0.0
    // stays -0.0. A charge may therefore not be skipped merely because every price compares equal
    // to 0.
    const float runs[][5] = {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                             {0.0f, -0.0f, 0.0f, 0.0f, 0.0f},
                             {0.0f, 0.0f, kNaN, 0.0f, 0.0f},
                             {1.5f, 0.0f, 0.0f, 0.0f, 0.25f}};
    // Each entry is a spendable value followed by a recorded one, and many differ between the two,
    // so the halves cannot be mixed up unnoticed.
    const double stocks[][2] = {{10.0, 10.0},   {0.0, -3.0},   {-0.0, -0.0},     {-50.0, -50.0},
                                {kInf, -kInf},  {4.9e-324, 1e300}, {std::nan(""), 5.0}, {5.0, std::nan("")},
                                {-0.0, 2.0},    {3.0, std::numeric_limits<double>::signaling_NaN()}};
    // One record serves all runs, since its TypeRecord points at House() and sees each new set of
    // upkeep values.
    THouse& h = AddHouseRecord(0);
    for (const auto& run : runs) {
        for (int i = 0; i < 5; ++i)
            House().m_Params376[i] = std::bit_cast<std::uint32_t>(run[i]);
        // The stock in every pair, or in the fourth alone among pairs of plain stock.
        for (const auto& [stock, alone] : [&] {
                 // The pairs hold pointers into stocks, which outlives the loop, and the returned
                 // vector itself lives until the loop ends.
                 std::vector<std::pair<const double*, bool>> cases;
                 for (const auto& stock : stocks)
                     for (const bool alone : {false, true})
                         cases.emplace_back(stock, alone);
                 return cases;
             }()) {
            for (int i = 0; i < 5; ++i) {
                // With alone set, only the fourth price meets the unusual stock. A shortcut that
                // judged all five pairs by the first one would fail here.
                const bool plain = alone && i != 3;
                P().Res[PRICE_RESOURCE[i]].spendable = plain ? 10.0 : stock[0];
                P().Res[PRICE_RESOURCE[i]].recorded = plain ? 10.0 : stock[1];
            }
            // The expected pairs are worked out before the call, because the charge overwrites the
            // stock they start from.
            TResourcePair want[5];
            for (int i = 0; i < 5; ++i) {
                want[i] = P().Res[PRICE_RESOURCE[i]];
                const double amount = std::isfinite(run[i]) ? run[i] : 0.0f;
                want[i].spendable -= amount;
                want[i].recorded -= amount;
                // This comparison is false for -0.0 and for a value that is not a number, so both
                // stay as the subtraction left them. Recorded has no such stop.
                if (want[i].spendable < 0.0)
                    want[i].spendable = 0.0;
            }
            EXPECT_TRUE(ChargeHouseUpkeep(&h));
            for (int i = 0; i < 5; ++i) {
                const TResourcePair& got = P().Res[PRICE_RESOURCE[i]];
                SCOPED_TRACE(testing::Message() << "upkeep " << run[0] << " " << run[1] << " " << run[2] << ", stock "
                                                << stock[0] << " " << stock[1] << (alone ? " alone" : "") << ", pair "
                                                << i);
                // Bits are compared because == would accept +0.0 for -0.0 and would reject two
                // identical values that are not numbers.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(got.spendable), std::bit_cast<std::uint64_t>(want[i].spendable));
                EXPECT_EQ(std::bit_cast<std::uint64_t>(got.recorded), std::bit_cast<std::uint64_t>(want[i].recorded));
            }
        }
    }
}

TEST_F(EconomyTest, PairsPopulationAndRelationsAsBuildingsReachThem)
{
    AddResourceAmount(0, RESOURCE_IRON, 5.0);
    // Both halves stand at 5, and taking 8 gives -3: recorded keeps it and spendable stops at 0.
    AddResourceAmount(0, RESOURCE_IRON, -8.0);
    EXPECT_EQ(P().Res[RESOURCE_IRON].spendable, 0.0);
    EXPECT_EQ(P().Res[RESOURCE_IRON].recorded, -3.0);
    AddResourceAmount(0, 5, 100.0);
    EXPECT_EQ(P().Res[5].recorded, 0.0) << "the sixth pair is not the economy's";

    // The cap stops at both ends of the 16-bit range. Wrapping would give 70000 - 65536 = 4464
    // here; the second call would go to 65535 - 70000 and stops at 0.
    AddPopulationCap(0, 70000);
    EXPECT_EQ(GetPopulationCap(0), 65535);
    AddPopulationCap(0, -70000);
    EXPECT_EQ(GetPopulationCap(0), 0);
    P().LiveUnits = 12;
    EXPECT_EQ(GetPopulation(0), 12);

    // A ring that has wrapped (a thousand samples in): the last two samples are at its end.
    const std::uint32_t frame = g_FrameCounter;
    g_FrameCounter = 10 + 1000 * STRATEG_STAT_RING;
    // StatIndex is the slot to be written next, so at 0 the newest sample is the last slot, 40
    // after 50, a fall. At 1 the newest is slot 0, 45 after the 40 in the last slot, a rise. The
    // comparison has to cross the end of the ring in both cases.
    P().StatIndex = 0;
    P().History[RESOURCE_FOOD][STRATEG_STAT_RING - 2] = 50.0;
    P().History[RESOURCE_FOOD][STRATEG_STAT_RING - 1] = 40.0;
    EXPECT_TRUE(ResourceFellSinceSample(0, RESOURCE_FOOD));
    P().StatIndex = 1;
    P().History[RESOURCE_FOOD][0] = 45.0;
    EXPECT_FALSE(ResourceFellSinceSample(0, RESOURCE_FOOD));
    // The frame counter is global and the fixture does not restore it, so the test does so itself.
    g_FrameCounter = frame;

    P().Relations[1] = 1;
    EXPECT_EQ(GetPlayerRelation(0, 1), 1);
    EXPECT_EQ(GetPlayerRelation(0, 9), 0);
    EXPECT_FALSE(IsPlayerDead(0));
    EXPECT_TRUE(IsPlayerDead(5)) << "a player that does not exist";
    P(1).Dead = 1;
    EXPECT_TRUE(IsPlayerDead(1));
}

} // namespace

} // namespace economy_test
