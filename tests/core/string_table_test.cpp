/*
 * Checks the table of UTF-16 strings kept by id, from its binary file format up to the lookups
 * that game code makes. The format tests build records by hand with Record, load them with
 * LoadFromBuffer and look at what was kept, skipped or logged. The lookup tests cover GetString on
 * a table of their own, and GetResString and My_LoadStringW on the shared g_ResStrings. That table
 * has to be filled before a lookup, and the fixture clears it after each of its tests.
 */
#include "core/string_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "game_folder_fixture.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "sample_strings.h"

namespace string_table_test {

namespace {

// A raw record, lengths as given (they may lie).
void Record(std::vector<std::uint8_t>& out, std::int32_t keyLength, std::u16string_view key, std::int32_t textLength,
            std::u16string_view text)
{
    auto put32 = [&](std::int32_t v) {
        std::uint8_t b[4];
        plat::WriteI32LE(b, v);
        out.insert(out.end(), b, b + 4);
    };
    auto putUnits = [&](std::u16string_view s) {
        for (char16_t c : s) {
            out.push_back(static_cast<std::uint8_t>(c));
            out.push_back(static_cast<std::uint8_t>(c >> 8));
        }
    };
    // A record is a key length, the key, a text length and the text. Lengths are 32-bit
    // little-endian and count 16-bit units, not bytes: IDS_A with the text a takes 4 + 10 + 4 + 2
    // = 20 bytes.
    put32(keyLength);
    putUnits(key);
    put32(textLength);
    putUnits(text);
}

// The honest form, which takes both lengths from the strings themselves.
void Record(std::vector<std::uint8_t>& out, std::u16string_view key, std::u16string_view text)
{
    Record(out, static_cast<std::int32_t>(key.size()), key, static_cast<std::int32_t>(text.size()), text);
}

// The marker keeps a missing id apart from an id whose text is empty.
std::u16string Text(const TResStrings& t, std::u16string_view id)
{
    const std::u16string* s = t.Find(id);
    return s ? *s : u"<absent>";
}

class StringTable : public GameFolderTest {
protected:
    void TearDown() override
    {
        // The shared table outlives the test, so strings left in it would answer lookups in the
        // next one.
        g_ResStrings.Clear();
        GameFolderTest::TearDown();
    }
};

} // namespace

TEST_F(StringTable, LastOfDuplicateRecordsWinsAndIsListed)
{
    std::vector<std::uint8_t> file;
    Record(file, u"IDS_WIN", u"first");
    Record(file, u"IDS_LOSE", u"lost");
    Record(file, u"IDS_WIN", u"second");
    TResStrings table;
    std::vector<std::u16string> errors;
    EXPECT_EQ(table.LoadFromBuffer(file, "Data\\korvela_res.grf", &errors), 1);
    EXPECT_EQ(Text(table, u"IDS_WIN"), u"second");
    EXPECT_EQ(Text(table, u"IDS_LOSE"), u"lost");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], u"IDS_WIN in file Data\\korvela_res.grf");
    // Without a list to fill, the result is 0 although the same buffer still holds the duplicate.
    EXPECT_EQ(table.LoadFromBuffer(file, "x", nullptr), 0);
}

TEST_F(StringTable, RecordsEndAtANonPositiveLengthOrACut)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> tail; // after a good "IDS_A" record
    };
    auto tail = [](auto build) {
        std::vector<std::uint8_t> v;
        build(v);
        return v;
    };
    // Where a good record follows the bad one, it must not be loaded: reading ends there instead
    // of skipping ahead. In the cut key, 9 units need 18 bytes but only 10 + 4 = 14 remain. A
    // length of INT_MAX units is 4294967294 bytes, so the size check must not overflow 32 bits.
    const Case cases[] = {
        {"key length 0", tail([](auto& v) { Record(v, 0, u"", 4, u"text"), Record(v, u"IDS_B", u"b"); })},
        {"negative key length", tail([](auto& v) { Record(v, -3, u"", 1, u"x"), Record(v, u"IDS_B", u"b"); })},
        {"text length 0", tail([](auto& v) { Record(v, 5, u"IDS_B", 0, u""), Record(v, u"IDS_C", u"c"); })},
        {"cut inside the key", tail([](auto& v) { Record(v, 9, u"IDS_B", 1, u""); })},
        {"cut inside the text", tail([](auto& v) { Record(v, 5, u"IDS_B", 100, u"short"); })},
        {"cut inside a length", std::vector<std::uint8_t>{5, 0}},
        {"text length near 2^31", tail([](auto& v) { Record(v, 5, u"IDS_B", INT_MAX, u"b"); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> file;
        Record(file, u"IDS_A", u"a");
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        TResStrings table;
        table.LoadFromBuffer(file, "t.grf");
        EXPECT_EQ(table.Count(), 1u);
        EXPECT_EQ(Text(table, u"IDS_A"), u"a");
    }
}

TEST_F(StringTable, OverlongRecordsAreSkippedOnceReportedAndReadingGoesOn)
{
    std::vector<std::uint8_t> file;
    Record(file, u"IDS_A", u"a");
    // One unit over the limit. The lengths are still truthful, so the reader can step over the
    // record and find IDS_B behind it.
    Record(file, std::u16string(RES_MAX_KEY + 1, u'K'), u"x");
    Record(file, u"IDS_B", u"b");
    Record(file, u"IDS_LONG", std::u16string(RES_MAX_TEXT + 1, u't'));
    Record(file, u"IDS_C", u"c");
    TResStrings table;
    table.LoadFromBuffer(file, "t.grf");
    EXPECT_EQ(table.Count(), 3u);
    EXPECT_EQ(Text(table, u"IDS_B"), u"b");
    EXPECT_EQ(Text(table, u"IDS_C"), u"c");
    EXPECT_EQ(Text(table, u"IDS_LONG"), u"<absent>");
    EXPECT_TRUE(Logged("String table key too long in t.grf"));
    // The overlong text comes second in the same load and stays unlogged, as only the first
    // overlong record is reported.
    EXPECT_FALSE(Logged("String table text too long in t.grf"));
}

TEST_F(StringTable, GetStringReportsAbsentAndTooLong)
{
    TResStrings table;
    table.SetString(u"IDS_X", u"four");
    char16_t buffer[5] = u"zzzz";
    EXPECT_EQ(table.GetString(u"IDS_Y", buffer, 5), -2);
    EXPECT_EQ(table.GetString(u"ids_x", buffer, 5), -2); // ids compare exactly
    // The capacity includes the closing zero: four characters need 5 units, so 4 gives -3. The
    // refused calls leave the buffer as it was.
    EXPECT_EQ(table.GetString(u"IDS_X", buffer, 4), -3);
    EXPECT_EQ(std::u16string(buffer), u"zzzz");
    EXPECT_EQ(table.GetString(u"IDS_X", buffer, 5), 4);
    EXPECT_EQ(std::u16string(buffer), u"four");
}

TEST_F(StringTable, SaveWritesKeyOrderOnlyWhenChangedAndLoadsBack)
{
    TResStrings table;
    // Added in the reverse of key order, so the file compared below shows that Save sorts by key.
    table.SetString(u"MP_LEVEL0", u"Лёгкий");
    table.SetString(u"IDS_WIN", u"Victory");
    std::filesystem::create_directory(dir / "Data");
    ASSERT_TRUE(table.Save("Data\\t.grf"));
    EXPECT_FALSE(table.Changed());
    std::vector<std::uint8_t> expected;
    Record(expected, u"IDS_WIN", u"Victory");
    Record(expected, u"MP_LEVEL0", u"Лёгкий");
    EXPECT_EQ(testsupport::ReadAll(dir / "Data/t.grf"), expected);

    // The name differs in case from the saved one and still finds the file.
    TResStrings back("data\\T.GRF");
    EXPECT_EQ(Text(back, u"MP_LEVEL0"), u"Лёгкий");
    EXPECT_FALSE(back.Changed());
    // With the file gone, its absence after the next Save proves that nothing was written, even
    // though Save returns true.
    std::filesystem::remove(dir / "Data/t.grf");
    EXPECT_TRUE(back.Save("Data\\t.grf")); // unchanged: nothing is written
    EXPECT_FALSE(std::filesystem::exists(dir / "Data/t.grf"));

    TResStrings missing("Data\\none.grf");
    EXPECT_EQ(missing.Count(), 0u);
}

TEST_F(StringTable, GetResStringRotatesTwentyBuffersAndRefusesLongTexts)
{
    g_ResStrings.Clear();
    g_ResStrings.SetString(u"IDS_A", u"alpha");
    g_ResStrings.SetString(u"IDS_1999", std::u16string(1999, u'x'));
    g_ResStrings.SetString(u"IDS_2000", std::u16string(2000, u'x'));
    // A result buffer takes 1999 units and the closing zero. A text of 2000 gives an empty string,
    // just as an absent id does.
    EXPECT_EQ(plat::StrLenW(GetResString(u"IDS_1999")), 1999u);
    EXPECT_EQ(std::u16string(GetResString(u"IDS_2000")), u"");
    EXPECT_EQ(std::u16string(GetResString(u"IDS_NONE")), u"");

    const char16_t* first = GetResString(u"IDS_A");
    // A lookup of an absent id uses up a buffer too, so these 19 calls move the rotation on to the
    // point where the next call returns to the first buffer.
    for (int i = 0; i < RES_RESULT_BUFFERS - 1; ++i)
        EXPECT_NE(GetResString(u"IDS_NONE"), first);
    EXPECT_EQ(std::u16string(first), u"alpha"); // still valid after 19 further calls
    EXPECT_EQ(GetResString(u"IDS_A"), first);  // the 21st call reuses it
}

TEST_F(StringTable, ResultsOfOneThreadSurviveLookupsOfAnother)
{
    g_ResStrings.Clear();
    // Both strings are set before the second thread starts; from then on the threads only read the
    // table.
    g_ResStrings.SetString(u"IDS_MAIN", u"main thread text");
    g_ResStrings.SetString(u"IDS_NET", u"network thread text");
    const char16_t* mine = GetResString(u"IDS_MAIN");
    std::atomic<int> wrong{0};
    std::thread net([&] {
        // 1000 lookups would go round 20 buffers 50 times, so buffers shared between threads would
        // soon overwrite the result held by the main thread.
        for (int i = 0; i < 1000; ++i)
            if (std::u16string(GetResString(u"IDS_NET")) != u"network thread text")
                ++wrong;
    });
    for (int round = 0; round < 100 && wrong == 0; ++round) {
        // Up to 19 further lookups of this thread keep the result; the other thread's never touch it.
        mine = GetResString(u"IDS_MAIN");
        for (int i = 0; i < RES_RESULT_BUFFERS - 1; ++i) {
            char16_t buffer[100];
            // 19 is the length of "network thread text", which only happens to equal the number of
            // calls in this loop.
            if (My_LoadStringW(u"IDS_NET", buffer, 100) != 19)
                ++wrong;
        }
        if (std::u16string(mine) != u"main thread text")
            ++wrong;
    }
    // The join must come before the final check, so that the other thread's last errors are
    // counted.
    net.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(StringTable, MyLoadStringWCopiesOnlyWhatFits)
{
    g_ResStrings.Clear();
    g_ResStrings.SetString(u"IDS_UPHELP", u"0123456789");
    char16_t buffer[20] = u"old";
    EXPECT_EQ(My_LoadStringW(u"IDS_UPHELP", buffer, 11), 10);
    EXPECT_EQ(std::u16string(buffer), u"0123456789");
    // Ten characters and the closing zero do not fit in 10 units. Unlike GetString, this empties
    // the buffer, so the earlier text is gone.
    EXPECT_EQ(My_LoadStringW(u"IDS_UPHELP", buffer, 10), 0);
    EXPECT_EQ(std::u16string(buffer), u"");
    EXPECT_TRUE(Logged(" - too long string in My_LoadStringW10"));
}

TEST(IntToWStr, DecimalTextOfAnyInt)
{
    const std::pair<std::int32_t, std::u16string> cases[] = {
        {-42, u"-42"}, {0, u"0"}, {7, u"7"}, {INT_MAX, u"2147483647"}, {INT_MIN, u"-2147483648"}};
    for (const auto& [value, text] : cases) {
        // The longest text, -2147483648, has 11 characters and with its closing zero fills the 12
        // units exactly.
        char16_t buffer[12];
        EXPECT_EQ(IntToWStr(value, buffer), buffer);
        EXPECT_EQ(std::u16string(buffer), text);
    }
}

TEST_F(StringTable, SampleTableAnswersEveryIdTheCodeUses)
{
    ASSERT_TRUE(sampledata::WriteStringTable(dir.Path()));
    // Reads the file written just above, so the order matters. The loaded count has to match the
    // number of sample entries.
    EXPECT_EQ(LoadResStrings(), sampledata::SampleStrings().size());
    for (const auto& s : sampledata::SampleStrings())
        EXPECT_EQ(std::u16string(GetResString(s.id)), plat::Utf8ToUtf16(s.text));
    EXPECT_EQ(std::u16string(GetResString(u"IDS_COMP3")), u"Computer 3");
}

} // namespace string_table_test
