// The editor's map from one to the next: the pass maps every map gets, what a new map or a loaded
// one keeps of the map before it (nothing), what a save keeps of the map (trench pieces, facings),
// the clipboard's rectangle, and the toolbar under the mouse while the map has players.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/lifetimes.h"
#include "core/memory_stream.h"
#include "core/random_table.h"
#include "core/string_table.h"
#include "devices/cursor_state.h"
#include "devices/mouse.h"
#include "editor/clipboard.h"
#include "editor/editor.h"
#include "editor/editor_objects.h"
#include "editor/editor_shell.h"
#include "editor/editor_tools.h"
#include "editor/map_writer.h"
#include "editor/trench_tool.h"
#include "editor_sample_fixture.h"
#include "game/game_load.h"
#include "game/wiring_interface.h"
#include "game/wiring_world.h"
#include "map/map_fixture.h"
#include "platform/bytes.h"
#include "platform/events.h"
#include "platform/input.h"
#include "scene/craters.h"
#include "scene/landscape.h"
#include "scene/map_view.h"
#include "test_support.h"
#include "ui/frontend/menu_file.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/save_load_windows.h"
#include "ui/frontend/single_player.h"
#include "ui/ingame/map_mouse.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/text_renderer.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/trench_pieces.h"
#include "world/map/water.h"
#include "world/movement/passability.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace editor_map_life_test {

namespace {

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    testsupport::WriteText(path.string(), std::string(bytes.begin(), bytes.end()));
}

class EditorMapLife : public EditorSampleTest {
protected:
    // The map file the editor would save now, as bytes.
    static std::vector<std::uint8_t> Image()
    {
        TMapFileData map;
        TMapFileTail tail;
        TOfStreamMemory out;
        EXPECT_TRUE(DescribeEditorMap(map, tail));
        EXPECT_TRUE(WriteMapImage(out, map, tail));
        return {out.Data(), out.Data() + out.Size()};
    }
    static void WriteMap(const char* name, const TMapFileData& map, const TMapFileTail& tail)
    {
        TOfStreamMemory out;
        ASSERT_TRUE(WriteMapImage(out, map, tail));
        ASSERT_TRUE(out.SaveCompressed((std::string("Maps\\") + name).c_str()));
    }
    // A small map of plain meadow that ends after its units: none of the optional blocks.
    static void WriteSmallMap(const char* name)
    {
        TMapFileData map;
        map.width = 16;
        map.height = 54;
        map.cells.resize(std::size_t{map.width} * map.height);
        for (TMapFileCell& c : map.cells) {
            c.height = 52;
            c.base = 1;
        }
        TMapFileTail tail;
        tail.blocks = 0;
        WriteMap(name, map, tail);
    }
    // Fills the map with one of everything a map owns beside its cells.
    static void FillMapContents()
    {
        if (g_wNumPlayer < 8) {
            TMapPlayerRecord record;
            record.name[0] = u'F';
            ASSERT_TRUE(CreateMapPlayer(record, 4));
        }
        g_PortPoints.push_back({10, 20});
        g_PortPoints.push_back({12, 40});
        ASSERT_NE(g_pCraters, nullptr);
        g_pCraters->AddPicture(400, 600, 0);
        g_pCraters->AddPicture(800, 900, 0);
        ASSERT_NE(g_pTrenchPieces, nullptr);
        for (std::uint16_t x = 6; x < 12; ++x)
            ASSERT_TRUE(AddTrenchPiece(g_pTrenchPieces, x, 30, 1));
        ASSERT_NE(g_pWater, nullptr);
        g_pWater->PaintWaterBrush(1200, 1200);
    }
};

// ---- the pass maps ---------------------------------------------------------------------------------

// Units made on a map by the editor's own rule: a point the pass maps let the type stand on.
int UnitsPlacedOnAGrid(std::uint8_t player)
{
    int placed = 0;
    for (int y = 20; y < g_MapHeight - 20; y += 8)
        for (int x = 4; x < g_MapWidth - 4; x += 4) {
            const plat::Point p = TileToPixel({x, y});
            if (CreateUnitAt(static_cast<float>(p.x), static_cast<float>(p.y), player, 0, 0) != UNIT_NO_INDEX)
                ++placed;
        }
    return placed;
}

TEST_F(EditorMapLife, TheStartMapAndALoadedMapHavePassMapsAndTakeUnits)
{
    // The start map, with a player added as the players window adds one.
    ASSERT_NE(g_pLandPassMap, nullptr) << "the start map";
    TMapPlayerRecord record;
    ASSERT_TRUE(CreateMapPlayer(record, 4));
    EXPECT_GT(UnitsPlacedOnAGrid(0), 10);
    // A map opened with Load.
    ASSERT_TRUE(EditorLoadMap("Test.dat"));
    ASSERT_NE(g_pLandPassMap, nullptr);
    ASSERT_GE(g_wNumPlayer, 1);
    EXPECT_GT(UnitsPlacedOnAGrid(0), 10);
}

TEST_F(EditorMapLife, TheTrenchToolLaysALineOnTheStartMapAndOnALoadedMap)
{
    for (const char* name : {"", "Test.dat"}) {
        if (*name != 0)
            ASSERT_TRUE(EditorLoadMap(name));
        const std::size_t before = g_pTrenchPieces->pieces.size();
        {
            std::lock_guard lock(g_InputLock);
            g_bLButtonHeld = 1;
            g_bLButtonUp = 0;
            g_CursorCellX = 8;
            g_CursorCellY = 40;
        }
        PlaceTrench();
        {
            std::lock_guard lock(g_InputLock);
            g_bLButtonHeld = 0;
            g_bLButtonUp = 1;
            g_CursorCellX = 14;
            g_CursorCellY = 50;
        }
        PlaceTrench();
        {
            std::lock_guard lock(g_InputLock);
            g_bLButtonUp = 0;
        }
        EXPECT_GT(g_pTrenchPieces->pieces.size(), before + 3) << name;
    }
}

TEST_F(EditorMapLife, AMapServiceLeftUnboundRefusesTheLoadAndSaysWhich)
{
    const maptest::LogWatch log;
    const TMapServices saved = MapServices();
    MapServices().MakeBasicMap = nullptr;
    EXPECT_FALSE(LoadMapFile("Test.dat", nullptr));
    MapServices() = saved;
    EXPECT_EQ(log.Count("the map service MakeBasicMap is not bound"), 1) << log.Added();
    EXPECT_EQ(UnboundMapService(WiredMapServices()), nullptr) << UnboundMapService(WiredMapServices());
}

// ---- one map after another ---------------------------------------------------------------------------

TEST_F(EditorMapLife, NewMapAfterAFullMapSavesWhatNewMapSavesAtTheStart)
{
    std::srand(11);
    ASSERT_TRUE(EditorNewMap());
    const std::vector<std::uint8_t> fresh = Image();
    FillMapContents();
    ASSERT_NE(Image(), fresh);
    std::srand(11);
    ASSERT_TRUE(EditorNewMap());
    EXPECT_EQ(Image(), fresh);
    EXPECT_TRUE(g_PortPoints.empty());
    EXPECT_EQ(g_pCraters->PictureCount(), 0u);
    EXPECT_TRUE(g_pTrenchPieces->pieces.empty());
}

TEST_F(EditorMapLife, ASmallMapLoadedAfterALargeOneSavesWhatItSavesLoadedFirst)
{
    WriteSmallMap("Small.dat");
    ASSERT_TRUE(EditorLoadMap("Small.dat"));
    const std::vector<std::uint8_t> first = Image();
    ASSERT_TRUE(EditorLoadMap("Coast.dat"));
    FillMapContents();
    ASSERT_TRUE(EditorLoadMap("Small.dat"));
    EXPECT_EQ(Image(), first);
    EXPECT_TRUE(g_PortPoints.empty());
    EXPECT_EQ(g_pCraters->PictureCount(), 0u);
}

// Every module of the map's lifetime lists after New map or Load over a full map what it lists after
// the same step over a fresh one: nothing of the full map is kept anywhere.
TEST_F(EditorMapLife, EveryModuleOfTheMapListsAfterNewMapOrLoadOverAFullMapWhatItListsAtTheStart)
{
    const struct {
        const char* step;
        std::function<bool()> run;
    } steps[] = {
        {"New map",
         [] {
             std::srand(11);
             return EditorNewMap();
         }},
        {"Load", [] { return EditorLoadMap("Coast.dat"); }},
    };
    for (const auto& s : steps) {
        ASSERT_TRUE(s.run()) << s.step;
        const std::string fresh = LifetimeStateListing(TLifetime::Map);
        FillMapContents();
        g_SpecialPointCount = 3;
        g_HouseBarSegments.rects.push_back({});
        g_EditorClipRect[2] = 40;
        ASSERT_NE(LifetimeStateListing(TLifetime::Map), fresh) << s.step << ": the filling shows in the listing";
        ASSERT_TRUE(s.run()) << s.step;
        EXPECT_EQ(LifetimeStateListing(TLifetime::Map), fresh) << s.step;
    }
}

// ---- what a save keeps ---------------------------------------------------------------------------------

TEST_F(EditorMapLife, TrenchPiecesLaidAreSavedAndLaidAgainOnLoad)
{
    ASSERT_TRUE(EditorLoadMap("Test.dat"));
    struct TLaid {
        std::uint16_t x, y;
        std::uint8_t kind;
    };
    std::vector<TLaid> laid;
    for (std::uint16_t i = 0; i < 10; ++i)
        laid.push_back({static_cast<std::uint16_t>(6 + i), static_cast<std::uint16_t>(30 + 2 * i),
                        static_cast<std::uint8_t>(i % kTrenchPieceKinds)});
    // A piece laid over another merges into it: the cell holds the newer one.
    laid.push_back({6, 30, 5});
    for (const TLaid& p : laid)
        ASSERT_TRUE(AddTrenchPiece(g_pTrenchPieces, p.x, p.y, p.kind));
    ASSERT_TRUE(SaveEditorMap("Maps\\Dug.dat"));
    ASSERT_TRUE(EditorLoadMap("Dug.dat"));
    for (std::size_t i = 1; i < laid.size(); ++i)
        EXPECT_EQ(TrenchPieceKindAt({laid[i].x, laid[i].y}), laid[i].kind) << i;
    EXPECT_EQ(g_pTrenchPieces->pieces.size(), 10u);
    // Saved and loaded once more, the map is the same.
    const std::vector<std::uint8_t> loaded = Image();
    ASSERT_TRUE(SaveEditorMap("Maps\\Dug2.dat"));
    ASSERT_TRUE(EditorLoadMap("Dug2.dat"));
    EXPECT_TRUE(Image() == loaded);
}

TEST_F(EditorMapLife, UnitsStoredWithoutAFacingGetTheSameOneAtEveryLoad)
{
    ASSERT_TRUE(EditorLoadMap("Test.dat"));
    TMapFileData map;
    TMapFileTail tail;
    ASSERT_TRUE(DescribeEditorMap(map, tail));
    int units = 0;
    for (auto& list : map.units)
        for (TMapUnitRecord& u : list) {
            u.orient = 0;
            ++units;
        }
    ASSERT_GT(units, 0);
    WriteMap("NoFacing.dat", map, tail);
    ASSERT_TRUE(EditorLoadMap("NoFacing.dat"));
    const std::vector<std::uint8_t> first = Image();
    // The shared random table moves on between the loads, as a session's work moves it.
    for (int i = 0; i < 37; ++i)
        RandomDraw();
    ASSERT_TRUE(EditorLoadMap("NoFacing.dat"));
    EXPECT_EQ(Image(), first);
}

// ---- the clipboard -------------------------------------------------------------------------------------

TEST_F(EditorMapLife, AClipboardRectangleFarBeyondAnyMapIsRefusedAndTheOutlineStaysOnTheMap)
{
    struct TCase {
        std::int32_t l, t, r, b;
        bool taken;
    };
    const TCase cases[] = {
        {1 << 30, 1 << 30, (1 << 30) + 1, (1 << 30) + 1, false},
        {-4, -4, -3, -3, false},
        {4, 4, 5, 5, true},
        // Copied on a larger map: pasted, its outline moved onto this one.
        {500, 900, 501, 901, true},
    };
    for (const TCase& c : cases) {
        TOfStreamMemory out;
        for (std::int32_t v : {c.l, c.t, c.r, c.b})
            out.WriteU32(static_cast<std::uint32_t>(v));
        for (int i = 0; i < 4 * CLIPBOARD_CELL_BYTES; ++i)
            out.WriteU8(0);
        out.WriteU16(0);
        WriteBytes(std::filesystem::path(folder->Path()) / EDITOR_CLIPBOARD_FILE,
                                std::vector<std::uint8_t>(out.Data(), out.Data() + out.Size()));
        ResetEditorClipRect();
        g_EditorCursorCell = {10, 40};
        EXPECT_EQ(PasteMapRect(), c.taken ? 1u : 0u) << c.l;
        for (int i = 0; i < 4; ++i) {
            EXPECT_GE(g_EditorClipRect[i], 0) << c.l;
            EXPECT_LT(g_EditorClipRect[i], i % 2 == 0 ? g_MapWidth : g_MapHeight) << c.l;
        }
        // The frame draws the outline through the rectangle's corners.
        EditorFrame();
    }
}

// ---- the toolbar -------------------------------------------------------------------------------------

TButton* ToolbarButton(TButtonCallback handler)
{
    for (int i = 0; g_EditorToolbar != nullptr && i < g_EditorToolbar->m_ChildCount; ++i)
        if (g_EditorToolbar->m_Children[i]->m_Kind == WK_BUTTON &&
            static_cast<TButton*>(g_EditorToolbar->m_Children[i])->m_OnClick == handler)
            return static_cast<TButton*>(g_EditorToolbar->m_Children[i]);
    return nullptr;
}

void MouseButton(bool pressed, std::uint32_t time)
{
    plat::MouseRecord record;
    record.offset = plat::kMouseOfsButton0;
    record.data = pressed ? plat::kMouseButtonPressed : 0;
    record.timeStamp = time;
    std::lock_guard lock(g_InputLock);
    HandleMouseRecord(record);
}

TEST_F(EditorMapLife, AToolbarClickTheMouseGivesWhileTheFrameDrawsReachesItsButtonOnAMapWithPlayers)
{
    ASSERT_TRUE(EditorLoadMap("Test.dat"));
    ASSERT_NE(MyStrateg, nullptr) << "the map-mouse handler acts for the map's first player";
    TButton* heights = ToolbarButton(OnHeightsMode);
    ASSERT_NE(heights, nullptr);
    DrawAllWindows();
    {
        std::lock_guard lock(g_InputLock);
        g_MouseX = heights->ScreenX() + heights->m_W / 2;
        g_MouseY = heights->ScreenY() + heights->m_H / 2;
    }
    // Each frame: the windows' input, the drawing, the map's mouse. The mouse thread's press and
    // release come while a frame draws, after the windows' turn.
    WindowsHandleInput();
    MouseButton(true, 1000);
    ProcessMapMouse();
    WindowsHandleInput();
    MouseButton(false, 1100);
    ProcessMapMouse();
    WindowsHandleInput();
    ProcessMapMouse();
    EXPECT_EQ(g_EditMode, EDIT_MODE_HEIGHTS);
}

// ---- the keys ------------------------------------------------------------------------------------------

TEST_F(EditorMapLife, TrenchModeAndCtrlQLeaveNoBrushOutlineAndCtrlWInvertsTheWireframe)
{
    for (const std::uint32_t key : {std::uint32_t{'T'}, std::uint32_t{'Q'}}) {
        // Ctrl+Q is refused in heights mode: it leaves texture mode here.
        EnterEditMode(key == 'Q' ? EDIT_MODE_TEXTURE : EDIT_MODE_HEIGHTS);
        ASSERT_EQ(g_bHeightsBrushOn + g_bTextureBrushOn, 1);
        g_CtrlDown[MyPlayer] = key == 'Q' ? 1 : 0;
        EditorHandleMessage(plat::MSG_KEYDOWN, key, 0);
        EditorHandleMessage(plat::MSG_KEYUP, key, 0);
        EXPECT_EQ(g_bHeightsBrushOn, 0) << key;
        EXPECT_EQ(g_bTextureBrushOn, 0) << key;
        g_CtrlDown[MyPlayer] = 0;
        g_bAdvancedPathEdit = 0;
    }
    const std::uint8_t before = g_bWireframe;
    g_CtrlDown[MyPlayer] = 1;
    EditorHandleMessage(plat::MSG_KEYDOWN, 'W', 0);
    EXPECT_NE(g_bWireframe, before);
    EditorHandleMessage(plat::MSG_KEYDOWN, 'W', 0);
    EXPECT_EQ(g_bWireframe, before);
    g_CtrlDown[MyPlayer] = 0;
}

// ---- the texts ---------------------------------------------------------------------------------------

std::vector<std::u16string> ChoiceItems(TContainer* window, int which)
{
    std::vector<std::u16string> items;
    int seen = 0;
    for (int i = 0; window != nullptr && i < window->m_ChildCount; ++i)
        if (window->m_Children[i]->m_Kind == WK_CHOICE_BOX && seen++ == which) {
            const auto* box = static_cast<const TChoiceBox*>(window->m_Children[i]);
            for (std::size_t k = 0; k < box->ItemCount(); ++k)
                items.push_back(box->Item(k));
        }
    return items;
}

TEST_F(EditorMapLife, TheEditorsTextsComeFromTheStringTableAndHousesSayTheyNeedAPlayer)
{
    // The game's string table, as the program reads it at its start.
    ASSERT_GT(LoadResStrings(), 0u);
    TogglePlayersWindow();
    ASSERT_NE(g_EditorPlayersWindow, nullptr);
    const std::vector<std::u16string> nations = ChoiceItems(g_EditorPlayersWindow, 0);
    ASSERT_EQ(nations.size(), 6u);
    EXPECT_EQ(nations[2], u"Great Britain");
    EXPECT_EQ(nations[5], u"Austria-Hungary");
    EXPECT_EQ(ChoiceItems(g_EditorPlayersWindow, 1).front(), u"Small");
    TogglePlayersWindow();
    TContainer* objects = OpenObjectsWindow();
    ASSERT_NE(objects, nullptr);
    const std::vector<std::u16string> phases = ChoiceItems(objects, 1);
    ASSERT_EQ(phases.size(), 7u);
    EXPECT_EQ(phases[4], u"Standing");
    // The start map has no players: the Houses button says why it does nothing.
    ASSERT_EQ(g_wNumPlayer, 0);
    for (int i = 0; i < objects->m_ChildCount; ++i)
        if (objects->m_Children[i]->m_ObjectMode == 284) {
            auto* houses = static_cast<TButton*>(objects->m_Children[i]);
            houses->m_OnClick(houses, 0, 0);
        }
    bool told = false;
    for (const TTextRenderer::TEntry& e : g_TextRenderer.Entries())
        told = told || e.text.find(u"add one under Properties") != std::u16string::npos;
    EXPECT_TRUE(told);
}

TEST_F(EditorMapLife, TheToolbarLeavesNoPointerBehindWhenTheStackCloses)
{
    EditorFree();
    ASSERT_TRUE(ToggleEditorToolbar());
    ASSERT_NE(g_EditorToolbar, nullptr);
    CloseAllWindows();
    EXPECT_EQ(g_EditorToolbar, nullptr);
    // Opened again afterwards, as another test would.
    ASSERT_TRUE(ToggleEditorToolbar());
    CloseAllWindows();
}

TEST_F(EditorMapLife, TheMenusQuitButtonFreesTheEditorAndTheNextStartKeepsNothingOfIt)
{
    // The menu services as the program binds them at start-up, but for the display and the way
    // out of the game, which a test cannot take.
    MenuServices() = WiredMenuServices();
    SinglePlayerServices() = WiredSinglePlayerServices();
    SaveLoadServices() = WiredSaveLoadServices();
    MenuServices().changeScreenMode = [](std::uint8_t) { return true; };
    MenuServices().exitToMenu = [] { ADD_FAILURE() << "the quit button goes to the menu itself"; };
    ReadMenuTxt();
    const std::vector<std::uint8_t> fresh = Image();
    FillMapContents();
    OnObjectsMode(nullptr, 0, 0);
    ASSERT_NE(g_EditorObjectsWindow, nullptr);

    g_MenuHandlers[8](nullptr, 0, 0);
    RunDeferredScreenChanges();
    EXPECT_EQ(g_bEditorMode, 0);
    EXPECT_EQ(g_EditorToolbar, nullptr);
    EXPECT_EQ(g_EditorObjectsWindow, nullptr);
    EXPECT_EQ(g_pWater, nullptr);
    EXPECT_EQ(g_pCraters, nullptr);
    ASSERT_NE(g_MainMenuWindow, nullptr);
    EXPECT_EQ(g_WindowCount, 1) << "the front menu alone";

    StartEditor();
    ASSERT_EQ(g_bEditorMode, 1);
    EXPECT_EQ(g_MainMenuWindow, nullptr);
    EXPECT_NE(g_EditorToolbar, nullptr);
    EXPECT_EQ(g_EditorObjectsWindow, nullptr);
    EXPECT_EQ(g_EditMode, EDIT_MODE_DEFAULT);
    EXPECT_EQ(Image(), fresh);
    EXPECT_TRUE(g_PortPoints.empty());
    ASSERT_NE(g_pCraters, nullptr);
    EXPECT_EQ(g_pCraters->PictureCount(), 0u);
    EXPECT_TRUE(g_pTrenchPieces->pieces.empty());
    FreeMenuTxt();
}

} // namespace

} // namespace editor_map_life_test
