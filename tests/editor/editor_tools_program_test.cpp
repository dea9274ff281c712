// The editor's tools as a person uses them in the real program: two players added in the players
// window, a hill raised and smoothed, two textures painted from the palette, a lake painted with the
// water brush, the map saved. Where to click is read from the same windows built here by the game's
// own code.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/game_folder_fixture.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "editor/editor_shell.h"
#include "editor/editor_tools.h"
#include "map/map_file.h"
#include "platform/bytes.h"
#include "sample_game.h"
#include "ui/frontend/menu_file.h"
#include "ui/frontend/menus.h"
#include "ui/ingame/message_dialogs.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"

namespace {

struct TPoint {
    std::int32_t x = -1, y = -1;
};

TPoint Centre(const TWindow& w)
{
    return {w.ScreenX() + w.m_W / 2, w.ScreenY() + w.m_H / 2};
}

TPoint ButtonOf(TContainer* w, TButtonCallback handler)
{
    for (int i = 0; w != nullptr && i < w->m_ChildCount; ++i)
        if (w->m_Children[i]->m_Kind == WK_BUTTON && static_cast<TButton*>(w->m_Children[i])->m_OnClick == handler)
            return Centre(*w->m_Children[i]);
    return {};
}

// The children of a kind, in the order the window holds them.
std::vector<TWindow*> ChildrenOf(TContainer* w, std::uint8_t kind)
{
    std::vector<TWindow*> out;
    for (int i = 0; w != nullptr && i < w->m_ChildCount; ++i)
        if (w->m_Children[i]->m_Kind == kind)
            out.push_back(w->m_Children[i]);
    return out;
}

std::string Click(int frame, TPoint p)
{
    std::ostringstream s;
    s << frame << " move " << p.x << ' ' << p.y << '\n' << frame + 2 << " press left\n" << frame + 4 << " release left\n";
    return s.str();
}

// Opens a choice box and lets go over its entry.
std::string Choose(int frame, std::int32_t boxX, std::int32_t boxY, int entry)
{
    const int x = boxX + 30, y = boxY;
    std::ostringstream s;
    s << frame << " move " << x << ' ' << y + 10 << '\n'
      << frame + 2 << " press left\n"
      << frame + 4 << " move " << x << ' ' << y + 25 + 25 * entry + 12 << '\n'
      << frame + 6 << " release left\n";
    return s.str();
}

std::string Type(int frame, const std::string& text)
{
    std::ostringstream s;
    for (std::size_t i = 0; i < text.size(); ++i)
        s << frame + 2 * static_cast<int>(i) << " text " << text[i] << '\n';
    return s.str();
}

class EditorToolsProgram : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_TRUE(testsupport::CopySampleGameFolder(dir.Path()));
        savedMode = g_ScreenMode;
        LoadGameInfo();
        ASSERT_GT(LoadResStrings(), 0u);
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        ASSERT_TRUE(InitWindows());
        ReadMenuTxt();
        MakeMenu(0, &g_MainMenuWindow);
        ASSERT_NE(g_MainMenuWindow, nullptr);
        editorEntry = ButtonOf(g_MainMenuWindow, MenuEditorOrMuseum);
        frontExit = ButtonOf(g_MainMenuWindow, MenuExit);
        CloseWindow(g_MainMenuWindow);
        g_MainMenuWindow = nullptr;
        ASSERT_TRUE(ToggleEditorToolbar());
        const std::pair<TPoint*, TButtonCallback> toolbar[] = {
            {&save, OnEditorSave},       {&exit, OnEditorExit}, {&heights, OnHeightsMode},
            {&textures, OnTextureMode}, {&water, OnWaterMode}, {&properties, OnEditorProperties}};
        for (const auto& [point, handler] : toolbar)
            *point = ButtonOf(g_EditorToolbar, handler);
        g_bEditorMode = 1;
        TogglePlayersWindow();
        ASSERT_NE(g_EditorPlayersWindow, nullptr);
        const auto boxes = ChildrenOf(g_EditorPlayersWindow, WK_CHOICE_BOX);
        const auto buttons = ChildrenOf(g_EditorPlayersWindow, WK_BUTTON);
        const auto names = ChildrenOf(g_EditorPlayersWindow, WK_EDIT_BOX);
        ASSERT_EQ(boxes.size(), 2u);
        ASSERT_EQ(buttons.size(), 3u);
        ASSERT_EQ(names.size(), 1u);
        nationX = boxes[0]->ScreenX();
        nationY = boxes[0]->ScreenY();
        nameBox = Centre(*names[0]);
        add = Centre(*buttons[0]);
        ok = Centre(*buttons[2]);
        TogglePlayersWindow();
        TContainer* h = OpenHeightsWindow();
        ASSERT_NE(h, nullptr);
        const auto toolBoxes = ChildrenOf(h, WK_CHOICE_BOX);
        ASSERT_EQ(toolBoxes.size(), 1u);
        toolX = toolBoxes[0]->ScreenX();
        toolY = toolBoxes[0]->ScreenY();
        CloseWindow(h);
        TContainer* t = OpenTextureWindow();
        ASSERT_NE(t, nullptr);
        paletteX = t->ScreenX();
        paletteY = t->ScreenY();
        for (TWindow* b : ChildrenOf(t, WK_BUTTON))
            if (b->m_ObjectMode == 277)
                pageOn = Centre(*b);
        CloseWindow(t);
        g_bEditorMode = 0;
        TContainer* box = ShowConfirmBox(-1, -1, u"?", CloseParentWindow, CloseParentWindow);
        ASSERT_NE(box, nullptr);
        for (TWindow* b : ChildrenOf(box, WK_BUTTON))
            if (b->m_Hotkey == 13)
                yes = Centre(*b);
        CloseAllWindows();
        FreeInterfaceSlots();
        FreeMenuTxt();
        DirectDrawFree();
        for (const TPoint& p : {editorEntry, frontExit, save, exit, yes, heights, textures, water, properties, nameBox, add,
                                ok, pageOn})
            ASSERT_GE(p.x, 0) << "every button the script clicks was found";
    }
    void TearDown() override
    {
        g_ScreenMode = savedMode;
        GameFolderTest::TearDown();
    }

    int RunProgram(const std::string& script, const std::string& env)
    {
        testsupport::WriteText(dir / "script.txt", script);
        return testsupport::RunGameProgram(dir.Path(), "KORVELA_TEST_INPUT=script.txt " + env, "+video 0 +editor 1");
    }
    // The palette icon of a texture on the page that starts at first.
    TPoint Icon(int texture, int first) const
    {
        const int i = texture - first;
        return {paletteX + 8 + 68 * (i / 2) + 32, paletteY + 8 + 68 * (i % 2) + 32};
    }

    TPoint editorEntry, frontExit, save, exit, yes, heights, textures, water, properties, nameBox, add, ok, pageOn;
    std::int32_t nationX = 0, nationY = 0, toolX = 0, toolY = 0, paletteX = 0, paletteY = 0;
    std::uint8_t savedMode = 0;
};

TEST_F(EditorToolsProgram, PlayersAHillTwoTexturesAndALakeAreSavedWithTheMap)
{
    const TPoint hill{460, 430}, earth{600, 520}, field{380, 560}, lake{700, 380};
    std::ostringstream s;
    s << "20 keydown Ctrl\n" << Click(22, editorEntry) << "30 keyup Ctrl\n";
    // Two players: Foch of Russia and Haig of France.
    s << Click(50, properties) << Click(60, nameBox) << Type(70, "Foch") << Choose(80, nationX, nationY, 1)
      << Click(90, add);
    // The name box takes the keys again once clicked.
    s << Click(96, nameBox);
    for (int i = 0; i < 4; ++i)
        s << 102 + 2 * i << " key Backspace\n";
    s << Type(110, "Haig") << Choose(120, nationX, nationY, 3) << Click(130, add) << Click(140, ok);
    // A hill raised three times at one point, then smoothed twice.
    s << Click(160, heights) << Click(170, hill) << Click(180, hill) << Click(190, hill)
      << Choose(200, toolX, toolY, 1) << Click(210, hill) << Click(220, hill);
    // Earth (texture 9) and, two pages on, field (texture 41).
    s << Click(240, textures) << Click(250, Icon(9, 0)) << Click(260, earth) << Click(270, {earth.x + 40, earth.y + 10})
      << Click(280, pageOn) << Click(290, pageOn) << Click(300, Icon(41, 32)) << Click(310, field)
      << Click(320, {field.x + 50, field.y});
    // A lake.
    s << Click(340, water) << Click(350, lake) << Click(360, {lake.x + 60, lake.y + 20});
    const std::string editing = s.str();

    ASSERT_EQ(RunProgram(editing, "KORVELA_TEST_FRAMES=380 KORVELA_TEST_SHOT=tools.bmp"), 0) << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    EXPECT_TRUE(std::filesystem::exists(dir / "tools.bmp"));
    // Where the shots are kept for a look, the players, heights and texture windows at work too.
    if (const char* keep = std::getenv("KORVELA_EDITOR_SHOTS")) {
        testsupport::WriteText(std::string(keep) + "/tools.bmp", testsupport::ReadText(dir / "tools.bmp"));
        for (const auto& [frames, shot] : {std::pair{138, "players.bmp"}, {228, "heights.bmp"}, {330, "textures.bmp"}}) {
            ASSERT_EQ(RunProgram(editing, "KORVELA_TEST_FRAMES=" + std::to_string(frames) + " KORVELA_TEST_SHOT=" + shot), 0)
                << Log();
            testsupport::WriteText(std::string(keep) + "/" + shot, testsupport::ReadText(dir / shot));
        }
    }

    // The same again, then saved as "Somme" and the editor left.
    std::ostringstream more;
    more << editing << Click(390, save);
    for (int i = 0; i < 16; ++i)
        more << 420 + 2 * i << " key Backspace\n";
    more << Type(460, "Somme") << "480 key Return\n" << Click(510, exit) << Click(540, yes) << Click(580, frontExit);
    std::filesystem::remove(dir / "ReportError.log");
    ASSERT_EQ(RunProgram(more.str(), "KORVELA_TEST_FRAMES=100000"), 0) << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    ASSERT_TRUE(std::filesystem::exists(dir / "Maps/Somme.dat")) << Log();

    std::uint32_t size = 0;
    std::uint8_t* raw = LoadCompressedFile("Maps\\Somme.dat", &size);
    ASSERT_NE(raw, nullptr);
    const std::vector<std::uint8_t> bytes(raw, raw + size);
    FreeCompressedFile(raw);
    ASSERT_GE(bytes.size(), 8u);
    const int w = plat::ReadU16LE(&bytes[4]), h = plat::ReadU16LE(&bytes[6]);
    ASSERT_GT(bytes.size(), 10 + 25u * w * h);
    int highest = 0, lakeCells = 0, earthCells = 0, fieldCells = 0;
    for (int i = 0; i < w * h; ++i) {
        const std::uint8_t* c = &bytes[8 + 25 * static_cast<std::size_t>(i)];
        highest = std::max<int>(highest, c[0]);
        lakeCells += c[0] == 30 ? 1 : 0;
        const std::uint16_t base = plat::ReadU16LE(c + 1);
        if ((base & 0x8000) == 0)
            continue;
        for (int k = 0; k < 9; ++k) {
            const std::uint16_t o = plat::ReadU16LE(c + 5 + 2 * k);
            earthCells += o == 10 ? 1 : 0;
            fieldCells += o == 42 ? 1 : 0;
        }
    }
    EXPECT_GT(highest, 100) << "the hill stands";
    EXPECT_LT(highest, 250) << "and was smoothed";
    EXPECT_GT(lakeCells, 0) << "the lake's ground lies at the water's height";
    EXPECT_GT(earthCells, 0);
    EXPECT_GT(fieldCells, 0);
    const std::size_t players = 8 + 25u * w * h;
    ASSERT_EQ(plat::ReadU16LE(&bytes[players]), 2) << "the map has its two players";
    ASSERT_GT(bytes.size(), players + 2 + 2 * 44);
    const auto nameOf = [&](int p) {
        std::u16string name;
        for (int k = 0; k < 20; ++k)
            if (const char16_t c = plat::ReadU16LE(&bytes[players + 2 + 44 * p + 2 * k]); c != 0)
                name += c;
            else
                break;
        return name;
    };
    EXPECT_EQ(nameOf(0), u"Foch");
    EXPECT_EQ(nameOf(1), u"Haig");
    EXPECT_EQ(bytes[players + 2 + 40], 0) << "Russia";
    EXPECT_EQ(bytes[players + 2 + 44 + 40], 2) << "France";
}

} // namespace
