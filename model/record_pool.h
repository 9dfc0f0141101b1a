// A project's records made from a few big blocks instead of one heap block each. A record is
// zero-filled, counts as a live block (Mem_GetLiveCount, Mem_SetFailAfter apply as to Mem_Alloc)
// and is freed on its own into a free list of its size; the big blocks go back to the system
// together once the owner has let the pool go and its last record is freed, so a record that
// outlives its project stays valid (and shows as a leak) instead of dangling.
#pragma once

#include <stddef.h>

struct tRECORDPOOL;

tRECORDPOOL* RecordPool_Create();
// A zero-filled record of the pool, or null when refused.
void* RecordPool_Alloc(tRECORDPOOL* pool, size_t bytes);
// A thread's own cursor into big blocks of a pool, for many records made on several threads at
// once: each is a record of the pool as RecordPool_Alloc makes it, carved without taking the
// pool's lock each time. The pool counts them (and takes back the rest of the block) at
// RecordPool_EndCarving, which the thread calls before the pool's live count is read again.
struct tRECORDCARVER {
    tRECORDPOOL* pool;
    char* cursor;
    char* limit;
    int count;        // carved since the pool last counted
    int uncounted;    // of those, not yet counted as live blocks
};
void* RecordPool_CarveAlloc(tRECORDCARVER* carver, size_t bytes);
void RecordPool_EndCarving(tRECORDCARVER* carver);
// The bytes a record of any pool may use (at least those asked for).
size_t RecordPool_RecordBytes(const void* record);
// Frees a record of any pool (its pool is found from the record); null is ignored.
void RecordPool_Free(void* record);
// The owner's hold: the pool goes when this is let go and no record is left.
void RecordPool_Release(tRECORDPOOL* pool);
// Returns once the pages of every pool gone so far are back with the system (a worker gives
// back those of big pools after their owner's close has returned).
void RecordPool_WaitForReleases();
// A worker that frees a gone owner's records later announces them (a count of batches) and ends
// each batch once freed: RecordPool_WaitForReleases waits for those too, and the pages they free.
void RecordPool_AnnounceFrees(int batches);
void RecordPool_EndFrees(int batches);
// Records handed out and not yet freed.
int RecordPool_GetLiveCount(const tRECORDPOOL* pool);
// The bytes of big blocks kept ready for the next large project (at most 8 MB; given back after a
// couple of seconds in which no pool took one, or at once when a large project's pool goes).
size_t RecordPool_GetReadyBytes();
