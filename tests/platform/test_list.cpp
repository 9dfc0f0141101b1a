/*
 * Exercises the growable item list: inserting, deleting, moving, sorting, searching, locking and
 * where its items are stored. The fixture owns one list, which a test creates with Make or
 * directly and TearDown destroys; further lists are destroyed by the tests that make them. Besides
 * plain lists, which copy items of a fixed size, there are heap lists, whose items are pointers to
 * blocks the list allocates, and placed lists, which live in the caller's storage. The checks read
 * the item count, capacity and item pointer straight from the list structure.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include <vector>
#include "nklist.h"
#include "result.h"

namespace {

// Fits lists of int-sized items alone; the vector is a copy, so it stays valid when the list
// changes or moves its storage.
std::vector<int> Values(const tNKLIST* list)
{
    const int* p = static_cast<const int*>(list->pItems);
    return std::vector<int>(p, p + list->nCount);
}

struct ListFixture : ::testing::Test {
    // Also runs for a test that made no list: Destroy accepts null and returns NK_S_FALSE.
    void TearDown() override { NkList_Destroy(list); }
    void Make(uint32_t flags = 0, int32_t itemSize = NKLIST_DEFAULT)
    {
        ASSERT_EQ(0, NkList_CreateExZ(&list, itemSize, NKLIST_DEFAULT, NKLIST_DEFAULT, flags, 0, nullptr, nullptr));
    }
    // Index -1 appends.
    void Fill(std::initializer_list<int> v) { ASSERT_EQ(0, NkList_InsertList(list, -1, v.begin(), static_cast<int32_t>(v.size()))); }
    tNKLIST* list = nullptr;
};

using List = ListFixture;

TEST_F(List, InsertAndDeleteRanges)
{
    Make();
    EXPECT_EQ(4, list->nItemSize);
    Fill({1, 2, 3});
    int mid[] = {9, 8};
    ASSERT_EQ(0, NkList_InsertList(list, 1, mid, 2));
    EXPECT_EQ((std::vector<int>{1, 9, 8, 2, 3}), Values(list));
    EXPECT_EQ(0, NkList_DeleteList(list, 1, 2, 0));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Values(list));
    // A count of -1 reaches to the end of the list, here items 1 and 2.
    EXPECT_EQ(0, NkList_DeleteList(list, 1, -1, 0));  // to the end
    EXPECT_EQ((std::vector<int>{1}), Values(list));
    // One item is left, so index 5 lies beyond the end and is refused rather than taken as an
    // append.
    EXPECT_EQ(NK_E_INVALIDARG, NkList_InsertList(list, 5, mid, 1));
    EXPECT_EQ(NK_E_INVALIDARG, NkList_DeleteList(list, 3, 1, 0));
    // Index 1 equals the count: one past the last item has no address.
    EXPECT_EQ(nullptr, NkList_GetItemAddress(list, 1));
    EXPECT_EQ(list->pItems, NkList_GetItemAddress(list, 0));
}

TEST_F(List, GrowthKeepsItemsAndCopiesFromItselfSafely)
{
    Make();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(0, NkList_InsertList(list, -1, &i, 1));
    EXPECT_EQ(1000, list->nCount);
    EXPECT_GE(list->nCapacity, 1000);
    // Duplicating a stretch of the list into itself, across a growth.
    ASSERT_EQ(0, NkList_InsertList(list, 0, NkList_GetItemAddress(list, 990), 10));
    // The source pointed into storage that the growth may replace and the insert shifts. The
    // copies 990 to 999 must be whole, followed by the old items from 0.
    std::vector<int> v = Values(list);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(990 + i, v[i]);
    EXPECT_EQ(0, v[10]);
    EXPECT_EQ(999, v.back());
    EXPECT_EQ(0, NkList_DeleteList(list, 0, -1, 0));
    EXPECT_LT(list->nCapacity, 1000);  // storage goes back when the list empties
}

TEST_F(List, WideItemsAndZeroFill)
{
    struct Rec { int a; double b; };
    Make(NKLIST_ZEROFILL, sizeof(Rec));
    Rec r{7, 2.5};
    ASSERT_EQ(0, NkList_InsertList(list, -1, &r, 1));
    ASSERT_EQ(0, NkList_GrowAllocated(list, 64));
    // Growing adds room, not items.
    EXPECT_EQ(1, list->nCount);
    Rec zero{};
    // Slot 10 lies past the one item but inside the grown room, so it has to be zeroed already.
    EXPECT_EQ(0, std::memcmp(static_cast<char*>(list->pItems) + sizeof(Rec) * 10, &zero, sizeof zero));
    // Items are wider than a pointer here, and the match is on their leading bytes: 7 is the first
    // record's a.
    EXPECT_EQ(0, NkList_FindSpecificItemRange(list, 0, -1, reinterpret_cast<void*>(7)));
}

// A small list's first items share its block; growing moves them out whole, zero-fill and all.
TEST_F(List, FirstItemsInTheListsOwnBlockMoveOutWhenItGrows)
{
    ASSERT_EQ(0, NkList_CreateExZ(&list, 8, 4, 4, NKLIST_ZEROFILL, 0, nullptr, nullptr));
    // The items start right behind the list's header, in the same allocation.
    EXPECT_EQ(static_cast<void*>(list + 1), list->pItems);
    EXPECT_EQ(4, list->nCapacity);
    const int64_t first[] = {1, 2, 3, 4};
    ASSERT_EQ(0, NkList_InsertList(list, -1, first, 4));
    EXPECT_EQ(static_cast<void*>(list + 1), list->pItems) << "four fit where they are";
    // The hardest case for one insert: the source is items 2 and 3 of the list itself, and six
    // items no longer fit in four slots, so the storage moves in the same call. The old block must
    // stay readable until the source is copied.
    ASSERT_EQ(0, NkList_InsertList(list, 0, NkList_GetItemAddress(list, 2), 2));
    EXPECT_NE(static_cast<void*>(list + 1), list->pItems);
    const int64_t* items = static_cast<const int64_t*>(list->pItems);
    EXPECT_EQ((std::vector<int64_t>{3, 4, 1, 2, 3, 4}), std::vector<int64_t>(items, items + 6));
    // The unused slots of the new block must be zeroed too, not just those of the first one.
    for (int32_t i = 6; i < list->nCapacity; ++i)
        EXPECT_EQ(0, items[i]);
    tNKLIST* big = nullptr;
    ASSERT_EQ(0, NkList_CreateExZ(&big, 4, 1000, 16, 0, 0, nullptr, nullptr));
    EXPECT_NE(static_cast<void*>(big + 1), big->pItems) << "many items get a block of their own";
    EXPECT_EQ(NK_S_OK, NkList_Destroy(big));
}

// A list in storage of the caller's: its items stay there while they fit, Destroy frees only what
// grew out of it.
TEST(PlacedList, KeepsItsItemsInTheStorageUntilTheyOutgrowIt)
{
    // Room for the header and three ints, aligned for the header.
    alignas(8) unsigned char storage[sizeof(tNKLIST) + 3 * sizeof(int)] = {};
    tNKLIST* list = nullptr;
    // Refused in turn: storage one byte too small for the header, storage that is misaligned, and
    // a locked list.
    EXPECT_EQ(NK_E_INVALIDARG, NkList_CreatePlaced(&list, storage, sizeof(tNKLIST) - 1, 4, 0, 4, 0));
    EXPECT_EQ(NK_E_INVALIDARG, NkList_CreatePlaced(&list, storage + 1, sizeof(tNKLIST), 4, 0, 4, 0));
    EXPECT_EQ(NK_E_INVALIDARG, NkList_CreatePlaced(&list, storage, sizeof storage, 4, 0, 4, NKLIST_LOCKED));
    ASSERT_EQ(0, NkList_CreatePlaced(&list, storage, sizeof storage, 4, 0, 4, NKLIST_NOSHRINK));
    EXPECT_EQ(static_cast<void*>(storage), static_cast<void*>(list));
    // The capacity comes from what the header leaves over: 12 bytes at 4 an item make 3.
    EXPECT_EQ(3, list->nCapacity);
    const int values[] = {5, 6, 7, 8};
    ASSERT_EQ(0, NkList_InsertList(list, -1, values, 3));
    EXPECT_EQ(static_cast<void*>(list + 1), list->pItems);
    ASSERT_EQ(0, NkList_InsertList(list, -1, values + 3, 1));
    // The fourth item does not fit, so all four move to a separate block, which Destroy has to
    // free without touching the caller's array.
    EXPECT_NE(static_cast<void*>(list + 1), list->pItems);
    EXPECT_EQ((std::vector<int>{5, 6, 7, 8}), Values(list));
    EXPECT_EQ(NK_S_OK, NkList_Destroy(list));
    // The storage serves again once the list is gone.
    ASSERT_EQ(0, NkList_CreatePlaced(&list, storage, sizeof storage, 4, 0, 4, 0));
    // The array still holds bytes from the first list, so creation cannot rely on finding zeroes
    // there.
    ASSERT_EQ(0, NkList_InsertList(list, -1, values, 2));
    EXPECT_EQ((std::vector<int>{5, 6}), Values(list));
    EXPECT_EQ(NK_S_OK, NkList_Destroy(list));
}

TEST_F(List, HeapItemsAllocatePlaceAndDrop)
{
    Make(NKLIST_HEAP);
    void* a = nullptr;
    // The block belongs to the list but is not an item yet. It stays pending until an insert with
    // a null source and a count of -1 places it.
    ASSERT_EQ(0, NkList_AllocItem(list, 32, &a));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0, static_cast<char*>(a)[31]);  // zero-filled
    ASSERT_EQ(0, NkList_InsertList(list, -1, nullptr, -1));
    EXPECT_EQ(1, list->nCount);
    // The item is the pointer itself, so the block keeps its address when placed.
    EXPECT_EQ(a, *static_cast<void**>(list->pItems));
    EXPECT_EQ(NK_E_UNEXPECTED, NkList_InsertList(list, -1, nullptr, -1));  // nothing pending any more
    void* b = nullptr;
    ASSERT_EQ(0, NkList_AllocItem(list, 8, &b));
    // Index -1 stands for the pending block here, so the placed items are left alone.
    EXPECT_EQ(0, NkList_DeleteList(list, -1, -1, 0));  // dropped, never placed
    EXPECT_EQ(1, list->nCount);
    ASSERT_EQ(0, NkList_AllocItem(list, 8, &b));
    ASSERT_EQ(0, NkList_InsertList(list, 0, nullptr, -1));
    EXPECT_EQ(0, NkList_FindSpecificItemRange(list, 0, -1, b));
    EXPECT_EQ(1, NkList_FindSpecificItemRange(list, 0, -1, a));
    // The limit of 1 leaves just index 0 to search, and a has moved to index 1.
    EXPECT_GT(0, NkList_FindSpecificItemRange(list, 0, 1, a));  // outside the range
    void* grown = nullptr;
    // Growing may move the block, so a must not be used from here on; the new address comes back
    // in grown.
    ASSERT_EQ(0, NkList_ReAllocItem(list, 1, 4096, &grown));
    EXPECT_EQ(0, static_cast<char*>(grown)[31]);  // content kept
    EXPECT_EQ(0, NkList_DeleteList(list, 0, 1, 1));
    EXPECT_EQ(1, list->nCount);
}

// Makes 31 and 30 compare equal, which lets the test see whether a sort keeps their order. Both
// arguments are addresses of items.
int NKCALL ByValue(void*, const void* a, const void* b)
{
    return static_cast<const int*>(a)[0] / 10 - static_cast<const int*>(b)[0] / 10;  // tens only
}
// The two sides differ in kind: the key is already a number of tens, the item a full value. Key 3
// against 31 gives 3 - 3 = 0, and a negative result means the key sorts before the item.
int NKCALL KeyTens(const void* key, const void* item)
{
    return *static_cast<const int*>(key) - *static_cast<const int*>(item) / 10;
}

TEST_F(List, SortIsStableAndSortedSearchesFindRanges)
{
    Make();
    Fill({31, 12, 30, 11, 52, 10});
    ASSERT_EQ(0, NkList_Sort(list, ByValue, nullptr));
    EXPECT_EQ((std::vector<int>{12, 11, 10, 31, 30, 52}), Values(list));  // equal tens keep their order
    int key = 3;
    int found = NkList_FindSortedItemRange(list, &key, 0, -1, KeyTens);
    // Two items match key 3, at 3 and 4, and the search may land on either. The insert index below
    // is exact: the first of the equals.
    EXPECT_TRUE(found == 3 || found == 4);
    EXPECT_EQ(3, NkList_FindSortedInsertIndexRange(list, &key, 0, -1, KeyTens));
    key = 4;
    EXPECT_GT(0, NkList_FindSortedItemRange(list, &key, 0, -1, KeyTens));
    // For an absent key this is where it would go: 4 belongs before 52 at index 5, and 9 goes
    // after everything, at 6.
    EXPECT_EQ(5, NkList_FindSortedInsertIndexRange(list, &key, 0, -1, KeyTens));
    key = 9;
    EXPECT_EQ(6, NkList_FindSortedInsertIndexRange(list, &key, 0, -1, KeyTens));
    key = 1;
    // The items matching key 1 are at 0 to 2, before the range, so nothing is found and the insert
    // index stays at the range's start.
    EXPECT_GT(0, NkList_FindSortedItemRange(list, &key, 3, 3, KeyTens));  // only inside the range
    EXPECT_EQ(3, NkList_FindSortedInsertIndexRange(list, &key, 3, 3, KeyTens));
}

TEST_F(List, MoveRangeAndBetweenHeapLists)
{
    Make();
    Fill({0, 1, 2, 3, 4, 5});
    // The target is where the block starts after the move: 0 and 1 end up at 3 and 4. Swapping the
    // two indexes therefore undoes it.
    ASSERT_EQ(0, NkList_MoveRange(list, 0, 3, 2));
    EXPECT_EQ((std::vector<int>{2, 3, 4, 0, 1, 5}), Values(list));
    ASSERT_EQ(0, NkList_MoveRange(list, 3, 0, 2));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), Values(list));
    // Two items starting at 5 would end at 7 in a list of 6.
    EXPECT_EQ(NK_E_INVALIDARG, NkList_MoveRange(list, 4, 5, 2));

    tNKLIST* a = nullptr;
    tNKLIST* b = nullptr;
    ASSERT_EQ(0, NkList_CreateExZ(&a, -1, -1, -1, NKLIST_HEAP, 0, nullptr, nullptr));
    ASSERT_EQ(0, NkList_CreateExZ(&b, -1, -1, -1, NKLIST_HEAP, 0, nullptr, nullptr));
    void* blocks[3];
    for (auto& blk : blocks) {
        NkList_AllocItem(a, 16, &blk);
        NkList_InsertList(a, -1, nullptr, -1);
    }
    ASSERT_EQ(0, NkList_MoveItemsBetweenHeapLists(a, 1, b, -1, 2));
    EXPECT_EQ(1, a->nCount);
    EXPECT_EQ(2, b->nCount);
    // The same pointer turns up in b: the block changes owner and is not copied, so b frees it
    // from now on.
    EXPECT_EQ(blocks[1], static_cast<void**>(b->pItems)[0]);
    ASSERT_EQ(0, NkList_MoveItemsBetweenHeapLists(b, 1, b, 0, 1));  // within one list
    EXPECT_EQ(blocks[2], static_cast<void**>(b->pItems)[0]);
    // The fixture's list holds plain ints, which must not be taken for pointers to blocks.
    EXPECT_EQ(NK_E_INVALIDARG, NkList_MoveItemsBetweenHeapLists(a, 0, list, 0, 1));  // not a heap list
    NkList_Destroy(a);  // frees the blocks each list holds
    NkList_Destroy(b);
}

TEST_F(List, LockedListSerialisesWriters)
{
    Make(NKLIST_LOCKED);
    ASSERT_NE(nullptr, list->pLock);
    auto writer = [this](int base) {
        for (int i = 0; i < 2000; ++i) {
            int v = base + i;
            NkList_Lock(list);
            // Would hang if the lock did not let its owner in again. Each Lock needs its own
            // Unlock, or the other writer waits for good.
            NkList_Lock(list);  // recursive on one thread
            NkList_InsertList(list, -1, &v, 1);
            NkList_Unlock(list);
            NkList_Unlock(list);
        }
    };
    std::thread t1(writer, 0), t2(writer, 100000);
    t1.join();
    t2.join();
    // 2 x 2000 inserts. An insert lost to a race would lower the count; how the two threads
    // interleave is left open.
    EXPECT_EQ(4000, list->nCount);
}

TEST(ListArgs, BadArgumentsAreRefused)
{
    // A non-null marker, to show that a refused creation sets the result to null.
    tNKLIST* l = reinterpret_cast<tNKLIST*>(1);
    EXPECT_EQ(NK_E_INVALIDARG, NkList_CreateExZ(&l, 0, -1, -1, 0, 0, nullptr, nullptr));
    EXPECT_EQ(nullptr, l);
    // A null list or result pointer gives NK_E_POINTER, while a bad value such as item size 0
    // gives NK_E_INVALIDARG.
    EXPECT_EQ(NK_E_POINTER, NkList_CreateExZ(nullptr, -1, -1, -1, 0, 0, nullptr, nullptr));
    EXPECT_EQ(NK_E_POINTER, NkList_InsertList(nullptr, -1, nullptr, 0));
    EXPECT_EQ(NK_S_FALSE, NkList_Destroy(nullptr));
    EXPECT_EQ(-1, NkList_FindSpecificItemRange(nullptr, 0, -1, nullptr));
    EXPECT_EQ(NK_E_POINTER, NkList_Sort(nullptr, nullptr, nullptr));
}

}  // namespace
