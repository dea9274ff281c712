#pragma once
// The game listing's server list: the running games of one game name, fetched from the master
// over TCP (or found on the local network by a broadcast), each then asked for its description
// over UDP with its round trip kept as its ping. Driven step by step, by the requesting call
// itself (blocking) or by SrvListPoll from the owner's loop.
//
// A list keeps all of its state in its record (no process-wide buffers), so several lists may
// run at once, each driven by one thread at a time.
#include <cstdint>
#include <string_view>

#include "net/listing/dyn_arr.h"
#include "net/listing/hash_tab.h"
#include "net/listing/listing_socket.h"

struct SrvList;

struct SrvEntry {
    std::uint32_t address = 0; // network byte order
    std::uint16_t port = 0;
    std::uint16_t ping = 9999; // 9999 = not measured
    std::int32_t queryKind = 0;
    HashTab* keys = nullptr;    // {key, value} pairs of interned strings
    HashTab* strings = nullptr; // the owning list's strings
};

// One key/value pair of an entry.
struct SrvPair {
    const char* key;
    const char* value;
};

struct SrvQuerySlot {
    ListingSocket socket = kInvalidSocket;
    SrvEntry* server = nullptr; // none = free
    std::uint32_t startTick = 0;
    ListingAddr target;
};

// message: kSrvListStateChanged (server none, percent 0) or kSrvListServerUpdated (the server,
// and the progress in percent; 0 for rows of a field listing).
using SrvListCallback = void (*)(SrvList* list, int message, void* userData, SrvEntry* server, int percent);

constexpr int kSrvListStateChanged = 1;
constexpr int kSrvListServerUpdated = 2;

// States.
constexpr std::int32_t kSrvIdle = 0;
constexpr std::int32_t kSrvListing = 1;
constexpr std::int32_t kSrvLan = 2;
constexpr std::int32_t kSrvQuerying = 3;

// Error codes (texts by SrvListErrorText).
constexpr int kSrvOk = 0;
constexpr int kSrvNoSocket = 1;
constexpr int kSrvNoMaster = 2;
constexpr int kSrvConnectionReset = 3;
constexpr int kSrvBusy = 4;
constexpr int kSrvBadData = 5;
constexpr int kSrvBadPortRange = 6;

// Query kinds: what every listed server is asked.
constexpr std::int32_t kSrvQueryBasic = 0;
constexpr std::int32_t kSrvQueryInfo = 1;
constexpr std::int32_t kSrvQueryRules = 2;
constexpr std::int32_t kSrvQueryPlayers = 3;
constexpr std::int32_t kSrvQueryInfoRules = 4;
constexpr std::int32_t kSrvQueryStatus = 5;
constexpr std::int32_t kSrvQueryGroups = 6; // a field listing from the master, no server queries
constexpr std::int32_t kSrvQueryInfo2 = 7;  // the same

// Limits.
constexpr std::int32_t kSrvMaxSlots = 64;
constexpr std::int32_t kSrvMaxServers = 10000;
constexpr std::int32_t kSrvMaxEntryKeys = 256;
constexpr std::int32_t kSrvMaxFields = 20;
constexpr std::int32_t kSrvStreamSize = 2047;
constexpr std::int32_t kSrvMaxDatagram = 1499;
constexpr std::int32_t kSrvNameSize = 32;

struct SrvList {
    std::int32_t state = kSrvIdle;
    DynArr* servers = nullptr; // SrvEntry pointers
    SrvQuerySlot slots[kSrvMaxSlots];
    char gameName[kSrvNameSize] = {};
    char secretKey[kSrvNameSize] = {};
    char queryGameName[kSrvNameSize] = {};
    std::int32_t maxSlots = 0;
    std::int32_t nextIndex = 0;
    std::int32_t aborted = 0;
    SrvListCallback callback = nullptr;
    void* userData = nullptr;
    char* sortKey = nullptr;
    std::int32_t sortAscending = 0;
    ListingSocket listSocket = kInvalidSocket;
    std::uint32_t lanStartTick = 0;
    std::int32_t queryKind = 0;
    HashTab* strings = nullptr;
    std::int32_t knownCount = 0;
    std::int32_t fieldState = 0;

    // The master's stream: bytes not yet parsed, and the field listing's names.
    std::uint8_t stream[kSrvStreamSize] = {};
    std::int32_t streamLength = 0;
    const char* fieldNames[kSrvMaxFields] = {};
    std::int32_t fieldCount = 0;
    std::uint32_t listStartTick = 0;
    std::int32_t dropped = 0; // servers of this update left out of a full list
};

// maxSlots is kept within 1 .. 64. Names and keys longer than 31 characters are cut (logged).
SrvList* SrvListCreate(const char* gameName, const char* queryGameName, const char* secretKey, std::int32_t maxSlots,
                       SrvListCallback callback, std::int32_t callMode, void* userData);
void SrvListDestroy(SrvList* list);
int SrvListRequest(SrvList* list, bool async, const char* filter, std::int32_t queryKind);
int SrvListRequestStatus(SrvList* list, bool async);
// Ports from first to last (at most 65535) in steps of at least 1.
int SrvListRequestLan(SrvList* list, bool async, std::int32_t firstPort, std::int32_t lastPort, std::int32_t step);
void SrvListPoll(SrvList* list);
void SrvListAbort(SrvList* list);
int SrvListReset(SrvList* list);
// mode 0 integer, 1 float, 2 string with case, any other string without case.
void SrvListSort(SrvList* list, bool ascending, const char* key, std::int32_t mode);
SrvEntry* SrvListServerAt(const SrvList* list, std::int32_t index);
std::int32_t SrvListCount(const SrvList* list);
// 0, or 1 when no slot socket could be made or the address is not a dotted IPv4 address.
int SrvListRefreshServer(SrvList* list, const char* address, std::uint16_t port, bool async, std::int32_t queryKind);
void SrvListDropServer(SrvList* list, const char* address, std::uint16_t port);
// Searches the first count servers; -1 when absent.
std::int32_t SrvListFindServer(const SrvList* list, std::uint32_t address, std::uint16_t port, std::int32_t count);
// Appends a new server; none when the list is full.
SrvEntry* SrvListAddServer(SrvList* list, std::uint32_t address, std::uint16_t port, std::int32_t queryKind);
const char* SrvListErrorText(int code);

// The master's stream without a master: starts a listing of the kind (the list must be idle)
// and feeds bytes as they would arrive; returns the bytes taken (the rest did not fit the
// stream buffer). Tests and the fuzz target use them; the network path feeds the same parser.
bool SrvListBeginStream(SrvList* list, std::int32_t queryKind);
std::int32_t SrvListFeedStream(SrvList* list, const std::uint8_t* data, std::int32_t size);

SrvEntry* SrvEntryCreate(std::uint32_t address, std::uint16_t port, std::int32_t queryKind, HashTab* strings);
SrvEntry* SrvEntryFromFields(const char* const* fieldNames, std::int32_t fieldCount, std::string_view row,
                             std::int32_t queryKind, HashTab* strings);
void SrvEntryParseReply(SrvEntry* entry, std::string_view reply);
void SrvEntryDestroy(SrvEntry* entry);
const char* SrvEntryAddressText(SrvEntry* entry);
std::uint16_t SrvEntryPort(const SrvEntry* entry);
std::uint16_t SrvEntryPing(const SrvEntry* entry);
const char* SrvEntryString(SrvEntry* entry, const char* key, const char* fallback);
std::int32_t SrvEntryInt(SrvEntry* entry, const char* key, std::int32_t fallback);
double SrvEntryFloat(SrvEntry* entry, const char* key, double fallback);
bool SrvEntryBool(SrvEntry* entry, const char* key, bool fallback);
const char* SrvEntryPlayerString(SrvEntry* entry, const char* key, std::int32_t index, const char* fallback);
std::int32_t SrvEntryPlayerInt(SrvEntry* entry, const char* key, std::int32_t index, std::int32_t fallback);
double SrvEntryPlayerFloat(SrvEntry* entry, const char* key, std::int32_t index, double fallback);
void SrvEntryForEachKey(SrvEntry* entry, void (*visitor)(const char* key, const char* value, void* arg), void* arg);
// The list's copy of the text: found among its strings, or copied in.
const char* InternString(SrvEntry* entry, const char* text);
