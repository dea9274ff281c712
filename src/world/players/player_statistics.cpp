/*
 * Reads and writes per-column amounts kept as little-endian doubles in two byte blocks of the
 * player's record, BlockA for starting amounts and BlockB for extracted totals. Resource indexes
 * are turned into columns first; a column out of range reads as 0.0 and writes nothing.
 */
#include "world/players/player_statistics.h"

#include "platform/bytes.h"
#include "world/players/economy.h"
#include "world/players/strateg.h"

namespace {

bool ValidColumn(int column)
{
    return column >= 0 && column < STAT_COLUMNS;
}

} // namespace

int StatColumnOf(std::uint8_t resource)
{
    // Searched by value: resource 4 stands at c = 1, so it gives column 1.
    for (int c = 0; c < STAT_COLUMNS; ++c)
        if (STAT_COLUMN_RESOURCE[c] == resource)
            return c;
    return -1;
}

double StartingAmount(const TStrateg& player, int column)
{
    return ValidColumn(column) ? plat::ReadF64LE(player.BlockA + 8 * column) : 0.0;
}

double ExtractedTotal(const TStrateg& player, int column)
{
    return ValidColumn(column) ? plat::ReadF64LE(player.BlockB + 8 * column) : 0.0;
}

void SetExtractedTotal(TStrateg& player, int column, double amount)
{
    if (ValidColumn(column))
        plat::WriteF64LE(player.BlockB + 8 * column, amount);
}

void RecordStartingAmounts(TStrateg& player)
{
    for (int c = 0; c < STAT_COLUMNS; ++c)
        plat::WriteF64LE(player.BlockA + 8 * c, player.Res[STAT_COLUMN_RESOURCE[c]].spendable);
}

void AddExtractedResource(std::uint8_t player, std::uint8_t resource, double amount)
{
    // Both bounds are tested before g_Strateg is indexed.
    TStrateg* p = player < 8 && player < g_wNumPlayer ? g_Strateg[player] : nullptr;
    const int column = StatColumnOf(resource);
    if (p == nullptr || column < 0)
        return;
    SetExtractedTotal(*p, column, ExtractedTotal(*p, column) + amount);
}
