// A hostile client against two honest real programs on loopback. The hostile one is this test's
// own code, written from docs/formats.md alone (frames, greeting, game messages), not the game's
// client: it joins the lobby as a third person, pauses before the game runs, floods chat and
// refused messages, plays along just enough to hold no turn up, pauses again and again, and ends
// with a malformed frame. The honest host and guest must play their 800 cycles with equal trails,
// the host's log must stay small and its memory come back to near where it was after the floods.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/game_folder_fixture.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "net/net_session.h"
#include "program_script.h"
#include "sample_game.h"

namespace hostile_client_program_test {

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutU16(Bytes& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint32_t GetU32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Frame kinds and game-message types of docs/formats.md.
constexpr std::uint8_t kGreeting = 1, kWelcome = 2, kData = 4, kSendAway = 6;
constexpr std::uint8_t kTurn = 1, kKick = 9, kLobbyRow = 10, kStart = 11, kLoaded = 12, kPause = 14, kOrder = 15,
                       kChat = 16, kHandOver = 18;

// One connection to a host, speaking the frames of docs/formats.md.
class THostileClient {
public:
    ~THostileClient() { Close(); }
    bool Connect(std::uint16_t port, const std::array<std::uint8_t, 16>& application, const std::u16string& name)
    {
        m_Socket = socket(AF_INET, SOCK_STREAM, 0);
        if (m_Socket < 0)
            return false;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_Socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            return false;
        Bytes hello = {'K', 'R', 'V', 'H'};
        PutU16(hello, 1);
        hello.insert(hello.end(), application.begin(), application.end());
        hello.insert(hello.end(), 16, 0); // any instance
        PutU16(hello, static_cast<std::uint16_t>(name.size()));
        for (char16_t c : name)
            PutU16(hello, c);
        SendFrame(kGreeting, hello);
        // The welcome. One that has not come in 30 s gives this connection up, and the caller
        // connects again as long as the host runs: the time decides no result.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            std::uint8_t kind = 0;
            Bytes body;
            if (!NextFrame(kind, body, 100))
                return false;
            if (kind == kWelcome && body.size() == 4) {
                id = GetU32(body.data());
                return true;
            }
        }
        return false;
    }
    void Close()
    {
        if (m_Socket >= 0)
            close(m_Socket);
        m_Socket = -1;
    }
    bool Open() const { return m_Socket >= 0; }
    void SendFrame(std::uint8_t kind, const Bytes& payload)
    {
        Bytes frame;
        PutU32(frame, static_cast<std::uint32_t>(payload.size() + 1));
        frame.push_back(kind);
        frame.insert(frame.end(), payload.begin(), payload.end());
        SendRaw(frame);
    }
    void SendRaw(const Bytes& bytes)
    {
        std::size_t at = 0;
        while (m_Socket >= 0 && at < bytes.size()) {
            const ssize_t n = send(m_Socket, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) {
                Close();
                return;
            }
            at += static_cast<std::size_t>(n);
        }
    }
    // A game message: u32 class 4, u8 type, u8 length, the payload.
    void SendGame(std::uint8_t type, const Bytes& payload)
    {
        Bytes message;
        PutU32(message, 4);
        message.push_back(type);
        message.push_back(static_cast<std::uint8_t>(payload.size()));
        message.insert(message.end(), payload.begin(), payload.end());
        SendFrame(kData, message);
    }
    void SendChat(const std::u16string& text)
    {
        Bytes p = {13};
        PutU32(p, 0);
        for (char16_t c : text)
            PutU16(p, c);
        PutU16(p, 0);
        SendGame(kChat, p);
    }
    // The next frame, waiting at most waitMs for bytes; false when the connection ended.
    bool NextFrame(std::uint8_t& kind, Bytes& body, int waitMs)
    {
        kind = 0;
        while (m_Socket >= 0) {
            if (m_In.size() >= 4) {
                const std::uint32_t length = GetU32(m_In.data());
                if (length == 0 || length > 65536) {
                    Close();
                    return false;
                }
                if (m_In.size() >= 4 + length) {
                    kind = m_In[4];
                    body.assign(m_In.begin() + 5, m_In.begin() + 4 + length);
                    m_In.erase(m_In.begin(), m_In.begin() + 4 + length);
                    if (kind == kSendAway) {
                        sentAway = body;
                        Close();
                        return false;
                    }
                    return true;
                }
            }
            pollfd p{m_Socket, POLLIN, 0};
            if (poll(&p, 1, waitMs) <= 0)
                return true; // nothing yet
            std::uint8_t buffer[4096];
            const ssize_t n = recv(m_Socket, buffer, sizeof buffer, 0);
            if (n <= 0) {
                Close();
                return false;
            }
            m_In.insert(m_In.end(), buffer, buffer + n);
        }
        return false;
    }

    std::uint32_t id = 0;
    Bytes sentAway;

private:
    int m_Socket = -1;
    Bytes m_In;
};

using testsupport::TProgram;

std::uint16_t FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    std::uint16_t port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

std::size_t Lines(const std::string& path)
{
    std::istringstream in(testsupport::ReadText(path));
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        ++n;
    return n;
}

std::uintmax_t FileSize(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

class HostileClientProgram : public GameFolderTest {};

} // namespace

TEST_F(HostileClientProgram, HonestPlayersPlayOnAndTheHostsLogStaysSmall)
{
    constexpr std::size_t kCycles = 800;
    ASSERT_TRUE(testsupport::CopySampleGameFolder(dir / "host"));
    std::filesystem::copy(dir / "host", dir / "guest", std::filesystem::copy_options::recursive);
    // The application identifier comes from the sample game's string table.
    plat::SetGameRoot(dir / "host");
    ASSERT_GT(LoadResStrings(), 0u);
    const std::array<std::uint8_t, 16> application = NetApplicationGuid();
    plat::SetGameRoot(dir.Path());
    const std::uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    const std::string game = ",port=" + std::to_string(port) +
                             ",mission=Data\\Campaigns\\multiplay\\Coast.mis,step=1,interval=1,speed=1,cycles=" +
                             std::to_string(kCycles);
    // The address checker's quarantine would keep what the floods freed resident: the host's
    // memory is measured without it.
    TProgram host(dir / "host", "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=0 "
                                "KORVELA_TEST_NET='host,name=Host,persons=3,computers=0" + game +
                                    "' KORVELA_TEST_HASH=trail.txt");
    // The host listens: the hostile client's connect is taken.
    THostileClient hostile;
    // Nothing here waits for a time: a loop ends when the programs end, or one of them stalls.
    while (!hostile.Connect(port, application, u"Hostile")) {
        hostile.Close();
        ASSERT_TRUE(host.Running()) << Log();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string hostLog = dir / "host/ReportError.log";
    const auto logBefore = FileSize(hostLog);

    // In the lobby: a pause before the game runs, a chat flood, requests it may not make, rows for
    // others and messages of no known type.
    hostile.SendGame(kPause, {1});
    // Fewer than the flood's bound in a second, so that it stays for the game.
    for (int i = 0; i < 200; ++i)
        hostile.SendChat(u"flood " + std::u16string(1, char16_t(u'a' + i % 26)));
    for (int i = 0; i < 40; ++i) {
        Bytes kick;
        PutU32(kick, hostile.id + 1);
        hostile.SendGame(kKick, kick);
        hostile.SendGame(kHandOver, {});
        Bytes row;
        PutU32(row, hostile.id + 7);
        row.insert(row.end(), {1, 3, 2, 5, 1, 0, 0});
        hostile.SendGame(kLobbyRow, row);
        hostile.SendGame(99, {1, 2, 3});
    }
    TProgram guest(dir / "guest", "KORVELA_TEST_NET='join,name=Guest" + game + "' KORVELA_TEST_HASH=trail.txt");

    // Plays along: loaded after the start, every grant acknowledged; floods and pauses on the way;
    // past turn 400 a malformed frame, which ends its connection.
    int grants = 0;
    bool malformed = false;
    long residentAtStart = 0, residentAfterFloods = 0;
    int ownSlot = -1;
    while (hostile.Open() && !testsupport::AnyStalled({&host, &guest})) {
        std::uint8_t kind = 0;
        Bytes body;
        if (!hostile.NextFrame(kind, body, 20))
            break;
        if (kind != kData || body.size() < 6 || GetU32(body.data()) != 4)
            continue;
        const std::uint8_t type = body[4];
        if (type == kStart) {
            // Start: u8 n, n u32 ids (a person's place among them is its player's number), ...
            for (int i = 0; body.size() > 6 && i < body[6] && 7 + 4 * (i + 1) <= static_cast<int>(body.size()); ++i)
                if (GetU32(body.data() + 7 + 4 * i) == hostile.id)
                    ownSlot = i;
            hostile.SendGame(kLoaded, {});
            continue;
        }
        if (type != kTurn || body.size() != 6 + 12)
            continue;
        const std::uint32_t turn = GetU32(body.data() + 6 + 8);
        Bytes ack;
        PutU32(ack, turn);
        hostile.SendGame(kTurn, ack);
        ++grants;
        // The host's memory once the game runs, before the first flood.
        if (grants == 50)
            residentAtStart = host.ResidentKb();
        if (grants % 100 == 0) {
            hostile.SendGame(kPause, {1});
            hostile.SendGame(kPause, {0});
            for (int i = 0; i < 20; ++i)
                hostile.SendChat(u"again");
            for (int i = 0; i < 50; ++i) {
                // An order for player 0 (the host's), and one of a wrong size.
                Bytes order(47, 0);
                std::memcpy(order.data(), &turn, 4);
                order[6] = 0;
                order[7] = 3;
                order[8] = 70;
                hostile.SendGame(kOrder, order);
                hostile.SendGame(kOrder, {1, 2, 3});
                hostile.SendGame(kStart, {0, 0, 0, 0, 1, 30, 0});
            }
        }
        if (turn >= 400 && !malformed) {
            // Orders of its own player, far more than a person's second's worth, each of which
            // every machine would hold until its cycle; then the malformed frame.
            for (int i = 0; i < 30000 && hostile.Open(); ++i) {
                Bytes order(47, 0);
                std::memcpy(order.data(), &turn, 4);
                order[6] = static_cast<std::uint8_t>(ownSlot);
                order[7] = 3;
                order[8] = 70;
                hostile.SendGame(kOrder, order);
            }
            malformed = true;
            hostile.SendRaw({0xFF, 0xFF, 0xFF, 0x7F, 77, 1, 2, 3});
        }
    }
    EXPECT_GT(grants, 0) << "the hostile client was in the game";
    EXPECT_GE(ownSlot, 0) << "the hostile client had a player in the game";
    hostile.Close();

    // Its floods settled: the host has run on a good way since it went. Then the host's memory is
    // back near where it was.
    const std::size_t linesWhenGone = Lines(dir / "host/trail.txt");
    while (host.Running() && Lines(dir / "host/trail.txt") < std::min(linesWhenGone + 150, kCycles - 20))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    residentAfterFloods = host.ResidentKb();
    ASSERT_GT(residentAtStart, 0);
    ASSERT_GT(residentAfterFloods, 0) << "the host still ran after the floods";
    std::printf("host memory %ld kB at the start, %ld kB after the floods\n", residentAtStart, residentAfterFloods);
    EXPECT_LE(residentAfterFloods * 10, residentAtStart * 11)
        << residentAtStart << " kB at the start, " << residentAfterFloods << " kB after the floods";

    // The honest ones play to their last cycle.
    while (!testsupport::AnyStalled({&host, &guest}) &&
           (Lines(dir / "host/trail.txt") < kCycles || Lines(dir / "guest/trail.txt") < kCycles)) {
        if (!host.Running() && !guest.Running())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    guest.Stop();
    host.Stop();
    ASSERT_GE(Lines(dir / "host/trail.txt"), kCycles) << testsupport::ReadText(hostLog);
    ASSERT_GE(Lines(dir / "guest/trail.txt"), kCycles) << testsupport::ReadText(dir / "guest/ReportError.log");
    std::istringstream a(testsupport::ReadText(dir / "host/trail.txt"));
    std::istringstream b(testsupport::ReadText(dir / "guest/trail.txt"));
    std::string la, lb;
    for (std::size_t i = 0; i < kCycles; ++i) {
        ASSERT_TRUE(std::getline(a, la));
        ASSERT_TRUE(std::getline(b, lb));
        ASSERT_EQ(la, lb) << "cycle " << i + 1;
    }
    // A line per kind of refusal, and its count when the peer went: a few kilobytes at most.
    const auto grown = FileSize(hostLog) - logBefore;
    EXPECT_LT(grown, 6000u) << testsupport::ReadText(hostLog);
    const std::string log = testsupport::ReadText(hostLog);
    EXPECT_NE(log.find("refused (further ones are counted)"), std::string::npos) << log;
}

} // namespace hostile_client_program_test
