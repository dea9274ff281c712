/*
 * Turns buffered mouse records into the cursor position and button flags that the game reads, and
 * draws the cursor straight onto the front surface. A thread waits on the device's event, then
 * under g_InputLock drains the records, clamps the position and redraws the cursor if it moved.
 * Button flags stand until a consumer takes them or a later record replaces them; hooks pass
 * presses, releases and movement on to the game. DirectInputInit needs the display and starts the
 * thread last, and DirectInputFree stops it first. Presenting the changed front surface is left to
 * PresentFrontIfCursorMoved.
 */
#include "devices/mouse.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/geometry.h"
#include "devices/display.h"
#include "devices/image_files.h"
#include "platform/clock.h"
#include "platform/texture.h"
#include "platform/window.h"

// These four pointers own nothing and are null while the mouse is not set up. A non-null g_pDI
// makes DirectInputInit tear the earlier set-up down before it builds a new one.
plat::InputSystem* g_pDI = nullptr;
plat::MouseDevice* g_pMouseDevice = nullptr;
plat::Event* g_hMouseEvent = nullptr;
plat::Thread* g_hMouseThread = nullptr;

// The position in this table is the cursor index, shared with g_pCursorSurf. Entry 0 must load,
// because its picture sets the drawing size for all the others.
const char g_CursorPaths[CURSOR_COUNT][CURSOR_PATH_LENGTH] = {
    "Data\\Misc\\Cursors\\Cursor_Default.bmp",
    "Data\\Misc\\Cursors\\Cursor_Patrol.bmp",
    "Data\\Misc\\Cursors\\Cursor_Build.bmp",
    "Data\\Misc\\Cursors\\Way_point2.bmp",
    "Data\\Misc\\Cursors\\Cursor_Attack.bmp",
    "Data\\Misc\\Cursors\\Cursor_AttackPoint.bmp",
    "Data\\Misc\\Cursors\\Cursor_Food.bmp",
    "Data\\Misc\\Cursors\\Cursor_GoIntoHouse.bmp",
    "",
    "",
};

// Down, up and quick-click flags are events waiting for a consumer, and a record of one button
// drops those of the other. The held flags follow the button itself, so neither taking an event
// nor a record of the other button changes them.
std::uint8_t g_bLButtonDown = 0;
std::uint8_t g_bLButtonUp = 0;
std::uint8_t g_bLButtonHeld = 0;
std::uint8_t g_bRButtonDown = 0;
std::uint8_t g_bRButtonUp = 0;
std::uint8_t g_bRButtonHeld = 0;
std::uint8_t g_bDoubleClick = 0;
// Time stamp of the latest left press, compared with the next press to detect a double click.
std::uint32_t g_LastLPressTime = 0;
std::uint8_t g_bMouseMoved = 0;
std::uint8_t g_bLPressOnMap = 0;
std::uint8_t g_bLPressOnMiniMap = 0;
std::uint8_t g_bMapDragging = 0;
std::uint8_t g_bLQuickClick = 0;
// Copy of g_bLPressOnMap made when a quick click is recorded, so that the click keeps where its
// press began.
std::uint8_t g_bLQuickClickOnMap = 0;
std::uint8_t g_bRQuickClick = 0;

std::int32_t g_ClickMapX = 0;
std::int32_t g_ClickMapY = 0;
std::int32_t g_RPressMapX = 0;
std::int32_t g_RPressMapY = 0;
std::int32_t g_LocalClickX = 0;
std::int32_t g_LocalClickY = 0;
std::int32_t g_LocalPrevClickX = 0;
std::int32_t g_LocalPrevClickY = 0;
std::int32_t g_PlayerClickX[8] = {};
std::int32_t g_PlayerClickY[8] = {};
std::int32_t g_PlayerPrevClickX[8] = {};
std::int32_t g_PlayerPrevClickY[8] = {};

plat::Texture* g_pFlagClothTex[FLAG_FRAME_COUNT] = {};
plat::Texture* g_pFlagStaffTex[FLAG_FRAME_COUNT] = {};

namespace {

// The objects that own what the raw pointers above point at.
std::unique_ptr<plat::InputSystem> s_Input;
std::unique_ptr<plat::MouseDevice> s_Mouse;
std::unique_ptr<plat::Event> s_MouseEvent;
std::unique_ptr<plat::Thread> s_MouseThread;

void HandleMovement(const plat::MouseRecord& record)
{
    // The record carries a signed step in its data field: 0xFFFFFFFF becomes -1, one pixel left or
    // up.
    const auto value = static_cast<std::int32_t>(record.data);
    switch (record.offset) {
    case plat::kMouseOfsX: g_MouseX = AddSaturated(g_MouseX, value); break;
    case plat::kMouseOfsY: g_MouseY = AddSaturated(g_MouseY, value); break;
    // A pointer that tells where it points puts the cursor there (the batch clamps it as any).
    case plat::kMouseOfsPositionX: g_MouseX = value; break;
    // Only kMouseOfsPositionY gets here, since HandleMouseRecord passes on just the four movement
    // offsets.
    default: g_MouseY = value; break;
    }
    if (KORVELA_BOUND(g_MouseHooks, cursorMoved))
        g_MouseHooks.cursorMoved();
}

void HandleLeftButton(const plat::MouseRecord& record)
{
    const bool pressed = (record.data & plat::kMouseButtonPressed) != 0;
    if (pressed) {
        g_bLButtonDown = 1;
        g_bLButtonUp = 0;
        g_bLQuickClick = 0;
        g_bLButtonHeld = 1;
        // The difference must be below DOUBLE_CLICK_MS; a gap of exactly that length counts as two
        // single clicks. The time is renewed on each press, so of three fast presses both the
        // second and the third are double clicks. The flag outlasts the release and is cleared by
        // a slower press, a right-button record or DropButtonEvents.
        g_bDoubleClick = (record.timeStamp - g_LastLPressTime) < DOUBLE_CLICK_MS ? 1 : 0;
        g_LastLPressTime = record.timeStamp;
    } else {
        // A press that no consumer has taken yet would be lost with its flag: the release keeps it
        // as a quick click, which is taken as the press followed by this release.
        if (g_bLButtonDown != 0) {
            g_bLQuickClick = 1;
            g_bLQuickClickOnMap = g_bLPressOnMap;
        }
        g_bLButtonDown = 0;
        g_bLButtonUp = 1;
        g_bLButtonHeld = 0;
    }
    // Only the waiting right-button events are dropped. g_bRButtonHeld stays, as the right button
    // may still be down.
    g_bRButtonDown = 0;
    g_bRButtonUp = 0;
    g_bRQuickClick = 0;
    if (KORVELA_BOUND(g_MouseHooks, leftButton))
        g_MouseHooks.leftButton(pressed);
}

void HandleRightButton(const plat::MouseRecord& record)
{
    const bool pressed = (record.data & plat::kMouseButtonPressed) != 0;
    g_bDoubleClick = 0;
    if (pressed) {
        g_bRButtonHeld = 1;
        g_bRButtonDown = 1;
        g_bRButtonUp = 0;
        g_bRQuickClick = 0;
    } else {
        g_bRButtonHeld = 0;
        // When the hook takes the release, handling ends here: no up flag or quick click is set,
        // the left-button events stay and the rightButton hook is not called. The held flag is
        // cleared before this, so it is right in either case.
        if (KORVELA_BOUND(g_MouseHooks, takeRightRelease) && g_MouseHooks.takeRightRelease())
            return;
        // As with the left button, a press nobody has taken becomes a quick click before its flag
        // is cleared.
        if (g_bRButtonDown != 0)
            g_bRQuickClick = 1;
        g_bRButtonDown = 0;
        g_bRButtonUp = 1;
    }
    g_bLButtonDown = 0;
    g_bLButtonUp = 0;
    g_bLQuickClick = 0;
    if (KORVELA_BOUND(g_MouseHooks, rightButton))
        g_MouseHooks.rightButton(pressed);
}

plat::Surface* CurrentCursorSurface()
{
    // An index at or past CURSOR_COUNT gives null instead of reading beyond the array.
    return g_CursorIndex < CURSOR_COUNT ? g_pCursorSurf[g_CursorIndex] : nullptr;
}

void ReleaseTexture(plat::Texture*& texture)
{
    // The pointer is cleared after the release, so a second call on the same slot does nothing.
    if (texture)
        texture->Release();
    texture = nullptr;
}

void FlagPath(char (&path)[CURSOR_PATH_LENGTH], const char* folder, int number)
{
    // The zero is literal text, not padding: number 3 gives "03.bmp", while 10 would give
    // "010.bmp".
    std::snprintf(path, sizeof path, "Data\\Misc\\Cursors\\%s\\0%d.bmp", folder, number);
}

} // namespace

TMouseHooks g_MouseHooks{};

// A press waits either in the down flag or, if the button is already up again, in the quick-click
// flag, so both are cleared. The up flag stays for whoever handles the release.
void TakeLeftPress()
{
    g_bLButtonDown = 0;
    g_bLQuickClick = 0;
}

void TakeRightPress()
{
    g_bRButtonDown = 0;
    g_bRQuickClick = 0;
}

// Forgets all waiting clicks and releases of both buttons. The held flags are kept, because a
// button that is down now will still send its release.
void DropButtonEvents()
{
    g_bLButtonDown = 0;
    g_bLButtonUp = 0;
    g_bLQuickClick = 0;
    g_bRButtonDown = 0;
    g_bRButtonUp = 0;
    g_bRQuickClick = 0;
    g_bDoubleClick = 0;
}

void HandleMouseRecord(const plat::MouseRecord& record)
{
    switch (record.offset) {
    case plat::kMouseOfsX:
    case plat::kMouseOfsY:
    case plat::kMouseOfsPositionX:
    case plat::kMouseOfsPositionY: HandleMovement(record); break;
    case plat::kMouseOfsButton0: HandleLeftButton(record); break;
    case plat::kMouseOfsButton1: HandleRightButton(record); break;
    default: break; // wheel and further buttons
    }
}

// Moves the drawn cursor from g_PrevMouse to g_Mouse. g_pSurfUnderCursor holds the screen content
// beneath the drawn cursor, so the old place must be put back before the new one is saved;
// otherwise the old cursor would be saved as background and leave a trail.
void RedrawCursor(plat::Surface* front)
{
    if (front == nullptr || g_pSurfUnderCursor == nullptr || g_pCursorUnionSurf == nullptr)
        return;
    const int w = g_CursorWidth;
    const int h = g_CursorHeight;
    // A far-off position draws nothing either way; bounding it keeps the sums below in range.
    constexpr std::int32_t kFar = 1 << 20;
    const int x = std::clamp(g_MouseX, -kFar, kFar);
    const int y = std::clamp(g_MouseY, -kFar, kFar);
    const int px = std::clamp(g_PrevMouseX, -kFar, kFar);
    const int py = std::clamp(g_PrevMouseY, -kFar, kFar);
    const int screenW = front->Width();
    const int screenH = front->Height();
    plat::Surface* cursor = CurrentCursorSurface();

    // Rectangles that merely touch count as separate: with w = 32, a move from x = 100 to 131
    // takes this branch and a move to 132 the other.
    if (std::abs(x - px) < w && std::abs(y - py) < h) {
        // One write to the screen for both rectangles, so the cursor never flickers.
        const int left = std::min(x, px);
        const int top = std::min(y, py);
        const int unionW = std::min(w + std::abs(x - px), screenW - left);
        const int unionH = std::min(h + std::abs(y - py), screenH - top);
        if (unionW <= 0 || unionH <= 0)
            return;
        // Example with a 32 x 32 cursor going from x = 100 to 110 at the same y: left is 100 and
        // unionW 42. The old background goes back at column 0, columns 10 to 42 are saved as the
        // new background, the cursor is drawn at column 10, and all 42 columns go to the screen at
        // once.
        const plat::Rect box{left, top, left + unionW, top + unionH};
        BltSurface(g_pCursorUnionSurf, front, &box, 0, 0, false);
        BltSurface(g_pCursorUnionSurf, g_pSurfUnderCursor, nullptr, px - left, py - top, false);
        const plat::Rect under{x - left, y - top, x - left + w, y - top + h};
        BltSurface(g_pSurfUnderCursor, g_pCursorUnionSurf, &under, 0, 0, false);
        BltSurface(g_pCursorUnionSurf, cursor, &g_CursorRect, x - left, y - top, true);
        const plat::Rect all{0, 0, unionW, unionH};
        BltSurface(front, g_pCursorUnionSurf, &all, left, top, false);
    } else {
        BltSurface(front, g_pSurfUnderCursor, nullptr, px, py, false);
        // Cut at the right and bottom screen edges: on a screen 1024 wide, a 32-pixel cursor at x
        // = 1020 saves only 4 columns.
        const plat::Rect under{x, y, std::min(x + w, screenW), std::min(y + h, screenH)};
        if (!under.Empty())
            BltSurface(g_pSurfUnderCursor, front, &under, 0, 0, false);
        BltSurface(front, cursor, &g_CursorRect, x, y, true);
    }
}

void MouseThreadBatch()
{
    // Held for the whole batch, so hooks called from here run on the mouse thread with g_InputLock
    // already taken.
    std::lock_guard lock(g_InputLock);
    // Kept before any record is read: RedrawCursor needs the position from before the batch to
    // erase the old cursor.
    g_PrevMouseX = g_MouseX;
    g_PrevMouseY = g_MouseY;
    if (g_pMouseDevice) {
        plat::MouseRecord record;
        for (;;) {
            const plat::MouseRead result = g_pMouseDevice->Read(record);
            // Reading stops here even after Acquire; the next batch tries again.
            if (result == plat::MouseRead::InputLost) {
                if (g_bAppActive)
                    g_pMouseDevice->Acquire();
                else
                    g_pMouseDevice->Unacquire();
                break;
            }
            if (result != plat::MouseRead::Record)
                break;
            HandleMouseRecord(record);
        }
    }
    // Once per batch: records inside the batch see the unclamped sum.
    const std::int32_t maxX = std::max(0, static_cast<int>(g_ScreenWidth) - 4);
    const std::int32_t maxY = std::max(0, static_cast<int>(g_ScreenHeight) - 4);
    // On a 1024 x 768 screen the cursor ends at 1020, 764. The maximum with 0 above keeps the
    // clamp bounds in order when the screen size is still below 4.
    g_MouseX = std::clamp(g_MouseX, 0, maxX);
    g_MouseY = std::clamp(g_MouseY, 0, maxY);
    // A batch with only button records, or with movement that cancels out or is clamped away, ends
    // without a redraw.
    if (g_MouseX == g_PrevMouseX && g_MouseY == g_PrevMouseY)
        return;
    // Runs before the redraw, so a cursor index changed by the hook already shows in this batch.
    if (KORVELA_BOUND(g_MouseHooks, cursorSettled))
        g_MouseHooks.cursorSettled();
    if (g_bCursorVisible) {
        RedrawCursor(g_pDDSPrimary);
        if (g_pDD && g_pDD->window)
            g_pDD->window->MarkFrontChanged();
    }
}

void MouseThreadProc(plat::Thread& self)
{
    plat::Event* event = g_hMouseEvent;
    while (!self.StopRequested()) {
        if (event)
            event->Wait();
        else
            plat::SleepMs(10);
        // Stopping also sets the event, through the wake handler, so the request is checked again
        // before a batch is run.
        if (self.StopRequested())
            break;
        MouseThreadBatch();
    }
}

// Needs s_Input. On failure it leaves what it has built, and DirectInputInit clears that with
// DirectInputFree.
bool InitMouse(plat::Window*)
{
    if (!s_Input)
        return false;
    s_Mouse = s_Input->CreateMouse();
    if (!s_Mouse)
        return false;
    g_pMouseDevice = s_Mouse.get();
    if (!g_pMouseDevice->SetBufferSize(MOUSE_BUFFER_RECORDS))
        return false;
    s_MouseEvent = std::make_unique<plat::Event>(false, false);
    g_hMouseEvent = s_MouseEvent.get();
    g_pMouseDevice->SetNotifyEvent(g_hMouseEvent);
    std::lock_guard lock(g_InputLock);
    g_MouseX = g_ScreenWidth / 2;
    g_MouseY = g_ScreenHeight / 2;
    return true;
}

bool DirectInputInit(plat::Window* window)
{
    if (g_pDD == nullptr) {
        ReportError("DirectInputInit: no display");
        return false;
    }
    // Frees the earlier set-up, including its running thread, so that it is not leaked or
    // overwritten while in use.
    if (g_pDI != nullptr)
        DirectInputFree();
    if (KORVELA_BOUND(g_MouseHooks, starting))
        g_MouseHooks.starting();

    s_Input = plat::InputSystem::Create();
    g_pDI = s_Input.get();
    if (!g_pDI) {
        ReportError("!DirectInputCreate");
        return false;
    }
    if (!InitMouse(window)) {
        ReportError("!InitMouse(hWnd)");
        DirectInputFree();
        return false;
    }
    // Only the object is made here. The thread starts at the very end, so no batch can run while
    // the pictures are still loading.
    s_MouseThread = std::make_unique<plat::Thread>();
    g_hMouseThread = s_MouseThread.get();

    const std::uint16_t magenta = MakeColor16(255, 0, 255);
    for (int i = 0; i < CURSOR_COUNT; ++i) {
        if (g_CursorPaths[i][0] == 0)
            continue;
        g_pCursorSurf[i] = CreateSurfaceFromBmpFile(g_CursorPaths[i], magenta, false);
        if (!g_pCursorSurf[i]) {
            ReportError2("Cant load ", g_CursorPaths[i]);
            DirectInputFree();
            return false;
        }
    }
    for (int n = 1; n <= FLAG_FRAME_COUNT; ++n) {
        char path[CURSOR_PATH_LENGTH];
        FlagPath(path, "Polotnishe", n);
        g_pFlagClothTex[n - 1] = LoadTextureFromFile(path);
        if (!g_pFlagClothTex[n - 1]) {
            ReportError2("Cant load ", path);
            DirectInputFree();
            return false;
        }
        FlagPath(path, "Flagshtok", n);
        g_pFlagStaffTex[n - 1] = LoadTextureFromFile(path);
        if (!g_pFlagStaffTex[n - 1]) {
            ReportError2("Cant load ", path);
            DirectInputFree();
            return false;
        }
    }

    // Every cursor is drawn with the size of cursor 0, which the u8 size globals must hold.
    const int cursorW = g_pCursorSurf[0]->Width();
    const int cursorH = g_pCursorSurf[0]->Height();
    if (cursorW < 1 || cursorH < 1 || cursorW > 255 || cursorH > 255) {
        ReportErrorInt("Cursor picture too large or empty, width ", cursorW);
        DirectInputFree();
        return false;
    }
    {
        std::lock_guard lock(g_InputLock);
        g_CursorWidth = static_cast<std::uint8_t>(cursorW);
        g_CursorHeight = static_cast<std::uint8_t>(cursorH);
        g_CursorRect = {0, 0, cursorW, cursorH};
        // The second surface has twice the cursor's size because it must hold the union of two
        // overlapping cursors, at most 2w - 1 by 2h - 1 pixels.
        g_pSurfUnderCursor = CreateOffscreenSurface(cursorW, cursorH, magenta, false);
        if (!g_pSurfUnderCursor)
            ReportError("g_pSurfUnderCursor ");
        else if (!(g_pCursorUnionSurf = CreateOffscreenSurface(cursorW * 2, cursorH * 2, magenta, false)))
            ReportError("g_pCursorUnionSurf");
    }
    // Failure is handled after the locked block has ended, since DirectInputFree takes g_InputLock
    // itself.
    if (!g_pSurfUnderCursor || !g_pCursorUnionSurf) {
        DirectInputFree();
        return false;
    }

    if (g_bAppActive)
        g_pMouseDevice->Acquire();
    else
        g_pMouseDevice->Unacquire();
    plat::SyncMouseCapture();
    plat::Event* event = g_hMouseEvent;
    // Lets a stop request end the wait at once. The handler keeps the raw event pointer, so the
    // event must outlive the thread; DirectInputFree joins before it destroys the event.
    g_hMouseThread->SetWakeHandler([event] { event->Set(); });
    if (!g_hMouseThread->Start(MouseThreadProc)) {
        ReportError("DirectInputInit: the mouse thread did not start");
        DirectInputFree();
        return false;
    }
    return true;
}

// Also serves as the clean-up for each failed step of DirectInputInit, so it has to cope with a
// set-up that is only partly built.
void DirectInputFree()
{
    // The thread goes first: it must not be inside a batch while the device, the event or the
    // cursor surfaces go away.
    if (s_MouseThread) {
        s_MouseThread->RequestStop();
        s_MouseThread->Join();
    }
    // Taken only after the join: a batch in progress needs this lock to finish, so joining while
    // holding it could wait forever.
    std::lock_guard lock(g_InputLock);
    g_hMouseThread = nullptr;
    s_MouseThread.reset();
    if (s_Mouse) {
        s_Mouse->Unacquire();
        // The device must let go of the event before s_MouseEvent destroys it.
        s_Mouse->SetNotifyEvent(nullptr);
        plat::SyncMouseCapture();
    }
    g_pMouseDevice = nullptr;
    s_Mouse.reset();
    g_hMouseEvent = nullptr;
    s_MouseEvent.reset();
    g_pDI = nullptr;
    s_Input.reset();
    for (auto& surface : g_pCursorSurf)
        plat::ReleaseSurface(surface);
    for (int i = 0; i < FLAG_FRAME_COUNT; ++i) {
        ReleaseTexture(g_pFlagClothTex[i]);
        ReleaseTexture(g_pFlagStaffTex[i]);
    }
    plat::ReleaseSurface(g_pCursorUnionSurf);
    plat::ReleaseSurface(g_pSurfUnderCursor);
}

// Brings the device in line with g_bAppActive, acquired while the application is active and
// released otherwise; without a device it does nothing.
bool AcquireMouse()
{
    if (g_pMouseDevice) {
        if (g_bAppActive)
            g_pMouseDevice->Acquire();
        else
            g_pMouseDevice->Unacquire();
        plat::SyncMouseCapture();
    }
    return false;
}

bool RestoreCursorSurfaces()
{
    // The mouse thread draws with these surfaces; it must not see them half reloaded.
    std::lock_guard lock(g_InputLock);
    // Without the union surface the cursor is not set up, so there is nothing to restore and that
    // counts as success.
    if (!g_pCursorUnionSurf)
        return true;
    if (g_pCursorUnionSurf->IsLost())
        g_pCursorUnionSurf->Restore();
    if (g_pSurfUnderCursor && g_pSurfUnderCursor->IsLost())
        g_pSurfUnderCursor->Restore();
    for (int i = 0; i < CURSOR_COUNT; ++i) {
        if (g_CursorPaths[i][0] == 0 || g_pCursorSurf[i] == nullptr)
            continue;
        if (g_pCursorSurf[i]->IsLost())
            g_pCursorSurf[i]->Restore();
        // Each picture is read from its file again, whether or not its surface was lost. The first
        // failure stops the loop, leaving later cursors as they were.
        if (!LoadBmpToSurface(g_pCursorSurf[i], g_CursorPaths[i])) {
            ReportError2("Cant load ", g_CursorPaths[i]);
            return false;
        }
    }
    return true;
}

// Shows what MouseThreadBatch drew and marked on the window. False means that there was nothing
// new to show or that PresentFront returned false.
bool PresentFrontIfCursorMoved()
{
    if (g_pDD == nullptr || g_pDD->window == nullptr || !g_pDD->window->TakeFrontChanged())
        return false;
    return PresentFront();
}
