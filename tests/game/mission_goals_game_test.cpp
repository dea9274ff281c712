// A sample mission's goals played to their end: by the simulation runner (the timed goal of the
// hill country decides the game, alike in two runs), and by the real program, whose shots show
// the briefing at the start, the mission window with its log, and the victory's text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/game_folder_fixture.h"
#include "sample_data.h"
#include "sample_game.h"
#include "simrun_fixture.h"
#include "test_support.h"

namespace {

constexpr const char* kHills = "'Data\\Campaigns\\Sample\\Hills.mis'";

TEST_F(SimRunTest, TheTimedGoalOfTheHillsDecidesTheGameAlikeInTwoRuns)
{
    // Four test periods of 50 frames count the goal down; the fifth runs its time out: a victory.
    ASSERT_EQ(SimRun(std::string(kHills) + " 400 --computer 0,1 --goals", "goals_a.txt"), 0);
    ASSERT_EQ(SimRun(std::string(kHills) + " 400 --computer 0,1 --goals", "goals_b.txt"), 0);
    const std::string a = Read("goals_a.txt");
    EXPECT_EQ(a, Read("goals_b.txt"));
    EXPECT_EQ(a.rfind("result 1 at frame ", 0), 0u) << a;
    EXPECT_NE(a.find("player 0 stage 1 goals 4 done"), std::string::npos) << a;
    // Too short a game leaves it undecided.
    ASSERT_EQ(SimRun(std::string(kHills) + " 120 --computer 0,1 --goals", "goals_c.txt"), 0);
    EXPECT_EQ(Read("goals_c.txt").rfind("result undecided", 0), 0u) << Read("goals_c.txt");
}

class GoalsProgram : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_TRUE(testsupport::CopySampleGameFolder(dir.Path()));
    }
    int Run(const std::string& script, int frames, const std::string& shot)
    {
        testsupport::WriteText(dir / "input.txt", script);
        std::ostringstream env;
        env << "KORVELA_TEST_MISSION=" << kHills << " KORVELA_TEST_SEED=3 KORVELA_TEST_FRAMES=" << frames
            << " KORVELA_TEST_INPUT=input.txt KORVELA_TEST_SHOT=" << shot;
        const int status = testsupport::RunGameProgram(dir.Path(), env.str());
        if (const char* keep = std::getenv("KORVELA_KEEP_SHOTS"); keep != nullptr && std::filesystem::exists(dir / shot))
            std::filesystem::copy_file(dir / shot, std::filesystem::path(keep) / shot,
                                       std::filesystem::copy_options::overwrite_existing);
        return status;
    }
};

TEST_F(GoalsProgram, TheBriefingTheMissionWindowTheQuickLoadQuestionAndTheVictory)
{
    // The briefing stands at the start, the game paused behind it.
    ASSERT_EQ(Run("1 move 600 700\n", 12, "briefing.bmp"), 0) << Log();
    EXPECT_TRUE(std::filesystem::exists(dir / "briefing.bmp"));
    // Enter closes it; F1 opens the mission window with the briefing in its log.
    ASSERT_EQ(Run("5 key Return\n15 key F1\n", 30, "mission.bmp"), 0) << Log();
    EXPECT_TRUE(std::filesystem::exists(dir / "mission.bmp"));
    // F6 asks before the quick load replaces the game.
    ASSERT_EQ(Run("5 key Return\n15 key F6\n", 25, "confirm.bmp"), 0) << Log();
    EXPECT_TRUE(std::filesystem::exists(dir / "confirm.bmp"));
    // F6 asks first; No (the box stands centred, its No button at (230, 187), 160 x 44) keeps the
    // game, which runs on to the goal's time-out: the victory's text.
    ASSERT_EQ(Run("5 key Return\n15 key F6\n30 move 612 468\n32 press left\n34 release left\n", 420, "victory.bmp"), 0)
        << Log();
    EXPECT_TRUE(std::filesystem::exists(dir / "victory.bmp"));
    EXPECT_EQ(Log().find("Load game FAILED"), std::string::npos) << Log();
    // The victory ends the game: Enter closes its message and the statistics screen follows.
    ASSERT_EQ(Run("5 key Return\n15 key F6\n30 move 612 468\n32 press left\n34 release left\n430 key Return\n",
                  450, "statistics.bmp"),
              0)
        << Log();
    EXPECT_TRUE(std::filesystem::exists(dir / "statistics.bmp"));
}

} // namespace
