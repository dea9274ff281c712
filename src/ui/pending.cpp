// Least bodies of interface services that built modules call before their own module exists.
// The module that builds the real service deletes its entry here.
#include "movement/group_orders.h"
#include "ui/menus.h"
#include "ui/windows.h"





// The setup screens and the in-game interface are not built yet: the setup holds no players, and
// the game's interface has nothing to load, show or free.
#include "ui/setup_screen.h"

TSetupPlayer g_SetupPlayers[8];
std::uint8_t g_SetupPlayerCount = 0;
char g_RandomMapName[256] = {};
std::uint8_t g_StartResources = 1;
std::uint32_t g_GameMode = 0;
std::uint8_t g_bRandomMapGame = 0;

void PrepareMissionPath(TGameSetup&) {}
void SaveCampaignProgress(const std::u16string&, const std::string&) {}
void LoadCampaignList(int, int, int) {}
void ShowBriefingText(const std::u16string&) {}
void ResetInterfaceGameState() {}
void CloseInGameMenuWindow() {}


// The in-game windows are not built: no window opens, no file is loaded, and messages are dropped.
bool LoadGameFile(const char*)
{
    return false;
}
void ReloadInterface(int) {}
void ResetMarketPanel(int, int, int) {}
void LocalOrNetPlayerAction(int, int, int) {}

// No market exists yet.
#include "ui/player_services.h"

void MarketTick(std::uint8_t) {}

// The market page's rate table and totals come with the page: the rates are its fixed table, no
// totals are kept and nothing is shown.
#include "players/computer_player.h"

float MarketRate(int given, int received)
{
    static const float rates[6][6] = {
        {1.0f, 1.0f / 3, 1.0f / 9, 1.0f / 21, 1.0f / 9, 1.0f / 99},
        {3.0f, 1.0f, 1.0f / 3, 1.0f / 7, 1.0f / 3, 1.0f / 33},
        {7.5f, 2.5f, 1.0f, 0.4f, 0.9f, 0.075f},
        {15.0f, 5.0f, 2.0f, 1.0f, 2.0f, 0.15f},
        {7.5f, 2.5f, 0.9f, 0.4f, 1.0f, 0.075f},
        {90.0f, 30.0f, 12.0f, 6.0f, 12.0f, 1.0f},
    };
    return given >= 0 && given < 6 && received >= 0 && received < 6 ? rates[given][received] : 0.0f;
}
void AddMarketTotals(std::uint8_t, int, float, int, float) {}
void RefreshMarketPage() {}

// The building panel's buttons, the academies, the market and the diplomacy window are not built
// yet: the commands they send change nothing.
#include "ui/command_handlers.h"

void SetHouseOption(std::uint8_t, std::int32_t) {}
void GroupCommandOn(THouse*) {}
void GroupCommandOff(THouse*) {}
void CreateUnitsInHouse(std::uint8_t, std::uint16_t, std::uint16_t, std::uint16_t) {}
void AddUnitsToQueue(std::uint8_t, std::uint16_t, std::uint16_t, std::uint16_t) {}
void HouseCommandA(THouse*, TUnit*) {}
void HouseCommandB(THouse*, TUnit*) {}
void AcademyFinishWarUpgrade(THouse*, const std::uint32_t*) {}
void AcademyFinishScienceUpgrade(THouse*, const std::uint32_t*) {}
void HouseTransferResources(THouse*, const std::uint32_t*) {}
void FinishHouseUpgrade(THouse*) {}
void ToggleHouseFireMode(THouse*) {}
void PlaceStructureAndPay(THouse*) {}
void MarketSell(std::uint8_t, float, float, float, float, float, std::int32_t, float) {}
void MarketExchange(std::uint8_t, std::int32_t, float, float, float, float, float) {}
void SetDiplomacy(std::uint8_t, const std::uint8_t*) {}

// The map's alarm list comes with the interface: nothing is shown yet.
void AnnounceGroupUnderAttack(std::int32_t, std::int32_t) {}

// The building panel is not built yet: a selected building opens no panel.
#include "ui/ingame/house_panel.h"

TContainer* OpenHousePanel(THouse*)
{
    return nullptr;
}

// The market, diplomacy and the statistics come with their own modules: the market building shows
// an empty page, no diplomacy window opens and a game's end shows no statistics.
#include "ui/ingame/diplomacy_window.h"
#include "ui/ingame/market_window.h"
#include "ui/ingame/statistics_screen.h"

void CreateMarketWindow(THouse*) {}
void ShowDiplomacyWindow() {}
TContainer* MakeStatisticsMenu()
{
    return nullptr;
}
