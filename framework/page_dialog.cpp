/*
 * Places the frame, the line and OK from the top down, adding up their heights, and sizes the
 * dialog from the sum; a control the dialog lacks is skipped.
 */
#include "framework/page_dialog.h"

RECT PageDlg_Layout(HWND dialog, SIZE page, int frameId, int lineId)
{
    const int w = page.cx, h = page.cy;
    RECT r = {0, 0, w, h};
    if (HWND frame = GetDlgItem(dialog, frameId)) {
        ShowWindow(frame, SW_HIDE);
        SetWindowPos(frame, nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    int lineHeight = 2;
    if (HWND line = GetDlgItem(dialog, lineId)) {
        RECT l;
        GetWindowRect(line, &l);
        lineHeight = l.bottom - l.top > 0 ? l.bottom - l.top : 2;
        SetWindowPos(line, nullptr, 8, h + 8, w - 16, lineHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    int okHeight = 0;
    if (HWND ok = GetDlgItem(dialog, IDOK)) {
        RECT b;
        GetWindowRect(ok, &b);
        okHeight = b.bottom - b.top;
        SetWindowPos(ok, nullptr, w - 8 - (b.right - b.left), h + 8 + lineHeight + 8, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The 24 is three gaps of 8: above the line, below it and below OK. A page 200 high with a
    // line of 2 and an OK of 23 needs a client height of 249.
    RECT frame = {0, 0, w, h + lineHeight + okHeight + 24};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)));
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return r;
}
