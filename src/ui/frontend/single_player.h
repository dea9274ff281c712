#pragma once
// The single-player screens: the profile screen, the game-type screen and the single missions,
// the background they share, the one back handler of every single-player screen, and the start
// of a mission or random map from them. The campaign screens (campaign_screens.h) and the random
// maps (random_map_screen.h) stand on this. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/game_setup.h"
#include "core/service_table.h"
#include "ui/widgets/list_box.h"

class TButton;
class TContainer;
class TListBox;

// The single-player screen now shown; 0 after leaving single play.
enum : std::uint8_t {
    SP_SCREEN_NONE = 0,
    SP_SCREEN_PROFILES = 1,
    SP_SCREEN_GAME_TYPE = 2,
    SP_SCREEN_MISSIONS = 3,
    SP_SCREEN_CAMPAIGNS = 4,
    SP_SCREEN_CAMPAIGN_MISSIONS = 5,
    SP_SCREEN_RANDOM_MAP = 6,
    SP_SCREEN_LOAD = 7,
};
extern std::uint8_t g_SpScreen;

constexpr const char* SINGLE_PLAY_ARCHIVE_PATH = "Data\\Interface\\Menu\\singleplay.les";
constexpr const char* SINGLE_MISSIONS_FOLDER = "Data\\Campaigns\\Missions\\";

// What a new game is, for the game's load.
enum class TSpGameKind : std::uint8_t { Mission, CampaignMission, RandomMap };

// What the screens call in the game's life. The game fills the table at start-up; tests put
// recording stand-ins in its place.
struct TSinglePlayerServices {
    // Loads a new game from a mission path (or "Maps\" for the random map of the setup), the
    // campaign's name given for a campaign mission; false when it failed (nothing half built
    // stays).
    std::function<bool(const std::string& path, TSpGameKind kind, const std::string& campaign)> loadGame;
    // After a start: the display in the game's mode, the view on the local player's first unit, a
    // full fog pass and the players' mission state.
    std::function<void()> afterStart;
    // After a random map's start: its goal text and the computer players' way of war.
    std::function<void()> afterRandomMapStart;
    // The campaign of the game that just ended ("" when none).
    std::function<std::string()> currentCampaign;
    // True while a game (perhaps partly loaded) is there to free.
    std::function<bool()> gameLoaded;

    template <class Visit>
    void ForEachSlot(Visit&& visit)
    {
        visit("loadGame", loadGame);
        visit("afterStart", afterStart);
        visit("afterRandomMapStart", afterRandomMapStart);
        visit("currentCampaign", currentCampaign);
        visit("gameLoaded", gameLoaded);
    }
};
KORVELA_SLOT_COUNT(TSinglePlayerServices, 5);
TSinglePlayerServices& SinglePlayerServices();

// The single-player screens' lists: their font, colours and scroll pictures, the text starting at
// (textX, textY) in rows of 25.
TListBoxStyle SinglePlayerListStyle(std::uint16_t textX, std::uint16_t textY);

// Closes the front screen and opens the single-player background n (1 to 7) in its place, a
// 1024 x 768 modal window. The caller holds the single-player archive in the interface slot
// while it builds the screen (TInterfaceArchiveSwap, which puts the interface archive back). Null
// when the window could not be opened.
TContainer* OpenSinglePlayerBackground(std::uint8_t n);

// The menu's single-player button: the profiles are read and the profile screen opens.
void OpenProfileScreen();
void ProfileContinue(TButton* button, std::int32_t x, std::int32_t y);
void OpenGameTypeScreen();
// Every return and cancel button of single play; the screen change runs after the input step.
void SinglePlayerBack(TButton* button, std::int32_t x, std::int32_t y);
// The back handler's work for a screen, run at once (SinglePlayerBack defers it).
void SinglePlayerBackNow();

// The single-mission screen (screen 3) over Data\Campaigns\Missions\*.mis.
void OpenMissionScreen();
// The mission lists' selection: the preview and briefing of the selected mission.
void ShowSelectedMissionInfo(TListBox* list, std::int32_t x, std::int32_t y);
// The load button of the mission screens: the start runs after the input step.
void StartMissionButton(TButton* button, std::int32_t x, std::int32_t y);
// Starts the selected mission (screens 3 and 5) or the random map of the setup (screen 6).
// Nothing selected: nothing happens (false). A load that fails leaves the screen with a message
// (false, "LoadGame FAILED" logged).
bool StartSelectedMission();

// The mission folder pattern of the open mission screen (Data\Campaigns\...\*.mis).
extern std::string g_MissionPattern;

// The title, briefing and map of a mission file's header; false (logged) when the file cannot be
// read or is shorter than its header.
struct TMissionSummary {
    std::u16string title;
    std::u16string briefing;
    std::string map;
};
bool ReadMissionSummary(const std::string& gamePath, TMissionSummary& out);
// The mission files of a folder (file names with ".mis"), sorted.
std::vector<std::string> ListMissionFiles(const std::string& folder);

// Puts the players of a game-setup record on start positions drawn from the shared random table,
// the same on every machine that holds the same table: values above 254 become 0, each of the
// setup's players moves with its name, nation (above 5: 0), colour (above 7: 0), team and kind to
// its new place, and MyPlayer follows the local player.
void PrepareMissionPath(TGameSetup& setup);

// The screens' common pieces, shared with the campaign and random-map screens.
TButton* AddScreenButton(TContainer* window, const char* picture, std::int16_t x, std::int16_t y, std::uint32_t key,
                         void (*onClick)(TButton*, std::int32_t, std::int32_t));
void SetFrontWindow(TContainer* window);
// Adds the loading gauge as g_LoadingGauge.
void AddLoadingGauge(TContainer* window, std::int16_t x, std::int16_t y, std::int32_t barX, std::int32_t barY,
                     std::int32_t barRight, std::int32_t barBottom);
// The mission screens' children: load and cancel buttons, titles, the door, the preview, the
// briefing and the two lists. scrollUpTop/scrollDownBottom differ between the two screens.
void BuildMissionScreenChildren(TContainer* window, bool campaign);
// The lists of the open mission screen: the titles and the hidden file names.
TListBox* MissionTitleList();
TListBox* MissionFileList();
