#pragma once
// Room for records of one size, side by side in large blocks, each record starting on a cache
// line. Records the game walks by the thousand every cycle (units, groups, queued commands),
// allocated one by one, lie scattered among short-lived allocations over many pages, and the walk
// meets a page missing from the address cache at many records. A record given back is taken again
// by the next one made; the blocks live as long as the room, and a room made for the program is
// never destroyed (a record deleted while the program's statics are torn down still finds it).
//
// Threads: any; one lock guards each room (records are made on the main thread during play, but
// loaders and tests may make them elsewhere).
#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

class TRecordBlocks {
public:
    // Records of recordBytes, each rounded up to whole cache lines.
    explicit TRecordBlocks(std::size_t recordBytes);
    ~TRecordBlocks();
    TRecordBlocks(const TRecordBlocks&) = delete;
    TRecordBlocks& operator=(const TRecordBlocks&) = delete;

    // Room for one record. Throws std::bad_alloc as new does.
    void* Take();
    // Gives back what Take gave; null is ignored.
    void GiveBack(void* record) noexcept;
    // For a class's own new and delete: a size other than the one the room was made for (a class
    // derived from it) is left to the global ones.
    void* TakeSized(std::size_t size) { return size == m_Size ? Take() : ::operator new(size); }
    void GiveBackSized(void* record, std::size_t size) noexcept
    {
        if (size == m_Size)
            GiveBack(record);
        else
            ::operator delete(record);
    }
    std::size_t RecordBytes() const { return m_RecordBytes; }

private:
    std::size_t m_Size;
    std::size_t m_RecordBytes;
    std::mutex m_Lock;
    std::vector<void*> m_Blocks;
    // The records free to take, the next one last. Its room holds every record of every block, so
    // a record given back never needs more.
    std::vector<void*> m_Free;
};
