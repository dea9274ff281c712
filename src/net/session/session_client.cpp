/*
 * Runs the client side of a session on an I/O thread of its own. Callers' requests go into a queue
 * under a mutex, and a posted drain carries them out in order on that thread, which owns the
 * searches, the connect state and the link while it runs. A search sends UDP queries until it is
 * cancelled; a connect passes through name resolution, the TCP connect and a greeting to an open
 * link. Results return as handler calls on the I/O thread. Init must succeed before requests are
 * accepted, and Close ends the client for good.
 */
#include "net/session/session_client.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "core/error_log.h"
#include "net/session/session_link.h"
#include "platform/bytes.h"

namespace {

constexpr std::size_t DATAGRAM_BUFFER = 2048;

// Small, so that a burst of sends moves little: a send's bytes wait in the queue's byte store, and
// the rare requests sit behind a pointer.
struct TCommand {
    enum class TKind { Enum, Connect, Cancel, Send, Close } kind = TKind::Send;
    std::uint32_t handle = 0;
    std::size_t size = 0; // a send's bytes, next in the byte store after the sends before it
    std::unique_ptr<TEnumRequest> search;
    std::unique_ptr<TConnectRequest> connect;
};

// What the callers queued for the I/O thread, in order. Its vectors keep their capacity from one
// drain to the next: a burst regrown from empty every time would cost fresh pages per burst and
// make the speed of sending depend on when the I/O thread happened to drain.
struct TCommandQueue {
    std::vector<TCommand> commands;
    std::vector<std::uint8_t> bytes;
};

// The reason is a byte from the wire, so it may match no enumerator; the switch then falls through
// to the general text at the end.
const char* RefusalText(std::uint8_t reason)
{
    switch (static_cast<TRefusal>(reason)) {
    case TRefusal::Application:
        return "the host is of another application";
    case TRefusal::Instance:
        return "the host is another instance";
    case TRefusal::NoPlayerId:
        return "the host has no player id left";
    case TRefusal::Version:
        return "the host speaks another version";
    case TRefusal::Crowded:
        return "the host takes no more players";
    }
    return "the host refused";
}

} // namespace

struct TSessionClient::Impl {
    Impl(TSessionClientHandler& h, const TSessionConfig& c)
        : handler(h)
        , config(c)
    {
    }

    // One running search. Erasing it from the map destroys its timer and resolver, which cancels
    // their waits. Callbacks may still arrive after that, so they capture the handle and look the
    // search up again instead of keeping a pointer.
    struct TSearch {
        explicit TSearch(asio::io_context& io)
            : timer(io)
            , resolver(io)
        {
        }
        std::uint32_t handle = 0;
        TSessionGuid application{};
        // Empty while a host name is being resolved. SendQuery dereferences it, so a query may go
        // out only after SearchAt has set it.
        std::optional<asio::ip::udp::endpoint> target;
        asio::steady_timer timer;
        asio::ip::udp::resolver resolver;
    };

    // A connect moves from Idle to Connecting (resolving and TCP), Greeting (Hello sent, Welcome
    // awaited) and Open; a failure or the session's end leads back to Idle. Leaving is entered
    // only by closing an open session and lasts until the link has ended.
    enum class TState { Idle, Connecting, Greeting, Open, Leaving };

    void Run();
    std::uint32_t NewHandle();
    bool Post(TCommand command, std::span<const std::uint8_t> data = {});
    void Drain();
    void Execute(TCommand& command, std::span<const std::uint8_t> data);
    void StartSearch(std::uint32_t handle, const TEnumRequest& request);
    void SearchAt(TSearch& search, const asio::ip::udp::endpoint& target);
    void SendQuery(TSearch& search);
    void ArmRetry(std::uint32_t handle);
    void ReceiveAnswers();
    void OnDatagram(std::span<const std::uint8_t> datagram);
    void StartConnect(std::uint32_t handle, const TConnectRequest& request);
    template <typename Endpoints>
    void ConnectTo(std::uint32_t handle, const Endpoints& endpoints);
    void OnFrame(TLink& link, const TFrame& frame);
    void OnEnd(TLink& link, const std::string& why);
    void FailConnect(TAsyncResult result, const std::string& why);
    void CancelHandle(std::uint32_t handle);
    void ArmTicker();
    void BeginClose();
    void StopWhenDone();
    // Handler calls go through here so that Close can silence them. The flag only stops notices
    // that have not begun; one already past the check is waited for by the join in Close.
    template <typename F>
    void Notify(F&& f)
    {
        if (!quiet.load(std::memory_order_acquire))
            f();
    }

    // Held by reference and called on the I/O thread: the handler must outlive the client and
    // guard whatever it shares with other threads.
    TSessionClientHandler& handler;
    // A constant copy, so callers' threads and the I/O thread can both read it without a lock.
    const TSessionConfig config;
    // Declared ahead of the sockets, timers and searches built on it: members are destroyed in
    // reverse order, so it outlives them.
    asio::io_context io;
    // Keeps run() from returning when no operation is pending; StopWhenDone releases it.
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    asio::ip::udp::socket searchSocket{io};
    asio::steady_timer ticker{io};
    asio::steady_timer connectTimer{io};
    asio::ip::tcp::resolver resolver{io};
    asio::ip::tcp::socket connecting{io};
    std::thread thread;

    // Guards queue, drainPosted, running and closeRequested; never held while a notice runs.
    std::mutex queueMutex;
    TCommandQueue queue;
    // True while a drain is posted that has not yet taken the queue, so a burst of requests posts
    // one drain rather than one each.
    bool drainPosted = false;
    bool running = false;
    bool closeRequested = false;
    // Atomic: handed out on callers' threads.
    std::atomic<std::uint64_t> nextHandle{1};
    // Atomic: set by Close on the caller's thread, read by the I/O thread before every notice.
    std::atomic<bool> quiet{false};
    // Atomic: written by the I/O thread, read by callers.
    std::atomic<bool> connected{false};
    std::atomic<std::uint32_t> playerId{0};

    // The I/O thread's own.
    std::map<std::uint32_t, std::unique_ptr<TSearch>> searches;
    TState state = TState::Idle;
    TCommandQueue draining; // swapped with queue by Drain, so both keep their capacity
    // The connect in progress, 0 when there is none. Callbacks compare it with the handle they
    // captured to recognise an attempt that is already over.
    std::uint32_t connectHandle = 0;
    THello hello;
    std::shared_ptr<TLink> link;
    bool closing = false;
    std::vector<std::uint8_t> datagram = std::vector<std::uint8_t>(DATAGRAM_BUFFER);
    asio::ip::udp::endpoint datagramFrom;
};

// An exception thrown by a callback, a handler's notice included, leaves io.run() without stopping
// the context. It is reported and run() is entered again, so the client goes on; only a normal
// return ends the thread.
void TSessionClient::Impl::Run()
{
    for (;;) {
        try {
            io.run();
            return;
        } catch (const std::exception& e) {
            ReportError2("TSessionClient: I/O thread: ", e.what());
        }
    }
}

// Counts in 64 bits so that handles run out instead of wrapping onto ones still in use: 4294967295
// is the last one given, and after it the result is 0, which callers treat as failure. Searches
// and connects share the counter, so a handle names one or the other.
std::uint32_t TSessionClient::Impl::NewHandle()
{
    const std::uint64_t handle = nextHandle.fetch_add(1);
    return handle > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(handle);
}

// Queues a request from any thread, a handler's notice included. False means that nothing was
// queued. The command and its bytes are appended under one lock, which keeps the byte store in the
// order of the sends.
bool TSessionClient::Impl::Post(TCommand command, std::span<const std::uint8_t> data)
{
    std::lock_guard lock(queueMutex);
    if (closeRequested)
        return false;
    // A client closed before it ran stays closed.
    if (command.kind == TCommand::TKind::Close)
        closeRequested = true;
    if (!running)
        return false;
    command.size = data.size();
    queue.bytes.insert(queue.bytes.end(), data.begin(), data.end());
    queue.commands.push_back(std::move(command));
    if (!drainPosted) {
        drainPosted = true;
        asio::post(io, [this] { Drain(); });
    }
    return true;
}

// Takes the whole queue in one swap, so the lock is not held while commands run and a notice may
// queue new requests. Since drainPosted is cleared under the same lock, a request arriving
// afterwards posts a drain of its own.
void TSessionClient::Impl::Drain()
{
    {
        std::lock_guard lock(queueMutex);
        std::swap(draining, queue);
        drainPosted = false;
    }
    std::size_t offset = 0;
    for (TCommand& command : draining.commands) {
        // The commands' bytes lie end to end. For sends of 3 and 5 bytes with a cancel between
        // them, the offsets are 0, 3 and 3, because a command without data has size 0.
        Execute(command, std::span<const std::uint8_t>(draining.bytes).subspan(offset, command.size));
        offset += command.size;
    }
    draining.commands.clear();
    draining.bytes.clear();
}

void TSessionClient::Impl::Execute(TCommand& command, std::span<const std::uint8_t> data)
{
    if (closing)
        return;
    switch (command.kind) {
    case TCommand::TKind::Enum:
        StartSearch(command.handle, *command.search);
        break;
    case TCommand::TKind::Connect:
        StartConnect(command.handle, *command.connect);
        break;
    case TCommand::TKind::Cancel:
        CancelHandle(command.handle);
        break;
    case TCommand::TKind::Send:
        // The caller's check of connected may be outdated by now; bytes queued for a session that
        // has since ended are dropped here without a notice.
        if (state == TState::Open)
            link->Send(TFrameKind::Data, data);
        break;
    case TCommand::TKind::Close:
        BeginClose();
        break;
    }
}

// An empty address means a broadcast to the discovery port, and the request's port is then
// ignored. With an address, port 0 stands for SESSION_DEFAULT_PORT. A numeric address is queried
// at once; a name is resolved first, and if that fails the search ends as Unreachable.
void TSessionClient::Impl::StartSearch(std::uint32_t handle, const TEnumRequest& request)
{
    auto owned = std::make_unique<TSearch>(io);
    TSearch& search = *owned;
    search.handle = handle;
    search.application = request.application;
    searches[handle] = std::move(owned);
    const bool broadcast = request.address.empty();
    const std::string& host = broadcast ? config.broadcastAddress : request.address;
    const std::uint16_t port =
        broadcast ? config.discoveryPort : (request.port != 0 ? request.port : SESSION_DEFAULT_PORT);
    asio::ip::address address;
    if (ParseSessionAddress(host, address)) {
        SearchAt(search, asio::ip::udp::endpoint(address, port));
        return;
    }
    search.resolver.async_resolve(
        host, std::to_string(port),
        [this, handle, host](const asio::error_code& ec, asio::ip::udp::resolver::results_type results) {
            auto it = searches.find(handle);
            if (it == searches.end())
                return;
            asio::error_code local;
            const auto protocol = searchSocket.local_endpoint(local).protocol();
            for (const auto& entry : results) {
                // A socket opened for one IP version cannot send to an address of the other, so
                // the first result matching the socket's protocol is taken and the rest are passed
                // over.
                if (!ec && !local && entry.endpoint().protocol() == protocol) {
                    SearchAt(*it->second, entry.endpoint());
                    return;
                }
            }
            ReportError("TSessionClient: cannot resolve " + host + (ec ? ": " + ec.message() : std::string()));
            // Erased before the notice, so the handle is already finished when the handler hears
            // of it.
            searches.erase(it);
            Notify([&] { handler.OnEnumComplete(handle, TAsyncResult::Unreachable); });
        });
}

// Asks at once and then once per enumRetryMs: with the default of 1500, queries go out at about 0,
// 1500 and 3000 ms.
void TSessionClient::Impl::SearchAt(TSearch& search, const asio::ip::udp::endpoint& target)
{
    search.target = target;
    SendQuery(search);
    ArmRetry(search.handle);
}

void TSessionClient::Impl::SendQuery(TSearch& search)
{
    TEnumQuery query;
    query.application = search.application;
    // The token comes back in the answer and tells OnDatagram which search it belongs to; sentMs
    // comes back too and gives the round trip without any record kept here.
    query.token = search.handle;
    query.sentMs = SessionNowMs();
    // The send finishes after this function has returned, so the completion callback holds a share
    // of the buffer to keep it alive until then.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    WriteEnumQuery(query, *bytes);
    // A failed send (no route yet) is only a lost try: the search asks again.
    searchSocket.async_send_to(asio::buffer(*bytes), *search.target,
                               [bytes](const asio::error_code&, std::size_t) {});
}

// Arms a single wait that re-arms itself after each query. Erasing the search breaks the chain:
// the wait is cancelled, and a callback already on its way finds no such handle.
void TSessionClient::Impl::ArmRetry(std::uint32_t handle)
{
    auto it = searches.find(handle);
    if (it == searches.end())
        return;
    it->second->timer.expires_after(std::chrono::milliseconds(config.enumRetryMs));
    it->second->timer.async_wait([this, handle](const asio::error_code& ec) {
        if (ec)
            return;
        auto found = searches.find(handle);
        if (found == searches.end())
            return;
        SendQuery(*found->second);
        ArmRetry(handle);
    });
}

// Keeps exactly one receive outstanding, because datagram and datagramFrom are shared by them all;
// the next starts only after the last answer has been handled.
void TSessionClient::Impl::ReceiveAnswers()
{
    searchSocket.async_receive_from(asio::buffer(datagram), datagramFrom,
                                    [this](const asio::error_code& ec, std::size_t n) {
                                        if (closing || ec == asio::error::operation_aborted)
                                            return;
                                        if (!ec)
                                            OnDatagram(std::span<const std::uint8_t>(datagram.data(), n));
                                        // Reached after an error as well: a UDP socket can report
                                        // a failure that concerns one earlier datagram, and that
                                        // must not end listening for the other hosts.
                                        ReceiveAnswers();
                                    });
}

void TSessionClient::Impl::OnDatagram(std::span<const std::uint8_t> bytes)
{
    if (!IsEnumAnswer(bytes))
        return;
    TEnumAnswer answer;
    if (!ReadEnumAnswer(bytes, answer)) {
        ReportError2("TSessionClient: malformed search answer from ", datagramFrom.address().to_string());
        return;
    }
    // An answer to a search that ended (or never was) is dropped: the handle says which search
    // hears it, and a finished handle hears nothing.
    auto it = searches.find(answer.token);
    // The application is compared as well as the token, so a host of another application is not
    // reported even if it answers with a live handle.
    if (it == searches.end() || it->second->application != answer.application)
        return;
    THostAnswer host;
    host.handle = answer.token;
    host.application = answer.application;
    host.instance = answer.instance;
    host.sessionName = std::move(answer.sessionName);
    host.maxPlayers = answer.maxPlayers;
    host.currentPlayers = answer.currentPlayers;
    host.reserved = answer.reserved;
    // The address is taken from the datagram's sender, while the port is the one the host states
    // in its answer.
    host.address = datagramFrom.address().to_string();
    host.port = answer.port;
    host.roundTripMs = SessionNowMs() - answer.sentMs;
    Notify([&] { handler.OnEnumAnswer(host); });
}

// Only one connect or session exists at a time. A second request completes as Busy under its own
// handle and leaves the running one untouched.
void TSessionClient::Impl::StartConnect(std::uint32_t handle, const TConnectRequest& request)
{
    if (state != TState::Idle) {
        Notify([&] { handler.OnConnectComplete(handle, TAsyncResult::Busy); });
        return;
    }
    state = TState::Connecting;
    connectHandle = handle;
    hello.application = request.application;
    hello.instance = request.instance;
    hello.playerName = request.playerName.substr(0, SESSION_MAX_PLAYER_NAME);
    connectTimer.expires_after(std::chrono::milliseconds(config.connectTimeoutMs));
    // One deadline covers resolving, the TCP connect and the greeting together. Cancelling a timer
    // does not recall a callback already queued, so the handle and the state are checked again;
    // otherwise an old deadline could fail a newer attempt.
    connectTimer.async_wait([this, handle](const asio::error_code& ec) {
        if (!ec && connectHandle == handle && (state == TState::Connecting || state == TState::Greeting))
            FailConnect(TAsyncResult::TimedOut, "no welcome in time");
    });
    const std::uint16_t port = request.port != 0 ? request.port : SESSION_DEFAULT_PORT;
    asio::ip::address address;
    if (ParseSessionAddress(request.address, address)) {
        const std::array<asio::ip::tcp::endpoint, 1> endpoints{asio::ip::tcp::endpoint(address, port)};
        ConnectTo(handle, endpoints);
        return;
    }
    resolver.async_resolve(request.address, std::to_string(port),
                           [this, handle](const asio::error_code& ec, asio::ip::tcp::resolver::results_type results) {
                               if (connectHandle != handle || state != TState::Connecting)
                                   return;
                               if (ec || results.empty()) {
                                   FailConnect(TAsyncResult::Unreachable,
                                               "cannot resolve the host" + (ec ? ": " + ec.message() : std::string()));
                                   return;
                               }
                               ConnectTo(handle, results);
                           });
}

// Shared by the single numeric endpoint and a resolver's list, whose endpoints async_connect tries
// in turn until one accepts. An error here therefore means that none did.
template <typename Endpoints>
void TSessionClient::Impl::ConnectTo(std::uint32_t handle, const Endpoints& endpoints)
{
    asio::async_connect(connecting, endpoints,
                        [this, handle](const asio::error_code& ec, const asio::ip::tcp::endpoint&) {
                            if (connectHandle != handle || state != TState::Connecting)
                                return;
                            if (ec) {
                                FailConnect(TAsyncResult::Unreachable, ec.message());
                                return;
                            }
                            state = TState::Greeting;
                            link = std::make_shared<TLink>(std::move(connecting), config);
                            // The link has taken the socket over; a fresh one stands ready for the
                            // next attempt.
                            connecting = asio::ip::tcp::socket(io);
                            link->Start([this](TLink& l, const TFrame& f) { OnFrame(l, f); },
                                        [this](TLink& l, const std::string& why) { OnEnd(l, why); });
                            std::vector<std::uint8_t> bytes;
                            WriteHello(hello, bytes);
                            link->Send(TFrameKind::Hello, bytes);
                        });
}

void TSessionClient::Impl::OnFrame(TLink& l, const TFrame& frame)
{
    // A link that was replaced or let go may still deliver frames; they must not act on the
    // current session.
    if (&l != link.get())
        return;
    // The first frame decides the greeting: Welcome opens the session, Refuse fails it with the
    // host's reason, and anything else fails it as Unreachable.
    if (state == TState::Greeting) {
        if (frame.kind == TFrameKind::Welcome) {
            state = TState::Open;
            connectTimer.cancel();
            l.EnableKeepAlive();
            // The id is stored before connected: a caller that sees connected as true through its
            // acquire load is then sure to see the new id as well.
            playerId.store(plat::ReadU32LE(frame.payload.data()), std::memory_order_release);
            connected.store(true, std::memory_order_release);
            const std::uint32_t handle = connectHandle;
            // Cleared before the notice, so a later cancel of this handle no longer finds a
            // connect to abort.
            connectHandle = 0;
            Notify([&] { handler.OnConnectComplete(handle, TAsyncResult::Ok); });
        } else if (frame.kind == TFrameKind::Refuse) {
            FailConnect(TAsyncResult::Refused, RefusalText(frame.payload[0]));
        } else {
            FailConnect(TAsyncResult::Unreachable, "the host sent no welcome");
        }
        return;
    }
    if (state != TState::Open)
        return;
    switch (frame.kind) {
    case TFrameKind::Data:
        Notify([&] { handler.OnReceive(frame.payload); });
        break;
    case TFrameKind::KeepAlive:
        break;
    case TFrameKind::Terminate: {
        // The frame's bytes live in the link's reader: the link is kept until the notice is done.
        std::shared_ptr<TLink> ended = link;
        link.reset();
        // The state is reset before the notice, so a handler that calls Connect from it is not
        // answered with Busy, and a Send from it is refused.
        state = TState::Idle;
        connected.store(false, std::memory_order_release);
        playerId.store(0, std::memory_order_release);
        Notify([&] { handler.OnTerminateSession(TTerminateReason::HostEnded, frame.payload); });
        ended->Drop("sent away");
        break;
    }
    default:
        l.Drop("a frame a host may not send");
        break;
    }
}

// A link's end means different things by state: during a greeting the connect fails, in an open
// session the handler is told ConnectionLost, and when leaving it is the expected finish and stays
// silent. An end of a link already let go changes no state.
void TSessionClient::Impl::OnEnd(TLink& l, const std::string& why)
{
    if (&l == link.get()) {
        if (state == TState::Connecting || state == TState::Greeting) {
            FailConnect(TAsyncResult::Unreachable, why);
        } else if (state == TState::Open) {
            ReportError("TSessionClient: the connection to the host is lost: " + why);
            link.reset();
            state = TState::Idle;
            connected.store(false, std::memory_order_release);
            playerId.store(0, std::memory_order_release);
            Notify([&] { handler.OnTerminateSession(TTerminateReason::ConnectionLost, {}); });
        } else {
            link.reset();
            state = TState::Idle;
        }
    }
    // Runs for stale links too; a client that is closing may have been waiting for just this.
    StopWhenDone();
}

// The one way out of an unfinished connect, whether refused, timed out, unreachable or cancelled.
// State and handle are reset first, so the callbacks of the operations cancelled here see that
// their attempt is over, and the handle completes once.
void TSessionClient::Impl::FailConnect(TAsyncResult result, const std::string& why)
{
    const std::uint32_t handle = connectHandle;
    state = TState::Idle;
    connectHandle = 0;
    connectTimer.cancel();
    resolver.cancel();
    asio::error_code ec;
    connecting.close(ec);
    if (link) {
        // Moved out of the member before Drop, so that an end notice caused by the drop no longer
        // matches link and cannot fail the connect a second time.
        std::shared_ptr<TLink> failed = std::move(link);
        failed->Drop(why);
    }
    if (result != TAsyncResult::Cancelled && !closing)
        ReportError("TSessionClient: connect failed: " + why);
    Notify([&] { handler.OnConnectComplete(handle, result); });
}

// The handle is looked for among the searches, then compared with the connect in progress. An
// unknown or finished handle does nothing and brings no notice, and an open session is not ended
// this way.
void TSessionClient::Impl::CancelHandle(std::uint32_t handle)
{
    if (auto it = searches.find(handle); it != searches.end()) {
        searches.erase(it);
        Notify([&] { handler.OnEnumComplete(handle, TAsyncResult::Cancelled); });
        return;
    }
    // The test against 0 matters because connectHandle is 0 whenever no connect is under way.
    if (handle != 0 && handle == connectHandle && (state == TState::Connecting || state == TState::Greeting))
        FailConnect(TAsyncResult::Cancelled, "cancelled");
}

// The links's periodic work hangs on this one timer. It keeps running without a link, and during
// Leaving as well, until StopWhenDone cancels it.
void TSessionClient::Impl::ArmTicker()
{
    ticker.expires_after(SessionTickPeriod(config));
    ticker.async_wait([this](const asio::error_code& ec) {
        if (ec)
            return;
        if (link)
            link->Tick(TSessionClock::now());
        ArmTicker();
    });
}

// Ends searches and an unfinished connect at once, but lets an open session say Bye first. In that
// case the link still exists when StopWhenDone is called, and the thread goes on until OnEnd has
// released it.
void TSessionClient::Impl::BeginClose()
{
    closing = true;
    searches.clear();
    asio::error_code ec;
    searchSocket.close(ec);
    if (state == TState::Connecting || state == TState::Greeting)
        FailConnect(TAsyncResult::Cancelled, {});
    if (state == TState::Open) {
        // From here OnFrame ignores whatever the host still sends, and OnEnd takes the end of the
        // link as expected.
        state = TState::Leaving;
        connected.store(false, std::memory_order_release);
        link->Send(TFrameKind::Bye, {});
        link->Finish();
    }
    StopWhenDone();
}

// Called whenever closing starts or a link ends, and acts only when both have happened: closing is
// set and no link remains. Stopping earlier would cut off the goodbye of an open session.
void TSessionClient::Impl::StopWhenDone()
{
    if (!closing || link)
        return;
    ticker.cancel();
    work.reset();
    io.stop();
}

TSessionClient::TSessionClient(TSessionClientHandler& handler, const TSessionConfig& config)
    : m_Impl(std::make_unique<Impl>(handler, config))
{
}

TSessionClient::~TSessionClient()
{
    Close();
}

// Opens the search socket, arms the first receive and tick, and starts the thread. Requests are
// refused until it has succeeded, and a client that runs or was closed cannot be started again.
bool TSessionClient::Init()
{
    Impl& c = *m_Impl;
    {
        std::lock_guard lock(c.queueMutex);
        if (c.running || c.closeRequested) {
            ReportError("TSessionClient::Init: the client already runs or was closed");
            return false;
        }
    }
    asio::ip::address address;
    if (!ParseSessionAddress(c.config.bindAddress, address)) {
        ReportError("TSessionClient: bad bind address " + c.config.bindAddress);
        return false;
    }
    asio::error_code ec;
    // Port 0 lets the system pick a free port, so several clients can search from one machine.
    const asio::ip::udp::endpoint endpoint(address, 0);
    c.searchSocket.open(endpoint.protocol(), ec);
    if (!ec)
        c.searchSocket.set_option(asio::socket_base::broadcast(true), ec);
    if (!ec)
        c.searchSocket.bind(endpoint, ec);
    if (ec) {
        ReportError("TSessionClient: cannot open the search socket: " + ec.message());
        c.searchSocket.close(ec);
        return false;
    }
    // Both are armed before the thread exists, so the I/O thread's own state is not touched from
    // two threads at once.
    c.ReceiveAnswers();
    c.ArmTicker();
    try {
        c.thread = std::thread([&c] { c.Run(); });
    } catch (const std::exception& e) {
        ReportError2("TSessionClient::Init: no I/O thread: ", e.what());
        return false;
    }
    std::lock_guard lock(c.queueMutex);
    c.running = true;
    return true;
}

std::uint32_t TSessionClient::EnumHosts(const TEnumRequest& request)
{
    const std::uint32_t handle = m_Impl->NewHandle();
    if (handle == 0)
        return 0;
    TCommand command;
    command.kind = TCommand::TKind::Enum;
    command.handle = handle;
    command.search = std::make_unique<TEnumRequest>(request);
    // A handle means the request was queued, not that it succeeded; the outcome comes through the
    // handler. 0 means that no notice will follow.
    return m_Impl->Post(std::move(command)) ? handle : 0;
}

std::uint32_t TSessionClient::Connect(const TConnectRequest& request)
{
    const std::uint32_t handle = m_Impl->NewHandle();
    if (handle == 0)
        return 0;
    TCommand command;
    command.kind = TCommand::TKind::Connect;
    command.handle = handle;
    command.connect = std::make_unique<TConnectRequest>(request);
    return m_Impl->Post(std::move(command)) ? handle : 0;
}

// True says only that the cancel was queued. The search or connect may complete before it is
// carried out, and the cancel then has no effect.
bool TSessionClient::Cancel(std::uint32_t handle)
{
    if (handle == 0)
        return false;
    TCommand command;
    command.kind = TCommand::TKind::Cancel;
    command.handle = handle;
    return m_Impl->Post(std::move(command));
}

// Takes 1 to SESSION_MAX_MESSAGE bytes while connected. The bytes are copied into the queue before
// it returns, so the caller may reuse its buffer; true does not promise delivery.
bool TSessionClient::Send(std::span<const std::uint8_t> data)
{
    if (data.empty() || data.size() > SESSION_MAX_MESSAGE || !m_Impl->connected.load(std::memory_order_acquire))
        return false;
    TCommand command;
    command.kind = TCommand::TKind::Send;
    return m_Impl->Post(std::move(command), data);
}

std::uint32_t TSessionClient::EnumRetryMs() const
{
    return m_Impl->config.enumRetryMs;
}

bool TSessionClient::IsConnected() const
{
    return m_Impl->connected.load(std::memory_order_acquire);
}

std::uint32_t TSessionClient::PlayerId() const
{
    return m_Impl->playerId.load(std::memory_order_acquire);
}

// Silences the notices first, then queues the close and waits for the thread. It may be called
// again: the second Post is refused, and without a joinable thread nothing is left to do. The
// caller must hold no lock that a running notice needs, or the join would never return.
void TSessionClient::Close()
{
    Impl& c = *m_Impl;
    c.quiet.store(true, std::memory_order_release);
    TCommand command;
    command.kind = TCommand::TKind::Close;
    c.Post(std::move(command));
    if (!c.thread.joinable())
        return;
    if (c.thread.get_id() == std::this_thread::get_id()) {
        // The thread cannot wait for itself; the owner's destructor, on its own thread, finishes.
        ReportError("TSessionClient::Close called from the client's own notice");
        return;
    }
    c.thread.join();
    // With the thread joined, its own state may be touched from here without a lock.
    c.searches.clear();
    c.link.reset();
}
