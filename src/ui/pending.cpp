// Least bodies of interface services that built modules call before their own module exists.
// The module that builds the real service deletes its entry here.
#include "ui/menus.h"
#include "ui/windows.h"

// The setup screens and the in-game interface are not built yet: the setup holds no players, and
// the game's interface has nothing to load, show or free.
#include "ui/setup_screen.h"

std::uint32_t g_GameMode = 0;

void ShowBriefingText(const std::u16string&) {}
void ResetInterfaceGameState() {}
void CloseInGameMenuWindow() {}

