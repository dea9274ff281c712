#pragma once
// The network screens: the connection type and profiles (1), the join screen with the hosts the
// client hears (2), the create screen with the network missions (3), and the frame that holds the
// lobby (4, net_lobby.h); the command-line starts that pass through them; the message box they
// share. Each screen is one full-screen window with its pictures from multiplay.les. Main thread
// only.
#include <cstdint>
#include <string>

#include "net/net_session.h"

class TButton;
class TContainer;
class TListBox;
class TSelector;

constexpr const char* MULTIPLAY_ARCHIVE_PATH = "Data\\Interface\\Menu\\multiplay.les";

// The text id a refused or failed join shows; null for reason 9, which shows nothing.
const char16_t* JoinRefusalTextId(std::uint32_t reason);

// Holds multiplay.les in the interface slot while the screens build their windows (nested holds
// share the outermost one); the interface archive goes back when the last one ends.
class TMultiplayArchive {
public:
    TMultiplayArchive();
    ~TMultiplayArchive();
    TMultiplayArchive(const TMultiplayArchive&) = delete;
    TMultiplayArchive& operator=(const TMultiplayArchive&) = delete;
};

// Opens network screen n (1..4) in place of whatever screen is shown; null when it cannot.
TContainer* OpenNetScreen(std::uint8_t n);
// The open network screen's window, or null.
TContainer* NetScreenWindow();
// The return button of every network screen.
void NetScreenReturn(TButton* button, std::int32_t x, std::int32_t y);
// A text id's text in a small modal box over the screen.
void ShowNetMessageBox(const char16_t* textId);

// Screen 1.
void ShowConnectionScreen();
// Screen 1 from the front menu: this machine joins until it chooses to host.
void StartMultiplayerScreen();
void OnConnectionTypeChanged(TSelector* selector, std::int32_t x, std::int32_t y);
void ConnectionContinue(TButton* button, std::int32_t x, std::int32_t y);
// The return path of screen 1: the fields stored, the profiles written, the main menu.
void SaveNetProfiles();

// Screen 2.
void StartJoinScreen();
void ShowJoinScreen();
// kind 0 the latency column, 1 the state column (value: the host's phase), 2 the mission name.
void AddHostListRow(int kind, const std::u16string& text, std::uint32_t value);
// 0 before the lists are refilled, 1 after, 2 a row was chosen.
void RefreshHostListSelection(int mode);
void OnJoinClicked(TButton* button, std::int32_t x, std::int32_t y);
void ShowJoinRefusal(std::uint32_t reason);
void JoinScreenCreate(TButton* button, std::int32_t x, std::int32_t y);
void JoinScreenReturn();
bool JoinGameFromCommandLine(const std::u16string& name, const std::u16string& address, std::uint16_t port,
                             int connection);
bool HostGameFromCommandLine(const std::u16string& name, std::uint16_t port, int connection);

// Screen 3.
void ShowCreateScreen();
void OnMissionSelected(TListBox* list, std::int32_t x, std::int32_t y);
void OnCreateClicked(TButton* button, std::int32_t x, std::int32_t y);
void CreateScreenReturn();
// The screens' turn of the main loop.
void NetScreensFrameTurn(std::uint32_t now);
