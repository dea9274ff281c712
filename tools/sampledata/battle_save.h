#pragma once
// The sample battle that save-game tests and the save fuzz target start from: the eight players of
// the sample coast mission a few cycles in, with everything a save carries in it -- formation
// groups with members, slots and paths, a forming and an order deferred past the cycle's group
// budget, shells in flight, delayed hits, craters of every kind of set, trench pieces -- so that a
// save of it reaches every block the loader binds.
#include <cstdint>
#include <vector>

class TUnit;

namespace sampledata {

// The mission the battle is fought on.
constexpr const char* kBattleMission = "Data\\Campaigns\\Sample\\Coast.mis";

// Loads the mission from the game root (the folder WriteWorldFiles or WriteGameFolder wrote, with
// the display device open and the view sized), makes every player a computer player, runs the
// cycles and adds what the battle lacks. The battle is the running game; FreeGame ends it. false
// when the mission does not load.
bool StartSampleBattle(int cycles);

// A shell of the type from the unit toward the point (dx, dy) beside it, owned by the unit's player
// and put on the running game's shot list.
void FireSampleShell(TUnit* from, float dx, float dy, std::uint8_t type, float maxRange);

// The raw content (the chunk sequence) of a save of the running game; empty when it cannot be
// built.
std::vector<std::uint8_t> RunningGameSaveImage();

} // namespace sampledata
