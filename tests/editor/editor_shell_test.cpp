/*
 * Drives the editor's shell through its button handlers and start and end calls, then reads the
 * results from the shared globals. The map tests set the size globals and call CreateMap directly.
 * The mode tests need no started editor: their fixture raises g_bEditorMode by hand, and bare
 * containers can take the place of tool windows. The start tests run a whole session on the sample
 * world, with the menu services replaced so that leaving the editor is counted and frees it. Since
 * the state is global, the fixtures close the windows and put back the mode, player count or
 * services afterwards.
 */
#include "editor/editor_shell.h"

#include <cstdio>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "editor/editor.h"
#include "editor_pictures.h"
#include "game/sample_world_fixture.h"
#include "map/map_fixture.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "scene/particles.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/save_load_windows.h"
#include "ui/widgets/button.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_grid.h"
#include "world/map/water.h"
#include "world/players/strateg.h"

namespace editor_shell_test {

namespace {

// ---- a fresh map ----------------------------------------------------------------------------------

TEST(EditorCreateMap, GivesAFlatMeadowOfTheCurrentSize)
{
    g_MapWidth = 12;
    g_MapHeight = 24;
    // CreateMap takes no arguments and reads its size from g_MapWidth and g_MapHeight, so both
    // must be set first. Here that gives 12 * 24 = 288 cells.
    ASSERT_TRUE(CreateMap());
    EXPECT_EQ(g_MapCellCount, 12u * 24u);
    EXPECT_EQ(g_ViewX, 2);
    EXPECT_EQ(g_ViewY, 2);
    // The set is ordered, so its first element is the lowest height and its last the highest. Flat
    // here means a spread from 50 to 54, not one single height.
    std::set<int> heights;
    bool shaded = false;
    for (std::uint32_t i = 0; i < g_MapCellCount; ++i) {
        heights.insert(g_pHeightMap[i]);
        EXPECT_EQ(g_pObjectMap[i], 0) << i;
        EXPECT_EQ(g_pCellInfo[i].base, 1) << i;
        for (std::uint16_t o : g_pCellInfo[i].overlay)
            EXPECT_EQ(o, 0) << i;
        shaded = shaded || g_pCellInfo[i].shade != 1;
    }
    EXPECT_GE(*heights.begin(), 50);
    EXPECT_LE(*heights.rbegin(), 54);
    // The shade comes from the heights, not the fresh value.
    EXPECT_TRUE(shaded);
    EXPECT_FLOAT_EQ(g_MiniMapScaleX, 12 * 0.005f);
    EXPECT_FLOAT_EQ(g_MiniMapScaleY, 24 * 0.005f);
    DestroyMap();
}

TEST(EditorCreateMap, ARefusedSizeFailsWithItsMessage)
{
    // The watch has to exist before CreateMap runs, or the message would be logged with nobody
    // counting it.
    const maptest::LogWatch log;
    g_MapWidth = 0;
    g_MapHeight = 24;
    EXPECT_FALSE(CreateMap());
    EXPECT_EQ(log.Count("CreateMap() FAILED"), 1);
    // Called after the refusal too, so DestroyMap must cope with a map whose creation failed.
    DestroyMap();
}

// ---- the modes ------------------------------------------------------------------------------------

class EditorModes : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitWindows();
        g_bEditorMode = 1;
        g_EditMode = EDIT_MODE_DEFAULT;
        g_EditStatusText = EditModeStatusText(EDIT_MODE_DEFAULT);
        g_bTextureBrushOn = g_bHeightsBrushOn = 0;
        savedPlayers = g_wNumPlayer;
    }
    void TearDown() override
    {
        // These pointers are cleared as their windows close, so the next test cannot find the
        // address of a closed window. The units window is not listed because CloseAllWindows
        // clears its pointer, as AModesWindowClosedWithTheStackIsForgotten checks.
        for (TContainer** w : {&g_EditorTextureWindow, &g_EditorHeightsWindow, &g_EditorObjectsWindow})
            if (*w != nullptr) {
                CloseWindow(*w);
                *w = nullptr;
            }
        CloseAllWindows();
        g_bEditorMode = 0;
        g_EditMode = EDIT_MODE_DEFAULT;
        g_wNumPlayer = savedPlayers;
    }
    // A stand-in for a mode's tool window.
    static TContainer* FakeWindow()
    {
        auto* w = new TContainer();
        // A null result means the stack did not take the window, so it still belongs to this
        // function and is deleted here. After a successful push it is left for the stack to close.
        if (PushWindow(w) == nullptr) {
            delete w;
            return nullptr;
        }
        return w;
    }
    std::uint16_t savedPlayers = 0;
};

TEST_F(EditorModes, EachModeWritesItsStatusText)
{
    // The default mode comes last, so its text has to replace "Trench Mode" and is not merely the
    // one SetUp left. The spaces around some texts are part of the comparison.
    const struct {
        std::uint8_t mode;
        const char16_t* text;
    } cases[] = {{EDIT_MODE_TEXTURE, u" Texture Mode "}, {EDIT_MODE_HEIGHTS, u" Heights Mode "},
                 {EDIT_MODE_OBJECTS, u"Objects Mode"},   {EDIT_MODE_WATER, u" Water Mode "},
                 {EDIT_MODE_TRENCH, u"Trench Mode"},     {EDIT_MODE_DEFAULT, u" Default Mode "}};
    for (const auto& c : cases) {
        EnterEditMode(c.mode);
        EXPECT_EQ(g_EditMode, c.mode);
        EXPECT_EQ(g_EditStatusText, c.text);
    }
}

TEST_F(EditorModes, TexturesCapTheBrushAt6AndHeightsRaiseItTo4)
{
    // The texture mode only lowers the size (9 and 7 become 6, 3 stays), and the heights mode only
    // raises it (2 and 0 become 4, 6 stays). The objects mode leaves it alone.
    const struct {
        std::uint8_t mode, before, after, textureBrush, heightsBrush;
    } cases[] = {{EDIT_MODE_TEXTURE, 9, 6, 1, 0}, {EDIT_MODE_TEXTURE, 7, 6, 1, 0}, {EDIT_MODE_TEXTURE, 3, 3, 1, 0},
                 {EDIT_MODE_HEIGHTS, 2, 4, 0, 1}, {EDIT_MODE_HEIGHTS, 0, 4, 0, 1}, {EDIT_MODE_HEIGHTS, 6, 6, 0, 1},
                 {EDIT_MODE_OBJECTS, 2, 2, 0, 0}};
    for (const auto& c : cases) {
        // The mode before closes its window, as the default mode's button does.
        EnterEditMode(EDIT_MODE_DEFAULT);
        // Both flags are raised first, so a 0 afterwards shows that EnterEditMode cleared it. The
        // objects case expects both to be cleared.
        g_bTextureBrushOn = g_bHeightsBrushOn = 1;
        g_EditorBrushSize = c.before;
        EnterEditMode(c.mode);
        EXPECT_EQ(g_EditorBrushSize, c.after) << int(c.mode) << " " << int(c.before);
        EXPECT_EQ(g_bTextureBrushOn, c.textureBrush);
        EXPECT_EQ(g_bHeightsBrushOn, c.heightsBrush);
    }
    // Entering the texture mode selects texture 0, while leaving it through another mode's button
    // sets EDITOR_NO_TEXTURE.
    EnterEditMode(EDIT_MODE_TEXTURE);
    EXPECT_EQ(g_EditorTexture, 0);
}

TEST_F(EditorModes, TheUnitsButtonNeedsAPlayerOnTheMap)
{
    g_wNumPlayer = 0;
    OnUnitsMode(nullptr, 0, 0);
    EXPECT_EQ(g_EditMode, EDIT_MODE_DEFAULT);
    EXPECT_EQ(g_EditStatusText, u" Default Mode ");
    g_wNumPlayer = 1;
    OnUnitsMode(nullptr, 0, 0);
    EXPECT_EQ(g_EditMode, EDIT_MODE_UNITS);
    EXPECT_EQ(g_EditStatusText, u"Units Mode");
}

// The window stack closes every window when the editor ends; a mode's window it closed must not
// stay behind as the one the next editor opens again.
TEST_F(EditorModes, AModesWindowClosedWithTheStackIsForgotten)
{
    // Without a player OnUnitsMode would stay in the default mode, and there would be no units
    // window to check.
    g_wNumPlayer = 1;
    OnUnitsMode(nullptr, 0, 0);
    ASSERT_NE(g_EditorUnitsWindow, nullptr);
    CloseAllWindows();
    EXPECT_EQ(g_EditorUnitsWindow, nullptr);
    OnObjectsMode(nullptr, 0, 0);
    ASSERT_NE(g_EditorObjectsWindow, nullptr);
    CloseAllWindows();
    EXPECT_EQ(g_EditorObjectsWindow, nullptr);
}

TEST_F(EditorModes, TheOpenWindowsOwnButtonClosesItAndKeepsTheMode)
{
    EnterEditMode(EDIT_MODE_OBJECTS);
    // Stored as the mode's own window, the container makes the handler see a press on the button
    // of a mode that is already open, which closes the window instead of entering the mode again.
    g_EditorObjectsWindow = FakeWindow();
    ASSERT_NE(g_EditorObjectsWindow, nullptr);
    OnObjectsMode(nullptr, 0, 0);
    EXPECT_EQ(g_EditorObjectsWindow, nullptr);
    EXPECT_EQ(g_EditMode, EDIT_MODE_OBJECTS);
    EXPECT_EQ(g_EditStatusText, u"Objects Mode");
    // The heights window is hidden and shown instead.
    EnterEditMode(EDIT_MODE_HEIGHTS);
    g_EditorHeightsWindow = FakeWindow();
    // The pointer must survive this press: the heights window is only hidden, with m_Visible going
    // to 0, and the second press shows the same window again.
    OnHeightsMode(nullptr, 0, 0);
    ASSERT_NE(g_EditorHeightsWindow, nullptr);
    EXPECT_EQ(g_EditorHeightsWindow->m_Visible, 0);
    OnHeightsMode(nullptr, 0, 0);
    EXPECT_EQ(g_EditorHeightsWindow->m_Visible, 1);
    // Another mode closes the current mode's window; the texture mode forgets its texture.
    OnTextureMode(nullptr, 0, 0);
    EXPECT_EQ(g_EditorHeightsWindow, nullptr);
    EXPECT_EQ(g_EditMode, EDIT_MODE_TEXTURE);
    g_EditorTextureWindow = FakeWindow();
    OnWaterMode(nullptr, 0, 0);
    EXPECT_EQ(g_EditorTextureWindow, nullptr);
    EXPECT_EQ(g_EditorTexture, EDITOR_NO_TEXTURE);
    EXPECT_EQ(g_EditMode, EDIT_MODE_WATER);
}

// ---- the start and the end ------------------------------------------------------------------------

class EditorStart : public SampleWorldTest {
protected:
    void SetUp() override
    {
        SampleWorldTest::SetUp();
        InitWindows();
        saved = MenuServices();
        // The count tells a failed start, which leaves through this service once, from a session
        // that stays open. The lambda holds a pointer to the fixture, so TearDown has to put the
        // saved services back before the fixture is gone.
        MenuServices().exitToMenu = [this] {
            ++exits;
            if (g_bEditorMode)
                EditorFree();
        };
        // Reports success without touching the screen, so the editor carries on as if the mode had
        // changed.
        MenuServices().changeScreenMode = [](std::uint8_t) { return true; };
    }
    void TearDown() override
    {
        // A test that already ended its session leaves g_bEditorMode at 0, so the editor is not
        // freed twice. This comes before the base TearDown because the editor was started on the
        // world that the base class set up.
        if (g_bEditorMode)
            EditorFree();
        g_bEditorMode = 0;
        MenuServices() = saved;
        SampleWorldTest::TearDown();
    }
    TMenuServices saved;
    int exits = 0;
};

TEST_F(EditorStart, StartsOnTheNewMapWithTheToolbarAndEndsClean)
{
    StartEditor();
    ASSERT_EQ(g_bEditorMode, 1);
    EXPECT_EQ(exits, 0);
    EXPECT_NE(g_pParticleSystems, nullptr) << "the session's particle systems come with its water";
    EXPECT_EQ(g_MapWidth, 64);
    EXPECT_EQ(g_MapHeight, 192);
    EXPECT_EQ(g_EditMode, EDIT_MODE_DEFAULT);
    EXPECT_EQ(g_EditStatusText, u" Default Mode ");
    // Both view coordinates must be odd once the editor has started, unlike the 2, 2 that
    // CreateMap alone leaves.
    EXPECT_EQ(g_ViewX % 2, 1);
    EXPECT_EQ(g_ViewY % 2, 1);
    EXPECT_EQ((std::vector<std::int32_t>{g_EditorClipRect, g_EditorClipRect + 4}),
              (std::vector<std::int32_t>{2, 2, 3, 3}));
    ASSERT_NE(g_EditorToolbar, nullptr);
    EXPECT_EQ(g_EditorToolbar->m_ObjectMode, EDITOR_TOOLBAR_ID);
    EXPECT_EQ(g_EditorToolbar->m_W, 175);
    EXPECT_EQ(g_EditorToolbar->m_H, 479);
    ASSERT_NE(g_EditorToolbar->m_Picture, nullptr);
    // A set drops duplicates, so the comparison below proves that these eleven ids and no others
    // occur, but not how many children there are.
    std::set<std::uint32_t> ids;
    for (int i = 0; i < g_EditorToolbar->m_ChildCount; ++i) {
        const TWindow* b = g_EditorToolbar->m_Children[i];
        ids.insert(b->m_ObjectMode);
        EXPECT_NE(b->m_Picture, nullptr) << b->m_ObjectMode;
        EXPECT_EQ(b->m_W, 128);
        EXPECT_EQ(b->m_H, 26);
    }
    EXPECT_EQ(ids, (std::set<std::uint32_t>{266, 267, 268, 269, 270, 271, 272, 273, 274, 611, 614}));
    // F1 closes and opens it.
    EXPECT_FALSE(ToggleEditorToolbar());
    EXPECT_EQ(g_EditorToolbar, nullptr);
    // Opened again so that EditorFree has a toolbar to close, and the null check after it means
    // something.
    EXPECT_TRUE(ToggleEditorToolbar());

    EditorFree();
    EXPECT_EQ(g_bEditorMode, 0);
    EXPECT_EQ(g_EditorToolbar, nullptr);
    EXPECT_EQ(g_pWater, nullptr);
    EXPECT_EQ(g_pParticleSystems, nullptr);
    EXPECT_EQ(g_WindowCount, 0);
}

TEST_F(EditorStart, TheLoadWindowsBackButtonReturnsToTheEditor)
{
    StartEditor();
    ASSERT_EQ(g_bEditorMode, 1);
    OnEditorLoad(nullptr, 0, 0);
    // The handlers put off their screen changes, so the test has to run them itself after each
    // press before it looks at the windows.
    RunDeferredScreenChanges();
    ASSERT_NE(g_MainMenuWindow, nullptr);
    LoadWindowBack(nullptr, 0, 0);
    RunDeferredScreenChanges();
    DrawAllWindows();
    // The load window must be gone while the session lives on: still in editor mode, no exit
    // counted, and the toolbar and height map in place.
    EXPECT_EQ(g_MainMenuWindow, nullptr);
    EXPECT_EQ(g_bEditorMode, 1);
    EXPECT_EQ(exits, 0);
    EXPECT_NE(g_EditorToolbar, nullptr);
    EXPECT_NE(g_pHeightMap, nullptr);
}

TEST_F(EditorStart, AFailedStartFreesWhatItMadeAndGoesBackToTheMenu)
{
    // The path is resolved while the file still has its name, and kept for moving it back. The
    // cache is dropped after each rename so that lookups see the files as they are now.
    const std::string map = plat::ResolvePath("Maps\\NewMap.dat");
    const std::string aside = map + ".aside";
    ASSERT_EQ(std::rename(map.c_str(), aside.c_str()), 0);
    plat::InvalidatePathCache();
    const maptest::LogWatch log;
    StartEditor();
    // Moved back before anything is checked, so later tests find the sample's map again.
    std::rename(aside.c_str(), map.c_str());
    plat::InvalidatePathCache();
    // The failure is reported at two levels, first by the map's start and then by the editor's,
    // each once. The start then leaves through exitToMenu a single time.
    EXPECT_EQ(log.Count("MapInit() FAILED"), 1);
    EXPECT_EQ(log.Count("EditorInit() FAILED"), 1);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(g_bEditorMode, 0);
    EXPECT_EQ(g_pWater, nullptr);
}

} // namespace

} // namespace editor_shell_test
