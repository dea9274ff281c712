#include "core/record_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace record_blocks_test {

namespace {

struct TTaken {
    void* record = nullptr;
    std::uint8_t mark = 0;
};

std::uintptr_t Address(const TTaken& t)
{
    return reinterpret_cast<std::uintptr_t>(t.record);
}

// Every live record starts on a cache line, keeps its whole size to itself and still holds the
// bytes written into it.
void ExpectSound(std::vector<TTaken> live, std::size_t bytes)
{
    std::sort(live.begin(), live.end(), [](const TTaken& a, const TTaken& b) { return Address(a) < Address(b); });
    for (std::size_t i = 0; i < live.size(); ++i) {
        ASSERT_EQ(Address(live[i]) % 64, 0u) << "record " << i;
        if (i + 1 < live.size())
            ASSERT_GE(Address(live[i + 1]) - Address(live[i]), bytes) << "records " << i << " and " << i + 1;
        const auto* b = static_cast<const std::uint8_t*>(live[i].record);
        ASSERT_TRUE(std::all_of(b, b + bytes, [&](std::uint8_t v) { return v == live[i].mark; }))
            << "record " << i << " was written over";
    }
}

} // namespace

// Sizes below, on and past a cache line, one that is not a line's multiple and far from it, and one
// past a whole block (made on its own): each room starts a second block and takes back records
// given among records that stay.
TEST(RecordBlocksTest, RecordsTakenAndGivenBackNeverShareAByte)
{
    constexpr std::size_t kBlock = std::size_t{2} << 20;
    const std::size_t sizes[] = {1, 48, 64, 112, 376, 3000, kBlock + 1};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        TRecordBlocks room(size);
        ASSERT_GE(room.RecordBytes(), size);
        ASSERT_EQ(room.RecordBytes() % 64, 0u);
        const std::size_t count = size > kBlock ? 3 : kBlock / room.RecordBytes() + 5;
        std::vector<TTaken> live;
        for (std::size_t i = 0; i < count; ++i) {
            live.push_back({room.Take(), static_cast<std::uint8_t>(i * 7 + 1)});
            std::memset(live.back().record, live.back().mark, size);
        }
        ExpectSound(live, size);
        std::vector<TTaken> kept;
        std::size_t given = 0;
        for (std::size_t i = 0; i < live.size(); ++i) {
            if (i % 3 == 0) {
                room.GiveBack(live[i].record);
                ++given;
            } else {
                kept.push_back(live[i]);
            }
        }
        for (std::size_t i = 0; i < given; ++i) {
            kept.push_back({room.Take(), static_cast<std::uint8_t>(i * 5 + 2)});
            std::memset(kept.back().record, kept.back().mark, size);
        }
        ExpectSound(kept, size);
        for (const TTaken& t : kept)
            room.GiveBack(t.record);
        room.GiveBack(nullptr);
    }
}

} // namespace record_blocks_test
