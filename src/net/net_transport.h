#pragma once
// The connection the game's client and host speak through: the calls they make of the session
// layer, behind one small seam each, so that tests put a recording transport there and drive the
// notices by hand. The real ones forward to TSessionClient and TSessionServer; the game's client
// and host are their handlers.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "net/session/session.h"
#include "net/session/session_client.h"
#include "net/session/session_server.h"

// A millisecond tick that wraps at 2^32: the client's and the host's timings compare differences.
using TNetClock = std::function<std::uint32_t()>;
// The steady clock in milliseconds.
std::uint32_t NetTickMs();

class TNetClientTransport {
public:
    virtual ~TNetClientTransport() = default;
    virtual bool Init() = 0;
    virtual std::uint32_t EnumHosts(const TEnumRequest& request) = 0;
    virtual std::uint32_t Connect(const TConnectRequest& request) = 0;
    virtual bool Cancel(std::uint32_t handle) = 0;
    virtual bool Send(std::span<const std::uint8_t> data) = 0;
    virtual std::uint32_t EnumRetryMs() const = 0;
    // Returns only when no notice runs or will run; never called under a lock a notice takes.
    virtual void Close() = 0;
};

class TNetServerTransport {
public:
    virtual ~TNetServerTransport() = default;
    virtual bool Host(const THostRequest& request) = 0;
    virtual bool SendTo(std::uint32_t id, std::span<const std::uint8_t> data) = 0;
    virtual bool DestroyClient(std::uint32_t id, std::span<const std::uint8_t> data) = 0;
    virtual void SetApplicationDesc(const TSessionDesc& desc) = 0;
    virtual TSessionDesc GetApplicationDesc() const = 0;
    virtual bool GetClientInfo(std::uint32_t id, std::u16string& name) const = 0;
    virtual bool GetClientAddress(std::uint32_t id, std::string& address) const = 0;
    // The port the session listens on.
    virtual std::uint16_t Port() const = 0;
    // The instance the session's answers carry (zero for a transport that has none).
    virtual TSessionGuid Instance() const { return {}; }
    // Returns only when no notice runs or will run; never called under a lock a notice takes.
    virtual void Close() = 0;
};

// The session layer's client, its notices going to handler.
std::unique_ptr<TNetClientTransport> MakeSessionClientTransport(TSessionClientHandler& handler,
                                                                const TSessionConfig& config);
std::unique_ptr<TNetServerTransport> MakeSessionServerTransport(TSessionServerHandler& handler,
                                                                const TSessionConfig& config);
