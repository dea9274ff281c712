#pragma once
// The random-map screen: the player chooses how many take part, the start resources and, per
// slot, the computer's level, nation, colour and team, and pages through the maps of Maps\ that
// hold at least that many players (by the index Maps\random.ind, built when missing). Main
// thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/frontend/campaign_file.h"
#include "ui/setup_screen.h"

class TButton;

// One slot of the screen: name, nation (0..4, 5 neutral), colour (0..7), team (0 none, 1..8) and
// state (0 closed, 1..3 a computer of that level, 4 the player at this machine; kept in level).
using TGameSlot = TSetupPlayer;
constexpr int RANDOM_MAP_SLOTS = 8;
extern TGameSlot g_GameSlots[RANDOM_MAP_SLOTS];
// The chosen number of players (2 to 8) and the page shown (0 first).
extern int g_RandomMapPlayers;
extern int g_RandomMapPage;

constexpr const char* RANDOM_MAP_INDEX_PATH = "Maps\\random.ind";

void OpenRandomMapScreen();
// The index of the maps: read, or built from Maps\*.dat (built reports true) when it is missing,
// names other maps than Maps\*.dat holds, or is older than one of them.
bool ReadOrBuildRandomMapIndex(std::vector<TRandomMapEntry>& maps, bool* built = nullptr);
// Shows the page's map (its preview, the start button) and rebuilds the slot rows; false when
// the page has no map.
bool ShowRandomMapPage(int page);
// The player count choice: the slots from the new count up are closed; the page is shown again.
void ApplyRandomMapPlayerCount(int count);
void RandomMapNextPage(TButton* button, std::int32_t x, std::int32_t y);
void RandomMapPrevPage(TButton* button, std::int32_t x, std::int32_t y);
// A row control of slot s changed: state, nation, colour and team are taken from the row's
// controls (a colour another open slot has is refused) and the rows are built again.
void ApplyRandomMapSlot(int slot, int level, int nation, int colour, int team);
// Copies the open slots into the game's setup (copySlots) and starts the game; false when the
// game could not be started.
bool StartRandomMapGame(bool copySlots);
void RandomMapStartButton(TButton* button, std::int32_t x, std::int32_t y);
// The back handler's case for the screen: the game-type screen.
void RandomMapBack();
