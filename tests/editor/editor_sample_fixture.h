#pragma once
// The editor started on the sample game the build wrote: the world's devices, the window stack,
// the menu services a test cannot let leave the editor, and the editor freed at the end.
#include <gtest/gtest.h>

#include "core/app_state.h"
#include "editor/editor.h"
#include "editor/editor_shell.h"
#include "game/sample_world_fixture.h"
#include "ui/frontend/menus.h"
#include "ui/widgets/window_stack.h"

class EditorSampleTest : public SampleWorldTest {
protected:
    void SetUp() override
    {
        SampleWorldTest::SetUp();
        InitWindows();
        saved = MenuServices();
        MenuServices().exitToMenu = [] {
            if (g_bEditorMode)
                EditorFree();
        };
        MenuServices().changeScreenMode = [](std::uint8_t) { return true; };
        StartEditor();
        ASSERT_EQ(g_bEditorMode, 1);
    }
    void TearDown() override
    {
        if (g_bEditorMode)
            EditorFree();
        g_bEditorMode = 0;
        MenuServices() = saved;
        SampleWorldTest::TearDown();
    }

    TMenuServices saved;
};
