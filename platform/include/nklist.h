/* Growable lists: the common container of the model and the user interface.
   Callers read nCount, nItemSize and pItems directly. A heap list (NKLIST_HEAP) holds 4-byte items,
   each pointing to a block that the list allocates with NkList_AllocItem and frees on delete. */
#pragma once
#include "nkbase.h"

#define NKLIST_DEFAULT     (-1)
#define NKLIST_HEAP        0x00000002u  /* items are pointers to blocks the list owns */
#define NKLIST_ZEROFILL    0x00000004u  /* grown storage is zero-filled */
#define NKLIST_PLACED     0x00000008u  /* made in the caller's storage (NkList_CreatePlaced) */
#define NKLIST_NOSHRINK    0x40000000u  /* keep storage when items are deleted */
#define NKLIST_LOCKED      0x80000000u  /* the list carries a lock (NkList_Lock / NkList_Unlock) */

typedef struct tNKLIST {
    int32_t  nCount;      /* items in the list */
    int32_t  nItemSize;   /* bytes per item */
    void*    pItems;      /* contiguous items */
    int32_t  nCapacity;   /* items the storage holds */
    int32_t  nGrowth;     /* items added per growth step */
    uint32_t dwFlags;
    void*    pPending;    /* heap lists: the block of the last NkList_AllocItem, until placed */
    void*    pLock;       /* NKLIST_LOCKED: the list's critical section */
} tNKLIST;

/* Sorting comparison: context, then two items (for heap lists the blocks). */
typedef int (NKCALL *PFNNKLISTSORT)(void* context, const void* a, const void* b);
/* Search comparison: the caller's key, then an item (for heap lists the block); <0 key before item. */
typedef int (NKCALL *PFNNKLISTSEARCH)(const void* key, const void* item);

/* Creates a list; -1 for item size 4, initial 16, growth 16. reserved and the two pointers are 0. */
NKAPI int32_t NKCALL NkList_CreateExZ(tNKLIST** list, int32_t itemSize, int32_t initial, int32_t growth,
                                      uint32_t flags, int32_t reserved, void* r1, void* r2);
/* Makes a list in the caller's storage (pointer-aligned, bytes long), its first items behind the
   list while they fit there: NkList_Destroy then frees only what grew out of it, and the caller the
   storage. flags as NkList_CreateExZ's but NKLIST_LOCKED. */
NKAPI int32_t NKCALL NkList_CreatePlaced(tNKLIST** list, void* storage, uint32_t bytes, int32_t itemSize,
                                         int32_t initial, int32_t growth, uint32_t flags);
/* Frees the list (and, for heap lists, every block). A null list is ignored. */
NKAPI int32_t NKCALL NkList_Destroy(tNKLIST* list);

/* Inserts count items copied from items at index (-1 appends). For heap lists, (index, null, -1)
   places the pending block from NkList_AllocItem. */
NKAPI int32_t NKCALL NkList_InsertList(tNKLIST* list, int32_t index, const void* items, int32_t count);
/* Deletes count items (-1: to the end) from first; first -1 with count -1 on a heap list drops the
   pending block. freeHeap frees the blocks of a heap list. */
NKAPI int32_t NKCALL NkList_DeleteList(tNKLIST* list, int32_t first, int32_t count, int32_t freeHeap);
/* Heap lists: allocates a zero-filled block of bytes, stores it in *item and keeps it pending. */
NKAPI int32_t NKCALL NkList_AllocItem(tNKLIST* list, int32_t bytes, void** item);
/* Heap lists: resizes the block at index, keeping its content; *item receives the new block. */
NKAPI int32_t NKCALL NkList_ReAllocItem(tNKLIST* list, int32_t index, int32_t bytes, void** item);
/* Makes room for at least capacity items without changing the count. */
NKAPI int32_t NKCALL NkList_GrowAllocated(tNKLIST* list, int32_t capacity);
/* Moves count items from index from so that they start at index to afterwards (both ranges lie
   inside the list). */
NKAPI int32_t NKCALL NkList_MoveRange(tNKLIST* list, int32_t from, int32_t to, int32_t count);
/* Moves count blocks between two heap lists (no blocks are copied); destIndex -1 appends. Within
   one list destIndex is where the blocks start afterwards. */
NKAPI int32_t NKCALL NkList_MoveItemsBetweenHeapLists(tNKLIST* source, int32_t index, tNKLIST* dest,
                                                      int32_t destIndex, int32_t count);
/* Sorts stably with the comparison. */
NKAPI int32_t NKCALL NkList_Sort(tNKLIST* list, PFNNKLISTSORT compare, void* context);

/* Index of the first item in [first, first+count) whose first 4 bytes (or, for heap lists, whose
   block pointer) equal value; negative when absent. count -1: to the end. */
NKAPI int32_t NKCALL NkList_FindSpecificItemRange(const tNKLIST* list, int32_t first, int32_t count,
                                                  const void* value);
/* Binary search of a sorted range: the index of an item comparing equal to key, or negative. */
NKAPI int32_t NKCALL NkList_FindSortedItemRange(const tNKLIST* list, const void* key, int32_t first,
                                                int32_t count, PFNNKLISTSEARCH compare);
/* Binary search of a sorted range: the first index whose item does not rank before key
   (compare(key, item) <= 0); first + count when every item ranks before it. A comparison that
   answers >0 for equal items gives the index after them. */
NKAPI int32_t NKCALL NkList_FindSortedInsertIndexRange(const tNKLIST* list, const void* key, int32_t first,
                                                       int32_t count, PFNNKLISTSEARCH compare);

/* Address of item index (for heap lists, of the slot holding the block pointer). */
NKAPI void* NKCALL NkList_GetItemAddress(const tNKLIST* list, int32_t index);

/* Lists created with NKLIST_LOCKED: take and release the list's lock (recursive per thread). */
NKAPI void NKCALL NkList_Lock(tNKLIST* list);
NKAPI void NKCALL NkList_Unlock(tNKLIST* list);
