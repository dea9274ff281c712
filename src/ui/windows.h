#pragma once
// The window stack and the front-end menus.
#include <cstdint>

#include "ui/frontend/menu_file.h"
#include "ui/menus.h"
#include "ui/widgets/window_stack.h"

// Builds front-end menu number `menu` (0 = main menu) into *slot.
void MakeMenu(int menu, TContainer** slot);


class TContainer;

// The interface-rebuild and hover flags that every general key clears. Main thread only.
extern std::uint8_t g_PanelDirty;
extern std::uint8_t g_PanelHover;

// Pauses single play and opens the mission-goal window.
void ShowMissionInfo();
// A modal confirmation box at (x, y), centred for (-1, -1); pauses single play.
void ShowConfirmBox(int x, int y, const char16_t* text, void (*yes)(TContainer* button),
                    void (*no)(TContainer* button));
// Closes the window that holds the button.
void CloseParentWindow(TContainer* button);
// Loads a save game or map (quick load).
bool LoadGameFile(const char* path);
// 1: pauses the game, closes every window, reopens the interface archive and opens the group and
// pause windows.
void ReloadInterface(int pause);
void ResetMarketPanel(int, int, int);
void LocalOrNetPlayerAction(int, int, int);
