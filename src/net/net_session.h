#pragma once
// Starting, ending and handing over a network session, without windows: the screens (and the
// test start) call these. The client start, the host start, the shutdown, the check whether a
// leaving host hands over, the election of the new host and the reconnect to it. Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "net/net_client.h"
#include "net/net_server.h"

// The setup of the session this machine plays in. Main thread only.
struct TNetGameSetup {
    TClientProfile profile;          // name, connection kind, address, port
    std::u16string sessionName;      // the mission file name
    std::u16string missionTitle;
    std::uint8_t maxPlayers = NET_MAX_PLAYERS;
    std::uint32_t handOverTag = 0;
    std::uint32_t sessionValue = 0;
    std::string missionPath;         // the mission the start loads
    std::uint16_t turnIntervalMs = 30; // the start request's turn interval
    std::uint8_t turnStep = 1;
};
extern TNetGameSetup g_NetGame;
// The session layer's settings for the game's clients and hosts (addresses, ports, intervals); the
// tests' loopback hook narrows them. Main thread only, set before any client or host starts.
extern TSessionConfig g_NetSessionConfig;

// The view of the screens the client hands its host list and lobby lines to; null without screens.
// Main thread only.
extern TNetLobbyView* g_NetLobbyView;

// The application's name and identifier the client and host announce.
extern const char16_t NET_APPLICATION_NAME[];
const TSessionGuid& NetApplicationGuid();
// The identifier: the game's GUID with its last eight bytes moved by the text of the first
// computer player's name and the version text.
TSessionGuid DeriveNetApplicationGuid(std::u16string_view comp1);

// Makes the client for the current setup and starts the search. False (logged "Client IniDP
// False" or "Find Server Errror", network mode 0) when it cannot.
bool StartNetClient();
// Makes the host of the current setup in phase (0 a new lobby, 1 a host resumed after a
// hand-over with that block, admitting the roster's persons alone). False (logged "Server IniDP
// False", network mode 0).
bool StartNetHost(std::uint8_t phase, const TMigrateInfo* migrate, const std::vector<TResumedPlayer>& roster = {});
// The client's search heard the game of that name at id (a row's address, port and instance): its
// value and tag become the wanted ones, and the join goes to it alone. False when no answer is it.
bool TakeSessionOf(const std::u16string& sessionName, const TNetSessionId& id);
// The id of the game this machine hosts, for its own client's join.
TNetSessionId OwnSessionId();
// Network mode 0; the client and the host are destroyed.
void ShutdownNetSession();

// The result of an election over a slot table.
struct TNetElection {
    int newHost = -1;          // the slot of the new host, -1 when no person is left
    int asker = -1;            // the slot of the leaving host, -1 when it held none
    std::uint8_t expected = 0; // the players that will report back
};
// Empties the asker's slot, counts the players to wait for, and makes the last slot holding a
// person the new host (its is-host flag alone set). Reads nothing but ids: every machine that
// holds the same slot table elects the same host.
TNetElection ElectNewHost(std::array<TNetLobbySlot, NET_MAX_PLAYERS>& slots, std::uint8_t count,
                          std::uint32_t askerId);
// The persons of a slot table, each with its number in the game (its slot's position): whom a
// host resumed after a hand-over admits. Slots without an id or of a computer player are not in it.
std::vector<TResumedPlayer> ResumedRoster(const std::array<TNetLobbySlot, NET_MAX_PLAYERS>& slots,
                                          std::uint8_t count);
// Starts the reconnect to the elected host (network mode 4); NetReconnectStep carries it on.
void ReconnectToNewHost();
// One step of a reconnect at time now: the search, the join, the wait for the connection, each
// bounded; a failed reconnect shows the fatal text and leaves the game.
void NetReconnectStep(std::uint32_t now);
// A player reported back during the reconnect (codes 2 and 7).
void OnPlayerReconnected();
// The start message's handling (code 11).
void OnNetGameStart();

// The reconnect's limits.
constexpr std::uint32_t NET_RECONNECT_SEARCH_MS = 10000;
constexpr std::uint32_t NET_RECONNECT_CONNECT_MS = 30000;
