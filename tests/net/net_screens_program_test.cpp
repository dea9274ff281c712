// The network screens as two people use them: two real programs on loopback, driven by scripts of
// clicks and keys. One creates a game over a network mission, the other finds it on its join
// screen and joins; the host adds a computer player, the guest says something in the lobby and
// declares itself ready, the host starts, and both play the same game. The same again over the
// game listing: the host reports its game to a master, and the guest finds it in the master's list;
// once the game runs, another machine finds it there as running.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "listing_fixture.h"
#include "net/net_lobby.h"
#include "program_script.h"
#include "sample_data.h"
#include "sample_game.h"
#include "ui/frontend/menu_file.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/net_profiles.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/button.h"
#include "ui/widgets/window_stack.h"

namespace net_screens_program_test {

namespace {

using testsupport::Click;
using testsupport::TPoint;
using testsupport::TProgram;

// Points of the network screens: every one of them is a full screen at the origin.
constexpr TPoint kContinue = {249 + 90, 687 + 25};
constexpr TPoint kJoinCreate = {247 + 90, 689 + 25};
constexpr TPoint kCreate = {247 + 90, 689 + 25};
constexpr TPoint kFirstHost = {141 + 40, 215 + 6 + 11};
constexpr TPoint kJoin = {148 + 90, 647 + 18};
constexpr TPoint kStart = {249 + 90, 688 + 25};
// The third row's level choice (the host's and the guest's rows come first), and the item of
// the second level in its open list (one row for the box, then its items).
constexpr TPoint kThirdRowLevel = {LOBBY_X0 + 60, LobbyRowY(2) + 12};
constexpr TPoint kSecondLevel = {LOBBY_X0 + 60, LobbyRowY(2) + 24 + 2 * 24 + 12};
// The lobby's chat line.
constexpr TPoint kChatLine = {570 + 200, 597 + 12};
constexpr std::size_t kCycles = 2000;
// The create screen's list of the network missions, from the first row down (Bay, Coast, ...).
constexpr TPoint CreateRow(int row)
{
    return {70 + 120, 212 + 6 + 22 * row + 11};
}

// The host's Start, every 200 frames from `from` on: the button stays hidden until every guest is
// ready, and a guest's Ready comes after as many of the host's frames as the machines' pace gives
// (the host's lobby may draw many frames to one of a busy guest's), so the clicks go on up to the
// frame limit the host programs run with, not to a frame that a quiet machine would reach in time.
std::string HostStarts(int from)
{
    std::string clicks;
    for (int f = from; f < 390000; f += 200)
        clicks += Click(f, kStart);
    return clicks;
}

class NetScreensProgram : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_TRUE(testsupport::CopySampleGameFolder(dir / "base"));
        // The main menu's Multiplayer button, found on the menu the program builds.
        const std::uint8_t savedMode = g_ScreenMode;
        plat::SetGameRoot(dir / "base");
        ASSERT_NO_FATAL_FAILURE(testsupport::OpenFrontEnd());
        MakeMenu(0, &g_MainMenuWindow);
        ASSERT_NE(g_MainMenuWindow, nullptr);
        multiplayer = testsupport::ButtonOf(g_MainMenuWindow, MenuMultiplayer);
        testsupport::CloseFrontEnd();
        // Both machines pace their game frames as fast as they may; the host's clock sets the pace.
        const std::uint8_t savedSpeed = g_GameSpeed;
        g_GameSpeed = 1;
        ASSERT_TRUE(SaveGameInfoAs((dir / "base/Data/GameInf.txt").c_str()));
        g_GameSpeed = savedSpeed;
        g_ScreenMode = savedMode;
        plat::SetGameRoot(dir.Path());
        ASSERT_GE(multiplayer.x, 0);
    }

    // A copy of the game folder with a profile of that name over loopback at the test's port.
    void MakeMachine(const std::string& name, const std::u16string& player, std::uint16_t port)
    {
        std::filesystem::copy(dir / "base", dir / name, std::filesystem::copy_options::recursive);
        TNetProfile p = DefaultNetProfile();
        SetNetProfileText(p.name, player);
        SetNetProfileText(p.address, u"127.0.0.1");
        p.connection = NET_CONNECTION_INTERNET;
        p.port = port;
        const std::vector<std::uint8_t> bytes = SerializeNetProfiles({p}, 0);
        ASSERT_TRUE(sampledata::WriteFileBytes(dir / name, "Save/splayers.dat", bytes.data(), bytes.size()));
    }

    std::size_t TrailLines(const std::string& file) const
    {
        std::istringstream in(testsupport::ReadText(dir / file));
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);)
            ++n;
        return n;
    }

    TPoint multiplayer;
};

// A loopback port no one listens on now, for a host started by address; 0 when none was given.
std::uint16_t FreeLoopbackPort()
{
    ListingSocket socket = TcpSocket();
    ListingAddr local;
    const bool ok = BindSocket(socket, {listingtest::Loopback(), 0}) && SocketLocalAddr(socket, local);
    CloseSocket(socket);
    return ok ? local.port : std::uint16_t{0};
}

TEST_F(NetScreensProgram, TwoMachinesMeetInTheLobbyAndPlayTheSameGame)
{
    const auto port = static_cast<std::uint16_t>(23000 + getpid() % 4000);
    MakeMachine("host", u"Host", port);
    MakeMachine("guest", u"Guest", port);

    // The host: Multiplayer, Continue, Create on the join screen, Create on the eight-player Coast;
    // later a computer player of the second level in the third row, and Start until it starts
    // (the button is hidden until the guest is ready).
    std::string host = Click(20, multiplayer) + Click(50, kContinue) + Click(80, kJoinCreate) +
                       Click(96, CreateRow(1)) + Click(110, kCreate);
    // A drop-down opens on the press and takes the row the pointer is over at the release.
    host += "3000 move " + std::to_string(kThirdRowLevel.x) + ' ' + std::to_string(kThirdRowLevel.y) +
            "\n3002 press left\n3006 move " + std::to_string(kSecondLevel.x) + ' ' + std::to_string(kSecondLevel.y) +
            "\n3008 move " + std::to_string(kSecondLevel.x + 1) + ' ' + std::to_string(kSecondLevel.y) +
            "\n3012 release left\n";
    host += HostStarts(4600);
    // The guest: Multiplayer, Continue; then the first game listed and Join, again and again
    // until it is in the lobby (a join with nothing listed shows a box that Enter closes; in the
    // lobby the same clicks touch nothing and Enter sends no empty line); a line of chat; Ready.
    std::string guest = Click(20, multiplayer) + Click(50, kContinue);
    for (int f = 600; f < 2400; f += 150)
        guest += Click(f, kFirstHost) + Click(f + 20, kJoin) + std::to_string(f + 40) + " key Return\n";
    // The line is typed a character a frame, as hands type it.
    guest += Click(3250, kChatLine);
    const std::string line = "Hello!";
    for (std::size_t i = 0; i < line.size(); ++i)
        guest += std::to_string(3300 + 2 * i) + " text " + line[i] + '\n';
    guest += "3340 key Return\n" + Click(4000, kStart);
    testsupport::WriteText(dir / "host/script.txt", host);
    testsupport::WriteText(dir / "guest/script.txt", guest);

    // Both run in the background; the trails are watched until both hold the cycles asked for or
    // one program ends or stalls, then both are ended. However slow the machine, the cycles decide.
    const std::string env = "KORVELA_TEST_LOOPBACK=1 KORVELA_TEST_INPUT=script.txt KORVELA_TEST_HASH=trail.txt "
                            "KORVELA_TEST_CHAT=chat.txt KORVELA_TEST_FRAMES=400000";
    TProgram hostProgram(dir / "host", env);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    TProgram guestProgram(dir / "guest", env);
    while ((TrailLines("host/trail.txt") < kCycles || TrailLines("guest/trail.txt") < kCycles) &&
           hostProgram.Running() && guestProgram.Running())
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    hostProgram.Stop();
    guestProgram.Stop();

    const std::string hostLog = testsupport::ReadText(dir / "host/ReportError.log");
    const std::string guestLog = testsupport::ReadText(dir / "guest/ReportError.log");
    ASSERT_GE(TrailLines("host/trail.txt"), kCycles) << hostLog;
    ASSERT_GE(TrailLines("guest/trail.txt"), kCycles) << guestLog;
    std::istringstream a(testsupport::ReadText(dir / "host/trail.txt"));
    std::istringstream b(testsupport::ReadText(dir / "guest/trail.txt"));
    std::string la, lb;
    for (std::size_t i = 0; i < kCycles; ++i) {
        ASSERT_TRUE(std::getline(a, la));
        ASSERT_TRUE(std::getline(b, lb));
        ASSERT_EQ(la, lb) << "cycle " << i + 1;
    }
    // The line typed in the guest's lobby came back through the host to both lobbies.
    EXPECT_NE(testsupport::ReadText(dir / "host/chat.txt").find("Guest : Hello!\n"), std::string::npos);
    EXPECT_NE(testsupport::ReadText(dir / "guest/chat.txt").find("Guest : Hello!\n"), std::string::npos);
}

} // namespace

TEST_F(NetScreensProgram, AGameReportedToTheMasterIsListedOnAnotherMachinesJoinScreenAndJoined)
{
    // The master of the listing on loopback, at ports the system chose; every machine's settings
    // file names it.
    listingtest::TMasterThread master;
    ASSERT_NE(master.HeartbeatPort(), 0);
    const std::string settings = "gmtest\nWq3vNd\n127.0.0.1\n" + std::to_string(master.HeartbeatPort()) + "\n" +
                                 std::to_string(master.ListPort()) + "\n";
    testsupport::WriteText(dir / "base/Data/GameList.inf", settings);
    // Ports the system just gave out, so that no other test's host is met: the host's, and the one
    // where the others' own search goes and nothing hosts, so that they find the game only in the
    // master's list.
    const std::uint16_t port = FreeLoopbackPort();
    const std::uint16_t nobody = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    ASSERT_NE(nobody, 0);
    ASSERT_NE(port, nobody);
    MakeMachine("host", u"Host", port);
    MakeMachine("guest", u"Guest", nobody);
    MakeMachine("watcher", u"Watcher", nobody);

    // The host creates a game over the first mission and starts it once the guest is ready.
    std::string host = Click(20, multiplayer) + Click(50, kContinue) + Click(80, kJoinCreate) + Click(110, kCreate);
    host += HostStarts(3600);
    // The guest chooses the first listed game and joins, again until it is in the lobby, then is
    // ready. In the game it sends a line from the send window (Enter opens it, Enter sends), opens
    // the window again and types a second line; the program ends with the window open.
    std::string guest = Click(20, multiplayer) + Click(50, kContinue);
    for (int f = 600; f < 3000; f += 150)
        guest += Click(f, kFirstHost) + Click(f + 20, kJoin) + std::to_string(f + 40) + " key Return\n";
    guest += Click(3400, kStart);
    const auto type = [](int frame, const std::string& text, const std::string& count) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i)
            out += count + std::to_string(frame + 2 * static_cast<int>(i)) + " text " + text[i] + '\n';
        return out;
    };
    // "+2" is the second prepared message, which the game expands and the lobby would not. The
    // game's frames are counted from its first cycle, whenever the host's Start came.
    guest += "game+200 key Return\n" + type(210, "+2", "game+") + "game+220 key Return\n";
    guest += "game+500 key Return\n" + type(510, "Watch the flank", "game+") + "game+800 close\n";
    // The watcher opens its join screen once the game is listed and chooses the listed row.
    const std::string watcher = Click(20, multiplayer) + Click(50, kContinue) + Click(500, kFirstHost);
    // The latecomer opens its join screen once the game runs, chooses the listed row and tries to
    // join: the box says the game has begun, Enter closes it, and the row stays chosen.
    MakeMachine("latecomer", u"Latecomer", nobody);
    testsupport::WriteText(dir / "latecomer/script.txt", watcher + Click(520, kJoin) + "540 key Return\n");
    testsupport::WriteText(dir / "host/script.txt", host);
    testsupport::WriteText(dir / "guest/script.txt", guest);
    testsupport::WriteText(dir / "watcher/script.txt", watcher);
    // A third person only looks at the create screen, with the three-player mission chosen.
    MakeMachine("creator", u"Creator", nobody);
    testsupport::WriteText(dir / "creator/script.txt", Click(20, multiplayer) + Click(50, kContinue) +
                                                           Click(80, kJoinCreate) + Click(150, CreateRow(6)));

    // The guest's script, not the clock, ends its game: how many cycles it plays depends on the
    // machine's pace, so the trails are compared over what it played, at least this much.
    constexpr std::size_t kListedCycles = 50;
    TProgram hostProgram(dir / "host",
                         "KORVELA_TEST_LOOPBACK=1 KORVELA_TEST_INPUT=script.txt KORVELA_TEST_HASH=trail.txt KORVELA_TEST_CHAT=chat.txt "
                         "KORVELA_TEST_FRAMES=400000");
    TProgram guestProgram(dir / "guest", "KORVELA_TEST_LOOPBACK=1 KORVELA_TEST_INPUT=script.txt KORVELA_TEST_HASH=trail.txt "
                                         "KORVELA_TEST_CHAT=chat.txt KORVELA_TEST_SHOT=game.bmp KORVELA_TEST_FRAMES=400000");
    {
        TProgram creatorProgram(dir / "creator",
                                "KORVELA_TEST_LOOPBACK=1 KORVELA_TEST_INPUT=script.txt KORVELA_TEST_FRAMES=300 KORVELA_TEST_SHOT=create.bmp");
        // A wait fails when the host ends or a program stalls, never by the time it takes.
        const auto waitFor = [&](auto done) {
            while (!done()) {
                if (testsupport::AnyStalled({&hostProgram, &guestProgram, &creatorProgram}) || !hostProgram.Running())
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            return !testsupport::AnyStalled({&hostProgram, &guestProgram, &creatorProgram});
        };
        // The hosted game proved its key to the master: it is listed.
        ASSERT_TRUE(waitFor([&] { return master.Master().CheckedCount() == 1; }))
            << testsupport::ReadText(dir / "host/ReportError.log");
        {
            TProgram watcherProgram(dir / "watcher",
                                    "KORVELA_TEST_LOOPBACK=1 KORVELA_TEST_INPUT=script.txt KORVELA_TEST_FRAMES=600 KORVELA_TEST_SHOT=join.bmp");
            EXPECT_TRUE(waitFor([&] { return !watcherProgram.Running(); }));
        }
        EXPECT_TRUE(waitFor([&] { return !creatorProgram.Running(); }));
        // The host's game runs: its first cycle is in its trail.
        EXPECT_TRUE(waitFor([&] { return TrailLines("host/trail.txt") >= 1; }));
        {
            TProgram latecomerProgram(dir / "latecomer", "KORVELA_TEST_LOOPBACK=1 KORVELA_TEST_INPUT=script.txt KORVELA_TEST_FRAMES=600 "
                                                         "KORVELA_TEST_SHOT=running.bmp");
            EXPECT_TRUE(waitFor([&] { return !latecomerProgram.Running(); }));
        }
        // The guest ends by itself, in the game, with its send window open.
        EXPECT_TRUE(waitFor([&] { return !guestProgram.Running(); }))
            << testsupport::ReadText(dir / "guest/ReportError.log");
        EXPECT_TRUE(waitFor([&] { return TrailLines("host/trail.txt") >= kListedCycles; }))
            << TrailLines("host/trail.txt") << " cycles on the host, " << TrailLines("guest/trail.txt")
            << " on the guest";
    }
    EXPECT_GE(master.Master().ListsServed(), 2);
    hostProgram.Stop();
    for (const char* shot : {"watcher/join.bmp", "creator/create.bmp", "guest/game.bmp", "latecomer/running.bmp"}) {
        EXPECT_TRUE(std::filesystem::exists(dir / shot)) << shot;
        if (const char* keep = std::getenv("KORVELA_KEEP_SHOTS"); keep != nullptr && *keep != 0 &&
                                                                  std::filesystem::exists(dir / shot))
            std::filesystem::copy_file(dir / shot,
                                       std::filesystem::path(keep) /
                                           ("listing_" + std::filesystem::path(shot).filename().string()),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    // The guest joined the listed game and played it: both trails agree.
    const std::size_t played = std::min(TrailLines("guest/trail.txt"), TrailLines("host/trail.txt"));
    ASSERT_GE(played, kListedCycles) << testsupport::ReadText(dir / "guest/ReportError.log");
    std::istringstream a(testsupport::ReadText(dir / "host/trail.txt"));
    std::istringstream b(testsupport::ReadText(dir / "guest/trail.txt"));
    std::string la, lb;
    for (std::size_t i = 0; i < played; ++i) {
        ASSERT_TRUE(std::getline(a, la));
        ASSERT_TRUE(std::getline(b, lb));
        ASSERT_EQ(la, lb) << "cycle " << i + 1;
    }
    // The line sent from the game's send window reached both machines; the second was never sent.
    for (const char* chat : {"host/chat.txt", "guest/chat.txt"}) {
        const std::string lines = testsupport::ReadText(dir / chat);
        EXPECT_NE(lines.find("Guest : Hold the line!\n"), std::string::npos) << chat << ": " << lines;
        EXPECT_EQ(lines.find("Watch the flank"), std::string::npos) << chat;
    }
}

TEST_F(NetScreensProgram, AGuestByAddressPlaysTheHostsMissionAndTheHostsExitIsToldAsALeavingHost)
{
    const std::uint16_t port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    // Each machine's profile names another player than its command line: the game takes the
    // command line's.
    MakeMachine("host", u"Profile", port);
    MakeMachine("guest", u"Profile", port);
    std::filesystem::create_directory(dir / "host/state");
    std::filesystem::create_directory(dir / "guest/state");
    // The host starts from the command line on its create screen: the eight-player Coast, Create,
    // then Start until the guest is ready. The guest came by address alone: it is ready once in the
    // lobby, and chats there.
    std::string host = Click(40, CreateRow(1)) + Click(60, kCreate);
    host += HostStarts(3600);
    std::string guest = Click(2400, kChatLine);
    const std::string line = "Ready when you are";
    for (std::size_t i = 0; i < line.size(); ++i)
        guest += std::to_string(2450 + 2 * i) + " text " + line[i] + '\n';
    guest += "2500 key Return\n" + Click(3000, kStart);
    // In the game, a line from the send window: Return opens it, "+2" is a prepared message. The
    // game's frames are counted from its first cycle, whenever the host's Start came.
    guest += "game+200 key Return\ngame+210 text +\ngame+212 text 2\ngame+220 key Return\n";
    testsupport::WriteText(dir / "host/script.txt", host);
    testsupport::WriteText(dir / "guest/script.txt", guest);
    const std::string ports = " +port " + std::to_string(port);
    TProgram hostProgram(dir / "host", "KORVELA_TEST_LOOPBACK=1 KORVELA_TEST_INPUT=script.txt KORVELA_TEST_HASH=trail.txt "
                                       "KORVELA_TEST_CHAT=chat.txt KORVELA_TEST_STATE=state KORVELA_TEST_FRAMES=400000",
                         "+host 1 +name Host" + ports);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    TProgram guestProgram(dir / "guest", "KORVELA_TEST_LOOPBACK=1 KORVELA_TEST_INPUT=script.txt KORVELA_TEST_HASH=trail.txt "
                                         "KORVELA_TEST_CHAT=chat.txt KORVELA_TEST_SHOT=left.bmp "
                                         "KORVELA_TEST_STATE=state KORVELA_TEST_FRAMES=400000",
                          "+join 127.0.0.1 +name B" + ports);
    // A wait fails when a program stalls or both have ended, never by the time it takes.
    const auto waitFor = [&](auto done) { return testsupport::WaitWhileAdvancing({&hostProgram, &guestProgram}, done); };
    ASSERT_TRUE(waitFor([&] {
        return (TrailLines("host/trail.txt") >= kCycles && TrailLines("guest/trail.txt") >= kCycles) ||
               !hostProgram.Running() || !guestProgram.Running();
    }));
    const std::string hostLog = testsupport::ReadText(dir / "host/ReportError.log");
    ASSERT_GE(TrailLines("host/trail.txt"), kCycles) << hostLog;
    ASSERT_GE(TrailLines("guest/trail.txt"), kCycles) << testsupport::ReadText(dir / "guest/ReportError.log");
    // The guest's lobby showed the host's mission, and its line reached the host; so did the line of
    // its send window in the game, expanded.
    EXPECT_NE(testsupport::ReadText(dir / "host/chat.txt").find("B : Ready when you are\n"), std::string::npos);
    EXPECT_NE(testsupport::ReadText(dir / "guest/chat.txt").find("B : Hold the line!"), std::string::npos)
        << testsupport::ReadText(dir / "guest/chat.txt") << "host chat:\n" << testsupport::ReadText(dir / "host/chat.txt")
        << "guest log:\n" << testsupport::ReadText(dir / "guest/ReportError.log");
    // Each local player plays under the name its command line gave (a save's first field holds it).
    const auto savedName = [](const std::u16string& name) {
        std::string bytes(4, '\0');
        bytes[0] = static_cast<char>(name.size());
        for (char16_t c : name + u'\0')
            bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        return bytes;
    };
    EXPECT_NE(testsupport::ReadText(dir / "host/state/game-1.save").find(savedName(u"Host")), std::string::npos);
    EXPECT_NE(testsupport::ReadText(dir / "guest/state/game-1.save").find(savedName(u"B")), std::string::npos)
        << testsupport::ReadText(dir / "guest/ReportError.log");
    // The host leaves as a player closes the program; the guest hears of it as a host leaving.
    hostProgram.Stop();
    // With the hand-over the guest's game goes on: its trail grows past the host's.
    const std::size_t hostCycles = TrailLines("host/trail.txt");
    EXPECT_TRUE(waitFor([&] { return TrailLines("guest/trail.txt") >= hostCycles + 100 || !guestProgram.Running(); }))
        << testsupport::ReadText(dir / "guest/ReportError.log");
    guestProgram.Stop();
    const std::string guestLog = testsupport::ReadText(dir / "guest/ReportError.log");
    EXPECT_EQ(guestLog.find("Load mission FAILED"), std::string::npos) << guestLog;
    EXPECT_EQ(guestLog.find("Fatal error"), std::string::npos) << guestLog;
    EXPECT_GE(TrailLines("guest/trail.txt"), hostCycles + 100) << guestLog;
    std::istringstream a(testsupport::ReadText(dir / "host/trail.txt"));
    std::istringstream b(testsupport::ReadText(dir / "guest/trail.txt"));
    std::string la, lb;
    for (std::size_t i = 0; i < kCycles; ++i) {
        ASSERT_TRUE(std::getline(a, la));
        ASSERT_TRUE(std::getline(b, lb));
        ASSERT_EQ(la, lb) << "cycle " << i + 1;
    }
    if (const char* keep = std::getenv("KORVELA_KEEP_SHOTS"); keep != nullptr && *keep != 0)
        std::filesystem::copy_file(dir / "guest/left.bmp", std::filesystem::path(keep) / "host_left.bmp",
                                   std::filesystem::copy_options::overwrite_existing);
}

// A guest that came by address has the host's mission but not its map. The Pause key in either
// lobby changes nothing there; at the start the guest cannot load the mission: it says why over its
// join screen and stays (the program is not closed), outliving the host, which plays on.
TEST_F(NetScreensProgram, AGuestThatCannotLoadTheMissionSaysSoOverTheJoinScreenAndStays)
{
    const std::uint16_t port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    MakeMachine("host", u"Host", port);
    MakeMachine("guest", u"B", port);
    ASSERT_TRUE(std::filesystem::remove(dir / "guest/Maps/Coast.dat"));
    std::string host = Click(40, CreateRow(1)) + Click(60, kCreate) + "1500 key Pause\n";
    // The host ends by itself a while into its game.
    host += HostStarts(3600) + "game+600 close\n";
    const std::string guest = "2000 key Pause\n" + Click(3000, kStart);
    testsupport::WriteText(dir / "host/script.txt", host);
    testsupport::WriteText(dir / "guest/script.txt", guest);
    const std::string ports = " +port " + std::to_string(port);
    TProgram hostProgram(dir / "host", "KORVELA_TEST_LOOPBACK=1 KORVELA_TEST_INPUT=script.txt KORVELA_TEST_HASH=trail.txt KORVELA_TEST_FRAMES=400000",
                         "+host 1 +name Host" + ports);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    TProgram guestProgram(dir / "guest", "KORVELA_TEST_LOOPBACK=1 KORVELA_TEST_INPUT=script.txt", "+join 127.0.0.1 +name B" + ports);
    // A wait fails when a program stalls or both have ended, never by the time it takes.
    const auto waitFor = [&](auto done) { return testsupport::WaitWhileAdvancing({&hostProgram, &guestProgram}, done); };
    ASSERT_TRUE(waitFor([&] { return !hostProgram.Running(); }));
    // Both lobbies survived their Pause: the host started the game and played it.
    EXPECT_GT(TrailLines("host/trail.txt"), 0u) << testsupport::ReadText(dir / "host/ReportError.log");
    const std::string guestLog = testsupport::ReadText(dir / "guest/ReportError.log");
    EXPECT_NE(guestLog.find("OnNetGameStart: the mission did not load"), std::string::npos) << guestLog;
    EXPECT_TRUE(guestProgram.Running()) << "the guest closed: " << guestLog;
    guestProgram.Stop();
}

} // namespace net_screens_program_test
