// The simulation is a pure function of the game folder, the mission, the seed and the orders: two
// processes of the simulation runner print the same checksum trail, and the real program, which
// draws and paces its frames, writes the same trail with KORVELA_TEST_HASH.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "game/simrun_fixture.h"

namespace determinism_test {

namespace {

constexpr const char* kMission = "Data\\Campaigns\\Sample\\Coast.mis";

class Determinism : public SimRunTest {
protected:
    // A command run in the game folder with the dummy drivers; its exit status.
    static int Shell(const std::string& command)
    {
        const std::string cmd = "cd '" + game->Path() + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVELA_HEADLESS=1 " + command;
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The runner's trail of a number of cycles into a file of the game folder.
    static int Trail(const std::string& out, int cycles, const std::string& options)
    {
        return SimRun("'" + std::string(kMission) + "' " + std::to_string(cycles) + " " + options, out);
    }
    static std::size_t Lines(const std::string& text)
    {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }

};

TEST_F(Determinism, TwoRunnerProcessesPrintTheSameTrail)
{
    const std::string options = "--seed 7 --computer 0,1,2,3,4,5,6,7";
    ASSERT_EQ(Trail("a.txt", 2000, options), 0) << Read("ReportError.log");
    ASSERT_EQ(Trail("b.txt", 2000, options), 0);
    const std::string a = Read("a.txt");
    EXPECT_EQ(Lines(a), 2000u);
    EXPECT_EQ(a.substr(0, 2), "1 ");
    EXPECT_EQ(a, Read("b.txt"));
    // Another seed is another game.
    ASSERT_EQ(Trail("c.txt", 20, "--seed 8 --computer 0,1,2,3,4,5,6,7"), 0);
    EXPECT_NE(a.substr(0, Read("c.txt").size()), Read("c.txt"));
}

// A save is a function of the game: two processes that play one game and save it at one cycle
// write the same bytes, however long each took (the statistics' first snapshot is at cycle 10, the
// second at 1,010).
TEST_F(Determinism, TwoProcessesSavingOneGameAtOneCycleWriteOneFile)
{
    std::filesystem::create_directories(*game / "Save");
    const std::string options = "--seed 7 --computer 0,1,2,3,4,5,6,7 --every 100 --save-at 1100 ";
    ASSERT_EQ(Trail("a.txt", 1100, options + "'Save\\one.svg'"), 0) << Read("ReportError.log");
    ASSERT_EQ(Trail("b.txt", 1100, options + "'Save\\two.svg'"), 0);
    const std::string one = Read("Save/one.svg");
    ASSERT_FALSE(one.empty());
    EXPECT_TRUE(one == Read("Save/two.svg")) << "the two saves differ";
}

TEST_F(Determinism, TheDrawnGameWritesTheRunnersTrail)
{
    ASSERT_EQ(Trail("runner.txt", 200, "--seed 11"), 0);
    const std::string env = std::string("KORVELA_TEST_MISSION='") + kMission +
                            "' KORVELA_TEST_FRAMES=150 KORVELA_TEST_SEED=11 KORVELA_TEST_HASH=drawn.txt XDG_RUNTIME_DIR='" +
                            game->Path() + "'";
    ASSERT_EQ(Shell(env + " '" + std::string(KORVELA_BINARY_DIR) + "/korvela' +video 0 >/dev/null 2>&1"), 0);
    const std::string drawn = Read("drawn.txt");
    ASSERT_GT(Lines(drawn), 50u) << "the program ran its cycles";
    EXPECT_EQ(drawn, Read("runner.txt").substr(0, drawn.size()));
}

// A map starts in the program as in the runner (the sample setup, the computer players' way of war
// for the map): the drawn game's trail is the runner's from its first cycle on every sample map.
TEST_F(Determinism, OnEverySampleMapTheDrawnGameWritesTheRunnersTrail)
{
    // NewMap.dat, the editor's blank map, holds no players: there is no game on it.
    for (const char* map : {"Test.dat", "Hills.dat", "Coast.dat", "Fields.dat", "Battle.map"}) {
        SCOPED_TRACE(map);
        const std::string path = std::string("Maps\\") + map;
        ASSERT_EQ(SimRun("'" + path + "' 120 --seed 13", "runner.txt"), 0) << Read("ReportError.log");
        const std::string env = "KORVELA_TEST_MISSION='" + path +
                                "' KORVELA_TEST_FRAMES=100 KORVELA_TEST_SEED=13 KORVELA_TEST_HASH=drawn.txt XDG_RUNTIME_DIR='" +
                                game->Path() + "'";
        ASSERT_EQ(Shell(env + " '" + std::string(KORVELA_BINARY_DIR) + "/korvela' +video 0 >/dev/null 2>&1"), 0);
        const std::string drawn = Read("drawn.txt");
        ASSERT_GT(Lines(drawn), 20u) << "the program ran its cycles";
        EXPECT_EQ(drawn, Read("runner.txt").substr(0, drawn.size()));
    }
}

// Every machine of a network game has its own player; the game must not know which. The mission
// with every slot a computer player, run with each of the eight as the machine's own, is one game.
TEST_F(Determinism, EveryPlayerAsTheLocalOneGivesOneTrail)
{
    const std::string options = "--seed 3 --computer 0,1,2,3,4,5,6,7";
    ASSERT_EQ(Trail("local0.txt", 200, options), 0) << Read("ReportError.log");
    const std::string first = Read("local0.txt");
    ASSERT_EQ(Lines(first), 200u);
    for (int local = 1; local < 8; ++local) {
        const std::string out = "local" + std::to_string(local) + ".txt";
        ASSERT_EQ(Trail(out, 200, options + " --local " + std::to_string(local)), 0) << local;
        EXPECT_EQ(Read(out), first) << "player " << local << " as the local one";
    }
}

// A random map is made from the seed the game is given: two processes with one seed play one game
// on every sample map, and another seed is another game.
TEST_F(Determinism, EverySampleMapIsOneGameForOneSeed)
{
    for (const char* map : {"Test.dat", "Hills.dat", "Coast.dat", "Fields.dat", "Battle.map", "NewMap.dat"}) {
        SCOPED_TRACE(map);
        const std::string path = std::string("'Maps\\") + map + "' 60 --computer 0,1,2,3,4,5,6,7 ";
        ASSERT_EQ(SimRun(path + "--seed 21", "a.txt"), 0) << Read("ReportError.log");
        ASSERT_EQ(SimRun(path + "--seed 21", "b.txt"), 0);
        ASSERT_EQ(SimRun(path + "--seed 22", "c.txt"), 0);
        const std::string a = Read("a.txt");
        EXPECT_EQ(Lines(a), 60u);
        EXPECT_EQ(a, Read("b.txt"));
        EXPECT_NE(a, Read("c.txt"));
    }
}

} // namespace

} // namespace determinism_test
