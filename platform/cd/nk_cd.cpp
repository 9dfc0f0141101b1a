// The CD layer without drives: it starts and stops and lists none; calls on a drive fail.
#include "nkcd.h"

#include <atomic>

namespace {

const int32_t kNotFound = static_cast<int32_t>(0x8004E00A);
std::atomic<int32_t> g_Started{0};

} // namespace

NKAPI int32_t NKCALL NkCdi_Initialize(HINSTANCE, uint32_t, const wchar_t*, int32_t)
{
    g_Started.fetch_add(1);
    return 0;
}

NKAPI int32_t NKCALL NkCdx_Initialize(HINSTANCE, uint32_t, const wchar_t*, int32_t)
{
    return 0;
}

NKAPI int32_t NKCALL NkCdi_Terminate(HINSTANCE)
{
    int32_t n = g_Started.load();
    while (n > 0 && !g_Started.compare_exchange_weak(n, n - 1)) {
    }
    return 0;
}

NKAPI int32_t NKCALL NkCdx_Terminate(HINSTANCE)
{
    return 0;
}

NKAPI int32_t NKCALL cdr_AutoFindDevices(tNKLIST** list, int32_t)
{
    if (!list)
        return static_cast<int32_t>(0x80070057);
    *list = nullptr;
    return NkList_CreateExZ(list, sizeof(tCDRDEVICE), 0, 4, 0, 0, nullptr, nullptr);
}

NKAPI int32_t NKCALL cdr_Open(const tCDRDEVICE*, HANDLE* handle)
{
    if (handle)
        *handle = nullptr;
    return kNotFound;
}

NKAPI int32_t NKCALL cdr_Close(HANDLE handle)
{
    return handle ? kNotFound : 0;
}

NKAPI int32_t NKCALL cdr_GetMediaInfo(HANDLE, uint8_t* info)
{
    if (info)
        *info = 0;
    return kNotFound;
}

NKAPI int32_t NKCALL NkCDGetFreeSpaceData(HANDLE, uint32_t* sectors, int32_t)
{
    if (sectors)
        *sectors = 0;
    return kNotFound;
}

NKAPI int32_t NKCALL cdr_Eject(HANDLE, int32_t)
{
    return kNotFound;
}
