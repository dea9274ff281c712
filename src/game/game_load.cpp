/*
 * Builds a game from a mission, a random map or a save, takes it down again and leads back to the
 * menus. LoadGame and FreeGame run a fixed order of steps, largely through the function table
 * GameLoadServices() returns, and WiredGameLoadServices fills such a table with the real
 * functions. The three other Wired functions give the menu, single-player and save screens
 * closures that set the game's kind, free a running game where needed and then call LoadGame. The
 * steps share globals such as MyPlayer, g_GameType, g_MissionPath and g_bGameLoaded, so their
 * order matters. A load that fails leaves its partial work for the caller to clear with FreeGame.
 */
#include "game/game_load.h"

#include <cstring>
#include <mutex>

#include "core/archive.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "core/lifetimes.h"
#include "game/frame_drawing.h"
#include "game/game_keys.h"
#include "game/game_main.h"
#include "game/wiring_interface.h"
#include "game/world_event_delivery.h"
#include "game/save_game.h"
#include "ui/frontend/save_load_windows.h"
#include "core/loader_thread.h"
#include "core/memory_stream.h"
#include "core/random_table.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "devices/image_files.h"
#include "devices/mouse.h"
#include "devices/music.h"
#include "devices/quads.h"
#include "devices/sound.h"
#include "editor/editor.h"
#include "editor/editor_shell.h"
#include "editor/map_writer.h"
#include "game/command_line.h"
#include "game/frame_drawing.h"
#include "game/game_keys.h"
#include "game/game_main.h"
#include "game/mission.h"
#include "game/save_game.h"
#include "game/wiring_interface.h"
#include "net/net_screens.h"
#include "net/network.h"
#include "platform/paths.h"
#include "platform/texture.h"
#include "scene/anim_slots.h"
#include "scene/building_graphics.h"
#include "scene/fog.h"
#include "scene/landscape.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "scene/particles.h"
#include "scene/ship_waves.h"
#include "scene/static_layer.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/random_map_screen.h"
#include "ui/frontend/save_load_windows.h"
#include "ui/frontend/single_player.h"
#include "ui/ingame/group_window.h"
#include "ui/ingame/map_mouse.h"
#include "ui/ingame/mission_goals.h"
#include "ui/ingame/mission_window.h"
#include "ui/panel.h"
#include "ui/setup_screen.h"
#include "ui/widgets/picture_windows.h"
#include "ui/widgets/text_renderer.h"
#include "ui/windows.h"
#include "world/combat/game_state.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/map_objects.h"
#include "world/map/trench_pieces.h"
#include "world/map/water.h"
#include "world/movement/passability.h"
#include "world/players/defeat.h"
#include "world/players/placement.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_behaviour.h"
#include "world/units/house_types.h"
#include "world/units/parameter_files.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"
#include "world/units/upgrades.h"

std::uint8_t g_GameType = 0;
std::string g_MissionPath;
std::uint8_t g_CampaignMode = 0;
std::uint32_t g_GameResult = GAME_RESULT_UNDECIDED;
std::string g_CampaignName;
// Indexed by nation, then by unit type; holds the index of the nation's house type that produces
// the unit, or UNIT_PRODUCER_NONE. BuildUnitProducer fills it during each load.
std::uint8_t g_UnitProducer[5][40];
// Set at the very start of LoadGame, not at its success, and cleared at the end of FreeGame. A
// failed load therefore still counts as loaded until FreeGame has run.
std::uint8_t g_bGameLoaded = 0;

plat::Texture* g_pWhite4x4Texture = nullptr;
plat::Texture* g_pUnitFireTexture = nullptr;

namespace {

constexpr std::uint32_t kInterfaceArchiveSlot = 305;
constexpr const char* kInterfaceArchivePath = "Data\\Interface\\Interface.les";
// Home cell for a player who has no worker building, no worker and no building at all.
constexpr std::int32_t kHomeFallbackX = 20;
constexpr std::int32_t kHomeFallbackY = 40;

// Clears the caller's pointer as well, so releasing the same texture twice does nothing the second
// time and a following load can store straight into it.
void Release(plat::Texture*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

// The loader is polled as the frame polls it; a loader that never finishes ends in a logged
// failure after the limit instead of a hung game.
bool WaitForLoader(std::uint32_t limitMs)
{
    // The limit is tested only between waits of 200 ms, so the real wait is rounded up: with a
    // limit of 500 it waits at 0, 200 and 400 and gives up at 600. A limit of 0 tests the loader
    // once without waiting.
    for (std::uint32_t waited = 0;; waited += 200) {
        if (g_Loader.IsIdle())
            return true;
        if (waited >= limitMs)
            return false;
        g_Loader.WaitUntilIdleFor(200);
    }
}

// The table a nation's unit type is produced from; the list of ten ends early at 65535.
bool ProducesUnit(const THouseType& type, std::uint16_t unit)
{
    for (std::uint16_t entry : type.m_Units) {
        if (entry == HOUSE_LIST_END)
            return false;
        if (entry == unit)
            return true;
    }
    return false;
}

void Progress(int value)
{
    GameLoadServices().DrawLoadingBar(value);
}

// Always returns false, so a step of LoadGame can log its failure and leave in one statement.
bool Fail(const char* message)
{
    ReportError(message);
    return false;
}

// Between games the local player's advisor options are kept in row 0. For a game they move to the
// row of MyPlayer, and every other byte of both tables becomes 1. FreeGame copies the row back to
// 0.
void SetAdvisorRowsForGame()
{
    for (auto* table : {&g_AdvisorOptions, &g_WarAdvisorOptions}) {
        std::uint8_t saved[ADVISOR_OPTIONS];
        // Row 0 is saved first because the memset below overwrites the whole table, that row
        // included.
        std::memcpy(saved, (*table)[0], ADVISOR_OPTIONS);
        std::memset(*table, 1, sizeof *table);
        std::memcpy((*table)[MyPlayer < ADVISOR_PLAYERS ? MyPlayer : 0], saved, ADVISOR_OPTIONS);
    }
}

} // namespace

// Inverts the house types' unit lists, so that the producer of a unit can be looked up without a
// search. It reads the nations' type counts and house types, so LoadGame calls it after the
// parameters and the map are loaded.
void BuildUnitProducer()
{
    for (int n = 0; n < 5; ++n) {
        // Capped at the 40 columns of g_UnitProducer. Entries from the nation's unit count on are
        // not written.
        const int units = std::min<int>(g_NationUnitTypeCount[n], 40);
        for (int u = 0; u < units; ++u) {
            g_UnitProducer[n][u] = UNIT_PRODUCER_NONE;
            for (int t = 0; t < g_NationHouseTypeCount[n] && t < HOUSE_TYPES_PER_SIDE; ++t)
                if (ProducesUnit(HouseType(n, t), static_cast<std::uint16_t>(u))) {
                    g_UnitProducer[n][u] = static_cast<std::uint8_t>(t);
                    // The house type with the lowest index wins: if types 4 and 9 both list the
                    // unit, 4 is stored.
                    break;
                }
        }
    }
}

// Takes the first building in array order that has a type and is not destroyed, else the first
// living unit in the player's list. When it returns false the cell is left untouched, so the
// caller must test the result before using it.
bool LocalPlayerStart(plat::Point& cell)
{
    const TStrateg* local = MyPlayer < 8 ? g_Strateg[MyPlayer] : nullptr;
    if (local == nullptr)
        return false;
    const THouse* houses = g_pHouse[MyPlayer];
    for (std::uint16_t i = 0; houses != nullptr && i < NumHouse[MyPlayer]; ++i)
        if (houses[i].TypeRecord != nullptr && houses[i].Destroyed == 0) {
            cell = {houses[i].X, houses[i].Y};
            return true;
        }
    for (const TUnit* u = local->FirstUnit; u != nullptr; u = u->m_pNext)
        if (u->Dead == 0) {
            cell = {u->MapX, u->MapY};
            return true;
        }
    return false;
}

// Gives each computer planner a home cell, taking the first that exists of: the worker building,
// the mean position of the workers, the first building, the fixed fallback. It needs the players,
// houses and units in place, so it runs after the map or save is loaded.
void SetPlayersHomePoints()
{
    for (std::uint16_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
        TStrateg* player = g_Strateg[p];
        if (player == nullptr)
            continue;
        const THouse* houses = g_pHouse[p];
        const std::uint16_t count = houses ? NumHouse[p] : 0;
        plat::Point home{kHomeFallbackX, kHomeFallbackY};
        bool found = false;
        for (std::uint16_t i = 0; i < count && !found; ++i)
            if (houses[i].TypeRecord && houses[i].HouseType == HOUSE_WORKER_BUILDING) {
                home = {houses[i].X, houses[i].Y};
                found = true;
            }
        if (!found) {
            // The mean is taken in the units' own X and Y and only then turned into a cell:
            // workers at (100, 40) and (300, 80) give (200, 60), which PixelToFlatCell converts.
            // Doubles keep the sums precise when there are many workers.
            double sumX = 0.0, sumY = 0.0;
            int workers = 0;
            ForEachPlayerUnit(static_cast<std::uint8_t>(p), [&](const TUnit& unit) {
                if (unit.Basic && unit.Basic->m_Kind == UNIT_KIND_WORKER) {
                    sumX += unit.X;
                    sumY += unit.Y;
                    ++workers;
                }
            });
            // Guards the division; with no workers the search goes on to the first building.
            if (workers > 0) {
                home = PixelToFlatCell(static_cast<float>(sumX / workers), static_cast<float>(sumY / workers));
                found = true;
            }
        }
        if (!found && count > 0)
            home = {houses[0].X, houses[0].Y};
        TStrategAI* planner = player->Planner.get();
        // Only a planner without a target gets the home point. One that already has a target keeps
        // it and its home, and its army and shore points are not recomputed here.
        if (planner && planner->TargetX == STRATEG_AI_UNSET) {
            planner->HomeX = planner->TargetX = home.x;
            planner->HomeY = planner->TargetY = home.y;
            UpdateAIArmy(planner);
            ComputeShorePoints(static_cast<std::uint8_t>(p));
        }
    }
}

// Reorders the three palettes in place so that entry i holds the colour player i chose. A second
// call would choose from the already reordered palettes, which is why LoadGame calls LoadColors
// first.
void ApplyPlayerColours(TGameSetup& setup)
{
    // The choices must be read from copies. With players 0 and 1 choosing colours 1 and 0, writing
    // in place would put colour 1 into entry 0, and player 1 would then read that same colour
    // back.
    const std::uint32_t d3d[PLAYER_COLORS] = {g_PlayerColorsD3D[0], g_PlayerColorsD3D[1], g_PlayerColorsD3D[2],
                                              g_PlayerColorsD3D[3], g_PlayerColorsD3D[4], g_PlayerColorsD3D[5],
                                              g_PlayerColorsD3D[6], g_PlayerColorsD3D[7]};
    std::uint16_t c16[PLAYER_COLORS];
    std::uint32_t gdi[PLAYER_COLORS];
    std::memcpy(c16, g_PlayerColors16, sizeof c16);
    std::memcpy(gdi, g_PlayerColorsGdi, sizeof gdi);
    for (std::uint16_t i = 0; i < g_wNumPlayer && i < PLAYER_COLORS; ++i) {
        // A reference into the setup: a colour above 7 becomes 0 there too, so the caller sees the
        // colour really used.
        std::uint8_t& c = setup.Colour(i);
        if (c > 7)
            c = 0;
        g_PlayerColorsD3D[i] = d3d[c];
        g_PlayerColors16[i] = c16[c];
        g_PlayerColorsGdi[i] = gdi[c];
    }
}

// Works out the game type and campaign mode from g_bRandomMapGame, g_MissionPath and
// g_CampaignName, so it must run after the save has been read. A random map, a network game, a
// path with fewer than two separators or an empty campaign name ends with campaign mode off.
void AdoptSavedGameKind()
{
    const bool randomMap = g_bRandomMapGame != 0;
    g_GameType = randomMap ? GAME_TYPE_RANDOM_MAP : 0;
    // A campaign's mission lies in the campaign's own folder, named as the save names its campaign,
    // beside the campaign's file; the single missions' folder has no campaign file.
    g_CampaignMode = 0;
    const std::size_t last = g_MissionPath.rfind('\\');
    // The test for 0 keeps last - 1 from wrapping round to the largest size, which would make
    // rfind search the whole string.
    const std::size_t before = last == std::string::npos || last == 0 ? std::string::npos : g_MissionPath.rfind('\\', last - 1);
    if (randomMap || g_NetMode != 0 || before == std::string::npos || g_CampaignName.empty())
        return;
    // The folder is the text between the last two separators: for X\North\m1 these are at 1 and 7,
    // so 5 characters from position 2 give North.
    const std::string folder = g_MissionPath.substr(before + 1, last - before - 1);
    if (folder == g_CampaignName && plat::FileExists(plat::ResolvePath("Data\\Campaigns\\" + folder + ".cmp")))
        g_CampaignMode = 1;
}

// Stops at the first step that fails, logs it and returns false without undoing the steps before
// it; the closures below then call FreeGame. The path is used only for a save or a mission, since
// a random map is built without one, and netSetup may be null.
bool LoadGame(const char* path, bool fromSave, TGameSetup* netSetup)
{
    TGameLoadServices& s = GameLoadServices();
    g_bGameLoaded = 1;
    // 1
    if (s.IsNetGame())
        g_CampaignMode = 0;
    // Everything that lives for a game starts as a fresh game finds it: whatever the game before
    // this one left (a game played, a save loaded, a restart, the editor) is gone.
    BeginLifetime(TLifetime::Game);
    {
        // Where a game's view starts until the load scrolls it to the local player.
        std::lock_guard lock(g_InputLock);
        // afterStart and afterRestart compare the view with (3, 3) to find out whether anything
        // has moved it since, so the values here and there must stay the same.
        g_ViewX = 3;
        g_ViewY = 3;
    }
    // 2
    Release(g_pWhite4x4Texture);
    g_pWhite4x4Texture = CreateTexture(4, 4, g_TexFormat4444);
    if (g_pWhite4x4Texture)
        g_pWhite4x4Texture->Fill(0xFFFFFFFFu);
    // 3, 4
    s.ResumeLoaderThread();
    s.InitRandomTable();
    const bool netSetUp = g_NetMode != 0;
    // A new game is a random map only when it was started as one; a save says what it was.
    if (!fromSave) {
        // Decided before the map is loaded. A network game never sets the flag here, and a game
        // loaded from a save skips this block and leaves the decision to AdoptSavedGameKind.
        g_bRandomMapGame = !netSetUp && g_GameType == GAME_TYPE_RANDOM_MAP ? 1 : 0;
        if (!g_bRandomMapGame)
            ClearRandomMapSetup();
    }
    // 5
    s.InitUnitsAndHouses();
    s.InitGroups();
    s.CreateCraters();
    // 6 - 9
    if (!s.LoadObjects())
        return Fail("ObjectsInit() FAILED");
    Progress(2);
    s.LoadInterfaceGraphics();
    s.InitUpgrades();
    if (!s.InitResourceMultipliers())
        return Fail("ResourcesInit() FAILED");
    Progress(5);
    Progress(7);
    if (!s.LoadBasicParametrs())
        return Fail("LoadBasicParametrs() FAILED");
    Progress(65);
    // 10 - 14
    s.LoadGameTextures();
    // Without the list no building or map animation can be drawn; the game does not start so.
    if (!s.LoadAnimationList())
        return Fail("LoadAnimationList() FAILED");
    if (!s.InitPathFinding())
        return Fail("PathInit() FAILED");
    Progress(70);
    if (!s.CreateWater())
        return Fail("Water initialization FAILED");
    if (!s.ShotsInit())
        return Fail("Load_SNARIAD_problems");
    if (!s.CreateTimedSignList())
        return Fail("GasInit() FAILED");
    // 16 before 15: the pieces of the second trench system a map holds are laid by the map's load,
    // so the system must exist by then, or the load drops them.
    if (g_bTrench)
        s.TrenchesInit();
    // 15
    if (fromSave) {
        if (!s.LoadSavedGame(path))
            return Fail("Load game FAILED");
        AdoptSavedGameKind();
    } else if (g_GameType == GAME_TYPE_RANDOM_MAP) {
        if (!s.LoadRandomMap())
            return Fail("Load Rand map FAILED");
    } else if (!s.LoadMission(path, netSetup)) {
        return Fail("Load mission FAILED");
    }
    // 17
    s.ResetGlobalRecordGrid();
    if (!s.MiniMapInit())
        return Fail("MiniMapInit() FAILED");
    if (!s.InitSuperFog())
        return Fail("FogInit() FAILED");
    s.ShipListInit();
    if (!s.MakeShipTable())
        return Fail("ShipInit() FAILED");
    Progress(75);
    // 18 - 20
    BuildUnitProducer();
    s.SetViewPixelLimits();
    // Advisor rows, colours and the network player list are set up here for a new game only; a
    // load from a save passes over the whole block.
    if (!fromSave) {
        SetAdvisorRowsForGame();
        s.LoadColors();
        s.ResetNetPlayerList();
        if (netSetUp && netSetup != nullptr) {
            ApplyPlayerColours(*netSetup);
        } else if (g_GameType == GAME_TYPE_RANDOM_MAP) {
            // The colours chosen on the random map screen go through a temporary setup, because
            // ApplyPlayerColours may correct them. They are copied back afterwards so that
            // g_SetupPlayers agrees with the palettes.
            TGameSetup screen;
            for (int i = 0; i < 8; ++i)
                screen.Colour(i) = g_SetupPlayers[i].colour;
            ApplyPlayerColours(screen);
            for (int i = 0; i < 8; ++i)
                g_SetupPlayers[i].colour = screen.Colour(i);
        }
    }
    // 21 - 25
    g_bNewGameStarted = fromSave ? 0 : 1;
    if (!s.LoadMinimapFrame())
        return Fail("InterfaceGPInit() FAILED");
    s.RenderMapView();
    s.RedrawMiniMap();
    g_bPaused = 0;
    Progress(100);
    // Must come after the load has created players, houses and units, whose positions it reads.
    SetPlayersHomePoints();
    s.BuildWaterFromMap();
    s.ShowGroupWindow();
    s.LoadDigitsTexture();
    // 26, 27
    if (!s.WaitLoaderIdle(LOADER_IDLE_LIMIT_MS))
        return Fail("LoadGame: the loader thread did not finish its work");
    s.ScrollToOrigin(fromSave);
    s.RenderFrame();
    // The goals that can open do so now, their start texts the game's first messages: shown (and
    // single play paused by them) before the first frame.
    ResetPlayersForGame();
    DeliverWorldEvents();
    return true;
}

// Also serves to clear up after a load that failed halfway, so its steps have to cope with things
// that were never built. Problems are logged and the freeing goes on; the result is always true.
bool FreeGame()
{
    TGameLoadServices& s = GameLoadServices();
    ForgetSavedLocalName();
    // 1
    const int local = MyPlayer < ADVISOR_PLAYERS ? MyPlayer : 0;
    std::memmove(g_AdvisorOptions[0], g_AdvisorOptions[local], ADVISOR_OPTIONS);
    std::memmove(g_WarAdvisorOptions[0], g_WarAdvisorOptions[local], ADVISOR_OPTIONS);
    // 2, 3
    s.ReleaseDigitsTexture();
    if (g_bTrench)
        s.TrenchesFree();
    s.FreeShipTables();
    s.ReleaseWhiteTexture();
    {
        // Under the lock the mouse thread's order builders test it, so none runs on freed players.
        std::lock_guard lock(g_InputLock);
        g_bTearingDown = 1;
    }
    g_bPaused = 0;
    s.StopAllSounds();
    // 4, 5
    if (!s.WaitLoaderIdle(LOADER_IDLE_LIMIT_MS))
        ReportError("FreeGame: the loader thread did not finish its work; its queue is dropped");
    s.StopLoader();
    s.SaveGameInfo();
    // 6
    s.FreeCraters();
    s.ShipListFree();
    s.FreeMinimapFrame();
    s.FreeMiniMap();
    s.DestroyTimedSignList();
    s.ShotsFree();
    s.FreeSelection();
    s.DoneUnitsAndHouses();
    s.FreeGroups();
    s.ClearPanelIcons();
    s.FreeUpgrades();
    s.FreeObjects();
    s.FreeFogTexture();
    s.DeleteWater();
    // 7, 8
    if (!s.FreeAnimations())
        ReportError("DeleteAnimation failed");
    s.ReleaseGameTextures();
    // 9
    s.FreeHousesAndUnitsMap();
    s.FreeUnitAndHouseTypes();
    s.FreeMapResources();
    s.FreeMessageQueue();
    s.FreePathBuffers();
    s.FreeInterfaceSlots();
    s.CloseNetwork();
    // 10, 11
    if (!s.WaitLoaderIdle(LOADER_IDLE_LIMIT_MS))
        ReportError("FreeGame: the loader thread did not finish its work");
    {
        std::lock_guard lock(g_InputLock);
        // Both change under one lock, so a thread holding g_InputLock sees either the teardown
        // still running or the reset player number, never a mix. The flag falls only after the
        // freeing above is done.
        MyPlayer = 0;
        g_bTearingDown = 0;
    }
    // Whatever lived for the game goes with it, the renderer's list of visible buildings (which
    // points into the freed house arrays) among it.
    EndLifetime(TLifetime::Game);
    g_bGameLoaded = 0;
    return true;
}

// Takes the last two parts of the path: X\North\m1 gives mission m1 and campaign North. With fewer
// than two separators it logs an error, returns false and leaves both strings as they were.
bool SplitMissionPath(const std::string& path, std::string& campaign, std::string& mission)
{
    const std::size_t last = path.rfind('\\');
    if (last == std::string::npos) {
        ReportError("Miss==NULL");
        return false;
    }
    const std::size_t before = last == 0 ? std::string::npos : path.rfind('\\', last - 1);
    if (before == std::string::npos) {
        ReportError("Camp==NULL");
        return false;
    }
    mission = path.substr(last + 1);
    campaign = path.substr(before + 1, last - before - 1);
    return true;
}

// Ends a game or an editor session and brings up the next menu. The win must be recorded before
// FreeGame, since the player's name is read from the player object through MyPlayer, which
// FreeGame resets.
bool ExitToMenu()
{
    TGameLoadServices& s = GameLoadServices();
    s.PlayMusic(0);
    if (g_NetMode != 0 && !s.NetCheckEnoughPlayers())
        s.CloseNetwork();
    // A random map started from the single-player screens has an empty mission path, so winning it
    // records no progress.
    if (g_GameResult == GAME_RESULT_WON && !g_MissionPath.empty()) {
        std::string campaign;
        std::string mission;
        if (SplitMissionPath(g_MissionPath, campaign, mission)) {
            // SaveCampaignProgress is handed only the player's name and the mission, so the
            // campaign is put into the global before the call.
            g_CampaignName = campaign;
            const std::u16string name = s.LocalPlayerName();
            if (!name.empty())
                s.SaveCampaignProgress(name, mission);
        }
    }
    s.CloseGameWindows();
    s.OpenInterfaceArchive();
    if (g_bEditorMode)
        s.EditorFree();
    else
        FreeGame();
    s.FreeTextRendererEntries();
    // A campaign game returns to the campaign list, any other to the main menu.
    if (g_CampaignMode)
        s.LoadCampaignList();
    else
        s.MakeMainMenu();
    return s.ChangeScreenMode(0);
}

TGameLoadServices& GameLoadServices()
{
    // Bound by the game's wiring at start-up.
    static TGameLoadServices services;
    return services;
}

// Steps that map onto one function are bound directly; lambdas stand where arguments must be
// fixed, a result converted or several calls joined. The table is returned by value, so building
// it changes nothing until it is stored where GameLoadServices() hands it out.
TGameLoadServices WiredGameLoadServices()
{
    TGameLoadServices s;
    s.IsNetGame = ::IsNetGame;
    s.ResumeLoaderThread = ::ResumeLoaderThread;
    s.InitRandomTable = ::InitRandomTable;
    s.InitUnitsAndHouses = ::InitUnitsAndHouses;
    s.InitGroups = ::InitGroups;
    s.CreateCraters = ::CreateCraters;
    s.LoadObjects = ::LoadObjects;
    s.LoadInterfaceGraphics = ::LoadInterfaceGraphics;
    s.InitUpgrades = ::InitUpgrades;
    s.InitResourceMultipliers = ::InitResourceMultipliers;
    s.LoadBasicParametrs = ::LoadBasicParametrs;
    s.LoadGameTextures = [] {
        // The old surface and texture are released before new ones are loaded, so a repeated load
        // does not pile them up. This step reports no failure: a missing archive entry does not
        // stop the load.
        plat::ReleaseSurface(g_pButtonShadow);
        std::uint32_t size = 0;
        if (std::uint8_t* entry = LoadLesEntry(kInterfaceArchiveSlot, "shadowforbutton.bmp", 0, &size)) {
            g_pButtonShadow = CreateSurfaceFromBmpMemory({entry, size});
            FreeLesEntry(entry);
        }
        Release(g_pUnitFireTexture);
        g_pUnitFireTexture = LoadTextureFromFile("Data\\Misc\\UnitFire2.bmp");
    };
    s.LoadAnimationList = ::LoadAnimationList;
    s.InitPathFinding = ::InitPathFinding;
    s.CreateWater = [] {
        // Deleting a null pointer does nothing, so this serves the first load as well as one that
        // finds water left over. The particles started here are ended by DeleteWater.
        delete g_pWater;
        g_pWater = new TWaterMap;
        StartSessionParticles();
        return g_pWater != nullptr;
    };
    s.ShotsInit = ::ShotsInit;
    s.CreateTimedSignList = ::CreateTimedSignList;
    // The graphics are loaded only when the map itself was read, and the step succeeds only if
    // both do.
    s.LoadSavedGame = [](const char* path) { return ::LoadMap(path, false, nullptr) && LoadMapGraphics(); };
    s.LoadRandomMap = ::LoadRandomMap;
    s.LoadMission = [](const char* path, TGameSetup* setup) { return ::LoadMission(path, g_MissionHeader, setup); };
    s.TrenchesInit = ::TrenchesInit;
    s.ResetGlobalRecordGrid = ::ResetGlobalRecordGrid;
    s.MiniMapInit = ::MiniMapInit;
    s.InitSuperFog = ::InitSuperFog;
    s.ShipListInit = ::ShipListInit;
    s.MakeShipTable = ::MakeShipTable;
    s.SetViewPixelLimits = [] {
        // The four edges change under one lock, so another thread that takes it cannot see an old
        // left edge with a new right one.
        std::lock_guard lock(g_InputLock);
        // A row is 24 pixels high and a column 48 times the scale plus one. At view (3, 3) with
        // scale 0 the left edge is 1 * 3 * 48 = 144 and the top 72; a screen of 1024 by 768 then
        // ends at 1168 and 840.
        g_ViewPixelX = (g_ViewColumnScale + 1) * g_ViewX * 48;
        g_ViewPixelY = g_ViewY * 24;
        g_ViewPixelRight = g_ViewPixelX + g_ScreenWidth;
        g_ViewPixelBottom = g_ViewPixelY + g_ScreenHeight;
    };
    s.LoadColors = ::LoadColors;
    s.ResetNetPlayerList = ::ResetNetPlayerList;
    s.LoadMinimapFrame = ::LoadMinimapFrame;
    s.RenderMapView = [] { ::RenderMapView(0); };
    s.RedrawMiniMap = [] { ::RedrawMiniMap(nullptr); };
    s.BuildWaterFromMap = [] {
        if (!g_pWater)
            return;
        // The build gets a scene of its own, and Direct3D scenes do not nest, so this step must
        // not be called between another BeginScene and EndScene.
        if (g_pD3DDevice)
            g_pD3DDevice->BeginScene();
        g_pWater->BuildWaterFromMap(0);
        if (g_pD3DDevice)
            g_pD3DDevice->EndScene();
    };
    s.ShowGroupWindow = ::ShowGroupWindow;
    s.LoadDigitsTexture = [] {
        Release(g_pDigitsTexture);
        g_pDigitsTexture = LoadTextureFromFile("Data\\Misc\\Numbers2.bmp");
    };
    s.WaitLoaderIdle = WaitForLoader;
    s.ScrollToOrigin = [](bool fromSave) {
        plat::Point start;
        // A new game centres on the local player's first building or unit. A save, or a player
        // with neither, gets a scroll of zero, which leaves the view where the load put it.
        if (!fromSave && LocalPlayerStart(start))
            CenterViewOnCell(start.x, start.y);
        else
            ::ScrollMap(0, 0);
    };
    s.RenderFrame = ::RenderFrame;
    s.DrawLoadingBar = ::DrawLoadingBar;

    s.ReleaseDigitsTexture = [] { Release(g_pDigitsTexture); };
    s.TrenchesFree = ::TrenchesFree;
    s.FreeShipTables = ::FreeShipTables;
    s.ReleaseWhiteTexture = [] { Release(g_pWhite4x4Texture); };
    s.StopAllSounds = ::StopAllSounds;
    s.StopLoader = ::StopLoader;
    s.SaveGameInfo = ::SaveGameInfo;
    s.FreeCraters = ::FreeCraters;
    // The bow waves' bank is drawing's and goes with the game's ships.
    s.ShipListFree = [] {
        ::ShipListFree();
        ShipWaveDone();
    };
    s.FreeMinimapFrame = ::FreeMinimapFrame;
    s.FreeMiniMap = ::FreeMiniMap;
    s.DestroyTimedSignList = ::DestroyTimedSignList;
    s.ShotsFree = ::ShotsFree;
    s.FreeSelection = [] {
        ::FreeSelection();
        SetCursorMode(CURSOR_MODE_NORMAL);
    };
    s.DoneUnitsAndHouses = ::DoneUnitsAndHouses;
    s.FreeGroups = ::FreeGroups;
    s.ClearPanelIcons = ::ClearPanelIcons;
    s.FreeUpgrades = ::FreeUpgrades;
    s.FreeObjects = ::FreeObjects;
    s.FreeFogTexture = [] { ::FreeSuperFog(); };
    s.DeleteWater = [] {
        delete g_pWater;
        // Cleared so that a later BuildWaterFromMap returns early and the delete in CreateWater
        // does not free the same object twice.
        g_pWater = nullptr;
        EndSessionParticles();
    };
    s.FreeAnimations = ::FreeAnimations;
    s.ReleaseGameTextures = [] {
        Release(g_pUnitFireTexture);
        plat::ReleaseSurface(g_pButtonShadow);
    };
    s.FreeHousesAndUnitsMap = ::FreeHousesAndUnitsMap;
    s.FreeUnitAndHouseTypes = [] {
        FreeHouseTypeGraphics();
        ::FreeUnitAndHouseTypes();
    };
    s.FreeMapResources = [] {
        FreeMapGraphics();
        ::FreeMapResources();
    };
    s.FreeMessageQueue = ::FreeMessageQueue;
    s.FreePathBuffers = ::FreePathBuffers;
    s.FreeInterfaceSlots = ::FreeInterfaceSlots;
    s.CloseNetwork = ::CloseNetwork;

    s.PlayMusic = [](int track) { ::PlayMusic(static_cast<std::uint8_t>(track)); };
    s.NetCheckEnoughPlayers = [] { return ::NetCheckEnoughPlayers() != 0; };
    s.SaveCampaignProgress = ::SaveCampaignProgress;
    s.LocalPlayerName = [] {
        // With no local player the name is empty, and ExitToMenu then saves no progress.
        const TStrateg* local = MyPlayer < 8 ? g_Strateg[MyPlayer] : nullptr;
        return local ? local->Name : std::u16string();
    };
    s.CloseGameWindows = [] {
        CloseInGameMenuWindow();
        CloseShadeWindow();
        CloseAllWindows();
    };
    s.OpenInterfaceArchive = [] {
        // The slot is closed before the archive's header is read into it again. LoadGameTextures
        // reads the button shadow from this same slot.
        CloseLes(kInterfaceArchiveSlot);
        Load_LesHeader(kInterfaceArchiveSlot, kInterfaceArchivePath);
    };
    s.EditorFree = ::EditorFree;
    s.FreeTextRendererEntries = ::FreeTextRendererEntries;
    s.LoadCampaignList = [] { ::LoadCampaignList(0, 0, 0); };
    s.MakeMainMenu = [] { ::MakeMenu(0, &g_MainMenuWindow); };
    s.ChangeScreenMode = ::ChangeScreenMode;
    return s;
}

namespace {

// A full fog pass: the fog updates everything when the frame counter reads 0.
void FullFogPass()
{
    const std::uint32_t frame = g_FrameCounter;
    g_FrameCounter = 0;
    UpdateFog();
    // The real count is put back, so whatever else goes by the frame counter does not see it jump
    // to 0.
    g_FrameCounter = frame;
}

} // namespace

// Here loadGame does not free a running game first, unlike the closures for the single-player and
// save screens; freeGame is a separate entry the menus call themselves.
TMenuServices WiredMenuServices()
{
    TMenuServices s;
    s.loadGame = [](const std::string& path) {
        if (LoadGame(path.c_str(), false, nullptr))
            return true;
        // Nothing half built stays behind a failed load.
        FreeGame();
        return false;
    };
    s.freeGame = [] { FreeGame(); };
    s.exitToMenu = [] { ExitToMenu(); };
    s.changeScreenMode = ::ChangeScreenMode;
    s.restartRandomMap = [] { return StartRandomMapGame(false); };
    s.afterRestart = [] {
        FreeMinimapFrame();
        LoadMinimapFrame();
        // A view still at the origin LoadGame gave it is centred on the player's first unit; any
        // other position is kept.
        if (g_ViewX == 3 && g_ViewY == 3 && MyStrateg != nullptr && MyStrateg->FirstUnit != nullptr)
            CenterViewOnUnit(MyStrateg->FirstUnit);
        FullFogPass();
    };
    s.currentMissionPath = [] { return g_MissionPath; };
    s.isRandomMapGame = [] { return g_GameType == 6; };
    s.afterModeChange = FullFogPass;
    s.freeEditor = [] {
        // Selection and panel are reset while the editor's objects still exist, before EditorFree
        // takes them away.
        ClearSelection(MyPlayer);
        UpdateInterfacePanel(0);
        EditorFree();
    };
    s.startEditor = ::StartEditor;
    s.startMultiplayer = StartMultiplayerScreen;
    return s;
}

TSinglePlayerServices WiredSinglePlayerServices()
{
    TSinglePlayerServices sp;
    sp.loadGame = [](const std::string& path, TSpGameKind kind, const std::string& campaign) {
        // The kind must be set before LoadGame, which chooses between random map and mission by
        // g_GameType.
        g_GameType = kind == TSpGameKind::RandomMap ? GAME_TYPE_RANDOM_MAP : 0;
        g_MissionPath = kind == TSpGameKind::RandomMap ? std::string() : path;
        g_CampaignMode = kind == TSpGameKind::CampaignMission ? 1 : 0;
        // Only a save brings a game mode; a game the screens start has none.
        g_GameMode = 0;
        // For other kinds the name is left alone; g_CampaignMode tells whether it applies.
        if (kind == TSpGameKind::CampaignMission)
            g_CampaignName = campaign;
        if (g_bGameLoaded)
            FreeGame();
        // Set before the load, which works out the view's limits and draws the map.
        SetViewSizeByScreen();
        if (LoadGame(path.c_str(), false, nullptr))
            return true;
        // Nothing half built stays behind a failed load.
        FreeGame();
        return false;
    };
    sp.afterStart = [] {
        ChangeScreenMode(g_ScreenMode);
        // The load put the view on the local player's start while the menu window still stood,
        // and the map neither scrolls nor draws under it: the view is drawn whole where it stands
        // now that the window is gone, or the first picture of the game shows another place.
        g_ScrollFlag = 10;
        g_bMapViewDirty = 1;
        ScrollMap(0, 0);
        if (g_ViewX == 3 && g_ViewY == 3 && MyStrateg != nullptr && MyStrateg->FirstUnit != nullptr)
            CenterViewOnUnit(MyStrateg->FirstUnit);
        FullFogPass();
    };
    sp.afterRandomMapStart = [] {
        g_MissionBriefing = GetResString(u"IDS_RANDOM_ZADANIE");
        ShowBriefingText(g_MissionBriefing);
        // On a map of open water the computer players keep the way of war the map loaded with.
        SetRandomMapWarTemplates();
    };
    sp.currentCampaign = [] { return g_CampaignName; };
    sp.gameLoaded = [] { return g_bGameLoaded != 0; };
    return sp;
}

TSaveLoadServices WiredSaveLoadServices()
{
    TSaveLoadServices sl;
    sl.gameLoaded = [] { return g_bGameLoaded != 0; };
    sl.checkSave = [](const std::string& path) { return CheckSaveGameFile(path.c_str()); };
    sl.loadSave = [](const std::string& path) {
        // The running game is freed before the save is read, so if the load fails no game is left
        // to go back to. A save can be tested beforehand through checkSave.
        if (g_bGameLoaded)
            FreeGame();
        SetViewSizeByScreen();
        if (LoadGame(path.c_str(), true, nullptr))
            return true;
        // Nothing half built stays behind a failed load.
        FreeGame();
        return false;
    };
    sl.loadEditorMap = [](const std::string& path) { return EditorLoadMap(path); };
    sl.afterLoad = [] {
        FullFogPass();
        UpdateInterfacePanel(0);
    };
    sl.saveGame = [](const std::string& path) { return SaveGameData(path.c_str()); };
    sl.saveEditorMap = [](const std::string& path) { return SaveEditorMap(path.c_str()); };
    // The three strings are assigned only when the whole read succeeds; on failure the caller's
    // values stay as they were.
    sl.readSaveInfo = [](const std::string& path, std::u16string& name, std::u16string& title,
                         std::u16string& mapTitle) {
        constexpr std::int32_t kNameChars = 1000;
        std::vector<char16_t> nameBuf(kNameChars, 0);
        // The buffers start zeroed and have one character more than a title's limit, so a title of
        // full length still ends in a zero when it is turned into a string.
        char16_t titleBuf[SAVE_TITLE_CHARS + 1] = {};
        char16_t mapBuf[SAVE_TITLE_CHARS + 1] = {};
        if (!ReadSaveGameInfo(path.c_str(), nameBuf.data(), kNameChars, titleBuf, mapBuf))
            return false;
        name = nameBuf.data();
        title = titleBuf;
        mapTitle = mapBuf;
        return true;
    };
    sl.savePreview = [](const std::string& path) { return LoadSaveMiniMap(path.c_str()); };
    sl.mapPreview = [](const std::string& path) -> plat::Texture* {
        std::uint32_t size = 0;
        std::uint8_t* raw = LoadCompressedFile(path.c_str(), &size);
        if (raw == nullptr)
            return nullptr;
        TIfStreamMemory in(raw, static_cast<std::int32_t>(size));
        plat::Texture* texture = CreateMiniMap(in);
        // The raw data may go only now, after CreateMiniMap has read from the stream built on it.
        // An unreadable file has already returned null above.
        FreeCompressedFile(raw);
        return texture;
    };
    sl.hideGroupWindow = HideGroupWindow;
    sl.showGroupWindow = ShowGroupWindow;
    return sl;
}
