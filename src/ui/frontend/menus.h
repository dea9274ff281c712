#pragma once
// The front menu (0) and the in-game menu (4), built from the records of Data\Menu.txt, and the 17
// handlers their buttons name by number. Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "core/service_table.h"

class TButton;
class TContainer;

// The front menu and every other full-screen front-end window; the mouse thread tests it, so the
// main thread writes it under g_InputLock (the window stack clears it when its window closes).
extern TContainer* g_MainMenuWindow;
// The in-game menu; null while closed. Main thread only.
extern TContainer* g_InGameMenuWindow;

constexpr int MENU_HANDLER_COUNT = 17;
using TMenuHandler = void (*)(TButton* button, std::int32_t x, std::int32_t y);
extern const TMenuHandler g_MenuHandlers[MENU_HANDLER_COUNT];

// What the menus call in the game's life (loading, freeing, leaving a game, the display mode).
// The game fills the table at start-up; tests put recording stand-ins in its place.
struct TMenuServices {
    // Loads the mission or map at a game path as a new game; false when it failed (what was half
    // built is freed).
    std::function<bool(const std::string& path)> loadGame;
    std::function<void()> freeGame;
    // Ends the game or the editor and opens menu 0 (or the campaign's mission screen).
    std::function<void()> exitToMenu;
    std::function<bool(std::uint8_t mode)> changeScreenMode;
    // Starts a new random map with the settings of the one just played.
    std::function<bool()> restartRandomMap;
    // After a restart: the minimap frame again, the view on the local player's first unit, a full
    // fog pass and the players' mission state.
    std::function<void()> afterRestart;
    // The game path of the mission being played ("" for a random map or a network game).
    std::function<std::string()> currentMissionPath;
    std::function<bool()> isRandomMapGame;
    // After a display mode change in a game: a full fog pass.
    std::function<void()> afterModeChange;
    // Leaves the running editor: the local selection and the panel cleared, the editor freed.
    std::function<void()> freeEditor;
    // Starts the map editor in place of the front menu (run as a deferred screen change).
    std::function<void()> startEditor;
    // Opens the network's connection screen in place of the front menu, as a joining machine (run
    // as a deferred screen change).
    std::function<void()> startMultiplayer;

    template <class Visit>
    void ForEachSlot(Visit&& visit)
    {
        visit("loadGame", loadGame);
        visit("freeGame", freeGame);
        visit("exitToMenu", exitToMenu);
        visit("changeScreenMode", changeScreenMode);
        visit("restartRandomMap", restartRandomMap);
        visit("afterRestart", afterRestart);
        visit("currentMissionPath", currentMissionPath);
        visit("isRandomMapGame", isRandomMapGame);
        visit("afterModeChange", afterModeChange);
        visit("freeEditor", freeEditor);
        visit("startEditor", startEditor);
        visit("startMultiplayer", startMultiplayer);
    }
};
KORVELA_SLOT_COUNT(TMenuServices, 12);
TMenuServices& MenuServices();

// Builds menu n as a new modal window on top of the stack and stores it in *slot (a window the
// slot held is closed first). n out of range, or a full stack, logs and leaves the slot empty.
void MakeMenu(int n, TContainer** slot);
// Centres the in-game menu, when it is open, on the screen as it now is (after a change of the
// display's mode).
void CentreInGameMenu();

// The handlers, in table order.
void MenuExit(TButton* button, std::int32_t x, std::int32_t y);
void MenuShowCredits(TButton* button, std::int32_t x, std::int32_t y);
void MenuOptions(TButton* button, std::int32_t x, std::int32_t y);
void MenuSinglePlayer(TButton* button, std::int32_t x, std::int32_t y);
void MenuEditorOrMuseum(TButton* button, std::int32_t x, std::int32_t y);
void MenuMultiplayer(TButton* button, std::int32_t x, std::int32_t y);
void MenuLoadGame(TButton* button, std::int32_t x, std::int32_t y);
void MenuClose(TButton* button, std::int32_t x, std::int32_t y);
void MenuQuitToMainMenu(TButton* button, std::int32_t x, std::int32_t y);
void MenuRestart(TButton* button, std::int32_t x, std::int32_t y);
void MenuOptionsInGame(TButton* button, std::int32_t x, std::int32_t y);
void MenuResume(TButton* button, std::int32_t x, std::int32_t y);
void MenuSaveGame(TButton* button, std::int32_t x, std::int32_t y);
void MenuLoadInGame(TButton* button, std::int32_t x, std::int32_t y);
void MenuBackToMenu(TButton* button, std::int32_t x, std::int32_t y);
void MenuLoadSelected(TButton* button, std::int32_t x, std::int32_t y);
void MenuToMainMenu(TButton* button, std::int32_t x, std::int32_t y);

// The yes answers of the two questions of the in-game menu.
void RestartMissionConfirmed(TButton* button, std::int32_t x, std::int32_t y);
void BackToMenuConfirmed(TButton* button, std::int32_t x, std::int32_t y);
