/*
 * Runs a listing master as a polling loop in which Step waits on the UDP socket, the listening
 * socket and the connected clients together, hands ready ones to the On... handlers and then lets
 * Expire drop what is stale. A heartbeat creates or refreshes an entry in m_Servers and sends it a
 * challenge, and the reply from the same address marks it checked. A TCP client is greeted with a
 * challenge of its own, and once its answer holds, ListReply builds its list from the checked
 * entries. Open has to succeed first, because Step does nothing without a UDP socket.
 */
#include "master.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "net/listing/challenge.h"
#include "platform/clock.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

constexpr std::size_t kMaxClientInput = 4096;
constexpr std::size_t kMaxClients = 64;
constexpr std::size_t kMaxServers = 4096;

// Anything before the first backslash is dropped, then keys and values alternate.
// "\status\\secure\Ab" gives (status, "") and (secure, "Ab"), since two backslashes in a row
// enclose an empty value.
Pairs SplitPairs(std::string_view text)
{
    Pairs pairs;
    const std::size_t first = text.find('\\');
    if (first == std::string_view::npos)
        return pairs;
    text.remove_prefix(first + 1);
    while (!text.empty()) {
        const std::size_t keyEnd = text.find('\\');
        const std::string key(text.substr(0, keyEnd));
        // A last key with nothing after it is kept with an empty value, so callers can still see
        // that it was sent.
        if (keyEnd == std::string_view::npos) {
            pairs.emplace_back(key, "");
            break;
        }
        text.remove_prefix(keyEnd + 1);
        const std::size_t valueEnd = text.find('\\');
        pairs.emplace_back(key, std::string(text.substr(0, valueEnd)));
        if (valueEnd == std::string_view::npos)
            break;
        text.remove_prefix(valueEnd + 1);
    }
    return pairs;
}

// The first pair with the key wins when it is repeated. The result points into pairs and lives no
// longer than they do.
const std::string* ValueOf(const Pairs& pairs, const char* key)
{
    for (const auto& [k, v] : pairs)
        if (k == key)
            return &v;
    return nullptr;
}

std::string AddressAndPort(ListingAddr a)
{
    return AddressText(a.address) + ":" + std::to_string(a.port);
}

// Send may take fewer bytes than offered, so the loop goes on from what was really taken. With
// piece 5, a text of 12 bytes is offered in parts of at most 5, 5 and 2 bytes.
bool SendAll(ListingSocket socket, const std::string& text, std::int32_t piece)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        std::size_t n = text.size() - sent;
        if (piece > 0)
            n = std::min(n, static_cast<std::size_t>(piece));
        const int got = Send(socket, text.data() + sent, static_cast<int>(n));
        if (got <= 0)
            return false;
        sent += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

TGameListMaster::~TGameListMaster()
{
    Close();
}

bool TGameListMaster::Open(const TMasterOptions& options)
{
    Close();
    m_Options = options;
    // Mixing the date with the tick count makes the challenge sequence differ from one start to
    // the next.
    m_Seed = static_cast<std::uint32_t>(std::time(nullptr)) ^ plat::GetTickCountMs();
    std::uint32_t address = 0;
    if (!ParseDottedAddress(options.address.c_str(), address)) {
        std::fprintf(stderr, "korvela-gamelist-master: not a dotted address: %s\n", options.address.c_str());
        return false;
    }
    m_Udp = UdpSocket();
    m_Listen = TcpSocket();
    ListingAddr local;
    // The address is read back after binding because port 0 lets the system choose, and
    // HeartbeatPort must report the real port.
    if (m_Udp == kInvalidSocket || !BindSocket(m_Udp, {address, options.heartbeatPort}) ||
        !SocketLocalAddr(m_Udp, local)) {
        std::fprintf(stderr, "korvela-gamelist-master: cannot bind UDP %s:%u\n", options.address.c_str(),
                     options.heartbeatPort);
        Close();
        return false;
    }
    m_HeartbeatPort = local.port;
    if (m_Listen == kInvalidSocket || !BindSocket(m_Listen, {address, options.listPort}) ||
        !ListenSocket(m_Listen, 16) || !SocketLocalAddr(m_Listen, local)) {
        std::fprintf(stderr, "korvela-gamelist-master: cannot listen on TCP %s:%u\n", options.address.c_str(),
                     options.listPort);
        // The UDP socket is already bound here, so a failure on the TCP side has to release both.
        Close();
        return false;
    }
    m_ListPort = local.port;
    return true;
}

// Entries made by AddServer are dropped too, and Open begins with this call, so AddServer must
// come after Open. The count of served lists is not reset.
void TGameListMaster::Close()
{
    CloseSocket(m_Udp);
    CloseSocket(m_Listen);
    for (Client& c : m_Clients)
        CloseSocket(c.socket);
    m_Clients.clear();
    m_Servers.clear();
    m_Checked = 0;
}

// Being checked lists the entry at once, and being fixed keeps OnReply and Expire away from it.
// Its keys therefore stay empty, and a field listing shows only its address.
void TGameListMaster::AddServer(const std::string& game, ListingAddr server)
{
    Server s;
    s.game = game;
    s.address = server;
    s.checked = true;
    s.fixed = true;
    m_Servers.push_back(s);
    CountChecked();
}

void TGameListMaster::Run(const std::atomic<bool>& stop)
{
    // The short wait bounds how long an idle master takes to notice stop.
    while (!stop.load())
        Step(20);
}

void TGameListMaster::Step(std::uint32_t waitMs)
{
    if (m_Udp == kInvalidSocket)
        return;
    // Positions matter here: 0 is the UDP socket, 1 the listening one, and position i from 2 on
    // belongs to m_Clients[i - 2].
    std::vector<ListingSocket> sockets{m_Udp, m_Listen};
    for (const Client& c : m_Clients)
        sockets.push_back(c.socket);
    // The trailing parentheses set all flags to false. A std::vector<bool> would not do, as it
    // cannot hand out a bool pointer.
    std::unique_ptr<bool[]> ready(new bool[sockets.size()]());
    if (WaitReadableMany(sockets.data(), ready.get(), static_cast<int>(sockets.size()), waitMs) > 0) {
        if (ready[0])
            OnDatagram();
        if (ready[1])
            OnAccept();
        // OnAccept may just have appended a client, but the loop stops at the sockets gathered
        // before the wait, so the newcomer is left for the next pass. Finished clients are only
        // closed here; erasing them would shift the indices, so Expire does it afterwards.
        for (std::size_t i = 2; i < sockets.size(); ++i) {
            Client& c = m_Clients[i - 2];
            if (ready[i] && !OnClientData(c))
                CloseSocket(c.socket);
        }
    }
    Expire();
}

void TGameListMaster::OnDatagram()
{
    char buffer[1500];
    ListingAddr from;
    const int got = ReceiveFrom(m_Udp, buffer, sizeof buffer - 1, from);
    if (got <= 0)
        return;
    const std::string_view text(buffer, static_cast<std::size_t>(got));
    const Pairs pairs = SplitPairs(text);
    // The first key alone decides the kind of datagram; whatever is not a heartbeat is taken as a
    // reply to a status query.
    if (!pairs.empty() && pairs.front().first == "heartbeat")
        OnHeartbeat(pairs, from);
    else
        OnReply(pairs, from);
}

void TGameListMaster::OnHeartbeat(const Pairs& pairs, ListingAddr from)
{
    const std::string* game = ValueOf(pairs, "gamename");
    // Only game names with a key get past this point, and OnReply relies on that when it uses the
    // result of KeyOf without a test.
    if (!game || !KeyOf(*game))
        return;
    // The heartbeat names the game's query port; a game whose heartbeats leave from another
    // socket names none, and is asked at the heartbeat's port.
    const long port = std::strtol(pairs.front().second.c_str(), nullptr, 10);
    // From port 5000, "\heartbeat\7778" gives port 7778, while a value of 0, 70000 or plain text
    // falls back to 5000.
    const ListingAddr server{from.address, port > 0 && port <= 65535 ? static_cast<std::uint16_t>(port) : from.port};
    const std::string* state = ValueOf(pairs, "statechanged");
    // State 2 takes the entry off the list at once instead of waiting for the timeout.
    if (state && *state == "2") {
        std::erase_if(m_Servers, [&](const Server& s) { return s.address == server; });
        CountChecked();
        return;
    }
    Server* s = Find(server);
    if (!s) {
        // A full table turns away new addresses only; known ones are still refreshed.
        if (m_Servers.size() >= kMaxServers)
            return;
        m_Servers.push_back(Server{});
        s = &m_Servers.back();
        s->address = server;
    }
    s->game = *game;
    s->lastSeen = plat::GetTickCountMs();
    // A checked game that reports no change is only kept alive. Otherwise it is asked again, and
    // the new challenge replaces the old one, so a late answer to an earlier query no longer
    // matches.
    if (!s->checked || state) {
        s->challenge = NewChallenge();
        const std::string query = "\\status\\\\secure\\" + s->challenge;
        SendTo(m_Udp, query.data(), static_cast<int>(query.size()), server);
    }
}

void TGameListMaster::OnReply(const Pairs& pairs, ListingAddr from)
{
    // The reply must come from the very address and port that were asked, or it finds no entry.
    Server* s = Find(from);
    if (!s || s->fixed)
        return;
    for (const auto& pair : pairs) {
        const std::string& k = pair.first;
        const std::string& v = pair.second;
        if (k == "validate") {
            const std::string* key = KeyOf(s->game);
            char answer[200];
            ChallengeAnswer(key->c_str(), static_cast<std::int32_t>(key->size()), s->challenge.c_str(),
                            static_cast<std::int32_t>(s->challenge.size()), answer);
            // A wrong answer also takes back an earlier pass, and the game is left out of lists
            // until it answers correctly.
            s->checked = !s->challenge.empty() && v == answer;
            continue;
        }
        // These belong to the framing of the reply; stored, they would show up in the "groups"
        // listing, which writes out all keys.
        if (k == "final" || k == "queryid" || k.empty())
            continue;
        // Keys gather over several datagrams and the newest value wins. The limit stops new keys
        // only, so stored ones can still change.
        auto it = std::find_if(s->keys.begin(), s->keys.end(), [&](const auto& p) { return p.first == k; });
        if (it != s->keys.end())
            it->second = v;
        else if (s->keys.size() < 256)
            s->keys.emplace_back(k, v);
    }
    CountChecked();
}

void TGameListMaster::OnAccept()
{
    ListingAddr from;
    ListingSocket socket = AcceptSocket(m_Listen, from);
    if (socket == kInvalidSocket)
        return;
    // The connection is accepted before it is refused, since one left pending would keep the
    // listening socket readable and make each wait return immediately.
    if (m_Clients.size() >= kMaxClients) {
        CloseSocket(socket);
        return;
    }
    Client c;
    c.socket = socket;
    c.challenge = NewChallenge();
    // Set once and not renewed by incoming data, so the timeout covers the whole exchange.
    c.since = plat::GetTickCountMs();
    const std::string greeting = "\\basic\\\\secure\\" + c.challenge;
    if (!SendAll(socket, greeting, 0)) {
        CloseSocket(socket);
        return;
    }
    m_Clients.push_back(std::move(c));
}

bool TGameListMaster::OnClientData(Client& client)
{
    char buffer[1024];
    const int got = Receive(client.socket, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    client.input.append(buffer, static_cast<std::size_t>(got));
    if (client.input.size() > kMaxClientInput)
        return false;
    // A request can arrive in pieces; the client is kept until "\list\" and a later "\final\" are
    // both in its input.
    const std::size_t list = client.input.find("\\list\\");
    if (list == std::string::npos || client.input.find("\\final\\", list) == std::string::npos)
        return true;
    // The client's own challenge answer: the first 6 characters of its game name's key.
    const Pairs hello = SplitPairs(std::string_view(client.input).substr(0, list));
    const std::string* game = ValueOf(hello, "gamename");
    const std::string* validate = ValueOf(hello, "validate");
    const std::string* key = game ? KeyOf(*game) : nullptr;
    if (!key || !validate)
        return false;
    char key6[6] = {};
    // A shorter key leaves zeros in the rest of key6. Games, by contrast, are checked in OnReply
    // with their whole key.
    std::memcpy(key6, key->data(), std::min<std::size_t>(6, key->size()));
    char answer[16];
    ChallengeAnswer(key6, 6, client.challenge.c_str(), 6, answer);
    if (*validate != answer)
        return false;
    // The text is split at "\list\" because both halves carry a "gamename": the first is the
    // client's own, the second the game whose servers it wants.
    const Pairs request = SplitPairs(std::string_view(client.input).substr(list));
    const std::string* word = ValueOf(request, "list");
    const std::string* listed = ValueOf(request, "gamename");
    if (!word || !listed)
        return false;
    SendAll(client.socket, ListReply(*word, *listed), m_Options.replyPiece);
    // Counted after the sending, so a thread that sees the new number knows the reply has already
    // been through SendAll.
    ++m_ListsServed;
    return false;
}

// "info2" and "groups" give text, a header of field names followed by one value per field for each
// server. Any other word gives binary records of six bytes.
std::string TGameListMaster::ListReply(const std::string& word, const std::string& game) const
{
    std::vector<const Server*> servers;
    for (const Server& s : m_Servers)
        if (s.checked && s.game == game)
            servers.push_back(&s);
    std::string out;
    if (word == "info2" || word == "groups") {
        const bool groups = word == "groups";
        const std::vector<std::string> fields = groups ? std::vector<std::string>{"ip", "other"}
                                                       : std::vector<std::string>{"ip", "hostname", "mapname",
                                                                                  "numplayers", "maxplayers"};
        out = "\\fieldcount\\" + std::to_string(fields.size());
        for (const std::string& f : fields)
            out += "\\" + f;
        for (const Server* s : servers) {
            out += "\\" + AddressAndPort(s->address);
            if (groups) {
                // The "other" field packs all keys into one value, so they are parted by the byte
                // 1 instead of a backslash, which would start a new field.
                out += "\\";
                for (const auto& [k, v] : s->keys)
                    out += "\x01" + k + "\x01" + v;
                continue;
            }
            // Starts at 1 because the address is already written. A missing key still yields an
            // empty value, which keeps the columns aligned.
            for (std::size_t f = 1; f < fields.size(); ++f) {
                auto it = std::find_if(s->keys.begin(), s->keys.end(), [&](const auto& p) { return p.first == fields[f]; });
                out += "\\" + (it == s->keys.end() ? std::string() : it->second);
            }
        }
        return out + "\\final\\";
    }
    for (const Server* s : servers) {
        const std::uint32_t a = s->address.address; // already in network order
        out.append(reinterpret_cast<const char*>(&a), 4);
        out += static_cast<char>(s->address.port >> 8);
        out += static_cast<char>(s->address.port & 0xFF);
    }
    return out + "\\final\\";
}

const std::string* TGameListMaster::KeyOf(const std::string& game) const
{
    for (const auto& [name, key] : m_Options.games)
        if (name == game)
            return &key;
    return nullptr;
}

// The pointer goes into m_Servers and is void after the next insertion or removal there.
TGameListMaster::Server* TGameListMaster::Find(ListingAddr address)
{
    for (Server& s : m_Servers)
        if (s.address == address)
            return &s;
    return nullptr;
}

// Steps a linear congruential generator and uses its upper bits, as the low ones repeat after
// short periods. A shifted value of 100 gives 100 % 62 = 38, the letter 'm'. The alphabet has no
// backslash, so a challenge cannot break the pair format, and OnClientData counts on the length of
// 6.
std::string TGameListMaster::NewChallenge()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string c(6, ' ');
    for (char& ch : c) {
        m_Seed = m_Seed * 1103515245u + 12345u;
        ch = kLetters[(m_Seed >> 16) % 62];
    }
    return c;
}

void TGameListMaster::Expire()
{
    const std::uint32_t now = plat::GetTickCountMs();
    const std::size_t before = m_Servers.size();
    // Unsigned subtraction stays right when the tick count wraps: with now 5 and lastSeen
    // 0xFFFFFFFB the age is 10.
    std::erase_if(m_Servers, [&](const Server& s) { return !s.fixed && now - s.lastSeen > m_Options.serverTimeoutMs; });
    if (m_Servers.size() != before)
        CountChecked();
    for (Client& c : m_Clients)
        if (c.socket != kInvalidSocket && now - c.since > m_Options.clientTimeoutMs)
            CloseSocket(c.socket);
    // Removes the clients timed out above as well as those Step closed, relying on CloseSocket to
    // leave kInvalidSocket behind.
    std::erase_if(m_Clients, [](const Client& c) { return c.socket == kInvalidSocket; });
}

// Counts afresh instead of adjusting, so it must follow each change to a checked flag and each
// removal from m_Servers.
void TGameListMaster::CountChecked()
{
    m_Checked = static_cast<int>(std::count_if(m_Servers.begin(), m_Servers.end(), [](const Server& s) { return s.checked; }));
}
