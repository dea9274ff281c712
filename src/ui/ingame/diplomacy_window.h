#pragma once
// The diplomacy window: the local player's war or peace toward every other live player, and what
// each of them declared toward us.
//
// Threads: main thread only.
#include <cstdint>

class TButton;
class TContainer;
class TToggle;

constexpr const char* DIPLOMACY_ARCHIVE_PATH = "Data\\Interface\\Menu\\Diplomacy.les";

// The local player's pending choice per player and each player's relation toward the local
// player as shown: 1 peace, 0 war.
extern std::uint8_t g_DiplomacyChoice[8];
extern std::uint8_t g_DiplomacyTheirs[8];
// The open diplomacy window; null while none is open.
extern TContainer* g_DiplomacyWindow;

// Where player q's row stands: its name label and its two toggles (y of the row by player number).
struct TDiplomacyRow {
    std::int16_t nameX, nameY, ourX, ourY, theirX, theirY;
};
TDiplomacyRow DiplomacyRowPlace(int player);

// Builds and opens the window in the in-game menu's slot (a window the slot held is closed).
void ShowDiplomacyWindow();
void OnDiplomacyOk(TButton* button, std::int32_t x, std::int32_t y);
void OnDiplomacyCancel(TButton* button, std::int32_t x, std::int32_t y);
void OnOurRelationToggle(TToggle* toggle, std::int32_t x, std::int32_t y);
void OnTheirRelationToggle(TToggle* toggle, std::int32_t x, std::int32_t y);
