#pragma once
// Windows that show or take text: a label (a picture with a text, a tooltip and a click), a
// clickable line of text, a multi-line text with word wrap and a scroll bar, and a one-line input
// field with a blinking caret. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/widgets/window.h"

class TStaticText;
class TTextButton;
class TEditBox;

using TStaticTextCallback = void (*)(TStaticText* text, std::int32_t x, std::int32_t y);
using TTextButtonCallback = void (*)(TTextButton* button, std::int32_t x, std::int32_t y);
using TEditBoxCallback = void (*)(TEditBox* box);
using TEditBoxKeyCallback = void (*)(TEditBox* box, std::uint32_t key);

// The fixed colour of a label's text.
constexpr std::uint32_t STATIC_TEXT_COLOR = 0x99F7FF;
// Label alignment: centred, or anything else for the top-left corner with a 3-pixel margin.
constexpr std::uint8_t TEXT_CENTRED = 2;

class TStaticText : public TWindow {
public:
    explicit TStaticText(std::uint16_t pictureId = PICTURE_NONE, TPictureEntry entry = {});

    bool HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t key) override;
    void Draw() override;
    // Draws the label with its top-left corner at a screen point (for controls that own a label as
    // one of their pieces).
    void DrawAt(std::int32_t screenX, std::int32_t screenY);

    // A null text removes it.
    void SetText(const char16_t* text, const plat::Font* font, std::uint32_t value, std::uint8_t alignment);
    void SetTooltip(const char16_t* text, std::uint16_t x, std::uint16_t y);
    const std::u16string& Text() const { return m_Text; }

    std::uint16_t m_TooltipX = 0;
    std::uint16_t m_TooltipY = 0;
    const plat::Font* m_TextFont = nullptr;
    std::uint32_t m_TextValue = 0; // kept for the owner
    std::uint8_t m_Alignment = 0;
    TStaticTextCallback m_OnClick = nullptr;

private:
    std::u16string m_Tooltip;
    std::u16string m_Text;
};

class TTextButton : public TWindow {
public:
    // Placed at (x, y), as wide as the text's characters at the font's average width and one line
    // high, in g_hFont0 and colour 0x5064FA.
    TTextButton(std::uint16_t pictureId, TPictureEntry entry, const char16_t* text, std::int16_t x, std::int16_t y);

    bool HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t key) override;
    void Draw() override;
    // Replaces the caption (an empty or null text clears it) without resizing.
    void SetText(const char16_t* text);
    const std::u16string& Caption() const { return m_Caption; }

    std::uint8_t m_Shadow = 0;
    std::uint8_t m_Alignment = 1; // 1 top-left, anything else centred
    TTextButtonCallback m_OnClick = nullptr;

private:
    std::u16string m_Caption;
};

// Measures one character in pixels (the wrapper measures every character singly).
using TCharWidth = std::function<int(char16_t c)>;
// Splits a text into lines no wider than wrapWidth: a carriage return (with the line feed after it,
// if any) ends a line, a line that grows too wide goes back to its last space, a word wider than
// the width is cut at the character that reaches it, and every line takes at least one character.
std::vector<std::u16string> WrapTextLines(std::u16string_view text, int wrapWidth, const TCharWidth& charWidth);

class TTextView : public TWindow {
public:
    explicit TTextView(std::uint16_t pictureId = PICTURE_NONE, TPictureEntry entry = {});
    ~TTextView() override;

    bool HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t key) override;
    void Draw() override;

    // replace 1: the text's lines replace the view's; 0: they are added below. A null text only
    // clears (replace) or does nothing.
    void SetText(const char16_t* text, std::uint8_t replace);
    void AddText(const char16_t* text) { SetText(text, 0); }
    // Rectangles are left, top, right, bottom in the window's own coordinates.
    void SetViewRect(const std::int32_t rect[4]);
    void SetScrollRects(const std::int32_t up[4], const std::int32_t down[4]);
    // Takes the thumb (destroying the old one); a thumb of no size takes its picture's size.
    void SetScrollChild(TWindow* thumb);

    const std::vector<std::u16string>& Lines() const { return m_Lines; }
    std::uint16_t LineCount() const { return static_cast<std::uint16_t>(m_Lines.size()); }
    // Lines that fit the text rectangle.
    std::int32_t VisibleLines() const;
    const TWindow* Thumb() const { return m_Thumb; }

    std::uint16_t m_LineHeight = 0;
    std::uint8_t m_Shadow = 1;
    std::uint8_t m_DraggingThumb = 0;
    std::uint16_t m_FirstLine = 0;
    std::int32_t m_TextRect[4] = {};
    std::int32_t m_UpRect[4] = {};
    std::int32_t m_DownRect[4] = {};
    std::int32_t m_TrackRect[4] = {};
    std::int32_t m_ThumbRect[4] = {};

private:
    std::int32_t LargestFirstLine() const;
    // The first line for a point of the track (relative to the window), clamped.
    void ScrollToTrackPoint(std::int32_t y);
    void PlaceThumb();

    std::vector<std::u16string> m_Lines; // an empty entry is an empty line
    TWindow* m_Thumb = nullptr;
};

// The longest text an edit box holds.
constexpr std::size_t EDIT_BOX_CAPACITY = 511;

class TEditBox : public TWindow {
public:
    explicit TEditBox(std::uint16_t pictureId = PICTURE_NONE, TPictureEntry entry = {});

    bool HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t key) override;
    void Draw() override;
    void DeleteLastChar();
    const std::u16string& Text() const { return m_Text; }
    // Replaces the text, cut to the capacity.
    void SetText(std::u16string_view text);
    // The tail of the text that the box shows (leading characters dropped until the rest fits).
    std::u16string_view VisibleText() const;

    std::uint8_t m_CaretCounter = 0;
    std::uint16_t m_MaxLength = 0; // 0: nothing can be typed
    std::int32_t m_TextX = 0;
    std::int32_t m_TextY = 0;
    std::int32_t m_TextAreaW = 0;
    std::int32_t m_TextAreaH = 0;
    TEditBoxCallback m_OnDrawBackground = nullptr; // drawn instead of the picture when there is none
    TEditBoxKeyCallback m_OnKey = nullptr;

private:
    std::u16string m_Text;
};
