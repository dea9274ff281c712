/*
 * Converts the network game's structures to packed little-endian bytes and back, and builds the
 * messages that carry them. A writer appends a bare payload to a vector, BuildGameMessage puts
 * class, type and length in front, and the send functions at the end hand the result to the
 * session client or server. On arrival ReadGameMessage strips that header and the reader for the
 * type decodes the payload. Where a reader has ranges to check, the caller's structure is assigned
 * only after the last check, so a refusal leaves it as it was. Refusals go through Refuse, to this
 * thread's innermost capture or else to the log.
 */
#include "net/net_messages.h"

#include <algorithm>

#include "core/error_log.h"
#include "net/session/session_client.h"
#include "net/session/session_server.h"
#include "platform/bytes.h"
#include "world/units/record_io.h"

namespace {

// Layouts written once for both directions (offsets within the message or payload).
template <typename IO, typename D>
void DescriptorFields(const IO& io, D& d)
{
    // Offsets count from the start of the message, whose first four bytes are the class. The gap
    // from 8 to 608 belongs to the three texts at 8, 48 and 88, which the descriptor's writer and
    // reader handle themselves.
    io.Field(4, d.id);
    io.Field(608, d.maxPlayers);
    // Four bytes at an odd offset, ending where the nation starts at 613. The layout has no
    // padding here, so the fields are placed one by one.
    io.Field(609, d.handOverTag);
    io.Field(613, d.nation);
    io.Field(614, d.colour);
    io.Field(615, d.team);
    io.Field(616, d.ready);
    io.Field(617, d.startResources);
    io.Field(618, d.gameSpeed);
    io.Field(619, d.sameNameAsHost);
}

// Offsets count from the start of the message, with the class in the first four bytes; the tables
// below count from the start of a payload or block instead.
template <typename IO, typename R>
void RemovedFields(const IO& io, R& r)
{
    io.Field(4, r.id);
    io.Field(8, r.reason);
    io.Field(12, r.cycle);
}

template <typename IO, typename G>
void TurnGrantFields(const IO& io, G& g)
{
    io.Field(0, g.relayed);
    io.Field(4, g.received);
    io.Field(8, g.turn);
}

template <typename IO, typename R>
void LagReportFields(const IO& io, R& r)
{
    io.Field(0, r.id);
    io.Field(4, r.lagMs);
}

// The id takes a single byte here, while a lobby row spends four on it: computer players have
// small ids, which ReadComputerPlayer enforces.
template <typename IO, typename C>
void ComputerFields(const IO& io, C& c)
{
    io.Field(0, c.id);
    io.Field(1, c.nation);
    io.Field(2, c.colour);
    io.Field(3, c.team);
    io.Field(4, c.state);
}

// Four bytes of id and seven single bytes make the 11 that WriteLobbyRow reserves and ReadLobbyRow
// demands. A new field must change all three.
template <typename IO, typename R>
void LobbyRowFields(const IO& io, R& r)
{
    io.Field(0, r.id);
    io.Field(4, r.nation);
    io.Field(5, r.colour);
    io.Field(6, r.team);
    io.Field(7, r.state);
    io.Field(8, r.ready);
    io.Field(9, r.startResources);
    io.Field(10, r.gameSpeed);
}

// The interval takes the two bytes at 5 and 6, which gives the total of 7 used by the writer and
// the reader.
template <typename IO, typename R>
void StartRequestFields(const IO& io, R& r)
{
    io.Field(0, r.senderId);
    io.Field(4, r.step);
    io.Field(5, r.intervalMs);
}

template <typename IO, typename M>
void MigrateFields(const IO& io, M& m)
{
    io.Field(0, m.reason);
    io.Field(1, m.players);
    io.Field(2, m.step);
    io.Field(4, m.askerId);
    io.Field(8, m.turn);
    io.Field(12, m.lastGrantMs);
    io.Field(16, m.sessionValue);
}

template <typename IO, typename B>
void SessionBlockFields(const IO& io, B& b)
{
    io.Field(0, b.maxPlayers);
    io.Field(1, b.currentPlayers);
    io.Field(2, b.phase);
    io.Field(3, b.reserved);
    io.Field(4, b.handOverTag);
    io.Field(8, b.sessionValue);
}

// Appends a fixed-size payload written through a field table.
template <std::size_t N, typename Fields, typename T>
void AppendFixed(std::vector<std::uint8_t>& out, Fields fields, const T& value)
{
    // The old size is kept as an offset because resize may move the storage; the pointer for the
    // writer is taken only afterwards. N must reach the end of the last field in the table, since
    // the writer gets no length. Bytes the table does not cover stay zero.
    const std::size_t at = out.size();
    out.resize(at + N, 0);
    fields(TRecordWriter(out.data() + at), value);
}

// The capture of this thread's refusals, innermost first; null: they go to the log.
thread_local TNetRefusalCapture* t_Capture = nullptr;

// Returns false in both branches, so that a reader can refuse with a single return statement.
bool Refuse(const char* what, std::size_t size)
{
    // A capture takes the reason alone; the size appears only in the log line.
    if (t_Capture != nullptr) {
        t_Capture->Take(what);
        return false;
    }
    ReportErrorInt(std::string("Network message refused: ") + what + ", size ", static_cast<long long>(size));
    return false;
}

// A UTF-16 field of units code units, its terminating zero inside: the text is cut to leave room
// for it, the rest is zero.
void WriteFixedText(std::uint8_t* at, std::size_t units, const std::u16string& text)
{
    // One unit is held back for the zero: a text of 5 units in a field of 4 keeps 3 units and ends
    // with one zero.
    const std::size_t n = std::min(text.size(), units - 1);
    for (std::size_t i = 0; i < units; ++i)
        plat::WriteU16LE(at + 2 * i, i < n ? static_cast<std::uint16_t>(text[i]) : 0);
}

// The text up to its terminating zero; false when the field holds none.
bool ReadFixedText(const std::uint8_t* at, std::size_t units, std::u16string& text)
{
    // On failure the text holds the units read so far, so callers read into a local structure and
    // drop it.
    text.clear();
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint16_t c = plat::ReadU16LE(at + 2 * i);
        if (c == 0)
            return true;
        text.push_back(static_cast<char16_t>(c));
    }
    return false;
}

// A zero-terminated UTF-16 text that fills the rest of a payload exactly: an even size, the last
// unit zero; the text is what comes before the first zero.
bool ReadTailText(std::span<const std::uint8_t> bytes, std::u16string& text)
{
    // The size test has to come first, because the last unit is read at size - 2, which would wrap
    // for a shorter payload.
    if (bytes.size() < 2 || bytes.size() % 2 != 0 || plat::ReadU16LE(bytes.data() + bytes.size() - 2) != 0)
        return false;
    text.clear();
    // A zero before the end stops the text without a refusal: the units A, 0, B, 0 give "A" and
    // true.
    for (std::size_t i = 0; i + 2 <= bytes.size(); i += 2) {
        const std::uint16_t c = plat::ReadU16LE(bytes.data() + i);
        if (c == 0)
            break;
        text.push_back(static_cast<char16_t>(c));
    }
    return true;
}

// Low byte first, to match ReadU16LE in ReadTailText. An empty text still takes two bytes. No
// limit is checked here; the chat writers do that before they append anything.
void AppendTailText(std::vector<std::uint8_t>& out, const std::u16string& text)
{
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    std::uint8_t b[4];
    plat::WriteU32LE(b, v);
    out.insert(out.end(), b, b + 4);
}

// Only upper bounds are needed, as the values are unsigned; 0 is valid for all three.
bool LobbyIndicesFit(std::uint8_t nation, std::uint8_t colour, std::uint8_t team)
{
    return nation <= NET_LAST_NATION && colour <= NET_LAST_COLOUR && team <= NET_LAST_TEAM;
}

} // namespace

// A message too short to hold a class yields 0 and is not read at all.
std::uint32_t NetMessageClass(std::span<const std::uint8_t> message)
{
    return message.size() < 4 ? 0 : plat::ReadU32LE(message.data());
}

void WritePlayerDescriptor(const TNetPlayerDescriptor& d, std::span<std::uint8_t, NET_PLAYER_MESSAGE_SIZE> out)
{
    // The fill has to precede the writes: it clears the bytes that no field or text covers, so the
    // same descriptor gives the same message whatever the buffer held.
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    plat::WriteU32LE(out.data(), NET_CLASS_PLAYER);
    DescriptorFields(TRecordWriter(out.data()), d);
    WriteFixedText(out.data() + 8, NET_NAME_UNITS, d.name);
    WriteFixedText(out.data() + 48, NET_NAME_UNITS, d.machineName);
    WriteFixedText(out.data() + 88, NET_SESSION_NAME_UNITS, d.sessionName);
}

bool ReadPlayerDescriptor(std::span<const std::uint8_t> message, TNetPlayerDescriptor& d)
{
    if (message.size() != NET_PLAYER_MESSAGE_SIZE || NetMessageClass(message) != NET_CLASS_PLAYER)
        return Refuse("player descriptor of a wrong size or class", message.size());
    TNetPlayerDescriptor read;
    DescriptorFields(TRecordReader(message.data()), read);
    if (!ReadFixedText(message.data() + 8, NET_NAME_UNITS, read.name) ||
        !ReadFixedText(message.data() + 48, NET_NAME_UNITS, read.machineName) ||
        !ReadFixedText(message.data() + 88, NET_SESSION_NAME_UNITS, read.sessionName))
        return Refuse("player descriptor with an unterminated text", message.size());
    // Ids up to NET_LAST_COMPUTER_ID belong to computer players, so a descriptor, which describes
    // a person, must have a higher one. The ready flag, game speed, hand-over tag and same-name
    // flag are taken as they come.
    if (read.id <= NET_LAST_COMPUTER_ID || read.maxPlayers > NET_MAX_PLAYERS ||
        !LobbyIndicesFit(read.nation, read.colour, read.team) || read.startResources > NET_LAST_START_RESOURCES)
        return Refuse("player descriptor with a value out of range", message.size());
    d = std::move(read);
    return true;
}

void WritePlayerRemoved(const TNetPlayerRemoved& r, std::span<std::uint8_t, NET_REMOVED_MESSAGE_SIZE> out)
{
    plat::WriteU32LE(out.data(), NET_CLASS_REMOVED);
    RemovedFields(TRecordWriter(out.data()), r);
}

bool ReadPlayerRemoved(std::span<const std::uint8_t> message, TNetPlayerRemoved& r)
{
    if (message.size() != NET_REMOVED_MESSAGE_SIZE || NetMessageClass(message) != NET_CLASS_REMOVED)
        return Refuse("player removal of a wrong size or class", message.size());
    // Decoded straight into the caller's structure, since no value check follows that could still
    // refuse it.
    RemovedFields(TRecordReader(message.data()), r);
    return true;
}

// Replaces the contents of out, unlike the payload writers, which append. The payload must
// therefore not point into out. When the payload is too long, out is left unchanged.
bool BuildGameMessage(std::uint8_t type, std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& out)
{
    if (payload.size() > NET_GAME_PAYLOAD_MAX) {
        ReportErrorInt("Network game message too long to send, bytes ", static_cast<long long>(payload.size()));
        return false;
    }
    out.clear();
    AppendU32(out, NET_CLASS_GAME);
    out.push_back(type);
    // The length has one byte on the wire, which is why the limit is tested before this cast; a
    // size of 260 would be stored as 4.
    out.push_back(static_cast<std::uint8_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return true;
}

// The size test comes first so that the length byte at 5 can be read. That byte must equal what
// follows the six-byte header: a message of 10 bytes has to carry 4 there.
bool ReadGameMessage(std::span<const std::uint8_t> message, TNetGameMessage& m)
{
    if (message.size() < NET_GAME_HEADER_SIZE || NetMessageClass(message) != NET_CLASS_GAME ||
        message[5] != message.size() - NET_GAME_HEADER_SIZE)
        return Refuse("game message whose length does not match", message.size());
    m.type = message[4];
    // A view into the message, not a copy: it is valid only as long as the message's bytes are.
    m.payload = message.subspan(NET_GAME_HEADER_SIZE);
    return true;
}

void WriteTurnGrant(const TNetTurnGrant& g, std::vector<std::uint8_t>& out)
{
    // The table is a template and cannot be passed as an argument itself, so a generic lambda
    // wraps it and lets AppendFixed pick the types. The other fixed-size writers do the same.
    AppendFixed<12>(out, [](const auto& io, const auto& v) { TurnGrantFields(io, v); }, g);
}

// The record reader gets a bare pointer without a length, so the exact size test is what keeps its
// reads inside the payload. The same holds for the other fixed-size readers.
bool ReadTurnGrant(std::span<const std::uint8_t> payload, TNetTurnGrant& g)
{
    if (payload.size() != 12)
        return Refuse("turn grant of a wrong size", payload.size());
    TurnGrantFields(TRecordReader(payload.data()), g);
    return true;
}

void WriteAcknowledge(std::uint32_t cycle, std::vector<std::uint8_t>& out)
{
    AppendU32(out, cycle);
}

bool ReadAcknowledge(std::span<const std::uint8_t> payload, std::uint32_t& cycle)
{
    if (payload.size() != 4)
        return Refuse("acknowledgement of a wrong size", payload.size());
    cycle = plat::ReadU32LE(payload.data());
    return true;
}

void WriteLagReport(const TNetLagReport& r, std::vector<std::uint8_t>& out)
{
    AppendFixed<8>(out, [](const auto& io, const auto& v) { LagReportFields(io, v); }, r);
}

bool ReadLagReport(std::span<const std::uint8_t> payload, TNetLagReport& r)
{
    if (payload.size() != 8)
        return Refuse("lag report of a wrong size", payload.size());
    LagReportFields(TRecordReader(payload.data()), r);
    return true;
}

void WriteComputerPlayer(const TNetComputerPlayer& c, std::vector<std::uint8_t>& out)
{
    AppendFixed<5>(out, [](const auto& io, const auto& v) { ComputerFields(io, v); }, c);
}

bool ReadComputerPlayer(std::span<const std::uint8_t> payload, TNetComputerPlayer& c)
{
    if (payload.size() != 5)
        return Refuse("computer player of a wrong size", payload.size());
    TNetComputerPlayer read;
    ComputerFields(TRecordReader(payload.data()), read);
    // Computer ids run from 1 to NET_LAST_COMPUTER_ID; 0 names nobody.
    if (read.id == 0 || read.id > NET_LAST_COMPUTER_ID || !LobbyIndicesFit(read.nation, read.colour, read.team) ||
        read.state > NET_LAST_COMPUTER_STATE)
        return Refuse("computer player with a value out of range", payload.size());
    c = read;
    return true;
}

// Writes the payload that ReadRemoveComputer and ReadKick read. It does not check the id, so the
// caller must pick the one that suits the message type.
void WritePlayerId(std::uint32_t id, std::vector<std::uint8_t>& out)
{
    AppendU32(out, id);
}

bool ReadRemoveComputer(std::span<const std::uint8_t> payload, std::uint32_t& id)
{
    if (payload.size() != 4)
        return Refuse("computer removal of a wrong size", payload.size());
    const std::uint32_t read = plat::ReadU32LE(payload.data());
    // Removal accepts only computer ids, and ReadKick only the ids above them, so no id passes
    // both readers.
    if (read == 0 || read > NET_LAST_COMPUTER_ID)
        return Refuse("computer removal naming no computer player", payload.size());
    id = read;
    return true;
}

bool ReadKick(std::span<const std::uint8_t> payload, std::uint32_t& id)
{
    if (payload.size() != 4)
        return Refuse("kick of a wrong size", payload.size());
    const std::uint32_t read = plat::ReadU32LE(payload.data());
    if (read <= NET_LAST_COMPUTER_ID)
        return Refuse("kick naming no person", payload.size());
    id = read;
    return true;
}

void WriteLobbyRow(const TNetLobbyRow& r, std::vector<std::uint8_t>& out)
{
    AppendFixed<11>(out, [](const auto& io, const auto& v) { LobbyRowFields(io, v); }, r);
}

bool ReadLobbyRow(std::span<const std::uint8_t> payload, TNetLobbyRow& r)
{
    if (payload.size() != 11)
        return Refuse("lobby row of a wrong size", payload.size());
    TNetLobbyRow read;
    LobbyRowFields(TRecordReader(payload.data()), read);
    // A row may belong to a person or a computer, so any id but 0 passes. The ready flag and game
    // speed are not checked here.
    if (read.id == 0 || !LobbyIndicesFit(read.nation, read.colour, read.team) || read.state > NET_LAST_ROW_STATE ||
        read.startResources > NET_LAST_START_RESOURCES)
        return Refuse("lobby row with a value out of range", payload.size());
    r = read;
    return true;
}

void WriteStartRequest(const TNetStartRequest& r, std::vector<std::uint8_t>& out)
{
    AppendFixed<7>(out, [](const auto& io, const auto& v) { StartRequestFields(io, v); }, r);
}

bool ReadStartRequest(std::span<const std::uint8_t> payload, TNetStartRequest& r)
{
    if (payload.size() != 7)
        return Refuse("start request of a wrong size", payload.size());
    TNetStartRequest read;
    StartRequestFields(TRecordReader(payload.data()), read);
    // The step divides the host's cycle rewrite.
    if (read.step == 0)
        return Refuse("start request with a turn step of 0", payload.size());
    r = read;
    return true;
}

// Only the upper limit of players is checked here. ReadStart also refuses an empty list, an id of
// 0 and a step of 0, so the caller must supply none of these.
bool WriteStart(const TNetStart& s, std::vector<std::uint8_t>& out)
{
    if (s.ids.size() > NET_MAX_PLAYERS) {
        ReportErrorInt("Network start message with too many players: ", static_cast<long long>(s.ids.size()));
        return false;
    }
    out.push_back(static_cast<std::uint8_t>(s.ids.size()));
    for (std::uint32_t id : s.ids)
        AppendU32(out, id);
    out.push_back(s.step);
    AppendU32(out, s.seed);
    return true;
}

bool ReadStart(std::span<const std::uint8_t> payload, TNetStart& s)
{
    if (payload.empty())
        return Refuse("empty start message", 0);
    const std::size_t n = payload[0];
    // One count byte, four bytes per id, one step byte and four bytes of seed make 4 * n + 6. Two
    // players need 14 bytes: ids at 1 and 5, step at 9, seed at 10. Once this holds, the reads
    // below stay inside the payload.
    if (n == 0 || n > NET_MAX_PLAYERS || payload.size() != 4 * n + 6)
        return Refuse("start message whose player count does not match", payload.size());
    TNetStart read;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t id = plat::ReadU32LE(payload.data() + 1 + 4 * i);
        if (id == 0)
            return Refuse("start message naming player 0", payload.size());
        read.ids.push_back(id);
    }
    read.step = payload[1 + 4 * n];
    read.seed = plat::ReadU32LE(payload.data() + 2 + 4 * n);
    if (read.step == 0)
        return Refuse("start message with a turn step of 0", payload.size());
    s = std::move(read);
    return true;
}

void WritePause(std::uint8_t flag, std::vector<std::uint8_t>& out)
{
    out.push_back(flag);
}

bool ReadPause(std::span<const std::uint8_t> payload, std::uint8_t& flag)
{
    // The size is tested first, so an empty payload is refused before its first byte is read.
    // WritePause does not limit the flag, so a sender must pass 0 or 1.
    if (payload.size() != 1 || payload[0] > 1)
        return Refuse("pause message neither 0 nor 1", payload.size());
    flag = payload[0];
    return true;
}

void WritePauseRelayed(const TNetPauseRelayed& p, std::vector<std::uint8_t>& out)
{
    out.push_back(p.flag);
    const std::size_t at = out.size();
    out.resize(at + 4);
    plat::WriteU32LE(out.data() + at, p.by);
}

bool ReadPauseRelayed(std::span<const std::uint8_t> payload, TNetPauseRelayed& p)
{
    if (payload.size() != 5 || payload[0] > 1)
        return Refuse("relayed pause of a wrong size, or neither 0 nor 1", payload.size());
    const std::uint32_t by = plat::ReadU32LE(payload.data() + 1);
    // Only a person can pause, so the id must lie above the computer range.
    if (by <= NET_LAST_COMPUTER_ID)
        return Refuse("relayed pause by no person", payload.size());
    p = {payload[0], by};
    return true;
}

// Captures nest: each remembers the one it displaces and the destructor puts that one back. They
// must end in reverse order of creation and on the thread that made them, as local objects do, or
// t_Capture would point to a capture that is gone.
TNetRefusalCapture::TNetRefusalCapture()
    : m_Outer(t_Capture)
{
    t_Capture = this;
}

TNetRefusalCapture::~TNetRefusalCapture()
{
    t_Capture = m_Outer;
}

void WriteOrder(const TNetData& order, std::vector<std::uint8_t>& out)
{
    std::array<std::uint8_t, NET_DATA_WIRE_SIZE> bytes{};
    WriteNetData(order, bytes);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

bool ReadOrder(std::span<const std::uint8_t> payload, TNetData& order)
{
    // The size is tested before ReadNetData sees the payload. A failure of either is reported with
    // the same reason.
    if (payload.size() != NET_DATA_WIRE_SIZE || !ReadNetData(payload, order))
        return Refuse("order of a wrong size", payload.size());
    return true;
}

bool WriteChatSent(const TNetChatSent& c, std::vector<std::uint8_t>& out)
{
    // The 7 are one byte of mode, four of placeholder and two for the closing zero; "Hi" takes 11
    // bytes. The test precedes the first append, so a refused text leaves out unchanged.
    if (2 * c.text.size() + 7 > NET_GAME_PAYLOAD_MAX) {
        ReportErrorInt("Network chat text too long to send, characters ", static_cast<long long>(c.text.size()));
        return false;
    }
    out.push_back(c.mode);
    AppendU32(out, c.placeholder);
    AppendTailText(out, c.text);
    return true;
}

bool ReadChatSent(std::span<const std::uint8_t> payload, TNetChatSent& c)
{
    TNetChatSent read;
    // At least 7 bytes must be there before the text can be taken from offset 5; with 7 the text
    // is empty.
    if (payload.size() < 7 || payload.size() > NET_GAME_PAYLOAD_MAX || !ReadTailText(payload.subspan(5), read.text))
        return Refuse("chat text without its terminating zero", payload.size());
    read.mode = payload[0];
    read.placeholder = plat::ReadU32LE(payload.data() + 1);
    c = std::move(read);
    return true;
}

bool WriteChatRelayed(const TNetChatRelayed& c, std::vector<std::uint8_t>& out)
{
    // The sender's id replaces mode and placeholder, so the fixed part is 6 bytes, one less than
    // in a sent chat.
    if (2 * c.text.size() + 6 > NET_GAME_PAYLOAD_MAX) {
        ReportErrorInt("Network chat text too long to relay, characters ", static_cast<long long>(c.text.size()));
        return false;
    }
    AppendU32(out, c.senderId);
    AppendTailText(out, c.text);
    return true;
}

bool ReadChatRelayed(std::span<const std::uint8_t> payload, TNetChatRelayed& c)
{
    TNetChatRelayed read;
    if (payload.size() < 6 || payload.size() > NET_GAME_PAYLOAD_MAX || !ReadTailText(payload.subspan(4), read.text))
        return Refuse("relayed chat text without its terminating zero", payload.size());
    read.senderId = plat::ReadU32LE(payload.data());
    c = std::move(read);
    return true;
}

// For message types without a payload: stray bytes are refused, not ignored.
bool ReadEmpty(std::span<const std::uint8_t> payload)
{
    if (!payload.empty())
        return Refuse("message that carries nothing has a payload", payload.size());
    return true;
}

void WriteMigrateInfo(const TMigrateInfo& m, std::span<std::uint8_t, NET_MIGRATE_INFO_SIZE> out)
{
    MigrateFields(TRecordWriter(out.data()), m);
}

bool ReadMigrateInfo(std::span<const std::uint8_t> data, TMigrateInfo& m)
{
    if (data.size() != NET_MIGRATE_INFO_SIZE)
        return Refuse("hand-over block of a wrong size", data.size());
    TMigrateInfo read;
    MigrateFields(TRecordReader(data.data()), read);
    // The player count must stay below the maximum, while a session block may reach it. A step of
    // 0 is refused, as in the start messages.
    if (read.players >= NET_MAX_PLAYERS || read.step == 0)
        return Refuse("hand-over block with a value out of range", data.size());
    m = read;
    return true;
}

void WriteSessionBlock(const TNetSessionBlock& b, std::span<std::uint8_t, NET_SESSION_BLOCK_SIZE> out)
{
    SessionBlockFields(TRecordWriter(out.data()), b);
}

bool ReadSessionBlock(std::span<const std::uint8_t> data, TNetSessionBlock& b)
{
    if (data.size() != NET_SESSION_BLOCK_SIZE)
        return Refuse("session block of a wrong size", data.size());
    TNetSessionBlock read;
    SessionBlockFields(TRecordReader(data.data()), read);
    // The phase runs from 0 to 2. The reserved byte is carried over without a check.
    if (read.maxPlayers > NET_MAX_PLAYERS || read.currentPlayers > NET_MAX_PLAYERS || read.phase > 2)
        return Refuse("session block with a value out of range", data.size());
    b = read;
    return true;
}

// Moves an order's cycle t past the host's turn: whole steps between the two, plus step more
// steps, plus one cycle. For t 100, turn 110 and step 4 the lead is 10, which is 2 whole steps, so
// the result is (2 + 4) * 4 + 100 + 1 = 125. Since only multiples of the step are added to t + 1,
// the order keeps its place within a step, barring 32-bit wrap.
std::uint32_t RewriteOrderCycle(std::uint32_t t, std::uint32_t turn, std::uint32_t step)
{
    // A step of 0 counts as 1, which keeps the division below defined even for a caller that did
    // not check it.
    const std::int64_t s = step == 0 ? 1 : static_cast<std::int64_t>(step);
    // The difference is taken unsigned and then read as signed, so it survives a wrap of the
    // counter: turn 2 and t 0xFFFFFFFE give a lead of 4. An order ahead of the turn gives a
    // negative lead.
    const std::int64_t lead = static_cast<std::int32_t>(turn - t);
    // C++ division truncates toward zero, as the host's 32-bit division does.
    const std::int64_t steps = lead / s;
    // Unsigned from here on: only the low 32 bits count, as in the host's own arithmetic.
    const std::uint64_t ahead = static_cast<std::uint64_t>(steps + s) * static_cast<std::uint64_t>(s);
    return static_cast<std::uint32_t>(ahead) + t + 1;
}

// Changes the order in place, and only its first four bytes, the cycle. The sequence number inside
// keeps the value the sender gave it.
bool RewriteRelayedOrder(std::span<std::uint8_t> order, std::uint32_t turn, std::uint32_t step)
{
    if (order.size() != NET_DATA_WIRE_SIZE)
        return Refuse("relayed order of a wrong size", order.size());
    plat::WriteU32LE(order.data(), RewriteOrderCycle(plat::ReadU32LE(order.data()), turn, step));
    return true;
}

std::uint16_t OrderSequence(std::uint8_t player, std::uint32_t cycle, std::uint32_t sentThisCycle)
{
    // Player 3 with 5 orders already counted in cycle 7 gets (3 + 10 * 1) * 1000 + 5 = 13005.
    // Numbers stay distinct while the player is below 10 and the count below 1000; the largest is
    // then 29999, which fits 16 bits. Cycles three apart use the same numbers again.
    return static_cast<std::uint16_t>((player + 10u * (cycle % 3)) * 1000u + sentThisCycle);
}

// Both fields come from the same cycle, so set them together here; changing the cycle alone
// afterwards leaves a sequence that belongs to the old one.
void StampOrder(TNetData& order, std::uint8_t player, std::uint32_t cycle, std::uint32_t sentThisCycle)
{
    order.cycle = cycle;
    order.sequence = OrderSequence(player, cycle, sentThisCycle);
}

bool SendGameMessage(TSessionClient& client, std::uint8_t type, std::span<const std::uint8_t> payload)
{
    std::vector<std::uint8_t> message;
    // A payload that is too long ends here with false and nothing is sent, as BuildGameMessage
    // fails before Send is reached.
    return BuildGameMessage(type, payload, message) && client.Send(message);
}

bool SendCommandMessage(TSessionClient& client, const TNetData& order)
{
    std::vector<std::uint8_t> payload;
    WriteOrder(order, payload);
    return SendGameMessage(client, NET_GAME_ORDER, payload);
}

// The server's counterpart of SendGameMessage, with the same framing but addressed to one player;
// false if the message could not be built or SendTo failed.
bool SendGameMessageTo(TSessionServer& server, std::uint32_t to, std::uint8_t type,
                       std::span<const std::uint8_t> payload)
{
    std::vector<std::uint8_t> message;
    return BuildGameMessage(type, payload, message) && server.SendTo(to, message);
}
