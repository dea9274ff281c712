/*
 * Exercises the growable array of raw, fixed-size elements through its C-style functions. Elements
 * go in and come out by address, so the helpers here wrap that for ints, and a recording release
 * callback shows which elements the array gives up and in what order. The tests go from growth and
 * refused arguments through editing and ordered search to visitors and sorting. Each array is
 * created and destroyed within its test.
 */
#include "net/listing/dyn_arr.h"

#include <gtest/gtest.h>

#include <vector>

namespace dyn_arr_test {

namespace {

// Compares rather than subtracts, so that ints far apart cannot overflow and turn the sign round.
int CompareInt(const void* a, const void* b)
{
    const int x = *static_cast<const int*>(a);
    const int y = *static_cast<const int*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Pairs {key, tag}: equal keys compare equal whatever the tag, so the tags tell places apart.
struct Tagged {
    int key;
    int tag;
};
int CompareKey(const void* a, const void* b)
{
    return CompareInt(&static_cast<const Tagged*>(a)->key, &static_cast<const Tagged*>(b)->key);
}

// Values in the order they were released. It outlives a test, so a test that reads it must clear
// it first.
std::vector<int> g_Released;
void RecordRelease(void* e)
{
    g_Released.push_back(*static_cast<int*>(e));
}

std::vector<int> Contents(const DynArr* a)
{
    std::vector<int> v;
    for (int i = 0; i < DynArrCount(a); ++i)
        v.push_back(*static_cast<int*>(DynArrAt(a, i)));
    return v;
}

// Builds an array by pushing the values in order. The caller owns it and must destroy it.
DynArr* Of(std::initializer_list<int> values, ListElemRelease release = nullptr)
{
    DynArr* a = DynArrCreate(sizeof(int), 0, release);
    for (int v : values)
        DynArrPush(a, &v);
    return a;
}

} // namespace

TEST(DynArr, GrowsByItsInitialCapacityAndZeroMeansEight)
{
    struct Case {
        int initial;
        int step;
    };
    for (const Case c : {Case{0, 8}, Case{64, 64}, Case{3, 3}}) {
        SCOPED_TRACE(c.initial);
        DynArr* a = DynArrCreate(sizeof(int), c.initial, nullptr);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->capacity, c.step);
        for (int i = 0; i < c.step; ++i)
            DynArrPush(a, &i);
        // With an initial capacity of 3, three pushes leave it at 3; the fourth raises it to 6
        // with a count of 4.
        EXPECT_EQ(a->capacity, c.step); // full, not yet grown
        const int one = 1;
        DynArrPush(a, &one);
        EXPECT_EQ(a->capacity, 2 * c.step);
        EXPECT_EQ(DynArrCount(a), c.step + 1);
        DynArrDestroy(a);
    }
}

// An insertion may name any index from 0 to the count, while the other calls need an existing
// element. With three elements index 3 is accepted and 4 refused; after that insertion 4 is just
// past the end for replacing and reading.
TEST(DynArr, RefusesBadShapesAndIndicesWithoutTouchingTheArray)
{
    EXPECT_EQ(DynArrCreate(0, 4, nullptr), nullptr);
    EXPECT_EQ(DynArrCreate(4, -1, nullptr), nullptr);
    DynArr* a = Of({1, 2, 3});
    const int x = 9;
    EXPECT_FALSE(DynArrInsert(a, &x, 4));
    EXPECT_FALSE(DynArrInsert(a, &x, -1));
    EXPECT_TRUE(DynArrInsert(a, &x, 3)); // at the end is an insertion
    DynArrRemove(a, 7);
    DynArrDetach(a, -1);
    DynArrReplace(a, &x, 4);
    EXPECT_EQ(DynArrAt(a, 4), nullptr);
    EXPECT_EQ(DynArrAt(a, -1), nullptr);
    EXPECT_EQ(Contents(a), (std::vector<int>{1, 2, 3, 9}));
    DynArrDestroy(a);
}

// Removing, replacing, clearing and destroying release an element; detaching drops it without the
// callback. The expected lists build on one another, so the order of the calls matters.
TEST(DynArr, InsertRemoveDetachAndReplaceMoveAndReleaseAsTold)
{
    g_Released.clear();
    DynArr* a = Of({1, 2, 3, 4}, RecordRelease);
    const int five = 5;
    DynArrInsert(a, &five, 1);
    EXPECT_EQ(Contents(a), (std::vector<int>{1, 5, 2, 3, 4}));
    DynArrDetach(a, 0); // no release
    EXPECT_TRUE(g_Released.empty());
    // Detaching the 1 has moved the rest down to 5, 2, 3, 4, so index 1 is now the 2.
    DynArrRemove(a, 1);
    EXPECT_EQ(g_Released, (std::vector<int>{2}));
    const int six = 6;
    DynArrReplace(a, &six, 0);
    EXPECT_EQ(g_Released, (std::vector<int>{2, 5}));
    EXPECT_EQ(Contents(a), (std::vector<int>{6, 3, 4}));
    DynArrClear(a); // last to first
    EXPECT_EQ(g_Released, (std::vector<int>{2, 5, 4, 3, 6}));
    EXPECT_EQ(DynArrCount(a), 0);
    DynArrClear(a); // an empty array: nothing
    EXPECT_EQ(g_Released.size(), 5u);
    DynArrPush(a, &six);
    DynArrDestroy(a); // destroy releases what is left
    EXPECT_EQ(g_Released.back(), 6);
}

// The ordered calls rely on the array already being sorted by the same comparison, so the pushes
// below are in key order. The tags show which of several equal keys was reached.
TEST(DynArr, OrderedInsertGoesBeforeEqualsAndOrderedFindGivesTheFirstEqual)
{
    DynArr* a = DynArrCreate(sizeof(Tagged), 2, nullptr);
    for (Tagged t : {Tagged{1, 0}, Tagged{3, 1}, Tagged{3, 2}, Tagged{3, 3}, Tagged{7, 4}})
        DynArrPush(a, &t);
    const Tagged probe{3, 99};
    // The keys are 1, 3, 3, 3, 7, so the new 3 lands at index 1, ahead of the three already there.
    DynArrInsertOrdered(a, &probe, CompareKey);
    EXPECT_EQ(static_cast<Tagged*>(DynArrAt(a, 1))->tag, 99);
    EXPECT_EQ(DynArrFind(a, &probe, CompareKey, 0, true), 1);
    const Tagged big{9, 0};
    const Tagged small{0, 0};
    const Tagged absent{4, 0};
    DynArrInsertOrdered(a, &big, CompareKey);
    DynArrInsertOrdered(a, &small, CompareKey);
    EXPECT_EQ(static_cast<Tagged*>(DynArrAt(a, 0))->key, 0);
    EXPECT_EQ(static_cast<Tagged*>(DynArrAt(a, DynArrCount(a) - 1))->key, 9);
    EXPECT_EQ(DynArrFind(a, &absent, CompareKey, 0, true), -1);
    // Linear: the first equal from the start index on.
    EXPECT_EQ(DynArrFind(a, &probe, CompareKey, 0, false), 2);
    EXPECT_EQ(DynArrFind(a, &probe, CompareKey, 4, false), 4);
    EXPECT_EQ(DynArrFind(a, &probe, CompareKey, 6, false), -1);
    EXPECT_EQ(DynArrFind(nullptr, &probe, CompareKey, 0, false), -1);
    DynArrDestroy(a);
    DynArr* empty = DynArrCreate(sizeof(Tagged), 0, nullptr);
    EXPECT_EQ(DynArrFind(empty, &probe, CompareKey, 0, true), -1);
    DynArrDestroy(empty);
}

TEST(DynArr, VisitorsWalkBothWaysAndFindIfStopsAtTheFirstZero)
{
    DynArr* a = Of({4, 8, 15, 16});
    std::vector<int> seen;
    // The lambdas capture nothing, so that they convert to plain function pointers; the vector
    // travels through the argument instead.
    auto record = [](void* e, void* arg) {
        static_cast<std::vector<int>*>(arg)->push_back(*static_cast<int*>(e));
        return 1;
    };
    DynArrForEach(a, record, &seen);
    DynArrForEachReverse(a, record, &seen);
    EXPECT_EQ(seen, (std::vector<int>{4, 8, 15, 16, 16, 15, 8, 4}));
    // For the search a zero means found: 4 and 8 return 1 and are passed over, 15 returns 0 and is
    // the result.
    auto odd = [](void* e, void*) { return *static_cast<int*>(e) % 2 == 1 ? 0 : 1; };
    EXPECT_EQ(*static_cast<int*>(DynArrFindIf(a, odd, nullptr)), 15);
    auto never = [](void*, void*) { return 1; };
    EXPECT_EQ(DynArrFindIf(a, never, nullptr), nullptr);
    // Swapping the arguments reverses the order, which gives a descending sort.
    DynArrSort(a, [](const void* x, const void* y) { return CompareInt(y, x); });
    EXPECT_EQ(Contents(a), (std::vector<int>{16, 15, 8, 4}));
    DynArrDestroy(a);
    DynArr* empty = DynArrCreate(sizeof(int), 0, nullptr);
    EXPECT_EQ(DynArrFindIf(empty, odd, nullptr), nullptr);
    DynArrDestroy(empty);
}

} // namespace dyn_arr_test
