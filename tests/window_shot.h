// Pictures of windows for the documentation: a memory DC's bitmap, or a window as the screen shows
// it, written as a PNG at the path an environment variable names (nothing when it is not set).
#pragma once

#include <windows.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "include/result.h"
#include "nkdib.h"

namespace frametest {

// A picture for the documentation: a memory DC's bitmap as a PNG at the path the named environment
// variable gives (docs/<name>.png); nothing at all when it is not set.
inline void WriteShot(HDC dc, HBITMAP bitmap, int width, int height, const char* variable)
{
    const char* shot = std::getenv(variable);
    if (!shot || !*shot)
        return;
    BITMAPINFOHEADER* dib = NkDibCreate32(width, height);
    ASSERT_NE(nullptr, dib);
    GetDIBits(dc, bitmap, 0, height, NkDibGetBits(dib), reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS);
    const std::wstring path(shot, shot + strlen(shot));
    EXPECT_EQ(NK_S_OK, NkSaveDiskPngDib(path.c_str(), dib, nullptr, nullptr, nullptr)) << shot;
    NkDibFree(dib, 0);
}

// A picture of a window as the screen shows it, written as WriteShot does.
inline void WriteWindowShot(HWND window, const char* variable)
{
    RECT r;
    GetWindowRect(window, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    WriteShot(mem, bitmap, width, height, variable);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

} // namespace frametest
