#pragma once
// The messages between a network game's clients and its host: three classes (player descriptor,
// player removed or refused, game message) and the game-message types, each packed and unpacked
// field by field. Every reader checks the size and the ranges of what it reads and refuses what
// does not fit, with a logged line: a message comes from another machine. The order inside type
// 15 is the 47 wire bytes of TNetData.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "world/players/command.h"

class TSessionClient;
class TSessionServer;

// Message classes: the first u32 of every message.
constexpr std::uint32_t NET_CLASS_PLAYER = 2;
constexpr std::uint32_t NET_CLASS_REMOVED = 3;
constexpr std::uint32_t NET_CLASS_GAME = 4;

constexpr std::size_t NET_PLAYER_MESSAGE_SIZE = 620;
constexpr std::size_t NET_REMOVED_MESSAGE_SIZE = 16;
// Class 4: u32 class, u8 type, u8 payload length, payload.
constexpr std::size_t NET_GAME_HEADER_SIZE = 6;
constexpr std::size_t NET_GAME_PAYLOAD_MAX = 255;
constexpr std::size_t NET_MIGRATE_INFO_SIZE = 20;
constexpr std::size_t NET_SESSION_BLOCK_SIZE = 12;
// Fixed UTF-16 fields, their terminating zero included.
constexpr std::size_t NET_NAME_UNITS = 20;
constexpr std::size_t NET_SESSION_NAME_UNITS = 260;

// Game-message types.
constexpr std::uint8_t NET_GAME_TURN = 1; // the host's turn grant; the client's acknowledgement
constexpr std::uint8_t NET_GAME_LAG = 6;  // the host's lag report; the client's empty answer
constexpr std::uint8_t NET_GAME_ADD_COMPUTER = 7;
constexpr std::uint8_t NET_GAME_REMOVE_COMPUTER = 8;
constexpr std::uint8_t NET_GAME_KICK = 9;
constexpr std::uint8_t NET_GAME_LOBBY_ROW = 10;
constexpr std::uint8_t NET_GAME_START = 11; // the host's own client's request; the host's start
constexpr std::uint8_t NET_GAME_LOADED = 12;
constexpr std::uint8_t NET_GAME_PAUSE = 14;
constexpr std::uint8_t NET_GAME_ORDER = 15;
constexpr std::uint8_t NET_GAME_CHAT = 16; // sent by a client; relayed by the host
constexpr std::uint8_t NET_GAME_HAND_OVER = 18;

// Class-3 reasons of a refused join.
constexpr std::uint32_t NET_REFUSED_NAME_TAKEN = 5;
constexpr std::uint32_t NET_REFUSED_FULL = 6;
constexpr std::uint32_t NET_REFUSED_RUNNING = 7;
constexpr std::uint32_t NET_REFUSED_EMPTY_NAME = 10;
// The first byte of a host's send-away data: a kick, a drop for silence or for a flood, a
// hand-over, the host's own end of the game.
constexpr std::uint8_t NET_LEFT_KICKED = 4;
constexpr std::uint8_t NET_LEFT_DROPPED = 8;
constexpr std::uint8_t NET_LEFT_HAND_OVER = 9;
constexpr std::uint8_t NET_LEFT_HOST_CLOSED = 11;

// Ranges the readers hold the lobby's indices to.
constexpr std::uint8_t NET_MAX_PLAYERS = 8;
constexpr std::uint8_t NET_LAST_NATION = 5; // five nations and "none"
constexpr std::uint8_t NET_LAST_COLOUR = 7;
constexpr std::uint8_t NET_LAST_TEAM = 8; // no team and teams 1..8
constexpr std::uint8_t NET_LAST_COMPUTER_STATE = 3;
constexpr std::uint8_t NET_LAST_ROW_STATE = 5;
constexpr std::uint8_t NET_LAST_START_RESOURCES = 2;
// Ids 1..8 are computer players, a person's id is above 8.
constexpr std::uint32_t NET_LAST_COMPUTER_ID = 8;

// The class of a message, or 0 when it is shorter than a class.
std::uint32_t NetMessageClass(std::span<const std::uint8_t> message);

// Class 2.
struct TNetPlayerDescriptor {
    std::uint32_t id = 0;
    std::u16string name;        // at most 19 units on the wire
    std::u16string machineName; // at most 19
    std::u16string sessionName; // at most 259
    std::uint8_t maxPlayers = 0;
    std::uint8_t handOverTag = 0;
    std::uint8_t nation = 0;
    std::uint8_t colour = 0;
    std::uint8_t team = 0;
    std::uint8_t ready = 0;
    std::uint8_t startResources = 0;
    std::uint8_t gameSpeed = 0;
    std::uint8_t sameNameAsHost = 0;
};
void WritePlayerDescriptor(const TNetPlayerDescriptor& d, std::span<std::uint8_t, NET_PLAYER_MESSAGE_SIZE> out);
bool ReadPlayerDescriptor(std::span<const std::uint8_t> message, TNetPlayerDescriptor& d);

// Class 3.
struct TNetPlayerRemoved {
    std::uint32_t id = 0;
    std::uint32_t reason = 0;
    std::uint32_t cycle = 0; // the host's kadr_now when it sent
};
void WritePlayerRemoved(const TNetPlayerRemoved& r, std::span<std::uint8_t, NET_REMOVED_MESSAGE_SIZE> out);
bool ReadPlayerRemoved(std::span<const std::uint8_t> message, TNetPlayerRemoved& r);

// Class 4: the envelope. The payload points into the message.
struct TNetGameMessage {
    std::uint8_t type = 0;
    std::span<const std::uint8_t> payload;
};
// False (logged) for a payload beyond 255 bytes.
bool BuildGameMessage(std::uint8_t type, std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& out);
// Any type is read; a type outside the table is for the dispatcher to ignore.
bool ReadGameMessage(std::span<const std::uint8_t> message, TNetGameMessage& m);

// The payloads, by type. Each writer appends to out; each reader takes exactly its payload.
struct TNetTurnGrant {
    std::uint32_t relayed = 0;  // orders the host relayed to this player
    std::uint32_t received = 0; // orders the host received from this player
    std::uint32_t turn = 0;
};
void WriteTurnGrant(const TNetTurnGrant& g, std::vector<std::uint8_t>& out);
bool ReadTurnGrant(std::span<const std::uint8_t> payload, TNetTurnGrant& g);
void WriteAcknowledge(std::uint32_t cycle, std::vector<std::uint8_t>& out);
bool ReadAcknowledge(std::span<const std::uint8_t> payload, std::uint32_t& cycle);

struct TNetLagReport {
    std::uint32_t id = 0;
    std::uint32_t lagMs = 0;
};
void WriteLagReport(const TNetLagReport& r, std::vector<std::uint8_t>& out);
bool ReadLagReport(std::span<const std::uint8_t> payload, TNetLagReport& r);

struct TNetComputerPlayer {
    std::uint8_t id = 0; // 1..8
    std::uint8_t nation = 0;
    std::uint8_t colour = 0;
    std::uint8_t team = 0;
    std::uint8_t state = 0; // the lobby's level 0..3
};
void WriteComputerPlayer(const TNetComputerPlayer& c, std::vector<std::uint8_t>& out);
bool ReadComputerPlayer(std::span<const std::uint8_t> payload, TNetComputerPlayer& c);

// Types 8 (a computer id, 1..8) and 9 (a person's id, above 8): one u32.
void WritePlayerId(std::uint32_t id, std::vector<std::uint8_t>& out);
bool ReadRemoveComputer(std::span<const std::uint8_t> payload, std::uint32_t& id);
bool ReadKick(std::span<const std::uint8_t> payload, std::uint32_t& id);

struct TNetLobbyRow {
    std::uint32_t id = 0;
    std::uint8_t nation = 0;
    std::uint8_t colour = 0;
    std::uint8_t team = 0;
    std::uint8_t state = 0;
    std::uint8_t ready = 0;
    std::uint8_t startResources = 0;
    std::uint8_t gameSpeed = 0;
};
void WriteLobbyRow(const TNetLobbyRow& r, std::vector<std::uint8_t>& out);
bool ReadLobbyRow(std::span<const std::uint8_t> payload, TNetLobbyRow& r);

struct TNetStartRequest {
    std::uint32_t senderId = 0;
    std::uint8_t step = 1;
    std::uint16_t intervalMs = 30;
};
void WriteStartRequest(const TNetStartRequest& r, std::vector<std::uint8_t>& out);
bool ReadStartRequest(std::span<const std::uint8_t> payload, TNetStartRequest& r);

struct TNetStart {
    std::vector<std::uint32_t> ids; // the players' numbering in the game, at most 8
    std::uint8_t step = 1;
    std::uint32_t seed = 0;
};
// False (logged, nothing appended) for more than 8 ids.
bool WriteStart(const TNetStart& s, std::vector<std::uint8_t>& out);
bool ReadStart(std::span<const std::uint8_t> payload, TNetStart& s);

void WritePause(std::uint8_t flag, std::vector<std::uint8_t>& out);
bool ReadPause(std::span<const std::uint8_t> payload, std::uint8_t& flag);
// The host's pause to all: the flag and the person whose pause it is (a person's id).
struct TNetPauseRelayed {
    std::uint8_t flag = 0;
    std::uint32_t by = 0;
};
void WritePauseRelayed(const TNetPauseRelayed& p, std::vector<std::uint8_t>& out);
bool ReadPauseRelayed(std::span<const std::uint8_t> payload, TNetPauseRelayed& p);

// While one lives on a thread, what the readers refuse on that thread is handed to it instead of
// the log: the host counts a peer's refusals and logs each kind once. Nested captures hand to
// the innermost.
class TNetRefusalCapture {
public:
    TNetRefusalCapture();
    ~TNetRefusalCapture();
    TNetRefusalCapture(const TNetRefusalCapture&) = delete;
    TNetRefusalCapture& operator=(const TNetRefusalCapture&) = delete;
    // The last refusal's kind (a fixed text), or null.
    const char* What() const { return m_What; }
    void Take(const char* what) { m_What = what; }

private:
    const char* m_What = nullptr;
    TNetRefusalCapture* m_Outer = nullptr;
};

void WriteOrder(const TNetData& order, std::vector<std::uint8_t>& out);
bool ReadOrder(std::span<const std::uint8_t> payload, TNetData& order);

struct TNetChatSent {
    std::uint8_t mode = 13; // 13 to all, 10 to the sender's team
    std::uint32_t placeholder = 0;
    std::u16string text;
};
// False (logged, nothing appended) for a text that does not fit a payload.
bool WriteChatSent(const TNetChatSent& c, std::vector<std::uint8_t>& out);
bool ReadChatSent(std::span<const std::uint8_t> payload, TNetChatSent& c);

struct TNetChatRelayed {
    std::uint32_t senderId = 0;
    std::u16string text;
};
bool WriteChatRelayed(const TNetChatRelayed& c, std::vector<std::uint8_t>& out);
bool ReadChatRelayed(std::span<const std::uint8_t> payload, TNetChatRelayed& c);

// Types 6 (the client's lag answer), 12 (loaded) and 18 (hand-over request) carry nothing.
bool ReadEmpty(std::span<const std::uint8_t> payload);

// The host hand-over block: the data with which the leaving host sends every person away.
struct TMigrateInfo {
    std::uint8_t reason = NET_LEFT_HAND_OVER;
    std::uint8_t players = 0; // the session's players minus one
    std::uint16_t step = 1;
    std::uint32_t askerId = 0;
    std::uint32_t turn = 0;
    std::uint32_t lastGrantMs = 0; // also the hand-over tag
    std::uint32_t sessionValue = 0;
};
void WriteMigrateInfo(const TMigrateInfo& m, std::span<std::uint8_t, NET_MIGRATE_INFO_SIZE> out);
bool ReadMigrateInfo(std::span<const std::uint8_t> data, TMigrateInfo& m);

// The application's 12 bytes of the session description.
struct TNetSessionBlock {
    std::uint8_t maxPlayers = 0;
    std::uint8_t currentPlayers = 0;
    std::uint8_t phase = 0; // 0 lobby, 1 resumed host waiting after a hand-over, 2 running
    std::uint8_t reserved = 0;
    std::uint32_t handOverTag = 0;
    std::uint32_t sessionValue = 0;
};
void WriteSessionBlock(const TNetSessionBlock& b, std::span<std::uint8_t, NET_SESSION_BLOCK_SIZE> out);
bool ReadSessionBlock(std::span<const std::uint8_t> data, TNetSessionBlock& b);

// The host's cycle for a relayed order stamped t: ((turn - t) / step + step) * step + t + 1, the
// division signed 32-bit truncating toward zero and the rest wrapping as 32-bit arithmetic. A
// step of 0 counts as 1.
std::uint32_t RewriteOrderCycle(std::uint32_t t, std::uint32_t turn, std::uint32_t step);
// The same on an order's 47 bytes; false for a payload of another size.
bool RewriteRelayedOrder(std::span<std::uint8_t> order, std::uint32_t turn, std::uint32_t step);

// The order's sequence stamp: (player + 10 x (cycle mod 3)) x 1000 + the number of messages the
// machine sent earlier in this cycle, kept to 16 bits.
std::uint16_t OrderSequence(std::uint8_t player, std::uint32_t cycle, std::uint32_t sentThisCycle);
// Stamps cycle and sequence on an order about to be sent.
void StampOrder(TNetData& order, std::uint8_t player, std::uint32_t cycle, std::uint32_t sentThisCycle);

// A game message to the host. False when it cannot be built or the session is not open.
bool SendGameMessage(TSessionClient& client, std::uint8_t type, std::span<const std::uint8_t> payload);
// An order to the host as type 15. The caller counts it as sent.
bool SendCommandMessage(TSessionClient& client, const TNetData& order);
// A game message from the host to one player, or with 0 to every player.
bool SendGameMessageTo(TSessionServer& server, std::uint32_t to, std::uint8_t type,
                       std::span<const std::uint8_t> payload);
