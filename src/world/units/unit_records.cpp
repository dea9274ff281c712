#include "world/units/unit_records.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

#include "world/units/unit.h"

namespace {

// A block is one large page, where the system gives those.
constexpr std::size_t kBlockBytes = std::size_t{2} << 20;
constexpr std::size_t kLineBytes = 64;
constexpr std::size_t kRecordBytes = (sizeof(TUnit) + kLineBytes - 1) / kLineBytes * kLineBytes;
constexpr std::size_t kRecordsPerBlock = kBlockBytes / kRecordBytes;

// Under the address checker each record is its own allocation, so a use after delete is caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kKeepBlocks = false;
#else
constexpr bool kKeepBlocks = true;
#endif
#else
constexpr bool kKeepBlocks = true;
#endif

// Units are made and deleted on the main thread during play, but loaders and tests may make them
// elsewhere: the lock guards the lists. The room is never destroyed: a unit deleted while the
// program's statics are torn down still finds it.
struct TRecordRoom {
    std::mutex lock;
    std::vector<void*> blocks; // every block made, never freed
    // The records free to take, the next one last. Its room holds every record of every block, so
    // a record given back never needs more.
    std::vector<void*> free;
};

TRecordRoom& Room()
{
    static auto* room = new TRecordRoom;
    return *room;
}

} // namespace

void* TakeUnitRecord()
{
    if (!kKeepBlocks)
        return ::operator new(sizeof(TUnit), std::align_val_t{kLineBytes});
    TRecordRoom& room = Room();
    const std::lock_guard<std::mutex> lock(room.lock);
    if (room.free.empty()) {
        room.free.reserve((room.blocks.size() + 1) * kRecordsPerBlock);
        room.blocks.reserve(room.blocks.size() + 1);
        void* block = std::aligned_alloc(kBlockBytes, kBlockBytes);
        if (block == nullptr)
            throw std::bad_alloc();
        // Only advice: a system without large pages keeps the block in small ones.
        madvise(block, kBlockBytes, MADV_HUGEPAGE);
        room.blocks.push_back(block);
        // The block's first record is taken first, so the units made next lie side by side.
        auto* bytes = static_cast<char*>(block);
        for (std::size_t k = kRecordsPerBlock; k != 0; --k)
            room.free.push_back(bytes + (k - 1) * kRecordBytes);
    }
    void* record = room.free.back();
    room.free.pop_back();
    return record;
}

void GiveBackUnitRecord(void* record) noexcept
{
    if (record == nullptr)
        return;
    if (!kKeepBlocks) {
        ::operator delete(record, std::align_val_t{kLineBytes});
        return;
    }
    TRecordRoom& room = Room();
    const std::lock_guard<std::mutex> lock(room.lock);
    room.free.push_back(record);
}
