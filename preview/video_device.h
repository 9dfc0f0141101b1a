// External video output devices.
#pragma once

#include <windows.h>

#include "nklist.h"
#include "result.h"

struct tVIDEODEVICEMGR {
    tNKLIST* devices;
    HWND frame;
    wchar_t selectedId[40];
};

extern tVIDEODEVICEMGR g_VideoDeviceMgr;

NKRESULT VideoDevice_Startup(tVIDEODEVICEMGR* manager, HWND frame, const wchar_t* storedDeviceId);
void VideoDevice_Shutdown(tVIDEODEVICEMGR* manager);
