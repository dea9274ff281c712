/*
 * Keeps fixed-size elements as raw bytes in one heap block that is enlarged on demand. DynArrPush
 * and DynArrInsertOrdered both end in DynArrInsert, which makes room through Grow before it shifts
 * and copies. DynArrRemove releases an element and leaves closing the gap to DynArrDetach, while
 * DynArrClear repeats DynArrRemove. Pointers handed out by DynArrAt or a find point into the
 * block, so growth, insertion or removal can leave them stale.
 */
#include "net/listing/dyn_arr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/error_log.h"

namespace {

// Does no range check. The insert and detach shifts rely on this when they form the address one
// past the last element.
std::uint8_t* ElementAt(const DynArr* a, std::int32_t index)
{
    return a->data + static_cast<std::size_t>(index) * static_cast<std::size_t>(a->elemSize);
}

// Makes room for one more element; false when the storage cannot grow.
bool Grow(DynArr* a)
{
    if (a->count < a->capacity)
        return true;
    // Growth is linear: a capacity of 8 goes to 16, then 24. The sums are done in 64 bits so the
    // limit check below sees the true size rather than a wrapped one.
    const std::int64_t capacity = static_cast<std::int64_t>(a->capacity) + a->growBy;
    const std::int64_t bytes = capacity * a->elemSize;
    if (capacity > std::numeric_limits<std::int32_t>::max() || bytes > std::numeric_limits<std::int32_t>::max()) {
        ReportError("DynArr: the array cannot grow any further");
        return false;
    }
    // The result goes to a local first because a failed realloc leaves the old block valid; the
    // array then keeps its data and capacity.
    auto* data = static_cast<std::uint8_t*>(std::realloc(a->data, static_cast<std::size_t>(bytes)));
    if (!data) {
        ReportError("DynArr: out of memory");
        return false;
    }
    a->data = data;
    a->capacity = static_cast<std::int32_t>(capacity);
    return true;
}

} // namespace

DynArr* DynArrCreate(std::int32_t elemSize, std::int32_t initialCapacity, ListElemRelease release)
{
    if (elemSize <= 0 || initialCapacity < 0) {
        ReportErrorInt("DynArrCreate: bad element size or capacity, size ", elemSize);
        return nullptr;
    }
    // This value also becomes growBy, so it must not stay 0, or Grow would add no room.
    if (initialCapacity == 0)
        initialCapacity = 8;
    const std::int64_t bytes = static_cast<std::int64_t>(initialCapacity) * elemSize;
    if (bytes > std::numeric_limits<std::int32_t>::max()) {
        ReportError("DynArrCreate: the storage would be too large");
        return nullptr;
    }
    auto* data = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(bytes)));
    if (!data) {
        ReportError("DynArrCreate: out of memory");
        return nullptr;
    }
    // The record is made after the storage, so the failure returns above have nothing to free. The
    // block comes from malloc because Grow reallocates it, while the record itself pairs new with
    // delete.
    auto* a = new DynArr;
    a->capacity = initialCapacity;
    a->growBy = initialCapacity;
    a->elemSize = elemSize;
    a->release = release;
    a->data = data;
    return a;
}

void DynArrDestroy(DynArr* array)
{
    if (!array)
        return;
    // The release function needs the element bytes, so it runs over all elements before the block
    // is freed.
    if (array->release)
        for (std::int32_t i = 0; i < array->count; ++i)
            array->release(ElementAt(array, i));
    std::free(array->data);
    delete array;
}

std::int32_t DynArrCount(const DynArr* array)
{
    return array ? array->count : 0;
}

void* DynArrAt(const DynArr* array, std::int32_t index)
{
    if (!array || index < 0 || index >= array->count)
        return nullptr;
    return ElementAt(array, index);
}

bool DynArrPush(DynArr* array, const void* element)
{
    // A null array counts as 0 here and is then refused by DynArrInsert.
    return DynArrInsert(array, element, DynArrCount(array));
}

bool DynArrInsert(DynArr* array, const void* element, std::int32_t index)
{
    if (!array || !element)
        return false;
    if (index < 0 || index > array->count) {
        ReportErrorInt("DynArrInsert: index outside the array ", index);
        return false;
    }
    // Must come before any element address is taken, since growing may move the block.
    if (!Grow(array))
        return false;
    const auto size = static_cast<std::size_t>(array->elemSize);
    // The ranges overlap, hence memmove. With 5 elements and index 2, elements 2 to 4 move to 3 to
    // 5; at index equal to count nothing moves.
    std::memmove(ElementAt(array, index + 1), ElementAt(array, index),
                 static_cast<std::size_t>(array->count - index) * size);
    std::memcpy(ElementAt(array, index), element, size);
    ++array->count;
    return true;
}

bool DynArrInsertOrdered(DynArr* array, const void* element, ListElemCompare compare)
{
    if (!array)
        return false;
    // Needs an array already sorted by the same compare. Elements below lo compare less than the
    // new one and those above hi compare greater or equal, so lo ends as the insertion point.
    // Inserting 20 into 10, 20, 20, 30 tries index 1, then 0, and ends with lo at 1.
    std::int32_t lo = 0;
    std::int32_t hi = array->count - 1;
    while (lo <= hi) {
        const std::int32_t mid = (lo + hi) >> 1;
        if (compare(ElementAt(array, mid), element) >= 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return DynArrInsert(array, element, lo);
}

void DynArrDetach(DynArr* array, std::int32_t index)
{
    if (!array || index < 0 || index >= array->count)
        return;
    const auto size = static_cast<std::size_t>(array->elemSize);
    // Closes the gap without calling release, so whatever the element owned is now the caller's
    // concern. For the last element the size is 0.
    std::memmove(ElementAt(array, index), ElementAt(array, index + 1),
                 static_cast<std::size_t>(array->count - index - 1) * size);
    --array->count;
}

void DynArrRemove(DynArr* array, std::int32_t index)
{
    if (!array || index < 0 || index >= array->count)
        return;
    // Release must see the element before the shift overwrites its bytes.
    if (array->release)
        array->release(ElementAt(array, index));
    DynArrDetach(array, index);
}

void DynArrReplace(DynArr* array, const void* element, std::int32_t index)
{
    if (!array || !element || index < 0 || index >= array->count)
        return;
    // The old element is released before its bytes are overwritten; the count and the position
    // stay the same.
    if (array->release)
        array->release(ElementAt(array, index));
    std::memcpy(ElementAt(array, index), element, static_cast<std::size_t>(array->elemSize));
}

void DynArrSort(DynArr* array, ListElemCompare compare)
{
    if (!array || array->count < 2)
        return;
    // qsort promises no order among elements that compare equal.
    std::qsort(array->data, static_cast<std::size_t>(array->count), static_cast<std::size_t>(array->elemSize),
               compare);
}

std::int32_t DynArrFind(const DynArr* array, const void* key, ListElemCompare compare, std::int32_t start,
                        bool ordered)
{
    if (!array || array->count == 0)
        return -1;
    if (start < 0)
        start = 0;
    if (ordered) {
        std::int32_t lo = start;
        std::int32_t hi = array->count - 1;
        bool found = false;
        while (lo <= hi) {
            const std::int32_t mid = (lo + hi) >> 1;
            const int c = compare(ElementAt(array, mid), key);
            // A match does not end the search: hi moves below it so that an earlier equal element
            // can still be found. For key 20 in 10, 20, 20, 30, index 1 matches, index 0 is less,
            // and lo ends at 1.
            if (c == 0)
                found = true;
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return found ? lo : -1;
    }
    // The key is the first argument here but the second in the ordered search, which matters to a
    // compare that treats its two sides differently.
    for (std::int32_t i = start; i < array->count; ++i)
        if (compare(key, ElementAt(array, i)) == 0)
            return i;
    return -1;
}

void DynArrForEach(DynArr* array, ListElemVisitor visitor, void* arg)
{
    if (!array)
        return;
    for (std::int32_t i = 0; i < array->count; ++i)
        visitor(ElementAt(array, i), arg);
}

void DynArrForEachReverse(DynArr* array, ListElemVisitor visitor, void* arg)
{
    if (!array)
        return;
    // Going backwards lets a visitor remove the element it was given: only elements already
    // visited shift down. In the forward walk the same removal would skip the next element.
    for (std::int32_t i = array->count - 1; i >= 0; --i)
        visitor(ElementAt(array, i), arg);
}

void* DynArrFindIf(DynArr* array, ListElemVisitor visitor, void* arg)
{
    if (!array)
        return nullptr;
    for (std::int32_t i = 0; i < array->count; ++i)
        if (visitor(ElementAt(array, i), arg) == 0)
            return ElementAt(array, i);
    return nullptr;
}

void DynArrClear(DynArr* array)
{
    if (!array)
        return;
    // Taking the last element each time means no removal has to shift others.
    for (std::int32_t i = array->count - 1; i >= 0; --i)
        DynArrRemove(array, i);
}
