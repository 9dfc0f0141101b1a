// Heap placement of framework objects. Every object of the framework and of the system lives in a
// Mem_Alloc block (zero-filled); its deleting destructor gives the block back through Mem_Free.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "framework/mem.h"

// Base of every class whose objects are allocated with Mem_Alloc. new answers null when the heap
// refuses (the constructor then does not run).
class CNkHeapObject {
public:
    static void* operator new(size_t bytes) noexcept { return Mem_Alloc(bytes); }
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void* block) noexcept { Mem_Free(block); }
    static void operator delete(void*, void*) noexcept {}
};

// Flag word of the destructor in the first slot: bit 0 frees the object's block as well.
#define NKOBJ_FREE 0x1u

// Runs an object's (virtual) destructor; with NKOBJ_FREE its block is freed too. Null is ignored.
template <class T>
inline void NkObject_Destroy(T* object, uint32_t flags)
{
    if (!object)
        return;
    if (flags & NKOBJ_FREE)
        delete object;
    else
        object->~T();
}
