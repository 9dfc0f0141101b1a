// The null video device as the print tests use it: loaded from a copy beside the tests, selected
// as the current device, and read back through its own exports.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "media/media_fixtures.h"
#include "preview/video_device.h"

namespace fixtures {

// The device's print record (the layout of its export).
struct tNKNULLPRINTSTATS {
    int32_t outputs, frames, starts, recordings, stops, deviceControl, stills, sounds, formatSet, width, height, bits;
    double rate;
};

// One output of the last print: its still (-1 a rendered frame), sound, bits per pixel, top row.
struct tPRINTEDOUTPUT {
    int32_t still, sound, bits;
    std::vector<uint8_t> row;
};

template <class F>
F NullVideoExport(const char* name)
{
    HMODULE m = GetModuleHandleW(L"TovinNullVideo.dll");
    return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

// Loads the driver from a copy in dir into the program's device list and makes its device current.
inline bool NullVideo_Select(TempDir& dir)
{
    static const GUID kNullDevice = {0x7C1E5A30, 0x92B4, 0x4D6F, {0xA1, 0x58, 0x3E, 0x0B, 0xC9, 0x72, 0x14, 0xD6}};
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    *(wcsrchr(path, L'\\') + 1) = 0;
    const std::wstring folder = dir.Path(L"");
    if (!CopyFileW((std::wstring(path) + L"TovinNullVideo.dll").c_str(), (folder + L"TovinNullVideo.dll").c_str(), FALSE) ||
        VideoDevice_LoadDrivers(&g_VideoDeviceMgr, folder.c_str()) != 1)
        return false;
    if (auto reset = NullVideoExport<void(__cdecl*)(int32_t, int32_t)>("NkNullVideo_Reset"))
        reset(1, 0);
    VideoDevice_RefreshAll(&g_VideoDeviceMgr);
    return VideoDevice_SelectByGuid(&g_VideoDeviceMgr, kNullDevice) >= 0;
}

// The device's print record: its counts since it was loaded, its format and its last print's outputs.
inline tNKNULLPRINTSTATS NullVideo_PrintStats()
{
    tNKNULLPRINTSTATS s = {};
    if (auto get = NullVideoExport<void(__cdecl*)(tNKNULLPRINTSTATS*)>("NkNullVideo_GetPrintStats"))
        get(&s);
    return s;
}

inline std::vector<tPRINTEDOUTPUT> NullVideo_Printed()
{
    std::vector<tPRINTEDOUTPUT> out;
    auto get = NullVideoExport<int32_t(__cdecl*)(int32_t, int32_t*, int32_t*, int32_t*, uint8_t*, int32_t)>(
        "NkNullVideo_GetPrinted");
    for (int32_t n = 0; get; ++n) {
        tPRINTEDOUTPUT o;
        o.row.resize(8192);
        const int32_t bytes = get(n, &o.still, &o.sound, &o.bits, o.row.data(), 8192);
        if (bytes < 0)
            break;
        o.row.resize(bytes);
        out.push_back(o);
    }
    return out;
}

} // namespace fixtures
