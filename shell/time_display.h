// The Time Display: a tool window showing one large time, the main timeline's cursor (or play
// position) in the ruler's format, or the MIDI timecode received or sent or the MIDI clock sent,
// with a label and a sync status for the MIDI modes. User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tDOCKITEM;

// The dock item's flag while the window, dragged, snaps over the timeline's time box (it then paints
// as the box does; dropped there, it closes and the box shows the time again).
constexpr uint32_t TIMEDISPLAY_SNAPPED = 0x20;

// Display modes (preference 10238), set by commands 32205-32208.
enum : int32_t {
    TIMEDISPLAY_CURSOR = 0,
    TIMEDISPLAY_MTCIN = 1,
    TIMEDISPLAY_MTCOUT = 2,
    TIMEDISPLAY_CLOCKOUT = 3,
    TIMEDISPLAY_MODES = 4,
};

// Sync status bits the display reads.
enum : uint32_t {
    TDSYNC_MTCIN_WAITING = 0x10000,
    TDSYNC_MTCIN_WRONGFORMAT = 0x20000,
    TDSYNC_MTCIN_LOCKED = 0x40000,
    TDSYNC_MTCOUT_OK = 0x100000,
    TDSYNC_CLOCKOUT_OK = 0x400000,
};

// Colour words of the preferences: this bit names a system colour in the low 24 bits.
enum : uint32_t {
    TDCOLOR_SYSTEM = 0x04000000,
    TDCOLOR_TEXT_DEFAULT = TDCOLOR_SYSTEM | COLOR_BTNTEXT,   // 18
    TDCOLOR_BACK_DEFAULT = TDCOLOR_SYSTEM | COLOR_BTNFACE,   // 15
};

// What the sync side reports: status bits, the timecode received with its frame type, and the
// positions sent (each while its output runs).
struct tTIMEDISPLAYSYNC {
    uint32_t status;
    int32_t  mtcInFrameType;   // 1-6 as MIDI timecode numbers them
    int64_t  mtcInTime;
    int64_t  mtcOutTime;
    int64_t  clockOutTime;
};
// Where the display reads the sync side from (null: the MIDI sync engine, when there is one).
void TimeDisplay_SetSyncSource(void (*source)(tTIMEDISPLAYSYNC* sync));

// The window's record (the dock item's client part); the timeline's time box paints with it while the
// window is closed.
struct tTIMEDISPLAY {
    int32_t  shownMode;
    HBITMAP  bitmap;
    HDC      memoryDC;
    HGDIOBJ  oldBitmap;
    HFONT    font;
    RECT     cached;
    POINT    origin;
    int32_t  large;
    int32_t  vertical;
    uint32_t status;
    int32_t  textCurrent;
    wchar_t  text[32];
    int32_t  textLength;
    wchar_t  label[32];
    wchar_t  statusText[64];
    int32_t  minWidth;
};

// View > Time Display. close and recordOnly together destroy the window and free the record;
// recordOnly makes the record and stops; otherwise the window opens, or with close an open one
// closes (without close it comes forward). 1, or 0 without a frame or record.
int  TimeDisplay_Show(int unused, int close, int recordOnly);
// Opens the window floating at a screen rectangle; with drag the user keeps dragging it.
void TimeDisplay_TearOff(tDOCKITEM* item, const RECT* rect, int drag);
// Whether the timeline takes the window dragged with the pointer at cursor (screen): place gets the
// rectangle it snaps to.
bool TimeDisplay_SnapToTimeline(POINT cursor, RECT* place);
// Stores the window's placement (metric 3000).
void TimeDisplay_SavePlacement();
// The time may have changed: the display (or, closed, the timeline's time box) follows.
void TimeDisplay_Update();
void TimeDisplay_Layout(tTIMEDISPLAY* record, const RECT* rect);
void TimeDisplay_Paint(tTIMEDISPLAY* record, HDC dc, const RECT* rect);
// The time shown, formatted into text (NKTIME_MAXCHARS).
int64_t TimeDisplay_GetText(wchar_t* text);
void TimeDisplay_SetMode(tTIMEDISPLAY* record, int32_t mode);
// 1 in mode 0, 0 in modes 1-3, 0x8000FFFF for other modes.
NKRESULT TimeDisplay_GetStatus(tTIMEDISPLAY* record);
// Which colour (0 text, 1 background) and how (0 default, 1 choose in the colour dialog).
void TimeDisplay_SetColor(tTIMEDISPLAY* record, int background, int choose);
// The record and its window, null when none.
tTIMEDISPLAY* TimeDisplay_GetRecord();
HWND TimeDisplay_GetWindow();
