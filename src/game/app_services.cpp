// Binds the start-up, loop and frame services to the modules that provide them, and holds the
// application's own start-up work (the window, the fonts and the pen).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/font_list.h"
#include "core/fonts.h"
#include "core/loader_thread.h"
#include "core/random_table.h"
#include "core/settings.h"
#include "devices/cursor_state.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "devices/mouse.h"
#include "devices/music.h"
#include "devices/sound.h"
#include "devices/video.h"
#include "editor/editor.h"
#include "game/command_line.h"
#include "game/frame_drawing.h"
#include "game/game_keys.h"
#include "game/game_load.h"
#include "game/game_main.h"
#include "game/input_script.h"
#include "game/test_hooks.h"
#include "game/world_event_delivery.h"
#include "net/net_game.h"
#include "net/net_screens.h"
#include "net/net_transport.h"
#include "net/network.h"
#include "platform/clock.h"
#include "platform/draw.h"
#include "platform/events.h"
#include "platform/font.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/single_instance.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "ui/ingame/hot_keys.h"
#include "ui/windows.h"
#include "world/combat/effects.h"
#include "world/players/strateg.h"
#include "world/units/unit_types.h"

std::uint8_t g_GameSpeedTable[256];

namespace {

const char kWindowClass[] = "Dorvane";
const char kWindowTitle[] = "Dorvane ";

// The Escape key that the films took: its character message follows it and must do nothing more
// (it would pause the game behind the films, with nothing on screen to say so). Main thread only.
bool s_EscapeTakenByFilms = false;

// Escape while the films run (one plays, or the next is about to start) skips the film that plays
// and is done; true when the key was the films'.
bool FilmEscape(std::uint32_t message, std::uintptr_t wParam)
{
    const bool followsTakenKey = message == plat::MSG_CHAR && s_EscapeTakenByFilms;
    if (message == plat::MSG_KEYDOWN)
        s_EscapeTakenByFilms = false;
    if (wParam != plat::VK_ESCAPE || (message != plat::MSG_KEYDOWN && message != plat::MSG_CHAR))
        return false;
    const bool films = g_VideoPlaying != 0 || g_VideoState != 0;
    if (!films && !followsTakenKey)
        return false;
    if (g_VideoPlaying != 0 && !followsTakenKey)
        SkipVideo();
    s_EscapeTakenByFilms = message == plat::MSG_KEYDOWN;
    return true;
}

bool InitApp()
{
    g_NetMode = 0;
    g_RandSeed = static_cast<std::uint32_t>(plat::GetCalendarTime());
    for (int i = 0; i < 256; ++i)
        g_GameSpeedTable[i] = static_cast<std::uint8_t>(i);
    g_GameSpeed = 53;

    plat::Window* window = plat::CreateMainWindow(kWindowTitle, 1024, 768, g_bWindowed == 0);
    if (!window)
        return false;

    const TFontList fonts(FONT_LIST_FILE);
    plat::Font** slots[4] = {&g_hFont0, &g_hFont1, &g_hFont2, &g_hFont3};
    const int weights[4] = {400, 400, 700, 700};
    for (int i = 0; i < 4; ++i) {
        const TFontEntry e = fonts.GetEntry(i);
        *slots[i] = plat::CreateFont({plat::Cp1251ToUtf8(e.name), e.height, weights[i], e.charset, false});
        // A height the face cannot take (logged by CreateFont) falls back to the list's default.
        if (!*slots[i])
            *slots[i] = plat::CreateFont(
                {plat::Cp1251ToUtf8(e.name), TFontList::kDefaultHeight, weights[i], e.charset, false});
    }
    g_hSelectionPen = plat::Pen{plat::kPenSolid, 2, 0x2828C8};
    SetSurfaceTextFont(g_hFont0, 0x99F7FF);
    // The game draws its own cursor; activation follows the window's real focus.
    g_bAppActive = window->HasInputFocus() ? 1 : 0;
    return true;
}

void FreeFonts()
{
    if (g_TextFont == g_hFont0 || g_TextFont == g_hFont1 || g_TextFont == g_hFont2 || g_TextFont == g_hFont3)
        g_TextFont = nullptr;
    plat::ReleaseFont(g_hFont0);
    plat::ReleaseFont(g_hFont1);
    plat::ReleaseFont(g_hFont2);
    plat::ReleaseFont(g_hFont3);
}

// The frames drawn so far, as the test seams count them. Main thread only.
std::uint32_t s_TestFrames = 0;

// A test seam: KORVELA_TEST_FRAMES=n asks the program to close itself after n frames, as if the
// player had closed the window, so that runs without a player end by themselves.
void CountTestFrames()
{
    static const long limit = [] {
        const char* v = std::getenv("KORVELA_TEST_FRAMES");
        return v ? std::strtol(v, nullptr, 10) : 0L;
    }();
    if (s_TestFrames < UINT32_MAX)
        ++s_TestFrames;
    WriteTestProgress(s_TestFrames);
    if (limit > 0 && s_TestFrames == static_cast<unsigned long>(limit))
        plat::PostAppMessage(plat::MSG_CLOSE);
}

} // namespace

TAppServices WiredAppServices()
{
    TAppServices s;

    s.ParseCommandLine = ::ParseCommandLine;
    s.IsAnotherCopyRunning = [] { return !plat::AcquireSingleInstance(kWindowClass, kWindowTitle); };
    s.ShowMessageBox = [](const char* text) { plat::ShowMessageBox("Error", text); };
    s.InitApp = InitApp;
    s.ini_unpack = ::ini_unpack;
    s.LoadGameInfo = [] {
        ::LoadGameInfo();
        ApplyTestNetSettings();
    };
    s.DirectDrawInit = [] { return ::DirectDrawInit(plat::MainWindow(), 0); };
    s.Direct3DInit = ::Direct3DInit;
    s.IniDirectSound = [] { return ::IniDirectSound(plat::MainWindow()); };
    s.IniDirectMedia = ::IniDirectMedia;
    s.InitRandomTable = ::InitRandomTable;
    s.InitWindows = ::InitWindows;
    s.ReadMenuTxt = ::ReadMenuTxt;
    s.UnitInit = ::UnitInit;
    s.ParticlesInit = ::ParticlesInit;
    s.LoadHouseSelTexture = ::LoadHouseSelTexture;
    s.DirectInputInit = [] {
        plat::SetMouseEventSink(plat::HandleMouseEventFromPump);
        return ::DirectInputInit(plat::MainWindow());
    };
    s.HostGameFromCommandLine = [](const std::u16string& name, std::uint16_t port) {
        return ::HostGameFromCommandLine(name, port, 2);
    };
    s.JoinGameFromCommandLine = [](const std::u16string& name, const std::u16string& address, std::uint16_t port) {
        return ::JoinGameFromCommandLine(name, address, port, 1);
    };
    s.MakeMainMenu = [] { ::MakeMenu(0, &g_MainMenuWindow); };
    s.StartTestGame = [] {
        if (std::getenv("KORVELA_TEST_NET") != nullptr) {
            if (!StartTestNetGame())
                plat::PostAppMessage(plat::MSG_CLOSE);
            return;
        }
        ::StartTestGame();
    };
    s.EndRunningGame = [] {
        WriteTestProgress(s_TestFrames, true);
        WriteTestShot();
        WriteTestUnits();
        if (g_bEditorMode)
            ::EditorFree();
        else if (g_bGameLoaded)
            FreeGame();
    };

    s.IsLoaderIdle = [] { return g_Loader.IsIdle(); };
    s.StopLoader = [] {
        ::StopLoader();
        g_Loader.Shutdown();
    };
    s.FreeHouseSelTexture = ::FreeHouseSelTexture;
    s.ParticlesFree = ::ParticlesFree;
    s.UnitDone = ::UnitDone;
    s.CloseMainMenuWindow = [] {
        std::lock_guard lock(g_InputLock);
        ::CloseWindow(g_MainMenuWindow);
        g_MainMenuWindow = nullptr;
    };
    s.DirectInputFree = ::DirectInputFree;
    s.FreeMenuTxt = ::FreeMenuTxt;
    s.CloseAllWindows = ::CloseAllWindows;
    s.FreeDirectMedia = ::FreeDirectMedia;
    s.RestoreWaveVolume = [] {
        FreeMusic();
        ::RestoreWaveVolume();
    };
    s.Direct3DFree = ::Direct3DFree;
    s.DirectDrawFree = [] {
        ::DirectDrawFree();
        plat::DestroyMainWindow();
    };
    s.FreeFonts = FreeFonts;
    s.FreeLesSlots = ::FreeLesSlots;

    s.AcquireMouse = [] { ::AcquireMouse(); };
    s.ResumeMusic = ::ResumeMusic;
    s.StopMusic = ::StopMusic;
    s.VideoMessageStep = [] { ::VideoWindowProc(); };
    s.IsNetGame = ::IsNetGame;
    s.PostHotKeyCommand = [](int id) { ::PostHotKeyCommand(static_cast<std::uint16_t>(id), 0, 0); };
    s.MapKey = MapGameKey;
    s.EditorHandleMessage = ::EditorHandleMessage;
    s.GameKeyHandler = [](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
        if (FilmEscape(message, wParam))
            return message == plat::MSG_CHAR;
        return GameKeyMessage(message, wParam, lParam);
    };
    s.NetCheckEnoughPlayers = ::NetCheckEnoughPlayers;
    s.NetSendPlayerValue = ::NetSendPlayerValue;
    s.HandleNetMessage = ::HandleNetMessage;
    s.VideoPlayerExists = [] { return g_pVideoPlayer != nullptr; };
    s.HandleVideoEvent = ::HandleVideoEvent;

    s.UpdateMusic = [] { ::UpdateMusic(MyStrateg != nullptr ? MyStrateg->Nation : kMusicNoNation); };
    s.VideoFrameStep = [] {
        // Whether the films ran in the frame before. Main thread only; the program's lifetime.
        static bool s_FilmsLastFrame = false;
        const bool filmsBefore = g_VideoPlaying != 0 || g_VideoState != 0;
        const bool busy = ::VideoWindowProc();
        // A press or click given while the films run belongs to them: kept, it would reach the
        // window that stands under the pointer once the menu is back. The frame after the last
        // film drops what the mouse thread took while it ended.
        if (filmsBefore || busy || s_FilmsLastFrame) {
            std::lock_guard lock(g_InputLock);
            DropButtonEvents();
        }
        s_FilmsLastFrame = filmsBefore || busy;
        return busy;
    };
    s.PrimarySurfaceLost = [] { return g_pDDSPrimary && g_pDDSPrimary->IsLost(); };
    s.RestoreAllSurfaces = ::RestoreAllSurfaces;
    s.MenuWindowOpen = [] { return g_MainMenuWindow != nullptr; };
    s.MousePosition = [](std::int32_t& x, std::int32_t& y) {
        std::lock_guard lock(g_InputLock);
        x = g_MouseX;
        y = g_MouseY;
    };
    s.ScreenSize = [](std::int32_t& w, std::int32_t& h) { w = g_ScreenWidth, h = g_ScreenHeight; };
    s.ScrollLimits = [](std::int32_t (&v)[6]) {
        v[0] = g_ViewX, v[1] = g_ViewY, v[2] = g_ViewCols, v[3] = g_ViewRows, v[4] = g_MapWidth, v[5] = g_MapHeight;
    };
    s.ScrollMap = ::ScrollMap;
    s.IsPointInMiniMap = ::IsPointInMiniMap;
    s.ProcessMiniMap = ::ProcessMiniMap;
    s.WindowsHandleInput = [] {
        ::WindowsHandleInput();
        // What the interface's own calls into the world posted (the market page's trades) shows
        // before the frame draws, even while the game is paused and no cycle runs.
        DeliverWorldEvents();
        while (TakeUnclaimedEscape())
            GameEscapeKey();
        ::RunDeferredScreenChanges();
    };
    s.EditorBuildUnitDrawLists = ::EditorBuildUnitDrawLists;
    s.NetworkFrame = [] {
        WriteTestStateBeforeCycle();
        const std::uint32_t before = g_FrameCounter;
        ::NetworkFrame();
        DeliverWorldEvents();
        if (g_FrameCounter != before) {
            WriteTestHashLine();
            NoteTestGameCycle(s_TestFrames + 1);
        }
    };
    s.EditorFrame = [] {
        // The editor's tools change the world between frames as the cycles do in a game: what the
        // last frame did (a building destroyed, cells changed) is drawn by this one.
        DeliverWorldEvents();
        ::EditorFrame();
        CountTestFrames();
    };
    s.RenderFrame = [] {
        ::RenderFrame();
        CountTestFrames();
    };
    s.UpdateCursorMode = ::UpdateCursorMode;
    s.ProcessMapMouse = ::ProcessMapMouse;

    s.LoopTurn = [] {
        // A script's input for the next frame goes into the event queue before the loop pumps it.
        FeedTestInput(s_TestFrames + 1);
        // The network's records and timers are the main thread's, once a turn.
        const std::uint32_t now = plat::GetTickCountMs();
        // The client's timers run on the network clock, whose origin is not the program's.
        NetMainLoopTurn(NetTickMs());
        NetScreensFrameTurn(now);
        TestNetGameTurn(now);
        plat::SyncMouseCapture();
        PresentFrontIfCursorMoved();
    };
    s.GetTickCount = plat::GetTickCountMs;
    s.Sleep = plat::SleepMs;
    s.LocalPlayer = [] { return static_cast<int>(MyPlayer); };
    return s;
}
