/*
 * Carries frames over one TCP socket. A single read re-arms itself after each chunk and hands
 * whole frames to the owner's callback, while sends collect in one buffer as another is being
 * written. The state only moves forward, from open through finishing to closed or straight to
 * closed, and completions check it because they can still arrive after a close. Pending operations
 * hold a shared pointer, so a shared pointer must own the link before Start, and the time limits
 * act only when the owner calls Tick.
 */
#include "net/session/session_link.h"

#include <algorithm>

namespace {
constexpr std::size_t READ_CHUNK = 64 * 1024;
}

std::uint32_t SessionNowMs()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(TSessionClock::now().time_since_epoch());
    // The cast wraps, yet unsigned subtraction still gives the elapsed time: from 4294967290 to 10
    // is 16 ms.
    return static_cast<std::uint32_t>(ms.count());
}

std::chrono::milliseconds SessionTickPeriod(const TSessionConfig& config)
{
    const std::uint32_t shortest =
        std::min({config.keepAliveMs, config.timeoutMs, config.connectTimeoutMs, config.lingerMs});
    // A shortest interval of 100 gives 25 ms; 4 gives 1, raised to 2, so even a zero setting
    // cannot make the timer spin.
    return std::chrono::milliseconds(std::clamp<std::uint32_t>(shortest / 4, 2, 250));
}

bool ParseSessionAddress(const std::string& text, asio::ip::address& address)
{
    asio::error_code ec;
    address = asio::ip::make_address(text, ec);
    return !ec;
}

TLink::TLink(asio::ip::tcp::socket socket, const TSessionConfig& config)
    : m_Socket(std::move(socket))
    , m_Config(config)
    , m_ReadBuffer(READ_CHUNK)
{
    asio::error_code ec;
    // Small messages go out at once: the game's turn clock waits on them.
    m_Socket.set_option(asio::ip::tcp::no_delay(true), ec);
    const auto remote = m_Socket.remote_endpoint(ec);
    m_PeerAddress = ec ? std::string("127.0.0.1") : remote.address().to_string();
    m_LastReceived = m_LastSent = TSessionClock::now();
}

void TLink::Start(TFrameHandler onFrame, TEndHandler onEnd)
{
    m_OnFrame = std::move(onFrame);
    m_OnEnd = std::move(onEnd);
    Read();
}

void TLink::Read()
{
    m_Socket.async_read_some(asio::buffer(m_ReadBuffer), [self = shared_from_this()](const asio::error_code& ec,
                                                                                     std::size_t n) {
        // Closing the socket aborts this read; End has already posted the notice, so a second one
        // must not follow.
        if (self->m_State == TState::Closed)
            return;
        if (ec) {
            // The peer's close ends a finishing link as planned; anything else is a loss.
            if (self->m_State == TState::Finishing)
                self->End({});
            else
                self->Drop(ec == asio::error::eof ? "closed by the peer" : ec.message());
            return;
        }
        self->m_LastReceived = TSessionClock::now();
        if (self->m_State == TState::Open) {
            self->m_Reader.Feed(std::span<const std::uint8_t>(self->m_ReadBuffer.data(), n));
            TFrame frame;
            // The frame callback may finish or drop the link, so the state is tested before each
            // frame and the rest of the chunk is then discarded.
            while (self->m_State == TState::Open) {
                const auto result = self->m_Reader.Next(frame);
                if (result == TFrameReader::TResult::NeedMore)
                    break;
                if (result == TFrameReader::TResult::Bad) {
                    self->Drop(std::string("malformed stream: ") + self->m_Reader.Error());
                    break;
                }
                self->m_OnFrame(*self, frame);
            }
        }
        if (self->m_State != TState::Closed)
            self->Read();
    });
}

bool TLink::Send(TFrameKind kind, std::span<const std::uint8_t> payload)
{
    if (m_State != TState::Open)
        return false;
    if (!AppendFrame(m_Queued, kind, payload))
        return false;
    // Counts from queueing, not from the completed write.
    m_LastSent = TSessionClock::now();
    // Only waiting bytes count, including this frame but not the write in flight.
    if (m_Queued.size() > m_Config.maxBacklogBytes) {
        Drop("the peer reads too slowly");
        return false;
    }
    // Writes must not overlap; a running one calls WriteNext when it completes.
    if (!m_WriteBusy)
        WriteNext();
    return true;
}

void TLink::WriteNext()
{
    if (m_Queued.empty()) {
        if (m_State == TState::Finishing && !m_SendShut) {
            m_SendShut = true;
            asio::error_code ec;
            m_Socket.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
        }
        return;
    }
    m_WriteBusy = true;
    // The buffer in flight must stay untouched, so later sends append to the other one and leave
    // together in the next write.
    m_Writing.swap(m_Queued);
    m_Queued.clear();
    asio::async_write(m_Socket, asio::buffer(m_Writing),
                      [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                          self->m_WriteBusy = false;
                          self->m_Writing.clear();
                          // A burst's buffer is given back once it is written: a flood must not
                          // leave every link holding the most it ever queued.
                          if (self->m_Writing.capacity() > kKeptWriteBuffer)
                              std::vector<std::uint8_t>().swap(self->m_Writing);
                          if (self->m_State == TState::Closed)
                              return;
                          if (ec) {
                              self->Drop(ec.message());
                              return;
                          }
                          self->WriteNext();
                      });
}

void TLink::Finish()
{
    // A repeated call does not extend the linger time.
    if (m_State != TState::Open)
        return;
    m_State = TState::Finishing;
    m_LingerEnd = TSessionClock::now() + std::chrono::milliseconds(m_Config.lingerMs);
    if (!m_WriteBusy)
        WriteNext();
}

void TLink::Drop(const std::string& why)
{
    if (m_State == TState::Closed)
        return;
    // An empty reason would reach the owner as an orderly end.
    End(why.empty() ? std::string("dropped") : why);
}

void TLink::End(const std::string& why)
{
    // Set before the close, so that aborted completions find the link closed.
    m_State = TState::Closed;
    asio::error_code ec;
    m_Socket.close(ec);
    // Never from inside the caller's own walk over its links: the owner hears it in a handler of
    // its own.
    asio::post(m_Socket.get_executor(), [self = shared_from_this(), why]() {
        if (self->m_OnEnd)
            self->m_OnEnd(*self, why);
    });
}

void TLink::Tick(TSessionClock::time_point now)
{
    if (m_State == TState::Finishing) {
        if (now >= m_LingerEnd)
            End({});
        return;
    }
    if (m_State != TState::Open)
        return;
    // Tested ahead of the keep-alive switch, since a greeting link has keep-alives off and the
    // silence limit does not yet apply.
    if (m_Deadline && now >= *m_Deadline) {
        Drop("no greeting in time");
        return;
    }
    if (!m_KeepAlive)
        return;
    if (now - m_LastReceived >= std::chrono::milliseconds(m_Config.timeoutMs)) {
        Drop("silent beyond the time-out");
        return;
    }
    // Send renews m_LastSent, so the next keep-alive waits a full interval.
    if (now - m_LastSent >= std::chrono::milliseconds(m_Config.keepAliveMs))
        Send(TFrameKind::KeepAlive, {});
}
