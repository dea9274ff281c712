#pragma once
// The main thread's side of a network game: the network mode, the records the client posts
// (HandleNetPost), the orders and pause requests it sends, and the per-frame cycle gate that lets
// the lock-step cycle kadr_now advance only inside the turn the host granted. Everything here runs
// on the main thread; the client's thread only posts records and sets the grant under g_csNet.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/service_table.h"
#include "net/net_client.h"
#include "net/net_events.h"
#include "net/net_posts.h"
#include "net/network.h"

// The network screen in front: 0 none, 1 connection and profiles, 2 join, 3 create, 4 lobby.
// Main thread only.
extern std::uint8_t g_NetScreen;
// 1 while this machine hosts. Main thread only.
extern std::uint32_t g_IsHost;
// The game-speed setting the frame's pacing budget (g_GameSpeed) is pulled back to. Main thread
// only.
extern std::uint8_t g_GameSpeedSetting;

// Pause states of a network game.
constexpr std::uint8_t NET_PAUSE_NONE = 0;
constexpr std::uint8_t NET_PAUSE_ARRIVED = 1;  // the window is still to open
constexpr std::uint8_t NET_PAUSE_WINDOW = 2;   // paused, the pause window open
constexpr std::uint8_t NET_PAUSE_HAND_OVER = 3;
// Stalled frames after which a client shows that the host cannot be reached.
constexpr std::uint32_t NET_GRANT_STALL_LIMIT = 50;
// The reason a client's own session ended when the host could no longer be reached.
constexpr std::uint32_t NET_LEFT_CONNECTION_LOST = 1;
// The reason of a session the host ended without saying why.
constexpr std::uint32_t NET_LEFT_UNKNOWN = 255;

constexpr std::uint8_t NET_NO_LEAVER = 0xFF;

// The main thread's network state (main thread only).
struct TNetGameState {
    std::uint8_t pause = NET_PAUSE_NONE;
    std::uint8_t turnStep = 1;
    std::uint32_t grantStalls = 0;   // frames in a row without a grant
    std::uint32_t stillFrames = 0;   // frames in a row in which the cycle did not advance
    std::uint32_t sentThisCycle = 0; // orders sent in this cycle (the sequence stamp counts them)
    bool pauseWindowOpen = false;
    // The text of the pause window: who paused the game (empty for a hand-over's pause).
    std::u16string pauseText;
    // The game's slot table as the start gave it (the client's own copy is cleared when a client
    // is made again for a reconnect).
    std::array<TNetLobbySlot, NET_MAX_PLAYERS> slots{};
    std::uint8_t slotCount = 0;
    // A player whose host role ended with the host: it leaves on an agreed cycle, taken from the
    // first grant of the resumed host. NET_NO_LEAVER when none waits.
    std::uint8_t pendingLeaver = 0xFF;
};
TNetGameState& NetGameState();

// What the main thread's network side calls in its neighbours. The game's wiring binds the
// modules that serve it, the screens among them; tests put recording stand-ins here.
struct TNetGameServices {
    // A game message to the host (false when no client is open).
    std::function<bool(std::uint8_t type, std::span<const std::uint8_t> payload)> sendToHost;
    std::function<bool(const TNetData& order)> sendOrder;
    std::function<void(const std::u16string& text, int x, int y, int frames, std::uint32_t colour)> showText;
    std::function<void()> clearTexts;
    // Opens the pause window with its text (who paused; empty when nobody did).
    std::function<void(const std::u16string& text)> openPauseWindow;
    std::function<void()> closePauseWindow;
    // The player of game slot `slot` leaves the simulation on cycle `cycle`.
    std::function<void(std::uint8_t slot, std::uint32_t cycle)> playerLeaves;
    // The local player is out of the game at once (its network is gone, nobody to agree with).
    std::function<void(std::uint8_t slot)> localPlayerOut;
    // True while the game has a live player in slot `slot`.
    std::function<bool(std::uint8_t slot)> playerAlive;
    std::function<std::uint32_t(std::uint8_t colour)> colourOf;
    // Starts the chosen mission for the slots of the start message; false when it did not load.
    std::function<bool()> startSelectedMission;
    // The lobby screen's parts (its rows, refusals and lines).
    std::function<void(std::uint32_t code, std::uint32_t value)> lobbyUpdate;
    std::function<void(TLobbyRowWindow* row)> lobbyRowRemoved;
    std::function<void(std::uint32_t reason)> showJoinRefusal;
    // The host ended the game without handing it over: this machine's game ends, told as such.
    std::function<void()> hostLeft;
    std::function<void()> leaveLobby;
    std::function<void(const std::vector<std::uint8_t>& block)> showChat;
    // The game is left (a failed reconnect).
    std::function<void()> leaveGame;
    // The mission chosen in the lobby did not load at the start: the session is closed already;
    // this machine leaves the lobby and says why.
    std::function<void()> startFailed;

    template <class Visit>
    void ForEachSlot(Visit&& visit)
    {
        visit("sendToHost", sendToHost);
        visit("sendOrder", sendOrder);
        visit("showText", showText);
        visit("clearTexts", clearTexts);
        visit("openPauseWindow", openPauseWindow);
        visit("closePauseWindow", closePauseWindow);
        visit("playerLeaves", playerLeaves);
        visit("localPlayerOut", localPlayerOut);
        visit("playerAlive", playerAlive);
        visit("colourOf", colourOf);
        visit("startSelectedMission", startSelectedMission);
        visit("lobbyUpdate", lobbyUpdate);
        visit("lobbyRowRemoved", lobbyRowRemoved);
        visit("showJoinRefusal", showJoinRefusal);
        visit("hostLeft", hostLeft);
        visit("leaveLobby", leaveLobby);
        visit("showChat", showChat);
        visit("leaveGame", leaveGame);
        visit("startFailed", startFailed);
    }
};
KORVELA_SLOT_COUNT(TNetGameServices, 19);
TNetGameServices& NetGameServices();
// Whether the game's player of the slot is there and not out.
bool PlayerAlive(std::uint8_t slot);

// Handles one record the client posted; owns it.
void HandleNetPost(TNetPost post);
// Takes every record posted so far and handles it, oldest first.
void DrainNetPosts();
// A player's departure (code 13).
void OnNetPlayerLeft(const TNetLeft& left);
// Passes the window timer to the client in every network mode but 0.
void NetForwardTimer(std::uint32_t id);
// The main loop's network turn: the client's timer, the posted records, a reconnect's step.
void NetMainLoopTurn(std::uint32_t now);
// True while a hand-over reconnect is under way on this machine.
bool NetHandOverUnderWay();
// Forgets the main thread's network state (a new session).
void ResetNetGameState();
// The game's side of a network session (the slot table, the pause, the turn counters, the cycle
// the simulation stamps orders with) as a fresh program has it, once no session is open: a game
// after a network game starts from nothing of it. While a session is open its start has set it,
// and it is kept.
void ResetNetGameAfterSession();
// One line per piece of that state, values only.
void ListNetGame(std::vector<std::string>& lines);
