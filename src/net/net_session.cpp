/*
 * Starts, runs down and resumes this machine's part of a network game: it builds the client and,
 * on the hosting machine, the TServer, and publishes them in g_pClient and g_pServer. A game start
 * copies the lobby's slots into the game state and loads the mission. After a hand-over,
 * ReconnectToNewHost tears the session down, elects a host from the slots and starts the new ends;
 * NetReconnectStep then drives search, join and wait until OnPlayerReconnected has counted
 * everyone back or a deadline fails it. g_NetMode marks the stage: 0 no session, 1 client started,
 * 2 mission loading, 3 running, 4 reconnecting.
 */
#include "net/net_session.h"

#include <mutex>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/cursor_state.h"
#include "net/net_game.h"
#include "net/net_listing.h"
#include "world/players/strateg.h"

TNetGameSetup g_NetGame;
TNetLobbyView* g_NetLobbyView = nullptr;
TSessionConfig g_NetSessionConfig;
const char16_t NET_APPLICATION_NAME[] = u"Korvela";

namespace {

// The reconnect's progress. Main thread only.
enum class TReconnectPhase : std::uint8_t { Idle, Search, Connect, Wait };
// Assigning {} is how a reconnect is both begun and ended, so anything that must outlive it, such
// as savedKind, has to be read out first.
struct TReconnect {
    TReconnectPhase phase = TReconnectPhase::Idle;
    std::uint32_t deadline = 0;
    // A separate flag, because 0 is a valid tick and could not mark an unset deadline.
    bool deadlineSet = false;
    std::uint8_t reconnected = 0;
    // Counts computer players as well as persons, without the one who left.
    std::uint8_t expected = 0;
    // The player's own connection kind, put back into the profile on success and on failure, since
    // the reconnect may change 2 to 1.
    std::uint8_t savedKind = 0;
    int newHost = -1;
    // The elected machine's host could not listen yet (the old host's port on this very machine
    // is still held while it closes): it is tried again until the search gives up.
    bool hostPending = false;
    std::uint32_t hostRetryAt = 0;
    TMigrateInfo migrate{};
    std::vector<TResumedPlayer> roster;
};
constexpr std::uint32_t kHostRetryMs = 500;
TReconnect s_Reconnect;
// This hosting machine's player asked to hand the game over: the host sends the block before it
// closes. Main thread only.
bool s_HandOverAsked = false;

constexpr std::uint32_t kWhite = 0xFFFFFF;

// Compares ticks across the 32-bit wrap: with now 5 and deadline 0xFFFFFFF0 the difference is 21,
// so the deadline is reached, where a plain now >= deadline would say no. Holds while the two lie
// less than 2^31 ms apart.
bool TimeReached(std::uint32_t now, std::uint32_t deadline)
{
    return static_cast<std::int32_t>(now - deadline) >= 0;
}

// The players still in the game (present and not out).
int PlayersInGame()
{
    int n = 0;
    for (std::uint16_t i = 0; i < g_wNumPlayer && i < 8; ++i)
        if (g_Strateg[i] != nullptr && g_Strateg[i]->Dead == 0)
            ++n;
    return n;
}

// Overwrites the lobby's copy of the table with the game's, under g_csNet. The lock must not be
// held by the caller's own scope, so callers close theirs first.
void CopySlotsToClient()
{
    TNetGameState& st = NetGameState();
    std::lock_guard lock(g_csNet);
    g_NetLobby.slots = st.slots;
    g_NetLobby.count = st.slotCount;
    g_NetLobby.turnStep = st.turnStep;
}

// Ends the reconnect and the game with it. It deletes the client and host through
// ShutdownNetSession, so a caller must return at once and not touch a client pointer it loaded
// earlier. savedKind is restored before the state holding it is cleared.
void FailReconnect(const char* why)
{
    TNetGameServices& s = NetGameServices();
    ReportError(why);
    s.clearTexts();
    s.showText(u"Fatal error. Cannot connect to new server.", 30, 100, 1000, kWhite);
    ShutdownNetSession();
    {
        std::lock_guard lock(g_csNet);
        g_MigrateInfo.reason = 0;
        g_MigrateAsked = false;
    }
    g_NetGame.profile.connectionKind = s_Reconnect.savedKind;
    s_Reconnect = {};
    NetGameState().pause = NET_PAUSE_NONE;
    s.leaveGame();
}

} // namespace

// Adds the low bytes of the first eight characters of comp1 to the last eight GUID bytes, the
// first five also with a character of the version text. Sums wrap at 256: a first character 'A'
// (0x41) plus 'v' (0x76) turns 0xBF into 0x176, stored as 0x76. A shorter comp1 leaves the
// remaining bytes as they are. Client and host both get their GUID from here, so a change to the
// version text changes both.
TSessionGuid DeriveNetApplicationGuid(std::u16string_view comp1)
{
    TSessionGuid g = {0x8E, 0xA3, 0xF2, 0xDD, 0x39, 0x89, 0x19, 0x45, 0xBF, 0x9D, 0x79, 0xA0, 0x32, 0x5A, 0x88, 0x40};
    static constexpr char kVersion[] = "v 1.3";
    for (std::size_t i = 0; i < 8 && i < comp1.size(); ++i) {
        int add = comp1[i] & 0xFF;
        if (i < 5)
            add += kVersion[i];
        g[8 + i] = static_cast<std::uint8_t>(g[8 + i] + add);
    }
    return g;
}

const TSessionGuid& NetApplicationGuid()
{
    // Main thread only: the string table is read at each start of a client or host.
    static TSessionGuid guid;
    guid = DeriveNetApplicationGuid(GetResString(u"IDS_COMP1"));
    return guid;
}

// Expects g_pClient to be empty: the new pointer is stored without freeing an old one. When
// CreateClient fails the client is freed here; when the search fails it stays in g_pClient for
// ShutdownNetSession to delete.
bool StartNetClient()
{
    // Mode 4 is kept so that a reconnect is not taken for a first join.
    if (g_NetMode != 4)
        g_NetMode = 1;
    // A copy, so the address of the slot marked as host is used for this client alone and the
    // player's stored profile stays as it was.
    TClientProfile profile = g_NetGame.profile;
    const TNetGameState& st = NetGameState();
    for (std::uint8_t i = 0; i < st.slotCount; ++i)
        if (st.slots[i].isHost != 0 && !st.slots[i].machineName.empty())
            profile.address = st.slots[i].machineName;
    TClientOptions options;
    options.config = g_NetSessionConfig;
    options.view = g_NetLobbyView;
    auto client = std::make_unique<Cl_Client>(NET_APPLICATION_NAME, NetApplicationGuid(), std::move(options));
    client->Init(profile, true);
    if (!client->CreateClient()) {
        g_NetMode = 0;
        ReportError("Client IniDP False");
        return false;
    }
    // A first join knows no session value yet: it looks for any host, and the join takes the
    // chosen one's value (TakeSessionOf).
    if (g_NetGame.sessionValue != 0) {
        client->SetSessionValue(g_NetGame.sessionValue);
        client->SetWantedSession(g_NetGame.sessionName, g_NetGame.missionTitle, g_NetGame.maxPlayers,
                                 g_NetGame.handOverTag);
    }
    Cl_Client* raw = client.release();
    g_pClient = raw;
    if (!raw->RestartEnumHosts()) {
        g_NetMode = 0;
        ReportError("Find Server Errror");
        return false;
    }
    return true;
}

// A failure sets g_NetMode to 0 even during a reconnect, so the reconnect code sets it back to 4
// afterwards. g_pServer receives the host once CreateHost has succeeded; before that the
// unique_ptr owns it.
bool StartNetHost(std::uint8_t phase, const TMigrateInfo* migrate, const std::vector<TResumedPlayer>& roster)
{
    TServerOptions options;
    options.config = g_NetSessionConfig;
    options.services.playersInGame = PlayersInGame;
    auto server = std::make_unique<TServer>(g_NetGame.profile.name, NetApplicationGuid(), phase,
                                            g_NetGame.profile.connectionKind, std::move(options));
    THostSetup setup;
    setup.sessionName = g_NetGame.sessionName;
    setup.maxPlayers = g_NetGame.maxPlayers;
    setup.port = g_NetGame.profile.port;
    setup.turnIntervalMs = g_NetGame.turnIntervalMs;
    setup.roster = roster;
    if (!server->CreateHost(setup, migrate)) {
        server.reset();
        g_NetMode = 0;
        ReportError("Server IniDP False");
        return false;
    }
    // Taken before the client starts, so that StartNetClient on this machine looks for this very
    // session value.
    g_NetGame.sessionValue = server->GetStatus();
    g_pServer = server.release();
    g_IsHost = 1;
    return true;
}

// May be called with no client or host, or twice: the exchanges then yield null and the deletes do
// nothing. It must not be called under g_csServer, because the host's destructor joins the clock
// thread, whose passes take that lock.
void ShutdownNetSession()
{
    g_NetMode = 0;
    // The listing's goodbye goes while the host still runs: the game leaves the master's list.
    StopListingReport();
    // A program that closes right after asking for the hand-over would take the host away before
    // its clock sends the block: the host sends it now.
    if (s_HandOverAsked) {
        // The client is needed for its id, which names the asker, so this has to come before both
        // deletes.
        TServer* server = g_pServer.load();
        Cl_Client* client = g_pClient.load();
        if (server != nullptr && client != nullptr)
            server->SendHandOverNow(client->OwnId());
        s_HandOverAsked = false;
    }
    // The client first: its session closes before the host it speaks to goes.
    delete g_pClient.exchange(nullptr);
    delete g_pServer.exchange(nullptr);
    g_IsHost = 0;
}

// Empties the asker's slot and picks the last remaining person as host. With ids 12, 3, 15, 20 and
// asker 20, slot 3 is emptied, expected is 3 (computer player 3 counts) and newHost is 2. Each
// machine runs this on its own table and compares the result with MyPlayer, so the rule must
// depend on slot order alone. With no person left newHost stays negative and no slot is marked.
TNetElection ElectNewHost(std::array<TNetLobbySlot, NET_MAX_PLAYERS>& slots, std::uint8_t count,
                          std::uint32_t askerId)
{
    TNetElection e;
    const std::size_t n = std::min<std::size_t>(count, slots.size());
    for (std::size_t i = 0; i < n; ++i) {
        TNetLobbySlot& slot = slots[i];
        if (slot.id == 0)
            continue;
        if (slot.id == askerId) {
            slot.id = 0;
            slot.state = 0;
            e.asker = static_cast<int>(i);
            continue;
        }
        ++e.expected;
        if (slot.id > NET_LAST_COMPUTER_ID)
            e.newHost = static_cast<int>(i);
    }
    for (std::size_t i = 0; i < slots.size(); ++i)
        slots[i].isHost = static_cast<int>(i) == e.newHost ? 1 : 0;
    return e;
}

// Call after ElectNewHost, which zeroes the leaver's id; otherwise the leaver would be let back
// in. The slot index becomes the number in the game, gaps included: ids 12, 3, 15, 0 give entries
// numbered 0 and 2.
std::vector<TResumedPlayer> ResumedRoster(const std::array<TNetLobbySlot, NET_MAX_PLAYERS>& slots,
                                          std::uint8_t count)
{
    std::vector<TResumedPlayer> roster;
    const std::size_t n = std::min<std::size_t>(count, slots.size());
    for (std::size_t i = 0; i < n; ++i)
        if (slots[i].id > NET_LAST_COMPUTER_ID)
            roster.push_back({slots[i].name, static_cast<std::uint8_t>(i)});
    return roster;
}

// The order matters: the hand-over block is copied before the shutdown, the election edits the
// slots before the roster is built from them, and the host starts before the client that will look
// for it.
void ReconnectToNewHost()
{
    TNetGameServices& s = NetGameServices();
    TNetGameState& st = NetGameState();
    if (s_Reconnect.phase != TReconnectPhase::Idle) {
        ReportError("ReconnectToNewHost: a reconnect is already under way");
        return;
    }
    s_Reconnect = {};
    s_Reconnect.savedKind = g_NetGame.profile.connectionKind;
    if (g_NetGame.profile.connectionKind == 2)
        g_NetGame.profile.connectionKind = 1;
    if (!st.pauseWindowOpen) {
        s.openPauseWindow(u"");
        st.pauseWindowOpen = true;
        st.pause = NET_PAUSE_HAND_OVER;
    }
    TMigrateInfo migrate;
    {
        std::lock_guard lock(g_csNet);
        migrate = g_MigrateInfo;
    }
    ShutdownNetSession();
    // The session goes away with its host; the block's values are the new session's.
    {
        std::lock_guard lock(g_csNet);
        g_MigrateInfo = migrate;
        g_MigrateAsked = false;
    }
    g_NetGame.sessionValue = migrate.sessionValue;
    // The block's lastGrantMs serves as the hand-over tag the client passes on in
    // SetWantedSession.
    g_NetGame.handOverTag = migrate.lastGrantMs;
    const TNetElection e = ElectNewHost(st.slots, st.slotCount, migrate.askerId);
    if (e.asker >= 0) {
        const TNetLobbySlot& gone = st.slots[static_cast<std::size_t>(e.asker)];
        // A leaver already out of the game is neither announced nor left pending for removal.
        if (s.playerAlive(static_cast<std::uint8_t>(e.asker))) {
            s.showText(std::u16string(GetResString(u"MPS_STRING6")) + gone.name, 30, 100, 1000, s.colourOf(gone.colour));
            st.pendingLeaver = static_cast<std::uint8_t>(e.asker);
        }
    }
    if (e.newHost < 0) {
        FailReconnect("ReconnectToNewHost: no person is left to host");
        return;
    }
    const TNetLobbySlot& host = st.slots[static_cast<std::size_t>(e.newHost)];
    s.showText(host.name + u" : Server now !!!", 30, 100, 1000, s.colourOf(host.colour));
    s_Reconnect.expected = e.expected;
    s_Reconnect.newHost = e.newHost;
    s_Reconnect.phase = TReconnectPhase::Search;
    g_NetMode = 4;
    if (MyPlayer == e.newHost) {
        // The new host knows the game's persons from this machine's slots (the leaving host's
        // emptied): it lets them alone back in, each to its own number.
        if (StartNetHost(NET_PHASE_RESUMED, &migrate, ResumedRoster(st.slots, st.slotCount))) {
            // The old host's goodbye took the game off the master's list; the new host lists it
            // again, as running, for as long as it hosts.
            StartListingReport();
        } else {
            s_Reconnect.hostPending = true;
            s_Reconnect.migrate = migrate;
            s_Reconnect.roster = ResumedRoster(st.slots, st.slotCount);
        }
    }
    // A failed StartNetHost has just set the mode to 0, which StartNetClient would turn into 1.
    g_NetMode = 4;
    if (!StartNetClient()) {
        FailReconnect("ReconnectToNewHost: the client could not be started");
        return;
    }
    g_NetMode = 4;
    CopySlotsToClient();
}

// Does nothing while idle. Each phase gets its own deadline, set from the time passed in.
void NetReconnectStep(std::uint32_t now)
{
    if (s_Reconnect.phase == TReconnectPhase::Idle)
        return;
    Cl_Client* client = g_pClient.load();
    if (client == nullptr) {
        FailReconnect("NetReconnectStep: the client is gone");
        return;
    }
    // ReconnectToNewHost is given no time, so the search limit begins at the first step after it.
    if (!s_Reconnect.deadlineSet) {
        s_Reconnect.deadline = now + NET_RECONNECT_SEARCH_MS;
        s_Reconnect.deadlineSet = true;
    }
    // The client goes on searching between tries. Once the host starts, g_IsHost is 1 and the join
    // below passes that on.
    if (s_Reconnect.hostPending && TimeReached(now, s_Reconnect.hostRetryAt)) {
        s_Reconnect.hostRetryAt = now + kHostRetryMs;
        if (StartNetHost(NET_PHASE_RESUMED, &s_Reconnect.migrate, s_Reconnect.roster)) {
            s_Reconnect.hostPending = false;
            StartListingReport();
        }
        g_NetMode = 4;
    }
    switch (s_Reconnect.phase) {
    case TReconnectPhase::Search:
        if (client->IsHostFound()) {
            if (!client->JoinSelectedGame(g_IsHost)) {
                FailReconnect("No mission on server");
                return;
            }
            s_Reconnect.phase = TReconnectPhase::Connect;
            s_Reconnect.deadline = now + NET_RECONNECT_CONNECT_MS;
        } else if (TimeReached(now, s_Reconnect.deadline)) {
            FailReconnect("ReconnectToNewHost: no new host was found in time");
        }
        return;
    case TReconnectPhase::Connect:
        if (client->IsConnected()) {
            // The new host's machine alone does this, or every computer player would be announced
            // once per machine.
            if (g_IsHost != 0) {
                // A computer player keeps its id: the new host's machine announces it again.
                const TNetGameState& st = NetGameState();
                for (std::uint8_t i = 0; i < st.slotCount; ++i) {
                    const TNetLobbySlot& slot = st.slots[i];
                    if (slot.id >= 1 && slot.id <= NET_LAST_COMPUTER_ID) {
                        std::vector<std::uint8_t> payload;
                        WriteComputerPlayer({static_cast<std::uint8_t>(slot.id), slot.nation, slot.colour, slot.team,
                                             slot.state},
                                            payload);
                        NetGameServices().sendToHost(NET_GAME_ADD_COMPUTER, payload);
                    }
                }
            }
            s_Reconnect.phase = TReconnectPhase::Wait;
            s_Reconnect.deadline = now + NET_RECONNECT_CONNECT_MS;
        } else if (TimeReached(now, s_Reconnect.deadline)) {
            FailReconnect("ReconnectToNewHost: the new host did not take the connection in time");
        }
        return;
    // Success does not come from here: OnPlayerReconnected returns the phase to Idle.
    case TReconnectPhase::Wait:
        if (TimeReached(now, s_Reconnect.deadline))
            FailReconnect("ReconnectToNewHost: the players did not come back in time");
        return;
    case TReconnectPhase::Idle:
        return;
    }
}

// Counts one return per call in whichever phase is current, and finishes at the expected number:
// with 3 expected, two calls only count and the third resumes play. As expected includes computer
// players, their returns must arrive here too, or the wait runs out.
void OnPlayerReconnected()
{
    if (s_Reconnect.phase == TReconnectPhase::Idle)
        return;
    ++s_Reconnect.reconnected;
    if (s_Reconnect.reconnected < s_Reconnect.expected)
        return;
    TNetGameServices& s = NetGameServices();
    TNetGameState& st = NetGameState();
    {
        std::lock_guard lock(g_csNet);
        g_MigrateInfo.reason = 0;
        g_MigrateAsked = false;
    }
    st.pause = NET_PAUSE_NONE;
    if (st.pauseWindowOpen) {
        s.closePauseWindow();
        st.pauseWindowOpen = false;
    }
    // The lobby gets the game's table first, BindSlotIds then works on it, and the ids are read
    // back last; another order would bring back stale ids.
    CopySlotsToClient();
    if (Cl_Client* client = g_pClient.load(); client != nullptr)
        client->BindSlotIds();
    {
        std::lock_guard lock(g_csNet);
        // Only the ids come back: the rest of the table is this machine's own record of the game.
        for (std::size_t i = 0; i < st.slots.size(); ++i)
            st.slots[i].id = g_NetLobby.slots[i].id;
    }
    for (std::uint8_t i = 0; i < st.slotCount; ++i)
        if (st.slots[i].id != 0)
            s.showText(st.slots[i].name + u"  Connected", 30, 100, 1000, s.colourOf(st.slots[i].colour));
    s.sendToHost(NET_GAME_LOADED, {});
    g_NetGame.profile.connectionKind = s_Reconnect.savedKind;
    s_Reconnect = {};
    g_NetMode = 3;
}

// Takes the lobby's final table as the game's own, finds this machine's player and loads the
// mission. The slots, MyPlayer and the cleared pause state are in place before the load begins,
// and the host hears NET_GAME_LOADED only after it succeeds.
void OnNetGameStart()
{
    TNetGameServices& s = NetGameServices();
    TNetGameState& st = NetGameState();
    s.lobbyUpdate(NET_POST_START, 0);
    // A listed game that runs can no longer be joined: the master asks it again at once.
    ListingGameStarted();
    {
        std::lock_guard lock(g_csNet);
        st.slots = g_NetLobby.slots;
        st.slotCount = std::min<std::uint8_t>(g_NetLobby.count, NET_MAX_PLAYERS);
        // A step of 0 is raised to 1, and the count above is capped at the table's size so later
        // loops stay inside it.
        st.turnStep = std::max<std::uint8_t>(g_NetLobby.turnStep, 1);
        g_NetGame.sessionValue = g_NetLobby.seed;
    }
    // The first slot with state 4 is taken as this machine's player; if there is none, the error
    // is logged and player 0 is used.
    int mine = -1;
    for (std::uint8_t i = 0; i < st.slotCount && mine < 0; ++i)
        if (st.slots[i].state == 4)
            mine = i;
    if (mine < 0)
        ReportError("MyPlayer not selected");
    {
        std::lock_guard lock(g_InputLock);
        MyPlayer = static_cast<std::uint8_t>(mine < 0 ? 0 : mine);
    }
    st.pendingLeaver = NET_NO_LEAVER;
    st.pause = NET_PAUSE_NONE;
    st.grantStalls = 0;
    kadr_now = 0;
    g_NetMode = 2;
    if (!s.startSelectedMission()) {
        ReportError("OnNetGameStart: the mission did not load; the network game ends");
        CloseNetwork();
        s.startFailed();
        return;
    }
    s.sendToHost(NET_GAME_LOADED, {});
    g_NetScreen = 0;
    g_NetMode = 3;
}

// Returns 1 only when this host has asked to hand the game over. Any mode other than 0 or 3, a
// reconnect included, closes the network instead.
std::uint32_t NetCheckEnoughPlayers()
{
    const std::uint8_t mode = g_NetMode;
    if (mode == 0)
        return 0;
    if (mode != 3) {
        CloseNetwork();
        return 0;
    }
    const TNetGameState& st = NetGameState();
    int filled = 0;
    int computers = 0;
    for (std::uint8_t i = 0; i < st.slotCount; ++i) {
        if (st.slots[i].id == 0)
            continue;
        ++filled;
        if (st.slots[i].id <= NET_LAST_COMPUTER_ID)
            ++computers;
    }
    // At least two persons must be present, the host among them, so someone can take over: 3
    // filled slots with 1 computer player ask for the hand-over, 2 with 1 do not.
    if (filled >= 2 && filled - computers >= 2 && g_IsHost != 0) {
        NetGameServices().sendToHost(NET_GAME_HAND_OVER, {});
        // Lets ShutdownNetSession send the block itself if the program closes before the host's
        // clock has done so.
        s_HandOverAsked = true;
        return 1;
    }
    return 0;
}

// Takes the first found host whose session name matches; address, port and instance are compared
// only where id gives them. On false g_NetGame is unchanged.
bool TakeSessionOf(const std::u16string& sessionName, const TNetSessionId& id)
{
    Cl_Client* client = g_pClient.load();
    if (client == nullptr)
        return false;
    for (const THostEntry& e : client->Hosts()) {
        if (e.answer.sessionName != sessionName || (!id.address.empty() && e.answer.address != id.address) ||
            (id.port != 0 && e.answer.port != id.port) ||
            (id.instance != TSessionGuid{} && e.answer.instance != id.instance))
            continue;
        g_NetGame.sessionValue = e.block.sessionValue;
        g_NetGame.handOverTag = e.block.handOverTag;
        client->SetSessionValue(g_NetGame.sessionValue);
        client->SetWantedSession(g_NetGame.sessionName, g_NetGame.missionTitle, g_NetGame.maxPlayers,
                                 g_NetGame.handOverTag);
        // Pins the join to the exact host matched, even if id was partial, since several hosts may
        // answer with the same name.
        client->SetWantedId({e.answer.address, e.answer.port, e.answer.instance});
        return true;
    }
    return false;
}

// The address stays empty, so TakeSessionOf skips it and tells this machine's host apart by port
// and instance. Without a host the result is blank and would match on the name alone.
TNetSessionId OwnSessionId()
{
    TServer* server = g_pServer.load();
    if (server == nullptr)
        return {};
    return {{}, server->Port(), server->Instance()};
}
