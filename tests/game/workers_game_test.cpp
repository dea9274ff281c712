// The economy on its own: on the hill map the simulation runner selects the first player's
// workers and places a farm by order; the workers finish it and then gather food into it, so the
// food the runner prints grows between the first cycle and the last, and the runner counts them
// fetching food at the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "game/simrun_fixture.h"

namespace workers_game_test {

namespace {

class WorkersGame : public SimRunTest {
protected:
    static std::string Run(const std::string& mission, int cycles, const std::string& options)
    {
        EXPECT_EQ(SimRun("'" + mission + "' " + std::to_string(cycles) + " --seed 5 --counts " + options, "counts.txt"), 0)
            << Read("ReportError.log");
        return Read("counts.txt");
    }
};

TEST_F(WorkersGame, WorkersFinishAFarmPlacedByOrderAndRaiseTheFood)
{
    const std::string out = Run("Data\\Campaigns\\Sample\\Hills.mis", 5000, "--build 0,15");
    std::istringstream lines(out);
    std::string line;
    double before = -1.0;
    double after = -1.0;
    int gathering = -1;
    int population = -1;
    std::string state;
    while (std::getline(lines, line)) {
        std::printf("%s\n", line.c_str());
        int p = 0;
        const std::size_t food = line.find(" food ");
        const std::size_t fetching = line.find(" gathering ");
        const std::size_t people = line.find(" population ");
        if (std::sscanf(line.c_str(), "player %d:", &p) == 1 && p == 0 && food != std::string::npos &&
            fetching != std::string::npos && people != std::string::npos) {
            std::sscanf(line.c_str() + food, " food %lf %lf", &before, &after);
            std::sscanf(line.c_str() + fetching, " gathering %d", &gathering);
            std::sscanf(line.c_str() + people, " population %d", &population);
        }
        char word[16] = {};
        unsigned index = 0;
        unsigned type = 0;
        if (std::sscanf(line.c_str(), "order 0: house %u type %u %15s", &index, &type, word) == 3)
            state = word;
    }
    EXPECT_EQ(state, "finished") << "the farm placed by order was not finished by the workers";
    ASSERT_GE(before, 0.0);
    EXPECT_GT(after, before) << "the workers gathered no food";
    // The player has only its workers, and they fetch food all the time now: most of the round is
    // spent at the field and on the way to it, only a part carrying the crop home, and the count
    // takes every part.
    ASSERT_GT(population, 0);
    EXPECT_GT(gathering, population / 2);
}

} // namespace

} // namespace workers_game_test
