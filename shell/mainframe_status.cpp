// The frame's status bar: the message text, and the progress of the running job with its Cancel button.
#include "shell/mainframe_status.h"

#include <string.h>
#include <wchar.h>

#include "jobs.h"
#include "nkkernel.h"
#include "resources/frame_res.h"
#include "shell/mainframe_glue.h"

namespace {

constexpr int kTextChars = 340;

struct tSTATUSBAR {
    HWND     hwnd;
    HWND     cancel;
    int      charWidth, charHeight;
    int      height;
    wchar_t  text[kTextChars];
    wchar_t  progressText[48];
    int      progressMode;
    int      percent;
    RECT     doneBar;            // the progress bar, right of the Cancel button
    int      progressTextLeft;   // the message's left edge in progress mode
    HFONT    font;
};

tSTATUSBAR s_Bar;
bool s_ClassRegistered;

// The controls' font and the bar's text font.
HFONT UiFont()
{
    HFONT font = NkGetUIFont(104);
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

HFONT TextFont()
{
    HFONT font = NkGetUIFont(100);
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

SIZE MeasureText(const wchar_t* text, HFONT font = nullptr)
{
    SIZE size = {0, 0};
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font ? font : UiFont());
    GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size;
}

void InvalidateMessage()
{
    if (s_Bar.hwnd)
        InvalidateRect(s_Bar.hwnd, nullptr, FALSE);
}

void Paint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ old = SelectObject(dc, TextFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));

    RECT msg = {r.left + 1, r.top + 2, r.right - 1, r.bottom - 1};
    if (s_Bar.progressMode) {
        // The done bar: a sunken box filled to the percentage, the percentage written over it.
        RECT box = s_Bar.doneBar;
        DrawEdge(dc, &box, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        RECT fill = box;
        fill.right = box.left + (box.right - box.left) * s_Bar.percent / 100;
        FillRect(dc, &fill, GetSysColorBrush(COLOR_HIGHLIGHT));
        DrawTextW(dc, s_Bar.progressText, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        msg.left = s_Bar.progressTextLeft;
    }
    msg.left += s_Bar.charWidth / 2;
    DrawTextW(dc, s_Bar.text, -1, &msg, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

void Layout()
{
    if (!s_Bar.hwnd)
        return;
    RECT r;
    GetClientRect(s_Bar.hwnd, &r);
    wchar_t cancel[32];
    Frame_LoadString(IDS_STATUS_CANCEL, cancel, 32);
    SIZE cs = MeasureText(cancel);
    int bw = cs.cx + 12;
    int bh = cs.cy + 4 + 2;
    if (bh > r.bottom - 2)
        bh = r.bottom - 2;
    if (s_Bar.cancel)
        SetWindowPos(s_Bar.cancel, HWND_TOP, 3, 1, bw, bh, SWP_NOACTIVATE);
    SIZE ds = MeasureText(L"100 % (MMMMMMMMMMMMMMMMMMMMMMMMMM)");
    s_Bar.doneBar = {bw + 6, 2, bw + 6 + ds.cx + 4, 2 + cs.cy + 4};
    if (s_Bar.doneBar.bottom > r.bottom - 1)
        s_Bar.doneBar.bottom = r.bottom - 1;
    s_Bar.progressTextLeft = s_Bar.doneBar.right + 3;
}

// The Cancel button of the progress, hidden, at its place; false when it could not be made.
bool MakeCancelButton()
{
    if (s_Bar.cancel)
        return true;
    if (!s_Bar.hwnd)
        return false;
    wchar_t cancel[32];
    Frame_LoadString(IDS_STATUS_CANCEL, cancel, 32);
    s_Bar.cancel = CreateWindowExW(WS_EX_NOPARENTNOTIFY, L"BUTTON", cancel, WS_CHILD | BS_PUSHBUTTON, 3, 1, 10, 10,
                                   s_Bar.hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (!s_Bar.cancel)
        return false;
    SendMessageW(s_Bar.cancel, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), 0);
    Layout();
    return true;
}

LRESULT CALLBACK StatusBarWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        s_Bar.hwnd = hwnd;
        SIZE one = MeasureText(L"M");
        s_Bar.charWidth = one.cx;
        s_Bar.charHeight = one.cy;
        // The Cancel button is made when the first job shows its progress: a window less before
        // the frame first shows.
        Layout();
        return 0;
    }
    case WM_SIZE:
        Layout();
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_ERASEBKGND:
    case WM_NOTIFY:
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL && s_Bar.progressMode && !JobQueue_IsCancelPending())
            CancelRunningJob();
        return 0;
    case WM_DESTROY:
        s_Bar.hwnd = nullptr;
        s_Bar.cancel = nullptr;
        s_Bar.progressMode = 0;
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

HWND StatusBar_Create(HWND frame, int id)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!s_ClassRegistered) {
        if (!Frame_RegisterClass(instance, TOVIN_CLASS_STATUSBAR, StatusBarWndProc, IDC_ARROW,
                                 reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)))
            return nullptr;
        s_ClassRegistered = true;
    }
    memset(&s_Bar, 0, sizeof(s_Bar));
    Frame_LoadString(IDS_FRAME_READY, s_Bar.text, kTextChars);
    return CreateWindowExW(0, TOVIN_CLASS_STATUSBAR, L"", 0x56000000, 0, 0, 0, 0, frame,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, &s_Bar);
}

void StatusBar_Destroy(HWND window)
{
    if (window)
        DestroyWindow(window);
    if (s_ClassRegistered) {
        UnregisterClassW(TOVIN_CLASS_STATUSBAR, GetModuleHandleW(nullptr));
        s_ClassRegistered = false;
    }
}

int StatusBar_GetHeight()
{
    wchar_t cancel[32];
    Frame_LoadString(IDS_STATUS_CANCEL, cancel, 32);
    return MeasureText(cancel, TextFont()).cy + 7;
}

void StatusBar_SetText(const wchar_t* text)
{
    if (s_Bar.progressMode)
        return;
    wcsncpy(s_Bar.text, text ? text : L"", kTextChars - 1);
    s_Bar.text[kTextChars - 1] = 0;
    InvalidateMessage();
}

void StatusBar_SetProgressMode(int on, const wchar_t* text)
{
    on = on ? 1 : 0;
    if (on != s_Bar.progressMode) {
        s_Bar.progressMode = on;
        if (on)
            MakeCancelButton();
        if (s_Bar.cancel) {
            ShowWindow(s_Bar.cancel, on ? SW_SHOWNA : SW_HIDE);
            if (on)
                SetWindowPos(s_Bar.cancel, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        if (!on) {
            s_Bar.percent = 0;
            s_Bar.progressText[0] = 0;
        }
    }
    wcsncpy(s_Bar.text, text ? text : L"", kTextChars - 1);
    s_Bar.text[kTextChars - 1] = 0;
    InvalidateMessage();
}

bool StatusBar_IsProgressMode()
{
    return s_Bar.progressMode != 0;
}

void StatusBar_SetProgress(int percent, int index, int count)
{
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    wchar_t text[48];
    if (count < 2)
        Frame_PrintF(text, 48, L"$d %%", percent);
    else
        Frame_PrintF(text, 48, L"$d %% ($d of $d)", percent, index + 1, count);
    if (percent == s_Bar.percent && wcscmp(text, s_Bar.progressText) == 0)
        return;
    s_Bar.percent = percent;
    wcscpy(s_Bar.progressText, text);
    InvalidateMessage();
}

void UpdateStatusBar()
{
    // The record-time, memory and disk gauges come with the engines that feed them.
}

void StatusBar_GetText(wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return;
    wcsncpy(buffer, s_Bar.text, static_cast<size_t>(capacity - 1));
    buffer[capacity - 1] = 0;
}

void StatusBar_GetProgressText(wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return;
    wcsncpy(buffer, s_Bar.progressText, static_cast<size_t>(capacity - 1));
    buffer[capacity - 1] = 0;
}

int StatusBar_GetProgress()
{
    return s_Bar.percent;
}

HWND StatusBar_GetCancelButton()
{
    return s_Bar.progressMode ? s_Bar.cancel : nullptr;
}
