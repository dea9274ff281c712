/*
 * Stands in for the network beneath client and server: both transports copy what they are given
 * into public vectors and answer with preset results, opening no socket. A test builds bytes with
 * the free helpers, passes them to the code under test and reads the vectors back through TSent,
 * which parses a stored message anew on each call. Names and results are plain fields, so a test
 * sets them before the call they should affect.
 */
#pragma once
// Recording transports for the game's client and host: every call is kept, and the tests play
// the session layer's notices by hand on their own thread.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "net/net_client.h"
#include "net/net_messages.h"
#include "net/net_server.h"

namespace nettest {

struct TSent {
    // The client transport has no recipient to name, so its entries keep 0 here.
    std::uint32_t to = 0;
    std::vector<std::uint8_t> bytes;

    std::uint32_t Class() const { return NetMessageClass(bytes); }
    // The game-message type, 0 for another class.
    std::uint8_t Type() const
    {
        TNetGameMessage m;
        // A game-class message that does not parse also gives 0, so 0 alone does not prove another
        // class.
        return Class() == NET_CLASS_GAME && ReadGameMessage(bytes, m) ? m.type : 0;
    }
    // Copies the payload out, so the result outlives the stored bytes. A message that does not
    // parse gives an empty vector, just as an empty payload does.
    std::vector<std::uint8_t> Payload() const
    {
        TNetGameMessage m;
        if (!ReadGameMessage(bytes, m))
            return {};
        return {m.payload.begin(), m.payload.end()};
    }
};

class TFakeServerTransport : public TNetServerTransport {
public:
    bool Host(const THostRequest& request) override
    {
        // The request is kept even when hostResult makes the call fail.
        hosted = request;
        desc = request.desc;
        return hostResult;
    }
    bool SendTo(std::uint32_t id, std::span<const std::uint8_t> data) override
    {
        sent.push_back({id, {data.begin(), data.end()}});
        return true;
    }
    bool DestroyClient(std::uint32_t id, std::span<const std::uint8_t> data) override
    {
        destroyed.push_back({id, {data.begin(), data.end()}});
        if (keepDestroyed != nullptr)
            keepDestroyed->push_back(destroyed.back());
        return true;
    }
    void SetApplicationDesc(const TSessionDesc& d) override { desc = d; }
    TSessionDesc GetApplicationDesc() const override { return desc; }
    // An id missing from names fails and leaves the caller's string untouched, so a test enters
    // the id first.
    bool GetClientInfo(std::uint32_t id, std::u16string& name) const override
    {
        auto it = names.find(id);
        if (it == names.end())
            return false;
        name = it->second;
        return true;
    }
    bool GetClientAddress(std::uint32_t, std::string& address) const override
    {
        address = "127.0.0.1";
        return true;
    }
    std::uint16_t Port() const override { return 0; }
    void Close() override { closed = true; }

    // The messages sent to id, or of a type to id.
    std::vector<TSent> To(std::uint32_t id) const
    {
        std::vector<TSent> out;
        for (const auto& s : sent)
            if (s.to == id)
                out.push_back(s);
        return out;
    }
    std::vector<TSent> OfType(std::uint32_t id, std::uint8_t type) const
    {
        std::vector<TSent> out;
        for (const auto& s : sent)
            if (s.to == id && s.Type() == type)
                out.push_back(s);
        return out;
    }

    bool hostResult = true;
    THostRequest hosted;
    TSessionDesc desc;
    std::map<std::uint32_t, std::u16string> names;
    std::vector<TSent> sent;
    std::vector<TSent> destroyed;
    // Where the sends-away are kept too, beyond the transport's life (the host's end).
    std::vector<TSent>* keepDestroyed = nullptr;
    bool closed = false;
};

class TFakeClientTransport : public TNetClientTransport {
public:
    bool Init() override { return true; }
    std::uint32_t EnumHosts(const TEnumRequest& request) override
    {
        enums.push_back(request);
        // Connect draws from the same counter, so a search followed by a connect gets handles 1
        // and 2, and cancelled can tell them apart.
        return nextHandle++;
    }
    std::uint32_t Connect(const TConnectRequest& request) override
    {
        connects.push_back(request);
        return nextHandle++;
    }
    bool Cancel(std::uint32_t handle) override
    {
        cancelled.push_back(handle);
        return true;
    }
    bool Send(std::span<const std::uint8_t> data) override
    {
        sent.push_back({0, {data.begin(), data.end()}});
        return true;
    }
    std::uint32_t EnumRetryMs() const override { return retryMs; }
    void Close() override {}

    std::uint32_t nextHandle = 1;
    std::uint32_t retryMs = 1500;
    std::vector<TEnumRequest> enums;
    std::vector<TConnectRequest> connects;
    std::vector<std::uint32_t> cancelled;
    std::vector<TSent> sent;
};

inline std::vector<std::uint8_t> GameMessage(std::uint8_t type, std::span<const std::uint8_t> payload)
{
    std::vector<std::uint8_t> out;
    BuildGameMessage(type, payload, out);
    return out;
}

inline std::vector<std::uint8_t> GameMessage(std::uint8_t type, std::initializer_list<std::uint8_t> payload = {})
{
    std::vector<std::uint8_t> p(payload);
    return GameMessage(type, std::span<const std::uint8_t>(p));
}

// Low byte first, the order ReadU32 expects: 0x01020304 becomes 04 03 02 01.
inline std::vector<std::uint8_t> U32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// Needs at + 3 to lie inside the vector. The top byte is widened to unsigned before its shift, so
// 0x80 and above stay out of an int's sign bit.
inline std::uint32_t ReadU32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

} // namespace nettest
