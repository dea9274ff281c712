#pragma once
// The two drop-down controls: the selector, a drop-down of picture items chosen by press, drag and
// release, and the choice box, a drop-down list of texts with its own scroll bar. An open list
// reaches past its own rectangle and closes itself when the container's probe reaches it while it
// is not the container's focus child (a click elsewhere); the event that closed it goes no
// further. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/widgets/window.h"

class TButton;
class TStaticText;
class TSelector;
class TChoiceBox;

using TSelectorCallback = void (*)(TSelector* selector, std::int32_t x, std::int32_t y);
using TChoiceBoxCallback = void (*)(TChoiceBox* box, std::int32_t x, std::int32_t y);

// Drop-down lists hold at most this many items (their counts are 8-bit).
constexpr std::size_t DROP_DOWN_MAX_ITEMS = 255;

class TSelector : public TWindow {
public:
    TSelector();
    ~TSelector() override;

    bool HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t key) override;
    void Draw() override;

    // Adds a picture item (its normal half on the left, the highlighted half on the right); the
    // item's index, or 255 (logged) when the selector is full.
    std::uint8_t AddItem(std::uint16_t pictureId, TPictureEntry entry);
    void SetSelected(std::uint8_t index);
    std::uint8_t GetSelected() const { return m_Selected; }
    // Makes the drop button once, at the right of the box, and widens the selector by it.
    void MakeSelectorButton(std::uint16_t pictureId, TPictureEntry entry);
    void MarkPicturesForRelease();

    std::uint8_t ItemCount() const { return static_cast<std::uint8_t>(m_Items.size()); }
    const TButton* DropButton() const { return m_DropButton; }
    // The height of one row: the first item's.
    std::int32_t ItemHeight() const;

    std::uint8_t m_Open = 0;
    std::uint8_t m_Downward = 1; // 0 while the list is open above the box
    std::uint8_t m_Selected = 0;
    TSelectorCallback m_OnClose = nullptr;
    TSelectorCallback m_OnChange = nullptr; // the highlighted item changed in a list opened downwards

private:
    // Closes the list (back in its place when it was open upwards).
    void Close();

    std::vector<TStaticText*> m_Items;
    TButton* m_DropButton = nullptr;
};

class TChoiceBox : public TWindow {
public:
    explicit TChoiceBox(std::uint32_t captionStyle);
    ~TChoiceBox() override;

    bool HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t key) override;
    void Draw() override;

    // A row height below 1 is taken as 1.
    void SetLayout(std::uint16_t rowHeight);
    void SetOffsets(std::uint16_t x, std::uint16_t y);
    // Appends a copy; the item's index, or 255 (logged) when the box is full.
    std::uint8_t AddItem(const char16_t* text);
    void Clear();
    void SetCaption(std::uint16_t pictureId, TPictureEntry entry);
    // No thumb when thumbPic is PICTURE_NONE.
    void SetLabels(std::uint16_t trackPic, TPictureEntry trackEntry, std::uint16_t upPic, TPictureEntry upEntry,
                   std::uint16_t downPic, TPictureEntry downEntry, std::uint16_t thumbPic, TPictureEntry thumbEntry);
    void Place(std::uint16_t x, std::uint16_t y, std::uint16_t listWidth, std::uint16_t listHeight);
    std::uint8_t GetSelected() const { return static_cast<std::uint8_t>(m_Selected); }
    void SetSelected(std::uint8_t index);
    void MarkPicturesForRelease();

    std::uint8_t ItemCount() const { return static_cast<std::uint8_t>(m_Items.size()); }
    const std::u16string& Item(std::size_t i) const { return m_Items[i]; }
    // Rows the list shows at once.
    std::int32_t VisibleRows() const;

    std::int32_t m_ThumbX = 0;
    std::int32_t m_ThumbY = 0;
    std::uint8_t m_Scrollable = 1;
    std::uint8_t m_Open = 0;
    std::uint8_t m_FirstVisible = 0;
    std::int8_t m_Selected = -1;
    std::uint16_t m_ListWidth = 100;
    std::uint16_t m_ListHeight = 200;
    std::int32_t m_TextX = 0;
    std::int32_t m_TextY = 0;
    std::uint16_t m_RowHeight = 12;
    std::uint32_t m_CaptionStyle = 0;
    TChoiceBoxCallback m_OnClose = nullptr;
    TChoiceBoxCallback m_OnChange = nullptr;

    // The picture pieces (owned).
    TStaticText* m_UpArrow = nullptr;
    TStaticText* m_DownArrow = nullptr;
    TStaticText* m_Track = nullptr;
    TStaticText* m_Caption = nullptr;
    TStaticText* m_Thumb = nullptr;

private:
    // The scroll column's left edge (parent coordinates): the rows lie left of it.
    std::int32_t ColumnLeft() const;
    std::int32_t ListTop() const { return m_Y + m_RowHeight; }
    void ScrollTo(std::int32_t first);
    void UpdateThumb();
    void Close();
    bool InsidePiece(const TStaticText* piece, std::int32_t x, std::int32_t y) const;

    std::vector<std::u16string> m_Items;
};
