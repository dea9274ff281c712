#include "ui/widgets/window_stack.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/archive.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "devices/cursor_state.h"
#include "devices/display.h"
#include "devices/mouse.h"
#include "platform/font.h"
#include "platform/text.h"
#include "scene/minimap.h"
#include "ui/menus.h"
#include "ui/setup_screen.h"
#include "ui/widgets/window.h"

TContainer* g_WindowBottom = nullptr;
TContainer* g_WindowTop = nullptr;
std::uint8_t g_WindowCount = 0;
std::uint8_t g_InputToGame = 1;
std::uint8_t g_CursorOverWindow = 0;
std::uint8_t g_bTextInput = 0;
std::uint8_t g_MainMenuShown = 0;

namespace {

// The screen rectangles that take input, in the order FindWindowAt tests them (x, y, w, h), as
// the main thread last published them. Read and written only under g_InputLock.
struct TInputRect {
    std::int32_t x, y, w, h;
};
std::vector<TInputRect> g_InputRects;
// Under g_InputLock.
std::vector<TInterfaceRect> g_FrameRects;

// Main thread only.
std::vector<std::function<void()>> g_DeferredChanges;
// Main thread only.
std::deque<std::uint32_t> g_PendingKeys;
int g_UnclaimedEscapes = 0;
constexpr std::uint32_t kKeyEscape = 27;

// Global window pointers of the screens. Main thread only.
std::vector<TContainer**>& TrackedPointers()
{
    static std::vector<TContainer**> slots{&g_MainMenuWindow, &g_InGameMenuWindow, &g_PanelWindow, &g_PauseWindow};
    return slots;
}

void ForgetWindow(TContainer* window)
{
    // The mouse thread tests the front menu's pointer, so the pointers change under its lock.
    std::lock_guard lock(g_InputLock);
    for (TContainer** slot : TrackedPointers())
        if (window == nullptr || *slot == window)
            *slot = nullptr;
}

bool TakesInput(const TContainer* w)
{
    return w != nullptr && w->m_Visible != 0 && w->m_Enabled != 0;
}

bool Inside(std::int32_t px, std::int32_t py, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    return x <= px && px < x + w && y <= py && py < y + h;
}

// Walks the windows FindWindowAt would test, in its order, until visit returns true.
template <class Visit>
TContainer* WalkInputWindows(Visit visit)
{
    TContainer* top = g_WindowTop;
    if (TakesInput(top) && top->m_FocusChild != nullptr) {
        const TWindow& c = *top->m_FocusChild;
        if (visit(top, top->m_X + c.m_X, top->m_Y + c.m_Y, c.m_W, c.m_H))
            return top;
    }
    for (TContainer* w = top; w != nullptr; w = w->m_WindowBelow) {
        if (TakesInput(w) && visit(w, w->m_X, w->m_Y, w->m_W, w->m_H))
            return w;
        if (top->m_Modal != 0)
            break;
    }
    return nullptr;
}

void Unlink(TContainer* window)
{
    if (window->m_WindowAbove == nullptr) {
        g_WindowTop = window->m_WindowBelow;
        if (g_WindowTop != nullptr) {
            g_WindowTop->m_WindowAbove = nullptr;
            g_WindowTop->m_Focused = 1;
        } else {
            g_WindowBottom = nullptr;
        }
    } else if (window->m_WindowBelow == nullptr) {
        g_WindowBottom = window->m_WindowAbove;
        g_WindowBottom->m_WindowBelow = nullptr;
    } else {
        window->m_WindowAbove->m_WindowBelow = window->m_WindowBelow;
        window->m_WindowBelow->m_WindowAbove = window->m_WindowAbove;
    }
    window->m_WindowAbove = nullptr;
    window->m_WindowBelow = nullptr;
}

void LinkOnTop(TContainer* window)
{
    if (g_WindowTop == nullptr) {
        g_WindowBottom = window;
    } else {
        g_WindowTop->m_Focused = 0;
        g_WindowTop->m_WindowAbove = window;
        window->m_WindowBelow = g_WindowTop;
    }
    g_WindowTop = window;
    window->m_WindowAbove = nullptr;
    window->m_Focused = 1;
}

void RaiseToTop(TContainer* window)
{
    if (window == g_WindowTop)
        return;
    Unlink(window);
    LinkOnTop(window);
}

// The event of the frame's mouse state, taken and its flag cleared in one step under the lock, so
// that a record the mouse thread adds in between is never lost.
enum class TMouseEvent { None, LeftPress, RightPress, RightRelease, LeftRelease, Move, LeftClick, RightClick };

// Set while a left press that began over the map is held: its release is the map's, even when the
// pointer ends over a window, or the map would never end its drag.
bool g_MapOwnsLeftRelease = false;

TMouseEvent TakeMouseEvent(bool overWindow)
{
    std::lock_guard lock(g_InputLock);
    // A quick click (its press and release both came before this frame) is the window's press and
    // release at once; one whose press began over the map is the map's.
    if (overWindow && g_bLQuickClick != 0 && g_bLQuickClickOnMap == 0) {
        TakeLeftPress();
        g_bLButtonUp = 0;
        return TMouseEvent::LeftClick;
    }
    if (overWindow && g_bRQuickClick != 0) {
        TakeRightPress();
        g_bRButtonUp = 0;
        return TMouseEvent::RightClick;
    }
    if (g_bLButtonDown != 0 && overWindow) {
        TakeLeftPress();
        return TMouseEvent::LeftPress;
    }
    if (g_bRButtonDown != 0 && overWindow) {
        TakeRightPress();
        return TMouseEvent::RightPress;
    }
    if (g_bRButtonUp != 0)
        return overWindow ? (g_bRButtonUp = 0, TMouseEvent::RightRelease) : TMouseEvent::None;
    if (g_bLButtonUp != 0) {
        if (g_MapOwnsLeftRelease) {
            g_MapOwnsLeftRelease = false;
            return TMouseEvent::None;
        }
        if (g_bLQuickClick != 0)
            return TMouseEvent::None;
        return overWindow ? (g_bLButtonUp = 0, TMouseEvent::LeftRelease) : TMouseEvent::None;
    }
    if (!overWindow)
        return TMouseEvent::None;
    g_bMouseMoved = 0;
    return TMouseEvent::Move;
}

TContainer* KeyReceiver()
{
    for (TContainer* w = g_WindowTop; w != nullptr; w = w->m_WindowBelow) {
        if (TakesInput(w))
            return w;
        if (g_WindowTop->m_Modal != 0)
            break;
    }
    return nullptr;
}

// A window whose edit box has the focus takes every key, used or not: none falls through to the
// hot keys of the windows below while a person types.
bool HoldsKeyboard(const TContainer* w)
{
    const TWindow* focus = w->m_FocusChild;
    return focus != nullptr && focus->m_Kind == WK_EDIT_BOX && focus->m_Focused != 0;
}

bool InStack(const TContainer* window)
{
    for (const TContainer* w = g_WindowTop; w != nullptr; w = w->m_WindowBelow)
        if (w == window)
            return true;
    return false;
}

// Offers the key to the windows from the top down, not past a modal top window, until one takes
// it. The candidates are gathered first: a handler may close other windows.
bool OfferKey(std::uint32_t key)
{
    std::vector<TContainer*> candidates;
    for (TContainer* w = g_WindowTop; w != nullptr; w = w->m_WindowBelow) {
        if (TakesInput(w))
            candidates.push_back(w);
        if (g_WindowTop->m_Modal != 0)
            break;
    }
    for (TContainer* w : candidates) {
        if (!InStack(w) || !TakesInput(w))
            continue;
        if (w->HandleEvent(WE_KEY, 0, 0, key) || HoldsKeyboard(w))
            return true;
        if (w->m_Modal != 0)
            return false;
    }
    return false;
}

// Delivers the queued keys in order; false when none could be (no window takes keys), the queue
// then waits, except its Escapes, which are the game's.
bool DeliverPendingKeys()
{
    if (KeyReceiver() == nullptr) {
        const auto escapes = std::erase(g_PendingKeys, kKeyEscape);
        g_UnclaimedEscapes += static_cast<int>(escapes);
        return false;
    }
    // Bounded by the queue's length: a handler that opens a window empties the queue.
    for (std::size_t round = 0; round < MAX_PENDING_KEYS && !g_PendingKeys.empty(); ++round) {
        const std::uint32_t key = g_PendingKeys.front();
        g_PendingKeys.pop_front();
        if (!OfferKey(key) && key == kKeyEscape)
            ++g_UnclaimedEscapes;
    }
    return true;
}

} // namespace

void QueueWindowKey(std::uint32_t key)
{
    // A full queue drops what comes after: nobody types 64 characters within one frame.
    if (g_PendingKeys.size() < MAX_PENDING_KEYS)
        g_PendingKeys.push_back(key);
}

const std::deque<std::uint32_t>& PendingWindowKeys()
{
    return g_PendingKeys;
}

void ClearWindowKeys()
{
    g_PendingKeys.clear();
    g_UnclaimedEscapes = 0;
}

bool TakeUnclaimedEscape()
{
    if (g_UnclaimedEscapes == 0)
        return false;
    --g_UnclaimedEscapes;
    return true;
}

void DeferScreenChange(std::function<void()> change)
{
    if (change)
        g_DeferredChanges.push_back(std::move(change));
}

void RunDeferredScreenChanges()
{
    // Bounded: a change that keeps asking for itself cannot hang the frame.
    for (int round = 0; round < 64 && !g_DeferredChanges.empty(); ++round) {
        std::vector<std::function<void()>> changes;
        changes.swap(g_DeferredChanges);
        for (auto& change : changes)
            change();
    }
}

void TrackWindowPointer(TContainer** slot)
{
    auto& slots = TrackedPointers();
    if (slot != nullptr && std::find(slots.begin(), slots.end(), slot) == slots.end())
        slots.push_back(slot);
}

void UntrackWindowPointer(TContainer** slot)
{
    auto& slots = TrackedPointers();
    slots.erase(std::remove(slots.begin(), slots.end(), slot), slots.end());
}

bool InitWindows()
{
    // Windows still open from before are closed, never dropped from the list: dropped, nothing
    // would free them and the screen pointers to them would dangle.
    if (g_WindowTop != nullptr)
        CloseAllWindows();
    for (int i = 0; i < PICTURE_CACHE_SLOTS; ++i) {
        g_PictureCache[i].reset();
        g_PictureRefCount[i] = 0;
    }
    g_WindowTop = g_WindowBottom = nullptr;
    g_WindowCount = 0;
    g_bTextInput = 0;
    PublishInputRects();
    CloseLes(INTERFACE_ARCHIVE_SLOT);
    if (!Load_LesHeader(INTERFACE_ARCHIVE_SLOT, INTERFACE_ARCHIVE_PATH)) {
        ReportError("InitWindows: the interface archive Data\\Interface\\Interface.les does not open");
        return false;
    }
    return true;
}

TContainer* PushWindow(TContainer* window)
{
    if (window == nullptr || g_WindowCount >= MAX_OPEN_WINDOWS)
        return nullptr;
    g_PendingKeys.clear();
    LinkOnTop(window);
    ++g_WindowCount;
    return window;
}

TContainer* OpenWindow(std::uint16_t pictureId, const TPictureEntry& entry)
{
    if (g_WindowCount >= MAX_OPEN_WINDOWS)
        return nullptr;
    return PushWindow(new TContainer(pictureId, entry));
}

void CloseWindow(TContainer* window)
{
    if (window == nullptr)
        return;
    ForgetWindow(window);
    if (g_WindowCount > 0)
        --g_WindowCount;
    Unlink(window);
    delete window;
}

bool CloseAllWindows()
{
    ForgetWindow(nullptr);
    TContainer* w = g_WindowTop;
    g_WindowTop = g_WindowBottom = nullptr;
    g_WindowCount = 0;
    while (w != nullptr) {
        TContainer* below = w->m_WindowBelow;
        delete w;
        w = below;
    }
    ClearPanelIcons();
    PublishInputRects();
    CloseLes(INTERFACE_ARCHIVE_SLOT);
    return true;
}

bool FreeInterfaceSlots()
{
    for (int i = 0; i < PICTURE_CACHE_SLOTS; ++i) {
        g_PictureCache[i].reset();
        g_PictureRefCount[i] = 0;
    }
    return true;
}

void DrawAllWindows()
{
    int visited = 0;
    for (TContainer* w = g_WindowBottom; w != nullptr; w = w->m_WindowAbove) {
        ++visited;
        if (w->m_CloseMe != 0) {
            // The windows above miss this one frame; the walk would otherwise go on from a freed
            // window's link.
            CloseWindow(w);
            break;
        }
        w->Draw();
    }
    if (g_MainMenuShown != 0 && visited == 1 && g_pDDSBack != nullptr) {
        const plat::Font* font = g_TextFont;
        const std::uint32_t colour = g_TextColor;
        SetSurfaceTextFont(g_hFont3, 0x99F7FF);
        // At 920 unless the font is too wide for the rest of the screen: then it ends at the edge.
        constexpr std::u16string_view caption = u"Dorvane v 1.3";
        const int width = g_hFont3 != nullptr ? g_hFont3->TextWidth(caption) : 0;
        const int x = std::min(920, static_cast<int>(g_pDDSBack->Width()) - width - 8);
        DrawTextWithBackground(g_pDDSBack, x, 20, caption, true);
        g_TextFont = font;
        g_TextColor = colour;
    }
    PublishInputRects();
}

TContainer* FindWindowAt(std::int32_t x, std::int32_t y)
{
    return WalkInputWindows([&](TContainer*, std::int32_t wx, std::int32_t wy, std::int32_t ww, std::int32_t wh) {
        return Inside(x, y, wx, wy, ww, wh);
    });
}

void PublishInputRects()
{
    std::vector<TInputRect> rects;
    WalkInputWindows([&](TContainer*, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
        rects.push_back({x, y, w, h});
        return false;
    });
    std::lock_guard lock(g_InputLock);
    g_InputRects.swap(rects);
}

bool IsCursorOverInterface()
{
    std::lock_guard lock(g_InputLock);
    const std::int32_t x = g_MouseX;
    const std::int32_t y = g_MouseY;
    if (g_bMiniMapShown != 0 && g_MiniMapLeft < x && x < g_ScreenWidth - 12 && g_MiniMapTop - 44 < y &&
        y < g_ScreenHeight - 12)
        return true;
    if (std::any_of(g_FrameRects.begin(), g_FrameRects.end(), [&](const TInterfaceRect& r) {
            return r.left < x && x < r.right && r.top < y && y < r.bottom;
        }))
        return true;
    return std::any_of(g_InputRects.begin(), g_InputRects.end(),
                       [&](const TInputRect& r) { return Inside(x, y, r.x, r.y, r.w, r.h); });
}

void SetFrameInterfaceRects(std::span<const TInterfaceRect> rects)
{
    std::lock_guard lock(g_InputLock);
    g_FrameRects.assign(rects.begin(), rects.end());
}

int WindowsHandleInput()
{
    bool mapHolds = false;
    {
        std::lock_guard lock(g_InputLock);
        g_WindowPointer.x = g_MouseX;
        g_WindowPointer.y = g_MouseY;
        g_WindowPointer.leftHeld = g_bLButtonHeld;
        g_WindowPointer.pressOverMap = g_bLPressOnMap;
        g_InputToGame = 1;
        mapHolds = g_bMapDragging != 0 || g_bLPressOnMap != 0;
        if (mapHolds)
            g_MapOwnsLeftRelease = true;
    }
    const std::int32_t x = g_WindowPointer.x;
    const std::int32_t y = g_WindowPointer.y;
    // A left press the map took belongs to the map until its release.
    if (mapHolds)
        return 0;
    TContainer* w = FindWindowAt(x, y);
    // A drag begun in a window (a slider's knob) keeps the pointer when it leaves the window.
    for (TContainer* holder = g_WindowTop; holder != nullptr; holder = holder->m_WindowBelow)
        if (TakesInput(holder) && holder->HoldsPointer()) {
            w = holder;
            break;
        }
    g_CursorOverWindow = w != nullptr ? 1 : 0;

    if (!g_PendingKeys.empty() && DeliverPendingKeys()) {
        PublishInputRects();
        return 0;
    }
    bool consumed = false;
    const TMouseEvent event = TakeMouseEvent(w != nullptr);
    switch (event) {
    case TMouseEvent::LeftPress:
        RaiseToTop(w);
        consumed = w->HandleEvent(WE_LEFT_PRESS, x - w->m_X, y - w->m_Y, 0);
        break;
    case TMouseEvent::RightPress:
        RaiseToTop(w);
        consumed = w->HandleEvent(WE_RIGHT_PRESS, x - w->m_X, y - w->m_Y, 0);
        break;
    case TMouseEvent::LeftClick:
    case TMouseEvent::RightClick: {
        // A window that closes itself on the press only asks to; it lives until the next drawing.
        const bool leftButton = event == TMouseEvent::LeftClick;
        RaiseToTop(w);
        consumed = w->HandleEvent(leftButton ? WE_LEFT_PRESS : WE_RIGHT_PRESS, x - w->m_X, y - w->m_Y, 0);
        consumed = w->HandleEvent(leftButton ? WE_LEFT_RELEASE : WE_RIGHT_RELEASE, x - w->m_X, y - w->m_Y, 0) ||
                   consumed;
        break;
    }
    case TMouseEvent::RightRelease:
        consumed = w->HandleEvent(WE_RIGHT_RELEASE, x - w->m_X, y - w->m_Y, 0);
        break;
    case TMouseEvent::LeftRelease:
        consumed = w->HandleEvent(WE_LEFT_RELEASE, x - w->m_X, y - w->m_Y, 0);
        break;
    case TMouseEvent::Move:
        w->HandleEvent(WE_MOVE, x - w->m_X, y - w->m_Y, 0);
        break;
    case TMouseEvent::None:
        break;
    }
    if (consumed)
        g_InputToGame = 0;
    PublishInputRects();
    return 0;
}
