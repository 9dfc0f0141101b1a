// The Windows clipboard as the timeline tests read and fill it: what a format holds, and bytes put
// there under the data format as another program's copy.
#pragma once

#include <windows.h>
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "editing/clip_stream.h"

namespace cliptest {

// What the clipboard holds under a format (rendered by its owner on demand).
inline std::vector<uint8_t> Bytes(UINT format)
{
    std::vector<uint8_t> bytes;
    if (!OpenClipboard(nullptr))
        return bytes;
    if (HANDLE h = GetClipboardData(format)) {
        if (const auto* p = static_cast<const uint8_t*>(GlobalLock(h))) {
            bytes.assign(p, p + GlobalSize(h));
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return bytes;
}

// The bytes under the data format, owned by a window of the test's own; the window to give to
// DropForeign.
inline HWND ForeignCopy(const std::vector<uint8_t>& bytes)
{
    HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    EXPECT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    SetClipboardData(ClipStream_DataFormat(), block);
    CloseClipboard();
    return owner;
}

// That copy gone again.
inline void DropForeign(HWND owner)
{
    OpenClipboard(owner);
    EmptyClipboard();
    CloseClipboard();
    DestroyWindow(owner);
}

} // namespace cliptest
