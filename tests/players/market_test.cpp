// The market: trades at the rate table, the click steps, the automatic trade and its electricity
// rule, gifts, the message texts, and what a trade or gift does with amounts the player no longer
// holds.
#include <gtest/gtest.h>

#include <string>

#include "core/app_state.h"
#include "core/game_folder_fixture.h"
#include "core/string_table.h"
#include "world/players/economy.h"
#include "world/players/market.h"
#include "world/players/sim_checksum.h"
#include "world/players/strateg.h"
#include "world/units/house_behaviour.h"
#include "world/world_events.h"

namespace market_test {

namespace {

// Three players; each holds 1000 of every resource; the electricity supply is 10.
class MarketTest : public GameFolderTest {
protected:
    // Runs before each test. The players are allocated here and held only by g_Strateg until
    // TearDown deletes them. The texts are registered last, so that the message tests can compare
    // whole lines; no name is given for wood or electricity.
    void SetUp() override
    {
        GameFolderTest::SetUp();
        for (std::uint8_t p = 0; p < 3; ++p) {
            auto* s = new TStrateg;
            s->Number = p;
            s->Nation = p;
            s->SetName(std::u16string(u"Player ") + static_cast<char16_t>(u'A' + p));
            // Both figures of a resource start equal: the spendable one that Have reads and the
            // recorded one that Recorded reads. A trade has to move the two together, which the
            // first sale below checks.
            for (int r = 0; r < 5; ++r)
                s->Res[r] = {1000.0, 1000.0};
            g_Strateg[p] = s;
            g_ElectricitySupply[p] = 10.0f;
        }
        g_wNumPlayer = 3;
        MyPlayer = 0;
        ClearMarketState();
        for (const auto& [id, text] : {std::pair{u"IDS_SELL", u"Sold "}, {u"IDS_BUY", u"bought "},
                                       {u"IDS_GOLD", u"gold "}, {u"IDS_FOOD", u"food "}, {u"IDS_IRON", u"iron "},
                                       {u"IDS_OIL", u"oil "}, {u"IDS_CHANGE_AUTO", u"Trading on"},
                                       {u"IDS_SEND_TO_PLAYER", u"Sent to "},
                                       {u"IDS_RECEIVE_FROM_PLAYER", u"Received from "}})
            g_ResStrings.SetString(id, text);
    }
    // The players, supplies, key flags and market state are globals that outlive a test, so each
    // is put back here. The step test, for one, ends with Shift and Ctrl both down for player 0,
    // which would multiply the steps of the next test.
    void TearDown() override
    {
        for (std::uint8_t p = 0; p < 3; ++p) {
            delete g_Strateg[p];
            g_Strateg[p] = nullptr;
            g_ElectricitySupply[p] = 0.0f;
            g_ShiftDown[p] = g_CtrlDown[p] = 0;
        }
        g_wNumPlayer = 0;
        ClearMarketState();
        GameFolderTest::TearDown();
    }
    // Goods and stored resources are numbered separately, so a good passes through
    // MarketResourceOf before it is used as an index.
    static double Have(std::uint8_t p, int good) { return GetSpendableResource(p, MarketResourceOf(good)); }
    static double Recorded(std::uint8_t p, int good) { return g_Strateg[p]->Res[MarketResourceOf(good)].recorded; }
};

// The first index is the good given and the second the good received: one gold yields 15 food,
// while one food yields 1/21 gold. A round trip therefore loses: 100 gold becomes 1,500 food,
// which buys back only about 71 gold. The comparisons are exact, so the table must hold these very
// float values.
TEST_F(MarketTest, TheRateTableIsTheMarketsOwn)
{
    EXPECT_EQ(g_MarketRates[GOOD_FOOD][GOOD_GOLD], 1.0f / 21);
    EXPECT_EQ(g_MarketRates[GOOD_WOOD][GOOD_ELECTRICITY], 1.0f / 33);
    EXPECT_EQ(g_MarketRates[GOOD_IRON][GOOD_OIL], 0.9f);
    EXPECT_EQ(g_MarketRates[GOOD_OIL][GOOD_IRON], 0.9f);
    EXPECT_EQ(g_MarketRates[GOOD_GOLD][GOOD_FOOD], 15.0f);
    EXPECT_EQ(g_MarketRates[GOOD_ELECTRICITY][GOOD_FOOD], 90.0f);
    for (int g = 0; g < MARKET_GOODS; ++g)
        EXPECT_EQ(g_MarketRates[g][g], 1.0f);
}

TEST_F(MarketTest, SellingAtTheRatesChangesBothResourcesAndTheTotals)
{
    // 100 gold for food: 1,500 food.
    MarketAddStep(0, GOOD_GOLD);
    MarketSelectTarget(0, GOOD_FOOD);
    EXPECT_FLOAT_EQ(g_Market[0].value, 1500.0f);
    // The five amounts run gold, wood, food, oil, iron, with oil before iron. MarketExchange and
    // MarketPanelLines take them in the same order.
    ASSERT_TRUE(MarketSell(0, 100, 0, 0, 0, 0, GOOD_FOOD, g_Market[0].value));
    EXPECT_DOUBLE_EQ(Have(0, GOOD_GOLD), 900.0);
    EXPECT_DOUBLE_EQ(Recorded(0, GOOD_GOLD), 900.0);
    EXPECT_DOUBLE_EQ(Have(0, GOOD_FOOD), 2500.0);
    EXPECT_DOUBLE_EQ(Recorded(0, GOOD_FOOD), 2500.0);
    EXPECT_FLOAT_EQ(g_Market[0].sold[GOOD_GOLD], 100.0f);
    EXPECT_FLOAT_EQ(g_Market[0].bought[GOOD_FOOD], 1500.0f);

    // 100 food for gold: 4.76 gold, shown as 5.
    ClearMarketState();
    MarketAddStep(0, GOOD_FOOD);
    MarketSelectTarget(0, GOOD_GOLD);
    EXPECT_NEAR(g_Market[0].value, 4.7619f, 1e-4f);
    ASSERT_TRUE(MarketSell(0, 0, 0, 100, 0, 0, GOOD_GOLD, g_Market[0].value));
    // Clearing the market state resets the offer and the totals but not the resources: the 900
    // gold left by the first sale grows by 100 / 21.
    EXPECT_NEAR(Have(0, GOOD_GOLD), 904.7619, 1e-4);
    // The first argument picks the message: 0 a sale, 1 automatic trade, 2 a gift sent, 3 a gift
    // received. A sale gives two lines, what was sold and what was bought.
    const auto lines = MarketPanelLines(0, 0, 0, 100, 0, 0, GOOD_GOLD, g_Market[0].value);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 1), u"5");
}

TEST_F(MarketTest, AGiftIsToldOnTheSendersAndTheReceiversMachinesAlone)
{
    // The lines go to the message area and a panel with a selection is rebuilt, after the cycle:
    // only where the machine's own player gave or received.
    struct TCase {
        std::uint8_t me;
        bool selected;
        std::u16string line; // empty: none
        bool rebuilt;
    };
    // Player 0 makes the same gift of 7 oil to player 1 in each case; only the machine's own
    // player and its selection differ. The four gifts take 28 of 1000 oil, so none is cut short.
    const TCase cases[] = {
        {0, false, u"Sent to Player B, oil (7)", false},
        {0, true, u"Sent to Player B, oil (7)", true},
        {1, true, u"Received from Player A, oil (7)", true},
        {2, true, u"", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.me) * 2 + (c.selected ? 1 : 0));
        MyPlayer = c.me;
        g_Strateg[c.me]->NumSelectedUnits = c.selected ? 1 : 0;
        // Discards the events already waiting, so that the ones counted below come from this
        // exchange alone.
        TakeWorldEvents();
        ASSERT_TRUE(MarketExchange(0, 1, 0, 0, 0, 7, 0));
        std::vector<std::u16string> lines;
        int rebuilds = 0;
        for (const TWorldEvent& e : TakeWorldEvents()) {
            if (e.kind == TWorldEventKind::MessageLine) {
                EXPECT_EQ(e.value, 0xFFFFFF);
                lines.push_back(e.text);
            }
            rebuilds += e.kind == TWorldEventKind::PanelRefresh ? 1 : 0;
        }
        EXPECT_EQ(lines, c.line.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{c.line});
        EXPECT_EQ(rebuilds, c.rebuilt ? 1 : 0);
        g_Strateg[c.me]->NumSelectedUnits = 0;
    }
    MyPlayer = 0;
}

TEST_F(MarketTest, TheStepFollowsShiftAndCtrl)
{
    // Shift multiplies the step by 10 and Ctrl by 100, and together they multiply: 100 x 10 x 100
    // = 100,000.
    const struct {
        std::uint8_t shift, ctrl;
        float step;
    } cases[] = {{0, 0, 100.0f}, {1, 0, 1000.0f}, {0, 1, 10000.0f}, {1, 1, 100000.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.shift) + " " + std::to_string(c.ctrl));
        ClearMarketState();
        g_ShiftDown[0] = c.shift;
        g_CtrlDown[0] = c.ctrl;
        MarketAddStep(0, GOOD_WOOD);
        EXPECT_EQ(g_Market[0].offer[GOOD_WOOD], c.step);
        // A step down below nothing leaves nothing.
        MarketSubStep(0, GOOD_WOOD);
        MarketSubStep(0, GOOD_WOOD);
        EXPECT_EQ(g_Market[0].offer[GOOD_WOOD], 0.0f);
    }
}

TEST_F(MarketTest, AutomaticTradeRunsOnlyWhileTheSupplyIsAboveNothing)
{
    MarketAddStep(0, GOOD_WOOD);
    MarketSelectTarget(0, GOOD_IRON);
    MarketAutoTrade(0);
    ASSERT_EQ(g_Market[0].autoTrade, 1);
    MarketTick(0);
    EXPECT_DOUBLE_EQ(Have(0, GOOD_WOOD), 900.0);
    // 100 wood buys 100 / 3, about 33.33 iron.
    EXPECT_NEAR(Have(0, GOOD_IRON), 1000.0 + 100.0 / 3, 1e-3);
    EXPECT_EQ(g_Market[0].autoTrade, 1);

    // With a supply of exactly 0 a single trade may still be paid, but the tick switches off.
    g_ElectricitySupply[0] = 0.0f;
    EXPECT_TRUE(MarketCanPay(0));
    MarketTick(0);
    // The tick clears the switch instead of pausing, so the supply of 10 restored below does not
    // start the trade again.
    EXPECT_EQ(g_Market[0].autoTrade, 0);
    EXPECT_DOUBLE_EQ(Have(0, GOOD_WOOD), 900.0);
    // Off, the tick does nothing at all.
    g_ElectricitySupply[0] = 10.0f;
    MarketTick(0);
    EXPECT_DOUBLE_EQ(Have(0, GOOD_WOOD), 900.0);
    // A supply below 0 refuses even a single trade.
    g_ElectricitySupply[0] = -1.0f;
    EXPECT_FALSE(MarketCanPay(0));
}

TEST_F(MarketTest, AutomaticTradeStopsWhenTheOfferIsNoLongerHeld)
{
    // The offer is written directly, as a single click step cannot make 600. The first tick leaves
    // 400 oil; the second finds less than the offer and sells nothing, not even the 400, and
    // switches off.
    g_Market[0].offer[GOOD_OIL] = 600.0f;
    MarketSelectTarget(0, GOOD_GOLD);
    MarketAutoTrade(0);
    MarketTick(0);
    EXPECT_DOUBLE_EQ(Have(0, GOOD_OIL), 400.0);
    MarketTick(0);
    EXPECT_EQ(g_Market[0].autoTrade, 0);
    EXPECT_DOUBLE_EQ(Have(0, GOOD_OIL), 400.0);
}

// The amount is taken and credited to the same player, so the holdings cancel out while sold and
// bought both count it.
TEST_F(MarketTest, SendingToOneselfLeavesTheResourcesAndGrowsBothTotals)
{
    ASSERT_TRUE(MarketExchange(0, 0, 100, 200, 300, 0, 0));
    for (int g = 0; g < 5; ++g)
        EXPECT_DOUBLE_EQ(Have(0, g), 1000.0) << g;
    EXPECT_FLOAT_EQ(g_Market[0].sold[GOOD_WOOD], 200.0f);
    EXPECT_FLOAT_EQ(g_Market[0].bought[GOOD_WOOD], 200.0f);
    EXPECT_FLOAT_EQ(g_Market[0].sold[GOOD_FOOD], 300.0f);
    EXPECT_FLOAT_EQ(g_Market[0].bought[GOOD_GOLD], 100.0f);
}

// A gift is cut down to what the sender holds, where a sale of too much is refused whole. Of the
// 400 iron asked only 50 exist, so 50 move and both totals record 50; crediting the 400 would
// create iron.
TEST_F(MarketTest, AGiftCreditsOnlyWhatWasTakenFromTheSender)
{
    g_Strateg[1]->Res[MarketResourceOf(GOOD_IRON)] = {50.0, 50.0};
    ASSERT_TRUE(MarketExchange(1, 2, 0, 0, 0, 0, 400));
    EXPECT_DOUBLE_EQ(Have(1, GOOD_IRON), 0.0);
    EXPECT_DOUBLE_EQ(Have(2, GOOD_IRON), 1050.0);
    EXPECT_FLOAT_EQ(g_Market[1].sold[GOOD_IRON], 50.0f);
    EXPECT_FLOAT_EQ(g_Market[2].bought[GOOD_IRON], 50.0f);
}

TEST_F(MarketTest, AnOrderAskingMoreThanIsHeldOrNamingNoOneIsRefused)
{
    g_Strateg[1]->Res[MarketResourceOf(GOOD_GOLD)] = {80.0, 80.0};
    // The order was sent while the player held more; it runs on what is held now.
    EXPECT_FALSE(MarketSell(1, 100, 0, 0, 0, 0, GOOD_FOOD, 1500.0f));
    EXPECT_DOUBLE_EQ(Have(1, GOOD_GOLD), 80.0);
    EXPECT_DOUBLE_EQ(Have(1, GOOD_FOOD), 1000.0);
    EXPECT_FLOAT_EQ(g_Market[1].bought[GOOD_FOOD], 0.0f);
    EXPECT_TRUE(Logged("MarketSell"));

    // The credited value is what the amounts yield, whatever value the order carried.
    ASSERT_TRUE(MarketSell(1, 80, 0, 0, 0, 0, GOOD_FOOD, 999999.0f));
    // 80 gold x 15 gives 1,200 food on top of the 1,000 held; the 999,999 in the order has no
    // effect.
    EXPECT_DOUBLE_EQ(Have(1, GOOD_FOOD), 2200.0);

    // Refused in turn: a target that is no good, a negative amount and a player number out of
    // range.
    EXPECT_FALSE(MarketSell(1, 1, 0, 0, 0, 0, 6, 0.0f));
    EXPECT_FALSE(MarketSell(1, -5, 0, 0, 0, 0, GOOD_FOOD, 0.0f));
    EXPECT_FALSE(MarketSell(7, 1, 0, 0, 0, 0, GOOD_FOOD, 0.0f));
    g_Strateg[2]->Dead = 1;
    EXPECT_FALSE(MarketExchange(0, 2, 1, 0, 0, 0, 0));
    EXPECT_FALSE(MarketExchange(0, 3, 1, 0, 0, 0, 0));
    EXPECT_FALSE(MarketExchange(0, -1, 1, 0, 0, 0, 0));
    // The refused gifts, to a dead player, an empty slot and a negative number, took no gold from
    // the sender.
    EXPECT_DOUBLE_EQ(Have(0, GOOD_GOLD), 1000.0);
}

TEST_F(MarketTest, TheMessagesLeaveOutAmountsBelowHalfButTheTradeTakesThem)
{
    // Amounts are rounded to whole numbers: 250.6 shows as 251, 12.3 as 12, and the 0.4 wood is
    // left out.
    const auto sell = MarketPanelLines(0, 100, 0.4f, 250.6f, 0, 0, GOOD_IRON, 12.3f);
    ASSERT_EQ(sell.size(), 2u);
    EXPECT_EQ(sell[0], u"Sold gold (100),food (251)");
    EXPECT_EQ(sell[1], u"bought iron 12");
    EXPECT_EQ(MarketPanelLines(0, 0, 0, 0, 0, 0, GOOD_ELECTRICITY, 3.0f)[1], u"bought 3");
    EXPECT_EQ(MarketPanelLines(1, 0, 0, 0, 0, 0, 0, 0), std::vector<std::u16string>{u"Trading on"});
    // For gifts the argument after the amounts is the other player's number, not a good: 1 names
    // Player B.
    EXPECT_EQ(MarketPanelLines(2, 0, 0, 0, 7, 0.2f, 1, 0)[0], u"Sent to Player B, oil (7)");
    EXPECT_EQ(MarketPanelLines(3, 0, 0, 0, 0, 9, 2, 0)[0], u"Received from Player C, iron (9)");
    EXPECT_TRUE(MarketPanelLines(4, 1, 1, 1, 1, 1, 0, 0).empty());

    ASSERT_TRUE(MarketSell(0, 0, 0.4f, 0, 0, 0, GOOD_FOOD, 0));
    EXPECT_NEAR(Have(0, GOOD_WOOD), 999.6, 1e-4);
}

TEST_F(MarketTest, TheChecksumHoldsTheTotalsAndTheOfferOfAutomaticTrade)
{
    const std::uint64_t start = SimulationChecksum();
    // An offer on the page alone is the local player's choice: no other machine sees it.
    MarketAddStep(0, GOOD_FOOD);
    EXPECT_EQ(SimulationChecksum(), start);
    MarketAutoTrade(0);
    const std::uint64_t automatic = SimulationChecksum();
    EXPECT_NE(automatic, start);
    // With automatic trade on, the offer decides what the coming ticks sell, so a change to it has
    // to change the checksum.
    g_Market[0].offer[GOOD_FOOD] = 200.0f;
    EXPECT_NE(SimulationChecksum(), automatic);
    ClearMarketState();
    // Returning to the starting value shows that nothing but the market state had moved the
    // checksum.
    EXPECT_EQ(SimulationChecksum(), start);
    // The totals count for every player and without automatic trade: here player 2, who is not the
    // local one.
    g_Market[2].bought[GOOD_OIL] = 1.0f;
    EXPECT_NE(SimulationChecksum(), start);
}

} // namespace

} // namespace market_test
