#pragma once
// The player's side of a session: it searches for hosts (by address, or by broadcast on the local
// network), connects to one and exchanges messages with it. All of its notices run on its one I/O
// thread, one at a time, in arrival order, never on a caller's thread inside a call. Every call but
// Init and Close only queues its work and returns, so it may be made under a lock that the notices
// take.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "net/session/session.h"

class TSessionClientHandler {
public:
    virtual ~TSessionClientHandler() = default;
    // A host answered the search answer.handle.
    virtual void OnEnumAnswer(const THostAnswer& answer) = 0;
    // The search ended (cancelled, or its address could not be resolved); no answer carries its
    // handle afterwards.
    virtual void OnEnumComplete(std::uint32_t handle, TAsyncResult result) = 0;
    // The connect ended; with Ok the session is open and messages may arrive, never before.
    virtual void OnConnectComplete(std::uint32_t handle, TAsyncResult result) = 0;
    // One message of the host, whole; the bytes are valid during the call only.
    virtual void OnReceive(std::span<const std::uint8_t> data) = 0;
    // The open session ended; with HostEnded, data holds what the host sent away with (empty when
    // the host closed). Nothing arrives afterwards.
    virtual void OnTerminateSession(TTerminateReason reason, std::span<const std::uint8_t> data) = 0;
};

struct TEnumRequest {
    TSessionGuid application{};
    // Empty: a broadcast to the configured broadcast address and discovery port. Otherwise a host
    // name or numeric address, asked at port (0: SESSION_DEFAULT_PORT).
    std::string address;
    std::uint16_t port = 0;
};

struct TConnectRequest {
    TSessionGuid application{};
    // All zero: whatever instance answers at the address.
    TSessionGuid instance{};
    std::string address;
    std::uint16_t port = 0; // 0: SESSION_DEFAULT_PORT
    std::u16string playerName; // the host reads it with GetClientInfo
};

class TSessionClient {
public:
    explicit TSessionClient(TSessionClientHandler& handler, const TSessionConfig& config = {});
    // Closes first.
    ~TSessionClient();
    TSessionClient(const TSessionClient&) = delete;
    TSessionClient& operator=(const TSessionClient&) = delete;

    // Opens the search socket and starts the I/O thread; false (logged) on failure.
    bool Init();

    // Starts a search that asks again every retry interval until cancelled. The handle is never 0
    // and never reused; 0 when the client is not running.
    std::uint32_t EnumHosts(const TEnumRequest& request);
    // Starts a connect. A connect while another is under way or the session is open completes
    // with Busy. 0 when the client is not running.
    std::uint32_t Connect(const TConnectRequest& request);
    // Ends a search or a pending connect; its own completion follows with Cancelled. A finished
    // or unknown handle is left alone.
    bool Cancel(std::uint32_t handle);
    // One message to the host, queued behind everything queued before. False when no session is
    // open, or the message is empty or too long.
    bool Send(std::span<const std::uint8_t> data);

    // A search's default retry interval.
    std::uint32_t EnumRetryMs() const;
    bool IsConnected() const;
    // The id the host gave this player (0 while no session is open).
    std::uint32_t PlayerId() const;

    // Everything queued is sent, the host is told that this player leaves, searches and a pending
    // connect stop. Returns only when no notice runs or will run. Never call it from a notice of
    // this client, nor while holding a lock that a notice takes.
    void Close();

    struct Impl;

private:
    std::unique_ptr<Impl> m_Impl;
};
