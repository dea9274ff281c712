/*
 * Shows the mission log in a window, asks the question dialogs of mission goals and sends back
 * their answers. The log is kept apart from the window that displays it: ShowMissionInfo adds it
 * as a child and MissionWindowGone takes it out again. A dialog is built from the bytes of its
 * goal's record and remembered in g_Dialog, which the answer buttons read to learn what was asked.
 * Buttons only flag their window to close, because their callback is still running, while teardown
 * closes windows directly and frees the log last.
 */
#include "ui/ingame/mission_window.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/fonts.h"
#include "devices/cursor_state.h"
#include "devices/display.h"
#include "ui/frontend/menus.h"
#include "ui/ingame/map_mouse.h"
#include "ui/ingame/message_dialogs.h"
#include "ui/ingame/mission_goals.h"
#include "ui/setup_screen.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_objects.h"
#include "world/players/command.h"
#include "world/players/dispatcher.h"
#include "world/players/game_cycle.h"
#include "world/players/strateg.h"

TTextView* g_pMissionLog = nullptr;

namespace {

constexpr std::uint16_t kInfoSlot = 496;
constexpr std::uint16_t kInfoCloseSlot = 495;
constexpr std::uint16_t kDialogSlot = 107;
constexpr std::uint32_t kKeyEscape = 27;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kLogColour = 0; // black ink on the window's paper
const char* const kAnswerPictures[DIALOG_ANSWER_PICTURES] = {"yes.bmp", "no.bmp", "apply.bmp", "cancel.bmp",
                                                              "agree.bmp"};

TContainer* g_MissionWindow = nullptr;
// Is 1 only when opening the mission window set g_bPaused, so closing it does not end a pause that
// was already there.
std::uint8_t g_MissionWindowPaused = 0;

TTextView* NewMissionLog()
{
    auto* log = new TTextView;
    log->m_X = 37;
    log->m_Y = 75;
    log->m_W = 409;
    log->m_H = 216;
    log->SetFont(g_hFont2, kLogColour);
    const std::int32_t view[4] = {5, 0, 352, 207};
    log->SetViewRect(view);
    const std::int32_t up[4] = {386, 0, 408, 11};
    const std::int32_t down[4] = {388, 207, 408, 217};
    log->SetScrollRects(up, down);
    log->m_Shadow = 0;
    return log;
}

// Creates the log on first use, so text can be appended before the mission window has been opened.
TTextView* MissionLog()
{
    if (g_pMissionLog == nullptr)
        g_pMissionLog = NewMissionLog();
    return g_pMissionLog;
}

// Runs as the window's m_OnDestroy callback. The pause is lifted only if this window set it and
// the game is not a network game; both variables are then cleared so that ShowMissionInfo can open
// a new window.
void MissionWindowGone(TContainer* window)
{
    // The log goes back to this module before the window deletes its children.
    if (g_pMissionLog != nullptr)
        window->RemoveChildWindow(g_pMissionLog);
    if (g_MissionWindowPaused && !IsNetGame())
        g_bPaused = 0;
    g_MissionWindowPaused = 0;
    g_MissionWindow = nullptr;
}

void MissionWindowClosed(TButton* button, std::int32_t, std::int32_t)
{
    if (button != nullptr && button->m_Parent != nullptr)
        button->m_Parent->m_CloseMe = 1;
}

// The dialog on screen: whose goal and which record.
struct TOpenDialog {
    // Null means no question is open, and Answer then sends nothing.
    TContainer* window = nullptr;
    std::uint8_t player = 0;
    std::size_t goal = 0;
    std::size_t dialog = 0;
};
TOpenDialog g_Dialog;

// Returns the address of one dialog inside the goal's record, or null for a player above 7, an
// empty player slot, a dialog index out of range or a goal that PlayerGoal does not find. Dialogs
// lie one after another, so dialog 2 starts GOAL_DIALOGS + 2 * GOAL_DIALOG_SIZE bytes into the
// record.
const std::uint8_t* DialogRecord(std::uint8_t player, std::size_t goal, std::size_t dialog)
{
    TStrateg* s = player < 8 ? g_Strateg[player] : nullptr;
    if (s == nullptr || dialog >= GOAL_MAX_DIALOGS)
        return nullptr;
    const std::uint8_t* record = PlayerGoal(*s, goal);
    return record != nullptr ? record + GOAL_DIALOGS + dialog * GOAL_DIALOG_SIZE : nullptr;
}

void Answer(TButton* button, std::uint8_t answer)
{
    // The copy is taken because g_Dialog is cleared before the answer goes out. A second click on
    // the closing window then finds a null window and sends no second answer.
    const TOpenDialog open = g_Dialog;
    if (button != nullptr && button->m_Parent != nullptr)
        button->m_Parent->m_CloseMe = 1;
    g_Dialog = {};
    if (open.window == nullptr || open.player != MyPlayer)
        return;
    SendDialogAnswer(open.goal, open.dialog, answer);
}

void AnswerOne(TButton* button, std::int32_t, std::int32_t)
{
    Answer(button, 1);
}

void AnswerTwo(TButton* button, std::int32_t, std::int32_t)
{
    Answer(button, 2);
}

// Reduces a stored picture path to a bare lower-case file name: "Art\Map.BMP" becomes "map.bmp".
// The length is capped at DIALOG_PICTURE_BYTES - 1, so a field without a terminating zero is not
// read past its end. An empty field gives an empty name, and the dialog then has no picture.
std::string PictureEntryName(const std::uint8_t* bytes)
{
    std::string name(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), DIALOG_PICTURE_BYTES - 1));
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

} // namespace

void AppendMissionLog(const char16_t* text)
{
    if (text == nullptr || *text == 0)
        return;
    MissionLog()->AddText(text);
}

void ShowMissionInfo()
{
    if (g_MissionWindow != nullptr)
        return;
    // Noted before the window opens but applied only after OpenWindow succeeds; otherwise a failed
    // open would leave the game paused with no window to resume it.
    const bool pausedHere = !IsNetGame() && g_bPaused == 0;
    // Stays in scope until the function returns, so it covers the close button's picture as well
    // as the background.
    TInterfaceArchiveSwap archive(MISSION_INFO_ARCHIVE_PATH);
    TContainer* w = OpenWindow(kInfoSlot, "info_mission.bmp");
    if (w == nullptr)
        return;
    if (pausedHere)
        g_bPaused = 1;
    g_MissionWindowPaused = pausedHere ? 1 : 0;
    g_MissionWindow = w;
    const std::int32_t screenW = g_pDDSBack ? g_pDDSBack->Width() : 1024;
    const std::int32_t screenH = g_pDDSBack ? g_pDDSBack->Height() : 768;
    // On a 1024 by 768 surface this gives the position (262, 284).
    w->m_X = static_cast<std::int16_t>((screenW - 500) / 2);
    w->m_Y = static_cast<std::int16_t>(screenH / 2 - 100);
    w->m_W = 454;
    w->m_H = 329;
    w->m_OnDestroy = MissionWindowGone;
    if (TButton* close = CreateMenuButton(422, 12, w, "zadclose.bmp", kInfoCloseSlot, nullptr, nullptr, MissionWindowClosed)) {
        close->m_W = 25;
        close->m_H = 26;
        close->m_Hotkey = kKeyEscape;
    }
    w->SetDragRect(0, 0, static_cast<std::uint16_t>(w->m_W), 44);
    w->AddChildWindow(MissionLog());
    // The title comes from a service slot; while nothing is bound to it the caption is empty.
    const std::u16string title = KORVELA_BOUND(MissionWindowServices(), title) ? MissionWindowServices().title() : std::u16string();
    if (auto* caption = w->AddOwnedChild(new TTextButton(PICTURE_NONE, {}, title.c_str(), 140, 17), "ShowMissionInfo")) {
        caption->SetFont(g_hFont2, kWhite);
        caption->m_Shadow = 1;
    }
}

TContainer* MissionInfoWindow()
{
    return g_MissionWindow;
}

void ShowMissionDialog(std::uint8_t player, std::size_t goal, std::size_t dialog)
{
    const std::uint8_t* record = DialogRecord(player, goal, dialog);
    if (record == nullptr || record[DIALOG_PRESENT] == 0)
        return;
    // Only one question is open at a time. The old one is forgotten before the new window is
    // opened, so if that fails no stale record is left to answer.
    if (g_Dialog.window != nullptr) {
        g_Dialog.window->m_CloseMe = 1;
        g_Dialog = {};
    }
    // The static initialiser runs once, at the first dialog to get this far, so the pointer is
    // registered a single time however many dialogs follow.
    static const bool tracked = [] {
        TrackWindowPointer(&g_Dialog.window);
        return true;
    }();
    (void)tracked;
    TInterfaceArchiveSwap archive(MISSION_DIALOG_ARCHIVE_PATH);
    TContainer* w = OpenWindow(kDialogSlot, "back.bmp");
    if (w == nullptr)
        return;
    const std::int32_t screenW = g_pDDSBack ? g_pDDSBack->Width() : 1024;
    const std::int32_t screenH = g_pDDSBack ? g_pDDSBack->Height() : 768;
    w->m_W = static_cast<std::int16_t>(w->m_PictureWidth);
    w->m_H = static_cast<std::int16_t>(w->m_PictureHeight);
    w->m_X = static_cast<std::int16_t>((screenW - w->m_W) / 2);
    w->m_Y = static_cast<std::int16_t>((screenH - w->m_H) / 2);
    const std::string picture = PictureEntryName(record + DIALOG_PICTURE);
    if (!picture.empty()) {
        auto* image = new TStaticText(PICTURE_PRIVATE, picture.c_str());
        image->m_X = 150;
        image->m_Y = 10;
        image->m_W = static_cast<std::int16_t>(image->m_PictureWidth);
        image->m_H = static_cast<std::int16_t>(image->m_PictureHeight);
        w->AddOwnedChild(image, "ShowMissionDialog");
    }
    std::u16string text;
    for (std::size_t c = 0; c < DIALOG_TEXT_CHARS; ++c) {
        // Each character is two bytes, low byte first: 0x41 then 0x04 gives 0x0441. The text ends
        // at the first zero character or after DIALOG_TEXT_CHARS, so a full field needs no
        // terminator.
        const auto ch = static_cast<char16_t>(record[DIALOG_TEXT + 2 * c] | record[DIALOG_TEXT + 2 * c + 1] << 8);
        if (ch == 0)
            break;
        text += ch;
    }
    if (auto* line = w->AddOwnedChild(new TTextButton(PICTURE_NONE, {}, text.c_str(), 10, 200), "ShowMissionDialog"))
        line->SetFont(g_hFont2, 0);
    const struct {
        std::size_t picture;
        std::int16_t x;
        TButtonCallback onClick;
    } answers[2] = {{DIALOG_ANSWER1_PICTURE, 50, AnswerOne}, {DIALOG_ANSWER2_PICTURE, 250, AnswerTwo}};
    for (const auto& a : answers) {
        // Picture numbers count from 1, and 0 or a number past the table means no button. A value
        // of 2 picks "no.bmp" and slot 109. The answer sent depends on the button's place in the
        // answers array, not on its picture.
        const std::uint8_t k = record[a.picture];
        if (k == 0 || k > DIALOG_ANSWER_PICTURES)
            continue;
        CreateMenuButton(a.x, 300, w, kAnswerPictures[k - 1], static_cast<std::uint16_t>(kDialogSlot + k), nullptr,
                         nullptr, a.onClick);
    }
    g_Dialog = {w, player, goal, dialog};
}

TNetData* NewDialogAnswerOrder(std::size_t goal, std::size_t dialog, std::uint8_t answer)
{
    TNetData* order = NewNetData(COMMAND_CLASS_GAME, COMMAND_ID_DIALOG_ANSWER);
    order->params[0] = static_cast<std::uint32_t>(goal);
    order->params[1] = static_cast<std::uint32_t>(dialog);
    order->params[2] = answer;
    return order;
}

void SendDialogAnswer(std::size_t goal, std::size_t dialog, std::uint8_t answer)
{
    if (IsNetGame()) {
        // Nothing changes here until the order comes back, on every machine at once.
        SendCommand(NewDialogAnswerOrder(goal, dialog, answer));
        return;
    }
    // After the input step: the answer may open the next dialog, and the button's window still runs
    // its callback.
    const std::uint8_t player = MyPlayer;
    DeferScreenChange([player, goal, dialog, answer] {
        AnswerMissionDialog(player, static_cast<std::uint32_t>(goal), static_cast<std::uint32_t>(dialog), answer);
    });
}

TContainer* MissionDialogWindow()
{
    return g_Dialog.window;
}

// A new game starts with nothing of the last one's interface: not paused, no message waiting, no
// mission window holding the pause, no order or building site armed on the cursor.
void ResetInterfaceGameState()
{
    g_bPaused = 0;
    ClearWaitingMessages();
    g_MissionWindowPaused = 0;
    // Taken only for the cursor fields below; the pause flag and the messages are reset before it.
    std::lock_guard lock(g_InputLock);
    g_CursorMode = 0;
    g_PlacingHouseType = -1;
}

void ListInterfaceGameState(std::vector<std::string>& lines)
{
    std::lock_guard lock(g_InputLock);
    lines.push_back("paused " + std::to_string(g_bPaused.load()) + " by the mission window " +
                    std::to_string(g_MissionWindowPaused) + " messages " + std::to_string(MessageWindowCount()));
    lines.push_back("cursor mode " + std::to_string(g_CursorMode) + " placing " + std::to_string(g_PlacingHouseType));
}

void CloseInGameMenuWindow()
{
    if (g_InGameMenuWindow != nullptr) {
        // The pointer is cleared after the close, so a repeated call does nothing.
        CloseWindow(g_InGameMenuWindow);
        g_InGameMenuWindow = nullptr;
    }
}

void FreeMessageQueue()
{
    // The game's message and question go with it: a game loaded over this one (the load window,
    // a quick load) would otherwise show them with nothing behind them, a message whose close
    // button no longer closes it and a question whose answer would act on the new game.
    if (TContainer* shown = OpenMessageWindow())
        CloseWindow(shown);
    if (g_Dialog.window != nullptr)
        CloseWindow(g_Dialog.window);
    g_Dialog = {};
    ClearWaitingMessages();
    // g_MissionWindow is null by the time FreeMissionLog runs, so here the log is detached by the
    // window's destroy callback, MissionWindowGone, and not by FreeMissionLog itself.
    if (g_MissionWindow != nullptr) {
        CloseWindow(g_MissionWindow);
        g_MissionWindow = nullptr;
    }
    FreeMissionLog();
}

void FreeMissionLog()
{
    if (g_pMissionLog == nullptr)
        return;
    // The window must let go of the log before the delete, or it would keep a pointer to a freed
    // child.
    if (g_MissionWindow != nullptr)
        g_MissionWindow->RemoveChildWindow(g_pMissionLog);
    delete g_pMissionLog;
    g_pMissionLog = nullptr;
}

TTextView* CreateMissionLog()
{
    FreeMissionLog();
    g_pMissionLog = NewMissionLog();
    return g_pMissionLog;
}

TMissionWindowServices& MissionWindowServices()
{
    static TMissionWindowServices services;
    return services;
}
