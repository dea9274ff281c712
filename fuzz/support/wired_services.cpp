// Every fuzz target stands on the game's modules as the program does: the service tables are bound
// before the first input (libFuzzer and the standalone driver both start after static
// initialisation). A target that wants a stand-in puts it in itself.
#include "game/wiring.h"

namespace {

[[maybe_unused]] const bool s_Wired = (WireServices(), true);

} // namespace
