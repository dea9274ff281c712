// The single-player screens in a sample game folder: the back handler of every screen, the
// profile screen over the profile store, the single missions, the campaign screens with the
// player's progress, the random-map screen, and the start positions a game's setup is shuffled to.
#include "ui/frontend/single_player.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/random_table.h"
#include "core/string_table.h"
#include "core_files.h"
#include "devices/display.h"
#include "interface_pictures.h"
#include "maps.h"
#include "menu_pictures.h"
#include "platform/paths.h"
#include "sample_data.h"
#include "save_load_pictures.h"
#include "single_play_data.h"
#include "ui/frontend/campaign_screens.h"
#include "ui/frontend/menu_file.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/net_profiles.h"
#include "ui/frontend/random_map_screen.h"
#include "ui/frontend/save_load_windows.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window_stack.h"
#include "ui_fixture.h"

namespace single_player_test {

namespace {

struct TLoad {
    std::string path;
    TSpGameKind kind;
    std::string campaign;
};

// Gives the tests a complete game folder and a running window system without a real game behind
// them. The sample folder is written once for the suite and copied for each test, so a test may
// delete missions or rewrite maps without the next one noticing. The services the screens call are
// replaced by lambdas over the members below: tests steer the answers through loadSucceeds,
// gameLoaded and gameCampaign, and read the effects from loads and started.
class SinglePlayerScreens : public GameFolderTest {
protected:
    static void SetUpTestSuite()
    {
        sample = new testsupport::TempDir;
        ASSERT_TRUE(sampledata::WriteCoreFiles(sample->Path()));
        ASSERT_TRUE(sampledata::WriteInterfaceArchive(sample->Path()));
        ASSERT_TRUE(sampledata::WriteMenuFiles(sample->Path()));
        ASSERT_TRUE(sampledata::WriteSaveLoadFiles(sample->Path()));
        ASSERT_TRUE(sampledata::WriteSinglePlayData(sample->Path()));
        const sampledata::SampleMap map = sampledata::MakeTestMap();
        const std::vector<std::uint8_t> file = sampledata::BuildMapFile(map.data, map.tail, true);
        // The random-map tests count on this map: they expect the index built from the folder to
        // read "2" and "Test.dat", so another map added here would change their expected text.
        ASSERT_TRUE(sampledata::WriteFileBytes(sample->Path(), "Maps/Test.dat", file.data(), file.size()));
    }
    static void TearDownTestSuite()
    {
        delete sample;
        // Nulling the pointer lets the check in SetUp fail cleanly if the folder is ever used
        // after this, where a dangling pointer would be followed.
        sample = nullptr;
    }
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_NE(sample, nullptr);
        // The base class has already run its own SetUp on this folder. Without overwrite_existing
        // the copy would stop with an error at the first file that is already there; with it the
        // sample's file wins.
        std::filesystem::copy(sample->Path(), dir.Path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        std::filesystem::create_directories(dir / "Save");
        // The files were changed through std::filesystem and not through the platform layer, so
        // whatever it has cached about paths is dropped. The tests do the same after their own
        // direct changes, before a screen looks at the folder again.
        plat::InvalidatePathCache();
        ASSERT_GT(LoadResStrings(), 0u);
        // Display, windows and menu texts have to stand before any screen is opened. TearDown
        // takes them down in the opposite order.
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        ASSERT_TRUE(InitWindows());
        ReadMenuTxt();
        // The service tables are globals shared by the whole test program. They are copied before
        // being changed because several replacements capture this fixture, and one left in place
        // would point to a destroyed object in the next test.
        savedMenu = MenuServices();
        savedSaveLoad = SaveLoadServices();
        savedSp = SinglePlayerServices();
        MenuServices().changeScreenMode = [](std::uint8_t) { return true; };
        SaveLoadServices().mapPreview = [](const std::string&) -> plat::Texture* { return nullptr; };
        SaveLoadServices().gameLoaded = [this] { return gameLoaded; };
        SaveLoadServices().showGroupWindow = [] {};
        // A reference, so the assignments that follow change the global table itself and not a
        // copy of it.
        TSinglePlayerServices& s = SinglePlayerServices();
        // Records the request first and then answers with loadSucceeds. The flag is read at the
        // time of the call, so a test can make one start fail and the next succeed on the same
        // screen.
        s.loadGame = [this](const std::string& path, TSpGameKind kind, const std::string& campaign) {
            loads.push_back({path, kind, campaign});
            return loadSucceeds;
        };
        // A count and not a flag, so that a test can tell a start that never finished (0) from one
        // that finished once (1).
        s.afterStart = [this] { ++started; };
        s.afterRandomMapStart = [] {};
        // As the game keeps it: the campaign of the last game started, or of the one that ended.
        s.currentCampaign = [this] { return gameCampaign; };
        // Answers from the same member as the save and load service above, so both sides agree on
        // whether a game is running.
        s.gameLoaded = [this] { return gameLoaded; };
        g_SpScreen = SP_SCREEN_NONE;
    }
    void TearDown() override
    {
        // Screen changes still waiting are run first, while the replaced services and this fixture
        // exist. Left in the queue, they would run later against restored services or inside the
        // next test.
        RunDeferredScreenChanges();
        MenuServices() = savedMenu;
        SaveLoadServices() = savedSaveLoad;
        SinglePlayerServices() = savedSp;
        // The controls are pointers to children of the profile screen, and the profile list is
        // global too. Both are emptied so that the next test cannot begin with this one's profiles
        // or with pointers to closed windows.
        g_NetProfileControls = {};
        g_NetProfiles.clear();
        g_pCurNetProfile = nullptr;
        g_SpScreen = SP_SCREEN_NONE;
        ClearCurrentCampaign();
        // Windows go before the things they draw with: the interface slots, the menu texts and the
        // display are released only after the last window is closed.
        CloseAllWindows();
        FreeInterfaceSlots();
        FreeMenuTxt();
        DirectDrawFree();
        GameFolderTest::TearDown();
    }

    // Finds the nth child of a kind in child order, counting from 0. The countdown happens only on
    // a match of the kind: with nth 1 the first match compares 1 and lowers it to 0, and the
    // second match is returned. The cast is unchecked, so T has to be the class that goes with the
    // kind. No window or too few matches gives null.
    template <class T>
    static T* Child(std::uint8_t kind, int nth = 0)
    {
        TContainer* w = g_MainMenuWindow;
        for (int i = 0; w != nullptr && i < w->m_ChildCount; ++i)
            if (w->m_Children[i]->m_Kind == kind && nth-- == 0)
                return static_cast<T*>(w->m_Children[i]);
        return nullptr;
    }
    // Identifies a button by its click handler, so tests do not depend on captions or positions.
    // The kind is tested before the cast, because other children have no m_OnClick to read. The
    // first button with that handler is returned, or null if there is none.
    static TButton* ButtonOf(TButtonCallback handler)
    {
        TContainer* w = g_MainMenuWindow;
        for (int i = 0; w != nullptr && i < w->m_ChildCount; ++i)
            if (w->m_Children[i]->m_Kind == WK_BUTTON && static_cast<TButton*>(w->m_Children[i])->m_OnClick == handler)
                return static_cast<TButton*>(w->m_Children[i]);
        return nullptr;
    }
    // Copies the rows so that a whole list can be compared in one expectation. A null list gives
    // no rows, which fails the comparison instead of crashing the test.
    static std::vector<std::u16string> Rows(const TListBox* list)
    {
        std::vector<std::u16string> rows;
        for (int i = 0; list != nullptr && i < list->ItemCount(); ++i)
            rows.push_back(list->Item(static_cast<std::size_t>(i)));
        return rows;
    }
    // The interface archive is in its slot when a window can take an interface picture.
    static bool InterfaceArchiveInSlot() { return TWindow(PICTURE_PRIVATE, "windowpanel.bmp").m_Picture != nullptr; }
    // The row control of a random-map slot, by its place among the screen's choice boxes.
    static TWindow* Tagged(std::uint32_t tag)
    {
        // The tag is kept in m_ObjectMode. Null is a meaningful answer here: tests use it to show
        // that a row or a control is not on the screen.
        TContainer* w = g_MainMenuWindow;
        for (int i = 0; w != nullptr && i < w->m_ChildCount; ++i)
            if (w->m_Children[i]->m_ObjectMode == tag)
                return w->m_Children[i];
        return nullptr;
    }
    // Four tags per slot, starting at 300: slot 2, control 2 is 310 and slot 3, control 0 is 312.
    // In the tests control 0 is the level, 1 the nation and 2 the colour. A control above 3 would
    // run into the tags of the next slot.
    static std::uint32_t RowTag(int slot, int control) { return 300u + static_cast<std::uint32_t>(slot * 4 + control); }

    // Owned by the suite and not by a test: made in SetUpTestSuite, deleted in TearDownTestSuite,
    // and only read in between.
    static testsupport::TempDir* sample;
    TMenuServices savedMenu;
    TSaveLoadServices savedSaveLoad;
    TSinglePlayerServices savedSp;
    std::vector<TLoad> loads;
    bool loadSucceeds = true;
    bool gameLoaded = false;
    // The game's answer to which campaign a win belongs to. The replaced loadGame does not set it,
    // so a test has to assign it before it saves progress.
    std::string gameCampaign;
    int started = 0;
};

testsupport::TempDir* SinglePlayerScreens::sample = nullptr;

TEST_F(SinglePlayerScreens, BackLeadsFromEveryScreenToTheOneBeforeIt)
{
    // The columns are the screen left, whether a game is running, the screen expected next, and
    // whether the front menu is shown. All rows run without a game; the load screen with a running
    // game is handled after the loop because it ends with no menu window at all.
    const struct {
        std::uint8_t screen;
        bool game;
        std::uint8_t after;
        bool frontMenu;
    } cases[] = {
        {SP_SCREEN_PROFILES, false, SP_SCREEN_NONE, true},
        {SP_SCREEN_GAME_TYPE, false, SP_SCREEN_PROFILES, false},
        {SP_SCREEN_MISSIONS, false, SP_SCREEN_GAME_TYPE, false},
        {SP_SCREEN_CAMPAIGNS, false, SP_SCREEN_GAME_TYPE, false},
        {SP_SCREEN_CAMPAIGN_MISSIONS, false, SP_SCREEN_CAMPAIGNS, false},
        {SP_SCREEN_RANDOM_MAP, false, SP_SCREEN_GAME_TYPE, false},
        {SP_SCREEN_LOAD, false, SP_SCREEN_NONE, true},
    };
    for (const auto& c : cases) {
        // Every round starts without a profile file. That is what gives the first row its meaning:
        // if the file exists after leaving the profile screen, this round wrote it.
        std::filesystem::remove(dir / "Save/splayers.dat");
        plat::InvalidatePathCache();
        ASSERT_TRUE(LoadNetProfiles());
        gameLoaded = c.game;
        // Cleared so that the check below reports what this round showed and not what an earlier
        // one left behind.
        g_MainMenuShown = 0;
        // Only the screen number is set, the screen itself is not opened. The handler has to find
        // its way from that number alone, which lets the table reach every screen without clicking
        // through the ones before it.
        g_SpScreen = c.screen;
        SinglePlayerBack(nullptr, 0, 0);
        EXPECT_EQ(g_SpScreen, c.screen) << "nothing changes inside the input step";
        RunDeferredScreenChanges();
        EXPECT_EQ(g_SpScreen, c.after) << int(c.screen);
        EXPECT_EQ(g_MainMenuShown != 0, c.frontMenu) << int(c.screen);
        EXPECT_NE(g_MainMenuWindow, nullptr) << int(c.screen);
        EXPECT_TRUE(InterfaceArchiveInSlot()) << int(c.screen);
        if (c.screen == SP_SCREEN_PROFILES)
            EXPECT_TRUE(std::filesystem::exists(dir / "Save/splayers.dat")) << "written though nothing changed";
        // A round that ends on the profile screen empties the list, so the next LoadNetProfiles
        // does not start on top of its entries.
        if (c.after == SP_SCREEN_PROFILES)
            g_NetProfiles.clear();
    }

    // The load window opened from a running game goes back into it.
    gameLoaded = true;
    g_SpScreen = SP_SCREEN_LOAD;
    // Kept because the global is null after the change, and the window itself is still to be
    // examined.
    TContainer* shown = g_MainMenuWindow;
    SinglePlayerBack(nullptr, 0, 0);
    RunDeferredScreenChanges();
    EXPECT_EQ(g_MainMenuWindow, nullptr);
    // Closing marks the window and leaves it in memory for now. This read depends on that: if the
    // deferred step freed the window at once, the pointer would be dead here.
    EXPECT_NE(shown->m_CloseMe, 0);

    // Outside single play the handler does nothing.
    MakeMenu(0, &g_MainMenuWindow);
    // The step before left no menu window, so one is made first. Otherwise the comparison at the
    // end would only compare null with null.
    shown = g_MainMenuWindow;
    g_SpScreen = SP_SCREEN_NONE;
    SinglePlayerBack(nullptr, 0, 0);
    RunDeferredScreenChanges();
    EXPECT_EQ(g_MainMenuWindow, shown);
}

TEST_F(SinglePlayerScreens, ANewProfileIsStoredAndChosenAndDeleteKeepsOne)
{
    // Menu handlers only queue the change of screen. The queue is run by hand after each of them,
    // in place of the end of the input step.
    MenuSinglePlayer(nullptr, 0, 0);
    RunDeferredScreenChanges();
    ASSERT_EQ(g_SpScreen, SP_SCREEN_PROFILES);
    TEditBox* name = g_NetProfileControls.name;
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Rows(g_NetProfileControls.list), std::vector<std::u16string>{u"Player"});
    EXPECT_EQ(g_MainMenuWindow->m_FocusChild, name);
    EXPECT_TRUE(InterfaceArchiveInSlot());

    name->SetText(u"Anna");
    ProfileContinue(ButtonOf(ProfileContinue), 0, 0);
    RunDeferredScreenChanges();
    EXPECT_EQ(g_SpScreen, SP_SCREEN_GAME_TYPE);
    EXPECT_EQ(NetProfileText(g_NetProfile.name), u"Anna");
    EXPECT_EQ(g_NetProfileControls.name, nullptr) << "the profile screen's controls are gone with it";

    SinglePlayerBack(nullptr, 0, 0);
    RunDeferredScreenChanges();
    ASSERT_EQ(g_SpScreen, SP_SCREEN_PROFILES);
    // The new name stands in front of the older profile and is selected, so going back and
    // pressing Continue again would keep the same player.
    EXPECT_EQ(Rows(g_NetProfileControls.list), (std::vector<std::u16string>{u"Anna", u"Player"}));
    EXPECT_EQ(g_NetProfileControls.list->m_Selected, 0);
    EXPECT_EQ(g_NetProfileControls.name->Text(), u"Anna");

    // Delete works on the selected row. The first call removes Anna and the second meets a list of
    // one, which must not become empty.
    DeleteNetProfile(ButtonOf(DeleteNetProfile), 0, 0);
    EXPECT_EQ(Rows(g_NetProfileControls.list), std::vector<std::u16string>{u"Player"});
    DeleteNetProfile(ButtonOf(DeleteNetProfile), 0, 0);
    EXPECT_EQ(Rows(g_NetProfileControls.list), std::vector<std::u16string>{u"Player"}) << "the last one stays";

    SinglePlayerBack(nullptr, 0, 0);
    RunDeferredScreenChanges();
    EXPECT_EQ(g_SpScreen, SP_SCREEN_NONE);
    // Reads the file again, so the checks below concern what leaving the screen stored and not
    // what is still in memory.
    ASSERT_TRUE(LoadNetProfiles());
    ASSERT_EQ(g_NetProfiles.size(), 1u);
    EXPECT_EQ(NetProfileText(g_NetProfiles[0].name), u"Player");
}

TEST_F(SinglePlayerScreens, TheMissionScreenListsTheMissionsAndStartsTheChosenOne)
{
    // Unlike the menu handlers this opens the screen at once, so it can be checked without running
    // the deferred changes.
    OpenMissionScreen();
    ASSERT_EQ(g_SpScreen, SP_SCREEN_MISSIONS);
    EXPECT_TRUE(InterfaceArchiveInSlot());
    TListBox* titles = MissionTitleList();
    ASSERT_NE(titles, nullptr);
    // Titles and file names are two lists kept row by row: row 1 is "Hill 304" in one and "Hills"
    // in the other. The start path is made from the file name, so the order of both has to agree.
    EXPECT_EQ(Rows(titles), (std::vector<std::u16string>{u"The coast", u"Hill 304", u"The mill crossing"}));
    EXPECT_EQ(Rows(MissionFileList()), (std::vector<std::u16string>{u"Coast", u"Hills", u"Mill"}));
    EXPECT_EQ(titles->m_Selected, 0);
    EXPECT_EQ(titles->m_Visible, 0) << "the list shows when the cabinet has opened";
    const TTextView* briefing = Child<TTextView>(WK_TEXT_VIEW);
    ASSERT_NE(briefing, nullptr);
    ASSERT_GT(briefing->LineCount(), 0);
    EXPECT_NE(briefing->Lines()[0].find(u"Eight powers"), std::u16string::npos);

    titles->m_Selected = 1;
    // Assigning m_Selected does not tell the screen anything, so the list's handler is called by
    // hand. It fills the text view already found above, which is why the briefing pointer can be
    // used again.
    ShowSelectedMissionInfo(titles, 0, 0);
    EXPECT_NE(briefing->Lines()[0].find(u"The enemy holds the ridge"), std::u16string::npos);

    // A load that fails leaves the screen with a notice.
    loadSucceeds = false;
    TContainer* screen = g_MainMenuWindow;
    StartMissionButton(nullptr, 0, 0);
    EXPECT_TRUE(loads.empty()) << "the start waits for the input step to end";
    RunDeferredScreenChanges();
    ASSERT_EQ(loads.size(), 1u);
    // Row 1 of the file list with the folder of the single missions in front and ".mis" behind it:
    // "Hills" becomes Missions\Hills.mis.
    EXPECT_EQ(loads[0].path, "Data\\Campaigns\\Missions\\Hills.mis");
    EXPECT_EQ(loads[0].kind, TSpGameKind::Mission);
    // The menu window must be the same object as before, not one built again, so the player's
    // choice survives a failed load.
    EXPECT_EQ(g_MainMenuWindow, screen);
    EXPECT_TRUE(Logged("LoadGame FAILED"));
    EXPECT_EQ(started, 0);
    ASSERT_NE(g_WindowTop, screen) << "a notice over the screen";
    // Its text is the string table's, as every text of the game.
    const TTextView* notice = nullptr;
    // The search runs over the window on top, which is the notice. It has no break, so with
    // several text views the last one would be taken.
    for (int i = 0; i < g_WindowTop->m_ChildCount; ++i)
        if (g_WindowTop->m_Children[i]->m_Kind == WK_TEXT_VIEW)
            notice = static_cast<const TTextView*>(g_WindowTop->m_Children[i]);
    ASSERT_NE(notice, nullptr);
    ASSERT_GT(notice->LineCount(), 0);
    const std::u16string text = GetResString(u"IDS_GAME_START_FAILED");
    ASSERT_GT(text.size(), 20u);
    // Lines()[0] is just the first line shown and the string may go on beyond it, so the start of
    // both is compared and not the whole text. The word found at position 22 shows that the line
    // continues past the 20 characters compared.
    EXPECT_EQ(notice->Lines()[0].substr(0, 20), text.substr(0, 20));
    EXPECT_EQ(notice->Lines()[0].find(u"started:"), 22u);
    CloseWindow(g_WindowTop);

    // The same screen and the same selection, now with a load that works: a second record appears,
    // the menu goes away and afterStart has run once.
    loadSucceeds = true;
    StartMissionButton(nullptr, 0, 0);
    RunDeferredScreenChanges();
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(g_MainMenuWindow, nullptr);
    EXPECT_EQ(started, 1);
}

// The two mission screens show the load screen's title and list label, taken by their names from
// the single-player archive, each at its place.
TEST_F(SinglePlayerScreens, TheMissionScreensShowTheLoadScreensTitleAndListLabel)
{
    // The campaign screens are opened here without passing through the profile screen, so the
    // profiles it would have loaded and stored are put in place first.
    ASSERT_TRUE(LoadNetProfiles());
    ASSERT_TRUE(CommitNetProfiles());
    const struct {
        const char* screen;
        void (*open)();
    } screens[] = {
        {"load", [] { CreateLoadGameWindow(); }},
        {"missions", [] { OpenMissionScreen(); }},
        {"campaign missions",
         [] {
             // The campaign's missions are reached through the campaign screen. Apply only queues
             // the change, so without the deferred step the labels would be looked for on the
             // wrong screen.
             OpenCampaignScreen();
             CampaignApplyButton(nullptr, 0, 0);
             RunDeferredScreenChanges();
         }},
    };
    // Filled in a fixed order, two entries per screen: the even indexes belong to the first place
    // below and the odd ones to the second.
    std::vector<std::pair<int, int>> sizes;
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.screen);
        screen.open();
        ASSERT_NE(g_MainMenuWindow, nullptr);
        for (const auto& place : {std::pair<int, int>{439, 27}, std::pair<int, int>{663, 336}}) {
            const TWindow* label = nullptr;
            for (int i = 0; i < g_MainMenuWindow->m_ChildCount; ++i) {
                const TWindow* w = g_MainMenuWindow->m_Children[i];
                // The labels are found by kind and exact position, so a label that moved by one
                // pixel counts as not found.
                if (w->m_Kind == WK_STATIC_TEXT && w->m_X == place.first && w->m_Y == place.second)
                    label = w;
            }
            ASSERT_NE(label, nullptr) << place.first << ", " << place.second;
            EXPECT_NE(label->m_Picture, nullptr);
            sizes.emplace_back(label->m_W, label->m_H);
        }
        // Leaves neither a window nor a waiting change behind for the next screen in the table.
        CloseAllWindows();
        RunDeferredScreenChanges();
    }
    // The same two pictures on every screen.
    ASSERT_EQ(sizes.size(), 6u);
    // The first screen's pair is the reference, so the comparison starts at index 2. Index 3 is
    // held against 1 and index 4 against 0. What is compared is the size of the labels, not their
    // pixels.
    for (std::size_t i = 2; i < sizes.size(); ++i)
        EXPECT_EQ(sizes[i], sizes[i % 2]) << i;
}

TEST_F(SinglePlayerScreens, StartingWithNothingSelectedLeavesTheScreen)
{
    // With the folder gone the screen still opens, but with an empty list and therefore no
    // selection.
    std::filesystem::remove_all(dir / "Data/Campaigns/Missions");
    plat::InvalidatePathCache();
    OpenMissionScreen();
    TContainer* screen = g_MainMenuWindow;
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(MissionTitleList()->ItemCount(), 0);
    // Called directly and not through the button, so the refusal is seen as a return value without
    // a deferred step in between. False has to mean that the load service was not asked.
    EXPECT_FALSE(StartSelectedMission());
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(g_MainMenuWindow, screen);
}

TEST_F(SinglePlayerScreens, WinningACampaignMissionOpensTheNextOnes)
{
    ASSERT_TRUE(LoadNetProfiles());
    ASSERT_TRUE(CommitNetProfiles());
    OpenCampaignScreen();
    ASSERT_EQ(g_SpScreen, SP_SCREEN_CAMPAIGNS);
    EXPECT_TRUE(InterfaceArchiveInSlot());
    EXPECT_EQ(CurrentCampaignName(), "Western");
    EXPECT_EQ(g_CampaignHeader.title, u"The Western Front");
    const TTextView* description = Child<TTextView>(WK_TEXT_VIEW);
    ASSERT_NE(description, nullptr);
    EXPECT_GT(description->LineCount(), 0);

    CampaignApplyButton(nullptr, 0, 0);
    RunDeferredScreenChanges();
    ASSERT_EQ(g_SpScreen, SP_SCREEN_CAMPAIGN_MISSIONS);
    // Before any win the player sees two of the campaign's missions. Neither is done, so the
    // selection falls on the last of them, row 1.
    EXPECT_EQ(Rows(MissionTitleList()),
              (std::vector<std::u16string>{u"1. At the mill", u"2. The ridge"}));
    EXPECT_EQ(MissionTitleList()->m_Selected, 1) << "the last mission not done";

    // The game of the first mission was won: its progress is stored and the list comes back.
    MissionTitleList()->m_Selected = 0;
    // Both lists are moved to row 0 by hand, because a direct assignment skips the handler that
    // goes with a selection. Moving one alone would leave title and file on different missions.
    MissionFileList()->m_Selected = 0;
    StartSelectedMission();
    ASSERT_EQ(loads.size(), 1u);
    // A campaign mission comes from the folder of its campaign, and the campaign's name is passed
    // along as well so that the game can say later where it belongs.
    EXPECT_EQ(loads[0].path, "Data\\Campaigns\\Western\\Crossing.mis");
    EXPECT_EQ(loads[0].kind, TSpGameKind::CampaignMission);
    EXPECT_EQ(loads[0].campaign, "Western");
    // Set before the progress is saved, because the win is filed under the campaign the game
    // reports and not under the one shown on the screen.
    gameCampaign = loads[0].campaign;
    SaveCampaignProgress(u"Player", "Crossing.mis");
    LoadCampaignList(0, 0, 0);
    ASSERT_EQ(g_SpScreen, SP_SCREEN_CAMPAIGN_MISSIONS);
    const TListBox* titles = MissionTitleList();
    // One win adds two missions, from two rows to four. Row 0 takes the colour of a finished
    // mission, and the selection moves to row 3, again the last one not done.
    EXPECT_EQ(Rows(titles), (std::vector<std::u16string>{u"1. At the mill", u"2. The ridge", u"3. Guns at dawn",
                                                         u"4. The coast road"}));
    EXPECT_EQ(titles->ItemColor(0), CAMPAIGN_DONE_ROW_COLOUR);
    EXPECT_NE(titles->ItemColor(1), CAMPAIGN_DONE_ROW_COLOUR);
    EXPECT_EQ(titles->m_Selected, 3);
    // The file is named after the profile, with the P of "Player" written as its code, _0050, and
    // the other letters as they are. The content is a line for the campaign followed by a line for
    // the mission won.
    EXPECT_EQ(testsupport::ReadText(dir / "Save/progress/_0050layer.dat"), "Western\nCrossing.mis\n");

    SinglePlayerBack(nullptr, 0, 0);
    RunDeferredScreenChanges();
    EXPECT_EQ(g_SpScreen, SP_SCREEN_CAMPAIGNS);
}

// A look at the campaigns does not make them the campaign of a game: a single mission won after
// it is filed under the single missions, and a campaign's win under that campaign, whichever
// campaign was browsed last.
TEST_F(SinglePlayerScreens, AWinIsFiledUnderTheCampaignOfTheMissionWon)
{
    ASSERT_TRUE(LoadNetProfiles());
    ASSERT_TRUE(CommitNetProfiles());
    OpenCampaignScreen();
    // Confirms that Western really is the campaign browsed; without that the later checks would
    // not show that browsing has no effect on where a win goes.
    ASSERT_EQ(CurrentCampaignName(), "Western");
    SinglePlayerBack(nullptr, 0, 0);
    RunDeferredScreenChanges();
    OpenMissionScreen();
    ASSERT_TRUE(StartSelectedMission());
    // The single mission ends won: the game files it under its own folder.
    gameCampaign = "Missions";
    // Stored while Western was the last campaign looked at. The expected text begins with
    // "Missions", so the answer of currentCampaign decided and not the browsing.
    SaveCampaignProgress(u"Player", "Coast.mis");
    EXPECT_EQ(testsupport::ReadText(dir / "Save/progress/_0050layer.dat"), "Missions\nCoast.mis\n");
    // Back on the campaign's missions nothing of Western is done.
    gameCampaign.clear();
    OpenCampaignScreen();
    CampaignApplyButton(nullptr, 0, 0);
    RunDeferredScreenChanges();
    ASSERT_EQ(g_SpScreen, SP_SCREEN_CAMPAIGN_MISSIONS);
    // No row may carry the finished colour, since the stored win belongs to another folder.
    for (int row = 0; row < MissionTitleList()->ItemCount(); ++row)
        EXPECT_NE(MissionTitleList()->ItemColor(row), CAMPAIGN_DONE_ROW_COLOUR) << row;

    // A game of another campaign (loaded, say) ends won while Western is the one browsed.
    gameCampaign = "Eastern";
    // Western has a Crossing.mis too, so the file name alone cannot tell the two apart. The
    // expected text keeps the earlier entry and adds Eastern behind it.
    SaveCampaignProgress(u"Player", "Crossing.mis");
    EXPECT_EQ(testsupport::ReadText(dir / "Save/progress/_0050layer.dat"),
              "Missions\nCoast.mis\nEastern\nCrossing.mis\n");
}

// A profile file that is refused when read keeps what it holds until the player says it may be
// replaced: Continue asks, No leaves the file and goes on with the name typed, Yes replaces it.
TEST_F(SinglePlayerScreens, ARefusedProfileFileIsReplacedOnlyWhenThePlayerSaysSo)
{
    const std::filesystem::path file = dir / "Save/splayers.dat";
    std::filesystem::create_directories(file.parent_path());
    const std::string damaged = "not a profile file, but somebody's";
    // No comes first and Yes second. The damaged text is written anew in each round, so both
    // answers start from the same refused file.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        testsupport::WriteText(file, damaged);
        plat::InvalidatePathCache();
        MenuSinglePlayer(nullptr, 0, 0);
        RunDeferredScreenChanges();
        ASSERT_EQ(g_SpScreen, SP_SCREEN_PROFILES);
        // The refusal is remembered while the screen opens as usual, so the player can type a name
        // before being asked anything.
        EXPECT_TRUE(NetProfilesRefused());
        ASSERT_NE(g_NetProfileControls.name, nullptr);
        g_NetProfileControls.name->SetText(std::u16string_view(u"Marta"));
        ProfileContinue(nullptr, 0, 0);
        RunDeferredScreenChanges();
        EXPECT_EQ(g_SpScreen, SP_SCREEN_PROFILES) << "the question comes first";
        // Until the question is answered, not a byte of the file may change, even though Continue
        // was already pressed.
        EXPECT_EQ(testsupport::ReadText(file), damaged);
        TContainer* box = g_WindowTop;
        ASSERT_NE(box, nullptr);
        TButton* answer = nullptr;
        // The answers are told apart by their hotkeys and not by their captions: 13 belongs to Yes
        // and 27 to No.
        for (int i = 0; i < box->m_ChildCount; ++i)
            if (box->m_Children[i]->m_Kind == WK_BUTTON &&
                static_cast<TButton*>(box->m_Children[i])->m_Hotkey == (yes ? 13u : 27u))
                answer = static_cast<TButton*>(box->m_Children[i]);
        ASSERT_NE(answer, nullptr);
        answer->m_OnClick(answer, 0, 0);
        RunDeferredScreenChanges();
        EXPECT_EQ(g_SpScreen, SP_SCREEN_GAME_TYPE);
        // Checked for both answers: the choice concerns the file, and the typed name is used in
        // either case.
        EXPECT_EQ(NetProfileText(g_NetProfile.name), u"Marta");
        if (!yes) {
            EXPECT_EQ(testsupport::ReadText(file), damaged);
            EXPECT_TRUE(Logged("kept as it is")) << Log();
            // What follows reads the file as a valid one, which holds only after Yes.
            continue;
        }
        // Loading again shows that the file on disk is now accepted, with the typed name as its
        // first entry.
        ASSERT_TRUE(LoadNetProfiles());
        EXPECT_FALSE(NetProfilesRefused());
        ASSERT_FALSE(g_NetProfiles.empty());
        EXPECT_EQ(NetProfileText(g_NetProfiles[0].name), u"Marta");
        g_NetProfiles.clear();
        g_pCurNetProfile = nullptr;
    }
}

TEST_F(SinglePlayerScreens, StartPositionsAreDrawnFromTheSharedTable)
{
    TGameSetup setup;
    // Five players, so slots 5 to 7 lie outside the game. They are filled as well, to see what
    // happens to bytes that belong to nobody.
    setup.PlayerCount() = 5;
    // Each column of these four tables is one player. The values are chosen to separate the cases:
    // nations 6 and 255 must become 0 while 5 stays, colours 9 and 255 must become 0 while 7
    // stays, and 255 as a team or level stays for a player but is cleared in slots 6 and 7.
    const std::uint8_t nations[8] = {0, 6, 5, 255, 1, 0, 0, 0};
    const std::uint8_t colours[8] = {0, 9, 7, 255, 2, 0, 0, 0};
    const std::uint8_t teams[8] = {1, 255, 2, 3, 4, 0, 255, 0};
    const std::uint8_t levels[8] = {4, 1, 2, 3, 255, 0, 0, 255};
    for (int i = 0; i < 8; ++i) {
        // A one-letter name marks each player, so its old index can be read back after the
        // shuffle: "C" less "A" gives 2.
        setup.SetName(i, std::u16string(1, static_cast<char16_t>(u'A' + i)));
        setup.Nation(i) = nations[i];
        setup.Colour(i) = colours[i];
        setup.Team(i) = teams[i];
        setup.Level(i) = levels[i];
    }
    // Runs one shuffle on a fresh copy of the setup. The seed is set before the table is built, so
    // two calls get the same table and can differ only in the local player.
    const auto shuffle = [&](std::uint8_t me, std::uint8_t& local) {
        TGameSetup s = setup;
        g_RandSeed = 77;
        InitRandomTable();
        MyPlayer = me;
        PrepareMissionPath(s);
        // MyPlayer is global and is moved by the call, so its new value is handed out before
        // another shuffle overwrites it.
        local = MyPlayer;
        return s;
    };
    std::uint8_t local = 0;
    TGameSetup a = shuffle(2, local);
    // Turns the result around: where[k] is the place that player k ended in, and -1 means not seen
    // yet. Five places with five different letters fill it completely, so the checks below can
    // index with it.
    int where[5] = {-1, -1, -1, -1, -1};
    for (int p = 0; p < 5; ++p) {
        const std::u16string name = a.Name(p);
        ASSERT_EQ(name.size(), 1u);
        const int k = name[0] - u'A';
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 5);
        EXPECT_EQ(where[k], -1) << "each player takes one place";
        where[k] = p;
    }
    EXPECT_EQ(local, where[2]) << "the local player follows its player";
    EXPECT_EQ(a.Nation(where[1]), 0) << "nation 6 becomes 0";
    EXPECT_EQ(a.Colour(where[1]), 0) << "colour 9 becomes 0";
    EXPECT_EQ(a.Team(where[1]), 255) << "a team byte of 255 arrives unchanged";
    EXPECT_EQ(a.Nation(where[2]), 5) << "the random nation stays";
    EXPECT_EQ(a.Colour(where[2]), 7);
    EXPECT_EQ(a.Nation(where[3]), 0);
    EXPECT_EQ(a.Colour(where[3]), 0);
    EXPECT_EQ(a.Level(where[4]), 255) << "moved unchanged";
    EXPECT_EQ(a.Team(6), 0) << "255 outside the players is cleaned";
    EXPECT_EQ(a.Level(7), 0);

    // Every machine holding the same table draws the same places; each follows its own player.
    std::uint8_t other = 0;
    TGameSetup b = shuffle(4, other);
    // The local player was 2 in the first run and 4 in this one, yet the setups agree byte for
    // byte. If it had any influence on the draw, two machines would place the players differently.
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(other, where[4]);

    // A table that repeats one value still ends, in distinct places.
    std::fill(std::begin(g_RandTable), std::end(g_RandTable), 3);
    g_RandIndex = 0;
    TGameSetup c = setup;
    PrepareMissionPath(c);
    std::vector<std::u16string> names;
    for (int p = 0; p < 5; ++p)
        names.push_back(c.Name(p));
    // Sorted because the order does not matter here, only that all five players are still there
    // once.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"B", u"C", u"D", u"E"}));
    // TearDown does not touch this global, so the test sets it back itself.
    MyPlayer = 0;
}

TEST_F(SinglePlayerScreens, TheRandomMapIndexIsBuiltOnTheFirstVisitAndItsFirstPageShown)
{
    ASSERT_FALSE(std::filesystem::exists(dir / "Maps/random.ind"));
    OpenRandomMapScreen();
    ASSERT_EQ(g_SpScreen, SP_SCREEN_RANDOM_MAP);
    EXPECT_TRUE(InterfaceArchiveInSlot());
    // The index has two lines per map, the player count and then the file name.
    EXPECT_EQ(testsupport::ReadText(dir / "Maps/random.ind"), "2\nTest.dat\n");
    EXPECT_STREQ(g_RandomMapName, "Test.dat");
    const TButton* start = ButtonOf(RandomMapStartButton);
    ASSERT_NE(start, nullptr);
    EXPECT_NE(start->m_Visible, 0);
    // The levels of a freshly opened screen: slot 0 starts with 4 and slot 1 with 1, so two slots
    // are open before the player changes anything.
    EXPECT_EQ(g_GameSlots[0].level, 4);
    EXPECT_EQ(g_GameSlots[1].level, 1);
}

// The index follows the maps: one copied in after the first visit is offered at the next, one
// taken away is no longer offered, and one written again by the editor is read again.
TEST_F(SinglePlayerScreens, TheRandomMapIndexFollowsTheMapsInTheFolder)
{
    OpenRandomMapScreen();
    ASSERT_EQ(testsupport::ReadText(dir / "Maps/random.ind"), "2\nTest.dat\n");
    // The copy gets the bytes of the sample map, so it is a valid map for two players and differs
    // only in its name.
    const std::string test = testsupport::ReadText(dir / "Maps/Test.dat");
    testsupport::WriteText(dir / "Maps/Copied.dat", test);
    plat::InvalidatePathCache();
    std::vector<TRandomMapEntry> maps;
    bool built = false;
    ASSERT_TRUE(ReadOrBuildRandomMapIndex(maps, &built));
    EXPECT_TRUE(built);
    EXPECT_EQ(testsupport::ReadText(dir / "Maps/random.ind"), "2\nCopied.dat\n2\nTest.dat\n");
    // Nothing changed since the last call, so the second one must take the index as it stands. The
    // flag has to be written in this case too, since it still holds true from the call before.
    ASSERT_TRUE(ReadOrBuildRandomMapIndex(maps, &built));
    EXPECT_FALSE(built) << "an index that names the maps there are stands";

    std::filesystem::remove(dir / "Maps/Test.dat");
    plat::InvalidatePathCache();
    OpenRandomMapScreen();
    EXPECT_EQ(testsupport::ReadText(dir / "Maps/random.ind"), "2\nCopied.dat\n");
    EXPECT_STREQ(g_RandomMapName, "Copied.dat");
    // The screen names the map it shows.
    const auto* name = static_cast<const TStaticText*>(Tagged(256));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Text(), u"Copied");

    // The same name written again, with another player count, after the index.
    testsupport::WriteText(dir / "Maps/Copied.dat", "no map");
    // The time is set two seconds past the index because a rewrite within the file system's time
    // resolution could look no newer than the index, and the change would then go unnoticed.
    const auto later = std::filesystem::last_write_time(dir / "Maps/random.ind") + std::chrono::seconds(2);
    std::filesystem::last_write_time(dir / "Maps/Copied.dat", later);
    plat::InvalidatePathCache();
    ASSERT_TRUE(ReadOrBuildRandomMapIndex(maps, &built));
    EXPECT_TRUE(built);
    ASSERT_EQ(maps.size(), 1u);
    // A file that cannot be read as a map stays in the list with a player count of 0.
    EXPECT_EQ(maps[0].players, 0);
}

TEST_F(SinglePlayerScreens, RandomMapsPageByPlayersAndSlotsFollowTheCount)
{
    // An index written after the maps it names stands: the screen pages through it as it is.
    for (const char* name : {"Three.dat", "Six.dat", "Two.dat", "Eight.dat"})
        testsupport::WriteText(dir / (std::string("Maps/") + name), "not read");
    // Names exactly the maps in the folder, Test.dat included, and is written after them, so it is
    // not built again. The other four files hold no map data, so their counts can come from
    // nowhere but this text.
    testsupport::WriteText(dir / "Maps/random.ind", "3\nThree.dat\n6\nSix.dat\n2\nTwo.dat\n8\nEight.dat\n2\nTest.dat\n");
    plat::InvalidatePathCache();
    OpenRandomMapScreen();
    // With four players only Six.dat and Eight.dat are large enough, in the order of the index.
    // They become pages 0 and 1.
    ApplyRandomMapPlayerCount(4);
    EXPECT_STREQ(g_RandomMapName, "Six.dat") << "the three-player map is skipped";
    RandomMapNextPage(nullptr, 0, 0);
    RunDeferredScreenChanges();
    EXPECT_STREQ(g_RandomMapName, "Eight.dat");
    // A step past the last page is ignored and leaves the page number at 1, even when the handler
    // is called although its button is disabled.
    RandomMapNextPage(nullptr, 0, 0);
    RunDeferredScreenChanges();
    EXPECT_STREQ(g_RandomMapName, "Eight.dat") << "the last map stays";
    EXPECT_EQ(g_RandomMapPage, 1);
    ASSERT_NE(ButtonOf(RandomMapNextPage), nullptr);
    EXPECT_EQ(ButtonOf(RandomMapNextPage)->m_Enabled, 0);
    RandomMapPrevPage(nullptr, 0, 0);
    RunDeferredScreenChanges();
    EXPECT_STREQ(g_RandomMapName, "Six.dat");
    EXPECT_EQ(ButtonOf(RandomMapPrevPage)->m_Enabled, 0);

    // Lowering the count from 5 to 3 closes slots 3 and 4; raising it shows them closed.
    ApplyRandomMapPlayerCount(5);
    // Opens slots 2 to 4 with level 2, giving each its own number as colour so that no two of them
    // clash.
    for (int s = 2; s < 5; ++s)
        ApplyRandomMapSlot(s, 2, 1, s, 0);
    ASSERT_EQ(g_GameSlots[4].level, 2);
    // Lowering the count writes level 0 into the slots cut off, so their earlier level 2 is lost
    // and does not return when the count goes up again.
    ApplyRandomMapPlayerCount(3);
    EXPECT_EQ(g_GameSlots[2].level, 2);
    EXPECT_EQ(g_GameSlots[3].level, 0);
    EXPECT_EQ(g_GameSlots[4].level, 0);
    EXPECT_EQ(Tagged(RowTag(3, 0)), nullptr) << "no row past the count";
    ApplyRandomMapPlayerCount(5);
    TWindow* level = Tagged(RowTag(3, 0));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(static_cast<TChoiceBox*>(level)->m_Selected, 0);
    EXPECT_EQ(Tagged(RowTag(3, 1)), nullptr) << "a closed slot has no nation";
    // Slot 2 stayed within the count and is still open, so its nation control is there, in
    // contrast to slot 3.
    EXPECT_NE(Tagged(RowTag(2, 1)), nullptr);
}

TEST_F(SinglePlayerScreens, AColourAnotherSlotHasSnapsBack)
{
    OpenRandomMapScreen();
    // Slot 2 exists only from three players on, so the count has to be raised before the slot is
    // filled.
    ApplyRandomMapPlayerCount(3);
    ApplyRandomMapSlot(2, 1, 2, 5, 0);
    ASSERT_EQ(g_GameSlots[2].colour, 5);
    auto* colour = static_cast<TSelector*>(Tagged(RowTag(2, 2)));
    ASSERT_NE(colour, nullptr);
    colour->SetSelected(1); // slot 1's colour
    ASSERT_NE(colour->m_OnClose, nullptr);
    // Closing the drop-down is what hands the choice to the screen; SetSelected alone changes just
    // the control. The handler is called by hand as the window would call it.
    colour->m_OnClose(colour, 0, 0);
    EXPECT_EQ(Tagged(RowTag(2, 2)), colour) << "the rows are built again after the input step";
    RunDeferredScreenChanges();
    EXPECT_EQ(g_GameSlots[2].colour, 5);
    // The rows were built anew, so the old pointer must not be used from here on and the control
    // is looked up by its tag again. It shows 5, the colour the slot kept.
    auto* rebuilt = static_cast<TSelector*>(Tagged(RowTag(2, 2)));
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->GetSelected(), 5);

    // A free colour is taken.
    rebuilt->SetSelected(6);
    rebuilt->m_OnClose(rebuilt, 0, 0);
    RunDeferredScreenChanges();
    EXPECT_EQ(g_GameSlots[2].colour, 6);
}

TEST_F(SinglePlayerScreens, TheStartCopiesTheOpenSlotsIntoTheSetup)
{
    OpenRandomMapScreen();
    ApplyRandomMapPlayerCount(4);
    // Level 0 closes a slot in the middle, so the open ones are 0, 1 and 3, with a gap between
    // them.
    ApplyRandomMapSlot(2, 0, 0, 2, 0); // closed
    ApplyRandomMapSlot(3, 3, 3, 3, 2);
    RandomMapStartButton(nullptr, 0, 0);
    RunDeferredScreenChanges();
    ASSERT_EQ(loads.size(), 1u);
    // The path for a random map is the folder alone, without the name of the map chosen on the
    // screen.
    EXPECT_EQ(loads[0].path, "Maps\\");
    EXPECT_EQ(loads[0].kind, TSpGameKind::RandomMap);
    // The open slots are packed without the gap: slot 3 arrives as setup player 2, with its level
    // 3 and team 2. Code that reads the setup cannot use slot numbers as indexes into it.
    ASSERT_EQ(g_SetupPlayerCount, 3);
    EXPECT_EQ(g_SetupPlayers[0].level, 4);
    EXPECT_EQ(g_SetupPlayers[2].level, 3);
    EXPECT_EQ(g_SetupPlayers[2].team, 2);
    EXPECT_EQ(std::u16string(g_GameSlots[2].name), u"Error");
    EXPECT_EQ(g_bRandomMapGame, 1);
    EXPECT_EQ(g_MainMenuWindow, nullptr);
    // This flag is not among the globals that TearDown resets, so it is cleared here for the tests
    // that follow.
    g_bRandomMapGame = 0;
}

} // namespace

} // namespace single_player_test
