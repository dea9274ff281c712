// The benchmarks' main: the service tables are bound as the program binds them before anything runs.
#include <benchmark/benchmark.h>

#include "game/wiring.h"

int main(int argc, char** argv)
{
    WireServices();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
