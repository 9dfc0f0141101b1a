// The zero-filling allocation pair that every record and object of the system uses.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A fixed, zero-filled global-heap block, or null when the heap refuses.
void* Mem_Alloc(size_t bytes);
// The same allocator under a second name.
void* Mem_Alloc2(size_t bytes);
// Frees a block from Mem_Alloc; null on success (the global-free result). A null pointer is ignored.
void* Mem_Free(void* block);

// A big zero-filled block straight from the system (whole pages, none touched before it is used:
// a fresh heap block is zeroed page by page as it is handed out), or null; counted as Mem_Alloc's
// are. Freed with Mem_FreePages only.
void* Mem_AllocPages(size_t bytes);
void  Mem_FreePages(void* block);

// Blocks handed out and not yet freed, for leak checks in tests and diagnostics.
int32_t Mem_GetLiveCount();

// For allocators that hand out records from blocks of their own: counts one more live block, or
// answers false when the test hook (Mem_SetFailAfter) refuses it; and one fewer.
bool Mem_CountBlock();
void Mem_UncountBlock();
// While the test hook is off, such an allocator may count many blocks at once instead (after
// handing them out): Mem_CountsEachBlock says whether each must go through Mem_CountBlock.
bool Mem_CountsEachBlock();
void Mem_CountBlocks(int32_t count);

// Test hook: while set, Mem_Alloc fails every allocation after the given number of successes (-1 off).
void Mem_SetFailAfter(int32_t successes);

// Set once the process is to end as soon as the shutdown has written what it keeps: what only
// gives memory or handles back may then be left to the process's end.
void Mem_SetProcessEnding(int ending);
bool Mem_IsProcessEnding();
