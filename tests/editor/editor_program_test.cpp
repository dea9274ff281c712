// The map editor as a person uses it: the real program in a sample game folder, driven by a script
// of clicks and keys, from the front menu into the editor, over the map, copying and pasting a
// piece of it, saving it under a new name and back to the front menu; then the saved map is played
// as a random map by computer players in the simulation runner. Where to click is read from the
// same windows built here by the game's own code.
#include <cstdlib>
#include <cstring>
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
#include "editor/clipboard.h"
#include "editor/editor_shell.h"
#include "platform/bytes.h"
#include "program_script.h"
#include "sample_data.h"
#include "sample_game.h"
#include "ui/frontend/menu_file.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/save_load_windows.h"
#include "ui/ingame/message_dialogs.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_file.h"

namespace editor_program_test {

namespace {

using testsupport::Centre;
using testsupport::Click;
using testsupport::TPoint;

class EditorProgram : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_TRUE(testsupport::CopySampleGameFolder(dir.Path()));
        savedMode = g_ScreenMode;
        ASSERT_NO_FATAL_FAILURE(testsupport::OpenFrontEnd());
        MakeMenu(0, &g_MainMenuWindow);
        ASSERT_NE(g_MainMenuWindow, nullptr);
        editorEntry = testsupport::ButtonOf(g_MainMenuWindow, MenuEditorOrMuseum);
        frontExit = testsupport::ButtonOf(g_MainMenuWindow, MenuExit);
        CloseWindow(g_MainMenuWindow);
        g_MainMenuWindow = nullptr;
        ASSERT_TRUE(ToggleEditorToolbar());
        save = testsupport::ButtonOf(g_EditorToolbar, OnEditorSave);
        exit = testsupport::ButtonOf(g_EditorToolbar, OnEditorExit);
        load = testsupport::ButtonOf(g_EditorToolbar, OnEditorLoad);
        newMap = testsupport::ButtonOf(g_EditorToolbar, OnEditorNewMap);
        // The load window as the editor opens it, over the maps: its Load button (Enter's) and the
        // row of the sample map with players and woods.
        g_bEditorMode = 1;
        const std::vector<std::u16string> names = ListSaveNames(true);
        TContainer* window = CreateLoadGameWindow();
        g_bEditorMode = 0;
        ASSERT_NE(window, nullptr);
        int hills = -1;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == u"Hills")
                hills = static_cast<int>(i);
        ASSERT_GE(hills, 0);
        loadButton = testsupport::EnterButtonOf(window);
        hillsRow = testsupport::ListRowsOf(window).Row(hills);
        CloseWindow(window);
        g_MainMenuWindow = nullptr;
        // A box shown by the test before this one in the process left the game paused, and a box
        // over a paused game without its menu is refused.
        g_bPaused = 0;
        TContainer* box = ShowConfirmBox(-1, -1, u"?", CloseParentWindow, CloseParentWindow);
        ASSERT_NE(box, nullptr);
        yes = testsupport::EnterButtonOf(box);
        testsupport::CloseFrontEnd();
        for (const TPoint& p : {editorEntry, frontExit, save, exit, yes, load, newMap, loadButton, hillsRow})
            ASSERT_GE(p.x, 0) << "every button the script clicks was found";
    }
    void TearDown() override
    {
        g_ScreenMode = savedMode;
        GameFolderTest::TearDown();
    }

    int RunProgram(const std::string& script, const std::string& env)
    {
        return testsupport::RunScript(dir.Path(), script, env, "+video 0 +editor 1");
    }

    // The map file's content: W, H and the 25-byte cells.
    struct TMapCells {
        int w = 0, h = 0;
        std::vector<std::uint8_t> bytes;
        const std::uint8_t* Cell(int x, int y) const { return &bytes[8 + 25 * (static_cast<std::size_t>(y) * w + x)]; }
    };
    TMapCells ReadMap(const std::string& path) const
    {
        TMapCells m;
        std::uint32_t size = 0;
        std::uint8_t* raw = LoadCompressedFile(path.c_str(), &size);
        if (raw == nullptr)
            return m;
        m.bytes.assign(raw, raw + size);
        FreeCompressedFile(raw);
        if (m.bytes.size() >= 8 && m.bytes[0] == '~' && m.bytes[1] == 'A' && m.bytes[2] == 'M') {
            m.w = plat::ReadU16LE(&m.bytes[4]);
            m.h = plat::ReadU16LE(&m.bytes[6]);
        }
        return m;
    }

    // Ctrl held on the front menu's gallery entry starts the editor on the new map.
    std::string EnterEditor() const
    {
        return "20 keydown Ctrl\n" + Click(22, editorEntry) + "30 keyup Ctrl\n";
    }
    // The sample map with players and woods, through the toolbar's Load, from `frame` on.
    std::string LoadHills(int frame) const { return Click(frame, load) + Click(frame + 80, hillsRow) + Click(frame + 90, loadButton); }
    // Four steps right and two down; Ctrl+Shift with A and D marks a rectangle and copies it,
    // Ctrl+Shift+C pastes it lower down; from frame 170 to 215.
    static std::string ScrollCopyPaste()
    {
        std::ostringstream s;
        for (int i = 0; i < 4; ++i)
            s << 170 + 2 * i << " key Right\n";
        for (int i = 0; i < 2; ++i)
            s << 180 + 2 * i << " key Down\n";
        s << "200 keydown Shift\n201 keydown Ctrl\n202 move 200 200\n204 key A\n206 move 520 440\n208 key D\n"
             "210 move 600 700\n212 key C\n214 keyup Ctrl\n215 keyup Shift\n";
        return s.str();
    }
    std::string State(const std::string& name, const char* part) const
    {
        return testsupport::ReadText(dir / ("state/" + name + part));
    }

    TPoint editorEntry, frontExit, save, exit, yes, load, newMap, loadButton, hillsRow;
    std::uint8_t savedMode = 0;
};

TEST_F(EditorProgram, NewMapThenALoadedMapScrollCopyPasteSaveAsANewNameThenPlayedByComputers)
{
    // Ctrl held on the front menu's gallery entry starts the editor on the new map; its Load
    // button brings a sample map with players and woods into it; four steps right and two down;
    // Ctrl+Shift with A and D marks a rectangle and copies it, Ctrl+Shift+C pastes it lower down.
    const std::string editing = EnterEditor() + LoadHills(50) + ScrollCopyPaste();

    // The editor with the toolbar and the pasted piece, as a shot.
    ASSERT_EQ(RunProgram(editing, "KORVELA_TEST_FRAMES=240 KORVELA_TEST_SHOT=editor.bmp"), 0) << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    EXPECT_TRUE(std::filesystem::exists(dir / "editor.bmp"));
    ASSERT_TRUE(std::filesystem::exists(dir / "temp_land.tmp")) << Log();

    // The same again, then Save, the proposed name rubbed out, "Verdun" typed, Return; Exit, Yes;
    // the front menu's Exit ends the program.
    std::ostringstream more;
    more << editing << Click(250, save);
    for (int i = 0; i < 16; ++i)
        more << 280 + 2 * i << " key Backspace\n";
    const std::string name = "Verdun";
    for (std::size_t i = 0; i < name.size(); ++i)
        more << 320 + 2 * i << " text " << name[i] << "\n";
    more << "340 key Return\n" << Click(370, exit) << Click(400, yes) << Click(440, frontExit);
    std::filesystem::remove(dir / "ReportError.log");
    std::filesystem::remove(dir / "temp_land.tmp");
    ASSERT_EQ(RunProgram(more.str(), "KORVELA_TEST_FRAMES=100000 KORVELA_TEST_SHOT=menu.bmp"), 0) << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    ASSERT_TRUE(std::filesystem::exists(dir / "Maps/Verdun.dat")) << Log();
    EXPECT_TRUE(std::filesystem::exists(dir / "Maps/Verdun_m.min"));

    // The saved map holds the copied cells a second time, where they were pasted (the shade is
    // the pasted cells' own).
    const std::vector<std::uint8_t> clip = testsupport::ReadAll(dir / "temp_land.tmp");
    ASSERT_GE(clip.size(), 16u);
    const std::int32_t l = static_cast<std::int32_t>(plat::ReadU32LE(&clip[0]));
    const std::int32_t t = static_cast<std::int32_t>(plat::ReadU32LE(&clip[4]));
    const std::int32_t r = static_cast<std::int32_t>(plat::ReadU32LE(&clip[8]));
    const std::int32_t b = static_cast<std::int32_t>(plat::ReadU32LE(&clip[12]));
    ASSERT_LT(l, r);
    ASSERT_LT(t, b);
    const TMapCells map = ReadMap("Maps\\Verdun.dat");
    ASSERT_GT(map.w, 0);
    ASSERT_GT(map.bytes.size(), 10 + 25u * map.w * map.h);
    EXPECT_GT(plat::ReadU16LE(&map.bytes[8 + 25u * map.w * map.h]), 0) << "the map keeps its players";
    const auto same = [&](int x0, int y0) {
        std::size_t n = 0;
        for (int x = 0; x <= r - l; ++x)
            for (int y = 0; y <= b - t; ++y, ++n) {
                if (x0 + x >= map.w - 2 || y0 + y >= map.h)
                    return false;
                const std::uint8_t* want = &clip[16 + 25 * n];
                const std::uint8_t* got = map.Cell(x0 + x, y0 + y);
                // Base texture and the overlays.
                if (std::memcmp(want + 1, got + 1, 2) != 0 || std::memcmp(want + 5, got + 5, 18) != 0)
                    return false;
            }
        return true;
    };
    int copies = 0;
    for (int y0 = 0; y0 < map.h; ++y0)
        for (int x0 = 0; x0 < map.w; x0 += 2)
            copies += same(x0, y0) ? 1 : 0;
    EXPECT_GE(copies, 2) << "the original and the pasted piece";

    // Computer players play the saved map for 5,000 cycles.
    const std::string cmd = "exec '" + std::string(KORVELA_BINARY_DIR) +
                            "/tools/simrun/korvela-simrun' . 'Maps\\Verdun.dat' 5000 --computer 0,1 > trail.txt 2>/dev/null";
    ASSERT_EQ(testsupport::RunWatched(dir.Path(), cmd), 0) << Log();
    std::istringstream trail(testsupport::ReadText(dir / "trail.txt"));
    int lines = 0;
    for (std::string line; std::getline(trail, line);)
        ++lines;
    EXPECT_GE(lines, 5000);
}

// The editor's New map and Load over a full map (a sample map with players and woods, scrolled,
// a piece copied and pasted) leave every module as a fresh editor's New map and Load leave it: the
// listing of every lifetime and the image of the map the editor would save. A new map takes the
// size of the map before it, so the fresh editor's New map follows the same sample map unchanged.
TEST_F(EditorProgram, NewMapAndLoadOverAFullMapAreAFreshEditorsNewMapAndLoad)
{
    std::filesystem::create_directories(dir / "state");
    const std::string env = "KORVELA_TEST_STATE=state KORVELA_TEST_FRAMES=";
    const auto newMapAt = [&](int frame) { return Click(frame, newMap) + Click(frame + 20, yes); };
    ASSERT_EQ(RunProgram(EnterEditor() + LoadHills(50) + "170 state fresh-load\n" + newMapAt(180) + "230 state fresh-new\n",
                         env + "240"),
              0)
        << Log();
    const std::string full = EnterEditor() + LoadHills(50) + ScrollCopyPaste() + "230 state full\n";
    ASSERT_EQ(RunProgram(full + newMapAt(240) + "290 state new\n", env + "300"), 0) << Log();
    ASSERT_EQ(RunProgram(full + LoadHills(240) + "360 state load\n", env + "370"), 0) << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    ASSERT_FALSE(State("fresh-new", ".lifetimes").empty()) << Log();
    ASSERT_FALSE(State("fresh-load", ".map").empty()) << Log();
    ASSERT_NE(State("full", ".map"), State("fresh-load", ".map")) << "the pasted piece is in the full map";
    const struct {
        const char* after;
        const char* fresh;
    } cases[] = {{"load", "fresh-load"}, {"new", "fresh-new"}};
    for (const auto& c : cases) {
        EXPECT_EQ(State(c.after, ".lifetimes"), State(c.fresh, ".lifetimes")) << c.after;
        EXPECT_TRUE(State(c.after, ".map") == State(c.fresh, ".map")) << c.after << ": the map image";
    }
}

} // namespace

} // namespace editor_program_test
