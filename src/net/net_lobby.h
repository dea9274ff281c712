#pragma once
// The game-setup lobby: one row per player of the client's list, the fixed controls (caption,
// player maximum, start, return, start resources), the host's level choices for free slots and the
// chat. Every change is a request to the host; the rows show only what the host sent back. The
// host starts the game once every other person is ready. Main thread only; every walk of the
// player list holds g_csNet.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "net/net_client.h"

class TWindow;
class TButton;
class TChoiceBox;
class TContainer;

// The columns of a row.
enum TLobbyColumn : std::uint8_t {
    LOBBY_NAME = 0, // the name, or a computer's level
    LOBBY_NATION = 1,
    LOBBY_COLOUR = 2,
    LOBBY_TEAM = 3,
    LOBBY_LATENCY = 4,
    LOBBY_READY = 5, // the ready or computer picture
    LOBBY_COLUMNS = 6,
};
// The row controls the lobby owns for one player.
struct TLobbyRowWindow {
    std::array<TWindow*, LOBBY_COLUMNS> controls{};
    std::uint8_t state = 0;  // the state the controls were made for
    bool host = false;       // the role they were made for
};

// Layout of the rows.
constexpr std::int32_t LOBBY_X0 = 60;
constexpr std::int32_t LOBBY_Y0 = 138;
constexpr std::int32_t LOBBY_ROW_PITCH = 38;
constexpr std::int32_t LobbyRowY(std::size_t row)
{
    return LOBBY_Y0 + 130 + LOBBY_ROW_PITCH * static_cast<std::int32_t>(row);
}
constexpr std::int32_t LOBBY_COLUMN_X[LOBBY_COLUMNS] = {5, 225, 414, 565, 715, 835};

// What the counts of the rows allow: the host's start button, a client's own row controls.
struct TLobbyReadiness {
    bool startShown = false;
    bool ownRowEnabled = true;
};
TLobbyReadiness LobbyReadiness(const std::vector<TNetPlayer>& players, bool host);

// The request a change of row `row`'s control in `column` to item `chosen` makes: a message type
// and its payload, or nothing. The colour another of the first eight rows holds is replaced by the
// row's own.
struct TLobbyRequest {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> payload;
};
std::optional<TLobbyRequest> LobbyRowChange(const std::vector<TNetPlayer>& players, std::size_t row,
                                            TLobbyColumn column, std::uint8_t chosen, bool host,
                                            std::uint8_t startResources, std::uint8_t gameSpeed);
// The colour a row may ask for.
std::uint8_t LobbyColourFor(const std::vector<TNetPlayer>& players, std::size_t row, std::uint8_t chosen);
// The request of a free slot's level choice: add a computer in the first free slot (1..8).
std::optional<TLobbyRequest> AddComputerRequest(int freeSlot, std::uint8_t level);
// The ready button of a client (its own row's ready flag inverted) and the host's start.
std::optional<TLobbyRequest> ReadyRequest(const std::vector<TNetPlayer>& players, std::uint32_t ownId,
                                          std::uint8_t startResources, std::uint8_t gameSpeed);
TLobbyRequest StartRequest(std::uint32_t hostId, std::uint8_t step);

// The mission the host announced becomes this guest's game (its name, title, players and the
// mission the start loads). False when this machine cannot read that mission; true when nothing
// was announced, or this machine hosts.
bool TakeAnnouncedMission();

// The screen.
bool StartHost();
bool CreateGame();
void ShowLobbyScreen();
// Per frame while a created game waits for its own client to join it.
void LobbyFrameTurn(std::uint32_t now);
void OnLobbyRowChanged(TWindow* control);
void AddComputerPlayer(TChoiceBox* box, std::int32_t x, std::int32_t y);
void OnLobbyStartClicked(TButton* button, std::int32_t x, std::int32_t y);
void OnLobbyPlayerAdded(std::uint32_t id);
void OnLobbyPlayerRemoved(TLobbyRowWindow* row);
void RefreshLobby();
void ShowLobbyLatency(std::uint32_t id);
void UpdateLobbyReadiness();
void LeaveLobby();
// The lobby's window went (a game started): forgets every control.
void ForgetLobbyControls();
