// CNkString: the framework's reference-counted, copy-on-write UTF-16 string.
//
// The object is one pointer, the address of the first character, so it passes wherever a terminated
// text is expected. The buffer is one Mem_Alloc block: a 12-byte header (count, length, capacity) and
// the terminated text. Copies share the buffer until one is written; one static empty string (count
// -1) stands for every empty value, so empty strings never allocate. Counts change only by interlocked
// operations: strings sharing a buffer may live on different threads, one object may not.
#pragma once

#include <windows.h>
#include <stdarg.h>
#include <stdint.h>

#include <atomic>

#include "result.h"

typedef struct tNKSTRINGDATA {
    // Strings sharing the buffer; -1 for the shared empty string. A share is taken relaxed and given
    // back acq_rel; the owner test (1 or less) loads acquire, so a writer sees the last sharer gone.
    std::atomic<LONG> nRefs;
    int32_t nLength;      // characters, without the terminator
    int32_t nCapacity;    // characters the buffer holds, without the terminator
    // followed by nCapacity + 1 UTF-16 units, terminated at nLength
} tNKSTRINGDATA;
static_assert(sizeof(tNKSTRINGDATA) == 12, "string header is 12 bytes");

// The longest string a buffer may hold (keeps 2n + 14 bytes within a 32-bit size).
#define NKSTRING_MAXLENGTH 0x3FFFFFF0

class CNkString;

// The live operations. Operations that allocate answer false (or null) when memory runs out; the
// string is then left valid (empty, or unchanged where stated).
void CNkString_InitEmpty(CNkString* s);
void CNkString_ConstructFromText(CNkString* s, const wchar_t* text);
void CNkString_Destroy(CNkString* s);
void CNkString_Release(CNkString* s);
void CNkString_Empty(CNkString* s);
bool CNkString_Assign(CNkString* s, const wchar_t* text);
bool CNkString_AssignString(CNkString* s, const CNkString* other);
// A new buffer of n characters (the shared empty string for 0); the old one is not released.
bool CNkString_AllocBuffer(CNkString* s, int32_t n);
// A writable buffer of capacity >= n; the contents are not kept when a new one is taken.
wchar_t* CNkString_AllocBeforeWrite(CNkString* s, int32_t n);
// A writable buffer of capacity >= n holding the present text; null (string unchanged) without memory.
wchar_t* CNkString_GetBuffer(CNkString* s, int32_t n);
void CNkString_FreeExtra(CNkString* s);
// Stores ch at index after making the buffer the string's own; an index outside the text is ignored.
void CNkString_SetAt(CNkString* s, int32_t index, wchar_t ch);
// Index of ch at or after start, or -1 (also when start is negative or not below the length).
int32_t CNkString_FindChar(const CNkString* s, wchar_t ch, int32_t start);
// Formats with the kernel's formatter (its "$" conversions and tokens). maxLength >= 0 bounds the
// result to that many characters (the rest is cut, answering NK_S_FALSE); -1 gives the result the
// length it needs. The buffer is sized exactly. On failure the string is unchanged.
NKRESULT CNkString_Format(CNkString* s, int32_t maxLength, const wchar_t* format, ...);
NKRESULT CNkString_FormatV(CNkString* s, int32_t maxLength, const wchar_t* format, va_list args);
// The substring of count characters from first, in a buffer of the result's own.
CNkString* CNkString_Mid(CNkString* result, const CNkString* s, int32_t first, int32_t count);
CNkString* CNkString_MidFrom(CNkString* result, const CNkString* s, int32_t first);

class CNkString {
public:
    CNkString() { CNkString_InitEmpty(this); }
    CNkString(const wchar_t* text) { CNkString_ConstructFromText(this, text); }
    CNkString(const CNkString& other)
    {
        CNkString_InitEmpty(this);
        CNkString_AssignString(this, &other);
    }
    CNkString(CNkString&& other) noexcept : m_pszData(other.m_pszData) { CNkString_InitEmpty(&other); }
    ~CNkString() { CNkString_Destroy(this); }

    CNkString& operator=(const CNkString& other)
    {
        CNkString_AssignString(this, &other);
        return *this;
    }
    CNkString& operator=(CNkString&& other) noexcept
    {
        wchar_t* mine = m_pszData;
        m_pszData = other.m_pszData;
        other.m_pszData = mine;
        return *this;
    }
    CNkString& operator=(const wchar_t* text)
    {
        CNkString_Assign(this, text);
        return *this;
    }

    operator const wchar_t*() const { return m_pszData; }
    const wchar_t* c_str() const { return m_pszData; }
    const tNKSTRINGDATA* GetData() const { return reinterpret_cast<const tNKSTRINGDATA*>(m_pszData) - 1; }
    int32_t GetLength() const { return GetData()->nLength; }
    bool IsEmpty() const { return GetData()->nLength == 0; }

    int32_t Find(wchar_t ch, int32_t start = 0) const { return CNkString_FindChar(this, ch, start); }
    CNkString Mid(int32_t first, int32_t count) const
    {
        CNkString r;
        CNkString_Mid(&r, this, first, count);
        return r;
    }
    CNkString Mid(int32_t first) const
    {
        CNkString r;
        CNkString_MidFrom(&r, this, first);
        return r;
    }
    void SetAt(int32_t index, wchar_t ch) { CNkString_SetAt(this, index, ch); }
    void Empty() { CNkString_Empty(this); }

    // Ordinal comparisons.
    int Compare(const wchar_t* text) const;
    int CompareNoCase(const wchar_t* text) const;
    friend bool operator==(const CNkString& a, const wchar_t* b) { return a.Compare(b) == 0; }
    friend bool operator==(const CNkString& a, const CNkString& b)
    {
        return a.m_pszData == b.m_pszData || a.Compare(b.m_pszData) == 0;
    }
    friend bool operator<(const CNkString& a, const CNkString& b) { return a.Compare(b.m_pszData) < 0; }

    wchar_t* m_pszData;
};

static_assert(sizeof(CNkString) == sizeof(void*), "a string is one pointer");

// The header of a string's buffer (the word 8 bytes before the text is the length).
inline tNKSTRINGDATA* CNkString_GetData(const CNkString* s)
{
    return reinterpret_cast<tNKSTRINGDATA*>(s->m_pszData) - 1;
}
// True when the string shows the shared empty string.
bool CNkString_IsSharedEmpty(const CNkString* s);
