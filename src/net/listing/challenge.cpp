/*
 * Turns a challenge into its printable keyed answer. ChallengeAnswer copies the challenge into a
 * buffer of its own, lets ChallengeScramble change that copy in place, then passes it to
 * ChallengeEncode, which writes the text through SixBitToChar. No state is kept between calls.
 */
#include "net/listing/challenge.h"

#include <cstring>
#include <utility>
#include <vector>

void ChallengeScramble(const std::uint8_t* key, std::int32_t keyLength, std::uint8_t* data, std::int32_t dataLength)
{
    static const std::uint8_t kZero = 0;
    if (!key || keyLength <= 0) {
        key = &kZero;
        keyLength = 1;
    }
    std::uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<std::uint8_t>(i);
    std::uint32_t j = 0;
    std::int32_t k = 0;
    for (int i = 0; i < 256; ++i) {
        // The mask keeps j inside the 256-entry table, and a key shorter than 256 bytes repeats
        // through k.
        j = (j + s[i] + key[k]) & 0xFF;
        k = (k + 1) % keyLength;
        std::swap(s[i], s[j]);
    }
    std::uint32_t i = 0;
    j = 0;
    for (std::int32_t n = 0; n < dataLength; ++n) {
        // The index takes data[n] before the XOR below changes it, so the stream depends on the
        // input and a second pass does not in general restore the data.
        i = (i + data[n] + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

char SixBitToChar(std::uint32_t value)
{
    if (value < 26)
        return static_cast<char>('A' + value);
    if (value < 52)
        return static_cast<char>('a' + (value - 26));
    if (value < 62)
        return static_cast<char>('0' + (value - 52));
    if (value == 62)
        return '+';
    if (value == 63)
        return '/';
    return 0;
}

void ChallengeEncode(const std::uint8_t* data, std::int32_t length, char* out)
{
    std::int32_t o = 0;
    for (std::int32_t n = 0; n < length; n += 3) {
        const std::uint32_t b0 = data[n];
        const std::uint32_t b1 = n + 1 < length ? data[n + 1] : 0;
        const std::uint32_t b2 = n + 2 < length ? data[n + 2] : 0;
        // The single byte 0xFF gives the values 63, 48, 0, 0, written as "/wAA".
        out[o++] = SixBitToChar(b0 >> 2);
        out[o++] = SixBitToChar(((b0 & 3) << 4) | (b1 >> 4));
        out[o++] = SixBitToChar(((b1 & 15) << 2) | (b2 >> 6));
        out[o++] = SixBitToChar(b2 & 63);
    }
    out[o] = 0;
}

void ChallengeAnswer(const char* key, std::int32_t keyLength, const char* challenge, std::int32_t challengeLength,
                     char* out)
{
    // A negative length must become 0 before the cast, which would turn it into a huge size.
    if (challengeLength < 0)
        challengeLength = 0;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(challengeLength));
    if (challengeLength > 0)
        std::memcpy(bytes.data(), challenge, bytes.size());
    ChallengeScramble(reinterpret_cast<const std::uint8_t*>(key), keyLength, bytes.data(), challengeLength);
    ChallengeEncode(bytes.data(), challengeLength, out);
}
