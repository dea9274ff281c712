/*
 * Shows the local player's groups as numbered buttons and turns a press into a select order.
 * ShowGroupWindow creates the window, and FillGroupWindow deletes and rebuilds its buttons from
 * the group manager on each refill, placing them with LayoutGroupButtons. A button carries the
 * group's id for the order and a running number for the eye. The selection itself changes when the
 * order is carried out; Draw reads it back each frame for the highlight. The collapsed state lives
 * outside the window, so a refill can apply it.
 */
#include "ui/ingame/group_window.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/fonts.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "platform/text.h"
#include "ui/widgets/button.h"
#include "ui/widgets/widget_services.h"
#include "ui/widgets/window_stack.h"
#include "world/movement/group.h"
#include "world/movement/group_selection.h"
#include "world/players/command.h"
#include "world/players/game_cycle.h"
#include "world/players/group_manager.h"
#include "world/players/strateg.h"

TContainer* g_GroupWindow = nullptr;
std::uint8_t g_GroupWindowCollapsed = 0;

namespace {

constexpr std::uint8_t kSelectGroupCommand = 66;
constexpr std::uint32_t kNumberColour = 0x99F7FF; // RGB (255, 247, 153) as 0x00BBGGRR
// The widest the window may get, set by ShowGroupWindow. It is kept apart from m_W because a
// refill shrinks m_W to the buttons, and the next layout still needs the full width.
std::uint16_t g_GroupWindowMaxW = 0;

// The group numbers are drawn over the buttons after the buttons themselves.
class TGroupWindow : public TContainer {
public:
    TGroupWindow()
        : TContainer(PICTURE_NONE, {})
    {
    }
    void Draw() override
    {
        // The highlight follows the selection between refills.
        const TGroupManager* manager = MyStrateg != nullptr ? MyStrateg->GroupManager.get() : nullptr;
        // Groups are looked up again by id, not by a kept pointer, since a group may have gone
        // since the last refill.
        for (int i = 0; i < m_ChildCount && manager != nullptr; ++i)
            if (auto* b = GroupButton(m_Children[i]))
                b->m_Framed = IsGroupShownSelected(manager->FindGroupById(b->m_ObjectMode)) ? 1 : 0;
        TContainer::Draw();
        if (g_pDDSBack == nullptr || m_Visible == 0)
            return;
        plat::DrawContext dc(g_pDDSBack);
        if (!dc)
            return;
        if (g_hFont3 != nullptr)
            dc.SelectFont(g_hFont3);
        dc.SetBkMode(plat::kBkTransparent);
        dc.SetTextAlign(plat::kTextAlignLeft | plat::kTextAlignTop);
        for (int i = 0; i < m_ChildCount; ++i) {
            const TButton* b = GroupButton(m_Children[i]);
            if (b == nullptr || b->m_Visible == 0)
                continue;
            // The digits are plain ASCII, so widening each char to char16_t gives the right text.
            const std::string digits = std::to_string(b->m_SecondValue);
            const std::u16string number(digits.begin(), digits.end());
            const int x = b->ScreenX() + b->m_W / 2 - 4;
            const int y = b->ScreenY() + b->m_H / 2 - 6;
            // The number is drawn twice, black first, so that the coloured copy lies over its own
            // shadow. A button of side 40 at screen position (95, 45) gets the black digits at
            // (111, 59) and the coloured ones at (109, 57).
            dc.SetTextColor(0);
            dc.TextOut(x, y, number);
            dc.SetTextColor(kNumberColour);
            dc.TextOut(x - 2, y - 2, number);
        }
    }

private:
    // A group's button carries the group's number; the collapse button none.
    static TButton* GroupButton(TWindow* child)
    {
        // FillGroupWindow numbers the groups from 1 to 99, so 0xFFFF can't be mistaken for one.
        // The cast gives null for a child that is not a button.
        auto* b = dynamic_cast<TButton*>(child);
        return b != nullptr && b->m_SecondValue != 0xFFFF ? b : nullptr;
    }
};

void OnCollapseButton(TButton*, std::int32_t, std::int32_t)
{
    // The refill destroys this button: it runs after the frame's input.
    DeferScreenChange([] {
        // Despite its name, ToggleGroupWindow only refills, so the flag has to be flipped before
        // the call.
        g_GroupWindowCollapsed = g_GroupWindowCollapsed != 0 ? 0 : 1;
        ToggleGroupWindow();
    });
}

bool Blocked()
{
    return g_bEditorMode != 0 || g_bTearingDown != 0 || MyStrateg == nullptr;
}

// Without the interface archive the window system is not up (a game run without a screen): there
// is nothing to show, and the archive swap must not open the archive behind the owner's back.
bool WindowSystemUp()
{
    return GetLesEntryCount(INTERFACE_ARCHIVE_SLOT) != 0;
}

} // namespace

// Buttons have side 40 while the groups are fewer than the 45-pixel cells of the area; from there
// on the side comes from the area's share per button, held between 4 and 40. At 924 by 90 the area
// is 834 by 85, which makes 18 cells, so 10 groups get side 40. With 50 groups the share is about
// 1417 square pixels, its root 37, and the side 33 with a step of 37.
TGroupLayout LayoutGroupButtons(int groups, int maxWidth, int maxHeight)
{
    TGroupLayout l;
    l.count = std::clamp(groups, 0, GROUP_WINDOW_MAX_BUTTONS);
    const int areaW = std::max(maxWidth - 90, 0);
    const int areaH = std::max(maxHeight - 5, 0);
    const int cells = (areaW / 45) * (areaH / 45);
    if (l.count < cells || l.count == 0) {
        l.side = 40;
    } else {
        const double area = static_cast<double>(areaW) * areaH;
        l.side = std::min(40, static_cast<int>(std::sqrt(area / l.count)) - 4);
        l.side = std::max(l.side, 4);
    }
    l.step = l.side + 4;
    // At least one per row, since the positions below divide by it. At width 924 and step 44 it is
    // 835 / 44 = 18.
    l.perRow = std::max((maxWidth - l.step - 45) / l.step, 1);
    for (int i = 0; i < l.count; ++i) {
        // The first 45 pixels of each row are left to the collapse button. With 18 per row and
        // step 44, button 20 is the third of the second row: x 2 * 44 + 45 = 133, y 44 + 5 = 49.
        l.x.push_back(static_cast<std::int16_t>((i % l.perRow) * l.step + 45));
        l.y.push_back(static_cast<std::int16_t>((i / l.perRow) * l.step + 5));
    }
    if (l.count == 0) {
        l.width = l.height = 50;
        return l;
    }
    const int last = l.count - 1;
    l.height = (last / l.perRow + 1) * l.step + 5;
    // A single row makes the window just wide enough, 10 * 44 + 45 = 485 for ten buttons; more
    // rows take the full width.
    l.width = l.count <= l.perRow ? (last % l.perRow + 1) * l.step + 45 : maxWidth;
    return l;
}

void FillGroupWindow(TGroupManager* manager, TContainer* window)
{
    if (window == nullptr)
        return;
    TInterfaceArchiveSwap archive(GROUP_WINDOW_ARCHIVE);
    // This destroys the existing buttons, so a refill must not run inside the callback of one of
    // them.
    window->DeleteChildren();
    const std::u16string showTip = GetResString(u"IDS_GROUP_SHOW");
    CreateIconButton(5, 5, window, "groupwindow.bmp", PICTURE_PRIVATE, nullptr, showTip.c_str(), OnCollapseButton);
    // Disbanded groups and groups with no live units get no button. The numbers count what is
    // left, so a group's number can drop when an earlier one goes, while its id stays.
    std::vector<TGroup*> groups;
    if (manager != nullptr)
        for (TGroup* g : manager->Groups())
            if (g != nullptr && g->DisbandedFlag() == 0 && g->LiveCount != 0)
                groups.push_back(g);
    // Nothing but the collapse button is left to show, so the window shrinks to 50 by 50, the size
    // the layout gives for no groups.
    if (g_GroupWindowCollapsed != 0 || groups.empty()) {
        window->m_W = window->m_H = 50;
        return;
    }
    const TGroupLayout l = LayoutGroupButtons(static_cast<int>(groups.size()), g_GroupWindowMaxW, GROUP_WINDOW_MAX_H);
    const std::u16string numberText = GetResString(u"IDS_GROUP_NUMBER");
    for (int i = 0; i < l.count; ++i) {
        const std::u16string tip = numberText + std::u16string(u" ") +
                                   [&] {
                                       const std::string d = std::to_string(i + 1);
                                       return std::u16string(d.begin(), d.end());
                                   }();
        TButton* b = CreateIconButton(l.x[static_cast<std::size_t>(i)], l.y[static_cast<std::size_t>(i)], window,
                                      "group.bmp", PICTURE_PRIVATE, nullptr, tip.c_str(), OnGroupButton);
        if (b == nullptr)
            break;
        // Overrides the size the button was created with, so that it matches the spacing the
        // layout worked out.
        b->m_W = b->m_H = static_cast<std::int16_t>(l.side);
        // The id is what OnGroupButton sends and what Draw looks up; the number below serves only
        // for display and for telling group buttons apart.
        b->m_ObjectMode = groups[static_cast<std::size_t>(i)]->Id;
        b->m_SecondValue = static_cast<std::uint16_t>(i + 1);
        b->m_Framed = IsGroupShownSelected(groups[static_cast<std::size_t>(i)]) ? 1 : 0;
    }
    window->m_W = static_cast<std::int16_t>(l.width);
    window->m_H = static_cast<std::int16_t>(l.height);
}

void ShowGroupWindow()
{
    if (Blocked() || !WindowSystemUp())
        return;
    HideGroupWindow();
    TrackWindowPointer(&g_GroupWindow);
    const std::int32_t screenW = g_ScreenWidth != 0 ? g_ScreenWidth : 1024;
    g_GroupWindowMaxW = static_cast<std::uint16_t>(std::max(screenW - 100, 100));
    auto* window = new TGroupWindow;
    window->m_X = GROUP_WINDOW_X;
    window->m_Y = GROUP_WINDOW_Y;
    window->m_W = static_cast<std::int16_t>(g_GroupWindowMaxW);
    window->m_H = GROUP_WINDOW_MAX_H;
    // A window the stack did not take still belongs to this function and is deleted here.
    if (PushWindow(window) == nullptr) {
        delete window;
        return;
    }
    g_GroupWindow = window;
    g_GroupWindowCollapsed = 0;
    FillGroupWindow(MyStrateg->GroupManager.get(), window);
}

void HideGroupWindow()
{
    if (g_GroupWindow == nullptr)
        return;
    TContainer* window = g_GroupWindow;
    // The global is cleared before the close, so nothing that runs during it finds a window about
    // to go.
    g_GroupWindow = nullptr;
    CloseWindow(window);
}

void ReshowGroupWindow()
{
    if (g_GroupWindow != nullptr) {
        // ShowGroupWindow always opens expanded, so the state is saved around it and a second
        // refill applies it. If the window could not be opened again, that refill finds a null
        // pointer and returns.
        const std::uint8_t collapsed = g_GroupWindowCollapsed;
        ShowGroupWindow();
        g_GroupWindowCollapsed = collapsed;
        ToggleGroupWindow();
    }
}

void ToggleGroupWindow(bool forceOpen, bool forceClosed)
{
    // forceOpen wins when both are set; with neither the state stays and the window is only
    // refilled.
    if (forceOpen)
        g_GroupWindowCollapsed = 0;
    else if (forceClosed)
        g_GroupWindowCollapsed = 1;
    ToggleGroupWindow();
}

void ToggleGroupWindow()
{
    // A dead player's window is left as it is, without a refill.
    if (Blocked() || MyStrateg == nullptr || MyStrateg->Dead != 0 || g_GroupWindow == nullptr)
        return;
    FillGroupWindow(MyStrateg->GroupManager.get(), g_GroupWindow);
}

void OnGroupButton(TButton* button, std::int32_t, std::int32_t)
{
    if (button == nullptr || MyStrateg == nullptr)
        return;
    const std::uint32_t id = button->m_ObjectMode;
    if (IsNetGame()) {
        // Carries the same command and the same params[0] as the local order below, so both roads
        // mean the same to whoever runs them.
        TNetData* message = NewNetData(COMMAND_CLASS_GAME, kSelectGroupCommand);
        message->PlayerSend = MyPlayer;
        message->params[0] = id;
        SendCommand(message);
        return;
    }
    // Single play takes the same road through the local queue, so the selection changes inside the
    // game cycle like every other order.
    THeapItem* item = NewCommand(COMMAND_CLASS_GAME, kSelectGroupCommand, 0.0f, 0.0f);
    item->params[0] = id;
    MyStrateg->AddCommand(item);
}
