/*
 * Checks the reading of UTF-16 text files, the table that replaces player names, and the wrapping
 * of text to a pixel width. The reading tests turn strings into little-endian bytes and pass them
 * as memory streams to GetLine and GetLinesToString, whose capacities include the closing zero.
 * The name tests load lines of the form "name # new name" and follow them up to MakeMapPlayerName,
 * which also needs the string table loaded. The wrapping tests replace the font with a measurer of
 * fixed widths, so the expected breaks can be worked out by hand.
 */
#include "core/text_file.h"

#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "core/string_table.h"
#include "core_files.h"
#include "game_folder_fixture.h"
#include "sample_data.h"
#include "sample_strings.h"

namespace text_file_test {

namespace {

// Low byte first and with no leading sign; tests of the names file add the sign themselves.
std::vector<std::uint8_t> Units(std::u16string_view s)
{
    std::vector<std::uint8_t> v;
    for (char16_t c : s) {
        v.push_back(static_cast<std::uint8_t>(c));
        v.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return v;
}

std::vector<std::u16string> AllLines(const std::vector<std::uint8_t>& bytes, int capacity)
{
    TIfStreamMemory in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    std::vector<std::u16string> lines;
    std::vector<char16_t> buffer(static_cast<std::size_t>(capacity));
    // Ends only because a GetLine call takes its whole line from the stream, including the part
    // that does not fit the buffer.
    while (!in.AtEnd()) {
        const int n = GetLine(in, buffer.data(), capacity);
        lines.emplace_back(buffer.data(), static_cast<std::size_t>(n));
    }
    return lines;
}

using Lines = std::vector<std::u16string>;

} // namespace

class TextFile : public GameFolderTest {};

TEST_F(TextFile, GetLineSplitsAtCrLfCrOrLf)
{
    struct Case {
        std::u16string text;
        int capacity;
        Lines expected;
    };
    // A line break at the very end adds no empty last line. With a capacity of 4, abcdef gives abc
    // and the rest of that line is dropped, so the next line is gh and not def.
    const Case cases[] = {
        {u"ab\r\ncd", 100, {u"ab", u"cd"}},
        {u"ab\ncd\n", 100, {u"ab", u"cd"}},
        {u"\r\n\r\nx", 100, {u"", u"", u"x"}},
        {u"Привет\r\nмир", 100, {u"Привет", u"мир"}},
        {u"abcdef\r\ngh", 4, {u"abc", u"gh"}},
        {u"x", 1, {u""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AllLines(Units(c.text), c.capacity), c.expected);
    }
    EXPECT_TRUE(Logged("Too long string in GetLine"));

    auto odd = Units(u"ab");
    odd.push_back(0x41); // a lone last byte ends the stream
    EXPECT_EQ(AllLines(odd, 10), (Lines{u"ab"}));
}

TEST_F(TextFile, GetLinesToStringStopsBeforeTheStopLine)
{
    const auto bytes = Units(u"first   \r\nsecond\r\n#####\r\nafter\r\n");
    TIfStreamMemory in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    char16_t out[100];
    // The trailing blanks of the first line are dropped and both lines get a CR LF: 5 + 2 + 6 + 2
    // = 15.
    EXPECT_EQ(GetLinesToString(in, out, 100, u"#####", true), 15);
    EXPECT_EQ(std::u16string(out), u"first\r\nsecond\r\n");
    char16_t line[20];
    // The stop line is still in the stream and has to be read away here; otherwise the next call
    // would meet it at once.
    GetLine(in, line, 20);
    EXPECT_EQ(std::u16string(line), u"#####");

    // With the last argument false, no line break is added, so the length is just that of the
    // word.
    EXPECT_EQ(GetLinesToString(in, out, 100, u"#####", false), 5);
    EXPECT_EQ(std::u16string(out), u"after");
    EXPECT_TRUE(in.AtEnd());

    TIfStreamMemory again(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(GetLinesToString(again, out, 4, u"#####", false), 3); // cut to the capacity
    EXPECT_EQ(std::u16string(out), u"fir");
}

TEST_F(TextFile, GetLinesToStringDropsWhatPassesItsBuffer)
{
    std::u16string text;
    // 30 lines of 999 + 2 units make 30030. That is less than the 40000 of the output, so the
    // limit reached is the function's own GETLINES_CAPACITY.
    for (int i = 0; i < 30; ++i)
        text += std::u16string(999, static_cast<char16_t>(u'a' + i % 26)) + u"\r\n";
    const auto bytes = Units(text);
    TIfStreamMemory in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    std::vector<char16_t> out(40000);
    EXPECT_EQ(GetLinesToString(in, out.data(), 40000, u"#####", true), GETLINES_CAPACITY);
    // Text beyond the limit is dropped but still consumed.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_TRUE(Logged("GetLinesToString length>=20000"));
}

TEST_F(TextFile, PlayerNamesMapListedNamesToReplacements)
{
    // The blanks around # are optional and do not become part of either name. Lines without a #,
    // and a line with nothing in front of it, are logged and add no entry, so the two lists stay
    // in step by index.
    const auto bytes = sampledata::BuildUtf16Lines({u"Kaiser # Wilhelm II", u"no hash here", u"#lead",
                                                    u"Ab #B", u"x", u"Long # " + std::u16string(25, u'R')});
    TChangePlayerName table;
    ASSERT_TRUE(table.LoadFromBuffer(bytes));
    EXPECT_EQ(table.Names(), (Lines{u"Kaiser", u"Ab", u"Long"}));
    EXPECT_EQ(table.NewNames(), (Lines{u"Wilhelm II", u"B", std::u16string(25, u'R')}));
    EXPECT_TRUE(Logged("TChangePlayerName::MakeNamesFromString cant find #"));
    EXPECT_TRUE(Logged("TChangePlayerName::MakeNamesFromString num==0"));

    struct Case {
        std::u16string name;
        bool changed;
        std::u16string result;
    };
    const Case cases[] = {
        {u"Kaiser", true, u"Wilhelm II"},
        {u"kaiser", false, u"kaiser"}, // exact comparison
        {u"Ab", true, u"B"},
        {u"Long", true, std::u16string(19, u'R')},
        {u"Nobody", false, u"Nobody"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        char16_t name[PLAYER_NAME_CAPACITY] = {};
        std::copy(c.name.begin(), c.name.end(), name);
        EXPECT_EQ(table.ChangePlayerName(name, PLAYER_NAME_CAPACITY), c.changed);
        EXPECT_EQ(std::u16string(name), c.result);
    }
    EXPECT_TRUE(Logged("TChangePlayerName::TChangePlayerNameChangePlayerName maxleng too small"));
}

TEST_F(TextFile, PlayerNamesFileNeedsItsSignAndBoundedLines)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool loads;
        std::size_t entries;
        const char* log;
    };
    auto withSign = [](std::u16string_view text) {
        auto v = Units(text);
        // FF FE is the byte order mark of little-endian UTF-16.
        v.insert(v.begin(), {0xFF, 0xFE});
        return v;
    };
    // The first byte is checked against 255, then the second against 254, so FE FF fails on 255
    // and a lone FF on 254. A line of 2000 units makes the load fail, but the entry read before it
    // stays in the table.
    const Case cases[] = {
        {{0xFF, 0xFF, 'a', 0}, false, 0, "TChangePlayerName Sign!=254"},
        {{0xFE, 0xFF}, false, 0, "TChangePlayerName Sign!=255"},
        {{}, false, 0, "TChangePlayerName Sign!=255"},
        {{0xFF}, false, 0, "TChangePlayerName Sign!=254"},
        {withSign(u"A # B\r\n" + std::u16string(2000, u'x')), false, 1, "TChangePlayerName (Length>1999)"},
        {withSign(u"A # B\r\nC # D"), true, 2, nullptr},
        {withSign(u""), true, 0, nullptr},
    };
    for (const Case& c : cases) {
        TChangePlayerName table;
        EXPECT_EQ(table.LoadFromBuffer(c.bytes), c.loads);
        EXPECT_EQ(table.Names().size(), c.entries);
        if (c.log)
            EXPECT_TRUE(Logged(c.log)) << c.log;
    }
    TChangePlayerName missing("Maps\\PlayerNames.txt");
    EXPECT_TRUE(missing.Names().empty());
    EXPECT_TRUE(Logged("Maps\\PlayerNames.txt in TChangePlayerName "));
}

TEST_F(TextFile, MapPlayersGetTheirListedNameOrTheComputerName)
{
    ASSERT_TRUE(sampledata::WriteFolderTree(dir.Path()));
    ASSERT_TRUE(sampledata::WritePlayerNames(dir.Path()));
    ASSERT_TRUE(sampledata::WriteStringTable(dir.Path()));
    // The sample files must exist before this call, and the names for unnamed players are expected
    // from the loaded strings.
    LoadResStrings();
    EXPECT_EQ(MakeMapPlayerName(u"Kaiser", 0), u"Wilhelm II");
    EXPECT_EQ(MakeMapPlayerName(u"Unlisted", 0), u"Unlisted");
    EXPECT_EQ(MakeMapPlayerName(std::u16string(30, u'n'), 0), std::u16string(19, u'n'));
    // The player number counts from 0 while the name counts from 1, so 0 gives Computer 1 and 7
    // gives Computer 8.
    EXPECT_EQ(MakeMapPlayerName(u"", 0), u"Computer 1");
    EXPECT_EQ(MakeMapPlayerName(u"", 7), u"Computer 8");
    // This fixture does not clear the shared string table itself, so the test does.
    g_ResStrings.Clear();
}

namespace {

// Every character 10 pixels wide, except wide 'W' (30); lines 16 pixels high.
class FakeMeasurer : public TTextMeasurer {
public:
    TTextExtent Measure(std::u16string_view text) const override
    {
        ++calls;
        int cx = 0;
        for (char16_t c : text)
            cx += c == u'W' ? 30 : 10;
        return {cx, 16};
    }
    // Mutable because Measure is const; the last test uses it to limit the number of measurements.
    mutable int calls = 0;
};

} // namespace

TEST(WrapText, BreaksAfterBlanksOrInsideLongWords)
{
    struct Case {
        std::u16string text;
        int width;
        int height;
        Lines expected;
    };
    // A line must be narrower than the width: "hello world foo" is exactly 150 and breaks at 150.
    // If only one character fits and more follow, the result is empty (WW at 35). The height is
    // checked while text remains beyond the line: at 40 a third line would need 48, so it is left
    // out before barbaz, but a line that finishes the text is kept, even one 16 high in 15.
    const Case cases[] = {
        {u"hello world foo", 200, 100, {u"hello world foo"}},
        {u"hello world foo", 75, 100, {u"hello ", u"world ", u"foo"}},
        {u"hello world foo", 150, 100, {u"hello world ", u"foo"}},
        {u"abcdefghij", 45, 100, {u"abcd", u"efgh", u"ij"}},
        {u"end.Next sentence. More", 100, 100, {u"end.Next ", u"sentence.", u" More"}},
        {u"一二\u3001三四五六", 45, 100, {u"一二\u3001", u"三四五六"}},
        {u"W", 25, 100, {}},
        {u"WW", 35, 100, {}},
        {u"Wab", 35, 100, {}},
        {u"hello world foo barbaz", 75, 40, {u"hello ", u"world "}},
        {u"hello world foo", 75, 40, {u"hello ", u"world ", u"foo"}},
        {u"hello", 75, 15, {u"hello"}},
        {u"hello world", 75, 15, {}},
        {u"", 75, 100, {}},
        {u"hello", 0, 100, {}},
        {u" leading blank", 60, 100, {u" lead", u"ing ", u"blank"}},
    };
    FakeMeasurer measurer;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " / " + std::to_string(c.width));
        EXPECT_EQ(WrapTextToWidth(c.text, c.width, c.height, &measurer), c.expected);
    }
    // Without a measurer there are no widths to go by, and the result is empty.
    EXPECT_TRUE(WrapTextToWidth(u"hello", 100, 100, nullptr).empty());
}

TEST(WrapText, LongTextsAreCutAndMeasuredSparingly)
{
    std::u16string text;
    while (text.size() < 30000)
        text += u"word ";
    FakeMeasurer measurer;
    // The huge height keeps the height limit out of play, so only the cut to WRAP_MAX_TEXT
    // shortens the text.
    const Lines lines = WrapTextToWidth(text, 400, 1 << 30, &measurer);
    std::size_t total = 0;
    for (const auto& l : lines) {
        EXPECT_LT(measurer.Measure(l).cx, 400);
        total += l.size();
    }
    // The line lengths add up to the full limit, so the breaks lose no characters, blanks
    // included.
    EXPECT_EQ(total, static_cast<std::size_t>(WRAP_MAX_TEXT));
    // At most 39 characters stay below 400, so measuring after each added character could take 40
    // calls a line. The count also includes the one call per line made by the loop above.
    EXPECT_LT(measurer.calls, 40 * static_cast<int>(lines.size()));
}

} // namespace text_file_test
