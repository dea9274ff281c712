// Least bodies of editor services that built modules call before their own module exists.
// The module that builds the real service deletes its entry here.
#include "editor/editor.h"
#include "editor/editor_tools.h"

bool EditorWaterEraseOn()
{
    return false;
}

void DrawEditorBrush() {}

TContainer* OpenTextureWindow()
{
    return nullptr;
}
TContainer* OpenHeightsWindow()
{
    return nullptr;
}
TContainer* EditorOpenWaterWindow()
{
    return nullptr;
}
void TogglePlayersWindow() {}
bool LoadEditorBrush()
{
    return true;
}
void FreeEditorBrush() {}
bool BuildBrushOutline(std::uint8_t size)
{
    return size >= 1 && size <= 7;
}
void PaintTextureBrush(std::uint16_t) {}
void CycleTextureTool() {}
void ApplyHeightsTool() {}
std::uint8_t EditorWaterTool()
{
    return 0;
}
bool RandomFillFromFile(const char*)
{
    return false;
}
