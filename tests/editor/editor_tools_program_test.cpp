// The editor's tools as a person uses them in the real program: a new map; two players added in the
// players window; a hill raised and smoothed; two textures painted from the palette; a lake painted
// with the water brush; trees and stones from the objects window; a town hall for each player and
// workers beside it from the units window; the map saved. Then the saved map is played by two
// computer players in the simulation runner, and opened in the program for a look. Where to click
// is read from the same windows built here by the game's own code.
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
#include "editor/editor_objects.h"
#include "editor/editor_shell.h"
#include "editor/editor_tools.h"
#include "editor/editor_units.h"
#include "platform/bytes.h"
#include "program_script.h"
#include "sample_game.h"
#include "ui/frontend/menu_file.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/save_load_windows.h"
#include "ui/ingame/message_dialogs.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/units/house_types.h"

namespace editor_tools_program_test {

namespace {

using testsupport::ButtonOf;
using testsupport::Centre;
using testsupport::ChildById;
using testsupport::ChildrenOf;
using testsupport::TPoint;

// A script written step by step; each step takes the frames it needs.
class TScript {
public:
    explicit TScript(int start) : m_Frame(start) {}
    TScript& Click(TPoint p)
    {
        m_Text << testsupport::Click(m_Frame, p);
        m_Frame += 10;
        return *this;
    }
    // A press and its release in one frame, as a touchpad tap gives.
    TScript& Tap(TPoint p)
    {
        m_Text << testsupport::Click(m_Frame, p, "left", 2);
        m_Frame += 10;
        return *this;
    }
    // Opens a choice box by pressing on its caption, moves over an entry and lets go there.
    TScript& Choose(std::int32_t boxX, std::int32_t boxY, int entry)
    {
        const int x = boxX + 30;
        m_Text << m_Frame << " move " << x << ' ' << boxY + 10 << '\n'
               << m_Frame + 2 << " press left\n"
               << m_Frame + 4 << " move " << x << ' ' << boxY + 25 + 25 * entry + 12 << '\n'
               << m_Frame + 6 << " release left\n";
        m_Frame += 10;
        return *this;
    }
    TScript& Key(const char* name, int times = 1)
    {
        m_Text << testsupport::Keys(m_Frame, name, times);
        m_Frame += 2 * times;
        return *this;
    }
    TScript& Type(const std::string& text)
    {
        m_Text << testsupport::Typed(m_Frame, text);
        m_Frame += 2 * static_cast<int>(text.size());
        return *this;
    }
    TScript& Line(const std::string& what)
    {
        m_Text << m_Frame << ' ' << what << '\n';
        m_Frame += 2;
        return *this;
    }
    TScript& Wait(int frames)
    {
        m_Frame += frames;
        return *this;
    }
    int Frame() const { return m_Frame; }
    std::string Str() const { return m_Text.str(); }

private:
    int m_Frame;
    std::ostringstream m_Text;
};

class EditorToolsProgram : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_TRUE(testsupport::CopySampleGameFolder(dir.Path()));
        savedMode = g_ScreenMode;
        ASSERT_NO_FATAL_FAILURE(testsupport::OpenFrontEnd());
        MakeMenu(0, &g_MainMenuWindow);
        ASSERT_NE(g_MainMenuWindow, nullptr);
        editorEntry = ButtonOf(g_MainMenuWindow, MenuEditorOrMuseum);
        frontExit = ButtonOf(g_MainMenuWindow, MenuExit);
        CloseWindow(g_MainMenuWindow);
        g_MainMenuWindow = nullptr;
        ASSERT_TRUE(ToggleEditorToolbar());
        const std::pair<TPoint*, TButtonCallback> toolbar[] = {
            {&newMap, OnEditorNewMap},   {&save, OnEditorSave},       {&exit, OnEditorExit},
            {&heights, OnHeightsMode},   {&textures, OnTextureMode}, {&water, OnWaterMode},
            {&properties, OnEditorProperties}, {&objects, OnObjectsMode}, {&units, OnUnitsMode}};
        for (const auto& [point, handler] : toolbar)
            *point = ButtonOf(g_EditorToolbar, handler);
        load = ButtonOf(g_EditorToolbar, OnEditorLoad);
        g_bEditorMode = 1;
        // The load window as the editor opens it: its Load button (Enter's) and the rows of the maps.
        {
            const std::vector<std::u16string> names = ListSaveNames(true);
            TContainer* window = CreateLoadGameWindow();
            ASSERT_NE(window, nullptr);
            loadButton = testsupport::EnterButtonOf(window);
            maps = testsupport::ListRowsOf(window);
            CloseWindow(window);
            g_MainMenuWindow = nullptr;
        }
        // The players window: the nation choice, the name box, Add and OK.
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
        // The heights window's tool choice and the texture palette.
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
        // The objects window: its kind buttons, the strip's slots, the house icons and the side
        // choice.
        TContainer* o = OpenObjectsWindow();
        ASSERT_NE(o, nullptr);
        houses = ChildById(o, 284);
        trees = ChildById(o, 285);
        stones = ChildById(o, 286);
        for (int i = 0; i < 3; ++i)
            strip[i] = {o->ScreenX() + 110 + 68 * i + 32, o->ScreenY() + 20 + 27};
        hallIcon = {o->ScreenX() + 122 + 46 * HOUSE_WORKER_BUILDING + 20, o->ScreenY() + 33 + 20};
        for (TWindow* b : ChildrenOf(o, WK_CHOICE_BOX))
            if (b->m_X == 379) {
                sideX = b->ScreenX();
                sideY = b->ScreenY();
            }
        CloseWindow(o);
        g_EditorObjectsWindow = nullptr;
        // The units window: the worker's icon and the side choice.
        TContainer* u = EditorOpenUnitsWindow();
        ASSERT_NE(u, nullptr);
        const plat::Point icon = UnitIconPlace(0);
        workerIcon = {u->ScreenX() + icon.x + 20, u->ScreenY() + icon.y + 20};
        for (TWindow* b : ChildrenOf(u, WK_CHOICE_BOX)) {
            unitSideX = b->ScreenX();
            unitSideY = b->ScreenY();
        }
        CloseWindow(u);
        g_EditorUnitsWindow = nullptr;
        g_bEditorMode = 0;
        // A box shown by the test before this one in the process left the game paused, and a box
        // over a paused game without its menu is refused.
        g_bPaused = 0;
        TContainer* box = ShowConfirmBox(-1, -1, u"?", CloseParentWindow, CloseParentWindow);
        ASSERT_NE(box, nullptr);
        yes = testsupport::EnterButtonOf(box);
        testsupport::CloseFrontEnd();
        for (const TPoint& p : {editorEntry, frontExit, newMap, save, exit, yes, heights, textures, water, properties,
                                nameBox, add, ok, pageOn, objects, units, houses, trees, stones, hallIcon, workerIcon})
            ASSERT_GE(p.x, 0) << "every button the script clicks was found";
        ASSERT_GE(sideX, 0);
        ASSERT_GE(unitSideX, 0);
    }
    void TearDown() override
    {
        g_ScreenMode = savedMode;
        GameFolderTest::TearDown();
    }

    // Runs the program in the editor; the shot is kept in KORVELA_EDITOR_SHOTS when that names a
    // folder.
    int RunProgram(const std::string& script, int frames, const std::string& shot)
    {
        const int status = testsupport::RunScript(
            dir.Path(), script, "KORVELA_TEST_FRAMES=" + std::to_string(frames) + " KORVELA_TEST_SHOT=" + shot,
            "+video 0 +editor 1");
        Keep(shot);
        return status;
    }
    void Keep(const std::string& shot)
    {
        testsupport::KeepShot(dir.Path(), shot, "KORVELA_EDITOR_SHOTS");
        testsupport::KeepShot(dir.Path(), "script.txt", "KORVELA_EDITOR_SHOTS", shot + ".txt");
    }
    // The palette icon of a texture on the page that starts at first.
    TPoint Icon(int texture, int first) const
    {
        const int i = texture - first;
        return {paletteX + 8 + 68 * (i / 2) + 32, paletteY + 8 + 68 * (i % 2) + 32};
    }

    // Everything up to the save, the editor left open; the frames worth a shot are noted.
    void Edit(TScript& s)
    {
        // Ctrl held on the front menu's gallery entry starts the editor; New map, Yes.
        s.Line("keydown Ctrl").Click(editorEntry).Line("keyup Ctrl").Wait(10);
        s.Click(newMap).Click(yes).Wait(10);
        // Two players: Foch of Russia and Haig of France.
        s.Click(properties).Click(nameBox).Type("Foch").Choose(nationX, nationY, 1).Click(add);
        // The name box takes the keys again once clicked.
        s.Click(nameBox).Key("Backspace", 4).Type("Haig").Choose(nationX, nationY, 3).Click(add);
        shotFrames.push_back({s.Frame(), "players.bmp"});
        s.Click(ok);
        // A hill raised three times at one point, then smoothed twice.
        const TPoint hill{460, 430}, earth{600, 520}, field{380, 560}, lake{700, 380};
        s.Click(heights).Click(hill).Click(hill).Click(hill).Choose(toolX, toolY, 1).Click(hill).Click(hill);
        shotFrames.push_back({s.Frame(), "heights.bmp"});
        // Earth (texture 9) and, two pages on, field (texture 41).
        s.Click(textures).Click(Icon(9, 0)).Click(earth).Click({earth.x + 40, earth.y + 10});
        s.Click(pageOn).Click(pageOn).Click(Icon(41, 32)).Click(field).Click({field.x + 50, field.y});
        shotFrames.push_back({s.Frame(), "textures.bmp"});
        // A lake.
        s.Click(water).Click(lake).Click({lake.x + 60, lake.y + 20}).Wait(10);
        shotFrames.push_back({s.Frame(), "tools.bmp"});
        // Further along the map, away from the hill and the lake: woods and rocks.
        s.Key("Right", 6).Key("Down", 8).Wait(6);
        s.Click(objects).Click(trees).Click(strip[0]);
        for (TPoint p : {TPoint{300, 280}, TPoint{350, 300}, TPoint{400, 280}, TPoint{330, 340}, TPoint{380, 360}})
            s.Click(p);
        s.Click(strip[1]);
        for (TPoint p : {TPoint{440, 330}, TPoint{470, 290}})
            s.Click(p);
        s.Click(stones).Click(strip[0]);
        for (TPoint p : {TPoint{560, 300}, TPoint{600, 320}, TPoint{640, 300}})
            s.Click(p);
        // A town hall for each player, then four workers in a row below each, a cell apart: a cell
        // takes one unit.
        s.Click(houses);
        s.Choose(sideX, sideY, 0).Click(hallIcon).Click(hallFirst);
        s.Choose(sideX, sideY, 1).Click(hallIcon).Click(hallSecond);
        shotFrames.push_back({s.Frame(), "objects.bmp"});
        s.Click(units);
        s.Choose(unitSideX, unitSideY, 0).Click(workerIcon);
        for (int i = 0; i < 4; ++i)
            s.Click({hallFirst.x - 150 + 100 * i, hallFirst.y + 100});
        s.Choose(unitSideX, unitSideY, 1).Click(workerIcon);
        for (int i = 0; i < 4; ++i)
            s.Click({hallSecond.x - 150 + 100 * i, hallSecond.y + 100});
        // The cursor rests over open ground with the worker's preview under it.
        s.Line("move 700 420").Wait(8);
    }

    TPoint editorEntry, frontExit, newMap, save, exit, yes, heights, textures, water, properties, nameBox, add, ok, pageOn;
    TPoint load, loadButton;
    testsupport::TListRows maps;
    // The row of a map in the editor's load window as it would list the maps now.
    TPoint MapRow(const std::u16string& name) const
    {
        const std::vector<std::u16string> names = ListSaveNames(true);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return maps.Row(static_cast<int>(i));
        return {};
    }
    TPoint objects, units, houses, trees, stones, strip[3], hallIcon, workerIcon;
    const TPoint hallFirst{260, 500}, hallSecond{620, 560};
    std::int32_t nationX = 0, nationY = 0, toolX = 0, toolY = 0, paletteX = 0, paletteY = 0;
    std::int32_t sideX = -1, sideY = -1, unitSideX = -1, unitSideY = -1;
    std::vector<std::pair<int, std::string>> shotFrames;
    std::uint8_t savedMode = 0;
};

// The saved map as the game reads it: its cells, players, houses and units.
struct TSavedMap {
    int w = 0, h = 0;
    int highest = 0, lakeCells = 0, earthCells = 0, fieldCells = 0, treeCells = 0, stoneCells = 0;
    int players = 0;
    std::u16string names[8];
    int nations[8] = {};
    int houses[8] = {}, halls[8] = {}, units[8] = {}, workers[8] = {};
};

bool ReadSavedMap(const char* path, TSavedMap& m)
{
    std::uint32_t size = 0;
    std::uint8_t* raw = LoadCompressedFile(path, &size);
    if (raw == nullptr)
        return false;
    const std::vector<std::uint8_t> bytes(raw, raw + size);
    FreeCompressedFile(raw);
    if (bytes.size() < 8)
        return false;
    m.w = plat::ReadU16LE(&bytes[4]);
    m.h = plat::ReadU16LE(&bytes[6]);
    std::size_t at = 8 + 25u * static_cast<std::size_t>(m.w) * m.h;
    if (bytes.size() < at + 2)
        return false;
    for (int i = 0; i < m.w * m.h; ++i) {
        const std::uint8_t* c = &bytes[8 + 25 * static_cast<std::size_t>(i)];
        m.highest = std::max<int>(m.highest, c[0]);
        m.lakeCells += c[0] == 30 ? 1 : 0;
        const std::uint16_t code = plat::ReadU16LE(c + 23) & 0x7FFF;
        m.treeCells += code >= kObjectTreeFirst && code <= kObjectTreeLast ? 1 : 0;
        m.stoneCells += code >= kObjectStoneFirst && code <= kObjectStoneLast ? 1 : 0;
        const std::uint16_t base = plat::ReadU16LE(c + 1);
        if ((base & 0x8000) == 0)
            continue;
        for (int k = 0; k < 9; ++k) {
            const std::uint16_t o = plat::ReadU16LE(c + 5 + 2 * k);
            m.earthCells += o == 10 ? 1 : 0;
            m.fieldCells += o == 42 ? 1 : 0;
        }
    }
    m.players = plat::ReadU16LE(&bytes[at]);
    at += 2;
    if (m.players > 8 || bytes.size() < at + 44u * static_cast<std::size_t>(m.players) + 16)
        return false;
    for (int p = 0; p < m.players; ++p, at += 44) {
        for (int k = 0; k < 20; ++k)
            if (const char16_t c = plat::ReadU16LE(&bytes[at + 2 * k]); c != 0)
                m.names[p] += c;
            else
                break;
        m.nations[p] = bytes[at + 40];
    }
    for (int p = 0; p < 8; ++p)
        m.houses[p] = plat::ReadU16LE(&bytes[at + 2 * p]);
    at += 16;
    for (int p = 0; p < 8; ++p)
        for (int i = 0; i < m.houses[p]; ++i, at += 132) {
            if (bytes.size() < at + 132)
                return false;
            m.halls[p] += bytes[at + 8] == HOUSE_WORKER_BUILDING ? 1 : 0;
        }
    if (bytes.size() < at + 16)
        return false;
    for (int p = 0; p < 8; ++p)
        m.units[p] = plat::ReadU16LE(&bytes[at + 2 * p]);
    at += 16;
    for (int p = 0; p < 8; ++p)
        for (int i = 0; i < m.units[p]; ++i, at += 112) {
            if (bytes.size() < at + 112)
                return false;
            m.workers[p] += plat::ReadU16LE(&bytes[at + 8]) == 0 ? 1 : 0;
        }
    return true;
}

TEST_F(EditorToolsProgram, AMapMadeWithEveryToolIsSavedAndPlayedByTwoComputerPlayers)
{
    TScript s(20);
    Edit(s);
    // Where the shots are kept for a look, the windows at work and the editor as the edit leaves it.
    if (std::getenv("KORVELA_EDITOR_SHOTS") != nullptr) {
        shotFrames.push_back({s.Frame() + 4, "editor.bmp"});
        for (const auto& [frames, shot] : shotFrames) {
            ASSERT_EQ(RunProgram(s.Str(), frames, shot), 0) << Log();
            EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
        }
    }

    // Saved as "Somme", the editor left and the program ended from the menu.
    s.Click(save).Wait(20).Key("Backspace", 16).Type("Somme").Key("Return").Wait(20);
    s.Click(exit).Wait(10).Click(yes).Wait(30).Click(frontExit);
    std::filesystem::remove(dir / "ReportError.log");
    ASSERT_EQ(RunProgram(s.Str(), 100000, "menu.bmp"), 0) << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    ASSERT_TRUE(std::filesystem::exists(dir / "Maps/Somme.dat")) << Log();
    if (const char* keep = std::getenv("KORVELA_EDITOR_SHOTS"))
        std::filesystem::copy_file(dir / "Maps/Somme.dat", std::filesystem::path(keep) / "Somme.dat",
                                   std::filesystem::copy_options::overwrite_existing);

    TSavedMap map;
    ASSERT_TRUE(ReadSavedMap("Maps\\Somme.dat", map));
    EXPECT_GT(map.highest, 100) << "the hill stands";
    EXPECT_LT(map.highest, 250) << "and was smoothed";
    EXPECT_GT(map.lakeCells, 0) << "the lake's ground lies at the water's height";
    EXPECT_GT(map.earthCells, 0);
    EXPECT_GT(map.fieldCells, 0);
    EXPECT_GE(map.treeCells, 5);
    EXPECT_GE(map.stoneCells, 2);
    ASSERT_EQ(map.players, 2) << "the map has its two players";
    EXPECT_EQ(map.names[0], u"Foch");
    EXPECT_EQ(map.names[1], u"Haig");
    EXPECT_EQ(map.nations[0], 0) << "Russia";
    EXPECT_EQ(map.nations[1], 2) << "France";
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(map.halls[p], 1) << p;
        EXPECT_GE(map.workers[p], 3) << p;
    }

    // Two computer players play it: both put up buildings and train units, and they come to blows.
    // A release build of the runner plays the map 20,000 cycles in seconds; under the sanitizers the
    // test goes as far as the first fight, which comes near cycle 4,200.
    const std::string runner = "exec '" + std::string(KORVELA_BINARY_DIR) +
                               "/tools/simrun/korvela-simrun' . 'Maps\\Somme.dat' ";
    ASSERT_EQ(testsupport::RunWatched(dir.Path(), runner + "2500 --computer 0,1 --counts > counts.txt 2>/dev/null"), 0) << Log();
    const std::string counts = testsupport::ReadText(dir / "counts.txt");
    std::istringstream lines(counts);
    int playersSeen = 0;
    for (std::string line; std::getline(lines, line);) {
        int p = -1, farms = 0, extractors = 0, barracks = 0, military = 0, workers = 0, soldiers = 0, research = 0,
            finishedBarracks = 0, finishedHouses = 0;
        if (std::sscanf(line.c_str(),
                        "player %d: farms %d extractors %d barracks %d military %d workers %d soldiers %d research %d "
                        "finished-barracks %d finished-houses %d",
                        &p, &farms, &extractors, &barracks, &military, &workers, &soldiers, &research, &finishedBarracks,
                        &finishedHouses) != 10)
            continue;
        ++playersSeen;
        EXPECT_GT(finishedHouses, 0) << line;
        EXPECT_GT(workers + soldiers, 0) << line;
    }
    EXPECT_EQ(playersSeen, 2) << counts;
    ASSERT_EQ(testsupport::RunWatched(dir.Path(), runner + "5000 --computer 0,1 --events > events.txt 2>/dev/null"), 0) << Log();
    const std::string events = testsupport::ReadText(dir / "events.txt");
    EXPECT_NE(events.find("first attack at cycle"), std::string::npos) << events;

    // The played map as this machine's player sees it at the start.
    testsupport::RunGameProgram(dir.Path(), "KORVELA_TEST_MISSION=Maps\\\\Somme.dat KORVELA_TEST_SEED=5 KORVELA_TEST_FRAMES=120 "
                                            "KORVELA_TEST_SHOT=played.bmp");
    Keep("played.bmp");
    EXPECT_TRUE(std::filesystem::exists(dir / "played.bmp"));
}

} // namespace

namespace {

int TrenchPieceCells(const char* path)
{
    std::uint32_t size = 0;
    std::uint8_t* raw = LoadCompressedFile(path, &size);
    if (raw == nullptr)
        return -1;
    const std::vector<std::uint8_t> bytes(raw, raw + size);
    FreeCompressedFile(raw);
    const int w = plat::ReadU16LE(&bytes[4]), h = plat::ReadU16LE(&bytes[6]);
    int n = 0;
    for (int i = 0; i < w * h; ++i) {
        const std::uint16_t code = plat::ReadU16LE(&bytes[8 + 25 * static_cast<std::size_t>(i) + 23]) & 0x7FFF;
        n += code >= kObjectTrenchPieceFirst && code <= kObjectTrenchPieceLast ? 1 : 0;
    }
    return n;
}

TEST_F(EditorToolsProgram, TheSampleMapTestWithAPlayerAddedIsEditedSavedAndLoadsAgainInTheEditorAndInAGame)
{
    // Straight from the editor's start, no New map: the sample map Test loaded; a third player,
    // Foch of Great Britain, added; a hill, a texture, a lake, a town hall of Foch's, three of his
    // workers and a trench; saved as "Marne", the editor left and the program ended.
    TScript s(20);
    s.Line("keydown Ctrl").Click(editorEntry).Line("keyup Ctrl").Wait(10);
    s.Click(load).Wait(60).Click(MapRow(u"Test")).Click(loadButton).Wait(20);
    // Away from the map's edges, where nothing may be built.
    s.Key("Right", 4).Key("Down", 10).Wait(6);
    s.Click(properties).Click(nameBox).Type("Foch").Choose(nationX, nationY, 2).Click(add);
    shotFrames.push_back({s.Frame(), "test_players.bmp"});
    s.Click(ok).Wait(10);
    const TPoint hill{300, 260}, earth{420, 380}, lake{160, 420}, hall{450, 600};
    s.Click(heights).Click(hill).Click(hill).Click(hill);
    shotFrames.push_back({s.Frame(), "test_heights.bmp"});
    s.Click(textures).Click(Icon(9, 0)).Click(earth).Click({earth.x + 40, earth.y + 10});
    shotFrames.push_back({s.Frame(), "test_textures.bmp"});
    s.Click(water).Click(lake).Click({lake.x + 40, lake.y + 20}).Wait(10);
    shotFrames.push_back({s.Frame(), "test_water.bmp"});
    s.Click(objects).Click(houses).Choose(sideX, sideY, 2).Click(hallIcon).Click(hall);
    shotFrames.push_back({s.Frame(), "test_objects.bmp"});
    s.Click(units).Choose(unitSideX, unitSideY, 2).Click(workerIcon);
    for (int i = 0; i < 3; ++i)
        s.Click({hall.x - 100 + 100 * i, hall.y + 110});
    shotFrames.push_back({s.Frame(), "test_units.bmp"});
    // Trench mode: a line dragged from one point to another.
    s.Click(units).Key("T").Line("move 420 120").Line("press left");
    for (int i = 1; i <= 6; ++i)
        s.Line("move " + std::to_string(420 + 50 * i) + " " + std::to_string(120 + 10 * i));
    s.Line("release left").Wait(10);
    shotFrames.push_back({s.Frame(), "test_trench.bmp"});
    if (std::getenv("KORVELA_EDITOR_SHOTS") != nullptr)
        for (const auto& [frames, shot] : shotFrames)
            ASSERT_EQ(RunProgram(s.Str(), frames, shot), 0) << Log();
    s.Click(save).Wait(20).Key("Backspace", 16).Type("Marne").Key("Return").Wait(20);
    s.Click(exit).Wait(10).Click(yes).Wait(30).Click(frontExit);
    std::filesystem::remove(dir / "ReportError.log");
    ASSERT_EQ(RunProgram(s.Str(), 100000, "menu.bmp"), 0) << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("no pass map"), std::string::npos) << Log();
    ASSERT_TRUE(std::filesystem::exists(dir / "Maps/Marne.dat")) << Log();
    if (const char* keep = std::getenv("KORVELA_EDITOR_SHOTS"))
        std::filesystem::copy_file(dir / "Maps/Marne.dat", std::filesystem::path(keep) / "Marne.dat",
                                   std::filesystem::copy_options::overwrite_existing);

    TSavedMap map;
    ASSERT_TRUE(ReadSavedMap("Maps\\Marne.dat", map));
    ASSERT_EQ(map.players, 3);
    EXPECT_EQ(map.names[2], u"Foch");
    EXPECT_EQ(map.nations[2], 1) << "Great Britain";
    EXPECT_EQ(map.halls[2], 1);
    EXPECT_EQ(map.workers[2], 3);
    EXPECT_GT(map.lakeCells, 0);
    EXPECT_GT(map.earthCells, 0);
    EXPECT_GT(map.highest, 100) << "the hill";
    const int trench = TrenchPieceCells("Maps\\Marne.dat");
    EXPECT_GT(trench, 3) << "the trench";

    // Loaded in the editor and saved again under another name: every item is there again.
    TScript again(20);
    again.Line("keydown Ctrl").Click(editorEntry).Line("keyup Ctrl").Wait(10);
    again.Click(load).Wait(60).Click(MapRow(u"Marne")).Click(loadButton).Wait(20);
    again.Click(save).Wait(20).Key("Backspace", 16).Type("Marne2").Key("Return").Wait(20);
    again.Click(exit).Wait(10).Click(yes).Wait(30).Click(frontExit);
    ASSERT_EQ(RunProgram(again.Str(), 100000, "menu2.bmp"), 0) << Log();
    ASSERT_TRUE(std::filesystem::exists(dir / "Maps/Marne2.dat")) << Log();
    TSavedMap reloaded;
    ASSERT_TRUE(ReadSavedMap("Maps\\Marne2.dat", reloaded));
    EXPECT_EQ(reloaded.players, map.players);
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(reloaded.names[p], map.names[p]) << p;
        EXPECT_EQ(reloaded.houses[p], map.houses[p]) << p;
        EXPECT_EQ(reloaded.halls[p], map.halls[p]) << p;
        EXPECT_EQ(reloaded.units[p], map.units[p]) << p;
    }
    EXPECT_EQ(reloaded.highest, map.highest);
    EXPECT_EQ(reloaded.lakeCells, map.lakeCells);
    EXPECT_EQ(reloaded.earthCells, map.earthCells);
    EXPECT_EQ(reloaded.treeCells, map.treeCells);
    EXPECT_EQ(TrenchPieceCells("Maps\\Marne2.dat"), trench);

    // In a game: every player with its buildings and units.
    const std::string runner = "exec '" + std::string(KORVELA_BINARY_DIR) +
                               "/tools/simrun/korvela-simrun' . 'Maps\\Marne.dat' ";
    ASSERT_EQ(testsupport::RunWatched(dir.Path(), runner + "1 --computer 0,1,2 --army > army.txt 2>/dev/null"), 0) << Log();
    const std::string army = testsupport::ReadText(dir / "army.txt");
    EXPECT_NE(army.find("player 2"), std::string::npos) << army;
}

// The eight-player sample map loaded in the editor and saved as it is: the saved map is played by
// eight computer players, each of whom builds, and nothing is logged on the way.
TEST_F(EditorToolsProgram, TheEightPlayerMapSavedByTheEditorIsPlayedByEightComputerPlayersWithoutALogLine)
{
    TScript s(20);
    s.Line("keydown Ctrl").Click(editorEntry).Line("keyup Ctrl").Wait(10);
    s.Click(load).Wait(60).Click(MapRow(u"Coast")).Click(loadButton).Wait(30);
    s.Click(save).Wait(20).Key("Backspace", 16).Type("Coast8").Key("Return").Wait(20);
    s.Click(exit).Wait(10).Click(yes).Wait(30).Click(frontExit);
    std::filesystem::remove(dir / "ReportError.log");
    ASSERT_EQ(RunProgram(s.Str(), 100000, "coast8.bmp"), 0) << Log();
    EXPECT_EQ(Log(), "");
    ASSERT_TRUE(std::filesystem::exists(dir / "Maps/Coast8.dat")) << Log();
    if (const char* keep = std::getenv("KORVELA_EDITOR_SHOTS"))
        std::filesystem::copy_file(dir / "Maps/Coast8.dat", std::filesystem::path(keep) / "Coast8.dat",
                                   std::filesystem::copy_options::overwrite_existing);
    TSavedMap map;
    ASSERT_TRUE(ReadSavedMap("Maps\\Coast8.dat", map));
    ASSERT_EQ(map.players, 8);
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(map.halls[p], 1) << p;
        EXPECT_GT(map.workers[p], 0) << p;
    }

    // A release build of the runner plays it 20,000 cycles in seconds; under the sanitizers the
    // test goes as far as every player's first buildings.
    const std::string runner = "exec '" + std::string(KORVELA_BINARY_DIR) +
                               "/tools/simrun/korvela-simrun' . 'Maps\\Coast8.dat' ";
    ASSERT_EQ(testsupport::RunWatched(dir.Path(), runner + "1500 --computer 0,1,2,3,4,5,6,7 --counts > counts.txt 2>/dev/null"), 0)
        << Log();
    EXPECT_EQ(Log(), "");
    const std::string counts = testsupport::ReadText(dir / "counts.txt");
    std::istringstream lines(counts);
    int playersSeen = 0;
    for (std::string line; std::getline(lines, line);) {
        int p = -1, farms = 0, extractors = 0, barracks = 0, military = 0, workers = 0, soldiers = 0;
        if (std::sscanf(line.c_str(), "player %d most: farms %d extractors %d barracks %d military %d workers %d soldiers %d",
                        &p, &farms, &extractors, &barracks, &military, &workers, &soldiers) != 7)
            continue;
        ++playersSeen;
        EXPECT_GT(farms, 0) << line;
    }
    EXPECT_EQ(playersSeen, 8) << counts;
}

} // namespace

} // namespace editor_tools_program_test
