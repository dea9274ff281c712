#pragma once
// The editor's tools as the shell, the frame and the keys call them: the tool windows of the
// modes, the brush, the objects' and units' work under the mouse, the random fill. Main thread
// only.
#include <cstdint>

class TContainer;

// The tool windows; each returns its window (also stored in its editor pointer), or null.
TContainer* OpenTextureWindow();
TContainer* OpenHeightsWindow();
TContainer* OpenObjectsWindow();
TContainer* EditorOpenUnitsWindow();
TContainer* EditorOpenWaterWindow();
TContainer* OpenGroundPictureWindow();
// The players and map-properties window opens, or closes when it is open.
void TogglePlayersWindow();

// The brush: its pictures, and its outline for a size (false for a size it has no outline for).
bool LoadEditorBrush();
void FreeEditorBrush();
bool BuildBrushOutline(std::uint8_t size);
// Paints the chosen texture under the brush at the cursor.
void PaintTextureBrush(std::uint16_t texture);
// The texture tool's index goes round 0, 1, 2, 3.
void CycleTextureTool();
// The heights tool at the cursor.
void ApplyHeightsTool();
// The objects mode's placement and removal under the mouse this frame.
void ObjectsModeMouse(bool leftPress, bool leftRelease, bool rightClick);
// The units window's preview of the chosen unit under the cursor.
void DrawUnitsPreview();
// The water window's tool: 0 paints and erases water, 1 sets a cell's animation.
std::uint8_t EditorWaterTool();
// Texture fill from a description file.
bool RandomFillFromFile(const char* path);
// Deletes every unit of every player and of the map's own side.
void EditorDeleteAllUnits();
// The chosen ground picture (255 none).
std::uint8_t EditorGroundPicture();
