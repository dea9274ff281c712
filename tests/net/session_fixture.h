#pragma once
// Recording handlers and loopback settings for the session layer's tests and benchmarks. Every
// wait is bounded: a hang fails the test instead of holding the run.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include <unistd.h>

#include "net/session/session_client.h"
#include "net/session/session_server.h"

namespace sessiontest {

using namespace std::chrono_literals;

// Generous: only a hang should ever reach it.
constexpr auto kWaitLimit = 30s;

// Loopback only: the host listens on 127.0.0.1, broadcasts go to 127.255.255.255, and the
// discovery port is picked by the first host.
inline TSessionConfig LoopbackConfig()
{
    TSessionConfig c;
    c.bindAddress = "127.0.0.1";
    c.discoveryBindAddress = "127.255.255.255";
    c.broadcastAddress = "127.255.255.255";
    c.discoveryPort = 0;
    c.keepAliveMs = 200;
    c.timeoutMs = 20000;
    c.connectTimeoutMs = 20000;
    c.enumRetryMs = 30;
    c.lingerMs = 3000;
    return c;
}

// An application identifier of this process's own: test processes running side by side may come
// to share a discovery port, and hosts and searches of other applications never hear each other.
inline TSessionGuid Guid(std::uint8_t seed)
{
    TSessionGuid g{};
    for (std::size_t i = 0; i < g.size(); ++i)
        g[i] = static_cast<std::uint8_t>(seed * 17 + i);
    const auto pid = static_cast<std::uint32_t>(::getpid());
    for (std::size_t i = 0; i < 4; ++i)
        g[8 + i] = static_cast<std::uint8_t>(pid >> (8 * i));
    return g;
}

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = kWaitLimit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

inline std::vector<std::uint8_t> Bytes(std::initializer_list<std::uint8_t> list)
{
    return std::vector<std::uint8_t>(list);
}

// What every handler checks of its notices: they run one at a time, all on one thread that is
// never the test's, and none after Close returned.
struct TNoticeChecks {
    struct TScope {
        explicit TScope(TNoticeChecks& c)
            : checks(c)
        {
            if (checks.closed.load())
                ++checks.late;
            if (checks.inNotice.exchange(true))
                ++checks.overlapping;
            std::lock_guard lock(checks.threadMutex);
            if (checks.thread == std::thread::id())
                checks.thread = std::this_thread::get_id();
            else if (checks.thread != std::this_thread::get_id())
                ++checks.otherThread;
            if (std::this_thread::get_id() == checks.testThread)
                ++checks.otherThread;
        }
        ~TScope() { checks.inNotice = false; }
        TNoticeChecks& checks;
    };
    // Set by the test once Close returned: a notice afterwards counts as late.
    std::atomic<bool> closed{false};
    std::atomic<int> late{0};
    std::atomic<bool> inNotice{false};
    std::atomic<int> overlapping{0};
    std::atomic<int> otherThread{0};
    std::mutex threadMutex;
    std::thread::id thread;
    const std::thread::id testThread = std::this_thread::get_id();
};

// Records every notice of a server; hooks replace the recording of a kind of notice.
struct TServerEvents : TSessionServerHandler, TNoticeChecks {
    void OnCreatePlayer(std::uint32_t id) override
    {
        TScope scope(*this);
        if (onCreate)
            onCreate(id);
        std::lock_guard lock(mutex);
        created.push_back(id);
    }
    void OnDestroyPlayer(std::uint32_t id, TDestroyReason reason) override
    {
        TScope scope(*this);
        std::lock_guard lock(mutex);
        destroyed.emplace_back(id, reason);
    }
    void OnReceive(std::uint32_t id, std::span<const std::uint8_t> data) override
    {
        TScope scope(*this);
        if (onReceive) {
            onReceive(id, data);
            return;
        }
        std::lock_guard lock(mutex);
        received[id].emplace_back(data.begin(), data.end());
    }
    std::size_t Created()
    {
        std::lock_guard lock(mutex);
        return created.size();
    }
    std::size_t Destroyed()
    {
        std::lock_guard lock(mutex);
        return destroyed.size();
    }
    std::size_t ReceivedFrom(std::uint32_t id)
    {
        std::lock_guard lock(mutex);
        return received[id].size();
    }

    std::mutex mutex;
    std::vector<std::uint32_t> created;
    std::vector<std::pair<std::uint32_t, TDestroyReason>> destroyed;
    std::map<std::uint32_t, std::vector<std::vector<std::uint8_t>>> received;
    std::function<void(std::uint32_t)> onCreate;
    std::function<void(std::uint32_t, std::span<const std::uint8_t>)> onReceive;
};

// Records every notice of a client in arrival order.
struct TClientEvents : TSessionClientHandler, TNoticeChecks {
    enum class TKind { Answer, EnumComplete, ConnectComplete, Receive, Terminate };
    struct TEvent {
        TKind kind;
        std::uint32_t handle = 0;
        TAsyncResult result = TAsyncResult::Ok;
        TTerminateReason reason = TTerminateReason::ConnectionLost;
        std::vector<std::uint8_t> data;
        THostAnswer answer;
        std::chrono::steady_clock::time_point at;
    };

    void OnEnumAnswer(const THostAnswer& answer) override
    {
        Add(TEvent{TKind::Answer, answer.handle, TAsyncResult::Ok, {}, {}, answer, Now()});
    }
    void OnEnumComplete(std::uint32_t handle, TAsyncResult result) override
    {
        Add(TEvent{TKind::EnumComplete, handle, result, {}, {}, {}, Now()});
    }
    void OnConnectComplete(std::uint32_t handle, TAsyncResult result) override
    {
        Add(TEvent{TKind::ConnectComplete, handle, result, {}, {}, {}, Now()});
    }
    void OnReceive(std::span<const std::uint8_t> data) override
    {
        if (onReceive) {
            TScope scope(*this);
            onReceive(data);
            return;
        }
        Add(TEvent{TKind::Receive, 0, TAsyncResult::Ok, {}, {data.begin(), data.end()}, {}, Now()});
    }
    void OnTerminateSession(TTerminateReason reason, std::span<const std::uint8_t> data) override
    {
        Add(TEvent{TKind::Terminate, 0, TAsyncResult::Ok, reason, {data.begin(), data.end()}, {}, Now()});
    }
    void Add(TEvent event)
    {
        TScope scope(*this);
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    static std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }
    std::size_t Count(TKind kind)
    {
        std::lock_guard lock(mutex);
        std::size_t n = 0;
        for (const auto& e : events)
            n += e.kind == kind;
        return n;
    }
    std::vector<TEvent> Events()
    {
        std::lock_guard lock(mutex);
        return events;
    }
    // The result of the connect with this handle, once it completed.
    bool ConnectResult(std::uint32_t handle, TAsyncResult& result)
    {
        std::lock_guard lock(mutex);
        for (const auto& e : events)
            if (e.kind == TKind::ConnectComplete && e.handle == handle) {
                result = e.result;
                return true;
            }
        return false;
    }
    bool WaitConnect(std::uint32_t handle, TAsyncResult& result)
    {
        return WaitFor([&] { return ConnectResult(handle, result); });
    }

    std::mutex mutex;
    std::vector<TEvent> events;
    std::function<void(std::span<const std::uint8_t>)> onReceive;
};

} // namespace sessiontest
