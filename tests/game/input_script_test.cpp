// Scripted input: the script's syntax and refusals, the road its events take into the program (the
// window system's queue, the event pump, the mouse thread, the key messages), and the real program
// played by a script: a frame drag over the player's units and a right-click elsewhere move them.
#include "game/input_script.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "core/app_state.h"
#include "core/game_folder_fixture.h"
#include "core/loader_thread.h"
#include "core/settings.h"
#include "cursors.h"
#include "devices/cursor_state.h"
#include "devices/display.h"
#include "devices/mouse.h"
#include "game/game_load.h"
#include "map/map_device_fixture.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/scripted_events.h"
#include "platform/text.h"
#include "sample_data.h"
#include "sample_game.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "test_support.h"
#include "world/map/map_grid.h"
#include "world/movement/passability.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"

namespace input_script_test {

namespace {

// ---- the script's syntax -----------------------------------------------------------------------------

TEST(InputScript, ParsesEveryActionAndOrdersTheEventsByFrame)
{
    // The lines mix CRLF and LF ends, a leading byte order mark, indentation, blank lines and
    // upper and lower case, and the last one has no line end at all. Frame 12 is written before
    // frame 10 so that the parser has to reorder. In the literal, the hex escape \xBF takes in
    // every hex digit that follows it; the # ends it there.
    const std::string script = "\xEF\xBB\xBF# a drag, keys and text\r\n"
                               "\n"
                               "  12 MOVE 300 200\r\n"
                               "10 move 0 32767\n"
                               "12 press Left\n"
                               "13 release right\n"
                               "14 keydown shift\n"
                               "14 key a\n"
                               "14 keyup Shift\n"
                               "15 key F12\n"
                               "15 key PageDown\n"
                               "16 text  Привет, мир # not a comment\n"
                               "17 STATE after-load_2\n"
                               "\t# the end";
    std::vector<TScriptEvent> events;
    std::string error;
    ASSERT_TRUE(ParseInputScript(script, events, error)) << error;
    struct Expected {
        std::uint32_t frame;
        TScriptAction action;
    };
    // Frame 10 moves ahead of the first-written 12, while the three entries of frame 14 must stay
    // as keydown, key, keyup. An unstable sort could swap them and let Shift go before the letter
    // is typed.
    const Expected expected[] = {
        {10, TScriptAction::Move},    {12, TScriptAction::Move},    {12, TScriptAction::Press},
        {13, TScriptAction::Release}, {14, TScriptAction::KeyDown}, {14, TScriptAction::Key},
        {14, TScriptAction::KeyUp},   {15, TScriptAction::Key},     {15, TScriptAction::Key},
        {16, TScriptAction::Text},    {17, TScriptAction::State},
    };
    // A wrong count has to stop the test here, since the loop and the checks below index up to
    // events[10] without looking at the size again.
    ASSERT_EQ(events.size(), std::size(expected));
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].frame, expected[i].frame) << i;
        EXPECT_EQ(events[i].action, expected[i].action) << i;
    }
    // 32767 is the largest coordinate tested as accepted; the refusal table below has 32768 turned
    // away.
    EXPECT_EQ(events[0].y, 32767);
    EXPECT_EQ(events[1].x, 300) << "a frame's events keep the order they were written in";
    EXPECT_EQ(events[1].y, 200);
    EXPECT_EQ(events[2].button, 0);
    EXPECT_EQ(events[3].button, 1);
    // The script writes "shift" and "a" in lower case, so equal scancodes here also show that key
    // names are matched without regard to case.
    EXPECT_EQ(events[4].scancode, plat::ScancodeFromKeyName("Shift"));
    EXPECT_EQ(events[5].scancode, plat::ScancodeFromKeyName("A"));
    EXPECT_NE(events[7].scancode, 0);
    // Two blanks follow the word "text": the first separates, the second is the text's first
    // character. A # inside the text stays part of it, although elsewhere it opens a comment line.
    EXPECT_EQ(events[9].text, " Привет, мир # not a comment") << "the text runs to the line's end after one blank";
    EXPECT_EQ(events[10].text, "after-load_2");
}

TEST(InputScript, RefusesTheWholeScriptForABadLineAndNamesIt)
{
    // One refused script and a piece of the message it must give. Only a substring is compared, so
    // the rest of the wording may change, but the line number at its start is part of the check.
    struct Case {
        const char* script;
        const char* reason; // part of the error
    };
    const Case cases[] = {
        {"1 move 1 2\n0 move 1 2", "line 2: a frame number"},
        {"move 1 2", "line 1: a frame number"},
        {"x1 move 1 2", "line 1: a frame number"},
        {"99999999999 move 1 2", "line 1: a frame number"},
        {"10000001 move 1 2", "line 1: a frame number"},
        {"1 jump", "line 1: an unknown action \"jump\""},
        {"1", "line 1: an unknown action"},
        {"1 move 5", "line 1: \"move\" takes 2 words"},
        {"1 move 5 6 7", "line 1: \"move\" takes 2 words"},
        {"1 move -5 6", "line 1: a point"},
        {"1 move 5 32768", "line 1: a point"},
        {"1 press middle", "line 1: a button left or right"},
        {"1 release", "line 1: \"release\" takes 1 word"},
        {"1 key Hyper", "line 1: an unknown key \"Hyper\""},
        {"1 keydown F13", "line 1: an unknown key"},
        {"1 keyup A B", "line 1: \"keyup\" takes 1 word"},
        {"1 key a b c d", "line 1: more words"},
        {"# ok\n\n3 text", "line 3: text without anything to type"},
        {"1 text a\tb", "line 1: a control character"},
        {"1 text \xC3\x28", "line 1: text that is not UTF-8"},
        {"1 state", "line 1: \"state\" takes 1 word"},
        {"1 state a b", "line 1: \"state\" takes 1 word"},
        {"1 state ../up", "line 1: a state's name"},
        {"1 state a.b", "line 1: a state's name"},
        {"1 state 01234567890123456789012345678901234567890", "line 1: a state's name"},
        {"game+ key A", "line 1: a frame number"},
        {"game+0 key A", "line 1: a frame number"},
        {"game+-3 key A", "line 1: a frame number"},
        {"game3 key A", "line 1: a frame number"},
        {"game+10000001 key A", "line 1: a frame number"},
        {"1 close now", "line 1: \"close\" takes 0 words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<TScriptEvent> events;
        std::string error;
        EXPECT_FALSE(ParseInputScript(c.script, events, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A caller that ignores the result must still find nothing to play, even when good lines
        // came before the bad one.
        EXPECT_TRUE(events.empty());
    }
    std::vector<TScriptEvent> events;
    std::string error;
    // The prefix "1 text " adds 7 characters to a text that alone has the full permitted length,
    // so the line is too long by 7.
    EXPECT_FALSE(ParseInputScript("1 text " + std::string(INPUT_SCRIPT_MAX_LINE, 'a'), events, error));
    EXPECT_NE(error.find("line 1: longer than"), std::string::npos) << error;
    EXPECT_FALSE(ParseInputScript(std::string(INPUT_SCRIPT_MAX_BYTES + 1, '#'), events, error));
    std::string many;
    // The loop runs up to and including the limit, which makes one event too many. The last line
    // is the one to be named, so the 100001 below ties this test to a limit of 100000 events.
    for (std::size_t i = 0; i <= INPUT_SCRIPT_MAX_EVENTS; ++i)
        many += "1 key A\n";
    EXPECT_FALSE(ParseInputScript(many, events, error));
    EXPECT_NE(error.find("line 100001: more than"), std::string::npos) << error;
}

class InputScriptFile : public GameFolderTest {};

TEST_F(InputScriptFile, AMissingOrDamagedScriptIsLoggedAndTheProgramGoesOnWithout)
{
    TInputScript script;
    EXPECT_FALSE(script.Load("no-such-script.txt", "KORVELA_TEST_INPUT"));
    EXPECT_TRUE(Logged("KORVELA_TEST_INPUT: cannot read no-such-script.txt")) << Log();
    testsupport::WriteText(dir / "bad.txt", "5 move 10 10\n6 press left\n7 wiggle\n");
    EXPECT_FALSE(script.Load("bad.txt", "KORVELA_TEST_INPUT"));
    EXPECT_TRUE(Logged("bad.txt, line 3: an unknown action \"wiggle\"")) << Log();
    EXPECT_TRUE(script.Done()) << "nothing of a refused script is fed";
    // Frame 100 is past both good events of bad.txt, at 5 and 6; had they survived the refusal,
    // they would be due by now.
    EXPECT_FALSE(script.Push(100));
    testsupport::WriteText(dir / "good.txt", "5 move 10 10\n");
    // The same object is loaded again after two failures, so a refused load must not leave it
    // unusable, and its single event must not be joined by older ones.
    EXPECT_TRUE(script.Load("good.txt", "KORVELA_TEST_INPUT"));
    EXPECT_EQ(script.Events().size(), 1u);
}

// ---- the road of the events --------------------------------------------------------------------------

// The display, the window system's event queue and the mouse with its thread, as the program has
// them; the pump hands mouse events to the mouse.
class ScriptedInputRoad : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_TRUE(sampledata::WriteFolderTree(dir.Path()));
        ASSERT_TRUE(sampledata::WriteCursors(dir.Path()));
        // The tree and the cursors were just written, so remembered path lookups from before are
        // dropped ahead of the start of the display and the mouse.
        plat::InvalidatePathCache();
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        // The video subsystem may already be running. The flag records whether this fixture
        // started it, so that TearDown shuts down just what was started here.
        if (!SDL_WasInit(SDL_INIT_VIDEO)) {
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
            startedVideo = true;
        }
        g_bAppActive = 1;
        // The sink is in place before the mouse starts, and TearDown undoes the two in the
        // opposite order: the mouse is freed first, then the pump loses its receiver.
        plat::SetMouseEventSink(plat::HandleMouseEventFromPump);
        ASSERT_TRUE(DirectInputInit(nullptr));
        // Messages left by the start-up would otherwise appear at the head of the first list a
        // test reads.
        plat::ClearAppMessages();
    }
    void TearDown() override
    {
        DirectInputFree();
        plat::SetMouseEventSink(nullptr);
        if (startedVideo)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        plat::ClearAppMessages();
        DirectDrawFree();
        plat::InvalidatePathCache();
        GameFolderTest::TearDown();
    }

    // The messages the pump posted, in order: message and character or key code.
    static std::vector<std::pair<std::uint32_t, std::uintptr_t>> Messages()
    {
        // Reading removes the messages from the queue, so each call returns what was posted since
        // the previous one. The tests rely on this to look at one frame at a time; an extra call
        // in between would swallow messages.
        std::vector<std::pair<std::uint32_t, std::uintptr_t>> out;
        plat::Message m;
        while (plat::PeekAppMessage(m, true))
            out.emplace_back(m.message, m.wParam);
        return out;
    }

    bool startedVideo = false;
};

TEST_F(ScriptedInputRoad, EachFramesEventsReachTheMouseAndTheMessagesBeforeTheFrame)
{
    TInputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("1 move 100 200\n"
                             "2 press left\n"
                             "3 move 5000 300\n"
                             "3 move 900 301\n"
                             "4 release left\n"
                             "5 move 20 30\n"
                             "5 press right\n"
                             "6 release right\n"
                             "7 key A\n"
                             "7 keydown Shift\n"
                             "7 key b\n"
                             "7 key 5\n"
                             "7 keyup Shift\n"
                             "7 key Escape\n"
                             "8 text Привет, мир: 123\n"
                             "9 move 30000 30000\n",
                             error))
        << error;
    // The mouse thread writes these values, so they are copied together under its lock. The order
    // is x, y, then left down, left up, left held, right down, right up.
    const auto mouse = [] {
        std::lock_guard lock(g_InputLock);
        return std::vector<std::int32_t>{g_MouseX, g_MouseY, g_bLButtonDown, g_bLButtonUp, g_bLButtonHeld, g_bRButtonDown,
                                         g_bRButtonUp};
    };
    // The frame is fed and the state read at once: the feed waits for the mouse thread itself.
    FeedInputScript(script, 1);
    EXPECT_EQ(mouse(), (std::vector<std::int32_t>{100, 200, 0, 0, 0, 0, 0}));
    FeedInputScript(script, 2);
    EXPECT_EQ(mouse(), (std::vector<std::int32_t>{100, 200, 1, 0, 1, 0, 0}));
    FeedInputScript(script, 3);
    // Two moves fall in frame 3. If 5000 were taken as it stands, the step to the second point
    // would be 900 - 5000 = -4100, far too much for a cursor that stopped near the right edge. The
    // left button still reads as down and held, because no release has come yet.
    EXPECT_EQ(mouse(), (std::vector<std::int32_t>{900, 301, 1, 0, 1, 0, 0}))
        << "a point beyond the screen is held inside it before the sum is made";
    FeedInputScript(script, 4);
    // The release clears down and held and raises up. By the next fed frame up is 0 again, so it
    // has to be read in the frame of the release.
    EXPECT_EQ(mouse(), (std::vector<std::int32_t>{900, 301, 0, 1, 0, 0, 0}));
    FeedInputScript(script, 5);
    EXPECT_EQ(mouse(), (std::vector<std::int32_t>{20, 30, 0, 0, 0, 1, 0}));
    FeedInputScript(script, 6);
    EXPECT_EQ(mouse(), (std::vector<std::int32_t>{20, 30, 0, 0, 0, 0, 1}));
    // Six frames of moves and clicks have posted nothing: mouse input goes to the mouse state, not
    // through the message queue.
    EXPECT_TRUE(Messages().empty());

    FeedInputScript(script, 7);
    using plat::MSG_CHAR, plat::MSG_KEYDOWN, plat::MSG_KEYUP;
    // "key" gives a press and a release, with the character between them if there is one. Key
    // codes are upper case whatever the script wrote; the character follows Shift, so a gives 'a'
    // and, with Shift down, b gives 'B'. The 5 under Shift is expected to give no character, while
    // Escape gives 27.
    const std::vector<std::pair<std::uint32_t, std::uintptr_t>> keys = {
        {MSG_KEYDOWN, 'A'},       {MSG_CHAR, 'a'},           {MSG_KEYUP, 'A'},          {MSG_KEYDOWN, plat::VK_SHIFT},
        {MSG_KEYDOWN, 'B'},       {MSG_CHAR, 'B'},           {MSG_KEYUP, 'B'},          {MSG_KEYDOWN, '5'},
        {MSG_KEYUP, '5'},         {MSG_KEYUP, plat::VK_SHIFT}, {MSG_KEYDOWN, plat::VK_ESCAPE}, {MSG_CHAR, 27},
        {MSG_KEYUP, plat::VK_ESCAPE},
    };
    EXPECT_EQ(Messages(), keys);

    FeedInputScript(script, 8);
    // Text arrives as one character message for each UTF-16 unit, without key presses, so letters
    // that have no key of their own can be typed too.
    std::vector<std::pair<std::uint32_t, std::uintptr_t>> typed;
    for (char16_t c : plat::Utf8ToUtf16("Привет, мир: 123"))
        typed.emplace_back(MSG_CHAR, c);
    EXPECT_EQ(Messages(), typed);

    // The last event is meant for frame 9, but the feed jumps from 8 to 100: events whose frame
    // was skipped are still delivered. The expected 1020 and 764 hold for a screen of 1024 by 768.
    FeedInputScript(script, 100);
    EXPECT_EQ(mouse()[0], 1020) << "the cursor stops 4 pixels short of the right edge";
    EXPECT_EQ(mouse()[1], 764);
    EXPECT_TRUE(script.Done());
}

TEST_F(ScriptedInputRoad, EventsCountedFromTheGameWaitForItsFirstCycleAndCloseAsksTheProgramToClose)
{
    TInputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("GAME+2 key B\n"
                             "game+1 key A\n"
                             "3 key C\n"
                             "game+2 close\n"
                             "9 key D\n",
                             error))
        << error;
    std::vector<bool> afterGame;
    for (const TScriptEvent& e : script.Events())
        afterGame.push_back(e.afterGame);
    // The lines are sorted into C at 3 and D at 9, then A at game+1, B and close at game+2. The
    // prefix is accepted in upper case as well.
    EXPECT_EQ(afterGame, (std::vector<bool>{false, false, true, true, true}))
        << "those counted from the start come first, each part in the order of its frames";
    using plat::MSG_KEYDOWN;
    // Presses and the close request go into one list so that their order can be compared; close is
    // written as 0, which is no key used here. Releases and characters are dropped, and the queue
    // is emptied by each call.
    const auto keysDown = [&] {
        std::vector<std::uintptr_t> out;
        for (const auto& [message, code] : Messages())
            if (message == MSG_KEYDOWN || message == plat::MSG_CLOSE)
                out.push_back(message == plat::MSG_CLOSE ? 0 : code);
        return out;
    };
    // However many frames pass, nothing counted from the game comes before its first cycle.
    FeedInputScript(script, 3);
    EXPECT_EQ(keysDown(), (std::vector<std::uintptr_t>{'C'}));
    FeedInputScript(script, 7);
    EXPECT_TRUE(keysDown().empty());
    // Frame 7 becomes the base, so game+1 is due at 8 and game+2 at 9. Were the second call to
    // move the base to 2, the two would be due at 3 and 4, and frame 8 would no longer bring A
    // alone.
    script.GameCycleRan(7);
    script.GameCycleRan(2); // a later game's cycle does not move the count
    FeedInputScript(script, 8);
    EXPECT_EQ(keysDown(), (std::vector<std::uintptr_t>{'A'}));
    EXPECT_FALSE(script.Done());
    // Frame 9 holds both parts: the one counted from the start goes first, then the game's, close last.
    FeedInputScript(script, 9);
    EXPECT_EQ(keysDown(), (std::vector<std::uintptr_t>{'D', 'B', 0}));
    EXPECT_TRUE(script.Done());
}

// ---- the real program, played by a script ------------------------------------------------------------

// A whole sample game folder, its frames unpaced, with the display and the 3-D device up: the
// mission's opening view is read by loading it here the way the program does (where the local
// player's units stand on the screen, where open land lies), then the real program plays it.
class ScriptedGame : public MapDeviceTest {
protected:
    static constexpr const char* kMission = "Data\\Campaigns\\Sample\\Test.mis";

    void SetUp() override
    {
        MapDeviceTest::SetUp();
        // The changed speed is needed just while the folder is written. It is put back before the
        // assertion, because a failing ASSERT leaves SetUp at once and would carry the value into
        // later tests.
        const std::uint8_t speed = g_GameSpeed;
        g_GameSpeed = 1;
        const bool written = testsupport::CopySampleGameFolder(dir.Path());
        g_GameSpeed = speed;
        ASSERT_TRUE(written);
        plat::InvalidatePathCache();
        SetViewSizeByScreen();
        g_GameType = 0;
    }
    void TearDown() override
    {
        FreeGame();
        // The loader thread may still be at work for the freed game, so it is given time to finish
        // before the base class takes the devices down.
        g_Loader.WaitUntilIdleFor(10000);
        MapDeviceTest::TearDown();
    }

    // The real program in the game folder; its exit code.
    int RunProgram(const std::string& env)
    {
        return testsupport::RunGameProgram(dir.Path(), env);
    }

    // Unique id -> position of the player's units, from the lines of KORVELA_TEST_UNITS.
    static std::map<unsigned, std::pair<double, double>> Units(const std::string& text, unsigned player)
    {
        // The text is read as groups of four numbers: player, id, x, y. With player 0, "0 12 100.5
        // 200" gives out[12] = {100.5, 200}. Reading stops at the first group that is incomplete
        // or not numeric, and a repeated id keeps its last position.
        std::map<unsigned, std::pair<double, double>> out;
        std::istringstream in(text);
        unsigned p = 0, id = 0;
        double x = 0.0, y = 0.0;
        while (in >> p >> id >> x >> y)
            if (p == player)
                out[id] = {x, y};
        return out;
    }
};

TEST_F(ScriptedGame, AFrameDragAndARightClickMoveThePlayersUnits)
{
    MyPlayer = 0;
    ASSERT_TRUE(LoadGame(kMission, false, nullptr));
    ASSERT_NE(MyStrateg, nullptr);
    const std::int32_t viewX = g_ViewPixelX, viewY = g_ViewPixelY;
    const std::int32_t width = g_ScreenWidth, height = g_ScreenHeight;
    // The screen's open part: away from the edges (which scroll) and the minimap's corner.
    const auto onOpenScreen = [&](std::int32_t x, std::int32_t y) {
        // On a screen of 1024 by 768, the last condition shuts out points with x above 784 and y
        // above 528 together; a point beyond just one of these limits is still allowed.
        return x > 20 && y > 40 && x < width - 20 && y < height - 20 && !(x > width - 240 && y > height - 240);
    };
    // The limits start inside out so that the first unit replaces all four. 1 << 30 also leaves
    // room for adding or subtracting screen offsets without overflow.
    std::int32_t left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);
    std::map<unsigned, std::pair<double, double>> start;
    for (const TUnit* u = MyStrateg->FirstUnit; u != nullptr; u = u->m_pNext) {
        float sx = 0.0f, sy = 0.0f;
        // The drag has to enclose the units where they are seen, so the frame is built from this
        // point less the view's origin. The start table keeps the map position X, Y instead, to be
        // compared with the positions the program writes out.
        UnitSeenPoint(*u, sx, sy);
        left = std::min(left, static_cast<std::int32_t>(sx) - viewX);
        top = std::min(top, static_cast<std::int32_t>(sy) - viewY);
        right = std::max(right, static_cast<std::int32_t>(sx) - viewX);
        bottom = std::max(bottom, static_cast<std::int32_t>(sy) - viewY);
        start[u->UniqueId()] = {u->X, u->Y};
    }
    ASSERT_FALSE(start.empty());
    // The margin keeps the units off the frame's very edge and gives even a single unit a frame of
    // 80 by 80 pixels.
    left -= 40, top -= 40, right += 40, bottom += 40;
    // Two corners are enough: if any point of the frame lay in the minimap's corner, its right
    // bottom corner would lie there too, and the outer edges are covered in the same way.
    ASSERT_TRUE(onOpenScreen(left, top) && onOpenScreen(right, bottom))
        << "the player's units lie in the opening view: " << left << "," << top << " - " << right << "," << bottom;

    // Open land in the view a few hundred pixels from the units: every cell round it free.
    std::int32_t goalX = 0, goalY = 0;
    // goalX doubles as the "not found yet" mark. An accepted point has x above 20, so 0 cannot be
    // a real goal, and the first hit ends both loops.
    for (std::int32_t dy = -300; dy <= 300 && goalX == 0; dy += 24)
        for (std::int32_t dx = -400; dx <= 400 && goalX == 0; dx += 48) {
            const std::int32_t sx = (left + right) / 2 + dx, sy = (top + bottom) / 2 + dy;
            // Points too near the middle of the units would leave little way to measure. In the
            // row dy = -12, for example, dx = 224 is refused at about 224 pixels and dx = 272
            // passes at about 272.
            if (std::hypot(dx, dy) < 250.0 || !onOpenScreen(sx, sy))
                continue;
            bool open = true;
            // Seven rows of five points are probed, 72 pixels up and down and 96 to each side, so
            // that a group sent here finds room and not just one free cell.
            for (std::int32_t oy = -72; oy <= 72 && open; oy += 24)
                for (std::int32_t ox = -96; ox <= 96 && open; ox += 48) {
                    const plat::Point c =
                        PixelToFlatCell(static_cast<float>(viewX + sx + ox), static_cast<float>(viewY + sy + oy));
                    // The order matters: the cell index is computed only after the cell is known
                    // to lie in the playable area.
                    open = IsCellInPlayableArea(c.x, c.y) && IsLandCellFree(static_cast<std::uint32_t>(CellIndex(c.x, c.y))) &&
                           GetObjectFromMap(c) == kObjectFree;
                }
            if (open)
                goalX = sx, goalY = sy;
        }
    ASSERT_NE(goalX, 0) << "open land in the opening view";
    // Back from screen to map pixels, the same measure as the units' X and Y, since the final
    // distances are taken on the map.
    const double mapGoalX = viewX + goalX, mapGoalY = viewY + goalY;

    // The drag, then the right-click, each press and release in a frame of its own; then the
    // quick-save key.
    std::ostringstream script;
    // The steps lie two frames apart, so the cursor has reached its place before a button changes.
    // With the right-click finished at frame 34 of 160, about 126 frames remain for the units to
    // walk.
    script << "# frame the player's units, then send them to open land\n"
           << "20 move " << left << ' ' << top << "\n"
           << "22 press left\n"
           << "24 move " << (left + right) / 2 << ' ' << (top + bottom) / 2 << "\n"
           << "26 move " << right << ' ' << bottom << "\n"
           << "28 release left\n"
           << "30 move " << goalX << ' ' << goalY << "\n"
           << "32 press right\n"
           << "34 release right\n"
           << "36 key F5\n";
    testsupport::WriteText(dir / "drag.txt", script.str());
    // The single quotes keep the backslashes in the mission's path from being read as escapes. The
    // fixed seed gives each run the same random start.
    const std::string env = "KORVELA_TEST_MISSION='" + std::string(kMission) +
                            "' KORVELA_TEST_SEED=3 KORVELA_TEST_FRAMES=160 KORVELA_TEST_INPUT=drag.txt "
                            "KORVELA_TEST_UNITS=units.txt";
    ASSERT_EQ(RunProgram(env), 0) << Log();
    const std::string log = Log();
    // A script that cannot be read or parsed is logged under this variable's name and the program
    // goes on without it, so the exit code alone would not show that nothing was played.
    EXPECT_EQ(log.find("KORVELA_TEST_INPUT"), std::string::npos) << log;
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;

    EXPECT_FALSE(testsupport::ReadAll(dir / "Save/QuickSave.svg").empty()) << "the quick-save key was typed";

    const auto end = Units(testsupport::ReadText(dir / "units.txt"), 0);
    // Equal counts here and the lookup of each id below together prove that the same units exist
    // at the end, with none lost or added. This needs the ids from the load in this process to
    // match those in the program's own run.
    ASSERT_EQ(end.size(), start.size());
    for (const auto& [id, from] : start) {
        SCOPED_TRACE(id);
        const auto it = end.find(id);
        ASSERT_NE(it, end.end());
        const double before = std::hypot(from.first - mapGoalX, from.second - mapGoalY);
        const double after = std::hypot(it->second.first - mapGoalX, it->second.second - mapGoalY);
        // The units need not arrive within the frames given, just come more than 50 pixels nearer:
        // from 400 away, ending at 340 passes and at 360 fails. Each unit is checked, so one left
        // out of the frame is noticed.
        EXPECT_LT(after, before - 50.0) << "from " << from.first << "," << from.second << " to " << it->second.first
                                         << "," << it->second.second << ", the goal " << mapGoalX << "," << mapGoalY;
    }
}

} // namespace

} // namespace input_script_test
