// The session layer on loopback: messages per second of a burst of small messages from a client
// to its host, and the round trip of one small message echoed by the host; each beside the same
// work done with bare Asio (a length-prefixed echo on a blocking socket), its floor.
#include <benchmark/benchmark.h>

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "net/session/session_client.h"
#include "net/session/session_server.h"

namespace {

// Measures message throughput and round-trip time over loopback, once through the session classes
// and once through plain TCP sockets. TSessionPair and TBareEcho each set up both ends in their
// constructor and report success in ok, which the benchmarks test before timing. The receiving
// side keeps a running total, and the sender waits for it to reach what has been sent so far.
// Totals are never reset, so they must be compared with cumulative counts.
constexpr int kBurst = 10000;
constexpr std::size_t kMessageSize = 16;
// Limit on a single wait, so a lost message ends the benchmark with an error instead of hanging
// it.
constexpr auto kGuard = std::chrono::seconds(30);

TSessionConfig Loopback()
{
    TSessionConfig c;
    c.bindAddress = "127.0.0.1";
    c.discoveryBindAddress = "127.255.255.255";
    c.broadcastAddress = "127.255.255.255";
    c.discoveryPort = 0;
    return c;
}

// Counts what arrives and lets the benchmark wait for a count.
struct TCounter {
    void Add()
    {
        std::lock_guard lock(mutex);
        ++count;
        cond.notify_all();
    }
    // Returns at once if the count is already there, so arrivals before the call are not missed;
    // false means kGuard ran out first.
    bool WaitFor(std::uint64_t n)
    {
        std::unique_lock lock(mutex);
        return cond.wait_for(lock, kGuard, [&] { return count >= n; });
    }
    std::mutex mutex;
    std::condition_variable cond;
    std::uint64_t count = 0;
};

// Host side: counts joins and messages, and sends each message back to its sender when echo is
// set.
struct TEchoHost : TSessionServerHandler {
    void OnCreatePlayer(std::uint32_t) override { joined.Add(); }
    void OnDestroyPlayer(std::uint32_t, TDestroyReason) override {}
    void OnReceive(std::uint32_t id, std::span<const std::uint8_t> data) override
    {
        if (echo)
            server->SendTo(id, data);
        received.Add();
    }
    TSessionServer* server = nullptr;
    bool echo = false;
    TCounter joined;
    TCounter received;
};

struct TCountingClient : TSessionClientHandler {
    void OnEnumAnswer(const THostAnswer&) override {}
    void OnEnumComplete(std::uint32_t, TAsyncResult) override {}
    void OnConnectComplete(std::uint32_t, TAsyncResult r) override
    {
        // Stored before the count is raised: the counter's mutex then makes the result visible to
        // the thread that WaitFor wakes.
        result = r;
        connected.Add();
    }
    void OnReceive(std::span<const std::uint8_t>) override { received.Add(); }
    void OnTerminateSession(TTerminateReason, std::span<const std::uint8_t>) override {}
    TAsyncResult result = TAsyncResult::Busy;
    TCounter connected;
    TCounter received;
};

// A host and one connected client; false when the session could not be made.
struct TSessionPair {
    explicit TSessionPair(bool echo)
        : server(host, Loopback())
        , client(player, Loopback())
    {
        // The handler's fields are filled before Host starts the session, so no callback can find
        // server null.
        host.server = &server;
        host.echo = echo;
        THostRequest request;
        request.answerBroadcast = false;
        if (!server.Host(request) || !client.Init())
            return;
        TConnectRequest join;
        join.address = "127.0.0.1";
        // Read after Host has succeeded, when the server has its port.
        join.port = server.Port();
        join.playerName = u"Bench";
        client.Connect(join);
        // Waits for both ends, because the client's completion and the host's join callback are
        // separate events.
        ok = player.connected.WaitFor(1) && player.result == TAsyncResult::Ok && host.joined.WaitFor(1);
    }
    // The handlers are declared before the server and client that refer to them, so they are built
    // first and destroyed last.
    TEchoHost host;
    TCountingClient player;
    TSessionServer server;
    TSessionClient client;
    bool ok = false;
};

// Times a burst from the first Send until the host has counted it all, so delivery is included;
// the third iteration waits for a total of 30,000.
void BM_SessionMessages(benchmark::State& state)
{
    TSessionPair pair(false);
    if (!pair.ok) {
        state.SkipWithError("no session on loopback");
        return;
    }
    const std::vector<std::uint8_t> message(kMessageSize, 7);
    std::uint64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i)
            pair.client.Send(message);
        sent += kBurst;
        if (!pair.host.received.WaitFor(sent)) {
            state.SkipWithError("the host did not hear every message");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(sent));
}
// Real time, because the benchmark thread sleeps while it waits and its CPU time would miss that.
BENCHMARK(BM_SessionMessages)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps one message in flight: the next is sent only after the echo of the last has been counted.
void BM_SessionRoundTrip(benchmark::State& state)
{
    TSessionPair pair(true);
    if (!pair.ok) {
        state.SkipWithError("no session on loopback");
        return;
    }
    const std::vector<std::uint8_t> message(kMessageSize, 7);
    std::uint64_t sent = 0;
    for (auto _ : state) {
        pair.client.Send(message);
        if (!pair.player.received.WaitFor(++sent)) {
            state.SkipWithError("no echo");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(sent));
}
BENCHMARK(BM_SessionRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Bare Asio: a thread reads u32-length-prefixed frames and, when asked, writes each one back.
struct TBareEcho {
    // Port 0 lets the system choose a free port, which the client then reads from the acceptor.
    // The thread starts in the constructor's body, when all members, received included, are
    // initialised.
    explicit TBareEcho(bool echo)
        : acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
        , client(io)
    {
        thread = std::thread([this, echo] {
            asio::error_code ec;
            asio::ip::tcp::socket peer(io);
            acceptor.accept(peer, ec);
            if (ec)
                return;
            // Turns off Nagle's algorithm, which could hold small frames back and distort the
            // timing.
            peer.set_option(asio::ip::tcp::no_delay(true), ec);
            std::vector<std::uint8_t> frame;
            for (;;) {
                std::uint8_t head[4];
                // A closed connection or an error ends the thread here, which is how the
                // destructor stops it.
                if (asio::read(peer, asio::buffer(head), ec) != 4 || ec)
                    return;
                // The length is little-endian and excludes the header: bytes 16, 0, 0, 0 give a
                // body of 16.
                frame.resize(head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<std::size_t>(head[3]) << 24));
                if (asio::read(peer, asio::buffer(frame), ec) != frame.size() || ec)
                    return;
                if (echo) {
                    // Header and body go out in one gathered write, without being copied together
                    // first.
                    const std::array<asio::const_buffer, 2> out{asio::buffer(head), asio::buffer(frame)};
                    asio::write(peer, out, ec);
                }
                received.fetch_add(1, std::memory_order_release);
            }
        });
        asio::error_code ec;
        client.connect(acceptor.local_endpoint(), ec);
        client.set_option(asio::ip::tcp::no_delay(true), ec);
        ok = !ec;
    }
    // Closing the connected client ends the thread's blocking read; joining first would wait
    // forever.
    ~TBareEcho()
    {
        asio::error_code ec;
        client.close(ec);
        thread.join();
    }
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor;
    asio::ip::tcp::socket client;
    std::thread thread;
    std::atomic<std::uint64_t> received{0};
    bool ok = false;
};

// Builds 20 bytes, the 4-byte length and a body of 16, matching what the reader thread parses.
std::vector<std::uint8_t> BareFrame()
{
    std::vector<std::uint8_t> frame(4 + kMessageSize, 7);
    frame[0] = static_cast<std::uint8_t>(kMessageSize);
    frame[1] = frame[2] = frame[3] = 0;
    return frame;
}

void BM_AsioEchoMessages(benchmark::State& state)
{
    TBareEcho echo(false);
    if (!echo.ok) {
        state.SkipWithError("no loopback connection");
        return;
    }
    const std::vector<std::uint8_t> frame = BareFrame();
    std::uint64_t sent = 0;
    for (auto _ : state) {
        asio::error_code ec;
        for (int i = 0; i < kBurst; ++i)
            asio::write(echo.client, asio::buffer(frame), ec);
        sent += kBurst;
        const auto end = std::chrono::steady_clock::now() + kGuard;
        // Spins without sleeping until the reader has counted the burst; the acquire load pairs
        // with the reader's release increment.
        while (echo.received.load(std::memory_order_acquire) < sent)
            if (std::chrono::steady_clock::now() > end) {
                state.SkipWithError("the reader did not hear every frame");
                return;
            }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(sent));
}
BENCHMARK(BM_AsioEchoMessages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AsioEchoRoundTrip(benchmark::State& state)
{
    TBareEcho echo(true);
    if (!echo.ok) {
        state.SkipWithError("no loopback connection");
        return;
    }
    const std::vector<std::uint8_t> frame = BareFrame();
    std::vector<std::uint8_t> back(frame.size());
    for (auto _ : state) {
        asio::error_code ec;
        asio::write(echo.client, asio::buffer(frame), ec);
        // Reads the whole echoed frame, header included, so back has the size of the frame sent.
        if (asio::read(echo.client, asio::buffer(back), ec) != back.size() || ec) {
            state.SkipWithError("no echo");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AsioEchoRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
