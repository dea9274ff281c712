/*
 * Runs one machine's side of a network game: it searches for hosts, connects to one and keeps the
 * player list and lobby setup in step with the host's messages. CreateClient must succeed before a
 * search or a join can. Search answers fill m_Hosts, IsWanted picks the session to join, and a
 * single timer drives either the list refresh or the connection retries. Received messages change
 * the shared globals under g_csNet, and most leave a TNetPost for the main loop. m_Lock guards the
 * search, timer and host list; g_csNet guards the players, lobby, turn and order counts.
 */
#include "net/net_client.h"

#include <algorithm>
#include <cstdio>

#include "core/error_log.h"
#include "core/string_table.h"
#include "net/net_events.h"

plat::CriticalSection g_csNet;
std::atomic<Cl_Client*> g_pClient{nullptr};
std::vector<TNetPlayer> g_NetPlayers;
TNetLobbySetup g_NetLobby;
std::uint32_t g_NetTurnGranted = 0;
// Set to 1 together with a stored grant. While it is not 0, OnGameMessage accepts no further
// grant, so an unused turn is not overwritten.
std::uint8_t g_NetTurnPending = 0;
// Reason 0 while no hand-over block was received.
TMigrateInfo g_MigrateInfo{0};
bool g_MigrateAsked = false;

namespace {

// Makes one UTF-16 unit of each char, which is right for ASCII only; Format passes it nothing but
// formatted numbers.
std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A format with one placeholder simply ignores b. Output beyond 31 characters is cut by snprintf.
std::u16string Format(const char* format, int a, int b = 0)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return Widen(buffer);
}

// A host name or address is plain ASCII; anything else cannot be one.
bool Narrow(const std::u16string& text, std::string& out)
{
    out.clear();
    for (char16_t c : text) {
        if (c == 0 || c > 0x7E)
            return false;
        out += static_cast<char>(c);
    }
    return true;
}

// The signed difference survives the wrap of the millisecond clock: from 0xFFFFFFFB to 5 gives 10.
// A start that lies after now gives 0 instead of a huge span.
std::uint32_t Elapsed(std::uint32_t now, std::uint32_t then)
{
    const auto d = static_cast<std::int32_t>(now - then);
    return d > 0 ? static_cast<std::uint32_t>(d) : 0;
}

// The caller holds g_csNet. The pointer leads into the vector, so it is dead after a push_back or
// an erase.
TNetPlayer* FindPlayer(std::uint32_t id)
{
    for (auto& p : g_NetPlayers)
        if (p.id == id)
            return &p;
    return nullptr;
}

} // namespace

Cl_Client::Cl_Client(std::u16string applicationName, const TSessionGuid& application, TClientOptions options)
    : m_ApplicationName(std::move(applicationName))
    , m_Application(application)
    , m_Options(std::move(options))
{
    // The clock and the post queue are used later without a test, so both need a default here.
    if (!m_Options.clock)
        m_Options.clock = NetTickMs;
    if (!m_Options.posts)
        m_Options.posts = &g_NetPosts;
    // These globals outlive a client, so a new one starts by clearing what the previous session
    // left.
    std::lock_guard lock(g_csNet);
    g_NetPlayers.clear();
    g_NetLobby = {};
    g_NetTurnGranted = 0;
    g_NetTurnPending = 0;
}

Cl_Client::~Cl_Client()
{
    KillTimer();
    // The session first, outside every lock its notices take: after Close no notice runs.
    if (m_Transport)
        m_Transport->Close();
    {
        std::lock_guard lock(g_csNet);
        g_NetPlayers.clear();
    }
    Cl_Client* self = this;
    // Clears the global only if it still names this client; a successor already stored there
    // stays.
    g_pClient.compare_exchange_strong(self, nullptr);
}

// Takes over the player's settings before a search. An unknown connection kind counts as 0, which
// searches without a given address; kinds 1 and 2 search at the profile's address.
void Cl_Client::Init(const TClientProfile& profile, bool matchTag)
{
    std::lock_guard lock(m_Lock);
    // OnPlayerDescriptor recognises this machine's own player by comparing this name with the one
    // the host sends, so its length limit matters beyond display.
    m_OwnName = profile.name.substr(0, NET_NAME_UNITS - 1);
    m_ConnectionKind = profile.connectionKind <= 2 ? profile.connectionKind : 0;
    m_Port = profile.port;
    m_MatchTag = matchTag;
    if (m_ConnectionKind == 0) {
        m_SearchAddress = u"127.0.0.1";
        m_UseHostAddress = false;
    } else {
        m_SearchAddress = profile.address.substr(0, 49);
        m_UseHostAddress = true;
    }
}

bool Cl_Client::CreateClient()
{
    if (m_Options.makeTransport)
        m_Transport = m_Options.makeTransport(*this);
    else
        m_Transport = MakeSessionClientTransport(*this, m_Options.config);
    if (!m_Transport || !m_Transport->Init()) {
        ReportError("Cl_Client: the client object could not be made");
        return false;
    }
    return true;
}

// Starts a search and its refresh timer; an empty host leaves the address open. m_Lock is taken
// again by SetTimer and RefreshHostList, so it has to be a lock that the same thread may re-enter.
bool Cl_Client::EnumHosts(const std::u16string& host, std::uint16_t port)
{
    std::lock_guard lock(m_Lock);
    if (!m_Transport)
        return false;
    TEnumRequest request;
    request.application = m_Application;
    if (!host.empty() && !Narrow(host, request.address)) {
        ReportError("AddComponent Port FAILED");
        return false;
    }
    request.port = port;
    const std::uint32_t retry = m_Transport->EnumRetryMs();
    // A retry time of 1500 ms gives an interval of 1500 for kind 0 and 6000 for the others; an
    // unknown time (0) gives 2000. RefreshHostList drops a host after more than twice this
    // interval.
    m_SearchInterval = retry == 0 ? 2000 : retry * (m_ConnectionKind == 0 ? 1 : 4);
    if (m_ConnectionKind != 0) {
        SetTimer(NET_TIMER_SEARCH, 1000);
        RefreshHostList();
    } else {
        SetTimer(NET_TIMER_SEARCH, 250);
    }
    m_EnumHandle = m_Transport->EnumHosts(request);
    m_LastStart = m_Options.clock();
    return m_EnumHandle != 0;
}

bool Cl_Client::RestartEnumHosts()
{
    std::lock_guard lock(m_Lock);
    const bool ok = m_UseHostAddress ? EnumHosts(m_SearchAddress, m_Port) : EnumHosts(u"", 0);
    // EnumHosts may have set the search timer before it failed, so the timer is stopped again
    // here.
    if (!ok)
        KillTimer();
    return ok;
}

// The handle is kept, because OnEnumComplete needs it to recognise the end of this search and
// clear the host list.
void Cl_Client::CancelEnumHosts()
{
    std::lock_guard lock(m_Lock);
    if (m_Transport && m_EnumHandle != 0)
        m_Transport->Cancel(m_EnumHandle);
}

// Shared end of both ways to join; the caller holds m_Lock. The timer starts before the attempt
// and keeps running when it fails at once, so OnTimer counts that failure like any other.
bool Cl_Client::StartConnect(const TConnectRequest& request, const char* failure)
{
    SetTimer(NET_TIMER_CONNECT, NET_CONNECT_RETRY_MS);
    m_LastStart = m_Options.clock();
    m_Refused = false;
    m_ConnectHandle = m_Transport ? m_Transport->Connect(request) : 0;
    if (m_ConnectHandle == 0) {
        ReportError(failure);
        return false;
    }
    return true;
}

// The name must always match. An empty address, a port of 0 and an empty instance in the wanted id
// match any host, so the id can be given in part.
bool Cl_Client::IsWanted(const THostEntry& e) const
{
    if (e.answer.sessionName != m_WantedName)
        return false;
    // Kind 2 does not compare the session value; the other kinds require it to be equal.
    if (m_ConnectionKind != 2 && e.block.sessionValue != m_WantedValue)
        return false;
    if (m_MatchTag && e.block.handOverTag != m_WantedTag)
        return false;
    if (!m_WantedId.address.empty() && e.answer.address != m_WantedId.address)
        return false;
    if (m_WantedId.port != 0 && e.answer.port != m_WantedId.port)
        return false;
    return m_WantedId.instance == TSessionGuid{} || e.answer.instance == m_WantedId.instance;
}

bool Cl_Client::JoinSelectedGame(std::uint32_t flag)
{
    std::lock_guard lock(m_Lock);
    KillTimer();
    // An empty remembered address tells OnTimer that it has nothing to reconnect to: on this path
    // it only counts the attempts and reports them.
    m_RememberedAddress.clear();
    m_RememberedPort = 0;
    m_JoinFlag = flag;
    const THostEntry* chosen = nullptr;
    // The first match wins. New hosts are inserted at the front, so among equal ones the latest
    // found is taken.
    for (const auto& e : m_Hosts)
        if (IsWanted(e)) {
            chosen = &e;
            break;
        }
    if (chosen == nullptr) {
        ReportError("No selected games in join game");
        return false;
    }
    TConnectRequest request;
    request.application = m_Application;
    request.instance = chosen->answer.instance;
    request.address = chosen->answer.address;
    request.port = chosen->answer.port;
    request.playerName = m_OwnName;
    m_RetryCount = 0;
    return StartConnect(request, "Connect failed");
}

// Joins a host by address, without a search. OnTimer calls this again for each retry, so it leaves
// m_RetryCount alone; a reset here would keep the limit of attempts from ever being reached.
bool Cl_Client::JoinGame(const std::u16string& address, std::uint16_t port)
{
    std::lock_guard lock(m_Lock);
    m_RememberedAddress = address;
    m_RememberedPort = port;
    KillTimer();
    TConnectRequest request;
    request.application = m_Application;
    request.port = port;
    request.playerName = m_OwnName;
    // The timer is already stopped, so an address that cannot be used ends the attempt without
    // retries.
    if (!Narrow(address, request.address) || request.address.empty()) {
        ReportError("AddComponent Port FAILED");
        return false;
    }
    return StartConnect(request, "Connect failed in JoinGame(wchar_t *HostAddress,DWORD Port)");
}

// There is one timer only: setting it replaces whichever was running, so a connection attempt also
// ends the list refresh.
void Cl_Client::SetTimer(std::uint32_t id, std::uint32_t periodMs)
{
    std::lock_guard lock(m_Lock);
    m_TimerId = id;
    m_TimerPeriod = std::max<std::uint32_t>(periodMs, 1);
    m_TimerDue = m_Options.clock() + m_TimerPeriod;
}

void Cl_Client::KillTimer()
{
    std::lock_guard lock(m_Lock);
    m_TimerId = NET_TIMER_NONE;
}

std::uint32_t Cl_Client::CurrentTimer() const
{
    std::lock_guard lock(m_Lock);
    return m_TimerId;
}

void Cl_Client::TickTimers(std::uint32_t now)
{
    std::uint32_t id = NET_TIMER_NONE;
    {
        std::lock_guard lock(m_Lock);
        // The signed difference keeps the comparison right across the clock's wrap: with 100 due,
        // a now of 90 gives -10 and nothing fires.
        if (m_TimerId == NET_TIMER_NONE || static_cast<std::int32_t>(now - m_TimerDue) < 0)
            return;
        id = m_TimerId;
        // The next due time counts from now and not from the missed one, so a long stall causes a
        // single tick and not a burst.
        m_TimerDue = now + m_TimerPeriod;
    }
    OnTimer(id);
}

void Cl_Client::RefreshHostList()
{
    std::vector<TNetHostRow> rows;
    {
        std::lock_guard lock(m_Lock);
        const std::uint32_t now = m_Options.clock();
        m_LastRefresh = now;
        // A host answers once per search interval: one late answer must not take its row away (and
        // the player's choice with it), so an entry goes after two intervals of silence.
        std::erase_if(m_Hosts,
                      [&](const THostEntry& e) { return Elapsed(now, e.lastHeard) > 2 * m_SearchInterval; });
        for (const auto& e : m_Hosts) {
            TNetHostRow row;
            // The cap keeps the column five characters wide: 42 becomes three blanks and "42", and
            // larger values stop at 99999.
            row.latency = Format("%5d", static_cast<int>(std::min<std::uint32_t>(e.answer.roundTripMs, 99999)));
            row.players = Format("%1d/%d", e.block.currentPlayers, e.block.maxPlayers);
            row.phase = e.block.phase;
            row.sessionName = e.answer.sessionName;
            row.sessionValue = e.block.sessionValue;
            row.id = {e.answer.address, e.answer.port, e.answer.instance};
            rows.push_back(std::move(row));
        }
    }
    if (m_Options.view)
        m_Options.view->ShowHostRows(rows);
}

// The lock can be released early, so that the view and the post queue are called without this
// function holding it.
void Cl_Client::OnTimer(std::uint32_t id)
{
    std::unique_lock lock(m_Lock);
    switch (id) {
    case NET_TIMER_SEARCH:
        // The timer may have been stopped or replaced between TickTimers and this lock, so it is
        // checked again. For kind 2 the list is not refreshed by the timer.
        if (m_TimerId == NET_TIMER_SEARCH && m_ConnectionKind != 2) {
            lock.unlock();
            RefreshHostList();
        }
        return;
    case NET_TIMER_CONNECT: {
        // The connection stands: the search is no longer needed and the retries end.
        if (m_Connected) {
            if (m_EnumHandle != 0 && m_Transport)
                m_Transport->Cancel(m_EnumHandle);
            KillTimer();
            return;
        }
        ++m_RetryCount;
        ReportErrorInt(" Cannot connect to server ", m_RetryCount);
        if (m_RetryCount < NET_CONNECT_ATTEMPTS) {
            if (!m_RememberedAddress.empty()) {
                if (m_ConnectHandle != 0 && m_Transport)
                    m_Transport->Cancel(m_ConnectHandle);
                // JoinGame assigns its parameter to m_RememberedAddress, so it is given a copy and
                // not the member itself.
                const std::u16string address = m_RememberedAddress;
                JoinGame(address, m_RememberedPort);
            }
            // Counts down from 25 seconds by the time already spent: with a retry period of 5000
            // ms, the second failure would leave 25 - 10 = 15.
            const int left = 25 - static_cast<int>(m_RetryCount * NET_CONNECT_RETRY_MS / 1000);
            lock.unlock();
            if (m_Options.view && m_Options.view->HasLobbyLines())
                m_Options.view->AddLobbyLine(u"Looking for host. Time left: " + Format("%d", left) + u" seconds");
            return;
        }
        KillTimer();
        lock.unlock();
        // Leaving the lobby ends the screens that own this client: the main loop does it.
        if (m_Options.view && m_Options.view->MenuWindowOpen()) {
            TNetPost post;
            post.code = NET_POST_LEAVE_LOBBY;
            Post(std::move(post));
        }
        return;
    }
    // Fires once: it ends the network mode and stops itself.
    case NET_TIMER_LEAVE:
        g_NetMode = 0;
        KillTimer();
        return;
    default:
        return;
    }
}

void Cl_Client::SetSessionValue(std::uint32_t value)
{
    std::lock_guard lock(m_Lock);
    m_WantedValue = value;
}

void Cl_Client::SetWantedId(const TNetSessionId& id)
{
    std::lock_guard lock(m_Lock);
    m_WantedId = id;
    // The hosts already listed are checked at once, so a known session counts as found without
    // waiting for its next answer.
    m_WantedFound = std::any_of(m_Hosts.begin(), m_Hosts.end(), [&](const THostEntry& e) { return IsWanted(e); });
}

void Cl_Client::SetWantedSession(const std::u16string& sessionName, const std::u16string& missionTitle,
                                 std::uint8_t maxPlayers, std::uint32_t handOverTag)
{
    std::lock_guard lock(m_Lock);
    m_WantedName = sessionName.substr(0, NET_SESSION_NAME_UNITS - 1);
    m_MissionTitle = missionTitle.substr(0, NET_SESSION_NAME_UNITS - 1);
    m_WantedMaxPlayers = maxPlayers;
    m_WantedTag = handOverTag;
    m_WantedSession = true;
    // Found starts again at false and turns true with the next matching answer or through
    // SetWantedId; hosts already listed are not checked here.
    m_WantedFound = false;
}

bool Cl_Client::IsHostFound() const
{
    std::lock_guard lock(m_Lock);
    // Once a session has been named, only that one counts; before that, any host that answered
    // will do.
    return m_WantedSession ? m_WantedFound : m_AnyHostFound;
}

bool Cl_Client::IsConnected() const
{
    std::lock_guard lock(m_Lock);
    return m_Connected;
}

// Returns the lowest free computer player id, counted from 1, or 0 when none is free. With slots
// 1, 0, 1 the answer is 2.
int Cl_Client::GetFreeSlot() const
{
    std::lock_guard lock(g_csNet);
    for (std::size_t i = 0; i < m_ComputerSlots.size(); ++i)
        if (m_ComputerSlots[i] == 0)
            return static_cast<int>(i + 1);
    return 0;
}

// Slots are matched by name, so a slot whose name is not in the list keeps its id, and of two
// players with the same name the later one is taken.
void Cl_Client::BindSlotIds()
{
    std::lock_guard lock(g_csNet);
    for (const auto& p : g_NetPlayers)
        for (std::size_t s = 0; s < g_NetLobby.count && s < g_NetLobby.slots.size(); ++s)
            if (g_NetLobby.slots[s].name == p.name)
                g_NetLobby.slots[s].id = p.id;
}

// Takes no lock of its own, which lets OnGameMessage answer a lag report while it holds g_csNet.
bool Cl_Client::SendGameMessage(std::uint8_t type, std::span<const std::uint8_t> payload)
{
    std::vector<std::uint8_t> message;
    if (!m_Transport || !BuildGameMessage(type, payload, message))
        return false;
    return m_Transport->Send(message);
}

bool Cl_Client::SendCommandMessage(const TNetData& order)
{
    std::vector<std::uint8_t> payload;
    WriteOrder(order, payload);
    if (!SendGameMessage(NET_GAME_ORDER, payload))
        return false;
    std::lock_guard lock(g_csNet);
    // Only orders the transport accepted are counted. The host's turn grant is compared with this
    // number, so counting a failed one would make every later grant mismatch.
    ++m_OrdersSent;
    return true;
}

void Cl_Client::Post(TNetPost post)
{
    m_Options.posts->Post(std::move(post));
}

// Updates the entry of a host already known in place, so its row does not move, or inserts a new
// one at the front. Answers for another application are ignored.
void Cl_Client::OnEnumAnswer(const THostAnswer& answer)
{
    std::lock_guard lock(m_Lock);
    if (answer.application != m_Application)
        return;
    auto it = std::find_if(m_Hosts.begin(), m_Hosts.end(), [&](const THostEntry& e) {
        return e.answer.application == answer.application && e.answer.instance == answer.instance;
    });
    if (it == m_Hosts.end()) {
        if (m_Hosts.size() >= NET_MAX_HOST_ENTRIES) {
            // The entry heard least recently gives way; of equals, the one longest in the list.
            auto oldest = m_Hosts.end() - 1;
            for (auto e = m_Hosts.end() - 1; e != m_Hosts.begin();) {
                --e;
                if (static_cast<std::int32_t>(e->lastHeard - oldest->lastHeard) < 0)
                    oldest = e;
            }
            m_Hosts.erase(oldest);
        }
        // The insertion invalidates the old iterator, so the returned one is used from here on.
        it = m_Hosts.insert(m_Hosts.begin(), THostEntry{});
    }
    THostEntry& e = *it;
    e.answer = answer;
    // Cut to the same length as the name in SetWantedSession; otherwise a long name would never
    // compare equal in IsWanted.
    e.answer.sessionName = answer.sessionName.substr(0, NET_SESSION_NAME_UNITS - 1);
    // Emptied before reading, so nothing from the host's previous answer is left in the block.
    e.block = {};
    ReadSessionBlock(answer.reserved, e.block);
    e.lastHeard = m_Options.clock();
    m_AnyHostFound = true;
    if (m_WantedSession && IsWanted(e))
        m_WantedFound = true;
}

void Cl_Client::OnEnumComplete(std::uint32_t handle, TAsyncResult)
{
    std::lock_guard lock(m_Lock);
    // The end of an earlier search arrives with another handle and must not clear the results of
    // the current one.
    if (handle != m_EnumHandle)
        return;
    m_Hosts.clear();
    m_EnumHandle = 0;
    m_AnyHostFound = false;
    m_WantedFound = false;
}

void Cl_Client::OnConnectComplete(std::uint32_t handle, TAsyncResult result)
{
    std::lock_guard lock(m_Lock);
    if (handle == m_ConnectHandle)
        m_ConnectHandle = 0;
    if (result == TAsyncResult::Ok)
        m_Connected = true;
    else
        ReportErrorInt("DPN_MSGID_CONNECT_COMPLETE failed", static_cast<int>(result));
}

void Cl_Client::OnReceive(std::span<const std::uint8_t> data)
{
    switch (NetMessageClass(data)) {
    case NET_CLASS_PLAYER:
        OnPlayerDescriptor(data);
        return;
    case NET_CLASS_REMOVED:
        OnPlayerRemoved(data);
        return;
    case NET_CLASS_GAME:
        OnGameMessage(data);
        return;
    default:
        ReportError("Cl_Client: a message of no known class from the host");
        return;
    }
}

// Adds a player the host has announced. m_OwnName is copied and the wanted session set before
// g_csNet is taken, so the function never holds both locks at once.
void Cl_Client::OnPlayerDescriptor(std::span<const std::uint8_t> data)
{
    TNetPlayerDescriptor d;
    if (!ReadPlayerDescriptor(data, d))
        return;
    std::u16string ownName;
    {
        std::lock_guard lock(m_Lock);
        ownName = m_OwnName;
    }
    // A descriptor that carries a session name also renames the wanted session, so a later search
    // looks for the game actually joined.
    if (!d.sessionName.empty()) {
        const std::u16string title =
            m_Options.readMissionTitle ? m_Options.readMissionTitle(d.sessionName) : std::u16string();
        SetWantedSession(d.sessionName, title, d.maxPlayers, d.handOverTag);
    }
    std::lock_guard lock(g_csNet);
    if (FindPlayer(d.id) != nullptr || g_NetPlayers.size() >= NET_MAX_PLAYERS) {
        ReportErrorInt("Cl_Client: a player descriptor for a player already listed, or one too many:", d.id);
        return;
    }
    g_NetLobby.startResources = d.startResources;
    g_NetLobby.gameSpeed = d.gameSpeed;
    TNetPlayer p;
    p.name = d.name;
    p.machineName = d.machineName;
    p.id = d.id;
    p.nation = d.nation;
    p.colour = d.colour;
    p.team = d.team;
    p.ready = d.ready;
    p.isHost = d.sameNameAsHost;
    // The first descriptor with this machine's name gives it its id and state 4. A later player
    // with the same name finds m_OwnId set and is listed as another player, state 5.
    if (d.name == ownName && m_OwnId == 0) {
        p.state = 4;
        m_OwnId = d.id;
        m_Refused = false;
    } else {
        p.state = 5;
    }
    g_NetPlayers.push_back(p);
    TNetPost post;
    post.code = NET_POST_PLAYER_JOINED;
    post.value = d.id;
    Post(std::move(post));
}

// Removes one player and reports it to the main loop. Once the own id is known, a removal for a
// player not in the list is dropped, unless it names this machine.
void Cl_Client::OnPlayerRemoved(std::span<const std::uint8_t> data)
{
    TNetPlayerRemoved r;
    if (!ReadPlayerRemoved(data, r))
        return;
    std::lock_guard lock(g_csNet);
    // Before this machine knows its own id, the only removal the host sends it is its refusal.
    const bool own = m_OwnId == 0 || r.id == m_OwnId;
    TNetPlayer* p = FindPlayer(r.id);
    if (!own && p == nullptr) {
        ReportErrorInt("Cl_Client: a removal for a player not in the list:", r.id);
        return;
    }
    // Remembered so that OnTerminateSession stays silent when the session then ends; the post
    // below already reports the departure.
    if (m_OwnId == 0)
        m_Refused = true;
    TNetPost post;
    post.code = NET_POST_LEFT;
    // The row is read before the erase below, after which p no longer points to this player.
    post.left = {r.id, r.reason, static_cast<std::uint8_t>(own ? 1 : 0), p != nullptr ? p->row : nullptr, r.cycle};
    if (p != nullptr) {
        // Only computer players own a slot in this table; id 1 is index 0, and ids above the last
        // computer id lie outside it.
        if (r.id >= 1 && r.id <= NET_LAST_COMPUTER_ID)
            m_ComputerSlots[r.id - 1] = 0;
        std::erase_if(g_NetPlayers, [&](const TNetPlayer& q) { return q.id == r.id; });
    }
    Post(std::move(post));
}

void Cl_Client::OnTerminateSession(TTerminateReason reason, std::span<const std::uint8_t> data)
{
    {
        std::lock_guard lock(m_Lock);
        m_Connected = false;
    }
    if (m_Refused)
        return;
    std::lock_guard lock(g_csNet);
    // 255 stands for an end without a reason. A lost connection gives 1, and otherwise the first
    // byte of the host's data is the code.
    std::uint32_t code = 255;
    if (reason == TTerminateReason::ConnectionLost) {
        code = 1;
    } else if (!data.empty()) {
        code = data[0];
        if (code == NET_LEFT_HAND_OVER) {
            TMigrateInfo info;
            if (ReadMigrateInfo(data, info)) {
                g_MigrateInfo = info;
                // True only when the hand-over was asked for by this machine's own player.
                g_MigrateAsked = info.askerId == m_OwnId;
            } else {
                // A hand-over block that cannot be read is reported as an end without a reason,
                // and g_MigrateInfo keeps its former content.
                code = 255;
            }
        }
    }
    TNetPlayer* own = FindPlayer(m_OwnId);
    TNetPost post;
    post.code = NET_POST_LEFT;
    post.left = {m_OwnId, code, 1, own != nullptr ? own->row : nullptr, g_NetTurnGranted};
    std::erase_if(g_NetPlayers, [&](const TNetPlayer& q) { return q.id == m_OwnId; });
    Post(std::move(post));
}

// Applies one game message under g_csNet. A case that ends in break is posted to the main loop
// with the message type as its code; one that returns leaves no post, as turn grants and
// unreadable messages do.
void Cl_Client::OnGameMessage(std::span<const std::uint8_t> data)
{
    TNetGameMessage m;
    if (!ReadGameMessage(data, m))
        return;
    std::lock_guard lock(g_csNet);
    TNetPost post;
    post.code = m.type;
    switch (m.type) {
    case NET_GAME_TURN: {
        TNetTurnGrant g;
        if (!ReadTurnGrant(m.payload, g))
            return;
        // A grant counts only when both sides agree on the orders exchanged. If the host says 12
        // relayed and 5 received, this machine must have received 12 and sent 5; otherwise the
        // grant is dropped.
        if (g.relayed == m_OrdersReceived && g.received == m_OrdersSent && g_NetTurnPending == 0) {
            g_NetTurnGranted = g.turn;
            g_NetTurnPending = 1;
        }
        return;
    }
    case NET_GAME_LAG: {
        TNetLagReport r;
        if (!ReadLagReport(m.payload, r))
            return;
        TNetPlayer* p = FindPlayer(r.id);
        if (p == nullptr)
            return;
        p->lag = r.lagMs;
        // Only the report about this machine's own player is answered: the host measures each
        // player's round trip on its own answer.
        if (r.id == m_OwnId && (p->state == 4 || p->state == 5))
            SendGameMessage(NET_GAME_LAG, {});
        post.value = r.id;
        break;
    }
    case NET_GAME_ADD_COMPUTER: {
        TNetComputerPlayer c;
        if (!ReadComputerPlayer(m.payload, c))
            return;
        if (FindPlayer(c.id) != nullptr || g_NetPlayers.size() >= NET_MAX_PLAYERS) {
            ReportErrorInt("Cl_Client: a computer player already listed, or one too many:", c.id);
            return;
        }
        TNetPlayer p;
        // The name comes from the string table by id: computer player 3 is looked up as IDS_COMP3.
        // The single added character makes this work for ids of one digit only.
        const std::u16string key = u"IDS_COMP" + std::u16string(1, static_cast<char16_t>(u'0' + c.id));
        p.name = std::u16string(GetResString(key)).substr(0, NET_NAME_UNITS - 1);
        p.id = c.id;
        p.nation = c.nation;
        p.colour = c.colour;
        p.team = c.team;
        p.state = c.state;
        p.ready = 1;
        m_ComputerSlots[c.id - 1] = 1;
        g_NetPlayers.push_back(p);
        post.value = c.id;
        break;
    }
    case NET_GAME_REMOVE_COMPUTER: {
        std::uint32_t id = 0;
        if (!ReadRemoveComputer(m.payload, id))
            return;
        TNetPlayer* p = FindPlayer(id);
        if (p == nullptr)
            return;
        // Saved before the erase destroys the player. Without a row there is nothing on the screen
        // to take away, so nothing is posted.
        TLobbyRowWindow* row = p->row;
        m_ComputerSlots[id - 1] = 0;
        std::erase_if(g_NetPlayers, [&](const TNetPlayer& q) { return q.id == id; });
        if (row == nullptr)
            return;
        post.row = row;
        break;
    }
    case NET_GAME_LOBBY_ROW: {
        TNetLobbyRow r;
        if (!ReadLobbyRow(m.payload, r))
            return;
        TNetPlayer* p = FindPlayer(r.id);
        if (p == nullptr)
            return;
        p->nation = r.nation;
        p->colour = r.colour;
        p->team = r.team;
        // State 4 is kept for this machine's own player. For another player a 4 or more from the
        // host becomes 5, and lower states are taken as they are.
        p->state = r.id == m_OwnId ? 4 : (r.state >= 4 ? 5 : r.state);
        p->ready = r.ready;
        g_NetLobby.startResources = r.startResources;
        g_NetLobby.gameSpeed = r.gameSpeed;
        g_NetLobby.frameDelay = r.gameSpeed;
        post.value = r.id;
        break;
    }
    case NET_GAME_START: {
        TNetStart s;
        if (!ReadStart(m.payload, s))
            return;
        // All slots are emptied first, so a player missing from the list leaves a slot with
        // nothing but its id, and no data from an earlier start remains.
        g_NetLobby.slots = {};
        for (std::size_t i = 0; i < s.ids.size(); ++i) {
            TNetLobbySlot& slot = g_NetLobby.slots[i];
            slot.id = s.ids[i];
            TNetPlayer* p = FindPlayer(s.ids[i]);
            if (p == nullptr) {
                ReportErrorInt("Cl_Client: the start names a player not in the list:", s.ids[i]);
                continue;
            }
            slot.name = p->name;
            slot.machineName = p->machineName;
            slot.nation = p->nation;
            slot.colour = p->colour;
            slot.team = p->team;
            slot.isHost = p->isHost;
            // Ids above the last computer id are people and get 5; a computer player keeps the
            // state it had in the list.
            slot.state = p->id == m_OwnId ? 4 : (p->id > NET_LAST_COMPUTER_ID ? 5 : p->state);
            // The order of the ids in the message fixes the game slots. ShowChatMessage uses this
            // index to find the sender's colour and team.
            p->slotIndex = static_cast<std::uint8_t>(i);
            p->ready = 1;
        }
        g_NetLobby.count = static_cast<std::uint8_t>(s.ids.size());
        g_NetLobby.turnStep = s.step;
        g_NetLobby.seed = s.seed;
        break;
    }
    case NET_GAME_PAUSE: {
        TNetPauseRelayed p;
        if (!ReadPauseRelayed(m.payload, p))
            return;
        post.value = p.flag;
        post.by = p.by;
        break;
    }
    case NET_GAME_ORDER: {
        auto order = std::make_unique<TNetData>();
        if (!ReadOrder(m.payload, *order))
            return;
        // The link is cleared so that the order arrives in the queue unconnected to any list.
        order->link = nullptr;
        // Counted only once the order has been read, as the next turn grant is checked against
        // this number.
        ++m_OrdersReceived;
        post.order = std::move(order);
        break;
    }
    case NET_GAME_CHAT: {
        TNetChatRelayed c;
        if (!ReadChatRelayed(m.payload, c))
            return;
        // Stays in place when the sender is not listed, and ShowChatMessage then drops the text.
        // Ids are unique in the list, so at most one position matches.
        std::uint16_t position = NET_CHAT_UNKNOWN_SENDER;
        for (std::size_t i = 0; i < g_NetPlayers.size(); ++i)
            if (g_NetPlayers[i].id == c.senderId)
                position = static_cast<std::uint16_t>(i);
        // The block holds at most its units less the terminating zero, which it always keeps.
        const std::size_t units = std::min(c.text.size(), NET_CHAT_BLOCK_UNITS - 1);
        // Filling with zeros first also supplies the unit that ends the text. Position and text
        // are written low byte first, so 'H' (0x0048) becomes 48 00.
        post.block.assign(NET_CHAT_BLOCK_SIZE, 0);
        post.block[0] = static_cast<std::uint8_t>(position & 0xFF);
        post.block[1] = static_cast<std::uint8_t>(position >> 8);
        for (std::size_t i = 0; i < units; ++i) {
            post.block[2 + 2 * i] = static_cast<std::uint8_t>(c.text[i] & 0xFF);
            post.block[3 + 2 * i] = static_cast<std::uint8_t>(c.text[i] >> 8);
        }
        break;
    }
    default:
        return;
    }
    Post(std::move(post));
}

// Returns 0 until the host's descriptor for this machine's own player has arrived.
std::uint32_t Cl_Client::OwnId() const
{
    std::lock_guard lock(g_csNet);
    return m_OwnId;
}
std::uint32_t Cl_Client::OrdersSent() const
{
    std::lock_guard lock(g_csNet);
    return m_OrdersSent;
}
std::uint32_t Cl_Client::OrdersReceived() const
{
    std::lock_guard lock(g_csNet);
    return m_OrdersReceived;
}
std::uint32_t Cl_Client::RetryCount() const
{
    std::lock_guard lock(m_Lock);
    return m_RetryCount;
}
std::uint32_t Cl_Client::SearchIntervalMs() const
{
    std::lock_guard lock(m_Lock);
    return m_SearchInterval;
}
// Returns a copy, so the caller can go through it while new answers change the list.
std::vector<THostEntry> Cl_Client::Hosts() const
{
    std::lock_guard lock(m_Lock);
    return m_Hosts;
}
std::u16string Cl_Client::WantedSessionName() const
{
    std::lock_guard lock(m_Lock);
    return m_WantedName;
}
std::u16string Cl_Client::MissionTitle() const
{
    std::lock_guard lock(m_Lock);
    return m_MissionTitle;
}
