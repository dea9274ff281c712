#pragma once
// A game-listing master server of the project's own, for the tests and for a person who runs the
// whole listing on one machine: it takes the games' heartbeats over UDP, checks each game with a
// "\secure\" challenge against the game name's secret key, and hands the checked games of a game
// name to clients over TCP after their own challenge, as a list of address records or as a field
// listing. Not a part of the game.
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/listing/listing_socket.h"

struct TMasterOptions {
    // Where both sockets listen: loopback unless a person chooses otherwise.
    std::string address = "127.0.0.1";
    std::uint16_t heartbeatPort = 27900; // 0: the system chooses
    std::uint16_t listPort = 28900;
    // Game names and their secret keys; heartbeats of other names are ignored.
    std::vector<std::pair<std::string, std::string>> games = {{"gmtest", "Wq3vNd"}};
    // A game not heard from for this long leaves the list (heartbeats come every 5 minutes).
    std::uint32_t serverTimeoutMs = 360000;
    // A list client that has not sent its request within this time is dropped.
    std::uint32_t clientTimeoutMs = 10000;
    // Above 0: list replies leave in sends of this many bytes, so clients meet records cut in
    // the middle.
    std::int32_t replyPiece = 0;
};

class TGameListMaster {
public:
    TGameListMaster() = default;
    ~TGameListMaster();
    TGameListMaster(const TGameListMaster&) = delete;
    TGameListMaster& operator=(const TGameListMaster&) = delete;

    // Binds both sockets; false (with the reason on standard error) when one cannot be bound.
    bool Open(const TMasterOptions& options);
    void Close();
    std::uint16_t HeartbeatPort() const { return m_HeartbeatPort; }
    std::uint16_t ListPort() const { return m_ListPort; }

    // A game listed without heartbeats or a check (before Run starts).
    void AddServer(const std::string& game, ListingAddr server);

    // One pass: waits up to waitMs for a datagram or a connection, and handles what came.
    void Step(std::uint32_t waitMs);
    // Steps until stop is set.
    void Run(const std::atomic<bool>& stop);

    // Read by other threads (tests) while the master runs.
    int CheckedCount() const { return m_Checked.load(); }
    int ListsServed() const { return m_ListsServed.load(); }

private:
    struct Server {
        std::string game;
        ListingAddr address;
        bool checked = false;
        bool fixed = false; // added by AddServer: never expires
        std::string challenge;
        std::uint32_t lastSeen = 0;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    struct Client {
        ListingSocket socket = kInvalidSocket;
        std::string challenge;
        std::string input;
        std::uint32_t since = 0;
    };

    void OnDatagram();
    void OnHeartbeat(const std::vector<std::pair<std::string, std::string>>& pairs, ListingAddr from);
    void OnReply(const std::vector<std::pair<std::string, std::string>>& pairs, ListingAddr from);
    void OnAccept();
    // false when the client is done (answered or refused) and is to be closed.
    bool OnClientData(Client& client);
    std::string ListReply(const std::string& word, const std::string& game) const;
    const std::string* KeyOf(const std::string& game) const;
    Server* Find(ListingAddr address);
    std::string NewChallenge();
    void Expire();
    void CountChecked();

    TMasterOptions m_Options;
    ListingSocket m_Udp = kInvalidSocket;
    ListingSocket m_Listen = kInvalidSocket;
    std::uint16_t m_HeartbeatPort = 0;
    std::uint16_t m_ListPort = 0;
    std::vector<Server> m_Servers;
    std::vector<Client> m_Clients;
    std::uint32_t m_Seed = 1;
    // The master's own state belongs to the thread that steps it; only these two are atomic.
    std::atomic<int> m_Checked{0};
    std::atomic<int> m_ListsServed{0};
};
