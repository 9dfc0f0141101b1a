// External video output devices.
#pragma once

#include <windows.h>

#include "nklist.h"
#include "result.h"

struct tVIDEODEVICEMGR {
    tNKLIST* devices;
    HWND frame;
    wchar_t selectedId[40];
    int suspended;          // output to the current device is suspended (the program is not active)
    int currentOpen;        // the current device is open
    void (*frameCallback)(void* data);   // told when the frame goes, then cleared
    void* frameCallbackData;
};

extern tVIDEODEVICEMGR g_VideoDeviceMgr;

NKRESULT VideoDevice_Startup(tVIDEODEVICEMGR* manager, HWND frame, const wchar_t* storedDeviceId);
void VideoDevice_Shutdown(tVIDEODEVICEMGR* manager);
// 1 suspends, 0 resumes the output to the current external device.
void VideoDevice_SetOutputEnabled(tVIDEODEVICEMGR* manager, int suspended);
// Closes the current device; it is opened again when output next needs it.
void VideoDevice_CloseCurrent(tVIDEODEVICEMGR* manager);
// Calls and clears the registered frame callback (the frame closes).
void VideoDevice_ReleaseFrameCallback(tVIDEODEVICEMGR* manager);
