#pragma once
// The editor's keys: while the editor runs the window procedure hands every key-down, key-up and
// character message to EditorHandleMessage (declared in editor/editor.h). The keys scroll the
// view, switch modes and tools, delete, count, save, and copy and paste a rectangle of the map.
// Main thread only.
#include <cstdint>
#include <string>

// Set while the players window is open: every key marked blocked in the key table does nothing.
extern std::uint8_t g_bEditorPlayersWindowOpen;

// Every player's selected units are deleted and the selections emptied.
void DeleteSelectedUnits();
// Every player's selected units turn to the orientation (0..7).
void SetSelectedUnitsOrient(std::uint8_t orient);
// The path F5 saves the current map to: "Maps\" and the current map's name.
std::string EditorQuickSavePath();
