#pragma once
// The map file writer. Two halves: the serialiser, which writes the content of a map file from a
// plain description of the map (the records of world/map/map_file.h) exactly as the map loader reads it
// back, and the editor's side, which fills that description from the live map and saves it as a
// compressed map file with its minimap preview beside it. The sample-data builder writes the
// game's own maps through the same serialiser, so every map file comes from one writer.
//
// Threads: main thread only.
#include <cstdint>
#include <span>
#include <vector>

#include "world/map/map_file.h"

class TOfStreamMemory;

// ---- the serialiser -----------------------------------------------------------------------------

// The content of a map file ("~AMp" onwards) as the description stands: W, H, the cells, the
// players, the eight house counts (the lengths of the eight lists) and the houses of players
// 0 .. N - 1, the same for the units, then the first tail.blocks of the five trailing blocks
// (ground pictures, water, neutral houses and units, trench list, port points). The serialiser
// applies no rule of its own, so the sample-data builder can also write the refused files the
// loader's tests need. False (logged) when the description cannot be a map file at all: cells
// that are not W x H, or a list longer than its 16-bit count.
bool WriteMapImage(TOfStreamMemory& out, const TMapFileData& map, const TMapFileTail& tail);
// Its three parts, so that files of the older plain form, whose house and unit records differ, come
// from the same code: the head up to and including the player records; the eight house counts with
// the houses of players 0 .. N - 1 and the same for the units, each record written by the writer
// given; the trailing blocks.
using TMapHouseRecordWriter = void (*)(TOfStreamMemory& out, const TMapHouseRecord& house);
using TMapUnitRecordWriter = void (*)(TOfStreamMemory& out, const TMapUnitRecord& unit);
bool WriteMapHead(TOfStreamMemory& out, const TMapFileData& map);
bool WriteMapObjects(TOfStreamMemory& out, const TMapFileData& map, TMapHouseRecordWriter writeHouse,
                     TMapUnitRecordWriter writeUnit);
bool WriteMapTail(TOfStreamMemory& out, const TMapFileTail& tail);
// The neutral block: u16 count and the house records, u16 count and the unit records.
bool WriteMapNeutralBlock(TOfStreamMemory& out, std::span<const TMapHouseRecord> houses,
                          std::span<const TMapUnitRecord> units);

// ---- the editor's side --------------------------------------------------------------------------

// The object code a live cell keeps in a map file: trees, stones, miscellaneous and animated
// objects and the first trench entry (9000..9700) keep theirs, anything else is 0 (buildings
// travel in their own blocks, trench entries come back from the trench list); bit 15 marks a cell
// whose flag byte is 1.
std::uint16_t MapFileObjectCode(std::uint16_t code, std::uint8_t cellFlag);
// Clears (code 0) every cell of the live object map that names a destroyed player building.
void ClearDestroyedHouseCells();
// The live map as a map file describes it: the cells by the rule above, each player's record (the
// name cut to 19 characters), the standing buildings of each player, each player's units oldest
// first (the loader puts every unit it makes at the head of its owner's list, so it rebuilds the
// same list), the ground pictures, the water (a dry blank grid without a water object), the
// neutral block, the trench list and the port points. False (logged) without a map, or when a
// list is longer than its 16-bit count.
bool DescribeEditorMap(TMapFileData& map, TMapFileTail& tail);
// The standing neutral houses (offset 32 left 0) and the neutral units (no direction) of the
// live map, oldest first.
bool DescribeNeutralObjects(std::vector<TMapHouseRecord>& houses, std::vector<TMapUnitRecord>& units);

// Saves the live map: its destroyed buildings' cells are cleared, then the map file is written
// compressed to path (a game path ending in a four-character extension) and its preview to the
// same path with "_m.min" in place of the extension. Each file replaces its old one only once it
// is complete. False (logged) when either cannot be written: a map that cannot be written leaves
// the old map and preview as they were.
bool SaveEditorMap(const char* path);
