#include "framework/nkstring.h"

#include <cstring>

#include "framework/helpers.h"
#include "framework/mem.h"
#include "nkprintf.h"

namespace {

// The one empty string every empty value points at. Never freed, never written.
struct tEMPTYSTRING {
    tNKSTRINGDATA header;
    wchar_t text[2];
};
tEMPTYSTRING g_emptyString = {{-1, 0, 0}, {0, 0}};

inline tNKSTRINGDATA* DataOf(const CNkString* s) { return CNkString_GetData(s); }
inline wchar_t* TextOf(tNKSTRINGDATA* d) { return reinterpret_cast<wchar_t*>(d + 1); }
inline bool IsEmptyData(const tNKSTRINGDATA* d) { return d == &g_emptyString.header; }

// Sets the length and terminator of a buffer that the string may write; the shared empty string
// already holds both.
void SetLength(CNkString* s, int32_t n)
{
    tNKSTRINGDATA* d = DataOf(s);
    if (IsEmptyData(d))
        return;
    d->nLength = n;
    TextOf(d)[n] = 0;
}

// True when text lies inside the string's present buffer.
bool Aliases(const CNkString* s, const wchar_t* text)
{
    const tNKSTRINGDATA* d = DataOf(s);
    if (IsEmptyData(d) || !text)
        return false;
    const wchar_t* begin = s->m_pszData;
    return text >= begin && text <= begin + d->nCapacity;
}

// Gives a shared buffer up for a copy of the string's own; false (still shared) without memory.
bool CopyBeforeWrite(CNkString* s)
{
    tNKSTRINGDATA* d = DataOf(s);
    if (d->nRefs.load(std::memory_order_acquire) <= 1)
        return true;
    CNkString old;
    old.m_pszData = s->m_pszData;  // keeps the share alive until the copy is made
    if (!CNkString_AllocBuffer(s, d->nLength)) {
        s->m_pszData = old.m_pszData;
        old.m_pszData = g_emptyString.text;
        return false;
    }
    std::memcpy(s->m_pszData, old.m_pszData, static_cast<size_t>(d->nLength) * sizeof(wchar_t));
    SetLength(s, d->nLength);
    return true;  // `old` gives the share up
}

} // namespace

bool CNkString_IsSharedEmpty(const CNkString* s)
{
    return IsEmptyData(DataOf(s));
}

void CNkString_InitEmpty(CNkString* s)
{
    s->m_pszData = g_emptyString.text;
}

void CNkString_ConstructFromText(CNkString* s, const wchar_t* text)
{
    CNkString_InitEmpty(s);
    // Null, a resource id given as a pointer and an empty text all give the shared empty string.
    if ((reinterpret_cast<uintptr_t>(text) >> 16) == 0 || !*text)
        return;
    int32_t n = Str_Len(text);
    if (!CNkString_AllocBuffer(s, n))
        return;
    std::memcpy(s->m_pszData, text, static_cast<size_t>(n) * sizeof(wchar_t));
    SetLength(s, n);
}

void CNkString_Destroy(CNkString* s)
{
    tNKSTRINGDATA* d = DataOf(s);
    if (IsEmptyData(d))
        return;
    if (d->nRefs.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
        Mem_Free(d);
}

void CNkString_Release(CNkString* s)
{
    CNkString_Destroy(s);
    CNkString_InitEmpty(s);
}

void CNkString_Empty(CNkString* s)
{
    tNKSTRINGDATA* d = DataOf(s);
    if (d->nRefs.load(std::memory_order_relaxed) >= 0) {
        CNkString_Release(s);
        return;
    }
    // A locked buffer keeps its block; the shared empty string is empty already.
    SetLength(s, 0);
}

bool CNkString_AllocBuffer(CNkString* s, int32_t n)
{
    if (n <= 0) {
        CNkString_InitEmpty(s);
        return n == 0;
    }
    if (n > NKSTRING_MAXLENGTH) {
        CNkString_InitEmpty(s);
        return false;
    }
    auto* d = static_cast<tNKSTRINGDATA*>(Mem_Alloc(2u * static_cast<size_t>(n) + 14u));
    if (!d) {
        CNkString_InitEmpty(s);
        return false;
    }
    d->nRefs.store(1, std::memory_order_relaxed);
    d->nLength = n;
    d->nCapacity = n;
    s->m_pszData = TextOf(d);
    return true;
}

wchar_t* CNkString_AllocBeforeWrite(CNkString* s, int32_t n)
{
    tNKSTRINGDATA* d = DataOf(s);
    if (d->nRefs.load(std::memory_order_acquire) <= 1 && d->nCapacity >= n)
        return s->m_pszData;
    CNkString_Release(s);
    if (n > 0 && !CNkString_AllocBuffer(s, n))
        return nullptr;
    return s->m_pszData;
}

bool CNkString_Assign(CNkString* s, const wchar_t* text)
{
    int32_t n = Str_Len(text);
    if (Aliases(s, text)) {
        // The text lives in this very buffer: build the new value aside before giving it up.
        CNkString copy;
        if (!CNkString_AllocBuffer(&copy, n) && n > 0)
            return false;
        std::memcpy(copy.m_pszData, text, static_cast<size_t>(n) * sizeof(wchar_t));
        SetLength(&copy, n);
        wchar_t* mine = s->m_pszData;
        s->m_pszData = copy.m_pszData;
        copy.m_pszData = mine;
        return true;
    }
    wchar_t* buf = CNkString_AllocBeforeWrite(s, n);
    if (!buf)
        return false;
    if (n > 0)
        std::memcpy(buf, text, static_cast<size_t>(n) * sizeof(wchar_t));
    SetLength(s, n);
    return true;
}

bool CNkString_AssignString(CNkString* s, const CNkString* other)
{
    if (s->m_pszData == other->m_pszData)
        return true;
    tNKSTRINGDATA* d = DataOf(s);
    tNKSTRINGDATA* src = DataOf(other);
    if ((d->nRefs.load(std::memory_order_relaxed) >= 0 || IsEmptyData(d)) && src->nRefs.load(std::memory_order_relaxed) >= 0) {
        // Take the share first: the old buffer may be the only thing keeping `other` alive.
        src->nRefs.fetch_add(1, std::memory_order_relaxed);
        CNkString_Destroy(s);
        s->m_pszData = other->m_pszData;
        return true;
    }
    return CNkString_Assign(s, other->m_pszData);
}

wchar_t* CNkString_GetBuffer(CNkString* s, int32_t n)
{
    tNKSTRINGDATA* d = DataOf(s);
    if (d->nRefs.load(std::memory_order_acquire) > 1 || d->nCapacity < n) {
        int32_t len = d->nLength;
        int32_t cap = n > len ? n : len;
        CNkString fresh;
        if (!CNkString_AllocBuffer(&fresh, cap))
            return cap == 0 ? s->m_pszData : nullptr;
        std::memcpy(fresh.m_pszData, s->m_pszData, static_cast<size_t>(len) * sizeof(wchar_t));
        SetLength(&fresh, len);
        wchar_t* mine = s->m_pszData;
        s->m_pszData = fresh.m_pszData;
        fresh.m_pszData = mine;  // the old share goes with `fresh`
    }
    return s->m_pszData;
}

void CNkString_FreeExtra(CNkString* s)
{
    tNKSTRINGDATA* d = DataOf(s);
    if (d->nCapacity <= d->nLength)
        return;
    if (d->nLength == 0) {
        CNkString_Release(s);
        return;
    }
    CNkString exact;
    if (!CNkString_AllocBuffer(&exact, d->nLength))
        return;  // keeping the larger buffer is harmless
    std::memcpy(exact.m_pszData, s->m_pszData, static_cast<size_t>(d->nLength) * sizeof(wchar_t));
    SetLength(&exact, d->nLength);
    wchar_t* mine = s->m_pszData;
    s->m_pszData = exact.m_pszData;
    exact.m_pszData = mine;
}

void CNkString_SetAt(CNkString* s, int32_t index, wchar_t ch)
{
    // Only characters of the text: a write elsewhere would hit the terminator or another block.
    if (index < 0 || index >= DataOf(s)->nLength)
        return;
    if (!CopyBeforeWrite(s))
        return;
    s->m_pszData[index] = ch;
}

int32_t CNkString_FindChar(const CNkString* s, wchar_t ch, int32_t start)
{
    int32_t len = DataOf(s)->nLength;
    if (start < 0 || start >= len)
        return -1;
    for (int32_t i = start; i < len; ++i)
        if (s->m_pszData[i] == ch)
            return i;
    return -1;
}

CNkString* CNkString_Mid(CNkString* result, const CNkString* s, int32_t first, int32_t count)
{
    if (first < 0)
        first = 0;
    if (count < 0)
        count = 0;
    int64_t n = DataOf(s)->nLength;
    int64_t take;
    if (n < first)
        take = 0;
    else if (n < static_cast<int64_t>(first) + count)
        take = n - first;
    else
        take = count;
    CNkString part;
    if (take > 0 && CNkString_AllocBuffer(&part, static_cast<int32_t>(take))) {
        std::memcpy(part.m_pszData, s->m_pszData + first, static_cast<size_t>(take) * sizeof(wchar_t));
        SetLength(&part, static_cast<int32_t>(take));
    }
    // Swap in last: result may be s itself.
    wchar_t* old = result->m_pszData;
    result->m_pszData = part.m_pszData;
    part.m_pszData = old;
    return result;
}

CNkString* CNkString_MidFrom(CNkString* result, const CNkString* s, int32_t first)
{
    int32_t from = first < 0 ? 0 : first;
    return CNkString_Mid(result, s, first, DataOf(s)->nLength - from);
}

NKRESULT CNkString_Format(CNkString* s, int32_t maxLength, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    NKRESULT hr = CNkString_FormatV(s, maxLength, format, args);
    va_end(args);
    return hr;
}

NKRESULT CNkString_FormatV(CNkString* s, int32_t maxLength, const wchar_t* format, va_list args)
{
    if (!format)
        format = L"";
    va_list measure;
    va_copy(measure, args);
    int32_t needed = NkVPrintFLength(format, measure);
    va_end(measure);
    if (needed < 0)
        return NK_E_INVALIDARG;
    bool cut = false;
    int32_t room = needed;
    if (maxLength >= 0 && maxLength < needed) {
        room = maxLength;
        cut = true;
    }
    if (room > NKSTRING_MAXLENGTH)
        return NK_E_OUTOFMEMORY;
    // Always a fresh buffer: an argument may be this string's own text.
    CNkString fresh;
    if (room > 0) {
        if (!CNkString_AllocBuffer(&fresh, room))
            return NK_E_OUTOFMEMORY;
        NkVPrintFN(fresh.m_pszData, room + 1, format, args);
        fresh.m_pszData[room] = 0;
        SetLength(&fresh, Str_Len(fresh.m_pszData));
        CNkString_FreeExtra(&fresh);
    }
    wchar_t* old = s->m_pszData;
    s->m_pszData = fresh.m_pszData;
    fresh.m_pszData = old;
    return cut ? NK_S_FALSE : NK_S_OK;
}

int CNkString::Compare(const wchar_t* text) const
{
    return Str_Cmp(m_pszData, text);
}

int CNkString::CompareNoCase(const wchar_t* text) const
{
    return Str_ICmp(m_pszData, text);
}
