/*
 * Turns window events into the look, sound and callbacks of picture buttons and switches, and
 * draws them stretched to their current size. Events set m_Frame and m_Pressed, which the next
 * drawing shows; an info button first refreshes its width or caption from the unit, building or
 * number attached to it. The bars share InfoBarWidth, which decides what an empty or missing
 * maximum looks like. The factories at the end create a control, place it and hand it to its
 * container, returning what AddOwnedChild gives back.
 */
#include "ui/widgets/button.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/error_log.h"
#include "core/fonts.h"
#include "devices/display.h"
#include "platform/draw.h"
#include "platform/surface.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/widget_services.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"

namespace {

// The button shadow is a 40 x 40 picture laid over the whole button.
constexpr int kShadowSize = 40;
// The caption colour of the factories' numbers and info texts.
constexpr std::uint32_t kNumberColor = 0x80FFFF;
constexpr std::int32_t kTooltipX = 30;
constexpr std::int32_t kTooltipAbove = 20;
// The first line of a split tooltip stands this far above the second.
constexpr int kTooltipLineStep = 13;

// Digits and a minus sign are ASCII, so each byte can be widened on its own.
std::u16string DecimalText(std::int64_t value)
{
    const std::string digits = std::to_string(value);
    return {digits.begin(), digits.end()};
}

// A counter of any float value as the integer it shows: truncated, held to the 32-bit range,
// 0 for a value that is not a number.
std::int64_t CounterValue(float value)
{
    // Must precede the clamp, which would let a NaN through to an undefined integer conversion.
    if (std::isnan(value))
        return 0;
    // Held as a double because a float cannot represent 2147483647 exactly.
    const double limit = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(std::clamp(static_cast<double>(value), -limit - 1.0, limit));
}

std::int16_t ClampToI16(std::int32_t v)
{
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, 0, std::numeric_limits<std::int16_t>::max()));
}

// Returns 0 without a type record or for a player outside the table, which InfoBarWidth then shows
// as a full bar.
float UnitTypeMaximum(const TUnit& unit)
{
    if (unit.Basic == nullptr || unit.Player >= UNIT_PLAYERS)
        return 0.0f;
    return unit.Basic->MaxHitPoints[unit.Player];
}

// The time the head of the building's queue takes to make, for its owner.
float ProductionTime(const THouse& house)
{
    // Reads Queue[0] unchecked further down, so the caller must first make sure that the queue
    // exists and is not empty.
    if (house.Owner >= UNIT_PLAYERS || g_Strateg[house.Owner] == nullptr)
        return 0.0f;
    const TBasicUnit* type = GetUnitType(g_Strateg[house.Owner]->Nation, house.Queue[0]);
    return type != nullptr ? type->BuildTime[house.Owner] : 0.0f;
}

} // namespace

std::int32_t InfoBarWidth(double part, double whole)
{
    // The order matters: with both values 0 the bar is full, not empty. The negated comparisons
    // also catch NaN, giving a full bar for a NaN whole and an empty one for a NaN part.
    if (!(whole > 0.0))
        return INFO_BAR_WIDTH;
    if (!(part > 0.0))
        return 0;
    if (part >= whole)
        return INFO_BAR_WIDTH;
    // The fraction is cut off: 30 of 120 gives 10, while 1 of 100 gives 0.4 and so 0.
    return static_cast<std::int32_t>(INFO_BAR_WIDTH * part / whole);
}

// The returned lines are views into text, so the caller's string must outlive them.
TTooltipLines SplitTooltip(std::u16string_view text)
{
    TTooltipLines lines;
    if (text.empty())
        return lines;
    if (text.size() <= TOOLTIP_ONE_LINE_MAX) {
        lines.count = 1;
        lines.first = text;
        return lines;
    }
    // Searches backwards from index 127 for the last space that keeps the first line within the
    // limit. With spaces at 100 and 150 in 200 characters, the first line has 100 and the second
    // 99; the space itself is dropped. The second line takes the rest, however long. Stopping at 1
    // keeps the unsigned index from wrapping and the first line from being empty.
    for (std::size_t i = TOOLTIP_ONE_LINE_MAX - 1; i >= 1; --i) {
        if (text[i] != u' ')
            continue;
        lines.count = 2;
        lines.first = text.substr(0, i);
        lines.second = text.substr(i + 1);
        break;
    }
    return lines;
}

void ShowTooltipLines(int x, int y, std::u16string_view text)
{
    const TTooltipLines lines = SplitTooltip(text);
    if (lines.count == 1) {
        QueueTooltip(x, y, lines.first);
    } else if (lines.count == 2) {
        QueueTooltip(x, y - kTooltipLineStep, lines.first);
        QueueTooltip(x, y, lines.second);
    }
}

// ---- TButton ------------------------------------------------------------------------------------------

TButton::TButton(std::uint16_t pictureId, TPictureEntry entry)
    : TWindow(pictureId, entry)
{
    m_Kind = WK_BUTTON;
    m_ObjectMode = BUTTON_OBJECT_NONE;
    m_Hotkey = 0;
    m_CanFocus = 1;
    // The picture size is already set by the base constructor. With the default three frames, a
    // strip 120 wide gives frames of 40; a remainder is dropped.
    m_FrameWidth = static_cast<std::uint16_t>(m_PictureWidth / m_FrameCount);
    m_W = static_cast<std::int16_t>(m_FrameWidth);
    m_H = static_cast<std::int16_t>(m_PictureHeight);
}

// The text is copied but the font is kept as a pointer, so it must outlive the button's use of it.
void TButton::SetCaption(const char16_t* text, const plat::Font* font, std::uint32_t colour, std::uint8_t alignment)
{
    m_Caption = text != nullptr ? std::u16string(text) : std::u16string();
    m_CaptionFont = font;
    m_CaptionColor = colour;
    m_CaptionAlign = alignment;
}

void TButton::SetTooltip(const char16_t* text, std::uint16_t x, std::uint16_t y)
{
    m_Tooltip = text != nullptr ? std::u16string(text) : std::u16string();
    m_TooltipX = x;
    m_TooltipY = y;
}

// Returns true only when a callback has run; changes of the look alone return false.
bool TButton::HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t key)
{
    switch (code) {
    // Both mouse buttons share the one m_Pressed flag.
    case WE_LEFT_PRESS:
    case WE_RIGHT_PRESS:
        m_Frame = 1;
        m_Pressed = 1;
        return false;
    case WE_LEFT_RELEASE:
        // A release counts as a click only if the button was armed before, by a press or by the
        // pointer moving in with the left button held.
        if (m_Pressed == 0)
            return false;
        m_Frame = 2;
        m_Pressed = 0;
        if (m_OnClick == nullptr)
            return false;
        PlayClickSound();
        // The callback may close the screen; nothing of the button is touched after it.
        m_OnClick(this, x, y);
        return true;
    // Unlike the left release, this does not depend on m_Pressed.
    case WE_RIGHT_RELEASE:
        m_Frame = 2;
        m_Pressed = 0;
        if (m_OnRightClick == nullptr)
            return false;
        PlayClickSound();
        m_OnRightClick(this, x, y);
        return true;
    case WE_KEY:
        // A hotkey of 0 means none, so a key code of 0 cannot trigger the button. The callback
        // gets (0, 0) because no pointer position belongs to a key.
        if (m_Hotkey == 0 || key != m_Hotkey || m_OnClick == nullptr)
            return false;
        PlayClickSound();
        m_OnClick(this, 0, 0);
        return true;
    case WE_MOVE:
        if (m_Pressed != 0) {
            m_Frame = 1;
        } else if (g_WindowPointer.leftHeld != 0) {
            m_Frame = 1;
            m_Pressed = 1;
        } else {
            m_Frame = 2;
        }
        // Queued again on each move, since a queued tooltip lasts one frame.
        if (!m_Tooltip.empty())
            ShowTooltipLines(m_TooltipX, m_TooltipY, m_Tooltip);
        return false;
    // Disarms the button, so a release after the pointer has left does not click.
    case WE_LEAVE:
        m_Frame = 0;
        m_Pressed = 0;
        return false;
    default:
        return false;
    }
}

// Bars write m_W, the two number kinds write m_Caption. When the attached object is missing, the
// error is reported and the last width or caption stays.
void TButton::UpdateInfo()
{
    switch (m_InfoKind) {
    case INFO_UNIT_HEALTH:
        if (m_Unit == nullptr) {
            ReportError("Unit==NULL in TButton::Repaint");
            return;
        }
        // The test for 0 hit points comes before InfoBarWidth, which would show a full bar if the
        // type's maximum were 0 too. For example, 50 of 200 hit points give a width of 10.
        m_W = static_cast<std::int16_t>(
            m_Unit->HitPoints <= 0.0f ? 0 : InfoBarWidth(m_Unit->HitPoints, UnitTypeMaximum(*m_Unit)));
        return;
    case INFO_HOUSE_HEALTH:
        if (m_House == nullptr) {
            ReportError("House==NULL in TButton::Repaint");
            return;
        }
        m_W = static_cast<std::int16_t>(
            m_House->HitPoints <= 0.0f ? 0 : InfoBarWidth(m_House->HitPoints, m_House->MaxHitPoints));
        return;
    case INFO_PRODUCTION: {
        if (m_House == nullptr) {
            ReportError("House==NULL in TButton::Repaint");
            return;
        }
        // Guards the read of Queue[0] in ProductionTime; with nothing queued the bar keeps its
        // last width.
        if (m_House->QueueCount == 0 || m_House->Queue == nullptr)
            return;
        // The timer counts the head's time down to 0; a type made in no time is done at once.
        const float time = ProductionTime(*m_House);
        // With a time of 20 and 5 left, the remainder is 10 wide and the bar 30. Without the test
        // for 0, the remainder would count as full and the bar would come out empty.
        m_W = static_cast<std::int16_t>(
            time > 0.0f ? INFO_BAR_WIDTH - InfoBarWidth(m_House->ProductionTimer, time) : INFO_BAR_WIDTH);
        return;
    }
    case INFO_CONSTRUCTION: {
        if (m_House == nullptr) {
            ReportError("House==NULL in TButton::Repaint");
            return;
        }
        // BuildWork is the work still to do: 25 left of 100 gives 75 done and a width of 30.
        // Without a type record the total is 0 and the bar is full.
        const double full = m_House->TypeRecord != nullptr ? m_House->TypeRecord->m_BuildWork : 0.0;
        m_W = static_cast<std::int16_t>(InfoBarWidth(full - m_House->BuildWork, full));
        return;
    }
    case INFO_UNIT_COUNTER:
        if (m_Unit == nullptr) {
            ReportError("Unit==NULL in TButton::Repaint");
            return;
        }
        m_Caption = DecimalText(CounterValue(m_Unit->Ammo));
        return;
    case INFO_NUMBER:
        if (m_Number == nullptr) {
            ReportError("Number==NULL in TButton::Repaint");
            return;
        }
        m_Caption = DecimalText(*m_Number);
        return;
    case INFO_UPGRADE: {
        // The building is read from the parent window at each drawing, not from the button's own
        // m_House.
        const THouse* house = m_Parent != nullptr ? m_Parent->m_House : nullptr;
        if (house == nullptr) {
            ReportError("Parent->House==NULL in TButton::Repaint");
            return;
        }
        // The countdown is the part left: 45 of 60 leaves 15 done, a width of 10. A total of 0
        // shows a full bar.
        const double total = house->UpgradeRunning;
        m_W = static_cast<std::int16_t>(InfoBarWidth(total - house->UpgradeCountdown, total));
        return;
    }
    default:
        return;
    }
}

void TButton::Draw()
{
    DrawAt(ScreenX(), ScreenY());
}

void TButton::DrawAt(std::int32_t sx, std::int32_t sy)
{
    // Has to run before the size tests below, because it may set the width to 0.
    if (m_ObjectMode == BUTTON_OBJECT_INFO && m_InfoKind >= INFO_UNIT_HEALTH && m_InfoKind <= INFO_UPGRADE)
        UpdateInfo();
    // An empty bar is therefore drawn one pixel wide, and the stretched drawing never gets a width
    // of 0.
    if (m_W == 0)
        m_W = 1;
    if (m_H == 0)
        m_H = 1;
    // A shaded button stays in its normal frame, whatever the events have set.
    if (m_Shaded != 0)
        m_Frame = 0;
    plat::Surface* target = g_pDDSBack;
    if (target == nullptr)
        return;
    if (m_Picture && m_FrameWidth > 0) {
        // Frame 2 of a strip with frames of 40 covers 80 to 120. The whole frame is stretched to
        // m_W, so a shorter bar is squeezed, not cut off.
        const plat::Rect frame{m_Frame * m_FrameWidth, 0, (m_Frame + 1) * m_FrameWidth, m_PictureHeight};
        DrawPictureStretched(target, *m_Picture, frame, sx, sy, m_W, m_H, true);
        if (m_Shaded != 0 && g_pButtonShadow != nullptr) {
            // Limits the source to the picture's real size, in case it is smaller than 40 x 40.
            const plat::Rect shade{0, 0, std::min(kShadowSize, g_pButtonShadow->Width()),
                                   std::min(kShadowSize, g_pButtonShadow->Height())};
            DrawPictureStretched(target, *g_pButtonShadow, shade, sx, sy, m_W, m_H, true);
        }
    }
    // A button with neither caption nor outline needs no drawing context.
    if (m_Caption.empty() && m_Framed == 0)
        return;
    plat::DrawContext dc(target);
    if (!dc)
        return;
    if (!m_Caption.empty()) {
        if (m_CaptionFont != nullptr)
            dc.SelectFont(m_CaptionFont);
        dc.SetBkMode(plat::kBkTransparent);
        int tw = 0, th = 0;
        dc.GetTextExtent(m_Caption, tw, th);
        int px = sx, py = sy;
        // Centres on the current size: in a button of 100 x 40, a text of 40 x 16 starts at 29
        // across (50 - 20 - 1) and 12 down (20 - 8). With another alignment the text starts at the
        // corner.
        if (m_CaptionAlign == CAPTION_CENTRED) {
            px = sx + m_W / 2 - tw / 2 - 1;
            py = sy + m_H / 2 - th / 2;
        }
        // Moves the caption one pixel right and down, so that it appears to sink with the pressed
        // picture.
        if (m_Frame == 1 && m_CaptionFollowsPress != 0) {
            ++px;
            ++py;
        }
        DrawWidgetText(dc, px, py, m_Caption, m_CaptionColor, true);
    }
    if (m_Framed != 0) {
        // The outline runs outside the button's area, so it does not cover the picture. The
        // previous pen is selected again afterwards.
        const plat::Pen old = dc.SelectPen(g_hSelectionPen);
        dc.MoveTo(sx - 1, sy - 1);
        dc.LineTo(sx + m_W + 1, sy - 1);
        dc.LineTo(sx + m_W + 1, sy + m_H + 1);
        dc.LineTo(sx - 1, sy + m_H + 1);
        dc.LineTo(sx - 1, sy - 1);
        dc.SelectPen(old);
    }
}

void DrawPieceButton(TButton& button, std::int32_t sx, std::int32_t sy)
{
    const TWindowPointer& p = g_WindowPointer;
    // The right and bottom edges are excluded, so two pieces side by side are never both under the
    // pointer.
    const bool over = sx <= p.x && p.x < sx + button.m_W && sy <= p.y && p.y < sy + button.m_H;
    // The frame is worked out anew at each drawing, so a piece needs no events of its own to look
    // right.
    button.m_Frame = over ? (p.leftHeld != 0 ? 1 : 2) : 0;
    button.DrawAt(sx, sy);
}

// ---- TToggle ------------------------------------------------------------------------------------------

TToggle::TToggle(std::uint16_t pictureId, TPictureEntry entry)
    : TWindow(pictureId, entry)
{
    m_Kind = WK_TOGGLE;
    // One frame is half of the picture; m_W is also the width that Draw cuts from it.
    m_W = static_cast<std::int16_t>(m_PictureWidth / 2);
    m_H = static_cast<std::int16_t>(m_PictureHeight);
}

bool TToggle::HandleEvent(std::uint8_t code, std::int32_t x, std::int32_t y, std::uint32_t)
{
    // A switch acts on the press, not on the release as TButton does.
    if (code != WE_LEFT_PRESS || m_Enabled == 0)
        return false;
    // Flipped before the callback, which therefore sees the new state. Any state other than 0 goes
    // to 0.
    m_State = m_State != 0 ? 0 : 1;
    PlayClickSound();
    // Without a callback the state still flips and the click sounds, but the event is reported as
    // not handled.
    if (m_OnClick == nullptr)
        return false;
    m_OnClick(this, x, y);
    return true;
}

void TToggle::Draw()
{
    if (m_Visible == 0 || !m_Picture || g_pDDSBack == nullptr || m_W <= 0)
        return;
    // Any state but 0 shows the second frame: the picture holds no third.
    const int frame = m_State != 0 ? 1 : 0;
    const plat::Rect src{frame * m_W, 0, (frame + 1) * m_W, m_PictureHeight};
    DrawPictureStretched(g_pDDSBack, *m_Picture, src, ScreenX(), ScreenY(), m_W, m_H, true);
}

// ---- factories ----------------------------------------------------------------------------------------

namespace {

std::uint16_t TooltipYAbove(const TContainer* container)
{
    // Held at 0 because a negative value would wrap in the unsigned type: a container at y 10
    // would give 65526. The position is taken once, so moving the container later does not move
    // the tooltip.
    return static_cast<std::uint16_t>(std::max<std::int32_t>(container->m_Y - kTooltipAbove, 0));
}

TButton* MakeButton(std::int16_t x, std::int16_t y, TContainer* container, TPictureEntry picture,
                    std::uint16_t cacheSlot, const char16_t* caption, const plat::Font* captionFont,
                    const char16_t* tooltip, TButtonCallback onClick, const char* who)
{
    if (container == nullptr)
        return nullptr;
    auto* button = new TButton(cacheSlot, picture);
    button->m_X = x;
    button->m_Y = y;
    if (caption != nullptr)
        button->SetCaption(caption, captionFont, kNumberColor, CAPTION_TOP_LEFT);
    if (tooltip != nullptr)
        button->SetTooltip(tooltip, kTooltipX, TooltipYAbove(container));
    button->m_OnClick = onClick;
    // The container takes over the button here, so the result of this call is what callers must
    // use, not the local pointer.
    return container->AddOwnedChild(button, who);
}

} // namespace

TButton* CreateIconButton(std::int16_t x, std::int16_t y, TContainer* container, TPictureEntry picture,
                          std::uint16_t cacheSlot, const char16_t* caption, const char16_t* tooltip,
                          TButtonCallback onClick)
{
    TButton* button = MakeButton(x, y, container, picture, cacheSlot, caption, g_hFont2, tooltip, onClick,
                                 "CreateIconButton");
    // Replaces the frame size taken from the picture, which is then stretched or shrunk to a
    // square of 40. The pointer is null when the button could not be added.
    if (button != nullptr) {
        button->m_W = INFO_BAR_WIDTH;
        button->m_H = INFO_BAR_WIDTH;
    }
    return button;
}

TButton* CreateMenuButton(std::int16_t x, std::int16_t y, TContainer* container, TPictureEntry picture,
                          std::uint16_t cacheSlot, const char16_t* caption, const char16_t* tooltip,
                          TButtonCallback onClick)
{
    return MakeButton(x, y, container, picture, cacheSlot, caption, g_hFont0, tooltip, onClick, "CreateMenuButton");
}

TStaticText* CreateTextButton(std::int16_t x, std::int16_t y, TContainer* container, TPictureEntry picture,
                              std::uint16_t cacheSlot, const char16_t* text, const char16_t* tooltip)
{
    // Checked before the label is created, so nothing is left without an owner.
    if (container == nullptr)
        return nullptr;
    auto* label = new TStaticText(cacheSlot, picture);
    label->m_X = x;
    label->m_Y = y;
    if (text != nullptr)
        label->SetText(text, g_hFont1, 0, 0);
    if (tooltip != nullptr)
        label->SetTooltip(tooltip, kTooltipX, TooltipYAbove(container));
    return container->AddOwnedChild(label, "CreateTextButton");
}

TTextButton* CreateInfoText(std::int16_t x, std::int16_t y, TContainer* container, const char16_t* text)
{
    if (container == nullptr)
        return nullptr;
    auto* info = new TTextButton(PICTURE_NONE, {}, text, x, y);
    // The font comes first because the character sizes are read next: 12 characters of width 8
    // make the text 96 wide, and a very long one stops at 32767.
    info->SetFont(g_hFont3, kNumberColor);
    // Sized for the font it is drawn in.
    info->m_W = ClampToI16(static_cast<std::int32_t>(info->Caption().size()) * info->m_CharWidth);
    info->m_H = static_cast<std::int16_t>(info->m_CharHeight);
    info->m_Shadow = 1;
    return container->AddOwnedChild(info, "CreateInfoText");
}
