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

// A memory DC's bitmap written as a PNG at a path.
inline void SaveShot(HDC dc, HBITMAP bitmap, int width, int height, const std::wstring& path)
{
    BITMAPINFOHEADER* dib = NkDibCreate32(width, height);
    ASSERT_NE(nullptr, dib);
    GetDIBits(dc, bitmap, 0, height, NkDibGetBits(dib), reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS);
    EXPECT_EQ(NK_S_OK, NkSaveDiskPngDib(path.c_str(), dib, nullptr, nullptr, nullptr));
    NkDibFree(dib, 0);
}

// The path the named environment variable gives; empty when it is not set.
inline std::wstring ShotPath(const char* variable)
{
    const char* shot = std::getenv(variable);
    return shot ? std::wstring(shot, shot + strlen(shot)) : std::wstring();
}

// A picture for the documentation: a memory DC's bitmap as a PNG at the path the named environment
// variable gives (docs/<name>.png); nothing at all when it is not set.
inline void WriteShot(HDC dc, HBITMAP bitmap, int width, int height, const char* variable)
{
    const std::wstring path = ShotPath(variable);
    if (!path.empty())
        SaveShot(dc, bitmap, width, height, path);
}

// A part of the screen as a PNG at a path.
inline void SaveScreenShot(const RECT& r, const std::wstring& path)
{
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    SaveShot(mem, bitmap, width, height, path);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

// A picture of a window as the screen shows it, written as WriteShot does.
inline void WriteWindowShot(HWND window, const char* variable)
{
    const std::wstring path = ShotPath(variable);
    if (path.empty())
        return;
    RECT r;
    GetWindowRect(window, &r);
    SaveScreenShot(r, path);
}

} // namespace frametest
