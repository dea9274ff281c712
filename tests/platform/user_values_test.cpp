/*
 * Checks a small store of named values kept as text in bracketed sections, first on plain strings
 * and then through a file. Finding and setting work on the whole text, and the file functions must
 * give the same layout on disk.
 */
#include "platform/user_values.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace user_values_test {

namespace {

const std::string kKey = "Software\\GameList\\GameList Client\\Registration";

} // namespace

TEST(UserValues, FindsANameOnlyInsideItsOwnSection)
{
    // The same name stands in the sections before and after the wanted one, so a search that
    // ignores section borders would return the wrong value. Blanks around the name are dropped,
    // and both line endings occur.
    const std::string text = "[Other]\nCrypt=wrong\n\n[" + kKey + "]\r\n  Crypt = 1234-5678\r\nMore=x\n[Last]\nCrypt=no\n";
    std::string v;
    ASSERT_TRUE(plat::FindUserValue(text, kKey, "Crypt", v));
    EXPECT_EQ(v, " 1234-5678"); // the value is kept as written; only the line end goes
    EXPECT_TRUE(plat::FindUserValue(text, kKey, "More", v));
    EXPECT_EQ(v, "x");
    EXPECT_FALSE(plat::FindUserValue(text, kKey, "Missing", v));
    EXPECT_FALSE(plat::FindUserValue(text, "Nowhere", "Crypt", v));
    EXPECT_FALSE(plat::FindUserValue("Crypt=outside any section\n", kKey, "Crypt", v));
}

TEST(UserValues, SettingReplacesAddsToItsSectionOrAppendsASection)
{
    struct Case {
        std::string before;
        std::string after;
    };
    // A new name goes before the blank line that separates its section from the next, and the same
    // name in another section stays as it is. Where the last line has no line end, one is added
    // first so that the new text does not run into it.
    const Case cases[] = {
        {"", "[K]\nn=v\n"},
        {"[K]\nn=old\nm=1\n", "[K]\nn=v\nm=1\n"},
        {"[K]\nm=1\n\n[L]\nn=other\n", "[K]\nm=1\nn=v\n\n[L]\nn=other\n"},
        {"[L]\nx=1", "[L]\nx=1\n[K]\nn=v\n"},
        {"[K]\nm=1", "[K]\nm=1\nn=v\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        const std::string after = plat::SetUserValueText(c.before, "K", "n", "v");
        EXPECT_EQ(after, c.after);
        std::string v;
        EXPECT_TRUE(plat::FindUserValue(after, "K", "n", v));
        EXPECT_EQ(v, "v");
    }
}

TEST(UserValues, WritesThroughTheFileAndRefusesWhatItCannotHold)
{
    testsupport::TempDir dir;
    // The nested folders do not exist yet, so the first write has to create them.
    plat::SetUserConfigFolder(dir.Path() + "/deep/config");
    std::string v;
    EXPECT_FALSE(plat::ReadUserValue(kKey, "Crypt", v));
    ASSERT_TRUE(plat::WriteUserValue(kKey, "Crypt", "abcd-efgh-ijkl-mnop"));
    ASSERT_TRUE(plat::WriteUserValue("Another", "Crypt", "second"));
    ASSERT_TRUE(plat::ReadUserValue(kKey, "Crypt", v));
    EXPECT_EQ(v, "abcd-efgh-ijkl-mnop");
    EXPECT_EQ(testsupport::ReadText(dir.Path() + "/deep/config/registry.txt"),
              "[" + kKey + "]\nCrypt=abcd-efgh-ijkl-mnop\n[Another]\nCrypt=second\n");
    // A line break, a closing bracket in the section or an equals sign in the name would be read
    // back as structure, so such writes are refused.
    EXPECT_FALSE(plat::WriteUserValue(kKey, "Crypt", "two\nlines"));
    EXPECT_FALSE(plat::WriteUserValue("a]b", "Crypt", "x"));
    EXPECT_FALSE(plat::WriteUserValue(kKey, "a=b", "x"));
    EXPECT_FALSE(plat::WriteUserValue(kKey, "", "x"));
    // Refused writes must leave the stored value untouched.
    ASSERT_TRUE(plat::ReadUserValue(kKey, "Crypt", v));
    EXPECT_EQ(v, "abcd-efgh-ijkl-mnop");
    // The folder setting outlasts this test, so it must not go on pointing into the temporary
    // folder.
    plat::SetUserConfigFolder("");
}

} // namespace user_values_test
