#pragma once
// The end-of-game statistics: a full-screen window kept in g_MainMenuWindow.
//
// Threads: main thread only.
class TContainer;

// Builds the statistics screen of the game that just ended; the window, or null when none opened.
TContainer* MakeStatisticsMenu();
