#pragma once
// The menus' face: the front menu's title picture and buttons, the in-game menu's panel and
// buttons, the smoke animation over the title picture's tank, the options window's archive
// (Data\Interface\Menu\Options.les) and Data\Menu.txt that lays the menus out.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archives.h"

namespace sampledata {

constexpr int kMenuButtonWidth = 240; // one frame of three
constexpr int kMenuButtonHeight = 44;
constexpr int kInGameMenuWidth = 300;
constexpr int kInGameMenuHeight = 436;
constexpr int kSmokeFrames = 12;
constexpr int kSmokeWidth = 96;
constexpr int kSmokeHeight = 128;
constexpr int kOptionsWidth = 660;
constexpr int kOptionsHeight = 530;
constexpr int kSliderWidth = 291;
constexpr int kSliderHeight = 65;
constexpr int kSliderKnobWidth = 24;
constexpr int kToggleSize = 34;
constexpr int kResolutionItemWidth = 185;
constexpr int kResolutionItemHeight = 47;
constexpr int kConfirmWidth = 420;
constexpr int kConfirmHeight = 250;

struct TMenuButtonSpec {
    const char* entry;
    const char16_t* caption;
    int handler;
    std::uint8_t hotkey;
};
// The front menu's buttons first, then the in-game menu's (its items 1, 3 and 4 are left out in a
// network game: restart, save and load).
constexpr int kFrontMenuButtons = 7;
constexpr int kMenuButtonCount = 14;
constexpr TMenuButtonSpec kMenuButtons[kMenuButtonCount] = {
    {"btn_single.bmp", u"Single player", 3, 's'},  {"btn_multi.bmp", u"Multiplayer", 5, 'm'},
    {"btn_load.bmp", u"Load game", 6, 'l'},        {"btn_options.bmp", u"Options", 2, 'o'},
    {"btn_gallery.bmp", u"Gallery", 4, 'g'},       {"btn_credits.bmp", u"Credits", 1, 'c'},
    {"btn_exit.bmp", u"Exit", 0, 'x'},             {"btn_resume.bmp", u"Resume", 11, 27},
    {"btn_restart.bmp", u"Restart", 9, 'r'},       {"btn_options2.bmp", u"Options", 10, 'o'},
    {"btn_save.bmp", u"Save game", 12, 's'},       {"btn_load2.bmp", u"Load game", 13, 'l'},
    {"btn_tomenu.bmp", u"Back to menu", 14, 'b'}, {"btn_exit2.bmp", u"Exit", 0, 'x'},
};

std::vector<std::uint8_t> MakeMainMenuBmp();
std::vector<std::uint8_t> MakeMenuButtonBmp(std::u16string_view caption, int width, int height);
std::vector<std::uint8_t> MakePanelBmp(int width, int height, std::u16string_view title, int band);
std::vector<std::uint32_t> MakePanelPixels(int width, int height, int band, std::uint32_t seed);
std::vector<std::uint8_t> MakeSmokeFrameBmp(int frame, int frames);
std::vector<std::uint8_t> MakeOptionsBackBmp();
std::vector<std::uint8_t> MakeSliderTrackBmp(std::uint32_t colour);
std::vector<std::uint8_t> MakeSliderKnobBmp();
std::vector<std::uint8_t> MakeToggleBmp(std::uint32_t colour);
std::vector<std::uint8_t> MakeResolutionItemBmp(std::u16string_view text);
std::vector<std::uint8_t> MakeDropButtonBmp();

// The menus' own archive: the title picture, the in-game menu's panel, every menu button and the
// smoke frames.
constexpr const char* kMenuArchive = "Data/Interface/Menu/Menus.les";
bool WriteMenuArchive(const std::string& outDir);
bool WriteOptionsArchive(const std::string& outDir);
// Data\Interface\Confirm.les: the question box with its two answers, and the notice with its OK.
bool WriteConfirmArchive(const std::string& outDir);
// Data\Menu.txt (with comments, CR LF) and Data\Interface\Menu\smoke.inf.
std::string SampleMenuTxt();
std::string SmokeInf();
// Everything above, into a game folder.
bool WriteMenuFiles(const std::string& outDir);

} // namespace sampledata
