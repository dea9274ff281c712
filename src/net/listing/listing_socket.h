#pragma once
// The game listing's own small layer over POSIX sockets (IPv4 UDP and TCP): the only file of the
// listing that includes the system's socket headers. Sockets are blocking unless made otherwise;
// the listing asks for readiness first, so a receive never waits.
#include <cstdint>
#include <string>

using ListingSocket = int;
constexpr ListingSocket kInvalidSocket = -1;

// An IPv4 end point: address in network byte order, port in host order.
struct ListingAddr {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    bool operator==(const ListingAddr&) const = default;
};

// The socket library needs no start on this system; the calls keep the listing's init and
// shutdown in pairs.
bool NetStartup();
void NetCleanup();
void NetSleep(std::uint32_t ms);
// A malloc'd copy (free it with std::free); none for none.
char* StrDup(const char* text);

ListingSocket UdpSocket();
ListingSocket TcpSocket();
// Closes a valid socket and marks it invalid.
void CloseSocket(ListingSocket& socket);

// 1 on success, 0 on failure.
int SetSocketBlocking(ListingSocket socket, int blocking);
int SetSocketNoDelay(ListingSocket socket);
int SetSocketReceiveBuffer(ListingSocket socket, int size);
int SetSocketBroadcast(ListingSocket socket);

bool BindSocket(ListingSocket socket, ListingAddr local);
bool SocketLocalAddr(ListingSocket socket, ListingAddr& local);
// A UDP socket only chooses its route (nothing is sent); a TCP socket connects, giving up after
// the time-out.
bool ConnectSocket(ListingSocket socket, ListingAddr to, std::uint32_t timeoutMs = 0);
bool ListenSocket(ListingSocket socket, int backlog);
ListingSocket AcceptSocket(ListingSocket socket, ListingAddr& from);

// Bytes sent or received, or -1 on an error; a receive of 0 on a stream is a closed connection.
int SendTo(ListingSocket socket, const void* data, int size, ListingAddr to);
int ReceiveFrom(ListingSocket socket, void* data, int size, ListingAddr& from);
int Send(ListingSocket socket, const void* data, int size);
int Receive(ListingSocket socket, void* data, int size);

// 1 when the socket has something to read (or an error to report) within the time, 0 when not,
// -1 when the test itself failed.
int WaitReadable(ListingSocket socket, std::uint32_t timeoutMs);
// The same over several sockets: ready[i] is set for each readable one. Returns the number ready,
// or -1.
int WaitReadableMany(const ListingSocket* sockets, bool* ready, int count, std::uint32_t timeoutMs);

// Dotted text only ("a.b.c.d").
bool ParseDottedAddress(const char* text, std::uint32_t& address);
// Dotted text first, else the name service's first IPv4 address. The all-ones broadcast address
// is never a server's, and is refused.
bool ResolveAddress(const char* name, std::uint32_t& address);
std::string AddressText(std::uint32_t address);
// The address a.b.c.d in network byte order.
std::uint32_t MakeAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
