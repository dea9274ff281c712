#pragma once
// The cores each benchmark of a whole run runs on, in the order the program runs them.
//
// A core of a shared virtual machine runs at half speed for stretches of seconds to minutes. A
// benchmark run alone is pinned to one core (or, with threads of its own, to the whole set); a
// single-threaded benchmark of a whole run left free to move between the cores would move to the
// fast one, and its figure would not be comparable. So whoever starts the program may give it a
// plan in KORVELA_BENCH_CORES: every benchmark it will run, in order, with its cores,
//
//     BM_TextLine100@6;BM_RenderFrame/0/4/real_time@6,7;BM_MouseBatch64@6
//
// entries split by ';', a name and its cores split by the name's last '@', the cores a list of
// numbers and ranges as taskset takes them ("6", "6,7", "4-7"). Each benchmark's whole process
// (every thread of it) is moved to its cores before it starts. No plan, no pinning.
#include <string>
#include <string_view>
#include <vector>

// Core numbers, ascending, each once.
using TBenchCores = std::vector<int>;

struct TBenchCoreStep {
    std::string name;
    TBenchCores cores;
};

// The environment variable that holds a plan.
inline constexpr const char* kBenchCoresVariable = "KORVELA_BENCH_CORES";

// Parses a core list ("6", "6,7", "0-3,8"); false with the reason when it is not one.
bool ParseBenchCores(std::string_view text, TBenchCores& cores, std::string& error);

// Parses a plan. Every core must be one of `allowed` (the process's own): a core the process may
// not use would fail in the middle of the run. False with the reason, and an empty plan, when the
// text is not a plan of those cores.
bool ParseBenchCorePlan(std::string_view text, const TBenchCores& allowed, std::vector<TBenchCoreStep>& plan,
                        std::string& error);

// Follows a plan as the benchmarks finish. Each answer is the cores to move to now, or empty
// when the process stays where it is (the next benchmark's cores are the last one's, or the plan
// has ended).
class TBenchCoreFollower {
public:
    explicit TBenchCoreFollower(std::vector<TBenchCoreStep> plan);

    // Before the first benchmark.
    TBenchCores Start();
    // After a benchmark finished and was reported (a benchmark may be reported twice in a row:
    // its repetitions, then their aggregates). A name the plan does not have next means the plan
    // is not this run's: the error says so once, and the process moves to every core of the plan
    // and stays there, as a run without a plan would be.
    TBenchCores Finished(std::string_view name, std::string& error);
    // After the last benchmark: false, with the error, when the plan holds benchmarks that did not
    // run (a plan for another filter).
    bool Ended(std::string& error) const;

private:
    TBenchCores MoveTo(const TBenchCores& cores);

    std::vector<TBenchCoreStep> m_Plan;
    TBenchCores m_All;
    TBenchCores m_Current;
    std::size_t m_Next = 0;
    std::string m_Last;
    bool m_Lost = false;
};

// This process's cores (its affinity); empty with the reason when the system does not say.
TBenchCores ProcessBenchCores(std::string& error);

// Moves every thread of this process to `cores`, the calling thread first so that a thread it
// starts meanwhile inherits them. False with the reason when the system refuses.
bool PinProcessToBenchCores(const TBenchCores& cores, std::string& error);

// Comma-separated, as the plan and taskset write them.
std::string BenchCoresText(const TBenchCores& cores);
