#pragma once
// The diplomacy window: the local player's war or peace toward every other live player.
//
// Threads: main thread only.

// Builds and opens the window in the in-game menu's slot.
void ShowDiplomacyWindow();
