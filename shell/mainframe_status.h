// The frame's status bar: a message text, and while jobs run a progress bar with a Cancel button.
#pragma once

#include <windows.h>

#define TOVIN_CLASS_STATUSBAR L"NkStatusBar"

HWND StatusBar_Create(HWND frame, int id);
void StatusBar_Destroy(HWND window);
int  StatusBar_GetHeight();
// Takes the text in normal mode; in progress mode the job's text stays.
void StatusBar_SetText(const wchar_t* text);
void StatusBar_SetProgressMode(int on, const wchar_t* text);
bool StatusBar_IsProgressMode();
void StatusBar_SetProgress(int percent, int index, int count);
// The gauges on the right: recording time left on the record drive, memory, and the reader's disk load.
enum { STATUSPANE_RECORDTIME = 0, STATUSPANE_RAM = 1, STATUSPANE_DISK = 2, STATUSPANE_COUNT = 3 };
enum : COLORREF {
    STATUS_GAUGE_NONE = 0,
    STATUS_GAUGE_RED = 0x0000FF,
    STATUS_GAUGE_YELLOW = 0x00FFFF,
    STATUS_GAUGE_GREEN = 0x00FF00
};
// The gauges anew (the record time at most every five seconds); the frame's timer calls it.
void UpdateStatusBar();
// The next update works the record time out afresh (another project, with its own record folder).
void StatusBar_RecomputeRecordTime();
// A pane beyond the count is ignored; the same text again changes nothing.
void StatusBar_SetPaneText(int pane, int fillPercent, const wchar_t* text);
void StatusBar_FormatPane(int pane, int fillPercent, COLORREF colour, const wchar_t* format, ...);
// The reader's outstanding reads against its most, smoothed.
int  StatusBar_GetDiskGauge();
// The physical memory plus 640 KB in MB, measured once.
int  Mem_GetTotalPhysMB();
// What a pane shows: text, fill in per cent of its width, gauge colour.
void StatusBar_GetPane(int pane, wchar_t* text, int capacity, int* fillPercent, COLORREF* colour);
// The recording time left last computed, in seconds.
int  StatusBar_GetRecordSeconds();
// What the bar shows: the message text and the progress text.
void StatusBar_GetText(wchar_t* buffer, int capacity);
void StatusBar_GetProgressText(wchar_t* buffer, int capacity);
int  StatusBar_GetProgress();
// The Cancel button while in progress mode, else null.
HWND StatusBar_GetCancelButton();
