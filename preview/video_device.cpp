#include "preview/video_device.h"

#include <wchar.h>

tVIDEODEVICEMGR g_VideoDeviceMgr;

NKRESULT VideoDevice_Startup(tVIDEODEVICEMGR* manager, HWND frame, const wchar_t* storedDeviceId)
{
    if (!manager)
        return NK_E_POINTER;
    if (!manager->devices && NkList_CreateExZ(&manager->devices, -1, -1, -1, 0, 0, nullptr, nullptr) < 0)
        return NK_E_OUTOFMEMORY;
    manager->frame = frame;
    manager->selectedId[0] = 0;
    if (storedDeviceId)
        wcsncpy(manager->selectedId, storedDeviceId, 39);
    manager->selectedId[39] = 0;
    return NK_S_OK;
}

void VideoDevice_Shutdown(tVIDEODEVICEMGR* manager)
{
    if (!manager)
        return;
    NkList_Destroy(manager->devices);
    manager->devices = nullptr;
    manager->frame = nullptr;
}

void VideoDevice_SetOutputEnabled(tVIDEODEVICEMGR* manager, int suspended)
{
    if (manager)
        manager->suspended = suspended ? 1 : 0;
}

void VideoDevice_CloseCurrent(tVIDEODEVICEMGR* manager)
{
    if (manager)
        manager->currentOpen = 0;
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
