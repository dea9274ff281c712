/*
 * Builds interface windows as a tree: a container owns its children, draws them and routes input
 * events among them, handling itself what no child takes. Pictures are read from the archive in
 * the interface slot and shared through a cache indexed by picture id, with count bytes that let
 * the last window using a slot empty it. Child positions are relative to the parent, so routing
 * compares points with child offsets directly, while screen positions are summed up the parent
 * chain. Handlers may change the child list in the middle of routing. The archive guard changes
 * what the slot holds, so pictures meant to come from its archive must be loaded while it lives.
 */
#include "ui/widgets/window.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "devices/display.h"
#include "devices/image_files.h"
#include "platform/draw.h"
#include "platform/font.h"
#include "platform/surface.h"

const char* const INTERFACE_ARCHIVE_PATH = "Data\\Interface\\Interface.les";

TPictureRef g_PictureCache[PICTURE_CACHE_SLOTS];
std::uint8_t g_PictureRefCount[PICTURE_CACHE_SLOTS];
TWindowPointer g_WindowPointer;

TPictureRef LoadInterfacePicture(const TPictureEntry& entry)
{
    if (entry.Empty())
        return {};
    // A name takes precedence over an id. The lookup gets a null name with an id, or 0xFFFF as the
    // id with a name, so only one of the two selects the entry.
    const bool byId = entry.name == nullptr;
    std::uint32_t size = 0;
    std::uint8_t* buffer = LoadLesEntry(INTERFACE_ARCHIVE_SLOT, byId ? nullptr : entry.name, byId ? entry.id : 0xFFFF, &size);
    if (buffer == nullptr)
        return {};
    plat::Surface* surface = CreateSurfaceFromBmpMemory({buffer, size});
    FreeLesEntry(buffer);
    // The deleter hands the surface back through ReleaseSurface once the last reference goes. A
    // null surface gives a reference that tests false, which is how callers notice a failed load.
    return TPictureRef(surface, [](plat::Surface* s) { plat::ReleaseSurface(s); });
}

void DrawPictureStretched(plat::Surface* target, const plat::Surface& picture, std::int32_t x, std::int32_t y,
                          std::int32_t w, std::int32_t h, bool keyed)
{
    DrawPictureStretched(target, picture, picture.Bounds(), x, y, w, h, keyed);
}

void DrawPictureStretched(plat::Surface* target, const plat::Surface& picture, const plat::Rect& part,
                          std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, bool keyed)
{
    if (target == nullptr || w <= 0 || h <= 0 || !plat::RectInside(part, picture.Width(), picture.Height()))
        return;
    // The visible edges are worked out in 64 bits, so x + w cannot overflow for a rectangle far
    // off the screen.
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(static_cast<std::int64_t>(x) + w, target->Width());
    const std::int64_t bottom = std::min<std::int64_t>(static_cast<std::int64_t>(y) + h, target->Height());
    if (left >= right || top >= bottom)
        return;
    // The share of the part that lands on the visible part of the rectangle, in proportion.
    const auto srcAt = [](std::int64_t d, std::int64_t origin, std::int64_t span, int partStart, int partSize) {
        // Maps a target coordinate back into the picture. A part 100 wide drawn at x = -50 with w
        // = 200 is visible from 0 to 150, which gives source columns 50 * 100 / 200 = 25 to 200 *
        // 100 / 200 = 100.
        return partStart + static_cast<int>((d - origin) * partSize / span);
    };
    plat::Rect src{srcAt(left, x, w, part.left, part.Width()), srcAt(top, y, h, part.top, part.Height()),
                   srcAt(right, x, w, part.left, part.Width()), srcAt(bottom, y, h, part.top, part.Height())};
    // Under strong enlargement both ends can round to the same source pixel: a part 2 wide
    // stretched to 100, of which only pixels 10 to 20 show, gives 0 and 0. One source pixel is
    // kept so the rectangle is not empty.
    src.right = std::max(src.right, src.left + 1);
    src.bottom = std::max(src.bottom, src.top + 1);
    const plat::Rect dst{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)};
    // Equal sizes need no scaling, so the plain copy is enough.
    if (dst.right - dst.left == src.right - src.left && dst.bottom - dst.top == src.bottom - src.top)
        target->BltFast(dst.left, dst.top, picture, &src, keyed);
    else
        target->Blt(&dst, picture, &src, keyed);
}

bool PointInRect(std::int32_t x, std::int32_t y, const std::int32_t rect[4])
{
    return rect[0] < x && x < rect[2] && rect[1] < y && y < rect[3];
}

// ---- TWindow ------------------------------------------------------------------------------------------

TWindow::TWindow(std::uint16_t pictureId, TPictureEntry entry)
    : m_Font(g_hFont0)
{
    MeasureFont();
    // A private picture bypasses the cache and goes when its last reference does. An id that is
    // neither private nor a cache slot, such as PICTURE_NONE, loads nothing.
    if (pictureId == PICTURE_PRIVATE) {
        m_Picture = LoadInterfacePicture(entry);
    } else if (pictureId < PICTURE_CACHE_SLOTS) {
        // The entry counts only while the slot is empty; a later window with the same id gets the
        // cached picture whatever entry it names. A failed load leaves the slot empty, so the next
        // window tries again.
        if (!g_PictureCache[pictureId])
            g_PictureCache[pictureId] = LoadInterfacePicture(entry);
        m_Picture = g_PictureCache[pictureId];
        if (m_Picture)
            ++g_PictureRefCount[pictureId];
    }
    if (!m_Picture)
        return;
    // The id is recorded only with a loaded picture. Otherwise it stays PICTURE_NONE and the
    // destructor does not take back a count that was never added.
    m_PictureId = pictureId;
    m_PictureWidth = static_cast<std::uint16_t>(m_Picture->Width());
    m_PictureHeight = static_cast<std::uint16_t>(m_Picture->Height());
}

TWindow::~TWindow()
{
    m_Picture.reset();
    // PICTURE_NONE and PICTURE_PRIVATE both lie above the cache range, so such windows touch no
    // slot.
    if (m_PictureId >= PICTURE_CACHE_SLOTS)
        return;
    // The counts can be zeroed while windows still live (FreeInterfaceSlots does so). Going below
    // 0 would wrap the byte to 255.
    if (g_PictureRefCount[m_PictureId] > 0)
        --g_PictureRefCount[m_PictureId];
    // Without the release mark the slot keeps its picture after its last window, and the next
    // window with that id needs no load. The mark of the window that brings the count to 0
    // decides.
    if (m_ReleasePicture != 0 && g_PictureRefCount[m_PictureId] == 0)
        g_PictureCache[m_PictureId].reset();
}

void TWindow::MeasureFont()
{
    // Measured against the drawing surface as text is drawn there; without one the measures stay.
    if (g_pDDSBack == nullptr || m_Font == nullptr)
        return;
    const plat::FontMetrics& metrics = m_Font->Metrics();
    m_CharHeight = static_cast<std::uint16_t>(metrics.height);
    m_CharWidth = static_cast<std::uint16_t>(metrics.averageCharWidth + 1);
}

void TWindow::SetFont(const plat::Font* font, std::uint32_t colour)
{
    // A null font is stored too, but the character measures then keep their old values.
    m_Font = font;
    m_TextColor = colour;
    MeasureFont();
}

bool TWindow::HandleEvent(std::uint8_t, std::int32_t, std::int32_t, std::uint32_t)
{
    // The base consumes nothing, so a plain window never ends its container's routing on a probe
    // or leave event.
    return false;
}

void TWindow::Draw() {}

std::int32_t TWindow::ScreenX() const
{
    // Recurses up to the top-level window: a child at 5 in a container at 20 in a window at 100 is
    // at 125.
    return m_Parent ? m_Parent->ScreenX() + m_X : m_X;
}

std::int32_t TWindow::ScreenY() const
{
    return m_Parent ? m_Parent->ScreenY() + m_Y : m_Y;
}

void TPictureWindow::Draw()
{
    if (!m_Picture || g_pDDSBack == nullptr)
        return;
    // Only the position is passed on; m_W and m_H play no part in this drawing.
    BltSurfaceClipped(g_pDDSBack, m_Picture.get(), g_pDDSBack->Width(), g_pDDSBack->Height(), nullptr, ScreenX(),
                      ScreenY(), true);
}

// ---- TContainer ---------------------------------------------------------------------------------------

namespace {

// Inclusive on all four sides: a child's edge pixels belong to it.
bool InsideChild(const TWindow& child, std::int32_t x, std::int32_t y)
{
    // A child at 10 with width 20 takes x from 10 to 30. A neighbour starting at 30 shares that
    // column, and the hit scan gives it to the child with the higher index.
    return child.m_X <= x && x <= child.m_X + child.m_W && child.m_Y <= y && y <= child.m_Y + child.m_H;
}

bool Takes(const TWindow* child)
{
    return child != nullptr && child->m_Visible != 0 && child->m_Enabled != 0;
}

std::uint32_t LowerCase(std::uint32_t key)
{
    // Only A to Z are folded, so 'K' (75) becomes 'k' (107) and can match m_Hotkey, which holds
    // lower-case characters.
    return key >= 'A' && key <= 'Z' ? key + ('a' - 'A') : key;
}

} // namespace

TContainer::TContainer(std::uint16_t pictureId, TPictureEntry entry)
    : TWindow(pictureId, entry)
{
    // Without a picture both sizes are 0 until the creator sets them.
    m_W = static_cast<std::int16_t>(m_PictureWidth);
    m_H = static_cast<std::int16_t>(m_PictureHeight);
    m_Focused = 1;
}

TContainer::~TContainer()
{
    // Runs before the children are deleted, so the callback can still read them.
    if (m_OnDestroy)
        m_OnDestroy(this);
    for (int i = 0; i < m_ChildCount; ++i) {
        delete m_Children[i];
        m_Children[i] = nullptr;
    }
    m_ChildCount = 0;
    m_FocusChild = nullptr;
}

void TContainer::RefuseChild(TWindow* child, const char* who)
{
    // AddOwnedChild sends a null child here as well; nothing was refused then, so nothing is
    // logged.
    if (child == nullptr)
        return;
    ReportError(std::string(who ? who : "AddChildWindow") + ": the window holds 100 children; one more is refused");
    delete child;
}

bool TContainer::AddChildWindow(TWindow* child)
{
    if (child == nullptr || m_ChildCount >= MAX_CHILDREN)
        return false;
    child->m_Parent = this;
    m_Children[m_ChildCount++] = child;
    // While a press that began over the map is held, the new child gets neither hover nor focus.
    if (g_WindowPointer.pressOverMap != 0)
        return true;
    // Brings the screen pointer into this container's coordinates: a pointer at 130 with the
    // container at 100 gives 30. The test below reads the child's rectangle, so position and size
    // must be set before the child is added.
    const std::int32_t px = g_WindowPointer.x - ScreenX();
    const std::int32_t py = g_WindowPointer.y - ScreenY();
    if (!InsideChild(*child, px, py))
        return true;
    // The child appeared under the pointer, so its hovered siblings are told to leave before it
    // takes the hover.
    for (int i = m_ChildCount - 1; i >= 0; --i) {
        TWindow* other = m_Children[i];
        if (other->m_Hover != 0) {
            other->HandleEvent(WE_LEAVE, 0, 0, 0);
            other->m_Hover = 0;
        }
    }
    child->m_Hover = 1;
    if (child->m_CanFocus != 0) {
        if (m_FocusChild != nullptr) {
            // The flag is cleared before the event, so the old child's handler already sees itself
            // unfocused.
            m_FocusChild->m_Focused = 0;
            m_FocusChild->HandleEvent(WE_LEAVE, 0, 0, 0);
        }
        m_FocusChild = child;
        child->m_Focused = 1;
        child->HandleEvent(WE_MOVE, px, py, 0);
    }
    return true;
}

bool TContainer::RemoveChildWindow(TWindow* child)
{
    if (child == nullptr)
        return false;
    for (int i = 0; i < m_ChildCount; ++i) {
        if (m_Children[i] != child)
            continue;
        // Ownership goes back to the caller; nothing is deleted. Later children move down one
        // place and keep their drawing and hit order: removing B from A, B, C leaves A, C.
        std::copy(m_Children + i + 1, m_Children + m_ChildCount, m_Children + i);
        m_Children[--m_ChildCount] = nullptr;
        if (m_FocusChild == child)
            m_FocusChild = nullptr;
        return true;
    }
    return false;
}

bool TContainer::ReplaceChild(TWindow* oldChild, TWindow* newChild)
{
    if (oldChild == nullptr)
        return false;
    for (int i = 0; i < m_ChildCount; ++i) {
        if (m_Children[i] != oldChild)
            continue;
        // The new child takes the same index and so the same place in drawing and hit order. The
        // old one is not deleted, and its focus is not passed on.
        m_Children[i] = newChild;
        if (newChild != nullptr)
            newChild->m_Parent = this;
        if (m_FocusChild == oldChild)
            m_FocusChild = nullptr;
        if (newChild == nullptr) {
            // A slot may not stay empty: the routing walks every index below the count.
            std::copy(m_Children + i + 1, m_Children + m_ChildCount, m_Children + i);
            m_Children[--m_ChildCount] = nullptr;
        }
        return true;
    }
    return false;
}

bool TContainer::DeleteChildren()
{
    // Unlike destruction, this does not call m_OnDestroy, and the container can be filled again.
    for (int i = 0; i < m_ChildCount; ++i) {
        delete m_Children[i];
        m_Children[i] = nullptr;
    }
    m_ChildCount = 0;
    m_FocusChild = nullptr;
    return true;
}

void TContainer::MarkPicturesForRelease()
{
    // Only sets marks; the cache slots are emptied later by the window destructors. Of the tree
    // below, just the direct children are marked.
    m_ReleasePicture = 1;
    for (int i = 0; i < m_ChildCount; ++i)
        m_Children[i]->m_ReleasePicture = 1;
}

void TContainer::SetDragRect(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom)
{
    // The edges are relative to this container and tested exclusively, so the initial all-zero
    // rectangle contains no point and the window cannot be dragged.
    m_DragRect[0] = left;
    m_DragRect[1] = top;
    m_DragRect[2] = right;
    m_DragRect[3] = bottom;
}

bool TContainer::SetFocusChild(TWindow* child)
{
    if (m_FocusChild != nullptr) {
        m_FocusChild->m_Focused = 0;
        m_FocusChild->HandleEvent(WE_LEAVE, 0, 0, 0);
    }
    m_FocusChild = child;
    if (child == nullptr)
        return false;
    child->m_Focused = 1;
    // The result is the child's answer to the move event, so false does not mean that the focus
    // was refused.
    return child->HandleEvent(WE_MOVE, g_WindowPointer.x - ScreenX(), g_WindowPointer.y - ScreenY(), 0);
}

void TContainer::DropFocus()
{
    if (m_FocusChild == nullptr)
        return;
    // Unlike SetFocusChild, this sends the child no leave event.
    m_FocusChild->m_Focused = 0;
    m_FocusChild = nullptr;
}

bool TContainer::LeaveHoveredBelow(int from, std::int32_t x, std::int32_t y, std::uint32_t key)
{
    for (int i = from; i >= 0; --i) {
        TWindow* child = m_Children[i];
        if (child->m_Hover == 0)
            continue;
        // A child that consumes the event ends the walk with its hover flag still set, so it can
        // be told to leave again on a later event.
        if (child->HandleEvent(WE_LEAVE, x, y, key))
            return true;
        child->m_Hover = 0;
    }
    return false;
}

bool TContainer::HoldsPointer() const
{
    // A nested container answers for its own children, so a drag deep in the tree is found from
    // the top-level window.
    for (int i = 0; i < m_ChildCount; ++i)
        if (Takes(m_Children[i]) && m_Children[i]->HoldsPointer())
            return true;
    return false;
}

// Routes in stages, and the first to take the event ends it: a child holding the pointer, the
// focus child under the pointer, the probe, the hit or hot-key scan, then the container itself.
// Children get x and y unchanged, still relative to this container.
bool TContainer::HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t key)
{
    // A child in the middle of a drag takes the pointer's events wherever the pointer is.
    if (code != WE_KEY)
        for (int i = m_ChildCount - 1; i >= 0; --i)
            if (i < m_ChildCount && Takes(m_Children[i]) && m_Children[i]->HoldsPointer())
                return m_Children[i]->HandleEvent(code, x, y, key);
    // The focus child first: an open drop-down reaching past its siblings keeps the pointer.
    if (Takes(m_FocusChild) && InsideChild(*m_FocusChild, x, y)) {
        // The scan that normally sets the hover flag is skipped on this path, so it is set here.
        m_FocusChild->m_Hover = 1;
        return m_FocusChild->HandleEvent(code, x, y, key);
    }
    // A callback may delete children or add new ones; each pass re-reads the count and never
    // reads past it.
    for (int i = m_ChildCount - 1; i >= 0; --i) {
        if (i < m_ChildCount && Takes(m_Children[i]) && m_Children[i]->HandleEvent(WE_PROBE, x, y, key))
            return true;
    }
    int hit = -1;
    // Runs from the last child down, since later children are drawn over earlier ones. Hovered
    // children met before the hit are told to leave on the way.
    for (int i = m_ChildCount - 1; i >= 0; --i) {
        if (i >= m_ChildCount)
            continue;
        TWindow* child = m_Children[i];
        if (!Takes(child))
            continue;
        if (code == WE_KEY) {
            // The edit box gets the key as typed, with its case; a hot key is sent in lower case.
            if (child->m_Kind == WK_EDIT_BOX && child->m_Focused != 0)
                return child->HandleEvent(WE_KEY, 0, 0, key);
            const std::uint32_t lower = LowerCase(key);
            if (child->m_Hotkey != 0 && child->m_Hotkey == lower)
                return child->HandleEvent(WE_KEY, 0, 0, lower);
            continue;
        }
        if (InsideChild(*child, x, y)) {
            hit = i;
            break;
        }
        if (child->m_Hover != 0) {
            if (child->HandleEvent(WE_LEAVE, x, y, key))
                return true;
            child->m_Hover = 0;
        }
    }
    if (hit >= 0 && hit < m_ChildCount) {
        TWindow* child = m_Children[hit];
        child->m_Hover = 1;
        // The scan stopped at the hit, so children below it may still be hovered. If one consumes
        // the leave event, the hit child does not get the original event.
        if (LeaveHoveredBelow(hit - 1, x, y, key))
            return true;
        // Only a left press moves the focus here. The new focus child gets a move event with the
        // current pointer first, then the press itself.
        if (code == WE_LEFT_PRESS && child->m_CanFocus != 0 && m_FocusChild != child) {
            if (m_FocusChild != nullptr) {
                m_FocusChild->m_Focused = 0;
                m_FocusChild->HandleEvent(WE_LEAVE, 0, 0, 0);
            }
            m_FocusChild = child;
            child->m_Focused = 1;
            child->HandleEvent(WE_MOVE, g_WindowPointer.x - ScreenX(), g_WindowPointer.y - ScreenY(), 0);
        }
        return child->HandleEvent(code, x, y, key);
    }
    // Reached when no child was hit, or when no child claimed the key.
    switch (code) {
    case WE_LEFT_PRESS:
        if (m_DragRect[0] < x && x < m_DragRect[2] && m_DragRect[1] < y && y < m_DragRect[3]) {
            // Records where the press fell and where the window stood; the move case works out the
            // new position from both.
            m_Dragging = 1;
            m_DragPressX = x;
            m_DragPressY = y;
            m_DragWindowX = m_X;
            m_DragWindowY = m_Y;
        }
        DropFocus();
        if (m_OnClick)
            m_OnClick(this, x, y);
        return false;
    case WE_LEFT_RELEASE:
        DropFocus();
        return false;
    case WE_KEY:
        // A window with a key handler of its own takes every key it is sent.
        if (!m_OnKey)
            return false;
        m_OnKey(this, key);
        return true;
    case WE_MOVE:
        if (m_Dragging == 0)
            return false;
        // The release case does not clear m_Dragging, so the drag ends at the first move that
        // finds the button up.
        if (g_WindowPointer.leftHeld == 0) {
            m_Dragging = 0;
            return false;
        }
        {
            const std::int32_t screenW = g_pDDSBack ? g_pDDSBack->Width() : 1024;
            const std::int32_t screenH = g_pDDSBack ? g_pDDSBack->Height() : 768;
            std::int32_t nx = m_DragWindowX - m_DragPressX + x;
            std::int32_t ny = m_DragWindowY - m_DragPressY + y;
            // A window 200 wide on a 1024 wide screen stops at 1024 - 200 - 1 = 823.
            if (nx + m_W >= screenW)
                nx = screenW - m_W - 1;
            if (ny + m_H >= screenH)
                ny = screenH - m_H - 1;
            // Applied after the right and bottom limits, so a window larger than the screen still
            // keeps its top left corner at 1.
            ny = std::max(ny, 1);
            nx = std::max(nx, 1);
            m_X = static_cast<std::int16_t>(nx);
            m_Y = static_cast<std::int16_t>(ny);
            // x is relative to the window, so the base must move with it. Window at 200, press at
            // 10: a pointer 5 further on gives 200 - 10 + 15 = 205. With the pointer at rest x is
            // then 10 again, and 205 - 10 + 10 stays 205.
            m_DragWindowX = nx;
            m_DragWindowY = ny;
        }
        return false;
    default:
        return false;
    }
}

void TContainer::Draw()
{
    if (g_pDDSBack == nullptr || m_Visible == 0)
        return;
    if (m_Picture)
        DrawPictureStretched(g_pDDSBack, *m_Picture, m_X, m_Y, m_W, m_H, false);
    if (m_OnBeforeDraw)
        m_OnBeforeDraw(this);
    // The focused child is held back and drawn after its siblings, so an open drop-down covers
    // them. m_OnAfterDraw then paints over everything.
    TWindow* onTop = nullptr;
    for (int i = 0; i < m_ChildCount; ++i) {
        TWindow* child = m_Children[i];
        if (child->m_Visible == 0)
            continue;
        if (child->m_Focused != 0) {
            onTop = child;
            continue;
        }
        child->Draw();
    }
    if (onTop != nullptr)
        onTop->Draw();
    if (m_OnAfterDraw)
        m_OnAfterDraw(this);
}

// ---- TInterfaceArchiveSwap ------------------------------------------------------------------------

namespace {

// The archives found missing since the game (or, outside one, the program) began. Main thread. A
// panel rebuilt every few frames would otherwise write the same line all game long.
std::vector<std::string>& MissingArchives()
{
    static std::vector<std::string> missing;
    return missing;
}

void NoteMissingArchive(const char* path)
{
    std::vector<std::string>& missing = MissingArchives();
    // Compares the text, not the pointer, so the same path from another buffer counts as known.
    if (std::find(missing.begin(), missing.end(), path) != missing.end())
        return;
    missing.emplace_back(path);
    ReportError2("Load_LesHeader() FAILED: ", path);
}

} // namespace

void ForgetMissingInterfaceArchives()
{
    MissingArchives().clear();
}

TInterfaceArchiveSwap::TInterfaceArchiveSwap(const char* path)
{
    // The slot is emptied first. A null path therefore leaves it empty without a log line, and the
    // destructor still puts the interface archive back.
    CloseLes(INTERFACE_ARCHIVE_SLOT);
    m_Opened = path != nullptr && Load_LesHeader(INTERFACE_ARCHIVE_SLOT, path);
    // The screen builds without the pictures it cannot find; the player sees empty places, so the
    // log says which file was missing.
    if (!m_Opened && path != nullptr)
        NoteMissingArchive(path);
}

TInterfaceArchiveSwap::~TInterfaceArchiveSwap()
{
    // Restores the fixed interface archive, not whatever the slot held before. With nested guards,
    // the end of the inner one would take the outer one's archive away.
    CloseLes(INTERFACE_ARCHIVE_SLOT);
    if (!Load_LesHeader(INTERFACE_ARCHIVE_SLOT, INTERFACE_ARCHIVE_PATH))
        NoteMissingArchive(INTERFACE_ARCHIVE_PATH);
}
