#pragma once
// The client every machine of a network game runs (Cl_Client, g_pClient): it finds hosts on the
// local network or at an address, joins one (retrying), keeps the lobby's player list, turns every
// message of the host into a record for the main thread (g_NetPosts), and sends game messages to
// the host. Its notices run on the session layer's thread: there it touches nothing of the game
// but the player list, the lobby setup and the turn grant, under g_csNet. The host list, the
// connection flags and the timer are under the client's own lock.
//
// The join and lobby screens see the client through TNetLobbyView (rows of the host list, lobby
// lines) and the posted records; the main loop drives the client's one timer (TickTimers).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "net/net_messages.h"
#include "net/net_posts.h"
#include "net/net_transport.h"
#include "platform/threads.h"

class Cl_Client;

// Guards g_NetPlayers, g_NetLobby, g_NetTurnGranted, g_NetTurnPending and g_MigrateInfo: the
// client's notices write them, the main thread's lobby, chat and cycle gate read and clear them.
extern plat::CriticalSection g_csNet;
// Atomic: the network start sets it, the shutdown clears it.
extern std::atomic<Cl_Client*> g_pClient;

// One player of the lobby's list.
struct TNetPlayer {
    std::u16string name;        // at most 19 units
    std::u16string machineName; // at most 19 units
    std::uint32_t id = 0;
    std::uint8_t nation = 0;
    std::uint8_t colour = 0;
    std::uint8_t team = 0;
    std::uint32_t lag = 0;      // ms
    std::uint8_t state = 0;     // 4 this machine's player, 5 another person, else a computer level
    std::uint8_t ready = 0;
    std::uint8_t slotIndex = 0; // the player's number in the game, set by the start
    std::uint8_t isHost = 0;
    TLobbyRowWindow* row = nullptr; // the lobby's row window (the lobby owns it)
};
// Under g_csNet. The list never holds two players of one id, nor more than eight.
extern std::vector<TNetPlayer> g_NetPlayers;

// The game setup the messages write for the lobby and the game's start.
struct TNetLobbySlot {
    std::u16string name;
    std::u16string machineName;
    std::uint32_t id = 0;
    std::uint8_t nation = 0;
    std::uint8_t colour = 0;
    std::uint8_t team = 0;
    std::uint8_t state = 0;
    std::uint8_t isHost = 0;
};
struct TNetLobbySetup {
    std::array<TNetLobbySlot, NET_MAX_PLAYERS> slots{};
    std::uint8_t count = 0;
    std::uint8_t startResources = 0;
    std::uint8_t gameSpeed = 0;
    std::uint8_t frameDelay = 0; // the game-speed setting as the frame's pacing takes it
    std::uint8_t turnStep = 1;
    std::uint32_t seed = 0;
};
// Under g_csNet.
extern TNetLobbySetup g_NetLobby;
// Under g_csNet: the last turn the host granted, and whether its acknowledgement is still due.
extern std::uint32_t g_NetTurnGranted;
extern std::uint8_t g_NetTurnPending;
// Under g_csNet: the hand-over block of the last ended session, and whether this machine asked.
extern TMigrateInfo g_MigrateInfo;
extern bool g_MigrateAsked;

// Which game a join means: the host's address and port as the search heard it, and the instance
// its answers carry. Every game of one mission carries the same name, and hosts made in the same
// second the same session value: only these tell two games apart.
struct TNetSessionId {
    std::string address;     // empty: any address
    std::uint16_t port = 0;  // 0: any port
    TSessionGuid instance{}; // zero: any instance
    bool operator==(const TNetSessionId&) const = default;
};

// One row of the join screen's host list.
struct TNetHostRow {
    std::u16string latency;     // "%5d" ms
    std::u16string players;     // "%1d/%d"
    std::uint8_t phase = 0;     // 0 lobby, 1 resumed host, 2 running
    std::u16string sessionName;
    std::uint32_t sessionValue = 0;
    TNetSessionId id;           // the game the row stands for
};

// What the client hands the join and lobby screens. Called on the main thread only (from the
// timer), never under a lock of the client.
class TNetLobbyView {
public:
    virtual ~TNetLobbyView() = default;
    // The host list as it stands now; the join button is enabled when rows is not empty.
    virtual void ShowHostRows(const std::vector<TNetHostRow>& rows) = 0;
    // True while the lobby's message list exists.
    virtual bool HasLobbyLines() = 0;
    virtual void AddLobbyLine(const std::u16string& line) = 0;
    // True while a menu window is open (the join screen or the lobby).
    virtual bool MenuWindowOpen() = 0;
};

struct TClientProfile {
    std::u16string name;
    std::uint8_t connectionKind = 0; // 0 local network, 1 Internet by address and port, 2 by port only
    std::u16string address;
    std::uint16_t port = 0;
};

struct TClientOptions {
    TNetClock clock; // empty: NetTickMs
    TSessionConfig config;
    // Empty: the session layer's client with config.
    std::function<std::unique_ptr<TNetClientTransport>(TSessionClientHandler&)> makeTransport;
    TNetLobbyView* view = nullptr;
    TNetPostQueue* posts = nullptr; // empty: g_NetPosts
    // The mission title of a session name (the mission file's header); empty by default.
    std::function<std::u16string(const std::u16string&)> readMissionTitle;
};

// One answering session of the search.
struct THostEntry {
    THostAnswer answer;
    TNetSessionBlock block;
    std::uint32_t lastHeard = 0;
};

// Window timers of the client.
constexpr std::uint32_t NET_TIMER_NONE = 0;
constexpr std::uint32_t NET_TIMER_SEARCH = 1;
constexpr std::uint32_t NET_TIMER_CONNECT = 2;
constexpr std::uint32_t NET_TIMER_LEAVE = 3;
constexpr std::uint32_t NET_CONNECT_RETRY_MS = 2500;
// The connect is given up at this failed attempt.
constexpr std::uint32_t NET_CONNECT_ATTEMPTS = 11;
// A flood of answering sessions is bounded: the entries heard least recently give way.
constexpr std::size_t NET_MAX_HOST_ENTRIES = 64;

class Cl_Client : public TSessionClientHandler {
public:
    Cl_Client(std::u16string applicationName, const TSessionGuid& application, TClientOptions options = {});
    // Closes the session (never under a lock its notices take) and frees the player list.
    ~Cl_Client() override;
    Cl_Client(const Cl_Client&) = delete;
    Cl_Client& operator=(const Cl_Client&) = delete;

    void Init(const TClientProfile& profile, bool matchTag);
    bool CreateClient();

    bool EnumHosts(const std::u16string& host, std::uint16_t port);
    bool RestartEnumHosts();
    void CancelEnumHosts();
    bool JoinSelectedGame(std::uint32_t flag);
    bool JoinGame(const std::u16string& address, std::uint16_t port);

    // The window timer id fired (main thread).
    void OnTimer(std::uint32_t id);
    // The main loop's timer handling: fires the current timer when it is due at now.
    void TickTimers(std::uint32_t now);
    void SetTimer(std::uint32_t id, std::uint32_t periodMs);
    void KillTimer();
    std::uint32_t CurrentTimer() const;

    void SetSessionValue(std::uint32_t value);
    // The one game a join or search means besides its name and value (a row chosen, the host's own
    // session); the default id means any game of the wanted name and value.
    void SetWantedId(const TNetSessionId& id);
    void SetWantedSession(const std::u16string& sessionName, const std::u16string& missionTitle,
                          std::uint8_t maxPlayers, std::uint32_t handOverTag);
    bool IsHostFound() const;
    bool IsConnected() const;
    // The 1-based number of the first free computer slot, 0 when all eight are used.
    int GetFreeSlot() const;
    // Each lobby slot takes the id of the listed player of its name.
    void BindSlotIds();

    bool SendGameMessage(std::uint8_t type, std::span<const std::uint8_t> payload);
    // Sends an order (type 15) and counts it as sent.
    bool SendCommandMessage(const TNetData& order);

    // The session layer's notices.
    void OnEnumAnswer(const THostAnswer& answer) override;
    void OnEnumComplete(std::uint32_t handle, TAsyncResult result) override;
    void OnConnectComplete(std::uint32_t handle, TAsyncResult result) override;
    void OnReceive(std::span<const std::uint8_t> data) override;
    void OnTerminateSession(TTerminateReason reason, std::span<const std::uint8_t> data) override;

    std::uint32_t OwnId() const;
    std::uint32_t OrdersSent() const;
    std::uint32_t OrdersReceived() const;
    std::uint32_t RetryCount() const;
    std::uint32_t SearchIntervalMs() const;
    std::vector<THostEntry> Hosts() const;
    std::u16string WantedSessionName() const;
    std::u16string MissionTitle() const;

private:
    void RefreshHostList();
    // Under m_Lock: whether an entry is the wanted session.
    bool IsWanted(const THostEntry& e) const;
    bool StartConnect(const TConnectRequest& request, const char* failure);
    void OnPlayerDescriptor(std::span<const std::uint8_t> data);
    void OnPlayerRemoved(std::span<const std::uint8_t> data);
    void OnGameMessage(std::span<const std::uint8_t> data);
    void Post(TNetPost post);

    const std::u16string m_ApplicationName;
    const TSessionGuid m_Application;
    TClientOptions m_Options;
    std::unique_ptr<TNetClientTransport> m_Transport;

    // Under m_Lock: the host list, the connection flags, the timer and the wanted session.
    mutable std::recursive_mutex m_Lock;
    std::u16string m_RememberedAddress;
    std::uint16_t m_RememberedPort = 0;
    std::uint32_t m_TimerId = NET_TIMER_NONE;
    std::uint32_t m_TimerPeriod = 0;
    std::uint32_t m_TimerDue = 0;
    std::u16string m_WantedName;
    std::u16string m_MissionTitle;
    std::uint8_t m_WantedMaxPlayers = 0;
    std::u16string m_OwnName;
    std::uint32_t m_JoinFlag = 0;
    std::uint32_t m_WantedValue = 0;
    std::u16string m_SearchAddress;
    std::uint8_t m_ConnectionKind = 0;
    std::uint16_t m_Port = 0;
    std::uint32_t m_SearchInterval = 2000;
    bool m_UseHostAddress = false;
    std::uint32_t m_EnumHandle = 0;
    std::uint32_t m_ConnectHandle = 0;
    std::uint32_t m_LastStart = 0;
    std::uint32_t m_LastRefresh = 0;
    bool m_Connected = false;
    // A new session goes in front; one heard again keeps its place, so the join screen's rows stay.
    std::vector<THostEntry> m_Hosts;
    bool m_AnyHostFound = false;
    bool m_WantedSession = false;
    bool m_WantedFound = false;
    std::uint32_t m_RetryCount = 0;
    bool m_MatchTag = false;
    std::uint32_t m_WantedTag = 0;
    TNetSessionId m_WantedId;

    // Under g_csNet.
    std::array<std::uint8_t, NET_MAX_PLAYERS> m_ComputerSlots{};
    std::uint32_t m_OwnId = 0;
    std::uint32_t m_OrdersSent = 0;
    std::uint32_t m_OrdersReceived = 0;
    // Atomic: set by the session's notice that carries the host's refusal, cleared by a new
    // connect on the caller's thread. The host sends a refused client away after its refusal,
    // and that end is no news: the refusal was told.
    std::atomic<bool> m_Refused{false};
};
