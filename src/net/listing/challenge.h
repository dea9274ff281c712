#pragma once
// The keyed answer to a master's or a client's challenge: the challenge is scrambled with the
// game's secret key and written in the 64-character alphabet.
#include <cstdint>

// Scrambles data in place with the key (a stream cipher whose index advances by each data byte
// plus one). An empty key counts as one zero byte.
void ChallengeScramble(const std::uint8_t* key, std::int32_t keyLength, std::uint8_t* data, std::int32_t dataLength);
// Every 3 bytes (the last group padded with zeros) become 4 characters of A-Z, a-z, 0-9, '+',
// '/', without '=' padding; the text ends with a NUL. out needs (length + 2) / 3 * 4 + 1 bytes.
void ChallengeEncode(const std::uint8_t* data, std::int32_t length, char* out);
// One 6-bit value as its character; 0 for values above 63.
char SixBitToChar(std::uint32_t value);
// Scramble then encode: the answer a "\validate\" key carries. out as for ChallengeEncode.
void ChallengeAnswer(const char* key, std::int32_t keyLength, const char* challenge, std::int32_t challengeLength,
                     char* out);
