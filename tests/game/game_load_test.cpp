// The game load, teardown and exit with recording stand-ins: the order of the steps, the early
// exit on each failure, and the tables the load builds (unit producers, home points, colours).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/game_folder_fixture.h"
#include "core/random_table.h"
#include "core/settings.h"
#include "devices/mouse.h"
#include "game/game_load.h"
#include "game/game_main.h"
#include "net/network.h"
#include "support/test_world.h"
#include "ui/ingame/map_mouse.h"
#include "ui/setup_screen.h"
#include "world/combat/cycle_updates.h"
#include "world/combat/target_grid.h"
#include "world/combat/timed_effects.h"
#include "scene/map_scene.h"
#include "world/combat/unit_walk.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/trench_pieces.h"
#include "world/players/computer_player.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/parameter_files.h"

namespace game_load_test {

namespace {

// Every service of the table, by what it returns.
#define KORVELA_VOID_STEPS(X)                                                                                       \
    X(ResumeLoaderThread) X(InitRandomTable)                                                                    \
    X(InitUnitsAndHouses) X(InitGroups) X(CreateCraters) X(LoadInterfaceGraphics) X(InitUpgrades)                   \
    X(LoadGameTextures) X(TrenchesInit) X(ResetGlobalRecordGrid) X(ShipListInit)                                    \
    X(SetViewPixelLimits) X(ResetNetPlayerList) X(RenderMapView) X(RedrawMiniMap) X(BuildWaterFromMap)              \
    X(ShowGroupWindow) X(LoadDigitsTexture) X(RenderFrame) X(ReleaseDigitsTexture)                \
    X(TrenchesFree) X(FreeShipTables) X(ReleaseWhiteTexture) X(StopAllSounds) X(StopLoader) X(SaveGameInfo)         \
    X(FreeCraters) X(ShipListFree) X(FreeMinimapFrame) X(FreeMiniMap)                                               \
    X(DestroyTimedSignList) X(ShotsFree) X(FreeSelection) X(DoneUnitsAndHouses) X(FreeGroups) X(ClearPanelIcons)    \
    X(FreeUpgrades) X(FreeObjects) X(FreeFogTexture) X(DeleteWater) X(ReleaseGameTextures)                          \
    X(FreeHousesAndUnitsMap) X(FreeUnitAndHouseTypes) X(FreeMapResources) X(FreeMessageQueue)                       \
    X(FreePathBuffers) X(FreeInterfaceSlots) X(CloseNetwork)                                                        \
    X(CloseGameWindows) X(OpenInterfaceArchive) X(EditorFree) X(FreeTextRendererEntries) X(LoadCampaignList)        \
    X(MakeMainMenu)
// The steps that can fail, kept apart from those that return nothing because their replacements
// need a result. A service added to the load with a bool result belongs here, or the fixture
// leaves its real function in the table.
#define KORVELA_BOOL_STEPS(X)                                                                                       \
    X(LoadObjects) X(InitResourceMultipliers) X(LoadBasicParametrs) X(LoadAnimationList) X(InitPathFinding)         \
    X(CreateWater) X(ShotsInit) X(CreateTimedSignList) X(LoadRandomMap) X(MiniMapInit) X(InitSuperFog)             \
    X(MakeShipTable) X(LoadColors) X(LoadMinimapFrame) X(FreeAnimations) X(NetCheckEnoughPlayers)

// Runs the load, the teardown and the exit without their real work. Each service appends its own
// name to calls, and a step that can fail does so when fail holds its name, so one string steers a
// test into any error path. The base class supplies the game folder and the log that the failure
// tests read.
class GameLoadTest : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        // Copied before the macros overwrite the table; TearDown assigns it back as a whole.
        saved = GameLoadServices();
        TGameLoadServices& s = GameLoadServices();
// The name is turned into text by the preprocessor, so the logged string always equals the member
// it was assigned to.
#define KORVELA_RECORD_VOID(name) s.name = [this] { calls.push_back(#name); };
// The call is logged before the result is given, so a failing step is still the last entry in
// calls. With fail left empty, each of these steps succeeds.
#define KORVELA_RECORD_BOOL(name)                                                                                   \
    s.name = [this] {                                                                                               \
        calls.push_back(#name);                                                                                     \
        return fail != #name;                                                                                       \
    };
        // Expands to one assignment for each listed service. The helper macros are undefined right
        // after, since nothing else needs them.
        KORVELA_VOID_STEPS(KORVELA_RECORD_VOID)
        KORVELA_BOOL_STEPS(KORVELA_RECORD_BOOL)
#undef KORVELA_RECORD_BOOL
#undef KORVELA_RECORD_VOID
#undef KORVELA_BOOL_STEPS
#undef KORVELA_VOID_STEPS
        s.IsNetGame = [this] { return net; };
        // This service and those below take arguments or return other types, so they are written
        // out, but they follow the same rule of logging first and then asking fail.
        s.LoadSavedGame = [this](const char*) {
            calls.push_back("LoadSavedGame");
            return fail != "LoadSavedGame";
        };
        s.LoadMission = [this](const char*, TGameSetup*) {
            calls.push_back("LoadMission");
            return fail != "LoadMission";
        };
        s.WaitLoaderIdle = [this](std::uint32_t) {
            calls.push_back("WaitLoaderIdle");
            return fail != "WaitLoaderIdle";
        };
        // Keeps the argument too: it tells whether the view comes from a save or from the local
        // player's start.
        s.ScrollToOrigin = [this](bool fromSave) {
            calls.push_back("ScrollToOrigin");
            scrolledFromSave = fromSave;
        };
        // The bar's values go to a list of their own, so calls holds steps only and can be
        // compared as a plain sequence.
        s.DrawLoadingBar = [this](int v) { progress.push_back(v); };
        // The track number is joined to the name, so "PlayMusic0" checks the call and its argument
        // together.
        s.PlayMusic = [this](int track) { calls.push_back("PlayMusic" + std::to_string(track)); };
        s.SaveCampaignProgress = [this](const std::u16string& player, const std::string& mission) {
            saves.push_back({player, mission});
        };
        // Read at the moment of the call, so a test can empty the name after SetUp.
        s.LocalPlayerName = [this] { return localName; };
        s.ChangeScreenMode = [this](std::uint8_t mode) {
            calls.push_back("ChangeScreenMode" + std::to_string(mode));
            return true;
        };
        // The kind of game decides which steps the load runs, so each test starts from an ordinary
        // single mission.
        g_GameType = 0;
        g_MissionPath.clear();
        g_CampaignMode = 0;
        g_NetMode = 0;
        // The colour tables are globals which the colour test overwrites, and LoadColors is
        // replaced here, so nothing else would bring them back.
        std::copy(std::begin(g_PlayerColorsD3D), std::end(g_PlayerColorsD3D), std::begin(coloursD3D));
        std::copy(std::begin(g_PlayerColors16), std::end(g_PlayerColors16), std::begin(colours16));
        std::copy(std::begin(g_PlayerColorsGdi), std::end(g_PlayerColorsGdi), std::begin(coloursGdi));
    }
    void TearDown() override
    {
        // The replacements capture this fixture and must leave the global table before it is
        // destroyed.
        GameLoadServices() = saved;
        // The stand-ins of CloseNetwork and LoadColors leave what the real ones reset at a game's end
        // and load at the next one's start: the network mode and the colour tables a test wrote.
        g_NetMode = 0;
        // The game chosen in the menus belongs to the front end, which the tests here never leave:
        // a won mission's exit names its campaign, and the next test's start would save that name.
        g_MissionPath.clear();
        g_CampaignName.clear();
        g_CampaignMode = 0;
        g_GameResult = GAME_RESULT_UNDECIDED;
        std::copy(std::begin(coloursD3D), std::end(coloursD3D), std::begin(g_PlayerColorsD3D));
        std::copy(std::begin(colours16), std::end(colours16), std::begin(g_PlayerColors16));
        std::copy(std::begin(coloursGdi), std::end(coloursGdi), std::begin(g_PlayerColorsGdi));
        // These are the real functions, not the table's entries. Tests create players and
        // buildings, and the replaced teardown steps have only logged their names.
        ClearGlobalHeap();
        FreeHousesAndUnitsMap();
        GameFolderTest::TearDown();
    }
    std::size_t IndexOf(const std::string& name) const
    {
        // A name that was not called gives calls.size(), one past the last index; Called relies on
        // this. In an order check a missing later step would therefore still compare as later, so
        // its presence needs a check of its own.
        return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), name) - calls.begin());
    }
    bool Called(const std::string& name) const { return IndexOf(name) < calls.size(); }

    TGameLoadServices saved;
    std::uint32_t coloursD3D[PLAYER_COLORS] = {};
    std::uint16_t colours16[PLAYER_COLORS] = {};
    std::uint32_t coloursGdi[PLAYER_COLORS] = {};
    std::vector<std::string> calls;
    // Holds the last value given to ScrollToOrigin, across several loads in one test.
    bool scrolledFromSave = false;
    std::vector<int> progress;
    std::vector<std::pair<std::u16string, std::string>> saves;
    // The name under which progress is saved; emptying it stands for a player without a name.
    std::u16string localName = u"Anna";
    // The name of the one step that shall fail, spelled as in the service table.
    std::string fail;
    bool net = false;
};

} // namespace

TEST_F(GameLoadTest, LoadRunsItsStepsInOrder)
{
    // An ordinary mission: not from a save and without a setup record.
    ASSERT_TRUE(LoadGame("m.mis", false, nullptr));
    // The whole sequence is compared, so a step added to the load, or moved within it, has to be
    // entered here. TrenchesInit is absent because it runs only with the trench option, and
    // LoadMission takes the place that a save or a random map would fill with its own loader.
    const std::vector<std::string> order = {
        "ResumeLoaderThread", "InitRandomTable", "InitUnitsAndHouses", "InitGroups", "CreateCraters", "LoadObjects",
        "LoadInterfaceGraphics", "InitUpgrades", "InitResourceMultipliers", "LoadBasicParametrs", "LoadGameTextures",
        "LoadAnimationList", "InitPathFinding", "CreateWater", "ShotsInit", "CreateTimedSignList", "LoadMission",
        "ResetGlobalRecordGrid", "MiniMapInit", "InitSuperFog", "ShipListInit", "MakeShipTable",
        "SetViewPixelLimits", "LoadColors", "ResetNetPlayerList", "LoadMinimapFrame", "RenderMapView",
        "RedrawMiniMap", "BuildWaterFromMap", "ShowGroupWindow", "LoadDigitsTexture", "WaitLoaderIdle",
        "ScrollToOrigin", "RenderFrame"};
    EXPECT_EQ(calls, order);
    // The bar must only grow and must end at 100.
    EXPECT_EQ(progress, (std::vector<int>{2, 5, 7, 65, 70, 75, 100}));
    // A finished load leaves a game that is undecided, not paused and at frame 0.
    EXPECT_EQ(g_GameResult, GAME_RESULT_UNDECIDED);
    EXPECT_EQ(g_bPaused, 0);
    EXPECT_EQ(g_FrameCounter, 0u);
}


// What the world's modules keep of a game goes at the next load's start and at the teardown, through
// the game's lifetime, whatever steps the load's table holds (here none of them resets anything).
TEST_F(GameLoadTest, WhatTheWorldKeptOfTheLastGameIsGoneAtTheLoadAndAtTheTeardown)
{
    // leave puts a piece of state into a condition a past game could have left, and fresh tells
    // whether it is back at its starting value.
    struct TCase {
        const char* what;
        std::function<void()> leave;
        std::function<bool()> fresh;
    };
    // Each row touches another module's globals, so a module that drops out of the reset is named
    // by the failure text. The starting value is not always 0: the teams flag begins at 1, and in
    // the alliance matrix the diagonal stays 1, each player being allied with himself.
    const TCase cases[] = {
        {"the players' count and teams", [] { g_wNumPlayer = 5; g_AllTeamsDifferent = 0; },
         [] { return g_wNumPlayer == 0 && g_AllTeamsDifferent == 1; }},
        {"a panel choice and a press point", [] { g_PanelHouse = 4; g_PlayerClickX[2] = 77; },
         [] { return g_PanelHouse == PANEL_NOTHING && g_PlayerClickX[2] == 0; }},
        {"an alliance", [] { g_DiplomacyMatrix[1][2] = 1; },
         [] { return g_DiplomacyMatrix[1][2] == 0 && g_DiplomacyMatrix[2][2] == 1; }},
        {"a hit still flying", [] { g_TimedEffects.push_back({}); }, [] { return g_TimedEffects.empty(); }},
        {"the pause between two messages", [] { g_MoveCountdown = 60; }, [] { return g_MoveCountdown == 0; }},
        {"a point order's flag never placed", [] { g_OrderFlag = 3; }, [] { return g_OrderFlag == 0; }},
        {"drawing's copy of the view", [] { TakeViewSnapshot(); },
         [] {
             // The snapshot is not read directly; the last line of the draw lists' report tells
             // whether one is held.
             std::vector<std::string> lines;
             ListUnitDrawLists(lines);
             return lines.back() == "view snapshot none";
         }},
        {"the last map file's name and players",
         [] {
             // A long text fills much of the buffer, and fresh looks at every character. Ending
             // the string at its first byte would not pass.
             std::snprintf(g_MapName, sizeof g_MapName, "%s", "A long name of the last map.dat");
             g_MapPlayerCount = 6;
         },
         [] {
             return std::all_of(std::begin(g_MapName), std::end(g_MapName), [](char c) { return c == 0; }) &&
                    g_MapPlayerCount == 0;
         }},
        {"a building's refusal", [] { std::fill_n(g_CantBuildReason, 12, u'x'); },
         [] { return std::all_of(std::begin(g_CantBuildReason), std::end(g_CantBuildReason), [](char16_t c) { return c == 0; }); }},
    };
    // The state is spoiled twice, since the load has just cleaned it: once to test the load's
    // reset and once to test the teardown's.
    for (const TCase& c : cases) {
        c.leave();
        ASSERT_TRUE(LoadGame("m.mis", false, nullptr)) << c.what;
        EXPECT_TRUE(c.fresh()) << c.what << " at the load";
        c.leave();
        ASSERT_TRUE(FreeGame()) << c.what;
        EXPECT_TRUE(c.fresh()) << c.what << " at the teardown";
    }
}

TEST_F(GameLoadTest, SourceOfTheMapFollowsTheKindOfGame)
{
    // The second argument marks a save. Its loader replaces LoadMission, and the view and the
    // colours come from the file.
    ASSERT_TRUE(LoadGame("s.sav", true, nullptr));
    EXPECT_TRUE(Called("LoadSavedGame"));
    EXPECT_FALSE(Called("LoadColors")) << "a save keeps its colours";
    EXPECT_TRUE(scrolledFromSave) << "a save keeps its view";
    // Cleared so that the checks below see the second load alone.
    calls.clear();
    g_GameType = GAME_TYPE_RANDOM_MAP;
    // A random map has no file, so the load must manage with a null path.
    ASSERT_TRUE(LoadGame(nullptr, false, nullptr));
    EXPECT_TRUE(Called("LoadRandomMap"));
    EXPECT_FALSE(Called("LoadMission"));
    EXPECT_FALSE(scrolledFromSave) << "a new game opens on the local player's start";
}

TEST_F(GameLoadTest, WithTheTrenchOptionTheTrenchPiecesExistBeforeTheMapLaysItsOwn)
{
    // The option is a global that the fixture does not restore, so the test does it at its end.
    const std::uint8_t savedTrench = g_bTrench;
    struct TCase {
        const char* path;
        bool fromSave;
        std::uint8_t gameType;
        const char* load;
    };
    // One row for each of the three ways a map can arrive; all of them must find the trench tables
    // ready.
    for (const TCase& c : {TCase{"m.mis", false, 0, "LoadMission"}, TCase{nullptr, false, GAME_TYPE_RANDOM_MAP, "LoadRandomMap"},
                           TCase{"s.sav", true, 0, "LoadSavedGame"}}) {
        for (const std::uint8_t trench : {0, 1}) {
            calls.clear();
            g_GameType = c.gameType;
            g_bTrench = trench;
            ASSERT_TRUE(LoadGame(c.path, c.fromSave, nullptr)) << c.load;
            // Asserted first because IndexOf gives a large number for a step that did not run, and
            // the order check below would then pass without meaning.
            ASSERT_TRUE(Called(c.load));
            if (trench == 0) {
                EXPECT_FALSE(Called("TrenchesInit")) << c.load;
                continue;
            }
            EXPECT_LT(IndexOf("TrenchesInit"), IndexOf(c.load)) << c.load;
            // Running the step twice would also satisfy the order check, so the count is tested on
            // its own.
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "TrenchesInit"), 1) << c.load;
        }
    }
    g_bTrench = savedTrench;
}

TEST_F(GameLoadTest, EachFailureEndsTheLoadWithItsMessage)
{
    // The steps in the order the load runs them, each with the text expected in the log. The text
    // often names another function than the service does: LoadObjects reports ObjectsInit().
    const struct {
        const char* step;
        const char* message;
    } cases[] = {
        {"LoadObjects", "ObjectsInit() FAILED"},
        {"InitResourceMultipliers", "ResourcesInit() FAILED"},
        {"LoadBasicParametrs", "LoadBasicParametrs() FAILED"},
        {"LoadAnimationList", "LoadAnimationList() FAILED"},
        {"InitPathFinding", "PathInit() FAILED"},
        {"CreateWater", "Water initialization FAILED"},
        {"ShotsInit", "Load_SNARIAD_problems"},
        {"CreateTimedSignList", "GasInit() FAILED"},
        {"LoadMission", "Load mission FAILED"},
        {"MiniMapInit", "MiniMapInit() FAILED"},
        {"InitSuperFog", "FogInit() FAILED"},
        {"MakeShipTable", "ShipInit() FAILED"},
        {"LoadMinimapFrame", "InterfaceGPInit() FAILED"},
        {"WaitLoaderIdle", "the loader thread did not finish"},
    };
    for (const auto& c : cases) {
        calls.clear();
        fail = c.step;
        // The log is emptied for each row, so a message found in it comes from this failure and
        // not from an earlier one.
        testsupport::WriteText("ReportError.log", "");
        EXPECT_FALSE(LoadGame("m.mis", false, nullptr)) << c.step;
        EXPECT_TRUE(Logged(c.message)) << c.step << ": " << Log();
        EXPECT_EQ(calls.back(), c.step) << "nothing runs after the failing step";
        // The teardown is safe after any partial load.
        EXPECT_TRUE(FreeGame());
        // The step still fails while FreeGame runs. With WaitLoaderIdle that is a step of the
        // teardown itself, and FreeGame must nevertheless return true and leave no loaded game.
        EXPECT_EQ(g_bGameLoaded, 0);
    }
    // The other two sources of a map need different arguments, a save flag or the random-map type,
    // so they stand outside the table.
    for (const auto& [source, message] : {std::pair{"LoadSavedGame", "Load game FAILED"},
                                          std::pair{"LoadRandomMap", "Load Rand map FAILED"}}) {
        fail = source;
        // Set back to 0 for the save, since the type chosen for one pass would stay for the next.
        g_GameType = std::string(source) == "LoadRandomMap" ? GAME_TYPE_RANDOM_MAP : 0;
        EXPECT_FALSE(LoadGame("x", std::string(source) == "LoadSavedGame", nullptr));
        EXPECT_TRUE(Logged(message)) << source;
    }
}

TEST_F(GameLoadTest, TeardownRunsItsStepsInOrderAndResetsTheGame)
{
    // A player other than 0, so that the move of the advisor options to row 0 can be seen.
    MyPlayer = 3;
    g_AdvisorOptions[3][5] = 42;
    g_WarAdvisorOptions[3][0] = 7;
    g_FrameCounter = 99;
    // A failing FreeAnimations must be logged but must not stop the teardown: the later steps are
    // all in the expected order, and FreeGame still returns true.
    fail = "FreeAnimations";
    ASSERT_TRUE(FreeGame());
    // WaitLoaderIdle stands in the list twice: before StopLoader, so that the loader's work is
    // done when it is stopped, and once more as the last step.
    const std::vector<std::string> order = {
        "ReleaseDigitsTexture", "FreeShipTables", "ReleaseWhiteTexture", "StopAllSounds", "WaitLoaderIdle",
        "StopLoader", "SaveGameInfo", "FreeCraters", "ShipListFree", "FreeMinimapFrame", "FreeMiniMap",
        "DestroyTimedSignList", "ShotsFree", "FreeSelection", "DoneUnitsAndHouses",
        "FreeGroups", "ClearPanelIcons", "FreeUpgrades", "FreeObjects", "FreeFogTexture", "DeleteWater",
        "FreeAnimations", "ReleaseGameTextures", "FreeHousesAndUnitsMap", "FreeUnitAndHouseTypes",
        "FreeMapResources", "FreeMessageQueue", "FreePathBuffers",
        "FreeInterfaceSlots", "CloseNetwork", "WaitLoaderIdle"};
    EXPECT_EQ(calls, order);
    EXPECT_TRUE(Logged("DeleteAnimation failed"));
    // Row 3 can be found only while MyPlayer is still 3, so the copy has to come before MyPlayer
    // returns to 0.
    EXPECT_EQ(g_AdvisorOptions[0][5], 42) << "the local player's options go back to row 0";
    EXPECT_EQ(g_WarAdvisorOptions[0][0], 7);
    EXPECT_EQ(MyPlayer, 0);
    EXPECT_EQ(g_FrameCounter, 0u);
    EXPECT_EQ(g_bTearingDown, 0);
}

TEST_F(GameLoadTest, AdvisorRowsOfANewGame)
{
    // Between games the options chosen lie in row 0; the load has to carry them to the local
    // player's row, here row 2.
    MyPlayer = 2;
    // A single option is off and the others hold 9, so a copied row differs clearly from one
    // filled with ones.
    for (int i = 0; i < ADVISOR_OPTIONS; ++i)
        g_AdvisorOptions[0][i] = static_cast<std::uint8_t>(i == 4 ? 0 : 9);
    ASSERT_TRUE(LoadGame("m.mis", false, nullptr));
    EXPECT_EQ(g_AdvisorOptions[2][4], 0);
    EXPECT_EQ(g_AdvisorOptions[2][0], 9);
    // Row 0 held 0 at this index before the load, so the 1 proves that it was refilled after its
    // values had moved to row 2.
    EXPECT_EQ(g_AdvisorOptions[0][4], 1) << "every other row starts with every option on";
    EXPECT_EQ(g_AdvisorOptions[7][19], 1);
    // Other tests in this file expect the local player to be 0, and TearDown does not reset it.
    MyPlayer = 0;
}

TEST_F(GameLoadTest, ColourIndexAboveSevenBecomesZeroAndIsWrittenBack)
{
    // Each entry carries its own index, in another range for each table, so a value shows which
    // entry it was taken from.
    for (int i = 0; i < 8; ++i) {
        g_PlayerColorsD3D[i] = 0xFF000000u + static_cast<std::uint32_t>(i);
        g_PlayerColors16[i] = static_cast<std::uint16_t>(100 + i);
        g_PlayerColorsGdi[i] = static_cast<std::uint32_t>(200 + i);
    }
    // Three players from an empty start take the indices 0 to 2, which are the rows of the setup
    // used below.
    ClearGlobalHeap();
    for (int i = 0; i < 3; ++i)
        CreateMapPlayer({}, 3);
    TGameSetup setup;
    // 9 is beyond the eight colours and must become 0; 7 is the highest that is valid.
    setup.Colour(0) = 9;
    setup.Colour(1) = 7;
    setup.Colour(2) = 0;
    ApplyPlayerColours(setup);
    EXPECT_EQ(setup.Colour(0), 0);
    EXPECT_EQ(g_PlayerColorsD3D[0], 0xFF000000u);
    // Player 1 chose colour 7, so his entry becomes 100 + 7.
    EXPECT_EQ(g_PlayerColors16[1], 107);
    EXPECT_EQ(g_PlayerColorsGdi[2], 200u) << "entries are taken from the tables as they stood";
    EXPECT_EQ(g_PlayerColorsD3D[3], 0xFF000003u) << "players beyond the count keep theirs";

    // A network load applies the record; a random map the setup screen's rows. The load frees the
    // players of before and the mission makes its own.
    g_NetMode = 3;
    setup.Colour(1) = 12;
    // The load frees the players made above, and the plain recorder would create none. The colours
    // are applied per player, so this mission has to make three.
    GameLoadServices().LoadMission = [this](const char*, TGameSetup*) {
        calls.push_back("LoadMission");
        for (int i = 0; i < 3; ++i)
            CreateMapPlayer({}, 3);
        return true;
    };
    ASSERT_TRUE(LoadGame("m.mis", false, &setup));
    // 12 is out of range as well. The 0 in the caller's own record shows that the load corrected
    // it there.
    EXPECT_EQ(setup.Colour(1), 0);
}

TEST_F(GameLoadTest, UnitProducerIsTheFirstBuildingTypeThatMakesTheUnit)
{
    // The type tables are shared by the whole program, so the counts and lists changed here are
    // put back at the end.
    const std::uint16_t savedCounts[2] = {g_NationUnitTypeCount[1], g_NationHouseTypeCount[1]};
    std::uint16_t savedLists[3][HOUSE_LIST_SIZE];
    for (int t = 0; t < 3; ++t)
        std::copy(std::begin(HouseType(1, t).m_Units), std::end(HouseType(1, t).m_Units), savedLists[t]);
    g_NationUnitTypeCount[1] = 5;
    g_NationHouseTypeCount[1] = 3;
    // Fills the list with end markers first, so entries left from the loaded types cannot follow
    // the new ones.
    auto list = [](int t, std::initializer_list<std::uint16_t> units) {
        std::fill(std::begin(HouseType(1, t).m_Units), std::end(HouseType(1, t).m_Units), HOUSE_LIST_END);
        std::copy(units.begin(), units.end(), HouseType(1, t).m_Units);
    };
    list(0, {2, HOUSE_LIST_END, 3});           // 3 lies beyond the end marker
    list(1, {0, 0, 0, 0, 0, 0, 0, 0, 2, 3});   // ten entries, no end marker
    list(2, {4, 1});
    // Unit 2 is in the lists of types 0 and 1, so the lower index wins. Unit 3 stands behind the
    // end marker of type 0 and therefore belongs to type 1, as its tenth entry. Unit 4 is made by
    // type 2 alone.
    BuildUnitProducer();
    EXPECT_EQ(g_UnitProducer[1][0], 1);
    EXPECT_EQ(g_UnitProducer[1][2], 0) << "the first type in index order";
    EXPECT_EQ(g_UnitProducer[1][3], 1) << "the marker ends a list; the tenth entry of a full one counts";
    EXPECT_EQ(g_UnitProducer[1][4], 2);
    // With type 2 emptied, units 1 and 4 lose their only producer. The second build must replace
    // the old entries, not just add to them.
    list(2, {});
    BuildUnitProducer();
    EXPECT_EQ(g_UnitProducer[1][4], UNIT_PRODUCER_NONE) << "nobody makes it";
    EXPECT_EQ(g_UnitProducer[1][1], UNIT_PRODUCER_NONE);
    for (int t = 0; t < 3; ++t)
        std::copy(std::begin(savedLists[t]), std::end(savedLists[t]), HouseType(1, t).m_Units);
    g_NationUnitTypeCount[1] = savedCounts[0];
    g_NationHouseTypeCount[1] = savedCounts[1];
}

TEST_F(GameLoadTest, HomePointsGoToPlannersWithoutATarget)
{
    // Starts without players, so the three created below have the indices 0 to 2.
    ClearGlobalHeap();
    CreateMapPlayer({}, 4); // a person's planner serves the advisors
    CreateMapPlayer({}, 3); // no buildings, no units
    CreateMapPlayer({}, 3); // target already set
    g_Strateg[2]->Planner->TargetX = 5;
    // Without buildings or units the home falls back to cell 20, 40, and the target is set to the
    // same cell.
    SetPlayersHomePoints();
    EXPECT_EQ(g_Strateg[0]->Planner->HomeX, 20);
    EXPECT_EQ(g_Strateg[1]->Planner->HomeX, 20);
    EXPECT_EQ(g_Strateg[1]->Planner->HomeY, 40);
    EXPECT_EQ(g_Strateg[1]->Planner->TargetX, 20);
    EXPECT_EQ(g_Strateg[1]->Planner->TargetY, 40);
    EXPECT_EQ(g_Strateg[2]->Planner->TargetX, 5) << "a planner with a target keeps it";
    // A planner that already has a target is passed over entirely, so its home is not filled in
    // either.
    EXPECT_EQ(g_Strateg[2]->Planner->HomeX, 0);

    // The first worker building is home; without one, the first building.
    CreateMapPlayer({}, 3);
    // Writes the building straight into the player's array. The count becomes i + 1, so a player's
    // buildings have to be placed in ascending order.
    auto place = [](int p, int i, std::uint16_t type, std::int32_t x, std::int32_t y) {
        THouse& h = g_pHouse[p][i];
        h.TypeRecord = &HouseType(0, type);
        h.HouseType = type;
        h.X = x;
        h.Y = y;
        NumHouse[p] = static_cast<std::uint16_t>(i + 1);
    };
    // The barracks has the lower index, yet the worker building must be chosen. Player 3 has only
    // a barracks, which then serves as home.
    place(1, 0, HOUSE_BARRACKS, 5, 6);
    place(1, 1, HOUSE_WORKER_BUILDING, 7, 8);
    place(3, 0, HOUSE_BARRACKS, 9, 10);
    // The first call gave this planner a target, so without this line the second call would skip
    // it.
    g_Strateg[1]->Planner->TargetX = STRATEG_AI_UNSET;
    SetPlayersHomePoints();
    EXPECT_EQ(g_Strateg[1]->Planner->HomeX, 7);
    EXPECT_EQ(g_Strateg[1]->Planner->HomeY, 8);
    EXPECT_EQ(g_Strateg[3]->Planner->HomeX, 9);
    EXPECT_EQ(g_Strateg[3]->Planner->TargetY, 10);
}

// Without buildings home is the cell of the workers' mean point, a point of the ground: on high
// ground the picker that lifts cells by their height would name a cell rows further south.
TEST(HomePoint, WorkersWithoutBuildingsMakeHomeTheFlatCellOfTheirMeanPoint)
{
    // A plain test with a world of its own, since real units and ground heights are needed and no
    // load step takes part.
    testworld::TestWorld world(40, 120);
    // Raised ground makes the two ways of turning a point into a cell differ; on flat ground the
    // wrong one could pass unnoticed.
    world.FillHeights(150);
    world.AddUnit(1, testworld::kWorker, 10, 40);
    world.AddUnit(1, testworld::kWorker, 14, 44);
    world.AddUnit(1, testworld::kRifleman, 30, 100); // not a worker: no part of the mean
    // The mean of the two workers lies at row (40 + 44) / 2 = 42. If the rifleman counted, it
    // would be near row 61.
    const testworld::TPixel a = testworld::CellCentre(10, 40);
    const testworld::TPixel b = testworld::CellCentre(14, 44);
    const plat::Point expected = PixelToFlatCell((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f);
    world.Player(1)->Planner = MakeStrategAI(1);
    SetPlayersHomePoints();
    EXPECT_EQ(world.Player(1)->Planner->HomeX, expected.x);
    EXPECT_EQ(world.Player(1)->Planner->HomeY, expected.y);
    // Checks the expected value itself, so the test does not rest on PixelToFlatCell alone.
    EXPECT_EQ(expected.y, 42);
}

TEST_F(GameLoadTest, MissionPathGivesCampaignAndMission)
{
    // The mission is the part after the last backslash and the campaign is the folder before it,
    // which needs a backslash in front as well. "Sample\\Test.mis" has just one and so yields no
    // campaign; a bare file name already fails at the mission.
    const struct {
        const char* path;
        bool ok;
        const char* campaign;
        const char* mission;
        const char* logged;
    } cases[] = {
        {"Data\\Campaigns\\Sample\\Test.mis", true, "Sample", "Test.mis", ""},
        {"Sample\\Test.mis", false, "", "", "Camp==NULL"},
        {"\\Test.mis", false, "", "", "Camp==NULL"},
        {"Test.mis", false, "", "", "Miss==NULL"},
    };
    for (const auto& c : cases) {
        testsupport::WriteText("ReportError.log", "");
        std::string campaign, mission;
        EXPECT_EQ(SplitMissionPath(c.path, campaign, mission), c.ok) << c.path;
        // The two strings are compared only after a success; on failure the logged text is what
        // counts.
        if (c.ok) {
            EXPECT_EQ(campaign, c.campaign);
            EXPECT_EQ(mission, c.mission);
        } else {
            EXPECT_TRUE(Logged(c.logged)) << c.path;
        }
    }
}

TEST_F(GameLoadTest, ExitAfterAWonMissionSavesTheProgress)
{
    // The campaign's name and the saved mission are both cut out of this path.
    g_MissionPath = "Data\\Campaigns\\Sample\\Hills.mis";
    // Result and campaign mode change together: a won campaign mission first, then a lost game
    // outside a campaign.
    for (const std::uint32_t result : {GAME_RESULT_WON, GAME_RESULT_LOST}) {
        calls.clear();
        saves.clear();
        g_GameResult = result;
        g_CampaignMode = result == GAME_RESULT_WON ? 1 : 0;
        EXPECT_TRUE(ExitToMenu());
        // The music changes before anything is freed, and the switch of the screen mode comes
        // last, when the menu to be shown has been made.
        EXPECT_EQ(calls.front(), "PlayMusic0");
        EXPECT_LT(IndexOf("OpenInterfaceArchive"), IndexOf("FreeMapResources"));
        EXPECT_EQ(calls.back(), "ChangeScreenMode0");
        EXPECT_FALSE(Called("EditorFree"));
        if (result == GAME_RESULT_WON) {
            ASSERT_EQ(saves.size(), 1u);
            EXPECT_EQ(saves[0].first, u"Anna");
            EXPECT_EQ(saves[0].second, "Hills.mis");
            // Taken from the folder in g_MissionPath, so that the campaign list can open on the
            // campaign just played.
            EXPECT_EQ(g_CampaignName, "Sample");
            EXPECT_TRUE(Called("LoadCampaignList"));
        } else {
            EXPECT_TRUE(saves.empty()) << "a lost mission saves nothing";
            EXPECT_TRUE(Called("MakeMainMenu"));
        }
    }
    // Without a player name nothing is saved; in the editor the editor is freed instead.
    calls.clear();
    saves.clear();
    g_GameResult = GAME_RESULT_WON;
    // The result is still a win, so the missing name or the editor mode must be what prevents the
    // save.
    localName.clear();
    g_bEditorMode = 1;
    ExitToMenu();
    g_bEditorMode = 0;
    EXPECT_TRUE(saves.empty());
    EXPECT_TRUE(Called("EditorFree"));
    EXPECT_FALSE(Called("FreeMapResources"));
}

TEST_F(GameLoadTest, ExitClosesANetworkThatLacksPlayers)
{
    g_NetMode = 3;
    fail = "NetCheckEnoughPlayers";
    ExitToMenu();
    // The failed check has to come before the closing it causes.
    EXPECT_LT(IndexOf("NetCheckEnoughPlayers"), IndexOf("CloseNetwork"));
    // IndexOf finds the first CloseNetwork, the one caused by the failed check. The teardown's own
    // call comes later and does not disturb the comparison.
    EXPECT_LT(IndexOf("CloseNetwork"), IndexOf("CloseGameWindows")) << "before the teardown closes it again";
    g_NetMode = 0;
}

} // namespace game_load_test
