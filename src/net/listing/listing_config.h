#pragma once
// Every address, port and interval of the game listing, and the clock it runs on. The defaults
// are the product's; tests point the listing at loopback, choose free ports, shorten the waits
// and put a clock of their own in place.
#include <cstdint>
#include <string>

struct TListingConfig {
    // The master server: a dotted address or a host name.
    std::string masterName = "127.0.0.1";
    // UDP port of the master's heartbeats, TCP port of its server list.
    std::uint16_t heartbeatPort = 27900;
    std::uint16_t listPort = 28900;
    // Where the local-network search sends its queries.
    std::string lanBroadcastAddress = "255.255.255.255";
    // The first query port a reporter tries (it goes up to 99 ports beyond); 0 lets the system
    // choose one.
    std::uint16_t reporterBasePort = 26902;

    // Heartbeats: the long interval, the quick interval after a start, and how many quick ones.
    std::uint32_t heartbeatIntervalMs = 300000;
    std::uint32_t quickHeartbeatMs = 30000;
    std::int32_t quickHeartbeats = 10;

    // A listed server's answer; the local network's answers.
    std::uint32_t serverQueryTimeoutMs = 3000;
    std::uint32_t lanWaitMs = 3000;
    // The master's connection, its greeting, and the whole list.
    std::uint32_t masterConnectTimeoutMs = 5000;
    std::uint32_t masterReceiveTimeoutMs = 5000;
    std::uint32_t masterListTimeoutMs = 30000;
    // Pause between the steps of a blocking update.
    std::uint32_t stepSleepMs = 10;

    // Milliseconds, wrapping at 2^32; sleeps of the blocking calls.
    std::uint32_t (*tickCount)() = nullptr;
    void (*sleep)(std::uint32_t ms) = nullptr;
};

// Set before the listing runs (at start-up, or by a test before it starts any thread of its own);
// afterwards only read, by whichever thread drives a reporter or a list.
TListingConfig& ListingConfig();
// Back to the product's values and the system clock.
void ResetListingConfig();

std::uint32_t ListingTick();
void ListingSleep(std::uint32_t ms);
