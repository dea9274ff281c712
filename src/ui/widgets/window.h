#pragma once
// The base of every interface element: a window with a rectangle relative to its parent, the
// state bytes input routing reads, a font and colour, and an optional picture from the shared
// interface picture cache; and the container that owns up to 100 children and routes events to
// them. Everything here runs on the main thread.
#include <cstdint>
#include <memory>

#include "platform/types.h"

namespace plat {
class Font;
class Surface;
} // namespace plat
class TUnit;
class THouse;
class TContainer;

// Window events: the code argument of HandleEvent. Code 2 is never sent.
constexpr std::uint8_t WE_LEFT_PRESS = 0;
constexpr std::uint8_t WE_LEFT_RELEASE = 1;
constexpr std::uint8_t WE_KEY = 3;
constexpr std::uint8_t WE_MOVE = 4;
constexpr std::uint8_t WE_RIGHT_PRESS = 5;
constexpr std::uint8_t WE_RIGHT_RELEASE = 6;
constexpr std::uint8_t WE_LEAVE = 7;
// Sent to every visible, enabled child before routing; true ends the routing (a drop-down that
// closes itself this way consumes the event).
constexpr std::uint8_t WE_PROBE = 8;

// Kind codes (the class tag each constructor sets).
constexpr std::uint8_t WK_WINDOW = 0;
constexpr std::uint8_t WK_BUTTON = 1;
constexpr std::uint8_t WK_EDIT_BOX = 2;
constexpr std::uint8_t WK_LIST_BOX = 3;
constexpr std::uint8_t WK_TEXT_BUTTON = 4;
constexpr std::uint8_t WK_INF_PICTURE = 5;
constexpr std::uint8_t WK_STATIC_TEXT = 6;
constexpr std::uint8_t WK_SLIDER = 7;
constexpr std::uint8_t WK_SELECTOR = 8;
constexpr std::uint8_t WK_OPTIONS = 9;
constexpr std::uint8_t WK_TOGGLE = 10;
constexpr std::uint8_t WK_GAUGE = 11;
constexpr std::uint8_t WK_CHOICE_BOX = 12;
constexpr std::uint8_t WK_TEXT_VIEW = 13;

// Picture ids: a cache slot 0..799, or one of these.
constexpr std::uint16_t PICTURE_NONE = 0xFFFF;
constexpr std::uint16_t PICTURE_PRIVATE = 0xFFFE; // loaded for the window alone, never cached
constexpr int PICTURE_CACHE_SLOTS = 800;
// Entry ids of the interface archive run below this; anything else names an entry.
constexpr std::uint16_t PICTURE_ENTRY_ID_LIMIT = 1000;

// The archive slot interface pictures are looked up in, and the archive it normally holds.
constexpr std::uint32_t INTERFACE_ARCHIVE_SLOT = 305;
extern const char* const INTERFACE_ARCHIVE_PATH;

// The default text colour of a window (0x00BBGGRR).
constexpr std::uint32_t WINDOW_DEFAULT_TEXT_COLOR = 44444;

// Which entry of the archive in the interface slot a window's picture comes from: a name, or an
// entry id below 1000. A tagged value, so that a number is never read through a name's pointer.
struct TPictureEntry {
    const char* name = nullptr;
    std::uint16_t id = 0xFFFF;

    TPictureEntry() = default;
    TPictureEntry(const char* entryName)
        : name(entryName)
    {
    }
    static TPictureEntry Id(std::uint16_t entryId)
    {
        TPictureEntry e;
        e.id = entryId;
        return e;
    }
    bool Empty() const { return name == nullptr && id >= PICTURE_ENTRY_ID_LIMIT; }
};

using TPictureRef = std::shared_ptr<plat::Surface>;

// The interface picture cache. A slot keeps a reference of its own; each window using the slot
// holds a further one, and the count byte counts those windows. Main thread only.
extern TPictureRef g_PictureCache[PICTURE_CACHE_SLOTS];
extern std::uint8_t g_PictureRefCount[PICTURE_CACHE_SLOTS];

// Loads one picture from the archive in the interface slot (null when it cannot be read).
TPictureRef LoadInterfacePicture(const TPictureEntry& entry);

// Copies the picture stretched to (x, y, w, h) on the surface, clipped to it.
void DrawPictureStretched(plat::Surface* target, const plat::Surface& picture, std::int32_t x, std::int32_t y,
                          std::int32_t w, std::int32_t h, bool keyed);
// The same for the part src of the picture (a frame of a strip); a part that does not lie wholly
// inside the picture draws nothing.
void DrawPictureStretched(plat::Surface* target, const plat::Surface& picture, const plat::Rect& src,
                          std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, bool keyed);

// True when left < x < right and top < y < bottom (rect: left, top, right, bottom).
bool PointInRect(std::int32_t x, std::int32_t y, const std::int32_t rect[4]);

class TWindow {
public:
    explicit TWindow(std::uint16_t pictureId = PICTURE_NONE, TPictureEntry entry = {});
    virtual ~TWindow();
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    virtual void SetFont(const plat::Font* font, std::uint32_t colour);
    // true: the event was consumed. x and y are relative to the parent for a child, to the window
    // itself for a top-level window.
    virtual bool HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t key);
    virtual void Draw();
    // True while a drag begun on the window goes on: the pointer's events are the window's wherever
    // the pointer is, until the button is released.
    virtual bool HoldsPointer() const { return false; }

    // The window's top-left corner on the screen (its parent's corner plus its own offset).
    std::int32_t ScreenX() const;
    std::int32_t ScreenY() const;

    const plat::Font* m_Font = nullptr;
    std::uint32_t m_TextColor = WINDOW_DEFAULT_TEXT_COLOR;
    std::uint8_t m_CanFocus = 0;
    std::uint8_t m_ReleasePicture = 0;
    TPictureRef m_Picture;
    std::uint16_t m_PictureId = PICTURE_NONE;
    std::uint16_t m_PictureWidth = 0;
    std::uint16_t m_PictureHeight = 0;
    std::uint8_t m_Visible = 1;
    std::uint8_t m_Focused = 0;
    std::uint8_t m_Enabled = 1;
    std::uint8_t m_Hotkey = 0; // lower-case character that presses the window; 0 none
    std::uint8_t m_Hover = 0;
    std::int16_t m_X = 0;
    std::int16_t m_Y = 0;
    std::int16_t m_W = 0;
    std::int16_t m_H = 0;
    std::uint32_t m_ObjectMode = 0;
    TUnit* m_Unit = nullptr;
    THouse* m_House = nullptr;
    std::uint8_t m_Kind = WK_WINDOW;
    TContainer* m_Parent = nullptr;
    std::uint8_t m_Shaded = 0;
    std::uint16_t m_CharHeight = 0;
    std::uint16_t m_CharWidth = 0;

protected:
    // Reads the font's line height and average character width into the two measures.
    void MeasureFont();
};

// A window that shows its picture, keyed, at its rectangle.
class TPictureWindow : public TWindow {
public:
    using TWindow::TWindow;
    void Draw() override;
};

using TContainerCallback = void (*)(TContainer* container);
using TContainerClickCallback = void (*)(TContainer* container, std::int32_t x, std::int32_t y);
using TContainerKeyCallback = void (*)(TContainer* container, std::uint32_t key);

class TContainer : public TWindow {
public:
    static constexpr int MAX_CHILDREN = 100;

    explicit TContainer(std::uint16_t pictureId = PICTURE_NONE, TPictureEntry entry = {});
    ~TContainer() override;

    bool HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t key) override;
    void Draw() override;
    // A child holds the pointer.
    bool HoldsPointer() const override;

    // false when 100 children are held: the child is not owned and stays the caller's.
    bool AddChildWindow(TWindow* child);
    // Adds the child, or deletes it with a logged line naming `who` when the container is full;
    // the child, or null when it was refused. Factories use it so that no refused child leaks.
    template <class T>
    T* AddOwnedChild(T* child, const char* who)
    {
        if (child != nullptr && AddChildWindow(child))
            return child;
        RefuseChild(child, who);
        return nullptr;
    }
    bool RemoveChildWindow(TWindow* child);
    bool ReplaceChild(TWindow* oldChild, TWindow* newChild);
    bool DeleteChildren();
    void MarkPicturesForRelease();
    void SetDragRect(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom);
    bool SetFocusChild(TWindow* child);

    TWindow* m_Children[MAX_CHILDREN] = {};
    std::uint8_t m_ChildCount = 0;
    std::int32_t m_DragRect[4] = {};
    std::int32_t m_DragPressX = 0;
    std::int32_t m_DragPressY = 0;
    std::int32_t m_DragWindowX = 0;
    std::int32_t m_DragWindowY = 0;
    std::uint8_t m_Dragging = 0;
    TContainer* m_WindowAbove = nullptr;
    TContainer* m_WindowBelow = nullptr;
    TWindow* m_FocusChild = nullptr;
    std::uint8_t m_Modal = 0;
    // Set from inside the window's own callbacks: the next DrawAllWindows closes the window, so
    // that no window is destroyed while one of its callbacks runs.
    std::uint8_t m_CloseMe = 0;
    TContainerCallback m_OnBeforeDraw = nullptr;
    TContainerCallback m_OnAfterDraw = nullptr;
    TContainerClickCallback m_OnClick = nullptr;
    TContainerKeyCallback m_OnKey = nullptr;
    TContainerCallback m_OnDestroy = nullptr;

private:
    static void RefuseChild(TWindow* child, const char* who);
    // Sends event 7 to every hovered child from index `from` down to 0; true when one consumed it.
    bool LeaveHoveredBelow(int from, std::int32_t x, std::int32_t y, std::uint32_t key);
    void DropFocus();
};

// Called when a game begins: the archives it misses are logged afresh.
void ForgetMissingInterfaceArchives();

// Puts a screen's own archive in the interface slot for as long as the guard lives and the
// interface archive back on every way out, early returns and failures included. An archive that
// does not open is logged with its file name, once until ForgetMissingInterfaceArchives.
class TInterfaceArchiveSwap {
public:
    // path: the archive to put in the interface slot. Opened() tells whether it opened.
    explicit TInterfaceArchiveSwap(const char* path);
    ~TInterfaceArchiveSwap();
    TInterfaceArchiveSwap(const TInterfaceArchiveSwap&) = delete;
    TInterfaceArchiveSwap& operator=(const TInterfaceArchiveSwap&) = delete;
    bool Opened() const { return m_Opened; }

private:
    bool m_Opened = false;
};

// The mouse state the routing reads, as the window library sees it. Main thread.
struct TWindowPointer {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t leftHeld = 0;     // the left button is physically down
    std::uint8_t pressOverMap = 0; // a left press that began over the map is held
};
// The pointer position the frame's window input copied under the input lock; containers read it
// for focus and drag steps.
extern TWindowPointer g_WindowPointer;
