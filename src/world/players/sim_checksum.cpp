#include "world/players/sim_checksum.h"
#include "world/units/house_types.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#include <immintrin.h>
// Records' words four lanes to a vector where the processor multiplies 64-bit lanes (AVX-512),
// chosen at run time.
#define KORVELA_WIDE_DIGESTS 1
#else
#define KORVELA_WIDE_DIGESTS 0
#endif

#include "core/app_state.h"
#include "core/random_table.h"
#include "core/settings.h"
#include "devices/mouse.h"
#include "world/combat/explosions.h"
#include "world/combat/shots.h"
#include "world/combat/target_grid.h"
#include "world/combat/timed_effects.h"
#include "world/combat/timed_signs.h"
#include "world/combat/tower.h"
#include "world/combat/unit_orders.h"
#include "world/combat/workers.h"
#include "world/map/layer_marks.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/ship_grid.h"
#include "world/map/trenches.h"
#include "world/map/water.h"
#include "world/movement/group.h"
#include "world/movement/movement_state.h"
#include "world/movement/passability.h"
#include "world/movement/path_cache.h"
#include "world/movement/path_search.h"
#include "world/players/command.h"
#include "world/players/economy.h"
#include "world/players/game_cycle.h"
#include "world/players/market.h"
#include "world/players/press_points.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_behaviour.h"
#include "world/units/record_spans.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/upgrades.h"

static_assert(std::endian::native == std::endian::little, "the checksum reads layers as little-endian bytes");

namespace {

// Whether the checksum hashes everything afresh or takes what it kept from the last cycle where
// nothing changed.
enum class TPass : std::uint8_t { Full, Kept };

// The last 1 to 7 bytes of a run as a little-endian word, the bytes above them zero: two loads
// that may overlap (an overlapped byte is the same byte twice), never a word put together from
// narrow stores and read back whole, which waits for the stores to drain.
std::uint64_t ShortWord(const std::uint8_t* p, std::size_t n)
{
    if (n >= 4) {
        std::uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);
        return low | (std::uint64_t{high} << (8 * (n - 4)));
    }
    if (n >= 2) {
        std::uint16_t low, high;
        std::memcpy(&low, p, 2);
        std::memcpy(&high, p + n - 2, 2);
        return low | (std::uint64_t{high} << (8 * (n - 2)));
    }
    return n == 1 ? p[0] : 0;
}

// A record's digest from its live memory: four lanes stepped by whole words in turn, a multiply and
// a shift a word (each step a bijection of its lane, so a word that differs leaves its lane
// different). What a checksum of thousands of records a cycle can afford; the records are read
// where they lie, never copied into an image first.
struct TFourLanes {
    std::uint64_t a = 0x243F6A8885A308D3ull;
    std::uint64_t b = 0x13198A2E03707344ull;
    std::uint64_t c = 0xA4093822299F31D0ull;
    std::uint64_t d = 0x082EFA98EC4E6C89ull;
    void Four(std::uint64_t w0, std::uint64_t w1, std::uint64_t w2, std::uint64_t w3)
    {
        a = TSimHash::Mix(a, w0);
        b = TSimHash::Mix(b, w1);
        c = TSimHash::Mix(c, w2);
        d = TSimHash::Mix(d, w3);
    }
    // Bytes as little-endian words, four at a time, the last ones padded with zeros: whoever
    // hashes a run of bytes hashes its length too.
    void Bytes(const std::uint8_t* bytes, std::size_t n)
    {
        std::uint64_t w[4];
        for (; n >= sizeof w; bytes += sizeof w, n -= sizeof w) {
            std::memcpy(w, bytes, sizeof w);
            Four(w[0], w[1], w[2], w[3]);
        }
        if (n != 0) {
            std::fill(std::begin(w), std::end(w), std::uint64_t{0});
            std::size_t i = 0;
            for (; n >= 8; ++i, bytes += 8, n -= 8)
                std::memcpy(&w[i], bytes, 8);
            if (n != 0)
                w[i] = ShortWord(bytes, n);
            Four(w[0], w[1], w[2], w[3]);
        }
    }
    static constexpr std::uint64_t kResultSeed = 0x5851F42D4C957F2Dull;
    static constexpr std::uint64_t kResultMultiplier = 0xFF51AFD7ED558CCDull;
    std::uint64_t Result() const
    {
        std::uint64_t h = kResultSeed;
        for (std::uint64_t lane : {a, b, c, d})
            h = TSimHash::Mix(h, lane);
        h ^= h >> 33;
        h *= kResultMultiplier;
        return h ^ (h >> 33);
    }
};

// Which words of a live record hold stored values, and which of their bits: the stored fields
// only, so the pointers, the compiler's padding and whatever a record keeps in its tail stay out.
struct TRecordWords {
    std::vector<std::uint16_t> index; // a multiple of four entries; the fill masks nothing in
    std::vector<std::uint64_t> mask;
    // For each four: where 32 bytes of the record hold its words in their order (a word the fill
    // masks out may be any), or -1 where they lie apart.
    std::vector<std::int32_t> run;
};

template <typename Keep>
TRecordWords MakeRecordWords(const TRecordValueSpans& spans, std::size_t recordBytes, Keep keep)
{
    std::vector<std::uint64_t> masks((recordBytes + 7) / 8, 0);
    for (const TRecordValueSpan& span : spans)
        if (keep(span))
            for (std::size_t i = span.at; i < std::size_t{span.at} + span.size; ++i)
                masks[i / 8] |= std::uint64_t{0xFF} << (8 * (i % 8));
    TRecordWords words;
    for (std::size_t i = 0; i < masks.size(); ++i)
        if (masks[i] != 0) {
            words.index.push_back(static_cast<std::uint16_t>(i));
            words.mask.push_back(masks[i]);
        }
    while (words.index.size() % 4 != 0) {
        words.index.push_back(0);
        words.mask.push_back(0);
    }
    for (std::size_t k = 0; k < words.index.size(); k += 4) {
        std::int64_t base = -1;
        bool together = true;
        for (std::size_t j = 0; j < 4; ++j) {
            if (words.mask[k + j] == 0)
                continue;
            const std::int64_t at = std::int64_t{words.index[k + j]} - static_cast<std::int64_t>(j);
            together = together && (base < 0 || base == at) && at >= 0;
            base = at;
        }
        together = together && base >= 0 && static_cast<std::size_t>(base + 4) * 8 <= recordBytes;
        words.run.push_back(together ? static_cast<std::int32_t>(base * 8) : -1);
    }
    return words;
}

#if KORVELA_WIDE_DIGESTS
#define KORVELA_WIDE_TARGET __attribute__((target("avx512f,avx512dq,avx512vl,avx512bw")))

// One step of a record's four lanes, held in one vector: the scalar step, lane by lane.
KORVELA_WIDE_TARGET inline __m256i MixWide(__m256i lanes, __m256i words)
{
    const __m256i x = _mm256_mullo_epi64(_mm256_xor_si256(lanes, words), _mm256_set1_epi64x(static_cast<long long>(TSimHash::kMultiplier)));
    return _mm256_xor_si256(x, _mm256_srli_epi64(x, 29));
}

// Four words, the first in the lowest lane.
KORVELA_WIDE_TARGET inline __m256i WordsWide(std::uint64_t w0, std::uint64_t w1, std::uint64_t w2, std::uint64_t w3)
{
    return _mm256_set_epi64x(static_cast<long long>(w3), static_cast<long long>(w2), static_cast<long long>(w1),
                             static_cast<long long>(w0));
}

KORVELA_WIDE_TARGET inline __m256i LanesWide(const TFourLanes& lanes)
{
    return _mm256_set_epi64x(static_cast<long long>(lanes.d), static_cast<long long>(lanes.c), static_cast<long long>(lanes.b),
                             static_cast<long long>(lanes.a));
}

// N records' words, each record's four lanes in one vector: the vectors' chains of multiplies
// overlap, and they leave the integer units to the rest.
template <std::size_t N>
KORVELA_WIDE_TARGET inline void StepRecordWordsWide(__m256i* v, const std::uint8_t* const* records, const TRecordWords& words)
{
    const std::uint16_t* index = words.index.data();
    const std::uint64_t* mask = words.mask.data();
    for (std::size_t k = 0; k < words.index.size(); k += 4) {
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + k));
        const std::int32_t run = words.run[k / 4];
        const std::size_t at0 = 8 * std::size_t{index[k]}, at1 = 8 * std::size_t{index[k + 1]};
        const std::size_t at2 = 8 * std::size_t{index[k + 2]}, at3 = 8 * std::size_t{index[k + 3]};
        // Words that lie apart are put together from four loads: the processor's gather takes
        // longer than they do.
        const auto word = [](const std::uint8_t* p) {
            long long w;
            std::memcpy(&w, p, sizeof w);
            return w;
        };
        for (std::size_t r = 0; r < N; ++r) {
            const __m256i w = run >= 0 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(records[r] + run))
                                       : _mm256_set_epi64x(word(records[r] + at3), word(records[r] + at2),
                                                           word(records[r] + at1), word(records[r] + at0));
            v[r] = MixWide(v[r], _mm256_and_si256(w, m));
        }
    }
}

template <std::size_t N>
KORVELA_WIDE_TARGET void RecordWordsWide(TFourLanes* lanes, const std::uint8_t* const* records, const TRecordWords& words)
{
    __m256i v[N];
    for (std::size_t r = 0; r < N; ++r)
        v[r] = LanesWide(lanes[r]);
    StepRecordWordsWide<N>(v, records, words);
    for (std::size_t r = 0; r < N; ++r) {
        alignas(32) std::uint64_t out[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(out), v[r]);
        lanes[r].a = out[0];
        lanes[r].b = out[1];
        lanes[r].c = out[2];
        lanes[r].d = out[3];
    }
}

bool ProcessorMultipliesWide()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
}
bool g_WideDigests = ProcessorMultipliesWide(); // main thread only, as the checksum
#endif

// N records' words, each record's into its own lanes: a record's digest is what it is alone. One
// record alone waits on its chains in a vector as much as in the integer units, and stays there.
template <std::size_t N>
void RecordWordsSide(TFourLanes* lanes, const std::uint8_t* const* records, const TRecordWords& words)
{
#if KORVELA_WIDE_DIGESTS
    if (N > 1 && g_WideDigests) {
        RecordWordsWide<N>(lanes, records, words);
        return;
    }
#endif
    const std::uint16_t* index = words.index.data();
    const std::uint64_t* mask = words.mask.data();
    const auto word = [](const std::uint8_t* record, std::uint16_t at, std::uint64_t m) {
        std::uint64_t w;
        std::memcpy(&w, record + 8 * std::size_t{at}, sizeof w);
        return w & m;
    };
    for (std::size_t r = 0; r < N; ++r)
        for (std::size_t k = 0; k < words.index.size(); k += 4)
            lanes[r].Four(word(records[r], index[k], mask[k]), word(records[r], index[k + 1], mask[k + 1]),
                          word(records[r], index[k + 2], mask[k + 2]), word(records[r], index[k + 3], mask[k + 3]));
}

// The unit's stored values but the drawing's (the screen rectangle and on-screen flag) and the ship
// parts a ship holds (three arrays of 8 flags: they follow which pictures the loader has finished
// on this machine).
const TRecordWords& UnitWords()
{
    static const TRecordWords words = MakeRecordWords(UnitRecordValueSpans(), sizeof(TUnitRecord), [](const TRecordValueSpan& s) {
        constexpr std::size_t kDrawFirst = 8, kDrawEnd = 25, kShipPartsFirst = 289, kShipPartsEnd = 313;
        return !(s.imageAt >= kDrawFirst && s.imageAt < kDrawEnd) && !(s.imageAt >= kShipPartsFirst && s.imageAt < kShipPartsEnd);
    });
    return words;
}

// An array of values as Value takes them one at a time: on a little-endian machine, their bytes as
// they lie, which Bytes takes in one go.
template <typename T, std::size_t N>
void Values(TSimHash& h, const T (&values)[N])
{
    static_assert(std::is_arithmetic_v<T> && sizeof(T) <= 8);
    h.Bytes({reinterpret_cast<const std::uint8_t*>(values), sizeof values});
}

std::uint64_t Pair(std::uint32_t high, std::uint32_t low)
{
    return (std::uint64_t{high} << 32) | low;
}

// Units' digests, each as it would be alone: its values, the owner and index of each unit or
// building its links name, its path and its towers' turning, targets and reload (their firing
// flags follow the view). The records of N units are read side by side; the paths and towers,
// of a length each unit has its own, one unit after another.
template <std::size_t N>
void UnitDigestsSide(const TUnit* const* units, std::uint64_t* digests)
{
    TFourLanes lanes[N];
    const std::uint8_t* records[N];
    for (std::size_t r = 0; r < N; ++r)
        records[r] = reinterpret_cast<const std::uint8_t*>(static_cast<const TUnitRecord*>(units[r]));
    RecordWordsSide<N>(lanes, records, UnitWords());
    for (std::size_t r = 0; r < N; ++r) {
        const TUnit& u = *units[r];
        lanes[r].Four(Pair(UnitLinkSlot(u.AttackUnit), HouseLinkSlot(u.House)),
                      Pair(HouseLinkSlot(u.HouseAttack), UnitLinkSlot(u.m_MyFutureTransporter)),
                      Pair(UnitLinkSlot(u.m_MyTransporter), UnitLinkSlot(u.m_pContactUnit)),
                      Pair(UnitLinkSlot(u.GunTarget), u.Path != nullptr ? 1u : 0u));
    }
    for (std::size_t r = 0; r < N; ++r) {
        const TUnit& u = *units[r];
        if (u.Path != nullptr)
            lanes[r].Bytes(u.Path, u.PathLength);
        for (std::uint8_t i = 0; u.Towers != nullptr && i < u.TowerCount; ++i) {
            const CTower& t = u.Towers[i];
            lanes[r].Four(Pair(std::bit_cast<std::uint32_t>(t.m_Angle), std::bit_cast<std::uint32_t>(t.m_WantedAngle)),
                          Pair(t.m_TargetPlayer, static_cast<std::uint16_t>(t.m_TargetIndex)),
                          Pair(t.PlayerHouseAttack, static_cast<std::uint16_t>(t.m_TargetHouseIndex)),
                          Pair(t.m_Reload, std::bit_cast<std::uint32_t>(t.m_Value)));
        }
    }
    for (std::size_t r = 0; r < N; ++r)
        digests[r] = lanes[r].Result();
}

// How many records' digests are taken side by side.
constexpr std::size_t kRecordsSide = 4;

#if KORVELA_WIDE_DIGESTS
// TFourLanes::Result of four records whose lanes are held a record to a vector (v[0] to v[3]), the
// records side by side: once turned, each vector holds one lane of the four records.
KORVELA_WIDE_TARGET inline void ResultsWide(const __m256i* v, std::uint64_t* digests)
{
    static_assert(kRecordsSide == 4);
    const __m256i ab01 = _mm256_unpacklo_epi64(v[0], v[1]), cd01 = _mm256_unpackhi_epi64(v[0], v[1]);
    const __m256i ab23 = _mm256_unpacklo_epi64(v[2], v[3]), cd23 = _mm256_unpackhi_epi64(v[2], v[3]);
    const __m256i a = _mm256_permute2x128_si256(ab01, ab23, 0x20), c = _mm256_permute2x128_si256(ab01, ab23, 0x31);
    const __m256i b = _mm256_permute2x128_si256(cd01, cd23, 0x20), d = _mm256_permute2x128_si256(cd01, cd23, 0x31);
    __m256i h = _mm256_set1_epi64x(static_cast<long long>(TFourLanes::kResultSeed));
    h = MixWide(MixWide(MixWide(MixWide(h, a), b), c), d);
    h = _mm256_xor_si256(h, _mm256_srli_epi64(h, 33));
    h = _mm256_mullo_epi64(h, _mm256_set1_epi64x(static_cast<long long>(TFourLanes::kResultMultiplier)));
    h = _mm256_xor_si256(h, _mm256_srli_epi64(h, 33));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(digests), h);
}

// N records' digests (N a multiple of four), each record's lanes in one vector from the first word
// to the last: its record words, then the four words of `last` where given, and each four folded
// side by side at the end. Eight records' chains of multiplies keep the vector units busier than
// four's, which mostly wait on them.
template <std::size_t N>
KORVELA_WIDE_TARGET void RecordDigestsWide(const std::uint8_t* const (&records)[N], const TRecordWords& words,
                                           const std::uint64_t (*last)[4], std::uint64_t* digests)
{
    static_assert(N % kRecordsSide == 0);
    __m256i v[N];
    for (std::size_t r = 0; r < N; ++r)
        v[r] = LanesWide(TFourLanes{});
    StepRecordWordsWide<N>(v, records, words);
    if (last != nullptr)
        for (std::size_t r = 0; r < N; ++r)
            v[r] = MixWide(v[r], WordsWide(last[r][0], last[r][1], last[r][2], last[r][3]));
    for (std::size_t r = 0; r < N; r += kRecordsSide)
        ResultsWide(v + r, digests + r);
}

// Four units' digests as UnitDigestsSide makes them, each unit's lanes held in one vector from the
// first word to the last, and the four lanes of the four units folded side by side at the end.
KORVELA_WIDE_TARGET void UnitDigestsWide(const TUnit* const* units, std::uint64_t* digests)
{
    constexpr std::size_t N = kRecordsSide;
    __m256i v[N];
    const std::uint8_t* records[N];
    for (std::size_t r = 0; r < N; ++r) {
        v[r] = LanesWide(TFourLanes{});
        records[r] = reinterpret_cast<const std::uint8_t*>(static_cast<const TUnitRecord*>(units[r]));
    }
    StepRecordWordsWide<N>(v, records, UnitWords());
    for (std::size_t r = 0; r < N; ++r) {
        const TUnit& u = *units[r];
        v[r] = MixWide(v[r], WordsWide(Pair(UnitLinkSlot(u.AttackUnit), HouseLinkSlot(u.House)),
                                   Pair(HouseLinkSlot(u.HouseAttack), UnitLinkSlot(u.m_MyFutureTransporter)),
                                   Pair(UnitLinkSlot(u.m_MyTransporter), UnitLinkSlot(u.m_pContactUnit)),
                                   Pair(UnitLinkSlot(u.GunTarget), u.Path != nullptr ? 1u : 0u)));
    }
    for (std::size_t r = 0; r < N; ++r) {
        const TUnit& u = *units[r];
        if (u.Path != nullptr) {
            // The last block's bytes past the path are loaded as zeros (and never read).
            const std::uint8_t* p = u.Path;
            std::size_t n = u.PathLength;
            for (; n >= 32; p += 32, n -= 32)
                v[r] = MixWide(v[r], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
            if (n != 0)
                v[r] = MixWide(v[r], _mm256_maskz_loadu_epi8(static_cast<__mmask32>((1u << n) - 1), p));
        }
        for (std::uint8_t i = 0; u.Towers != nullptr && i < u.TowerCount; ++i) {
            const CTower& t = u.Towers[i];
            v[r] = MixWide(v[r], WordsWide(Pair(std::bit_cast<std::uint32_t>(t.m_Angle), std::bit_cast<std::uint32_t>(t.m_WantedAngle)),
                                       Pair(t.m_TargetPlayer, static_cast<std::uint16_t>(t.m_TargetIndex)),
                                       Pair(t.PlayerHouseAttack, static_cast<std::uint16_t>(t.m_TargetHouseIndex)),
                                       Pair(t.m_Reload, std::bit_cast<std::uint32_t>(t.m_Value))));
        }
    }
    ResultsWide(v, digests);
}
#endif

// The records' digests in fours side by side, then those left over one by one.
template <typename Record, void (*Side)(const Record*, std::uint64_t*), void (*One)(const Record*, std::uint64_t*)>
void DigestsSideBySide(std::span<const Record> records, std::span<std::uint64_t> digests)
{
    const std::size_t n = std::min(records.size(), digests.size());
    std::size_t k = 0;
    for (; k + kRecordsSide <= n; k += kRecordsSide)
        Side(records.data() + k, digests.data() + k);
    for (; k < n; ++k)
        One(records.data() + k, digests.data() + k);
}

// The records' digests in eights side by side, then in fours, then those left over one by one.
template <typename Record, void (*Eight)(const Record*, std::uint64_t*), void (*Four)(const Record*, std::uint64_t*),
          void (*One)(const Record*, std::uint64_t*)>
void DigestsInEights(std::span<const Record> records, std::span<std::uint64_t> digests)
{
    const std::size_t n = std::min(records.size(), digests.size());
    std::size_t k = 0;
    for (; k + 2 * kRecordsSide <= n; k += 2 * kRecordsSide)
        Eight(records.data() + k, digests.data() + k);
    DigestsSideBySide<Record, Four, One>(records.subspan(k, n - k), digests.subspan(k, n - k));
}

} // namespace

bool AllowWideDigests(bool allow)
{
#if KORVELA_WIDE_DIGESTS
    g_WideDigests = allow && ProcessorMultipliesWide();
    return g_WideDigests;
#else
    (void)allow;
    return false;
#endif
}

namespace {

// A command record's digest from its live memory: its stored values only, so the pointers, the
// payloads and the padding stay out.
const TRecordWords& HeapItemWords()
{
    static const TRecordWords words = MakeRecordWords(HeapItemValueSpans(), sizeof(THeapItem), [](const TRecordValueSpan&) { return true; });
    return words;
}

template <std::size_t N>
void HeapItemDigestsSide(const THeapItem* const* items, std::uint64_t* digests)
{
    const TRecordWords& words = HeapItemWords();
    TFourLanes lanes[N];
    const std::uint8_t* records[N];
    for (std::size_t r = 0; r < N; ++r)
        records[r] = reinterpret_cast<const std::uint8_t*>(items[r]);
    RecordWordsSide<N>(lanes, records, words);
    for (std::size_t r = 0; r < N; ++r)
        digests[r] = lanes[r].Result();
}

#if KORVELA_WIDE_DIGESTS
// N records' digests as HeapItemDigestsSide makes them, each record's lanes in one vector.
template <std::size_t N>
KORVELA_WIDE_TARGET void HeapItemDigestsWide(const THeapItem* const* items, std::uint64_t* digests)
{
    const std::uint8_t* records[N];
    for (std::size_t r = 0; r < N; ++r)
        records[r] = reinterpret_cast<const std::uint8_t*>(items[r]);
    RecordDigestsWide<N>(records, HeapItemWords(), nullptr, digests);
}
#endif

} // namespace

void HeapItemDigests(std::span<const THeapItem* const> items, std::span<std::uint64_t> digests)
{
#if KORVELA_WIDE_DIGESTS
    if (g_WideDigests) {
        DigestsInEights<const THeapItem*, HeapItemDigestsWide<2 * kRecordsSide>, HeapItemDigestsWide<kRecordsSide>,
                        HeapItemDigestsSide<1>>(items, digests);
        return;
    }
#endif
    DigestsSideBySide<const THeapItem*, HeapItemDigestsSide<kRecordsSide>, HeapItemDigestsSide<1>>(items, digests);
}

void HashHeapItems(TSimHash& h, std::span<const THeapItem* const> items)
{
    constexpr std::size_t kRun = 16 * kRecordsSide;
    std::uint64_t digests[kRun];
    for (std::size_t first = 0; first < items.size(); first += kRun) {
        const std::size_t n = std::min(kRun, items.size() - first);
        HeapItemDigests(items.subspan(first, n), {digests, n});
        h.Bytes({reinterpret_cast<const std::uint8_t*>(digests), n * sizeof digests[0]});
    }
}

void UnitDigests(std::span<const TUnit* const> units, std::span<std::uint64_t> digests)
{
#if KORVELA_WIDE_DIGESTS
    if (g_WideDigests) {
        DigestsSideBySide<const TUnit*, UnitDigestsWide, UnitDigestsSide<1>>(units, digests);
        return;
    }
#endif
    DigestsSideBySide<const TUnit*, UnitDigestsSide<kRecordsSide>, UnitDigestsSide<1>>(units, digests);
}

namespace {

// The bytes from a record's start that its digest reads: its value words, then the links it
// follows, the last of them GunTarget (the record keeps what the digest never reads behind them).
// Only ever prefetched: a line short or over costs time, never a value.
constexpr std::size_t kUnitDigestBytes = offsetof(TUnitRecord, GunTarget) + sizeof(TUnit*);

void PrefetchRecord(const TUnit* u)
{
    const auto* bytes = reinterpret_cast<const char*>(static_cast<const TUnitRecord*>(u));
    for (std::size_t at = 0; at < kUnitDigestBytes; at += 64)
        __builtin_prefetch(bytes + at);
}

// Where a link or a cell's list names a unit, its owner and table index are read: one line of its
// record, which starts on a line, unless the two lie apart.
void PrefetchOwnerAndIndex(const TUnit* u)
{
    constexpr bool kApart = offsetof(TUnitRecord, Player) / 64 != offsetof(TUnitRecord, m_Index) / 64;
    __builtin_prefetch(&u->Player);
    if constexpr (kApart)
        __builtin_prefetch(&u->m_Index);
}

// What a unit's digest reads outside its record: the owner and index of each unit or building its
// links name, its path and its towers. A prefetch of a stale pointer is harmless: it never faults.
void PrefetchLinks(const TUnit& u)
{
    if (u.Path != nullptr)
        for (std::size_t at = 0; at < u.PathLength; at += 64)
            __builtin_prefetch(u.Path + at);
    if (u.Towers != nullptr)
        __builtin_prefetch(u.Towers);
    for (const TUnit* link : {u.AttackUnit, u.m_MyFutureTransporter, u.m_MyTransporter, u.m_pContactUnit, u.GunTarget})
        if (link != nullptr)
            PrefetchOwnerAndIndex(link);
    for (const THouse* house : {u.House, u.HouseAttack})
        if (house != nullptr) {
            __builtin_prefetch(&house->Owner);
            __builtin_prefetch(&house->Index);
        }
}

// Each list's units in the order the last checksum found them (the eight players', then the
// neutral units'): a list changes little from one cycle to the next, so the unit some places
// ahead now is most likely the one that stood there then, and its record can be asked for long
// before the list's links reach it. Only ever prefetched, never read through: the list alone says
// what is hashed. Main thread only, as the checksum.
std::vector<const TUnit*> g_UnitOrder[9];
constexpr std::size_t kUnitsAhead = 6;
// What a unit's links name is asked for this many units ahead, by a second walk of the list: by
// then the unit's record has come (it was asked for kUnitsAhead units ahead), and the list alone
// says which units are read.
constexpr std::size_t kLinksAhead = 3;

void HashUnitList(TSimHash& h, const TUnit* first, std::vector<const TUnit*>& order)
{
    std::size_t count = 0;
    for (std::size_t k = 0; k < kUnitsAhead && k < order.size(); ++k)
        PrefetchRecord(order[k]);
    const TUnit* ahead = first;
    for (std::size_t k = 0; k < kLinksAhead && ahead != nullptr; ++k, ahead = ahead->m_pNext)
        PrefetchLinks(*ahead);
    // The units are taken kRecordsSide at a time, their digests in the list's order; the digests
    // go to the stream a run at a time, as the bytes of the words Value would take one by one.
    const TUnit* side[kRecordsSide];
    constexpr std::size_t kRun = 16 * kRecordsSide;
    std::uint64_t digests[kRun];
    std::size_t done = 0;
    const auto flush = [&h, &digests](std::size_t n) {
        h.Bytes({reinterpret_cast<const std::uint8_t*>(digests), n * sizeof digests[0]});
    };
    std::size_t waiting = 0;
    for (const TUnit* u = first; u != nullptr; u = u->m_pNext, ++count) {
        if (count + kUnitsAhead < order.size())
            PrefetchRecord(order[count + kUnitsAhead]);
        if (ahead != nullptr) {
            PrefetchLinks(*ahead);
            ahead = ahead->m_pNext;
        }
        if (count < order.size())
            order[count] = u;
        else
            order.push_back(u);
        side[waiting++] = u;
        if (waiting == kRecordsSide) {
            UnitDigests(side, {digests + done, kRecordsSide});
            waiting = 0;
            done += kRecordsSide;
            if (done == kRun) {
                flush(done);
                done = 0;
            }
        }
    }
    UnitDigests({side, waiting}, {digests + done, waiting});
    flush(done + waiting);
    order.resize(count);
    h.Value(static_cast<std::uint32_t>(count));
}

// The statistics rings' digest: the doubles' little-endian bytes as they lie in memory, a ring after
// another. Kept per player slot while nobody marks the rings.
struct TRingMemo {
    const TStrateg* owner = nullptr;
    std::uint64_t digest = 0;
};
TRingMemo g_RingMemos[8]; // main thread only

std::uint64_t RingDigest(const TStrateg& p)
{
    TSimHash h;
    h.Bytes({reinterpret_cast<const std::uint8_t*>(&p.History[0][0]), sizeof p.History});
    return h.Result();
}

std::uint64_t KeptRingDigest(const TStrateg& p)
{
    TRingMemo& m = g_RingMemos[p.Number & 7];
    if (m.owner != &p || p.HistoryMarked) {
        m.owner = &p;
        m.digest = RingDigest(p);
        const_cast<TStrateg&>(p).HistoryMarked = false;
    }
    return m.digest;
}

const TRecordWords& HouseWords()
{
    static const TRecordWords words = MakeRecordWords(HouseRecordValueSpans(), sizeof(THouseRecord), [](const TRecordValueSpan&) { return true; });
    return words;
}

std::uint32_t HouseTypeIndex(const THouse& house)
{
    return house.TypeRecord != nullptr ? static_cast<std::uint32_t>(house.TypeRecord - g_HouseTypes) : 0xFFFFFFFFu;
}

// Buildings' digests, N side by side, each as it would be alone: its stored values, its type's
// place in the table and whether a ship is being built in it.
template <std::size_t N>
void HouseDigestsSide(const THouse* houses, std::uint64_t* digests)
{
    TFourLanes lanes[N];
    const std::uint8_t* records[N];
    for (std::size_t r = 0; r < N; ++r)
        records[r] = reinterpret_cast<const std::uint8_t*>(static_cast<const THouseRecord*>(&houses[r]));
    RecordWordsSide<N>(lanes, records, HouseWords());
    for (std::size_t r = 0; r < N; ++r) {
        const THouse& house = houses[r];
        lanes[r].Four(Pair(HouseTypeIndex(house), house.ShipUnderConstruction != nullptr ? 1u : 0u), 0, 0, 0);
        digests[r] = lanes[r].Result();
    }
}

#if KORVELA_WIDE_DIGESTS
// N buildings' digests as HouseDigestsSide makes them, each one's lanes in one vector from the
// first word to the last, and folded side by side at the end.
template <std::size_t N>
KORVELA_WIDE_TARGET void HouseDigestsWide(const THouse* houses, std::uint64_t* digests)
{
    const std::uint8_t* records[N];
    std::uint64_t last[N][4] = {};
    for (std::size_t r = 0; r < N; ++r) {
        records[r] = reinterpret_cast<const std::uint8_t*>(static_cast<const THouseRecord*>(&houses[r]));
        last[r][0] = Pair(HouseTypeIndex(houses[r]), houses[r].ShipUnderConstruction != nullptr ? 1u : 0u);
    }
    RecordDigestsWide<N>(records, HouseWords(), last, digests);
}
#endif

} // namespace

void HouseDigests(std::span<const THouse> houses, std::span<std::uint64_t> digests)
{
#if KORVELA_WIDE_DIGESTS
    if (g_WideDigests) {
        DigestsInEights<THouse, HouseDigestsWide<2 * kRecordsSide>, HouseDigestsWide<kRecordsSide>,
                        HouseDigestsSide<1>>(houses, digests);
        return;
    }
#endif
    DigestsSideBySide<THouse, HouseDigestsSide<kRecordsSide>, HouseDigestsSide<1>>(houses, digests);
}

namespace {


void HashHouses(TSimHash& h, const THouse* houses, std::uint16_t count)
{
    h.Value(count);
    // The digests go to the stream a run at a time, as the bytes of the words Value would take.
    std::uint64_t digests[16 * kRecordsSide];
    for (std::size_t i = 0; houses != nullptr && i < count; i += std::size(digests)) {
        const std::size_t n = std::min<std::size_t>(std::size(digests), count - i);
        HouseDigests({houses + i, n}, {digests, n});
        h.Bytes({reinterpret_cast<const std::uint8_t*>(digests), n * sizeof digests[0]});
    }
}

// Records taken at a time by HashHeapItems from a list.
constexpr std::size_t kHeapItemsRun = 8;

// Collects a list's records and hands them to HashHeapItems a run at a time. It holds pointers: the
// records must stay under the caller's hold of their lock until the run is flushed.
class TRecordRun {
public:
    explicit TRecordRun(TSimHash& h) : m_Hash(h) {}
    void HeapItem(const THeapItem& item)
    {
        m_Items[m_Count++] = &item;
        if (m_Count == kHeapItemsRun)
            Flush();
    }
    // What is still held goes to the hash.
    void Flush()
    {
        HashHeapItems(m_Hash, {m_Items, m_Count});
        m_Count = 0;
    }

private:
    TSimHash& m_Hash;
    const THeapItem* m_Items[kHeapItemsRun];
    std::size_t m_Count = 0;
};

void HashQueue(TSimHash& h, const THeapItem* item)
{
    TRecordRun run(h);
    std::uint32_t count = 0;
    for (; item != nullptr; item = item->next) {
        // Orders on their way between machines (sent, or received ahead of their cycle) arrive at
        // each machine's own time; only what the simulation queued itself is alike everywhere.
        // Received orders count once they run.
        if (item->kind == HEAP_KIND_OUTGOING || item->kind == HEAP_KIND_RECEIVED)
            continue;
        ++count;
        run.HeapItem(*item);
    }
    run.Flush();
    h.Value(count);
}

void HashPlayer(TSimHash& h, const TStrateg& p, TPass pass)
{
    h.Value(p.Number);
    // Local and remote are one machine's view of the same person: the checksum takes only whether
    // the player is a person or a computer player, which every machine agrees on.
    h.Value(static_cast<std::uint8_t>(p.Kind == PLAYER_KIND_LOCAL ? PLAYER_KIND_REMOTE : p.Kind));
    h.Value(p.Dead);
    h.Value(p.OutOfGame);
    h.Value(p.NotPlaying);
    h.Value(p.Nation);
    h.Value(p.SetupByte);
    h.Value(p.WarTemplate);
    h.Value(p.Team);
    h.Bytes(p.Relations);
    for (const TResourcePair& pair : p.Res) {
        h.Value(pair.recorded);
        h.Value(pair.spendable);
    }
    h.Value(p.StatIndex);
    h.Value(pass == TPass::Kept ? KeptRingDigest(p) : RingDigest(p));
    h.Value(p.LiveUnits);
    h.Value(p.UnitsLost);
    h.Value(p.UnitsKilled);
    h.Value(p.PopulationCap);
    h.Value(p.MissionStage);
    h.Value(p.ConditionCount);
    h.Bytes(p.Conditions);
    h.Value(p.MissionEvents);
    h.Value(p.LastUnitType);
    h.Value(p.LastHouseType);
    h.Bytes(p.BlockA);
    h.Bytes(p.BlockB);
    h.Value(p.StatFlag);
    h.Value(p.NumSelectedUnits);
    h.Bytes(p.SelectionFlags);
    h.Value(p.SelectedHouseFlag);
    h.Value(p.g_wNumSelectedHouse);
    // The selection in its order and the stored groups' members, by index.
    for (const TSelectionNode* n = p.SelectionHead; n != nullptr; n = n->next)
        h.Value(n->unit != nullptr ? n->unit->m_Index : std::uint16_t{0xFFFF});
    for (const auto& group : p.Group) {
        h.Value(static_cast<std::uint32_t>(group.size()));
        for (const TStoredGroupEntry& e : group) {
            h.Value(e.kind);
            if (e.kind == GROUP_ENTRY_UNIT && e.object != nullptr)
                h.Value(static_cast<const TUnit*>(e.object)->m_Index);
            else if (e.object != nullptr)
                h.Value(static_cast<const THouse*>(e.object)->Index);
        }
    }
    h.Value(p.GridWidth);
    h.Bytes(p.Grid);
    h.Value(p.NextUnitIndex);
    h.Value(static_cast<std::uint32_t>(p.FreeIndexes.size()));
    for (std::uint16_t index : p.FreeIndexes)
        h.Value(index);
    if (p.GroupManager) {
        h.Value(p.GroupManager->WarTemplate);
        h.Value(p.GroupManager->HardLevel);
        h.Value(p.GroupManager->ArmyCounter);
        h.Value(p.GroupManager->NextGroupId);
        h.Value(p.GroupManager->AttackPlanned);
        h.Value(p.GroupManager->PlannedDelay);
    }
    if (p.Planner) {
        h.Value(p.Planner->HomeX);
        h.Value(p.Planner->HomeY);
        h.Value(p.Planner->TargetX);
        h.Value(p.Planner->TargetY);
        h.Value(p.Planner->SiteHalfSize);
        h.Value(p.Planner->FailedSites);
        h.Value(p.Planner->FarWorkers);
        for (std::uint16_t wanted : p.Planner->WantedHouses)
            h.Value(wanted);
        for (std::uint16_t wanted : p.Planner->WantedUnits)
            h.Value(wanted);
        h.Value(p.Planner->Template.LevelCount);
        h.Value(p.Planner->Template.CurrentLevel);
        h.Value(p.Planner->Template.Cursor);
        if (const auto* ai = dynamic_cast<const TComputerStrategAI*>(p.Planner.get())) {
            h.Value(ai->FirstBarracks);
            h.Value(ai->SecondBarracks);
            h.Value(ai->SkipCounter);
        }
        h.Value(static_cast<std::uint32_t>(p.Planner->ShoreX.size()));
        for (std::size_t i = 0; i < p.Planner->ShoreX.size(); ++i) {
            h.Value(p.Planner->ShoreX[i]);
            h.Value(p.Planner->ShoreY[i]);
        }
    }
    {
        std::lock_guard lock(g_HeapLock);
        HashQueue(h, p.HeapHead);
    }
    HashUnitList(h, p.FirstUnit, g_UnitOrder[p.Number & 7]);
}

// The whistle and the drawn height depend on the local frame rate and drawing; they are left out.
// The target grid decides whom a search finds: how many units and buildings each cell holds.
// Entries are counted, not read: the grid may still name a unit freed since its last refill.
void HashTargetGrid(TSimHash& h)
{
    const TTargetGrid& g = g_TargetGrid;
    h.Value(g.Columns());
    h.Value(g.Rows());
    // Each cell that holds something as its number, units and entries, the values Value would take
    // one at a time, gathered a run at a time and taken as bytes.
    std::uint32_t run[3 * 256];
    std::size_t filled = 0;
    for (std::size_t c = 0; c < g.CellCount(); ++c) {
        const auto units = static_cast<std::uint32_t>(g.UnitsAt(c).size());
        const std::uint32_t houses = g.HouseEntriesAt(c);
        if (units == 0 && houses == 0)
            continue;
        run[filled] = static_cast<std::uint32_t>(c);
        run[filled + 1] = units;
        run[filled + 2] = houses;
        filled += 3;
        if (filled == std::size(run)) {
            h.Bytes({reinterpret_cast<const std::uint8_t*>(run), sizeof run});
            filled = 0;
        }
    }
    h.Bytes({reinterpret_cast<const std::uint8_t*>(run), filled * sizeof run[0]});
    h.Bytes({&g_DiplomacyMatrix[0][0], sizeof g_DiplomacyMatrix});
}

// The ships in the order the ship searches visit them: which ship a shot hits, a hull runs into or
// a transport boards is the first found, and a ship left out is a ship no yard waits for.
void HashShipList(TSimHash& h)
{
    h.Value(static_cast<std::uint32_t>(g_ShipUnits.size()));
    for (const TUnit* ship : g_ShipUnits)
        h.Value(ship->m_UniqueId);
}

void HashShots(TSimHash& h)
{
    std::uint32_t count = 0;
    std::uint8_t record[SHOT_RECORD_SIZE];
    for (const TShot* s = g_ShotList; s != nullptr; s = s->next, ++count) {
        WriteShotRecord(*s, record);
        std::fill(record + 56, record + 64, std::uint8_t{0});
        std::fill(record + 176, record + 180, std::uint8_t{0});
        std::fill(record + 188, record + 196, std::uint8_t{0});
        std::fill(record + 252, record + 256, std::uint8_t{0});
        h.Bytes(record);
        // The firer as every reader of it sees it: a firer that died or left is no firer (the save
        // keeps none then), whatever the stale reference still names.
        const TShotSource source = s->source.Get() != nullptr ? s->source : TShotSource{};
        h.Value(source.player);
        h.Value(source.index);
        h.Value(source.uniqueId);
    }
    h.Value(count);
}

// The delayed hits; the shooter by owner and table index.
void HashTimedEffects(TSimHash& h)
{
    for (const TTimedEffect& hit : g_TimedEffects) {
        h.Value(hit.X);
        h.Value(hit.Y);
        h.Value(hit.Height);
        h.Value(hit.Delay);
        h.Value(static_cast<std::uint8_t>(hit.Shooter != nullptr ? hit.Shooter->Player : 255));
        h.Value(static_cast<std::uint16_t>(hit.Shooter != nullptr ? hit.Shooter->m_Index : 65535));
    }
    h.Value(static_cast<std::uint32_t>(g_TimedEffects.size()));
}

void HashTimedSigns(TSimHash& h)
{
    const std::vector<TTimedSign*>* signs = TTimedSignList::Signs();
    const std::uint32_t count = signs != nullptr ? static_cast<std::uint32_t>(signs->size()) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const TTimedSign& s = *(*signs)[i];
        h.Value(s.m_Desc.kind);
        h.Value(s.m_Desc.x);
        h.Value(s.m_Desc.y);
        h.Value(s.m_Desc.lifetime);
        h.Value(s.m_Desc.radius);
        h.Value(s.m_Desc.growth);
        h.Value(s.m_Desc.density);
        h.Value(s.m_Desc.damage);
        h.Value(s.m_Desc.damageRadius);
        h.Value(s.m_ExplosionType);
        h.Value(s.m_Radius);
    }
    h.Value(count);
}

// Values of a record packed into little-endian words, none split between two, each four words
// stepping the lanes: what a record's fields are when its memory cannot be read whole.
class TPackedWords {
public:
    explicit TPackedWords(TFourLanes& lanes) : m_Lanes(lanes) {}
    template <typename T>
    void Value(T value)
    {
        static_assert(sizeof(T) <= 8 && std::is_trivially_copyable_v<T>);
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof(T));
        if (m_Fill + sizeof(T) > 8)
            Flush();
        m_Word |= bits << (8 * m_Fill);
        m_Fill += sizeof(T);
    }
    // The last word and the four's fill.
    void Finish()
    {
        if (m_Fill != 0)
            Flush();
        while (m_Count != 0)
            Flush();
    }

private:
    void Flush()
    {
        m_Words[m_Count++] = m_Word;
        m_Word = 0;
        m_Fill = 0;
        if (m_Count == 4) {
            m_Lanes.Four(m_Words[0], m_Words[1], m_Words[2], m_Words[3]);
            m_Count = 0;
        }
    }
    TFourLanes& m_Lanes;
    std::uint64_t m_Words[4] = {};
    std::uint64_t m_Word = 0;
    std::size_t m_Fill = 0;
    std::size_t m_Count = 0;
};

// The words of a group's record that hold the values listed below, read where they lie (where each
// lies is asked of a group itself). Its arrays are kept apart (below) and its order queue is read
// through its own storage; the selection and window flags follow this machine's view and stay out.
const TRecordWords& GroupHeadWords()
{
    static const TRecordWords words = [] {
        const TGroup probe(0);
        TRecordValueSpans spans;
        const auto add = [&probe, &spans](const auto& field) {
            const auto at = reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&probe);
            spans.push_back({static_cast<std::uint16_t>(at), static_cast<std::uint16_t>(sizeof field), 0});
        };
        add(probe.Id);
        add(probe.SlotCount);
        add(probe.PathIndex);
        add(probe.Capacity);
        add(probe.LiveCount);
        add(probe.HalfCount);
        add(probe.FormationKind);
        add(probe.SpacingFactor);
        add(probe.Columns);
        add(probe.HeadPoz);
        add(probe.TargetX);
        add(probe.TargetY);
        add(probe.SlowedCounter);
        add(probe.WantedOrient);
        add(probe.FormationWidth);
        add(probe.StepCountdown);
        add(probe.BusyFlag());
        add(probe.FormationMode);
        add(probe.AlarmLeft());
        add(probe.VehicleGroup);
        add(probe.GatherRetries);
        add(probe.ReactionCounter);
        add(probe.OrderKind);
        add(probe.OrderA);
        add(probe.OrderB);
        add(probe.OrderX);
        add(probe.OrderY);
        add(probe.FormationActive);
        add(probe.Counter);
        add(probe.DisbandedFlag());
        add(probe.Speed);
        add(probe.SpeedFactor);
        add(probe.FormationOrient);
        return MakeRecordWords(spans, sizeof(TGroup), [](const TRecordValueSpan&) { return true; });
    }();
    return words;
}

// The slots' digest: the count, then each slot's member by its table index and its point.
std::uint64_t GroupSlotsDigest(const TGroup& g)
{
    TFourLanes lanes;
    TPackedWords out(lanes);
    out.Value(g.SlotCount);
    const std::uint16_t slots = static_cast<std::uint16_t>(std::min<std::size_t>(
        g.SlotCount, std::min({g.Slots.size(), g.SlotX.size(), g.SlotY.size()})));
    // The members lie scattered in memory: each one's index is asked for a few slots ahead.
    constexpr std::uint16_t kAhead = 6;
    for (std::uint16_t i = 0; i < slots && i < kAhead; ++i)
        if (g.Slots[i] != nullptr)
            __builtin_prefetch(&g.Slots[i]->m_Index);
    for (std::uint16_t i = 0; i < slots; ++i) {
        if (i + kAhead < slots && g.Slots[i + kAhead] != nullptr)
            __builtin_prefetch(&g.Slots[i + kAhead]->m_Index);
        out.Value(static_cast<std::uint16_t>(g.Slots[i] != nullptr ? g.Slots[i]->m_Index : 65535));
        out.Value(g.SlotX[i]);
        out.Value(g.SlotY[i]);
    }
    out.Finish();
    return lanes.Result();
}

// The long path's digest: its points' count, then its arrays as they lie in memory.
std::uint64_t GroupPathDigest(const TGroup& g)
{
    TFourLanes lanes;
    const std::size_t points = std::min({g.PathX.size(), g.PathY.size(), g.PathOrient.size()});
    lanes.Four(g.PathX.size(), points, 0, 0);
    lanes.Bytes(reinterpret_cast<const std::uint8_t*>(g.PathX.data()), points * sizeof(std::int32_t));
    lanes.Bytes(reinterpret_cast<const std::uint8_t*>(g.PathY.data()), points * sizeof(std::int32_t));
    lanes.Bytes(g.PathOrient.data(), points);
    return lanes.Result();
}

// A group's digest: its values, its order queue, and the digests of its slots and path -- kept
// from the last cycle's checksum unless their writers marked them since (a full pass hashes them
// afresh and leaves what was kept alone). The whole digest is kept too, and taken again while the
// values' words leave the lanes as they were and nothing is marked.
// (The alarm's countdown is hashed: besides the local player's announcements it holds back the
// group's reaction to an attack.)
// The head words' lanes of the group come in: several groups' are taken side by side.
std::uint64_t GroupDigest(TGroup& g, TPass pass, TFourLanes& lanes)
{
    std::uint64_t slots = 0;
    std::uint64_t path = 0;
    if (pass == TPass::Full) {
        slots = GroupSlotsDigest(g);
        path = GroupPathDigest(g);
    } else {
        const std::uint64_t head[4] = {lanes.a, lanes.b, lanes.c, lanes.d};
        if (g.KeptMarks == 0 && std::equal(head, head + 4, g.KeptHeadLanes))
            return g.KeptDigest;
        if ((g.KeptMarks & GROUP_KEPT_SLOTS) != 0)
            g.KeptSlotsDigest = GroupSlotsDigest(g);
        if ((g.KeptMarks & GROUP_KEPT_PATH) != 0)
            g.KeptPathDigest = GroupPathDigest(g);
        g.KeptMarks = 0;
        std::copy(head, head + 4, g.KeptHeadLanes);
        slots = g.KeptSlotsDigest;
        path = g.KeptPathDigest;
    }
    const std::vector<TGroupOrderNode>& queue = g.Orders();
    lanes.Four(slots, path, queue.size(), 0);
    if (!queue.empty()) {
        TPackedWords out(lanes);
        for (const TGroupOrderNode& n : queue) {
            out.Value(n.kind);
            out.Value(n.x);
            out.Value(n.y);
            out.Value(n.a);
            out.Value(n.b);
        }
        out.Finish();
    }
    const std::uint64_t digest = lanes.Result();
    if (pass == TPass::Kept)
        g.KeptDigest = digest;
    return digest;
}

void HashGroups(TSimHash& h, TPass pass)
{
    // A group is asked for from its first value's word on: the arrays before the values are read
    // only for a part marked since the last checksum, which few groups of a cycle are.
    static const std::size_t firstValue = [] {
        const TRecordWords& head = GroupHeadWords();
        std::size_t first = sizeof(TGroup) - 1;
        for (std::size_t k = 0; k < head.index.size(); ++k)
            if (head.mask[k] != 0)
                first = std::min(first, 8 * std::size_t{head.index[k]});
        return first;
    }();
    for (std::uint8_t p = 0; p < 8; ++p) {
        const std::vector<TGroup*>& groups = PlayerGroups(p);
        h.Value(static_cast<std::uint32_t>(groups.size()));
        // While a group is hashed, a group some places ahead is asked for: a group's digest is
        // short beside the time its record takes to come from memory.
        constexpr std::size_t kGroupsAhead = 12;
        const auto prefetchGroup = [&groups](std::size_t k) {
            if (k < groups.size()) {
                const auto* bytes = reinterpret_cast<const char*>(groups[k]);
                for (std::size_t at = firstValue; at < sizeof(TGroup); at += 64)
                    __builtin_prefetch(bytes + at);
                __builtin_prefetch(bytes + sizeof(TGroup) - 1);
            }
        };
        for (std::size_t k = 0; k < kGroupsAhead; ++k)
            prefetchGroup(k);
        // The groups are taken kRecordsSide at a time, their head words side by side; their
        // digests go to the stream a run at a time, as the bytes of the words Value would take.
        std::uint64_t run[16 * kRecordsSide];
        std::size_t done = 0;
        const auto flush = [&h, &run, &done] {
            h.Bytes({reinterpret_cast<const std::uint8_t*>(run), done * sizeof run[0]});
            done = 0;
        };
        std::size_t k = 0;
        const auto digests = [&](auto side) {
            constexpr std::size_t n = decltype(side)::value;
            TFourLanes lanes[n];
            const std::uint8_t* records[n];
            for (std::size_t r = 0; r < n; ++r) {
                prefetchGroup(k + r + kGroupsAhead);
                records[r] = reinterpret_cast<const std::uint8_t*>(groups[k + r]);
            }
            RecordWordsSide<n>(lanes, records, GroupHeadWords());
            for (std::size_t r = 0; r < n; ++r)
                run[done + r] = GroupDigest(*groups[k + r], pass, lanes[r]);
            done += n;
            if (done + kRecordsSide > std::size(run))
                flush();
            k += n;
        };
        while (k + kRecordsSide <= groups.size())
            digests(std::integral_constant<std::size_t, kRecordsSide>{});
        while (k < groups.size())
            digests(std::integral_constant<std::size_t, 1>{});
        flush();
    }
}

// Every group's kept digests are read afresh at the next checksum.
void MarkAllGroups()
{
    for (std::uint8_t p = 0; p < 8; ++p)
        for (TGroup* g : PlayerGroups(p))
            g->KeptMarks = GROUP_KEPT_ALL;
}

// The research: every mark, the factors research raises and the gas-shell stock; the mints.
void HashResearch(TSimHash& h)
{
    h.Bytes({&g_ScienceTaken[0][0], sizeof g_ScienceTaken});
    h.Bytes({&g_ScienceDone[0][0], sizeof g_ScienceDone});
    h.Bytes({&g_ScienceTakenFlags[0][0], sizeof g_ScienceTakenFlags});
    h.Bytes({&g_ScienceDoneFlags[0][0], sizeof g_ScienceDoneFlags});
    h.Bytes({&g_WarTaken[0][0], sizeof g_WarTaken});
    h.Bytes({&g_WarDone[0][0], sizeof g_WarDone});
    h.Bytes(g_MintUpgraded);
    for (const float* factor : {g_AccuracyFactor, g_WarResearchFactorB, g_ShelterFactor, g_UnitArmourFactor,
                                g_AirDamageFactor, g_GasFactor, g_HealRate, g_MintFactor})
        for (int p = 0; p < 8; ++p)
            h.Value(factor[p]);
    for (int p = 0; p < 8; ++p) {
        h.Value(g_SpecialShells[p]);
        h.Value(g_MintCount[p]);
    }
}

// Where ships may sail as the rebuilds left it: a building gone leaves its water closed, which the
// map cannot tell. The ships' tags follow from where the ships stand and stay out.
void HashShipGrid(TSimHash& h)
{
    const TShipGrid* grid = g_pWater != nullptr ? g_pWater->m_pShipGrid.get() : nullptr;
    if (grid == nullptr) {
        h.Value(std::uint32_t{0});
        return;
    }
    const std::size_t count = grid->m_Cells.size();
    h.Value(static_cast<std::uint32_t>(count));
    // A piece at a time through a buffer that stays in the first-level cache: the whole grid's
    // copy is tens of kilobytes written out and read back every cycle. The stream is the same.
    std::uint8_t piece[4096];
    for (std::size_t at = 0; at < count; at += sizeof piece) {
        const std::size_t n = std::min(sizeof piece, count - at);
        grid->BaseCellsAt(at, {piece, n});
        h.Bytes({piece, n});
    }
}

// The trench list: every slot in use, in list order.
void HashTrenches(TSimHash& h)
{
    h.Value(g_TrenchList.Capacity());
    h.Value(g_TrenchList.Count());
    for (std::uint16_t i = 0; i < g_TrenchList.Count(); ++i) {
        const TTrenchEntry* e = g_TrenchList.Entry(i);
        if (e == nullptr)
            break;
        h.Value(e->x);
        h.Value(e->y);
        h.Value(e->kind);
        h.Value(e->active);
        h.Value(e->countdown);
        h.Value(e->strength);
    }
}

// What the assistants do and for whom: their switches and the option rows that gate them.
void HashAssistants(TSimHash& h)
{
    h.Bytes(g_CompAssist);
    h.Bytes(g_WarAssist);
    h.Bytes({&g_AdvisorOptions[0][0], sizeof g_AdvisorOptions});
    h.Bytes({&g_WarAdvisorOptions[0][0], sizeof g_WarAdvisorOptions});
}

// ---- the large map layers, by row ------------------------------------------------------------
// Each layer group is hashed row by row; the checksum takes the rows' digests, so a cycle that
// changed a few rows rehashes those alone (the writers mark them in g_LayerMarks) while a full
// recomputation, hashing every row afresh, gives the same value.

struct TLayerShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const void* objects = nullptr;
    const void* flags = nullptr;
    const void* land = nullptr;
    const void* vehicle = nullptr;
    const void* penalty = nullptr;
    const void* lists = nullptr;
    bool passBuilt = false;
    bool operator==(const TLayerShape&) const = default;
};

TLayerShape CurrentShape()
{
    TLayerShape s;
    if (g_MapCellCount == 0 || std::size_t{g_MapWidth} * g_MapHeight != g_MapCellCount)
        return s;
    s.width = g_MapWidth;
    s.height = g_MapHeight;
    s.objects = g_pObjectMap;
    s.flags = g_pCellFlags;
    s.passBuilt = PassMapsBuilt();
    if (s.passBuilt) {
        s.land = g_pLandPassMap;
        s.vehicle = g_pVehiclePassMap;
        s.penalty = g_pLandPenalty;
    }
    s.lists = g_pUnitsMap;
    return s;
}

using TLayerRows = std::vector<std::uint64_t>[kLayerGroupCount];

// A listed unit as a row's digest takes it: its column, owner and table index. The owner and index
// fill the low 24 bits, so the column is the word shifted down by them.
constexpr int kListedColumnShift = 24;
std::uint64_t ListedWord(std::size_t column, const TUnit& unit)
{
    return (std::uint64_t{column} << kListedColumnShift) ^ (std::uint64_t{unit.Player} << 16) ^ unit.m_Index;
}

std::uint64_t RowDigest(const TLayerShape& s, TLayerGroup group, std::uint32_t row)
{
    TFourLanes lanes;
    const std::size_t w = s.width;
    const std::size_t first = std::size_t{row} * w;
    switch (group) {
    case TLayerGroup::Objects:
        // The codes as they lie in memory: the little-endian stream the lanes read.
        if (s.objects != nullptr)
            lanes.Bytes(reinterpret_cast<const std::uint8_t*>(g_pObjectMap + first), w * sizeof(std::uint16_t));
        break;
    case TLayerGroup::Flags:
        if (s.flags != nullptr)
            lanes.Bytes(g_pCellFlags + first, w);
        break;
    case TLayerGroup::Pass:
        if (s.passBuilt) {
            lanes.Bytes(reinterpret_cast<const std::uint8_t*>(g_pLandPassMap + first), w * sizeof(std::uint16_t));
            lanes.Bytes(reinterpret_cast<const std::uint8_t*>(g_pVehiclePassMap + first), w * sizeof(std::uint16_t));
            lanes.Bytes(g_pLandPenalty + first, w);
        }
        break;
    case TLayerGroup::Lists: {
        // Each listed unit by its column, owner and table index, in the list's order.
        // The listed units lie scattered in memory: the row's are all asked for before the first
        // is read.
        for (std::size_t c = first; s.lists != nullptr && c < first + w; ++c) {
            const TUnit* const* list = g_pUnitsMap[c];
            for (int i = 0; list != nullptr && i < kCellUnitCapacity && list[i] != nullptr; ++i)
                PrefetchOwnerAndIndex(list[i]);
        }
        TPackedWords out(lanes);
        std::uint32_t listed = 0;
        for (std::size_t c = first; s.lists != nullptr && c < first + w; ++c) {
            const TUnit* const* list = g_pUnitsMap[c];
            for (int i = 0; list != nullptr && i < kCellUnitCapacity && list[i] != nullptr; ++i, ++listed)
                out.Value(ListedWord(c - first, *list[i]));
        }
        out.Value(listed);
        out.Finish();
        break;
    }
    }
    return lanes.Result();
}

void HashAllRows(const TLayerShape& s, TLayerRows& rows)
{
    for (int g = 0; g < kLayerGroupCount; ++g) {
        rows[g].resize(s.height);
        for (std::uint32_t r = 0; r < s.height; ++r)
            rows[g][r] = RowDigest(s, static_cast<TLayerGroup>(g), r);
    }
}

// The row digests as of the last cycle's checksum, and each row's listed units as its digest took
// them (ListedWord, in the row's order). Main thread only.
struct TLayerCache {
    bool valid = false;
    TLayerShape shape;
    TLayerRows rows;
    std::vector<std::vector<std::uint64_t>> listed;
    // Work storage of a refresh: the marked cells, and a row's listed units being put together.
    std::vector<std::uint32_t> cells;
    std::vector<std::uint64_t> merged;
};
TLayerCache g_LayerCache;

// The units of a cell's list as ListedWord makes them, appended.
void ReadCellListed(std::size_t cell, std::size_t column, std::vector<std::uint64_t>& out)
{
    const TUnit* const* list = g_pUnitsMap[cell];
    for (int i = 0; list != nullptr && i < kCellUnitCapacity && list[i] != nullptr; ++i)
        out.push_back(ListedWord(column, *list[i]));
}

// What RowDigest makes of a row's lists, from the row's listed units.
// Each listed word fills a packed word of its own, and the count the one after: the words go to
// the lanes four at a time as they lie, and the last four take the count and zeros.
std::uint64_t ListedDigest(const std::vector<std::uint64_t>& listed)
{
    TFourLanes lanes;
    const std::uint64_t* w = listed.data();
    std::size_t n = listed.size();
    for (; n >= 4; w += 4, n -= 4)
        lanes.Four(w[0], w[1], w[2], w[3]);
    std::uint64_t last[4] = {};
    std::copy(w, w + n, last);
    last[n] = static_cast<std::uint32_t>(listed.size());
    lanes.Four(last[0], last[1], last[2], last[3]);
    return lanes.Result();
}

void ReadAllListed(const TLayerShape& shape, TLayerCache& cache)
{
    cache.listed.resize(shape.height);
    for (std::uint32_t r = 0; r < shape.height; ++r) {
        cache.listed[r].clear();
        for (std::size_t c = 0; shape.lists != nullptr && c < shape.width; ++c)
            ReadCellListed(std::size_t{r} * shape.width + c, c, cache.listed[r]);
    }
}

// The first mark from begin on (a mark is 1, no mark 0), or end: the marks are scanned many bytes
// at a time.
template <typename Byte>
Byte* FindMark(Byte* begin, Byte* end)
{
    if (begin == end)
        return end; // an empty run may have no storage at all
    const void* found = std::memchr(begin, 1, static_cast<std::size_t>(end - begin));
    return found != nullptr ? begin + (static_cast<const Byte*>(found) - begin) : end;
}

// The marked rows of the cell lists: a marked row takes its unmarked cells' units from the last
// reading and reads its marked cells again. The map's slots, the lists and the units they name lie
// scattered in memory, so each is asked for for every marked cell before the first is read.
void RefreshListedRows(const TLayerShape& shape, TLayerCache& cache)
{
    std::vector<std::uint8_t>& rowMarks = g_LayerMarks.rows[static_cast<int>(TLayerGroup::Lists)];
    std::vector<std::uint8_t>& cellMarks = g_LayerMarks.listCells;
    const std::size_t w = shape.width;
    std::vector<std::uint32_t>& cells = cache.cells;
    cells.clear();
    for (std::uint32_t row = 0; row < rowMarks.size(); ++row) {
        if (rowMarks[row] == 0)
            continue;
        std::uint8_t* const first = cellMarks.data() + std::size_t{row} * w;
        const std::size_t before = cells.size();
        for (std::uint8_t* m = first; (m = FindMark(m, first + w)) != first + w; ++m) {
            cells.push_back(static_cast<std::uint32_t>(std::size_t{row} * w + static_cast<std::size_t>(m - first)));
            __builtin_prefetch(&g_pUnitsMap[cells.back()]);
        }
        std::fill(first, first + w, std::uint8_t{0});
        // A row marked without a marked cell is read whole.
        if (cells.size() == before)
            for (std::size_t c = 0; c < w; ++c)
                cells.push_back(static_cast<std::uint32_t>(std::size_t{row} * w + c));
        const std::vector<std::uint64_t>& kept = cache.listed[row];
        for (std::size_t at = 0; at < kept.size(); at += 8)
            __builtin_prefetch(kept.data() + at);
    }
    for (std::uint32_t cell : cells)
        if (g_pUnitsMap[cell] != nullptr)
            __builtin_prefetch(g_pUnitsMap[cell]);
    for (std::uint32_t cell : cells) {
        const TUnit* const* list = g_pUnitsMap[cell];
        for (int i = 0; list != nullptr && i < kCellUnitCapacity && list[i] != nullptr; ++i)
            PrefetchOwnerAndIndex(list[i]);
    }
    std::vector<std::uint64_t>& merged = cache.merged;
    for (std::size_t k = 0; k < cells.size();) {
        const std::size_t row = cells[k] / w;
        const std::vector<std::uint64_t>& kept = cache.listed[row];
        merged.clear();
        std::size_t next = 0;
        for (; k < cells.size() && cells[k] / w == row; ++k) {
            const std::size_t column = cells[k] % w;
            for (; next < kept.size() && (kept[next] >> kListedColumnShift) < column; ++next)
                merged.push_back(kept[next]);
            for (; next < kept.size() && (kept[next] >> kListedColumnShift) == column; ++next) {
            }
            ReadCellListed(cells[k], column, merged);
        }
        merged.insert(merged.end(), kept.begin() + static_cast<std::ptrdiff_t>(next), kept.end());
        // The row's old reading becomes the next row's work storage.
        cache.rows[static_cast<int>(TLayerGroup::Lists)][row] = ListedDigest(merged);
        cache.listed[row].swap(merged);
    }
    std::fill(rowMarks.begin(), rowMarks.end(), std::uint8_t{0});
}

void RefreshLayerCache()
{
    TLayerCache& cache = g_LayerCache;
    const TLayerShape shape = CurrentShape();
    if (!cache.valid || g_LayerMarks.all || !(shape == cache.shape)) {
        cache.shape = shape;
        HashAllRows(shape, cache.rows);
        ReadAllListed(shape, cache);
        for (auto& marks : g_LayerMarks.rows)
            marks.assign(shape.height, 0);
        g_LayerMarks.listCells.assign(shape.lists != nullptr ? std::size_t{shape.width} * shape.height : 0, 0);
        g_LayerMarks.width = shape.width;
        g_LayerMarks.all = false;
        cache.valid = true;
        // The maps and lists are made anew with every map a game starts or loads: the order the
        // units were found in belongs to the lists before, and no pointer of theirs is kept.
        for (std::vector<const TUnit*>& order : g_UnitOrder)
            order.clear();
        MarkAllGroups();
        return;
    }
    for (int g = 0; g < kLayerGroupCount; ++g) {
        if (static_cast<TLayerGroup>(g) == TLayerGroup::Lists && shape.lists != nullptr) {
            RefreshListedRows(shape, cache);
            continue;
        }
        std::vector<std::uint8_t>& marks = g_LayerMarks.rows[g];
        const std::uint8_t* begin = marks.data();
        const std::uint8_t* end = begin + marks.size();
        for (const std::uint8_t* m = begin; (m = FindMark(m, end)) != end; ++m) {
            const auto row = static_cast<std::uint32_t>(m - begin);
            cache.rows[g][row] = RowDigest(shape, static_cast<TLayerGroup>(g), row);
        }
        std::fill(marks.begin(), marks.end(), std::uint8_t{0});
    }
}

void HashLayers(TSimHash& h, const TLayerShape& s, const TLayerRows& rows)
{
    h.Value(s.width);
    h.Value(s.height);
    h.Value(static_cast<std::uint8_t>((s.objects != nullptr ? 1 : 0) | (s.flags != nullptr ? 2 : 0)
                                      | (s.passBuilt ? 4 : 0) | (s.lists != nullptr ? 8 : 0)));
    for (const auto& group : rows)
        h.Bytes({reinterpret_cast<const std::uint8_t*>(group.data()), group.size() * sizeof(std::uint64_t)});
}

} // namespace

namespace {

std::uint64_t ReadWord(const std::uint8_t* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

#if KORVELA_WIDE_DIGESTS
// A stream's whole fours of words (n a multiple of 32 bytes) as TSimHash::Bytes steps them one at a
// time: the four lanes held turned (lanes[0] takes the next word) in one vector, the word being
// filled joined to the first source word and each source word's top to the next one's bottom.
KORVELA_WIDE_TARGET void StreamFoursWide(std::uint64_t (&lanes)[4], std::uint64_t& word, unsigned shift,
                                         const std::uint8_t* p, std::size_t n)
{
    __m256i v = WordsWide(lanes[0], lanes[1], lanes[2], lanes[3]);
    if (shift == 0) {
        for (; n != 0; p += 32, n -= 32)
            v = MixWide(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    } else {
        const __m128i up = _mm_cvtsi32_si128(static_cast<int>(shift));
        const __m128i down = _mm_cvtsi32_si128(static_cast<int>(64 - shift));
        // The top lane carries into the next four's first word.
        __m256i carried = _mm256_set1_epi64x(static_cast<long long>(word));
        for (; n != 0; p += 32, n -= 32) {
            const __m256i source = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i tops = _mm256_srl_epi64(source, down);
            const __m256i words = _mm256_or_si256(_mm256_sll_epi64(source, up), _mm256_alignr_epi64(tops, carried, 3));
            v = MixWide(v, words);
            carried = tops;
        }
        word = static_cast<std::uint64_t>(_mm256_extract_epi64(carried, 3));
    }
    alignas(32) std::uint64_t out[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), v);
    std::copy(std::begin(out), std::end(out), std::begin(lanes));
}
#endif

} // namespace

void TSimHash::Bytes(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    m_Length += n;
    // The state in locals for the run: the bytes might be the hash's own, so each write to a member
    // would be read back. The lanes are held turned so that the next word always steps the first:
    // a step turns them on by one, which costs no instruction.
    std::uint64_t l0 = m_Lanes[m_Lane], l1 = m_Lanes[(m_Lane + 1) & 3], l2 = m_Lanes[(m_Lane + 2) & 3],
                  l3 = m_Lanes[(m_Lane + 3) & 3];
    unsigned lane = m_Lane;
    std::uint64_t word = m_Word;
    unsigned fill = m_WordFill;
    const unsigned shift = 8 * fill;
    const auto step = [&](std::uint64_t full) {
        const std::uint64_t stepped = Mix(l0, full);
        l0 = l1;
        l1 = l2;
        l2 = l3;
        l3 = stepped;
        lane = (lane + 1) & 3;
    };
    // A whole source word: with the word being filled, a stream word; what is left over starts the
    // next (nothing when the fill is none).
    const auto whole = [&](std::uint64_t w) {
        step(word | (w << shift));
        word = shift != 0 ? w >> (64 - shift) : 0;
    };
#if KORVELA_WIDE_DIGESTS
    // A long run (the map's rows, a player's grid, the ships' grid) four words to a step.
    constexpr std::size_t kWideRun = 64;
    if (n >= kWideRun && g_WideDigests) {
        std::uint64_t turned[4] = {l0, l1, l2, l3};
        const std::size_t fours = n & ~std::size_t{31};
        StreamFoursWide(turned, word, shift, p, fours);
        l0 = turned[0];
        l1 = turned[1];
        l2 = turned[2];
        l3 = turned[3];
        p += fours;
        n -= fours;
    }
#endif
    for (; n >= 32; p += 32, n -= 32) {
        whole(ReadWord(p));
        whole(ReadWord(p + 8));
        whole(ReadWord(p + 16));
        whole(ReadWord(p + 24));
    }
    for (; n >= 8; p += 8, n -= 8)
        whole(ReadWord(p));
    const std::uint64_t last = ShortWord(p, n);
    if (n != 0) {
        word |= last << shift;
        fill += static_cast<unsigned>(n);
        if (fill >= 8) {
            step(word);
            fill -= 8;
            word = fill != 0 ? last >> (64 - shift) : 0;
        }
    }
    m_Lanes[lane] = l0;
    m_Lanes[(lane + 1) & 3] = l1;
    m_Lanes[(lane + 2) & 3] = l2;
    m_Lanes[(lane + 3) & 3] = l3;
    m_Lane = lane;
    m_Word = word;
    m_WordFill = fill;
}

std::uint64_t TSimHash::Result() const
{
    TSimHash tail = *this;
    if (tail.m_WordFill != 0)
        tail.Step(tail.m_Word);
    while (tail.m_Lane != 0)
        tail.Step(0);
    std::uint64_t h = m_Length * kMultiplier;
    for (std::uint64_t lane : tail.m_Lanes)
        h = Mix(h, Mix(lane, 0x5851F42D4C957F2Dull));
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 33);
}

namespace {

std::uint64_t Checksum(const TLayerShape& shape, const TLayerRows& layers, TPass pass)
{
    TSimHash h;
    h.Value(g_FrameCounter);
    h.Value(kadr_now);
    h.Value(g_RandSeed);
    h.Value(g_RandIndex);
    // The cycle's own state.
    h.Value(g_PathBudget);
    h.Value(g_GroupOrderBudget);
    h.Value(g_GroupOrdersUsed);
    h.Value(g_PathMoveCount);
    h.Value(g_CompPathMoveCount);
    h.Value(g_SyncSnapshot);
    // The path searches' work this cycle and the cache of recent paths.
    h.Value(g_PathWorkCounter);
    h.Value(static_cast<std::uint32_t>(g_PathHelper.Size()));
    // Each cached path is an allocation of its own: all are asked for before the first is read.
    for (std::size_t i = 0; i < g_PathHelper.Size(); ++i) {
        const std::span<const std::uint8_t> path = g_PathHelper.Path(i);
        for (std::size_t at = 0; at < path.size(); at += 64)
            __builtin_prefetch(path.data() + at);
    }
    for (std::size_t i = 0; i < g_PathHelper.Size(); ++i) {
        const TPathDesc& d = g_PathHelper.Desc(i);
        h.Value(d.startX);
        h.Value(d.startY);
        h.Value(d.goalX);
        h.Value(d.goalY);
        h.Value(d.frame);
        h.Bytes(g_PathHelper.Path(i));
    }
    h.Bytes(g_ShiftDown);
    h.Bytes(g_CtrlDown);
    // (Whether this machine's own start state came back is its own matter: every machine marks
    // it for its own player only, so it stays out.)
    h.Bytes(g_PointFireDevice);
    for (int p = 0; p < 8; ++p) {
        h.Value(g_PlayerClickX[p]);
        h.Value(g_PlayerClickY[p]);
        h.Value(g_PlayerPrevClickX[p]);
        h.Value(g_PlayerPrevClickY[p]);
        h.Value(g_bNetDragging[p]);
    }
    {
        // The global queue is walked under its lock and the walk gives no end of its own to flush
        // at: the records are copied under the lock and hashed from the copies.
        std::vector<THeapItem> global;
        ForEachGlobalHeapItem([&global](const THeapItem& item) {
            // A network record (a departure) is queued when its message reaches this machine, at
            // the machine's own time; it counts once it runs on its agreed cycle.
            if (item.id != COMMAND_ID_NET_MESSAGE)
                global.push_back(item);
        });
        TRecordRun run(h);
        for (const THeapItem& item : global)
            run.HeapItem(item);
        run.Flush();
    }
    // The building types' production lists (a mission's goals add unit types to them).
    for (const THouseType& type : g_HouseTypes)
        Values(h, type.m_Units);
    // Players, their units and buildings.
    h.Value(g_wNumPlayer);
    for (std::uint16_t p = 0; p < g_wNumPlayer && p < 8; ++p) {
        h.Value(static_cast<std::uint8_t>(g_Strateg[p] != nullptr));
        if (g_Strateg[p] != nullptr)
            HashPlayer(h, *g_Strateg[p], pass);
        h.Value(NumUnits[p]);
        Values(h, g_UnitTypeCount[p]);
        Values(h, g_HouseTypeCount[p]);
        h.Value(g_HouseCounters[p].placed);
        h.Value(g_HouseCounters[p].lost);
        h.Value(g_HouseCounters[p].destroyed);
        HashHouses(h, g_pHouse[p], g_pHouse[p] != nullptr ? NumHouse[p] : 0);
    }
    HashHouses(h, g_pHouse[kNeutralHouseSlot], g_pHouse[kNeutralHouseSlot] != nullptr ? g_NeutralHouseCount : 0);
    // The players' economic factors: power, yields, gathering and building armour.
    for (const float* factor : {g_PowerSupply, g_PowerDemand, g_PowerSupplyScale, g_PowerDemandScale, g_OilFactor,
                                g_WoodFactor, g_MetalFactor, g_GatherFactor, g_HouseArmourFactor})
        for (int p = 0; p < 8; ++p)
            h.Value(factor[p]);
    // The shot accuracy the bombers' lead is divided by.
    for (int p = 0; p < 8; ++p)
        h.Value(g_ShotAccuracyFactor[p]);
    HashResearch(h);
    HashAssistants(h);
    // The switch that finishes constructions at the first labour loop.
    h.Value(static_cast<std::uint8_t>(g_InstantBuild ? 1 : 0));
    h.Value(g_NeutralUnitCount);
    HashUnitList(h, g_NeutralUnitList, g_UnitOrder[8]);
    h.Value(g_UnitIdCounter);
    HashShipList(h);
    // The advanced-path cells the unit walk settles, and what still waits for it.
    for (const auto* queue : {&g_AdvancedPathReleaseQueue, &g_AdvancedPathUnpathQueue}) {
        h.Value(static_cast<std::uint32_t>(queue->size()));
        for (const TCellPair& c : *queue) {
            h.Value(c.x);
            h.Value(c.y);
        }
    }
    // Shots in flight, and the explosions the cycles made (the live explosions advance with
    // drawing, so only what the cycles made is compared).
    HashShots(h);
    HashTimedEffects(h);
    HashTimedSigns(h);
    HashTargetGrid(h);
    h.Value(g_ExplosionsMade);
    h.Value(g_ExplosionTrail);
    // The map layers: the object map (buildings, trees, trenches and resources change it), the
    // cell flags, the pass maps and the units listed in each cell.
    HashLayers(h, shape, layers);
    HashShipGrid(h);
    HashTrenches(h);
    // The crops of lost barns in the order their decay draws for them. None adds nothing: a game
    // that lost no barn keeps the checksum it had before the list was covered.
    if (const std::vector<std::uint32_t>& decay = BarnDecayList(); !decay.empty()) {
        h.Value(static_cast<std::uint32_t>(decay.size()));
        h.Bytes({reinterpret_cast<const std::uint8_t*>(decay.data()), decay.size() * sizeof(std::uint32_t)});
    }
    HashGroups(h, pass);
    // The resource points the extraction buildings' sites are chosen from, as the map's load listed
    // them (a point under a building stays listed).
    h.Value(g_SpecialPointCount);
    for (int i = 0; i < g_SpecialPointCount && i < MAP_MAX_SPECIAL_POINTS; ++i) {
        h.Value(g_SpecialPoints[i].x);
        h.Value(g_SpecialPoints[i].y);
    }
    // The market: the traded totals, and automatic trading with the offer it trades. An offer
    // without automatic trading is the local player's choice on the page, which the other machines
    // of a network game never see (their trades travel as orders).
    for (const TMarketState& m : g_Market) {
        h.Value(m.autoTrade);
        if (m.autoTrade != 0) {
            for (float v : m.offer)
                h.Value(v);
            h.Value(m.target);
            h.Value(m.value);
        }
        for (float v : m.bought)
            h.Value(v);
        for (float v : m.sold)
            h.Value(v);
    }
    return h.Result();
}

} // namespace

std::uint64_t SimulationChecksum()
{
    const TLayerShape shape = CurrentShape();
    TLayerRows rows;
    HashAllRows(shape, rows);
    return Checksum(shape, rows, TPass::Full);
}

std::uint64_t CycleChecksum()
{
    RefreshLayerCache();
    return Checksum(g_LayerCache.shape, g_LayerCache.rows, TPass::Kept);
}

void ForgetKeptChecksum()
{
    g_LayerCache = TLayerCache{};
    for (std::vector<const TUnit*>& order : g_UnitOrder)
        std::vector<const TUnit*>().swap(order);
    for (TRingMemo& memo : g_RingMemos)
        memo = TRingMemo{};
}

void ListKeptChecksum(std::vector<std::string>& lines)
{
    std::size_t listed = 0;
    for (const std::vector<std::uint64_t>& row : g_LayerCache.listed)
        listed += row.size();
    std::size_t ordered = 0;
    for (const std::vector<const TUnit*>& order : g_UnitOrder)
        ordered += order.size();
    std::size_t rings = 0;
    for (const TRingMemo& memo : g_RingMemos)
        rings += memo.owner != nullptr ? 1 : 0;
    lines.push_back("kept checksum " + std::to_string(g_LayerCache.valid ? 1 : 0) + " rows " +
                    std::to_string(g_LayerCache.rows[0].size()) + " listed " + std::to_string(listed) + " ordered " +
                    std::to_string(ordered) + " rings " + std::to_string(rings));
}

void FormatChecksumLine(char (&line)[40], std::uint32_t frame, std::uint64_t checksum)
{
    std::snprintf(line, sizeof line, "%u %016llx\n", frame, static_cast<unsigned long long>(checksum));
}
