/*
 * Forwards the game's transport interfaces to the session layer's client and server, and supplies
 * the millisecond clock. Each adapter owns its session object by value and adds no state or checks
 * of its own, so results, notices and threading are those of the wrapped object. Callers see only
 * the interfaces that the two factory functions return.
 */
#include "net/net_transport.h"

#include <chrono>

std::uint32_t NetTickMs()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Cutting to 32 bits makes the tick wrap after about 49.7 days. Unsigned differences survive
    // the wrap: from 4294967290 to 4 gives 10 ms, while a plain comparison of the two ticks would
    // get their order wrong.
    return static_cast<std::uint32_t>(ms.count());
}

namespace {

class TSessionClientTransport final : public TNetClientTransport {
public:
    TSessionClientTransport(TSessionClientHandler& handler, const TSessionConfig& config)
        : m_Client(handler, config)
    {
    }
    bool Init() override { return m_Client.Init(); }
    std::uint32_t EnumHosts(const TEnumRequest& request) override { return m_Client.EnumHosts(request); }
    std::uint32_t Connect(const TConnectRequest& request) override { return m_Client.Connect(request); }
    bool Cancel(std::uint32_t handle) override { return m_Client.Cancel(handle); }
    bool Send(std::span<const std::uint8_t> data) override { return m_Client.Send(data); }
    std::uint32_t EnumRetryMs() const override { return m_Client.EnumRetryMs(); }
    void Close() override { m_Client.Close(); }

private:
    // Destroyed with the adapter; its destructor calls Close, so letting go of the transport also
    // ends the session.
    TSessionClient m_Client;
};

class TSessionServerTransport final : public TNetServerTransport {
public:
    TSessionServerTransport(TSessionServerHandler& handler, const TSessionConfig& config)
        : m_Server(handler, config)
    {
    }
    bool Host(const THostRequest& request) override { return m_Server.Host(request); }
    bool SendTo(std::uint32_t id, std::span<const std::uint8_t> data) override { return m_Server.SendTo(id, data); }
    bool DestroyClient(std::uint32_t id, std::span<const std::uint8_t> data) override
    {
        return m_Server.DestroyClient(id, data);
    }
    void SetApplicationDesc(const TSessionDesc& desc) override { m_Server.SetApplicationDesc(desc); }
    TSessionDesc GetApplicationDesc() const override { return m_Server.GetApplicationDesc(); }
    bool GetClientInfo(std::uint32_t id, std::u16string& name) const override
    {
        return m_Server.GetClientInfo(id, name);
    }
    bool GetClientAddress(std::uint32_t id, std::string& address) const override
    {
        return m_Server.GetClientAddress(id, address);
    }
    std::uint16_t Port() const override { return m_Server.Port(); }
    TSessionGuid Instance() const override { return m_Server.Instance(); }
    void Close() override { m_Server.Close(); }

private:
    TSessionServer m_Server;
};

} // namespace

// The client keeps a reference to handler but its own copy of config, so handler must outlive the
// returned transport. Init has to succeed before a search or connect is accepted.
std::unique_ptr<TNetClientTransport> MakeSessionClientTransport(TSessionClientHandler& handler,
                                                                const TSessionConfig& config)
{
    return std::make_unique<TSessionClientTransport>(handler, config);
}

std::unique_ptr<TNetServerTransport> MakeSessionServerTransport(TSessionServerHandler& handler,
                                                                const TSessionConfig& config)
{
    return std::make_unique<TSessionServerTransport>(handler, config);
}
