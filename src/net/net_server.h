#pragma once
// The host of a network game (TServer, g_pServer): it admits or refuses players, keeps one record
// per player (persons and computer players) in join order, relays lobby changes, orders and chat,
// publishes the session in its description, and runs the turn clock: the next turn goes to every
// person once all have acknowledged the last one; the slow are sent the grant again, the silent
// are dropped, and a hand-over sends every person away with the hand-over block.
//
// The session layer's notices and the clock's passes run under g_csServer, one at a time; the
// clock's pass is a function of the time it is given (Pass), so tests drive time by hand.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "net/net_messages.h"
#include "net/net_transport.h"
#include "platform/threads.h"

class TServer;

// Held by the clock for each pass and by the host's handler for each notice. Inside it the text
// renderer's lock may be taken, never the other way round.
extern plat::CriticalSection g_csServer;
// Atomic: the network start sets it, the host's destructor clears it; any thread may test it.
extern std::atomic<TServer*> g_pServer;

// A record's game slot before the game has numbered the players.
constexpr std::uint8_t NET_NO_SLOT = 0xFF;
// Host states.
constexpr std::uint32_t NET_HOST_IDLE = 0;
constexpr std::uint32_t NET_HOST_LOBBY = 1;
constexpr std::uint32_t NET_HOST_STARTING = 2;
constexpr std::uint32_t NET_HOST_RUNNING = 3;
constexpr std::uint32_t NET_HOST_HAND_OVER = 4;
// Host phases, as the session description publishes them.
constexpr std::uint8_t NET_PHASE_LOBBY = 0;
constexpr std::uint8_t NET_PHASE_RESUMED = 1;
constexpr std::uint8_t NET_PHASE_RUNNING = 2;
// A stalled person is shown from this stalled check on.
constexpr std::uint32_t NET_STALL_SHOWN_FROM = 51;
// What one person may ask of the others: pauses in one game; chat lines at once, and one more
// every interval after them; orders relayed within a second (every order relayed is held by every
// machine until its cycle, so a flood of them would fill them all); refused messages within a
// second before it is sent away as a flood.
constexpr std::uint8_t NET_PAUSES_PER_PERSON = 3;
constexpr std::uint32_t NET_ORDERS_PER_SECOND = 2000;
constexpr std::uint32_t NET_CHAT_BURST = 8;
constexpr std::uint32_t NET_CHAT_LINE_MS = 500;
constexpr std::uint32_t NET_REFUSALS_PER_SECOND = 500;
// The peers whose refusals the host keeps counts of; beyond them a refusal is only counted toward
// a flood when its sender has a record.
constexpr std::size_t NET_REFUSAL_PEERS_KEPT = 128;
// The log says each kind of refused message once per address, however often its peer comes back,
// and the counts of the ones left out at these intervals of the host's clock and when it ends.
// Addresses beyond those kept share one line a kind.
constexpr std::size_t NET_REFUSAL_ADDRESSES_LOGGED = 8;
constexpr std::uint32_t NET_REFUSAL_COUNTS_MS = 600000;

struct TServerPlayer {
    std::uint32_t id = 0; // a person's session id (above 8) or a computer player's 1..8
    std::u16string name;  // at most 19 units
    std::uint8_t nation = 0;
    std::uint8_t team = 0;
    std::uint8_t colour = 0;       // 0..7, unique among the records
    std::uint32_t lag = 0;         // ms since the last grant or reply
    std::uint32_t resendLag = 0;   // the lag at the last resend
    std::uint32_t resendCount = 0;
    std::uint32_t lastTime = 0;    // tick of the last grant, relay or reply
    std::uint8_t acknowledged = 0; // in the lobby: the ready flag
    std::uint8_t state = 5;        // 4 or 5 a person, 0..3 a computer player's level
    std::uint32_t relayed = 0;     // orders relayed to this player
    std::uint32_t received = 0;    // orders received from this player
    std::uint8_t slot = NET_NO_SLOT; // the player's number in the game
    bool dropping = false;         // sent away; its removal notice is on its way
    std::uint8_t pauses = 0;       // pauses it asked for in this game
    std::uint32_t chatCredit = NET_CHAT_BURST; // chat lines it may send now
    std::uint32_t chatTime = 0;    // tick the credit was last topped up
    std::uint32_t orderWindowStart = 0; // tick the current second of relayed orders began
    std::uint32_t ordersInWindow = 0;   // orders relayed in that second

    bool IsComputer() const { return id >= 1 && id <= NET_LAST_COMPUTER_ID; }
};

// The values the host runs with; it reads no settings file.
struct TServerTimings {
    std::uint32_t turnIntervalMs = 50;
    std::uint32_t resendIntervalMs = 10;
    std::uint32_t step = 1;
    std::uint32_t dropLimitMs = 120000;
    std::uint32_t pingIntervalMs = 1000;
    std::uint32_t passPauseMs = 5;
};
// The built-in values: connection kind 0 plays on the local network, 1 and 2 over the Internet.
TServerTimings ServerTimings(std::uint8_t connectionKind);

// What the host needs of its neighbours.
struct TServerServices {
    // Shows the stalled-player text (the text renderer's queue by default).
    std::function<void(const std::u16string&)> showStall;
    // The players still in the game (present and not out) when a hand-over is asked; empty: the
    // number of records.
    std::function<int()> playersInGame;
};

struct TServerOptions {
    TNetClock clock;               // empty: NetTickMs
    bool runClock = true;          // CreateHost starts the clock thread
    std::uint32_t sessionValue = 0; // 0: the calendar time in seconds
    TSessionConfig config;         // for the session layer's server
    // Empty: the session layer's server with config.
    std::function<std::unique_ptr<TNetServerTransport>(TSessionServerHandler&)> makeTransport;
    TServerServices services;
};

// A person of the game that a host resumed after a hand-over waits for: the name it plays under
// and its number in the game.
struct TResumedPlayer {
    std::u16string name;
    std::uint8_t slot = NET_NO_SLOT;
};

// What the network start hands to CreateHost.
struct THostSetup {
    std::u16string sessionName; // the mission file name
    std::uint8_t maxPlayers = NET_MAX_PLAYERS;
    std::uint16_t port = 0;
    // A resumed host's turn interval (the start request set the first host's); 0 keeps the
    // built-in value of the connection kind.
    std::uint32_t turnIntervalMs = 0;
    // A resumed host's persons (the hosting machine's own player among them): it admits these
    // names alone, each bound to its number. Unused by a lobby host.
    std::vector<TResumedPlayer> roster;
};

class TServer : public TSessionServerHandler {
public:
    // name: the hosting machine's own player, whose client alone may steer the game.
    TServer(std::u16string name, const TSessionGuid& application, std::uint8_t phase, std::uint8_t connectionKind,
            TServerOptions options = {});
    // Stops and joins the clock (never under g_csServer), then closes the session and frees the
    // records. Never called from a notice or under g_csServer.
    ~TServer() override;
    TServer(const TServer&) = delete;
    TServer& operator=(const TServer&) = delete;

    // Hosts the session. With a resumed phase and a hand-over block of reason 9, takes its step,
    // turn, tag, expected players and session value. A resumed host keeps the setup's roster
    // (names cut as admission cuts them; entries without a name, with a number beyond the players
    // or repeating a name or number are left out, logged). False (logged "Unable to create Host").
    bool CreateHost(const THostSetup& setup, const TMigrateInfo* migrate);
    std::uint32_t GetStatus() const { return m_SessionValue; }
    // The port the session listens on (the one the system chose for port 0).
    std::uint16_t Port() const;
    // The instance the session's search answers carry: what the hosting machine's own client
    // joins, whatever other game of the same mission answers too.
    TSessionGuid Instance() const;

    // One pass of the clock at time now (ms tick), under g_csServer.
    void Pass(std::uint32_t now);
    // The hosting machine leaves now: the hand-over its own player (asker) asked for, or asks for
    // with this call, goes out at once, not on a clock pass that would come after the host is gone.
    void SendHandOverNow(std::uint32_t asker);

    // The session layer's notices.
    void OnCreatePlayer(std::uint32_t id) override;
    void OnDestroyPlayer(std::uint32_t id, TDestroyReason reason) override;
    void OnReceive(std::uint32_t id, std::span<const std::uint8_t> data) override;

    // What tests and the network start read (each under g_csServer).
    std::uint32_t State() const;
    std::uint8_t Phase() const;
    std::uint32_t Turn() const;
    std::uint32_t TurnIntervalMs() const;
    std::uint8_t PlayerCount() const;
    bool AllAcknowledged() const;
    bool Paused() const;
    std::uint32_t StallCount() const;
    std::uint32_t HostPlayerId() const;
    // The person whose pause holds the game, 0 when none does.
    std::uint32_t PausedBy() const;
    // The messages refused from a connection while it lasts.
    std::uint32_t RefusedFrom(std::uint32_t id) const;
    std::vector<TServerPlayer> Players() const;
    std::vector<TResumedPlayer> Roster() const;

private:
    // A connection's refused messages, for its flood's measure.
    struct TPeerRefusals {
        std::uint32_t id = 0;
        std::uint32_t windowStart = 0;
        std::uint32_t inWindow = 0;
        std::uint32_t refused = 0;
    };
    // The refusals of one address over every connection from it (the address empty: those of the
    // addresses beyond the ones kept); of each kind, the count and how many of it the log told.
    struct TKindCount {
        const char* kind = nullptr;
        std::uint32_t count = 0;
        std::uint32_t told = 0;
    };
    struct TAddressRefusals {
        std::string address;
        std::vector<TKindCount> kinds;
    };

    TServerPlayer* Find(std::uint32_t id);
    // The message dispatch; the kind of a refusal, or null.
    const char* Dispatch(std::uint32_t id, std::span<const std::uint8_t> data, std::uint32_t now);
    void Refused(std::uint32_t id, const char* kind, std::uint32_t now);
    void LogRefused(std::uint32_t id, const char* kind);
    void LogRefusalCounts();
    const char* OnPause(TServerPlayer& sender, std::span<const std::uint8_t> payload);
    void SendPause(std::uint8_t flag, std::uint32_t by);
    void TakeRoster(const std::vector<TResumedPlayer>& roster);
    std::uint8_t LowestFreeColour(std::uint32_t except) const;
    void Refuse(std::uint32_t id, std::uint32_t reason);
    void SendToAll(std::uint8_t type, std::span<const std::uint8_t> payload);
    void SendDescriptor(const TServerPlayer& p, std::uint32_t to);
    void RemoveRecord(std::uint32_t id);
    void RecomputeAllAcknowledged();
    void CheckAllLoaded(std::uint32_t now);
    bool UpdateSessionInfo();
    void StartGame(const TNetStartRequest& request);
    const char* RelayOrder(TServerPlayer& sender, std::span<const std::uint8_t> order, std::uint32_t now);
    const char* RelayChat(TServerPlayer& sender, std::span<const std::uint8_t> payload, std::uint32_t now);
    void BeginHandOver(std::uint32_t asker);
    // Under g_csServer: a hand-over begun sends every person away with its block.
    void SendHandOverBlocks();
    void SendGrant(TServerPlayer& p);
    void ShowStall(const TServerPlayer& p);
    const char* OnLobbyRow(const TServerPlayer& sender, std::span<const std::uint8_t> payload);
    void ClockThread(std::uint32_t pauseMs);

    const std::u16string m_Name;
    const TSessionGuid m_Application;
    const std::uint8_t m_ConnectionKind;
    TServerOptions m_Options;
    std::unique_ptr<TNetServerTransport> m_Transport;
    std::thread m_Thread;
    std::atomic<bool> m_Running{false};

    // Everything below is under g_csServer.
    std::uint32_t m_SessionValue = 0;
    std::u16string m_SessionName;
    bool m_Created = false;
    std::uint32_t m_State = NET_HOST_IDLE;
    std::uint8_t m_MaxPlayers = NET_MAX_PLAYERS;
    std::uint8_t m_ComputerCount = 0;
    std::uint8_t m_Phase = NET_PHASE_LOBBY;
    std::vector<TServerPlayer> m_Players; // join order; its size is the player count
    std::uint32_t m_LastTick = 0;         // the last grant or lobby ping
    TServerTimings m_Timings;
    std::uint32_t m_Turn = 0;
    bool m_AllAcknowledged = false;
    bool m_Paused = false;
    std::uint32_t m_PausedBy = 0; // the person whose pause holds the game
    std::vector<TPeerRefusals> m_Refusals;
    std::vector<TAddressRefusals> m_RefusalsByAddress;
    std::uint32_t m_RefusalCountsTime = 0; // when the counts were last logged
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_JoinRefusals; // reason, count
    std::uint32_t m_StallCount = 0;
    std::uint32_t m_HandOverTag = 0;
    std::uint32_t m_Expected = 0;
    std::uint32_t m_ResumeStart = 0; // when a resumed host began to wait
    TMigrateInfo m_Migrate{};        // reason 9 while a hand-over is under way
    std::vector<TResumedPlayer> m_Roster; // a resumed host's persons: whom phase 1 admits
    bool m_HandingOver = false;
    std::vector<std::uint32_t> m_HandOverIds;
    std::uint32_t m_HostPlayerId = 0; // the hosting machine's own client, once admitted
    std::uint8_t m_StartCount = 0;    // the players the start message numbered
    std::uint8_t m_StartResources = 0;
    std::uint8_t m_GameSpeed = 0;
};
