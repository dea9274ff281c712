#pragma once
// The market: the page of the market building, its trades and its automatic trade.
//
// Threads: main thread only.
class THouse;

// Adds the market's page to the building panel of the local player's market.
void CreateMarketWindow(THouse* house);
