#pragma once
// The lifetimes state lives for, and the one place each begins and ends.
//
// Every module's state lives for one lifetime: the program's run, the front end (the menus and
// what they choose, from the display's start to its end), a game (from its load to its teardown),
// or a map (the game's or the editor's, from the map's load or New map to the next one or the
// teardown). A module joins its lifetime once, at start-up (the game's wiring), with a name, a reset
// that puts its state back as a fresh lifetime finds it, and a listing of that state for the tests.
// A lifetime's begin runs the resets of its modules in the order they joined; its end runs them in
// the reverse order and ends first every inner lifetime still open (a game's end ends its map).
// Every game start, load, restart, return to the menu, the editor's New map and Load and the game's
// teardown go through these calls, never through a list of their own.
//
// The registry is touched by the main thread only (start-up, loads, teardowns).
#include <functional>
#include <string>
#include <vector>

enum class TLifetime { Program, FrontEnd, Game, Map };
constexpr int LIFETIME_COUNT = 4;

// The lifetime's name as the listing prints it ("program", "front end", "game", "map").
const char* LifetimeName(TLifetime lifetime);

struct TLifetimeModule {
    std::string name;
    TLifetime lifetime = TLifetime::Program;
    std::function<void()> reset;
    // Appends one line per piece of state, in a fixed order; values only, never addresses.
    std::function<void(std::vector<std::string>& lines)> list;
};

// A module joins its lifetime. Joining again under the same name replaces the module in place, so
// the wiring may run more than once. A module without a reset, without a name or with a lifetime out
// of range is refused, logged, false.
bool JoinLifetime(TLifetimeModule module);
// Every module of the lifetime reset, in the order they joined; the lifetime is open after it.
void BeginLifetime(TLifetime lifetime);
// The inner lifetimes still open ended first (the innermost first), then every module of this one
// reset in the reverse order of joining; the lifetime is closed after it. Ending a closed lifetime
// resets its modules all the same: a teardown after a failed start leaves nothing behind.
void EndLifetime(TLifetime lifetime);
bool LifetimeOpen(TLifetime lifetime);
// How many times the lifetime has begun since the program started (0 for one out of range), so a
// watcher can tell a new game or map from the one it saw last.
unsigned LifetimeBegins(TLifetime lifetime);
// The names of the lifetime's modules, in the order they joined.
std::vector<std::string> LifetimeModules(TLifetime lifetime);
// The state of every module of the lifetime, a "[name]" line before each module's lines.
std::string LifetimeStateListing(TLifetime lifetime);
// The registry emptied, every lifetime closed (a test that joins modules of its own).
void ForgetLifetimeModules();
