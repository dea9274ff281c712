/*
 * Keeps a scrolling list of coloured text lines and paints it with its buttons, track and thumb.
 * Texts and colours sit in two vectors that must change together. Presses move m_FirstVisible or
 * m_Selected, owners may set them too, and Draw brings both back into range before using them and
 * derives the thumb's place. The pieces' positions are relative to the list, so HandleEvent first
 * subtracts the list's own corner. StyleListBox prepares a list in one call, in an order that
 * matters.
 */
#include "ui/widgets/list_box.h"

#include <algorithm>
#include <initializer_list>

#include "core/error_log.h"
#include "devices/display.h"
#include "platform/draw.h"
#include "platform/font.h"
#include "platform/surface.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/widget_services.h"

namespace {

// Text stops this far before the down button.
constexpr std::int32_t kTextGapBeforeButton = 10;

// A null window contains no point, so optional pieces can be tested directly.
bool InsideWindow(const TWindow* w, std::int32_t x, std::int32_t y)
{
    return w != nullptr && w->m_X <= x && x < w->m_X + w->m_W && w->m_Y <= y && y < w->m_Y + w->m_H;
}

void DrawPiece(const TStaticText* piece, std::int32_t sx, std::int32_t sy)
{
    if (piece != nullptr && piece->m_Picture && g_pDDSBack != nullptr)
        DrawPictureStretched(g_pDDSBack, *piece->m_Picture, sx + piece->m_X, sy + piece->m_Y, piece->m_W, piece->m_H,
                             true);
}

void PlaceAt(TWindow* piece, std::int32_t x, std::int32_t y)
{
    if (piece == nullptr)
        return;
    piece->m_X = static_cast<std::int16_t>(x);
    piece->m_Y = static_cast<std::int16_t>(y);
}

} // namespace

// The size comes from the picture and the row metrics from the font set by the base class; owners
// may overwrite them afterwards.
TListBox::TListBox(std::uint16_t pictureId, TPictureEntry entry)
    : TWindow(pictureId, entry)
{
    m_Kind = WK_LIST_BOX;
    m_W = static_cast<std::int16_t>(m_PictureWidth);
    m_H = static_cast<std::int16_t>(m_PictureHeight);
    m_ListCharWidth = m_CharWidth;
    m_RowHeight = m_CharHeight;
}

TListBox::~TListBox()
{
    delete m_Track;
    delete m_Thumb;
    delete m_Background;
    delete m_DownButton;
    delete m_UpButton;
}

// Replaces the row height with the font's, so a row height of one's own must be set after this
// call.
void TListBox::SetFont(const plat::Font* font, std::uint32_t colour)
{
    TWindow::SetFont(font, colour);
    m_ListCharWidth = m_CharWidth;
    m_RowHeight = m_CharHeight;
}

// Returns the count, not an index. A null or empty text or a full list adds nothing and returns
// the count unchanged, which is how a caller can tell.
std::int16_t TListBox::AddString(const char16_t* text)
{
    if (text == nullptr || text[0] == 0)
        return ItemCount();
    if (m_Items.size() >= LIST_BOX_MAX_ITEMS) {
        ReportError("TListBox::AddString: the list holds 32767 items; one more is refused");
        return ItemCount();
    }
    m_Items.emplace_back(text);
    // The colour is copied now; changing m_NewItemColor later affects only items added after that.
    m_Colors.push_back(m_NewItemColor);
    return ItemCount();
}

// Recolours the last item in the list, so it is meant to follow AddString directly.
void TListBox::SetItemData(std::uint32_t colour)
{
    if (!m_Colors.empty())
        m_Colors.back() = colour;
}

// m_Selected keeps its number and so names the item that followed. After the last item is removed
// it points past the end until Draw pulls it back, and GetSelectedString returns null meanwhile.
void TListBox::RemoveString()
{
    if (m_Selected < 0 || m_Selected >= ItemCount())
        return;
    m_Items.erase(m_Items.begin() + m_Selected);
    m_Colors.erase(m_Colors.begin() + m_Selected);
}

const char16_t* TListBox::GetSelectedString() const
{
    if (m_Selected < 0 || m_Selected >= ItemCount())
        return nullptr;
    // The pointer leads into the stored string, so it must not be kept across changes to the list.
    return m_Items[static_cast<std::size_t>(m_Selected)].c_str();
}

void TListBox::Clear()
{
    m_Items.clear();
    m_Colors.clear();
    m_Selected = -1;
    m_FirstVisible = 0;
}

// Scrolls so that the selected item comes into view, or to the top when nothing is selected.
void TListBox::UpdateScroll()
{
    if (m_Selected < 0) {
        m_FirstVisible = 0;
        return;
    }
    const std::int32_t pitch = m_RowHeight + m_TextY;
    const std::int32_t rows = pitch > 0 ? m_H / pitch : 0;
    // With height 100, rows of 12 and text offset 2, rows is 7; item 10 then gives first row 3 and
    // stands in row 7, the last one drawn.
    m_FirstVisible = static_cast<std::uint16_t>(std::min(m_Selected > rows ? m_Selected - rows : 0, LargestFirst()));
}

// Coordinates are relative to the list. The pieces and m_W must be set before, as sizes are read
// from them. The thumb's height here is only a start, since Draw works it out again.
void TListBox::Place(std::uint16_t trackX, std::uint16_t top, std::uint16_t right, std::uint16_t bottom)
{
    if (m_UpButton != nullptr)
        PlaceAt(m_UpButton, right - m_UpButton->m_W, top);
    if (m_DownButton != nullptr)
        PlaceAt(m_DownButton, right - m_DownButton->m_W, bottom - m_DownButton->m_H);
    PlaceAt(m_Track, trackX, top);
    PlaceAt(m_Thumb, trackX, top + (m_UpButton != nullptr ? m_UpButton->m_H : 0));
    if (m_Background != nullptr)
        m_Background->m_W = static_cast<std::int16_t>(m_W - (m_Track != nullptr ? m_Track->m_W : 0));
}

void TListBox::MarkPicturesForRelease()
{
    // The type is spelled out because the pieces are of different classes and have to convert to
    // one pointer type. The list's own picture is not marked.
    for (TWindow* piece : std::initializer_list<TWindow*>{m_Track, m_Thumb, m_Background, m_DownButton, m_UpButton})
        if (piece != nullptr)
            piece->m_ReleasePicture = 1;
}

std::int32_t TListBox::TrackHeight() const
{
    if (m_Track != nullptr)
        return m_Track->m_H;
    // Without a track piece, the stretch from the top of the up button to the bottom of the down
    // button serves as one.
    if (m_UpButton != nullptr && m_DownButton != nullptr)
        return std::max(m_DownButton->m_Y + m_DownButton->m_H - m_UpButton->m_Y, 0);
    return 0;
}

std::int32_t TListBox::TrackRows() const
{
    return m_RowHeight > 0 ? TrackHeight() / m_RowHeight : 0;
}

std::int32_t TListBox::DrawnRows() const
{
    // Row k is drawn while its bottom, text y offset + (k + 1) x row height, stays above h.
    return m_RowHeight > 0 ? std::max<std::int32_t>((m_H - m_TextY - 1) / m_RowHeight, 0) : 0;
}

std::int32_t TListBox::LargestFirst() const
{
    // Scrolled to the end, the last item stands in the last drawn row and no empty row follows it.
    return std::max<std::int32_t>(ItemCount() - DrawnRows(), 0);
}

bool TListBox::HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t)
{
    if (code != WE_LEFT_PRESS)
        return false;
    const std::int32_t lx = x - m_X, ly = y - m_Y;
    const std::int32_t largest = LargestFirst();
    const std::int32_t upH = m_UpButton != nullptr ? m_UpButton->m_H : 0;
    // This area includes both buttons, so they have to be tested first below.
    const bool inTrack = m_Track != nullptr
        ? InsideWindow(m_Track, lx, ly)
        : m_UpButton != nullptr && m_DownButton != nullptr && m_UpButton->m_X <= lx &&
            lx < m_UpButton->m_X + m_UpButton->m_W && m_UpButton->m_Y <= ly &&
            ly < m_DownButton->m_Y + m_DownButton->m_H;
    if (InsideWindow(m_DownButton, lx, ly)) {
        if (m_FirstVisible < largest)
            ++m_FirstVisible;
        PlayClickSound();
        // The callback runs after the scroll, so it sees the new first row.
        if (m_DownButton->m_OnClick != nullptr)
            m_DownButton->m_OnClick(m_DownButton, x, y);
    } else if (InsideWindow(m_UpButton, lx, ly)) {
        if (m_FirstVisible > 0)
            --m_FirstVisible;
        PlayClickSound();
        if (m_UpButton->m_OnClick != nullptr)
            m_UpButton->m_OnClick(m_UpButton, x, y);
    } else if (inTrack) {
        PlayClickSound();
        // A track no taller than its two buttons has no room to point into: it stands for the top.
        const std::int32_t span = TrackHeight() - 2 * upH;
        // With a track of 200, buttons of 20 and a largest first row of 12, a press at 100 gives
        // 80 * 12 / 160 = 6. The wide type keeps the product from overflowing.
        const std::int64_t first = span > 0 ? static_cast<std::int64_t>(ly - upH) * largest / span : 0;
        m_FirstVisible = static_cast<std::uint16_t>(std::clamp<std::int64_t>(first, 0, largest));
        if (m_Track != nullptr && m_Track->m_OnClick != nullptr)
            m_Track->m_OnClick(m_Track, x, y);
    } else {
        // -1 marks a press above the first row. It needs its own test, since added to
        // m_FirstVisible it could still give a valid item.
        const std::int32_t row = m_RowHeight > 0 && ly >= m_TextY ? (ly - m_TextY) / m_RowHeight : -1;
        const std::int32_t item = row + m_FirstVisible;
        if (row >= 0 && item < ItemCount()) {
            const std::int64_t textWidth =
                static_cast<std::int64_t>(m_Items[static_cast<std::size_t>(item)].size()) * m_ListCharWidth;
            // Only a press on the text selects, with the width estimated from one character width:
            // 5 characters of 8 from offset 4 reach to 44. Farther right the selection stays.
            if (textWidth >= lx - m_TextX)
                m_Selected = static_cast<std::int16_t>(item);
        }
        // Runs even when the press selected nothing new, so the callback must read m_Selected
        // itself.
        if (m_OnSelect != nullptr)
            m_OnSelect(this, x, y);
    }
    return false;
}

void TListBox::Draw()
{
    plat::Surface* target = g_pDDSBack;
    if (target == nullptr)
        return;
    // An emptied list ends up with -1, which is no selection.
    if (m_Selected >= ItemCount())
        m_Selected = static_cast<std::int16_t>(ItemCount() - 1);
    // A list that lost items, or was scrolled by its owner, still ends at its last row.
    const std::int32_t largest = LargestFirst();
    if (m_FirstVisible > largest)
        m_FirstVisible = static_cast<std::uint16_t>(largest);
    const std::int32_t sx = ScreenX(), sy = ScreenY();
    const std::int32_t count = ItemCount();
    const std::int32_t upH = m_UpButton != nullptr ? m_UpButton->m_H : 0;
    if (m_Thumb != nullptr) {
        const std::int32_t trackY = m_Track != nullptr ? m_Track->m_Y : (m_UpButton != nullptr ? m_UpButton->m_Y : 0);
        const std::int32_t travel = m_H - 2 * upH - m_Thumb->m_H;
        // Scrolled to the end, the thumb rests at the bottom.
        const std::int32_t y = largest > 0 ? trackY + upH + travel * m_FirstVisible / largest : trackY + upH;
        m_Thumb->m_Y = static_cast<std::int16_t>(std::max(y, 0));
    }
    // Later pieces cover earlier ones, so the background comes first and the thumb follows the
    // track.
    DrawPiece(m_Background, sx, sy);
    DrawPiece(m_Track, sx, sy);
    DrawPiece(m_Thumb, sx, sy);
    if (m_UpButton != nullptr)
        DrawPieceButton(*m_UpButton, sx + m_UpButton->m_X, sy + m_UpButton->m_Y);
    if (m_DownButton != nullptr)
        DrawPieceButton(*m_DownButton, sx + m_DownButton->m_X, sy + m_DownButton->m_Y);
    if (m_RowHeight == 0 || count == 0)
        return;
    plat::DrawContext dc(target);
    if (!dc)
        return;
    if (m_Font != nullptr)
        dc.SelectFont(m_Font);
    dc.SetBkMode(plat::kBkTransparent);
    // Measuring needs a font even when the list has none of its own.
    const plat::Font* font = m_Font != nullptr ? m_Font : plat::DefaultFont();
    const std::int32_t limit =
        m_W - m_TextX - (m_DownButton != nullptr ? m_DownButton->m_W + kTextGapBeforeButton : 0);
    // The height test is the one DrawnRows solves for its count; the two must agree, or the end of
    // the scroll range no longer matches the last row drawn.
    for (std::int32_t k = 0; m_TextY + (k + 1) * m_RowHeight < m_H && m_FirstVisible + k < count; ++k) {
        const std::size_t item = static_cast<std::size_t>(m_FirstVisible + k);
        const std::u16string& text = m_Items[item];
        std::size_t shown = 0;
        for (std::int32_t sum = 0; shown < text.size(); ++shown) {
            sum += font->CharWidth(text[shown]);
            // The character that reaches the limit is left out: with a limit of 30 and widths of
            // 8, the fourth would make 32, so 3 are shown.
            if (sum >= limit)
                break;
        }
        const std::uint32_t colour = static_cast<std::int32_t>(item) == m_Selected ? m_SelectedColor : m_Colors[item];
        DrawWidgetText(dc, sx + m_TextX, sy + m_TextY + k * m_RowHeight, std::u16string_view(text).substr(0, shown),
                       colour, true);
    }
}

// For a list that has no buttons or thumb yet, since their pointers are simply assigned; the list
// then owns the new pieces. No track is made, so the buttons define the scroll area.
void StyleListBox(TListBox* list, std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                  const TListBoxStyle& style, std::uint16_t top, std::uint16_t bottom)
{
    if (list == nullptr)
        return;
    list->m_X = x;
    list->m_Y = y;
    list->m_W = w;
    list->m_H = h;
    list->SetFont(style.font, style.textColour);
    list->m_NewItemColor = style.newItemColour;
    list->m_SelectedColor = style.selectedColour;
    list->m_TextX = style.textX;
    list->m_TextY = style.textY;
    // Set after SetFont, which would otherwise overwrite it with the font's height.
    list->m_RowHeight = style.rowHeight;
    list->m_DownButton = new TButton(PICTURE_PRIVATE, style.downPicture);
    list->m_UpButton = new TButton(PICTURE_PRIVATE, style.upPicture);
    if (style.thumbPicture != nullptr)
        list->m_Thumb = new TStaticText(PICTURE_PRIVATE, style.thumbPicture);
    // A button whose picture is missing still leaves the track its usual room.
    const std::int16_t buttonW = list->m_DownButton->m_W > 0 ? list->m_DownButton->m_W : 20;
    // Comes last because it reads the list's width and the sizes of the pieces just made.
    list->Place(static_cast<std::uint16_t>(w - buttonW), top, static_cast<std::uint16_t>(w), bottom);
}
