/*
 * Sends key messages to the game's key handler and checks what it asks of its services, which the
 * fixture swaps for lambdas that write text into a log or read switches of the test. Single keys
 * with a plain result are rows of one parameterised table; keys whose result lies in globals, in
 * the selection or in the view's origin have tests of their own. SetUp must fill the service table
 * and the player pointers before the first key, and TearDown must put them back, since both are
 * globals that outlive a test. The two film tests also go through the wired application services,
 * to see that input given during a film stays with the film.
 */
#include "game/game_keys.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devices/mouse.h"

#include "core/random_table.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/video.h"
#include "game/frame_drawing.h"
#include "game/game_main.h"
#include "game/wiring_interface.h"
#include "platform/events.h"
#include "sample_strings.h"
#include "scene/landscape.h"
#include "scene/map_view.h"
#include "scene/unit_drawing.h"
#include "units/house_fixture.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"

namespace game_keys_test {

namespace {

using housetest::HouseWorld;

// Windows virtual-key codes. The plus and minus here are those of the numeric keypad, not of the
// main row.
constexpr std::uint32_t kF5 = 0x74, kF6 = 0x75, kF7 = 0x76, kAdd = 0x6B, kSubtract = 0x6D;
// Bit 30 of a key message's lParam is the key's previous state: set on a key-down message, it
// means the key was already held and the message comes from auto-repeat.
constexpr std::intptr_t kRepeat = std::intptr_t{1} << 30;

// Two players on a small map, the keys' services replaced by stand-ins that record what the keys
// asked for.
class Keys : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 60 columns by 120 rows. The arrow-key limits and the last case of the centring test are
        // worked out from this size.
        world.emplace(60, 120);
        // The quick-save test compares looked-up texts, so the string table has to hold entries
        // before a key is sent.
        sampledata::FillStringTable(g_ResStrings);
        // A copy of the whole table, taken before the first replacement, so TearDown can undo them
        // with one assignment.
        saved = GameKeyServices();
        TGameKeyServices& s = GameKeyServices();
        // The lambdas read the fixture's switches when they are called, not now, so a test may
        // flip net or a menu flag between two keys.
        s.isNetGame = [this] { return net; };
        // Follows the same switch as isNetGame, so the two services cannot disagree about the kind
        // of game.
        s.netMode = [this] { return static_cast<std::uint8_t>(net ? 4 : 0); };
        s.frontMenuOpen = [this] { return frontMenu; };
        s.inGameMenuOpen = [this] { return inGameMenu; };
        s.panelWindowOpen = [this] { return panelWindow; };
        s.localPanelFlag = [this] { return panelFlag; };
        // Logs the hot key's id and its first argument; the last two arguments are dropped, so no
        // test here can notice a change in them.
        s.postHotKey = [this](int id, int a, int, int) { Record("post " + std::to_string(id) + " " + std::to_string(a)); };
        // Logged as id, player, value. A building key gives "send 76 0 89": command 76, player 0,
        // and 89, the code of 'Y'.
        s.sendCommand = [this](int id, std::uint8_t p, std::uint32_t v) {
            Record("send " + std::to_string(id) + " " + std::to_string(p) + " " + std::to_string(v));
        };
        s.scrollMap = [this](std::int32_t dx, std::int32_t dy) {
            Record("scroll " + std::to_string(dx) + " " + std::to_string(dy));
        };
        // Does nothing and logs nothing, so a key that also clears the panel flags still matches
        // its expected list exactly.
        s.clearPanelFlags = [] {};
        s.showMissionInfo = [this] { Record("mission info"); };
        // Texts go to a list of their own. A quick save therefore logs just its "save" action,
        // while the outcome shown to the player is checked in messages.
        s.showMessageLine = [this](const char16_t* text) { messages.emplace_back(text); };
        s.confirmQuickLoad = [this](const char16_t*) { Record("confirm quick load"); };
        // The path is logged before the result is given, so a failing load leaves the same trace
        // in actions as a working one.
        s.loadGameFile = [this](const char* path) {
            Record(std::string("load ") + path);
            return loadWorks;
        };
        s.saveGame = [this](const char* path) {
            Record(std::string("save ") + path);
            return saveWorks;
        };
        s.pauseGame = [this] { Record("pause"); };
        s.closePauseWindow = [this] { Record("close pause window"); };
        s.netPause = [this] { Record("net pause"); };
        s.openInGameMenu = [this] { Record("in-game menu"); };
        // The key is logged in decimal: Escape appears as 27, Return as 13, 'x' as 120.
        s.setPendingKey = [this](std::uint32_t key) { Record("pending " + std::to_string(key)); };
        s.toggleChat = [this] { Record("chat"); };
        s.isPlacingHouse = [this] { return placing; };
        s.cancelPlacement = [this] { Record("cancel placement"); };
        // The minimap always counts as shown, which is why M is expected to log "hide minimap" and
        // not "show minimap".
        s.miniMapShown = [] { return true; };
        s.showMiniMap = [this](bool show) { Record(show ? "show minimap" : "hide minimap"); };
        s.resetMarketPanel = [this] { Record("market"); };
        s.localOrNetPlayerAction = [this] { Record("player action"); };
        s.toggleViewMode = [this] { Record("view mode"); };
        s.clearSelection = [](std::uint8_t) {};
        s.playerUnitsUpdate = [this](std::uint8_t p) { Record("units update " + std::to_string(p)); };
        // Puts a real building into the test world at a fixed cell, column 30 and row 60, and
        // reports success. The advisor test derives its view origin from that cell.
        s.advisorBuildHouse = [this](std::uint8_t p, std::uint16_t type) {
            world->Place(p, 30, 60, type);
            return true;
        };
        // An index past the end gives null, the answer the Space key must cope with when the cycle
        // index has outrun the selection.
        s.listedUnit = [this](std::uint8_t, std::uint32_t i) { return i < listed.size() ? listed[i] : nullptr; };
        // Counts the units per player instead of making them, so the developer key's 500 units
        // cost nothing.
        s.createUnitAt = [this](float, float, std::uint8_t p, std::uint16_t type, int) {
            ++created[p];
            lastCreatedType = type;
            return std::uint16_t{0};
        };
        s.addExplosion = [this](float, float) { Record("explosion"); };
        // The globals point into the fixture itself, so they are valid only until the fixture
        // dies; TearDown sets them back to null.
        for (int p = 0; p < 2; ++p) {
            players[p].Nation = 0;
            g_Strateg[p] = &players[p];
        }
        g_wNumPlayer = 2;
        MyPlayer = 0;
        MyStrateg = &players[0];
        // Half of this view, 5 columns and 15 rows, is what the centring tests subtract from a
        // cell to get the expected origin.
        g_ViewCols = 10;
        g_ViewRows = 30;
        // An origin of 3, 3 matches the argument 196611 in the key table: 3 * 65536 + 3.
        g_ViewX = 3;
        g_ViewY = 3;
    }
    void TearDown() override
    {
        // The replaced services capture this fixture, so they must leave the global table before
        // it is destroyed.
        GameKeyServices() = saved;
        // Clears each slot, not just the first two, because a test may have added players of its
        // own.
        for (TStrateg*& p : g_Strateg)
            p = nullptr;
        MyStrateg = nullptr;
        g_wNumPlayer = 0;
        // The modifier state is global too: a Shift left down here would change the meaning of the
        // next test's keys.
        std::fill(std::begin(g_ShiftDown), std::end(g_ShiftDown), 0);
        std::fill(std::begin(g_CtrlDown), std::end(g_CtrlDown), 0);
        std::fill(std::begin(NumUnits), std::end(NumUnits), 0);
        g_bPaused = 0;
        g_bTextInput = 0;
        g_bDeveloperKeys = 0;
        // The value the developer-key test starts from; Ctrl with numpad plus takes it down to 28
        // there.
        g_DevUnitBase = 38;
        g_CycleIndex = 0;
        g_bKeysEnabled = 1;
        world.reset();
    }
    void Record(const std::string& action) { actions.push_back(action); }
    // Without a second argument the message counts as a first press, since bit 30 of lParam is
    // clear.
    void KeyDown(std::uint32_t key, std::intptr_t lParam = 0) { GameKeyMessage(plat::MSG_KEYDOWN, key, lParam); }

    // Optional, so that the world is built in SetUp and destroyed in TearDown and not along with
    // the fixture's other members.
    std::optional<HouseWorld> world;
    TGameKeyServices saved;
    TStrateg players[2];
    bool net = false;
    bool frontMenu = false;
    bool inGameMenu = false;
    bool placing = false;
    bool panelWindow = false;
    bool panelFlag = false;
    // Results of the two file services. Both succeed unless a test turns them off to reach the
    // failure message.
    bool loadWorks = true;
    bool saveWorks = true;
    // The log of requests in the order they were made. Most tests compare the whole list, so an
    // extra request fails as surely as a missing one.
    std::vector<std::string> actions;
    std::vector<std::u16string> messages;
    // The selection as the listedUnit replacement sees it; the pointers are not owned and belong
    // to the test that fills the list.
    std::vector<TUnit*> listed;
    int created[8] = {};
    std::uint16_t lastCreatedType = 0;
};

// One key message in a given state, and what the stand-ins recorded.
struct KeyCase {
    // Also becomes the last part of the test's name, so it must be unique and hold nothing but
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::uint32_t message;
    std::uint32_t key;
    bool shift;
    bool ctrl;
    bool net;
    bool paused;
    bool textInput;
    bool frontMenu;
    // The complete log after the message. An empty list states that the key must ask for nothing
    // in this state.
    std::vector<std::string> expected;
};

// Joins the fixture's world and recorders with the parameter, so each row of the table runs in a
// freshly set-up game.
class KeyTable : public Keys, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, RecordsTheAction)
{
    const KeyCase& c = GetParam();
    // Modifiers are kept per player; slot 0 belongs to MyPlayer as SetUp leaves it.
    g_ShiftDown[0] = c.shift;
    g_CtrlDown[0] = c.ctrl;
    net = c.net;
    g_bPaused = c.paused;
    g_bTextInput = c.textInput;
    frontMenu = c.frontMenu;
    // The lParam of 0 makes each row a first press, never an auto-repeat.
    GameKeyMessage(c.message, c.key, 0);
    EXPECT_EQ(actions, c.expected);
}

constexpr std::uint32_t kDown = plat::MSG_KEYDOWN, kUp = plat::MSG_KEYUP, kChar = plat::MSG_CHAR;
using V = std::vector<std::string>;

// The six flags of a row stand in field order: Shift, Ctrl, network game, paused, text input,
// front menu. So in F5WhilePausedDoesNothing the fourth is true. Pairs of rows show what a state
// changes: Delete updates the player's units directly in single play but posts hot key 64 in a
// network game, and Return opens the chat in a network game but is a pending key otherwise.
// Arguments after "post" are the id and the first value, as in "post 42 4" for group 4.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        KeyCase{"F5QuickSaves", kDown, kF5, false, false, false, false, false, false, V{"save Save\\QuickSave.svg"}},
        KeyCase{"F5InANetworkGameDoesNothing", kDown, kF5, false, false, true, false, false, false, V{}},
        KeyCase{"F5WhilePausedDoesNothing", kDown, kF5, false, false, false, true, false, false, V{}},
        KeyCase{"F6AsksFirst", kDown, kF6, false, false, false, false, false, false, V{"confirm quick load"}},
        KeyCase{"DigitSelectsGroup", kDown, '4', false, false, false, false, false, false, V{"post 42 4"}},
        KeyCase{"CtrlDigitStoresGroup", kDown, '4', false, true, false, false, false, false, V{"post 43 4"}},
        KeyCase{"DigitInTextInput", kDown, '4', false, false, false, false, true, false, V{}},
        KeyCase{"TabInANetworkGame", kDown, plat::VK_TAB, false, false, true, false, false, false, V{"post 61 0"}},
        KeyCase{"PauseWhenRunning", kDown, plat::VK_PAUSE, false, false, false, false, false, false, V{"pause"}},
        KeyCase{"PauseWhenPaused", kDown, plat::VK_PAUSE, false, false, false, true, false, false,
                V{"close pause window"}},
        KeyCase{"DeleteSingle", kDown, plat::VK_DELETE, false, false, false, false, false, false, V{"units update 0"}},
        KeyCase{"DeleteNetwork", kDown, plat::VK_DELETE, false, false, true, false, false, false, V{"post 64 0"}},
        KeyCase{"DeleteWhilePaused", kDown, plat::VK_DELETE, false, false, false, true, false, false, V{}},
        KeyCase{"CtrlA", kDown, 'A', false, true, false, false, false, false, V{"post 37 0"}},
        KeyCase{"ShiftA", kDown, 'A', true, false, false, false, false, false, V{"post 44 196611"}},
        KeyCase{"A", kDown, 'A', false, false, false, false, false, false, V{"post 38 196611"}},
        KeyCase{"CtrlZ", kDown, 'Z', false, true, false, false, false, false, V{"post 39 0"}},
        KeyCase{"F1", kDown, plat::VK_F1, false, false, false, false, false, false, V{"mission info"}},
        KeyCase{"CtrlF", kDown, 'F', false, true, false, false, false, false, V{"player action"}},
        KeyCase{"MTogglesTheMiniMap", kDown, 'M', false, false, false, false, false, false, V{"hide minimap"}},
        KeyCase{"MInANetworkGame", kDown, 'M', false, false, true, false, false, false, V{}},
        KeyCase{"GeneralKeysWaitWhileAFrontMenuIsOpen", kDown, 'A', false, false, false, false, false, true, V{}},
        KeyCase{"ShiftUpInANetworkGamePosts", kUp, plat::VK_SHIFT, false, false, true, false, false, false,
                V{"post 32 0"}},
        KeyCase{"CtrlDownPosts", kDown, plat::VK_CONTROL, false, false, false, false, false, false, V{"post 33 0"}},
        KeyCase{"ShiftWithAFrontMenuIsSetDirectly", kDown, plat::VK_SHIFT, false, false, false, false, false, true,
                V{}},
        KeyCase{"EscapeGoesToTheWindowsFirst", kChar, plat::VK_ESCAPE, false, false, false, false, false, false,
                V{"pending 27"}},
        KeyCase{"EscapeWithAFrontMenuIsAPendingKey", kChar, plat::VK_ESCAPE, false, false, false, false, false, true,
                V{"pending 27"}},
        KeyCase{"CharacterIsAPendingKey", kChar, 'x', false, false, false, false, false, false, V{"pending 120"}},
        // The Return that opens the send window is not also its first key.
        KeyCase{"EnterInANetworkGameOpensTheChat", kChar, plat::VK_RETURN, false, false, true, false, false, false,
                V{"chat"}},
        KeyCase{"EnterInASinglePlayerGameIsAPendingKey", kChar, plat::VK_RETURN, false, false, false, false, false,
                false, V{"pending 13"}},
        KeyCase{"ArrowUpScrollsOneStepAndRunsNoFrame", kDown, plat::VK_UP, false, false, false, false, false, false,
                V{"scroll 0 -1"}},
        KeyCase{"ArrowWhilePausedDoesNothing", kDown, plat::VK_LEFT, false, false, false, true, false, false, V{}},
        KeyCase{"NDoesNothing", kDown, 'N', false, false, false, false, false, false, V{}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// Auto-repeat must not post the Shift hot key again: of three key-down messages, the two with bit
// 30 set add nothing to the log.
TEST_F(Keys, HeldShiftPostsOnce)
{
    KeyDown(plat::VK_SHIFT);
    KeyDown(plat::VK_SHIFT, kRepeat);
    KeyDown(plat::VK_SHIFT, kRepeat);
    EXPECT_EQ(actions, V{"post 32 0"});
    // Set by hand because the recorder does not carry out the posted hot key. In single play the
    // release then clears the flag directly, whereas the table's network row expects a post.
    g_ShiftDown[0] = 1;
    GameKeyMessage(plat::MSG_KEYUP, plat::VK_SHIFT, 0);
    EXPECT_EQ(g_ShiftDown[0], 0);
}

// The game's Escape, once no window took the key.
TEST_F(Keys, EscapeWhilePlacingOnlyCancelsThePlacement)
{
    placing = true;
    GameEscapeKey();
    EXPECT_EQ(actions, V{"cancel placement"});
    // The first Escape is used up by the placement; the game must not pause as well.
    EXPECT_EQ(g_bPaused, 0);
    placing = false;
    GameEscapeKey();
    EXPECT_EQ(g_bPaused, 1);
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(actions, (V{"cancel placement", "in-game menu"}));
    // Paused, or with a front menu, it does nothing; a network game is not paused.
    actions.clear();
    // The game is still paused from the Escape before, so this call covers the paused state; the
    // next one covers the open front menu with the pause lifted.
    GameEscapeKey();
    g_bPaused = 0;
    frontMenu = true;
    GameEscapeKey();
    EXPECT_TRUE(actions.empty());
    frontMenu = false;
    net = true;
    GameEscapeKey();
    // In a network game the menu opens while g_bPaused stays 0, because the other players' game
    // goes on.
    EXPECT_EQ(actions, V{"in-game menu"});
    EXPECT_EQ(g_bPaused, 0);
}

// Escape during the start-up films skips the film and does nothing more: the key's character
// message, which follows the key, must not pause the game behind the films and open the in-game
// menu -- nor may an Escape in the frame between two films. Once the films are over, Escape pauses
// as ever.
TEST_F(Keys, EscapeDuringAFilmOnlySkipsTheFilm)
{
    // A player that opens at once and draws nothing, so the test depends on no film file or codec.
    struct Film : TVideoPlayer {
        bool OpenVideo(const std::u16string&) override { return true; }
        void SetupVideoWindow(int) override {}
        void Run() override {}
        // Never reports an event, so a film cannot end by itself; whatever ends it in this test is
        // the skip.
        bool GetEvent(plat::VideoEvent&) override { return false; }
        void CloseVideo() override {}
        void ShowFrame() override {}
    };
    SetVideoPlayerFactory([] { return std::make_unique<Film>(); });
    // The films play on the display as it is.
    SetVideoDisplaySwitch([](std::uint8_t) { return true; });
    // Kept because the switch is a global that TearDown does not restore.
    const std::uint8_t savedPlay = g_bPlayVideo;
    g_bPlayVideo = 1;
    ASSERT_TRUE(IniDirectMedia());
    // Any test of skipping needs a film under way, so the state is set first and one
    // VideoWindowProc call starts the film; the two asserts stop the test if it did not.
    g_VideoState = 2; // the first film of the list
    ASSERT_TRUE(VideoWindowProc());
    ASSERT_NE(g_VideoPlaying, 0);
    // The keys go through the handler of the wired services instead of straight to GameKeyMessage,
    // so the wiring is under test as well.
    const TAppServices services = WiredAppServices();
    // One press of Escape arrives as two messages, key-down and then character. The second comes
    // after the film was already skipped, which is the case that could leak into the game.
    const auto escape = [&] {
        services.GameKeyHandler(plat::MSG_KEYDOWN, plat::VK_ESCAPE, 0);
        services.GameKeyHandler(plat::MSG_CHAR, plat::VK_ESCAPE, 0);
    };
    // Every film of the sequence, the last one too, is skipped the same way.
    int films = 1;
    // VideoWindowProc in the loop's step starts the next film and returns false when none is left;
    // films counts those started. The bound of 10 turns a sequence that never ends into a failed
    // assert instead of a hang.
    for (bool playing = true; playing && films < 10; playing = VideoWindowProc(), films += playing ? 1 : 0) {
        escape();
        EXPECT_EQ(g_VideoPlaying, 0) << "skipped";
        // A state other than 0 with nothing playing means another film is still to come. An Escape
        // in that gap must leave the state as it is, so no film is lost.
        if (g_VideoState != 0) {
            const std::uint8_t next = g_VideoState;
            escape(); // before the next film starts
            EXPECT_EQ(g_VideoState, next);
        }
        EXPECT_EQ(g_bPaused, 0);
        EXPECT_TRUE(actions.empty());
    }
    ASSERT_LT(films, 10);
    EXPECT_EQ(g_VideoState, 0) << "the films are over";

    // With no film left, the key-down message logs nothing and the character message becomes
    // pending key 27.
    escape();
    EXPECT_EQ(actions, V{"pending 27"}) << "the key goes to the windows";
    // Called by hand because the setPendingKey recorder passes the key on to no window.
    GameEscapeKey();
    EXPECT_EQ(g_bPaused, 1);
    EXPECT_EQ(actions, (V{"pending 27", "in-game menu"}));
    // The media go first, then the factory, the display switch and the play flag return to their
    // normal values for the tests that follow.
    FreeDirectMedia();
    SetVideoPlayerFactory({});
    SetVideoDisplaySwitch(RecreateDevices);
    g_bPlayVideo = savedPlay;
}

// A click given while the start-up films run is the films' and reaches no window: the frame that
// runs a film, and the one in which the sequence ends, drop the buttons' waiting events, so the
// menu that follows does not take the press as a click under the pointer.
TEST_F(Keys, AClickDuringTheFilmsReachesNoWindow)
{
    // As in the Escape test, a film that opens at once and never ends by itself.
    struct Film : TVideoPlayer {
        bool OpenVideo(const std::u16string&) override { return true; }
        void SetupVideoWindow(int) override {}
        void Run() override {}
        bool GetEvent(plat::VideoEvent&) override { return false; }
        void CloseVideo() override {}
        void ShowFrame() override {}
    };
    SetVideoPlayerFactory([] { return std::make_unique<Film>(); });
    // The films play on the display as it is.
    SetVideoDisplaySwitch([](std::uint8_t) { return true; });
    const std::uint8_t savedPlay = g_bPlayVideo;
    g_bPlayVideo = 1;
    ASSERT_TRUE(IniDirectMedia());
    g_VideoState = 2;
    const TAppServices services = WiredAppServices();
    // The button flags are shared with the mouse thread, so they are written and read under the
    // input lock, here and in waiting.
    const auto press = [] {
        std::lock_guard lock(g_InputLock);
        g_bLButtonDown = 1;
        g_bLQuickClick = 1;
        g_bRButtonDown = 1;
    };
    const auto waiting = [] {
        std::lock_guard lock(g_InputLock);
        return g_bLButtonDown != 0 || g_bLQuickClick != 0 || g_bRButtonDown != 0;
    };
    // Every frame of the films, and the one after the last (the mouse thread may have taken a
    // press while the last film ended), drops the press.
    int frames = 0;
    // Runs while a film plays or another is due. A true result from VideoFrameStep means the frame
    // belonged to a film, which is then skipped so that the next frame can move on.
    for (; (g_VideoPlaying != 0 || g_VideoState != 0) && frames < 10; ++frames) {
        press();
        if (services.VideoFrameStep())
            SkipVideo();
        EXPECT_FALSE(waiting()) << "frame " << frames;
    }
    ASSERT_LT(frames, 10);
    EXPECT_EQ(g_VideoState, 0) << "the films are over";
    // The loop has ended, yet the first frame after it must still drop a press, although it
    // reports false like an ordinary frame.
    press();
    EXPECT_FALSE(services.VideoFrameStep());
    EXPECT_FALSE(waiting()) << "the frame after the films";
    // Once they are over a press waits for the windows as ever.
    press();
    // From the second frame on the press stays, so the dropping lasts exactly one frame beyond the
    // films.
    EXPECT_FALSE(services.VideoFrameStep());
    EXPECT_TRUE(waiting());
    {
        // The waiting press is global state and would be taken as a click by a later test;
        // DropButtonEvents is called with the lock held.
        std::lock_guard lock(g_InputLock);
        DropButtonEvents();
    }
    FreeDirectMedia();
    SetVideoPlayerFactory({});
    SetVideoDisplaySwitch(RecreateDevices);
    g_bPlayVideo = savedPlay;
}

TEST_F(Keys, ArrowUpStopsAtRowOneAndDownOneRowEarlierThanTheMouse)
{
    // Three presses, one scroll. Up at row 1 is refused; down at 120 - 30 - 10 = 80 is refused;
    // down at row 79 goes through as "scroll 0 1".
    g_ViewY = 1;
    KeyDown(plat::VK_UP);
    g_ViewY = 120 - 30 - 10;
    KeyDown(plat::VK_DOWN);
    g_ViewY = 120 - 30 - 11;
    KeyDown(plat::VK_DOWN);
    EXPECT_EQ(actions, (V{"scroll 0 1"}));
    EXPECT_EQ(g_ScrollFlag, 2);
}

TEST_F(Keys, QuickSaveAndQuickLoadTellTheTruth)
{
    // Each action runs once failing and once working, and the four texts must come out in that
    // order.
    saveWorks = false;
    KeyDown(kF5);
    saveWorks = true;
    KeyDown(kF5);
    loadWorks = false;
    // Called directly because F6 merely asks for confirmation; this is the step after the player
    // agrees.
    QuickLoadConfirmed();
    loadWorks = true;
    QuickLoadConfirmed();
    EXPECT_EQ(messages, (std::vector<std::u16string>{GetResString(u"IDS_QUICKSAVE_FAILED"),
                                                     GetResString(u"IDS_QUICKSAVE_SUCCESS"),
                                                     GetResString(u"IDS_QUICKLOAD_FAILED"),
                                                     GetResString(u"IDS_QUICKLOAD_SUCCESS")}));
    // Guards against both names resolving to one and the same text, which the comparison above
    // would not notice.
    EXPECT_NE(messages[0], messages[1]);
}

TEST_F(Keys, SelectionTableGivesTheTypeOfEveryKeyAndModifier)
{
    // key: none, Shift, Ctrl, Ctrl+Shift
    const std::vector<std::pair<char, std::array<int, 4>>> table = {
        {'E', {21, 1, 7, -1}},   {'Q', {4, 23, -1, -1}},  {'R', {2, 5, 8, -1}},   {'T', {9, 6, 18, 17}},
        {'U', {12, 15, 14, -1}}, {'W', {16, 19, 20, 22}}, {'Y', {0, 11, 10, 13}},
    };
    // Bit 0 of m is Shift and bit 1 is Ctrl, which gives the table's column order. For 'Y', m = 2
    // means Ctrl alone and type 10; m = 3 means both and type 13. An entry of -1 says the
    // combination selects nothing.
    for (const auto& [key, types] : table)
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ(HouseTypeForKey(key, (m & 1) != 0, (m & 2) != 0), types[m]) << key << " modifiers " << m;
    EXPECT_EQ(HouseTypeForKey('B', false, false), -1);
}

TEST_F(Keys, SelectingByKeyTakesTheFirstStandingBuildingOfTheType)
{
    THouse& ruined = world->Place(0, 10, 20, HOUSE_POWER_PLANT);
    THouse& standing = world->Place(0, 20, 40, HOUSE_POWER_PLANT);
    world->Place(0, 30, 60, HOUSE_WATCHTOWER);
    // The first power plant in the list is marked destroyed, so the key has to pass over it and
    // take the second.
    ruined.Destroyed = 1;
    KeyDown('Y');
    EXPECT_EQ(players[0].SelectedHouse, &standing);
    EXPECT_EQ(standing.Selected, 1);
    // E with Ctrl and Shift lists no type: the selection stays.
    g_ShiftDown[0] = g_CtrlDown[0] = 1;
    // Both modifiers with E give -1 in the type table, and a key without a type must not clear the
    // earlier choice.
    KeyDown('E');
    EXPECT_EQ(players[0].SelectedHouse, &standing);
    g_ShiftDown[0] = g_CtrlDown[0] = 0;
    KeyDown('E');
    EXPECT_EQ(players[0].SelectedHouse->HouseType, HOUSE_WATCHTOWER);
}

TEST_F(Keys, BuildingKeysGoOverTheNetworkInANetworkGame)
{
    world->Place(0, 20, 40, HOUSE_POWER_PLANT);
    net = true;
    KeyDown('Y');
    // The key's code, 89 for 'Y', is sent instead of the building type. The local selection stays
    // empty, since the recorder does not deliver the command.
    EXPECT_EQ(actions, V{"send 76 0 89"});
    EXPECT_EQ(players[0].SelectedHouse, nullptr);
    // In a network game the advisor's request is sent as command 75 with the type as its value,
    // and the function still reports success.
    EXPECT_TRUE(PostAdvisorPlaceHouse(0, HOUSE_BARRACKS));
    EXPECT_EQ(actions.back(), "send 75 0 " + std::to_string(HOUSE_BARRACKS));
    frontMenu = true;
    // With a front menu open nothing is sent, so the log stays at the two earlier entries.
    PostSelectHouseByKey(0, 'Y');
    EXPECT_EQ(actions.size(), 2u);
}

TEST_F(Keys, AdvisorPlacementSelectsAndCentresOnTheNewBuilding)
{
    EXPECT_TRUE(AdvisorPlaceHouse(0, HOUSE_BARRACKS));
    ASSERT_NE(players[0].SelectedHouse, nullptr);
    EXPECT_EQ(players[0].SelectedHouse->HouseType, HOUSE_BARRACKS);
    // From the building's cell 30, 60: 30 - 5 = 25 and 60 - 15 = 45. Both are odd already and
    // stay.
    EXPECT_EQ(g_ViewX, 25);
    EXPECT_EQ(g_ViewY, 45);
    EXPECT_EQ(g_ScrollFlag, 10);
}

// A cell to centre on and the view origin expected for it.
struct OriginCase {
    std::int32_t column, row, x, y;
};

// The last case shows that the far edge is no limit: 59 - 5 = 54 becomes 53, although 53 + 10
// reaches past the map's 60 columns. Likewise 119 - 15 = 104 becomes 103.
TEST_F(Keys, CentredOriginIsHalfAViewBackAndAlwaysOdd)
{
    // View of 10 columns and 30 rows.
    const OriginCase cases[] = {
        {0, 0, 1, 1},     // inside the first view: 2, made odd
        {12, 32, 1, 1},   // exactly view + 2 is still the first view
        {13, 33, 7, 17},  // 13 - 5 = 8 -> 7; 33 - 15 = 18 -> 17
        {14, 34, 9, 19},  // odd results stay
        {59, 119, 53, 103},
    };
    for (const OriginCase& c : cases) {
        std::int32_t x = 0, y = 0;
        CenteredViewOrigin(c.column, c.row, x, y);
        EXPECT_EQ(x, c.x) << c.column;
        EXPECT_EQ(y, c.y) << c.row;
    }
}

TEST_F(Keys, SpaceCentresOnTheSelectedUnitAtTheCycleIndex)
{
    TUnit a(0, 0), b(0, 0);
    a.MapX = 20, a.MapY = 50;
    b.MapX = 40, b.MapY = 90;
    // Slot 1 is b at 40, 90, so index 1 gives the origin 40 - 5 = 35 and 90 - 15 = 75.
    listed = {&a, &b};
    players[0].NumSelectedUnits = 2;
    g_CycleIndex = 1;
    KeyDown(plat::VK_SPACE);
    EXPECT_EQ(g_ViewX, 35);
    EXPECT_EQ(g_ViewY, 75);
    g_CycleIndex = 5; // beyond the list: the first unit, and the index starts over
    KeyDown(plat::VK_SPACE);
    EXPECT_EQ(g_ViewX, 15);
    EXPECT_EQ(g_CycleIndex, 0);
    // Unlike Space, Tab first moves the index on, from 0 to 1, and then centres on that unit.
    KeyDown(plat::VK_TAB);
    EXPECT_EQ(g_CycleIndex, 1);
    EXPECT_EQ(g_ViewX, 35);
    // A player who is out of the game keeps the view, though units are still listed.
    players[0].OutOfGame = 1;
    g_ViewX = 3;
    KeyDown(plat::VK_SPACE);
    EXPECT_EQ(g_ViewX, 3);
}

// Space and Tab walk the player's selection, newest first, wherever its units stand.
TEST_F(Keys, SpaceAndTabWalkTheSelection)
{
    // Puts the wired lookup back in place of the fixture's list, so the units come from the real
    // selection.
    GameKeyServices().listedUnit = WiredGameKeyServices().listedUnit;
    TUnit a(0, 0), b(0, 0), unselected(0, 0);
    a.MapX = 20, a.MapY = 50;
    b.MapX = 40, b.MapY = 90;
    unselected.MapX = 50, unselected.MapY = 100;
    // b is added last and therefore has index 0; a has index 1.
    AddUnitToSelection(0, &a);
    AddUnitToSelection(0, &b);
    KeyDown(plat::VK_SPACE);
    EXPECT_EQ(g_ViewX, 35) << "the newest, b";
    EXPECT_EQ(g_ViewY, 75);
    KeyDown(plat::VK_TAB);
    EXPECT_EQ(g_CycleIndex, 1);
    EXPECT_EQ(g_ViewX, 15) << "then a";
    // Two units are selected, so the index wraps from 1 back to 0.
    KeyDown(plat::VK_TAB);
    EXPECT_EQ(g_CycleIndex, 0);
    EXPECT_EQ(g_ViewX, 35);
    // The units live on this test's stack, so they leave the selection before they go out of
    // scope.
    DeleteSelection(0, &a);
    DeleteSelection(0, &b);
    g_ViewX = 3;
    KeyDown(plat::VK_SPACE);
    EXPECT_EQ(g_ViewX, 3) << "nothing selected: no unit to go to";
}

TEST_F(Keys, TabCyclesBuildingsOfTheSelectedType)
{
    THouse& first = world->Place(0, 10, 20, HOUSE_POWER_PLANT);
    world->Place(0, 30, 60, HOUSE_WATCHTOWER);
    THouse& second = world->Place(0, 20, 40, HOUSE_POWER_PLANT);
    // A selected building makes Tab walk buildings instead of units; the watchtower lying between
    // the two power plants must be skipped.
    ASSERT_TRUE(SelectHouseOfType(0, HOUSE_POWER_PLANT));
    EXPECT_EQ(players[0].SelectedHouse, &first);
    KeyDown(plat::VK_TAB);
    EXPECT_EQ(players[0].SelectedHouse, &second);
    EXPECT_EQ(first.Selected, 0);
    KeyDown(plat::VK_TAB); // wraps around
    EXPECT_EQ(players[0].SelectedHouse, &first);
}

TEST_F(Keys, FirstEnemyPlayer)
{
    // Players beyond the fixture's two, owned by this test; their global pointers are cleared
    // again at its end.
    TStrateg more[2];
    g_Strateg[2] = &more[0];
    g_Strateg[3] = &more[1];
    g_wNumPlayer = 4;
    // Player 1 allied both ways, 2 allied one way, 3 not allied.
    players[0].Relations[1] = players[1].Relations[0] = 1;
    // An alliance counts only when both sides have declared it. Player 0's word alone leaves
    // player 2 an enemy; once player 2 answers, the search moves on to player 3.
    players[0].Relations[2] = 1;
    EXPECT_EQ(FirstEnemyPlayer(), 2);
    more[0].Relations[0] = 1;
    EXPECT_EQ(FirstEnemyPlayer(), 3);
    players[0].Relations[3] = more[1].Relations[0] = 1;
    EXPECT_EQ(FirstEnemyPlayer(), 0); // everybody allied: the local player
    more[1].Relations[0] = 0;
    // Player 3 is no longer an ally but is out of the game, so no enemy is found and the result
    // falls back to player 0.
    more[1].OutOfGame = 1;
    EXPECT_EQ(FirstEnemyPlayer(), 0);
    g_Strateg[2] = g_Strateg[3] = nullptr;
}

TEST_F(Keys, DeveloperKeys)
{
    KeyDown(kF7);
    EXPECT_EQ(created[1], 0); // off until Ctrl+Shift+H
    // Ctrl+Shift+H turns the developer keys on; the modifiers are released again because they
    // change what later keys mean.
    g_ShiftDown[0] = g_CtrlDown[0] = 1;
    KeyDown('H');
    EXPECT_EQ(g_bDeveloperKeys, 1);
    g_ShiftDown[0] = g_CtrlDown[0] = 0;
    const std::uint16_t index = g_RandIndex;
    KeyDown(kF7);
    EXPECT_EQ(created[1], 500);
    // The cast keeps the difference right when the 16-bit index wraps: from 65000 to 464 it still
    // gives 1000.
    EXPECT_EQ(static_cast<std::uint16_t>(g_RandIndex - index), 1000); // two shared draws per unit
    const std::uint8_t speed = g_GameSpeed;
    // Numpad plus lowers the speed value by 5 and minus raises it by 5: 35 to 30, then 85 to 90.
    g_GameSpeed = 35;
    KeyDown(kAdd);
    EXPECT_EQ(g_GameSpeed, 30);
    g_GameSpeed = 85;
    KeyDown(kSubtract);
    EXPECT_EQ(g_GameSpeed, 90);
    g_GameSpeed = speed;
    // With Ctrl the same key leaves the speed alone and takes the unit base from 38 down by 10.
    g_CtrlDown[0] = 1;
    KeyDown(kAdd);
    EXPECT_EQ(g_DevUnitBase, 28);
    g_CtrlDown[0] = 0;
    net = true;
    KeyDown(kF7);
    EXPECT_EQ(created[1], 500); // single play only
}

// The switches of the map and frame drawing: each key toggles its flags and asks for a full rebuild
// of the view; the D key only with the developer keys, Ctrl and Shift, and outside text input.
TEST_F(Keys, DebugSwitchKeysToggleTheirFlagsAndRebuildTheView)
{
    // Key 0xC0 drives two flags and so has two rows, each watching one of them. The rows for D
    // take away one condition at a time.
    const struct {
        const char* name;
        std::uint32_t key;
        bool dev, shift, ctrl, textInput;
        std::uint8_t* flag;
        bool toggles;
    } cases[] = {
        {"F2 wireframe", 0x71, false, false, false, false, &g_bWireframe, true},
        {"D developer panel", 'D', true, true, true, false, &g_bDebugPanel, true},
        {"D without developer keys", 'D', false, true, true, false, &g_bDebugPanel, false},
        {"D with Ctrl only", 'D', true, false, true, false, &g_bDebugPanel, false},
        {"D in text input", 'D', true, true, true, true, &g_bDebugPanel, false},
        {"0xC0 unit debug", 0xC0, false, false, false, false, &g_bUnitDebug, true},
        {"0xC0 marks at the units' points", 0xC0, false, false, false, false, &g_DebugUnitMarks.pointQuads, true},
    };
    for (const auto& c : cases) {
        g_bDeveloperKeys = c.dev;
        g_ShiftDown[0] = c.shift;
        g_CtrlDown[0] = c.ctrl;
        g_bTextInput = c.textInput;
        // Both starting values are tried, so a key that merely sets its flag, or merely clears it,
        // fails.
        for (std::uint8_t before : {std::uint8_t{0}, std::uint8_t{1}}) {
            *c.flag = before;
            // Cleared before each press, so a set flag afterwards is this key's doing; a key that
            // toggles nothing must leave it at 0.
            g_bMapViewDirty = 0;
            KeyDown(c.key);
            EXPECT_EQ(*c.flag, c.toggles ? 1 - before : before) << c.name;
            EXPECT_EQ(g_bMapViewDirty, c.toggles ? 1 : 0) << c.name;
        }
    }
    // TearDown does not touch these switches, so the test resets them itself.
    g_bWireframe = g_bDebugPanel = g_bUnitDebug = g_DebugUnitMarks.pointQuads = 0;
    g_bMapViewDirty = 0;
}

// M keeps to the panel only while the local player's panel flag is set.
TEST_F(Keys, MiniMapKeyYieldsToAPanelWithThePlayersPanelFlag)
{
    // All four combinations: M is held back only when the window is open and the player's flag is
    // set as well.
    const struct {
        bool window, flag;
        std::vector<std::string> expected;
    } cases[] = {{false, false, {"hide minimap"}},
                 {true, false, {"hide minimap"}},
                 {false, true, {"hide minimap"}},
                 {true, true, {}}};
    for (const auto& c : cases) {
        panelWindow = c.window;
        panelFlag = c.flag;
        actions.clear();
        KeyDown('M');
        EXPECT_EQ(actions, c.expected) << c.window << c.flag;
    }
}

// Numpad + with Ctrl and Shift gives every player in the game 100000 of each resource and leaves
// the speed and the unit base alone.
TEST_F(Keys, NumpadPlusWithCtrlAndShiftGivesResources)
{
    g_bDeveloperKeys = 1;
    // The two fields start at different values, so the check shows that each was raised on its
    // own: 10 to 100010 and 5 to 100005.
    for (TStrateg& p : players)
        for (int r = 0; r < STRATEG_RESOURCES; ++r)
            p.Res[r] = {10.0, 5.0};
    players[1].OutOfGame = 1;
    const std::uint8_t speed = g_GameSpeed;
    g_ShiftDown[0] = g_CtrlDown[0] = 1;
    KeyDown(kAdd);
    for (int r = 0; r < STRATEG_RESOURCES; ++r) {
        EXPECT_EQ(players[0].Res[r].recorded, 100010.0) << r;
        EXPECT_EQ(players[0].Res[r].spendable, 100005.0) << r;
        EXPECT_EQ(players[1].Res[r].spendable, 5.0) << r; // out of the game
    }
    EXPECT_EQ(g_GameSpeed, speed);
    EXPECT_EQ(g_DevUnitBase, 38);
    // Minus with Ctrl and Shift is no reverse of the gift: the resources stay as they are.
    KeyDown(kSubtract);
    EXPECT_EQ(players[0].Res[0].spendable, 100005.0);
    g_bDeveloperKeys = 0;
    g_ShiftDown[0] = g_CtrlDown[0] = 0;
    KeyDown(kAdd);
    EXPECT_EQ(players[0].Res[0].spendable, 100005.0); // developer keys only
}

TEST_F(Keys, KeysAreIgnoredWhileDisabledInANetworkGame)
{
    net = true;
    g_bKeysEnabled = 0;
    KeyDown('A');
    // The handler also returns false for a character message, and the key does not become pending.
    EXPECT_FALSE(GameKeyMessage(plat::MSG_CHAR, 'x', 0));
    EXPECT_TRUE(actions.empty());
    net = false;
    // The disabled flag is still 0 when this key arrives, yet its action is logged, because it
    // holds only in a network game.
    KeyDown('A'); // single play enables them again
    EXPECT_EQ(actions.size(), 1u);
}

} // namespace

} // namespace game_keys_test
