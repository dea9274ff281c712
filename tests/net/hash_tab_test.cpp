/*
 * Exercises the bucketed hash table, with strings whose case is ignored and with plain ints, and
 * the string hash and pointer comparison that come with it. The string tests hand the table heap
 * copies and count the releases to follow who owns them. The int test picks a hash simple enough
 * to work out each element's bucket by hand.
 */
#include "net/listing/hash_tab.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/listing/listing_socket.h"

namespace hash_tab_test {

namespace {

// Shared by the string tables and never reset by them, so a test that counts must set it to zero
// first.
int g_Releases = 0;
void CountingStrRelease(void* e)
{
    ++g_Releases;
    StrRelease(e);
}

// Hash and comparison must both ignore case: equal strings that hashed to different buckets would
// not be found as equal.
HashTab* StringTable(int buckets = 7)
{
    return HashTabCreate(sizeof(char*), buckets, StrHashNoCase, StrCompareNoCase, CountingStrRelease);
}

// The element is the pointer, not the text, so its address is passed. The table takes over the
// copy and frees it through its release callback.
void Put(HashTab* t, const char* text)
{
    char* copy = StrDup(text);
    HashTabPut(t, &copy);
}

// The hash as the rule reads: signed bytes folded to lower case, h = c - h * 0x63306CE7.
std::uint32_t ReferenceHash(const std::string& s)
{
    std::uint32_t h = 0;
    for (char ch : s) {
        int c = static_cast<signed char>(ch);
        if (c >= 'A' && c <= 'Z')
            c += 32;
        // The arithmetic is unsigned and wraps modulo 2^32. A byte such as 0xC0 enters as -64,
        // that is 0xFFFFFFC0, not as 192.
        h = static_cast<std::uint32_t>(c) - h * 0x63306CE7u;
    }
    return h;
}

} // namespace

// The release count follows each step: replacing gives 1, the one successful removal 2, clearing
// the two remaining entries 4, and destroying the table with one entry left 5.
TEST(HashTab, PutOfAnEqualElementReplacesAndReleasesTheStoredOne)
{
    g_Releases = 0;
    HashTab* t = StringTable();
    Put(t, "PING");
    Put(t, "ping"); // the same entry without regard to case
    EXPECT_EQ(HashTabCount(t), 1);
    EXPECT_EQ(g_Releases, 1);
    const char* probe = "PiNg";
    auto* stored = static_cast<char**>(HashTabGet(t, &probe));
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(*stored, "ping");
    Put(t, "hostname");
    Put(t, "mapname");
    EXPECT_EQ(HashTabCount(t), 3);
    EXPECT_EQ(HashTabRemove(t, &probe), 1);
    EXPECT_EQ(HashTabRemove(t, &probe), 0);
    EXPECT_EQ(g_Releases, 2);
    HashTabClear(t);
    EXPECT_EQ(HashTabCount(t), 0);
    EXPECT_EQ(g_Releases, 4);
    Put(t, "left");
    HashTabDestroy(t);
    EXPECT_EQ(g_Releases, 5);
}

TEST(HashTab, VisitsBucketsInOrderAndFindsTheFirstHit)
{
    HashTab* t = HashTabCreate(sizeof(int), 3, [](const void* e, std::int32_t n) { return *static_cast<const int*>(e) % n; },
                               [](const void* a, const void* b) { return *static_cast<const int*>(a) - *static_cast<const int*>(b); },
                               nullptr);
    // Modulo 3 puts 3 in bucket 0, then 1, 4 and 7 in bucket 1 in the order they were put, and 2
    // in bucket 2.
    for (int v : {1, 4, 2, 3, 7})
        HashTabPut(t, &v);
    std::vector<int> forward, backward;
    auto record = [](void* e, void* arg) {
        static_cast<std::vector<int>*>(arg)->push_back(*static_cast<int*>(e));
        return 1;
    };
    HashTabForEach(t, record, &forward);
    HashTabForEachReverse(t, record, &backward);
    EXPECT_EQ(forward, (std::vector<int>{3, 1, 4, 7, 2}));  // bucket 0, 1, 2
    EXPECT_EQ(backward, (std::vector<int>{3, 7, 4, 1, 2})); // each bucket last to first
    auto even = [](void* e, void*) { return *static_cast<int*>(e) % 2 == 0 ? 0 : 1; };
    // The 4 comes before the 2 because bucket 1 is visited before bucket 2.
    EXPECT_EQ(*static_cast<int*>(HashTabFindIf(t, even, nullptr)), 4);
    HashTabDestroy(t);
    EXPECT_EQ(HashTabCreate(sizeof(int), 0, StrHashNoCase, StrCompareNoCase, nullptr), nullptr);
}

TEST(HashTab, StringHashFollowsTheRuleAndIgnoresCase)
{
    for (const std::string s : {"", "a", "PING", "hostname", "Numplayers", "\xC0\xFF high bytes"}) {
        SCOPED_TRACE(s);
        const char* p = s.c_str();
        // The remainder is taken on the unsigned hash, so the expected bucket lies between 0 and
        // 499 even when the top bit is set.
        EXPECT_EQ(StrHashNoCase(&p, 500), static_cast<std::int32_t>(ReferenceHash(s) % 500u));
        std::string upper = s;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const char* q = upper.c_str();
        EXPECT_EQ(StrHashNoCase(&q, 500), StrHashNoCase(&p, 500));
    }
}

TEST(HashTab, WordCompareTellsPointersApartThatDifferOnlyAboveLowWord)
{
    // Two addresses 4 GiB apart: a difference cut to 32 bits would be 0.
    const auto* a = reinterpret_cast<const char*>(std::uintptr_t{0x100000010});
    // The addresses are only compared, never followed. The braces refuse a narrowing constant, so
    // this does not compile where uintptr_t has 32 bits.
    const auto* b = reinterpret_cast<const char*>(std::uintptr_t{0x200000010});
    EXPECT_LT(WordCompare(&a, &b), 0);
    EXPECT_GT(WordCompare(&b, &a), 0);
    EXPECT_EQ(WordCompare(&a, &a), 0);
}

} // namespace hash_tab_test
