// Pictures of the value popups for the documentation: a part of the screen, written as
// <folder>/<name>.png when TOVIN_POPUP_SHOT names a folder (nothing at all otherwise).
#pragma once

#include <windows.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <string>

#include "window_shot.h"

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
    if (PopupShotWanted())
        frametest::SaveScreenShot(r, frametest::ShotPath("TOVIN_POPUP_SHOT") + L"\\" + name + L".png");
}

// A picture of windows (and what lies between them on the screen).
inline void PopupShot(std::initializer_list<HWND> windows, const wchar_t* name, int margin = 0)
{
    if (PopupShotWanted())
        PopupShotRect(PopupShotArea(windows, margin), name);
}
