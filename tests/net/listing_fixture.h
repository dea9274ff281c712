#pragma once
// Shared pieces of the game-listing tests: every test points the listing at loopback with ports
// the system chose, on a clock the test moves, in a game folder of its own. Waits on sockets are
// bounded and guard against a hang only; schedules are driven by the test's clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "core/game_folder_fixture.h"
#include "master.h"
#include "net/listing/listing_config.h"
#include "net/listing/listing_socket.h"

namespace listingtest {

// The clock the listing reads in these tests; atomic because a test may drive a reporter on a
// thread of its own.
inline std::atomic<std::uint32_t> g_Now{1000};
inline std::uint32_t FakeTick()
{
    return g_Now.load();
}

// Generous guard against a hang; a passing test never comes near it.
constexpr std::chrono::seconds kGuard{20};

inline std::uint32_t Loopback()
{
    return MakeAddress(127, 0, 0, 1);
}

// A UDP socket of the test: a fake master's heartbeat port or a fake game server.
class TUdpPeer {
public:
    // Loopback only, or every interface (a game server that hears the local network's broadcasts).
    explicit TUdpPeer(bool anyInterface = false)
    {
        m_Socket = UdpSocket();
        EXPECT_TRUE(BindSocket(m_Socket, {anyInterface ? 0u : Loopback(), 0}));
        ListingAddr local;
        EXPECT_TRUE(SocketLocalAddr(m_Socket, local));
        m_Port = local.port;
    }
    ~TUdpPeer() { CloseSocket(m_Socket); }
    TUdpPeer(const TUdpPeer&) = delete;
    TUdpPeer& operator=(const TUdpPeer&) = delete;

    std::uint16_t Port() const { return m_Port; }
    ListingAddr Address() const { return {Loopback(), m_Port}; }
    ListingSocket Socket() const { return m_Socket; }

    // The next datagram, waiting at most waitMs; none when nothing came.
    std::optional<std::string> Receive(std::uint32_t waitMs, ListingAddr* from = nullptr)
    {
        if (WaitReadable(m_Socket, waitMs) != 1)
            return std::nullopt;
        char buffer[2048];
        ListingAddr sender;
        const int n = ReceiveFrom(m_Socket, buffer, sizeof buffer, sender);
        if (n < 0)
            return std::nullopt;
        if (from)
            *from = sender;
        return std::string(buffer, static_cast<std::size_t>(n));
    }
    void Send(const std::string& text, ListingAddr to)
    {
        SendTo(m_Socket, text.data(), static_cast<int>(text.size()), to);
    }

private:
    ListingSocket m_Socket = kInvalidSocket;
    std::uint16_t m_Port = 0;
};

// Datagrams that reached the peer before a mark the test sends itself, with their senders: what
// the code under test sent up to now, without waiting for a time to pass.
inline std::vector<std::pair<std::string, ListingAddr>> DrainWithSenders(TUdpPeer& peer)
{
    TUdpPeer marker;
    const std::string mark = "\\test-mark\\" + std::to_string(marker.Port());
    marker.Send(mark, peer.Address());
    std::vector<std::pair<std::string, ListingAddr>> got;
    const auto until = std::chrono::steady_clock::now() + kGuard;
    while (std::chrono::steady_clock::now() < until) {
        ListingAddr from;
        auto d = peer.Receive(1000, &from);
        if (d && *d == mark)
            return got;
        if (d)
            got.emplace_back(*d, from);
    }
    ADD_FAILURE() << "the mark never arrived";
    return got;
}

inline std::vector<std::string> Drain(TUdpPeer& peer)
{
    std::vector<std::string> texts;
    for (auto& [text, from] : DrainWithSenders(peer))
        texts.push_back(text);
    return texts;
}

// The project's master on a thread of its own, on loopback with ports the system chose.
class TMasterThread {
public:
    explicit TMasterThread(TMasterOptions options = {}, const std::vector<std::pair<std::string, ListingAddr>>& fixed = {})
    {
        options.address = "127.0.0.1";
        options.heartbeatPort = 0;
        options.listPort = 0;
        m_Open = m_Master.Open(options);
        EXPECT_TRUE(m_Open);
        for (const auto& [game, address] : fixed)
            m_Master.AddServer(game, address);
        if (m_Open)
            m_Thread = std::thread([this] { m_Master.Run(m_Stop); });
    }
    ~TMasterThread()
    {
        m_Stop = true;
        if (m_Thread.joinable())
            m_Thread.join();
    }
    std::uint16_t HeartbeatPort() const { return m_Master.HeartbeatPort(); }
    std::uint16_t ListPort() const { return m_Master.ListPort(); }
    const TGameListMaster& Master() const { return m_Master; }

private:
    TGameListMaster m_Master;
    bool m_Open = false;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

// Polls until done() holds, running step each turn; false when the guard ran out.
template <class Step, class Done>
bool PollUntil(Step step, Done done)
{
    const auto until = std::chrono::steady_clock::now() + kGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace listingtest

// A private game folder, the listing pointed at loopback, and the test's clock.
class ListingTest : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ResetListingConfig();
        TListingConfig& c = ListingConfig();
        c.masterName = "127.0.0.1";
        c.lanBroadcastAddress = "127.255.255.255";
        c.reporterBasePort = 0;
        // Guards against a hang only: a loaded machine must never make a test's master late.
        c.masterConnectTimeoutMs = 20000;
        c.masterReceiveTimeoutMs = 20000;
        c.stepSleepMs = 1;
        listingtest::g_Now = 1000;
        c.tickCount = listingtest::FakeTick;
    }
    void TearDown() override
    {
        ResetListingConfig();
        GameFolderTest::TearDown();
    }
};
