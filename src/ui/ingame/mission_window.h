#pragma once
// The mission window with the running log of every message shown, and the question dialogs of a
// mission's goals. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/service_table.h"

class TContainer;
struct TNetData;
class TTextView;

constexpr const char* MISSION_INFO_ARCHIVE_PATH = "Data\\Interface\\InfoMission.les";
constexpr const char* MISSION_DIALOG_ARCHIVE_PATH = "Data\\Interface\\Dialog.les";

// The log of every message shown in this game. It belongs to this module alone: the mission
// window shows it as a child and gives it back before the window goes, so closing every window
// never frees it. Made fresh at each game's start (LoadInterfaceGraphics), or at the first message
// where no game made it.
extern TTextView* g_pMissionLog;
void AppendMissionLog(const char16_t* text);
// Frees the last game's log and makes an empty one; the caller gives it its scroll thumb.
TTextView* CreateMissionLog();
// Frees the log (taken out of the mission window first when that shows it).
void FreeMissionLog();
// The mission window, once at a time; pauses single play while it is open, when it paused it.
void ShowMissionInfo();
TContainer* MissionInfoWindow();
// The question dialog `dialog` (from 0) of the local player's goal; nothing when it is absent.
void ShowMissionDialog(std::uint8_t player, std::size_t goal, std::size_t dialog);
TContainer* MissionDialogWindow();
// The answer (1 or 2) of the local player to its open dialog: an order in a network game, so every
// machine runs it on the same cycle; in single play it runs after the input step.
void SendDialogAnswer(std::size_t goal, std::size_t dialog, std::uint8_t answer);
// The order of an answer (class 3, COMMAND_ID_DIALOG_ANSWER), the caller's to send.
TNetData* NewDialogAnswerOrder(std::size_t goal, std::size_t dialog, std::uint8_t answer);
// Game teardown: the mission log, the waiting messages and the windows of the message shown and
// of the open question go.
void FreeMessageQueue();

// The title the mission window shows: the mission's name, or the random map's caption.
struct TMissionWindowServices {
    std::function<std::u16string()> title;

    template <class Visit>
    void ForEachSlot(Visit&& visit)
    {
        visit("title", title);
    }
};
KORVELA_SLOT_COUNT(TMissionWindowServices, 1);
TMissionWindowServices& MissionWindowServices();
