#pragma once
// Where each stored value of a unit or building lies in its live record: what a reader of the live
// record needs to take exactly the stored values, without its pointers, owned arrays or the
// compiler's padding between fields.
#include <cstdint>
#include <vector>

struct TRecordValueSpan {
    std::uint16_t at = 0;      // byte offset in the live record
    std::uint16_t size = 0;    // bytes
    std::uint16_t imageAt = 0; // byte offset in the stored image
};
using TRecordValueSpans = std::vector<TRecordValueSpan>;

// The plain values of a unit's stored image (every field WriteUnitImage writes but the link
// slots), in the image's order, with where each lies in TUnitRecord.
TRecordValueSpans UnitRecordValueSpans();
// The plain values of a building's stored record (every field WriteHouseRecord writes but the type
// index and the ship slot), in the record's order, with where each lies in THouseRecord.
TRecordValueSpans HouseRecordValueSpans();

// An accessor for a record's layout table beside the reader and writer: lists where each field
// lies instead of moving its bytes.
class TRecordSpanner {
public:
    TRecordSpanner(const void* record, TRecordValueSpans& spans) : m_Record(static_cast<const char*>(record)), m_Spans(spans) {}
    template <typename T>
    void Field(std::int32_t offset, const T& value) const
    {
        Add(offset, &value, sizeof(T));
    }
    template <typename T, std::size_t N>
    void Array(std::int32_t offset, const T (&values)[N]) const
    {
        Add(offset, values, sizeof values);
    }

private:
    void Add(std::int32_t offset, const void* value, std::size_t size) const
    {
        m_Spans.push_back({static_cast<std::uint16_t>(static_cast<const char*>(value) - m_Record),
                           static_cast<std::uint16_t>(size), static_cast<std::uint16_t>(offset)});
    }
    const char* m_Record;
    TRecordValueSpans& m_Spans;
};
