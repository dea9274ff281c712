#pragma once
// The window stack: the top-level windows from the bottom (opened first, drawn first) to the top
// (active, receives keys, drawn last), the frame's window input that turns the mouse and key state
// into one window event and keeps a click a window took from the map, and the drawing of every
// window. Main thread, except IsCursorOverInterface, which the mouse thread calls too.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <functional>

class TContainer;
struct TPictureEntry;

constexpr int MAX_OPEN_WINDOWS = 16;

// Main thread only.
extern TContainer* g_WindowBottom;
extern TContainer* g_WindowTop;
extern std::uint8_t g_WindowCount;
// 1 at the start of each frame's window input; 0 once a window consumed that frame's press or
// release. Main thread only: the mouse thread tests the published input rectangles instead.
extern std::uint8_t g_InputToGame;
// 1 when a window lies under the pointer this frame. Main thread only.
extern std::uint8_t g_CursorOverWindow;
// Characters waiting for the interface, oldest first (27 for Escape; a character beyond U+FFFF is
// one code point, never two halves): queued by the game's and the editor's key handlers and
// delivered in order by the next window input, to the top window that takes each. Several typed
// within one frame all arrive. Main thread only.
constexpr std::size_t MAX_PENDING_KEYS = 64;
void QueueWindowKey(std::uint32_t key);
const std::deque<std::uint32_t>& PendingWindowKeys();
void ClearWindowKeys();
// True once for each Escape of the queue that no window took: the game's own Escape then acts.
bool TakeUnclaimedEscape();
// A text field of a window has the keyboard: the game's key handler ignores its hot keys. Main
// thread only.
extern std::uint8_t g_bTextInput;
// The front menu is on screen (its version caption is drawn while it is the only window). Main
// thread only.
extern std::uint8_t g_MainMenuShown;

// Empties the picture cache and the stack and opens the interface archive in its slot; false
// (logged) when the archive does not open.
bool InitWindows();
// A new container with that picture on top of the stack; null when 16 windows are open.
TContainer* OpenWindow(std::uint16_t pictureId, const TPictureEntry& entry);
// Pushes a window the caller built; null (the caller keeps it) when 16 windows are open.
TContainer* PushWindow(TContainer* window);
// Unlinks and destroys the window; null is ignored. Never from inside the window's own callbacks:
// those set its close-me byte instead.
void CloseWindow(TContainer* window);
// Destroys every window, clears the screens' window pointers and closes the interface archive.
bool CloseAllWindows();
// Releases every cached picture; after the windows that used them are gone.
bool FreeInterfaceSlots();
// Draws the stack from the bottom up, closing a window that asked to be closed.
void DrawAllWindows();
// The window that takes input at a screen point, or null.
TContainer* FindWindowAt(std::int32_t x, std::int32_t y);
// True when the pointer lies over the minimap frame or a window that takes input. Any thread:
// answers from the rectangles the main thread published under g_InputLock.
bool IsCursorOverInterface();
// Rectangles drawn straight onto the screen that take the pointer like windows (the frame's
// buttons); a point strictly inside one is over the interface. Kept under g_InputLock.
struct TInterfaceRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};
void SetFrameInterfaceRects(std::span<const TInterfaceRect> rects);
// The frame's window input; its result carries no meaning.
int WindowsHandleInput();

// A global that a screen keeps pointing at its window: cleared when that window is closed, and by
// CloseAllWindows, so that no screen pointer outlives its window. Main thread.
void TrackWindowPointer(TContainer** slot);
void UntrackWindowPointer(TContainer** slot);

// Screen changes a window's callback asks for (opening or closing screens, starting or ending a
// game) run after the frame's window input has returned, when no window callback is on the stack.
void DeferScreenChange(std::function<void()> change);
// Runs the changes in the order they were asked for (the frame calls it right after the window
// input; a change may ask for further ones, which run in the same call).
void RunDeferredScreenChanges();

// Publishes the rectangles that take input for IsCursorOverInterface (the window input and the
// drawing do it every frame; tests call it after building windows by hand).
void PublishInputRects();
