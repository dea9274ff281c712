/*
 * Builds a list of game servers and collects what each one reports. SrvListRequest logs in to the
 * master over TCP and reads its list, SrvListRequestLan broadcasts on the local network; both lead
 * to kSrvQuerying, where QueryStep asks the servers over UDP through a fixed set of slots. A field
 * listing that ends normally skips that phase. SrvListPoll advances the state one step per call,
 * and a blocking request polls until idle. nextIndex divides the servers already taken up from
 * those still waiting. Entries keep pointers into the list's shared string table, which must
 * outlive them.
 */
#include "net/listing/server_list.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/error_log.h"
#include "net/listing/challenge.h"
#include "net/listing/listing_config.h"

namespace {

// The ping of a server that has not answered yet; QueryStep sets the ping while this value still
// stands.
constexpr std::uint16_t kNoPing = 9999;
constexpr char kFinal[] = "\\final\\";
constexpr std::int32_t kFinalLength = 7;
constexpr std::int32_t kChallengeLength = 6;
// Datagrams read from the local network in one step at most.
constexpr int kMaxLanRepliesPerStep = 256;

// Kinds 0 to 5 have a text; another kind gives null and length 0, and QueryStep then leaves the
// server unasked.
const char* QueryText(std::int32_t kind, int& length)
{
    static const char* const kTexts[] = {"\\basic\\", "\\info\\", "\\rules\\", "\\players\\", "\\info\\\\rules\\",
                                         "\\status\\"};
    if (kind < 0 || kind > 5) {
        length = 0;
        return nullptr;
    }
    length = static_cast<int>(std::strlen(kTexts[kind]));
    return kTexts[kind];
}

// For these kinds the master's stream holds rows of named fields instead of six-byte addresses,
// and the servers are not queried afterwards.
bool IsFieldListing(std::int32_t kind)
{
    return kind == kSrvQueryGroups || kind == kSrvQueryInfo2;
}

// The callback runs in the middle of a step, which goes on using the list afterwards, so the
// callback must not destroy the list.
void Notify(SrvList* list, int message, SrvEntry* server, int percent)
{
    if (list->callback)
        list->callback(list, message, list->userData, server, percent);
}

void ReleaseEntryElement(void* element)
{
    SrvEntryDestroy(*static_cast<SrvEntry**>(element));
}

SrvEntry** ServerData(const SrvList* list)
{
    return reinterpret_cast<SrvEntry**>(list->servers->data);
}

// Counts servers taken up, not servers that answered: nextIndex 30 of 120 gives 25. The product is
// formed in 64 bits so that it cannot overflow.
std::int32_t Progress(const SrvList* list)
{
    const std::int32_t count = SrvListCount(list);
    return count > 0 ? static_cast<std::int32_t>(static_cast<std::int64_t>(list->nextIndex) * 100 / count) : 0;
}

// Returns the table's copy of a text, adding one when it is new. The table's elements are char
// pointers, hence the address of text in the calls. The copy belongs to the table and lives as
// long as it does; a null text or a failed allocation gives a literal empty string.
const char* InternIn(HashTab* strings, const char* text)
{
    if (!strings || !text)
        return "";
    if (void* found = HashTabGet(strings, &text))
        return *static_cast<const char**>(found);
    char* copy = StrDup(text);
    if (!copy || !HashTabPut(strings, &copy)) {
        std::free(copy);
        return "";
    }
    return copy;
}

// The stored copy of a text when there is one; none without adding it.
const char* FindInterned(HashTab* strings, const char* text)
{
    void* found = strings ? HashTabGet(strings, &text) : nullptr;
    return found ? *static_cast<const char**>(found) : nullptr;
}

// Keys are stored as interned pointers because the entry's table compares pointers, not
// characters. queryid and final are marks of the protocol and are left out. At the key limit a
// known key can still get a new value.
void PutPair(SrvEntry* entry, std::string_view key, std::string_view value)
{
    if (key.empty() || key == "queryid" || key == "final")
        return;
    const std::string k(key);
    const std::string v(value);
    SrvPair pair{InternIn(entry->strings, k.c_str()), nullptr};
    // A server that keeps sending new keys must not grow the list without end.
    if (!HashTabGet(entry->keys, &pair) && HashTabCount(entry->keys) >= kSrvMaxEntryKeys)
        return;
    pair.value = InternIn(entry->strings, v.c_str());
    HashTabPut(entry->keys, &pair);
}

// Key/value pairs "\k\v\k\v..." into the entry; oneSeparator stands for the backslash.
void ParsePairs(SrvEntry* entry, std::string_view text)
{
    // Text before the first backslash is skipped, and a last key without a value gets an empty
    // one: \a\1\b gives a = 1 and b empty.
    const std::size_t first = text.find('\\');
    if (first == std::string_view::npos)
        return;
    text.remove_prefix(first + 1);
    while (!text.empty()) {
        const std::size_t keyEnd = text.find('\\');
        const std::string_view key = text.substr(0, keyEnd);
        if (keyEnd == std::string_view::npos) {
            PutPair(entry, key, "");
            return;
        }
        text.remove_prefix(keyEnd + 1);
        const std::size_t valueEnd = text.find('\\');
        const std::string_view value = text.substr(0, valueEnd);
        PutPair(entry, key, value);
        if (valueEnd == std::string_view::npos)
            return;
        text.remove_prefix(valueEnd + 1);
    }
}

// Text that is no number gives 0, and values outside 32 bits are clamped: 3000000000 becomes
// 2147483647.
std::int32_t ToInt(const char* text)
{
    errno = 0;
    const long v = std::strtol(text, nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// Needs the slots closed, since it overwrites their socket fields. Fewer sockets than wanted are
// enough: if the one at index 12 fails, maxSlots becomes 12 and is not raised again by later
// requests. When the very first fails, nothing is open and the call fails.
bool CreateSlots(SrvList* list)
{
    for (std::int32_t i = 0; i < list->maxSlots; ++i) {
        list->slots[i].server = nullptr;
        list->slots[i].socket = UdpSocket();
        if (list->slots[i].socket == kInvalidSocket) {
            if (i == 0)
                return false;
            list->maxSlots = i;
            break;
        }
    }
    return true;
}

void CloseSlots(SrvList* list)
{
    for (SrvQuerySlot& slot : list->slots) {
        CloseSocket(slot.socket);
        slot.server = nullptr;
    }
}

// A slot keeps a plain pointer to its entry, so this must run before the entry is freed or put
// back in the queue; otherwise a late reply would still be written into it.
void FreeSlotOf(SrvList* list, const SrvEntry* server)
{
    for (SrvQuerySlot& slot : list->slots)
        if (slot.server == server)
            slot.server = nullptr;
}

// Runs steps until the update is over (a blocking request).
void RunToIdle(SrvList* list)
{
    while (list->state != kSrvIdle) {
        SrvListPoll(list);
        if (list->state != kSrvIdle)
            ListingSleep(ListingConfig().stepSleepMs);
    }
}

// The master's part of an update is over: a field listing ends the update, a list of servers
// goes on to the queries (at once to the end when aborted).
void EndStream(SrvList* list)
{
    if (list->dropped > 0)
        ReportErrorInt("SrvList: servers left out of a full list: ", list->dropped);
    list->dropped = 0;
    CloseSocket(list->listSocket);
    list->streamLength = 0;
    // The state is set before the notification, so the callback sees the new one. The slot sockets
    // stay open for QueryStep.
    list->state = IsFieldListing(list->queryKind) ? kSrvIdle : kSrvQuerying;
    Notify(list, kSrvListStateChanged, nullptr, 0);
}

// One item of a field listing at the start of data: the bytes it takes (up to the backslash that
// opens the next item), 0 when it is not complete yet, -1 for bad data.
std::int32_t ParseFieldItem(SrvList* list, const std::uint8_t* data, std::int32_t size)
{
    if (size < 1 || data[0] != '\\')
        return -1;
    const std::int32_t needed = list->fieldState == 0 ? 3 : (list->fieldState == 1 ? 2 : list->fieldCount + 1);
    std::int32_t found = 0;
    std::int32_t end = -1;
    for (std::int32_t i = 0; i < size; ++i) {
        if (data[i] == '\\' && ++found == needed) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    if (list->fieldState == 0) {
        // The count is read from offset 12: with the next item's backslash at 13 it has one digit,
        // at 14 two. The characters before the offset are not compared.
        if (end < 12)
            return -1;
        const std::string count(text + 12, static_cast<std::size_t>(end - 12));
        if (count.empty() || count.size() > 2 || count.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        const int n = std::atoi(count.c_str());
        if (n < 1 || n > kSrvMaxFields)
            return -1;
        std::fill(std::begin(list->fieldNames), std::end(list->fieldNames), nullptr);
        list->fieldCount = n;
        list->fieldState = 1;
        return end;
    }
    if (list->fieldState == 1) {
        // Names fill the first free place, and the last one switches to reading rows. They are
        // interned because the stream buffer is overwritten by later data.
        std::int32_t place = 0;
        while (place < list->fieldCount && list->fieldNames[place])
            ++place;
        if (place >= list->fieldCount)
            return -1;
        const std::string name(text + 1, static_cast<std::size_t>(end - 1));
        list->fieldNames[place] = InternIn(list->strings, name.c_str());
        if (place == list->fieldCount - 1)
            list->fieldState = 2;
        return end;
    }
    if (SrvListCount(list) >= kSrvMaxServers) {
        ++list->dropped; // a full list reads on to the end of the stream without keeping more rows
        return end;
    }
    SrvEntry* entry = SrvEntryFromFields(list->fieldNames, list->fieldCount,
                                         std::string_view(text, static_cast<std::size_t>(end)), list->queryKind,
                                         list->strings);
    if (!DynArrPush(list->servers, &entry)) {
        SrvEntryDestroy(entry);
        return end;
    }
    Notify(list, kSrvListServerUpdated, entry, 0);
    return end;
}

// Parses what the stream buffer holds; unread bytes stay for the next step.
void ParseStream(SrvList* list)
{
    std::int32_t pos = 0;
    bool bad = false;
    // Six bytes make a server record, four of address and two of port; with fewer left, the rest
    // waits for more data. Field items wait for the same minimum.
    while (list->state == kSrvListing && list->streamLength - pos >= 6) {
        const std::int32_t left = list->streamLength - pos;
        const std::uint8_t* at = list->stream + pos;
        if (left >= kFinalLength && std::memcmp(at, kFinal, kFinalLength) == 0) {
            EndStream(list);
            return;
        }
        // Six bytes that may be the end mark or a server: the next byte decides.
        if (left == kFinalLength - 1 && std::memcmp(at, kFinal, kFinalLength - 1) == 0)
            break;
        if (IsFieldListing(list->queryKind)) {
            const std::int32_t n = ParseFieldItem(list, at, left);
            if (n == 0)
                break;
            if (n < 0) {
                bad = true;
                break;
            }
            pos += n;
            continue;
        }
        std::uint32_t address = 0;
        // The address is copied as it came, in network order, while the port is turned to host
        // order: bytes 0x1E 0x61 give 0x1E61 = 7777.
        std::memcpy(&address, at, 4);
        const auto port = static_cast<std::uint16_t>((at[4] << 8) | at[5]);
        pos += 6;
        // Searches the first knownCount entries, those listed before this stream began, so that
        // asking again does not double them. Servers received in one stream are not compared with
        // each other.
        if (SrvListFindServer(list, address, port, list->knownCount) < 0)
            SrvListAddServer(list, address, port, list->queryKind);
    }
    if (list->state != kSrvListing)
        return;
    // The unread tail moves to the front, where the next receive continues it; the two areas may
    // overlap, hence memmove.
    std::memmove(list->stream, list->stream + pos, static_cast<std::size_t>(list->streamLength - pos));
    list->streamLength -= pos;
    // An item that cannot fit the buffer would wait for ever.
    if (list->streamLength >= kSrvStreamSize) {
        ReportError("SrvList: an item of the master's list is longer than the stream buffer");
        bad = true;
    }
    if (bad) {
        ReportError("SrvList: unexpected data in the master's list");
        list->aborted = 1;
    }
    if (list->aborted)
        EndStream(list);
}

// Passes through kSrvQuerying with aborted set, so that the next QueryStep closes the slots and
// reports idle. Servers received so far stay in the list but are not queried.
void LostMaster(SrvList* list, const char* why)
{
    ReportError(why);
    CloseSocket(list->listSocket);
    list->streamLength = 0;
    list->aborted = 1;
    list->state = kSrvQuerying;
    Notify(list, kSrvListStateChanged, nullptr, 0);
}

void ListStep(SrvList* list)
{
    if (list->aborted) {
        EndStream(list);
        return;
    }
    // Measured from the start of the listing, not from the last data, so a slow but steady stream
    // is also cut off.
    if (ListingTick() - list->listStartTick > ListingConfig().masterListTimeoutMs) {
        LostMaster(list, "SrvList: the master's list did not end in time");
        return;
    }
    if (WaitReadable(list->listSocket, 0) != 1)
        return;
    // The room left is above 0 here, because ParseStream ends the stream when the buffer is full;
    // a size of 0 would make the result look like a closed connection.
    const int got = Receive(list->listSocket, list->stream + list->streamLength, kSrvStreamSize - list->streamLength);
    if (got <= 0) {
        LostMaster(list, "SrvList: the connection to the master was lost");
        return;
    }
    list->streamLength += got;
    ParseStream(list);
}

void LanStep(SrvList* list)
{
    for (int n = 0; n < kMaxLanRepliesPerStep && WaitReadable(list->listSocket, 0) == 1; ++n) {
        char buffer[kSrvMaxDatagram + 1];
        ListingAddr from;
        const int got = ReceiveFrom(list->listSocket, buffer, kSrvMaxDatagram, from);
        if (got < 0)
            continue;
        buffer[got] = 0;
        // A game that answers twice is listed once.
        if (std::strstr(buffer, kFinal) &&
            SrvListFindServer(list, from.address, from.port, SrvListCount(list)) < 0)
            SrvListAddServer(list, from.address, from.port, kSrvQueryStatus);
    }
    // The full waiting time runs even when replies have come, since the number of games is
    // unknown. The replies serve to find addresses: their data is not kept, and QueryStep asks
    // each game again.
    if (ListingTick() - list->lanStartTick > ListingConfig().lanWaitMs) {
        CloseSocket(list->listSocket);
        list->state = kSrvQuerying;
        Notify(list, kSrvListStateChanged, nullptr, 0);
    }
}

void QueryStep(SrvList* list)
{
    const std::uint32_t now = ListingTick();
    ListingSocket sockets[kSrvMaxSlots];
    bool ready[kSrvMaxSlots] = {};
    bool anyBusy = false;
    for (std::int32_t i = 0; i < kSrvMaxSlots; ++i) {
        const bool busy = i < list->maxSlots && list->slots[i].server;
        sockets[i] = busy ? list->slots[i].socket : kInvalidSocket;
        anyBusy = anyBusy || busy;
    }
    if (anyBusy && WaitReadableMany(sockets, ready, kSrvMaxSlots, 0) > 0) {
        for (std::int32_t i = 0; i < kSrvMaxSlots; ++i) {
            SrvQuerySlot& slot = list->slots[i];
            if (!ready[i] || !slot.server)
                continue;
            char buffer[kSrvMaxDatagram + 1];
            ListingAddr from;
            const int got = ReceiveFrom(slot.socket, buffer, kSrvMaxDatagram, from);
            if (got < 0) {
                // A failed receive gives up on this server: the slot is free for the next one, and
                // the callback is not told.
                slot.server = nullptr;
                continue;
            }
            // A datagram from another address, such as a late answer of the server that had this
            // slot before, is ignored.
            if (!(from == slot.target))
                continue;
            buffer[got] = 0;
            SrvEntry* server = slot.server;
            // The first packet of the reply sets the ping. The time runs until the step that reads
            // it, so it includes the wait between polls.
            if (server->ping == kNoPing)
                server->ping = static_cast<std::uint16_t>(ListingTick() - slot.startTick);
            // A reply may take several packets; their pairs add up in the entry until one holds
            // the end mark.
            SrvEntryParseReply(server, std::string_view(buffer, std::strlen(buffer)));
            if (std::strstr(buffer, kFinal)) {
                slot.server = nullptr;
                Notify(list, kSrvListServerUpdated, server, Progress(list));
            }
        }
    }
    for (std::int32_t i = 0; i < list->maxSlots; ++i) {
        SrvQuerySlot& slot = list->slots[i];
        if (slot.server && now - slot.startTick > ListingConfig().serverQueryTimeoutMs)
            slot.server = nullptr;
    }
    // anyBusy was taken before the replies were read, so the update ends one step after the last
    // slot came free.
    if (!list->aborted && (list->nextIndex < SrvListCount(list) || anyBusy)) {
        for (std::int32_t i = 0; i < list->maxSlots && list->nextIndex < SrvListCount(list); ++i) {
            SrvQuerySlot& slot = list->slots[i];
            if (slot.server)
                continue;
            SrvEntry* server = ServerData(list)[list->nextIndex++];
            int length = 0;
            const char* text = QueryText(server->queryKind, length);
            if (!text)
                continue; // a kind that asks the server nothing
            slot.target = {server->address, server->port};
            slot.startTick = ListingTick();
            slot.server = server;
            SendTo(slot.socket, text, length, slot.target);
        }
        return;
    }
    // Closed before the state turns idle, because the callback may then start a new request, which
    // opens the slots again.
    CloseSlots(list);
    list->state = kSrvIdle;
    Notify(list, kSrvListStateChanged, nullptr, 0);
}

// Receives the master's greeting until it holds "\secure\" and the challenge after it.
int ReadGreeting(SrvList* list, std::string& challenge)
{
    char greeting[256] = {};
    int length = 0;
    const std::uint32_t start = ListingTick();
    const std::uint32_t timeout = ListingConfig().masterReceiveTimeoutMs;
    for (;;) {
        if (const char* key = std::strstr(greeting, "\\secure\\")) {
            const char* value = key + 8;
            const char* end = std::strchr(value, '\\');
            const std::size_t n = end ? static_cast<std::size_t>(end - value) : std::strlen(value);
            // The first six characters are taken as soon as they are there; with fewer, and no
            // backslash after them, more data is awaited.
            if (n >= static_cast<std::size_t>(kChallengeLength)) {
                challenge.assign(value, kChallengeLength);
                return kSrvOk;
            }
            if (end)
                break; // a whole challenge shorter than 6 characters
        }
        if (length >= 255)
            break;
        // The time-out covers the whole greeting: each wait gets what the earlier ones left of it.
        const std::uint32_t spent = ListingTick() - start;
        if (spent >= timeout || WaitReadable(list->listSocket, timeout - spent) != 1) {
            ReportError("SrvListRequest: the master sent no whole greeting in time");
            return length > 0 ? kSrvBadData : kSrvConnectionReset;
        }
        const int got = Receive(list->listSocket, greeting + length, 255 - length);
        if (got <= 0)
            break;
        length += got;
        greeting[length] = 0;
        // A NUL inside the greeting ends the text the key is searched in.
        if (std::strlen(greeting) < static_cast<std::size_t>(length))
            break;
    }
    if (length == 0) {
        ReportError("SrvListRequest: the master closed the connection before its greeting");
        return kSrvConnectionReset;
    }
    ReportError("SrvListRequest: the master's greeting holds no challenge of 6 characters");
    return kSrvBadData;
}

// Send may take part of the text, so the rest goes out in further calls. An empty text counts as a
// failure.
bool SendText(ListingSocket socket, const std::string& text)
{
    int sent = 0;
    while (sent < static_cast<int>(text.size())) {
        const int n = Send(socket, text.data() + sent, static_cast<int>(text.size()) - sent);
        if (n <= 0)
            return false;
        sent += n;
    }
    return !text.empty();
}

void CopyName(char (&dst)[kSrvNameSize], const char* src, const char* what)
{
    if (!src)
        src = "";
    if (std::strlen(src) >= kSrvNameSize)
        ReportError2("SrvListCreate: cut to 31 characters: ", what);
    std::snprintf(dst, kSrvNameSize, "%s", src);
}

// Sorting: a value of each entry under the sort key, and a total order over those values.
struct SortOrder {
    const char* key;
    // 0 compares whole numbers, 1 floating-point numbers, 2 text with case, and other values text
    // without case.
    std::int32_t mode;
    bool ascending;

    int Compare(SrvEntry* a, SrvEntry* b) const
    {
        int c = 0;
        if (mode == 0) {
            const std::int32_t va = SrvEntryInt(a, key, 0);
            const std::int32_t vb = SrvEntryInt(b, key, 0);
            c = va < vb ? -1 : (va > vb ? 1 : 0);
        } else if (mode == 1) {
            const double va = SrvEntryFloat(a, key, 0.0);
            const double vb = SrvEntryFloat(b, key, 0.0);
            // Unreadable numbers (NaN) sort before every number, so the order stays total.
            const bool na = std::isnan(va);
            const bool nb = std::isnan(vb);
            if (na || nb)
                c = na == nb ? 0 : (na ? -1 : 1);
            else
                c = va < vb ? -1 : (va > vb ? 1 : 0);
        } else {
            const char* sa = SrvEntryString(a, key, "");
            const char* sb = SrvEntryString(b, key, "");
            c = mode == 2 ? std::strcmp(sa, sb) : StrICmp(sa, sb);
            // Reduced to -1, 0 or 1 so that the negation below cannot overflow.
            c = c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        return ascending ? c : -c;
    }
};

} // namespace

SrvList* SrvListCreate(const char* gameName, const char* queryGameName, const char* secretKey, std::int32_t maxSlots,
                       SrvListCallback callback, std::int32_t, void* userData)
{
    NetStartup();
    auto* list = new SrvList;
    CopyName(list->gameName, gameName, "the game name");
    CopyName(list->queryGameName, queryGameName, "the query game name");
    CopyName(list->secretKey, secretKey, "the secret key");
    // Every slot must be tested in one step, and a list without slots would never finish.
    list->maxSlots = std::clamp(maxSlots, 1, kSrvMaxSlots);
    list->callback = callback;
    list->userData = userData;
    list->sortKey = StrDup("");
    // The array owns the entries and frees them through ReleaseEntryElement; the table below owns
    // the strings and frees them through StrRelease.
    list->servers = DynArrCreate(sizeof(SrvEntry*), 64, ReleaseEntryElement);
    list->strings = HashTabCreate(sizeof(char*), 500, StrHashNoCase, StrCompareNoCase, StrRelease);
    return list;
}

// Can be called in mid-update, as the sockets are closed here too. The entries go before the
// string table they point into.
void SrvListDestroy(SrvList* list)
{
    if (!list)
        return;
    CloseSocket(list->listSocket);
    CloseSlots(list);
    DynArrDestroy(list->servers);
    HashTabDestroy(list->strings);
    std::free(list->sortKey);
    delete list;
    NetCleanup();
}

// Connecting, reading the greeting and the two sends block even with async; the list itself and
// the server queries are left to SrvListPoll. Servers already listed stay, and unless this is a
// field listing they are queried again along with the new ones.
int SrvListRequest(SrvList* list, bool async, const char* filter, std::int32_t queryKind)
{
    if (!list)
        return kSrvNoSocket;
    if (list->state != kSrvIdle)
        return kSrvBusy;
    list->queryKind = queryKind;
    // The slot sockets come first: a failure leaves nothing open and the list idle.
    const bool fieldListing = IsFieldListing(queryKind);
    if (!fieldListing && !CreateSlots(list)) {
        ReportError("SrvListRequest: no socket for the server queries");
        return kSrvNoSocket;
    }
    const TListingConfig& config = ListingConfig();
    std::uint32_t address = 0;
    if (!ResolveAddress(config.masterName.c_str(), address)) {
        ReportError2("SrvListRequest: cannot resolve the master ", config.masterName);
        CloseSlots(list);
        return kSrvNoMaster;
    }
    list->listSocket = TcpSocket();
    if (list->listSocket == kInvalidSocket) {
        CloseSlots(list);
        return kSrvNoSocket;
    }
    auto fail = [list](int code) {
        CloseSocket(list->listSocket);
        CloseSlots(list);
        return code;
    };
    if (!ConnectSocket(list->listSocket, {address, config.listPort}, config.masterConnectTimeoutMs)) {
        ReportError2("SrvListRequest: cannot connect to the master ", config.masterName);
        return fail(kSrvConnectionReset);
    }
    std::string challenge;
    if (const int code = ReadGreeting(list, challenge); code != kSrvOk)
        return fail(code);
    char answer[16];
    ChallengeAnswer(list->secretKey, kChallengeLength, challenge.data(), kChallengeLength, answer);
    const std::string validate = std::string("\\gamename\\") + list->queryGameName + "\\gamever\\1.6\\location\\0" +
                                 "\\validate\\" + answer + "\\final\\\\queryid\\1.1\\";
    if (!SendText(list->listSocket, validate))
        return fail(kSrvConnectionReset);
    // The word must agree with what ParseStream expects: rows of fields for groups and info2,
    // six-byte records for cmp.
    const char* word = queryKind == kSrvQueryGroups ? "groups" : (queryKind == kSrvQueryInfo2 ? "info2" : "cmp");
    std::string request = std::string("\\list\\") + word + "\\gamename\\" + list->gameName;
    if (filter)
        request += std::string("\\where\\") + filter;
    request += "\\final\\";
    if (!SendText(list->listSocket, request))
        return fail(kSrvConnectionReset);
    list->fieldState = 0;
    list->fieldCount = 0;
    list->streamLength = 0;
    list->state = kSrvListing;
    list->listStartTick = ListingTick();
    list->nextIndex = 0;
    list->aborted = 0;
    list->knownCount = SrvListCount(list);
    Notify(list, kSrvListStateChanged, nullptr, 0);
    // The result tells that the listing was started. A connection lost later shows in the error
    // log, not in the result, even for a blocking call.
    if (!async)
        RunToIdle(list);
    return kSrvOk;
}

int SrvListRequestStatus(SrvList* list, bool async)
{
    return SrvListRequest(list, async, nullptr, kSrvQueryStatus);
}

int SrvListRequestLan(SrvList* list, bool async, std::int32_t firstPort, std::int32_t lastPort, std::int32_t step)
{
    if (!list)
        return kSrvNoSocket;
    if (list->state != kSrvIdle)
        return kSrvBusy;
    if (step < 1 || firstPort < 0 || firstPort > lastPort || firstPort > 65535) {
        ReportError("SrvListRequestLan: the port range needs first <= last within 0..65535 and a step of at least 1");
        return kSrvBadPortRange;
    }
    std::uint32_t broadcast = 0;
    if (!ParseDottedAddress(ListingConfig().lanBroadcastAddress.c_str(), broadcast)) {
        ReportError2("SrvListRequestLan: not a dotted address: ", ListingConfig().lanBroadcastAddress);
        return kSrvNoMaster;
    }
    if (!CreateSlots(list))
        return kSrvNoSocket;
    list->listSocket = UdpSocket();
    if (list->listSocket == kInvalidSocket || !SetSocketBroadcast(list->listSocket)) {
        CloseSocket(list->listSocket);
        CloseSlots(list);
        return kSrvNoSocket;
    }
    // The 32-bit counter can pass 65535 and end the loop, where a 16-bit one would wrap round.
    // Ports 7777 to 7800 by 10 give 7777, 7787 and 7797.
    const std::uint32_t last = static_cast<std::uint32_t>(std::min(lastPort, 65535));
    for (std::uint32_t port = static_cast<std::uint32_t>(firstPort); port <= last;
         port += static_cast<std::uint32_t>(step))
        SendTo(list->listSocket, "\\status\\", 8, {broadcast, static_cast<std::uint16_t>(port)});
    list->state = kSrvLan;
    Notify(list, kSrvListStateChanged, nullptr, 0);
    list->lanStartTick = ListingTick();
    list->nextIndex = 0;
    list->aborted = 0;
    if (!async)
        RunToIdle(list);
    return kSrvOk;
}

// Takes one step without waiting for the network, to be called regularly during an async update;
// an idle list is left alone.
void SrvListPoll(SrvList* list)
{
    if (!list)
        return;
    switch (list->state) {
    case kSrvListing: ListStep(list); break;
    case kSrvLan: LanStep(list); break;
    case kSrvQuerying: QueryStep(list); break;
    default: break;
    }
}

// Sets a flag; the sockets are closed and the state turns idle in later polls.
void SrvListAbort(SrvList* list)
{
    if (list && list->state != kSrvIdle)
        list->aborted = 1;
}

// Frees the entries and strings, so pointers got from the list before are no longer valid. The
// field names are cleared because they pointed into the old table.
int SrvListReset(SrvList* list)
{
    if (!list)
        return kSrvOk;
    if (list->state != kSrvIdle)
        return kSrvBusy;
    // Entries point into the strings: they go first.
    DynArrDestroy(list->servers);
    HashTabDestroy(list->strings);
    list->servers = DynArrCreate(sizeof(SrvEntry*), 64, ReleaseEntryElement);
    list->strings = HashTabCreate(sizeof(char*), 500, StrHashNoCase, StrCompareNoCase, StrRelease);
    std::fill(std::begin(list->fieldNames), std::end(list->fieldNames), nullptr);
    list->knownCount = 0;
    return kSrvOk;
}

// Sorts the pointers, not the entries, so an entry held by the caller stays valid. nextIndex and
// knownCount count positions in this array, so a sort belongs between updates.
void SrvListSort(SrvList* list, bool ascending, const char* key, std::int32_t mode)
{
    if (!list)
        return;
    // Copied before the old key is freed, since key may be that very text.
    char* copy = StrDup(key ? key : "");
    std::free(list->sortKey);
    list->sortKey = copy;
    list->sortAscending = ascending ? 1 : 0;
    const SortOrder order{list->sortKey ? list->sortKey : "", mode, ascending};
    SrvEntry** data = ServerData(list);
    std::stable_sort(data, data + SrvListCount(list),
                     [&order](SrvEntry* a, SrvEntry* b) { return order.Compare(a, b) < 0; });
}

SrvEntry* SrvListServerAt(const SrvList* list, std::int32_t index)
{
    if (!list || index < 0 || index >= SrvListCount(list))
        return nullptr;
    return ServerData(list)[index];
}

std::int32_t SrvListCount(const SrvList* list)
{
    return list ? DynArrCount(list->servers) : 0;
}

// Asks one server again, or adds it. During an update it is worked into the running queue; on an
// idle list it starts an update of its own. 0 means accepted, also when a full list left the
// server out, and 1 means failure.
int SrvListRefreshServer(SrvList* list, const char* addressText, std::uint16_t port, bool async,
                         std::int32_t queryKind)
{
    std::uint32_t address = 0;
    if (!list || !ParseDottedAddress(addressText, address)) {
        ReportError2("SrvListRefreshServer: not a dotted address: ", addressText ? addressText : "");
        return 1;
    }
    std::int32_t index = SrvListFindServer(list, address, port, SrvListCount(list));
    if (list->state != kSrvIdle) {
        if (index >= list->nextIndex)
            return 0;
        if (index >= 0) {
            // Already queried in this update: it goes next in line again.
            SrvEntry* server = ServerData(list)[index];
            server->ping = kNoPing;
            FreeSlotOf(list, server);
            // With nextIndex 5 and the server at 2, taking it out moves its followers down, it
            // goes back in at 4, and nextIndex becomes 4: it is the next to be queried, and no
            // other server loses its turn.
            DynArrDetach(list->servers, index);
            DynArrInsert(list->servers, &server, list->nextIndex - 1);
            --list->nextIndex;
            return 0;
        }
        if (SrvListCount(list) >= kSrvMaxServers)
            return 0;
        SrvEntry* server = SrvEntryCreate(address, port, queryKind, list->strings);
        if (!DynArrInsert(list->servers, &server, list->nextIndex)) {
            SrvEntryDestroy(server);
            return 0;
        }
        // The new entry sits among the first knownCount ones, so the count grows with it and the
        // stream does not add the server a second time.
        if (list->state == kSrvListing || list->state == kSrvLan)
            ++list->knownCount;
        return 0;
    }
    if (!CreateSlots(list))
        return 1;
    SrvEntry* server = nullptr;
    if (index >= 0) {
        server = ServerData(list)[index];
        server->ping = kNoPing;
        DynArrDetach(list->servers, index);
    } else {
        server = SrvEntryCreate(address, port, queryKind, list->strings);
    }
    if (!DynArrPush(list->servers, &server)) {
        SrvEntryDestroy(server);
        CloseSlots(list);
        return 1;
    }
    // The server was put at the end, so starting at the last index queries it alone.
    list->nextIndex = SrvListCount(list) - 1;
    list->aborted = 0;
    list->state = kSrvQuerying;
    Notify(list, kSrvListStateChanged, nullptr, 0);
    if (!async)
        RunToIdle(list);
    return 0;
}

void SrvListDropServer(SrvList* list, const char* addressText, std::uint16_t port)
{
    std::uint32_t address = 0;
    if (!list || !ParseDottedAddress(addressText, address))
        return;
    const std::int32_t index = SrvListFindServer(list, address, port, SrvListCount(list));
    if (index < 0)
        return;
    // A server already taken up may hold a slot, and removing it shifts the waiting ones down:
    // with nextIndex 5 the next server moves to 4, so nextIndex follows.
    if (list->state != kSrvIdle && index < list->nextIndex) {
        FreeSlotOf(list, ServerData(list)[index]);
        --list->nextIndex;
    }
    DynArrRemove(list->servers, index);
}

std::int32_t SrvListFindServer(const SrvList* list, std::uint32_t address, std::uint16_t port, std::int32_t count)
{
    if (!list)
        return -1;
    count = std::min(count, SrvListCount(list));
    for (std::int32_t i = 0; i < count; ++i) {
        const SrvEntry* e = ServerData(list)[i];
        if (e->address == address && e->port == port)
            return i;
    }
    return -1;
}

// Does not look for duplicates; ParseStream and LanStep do so first through SrvListFindServer.
// Servers refused by a full list are counted, and EndStream reports the sum. The list owns the
// returned entry.
SrvEntry* SrvListAddServer(SrvList* list, std::uint32_t address, std::uint16_t port, std::int32_t queryKind)
{
    if (!list)
        return nullptr;
    if (SrvListCount(list) >= kSrvMaxServers) {
        ++list->dropped;
        return nullptr;
    }
    SrvEntry* entry = SrvEntryCreate(address, port, queryKind, list->strings);
    if (!DynArrPush(list->servers, &entry)) {
        SrvEntryDestroy(entry);
        return nullptr;
    }
    return entry;
}

const char* SrvListErrorText(int code)
{
    switch (code) {
    case kSrvOk: return "";
    case kSrvNoSocket: return "Unable to create socket";
    case kSrvNoMaster: return "Unable to resolve master";
    case kSrvConnectionReset: return "Connection to master reset";
    case kSrvBusy: return "Server List is busy";
    case kSrvBadData: return "Unexpected data in server list";
    case kSrvBadPortRange: return "Invalid port range";
    default: return "UNKNOWN ERROR CODE";
    }
}

// Sets up the same listing state as SrvListRequest but opens no socket and calls no callback; the
// bytes then come through SrvListFeedStream.
bool SrvListBeginStream(SrvList* list, std::int32_t queryKind)
{
    if (!list || list->state != kSrvIdle)
        return false;
    list->queryKind = queryKind;
    list->fieldState = 0;
    list->fieldCount = 0;
    list->streamLength = 0;
    list->nextIndex = 0;
    list->aborted = 0;
    list->knownCount = SrvListCount(list);
    list->listStartTick = ListingTick();
    list->state = kSrvListing;
    return true;
}

// Returns the bytes taken, which can be fewer than size when the buffer fills; the caller passes
// the rest again. It is 0 once the stream has ended.
std::int32_t SrvListFeedStream(SrvList* list, const std::uint8_t* data, std::int32_t size)
{
    if (!list || list->state != kSrvListing || size <= 0)
        return 0;
    const std::int32_t n = std::min(size, kSrvStreamSize - list->streamLength);
    std::memcpy(list->stream + list->streamLength, data, static_cast<std::size_t>(n));
    list->streamLength += n;
    ParseStream(list);
    return n;
}

SrvEntry* SrvEntryCreate(std::uint32_t address, std::uint16_t port, std::int32_t queryKind, HashTab* strings)
{
    auto* entry = new SrvEntry;
    entry->address = address;
    entry->port = port;
    entry->ping = kNoPing;
    entry->queryKind = queryKind;
    entry->strings = strings;
    std::int32_t buckets = 8;
    std::int32_t capacity = 4;
    switch (queryKind) {
    case 0: buckets = 4; capacity = 2; break;
    case 1: buckets = 6; capacity = 2; break;
    case 2:
    case 3: buckets = 8; capacity = 2; break;
    default: break;
    }
    // Comparing by pointer works because PutPair interns the keys. There is no release function,
    // as the pairs' texts belong to the string table.
    entry->keys = HashTabCreateSized(sizeof(SrvPair), buckets, capacity, StrHashNoCase, WordCompare, nullptr);
    return entry;
}

// Reads the row's values in the order of the field names; a short row leaves the remaining fields
// out. The ip field, an address with an optional port after a colon, goes into the entry's address
// and port instead of its keys. A part that does not parse, or a port outside 0 to 65535, leaves
// 0.
SrvEntry* SrvEntryFromFields(const char* const* fieldNames, std::int32_t fieldCount, std::string_view row,
                             std::int32_t queryKind, HashTab* strings)
{
    SrvEntry* entry = SrvEntryCreate(0, 0, queryKind, strings);
    if (!row.empty() && row.front() == '\\')
        row.remove_prefix(1);
    for (std::int32_t f = 0; f < fieldCount && f < kSrvMaxFields; ++f) {
        const std::size_t end = row.find('\\');
        const std::string_view value = row.substr(0, end);
        const std::string_view field = fieldNames[f] ? fieldNames[f] : "";
        if (field == "ip") {
            const std::size_t colon = value.find(':');
            const std::string host(value.substr(0, colon));
            std::uint32_t address = 0;
            if (ParseDottedAddress(host.c_str(), address))
                entry->address = address;
            if (colon != std::string_view::npos) {
                const std::int32_t port = ToInt(std::string(value.substr(colon + 1)).c_str());
                if (port >= 0 && port <= 65535)
                    entry->port = static_cast<std::uint16_t>(port);
            }
        } else if (field == "other" && queryKind == kSrvQueryGroups) {
            // Pairs inside a value cannot use the backslash, which ends the field, so they come
            // with byte 1 in its place.
            std::string pairs(value);
            std::replace(pairs.begin(), pairs.end(), '\x01', '\\');
            ParsePairs(entry, pairs);
        } else {
            PutPair(entry, field, value);
        }
        if (end == std::string_view::npos)
            break;
        row.remove_prefix(end + 1);
    }
    return entry;
}

void SrvEntryParseReply(SrvEntry* entry, std::string_view reply)
{
    if (entry)
        ParsePairs(entry, reply);
}

void SrvEntryDestroy(SrvEntry* entry)
{
    if (!entry)
        return;
    HashTabDestroy(entry->keys);
    delete entry;
}

// Interned because the temporary string is gone on return; the pointer is good until the list is
// reset or destroyed.
const char* SrvEntryAddressText(SrvEntry* entry)
{
    if (!entry)
        return "";
    return InternIn(entry->strings, AddressText(entry->address).c_str());
}

std::uint16_t SrvEntryPort(const SrvEntry* entry)
{
    return entry ? entry->port : 0;
}

std::uint16_t SrvEntryPing(const SrvEntry* entry)
{
    return entry ? entry->ping : kNoPing;
}

const char* SrvEntryString(SrvEntry* entry, const char* key, const char* fallback)
{
    if (!entry || !key)
        return fallback;
    // hostaddr and ping come from the entry itself, ahead of a pair that the server sent under
    // either name.
    if (StrICmp(key, "hostaddr") == 0)
        return SrvEntryAddressText(entry);
    if (StrICmp(key, "ping") == 0)
        return InternIn(entry->strings, std::to_string(entry->ping).c_str());
    // A key that no entry was ever given is not among the strings, and needs no copy.
    SrvPair probe{FindInterned(entry->strings, key), nullptr};
    if (!probe.key)
        return fallback;
    const auto* pair = static_cast<const SrvPair*>(HashTabGet(entry->keys, &probe));
    return pair ? pair->value : fallback;
}

// The fallback is for a missing key; a value that is no number gives 0. ping is read directly,
// which saves storing its text.
std::int32_t SrvEntryInt(SrvEntry* entry, const char* key, std::int32_t fallback)
{
    if (entry && key && StrICmp(key, "ping") == 0)
        return entry->ping;
    const char* text = SrvEntryString(entry, key, nullptr);
    return text ? ToInt(text) : fallback;
}

double SrvEntryFloat(SrvEntry* entry, const char* key, double fallback)
{
    if (entry && key && StrICmp(key, "ping") == 0)
        return entry->ping;
    const char* text = SrvEntryString(entry, key, nullptr);
    return text ? std::strtod(text, nullptr) : fallback;
}

// Judged by the first character: 0, F or N in either case mean false, anything else true, an empty
// value included.
bool SrvEntryBool(SrvEntry* entry, const char* key, bool fallback)
{
    const char* text = SrvEntryString(entry, key, nullptr);
    if (!text)
        return fallback;
    return !(text[0] == '0' || text[0] == 'F' || text[0] == 'f' || text[0] == 'N' || text[0] == 'n');
}

namespace {
// score and 3 give score_3. ping and 2 give ping_2, which is looked up as a stored pair and not as
// the entry's own ping.
std::string PlayerKey(const char* key, std::int32_t index)
{
    return std::string(key ? key : "") + "_" + std::to_string(index);
}
} // namespace

// The built key may be a temporary: the result points into the string table or is the fallback.
const char* SrvEntryPlayerString(SrvEntry* entry, const char* key, std::int32_t index, const char* fallback)
{
    return SrvEntryString(entry, PlayerKey(key, index).c_str(), fallback);
}

std::int32_t SrvEntryPlayerInt(SrvEntry* entry, const char* key, std::int32_t index, std::int32_t fallback)
{
    return SrvEntryInt(entry, PlayerKey(key, index).c_str(), fallback);
}

double SrvEntryPlayerFloat(SrvEntry* entry, const char* key, std::int32_t index, double fallback)
{
    return SrvEntryFloat(entry, PlayerKey(key, index).c_str(), fallback);
}

void SrvEntryForEachKey(SrvEntry* entry, void (*visitor)(const char* key, const char* value, void* arg), void* arg)
{
    if (!entry || !visitor)
        return;
    // HashTabForEach passes one argument through, so the visitor and its own argument travel
    // together in this struct.
    struct Walk {
        void (*visitor)(const char*, const char*, void*);
        void* arg;
    } walk{visitor, arg};
    HashTabForEach(
        entry->keys,
        [](void* element, void* w) {
            const auto* pair = static_cast<const SrvPair*>(element);
            const auto* walk = static_cast<const Walk*>(w);
            walk->visitor(pair->key, pair->value, walk->arg);
            return 1;
        },
        &walk);
}

const char* InternString(SrvEntry* entry, const char* text)
{
    return entry ? InternIn(entry->strings, text) : "";
}
