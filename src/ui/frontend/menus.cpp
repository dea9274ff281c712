#include "ui/frontend/menus.h"

#include <mutex>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/error_log.h"
#include "core/service_table.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/cursor_state.h"
#include "devices/display.h"
#include "devices/video.h"
#include "ui/frontend/menu_file.h"
#include "ui/frontend/museum_screen.h"
#include "ui/frontend/net_profiles.h"
#include "ui/frontend/options_window.h"
#include "ui/frontend/save_load_windows.h"
#include "ui/frontend/single_player.h"
#include "ui/ingame/message_dialogs.h"
#include "ui/panel.h"
#include "ui/widgets/button.h"
#include "ui/widgets/picture_windows.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/players/command.h"
#include "world/players/game_cycle.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"

TContainer* g_MainMenuWindow = nullptr;
TContainer* g_InGameMenuWindow = nullptr;

const TMenuHandler g_MenuHandlers[MENU_HANDLER_COUNT] = {
    MenuExit,           MenuShowCredits, MenuOptions,      MenuSinglePlayer,  MenuEditorOrMuseum, MenuMultiplayer,
    MenuLoadGame,       MenuClose,       MenuQuitToMainMenu, MenuRestart,     MenuOptionsInGame,  MenuResume,
    MenuSaveGame,       MenuLoadInGame,  MenuBackToMenu,   MenuLoadSelected,  MenuToMainMenu,
};

namespace {

constexpr int kInGameMenu = 4;
// The in-game menu can be dragged by its top band.
constexpr std::uint16_t kInGameMenuDragBand = 41;
// The in-game menu's items that do not exist in a network game: restart, save and load.
bool SkippedInNetworkGame(int menu, std::size_t item)
{
    return menu == kInGameMenu && IsNetGame() && (item == 1 || item == 3 || item == 4);
}

// The front menu pointer changes under the input lock: the mouse thread tests it.
void SetMainMenuWindow(TContainer* window)
{
    std::lock_guard lock(g_InputLock);
    g_MainMenuWindow = window;
}

// A window closes itself from its own button by its close-me byte; the next drawing closes it.
void CloseLater(TContainer*& slot)
{
    if (slot != nullptr)
        slot->m_CloseMe = 1;
    if (&slot == &g_MainMenuWindow)
        SetMainMenuWindow(nullptr);
    else
        slot = nullptr;
}

TMenuHandler HandlerOf(std::uint16_t index, int menu, std::size_t item)
{
    if (index < MENU_HANDLER_COUNT)
        return g_MenuHandlers[index];
    // A handler number beyond the table makes a button that does nothing, not a call through a
    // pointer read past it.
    if (index != MENU_NO_HANDLER)
        ReportError("MakeMenu: menu " + std::to_string(menu) + " item " + std::to_string(item) +
                    " names handler " + std::to_string(index) + ", which does not exist");
    return nullptr;
}

void ClearLocalSelection()
{
    if (IsNetGame()) {
        if (TNetData* order = NewNetData(3, 70)) {
            order->PlayerSend = MyPlayer;
            SendCommand(order);
        }
        return;
    }
    ClearSelection(MyPlayer);
    UpdateInterfacePanel(0);
}

} // namespace

TMenuServices& MenuServices()
{
    // Bound by the game's wiring at start-up.
    static TMenuServices services;
    return services;
}

void MakeMenu(int n, TContainer** slot)
{
    g_MainMenuShown = n == 0 ? 1 : 0;
    if (n < 0 || static_cast<std::size_t>(n) >= g_MenuRecords.size()) {
        ReportErrorInt(" MakeMenu ManyWindows ", n);
        return;
    }
    const TMenuRecord& menu = g_MenuRecords[static_cast<std::size_t>(n)];
    if (n == kInGameMenu)
        ClearLocalSelection();
    if (slot != nullptr && *slot != nullptr) {
        CloseWindow(*slot);
        if (slot == &g_MainMenuWindow)
            SetMainMenuWindow(nullptr);
        else
            *slot = nullptr;
    }
    // The menu's pictures come from its own library; the interface archive is back in the slot on
    // every way out of here.
    TInterfaceArchiveSwap library(menu.library.c_str());
    TContainer* window = OpenWindow(menu.pictureId, TPictureEntry(menu.background.c_str()));
    if (window == nullptr) {
        ReportError("MakeMenu Error");
        return;
    }
    if (slot == &g_MainMenuWindow)
        SetMainMenuWindow(window);
    else if (slot != nullptr)
        *slot = window;
    window->m_X = static_cast<std::int16_t>(menu.x);
    window->m_Y = static_cast<std::int16_t>(menu.y);
    window->m_W = static_cast<std::int16_t>(menu.w);
    window->m_H = static_cast<std::int16_t>(menu.h);
    window->m_Modal = 1;
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const TMenuItemRecord& item = menu.items[i];
        switch (item.type) {
        case MENU_ITEM_BUTTON: {
            if (SkippedInNetworkGame(n, i))
                break;
            TButton* button = CreateMenuButton(static_cast<std::int16_t>(item.x), static_cast<std::int16_t>(item.y),
                                               window, TPictureEntry(item.name.c_str()), item.pictureId, nullptr,
                                               nullptr, HandlerOf(item.handler, n, i));
            if (button == nullptr)
                break;
            button->m_W = static_cast<std::int16_t>(item.w);
            button->m_H = static_cast<std::int16_t>(item.h);
            button->m_Hotkey = item.hotkey;
            break;
        }
        case MENU_ITEM_ANIMATION:
            if (auto* picture = window->AddOwnedChild(new TInfPicture(item.name.c_str()), "MakeMenu"))
                picture->m_PlayMode = INF_FORWARD;
            break;
        case MENU_ITEM_LABEL:
            if (auto* label = window->AddOwnedChild(new TStaticText(item.pictureId, TPictureEntry(item.name.c_str())),
                                                    "MakeMenu")) {
                label->m_X = static_cast<std::int16_t>(item.x);
                label->m_Y = static_cast<std::int16_t>(item.y);
                label->m_W = static_cast<std::int16_t>(item.w);
                label->m_H = static_cast<std::int16_t>(item.h);
                if (HandlerOf(item.handler, n, i) != nullptr) {
                    label->m_TextValue = item.handler;
                    label->m_OnClick = [](TStaticText* self, std::int32_t x, std::int32_t y) {
                        g_MenuHandlers[self->m_TextValue](nullptr, x, y);
                    };
                }
            }
            break;
        default:
            break;
        }
    }
    window->MarkPicturesForRelease();
    if (n == kInGameMenu)
        window->SetDragRect(0, 0, static_cast<std::uint16_t>(window->m_W), kInGameMenuDragBand);
}

// ---- handlers ------------------------------------------------------------------------------------

void MenuExit(TButton*, std::int32_t, std::int32_t)
{
    g_bQuitRequest = 1;
}

void MenuShowCredits(TButton*, std::int32_t, std::int32_t)
{
    g_VideoState = VIDEO_CREDITS;
}

void MenuOptions(TButton*, std::int32_t, std::int32_t)
{
    DeferScreenChange([] { OpenOptionsWindow(); });
}

void MenuSinglePlayer(TButton*, std::int32_t, std::int32_t)
{
    g_MainMenuShown = 0;
    DeferScreenChange([] {
        LoadNetProfiles();
        OpenProfileScreen();
    });
}

void MenuEditorOrMuseum(TButton*, std::int32_t, std::int32_t)
{
    g_MainMenuShown = 0;
    g_bPaused = 0;
    if (g_bEditorMenu != 0 && g_CtrlDown[MyPlayer] != 0) {
        // The menu closes and the editor starts once the input step is over.
        DeferScreenChange([] {
            if (KORVELA_BOUND(MenuServices(), startEditor))
                MenuServices().startEditor();
        });
        return;
    }
    // The front menu closes and the gallery opens in its slot once the input step is over.
    DeferScreenChange([] { OpenMuseumScreen(); });
    g_CtrlDown[MyPlayer] = 0;
}

void MenuMultiplayer(TButton*, std::int32_t, std::int32_t)
{
    g_MainMenuShown = 0;
    DeferScreenChange([] {
        if (KORVELA_BOUND(MenuServices(), startMultiplayer))
            MenuServices().startMultiplayer();
    });
}

void MenuLoadGame(TButton*, std::int32_t, std::int32_t)
{
    DeferScreenChange([] { CreateLoadGameWindow(); });
}

void CentreInGameMenu()
{
    if (g_InGameMenuWindow == nullptr || g_pDDSBack == nullptr)
        return;
    g_InGameMenuWindow->m_X = static_cast<std::int16_t>((g_pDDSBack->Width() - g_InGameMenuWindow->m_W) / 2);
    g_InGameMenuWindow->m_Y = static_cast<std::int16_t>((g_pDDSBack->Height() - g_InGameMenuWindow->m_H) / 2);
}

void MenuClose(TButton*, std::int32_t, std::int32_t)
{
    CloseLater(g_MainMenuWindow);
}

void MenuQuitToMainMenu(TButton*, std::int32_t, std::int32_t)
{
    DeferScreenChange([] {
        g_LoadingGauge = nullptr;
        // The menu opens over no editor: its map, windows and pictures go first.
        if (g_bEditorMode != 0 && KORVELA_BOUND(MenuServices(), freeEditor))
            MenuServices().freeEditor();
        MakeMenu(0, &g_MainMenuWindow);
    });
}

void MenuRestart(TButton*, std::int32_t, std::int32_t)
{
    TMenuServices& s = MenuServices();
    if (IsNetGame() && s.currentMissionPath().empty())
        return;
    ShowConfirmBox(-1, -1, GetResString(u"IDS_CONFIRM_RESTART"), RestartMissionConfirmed, CloseParentWindow);
}

void RestartMissionConfirmed(TButton* button, std::int32_t, std::int32_t)
{
    CloseParentWindow(button);
    // The game is freed and loaded again after the input step, with no window callback running.
    DeferScreenChange([] {
        TMenuServices& s = MenuServices();
        const std::string path = s.currentMissionPath();
        const bool randomMap = s.isRandomMapGame();
        if (path.empty() && !randomMap)
            return;
        CloseWindow(g_InGameMenuWindow);
        g_InGameMenuWindow = nullptr;
        ClearSelection(MyPlayer);
        UpdateInterfacePanel(0);
        const std::uint8_t me = MyPlayer;
        s.freeGame();
        if (randomMap) {
            MyPlayer = me;
            if (!s.restartRandomMap()) {
                ReportError("StartRandomMapGame FAILED");
                s.exitToMenu();
            }
            return;
        }
        if (!s.loadGame(path)) {
            // A game that could not be loaded again is not played half built: back to the menu.
            ReportError("LoadGame FAILED");
            s.exitToMenu();
            return;
        }
        if (g_MainMenuWindow != nullptr) {
            CloseWindow(g_MainMenuWindow);
            SetMainMenuWindow(nullptr);
        }
        s.changeScreenMode(g_ScreenMode);
        s.afterRestart();
        // The pause of the game menu went with the question box; a pause now is the new game's
        // own (its opening message), which holds it still as it holds a first start.
    });
}

void MenuOptionsInGame(TButton* button, std::int32_t x, std::int32_t y)
{
    MenuOptions(button, x, y);
}

void MenuResume(TButton*, std::int32_t, std::int32_t)
{
    g_bPaused = 0;
    CloseLater(g_InGameMenuWindow);
}

void MenuSaveGame(TButton*, std::int32_t, std::int32_t)
{
    if (IsNetGame())
        return;
    // Every front-end screen is drawn at 1024 x 768; leaving it restores the player's mode.
    DeferScreenChange([] {
        SaveLoadServices().hideGroupWindow();
        CloseWindow(g_InGameMenuWindow);
        g_InGameMenuWindow = nullptr;
        MakeSaveGameMenu();
        MenuServices().changeScreenMode(0);
    });
}

void MenuLoadInGame(TButton*, std::int32_t, std::int32_t)
{
    if (IsNetGame())
        return;
    DeferScreenChange([] {
        SaveLoadServices().hideGroupWindow();
        CloseWindow(g_InGameMenuWindow);
        g_InGameMenuWindow = nullptr;
        ClearSelection(MyPlayer);
        UpdateInterfacePanel(1);
        CreateLoadGameWindow();
        MenuServices().changeScreenMode(0);
    });
}

void MenuBackToMenu(TButton*, std::int32_t, std::int32_t)
{
    if (g_InGameMenuWindow != nullptr) {
        ShowConfirmBox(-1, -1, GetResString(u"IDS_CONFIRM_BACK_TO_MENU"), BackToMenuConfirmed, CloseParentWindow);
        return;
    }
    DeferScreenChange([] {
        g_bEditorMode = 0;
        MenuServices().exitToMenu();
    });
}

void BackToMenuConfirmed(TButton* button, std::int32_t, std::int32_t)
{
    if (g_InGameMenuWindow != nullptr)
        CloseParentWindow(button);
    DeferScreenChange([] {
        g_bEditorMode = 0;
        MenuServices().exitToMenu();
    });
}

void MenuLoadSelected(TButton*, std::int32_t, std::int32_t)
{
    MenuLoadSelectedRow();
}

void MenuToMainMenu(TButton*, std::int32_t, std::int32_t)
{
    DeferScreenChange([] {
        g_bEditorMode = 0;
        MakeMenu(0, &g_MainMenuWindow);
        g_LoadingGauge = nullptr;
    });
}
