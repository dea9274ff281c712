// What the interface and the network keep of one game in the next: nothing. A network game, then a
// single game; a game whose windows chose and armed things, then the menu and a new game: the
// second game lists (and, for the simulation, checksums) as the same game started first.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "core/app_state.h"
#include "core/lifetimes.h"
#include "core/loader_thread.h"
#include "core/random_table.h"
#include "devices/cursor_state.h"
#include "game/frame_drawing.h"
#include "game/game_keys.h"
#include "game/game_load.h"
#include "game/sample_world_fixture.h"
#include "game/wiring_interface.h"
#include "net/net_client.h"
#include "net/net_game.h"
#include "test_support.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/single_player.h"
#include "ui/ingame/command_panel.h"
#include "ui/ingame/diplomacy_window.h"
#include "ui/ingame/map_mouse.h"
#include "ui/ingame/message_dialogs.h"
#include "ui/ingame/mission_window.h"
#include "ui/ingame/statistics_screen.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_objects.h"
#include "world/players/sim_checksum.h"

namespace lifetimes_interface_test {

namespace {

constexpr const char* kMission = "Data\\Campaigns\\Sample\\Hills.mis";
constexpr std::uint32_t kSeed = 4242;

struct TFirstLook {
    std::uint64_t checksum = 0;
    std::string game;
};

class LifetimesInterface : public SampleWorldTest {
protected:
    void SetUp() override
    {
        SampleWorldTest::SetUp();
        saved = GameLoadServices();
        savedMenus = MenuServices();
        savedSinglePlayer = SinglePlayerServices();
        MenuServices() = WiredMenuServices();
        SinglePlayerServices() = WiredSinglePlayerServices();
        // A load draws no frame here (its animations would move).
        GameLoadServices().RenderFrame = [] {};
        MyPlayer = 0;
    }
    void TearDown() override
    {
        if (g_bGameLoaded)
            FreeGame();
        g_NetMode = 0;
        GameLoadServices() = saved;
        MenuServices() = savedMenus;
        SinglePlayerServices() = savedSinglePlayer;
        g_Loader.WaitUntilIdleFor(10000);
        MapDeviceTest::TearDown();
    }

    static bool StartMission()
    {
        g_RandSeed = kSeed;
        return SinglePlayerServices().loadGame(kMission, TSpGameKind::Mission, "");
    }
    static TFirstLook Look() { return {SimulationChecksum(), LifetimeStateListing(TLifetime::Game)}; }
    static std::string Log() { return testsupport::ReadText(*folder / "ReportError.log"); }

    TGameLoadServices saved;
    TMenuServices savedMenus;
    TSinglePlayerServices savedSinglePlayer;
};

TEST_F(LifetimesInterface, ASingleGameAfterANetworkGameKeepsNothingOfTheNetworkGame)
{
    ASSERT_TRUE(StartMission()) << Log();
    const TFirstLook fresh = Look();
    FreeGame();

    // A network game as it ends: cycles run, a pause window open, a leaver waiting, its slot table,
    // turns granted and a hand-over asked for. Its teardown closes the network.
    ASSERT_TRUE(StartMission()) << Log();
    g_NetMode = 3;
    kadr_now = 1234;
    TNetGameState& st = NetGameState();
    st.pause = NET_PAUSE_WINDOW;
    st.pauseWindowOpen = true;
    st.pauseText = u"Anna";
    st.turnStep = 4;
    st.pendingLeaver = 1;
    st.slotCount = 2;
    st.slots[0].id = 7;
    st.slots[1].id = 9;
    st.grantStalls = 3;
    st.stillFrames = 5;
    st.sentThisCycle = 2;
    {
        std::lock_guard lock(g_csNet);
        g_NetTurnGranted = 1240;
        g_NetTurnPending = 1;
        g_MigrateInfo.reason = NET_LEFT_HAND_OVER;
        g_MigrateInfo.turn = 1240;
        g_MigrateAsked = true;
    }
    FreeGame();
    EXPECT_EQ(g_NetMode, 0);

    ASSERT_TRUE(StartMission()) << Log();
    const TFirstLook after = Look();
    EXPECT_EQ(kadr_now, 0u) << "the simulation's cycle of the network game";
    EXPECT_FALSE(NetGameState().pauseWindowOpen) << "a pause in the next network game would open no window";
    EXPECT_EQ(after.checksum, fresh.checksum);
    EXPECT_EQ(after.game, fresh.game);
}

// A network game's own start sets its side of the session before the game loads; the load keeps it.
TEST_F(LifetimesInterface, ANetworkGamesLoadKeepsWhatItsSessionsStartSet)
{
    g_NetMode = 2;
    NetGameState().slotCount = 2;
    NetGameState().turnStep = 3;
    BeginLifetime(TLifetime::Game);
    EXPECT_EQ(NetGameState().slotCount, 2);
    EXPECT_EQ(NetGameState().turnStep, 3);
    g_NetMode = 0;
    EndLifetime(TLifetime::Game);
    EXPECT_EQ(NetGameState().slotCount, 0);
    EXPECT_EQ(NetGameState().turnStep, 1);
}

TEST_F(LifetimesInterface, TheMenuAndANewGameKeepNothingTheLastGamesWindowsChoseOrArmed)
{
    ASSERT_TRUE(StartMission()) << Log();
    const TFirstLook fresh = Look();
    FreeGame();

    const struct {
        const char* what;
        std::function<void()> leave;
        std::function<bool()> kept;
    } cases[] = {
        {"a building site armed on the cursor",
         [] {
             std::lock_guard lock(g_InputLock);
             g_CursorMode = 3;
             g_PlacingHouseType = 2;
         },
         [] { return g_CursorMode != 0 || g_PlacingHouseType != -1; }},
        {"fire with gas", [] { g_bFireWithGas = 1; }, [] { return g_bFireWithGas != 0; }},
        {"a diplomacy choice", [] { g_DiplomacyChoice[2] = g_DiplomacyTheirs[2] = 1; },
         [] { return g_DiplomacyChoice[2] != 0 || g_DiplomacyTheirs[2] != 0; }},
        {"the statistics' points", [] { g_StatisticsPoints[1] = 12.5f; }, [] { return g_StatisticsPoints[1] != 0; }},
        {"the unit cycled to", [] { g_CycleIndex = 5; }, [] { return g_CycleIndex != 0; }},
        {"a network stall shown",
         [] {
             g_bNetStall = 1;
             g_NetStallFrames = 3;
         },
         [] { return g_bNetStall != 0 || g_NetStallFrames != 0; }},
    };
    ASSERT_TRUE(StartMission()) << Log();
    for (const auto& c : cases)
        c.leave();
    for (const auto& c : cases)
        ASSERT_TRUE(c.kept()) << c.what << " was not left by the game";
    MenuServices().exitToMenu();
    ASSERT_TRUE(StartMission()) << Log();
    for (const auto& c : cases)
        EXPECT_FALSE(c.kept()) << c.what << " carried into the next game";
    EXPECT_EQ(Look().game, fresh.game);
}

// A game loaded over a running one (the load window's and the quick load's way: the teardown, then
// the load) shows none of the last game's message or question windows: a message left behind
// would stand over the map with a close button that no longer closes it, and an answer to a
// question left open would act on the new game.
TEST_F(LifetimesInterface, AGameLoadedOverAnotherShowsNoneOfItsMessagesOrQuestions)
{
    ASSERT_TRUE(StartMission()) << Log();
    const int freshWindows = g_WindowCount;
    ASSERT_NE(OpenMessageWindow(), nullptr) << "the mission opens with its briefing message";

    const struct {
        const char* what;
        std::function<bool()> open;
    } cases[] = {
        {"the message shown", [] { return OpenMessageWindow() != nullptr; }},
        {"a message and one waiting behind it",
         [] {
             DrawCenteredText(u"waiting", 0);
             return MessageWindowCount() == 2;
         }},
        {"a question",
         [] {
             ShowMissionDialog(MyPlayer, 1, 0);
             return MissionDialogWindow() != nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.open());
        ASSERT_TRUE(StartMission()) << Log();
        EXPECT_EQ(g_WindowCount, freshWindows) << "no window of the last game stands";
        EXPECT_EQ(MessageWindowCount(), 1u) << "the new game's briefing alone";
        EXPECT_EQ(MissionDialogWindow(), nullptr);
    }
}

} // namespace

} // namespace lifetimes_interface_test
