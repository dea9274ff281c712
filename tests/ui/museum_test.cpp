// The gallery file, its text import, and the gallery screen's matching, list and picture rules.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "museum_pictures.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/museum.h"
#include "ui/frontend/museum_screen.h"
#include "ui/widgets/button.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/text_windows.h"
#include "ui_fixture.h"

namespace museum_test {

namespace {

// Ownership of the new entry passes to the list it is pushed into. The name goes through SetName
// because it lives in a fixed field of 40 UTF-16 units inside the entry, while text and picture
// names are moved in at whatever length they have.
std::unique_ptr<TMuseumEntry> Entry(std::uint8_t c1, std::uint8_t c2, std::u16string_view name, std::u16string text,
                                    std::vector<std::string> pictures)
{
    auto e = std::make_unique<TMuseumEntry>();
    e->category1 = c1;
    e->category2 = c2;
    e->SetName(name);
    e->text = std::move(text);
    e->pictures = std::move(pictures);
    return e;
}

// A failed Write is reported but does not stop the test, so the caller still gets whatever was
// written up to then.
std::vector<std::uint8_t> Bytes(const TMuseumList& list)
{
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(list.Write(out));
    return out;
}

// Overwrites four bytes in place, low byte first, so 200 becomes C8 00 00 00. There is no bounds
// check: at + 3 must lie inside the buffer.
void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One entry (name "A", no text, no pictures), one name in each category list.
std::vector<std::uint8_t> SmallFile()
{
    TMuseumList list;
    list.m_Entries.push_back(Entry(0, 0, u"A", u"", {}));
    list.m_Categories1 = {u"One"};
    list.m_Categories2 = {u"Two"};
    return Bytes(list);
}
// Offsets into the bytes of SmallFile. The entry count is a u32 at 7, so the first entry starts at
// 11.
constexpr std::size_t kEntryCountAt = 7;
// The entry's two category bytes and its 80-byte name field come before the text length, which
// puts it at 93.
constexpr std::size_t kTextLengthAt = 7 + 4 + 2 + 80;
// 97, but only because SmallFile's entry has no text. A longer text would push this and the next
// offset back.
constexpr std::size_t kPictureCountAt = kTextLengthAt + 4;
// 99: the picture count takes two bytes and no picture names follow it. The first category name's
// length comes after the u32 count, at 103.
constexpr std::size_t kCategories1At = kPictureCountAt + 2;

class MuseumFile : public GameFolderTest {};

// Comparing whole files after write, read and write again catches a lost or shifted field without
// naming each one. The lower bound on the entry count keeps the test from passing on a nearly
// empty sample.
TEST_F(MuseumFile, TheSampleGalleryReadsBackToTheSameBytes)
{
    TMuseumList sample;
    sampledata::FillSampleMuseum(sample);
    const std::vector<std::uint8_t> bytes = Bytes(sample);
    TMuseumList read;
    ASSERT_TRUE(read.Read(bytes));
    EXPECT_TRUE(read.IsLoaded());
    EXPECT_EQ(read.m_Entries.size(), sample.m_Entries.size());
    EXPECT_GE(read.m_Entries.size(), 24u);
    EXPECT_EQ(Bytes(read), bytes);
}

TEST_F(MuseumFile, ReadingTrimsNamesAndTextsAndKeepsTheRestOfTheNameField)
{
    TMuseumList list;
    // The empty picture name in the middle must keep its place, since pictures are addressed by
    // index.
    list.m_Entries.push_back(Entry(1, 2, u"Tank   ", u"Text\r\n\r\n", {"a.bmp", "", "c.bmp"}));
    list.m_Entries.push_back(Entry(0, 0, u"   ", u"\r\n", {}));  // runs from the first character stay
    // What follows a name's terminator in its field goes back to the file unchanged.
    list.m_Entries[0]->name[30] = u'x';
    list.m_Categories1 = {u"First", u"Second"};
    list.m_Categories2 = {u"A", u"B", u"C"};
    TMuseumList read;
    ASSERT_TRUE(read.Read(Bytes(list)));
    ASSERT_EQ(read.m_Entries.size(), 2u);
    const TMuseumEntry& e = *read.m_Entries[0];
    EXPECT_EQ(e.Name(), u"Tank");
    EXPECT_EQ(e.text, u"Text");
    EXPECT_EQ(e.category1, 1);
    EXPECT_EQ(e.category2, 2);
    EXPECT_EQ(e.pictures, (std::vector<std::string>{"a.bmp", "", "c.bmp"}));
    EXPECT_EQ(read.m_Entries[1]->Name(), u"   ");
    EXPECT_EQ(read.m_Entries[1]->text, u"\r\n");
    EXPECT_EQ(read.m_Categories2, list.m_Categories2);

    // The same bytes but the trimming.
    list.m_Entries[0]->name[4] = 0;
    // Only unit 4 of the name was zeroed above, so the spaces in units 5 and 6 and the x in unit
    // 30 must still be in the written field: trimming a name places a terminator and clears
    // nothing behind it. The text carries its own length, so there trimming really shortens the
    // file.
    list.m_Entries[0]->text = u"Text";
    EXPECT_EQ(Bytes(read), Bytes(list));
}

// Two kinds of overlong name are covered: an entry name that fills its fixed field, and a category
// name whose stored length exceeds what the reader keeps.
TEST_F(MuseumFile, LongNamesAreCutAndTheReaderStaysInStep)
{
    std::vector<std::uint8_t> bytes = SmallFile();
    // The name field filled to its last unit: no terminator of its own.
    for (std::size_t i = 0; i < 40; ++i)
        bytes[7 + 4 + 2 + 2 * i] = 'n', bytes[7 + 4 + 2 + 2 * i + 1] = 0;
    TMuseumList list;
    list.m_Entries.push_back(Entry(0, 0, u"A", u"", {}));
    list.m_Categories1 = {std::u16string(250, u'c'), u"Next"};
    list.m_Categories2 = {u"Two"};
    // The writer stores all 250 units, so the cut has to happen while reading.
    std::vector<std::uint8_t> longCategory = Bytes(list);

    TMuseumList read;
    ASSERT_TRUE(read.Read(bytes));
    // The 40th unit has to hold the terminator, so 39 of the 40 letters survive.
    EXPECT_EQ(read.m_Entries[0]->Name(), std::u16string(39, u'n'));
    ASSERT_TRUE(read.Read(longCategory));
    ASSERT_EQ(read.m_Categories1.size(), 2u);
    EXPECT_EQ(read.m_Categories1[0], std::u16string(MUSEUM_CATEGORY_MAX, u'c'));
    // The reader must skip the whole stored name, not just the part it kept. Otherwise the
    // leftover letters would be taken for the next length and everything after it would be
    // misread.
    EXPECT_EQ(read.m_Categories1[1], u"Next");
    EXPECT_EQ(read.m_Categories2, std::vector<std::u16string>{u"Two"});
}

TEST_F(MuseumFile, AnEmptyCategoryListReadsButIsNotLoaded)
{
    TMuseumList list;
    list.m_Entries.push_back(Entry(0, 0, u"A", u"Some text", {"a.bmp"}));
    // m_Categories2 stays empty on purpose. The file is well formed, so Read succeeds, yet
    // IsLoaded also wants the category lists filled; a true result from Read alone does not mean
    // the gallery can be used.
    list.m_Categories1 = {u"One"};
    TMuseumList read;
    EXPECT_TRUE(read.Read(Bytes(list)));
    EXPECT_EQ(read.m_Entries.size(), 1u);
    EXPECT_FALSE(read.IsLoaded());
}

TEST_F(MuseumFile, DamagedFilesAreRefusedWithTheirReason)
{
    // Each case damages one spot of a fresh SmallFile and names a piece of the log line expected
    // for it, so a file refused for some other reason still fails the test.
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value; // written as u32 at `at`, or the byte when `byte` is set
        bool byte;
        const char* logged;
    };
    const Case cases[] = {
        {"wrong magic", 0, 'N', true, "MUSEUM"},
        {"wrong terminator", 0, 0, false, "ENDMUSEUM"},
        {"entry count past the end", kEntryCountAt, 0x10000000, false, "entry count"},
        {"text length that wraps", kTextLengthAt, 0xFFFFFFFF, false, "text length"},
        {"text length past the end", kTextLengthAt, 200, false, "text length"},
        {"category length that wraps", kCategories1At + 4, 0x7FFFFFFF, false, "category name"},
        {"category count past the end", kCategories1At, 100000, false, "category count"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = SmallFile();
        // This case is picked out by its name because its position is counted from the end of the
        // file; its offset and value in the table are not used.
        if (std::strcmp(c.what, "wrong terminator") == 0)
            bytes[bytes.size() - 2] = 'X';
        else if (c.byte)
            bytes[c.at] = static_cast<std::uint8_t>(c.value);
        else
            PutU32(bytes, c.at, c.value);
        TMuseumList read;
        // Left-over content shows that a refused file also empties a list that was filled before,
        // rather than leaving old and new data mixed.
        read.m_Categories1 = {u"left from before"};
        EXPECT_FALSE(read.Read(bytes)) << c.what;
        EXPECT_FALSE(read.IsLoaded()) << c.what;
        EXPECT_TRUE(read.m_Entries.empty() && read.m_Categories1.empty() && read.m_Categories2.empty()) << c.what;
        EXPECT_TRUE(Logged(c.logged)) << c.what << "\n" << Log();
    }
    // Every truncation is refused too.
    const std::vector<std::uint8_t> whole = SmallFile();
    // Runs from an empty input up to the file less its last byte, so a cut inside any field is
    // tried.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        TMuseumList read;
        EXPECT_FALSE(read.Read({whole.data(), n})) << n;
    }
}

TEST_F(MuseumFile, SaveReplacesTheFileWholeAndAMissingFileIsNotLoaded)
{
    TMuseumList list;
    sampledata::FillSampleMuseum(list);
    ASSERT_TRUE(list.Save("Museum.mus"));
    // This constructor loads the file at once. A file that cannot be read shows only through
    // IsLoaded, as the missing one below does.
    TMuseumList read("Museum.mus");
    EXPECT_TRUE(read.IsLoaded());
    EXPECT_EQ(read.m_Entries.size(), list.m_Entries.size());
    TMuseumList missing("Data\\Nothing.mus");
    EXPECT_FALSE(missing.IsLoaded());
}

// ---- the text import -----------------------------------------------------------------------------

std::vector<std::uint8_t> Utf16File(std::u16string_view text)
{
    // The byte order mark FF FE comes first, then each unit low byte first. The import refuses a
    // file without the mark, as the plain text case further down shows.
    std::vector<std::uint8_t> out{0xFF, 0xFE};
    for (char16_t u : text) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return out;
}

// The import file is a run of blocks closed by ##### rows: the first category list, the second,
// then a name block and a text block for each exhibit in list order. Entries keep their category
// indices, so renaming a category renames it for every exhibit that uses it.
TEST_F(MuseumFile, TheImportReplacesNamesAndTextsAndLogsEveryName)
{
    TMuseumList list;
    list.m_Categories1 = {u"c1a", u"c1b"};
    list.m_Categories2 = {u"c2"};
    list.m_Entries.push_back(Entry(1, 0, u"Old one", u"old", {}));
    list.m_Entries.push_back(Entry(0, 7, u"Old two", u"old", {})); // a category index beyond its list
    list.m_Entries.push_back(Entry(0, 0, u"Old three", u"old", {}));
    // Longer than the 40-unit name field, so it is cut to 39 letters and the cut is logged.
    const std::u16string longName(45, u'L');
    // The third exhibit has only a name block. Its name, First, was already given with a text, and
    // that text is used again.
    const std::u16string file = u"Nations\r\nEmpires\r\n#####\r\nArms\r\n#####\r\n"
                                u"First\r\n#####\r\nLine one\r\nLine two\r\n#####\r\n" +
                                longName + u"\r\n#####\r\n\r\n#####\r\n"
                                u"First\r\n#####\r\n";
    std::u16string log;
    ASSERT_TRUE(ImportMuseumTextFrom(list, Utf16File(file), "import.txt", log));
    EXPECT_EQ(list.m_Categories1, (std::vector<std::u16string>{u"Nations", u"Empires"}));
    EXPECT_EQ(list.m_Categories2, std::vector<std::u16string>{u"Arms"});
    EXPECT_EQ(list.m_Entries[0]->Name(), u"First");
    EXPECT_EQ(list.m_Entries[0]->text, u"Line one\r\nLine two\r\n");
    EXPECT_EQ(list.m_Entries[1]->Name(), std::u16string(39, u'L'));
    EXPECT_EQ(list.m_Entries[1]->text, u"");
    // A name seen before takes that exhibit's text.
    EXPECT_EQ(list.m_Entries[2]->Name(), u"First");
    EXPECT_EQ(list.m_Entries[2]->text, u"Line one\r\nLine two\r\n");
    // Each log row holds the new name, the old name and the two categories by their new names. The
    // first exhibit has category 1 of the first list, hence Empires; the second has category 7 in
    // a list of one, which prints as a question mark and is logged as well.
    EXPECT_EQ(log, u"\xFEFF" u"First (Old one ), Empires , Arms\r\n" + std::u16string(39, u'L') +
                       u" (Old two ), Nations , ?\r\n"
                       u"First (Old three ), Nations , Arms\r\n");
    EXPECT_TRUE(Logged("Too long string (max 40 chars)"));
    EXPECT_TRUE(Logged("names category 7"));
    EXPECT_FALSE(Logged("No ######"));

    TMuseumList other;
    const std::vector<std::uint8_t> plain{'a', 'b', 'c', 'd'};
    EXPECT_FALSE(ImportMuseumTextFrom(other, plain, "plain.txt", log));
    EXPECT_TRUE(Logged("Not text unicode file."));
    EXPECT_FALSE(ImportMuseumText(other, "missing.txt"));
    EXPECT_TRUE(Logged("Cannot find file for read."));
}

// ---- the screen ----------------------------------------------------------------------------------

class MuseumScreenTest : public GameFolderTest {
protected:
    // The archives and the gallery file must be on disk before OpenMuseumScreen, which loads them,
    // and the display and window system must be up before it builds its window.
    void SetUp() override
    {
        GameFolderTest::SetUp();
        using uitest::SolidBmp;
        ASSERT_TRUE(sampledata::WriteLesArchive(dir.Path(), "Data/Interface/Interface.les", {{"red.bmp", 1, SolidBmp(8, 8, 0xFF0000)}}));
        ASSERT_TRUE(sampledata::WriteLesArchive(
            dir.Path(), "Data/Museum/Museum.les",
            {{"museum.bmp", 0, SolidBmp(64, 48, 0x404040)}, {"back.bmp", 1, SolidBmp(30, 10, 0x808080)},
             {"next.bmp", 2, SolidBmp(30, 10, 0x808080)}, {"prev.bmp", 3, SolidBmp(30, 10, 0x808080)},
             {"combo_2.bmp", 4, SolidBmp(30, 10, 0x606060)}, {"sliderdown.bmp", 5, SolidBmp(8, 8, 0x606060)},
             {"sliderup.bmp", 6, SolidBmp(8, 8, 0x606060)}}));
        ASSERT_TRUE(sampledata::WriteLesArchive(dir.Path(), "Data/Museum/Pictures.les",
                                                {{"a.bmp", 0, SolidBmp(20, 10, 0xFF0000)},
                                                 {"b.bmp", 1, SolidBmp(20, 10, 0x00FF00)},
                                                 {"c.bmp", 2, SolidBmp(20, 10, 0x0000FF)}}));
        TMuseumList list;
        list.m_Categories1 = {u"Nation 0", u"Nation 1"};
        list.m_Categories2 = {u"Arm 0", u"Arm 1", u"Arm 2"};
        list.m_Entries.push_back(Entry(0, 0, u"Three pictures", u"Text of three", {"a.bmp", "b.bmp", "c.bmp"}));
        // Sits between exhibits of the pair 0, 0 so that match numbers and file positions differ:
        // match 1 is entry 2.
        list.m_Entries.push_back(Entry(1, 0, u"Elsewhere", u"", {"a.bmp"}));
        list.m_Entries.push_back(Entry(0, 0, u"One picture", u"Text of one", {"b.bmp"}));
        list.m_Entries.push_back(Entry(0, 0, u"Bare", u"", {}));
        list.m_Entries.push_back(Entry(0, 0, u"Two pictures", u"Text of two", {"c.bmp", "a.bmp"}));
        list.m_Entries.push_back(Entry(0, 0, u"Empty slot", u"", {""}));
        // Nine exhibits in one pair, more than the exhibit list shows at full height.
        for (int i = 0; i < 9; ++i)
            list.m_Entries.push_back(Entry(1, 2, u"Many " + std::u16string(1, static_cast<char16_t>(u'0' + i)), u"", {}));
        ASSERT_TRUE(list.Save(MUSEUM_FILE_PATH));
        ASSERT_TRUE(DirectDrawInit(nullptr, 0));
        ASSERT_TRUE(InitWindows());
        OpenMuseumScreen();
        ASSERT_NE(g_MuseumScreen, nullptr);
        s = g_MuseumScreen;
        ASSERT_NE(s->m_Window, nullptr);
        ASSERT_EQ(g_MainMenuWindow, s->m_Window);
    }
    // The windows close first, while the display and interface pictures they use still exist.
    // Closing the gallery's window also destroys the screen, so s must not be used after that.
    void TearDown() override
    {
        CloseAllWindows();
        EXPECT_EQ(g_MuseumScreen, nullptr) << "the screen goes with its window";
        FreeInterfaceSlots();
        DirectDrawFree();
        GameFolderTest::TearDown();
    }
    // A callback's deferred Show.
    void Settle() { RunDeferredScreenChanges(); }
    // Stands in for a user's choice: sets the row, calls the box's callback by hand, then runs the
    // redraw that the callback put off. The match is a row of the filtered list, not a file
    // position.
    void Pick(int match)
    {
        s->m_ExhibitBox->SetSelected(static_cast<std::uint8_t>(match));
        MuseumExhibitChosen(s->m_ExhibitBox, 0, 0);
        Settle();
    }
    // The test pictures are solid colours, so one pixel tells them apart: red is a, green is b,
    // and anything else counts as c. Without a picture window or a loaded picture the result is
    // empty.
    std::u16string PictureShown() const
    {
        if (s->m_PictureWindow == nullptr || !s->m_PictureWindow->m_Picture)
            return u"";
        const std::uint32_t ref =
            plat::PixelToColorRef(s->m_PictureWindow->m_Picture->Format(), s->m_PictureWindow->m_Picture->Pixels().Row16(0)[0]);
        // The colour reference holds red in its lowest byte and green in the next. Testing against
        // half brightness allows for what the 16-bit surface loses in precision.
        return (ref & 0xFF) > 0x80 ? u"a" : (ref >> 8 & 0xFF) > 0x80 ? u"b" : u"c";
    }

    TMuseumScreen* s = nullptr;
};

TEST_F(MuseumScreenTest, MatchesAreTheExhibitsOfTheCategoryPairInFileOrder)
{
    // With both filters at 0, entries 0, 2, 3, 4 and 5 match. Exhibits without a usable picture
    // are listed like the others.
    EXPECT_EQ(s->m_Names, (std::vector<std::u16string>{u"Three pictures", u"One picture", u"Bare", u"Two pictures",
                                                        u"Empty slot"}));
    EXPECT_EQ(s->m_Selected, 0);
    EXPECT_EQ(s->m_Current, s->m_Entries[0].get());
    EXPECT_EQ(PictureShown(), u"a");
    ASSERT_NE(s->m_TextView, nullptr);

    // A pair without exhibits: no exhibit, nothing selected, no Next or Prev.
    s->m_Categories2Box->SetSelected(1);
    // Setting the selection alone does not refilter in this test; the callback takes the new
    // filter from the box, and Settle then rebuilds what is shown.
    MuseumCategory2Chosen(s->m_Categories2Box, 0, 0);
    Settle();
    EXPECT_TRUE(s->m_Names.empty());
    EXPECT_EQ(s->m_Selected, -1);
    EXPECT_EQ(s->m_Current, nullptr);
    EXPECT_FALSE(s->SelectMatch());
    EXPECT_EQ(s->m_Next, nullptr);
    EXPECT_EQ(s->m_ExhibitBox->ItemCount(), 0);
    EXPECT_EQ(s->m_PictureWindow, nullptr) << "no other exhibit's picture is left up";

    // A long list: entries past 127 are chosen by their own index.
    for (int i = 0; i < 200; ++i)
        s->m_Categories2Box->AddItem(u"more");
    // The list now has 203 entries. Read as a signed byte, 150 would turn into -106.
    s->m_Categories2Box->SetSelected(150);
    MuseumCategory2Chosen(s->m_Categories2Box, 0, 0);
    Settle();
    EXPECT_EQ(s->m_Filter2, 150);
}

TEST_F(MuseumScreenTest, TheExhibitListIsARowAnExhibitUpToSixThen315)
{
    // A row is 45 high and there is one more row than exhibits: 1 gives 90 and 6 gives 315, where
    // the height stops growing.
    const std::pair<int, int> heights[] = {{0, 45}, {1, 90}, {6, 315}, {7, 315}, {9, 315}};
    for (const auto& [count, height] : heights)
        EXPECT_EQ(MuseumExhibitListHeight(count), height) << count;
    EXPECT_EQ(s->m_ExhibitBox->m_ListHeight, 270) << "five exhibits";
    s->m_Categories1Box->SetSelected(1);
    MuseumCategory1Chosen(s->m_Categories1Box, 0, 0);
    s->m_Categories2Box->SetSelected(2);
    MuseumCategory2Chosen(s->m_Categories2Box, 0, 0);
    Settle();
    // The pair 1, 2 holds just the nine Many exhibits.
    EXPECT_EQ(s->m_Names.size(), 9u);
    EXPECT_EQ(s->m_ExhibitBox->ItemCount(), 9);
    EXPECT_EQ(s->m_ExhibitBox->m_ListHeight, 315);
    EXPECT_EQ(s->m_ExhibitBox->GetSelected(), 0) << "a new category selects the first exhibit";
    // The category lists follow the same measure: two names and the extra row make 135, three make
    // 180.
    EXPECT_EQ(s->m_Categories1Box->m_ListHeight, 135);
    EXPECT_EQ(s->m_Categories2Box->m_ListHeight, 180);
}

TEST_F(MuseumScreenTest, NextAndPrevWrapAndExistOnlyForTwoOrMorePictures)
{
    // Three pictures: Next from the third shows the first, Prev from the first the third.
    ASSERT_NE(s->m_Next, nullptr);
    ASSERT_NE(s->m_Prev, nullptr);
    // Starting from picture 0, the index goes 1, 2 and back to 0.
    const std::u16string forward[] = {u"b", u"c", u"a"};
    for (const std::u16string& want : forward) {
        MuseumNext(s->m_Next, 0, 0);
        Settle();
        EXPECT_EQ(PictureShown(), want);
    }
    MuseumPrev(s->m_Prev, 0, 0);
    Settle();
    EXPECT_EQ(PictureShown(), u"c");
    EXPECT_EQ(s->m_Picture, 2);
    EXPECT_EQ(s->m_ExhibitBox->ItemCount(), 5) << "leafing leaves the list as it is";

    struct Case {
        int match;
        bool buttons;
        std::u16string picture;
        std::u16string text;
    };
    // The order matters: the exhibits that show nothing come after ones that show something, so a
    // picture or text left standing would be noticed. Match 4 has one slot with an empty name,
    // which counts as one picture and gets no buttons.
    const Case cases[] = {
        {1, false, u"b", u"Text of one"},
        {3, true, u"c", u"Text of two"},
        {2, false, u"", u""},      // no picture, no text: both are cleared
        {4, false, u"", u""},      // an empty picture slot shows nothing
        {0, true, u"a", u"Text of three"},
    };
    for (const Case& c : cases) {
        Pick(c.match);
        EXPECT_EQ(s->m_Current, s->m_Matches[static_cast<std::size_t>(c.match)]) << c.match;
        EXPECT_EQ(s->m_Next != nullptr, c.buttons) << c.match;
        EXPECT_EQ(s->m_Prev != nullptr, c.buttons) << c.match;
        EXPECT_EQ(PictureShown(), c.picture) << c.match;
        ASSERT_NE(s->m_TextView, nullptr);
        std::u16string shown;
        // The view breaks the text into lines, so they are joined again before comparing.
        for (const std::u16string& line : s->m_TextView->Lines())
            shown += line;
        EXPECT_EQ(shown, c.text) << c.match;
        EXPECT_EQ(s->m_ExhibitBox->ItemCount(), 5) << "picking an exhibit leaves the list as it is";
        EXPECT_EQ(s->m_ExhibitBox->GetSelected(), c.match);
    }
    // One picture: Next and Prev stay on it; none: they do nothing.
    Pick(1);
    // With a single picture, moving on wraps to the same index and still reports success; false is
    // kept for an exhibit with no pictures at all.
    EXPECT_TRUE(s->NextPicture());
    EXPECT_EQ(s->m_Picture, 0);
    EXPECT_TRUE(s->PrevPicture());
    EXPECT_EQ(s->m_Picture, 0);
    Pick(2);
    EXPECT_FALSE(s->NextPicture());
    EXPECT_FALSE(s->PrevPicture());
}

TEST_F(MuseumScreenTest, BackClosesTheGalleryAndOpensTheFrontMenu)
{
    MuseumBack(nullptr, 0, 0);
    EXPECT_NE(g_MuseumScreen, nullptr) << "nothing is destroyed inside the button's callback";
    // The deferred change destroys the screen, so s dangles from here on and only the global may
    // be checked.
    Settle();
    EXPECT_EQ(g_MuseumScreen, nullptr);
}

// Uses the plain folder fixture, so no gallery file has been saved by MuseumScreenTest's SetUp.
// The screen object must still be usable enough to report that it is not loaded, with no current
// exhibit and -1 as selection.
TEST_F(GameFolderTest, AGalleryFileThatDoesNotLoadIsReported)
{
    TMuseumScreen screen("Data\\Museum\\Museum.mus");
    EXPECT_FALSE(screen.IsLoaded());
    EXPECT_EQ(screen.m_Current, nullptr);
    EXPECT_EQ(screen.m_Selected, -1);
    EXPECT_TRUE(Logged("Cant load museum"));
}

} // namespace

} // namespace museum_test
