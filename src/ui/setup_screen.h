#pragma once
// What the game-setup screens and the in-game interface keep for the game's load and end.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_setup.h"

// One player row of the setup screen (104 bytes in save games: the name first, nation at 84,
// colour at 85, team at 86, level at 92).
struct TSetupPlayer {
    char16_t name[42] = {};
    std::uint8_t nation = 0;
    std::uint8_t colour = 0;
    std::uint8_t team = 0;  // 1-based, 0 none
    std::uint8_t level = 0; // 0 closed, 1..3 a computer, 4 the player at this machine
};
extern TSetupPlayer g_SetupPlayers[8];
extern std::uint8_t g_SetupPlayerCount;
// File name of the random map chosen (under Maps\).
extern char g_RandomMapName[256];
// Sets g_RandomMapName (cut to fit), every byte after the name zero, so that a shorter name leaves
// nothing of a longer one before it.
void SetRandomMapName(std::string_view name);
// No random map chosen: no player rows, no map. A game that is not a random map starts so, and
// its save carries no setup of a random map played before it.
void ClearRandomMapSetup();
// The start resources chosen: 0, 1 or 2.
extern std::uint8_t g_StartResources;
// The game's mode chosen on the setup screen (saved in "GameStat"); mode 3 gives extra oil.
constexpr std::uint32_t GAME_MODE_EXTRA_OIL = 3;
extern std::uint32_t g_GameMode;
// 1 once a random-map game's task screen has been built; allies then share sight.
extern std::uint8_t g_bRandomMapGame;

// The setup screen's preparation of the record before a random map or a network mission loads.
void PrepareMissionPath(TGameSetup& setup);
// Records the mission as completed in the player's campaign progress.
void SaveCampaignProgress(const std::u16string& player, const std::string& mission);
// Opens the campaign list.
void LoadCampaignList(int, int, int);
// Shows the mission briefing in the briefing view.
void ShowBriefingText(const std::u16string& text);

// The in-game interface's share of a game's load and teardown.
void ResetInterfaceGameState();
// One line per piece of what ResetInterfaceGameState puts back, values only.
void ListInterfaceGameState(std::vector<std::string>& lines);
void LoadInterfaceGraphics();
// Loads the frame's pictures and hints and lays out its buttons; true. Shows the hint window when
// g_bNewGameStarted is set (a new game, not a loaded one) and the player wants hints at start.
bool LoadMinimapFrame();
// Set by the game's load before LoadMinimapFrame for a new game; LoadMinimapFrame clears it.
// Main thread only.
extern std::uint8_t g_bNewGameStarted;
void FreeMinimapFrame();
void ClearPanelIcons();
void FreeMessageQueue();
void CloseInGameMenuWindow();
