#pragma once
// The menu description file, Data\Menu.txt: the windows, buttons, animated pictures and labels of
// the front menu (0) and the in-game menu (4), read once at start-up into records that MakeMenu
// turns into windows.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr const char* MENU_FILE_PATH = "Data\\Menu.txt";
// Item types that make a window; any other value makes nothing.
constexpr std::uint8_t MENU_ITEM_BUTTON = 1;
constexpr std::uint8_t MENU_ITEM_ANIMATION = 5;
constexpr std::uint8_t MENU_ITEM_LABEL = 6;
// A label's handler index when it has no click handler.
constexpr std::uint16_t MENU_NO_HANDLER = 255;

struct TMenuItemRecord {
    std::uint8_t type = 0;
    std::string name; // the picture of a button or label; the .inf base name of an animation
    std::uint16_t pictureId = 0xFFFF;
    std::uint16_t x = 0, y = 0, w = 0, h = 0; // relative to the menu window
    std::uint16_t handler = MENU_NO_HANDLER;
    std::uint8_t hotkey = 0;
};

struct TMenuRecord {
    std::string library;    // the archive the menu's pictures come from
    std::string background; // the picture of the menu window itself
    std::uint16_t pictureId = 0xFFFF;
    std::uint16_t x = 0, y = 0, w = 0, h = 0;
    std::vector<TMenuItemRecord> items;
};

// The records in file order (the menu number is the index); empty until the file was read.
// Main thread only.
extern std::vector<TMenuRecord> g_MenuRecords;

// Reads the file's text into records; false (records untouched, the reason logged) when a value
// is missing.
bool ParseMenuTxt(std::span<const std::uint8_t> text, std::vector<TMenuRecord>& out);
// Reads Data\Menu.txt once: nothing happens while records exist. A file that does not open logs
// "Data\Menu.txt not open"; a damaged one is refused whole, with its reason logged.
void ReadMenuTxt();
void FreeMenuTxt();
