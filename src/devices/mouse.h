#pragma once
// The mouse: a thread of its own drains the buffered mouse device, keeps the raw mouse state
// (cursor position, button and event flags), draws the software cursor straight onto the front
// surface when it moves, and hands each record on to the hooks the interface installs (the map
// point under the cursor, the map's and the minimap's clicks, the orders of network play).
// All of the state is guarded by g_InputLock (devices/cursor_state.h); whoever consumes a button
// or event flag reads and clears it under that lock.
#include <cstdint>

#include "core/service_table.h"
#include "devices/cursor_state.h"
#include "platform/input.h"
#include "platform/threads.h"

namespace plat {
class Texture;
class Window;
} // namespace plat

constexpr int CURSOR_PATH_LENGTH = 100;
constexpr int FLAG_FRAME_COUNT = 8;
// Records the device keeps between two wake-ups of the thread.
constexpr std::size_t MOUSE_BUFFER_RECORDS = 64;
// A second left press sooner than this (milliseconds) is a double click.
constexpr std::uint32_t DOUBLE_CLICK_MS = 300;
// A previous click point holds this while a trench or pontoon line has no start point yet.
constexpr std::int32_t NO_LINE_START = 999999;

extern plat::InputSystem* g_pDI;
extern plat::MouseDevice* g_pMouseDevice;
extern plat::Event* g_hMouseEvent;
extern plat::Thread* g_hMouseThread;

// Entries 8 and 9 are empty and get no surface.
extern const char g_CursorPaths[CURSOR_COUNT][CURSOR_PATH_LENGTH];

// Button and event flags (bytes); see the consumers' rules above.
extern std::uint8_t g_bLButtonDown;   // a left press waits for the frame
extern std::uint8_t g_bLButtonUp;     // a left release waits for the frame
extern std::uint8_t g_bLButtonHeld;   // the left button is physically down
extern std::uint8_t g_bRButtonDown;
extern std::uint8_t g_bRButtonUp;
extern std::uint8_t g_bRButtonHeld;
extern std::uint8_t g_bDoubleClick;   // the last left press came soon after the one before
extern std::uint32_t g_LastLPressTime; // device time stamp of the last left press
// Set by the interface's hooks (the map mouse); a quick click keeps g_bLPressOnMap of its press.
extern std::uint8_t g_bMouseMoved;
extern std::uint8_t g_bLPressOnMap;     // the last left press was not over the interface
extern std::uint8_t g_bLPressOnMiniMap; // the last left press was in the minimap
extern std::uint8_t g_bMapDragging;     // set by the map mouse code during a left drag on the map
// A press and its release both came before any consumer took the press (a quick click, as a
// touchpad tap gives): the release waits in g_bLButtonUp (g_bRButtonUp) as usual, and whoever
// consumes the click takes the press first, then the release.
extern std::uint8_t g_bLQuickClick;
extern std::uint8_t g_bRQuickClick;
// Whether the quick click's press began off the interface (g_bLPressOnMap as the press set it: the
// release clears that one).
extern std::uint8_t g_bLQuickClickOnMap;

// Map points (map pixels): the cursor's at the last button record, and at the last right press.
// The map mouse's hooks write these and the local click points below.
extern std::int32_t g_ClickMapX;
extern std::int32_t g_ClickMapY;
extern std::int32_t g_RPressMapX;
extern std::int32_t g_RPressMapY;
// The local interface's own click points: the map point of the latest button record and of the
// one before (the previous one NO_LINE_START while a line waits for its start). Under g_InputLock.
extern std::int32_t g_LocalClickX;
extern std::int32_t g_LocalClickY;
extern std::int32_t g_LocalPrevClickX;
extern std::int32_t g_LocalPrevClickY;
// Per player, game state that every machine keeps alike: the current and the previous press point
// (NO_LINE_START none). Written only by the map-mouse handlers on the main thread, inside a
// g_InputLock section; the main thread reads them freely, other threads never touch them. The mouse
// thread keeps the local click points above instead, so a local click never makes one machine's
// frame selection differ from another's.
extern std::int32_t g_PlayerClickX[8];
extern std::int32_t g_PlayerClickY[8];
extern std::int32_t g_PlayerPrevClickX[8];
extern std::int32_t g_PlayerPrevClickY[8];

// The animated waypoint flag: cloth and staff, frames 0..7.
extern plat::Texture* g_pFlagClothTex[FLAG_FRAME_COUNT];
extern plat::Texture* g_pFlagStaffTex[FLAG_FRAME_COUNT];

// Creates the device, loads the cursors and flags and starts the mouse thread. Called at start-up
// and after every display change; false (logged) on any failure, leaving everything released.
bool DirectInputInit(plat::Window* window);
// Stops and joins the mouse thread, then releases the device, its event, the cursors and flags.
// Must not be called while holding g_InputLock.
void DirectInputFree();
// Creates and configures the device and puts the cursor in the middle of the screen.
bool InitMouse(plat::Window* window);
// Acquires the device while the application is active, else unacquires it. Always false.
bool AcquireMouse();
// After lost surfaces: restores the cursor surfaces and reloads their pictures.
bool RestoreCursorSurfaces();

// The mouse thread's body: waits for records and runs one batch per wake-up until stopped.
void MouseThreadProc(plat::Thread& self);
// One batch under g_InputLock: drains the device, clamps the position, redraws the cursor.
void MouseThreadBatch();
// A consumer takes the waiting press of a button, a quick click's included (the caller holds
// g_InputLock). A quick click's release stays in g_bLButtonUp (g_bRButtonUp) until a consumer
// takes it too.
void TakeLeftPress();
void TakeRightPress();
// Drops every waiting button event (the caller holds g_InputLock): in network play the mouse thread
// has turned them into orders already, and what the windows left of them must not reach a window
// that the pointer passes later.
void DropButtonEvents();
// Handles one record (the caller holds g_InputLock).
void HandleMouseRecord(const plat::MouseRecord& record);
// Moves the cursor drawn on front from (g_PrevMouseX, g_PrevMouseY) to (g_MouseX, g_MouseY),
// keeping g_pSurfUnderCursor equal to what the screen shows under the cursor.
void RedrawCursor(plat::Surface* front);
// The main thread's part: shows the front surface again when the mouse thread moved the cursor.
bool PresentFrontIfCursorMoved();

// What the interface makes of each record, installed by the game's wiring (the interface's map
// mouse, ui/ingame/map_mouse.h). The thread calls them holding g_InputLock, after the raw flags of
// the record are set. An empty one is logged, never skipped silently; the raw flags still count.
struct TMouseHooks {
    // The mouse starts (at start-up and after a display change; no thread runs yet): what the
    // interface counted of the stopped thread's moves is dropped.
    void (*starting)();
    // A movement record moved the cursor (not yet held inside the screen).
    void (*cursorMoved)();
    // A batch that moved the cursor has held it inside the screen: only the map point under it
    // follows.
    void (*cursorSettled)();
    void (*leftButton)(bool pressed);
    // Asked first on a right release: true when the interface took the release whole (it cancelled
    // a site being chosen), so that it is no right click.
    bool (*takeRightRelease)();
    void (*rightButton)(bool pressed);

    template <class Visit>
    void ForEachSlot(Visit&& visit)
    {
        visit("starting", starting);
        visit("cursorMoved", cursorMoved);
        visit("cursorSettled", cursorSettled);
        visit("leftButton", leftButton);
        visit("takeRightRelease", takeRightRelease);
        visit("rightButton", rightButton);
    }
};
static_assert(sizeof(TMouseHooks) == 6 * sizeof(void (*)()), "TMouseHooks lists every slot in ForEachSlot");
// Written by the game's wiring at start-up, before the mouse thread runs; a test that puts
// stand-ins in does so while no mouse thread runs.
extern TMouseHooks g_MouseHooks;
