// What the media model takes from the rest of the program: installed services, the file-I/O
// manager, string-table texts, and the path comparison of the pools.
#include "media/media.h"

#include "nkfileio.h"

#include <string.h>
#include <wchar.h>

namespace {

// Static storage starts zeroed, so the service pointers are null until Media_SetServices installs
// some; callers test a pointer before they call through it.
tMEDIASERVICES g_Services;
INkFileIOManager* g_Manager;
// True only for a manager created in Media_GetFileIOManager; it decides whether the release below
// gives up a reference.
bool g_ManagerOwned;

// Folds one UTF-16 unit. ASCII is done by arithmetic, which spares the system call for the bulk of
// ordinary paths.
inline wchar_t LowerChar(wchar_t c)
{
    if (c < 0x80)
        return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
    wchar_t buf[1] = {c};
    CharLowerBuffW(buf, 1);
    return buf[0];
}

} // namespace

void Media_SetServices(const tMEDIASERVICES* services)
{
    if (services)
        g_Services = *services;
    else
        memset(&g_Services, 0, sizeof(g_Services));
}

const tMEDIASERVICES* Media_GetServices()
{
    return &g_Services;
}

INkFileIOManager* Media_GetFileIOManager()
{
    // Created on first use. A failed creation is not remembered, so the next call tries again. The
    // pointer is returned without an added reference.
    if (!g_Manager) {
        void* m = nullptr;
        if (SUCCEEDED(NkFileIO_CreateFileIOManagerKeyedEx2(&m, nullptr, 0, 0)) && m) {
            g_Manager = static_cast<INkFileIOManager*>(m);
            g_ManagerOwned = true;
        }
    }
    return g_Manager;
}

void Media_SetFileIOManager(INkFileIOManager* manager)
{
    Media_ReleaseFileIOManager();
    // The installed manager is borrowed: no reference is taken and none is given up later, so the
    // caller keeps it alive while it is installed.
    g_Manager = manager;
    g_ManagerOwned = false;
}

void Media_ReleaseFileIOManager()
{
    if (g_Manager && g_ManagerOwned)
        g_Manager->Release();
    g_Manager = nullptr;
    g_ManagerOwned = false;
}

wchar_t* Media_LoadString(uint32_t id, wchar_t* buffer, int32_t capacity)
{
    // A capacity of 0 would make LoadStringW store a resource pointer in the buffer instead of
    // text.
    if (!buffer || capacity < 1)
        return buffer;
    buffer[0] = 0;
    if (LoadStringW(GetModuleHandleW(nullptr), id, buffer, capacity) <= 0)
        buffer[0] = 0;
    return buffer;
}

int Media_ComparePath(const wchar_t* a, const wchar_t* b)
{
    for (;; ++a, ++b) {
        // Paths in one pool share long prefixes: equal units need no case folding.
        if (*a == *b && *a)
            continue;
        wchar_t ca = LowerChar(*a), cb = LowerChar(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
}

// Starts at index from, so the caller must already know that the units before it match. common
// receives the index of the first difference, or the length when equal: "abcX" and "abcd" from 2
// give common 3 and result 1.
int Media_ComparePathFrom(const wchar_t* a, const wchar_t* b, size_t from, size_t* common)
{
    size_t i = from;
    for (;; ++i) {
        if (a[i] == b[i] && a[i])
            continue;
        wchar_t ca = LowerChar(a[i]), cb = LowerChar(b[i]);
        if (ca != cb) {
            *common = i;
            return ca < cb ? -1 : 1;
        }
        if (!ca) {
            *common = i;
            return 0;
        }
    }
}

// Looks at no more than prefixLength units. A text that ends early compares as smaller, because
// its terminator is below the prefix's unit.
int Media_ComparePathPrefix(const wchar_t* text, const wchar_t* prefix, size_t prefixLength)
{
    for (size_t i = 0; i < prefixLength; ++i) {
        wchar_t ca = LowerChar(text[i]), cb = LowerChar(prefix[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
    return 0;
}

#include "media/media_meta_readers.h"
#include "nkvideofx.h"

namespace {
void DestroyFxList(void* list)
{
    NkVideoPlugin_DestroyCacheList(static_cast<tNKLIST*>(list));
}

const tMEDIAMETAREADERS kBuiltInReaders = {Media_OpenGeneratorMeta, Media_OpenImageSequenceMeta, Subclip_OpenMeta,
                                           nullptr, DestroyFxList};
tMEDIAMETAREADERS g_MetaReaders = kBuiltInReaders;
}

void Media_SetMetaReaders(const tMEDIAMETAREADERS* readers)
{
    // The table is copied, so the caller's may go away; null restores the built-in readers.
    g_MetaReaders = readers ? *readers : kBuiltInReaders;
}

const tMEDIAMETAREADERS* Media_GetMetaReaders()
{
    return &g_MetaReaders;
}

#include <stdarg.h>

wchar_t* Media_FormatText(wchar_t* buffer, int32_t capacity, const wchar_t* format, ...)
{
    if (!buffer || capacity < 1)
        return buffer;
    buffer[0] = 0;
    if (!format)
        return buffer;
    // The string table's texts use the platform's conventions: %s is a wide text, %I64d 64-bit.
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(buffer, static_cast<size_t>(capacity), format, args);
    va_end(args);
    // _vsnwprintf writes no terminator when the text fills the buffer: with capacity 4, "abcd"
    // returns 4 and a longer text returns a negative number.
    if (n < 0 || n >= capacity)
        buffer[capacity - 1] = 0;
    return buffer;
}

