#pragma once
// The panel of one selected building: its frame sized by the building type, its icon, name,
// nation, defence, occupancy and health, the production row with costs and queue counts, the
// production, construction and upgrade bars, the exit point, the page of its family, its attack
// mode, the units inside and their fire switch. Opened by the command panel's rebuild when the
// local player has selected one building; a button only acts (single play) or sends its order
// (network game) and marks the panel for rebuilding.
//
// Threads: main thread only.
#include <cstdint>

class TButton;
class TContainer;
class THouse;

// Opens the building's panel on the window stack; null when none opens.
TContainer* OpenHousePanel(THouse* house);

// The frame's width for a building type.
std::int16_t HousePanelWidth(std::uint16_t houseType);
// What Shift and Ctrl ask of a click on a production icon: 1, 5, 50, or 65535 (continuous) with
// both; and of a right click: 1, 5 with Shift (which wins), 50 with Ctrl.
std::uint16_t CreateCountFor(bool shift, bool ctrl);
std::uint16_t QueueCountFor(bool shift, bool ctrl);
// The caption of a production icon: how many of the type are queued ("" for none; continuous
// production of the type counts one and shows "0").
int QueuedOfType(const THouse& house, std::uint16_t unitType);
// The refund of cancelling the construction as it stands, per cost of the type (food, wood, iron,
// gold, oil): remaining x cost / total, truncated.
void ConstructionRefund(const THouse& house, double out[5]);
// The x of the i-th unit inside among n, and whether it is shown (aircraft are skipped).
std::int16_t InsideUnitX(int index, int count);

// The panel's button callbacks (public for tests that press them).
void OnHouseIconClick(TButton* button, std::int32_t x, std::int32_t y);
void OnHouseIconRightClick(TButton* button, std::int32_t x, std::int32_t y);
void OnUnitCreateClick(TButton* button, std::int32_t x, std::int32_t y);
void OnUnitQueueRightClick(TButton* button, std::int32_t x, std::int32_t y);
void OnFreeUnitClick(TButton* button, std::int32_t x, std::int32_t y);
void OnHouseFireClick(TButton* button, std::int32_t x, std::int32_t y);
void OnHouseAttackMode(TButton* button, std::int32_t x, std::int32_t y);
void OnSetExitClick(TButton* button, std::int32_t x, std::int32_t y);
void OnCancelConstructionClick(TButton* button, std::int32_t x, std::int32_t y);
