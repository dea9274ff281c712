/*
 * Builds the water window and passes its clicks on to the water object. The widget callbacks drop
 * empty or negative selections and call the public tool and choice functions, which write the
 * object's editor fields. Without a water object a choice is dropped, while the tool number still
 * changes. The window and its two boxes are kept in globals, which the destroy callback clears.
 */
#include "editor/editor_water.h"

#include "core/app_state.h"
#include "core/archive.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "core/string_table.h"
#include "editor/editor.h"
#include "editor/editor_shell.h"
#include "editor/editor_tools.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/map/water.h"

std::uint8_t g_EditorWaterTool = 0;

namespace {

constexpr std::uint32_t kChoiceColour = 65535;
constexpr std::uint8_t kSpotSelection = 2;
// The index plus one is the kind stored in the water object, so the order matters.
const char16_t* const kKinds[2] = {u"IDS_EDITOR_SEA", u"IDS_EDITOR_RIVER"};
// An entry's index is stored unchanged as the flow direction, so reordering these texts would
// change what each one sets.
const char16_t* const kFlows[8] = {u"L", u"LU", u"U", u"RU", u"R", u"RD", u"D", u"LD"};

TChoiceBox* g_KindBox = nullptr;
TChoiceBox* g_FlowBox = nullptr;

void WaterWindowGone(TContainer* window)
{
    // The global is cleared only if it still names the window going away.
    if (g_EditorWaterWindow == window)
        g_EditorWaterWindow = nullptr;
    g_KindBox = nullptr;
    g_FlowBox = nullptr;
}

void BrushClicked(TButton*, std::int32_t, std::int32_t)
{
    EditorWaterBrushTool();
}
void SpotClicked(TButton*, std::int32_t, std::int32_t)
{
    EditorWaterSpotTool();
}
void KindChanged(TChoiceBox* box, std::int32_t, std::int32_t)
{
    // A negative selection is stopped before the cast, which would turn -1 into 255.
    if (box != nullptr && box->m_Selected >= 0)
        EditorWaterKindChosen(static_cast<std::uint8_t>(box->m_Selected));
}
void FlowChanged(TChoiceBox* box, std::int32_t, std::int32_t)
{
    if (box != nullptr && box->m_Selected >= 0)
        EditorWaterFlowChosen(static_cast<std::uint8_t>(box->m_Selected));
}

TChoiceBox* AddChoice(TContainer* window, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h)
{
    return AddEditorChoice(window, "EditorOpenWaterWindow", kChoiceColour, x, y, w, h);
}

void ShowChoices(bool on)
{
    // Either box may be null, as the tool functions can run before the window is opened or after
    // it is gone.
    for (TChoiceBox* box : {g_KindBox, g_FlowBox})
        if (box != nullptr) {
            box->m_Visible = on ? 1 : 0;
            box->m_Enabled = on ? 1 : 0;
        }
}

} // namespace

void EditorWaterBrushTool()
{
    ShowChoices(true);
    g_EditorWaterTool = 0;
    if (g_pWater != nullptr)
        g_pWater->m_bWaterEditMode = 1;
}

void EditorWaterSpotTool()
{
    ShowChoices(false);
    g_EditorWaterTool = 1;
    if (g_pWater != nullptr) {
        g_pWater->m_bWaterEditMode = 0;
        g_pWater->m_SelectNum = kSpotSelection;
    }
}

void EditorWaterKindChosen(std::uint8_t entry)
{
    // The box counts from 0 and the stored kind from 1: the sea, entry 0, becomes 1 and the river,
    // entry 1, becomes 2.
    if (entry < 2 && g_pWater != nullptr)
        g_pWater->m_CurrentKind = static_cast<std::uint8_t>(entry + 1);
}

void EditorWaterFlowChosen(std::uint8_t entry)
{
    if (entry < 8 && g_pWater != nullptr)
        g_pWater->m_FlowDirection = entry;
}

std::uint8_t EditorWaterTool()
{
    return g_EditorWaterTool;
}

bool EditorWaterEraseOn()
{
    // The player number is checked before it indexes the key table.
    return MyPlayer < 8 && g_CtrlDown[MyPlayer] != 0;
}

TContainer* EditorOpenWaterWindow()
{
    if (g_EditorWaterWindow != nullptr)
        return g_EditorWaterWindow;
    TInterfaceArchiveSwap archive(LES_PATH_EDITOR_INTERFACE);
    auto* window = new TContainer(PICTURE_PRIVATE, "BackTextures.bmp");
    // A window the stack did not take is deleted here, before the global or the destroy callback
    // is set.
    if (PushWindow(window) == nullptr) {
        delete window;
        ReportError("EditorOpenWaterWindow: the window stack is full");
        return nullptr;
    }
    window->m_X = 14;
    window->m_Y = 24;
    window->m_W = 556;
    window->m_H = 190;
    window->m_OnDestroy = WaterWindowGone;
    for (const auto& [x, onClick] : {std::pair<std::int16_t, TButtonCallback>{20, BrushClicked}, {160, SpotClicked}})
        if (TButton* b = CreateMenuButton(x, 20, window, "Exit.bmp", PICTURE_PRIVATE, nullptr, nullptr, onClick)) {
            b->m_W = 128;
            b->m_H = 26;
        }
    if ((g_KindBox = AddChoice(window, 20, 55, 150, 50)) != nullptr) {
        for (const char16_t* id : kKinds)
            g_KindBox->AddItem(GetResString(id));
        // The first entry is selected before the callback is attached, so this selection cannot
        // reach KindChanged.
        g_KindBox->SetSelected(0);
        g_KindBox->m_OnChange = KindChanged;
    }
    if ((g_FlowBox = AddChoice(window, 200, 55, 65, 200)) != nullptr) {
        for (const char16_t* text : kFlows)
            g_FlowBox->AddItem(text);
        g_FlowBox->SetSelected(0);
        g_FlowBox->m_OnChange = FlowChanged;
    }
    window->MarkPicturesForRelease();
    g_EditorWaterWindow = window;
    return window;
}
