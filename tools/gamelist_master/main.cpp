// korvela-gamelist-master [--address A] [--heartbeat-port P] [--list-port P] [--game NAME:KEY]...
//                         [--server NAME:A.B.C.D:PORT]... [--piece N]
//
// A game-listing master for one machine: games report to it with heartbeats (UDP, default port
// 27900), and the join screens fetch its list (TCP, default port 28900). It listens on 127.0.0.1
// unless told otherwise. --game replaces the default game name "gmtest" and its key by the ones
// given (repeatable); --server lists a game without its heartbeats; --piece sends list replies in
// pieces of N bytes. It prints the ports it listens on, then runs until interrupted. A tool of the
// tests and of whoever tries the listing, not a part of the game.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "master.h"

namespace {

std::atomic<bool> g_Stop{false}; // set by the signal handler, read by the loop

void OnSignal(int)
{
    g_Stop = true;
}

bool ParsePort(const char* text, std::uint16_t& port)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v < 0 || v > 65535)
        return false;
    port = static_cast<std::uint16_t>(v);
    return true;
}

int Usage()
{
    std::fprintf(stderr, "Use: korvela-gamelist-master [--address A] [--heartbeat-port P] [--list-port P] "
                         "[--game NAME:KEY]... [--server NAME:A.B.C.D:PORT]... [--piece N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    TMasterOptions options;
    bool gamesGiven = false;
    std::vector<std::pair<std::string, ListingAddr>> servers;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        if (arg == "--address") {
            options.address = value;
        } else if (arg == "--heartbeat-port") {
            if (!ParsePort(value, options.heartbeatPort))
                return Usage();
        } else if (arg == "--list-port") {
            if (!ParsePort(value, options.listPort))
                return Usage();
        } else if (arg == "--game") {
            const char* colon = std::strchr(value, ':');
            if (!colon)
                return Usage();
            if (!gamesGiven)
                options.games.clear();
            gamesGiven = true;
            options.games.emplace_back(std::string(value, colon), std::string(colon + 1));
        } else if (arg == "--server") {
            const std::string text = value;
            const std::size_t a = text.find(':');
            const std::size_t b = text.rfind(':');
            std::uint32_t address = 0;
            std::uint16_t port = 0;
            if (a == std::string::npos || a == b || !ParseDottedAddress(text.substr(a + 1, b - a - 1).c_str(), address) ||
                !ParsePort(text.substr(b + 1).c_str(), port))
                return Usage();
            servers.emplace_back(text.substr(0, a), ListingAddr{address, port});
        } else if (arg == "--piece") {
            options.replyPiece = std::atoi(value);
        } else {
            return Usage();
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    TGameListMaster master;
    if (!master.Open(options))
        return 1;
    for (const auto& [game, address] : servers)
        master.AddServer(game, address);
    std::printf("korvela-gamelist-master: heartbeats on UDP %s:%u, lists on TCP %s:%u\n", options.address.c_str(),
                master.HeartbeatPort(), options.address.c_str(), master.ListPort());
    std::fflush(stdout);
    master.Run(g_Stop);
    return 0;
}
