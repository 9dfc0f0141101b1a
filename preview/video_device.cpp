#include "preview/video_device.h"

#include <dbt.h>
#include <string.h>
#include <wchar.h>

#include <new>

#include "framework/helpers.h"
#include "model/app_state.h"
#include "nkkernel.h"

tVIDEODEVICEMGR g_VideoDeviceMgr;

namespace {

constexpr NKRESULT kNoDevice = static_cast<NKRESULT>(0x8004E015);

// One lock for the device lists, recursive for its owner: the renderer holds it across a frame.
CRITICAL_SECTION* Lock()
{
    static CRITICAL_SECTION* lock = [] {
        static CRITICAL_SECTION cs;
        InitializeCriticalSection(&cs);
        return &cs;
    }();
    return lock;
}

class CListLock {
public:
    CListLock() { EnterCriticalSection(Lock()); }
    ~CListLock() { LeaveCriticalSection(Lock()); }
    CListLock(const CListLock&) = delete;
    CListLock& operator=(const CListLock&) = delete;
};

tVIDEODEVICE* Current(const tVIDEODEVICEMGR* m)
{
    return m && m->current >= 0 && m->current < m->count ? m->entries[m->current] : nullptr;
}

void CloseOutput(tVIDEODEVICE* d)
{
    if (!d || d->busy > 0 || !(d->flags & VIDEODEVF_OPEN))
        return;
    ++d->busy;
    if (d->instance)
        d->instance->CloseOutput();
    d->flags &= ~VIDEODEVF_OPEN;
    ++d->changes;
    --d->busy;
}

// The GUID of a preference text, with or without braces; false for none or all zeros.
bool ParseGuid(const wchar_t* text, GUID* out)
{
    if (!text || !*text)
        return false;
    wchar_t braced[48];
    if (text[0] == L'{')
        wcsncpy(braced, text, 47);
    else
        _snwprintf(braced, 47, L"{%s}", text);
    braced[47] = 0;
    if (!NkGuid_FromText(braced, out))
        return false;
    return !IsEqualGUID(*out, GUID_NULL);
}

} // namespace

NKRESULT VideoDevice_Startup(tVIDEODEVICEMGR* manager, HWND frame, const wchar_t* storedDeviceId)
{
    if (!manager)
        return NK_E_POINTER;
    manager->count = 0;
    manager->current = -1;
    manager->frame = frame;
    manager->selectedId[0] = 0;
    if (storedDeviceId)
        wcsncpy(manager->selectedId, storedDeviceId, 39);
    manager->selectedId[39] = 0;
    wchar_t folder[MAX_PATH + 32];
    const DWORD n = GetModuleFileNameW(nullptr, folder, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        wchar_t* slash = wcsrchr(folder, L'\\');
        if (slash) {
            wcscpy(slash + 1, L"Video Hardware Drivers\\");
            VideoDevice_LoadDrivers(manager, folder);
        }
    }
    VideoDevice_RefreshAll(manager);
    if (frame)
        VideoDevice_RegisterNotification(manager, frame);
    GUID guid;
    if (ParseGuid(storedDeviceId, &guid))
        VideoDevice_SelectByGuid(manager, guid);
    return NK_S_OK;
}

void VideoDevice_Shutdown(tVIDEODEVICEMGR* manager)
{
    if (!manager)
        return;
    VideoDevice_UnregisterNotification(manager);
    {
        CListLock lock;
        for (int32_t i = manager->count - 1; i >= 0; --i) {
            tVIDEODEVICE* d = manager->entries[i];
            CloseOutput(d);
            if (d->instance)
                d->instance->Release();
            delete d;
            manager->entries[i] = nullptr;
        }
        manager->count = 0;
        manager->current = -1;
        // No instance of theirs is left: the drivers can go.
        for (int32_t i = 0; i < manager->driverCount; ++i)
            FreeLibrary(manager->drivers[i]);
        manager->driverCount = 0;
    }
    NkList_Destroy(manager->devices);
    manager->devices = nullptr;
    manager->frame = nullptr;
}

int32_t VideoDevice_LoadDrivers(tVIDEODEVICEMGR* manager, const wchar_t* folder)
{
    if (!manager || !folder)
        return 0;
    wchar_t pattern[MAX_PATH + 8];
    _snwprintf(pattern, MAX_PATH + 7, L"%s*.DLL", folder);
    pattern[MAX_PATH + 7] = 0;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern, &found);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    int32_t added = 0;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        wchar_t path[MAX_PATH * 2];
        _snwprintf(path, MAX_PATH * 2 - 1, L"%s%s", folder, found.cFileName);
        path[MAX_PATH * 2 - 1] = 0;
        HMODULE dll = LoadLibraryW(path);
        if (!dll)
            continue;
        auto setMetric = reinterpret_cast<PFNNKVIDEODRIVER_SETPARENTMETRIC>(
            reinterpret_cast<void*>(GetProcAddress(dll, "NkVideoDriver_SetParentMetric")));
        auto resetLang = reinterpret_cast<PFNNKVIDEODRIVER_RESETLANGID>(
            reinterpret_cast<void*>(GetProcAddress(dll, "NkVideoDriver_ResetLangID")));
        auto getCount = reinterpret_cast<PFNNKVIDEODRIVER_GETDEVICECOUNT>(
            reinterpret_cast<void*>(GetProcAddress(dll, "NkVideoDriver_GetDeviceCount")));
        auto query = reinterpret_cast<PFNNKVIDEODRIVER_QUERYDEVICEINFO>(
            reinterpret_cast<void*>(GetProcAddress(dll, "NkVideoDriver_QueryDeviceInfo")));
        auto create = reinterpret_cast<PFNNKVIDEODRIVER_CREATEINSTANCE>(
            reinterpret_cast<void*>(GetProcAddress(dll, "NkVideoDriver_CreateInstance")));
        int32_t mine = 0;
        if (setMetric && resetLang && getCount && query && create && setMetric(nullptr) != 0) {
            resetLang(GetThreadLocale());
            const int32_t n = getCount();
            for (int32_t i = 0; i < n; ++i) {
                CListLock lock;
                if (manager->count >= VIDEODEVICE_MAX)
                    break;
                auto* d = new (std::nothrow) tVIDEODEVICE();
                if (!d)
                    break;
                uint8_t data[16] = {};
                uint32_t flags = 0;
                d->buffer.nSize = sizeof(tNKVIDEOFRAMEBUFFER);
                if (query(data, &d->guid, &flags, d->name, NKVIDEODRV_NAMECHARS, i) >= 0 &&
                    create(&d->instance, data, i) >= 0 && d->instance) {
                    d->name[NKVIDEODRV_NAMECHARS - 1] = 0;
                    d->flags = flags & (VIDEODEVF_HOTPLUG | VIDEODEVF_RENDERED);
                    manager->entries[manager->count++] = d;
                    ++mine;
                } else {
                    delete d;
                }
            }
        }
        if (mine && manager->driverCount < VIDEODRIVER_MAX)
            manager->drivers[manager->driverCount++] = dll;   // kept until shutdown
        else if (!mine)
            FreeLibrary(dll);
        added += mine;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return added;
}

int32_t VideoDevice_RefreshAll(tVIDEODEVICEMGR* manager)
{
    if (!manager)
        return 1;
    HCURSOR old = SetCursor(Wnd_SystemCursor(IDC_WAIT));
    {
        CListLock lock;
        for (int32_t i = manager->count - 1; i >= 0; --i) {
            tVIDEODEVICE* d = manager->entries[i];
            if (!(d->flags & VIDEODEVF_HOTPLUG)) {
                d->flags |= VIDEODEVF_AVAILABLE;
            } else {
                CloseOutput(d);
                const bool present = d->instance && d->instance->Probe() == S_OK;
                d->flags = present ? (d->flags | VIDEODEVF_AVAILABLE) : (d->flags & ~VIDEODEVF_AVAILABLE);
            }
            d->failed = 0;
            ++d->changes;
        }
    }
    SetCursor(old);
    App_OrChanges(&g_PendingChanges, 0x10000);
    return 1;
}

int32_t VideoDevice_SelectByGuid(tVIDEODEVICEMGR* manager, const GUID& guid)
{
    if (!manager)
        return 1;
    VideoDevice_CloseCurrent(manager);
    CListLock lock;
    manager->current = -1;
    for (int32_t i = 0; i < manager->count; ++i)
        if (IsEqualGUID(manager->entries[i]->guid, guid)) {
            manager->current = i;
            break;
        }
    return 1;
}

tVIDEODEVICE* VideoDevice_LockCurrent(tVIDEODEVICEMGR* manager)
{
    EnterCriticalSection(Lock());
    tVIDEODEVICE* d = Current(manager);
    if (d && (d->flags & VIDEODEVF_AVAILABLE))
        return d;
    LeaveCriticalSection(Lock());
    return nullptr;
}

void VideoDevice_Unlock(tVIDEODEVICEMGR*, tVIDEODEVICE* device)
{
    if (device)
        LeaveCriticalSection(Lock());
}

int VideoDevice_IsNoneSelected(const tVIDEODEVICEMGR* manager)
{
    return !manager || manager->count == 0 || !Current(manager) ? 1 : 0;
}

void VideoDevice_SetOutputSuspended(tVIDEODEVICEMGR* manager, int suspended)
{
    CListLock lock;
    tVIDEODEVICE* d = Current(manager);
    if (!d)
        return;
    if (d->flags & VIDEODEVF_AVAILABLE) {
        d->suspended = suspended ? 1 : 0;
        if (!suspended)
            d->failed = 0;
    } else if (!suspended) {
        d->suspended = 0;
    }
}

void VideoDevice_SetOutputEnabled(tVIDEODEVICEMGR* manager, int suspended)
{
    if (!manager)
        return;
    manager->suspended = suspended ? 1 : 0;
    VideoDevice_SetOutputSuspended(manager, suspended);
}

void VideoDevice_CloseCurrent(tVIDEODEVICEMGR* manager)
{
    if (!manager)
        return;
    CListLock lock;
    CloseOutput(Current(manager));
    manager->currentOpen = 0;
}

NKRESULT VideoDevice_Configure(tVIDEODEVICEMGR* manager, SIZE size, double rate, const int32_t* pulldown)
{
    if (!manager)
        return NK_E_POINTER;
    CListLock lock;
    manager->size = size;
    manager->rate = rate;
    tVIDEODEVICE* d = Current(manager);
    if (!d || !(d->flags & VIDEODEVF_AVAILABLE) || !d->instance)
        return 1;
    const HRESULT hr = d->instance->Open(size, rate);
    if (FAILED(hr)) {
        CloseOutput(d);
    } else {
        d->flags |= VIDEODEVF_OPEN;
        manager->currentOpen = 1;
        INkVideoDriverPulldown* p = nullptr;
        if (pulldown &&
            SUCCEEDED(d->instance->QueryInterface(IID_INkVideoDriverPulldown, reinterpret_cast<void**>(&p))) && p) {
            p->SetPulldown(*pulldown, 0, 0, 0);
            p->Release();
        }
    }
    return hr;
}

namespace {

// The device's output interface (one reference), or null.
INkVideoDriverOutput* OutputOf(tVIDEODEVICE* d)
{
    INkVideoDriverOutput* o = nullptr;
    if (!d || !d->instance || FAILED(d->instance->QueryInterface(IID_INkVideoDriverOutput, reinterpret_cast<void**>(&o))))
        return nullptr;
    return o;
}

} // namespace

int32_t VideoDevice_OpenCurrent(tVIDEODEVICEMGR* manager, SIZE size, double rate, int query)
{
    if (!manager)
        return 0;
    CListLock lock;
    tVIDEODEVICE* d = Current(manager);
    if (!d || !(d->flags & VIDEODEVF_AVAILABLE))
        return 0;
    INkVideoDriverOutput* o = OutputOf(d);
    if (!o)
        return 0;
    int32_t state = 0;
    if (!(d->flags & VIDEODEVF_OPEN)) {
        manager->size = size;
        manager->rate = rate;
        const HRESULT hr = d->instance->Open(size, rate);
        if (FAILED(hr)) {
            CloseOutput(d);
            o->Release();
            return 0;
        }
        d->flags |= VIDEODEVF_OPEN;
        manager->currentOpen = 1;
    }
    if (query) {
        const HRESULT bits = o->QueryState(NKVIDEOOUT_STATE_OPEN);
        state = bits >= 0 && (bits & NKVIDEOOUT_STATE_OPEN) ? 1 : 0;
    } else {
        state = (d->flags & VIDEODEVF_OPEN) ? 1 : 0;
    }
    o->Release();
    return state;
}

NKRESULT VideoDevice_OutputFrame(tVIDEODEVICE* d, const void* frame, const void* info)
{
    INkVideoDriverOutput* o = OutputOf(d);
    if (!o)
        return static_cast<NKRESULT>(0x80004002);
    const HRESULT state = o->QueryState(NKVIDEOOUT_STATE_OPEN);
    const NKRESULT hr = state >= 0 && (state & NKVIDEOOUT_STATE_OPEN) ? o->OutputEncodedFrame(frame, info) : 1;
    o->Release();
    return hr;
}

NKRESULT VideoDevice_IsOutputReady(tVIDEODEVICE* d)
{
    INkVideoDriverOutput* o = OutputOf(d);
    if (!o)
        return static_cast<NKRESULT>(0x80004002);
    const HRESULT state = o->QueryState(NKVIDEOOUT_STATE_OPEN);
    o->Release();
    if (state < 0)
        return state;
    return (state & NKVIDEOOUT_STATE_OPEN) ? 0 : 1;
}

NKRESULT VideoDevice_QueryInterface(tVIDEODEVICE* d, REFIID iid, void** out)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    if (!d || !d->instance)
        return static_cast<NKRESULT>(0x80004002);
    return d->instance->QueryInterface(iid, out);
}

void VideoDevice_GetGuid(const tVIDEODEVICE* d, GUID* guid)
{
    if (guid)
        *guid = d ? d->guid : GUID_NULL;
}

int32_t VideoDevice_GetFlags(const tVIDEODEVICE* d, uint32_t* flags)
{
    if (!d)
        return -1;
    if (flags)
        *flags = d->flags;
    return 0;
}

INkVideoDriverInstance* VideoDevice_GetInstance(const tVIDEODEVICE* d)
{
    return d ? d->instance : nullptr;
}

NKRESULT VideoDevice_OpenSettings(tVIDEODEVICE* d, HWND owner)
{
    if (!d || !d->instance)
        return 0;
    return d->instance->SettingsDialog(owner);
}

NKRESULT VideoDevice_SettingsCall(tVIDEODEVICE* d, intptr_t a, intptr_t b)
{
    if (!d || !d->instance)
        return static_cast<NKRESULT>(0x80004002);
    return d->instance->SettingsCall(a, b);
}

NKRESULT VideoDevice_RefreshSettings(tVIDEODEVICE* d)
{
    if (!d || !d->instance)
        return static_cast<NKRESULT>(0x80004002);
    return d->instance->RefreshSettings();
}

NKRESULT VideoDevice_GetSettings(tVIDEODEVICE* d, void** block, uint32_t* size)
{
    if (!block)
        return NK_E_POINTER;
    VideoDevice_FreeSettings(*block);
    *block = nullptr;
    if (size)
        *size = 0;
    if (!d || !d->instance)
        return static_cast<NKRESULT>(0x80004002);
    const uint32_t bytes = d->instance->GetSettingsSize();
    // A size no driver's settings come near is refused rather than allocated.
    if (bytes == 0 || bytes > (1u << 20))
        return bytes == 0 ? NK_S_FALSE : NK_E_INVALIDARG;
    auto* b = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes));
    if (!b)
        return NK_E_OUTOFMEMORY;
    const HRESULT hr = d->instance->GetSettings(b);
    if (FAILED(hr)) {
        HeapFree(GetProcessHeap(), 0, b);
        return hr;
    }
    *block = b;
    if (size)
        *size = bytes;
    return hr;
}

NKRESULT VideoDevice_SetSettings(tVIDEODEVICE* d, const void* block)
{
    if (!block)
        return NK_E_POINTER;
    if (!d || !d->instance)
        return static_cast<NKRESULT>(0x80004002);
    return d->instance->SetSettings(block);
}

void VideoDevice_FreeSettings(void* block)
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

NKRESULT VideoDevice_ShowFrame(tVIDEODEVICE* d, const BITMAPINFOHEADER* header, double pixelAspect, int,
                               const void* bits, int32_t stride, int repeat)
{
    if (!d || !(d->flags & VIDEODEVF_AVAILABLE) || (d->flags & VIDEODEVF_FAULTY) || !d->instance)
        return kNoDevice;
    if (d->busy <= 0 && !(d->flags & VIDEODEVF_OPEN) && !d->suspended) {
        ++d->busy;
        const HRESULT hr = d->instance->OpenOutput(header);
        if (hr == S_OK)
            d->flags |= VIDEODEVF_OPEN;
        else if (FAILED(hr))
            d->failed = 1;
        ++d->changes;
        --d->busy;
    }
    if (!(d->flags & VIDEODEVF_OPEN))
        return 1;
    return d->instance->ShowFrame(header, bits, stride, pixelAspect, repeat ? 1 : 0);
}

const tNKVIDEOFRAMEBUFFER* VideoDevice_GetFrameBuffer(tVIDEODEVICE* d)
{
    if (!d || d->failed || !d->instance)
        return nullptr;
    d->buffer.nSize = sizeof(tNKVIDEOFRAMEBUFFER);
    uint32_t word = 0;
    return d->instance->GetFrameBuffer(&d->buffer, &word) < 0 ? nullptr : &d->buffer;
}

int VideoDevice_CanTakeRenderedFrames(const tVIDEODEVICE* d)
{
    return d && (d->flags & VIDEODEVF_RENDERED) ? 1 : 0;
}

int VideoDevice_HasFailed(const tVIDEODEVICE* d)
{
    return d && d->failed ? 1 : 0;
}

void VideoDevice_ClearFailure(tVIDEODEVICE* d)
{
    if (d)
        d->failed = 0;
}

int32_t VideoDevice_GetLatency(tVIDEODEVICE* d)
{
    int32_t frames = 0;
    uint32_t word = 0;
    if (!d || !d->instance || d->instance->GetLatency(&frames, &word) < 0)
        return 0;
    return frames;
}

NKRESULT VideoDevice_BeginPlayback(tVIDEODEVICE* d)
{
    return d && d->instance ? d->instance->BeginPlayback() : static_cast<NKRESULT>(0x80004002);
}

int32_t VideoDevice_GetCount(const tVIDEODEVICEMGR* manager)
{
    return manager ? manager->count : 0;
}

tVIDEODEVICE* VideoDevice_Get(const tVIDEODEVICEMGR* manager, int32_t index)
{
    return manager && index >= 0 && index < manager->count ? manager->entries[index] : nullptr;
}

int32_t VideoDevice_GetChangeCount(const tVIDEODEVICE* d)
{
    return d ? d->changes : 0;
}

int32_t VideoDevice_GetName(const tVIDEODEVICE* d, wchar_t* buffer, int32_t size)
{
    if (!d || !buffer || size <= 0)
        return -1;
    wcsncpy(buffer, d->name, static_cast<size_t>(size) - 1);
    buffer[size - 1] = 0;
    return static_cast<int32_t>(wcslen(buffer));
}

int VideoDevice_IsDeviceChange(WPARAM wParam, const void* broadcast)
{
    const auto* h = static_cast<const DEV_BROADCAST_HDR*>(broadcast);
    return (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) && h &&
                   h->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE
               ? 1
               : 0;
}

void VideoDevice_RegisterNotification(tVIDEODEVICEMGR* manager, HWND window)
{
    if (!manager || manager->notification)
        return;
    HMODULE user = GetModuleHandleW(L"user32.dll");
    using PFNREGISTER = HDEVNOTIFY(WINAPI*)(HANDLE, LPVOID, DWORD);
    auto reg = user ? reinterpret_cast<PFNREGISTER>(
                          reinterpret_cast<void*>(GetProcAddress(user, "RegisterDeviceNotificationW")))
                    : nullptr;
    if (!reg)
        return;
    DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = {0x65E8773E, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
    manager->notification = reg(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void VideoDevice_UnregisterNotification(tVIDEODEVICEMGR* manager)
{
    if (!manager || !manager->notification)
        return;
    HMODULE user = GetModuleHandleW(L"user32.dll");
    using PFNUNREGISTER = BOOL(WINAPI*)(HDEVNOTIFY);
    auto unreg = user ? reinterpret_cast<PFNUNREGISTER>(
                            reinterpret_cast<void*>(GetProcAddress(user, "UnregisterDeviceNotification")))
                      : nullptr;
    if (unreg)
        unreg(manager->notification);
    manager->notification = nullptr;
}

void VideoDevice_ReleaseFrameCallback(tVIDEODEVICEMGR* manager)
{
    if (!manager || !manager->frameCallback)
        return;
    void (*callback)(void*) = manager->frameCallback;
    void* data = manager->frameCallbackData;
    manager->frameCallback = nullptr;
    manager->frameCallbackData = nullptr;
    callback(data);
}
