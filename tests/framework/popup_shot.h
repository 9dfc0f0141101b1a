// Pictures of the value popups for the documentation: a window as the screen shows it, written as
// <folder>/<name>.png when TOVIN_POPUP_SHOT names a folder (nothing at all otherwise).
#pragma once

#include <windows.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "nkdib.h"
#include "result.h"

inline void PopupShot(HWND window, const wchar_t* name, int margin = 0)
{
    const char* folder = std::getenv("TOVIN_POPUP_SHOT");
    if (!folder || !*folder || !window)
        return;
    UpdateWindow(window);
    RECT r;
    GetWindowRect(window, &r);
    InflateRect(&r, margin, margin);
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFOHEADER* dib = NkDibCreate32(width, height);
    ASSERT_NE(nullptr, dib);
    GetDIBits(mem, bitmap, 0, height, NkDibGetBits(dib), reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS);
    std::wstring path(folder, folder + strlen(folder));
    path += L"\\";
    path += name;
    path += L".png";
    EXPECT_EQ(NK_S_OK, NkSaveDiskPngDib(path.c_str(), dib, nullptr, nullptr, nullptr));
    NkDibFree(dib, 0);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}
