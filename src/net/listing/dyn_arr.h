#pragma once
// The game listing's growable array of fixed-size elements. Elements are copied in and out by
// value (a byte copy of the element size); the optional release function is called on every
// element the array destroys. Plain functions over a plain record, as the rest of the listing.
#include <cstdint>

using ListElemRelease = void (*)(void* element);
// 0 when a and b are the same entry; below 0 when a sorts first.
using ListElemCompare = int (*)(const void* a, const void* b);
// Visitors get the element and the caller's argument; a find stops at the first 0.
using ListElemVisitor = int (*)(void* element, void* arg);

struct DynArr {
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    std::int32_t elemSize = 0;
    std::int32_t growBy = 0;
    ListElemRelease release = nullptr;
    std::uint8_t* data = nullptr;
};

// An initial capacity of 0 means 8; the array grows by its initial capacity. A size or capacity
// below 0 (or 0 for the size) is refused with a logged error and gives none.
DynArr* DynArrCreate(std::int32_t elemSize, std::int32_t initialCapacity, ListElemRelease release);
void DynArrDestroy(DynArr* array);
std::int32_t DynArrCount(const DynArr* array);
// None for an index outside 0 .. count-1.
void* DynArrAt(const DynArr* array, std::int32_t index);
// Insertions return false (and change nothing) for an index outside 0 .. count or when the
// storage cannot grow; both are logged.
bool DynArrPush(DynArr* array, const void* element);
bool DynArrInsert(DynArr* array, const void* element, std::int32_t index);
// Inserts before every element that compares greater or equal.
bool DynArrInsertOrdered(DynArr* array, const void* element, ListElemCompare compare);
// Removal without and with release; an index outside the array does nothing.
void DynArrDetach(DynArr* array, std::int32_t index);
void DynArrRemove(DynArr* array, std::int32_t index);
void DynArrReplace(DynArr* array, const void* element, std::int32_t index);
void DynArrSort(DynArr* array, ListElemCompare compare);
// Searches from start to the end: ordered (binary search with compare(element, key), giving the
// first equal element) or linear (compare(key, element)). -1 when absent.
std::int32_t DynArrFind(const DynArr* array, const void* key, ListElemCompare compare, std::int32_t start,
                        bool ordered);
void DynArrForEach(DynArr* array, ListElemVisitor visitor, void* arg);
void DynArrForEachReverse(DynArr* array, ListElemVisitor visitor, void* arg);
// The first element for which the visitor returns 0; none when every call returned non-zero.
void* DynArrFindIf(DynArr* array, ListElemVisitor visitor, void* arg);
// Removes (with release) every element, last to first; the storage stays.
void DynArrClear(DynArr* array);
