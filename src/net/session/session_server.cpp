#include "net/session/session_server.h"

#include <sys/socket.h>

#include <cerrno>

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <span>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/error_log.h"
#include "net/session/session_link.h"
#include "platform/bytes.h"

namespace {

using TReusePort = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;

constexpr std::size_t DATAGRAM_BUFFER = 2048;
constexpr int ACCEPT_RETRY_MS = 100;

struct TCommand {
    enum class TKind { Send, Destroy, Close } kind = TKind::Send;
    std::uint32_t id = 0;
    std::size_t size = 0; // its bytes, next in the byte store after those of the commands before it
};

// What the callers queued for the I/O thread, in order. Its vectors keep their capacity from one
// drain to the next: a burst regrown from empty every time would cost fresh pages per burst and
// make the speed of sending depend on when the I/O thread happened to drain.
struct TCommandQueue {
    std::vector<TCommand> commands;
    std::vector<std::uint8_t> bytes;
};

struct TClientInfo {
    std::u16string name;
    std::string address;
};

// The addresses whose misdeeds the log tells apart; those beyond share one count a kind.
constexpr std::size_t TOLD_ADDRESSES = 8;

// What the log was told of one kind from one address, and how many more there were since.
struct TToldKind {
    std::string address; // empty: one of the addresses beyond those kept
    const char* kind = nullptr;
    std::uint32_t more = 0;
};

std::u16string CutName(const std::u16string& name)
{
    return name.size() > SESSION_MAX_NAME ? name.substr(0, SESSION_MAX_NAME) : name;
}

} // namespace

struct TSessionServer::Impl {
    Impl(TSessionServerHandler& h, const TSessionConfig& c)
        : handler(h)
        , config(c)
    {
    }

    void Run();
    bool Post(TCommand command, std::span<const std::uint8_t> data = {});
    void Drain();
    void Execute(const TCommand& command, std::span<const std::uint8_t> data);
    void Accept();
    void OnAcceptFailed(const asio::error_code& ec);
    void OnFrame(TLink& link, const TFrame& frame);
    void OnGreeting(TLink& link, const TFrame& frame);
    void Refuse(TLink& link, TRefusal why);
    void OnEnd(TLink& link, const std::string& why);
    void ReceiveQueries(asio::ip::udp::socket& socket, std::vector<std::uint8_t>& buffer,
                        asio::ip::udp::endpoint& from);
    void Answer(std::span<const std::uint8_t> datagram, const asio::ip::udp::endpoint& from);
    void TellOnce(const std::string& address, const char* kind, const std::string& line);
    void LogUntold();
    void ArmTicker();
    void BeginClose();
    void StopWhenDone();
    bool Bind(const THostRequest& request);
    template <typename F>
    void Notify(F&& f)
    {
        if (!quiet.load(std::memory_order_acquire))
            f();
    }

    TSessionServerHandler& handler;
    const TSessionConfig config;
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    asio::ip::tcp::acceptor acceptor{io};
    asio::ip::udp::socket querySocket{io};
    asio::ip::udp::socket discoverySocket{io};
    asio::steady_timer ticker{io};
    asio::steady_timer acceptRetry{io};
    std::thread thread;

    // Set by Host before the I/O thread starts, read-only afterwards.
    TSessionGuid application{};
    TSessionGuid instance{};
    std::uint16_t port = 0;
    std::uint16_t discoveryPort = 0;

    // Guards queue, drainPosted, hosting and closeRequested; never held while a notice runs.
    std::mutex queueMutex;
    TCommandQueue queue;
    bool drainPosted = false;
    bool hosting = false;
    bool closeRequested = false;
    // Atomic: set by Close on the caller's thread, read by the I/O thread before every notice.
    std::atomic<bool> quiet{false};

    // Guards infos and desc: the callers' thread reads them, the I/O thread writes them; a leaf
    // lock, never held while a notice runs.
    mutable std::mutex infoMutex;
    std::map<std::uint32_t, TClientInfo> infos;
    TSessionDesc desc;

    // The I/O thread's own.
    TCommandQueue draining; // swapped with queue by Drain, so both keep their capacity
    std::map<std::uint32_t, std::shared_ptr<TLink>> players;
    std::set<std::shared_ptr<TLink>> others; // still greeting, refused, or sent away and finishing
    std::uint32_t nextId = 0;
    bool closing = false;
    // An accept, or the wait before the next try, is pending; so is the timer.
    bool acceptArmed = false;
    bool tickerArmed = false;
    std::uint32_t acceptFailures = 0; // in a row, since the last accept that worked
    std::vector<std::uint8_t> queryBuffer = std::vector<std::uint8_t>(DATAGRAM_BUFFER);
    std::vector<std::uint8_t> discoveryBuffer = std::vector<std::uint8_t>(DATAGRAM_BUFFER);
    asio::ip::udp::endpoint queryFrom;
    asio::ip::udp::endpoint discoveryFrom;
    // What a connection or a datagram brings to the log is told once a kind and address: a peer
    // that connects again and again must not grow the log with each connection. The I/O thread's
    // own, and Close's once the thread has ended.
    std::vector<TToldKind> told;
};

void TSessionServer::Impl::TellOnce(const std::string& address, const char* kind, const std::string& line)
{
    std::set<std::string_view> kept;
    for (const TToldKind& t : told)
        if (!t.address.empty())
            kept.insert(t.address);
    const bool apart = kept.contains(address) || kept.size() < TOLD_ADDRESSES;
    const std::string key = apart ? address : std::string();
    for (TToldKind& t : told)
        if (std::string_view(t.kind) == kind && t.address == key) {
            if (t.more < UINT32_MAX)
                ++t.more;
            return;
        }
    told.push_back({key, kind, 0});
    ReportError(line + (apart ? " (further ones from there are counted)" : " (further ones from many are counted)"));
}

void TSessionServer::Impl::LogUntold()
{
    for (const TToldKind& t : told)
        if (t.more != 0)
            ReportErrorInt(std::string("TSessionServer: ") + t.kind + " from " +
                               (t.address.empty() ? std::string("many addresses") : t.address) + ", times not told ",
                           static_cast<long long>(t.more));
    told.clear();
}

void TSessionServer::Impl::Run()
{
    for (;;) {
        try {
            io.run();
            return;
        } catch (const std::exception& e) {
            ReportError2("TSessionServer: I/O thread: ", e.what());
        }
        // The handler that threw may have been the accept's or the timer's: their chains go on,
        // or the host would stop taking players, or stop ending the dead, without another word.
        try {
            if (!closing && !acceptArmed)
                Accept();
            if (!tickerArmed)
                ArmTicker();
        } catch (const std::exception& e) {
            ReportError2("TSessionServer: I/O thread: ", e.what());
        }
    }
}

bool TSessionServer::Impl::Post(TCommand command, std::span<const std::uint8_t> data)
{
    std::lock_guard lock(queueMutex);
    if (closeRequested)
        return false;
    // A server closed before it hosted stays closed.
    if (command.kind == TCommand::TKind::Close)
        closeRequested = true;
    if (!hosting)
        return false;
    command.size = data.size();
    queue.bytes.insert(queue.bytes.end(), data.begin(), data.end());
    queue.commands.push_back(command);
    if (!drainPosted) {
        drainPosted = true;
        asio::post(io, [this] { Drain(); });
    }
    return true;
}

void TSessionServer::Impl::Drain()
{
    {
        std::lock_guard lock(queueMutex);
        std::swap(draining, queue);
        drainPosted = false;
    }
    std::size_t offset = 0;
    for (const TCommand& command : draining.commands) {
        Execute(command, std::span<const std::uint8_t>(draining.bytes).subspan(offset, command.size));
        offset += command.size;
    }
    draining.commands.clear();
    draining.bytes.clear();
}

void TSessionServer::Impl::Execute(const TCommand& command, std::span<const std::uint8_t> data)
{
    if (closing)
        return;
    switch (command.kind) {
    case TCommand::TKind::Send:
        if (command.id == 0) {
            for (auto& [id, link] : players)
                link->Send(TFrameKind::Data, data);
        } else if (auto it = players.find(command.id); it != players.end()) {
            it->second->Send(TFrameKind::Data, data);
        }
        break;
    case TCommand::TKind::Destroy: {
        auto it = players.find(command.id);
        if (it == players.end())
            break;
        std::shared_ptr<TLink> link = it->second;
        players.erase(it);
        {
            std::lock_guard lock(infoMutex);
            infos.erase(command.id);
        }
        link->Send(TFrameKind::Terminate, data);
        link->Finish();
        others.insert(link);
        Notify([&] { handler.OnDestroyPlayer(command.id, TDestroyReason::HostDestroyed); });
        break;
    }
    case TCommand::TKind::Close:
        BeginClose();
        break;
    }
}

void TSessionServer::Impl::Accept()
{
    acceptArmed = true;
    acceptor.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
        acceptArmed = false;
        if (closing)
            return;
        if (ec) {
            OnAcceptFailed(ec);
            return;
        }
        if (acceptFailures != 0) {
            ReportError("TSessionServer: accepting again after " + std::to_string(acceptFailures) +
                        " failed accepts");
            acceptFailures = 0;
        }
        // Whatever happens to this connection, the next one is waited for.
        Accept();
        std::size_t greeting = 0;
        for (const auto& l : others)
            greeting += l->id == 0;
        if (greeting >= config.maxConnections) {
            ReportError("TSessionServer: too many clients greeting at once; a connection is closed");
            asio::error_code e;
            socket.close(e);
            return;
        }
        try {
            auto link = std::make_shared<TLink>(std::move(socket), config);
            link->SetDeadline(TSessionClock::now() + std::chrono::milliseconds(config.connectTimeoutMs));
            others.insert(link);
            link->Start([this](TLink& l, const TFrame& f) { OnFrame(l, f); },
                        [this](TLink& l, const std::string& why) { OnEnd(l, why); });
        } catch (const std::exception& e) {
            ReportError2("TSessionServer: a connection could not be taken: ", e.what());
        }
    });
}

// An accept that failed ends nothing: the next is tried a little later rather than at once, so
// that a lasting failure neither spins nor fills the log (its first line and, once accepting
// again, the count). Out of descriptors, the links that are only lingering after being sent away
// end now and give theirs back.
void TSessionServer::Impl::OnAcceptFailed(const asio::error_code& ec)
{
    // The error's number, not its text: out of descriptors, the text's lookup is not to be relied on.
    if (acceptFailures++ == 0)
        ReportErrorInt("TSessionServer: accept failed (retrying), error ", ec.value());
    if (ec.value() == EMFILE || ec.value() == ENFILE) {
        std::vector<std::shared_ptr<TLink>> lingering;
        for (const auto& link : others)
            if (link->Finishing())
                lingering.push_back(link);
        for (const auto& link : lingering)
            link->Drop("closed early: the host is out of descriptors");
    }
    acceptRetry.expires_after(std::chrono::milliseconds(ACCEPT_RETRY_MS));
    acceptArmed = true;
    acceptRetry.async_wait([this](const asio::error_code& e) {
        acceptArmed = false;
        if (!e && !closing)
            Accept();
    });
}

void TSessionServer::Impl::Refuse(TLink& link, TRefusal why)
{
    const std::uint8_t reason = static_cast<std::uint8_t>(why);
    link.Send(TFrameKind::Refuse, std::span<const std::uint8_t>(&reason, 1));
    link.Finish();
}

void TSessionServer::Impl::OnGreeting(TLink& link, const TFrame& frame)
{
    THello hello;
    std::uint16_t version = 0;
    if (frame.kind != TFrameKind::Hello || !ReadHello(frame.payload, hello, version)) {
        TellOnce(link.PeerAddress(), "a malformed greeting",
                 "TSessionServer: a client's greeting is malformed, from " + link.PeerAddress());
        link.Drop("malformed greeting");
        return;
    }
    if (version != SESSION_PROTOCOL_VERSION)
        return Refuse(link, TRefusal::Version);
    if (hello.application != application)
        return Refuse(link, TRefusal::Application);
    if (hello.instance != TSessionGuid{} && hello.instance != instance)
        return Refuse(link, TRefusal::Instance);
    // Ids are never reused in a server's life; the last one is never handed out.
    if (nextId == 0xFFFFFFFFu)
        return Refuse(link, TRefusal::NoPlayerId);
    if (players.size() >= config.maxConnections)
        return Refuse(link, TRefusal::Crowded);
    const std::uint32_t id = nextId++;
    std::shared_ptr<TLink> self = link.shared_from_this();
    others.erase(self);
    players[id] = self;
    link.id = id;
    link.ClearDeadline();
    link.EnableKeepAlive();
    {
        std::lock_guard lock(infoMutex);
        infos[id] = TClientInfo{std::move(hello.playerName), link.PeerAddress()};
    }
    std::uint8_t welcome[4];
    plat::WriteU32LE(welcome, id);
    link.Send(TFrameKind::Welcome, welcome);
    Notify([&] { handler.OnCreatePlayer(id); });
}

void TSessionServer::Impl::OnFrame(TLink& link, const TFrame& frame)
{
    if (link.id == 0) {
        OnGreeting(link, frame);
        return;
    }
    const std::uint32_t id = link.id;
    switch (frame.kind) {
    case TFrameKind::Data:
        Notify([&] { handler.OnReceive(id, frame.payload); });
        break;
    case TFrameKind::KeepAlive:
        break;
    case TFrameKind::Bye: {
        std::shared_ptr<TLink> self = link.shared_from_this();
        players.erase(id);
        {
            std::lock_guard lock(infoMutex);
            infos.erase(id);
        }
        link.Finish();
        others.insert(self);
        Notify([&] { handler.OnDestroyPlayer(id, TDestroyReason::Normal); });
        break;
    }
    default:
        link.Drop("a frame a client may not send");
        break;
    }
}

void TSessionServer::Impl::OnEnd(TLink& link, const std::string& why)
{
    std::shared_ptr<TLink> self = link.shared_from_this();
    others.erase(self);
    if (auto it = players.find(link.id); link.id != 0 && it != players.end() && it->second == self) {
        players.erase(it);
        {
            std::lock_guard lock(infoMutex);
            infos.erase(link.id);
        }
        if (!closing) {
            TellOnce(link.PeerAddress(), "a player lost",
                     "TSessionServer: player " + std::to_string(link.id) + " lost: " + why + ", at " +
                         link.PeerAddress());
            Notify([&] { handler.OnDestroyPlayer(link.id, TDestroyReason::ConnectionLost); });
        }
    }
    StopWhenDone();
}

void TSessionServer::Impl::ReceiveQueries(asio::ip::udp::socket& socket, std::vector<std::uint8_t>& buffer,
                                          asio::ip::udp::endpoint& from)
{
    socket.async_receive_from(asio::buffer(buffer), from,
                              [this, &socket, &buffer, &from](const asio::error_code& ec, std::size_t n) {
                                  if (closing || ec == asio::error::operation_aborted)
                                      return;
                                  if (!ec)
                                      Answer(std::span<const std::uint8_t>(buffer.data(), n), from);
                                  ReceiveQueries(socket, buffer, from);
                              });
}

void TSessionServer::Impl::Answer(std::span<const std::uint8_t> datagram, const asio::ip::udp::endpoint& from)
{
    // Another program's datagram on the port is none of ours.
    if (!IsEnumQuery(datagram))
        return;
    TEnumQuery query;
    if (!ReadEnumQuery(datagram, query)) {
        const std::string address = from.address().to_string();
        TellOnce(address, "a malformed search query", "TSessionServer: malformed search query from " + address);
        return;
    }
    if (query.application != application)
        return;
    TEnumAnswer answer;
    answer.application = application;
    answer.instance = instance;
    answer.token = query.token;
    answer.sentMs = query.sentMs;
    answer.port = port;
    answer.currentPlayers = static_cast<std::uint32_t>(players.size());
    {
        std::lock_guard lock(infoMutex);
        answer.maxPlayers = desc.maxPlayers;
        answer.reserved = desc.reserved;
        answer.sessionName = desc.sessionName;
    }
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    WriteEnumAnswer(answer, *bytes);
    // Always from the unicast socket, so that the answer names the host's own address.
    querySocket.async_send_to(asio::buffer(*bytes), from, [bytes](const asio::error_code&, std::size_t) {});
}

void TSessionServer::Impl::ArmTicker()
{
    tickerArmed = true;
    ticker.expires_after(SessionTickPeriod(config));
    ticker.async_wait([this](const asio::error_code& ec) {
        tickerArmed = false;
        if (ec)
            return;
        const auto now = TSessionClock::now();
        for (auto& [id, link] : players)
            link->Tick(now);
        for (const auto& link : others)
            link->Tick(now);
        ArmTicker();
    });
}

void TSessionServer::Impl::BeginClose()
{
    closing = true;
    asio::error_code ec;
    acceptor.close(ec);
    querySocket.close(ec);
    discoverySocket.close(ec);
    acceptRetry.cancel();
    for (auto& [id, link] : players) {
        link->Send(TFrameKind::Terminate, {});
        link->Finish();
        others.insert(link);
    }
    players.clear();
    {
        std::lock_guard lock(infoMutex);
        infos.clear();
    }
    std::vector<std::shared_ptr<TLink>> greeting;
    for (const auto& link : others)
        if (link->id == 0)
            greeting.push_back(link);
    for (const auto& link : greeting)
        link->Drop("the host closes");
    StopWhenDone();
}

void TSessionServer::Impl::StopWhenDone()
{
    if (!closing || !others.empty() || !players.empty())
        return;
    ticker.cancel();
    work.reset();
    io.stop();
}

bool TSessionServer::Impl::Bind(const THostRequest& request)
{
    asio::ip::address address;
    if (!ParseSessionAddress(config.bindAddress, address)) {
        ReportError("TSessionServer: bad bind address " + config.bindAddress);
        return false;
    }
    asio::error_code ec;
    // A free port for TCP whose number is free for UDP too: a few tries when the system picks.
    const int tries = request.port == 0 ? 20 : 1;
    for (int i = 0; i < tries; ++i) {
        const asio::ip::tcp::endpoint endpoint(address, request.port);
        acceptor.close(ec);
        querySocket.close(ec);
        acceptor.open(endpoint.protocol(), ec);
        if (!ec)
            acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec)
            acceptor.bind(endpoint, ec);
        if (!ec)
            acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            ReportError("TSessionServer: cannot listen on " + config.bindAddress + ":" +
                        std::to_string(request.port) + ": " + ec.message());
            acceptor.close(ec);
            return false;
        }
        port = acceptor.local_endpoint(ec).port();
        const asio::ip::udp::endpoint udpEndpoint(address, port);
        querySocket.open(udpEndpoint.protocol(), ec);
        if (!ec)
            querySocket.bind(udpEndpoint, ec);
        if (!ec)
            break;
        if (i + 1 == tries) {
            ReportError("TSessionServer: cannot answer searches on UDP port " + std::to_string(port) + ": " +
                        ec.message());
            acceptor.close(ec);
            querySocket.close(ec);
            return false;
        }
    }
    if (request.answerBroadcast) {
        asio::ip::address discoveryAddress;
        if (!ParseSessionAddress(config.discoveryBindAddress, discoveryAddress)) {
            ReportError("TSessionServer: bad discovery address " + config.discoveryBindAddress);
            return false;
        }
        const asio::ip::udp::endpoint endpoint(discoveryAddress, config.discoveryPort);
        // Every host on the machine shares the port, and every one of them hears a broadcast.
        discoverySocket.open(endpoint.protocol(), ec);
        if (!ec)
            discoverySocket.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec)
            discoverySocket.set_option(TReusePort(true), ec);
        if (!ec)
            discoverySocket.bind(endpoint, ec);
        if (ec) {
            ReportError("TSessionServer: cannot listen for searches on port " + std::to_string(config.discoveryPort) +
                        ": " + ec.message());
            return false;
        }
        discoveryPort = discoverySocket.local_endpoint(ec).port();
    }
    return true;
}

TSessionServer::TSessionServer(TSessionServerHandler& handler, const TSessionConfig& config)
    : m_Impl(std::make_unique<Impl>(handler, config))
{
}

TSessionServer::~TSessionServer()
{
    Close();
}

bool TSessionServer::Host(const THostRequest& request)
{
    Impl& s = *m_Impl;
    {
        std::lock_guard lock(s.queueMutex);
        if (s.hosting || s.closeRequested) {
            ReportError("TSessionServer::Host: the server already hosts or was closed");
            return false;
        }
    }
    if (!s.Bind(request)) {
        asio::error_code ec;
        s.acceptor.close(ec);
        s.querySocket.close(ec);
        s.discoverySocket.close(ec);
        return false;
    }
    s.application = request.application;
    std::random_device random;
    for (auto& b : s.instance)
        b = static_cast<std::uint8_t>(random());
    // A base of its own per server, so that ids of two sessions (before and after a hand-over)
    // seldom meet; always far above the game's computer ids.
    s.nextId = 0x10000u + (static_cast<std::uint32_t>(random()) & 0x3FFFFFFFu);
    s.desc = request.desc;
    s.desc.sessionName = CutName(s.desc.sessionName);
    s.Accept();
    s.ReceiveQueries(s.querySocket, s.queryBuffer, s.queryFrom);
    if (s.discoverySocket.is_open())
        s.ReceiveQueries(s.discoverySocket, s.discoveryBuffer, s.discoveryFrom);
    s.ArmTicker();
    try {
        s.thread = std::thread([&s] { s.Run(); });
    } catch (const std::exception& e) {
        ReportError2("TSessionServer::Host: no I/O thread: ", e.what());
        return false;
    }
    std::lock_guard lock(s.queueMutex);
    s.hosting = true;
    return true;
}

bool TSessionServer::SendTo(std::uint32_t id, std::span<const std::uint8_t> data)
{
    if (data.empty() || data.size() > SESSION_MAX_MESSAGE)
        return false;
    return m_Impl->Post(TCommand{TCommand::TKind::Send, id}, data);
}

bool TSessionServer::DestroyClient(std::uint32_t id, std::span<const std::uint8_t> data)
{
    if (id == 0 || data.size() > SESSION_MAX_TERMINATE_DATA)
        return false;
    return m_Impl->Post(TCommand{TCommand::TKind::Destroy, id}, data);
}

void TSessionServer::SetApplicationDesc(const TSessionDesc& desc)
{
    std::lock_guard lock(m_Impl->infoMutex);
    m_Impl->desc = desc;
    m_Impl->desc.sessionName = CutName(desc.sessionName);
}

TSessionDesc TSessionServer::GetApplicationDesc() const
{
    std::lock_guard lock(m_Impl->infoMutex);
    return m_Impl->desc;
}

bool TSessionServer::GetClientInfo(std::uint32_t id, std::u16string& name) const
{
    std::lock_guard lock(m_Impl->infoMutex);
    auto it = m_Impl->infos.find(id);
    if (it == m_Impl->infos.end())
        return false;
    name = it->second.name;
    return true;
}

bool TSessionServer::GetClientAddress(std::uint32_t id, std::string& address) const
{
    std::lock_guard lock(m_Impl->infoMutex);
    auto it = m_Impl->infos.find(id);
    if (it == m_Impl->infos.end())
        return false;
    address = it->second.address;
    return true;
}

void TSessionServer::Close()
{
    Impl& s = *m_Impl;
    s.quiet.store(true, std::memory_order_release);
    s.Post(TCommand{TCommand::TKind::Close, 0});
    if (!s.thread.joinable())
        return;
    if (s.thread.get_id() == std::this_thread::get_id()) {
        // The thread cannot wait for itself; the owner's destructor, on its own thread, finishes.
        ReportError("TSessionServer::Close called from the server's own notice");
        return;
    }
    s.thread.join();
    s.players.clear();
    s.others.clear();
    s.LogUntold();
}

std::uint16_t TSessionServer::Port() const
{
    return m_Impl->port;
}

std::uint16_t TSessionServer::DiscoveryPort() const
{
    return m_Impl->discoveryPort;
}

const TSessionGuid& TSessionServer::Instance() const
{
    return m_Impl->instance;
}
