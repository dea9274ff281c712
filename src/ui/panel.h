#pragma once
// The local player's command panel.
#include <cstdint>

// 0 marks the panel dirty (the frame's drawing rebuilds it); 1 rebuilds it now from the local
// player's selection. Nothing is built while the editor runs or a game is torn down.
void UpdateInterfacePanel(std::uint8_t rebuild);

// Recomputes the bottom panel's buttons from the screen size and the minimap's edges, and the
// panel's top edge the minimap keeps (g_PanelTop, scene/minimap.h).
void LayoutBottomPanel();
// Shows or hides the minimap and lays the bottom panel out around it again.
void SetMiniMapShown(bool shown);
