#pragma once
// The group window near the top of the game screen: the local player's unit groups as numbered
// buttons; a press selects that group through the order queue, so that every machine of a network
// game applies it. A button at its left collapses the window to itself and opens it again.
//
// Threads: main thread only.
#include <cstdint>
#include <vector>

class TButton;
class TContainer;
class TGroupManager;

constexpr std::uint16_t GROUP_WINDOW_X = 50;
constexpr std::uint16_t GROUP_WINDOW_Y = 40;
constexpr std::uint16_t GROUP_WINDOW_MAX_H = 90;
constexpr int GROUP_WINDOW_MAX_BUTTONS = 99;
constexpr const char* GROUP_WINDOW_ARCHIVE = "Data\\Interface\\InterfaceGroup.les";

// Where the group buttons stand for n groups in a window of the given maximum size.
struct TGroupLayout {
    int count = 0; // buttons shown (at most 99)
    int side = 40; // a button's side
    int step = 44;
    int perRow = 1;
    int width = 50; // the window's size
    int height = 50;
    std::vector<std::int16_t> x, y;
};
TGroupLayout LayoutGroupButtons(int groups, int maxWidth, int maxHeight);

// The window, or null while it is closed; the stack forgets it when it closes.
extern TContainer* g_GroupWindow;
// 1 while the window shows only its collapse button.
extern std::uint8_t g_GroupWindowCollapsed;

void ShowGroupWindow();
void HideGroupWindow();
// Refills the window from the local player's groups (forceOpen/forceClosed set the collapsed state
// first).
void ToggleGroupWindow();
void ToggleGroupWindow(bool forceOpen, bool forceClosed);
void FillGroupWindow(TGroupManager* manager, TContainer* window);
// A group button's press.
void OnGroupButton(TButton* button, std::int32_t x, std::int32_t y);
// Reopens the window after a display change when it was open.
void ReshowGroupWindow();
