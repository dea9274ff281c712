// The tests' runner of the real programs ends a program as hung by what it reports, not by the
// time a run takes: one whose count stands still for the stall limit is ended, one that moves
// however slowly runs on, and one that ends by itself gives its own exit code.
#include "watched_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace watched_program_test {

namespace {

using namespace std::chrono_literals;
using testsupport::TProgressWatch;
using testsupport::TStallClock;
using testsupport::TWatchedProgram;

// A look: its time after the start, the count read then (-1: none written yet), and whether the
// program is still taken to move.
struct TLook {
    double at;
    long count;
    bool moves;
};

TEST(ProgressWatch, AProgramIsStalledOnlyWhenItsCountStandsStillForTheLimit)
{
    const struct {
        const char* name;
        std::vector<TLook> looks;
    } cases[] = {
        {"slow but moving, far longer than the limit in all",
         {{5, 1, true}, {14, 16, true}, {23, 32, true}, {32, 48, true}, {41, 64, true}, {50, 80, true}}},
        {"no count at all", {{5, -1, true}, {9.9, -1, true}, {10, -1, false}}},
        {"the first count late but within the limit", {{9.5, 1, true}, {19, 1, true}, {19.5, 1, false}}},
        {"stopped: the same count written again", {{2, 1, true}, {8, 16, true}, {17, 16, true}, {18, 16, false}}},
        {"looked at seldom: a change since the last look is movement, however long ago that was",
         {{1, 1, true}, {40, 2, true}, {49, 2, true}, {50, 2, false}}},
    };
    for (const auto& c : cases) {
        const TStallClock::time_point start{};
        TProgressWatch watch(10s, start);
        for (const TLook& look : c.looks) {
            const auto now = start + std::chrono::duration_cast<TStallClock::duration>(std::chrono::duration<double>(look.at));
            const std::optional<std::uint32_t> count =
                look.count < 0 ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint32_t>(look.count));
            EXPECT_EQ(watch.Look(count, now), look.moves) << c.name << ", at " << look.at << " s";
        }
    }
}

void WriteCount(const TWatchedProgram& program, unsigned count)
{
    char line[16];
    std::snprintf(line, sizeof line, "%010u\n", count);
    testsupport::WriteText(program.ProgressPath(), line);
}

TEST(WatchedProgram, AStandInThatNeverReportsIsEndedAsStalled)
{
    testsupport::TempDir dir;
    TWatchedProgram program(dir.Path(), "exec sleep 600", 300ms);
    EXPECT_EQ(program.Wait(), -1);
    EXPECT_TRUE(program.Stalled());
    EXPECT_FALSE(program.Progress().has_value());
    EXPECT_FALSE(program.Running());
}

// The count moves only when the test moves it, a look after each move: however long the steps take
// on a loaded machine, the program is seen to move, for several times the limit in all; once the
// count stands still it is ended, at the last count.
TEST(WatchedProgram, AStandInThatMovesSlowlyRunsOnAndIsEndedWhereItStopped)
{
    testsupport::TempDir dir;
    TWatchedProgram program(dir.Path(), "exec sleep 600", 300ms);
    const auto start = TStallClock::now();
    unsigned count = 0;
    while (TStallClock::now() - start < 1s) {
        count += 16;
        WriteCount(program, count);
        ASSERT_TRUE(program.Running()) << count;
        EXPECT_EQ(program.Progress(), count);
        std::this_thread::sleep_for(150ms);
    }
    EXPECT_FALSE(program.Stalled());
    EXPECT_EQ(program.Wait(), -1);
    EXPECT_TRUE(program.Stalled());
    EXPECT_EQ(program.Progress(), count);
}

TEST(WatchedProgram, AProgramThatEndsByItselfGivesItsExitCodeAndItsEnvironment)
{
    testsupport::TempDir dir;
    // The progress file lies in the folder the command runs in.
    TWatchedProgram program(dir.Path(), "test -n \"$KORVELA_TEST_PROGRESS\" && test \"$(dirname \"$KORVELA_TEST_PROGRESS\")\" = \"$PWD\" && exit 7");
    EXPECT_EQ(program.Wait(), 7);
    EXPECT_FALSE(program.Stalled());
    EXPECT_EQ(testsupport::RunWatched(dir.Path(), "exit 0"), 0);
}

} // namespace

} // namespace watched_program_test
