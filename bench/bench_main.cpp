// The benchmarks' main: the service tables are bound as the program binds them before anything runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_cores.h"
#include "game/wiring.h"

namespace {

// Shows the runs as the library's own display would, and moves the process to each benchmark's
// cores in between: the library tells its display when the runs begin and after each benchmark,
// and runs the next one right after.
class TPinningReporter : public benchmark::BenchmarkReporter {
public:
    TPinningReporter(std::unique_ptr<benchmark::BenchmarkReporter> display, std::vector<TBenchCoreStep> plan)
        : m_Display(std::move(display)), m_Follower(std::move(plan))
    {
    }

    bool ReportContext(const Context& context) override
    {
        const bool run = m_Display->ReportContext(context);
        if (run)
            MoveTo(m_Follower.Start());
        return run;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        m_Display->ReportRuns(runs);
        if (runs.empty())
            return;
        std::string error;
        const TBenchCores next = m_Follower.Finished(runs.front().run_name.str(), error);
        if (!error.empty())
            std::fprintf(stderr, "korvela_bench: %s: %s\n", kBenchCoresVariable, error.c_str());
        MoveTo(next);
    }

    void Finalize() override
    {
        m_Display->Finalize();
        std::string error;
        if (!m_Follower.Ended(error))
            std::fprintf(stderr, "korvela_bench: %s: %s\n", kBenchCoresVariable, error.c_str());
    }

private:
    void MoveTo(const TBenchCores& cores)
    {
        std::string error;
        if (m_Stuck || cores.empty() || PinProcessToBenchCores(cores, error))
            return;
        // The benchmarks still run, on whatever cores the process has: the error marks their figures.
        std::fprintf(stderr, "korvela_bench: %s: %s; the process stays where it is\n", kBenchCoresVariable,
                     error.c_str());
        m_Stuck = true;
    }

    std::unique_ptr<benchmark::BenchmarkReporter> m_Display;
    TBenchCoreFollower m_Follower;
    bool m_Stuck = false;
};

// The plan in the environment; empty when there is none or it is not one (said on standard error).
std::vector<TBenchCoreStep> PlanFromEnvironment()
{
    const char* text = std::getenv(kBenchCoresVariable);
    if (text == nullptr || *text == '\0')
        return {};
    std::string error;
    const TBenchCores allowed = ProcessBenchCores(error);
    std::vector<TBenchCoreStep> plan;
    if (allowed.empty() || !ParseBenchCorePlan(text, allowed, plan, error)) {
        std::fprintf(stderr, "korvela_bench: %s is not a plan of cores: %s; no benchmark is pinned\n",
                     kBenchCoresVariable, error.c_str());
        return {};
    }
    return plan;
}

} // namespace

int main(int argc, char** argv)
{
    WireServices();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::vector<TBenchCoreStep> plan = PlanFromEnvironment();
    if (plan.empty()) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        // The library's own display, as it would make it: the same format and colours.
        TPinningReporter display(std::unique_ptr<benchmark::BenchmarkReporter>(benchmark::CreateDefaultDisplayReporter()),
                                 std::move(plan));
        benchmark::RunSpecifiedBenchmarks(&display);
    }
    benchmark::Shutdown();
    return 0;
}
