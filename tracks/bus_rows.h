// The bus-track rows of the main timeline: one row per mixer strip but the preview (master, buses,
// assignable effects, soft synths) and the video bus row, shown in a pane under the tracks with
// their headers in the track list's column and their own vertical scroll bar. This is the rows'
// geometry (heights, scrolling by whole rows, the pane's height under its divider), their painting
// and mouse, and the keys and focus of the bus area.
//
// Threading: user-interface thread of the main timeline.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tTRACKVIEW;
struct tTVPANE;
struct tTVPANEHANDLERS;
struct tENVELOPESET;

// Parts of the bus rows' pane (the low bits of its hit code).
enum : uint32_t {
    BUSP_ROW = 1, BUSP_EMPTY = 2, BUSP_DIVIDER = 15, BUSP_SELSTART = 253, BUSP_SELEND = 254,
    BUSP_ENVELOPE = 0x400,
};

// The rows' display record: the lane and the full row (the lane ends where keyframe rows begin).
struct tBUSROWRECT {
    RECT lane;
    RECT full;
};

extern const tTVPANEHANDLERS BusTrack_PaneHandlers;

// Rows shown (0 without a project). The row at the top of the area, heights and offsets.
int      BusTrack_ShownRowCount(tTRACKVIEW* view);
int      BusTrack_GetRowHeight(tTRACKVIEW* view, int row);
int      BusTrack_GetRowTop(tTRACKVIEW* view, int row);
int      BusTrack_SumRowHeights(tTRACKVIEW* view, int* tallest);
// The row holding an offset of the area; the offset is moved to that row's top.
int      BusTrack_FindRowAtOffset(tTRACKVIEW* view, int* offset, int* height);
// The height the rows need: their sum and room to bring the last ones to the top (0 for any view
// but the main timeline).
int      BusTrack_TotalHeight(tTRACKVIEW* view);
// Top and span of the rows (flag 4: the span is the new shown height before the extent is
// recounted); the top snaps to the top of the row that holds it.
void     BusTrack_SetVerticalRange(tTRACKVIEW* view, int top, int span, uint32_t flags);
void     BusTrack_SetVerticalExtent(tTRACKVIEW* view, int extent);
int      BusTrack_ScrollBy(tTRACKVIEW* view, int pixels);
int      BusTrack_ScrollRowIntoView(tTRACKVIEW* view, int row, int unlessDragging);
// The view's size handling: the pane height from the preference, the bar's levels, the range again.
void     BusTrack_OnViewLayout(tTRACKVIEW* view);
// Rows from the project's strips (every strip but the preview); the extent follows.
NKRESULT BusTrack_Rebuild(tTRACKVIEW* view);

// Heights: the zoom level is the rows' height less 21 (0 minimises every row).
int      BusTrack_SpanOfZoomLevel(tTRACKVIEW* view, int level);
void     BusTrack_SetZoomLevel(tTRACKVIEW* view, int reserved, int level);
int      BusTrack_ZoomBySteps(tTRACKVIEW* view, int horizontal, int vertical);
bool     BusTrack_AreAllMinimized(tTRACKVIEW* view);
void     BusTrack_MinimizeAll(tTRACKVIEW* view, int on);
// The divider: the pane's height (its rows' shown height + 5), held so one default track stays.
int      BusTrack_SetAreaHeight(tTRACKVIEW* view, int height, int dragging);

// Rows and y, time and x of the pane.
int      BusTrack_RowAtY(tTRACKVIEW* view, int y);
const tBUSROWRECT* BusTrack_GetRowRect(tTRACKVIEW* view, int row);
void     BusTrack_LayoutRows(tTRACKVIEW* view);

// Focus and keys.
bool     BusTrack_HasFocus(tTRACKVIEW* view);
void     BusTrack_SetFocusRow(tTRACKVIEW* view, int row);
void     BusTrack_MoveFocus(tTRACKVIEW* view, int delta);
LRESULT  BusTrack_Message(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam);

// The headers of the rows in the track list's column, beside the pane; a click there.
void     BusTrack_PaintHeaders(tTRACKVIEW* view, const RECT& column, HDC dc, const RECT* clip);
int      BusTrack_HeaderClick(tTRACKVIEW* view, const RECT& column, int x, int y);
// The headers' column beside the rows: from the pane's top to its bottom.
RECT     BusTrack_HeaderRect(tTRACKVIEW* view, const RECT& column);

// A shown row's envelope set (the video output's for the video row), or null.
tENVELOPESET* BusTrack_GetRowEnvelopes(tTRACKVIEW* view, int row);
// The envelope part under the pointer in a row: BUSP_ENVELOPE with 1 a point, 2 a line; 0 none.
uint32_t BusTrack_EnvelopeHitTest(tTRACKVIEW* view, int row, int x, int y);
// The rows' envelope mouse: 0 not theirs, 1 taken, 2 the Envelope tool's band ended as a click.
int      BusTrack_EnvelopeMouse(tTRACKVIEW* view, UINT msg, WPARAM keys, LPARAM lParam);

// Refreshes what shows the rows' surround pans (their headers) from the first shown row on.
int      BusTrack_RefreshSurroundPans(tTRACKVIEW* view);
