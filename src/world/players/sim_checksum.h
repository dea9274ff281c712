#pragma once
// The checksum of the simulation state: what two runs of the same game and orders must hold alike
// after each cycle, on one machine or several. It reads only state the simulation owns -- never a
// pointer, a clock value or drawing state -- so the runs give the same trail, drawn or not. Only
// the trails take it (the runner, the test hooks, the benchmarks): a game a person plays, alone or
// over the network, never computes it; the machines of a network game compare the shared random
// table's sync value.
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
struct THeapItem;

// A 64-bit hash over wide words, fed as a stream of bytes: the stream is cut into little-endian
// 64-bit words, and the words step four independent lanes in turn (xor a word, multiply, fold the
// high bits down), so the work runs about a word per cycle instead of a byte. Every step is a
// bijection of its lane, so a stream that differs in one word always leaves a lane different; the
// lanes and the length are folded together at the end, the last lanes' turn filled with zero
// words. Not a cryptographic hash: it only has to tell two machines' states apart.
// The word being filled is kept in a register, never in a buffer of bytes: a word put together
// from a few narrow stores and read back whole waits for the stores to drain, and the checksum
// takes tens of thousands of small values a cycle.
class TSimHash {
public:
    void Bytes(std::span<const std::uint8_t> bytes);
    template <typename T>
    void Value(T value)
    {
        static_assert(sizeof(T) <= 8);
        Append(ToBits(value), sizeof(T));
    }
    std::uint64_t Result() const;

    static constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    // One step of a lane: xor the word, multiply, fold the high bits down (a bijection of the lane).
    // The checksum's record digests step their lanes the same way.
    static std::uint64_t Mix(std::uint64_t lane, std::uint64_t word)
    {
        lane = (lane ^ word) * kMultiplier;
        return lane ^ (lane >> 29);
    }

private:
    void Step(std::uint64_t word)
    {
        m_Lanes[m_Lane] = Mix(m_Lanes[m_Lane], word);
        m_Lane = (m_Lane + 1) & 3;
    }
    // The low n (1 to 8) bytes of bits, the bits above them zero.
    void Append(std::uint64_t bits, unsigned n)
    {
        const unsigned shift = 8 * m_WordFill;
        m_Word |= bits << shift;
        m_Length += n;
        m_WordFill += n;
        if (m_WordFill >= 8) {
            Step(m_Word);
            m_WordFill -= 8;
            // What did not fit starts the next word (only when the word had bytes before: shift > 0).
            m_Word = m_WordFill != 0 ? bits >> (64 - shift) : 0;
        }
    }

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
    std::uint64_t m_Word = 0;   // the bytes of the word being filled, the first lowest
    unsigned m_WordFill = 0;    // how many (0 to 7)
    unsigned m_Lane = 0;        // the lane the word steps
    std::uint64_t m_Length = 0; // bytes taken
};

// The checksum of everything the simulation owns now, every part hashed afresh.
std::uint64_t SimulationChecksum();
// The same value, kept up between calls: the large map layers are rehashed only in the rows their
// writers marked since the last call, a group's slots, path and queue only when marked, and a
// group's whole digest taken again while its values leave the lanes as they were. What a trail
// takes every cycle; a missed writer shows as a difference from SimulationChecksum.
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
// The digest each queued command record adds to the checksum: its stored values (the fields
// WriteHeapItem writes) read where they lie. Several records' are taken side by side, and each
// must come out as it would alone. As many digests as both spans hold.
void HeapItemDigests(std::span<const THeapItem* const> items, std::span<std::uint64_t> digests);
// Command records' digests back to back, as the bytes of the words Value would take one by one.
void HashHeapItems(TSimHash& h, std::span<const THeapItem* const> items);
// Whether several records' digests, and a long run of TSimHash::Bytes, may be taken in vectors
// where the processor multiplies 64-bit lanes in them (at the start: yes). The values are the same
// either way; tests turn it off to take them as a processor without it does. Returns whether the
// vectors are used.
bool AllowWideDigests(bool allow);
// One line of a checksum trail: "<g_FrameCounter> <16 hex digits>\n".
void FormatChecksumLine(char (&line)[40], std::uint32_t frame, std::uint64_t checksum);
