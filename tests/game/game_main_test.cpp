#include "game/game_main.h"
#include "game/wiring_interface.h"
#include "scene/map_view.h"
#include "ui/widgets/window_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/settings.h"
#include "devices/display.h"
#include "game/command_line.h"
#include "platform/events.h"
#include "platform/messages.h"
#include "test_support.h"

namespace game_main_test {

namespace {

// Replaces every service with a stand-in that records its name and answers as told.
class Recorder {
public:
    std::vector<std::string> calls;
    // Read at call time, not at Install, so a test may change it between two runs. The entry
    // "single" is special: it makes IsAnotherCopyRunning answer true.
    std::vector<std::string> failing; // names whose bool result is false
    std::uint32_t now = 1000;
    bool menuOpen = false;
    bool videoPlaying = false;
    bool netGame = false;
    std::int32_t mouseX = 400, mouseY = 300;
    std::int32_t limits[6] = {5, 5, 10, 20, 100, 100};

    void Install()
    {
        TAppServices& s = AppServices();
        // Starts from the wired set, so a service not replaced below, such as MapKey or
        // HandleNetMessage, keeps its wired function until a test overrides it.
        s = WiredAppServices();
        auto b = [this](const char* name) {
            return [this, name] {
                calls.push_back(name);
                for (const auto& f : failing)
                    if (f == name)
                        return false;
                return true;
            };
        };
        // Same recording for steps without a result; naming one of these in the failing list has
        // no effect.
        auto v = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
        // Records the call but runs the real parser, so exit codes that depend on command line
        // text are tested against real parsing.
        s.ParseCommandLine = [this](const char* line) {
            calls.push_back("ParseCommandLine");
            return ::ParseCommandLine(line);
        };
        s.IsAnotherCopyRunning = [this] {
            calls.push_back("IsAnotherCopyRunning");
            for (const auto& f : failing)
                if (f == "single")
                    return true;
            return false;
        };
        s.ShowMessageBox = [this](const char* text) { calls.push_back(std::string("box:") + text); };
        s.InitApp = b("InitApp");
        s.ini_unpack = b("ini_unpack");
        s.LoadGameInfo = v("LoadGameInfo");
        s.DirectDrawInit = b("DirectDrawInit");
        s.Direct3DInit = b("Direct3DInit");
        s.IniDirectSound = b("IniDirectSound");
        s.IniDirectMedia = b("IniDirectMedia");
        s.InitRandomTable = v("InitRandomTable");
        s.InitWindows = v("InitWindows");
        s.ReadMenuTxt = v("ReadMenuTxt");
        s.UnitInit = b("UnitInit");
        s.ParticlesInit = b("ParticlesInit");
        s.LoadHouseSelTexture = v("LoadHouseSelTexture");
        s.DirectInputInit = b("DirectInputInit");
        // Hosting always fails here, which lets ExitCodes reach the start-up result 3.
        s.HostGameFromCommandLine = [this](const std::u16string&, std::uint16_t) {
            calls.push_back("HostGameFromCommandLine");
            return false;
        };
        s.MakeMainMenu = v("MakeMainMenu");
        s.IsLoaderIdle = b("IsLoaderIdle");
        s.StopLoader = v("StopLoader");
        s.FreeHouseSelTexture = v("FreeHouseSelTexture");
        s.ParticlesFree = v("ParticlesFree");
        s.UnitDone = v("UnitDone");
        s.CloseMainMenuWindow = v("CloseMainMenuWindow");
        s.DirectInputFree = v("DirectInputFree");
        s.FreeMenuTxt = v("FreeMenuTxt");
        s.CloseAllWindows = b("CloseAllWindows");
        s.FreeDirectMedia = v("FreeDirectMedia");
        s.RestoreWaveVolume = v("RestoreWaveVolume");
        s.Direct3DFree = v("Direct3DFree");
        s.DirectDrawFree = v("DirectDrawFree");
        s.FreeFonts = v("FreeFonts");
        s.FreeLesSlots = v("FreeLesSlots");

        s.UpdateMusic = v("UpdateMusic");
        s.VideoFrameStep = [this] {
            calls.push_back("VideoFrameStep");
            return videoPlaying;
        };
        s.PrimarySurfaceLost = [] { return false; };
        s.MenuWindowOpen = [this] { return menuOpen; };
        s.MousePosition = [this](std::int32_t& x, std::int32_t& y) { x = mouseX, y = mouseY; };
        s.ScreenSize = [](std::int32_t& w, std::int32_t& h) { w = 800, h = 600; };
        // The parameter is a reference to an array of exactly six values, so the whole table is
        // copied in one go.
        s.ScrollLimits = [this](std::int32_t (&out)[6]) { std::copy(limits, limits + 6, out); };
        s.ScrollMap = [this](std::int32_t dx, std::int32_t dy) {
            calls.push_back("ScrollMap " + std::to_string(dx) + "," + std::to_string(dy));
        };
        s.WindowsHandleInput = v("WindowsHandleInput");
        // Moving the clock here gives each simulated frame a known cost that the pacing code has
        // to subtract from its sleep.
        s.NetworkFrame = [this] {
            calls.push_back("NetworkFrame");
            now += 20; // the simulation and drawing take 20 ms
        };
        s.RenderFrame = v("RenderFrame");
        s.EditorFrame = v("EditorFrame");
        s.EditorBuildUnitDrawLists = v("EditorBuildUnitDrawLists");
        s.ProcessMapMouse = v("ProcessMapMouse");
        s.UpdateCursorMode = v("UpdateCursorMode");
        s.IsNetGame = [this] { return netGame; };
        s.PostHotKeyCommand = [this](int id) { calls.push_back("hotkey " + std::to_string(id)); };
        s.GetTickCount = [this] { return now; };
        // Returns at once and only moves the clock, so the tests don't wait and later tick
        // readings still include the sleep.
        s.Sleep = [this](std::uint32_t ms) {
            calls.push_back("Sleep " + std::to_string(ms));
            now += ms;
        };
    }
    // Matches the whole recorded string, so calls logged with arguments must be given with them,
    // as in "Sleep 100".
    bool Has(const std::string& name) const { return std::find(calls.begin(), calls.end(), name) != calls.end(); }
};

class AppLife : public ::testing::Test {
protected:
    // Sets a known state, since an earlier test may have left these globals changed. The log is
    // emptied so that a search in it finds only lines written by the current test.
    void SetUp() override
    {
        ResetCommandLine();
        plat::ClearAppMessages();
        rec.Install();
        g_bQuitRequest = 0;
        g_bPaused = 0;
        g_bEditorMode = 0;
        g_GameSpeed = 53;
        // A game loaded before leaves the view centring, and a centring frame is not paced.
        g_ScrollFlag = 0;
        testsupport::WriteText(g_ErrorLog.FileName(), "");
    }
    // Restoring the services drops the lambdas that point into rec, and those that tests add with
    // references to their own locals.
    void TearDown() override
    {
        AppServices() = WiredAppServices();
        ResetCommandLine();
        plat::ClearAppMessages();
        g_bQuitRequest = 0;
    }
    Recorder rec;
};

// Full call sequence for an empty command line. It also holds when sound and video fail, because
// those two failures don't stop start-up.
const std::vector<std::string> kStartupOrder = {
    "ParseCommandLine", "IsAnotherCopyRunning", "InitApp",        "ini_unpack",   "LoadGameInfo",
    "DirectDrawInit",   "Direct3DInit",         "IniDirectSound", "IniDirectMedia", "InitRandomTable",
    "InitWindows",      "ReadMenuTxt",          "UnitInit",       "ParticlesInit", "LoadHouseSelTexture",
    "DirectInputInit",  "MakeMainMenu",
};

} // namespace

TEST_F(AppLife, StartUpRunsEveryStepInOrder)
{
    EXPECT_EQ(StartUp(""), -1);
    EXPECT_EQ(rec.calls, kStartupOrder);
}

TEST_F(AppLife, FatalStepsStopStartUpWithTheirLogLine)
{
    // For each step that must stop start-up, the last recorded call has to be the failing step
    // itself, which proves that nothing ran after it. Calls and log are cleared on each pass so
    // that an earlier pass can't satisfy the checks.
    for (const char* step : {"InitApp", "ini_unpack", "DirectDrawInit", "Direct3DInit", "UnitInit", "ParticlesInit",
                             "DirectInputInit"}) {
        rec.calls.clear();
        rec.failing = {step};
        testsupport::WriteText(g_ErrorLog.FileName(), "");
        EXPECT_EQ(StartUp(""), 0) << step;
        EXPECT_EQ(rec.calls.back(), step);
        EXPECT_NE(testsupport::ReadText(g_ErrorLog.FileName()).find(std::string(step) + "() FAILED"), std::string::npos);
    }
}

TEST_F(AppLife, SoundAndVideoFailuresAreOnlyLogged)
{
    rec.failing = {"IniDirectSound", "IniDirectMedia"};
    EXPECT_EQ(StartUp(""), -1);
    EXPECT_EQ(rec.calls, kStartupOrder);
    const std::string log = testsupport::ReadText(g_ErrorLog.FileName());
    EXPECT_NE(log.find("IniDirectSound() FAILED"), std::string::npos);
    EXPECT_NE(log.find("IniDirectMedia() FAILED"), std::string::npos);
}

TEST_F(AppLife, ExitCodes)
{
    // This callback is global and not reset by the fixture, so the test sets it back to null at
    // its end.
    SetCommandLineMessageBox([](const char*, const char*) {});
    // Result 2 stands for a rejected command line, 1 for another running copy and 3 for failed
    // hosting. The first two must return before InitApp; the third gets past it but never builds
    // the main menu.
    EXPECT_EQ(StartUp("+editor"), 2);
    EXPECT_TRUE(rec.Has("box:Command line fatal error"));
    EXPECT_FALSE(rec.Has("InitApp"));

    rec.calls.clear();
    rec.failing = {"single"};
    EXPECT_EQ(StartUp(""), 1);
    EXPECT_FALSE(rec.Has("InitApp"));

    rec.calls.clear();
    rec.failing.clear();
    ResetCommandLine();
    EXPECT_EQ(StartUp("+host x +name me"), 3);
    EXPECT_TRUE(rec.Has("HostGameFromCommandLine"));
    EXPECT_FALSE(rec.Has("MakeMainMenu"));
    EXPECT_EQ(g_pNetStart, nullptr);
    SetCommandLineMessageBox(nullptr);
}

TEST_F(AppLife, ShutdownReleasesInReverseOrder)
{
    ShutdownApp();
    // Later start-up steps are undone first: ParticlesInit follows UnitInit, so ParticlesFree
    // precedes UnitDone. IsLoaderIdle is expected twice, the second time just before FreeLesSlots.
    const std::vector<std::string> expected = {
        "IsLoaderIdle",    "StopLoader",     "FreeHouseSelTexture", "ParticlesFree",     "UnitDone",
        "CloseMainMenuWindow", "DirectInputFree", "FreeMenuTxt",    "CloseAllWindows",   "FreeDirectMedia",
        "RestoreWaveVolume", "Direct3DFree",   "DirectDrawFree",      "FreeFonts",         "IsLoaderIdle",
        "FreeLesSlots",
    };
    EXPECT_EQ(rec.calls, expected);
    rec.calls.clear();
    rec.failing = {"CloseAllWindows"};
    ShutdownApp();
    EXPECT_NE(testsupport::ReadText(g_ErrorLog.FileName()).find("Проблемы с выгрузкой интерфейса!!!"),
              std::string::npos);
}

TEST_F(AppLife, FrameStepsAndPacing)
{
    // Sets the reference tick for the frame. With the clock at 1000, NetworkFrame moves it to 1020
    // and the sleep of 53 - 20 = 33 ms to 1053, which must then be the new g_LastFrameTick.
    StartTimer();
    GameFrame(); // a 20 ms frame at speed 53 sleeps 33 ms
    const std::vector<std::string> expected = {"UpdateMusic",   "VideoFrameStep",  "WindowsHandleInput", "NetworkFrame",
                                               "RenderFrame",   "ProcessMapMouse", "Sleep 33"};
    EXPECT_EQ(rec.calls, expected);
    EXPECT_EQ(g_LastFrameTick, rec.now);
}

TEST_F(AppLife, VideoEndsTheFrameWithoutStampingTheClock)
{
    StartTimer();
    const std::uint32_t stamped = g_LastFrameTick;
    rec.videoPlaying = true;
    // Moves the clock from 1000 to 1500, so a frame that stamped the time would show a changed
    // g_LastFrameTick.
    rec.now += 500;
    GameFrame();
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"UpdateMusic", "VideoFrameStep"}));
    EXPECT_EQ(g_LastFrameTick, stamped);
}

TEST_F(AppLife, MenuOpenMeansNoScrollNoSimulationNoSleep)
{
    StartTimer();
    rec.menuOpen = true;
    // This position would scroll the map if the menu were closed, as the edge scroll test shows,
    // so the missing ScrollMap call is due to the menu.
    rec.mouseX = 0; // at the left edge
    GameFrame();
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"UpdateMusic", "VideoFrameStep", "WindowsHandleInput", "RenderFrame"}));
}

TEST_F(AppLife, EdgeScrollFrameSleepsByScrollSpeed)
{
    StartTimer();
    rec.mouseX = 0;
    // Zero is the edge case: the frame has to raise it to 1 and sleep 100 ms instead of the usual
    // frame remainder.
    g_MouseScrollSpeed = 0;
    GameFrame();
    EXPECT_TRUE(rec.Has("ScrollMap -1,0"));
    EXPECT_TRUE(rec.Has("Sleep 100"));
    EXPECT_EQ(g_MouseScrollSpeed, 1);
    EXPECT_EQ(g_ScrollFlag, 0);
    // The fixture doesn't reset this global, so a usable speed is put back for the tests that
    // follow.
    g_MouseScrollSpeed = 50;
}

TEST_F(AppLife, ActivationSyncsModifiersAndCloseRequestsQuit)
{
    plat::SetKeyHeld(plat::VK_SHIFT, true);
    plat::SetKeyHeld(plat::VK_CONTROL, false);
    // Seeded to disagree with the released key, so the later zero proves that activation wrote the
    // flag.
    g_CtrlDown[0] = 1;
    WindowProc(plat::MSG_ACTIVATE, 1, 0);
    EXPECT_EQ(g_ShiftDown[0], 1);
    EXPECT_EQ(g_CtrlDown[0], 0);

    // In a network game the flags must not be changed locally. Shift is still flagged as down from
    // the step above while the key is now up, so a command is posted and the flag stays 1.
    rec.netGame = true;
    rec.calls.clear();
    plat::SetKeyHeld(plat::VK_SHIFT, false);
    WindowProc(plat::MSG_ACTIVATE, 1, 0);
    EXPECT_TRUE(rec.Has("hotkey 32"));  // Shift differs: the command changes it on every machine
    EXPECT_FALSE(rec.Has("hotkey 33")); // Ctrl agrees
    EXPECT_EQ(g_ShiftDown[0], 1);
    plat::SetKeyHeld(plat::VK_SHIFT, false);
    g_ShiftDown[0] = 0;

    WindowProc(plat::MSG_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(g_bAppActive, 1);
    WindowProc(plat::MSG_CLOSE, 0, 0);
    EXPECT_EQ(g_bQuitRequest, 1);
    plat::Message m;
    // SetUp emptied the queue, so the first message found is the one that closing the window
    // posted.
    ASSERT_TRUE(plat::PeekAppMessage(m));
    EXPECT_EQ(m.message, plat::MSG_DESTROY);
    g_bAppActive = 0;
}

TEST_F(AppLife, KeyCodesAreRemappedButTypedCharactersStayAsTyped)
{
    std::vector<std::uint32_t> mapped;
    AppServices().MapKey = [&](std::uint32_t key) {
        mapped.push_back(key);
        // The sample table: the numeric pad's codes become digits.
        return key >= 0x60 && key <= 0x69 ? key - 0x60 + '0' : key;
    };
    // Keys still pending from an earlier test would break the exact comparison below.
    ClearWindowKeys();
    // The character 'a' and the numeric pad's 1 share the code 0x61. Mapping the character would
    // turn it into 0x61 - 0x60 + '0', which is '1'.
    WindowProc(plat::MSG_CHAR, 'a', 0);
    EXPECT_EQ(PendingWindowKeys(), std::deque<std::uint32_t>{'a'}) << "a typed 'a' is no numeric-pad 1";
    WindowProc(plat::MSG_KEYDOWN, 0x61, 0);
    WindowProc(plat::MSG_KEYUP, 0x61, 0);
    // Two entries, one for key down and one for key up; a third would mean that the typed
    // character had been mapped too.
    EXPECT_EQ(mapped, (std::vector<std::uint32_t>{0x61, 0x61}));
    ClearWindowKeys();
}

TEST_F(AppLife, MessagePostedFromAnotherThreadReachesTheWindowProcedure)
{
    std::vector<std::uintptr_t> seen;
    AppServices().HandleNetMessage = [&](std::uintptr_t w, std::intptr_t) { seen.push_back(w); };
    // The join guarantees that message 77 is queued before the quit message; otherwise the loop
    // could end without seeing it.
    std::thread([] { plat::PostAppMessage(plat::MSG_NETEVENT, 77, 0); }).join();
    plat::PostAppMessage(plat::MSG_QUIT, 0);
    g_bAppActive = 0; // the loop waits for messages
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_EQ(seen, std::vector<std::uintptr_t>{77});
}

TEST_F(AppLife, EveryWayOutOfTheProgramStopsTheThreadsAndTheAudio)
{
    const std::vector<std::string> stops = {"StopLoader", "DirectInputFree", "FreeDirectMedia", "RestoreWaveVolume"};
    // Compares only the tail of the calls, since what comes before differs with the way out. The
    // size check keeps the iterator from moving before the start of a short list.
    auto endsWithStops = [&] {
        return rec.calls.size() >= stops.size() &&
               std::equal(stops.begin(), stops.end(), rec.calls.end() - static_cast<std::ptrdiff_t>(stops.size()));
    };
    rec.failing = {"UnitInit"};
    EXPECT_EQ(KorvelaMain(""), 0);
    EXPECT_TRUE(endsWithStops()) << "after a fatal start-up step";

    // The window destroyed while the loop runs: the quit message ends the loop without ShutdownApp.
    rec.calls.clear();
    rec.failing.clear();
    g_bAppActive = 0;
    plat::PostAppMessage(plat::MSG_NETEVENT, 1, 0);
    plat::PostAppMessage(plat::MSG_DESTROY, 0, 0);
    EXPECT_EQ(KorvelaMain(""), 0);
    // FreeLesSlots is the last step of ShutdownApp, so its absence shows that ShutdownApp didn't
    // run and the final stops came from elsewhere.
    EXPECT_FALSE(rec.Has("FreeLesSlots"));
    EXPECT_TRUE(endsWithStops()) << "after the window was destroyed";
}

TEST_F(AppLife, QuitRequestRunsShutdown)
{
    // Set before the loop starts, so the loop must leave through ShutdownApp without needing a
    // quit message; TearDown clears it again.
    g_bQuitRequest = 1;
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_TRUE(rec.Has("FreeLesSlots"));
}

TEST(DrawNumbers, DrawDigitsAndIgnoreANullSurface)
{
    // An assertion rather than an expectation, because the code below dereferences g_pDDSBack.
    ASSERT_TRUE(DirectDrawInit(nullptr, 0));
    DrawNumber(nullptr, 0, 0, 5);
    DrawNumberColored(nullptr, 0, 0, 5, 0xFFFFFF);
    // Counts the non-black pixels in the top left 80 by 40 area, which is where the digits are
    // drawn.
    const auto lit = [] {
        int n = 0;
        const plat::PixelBuffer& p = g_pDDSBack->Pixels();
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
                n += p.Row16(y)[x] != 0;
        return n;
    };
    FillSurface(g_pDDSBack, 0);
    DrawNumber(g_pDDSBack, 2, 2, -123);
    const int plain = lit();
    EXPECT_GT(plain, 0);
    const std::uint32_t before = g_TextColor;
    // Blanks the surface again so that pixels from the first number can't satisfy the second
    // count.
    FillSurface(g_pDDSBack, 0);
    DrawNumberColored(g_pDDSBack, 2, 2, -123, 0x0000FF);
    EXPECT_GT(lit(), 0);
    EXPECT_EQ(g_TextColor, before); // the surface text colour is left as it was
    DirectDrawFree();
}

} // namespace game_main_test
