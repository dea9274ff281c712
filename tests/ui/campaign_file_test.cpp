// Campaign files, the progress of a player in them, which missions the mission list opens, the
// file name a profile gives, and the random maps' index.
#include "ui/frontend/campaign_file.h"

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/game_folder_fixture.h"
#include "single_play_data.h"
#include "test_support.h"

namespace campaign_file_test {

namespace {

using sampledata::BuildCampaignFile;
using sampledata::CampaignMissionSpec;

// Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. If
// parsing fails, the test is marked as failed but goes on with whatever the campaign holds.
TCampaign Parsed(const std::vector<std::uint8_t>& bytes)
{
    TCampaign c;
    EXPECT_TRUE(ParseCampaignFile(bytes, c, "test"));
    return c;
}

// A campaign of missions m0, m1, ... with the given prerequisites.
TCampaign Chain(const std::vector<std::vector<std::uint8_t>>& prerequisites)
{
    // The position in the list gives both the file name and the number used in prerequisites:
    // entry 2 becomes m2.mis and is required as 2. The progress tests below count on these names.
    // The campaign goes through the file format and back, so the parser takes part in these tests
    // as well.
    std::vector<CampaignMissionSpec> missions;
    for (std::size_t i = 0; i < prerequisites.size(); ++i)
        missions.push_back({"m" + std::to_string(i) + ".mis", prerequisites[i]});
    return Parsed(BuildCampaignFile(u"T", "p.bmp", u"D", missions));
}

// Adds nothing of its own; the folder in dir and the Logged check come from the base.
class CampaignFileTest : public GameFolderTest {};

TEST_F(CampaignFileTest, ReadsTheHeaderNamesAndPrerequisites)
{
    const TCampaign c = Parsed(BuildCampaignFile(u"The Western Front", "camp.bmp", u"Four operations.",
                                                 {{"a.mis", {}}, {"b.mis", {0}}, {"c.mis", {0, 1}}}));
    EXPECT_EQ(c.title, u"The Western Front");
    EXPECT_EQ(c.picture, "camp.bmp");
    EXPECT_EQ(c.description, u"Four operations.");
    ASSERT_EQ(c.missions.size(), 3u);
    EXPECT_EQ(c.missions[1].file, "b.mis");
    // Prerequisites are zero-based positions in the same campaign, so {0, 1} means a.mis and
    // b.mis.
    EXPECT_EQ(c.missions[2].prerequisites, (std::vector<std::uint8_t>{0, 1}));
}

// A refused file must leave the caller's campaign as it was, and must name its reason in the log.
// The damage lies just past each border: one mission above 20, one byte missing from the last
// record, one byte missing from the header.
TEST_F(CampaignFileTest, RefusesDamagedFilesAndKeepsWhatItHad)
{
    std::vector<CampaignMissionSpec> twentyOne;
    for (int i = 0; i < 21; ++i)
        twentyOne.push_back({"m.mis", {}});
    const std::vector<std::uint8_t> good = BuildCampaignFile(u"T", "p", u"D", {{"a.mis", {}}, {"b.mis", {}}});
    std::vector<std::uint8_t> shortRecords = good;
    shortRecords.resize(good.size() - 1);
    std::vector<std::uint8_t> shortHeader = good;
    shortHeader.resize(CAMPAIGN_HEADER_SIZE - 1);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* logged;
    } cases[] = {
        {"21 missions", BuildCampaignFile(u"T", "p", u"D", twentyOne), "more than 20 missions"},
        {"a record cut short", shortRecords, "shorter than its mission names"},
        {"a header cut short", shortHeader, "shorter than its header"},
        {"nothing", {}, "shorter than its header"},
    };
    for (const auto& c : cases) {
        TCampaign kept;
        // A marked title shows whether the parser wrote to its output before it had finished
        // checking.
        kept.title = u"kept";
        EXPECT_FALSE(ParseCampaignFile(c.bytes, kept, c.what)) << c.what;
        EXPECT_EQ(kept.title, u"kept") << c.what;
        EXPECT_TRUE(Logged(c.logged)) << c.what;
    }
}

// A text that fills its field has no room for a terminator. The reader has to stop at the end of
// the field instead of running on into the next one.
TEST_F(CampaignFileTest, TextsWithoutTerminatorStopAtTheirFields)
{
    std::vector<std::uint8_t> bytes = BuildCampaignFile(u"T", "p", u"D", {{"a.mis", {}}});
    // Fills everything from the title up to the mission count. The count itself stays intact, so
    // the record after the header is still read.
    for (std::size_t i = CAMPAIGN_TITLE_OFFSET; i < CAMPAIGN_COUNT_OFFSET; ++i)
        bytes[i] = 'x';
    // The same for the name of the first mission, whose field opens its record right after the
    // header.
    for (std::size_t i = 0; i < CAMPAIGN_NAME_FIELD_SIZE; ++i)
        bytes[CAMPAIGN_HEADER_SIZE + i] = 'n';
    const TCampaign c = Parsed(bytes);
    EXPECT_EQ(c.title.size(), CAMPAIGN_TITLE_CHARS);
    EXPECT_EQ(c.picture.size(), CAMPAIGN_PICTURE_SIZE);
    EXPECT_EQ(c.missions[0].file.size(), CAMPAIGN_NAME_FIELD_SIZE);
}

// A level is not simply one more than the level of the prerequisite. With {{}, {7}, {1}} mission 1
// has level 0, since 7 names no mission, yet mission 2 behind it has level 2. Two prerequisites
// give 3 whether the second one is a root or not, and a cycle must still come to an end, here with
// 4 for three missions.
TEST_F(CampaignFileTest, LevelsFollowThePrerequisiteChains)
{
    const struct {
        const char* what;
        std::vector<std::vector<std::uint8_t>> prerequisites;
        std::vector<int> levels;
    } cases[] = {
        {"no prerequisites", {{}, {}, {}}, {0, 0, 0}},
        {"a chain", {{}, {0}, {1}, {2}}, {0, 1, 2, 3}},
        {"two roots", {{}, {}, {0}, {0}}, {0, 0, 1, 1}},
        {"two slots", {{}, {0}, {0, 1}}, {0, 1, 3}},
        {"an index past the campaign counts for nothing", {{}, {7}, {1}}, {0, 0, 2}},
        {"a cycle stops after as many steps as missions", {{}, {2}, {1}}, {0, 4, 4}},
        {"a chain runs out of prerequisites in its slot", {{}, {}, {0, 1}}, {0, 0, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CampaignMissionLevels(Chain(c.prerequisites)), c.levels) << c.what;
}

// A mission is listed when it is done or when nothing it requires is still open; numbers that name
// no mission do not hold it back. The preselected row is the last listed mission not yet done, or
// -1 when none is left. With mission 1 done in {{}, {}, {1}, {0}}, mission 2 opens, mission 3
// still waits for 0, and row 2 is chosen.
TEST_F(CampaignFileTest, MissionsOpenWhenTheirPrerequisitesAreDone)
{
    const struct {
        const char* what;
        std::vector<std::vector<std::uint8_t>> prerequisites;
        std::vector<std::uint8_t> done;
        std::vector<int> listed;
        int row;
    } cases[] = {
        {"nothing done: the roots", {{}, {}, {0}, {0}}, {0, 0, 0, 0}, {0, 1}, 1},
        {"the first done opens both of its followers", {{}, {}, {0}, {0}}, {1, 0, 0, 0}, {0, 1, 2, 3}, 3},
        {"all done: listed, nothing preselected", {{}, {0}}, {1, 1}, {0, 1}, -1},
        {"open though not next in file order", {{}, {}, {1}, {0}}, {0, 1, 0, 0}, {0, 1, 2}, 2},
        {"the last open one is preselected", {{}, {0}, {1}}, {1, 0, 0}, {0, 1}, 1},
        {"a prerequisite naming no mission is ignored", {{}, {9}}, {0, 0}, {0, 1}, 1},
        {"a done mission is listed even when its prerequisite is not", {{}, {0}}, {0, 1}, {0, 1}, 0},
        {"a cycle never opens", {{}, {2}, {1}}, {0, 0, 0}, {0}, 0},
    };
    for (const auto& c : cases) {
        const TCampaign campaign = Chain(c.prerequisites);
        const std::vector<int> listed = ListedCampaignMissions(campaign, c.done);
        EXPECT_EQ(listed, c.listed) << c.what;
        EXPECT_EQ(PreselectedCampaignRow(listed, c.done), c.row) << c.what;
    }
}

// The text is a run of words parted by any white space, and a mission counts when its name follows
// the campaign's. In "beta m1.mis alpha m1.mis" the second mention sets the flag. An unknown
// mission is passed over, a campaign name at the very end sets nothing, and "m1" without its
// extension still finds m1.mis.
TEST_F(CampaignFileTest, ProgressFlagsTheMissionsNamedAfterTheCampaign)
{
    const TCampaign campaign = Chain({{}, {}, {}});
    const struct {
        const char* text;
        std::vector<std::uint8_t> done;
    } cases[] = {
        {"alpha\nm0.mis\nalpha\nm2.mis\n", {1, 0, 1}},
        {"beta\nm0.mis\n", {0, 0, 0}},
        {"beta m1.mis alpha m1.mis", {0, 1, 0}},
        {"m0.mis alpha", {0, 0, 0}},
        {"alpha", {0, 0, 0}},
        {"alpha m9.mis alpha m1", {0, 1, 0}},
        {"  \n\t alpha \r\n m2.mis \r\n", {0, 0, 1}},
        {"", {0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCampaignProgress(c.text, "alpha", campaign), c.done) << c.text;
}

// The profile name holds a path on purpose. Each character that may not stand as it is becomes an
// underscore and four hexadecimal digits: '.' gives _002e, '/' gives _002f and 'A' gives _0041,
// while "nna" is kept.
TEST_F(CampaignFileTest, ProgressFileGrowsAndReadsBackUnderTheSameSafeName)
{
    const TCampaign campaign = Chain({{}, {0}});
    std::vector<std::uint8_t> done;
    // With no file the answer is false, but the list still comes back with one zero for each of
    // the two missions, so a caller can index it.
    EXPECT_FALSE(ReadCampaignProgressFile(u"../Anna", "alpha", campaign, done));
    EXPECT_EQ(done, (std::vector<std::uint8_t>{0, 0}));
    ASSERT_TRUE(AppendCampaignProgress(u"../Anna", "alpha", "m0.mis"));
    // A second win of the same mission is written again, not merged. Reading sets the same flag
    // twice, which changes nothing.
    ASSERT_TRUE(AppendCampaignProgress(u"../Anna", "alpha", "m0.mis"));
    EXPECT_EQ(testsupport::ReadText(dir / "save/progress/_002e_002e_002f_0041nna.dat"),
              "alpha\nm0.mis\nalpha\nm0.mis\n");
    // This is where "../Anna" would lead from the save folder if the name were used raw.
    EXPECT_FALSE(std::filesystem::exists(dir / "Anna.dat"));
    ASSERT_TRUE(ReadCampaignProgressFile(u"../Anna", "alpha", campaign, done));
    EXPECT_EQ(done, (std::vector<std::uint8_t>{1, 0}));
}

// The older naming turns different forbidden characters into the same underscore, so two profiles
// can end up with one name. That is why new progress files are named by character codes and this
// form serves to find older files.
TEST_F(CampaignFileTest, ProfileNamesBecomeSafeFileNames)
{
    const struct {
        std::u16string name;
        std::string file;
    } cases[] = {
        {u"Anna", "Anna"},          {u"..", "__"},         {u"a/b\\c", "a_b_c"}, {u"C:x", "C_x"},
        {u"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"}, {u"", "_"}, {u"tab\there", "tab_here"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeProfileFileName(c.name), c.file);
        EXPECT_EQ(LegacyCampaignProgressPath(c.name), "save//" + c.file + ".dat");
    }
    // The older place of the name that was the profile file holds no one's progress.
    for (const char16_t* name : {u"splayers", u"SPlayers", u"SPLAYERS"})
        EXPECT_EQ(LegacyCampaignProgressPath(name), "");
}

// Every profile name has a progress file of its own, in a folder of its own: never the profile
// file, never another name's, even where the file system ignores case or the 8-bit code page
// makes two names one.
TEST_F(CampaignFileTest, ProgressFilesNeverMeetTheProfileFileOrEachOther)
{
    // The names are picked to collide under weaker schemes: they differ only in case, imitate an
    // escape as "a_0041" does, fall together to '?' in an 8-bit code page, or are empty beside a
    // lone underscore.
    const std::u16string names[] = {u"splayers", u"SPlayers", u"Anna", u"anna", u"ANNA", u"a_0041", u"a.b", u"a_b",
                                    u"\u0100x", u"\u0101x", u"?x", u"\u4e00x", u"", u"_"};
    std::set<std::string> files;
    for (const std::u16string& name : names) {
        const std::string path = CampaignProgressPath(name);
        EXPECT_TRUE(path.starts_with(std::string(CAMPAIGN_PROGRESS_FOLDER) + "//")) << path;
        std::string folded = path;
        // tolower is defined for unsigned char values and EOF, so a negative char has to be
        // converted first.
        for (char& c : folded)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // insert reports false when the folded path is already in the set, which means that two
        // profiles would write to one file.
        EXPECT_TRUE(files.insert(folded).second) << "two names share " << path;
        EXPECT_NE(folded, "save//splayers.dat");
    }
    // The capital O is written as its code, 004f, and the small letters stay as they are.
    EXPECT_EQ(CampaignProgressPath(u"Olek"), "save//progress//_004flek.dat");

    // Wins of "SPlayers" and "splayers" stay apart, and the profile file is not touched.
    testsupport::WriteText(dir / "save/splayers.dat", "profiles");
    const TCampaign campaign = Chain({{}, {0}});
    ASSERT_TRUE(AppendCampaignProgress(u"SPlayers", "alpha", "m0.mis"));
    ASSERT_TRUE(AppendCampaignProgress(u"splayers", "alpha", "m1.mis"));
    EXPECT_EQ(testsupport::ReadText(dir / "save/splayers.dat"), "profiles");
    std::vector<std::uint8_t> done;
    // Each profile sees its own win: the first flag for "SPlayers", the second for "splayers".
    ASSERT_TRUE(ReadCampaignProgressFile(u"SPlayers", "alpha", campaign, done));
    EXPECT_EQ(done, (std::vector<std::uint8_t>{1, 0}));
    ASSERT_TRUE(ReadCampaignProgressFile(u"splayers", "alpha", campaign, done));
    EXPECT_EQ(done, (std::vector<std::uint8_t>{0, 1}));
}

// A player who won missions with an older version keeps them: the old file is read, and the
// next win starts the new file from it.
TEST_F(CampaignFileTest, ProgressKeptBesideTheProfilesIsCarriedOver)
{
    // Reading falls back to the older file while the new one does not exist. The first append
    // copies the older text into the new file and adds its own lines after it, so no earlier win
    // is lost once the new file takes over. The older file is left unchanged.
    const TCampaign campaign = Chain({{}, {0}});
    testsupport::WriteText(dir / "save/Anna.dat", "alpha\nm0.mis\n");
    std::vector<std::uint8_t> done;
    ASSERT_TRUE(ReadCampaignProgressFile(u"Anna", "alpha", campaign, done));
    EXPECT_EQ(done, (std::vector<std::uint8_t>{1, 0}));
    ASSERT_TRUE(AppendCampaignProgress(u"Anna", "alpha", "m1.mis"));
    EXPECT_EQ(testsupport::ReadText(dir / "save/progress/_0041nna.dat"), "alpha\nm0.mis\nalpha\nm1.mis\n");
    EXPECT_EQ(testsupport::ReadText(dir / "save/Anna.dat"), "alpha\nm0.mis\n");
    // An empty campaign (no game filed it) writes nothing.
    EXPECT_FALSE(AppendCampaignProgress(u"Anna", "", "m1.mis"));
    // The refused call must not have added even a lone mission name, which would put the words
    // after it out of step.
    EXPECT_EQ(testsupport::ReadText(dir / "save/progress/_0041nna.dat"), "alpha\nm0.mis\nalpha\nm1.mis\n");
}

// The index is plain text with two lines for a map, its number of players and then its file. A
// page is a zero-based position among the maps that hold at least the wanted number of players, in
// file order.
TEST_F(CampaignFileTest, RandomMapIndexReadsWhatItWritesAndPagesByPlayers)
{
    const std::vector<TRandomMapEntry> maps = {{3, "Three.dat"}, {6, "Six.dat"}, {2, "Two.dat"}, {8, "Eight.dat"}};
    const std::string text = FormatRandomMapIndex(maps);
    EXPECT_EQ(text, "3\nThree.dat\n6\nSix.dat\n2\nTwo.dat\n8\nEight.dat\n");
    const std::vector<TRandomMapEntry> back = ParseRandomMapIndex(text);
    ASSERT_EQ(back.size(), maps.size());
    EXPECT_EQ(back[1].players, 6);
    EXPECT_EQ(back[3].file, "Eight.dat");

    // With four players the three-player map is skipped.
    ASSERT_NE(RandomMapOfPage(maps, 4, 0), nullptr);
    EXPECT_EQ(RandomMapOfPage(maps, 4, 0)->file, "Six.dat");
    EXPECT_EQ(RandomMapOfPage(maps, 4, 1)->file, "Eight.dat");
    // Six.dat and Eight.dat are the two maps for four players, so a third page does not exist and
    // gives null.
    EXPECT_EQ(RandomMapOfPage(maps, 4, 2), nullptr);
    // With two players no map is skipped, so page 2 is simply the third entry.
    EXPECT_EQ(RandomMapOfPage(maps, 2, 2)->file, "Two.dat");

    // A damaged count is skipped with its name; a name without a count ends the list.
    const std::vector<TRandomMapEntry> damaged =
        ParseRandomMapIndex("x\nBad.dat\n2222222222222\nHuge.dat\n4\nFour.dat\n5");
    // "x" is no number and 2222222222222 does not fit in 32 bits; each takes its file name with
    // it, so the reader is back in step for "4". The closing "5" has no name after it and adds
    // nothing.
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].file, "Four.dat");
}

} // namespace

} // namespace campaign_file_test
