/*
 * Checks the parsing of core lists and benchmark plans, the follower that walks a plan as
 * benchmarks finish, and the pinning of a running process. The follower answers a finished
 * benchmark's name with the cores to move to, an empty list meaning no move. The first four tests
 * work on literal core numbers, while the last changes the affinity of the test process itself and
 * then sets the whole set again.
 */
#include "bench_cores.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

namespace bench_cores_test {

TEST(BenchCores, ListsAreReadAsTasksetWritesThem)
{
    struct Case {
        const char* text;
        TBenchCores cores;
    };
    // Expected lists are ascending without repeats, whatever the order written: "0-1,8,3-3" gives
    // 0, 1, 3, 8, where 3-3 is a range of one.
    const Case good[] = {
        {"6", {6}},
        {"6,7", {6, 7}},
        {"4-7", {4, 5, 6, 7}},
        {"7,6,6", {6, 7}},
        {"0-1,8,3-3", {0, 1, 3, 8}},
        {"1023", {1023}},
    };
    for (const Case& c : good) {
        // Starts with a core no case lists, so a value left over in the output would break the
        // comparison.
        TBenchCores cores{99};
        std::string error;
        EXPECT_TRUE(ParseBenchCores(c.text, cores, error)) << c.text << ": " << error;
        EXPECT_EQ(cores, c.cores) << c.text;
    }
    // An empty item, a sign, a space or a hex prefix refuses the whole list, as do a descending
    // range like 7-6 and 1024, one past the highest number accepted above.
    for (const char* text : {"", ",", "6,", ",6", "6,,7", "a", "6a", "-1", "6-", "-6", "7-6", "6-7-8", " 6", "6 ",
                             "+6", "1024", "99999999999999999999", "0x6"}) {
        TBenchCores cores;
        std::string error;
        EXPECT_FALSE(ParseBenchCores(text, cores, error)) << '"' << text << '"';
        EXPECT_NE(error.find('"' + std::string(text) + '"'), std::string::npos) << error;
    }
}

TEST(BenchCores, APlanNamesEveryBenchmarkWithItsCoresInOrder)
{
    const TBenchCores allowed{6, 7};
    std::vector<TBenchCoreStep> plan;
    std::string error;
    ASSERT_TRUE(ParseBenchCorePlan("BM_A@6;BM_B/0/4/real_time@6,7;BM_C/threads:2@6-7;BM_D@home@7", allowed, plan,
                                   error))
        << error;
    ASSERT_EQ(plan.size(), 4u);
    EXPECT_EQ(plan[0].name, "BM_A");
    EXPECT_EQ(plan[0].cores, (TBenchCores{6}));
    EXPECT_EQ(plan[1].name, "BM_B/0/4/real_time");
    EXPECT_EQ(plan[1].cores, (TBenchCores{6, 7}));
    EXPECT_EQ(plan[2].name, "BM_C/threads:2");
    EXPECT_EQ(plan[2].cores, (TBenchCores{6, 7}));
    // The cores follow the name's last '@'.
    EXPECT_EQ(plan[3].name, "BM_D@home");
    EXPECT_EQ(plan[3].cores, (TBenchCores{7}));

    struct Bad {
        const char* text;
        const char* said;
    };
    const Bad bad[] = {
        {"", "entry 1"},
        {"BM_A", "entry 1 \"BM_A\""},
        {"@6", "entry 1 \"@6\""},
        {"BM_A@6;", "entry 2"},
        {"BM_A@6;;BM_B@7", "entry 2"},
        {"BM_A@6;BM_B@", "BM_B's cores"},
        {"BM_A@6;BM_B@6,x", "BM_B's cores"},
        // A core the process may not use would fail half-way through the run.
        {"BM_A@6;BM_B@5-7", "BM_B's core 5 is not one of this process's cores 6,7"},
    };
    for (const Bad& b : bad) {
        // A filled plan goes in, so the empty check below proves that a failed parse clears it,
        // including entries read before the bad one.
        plan.assign(1, TBenchCoreStep{"left over", {6}});
        error.clear();
        EXPECT_FALSE(ParseBenchCorePlan(b.text, allowed, plan, error)) << b.text;
        EXPECT_TRUE(plan.empty()) << b.text;
        EXPECT_NE(error.find(b.said), std::string::npos) << b.text << ": " << error;
    }
}

TEST(BenchCores, TheFollowerMovesToEachNextBenchmarksCoresAndOnlyWhenTheyChange)
{
    TBenchCoreFollower follower({{"BM_A", {6}}, {"BM_B", {6, 7}}, {"BM_C", {6}}, {"BM_D", {6}}, {"BM_E", {7}}});
    std::string error;
    EXPECT_EQ(follower.Start(), (TBenchCores{6}));
    EXPECT_EQ(follower.Finished("BM_A", error), (TBenchCores{6, 7}));
    EXPECT_EQ(follower.Finished("BM_B", error), (TBenchCores{6}));
    // Its aggregates, reported after its repetitions: still the same benchmark.
    EXPECT_EQ(follower.Finished("BM_B", error), TBenchCores{});
    // BM_C and BM_D share core 6, so finishing BM_C asks for no move; finishing BM_D then leads to
    // 7.
    EXPECT_EQ(follower.Finished("BM_C", error), TBenchCores{});
    EXPECT_EQ(follower.Finished("BM_D", error), (TBenchCores{7}));
    EXPECT_EQ(follower.Finished("BM_E", error), TBenchCores{});
    EXPECT_TRUE(follower.Ended(error));
    EXPECT_EQ(error, "");
}

TEST(BenchCores, ARunOffThePlanGoesToEveryCoreOfItOnceWithAnError)
{
    TBenchCoreFollower follower({{"BM_A", {6}}, {"BM_B", {7}}, {"BM_C", {5}}});
    std::string error;
    EXPECT_EQ(follower.Start(), (TBenchCores{6}));
    EXPECT_EQ(follower.Finished("BM_A", error), (TBenchCores{7}));
    // The answer joins the cores of the whole plan, 6, 7 and 5 in ascending order, counting BM_C,
    // which has not had its turn.
    EXPECT_EQ(follower.Finished("BM_X", error), (TBenchCores{5, 6, 7}));
    EXPECT_NE(error.find("BM_X ran where the plan has BM_B"), std::string::npos) << error;
    // Lost is lost: a name that happens to be on the plan later does not bring it back.
    error.clear();
    EXPECT_EQ(follower.Finished("BM_C", error), TBenchCores{});
    EXPECT_EQ(error, "");

    // One more benchmark than the plan holds.
    TBenchCoreFollower shortPlan({{"BM_A", {6}}, {"BM_B", {7}}});
    shortPlan.Start();
    shortPlan.Finished("BM_A", error);
    shortPlan.Finished("BM_B", error);
    // Relies on error having been cleared above: the calls since then must have reported nothing.
    EXPECT_EQ(error, "");
    EXPECT_EQ(shortPlan.Finished("BM_C", error), (TBenchCores{6, 7}));
    EXPECT_NE(error.find("BM_C ran where the plan has no more benchmarks"), std::string::npos) << error;

    // Fewer: the plan was made for another filter.
    TBenchCoreFollower longPlan({{"BM_A", {6}}, {"BM_B", {7}}, {"BM_C", {6}}});
    longPlan.Start();
    error.clear();
    longPlan.Finished("BM_A", error);
    // BM_B is the next one due and BM_C the 1 after it, so the message counts from the first
    // benchmark not finished.
    EXPECT_FALSE(longPlan.Ended(error));
    EXPECT_NE(error.find("the plan's BM_B and 1 after it did not run"), std::string::npos) << error;
}

TEST(BenchCores, PinningMovesAThreadStartedBeforeAsWellAsTheCaller)
{
    std::string error;
    const TBenchCores before = ProcessBenchCores(error);
    ASSERT_FALSE(before.empty()) << error;
    if (before.size() < 2)
        GTEST_SKIP() << "one core only: a move would not show";

    std::mutex lock;
    std::condition_variable changed;
    // Zero until the worker has stored its thread id; lock guards this and stop, and changed
    // signals both.
    pid_t workerId = 0;
    bool stop = false;
    std::thread worker([&] {
        std::unique_lock hold(lock);
        workerId = gettid();
        changed.notify_all();
        changed.wait(hold, [&] { return stop; });
    });
    {
        std::unique_lock hold(lock);
        changed.wait(hold, [&] { return workerId != 0; });
    }

    const TBenchCores one{before.back()};
    EXPECT_TRUE(PinProcessToBenchCores(one, error)) << error;
    EXPECT_EQ(ProcessBenchCores(error), one);
    cpu_set_t set;
    CPU_ZERO(&set);
    // Linux keeps affinity per thread, so the worker's mask is read by its own id; the caller's
    // mask alone would not show that an already running thread moved.
    ASSERT_EQ(sched_getaffinity(workerId, sizeof(set), &set), 0);
    EXPECT_EQ(CPU_COUNT(&set), 1);
    EXPECT_TRUE(CPU_ISSET(one.front(), &set));

    // And back to the whole set, as a benchmark with threads of its own takes it.
    EXPECT_TRUE(PinProcessToBenchCores(before, error)) << error;
    EXPECT_EQ(ProcessBenchCores(error), before);
    ASSERT_EQ(sched_getaffinity(workerId, sizeof(set), &set), 0);
    EXPECT_EQ(CPU_COUNT(&set), static_cast<int>(before.size()));

    {
        // Set under the lock so that the worker cannot test it, miss the notification and then
        // sleep for good.
        std::lock_guard hold(lock);
        stop = true;
    }
    changed.notify_all();
    worker.join();
}

} // namespace bench_cores_test
