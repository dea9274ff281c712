#pragma once
// The editor's water window: the water brush (with the kind of water and its flow direction) or the
// tool that tags water cells with an animation. The choices go into the water object's editor
// fields, which the editor frame's water work reads when the map is clicked.
//
// Threads: main thread only.
#include <cstdint>

class TContainer;

extern std::uint8_t g_EditorWaterTool; // 0 the water brush, 1 the animation tagging tool

// The window's two tools and its two choices (the entry chosen in each box).
void EditorWaterBrushTool();
void EditorWaterSpotTool();
void EditorWaterKindChosen(std::uint8_t entry);
void EditorWaterFlowChosen(std::uint8_t entry);
