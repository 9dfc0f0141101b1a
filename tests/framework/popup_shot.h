// Pictures of the value popups for the documentation: a part of the screen, written as
// <folder>/<name>.png when TOVIN_POPUP_SHOT names a folder (nothing at all otherwise).
#pragma once

#include <windows.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <string>

#include "nkdib.h"
#include "result.h"

inline bool PopupShotWanted()
{
    const char* folder = std::getenv("TOVIN_POPUP_SHOT");
    return folder && *folder;
}

// The screen rectangle that holds the windows, each fully painted first, grown by a margin.
inline RECT PopupShotArea(std::initializer_list<HWND> windows, int margin = 0)
{
    RECT area = {};
    for (HWND w : windows) {
        if (!w)
            continue;
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
        RECT r;
        GetWindowRect(w, &r);
        if (IsRectEmpty(&area))
            area = r;
        else
            UnionRect(&area, &area, &r);
    }
    InflateRect(&area, margin, margin);
    // Wine hands what a window painted to the screen when its thread next waits: wait briefly
    // (pictures only, never a test's progress) without taking any message.
    GdiFlush();
    for (int i = 0; i < 3; ++i)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, 0);
    return area;
}

inline void PopupShotRect(const RECT& r, const wchar_t* name)
{
    if (!PopupShotWanted())
        return;
    const char* folder = std::getenv("TOVIN_POPUP_SHOT");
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

// A picture of windows (and what lies between them on the screen).
inline void PopupShot(std::initializer_list<HWND> windows, const wchar_t* name, int margin = 0)
{
    if (PopupShotWanted())
        PopupShotRect(PopupShotArea(windows, margin), name);
}
