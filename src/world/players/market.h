#pragma once
// The market: each player's offer, the good to receive, what the offer yields, automatic trading
// and the bought and sold totals; the fixed rate table; the trades and gifts the market page and
// the orders 3/57 and 3/58 perform; the automatic trade of every 20 cycles.
//
// Goods: 0 food, 1 wood, 2 iron, 3 gold, 4 oil, 5 electricity (the player's power supply). Goods
// 0..4 are the player's resources; the page offers only those.
//
// Simulation state: every machine holds it alike (checksum and save). Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TIfStreamMemory;
class TOfStreamMemory;

constexpr int MARKET_GOODS = 6;
constexpr std::uint8_t GOOD_FOOD = 0;
constexpr std::uint8_t GOOD_WOOD = 1;
constexpr std::uint8_t GOOD_IRON = 2;
constexpr std::uint8_t GOOD_GOLD = 3;
constexpr std::uint8_t GOOD_OIL = 4;
constexpr std::uint8_t GOOD_ELECTRICITY = 5;
// The automatic trade runs every this many cycles.
constexpr std::uint32_t MARKET_TICK_CYCLES = 20;

// Amount received per unit given: row = good given, column = good received.
extern const float g_MarketRates[MARKET_GOODS][MARKET_GOODS];

struct TMarketState {
    float offer[MARKET_GOODS] = {};
    std::uint8_t target = GOOD_FOOD;
    float value = 0.0f;
    std::uint8_t autoTrade = 0;
    float bought[MARKET_GOODS] = {};
    float sold[MARKET_GOODS] = {};
};
extern TMarketState g_Market[8];
// The local player's chosen row of the page's player list and the list's first visible row: kept
// between openings of the page; interface state, not simulation.
extern std::uint8_t g_MarketChosenRow;
extern std::uint16_t g_MarketListScroll;

// The player's resource index of a good 0..4 (255 for electricity or beyond).
std::uint8_t MarketResourceOf(int good);

// Clears every player's market state (a new game).
void ClearMarketState();
// value = sum over the goods of offer x rate[good][target]; switches automatic trading off and
// has the local player's panel rebuilt.
void MarketComputeValue(std::uint8_t player);
// The electricity supply is at least 0 and covers the electricity offer, and each of the five
// offers is at most the spendable amount of its resource.
bool MarketCanPay(std::uint8_t player);
// A trade: the offered amounts are taken and sold, what they yield at the market's rates in the
// target good is bought. Refused (false, logged, nothing changed) when the player does not hold
// every amount, an amount is negative or not finite, or the target is no good. The value passed
// is only what the sender computed; the credited value is computed here from the amounts.
bool MarketSell(std::uint8_t player, float gold, float wood, float food, float oil, float iron, std::int32_t target,
                float value);
// A gift: each amount, up to what the sender holds, moves from the sender to the receiver (the
// sender's sold and the receiver's bought totals grow by it). Refused (false, logged) for a
// receiver that is not a live player in the game, or a bad amount.
bool MarketExchange(std::uint8_t from, std::int32_t to, float gold, float wood, float food, float oil, float iron);
// The automatic trade of the player (every 20 cycles, single play only).
void MarketTick(std::uint8_t player);
// The step of a click on a sell icon: 100, Shift 1000, Ctrl 10000, both 100000.
float MarketStep(std::uint8_t player);
// Left and right click on a sell icon, left click on a buy icon.
void MarketAddStep(std::uint8_t player, int good);
void MarketSubStep(std::uint8_t player, int good);
void MarketSelectTarget(std::uint8_t player, int good);
// Automatic trading on (single play): the electricity it trades is booked at once.
void MarketAutoTrade(std::uint8_t player);
// The market page's reset (a right click on a buy icon, or the key): every player's offer and
// value are cleared while the local player has a market selected.
void ResetMarketPanel(int, int, int);

// The texts of a market message: kind 0 a trade (two lines), 1 automatic trading on, 2 a gift
// sent (who = the receiver), 3 a gift received (who = the sender); any other kind none.
std::vector<std::u16string> MarketPanelLines(int kind, float gold, float wood, float food, float oil, float iron,
                                             int who, float value);
// Queues those lines on the text renderer in white.
void MarketPanelText(int kind, float gold, float wood, float food, float oil, float iron, int who, float value);

// The market state in a save: MARKET_STATE_BYTES, 8 players of 78 bytes (docs/formats.md).
constexpr std::int32_t MARKET_PLAYER_BYTES = 6 * 4 + 1 + 4 + 1 + 6 * 4 + 6 * 4;
constexpr std::int32_t MARKET_STATE_BYTES = 8 * MARKET_PLAYER_BYTES;
void WriteMarketState(TOfStreamMemory& out);
// Reads a block without applying it; false (logged) for a block cut short or holding a value no
// game makes (not finite, target beyond good 5).
bool ReadMarketState(TIfStreamMemory& in, std::array<TMarketState, 8>& state);
