#pragma once
// The editor's players and map-properties window: the map's players listed, added (with a name and
// a nation) and deleted, and the map's size chosen; OK resizes the map when the size changed.
//
// Threads: main thread only.
#include <cstdint>
#include <string>
#include <string_view>

class THouse;

constexpr std::uint32_t PLAYERS_WINDOW_ID = 289;
constexpr std::uint8_t MAP_SIZE_NONE = 255;

// The size index of a map width (100, 200, 300 -> 0, 1, 2), or MAP_SIZE_NONE.
std::uint8_t MapSizeIndexOfWidth(std::uint16_t width);
// The width and height of a size index; any other index gives the medium size.
void MapSizeOfIndex(std::uint8_t index, std::uint16_t& width, std::uint16_t& height);

// The list's line of a player: name and nation right-aligned in 20 and 10 characters.
std::u16string PlayerListLine(std::u16string_view name, std::uint8_t nation);

// Adds a player with a name and a nation entry (1..5 for nations 0..4); false with eight players
// already, an empty name, or entry 0 ("-Disabled-") or beyond.
bool AddEditorPlayer(std::u16string_view name, std::uint8_t nationEntry);

// The button handlers and the window.
void OnAddPlayer();
void OnDeletePlayer();
void OnPlayersOk();

// Resizes the map to a size index (others give the medium size). Units beyond the new edges are
// deleted and houses reaching within 4 cells of them destroyed; the part both sizes share keeps its
// cells, heights, objects, flags, units and water; new cells are made as for a fresh map. false
// (logged "CreateMap() FAILED") when the new layers cannot be made.
bool ResizeEditorMap(std::uint8_t sizeIndex);
// Resizes to any width and height (the work of ResizeEditorMap).
bool ResizeEditorMapTo(std::uint16_t width, std::uint16_t height);

// Whether the house's footprint, grown by 2 each way, reaches within 4 cells of the edges of a map
// of the given size.
bool IsHouseOutsideMap(const THouse& house, std::uint16_t width, std::uint16_t height);
