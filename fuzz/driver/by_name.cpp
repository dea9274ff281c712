// Picks the target the program was started as, then binds the service tables as the program does
// before its first input.
#include "driver/by_name.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/wiring.h"

namespace {

// Set once by LLVMFuzzerInitialize, before the first input; only the fuzzing thread reads it.
const TFuzzTarget* g_Target = nullptr;

} // namespace

const TFuzzTarget* FindFuzzTarget(const char* path)
{
    if (!path)
        return nullptr;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    for (std::size_t i = 0; i < kFuzzTargetCount; ++i)
        if (std::strcmp(kFuzzTargets[i].name, name) == 0)
            return &kFuzzTargets[i];
    return nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_Target = (argc && *argc > 0) ? FindFuzzTarget((*argv)[0]) : nullptr;
    if (!g_Target) {
        std::fprintf(stderr, "no fuzz target is named \"%s\"; start the program by a target's name:",
                     (argc && *argc > 0) ? (*argv)[0] : "");
        for (std::size_t i = 0; i < kFuzzTargetCount; ++i)
            std::fprintf(stderr, " %s", kFuzzTargets[i].name);
        std::fprintf(stderr, "\n");
        std::exit(1);
    }
    WireServices();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return g_Target->run(data, size);
}
