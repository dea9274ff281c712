// The messages of a network game: the bytes of every class and game-message type, what their
// readers refuse, the host's cycle rewrite, the order's sequence stamp, and the senders over a
// loopback session.
#include <gtest/gtest.h>

#include <functional>

#include "net/net_messages.h"
#include "net/session_fixture.h"

namespace net_messages_test {

using namespace sessiontest;

namespace {

using TBytes = std::vector<std::uint8_t>;

// The message a test expects, put together by hand so that BuildGameMessage is checked against
// independent bytes: the class 4 as a little-endian 32-bit word, the type, the payload's length in
// one byte, then the payload. Type 16 with payload {1} gives 4, 0, 0, 0, 16, 1, 1. The length is
// cast to a byte, so a payload must stay within 255 bytes for the result to be a valid message.
TBytes Game(std::uint8_t type, const TBytes& payload)
{
    TBytes m = {4, 0, 0, 0, type, static_cast<std::uint8_t>(payload.size())};
    m.insert(m.end(), payload.begin(), payload.end());
    return m;
}

// The message as a sender builds it.
TBytes Sent(std::uint8_t type, const TBytes& payload)
{
    TBytes m;
    // EXPECT, since an ASSERT returns without a value and so cannot stand in a function that
    // returns bytes. After a failure the caller still compares whatever m holds.
    EXPECT_TRUE(BuildGameMessage(type, payload, m));
    return m;
}

// Writes each UTF-16 unit low byte first and adds no terminating zero. The callers' buffer is
// already filled with zeros, which supply the terminator and the rest of the field. The buffer
// must reach past the text, for nothing is checked here.
void PutText(TBytes& at, std::size_t offset, const std::u16string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        at[offset + 2 * i] = static_cast<std::uint8_t>(text[i]);
        at[offset + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
}

// A descriptor that passes every check of ReadPlayerDescriptor. The values set are all non-zero,
// so a field the writer skips shows as a 0 in the comparison, and the id's three different low
// bytes reveal a wrong byte order.
TNetPlayerDescriptor SampleDescriptor()
{
    TNetPlayerDescriptor d;
    d.id = 0x00012345;
    d.name = u"Anna";
    d.machineName = u"127.0.0.1";
    d.sessionName = u"Coast";
    d.maxPlayers = 4;
    d.handOverTag = 0x9A;
    d.nation = 3;
    d.colour = 7;
    d.team = 2;
    d.ready = 1;
    d.startResources = 2;
    d.gameSpeed = 53;
    d.sameNameAsHost = 1;
    return d;
}

} // namespace

// Compares the writer with a layout spelled out by offset, then reads the bytes back and writes
// them again. The three texts take bytes 8 to 47, 48 to 87 and 88 to 607, which is room for 20, 20
// and 260 UTF-16 units with their zeros.
TEST(NetMessagesTest, ThePlayerDescriptorIs620BytesWithItsFieldsInPlace)
{
    std::array<std::uint8_t, NET_PLAYER_MESSAGE_SIZE> bytes{};
    WritePlayerDescriptor(SampleDescriptor(), bytes);
    TBytes want(NET_PLAYER_MESSAGE_SIZE, 0);
    want[0] = 2;
    want[4] = 0x45, want[5] = 0x23, want[6] = 0x01;
    PutText(want, 8, u"Anna");
    PutText(want, 48, u"127.0.0.1");
    PutText(want, 88, u"Coast");
    // The tag starts at the odd offset 609 and the next field at 613, so the fields are packed
    // without alignment. Bytes 610 to 612 stay 0 because 0x9A fills only the lowest byte.
    want[608] = 4, want[609] = 0x9A;
    want[613] = 3, want[614] = 7, want[615] = 2, want[616] = 1, want[617] = 2, want[618] = 53, want[619] = 1;
    EXPECT_EQ(TBytes(bytes.begin(), bytes.end()), want);

    TNetPlayerDescriptor back;
    ASSERT_TRUE(ReadPlayerDescriptor(bytes, back));
    EXPECT_EQ(back.name, u"Anna");
    EXPECT_EQ(back.machineName, u"127.0.0.1");
    EXPECT_EQ(back.sessionName, u"Coast");
    // Writing the descriptor that was read covers the numeric fields too, which have no comparison
    // of their own above: a value lost in reading would change these bytes.
    std::array<std::uint8_t, NET_PLAYER_MESSAGE_SIZE> again{};
    WritePlayerDescriptor(back, again);
    EXPECT_EQ(again, bytes);

    // A name longer than its field keeps its terminating zero.
    TNetPlayerDescriptor longName = SampleDescriptor();
    // The field's 40 bytes hold 20 units, so 30 letters are cut to 19 and a zero. The last letter
    // is at byte 8 + 36 = 44 and the terminator at byte 46.
    longName.name = std::u16string(30, u'x');
    WritePlayerDescriptor(longName, bytes);
    EXPECT_EQ(bytes[8 + 2 * 18], 'x');
    EXPECT_EQ(bytes[8 + 2 * 19], 0);
    ASSERT_TRUE(ReadPlayerDescriptor(bytes, back));
    EXPECT_EQ(back.name, std::u16string(19, u'x'));
}

// Each case damages one thing in a message that is otherwise good, so that the refusal can come
// only from the check it names. The reader must also leave its output untouched when it refuses.
TEST(NetMessagesTest, ADescriptorThatDoesNotFitIsRefused)
{
    std::array<std::uint8_t, NET_PLAYER_MESSAGE_SIZE> good{};
    WritePlayerDescriptor(SampleDescriptor(), good);
    struct TCase {
        const char* what;
        // Takes a vector and not the fixed array, because the first two cases change the message's
        // length.
        std::function<void(TBytes&)> spoil;
    };
    // The id case writes all four id bytes, turning 0x00012345 into 8, which still counts as a
    // computer player. The text cases fill the whole field, since a single zero unit left anywhere
    // in it would end the text.
    const TCase cases[] = {
        {"one byte short", [](TBytes& b) { b.pop_back(); }},
        {"one byte long", [](TBytes& b) { b.push_back(0); }},
        {"another class", [](TBytes& b) { b[0] = 3; }},
        {"a computer's id", [](TBytes& b) { b[4] = 8, b[5] = 0, b[6] = 0, b[7] = 0; }},
        {"a name without its zero", [](TBytes& b) { std::fill(b.begin() + 8, b.begin() + 48, 'a'); }},
        {"a machine name without its zero", [](TBytes& b) { std::fill(b.begin() + 48, b.begin() + 88, 'a'); }},
        {"a session name without its zero", [](TBytes& b) { std::fill(b.begin() + 88, b.begin() + 608, 'a'); }},
        {"nine players", [](TBytes& b) { b[608] = 9; }},
        {"nation 6", [](TBytes& b) { b[613] = 6; }},
        {"colour 8", [](TBytes& b) { b[614] = 8; }},
        {"team 9", [](TBytes& b) { b[615] = 9; }},
        {"start resources 3", [](TBytes& b) { b[617] = 3; }},
    };
    for (const TCase& c : cases) {
        // A fresh copy for each case, so that the damage of one does not carry over to the next.
        TBytes bytes(good.begin(), good.end());
        c.spoil(bytes);
        TNetPlayerDescriptor d;
        // A marker that the message does not hold: its id is 0x00012345, or 8 in one case, so 77
        // afterwards shows that nothing was stored before the refusal.
        d.id = 77;
        EXPECT_FALSE(ReadPlayerDescriptor(bytes, d)) << c.what;
        EXPECT_EQ(d.id, 77u) << c.what << ": a refused message changes nothing";
    }
}

// Four little-endian words: the class 3, the player's id, the reason and the cycle. The cycle
// 0x01020304 has four different bytes, so any swap in their order would show.
TEST(NetMessagesTest, TheRemovalIs16Bytes)
{
    std::array<std::uint8_t, NET_REMOVED_MESSAGE_SIZE> bytes{};
    WritePlayerRemoved(TNetPlayerRemoved{0x00012345, NET_REFUSED_FULL, 0x01020304}, bytes);
    const TBytes want = {3, 0, 0, 0, 0x45, 0x23, 0x01, 0, 6, 0, 0, 0, 4, 3, 2, 1};
    EXPECT_EQ(TBytes(bytes.begin(), bytes.end()), want);
    TNetPlayerRemoved back;
    ASSERT_TRUE(ReadPlayerRemoved(bytes, back));
    EXPECT_EQ(back.id, 0x00012345u);
    EXPECT_EQ(back.reason, NET_REFUSED_FULL);
    EXPECT_EQ(back.cycle, 0x01020304u);
    EXPECT_FALSE(ReadPlayerRemoved(std::span(bytes).first(15), back));
    // The length is right again here, so only the changed class can cause the refusal.
    bytes[0] = 4;
    EXPECT_FALSE(ReadPlayerRemoved(bytes, back));
    EXPECT_EQ(NetMessageClass(bytes), 4u);
    // The class is a 32-bit word. With fewer than four bytes there is none to read, and the answer
    // is 0.
    EXPECT_EQ(NetMessageClass(std::span(bytes).first(3)), 0u);
}

// Takes each payload through four steps: write it, compare its bytes, wrap it in the envelope, and
// read it back out of the envelope. Several types carry two different payloads, such as
// NET_GAME_TURN with a 12-byte grant or a 4-byte acknowledgement, so the type alone does not tell
// which reader to use.
TEST(NetMessagesTest, EveryGameMessageTypeHasItsBytes)
{
    TNetData order;
    order.cycle = 100;
    order.sequence = 1001;
    order.PlayerSend = 1;
    order.commandClass = 4;
    order.id = 29;
    order.x = 100;
    // A negative coordinate must come out as four 0xFF bytes and be read back with its sign.
    order.y = -1;
    order.params[0] = 1;

    struct TCase {
        const char* what;
        std::uint8_t type;
        std::function<void(TBytes&)> write;
        TBytes payload;
        // Checks the values as well as the reader's answer, since a reader could accept the
        // payload and still mix up its fields.
        std::function<bool(std::span<const std::uint8_t>)> readsBack;
    };
    // The order's payload is 47 bytes. After y's four 0xFF bytes come five more that the test sets
    // nowhere: they are what an untouched TNetData writes, so a changed default would fail this
    // case. The start's length depends on its players: a count byte, four bytes an id, the step
    // and a four-byte seed, which makes 1 + 2 * 4 + 1 + 4 = 14 for two.
    const TCase cases[] = {
        {"turn grant", NET_GAME_TURN, [](TBytes& o) { WriteTurnGrant({3, 2, 0x0100}, o); },
         {3, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0},
         [](auto p) {
             TNetTurnGrant g;
             return ReadTurnGrant(p, g) && g.relayed == 3 && g.received == 2 && g.turn == 0x100;
         }},
        {"acknowledge", NET_GAME_TURN, [](TBytes& o) { WriteAcknowledge(0x01020304, o); }, {4, 3, 2, 1},
         [](auto p) {
             std::uint32_t c = 0;
             return ReadAcknowledge(p, c) && c == 0x01020304;
         }},
        {"lag report", NET_GAME_LAG, [](TBytes& o) { WriteLagReport({0x00012345, 250}, o); },
         {0x45, 0x23, 0x01, 0, 250, 0, 0, 0},
         [](auto p) {
             TNetLagReport r;
             return ReadLagReport(p, r) && r.id == 0x00012345 && r.lagMs == 250;
         }},
        {"lag answer", NET_GAME_LAG, [](TBytes&) {}, {}, [](auto p) { return ReadEmpty(p); }},
        {"add computer player", NET_GAME_ADD_COMPUTER, [](TBytes& o) { WriteComputerPlayer({2, 0, 2, 2, 3}, o); },
         {2, 0, 2, 2, 3},
         [](auto p) {
             TNetComputerPlayer c;
             return ReadComputerPlayer(p, c) && c.id == 2 && c.colour == 2 && c.team == 2 && c.state == 3;
         }},
        {"remove computer player", NET_GAME_REMOVE_COMPUTER, [](TBytes& o) { WritePlayerId(2, o); }, {2, 0, 0, 0},
         [](auto p) {
             std::uint32_t id = 0;
             return ReadRemoveComputer(p, id) && id == 2;
         }},
        {"kick", NET_GAME_KICK, [](TBytes& o) { WritePlayerId(0x00012345, o); }, {0x45, 0x23, 0x01, 0},
         [](auto p) {
             std::uint32_t id = 0;
             return ReadKick(p, id) && id == 0x00012345;
         }},
        {"lobby row", NET_GAME_LOBBY_ROW,
         [](TBytes& o) { WriteLobbyRow({0x00010002, 3, 5, 2, 4, 1, 1, 53}, o); },
         {0x02, 0x00, 0x01, 0x00, 3, 5, 2, 4, 1, 1, 53},
         [](auto p) {
             TNetLobbyRow r;
             return ReadLobbyRow(p, r) && r.id == 0x00010002 && r.nation == 3 && r.colour == 5 && r.team == 2 &&
                    r.state == 4 && r.ready == 1 && r.startResources == 1 && r.gameSpeed == 53;
         }},
        {"start request", NET_GAME_START, [](TBytes& o) { WriteStartRequest({0x00010001, 1, 30}, o); },
         {0x01, 0x00, 0x01, 0x00, 1, 30, 0},
         [](auto p) {
             TNetStartRequest r;
             return ReadStartRequest(p, r) && r.senderId == 0x00010001 && r.step == 1 && r.intervalMs == 30;
         }},
        {"start", NET_GAME_START, [](TBytes& o) { EXPECT_TRUE(WriteStart({{0x00010001, 3}, 1, 0x11223344}, o)); },
         {2, 0x01, 0x00, 0x01, 0x00, 3, 0, 0, 0, 1, 0x44, 0x33, 0x22, 0x11},
         [](auto p) {
             TNetStart s;
             return ReadStart(p, s) && s.ids == std::vector<std::uint32_t>{0x00010001, 3} && s.step == 1 &&
                    s.seed == 0x11223344;
         }},
        {"loaded", NET_GAME_LOADED, [](TBytes&) {}, {}, [](auto p) { return ReadEmpty(p); }},
        {"pause", NET_GAME_PAUSE, [](TBytes& o) { WritePause(1, o); }, {1},
         [](auto p) {
             std::uint8_t f = 0;
             return ReadPause(p, f) && f == 1;
         }},
        {"order", NET_GAME_ORDER, [&](TBytes& o) { WriteOrder(order, o); },
         {0x64, 0, 0, 0, 0xE9, 0x03, 1, 4, 29, 0, 100, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          1,    0, 0, 0, 0,    0,    0, 0, 0,  0, 0,   0, 0, 0, 0,    0,    0,    0,    0,    0,    0,    0,    0, 0},
         [](auto p) {
             TNetData o;
             return ReadOrder(p, o) && o.cycle == 100 && o.sequence == 1001 && o.y == -1 && o.params[0] == 1;
         }},
        {"chat sent", NET_GAME_CHAT, [](TBytes& o) { EXPECT_TRUE(WriteChatSent({13, 0, u"Hi"}, o)); },
         {13, 0, 0, 0, 0, 'H', 0, 'i', 0, 0, 0},
         [](auto p) {
             TNetChatSent c;
             return ReadChatSent(p, c) && c.mode == 13 && c.text == u"Hi";
         }},
        {"chat relayed", NET_GAME_CHAT,
         [](TBytes& o) { EXPECT_TRUE(WriteChatRelayed({0x00012345, u"Hi"}, o)); },
         {0x45, 0x23, 0x01, 0, 'H', 0, 'i', 0, 0, 0},
         [](auto p) {
             TNetChatRelayed c;
             return ReadChatRelayed(p, c) && c.senderId == 0x00012345 && c.text == u"Hi";
         }},
        {"hand-over request", NET_GAME_HAND_OVER, [](TBytes&) {}, {}, [](auto p) { return ReadEmpty(p); }},
    };
    for (const TCase& c : cases) {
        TBytes payload;
        c.write(payload);
        EXPECT_EQ(payload, c.payload) << c.what;
        // Built from the written payload but compared with the expected one, so this also catches
        // an envelope that alters what it carries.
        const TBytes message = Sent(c.type, payload);
        EXPECT_EQ(message, Game(c.type, c.payload)) << c.what;
        TNetGameMessage m;
        ASSERT_TRUE(ReadGameMessage(message, m)) << c.what;
        EXPECT_EQ(m.type, c.type) << c.what;
        // The reader gets the payload as ReadGameMessage cut it out, not the array from the table,
        // so a wrong offset or length in the envelope reader fails here.
        EXPECT_TRUE(c.readsBack(m.payload)) << c.what;
    }
}

// The readers are the gate for what arrives from the network: a wrong length and a value outside
// its range must both be refused. The lambdas give them one signature and drop the value read, as
// only the answer counts here.
TEST(NetMessagesTest, APayloadThatDoesNotFitItsTypeIsRefused)
{
    using TRead = std::function<bool(std::span<const std::uint8_t>)>;
    const TRead grant = [](auto p) { TNetTurnGrant g; return ReadTurnGrant(p, g); };
    const TRead ack = [](auto p) { std::uint32_t c; return ReadAcknowledge(p, c); };
    const TRead lag = [](auto p) { TNetLagReport r; return ReadLagReport(p, r); };
    const TRead computer = [](auto p) { TNetComputerPlayer c; return ReadComputerPlayer(p, c); };
    const TRead remove = [](auto p) { std::uint32_t id; return ReadRemoveComputer(p, id); };
    const TRead kick = [](auto p) { std::uint32_t id; return ReadKick(p, id); };
    const TRead row = [](auto p) { TNetLobbyRow r; return ReadLobbyRow(p, r); };
    const TRead request = [](auto p) { TNetStartRequest r; return ReadStartRequest(p, r); };
    const TRead start = [](auto p) { TNetStart s; return ReadStart(p, s); };
    const TRead pause = [](auto p) { std::uint8_t f; return ReadPause(p, f); };
    const TRead order = [](auto p) { TNetData o; return ReadOrder(p, o); };
    const TRead chat = [](auto p) { TNetChatSent c; return ReadChatSent(p, c); };
    const TRead relayed = [](auto p) { TNetChatRelayed c; return ReadChatRelayed(p, c); };
    const TRead empty = [](auto p) { return ReadEmpty(p); };
    struct TCase {
        const char* what;
        TRead read;
        TBytes payload;
    };
    // Round and curly brackets differ here: TBytes(11) is eleven zero bytes, TBytes{9} a single
    // byte of value 9. Computer players have the ids 1 to 8, so removing one must refuse 9 and a
    // kick must refuse 8. The start that is one byte short has 9 bytes where one player needs 1 +
    // 4 + 1 + 4 = 10. An odd chat length leaves half a UTF-16 unit.
    const TCase cases[] = {
        {"a short grant", grant, TBytes(11)},
        {"a long acknowledgement", ack, TBytes(5)},
        {"a short lag report", lag, TBytes(7)},
        {"computer id 0", computer, {0, 0, 0, 0, 0}},
        {"computer id 9", computer, {9, 0, 0, 0, 0}},
        {"computer nation 6", computer, {1, 6, 0, 0, 0}},
        {"computer colour 8", computer, {1, 0, 8, 0, 0}},
        {"computer team 9", computer, {1, 0, 0, 9, 0}},
        {"computer level 4", computer, {1, 0, 0, 0, 4}},
        {"removing a person", remove, {9, 0, 0, 0}},
        {"removing player 0", remove, {0, 0, 0, 0}},
        {"kicking a computer player", kick, {8, 0, 0, 0}},
        {"a short kick", kick, {9, 0, 0}},
        {"a row of player 0", row, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a row with colour 8", row, {9, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0}},
        {"a row with state 6", row, {9, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0}},
        {"a row with start resources 3", row, {9, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0}},
        {"a short row", row, TBytes(10)},
        {"a start request with step 0", request, {9, 0, 0, 0, 0, 30, 0}},
        {"an empty start", start, {}},
        {"a start of no players", start, {0, 1, 0, 0, 0, 0}},
        {"a start of nine players", start, TBytes{9} },
        {"a start one byte short", start, {1, 9, 0, 0, 0, 1, 0, 0, 0}},
        {"a start with step 0", start, {1, 9, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a start naming player 0", start, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"pause 2", pause, {2}},
        {"an order one byte short", order, TBytes(46)},
        {"an order one byte long", order, TBytes(48)},
        {"a chat text without its zero", chat, {13, 0, 0, 0, 0, 'H', 0}},
        {"a chat text of an odd length", chat, {13, 0, 0, 0, 0, 'H', 0, 0}},
        {"a chat too short for its zero", chat, {13, 0, 0, 0, 0, 0}},
        {"a relayed text without its zero", relayed, {9, 0, 0, 0, 'H', 0}},
        {"a loaded message with a payload", empty, {1}},
    };
    for (const TCase& c : cases)
        EXPECT_FALSE(c.read(c.payload)) << c.what;

    // The envelope: its length byte must match the message.
    TNetGameMessage m;
    // The header is six bytes: four of class, the type and the length. Five bytes cannot even hold
    // the length.
    EXPECT_FALSE(ReadGameMessage(TBytes{4, 0, 0, 0, 12}, m)) << "shorter than a header";
    EXPECT_FALSE(ReadGameMessage(TBytes{4, 0, 0, 0, 14, 2, 1}, m)) << "shorter than its length";
    EXPECT_FALSE(ReadGameMessage(TBytes{4, 0, 0, 0, 14, 0, 1}, m)) << "longer than its length";
    EXPECT_FALSE(ReadGameMessage(TBytes{2, 0, 0, 0, 14, 0}, m)) << "another class";
    ASSERT_TRUE(ReadGameMessage(TBytes{4, 0, 0, 0, 30, 0}, m)) << "an unknown type is the dispatcher's to ignore";
    EXPECT_EQ(m.type, 30);
    TBytes out;
    // One more than the length byte can state; cast to a byte, 256 would become 0.
    EXPECT_FALSE(BuildGameMessage(16, TBytes(256), out));
    // Five bytes stand before the text, and 125 letters with their zero take 252, which makes 257.
    // The longest text that fits has 124 letters: 5 + 250 = 255.
    EXPECT_FALSE(WriteChatSent({13, 0, std::u16string(125, u'a')}, out));
    // Nine ids, each of value 9. They would take only 1 + 36 + 1 + 4 = 42 bytes, so it is the
    // limit of eight players that refuses them, not the length byte.
    EXPECT_FALSE(WriteStart({std::vector<std::uint32_t>(9, 9), 1, 0}, out));
    EXPECT_TRUE(out.empty()) << "a refused writer appends nothing";
}

// Checks two fixed blocks of little-endian fields, 20 and 12 bytes long. Both are then damaged one
// byte at a time, and each damaged byte is put right before the next is tried, so that every
// refusal has a single cause.
TEST(NetMessagesTest, TheHandOverBlockAndTheSessionBlockHaveTheirBytes)
{
    std::array<std::uint8_t, NET_MIGRATE_INFO_SIZE> migrate{};
    WriteMigrateInfo({NET_LEFT_HAND_OVER, 3, 2, 0x00012345, 0x01020304, 0xA0B0C0D0, 0x5F5E1000}, migrate);
    const std::array<std::uint8_t, NET_MIGRATE_INFO_SIZE> wantMigrate = {
        9, 3, 2, 0, 0x45, 0x23, 0x01, 0, 4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0, 0x00, 0x10, 0x5E, 0x5F};
    EXPECT_EQ(migrate, wantMigrate);
    TMigrateInfo m;
    ASSERT_TRUE(ReadMigrateInfo(migrate, m));
    EXPECT_EQ(m.askerId, 0x00012345u);
    EXPECT_EQ(m.lastGrantMs, 0xA0B0C0D0u);
    EXPECT_FALSE(ReadMigrateInfo(std::span(migrate).first(19), m));
    migrate[1] = 8;
    EXPECT_FALSE(ReadMigrateInfo(migrate, m)) << "eight players besides the host";
    // The player count goes back to 3 first; left at 8 it would cause the refusal by itself and
    // hide a missing check of the step.
    migrate[1] = 3, migrate[2] = 0;
    EXPECT_FALSE(ReadMigrateInfo(migrate, m)) << "a turn step of 0";

    std::array<std::uint8_t, NET_SESSION_BLOCK_SIZE> block{};
    WriteSessionBlock({8, 3, 1, 0, 0xA0B0C0D0, 0x5F5E1000}, block);
    const std::array<std::uint8_t, NET_SESSION_BLOCK_SIZE> wantBlock = {8,    3,    1,    0,    0xD0, 0xC0,
                                                                       0xB0, 0xA0, 0x00, 0x10, 0x5E, 0x5F};
    EXPECT_EQ(block, wantBlock);
    TNetSessionBlock b;
    ASSERT_TRUE(ReadSessionBlock(block, b));
    EXPECT_EQ(b.phase, 1);
    EXPECT_EQ(b.handOverTag, 0xA0B0C0D0u);
    block[2] = 3;
    EXPECT_FALSE(ReadSessionBlock(block, b)) << "phase 3";
    // Phase 0 replaces the refused 3, so that only the count of nine is wrong.
    block[2] = 0, block[0] = 9;
    EXPECT_FALSE(ReadSessionBlock(block, b)) << "nine players";
}

// The results in the table fit t + ((turn - t) / step + step) * step + 1, with the difference
// taken as signed. For step 3 and t = 1005 that is -5 / 3 = -1, then (-1 + 3) * 3 = 6, and 1005 +
// 6 + 1 = 1012. With step 1 the t cancels out. Host and clients must agree on the cycle, so the
// rounding matters as much as the formula.
TEST(NetMessagesTest, TheHostRewritesAnOrdersCycleWithSignedTruncatingDivision)
{
    constexpr std::uint32_t turn = 1000;
    struct TCase {
        std::uint32_t step;
        std::uint32_t t;
        std::uint32_t cycle;
    };
    // For each step t lies at the turn, one and five before it, and five after it. Only the last
    // gives a negative difference, where truncating and floor division part ways.
    const TCase cases[] = {
        // Step 1 always gives turn + 2.
        {1, turn, 1002},
        {1, turn - 1, 1002},
        {1, turn - 5, 1002},
        {1, turn + 5, 1002},
        {2, turn, 1005},
        {2, turn - 1, 1004},
        {2, turn - 5, 1004},
        // (turn - t) = -5: -5 / 2 is -2 toward zero (floor division would give 1004).
        {2, turn + 5, 1006},
        {3, turn, 1010},
        {3, turn - 1, 1009},
        {3, turn - 5, 1008},
        // -5 / 3 is -1 toward zero (floor division would give 1009).
        {3, turn + 5, 1012},
        // A step of 0 divides nothing: it counts as 1.
        {0, turn, 1002},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RewriteOrderCycle(c.t, turn, c.step), c.cycle) << "step " << c.step << ", t " << c.t;
    // The arithmetic wraps as the host's 32-bit words do.
    EXPECT_EQ(RewriteOrderCycle(0xFFFFFFFEu, 1, 1), 3u);

    std::vector<std::uint8_t> order;
    TNetData message;
    message.cycle = turn - 1;
    message.x = 77;
    WriteOrder(message, order);
    const std::vector<std::uint8_t> before = order;
    // Rewrites the cycle inside the written bytes, without a TNetData in between. The order
    // carries 999, and with turn 1000 and step 2 that becomes 999 + (0 + 2) * 2 + 1 = 1004.
    ASSERT_TRUE(RewriteRelayedOrder(order, turn, 2));
    TNetData back;
    ASSERT_TRUE(ReadOrder(order, back));
    EXPECT_EQ(back.cycle, 1004u);
    // The cycle is the first four bytes, so the comparison starts behind it.
    EXPECT_TRUE(std::equal(order.begin() + 4, order.end(), before.begin() + 4)) << "only the cycle changes";
    // At 46 bytes it is no longer a whole order and must be refused, not rewritten in part.
    order.pop_back();
    EXPECT_FALSE(RewriteRelayedOrder(order, turn, 2));
}

// The arguments are player, cycle and count, and the values fit ((cycle % 3) * 10 + player) * 1000
// + count. Player 7 in cycle 5 gives (20 + 7) * 1000 + 999 = 27999. A band holds 1000 numbers, so
// a count of 1000 or more runs into the next player's.
TEST(NetMessagesTest, TheSequenceStampCountsThisCyclesMessagesWithinThePlayersBand)
{
    EXPECT_EQ(OrderSequence(0, 0, 0), 0);
    EXPECT_EQ(OrderSequence(3, 1, 2), 13002);
    EXPECT_EQ(OrderSequence(7, 5, 999), 27999);
    // 27000 + 40000 = 67000 does not fit 16 bits and wraps to 67000 - 65536 = 1464.
    EXPECT_EQ(OrderSequence(7, 5, 40000), static_cast<std::uint16_t>(67000)) << "kept to 16 bits";
    TNetData order;
    // One call sets both fields: the cycle as given, and the sequence derived from it, (10 + 2) *
    // 1000 + 1 = 12001.
    StampOrder(order, 2, 4, 1);
    EXPECT_EQ(order.cycle, 4u);
    EXPECT_EQ(order.sequence, 12001);
}

// Sends in both directions through a real session, so the senders' envelopes are read from bytes
// that were actually delivered. Each events object is declared before the session that reports to
// it and is therefore destroyed after it.
TEST(NetMessagesTest, GameMessagesTravelBetweenClientAndHost)
{
    TServerEvents host;
    TSessionServer server(host, LoopbackConfig());
    THostRequest request;
    request.application = Guid(1);
    request.answerBroadcast = false;
    ASSERT_TRUE(server.Host(request));
    TClientEvents events;
    TSessionClient client(events, LoopbackConfig());
    ASSERT_TRUE(client.Init());
    TConnectRequest join;
    join.application = Guid(1);
    join.address = "127.0.0.1";
    // The port is known only once Host has succeeded, so the host must be up before the request is
    // filled in.
    join.port = server.Port();
    join.playerName = u"Anna";
    // Starts as Busy, so that a result which was never filled in cannot pass for Ok.
    TAsyncResult result = TAsyncResult::Busy;
    ASSERT_TRUE(events.WaitConnect(client.Connect(join), result));
    ASSERT_EQ(result, TAsyncResult::Ok);

    TNetData order;
    order.cycle = 12;
    order.x = -3;
    ASSERT_TRUE(SendCommandMessage(client, order));
    std::vector<std::uint8_t> ack;
    WriteAcknowledge(12, ack);
    ASSERT_TRUE(SendGameMessage(client, NET_GAME_TURN, ack));
    const std::uint32_t id = client.PlayerId();
    // Waits for both messages before reading either. The indexes 0 and 1 below then rely on
    // delivery in the order of sending.
    ASSERT_TRUE(WaitFor([&] { return host.ReceivedFrom(id) == 2; }));
    TNetGameMessage m;
    ASSERT_TRUE(ReadGameMessage(host.received[id][0], m));
    EXPECT_EQ(m.type, NET_GAME_ORDER);
    TNetData back;
    ASSERT_TRUE(ReadOrder(m.payload, back));
    EXPECT_EQ(back.cycle, 12u);
    EXPECT_EQ(back.x, -3);
    ASSERT_TRUE(ReadGameMessage(host.received[id][1], m));
    EXPECT_EQ(m.type, NET_GAME_TURN);

    std::vector<std::uint8_t> grant;
    WriteTurnGrant({1, 1, 13}, grant);
    // Passes 0 as the receiver instead of the id read above, and the connected client must still
    // hear the grant.
    ASSERT_TRUE(SendGameMessageTo(server, 0, NET_GAME_TURN, grant));
    ASSERT_TRUE(WaitFor([&] { return events.Count(TClientEvents::TKind::Receive) == 1; }));
    // A local copy of the events, which keeps the received bytes alive while m and its payload are
    // read.
    const auto heard = events.Events();
    ASSERT_TRUE(ReadGameMessage(heard.back().data, m));
    TNetTurnGrant g;
    ASSERT_TRUE(ReadTurnGrant(m.payload, g));
    EXPECT_EQ(g.turn, 13u);
    // The session is connected here, so the refusal comes from the payload: 256 bytes are more
    // than the length byte can state.
    EXPECT_FALSE(SendGameMessage(client, NET_GAME_CHAT, std::vector<std::uint8_t>(256)));
}

} // namespace net_messages_test
