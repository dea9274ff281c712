/*
 * Converts the session protocol's messages to little-endian bytes and back, for the framed stream
 * between host and player and for the single datagrams of a search. On the stream, received bytes
 * go in through Feed and come out of Next as whole frames, while AppendFrame builds the sending
 * side. Greetings, queries and answers start with a magic number and the protocol version, and
 * each writer appends its fields in exactly the order its reader consumes them, so the two must
 * change together. The readers parse into a local value and touch their outputs only once the
 * whole input has proved well formed.
 */
#include "net/session/session_wire.h"

#include <algorithm>

#include "platform/bytes.h"

namespace {

// Stored low byte first, so this one goes out as 4B 52 56 48, which reads KRVH in a dump.
constexpr std::uint32_t HELLO_MAGIC = 0x4856524Bu;  // "KRVH"
constexpr std::uint32_t QUERY_MAGIC = 0x5156524Bu;  // "KRVQ"
constexpr std::uint32_t ANSWER_MAGIC = 0x4156524Bu; // "KRVA"
// A greeting with an empty name: 4 bytes of magic, 2 of version, 16 for each of the two ids and 2
// for the name's length.
constexpr std::size_t HELLO_FIXED = 40;
// An answer with an empty name; each code unit adds 2 bytes, so a name of five units makes 80.
constexpr std::size_t ANSWER_FIXED = 70;

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    std::uint8_t b[2];
    plat::WriteU16LE(b, v);
    out.insert(out.end(), b, b + 2);
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    std::uint8_t b[4];
    plat::WriteU32LE(b, v);
    out.insert(out.end(), b, b + 4);
}

void PutGuid(std::vector<std::uint8_t>& out, const TSessionGuid& g)
{
    out.insert(out.end(), g.begin(), g.end());
}

// A text of at most limit code units: its length, then the units.
void PutText(std::vector<std::uint8_t>& out, const std::u16string& text, std::size_t limit)
{
    // A longer text is cut silently. The length travels in 16 bits, so limit must not exceed
    // 65535.
    const std::size_t n = std::min(text.size(), limit);
    PutU16(out, static_cast<std::uint16_t>(n));
    for (std::size_t i = 0; i < n; ++i)
        PutU16(out, static_cast<std::uint16_t>(text[i]));
}

// Reads fields in order from a payload; every read is bounded by what is left.
class TCursor {
public:
    // Keeps a view, not a copy: the bytes must outlive the cursor.
    explicit TCursor(std::span<const std::uint8_t> bytes) : m_Bytes(bytes) {}
    bool U16(std::uint16_t& v)
    {
        if (Left() < 2)
            return Fail();
        v = plat::ReadU16LE(m_Bytes.data() + m_Pos);
        m_Pos += 2;
        return true;
    }
    bool U32(std::uint32_t& v)
    {
        if (Left() < 4)
            return Fail();
        v = plat::ReadU32LE(m_Bytes.data() + m_Pos);
        m_Pos += 4;
        return true;
    }
    template <std::size_t N>
    bool Bytes(std::array<std::uint8_t, N>& v)
    {
        if (Left() < N)
            return Fail();
        std::copy_n(m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_Pos), N, v.begin());
        m_Pos += N;
        return true;
    }
    // A length-prefixed text whose length must not pass limit.
    bool Text(std::u16string& text, std::size_t limit)
    {
        std::uint16_t n = 0;
        // The bytes left are checked before the resize, so a false length allocates nothing. A
        // length of 3 needs 6 more bytes.
        if (!U16(n) || n > limit || Left() < 2u * n)
            return Fail();
        text.resize(n);
        for (std::size_t i = 0; i < n; ++i, m_Pos += 2)
            text[i] = static_cast<char16_t>(plat::ReadU16LE(m_Bytes.data() + m_Pos));
        return true;
    }
    // True when every byte was read and no read fell short.
    bool Done() const { return m_Ok && m_Pos == m_Bytes.size(); }

private:
    std::size_t Left() const { return m_Bytes.size() - m_Pos; }
    bool Fail()
    {
        // Sticky, because a smaller field may still fit after a larger one fell short: with 3
        // bytes left U32 fails, yet a following U16 succeeds. Done still returns false then, which
        // lets the readers ignore the result of each single read.
        m_Ok = false;
        return false;
    }
    std::span<const std::uint8_t> m_Bytes;
    std::size_t m_Pos = 0;
    bool m_Ok = true;
};

bool HasMagic(std::span<const std::uint8_t> bytes, std::uint32_t magic)
{
    return bytes.size() >= 4 && plat::ReadU32LE(bytes.data()) == magic;
}

} // namespace

void TFrameReader::Feed(std::span<const std::uint8_t> bytes)
{
    // After a bad frame the next boundary is unknown, so further input is dropped.
    if (m_Error != nullptr)
        return;
    // Frames already handed out are removed here in one go rather than one by one in Next. This
    // moves the buffer's bytes, so a payload obtained from Next must not be used after the next
    // Feed.
    if (m_Start > 0) {
        m_Buffer.erase(m_Buffer.begin(), m_Buffer.begin() + static_cast<std::ptrdiff_t>(m_Start));
        m_Start = 0;
    }
    m_Buffer.insert(m_Buffer.end(), bytes.begin(), bytes.end());
}

// Puts the reader in its error state, in which Next returns Bad and Feed ignores input. Only the
// pointer is kept, so why must be a string that lives on, such as a literal.
TFrameReader::TResult TFrameReader::Refuse(const char* why)
{
    m_Error = why;
    return TResult::Bad;
}

// Hands out one frame per call and consumes nothing otherwise, so a partial frame waits for more
// bytes. The length field counts the kind byte plus the payload: a Welcome has length 5, a payload
// of 4, and takes 9 bytes of the buffer.
TFrameReader::TResult TFrameReader::Next(TFrame& frame)
{
    if (m_Error != nullptr)
        return TResult::Bad;
    const std::size_t available = m_Buffer.size() - m_Start;
    if (available < 4)
        return TResult::NeedMore;
    const std::uint8_t* head = m_Buffer.data() + m_Start;
    const std::uint32_t length = plat::ReadU32LE(head);
    // Checked before waiting for the body, so that a lying length never makes the reader hoard.
    if (length == 0 || length > 1 + SESSION_MAX_PAYLOAD)
        return Refuse("frame length out of range");
    if (available < 4 + static_cast<std::size_t>(length))
        return TResult::NeedMore;
    const std::uint8_t kind = head[4];
    const std::size_t size = length - 1;
    // Only sizes are checked here, not who may send which kind; the server itself drops a client
    // that sends it a Welcome.
    switch (kind) {
    case static_cast<std::uint8_t>(TFrameKind::Hello):
        break;
    case static_cast<std::uint8_t>(TFrameKind::Welcome):
        if (size != 4)
            return Refuse("welcome frame of a wrong size");
        break;
    case static_cast<std::uint8_t>(TFrameKind::Refuse):
        if (size != 1)
            return Refuse("refusal frame of a wrong size");
        break;
    case static_cast<std::uint8_t>(TFrameKind::Data):
        if (size == 0)
            return Refuse("empty data frame");
        break;
    case static_cast<std::uint8_t>(TFrameKind::KeepAlive):
    case static_cast<std::uint8_t>(TFrameKind::Bye):
        if (size != 0)
            return Refuse("keep-alive or leave frame with a payload");
        break;
    case static_cast<std::uint8_t>(TFrameKind::Terminate):
        if (size > SESSION_MAX_TERMINATE_DATA)
            return Refuse("send-away frame too long");
        break;
    default:
        return Refuse("unknown frame kind");
    }
    frame.kind = static_cast<TFrameKind>(kind);
    frame.payload = std::span<const std::uint8_t>(head + SESSION_FRAME_HEADER, size);
    m_Start += 4 + static_cast<std::size_t>(length);
    return TResult::Frame;
}

// Appends, so several frames can share one buffer; on false, out is unchanged. Sizes per kind are
// left to the caller, who must keep to what Next accepts.
bool AppendFrame(std::vector<std::uint8_t>& out, TFrameKind kind, std::span<const std::uint8_t> payload)
{
    if (payload.size() > SESSION_MAX_PAYLOAD)
        return false;
    PutU32(out, static_cast<std::uint32_t>(payload.size() + 1));
    out.push_back(static_cast<std::uint8_t>(kind));
    out.insert(out.end(), payload.begin(), payload.end());
    return true;
}

void WriteHello(const THello& hello, std::vector<std::uint8_t>& out)
{
    PutU32(out, HELLO_MAGIC);
    PutU16(out, SESSION_PROTOCOL_VERSION);
    PutGuid(out, hello.application);
    PutGuid(out, hello.instance);
    PutText(out, hello.playerName, SESSION_MAX_PLAYER_NAME);
}

// The version is handed back unjudged, so that the server can answer a differing one with a
// refusal instead of treating the greeting as malformed.
bool ReadHello(std::span<const std::uint8_t> payload, THello& hello, std::uint16_t& version)
{
    if (payload.size() < HELLO_FIXED || !HasMagic(payload, HELLO_MAGIC))
        return false;
    TCursor in(payload.subspan(4));
    THello read;
    std::uint16_t v = 0;
    in.U16(v);
    in.Bytes(read.application);
    in.Bytes(read.instance);
    in.Text(read.playerName, SESSION_MAX_PLAYER_NAME);
    if (!in.Done())
        return false;
    hello = std::move(read);
    version = v;
    return true;
}

void WriteEnumQuery(const TEnumQuery& query, std::vector<std::uint8_t>& out)
{
    PutU32(out, QUERY_MAGIC);
    PutU16(out, SESSION_PROTOCOL_VERSION);
    PutGuid(out, query.application);
    PutU32(out, query.token);
    PutU32(out, query.sentMs);
}

bool ReadEnumQuery(std::span<const std::uint8_t> datagram, TEnumQuery& query)
{
    // A query has no variable part, so its size must match exactly.
    if (datagram.size() != SESSION_ENUM_QUERY_SIZE || !HasMagic(datagram, QUERY_MAGIC))
        return false;
    TCursor in(datagram.subspan(4));
    std::uint16_t version = 0;
    TEnumQuery read;
    in.U16(version);
    in.Bytes(read.application);
    in.U32(read.token);
    in.U32(read.sentMs);
    // Unlike in a greeting, another version fails the read.
    if (!in.Done() || version != SESSION_PROTOCOL_VERSION)
        return false;
    query = read;
    return true;
}

void WriteEnumAnswer(const TEnumAnswer& answer, std::vector<std::uint8_t>& out)
{
    PutU32(out, ANSWER_MAGIC);
    PutU16(out, SESSION_PROTOCOL_VERSION);
    PutGuid(out, answer.application);
    PutGuid(out, answer.instance);
    PutU32(out, answer.token);
    PutU32(out, answer.sentMs);
    PutU16(out, answer.port);
    PutU32(out, answer.maxPlayers);
    PutU32(out, answer.currentPlayers);
    out.insert(out.end(), answer.reserved.begin(), answer.reserved.end());
    PutText(out, answer.sessionName, SESSION_MAX_NAME);
}

bool ReadEnumAnswer(std::span<const std::uint8_t> datagram, TEnumAnswer& answer)
{
    if (datagram.size() < ANSWER_FIXED || datagram.size() > SESSION_ENUM_ANSWER_MAX ||
        !HasMagic(datagram, ANSWER_MAGIC))
        return false;
    TCursor in(datagram.subspan(4));
    std::uint16_t version = 0;
    TEnumAnswer read;
    in.U16(version);
    in.Bytes(read.application);
    in.Bytes(read.instance);
    in.U32(read.token);
    in.U32(read.sentMs);
    in.U16(read.port);
    in.U32(read.maxPlayers);
    in.U32(read.currentPlayers);
    in.Bytes(read.reserved);
    in.Text(read.sessionName, SESSION_MAX_NAME);
    if (!in.Done() || version != SESSION_PROTOCOL_VERSION)
        return false;
    answer = std::move(read);
    return true;
}

// Looks at the magic alone, which lets the server ignore foreign datagrams silently and log only
// those that claim to be queries but do not parse.
bool IsEnumQuery(std::span<const std::uint8_t> datagram)
{
    return HasMagic(datagram, QUERY_MAGIC);
}

bool IsEnumAnswer(std::span<const std::uint8_t> datagram)
{
    return HasMagic(datagram, ANSWER_MAGIC);
}
