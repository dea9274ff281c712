// Feeds arbitrary bytes to the readers of the network messages, as a whole message and as the
// payload of each game-message type: what a reader takes must lie in its ranges, be written back
// and read again to the same values, and a class-4 message's payload must lie inside the message.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "net/net_messages.h"

namespace {

// Sends each input to one message reader, chosen by its first byte, with the remaining bytes as
// the message. Some cases only require that the reader returns, others check the ranges of
// accepted values, and those with a writer also compare a second reading with the first. This
// helper does the latter for the start and chat messages: a refusal ends it quietly, but once a
// value is accepted, its written form must be read again and compare equal. A broken rule ends in
// a trap, which the fuzzer reports as a crash.
template <typename T, typename Read, typename Write>
void RoundTrip(std::span<const std::uint8_t> bytes, Read read, Write write, bool (*same)(const T&, const T&))
{
    T first{};
    if (!read(bytes, first))
        return;
    std::vector<std::uint8_t> again;
    write(first, again);
    T second{};
    if (!read(again, second) || !same(first, second))
        __builtin_trap();
}

// Compares decoded fields, not bytes, so two encodings of the same start count as equal.
bool SameStart(const TNetStart& a, const TNetStart& b)
{
    return a.ids == b.ids && a.step == b.step && a.seed == b.seed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The selector byte must exist before it is read; a single byte is enough and gives the reader
    // an empty message.
    if (size == 0)
        return 0;
    // The first byte picks the reader, so that each input goes to one of them (every refusal is
    // logged, and the log is the slow part).
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    // Values 0 to 18 have their own case and 19 falls to the default, so a first byte of 39 reads
    // a whole class-4 message.
    switch (data[0] % 20) {
    case 0: {
        TNetPlayerDescriptor d;
        if (ReadPlayerDescriptor(bytes, d)) {
            // Zeroed and of fixed size, unlike the growing vectors of the other writers, so this
            // message does not go through RoundTrip.
            std::array<std::uint8_t, NET_PLAYER_MESSAGE_SIZE> again{};
            WritePlayerDescriptor(d, again);
            TNetPlayerDescriptor e;
            if (!ReadPlayerDescriptor(again, e) || e.name != d.name || e.machineName != d.machineName ||
                e.sessionName != d.sessionName || e.id != d.id || e.colour != d.colour)
                __builtin_trap();
        }
        break;
    }
    case 1: {
        // The result is ignored: accepting and refusing are both fine here, as long as the read
        // itself stays inside the bytes.
        TNetPlayerRemoved r;
        ReadPlayerRemoved(bytes, r);
        break;
    }
    case 2: {
        TMigrateInfo m;
        // A step of 0 must be refused by the reader, as it must in the start request below.
        if (ReadMigrateInfo(bytes, m) && m.step == 0)
            __builtin_trap();
        break;
    }
    case 3: {
        TNetSessionBlock b;
        ReadSessionBlock(bytes, b);
        break;
    }
    case 4: {
        TNetGameMessage game;
        // The payload is a view into the input, not a copy, so its two ends can be compared with
        // those of the message.
        if (ReadGameMessage(bytes, game) &&
            (game.payload.data() < bytes.data() || game.payload.data() + game.payload.size() > bytes.data() + bytes.size() ||
             game.payload.size() > NET_GAME_PAYLOAD_MAX))
            __builtin_trap();
        break;
    }
    case 5: {
        TNetTurnGrant grant;
        ReadTurnGrant(bytes, grant);
        break;
    }
    case 6: {
        std::uint32_t value = 0;
        ReadAcknowledge(bytes, value);
        break;
    }
    case 7: {
        std::uint32_t value = 0;
        // Accepted values must lie in 1 to 8.
        if (ReadRemoveComputer(bytes, value) && (value == 0 || value > 8))
            __builtin_trap();
        break;
    }
    case 8: {
        std::uint32_t value = 0;
        // The opposite of the case above: here 8 and below must be refused, and 9 is the first
        // value that may pass.
        if (ReadKick(bytes, value) && value <= 8)
            __builtin_trap();
        break;
    }
    case 9: {
        TNetLagReport lag;
        ReadLagReport(bytes, lag);
        break;
    }
    case 10: {
        TNetComputerPlayer computer;
        // A computer player's id must be 1 to 8 and its colour 0 to 7.
        if (ReadComputerPlayer(bytes, computer) && (computer.id == 0 || computer.id > 8 || computer.colour > 7))
            __builtin_trap();
        break;
    }
    case 11: {
        TNetLobbyRow row;
        // Zero is allowed in all three fields; only the upper ends are checked, 5 for nation, 7
        // for colour and 8 for team.
        if (ReadLobbyRow(bytes, row) && (row.nation > 5 || row.colour > 7 || row.team > 8))
            __builtin_trap();
        break;
    }
    case 12: {
        TNetStartRequest request;
        if (ReadStartRequest(bytes, request) && request.step == 0)
            __builtin_trap();
        break;
    }
    case 13:
        RoundTrip<TNetStart>(
            bytes, [](auto in, TNetStart& s) { return ReadStart(in, s); },
            [](const TNetStart& s, std::vector<std::uint8_t>& out) { WriteStart(s, out); }, SameStart);
        break;
    case 14: {
        std::uint8_t flag = 0;
        // The same bytes go to both pause readers, and neither result affects the other.
        ReadPause(bytes, flag);
        TNetPauseRelayed relayed;
        if (ReadPauseRelayed(bytes, relayed)) {
            std::vector<std::uint8_t> again;
            WritePauseRelayed(relayed, again);
            // Stricter than RoundTrip: the written form must match the input in length and in
            // every byte, so the reader may not accept anything the writer would not produce.
            if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()))
                __builtin_trap();
        }
        break;
    }
    case 15: {
        TNetData order;
        ReadOrder(bytes, order);
        break;
    }
    case 16:
        // The type is named because it cannot be deduced from a lambda passed for the function
        // pointer.
        RoundTrip<TNetChatSent>(
            bytes, [](auto in, TNetChatSent& c) { return ReadChatSent(in, c); },
            [](const TNetChatSent& c, std::vector<std::uint8_t>& out) { WriteChatSent(c, out); },
            [](const TNetChatSent& a, const TNetChatSent& c) { return a.text == c.text && a.mode == c.mode; });
        break;
    case 17:
        RoundTrip<TNetChatRelayed>(
            bytes, [](auto in, TNetChatRelayed& c) { return ReadChatRelayed(in, c); },
            [](const TNetChatRelayed& c, std::vector<std::uint8_t>& out) { WriteChatRelayed(c, out); },
            [](const TNetChatRelayed& a, const TNetChatRelayed& c) {
                return a.text == c.text && a.senderId == c.senderId;
            });
        break;
    case 18:
        ReadEmpty(bytes);
        break;
    default: {
        // A whole class-4 message, its payload read by its type's reader.
        TNetGameMessage game;
        // Only an accepted envelope goes on, and a type other than the three below ends here
        // without a payload read.
        if (!ReadGameMessage(bytes, game))
            break;
        TNetLobbyRow row;
        TNetChatRelayed chat;
        TNetStart start;
        if (game.type == NET_GAME_LOBBY_ROW)
            ReadLobbyRow(game.payload, row);
        else if (game.type == NET_GAME_CHAT)
            ReadChatRelayed(game.payload, chat);
        else if (game.type == NET_GAME_START)
            ReadStart(game.payload, start);
        break;
    }
    }
    return 0;
}
