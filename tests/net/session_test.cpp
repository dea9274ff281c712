// The session layer on loopback: a host and several clients in one process, the order and the
// boundaries of messages, sends made under the lock a notice takes, the send-away data behind
// everything sent before, closing while busy, dead peers, connects that are refused, cancelled or
// late, and the never-reused player ids.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>

#include "core/error_log.h"
#include "net/session/session_client.h"
#include "net/session/session_server.h"
#include "net/session/session_wire.h"
#include "net/session_fixture.h"
#include "platform/bytes.h"

namespace session_test {

using namespace sessiontest;

namespace {

const TSessionGuid kApp = Guid(1);

THostRequest Request(const std::u16string& name = u"Coast")
{
    THostRequest r;
    r.application = kApp;
    r.port = 0;
    r.answerBroadcast = false;
    r.desc.sessionName = name;
    r.desc.maxPlayers = 8;
    return r;
}

TConnectRequest ConnectTo(const TSessionServer& server, const std::u16string& name)
{
    TConnectRequest r;
    r.application = kApp;
    r.address = "127.0.0.1";
    r.port = server.Port();
    r.playerName = name;
    return r;
}

// A client with its recorder, connected (or failing the test) on construction.
struct TPlayer {
    TPlayer(const TSessionServer& server, const std::u16string& name, const TSessionConfig& config = LoopbackConfig())
        : client(events, config)
    {
        EXPECT_TRUE(client.Init());
        handle = client.Connect(ConnectTo(server, name));
        EXPECT_NE(handle, 0u);
        TAsyncResult result = TAsyncResult::Busy;
        EXPECT_TRUE(events.WaitConnect(handle, result));
        EXPECT_EQ(result, TAsyncResult::Ok);
    }
    TClientEvents events;
    TSessionClient client;
    std::uint32_t handle = 0;
};

std::vector<std::uint8_t> Numbered(std::uint32_t n)
{
    // Sizes vary so that boundaries are tested as well as the order.
    std::vector<std::uint8_t> m(4 + n % 13, static_cast<std::uint8_t>(n * 7));
    plat::WriteU32LE(m.data(), n);
    return m;
}

bool IsNumbered(std::span<const std::uint8_t> m, std::uint32_t n)
{
    if (m.size() != 4 + n % 13 || plat::ReadU32LE(m.data()) != n)
        return false;
    return std::all_of(m.begin() + 4, m.end(), [n](std::uint8_t b) { return b == static_cast<std::uint8_t>(n * 7); });
}

// A client on a socket of its own, made before it connects: it speaks the frames itself and
// never closes until the test ends.
struct TRawPeer {
    TRawPeer()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval limit{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~TRawPeer()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool Greet(std::uint16_t port, const std::u16string& name)
    {
        std::vector<std::uint8_t> hello;
        WriteHello(THello{kApp, {}, name}, hello);
        return GreetWith(port, hello);
    }
    // Connects and sends a greeting of these bytes.
    bool GreetWith(std::uint16_t port, std::span<const std::uint8_t> hello)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            return false;
        std::vector<std::uint8_t> frame;
        AppendFrame(frame, TFrameKind::Hello, hello);
        return ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    }
    // The kind of the next frame; false when the connection ends or the receive limit passes.
    bool NextKind(TFrameKind& kind)
    {
        TFrame frame;
        for (int reads = 0; reads < 1000; ++reads) {
            if (reader.Next(frame) == TFrameReader::TResult::Frame) {
                kind = frame.kind;
                return true;
            }
            std::uint8_t buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            reader.Feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
        }
        return false;
    }
    int fd = -1;
    TFrameReader reader;
};

// A descriptor limit that leaves none to open: every number up to the highest in use is taken
// (the holes by fillers, closed by the caller), and the limit is one above it. A descriptor
// closed then is the only one there is to open again.
rlim_t NoDescriptorsLeft(std::vector<int>& fillers)
{
    int highest = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.')
                highest = std::max(highest, std::atoi(e->d_name));
        ::closedir(dir);
    }
    // A new descriptor takes the lowest free number: once one lands above the highest, every
    // number below it is taken.
    for (int guard = 0; guard <= highest + 1; ++guard) {
        const int filler = ::dup(2);
        if (filler < 0)
            break;
        if (filler > highest) {
            ::close(filler);
            return static_cast<rlim_t>(filler);
        }
        fillers.push_back(filler);
    }
    return static_cast<rlim_t>(highest + 1);
}

} // namespace

TEST(SessionTest, ClientsJoinWithTheirNamesAndIdsAboveEightNeverReused)
{
    TServerEvents host;
    TSessionServer server(host, LoopbackConfig());
    // The newcomer hears from the host inside the admission notice, as the game's host does.
    host.onCreate = [&](std::uint32_t id) {
        std::u16string name;
        EXPECT_TRUE(server.GetClientInfo(id, name));
        std::vector<std::uint8_t> hello(name.size(), 0);
        std::transform(name.begin(), name.end(), hello.begin(), [](char16_t c) { return static_cast<std::uint8_t>(c); });
        server.SendTo(id, hello);
    };
    ASSERT_TRUE(server.Host(Request()));
    ASSERT_NE(server.Port(), 0);

    auto a = std::make_unique<TPlayer>(server, u"Anna");
    auto b = std::make_unique<TPlayer>(server, u"Boris");
    auto c = std::make_unique<TPlayer>(server, u"Clara");
    ASSERT_TRUE(WaitFor([&] { return host.Created() == 3; }));
    std::map<std::u16string, std::uint32_t> ids;
    for (std::uint32_t id : host.created) {
        std::u16string name;
        std::string address;
        ASSERT_TRUE(server.GetClientInfo(id, name));
        ASSERT_TRUE(server.GetClientAddress(id, address));
        EXPECT_EQ(address, "127.0.0.1");
        EXPECT_GT(id, 8u);
        ids[name] = id;
    }
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(a->client.PlayerId(), ids[u"Anna"]);
    EXPECT_EQ(c->client.PlayerId(), ids[u"Clara"]);

    // Each client heard its own name, and only after its connect completed.
    for (TPlayer* p : {a.get(), b.get(), c.get()}) {
        ASSERT_TRUE(WaitFor([&] { return p->events.Count(TClientEvents::TKind::Receive) == 1; }));
        const auto events = p->events.Events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, TClientEvents::TKind::ConnectComplete);
        EXPECT_EQ(events[1].kind, TClientEvents::TKind::Receive);
    }
    EXPECT_EQ(a->events.Events()[1].data, Bytes({'A', 'n', 'n', 'a'}));

    // 0 reaches every player, an id only its own.
    ASSERT_TRUE(server.SendTo(0, Bytes({1, 2, 3})));
    ASSERT_TRUE(server.SendTo(ids[u"Boris"], Bytes({9})));
    ASSERT_TRUE(server.SendTo(0, Bytes({4})));
    for (TPlayer* p : {a.get(), b.get(), c.get()}) {
        const std::size_t want = p == b.get() ? 4 : 3;
        ASSERT_TRUE(WaitFor([&] { return p->events.Count(TClientEvents::TKind::Receive) == want; }));
        const auto events = p->events.Events();
        EXPECT_EQ(events[2].data, Bytes({1, 2, 3}));
        EXPECT_EQ(events.back().data, Bytes({4}));
    }
    EXPECT_EQ(b->events.Events()[3].data, Bytes({9}));

    // Messages of the clients reach the host with their senders.
    ASSERT_TRUE(c->client.Send(Bytes({7, 7})));
    ASSERT_TRUE(WaitFor([&] { return host.ReceivedFrom(ids[u"Clara"]) == 1; }));

    // A client that closes leaves normally; a newcomer gets a new id.
    const std::uint32_t boris = ids[u"Boris"];
    b.reset();
    ASSERT_TRUE(WaitFor([&] { return host.Destroyed() == 1; }));
    EXPECT_EQ(host.destroyed[0], std::make_pair(boris, TDestroyReason::Normal));
    std::u16string gone;
    EXPECT_FALSE(server.GetClientInfo(boris, gone));
    auto d = std::make_unique<TPlayer>(server, u"Boris");
    ASSERT_TRUE(WaitFor([&] { return host.Created() == 4; }));
    const std::set<std::uint32_t> distinct(host.created.begin(), host.created.end());
    EXPECT_EQ(distinct.size(), 4u);
    EXPECT_GT(d->client.PlayerId(), 8u);

    server.Close();
    host.closed = true;
    EXPECT_EQ(host.late, 0);
    EXPECT_EQ(host.overlapping, 0);
    EXPECT_EQ(host.otherThread, 0);
}

TEST(SessionTest, ABurstOfAHundredThousandMessagesKeepsItsOrderAndBoundariesBothWays)
{
    constexpr std::uint32_t kCount = 100000;
    // The counters outlive the client and the server whose notices count into them.
    std::atomic<std::uint32_t> atHost{0};
    std::atomic<int> hostFaults{0};
    std::atomic<std::uint32_t> atClient{0};
    std::atomic<int> clientFaults{0};
    TServerEvents host;
    TSessionServer server(host, LoopbackConfig());
    host.onReceive = [&](std::uint32_t, std::span<const std::uint8_t> m) {
        if (!IsNumbered(m, atHost.load()))
            ++hostFaults;
        ++atHost;
    };
    ASSERT_TRUE(server.Host(Request()));
    TPlayer p(server, u"Anna");
    p.events.onReceive = [&](std::span<const std::uint8_t> m) {
        if (!IsNumbered(m, atClient.load()))
            ++clientFaults;
        ++atClient;
    };
    ASSERT_TRUE(WaitFor([&] { return host.Created() == 1; }));
    const std::uint32_t id = host.created[0];

    std::thread toClient([&] {
        for (std::uint32_t n = 0; n < kCount; ++n)
            server.SendTo(id, Numbered(n));
    });
    for (std::uint32_t n = 0; n < kCount; ++n)
        ASSERT_TRUE(p.client.Send(Numbered(n)));
    toClient.join();
    ASSERT_TRUE(WaitFor([&] { return atHost == kCount && atClient == kCount; }))
        << atHost << " at the host, " << atClient << " at the client";
    EXPECT_EQ(hostFaults, 0);
    EXPECT_EQ(clientFaults, 0);
}

TEST(SessionTest, ASendUnderTheLockTheNoticesTakeNeverDeadlocks)
{
    // The game's host: its clock thread sends under the lock that its message handler takes.
    std::mutex gameLock;
    std::atomic<int> echoed{0};
    std::atomic<int> heard{0};
    TServerEvents host;
    TSessionServer server(host, LoopbackConfig());
    host.onReceive = [&](std::uint32_t id, std::span<const std::uint8_t> m) {
        std::lock_guard lock(gameLock);
        server.SendTo(id, m);
        ++echoed;
    };
    ASSERT_TRUE(server.Host(Request()));
    TPlayer p(server, u"Anna");
    p.events.onReceive = [&](std::span<const std::uint8_t>) { ++heard; };
    ASSERT_TRUE(WaitFor([&] { return host.Created() == 1; }));

    std::atomic<bool> stop{false};
    std::thread clock([&] {
        while (!stop) {
            std::lock_guard lock(gameLock);
            server.SendTo(0, Bytes({1}));
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(p.client.Send(Bytes({2})));
    const bool done = WaitFor([&] { return echoed == 2000; });
    stop = true;
    clock.join();
    ASSERT_TRUE(done) << "the handler stalled behind the sending thread";
    ASSERT_TRUE(WaitFor([&] { return heard >= 2000; }));
}

TEST(SessionTest, TheSendAwayDataArrivesAfterEveryEarlierMessage)
{
    TServerEvents host;
    TSessionServer server(host, LoopbackConfig());
    ASSERT_TRUE(server.Host(Request()));
    TPlayer p(server, u"Anna");
    TPlayer other(server, u"Boris");
    ASSERT_TRUE(WaitFor([&] { return host.Created() == 2; }));
    const std::uint32_t id = p.client.PlayerId();

    for (std::uint32_t n = 0; n < 1000; ++n)
        ASSERT_TRUE(server.SendTo(id, Numbered(n)));
    std::vector<std::uint8_t> handOver(20);
    for (std::size_t i = 0; i < handOver.size(); ++i)
        handOver[i] = static_cast<std::uint8_t>(9 + i);
    ASSERT_TRUE(server.DestroyClient(id, handOver));
    ASSERT_TRUE(WaitFor([&] { return p.events.Count(TClientEvents::TKind::Terminate) == 1; }));
    const auto events = p.events.Events();
    ASSERT_EQ(events.size(), 1002u);
    for (std::uint32_t n = 0; n < 1000; ++n)
        ASSERT_TRUE(IsNumbered(events[1 + n].data, n)) << n;
    EXPECT_EQ(events.back().reason, TTerminateReason::HostEnded);
    EXPECT_EQ(events.back().data, handOver);
    EXPECT_FALSE(p.client.IsConnected());
    EXPECT_FALSE(p.client.Send(Bytes({1}))) << "no session is open any more";

    ASSERT_TRUE(WaitFor([&] { return host.Destroyed() == 1; }));
    EXPECT_EQ(host.destroyed[0], std::make_pair(id, TDestroyReason::HostDestroyed));
    // The player is gone for the host at once: 0 no longer reaches it.
    ASSERT_TRUE(server.SendTo(0, Bytes({5})));
    ASSERT_TRUE(WaitFor([&] { return other.events.Count(TClientEvents::TKind::Receive) == 1; }));
    EXPECT_EQ(p.events.Events().size(), 1002u);
}

TEST(SessionTest, TheHostsCloseSendsWhatWasQueuedThenEndsEveryClient)
{
    TServerEvents host;
    auto server = std::make_unique<TSessionServer>(host, LoopbackConfig());
    ASSERT_TRUE(server->Host(Request()));
    TPlayer a(*server, u"Anna");
    TPlayer b(*server, u"Boris");
    ASSERT_TRUE(WaitFor([&] { return host.Created() == 2; }));
    for (std::uint32_t n = 0; n < 500; ++n)
        ASSERT_TRUE(server->SendTo(0, Numbered(n)));
    server->Close();
    host.closed = true;
    EXPECT_FALSE(server->SendTo(0, Bytes({1}))) << "nothing is queued after Close";
    for (TPlayer* p : {&a, &b}) {
        ASSERT_TRUE(WaitFor([&] { return p->events.Count(TClientEvents::TKind::Terminate) == 1; }));
        const auto events = p->events.Events();
        ASSERT_EQ(events.size(), 502u);
        EXPECT_TRUE(IsNumbered(events[500].data, 499));
        EXPECT_EQ(events.back().reason, TTerminateReason::HostEnded);
        EXPECT_TRUE(events.back().data.empty());
    }
    server.reset();
    EXPECT_EQ(host.late, 0);
    EXPECT_EQ(host.Destroyed(), 0u) << "a closing host sends its players no notices";
}

TEST(SessionTest, ClosingWhileBusyReturnsAndNoNoticeFollows)
{
    std::atomic<int> heard{0};
    TServerEvents host;
    auto server = std::make_unique<TSessionServer>(host, LoopbackConfig());
    // Every message is answered twice, so both directions stay full while the host closes.
    host.onReceive = [&](std::uint32_t id, std::span<const std::uint8_t> m) {
        server->SendTo(id, m);
        server->SendTo(0, m);
    };
    ASSERT_TRUE(server->Host(Request()));
    std::vector<std::unique_ptr<TPlayer>> players;
    for (const char16_t* name : {u"Anna", u"Boris", u"Clara"})
        players.push_back(std::make_unique<TPlayer>(*server, name));
    for (auto& p : players)
        p->events.onReceive = [&](std::span<const std::uint8_t>) { ++heard; };
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (auto& p : players)
        senders.emplace_back([&stop, client = &p->client] {
            for (std::uint32_t n = 0; !stop; ++n)
                if (!client->Send(Numbered(n)))
                    std::this_thread::yield();
        });
    ASSERT_TRUE(WaitFor([&] { return heard > 3000; }));
    server->Close();
    host.closed = true;
    // One client leaves while its own traffic still flows.
    players[0]->client.Close();
    players[0]->events.closed = true;
    for (std::size_t i = 1; i < players.size(); ++i)
        ASSERT_TRUE(WaitFor([&] { return players[i]->events.Count(TClientEvents::TKind::Terminate) == 1; }));
    stop = true;
    for (auto& t : senders)
        t.join();
    EXPECT_EQ(host.late, 0);
    EXPECT_EQ(players[0]->events.late, 0);
    for (auto& p : players) {
        EXPECT_EQ(p->events.overlapping, 0);
        EXPECT_EQ(p->events.otherThread, 0);
    }
}

TEST(SessionTest, ADeadPeerIsNoticedByBothSidesWithinTheConfiguredTime)
{
    // Neither side sends keep-alives within the test, so each hears nothing from the other.
    TSessionConfig config = LoopbackConfig();
    config.keepAliveMs = 3600000;
    config.timeoutMs = 300;
    TServerEvents host;
    TSessionServer server(host, config);
    ASSERT_TRUE(server.Host(Request()));
    const auto start = std::chrono::steady_clock::now();
    TPlayer p(server, u"Anna", config);
    ASSERT_TRUE(WaitFor([&] { return host.Destroyed() == 1; }));
    const auto hostNoticed = std::chrono::steady_clock::now();
    EXPECT_EQ(host.destroyed[0].second, TDestroyReason::ConnectionLost);
    ASSERT_TRUE(WaitFor([&] { return p.events.Count(TClientEvents::TKind::Terminate) == 1; }));
    const auto events = p.events.Events();
    EXPECT_EQ(events.back().reason, TTerminateReason::ConnectionLost);
    EXPECT_TRUE(events.back().data.empty());
    EXPECT_GE(hostNoticed - start, std::chrono::milliseconds(config.timeoutMs));
    EXPECT_GE(events.back().at - start, std::chrono::milliseconds(config.timeoutMs));
}

TEST(SessionTest, AConnectToAnotherApplicationOrInstanceIsRefused)
{
    TServerEvents host;
    TSessionServer server(host, LoopbackConfig());
    ASSERT_TRUE(server.Host(Request()));
    TClientEvents events;
    TSessionClient client(events, LoopbackConfig());
    ASSERT_TRUE(client.Init());

    struct TCase {
        TSessionGuid application;
        TSessionGuid instance;
        TAsyncResult result;
    };
    const TCase cases[] = {
        {Guid(2), TSessionGuid{}, TAsyncResult::Refused},
        {kApp, Guid(3), TAsyncResult::Refused},
        {kApp, server.Instance(), TAsyncResult::Ok},
    };
    for (const TCase& c : cases) {
        TConnectRequest request = ConnectTo(server, u"Anna");
        request.application = c.application;
        request.instance = c.instance;
        const std::uint32_t handle = client.Connect(request);
        TAsyncResult result = TAsyncResult::Busy;
        ASSERT_TRUE(events.WaitConnect(handle, result));
        EXPECT_EQ(result, c.result);
    }
    EXPECT_TRUE(client.IsConnected());
    // A second connect while the session is open.
    const std::uint32_t again = client.Connect(ConnectTo(server, u"Anna"));
    TAsyncResult result = TAsyncResult::Ok;
    ASSERT_TRUE(events.WaitConnect(again, result));
    EXPECT_EQ(result, TAsyncResult::Busy);
    ASSERT_TRUE(WaitFor([&] { return host.Created() == 1; }));
    EXPECT_EQ(host.created[0], client.PlayerId()) << "refused clients never became players";
}

TEST(SessionTest, AHostRefusesPlayersBeyondItsBound)
{
    TSessionConfig config = LoopbackConfig();
    config.maxConnections = 2;
    TServerEvents host;
    TSessionServer server(host, config);
    ASSERT_TRUE(server.Host(Request()));
    TPlayer a(server, u"Anna");
    TPlayer b(server, u"Boris");
    TClientEvents events;
    TSessionClient client(events, config);
    ASSERT_TRUE(client.Init());
    const std::uint32_t handle = client.Connect(ConnectTo(server, u"Clara"));
    TAsyncResult result = TAsyncResult::Ok;
    ASSERT_TRUE(events.WaitConnect(handle, result));
    EXPECT_EQ(result, TAsyncResult::Refused);
    // A place that comes free is taken again.
    a.client.Close();
    ASSERT_TRUE(WaitFor([&] { return host.Destroyed() == 1; }));
    const std::uint32_t again = client.Connect(ConnectTo(server, u"Clara"));
    ASSERT_TRUE(events.WaitConnect(again, result));
    EXPECT_EQ(result, TAsyncResult::Ok);
}

// Out of descriptors, the host gives back those of links that only linger after being sent away,
// and takes the waiting connection; it goes on accepting once descriptors are there again.
TEST(SessionTest, AHostOutOfDescriptorsFreesLingeringLinksAndAcceptsAgain)
{
    TSessionConfig config = LoopbackConfig();
    // Long enough that only the host's own choice ends the lingering link within the test.
    config.lingerMs = 600000;
    config.keepAliveMs = 600000;
    TServerEvents host;
    TSessionServer server(host, config);
    ASSERT_TRUE(server.Host(Request()));
    TRawPeer goner;
    ASSERT_TRUE(goner.Greet(server.Port(), u"Goner"));
    ASSERT_TRUE(WaitFor([&] { return host.Created() == 1; }));
    // Sent away, it never closes: its link lingers, holding a descriptor.
    ASSERT_TRUE(server.DestroyClient(host.created[0], Bytes({7})));
    ASSERT_TRUE(WaitFor([&] { return host.Destroyed() == 1; }));
    TFrameKind kind = TFrameKind::Data;
    ASSERT_TRUE(goner.NextKind(kind));
    EXPECT_EQ(kind, TFrameKind::Welcome);
    ASSERT_TRUE(goner.NextKind(kind));
    EXPECT_EQ(kind, TFrameKind::Terminate);

    TRawPeer guest;
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    std::vector<int> fillers;
    rlimit none = before;
    none.rlim_cur = NoDescriptorsLeft(fillers);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const bool greeted = guest.Greet(server.Port(), u"Guest");
    const bool welcomed = greeted && guest.NextKind(kind) && kind == TFrameKind::Welcome;
    ::setrlimit(RLIMIT_NOFILE, &before);
    for (int filler : fillers)
        ::close(filler);
    EXPECT_TRUE(greeted);
    EXPECT_TRUE(welcomed);
    EXPECT_TRUE(WaitFor([&] { return host.Created() == 2; }));
    // And with descriptors to spare, the next one is taken as always.
    // The host welcomes a player before it tells its own handler, so the count is waited for.
    TPlayer anna(server, u"Anna", config);
    EXPECT_TRUE(WaitFor([&] { return host.Created() == 3; }));
}

TEST(SessionTest, AConnectWhereNothingListensIsUnreachable)
{
    std::uint16_t port = 0;
    {
        TServerEvents host;
        TSessionServer server(host, LoopbackConfig());
        ASSERT_TRUE(server.Host(Request()));
        port = server.Port();
    }
    TClientEvents events;
    TSessionClient client(events, LoopbackConfig());
    ASSERT_TRUE(client.Init());
    TConnectRequest request;
    request.application = kApp;
    request.address = "127.0.0.1";
    request.port = port;
    const std::uint32_t handle = client.Connect(request);
    TAsyncResult result = TAsyncResult::Ok;
    ASSERT_TRUE(events.WaitConnect(handle, result));
    EXPECT_EQ(result, TAsyncResult::Unreachable);
    EXPECT_FALSE(client.Send(Bytes({1})));
}

TEST(SessionTest, CancelAbortsAPendingConnectAndATimeOutEndsAStalledOne)
{
    // While the host's notice for the first player waits, the host greets nobody else.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    TServerEvents host;
    TSessionConfig config = LoopbackConfig();
    TSessionServer server(host, config);
    // Lets the host go on whatever happens below, before the server closes.
    struct TRelease {
        explicit TRelease(std::promise<void>& p)
            : promise(p)
        {
        }
        ~TRelease() { Set(); }
        void Set()
        {
            if (!done)
                promise.set_value();
            done = true;
        }
        std::promise<void>& promise;
        bool done = false;
    } releaser(release);
    host.onCreate = [&](std::uint32_t) {
        if (host.Created() == 0) {
            held = true;
            released.wait();
        }
    };
    ASSERT_TRUE(server.Host(Request()));
    TClientEvents first;
    TSessionClient firstClient(first, config);
    ASSERT_TRUE(firstClient.Init());
    firstClient.Connect(ConnectTo(server, u"Anna"));
    ASSERT_TRUE(WaitFor([&] { return held.load(); }));

    TClientEvents events;
    TSessionClient client(events, config);
    ASSERT_TRUE(client.Init());
    const std::uint32_t pending = client.Connect(ConnectTo(server, u"Boris"));
    ASSERT_TRUE(client.Cancel(pending));
    TAsyncResult result = TAsyncResult::Ok;
    ASSERT_TRUE(events.WaitConnect(pending, result));
    EXPECT_EQ(result, TAsyncResult::Cancelled);

    TSessionConfig impatient = config;
    impatient.connectTimeoutMs = 200;
    TClientEvents lateEvents;
    TSessionClient late(lateEvents, impatient);
    ASSERT_TRUE(late.Init());
    const std::uint32_t stalled = late.Connect(ConnectTo(server, u"Clara"));
    ASSERT_TRUE(lateEvents.WaitConnect(stalled, result));
    EXPECT_EQ(result, TAsyncResult::TimedOut);

    releaser.Set();
    // The cancelled client may try again, under a new handle.
    const std::uint32_t retry = client.Connect(ConnectTo(server, u"Boris"));
    EXPECT_NE(retry, pending);
    ASSERT_TRUE(events.WaitConnect(retry, result));
    EXPECT_EQ(result, TAsyncResult::Ok);
    EXPECT_EQ(events.Count(TClientEvents::TKind::ConnectComplete), 2u) << "one completion per connect";
}

TEST(SessionTest, CallsOutsideASessionAreRefused)
{
    TServerEvents host;
    TSessionServer server(host, LoopbackConfig());
    EXPECT_FALSE(server.SendTo(0, Bytes({1}))) << "not hosting yet";
    ASSERT_TRUE(server.Host(Request()));
    EXPECT_FALSE(server.Host(Request())) << "a second Host";
    EXPECT_FALSE(server.SendTo(0, {})) << "an empty message";
    EXPECT_FALSE(server.SendTo(0, std::vector<std::uint8_t>(SESSION_MAX_MESSAGE + 1))) << "a message too long";
    EXPECT_FALSE(server.DestroyClient(5, std::vector<std::uint8_t>(1025))) << "send-away data too long";

    TClientEvents events;
    TSessionClient client(events, LoopbackConfig());
    EXPECT_EQ(client.Connect(ConnectTo(server, u"Anna")), 0u) << "not started";
    ASSERT_TRUE(client.Init());
    EXPECT_FALSE(client.Send(Bytes({1}))) << "not connected";
    EXPECT_FALSE(client.Cancel(0));
    client.Close();
    EXPECT_EQ(client.EnumHosts(TEnumRequest{}), 0u) << "closed";
}

// A peer that connects again and again, each time greeting wrongly or vanishing without a word, is
// told of in the host's log once from its address; the count of the rest follows when the host
// closes.
TEST(SessionTest, APeerThatReconnectsAgainAndAgainGrowsTheHostsLogByABoundedAmount)
{
    const auto logSize = [] {
        std::error_code ec;
        const auto size = std::filesystem::file_size(g_ErrorLog.FileName(), ec);
        return ec ? std::uintmax_t{0} : size;
    };
    const auto logFrom = [](std::uintmax_t from) {
        std::ifstream in(g_ErrorLog.FileName(), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from));
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    TServerEvents host;
    TSessionServer server(host, LoopbackConfig());
    ASSERT_TRUE(server.Host(Request()));
    struct TCase {
        const char* what;
        const char* counted; // the count's line at the close
        bool malformed;      // greets with bytes that are no greeting; otherwise is admitted, then vanishes
    };
    const TCase cases[] = {
        {"a malformed greeting", "a malformed greeting from 127.0.0.1, times not told ", true},
        {"a player that vanishes", "a player lost from 127.0.0.1, times not told ", false},
    };
    constexpr std::size_t kReturns = 20;
    const auto before = logSize();
    std::size_t admitted = 0;
    for (std::size_t round = 0; round < kReturns; ++round) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.what);
            TRawPeer peer;
            TFrameKind kind = TFrameKind::Data;
            if (c.malformed) {
                const std::uint8_t junk[] = {1, 2, 3};
                ASSERT_TRUE(peer.GreetWith(server.Port(), junk));
                // The host ends the connection without a word.
                EXPECT_FALSE(peer.NextKind(kind));
                continue;
            }
            ASSERT_TRUE(peer.Greet(server.Port(), u"Rogue"));
            ++admitted;
            ASSERT_TRUE(peer.NextKind(kind));
            EXPECT_EQ(kind, TFrameKind::Welcome);
            ::close(peer.fd);
            peer.fd = -1;
            ASSERT_TRUE(WaitFor([&] { return host.Destroyed() == admitted; }));
        }
    }
    // A line a kind for all the connections together.
    const std::string told = logFrom(before);
    EXPECT_LT(told.size(), 600u) << told;
    const auto atClose = logSize();
    server.Close();
    const std::string counts = logFrom(atClose);
    EXPECT_LT(counts.size(), 400u) << counts;
    for (const TCase& c : cases)
        EXPECT_NE(counts.find(c.counted + std::to_string(kReturns - 1)), std::string::npos) << c.what << counts;
}

} // namespace session_test
