/* Thread-safe queues in a caller's record.
   Every item begins with two link words (tNKQUEUEITEM) that the queue owns while the item is queued
   and clears when it leaves. The queue's critical section (cs) is its lock: it is recursive, callers
   may enter it directly to make several calls atomic or to walk the links themselves, and every queue
   call may be made while it is held. The event is set while the queue holds items (and by
   NkQueueSignal); it wakes NkQueueWait and NkQueueRemove. */
#pragma once
#include "nkbase.h"

typedef struct tNKQUEUEITEM {
    struct tNKQUEUEITEM* pNext;
    struct tNKQUEUEITEM* pPrev;
} tNKQUEUEITEM;

typedef struct tNKQUEUE {
    tNKQUEUEITEM* pHead;
    tNKQUEUEITEM* pTail;
    int32_t nCount;
    HANDLE hEvent;          /* manual-reset: set while items wait */
    CRITICAL_SECTION cs;    /* the queue's lock */
    int32_t bSignalled;     /* the event's state as last set under the lock */
} tNKQUEUE;

/* Match callback of the find-and-remove calls: nonzero takes the item. It runs under the queue lock. */
typedef int (NKCALL *PFNNKQUEUEMATCH)(void* item, void* context);

/* Nonzero on success; the queue is empty. */
NKAPI BOOL NKCALL NkQueueInitialize(tNKQUEUE* queue);
/* Releases the lock and the event. Items still queued are unlinked, not freed. */
NKAPI void NKCALL NkQueueDelete(tNKQUEUE* queue);
/* Appends at the tail (or puts at the head) and wakes a waiter. The item must not be queued already. */
NKAPI void NKCALL NkQueueInsert(tNKQUEUE* queue, void* item);
NKAPI void NKCALL NkQueueInsertHead(tNKQUEUE* queue, void* item);
/* Takes the head item, waiting up to milliseconds for one (0 no wait, -1 without limit); null when none. */
NKAPI void* NKCALL NkQueueRemove(tNKQUEUE* queue, DWORD milliseconds);
/* Waits until the queue is signalled (items wait, or NkQueueSignal): 0, or 1 when the time ran out. */
NKAPI int32_t NKCALL NkQueueWait(tNKQUEUE* queue, DWORD milliseconds);
/* Sets the event without an item: wakes NkQueueWait (NkQueueRemove goes on waiting for an item). */
NKAPI void NKCALL NkQueueSignal(tNKQUEUE* queue);
/* Removes and returns the first item, from the head (or from the tail), for which match answers
   nonzero; null when none. */
NKAPI void* NKCALL NkQueueFindAndRemove(tNKQUEUE* queue, PFNNKQUEUEMATCH match, void* context);
NKAPI void* NKCALL NkQueueFindAndRemoveRev(tNKQUEUE* queue, PFNNKQUEUEMATCH match, void* context);
/* Unlinks a queued item; nonzero when it was in the queue. */
NKAPI BOOL NKCALL NkQueueRemoveItem(tNKQUEUE* queue, void* item);
/* Items queued at the moment of the call. */
NKAPI int32_t NKCALL NkQueueGetCount(tNKQUEUE* queue);
NKAPI void NKCALL NkQueueLock(tNKQUEUE* queue);
NKAPI void NKCALL NkQueueUnlock(tNKQUEUE* queue);
