#pragma once
// The panel of one selected building: its frame and contents, opened by the command panel's
// rebuild when the local player has selected a building.
//
// Threads: main thread only.
class TContainer;
class THouse;

// Opens the building's panel on the window stack; null when none opens.
TContainer* OpenHousePanel(THouse* house);
