/*
 * Checks the menu text parser and the reader that keeps its result in g_MenuRecords. Table-driven
 * cases give ParseMenuTxt several spellings of one menu and expect the same record from each, and
 * another test cuts a good text short. The fixture goes through ReadMenuTxt and a file on disk;
 * the records are global and loaded ones are not read again, so FreeMenuTxt must come before a
 * fresh read.
 */
#include "ui/frontend/menu_file.h"

#include <string>

#include <gtest/gtest.h>

#include "core/game_folder_fixture.h"

namespace menu_file_test {

namespace {

// The view owns nothing. Callers pass temporary strings that die once the ParseMenuTxt call is
// over, so records checked later must hold their own text.
std::span<const std::uint8_t> Bytes(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One menu with one button, written with the comments of each case.
struct MenuTextCase {
    const char* name;
    const char* text;
};

class MenuText : public ::testing::TestWithParam<MenuTextCase> {};

TEST_P(MenuText, CommentsAnywhereReadAlike)
{
    std::vector<TMenuRecord> menus;
    ASSERT_TRUE(ParseMenuTxt(Bytes(GetParam().text), menus));
    ASSERT_EQ(menus.size(), 1u);
    const TMenuRecord& m = menus[0];
    EXPECT_EQ(m.library, "Data\\Interface\\Menu\\Main.les");
    EXPECT_EQ(m.background, "back.bmp");
    EXPECT_EQ(m.pictureId, 65534);
    EXPECT_EQ(m.w, 1024);
    EXPECT_EQ(m.h, 768);
    ASSERT_EQ(m.items.size(), 1u);
    const TMenuItemRecord& b = m.items[0];
    EXPECT_EQ(b.type, MENU_ITEM_BUTTON);
    EXPECT_EQ(b.name, "exit.bmp");
    EXPECT_EQ(b.pictureId, 12);
    EXPECT_EQ(b.x, 400);
    EXPECT_EQ(b.y, 600);
    EXPECT_EQ(b.w, 200);
    EXPECT_EQ(b.h, 40);
    EXPECT_EQ(b.handler, 0);
    EXPECT_EQ(b.hotkey, 'x');
}

// In the brace case the word }count closes the comment and is dropped with it, so the first value
// is the 1 behind it. In the truncation case both counts of 257 become 1 (257 - 256), the width
// 66560 becomes 1024 (66560 - 65536) and the hotkey 376 becomes 120, which is 'x'.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuText,
    ::testing::Values(
        MenuTextCase{"NoComments", "1 Data\\Interface\\Menu\\Main.les back.bmp 65534 0 0 1024 768 1\n"
                                   "1 exit.bmp 12 400 600 200 40 0 120\n"},
        MenuTextCase{"OneWordComments", "{count} 1 {lib} Data\\Interface\\Menu\\Main.les {back} back.bmp {id} 65534 "
                                        "0 0 1024 768 {items} 1 {type} 1 exit.bmp 12 400 600 200 40 {handler} 0 120"},
        MenuTextCase{"SeveralWordComments",
                     "{ Количество меню } 1\r\n{Библиотека картинок главного меню} Data\\Interface\\Menu\\Main.les\r\n"
                     "{фон} back.bmp 65534 0 0 1024 768\r\n{ число элементов\r\nменю } 1\r\n"
                     "{кнопка выхода} 1 exit.bmp 12\t400 600 200 40 0 120\r\n"},
        MenuTextCase{"CommentsBetweenTheFieldsOfAnItem",
                     "1 Data\\Interface\\Menu\\Main.les back.bmp 65534 0 0 1024 768 1 1 {name} exit.bmp {id} 12 "
                     "{x y} 400 {y} 600 {w h} 200 40 {handler and hotkey} 0 {hotkey is x} 120"},
        MenuTextCase{"ACommentClosedByAWordBeginningWithTheBrace",
                     "{ menus }count 1 Data\\Interface\\Menu\\Main.les back.bmp 65534 0 0 1024 768 1 "
                     "1 exit.bmp 12 400 600 200 40 0 120"},
        MenuTextCase{"NumbersTruncatedToTheirFields",
                     "257 Data\\Interface\\Menu\\Main.les back.bmp 65534 0 0 66560 768 257 "
                     "1 exit.bmp 12 400 600 200 40 0 376"}),
    [](const ::testing::TestParamInfo<MenuTextCase>& i) { return std::string(i.param.name); });

TEST(MenuTextRefusals, AFileEndingBeforeAValueIsRefusedWhole)
{
    const std::string whole = "2 a.les b.bmp 1 0 0 10 10 1 1 exit.bmp 12 400 600 200 40 0 120 "
                              "c.les d.bmp 2 0 0 10 10 1 6 label.bmp 3 1 2 3 4 255 0";
    // Three is a count this text cannot give, so finding it again shows that a refused parse left
    // the caller's vector alone.
    std::vector<TMenuRecord> kept(3);
    // A cut inside a number leaves a shorter number, but later values are then missing. The cut at
    // 63 falls right behind the complete first menu, and the leading count of 2 still gets the
    // text refused.
    for (std::size_t cut = 0; cut + 1 < whole.size(); cut += 7) {
        std::vector<TMenuRecord> menus = kept;
        EXPECT_FALSE(ParseMenuTxt(Bytes(whole.substr(0, cut)), menus)) << cut;
        EXPECT_EQ(menus.size(), 3u);
    }
    std::vector<TMenuRecord> menus;
    ASSERT_TRUE(ParseMenuTxt(Bytes(whole), menus));
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[1].items[0].type, MENU_ITEM_LABEL);
    EXPECT_EQ(menus[1].items[0].handler, MENU_NO_HANDLER);
    // A comment that never closes leaves the value missing.
    EXPECT_FALSE(ParseMenuTxt(Bytes("{ open comment 1 a b 1 0 0 1 1 0"), menus));
    // No menus is a file too.
    EXPECT_TRUE(ParseMenuTxt(Bytes("0"), menus));
    // A good parse replaces what the vector held instead of adding to it.
    EXPECT_TRUE(menus.empty());
}

class MenuFile : public GameFolderTest {
protected:
    void TearDown() override
    {
        // Records left behind would keep the next test's ReadMenuTxt from reading its own file.
        FreeMenuTxt();
        GameFolderTest::TearDown();
    }
};

TEST_F(MenuFile, IsReadOnceAndAMissingFileIsLogged)
{
    ReadMenuTxt();
    EXPECT_TRUE(g_MenuRecords.empty());
    EXPECT_TRUE(Logged("Data\\Menu.txt not open"));
    testsupport::WriteText(dir / "Data/Menu.txt", "1 a.les b.bmp 1 0 0 10 10 0");
    ReadMenuTxt();
    ASSERT_EQ(g_MenuRecords.size(), 1u);
    testsupport::WriteText(dir / "Data/Menu.txt", "2 a.les b.bmp 1 0 0 10 10 0 c.les d.bmp 1 0 0 10 10 0");
    ReadMenuTxt();
    EXPECT_EQ(g_MenuRecords.size(), 1u);
    FreeMenuTxt();
    EXPECT_TRUE(g_MenuRecords.empty());
    ReadMenuTxt();
    EXPECT_EQ(g_MenuRecords.size(), 2u);
}

} // namespace

} // namespace menu_file_test
