// "META:\" pseudo-paths of generated media, image sequences and subclips: parsing and printing.
#include "media/media.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

namespace {

// Converts between tMETADESC and its text: a fixed prefix, a kind name, a backslash, a payload, an
// id in parentheses and a kind-dependent run of bracketed numbers. Parsing works left to right,
// and the payload's end is found first because the payload may itself hold brackets and
// parentheses. Printing appends piece by piece into a caller's buffer, with one running count of
// used characters and one place held back for the terminator. The kind selects both the row of the
// name table and the meaning of the numbers, so the two directions must agree on it.
const wchar_t kPrefix[] = L"META:\\";
// Characters in kPrefix without its terminator; the escaped backslash counts as one.
const size_t kPrefixLength = 6;

// Indexed by kind minus one, so the order must follow the METAKIND values.
const wchar_t* const kKindNames[] = {L"Video Generator", L"Image Sequence", L"SubClip"};

// Stops at limit, so text without a terminator is not read beyond it.
size_t Bounded(const wchar_t* text, size_t limit)
{
    size_t n = 0;
    while (n < limit && text[n])
        ++n;
    return n;
}

// Decimal after optional blanks and sign; stops at the first other character.
int64_t ParseInt64(const wchar_t* p)
{
    while (*p == L' ' || *p == L'\t')
        ++p;
    errno = 0;
    long long v = wcstoll(p, nullptr, 10);
    return static_cast<int64_t>(v);
}

// Clamps instead of wrapping: 3000000000 becomes 2147483647. Text without digits gives 0.
int32_t ParseInt32(const wchar_t* p)
{
    int64_t v = ParseInt64(p);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The next "[" at or after from, or null; the number starts after it.
const wchar_t* NextBracket(const wchar_t* from)
{
    return from ? wcschr(from, L'[') : nullptr;
}

// Appends as much of text as fits; returns true when all of it fitted.
bool Append(wchar_t* buffer, size_t room, size_t* used, const wchar_t* text)
{
    // Writes no terminator, so callers add it at *used. *used must not exceed room, or the
    // unsigned subtraction wraps.
    size_t len = wcslen(text);
    size_t free = room - *used;
    size_t n = len < free ? len : free;
    memcpy(buffer + *used, text, n * sizeof(wchar_t));
    *used += n;
    return n == len;
}

} // namespace

const wchar_t* MetaPath_KindName(int32_t kind)
{
    if (kind < METAKIND_GENERATOR || kind > METAKIND_SUBCLIP)
        return nullptr;
    return kKindNames[kind - 1];
}

int MetaPath_IsMeta(const wchar_t* path)
{
    return path && wcsncmp(path, kPrefix, kPrefixLength) == 0;
}

// Returns the brace that pairs with the first opening one, counting nested pairs: in "{a{b}c}" it
// is the last character. Without an opening brace, or when the pair is never closed, it returns
// the terminator, not null.
const wchar_t* MetaPath_FindClosingBrace(const wchar_t* text)
{
    if (!text)
        return nullptr;
    const wchar_t* p = wcschr(text, L'{');
    if (!p)
        return text + wcslen(text);
    int depth = 0;
    for (; *p; ++p) {
        if (*p == L'{') {
            ++depth;
        } else if (*p == L'}') {
            if (depth <= 1)
                return p;
            --depth;
        }
    }
    return p;
}

NKRESULT MetaPath_Parse(const wchar_t* path, tMETADESC* desc)
{
    if (!desc)
        return NK_E_POINTER;
    // Numbers absent from the path stay 0, and nKind 0 later tells that no name matched.
    memset(desc, 0, sizeof(*desc));
    if (!MetaPath_IsMeta(path))
        return NK_E_INVALIDARG;
    const wchar_t* kindText = path + kPrefixLength;
    const wchar_t* slash = wcschr(kindText, L'\\');
    if (!slash)
        return NK_E_INVALIDARG;
    size_t kindLength = static_cast<size_t>(slash - kindText);
    // A kind text that is a leading part of a name selects that name's row.
    for (int32_t k = METAKIND_GENERATOR; k <= METAKIND_SUBCLIP; ++k) {
        const wchar_t* name = kKindNames[k - 1];
        // "Sub" selects SubClip; an empty kind text matches the first row.
        if (kindLength <= wcslen(name) && wcsncmp(name, kindText, kindLength) == 0) {
            desc->nKind = k;
            break;
        }
    }
    if (!desc->nKind)
        return NK_E_INVALIDARG;

    const wchar_t* p = slash + 1;
    const wchar_t* from;
    const wchar_t* to;
    const wchar_t* end;
    if (desc->nKind == METAKIND_GENERATOR) {
        from = p;
        // A generator's payload keeps its braces, the form in which a class id is read. Without a
        // closing brace the rest of the path is payload and no id or numbers are found.
        const wchar_t* close = wcschr(p, L'}');
        to = close ? close + 1 : p + wcslen(p);
        end = to;
    } else {
        // The other kinds drop the enclosing braces. A subclip's parent can be a META path with
        // braces of its own, so its end needs the nested search, which starts at p to count the
        // opening brace.
        from = *p ? p + 1 : p;
        const wchar_t* close = desc->nKind == METAKIND_IMAGESEQ ? wcschr(from, L'}') : MetaPath_FindClosingBrace(p);
        to = close ? close : from + wcslen(from);
        if (to < from)
            to = from;
        end = to;
    }
    size_t n = static_cast<size_t>(to - from);
    // An overlong payload is cut without an error; end is already fixed, so the numbers still
    // parse.
    if (n > METADESC_PAYLOAD_CHARS - 1)
        n = METADESC_PAYLOAD_CHARS - 1;
    memcpy(desc->szPayload, from, n * sizeof(wchar_t));
    desc->szPayload[n] = 0;

    // Searching from end keeps a parenthesis inside the payload from being taken for the id.
    const wchar_t* open = wcschr(end, L'(');
    if (open)
        desc->nId = ParseInt64(open + 1);
    const wchar_t* cursor = open ? open : end;

    switch (desc->nKind) {
    case METAKIND_GENERATOR: {
        // 0 is a valid index, so -1 stands for none; MetaPath_Format then prints no bracket.
        desc->gen.nIndex = -1;
        const wchar_t* b = NextBracket(cursor);
        if (b)
            desc->gen.nIndex = ParseInt32(b + 1);
        break;
    }
    case METAKIND_IMAGESEQ: {
        const wchar_t* b = NextBracket(cursor);
        if (b) {
            desc->seq.nCount = ParseInt32(b + 1);
            b = NextBracket(b + 1);
            if (b)
                desc->seq.nReserved = ParseInt32(b + 1);
        }
        break;
    }
    // Numbers go by position: " (7)[100][50][1]" gives id 7, start 100, length 50, reversed 1.
    case METAKIND_SUBCLIP: {
        const wchar_t* b = NextBracket(cursor);
        if (b) {
            desc->sub.tStart = ParseInt64(b + 1);
            b = NextBracket(b + 1);
            if (b) {
                desc->sub.tLength = ParseInt64(b + 1);
                b = NextBracket(b + 1);
                if (b)
                    desc->sub.bReversed = ParseInt32(b + 1);
            }
        }
        break;
    }
    }
    return NK_S_OK;
}

// Returns the position of the terminator so that callers can append there; an unknown kind gives
// an empty string and returns buffer itself. roomLeft excludes the terminator.
wchar_t* MetaPath_FormatPrefix(int32_t kind, wchar_t* buffer, int32_t capacity, int32_t* roomLeft)
{
    if (roomLeft)
        *roomLeft = capacity > 0 ? capacity - 1 : 0;
    if (!buffer || capacity < 1)
        return buffer;
    const wchar_t* name = MetaPath_KindName(kind);
    if (!name) {
        buffer[0] = 0;
        return buffer;
    }
    size_t room = static_cast<size_t>(capacity) - 1;
    size_t used = 0;
    bool ok = Append(buffer, room, &used, kPrefix);
    // The strict comparison keeps a place for the backslash: "META:\SubClip\" has 14 characters
    // and needs a capacity of 15.
    if (ok)
        ok = Append(buffer, room, &used, name) && used < room;
    if (ok)
        buffer[used++] = L'\\';
    buffer[used] = 0;
    if (roomLeft)
        *roomLeft = static_cast<int32_t>(room - used);
    return buffer + used;
}

NKRESULT MetaPath_Format(const tMETADESC* desc, int32_t capacity, wchar_t* text)
{
    if (!desc || !text || capacity < 1)
        return NK_E_INVALIDARG;
    size_t room = static_cast<size_t>(capacity) - 1;
    size_t used = 0;
    text[0] = 0;
    NKRESULT result = NK_S_OK;
    if (MetaPath_KindName(desc->nKind)) {
        int32_t left = 0;
        wchar_t* after = MetaPath_FormatPrefix(desc->nKind, text, capacity, &left);
        used = static_cast<size_t>(after - text);
        if (used == 0 || text[used - 1] != L'\\') {
            // The prefix itself did not fit.
            return NK_E_INVALIDARG;
        }
    }
    size_t payloadLength = Bounded(desc->szPayload, METADESC_PAYLOAD_CHARS);
    wchar_t payload[METADESC_PAYLOAD_CHARS];
    memcpy(payload, desc->szPayload, payloadLength * sizeof(wchar_t));
    payload[payloadLength] = 0;
    if (!Append(text, room, &used, payload))
        result = NK_S_FALSE;
    // A cut payload always fills the room and so ends here as an error; NK_S_FALSE is left for a
    // cut id or omitted numbers.
    if (used >= room) {
        text[room] = 0;
        return NK_E_INVALIDARG;
    }
    wchar_t id[40];
    swprintf(id, 40, L" (%lld)", static_cast<long long>(desc->nId));
    if (!Append(text, room, &used, id))
        result = NK_S_FALSE;
    wchar_t numbers[96] = L"";
    switch (desc->nKind) {
    case METAKIND_GENERATOR:
        if (desc->gen.nIndex >= 0)
            swprintf(numbers, 96, L"[%d]", desc->gen.nIndex);
        break;
    case METAKIND_IMAGESEQ:
        swprintf(numbers, 96, L"[%d][%d]", desc->seq.nCount, desc->seq.nReserved);
        break;
    case METAKIND_SUBCLIP:
        swprintf(numbers, 96, L"[%lld][%lld][%d]", static_cast<long long>(desc->sub.tStart),
                 static_cast<long long>(desc->sub.tLength), desc->sub.bReversed);
        break;
    }
    if (result == NK_S_OK) {
        size_t len = wcslen(numbers);
        // Numbers are written whole or not at all, since a cut "[100" would parse as a different
        // value.
        if (len <= room - used) {
            memcpy(text + used, numbers, len * sizeof(wchar_t));
            used += len;
        } else {
            result = NK_S_FALSE;
        }
    }
    text[used] = 0;
    return result;
}

// Writes the path only up to the parent's closing brace, as in "META:\SubClip\{C:\a.avi}"; id and
// numbers are not added. On a short buffer it fails but leaves terminated, cut text.
NKRESULT MetaPath_FormatSubclipPrefix(wchar_t* buffer, int32_t capacity, const wchar_t* parentPath)
{
    if (!buffer || capacity < 1 || !parentPath)
        return NK_E_INVALIDARG;
    int32_t left = 0;
    wchar_t* after = MetaPath_FormatPrefix(METAKIND_SUBCLIP, buffer, capacity, &left);
    size_t used = static_cast<size_t>(after - buffer);
    size_t room = static_cast<size_t>(capacity) - 1;
    bool ok = used && buffer[used - 1] == L'\\';
    ok = ok && Append(buffer, room, &used, L"{") && Append(buffer, room, &used, parentPath) &&
         Append(buffer, room, &used, L"}");
    buffer[used] = 0;
    return ok ? NK_S_OK : NK_E_INVALIDARG;
}
