#pragma once
// A scrolling list of coloured texts with its scroll buttons, track, thumb and background as
// pieces it owns, places and draws itself. Presses choose a row or scroll; the list never consumes
// them. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/widgets/window.h"

class TButton;
class TStaticText;
class TListBox;

using TListBoxCallback = void (*)(TListBox* list, std::int32_t x, std::int32_t y);

// A list holds at most this many items (its count is a signed 16-bit value).
constexpr std::size_t LIST_BOX_MAX_ITEMS = 32767;

class TListBox : public TWindow {
public:
    explicit TListBox(std::uint16_t pictureId = PICTURE_NONE, TPictureEntry entry = {});
    ~TListBox() override;

    void SetFont(const plat::Font* font, std::uint32_t colour) override;
    bool HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t key) override;
    void Draw() override;

    // Appends a copy in the new-item colour; empty and null texts are ignored. The item count.
    std::int16_t AddString(const char16_t* text);
    // The colour of the last item.
    void SetItemData(std::uint32_t colour);
    // Removes the selected item.
    void RemoveString();
    // Null when no item is selected.
    const char16_t* GetSelectedString() const;
    void Clear();
    // Scrolls so that the selected item is in view.
    void UpdateScroll();
    // Places the pieces inside the list: the buttons at the right edge between top and bottom, the
    // track and thumb at trackX, the background as wide as the list less the track.
    void Place(std::uint16_t trackX, std::uint16_t top, std::uint16_t right, std::uint16_t bottom);
    void MarkPicturesForRelease();

    std::int16_t ItemCount() const { return static_cast<std::int16_t>(m_Items.size()); }
    const std::u16string& Item(std::size_t i) const { return m_Items[i]; }
    std::uint32_t ItemColor(std::size_t i) const { return m_Colors[i]; }
    // Rows the track has room for, rows the list draws, and the largest first visible row.
    std::int32_t TrackRows() const;
    std::int32_t DrawnRows() const;
    std::int32_t LargestFirst() const;

    std::int16_t m_Selected = -1;
    // The pieces (owned); positions relative to the list.
    TStaticText* m_Track = nullptr;
    TStaticText* m_Thumb = nullptr;
    TStaticText* m_Background = nullptr;
    TButton* m_DownButton = nullptr;
    TButton* m_UpButton = nullptr;
    std::uint16_t m_ListCharWidth = 0;
    std::uint16_t m_RowHeight = 0;
    std::uint16_t m_TextX = 0;
    std::uint16_t m_TextY = 0;
    std::uint16_t m_FirstVisible = 0;
    TListBoxCallback m_OnSelect = nullptr;
    std::uint32_t m_NewItemColor = 0;
    std::uint32_t m_SelectedColor = 255;

private:
    std::int32_t TrackHeight() const;

    std::vector<std::u16string> m_Items;
    std::vector<std::uint32_t> m_Colors;
};

// How the screens' lists look: the font and colours of their rows, where the text starts, the row
// height, and the private pictures of the down and up buttons and of the thumb (none: no thumb).
struct TListBoxStyle {
    const plat::Font* font = nullptr;
    std::uint32_t textColour = 0;
    std::uint32_t newItemColour = 0;
    std::uint32_t selectedColour = 0;
    std::uint16_t textX = 0;
    std::uint16_t textY = 0;
    std::uint16_t rowHeight = 0;
    const char* downPicture = nullptr;
    const char* upPicture = nullptr;
    const char* thumbPicture = nullptr;
};
// Puts the list at (x, y, w, h) in the style, with its buttons at its right edge from `top` down to
// `bottom` (relative to the list).
void StyleListBox(TListBox* list, std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                  const TListBoxStyle& style, std::uint16_t top, std::uint16_t bottom);
