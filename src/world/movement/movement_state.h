#pragma once
// The movement state that the game's history leaves behind and that a fresh build from the map
// cannot give again: the two pass maps and the land penalty (refreshed square by square around
// every change, smoothed in place, blocked at goals a search found enclosed), the cells whose
// large-unit block waits for the unit walk, and the order of the units in each cell's list (units
// join a list at its end, so the order is the order they came in). A save holds them whole and a
// load puts them back, so the loaded game walks on the very maps the saved one walked on; the
// checksum covers them.
//
// Threads: main thread only (the game cycle, saving and loading).
#include <cstdint>
#include <vector>

class TOfStreamMemory;
class TIfStreamMemory;
class TSimHash;

// One unit of a cell's list: its owner's slot (0-7) and its place in the owner's list.
struct TCellListEntry {
    std::uint32_t cell = 0;
    std::uint8_t slot = 0;
    std::uint32_t index = 0;
};

struct TMovementImage {
    std::uint32_t cells = 0;
    std::vector<std::uint16_t> land;
    std::vector<std::uint16_t> vehicle;
    std::vector<std::uint8_t> penalty;
    std::vector<std::int32_t> release;  // x, y pairs
    std::vector<std::int32_t> unpath;   // x, y pairs
    std::vector<TCellListEntry> lists;  // cell by cell, each list in its order
};

// Writes the movement state of the running game.
void SaveMovementState(TOfStreamMemory& out);
// Reads the block for a map of width x height cells; false (logged) when it is cut short, made for
// another map size, or holds a value the maps never hold (a pass value other than 0 and 65535, a
// queued cell off the map, a list longer than a cell holds, an owner slot above 7).
bool ReadMovementState(TIfStreamMemory& in, std::uint32_t width, std::uint32_t height, TMovementImage& image);
// false (logged) when an entry names a unit past its owner's count (units[slot]: the units of the
// slot's list). The load's rule; the check of a save applies it to the counts the save gives.
bool CheckMovementImage(const TMovementImage& image, const std::uint32_t (&units)[8]);
// Puts the image back once every unit is in and the pass maps are built for the map: the maps,
// the queues and every cell's list. false (logged) when the image does not fit the game: another
// map size, an entry naming no unit. An entry listing a unit twice or in a cell other than its own
// is left out (logged): the unit stays unlisted.
bool RestoreMovementState(const TMovementImage& image);
// The pass maps and the cell lists (units by owner and table index) into the checksum; the queued
// blocks are hashed with the cycle's own state.
void HashMovementState(TSimHash& h);
