#pragma once
// The save and load windows: the player stores the running game under a name or loads a stored
// one (in the map editor the same windows store and load edited maps), and the one way into a
// saved game that the load window and the quick load share. Main thread only.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/service_table.h"

class TButton;
class TContainer;
class TEditBox;
class TListBox;
namespace plat {
class Surface;
class Texture;
}

// 1 while the save window is open: typed letters belong to its name box, and the game's hot keys
// are ignored. Main thread only.
extern std::uint8_t g_bTextEntryOpen;

constexpr std::size_t SAVE_NAME_MAX_CHARS = 15;

// What the windows call in the game's life and its files. The game fills the table at start-up;
// tests put recording stand-ins in its place.
struct TSaveLoadServices {
    // True while a game (perhaps partly loaded) is there to free.
    std::function<bool()> gameLoaded;
    // What can be told of a save without touching the running game; false (logged) when a load
    // would refuse it.
    std::function<bool(const std::string& path)> checkSave;
    // Frees the running game and loads the save in its place, the view sized by the screen;
    // false when the load failed (nothing half built stays).
    std::function<bool(const std::string& path)> loadSave;
    // The map editor: the map file at a path under Maps\ (without the folder) becomes the edited
    // map, its minimap frame and view drawn again.
    std::function<bool(const std::string& path)> loadEditorMap;
    // After a load: the group window again, a full fog pass and the players' mission state.
    std::function<void()> afterLoad;
    // Writes the running game, or the edited map, to the path; the previous file stays whole
    // unless the new one was written completely.
    std::function<bool(const std::string& path)> saveGame;
    std::function<bool(const std::string& path)> saveEditorMap;
    // The save list's three info texts; false when the file holds no readable information.
    std::function<bool(const std::string& path, std::u16string& name, std::u16string& title,
                       std::u16string& mapTitle)>
        readSaveInfo;
    // The 200 x 200 preview of a save or of an edited map's minimap file (a reference the caller
    // releases); null when there is none.
    std::function<plat::Texture*(const std::string& path)> savePreview;
    std::function<plat::Texture*(const std::string& path)> mapPreview;
    std::function<void()> hideGroupWindow;
    std::function<void()> showGroupWindow;

    template <class Visit>
    void ForEachSlot(Visit&& visit)
    {
        visit("gameLoaded", gameLoaded);
        visit("checkSave", checkSave);
        visit("loadSave", loadSave);
        visit("loadEditorMap", loadEditorMap);
        visit("afterLoad", afterLoad);
        visit("saveGame", saveGame);
        visit("saveEditorMap", saveEditorMap);
        visit("readSaveInfo", readSaveInfo);
        visit("savePreview", savePreview);
        visit("mapPreview", mapPreview);
        visit("hideGroupWindow", hideGroupWindow);
        visit("showGroupWindow", showGroupWindow);
    }
};
KORVELA_SLOT_COUNT(TSaveLoadServices, 12);
TSaveLoadServices& SaveLoadServices();

// The game path of a listed name: "Save\<name>.svg" in a game, "Maps\<name>.dat" in the editor.
std::string SaveFilePath(std::u16string_view name, bool editor);
// A name a save may take: 1 to 15 letters, digits and underscores (nothing that means something
// in a path).
bool IsValidSaveName(std::u16string_view name);
// The names the folder lists (Save\*.svg, or Maps\*.dat in the editor), the extension cut off, in
// the order the folder returns them.
std::vector<std::u16string> ListSaveNames(bool editor);
// "dd.mm.yyyy" and "hh:mm:ss" of a local time.
std::u16string SaveDateText(const std::tm& local);
std::u16string SaveTimeText(const std::tm& local);
// The width and height of a screen mode (0 to 3); false for any other mode.
bool ScreenSizeOfMode(std::uint8_t mode, std::int32_t& width, std::int32_t& height);

// The load window over the save list (handlers 6 and 13 of the menus, the editor's load button);
// the window, or null when the stack is full.
TContainer* CreateLoadGameWindow();
// The save window (handler 12, the editor's save button); the window, or null.
TContainer* MakeSaveGameMenu();

// The load list's selection: the preview, the file's date and time and the three info texts.
void ShowSaveGameInfo(TListBox* list, std::int32_t x = 0, std::int32_t y = 0);
void SaveNameFromList(TListBox* list, std::int32_t x = 0, std::int32_t y = 0);
void SaveNameKey(TEditBox* box, std::uint32_t key);

// The load button and the Enter key of the load window: the selected save replaces the running
// game after the input step; a damaged or foreign save is refused with a message and the window
// stays.
void MenuLoadSelectedRow();
// Loads a save (or, in the editor, a map). The save is checked before the running game is
// touched; false when the file does not exist, is refused (the running game stays), or failed to
// load. reason, when given, receives why.
bool LoadGameFile(const std::string& path, std::u16string* reason = nullptr);
// Stores the running game under the name box's name and closes the window; a refused name or a
// failed write leaves the window open with a message. The write's result.
bool SaveGameToFile();
// Closes the save or load window and lets the game go on.
void CloseMenuAndResume();
// The load window's back button: the front menu when no game runs, else back into the game.
void LoadWindowBack(TButton* button, std::int32_t x, std::int32_t y);

// A window picture of a texture's pixels in the back surface's format; null for no texture.
std::shared_ptr<plat::Surface> PictureOfTexture(plat::Texture* texture);

// A small modal notice with one OK button; the box, or null when it was not opened.
TContainer* ShowNoticeBox(const char16_t* text);
