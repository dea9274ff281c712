// Feeds the host an arbitrary sequence of what its players and the session layer may deliver:
// joins, departures, messages from any player, and clock passes at any time. No crash, no hang;
// the records stay within the session's size, with unique ids, colours and player numbers, and a
// resumed host holds none but the persons it waits for.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "net/net_server.h"

namespace {

class TNullTransport : public TNetServerTransport {
public:
    bool Host(const THostRequest&) override { return true; }
    bool SendTo(std::uint32_t, std::span<const std::uint8_t>) override { return true; }
    bool DestroyClient(std::uint32_t, std::span<const std::uint8_t>) override { return true; }
    void SetApplicationDesc(const TSessionDesc& d) override { desc = d; }
    TSessionDesc GetApplicationDesc() const override { return desc; }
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
    std::uint16_t Port() const override { return 1; }
    void Close() override {}
    TSessionDesc desc;
    std::map<std::uint32_t, std::u16string> names;
};

const char16_t* const kNames[] = {u"Host", u"Anna", u"Bert", u"Carl"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t now = 1000;
    TNullTransport* transport = nullptr;
    TServerOptions options;
    options.clock = [&now] { return now; };
    options.runClock = false;
    options.sessionValue = 1;
    options.makeTransport = [&transport](TSessionServerHandler&) {
        auto t = std::make_unique<TNullTransport>();
        transport = t.get();
        return t;
    };
    options.services.showStall = [](const std::u16string&) {};
    const std::uint8_t phase = size > 0 ? data[0] % 3 : 0;
    const std::uint8_t maxPlayers = size > 1 ? data[1] % 10 : 8;
    TServer server(u"Host", TSessionGuid{1}, phase, 0, options);
    TMigrateInfo migrate;
    migrate.players = 2;
    // A resumed host waits for Host, Anna and Bert; Carl is a stranger to it.
    THostSetup setup{u"m", maxPlayers, 0};
    setup.roster = {{u"Host", 0}, {u"Anna", 1}, {u"Bert", 2}};
    server.CreateHost(setup, &migrate);

    // Each step: u8 operation, u8 player, u8 length, that many bytes. Player ids 9..12 are
    // persons, and a message may claim any id.
    std::size_t at = 2;
    for (int steps = 0; steps < 256 && at + 3 <= size; ++steps) {
        const std::uint8_t op = data[at];
        const std::uint32_t id = 9 + data[at + 1] % 4;
        const std::size_t length = std::min<std::size_t>(data[at + 2], size - at - 3);
        const std::span<const std::uint8_t> bytes(data + at + 3, length);
        at += 3 + length;
        switch (op % 6) {
        case 0:
            transport->names[id] = kNames[(data[at - length - 2] >> 2) % 4];
            server.OnCreatePlayer(id);
            break;
        case 1:
            server.OnDestroyPlayer(id, TDestroyReason::Normal);
            break;
        case 2:
            server.OnReceive(id, bytes);
            break;
        case 3:
        case 4: {
            std::vector<std::uint8_t> message;
            if (!bytes.empty() && BuildGameMessage(bytes[0], bytes.subspan(1), message))
                server.OnReceive(id, message);
            break;
        }
        case 5:
            now += length ? bytes[0] * 16u : 1;
            server.Pass(now);
            break;
        }
        const auto players = server.Players();
        if (players.size() > NET_MAX_PLAYERS)
            __builtin_trap();
        std::set<std::uint32_t> ids;
        std::set<std::uint8_t> colours;
        std::set<std::uint8_t> slots;
        for (const auto& p : players) {
            if (!ids.insert(p.id).second || !colours.insert(p.colour).second || p.colour > NET_LAST_COLOUR)
                __builtin_trap();
            // No two persons ever act as one player, and a resumed game lets in none but its own.
            if (!p.IsComputer() && p.slot != NET_NO_SLOT && !slots.insert(p.slot).second)
                __builtin_trap();
            if (phase == NET_PHASE_RESUMED && !p.IsComputer() && p.name == u"Carl")
                __builtin_trap();
        }
    }
    return 0;
}
