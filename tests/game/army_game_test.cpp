// The computer players' armies on the eight-player coast map, every slot played by the computer:
// the simulation runner reports when one player's units first hurt another's (and any defeat), and
// two runs of the same game agree on everything they print.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "sample_data.h"
#include "sample_game.h"
#include "test_support.h"

namespace army_game_test {

namespace {

constexpr int kCycles = 10000;

struct TEvents {
    int firstAttack = -1;
    int firstDefeat = -1;
    std::string text;
};

TEvents ReadEvents(const std::string& text)
{
    TEvents e;
    e.text = text;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::printf("%s\n", line.c_str());
        int cycle = 0;
        int player = 0;
        if (e.firstAttack < 0 && std::sscanf(line.c_str(), "first attack at cycle %d", &cycle) == 1)
            e.firstAttack = cycle;
        if (e.firstDefeat < 0 && std::sscanf(line.c_str(), "player %d defeated at cycle %d", &player, &cycle) == 2)
            e.firstDefeat = cycle;
    }
    return e;
}

TEST(ArmyGame, ComputerPlayersFightAlikeInTwoRuns)
{
    testsupport::TempDir game;
    testsupport::TempDir copy;
    ASSERT_TRUE(testsupport::CopySampleGameFolder(game.Path()));
    ASSERT_EQ(std::system(("cp -R '" + game.Path() + "/.' '" + copy.Path() + "/'").c_str()), 0);
    // The two runs go side by side, each in its own folder. On the sample coast the first attack
    // comes within the first 10,000 cycles.
    const std::string runner = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVELA_HEADLESS=1 '" +
                               std::string(KORVELA_BINARY_DIR) + "/tools/simrun/korvela-simrun' . " +
                               "'Data\\Campaigns\\Sample\\Coast.mis' " + std::to_string(kCycles) +
                               " --seed 5 --computer 0,1,2,3,4,5,6,7 --events >events.txt 2>/dev/null";
    const std::string cmd = "(cd '" + copy.Path() + "' && " + runner + ") & (cd '" + game.Path() + "' && " + runner +
                            "); s=$?; wait $! && exit $s";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testsupport::ReadText(game / "ReportError.log");
    const TEvents a = ReadEvents(testsupport::ReadText(game / "events.txt"));
    const TEvents b = ReadEvents(testsupport::ReadText(copy / "events.txt"));
    EXPECT_GT(a.firstAttack, 0) << "no player's units hurt another player's";
    EXPECT_NE(a.text.find("trail "), std::string::npos);
    EXPECT_LE(a.firstAttack, kCycles);
    EXPECT_EQ(a.text, b.text) << "two runs of the same game went apart";
}

} // namespace

} // namespace army_game_test
