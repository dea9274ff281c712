// The benchmarks stand on the game's modules as the program does: every service table is bound
// before the first benchmark runs (Google Benchmark's own main runs them, after static
// initialisation). A benchmark that wants a stand-in puts it in itself.
#include "game/wiring.h"

namespace {

[[maybe_unused]] const bool s_Wired = (WireServices(), true);

} // namespace
