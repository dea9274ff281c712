#pragma once
// The editor's clipboard: a rectangle of the map (heights, landscape records, object codes and the
// ground pictures inside it) copied to the file temp_land.tmp in the game folder and pasted
// centred on the cursor cell. Main thread only.
#include <cstdint>

#include "platform/types.h"

class TIfStreamMemory;
class TOfStreamMemory;

constexpr const char* EDITOR_CLIPBOARD_FILE = "temp_land.tmp";
// One cell of the clipboard: u8 height, the 22-byte landscape record, u16 object code.
constexpr std::int32_t CLIPBOARD_CELL_BYTES = 25;

// The clipboard's content for a rectangle {left, top, right, bottom} (cells, inclusive, left <=
// right and top <= bottom): the rectangle, the cells column by column, the ground pictures of its
// pixel area. False (logged) for a rectangle that is not wholly on the map.
bool WriteClipboard(TOfStreamMemory& out, const std::int32_t rect[4]);
// Pastes clipboard content centred on a cell: the rectangle it names goes into g_EditorClipRect,
// then each cell on the map takes the height (the top rows keep theirs), the landscape record
// (the shade is reset, the spare byte kept) and trees, stones and objects (9000..9699); houses,
// empty cells and trench pieces of the clipboard leave the target alone. False (logged, nothing
// changed) when the content is damaged: a rectangle that is not one, or fewer cells than it names.
bool PasteClipboard(TIfStreamMemory& in, const plat::Point& centre);

// The map's pixel area of a cell rectangle (left, top, right, bottom in pixels).
plat::Rect ClipboardPixelArea(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);

// Keys Ctrl+Shift+D and Ctrl+Shift+C: copy g_EditorClipRect to the file, paste the file at the
// cursor cell (then the area around it is shaded again, its passability rebuilt and the view and
// the minimap redrawn). 1 done, 0 when the file cannot be written or read.
std::uint32_t CopyMapRect();
std::uint32_t PasteMapRect();
