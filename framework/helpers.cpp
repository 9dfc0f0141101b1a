/*
 * Offers free functions for wide strings, windows, packed bitmaps, file positions, times, lists
 * and checksums. The string functions build on one another: bounded copies end in Str_CopyN,
 * lengths come from Str_Len, and a null source is mostly read as an empty text. Hit testing goes
 * through Wnd_DeepestChildAt, and both placing functions pass their wish to KeptOn, which fits it
 * to the screen found by WorkAreaOf. The time conversions share one saturating double-to-integer
 * step, while the list functions hand over to the kernel's list calls. No state is kept between
 * calls; the shared data are constants.
 */
#include "framework/helpers.h"

#include "nkui.h"

#include <cstdarg>
#include <cstring>
#include <cwctype>
#include <limits>
#include <vector>

namespace {

const wchar_t kEmpty[1] = {0};

inline const wchar_t* OrEmpty(const wchar_t* text) { return text ? text : kEmpty; }

// Double to int64, truncated toward zero; out-of-range values saturate instead of being undefined.
int64_t TruncateToInt64(double v)
{
    // Within 32 bits one SSE conversion truncates alike; the 64-bit one goes through the x87 unit
    // and its control word, which the render's per-block position arithmetic feels.
    if (v > -2147483648.0 && v < 2147483648.0)
        return static_cast<int32_t>(v);
    // A NaN fails the range test above and does not equal itself, so it is caught here and becomes
    // 0.
    if (!(v == v))
        return 0;
    // As a double this limit rounds up to 2^63, the first value that no longer fits, so the test
    // needs >= and not >.
    if (v >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// Comparison for TimeList_FindBefore: the key ranks after every item whose time is at or before it.
int NKCALL CompareTimeAfterEqual(const void* key, const void* item)
{
    int64_t k = *static_cast<const int64_t*>(key);
    int64_t t;
    std::memcpy(&t, item, sizeof t);
    // Equal times do not answer 0: the search then moves on past a run of equal items and ends
    // behind the last.
    return k >= t ? 1 : -1;
}

constexpr uint32_t kCrcPolyReflected = 0xD8018001u;

// Holds for each byte value the result of eight single-bit steps, so that Crc32_Update can take a
// whole byte at once. For 128, seven steps just shift the bit down to 1 and the eighth applies the
// polynomial, so entry[128] is the polynomial itself.
struct CrcTable {
    uint32_t entry[256];
    constexpr CrcTable() : entry()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t v = i;
            for (int bit = 0; bit < 8; ++bit)
                v = (v & 1) ? (v >> 1) ^ kCrcPolyReflected : v >> 1;
            entry[i] = v;
        }
    }
};

constexpr CrcTable kCrcTable;
static_assert(kCrcTable.entry[1] == 0x90910101u);
static_assert(kCrcTable.entry[128] == 0xD8018001u);
static_assert(kCrcTable.entry[255] == 0x7070FF00u);

} // namespace

// ---- Wide strings ----

wchar_t* Str_Cat(wchar_t* dest, const wchar_t* src)
{
    wchar_t* end = dest + Str_Len(dest);
    Str_Copy(end, src);
    return dest;
}

wchar_t* Str_Copy(wchar_t* dest, const wchar_t* src)
{
    src = OrEmpty(src);
    wchar_t* d = dest;
    while ((*d++ = *src++) != 0) {
    }
    return dest;
}

// Writes all size characters, however short src is: with size 5, "ab" becomes a, b and three
// zeros, and "abcdef" becomes abcd and one zero. The buffer must really be that large.
wchar_t* Str_CopyN(wchar_t* dest, const wchar_t* src, int32_t size)
{
    if (!dest || size <= 0)
        return dest;
    src = OrEmpty(src);
    int32_t i = 0;
    for (; i < size - 1 && src[i]; ++i)
        dest[i] = src[i];
    for (; i < size; ++i)
        dest[i] = 0;
    return dest;
}

int32_t Str_CopyNLen(wchar_t* dest, const wchar_t* src, int32_t size)
{
    if (size < 0)
        return 0;
    if (!dest)
        return 0;
    if (size > 0)
        Str_CopyN(dest, src, size);
    return Str_Len(dest);
}

int32_t Str_CopyNLen2(wchar_t* dest, const wchar_t* src, int32_t size)
{
    return Str_CopyNLen(dest, src, size);
}

// size is the capacity of dest as a whole, not of the addition. With "abc" in a buffer of 6, room
// is 6 - 3 - 1 = 2, so appending "xyz" gives "abcxy".
wchar_t* Str_CatBounded(wchar_t* dest, const wchar_t* src, int32_t size)
{
    if (!dest)
        return dest;
    int32_t len = Str_Len(dest);
    // Without this exit a text that already fills the buffer would make room negative, and the
    // closing zero would land outside.
    if (len >= size)
        return dest;
    src = OrEmpty(src);
    int32_t room = size - len - 1;
    int32_t i = 0;
    for (; i < room && src[i]; ++i)
        dest[len + i] = src[i];
    dest[len + i] = 0;
    return dest;
}

int32_t Str_Len(const wchar_t* text)
{
    if (!text)
        return 0;
    const wchar_t* p = text;
    while (*p)
        ++p;
    return static_cast<int32_t>(p - text);
}

int NKCALL Str_Cmp(const wchar_t* a, const wchar_t* b)
{
    a = OrEmpty(a);
    b = OrEmpty(b);
    // Testing a for its end is enough: where b ends first, its zero differs from a's character and
    // stops the loop too.
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int>(static_cast<uint16_t>(*a)) - static_cast<int>(static_cast<uint16_t>(*b));
}

namespace {

// CompareStringOrdinal answers 1, 2 or 3, and subtracting CSTR_EQUAL (2) turns that into -1, 0 or
// 1. A length of -1 lets the text run to its terminator.
int OrdinalICompare(const wchar_t* a, int lenA, const wchar_t* b, int lenB)
{
    int r = CompareStringOrdinal(a, lenA, b, lenB, TRUE);
    if (r == 0)  // not expected for valid lengths; fall back to a plain ordinal order
        return Str_Cmp(a, b);
    return r - CSTR_EQUAL;
}

} // namespace

int NKCALL Str_ICmp(const wchar_t* a, const wchar_t* b)
{
    a = OrEmpty(a);
    b = OrEmpty(b);
    return OrdinalICompare(a, -1, b, -1);
}

// Each length is counted up to n or the terminator, whichever comes first. "abcX" and "ABCy" with
// n 3 both have length 3 and compare equal.
int Str_ICmpN(const wchar_t* a, const wchar_t* b, int32_t n)
{
    if (n <= 0)
        return 0;
    a = OrEmpty(a);
    b = OrEmpty(b);
    int lenA = 0;
    while (lenA < n && a[lenA])
        ++lenA;
    int lenB = 0;
    while (lenB < n && b[lenB])
        ++lenB;
    return OrdinalICompare(a, lenA, b, lenB);
}

wchar_t* Str_Find(const wchar_t* text, const wchar_t* pattern)
{
    if (!text)
        return nullptr;
    return const_cast<wchar_t*>(wcsstr(text, OrEmpty(pattern)));
}

wchar_t* Str_FindCharOrEnd(const wchar_t* text, wchar_t ch)
{
    const wchar_t* p = text;
    while (*p && *p != ch)
        ++p;
    return const_cast<wchar_t*>(p);
}

wchar_t* Str_FindLastChar(const wchar_t* text, wchar_t ch)
{
    const wchar_t* found = nullptr;
    const wchar_t* p = text;
    for (; *p; ++p)
        if (*p == ch)
            found = p;
    return const_cast<wchar_t*>(found ? found : p);
}

const wchar_t* Str_FileNamePart(const wchar_t* path)
{
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/' || *p == L':')
            name = p + 1;
    return name;
}

wchar_t* Str_SkipSpace(const wchar_t* text)
{
    const wchar_t* p = text;
    while (*p && iswspace(*p))
        ++p;
    return const_cast<wchar_t*>(p);
}

wchar_t* Str_FindDigitInWord(const wchar_t* text, int* isDigit)
{
    const wchar_t* p = text;
    int digit = 0;
    for (; *p; ++p) {
        if (*p >= L'0' && *p <= L'9') {
            digit = 1;
            break;
        }
        if (iswspace(*p))
            break;
    }
    if (isDigit)
        *isDigit = digit;
    return const_cast<wchar_t*>(p);
}

int32_t Str_FromAnsi(wchar_t* dest, const char* ansi, int32_t size)
{
    if (!dest || size <= 0)
        return 0;
    dest[0] = 0;
    if (!ansi)
        return 0;
    if (!*ansi)
        return 0;
    int need = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, ansi, -1, nullptr, 0);
    if (need <= 0)
        return 0;
    if (need <= size) {
        int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, ansi, -1, dest, size);
        if (n <= 0) {
            dest[0] = 0;
            return 0;
        }
        dest[n - 1] = 0;
        return n - 1;
    }
    // Too long: convert whole, then cut without splitting a surrogate pair.
    std::vector<wchar_t> whole(static_cast<size_t>(need));
    if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, ansi, -1, whole.data(), need) <= 0)
        return 0;
    // One place is kept for the zero. With size 5 keep starts at 4; if whole[3] is the first half
    // of a pair, the second half would be cut off, so keep falls to 3.
    int32_t keep = size - 1;
    if (keep > 0 && IS_HIGH_SURROGATE(whole[keep - 1]))
        --keep;
    std::memcpy(dest, whole.data(), static_cast<size_t>(keep) * sizeof(wchar_t));
    dest[keep] = 0;
    return keep;
}

int32_t Str_ToAnsi(char* dest, const wchar_t* text, int32_t size)
{
    if (!dest || size <= 0)
        return 0;
    dest[0] = 0;
    if (!text || !*text)
        return 0;
    int need = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (need <= 0)
        return 0;
    if (need <= size) {
        int n = WideCharToMultiByte(CP_ACP, 0, text, -1, dest, size, nullptr, nullptr);
        if (n <= 0) {
            dest[0] = 0;
            return 0;
        }
        dest[n - 1] = 0;
        return n - 1;
    }
    // Too long: convert whole, then cut without splitting a double-byte character.
    std::vector<char> whole(static_cast<size_t>(need));
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, whole.data(), need, nullptr, nullptr) <= 0)
        return 0;
    int32_t limit = size - 1;
    // The walk starts at the front because a trail byte cannot be told from a single byte by its
    // value. With size 4 and two double-byte characters limit is 3: the first takes keep to 2, the
    // second would need 4 and is dropped.
    int32_t keep = 0;
    while (keep < limit) {
        int32_t step = IsDBCSLeadByte(static_cast<BYTE>(whole[keep])) ? 2 : 1;
        if (keep + step > limit)
            break;
        keep += step;
    }
    std::memcpy(dest, whole.data(), static_cast<size_t>(keep));
    dest[keep] = 0;
    return keep;
}

// ---- Windows and GDI ----

bool Rect_ContainsPoint(const RECT* rect, int x, int y)
{
    return rect && x >= rect->left && x < rect->right && y >= rect->top && y < rect->bottom;
}

namespace {

struct tOWNPOINT {
    POINT pt;
    DWORD process;
    HWND found;
};

BOOL CALLBACK FindOwnTopLevel(HWND window, LPARAM param)
{
    auto* q = reinterpret_cast<tOWNPOINT*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    RECT r;
    if (process != q->process || !IsWindowVisible(window) || !GetWindowRect(window, &r) ||
        !Rect_ContainsPoint(&r, q->pt.x, q->pt.y))
        return TRUE;
    q->found = window;
    return FALSE;   // windows come top first
}

} // namespace

// Asks the system first and enumerates windows when the answer is missing or belongs to another
// process. If that finds nothing, q.found stays null and passes through Wnd_DeepestChildAt as
// null.
HWND Wnd_OwnWindowFromPoint(POINT screen)
{
    const DWORD self = GetCurrentProcessId();
    HWND window = WindowFromPoint(screen);
    DWORD process = 0;
    if (window)
        GetWindowThreadProcessId(window, &process);
    if (window && process == self)
        return window;
    tOWNPOINT q = {screen, self, nullptr};
    EnumWindows(FindOwnTopLevel, reinterpret_cast<LPARAM>(&q));
    return Wnd_DeepestChildAt(q.found, screen);
}

HCURSOR Wnd_SystemCursor(LPCWSTR id)
{
    const uintptr_t n = reinterpret_cast<uintptr_t>(id);
    if (n >= 32512 && n <= 32671)
        return NkGetUICursor(static_cast<int>(n));
    return LoadCursorW(nullptr, id);
}

void Wnd_Invalidate(HWND wnd, const RECT* rect, BOOL erase)
{
    if (wnd && IsWindowVisible(wnd))
        InvalidateRect(wnd, rect, erase);
}

void Wnd_InvalidateRects(HWND wnd, const RECT* rects, int count)
{
    if (!wnd || !rects || count <= 0 || !IsWindowVisible(wnd))
        return;
    HRGN all = nullptr;
    const RECT* only = nullptr;
    for (int i = 0; i < count; ++i) {
        const RECT& r = rects[i];
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        // The first non-empty rectangle is just remembered; a region is made once a second one
        // turns up, so a single rectangle costs no GDI object.
        if (!only) {
            only = &r;
            continue;
        }
        if (!all)
            all = CreateRectRgnIndirect(only);
        HRGN one = all ? CreateRectRgnIndirect(&r) : nullptr;
        // Nothing has been invalidated up to here, so the fallback can begin again at the first
        // rectangle and cover them all.
        if (!one || CombineRgn(all, all, one, RGN_OR) == ERROR) {
            // Without the region each rectangle goes on its own.
            if (one)
                DeleteObject(one);
            if (all)
                DeleteObject(all);
            for (int k = 0; k < count; ++k)
                if (rects[k].right > rects[k].left && rects[k].bottom > rects[k].top)
                    InvalidateRect(wnd, &rects[k], FALSE);
            return;
        }
        DeleteObject(one);
    }
    if (all) {
        InvalidateRgn(wnd, all, FALSE);
        DeleteObject(all);
    } else if (only) {
        InvalidateRect(wnd, only, FALSE);
    }
}

HWND Wnd_DeepestChildAt(HWND parent, POINT screen)
{
    // Each level converts the point anew because client coordinates belong to the current parent.
    // The loop ends when the point meets no child or the parent itself, and 32 levels bound it in
    // any case.
    for (int depth = 0; parent && depth < 32; ++depth) {
        POINT client = screen;
        ScreenToClient(parent, &client);
        HWND child = ChildWindowFromPointEx(parent, client, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
        if (!child || child == parent)
            break;
        parent = child;
    }
    return parent;
}

void Gdi_FillRect(HDC dc, int x, int y, int width, int height)
{
    RECT rc = {x, y, x + width, y + height};
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rc, L"", 0, nullptr);
}

void Gdi_FillRectOpaque(HDC dc, const RECT* rect)
{
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, rect, L"", 0, nullptr);
}

LONG Wnd_SetExtraLong(HWND wnd, LONG value)
{
    return SetWindowLongW(wnd, 0, value);
}

// The message carries no buffer size, so buffer must have room for the whole item and its zero.
// Emptying it first leaves a terminated text when the index is wrong.
LRESULT Combo_GetLBText(HWND combo, int index, wchar_t* buffer)
{
    if (buffer)
        buffer[0] = 0;
    return SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
}

int Dlg_EnableItems(HWND dialog, BOOL enable, ...)
{
    va_list args;
    va_start(args, enable);
    for (;;) {
        int id = va_arg(args, int);
        if (id == 0)
            break;
        EnableWindow(GetDlgItem(dialog, id), enable);
    }
    va_end(args);
    return 0;
}

// ---- Packed DIBs ----

void* Dib_GetBits(const BITMAPINFOHEADER* header)
{
    const uint8_t* base = reinterpret_cast<const uint8_t*>(header);
    // The three masks follow a plain header; later header versions hold them.
    if (header->biCompression == BI_BITFIELDS)
        return const_cast<uint8_t*>(base + header->biSize + (header->biSize == sizeof(BITMAPINFOHEADER) ? 12 : 0));
    // A colour count of 0 at 1 to 8 bits means a full table: a 40-byte header at 8 bits puts the
    // pixels at 40 + 4 * 256 = 1064.
    if (header->biCompression == BI_RGB && header->biClrUsed == 0 && header->biBitCount >= 1 &&
        header->biBitCount <= 8)
        return const_cast<uint8_t*>(base + header->biSize + 4u * (1u << header->biBitCount));
    return const_cast<uint8_t*>(base + header->biSize + 4u * header->biClrUsed);
}

void* Dib_GetBitsOrGiven(const BITMAPINFOHEADER* header, void* pixels)
{
    return pixels ? pixels : Dib_GetBits(header);
}

int32_t Dib_GetStride(const BITMAPINFOHEADER* header, int32_t stride)
{
    if (stride != 0)
        return stride;
    // Signed 32-bit arithmetic as the callers expect; computed wide so an overflow wraps, not traps.
    int32_t bits = static_cast<int32_t>(static_cast<int64_t>(header->biWidth) * header->biBitCount + 31);
    // Adding 31 and clearing the low five bits rounds up to whole 32-bit units: width 5 at 24 bits
    // is 120 + 31 = 151, cut to 128, so 16 bytes.
    return (bits & ~31) / 8;
}

// ---- Files ----

int64_t File_GetSize64(HANDLE file)
{
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    // The high word is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

int64_t File_Seek64(HANDLE file, int64_t distance, DWORD method)
{
    LARGE_INTEGER move;
    move.QuadPart = distance;
    LARGE_INTEGER pos;
    if (!SetFilePointerEx(file, move, &pos, method))
        return -1;
    SetLastError(NO_ERROR);
    return pos.QuadPart;
}

// ---- Time and audio formats ----

int64_t Time_FromSampleCount(int64_t count, uint32_t rate)
{
    if (rate == 0)
        return 0;
    // The half turns truncation into rounding for positive times: one sample at 44100 is 226.76
    // units, 227.26 with the half, so 227.
    return TruncateToInt64(static_cast<double>(count) / static_cast<double>(rate) * 10000000.0 + 0.5);
}

int64_t Time_ToSampleCount(int64_t time, uint32_t rate)
{
    return TruncateToInt64(static_cast<double>(time) * 0.0000001 * static_cast<double>(rate) + 0.5);
}

// The block size must be set before the byte rate, which is computed from it. 44100 Hz, 16 bits
// and 2 channels give 4 bytes a block and 176400 bytes a second.
WAVEFORMATEX* WaveFormat_InitPcm(WAVEFORMATEX* format, WORD formatTag, DWORD samplesPerSec, WORD bitsPerSample,
                                 WORD channels)
{
    format->wFormatTag = formatTag;
    format->nChannels = channels;
    format->nSamplesPerSec = samplesPerSec;
    format->wBitsPerSample = bitsPerSample;
    format->nBlockAlign = static_cast<WORD>((bitsPerSample / 8) * channels);
    format->nAvgBytesPerSec = samplesPerSec * format->nBlockAlign;
    format->cbSize = 0;
    return format;
}

tVIDEOFORMATDESC* VideoFormatDesc_Init(tVIDEOFORMATDESC* desc, double frameRate, int32_t formatCode,
                                       double pixelAspect)
{
    std::memset(desc, 0, sizeof *desc);
    desc->cbSize = sizeof *desc;
    desc->nReserved1 = -1;
    desc->nReserved2 = 0;
    desc->nCode = formatCode;
    desc->dFrameRate = frameRate;
    // Zero, negative and NaN aspects fail this test and become square pixels, 1.0.
    desc->dPixelAspect = pixelAspect > 0.0 ? pixelAspect : 1.0;
    return desc;
}

// ---- Kernel list shortcuts ----

bool List_IsValidIndex(const tNKLIST* list, int32_t index)
{
    return list && index >= 0 && index < list->nCount;
}

NKRESULT List_InsertAt(tNKLIST* list, int32_t index, uint32_t value)
{
    return NkList_InsertList(list, index, &value, 1);
}

NKRESULT List_InsertItemAt(tNKLIST* list, int32_t index, const void* item)
{
    return NkList_InsertList(list, index, item, 1);
}

void* List_AllocItemEx(tNKLIST* list, int32_t bytes, NKRESULT* result)
{
    void* item = nullptr;
    NKRESULT hr = NkList_AllocItem(list, bytes, &item);
    if (result)
        *result = hr;
    return NK_SUCCEEDED(hr) ? item : nullptr;
}

// Second step after List_AllocItemEx, once the caller has filled the block. The null item with a
// count of -1 selects the pending block in place of an item to copy.
NKRESULT List_InsertAllocatedItem(tNKLIST* list, int32_t index)
{
    return NkList_InsertList(list, index, nullptr, -1);
}

int32_t TimeList_FindBefore(const tNKLIST* list, int64_t time)
{
    if (!list || list->nCount <= 0)
        return 0;
    int32_t at = NkList_FindSortedInsertIndexRange(list, &time, 0, list->nCount, CompareTimeAfterEqual);
    // The insert index lies behind the last item at or before time, so one less is that item. For
    // times 10, 20, 20, 30 and a search for 20 it is 3, giving 2; for 5 it is 0 and stays 0.
    return at > 0 ? at - 1 : 0;
}

// ---- Checksum ----

uint32_t Crc32_Update(uint32_t value, const void* bytes, uint32_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // The low byte of value picks the entry and the rest moves down by eight bits. Passing one
    // call's result as the next call's value gives the same checksum as one call over the joined
    // bytes.
    for (uint32_t i = 0; i < length; ++i)
        value = kCrcTable.entry[(value ^ p[i]) & 0xFF] ^ (value >> 8);
    return value;
}

namespace {

// The work area of the screen that holds most of the window (the primary one without a window).
RECT WorkAreaOf(HWND window)
{
    // These bounds remain when neither the monitor nor the system parameter can be read, so
    // callers get a usable rectangle.
    RECT work = {0, 0, 1024, 768};
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST) : nullptr;
    if (monitor && GetMonitorInfoW(monitor, &info))
        work = info.rcWork;
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// The order matters: the size is trimmed first, then the right and bottom edges pull the rectangle
// in, and the left and top edges have the last word. On a work area 0 to 1920 wide, x 1800 with
// width 300 moves to 1620.
RECT KeptOn(const RECT& work, int x, int y, int w, int h)
{
    if (w > work.right - work.left)
        w = work.right - work.left;
    if (h > work.bottom - work.top)
        h = work.bottom - work.top;
    if (x + w > work.right)
        x = work.right - w;
    if (y + h > work.bottom)
        y = work.bottom - h;
    if (x < work.left)
        x = work.left;
    if (y < work.top)
        y = work.top;
    return RECT{x, y, x + w, y + h};
}

} // namespace

void Dlg_CenterOverOwner(HWND dialog)
{
    HWND owner = GetParent(dialog);
    const RECT work = WorkAreaOf(owner);
    RECT o, d;
    if (!owner || !GetWindowRect(owner, &o))
        o = work;
    GetWindowRect(dialog, &d);
    const int w = d.right - d.left, h = d.bottom - d.top;
    const RECT r = KeptOn(work, o.left + (o.right - o.left - w) / 2, o.top + (o.bottom - o.top - h) / 2, w, h);
    // KeptOn may have trimmed the size for a small screen, but just the position is used, so the
    // dialog keeps its own.
    SetWindowPos(dialog, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT Wnd_RectBesideOwner(HWND owner, int width, int height)
{
    const RECT work = WorkAreaOf(owner);
    RECT o;
    if (!owner || !GetWindowRect(owner, &o))
        o = work;
    // For an owner at top 100 with height 600, a new height of 300 gives 100 + 300 / 3 = 200. The
    // result can be smaller than asked when the work area is.
    return KeptOn(work, o.left + (o.right - o.left - width) / 2, o.top + (o.bottom - o.top - height) / 3, width,
                  height);
}
