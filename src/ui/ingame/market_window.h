#pragma once
// The market: the page of the market building, its trades and its automatic trade.
//
// Threads: main thread only.
#include <cstdint>

class TButton;
class TContainer;
class THouse;
class TListBox;

constexpr const char* MARKET_ARCHIVE_PATH = "Data\\Interface\\InterfMarket.les";

// Adds the market's page to the building panel of the local player's market.
void CreateMarketWindow(THouse* house);
// The same on the panel being built (the building panel fills its page before it becomes the open
// panel).
void CreateMarketWindow(TContainer* panel, THouse* house);

// The x of the sell and buy icons of each good (food, wood, iron, gold, oil).
std::int16_t MarketIconX(int good);
// The player a row of the page's list names: the living players in the game in slot order; -1
// for a row beyond them.
int MarketRowPlayer(int row);

// The page's callbacks. The good of an icon is its second value.
void MarketSellIconClick(TButton* button, std::int32_t x, std::int32_t y);
void MarketSellIconRightClick(TButton* button, std::int32_t x, std::int32_t y);
void MarketBuyIconClick(TButton* button, std::int32_t x, std::int32_t y);
void MarketBuyIconRightClick(TButton* button, std::int32_t x, std::int32_t y);
void MarketTradeNow(TButton* button, std::int32_t x, std::int32_t y);
void MarketAutoTradeClick(TButton* button, std::int32_t x, std::int32_t y);
void MarketSendToPlayerClick(TButton* button, std::int32_t x, std::int32_t y);
void MarketSelectPlayer(TListBox* list, std::int32_t x, std::int32_t y);
