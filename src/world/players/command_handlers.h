#pragma once
// The orders the command panel gives to a player's selected units. Single play runs them at once for
// the local player; in a network game the dispatcher runs them on every machine when the order's
// cycle comes, so they read nothing but the acting player's own state and check every unit and
// building they touch as it stands then. What the local player's interface shows after an order
// (the panel, the group window) is posted to the world's event list.
//
// Threads: main thread only, inside the game cycle or the interface's input handling.
#include <cstdint>

// Attack modes a unit or a building may hold (255: chooses by itself).
constexpr std::uint8_t ATTACK_MODE_FIRE = 1;
constexpr std::uint8_t ATTACK_MODE_FIGHT = 2;
constexpr std::uint8_t ATTACK_MODE_GRENADES = 3;
constexpr std::uint8_t ATTACK_MODE_DEFEND = 4;
constexpr std::uint8_t ATTACK_MODE_AUTO = 255;
bool IsAttackMode(std::int32_t mode);

void SelectedUnitsCommandD(std::uint8_t player);
void SelectedUnitsStop(std::uint8_t player);
void SelectedUnitsForbidFire(std::uint8_t player);
void SelectedUnitsAllowFire(std::uint8_t player);
void SelectedUnitsCommandF(std::uint8_t player);
void SelectedUnitsFormGroup(std::uint8_t player);
void SelectedUnitsDisbandGroup(std::uint8_t player);
void SelectedUnitsUnload(std::uint8_t player);
void SetSelectedUnitsOption(std::uint8_t player, std::int32_t option);
void SetPlayerOption(std::uint8_t player, std::int32_t option);
