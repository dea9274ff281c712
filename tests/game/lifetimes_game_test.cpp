// A game after another is the game a fresh program starts: a random map played 1,000 cycles, then
// a save of a mission loaded, restarted, or the menu and a new game; every module's state (the
// simulation's by its checksum and a save of it, every other module's by the listing of the game's
// and the map's lifetimes) equals a first load of the same game in the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "core/archive.h"
#include "core/lifetimes.h"
#include "core/loader_thread.h"
#include "core/random_table.h"
#include "game/game_load.h"
#include "game/sample_world_fixture.h"
#include "game/save_difference.h"
#include "game/save_game.h"
#include "game/test_hooks.h"
#include "game/wiring_interface.h"
#include "platform/bytes.h"
#include "test_support.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/save_load_windows.h"
#include "ui/frontend/single_player.h"
#include "world/players/game_cycle.h"
#include "world/players/sim_checksum.h"
#include "world/players/strateg.h"

namespace lifetimes_game_test {

namespace {

constexpr const char* kGameA = "Maps\\Bay.dat";
constexpr const char* kMissionB = "Data\\Campaigns\\Sample\\Hills.mis";
constexpr const char* kSaveB = "Save\\B.svg";
constexpr std::uint32_t kSeed = 4242;

// What a game is, seen from outside: the simulation (its checksum, a save of it) and every other
// module (the listings of the game's and the map's lifetimes).
struct TSnapshot {
    std::uint64_t checksum = 0;
    std::vector<std::uint8_t> save;
    std::string game;
    std::string map;
};

class LifetimesGame : public SampleWorldTest {
protected:
    // The save of mission B is made by the simulation runner, in a program of its own, so that the
    // first load of it in this program is a fresh program's.
    static void SetUpTestSuite()
    {
        CopySampleFolder();
        if (!written)
            return;
        std::filesystem::create_directories(*folder / "Save");
        const std::string cmd = "cd '" + folder->Path() +
                                "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVELA_HEADLESS=1 '" +
                                std::string(KORVELA_BINARY_DIR) + "/tools/simrun/korvela-simrun' . '" + kMissionB +
                                "' 120 --seed 7 --save-at 100 '" + kSaveB + "' >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        written = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    void SetUp() override
    {
        SampleWorldTest::SetUp();
        saved = GameLoadServices();
        savedMenus = MenuServices();
        savedSinglePlayer = SinglePlayerServices();
        savedSaveLoad = SaveLoadServices();
        // The screens' ways into a game, as the program binds them.
        MenuServices() = WiredMenuServices();
        SinglePlayerServices() = WiredSinglePlayerServices();
        SaveLoadServices() = WiredSaveLoadServices();
        // As the runner does: a load draws no frame (its animations would move).
        GameLoadServices().RenderFrame = [] {};
        MyPlayer = 0;
    }
    void TearDown() override
    {
        if (g_bGameLoaded)
            FreeGame();
        GameLoadServices() = saved;
        MenuServices() = savedMenus;
        SinglePlayerServices() = savedSinglePlayer;
        SaveLoadServices() = savedSaveLoad;
        g_Loader.WaitUntilIdleFor(10000);
        MapDeviceTest::TearDown();
    }

    static TSnapshot Take()
    {
        TSnapshot s;
        s.checksum = SimulationChecksum();
        s.game = LifetimeStateListing(TLifetime::Game);
        s.map = LifetimeStateListing(TLifetime::Map);
        EXPECT_TRUE(SaveGameData("Save\\snapshot.svg"));
        std::uint32_t size = 0;
        if (std::uint8_t* bytes = LoadCompressedFile("Save\\snapshot.svg", &size)) {
            s.save.assign(bytes, bytes + size);
            FreeCompressedFile(bytes);
        }
        return s;
    }
    static void Expect(const TSnapshot& fresh, const TSnapshot& after, const char* how)
    {
        EXPECT_EQ(after.game, fresh.game) << how;
        EXPECT_EQ(after.map, fresh.map) << how;
        EXPECT_EQ(after.checksum, fresh.checksum) << how;
        ASSERT_FALSE(fresh.save.empty()) << how;
        EXPECT_EQ(FirstSaveDifference(fresh.save, after.save), "") << how;
    }

    // The random map played for 1,000 cycles, every player a computer one, as a long game leaves
    // the program.
    static void PlayGameA()
    {
        g_RandSeed = 99;
        ASSERT_TRUE(LoadTestGame(kGameA)) << Log();
        for (int p = 0; p < g_wNumPlayer; ++p)
            if (g_Strateg[p] != nullptr)
                g_Strateg[p]->Kind = PLAYER_KIND_COMPUTER;
        for (int c = 0; c < 1000; ++c)
            NetworkFrame();
        ASSERT_GE(g_FrameCounter, 1000u);
    }
    // Each way into game B, as the screens take it.
    static bool LoadSaveB()
    {
        g_RandSeed = kSeed;
        return SaveLoadServices().loadSave(kSaveB);
    }
    static bool StartMissionB()
    {
        g_RandSeed = kSeed;
        return SinglePlayerServices().loadGame(kMissionB, TSpGameKind::Mission, "");
    }

    static std::string Log() { return testsupport::ReadText(*folder / "ReportError.log"); }

    TGameLoadServices saved;
    TMenuServices savedMenus;
    TSinglePlayerServices savedSinglePlayer;
    TSaveLoadServices savedSaveLoad;
};

} // namespace

TEST_F(LifetimesGame, ASaveLoadedAfterAPlayedGameIsTheSaveLoadedFirst)
{
    ASSERT_TRUE(LoadSaveB()) << Log();
    const TSnapshot fresh = Take();
    FreeGame();
    PlayGameA();
    ASSERT_TRUE(LoadSaveB()) << Log();
    Expect(fresh, Take(), "a save loaded over a played game");
}

// Restart after a load starts the save's mission afresh; the menu after a game, then a new game,
// starts it as the first start did.
TEST_F(LifetimesGame, ARestartOrTheMenuAfterAPlayedGameStartsTheMissionAsItsFirstStart)
{
    ASSERT_TRUE(StartMissionB()) << Log();
    const TSnapshot fresh = Take();
    FreeGame();
    const struct {
        const char* how;
        std::function<bool()> reach;
    } cases[] = {
        {"restart after a load",
         [] {
             if (!LoadSaveB())
                 return false;
             const std::string path = MenuServices().currentMissionPath();
             if (path != kMissionB || MenuServices().isRandomMapGame())
                 return false;
             MenuServices().freeGame();
             g_RandSeed = kSeed;
             return MenuServices().loadGame(path);
         }},
        {"back to the menu, then a new game",
         [] {
             MenuServices().exitToMenu();
             return StartMissionB();
         }},
    };
    for (const auto& c : cases) {
        PlayGameA();
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(c.reach()) << c.how << ": " << Log();
        Expect(fresh, Take(), c.how);
        FreeGame();
    }
}

} // namespace lifetimes_game_test
