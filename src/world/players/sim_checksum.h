#pragma once
// The checksum of the simulation state: what every machine of a network game must hold alike
// after each cycle. It reads only state the simulation owns -- never a pointer, a clock value or
// drawing state -- so two runs of the same game and orders give the same trail, drawn or not.
//
// Whoever adds simulation state adds it here in the same change.
//
// Threads: main thread, between cycles.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class THouse;
class TUnit;

// A 64-bit hash over wide words, fed as a stream of bytes: values are appended little-endian into
// a 32-byte block, and each full block steps four independent lanes (xor a word, multiply, fold the
// high bits down), so the work runs about a word per cycle instead of a byte. Every step is a
// bijection of its lane, so a stream that differs in one word always leaves a lane different; the
// lanes and the length are folded together at the end. Not a cryptographic hash: it only has to
// tell two machines' states apart.
class TSimHash {
public:
    void Bytes(std::span<const std::uint8_t> bytes);
    template <typename T>
    void Value(T value)
    {
        static_assert(sizeof(T) <= 8);
        const std::uint64_t bits = ToBits(value);
        if (m_Fill + sizeof(T) > kBlock) {
            std::uint8_t b[sizeof(T)];
            for (std::size_t i = 0; i < sizeof(T); ++i)
                b[i] = static_cast<std::uint8_t>(bits >> (8 * i));
            Bytes(b);
            return;
        }
        // Little-endian machines only (sim_checksum.cpp holds them to it): the value's low bytes
        // are its stream.
        __builtin_memcpy(m_Buffer + m_Fill, &bits, sizeof(T));
        m_Fill += sizeof(T);
        m_Length += sizeof(T);
        if (m_Fill == kBlock) {
            Block(m_Buffer);
            m_Fill = 0;
        }
    }
    std::uint64_t Result() const;

private:
    static constexpr std::size_t kBlock = 32;
    void Block(const std::uint8_t* block);

    template <typename T>
    static std::uint64_t ToBits(T value)
    {
        if constexpr (sizeof(T) == 8) {
            std::uint64_t u = 0;
            __builtin_memcpy(&u, &value, 8);
            return u;
        } else if constexpr (sizeof(T) == 4) {
            std::uint32_t u = 0;
            __builtin_memcpy(&u, &value, 4);
            return u;
        } else if constexpr (sizeof(T) == 2) {
            std::uint16_t u = 0;
            __builtin_memcpy(&u, &value, 2);
            return u;
        } else {
            std::uint8_t u = 0;
            __builtin_memcpy(&u, &value, 1);
            return u;
        }
    }
    std::uint64_t m_Lanes[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                                0x082EFA98EC4E6C89ull};
    std::uint8_t m_Buffer[kBlock] = {};
    std::size_t m_Fill = 0;
    std::uint64_t m_Length = 0;
};

// The checksum of everything the simulation owns now, every part hashed afresh.
std::uint64_t SimulationChecksum();
// The same value, kept up between calls: the large map layers are rehashed only in the rows their
// writers marked since the last call, a group's slots and path only when marked. What a network game and a trail take every cycle; a missed
// writer shows as a difference from SimulationChecksum.
std::uint64_t CycleChecksum();
// The work storage CycleChecksum keeps between calls (digests of map rows, the units listed in
// each row, the order units were found in, the statistics rings' digests) forgotten and freed: the
// next call reads everything afresh. Not simulation state: never saved, and a game's end lets go
// of it. Main thread, as the checksum.
void ForgetKeptChecksum();
// What that storage holds, one line, for the lifetimes' listing.
void ListKeptChecksum(std::vector<std::string>& lines);
// The digest each unit adds to the checksum, in the units' order: several units' are taken side
// by side, and each must come out as it would alone. As many digests as both spans hold.
void UnitDigests(std::span<const TUnit* const> units, std::span<std::uint64_t> digests);
// The same of buildings, in the array's order.
void HouseDigests(std::span<const THouse> houses, std::span<std::uint64_t> digests);
// Whether several records' digests may be taken in vectors where the processor multiplies 64-bit
// lanes in them (at the start: yes). The digests are the same either way; tests turn it off to
// take them as a processor without it does. Returns whether the vectors are used.
bool AllowWideDigests(bool allow);
// One line of a checksum trail: "<g_FrameCounter> <16 hex digits>\n".
void FormatChecksumLine(char (&line)[40], std::uint32_t frame, std::uint64_t checksum);
