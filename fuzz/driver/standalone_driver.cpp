// Runs a fuzz target without libFuzzer: every file named on the command line is replayed, then
// -runs=N (default 2000) inputs from a seeded generator are fed. -max_total_time=S bounds the time.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// Runs one target's inputs in sequence within a single process, after one initialization call that
// may itself end the program. The targets' return values are ignored, so a failure shows only as
// the process ending early.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    long runs = 2000;
    double maxSeconds = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-runs=", 6) == 0) {
            runs = std::strtol(argv[i] + 6, nullptr, 10);
        } else if (std::strncmp(argv[i], "-max_total_time=", 16) == 0) {
            maxSeconds = std::strtod(argv[i] + 16, nullptr);
        } else if (argv[i][0] != '-') {
            // A file that cannot be opened leaves the vector empty and is still run, as an input
            // of size 0.
            std::ifstream in(argv[i], std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        }
    }
    // The fixed seed gives the same inputs in the same order on each run.
    std::mt19937 gen(12345);
    const auto start = std::chrono::steady_clock::now();
    for (long r = 0; r < runs; ++r) {
        // The clock starts after the replayed files and is read only between generated inputs, so
        // one slow input can overrun the limit.
        if (maxSeconds > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > maxSeconds)
            break;
        std::vector<std::uint8_t> bytes(gen() % 4096);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(gen());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("standalone fuzz driver: done\n");
    return 0;
}
