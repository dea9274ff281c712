/*
 * Turns a building type and an upgrade index into a finished help text in two steps. First the
 * pair becomes a string id, then the string is read into a fixed buffer and the cost line of the
 * matching table row is added behind it. UpgradeHelpId also serves as the range check:
 * UpgradeHelpText indexes the cost tables only after it has returned a non-empty id. Basic rows
 * take the same path without a cost line.
 */
#include "ui/ingame/upgrade_texts.h"

#include <algorithm>
#include <string>

#include "core/error_log.h"
#include "core/string_table.h"
#include "world/units/house_types.h"

namespace {

// Widens byte by byte, which is right for ASCII only; the callers here pass nothing but digits
// from std::to_string.
std::u16string Widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// A result equal to max means that no terminator was found within the limit.
std::size_t Length(const char16_t* text, std::size_t max)
{
    std::size_t n = 0;
    while (n < max && text[n] != u'\0')
        ++n;
    return n;
}

std::u16string HelpText(std::u16string_view id, const TUpgradeCost* row, std::size_t max)
{
    // Starts zeroed, so a load that writes nothing leaves an empty text.
    char16_t buffer[UPGRADE_HELP_CHARS] = {};
    max = std::min(max, UPGRADE_HELP_CHARS);
    // A help text that does not fit is logged and left empty; the cost line still follows.
    My_LoadStringW(id, buffer, static_cast<int>(max));
    if (row != nullptr)
        AppendCostText(buffer, max, *row);
    return std::u16string(buffer, Length(buffer, max));
}

} // namespace

void AppendCostText(char16_t* text, std::size_t max, const TUpgradeCost& row)
{
    if (text == nullptr || max == 0)
        return;
    // Row order food, wood, iron, gold, oil; the line names food, gold, wood, iron, oil.
    static const int kOrder[UPGRADE_GOODS] = {0, 3, 1, 2, 4};
    static const char16_t* const kNames[UPGRADE_GOODS] = {u"IDS_FOOD", u"IDS_GOLD", u"IDS_WOOD", u"IDS_IRON",
                                                          u"IDS_OIL"};
    std::u16string line;
    if (const char16_t* cost = GetResString(u"IDS_COST"))
        line = cost;
    for (int i = 0; i < UPGRADE_GOODS; ++i) {
        // A row {100, 0, 0, 50, 0} gives food(100), then gold(50) from place 3; wood, iron and oil
        // are skipped.
        const std::int32_t amount = row[static_cast<std::size_t>(kOrder[i])];
        if (amount == 0)
            continue;
        if (const char16_t* name = GetResString(kNames[i]))
            line += name;
        line += u"(" + Widen(std::to_string(amount)) + u"), ";
    }
    // Removes the ", " left by the last amount; the size test keeps the subtraction from wrapping.
    if (line.size() >= 2)
        line.resize(line.size() - 2);
    std::size_t at = Length(text, max);
    // A text without a terminator fills the buffer, so its last character gives way to the zero
    // and no cost is added.
    if (at >= max) {
        text[max - 1] = u'\0';
        return;
    }
    // One place stays reserved for the zero: with max 200 and 190 characters present, 9 more fit.
    const std::size_t room = max - 1 - at;
    const std::size_t n = std::min(room, line.size());
    std::copy_n(line.begin(), n, text + at);
    text[at + n] = u'\0';
}

std::u16string UpgradeHelpId(std::uint16_t houseType, int index)
{
    // Must come first: a negative index would pass the upper-bound tests below.
    if (index < 0)
        return {};
    const std::u16string n = Widen(std::to_string(index));
    switch (houseType) {
    case HOUSE_SCIENCE_ACADEMY:
        return index < SCIENCE_UPGRADES ? u"IDS_UPACADNAUKHELP" + n : std::u16string();
    case HOUSE_WAR_ACADEMY:
        // These ids count from 1: index 0 gives 1, index 24 gives 25.
        if (index >= WAR_UPGRADES)
            return {};
        // The placeholders past index 25 share the last text.
        return u"IDS_UPACADWARHELP" + Widen(std::to_string(std::min(index + 1, 26)));
    // There is a single mint record, so the index plays no part.
    case HOUSE_MINT:
        return u"IDS_MINT_UPGRADE";
    default:
        break;
    }
    if (index >= static_cast<int>(LevelFamily(houseType).size()))
        return {};
    switch (houseType) {
    case HOUSE_POWER_PLANT:
        return u"IDS_POWERPLANTHELP" + n;
    case HOUSE_DWELLING:
        return u"IDS_SMALLHOUSEHELP" + n;
    case HOUSE_IRON_MAKER:
    case HOUSE_GOLD_MAKER:
        return u"IDS_UPIRONMAKERHELP" + n;
    case HOUSE_OIL_MAKER:
        return u"IDS_UPOILMAKERHELP" + n;
    case HOUSE_WATCHTOWER:
        return u"IDS_UPWATCHTOWERHELP" + n;
    case HOUSE_PILLBOX:
    case HOUSE_BUNKER:
        return u"IDS_UPDOTHELP" + n;
    default:
        return {};
    }
}

std::u16string UpgradeHelpText(std::uint16_t houseType, int index)
{
    const std::u16string id = UpgradeHelpId(houseType, index);
    if (id.empty())
        return {};
    // The cases must match those of UpgradeHelpId, whose bounds protect the indexing here.
    const TUpgradeCost* row = nullptr;
    if (houseType == HOUSE_SCIENCE_ACADEMY)
        row = &g_ScienceUpgrades[static_cast<std::size_t>(index)].cost;
    else if (houseType == HOUSE_WAR_ACADEMY)
        row = &g_WarUpgrades[static_cast<std::size_t>(index)].cost;
    else if (houseType == HOUSE_MINT)
        row = &g_MintUpgrade.cost;
    else
        row = &LevelFamily(houseType)[static_cast<std::size_t>(index)].cost;
    return HelpText(id, row, UPGRADE_HELP_CHARS);
}

std::u16string BasicUpgradeHelpText(int row)
{
    if (row < 0 || row >= BASIC_UPGRADE_ROWS)
        return {};
    return HelpText(u"IDS_UPGRADEBASICHELP" + Widen(std::to_string(row)), nullptr, BASIC_HELP_CHARS);
}
