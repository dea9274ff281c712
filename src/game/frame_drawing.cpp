// One frame of the game screen, and the display changes that rebuild what depends on the screen.
#include "game/frame_drawing.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/error_log.h"
#include "core/loader_thread.h"
#include "devices/cursor_state.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "devices/mouse.h"
#include "devices/sound.h"
#include "editor/editor_shell.h"
#include "game/developer_panel.h"
#include "game/game_main.h"
#include "net/net_events.h"
#include "scene/fog.h"
#include "scene/ground_effects.h"
#include "scene/map_scene.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "scene/placement_preview.h"
#include "scene/static_layer.h"
#include "ui/frontend/menus.h"
#include "ui/ingame/button_bar.h"
#include "ui/ingame/command_panel.h"
#include "ui/ingame/group_window.h"
#include "ui/ingame/map_mouse.h"
#include "ui/menus.h"
#include "ui/panel.h"
#include "ui/frontend/menus.h"
#include "ui/ingame/resource_bar.h"
#include "ui/setup_screen.h"
#include "ui/widgets/text_renderer.h"
#include "ui/widgets/window_stack.h"
#include "ui/windows.h"
#include "world/combat/effects.h"
#include "world/map/map_file.h"
#include "world/map/map_objects.h"
#include "world/map/water.h"
#include "world/players/economy.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/unit_types.h"

std::uint8_t g_bNetStall = 0;
std::uint8_t g_NetStallFrames = 0;
std::uint16_t g_MouseCellX = 0;
std::uint16_t g_MouseCellY = 0;
std::uint8_t g_bDebugPanel = 0;
std::uint8_t g_bUnitDebug = 0;

// The modules that exist are bound; what is left empty draws nothing until its subsystem is built.
TFrameServices WiredFrameServices()
{
    TFrameServices s;
    s.UpdateInterfacePanel = ::UpdateInterfacePanel;
    s.PanelWantsUpdate = ::PanelWantsUpdate;
    s.HideShowGroupWindow = ::ReshowGroupWindow;
    s.DrawAllWindows = ::DrawAllWindows;
    s.PlaceEditorToolbar = ::PlaceEditorToolbar;
    s.DrawTextEntries = [] { g_TextRenderer.DrawEntries(); };
    s.DrawMiniMap = ::DrawMiniMap;
    s.DrawResourceBar = ::DrawResourceBar;
    s.DrawButtonBar = ::CreateInGameButtonBar;
    s.DrawSelection = ::DrawSelectionFrame;
    s.DrawSelectedHouseRing = ::DrawSelectedHouseRing;
    s.DrawShipSelectionRings = ::DrawShipSelectionRings;
    s.AddHouseFires = ::AddDamagedHouseFires;
    s.DrawDeveloperPanel = ::DrawDeveloperPanel;
    s.DrawUnitDebugLines = ::DrawUnitDebugLines;
    s.UpdateExplosions = ::UpdateExplosions;
    s.ParticlesFree = ::ParticlesFree;
    s.ParticlesInit = ::ParticlesInit;
    s.FreeHouseSelTexture = ::FreeHouseSelTexture;
    s.LoadHouseSelTexture = ::LoadHouseSelTexture;
    s.UnitInit = ::UnitInit;
    s.FreeMiniMapFrame = ::FreeMinimapFrame;
    s.LoadMiniMapFrame = [] {
        if (!::LoadMinimapFrame())
            ReportError("LoadMinimapFrame FAILED");
    };
    s.CentreGameMenu = ::CentreInGameMenu;
    s.Direct3DInit = ::Direct3DInit;
    // The mouse comes back on the window the display was made for.
    s.DirectInputInit = [] { return ::DirectInputInit(g_pDD ? g_pDD->window : nullptr); };
    s.CloseAllWindows = ::CloseAllWindows;
    s.MakeMainMenu = [] {
        InitWindows();
        // A game started while the start-up films played (the test hook starts one at once) is not
        // covered by the front menu when they end: only a menu that stood before comes back.
        if (g_MainMenuShown != 0)
            AppServices().MakeMainMenu();
    };
    return s;
}

TFrameServices& FrameServices()
{
    // Bound by the game's wiring at start-up.
    static TFrameServices services;
    return services;
}

namespace {

// A slot left empty is a seam nobody bound: said once, not passed over in silence.
void Call(const std::function<void()>& f, const char* name)
{
    if (f) {
        f();
        return;
    }
    // Main thread only, as the frame is.
    static std::set<std::string> s_Reported;
    if (s_Reported.insert(name).second)
        ReportError2("The frame's service is not bound: ", name);
}

bool MenuOpen()
{
    return g_MainMenuWindow != nullptr;
}

// The view's pixel rectangle from its cell origin, and the cell under the mouse.
void UpdateViewPixels()
{
    std::int32_t mx = 0, my = 0;
    {
        std::lock_guard lock(g_InputLock);
        g_ViewPixelX = static_cast<std::int32_t>(g_ViewX) * 96;
        g_ViewPixelY = static_cast<std::int32_t>(g_ViewY) * 24;
        g_ViewPixelRight = g_ViewPixelX + g_ScreenWidth;
        g_ViewPixelBottom = g_ViewPixelY + g_ScreenHeight;
        mx = g_MouseX;
        my = g_MouseY;
    }
    if (g_pHeightMap == nullptr)
        return;
    plat::Point cell;
    GetCellFromPoint(static_cast<float>(mx + g_ViewPixelX), static_cast<float>(my + g_ViewPixelY), cell);
    g_MouseCellX = static_cast<std::uint16_t>(cell.x);
    g_MouseCellY = static_cast<std::uint16_t>(cell.y);
}

// The building or line the local player is placing follows the cursor over the map.
void DrawPlacementPreview()
{
    std::int16_t placing = -1;
    {
        std::lock_guard lock(g_InputLock);
        placing = g_PlacingHouseType;
    }
    if (placing == -1 || MyStrateg == nullptr) {
        EndPlacementPreview();
        return;
    }
    DrawObjects(placing, MyStrateg->Nation);
}

} // namespace

bool StepNetStall(bool netGame)
{
    if (!netGame) {
        g_bNetStall = 0;
        g_NetStallFrames = 0;
        return false;
    }
    if (g_bNetStall == 1 && ++g_NetStallFrames > 4) {
        g_bNetStall = 0;
        g_NetStallFrames = 0;
    }
    return g_bNetStall == 1;
}

void RenderFrame()
{
    TFrameServices& s = FrameServices();
    const bool skipped = StepNetStall(IsNetGame());
    const bool paused = g_bPaused.load() != 0;
    const bool menu = MenuOpen();
    // The frame's draws are recorded and run by the drawing threads, each on its own rows, when
    // something reads the surfaces or at the latest when the frame is shown.
    plat::BeginDrawBatch();
    if (!menu) {
        if ((KORVELA_BOUND(s, PanelWantsUpdate) && s.PanelWantsUpdate()) || g_FrameCounter % 20 == 5)
            if (KORVELA_BOUND(s, UpdateInterfacePanel))
                s.UpdateInterfacePanel(1);
        UpdateViewPixels();
        if (!skipped) {
            if (!paused)
                Call(s.AddHouseFires, "AddHouseFires");
            Call(s.UpdateExplosions, "UpdateExplosions");
        }
    }
    if (!g_bEditorMode && !menu) {
        PollLoaderResult();
        if (!skipped) {
            if (g_bMapViewDirty || HousePicturesOutdated()) {
                g_bMapViewDirty = 0;
                RenderMapView(0);
            }
            DrawMapScene();
            Call(s.DrawSelectedHouseRing, "DrawSelectedHouseRing");
            Call(s.DrawShipSelectionRings, "DrawShipSelectionRings");
            DrawPlacementPreview();
        }
        // The units' own fires (tower flashes, muzzle blasts) are drawn with the units and the
        // explosions; no drawing of its own is left for them here.
        if (!paused)
            Call(s.DrawSelection, "DrawSelection");
        Call(s.DrawTextEntries, "DrawTextEntries");
        if (!skipped)
            Call(s.DrawMiniMap, "DrawMiniMap");
        Call(s.DrawButtonBar, "DrawButtonBar");
        Call(s.DrawResourceBar, "DrawResourceBar");
    }
    UpdateSounds(g_MainMenuWindow != nullptr, static_cast<std::uint8_t>(g_MapKind));
    Call(s.DrawAllWindows, "DrawAllWindows");
    if (g_bDebugPanel)
        Call(s.DrawDeveloperPanel, "DrawDeveloperPanel");
    if (g_bUnitDebug && !menu)
        Call(s.DrawUnitDebugLines, "DrawUnitDebugLines");
    // The copy to the screen goes with the frame's draws, each drawing thread copying its rows.
    PresentFrame();
    plat::EndDrawBatch();
}

bool ChangeScreenMode(std::uint8_t mode)
{
    TFrameServices& s = FrameServices();
    if (mode >= SCREEN_MODE_COUNT || !g_ModeAvailable[mode])
        mode = 0;
    if (g_DisplayMode == mode)
        return true;
    DirectInputFree();
    Direct3DFree();
    Call(s.FreeMiniMapFrame, "FreeMiniMapFrame");
    ReleaseScreenSurfaces();
    bool ok = SetScreenMode(mode) && CreateBackBuffer();
    if (!ok)
        ReportError("ChangeScreenMode: the screen surfaces FAILED");
    SetViewSizeByScreen();
    if (g_pWater)
        g_pWater->SetWaterScreenParams();
    // Both devices are checked: a frame drawn without either would crash or ignore the mouse.
    const bool d3d = KORVELA_BOUND(s, Direct3DInit) && s.Direct3DInit();
    if (!d3d) {
        ReportError("Direct3DInit() FAILED");
        ok = false;
    }
    const bool input = KORVELA_BOUND(s, DirectInputInit) && s.DirectInputInit();
    if (!input) {
        ReportError("DirectInputInit() FAILED");
        ok = false;
    }
    const bool menu = MenuOpen();
    if (!menu) {
        Call(s.HideShowGroupWindow, "HideShowGroupWindow");
        SetMiniMapGeometry();
        Call(s.LoadMiniMapFrame, "LoadMiniMapFrame");
        if (g_bEditorMode)
            Call(s.PlaceEditorToolbar, "PlaceEditorToolbar");
        RecreateSuperFog();
    }
    Call(s.CentreGameMenu, "CentreGameMenu");
    if (!menu && d3d)
        RenderMapView(0);
    SetSoundDistances();
    return ok;
}

bool RestoreAllSurfaces()
{
    plat::Surface* surfaces[3] = {g_pDDSPrimary, g_pDDSBack, g_pDDSBuffer};
    for (plat::Surface* surface : surfaces)
        if (surface == nullptr)
            return true;
    for (plat::Surface* surface : surfaces)
        if (surface->IsLost())
            surface->Restore();
    RestoreCursorSurfaces();
    if (!MenuOpen()) {
        // The surfaces of this display come back at once; a surface that stays lost would only
        // repeat the wait, so it is not waited for.
        RenderMapView(0);
        RenderFrame();
        RenderMapView(0);
    }
    return true;
}

bool RecreateDevices(std::uint8_t presentationMode)
{
    TFrameServices& s = FrameServices();
    if (KORVELA_BOUND(s, CloseAllWindows))
        s.CloseAllWindows();
    Call(s.ParticlesFree, "ParticlesFree");
    Call(s.FreeHouseSelTexture, "FreeHouseSelTexture");
    DirectInputFree();
    Direct3DFree();
    plat::Window* window = g_pDD ? g_pDD->window : nullptr;
    // The screen keeps showing the film's last picture until the next frame is drawn.
    std::unique_ptr<plat::Surface> shown;
    if (g_pDDSBack) {
        shown = std::make_unique<plat::Surface>(g_pDDSBack->Width(), g_pDDSBack->Height(), g_pDDSBack->Format());
        shown->BltFast(0, 0, *g_pDDSBack, nullptr, false);
    }
    DirectDrawFree();
    g_bWindowed = presentationMode;
    if (!DirectDrawInit(window, g_DisplayMode)) {
        ReportError("DirectDrawInit() FAILED");
        return false;
    }
    if (shown && g_pDDSBack && shown->Width() == g_pDDSBack->Width() && shown->Height() == g_pDDSBack->Height())
        g_pDDSBack->BltFast(0, 0, *shown, nullptr, false);
    if (!(KORVELA_BOUND(s, Direct3DInit) && s.Direct3DInit())) {
        ReportError("Direct3DInit() FAILED");
        return false;
    }
    Call(s.MakeMainMenu, "MakeMainMenu");
    if (KORVELA_BOUND(s, UnitInit) && !s.UnitInit()) {
        ReportError("UnitInit() FAILED");
        return false;
    }
    if (KORVELA_BOUND(s, ParticlesInit) && !s.ParticlesInit()) {
        ReportError("ParticlesInit() FAILED");
        return false;
    }
    Call(s.LoadHouseSelTexture, "LoadHouseSelTexture");
    if (!(KORVELA_BOUND(s, DirectInputInit) && s.DirectInputInit())) {
        ReportError("DirectInputInit() FAILED");
        return false;
    }
    // The static layer lived in the surfaces just replaced: a game's next frame builds it anew.
    g_bMapViewDirty = 1;
    return true;
}
