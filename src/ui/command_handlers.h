#pragma once
// The interface's handlers of the commands its buttons, dialogs and the market send: the command
// dispatcher runs them for the acting player with the values the command carries.
//
// Threads: main thread only, inside the game cycle.
#include <cstdint>

#include "world/players/command_handlers.h"

class THouse;
class TUnit;

// The orders to the player's selected units are the world's (world/players/command_handlers.h).
void SetHouseOption(std::uint8_t player, std::int32_t option);

// The group buttons of a building.
void GroupCommandOn(THouse* house);
void GroupCommandOff(THouse* house);

// Production: count units of a type in (or queued at) the player's building of that index; 65535
// asks for as many as the building can make.
void CreateUnitsInHouse(std::uint8_t player, std::uint16_t houseIndex, std::uint16_t unitType, std::uint16_t count);
void AddUnitsToQueue(std::uint8_t player, std::uint16_t houseIndex, std::uint16_t unitType, std::uint16_t count);

// Orders to one building.
void HouseCommandA(THouse* house, TUnit* unit);
void HouseCommandB(THouse* house, TUnit* unit);
void AcademyFinishWarUpgrade(THouse* house, const std::uint32_t* params);
void AcademyFinishScienceUpgrade(THouse* house, const std::uint32_t* params);
void HouseTransferResources(THouse* house, const std::uint32_t* params);
void FinishHouseUpgrade(THouse* house);
void ToggleHouseFireMode(THouse* house);
void PlaceStructureAndPay(THouse* house);

// The market (world/players/market.h): a trade of the player's offered goods for the target good, and a
// gift of goods to another player; false when refused.
bool MarketSell(std::uint8_t player, float gold, float wood, float food, float oil, float iron, std::int32_t target,
                float value);
bool MarketExchange(std::uint8_t from, std::int32_t to, float gold, float wood, float food, float oil, float iron);
// The player's eight relation bytes from the diplomacy window.
void SetDiplomacy(std::uint8_t player, const std::uint8_t relations[8]);
