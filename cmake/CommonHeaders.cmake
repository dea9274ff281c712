# The standard headers nearly every source of the game includes, parsed once a target instead of
# once a file (a precompiled header): they were a third to a half of a game file's compile time.
# Class templates only: a header that adds overloads of C functions (<cmath>) stays with the files
# that include it, so no call resolves differently from a build without it.
set(KORVELA_COMMON_HEADERS <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef> <cstdint>
    <cstdio> <cstring> <deque> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional>
    <set> <span> <string> <string_view> <thread> <unordered_map> <utility> <vector>)
