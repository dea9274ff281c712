// Feeds the main thread's network side what a hostile host may send, through the game's client:
// every message becomes the client's records, which the cycle gate takes in a running game. No
// crash, no hang; the cycle never passes the grant, and the received list stays a list.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "net/net_client.h"
#include "net/net_game.h"
#include "world/players/game_cycle.h"

namespace {

// Runs the client and the cycle gate together on one thread, with a stub transport that accepts
// every call. Each input resets the shared network state, creates a client and plays up to 256
// steps: a raw message, a message with a proper envelope, one pass of the gate, or emptying the
// received list. The state lives in globals, so the closing calls must leave nothing for the next
// input.
class TNullTransport : public TNetClientTransport {
public:
    bool Init() override { return true; }
    std::uint32_t EnumHosts(const TEnumRequest&) override { return ++handle; }
    std::uint32_t Connect(const TConnectRequest&) override { return ++handle; }
    bool Cancel(std::uint32_t) override { return true; }
    bool Send(std::span<const std::uint8_t>) override { return true; }
    std::uint32_t EnumRetryMs() const override { return 100; }
    void Close() override {}
    std::uint32_t handle = 0;
};

// The client is created with new and published in g_pClient, through which the rest of the network
// code reaches it. Its clock stands still at 1000.
Cl_Client* MakeClient()
{
    TClientOptions options;
    options.clock = [] { return 1000u; };
    options.makeTransport = [](TSessionClientHandler&) { return std::make_unique<TNullTransport>(); };
    auto* client = new Cl_Client(u"Korvela", TSessionGuid{1}, options);
    client->Init({u"Me", 1, u"127.0.0.1", 1}, false);
    client->CreateClient();
    client->JoinGame(u"127.0.0.1", 1);
    g_pClient = client;
    return client;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TNetGameServices& s = NetGameServices();
    s.leaveGame = [] {};
    s.startSelectedMission = [] { return true; };
    // Comes before the new client, so that the client does not start on records or posts of the
    // previous input.
    ResetNetGameState();
    g_NetPosts.Clear();
    {
        std::lock_guard lock(g_csNet);
        g_MigrateInfo.reason = 0;
        g_MigrateAsked = false;
    }
    MakeClient();
    g_NetMode = 3;
    kadr_now = 0;
    // Each step: u8 operation, u8 length, that many bytes.
    std::size_t at = 0;
    for (int steps = 0; steps < 256 && at + 2 <= size; ++steps) {
        // Read afresh in each step, because the pointer may have become null during an earlier
        // one; a new client then takes its place.
        Cl_Client* client = g_pClient.load();
        if (client == nullptr)
            client = MakeClient();
        const std::uint8_t op = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const std::span<const std::uint8_t> bytes(data + at + 2, length);
        at += 2 + length;
        switch (op % 4) {
        case 0:
            client->OnReceive(bytes);
            break;
        case 1: {
            std::vector<std::uint8_t> message;
            if (!bytes.empty() && BuildGameMessage(bytes[0], bytes.subspan(1), message))
                client->OnReceive(message);
            break;
        }
        case 2: {
            // Copied under the lock before the gate runs, so the check uses the grant as the gate
            // found it.
            std::uint32_t granted = 0;
            {
                std::lock_guard lock(g_csNet);
                granted = g_NetTurnGranted;
            }
            const std::uint32_t before = kadr_now;
            const bool ran = NetCycleGate();
            // The signed difference survives wrapping: a grant of 1 against cycle 0xFFFFFFFF is 2
            // ahead. A gate that lets the cycle run with grant and cycle both at 5 trips the trap.
            if (ran && static_cast<std::int32_t>(granted - before) <= 0)
                __builtin_trap();
            break;
        }
        case 3: {
            std::size_t n = 0;
            // The caller owns the nodes taken, so each is deleted, after its link has been read.
            // The count stops a list that does not end.
            for (TNetData* m = TakeReceivedMessages(); m != nullptr; ++n) {
                TNetData* next = m->link;
                delete m;
                m = next;
                if (n > 100000)
                    __builtin_trap();
            }
            break;
        }
        }
        // A step may have changed the mode; this puts the next one back into a running network
        // game.
        if (g_NetMode != 3 && g_NetMode != 4)
            g_NetMode = 3;
    }
    DrainNetPosts();
    CloseNetwork();
    // Drops posts still queued after the close, which would otherwise reach the next input.
    g_NetPosts.Clear();
    FreeGlobalHeap();
    return 0;
}
