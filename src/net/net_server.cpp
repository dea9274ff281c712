#include "net/net_server.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/error_log.h"
#include "core/string_table.h"
#include "net/net_events.h"
#include "ui/widgets/text_renderer.h"

plat::CriticalSection g_csServer;
std::atomic<TServer*> g_pServer{nullptr};

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kStallX = 30;
constexpr std::uint32_t kStallY = 100;
constexpr int kStallFrames = 10;

// The difference of two ticks, 0 when the clock went back.
std::uint32_t Elapsed(std::uint32_t now, std::uint32_t then)
{
    const auto d = static_cast<std::int32_t>(now - then);
    return d > 0 ? static_cast<std::uint32_t>(d) : 0;
}

std::u16string CutName(const std::u16string& name)
{
    return name.substr(0, NET_NAME_UNITS - 1);
}

void DefaultShowStall(const std::u16string& text)
{
    FreeTextRendererEntries();
    QueueText(kStallX, kStallY, text.c_str(), kStallFrames, kWhite, 0);
}

} // namespace

TServerTimings ServerTimings(std::uint8_t connectionKind)
{
    TServerTimings t;
    if (connectionKind == 1 || connectionKind == 2) {
        t.turnIntervalMs = 100;
        t.resendIntervalMs = 50;
        t.dropLimitMs = 180000;
    }
    return t;
}

TServer::TServer(std::u16string name, const TSessionGuid& application, std::uint8_t phase,
                 std::uint8_t connectionKind, TServerOptions options)
    : m_Name(CutName(name))
    , m_Application(application)
    , m_ConnectionKind(connectionKind)
    , m_Options(std::move(options))
{
    if (!m_Options.clock)
        m_Options.clock = NetTickMs;
    if (!m_Options.services.showStall)
        m_Options.services.showStall = DefaultShowStall;
    m_SessionValue = m_Options.sessionValue != 0 ? m_Options.sessionValue
                                                  : static_cast<std::uint32_t>(std::time(nullptr));
    m_Phase = phase <= NET_PHASE_RUNNING ? phase : NET_PHASE_LOBBY;
    m_Timings = ServerTimings(connectionKind);
}

TServer::~TServer()
{
    // The clock first, joined without g_csServer (its pass takes it); then the session, whose
    // notices take g_csServer too; only then are the records gone.
    m_Running = false;
    if (m_Thread.joinable())
        m_Thread.join();
    if (m_Transport) {
        std::lock_guard lock(g_csServer);
        // A hand-over begun and not yet sent goes now; otherwise the persons still here hear that
        // the host ended the game, not that their connection broke.
        SendHandOverBlocks();
        if (!m_HandingOver) {
            std::vector<std::uint8_t> data;
            WritePlayerId(NET_LEFT_HOST_CLOSED, data);
            for (auto& p : m_Players)
                if (!p.IsComputer() && !p.dropping) {
                    p.dropping = true;
                    m_Transport->DestroyClient(p.id, data);
                }
        }
        LogRefusalCounts();
        m_Refusals.clear();
        m_RefusalsByAddress.clear();
        for (const auto& [reason, count] : m_JoinRefusals)
            if (count > 1)
                ReportErrorInt("TServer: joins refused for reason " + std::to_string(reason) + ", times ", count);
        m_JoinRefusals.clear();
    }
    if (m_Transport)
        m_Transport->Close();
    {
        std::lock_guard lock(g_csServer);
        m_Players.clear();
    }
    TServer* self = this;
    g_pServer.compare_exchange_strong(self, nullptr);
}

bool TServer::CreateHost(const THostSetup& setup, const TMigrateInfo* migrate)
{
    {
        std::lock_guard lock(g_csServer);
        m_SessionName = setup.sessionName.substr(0, NET_SESSION_NAME_UNITS - 1);
        m_MaxPlayers = std::clamp<std::uint8_t>(setup.maxPlayers, 1, NET_MAX_PLAYERS);
        if (m_Phase != NET_PHASE_LOBBY && migrate != nullptr && migrate->reason == NET_LEFT_HAND_OVER) {
            m_Timings.step = std::max<std::uint32_t>(migrate->step, 1);
            m_Turn = migrate->turn;
            m_HandOverTag = migrate->lastGrantMs;
            m_Expected = migrate->players;
            m_SessionValue = migrate->sessionValue;
            if (setup.turnIntervalMs != 0)
                m_Timings.turnIntervalMs = setup.turnIntervalMs;
        }
        m_Roster.clear();
        if (m_Phase == NET_PHASE_RESUMED)
            TakeRoster(setup.roster);
        m_ResumeStart = m_Options.clock();
        m_RefusalCountsTime = m_ResumeStart;
    }
    if (m_Options.makeTransport)
        m_Transport = m_Options.makeTransport(*this);
    else
        m_Transport = MakeSessionServerTransport(*this, m_Options.config);

    THostRequest request;
    request.application = m_Application;
    request.port = setup.port;
    request.answerBroadcast = m_ConnectionKind == 0;
    request.desc.sessionName = setup.sessionName;
    {
        std::lock_guard lock(g_csServer);
        request.desc.maxPlayers = m_MaxPlayers;
        TNetSessionBlock block{m_MaxPlayers, 0, m_Phase, 0, m_HandOverTag, m_SessionValue};
        WriteSessionBlock(block, request.desc.reserved);
    }
    if (!m_Transport || !m_Transport->Host(request)) {
        ReportError("Unable to create Host");
        return false;
    }
    {
        std::lock_guard lock(g_csServer);
        m_Created = true;
    }
    if (m_Options.runClock) {
        m_Running = true;
        m_Thread = std::thread([this, pause = m_Timings.passPauseMs] { ClockThread(pause); });
    }
    return true;
}

// The roster is the resuming machine's own record of the game, but one name or number twice would
// let two persons act as one player: such entries are left out.
void TServer::TakeRoster(const std::vector<TResumedPlayer>& roster)
{
    for (const auto& r : roster) {
        TResumedPlayer entry{CutName(r.name), r.slot};
        const bool repeated = std::any_of(m_Roster.begin(), m_Roster.end(), [&](const TResumedPlayer& q) {
            return q.name == entry.name || q.slot == entry.slot;
        });
        if (entry.name.empty() || entry.slot >= NET_MAX_PLAYERS || repeated ||
            m_Roster.size() >= NET_MAX_PLAYERS) {
            ReportErrorInt("TServer: a roster entry left out, number", entry.slot);
            continue;
        }
        m_Roster.push_back(entry);
    }
}

// The pass sleeps outside g_csServer, so the session's notices get their turn.
void TServer::ClockThread(std::uint32_t pauseMs)
{
    while (m_Running.load()) {
        Pass(m_Options.clock());
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
}

TServerPlayer* TServer::Find(std::uint32_t id)
{
    for (auto& p : m_Players)
        if (p.id == id)
            return &p;
    return nullptr;
}

std::uint8_t TServer::LowestFreeColour(std::uint32_t except) const
{
    for (std::uint8_t c = 0; c <= NET_LAST_COLOUR; ++c) {
        bool used = false;
        for (const auto& p : m_Players)
            used = used || (p.id != except && p.colour == c);
        if (!used)
            return c;
    }
    return 0;
}

// The refused client is sent away behind its refusal: kept connected, it would hold one of the
// session's places for as long as it cared to stay, and enough of them would keep every honest
// player out.
void TServer::Refuse(std::uint32_t id, std::uint32_t reason)
{
    std::array<std::uint8_t, NET_REMOVED_MESSAGE_SIZE> bytes{};
    WritePlayerRemoved({id, reason, m_Turn}, bytes);
    m_Transport->SendTo(id, bytes);
    std::vector<std::uint8_t> data;
    WritePlayerId(reason, data);
    m_Transport->DestroyClient(id, data);
    // Said once a reason, so that a host that turns every guest away says why without a peer
    // being able to fill the log by knocking; the counts follow when the host ends.
    auto counted = std::find_if(m_JoinRefusals.begin(), m_JoinRefusals.end(),
                                [reason](const auto& r) { return r.first == reason; });
    if (counted == m_JoinRefusals.end()) {
        m_JoinRefusals.emplace_back(reason, 1);
        ReportErrorInt("TServer: a join refused (further ones are counted), reason ", reason);
    } else if (counted->second < UINT32_MAX) {
        ++counted->second;
    }
}

// "To all" reaches the admitted persons only: a client the host refused hears nothing of the game.
void TServer::SendToAll(std::uint8_t type, std::span<const std::uint8_t> payload)
{
    std::vector<std::uint8_t> message;
    if (!BuildGameMessage(type, payload, message))
        return;
    for (const auto& p : m_Players)
        if (!p.IsComputer())
            m_Transport->SendTo(p.id, message);
}

void TServer::SendDescriptor(const TServerPlayer& p, std::uint32_t to)
{
    TNetPlayerDescriptor d;
    d.id = p.id;
    d.name = p.name;
    std::string address;
    if (m_Transport->GetClientAddress(p.id, address) && address.size() < NET_NAME_UNITS)
        d.machineName.assign(address.begin(), address.end());
    else
        d.machineName = u"127.0.0.1";
    d.sessionName = m_SessionName;
    d.maxPlayers = m_MaxPlayers;
    d.handOverTag = static_cast<std::uint8_t>(m_HandOverTag & 0xFF);
    d.nation = p.nation;
    d.colour = p.colour;
    d.team = p.team;
    d.ready = p.acknowledged;
    d.startResources = m_StartResources;
    d.gameSpeed = m_GameSpeed;
    d.sameNameAsHost = p.name == m_Name ? 1 : 0;
    std::array<std::uint8_t, NET_PLAYER_MESSAGE_SIZE> bytes{};
    WritePlayerDescriptor(d, bytes);
    if (to != 0) {
        m_Transport->SendTo(to, bytes);
        return;
    }
    for (const auto& q : m_Players)
        if (!q.IsComputer())
            m_Transport->SendTo(q.id, bytes);
}

void TServer::OnCreatePlayer(std::uint32_t id)
{
    std::lock_guard lock(g_csServer);
    if (!m_Transport)
        return;
    if (Find(id) != nullptr || (id >= 1 && id <= NET_LAST_COMPUTER_ID)) {
        ReportErrorInt("TServer: a player created twice, or with a computer player's id:", id);
        return;
    }
    if (m_Phase > NET_PHASE_RESUMED || m_State == NET_HOST_STARTING || g_NetMode.load() == 2) {
        Refuse(id, NET_REFUSED_RUNNING);
        return;
    }
    std::u16string name;
    if (!m_Transport->GetClientInfo(id, name)) {
        ReportError("Server GetClientInfo Fail");
        return;
    }
    name = CutName(name);
    // A person without a name could not be told from another, nor from a computer player.
    if (name.empty()) {
        Refuse(id, NET_REFUSED_EMPTY_NAME);
        return;
    }
    if (m_Players.size() >= m_MaxPlayers) {
        Refuse(id, NET_REFUSED_FULL);
        return;
    }
    for (const auto& p : m_Players)
        if (!p.IsComputer() && p.name == name) {
            Refuse(id, NET_REFUSED_NAME_TAKEN);
            return;
        }
    // A resumed host runs a game already: only its own persons come back, each to its own number,
    // so nobody else can take the place of a player still on the way or act for one.
    std::uint8_t slot = NET_NO_SLOT;
    if (m_Phase == NET_PHASE_RESUMED) {
        const auto r = std::find_if(m_Roster.begin(), m_Roster.end(),
                                    [&](const TResumedPlayer& q) { return q.name == name; });
        if (r == m_Roster.end()) {
            LogRefused(id, "a join to a resumed game by a player not of it");
            Refuse(id, NET_REFUSED_RUNNING);
            return;
        }
        slot = r->slot;
    }
    TServerPlayer record;
    record.id = id;
    record.name = name;
    record.slot = slot;
    record.colour = LowestFreeColour(id);
    record.state = 5;
    record.lastTime = m_Options.clock();
    m_Players.push_back(record);
    if (m_State == NET_HOST_IDLE)
        m_State = NET_HOST_LOBBY;
    if (name == m_Name && m_HostPlayerId == 0)
        m_HostPlayerId = id;

    SendDescriptor(m_Players.back(), 0);
    for (const auto& p : m_Players) {
        if (p.id == id)
            continue;
        if (p.IsComputer()) {
            std::vector<std::uint8_t> payload;
            WriteComputerPlayer({static_cast<std::uint8_t>(p.id), p.nation, p.colour, p.team, p.state}, payload);
            std::vector<std::uint8_t> message;
            if (BuildGameMessage(NET_GAME_ADD_COMPUTER, payload, message))
                m_Transport->SendTo(id, message);
        } else {
            SendDescriptor(p, id);
        }
    }
    UpdateSessionInfo();
}

void TServer::RemoveRecord(std::uint32_t id)
{
    std::erase_if(m_Players, [id](const TServerPlayer& p) { return p.id == id; });
    if (id == m_HostPlayerId)
        m_HostPlayerId = 0;
}

void TServer::RecomputeAllAcknowledged()
{
    m_AllAcknowledged = std::all_of(m_Players.begin(), m_Players.end(),
                                    [](const TServerPlayer& p) { return p.acknowledged != 0; });
}

void TServer::OnDestroyPlayer(std::uint32_t id, TDestroyReason reason)
{
    std::lock_guard lock(g_csServer);
    if (!m_Transport)
        return;
    // Whoever goes, with a record or without, gives back its place among the counted peers: kept,
    // the peers refused at the door would fill them, and later floods would go uncounted. What the
    // log was told stays with the address: a peer that comes back is not told of again.
    std::erase_if(m_Refusals, [id](const TPeerRefusals& r) { return r.id == id; });
    // A player that was refused or never admitted has no record: nobody heard of it.
    const TServerPlayer* p = Find(id);
    if (p == nullptr || p->IsComputer())
        return;
    RemoveRecord(id);
    RecomputeAllAcknowledged();
    UpdateSessionInfo();
    // A pause ends with the person who asked for it: nobody else could end it.
    if (m_Paused && m_PausedBy == id && !m_HandingOver) {
        m_Paused = false;
        m_PausedBy = 0;
        SendPause(0, id);
    }
    if (!m_HandingOver) {
        // The cycle stamp is the last granted turn: no machine has passed it, and the host's
        // handler never reads the main thread's cycle counter.
        std::array<std::uint8_t, NET_REMOVED_MESSAGE_SIZE> bytes{};
        WritePlayerRemoved({id, static_cast<std::uint32_t>(reason), m_Turn}, bytes);
        for (const auto& q : m_Players)
            if (!q.IsComputer())
                m_Transport->SendTo(q.id, bytes);
    }
    // The game goes on without whoever left while the others loaded.
    if (m_State == NET_HOST_STARTING || m_Phase == NET_PHASE_RESUMED)
        CheckAllLoaded(m_Options.clock());
}

bool TServer::UpdateSessionInfo()
{
    if (!m_Transport)
        return false;
    TSessionDesc desc = m_Transport->GetApplicationDesc();
    desc.maxPlayers = m_MaxPlayers;
    TNetSessionBlock block{m_MaxPlayers, static_cast<std::uint8_t>(m_Players.size()), m_Phase, 0, m_HandOverTag,
                           m_SessionValue};
    WriteSessionBlock(block, desc.reserved);
    m_Transport->SetApplicationDesc(desc);
    return true;
}

void TServer::OnReceive(std::uint32_t id, std::span<const std::uint8_t> data)
{
    std::lock_guard lock(g_csServer);
    if (!m_Transport)
        return;
    // What the readers refuse is counted with the host's own refusals, not logged line by line: a
    // peer must not be able to fill the log, nor keep the host's lock busy writing it.
    TNetRefusalCapture capture;
    const std::uint32_t now = m_Options.clock();
    const char* kind = Dispatch(id, data, now);
    if (kind == nullptr)
        kind = capture.What();
    if (kind != nullptr)
        Refused(id, kind, now);
}

const char* TServer::Dispatch(std::uint32_t id, std::span<const std::uint8_t> data, std::uint32_t now)
{
    TNetGameMessage m;
    if (NetMessageClass(data) != NET_CLASS_GAME)
        return "a message that is not a game message";
    if (!ReadGameMessage(data, m))
        return nullptr;
    TServerPlayer* sender = Find(id);
    if (sender == nullptr || sender->IsComputer())
        return "a message from a player not in the game";
    if (sender->dropping)
        return nullptr;
    const bool fromHost = id == m_HostPlayerId;
    const bool lobby = m_Phase == NET_PHASE_LOBBY || m_Phase == NET_PHASE_RESUMED;
    // Adding, removing and kicking players, starting and handing over steer the whole game: only
    // the hosting machine's own client may ask.
    constexpr const char* kNotHost = "a request only the host's own player may make";
    switch (m.type) {
    case NET_GAME_TURN: {
        std::uint32_t cycle = 0;
        if (m_State != NET_HOST_RUNNING)
            return nullptr;
        if (!ReadAcknowledge(m.payload, cycle))
            return nullptr;
        if (cycle >= m_Turn - m_Timings.step) {
            sender->acknowledged = 1;
            const auto acked = std::count_if(m_Players.begin(), m_Players.end(),
                                             [](const TServerPlayer& p) { return p.acknowledged != 0; });
            if (static_cast<std::size_t>(acked) == m_Players.size())
                m_AllAcknowledged = true;
        }
        return nullptr;
    }
    case NET_GAME_LAG:
        if (m_Phase != NET_PHASE_LOBBY || !ReadEmpty(m.payload))
            return nullptr;
        sender->lag = Elapsed(now, sender->lastTime);
        sender->lastTime = now;
        return nullptr;
    case NET_GAME_ADD_COMPUTER: {
        TNetComputerPlayer c;
        if (!lobby)
            return nullptr;
        if (!fromHost)
            return kNotHost;
        if (!ReadComputerPlayer(m.payload, c))
            return nullptr;
        if (Find(c.id) != nullptr || m_Players.size() >= m_MaxPlayers)
            return nullptr;
        TServerPlayer record;
        record.id = c.id;
        record.name.clear();
        record.nation = c.nation;
        record.team = c.team;
        record.state = c.state;
        record.colour = LowestFreeColour(c.id);
        record.acknowledged = 1;
        record.lastTime = now;
        m_Players.push_back(record);
        ++m_ComputerCount;
        UpdateSessionInfo();
        std::vector<std::uint8_t> payload;
        WriteComputerPlayer({c.id, c.nation, record.colour, c.team, c.state}, payload);
        SendToAll(NET_GAME_ADD_COMPUTER, payload);
        return nullptr;
    }
    case NET_GAME_REMOVE_COMPUTER: {
        std::uint32_t target = 0;
        if (!lobby)
            return nullptr;
        if (!fromHost)
            return kNotHost;
        if (!ReadRemoveComputer(m.payload, target))
            return nullptr;
        const TServerPlayer* p = Find(target);
        if (p == nullptr || !p->IsComputer())
            return nullptr;
        RemoveRecord(target);
        if (m_ComputerCount > 0)
            --m_ComputerCount;
        std::vector<std::uint8_t> payload;
        WritePlayerId(target, payload);
        SendToAll(NET_GAME_REMOVE_COMPUTER, payload);
        UpdateSessionInfo();
        return nullptr;
    }
    case NET_GAME_KICK: {
        std::uint32_t target = 0;
        if (!fromHost)
            return kNotHost;
        if (!ReadKick(m.payload, target))
            return nullptr;
        TServerPlayer* p = Find(target);
        if (p == nullptr || p->IsComputer() || target == id || p->dropping)
            return nullptr;
        std::vector<std::uint8_t> data;
        WritePlayerId(NET_LEFT_KICKED, data);
        p->dropping = true;
        m_Transport->DestroyClient(target, data);
        return nullptr;
    }
    case NET_GAME_LOBBY_ROW:
        return lobby ? OnLobbyRow(*sender, m.payload) : nullptr;
    case NET_GAME_START: {
        TNetStartRequest request;
        if (m_State != NET_HOST_LOBBY || m_Phase != NET_PHASE_LOBBY)
            return nullptr;
        if (!fromHost)
            return kNotHost;
        if (!ReadStartRequest(m.payload, request))
            return nullptr;
        StartGame(request);
        UpdateSessionInfo();
        return nullptr;
    }
    case NET_GAME_LOADED:
        // Loaded counts only while the game is being loaded, or while a resumed host waits.
        if (!ReadEmpty(m.payload) || !(m_State == NET_HOST_STARTING || m_Phase == NET_PHASE_RESUMED))
            return nullptr;
        sender->acknowledged = 1;
        sender->lag = 0;
        sender->resendLag = 0;
        CheckAllLoaded(now);
        UpdateSessionInfo();
        return nullptr;
    case NET_GAME_PAUSE:
        return OnPause(*sender, m.payload);
    case NET_GAME_ORDER:
        if (m_State == NET_HOST_STARTING || m_State == NET_HOST_RUNNING)
            return RelayOrder(*sender, m.payload, now);
        return "an order outside a game";
    case NET_GAME_CHAT:
        return RelayChat(*sender, m.payload, now);
    case NET_GAME_HAND_OVER:
        if (!ReadEmpty(m.payload))
            return nullptr;
        if (!fromHost)
            return kNotHost;
        if (m_State == NET_HOST_RUNNING)
            BeginHandOver(id);
        return nullptr;
    default:
        return "a game message of an unknown type";
    }
}

void TServer::Refused(std::uint32_t id, const char* kind, std::uint32_t now)
{
    LogRefused(id, kind);
    auto peer = std::find_if(m_Refusals.begin(), m_Refusals.end(), [id](const TPeerRefusals& r) { return r.id == id; });
    if (peer == m_Refusals.end()) {
        if (m_Refusals.size() >= NET_REFUSAL_PEERS_KEPT)
            return;
        m_Refusals.push_back({id, now, 0, 0});
        peer = m_Refusals.end() - 1;
    }
    if (peer->refused < UINT32_MAX)
        ++peer->refused;
    if (now - peer->windowStart >= 1000) {
        peer->windowStart = now;
        peer->inWindow = 0;
    }
    if (++peer->inWindow <= NET_REFUSALS_PER_SECOND)
        return;
    // A flood: the peer goes, whatever it is; its messages never reach the others.
    TServerPlayer* p = Find(id);
    if (p != nullptr && p->dropping)
        return;
    // Told once an address too: a peer sent away may come back to flood again.
    LogRefused(id, "a flood of messages, for which its peer was sent away");
    if (p != nullptr)
        p->dropping = true;
    std::vector<std::uint8_t> data;
    WritePlayerId(NET_LEFT_DROPPED, data);
    m_Transport->DestroyClient(id, data);
    peer->inWindow = 0;
}

// Counted by the address, not the connection: a peer that connects again and again would
// otherwise be told of anew each time and fill the log all the same.
void TServer::LogRefused(std::uint32_t id, const char* kind)
{
    std::string address;
    if (!m_Transport->GetClientAddress(id, address) || address.empty())
        address = "an unknown address";
    auto from = std::find_if(m_RefusalsByAddress.begin(), m_RefusalsByAddress.end(),
                             [&address](const TAddressRefusals& r) { return r.address == address; });
    if (from == m_RefusalsByAddress.end()) {
        // The last place is the one the addresses beyond the kept ones share.
        if (m_RefusalsByAddress.size() < NET_REFUSAL_ADDRESSES_LOGGED) {
            m_RefusalsByAddress.push_back({address, {}});
            from = m_RefusalsByAddress.end() - 1;
        } else {
            from = std::find_if(m_RefusalsByAddress.begin(), m_RefusalsByAddress.end(),
                                [](const TAddressRefusals& r) { return r.address.empty(); });
            if (from == m_RefusalsByAddress.end()) {
                m_RefusalsByAddress.push_back({});
                from = m_RefusalsByAddress.end() - 1;
            }
        }
    }
    auto k = std::find_if(from->kinds.begin(), from->kinds.end(),
                          [kind](const TKindCount& e) { return std::strcmp(e.kind, kind) == 0; });
    if (k == from->kinds.end()) {
        from->kinds.push_back({kind, 1, 1});
        ReportErrorInt(std::string("TServer: refused (further ones are counted) ") + kind + ", from " + address +
                           ", player ",
                       static_cast<long long>(id));
    } else if (k->count < UINT32_MAX) {
        ++k->count;
    }
}

void TServer::LogRefusalCounts()
{
    for (TAddressRefusals& from : m_RefusalsByAddress)
        for (TKindCount& k : from.kinds) {
            if (k.count == k.told)
                continue;
            ReportErrorInt(std::string("TServer: refused ") + k.kind + ", from " +
                               (from.address.empty() ? "many addresses" : from.address) + ", times not told ",
                           static_cast<long long>(k.count - k.told));
            k.told = k.count;
        }
}

const char* TServer::OnPause(TServerPlayer& sender, std::span<const std::uint8_t> payload)
{
    std::uint8_t flag = 0;
    if (!ReadPause(payload, flag))
        return nullptr;
    // A pause holds a game that runs; before it runs there is nothing to hold, and a pause kept
    // from then would freeze the game from its first turn.
    if (m_State != NET_HOST_RUNNING || m_HandingOver)
        return "a pause outside a running game";
    if (flag == 1) {
        if (m_Paused)
            return nullptr;
        if (sender.slot == NET_NO_SLOT)
            return "a pause from a person not in the game";
        if (sender.pauses >= NET_PAUSES_PER_PERSON)
            return "a pause beyond the pauses a person has";
        ++sender.pauses;
        m_Paused = true;
        m_PausedBy = sender.id;
        SendPause(1, sender.id);
        return nullptr;
    }
    if (!m_Paused)
        return nullptr;
    // Whoever paused ends the pause; the host's own player may end anyone's.
    if (sender.id != m_PausedBy && sender.id != m_HostPlayerId)
        return "a resume of another person's pause";
    const std::uint32_t by = m_PausedBy;
    m_Paused = false;
    m_PausedBy = 0;
    SendPause(0, by);
    return nullptr;
}

void TServer::SendPause(std::uint8_t flag, std::uint32_t by)
{
    std::vector<std::uint8_t> payload;
    WritePauseRelayed({flag, by}, payload);
    SendToAll(NET_GAME_PAUSE, payload);
}

const char* TServer::OnLobbyRow(const TServerPlayer& sender, std::span<const std::uint8_t> payload)
{
    TNetLobbyRow row;
    if (!ReadLobbyRow(payload, row))
        return nullptr;
    TServerPlayer* p = Find(row.id);
    if (p == nullptr)
        return nullptr;
    // A person speaks for its own row; the host's own player also for the computer players.
    const bool own = row.id == sender.id;
    const bool computerByHost = p->IsComputer() && sender.id == m_HostPlayerId;
    if (!own && !computerByHost)
        return "a lobby row for another player";
    for (const auto& q : m_Players)
        if (q.id != p->id && q.colour == row.colour)
            return "a lobby row with a colour already in use";
    // A person stays a person and a computer player a computer player, whatever the row says.
    if (p->IsComputer())
        row.state = std::min<std::uint8_t>(row.state, NET_LAST_COMPUTER_STATE);
    else
        row.state = row.state >= 4 ? row.state : p->state;
    // The game's settings are the host's own player's to choose.
    if (sender.id == m_HostPlayerId) {
        m_StartResources = row.startResources;
        m_GameSpeed = row.gameSpeed;
    }
    row.startResources = m_StartResources;
    row.gameSpeed = m_GameSpeed;
    p->nation = row.nation;
    p->colour = row.colour;
    p->team = row.team;
    p->state = row.state;
    p->acknowledged = row.ready;
    std::vector<std::uint8_t> out;
    WriteLobbyRow(row, out);
    SendToAll(NET_GAME_LOBBY_ROW, out);
    return nullptr;
}

void TServer::StartGame(const TNetStartRequest& request)
{
    m_Timings.step = std::max<std::uint32_t>(request.step, 1);
    m_Timings.turnIntervalMs = std::max<std::uint32_t>(request.intervalMs, 1);
    m_ComputerCount = 0;
    TNetStart start;
    start.step = static_cast<std::uint8_t>(m_Timings.step);
    start.seed = m_SessionValue;
    std::uint8_t slot = 0;
    for (auto& p : m_Players) {
        p.acknowledged = p.IsComputer() ? 1 : 0;
        p.resendCount = 0;
        p.pauses = 0;
        p.slot = slot++;
        start.ids.push_back(p.id);
    }
    m_StartCount = slot;
    std::vector<std::uint8_t> payload;
    if (WriteStart(start, payload))
        SendToAll(NET_GAME_START, payload);
    m_State = NET_HOST_STARTING;
}

void TServer::CheckAllLoaded(std::uint32_t now)
{
    if (m_Players.empty())
        return;
    for (const auto& p : m_Players)
        if (p.acknowledged == 0)
            return;
    if (m_Phase != NET_PHASE_RESUMED) {
        m_Turn = 0;
        m_Paused = false;
        m_PausedBy = 0;
    } else {
        if (m_Players.size() < m_Expected)
            return;
        m_Paused = false;
        m_PausedBy = 0;
        m_HandOverTag = 0;
        m_Expected = 0;
    }
    m_State = NET_HOST_RUNNING;
    m_LastTick = now;
    m_Phase = NET_PHASE_RUNNING;
    m_AllAcknowledged = true;
}

const char* TServer::RelayOrder(TServerPlayer& sender, std::span<const std::uint8_t> payload, std::uint32_t now)
{
    // Every order the player sent counts as received, refused or not: the grant's count must
    // match what the player's machine counts as sent, or an honest machine would never take a
    // grant again after one refused order.
    ++sender.received;
    sender.lastTime = now;
    TNetData order;
    if (!ReadOrder(payload, order))
        return nullptr;
    // An order acts for its sender's own player only: the number the start gave it, or the one a
    // resumed host bound to its name at admission. A person without a number acts for nobody.
    if (sender.slot == NET_NO_SLOT || order.PlayerSend != sender.slot ||
        (m_Phase != NET_PHASE_RESUMED && m_StartCount != 0 && order.PlayerSend >= m_StartCount))
        return "an order for another player";
    if (now - sender.orderWindowStart >= 1000) {
        sender.orderWindowStart = now;
        sender.ordersInWindow = 0;
    }
    if (sender.ordersInWindow >= NET_ORDERS_PER_SECOND)
        return "an order beyond a person's rate";
    ++sender.ordersInWindow;
    std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
    RewriteRelayedOrder(bytes, m_Turn, m_Timings.step);
    std::vector<std::uint8_t> message;
    if (!BuildGameMessage(NET_GAME_ORDER, bytes, message))
        return nullptr;
    for (auto& p : m_Players) {
        if (p.IsComputer())
            continue;
        m_Transport->SendTo(p.id, message);
        p.acknowledged = 0;
        p.resendCount = 0;
        ++p.relayed;
    }
    return nullptr;
}

const char* TServer::RelayChat(TServerPlayer& sender, std::span<const std::uint8_t> payload, std::uint32_t now)
{
    TNetChatSent chat;
    if (!ReadChatSent(payload, chat))
        return nullptr;
    if (chat.mode != 10 && chat.mode != 13)
        return "a chat line of an unknown mode";
    // Every line goes to every person: a person's lines are bounded, or one could bury the others'
    // lobby and game under its own.
    const std::uint32_t earned = Elapsed(now, sender.chatTime) / NET_CHAT_LINE_MS;
    if (earned > 0) {
        sender.chatCredit = std::min<std::uint32_t>(NET_CHAT_BURST, sender.chatCredit + earned);
        sender.chatTime += earned * NET_CHAT_LINE_MS;
    }
    if (sender.chatCredit == 0)
        return "a chat line beyond a person's rate";
    if (sender.chatCredit == NET_CHAT_BURST)
        sender.chatTime = now;
    --sender.chatCredit;
    TNetChatRelayed relayed;
    relayed.senderId = sender.id;
    // The receivers keep a bounded block; the host relays no more than it holds.
    relayed.text = chat.text.substr(0, std::min<std::size_t>(chat.text.size(), 83));
    std::vector<std::uint8_t> out;
    if (!WriteChatRelayed(relayed, out))
        return nullptr;
    std::vector<std::uint8_t> message;
    if (!BuildGameMessage(NET_GAME_CHAT, out, message))
        return nullptr;
    for (const auto& p : m_Players) {
        if (p.IsComputer())
            continue;
        if (chat.mode == 10 && sender.team != 0 && p.team != sender.team)
            continue;
        m_Transport->SendTo(p.id, message);
    }
    return nullptr;
}

void TServer::BeginHandOver(std::uint32_t asker)
{
    const int inGame = m_Options.services.playersInGame ? m_Options.services.playersInGame()
                                                        : static_cast<int>(m_Players.size());
    if (m_Players.size() < 2 || inGame - m_ComputerCount < 2)
        return;
    m_HandOverIds.clear();
    for (const auto& p : m_Players)
        if (!p.IsComputer() && p.state > 3 && m_HandOverIds.size() < NET_MAX_PLAYERS)
            m_HandOverIds.push_back(p.id);
    m_Paused = true;
    m_Migrate = {};
    m_Migrate.reason = NET_LEFT_HAND_OVER;
    m_Migrate.players = static_cast<std::uint8_t>(m_Players.size() - 1);
    m_Migrate.step = static_cast<std::uint16_t>(m_Timings.step);
    m_Migrate.askerId = asker;
    m_Migrate.turn = m_Turn;
    m_Migrate.lastGrantMs = m_LastTick;
    m_Migrate.sessionValue = m_SessionValue;
    m_HandingOver = true;
    m_State = NET_HOST_HAND_OVER;
}

void TServer::SendGrant(TServerPlayer& p)
{
    std::vector<std::uint8_t> payload;
    WriteTurnGrant({p.relayed, p.received, m_Turn}, payload);
    std::vector<std::uint8_t> message;
    if (BuildGameMessage(NET_GAME_TURN, payload, message))
        m_Transport->SendTo(p.id, message);
}

void TServer::ShowStall(const TServerPlayer& p)
{
    const auto percent = static_cast<std::uint16_t>(
        static_cast<std::uint64_t>(p.lag) * 100 / std::max<std::uint32_t>(m_Timings.dropLimitMs, 1));
    std::u16string text = GetResString(u"IDS_NO_SIGNAL");
    text += p.name;
    text += u" (";
    for (char c : std::to_string(percent))
        text += static_cast<char16_t>(c);
    text += u" %)";
    m_Options.services.showStall(text);
}

void TServer::Pass(std::uint32_t now)
{
    std::lock_guard lock(g_csServer);
    if (!m_Transport || !m_Created)
        return;
    if (Elapsed(now, m_RefusalCountsTime) >= NET_REFUSAL_COUNTS_MS) {
        LogRefusalCounts();
        m_RefusalCountsTime = now;
    }
    if (m_State == NET_HOST_LOBBY && m_Phase == NET_PHASE_LOBBY &&
        now - m_LastTick >= m_Timings.pingIntervalMs) {
        for (auto& p : m_Players)
            p.lastTime = now;
        for (const auto& p : m_Players) {
            if (p.IsComputer())
                continue;
            std::vector<std::uint8_t> payload;
            WriteLagReport({p.id, p.lag}, payload);
            SendToAll(NET_GAME_LAG, payload);
        }
        m_LastTick = now;
    }
    // A resumed host does not wait for the missing for ever: after the drop limit it goes on with
    // whoever came back.
    if (m_Phase == NET_PHASE_RESUMED && m_Expected != 0 && now - m_ResumeStart >= m_Timings.dropLimitMs) {
        ReportErrorInt("TServer: stopped waiting for the players of the hand-over; players back:",
                       static_cast<long long>(m_Players.size()));
        m_Expected = static_cast<std::uint32_t>(m_Players.size());
        CheckAllLoaded(now);
    }
    if (m_State == NET_HOST_RUNNING && !m_Paused && now - m_LastTick >= m_Timings.turnIntervalMs) {
        if (m_AllAcknowledged) {
            m_StallCount = 0;
            m_Turn += m_Timings.step;
            for (auto& p : m_Players) {
                if (p.IsComputer()) {
                    p.lag = 0;
                    continue;
                }
                SendGrant(p);
                p.lag = 0;
                p.resendLag = 0;
                p.acknowledged = 0;
                p.resendCount = 0;
                p.lastTime = now;
            }
            m_LastTick = now;
            // Computer players are always acknowledged: a game of the host's player and computer
            // players grants every interval.
            RecomputeAllAcknowledged();
        } else {
            for (auto& p : m_Players) {
                if (p.IsComputer() || p.acknowledged != 0 || p.dropping)
                    continue;
                if (p.lag >= m_Timings.dropLimitMs) {
                    std::vector<std::uint8_t> data;
                    WritePlayerId(NET_LEFT_DROPPED, data);
                    p.dropping = true;
                    m_Transport->DestroyClient(p.id, data);
                    break;
                }
                p.lag = Elapsed(now, p.lastTime);
                if (p.resendCount == 0 || p.lag - p.resendLag >= m_Timings.resendIntervalMs) {
                    SendGrant(p);
                    ++p.resendCount;
                    p.resendLag = p.lag;
                }
                ++m_StallCount;
                if (m_StallCount >= NET_STALL_SHOWN_FROM)
                    ShowStall(p);
            }
        }
    }
    SendHandOverBlocks();
}

void TServer::SendHandOverBlocks()
{
    if (m_State != NET_HOST_HAND_OVER)
        return;
    m_State = NET_HOST_IDLE;
    std::array<std::uint8_t, NET_MIGRATE_INFO_SIZE> block{};
    WriteMigrateInfo(m_Migrate, block);
    for (std::uint32_t id : m_HandOverIds)
        m_Transport->DestroyClient(id, block);
    m_HandOverIds.clear();
}

void TServer::SendHandOverNow(std::uint32_t asker)
{
    std::lock_guard lock(g_csServer);
    if (!m_Transport)
        return;
    if (!m_HandingOver && m_State == NET_HOST_RUNNING && asker != 0 && asker == m_HostPlayerId)
        BeginHandOver(asker);
    SendHandOverBlocks();
}

std::uint16_t TServer::Port() const
{
    return m_Transport ? m_Transport->Port() : 0;
}

TSessionGuid TServer::Instance() const
{
    return m_Transport ? m_Transport->Instance() : TSessionGuid{};
}

std::uint32_t TServer::State() const
{
    std::lock_guard lock(g_csServer);
    return m_State;
}
std::uint8_t TServer::Phase() const
{
    std::lock_guard lock(g_csServer);
    return m_Phase;
}
std::uint32_t TServer::Turn() const
{
    std::lock_guard lock(g_csServer);
    return m_Turn;
}
std::uint32_t TServer::TurnIntervalMs() const
{
    std::lock_guard lock(g_csServer);
    return m_Timings.turnIntervalMs;
}
std::uint8_t TServer::PlayerCount() const
{
    std::lock_guard lock(g_csServer);
    return static_cast<std::uint8_t>(m_Players.size());
}
bool TServer::AllAcknowledged() const
{
    std::lock_guard lock(g_csServer);
    return m_AllAcknowledged;
}
bool TServer::Paused() const
{
    std::lock_guard lock(g_csServer);
    return m_Paused;
}
std::uint32_t TServer::StallCount() const
{
    std::lock_guard lock(g_csServer);
    return m_StallCount;
}
std::uint32_t TServer::HostPlayerId() const
{
    std::lock_guard lock(g_csServer);
    return m_HostPlayerId;
}
std::uint32_t TServer::PausedBy() const
{
    std::lock_guard lock(g_csServer);
    return m_Paused ? m_PausedBy : 0;
}
std::uint32_t TServer::RefusedFrom(std::uint32_t id) const
{
    std::lock_guard lock(g_csServer);
    for (const TPeerRefusals& r : m_Refusals)
        if (r.id == id)
            return r.refused;
    return 0;
}
std::vector<TServerPlayer> TServer::Players() const
{
    std::lock_guard lock(g_csServer);
    return m_Players;
}
std::vector<TResumedPlayer> TServer::Roster() const
{
    std::lock_guard lock(g_csServer);
    return m_Roster;
}
