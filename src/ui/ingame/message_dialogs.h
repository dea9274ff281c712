#pragma once
// The in-game message dialogs: the confirmation box that asks a question with yes and no. Main
// thread only.
#include <cstdint>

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
