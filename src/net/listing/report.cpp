/*
 * Announces a hosted game to a master server by UDP heartbeats and answers the text queries that
 * arrive on its query port. An init checks the names, resolves the master and fills a record,
 * which becomes the current one that later calls fall back on. RptProcess is the periodic entry:
 * it sends a heartbeat when one is due, then passes waiting datagrams to RptHandleQuery, where a
 * TReply gathers the callbacks' pairs into packets. The master's address is shared by the records,
 * so the latest init to resolve it decides where heartbeats go.
 */
#include "net/listing/report.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/error_log.h"
#include "net/listing/challenge.h"
#include "net/listing/listing_config.h"

namespace {

// The reporting globals belong to the one thread that drives the reporting (see the header).
RptRecord g_StaticRecord;
// Set by FillRecord and cleared by RptShutdown, so it points to a live record or to none.
RptRecord* g_Current = nullptr;
ListingAddr g_MasterAddr;
bool g_MasterKnown = false;

constexpr const char* kQueryNames[] = {"basic", "info", "rules", "players", "status", "packets", "echo", "secure"};

RptRecord* Pick(RptRecord* record)
{
    return record ? record : g_Current;
}

// The master's address from the configured name; an unknown master gets no heartbeats at all
// (never a broadcast in its place).
bool ResolveMaster()
{
    std::uint32_t address = 0;
    g_MasterKnown = ResolveAddress(ListingConfig().masterName.c_str(), address);
    g_MasterAddr = {g_MasterKnown ? address : 0, ListingConfig().heartbeatPort};
    return g_MasterKnown;
}

// Both limits leave room for the terminator: at most 63 characters of name and 127 of key. A null
// key passes and is stored as an empty text.
bool NameFits(const char* gameName, const char* secretKey)
{
    if (!gameName || !*gameName || std::strlen(gameName) >= sizeof(RptRecord::gameName)) {
        ReportError2("RptInit: the game name is empty or too long: ", gameName ? gameName : "");
        return false;
    }
    if (secretKey && std::strlen(secretKey) >= sizeof(RptRecord::secretKey)) {
        ReportError("RptInit: the secret key is too long");
        return false;
    }
    return true;
}

void CloseRecordSockets(RptRecord* r)
{
    if (r->querySocket != kInvalidSocket && r->queryPort != 0)
        CloseSocket(r->querySocket);
    if (r->heartbeatSocket != kInvalidSocket && r->heartbeatSocket != r->querySocket)
        CloseSocket(r->heartbeatSocket);
    r->querySocket = kInvalidSocket;
    r->heartbeatSocket = kInvalidSocket;
}

// The record an init fills: a new heap record, or the static one (closed first when it is
// still open, so that a second init leaks nothing).
RptRecord* TakeRecord(RptRecord** handle)
{
    if (handle) {
        *handle = new RptRecord;
        return *handle;
    }
    CloseRecordSockets(&g_StaticRecord);
    g_StaticRecord = RptRecord{};
    return &g_StaticRecord;
}

// Puts the record in its starting state and makes it current. A lastHeartbeat of 0 makes the next
// HeartbeatStep send at once, and a stateCounter of 1 lets quick heartbeats follow. The names are
// copied whole because NameFits ran first.
void FillRecord(RptRecord* r, ListingSocket querySocket, ListingSocket heartbeatSocket, std::int32_t queryPort,
                const char* gameName, const char* secretKey, RptCallback basic, RptCallback info, RptCallback rules,
                RptCallback players, void* userData)
{
    std::snprintf(r->gameName, sizeof r->gameName, "%s", gameName);
    std::snprintf(r->secretKey, sizeof r->secretKey, "%s", secretKey ? secretKey : "");
    r->querySocket = querySocket;
    r->heartbeatSocket = heartbeatSocket;
    r->queryPort = queryPort;
    r->lastHeartbeat = 0;
    r->packetNumber = 0;
    r->queryId = 1;
    r->stateCounter = 1;
    r->basicCallback = basic;
    r->infoCallback = info;
    r->rulesCallback = rules;
    r->playersCallback = players;
    r->userData = userData;
    g_Current = r;
}

// A stateChange of 0 sends a plain heartbeat. The longest text fits the buffer: 11 + 5 for the
// port + 10 + 63 for the name + 14 + 1 digit is 104 characters of 160.
void SendHeartbeat(RptRecord* r, int stateChange)
{
    char text[160];
    if (stateChange)
        std::snprintf(text, sizeof text, "\\heartbeat\\%d\\gamename\\%s\\statechanged\\%d", r->queryPort, r->gameName,
                      stateChange);
    else
        std::snprintf(text, sizeof text, "\\heartbeat\\%d\\gamename\\%s", r->queryPort, r->gameName);
    NetDebugTrace("send heartbeat to ms ", text);
    if (g_MasterKnown)
        SendTo(r->heartbeatSocket, text, static_cast<int>(std::strlen(text)), g_MasterAddr);
}

void HeartbeatStep(RptRecord* r)
{
    if (r->heartbeatSocket == kInvalidSocket)
        return;
    const TListingConfig& config = ListingConfig();
    const std::uint32_t now = ListingTick();
    const std::uint32_t elapsed = now - r->lastHeartbeat;
    // Due when the interval has passed, when none was sent yet, or when the tick has wrapped below
    // the last one. This branch leaves stateCounter alone, so it uses up no quick heartbeat.
    if (elapsed > config.heartbeatIntervalMs || r->lastHeartbeat == 0 || now < r->lastHeartbeat) {
        SendHeartbeat(r, 0);
        r->lastHeartbeat = now;
    } else if (r->stateCounter > 0 && elapsed > config.quickHeartbeatMs) {
        SendHeartbeat(r, 0);
        r->lastHeartbeat = now;
        // Counts the quick heartbeats: with quickHeartbeats at 3 the counter goes 1, 2, 3, 4 and
        // then back to 0, which makes three of them. The test for 127 stops it before the 8-bit
        // counter could overflow.
        ++r->stateCounter;
        if (r->stateCounter > config.quickHeartbeats || r->stateCounter >= 127)
            r->stateCounter = 0;
    }
}

// One reply in the making: pairs gather in the output and leave as packets of at most 1350
// bytes of pairs each, never split inside a pair.
class TReply {
public:
    TReply(RptRecord* r, const std::function<void(std::string_view)>& send) : m_Record(r), m_Send(send) {}

    // With 1000 bytes gathered and 400 to add, the sum is not below 1350, so the 1000 leave as a
    // packet and the 400 start the next one. A text of up to 1350 bytes is kept whole.
    void Append(std::string_view text)
    {
        while (!text.empty()) {
            if (m_Out.size() + text.size() < static_cast<std::size_t>(kRptMaxPacketPairs)) {
                m_Out += text;
                return;
            }
            if (text.size() <= static_cast<std::size_t>(kRptMaxPacketPairs)) {
                if (!m_Out.empty())
                    SendPacket();
                m_Out = text;
                return;
            }
            // Too long for any packet: cut before the last key that starts within the limit.
            std::size_t cut = std::string_view::npos;
            // One backslash opens a key and the next opens its value, so those with an even count
            // before them open a key. This holds when the text itself starts at a key.
            int backslashes = 0;
            for (std::size_t i = 0; i < static_cast<std::size_t>(kRptMaxPacketPairs); ++i) {
                if (text[i] != '\\')
                    continue;
                if (backslashes % 2 == 0)
                    cut = i;
                ++backslashes;
            }
            if (cut == std::string_view::npos || cut == 0)
                return; // a single pair longer than a packet cannot be sent
            // The part before the cut is shorter than 1350 bytes, so the inner call does not cut
            // again. The rest starts at a key's backslash, which keeps the counting right in the
            // next round.
            Append(text.substr(0, cut));
            text.remove_prefix(cut);
        }
    }

    // The zeroed buffer makes a missing callback, or one that writes nothing, add nothing. The
    // last byte is set to 0 again in case a callback filled the buffer.
    void AppendCallback(RptCallback callback)
    {
        char buffer[kRptBufferSize] = {};
        if (callback)
            callback(buffer, kRptBufferSize, m_Record->userData);
        buffer[kRptBufferSize - 1] = 0;
        Append(buffer);
    }

    void SendIfNotEmpty()
    {
        if (!m_Out.empty())
            SendPacket();
    }

    // The suffix comes on top of the 1350 bytes of pairs, so a packet can be slightly longer than
    // that. The first packet after an init carries \queryid\2.1, as queryId starts at 1 and is
    // raised before the reply.
    void SendPacket()
    {
        ++m_Record->packetNumber;
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, "\\queryid\\%d.%d", m_Record->queryId, m_Record->packetNumber);
        m_Out += suffix;
        NetDebugTrace("send to ms ", m_Out.c_str());
        m_Send(m_Out);
        m_Out.clear();
    }

private:
    RptRecord* m_Record;
    const std::function<void(std::string_view)>& m_Send;
    std::string m_Out;
};

} // namespace

int RptInit(RptRecord** handle, const char*, std::int32_t basePort, const char* gameName, const char* secretKey,
            RptCallback basic, RptCallback info, RptCallback rules, RptCallback players, void* userData)
{
    if (handle)
        *handle = nullptr;
    if (!NameFits(gameName, secretKey))
        return kRptBadName;
    NetStartup();
    ListingSocket query = UdpSocket();
    ListingSocket probe = UdpSocket();
    // The result is not tested here: without a master the init can still succeed, the socket binds
    // to address 0 (every interface) and SendHeartbeat sends nothing.
    ResolveMaster();
    // The local address of a socket routed to the master is the interface the master sees.
    ListingAddr iface;
    if (probe != kInvalidSocket && g_MasterKnown && ConnectSocket(probe, g_MasterAddr))
        SocketLocalAddr(probe, iface);
    CloseSocket(probe);
    if (query == kInvalidSocket) {
        NetCleanup();
        return kRptNoSocket;
    }
    // A master on this machine: answer on every interface, so that the local network's searches
    // (broadcasts) reach the game too.
    if (iface.address == MakeAddress(127, 0, 0, 1))
        iface.address = 0;
    bool bound = false;
    // A base of 0 or less leaves the choice of port to the system. Otherwise up to 100 ports are
    // tried until one binds: a base of 7777 goes up to 7876, a base of 65500 up to 65535.
    if (basePort <= 0) {
        bound = BindSocket(query, {iface.address, 0});
    } else {
        for (std::int32_t port = basePort; port < basePort + 100 && port <= 65535 && !bound; ++port)
            bound = BindSocket(query, {iface.address, static_cast<std::uint16_t>(port)});
    }
    ListingAddr local;
    if (!bound || !SocketLocalAddr(query, local)) {
        CloseSocket(query);
        NetCleanup();
        return kRptNoPort;
    }
    // Taken after the last step that can fail, so a failed init leaves an earlier static record as
    // it was.
    RptRecord* r = TakeRecord(handle);
    FillRecord(r, query, query, local.port, gameName, secretKey, basic, info, rules, players, userData);
    return kRptOk;
}

// Unlike RptInit this fails when the master is unknown. The heartbeats announce port 0. On success
// the record takes over the caller's socket, which RptShutdown closes; on failure it is left
// untouched.
int RptInitWithSocket(RptRecord** handle, ListingSocket socket, const char* gameName, const char* secretKey,
                      RptCallback basic, RptCallback info, RptCallback rules, RptCallback players, void* userData)
{
    if (handle)
        *handle = nullptr;
    if (!NameFits(gameName, secretKey))
        return kRptBadName;
    NetStartup();
    if (!ResolveMaster()) {
        NetCleanup();
        return kRptNoMaster;
    }
    RptRecord* r = TakeRecord(handle);
    FillRecord(r, kInvalidSocket, socket, 0, gameName, secretKey, basic, info, rules, players, userData);
    return kRptOk;
}

void RptHandleQuery(RptRecord* record, std::string_view query, const std::function<void(std::string_view)>& send)
{
    RptRecord* r = Pick(record);
    if (!r)
        return;
    query = query.substr(0, std::min<std::size_t>(query.size(), kRptMaxQuery));
    query = query.substr(0, query.find('\0'));
    ++r->queryId;
    r->packetNumber = 0;
    if (r->stateCounter > 0)
        r->stateCounter = 0;
    TReply reply(r, send);
    std::string_view challenge;
    for (const char* name : kQueryNames) {
        const std::string key = std::string("\\") + name + "\\";
        const std::size_t at = query.find(key);
        if (at == std::string_view::npos)
            continue;
        std::string_view value = query.substr(at + key.size());
        value = value.substr(0, value.find('\\'));
        const std::string_view n = name;
        if (n == "basic")
            reply.AppendCallback(r->basicCallback);
        else if (n == "info")
            reply.AppendCallback(r->infoCallback);
        else if (n == "rules")
            reply.AppendCallback(r->rulesCallback);
        else if (n == "players")
            reply.AppendCallback(r->playersCallback);
        else if (n == "status") {
            reply.AppendCallback(r->basicCallback);
            reply.AppendCallback(r->infoCallback);
            reply.AppendCallback(r->rulesCallback);
            reply.AppendCallback(r->playersCallback);
        } else if (n == "packets") {
            // The same data as for status, but each group is sent off before the next is added.
            // The players stay in the output and leave with the end mark.
            reply.AppendCallback(r->basicCallback);
            reply.SendIfNotEmpty();
            reply.AppendCallback(r->infoCallback);
            reply.SendIfNotEmpty();
            reply.AppendCallback(r->rulesCallback);
            reply.SendIfNotEmpty();
            reply.AppendCallback(r->playersCallback);
        } else if (n == "echo") {
            if (value.size() < 1351)
                reply.Append(std::string("\\echo\\") + std::string(value));
        } else if (n == "secure") {
            challenge = value;
        }
    }
    // Too long a challenge ends the reply here: pairs still gathered are not sent, and no end mark
    // follows.
    if (challenge.size() > static_cast<std::size_t>(kRptMaxChallenge))
        return;
    if (!challenge.empty()) {
        // Four characters for each started group of three bytes, plus the terminator: 128 bytes
        // make 43 groups, so 43 * 4 + 1 = 173.
        char answer[(kRptMaxChallenge + 2) / 3 * 4 + 1];
        ChallengeAnswer(r->secretKey, static_cast<std::int32_t>(std::strlen(r->secretKey)), challenge.data(),
                        static_cast<std::int32_t>(challenge.size()), answer);
        reply.Append(std::string("\\validate\\") + answer);
    }
    reply.Append("\\final\\");
    reply.SendPacket();
}

void RptProcessQueriesOnly(RptRecord* record)
{
    RptRecord* r = Pick(record);
    if (!r)
        return;
    for (int n = 0; n < kRptMaxQueriesPerCall && r->querySocket != kInvalidSocket; ++n) {
        if (WaitReadable(r->querySocket, 0) != 1)
            break;
        char buffer[kRptMaxQuery + 1];
        ListingAddr from;
        const int got = ReceiveFrom(r->querySocket, buffer, kRptMaxQuery, from);
        if (got < 0)
            continue;
        buffer[got] = 0;
        NetDebugTrace("receive from ms ", buffer);
        const ListingSocket socket = r->querySocket;
        // The captured references stay valid because RptHandleQuery calls send before it returns
        // and does not keep it.
        RptHandleQuery(r, std::string_view(buffer, static_cast<std::size_t>(got)), [&](std::string_view packet) {
            SendTo(socket, packet.data(), static_cast<int>(packet.size()), from);
        });
    }
}

void RptHeartbeatOnly(RptRecord* record)
{
    if (RptRecord* r = Pick(record))
        HeartbeatStep(r);
}

void RptProcess(RptRecord* record)
{
    RptRecord* r = Pick(record);
    if (!r)
        return;
    HeartbeatStep(r);
    RptProcessQueriesOnly(r);
}

void RptSendStateChanged(RptRecord* record)
{
    RptRecord* r = Pick(record);
    if (!r || r->heartbeatSocket == kInvalidSocket)
        return;
    SendHeartbeat(r, 1);
    r->lastHeartbeat = ListingTick();
}

// Like a state change, but with the value 2. It must come before RptShutdown, which closes the
// socket and sends no goodbye itself.
void RptSendGoodbye(RptRecord* record)
{
    RptRecord* r = Pick(record);
    if (!r || r->heartbeatSocket == kInvalidSocket)
        return;
    SendHeartbeat(r, 2);
    r->lastHeartbeat = ListingTick();
}

// A heap record is deleted here, so the caller's handle must not be used again; the static record
// can be filled by a later init. NetCleanup pairs with the init's NetStartup.
void RptShutdown(RptRecord* record)
{
    RptRecord* r = Pick(record);
    if (!r)
        return;
    CloseRecordSockets(r);
    r->lastHeartbeat = 0;
    // A shut record is current no longer: later calls given none find nothing to act on instead
    // of a freed record.
    if (g_Current == r)
        g_Current = nullptr;
    if (r != &g_StaticRecord)
        delete r;
    NetCleanup();
}

RptRecord* RptCurrent()
{
    return g_Current;
}
