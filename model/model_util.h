// Small helpers shared by the model's sources.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <new>
#include <utility>
#include <atomic>

#include "framework/mem.h"
#include "result.h"

struct tPROJECT;

// A C++ object in a zero-filled block of the global heap (so leak checks count it).
template <class T, class... A>
T* Model_New(A&&... args)
{
    void* block = Mem_Alloc(sizeof(T));
    if (!block)
        return nullptr;
    return new (block) T(std::forward<A>(args)...);
}

template <class T>
void Model_Delete(T* object)
{
    if (!object)
        return;
    object->~T();
    Mem_Free(object);
}

// Takes one from the count unless it is 0 already (ending more often than beginning leaves 0); order
// is that of the successful change.
inline void Model_DecrementToZero(std::atomic<LONG>& count, std::memory_order order)
{
    LONG v = count.load(std::memory_order_relaxed);
    while (v > 0 && !count.compare_exchange_weak(v, v - 1, order, std::memory_order_relaxed)) {
    }
}

// A zero-filled record of the global heap.
template <class T>
T* Model_AllocRecord()
{
    return static_cast<T*>(Mem_Alloc(sizeof(T)));
}

// counter + delta, but 1 when the result would be below 1 (overflow included).
inline int32_t Model_BumpCounter(int32_t counter, int32_t delta)
{
    int64_t v = static_cast<int64_t>(counter) + delta;
    return (v < 1 || v > INT32_MAX) ? 1 : static_cast<int32_t>(v);
}

// a mod m in [0, m) for m > 0 (a negative remainder adds m).
inline int64_t Model_Mod(int64_t a, int64_t m)
{
    int64_t r = a % m;
    return r < 0 ? r + m : r;
}

// Bisection over items sorted by a time: the index of the last item whose time is at or before t,
// -1 when every item lies after it (or there are none).
template <class T, class Time>
int32_t Model_LastAtOrBefore(const T* items, int32_t count, int64_t t, Time timeOf)
{
    int32_t lo = 0, hi = count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (timeOf(items[mid]) <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

// ORs bits into the word the project's change pointer designates.
void Model_OrChanges(tPROJECT* project, uint32_t bits);
// ORs bits into the application's general change word.
void Model_OrGeneralChanges(uint32_t bits);

// Loads a string of the program's string table; an empty text when absent. Returns the length.
int Model_LoadString(UINT id, wchar_t* buffer, int capacity);

// The cleaned form of a name: control characters become spaces, leading and trailing white space
// goes, at most capacity - 1 characters are kept. Returns the length (0: nothing left).
int Model_PrepareName(const wchar_t* name, wchar_t* buffer, int capacity);
// A heap copy of the cleaned name, or null when nothing is left (or memory is short: *failed set).
wchar_t* Model_DupName(const wchar_t* name, int maxChars, bool* failed);
void Model_FreeName(wchar_t*& name);
// What a name setter stores: NK_S_FALSE when the cleaned name equals the current one (no name,
// an empty cleaning and the text meansNone all count as none); NK_E_OUTOFMEMORY; otherwise NK_S_OK
// with *copy the heap copy to store (null for none). The current name is not touched.
NKRESULT Model_NameChange(const wchar_t* current, const wchar_t* name, int maxChars, const wchar_t* meansNone,
                          wchar_t** copy);

// A list of 4-byte items (pointers) created with the kernel's list flags.
struct tNKLIST;
NKRESULT Model_CreateList(tNKLIST** list, int32_t itemSize, int32_t initial, int32_t growth, uint32_t flags);

// A colour of the preference record (red, green, blue, alpha) in the model's order (blue first).
struct tPREFCOLOR;
struct tMODELCOLOR;
tMODELCOLOR Model_ColorFromPrefs(const tPREFCOLOR& color);
// True when all four components are finite numbers.
bool Model_IsFiniteColor(const float color[4]);
// True when the colour holds the four components given in the model's order.
bool Model_SameColor(const tMODELCOLOR& color, const float components[4]);

// A class id written with or without braces; GUID_NULL (and 0) when the text is none.
bool Model_ParseClassId(const wchar_t* text, GUID* out);
