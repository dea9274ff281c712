#pragma once
// The picture button of every screen and of the in-game panel: a strip of three frames (normal,
// pressed, hover), an optional caption, a tooltip, click and right-click callbacks and a hotkey.
// In the panel the same button shows a game object: a health or progress bar of a unit or a
// building, or a number. Also the two-frame picture switch and the factories the panel, the menus
// and the screens build their buttons with. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/widgets/window.h"

class TButton;
class TToggle;
class TStaticText;
class TTextButton;

using TButtonCallback = void (*)(TButton* button, std::int32_t x, std::int32_t y);
using TToggleCallback = void (*)(TToggle* toggle, std::int32_t x, std::int32_t y);

// The object mode that makes a button show its unit or building (with an info kind 1..7).
constexpr std::uint32_t BUTTON_OBJECT_INFO = 0xFFFE;
constexpr std::uint32_t BUTTON_OBJECT_NONE = 0xFFFF;
// What an info button shows.
enum : std::uint16_t {
    INFO_UNIT_HEALTH = 1,
    INFO_HOUSE_HEALTH = 2,
    INFO_PRODUCTION = 3,
    INFO_CONSTRUCTION = 4,
    INFO_UNIT_COUNTER = 5, // the unit's counter as the caption
    INFO_NUMBER = 6,       // the number pointed to as the caption
    INFO_UPGRADE = 7,      // the upgrade of the building attached to the parent window
    INFO_NONE = 0xFFFF,
};
// The full width of an info bar.
constexpr std::int32_t INFO_BAR_WIDTH = 40;

// Caption alignment.
constexpr std::uint8_t CAPTION_TOP_LEFT = 1;
constexpr std::uint8_t CAPTION_CENTRED = 2;

// A tooltip longer than this many characters is shown in two lines, split at a space.
constexpr std::size_t TOOLTIP_ONE_LINE_MAX = 128;
// Lines of a tooltip: none (a long text without a space to split at), one, or two (the first shown
// 13 pixels above the second).
struct TTooltipLines {
    int count = 0;
    std::u16string_view first;
    std::u16string_view second;
};
TTooltipLines SplitTooltip(std::u16string_view text);
// Queues the tooltip's lines for one frame with the second line at (x, y).
void ShowTooltipLines(int x, int y, std::u16string_view text);

class TButton : public TWindow {
public:
    explicit TButton(std::uint16_t pictureId = PICTURE_NONE, TPictureEntry entry = {});

    bool HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t key) override;
    void Draw() override;
    // Draws the button with its top-left corner at a screen point (for controls that own a button
    // as one of their pieces and place it themselves).
    void DrawAt(std::int32_t screenX, std::int32_t screenY);

    // A null text removes the caption; a null font keeps the drawing surface's current one.
    void SetCaption(const char16_t* text, const plat::Font* font, std::uint32_t colour, std::uint8_t alignment);
    void SetTooltip(const char16_t* text, std::uint16_t x, std::uint16_t y);
    const std::u16string& Caption() const { return m_Caption; }
    const std::u16string& Tooltip() const { return m_Tooltip; }

    std::uint16_t m_TooltipX = 0;
    std::uint16_t m_TooltipY = 0;
    std::uint32_t m_CaptionColor = 0;
    const plat::Font* m_CaptionFont = nullptr;
    std::uint8_t m_CaptionAlign = CAPTION_TOP_LEFT;
    std::uint8_t m_Framed = 0;
    std::uint8_t m_Pressed = 0;
    std::uint8_t m_Frame = 0; // 0 normal, 1 pressed, 2 hover
    std::uint8_t m_FrameCount = 3;
    std::uint16_t m_FrameWidth = 0;
    std::uint8_t m_CaptionFollowsPress = 0;
    // Kept for the in-game panel; the button never reads it.
    std::uint16_t m_SecondValue = 0xFFFF;
    std::uint16_t m_InfoKind = INFO_NONE;
    const std::uint16_t* m_Number = nullptr;
    TButtonCallback m_OnClick = nullptr;
    TButtonCallback m_OnRightClick = nullptr;

private:
    // Sizes the bar or sets the caption from the attached object (info kinds 1..7).
    void UpdateInfo();

    std::u16string m_Tooltip;
    std::u16string m_Caption;
};

// Draws a button that a control owns as one of its pieces at a screen point, in the frame the
// pointer gives it: pressed while the left button is held over it, hover while the pointer is over
// it, else normal.
void DrawPieceButton(TButton& button, std::int32_t screenX, std::int32_t screenY);

// The width of an info bar showing `part` of `whole`: 0..INFO_BAR_WIDTH. Nothing left (part 0 or
// less) is an empty bar; a whole of 0 or less (a type without maximum, a finished timer) a full
// one, as is a part above the whole.
std::int32_t InfoBarWidth(double part, double whole);

// A two-frame switch: the picture holds both frames side by side.
class TToggle : public TWindow {
public:
    explicit TToggle(std::uint16_t pictureId = PICTURE_NONE, TPictureEntry entry = {});
    bool HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t key) override;
    void Draw() override;

    std::uint8_t m_State = 1;
    TToggleCallback m_OnClick = nullptr;
};

// A 40 x 40 button at (x, y) of the container with its picture (by name, or an entry id below
// 1000) in the cache slot, an optional caption (a number in g_hFont2), an optional tooltip placed
// at x 30, 20 pixels above the container, and the click callback. Null when the container is full.
TButton* CreateIconButton(std::int16_t x, std::int16_t y, TContainer* container, TPictureEntry picture,
                          std::uint16_t cacheSlot, const char16_t* caption, const char16_t* tooltip,
                          TButtonCallback onClick);
// The same at the picture's own size, with the caption in g_hFont0 (menus and screens).
TButton* CreateMenuButton(std::int16_t x, std::int16_t y, TContainer* container, TPictureEntry picture,
                          std::uint16_t cacheSlot, const char16_t* caption, const char16_t* tooltip,
                          TButtonCallback onClick);
// A label (a picture with an optional text in g_hFont1 and tooltip) at the picture's own size.
TStaticText* CreateTextButton(std::int16_t x, std::int16_t y, TContainer* container, TPictureEntry picture,
                              std::uint16_t cacheSlot, const char16_t* text, const char16_t* tooltip);
// A line of text without a picture at (x, y) in g_hFont3, colour 0x80FFFF, with a black shadow.
TTextButton* CreateInfoText(std::int16_t x, std::int16_t y, TContainer* container, const char16_t* text);
