#pragma once
// The front-end menus.
class TContainer;

#include "ui/frontend/menus.h"

// The in-game panel window and the pause window; null while closed. Main thread only.
extern TContainer* g_PanelWindow;
extern TContainer* g_PauseWindow;
