#pragma once
// Picking a unit at a map point by its drawn body. The selection's clicks and right-click orders
// run it inside command handlers on every machine, so it reads the units' types and places only,
// never the loaded pictures or the view.
#include <cstdint>
#include <functional>

class TUnit;

// Does the unit's drawn body hold the point? Its seen y is returned for the choice between matches.
bool UnitBodyHoldsPoint(const TUnit& unit, float x, float y, float& seenY);

// The live unit that the wanted test accepts whose drawn body holds the point, the one drawn lowest
// winning; null when none. Cells outside the map are skipped.
TUnit* PickUnitAtPoint(std::int32_t x, std::int32_t y, const std::function<bool(const TUnit&)>& wanted);

// The enemy's (or the player's own) unit whose drawn body holds the point; null when none.
TUnit* PickEnemyUnitAtPoint(std::uint8_t player, std::int32_t x, std::int32_t y);
TUnit* PickOwnUnitAtPoint(std::uint8_t player, std::int32_t x, std::int32_t y);
