#pragma once
// What the end-of-game statistics read of a player: the starting amounts and the extracted totals
// of the five resources, kept in the player's record as five doubles each, in the column order
// gold, food, wood, iron, oil. Main thread only.
#include <cstdint>

class TStrateg;

constexpr int STAT_COLUMNS = 5;
// The resource index of each column.
constexpr std::uint8_t STAT_COLUMN_RESOURCE[STAT_COLUMNS] = {0, 4, 1, 2, 3};

// The column of a resource index; -1 for none.
int StatColumnOf(std::uint8_t resource);
double StartingAmount(const TStrateg& player, int column);
double ExtractedTotal(const TStrateg& player, int column);
void SetExtractedTotal(TStrateg& player, int column, double amount);
// Takes the player's spendable amounts now as its starting amounts (the game gives them).
void RecordStartingAmounts(TStrateg& player);
