#pragma once
// What the network threads hand to the main thread: each event of the client becomes one record
// with a code, queued here; the main loop takes the records and handles them (HandleNetMessage),
// so nothing of the game is touched on a network thread. The codes are the game's own message
// codes.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "world/players/command.h"

constexpr std::uint32_t NET_POST_PLAYER_JOINED = 2;   // id: a person's descriptor arrived
constexpr std::uint32_t NET_POST_LAG = 6;             // id: a lag report about that player
constexpr std::uint32_t NET_POST_COMPUTER_ADDED = 7;  // id
constexpr std::uint32_t NET_POST_COMPUTER_REMOVED = 8; // row of the removed computer player
constexpr std::uint32_t NET_POST_LOBBY_ROW = 10;      // id of the changed row
constexpr std::uint32_t NET_POST_START = 11;
constexpr std::uint32_t NET_POST_LEFT = 13;           // left: removed, refused or session ended
constexpr std::uint32_t NET_POST_PAUSE = 14;          // value: 1 pause, 0 resume
constexpr std::uint32_t NET_POST_ORDER = 15;          // order
constexpr std::uint32_t NET_POST_CHAT = 16;           // block: the chat block
// The join has been given up: the main loop leaves the lobby (the client never ends its own
// screens from inside its timer).
constexpr std::uint32_t NET_POST_LEAVE_LOBBY = 0x100;

// The chat block: u16 the sender's position in the player list, then the text (UTF-16LE), its
// terminating zero always inside the block.
constexpr std::size_t NET_CHAT_BLOCK_SIZE = 170;
constexpr std::size_t NET_CHAT_BLOCK_UNITS = (NET_CHAT_BLOCK_SIZE - 2) / 2;
// The sender position of a chat from a player the list does not hold.
constexpr std::uint16_t NET_CHAT_UNKNOWN_SENDER = 0xFFFF;

// The lobby's own window for a player row; the client only carries the pointer.
struct TLobbyRowWindow;

// Code 13: a player left, a join was refused, or this machine's session ended.
struct TNetLeft {
    std::uint32_t id = 0;
    std::uint32_t reason = 0;
    std::uint8_t own = 0; // 1: it is this machine's own player
    TLobbyRowWindow* row = nullptr;
    // The host's cycle stamp of a removal: its last granted turn, which no machine has passed.
    std::uint32_t cycle = 0;
};

struct TNetPost {
    std::uint32_t code = 0;
    std::uint32_t value = 0; // the id of codes 2, 6, 7, 10; the flag of code 14
    std::uint32_t by = 0;    // code 14: the person whose pause it is
    TNetLeft left;           // code 13
    TLobbyRowWindow* row = nullptr; // code 8
    std::unique_ptr<TNetData> order; // code 15
    std::vector<std::uint8_t> block; // code 16: NET_CHAT_BLOCK_SIZE bytes
};

// Any thread posts, the main thread takes; one lock guards the records.
class TNetPostQueue {
public:
    void Post(TNetPost post);
    // Every record posted so far, oldest first.
    std::vector<TNetPost> TakeAll();
    std::size_t Size() const;
    void Clear();

private:
    mutable std::mutex m_Mutex;
    std::deque<TNetPost> m_Posts;
};

// The queue the game's client posts to and the main loop drains.
extern TNetPostQueue g_NetPosts;
