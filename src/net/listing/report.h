#pragma once
// Reporting a hosted game to the game-listing master: heartbeats over UDP to the master, and
// answers to the text queries that the master and players send to the game's query port.
//
// One thread drives the reporting (the static record, the current record and the master
// address are touched only by it); nothing here is shared with the server list.
#include <cstdint>
#include <functional>
#include <string_view>

#include "net/listing/listing_socket.h"

// Writes key/value pairs ("\key\value...") into the buffer; bufferSize is always 1400.
using RptCallback = void (*)(char* buffer, std::int32_t bufferSize, void* userData);

struct RptRecord {
    ListingSocket querySocket = kInvalidSocket;
    ListingSocket heartbeatSocket = kInvalidSocket;
    char gameName[64] = {};
    char secretKey[128] = {};
    RptCallback basicCallback = nullptr;
    RptCallback infoCallback = nullptr;
    RptCallback rulesCallback = nullptr;
    RptCallback playersCallback = nullptr;
    std::uint32_t lastHeartbeat = 0; // 0 = none sent yet
    std::int32_t queryId = 0;
    std::int32_t packetNumber = 0;
    std::int32_t queryPort = 0;
    std::int8_t stateCounter = 0;    // above 0 while quick heartbeats are due
    void* userData = nullptr;
};

// Results of the inits.
constexpr int kRptOk = 0;
constexpr int kRptNoSocket = 1;
constexpr int kRptNoPort = 2;
constexpr int kRptNoMaster = 3;
constexpr int kRptBadName = 4; // an empty game name, or a name or key too long for the record

// Limits of the protocol.
constexpr std::int32_t kRptBufferSize = 1400;
constexpr std::int32_t kRptMaxPacketPairs = 1350;
constexpr std::int32_t kRptMaxQuery = 255;
constexpr std::int32_t kRptMaxChallenge = 128;
// Queries answered in one call at most: a flood of datagrams must not hold the caller's frame.
constexpr int kRptMaxQueriesPerCall = 64;

// handle: where to store a new heap record, or none to use the static one. The bound query
// socket receives queries and sends the heartbeats. address is not read.
int RptInit(RptRecord** handle, const char* address, std::int32_t basePort, const char* gameName,
            const char* secretKey, RptCallback basic, RptCallback info, RptCallback rules, RptCallback players,
            void* userData);
// Heartbeats leave from the caller's socket; no queries are read.
int RptInitWithSocket(RptRecord** handle, ListingSocket socket, const char* gameName, const char* secretKey,
                      RptCallback basic, RptCallback info, RptCallback rules, RptCallback players, void* userData);
// Operations given none work on the current record (the one last initialised); with no current
// record they do nothing.
void RptProcess(RptRecord* record);
void RptHeartbeatOnly(RptRecord* record);
void RptProcessQueriesOnly(RptRecord* record);
void RptSendStateChanged(RptRecord* record);
void RptSendGoodbye(RptRecord* record);
// Closes the sockets and releases a heap record; the record stops being current.
void RptShutdown(RptRecord* record);
RptRecord* RptCurrent();

// Handles one received query text (at most kRptMaxQuery bytes are read) and hands every reply
// packet to send, in order. The network path sends them to the query's sender.
void RptHandleQuery(RptRecord* record, std::string_view query, const std::function<void(std::string_view)>& send);
