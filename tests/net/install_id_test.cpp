/*
 * Checks that an install identifier is made once, stored with dashes among the user values and
 * given back without them, and that a stored value of another shape is replaced. The fixture keeps
 * the user values in a temporary folder. The seed test uses no storage: it computes the expected
 * text itself.
 */
#include "net/listing/install_id.h"

#include <gtest/gtest.h>

#include "platform/user_values.h"
#include "test_support.h"

namespace install_id_test {

namespace {

class InstallId : public ::testing::Test {
protected:
    void SetUp() override { plat::SetUserConfigFolder(dir.Path() + "/config"); }
    void TearDown() override { plat::SetUserConfigFolder(""); }
    testsupport::TempDir dir;
};

bool IsIdCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

TEST_F(InstallId, IsMadeOnceKeptAmongTheUserValuesAndReadBack)
{
    const std::string id = MakeInstallId();
    ASSERT_EQ(id.size(), 16u);
    for (char c : id)
        EXPECT_TRUE(IsIdCharacter(c)) << c;
    std::string stored;
    ASSERT_TRUE(plat::ReadUserValue(kInstallIdKey, kInstallIdName, stored));
    EXPECT_EQ(stored.size(), 19u);
    // The stored form has dashes at 4, 9 and 14; cutting them out of its 19 characters leaves the
    // 16 that are returned.
    EXPECT_EQ(stored.substr(0, 4) + stored.substr(5, 4) + stored.substr(10, 4) + stored.substr(15), id);
    EXPECT_EQ(MakeInstallId(), id);
}

TEST_F(InstallId, AValueOfAnotherShapeIsMadeAgain)
{
    // One too short, one of 19 characters without dashes, and one with its dashes in place but 20
    // characters long.
    for (const char* bad : {"short", "abcdefghijklmnopqrs", "abcd-efgh-ijkl-mnopq"}) {
        SCOPED_TRACE(bad);
        ASSERT_TRUE(plat::WriteUserValue(kInstallIdKey, kInstallIdName, bad));
        const std::string id = MakeInstallId();
        EXPECT_EQ(id.size(), 16u);
        std::string stored;
        ASSERT_TRUE(plat::ReadUserValue(kInstallIdKey, kInstallIdName, stored));
        EXPECT_NE(stored, bad);
    }
}

TEST(InstallIdSeed, FollowsTheMinimalStandardGenerator)
{
    const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (std::uint32_t seed : {1u, 12345u, 0x7FFFFFFEu}) {
        std::string expected;
        std::uint64_t s = seed;
        for (int i = 0; i < 19; ++i) {
            if (i == 4 || i == 9 || i == 14) {
                expected += '-';
                continue;
            }
            // The product can outgrow 32 bits, hence the 64-bit state. Seed 1 gives 16807, and
            // 16807 % 62 is 5, so its text begins with '5'; a dash takes no step of the generator.
            s = s * 16807 % 2147483647;
            expected += alphabet[s % 62];
        }
        EXPECT_EQ(InstallIdFromSeed(seed), expected);
    }
    // The generator's fixed points would give one character over and over.
    EXPECT_EQ(InstallIdFromSeed(0), InstallIdFromSeed(1));
    EXPECT_EQ(InstallIdFromSeed(0x7FFFFFFF), InstallIdFromSeed(1));
}

} // namespace install_id_test
