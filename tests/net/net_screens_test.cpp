/*
 * Checks the pure helpers behind the multiplayer screens: mission header parsing, session name
 * checks, chat code expansion, lobby requests and join refusals. Most cases build a byte record or
 * player list in memory, call one function and compare the result or the exact payload. The
 * mission and chat suites instead derive from a game folder fixture, so their files must be
 * written into its folder before the code under test reads them by relative game path. The lobby
 * cases share one player builder, whose fixed fields reappear in the expected bytes.
 */
#include <filesystem>
#include <set>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/game_folder_fixture.h"
#include "core/string_table.h"
#include "net/net_chat.h"
#include "net/net_game.h"
#include "net/net_lobby.h"
#include "net/net_messages.h"
#include "net/net_missions.h"
#include "net/net_screens.h"
#include "net/net_server.h"
#include "net/net_session.h"
#include "net_screen_data.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "sample_data.h"
#include "sample_game.h"

namespace net_screens_test {

namespace {

// Builds a zero-filled header of the exact size, so a text shorter than its field is terminated by
// the zeros already there. Title and description are copied without a check against their field
// width, so the caller must keep them short enough. The description keeps only the low byte of
// each character.
std::vector<std::uint8_t> Header(const std::u16string& title, const std::u16string& description, const std::string& map)
{
    std::vector<std::uint8_t> h(NET_MISSION_HEADER_SIZE, 0);
    for (std::size_t i = 0; i < title.size(); ++i) {
        // The low byte goes first: u'H' (0x48) is stored as 48 00.
        h[NET_MISSION_TITLE_OFFSET + 2 * i] = static_cast<std::uint8_t>(title[i]);
        h[NET_MISSION_TITLE_OFFSET + 2 * i + 1] = static_cast<std::uint8_t>(title[i] >> 8);
    }
    for (std::size_t i = 0; i < description.size(); ++i)
        h[NET_MISSION_DESCRIPTION_OFFSET + 2 * i] = static_cast<std::uint8_t>(description[i]);
    // The map name is cut at the end of the record, because nothing follows it to write into.
    for (std::size_t i = 0; i < map.size() && NET_MISSION_MAP_OFFSET + i < h.size(); ++i)
        h[NET_MISSION_MAP_OFFSET + i] = static_cast<std::uint8_t>(map[i]);
    return h;
}

// The preview name is derived from the map name: "Hills.dat" loses its last four characters,
// leaving "Hills", and gains "_m.min" under Maps.
TEST(NetMissionHeader, ReadsTheFieldsAndNamesThePreview)
{
    TNetMissionHeader h;
    ASSERT_TRUE(ParseNetMissionHeader(Header(u"Hills", u"On the ridge.", "Hills.dat"), h));
    EXPECT_EQ(h.title, u"Hills");
    EXPECT_EQ(h.description, u"On the ridge.");
    EXPECT_EQ(h.mapName, "Hills.dat");
    // The last four characters are replaced whole.
    EXPECT_EQ(MissionPreviewPath(h), "Maps\\Hills_m.min");
}

TEST(NetMissionHeader, RefusesWhatCannotBeAHeader)
{
    TNetMissionHeader h;
    std::vector<std::uint8_t> whole = Header(u"T", u"D", "Abc.dat");
    // The size must match exactly: one byte less is refused here, and one byte more just below.
    EXPECT_FALSE(ParseNetMissionHeader(std::span(whole).first(NET_MISSION_HEADER_SIZE - 1), h));
    whole.push_back(0);
    EXPECT_FALSE(ParseNetMissionHeader(whole, h));
    // "A.d" has three characters, fewer than the four that the preview name replaces.
    EXPECT_FALSE(ParseNetMissionHeader(Header(u"T", u"D", "A.d"), h)) << "a map name too short to name a preview";
    // Texts without terminators stop at the end of their fields; the map name at the file's end.
    std::vector<std::uint8_t> full(NET_MISSION_HEADER_SIZE, 'x');
    // Every byte is 'x', so no field holds a zero and each text can end only at its field's limit.
    ASSERT_TRUE(ParseNetMissionHeader(full, h));
    EXPECT_EQ(h.title.size(), NET_MISSION_TITLE_UNITS);
    EXPECT_EQ(h.description.size(), NET_MISSION_DESCRIPTION_UNITS);
    EXPECT_EQ(h.mapName.size(), NET_MISSION_MAP_BYTES);
}

TEST(NetMissionHeader, SessionNamesNeverBecomeOtherPaths)
{
    // One entry for each kind of refusal: empty, parent folder, either slash, drive colon, control
    // character and letters outside ASCII.
    for (const char16_t* bad : {u"", u"..", u"a/b", u"a\\b", u"C:x", u"..\\..\\save", u"x\ty", u"\u00e9t\u00e9"})
        EXPECT_FALSE(IsSafeSessionName(bad)) << std::string(bad, bad + std::char_traits<char16_t>::length(bad));
    // A refused name yields an empty path, which callers can test for instead of opening something
    // outside the mission folder.
    EXPECT_EQ(NetMissionPath(u"../secret"), "");
    EXPECT_TRUE(IsSafeSessionName(u"Coast"));
    EXPECT_EQ(NetMissionPath(u"Coast"), "Data\\Campaigns\\multiplay\\Coast.mis");
    // A length equal to the limit is already too long; an accepted name must be shorter.
    EXPECT_FALSE(IsSafeSessionName(std::u16string(NET_SESSION_NAME_UNITS, u'a')));
}

class NetMissionFiles : public GameFolderTest {};

TEST_F(NetMissionFiles, ListsReadsAndFillsTheGame)
{
    std::filesystem::create_directories(dir / "Data/Campaigns/multiplay");
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before the folder is listed. The folder has to exist first, as a stream creates no
    // directories.
    const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(dir / ("Data/Campaigns/multiplay/" + name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write("Beta.mis", Header(u"Beta", u"second", "Beta.dat"));
    write("Alpha.mis", Header(std::u16string(100, u'T'), u"first", "Alpha.dat"));
    write("Short.mis", std::vector<std::uint8_t>(100, 0));
    write("notes.txt", {1, 2, 3});
    // Beta was written before Alpha, yet the list is expected in name order. notes.txt is left
    // out, while the undersized Short.mis is still listed.
    const std::vector<TNetMissionFile> list = ListNetMissions();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, u"Alpha");
    EXPECT_EQ(list[1].name, u"Beta");
    EXPECT_EQ(list[1].title, u"Beta");
    EXPECT_TRUE(list[2].title.empty()) << "a file too short has no title";

    TNetGameSetup game;
    game.sessionName = u"Alpha";
    TNetMissionHeader h;
    ASSERT_TRUE(ReadNetMissionHeader(game, h));
    EXPECT_EQ(game.missionTitle.size(), NET_GAME_TITLE_UNITS - 1) << "a long title keeps its beginning";
    EXPECT_EQ(game.missionPath, "Data\\Campaigns\\multiplay\\Alpha.mis");
    // Being listed does not make a mission readable: Short appears above with an empty title, and
    // its header is refused here.
    game.sessionName = u"Short";
    EXPECT_FALSE(ReadNetMissionHeader(game, h));
    game.sessionName = u"..\\Alpha";
    EXPECT_FALSE(ReadNetMissionHeader(game, h));
}

// ---- chat ----------------------------------------------------------------------------------------

// The sample game offers a network mission for every number of players the game allows, each
// with its map and preview present.
TEST_F(NetMissionFiles, TheSampleGameOffersEveryPlayerCount)
{
    ASSERT_TRUE(testsupport::CopySampleGameFolder(dir.Path()));
    std::set<int> counts;
    for (const TNetMissionFile& f : ListNetMissions()) {
        SCOPED_TRACE(plat::Utf16ToUtf8(f.name));
        // A fresh setup for each mission keeps a player count from carrying over from the previous
        // one.
        TNetGameSetup game;
        game.sessionName = f.name;
        TNetMissionHeader h;
        ASSERT_TRUE(ReadNetMissionHeader(game, h));
        EXPECT_FALSE(f.title.empty());
        EXPECT_TRUE(plat::FileExists(plat::ResolvePath(MissionPreviewPath(h))));
        counts.insert(game.maxPlayers);
    }
    // The set merges missions with equal counts, so extra missions do no harm, but a missing count
    // or one outside 2 to 8 fails.
    EXPECT_EQ(counts, (std::set<int>{2, 3, 4, 5, 6, 7, 8}));
}

class NetChat : public GameFolderTest {
protected:
    void SetUp() override
    {
        // The base set-up must come first, because the message file is written into the folder it
        // provides.
        GameFolderTest::SetUp();
        const std::vector<std::uint8_t> messages = sampledata::NetMessagesFile();
        ASSERT_TRUE(sampledata::WriteFileBytes(dir.Path(), "Save/NetMessages.txt", messages.data(), messages.size()));
        // Each char is widened to one UTF-16 unit without decoding, which is right only for ASCII
        // text. The strings go into the global table that the letter codes read.
        for (const auto& s : sampledata::NetScreenStrings())
            g_ResStrings.SetString(s.id, std::u16string(s.text, s.text + std::char_traits<char>::length(s.text)));
    }
};

TEST_F(NetChat, ExpandsItsCodes)
{
    struct Case {
        const char16_t* text;
        const char16_t* shown;
        int team;
    };
    // A team code at the start also swallows the space after it, while one in the middle leaves
    // both neighbouring spaces: "a +T b" becomes "a", two spaces, "b". A prepared message keeps
    // its following space. An unknown letter loses only its plus, and a lone plus at the end
    // vanishes.
    const Case cases[] = {
        {u"+T word", u"word", 1},
        {u"+t word", u"word", 1},
        {u"+1 word", u"Attack now! word", 0},
        {u"++", u"+", 0},
        {u"+x", u"x", 0},
        {u"go +A", u"go Attack!", 0},
        {u"+h+c", u"Help!Cover me!", 0},
        {u"a +T b", u"a  b", 1},
        {u"end+", u"end", 0},
    };
    for (const Case& c : cases) {
        std::u16string out;
        EXPECT_EQ(GetShowChatModeAndMakeTrueString(c.text, out, 100), c.team);
        EXPECT_EQ(out, c.shown);
    }
    std::u16string out = u"old";
    // A text as long as the limit is refused whole: the old result is cleared and the refusal is
    // logged.
    EXPECT_EQ(GetShowChatModeAndMakeTrueString(std::u16string(100, u'a'), out, 100), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(Logged("len>=ReturnStringMax in GetShowChatModeAndMakeTrueString"));
    // A prepared message that does not fit the rest of the result is left out.
    EXPECT_EQ(GetShowChatModeAndMakeTrueString(u"abc+1", out, 8), 0);
    // "abc" uses 3 of the 8 units and "Attack now!" needs 11, so the message is dropped entirely
    // instead of being cut.
    EXPECT_EQ(out, u"abc");
}

TEST_F(NetChat, PreparedMessagesFromTheFile)
{
    std::u16string text;
    EXPECT_TRUE(GetNetMessage(0, text));
    EXPECT_EQ(text, u"Good luck and have fun!");
    EXPECT_TRUE(GetNetMessage(9, text));
    EXPECT_EQ(text, u"Good game.");
    EXPECT_FALSE(GetNetMessage(10, text));
    EXPECT_TRUE(text.empty());

    // Without the leading FF FE mark the bytes are not accepted as a message file.
    const std::vector<std::uint8_t> noMark = {'a', 0, '\n', 0};
    EXPECT_FALSE(ParseNetMessage(noMark, 0, text));
    // An empty line counts as a line but holds no message: index 0 fails, and "b" is still found
    // at index 1.
    const std::vector<std::uint8_t> emptyLine = {0xFF, 0xFE, '\r', 0, '\n', 0, 'b', 0};
    EXPECT_FALSE(ParseNetMessage(emptyLine, 0, text));
    EXPECT_TRUE(ParseNetMessage(emptyLine, 1, text));
    EXPECT_EQ(text, u"b");
    // A stray last byte is ignored, and the last line needs no line end.
    const std::vector<std::uint8_t> odd = {0xFF, 0xFE, 'c', 0, 'd'};
    EXPECT_TRUE(ParseNetMessage(odd, 0, text));
    EXPECT_EQ(text, u"c");
    // The same index succeeded above and fails once the file is gone, so the messages are not
    // cached between calls.
    std::filesystem::remove(dir / "Save/NetMessages.txt");
    EXPECT_FALSE(GetNetMessage(0, text));
    std::u16string out;
    GetShowChatModeAndMakeTrueString(u"+1 x", out, 50);
    EXPECT_EQ(out, u" x") << "a missing file expands the digit codes to nothing";
}

TEST(NetChatTeams, ReceivingSideShowsTeamTextsToTheTeam)
{
    // The arguments are the sender's team, the local player's team, whether this machine sent the
    // text, and whether the local player is in the game. Being the sender outweighs both other
    // conditions.
    EXPECT_TRUE(ShowTeamChatHere(2, 5, true, false)) << "the sender sees its own text";
    EXPECT_TRUE(ShowTeamChatHere(0, 3, false, true)) << "a sender without a team reaches everybody";
    EXPECT_TRUE(ShowTeamChatHere(3, 3, false, true));
    EXPECT_FALSE(ShowTeamChatHere(3, 4, false, true));
    EXPECT_FALSE(ShowTeamChatHere(3, 3, false, false)) << "a player out of the game hears no team";
}

// ---- lobby ---------------------------------------------------------------------------------------

TNetPlayer Player(std::uint32_t id, std::uint8_t state, std::uint8_t ready = 0, std::uint8_t colour = 0)
{
    // In these lists state 4 is the host, 5 another person, and lower values are computer levels.
    // Nation 2 and team 1 are fixed because the expected payloads below contain them.
    TNetPlayer p;
    p.id = id;
    p.state = state;
    p.ready = ready;
    p.colour = colour;
    p.nation = 2;
    p.team = 1;
    return p;
}

TEST(NetLobby, ReadinessOverTheCountsAndRole)
{
    struct Case {
        std::vector<TNetPlayer> players;
        bool start;   // the host's start button
        bool enabled; // a client's own row
    };
    const Case cases[] = {
        {{Player(100, 4)}, false, true},
        {{Player(100, 4), Player(1, 2)}, false, false},
        {{Player(100, 4), Player(200, 5)}, false, true},
        {{Player(100, 4), Player(200, 5, 1)}, true, false},
        {{Player(100, 4), Player(200, 5, 1), Player(300, 5)}, false, true},
        {{Player(100, 4), Player(200, 5, 1), Player(300, 5, 1), Player(2, 1)}, true, false},
    };
    for (const Case& c : cases) {
        // Start needs at least one person in state 5 and all such persons ready. The host's own
        // ready flag stays 0 in every case, and a computer does not hold the start back.
        EXPECT_EQ(LobbyReadiness(c.players, true).startShown, c.start);
        EXPECT_TRUE(LobbyReadiness(c.players, true).ownRowEnabled);
        EXPECT_EQ(LobbyReadiness(c.players, false).ownRowEnabled, c.enabled);
        EXPECT_FALSE(LobbyReadiness(c.players, false).startShown);
    }
}

TEST(NetLobby, TheBytesOfEveryRequest)
{
    const std::vector<TNetPlayer> players = {Player(0x01020304, 4, 0, 1), Player(0x0A0B0C0D, 5, 1, 2),
                                             Player(3, 2, 0, 3)};
    // The own row's nation.
    auto r = LobbyRowChange(players, 0, LOBBY_NATION, 4, false, 1, 53);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, NET_GAME_LOBBY_ROW);
    // The identifier goes low byte first, then nation, colour, team, state, ready, start resources
    // and game speed. Only the nation differs from the row's current values.
    EXPECT_EQ(r->payload, (std::vector<std::uint8_t>{4, 3, 2, 1, 4, 1, 1, 4, 0, 1, 53}));
    // The host sends another person away; a client cannot.
    r = LobbyRowChange(players, 1, LOBBY_NAME, 0, true, 1, 53);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, NET_GAME_KICK);
    EXPECT_EQ(r->payload, (std::vector<std::uint8_t>{0x0D, 0x0C, 0x0B, 0x0A}));
    EXPECT_FALSE(LobbyRowChange(players, 1, LOBBY_NAME, 0, false, 1, 53));
    // Only value 0 in the name column sends a person away; any other value has no meaning for a
    // person's row.
    EXPECT_FALSE(LobbyRowChange(players, 1, LOBBY_NAME, 1, true, 1, 53));
    EXPECT_FALSE(LobbyRowChange(players, 1, LOBBY_TEAM, 3, true, 1, 53)) << "no row message for another person";
    // A computer: the empty level removes it, another level changes it.
    r = LobbyRowChange(players, 2, LOBBY_NAME, 0, true, 2, 40);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, NET_GAME_REMOVE_COMPUTER);
    EXPECT_EQ(r->payload, (std::vector<std::uint8_t>{3, 0, 0, 0}));
    r = LobbyRowChange(players, 2, LOBBY_NAME, 3, true, 2, 40);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->payload, (std::vector<std::uint8_t>{3, 0, 0, 0, 2, 3, 1, 3, 0, 2, 40}));
    EXPECT_FALSE(LobbyRowChange(players, 2, LOBBY_TEAM, 3, false, 2, 40)) << "a client changes no computer";
    r = LobbyRowChange(players, 2, LOBBY_TEAM, 5, true, 0, 40);
    ASSERT_TRUE(r);
    // Byte 6 is the team, after four identifier bytes, nation and colour.
    EXPECT_EQ(r->payload[6], 5);
    // Row 7 lies beyond the three players, so no request is made.
    EXPECT_FALSE(LobbyRowChange(players, 7, LOBBY_TEAM, 5, true, 0, 40));
    // Add a computer, ready, start.
    auto add = AddComputerRequest(4, 2);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->type, NET_GAME_ADD_COMPUTER);
    EXPECT_EQ(add->payload, (std::vector<std::uint8_t>{4, 0, 4, 4, 2}));
    EXPECT_FALSE(AddComputerRequest(0, 2)) << "no free slot sends nothing";
    EXPECT_FALSE(AddComputerRequest(3, 0));
    auto ready = ReadyRequest(players, 0x0A0B0C0D, 1, 53);
    ASSERT_TRUE(ready);
    // The ready byte is flipped: this player was ready (1), so the request carries 0.
    EXPECT_EQ(ready->payload, (std::vector<std::uint8_t>{0x0D, 0x0C, 0x0B, 0x0A, 2, 2, 1, 5, 0, 1, 53}));
    EXPECT_FALSE(ReadyRequest(players, 77, 1, 53));
    const TLobbyRequest start = StartRequest(0x01020304, 1);
    EXPECT_EQ(start.type, NET_GAME_START);
    // After the identifier come the step, 1, and the turn interval of 30 ms as two bytes, low byte
    // first.
    EXPECT_EQ(start.payload, (std::vector<std::uint8_t>{4, 3, 2, 1, 1, 30, 0}));
}

TEST(NetLobby, ATakenColourFallsBackToTheRowsOwn)
{
    const std::vector<TNetPlayer> players = {Player(100, 4, 0, 1), Player(200, 5, 0, 2), Player(3, 1, 0, 5)};
    // Colour 2 belongs to a person and 5 to a computer, and both count as taken. Colour 6 is free,
    // and a row's own colour never blocks itself.
    EXPECT_EQ(LobbyColourFor(players, 0, 2), 1);
    EXPECT_EQ(LobbyColourFor(players, 0, 5), 1);
    EXPECT_EQ(LobbyColourFor(players, 0, 6), 6);
    EXPECT_EQ(LobbyColourFor(players, 0, 1), 1);
    const auto r = LobbyRowChange(players, 0, LOBBY_COLOUR, 2, false, 1, 53);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->payload[5], 1) << "a colour already taken is never requested";
}

// ---- join --------------------------------------------------------------------------------------------

TEST(NetJoin, RefusalTable)
{
    const std::pair<std::uint32_t, const char16_t*> table[] = {
        {1, u"MP_SOO_11"}, {2, u"MP_SOO_12"}, {4, u"MP_SOO_4"}, {5, u"MP_SOO_6"}, {6, u"MP_SOO_5"},
        {7, u"MP_SOO_8"},  {8, u"MP_SOO_9"},  {0, u"MP_SOO_12"}, {1000, u"MP_SOO_12"}};
    // Both sides are turned into strings so that the characters are compared, not the pointers.
    for (const auto& [reason, id] : table)
        EXPECT_EQ(std::u16string(JoinRefusalTextId(reason)), std::u16string(id)) << reason;
    // Reason 9 has no text at all, so callers must check for null; it stays out of the table
    // because a string cannot be built from a null pointer.
    EXPECT_EQ(JoinRefusalTextId(9), nullptr);
}

TEST(NetJoin, ApplicationIdentifier)
{
    const TSessionGuid base = {0x8E, 0xA3, 0xF2, 0xDD, 0x39, 0x89, 0x19, 0x45,
                               0xBF, 0x9D, 0x79, 0xA0, 0x32, 0x5A, 0x88, 0x40};
    EXPECT_EQ(DeriveNetApplicationGuid(u""), base);
    // "Computer 1": each of the first eight characters, and "v 1.3" over the first five.
    TSessionGuid expected = base;
    const char16_t text[] = u"Computer 1";
    const char version[] = "v 1.3";
    // Only the last eight bytes change, so "Computer 1" contributes just "Computer".
    for (int i = 0; i < 8; ++i)
        expected[8 + i] = static_cast<std::uint8_t>(expected[8 + i] + text[i] + (i < 5 ? version[i] : 0));
    EXPECT_EQ(DeriveNetApplicationGuid(text), expected);
    // 0xBF + 0x43 + 0x76 is 0x178, which wraps to 0x78.
    EXPECT_EQ(expected[8], static_cast<std::uint8_t>(0xBF + 'C' + 'v'));
    // Only the low byte of a character counts, and the sum wraps.
    const TSessionGuid wide = DeriveNetApplicationGuid(u"\u0141");
    EXPECT_EQ(wide[8], static_cast<std::uint8_t>(0xBF + 0x41 + 'v'));
    // The version is added only where the name has a character: a one-character name takes just
    // the 'v', and the remaining bytes stay as in the base.
    EXPECT_EQ(std::vector<std::uint8_t>(wide.begin() + 9, wide.end()), std::vector<std::uint8_t>(base.begin() + 9, base.end()));
}

} // namespace

namespace {

TEST(NetJoin, HostingFromTheCommandLineWithoutANameFailsAtOnce)
{
    // The program ends with exit code 3 on this false; nothing was started.
    EXPECT_FALSE(HostGameFromCommandLine(u"", 20005, 2));
    // These globals belong to the whole process, so the checks also rely on earlier tests having
    // left no client, server or network mode behind.
    EXPECT_EQ(g_pClient.load(), nullptr);
    EXPECT_EQ(g_pServer.load(), nullptr);
    EXPECT_EQ(g_NetMode.load(), 0);
}

} // namespace

} // namespace net_screens_test
