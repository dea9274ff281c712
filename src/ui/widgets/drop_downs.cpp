/*
 * Runs two drop-down controls and paints them on the back surface. In both, a press opens the list
 * by growing m_H over it, moves change m_Selected while it is open, and a release closes it; the
 * callbacks run after the state has changed, and Draw only reads that state. Pointer positions and
 * the places of the drop button and scroll pieces are in the parent's coordinates. The selector
 * may open upwards by moving m_Y, which its Close has to undo. The choice box opens downwards and
 * scrolls, so changes to its geometry, items or first row must be followed by UpdateThumb.
 */
#include "ui/widgets/drop_downs.h"

#include <algorithm>

#include "core/error_log.h"
#include "core/fonts.h"
#include "devices/display.h"
#include "platform/draw.h"
#include "platform/surface.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/widget_services.h"

namespace {

constexpr std::uint32_t kChoiceBoxColor = 0xFFC864;
constexpr std::uint32_t kListOutlineColor = 0x000000;

bool Inside(std::int32_t px, std::int32_t py, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    // The right and bottom edges are outside, so areas that touch never share a point: x 10 with w
    // 5 covers 10 to 14.
    return x <= px && px < x + w && y <= py && py < y + h;
}

// The pointer's row in a list whose rows start at `top`: negative above it (C division would
// round the first row's upper neighbours into it).
std::int32_t RowAt(std::int32_t y, std::int32_t top, std::int32_t rowHeight)
{
    if (rowHeight <= 0 || y < top)
        return -1;
    // There is no upper limit here: a row past the last item is for the caller to clamp.
    return (y - top) / rowHeight;
}

// Takes the member by reference, so it points at the new piece afterwards; copies of the old
// pointer held elsewhere become invalid. The new piece does not take over the old one's position,
// so a scroll piece needs UpdateThumb next.
void ReplacePiece(TStaticText*& piece, std::uint16_t pictureId, TPictureEntry entry)
{
    delete piece;
    piece = new TStaticText(pictureId, entry);
}

// A missing piece or picture draws nothing. Callers that read the piece's size for the arguments
// still need their own null test.
void DrawPieceAt(const TStaticText* piece, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    if (piece != nullptr && piece->m_Picture && g_pDDSBack != nullptr)
        DrawPictureStretched(g_pDDSBack, *piece->m_Picture, x, y, w, h, true);
}

void Outline(plat::DrawContext& dc, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    const plat::Pen old = dc.SelectPen(plat::Pen{plat::kPenSolid, 1, kListOutlineColor});
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y0);
    dc.LineTo(x1, y1);
    dc.LineTo(x0, y1);
    dc.LineTo(x0, y0);
    // The earlier pen goes back so that later drawing through the same context is not affected.
    dc.SelectPen(old);
}

} // namespace

// ---- TSelector ----------------------------------------------------------------------------------------

TSelector::TSelector()
    : TWindow(PICTURE_NONE, {})
{
    m_Kind = WK_SELECTOR;
    // An open list keeps the pointer only as its container's focus child.
    m_CanFocus = 1;
}

TSelector::~TSelector()
{
    // The vector holds raw pointers and would not free the items by itself.
    for (TStaticText* item : m_Items)
        delete item;
    delete m_DropButton;
}

std::uint8_t TSelector::AddItem(std::uint16_t pictureId, TPictureEntry entry)
{
    // The limit keeps the highest index at 254, so a returned 255 cannot be mistaken for an item.
    if (m_Items.size() >= DROP_DOWN_MAX_ITEMS) {
        ReportError("TSelector::AddItem: the selector holds 255 items; one more is refused");
        return static_cast<std::uint8_t>(DROP_DOWN_MAX_ITEMS);
    }
    m_Items.push_back(new TStaticText(pictureId, entry));
    return static_cast<std::uint8_t>(m_Items.size() - 1);
}

void TSelector::SetSelected(std::uint8_t index)
{
    // An index past the end picks the last item. The empty case is split off because size() - 1
    // would wrap to a huge value.
    m_Selected = m_Items.empty() ? 0 : std::min<std::uint8_t>(index, static_cast<std::uint8_t>(m_Items.size() - 1));
}

// Works from the selector's place and width at the time of the call, so set both first: x 10 and
// width 80 with a button 16 wide put the button at 90 and make the selector 96 wide. The early
// return keeps a second call from widening it again.
void TSelector::MakeSelectorButton(std::uint16_t pictureId, TPictureEntry entry)
{
    if (m_DropButton != nullptr)
        return;
    m_DropButton = new TButton(pictureId, entry);
    m_DropButton->m_X = static_cast<std::int16_t>(m_X + m_W);
    m_DropButton->m_Y = m_Y;
    m_W = static_cast<std::int16_t>(m_W + m_DropButton->m_W);
}

// Sets flags only, on the pieces that exist now; an item or button added later is not marked, so
// call this once the selector is complete.
void TSelector::MarkPicturesForRelease()
{
    m_ReleasePicture = 1;
    if (m_DropButton != nullptr)
        m_DropButton->m_ReleasePicture = 1;
    for (TStaticText* item : m_Items)
        item->m_ReleasePicture = 1;
}

std::int32_t TSelector::ItemHeight() const
{
    return m_Items.empty() ? 0 : m_Items[0]->m_H;
}

// Needs the item count and row height to be the same as when the list opened, or the box does not
// return to its old place. Sounds and callbacks are left to the callers.
void TSelector::Close()
{
    const std::int32_t ih = ItemHeight();
    // Has to run before the two flags are reset, as they tell whether m_Y was moved. A list of 4
    // rows of 20 opened upwards from 200 stands at 120, and 80 is added back.
    if (m_Open != 0 && m_Downward == 0)
        m_Y = static_cast<std::int16_t>(m_Y + static_cast<std::int32_t>(m_Items.size()) * ih);
    m_Open = 0;
    m_Downward = 1;
    m_H = static_cast<std::int16_t>(ih);
}

bool TSelector::HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t)
{
    // The code below relies on at least one item, both for the row height and for the last index n
    // - 1.
    if (m_Items.empty())
        return false;
    const std::int32_t ih = ItemHeight();
    const std::int32_t n = static_cast<std::int32_t>(m_Items.size());
    switch (code) {
    case WE_LEFT_PRESS: {
        const bool closing = m_Open != 0;
        if (closing) {
            Close();
        } else {
            m_Open = 1;
            m_Downward = 1;
            // The box itself takes one row and the list n more.
            m_H = static_cast<std::int16_t>((n + 1) * ih);
            // Too near the bottom of its window: the list opens above the box.
            if (m_Parent != nullptr && y + (n + 1) * ih > m_Parent->m_H) {
                // With 4 items of height 20 and a parent 300 high, a press at y 210 would reach
                // 310, so m_Y moves up by 80. The height already covers box and list and stays as
                // it is.
                m_Y = static_cast<std::int16_t>(m_Y - n * ih);
                m_Downward = 0;
            }
        }
        PlayClickSound();
        // The opening press returns false and calls nothing back; only a press that closes the
        // list is reported and stopped here.
        if (!closing)
            return false;
        if (m_OnClose != nullptr)
            m_OnClose(this, x, y);
        return true;
    }
    case WE_LEFT_RELEASE:
        if (m_Open == 0)
            return false;
        // The release position picks nothing: the choice is the row that the last move
        // highlighted.
        Close();
        PlayClickSound();
        if (m_OnClose != nullptr)
            m_OnClose(this, x, y);
        return true;
    case WE_MOVE: {
        if (m_Open == 0)
            return false;
        // The button is already up although the list is still open, so this move closes it as the
        // release would have.
        if (g_WindowPointer.leftHeld == 0) {
            Close();
            if (m_OnClose != nullptr)
                m_OnClose(this, x, y);
            return true;
        }
        // Over the drop button the highlight stays as it was.
        if (m_DropButton != nullptr && x >= m_DropButton->m_X)
            return false;
        // Opened downwards, the first row starts one row below m_Y, after the box; opened upwards,
        // m_Y is itself the top of the list. The pointer on the box therefore changes nothing in
        // the first case and picks the last item in the second, through the clamp below.
        std::int32_t row = RowAt(y, m_Downward != 0 ? m_Y + ih : m_Y, ih);
        if (row < 0)
            return false;
        row = std::min(row, n - 1);
        if (row == m_Selected)
            return false;
        m_Selected = static_cast<std::uint8_t>(row);
        PlayClickSound();
        // The highlight has moved, but a list open above the box does not report it: no
        // m_OnChange, and the move counts as unhandled.
        if (m_Downward == 0)
            return false;
        if (m_OnChange != nullptr)
            m_OnChange(this, x, y);
        return true;
    }
    case WE_PROBE:
        if (m_Open == 0 || (m_Parent != nullptr && m_Parent->m_FocusChild == this))
            return false;
        Close();
        // The callback gets 0, 0 instead of a pointer position, so it cannot tell from them where
        // the click fell.
        if (m_OnClose != nullptr)
            m_OnClose(this, 0, 0);
        return true;
    default:
        return false;
    }
}

void TSelector::Draw()
{
    plat::Surface* target = g_pDDSBack;
    if (target == nullptr || m_Items.empty())
        return;
    const std::int32_t sx = ScreenX(), sy = ScreenY();
    const std::int32_t ih = ItemHeight();
    const std::int32_t n = static_cast<std::int32_t>(m_Items.size());
    const bool upward = m_Open != 0 && m_Downward == 0;
    // While the list is open upwards the window's top is the list's top, so the box is drawn n
    // rows lower, where it stood before.
    const std::int32_t boxY = upward ? sy + n * ih : sy;
    const auto drawHalf = [&](const TStaticText& item, bool highlighted, std::int32_t y) {
        if (!item.m_Picture)
            return;
        // An odd width loses its last column: 41 gives halves of 20, with the highlighted one
        // taken from 20 to 40.
        const int half = item.m_PictureWidth / 2;
        const plat::Rect src{highlighted ? half : 0, 0, highlighted ? 2 * half : half, item.m_PictureHeight};
        DrawPictureStretched(target, *item.m_Picture, src, sx, y, half, item.m_PictureHeight, true);
    };
    // The box shows the chosen item in its normal half even while the list highlights it.
    drawHalf(*m_Items[std::min<std::int32_t>(m_Selected, n - 1)], false, boxY);
    if (m_Open != 0) {
        const std::int32_t top = upward ? sy : sy + ih;
        std::int32_t width = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            drawHalf(*m_Items[i], i == m_Selected, top + i * ih);
            width = std::max<std::int32_t>(width, m_Items[i]->m_PictureWidth / 2);
        }
        plat::DrawContext dc(target);
        // The frame lies one pixel outside the rows and is as wide as the widest item.
        if (dc)
            Outline(dc, sx - 1, top - 1, sx + width, top + n * ih);
    }
    // The button's m_X counts from the parent, whose left edge on the screen is sx - m_X. Its m_Y
    // is not moved when the list opens upwards, so the box's row is used instead.
    if (m_DropButton != nullptr)
        DrawPieceButton(*m_DropButton, sx - m_X + m_DropButton->m_X, boxY);
}

// ---- TChoiceBox ---------------------------------------------------------------------------------------

TChoiceBox::TChoiceBox(std::uint32_t captionStyle)
    : TWindow(PICTURE_NONE, {})
    , m_CaptionStyle(captionStyle)
{
    m_Kind = WK_CHOICE_BOX;
    m_CanFocus = 1;
    SetFont(g_hFont2, kChoiceBoxColor);
    // Starts closed, as wide as the list and one row high: 100 by 12 with the default fields.
    m_W = static_cast<std::int16_t>(m_ListWidth);
    m_H = static_cast<std::int16_t>(m_RowHeight);
}

TChoiceBox::~TChoiceBox()
{
    // Deleting a null pointer does nothing, so pieces that were never set need no test.
    for (TStaticText* piece : {m_UpArrow, m_DownArrow, m_Track, m_Caption, m_Thumb})
        delete piece;
}

void TChoiceBox::SetLayout(std::uint16_t rowHeight)
{
    // HandleEvent divides by the row height, so it must not become 0 here.
    m_RowHeight = std::max<std::uint16_t>(rowHeight, 1);
    m_H = static_cast<std::int16_t>(m_Open != 0 ? m_ListHeight + m_RowHeight : m_RowHeight);
    UpdateThumb();
}

// Shifts the texts inside their rows, in the box and the list alike; finding the row under the
// pointer does not use these offsets.
void TChoiceBox::SetOffsets(std::uint16_t x, std::uint16_t y)
{
    m_TextX = x;
    m_TextY = y;
}

std::uint8_t TChoiceBox::AddItem(const char16_t* text)
{
    if (m_Items.size() >= DROP_DOWN_MAX_ITEMS) {
        ReportError("TChoiceBox::AddItem: the list holds 255 items; one more is refused");
        return static_cast<std::uint8_t>(DROP_DOWN_MAX_ITEMS);
    }
    // A null text still takes a row and an index, as an empty string.
    m_Items.emplace_back(text != nullptr ? text : u"");
    // The new item may be the one that no longer fits and makes the list scroll.
    UpdateThumb();
    return static_cast<std::uint8_t>(m_Items.size() - 1);
}

void TChoiceBox::Clear()
{
    m_Items.clear();
    // -1 means no choice, and the box then shows no text.
    m_Selected = -1;
    m_FirstVisible = 0;
    UpdateThumb();
}

void TChoiceBox::SetCaption(std::uint16_t pictureId, TPictureEntry entry)
{
    // No UpdateThumb is needed: the caption is drawn at the rows' positions, not at its own m_X
    // and m_Y.
    ReplacePiece(m_Caption, pictureId, entry);
}

void TChoiceBox::SetLabels(std::uint16_t trackPic, TPictureEntry trackEntry, std::uint16_t upPic, TPictureEntry upEntry,
                           std::uint16_t downPic, TPictureEntry downEntry, std::uint16_t thumbPic,
                           TPictureEntry thumbEntry)
{
    ReplacePiece(m_Track, trackPic, trackEntry);
    ReplacePiece(m_UpArrow, upPic, upEntry);
    ReplacePiece(m_DownArrow, downPic, downEntry);
    delete m_Thumb;
    m_Thumb = thumbPic != PICTURE_NONE ? new TStaticText(thumbPic, thumbEntry) : nullptr;
    // The new pieces have not been placed in the scroll column yet.
    UpdateThumb();
}

void TChoiceBox::Place(std::uint16_t x, std::uint16_t y, std::uint16_t listWidth, std::uint16_t listHeight)
{
    m_X = static_cast<std::int16_t>(x);
    m_Y = static_cast<std::int16_t>(y);
    m_ListWidth = listWidth;
    m_ListHeight = listHeight;
    m_W = static_cast<std::int16_t>(listWidth);
    // An open box keeps the list inside its height, so placing it does not cut the list off.
    m_H = static_cast<std::int16_t>(m_Open != 0 ? listHeight + m_RowHeight : m_RowHeight);
    UpdateThumb();
}

void TChoiceBox::SetSelected(std::uint8_t index)
{
    m_Selected = m_Items.empty() ? -1 : static_cast<std::int8_t>(std::min<std::size_t>(index, m_Items.size() - 1));
}

void TChoiceBox::MarkPicturesForRelease()
{
    m_ReleasePicture = 1;
    for (TStaticText* piece : {m_UpArrow, m_DownArrow, m_Track, m_Caption, m_Thumb})
        if (piece != nullptr)
            piece->m_ReleasePicture = 1;
}

std::int32_t TChoiceBox::VisibleRows() const
{
    // A row that fits only partly is not counted: 200 / 12 gives 16. The divisor is guarded again
    // because m_RowHeight is public and can be set without SetLayout.
    return m_ListHeight / std::max<std::uint16_t>(m_RowHeight, 1);
}

std::int32_t TChoiceBox::ColumnLeft() const
{
    // Without an up arrow this is the box's right edge, so no part of the box counts as scroll
    // column.
    return m_X + m_W - (m_UpArrow != nullptr ? m_UpArrow->m_W : 0);
}

bool TChoiceBox::InsidePiece(const TStaticText* piece, std::int32_t x, std::int32_t y) const
{
    return piece != nullptr && Inside(x, y, piece->m_X, piece->m_Y, piece->m_W, piece->m_H);
}

// Accepts any row and limits it, so callers may pass one step beyond either end. It does not move
// the thumb; UpdateThumb has to follow.
void TChoiceBox::ScrollTo(std::int32_t first)
{
    const std::int32_t count = static_cast<std::int32_t>(m_Items.size());
    // With 20 items and 16 visible rows the last start is 4. When not even one row fits, count - 1
    // keeps the start on an existing item.
    const std::int32_t last = std::max(std::min(count - 1, count - VisibleRows()), 0);
    m_FirstVisible = static_cast<std::uint8_t>(std::clamp(first, 0, last));
}

// Stores positions that HandleEvent tests presses against and Draw uses, so stale ones would
// affect both. It reads m_FirstVisible but does not correct it.
void TChoiceBox::UpdateThumb()
{
    // The scroll column stands beside the rows, below the box: the track fills it, the arrows sit
    // at its ends.
    const std::int32_t right = m_X + m_ListWidth;
    const std::int32_t top = ListTop();
    if (m_Track != nullptr) {
        m_Track->m_X = static_cast<std::int16_t>(right - m_Track->m_PictureWidth);
        m_Track->m_Y = static_cast<std::int16_t>(top);
        m_Track->m_H = static_cast<std::int16_t>(m_ListHeight);
    }
    if (m_UpArrow != nullptr) {
        m_UpArrow->m_X = static_cast<std::int16_t>(right - m_UpArrow->m_W);
        m_UpArrow->m_Y = static_cast<std::int16_t>(top);
    }
    if (m_DownArrow != nullptr) {
        m_DownArrow->m_X = static_cast<std::int16_t>(right - m_DownArrow->m_W);
        m_DownArrow->m_Y = static_cast<std::int16_t>(top + m_ListHeight - m_DownArrow->m_H);
    }
    const std::int32_t count = static_cast<std::int32_t>(m_Items.size());
    const std::int32_t rows = VisibleRows();
    const std::int32_t thumbH = m_Thumb != nullptr ? m_Thumb->m_H : 0;
    // The thumb runs between the arrows.
    const std::int32_t runTop = top + (m_UpArrow != nullptr ? m_UpArrow->m_H : 0);
    const std::int32_t run = m_ListHeight - (runTop - top) - (m_DownArrow != nullptr ? m_DownArrow->m_H : 0);
    m_ThumbX = right - (m_Thumb != nullptr ? m_Thumb->m_W : 0);
    // Everything fits, so the thumb rests at the top and is not drawn. Past this point count -
    // rows is at least 1, which the division below needs.
    if (count <= rows) {
        m_ThumbY = runTop;
        m_Scrollable = 0;
        return;
    }
    m_Scrollable = 1;
    const std::int32_t travel = std::max<std::int32_t>(run - thumbH, 0);
    // With 20 items, 16 rows and a travel of 100, first row 2 puts the thumb 2 * 100 / 4 = 50
    // below the up arrow. The clamp holds it in its run if m_FirstVisible is too large.
    m_ThumbY = std::clamp(runTop + m_FirstVisible * travel / (count - rows), runTop, runTop + travel);
}

void TChoiceBox::Close()
{
    m_Open = 0;
    m_H = static_cast<std::int16_t>(m_RowHeight);
    UpdateThumb();
}

bool TChoiceBox::HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t)
{
    if (m_Items.empty())
        return false;
    const std::int32_t right = ColumnLeft();
    const std::int32_t count = static_cast<std::int32_t>(m_Items.size());
    switch (code) {
    case WE_LEFT_PRESS:
        if (m_Open == 0) {
            m_Open = 1;
            m_H = static_cast<std::int16_t>(m_ListHeight + m_RowHeight);
            UpdateThumb();
            PlayClickSound();
            // The opening press neither scrolls nor picks, even when it lands on the arrow.
            return false;
        }
        // The arrows lie inside the scroll column, so they are tested before the column as a
        // whole.
        if (InsidePiece(m_UpArrow, x, y)) {
            ScrollTo(m_FirstVisible - 1);
            PlayClickSound();
        } else if (InsidePiece(m_DownArrow, x, y)) {
            ScrollTo(m_FirstVisible + 1);
            PlayClickSound();
        } else if (x >= right && y >= ListTop() && y < ListTop() + m_ListHeight && m_ListHeight > 0) {
            // The height in the column is taken as a share of all items: 30 down a column of 200
            // with 20 items gives row 3. ScrollTo limits presses near the foot.
            ScrollTo((y - ListTop()) * count / m_ListHeight);
            PlayClickSound();
        }
        UpdateThumb();
        return false;
    case WE_LEFT_RELEASE:
        // A release over the scroll column leaves the list open, so it can be scrolled with
        // separate clicks.
        if (m_Open == 0 || x >= right)
            return false;
        Close();
        // Focus is given up before the callback, which thus finds the box closed and unfocused.
        if (m_Parent != nullptr && m_Parent->m_FocusChild == this) {
            m_Parent->m_FocusChild = nullptr;
            m_Focused = 0;
        }
        PlayClickSound();
        if (m_OnClose != nullptr)
            m_OnClose(this, x, y);
        return true;
    case WE_MOVE: {
        if (m_Open == 0 || x >= right)
            return false;
        // The box's own row counts as the first visible row.
        const std::int32_t offset = y - m_Y - m_RowHeight;
        const std::int32_t row = offset < 0 ? 0 : offset / m_RowHeight;
        // With m_Y 50, rows of 12 and first visible 4, y 90 lies 28 into the list, which is row 2
        // and item 6. Space below the last item picks the last item.
        const std::int32_t selected = std::min(m_FirstVisible + row, count - 1);
        UpdateThumb();
        // Moves inside one row stop here, so sound and callback come once per change.
        if (selected == m_Selected)
            return false;
        m_Selected = static_cast<std::int8_t>(selected);
        PlayClickSound();
        if (m_OnChange != nullptr)
            m_OnChange(this, x, y);
        return true;
    }
    case WE_PROBE:
        if (m_Open == 0 || (m_Parent != nullptr && m_Parent->m_FocusChild == this))
            return false;
        Close();
        PlayClickSound();
        if (m_OnClose != nullptr)
            m_OnClose(this, 0, 0);
        return true;
    default:
        return false;
    }
}

void TChoiceBox::Draw()
{
    plat::Surface* target = g_pDDSBack;
    if (target == nullptr)
        return;
    const std::int32_t sx = ScreenX(), sy = ScreenY();
    const std::int32_t px = sx - m_X, py = sy - m_Y; // the parent's corner
    const std::int32_t rh = m_RowHeight;
    // Near the end of the items fewer rows may remain than fit; the loops below index m_Items by
    // this count.
    const std::int32_t rows = std::min<std::int32_t>(VisibleRows(), static_cast<std::int32_t>(m_Items.size()) - m_FirstVisible);
    const int frames = m_CaptionStyle != 0 ? 3 : 2;
    const auto drawCaptionFrame = [&](int frame, std::int32_t y) {
        if (m_Caption == nullptr || !m_Caption->m_Picture)
            return;
        // The caption picture holds its frames side by side, and each is stretched over a full
        // row.
        const int fw = m_Caption->m_PictureWidth / frames;
        if (fw <= 0)
            return;
        const plat::Rect src{frame * fw, 0, (frame + 1) * fw, m_Caption->m_PictureHeight};
        DrawPictureStretched(target, *m_Caption->m_Picture, src, sx, y, m_ListWidth, rh, true);
    };
    drawCaptionFrame(0, sy);
    // This arrow belongs to the box and is centred in its row; when the list is open the same
    // piece is drawn a second time at the foot of the column.
    if (m_DownArrow != nullptr)
        DrawPieceAt(m_DownArrow, sx + m_ListWidth - m_DownArrow->m_W, sy + (rh - m_DownArrow->m_H) / 2,
                    m_DownArrow->m_W, m_DownArrow->m_H);
    if (m_Open != 0) {
        for (std::int32_t k = 0; k < rows; ++k) {
            const bool selected = m_FirstVisible + k == m_Selected;
            // Style 0 has two frames, plain and selected. Other styles have three, with 2 for the
            // selected row; their plain rows use frame 1 in style 1 and frame 0, like the box,
            // otherwise.
            const int frame = selected ? (m_CaptionStyle != 0 ? 2 : 1) : (m_CaptionStyle == 1 ? 1 : 0);
            drawCaptionFrame(frame, sy + (k + 1) * rh);
        }
        if (m_Track != nullptr)
            DrawPieceAt(m_Track, px + m_Track->m_X, py + m_Track->m_Y, m_Track->m_W, m_Track->m_H);
        if (m_UpArrow != nullptr)
            DrawPieceAt(m_UpArrow, px + m_UpArrow->m_X, py + m_UpArrow->m_Y, m_UpArrow->m_W, m_UpArrow->m_H);
        if (m_DownArrow != nullptr)
            DrawPieceAt(m_DownArrow, px + m_DownArrow->m_X, py + m_DownArrow->m_Y, m_DownArrow->m_W, m_DownArrow->m_H);
        if (m_Scrollable != 0 && m_Thumb != nullptr)
            DrawPieceAt(m_Thumb, px + m_ThumbX, py + m_ThumbY, m_Thumb->m_W, m_Thumb->m_H);
    }
    // The texts come after all the pictures so that they lie on top.
    plat::DrawContext dc(target);
    if (!dc)
        return;
    if (m_Font != nullptr)
        dc.SelectFont(m_Font);
    dc.SetBkMode(plat::kBkTransparent);
    // The range test covers both -1 and an index with no item behind it.
    if (m_Selected >= 0 && m_Selected < static_cast<std::int32_t>(m_Items.size()))
        DrawWidgetText(dc, sx + m_TextX, sy + m_TextY, m_Items[m_Selected], m_TextColor, false);
    if (m_Open == 0)
        return;
    for (std::int32_t k = 0; k < rows; ++k)
        DrawWidgetText(dc, sx + m_TextX, sy + (k + 1) * rh + m_TextY, m_Items[m_FirstVisible + k], m_TextColor, false);
}
