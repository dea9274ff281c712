/*
 * Drives the editor's keyboard handling by sending raw key messages to EditorHandleMessage and
 * then reading the editor's global state. The fixture puts those globals into a known state before
 * each test, on a small test world with a temporary folder as the game root, so tests depend
 * neither on each other nor on real map files. A modifier stays held between calls until its
 * release is sent, so the order of presses and releases decides what a key does. Two checks call
 * editor functions directly: turning the selected units and building the quick-save path.
 */
#include "editor/editor_keys.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/settings.h"
#include "editor/editor.h"
#include "editor/editor_shell.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "support/test_world.h"
#include "test_support.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_file.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace editor_keys_test {

namespace {

using testworld::TestWorld;

// Sends the press alone. The editor treats the key as held until Up sends its release, which
// matters most for 16 (Shift) and 17 (Ctrl).
void Down(std::uint32_t key)
{
    EditorHandleMessage(plat::MSG_KEYDOWN, key, 0);
}
void Up(std::uint32_t key)
{
    EditorHandleMessage(plat::MSG_KEYUP, key, 0);
}

class EditorKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be read before the next line replaces it, as TearDown needs the old root.
        oldRoot = plat::GetGameRoot();
        plat::SetGameRoot(dir.Path());
        savedSpeed = g_GameSpeed;
        g_bEditorMode = 1;
        g_EditMode = EDIT_MODE_DEFAULT;
        g_bEditorPlayersWindowOpen = 0;
        g_bAdvancedPathEdit = 0;
        g_EditorKeyA = g_EditorKeyB = g_EditorKeyC = g_EditorKeyD = 0;
        g_ShiftDown[MyPlayer] = g_CtrlDown[MyPlayer] = 0;
        g_EditorBrushSize = 3;
        g_EditorCursorCell = {9, 13};
        // The value 1 marks an untouched rectangle: with the cursor at cell 9, 13 a key that sets
        // the corner writes 10 and 14, so a change can't be missed.
        for (auto& r : g_EditorClipRect)
            r = 1;
        ClearWindowKeys();
    }
    void TearDown() override
    {
        g_bEditorMode = 0;
        g_EditMode = EDIT_MODE_DEFAULT;
        g_bEditorPlayersWindowOpen = 0;
        g_bAdvancedPathEdit = 0;
        g_EditorKeyA = g_EditorKeyB = g_EditorKeyC = g_EditorKeyD = 0;
        g_ShiftDown[MyPlayer] = g_CtrlDown[MyPlayer] = 0;
        g_GameSpeed = savedSpeed;
        ClearWindowKeys();
        if (!g_bMiniMapShown)
            g_bMiniMapShown = 1;
        // Members are destroyed after TearDown, so the root stops pointing into the temporary
        // folder while that folder still exists.
        plat::SetGameRoot(oldRoot);
    }
    // Selects every unit of the player.
    static void SelectAllOf(std::uint8_t player)
    {
        for (TUnit* u = g_Strateg[player]->FirstUnit; u != nullptr; u = u->m_pNext)
            AddUnitToSelection(player, u);
    }

    TestWorld world{20, 40};
    testsupport::TempDir dir;
    std::string oldRoot;
    std::uint8_t savedSpeed = 0;
};

TEST_F(EditorKeys, ShiftAndCtrlAreHeldFlagsOfTheLocalPlayer)
{
    Down(16);
    Down(17);
    EXPECT_EQ(g_ShiftDown[MyPlayer], 1);
    EXPECT_EQ(g_CtrlDown[MyPlayer], 1);
    Up(16);
    EXPECT_EQ(g_ShiftDown[MyPlayer], 0);
    EXPECT_EQ(g_CtrlDown[MyPlayer], 1);
    // A typed character is for the focused edit box, except while Ctrl is held.
    EditorHandleMessage(plat::MSG_CHAR, 'x', 0);
    EXPECT_TRUE(PendingWindowKeys().empty());
    Up(17);
    EditorHandleMessage(plat::MSG_CHAR, 'x', 0);
    // Exactly one 'x' in the queue shows that the character typed under Ctrl was dropped, not just
    // delayed.
    EXPECT_EQ(PendingWindowKeys(), std::deque<std::uint32_t>{'x'});
}

TEST_F(EditorKeys, EveryBlockedKeyDoesNothingWhileThePlayersWindowIsOpen)
{
    TUnit* unit = world.AddUnit(0, testworld::kRifleman, 5, 10);
    ASSERT_NE(unit, nullptr);
    SelectAllOf(0);
    const std::uint8_t minimap = g_bMiniMapShown;
    // A middle value, so that either speed key would show: 107 would give 51 and 109 would give
    // 49.
    g_GameSpeed = 50;
    g_bEditorPlayersWindowOpen = 1;
    // Both modifiers are held because some of these keys act only in combination, such as Ctrl+Q.
    // Without them an unchanged state would prove little.
    Down(16);
    Down(17);
    // Virtual key codes: 46 is Delete, 107 and 109 are plus and minus on the number pad, and the
    // rest are the capital letters' ASCII codes.
    for (std::uint32_t key : {46u, 65u, 67u, 68u, 70u, 72u, 74u, 77u, 78u, 81u, 85u, 87u, 107u, 109u}) {
        SCOPED_TRACE(key);
        Down(key);
        Up(key);
        EXPECT_EQ(g_EditorClipRect[0], 1);
        EXPECT_EQ(g_EditorClipRect[2], 1);
        EXPECT_EQ(g_GameSpeed, 50);
        EXPECT_EQ(g_bMiniMapShown, minimap);
        EXPECT_EQ(g_bAdvancedPathEdit, 0);
        EXPECT_EQ(g_EditorKeyA + g_EditorKeyC + g_EditorKeyD, 0);
        EXPECT_EQ(NumUnits[0], 1);
        EXPECT_FALSE(plat::FileExists(dir.Path() + "/temp_land.tmp"));
    }
    // B and T are no blocked keys.
    Down('B');
    EXPECT_EQ(g_EditorKeyB, 1);
    // The modifiers go up first so that T arrives as a plain key.
    Up(16);
    Up(17);
    Down('T');
    EXPECT_EQ(g_EditMode, EDIT_MODE_TRENCH);
    EXPECT_EQ(g_EditStatusText, u"Trench Mode");
}

TEST_F(EditorKeys, TheSameKeysActWithThePlayersWindowClosed)
{
    g_GameSpeed = 50;
    Down(107);
    EXPECT_EQ(g_GameSpeed, 51);
    Down(109);
    // Two presses take 51 down to 49, past the starting 50, so minus is seen to do more than undo
    // the plus.
    Down(109);
    EXPECT_EQ(g_GameSpeed, 49);
    Down(17);
    Down('Q');
    EXPECT_EQ(g_bAdvancedPathEdit, 1);
    Down('Q');
    EXPECT_EQ(g_bAdvancedPathEdit, 0);
    Down(16);
    Down('A');
    // The corner is the cursor cell plus one on each axis: 9 becomes 10 and 13 becomes 14.
    EXPECT_EQ(g_EditorClipRect[0], 10);
    EXPECT_EQ(g_EditorClipRect[1], 14);
    EXPECT_EQ(g_EditorKeyA, 1);
    Up('A');
    EXPECT_EQ(g_EditorKeyA, 0);
}

TEST_F(EditorKeys, GameSpeedStaysWithin0And99)
{
    g_GameSpeed = 99;
    Down(107);
    EXPECT_EQ(g_GameSpeed, 99);
    g_GameSpeed = 0;
    // An unsigned byte stepped below 0 would wrap to 255, the fastest way for a missing lower
    // bound to show.
    Down(109);
    EXPECT_EQ(g_GameSpeed, 0);
}

TEST_F(EditorKeys, CtrlDigitsSetTheBrushSizeWithinTheModesRange)
{
    // Texture mode takes 5 but refuses 7 and 9, heights mode takes 9, and the default and objects
    // modes ignore digits. A refused digit leaves the size at 3 instead of clamping it.
    const struct {
        std::uint8_t mode;
        char digit;
        std::uint8_t expected; // from size 3
    } cases[] = {
        {EDIT_MODE_TEXTURE, '5', 5}, {EDIT_MODE_TEXTURE, '0', 0}, {EDIT_MODE_TEXTURE, '7', 3},
        {EDIT_MODE_TEXTURE, '9', 3}, {EDIT_MODE_HEIGHTS, '3', 3}, {EDIT_MODE_HEIGHTS, '6', 6},
        {EDIT_MODE_HEIGHTS, '9', 9}, {EDIT_MODE_DEFAULT, '5', 3}, {EDIT_MODE_OBJECTS, '5', 3},
    };
    for (const auto& c : cases) {
        g_EditMode = c.mode;
        g_EditorBrushSize = 3;
        Down(17);
        Down(static_cast<std::uint32_t>(c.digit));
        EXPECT_EQ(g_EditorBrushSize, c.expected) << int(c.mode) << " " << c.digit;
        Up(17);
        // Without Ctrl a digit is no brush key.
        Down(static_cast<std::uint32_t>(c.digit));
        EXPECT_EQ(g_EditorBrushSize, c.expected);
    }
}

TEST_F(EditorKeys, ArrowKeysScrollWithinTheMapsBorders)
{
    {
        g_ViewX = 1;
        g_ViewY = 1;
    }
    // 37 is the left arrow and 38 the up arrow; from 1, neither may move the view further.
    Down(37);
    Down(38);
    EXPECT_EQ(g_ViewX, 1);
    EXPECT_EQ(g_ViewY, 1);
}

TEST_F(EditorKeys, DeleteRemovesEveryPlayersSelectedUnitsAndTheEmptiedPlayerCanGetUnitsAgain)
{
    ASSERT_NE(world.AddUnit(0, testworld::kRifleman, 5, 10), nullptr);
    ASSERT_NE(world.AddUnit(0, testworld::kRifleman, 7, 10), nullptr);
    TUnit* doomed = world.AddUnit(1, testworld::kRifleman, 9, 12);
    TUnit* kept = world.AddUnit(1, testworld::kRifleman, 11, 12);
    ASSERT_TRUE(doomed && kept);
    SelectAllOf(0);
    AddUnitToSelection(1, doomed);
    // One press covers both players: player 0 loses both units, player 1 loses one of two.
    Down(46);
    EXPECT_EQ(NumUnits[0], 0);
    EXPECT_EQ(NumUnits[1], 1);
    EXPECT_EQ(g_Strateg[1]->FirstUnit, kept);
    EXPECT_EQ(g_Strateg[0]->NumSelectedUnits, 0);
    EXPECT_EQ(g_Strateg[0]->SelectionHead, nullptr);
    EXPECT_EQ(g_Strateg[1]->SelectionHead, nullptr);
    // The editor never ends a player: the first player takes a unit again.
    EXPECT_EQ(g_Strateg[0]->Dead, 0);
    // CreateUnitAt takes a pixel position, so the cell is converted to its centre first.
    const testworld::TPixel at = testworld::CellCentre(6, 20);
    EXPECT_NE(CreateUnitAt(at.x, at.y, 0, testworld::kRifleman, 1), UNIT_NO_INDEX);
    EXPECT_EQ(NumUnits[0], 1);
}

TEST_F(EditorKeys, SelectedUnitsOfEveryPlayerTurnTogether)
{
    TUnit* a = world.AddUnit(0, testworld::kRifleman, 5, 10);
    TUnit* b = world.AddUnit(1, testworld::kRifleman, 9, 12);
    TUnit* c = world.AddUnit(1, testworld::kRifleman, 11, 12);
    ASSERT_TRUE(a && b && c);
    // The unselected unit gets a facing other than 6, so turning it by mistake would show.
    c->Orient = 1;
    AddUnitToSelection(0, a);
    AddUnitToSelection(1, b);
    SetSelectedUnitsOrient(6);
    EXPECT_EQ(a->Orient, 6);
    EXPECT_EQ(b->Orient, 6);
    EXPECT_EQ(c->Orient, 1);
}

TEST_F(EditorKeys, F5SavesUnderTheMapsOwnName)
{
    std::snprintf(g_MapName, sizeof g_MapName, "%s", "Quick.dat");
    EXPECT_EQ(EditorQuickSavePath(), "Maps\\Quick.dat");
    // The temporary root starts without a Maps folder, so it is made before the save.
    plat::MakeDirectories(dir.Path() + "/Maps");
    // 116 is F5, and only its release is sent: the save runs on key up.
    Up(116);
    EXPECT_TRUE(plat::FileExists(plat::ResolvePath("Maps\\Quick.dat")));
    EXPECT_TRUE(plat::FileExists(plat::ResolvePath("Maps\\Quick_m.min")));
}

} // namespace

} // namespace editor_keys_test
