// The time ruler pane of a track view: ticks and labels in the view's time format, panning by
// dragging, the format menu, and the click-and-drag callbacks that set the cursor and the time
// selection for the edit tools.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tTRACKVIEW;
struct tTVPANE;
struct tTVPANEHANDLERS;

// Pane flags of the ruler.
enum : uint32_t { TRF_INVERTSEL = 0x1, TRF_BOTTOM = 0x2, TRF_SAMPLES = 0x4 };

// The first format command; command 44501 + code selects format code.
enum : UINT {
    ID_RULER_FORMAT_FIRST = 44501, ID_RULER_FORMAT_LAST = 44519, ID_RULER_SETTIME = 32300,
    // Where the frame rate of a view that shows a media comes from.
    ID_RULER_MEDIA_FRAME_RATE = 44530, ID_RULER_PROJECT_FRAME_RATE = 44531,
};
// The ruler's help topic.
enum : int32_t { IDH_TIME_RULER = 37600 };

extern const tTVPANEHANDLERS g_TimeRulerPane;

// Major tick spacing in time units for the view: its minor divisions and the label flag.
double   Ruler_TickSpacing(tTRACKVIEW* view, HDC dc, int* divisions, uint32_t* labelFlag, int* labelWidth);
double   Ruler_DecimalTickSpacing(double x, int* divisions);
// A clock spacing from a split of the minimum (hours, minutes, seconds, frames at fps), in seconds.
double   Ruler_ClockTickSpacing(int hours, int minutes, int seconds, int frames, double fps, int* divisions);
double   Ruler_MeasureTickSpacing(const tTRACKVIEW* view, double minimum, int* divisions, uint32_t* labelFlag);

void     TimeRuler_Layout(tTRACKVIEW* view, tTVPANE* pane, RECT* area);
void     TimeRuler_Paint(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT* clip);
LRESULT  TimeRuler_Mouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam);
// F1 over the ruler: its help topic as a pop-up; 1 (answered).
int      TimeRuler_ContextHelp(tTRACKVIEW* view, tTVPANE* pane, int x, int y);
void     TimeRuler_DragPan(tTRACKVIEW* view, tTVPANE* pane, int x, int y);
void     TimeRuler_PrepareFormatMenu(tTRACKVIEW* view, HMENU menu);
int      TrackView_TimeFormatCommand(tTRACKVIEW* view, tTVPANE* pane, UINT command);
void     TrackView_SetRulerOriginAtCursor(tTRACKVIEW* view);
// Types the time the cursor shows in a box on the ruler; the ruler's origin moves so that it does.
void     TimeRuler_SetTimeAtCursor(tTRACKVIEW* view, tTVPANE* pane);
void     TrackView_ScrollByPixels(tTRACKVIEW* view, int dx, int dy);

int64_t  TrackView_SnapToGridSpacing(const tTRACKVIEW* view, int64_t t);
int64_t  TrackView_CeilToGridSpacing(const tTRACKVIEW* view, int64_t t);

// The edit tools' click and drag callbacks.
void     TrackView_ClickSetCursor(tTRACKVIEW* view, tTVPANE* pane, WPARAM keys, int x, int y);
void     TrackView_DragStartSelection(tTRACKVIEW* view, WPARAM keys, int x, int y, uint32_t hit, bool doubleClick);
void     TrackView_BeginSelectionDrag(tTRACKVIEW* view, WPARAM keys, int x, int y, uint32_t hit, bool doubleClick);
void     TrackView_DragSelection(tTRACKVIEW* view, tTVPANE* pane, WPARAM keys, int x, int y);
void     TrackView_EndSelectionDrag(tTRACKVIEW* view, tTVPANE* pane, int x, int y, int cancelled);
void     TrackView_DragAbort(tTRACKVIEW* view);

// The mode of a press on a selection ruler that has not yet moved.
enum : int { TVM_MODE_SELPENDING_RULER = 16 };
// The click-and-drag selection of marker bars that set the cursor and select time.
LRESULT  SelectionRuler_Mouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam);
