#pragma once
// What the session layer's server and client share: identifiers, settings, the description a
// host publishes and the results and reasons its notices carry. The transport under the network
// game: TCP connections carry framed messages, guaranteed and in order; UDP datagrams find hosts.
#include <array>
#include <cstdint>
#include <string>

// A 16-byte identifier: the application identifier and a host's instance.
using TSessionGuid = std::array<std::uint8_t, 16>;

// The longest session name a host publishes, in UTF-16 code units (a longer one is cut).
constexpr std::size_t SESSION_MAX_NAME = 259;
// The longest player name a client gives, in UTF-16 code units (a longer one is cut).
constexpr std::size_t SESSION_MAX_PLAYER_NAME = 64;
// The size of the application's own block in a session description.
constexpr std::size_t SESSION_RESERVED_SIZE = 12;
// The largest message the layer carries; a larger Send is refused.
constexpr std::size_t SESSION_MAX_MESSAGE = 65535;
// Player ids the layer hands out are above this (ids 1..8 are the game's computer players).
constexpr std::uint32_t SESSION_LAST_RESERVED_ID = 8;
// The UDP port every host of the local network listens on for broadcast searches.
constexpr std::uint16_t SESSION_DEFAULT_DISCOVERY_PORT = 27350;
// The port a search or connect by address uses when none is given.
constexpr std::uint16_t SESSION_DEFAULT_PORT = 27351;

// Every interval and address of the layer; tests shorten the intervals and keep to loopback.
struct TSessionConfig {
    // Where a host listens (TCP and the search answers), and where a client's search socket binds.
    std::string bindAddress = "0.0.0.0";
    // Where a host's broadcast listener binds; the any-address hears every broadcast.
    std::string discoveryBindAddress = "0.0.0.0";
    // Where a client's broadcast search goes: the local network.
    std::string broadcastAddress = "255.255.255.255";
    // The broadcast listener's port; 0 lets the first host pick a free one (read back with
    // TSessionServer::DiscoveryPort) that other hosts then share.
    std::uint16_t discoveryPort = SESSION_DEFAULT_DISCOVERY_PORT;
    // A connection that has sent nothing for this long sends a keep-alive.
    std::uint32_t keepAliveMs = 1000;
    // A peer heard nothing from for this long is dead.
    std::uint32_t timeoutMs = 20000;
    // A connect not welcomed within this time fails.
    std::uint32_t connectTimeoutMs = 10000;
    // A search repeats its query this often until cancelled.
    std::uint32_t enumRetryMs = 1500;
    // How long a closing connection waits for its last bytes to leave and for the peer to close.
    std::uint32_t lingerMs = 2000;
    // A peer that reads so slowly that this much waits unsent is dropped as dead: far above what a
    // game queues for a slow peer in its drop limit, and a bound on what a peer that never reads
    // can make the host hold.
    std::uint32_t maxBacklogBytes = 4u << 20;
    // The most players, and the most clients still greeting, that a host keeps at once: far above
    // any game, a bound against a flood of connections.
    std::uint32_t maxConnections = 64;
};

// What a host publishes to searching clients.
struct TSessionDesc {
    std::u16string sessionName;
    std::uint32_t maxPlayers = 0;
    std::array<std::uint8_t, SESSION_RESERVED_SIZE> reserved{};
};

// The completion of a connect or a search.
enum class TAsyncResult : std::uint8_t {
    Ok = 0,
    Cancelled = 1,
    // The host is of another application, instance or version, or takes no more players.
    Refused = 2,
    // The address could not be resolved, or nothing listens there.
    Unreachable = 3,
    TimedOut = 4,
    // A connect while the client is already connecting or connected.
    Busy = 5,
};

// Why a player left a host.
enum class TDestroyReason : std::uint32_t {
    Normal = 1,         // the client closed
    ConnectionLost = 2, // silent beyond the time-out, or the connection broke
    HostDestroyed = 3,  // the host sent it away (TSessionServer::DestroyClient)
};

// Why a client's session ended.
enum class TTerminateReason : std::uint8_t {
    ConnectionLost = 1, // the host fell silent or the connection broke
    HostEnded = 2,      // the host sent the client away or closed; the notice carries its data
};

// One host's answer to a search.
struct THostAnswer {
    std::uint32_t handle = 0; // the search that heard it
    TSessionGuid application{};
    TSessionGuid instance{};
    std::u16string sessionName;
    std::uint32_t maxPlayers = 0;
    std::uint32_t currentPlayers = 0;
    std::array<std::uint8_t, SESSION_RESERVED_SIZE> reserved{};
    std::string address; // the host's address as dotted text
    std::uint16_t port = 0;
    std::uint32_t roundTripMs = 0;
};
