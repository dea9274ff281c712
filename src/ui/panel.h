#pragma once
// The local player's command panel.
#include <cstdint>

// 0 marks the panel dirty (the frame's drawing rebuilds it); 1 rebuilds it now from the local
// player's selection. Nothing is built while the editor runs or a game is torn down.
void UpdateInterfacePanel(std::uint8_t rebuild);

// The bottom panel's top edge: main thread writes under g_InputLock (the mouse thread reads it).
extern std::uint16_t g_PanelTop;
// Recomputes the bottom panel's buttons from the screen size and the minimap's edges.
void LayoutBottomPanel();
