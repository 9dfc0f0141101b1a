// External video output devices: the drivers in the "Video Hardware Drivers" folder, the devices
// they report, the current one, its output and the frames it is handed.
#pragma once

#include <windows.h>

#include "nklist.h"
#include "nkvideodriver.h"
#include "result.h"

// Device flag word: the driver's two bits, then ours.
enum : uint32_t {
    VIDEODEVF_HOTPLUG   = 0x1,     // presence is probed on a refresh
    VIDEODEVF_RENDERED  = 0x2,     // takes rendered frames and recompresses them
    VIDEODEVF_OPEN      = 0x100,   // its output is open
    VIDEODEVF_AVAILABLE = 0x200,
    VIDEODEVF_FAULTY    = 0x400,   // takes no frames
};

struct tVIDEODEVICE {
    uint32_t flags;
    wchar_t  name[NKVIDEODRV_NAMECHARS];
    GUID     guid;
    INkVideoDriverInstance* instance;
    tNKVIDEOFRAMEBUFFER buffer;
    int      suspended;   // the output is not opened while set
    int      failed;      // opening the output failed: no frame buffer is handed out
    int      busy;        // an open or close is under way
    int32_t  changes;     // opens, closes and probes
};

enum : int32_t { VIDEODEVICE_MAX = 16, VIDEODRIVER_MAX = 16 };

struct tVIDEODEVICEMGR {
    tNKLIST* devices;       // unused: the entries below
    HWND frame;
    wchar_t selectedId[40];
    int suspended;          // output to the current device is suspended (the program is not active)
    int currentOpen;        // the current device is open
    void (*frameCallback)(void* data);   // told when the frame goes, then cleared
    void* frameCallbackData;
    // The devices, the current one's index (-1 none), the format last configured.
    tVIDEODEVICE* entries[VIDEODEVICE_MAX];
    int32_t count;
    int32_t current;
    SIZE size;
    double rate;
    HMODULE drivers[VIDEODRIVER_MAX];
    int32_t driverCount;
    HANDLE notification;
};

extern tVIDEODEVICEMGR g_VideoDeviceMgr;

// Loads the drivers of the program's folder, refreshes the devices, registers for device notices
// and selects the device named by the GUID text (none for null, empty or all zeros).
NKRESULT VideoDevice_Startup(tVIDEODEVICEMGR* manager, HWND frame, const wchar_t* storedDeviceId);
void VideoDevice_Shutdown(tVIDEODEVICEMGR* manager);
// Loads every "*.DLL" of the folder (ending in a backslash) that exports the five driver functions
// and reports devices; the others are unloaded. The number of devices added.
int32_t VideoDevice_LoadDrivers(tVIDEODEVICEMGR* manager, const wchar_t* folder);
// Closes and probes the hot-pluggable devices; the others are simply available. Returns 1.
int32_t VideoDevice_RefreshAll(tVIDEODEVICEMGR* manager);
int32_t VideoDevice_SelectByGuid(tVIDEODEVICEMGR* manager, const GUID& guid);
// The current device, available, with the list lock held (leave it with VideoDevice_Unlock); null
// (and no lock) otherwise.
tVIDEODEVICE* VideoDevice_LockCurrent(tVIDEODEVICEMGR* manager);
void VideoDevice_Unlock(tVIDEODEVICEMGR* manager, tVIDEODEVICE* device);
int VideoDevice_IsNoneSelected(const tVIDEODEVICEMGR* manager);
// 1 suspends, 0 resumes the output to the current external device.
void VideoDevice_SetOutputEnabled(tVIDEODEVICEMGR* manager, int suspended);
void VideoDevice_SetOutputSuspended(tVIDEODEVICEMGR* manager, int suspended);
// Closes the current device; it is opened again when output next needs it.
void VideoDevice_CloseCurrent(tVIDEODEVICEMGR* manager);
// Opens the current device at a frame size and rate (and sets its pulldown when one is given):
// the open's result, 1 without a device.
NKRESULT VideoDevice_Configure(tVIDEODEVICEMGR* manager, SIZE size, double rate, const int32_t* pulldown = nullptr);
// The current device's output opened at the size and rate when it is not open yet: the output's
// open state (as the device tells it with query set, else as opened here), 0 without a device
// that has an output or when the open failed.
int32_t VideoDevice_OpenCurrent(tVIDEODEVICEMGR* manager, SIZE size, double rate, int query);
// An encoded frame to an open output: the driver's result, 1 while the output is not open,
// 0x80004002 for a device without an output.
NKRESULT VideoDevice_OutputFrame(tVIDEODEVICE* device, const void* frame, const void* info);
// 1 while the output is not open, 0 when it is (ready for frames); the query's failure otherwise.
NKRESULT VideoDevice_IsOutputReady(tVIDEODEVICE* device);
NKRESULT VideoDevice_QueryInterface(tVIDEODEVICE* device, REFIID iid, void** out);
void VideoDevice_GetGuid(const tVIDEODEVICE* device, GUID* guid);
// The flag word (VIDEODEVF_*): 0, or -1 for no device.
int32_t VideoDevice_GetFlags(const tVIDEODEVICE* device, uint32_t* flags);
INkVideoDriverInstance* VideoDevice_GetInstance(const tVIDEODEVICE* device);
// The driver's settings, for the external-device preferences and print to tape; 0x80004002
// without an instance (the dialog answers 0).
NKRESULT VideoDevice_OpenSettings(tVIDEODEVICE* device, HWND owner);
NKRESULT VideoDevice_SettingsCall(tVIDEODEVICE* device, intptr_t a, intptr_t b);
NKRESULT VideoDevice_RefreshSettings(tVIDEODEVICE* device);
// *block (freed first when set) becomes a new zeroed block of the driver's settings size, filled
// by the driver; *size gets its size. Free it with VideoDevice_FreeSettings.
NKRESULT VideoDevice_GetSettings(tVIDEODEVICE* device, void** block, uint32_t* size);
NKRESULT VideoDevice_SetSettings(tVIDEODEVICE* device, const void* block);
void VideoDevice_FreeSettings(void* block);
// Hands a frame to a device, opening its output first when needed: 1 while the output is not
// open, the driver's result otherwise, 0x8004E015 for a missing, unavailable or faulty device.
NKRESULT VideoDevice_ShowFrame(tVIDEODEVICE* device, const BITMAPINFOHEADER* header, double pixelAspect,
                               int delivered, const void* bits, int32_t stride, int repeat);
const tNKVIDEOFRAMEBUFFER* VideoDevice_GetFrameBuffer(tVIDEODEVICE* device);
int VideoDevice_CanTakeRenderedFrames(const tVIDEODEVICE* device);
int VideoDevice_HasFailed(const tVIDEODEVICE* device);
void VideoDevice_ClearFailure(tVIDEODEVICE* device);
int32_t VideoDevice_GetLatency(tVIDEODEVICE* device);
NKRESULT VideoDevice_BeginPlayback(tVIDEODEVICE* device);
int32_t VideoDevice_GetCount(const tVIDEODEVICEMGR* manager);
tVIDEODEVICE* VideoDevice_Get(const tVIDEODEVICEMGR* manager, int32_t index);
int32_t VideoDevice_GetChangeCount(const tVIDEODEVICE* device);
// Copies at most size - 1 units and a terminator: the count, -1 for none.
int32_t VideoDevice_GetName(const tVIDEODEVICE* device, wchar_t* buffer, int32_t size);
// 1 for the arrival or removal of a device interface.
int VideoDevice_IsDeviceChange(WPARAM wParam, const void* broadcast);
void VideoDevice_RegisterNotification(tVIDEODEVICEMGR* manager, HWND window);
void VideoDevice_UnregisterNotification(tVIDEODEVICEMGR* manager);
// Calls and clears the registered frame callback (the frame closes).
void VideoDevice_ReleaseFrameCallback(tVIDEODEVICEMGR* manager);
