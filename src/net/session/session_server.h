#pragma once
// The host's side of a session: it accepts every client of its application (the game refuses at
// game level, with its own messages), numbers the players, carries their messages and answers
// searches. All of its notices run on its one I/O thread, one at a time, in arrival order, never
// on a caller's thread inside a call. Every call but Host and Close only queues its work and
// returns, so it may be made under a lock that the notices take.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "net/session/session.h"

class TSessionServerHandler {
public:
    virtual ~TSessionServerHandler() = default;
    // A client was admitted; GetClientInfo and GetClientAddress answer for it from here on, and
    // SendTo(0) reaches it.
    virtual void OnCreatePlayer(std::uint32_t id) = 0;
    // A player left; nothing more arrives from it. Not for players sent away by Close.
    virtual void OnDestroyPlayer(std::uint32_t id, TDestroyReason reason) = 0;
    // One message of a player, whole; the bytes are valid during the call only.
    virtual void OnReceive(std::uint32_t id, std::span<const std::uint8_t> data) = 0;
};

struct THostRequest {
    TSessionGuid application{};
    // 0 takes a free port (read it back with Port). The search answers come from the UDP port of
    // the same number.
    std::uint16_t port = 0;
    // A host of the local network also answers broadcast searches on the discovery port.
    bool answerBroadcast = true;
    TSessionDesc desc;
};

class TSessionServer {
public:
    explicit TSessionServer(TSessionServerHandler& handler, const TSessionConfig& config = {});
    // Closes first.
    ~TSessionServer();
    TSessionServer(const TSessionServer&) = delete;
    TSessionServer& operator=(const TSessionServer&) = delete;

    // Binds the ports and starts the I/O thread; false (logged) when a port cannot be had.
    bool Host(const THostRequest& request);

    // One message to a player, or with 0 to every player; queued behind everything queued before.
    // False when the message is empty or too long or the server is not hosting.
    bool SendTo(std::uint32_t id, std::span<const std::uint8_t> data);
    // Sends the player away: everything queued before reaches it, then the session's end with the
    // data (at most 1024 bytes), then its connection closes. OnDestroyPlayer follows with
    // HostDestroyed.
    bool DestroyClient(std::uint32_t id, std::span<const std::uint8_t> data);
    // The description searches are answered with from now on.
    void SetApplicationDesc(const TSessionDesc& desc);
    TSessionDesc GetApplicationDesc() const;

    // The name the player connected with; false for a player not (or no longer) in the session.
    bool GetClientInfo(std::uint32_t id, std::u16string& name) const;
    // The player's address as dotted text.
    bool GetClientAddress(std::uint32_t id, std::string& address) const;

    // Everything queued is sent, every player is told that the host ended, and the connections
    // close (each waits at most the linger time). Returns only when no notice runs or will run.
    // Never call it from a notice of this server, nor while holding a lock that a notice takes.
    void Close();

    std::uint16_t Port() const;
    std::uint16_t DiscoveryPort() const;
    const TSessionGuid& Instance() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_Impl;
};
