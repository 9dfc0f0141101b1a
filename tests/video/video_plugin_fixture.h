// The test plug-ins of another maker (vfx_test_plugins.dll beside the test program) in the plug-in
// folder, their class ids and modes, and their values set as one keyframe.
#pragma once

#include <windows.h>

#include <string>

#include "nkplugin.h"
#include "nkvideo.h"
#include "nkvideofx.h"

namespace fixtures {
namespace vfx {

inline const GUID CLSID_TestInvert = {0x7E1A0001, 0x51C2, 0x4B7D, {0x91, 0x3A, 0x0C, 0x55, 0x21, 0x6B, 0x8F, 0x01}};
inline const GUID CLSID_TestSwap = {0x7E1A0002, 0x51C2, 0x4B7D, {0x91, 0x3A, 0x0C, 0x55, 0x21, 0x6B, 0x8F, 0x02}};
inline const GUID CLSID_TestWipe = {0x7E1A0003, 0x51C2, 0x4B7D, {0x91, 0x3A, 0x0C, 0x55, 0x21, 0x6B, 0x8F, 0x03}};
inline const GUID CLSID_TestDifference = {0x7E1A0004, 0x51C2, 0x4B7D, {0x91, 0x3A, 0x0C, 0x55, 0x21, 0x6B, 0x8F, 0x04}};

// What the first value makes a test plug-in do (the second: a slow one's milliseconds a frame).
enum : int {
    MODE_GOOD, MODE_FAIL, MODE_RESIZE, MODE_SLOW, MODE_CRASH, MODE_RAISE, MODE_OVERRUN, MODE_NAN, MODE_FRAMEDCRASH
};

inline std::wstring ProgramFolder()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring s(self);
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

// The plug-in folder (made once beside the program, holding only the test module) in force.
inline bool UseTestPlugIns()
{
    const std::wstring folder = ProgramFolder() + L"vfx_plugins";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring target = folder + L"\\vfx_test_plugins.dll";
    // A fresh copy of the build's module, unless this process has the copy loaded already.
    if (!CopyFileW((ProgramFolder() + L"vfx_test_plugins.dll").c_str(), target.c_str(), FALSE) &&
        GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    wchar_t current[MAX_PATH] = {};
    NkVideoPlugin_GetFolder(current, MAX_PATH);
    if (folder != current && NkVideoPlugin_SetToNonSharedMode(folder.c_str(), nullptr, 0, nullptr) != 0)
        return false;
    tNKPLUGINNODE node;
    return NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, &CLSID_TestInvert, &node) == 0;
}

// How often the test plug-ins drew, all instances together.
inline int32_t CallCount()
{
    HMODULE m = GetModuleHandleW((ProgramFolder() + L"vfx_plugins\\vfx_test_plugins.dll").c_str());
    auto count = m ? reinterpret_cast<int32_t(__cdecl*)()>(GetProcAddress(m, "TestPlugIns_GetCallCount")) : nullptr;
    return count ? count() : -1;
}

// Replaces the keyframes of a test plug-in by one at time 0 with the values.
inline void SetValues(tNKVIDEOFILTERCACHE* c, float mode, float delay = 0)
{
    while (NkVideoKeyframe_GetCount(c) > 0)
        NkVideoKeyframe_Delete(c, 0);
    const uint32_t head[3] = {0x54534654, 1, 2};
    const float values[2] = {mode, delay};
    HGLOBAL state = GlobalAlloc(GMEM_MOVEABLE, sizeof head + sizeof values);
    auto* p = static_cast<uint8_t*>(GlobalLock(state));
    memcpy(p, head, sizeof head);
    memcpy(p + sizeof head, values, sizeof values);
    GlobalUnlock(state);
    NkVideoKeyframe_Insert(c, 0, 0, 0, state, sizeof head + sizeof values);
    ++c->nChangeCount;
}

} // namespace vfx
} // namespace fixtures
