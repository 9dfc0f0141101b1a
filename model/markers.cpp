/*
 * Keeps the markers and regions of a list: streams their records, moves them when time is inserted
 * or removed, and adds, renames, numbers and finds them. An item is one block ending in its name,
 * while its second text and CD data are separate allocations, so code that drops or replaces an
 * item releases those through FreeTexts first. Sorting reorders only the list's pointers, but
 * renaming can move the block itself. MarkerList_Insert sorts after adding; Create leaves its item
 * last or in the slot it replaces. Positions and lengths count 100 ns units. Command marker text
 * and CD sector alignment have their own helpers.
 */
#include "model/markers.h"

#include "framework/mem.h"
#include "include/media.h"
#include "nkerror.h"
#include "nklist.h"
#include "persist/persist.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// A record starts with its header's length, and that length alone tells the two layouts apart: 40
// bytes end after the text sizes, 48 add the type at offset 40. Changing either value makes
// existing records unreadable.
constexpr uint32_t kHeaderPlain = 40;
constexpr uint32_t kHeaderTyped = 48;
constexpr uint32_t kCdBlock = 16;

// The four accessors copy bytes because a field inside a byte buffer has no promised alignment.
// Values keep the machine's byte order.
void Put32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}
void Put64(uint8_t* p, int64_t v)
{
    std::memcpy(p, &v, 8);
}
uint32_t Get32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
int64_t Get64(const uint8_t* p)
{
    int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Bytes left between the stream's position and its end; a stream that cannot tell gives the most.
uint64_t Remaining(IStream* stream)
{
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER pos = {};
    STATSTG stat = {};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &pos)) || FAILED(stream->Stat(&stat, STATFLAG_NONAME)))
        return UINT64_MAX;
    // A position past the end counts as nothing left; the unsigned subtraction would otherwise
    // wrap to a huge size.
    return stat.cbSize.QuadPart > pos.QuadPart ? stat.cbSize.QuadPart - pos.QuadPart : 0;
}

// The pointers are cleared because a replacing Create keeps the item in the list, and it must not
// hold freed memory if the reallocation then fails.
void FreeTexts(_nkmarker* m)
{
    Mem_Free(m->pszSecond);
    m->pszSecond = nullptr;
    Mem_Free(m->pCdData);
    m->pCdData = nullptr;
}

}  // namespace

// Writes header, name, second text and CD block in the order Create reads them. Each write runs
// only if the one before succeeded, so a failure can leave a partial record in the stream. Sizes
// are in bytes and the name's includes its terminator: "Ab" gives 6.
NKRESULT _nkmarker::Persist(const _nkmarker* m, IStream* stream, int32_t)
{
    if (!m || !stream)
        return NK_E_INVALIDARG;
    uint32_t header = m->dwType ? kHeaderTyped : kHeaderPlain;
    uint32_t nameSize = static_cast<uint32_t>(std::wcslen(m->szName) + 1) * 2;
    uint32_t secondSize = Stream_TextSize(m->pszSecond);
    uint8_t h[kHeaderTyped] = {};
    Put32(h, header);
    Put64(h + 8, m->nPosition);
    Put64(h + 16, m->nLength);
    Put32(h + 24, m->dwNumber);
    Put32(h + 28, m->wFlags & 0xFFFFu);
    Put32(h + 32, nameSize);
    Put32(h + 36, secondSize);
    Put32(h + 40, m->dwType);
    NKRESULT hr = Stream_WriteExact(stream, h, header);
    if (NK_SUCCEEDED(hr))
        hr = Stream_WriteWideString(m->szName, stream, nameSize);
    if (NK_SUCCEEDED(hr) && secondSize)
        hr = Stream_WriteWideString(m->pszSecond, stream, secondSize);
    if (NK_SUCCEEDED(hr) && m->dwType == MARKER_TYPE_CD) {
        // The block is written even without CD data, as zeros, because Create expects these 16
        // bytes from the type alone.
        uint8_t block[kCdBlock] = {};
        const auto* cd = static_cast<const tMARKERCDDATA*>(m->pCdData);
        if (cd) {
            Put32(block, cd->dwFlags);
            // The thirteenth byte gives the conversion room for its terminator; only the 12
            // characters go into the record.
            char isrc[13] = {};
            WideCharToMultiByte(CP_ACP, 0, cd->szIsrc, -1, isrc, sizeof(isrc), nullptr, nullptr);
            std::memcpy(block + 4, isrc, 12);
        }
        hr = Stream_WriteExact(stream, block, kCdBlock);
    }
    return NK_FAILED(hr) ? hr : NK_S_OK;
}

// Reads one record into the slot *index names, or appends an item and sets *index when that is
// outside the list. A read that fails after the slot is ready returns the error but leaves the
// item in the list, partly filled.
NKRESULT _nkmarker::Create(IStream* stream, int32_t, tNKLIST* list, int32_t* index)
{
    if (!stream || !list || !index)
        return NK_E_INVALIDARG;
    uint32_t header = Stream_PeekDword(stream);
    if (header != kHeaderPlain && header != kHeaderTyped)
        return NK_E_RECORDSIZE;
    uint8_t h[kHeaderTyped] = {};
    NKRESULT hr = Stream_ReadExact(stream, h, header);
    if (NK_FAILED(hr))
        return NK_E_BADDATA;
    uint32_t nameSize = Get32(h + 32);
    uint32_t secondSize = Get32(h + 36);
    uint32_t type = header == kHeaderTyped ? Get32(h + 40) : 0;
    // Summed in 64 bits so that two large sizes cannot wrap past the check. The limit on the name
    // size also keeps the block size below within an int32_t.
    uint64_t need = static_cast<uint64_t>(nameSize) + secondSize + (type == MARKER_TYPE_CD ? kCdBlock : 0);
    // Texts that claim more than the record has left are refused before anything is allocated.
    if (need > Remaining(stream) || nameSize > 0x7FFFFFF0u - sizeof(_nkmarker))
        return NK_E_BADDATA;

    int32_t bytes = static_cast<int32_t>(sizeof(_nkmarker) + nameSize + 2);
    void* block = nullptr;
    bool replace = *index >= 0 && *index < list->nCount;
    if (replace) {
        auto* old = static_cast<_nkmarker**>(list->pItems)[*index];
        if (!old)
            return NK_E_FAIL;
        FreeTexts(old);
        hr = NkList_ReAllocItem(list, *index, bytes, &block);
    } else {
        hr = NkList_AllocItem(list, bytes, &block);
        if (NK_SUCCEEDED(hr))
            hr = NkList_InsertList(list, -1, nullptr, -1);
        if (NK_SUCCEEDED(hr))
            *index = list->nCount - 1;
    }
    if (NK_FAILED(hr))
        return hr;
    auto* m = static_cast<_nkmarker*>(block);
    // Clears the pointers before the texts are read, so an early return leaves null there and a
    // later FreeTexts does not see stale values.
    std::memset(m, 0, sizeof(_nkmarker));
    m->nPosition = Get64(h + 8);
    m->nLength = Get64(h + 16);
    m->dwNumber = Get32(h + 24);
    m->wFlags = static_cast<uint16_t>(Get32(h + 28));
    m->dwType = type;
    if (nameSize)
        hr = Stream_ReadWString(stream, m->szName, nameSize / 2 + 1, nameSize);
    if (NK_SUCCEEDED(hr) && secondSize) {
        m->pszSecond = static_cast<wchar_t*>(Mem_Alloc(secondSize + 2));
        if (!m->pszSecond)
            return NK_E_OUTOFMEMORY;
        hr = Stream_ReadWString(stream, m->pszSecond, secondSize / 2 + 1, secondSize);
    }
    if (NK_SUCCEEDED(hr) && type == MARKER_TYPE_CD) {
        uint8_t cdBlock[kCdBlock];
        hr = Stream_ReadExact(stream, cdBlock, kCdBlock);
        if (NK_SUCCEEDED(hr)) {
            auto* cd = static_cast<tMARKERCDDATA*>(Mem_Alloc(sizeof(tMARKERCDDATA)));
            if (!cd)
                return NK_E_OUTOFMEMORY;
            cd->dwFlags = Get32(cdBlock);
            // With an explicit length of 12 the conversion adds no terminator, hence the line
            // after it.
            MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(cdBlock + 4), 12, cd->szIsrc, 12);
            cd->szIsrc[12] = 0;
            m->pCdData = cd;
        }
    }
    return hr;
}

void Marker_FreeTexts(_nkmarker* marker)
{
    if (marker)
        FreeTexts(marker);
}

// The separate texts must go first, while the items that point to them still exist.
void MarkerList_Clear(tNKLIST* list)
{
    if (!list)
        return;
    for (int32_t i = 0; i < list->nCount; ++i) {
        auto* marker = static_cast<_nkmarker**>(list->pItems)[i];
        if (marker)
            FreeTexts(marker);
    }
    NkList_DeleteList(list, 0, -1, 1);
}

// Adjusts the list to an edit at t: d units inserted there, or the range from t to t + d removed.
// Returns whether any item changed; a null list or a d of 0 or less changes nothing.
bool MarkerList_RippleForEdit(tNKLIST* list, bool cdList, bool insert, int64_t t, int64_t d)
{
    if (!list || d <= 0)
        return false;
    bool changed = false;
    const int64_t rangeEnd = t + d;
    // Runs backwards so that deleting item i does not shift items still to be visited.
    for (int32_t i = list->nCount - 1; i >= 0; --i) {
        auto* m = static_cast<_nkmarker**>(list->pItems)[i];
        if (!m)
            continue;
        const bool region = (m->wFlags & 1) != 0;
        const int64_t start = m->nPosition;
        const int64_t end = start + (region ? m->nLength : 0);
        bool remove = false;
        if (insert) {
            // A point exactly at t stays before the inserted time; only later ones move.
            if (!region) {
                if (start > t) {
                    m->nPosition += d;
                    changed = true;
                }
            } else if (end < t || (end == t && (cdList || m->nLength != 0))) {
                // Ends before the insertion: untouched.
            } else if (cdList ? start < t : start <= t) {
                // The insertion falls inside the region, so it grows. A region starting exactly at
                // t moves in a CD list but grows in others: with t = 100 and d = 50, 100..130
                // becomes 150..180 or 100..180. A zero-length region at t also grows, except in a
                // CD list.
                m->nLength += d;
                changed = true;
            } else {
                m->nPosition += d;
                changed = true;
            }
        } else if (!region) {
            // Both edges of the range survive: with t = 100 and d = 50, a point at 100 stays, 120
            // is deleted and 150 moves to 100.
            if (start > t && start < rangeEnd)
                remove = true;
            else if (start >= rangeEnd) {
                m->nPosition -= d;
                changed = true;
            }
        } else if (end <= t) {
            // Wholly before the removed range.
        } else if (start >= rangeEnd) {
            m->nPosition -= d;
            changed = true;
        } else if (start < t && end >= rangeEnd) {
            m->nLength -= d;
            changed = true;
        } else if (start < t) {
            m->nLength = t - start;
            changed = true;
        } else if (end >= rangeEnd) {
            // Only the part after the range remains, and it now starts at t: removing 100..150
            // turns 120..200 into 100..150. A region ending exactly at the range's end stays with
            // length 0.
            m->nPosition = t;
            m->nLength = end - rangeEnd;
            changed = true;
        } else {
            remove = true;
        }
        if (remove) {
            FreeTexts(m);
            NkList_DeleteList(list, i, 1, 1);
            changed = true;
        }
    }
    return changed;
}

namespace {

_nkmarker** Items(const tNKLIST* list)
{
    return static_cast<_nkmarker**>(list->pItems);
}

// Counts characters up to MARKER_NAME_MAX, so longer names are cut; a null name counts as empty.
size_t CutLength(const wchar_t* name)
{
    size_t n = 0;
    while (name && n < static_cast<size_t>(MARKER_NAME_MAX) && name[n])
        ++n;
    return n;
}

} // namespace

// Adds a region, or a point when length is 0. A negative length means the region extends
// backwards: position 100 with length -30 is stored as 70 with length 30.
NKRESULT MarkerList_Insert(tNKLIST* list, int64_t position, int64_t length, uint32_t number, const wchar_t* name,
                           const wchar_t* second, _nkmarker** out)
{
    if (!list)
        return NK_E_INVALIDARG;
    const size_t n = CutLength(name);
    wchar_t* text = nullptr;
    // Copied before the list is touched, so running out of memory here leaves the list as it was.
    if (second && *second) {
        const size_t bytes = (wcslen(second) + 1) * sizeof(wchar_t);
        text = static_cast<wchar_t*>(Mem_Alloc(bytes));
        if (!text)
            return NK_E_OUTOFMEMORY;
        std::memcpy(text, second, bytes);
    }
    void* block = nullptr;
    // Relies on sizeof(_nkmarker) already including room for the name's terminator.
    NKRESULT hr = NkList_AllocItem(list, static_cast<int32_t>(sizeof(_nkmarker) + n * sizeof(wchar_t)), &block);
    if (NK_SUCCEEDED(hr))
        hr = NkList_InsertList(list, -1, nullptr, -1);
    if (NK_FAILED(hr)) {
        Mem_Free(text);
        return hr;
    }
    auto* m = static_cast<_nkmarker*>(block);
    m->nPosition = length < 0 ? position + length : position;
    m->nLength = length < 0 ? -length : length;
    m->wFlags = length != 0 ? 1 : 0;
    m->dwNumber = number;
    m->pszSecond = text;
    if (n)
        std::memcpy(m->szName, name, n * sizeof(wchar_t));
    m->szName[n] = 0;
    MarkerList_Sort(list);
    // Still valid after the sort, but the item's index may not be the last; MarkerList_IndexOf
    // finds it.
    if (out)
        *out = m;
    return NK_S_OK;
}

// Stable, so items at the same position keep their order and a newly added one follows them. Every
// slot must hold a marker, since the comparison reads both.
void MarkerList_Sort(tNKLIST* list)
{
    if (!list || list->nCount < 2)
        return;
    std::stable_sort(Items(list), Items(list) + list->nCount,
                     [](const _nkmarker* a, const _nkmarker* b) { return a->nPosition < b->nPosition; });
}

int32_t MarkerList_IndexOf(const tNKLIST* list, const _nkmarker* item)
{
    for (int32_t i = 0; list && item && i < list->nCount; ++i)
        if (Items(list)[i] == item)
            return i;
    return -1;
}

void MarkerList_Delete(tNKLIST* list, int32_t index)
{
    if (!list || index < 0 || index >= list->nCount)
        return;
    if (_nkmarker* m = Items(list)[index])
        FreeTexts(m);
    NkList_DeleteList(list, index, 1, 1);
}

// Resizes the item to fit the new name and leaves its other fields alone. Pointers to the item
// taken earlier may be stale afterwards, so use the one from out. The name must not point into the
// item itself, because it is copied after the reallocation.
NKRESULT MarkerList_SetName(tNKLIST* list, int32_t index, const wchar_t* name, _nkmarker** out)
{
    if (!list || index < 0 || index >= list->nCount)
        return NK_E_INVALIDARG;
    const size_t n = CutLength(name);
    void* block = nullptr;
    NKRESULT hr = NkList_ReAllocItem(list, index, static_cast<int32_t>(sizeof(_nkmarker) + n * sizeof(wchar_t)), &block);
    if (NK_FAILED(hr))
        return hr;
    auto* m = static_cast<_nkmarker*>(block);
    if (n)
        std::memcpy(m->szName, name, n * sizeof(wchar_t));
    m->szName[n] = 0;
    if (out)
        *out = m;
    return NK_S_OK;
}

// Gives the lowest unused number from 1: markers 1 and 3 give 2, and a lone marker 5 gives 1.
uint32_t MarkerList_NextFreeNumber(const tNKLIST* list)
{
    const int32_t count = list ? list->nCount : 0;
    bool used[128] = {};
    uint32_t highest = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t number = Items(list)[i]->dwNumber;
        if (number < 128)
            used[number] = true;
        highest = std::max(highest, number);
    }
    // When the highest number equals the count, the numbering is taken as gapless and the next one
    // follows.
    if (count == 0 || static_cast<uint32_t>(count) == highest)
        return static_cast<uint32_t>(count) + 1;
    for (uint32_t n = 1; n <= static_cast<uint32_t>(count) && n < 128; ++n)
        if (!used[n])
            return n;
    // Reached only with at least 128 markers that use all of 1 to 127, the range the table can
    // answer for.
    return static_cast<uint32_t>(count) + 1;
}

// Number 0 finds nothing; among duplicates the first in list order wins.
_nkmarker* MarkerList_FindByNumber(const tNKLIST* list, uint32_t number)
{
    for (int32_t i = 0; list && number && i < list->nCount; ++i)
        if (Items(list)[i]->dwNumber == number)
            return Items(list)[i];
    return nullptr;
}

// Builds type, colon, parameter. Tabs and colons in the type get a tab in front so that the first
// bare colon is the separator; the parameter goes in unchanged. "a:b" with "c:d" needs 3 + 3 + 2 +
// 1 = 9 characters, counting separator, terminator and one escape. If that does not fit, nothing
// is written.
NKRESULT CommandMarker_JoinText(wchar_t* out, int capacity, const wchar_t* type, const wchar_t* parameter)
{
    type = type ? type : L"";
    parameter = parameter ? parameter : L"";
    size_t need = wcslen(type) + wcslen(parameter) + 2;
    for (const wchar_t* p = type; *p; ++p)
        need += (*p == L'\t' || *p == L':') ? 1 : 0;
    if (!out || capacity <= 0 || need > static_cast<size_t>(capacity))
        return NK_E_INVALIDARG;
    wchar_t* w = out;
    for (const wchar_t* p = type; *p; ++p) {
        if (*p == L'\t' || *p == L':')
            *w++ = L'\t';
        *w++ = *p;
    }
    *w++ = L':';
    std::memcpy(w, parameter, (wcslen(parameter) + 1) * sizeof(wchar_t));
    return NK_S_OK;
}

// Reverses CommandMarker_JoinText. Without a bare colon the whole text is the type and the
// parameter is empty. Outputs are cut to their capacity, and a null one is skipped. The type
// buffer must not overlap the text, which is still read for the parameter afterwards.
void CommandMarker_SplitText(wchar_t* type, int typeCapacity, wchar_t* parameter, int parameterCapacity,
                             const wchar_t* text)
{
    std::wstring t;
    const wchar_t* p = text ? text : L"";
    const wchar_t* rest = L"";
    for (; *p; ++p) {
        if (*p == L'\t' && p[1]) {
            t += p[1] == L':' ? L':' : L'\t';   // an escaped colon or tab
            ++p;
        } else if (*p == L':') {
            rest = p + 1;
            break;
        } else {
            t += *p;
        }
    }
    auto put = [](wchar_t* out, int capacity, const wchar_t* s, size_t n) {
        if (!out || capacity <= 0)
            return;
        n = std::min(n, static_cast<size_t>(capacity - 1));
        std::memcpy(out, s, n * sizeof(wchar_t));
        out[n] = 0;
    };
    put(type, typeCapacity, t.c_str(), t.size());
    put(parameter, parameterCapacity, rest, wcslen(rest));
}

// Checks each start and length against CD sectors of 588 samples at 44100 Hz, moving them to the
// nearest sector if round is set. The result describes the values as found, so it is false even
// when they were just corrected.
bool MarkerList_AlignToSectors(tNKLIST* list, int round, int report)
{
    if (!list)
        return true;
    bool aligned = true;
    auto fix = [&](int64_t& t, int entry, const wchar_t* what) {
        int64_t s = static_cast<int64_t>(static_cast<double>(t) * 1e-7 * 44100.0 + 0.5);
        const int64_t r = s % 588;
        if (r == 0)
            return;
        if (report)
            NkErrorHandler_DetailsAddString(static_cast<int32_t>(0x8004E109), L"Track Marker %d, %s cCellMod = %d", entry,
                                            what, static_cast<int>(r));
        if (round) {
            // Half a sector rounds up: 0.1 s is sample 4410, remainder 294, and goes to 4704,
            // which is 8 sectors.
            s = r < 294 && r > -294 ? s - r : s + (r > 0 ? 588 - r : -588 - r);
            // A sample lasts about 227 units, so the added unit does not change which sample the
            // time converts back to, and another pass finds it aligned.
            t = static_cast<int64_t>(static_cast<double>(s) / 44100.0 * 10000000.0 + 0.5) + 1;
        }
        aligned = false;
    };
    for (int32_t i = 0; i < list->nCount; ++i) {
        _nkmarker* m = static_cast<_nkmarker**>(list->pItems)[i];
        if (!m)
            continue;
        fix(m->nPosition, i + 1, L"start");
        fix(m->nLength, i + 1, L"length");
    }
    return aligned;
}
