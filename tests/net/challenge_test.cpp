/*
 * Checks the scrambling and text encoding of a challenge against a second, plain implementation of
 * the same rules. Random keys and data go through both and must agree byte for byte. A few fixed
 * cases then pin what random input would not point out: output lengths, short final groups, the
 * zero-length key and the combined answer.
 */
#include "net/listing/challenge.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace challenge_test {

namespace {

// The scramble written out as plainly as its rule reads.
std::vector<std::uint8_t> ReferenceScramble(const std::string& key, std::vector<std::uint8_t> data)
{
    // The key must not be empty, since k wraps modulo its size. Its bytes are taken as unsigned,
    // because a negative one could make j a negative index.
    int s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = i;
    int j = 0;
    for (int i = 0, k = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[static_cast<std::size_t>(k)])) % 256;
        k = (k + 1) % static_cast<int>(key.size());
        std::swap(s[i], s[j]);
    }
    int i = 0;
    j = 0;
    for (auto& d : data) {
        // The step depends on the data: i moves on by the input byte plus one, read before the XOR
        // below overwrites it. A second pass over the result would step by other bytes, so it does
        // not in general restore the input.
        i = (i + d + 1) % 256;
        j = (j + s[i]) % 256;
        std::swap(s[i], s[j]);
        d = static_cast<std::uint8_t>(d ^ s[(s[i] + s[j]) % 256]);
    }
    return data;
}

std::string ReferenceEncode(const std::vector<std::uint8_t>& data)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t n = 0; n < data.size(); n += 3) {
        const unsigned b0 = data[n];
        const unsigned b1 = n + 1 < data.size() ? data[n + 1] : 0;
        const unsigned b2 = n + 2 < data.size() ? data[n + 2] : 0;
        // Missing bytes of the last group count as zero. 'M' alone gives 0x4D0000, whose six-bit
        // pieces are 19, 16, 0, 0, hence "TQAA".
        const unsigned v = (b0 << 16) | (b1 << 8) | b2;
        for (int shift : {18, 12, 6, 0})
            out += alphabet[(v >> shift) & 63];
    }
    return out;
}

std::string Encode(const std::vector<std::uint8_t>& data)
{
    // Room for four characters per started group and the terminator: 7 bytes need 13. The fill is
    // not zero, so the returned string ends only where ChallengeEncode itself writes a terminator.
    std::vector<char> out((data.size() + 2) / 3 * 4 + 1, 'x');
    ChallengeEncode(data.data(), static_cast<std::int32_t>(data.size()), out.data());
    return out.data();
}

} // namespace

TEST(Challenge, ScrambleMatchesTheRuleForManyKeysAndChallenges)
{
    // The fixed seed makes a failing round repeatable. Keys run from 1 to 40 bytes of any value,
    // data from 0 to 129.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::string key(1 + rng() % 40, ' ');
        for (char& c : key)
            c = static_cast<char>(rng());
        std::vector<std::uint8_t> data(rng() % 130);
        for (auto& d : data)
            d = static_cast<std::uint8_t>(rng());
        // The scramble works in place, so the reference needs the untouched original.
        std::vector<std::uint8_t> mine = data;
        ChallengeScramble(reinterpret_cast<const std::uint8_t*>(key.data()), static_cast<std::int32_t>(key.size()),
                          mine.data(), static_cast<std::int32_t>(mine.size()));
        ASSERT_EQ(mine, ReferenceScramble(key, data)) << "round " << round;
        ASSERT_EQ(Encode(mine), ReferenceEncode(mine)) << "round " << round;
    }
}

TEST(Challenge, EncodedLengthIsFourCharactersPerStartedGroupOfThree)
{
    struct Case {
        std::size_t bytes;
        std::size_t chars;
    };
    for (const Case c : {Case{0, 0}, Case{1, 4}, Case{3, 4}, Case{6, 8}, Case{7, 12}, Case{128, 172}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Encode(std::vector<std::uint8_t>(c.bytes, 0xA5)).size(), c.chars);
    }
    EXPECT_EQ(Encode({'M', 'a', 'n'}), "TWFu");
    EXPECT_EQ(Encode({'M'}), "TQAA"); // zeros, never '=' padding
    EXPECT_EQ(SixBitToChar(0), 'A');
    EXPECT_EQ(SixBitToChar(62), '+');
    EXPECT_EQ(SixBitToChar(63), '/');
    EXPECT_EQ(SixBitToChar(64), 0);
}

TEST(Challenge, AnEmptyKeyScramblesAsOneZeroByte)
{
    const std::vector<std::uint8_t> data{'a', 'b', 'c', 'd', 'e', 'f'};
    std::vector<std::uint8_t> empty = data;
    ChallengeScramble(reinterpret_cast<const std::uint8_t*>(""), 0, empty.data(), 6);
    // The reference cannot take an empty key, so a key of one zero byte states the expected rule.
    // The count constructor is needed because a "\0" literal would build an empty string.
    EXPECT_EQ(empty, ReferenceScramble(std::string(1, '\0'), data));
}

TEST(Challenge, AnswerOfTheDefaultKeyToASixCharacterChallengeIsEightCharacters)
{
    // Six bytes make two groups, so eight characters and the terminator fit.
    char out[16];
    ChallengeAnswer("Wq3vNd", 6, "ABCDEF", 6, out);
    const std::vector<std::uint8_t> expected = ReferenceScramble("Wq3vNd", {'A', 'B', 'C', 'D', 'E', 'F'});
    EXPECT_EQ(std::string(out), ReferenceEncode(expected));
    EXPECT_EQ(std::string(out).size(), 8u);
}

} // namespace challenge_test
