#pragma once
// The map editor's life and frame: its start on the front menu's editor entry (EditorInit) and its
// end (EditorFree), the editor-wide state, the toolbar with its mode buttons, a fresh map
// (CreateMap), the per-frame draw lists of the units and the editor's frame (drawing and the
// current mode's reaction to the mouse).
//
// Threads: main thread only. The cursor drawing and the flip at the end of the frame take
// g_InputLock, which the mouse thread holds while it moves the cursor.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

class TButton;
class TChoiceBox;
class TContainer;

// ---- the editor-wide state -----------------------------------------------------------------------

// The modes; each writes its status text into g_EditStatusText when it starts.
constexpr std::uint8_t EDIT_MODE_DEFAULT = 0;
constexpr std::uint8_t EDIT_MODE_TEXTURE = 1;
constexpr std::uint8_t EDIT_MODE_HEIGHTS = 2;
constexpr std::uint8_t EDIT_MODE_OBJECTS = 3;
constexpr std::uint8_t EDIT_MODE_UNITS = 4;
constexpr std::uint8_t EDIT_MODE_WATER = 5;
constexpr std::uint8_t EDIT_MODE_TRENCH = 6;
extern std::uint8_t g_EditMode;
extern std::u16string g_EditStatusText;
// The status text of a mode (" Default Mode " and so on); empty for an unknown mode.
const char16_t* EditModeStatusText(std::uint8_t mode);

// The tool windows, the toolbar and the players window; each null while closed (tracked by the
// window stack, so closing any of them clears its pointer).
extern TContainer* g_EditorTextureWindow;
extern TContainer* g_EditorHeightsWindow;
extern TContainer* g_EditorObjectsWindow;
extern TContainer* g_EditorUnitsWindow;
extern TContainer* g_EditorWaterWindow;
extern TContainer* g_EditorGroundPictureWindow;
extern TContainer* g_EditorToolbar;
extern TContainer* g_EditorPlayersWindow;

// The brush outlines the map scene draws over the cursor.
extern std::uint8_t g_bTextureBrushOn;
extern std::uint8_t g_bHeightsBrushOn;
constexpr std::uint8_t EDITOR_TEXTURE_BRUSH_MAX = 6;
constexpr std::uint8_t EDITOR_HEIGHTS_BRUSH_MIN = 4;
extern std::uint8_t g_EditorBrushSize;
// The player the tools place for; the player count means the map's own (neutral) side.
extern std::uint8_t g_EditorSelectedPlayer;
constexpr std::uint16_t EDITOR_NO_HOUSE_TYPE = 65535;
constexpr std::uint16_t EDITOR_NO_TEXTURE = 65535;
constexpr std::uint8_t EDITOR_NO_UNIT_TYPE = 255;
extern std::uint16_t g_EditorHouseType;
extern std::uint16_t g_EditorTexture;
extern std::uint8_t g_EditorUnitType;
// The held letter keys A, B, C, D and advanced path editing.
extern std::uint8_t g_EditorKeyA;
extern std::uint8_t g_EditorKeyB;
extern std::uint8_t g_EditorKeyC;
extern std::uint8_t g_EditorKeyD;
extern std::uint8_t g_bAdvancedPathEdit;
// The clipboard rectangle in cells {left, top, right, bottom}, inclusive.
extern std::int32_t g_EditorClipRect[4];
// The view must be rebuilt completely at the next frame.
extern std::uint8_t g_bEditorRedraw;
// The cursor this frame: its map pixel point (the view origin added) and the cell there.
extern plat::Point g_EditorCursorPoint;
extern plat::Point g_EditorCursorCell;
// Redraws the minimap over the cells round one the tools changed: x -5..+5, y -10..+10.
void RedrawMiniMapAround(const plat::Point& cell);

// ---- life -----------------------------------------------------------------------------------------

// Where the editor's own archive and the map it starts on live.
constexpr const char* EDITOR_START_MAP = "NewMap.dat";

// The front menu's editor entry: editor mode on, the menu closed, the view sized for the screen,
// EditorInit, the screen mode again. A start that fails frees what it made, leaves editor mode and
// shows the front menu again. Run after the window input (DeferScreenChange).
void StartEditor();
// Starts the editor on Maps\NewMap.dat; false after a logged failure (the caller frees).
bool EditorInit();
// Ends it: releases everything EditorInit made and clears editor mode. Safe after a start that
// stopped part-way and when called twice.
// (declared in editor/editor.h)

// A fresh map of g_MapWidth x g_MapHeight: no objects, heights 50..54, base texture 1, no water,
// passability and shading rebuilt. False (logged "CreateMap() FAILED") when the size is refused.
bool CreateMap();
// New map: the map destroyed and a fresh one of its size made, drawn and its minimap redrawn.
bool EditorNewMap();
// Load: Maps\name into the editor, the current mode's window closed; false when it cannot be read.
bool EditorLoadMap(const std::string& name);
// Everything the previous map owned besides its layers emptied and the clipboard rectangle back to
// its start: the map's lifetime begins (ResetMapContents).
void ResetEditorMapState();
void ResetEditorClipRect();
// The editor's session (a game's lifetime): the mode, the tool windows, the brushes, the keys and
// the chosen texture, unit, building and player as EditorInit finds them; and their listing.
void ResetEditorSession();
void ListEditorSession(std::vector<std::string>& lines);
// The editor's part of a map's lifetime (the clipboard's rectangle), listed.
void ListEditorMap(std::vector<std::string>& lines);
// Every cell of the current geometry as a fresh map has it: no object, height 50..54, base texture
// 1 (CreateMap's cells, and a resize's before the shared part is copied back).
void FillFreshMapCells();
// A choice box of the tool windows in their common look (caption, arrows and list pictures of the
// window's own archive, released with it), owned by the window; null when it cannot be added.
TChoiceBox* AddEditorChoice(TContainer* window, const char* owner, std::uint32_t colour, std::uint16_t x,
                            std::uint16_t y, std::uint16_t w, std::uint16_t h);

// ---- the toolbar and the modes --------------------------------------------------------------------

constexpr std::uint32_t EDITOR_TOOLBAR_ID = 265;
// The toolbar opens (true) or closes (false: it was open, or it could not be opened).
bool ToggleEditorToolbar();
// Puts the toolbar at its place for the current screen width.
void PlaceEditorToolbar();
// The toolbar's button handlers.
void OnEditorExit(TButton* button, std::int32_t x, std::int32_t y);
void OnEditorNewMap(TButton* button, std::int32_t x, std::int32_t y);
void OnEditorLoad(TButton* button, std::int32_t x, std::int32_t y);
void OnEditorSave(TButton* button, std::int32_t x, std::int32_t y);
void OnWaterMode(TButton* button, std::int32_t x, std::int32_t y);
void OnTextureMode(TButton* button, std::int32_t x, std::int32_t y);
void OnHeightsMode(TButton* button, std::int32_t x, std::int32_t y);
void OnObjectsMode(TButton* button, std::int32_t x, std::int32_t y);
void OnUnitsMode(TButton* button, std::int32_t x, std::int32_t y);
void OnEditorOptions(TButton* button, std::int32_t x, std::int32_t y);
void OnEditorProperties(TButton* button, std::int32_t x, std::int32_t y);
// Closes the current mode's window (the texture choice and the water brush go with theirs).
void EditorCloseWindow();
// Enters a mode by the one rule of the mode buttons: the mode's own open window is closed instead
// (the heights window is hidden or shown); otherwise the brushes go off, the current mode's window
// closes, the new one opens and the mode with its brush size starts. Units mode needs a player on
// the map. EDIT_MODE_DEFAULT and EDIT_MODE_TRENCH close the current window and start the mode.
void EnterEditMode(std::uint8_t mode);

// ---- the frame ------------------------------------------------------------------------------------

// The text and frames of a queued editor notice.
void QueueEditorNotice(const char16_t* textId, std::int32_t y, std::uint16_t frames);
// Whether a screen point lies over any window.
bool EditorPointOverWindow(std::int32_t x, std::int32_t y);
