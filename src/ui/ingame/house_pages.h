#pragma once
// The page of a building's family on its panel: the upgrade buttons of the level families, the
// research of the two academies, the mint's upgrade, the barn's sowing, the aircraft of a hangar,
// the workers' page (idle workers, diplomacy) and the market's page. A page keeps no state: it is
// built again with the panel. Its buttons act at once in single play; in a network game they only
// send their order, and the order's handler does the same on every machine.
//
// Threads: main thread only.
#include <cstdint>
#include <vector>

class TButton;
class TContainer;
class THouse;

// Archives the pages read their pictures from.
constexpr const char* PAGE_SCIENCE_ARCHIVE = "Data\\Interface\\UpgradesAcad.les";
constexpr const char* PAGE_WAR_ARCHIVE = "Data\\Interface\\UpgradesWar.les";
constexpr const char* PAGE_MARKET_ARCHIVE = "Data\\Interface\\InterfMarket.les";

// The research the science page offers to a player on a map of a kind, in order (the running one
// is shown apart).
std::vector<int> ScienceOffered(std::uint8_t player, std::uint32_t mapKind);
// The war research offered: every index 0..25 neither taken nor done.
std::vector<int> WarOffered(std::uint8_t player);

struct TPagePlace {
    std::int16_t x = 0;
    std::int16_t y = 0;
};
// The place of a research button on the panel; the origin for an index past the page.
TPagePlace SciencePlace(int index);
TPagePlace WarPlace(int index);
// The indices of the units inside a hangar that are aircraft (the page shows one button each).
std::vector<int> HangarShownUnits(const THouse& house);

// Adds the building's page to the panel (nothing for a type without one).
void AddHousePage(TContainer* panel, THouse* house);

// Whether cell (x, y) lies on the building's field: fieldLength cells running north-east from the
// neighbour south of the building's cell, that neighbour itself excluded. Always false for a
// length of 0.
bool CheckStructureCells(const THouse* house, std::int32_t x, std::int32_t y, std::uint8_t fieldLength);

// The page's button callbacks (public for tests that press them).
void UpgradeButtonClick(TButton* button, std::int32_t x, std::int32_t y);
void UpgradeButtonCancel(TButton* button, std::int32_t x, std::int32_t y);
void IdleWorkersClick(TButton* button, std::int32_t x, std::int32_t y);
void DiplomacyButtonClick(TButton* button, std::int32_t x, std::int32_t y);
void SowClick(TButton* button, std::int32_t x, std::int32_t y);
void HangarUnitClick(TButton* button, std::int32_t x, std::int32_t y);
