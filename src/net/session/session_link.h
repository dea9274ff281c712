#pragma once
// One framed TCP connection of the session layer. It lives on its owner's I/O thread and is
// touched only there; the session's server and client are the only code that includes it.
#include <asio.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/session/session.h"
#include "net/session/session_wire.h"

using TSessionClock = std::chrono::steady_clock;

// The clock of a search's round trip: milliseconds, wrapping at 2^32.
std::uint32_t SessionNowMs();

// The owner's timer period: a quarter of the shortest interval, between 2 and 250 milliseconds.
std::chrono::milliseconds SessionTickPeriod(const TSessionConfig& config);

// Parses a numeric address; false for anything else (a host name goes through the resolver).
bool ParseSessionAddress(const std::string& text, asio::ip::address& address);

// The write buffer a link keeps between writes; a larger one goes back once written.
constexpr std::size_t kKeptWriteBuffer = 64 * 1024;

class TLink : public std::enable_shared_from_this<TLink> {
public:
    // Runs for each frame while the link is open, in arrival order.
    using TFrameHandler = std::function<void(TLink&, const TFrame&)>;
    // Runs once, from a handler of its own, when the link is gone; why is empty for an orderly
    // end (Finish), else says what broke.
    using TEndHandler = std::function<void(TLink&, const std::string& why)>;

    TLink(asio::ip::tcp::socket socket, const TSessionConfig& config);
    TLink(const TLink&) = delete;
    TLink& operator=(const TLink&) = delete;

    void Start(TFrameHandler onFrame, TEndHandler onEnd);
    // Queues a frame behind everything queued before. False when the link no longer sends, or
    // when the peer let more than the configured backlog wait (the link is then dropped).
    bool Send(TFrameKind kind, std::span<const std::uint8_t> payload);
    // Sends what is queued, shuts the sending side and reads on (discarding) until the peer
    // closes or the linger time runs out, so that the last bytes are never cut off by a reset.
    // No frame is delivered from here on.
    void Finish();
    // Closes at once; no frame is delivered from here on.
    void Drop(const std::string& why);

    // Keep-alives start once the greeting is done (a peer still greeting takes no other frame).
    void EnableKeepAlive() { m_KeepAlive = true; }
    // A greeting must be done by this time.
    void SetDeadline(TSessionClock::time_point deadline) { m_Deadline = deadline; }
    void ClearDeadline() { m_Deadline.reset(); }
    // The owner's timer: keep-alives, the silence limit, the greeting deadline, the linger time.
    void Tick(TSessionClock::time_point now);

    bool Open() const { return m_State == TState::Open; }
    // Sent away or leaving: it only waits for its last bytes to go.
    bool Finishing() const { return m_State == TState::Finishing; }
    const std::string& PeerAddress() const { return m_PeerAddress; }

    // The owner's tag: the player id on a host.
    std::uint32_t id = 0;

private:
    enum class TState { Open, Finishing, Closed };

    void Read();
    void WriteNext();
    void End(const std::string& why);

    asio::ip::tcp::socket m_Socket;
    const TSessionConfig& m_Config;
    TState m_State = TState::Open;
    TFrameHandler m_OnFrame;
    TEndHandler m_OnEnd;
    TFrameReader m_Reader;
    std::vector<std::uint8_t> m_ReadBuffer;
    std::vector<std::uint8_t> m_Queued;  // frames waiting for the write in flight
    std::vector<std::uint8_t> m_Writing; // the write in flight
    bool m_WriteBusy = false;
    bool m_SendShut = false;
    bool m_KeepAlive = false;
    std::optional<TSessionClock::time_point> m_Deadline;
    TSessionClock::time_point m_LastReceived;
    TSessionClock::time_point m_LastSent;
    TSessionClock::time_point m_LingerEnd;
    std::string m_PeerAddress;
};
