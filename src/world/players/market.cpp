/*
 * Trades goods at fixed rates, passes them between players and keeps each player's running totals.
 * The panel functions edit a player's offer and target in g_Market, and MarketComputeValue then
 * prices the offer and switches automatic trading off. A single sale goes through MarketSell with
 * its own amounts, while MarketTick repeats the stored offer as long as the automatic flag is set.
 * Goods 0 to 4 move through the player's resources; electricity is booked on g_ElectricitySupply
 * when automatic trading is switched on and taken back before the offer is edited.
 */
#include "world/players/market.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/memory_stream.h"
#include "core/string_table.h"
#include "world/players/computer_player.h"
#include "world/players/economy.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_behaviour.h"
#include "world/world_events.h"

// The row is the good given, the column the good received, and the entry is how much one unit
// brings. With wood as 1 and gold as 3, 300 wood bring 300 / 7, about 43 gold. Opposite entries
// need not be reciprocal: 900 food bring 100 iron, but 100 iron bring back 750 food.
const float g_MarketRates[MARKET_GOODS][MARKET_GOODS] = {
    {1.0f, 1.0f / 3, 1.0f / 9, 1.0f / 21, 1.0f / 9, 1.0f / 99},
    {3.0f, 1.0f, 1.0f / 3, 1.0f / 7, 1.0f / 3, 1.0f / 33},
    {7.5f, 2.5f, 1.0f, 0.4f, 0.9f, 0.075f},
    {15.0f, 5.0f, 2.0f, 1.0f, 2.0f, 0.15f},
    {7.5f, 2.5f, 0.9f, 0.4f, 1.0f, 0.075f},
    {90.0f, 30.0f, 12.0f, 6.0f, 12.0f, 1.0f},
};

// Indexed by player number. The offer, target, value and automatic flag describe the trade being
// set up; bought and sold are totals that grow with each trade.
TMarketState g_Market[8];
std::uint8_t g_MarketChosenRow = 0;
std::uint16_t g_MarketListScroll = 0;

namespace {

constexpr std::uint32_t kMessageColour = 0xFFFFFF;
constexpr std::uint16_t kMarketHouseType = 8;
// The goods of a trade in the order they are paid: gold, food, iron, wood, oil.
constexpr std::uint8_t kPayOrder[5] = {GOOD_GOLD, GOOD_FOOD, GOOD_IRON, GOOD_WOOD, GOOD_OIL};
// Indexed by good number, so the order must agree with MarketResourceOf. Electricity has no entry,
// and callers keep the index below 5.
const char16_t* const kGoodNames[5] = {u"IDS_FOOD", u"IDS_WOOD", u"IDS_IRON", u"IDS_GOLD", u"IDS_OIL"};

// Takes a signed int so that a player number from an order can be tested before it indexes
// g_Strateg. Null means out of range, beyond the players in this game, or an empty slot.
TStrateg* Player(int p)
{
    return p >= 0 && p < 8 && p < g_wNumPlayer ? g_Strateg[p] : nullptr;
}

std::u16string Text(const char16_t* id)
{
    // An id without a string is shown as the id itself, so a message never loses its text.
    const char16_t* t = GetResString(id);
    return t != nullptr ? std::u16string(t) : std::u16string(id);
}

std::u16string Number(double v)
{
    // Rounds to the nearest whole number; the result is ASCII digits and perhaps a minus sign, so
    // copying char by char into UTF-16 is enough.
    const std::string s = std::to_string(std::lround(v));
    return std::u16string(s.begin(), s.end());
}

// The amounts of a message by good number.
struct TAmounts {
    float by[5] = {};
};

// The parameters come in the order gold, wood, food, oil, iron, which is not the order of the good
// numbers. Going through this function keeps the loops over goods from mixing them up.
TAmounts Amounts(float gold, float wood, float food, float oil, float iron)
{
    TAmounts a;
    a.by[GOOD_GOLD] = gold;
    a.by[GOOD_WOOD] = wood;
    a.by[GOOD_FOOD] = food;
    a.by[GOOD_OIL] = oil;
    a.by[GOOD_IRON] = iron;
    return a;
}

// The finite test is needed besides the sign test: a NaN compares false with everything, so it
// would also pass the later check against the player's stock.
bool BadAmounts(const TAmounts& a)
{
    for (float v : a.by)
        if (!std::isfinite(v) || v < 0.0f)
            return true;
    return false;
}

// Each amount above 0.5, in the order gold, wood, food, oil, iron: "name(amount)," with the last
// comma dropped.
std::u16string AmountList(const TAmounts& a)
{
    static constexpr std::uint8_t order[5] = {GOOD_GOLD, GOOD_WOOD, GOOD_FOOD, GOOD_OIL, GOOD_IRON};
    std::u16string list;
    for (std::uint8_t g : order) {
        // Amounts up to 0.5 are left out, so no entry reads as zero; 0.6 is listed as 1.
        if (a.by[g] <= 0.5f)
            continue;
        list += Text(kGoodNames[g]) + u"(" + Number(a.by[g]) + u"),";
    }
    if (!list.empty())
        list.pop_back();
    return list;
}

bool HasSelection(std::uint8_t player)
{
    const TStrateg* p = Player(player);
    return p != nullptr && (p->SelectedHouse != nullptr || p->NumSelectedUnits > 0);
}

// Asks for a redraw just for the local player, and when a building or unit is selected. Other
// players' trades leave the screen alone.
void RebuildPanelFor(std::uint8_t player)
{
    if (player == MyPlayer && HasSelection(player))
        PostWorldEvent({.kind = TWorldEventKind::PanelRefresh});
}

double Spendable(std::uint8_t player, int good)
{
    return GetSpendableResource(player, MarketResourceOf(good));
}

} // namespace

// Translates a good number into a resource number. Electricity and numbers out of range give 255,
// as they have no stock behind them.
std::uint8_t MarketResourceOf(int good)
{
    static constexpr std::uint8_t resource[5] = {RESOURCE_FOOD, RESOURCE_WOOD, RESOURCE_IRON, RESOURCE_GOLD,
                                                 RESOURCE_OIL};
    return good >= 0 && good < 5 ? resource[good] : 255;
}

void ClearMarketState()
{
    for (TMarketState& m : g_Market)
        m = TMarketState{};
    g_MarketChosenRow = 0;
    g_MarketListScroll = 0;
}

float MarketRate(int given, int received)
{
    return given >= 0 && given < MARKET_GOODS && received >= 0 && received < MARKET_GOODS ? g_MarketRates[given][received]
                                                                                          : 0.0f;
}

void AddMarketTotals(std::uint8_t player, int soldGood, float sold, int boughtGood, float bought)
{
    if (player >= 8 || soldGood < 0 || soldGood >= MARKET_GOODS || boughtGood < 0 || boughtGood >= MARKET_GOODS)
        return;
    g_Market[player].sold[soldGood] += sold;
    g_Market[player].bought[boughtGood] += bought;
}

void RefreshMarketPage()
{
    RebuildPanelFor(MyPlayer);
}

// Must run after each change of offer or target, since MarketTick pays out the stored value
// without working it out again. An offer of 100 food and 100 wood for gold is worth 100 / 21 + 100
// / 7, about 19.
void MarketComputeValue(std::uint8_t player)
{
    if (player >= 8)
        return;
    TMarketState& m = g_Market[player];
    const int target = std::min<int>(m.target, MARKET_GOODS - 1);
    float value = 0.0f;
    for (int k = 0; k < MARKET_GOODS; ++k)
        value += m.offer[k] * g_MarketRates[k][target];
    m.value = value;
    // A changed trade has to be confirmed anew through MarketAutoTrade. This also erases the flag
    // UndoAutoElectricity looks at, so the undo has to come before this call.
    m.autoTrade = 0;
    RebuildPanelFor(player);
}

bool MarketCanPay(std::uint8_t player)
{
    if (Player(player) == nullptr)
        return false;
    const TMarketState& m = g_Market[player];
    const float supply = g_ElectricitySupply[player];
    // Written as negated comparisons so that a NaN supply counts as not enough. Electricity is
    // measured against the supply, the five goods below against the spendable stock.
    if (!(supply >= 0.0f) || !(supply >= m.offer[GOOD_ELECTRICITY]))
        return false;
    for (int g = 0; g < 5; ++g)
        if (static_cast<double>(m.offer[g]) > Spendable(player, g))
            return false;
    return true;
}

// Either the whole sale happens or nothing does: all checks come before the first payment. The
// last parameter is ignored and the value is worked out here from the rates, so the caller's
// figure cannot change the payout. Electricity can be the target but is not among the goods sold.
bool MarketSell(std::uint8_t player, float gold, float wood, float food, float oil, float iron, std::int32_t target,
                float)
{
    const TAmounts a = Amounts(gold, wood, food, oil, iron);
    if (Player(player) == nullptr || target < 0 || target >= MARKET_GOODS || BadAmounts(a)) {
        ReportError("MarketSell: no such player, good or amount");
        return false;
    }
    // The order was built from what the player held when it was sent; it runs only on what the
    // player still holds now.
    for (int g = 0; g < 5; ++g)
        if (static_cast<double>(a.by[g]) > Spendable(player, g)) {
            ReportError("MarketSell: the player does not hold what the trade sells");
            return false;
        }
    float value = 0.0f;
    for (int g = 0; g < 5; ++g)
        value += a.by[g] * g_MarketRates[g][target];
    TMarketState& m = g_Market[player];
    for (std::uint8_t g : kPayOrder) {
        AddResourceAmount(player, MarketResourceOf(g), -static_cast<double>(a.by[g]));
        m.sold[g] += a.by[g];
    }
    m.bought[target] += value;
    // For electricity the purchase is entered in the totals but no resource is added, because
    // MarketResourceOf has no number for it.
    if (target < 5)
        AddResourceAmount(player, MarketResourceOf(target), value);
    if (player == MyPlayer) {
        MarketPanelText(0, gold, wood, food, oil, iron, target, value);
        RebuildPanelFor(player);
    }
    return true;
}

// Unlike MarketSell, a shortfall does not refuse the transfer: each good is cut down to what is
// there. A sender asked for 500 gold who has 300 sends 300. No rate applies, and a receiver who is
// dead or out of the game is refused.
bool MarketExchange(std::uint8_t from, std::int32_t to, float gold, float wood, float food, float oil, float iron)
{
    TAmounts a = Amounts(gold, wood, food, oil, iron);
    const TStrateg* receiver = Player(to);
    if (Player(from) == nullptr || receiver == nullptr || receiver->Dead != 0 || receiver->OutOfGame != 0 ||
        BadAmounts(a)) {
        ReportError("MarketExchange: no such sender, receiver or amount");
        return false;
    }
    const auto dest = static_cast<std::uint8_t>(to);
    // The receiver gets what the sender still holds of each amount, no more.
    for (std::uint8_t g : kPayOrder) {
        const float taken = static_cast<float>(std::min<double>(a.by[g], Spendable(from, g)));
        // The amount really moved replaces the one asked for, so the messages below report what
        // arrived.
        a.by[g] = taken;
        AddResourceAmount(from, MarketResourceOf(g), -static_cast<double>(taken));
        AddResourceAmount(dest, MarketResourceOf(g), taken);
        g_Market[from].sold[g] += taken;
        g_Market[dest].bought[g] += taken;
    }
    const float* v = a.by;
    if (from == MyPlayer) {
        RebuildPanelFor(from);
        MarketPanelText(2, v[GOOD_GOLD], v[GOOD_WOOD], v[GOOD_FOOD], v[GOOD_OIL], v[GOOD_IRON], dest, 0.0f);
    }
    if (dest == MyPlayer) {
        RebuildPanelFor(dest);
        MarketPanelText(3, v[GOOD_GOLD], v[GOOD_WOOD], v[GOOD_FOOD], v[GOOD_OIL], v[GOOD_IRON], from, 0.0f);
    }
    return true;
}

// One round of automatic trading, skipped in a network game. All five goods are tested before any
// is paid, so a round is never half paid.
void MarketTick(std::uint8_t player)
{
    if (player >= 8 || IsNetGame() || g_Market[player].autoTrade == 0)
        return;
    TMarketState& m = g_Market[player];
    bool affordable = Player(player) != nullptr && g_ElectricitySupply[player] > 0.0f;
    for (int g = 0; affordable && g < 5; ++g)
        affordable = static_cast<double>(m.offer[g]) <= Spendable(player, g);
    if (!affordable) {
        // Called here for its side effect: it clears the automatic flag, so trading stops until it
        // is switched on again.
        MarketComputeValue(player);
        return;
    }
    // Electricity in the offer is not charged here, nor is bought electricity added below;
    // MarketAutoTrade booked both on the supply once, as a lasting change instead of a payment per
    // round.
    for (std::uint8_t g : kPayOrder) {
        AddResourceAmount(player, MarketResourceOf(g), -static_cast<double>(m.offer[g]));
        m.sold[g] += m.offer[g];
    }
    const int target = std::min<int>(m.target, MARKET_GOODS - 1);
    m.bought[target] += m.value;
    if (target < 5)
        AddResourceAmount(player, MarketResourceOf(target), m.value);
}

// The amount one click adds or removes: 100, with shift 1000, with ctrl 10000, with both 100000.
float MarketStep(std::uint8_t player)
{
    const bool shift = player < 8 && g_ShiftDown[player] != 0;
    const bool ctrl = player < 8 && g_CtrlDown[player] != 0;
    if (shift && ctrl)
        return 100000.0f;
    if (ctrl)
        return 10000.0f;
    return shift ? 1000.0f : 100.0f;
}

namespace {

// Takes back what switching automatic trading on booked on the electricity supply.
void UndoAutoElectricity(std::uint8_t player)
{
    TMarketState& m = g_Market[player];
    if (m.autoTrade == 0)
        return;
    if (m.target == GOOD_ELECTRICITY)
        g_ElectricitySupply[player] -= m.value;
    if (m.offer[GOOD_ELECTRICITY] > 0.9f)
        g_ElectricitySupply[player] += m.offer[GOOD_ELECTRICITY];
}

} // namespace

void MarketAddStep(std::uint8_t player, int good)
{
    if (player >= 8 || good < 0 || good >= MARKET_GOODS)
        return;
    UndoAutoElectricity(player);
    g_Market[player].offer[good] += MarketStep(player);
    MarketComputeValue(player);
}

void MarketSubStep(std::uint8_t player, int good)
{
    if (player >= 8 || good < 0 || good >= MARKET_GOODS)
        return;
    UndoAutoElectricity(player);
    float& offer = g_Market[player].offer[good];
    offer -= MarketStep(player);
    // An offer stops at zero: taking 1000 from 300 leaves 0, which keeps the value from going
    // negative.
    if (offer < 0.0f)
        offer = 0.0f;
    MarketComputeValue(player);
}

void MarketSelectTarget(std::uint8_t player, int good)
{
    if (player >= 8 || good < 0 || good >= MARKET_GOODS)
        return;
    g_Market[player].target = static_cast<std::uint8_t>(good);
    MarketComputeValue(player);
}

// Starts the repeated trade with the offer and value as they stand. Electricity is booked here in
// full, bought added and offered subtracted, because MarketTick leaves the supply alone.
void MarketAutoTrade(std::uint8_t player)
{
    if (player >= 8 || IsNetGame())
        return;
    TMarketState& m = g_Market[player];
    m.autoTrade = 1;
    if (m.target == GOOD_ELECTRICITY)
        g_ElectricitySupply[player] += m.value;
    if (m.offer[GOOD_ELECTRICITY] > 0.9f)
        g_ElectricitySupply[player] -= m.offer[GOOD_ELECTRICITY];
    RebuildPanelFor(player);
    if (player == MyPlayer)
        MarketPanelText(1, 0, 0, 0, 0, 0, 0, 0);
}

// Acts when the local player has a market selected and ignores its arguments. Offers and values of
// all eight entries are cleared, while targets and the bought and sold totals stay.
void ResetMarketPanel(int, int, int)
{
    const TStrateg* me = MyPlayer < 8 ? g_Strateg[MyPlayer] : nullptr;
    if (me == nullptr || me->SelectedHouse == nullptr || me->SelectedHouse->HouseType != kMarketHouseType)
        return;
    for (TMarketState& m : g_Market) {
        std::fill(std::begin(m.offer), std::end(m.offer), 0.0f);
        m.value = 0.0f;
    }
    MarketComputeValue(MyPlayer);
}

// The meaning of who depends on the kind: the good bought for a sale (0), the other player for
// goods sent (2) or received (3), unused for the automatic notice (1). An unknown kind gives no
// lines.
std::vector<std::u16string> MarketPanelLines(int kind, float gold, float wood, float food, float oil, float iron,
                                             int who, float value)
{
    const TAmounts a = Amounts(gold, wood, food, oil, iron);
    switch (kind) {
    case 0: {
        std::u16string buy = Text(u"IDS_BUY");
        if (who >= 0 && who < 5)
            buy += Text(kGoodNames[who]);
        buy += Number(value);
        return {Text(u"IDS_SELL") + AmountList(a), buy};
    }
    case 1:
        return {Text(u"IDS_CHANGE_AUTO")};
    case 2:
        return {Text(u"IDS_SEND_TO_PLAYER") + GetPlayerName(static_cast<std::uint8_t>(who)) + u", " + AmountList(a)};
    case 3:
        return {Text(u"IDS_RECEIVE_FROM_PLAYER") + GetPlayerName(static_cast<std::uint8_t>(who)) + u", " +
                AmountList(a)};
    default:
        return {};
    }
}

void MarketPanelText(int kind, float gold, float wood, float food, float oil, float iron, int who, float value)
{
    for (std::u16string& line : MarketPanelLines(kind, gold, wood, food, oil, iron, who, value))
        PostWorldEvent({.kind = TWorldEventKind::MessageLine, .value = kMessageColour, .text = std::move(line)});
}

// The order of fields here is the saved layout, and ReadMarketState must read them in the same
// order.
void WriteMarketState(TOfStreamMemory& out)
{
    for (const TMarketState& m : g_Market) {
        for (float v : m.offer)
            out.WriteF32(v);
        out.WriteU8(m.target);
        out.WriteF32(m.value);
        out.WriteU8(m.autoTrade);
        for (float v : m.bought)
            out.WriteF32(v);
        for (float v : m.sold)
            out.WriteF32(v);
    }
}

// Fills the caller's array and leaves g_Market untouched, so a refused block does not disturb the
// running game. After false the array may hold partly read or bad values and must not be used.
bool ReadMarketState(TIfStreamMemory& in, std::array<TMarketState, 8>& state)
{
    if (in.Remaining() < MARKET_STATE_BYTES) {
        ReportError("Market: the block is cut short");
        return false;
    }
    bool ok = true;
    // The running result stands last in the condition, so the read still happens after an earlier
    // failure and the stream stays in step with the layout.
    auto readFloat = [&](float& v) { ok = in.ReadF32(v) && std::isfinite(v) && ok; };
    for (TMarketState& m : state) {
        for (float& v : m.offer)
            readFloat(v);
        ok = in.ReadU8(m.target) && m.target < MARKET_GOODS && ok;
        readFloat(m.value);
        ok = in.ReadU8(m.autoTrade) && m.autoTrade <= 1 && ok;
        for (float& v : m.bought)
            readFloat(v);
        for (float& v : m.sold)
            readFloat(v);
    }
    if (!ok)
        ReportError("Market: the block holds a bad value");
    return ok;
}
