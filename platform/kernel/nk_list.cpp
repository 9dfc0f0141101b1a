// Growable lists.
#include "nklist.h"
#include "result.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kDefaultItemSize = 4;
constexpr int32_t kDefaultInitial = 16;
constexpr int32_t kDefaultGrowth = 16;

// A list's first items, when few, live in its own block (one allocation for a small list, not two):
// growing moves them out.
constexpr size_t kInlineItemBytes = 512;

bool IsHeap(const tNKLIST* list) { return (list->dwFlags & NKLIST_HEAP) != 0; }

bool ItemsInline(const tNKLIST* list) { return list->pItems == list + 1; }

char* ItemAt(const tNKLIST* list, int32_t index)
{
    return static_cast<char*>(list->pItems) + static_cast<size_t>(index) * static_cast<size_t>(list->nItemSize);
}

const void* CompareOperand(const tNKLIST* list, int32_t index)
{
    if (IsHeap(list))
        return *reinterpret_cast<void* const*>(ItemAt(list, index));
    return ItemAt(list, index);
}

// Ensures room for `needed` items; grows by the growth step or doubling, whichever is larger.
NKRESULT Reserve(tNKLIST* list, int64_t needed)
{
    if (needed <= list->nCapacity)
        return NK_S_OK;
    if (needed > INT32_MAX / 2 || needed * list->nItemSize > INT32_MAX)
        return NK_E_OUTOFMEMORY;
    int64_t cap = std::max<int64_t>({needed, static_cast<int64_t>(list->nCapacity) + list->nGrowth,
                                     static_cast<int64_t>(list->nCapacity) * 2});
    if (cap * list->nItemSize > INT32_MAX)
        cap = needed;
    size_t bytes = static_cast<size_t>(cap) * static_cast<size_t>(list->nItemSize);
    void* grown;
    if (ItemsInline(list)) {
        grown = std::malloc(bytes);
        if (grown)
            std::memcpy(grown, list->pItems, static_cast<size_t>(list->nCapacity) * static_cast<size_t>(list->nItemSize));
    } else {
        grown = std::realloc(list->pItems, bytes);
    }
    if (!grown)
        return NK_E_OUTOFMEMORY;
    if (list->dwFlags & NKLIST_ZEROFILL) {
        size_t used = static_cast<size_t>(list->nCapacity) * static_cast<size_t>(list->nItemSize);
        std::memset(static_cast<char*>(grown) + used, 0, bytes - used);
    }
    list->pItems = grown;
    list->nCapacity = static_cast<int32_t>(cap);
    return NK_S_OK;
}

void FreeBlocks(tNKLIST* list, int32_t first, int32_t count)
{
    for (int32_t i = first; i < first + count; ++i)
        std::free(*reinterpret_cast<void**>(ItemAt(list, i)));
}

void ShrinkIfSparse(tNKLIST* list)
{
    if ((list->dwFlags & NKLIST_NOSHRINK) || ItemsInline(list))
        return;
    // Give memory back when three quarters are unused.
    if (list->nCapacity > 64 && list->nCount < list->nCapacity / 4) {
        int32_t cap = std::max(list->nCount * 2, 16);
        void* p = std::realloc(list->pItems, static_cast<size_t>(cap) * static_cast<size_t>(list->nItemSize));
        if (p) {
            list->pItems = p;
            list->nCapacity = cap;
        }
    }
}

struct ListLock {
    CRITICAL_SECTION cs;
};

// The defaults for -1 and the pointer size of a heap list's items; false for an item size that is none.
bool TakeDefaults(int32_t* itemSize, int32_t* initial, int32_t* growth, uint32_t flags)
{
    if (*itemSize == NKLIST_DEFAULT)
        *itemSize = kDefaultItemSize;
    if (flags & NKLIST_HEAP)
        *itemSize = static_cast<int32_t>(sizeof(void*));
    if (*initial < 0)
        *initial = kDefaultInitial;
    if (*growth <= 0)
        *growth = kDefaultGrowth;
    return *itemSize > 0;
}

} // namespace

NKAPI int32_t NKCALL NkList_CreateExZ(tNKLIST** out, int32_t itemSize, int32_t initial, int32_t growth,
                                      uint32_t flags, int32_t, void*, void*)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    if (!TakeDefaults(&itemSize, &initial, &growth, flags))
        return NK_E_INVALIDARG;
    const size_t inlineBytes = static_cast<size_t>(initial) * static_cast<size_t>(itemSize);
    const bool inlined = initial > 0 && inlineBytes <= kInlineItemBytes;
    auto* list = static_cast<tNKLIST*>(std::calloc(1, sizeof(tNKLIST) + (inlined ? inlineBytes : 0)));
    if (!list)
        return NK_E_OUTOFMEMORY;
    if (inlined) {
        list->pItems = list + 1;
        list->nCapacity = initial;
    }
    list->nItemSize = itemSize;
    list->nGrowth = growth;
    list->dwFlags = flags;
    if (flags & NKLIST_LOCKED) {
        auto* lock = static_cast<ListLock*>(std::calloc(1, sizeof(ListLock)));
        if (!lock) {
            std::free(list);
            return NK_E_OUTOFMEMORY;
        }
        InitializeCriticalSection(&lock->cs);
        list->pLock = lock;
    }
    if (initial > 0 && NK_FAILED(Reserve(list, initial))) {
        NkList_Destroy(list);
        return NK_E_OUTOFMEMORY;
    }
    *out = list;
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkList_CreatePlaced(tNKLIST** out, void* storage, uint32_t bytes, int32_t itemSize,
                                         int32_t initial, int32_t growth, uint32_t flags)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    if (!TakeDefaults(&itemSize, &initial, &growth, flags) || !storage || bytes < sizeof(tNKLIST) ||
        (flags & NKLIST_LOCKED) || (reinterpret_cast<uintptr_t>(storage) % alignof(tNKLIST)))
        return NK_E_INVALIDARG;
    auto* list = static_cast<tNKLIST*>(storage);
    std::memset(list, 0, sizeof(tNKLIST));
    list->nItemSize = itemSize;
    list->nGrowth = growth;
    list->dwFlags = flags | NKLIST_PLACED;
    const size_t room = (bytes - sizeof(tNKLIST)) / static_cast<size_t>(itemSize);
    if (room > 0) {
        list->pItems = list + 1;
        list->nCapacity = static_cast<int32_t>(room < INT32_MAX / 2 ? room : INT32_MAX / 2);
        if (flags & NKLIST_ZEROFILL)
            std::memset(list->pItems, 0, static_cast<size_t>(list->nCapacity) * static_cast<size_t>(itemSize));
    }
    if (initial > list->nCapacity && NK_FAILED(Reserve(list, initial))) {
        NkList_Destroy(list);
        return NK_E_OUTOFMEMORY;
    }
    *out = list;
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkList_Destroy(tNKLIST* list)
{
    if (!list)
        return NK_S_FALSE;
    if (IsHeap(list)) {
        FreeBlocks(list, 0, list->nCount);
        std::free(list->pPending);
    }
    if (!ItemsInline(list))
        std::free(list->pItems);
    if (list->pLock) {
        auto* lock = static_cast<ListLock*>(list->pLock);
        DeleteCriticalSection(&lock->cs);
        std::free(lock);
    }
    if (!(list->dwFlags & NKLIST_PLACED))
        std::free(list);
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkList_InsertList(tNKLIST* list, int32_t index, const void* items, int32_t count)
{
    if (!list)
        return NK_E_POINTER;
    void* pendingSlot = nullptr;
    if (!items && count == -1) {
        // Place the pending heap block.
        if (!IsHeap(list) || !list->pPending)
            return NK_E_UNEXPECTED;
        pendingSlot = list->pPending;
        items = &pendingSlot;
        count = 1;
    }
    if (count < 0 || (count > 0 && !items))
        return NK_E_INVALIDARG;
    if (index == -1)
        index = list->nCount;
    if (index < 0 || index > list->nCount)
        return NK_E_INVALIDARG;
    if (count == 0)
        return NK_S_OK;
    size_t size = static_cast<size_t>(list->nItemSize);
    // Items copied from the list itself would move (or be freed by the growth) under the copy.
    std::vector<char> own;
    const char* from = static_cast<const char*>(items);
    const char* base = static_cast<const char*>(list->pItems);
    if (base && from + count * size > base && from < base + static_cast<size_t>(list->nCapacity) * size) {
        try {
            own.assign(from, from + count * size);
        } catch (...) {
            return NK_E_OUTOFMEMORY;
        }
        items = own.data();
    }
    NKRESULT hr = Reserve(list, static_cast<int64_t>(list->nCount) + count);
    if (NK_FAILED(hr))
        return hr;
    std::memmove(ItemAt(list, index + count), ItemAt(list, index), (list->nCount - index) * size);
    std::memcpy(ItemAt(list, index), items, count * size);
    list->nCount += count;
    if (pendingSlot)
        list->pPending = nullptr;
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkList_DeleteList(tNKLIST* list, int32_t first, int32_t count, int32_t freeHeap)
{
    if (!list)
        return NK_E_POINTER;
    if (first == -1 && count == -1) {
        // Drop the pending block that was never placed.
        std::free(list->pPending);
        list->pPending = nullptr;
        return NK_S_OK;
    }
    if (first < 0 || first > list->nCount)
        return NK_E_INVALIDARG;
    if (count < 0 || count > list->nCount - first)
        count = list->nCount - first;
    if (count == 0)
        return NK_S_FALSE;
    if (IsHeap(list) && freeHeap)
        FreeBlocks(list, first, count);
    size_t size = static_cast<size_t>(list->nItemSize);
    std::memmove(ItemAt(list, first), ItemAt(list, first + count), (list->nCount - first - count) * size);
    list->nCount -= count;
    if (list->dwFlags & NKLIST_ZEROFILL)
        std::memset(ItemAt(list, list->nCount), 0, count * size);
    ShrinkIfSparse(list);
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkList_AllocItem(tNKLIST* list, int32_t bytes, void** item)
{
    if (item)
        *item = nullptr;
    if (!list || !item)
        return NK_E_POINTER;
    if (!IsHeap(list) || bytes < 0)
        return NK_E_INVALIDARG;
    std::free(list->pPending);
    list->pPending = std::calloc(1, bytes > 0 ? static_cast<size_t>(bytes) : 1);
    if (!list->pPending)
        return NK_E_OUTOFMEMORY;
    *item = list->pPending;
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkList_ReAllocItem(tNKLIST* list, int32_t index, int32_t bytes, void** item)
{
    if (item)
        *item = nullptr;
    if (!list || !IsHeap(list) || index < 0 || index >= list->nCount || bytes <= 0)
        return NK_E_INVALIDARG;
    void** slot = reinterpret_cast<void**>(ItemAt(list, index));
    void* grown = std::realloc(*slot, static_cast<size_t>(bytes));
    if (!grown)
        return NK_E_OUTOFMEMORY;
    *slot = grown;
    if (item)
        *item = grown;
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkList_GrowAllocated(tNKLIST* list, int32_t capacity)
{
    if (!list)
        return NK_E_POINTER;
    return Reserve(list, capacity);
}

NKAPI int32_t NKCALL NkList_MoveRange(tNKLIST* list, int32_t from, int32_t to, int32_t count)
{
    if (!list)
        return NK_E_POINTER;
    if (count <= 0 || from < 0 || to < 0 || from + count > list->nCount || to + count > list->nCount)
        return NK_E_INVALIDARG;
    if (from == to)
        return NK_S_FALSE;
    char* base = static_cast<char*>(list->pItems);
    size_t size = static_cast<size_t>(list->nItemSize);
    size_t blockBytes = static_cast<size_t>(count) * size;
    // Park the block, slide the items between with one memmove, put the block back at `to`.
    char local[256];
    char* parked = blockBytes <= sizeof(local) ? local : static_cast<char*>(std::malloc(blockBytes));
    if (!parked)
        return NK_E_OUTOFMEMORY;
    std::memcpy(parked, base + from * size, blockBytes);
    if (from < to)
        std::memmove(base + from * size, base + (from + count) * size, (to - from) * size);
    else
        std::memmove(base + (to + count) * size, base + to * size, (from - to) * size);
    std::memcpy(base + to * size, parked, blockBytes);
    if (parked != local)
        std::free(parked);
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkList_MoveItemsBetweenHeapLists(tNKLIST* source, int32_t index, tNKLIST* dest,
                                                      int32_t destIndex, int32_t count)
{
    if (!source || !dest || !IsHeap(source) || !IsHeap(dest))
        return NK_E_INVALIDARG;
    if (index < 0 || count < 0 || count > source->nCount - index)
        return NK_E_INVALIDARG;
    if (source == dest) {
        // Within one list destIndex is the blocks' place once they are out of it.
        if (destIndex == -1)
            destIndex = source->nCount - count;
        if (destIndex < 0 || destIndex > source->nCount - count)
            return NK_E_INVALIDARG;
        return count ? NkList_MoveRange(source, index, destIndex, count) : NK_S_OK;
    }
    NKRESULT hr = NkList_InsertList(dest, destIndex, ItemAt(source, index), count);
    if (NK_FAILED(hr))
        return hr;
    return NkList_DeleteList(source, index, count, 0);
}

NKAPI int32_t NKCALL NkList_Sort(tNKLIST* list, PFNNKLISTSORT compare, void* context)
{
    if (!list || !compare)
        return NK_E_POINTER;
    if (list->nCount < 2)
        return NK_S_OK;
    size_t size = static_cast<size_t>(list->nItemSize);
    try {
        std::vector<int32_t> order(list->nCount);
        for (int32_t i = 0; i < list->nCount; ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            return compare(context, CompareOperand(list, a), CompareOperand(list, b)) < 0;
        });
        std::vector<char> sorted(static_cast<size_t>(list->nCount) * size);
        for (int32_t i = 0; i < list->nCount; ++i)
            std::memcpy(sorted.data() + i * size, ItemAt(list, order[i]), size);
        std::memcpy(list->pItems, sorted.data(), sorted.size());
    } catch (...) {
        return NK_E_OUTOFMEMORY;  // the list is left as it was
    }
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkList_FindSpecificItemRange(const tNKLIST* list, int32_t first, int32_t count,
                                                  const void* value)
{
    if (!list || first < 0)
        return -1;
    int64_t end = count < 0 ? list->nCount : std::min<int64_t>(list->nCount, static_cast<int64_t>(first) + count);
    // Compare no more bytes than an item holds.
    size_t bytes = std::min(static_cast<size_t>(list->nItemSize), sizeof value);
    for (int32_t i = first; i < end; ++i)
        if (std::memcmp(ItemAt(list, i), &value, bytes) == 0)
            return i;
    return -1;
}

static void ClampRange(const tNKLIST* list, int32_t& first, int32_t& count)
{
    if (first < 0)
        first = 0;
    if (first > list->nCount)
        first = list->nCount;
    if (count < 0 || count > list->nCount - first)
        count = list->nCount - first;
}

NKAPI int32_t NKCALL NkList_FindSortedInsertIndexRange(const tNKLIST* list, const void* key, int32_t first,
                                                       int32_t count, PFNNKLISTSEARCH compare)
{
    if (!list || !compare)
        return -1;
    ClampRange(list, first, count);
    int32_t lo = first, hi = first + count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (compare(key, CompareOperand(list, mid)) > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

NKAPI int32_t NKCALL NkList_FindSortedItemRange(const tNKLIST* list, const void* key, int32_t first,
                                                int32_t count, PFNNKLISTSEARCH compare)
{
    if (!list || !compare)
        return -1;
    ClampRange(list, first, count);
    int32_t i = NkList_FindSortedInsertIndexRange(list, key, first, count, compare);
    if (i < first + count && compare(key, CompareOperand(list, i)) == 0)
        return i;
    return -1;
}

NKAPI void* NKCALL NkList_GetItemAddress(const tNKLIST* list, int32_t index)
{
    if (!list || index < 0 || index >= list->nCount)
        return nullptr;
    return ItemAt(list, index);
}

NKAPI void NKCALL NkList_Lock(tNKLIST* list)
{
    if (list && list->pLock)
        EnterCriticalSection(&static_cast<ListLock*>(list->pLock)->cs);
}

NKAPI void NKCALL NkList_Unlock(tNKLIST* list)
{
    if (list && list->pLock)
        LeaveCriticalSection(&static_cast<ListLock*>(list->pLock)->cs);
}
