#include "game/wiring_interface.h"
#include "ui/frontend/save_load_windows.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/memory_stream.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "core_files.h"
#include "devices/display.h"
#include "game/game_load.h"
#include "game/save_game.h"
#include "interface_pictures.h"
#include "menu_pictures.h"
#include "platform/paths.h"
#include "platform/surface.h"
#include "platform/text.h"
#include "save_load_pictures.h"
#include "ui/frontend/menu_file.h"
#include "ui/frontend/menus.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/picture_windows.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window_stack.h"
#include "ui/windows.h"
#include "ui_fixture.h"

namespace save_load_windows_test {

namespace {

// Key codes as the windows receive them in the last argument of a WE_KEY event; printable
// characters are sent as their own character code.
constexpr std::uint32_t kEnter = 13;
constexpr std::uint32_t kBackspace = 8;

// The sample interface, menus and save screens in a game folder, the display up, and the game's
// services replaced by recording stand-ins (the save info and preview readers stay the game's).
class SaveLoadWindows : public GameFolderTest {
protected:
    // The pictures are drawn once for the suite and copied into each test's folder.
    static void SetUpTestSuite()
    {
        sample = new testsupport::TempDir;
        ASSERT_TRUE(sampledata::WriteCoreFiles(sample->Path()));
        ASSERT_TRUE(sampledata::WriteInterfaceArchive(sample->Path()));
        ASSERT_TRUE(sampledata::WriteMenuFiles(sample->Path()));
        ASSERT_TRUE(sampledata::WriteSaveLoadFiles(sample->Path()));
    }
    static void TearDownTestSuite()
    {
        delete sample;
        sample = nullptr;
    }
    // The order matters: the sample files must be in the folder before the strings, the display
    // and the windows are set up from it, and the service tables are saved before they are
    // replaced.
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_NE(sample, nullptr);
        // Each test gets its own copy, so files it damages or adds do not reach the next one.
        // Overwriting is asked for because a plain copy raises an error on a file that already
        // exists.
        std::filesystem::copy(sample->Path(), dir.Path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        // The files arrived without the path code knowing, so its cache is dropped; the helpers
        // below do the same after they change the folder.
        plat::InvalidatePathCache();
        ASSERT_GT(LoadResStrings(), 0u);
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        ASSERT_TRUE(InitWindows());
        ReadMenuTxt();
        savedMenu = MenuServices();
        savedSaveLoad = SaveLoadServices();
        savedMode = g_ScreenMode;
        // Both tables start as the game wires them and only chosen entries are replaced after
        // that, so whatever is not overridden still runs the game's own code.
        MenuServices() = WiredMenuServices();
        SaveLoadServices() = WiredSaveLoadServices();
        TSaveLoadServices& s = SaveLoadServices();
        s.gameLoaded = [this] { return gameLoaded; };
        // Notes the call and then runs the real check, so a damaged file is refused by the game's
        // own reader and not by the test.
        s.checkSave = [this](const std::string& path) {
            calls.push_back("check " + path);
            return CheckSaveGameFile(path.c_str());
        };
        // Claims success without loading, so the globals of the running game stay as the test set
        // them.
        s.loadSave = [this](const std::string& path) {
            calls.push_back("load " + path);
            return true;
        };
        s.loadEditorMap = [this](const std::string& path) {
            calls.push_back("map " + path);
            return true;
        };
        s.afterLoad = [] {};
        // Writes a small real file, so a test can see it appear on disk, and a folder that refuses
        // the write yields a real failure.
        s.saveGame = [this](const std::string& path) {
            calls.push_back("save " + path);
            return SaveCompressedFile(path.c_str(), "new", 3);
        };
        s.saveEditorMap = [this](const std::string& path) {
            calls.push_back("savemap " + path);
            return true;
        };
        s.showGroupWindow = [] {};
        s.hideGroupWindow = [] {};
        MenuServices().changeScreenMode = [](std::uint8_t) { return true; };
        MenuServices().exitToMenu = [this] { calls.push_back("exit"); };
        // The windows are tested as if opened over a paused game: a finished save or a way back
        // into the game must clear this flag, and a refused action must leave it at 1.
        g_bPaused = 1;
        g_bEditorMode = 0;
        g_bTextEntryOpen = 0;
    }
    void TearDown() override
    {
        RunDeferredScreenChanges();
        MenuServices() = savedMenu;
        SaveLoadServices() = savedSaveLoad;
        g_ScreenMode = savedMode;
        g_bPaused = 0;
        g_bEditorMode = 0;
        g_bTextEntryOpen = 0;
        CloseAllWindows();
        FreeInterfaceSlots();
        FreeMenuTxt();
        DirectDrawFree();
        GameFolderTest::TearDown();
    }

    // Finds the nth direct child of a kind, counting from 0, or null. The count drops only when
    // the kind matches: with nth 1 the first match compares 1 and leaves 0, and the second is
    // returned. The cast is unchecked, so T must be the class that belongs to the kind.
    template <class T>
    static T* Child(TContainer* w, std::uint8_t kind, int nth = 0)
    {
        for (int i = 0; w != nullptr && i < w->m_ChildCount; ++i)
            if (w->m_Children[i]->m_Kind == kind && nth-- == 0)
                return static_cast<T*>(w->m_Children[i]);
        return nullptr;
    }
    static TEditBox* NameBox() { return Child<TEditBox>(g_MainMenuWindow, WK_EDIT_BOX); }
    static TListBox* List() { return Child<TListBox>(g_MainMenuWindow, WK_LIST_BOX); }
    static std::u16string InfoLine(int i)
    {
        const TTextButton* line = Child<TTextButton>(g_MainMenuWindow, WK_TEXT_BUTTON, i);
        return line != nullptr ? line->Caption() : u"<none>";
    }
    // The interface archive is in its slot when a window can take an interface picture.
    static bool InterfaceArchiveInSlot() { return TWindow(PICTURE_PRIVATE, "windowpanel.bmp").m_Picture != nullptr; }

    // Takes a path with forward slashes below the test's folder and makes the parent folders it
    // needs.
    void Touch(const std::string& relative, const std::string& text = "x")
    {
        std::filesystem::create_directories(std::filesystem::path(dir.Path()) / std::filesystem::path(relative).parent_path());
        testsupport::WriteText(dir / relative, text);
        plat::InvalidatePathCache();
    }

    // A save of only its header chunks: the information (a name and a title, no map title) and the
    // minimap, written by the same writer a save uses.
    void WriteHeaderOnlySave(const char* path)
    {
        TOfStreamMemory out;
        // The position returned here must be handed to EndSaveChunk once the chunk's contents are
        // written; the same variable then serves the second chunk.
        std::int32_t at = BeginSaveChunk(out, SAVE_CHUNK_INFO);
        const std::u16string name = u"Anna";
        // The name is stored as its length in UTF-16 units, its units and a closing zero that the
        // length leaves out: 4, then "Anna", then 0.
        out.WriteU32(static_cast<std::uint32_t>(name.size()));
        for (char16_t c : name)
            out.WriteU16(c);
        out.WriteU16(0);
        const std::u16string title = u"Verdun";
        // Titles have a fixed width and no length: "Verdun" fills the first 6 units and zeros fill
        // the rest up to SAVE_TITLE_CHARS.
        for (int i = 0; i < SAVE_TITLE_CHARS; ++i)
            out.WriteU16(i < static_cast<int>(title.size()) ? title[static_cast<std::size_t>(i)] : 0);
        // The map title is left all zero, which the load window shows as the random map text.
        for (int i = 0; i < SAVE_TITLE_CHARS; ++i)
            out.WriteU16(0);
        EndSaveChunk(out, at);
        at = BeginSaveChunk(out, SAVE_CHUNK_MINIMAP);
        // Two bytes a pixel, hence half as many steps as bytes. Pixels 0 to 99 get one value and
        // 100 to 199 the other, and the pattern starts again at 200, the width the preview is
        // expected to have.
        for (int i = 0; i < SAVE_MINIMAP_BYTES / 2; ++i)
            out.WriteU16(static_cast<std::uint16_t>(i % 200 < 100 ? 0x07E0 : 0xF800));
        EndSaveChunk(out, at);
        std::filesystem::create_directories(dir / "Save");
        plat::InvalidatePathCache();
        ASSERT_TRUE(out.SaveCompressed(path));
        out.Free();
    }

    static inline testsupport::TempDir* sample = nullptr;
    std::vector<std::string> calls;
    // Read when the service is called, not when it is installed, so a test may change it at any
    // point.
    bool gameLoaded = true;
    TMenuServices savedMenu;
    TSaveLoadServices savedSaveLoad;
    // The mode from before the test; TearDown puts it back, and so does the notice test after it
    // has tried a bad one.
    std::uint8_t savedMode = 0;
};

TEST_F(SaveLoadWindows, PathsOfTheGameAndTheEditor)
{
    EXPECT_EQ(SaveFilePath(u"Somme_1916", false), "Save\\Somme_1916.svg");
    EXPECT_EQ(SaveFilePath(u"Somme_1916", true), "Maps\\Somme_1916.dat");

    // In the editor the file is looked for in Maps\, and the map loader gets the name alone.
    g_bEditorMode = 1;
    // The file is not there yet, so the loader must not be asked; the single entry expected in the
    // list below proves that it was not.
    EXPECT_FALSE(LoadGameFile("Coast.dat"));
    Touch("Maps/Coast.dat");
    EXPECT_TRUE(LoadGameFile(std::string("Coast.dat")));
    ASSERT_EQ(calls, std::vector<std::string>{"map Coast.dat"});
    // The quick load's plain path takes the same way.
    const char* quick = "Coast.dat";
    EXPECT_TRUE(LoadGameFile(quick));
    EXPECT_EQ(calls.size(), 2u);
    // A null path has to be answered with false.
    EXPECT_FALSE(LoadGameFile(static_cast<const char*>(nullptr)));
}

TEST(SaveLoadTexts, TheDateAndTimeLinesOfAGivenTime)
{
    // A tm counts years from 1900 and months from 0, so month 2 is March and prints as 03. The
    // one-digit values check that each field is padded to two digits.
    std::tm t{};
    t.tm_year = 2004 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 4;
    t.tm_sec = 9;
    EXPECT_EQ(SaveDateText(t), u"05.03.2004");
    EXPECT_EQ(SaveTimeText(t), u"07:04:09");
}

TEST_F(SaveLoadWindows, TheScreenModeTableRefusesAnUnknownModeBeforeTheGameIsFreed)
{
    const struct {
        std::uint8_t mode;
        std::int32_t w, h;
    } modes[] = {{0, 1024, 768}, {1, 1152, 864}, {2, 1280, 960}, {3, 1280, 1024}};
    // Modes 2 and 3 share a width of 1280 and differ only in height, so both sizes are compared.
    for (const auto& m : modes) {
        std::int32_t w = 0, h = 0;
        ASSERT_TRUE(ScreenSizeOfMode(m.mode, w, h));
        EXPECT_EQ(w, m.w);
        EXPECT_EQ(h, m.h);
    }
    std::int32_t w = 0, h = 0;
    EXPECT_FALSE(ScreenSizeOfMode(4, w, h));

    WriteHeaderOnlySave("Save\\hdr.svg");
    // The table ends at mode 3, so 7 has no size. The save itself exists, and the log line shows
    // that the mode was the reason. The list stays empty because the refusal comes even before the
    // save is checked.
    g_ScreenMode = 7;
    // An arbitrary value that would show if the load had reset or replaced the running game's
    // counter.
    g_FrameCounter = 1234;
    std::u16string reason;
    EXPECT_FALSE(LoadGameFile("Save\\hdr.svg", &reason));
    EXPECT_TRUE(Logged("Wrong ScreenMode!!!"));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(calls.empty()) << "the running game was not touched";
    EXPECT_EQ(g_FrameCounter, 1234u);
}

TEST_F(SaveLoadWindows, TheSaveInfoOfASaveHoldingOnlyItsHeaderChunks)
{
    WriteHeaderOnlySave("Save\\hdr.svg");
    // Written on 5 March 2004 at noon, local time.
    std::tm t{};
    t.tm_year = 2004 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 12;
    // Leaves it to mktime to work out whether summer time applies on that day, so noon stays noon
    // in whatever zone the test runs.
    t.tm_isdst = -1;
    // Access and modification time are set alike; the date and time lines of the window are
    // expected to come from the file's time, as the header chunks written above hold none.
    const utimbuf times{std::mktime(&t), std::mktime(&t)};
    ASSERT_EQ(utime((std::filesystem::path(dir.Path()) / "Save" / "hdr.svg").c_str(), &times), 0);

    ASSERT_NE(CreateLoadGameWindow(), nullptr);
    EXPECT_TRUE(InterfaceArchiveInSlot());
    TListBox* list = List();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->ItemCount(), 1);
    EXPECT_EQ(list->Item(0), u"hdr");
    EXPECT_EQ(list->m_Visible, 0) << "hidden until the cabinet has opened";
    EXPECT_EQ(g_LoadingGauge, Child<TGauge>(g_MainMenuWindow, WK_GAUGE));

    // Setting the row directly sends no event, so the info is asked for by hand.
    list->m_Selected = 0;
    ShowSaveGameInfo(list);
    EXPECT_EQ(InfoLine(0), u"05.03.2004");
    EXPECT_EQ(InfoLine(1), u"12:00:00");
    EXPECT_EQ(InfoLine(2), u"Anna");
    EXPECT_EQ(InfoLine(3), u"Verdun");
    EXPECT_EQ(InfoLine(4), std::u16string(GetResString(u"IDS_RANDOM_MAP")));
    const TWindow* preview = Child<TWindow>(g_MainMenuWindow, WK_WINDOW, 0);
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->m_Picture != nullptr) << "the preview of the save's minimap";
    EXPECT_EQ(preview->m_Picture->Width(), 200);

    // A save whose information cannot be read shows its date and empty lines, never the player
    // and titles of the save shown before; no row, no preview.
    Touch("Save/bad.svg", "not a save");
    // The list was filled when the window was made, before this file existed, so its row is added
    // by hand.
    list->AddString(u"bad");
    list->m_Selected = 1;
    ShowSaveGameInfo(list);
    // The file was written just now, so its date must differ from the one set on the first save.
    EXPECT_NE(InfoLine(0), u"05.03.2004");
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(InfoLine(i), u"") << "line " << i;
    // With -1 no row is selected, and the preview window stays but must give up its picture.
    list->m_Selected = -1;
    ShowSaveGameInfo(list);
    EXPECT_TRUE(preview->m_Picture == nullptr);
}

TEST_F(SaveLoadWindows, TheCabinetRevealsTheListWhenItHasOpened)
{
    WriteHeaderOnlySave("Save\\hdr.svg");
    ASSERT_NE(CreateLoadGameWindow(), nullptr);
    const TInfPicture* door = Child<TInfPicture>(g_MainMenuWindow, WK_INF_PICTURE);
    ASSERT_NE(door, nullptr);
    ASSERT_EQ(door->FrameCount(), sampledata::kCabinetFrames);
    for (int i = 0; i < sampledata::kCabinetFrames; ++i)
        EXPECT_TRUE(door->Frame(static_cast<std::size_t>(i)) != nullptr) << "frame " << i;
    EXPECT_EQ(door->m_X, 524);
    EXPECT_EQ(door->m_Y, 348);
    // Counts drawn frames, as drawing is what moves the cabinet on. The limit of 200 turns a list
    // that never appears into a failed check instead of an endless loop.
    int frames = 0;
    while (List()->m_Visible == 0 && frames < 200) {
        DrawAllWindows();
        ++frames;
    }
    EXPECT_EQ(List()->m_Visible, 1);
    EXPECT_GE(frames, sampledata::kCabinetFrames) << "the list stayed hidden while the cabinet opened";
}

TEST_F(SaveLoadWindows, ADamagedSaveIsRefusedWithAMessageAndTheWindowStays)
{
    Touch("Save/broken.svg", "definitely not a save");
    ASSERT_NE(CreateLoadGameWindow(), nullptr);
    TContainer* window = g_MainMenuWindow;
    List()->m_Selected = 0;
    // A marker like the frame counter above: it must still be 99 once the load is refused.
    g_FrameCounter = 99;
    MenuLoadSelectedRow();
    // A load that had only been put off would happen here, so the checks below hold for the final
    // state.
    RunDeferredScreenChanges();
    // Only the check was asked for; a "load" entry would mean the damaged file had got past it.
    EXPECT_EQ(calls, std::vector<std::string>{"check Save\\broken.svg"});
    EXPECT_EQ(g_MainMenuWindow, window) << "the load window stays";
    EXPECT_NE(g_WindowTop, window) << "a message is shown over it";
    // The load window and the message over it.
    EXPECT_EQ(g_WindowCount, 2);
    EXPECT_EQ(g_FrameCounter, 99u);
    EXPECT_EQ(g_bPaused, 1);
}

TEST_F(SaveLoadWindows, TheSaveWindowFinishesItsSetUpWithNoSaveYet)
{
    // The sample folder brings no Save folder, so the window has to cope with a missing one and
    // show an empty list.
    ASSERT_FALSE(std::filesystem::exists(dir / "Save"));
    ASSERT_NE(MakeSaveGameMenu(), nullptr);
    EXPECT_EQ(g_bTextEntryOpen, 1);
    EXPECT_TRUE(InterfaceArchiveInSlot());
    TEditBox* box = NameBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Text(), u"No_name");
    EXPECT_EQ(box->m_Focused, 1);
    EXPECT_EQ(box->m_MaxLength, SAVE_NAME_MAX_CHARS);
    EXPECT_EQ(List()->ItemCount(), 0);
    EXPECT_EQ(Child<TButton>(g_MainMenuWindow, WK_BUTTON)->m_ReleasePicture, 1);
}

TEST_F(SaveLoadWindows, TypedKeysLeaveOnlyLettersDigitsAndUnderscores)
{
    // Each row is the text in the box, the key pressed and the text expected after it. The key
    // 0x416 is a letter outside ASCII and is dropped like the punctuation. In the last row the
    // name already has 15 characters, so even a permitted letter is turned away.
    const struct {
        const char16_t* before;
        std::uint32_t key;
        const char16_t* after;
    } cases[] = {
        {u"Verdun", u'a', u"Verduna"},  {u"Verdun", u'7', u"Verdun7"},  {u"Verdun", u'_', u"Verdun_"},
        {u"Verdun", u'Z', u"VerdunZ"},  {u"Verdun", u' ', u"Verdun"},   {u"Verdun", u'-', u"Verdun"},
        {u"Verdun", u'\\', u"Verdun"},  {u"Verdun", u':', u"Verdun"},   {u"Verdun", u'.', u"Verdun"},
        {u"Verdun", u'/', u"Verdun"},   {u"Verdun", 0x416, u"Verdun"},  {u"Verdun", kBackspace, u"Verdu"},
        {u"", u'^', u""},               {u"abcdefghijklmno", u'p', u"abcdefghijklmno"},
    };
    ASSERT_NE(MakeSaveGameMenu(), nullptr);
    TEditBox* box = NameBox();
    ASSERT_NE(box, nullptr);
    for (const auto& c : cases) {
        box->SetText(c.before);
        // The key goes to the window and not to the box, so the window's own filtering is part of
        // what is tested.
        g_MainMenuWindow->HandleEvent(WE_KEY, 0, 0, c.key);
        EXPECT_EQ(box->Text(), c.after) << "key " << c.key;
    }
    // None of these keys may start a save or end the text entry.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(g_bTextEntryOpen, 1);
}

TEST_F(SaveLoadWindows, EnterSavesUnderTheTypedNameAndClosesTheWindow)
{
    ASSERT_NE(MakeSaveGameMenu(), nullptr);
    TContainer* window = g_MainMenuWindow;
    std::filesystem::create_directories(dir / "Save");
    plat::InvalidatePathCache();
    // The box opens with a proposed name, and the typed letters would be added to it.
    NameBox()->SetText(u"");
    for (std::uint32_t key : std::initializer_list<std::uint32_t>{u'M', u'a', u'r', u'n', u'e', u'1', kEnter})
        window->HandleEvent(WE_KEY, 0, 0, key);
    EXPECT_EQ(calls, std::vector<std::string>{"save Save\\Marne1.svg"});
    EXPECT_TRUE(std::filesystem::exists(dir / "Save/Marne1.svg"));
    // The save clears g_MainMenuWindow at once but only marks the window for closing, so the
    // pointer kept above can still be read here.
    EXPECT_EQ(window->m_CloseMe, 1);
    EXPECT_EQ(g_MainMenuWindow, nullptr);
    EXPECT_EQ(g_bTextEntryOpen, 0);
    EXPECT_EQ(g_bPaused, 0);

    // The next save window lists it and proposes the name of the selected row.
    RunDeferredScreenChanges();
    DrawAllWindows();
    ASSERT_NE(MakeSaveGameMenu(), nullptr);
    ASSERT_EQ(List()->ItemCount(), 1);
    List()->m_Selected = 0;
    // Called by hand as the list would on a click; the name goes into the box without folder or
    // extension.
    SaveNameFromList(List());
    EXPECT_EQ(NameBox()->Text(), u"Marne1");
}

TEST_F(SaveLoadWindows, AnEmptyNameIsRefused)
{
    ASSERT_NE(MakeSaveGameMenu(), nullptr);
    TContainer* window = g_MainMenuWindow;
    NameBox()->SetText(u"");
    EXPECT_FALSE(SaveGameToFile());
    // The name is refused before the save service is asked.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(g_MainMenuWindow, window);
    EXPECT_EQ(window->m_CloseMe, 0);
    EXPECT_EQ(g_WindowCount, 2) << "a message says why";
}

TEST_F(SaveLoadWindows, ASaveIntoAFolderThatCannotBeWrittenIsReportedAndTheOldFileStays)
{
    // As root a folder's mode does not stop a write: the new file's temporary name is then taken
    // by a folder, which no user can open as a file, so the write fails beside the old file alike.
    const std::filesystem::path folder = std::filesystem::path(dir.Path()) / "Save";
    Touch("Save/Marne1.svg", "old");
    const bool root = geteuid() == 0;
    if (root)
        std::filesystem::create_directory(folder / ("Marne1.svg.tmp" + std::to_string(getpid())));
    else
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    ASSERT_NE(MakeSaveGameMenu(), nullptr);
    TContainer* window = g_MainMenuWindow;
    NameBox()->SetText(u"Marne1");
    EXPECT_FALSE(SaveGameToFile());
    // The folder is made writable again as soon as the save has been tried, since its files could
    // not be deleted otherwise when the test's folder is cleared away.
    if (!root)
        chmod(folder.c_str(), 0755);
    EXPECT_EQ(testsupport::ReadText(dir / "Save/Marne1.svg"), "old");
    // The service was reached, so the failure comes from the write and not from a refused name.
    EXPECT_EQ(calls, std::vector<std::string>{"save Save\\Marne1.svg"});
    EXPECT_TRUE(Logged("Save game: the file could not be written: Save\\Marne1.svg"));
    EXPECT_EQ(g_MainMenuWindow, window) << "the window stays open";
    EXPECT_EQ(window->m_CloseMe, 0);
    EXPECT_EQ(g_WindowCount, 2) << "a message says it";
    EXPECT_EQ(g_bTextEntryOpen, 1);
    EXPECT_EQ(g_bPaused, 1);
}

// Every notice of the two windows is its string table text, the file's name in place of "%s":
// the sample table holds each, and a table that says otherwise is what the player reads.
TEST_F(SaveLoadWindows, EveryNoticeIsTheStringTablesTextWithTheFilesName)
{
    // Joins the lines of the text view in the top window with nothing between them, so a text
    // broken over several lines reads as one. Without a window or a view it gives an empty text,
    // which matches no expected notice.
    const auto noticeShown = [] {
        const TTextView* view = g_WindowTop != nullptr ? Child<TTextView>(g_WindowTop, WK_TEXT_VIEW) : nullptr;
        std::u16string text;
        for (std::size_t i = 0; view != nullptr && i < view->Lines().size(); ++i)
            text += view->Lines()[i];
        return text;
    };
    // Expects the load to fail and hands back the reason it gave.
    const auto loadReason = [](const std::string& path) {
        std::u16string reason;
        EXPECT_FALSE(LoadGameFile(path, &reason));
        return reason;
    };
    // Each row brings about one failure and returns the notice it produced. The rows run one after
    // another in the same fixture, so a row undoes the globals it changes, while the loop restores
    // the services and the windows.
    const struct {
        const char16_t* id;
        const char16_t* name; // what stands for "%s", or null for a text without it
        std::function<std::u16string()> fail;
    } cases[] = {
        {u"IDS_LOAD_NOT_OPENED", u"Save\\none.svg", [&] { return loadReason("Save\\none.svg"); }},
        {u"IDS_LOAD_DAMAGED", u"Save\\broken.svg",
         [&] {
             Touch("Save/broken.svg", "definitely not a save");
             return loadReason("Save\\broken.svg");
         }},
        {u"IDS_LOAD_SCREEN_MODE", nullptr,
         [&] {
             WriteHeaderOnlySave("Save\\hdr.svg");
             g_ScreenMode = 7;
             const std::u16string reason = loadReason("Save\\hdr.svg");
             // Put back before returning, as the load rows that follow need a mode the table
             // knows.
             g_ScreenMode = savedMode;
             return reason;
         }},
        {u"IDS_LOAD_FAILED", u"Save\\hdr.svg",
         [&] {
             WriteHeaderOnlySave("Save\\hdr.svg");
             // The check passes and the load itself fails, the only way to this notice and not the
             // one for a damaged file.
             SaveLoadServices().checkSave = [](const std::string&) { return true; };
             SaveLoadServices().loadSave = [](const std::string&) { return false; };
             return loadReason("Save\\hdr.svg");
         }},
        {u"IDS_LOAD_MAP_FAILED", u"Bad.dat",
         [&] {
             // The map file exists, so the failure comes from the loader and not from a missing
             // file.
             Touch("Maps/Bad.dat");
             SaveLoadServices().loadEditorMap = [](const std::string&) { return false; };
             g_bEditorMode = 1;
             const std::u16string reason = loadReason("Bad.dat");
             g_bEditorMode = 0;
             return reason;
         }},
        {u"IDS_SAVE_NAME_INVALID", nullptr,
         [&] {
             // EXPECT and not ASSERT, because a fatal assertion returns nothing and cannot stand
             // in a function that returns a text.
             EXPECT_NE(MakeSaveGameMenu(), nullptr);
             NameBox()->SetText(u"");
             EXPECT_FALSE(SaveGameToFile());
             return noticeShown();
         }},
        {u"IDS_SAVE_FAILED", u"Save\\Marne1.svg",
         [&] {
             EXPECT_NE(MakeSaveGameMenu(), nullptr);
             NameBox()->SetText(u"Marne1");
             SaveLoadServices().saveGame = [](const std::string&) { return false; };
             EXPECT_FALSE(SaveGameToFile());
             return noticeShown();
         }},
    };
    const TSaveLoadServices stand = SaveLoadServices();
    for (const auto& c : cases) {
        SCOPED_TRACE(plat::Utf16ToUtf8(c.id));
        // Looked at before the text is replaced below, so it is the sample table's own entry that
        // is measured.
        EXPECT_GT(std::u16string(GetResString(c.id)).size(), 20u) << "the sample table holds it";
        // A made-up text proves that the notice is read from the table: IDS_LOAD_NOT_OPENED
        // becomes "IDS_LOAD_NOT_OPENED<%s>" and must come out as
        // "IDS_LOAD_NOT_OPENED<Save\none.svg>". A notice without a name ends in "!" instead.
        const std::u16string own = std::u16string(c.id) + (c.name != nullptr ? u"<%s>" : u"!");
        g_ResStrings.SetString(c.id, own);
        const std::u16string expected = std::u16string(c.id) + (c.name != nullptr ? u"<" + std::u16string(c.name) + u">" : u"!");
        EXPECT_EQ(c.fail(), expected);
        SaveLoadServices() = stand;
        CloseAllWindows();
        // Cleared by hand so that the next row does not start with a pointer to a window that has
        // been closed.
        g_MainMenuWindow = nullptr;
    }
    // Reads the texts from the folder again, as the made-up ones sit in a table shared by the
    // whole program.
    LoadResStrings();
}

TEST_F(SaveLoadWindows, TheLoadWindowsBackButtonGoesWhereItCameFrom)
{
    // With no game behind the window, going back has to lead to the front menu, which is there
    // only once the deferred changes have run.
    gameLoaded = false;
    ASSERT_NE(CreateLoadGameWindow(), nullptr);
    LoadWindowBack(nullptr, 0, 0);
    RunDeferredScreenChanges();
    ASSERT_NE(g_MainMenuWindow, nullptr);
    EXPECT_EQ(g_MainMenuShown, 1) << "the front menu";

    // With a game loaded, the same button closes the window and lets the game run on, with no new
    // menu in its place.
    gameLoaded = true;
    ASSERT_NE(CreateLoadGameWindow(), nullptr);
    TContainer* window = g_MainMenuWindow;
    LoadWindowBack(nullptr, 0, 0);
    EXPECT_EQ(window->m_CloseMe, 1);
    EXPECT_EQ(g_MainMenuWindow, nullptr);
    EXPECT_EQ(g_bPaused, 0) << "back into the game";
}

} // namespace

} // namespace save_load_windows_test
