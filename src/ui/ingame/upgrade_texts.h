#pragma once
// The help texts of upgrades and research: the string table's text of each upgrade's help id with
// the cost line appended, kept within a fixed length.
//
// Threads: main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "world/units/upgrades.h"

// The longest help texts in characters, the terminating zero included.
constexpr std::size_t UPGRADE_HELP_CHARS = 200;
constexpr std::size_t BASIC_HELP_CHARS = 100;

// Appends the cost line of a row (the text of "IDS_COST", then each non-zero cost of food, gold,
// wood, iron, oil as name(amount), separated by ", ") to the zero-terminated text in a buffer of
// max characters. What does not fit is cut: the buffer always ends in a zero within max.
void AppendCostText(char16_t* text, std::size_t max, const TUpgradeCost& row);

// The help id of an upgrade of a building type ("IDS_UPACADNAUKHELP3" and the like); empty for a
// type without upgrades or an index past its table.
std::u16string UpgradeHelpId(std::uint16_t houseType, int index);
// The help text of an upgrade with its cost line, at most UPGRADE_HELP_CHARS - 1 characters.
std::u16string UpgradeHelpText(std::uint16_t houseType, int index);
// The help text of a basic-family row (at most BASIC_HELP_CHARS - 1 characters).
std::u16string BasicUpgradeHelpText(int row);
