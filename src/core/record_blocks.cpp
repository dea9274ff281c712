#include "core/record_blocks.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace {

// A block is one large page, where the system gives those.
constexpr std::size_t kBlockBytes = std::size_t{2} << 20;
constexpr std::size_t kLineBytes = 64;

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

} // namespace

TRecordBlocks::TRecordBlocks(std::size_t recordBytes)
    : m_Size(recordBytes), m_RecordBytes((recordBytes + kLineBytes - 1) / kLineBytes * kLineBytes)
{
}

TRecordBlocks::~TRecordBlocks()
{
    for (void* block : m_Blocks)
        std::free(block);
}

void* TRecordBlocks::Take()
{
    if (!kKeepBlocks || m_RecordBytes > kBlockBytes)
        return ::operator new(m_RecordBytes, std::align_val_t{kLineBytes});
    const std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Free.empty()) {
        const std::size_t perBlock = kBlockBytes / m_RecordBytes;
        m_Free.reserve((m_Blocks.size() + 1) * perBlock);
        m_Blocks.reserve(m_Blocks.size() + 1);
        void* block = std::aligned_alloc(kBlockBytes, kBlockBytes);
        if (block == nullptr)
            throw std::bad_alloc();
        // Only advice: a system without large pages keeps the block in small ones.
        madvise(block, kBlockBytes, MADV_HUGEPAGE);
        m_Blocks.push_back(block);
        // The block's first record is taken first, so the records made next lie side by side.
        auto* bytes = static_cast<char*>(block);
        for (std::size_t k = perBlock; k != 0; --k)
            m_Free.push_back(bytes + (k - 1) * m_RecordBytes);
    }
    void* record = m_Free.back();
    m_Free.pop_back();
    return record;
}

void TRecordBlocks::GiveBack(void* record) noexcept
{
    if (record == nullptr)
        return;
    if (!kKeepBlocks || m_RecordBytes > kBlockBytes) {
        ::operator delete(record, std::align_val_t{kLineBytes});
        return;
    }
    const std::lock_guard<std::mutex> lock(m_Lock);
    m_Free.push_back(record);
}
