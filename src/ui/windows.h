#pragma once
// The window stack and the front-end menus.
#include <cstdint>

#include "ui/frontend/menu_file.h"
#include "ui/frontend/menus.h"
#include "ui/ingame/message_dialogs.h"
#include "ui/menus.h"
#include "ui/widgets/window_stack.h"



class TContainer;

// The interface-rebuild and hover flags that every general key clears. Main thread only.
extern std::uint8_t g_PanelDirty;
extern std::uint8_t g_PanelHover;

// Pauses single play and opens the mission-goal window.
void ShowMissionInfo();
// Loads a save game or map (quick load).
bool LoadGameFile(const char* path);
// 1: pauses the game, closes every window, reopens the interface archive and opens the group and
// pause windows.
void ReloadInterface(int pause);
void LocalOrNetPlayerAction(int, int, int);
