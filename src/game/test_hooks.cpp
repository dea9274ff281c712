#include "game/test_hooks.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/lifetimes.h"
#include "core/memory_stream.h"
#include "core/random_table.h"
#include "core/settings.h"
#include "devices/display.h"
#include "devices/mouse.h"
#include "devices/video.h"
#include "editor/map_writer.h"
#include "game/frame_drawing.h"
#include "game/game_load.h"
#include "game/mission.h"
#include "game/save_game.h"
#include "net/listing/listing_config.h"
#include "net/net_chat.h"
#include "net/net_game.h"
#include "net/net_messages.h"
#include "net/net_server.h"
#include "net/net_session.h"
#include "platform/events.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/surface.h"
#include "platform/text.h"
#include "scene/map_view.h"
#include "ui/frontend/menus.h"
#include "ui/setup_screen.h"
#include "ui/widgets/window_stack.h"
#include "world/map/map_file.h"
#include "world/players/sim_checksum.h"
#include "world/players/strateg.h"
#include "world/units/unit.h"

namespace {

// The sample setup of a random map: this machine's player first, each computer player on a team
// of its own.
void SetSampleSetup(const char* mapName)
{
    SetRandomMapName(mapName);
    std::uint8_t players = GetMapPlayerCount(mapName);
    if (players > 8)
        players = 8;
    g_SetupPlayerCount = players;
    for (std::uint8_t i = 0; i < 8; ++i) {
        TSetupPlayer& row = g_SetupPlayers[i];
        row = {};
        const std::u16string name = i == 0 ? u"Player" : u"Computer " + std::u16string(1, u'0' + i);
        std::copy(name.begin(), name.end(), row.name);
        row.nation = static_cast<std::uint8_t>(i % 5);
        row.colour = i;
        row.team = static_cast<std::uint8_t>(i + 1);
        row.level = i == 0 ? 4 : 2;
    }
}

void PutU16(std::string& out, std::uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}

void PutU32(std::string& out, std::uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

} // namespace

void PrepareTestGame(const char* path)
{
    const bool randomMap = std::strncmp(path, "Maps\\", 5) == 0 || std::strncmp(path, "Maps/", 5) == 0;
    if (randomMap) {
        g_GameType = GAME_TYPE_RANDOM_MAP;
        g_MissionPath.clear();
        SetSampleSetup(path + 5);
    } else {
        g_GameType = 0;
        g_MissionPath = path;
    }
}

bool LoadTestGame(const char* path)
{
    const std::string_view named(path);
    const bool saved = named.size() > 4 && named.substr(named.size() - 4) == ".svg";
    if (!saved)
        PrepareTestGame(path);
    if (!LoadGame(path, saved, nullptr))
        return false;
    if (!saved && g_GameType == GAME_TYPE_RANDOM_MAP)
        SetRandomMapWarTemplates();
    return true;
}

namespace {
// KORVELA_TEST_CHAT: the file the chat lines shown here are appended to (UTF-8, one a line).
// Main thread only.
std::string s_TestChatPath;
void AppendTestChatLine(const std::u16string& line)
{
    if (std::FILE* f = std::fopen(s_TestChatPath.c_str(), "ab")) {
        const std::string text = plat::Utf16ToUtf8(line) + "\n";
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}
} // namespace

void ApplyTestNetSettings()
{
    if (const char* chat = std::getenv("KORVELA_TEST_CHAT"); chat != nullptr && *chat != 0) {
        s_TestChatPath = chat;
        SetChatShownHook(AppendTestChatLine);
    }
    const char* loopback = std::getenv("KORVELA_TEST_LOOPBACK");
    const char* net = std::getenv("KORVELA_TEST_NET");
    if ((loopback == nullptr || *loopback == 0) && (net == nullptr || *net == 0))
        return;
    g_NetSessionConfig.bindAddress = "127.0.0.1";
    g_NetSessionConfig.discoveryBindAddress = "127.255.255.255";
    g_NetSessionConfig.broadcastAddress = "127.255.255.255";
    // The game listing's local search as well; its master is the one Data\GameList.inf names.
    ListingConfig().lanBroadcastAddress = "127.255.255.255";
}

void StartTestGame()
{
    // The test seed also feeds a random map started from the menus.
    if (const char* seed = std::getenv("KORVELA_TEST_SEED"); seed != nullptr && *seed != 0)
        g_RandSeed = static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10));
    const char* path = std::getenv("KORVELA_TEST_MISSION");
    if (path == nullptr || *path == 0)
        return;
    // The game starts from the front menu, as the single-player screens start it.
    if (g_MainMenuWindow != nullptr)
        CloseWindow(g_MainMenuWindow);
    g_MainMenuShown = 0;
    if (const char* seed = std::getenv("KORVELA_TEST_SEED"); seed != nullptr && *seed != 0)
        g_RandSeed = static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10));
    // The menus switch the display to the game's mode before a load; the view takes its size
    // from it.
    ChangeScreenMode(g_ScreenMode);
    SetViewSizeByScreen();
    if (!LoadTestGame(path))
        ReportError("LoadGame FAILED");
}

std::string FrontImageBmp()
{
    std::lock_guard lock(g_InputLock);
    const plat::Surface* front = g_pDDSPrimary;
    if (front == nullptr || front->Width() <= 0 || front->Height() <= 0)
        return {};
    const int w = front->Width();
    const int h = front->Height();
    const int row = (w * 3 + 3) & ~3;
    std::string out = "BM";
    PutU32(out, 54 + row * h);
    PutU32(out, 0);
    PutU32(out, 54);
    PutU32(out, 40);
    PutU32(out, w);
    PutU32(out, h);
    PutU16(out, 1);
    PutU16(out, 24);
    PutU32(out, 0);
    PutU32(out, row * h);
    PutU32(out, 2835);
    PutU32(out, 2835);
    PutU32(out, 0);
    PutU32(out, 0);
    const bool is555 = front->Format() == plat::PixelFormat::RGB555;
    const plat::PixelBuffer& pixels = front->Pixels();
    for (int y = h - 1; y >= 0; --y) {
        const std::uint8_t* src = pixels.Bits() + static_cast<std::size_t>(y) * pixels.Pitch();
        for (int x = 0; x < w; ++x) {
            const std::uint16_t p = static_cast<std::uint16_t>(src[2 * x] | src[2 * x + 1] << 8);
            const int r = is555 ? (p >> 10 & 31) << 3 : (p >> 11 & 31) << 3;
            const int g = is555 ? (p >> 5 & 31) << 3 : (p >> 5 & 63) << 2;
            const int b = (p & 31) << 3;
            out += static_cast<char>(b);
            out += static_cast<char>(g);
            out += static_cast<char>(r);
        }
        out.append(static_cast<std::size_t>(row - w * 3), '\0');
    }
    return out;
}

void WriteTestProgress(std::uint32_t count, bool last)
{
    if (!last && count != 1 && count % 16 != 0)
        return;
    // Opened once, on the first count. The number has a fixed width and is written over the same
    // bytes in one call: a reader sees a whole count, never a file emptied in between.
    static const int fd = [] {
        const char* path = std::getenv("KORVELA_TEST_PROGRESS");
        if (path == nullptr || *path == 0)
            return -1;
        const int f = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (f < 0)
            ReportError(std::string("KORVELA_TEST_PROGRESS: cannot write ") + path);
        return f;
    }();
    // Whether a write failed already, so that the log gets one line, not one a count. Main thread
    // only; the program's lifetime.
    static bool s_Failed = false;
    if (fd < 0 || s_Failed)
        return;
    char line[16];
    const int n = std::snprintf(line, sizeof line, "%010u\n", static_cast<unsigned>(count));
    if (pwrite(fd, line, static_cast<std::size_t>(n), 0) != n) {
        s_Failed = true;
        ReportError("KORVELA_TEST_PROGRESS: the count could not be written");
    }
}

void WriteTestHashLine()
{
    // Opened once, on the first cycle; the lines are flushed as they come, so a trail survives a
    // program that is ended.
    static std::FILE* file = [] {
        const char* path = std::getenv("KORVELA_TEST_HASH");
        std::FILE* f = path != nullptr && *path != 0 ? std::fopen(path, "wb") : nullptr;
        if (path != nullptr && *path != 0 && f == nullptr)
            ReportError(std::string("KORVELA_TEST_HASH: cannot write ") + path);
        return f;
    }();
    if (file == nullptr)
        return;
    char line[40];
    FormatChecksumLine(line, g_FrameCounter, CycleChecksum());
    std::fputs(line, file);
    std::fflush(file);
}

bool IsTestStateName(std::string_view name)
{
    if (name.empty() || name.size() > 40)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

namespace {

bool WriteStatePart(const std::string& path, const void* data, std::size_t size)
{
    if (plat::WriteFileAtomic(path, data, size))
        return true;
    ReportError("KORVELA_TEST_STATE: cannot write " + path);
    return false;
}

// The program's own writable segments (.data, .bss and their neighbours) as they stand: for each,
// its link-time address and size (two 64-bit little-endian numbers), then its bytes. They are read
// through /proc/self/mem, so that the sanitizers' poisoned gaps between globals are copied as they
// are and nothing is reported; another thread may be writing while they are read, which a
// comparison of two dumps must allow for.
std::string WritableSegments()
{
    struct TSegment {
        std::uint64_t vaddr = 0, size = 0, bias = 0;
    };
    std::vector<TSegment> segments;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& out = *static_cast<std::vector<TSegment>*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type == PT_LOAD && (ph.p_flags & PF_W) != 0)
                    out.push_back({ph.p_vaddr, ph.p_memsz, info->dlpi_addr});
            }
            return 1; // the program itself comes first; the libraries are not its state
        },
        &segments);
    std::string out;
    const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    for (const TSegment& seg : segments) {
        std::string bytes(seg.size, '\0');
        const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(seg.bias + seg.vaddr));
        if (got != static_cast<ssize_t>(bytes.size()))
            continue;
        for (const std::uint64_t v : {seg.vaddr, seg.size})
            for (int b = 0; b < 8; ++b)
                out += static_cast<char>(v >> (8 * b) & 0xFF);
        out += bytes;
    }
    ::close(fd);
    return out;
}

} // namespace

void WriteTestState(const std::string& name)
{
    const char* dir = std::getenv("KORVELA_TEST_STATE");
    if (dir == nullptr || *dir == 0)
        return;
    if (!IsTestStateName(name)) {
        ReportError("KORVELA_TEST_STATE: the state's name \"" + name.substr(0, 40) +
                    "\" is not 1..40 letters, digits, '-' or '_'; nothing is written");
        return;
    }
    const std::string base = std::string(dir) + "/" + name;
    std::string listing;
    for (int l = 0; l < LIFETIME_COUNT; ++l) {
        const auto lifetime = static_cast<TLifetime>(l);
        listing += std::string("== ") + LifetimeName(lifetime) + (LifetimeOpen(lifetime) ? "\n" : " (closed)\n");
        listing += LifetimeStateListing(lifetime);
    }
    if (!WriteStatePart(base + ".lifetimes", listing.data(), listing.size()))
        return;
    if (const char* globals = std::getenv("KORVELA_TEST_GLOBALS"); globals != nullptr && *globals == '1') {
        const std::string segments = WritableSegments();
        if (segments.empty())
            ReportError("KORVELA_TEST_STATE: the program's writable segments cannot be read; " + name + ".globals is not written");
        else if (!WriteStatePart(base + ".globals", segments.data(), segments.size()))
            return;
    }
    if (g_bEditorMode) {
        TMapFileData map;
        TMapFileTail tail;
        TOfStreamMemory out;
        if (!DescribeEditorMap(map, tail) || !WriteMapImage(out, map, tail))
            ReportError("KORVELA_TEST_STATE: the editor's map cannot be described; " + name + ".map is not written");
        else
            WriteStatePart(base + ".map", out.Data(), static_cast<std::size_t>(out.Size()));
        out.Free();
        return;
    }
    if (!g_bGameLoaded)
        return;
    char line[40];
    FormatChecksumLine(line, g_FrameCounter, SimulationChecksum());
    if (!WriteStatePart(base + ".checksum", line, std::strlen(line)))
        return;
    TOfStreamMemory out;
    if (!BuildSaveImage(out))
        ReportError("KORVELA_TEST_STATE: the game cannot be saved; " + name + ".save is not written");
    else
        WriteStatePart(base + ".save", out.Data(), static_cast<std::size_t>(out.Size()));
    out.Free();
}

void WriteTestStateBeforeCycle()
{
    // The games begun when the last state was written. Main thread only; the program's lifetime.
    static unsigned s_GamesSeen = 0;
    const unsigned games = LifetimeBegins(TLifetime::Game);
    if (games == s_GamesSeen)
        return;
    s_GamesSeen = games;
    WriteTestState("game-" + std::to_string(games));
}

void WriteTestShot()
{
    const char* path = std::getenv("KORVELA_TEST_SHOT");
    if (path == nullptr || *path == 0)
        return;
    const std::string bmp = FrontImageBmp();
    if (bmp.empty() || !plat::WriteFileAtomic(path, bmp.data(), bmp.size()))
        ReportError(std::string("KORVELA_TEST_SHOT: cannot write ") + path);
}

std::string TestUnitsText()
{
    std::string out;
    char line[96];
    for (std::uint8_t p = 0; p < 8; ++p) {
        if (g_Strateg[p] == nullptr)
            continue;
        for (const TUnit* u = g_Strateg[p]->FirstUnit; u != nullptr; u = u->m_pNext) {
            if (u->Dead != 0)
                continue;
            std::snprintf(line, sizeof line, "%u %u %.2f %.2f\n", static_cast<unsigned>(p),
                          static_cast<unsigned>(u->UniqueId()), static_cast<double>(u->X), static_cast<double>(u->Y));
            out += line;
        }
    }
    return out;
}

void WriteTestUnits()
{
    const char* path = std::getenv("KORVELA_TEST_UNITS");
    if (path == nullptr || *path == 0)
        return;
    const std::string text = TestUnitsText();
    if (!plat::WriteFileAtomic(path, text.data(), text.size()))
        ReportError(std::string("KORVELA_TEST_UNITS: cannot write ") + path);
}

// ---- the network start without screens ----------------------------------------------------------

namespace {

// What KORVELA_TEST_NET asked for. Main thread only.
struct TTestNet {
    bool active = false;
    bool host = false;
    int persons = 1;
    int computers = 0;
    std::uint32_t cycles = 0; // the program ends at this cycle (0: never by itself)
    std::uint32_t die = 0;    // the program ends abruptly at this cycle (0: never)
    bool hostile = false;     // sends orders for others, wild values and malformed frames
    std::uint32_t lastHostile = 0;
    std::uint8_t step = 1;
    std::uint16_t interval = 30;
    int phase = 0;            // -1 the film, 0 searching, 1 connecting, 2 in the lobby, 3 started, 4 ending
    std::uint32_t phaseStart = 0;
    bool phaseStartSet = false;
};
TTestNet s_TestNet;

// A lobby, a connection or an ending is given this long before the test start gives up.
constexpr std::uint32_t kTestNetWaitMs = 60000;

std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

void EndTestNet(const char* why)
{
    if (why != nullptr)
        ReportError(why);
    CloseNetwork();
    s_TestNet.phase = 4;
    plat::PostAppMessage(plat::MSG_CLOSE);
}

int PersonsAtHost()
{
    TServer* server = g_pServer.load();
    if (server == nullptr)
        return 0;
    int n = 0;
    for (const TServerPlayer& p : server->Players())
        if (!p.IsComputer())
            ++n;
    return n;
}

// What a hostile machine sends: orders for another player and with wild values, and frames the
// host must refuse. The host counts every order it receives, so this machine's own grants go on.
void SendHostileMessages(Cl_Client& client)
{
    TNetData other;
    other.PlayerSend = static_cast<std::uint8_t>((MyPlayer + 1) % 8);
    other.commandClass = 3;
    other.id = 70;
    other.cycle = kadr_now;
    client.SendCommandMessage(other);
    TNetData wild;
    wild.PlayerSend = 200;
    wild.commandClass = 0xFF;
    wild.id = 0xFFFF;
    wild.x = INT32_MIN;
    wild.y = INT32_MAX;
    wild.houseRef = 0xFFFE;
    wild.unitIndex = 0xFFFE;
    wild.unitPlayer = 0xFE;
    wild.cycle = kadr_now - 1000;
    for (auto& p : wild.params)
        p = 0xFFFFFFFFu;
    client.SendCommandMessage(wild);
    const std::uint8_t junk[7] = {0xFF, 0, 0x80, 1, 2, 3, 4};
    client.SendGameMessage(99, junk);
    client.SendGameMessage(NET_GAME_TURN, std::span<const std::uint8_t>(junk, 3));
    client.SendGameMessage(NET_GAME_LOBBY_ROW, junk);
    client.SendGameMessage(NET_GAME_START, junk);
    client.SendGameMessage(NET_GAME_ADD_COMPUTER, junk);
}

} // namespace

bool StartNetMission()
{
    const TNetGameState& st = NetGameState();
    TGameSetup setup;
    setup.SlotCount() = 8;
    setup.PlayerCount() = st.slotCount;
    for (int i = 0; i < st.slotCount; ++i) {
        const TNetLobbySlot& slot = st.slots[static_cast<std::size_t>(i)];
        setup.Nation(i) = slot.nation <= NET_LAST_NATION ? slot.nation : 0;
        setup.Colour(i) = slot.colour & 7;
        setup.Team(i) = slot.team;
        if (slot.state == 4 || slot.state == 5)
            setup.Level(i) = slot.state;
        else
            setup.Level(i) = static_cast<std::uint8_t>(std::clamp<int>(slot.state, 1, 3));
        setup.SetName(i, slot.name);
    }
    g_GameType = 0;
    g_MissionPath = g_NetGame.missionPath;
    g_RandSeed = g_NetGame.sessionValue;
    // A change of the display's mode makes the front menu again: it is closed afterwards.
    ChangeScreenMode(g_ScreenMode);
    SetViewSizeByScreen();
    if (g_MainMenuWindow != nullptr)
        CloseWindow(g_MainMenuWindow);
    g_MainMenuShown = 0;
    if (!LoadGame(g_NetGame.missionPath.c_str(), false, &setup)) {
        ReportError("LoadGame FAILED");
        // Nothing half built stays behind a failed load.
        FreeGame();
        return false;
    }
    return true;
}

bool StartTestNetGame()
{
    const char* setting = std::getenv("KORVELA_TEST_NET");
    if (setting == nullptr || *setting == 0)
        return false;
    TTestNet t;
    t.active = true;
    std::string name = "Player";
    std::string mission;
    unsigned long port = 0;
    std::string text = setting;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(at, end - at);
        at = end + 1;
        const std::size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        const unsigned long number = std::strtoul(value.c_str(), nullptr, 10);
        if (key == "host" || key == "join")
            t.host = key == "host";
        else if (key == "port")
            port = number;
        else if (key == "name")
            name = value.substr(0, NET_NAME_UNITS - 1);
        else if (key == "mission")
            mission = value;
        else if (key == "persons")
            t.persons = static_cast<int>(std::min<unsigned long>(number, NET_MAX_PLAYERS));
        else if (key == "computers")
            t.computers = static_cast<int>(std::min<unsigned long>(number, NET_LAST_COMPUTER_ID - 1));
        else if (key == "cycles")
            t.cycles = static_cast<std::uint32_t>(number);
        else if (key == "hostile")
            t.hostile = true;
        else if (key == "die")
            t.die = static_cast<std::uint32_t>(number);
        else if (key == "step")
            t.step = static_cast<std::uint8_t>(std::clamp<unsigned long>(number, 1, 50));
        else if (key == "interval")
            t.interval = static_cast<std::uint16_t>(std::clamp<unsigned long>(number, 1, 1000));
        else if (key == "speed")
            g_GameSpeed = g_GameSpeedSetting = static_cast<std::uint8_t>(std::min<unsigned long>(number, 255));
        else if (!key.empty()) {
            ReportError("KORVELA_TEST_NET: an unknown key: " + key);
            return false;
        }
    }
    if (port == 0 || port > 65535 || mission.empty()) {
        ReportError("KORVELA_TEST_NET: a port and a mission are needed");
        return false;
    }
    s_TestNet = t;
    ResetNetGameState();
    g_NetGame = {};
    // Loopback by address and port: the tests never leave the machine.
    g_NetGame.profile = {Widen(name), 1, u"127.0.0.1", static_cast<std::uint16_t>(port)};
    g_NetGame.sessionName = Widen(mission).substr(0, NET_SESSION_NAME_UNITS - 1);
    g_NetGame.missionPath = mission;
    g_NetGame.turnIntervalMs = t.interval;
    g_NetGame.turnStep = t.step;
    NetGameServices().leaveGame = [] { EndTestNet(nullptr); };
    // The opening film is skipped; the session starts once it is gone, since its end makes the
    // front menu again.
    if (g_VideoPlaying)
        SkipVideo();
    s_TestNet.phase = -1;
    return true;
}

void TestNetGameTurn(std::uint32_t now)
{
    TTestNet& t = s_TestNet;
    if (!t.active)
        return;
    if (!t.phaseStartSet) {
        t.phaseStart = now;
        t.phaseStartSet = true;
    }
    const auto next = [&](int phase) {
        t.phase = phase;
        t.phaseStart = now;
    };
    const bool late = now - t.phaseStart >= kTestNetWaitMs;
    Cl_Client* client = g_pClient.load();
    switch (t.phase) {
    case -1:
        if (g_VideoPlaying != 0)
            SkipVideo();
        if (g_VideoPlaying != 0 || g_VideoState != 0) {
            if (late)
                EndTestNet("KORVELA_TEST_NET: the opening film did not end");
            return;
        }
        if (t.host && !StartNetHost(NET_PHASE_LOBBY, nullptr))
            return EndTestNet("KORVELA_TEST_NET: the host did not start");
        if (!StartNetClient())
            return EndTestNet("KORVELA_TEST_NET: the client did not start");
        next(0);
        return;
    case 0:
        // The host's own client joins its own session; another joins the one at the port it was given.
        if (client != nullptr && client->IsHostFound() &&
            TakeSessionOf(g_NetGame.sessionName,
                          t.host ? OwnSessionId() : TNetSessionId{{}, g_NetGame.profile.port, {}})) {
            if (!client->JoinSelectedGame(t.host ? 1 : 0))
                return EndTestNet("KORVELA_TEST_NET: the join failed");
            next(1);
        } else if (late) {
            EndTestNet("KORVELA_TEST_NET: no host was found");
        }
        return;
    case 1:
        if (client != nullptr && client->IsConnected() && client->OwnId() != 0) {
            if (t.host) {
                // Computer players take the first numbers after the host's own player.
                for (int i = 0; i < t.computers; ++i) {
                    std::vector<std::uint8_t> payload;
                    const auto id = static_cast<std::uint8_t>(i + 1);
                    WriteComputerPlayer({id, static_cast<std::uint8_t>((i + 1) % 5), 0,
                                         static_cast<std::uint8_t>(i + 2), 2},
                                        payload);
                    client->SendGameMessage(NET_GAME_ADD_COMPUTER, payload);
                }
            }
            next(2);
        } else if (late) {
            EndTestNet("KORVELA_TEST_NET: the connection was not taken");
        }
        return;
    case 2:
        if (g_NetMode == 3) {
            next(3);
        } else if (t.host && client != nullptr && g_NetMode == 1 && PersonsAtHost() >= t.persons &&
                   g_pServer.load()->PlayerCount() >= t.persons + t.computers) {
            std::vector<std::uint8_t> payload;
            WriteStartRequest({client->OwnId(), t.step, t.interval}, payload);
            client->SendGameMessage(NET_GAME_START, payload);
            g_NetMode = 2;
        } else if (late) {
            EndTestNet("KORVELA_TEST_NET: the game did not start");
        }
        return;
    case 3:
        if (t.die != 0 && kadr_now >= t.die) {
            // A machine that crashes: no goodbye, no closing of anything.
            std::fflush(nullptr);
            std::raise(SIGKILL);
        }
        if (t.hostile && client != nullptr && g_NetMode == 3 && kadr_now >= t.lastHostile + 50) {
            t.lastHostile = kadr_now;
            SendHostileMessages(*client);
        }
        if (t.cycles != 0 && kadr_now >= t.cycles) {
            if (g_IsHost == 0 || g_NetMode != 3)
                return EndTestNet(nullptr);
            // The host stays until the others have gone, so none of them loses it before its end.
            next(5);
        } else if (g_NetMode == 0) {
            EndTestNet("KORVELA_TEST_NET: the network game ended before its last cycle");
        }
        return;
    case 5:
        if (PersonsAtHost() <= 1 || now - t.phaseStart >= 30000)
            EndTestNet(nullptr);
        return;
    default:
        return;
    }
}
