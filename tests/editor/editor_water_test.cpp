/*
 * Drives the editor's water window and its brush and tagging tools, then checks the result in the
 * globals they share, mainly g_pWater and g_EditorWaterWindow. The fixture gives each test a fresh
 * water map and a copied game folder, and resets the globals it touched afterwards. Choices are
 * made by calling the editor's handlers directly, so those tests need no open window; the tests of
 * the boxes open it first and find them among its children.
 */
#include "editor/editor_water.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "core/string_table.h"

#include "core/app_state.h"
#include "editor/editor.h"
#include "editor/editor_shell.h"
#include "editor/editor_tools.h"
#include "map/map_fixture.h"
#include "platform/paths.h"
#include "sample_game.h"
#include "test_support.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/map/water.h"

namespace editor_water_test {

namespace {

class EditorWater : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before the copy: if that assertion fails, SetUp ends there, yet TearDown still runs
        // and puts this root back.
        oldRoot = plat::GetGameRoot();
        ASSERT_TRUE(testsupport::CopySampleGameFolder(dir.Path()));
        plat::SetGameRoot(dir.Path());
        InitWindows();
        g_bEditorMode = 1;
        g_pWater = new TWaterMap;
        g_EditorWaterTool = 0;
    }
    void TearDown() override
    {
        CloseAllWindows();
        delete g_pWater;
        g_pWater = nullptr;
        g_bEditorMode = 0;
        // One test leaves Ctrl held; without this reset the next would start with the eraser on.
        g_CtrlDown[MyPlayer] = 0;
        plat::SetGameRoot(oldRoot);
    }
    // The window's choice boxes: kind first, then the flow direction.
    static std::vector<TChoiceBox*> Boxes(TContainer* w)
    {
        std::vector<TChoiceBox*> out;
        // Child slots can be null, and the cast is valid only after the kind check. Child order is
        // kept, so index 0 is the kind and 1 the flow.
        for (int i = 0; i < w->m_ChildCount; ++i)
            if (w->m_Children[i] != nullptr && w->m_Children[i]->m_Kind == WK_CHOICE_BOX)
                out.push_back(static_cast<TChoiceBox*>(w->m_Children[i]));
        return out;
    }

    testsupport::TempDir dir;
    std::string oldRoot;
};

TEST_F(EditorWater, TheWindowOpensOnceWithEntry0InBothBoxesWithoutWritingThem)
{
    // Neither value is what entry 0 stands for (kind 1, direction 0), so a write during opening
    // would show.
    g_pWater->m_CurrentKind = 2;
    g_pWater->m_FlowDirection = 5;
    TContainer* w = EditorOpenWaterWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_EditorWaterWindow, w);
    EXPECT_EQ(EditorOpenWaterWindow(), w);
    EXPECT_EQ(w->m_X, 14);
    EXPECT_EQ(w->m_Y, 24);
    EXPECT_EQ(w->m_W, 556);
    EXPECT_EQ(w->m_H, 190);
    const std::vector<TChoiceBox*> boxes = Boxes(w);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->ItemCount(), 2);
    // The kinds' names come from the string table.
    EXPECT_EQ(boxes[0]->Item(1), std::u16string(GetResString(u"IDS_EDITOR_RIVER")));
    EXPECT_EQ(boxes[1]->ItemCount(), 8);
    EXPECT_EQ(boxes[1]->Item(7), u"LD");
    EXPECT_EQ(boxes[0]->GetSelected(), 0);
    EXPECT_EQ(boxes[1]->GetSelected(), 0);
    EXPECT_EQ(g_pWater->m_CurrentKind, 2);
    EXPECT_EQ(g_pWater->m_FlowDirection, 5);
    // Closing the window forgets it.
    CloseWindow(w);
    EXPECT_EQ(g_EditorWaterWindow, nullptr);
}

TEST_F(EditorWater, TheChoicesWriteTheKindAndTheFlowDirection)
{
    // The stored kind is the entry plus one, so entry 1 gives 2 and entry 0 gives 1; the direction
    // is stored unchanged.
    EditorWaterKindChosen(1);
    EXPECT_EQ(g_pWater->m_CurrentKind, 2);
    EditorWaterKindChosen(0);
    EXPECT_EQ(g_pWater->m_CurrentKind, 1);
    EditorWaterFlowChosen(7);
    EXPECT_EQ(g_pWater->m_FlowDirection, 7);
    // Entries beyond the lists change nothing.
    EditorWaterKindChosen(2);
    EditorWaterFlowChosen(8);
    EXPECT_EQ(g_pWater->m_CurrentKind, 1);
    EXPECT_EQ(g_pWater->m_FlowDirection, 7);
}

TEST_F(EditorWater, TheTaggingToolHidesTheBoxesUntilTheBrushComesBack)
{
    TContainer* w = EditorOpenWaterWindow();
    ASSERT_NE(w, nullptr);
    const std::vector<TChoiceBox*> boxes = Boxes(w);
    ASSERT_EQ(boxes.size(), 2u);
    // Starts away from 2, so the 2 expected below must come from the tool switch.
    g_pWater->m_SelectNum = 5;
    EditorWaterSpotTool();
    EXPECT_EQ(EditorWaterTool(), 1);
    EXPECT_EQ(g_pWater->m_bWaterEditMode, 0);
    EXPECT_EQ(g_pWater->m_SelectNum, 2);
    for (TChoiceBox* b : boxes) {
        EXPECT_EQ(b->m_Visible, 0);
        EXPECT_EQ(b->m_Enabled, 0);
    }
    // A press where the kind box lies reaches nothing.
    EXPECT_FALSE(w->HandleEvent(WE_LEFT_PRESS, w->m_X + 30, w->m_Y + 60, 0) && boxes[0]->m_Open != 0);
    // The window itself may take the press; what matters is that the hidden box stays closed.
    EXPECT_EQ(boxes[0]->m_Open, 0);
    EditorWaterBrushTool();
    EXPECT_EQ(EditorWaterTool(), 0);
    EXPECT_EQ(g_pWater->m_bWaterEditMode, 1);
    // These pointers date from before the switch, so the same boxes must return, not new ones.
    for (TChoiceBox* b : boxes) {
        EXPECT_EQ(b->m_Visible, 1);
        EXPECT_EQ(b->m_Enabled, 1);
    }
}

TEST_F(EditorWater, CtrlOfTheLocalPlayerTurnsTheBrushIntoTheEraser)
{
    g_CtrlDown[MyPlayer] = 0;
    EXPECT_FALSE(EditorWaterEraseOn());
    g_CtrlDown[MyPlayer] = 1;
    EXPECT_TRUE(EditorWaterEraseOn());
}

} // namespace

} // namespace editor_water_test
