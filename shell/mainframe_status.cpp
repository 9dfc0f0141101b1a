// The frame's status bar: the message text, and the progress of the running job with its Cancel button.
#include "framework/helpers.h"
#include "shell/mainframe_status.h"
#include "framework/nkwnd.h"

#include <stdarg.h>
#include <string.h>
#include <wchar.h>

#include "audio/io/audio_reader.h"
#include "audio/record/record_file.h"
#include "include/prefs.h"
#include "include/project.h"
#include "jobs.h"
#include "model/project.h"
#include "nkkernel.h"
#include "nkprintf.h"
#include "model/app_state.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "transport/transport.h"
#include "resources/frame_res.h"
#include "shell/mainframe_glue.h"

namespace {

// The size counts the terminator. StatusBar_SetText and StatusBar_SetProgressMode copy at most 339
// characters and write the zero themselves, so a longer message is cut, not refused.
constexpr int kTextChars = 340;
constexpr int kPaneChars = 48;
constexpr DWORD kRecordTimeEveryMs = 5000;

// One gauge. MeasurePanes sets the width, Layout turns it into the rectangle, and
// StatusBar_FormatPane sets text, fill and colour. The fill is worked out from the measured width,
// which can exceed the rectangle in a narrow bar, so DrawPane limits it again.
struct tSTATUSPANE {
    RECT     rect;
    int      width;
    int      fill;        // pixels drawn in the gauge colour
    wchar_t  text[kPaneChars];
    COLORREF colour;
};

// The bar's whole state, kept in one static record, so there is one status bar at a time.
// StatusBar_Create clears it before the window exists and WM_CREATE then fills in handle,
// character size and panes.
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
    tSTATUSPANE panes[4];
    int      paneCount;
};

DWORD s_LastRecordTick;
bool  s_RecordComputed;
// Lives outside s_Bar, so it survives the clearing in StatusBar_Create. UpdateStatusBar refreshes
// it and then derives the pane's text and colour from it.
int   s_RecordSeconds;
// The running average between calls of StatusBar_GetDiskGauge.
int   s_DiskGauge;

tSTATUSBAR s_Bar;
bool s_ClassRegistered;

// The controls' font and the bar's text font.
HFONT UiFont()
{
    // The stock font stands in when NkGetUIFont has none to give, so callers can select the result
    // without a check.
    HFONT font = NkGetUIFont(104);
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

HFONT TextFont()
{
    HFONT font = NkGetUIFont(100);
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Measures on the screen's device context, so it works before the bar has a window. Without a font
// it takes the controls' font, which suits the Cancel button; StatusBar_GetHeight passes the text
// font instead.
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
        Wnd_Invalidate(s_Bar.hwnd, nullptr, FALSE);
}

void DrawPane(HDC dc, const tSTATUSPANE& pane, bool last);

void Paint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    // The whole client area is filled here because WM_ERASEBKGND leaves the background alone.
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
        // The percentage lies between 0 and 100 because StatusBar_SetProgress clamps it, so the
        // fill stays inside the box. A box 200 pixels wide at 35 per cent is filled for 70 pixels.
        fill.right = box.left + (box.right - box.left) * s_Bar.percent / 100;
        FillRect(dc, &fill, GetSysColorBrush(COLOR_HIGHLIGHT));
        DrawTextW(dc, s_Bar.progressText, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        msg.left = s_Bar.progressTextLeft;
    }
    // Pane 0 is the leftmost gauge. The message ends 3 pixels before it and is shortened with an
    // ellipsis when it does not fit.
    if (s_Bar.paneCount > 0)
        msg.right = s_Bar.panes[0].rect.left - 3;
    msg.left += s_Bar.charWidth / 2;
    DrawTextW(dc, s_Bar.text, -1, &msg, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    for (int i = 0; i < s_Bar.paneCount; ++i)
        DrawPane(dc, s_Bar.panes[i], i == s_Bar.paneCount - 1);
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

// Places the Cancel button, the progress bar and the gauges for the current client size and mode.
// It needs the widths from MeasurePanes, and has to run again whenever the size or the progress
// mode changes.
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
    // The width comes from a fixed sample, so the bar keeps its size while the digits change. With
    // a button 60 pixels wide and a sample of 250, the bar runs from 66 to 320 and the message
    // starts at 323.
    SIZE ds = MeasureText(L"100 % (MMMMMMMMMMMMMMMMMMMMMMMMMM)");
    s_Bar.doneBar = {bw + 6, 2, bw + 6 + ds.cx + 4, 2 + cs.cy + 4};
    if (s_Bar.doneBar.bottom > r.bottom - 1)
        s_Bar.doneBar.bottom = r.bottom - 1;
    s_Bar.progressTextLeft = s_Bar.doneBar.right + 3;
    // The gauges from the last against the right edge, never over the message's left edge.
    const int left = s_Bar.progressMode ? s_Bar.doneBar.right : r.left + 1;
    int right = r.right - 1;
    // Works leftwards with a gap of 3 pixels. In a client area 800 wide, a last pane of width 100
    // gets 699 to 799, and the pane before it ends at 696.
    for (int i = s_Bar.paneCount - 1; i >= 0; --i) {
        tSTATUSPANE& p = s_Bar.panes[i];
        int x = right - p.width;
        if (x < left)
            x = left;
        p.rect = {x, r.top + 2, right, r.bottom - 1};
        right = x - 3;
    }
}

// The 7 extra pixels make room for the sunken edge and the text indent that DrawPane adds.
int PaneWidth(const wchar_t* sample)
{
    return MeasureText(sample).cx + 7;
}

// Takes the widths from the widest sample texts, so the gauges do not move as their numbers
// change. The memory sample uses the total for both of its figures.
void MeasurePanes()
{
    wchar_t sample[kPaneChars], format[kPaneChars];
    Frame_LoadString(IDS_STATUS_RECORDTIME_WIDEST, format, kPaneChars);
    Frame_PrintF(sample, kPaneChars, format);
    s_Bar.panes[STATUSPANE_RECORDTIME].width = PaneWidth(sample);
    Frame_LoadString(IDS_STATUS_RAM, format, kPaneChars);
    const int totalMB = Mem_GetTotalPhysMB();
    Frame_PrintF(sample, kPaneChars, format, totalMB, totalMB);
    s_Bar.panes[STATUSPANE_RAM].width = PaneWidth(sample);
    Frame_LoadString(IDS_STATUS_DISK_WIDEST, format, kPaneChars);
    Frame_PrintF(sample, kPaneChars, format);
    s_Bar.panes[STATUSPANE_DISK].width = PaneWidth(sample);
    // Set after the widths are known. Until then StatusBar_FormatPane and StatusBar_GetPane turn
    // every pane away, as the count is still zero.
    s_Bar.paneCount = STATUSPANE_COUNT;
}

void DrawPane(HDC dc, const tSTATUSPANE& pane, bool last)
{
    RECT box = pane.rect;
    if (last)
        box.right += 2;
    DrawEdge(dc, &box, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    RECT text = box;
    text.left += 2;
    DrawTextW(dc, pane.text, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (pane.fill <= 0)
        return;
    // The filled part: the same text in window-text colour over the gauge colour.
    RECT fill = box;
    // The box has lost its edge on both sides, while the fill was computed from the full width:
    // 100 per cent of a pane 100 wide is 100 pixels, but a box of 98 can take no more than 98.
    fill.right = box.left + pane.fill;
    if (fill.right > box.right)
        fill.right = box.right;
    HBRUSH brush = CreateSolidBrush(pane.colour);
    FillRect(dc, &fill, brush);
    DeleteObject(brush);
    // The clip rectangle and text colour apply to the second drawing of the text alone. Without
    // the restore, the next pane would be clipped to this one's filled part.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, fill.left, fill.top, fill.right, fill.bottom);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, pane.text, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    RestoreDC(dc, saved);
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
    // The size of 10 by 10 is a placeholder until Layout below fits the button to its caption. The
    // button starts hidden and StatusBar_SetProgressMode shows it; its clicks arrive as WM_COMMAND
    // with IDCANCEL.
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
        // Stored at once because Layout, called further down, returns without doing anything while
        // the handle is null, and CreateWindowExW has not yet returned.
        s_Bar.hwnd = hwnd;
        SIZE one = MeasureText(L"M");
        s_Bar.charWidth = one.cx;
        s_Bar.charHeight = one.cy;
        // The Cancel button is made when the first job shows its progress: a window less before
        // the frame first shows.
        MeasurePanes();
        // The bar is created with no size, so the positions that count come with the first
        // WM_SIZE.
        Layout();
        return 0;
    }
    case WM_SIZE:
        Layout();
        Wnd_Invalidate(hwnd, nullptr, FALSE);
        return 0;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_ERASEBKGND:
    case WM_NOTIFY:
        return 0;
    case WM_COMMAND:
        // A click counts while progress is shown and no cancel is pending yet, so a second click
        // does not ask again.
        if (LOWORD(wParam) == IDCANCEL && s_Bar.progressMode && !JobQueue_IsCancelPending())
            CancelRunningJob();
        return 0;
    // The button goes with its parent window, so both handles are forgotten together. Later calls
    // may still store texts but then have no window to invalidate.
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
    // The flag lets a second creation reuse the registered class.
    if (!s_ClassRegistered) {
        if (!Frame_RegisterClass(instance, TOVIN_CLASS_STATUSBAR, StatusBarWndProc, IDC_ARROW,
                                 reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)))
            return nullptr;
        s_ClassRegistered = true;
    }
    // Must come before the window is created: WM_CREATE runs inside CreateWindowExW and fills this
    // record, so clearing it afterwards would lose the handle and the pane widths.
    memset(&s_Bar, 0, sizeof(s_Bar));
    Frame_LoadString(IDS_FRAME_READY, s_Bar.text, kTextChars);
    return CreateWindowExW(0, TOVIN_CLASS_STATUSBAR, L"", 0x56000000, 0, 0, 0, 0, frame,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, &s_Bar);
}

void StatusBar_Destroy(HWND window)
{
    // Ending in place, the bar gets its end in the same pass and its class stays in use.
    if (NkWnd_IsEndingInPlace())
        return;
    if (window)
        DestroyWindow(window);
    // Comes after DestroyWindow because Windows refuses to unregister a class that still has
    // windows.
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

// A text that arrives during progress is dropped, not kept for later. The message shown afterwards
// is the one given to StatusBar_SetProgressMode when it switches progress off.
void StatusBar_SetText(const wchar_t* text)
{
    if (s_Bar.progressMode)
        return;
    wcsncpy(s_Bar.text, text ? text : L"", kTextChars - 1);
    s_Bar.text[kTextChars - 1] = 0;
    InvalidateMessage();
}

// Calling it again in the same mode just replaces the text, which is how a job changes its
// message. A null text empties the message.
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
        // Cleared so that the next job does not start out showing the percentage of the last one.
        if (!on) {
            s_Bar.percent = 0;
            s_Bar.progressText[0] = 0;
        }
        // The gauges' left limit depends on the mode, so they may have to make room for the
        // progress bar or get it back.
        Layout();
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
    // The index counts from zero: index 0 of 3 jobs is shown as 1 of 3. A single job shows the
    // percentage alone.
    if (count < 2)
        Frame_PrintF(text, 48, L"$d %%", percent);
    else
        Frame_PrintF(text, 48, L"$d %% ($d of $d)", percent, index + 1, count);
    // Spares a repaint when nothing visible changes. The first call at 0 per cent still gets
    // through, because the stored text is empty then.
    if (percent == s_Bar.percent && wcscmp(text, s_Bar.progressText) == 0)
        return;
    s_Bar.percent = percent;
    wcscpy(s_Bar.progressText, text);
    InvalidateMessage();
}

int Mem_GetTotalPhysMB()
{
    static int s_TotalMB;
    // Zero means not measured yet. A failed query is stored as 1, so it is not repeated.
    if (!s_TotalMB) {
        MEMORYSTATUSEX status = {};
        status.dwLength = sizeof(status);
        // The 512 KB round to the nearest megabyte after the 640 KB are added: 2047.5 MB becomes
        // 2048.625 and is cut to 2048.
        if (GlobalMemoryStatusEx(&status))
            s_TotalMB = static_cast<int>((status.ullTotalPhys + 640 * 1024 + 512 * 1024) / (1024 * 1024));
        else
            s_TotalMB = 1;
    }
    return s_TotalMB;
}

void StatusBar_SetPaneText(int pane, int fillPercent, const wchar_t* text)
{
    // The text goes in as an argument, not as the format, so a per cent sign in it is not read as
    // a placeholder.
    StatusBar_FormatPane(pane, fillPercent, 0, L"%s", text ? text : L"");
}

void StatusBar_FormatPane(int pane, int fillPercent, COLORREF colour, const wchar_t* format, ...)
{
    if (pane < 0 || pane >= s_Bar.paneCount)
        return;
    wchar_t text[kPaneChars];
    va_list args;
    va_start(args, format);
    NkVPrintFN(text, kPaneChars, format, args);
    va_end(args);
    tSTATUSPANE& p = s_Bar.panes[pane];
    if (wcscmp(text, p.text) == 0)
        return;
    wcscpy(p.text, text);
    p.colour = colour;
    // Stored in pixels: 50 per cent of a pane 120 wide is 60.
    p.fill = fillPercent * p.width / 100;
    if (s_Bar.hwnd)
        Wnd_Invalidate(s_Bar.hwnd, &p.rect, FALSE);
}

int StatusBar_GetDiskGauge()
{
    // A preference of zero counts as one, which keeps the division below valid.
    const int most = g_Prefs.readerMaxOutstandingIOs ? static_cast<int>(g_Prefs.readerMaxOutstandingIOs) : 1;
    const int value = AudioReader_GetReadsInFlight() * 100 / most;
    // Each call moves the average an eighth of the way, so its pace depends on how often it is
    // called. From 40 with a new value of 80 it goes to 35 + 10 = 45.
    s_DiskGauge = s_DiskGauge * 7 / 8 + value / 8;
    // From a quiet disk the gauge shows a small load at once instead of creeping up to it.
    if (value <= 29 && s_DiskGauge <= 9)
        s_DiskGauge = value;
    return s_DiskGauge;
}

void StatusBar_RecomputeRecordTime()
{
    s_RecordComputed = false;
}

void UpdateStatusBar()
{
    tPROJECT* project = g_CurrentProject;
    if (!project || !s_Bar.hwnd)
        return;
    const DWORD now = GetTickCount();
    // The unsigned difference measures the elapsed time. When the tick count has wrapped, now is
    // below the stored tick and the time is worked out afresh.
    if (!s_RecordComputed || now - s_LastRecordTick >= kRecordTimeEveryMs || now < s_LastRecordTick) {
        // Five-second units of two-channel audio at the project's format fit the record drive.
        const tAUDIOPROPS& a = project->audio;
        // At 44100 Hz and 16 bits this is 882000 bytes. With 1,000,000,000 bytes free, 1133 units
        // fit, which makes 5665 seconds, shown as 1 hour, 34 minutes and 25 seconds.
        const uint64_t unit = static_cast<uint64_t>(a.dwSampleRate) * a.dwBitsPerSample * 2 / 8 * 5;
        ULARGE_INTEGER avail = {};
        wchar_t folder[MAX_PATH];
        // The folder has to exist first, as GetDiskFreeSpaceExW fails for a missing one. After a
        // failure, or with a format that gives a unit of zero, the time left is zero.
        Project_EnsureRecordFolder(project);
        Record_GetFolder(project, folder, MAX_PATH);
        uint64_t seconds = 0;
        if (unit && GetDiskFreeSpaceExW(folder, &avail, nullptr, nullptr))
            seconds = avail.QuadPart / unit * 5;
        s_RecordSeconds = seconds > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(seconds);
        s_LastRecordTick = now;
        s_RecordComputed = true;
    }
    wchar_t format[kPaneChars];

    int fill = 0;
    COLORREF colour = STATUS_GAUGE_NONE;
    // The warning colours appear only while recording or monitoring: red below 15 minutes, yellow
    // below 30, none from there on.
    if ((Transport_GetState() & (TRANSPORT_RECORDING | TRANSPORT_RECMONITOR)) && s_RecordSeconds < 3600) {
        if (s_RecordSeconds < 15 * 60)
            fill = 100, colour = STATUS_GAUGE_RED;
        else if (s_RecordSeconds < 30 * 60)
            fill = 100, colour = STATUS_GAUGE_YELLOW;
    }
    Frame_LoadString(IDS_STATUS_RECORDTIME, format, kPaneChars);
    StatusBar_FormatPane(STATUSPANE_RECORDTIME, fill, colour, format, s_RecordSeconds / 3600,
                         s_RecordSeconds / 60 % 60, s_RecordSeconds % 60);

    tAUDIOREADER* reader = AudioReader_GetEngineReader();
    // The figure is the audio reader's pool plus a fixed 8 MB, not the memory use the system
    // reports. Without a reader the pool counts as zero.
    const int used = (reader ? AudioReader_GetPoolMB(reader) : 0) + 8;
    const int total = Mem_GetTotalPhysMB();
    const int freeMB = total - used;
    fill = 0;
    colour = STATUS_GAUGE_NONE;
    // With 2048 MB in total and 2035 used, 13 are free and the gauge turns yellow; at 10 or fewer
    // it turns red.
    if (freeMB <= 10)
        fill = 100, colour = STATUS_GAUGE_RED;
    else if (freeMB < 16)
        fill = 100, colour = STATUS_GAUGE_YELLOW;
    Frame_LoadString(IDS_STATUS_RAM, format, kPaneChars);
    StatusBar_FormatPane(STATUSPANE_RAM, fill, colour, format, used, total);

    int disk = 0;
    fill = 0;
    colour = STATUS_GAUGE_NONE;
    // When playback is not being followed the pane shows zero, and the smoothed value stands still
    // because StatusBar_GetDiskGauge is not called.
    if (g_MainTrackView && TrackView_IsFollowingPlayback(g_MainTrackView)) {
        disk = StatusBar_GetDiskGauge();
        colour = disk >= 85 ? STATUS_GAUGE_RED : disk >= 70 ? STATUS_GAUGE_YELLOW : STATUS_GAUGE_GREEN;
        if (disk >= 100)
            disk = 99, colour = STATUS_GAUGE_RED;
        fill = disk;
    }
    Frame_LoadString(IDS_STATUS_DISK, format, kPaneChars);
    StatusBar_FormatPane(STATUSPANE_DISK, fill, colour, format, disk);
}

int StatusBar_GetRecordSeconds()
{
    return s_RecordSeconds;
}

void StatusBar_GetPane(int pane, wchar_t* text, int capacity, int* fillPercent, COLORREF* colour)
{
    // For an unknown pane or an unusable buffer the outputs are left untouched, so the caller has
    // to preset them.
    if (pane < 0 || pane >= s_Bar.paneCount || !text || capacity <= 0)
        return;
    const tSTATUSPANE& p = s_Bar.panes[pane];
    wcsncpy(text, p.text, static_cast<size_t>(capacity - 1));
    text[capacity - 1] = 0;
    // Both conversions round down, so the result can be lower than what was set: 99 per cent of
    // 120 pixels is stored as 118 and comes back as 98.
    if (fillPercent)
        *fillPercent = p.width ? p.fill * 100 / p.width : 0;
    if (colour)
        *colour = p.colour;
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
    // Also null in progress mode when the button could not be made.
    return s_Bar.progressMode ? s_Bar.cancel : nullptr;
}
