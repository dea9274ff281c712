#pragma once
// The session layer's bytes, apart from any socket: the frames of a connection and the datagrams
// of a host search. Every reader checks sizes and refuses what does not fit; a refused frame ends
// its connection.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/session/session.h"

// A frame: u32 body length (kind byte and payload), u8 kind, payload.
constexpr std::size_t SESSION_FRAME_HEADER = 5;
constexpr std::size_t SESSION_MAX_PAYLOAD = SESSION_MAX_MESSAGE;
constexpr std::uint16_t SESSION_PROTOCOL_VERSION = 1;
// The most a host's send-away data may hold.
constexpr std::size_t SESSION_MAX_TERMINATE_DATA = 1024;

enum class TFrameKind : std::uint8_t {
    Hello = 1,     // client -> host: application, instance, player name
    Welcome = 2,   // host -> client: u32 player id
    Refuse = 3,    // host -> client: u8 refusal
    Data = 4,      // either way: one message
    KeepAlive = 5, // either way: nothing
    Terminate = 6, // host -> client: the host's data, the last frame
    Bye = 7,       // client -> host: the client leaves, the last frame
};

// Refusals of a Refuse frame.
enum class TRefusal : std::uint8_t {
    Application = 1,
    Instance = 2,
    NoPlayerId = 3,
    Version = 4,
    Crowded = 5, // the host holds as many players as it ever takes
};

struct TFrame {
    TFrameKind kind = TFrameKind::Data;
    std::span<const std::uint8_t> payload;
};

// Splits a received byte stream into frames. A stream that breaks the rules stays bad.
class TFrameReader {
public:
    enum class TResult { Frame, NeedMore, Bad };

    // Appends received bytes; frames returned earlier are no longer valid.
    void Feed(std::span<const std::uint8_t> bytes);
    // The next whole frame; its payload points into the reader until the next Feed.
    TResult Next(TFrame& frame);
    // Why the stream was refused (null while it is not).
    const char* Error() const { return m_Error; }
    std::size_t Buffered() const { return m_Buffer.size() - m_Start; }

private:
    TResult Refuse(const char* why);

    std::vector<std::uint8_t> m_Buffer;
    std::size_t m_Start = 0;
    const char* m_Error = nullptr;
};

// Appends one frame; false (nothing appended) when the payload is larger than a frame holds.
bool AppendFrame(std::vector<std::uint8_t>& out, TFrameKind kind, std::span<const std::uint8_t> payload);

struct THello {
    TSessionGuid application{};
    TSessionGuid instance{}; // all zero: any instance
    std::u16string playerName;
};
// u32 magic "KRVH", u16 version, application, instance, u16 name length n (at most 64), n UTF-16.
void WriteHello(const THello& hello, std::vector<std::uint8_t>& out);
// False for a wrong magic, a short or long payload or a name beyond its bound; the version is
// returned through the record so that the host can refuse another version with a reason.
bool ReadHello(std::span<const std::uint8_t> payload, THello& hello, std::uint16_t& version);

struct TEnumQuery {
    TSessionGuid application{};
    std::uint32_t token = 0;  // the search's handle
    std::uint32_t sentMs = 0; // the searcher's clock, echoed for the round-trip time
};
struct TEnumAnswer {
    TSessionGuid application{};
    TSessionGuid instance{};
    std::uint32_t token = 0;
    std::uint32_t sentMs = 0;
    std::uint16_t port = 0; // the host's TCP port
    std::uint32_t maxPlayers = 0;
    std::uint32_t currentPlayers = 0;
    std::array<std::uint8_t, SESSION_RESERVED_SIZE> reserved{};
    std::u16string sessionName;
};
constexpr std::size_t SESSION_ENUM_QUERY_SIZE = 30;
// The largest answer datagram (a session name of SESSION_MAX_NAME code units).
constexpr std::size_t SESSION_ENUM_ANSWER_MAX = 70 + 2 * SESSION_MAX_NAME;

// u32 magic "KRVQ", u16 version, application, u32 token, u32 time.
void WriteEnumQuery(const TEnumQuery& query, std::vector<std::uint8_t>& out);
bool ReadEnumQuery(std::span<const std::uint8_t> datagram, TEnumQuery& query);
// u32 magic "KRVA", u16 version, application, instance, u32 token, u32 time, u16 port, u32 maximum
// and u32 current players, the reserved block, u16 name length n (at most 259), n UTF-16.
void WriteEnumAnswer(const TEnumAnswer& answer, std::vector<std::uint8_t>& out);
bool ReadEnumAnswer(std::span<const std::uint8_t> datagram, TEnumAnswer& answer);

// True when the datagram begins with the magic of a query or an answer (anything else on the port
// is another program's and is ignored without a word).
bool IsEnumQuery(std::span<const std::uint8_t> datagram);
bool IsEnumAnswer(std::span<const std::uint8_t> datagram);
