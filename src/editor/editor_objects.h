#pragma once
// The editor's objects mode: its window (the four object kinds, the icon strip of trees, stones and
// miscellaneous objects with its scroll arrows, the house icons of a side, the side and the phase
// choices), the placement and removal of houses, port points and objects under the mouse, and the
// ground-picture window that chooses the picture the editor lays on the ground.
//
// Threads: main thread only.
#include <cstdint>

#include "devices/quads.h"
#include "platform/types.h"

class TContainer;
class THouse;

// The object kinds of the window.
constexpr std::uint8_t OBJECTS_KIND_HOUSES = 0;
constexpr std::uint8_t OBJECTS_KIND_TREES = 1;
constexpr std::uint8_t OBJECTS_KIND_STONES = 2;
constexpr std::uint8_t OBJECTS_KIND_MISC = 3;
// Icons the strip shows at once, and house icons in a row.
constexpr std::int32_t OBJECTS_STRIP_SLOTS = 8;
constexpr std::int32_t OBJECTS_HOUSE_ICONS = 12;
// The phase choice's entries: four construction stages, the finished house, two ruins.
constexpr std::uint8_t OBJECTS_PHASE_CHOICES = 7;
constexpr std::uint8_t OBJECTS_PHASE_FINISHED_CHOICE = 4;
constexpr std::uint8_t EDITOR_NO_GROUND_PICTURE = 255;

// The window's state; it survives the window's closing.
extern std::uint8_t g_ObjectsKind;
// The chosen object of the trees, stones and miscellaneous kinds (indexed kind - 1).
extern std::uint16_t g_ObjectsChosen[3];
// The first index the strip (or the house row) shows.
extern std::int32_t g_ObjectsOffset;
// The house icon the window shows as chosen (EDITOR_NO_HOUSE_TYPE none).
extern std::uint16_t g_ObjectsHouseIcon;
// The phase choice 0..6.
extern std::uint8_t g_ObjectsPhaseChoice;
// The chosen ground picture (EDITOR_NO_GROUND_PICTURE none).
extern std::uint8_t g_GroundPictureKind;

// ---- the arithmetic of the window ------------------------------------------------------------------

// The placement phase 0..7 for the phase choice and a house type's construction and ruin stages.
std::uint8_t HousePlacementPhase(std::uint8_t choice, std::uint8_t buildStages, std::uint8_t ruinStages);
// The phase of the chosen house type for the chosen side; 0 when no house is chosen.
std::uint8_t GetSelectedHousePhase();
// The strip's offset after a step left or right; never negative, never past the last full page.
std::int32_t ObjectStripLeft(std::int32_t offset);
std::int32_t ObjectStripRight(std::int32_t offset, std::int32_t count);
// The object index under a window point of the strip; -1 when the point is on no icon or the icon
// lies past the kind's count.
std::int32_t ObjectStripIndexAt(std::int32_t x, std::int32_t y, std::int32_t offset, std::int32_t count);
// The number of objects of a kind 1..3 and the map code of one of them.
std::int32_t ObjectKindCount(std::uint8_t kind);
std::uint16_t ObjectKindCode(std::uint8_t kind, std::uint16_t index);
// The side's nation: the chosen player's, 5 for the neutral side (a number not below the player
// count).
std::uint8_t EditorSideNation(std::uint8_t side);
// The number of house types of the side.
std::int32_t EditorSideHouseTypes(std::uint8_t side);

// ---- work on the map ------------------------------------------------------------------------------

// Adds a cell of the map to the port points unless it is listed already.
bool AddPortPoint(const plat::Point& cell);
// The same, only where the local player could build a port.
bool AddPortPointAt(const plat::Point& cell);
// Removes the cell's port point; false when it was not listed.
bool RemovePortPointAt(const plat::Point& cell);
// Puts object index of kind 1..3 on the cell: a tree never covers the airfield code or a player's
// house, stones and miscellaneous objects replace whatever the cell held. False when nothing was
// written (a refused cell, or a cell off the map, which is logged).
bool PlaceObjectAt(std::uint8_t kind, std::uint16_t index, const plat::Point& cell);
// Gives a new house the placement phase: its construction progress, hit points and phase picture.
void ApplyHousePhase(THouse& house, std::uint8_t phase);
// A house of the type for the side at the cell in the phase; its index, or 65535 when it could not
// be placed (the map unchanged). Neutral type 5 turns the cell's base texture off, but only once
// the house stands.
std::uint16_t PlaceEditorHouse(std::uint8_t side, std::uint16_t type, const plat::Point& cell, std::uint8_t phase);
// Removes the house or object at the cell; false when the cell holds neither.
bool DeleteObjectAt(const plat::Point& cell);
// Every cell holding `from` gets `to`; the view is redrawn.
void ReplaceObjectCode(std::uint16_t from, std::uint16_t to);

// ---- the window -----------------------------------------------------------------------------------

// A click in the window (window-relative point): picks from the strip for kinds 1 to 3, with Shift
// swapping the previously chosen object for the new one all over the map.
void OnObjectsWindowClick(TContainer* window, std::int32_t x, std::int32_t y);
// The chosen tree, stone or miscellaneous object under the mouse.
void DrawObjectPreview(std::uint16_t index);

// Draws a screen quad (positions, colours and texture coordinates filled) over everything, without
// depth, blended by the texels' alpha times the diffuse alpha.
void EditorDrawQuad(plat::Texture* texture, TScreenQuad quad);
