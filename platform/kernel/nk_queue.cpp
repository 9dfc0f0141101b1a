// Thread-safe queues of caller-owned items.
#include "nkqueue.h"

namespace {

// Keeps items in a doubly linked list threaded through the items themselves, so inserting
// allocates nothing and each item must begin with a tNKQUEUEITEM. A critical section guards the
// links, the count and the signalled flag, and an event wakes waiting threads. Inserting raises
// the event, and Unlink lowers it when the last item goes. Removing hands the item back to the
// caller, who owns it throughout. NkQueueInitialize must succeed before the other calls and
// NkQueueDelete must come last.
tNKQUEUEITEM* Item(void* p) { return static_cast<tNKQUEUEITEM*>(p); }
void Lower(tNKQUEUE* q);

// The caller holds the lock and knows that the item is in this queue: for an item without
// neighbours the code would otherwise overwrite head and tail. The links are cleared, so a loop
// must not step on from an item after this.
void Unlink(tNKQUEUE* q, tNKQUEUEITEM* it)
{
    if (it->pPrev)
        it->pPrev->pNext = it->pNext;
    else
        q->pHead = it->pNext;
    if (it->pNext)
        it->pNext->pPrev = it->pPrev;
    else
        q->pTail = it->pPrev;
    it->pNext = it->pPrev = nullptr;
    if (--q->nCount <= 0) {
        q->nCount = 0;
        Lower(q);
    }
}

bool Contains(const tNKQUEUE* q, const tNKQUEUEITEM* it)
{
    for (const tNKQUEUEITEM* p = q->pHead; p; p = p->pNext)
        if (p == it)
            return true;
    return false;
}

// The event changes only on a change of state: each change costs a trip to the system.
void Raise(tNKQUEUE* q)
{
    if (!q->bSignalled) {
        q->bSignalled = 1;
        SetEvent(q->hEvent);
    }
}

void Lower(tNKQUEUE* q)
{
    if (q->bSignalled) {
        q->bSignalled = 0;
        ResetEvent(q->hEvent);
    }
}

// Holds the queue's lock for a scope, so early returns release it too. A critical section may be
// entered again by its owner, so these functions also work between NkQueueLock and NkQueueUnlock.
struct Locked {
    tNKQUEUE* q;
    explicit Locked(tNKQUEUE* queue) : q(queue) { EnterCriticalSection(&q->cs); }
    ~Locked() { LeaveCriticalSection(&q->cs); }
};

}  // namespace

NKAPI BOOL NKCALL NkQueueInitialize(tNKQUEUE* queue)
{
    if (!queue)
        return FALSE;
    queue->pHead = queue->pTail = nullptr;
    queue->nCount = 0;
    queue->bSignalled = 0;
    // Manual reset and initially not signalled: it stays set until Lower resets it, matching
    // bSignalled, and releases every waiter at once.
    queue->hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!queue->hEvent)
        return FALSE;
    InitializeCriticalSection(&queue->cs);
    return TRUE;
}

// Detaches the items without freeing them. The null event handle marks the queue as deleted, so a
// second call does nothing. No other thread may still use or wait on the queue.
NKAPI void NKCALL NkQueueDelete(tNKQUEUE* queue)
{
    if (!queue || !queue->hEvent)
        return;
    EnterCriticalSection(&queue->cs);
    for (tNKQUEUEITEM* p = queue->pHead; p;) {
        tNKQUEUEITEM* next = p->pNext;
        p->pNext = p->pPrev = nullptr;
        p = next;
    }
    queue->pHead = queue->pTail = nullptr;
    queue->nCount = 0;
    LeaveCriticalSection(&queue->cs);
    DeleteCriticalSection(&queue->cs);
    CloseHandle(queue->hEvent);
    queue->hEvent = nullptr;
}

// Appends at the tail, so NkQueueRemove takes items in order of arrival. The item must not be in a
// queue already, because its links are overwritten.
NKAPI void NKCALL NkQueueInsert(tNKQUEUE* queue, void* item)
{
    if (!queue || !item)
        return;
    Locked lock(queue);
    tNKQUEUEITEM* it = Item(item);
    it->pNext = nullptr;
    it->pPrev = queue->pTail;
    if (queue->pTail)
        queue->pTail->pNext = it;
    else
        queue->pHead = it;
    queue->pTail = it;
    ++queue->nCount;
    Raise(queue);
}

NKAPI void NKCALL NkQueueInsertHead(tNKQUEUE* queue, void* item)
{
    if (!queue || !item)
        return;
    Locked lock(queue);
    tNKQUEUEITEM* it = Item(item);
    it->pPrev = nullptr;
    it->pNext = queue->pHead;
    if (queue->pHead)
        queue->pHead->pPrev = it;
    else
        queue->pTail = it;
    queue->pHead = it;
    ++queue->nCount;
    Raise(queue);
}

NKAPI void* NKCALL NkQueueRemove(tNKQUEUE* queue, DWORD milliseconds)
{
    if (!queue)
        return nullptr;
    // The unsigned difference of ticks stays right across the wrap: from 0xFFFFFFF0 to 0x10 is 32
    // milliseconds.
    DWORD start = GetTickCount();
    for (;;) {
        {
            // The scope releases the lock before the wait; otherwise no thread could insert the
            // awaited item.
            Locked lock(queue);
            if (tNKQUEUEITEM* it = queue->pHead) {
                Unlink(queue, it);
                return it;
            }
            // Empty: a signal without an item must not keep waiters spinning.
            Lower(queue);
        }
        if (milliseconds == 0)
            return nullptr;
        DWORD wait = INFINITE;
        if (milliseconds != INFINITE) {
            DWORD spent = GetTickCount() - start;
            if (spent >= milliseconds)
                return nullptr;
            wait = milliseconds - spent;
        }
        // After a wake-up the loop looks again, since another thread may have taken the item
        // first, and waits only for the time left.
        if (WaitForSingleObject(queue->hEvent, wait) != WAIT_OBJECT_0 && milliseconds != INFINITE) {
            // Timed out; one last look in case an item arrived with the deadline.
            Locked lock(queue);
            if (tNKQUEUEITEM* it = queue->pHead) {
                Unlink(queue, it);
                return it;
            }
            return nullptr;
        }
    }
}

// Answers 0 when signalled, 1 on timeout or failure. It reserves nothing: the item may be gone
// before the caller removes it.
NKAPI int32_t NKCALL NkQueueWait(tNKQUEUE* queue, DWORD milliseconds)
{
    if (!queue || !queue->hEvent)
        return 1;
    return WaitForSingleObject(queue->hEvent, milliseconds) == WAIT_OBJECT_0 ? 0 : 1;
}

// Wakes waiters without an item. The signal lasts until a removal finds or leaves the queue empty.
NKAPI void NKCALL NkQueueSignal(tNKQUEUE* queue)
{
    if (!queue || !queue->hEvent)
        return;
    Locked lock(queue);
    Raise(queue);
}

// Searches from the oldest item. match runs under the lock, so it should be brief and must not
// change the queue.
NKAPI void* NKCALL NkQueueFindAndRemove(tNKQUEUE* queue, PFNNKQUEUEMATCH match, void* context)
{
    if (!queue || !match)
        return nullptr;
    Locked lock(queue);
    for (tNKQUEUEITEM* p = queue->pHead; p; p = p->pNext) {
        if (match(p, context)) {
            Unlink(queue, p);
            return p;
        }
    }
    return nullptr;
}

NKAPI void* NKCALL NkQueueFindAndRemoveRev(tNKQUEUE* queue, PFNNKQUEUEMATCH match, void* context)
{
    if (!queue || !match)
        return nullptr;
    Locked lock(queue);
    for (tNKQUEUEITEM* p = queue->pTail; p; p = p->pPrev) {
        if (match(p, context)) {
            Unlink(queue, p);
            return p;
        }
    }
    return nullptr;
}

// Searches the list first, so an item already taken by another thread answers FALSE and its links
// stay untouched.
NKAPI BOOL NKCALL NkQueueRemoveItem(tNKQUEUE* queue, void* item)
{
    if (!queue || !item)
        return FALSE;
    Locked lock(queue);
    if (!Contains(queue, Item(item)))
        return FALSE;
    Unlink(queue, Item(item));
    return TRUE;
}

// The count may be outdated on return unless the caller holds NkQueueLock.
NKAPI int32_t NKCALL NkQueueGetCount(tNKQUEUE* queue)
{
    if (!queue)
        return 0;
    Locked lock(queue);
    return queue->nCount;
}

NKAPI void NKCALL NkQueueLock(tNKQUEUE* queue)
{
    if (queue)
        EnterCriticalSection(&queue->cs);
}

// Must be called by the thread that locked, once for each NkQueueLock.
NKAPI void NKCALL NkQueueUnlock(tNKQUEUE* queue)
{
    if (queue)
        LeaveCriticalSection(&queue->cs);
}
