#pragma once
// The in-game message dialogs: the message windows and the messages waiting behind them, the
// pause window, and the confirmation box that asks a question with yes and no. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/service_table.h"
#include "ui/widgets/button.h"

constexpr const char* CONFIRM_ARCHIVE_PATH = "Data\\Interface\\Confirm.les";

// A modal question at (x, y), centred when both are negative, with the text, a yes button (Enter)
// and a no button (Escape). Pauses single play; nothing happens while the game stands paused with
// no in-game menu open. The box, or null when it was not opened.
TContainer* ShowConfirmBox(std::int32_t x, std::int32_t y, const char16_t* text, TButtonCallback onYes,
                           TButtonCallback onNo);
// The answer buttons' closing step: closes the in-game menu if it is open, lets single play go on,
// and closes the button's own window (at the next drawing: the button's callback is running).
void CloseParentWindow(TButton* button, std::int32_t x = 0, std::int32_t y = 0);

constexpr const char* MESSAGE_ARCHIVE_PATH = "Data\\Interface\\WindowMessage.les";
// The most messages held at once (the one shown and those waiting).
constexpr std::size_t MESSAGE_WINDOW_LIMIT = 99;

// A message window at (x, y) with the text and its end flag (1: closing it ends the game). One
// message window is open at a time: a message that comes while one is open waits, as text, until
// the windows before it have closed. Single play is paused from the first message until the last
// closes. Null when the text is empty or 99 messages are held; otherwise the window shown (the
// earlier one, when this message waits), or null when its picture is missing.
TContainer* ShowMessageWindow(std::int32_t x, std::int32_t y, const std::u16string& text, int endFlag);
// The message window shown and the number of messages held (shown and waiting).
TContainer* OpenMessageWindow();
std::size_t MessageWindowCount();
// Closes the message window shown as its close button does (the tests' and the game end's way).
void CloseMessageWindow();
// After every window was closed under them (the interface's reload): the message that was on
// screen opens again, then the waiting ones follow as before. Nothing while one is open.
void ShowWaitingMessages();
// Forgets the waiting messages (game teardown).
void ClearWaitingMessages();
// The text kept in the mission log, then shown centred in a message window; an empty text does
// nothing.
void DrawCenteredText(const char16_t* text, int endFlag);
// The pause window, with a close button (Escape) when closable and an optional text; false when
// its picture is missing.
bool ShowPauseWindow(bool closable, const char16_t* text);
// A step of the game load that has nothing to prepare.
bool InitStub();

// What closing a message with end flag 1 does: the game ends and the statistics open (the game's
// wiring shuts a network game with too few players left down first). Tests put a recording
// stand-in here.
struct TMessageDialogServices {
    std::function<void()> endGame;

    template <class Visit>
    void ForEachSlot(Visit&& visit)
    {
        visit("endGame", endGame);
    }
};
KORVELA_SLOT_COUNT(TMessageDialogServices, 1);
TMessageDialogServices& MessageDialogServices();
// The interface's part of the game's end that closing a message asks for.
void EndGameFromMessage();
