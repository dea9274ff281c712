/*
 * A hash table whose buckets are DynArr arrays, followed by ready-made hash, compare and release
 * functions for elements that begin with a pointer. Put, get and remove all pick a bucket with
 * BucketOf and then search it linearly with the table's compare. The hash and compare must
 * therefore agree: elements that compare equal need the same bucket, or a lookup misses them.
 * Releasing elements is left to the bucket arrays, which are given the table's release function.
 */
#include "net/listing/hash_tab.h"

#include <cstdlib>

#include "core/error_log.h"

namespace {

DynArr* BucketOf(const HashTab* table, const void* element)
{
    // The hash functions reduce by the bucket count themselves; a stray result must still land
    // inside the table.
    const auto h = static_cast<std::uint32_t>(table->hash(element, table->bucketCount));
    // The unsigned cast also handles negative results: a hash of -1 with 10 buckets lands in
    // bucket 5.
    return table->buckets[h % static_cast<std::uint32_t>(table->bucketCount)];
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

HashTab* HashTabCreate(std::int32_t elemSize, std::int32_t bucketCount, ListElemHash hash, ListElemCompare compare,
                       ListElemRelease release)
{
    // Each bucket starts with room for 4 elements and, as DynArr grows by its initial capacity,
    // gains 4 at a time.
    return HashTabCreateSized(elemSize, bucketCount, 4, hash, compare, release);
}

HashTab* HashTabCreateSized(std::int32_t elemSize, std::int32_t bucketCount, std::int32_t bucketCapacity,
                            ListElemHash hash, ListElemCompare compare, ListElemRelease release)
{
    if (bucketCount < 1 || !hash || !compare) {
        ReportErrorInt("HashTabCreate: bad bucket count or functions, buckets ", bucketCount);
        return nullptr;
    }
    auto* table = new HashTab;
    // The trailing parentheses set every bucket pointer to null. If a later DynArrCreate fails,
    // HashTabDestroy can then walk the whole table, since DynArrDestroy ignores null.
    table->buckets = new DynArr*[static_cast<std::size_t>(bucketCount)]();
    table->bucketCount = bucketCount;
    table->release = release;
    table->hash = hash;
    table->compare = compare;
    for (std::int32_t i = 0; i < bucketCount; ++i) {
        table->buckets[i] = DynArrCreate(elemSize, bucketCapacity, release);
        if (!table->buckets[i]) {
            HashTabDestroy(table);
            return nullptr;
        }
    }
    return table;
}

void HashTabDestroy(HashTab* table)
{
    if (!table)
        return;
    for (std::int32_t i = 0; i < table->bucketCount; ++i)
        DynArrDestroy(table->buckets[i]);
    delete[] table->buckets;
    delete table;
}

std::int32_t HashTabCount(const HashTab* table)
{
    if (!table)
        return 0;
    std::int32_t n = 0;
    // No running total is kept, so each call visits every bucket.
    for (std::int32_t i = 0; i < table->bucketCount; ++i)
        n += DynArrCount(table->buckets[i]);
    return n;
}

bool HashTabPut(HashTab* table, const void* element)
{
    if (!table || !element)
        return false;
    DynArr* bucket = BucketOf(table, element);
    // The search is linear because buckets are not sorted: new elements are appended.
    const std::int32_t index = DynArrFind(bucket, element, table->compare, 0, false);
    if (index >= 0) {
        // An equal element is released and overwritten in place, so the table holds at most one of
        // each and its count does not change.
        DynArrReplace(bucket, element, index);
        return true;
    }
    return DynArrPush(bucket, element);
}

int HashTabRemove(HashTab* table, const void* element)
{
    if (!table || !element)
        return 0;
    DynArr* bucket = BucketOf(table, element);
    const std::int32_t index = DynArrFind(bucket, element, table->compare, 0, false);
    if (index < 0)
        return 0;
    // The release function runs on the stored element, not on the one passed in, which serves just
    // as a search key.
    DynArrRemove(bucket, index);
    return 1;
}

void* HashTabGet(const HashTab* table, const void* element)
{
    if (!table || !element)
        return nullptr;
    DynArr* bucket = BucketOf(table, element);
    const std::int32_t index = DynArrFind(bucket, element, table->compare, 0, false);
    // The result points into the bucket's storage, so a later put or remove may invalidate it.
    // Fields that the hash or compare reads must not be changed through it, or the element would
    // sit in the wrong bucket.
    return index < 0 ? nullptr : DynArrAt(bucket, index);
}

void HashTabForEach(HashTab* table, ListElemVisitor visitor, void* arg)
{
    if (!table)
        return;
    for (std::int32_t i = 0; i < table->bucketCount; ++i)
        DynArrForEach(table->buckets[i], visitor, arg);
}

void HashTabForEachReverse(HashTab* table, ListElemVisitor visitor, void* arg)
{
    if (!table)
        return;
    // Only the order inside each bucket is reversed; the buckets themselves are still taken from
    // first to last. This lets a visitor remove the element it is given.
    for (std::int32_t i = 0; i < table->bucketCount; ++i)
        DynArrForEachReverse(table->buckets[i], visitor, arg);
}

void* HashTabFindIf(HashTab* table, ListElemVisitor visitor, void* arg)
{
    if (!table)
        return nullptr;
    // Stops at the first bucket with a hit, so among several matches the bucket order decides.
    for (std::int32_t i = 0; i < table->bucketCount; ++i)
        if (void* hit = DynArrFindIf(table->buckets[i], visitor, arg))
            return hit;
    return nullptr;
}

void HashTabClear(HashTab* table)
{
    if (!table)
        return;
    // The emptied buckets keep their storage, and the table can be filled again.
    for (std::int32_t i = 0; i < table->bucketCount; ++i)
        DynArrClear(table->buckets[i]);
}

std::int32_t StrHashNoCase(const void* element, std::int32_t bucketCount)
{
    // The element's first bytes are read as a string pointer. A null string hashes like an empty
    // one, to bucket 0, which matches StrICmp treating the two as equal.
    const char* s = *static_cast<const char* const*>(element);
    std::uint32_t h = 0;
    // Bytes are taken as signed chars; only ASCII letters fold, so a byte above 127 hashes as
    // its negative value on every machine.
    for (; s && *s; ++s) {
        const auto c = static_cast<std::int32_t>(static_cast<signed char>(LowerAscii(*s)));
        // The arithmetic is unsigned, so it wraps modulo 2^32 by definition. Folding the case
        // first gives "Ab" and "aB" the same hash.
        h = static_cast<std::uint32_t>(c) - h * 0x63306CE7u;
    }
    if (bucketCount < 1)
        return 0;
    return static_cast<std::int32_t>(h % static_cast<std::uint32_t>(bucketCount));
}

int StrICmp(const char* a, const char* b)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(LowerAscii(*a));
        const auto cb = static_cast<unsigned char>(LowerAscii(*b));
        // The zero test ends the loop when both strings finish together. A shorter string differs
        // at its terminator: "ab" against "abc" gives 0 - 99 = -99, so it sorts first.
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

int StrCompareNoCase(const void* a, const void* b)
{
    return StrICmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

void StrRelease(void* element)
{
    char*& s = *static_cast<char**>(element);
    // The string must come from malloc or its relatives. A null pointer is fine, as free ignores
    // it.
    std::free(s);
    s = nullptr;
}

int WordCompare(const void* a, const void* b)
{
    // Pointers are compared, not subtracted: a difference cut to 32 bits could call two strings
    // the same.
    const auto pa = reinterpret_cast<std::uintptr_t>(*static_cast<const void* const*>(a));
    const auto pb = reinterpret_cast<std::uintptr_t>(*static_cast<const void* const*>(b));
    // This compares the stored addresses, not what they point to, so equal texts at two addresses
    // count as different.
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}
