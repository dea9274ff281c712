/*
 * Wraps POSIX IPv4 sockets for the listing. Addresses travel in a ListingAddr whose address is in
 * network byte order and whose port is in host order; two helpers convert at each system call.
 * Failures come back as false, 0, -1 or kInvalidSocket, depending on the function, and nothing is
 * logged here. Sending and receiving leave the socket's blocking mode alone, so callers that must
 * not stall first wait with WaitReadable or switch the mode.
 */
#include "net/listing/listing_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clock.h"

namespace {

sockaddr_in ToSockaddr(ListingAddr a)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(a.port);
    // Copied without a swap, because the address is already in network order; only the port needs
    // htons.
    sa.sin_addr.s_addr = a.address;
    return sa;
}

ListingAddr FromSockaddr(const sockaddr_in& sa)
{
    return {sa.sin_addr.s_addr, ntohs(sa.sin_port)};
}

int PollTimeout(std::uint32_t ms)
{
    // poll takes a signed int and treats a negative value as no time limit, so 0xFFFFFFFF must be
    // held at the largest int instead of turning into -1.
    return ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(ms);
}

} // namespace

bool NetStartup()
{
    // POSIX sockets need no start-up for the process, so this cannot fail and NetCleanup has
    // nothing to undo.
    return true;
}

void NetCleanup() {}

void NetSleep(std::uint32_t ms)
{
    plat::SleepMs(ms);
}

char* StrDup(const char* text)
{
    if (!text)
        return nullptr;
    // The count includes the NUL. The copy belongs to the caller, who releases it with free; null
    // comes back for null text or when memory runs out.
    const std::size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

ListingSocket UdpSocket()
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return s < 0 ? kInvalidSocket : s;
}

ListingSocket TcpSocket()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return s < 0 ? kInvalidSocket : s;
}

void CloseSocket(ListingSocket& socket)
{
    if (socket != kInvalidSocket)
        ::close(socket);
    // The caller's variable is reset through the reference, so a second call does nothing and
    // cannot close a descriptor number the system has since given to something else.
    socket = kInvalidSocket;
}

int SetSocketBlocking(ListingSocket socket, int blocking)
{
    const int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return 0;
    // Only the O_NONBLOCK bit changes; the other status flags are read first and written back.
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return ::fcntl(socket, F_SETFL, wanted) == 0 ? 1 : 0;
}

int SetSocketNoDelay(ListingSocket socket)
{
    const int on = 1;
    return ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0 ? 1 : 0;
}

int SetSocketReceiveBuffer(ListingSocket socket, int size)
{
    return ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0 ? 1 : 0;
}

int SetSocketBroadcast(ListingSocket socket)
{
    const int on = 1;
    return ::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 ? 1 : 0;
}

bool BindSocket(ListingSocket socket, ListingAddr local)
{
    const sockaddr_in sa = ToSockaddr(local);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool SocketLocalAddr(ListingSocket socket, ListingAddr& local)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET)
        return false;
    local = FromSockaddr(sa);
    return true;
}

bool ConnectSocket(ListingSocket socket, ListingAddr to, std::uint32_t timeoutMs)
{
    const sockaddr_in sa = ToSockaddr(to);
    int type = 0;
    socklen_t len = sizeof type;
    if (::getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &len) != 0)
        return false;
    // For a datagram socket connect only records the peer and returns at once, so no time-out is
    // needed.
    if (type != SOCK_STREAM)
        return ::connect(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
    // A stream connects without blocking, so that an unreachable master costs the time-out and
    // no more.
    if (!SetSocketBlocking(socket, 0))
        return false;
    int rc = ::connect(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    // EINPROGRESS is the normal start of a non-blocking connect; any other error keeps rc at -1
    // and skips the wait.
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{socket, POLLOUT, 0};
        do
            rc = ::poll(&p, 1, PollTimeout(timeoutMs));
        while (rc < 0 && errno == EINTR);
        // Writable means only that the attempt has ended, not that it succeeded: a refused
        // connection also wakes poll. SO_ERROR holds the outcome, and a time-out (rc of 0) is
        // turned into -1 here so that it does not pass for success below.
        int error = 0;
        socklen_t elen = sizeof error;
        if (rc == 1 && ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &elen) == 0 && error == 0)
            rc = 0;
        else
            rc = -1;
    }
    // Blocking mode is restored first, so it also happens after a failed attempt; with the
    // operands swapped, a failure would leave the socket non-blocking.
    return SetSocketBlocking(socket, 1) && rc == 0;
}

bool ListenSocket(ListingSocket socket, int backlog)
{
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    return ::listen(socket, backlog) == 0;
}

ListingSocket AcceptSocket(ListingSocket socket, ListingAddr& from)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const int s = ::accept4(socket, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    if (s < 0)
        return kInvalidSocket;
    // The caller's address is written only when a connection was accepted.
    from = FromSockaddr(sa);
    return s;
}

int SendTo(ListingSocket socket, const void* data, int size, ListingAddr to)
{
    if (socket == kInvalidSocket || size < 0)
        return -1;
    const sockaddr_in sa = ToSockaddr(to);
    const ssize_t n = ::sendto(socket, data, static_cast<std::size_t>(size), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    // The result can be 0 for an empty datagram, so callers must test for a negative value to find
    // an error.
    return n < 0 ? -1 : static_cast<int>(n);
}

int ReceiveFrom(ListingSocket socket, void* data, int size, ListingAddr& from)
{
    if (socket == kInvalidSocket || size < 0)
        return -1;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const ssize_t n = ::recvfrom(socket, data, static_cast<std::size_t>(size), 0, reinterpret_cast<sockaddr*>(&sa), &len);
    if (n < 0)
        return -1;
    from = FromSockaddr(sa);
    // One call takes one datagram; whatever exceeds size is dropped by the system, and the count
    // tells only what was stored.
    return static_cast<int>(n);
}

int Send(ListingSocket socket, const void* data, int size)
{
    if (socket == kInvalidSocket || size < 0)
        return -1;
    // A master that hung up must give an error here, not a signal that ends the program.
    const ssize_t n = ::send(socket, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    return n < 0 ? -1 : static_cast<int>(n);
}

int Receive(ListingSocket socket, void* data, int size)
{
    if (socket == kInvalidSocket || size < 0)
        return -1;
    const ssize_t n = ::recv(socket, data, static_cast<std::size_t>(size), 0);
    // On a stream, 0 for a non-zero size means that the other side has closed the connection,
    // which differs from the -1 of an error or of no data on a non-blocking socket.
    return n < 0 ? -1 : static_cast<int>(n);
}

int WaitReadable(ListingSocket socket, std::uint32_t timeoutMs)
{
    bool ready = false;
    // The single socket is treated as an array of one, so both functions agree on what counts as
    // readable.
    const int n = WaitReadableMany(&socket, &ready, 1, timeoutMs);
    return n < 0 ? -1 : (ready ? 1 : 0);
}

int WaitReadableMany(const ListingSocket* sockets, bool* ready, int count, std::uint32_t timeoutMs)
{
    if (count <= 0)
        return 0;
    std::vector<pollfd> fds(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        fds[static_cast<std::size_t>(i)] = {sockets[i], POLLIN, 0};
        // Cleared before the wait, so the flags are all false after a time-out or an error as
        // well.
        ready[i] = false;
    }
    int rc;
    do
        rc = ::poll(fds.data(), fds.size(), PollTimeout(timeoutMs));
    while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return -1;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const short ev = fds[static_cast<std::size_t>(i)].revents;
        // Errors and hang-ups count as ready even without data, so that the caller goes on to read
        // and learns of them there instead of waiting until its time-out. Invalid entries are
        // passed over, which lets a caller keep fixed slots in its array.
        if (sockets[i] != kInvalidSocket && (ev & (POLLIN | POLLERR | POLLHUP))) {
            ready[i] = true;
            ++n;
        }
    }
    return n;
}

bool ParseDottedAddress(const char* text, std::uint32_t& address)
{
    in_addr a{};
    // inet_pton wants all four decimal parts, so short forms such as "127.1" fail here.
    if (!text || ::inet_pton(AF_INET, text, &a) != 1)
        return false;
    address = a.s_addr;
    return true;
}

bool ResolveAddress(const char* name, std::uint32_t& address)
{
    if (!name || !*name)
        return false;
    std::uint32_t a = 0;
    // Dotted text is tried first, which spares a numeric address the resolver; a name lookup can
    // block for as long as the system's resolver takes.
    if (!ParseDottedAddress(name, a)) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        // Naming one socket type keeps the resolver from listing each address once per type; the
        // result serves TCP as well, since only the address is taken.
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* res = nullptr;
        if (::getaddrinfo(name, nullptr, &hints, &res) != 0 || !res)
            return false;
        a = reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
        ::freeaddrinfo(res);
    }
    if (a == INADDR_NONE)
        return false;
    address = a;
    return true;
}

std::string AddressText(std::uint32_t address)
{
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::uint32_t MakeAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    const std::uint8_t bytes[4] = {a, b, c, d};
    std::uint32_t address = 0;
    // Copying bytes in their written order gives network order on any processor: 127, 0, 0, 1 is
    // stored as 7F 00 00 01, which a little-endian machine reads as 0x0100007F.
    std::memcpy(&address, bytes, 4);
    return address;
}
