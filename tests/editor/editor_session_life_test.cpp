// The editor's tools from one session to the next: a session that chose tools, then the menu and
// the editor again, opens them as the first session did.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/lifetimes.h"
#include "editor/editor.h"
#include "editor/editor_brush.h"
#include "editor/editor_objects.h"
#include "editor/editor_shell.h"
#include "editor/editor_textures.h"
#include "editor/editor_tools.h"
#include "editor/editor_water.h"
#include "editor_sample_fixture.h"

namespace editor_session_life_test {

namespace {

class EditorSessionLife : public EditorSampleTest {};

TEST_F(EditorSessionLife, ASessionAfterAnotherOpensEveryToolAsTheFirstSessionDid)
{
    // Taken before any tool is chosen, so it records what a first session starts with. Taken any
    // later it would hold the choices themselves and the last comparison would prove nothing.
    const std::string fresh = LifetimeStateListing(TLifetime::Game);
    // In each case kept is true as soon as one of its values is off its starting value. The same
    // check therefore serves twice: it must be true after choose and false in the next session.
    const struct {
        const char* what;
        std::function<void()> choose;
        std::function<bool()> kept;
    } cases[] = {
        {"the heights tool and its values",
         [] {
             OnHeightsToolChosen(2);
             g_HeightsStrength = 40;
             g_HeightsSetValue = 90;
             g_HeightsPreset = 3;
         },
         [] {
             return g_HeightsTool != HEIGHTS_TOOL_RAISE || g_HeightsStrength != 250 || g_HeightsSetValue != 50 ||
                    g_HeightsPreset != 0;
         }},
        {"the texture tool and the palette's page",
         [] {
             CycleTextureTool();
             g_TexturePaletteFirst = 24;
         },
         [] { return g_EditorTextureTool != 0 || g_TexturePaletteFirst != 0; }},
        {"the water's animation tool", [] { EditorWaterSpotTool(); }, [] { return g_EditorWaterTool != 0; }},
        {"the objects' kind, choices and strip",
         [] {
             g_ObjectsKind = OBJECTS_KIND_HOUSES + 1;
             g_ObjectsChosen[1] = 4;
             g_ObjectsOffset = 8;
             g_GroundPictureKind = 2;
         },
         [] {
             return g_ObjectsKind != OBJECTS_KIND_HOUSES || g_ObjectsChosen[1] != 0 || g_ObjectsOffset != 0 ||
                    g_GroundPictureKind != EDITOR_NO_GROUND_PICTURE;
         }},
    };
    for (const auto& c : cases)
        c.choose();
    // A choose that changed nothing would let the later EXPECT_FALSE pass without a test, so the
    // choices are confirmed first.
    for (const auto& c : cases)
        ASSERT_TRUE(c.kept()) << c.what << " was not chosen";
    EditorFree();
    StartEditor();
    ASSERT_EQ(g_bEditorMode, 1);
    for (const auto& c : cases)
        EXPECT_FALSE(c.kept()) << c.what << " carried into the next session";
    // The listing covers the registered game state as a whole, so it can also catch a value that
    // none of the cases names.
    EXPECT_EQ(LifetimeStateListing(TLifetime::Game), fresh);
}

} // namespace

} // namespace editor_session_life_test
