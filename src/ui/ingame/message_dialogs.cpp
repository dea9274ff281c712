/*
 * Runs the in-game dialogs: a yes/no box, a pause window and messages shown one at a time.
 * ShowMessageWindow queues a message, ShowNextMessage opens it and keeps a copy in g_ShownMessage,
 * and CloseMessageWindow drops that copy and either brings up the next message or, for end flag 1,
 * starts the game's end. Button callbacks close their windows by setting m_CloseMe, and larger
 * window changes go through DeferScreenChange, because the callback of the window concerned may
 * still be running. The dialogs share g_bPaused, so a change to one must respect the pause held by
 * another.
 */
#include "ui/ingame/message_dialogs.h"

#include <deque>
#include <optional>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "devices/display.h"
#include "platform/draw.h"
#include "ui/frontend/menus.h"
#include "ui/ingame/group_window.h"
#include "ui/ingame/mission_window.h"
#include "ui/ingame/statistics_screen.h"
#include "ui/menus.h"
#include "ui/panel.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"
#include "ui/windows.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"

namespace {

constexpr std::uint32_t kConfirmTextColour = 0x1E1E1E;
constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyEscape = 27;

} // namespace

TContainer* ShowConfirmBox(std::int32_t x, std::int32_t y, const char16_t* text, TButtonCallback onYes,
                           TButtonCallback onNo)
{
    if (g_bPaused && g_InGameMenuWindow == nullptr)
        return nullptr;
    if (!IsNetGame())
        g_bPaused = 1;
    TInterfaceArchiveSwap archive(CONFIRM_ARCHIVE_PATH);
    auto* box = new TContainer(PICTURE_PRIVATE, "back.bmp");
    // A refused push leaves the box with this function, which must delete it.
    if (PushWindow(box) == nullptr) {
        delete box;
        return nullptr;
    }
    const std::int32_t screenW = g_pDDSBack ? g_pDDSBack->Width() : 1024;
    const std::int32_t screenH = g_pDDSBack ? g_pDDSBack->Height() : 768;
    // Centring needs both coordinates negative; with (-1, 10) the values are used as they stand.
    // On a screen 1024 wide, a box 400 wide is centred at x 312. The 1024 by 768 size stands in
    // when there is no back surface.
    box->m_X = static_cast<std::int16_t>(x < 0 && y < 0 ? (screenW - box->m_W) / 2 : x);
    box->m_Y = static_cast<std::int16_t>(x < 0 && y < 0 ? (screenH - box->m_H) / 2 : y);
    box->m_Modal = 1;
    if (auto* view = box->AddOwnedChild(new TTextView, "ShowConfirmBox")) {
        view->m_X = 58;
        view->m_Y = 55;
        view->m_W = 330;
        view->m_H = 106;
        view->SetFont(g_hFont2, kConfirmTextColour);
        // Leaves one pixel free on each side of the view: 1, 1, 329, 105.
        const std::int32_t rect[4] = {1, 1, view->m_W - 1, view->m_H - 1};
        view->SetViewRect(rect);
        view->m_Shadow = 0;
        view->SetText(text, 1);
    }
    if (TButton* yes = CreateMenuButton(29, 187, box, "yes.bmp", PICTURE_PRIVATE, nullptr, nullptr, onYes))
        yes->m_Hotkey = kKeyEnter;
    if (TButton* no = CreateMenuButton(230, 187, box, "no.bmp", PICTURE_PRIVATE, nullptr, nullptr, onNo))
        no->m_Hotkey = kKeyEscape;
    box->MarkPicturesForRelease();
    return box;
}

void CloseParentWindow(TButton* button, std::int32_t, std::int32_t)
{
    // The pointer is cleared together with the close request, so nothing reaches the menu through
    // it once the window is gone.
    if (g_InGameMenuWindow != nullptr) {
        g_InGameMenuWindow->m_CloseMe = 1;
        g_InGameMenuWindow = nullptr;
    }
    if (!IsNetGame())
        g_bPaused = 0;
    // A null button is accepted: the menu still closes and the pause still ends, but there is no
    // parent window to close.
    if (button != nullptr && button->m_Parent != nullptr)
        button->m_Parent->m_CloseMe = 1;
}

// ---- message windows --------------------------------------------------------------------------

TContainer* g_PauseWindow = nullptr;

namespace {

constexpr std::uint16_t kMessagePictureSlot = 499;
constexpr std::uint16_t kCloseSlot = 498;
constexpr std::uint16_t kPauseSlot = 497;
constexpr std::int16_t kMessageW = 500;
constexpr std::int16_t kMessageH = 200;
// Text starts at x 22, so a full line ends at 472, inside the window's 500 pixels.
constexpr int kMessageWrap = 450;
constexpr std::int16_t kMessageLineX = 22;
constexpr std::int16_t kMessageLineY = 57;
constexpr std::int16_t kMessageLineStep = 15;

struct TMessage {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::u16string text;
    int endFlag = 0;
};

// The message shown and those waiting, in order. A message waits as data, never as a hidden
// window, so a full window stack can lose none, least of all the one that ends the game.
TContainer* g_MessageWindow = nullptr;
// The end flag of the message last taken from the queue. CloseMessageWindow reads it after the
// TMessage copy has been dropped.
int g_MessageEndFlag = 0;
std::deque<TMessage> g_WaitingMessages;
// The message on screen, kept until the player closes it: a window closed under it (every window
// closed by an interface reload) does not lose it.
std::optional<TMessage> g_ShownMessage;

void MessageClosed(TButton*, std::int32_t, std::int32_t)
{
    CloseMessageWindow();
}

void ShowNextMessage();

TContainer* BuildMessageWindow(const TMessage& m)
{
    TInterfaceArchiveSwap archive(MESSAGE_ARCHIVE_PATH);
    TContainer* w = OpenWindow(kMessagePictureSlot, "window_message.bmp");
    if (w == nullptr)
        return nullptr;
    w->m_X = static_cast<std::int16_t>(m.x);
    w->m_Y = static_cast<std::int16_t>(m.y);
    w->m_W = kMessageW;
    w->m_H = kMessageH;
    if (TButton* close = CreateMenuButton(466, 16, w, "window_close.bmp", kCloseSlot, nullptr, nullptr, MessageClosed)) {
        close->m_W = 18;
        close->m_H = 13;
        close->m_Hotkey = kKeyEnter;
    }
    const plat::Font* font = g_hFont2;
    std::vector<std::u16string> lines{m.text};
    // Wrapping needs character widths, so without a font the whole text stays one line.
    if (font != nullptr)
        lines = WrapTextLines(m.text, kMessageWrap, [font](char16_t c) { return font->CharWidth(c); });
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto y = static_cast<std::int16_t>(kMessageLineY + kMessageLineStep * static_cast<int>(i));
        // A line must fit completely. Lines start at 57 and step by 15, so the ninth, at 177, ends
        // at 192 and is shown; a tenth would end at 207, so it and the rest are left out.
        if (y + kMessageLineStep > kMessageH)
            break;
        if (auto* line = w->AddOwnedChild(new TTextButton(PICTURE_NONE, {}, lines[i].c_str(), kMessageLineX, y),
                                          "ShowMessageWindow")) {
            line->SetFont(g_hFont2, 0);
            line->m_Shadow = 0;
        }
    }
    w->SetDragRect(0, 0, kMessageW, 41);
    return w;
}

void ShowNextMessage()
{
    // Stops at the first message that gets a window. One whose window cannot be built is dropped
    // and the next is tried, so a missing picture cannot block the queue.
    while (g_MessageWindow == nullptr && !g_WaitingMessages.empty()) {
        const TMessage m = std::move(g_WaitingMessages.front());
        g_WaitingMessages.pop_front();
        g_MessageWindow = BuildMessageWindow(m);
        g_MessageEndFlag = m.endFlag;
        g_ShownMessage.reset();
        // The copy is kept only for a message really on screen; otherwise ShowWaitingMessages
        // would bring back one that was never shown.
        if (g_MessageWindow != nullptr)
            g_ShownMessage = m;
        if (g_MessageWindow == nullptr && m.endFlag == 1) {
            // Without its window the game's end still comes.
            g_WaitingMessages.clear();
            DeferScreenChange([] { MessageDialogServices().endGame(); });
            return;
        }
    }
    // Lifts the pause only when no message is open or waiting and the pause window is not up, as
    // that window needs the game to stay paused.
    if (g_MessageWindow == nullptr && g_WaitingMessages.empty() && g_PauseWindow == nullptr && !IsNetGame())
        g_bPaused = 0;
}

void PauseClosed(TButton* button, std::int32_t, std::int32_t)
{
    // Clears the pause in network games too, because ReloadInterface sets it there as well.
    g_bPaused = 0;
    if (button != nullptr && button->m_Parent != nullptr)
        button->m_Parent->m_CloseMe = 1;
    // ShowPauseWindow takes a set pointer to mean that the window is open, so leaving it would
    // prevent the next pause window.
    g_PauseWindow = nullptr;
}

} // namespace

void EndGameFromMessage()
{
    if (MyStrateg != nullptr)
        ClearSelection(MyPlayer);
    UpdateInterfacePanel(1);
    // This service is optional: the step is skipped when nothing is bound to it.
    if (KORVELA_BOUND(MenuServices(), changeScreenMode))
        MenuServices().changeScreenMode(0);
    if (g_InGameMenuWindow != nullptr) {
        CloseWindow(g_InGameMenuWindow);
        g_InGameMenuWindow = nullptr;
    }
    MakeStatisticsMenu();
}

TContainer* ShowMessageWindow(std::int32_t x, std::int32_t y, const std::u16string& text, int endFlag)
{
    // The static's initialiser runs on the first call only, so the pointer is registered once.
    // ShowWaitingMessages relies on g_MessageWindow being null after the window was closed from
    // elsewhere.
    static const bool tracked = [] {
        TrackWindowPointer(&g_MessageWindow);
        return true;
    }();
    (void)tracked;
    // Checked before the pause is set, so a refused message does not stop the game. With 98 held
    // one more is taken; with 99 it is refused.
    if (text.empty() || MessageWindowCount() >= MESSAGE_WINDOW_LIMIT)
        return nullptr;
    if (!IsNetGame())
        g_bPaused = 1;
    g_WaitingMessages.push_back({x, y, text, endFlag});
    // Goes through ShowWaitingMessages rather than ShowNextMessage, so a message that lost its
    // window reopens ahead of this new one.
    if (g_MessageWindow == nullptr)
        ShowWaitingMessages();
    return g_MessageWindow;
}

TContainer* OpenMessageWindow()
{
    return g_MessageWindow;
}

std::size_t MessageWindowCount()
{
    // The open window and the kept copy are the same message and count once together; with three
    // waiting the result is 4. The copy alone still counts, as that message will be shown again.
    return (g_MessageWindow != nullptr || g_ShownMessage ? 1 : 0) + g_WaitingMessages.size();
}

void CloseMessageWindow()
{
    if (g_MessageWindow == nullptr)
        return;
    // Closed at the next drawing: this runs inside the window's own button callback.
    g_MessageWindow->m_CloseMe = 1;
    g_MessageWindow = nullptr;
    g_ShownMessage.reset();
    if (g_MessageEndFlag == 1) {
        // Reset at once so that one message asks for the game's end only once.
        g_MessageEndFlag = 0;
        g_WaitingMessages.clear();
        DeferScreenChange([] { MessageDialogServices().endGame(); });
        return;
    }
    // With nothing waiting, ShowNextMessage opens no window and only lifts the pause, so it can
    // run inside the callback.
    if (g_WaitingMessages.empty()) {
        ShowNextMessage();
        return;
    }
    // The next message opens after the input step, once no callback of this window runs.
    DeferScreenChange([] { ShowNextMessage(); });
}

void ShowWaitingMessages()
{
    if (g_MessageWindow != nullptr)
        return;
    // The message whose window went without the player closing it comes first again.
    if (g_ShownMessage) {
        // The end flag travels inside the message, so ShowNextMessage restores it along with the
        // text.
        g_WaitingMessages.push_front(std::move(*g_ShownMessage));
        g_ShownMessage.reset();
    }
    ShowNextMessage();
}

void ClearWaitingMessages()
{
    g_ShownMessage.reset();
    g_WaitingMessages.clear();
    // The window is only forgotten here, not closed. Clearing the end flag as well keeps it from
    // carrying over into a later game.
    g_MessageWindow = nullptr;
    g_MessageEndFlag = 0;
}

void DrawCenteredText(const char16_t* text, int endFlag)
{
    if (text == nullptr || *text == 0)
        return;
    // Logged first, so the text is kept even when the message limit refuses the window.
    AppendMissionLog(text);
    const std::int32_t screenW = g_pDDSBack ? g_pDDSBack->Width() : 1024;
    const std::int32_t screenH = g_pDDSBack ? g_pDDSBack->Height() : 768;
    // Subtracts half of the window's width and height: on a 1024 by 768 screen the message opens
    // at (262, 284).
    ShowMessageWindow((screenW - kMessageW) / 2, screenH / 2 - 100, text, endFlag);
}

bool ShowPauseWindow(bool closable, const char16_t* text)
{
    // An open pause window counts as success and keeps its own text and close button; the new
    // arguments are ignored.
    if (g_PauseWindow != nullptr)
        return true;
    TContainer* w = OpenWindow(kPauseSlot, "window_pause.bmp");
    if (w == nullptr)
        return false;
    const std::int32_t screenW = g_pDDSBack ? g_pDDSBack->Width() : 1024;
    const std::int32_t screenH = g_pDDSBack ? g_pDDSBack->Height() : 768;
    // The size is taken from the picture before the position, which is worked out from it.
    w->m_W = static_cast<std::int16_t>(w->m_PictureWidth);
    w->m_H = static_cast<std::int16_t>(w->m_PictureHeight);
    w->m_X = static_cast<std::int16_t>((screenW - w->m_W) / 2);
    w->m_Y = static_cast<std::int16_t>((screenH - w->m_H) / 2);
    if (closable)
        if (TButton* close = CreateMenuButton(222, 10, w, "window_close.bmp", kCloseSlot, nullptr, nullptr, PauseClosed)) {
            close->m_W = 18;
            close->m_H = 13;
            close->m_Hotkey = kKeyEscape;
        }
    if (text != nullptr && *text != 0)
        if (auto* line = w->AddOwnedChild(new TTextButton(PICTURE_NONE, {}, text, 20, 50), "ShowPauseWindow"))
            line->SetFont(g_hFont2, 0);
    w->SetDragRect(0, 0, static_cast<std::uint16_t>(w->m_W), 33);
    w->MarkPicturesForRelease();
    g_PauseWindow = w;
    return true;
}

void ReloadInterface(int pause)
{
    // Set at once as well as in the deferred step, so the game does not run on in between.
    g_bPaused = 1;
    // The windows go after the frame's window input: the key or order that asks for this may arrive
    // while a window's own callback is on the stack.
    DeferScreenChange([pause] {
        CloseAllWindows();
        // A window that had paused the game gives the pause back as it closes; the game stays.
        g_bPaused = 1;
        // A failed load is reported but does not stop the sequence; the group, pause and message
        // windows are still asked for.
        if (!Load_LesHeader(INTERFACE_ARCHIVE_SLOT, INTERFACE_ARCHIVE_PATH))
            ReportError("ReloadInterface: the interface archive Data\\Interface\\Interface.les does not open");
        ShowGroupWindow();
        // A pause argument of 0 gives a pause window without a close button, which the player
        // cannot dismiss from the window itself.
        ShowPauseWindow(pause != 0, nullptr);
        // A message the closing took away comes back, then those that waited behind it.
        ShowWaitingMessages();
    });
}

bool InitStub()
{
    return true;
}

// The single table is made on first use and shared by all callers. Its endGame slot starts empty,
// and calling an empty std::function throws, so it must be bound before a message with end flag 1
// can close.
TMessageDialogServices& MessageDialogServices()
{
    // Bound by the game's wiring at start-up.
    static TMessageDialogServices services;
    return services;
}

