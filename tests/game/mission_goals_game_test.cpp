// A sample mission's goals played to their end: by the simulation runner (the timed goal of the
// hill country decides the game, alike in two runs), and by the real program, whose shots show
// the briefing at the start, the mission window with its log, and the victory's text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "core/game_folder_fixture.h"
#include "ui/ingame/mission_goals.h"
#include "sample_data.h"
#include "sample_game.h"
#include "simrun_fixture.h"
#include "test_support.h"

namespace mission_goals_game_test {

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
    int Run(const std::string& script, int frames, const std::string& shot, const char* mission = kHills,
            const std::string& extraEnv = "")
    {
        testsupport::WriteText(dir / "input.txt", script);
        std::ostringstream env;
        env << extraEnv << "KORVELA_TEST_MISSION=" << mission << " KORVELA_TEST_SEED=3 KORVELA_TEST_FRAMES=" << frames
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

TEST_F(GoalsProgram, ADefeatPlayedByTheRunnerEndsOnTheStatisticsScreenInTheProgram)
{
    // This folder's hill country is lost when the time runs out: its hold goal carries the defeat
    // flag instead of the victory, with a text of its own.
    const std::filesystem::path hills = dir / "Data/Campaigns/Sample/Hills.mis";
    std::string bytes = testsupport::ReadText(hills.string());
    constexpr std::size_t kFirstGoal = 3336;
    ASSERT_GT(bytes.size(), kFirstGoal + GOAL_RECORD_SIZE);
    TGoalRecord hold(reinterpret_cast<std::uint8_t*>(bytes.data() + kFirstGoal));
    ASSERT_EQ(hold.U8(GOAL_VICTORY), 1);
    hold.SetU8(GOAL_VICTORY, 0);
    hold.SetU8(GOAL_DEFEAT, 1);
    hold.SetText(GOAL_REACHED_TEXT, u"The relief column never came. The hills are lost.");
    testsupport::WriteText(hills.string(), bytes);

    // The runner plays the first 150 cycles, both sides by the computer, and saves.
    const std::string cmd = "cd '" + dir.Path() + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVELA_HEADLESS=1 '" +
                            std::string(KORVELA_BINARY_DIR) + "/tools/simrun/korvela-simrun' . " + kHills +
                            " 150 --computer 0,1 --save-at 150 'Save\\Defeat.svg' >runner.txt 2>/dev/null";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testsupport::ReadText(dir / "runner.txt");
    ASSERT_NE(testsupport::ReadText(dir / "runner.txt").find("saved"), std::string::npos);
    ASSERT_TRUE(std::filesystem::exists(dir / "Save/Defeat.svg"));

    // The program loads the save (its goals' start texts come again: Enter closes the briefing)
    // and plays on from the cycle after the save to the time-out: the defeat's text, and after it
    // the statistics screen.
    ASSERT_EQ(Run("5 key Return\n", 150, "defeat.bmp", "'Save\\Defeat.svg'", "KORVELA_TEST_HASH=loaded.txt "), 0)
        << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    EXPECT_EQ(testsupport::ReadText(dir / "loaded.txt").rfind("151 ", 0), 0u) << "the runner's game goes on";
    ASSERT_EQ(Run("5 key Return\n160 key Return\n", 180, "statistics-defeat.bmp", "'Save\\Defeat.svg'"), 0) << Log();
    EXPECT_TRUE(std::filesystem::exists(dir / "statistics-defeat.bmp"));
}

} // namespace

} // namespace mission_goals_game_test
