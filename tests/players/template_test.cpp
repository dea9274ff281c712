// Build templates: both readers, the writer, and the malformed files they refuse.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/game_folder_fixture.h"
#include "parameters.h"
#include "sample_types.h"
#include "templates.h"
#include "world/players/template.h"
#include "world/units/house_types.h"

namespace template_test {

namespace {

// Takes build templates through their text form, their binary form and the lists in memory, and
// checks that each crossing keeps the entries and their order. The helpers assemble binary files
// byte by byte, which makes it possible to feed the reader contents that break its rules. A
// refused load must leave the template with no levels, even when it held some before. The last two
// tests walk the sample template level by level, MUST list before MAY list, and hold its entries
// against the building records of each sample nation.
class TemplateTest : public GameFolderTest {
protected:
    // Numbers in the file are 16 bits with the low byte first, so 0x0102 is stored as 02 01.
    static void Put16(std::vector<std::uint8_t>& b, std::uint16_t v)
    {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    // "tmpl", the level count, then the levels' raw bytes.
    static std::vector<std::uint8_t> File(std::uint8_t levels, const std::vector<std::uint8_t>& body)
    {
        std::vector<std::uint8_t> b = {'t', 'm', 'p', 'l', levels};
        b.insert(b.end(), body.begin(), body.end());
        return b;
    }
    // Builds a level of ten bytes: a MUST count of 1, the entry's three numbers, and a MAY count
    // of 0. Kind and type are not checked, so a test can pass illegal ones.
    static std::vector<std::uint8_t> OneEntryLevel(std::uint16_t kind, std::uint16_t type, std::uint16_t count)
    {
        std::vector<std::uint8_t> b;
        Put16(b, 1);
        Put16(b, kind);
        Put16(b, type);
        Put16(b, count);
        Put16(b, 0);
        return b;
    }
    void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        // Building the string from a range keeps the zero bytes, which a C string would end at.
        testsupport::WriteText(dir / name, std::string(bytes.begin(), bytes.end()));
    }
};

// The sample leans on what the text reader tolerates: remarks in braces, loose words before MUST,
// keywords in any case, and MAYBE taken for MAY.
const char* const kText = R"({A sample template} 2
{level one} first level MUST
  create_unit 0 3 {workers}
  CREATE_BUILDING 4 1
  May
  CREATE_UPGRADE 0 17
NEW_LEVEL
second mUsT
  CREATE_UNIT 5 2
MAYBE
NEW_LEVEL
)";

TEST_F(TemplateTest, TextAndBinaryFormsRoundTrip)
{
    testsupport::WriteText(dir / "t.txt", kText);
    TTemplate t;
    ASSERT_TRUE(t.LoadTemplateFromFile("t.txt"));
    ASSERT_EQ(t.LevelCount, 2);
    // Each entry is kind, type, count, where kind 1 is a unit, 2 a building and 3 an upgrade; the
    // two numbers after the keyword fill type and count in that order.
    const std::vector<TTemplateEntry> must0 = {{1, 0, 3}, {2, 4, 1}};
    const std::vector<TTemplateEntry> may0 = {{3, 0, 17}};
    EXPECT_EQ(t.MustList(0), must0);
    EXPECT_EQ(t.MayList(0), may0);
    EXPECT_EQ(t.MustList(1), (std::vector<TTemplateEntry>{{1, 5, 2}}));
    EXPECT_EQ(t.MayCount(1), 0);
    EXPECT_EQ(t.CurrentLevel, 0);
    EXPECT_EQ(t.Cursor, 0);

    std::filesystem::create_directories(dir / "Data");
    ASSERT_TRUE(t.SaveTemplateToFile("Data\\Template4.tpl"));
    // The file was saved under a name with a backslash and is read here with a slash, so the
    // writer has to treat the backslash as a folder separator.
    const auto bytes = testsupport::ReadAll(dir / "Data/Template4.tpl");
    // magic + count, level 0: 2 + 12 + 2 + 6, level 1: 2 + 6 + 2.
    EXPECT_EQ(bytes.size(), 5u + 22u + 10u);
    TTemplate back;
    // Set to something other than zero so that the checks after loading prove the reader resets
    // both.
    back.CurrentLevel = 7;
    back.Cursor = 3;
    ASSERT_TRUE(back.LoadTemplateFromBinaryFile(TEMPLATE_FILE_NAME));
    ASSERT_EQ(back.LevelCount, 2);
    for (int level = 0; level < 2; ++level) {
        EXPECT_EQ(back.MustList(level), t.MustList(level));
        EXPECT_EQ(back.MayList(level), t.MayList(level));
    }
    EXPECT_EQ(back.CurrentLevel, 0);
    EXPECT_EQ(back.Cursor, 0);
    EXPECT_EQ(back.ToBinary(), bytes);

    // Releasing the lists empties them but keeps the level count; only FreeTemplate brings that to
    // zero as well.
    back.ReleaseTemplateLists();
    EXPECT_EQ(back.LevelCount, 2);
    EXPECT_EQ(back.MustCount(0), 0);
    back.FreeTemplate();
    EXPECT_EQ(back.LevelCount, 0);
}

TEST_F(TemplateTest, EmptyTemplatesAndEmptyLevels)
{
    TTemplate t;
    WriteFile("none.tpl", File(0, {}));
    // A file with no levels is legal: the magic and a zero count are enough.
    EXPECT_TRUE(t.LoadTemplateFromBinaryFile("none.tpl"));
    EXPECT_EQ(t.LevelCount, 0);

    // Two empty levels: four bytes each.
    WriteFile("empty.tpl", File(2, {0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(t.LoadTemplateFromBinaryFile("empty.tpl"));
    EXPECT_EQ(t.LevelCount, 2);
    EXPECT_EQ(t.ToBinary().size(), 5u + 8u);
    EXPECT_FALSE(Logged("Bad template"));
}

TEST_F(TemplateTest, WrongMagicIsRefusedQuietly)
{
    TTemplate t;
    WriteFile("good.tpl", File(1, OneEntryLevel(1, 0, 1)));
    // A good file is loaded first, so the refusal below has a level to clear away.
    ASSERT_TRUE(t.LoadTemplateFromBinaryFile("good.tpl"));
    auto bytes = File(1, OneEntryLevel(1, 0, 1));
    bytes[0] = 'T';
    WriteFile("magic.tpl", bytes);
    EXPECT_FALSE(t.LoadTemplateFromBinaryFile("magic.tpl"));
    EXPECT_EQ(t.LevelCount, 0);
    // Asking for level 0 of a template without levels gives a count of zero.
    EXPECT_EQ(t.MustCount(0), 0);
    // Unlike a malformed body, a wrong magic leaves no message at all.
    EXPECT_EQ(Log(), "");
}

TEST_F(TemplateTest, MissingFilesAreLogged)
{
    TTemplate t;
    EXPECT_FALSE(t.LoadTemplateFromBinaryFile("absent.tpl"));
    // Each reader puts its own name in the message, so neither check can pass on what the other
    // reader logged.
    EXPECT_TRUE(Logged("Cant open file in LoadTemplateFromBinaryFile"));
    EXPECT_FALSE(t.LoadTemplateFromFile("absent.txt"));
    EXPECT_TRUE(Logged("Cant open file in LoadTemplateFromFile"));
}

TEST_F(TemplateTest, MalformedBinaryFilesAreRefused)
{
    // Each of the 101 levels is well formed, two zero counts in four bytes, so the number of
    // levels is the only thing left to refuse.
    std::vector<std::uint8_t> many;
    for (int i = 0; i < 101; ++i)
        many.insert(many.end(), {0, 0, 0, 0});
    auto cut = File(1, OneEntryLevel(1, 0, 1));
    // The whole file is 5 + 10 = 15 bytes. Cut to 12, it ends after the low byte of the entry's
    // count, in the middle of a number.
    cut.resize(cut.size() - 3);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"101 levels", File(101, many)},
        {"short file", cut},
        {"count promises more levels", File(2, OneEntryLevel(1, 0, 1))},
        {"unit type 40", File(1, OneEntryLevel(1, 40, 1))},
        {"building type 30", File(1, OneEntryLevel(2, 30, 1))},
        {"building type 25", File(1, OneEntryLevel(2, 25, 1))},
        {"unknown kind", File(1, OneEntryLevel(4, 0, 1))},
        {"kind 0", File(1, OneEntryLevel(0, 0, 1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTemplate t;
        WriteFile("bad.tpl", c.bytes);
        EXPECT_FALSE(t.LoadTemplateFromBinaryFile("bad.tpl"));
        // In the case that promises two levels the first is complete, yet it is not kept: a load
        // takes the whole file or nothing.
        EXPECT_EQ(t.LevelCount, 0);
        EXPECT_TRUE(Logged("Bad template file in LoadTemplateFromBinaryFile"));
    }
    // The last legal types load.
    TTemplate t;
    // Unit type 39 and building type 24 sit just below the refused 40 and 25, so together the
    // cases pin both limits exactly.
    WriteFile("edge.tpl", File(2, [] {
                  auto b = OneEntryLevel(1, 39, 1);
                  auto c = OneEntryLevel(2, 24, 1);
                  b.insert(b.end(), c.begin(), c.end());
                  return b;
              }()));
    EXPECT_TRUE(t.LoadTemplateFromBinaryFile("edge.tpl"));
}

TEST_F(TemplateTest, MalformedTextIsRefused)
{
    // The two bad counts would look plausible if they were merely cut to 16 bits: 70000 would
    // become 4464 and -1 would become 65535.
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"101 levels", "101 MUST NEW_LEVEL"},
        {"no MUST", "1 CREATE_UNIT 1 1 NEW_LEVEL"},
        {"no NEW_LEVEL", "1 MUST CREATE_UNIT 1 1 MAY"},
        {"missing number", "1 MUST CREATE_UNIT 1 MAY NEW_LEVEL"},
        {"unit type 40", "1 MUST CREATE_UNIT 40 1 NEW_LEVEL"},
        {"building type 30", "1 MUST CREATE_BUILDING 30 1 NEW_LEVEL"},
        {"unknown keyword", "1 MUST CREATE_SHIP 1 1 NEW_LEVEL"},
        {"count above 16 bits", "1 MUST CREATE_UNIT 1 70000 NEW_LEVEL"},
        {"negative count", "1 MUST CREATE_UNIT 1 -1 NEW_LEVEL"},
        {"no level count", "MUST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTemplate t;
        // The text goes straight to the parser with its length, so no file is involved.
        EXPECT_FALSE(t.LoadTemplateFromText(c.text, std::string(c.text).size()));
        EXPECT_EQ(t.LevelCount, 0);
    }
    EXPECT_TRUE(Logged("Bad template file in LoadTemplateFromFile"));
}

TEST_F(TemplateTest, LongTextListsStayWhole)
{
    std::string text = "1 MUST";
    // Every entry has its own count, so finding 999 at position 999 shows that nothing was dropped
    // or moved.
    for (int i = 0; i < 1000; ++i)
        text += " CREATE_UNIT 1 " + std::to_string(i);
    text += " MAY NEW_LEVEL";
    TTemplate t;
    ASSERT_TRUE(t.LoadTemplateFromText(text.data(), text.size()));
    ASSERT_EQ(t.MustCount(0), 1000);
    EXPECT_EQ(t.MustList(0)[999].Count, 999);
}

// The sample template, as the game loads it, asks at every step only for what the buildings of
// the steps before it make possible, for every sample nation, from a town hall alone.
TEST_F(TemplateTest, SampleTemplateBuildsOnWhatCameBefore)
{
    ASSERT_TRUE(sampledata::WriteTemplates(dir.Path()));
    TTemplate t;
    ASSERT_TRUE(t.LoadTemplateFromBinaryFile(TEMPLATE_FILE_NAME));
    ASSERT_GE(t.LevelCount, 3);
    for (int nation = 0; nation < sampledata::kSampleNations; ++nation) {
        SCOPED_TRACE(nation);
        // Holds the building types available so far, and starts afresh for each nation because the
        // required buildings come from that nation's records.
        bool have[HOUSE_TYPES_PER_SIDE] = {};
        have[6] = true; // the town hall every player starts with
        // True when every building the type requires is in have. HOUSE_LIST_END marks an unused
        // place in the list and is passed over.
        auto needs = [&](std::uint16_t type) {
            const THouseType h = sampledata::SampleHouseRecord(nation, sampledata::kSampleHouseTypes[type]);
            for (std::uint16_t r : h.m_RequiredHouses)
                if (r != HOUSE_LIST_END && !have[r])
                    return false;
            return true;
        };
        // A unit counts as trainable once some building already in have lists it.
        auto trained = [&](std::uint16_t unit) {
            for (int type = 0; type < HOUSE_TYPES_PER_SIDE; ++type) {
                const THouseType h = sampledata::SampleHouseRecord(nation, sampledata::kSampleHouseTypes[type]);
                for (std::uint16_t u : h.m_Units)
                    if (have[type] && u == unit)
                        return true;
            }
            return false;
        };
        bool extractor = false;
        bool soldiers = false;
        for (int level = 0; level < t.LevelCount; ++level) {
            // The order matters: MUST buildings have to be in have before the MAY list is checked.
            // The addresses also serve to tell the two lists apart further down.
            for (const auto* list : {&t.MustList(level), &t.MayList(level)}) {
                for (const TTemplateEntry& e : *list) {
                    SCOPED_TRACE(testing::Message() << "level " << level << " kind " << e.Kind << " type " << e.Type);
                    if (e.Kind == TEMPLATE_HOUSE) {
                        EXPECT_TRUE(needs(e.Type));
                        // A MUST building counts at once, so the next entry of the same list may
                        // rely on it. A MAY building counts only after its whole list is done, so
                        // two entries of one MAY list cannot lean on each other.
                        if (list == &t.MustList(level))
                            have[e.Type] = true;
                        extractor |= e.Type == 10 || e.Type == 11 || e.Type == 12;
                    } else if (e.Kind == TEMPLATE_UNIT) {
                        EXPECT_TRUE(trained(e.Type));
                        // Type 0 is the worker, so any other unit type passes for a soldier here.
                        soldiers |= e.Type != 0;
                    } else {
                        EXPECT_TRUE(have[2] || have[5]); // research needs an academy
                    }
                }
                // What a MAY list adds is there by the next level.
                if (list == &t.MayList(level))
                    for (const TTemplateEntry& e : *list)
                        if (e.Kind == TEMPLATE_HOUSE)
                            have[e.Type] = true;
            }
        }
        EXPECT_TRUE(extractor);
        EXPECT_TRUE(soldiers);
    }
    // The first level asks for workers and a farm before anything else.
    EXPECT_EQ(t.MustList(0)[0], (TTemplateEntry{TEMPLATE_UNIT, 0, 4}));
    EXPECT_EQ(t.MustList(0)[1], (TTemplateEntry{TEMPLATE_HOUSE, 15, 1}));
}

} // namespace

// Aircraft come from the hangar, and the sample players' planner builds one only when its template
// wants it (the rules' own hangar lines need riches the sample economy never holds at the sample
// difficulty): the template wants a hangar before its last level, once every building the hangar
// needs is already wanted.
TEST_F(TemplateTest, SampleTemplateWantsAnAirHangarBeforeItsLastLevel)
{
    ASSERT_TRUE(sampledata::WriteTemplates(dir.Path()));
    TTemplate t;
    ASSERT_TRUE(t.LoadTemplateFromBinaryFile(TEMPLATE_FILE_NAME));
    constexpr std::uint16_t kHangar = 20;
    // The level on entering which the hangar is first wanted: a MUST entry of that level or a MAY
    // entry of the level before.
    int wantedAt = -1;
    // Collects MUST buildings only, so a requirement met by nothing but a MAY entry fails below.
    // The town hall is not set in advance here, unlike in the test above. The level that first
    // wants the hangar is still read to the end before the loop stops.
    bool must[HOUSE_TYPES_PER_SIDE] = {};
    for (int level = 0; level < t.LevelCount && wantedAt < 0; ++level) {
        for (const TTemplateEntry& e : t.MustList(level))
            if (e.Kind == TEMPLATE_HOUSE) {
                must[e.Type] = true;
                if (e.Type == kHangar)
                    wantedAt = level;
            }
        // A hangar in the MAY list of level 2 gives 3. The test on wantedAt keeps a MUST entry of
        // the same level from being overwritten by the later number.
        for (const TTemplateEntry& e : t.MayList(level))
            if (e.Kind == TEMPLATE_HOUSE && e.Type == kHangar && wantedAt < 0)
                wantedAt = level + 1;
    }
    ASSERT_GE(wantedAt, 0) << "the template never wants a hangar";
    // Levels count from zero, so with five of them the last is 4 and the hangar has to be wanted
    // by level 3.
    EXPECT_LT(wantedAt, t.LevelCount - 1) << "a hangar is wanted only at the last level";
    for (int nation = 0; nation < sampledata::kSampleNations; ++nation) {
        const THouseType h = sampledata::SampleHouseRecord(nation, sampledata::kSampleHouseTypes[kHangar]);
        for (std::uint16_t r : h.m_RequiredHouses)
            if (r != HOUSE_LIST_END)
                EXPECT_TRUE(must[r]) << "nation " << nation << ": the hangar needs type " << r
                                     << ", which no level up to the hangar's asks for";
    }
}

} // namespace template_test
