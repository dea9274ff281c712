#include "world/units/unit_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "world/units/unit.h"

namespace unit_records_test {

namespace {

// More records than one block holds, so the room must start a second block.
constexpr std::size_t kManyRecords = 9000;

struct TTaken {
    void* record = nullptr;
    std::uint8_t mark = 0;
};

std::uintptr_t Address(const TTaken& t)
{
    return reinterpret_cast<std::uintptr_t>(t.record);
}

void Fill(TTaken& t)
{
    std::memset(t.record, t.mark, sizeof(TUnit));
}

// Every live record starts on a cache line, keeps its whole size to itself and still holds the
// bytes written into it.
void ExpectSound(std::vector<TTaken> live)
{
    std::sort(live.begin(), live.end(), [](const TTaken& a, const TTaken& b) { return Address(a) < Address(b); });
    for (std::size_t i = 0; i < live.size(); ++i) {
        ASSERT_EQ(Address(live[i]) % 64, 0u) << "record " << i;
        if (i + 1 < live.size())
            ASSERT_GE(Address(live[i + 1]) - Address(live[i]), sizeof(TUnit)) << "records " << i << " and " << i + 1;
        const auto* bytes = static_cast<const std::uint8_t*>(live[i].record);
        ASSERT_TRUE(std::all_of(bytes, bytes + sizeof(TUnit), [&](std::uint8_t b) { return b == live[i].mark; }))
            << "record " << i << " was written over";
    }
}

} // namespace

TEST(UnitRecordsTest, RecordsTakenAndGivenBackNeverShareABytePastOneBlock)
{
    std::vector<TTaken> live;
    for (std::size_t i = 0; i < kManyRecords; ++i) {
        live.push_back({TakeUnitRecord(), static_cast<std::uint8_t>(i * 7 + 1)});
        Fill(live.back());
    }
    ExpectSound(live);
    // Every third given back and taken again, among records that stay: each is handed out once.
    std::vector<TTaken> kept;
    std::size_t given = 0;
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (i % 3 == 0) {
            GiveBackUnitRecord(live[i].record);
            ++given;
        } else {
            kept.push_back(live[i]);
        }
    }
    for (std::size_t i = 0; i < given; ++i) {
        kept.push_back({TakeUnitRecord(), static_cast<std::uint8_t>(i * 5 + 2)});
        Fill(kept.back());
    }
    ExpectSound(kept);
    for (const TTaken& t : kept)
        GiveBackUnitRecord(t.record);
    GiveBackUnitRecord(nullptr);
}

TEST(UnitRecordsTest, UnitsMadeByNewLieOnCacheLines)
{
    std::vector<TUnit*> units;
    for (int i = 0; i < 100; ++i)
        units.push_back(new TUnit(0, 0));
    for (const TUnit* u : units)
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(u) % 64, 0u);
    for (TUnit* u : units)
        delete u;
}

} // namespace unit_records_test
