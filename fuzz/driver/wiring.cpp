// Every fuzz target binds the service tables as the program does before its first input.
#include "game/wiring.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WireServices();
    return 0;
}
