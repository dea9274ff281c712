#pragma once
// Test seams of the real program, read from the environment (the README's Environment list):
// KORVELA_TEST_MISSION starts a game right after start-up, as the menus will; KORVELA_TEST_SEED
// fixes its random seed; KORVELA_TEST_HASH writes the simulation's checksum trail; KORVELA_TEST_SHOT
// writes the last presented frame as a BMP when the program ends; KORVELA_TEST_UNITS writes where
// the players' units stand when the program ends. With KORVELA_TEST_FRAMES they
// let tests run the real program into a game.
#include <cstdint>
#include <string>
#include <string_view>

// Loads the mission (or, for a path under Maps\, that map as a random map with the sample setup)
// that KORVELA_TEST_MISSION names, with the shared random table seeded from KORVELA_TEST_SEED when
// it is set; nothing without KORVELA_TEST_MISSION.
void StartTestGame();
// What the menus would set before loading the mission or map at path: the game type, the mission
// path and, for a map under Maps\, the sample setup.
void PrepareTestGame(const char* path);
// Starts the game at path the one way the program's test start and the simulation runner share: a
// saved game (".svg") as the load screen loads it, a map under Maps\ as the random-map screen
// starts it (the sample setup, then the computer players' way of war for the map), a mission as
// the mission list does. The seed is the caller's. false (logged by the load) when it failed.
bool LoadTestGame(const char* path);
// Appends the cycle's line of the checksum trail to KORVELA_TEST_HASH; nothing without it.
void WriteTestHashLine();
// KORVELA_TEST_PROGRESS=file: how far the program has got (the frames drawn; the simulation
// runner's cycles), written over the file's one line on the first and every 16th count and, with
// `last`, once more at the end, so that a test watching the program tells one that stopped from one
// that is slow. Nothing without it; a file that cannot be written is logged once.
void WriteTestProgress(std::uint32_t count, bool last = false);
// KORVELA_TEST_STATE=dir: writes the program's state as it stands into dir under `name` (letters,
// digits, '-' and '_', at most 40): name.lifetimes, the state listing of every lifetime; in a game
// name.checksum, the frame and the simulation checksum as the checksum trail writes them, and
// name.save, the uncompressed image a save of the game would hold; in the editor name.map, the
// image of the map the editor would save. Nothing without KORVELA_TEST_STATE; a bad name or a
// write that fails is logged.
void WriteTestState(const std::string& name);
bool IsTestStateName(std::string_view name);
// Before each game cycle: the first cycle of every game begun since the last one (a start, a load,
// a restart) is preceded by its state, written as "game-K" for the program's K-th game.
void WriteTestStateBeforeCycle();
// Writes the front image as a 24-bit BMP to KORVELA_TEST_SHOT; nothing without it.
void WriteTestShot();
// The front image of the display as a 24-bit bottom-up BMP file; empty without a display.
std::string FrontImageBmp();
// Writes every living unit of the players to KORVELA_TEST_UNITS, one line each: player, unique
// id, x and y in map pixels; nothing without it.
void WriteTestUnits();
// Those lines.
std::string TestUnitsText();

// KORVELA_TEST_LOOPBACK (and KORVELA_TEST_NET) keep the game's network to loopback: hosts listen on
// 127.0.0.1 and searches go to 127.255.255.255, so a test never reaches another machine. Called
// once at start-up, before any client or host exists. KORVELA_TEST_CHAT=file appends every chat
// line the program shows (lobby or game) to that file.
void ApplyTestNetSettings();
// KORVELA_TEST_NET starts a network game on loopback without the screens: a list of key=value
// items separated by commas: "host" or "join", port, name (the player's), mission (the mission
// file, the session's name), and for the host persons (people expected, the host included),
// computers (computer players it adds), step and interval (the turn); for all cycles (the program
// ends at that cycle), die (the program kills itself at that cycle, as a crashing machine would)
// and speed (the frame's pacing budget in ms). False (logged) when it is absent or malformed.
bool StartTestNetGame();
// Its work of each main-loop turn: the join, the start when the expected players are in, the end.
void TestNetGameTurn(std::uint32_t now);
// Starts the mission of the network game's start message for its slots (the front end's mission
// start).
bool StartNetMission();
