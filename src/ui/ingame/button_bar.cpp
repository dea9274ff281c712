/*
 * Draws the border of the map view onto the back buffer, shows the economy value as a coloured
 * column, and runs six picture buttons placed from the minimap's corner. LoadMinimapFrame fills
 * the picture table and lays out the rectangles, CreateInGameButtonBar then does the work of each
 * frame, and FreeMinimapFrame undoes the load. Within a frame the pointer is copied under
 * g_InputLock, StepButtonBar turns it into at most one acting button, RunButton carries that out,
 * and the buttons are drawn last so that they show the new state. The rectangles and armed bytes
 * are shared by these steps, so a moved minimap needs a new layout before the next hit test.
 */
#include "ui/ingame/button_bar.h"
#include "ui/ingame/mission_window.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/cursor_state.h"
#include "devices/display.h"
#include "devices/image_files.h"
#include "devices/mouse.h"
#include "scene/minimap.h"
#include "ui/frontend/menus.h"
#include "ui/ingame/hints.h"
#include "ui/ingame/map_mouse.h"
#include "ui/panel.h"
#include "ui/setup_screen.h"
#include "ui/widgets/text_renderer.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window_stack.h"
#include "ui/windows.h"
#include "world/players/command.h"
#include "world/players/economy.h"
#include "world/players/game_cycle.h"
#include "world/players/strateg.h"

// Works once: LoadMinimapFrame reads it to decide whether the hint window opens by itself, then
// clears it, so a later load does not open the hints again unless the flag is set anew.
std::uint8_t g_bNewGameStarted = 0;

namespace {

constexpr std::uint8_t kCommandEconomyAssistant = 25;
constexpr std::uint8_t kCommandWarAssistant = 26;
constexpr std::uint32_t kTooltipColour = 0xFFFFFF;
constexpr int kInGameMenu = 4;

// The frame's pictures and where each comes from: the interface archive, the map bevels' archive
// or the group archive.
enum TPictureSource { FROM_INTERFACE, FROM_BEVELS, FROM_GROUP };
struct TPictureFile {
    const char* name;
    TPictureSource source;
};
// Indexed by TFramePicture, so the rows must stay in the order of that enum; a row out of place
// would put the wrong picture on a button or bevel.
const TPictureFile kPictureFiles[FRAME_PICTURE_COUNT] = {
    {"MiniMapBevelLeft.bmp", FROM_INTERFACE}, {"MiniMapBevelUp.bmp", FROM_INTERFACE},
    {"Thermometer.bmp", FROM_INTERFACE},      {"War+.bmp", FROM_INTERFACE},
    {"Econom+.bmp", FROM_INTERFACE},          {"Help.bmp", FROM_INTERFACE},
    {"Option.bmp", FROM_INTERFACE},           {"MapBevelLeft.bmp", FROM_BEVELS},
    {"MapBevelUp.bmp", FROM_BEVELS},          {"MapBevelRight.bmp", FROM_BEVELS},
    {"MapBevelDown.bmp", FROM_BEVELS},        {"minimaparrow.bmp", FROM_GROUP},
    {"showzadanie.bmp", FROM_GROUP},
};
// Shared by loading, drawing and freeing. A null entry means the picture is not loaded: drawing
// skips it and the next LoadFramePictures tries it again.
plat::Surface* g_FramePictures[FRAME_PICTURE_COUNT] = {};

// Per button: offsets of its rectangle from the minimap's left and top edges, its picture, one
// frame's size, and its tooltip.
struct TBarButtonSpec {
    std::int32_t left, top, right, bottom;
    int picture;
    std::int32_t frameW, frameH;
    const char16_t* tooltip;
};
// Indexed by TBarButton. With the minimap's corner at (100, 500) the economy button gets left 124,
// top 466, right 150, bottom 489. The mission picture is 33 wide from offset -7, so it reaches
// offset 26 and covers two columns of the economy picture; kRunOrder draws it last, which puts it
// on top there.
const TBarButtonSpec kButtons[BAR_BUTTON_COUNT] = {
    {-7, -34, 21, -5, FRAME_MISSION, 33, 29, u"IDS_SHOW_ZADANIE"},
    {24, -34, 50, -11, FRAME_ECONOMY, 26, 23, u"IDS_ECONOM_ASSISTANT"},
    {62, -34, 88, -11, FRAME_WAR, 26, 23, u"IDS_WAR_ASSISTANT"},
    {100, -34, 126, -11, FRAME_HELP, 26, 23, u"IDS_HELP"},
    {138, -34, 164, -11, FRAME_OPTIONS, 26, 23, u"IDS_OPTIONS"},
    {168, -36, 201, -6, FRAME_MINIMAP_ARROW, 33, 30, u"IDS_MINIMAP_HIDE"},
};
// The order in which the buttons are run and drawn each frame.
constexpr int kRunOrder[BAR_BUTTON_COUNT] = {BAR_WAR, BAR_ECONOMY, BAR_HELP, BAR_OPTIONS, BAR_MINIMAP, BAR_MISSION};

// Screen coordinates, valid after LayoutButtonBar. Hit test and drawing both read them, so a
// button reacts where it is seen.
TFrameButtonRect g_BarRects[BAR_BUTTON_COUNT];
std::uint8_t g_Armed[BAR_BUTTON_COUNT] = {};
// The minimap corner of the last layout, kept because the tooltip is placed from it and not from
// the hovered button.
std::int32_t g_BarX = 0;
std::int32_t g_BarY = 0;
// The left button as the previous frame saw it: a press and release that the window input took
// before the bar ran still show as a change of the held state.
bool g_WasHeld = false;

// The wanted archive must already be open in the slot. A missing entry gives null, and the entry's
// memory is freed whether or not a surface could be made from it.
plat::Surface* LoadFromSlot(int slot, const char* name)
{
    std::uint32_t size = 0;
    std::uint8_t* entry = LoadLesEntry(static_cast<std::uint32_t>(slot), name, 0, &size);
    if (entry == nullptr)
        return nullptr;
    plat::Surface* surface = CreateSurfaceFromBmpMemory({entry, size});
    FreeLesEntry(entry);
    return surface;
}

// Can run again without losing surfaces, because only null entries are loaded. The first swap sits
// in its own block so that it ends before the group archive is swapped into the same slot. Missing
// bevels are reported one by one; a missing picture from the other two archives just stays null.
void LoadFramePictures()
{
    {
        // The interface slot may hold another archive (or none, after the windows were closed):
        // the frame's pictures come from the interface archive itself.
        TInterfaceArchiveSwap interface(LES_PATH_INTERFACE);
        for (int i = 0; i < FRAME_PICTURE_COUNT; ++i)
            if (kPictureFiles[i].source == FROM_INTERFACE && g_FramePictures[i] == nullptr)
                g_FramePictures[i] = LoadFromSlot(LES_SLOT_INTERFACE, kPictureFiles[i].name);
    }
    if (Load_LesHeader(LES_SLOT_STAINS, LES_PATH_MAP_BEVELS)) {
        for (int i = 0; i < FRAME_PICTURE_COUNT; ++i) {
            if (kPictureFiles[i].source != FROM_BEVELS || g_FramePictures[i] != nullptr)
                continue;
            g_FramePictures[i] = LoadFromSlot(LES_SLOT_STAINS, kPictureFiles[i].name);
            if (g_FramePictures[i] == nullptr)
                ReportError2(kPictureFiles[i].name, " load failed");
        }
        CloseLes(LES_SLOT_STAINS);
    } else {
        for (int i = 0; i < FRAME_PICTURE_COUNT; ++i)
            if (kPictureFiles[i].source == FROM_BEVELS && g_FramePictures[i] == nullptr)
                ReportError2(kPictureFiles[i].name, " load failed");
    }
    TInterfaceArchiveSwap group(LES_PATH_INTERFACE_GROUP);
    if (group.Opened())
        for (int i = 0; i < FRAME_PICTURE_COUNT; ++i)
            if (kPictureFiles[i].source == FROM_GROUP && g_FramePictures[i] == nullptr)
                g_FramePictures[i] = LoadFromSlot(LES_SLOT_INTERFACE, kPictureFiles[i].name);
}

// Squeezes the whole picture into the rectangle after that has been cut to the back buffer, so on
// a small screen the picture shrinks and is not cropped. A null picture leaves its strip undrawn.
void Stretch(plat::Surface* back, plat::Surface* picture, plat::Rect to)
{
    if (picture == nullptr)
        return;
    to.right = std::min(to.right, back->Width());
    to.bottom = std::min(to.bottom, back->Height());
    to.left = std::max(to.left, 0);
    to.top = std::max(to.top, 0);
    if (to.right > to.left && to.bottom > to.top)
        back->Blt(&to, *picture, nullptr, true);
}

void DrawThermometer(plat::Surface* back)
{
    const std::int32_t w = back->Width();
    // These defaults give a value of 0, so without a MyStrateg the column stands at its middle, in
    // yellow.
    double f[4] = {0.0, 0.0, 0.0, 1.0};
    if (MyStrateg != nullptr)
        GetEconomyFactors(MyPlayer, f);
    const TThermometer t = ThermometerFor(f[0], f[1], f[2], f[3]);
    if (plat::Surface* picture = g_FramePictures[FRAME_THERMOMETER])
        BltSurfaceClipped(back, picture, back->Width(), back->Height(), nullptr, w - 32, 23, true);
    // Three pixels wide: on a screen 1024 wide it covers x 1000 to 1002. Since top is never below
    // 190, at least one row is left above THERMOMETER_BOTTOM.
    plat::Rect column{w - 24, t.top, w - 21, THERMOMETER_BOTTOM};
    if (w >= 24 && RectInside(column, back->Width(), back->Height()))
        back->ColorFill(&column, MakeColor16(t.red, t.green, t.blue));
}

// What a button does when its release acts.
void RunButton(int button)
{
    const std::uint8_t me = MyPlayer;
    switch (button) {
    case BAR_WAR:
    case BAR_ECONOMY: {
        const bool war = button == BAR_WAR;
        // In a network game this code leaves the flag alone and sends a command. In single play it
        // flips the flag directly, after checking that the player number fits the eight entries.
        if (IsNetGame()) {
            SendCommand(NewNetData(COMMAND_CLASS_GAME, war ? kCommandWarAssistant : kCommandEconomyAssistant));
        } else if (me < 8) {
            std::uint8_t& flag = war ? g_WarAssist[me] : g_CompAssist[me];
            flag = flag != 0 ? 0 : 1;
        }
        break;
    }
    case BAR_HELP:
        ShowHintWindow();
        g_CursorMode = 0;
        break;
    case BAR_OPTIONS:
        // Only single play is paused for the menu; a network game runs on behind it.
        if (!IsNetGame())
            g_bPaused = 1;
        MakeMenu(kInGameMenu, &g_InGameMenuWindow);
        if (g_InGameMenuWindow != nullptr) {
            g_CursorMode = 0;
            if (g_pDDSBack != nullptr) {
                // Centres the menu on the back buffer: a menu 400 wide on a screen of 1024 gets x
                // = (1024 - 400) / 2 = 312.
                g_InGameMenuWindow->m_X = static_cast<std::int16_t>((g_pDDSBack->Width() - g_InGameMenuWindow->m_W) / 2);
                g_InGameMenuWindow->m_Y = static_cast<std::int16_t>((g_pDDSBack->Height() - g_InGameMenuWindow->m_H) / 2);
            }
        }
        break;
    case BAR_MINIMAP:
        SetMiniMapShown(!g_bMiniMapShown);
        break;
    case BAR_MISSION:
        ShowMissionInfo();
        break;
    default:
        break;
    }
}

} // namespace

bool InsideBarRect(const TFrameButtonRect& r, std::int32_t x, std::int32_t y)
{
    // With left 124 and right 150, x from 125 to 149 is inside. A rectangle that is all zeros
    // contains no point, so a button that was not laid out yet cannot be hit.
    return r.left < x && x < r.right && r.top < y && y < r.bottom;
}

void LayoutButtonBar(std::int32_t minimapLeft, std::int32_t minimapTop)
{
    g_BarX = minimapLeft;
    g_BarY = minimapTop;
    TInterfaceRect published[BAR_BUTTON_COUNT];
    for (int i = 0; i < BAR_BUTTON_COUNT; ++i) {
        const TBarButtonSpec& b = kButtons[i];
        g_BarRects[i] = {minimapLeft + b.left, minimapTop + b.top, minimapLeft + b.right, minimapTop + b.bottom};
        published[i] = {g_BarRects[i].left, g_BarRects[i].top, g_BarRects[i].right, g_BarRects[i].bottom};
    }
    // The buttons take the pointer whether the minimap is shown or not: a click on "show minimap"
    // must not also reach the map under it.
    SetFrameInterfaceRects(published);
}

const TFrameButtonRect& ButtonBarRect(int button)
{
    // Stands in for a number out of range, so the returned reference is valid for any argument and
    // no point hits it.
    static const TFrameButtonRect none;
    return button >= 0 && button < BAR_BUTTON_COUNT ? g_BarRects[button] : none;
}

bool ButtonBarArmed(int button)
{
    return button >= 0 && button < BAR_BUTTON_COUNT && g_Armed[button] != 0;
}

void DisarmButtonBar()
{
    std::fill(std::begin(g_Armed), std::end(g_Armed), std::uint8_t{0});
}

int StepButtonBar(const TBarPointer& pointer, const TBarGates& gates, int* hovered)
{
    int acts = BAR_NONE;
    if (hovered != nullptr)
        *hovered = BAR_NONE;
    for (int button : kRunOrder) {
        if (!InsideBarRect(g_BarRects[button], pointer.x, pointer.y)) {
            // Leaving the rectangle drops the press for good: coming back with the button still
            // down does not arm it again, so a release then does nothing.
            g_Armed[button] = 0;
            continue;
        }
        if (hovered != nullptr)
            *hovered = button;
        // Tested before the release, so a quick click, which sets both in one frame, arms the
        // button and lets it act in the same pass.
        if (pointer.press)
            g_Armed[button] = 1;
        if (pointer.release && g_Armed[button] != 0 && !gates.paused && acts == BAR_NONE) {
            // The release is spent on this button; it does not arm it for a later one.
            g_Armed[button] = 0;
            // A refused release is used up here without setting acts, so the caller neither runs
            // the button nor clears the mouse's release flag.
            if (button == BAR_HELP && gates.netGame)
                continue;
            if (button == BAR_OPTIONS && gates.menuOpen)
                continue;
            acts = button;
        }
    }
    return acts;
}

// The assistants' frame follows their flag (1 when on) and the minimap's follows its visibility (1
// when hidden). Help and options use 0 at rest, 2 under the pointer and 1 while pressed. The
// mission button has one frame.
int ButtonBarFrame(int button, bool hovered, bool held)
{
    switch (button) {
    case BAR_WAR:
        return MyPlayer < 8 && g_WarAssist[MyPlayer] != 0 ? 1 : 0;
    case BAR_ECONOMY:
        return MyPlayer < 8 && g_CompAssist[MyPlayer] != 0 ? 1 : 0;
    case BAR_HELP:
    case BAR_OPTIONS:
        return hovered ? (held ? 1 : 2) : 0;
    case BAR_MINIMAP:
        return g_bMiniMapShown ? 0 : 1;
    default:
        return 0;
    }
}

TThermometer ThermometerFor(double f1, double f2, double f3, double f4)
{
    // A zero f4 drops the quotient instead of dividing by it. Example: factors 3, 10, 20 and 2
    // give 2 * (30 - 10) = 40, so the top is 112 - 40 = 72.
    double v = 2.0 * (f1 * f2 - (f4 != 0.0 ? f3 / f4 : 0.0));
    // A factor that is not a number leaves the column at the middle rather than anywhere.
    if (!std::isfinite(v))
        v = 0.0;
    v = std::clamp(v, -78.0, 78.0);
    TThermometer t;
    // The cast cuts toward zero, so values between -1 and 1 all show as 0. The ends give a top of
    // 34 for 78 and 190 for -78.
    t.value = static_cast<std::int32_t>(v);
    t.top = 112 - t.value;
    // Spreads the 255 colour steps over 78 units. At 40, red falls by about 130.8 to 124 while
    // green stays 255; at -78, green reaches 0 and red stays 255.
    constexpr double kStep = 255.0 / 78.0;
    if (t.value >= 0) {
        t.red = static_cast<std::uint8_t>(std::clamp(255.0 - kStep * t.value, 0.0, 255.0));
        t.green = 255;
    } else {
        t.red = 255;
        t.green = static_cast<std::uint8_t>(std::clamp(255.0 + kStep * t.value, 0.0, 255.0));
    }
    t.blue = 0;
    return t;
}

plat::Surface* FramePicture(int picture)
{
    return picture >= 0 && picture < FRAME_PICTURE_COUNT ? g_FramePictures[picture] : nullptr;
}

void CreateInGameButtonBar()
{
    plat::Surface* back = g_pDDSBack;
    if (back == nullptr)
        return;
    const std::int32_t w = back->Width();
    const std::int32_t h = back->Height();
    Stretch(back, g_FramePictures[FRAME_MAP_BEVEL_UP], {0, 0, w, 23});
    Stretch(back, g_FramePictures[FRAME_MAP_BEVEL_DOWN], {0, h - 15, w, h});
    // Drawn after the upper and lower bevels, so the side bevels cover them in the corners.
    Stretch(back, g_FramePictures[FRAME_MAP_BEVEL_LEFT], {0, 0, 34, h});
    Stretch(back, g_FramePictures[FRAME_MAP_BEVEL_RIGHT], {w - 34, 0, w, h});
    DrawThermometer(back);
    // Without a MyStrateg the bevels and thermometer are still drawn, but the buttons are neither
    // run nor shown.
    if (MyStrateg == nullptr)
        return;

    TBarPointer pointer;
    {
        // Takes position and button flags in one go, so that one frame works on a single
        // consistent state of the mouse.
        std::lock_guard lock(g_InputLock);
        pointer.x = g_MouseX;
        pointer.y = g_MouseY;
        pointer.held = g_bLButtonHeld != 0;
        pointer.press = g_bLButtonDown != 0 || g_bLQuickClick != 0 || (pointer.held && !g_WasHeld);
        pointer.release = g_bLButtonUp != 0 || g_bLQuickClick != 0 || (!pointer.held && g_WasHeld);
    }
    // Must follow the block above, which compares the old value with the new held state; set
    // earlier, it would hide every change.
    g_WasHeld = pointer.held;
    TBarGates gates;
    gates.paused = g_bPaused.load() != 0;
    gates.netGame = IsNetGame();
    gates.menuOpen = g_InGameMenuWindow != nullptr;
    int hovered = BAR_NONE;
    const int acts = StepButtonBar(pointer, gates, &hovered);
    if (hovered != BAR_NONE) {
        // Help and options show no tooltip while the mouse button is held over them; the other
        // buttons keep theirs.
        const bool quiet = (hovered == BAR_HELP || hovered == BAR_OPTIONS) && pointer.held;
        const char16_t* id = kButtons[hovered].tooltip;
        if (hovered == BAR_MINIMAP && !g_bMiniMapShown)
            id = u"IDS_MINIMAP_SHOW";
        if (!quiet)
            if (const char16_t* text = GetResString(id))
                QueueText(g_BarX + 24, g_BarY - 54, text, 1, kTooltipColour, 0);
    }
    if (acts != BAR_NONE) {
        {
            // Takes the release away from code that reads the flag later. The lock ends before
            // RunButton, because the minimap button reaches LayoutBottomPanel, which takes the
            // same lock on this thread.
            std::lock_guard lock(g_InputLock);
            g_bLButtonUp = 0;
        }
        RunButton(acts);
    }
    for (int button : kRunOrder) {
        const TBarButtonSpec& b = kButtons[button];
        plat::Surface* picture = g_FramePictures[b.picture];
        if (picture == nullptr)
            continue;
        const int frame = ButtonBarFrame(button, hovered == button, pointer.held);
        // Frames lie side by side in the strip: frame 2 of the help picture spans x 52 to 78.
        plat::Rect source{frame * b.frameW, 0, (frame + 1) * b.frameW, b.frameH};
        // A strip with fewer frames than asked shows its first one.
        if (!RectInside(source, picture->Width(), picture->Height()))
            source = {0, 0, std::min(b.frameW, picture->Width()), std::min(b.frameH, picture->Height())};
        const TFrameButtonRect& r = g_BarRects[button];
        BltSurfaceClipped(back, picture, w, h, &source, r.left, r.top, true);
    }
}

// ---- the frame's load and layout ----------------------------------------------------------------

void LoadInterfaceGraphics()
{
    ForgetMissingInterfaceArchives();
    TTextView* log = CreateMissionLog();
    // The thumb comes from the group archive; the interface archive stands in the slot afterwards
    // (the frame's and minimap's pictures are read from it next).
    TInterfaceArchiveSwap group(LES_PATH_INTERFACE_GROUP);
    log->SetScrollChild(new TStaticText(PICTURE_PRIVATE, "sp_dvizoklist.bmp"));
}

void LayoutBottomPanel()
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    {
        // The corner is copied out so that the lock is free again before LayoutButtonBar publishes
        // the rectangles, which are guarded by the same lock.
        std::lock_guard lock(g_InputLock);
        left = g_MiniMapLeft;
        top = g_MiniMapTop;
        g_PanelTop = g_MiniMapTop;
    }
    LayoutButtonBar(left, top);
}

void SetMiniMapShown(bool shown)
{
    if (shown)
        ShowMiniMap();
    else
        HideMiniMap();
    // Comes after showing or hiding, so the buttons are placed from the minimap position that
    // holds afterwards.
    LayoutBottomPanel();
}

// The hints are reloaded before the hint window may open. Missing pictures do not make the load
// fail: the result is true in every case.
bool LoadMinimapFrame()
{
    LoadFramePictures();
    DisarmButtonBar();
    LayoutBottomPanel();
    ReloadHints();
    if (g_bShowHints != 0 && g_bNewGameStarted != 0)
        ShowHintWindow();
    g_bNewGameStarted = 0;
    return true;
}

void FreeMinimapFrame()
{
    for (plat::Surface*& picture : g_FramePictures)
        plat::ReleaseSurface(picture);
    // Withdraws the rectangles, so that the places of the removed buttons no longer take the
    // pointer.
    SetFrameInterfaceRects({});
    DisarmButtonBar();
    FreeHints();
}
