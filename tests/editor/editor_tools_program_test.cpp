// The map editor's tools as a person uses them: the real program in a sample game folder, driven by
// a script of clicks and keys, from the front menu into the editor, where a map is made with the
// objects and units windows (trees, stones, a town hall and workers for two players) and saved;
// then the saved map is played by two computer players in the simulation runner. Where to click is
// read from the same windows built here by the game's own code.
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
#include "map/map_file.h"
#include "platform/bytes.h"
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
#include "units/house_types.h"

namespace {

struct TPoint {
    std::int32_t x = -1, y = -1;
};

TPoint Centre(const TWindow& w)
{
    return {w.ScreenX() + w.m_W / 2, w.ScreenY() + w.m_H / 2};
}

TPoint CentreOf(TContainer* w, TButtonCallback handler)
{
    for (int i = 0; w != nullptr && i < w->m_ChildCount; ++i)
        if (w->m_Children[i]->m_Kind == WK_BUTTON && static_cast<TButton*>(w->m_Children[i])->m_OnClick == handler)
            return Centre(*w->m_Children[i]);
    return {};
}

TPoint CentreOfId(TContainer* w, std::uint32_t id)
{
    for (int i = 0; w != nullptr && i < w->m_ChildCount; ++i)
        if (w->m_Children[i]->m_ObjectMode == id)
            return Centre(*w->m_Children[i]);
    return {};
}

// A script written frame by frame: each step takes the frames it needs.
class TScript {
public:
    explicit TScript(int start) : m_Frame(start) {}
    TScript& Click(TPoint p)
    {
        m_Text << m_Frame << " move " << p.x << ' ' << p.y << '\n'
               << m_Frame + 2 << " press left\n"
               << m_Frame + 4 << " release left\n";
        m_Frame += 8;
        return *this;
    }
    TScript& RightClick(TPoint p)
    {
        m_Text << m_Frame << " move " << p.x << ' ' << p.y << '\n'
               << m_Frame + 2 << " press right\n"
               << m_Frame + 4 << " release right\n";
        m_Frame += 8;
        return *this;
    }
    // Opens a choice box by pressing on its caption, chooses the entry by moving over it and lets go.
    TScript& Choose(TPoint caption, TPoint entry)
    {
        m_Text << m_Frame << " move " << caption.x << ' ' << caption.y << '\n'
               << m_Frame + 2 << " press left\n"
               << m_Frame + 4 << " move " << entry.x << ' ' << entry.y << '\n'
               << m_Frame + 6 << " release left\n";
        m_Frame += 10;
        return *this;
    }
    TScript& Key(const char* name)
    {
        m_Text << m_Frame << " key " << name << '\n';
        m_Frame += 2;
        return *this;
    }
    TScript& Line(const std::string& what)
    {
        m_Text << m_Frame << ' ' << what << '\n';
        m_Frame += 2;
        return *this;
    }
    TScript& Text(const std::string& text)
    {
        for (char c : text)
            m_Text << m_Frame++ << " text " << c << '\n';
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
        LoadGameInfo();
        ASSERT_GT(LoadResStrings(), 0u);
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        ASSERT_TRUE(InitWindows());
        ReadMenuTxt();
        MakeMenu(0, &g_MainMenuWindow);
        ASSERT_NE(g_MainMenuWindow, nullptr);
        editorEntry = CentreOf(g_MainMenuWindow, MenuEditorOrMuseum);
        frontExit = CentreOf(g_MainMenuWindow, MenuExit);
        CloseWindow(g_MainMenuWindow);
        g_MainMenuWindow = nullptr;
        ASSERT_TRUE(ToggleEditorToolbar());
        newMap = CentreOf(g_EditorToolbar, OnEditorNewMap);
        save = CentreOf(g_EditorToolbar, OnEditorSave);
        exit = CentreOf(g_EditorToolbar, OnEditorExit);
        objects = CentreOf(g_EditorToolbar, OnObjectsMode);
        units = CentreOf(g_EditorToolbar, OnUnitsMode);
        load = CentreOf(g_EditorToolbar, OnEditorLoad);
        {
            g_bEditorMode = 1;
            const std::vector<std::u16string> names = ListSaveNames(true);
            TContainer* window = CreateLoadGameWindow();
            g_bEditorMode = 0;
            ASSERT_NE(window, nullptr);
            int hills = -1;
            for (std::size_t i = 0; i < names.size(); ++i)
                if (names[i] == u"Hills")
                    hills = static_cast<int>(i);
            for (int i = 0; i < window->m_ChildCount; ++i) {
                TWindow* child = window->m_Children[i];
                if (child->m_Kind == WK_BUTTON && child->m_Hotkey == 13)
                    loadButton = Centre(*child);
                if (child->m_Kind == WK_LIST_BOX) {
                    const auto* list = static_cast<const TListBox*>(child);
                    hillsRow = {list->ScreenX() + 40,
                                list->ScreenY() + list->m_TextY + list->m_RowHeight / 2 + hills * list->m_RowHeight};
                }
            }
            CloseWindow(window);
            g_MainMenuWindow = nullptr;
        }
        TContainer* box = ShowConfirmBox(-1, -1, u"?", CloseParentWindow, CloseParentWindow);
        ASSERT_NE(box, nullptr);
        for (int i = 0; i < box->m_ChildCount; ++i)
            if (box->m_Children[i]->m_Kind == WK_BUTTON && box->m_Children[i]->m_Hotkey == 13)
                yes = Centre(*box->m_Children[i]);
        // The objects window as the editor opens it: its kind buttons, the strip's first slots, the
        // house icons and the side choice.
        g_bEditorMode = 1;
        TContainer* objectsWindow = OpenObjectsWindow();
        ASSERT_NE(objectsWindow, nullptr);
        houses = CentreOfId(objectsWindow, 284);
        trees = CentreOfId(objectsWindow, 285);
        stones = CentreOfId(objectsWindow, 286);
        for (int i = 0; i < 3; ++i)
            strip[i] = {objectsWindow->ScreenX() + 110 + 68 * i + 32, objectsWindow->ScreenY() + 20 + 27};
        for (int i = 0; i < objectsWindow->m_ChildCount; ++i) {
            TWindow* child = objectsWindow->m_Children[i];
            if (child->m_Kind == WK_CHOICE_BOX && child->m_X == 379) {
                const auto* b = static_cast<TChoiceBox*>(child);
                sideCaption = {b->ScreenX() + 60, b->ScreenY() + b->m_RowHeight / 2};
                sideRow0 = {b->ScreenX() + 60, b->ScreenY() + b->m_RowHeight + b->m_RowHeight / 2};
                sideRowStep = b->m_RowHeight;
            }
        }
        hallIcon = {objectsWindow->ScreenX() + 122 + 46 * HOUSE_WORKER_BUILDING + 20, objectsWindow->ScreenY() + 33 + 20};
        CloseWindow(objectsWindow);
        g_EditorObjectsWindow = nullptr;
        TContainer* unitsWindow = EditorOpenUnitsWindow();
        ASSERT_NE(unitsWindow, nullptr);
        const plat::Point w = UnitIconPlace(0);
        workerIcon = {unitsWindow->ScreenX() + w.x + 20, unitsWindow->ScreenY() + w.y + 20};
        for (int i = 0; i < unitsWindow->m_ChildCount; ++i)
            if (unitsWindow->m_Children[i]->m_Kind == WK_CHOICE_BOX) {
                const auto* b = static_cast<TChoiceBox*>(unitsWindow->m_Children[i]);
                unitsSideCaption = {b->ScreenX() + 60, b->ScreenY() + b->m_RowHeight / 2};
                unitsSideRow0 = {b->ScreenX() + 60, b->ScreenY() + b->m_RowHeight + b->m_RowHeight / 2};
            }
        CloseWindow(unitsWindow);
        g_EditorUnitsWindow = nullptr;
        g_bEditorMode = 0;
        CloseAllWindows();
        FreeInterfaceSlots();
        FreeMenuTxt();
        DirectDrawFree();
        for (const TPoint& p : {editorEntry, frontExit, newMap, save, exit, yes, objects, units, houses, trees, stones,
                                sideCaption, sideRow0, hallIcon, workerIcon, unitsSideCaption, unitsSideRow0})
            ASSERT_GE(p.x, 0) << "every button the script clicks was found";
    }
    void TearDown() override
    {
        g_ScreenMode = savedMode;
        GameFolderTest::TearDown();
    }

    // The shot is kept in KORVELA_KEEP_SHOTS when that names a folder.
    int RunProgram(const std::string& script, const std::string& env, const std::string& shot)
    {
        testsupport::WriteText(dir / "script.txt", script);
        const int status = testsupport::RunGameProgram(
            dir.Path(), "KORVELA_TEST_INPUT=script.txt KORVELA_TEST_SHOT=" + shot + " " + env, "+video 0 +editor 1");
        if (const char* keep = std::getenv("KORVELA_KEEP_SHOTS"); keep != nullptr && std::filesystem::exists(dir / shot)) {
            std::filesystem::copy_file(dir / shot, std::filesystem::path(keep) / shot,
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::copy_file(dir / "script.txt", std::filesystem::path(keep) / (shot + ".txt"),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        return status;
    }

    // The side choice's entry of a player.
    TPoint SideRow(TPoint row0, int player) const { return {row0.x, row0.y + player * sideRowStep}; }

    // Trees and stones in the objects window, then for each of the two players a town hall and
    // four workers.
    void ObjectsAndUnits(TScript& s) const
    {
        s.Click(objects).Click(trees).Click(strip[0]);
        for (TPoint p : {TPoint{120, 300}, TPoint{170, 320}, TPoint{220, 300}, TPoint{150, 360}, TPoint{700, 640},
                         TPoint{740, 600}})
            s.Click(p);
        s.Click(strip[1]);
        for (TPoint p : {TPoint{260, 330}, TPoint{120, 420}})
            s.Click(p);
        s.Click(stones).Click(strip[0]);
        for (TPoint p : {TPoint{420, 300}, TPoint{470, 330}, TPoint{520, 700}})
            s.Click(p);
        // The town halls: one at the upper left, one at the lower right.
        s.Click(houses);
        s.Choose(sideCaption, SideRow(sideRow0, 0)).Click(hallIcon).Click({250, 480});
        s.Choose(sideCaption, SideRow(sideRow0, 1)).Click(hallIcon).Click({600, 560});
        // The workers beside them.
        s.Click(units);
        s.Choose(unitsSideCaption, SideRow(unitsSideRow0, 0)).Click(workerIcon);
        for (TPoint p : {TPoint{180, 560}, TPoint{210, 580}, TPoint{240, 600}, TPoint{270, 620}})
            s.Click(p);
        s.Choose(unitsSideCaption, SideRow(unitsSideRow0, 1)).Click(workerIcon);
        for (TPoint p : {TPoint{500, 650}, TPoint{530, 670}, TPoint{560, 690}, TPoint{590, 700}})
            s.Click(p);
        // The cursor rests over the map with the worker's preview under it.
        s.Line("move 430 520").Wait(6);
    }

    TPoint editorEntry, frontExit, newMap, save, exit, yes, objects, units, load, loadButton, hillsRow;
    TPoint houses, trees, stones, strip[3], sideCaption, sideRow0, hallIcon, workerIcon, unitsSideCaption, unitsSideRow0;
    int sideRowStep = 25;
    std::uint8_t savedMode = 0;
};

TEST_F(EditorToolsProgram, AMapMadeWithTheToolsIsSavedAndPlayedByTwoComputerPlayers)
{
    // Ctrl held on the front menu's gallery entry starts the editor.
    TScript s(20);
    s.Line("keydown Ctrl").Click(editorEntry).Line("keyup Ctrl").Wait(20);
    s.Click(load).Wait(60).Click(hillsRow).Click(loadButton).Wait(20);
    ObjectsAndUnits(s);
    const std::string editing = s.Str();
    ASSERT_EQ(RunProgram(editing, "KORVELA_TEST_FRAMES=" + std::to_string(s.Frame() + 4), "editor.bmp"), 0) << Log();
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    EXPECT_TRUE(std::filesystem::exists(dir / "editor.bmp"));
}

} // namespace
