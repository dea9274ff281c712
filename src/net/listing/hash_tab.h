#pragma once
// The game listing's hash table: a fixed number of buckets, each a DynArr of the table's element
// size. Elements are copied in by value; an equal element put again replaces (and releases) the
// stored one. Also the element functions the listing hands to its containers.
#include <cstdint>

#include "net/listing/dyn_arr.h"

// The bucket of an element: 0 .. bucketCount-1.
using ListElemHash = std::int32_t (*)(const void* element, std::int32_t bucketCount);

struct HashTab {
    DynArr** buckets = nullptr;
    std::int32_t bucketCount = 0;
    ListElemRelease release = nullptr;
    ListElemHash hash = nullptr;
    ListElemCompare compare = nullptr;
};

// Buckets start with capacity 4. A bucket count below 1 is refused (logged) and gives none.
HashTab* HashTabCreate(std::int32_t elemSize, std::int32_t bucketCount, ListElemHash hash, ListElemCompare compare,
                       ListElemRelease release);
HashTab* HashTabCreateSized(std::int32_t elemSize, std::int32_t bucketCount, std::int32_t bucketCapacity,
                            ListElemHash hash, ListElemCompare compare, ListElemRelease release);
void HashTabDestroy(HashTab* table);
std::int32_t HashTabCount(const HashTab* table);
bool HashTabPut(HashTab* table, const void* element);
// 1 when an equal element was removed (and released), else 0.
int HashTabRemove(HashTab* table, const void* element);
// The stored element equal to the probe, or none.
void* HashTabGet(const HashTab* table, const void* element);
void HashTabForEach(HashTab* table, ListElemVisitor visitor, void* arg);
void HashTabForEachReverse(HashTab* table, ListElemVisitor visitor, void* arg);
void* HashTabFindIf(HashTab* table, ListElemVisitor visitor, void* arg);
void HashTabClear(HashTab* table);

// Elements whose first word points to a NUL-terminated string: hash and compare without regard
// to ASCII case, and release that frees the string (allocated with malloc, as StrDup does).
std::int32_t StrHashNoCase(const void* element, std::int32_t bucketCount);
int StrCompareNoCase(const void* a, const void* b);
void StrRelease(void* element);
// Elements whose first word is an interned string pointer: equal exactly when the pointers are.
int WordCompare(const void* a, const void* b);

// Case-insensitive comparison of two texts, ASCII letters folded to lower case (<0, 0, >0).
int StrICmp(const char* a, const char* b);
