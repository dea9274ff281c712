// Feeds the game's client an arbitrary sequence of what a host and the session layer may deliver:
// messages, search answers, timer ticks, connect completions and session ends. No crash, no hang,
// and the player list stays bounded, without two players of one id; every chat block keeps its
// terminating zero.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "net/net_client.h"

namespace {

// Drives one Cl_Client through up to 256 steps decoded from the input, with the network and the
// lobby window replaced by stubs that accept everything. The client is set up first, in the order
// Init, CreateClient, JoinGame, SetWantedSession, and then each step calls one of its entry
// points. Clock, post queue and view are locals shared with the client through its options. After
// each step Check empties the queue and tests the global player and lobby state, so a broken rule
// is caught at the step that caused it.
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

// Reports a lobby with lines and an open menu window, so client code that asks first goes on to
// its display calls, which do nothing here.
class TNullView : public TNetLobbyView {
public:
    void ShowHostRows(const std::vector<TNetHostRow>&) override {}
    bool HasLobbyLines() override { return true; }
    void AddLobbyLine(const std::u16string&) override {}
    bool MenuWindowOpen() override { return true; }
};

// Taking the posts also empties the queue, so it cannot grow over the steps.
void Check(TNetPostQueue& posts)
{
    // The last two bytes must both be zero, since the text ends in a 16-bit character.
    for (const auto& p : posts.TakeAll())
        if (p.code == NET_POST_CHAT &&
            (p.block.size() != NET_CHAT_BLOCK_SIZE || p.block[NET_CHAT_BLOCK_SIZE - 1] != 0 ||
             p.block[NET_CHAT_BLOCK_SIZE - 2] != 0))
            __builtin_trap();
    // Held to the end of the function, because both the counts and the walk over the players read
    // shared state.
    std::lock_guard lock(g_csNet);
    if (g_NetPlayers.size() > NET_MAX_PLAYERS || g_NetLobby.count > NET_MAX_PLAYERS)
        __builtin_trap();
    std::set<std::uint32_t> ids;
    for (const auto& p : g_NetPlayers)
        if (!ids.insert(p.id).second)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // This, the queue and the view are declared before the client, so they are destroyed after it
    // and the pointers and the clock's reference stay valid throughout.
    std::uint32_t now = 1000;
    TNetPostQueue posts;
    TNullView view;
    TClientOptions options;
    options.clock = [&now] { return now; };
    options.posts = &posts;
    options.view = &view;
    options.makeTransport = [](TSessionClientHandler&) { return std::make_unique<TNullTransport>(); };
    Cl_Client client(u"Korvela", TSessionGuid{1}, options);
    // The input's size picks the settings: 7 bytes give the value 1 and set the flag.
    client.Init({u"Me", static_cast<std::uint8_t>(size % 3), u"127.0.0.1", 1}, (size & 4) != 0);
    client.CreateClient();
    client.JoinGame(u"127.0.0.1", 1);
    client.SetWantedSession(u"m", u"t", 4, 0);

    // Each step: u8 operation, u8 length, that many bytes.
    std::size_t at = 0;
    for (int steps = 0; steps < 256 && at + 2 <= size; ++steps) {
        const std::uint8_t op = data[at];
        // The loop condition keeps the subtraction from wrapping. A length byte of 9 with only 2
        // bytes left gives 2, and the step then ends exactly at the end of the input.
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const std::span<const std::uint8_t> bytes(data + at + 2, length);
        at += 2 + length;
        switch (op % 8) {
        case 0:
        case 1:
            client.OnReceive(bytes);
            break;
        case 2: {
            // A game message with its envelope made right, so the payload readers are reached.
            std::vector<std::uint8_t> message;
            if (!bytes.empty() && BuildGameMessage(bytes[0], bytes.subspan(1), message))
                client.OnReceive(message);
            break;
        }
        case 3: {
            THostAnswer a;
            a.application = TSessionGuid{1};
            // Only a first byte of 1 builds the same value as the application's identifier; an
            // empty step uses 0.
            a.instance = TSessionGuid{static_cast<std::uint8_t>(length ? bytes[0] : 0)};
            a.sessionName = length > 1 && (bytes[1] & 1) ? u"m" : u"other";
            // The reserved bytes start at the third input byte, which also sets the round trip
            // below: 5 there gives 5000.
            for (std::size_t i = 0; i < a.reserved.size() && i + 2 < length; ++i)
                a.reserved[i] = bytes[i + 2];
            a.roundTripMs = length > 2 ? bytes[2] * 1000u : 0;
            client.OnEnumAnswer(a);
            break;
        }
        case 4:
            client.OnTimer(length ? bytes[0] % 5 : 2);
            break;
        case 5:
            // Time only moves forward, by up to 12750 in one step, and the options' clock sees the
            // new value before the timers run.
            now += length ? bytes[0] * 50u : 1;
            client.TickTimers(now);
            break;
        case 6:
            client.OnTerminateSession(length && (bytes[0] & 1) ? TTerminateReason::HostEnded
                                                                : TTerminateReason::ConnectionLost,
                                      bytes.empty() ? bytes : bytes.subspan(1));
            break;
        case 7:
            client.OnConnectComplete(length ? bytes[0] : 0,
                                     static_cast<TAsyncResult>(length > 1 ? bytes[1] % 6 : 0));
            // Joins row 0 right after the connect result, whether or not a search has filled any
            // rows.
            if (length > 2 && (bytes[2] & 1))
                client.JoinSelectedGame(0);
            break;
        }
        Check(posts);
    }
    // Both run once more on whatever player list the steps have left behind.
    client.GetFreeSlot();
    client.BindSlotIds();
    return 0;
}
