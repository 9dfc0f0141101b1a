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
struct tMIXERSTRIP;

// Commands on a bus row: its header's buttons (their hit parts), its menus and the keys routed to it.
enum : int {
    BUSCMD_RENAMENAME = 89, BUSCMD_MINIMISE = 209, BUSCMD_MAXIMISE = 210, BUSCMD_KEYFRAMES = 212,
    BUSCMD_SOLO = 214, BUSCMD_MUTE = 215, BUSCMD_BYPASSOUTPUT = 217, BUSCMD_FX = 218, BUSCMD_AUTOMATION = 249,
    BUSCMD_DELETE = 32278, BUSCMD_RENAME = 32379, BUSCMD_TOGGLEMUTE = 32373, BUSCMD_TOGGLESOLO = 32374,
    BUSCMD_NEXTFXENVELOPE = 32393, BUSCMD_PREVFXENVELOPE = 32394, BUSCMD_FXENVELOPES = 32395,
    BUSCMD_FADETOP = 32521, BUSCMD_FADEBOTTOM = 32522, BUSCMD_SHOWAUTOMATION = 32599, BUSCMD_PANTYPE = 32959,
    BUSCMD_SCROLLFOCUSED = 33008, BUSCMD_FXAUTOMATION = 33009, BUSCMD_MUTEEXCLUSIVE = 33082,
    BUSCMD_SOLOEXCLUSIVE = 33083, BUSCMD_TRIMMUTE = 33084,
    BUSCMD_VOLUMEENVELOPE = 40200, BUSCMD_PANENVELOPE = 40201, BUSCMD_MUTEENVELOPE = 40202,
    BUSCMD_FADEENVELOPE = 40263, BUSCMD_BLURENVELOPE = 40264, BUSCMD_SUPERSAMPLEENVELOPE = 40265,
    BUSCMD_VIDEOMUTEENVELOPE = 40266, BUSCMD_SLIDERMODE = 41283, BUSCMD_SHOWBLUR = 41414,
    BUSCMD_SHOWSUPERSAMPLING = 41415, BUSCMD_AUTOMATIONOFF = 44601, BUSCMD_AUTOMATIONREAD = 44602,
    BUSCMD_AUTOMATIONTOUCH = 44603, BUSCMD_AUTOMATIONLATCH = 44604,
};
// The device selector: where the strip's output goes.
enum : int { BUSCMD_OUTPUT = 216 };

// The timeline's key commands the bus area answers while it holds the focus.
enum : int {
    BUSKEY_MINHEIGHT = 30154, BUSKEY_MAXHEIGHT = 30155, BUSKEY_DEFAULTHEIGHT = 30156, BUSKEY_LESSHEIGHT = 30159,
    BUSKEY_LESSHEIGHT1 = 30160, BUSKEY_MOREHEIGHT = 30161, BUSKEY_MOREHEIGHT1 = 30162, BUSKEY_CURSORUP = 30184,
    BUSKEY_CURSORDOWN = 30186, BUSKEY_VIEWVOLUME = 40100, BUSKEY_VIEWPAN = 40101,
    BUSKEY_FOCUSNEXT = 30003, BUSKEY_FOCUSPREV = 30004,
};

// Parts of the bus rows' pane (the low bits of its hit code).
enum : uint32_t {
    BUSP_ROW = 1, BUSP_EMPTY = 2, BUSP_DIVIDER = 15, BUSP_SELSTART = 253, BUSP_SELEND = 254,
    BUSP_ENVELOPE = 0x400, BUSP_KEYFRAMES = 0x1000,   // | VBKEY_*
};

// Parts of the bus headers in the track list's column (buttons are their commands, 192-255).
enum : uint32_t {
    BUSHP_DIVIDER = 38, BUSHP_NOROW = 80, BUSHP_FADER = 81, BUSHP_FADERTEXT = 82, BUSHP_SECOND = 83,
    BUSHP_PANTEXT = 84, BUSHP_FADE = 85, BUSHP_FADETEXT = 86, BUSHP_ROW = 87, BUSHP_EDGE = 88, BUSHP_NAME = 89,
    BUSHP_BADGE = 0x1059, BUSHP_SECONDMENU = 240,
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
// Toggle: minimises every row, or restores them when they are; 0: restores every row at 48 pixels.
void     BusTrack_MinimizeAll(tTRACKVIEW* view, int toggle);
// All rows a step taller (delta 1) or lower (-1) through the header height steps, a pixel with
// exact, or back to the default height (0); at or below 24 they minimise, reaching the shown
// height they maximise. The focused row is scrolled into view.
void     BusTrack_ResizeRows(tTRACKVIEW* view, int delta, int exact);
// Maximised: every row as tall as the shown area, the focused one at the top.
void     BusTrack_SetMaximised(tTRACKVIEW* view, int on);
bool     BusTrack_IsMaximised(tTRACKVIEW* view);
void     BusTrack_ScrollFocusedRowIntoView(tTRACKVIEW* view);
// One row's minimised state and its stored height (kept while minimised).
bool     BusTrack_IsRowMinimised(tTRACKVIEW* view, int row);
void     BusTrack_SetRowMinimised(tTRACKVIEW* view, int row, int minimised);
int      BusTrack_StoredRowHeight(tTRACKVIEW* view, int row);
// The divider: the pane's height (its rows' shown height + 5), held so one default track stays.
int      BusTrack_SetAreaHeight(tTRACKVIEW* view, int height, int dragging);

// Rows and y, time and x of the pane.
int      BusTrack_RowAtY(tTRACKVIEW* view, int y);
const tBUSROWRECT* BusTrack_GetRowRect(tTRACKVIEW* view, int row);
void     BusTrack_LayoutRows(tTRACKVIEW* view);

// Focus and keys.
bool     BusTrack_HasFocus(tTRACKVIEW* view);
// The keyboard focus to the next (or previous) of the track list, the track area and the bus
// rows: from the headers' column forward to the track area (a bus header: back to the tracks'
// headers) and backward to the bus rows (a bus header: their lanes); from the bus lanes forward
// to the headers, backward to the track area; from elsewhere to the bus lanes, or (backward or
// without bus rows) to the headers.
void     BusTrack_CycleFocus(tTRACKVIEW* view, bool forward);
void     BusTrack_SetFocusRow(tTRACKVIEW* view, int row);
void     BusTrack_MoveFocus(tTRACKVIEW* view, int delta);
// The lanes' keys and private requests (also what the track area hands on while the bus rows have
// the focus), and the keys of the headers' column.
LRESULT  BusTrack_Message(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT  BusTrack_HeaderKey(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam);

// Every action on a bus row: a header button (its part), a menu choice or a routed key command, on
// the strip's row or, without a strip, on the hit video row or the focused row. 0 for the commands
// that answer so (FX automation, effect envelope filters), an envelope toggle's result, else 1.
int32_t  BusTrack_HeaderCommand(tTRACKVIEW* view, tTVPANE* pane, int command, int removeIfPresent, tMIXERSTRIP* strip);
// The commands that open a window, a menu or an edit box for a row (the header's side of them).
int32_t  BusTrack_HeaderUiCommand(tTRACKVIEW* view, int command, int row, bool video, tMIXERSTRIP* strip);

// The headers of the rows in the track list's column, beside the pane: their column (from the
// pane's top to its bottom), painting, hit parts (BUSHP_* or a button's command; 0 outside the
// column) and the mouse on them (nonzero when the headers took the message).
RECT     BusTrack_HeaderRect(tTRACKVIEW* view, const RECT& column);
void     BusTrack_PaintHeaders(tTRACKVIEW* view, const RECT& column, HDC dc, const RECT* clip);
uint32_t BusTrack_HeaderHitTest(tTRACKVIEW* view, const RECT& column, int x, int y, int* row);
LRESULT  BusTrack_HeaderMouse(tTRACKVIEW* view, const RECT& column, UINT msg, WPARAM keys, LPARAM lParam);
bool     BusTrack_HeaderGestureActive();
// An audio row's level fader (a kernel fader whose id is the row): a thumb's rectangle as drawn at
// the last paint or press, empty when the row shows none. A two-thumb fader is this tall.
RECT     BusTrack_GetFaderThumbRect(int row, int thumb);
const int BUSTRACK_STEREOFADER_HEIGHT = 28;
// The view's tooltip for a part of a row's header ("Mute", "Bus FX...", the bus's name on its badge).
void     BusTrack_SetHeaderTip(tTRACKVIEW* view, uint32_t part, int row);
// A header button released inside itself: its command on that row.
void     BusTrack_RunHeaderButton(tTRACKVIEW* view, const RECT& column, int row, uint32_t part);
// Headers whose shown values (level, pan or second slider, mute) changed since they were drawn
// (every header when forced) are repainted; the video output's automation is brought to the time
// first (negative: the transport position). The number repainted.
int      BusTrack_UpdateAutomatedControls(tTRACKVIEW* view, int64_t time, int force);
// The video row's second slider: 131 motion blur, 132 supersampling.
void     BusTrack_SetVideoSliderMode(tTRACKVIEW* view, int mode);
int      BusTrack_GetVideoSliderMode();
// Check marks (and the pan item's state) of a row's "Insert/Remove Envelope" items.
void     BusTrack_PrepareEnvelopeMenu(tTRACKVIEW* view, int row, HMENU menu);
// One row's height (24 to 1000) by a drag of its edge or a setter.
void     BusTrack_SetRowHeight(tTRACKVIEW* view, int row, int height, int dragging);
// A strip's new name, as one undo step.
void     BusTrack_RenameRow(tTRACKVIEW* view, tMIXERSTRIP* strip, const wchar_t* name);

// A shown row's envelope set (the video output's for the video row), or null.
tENVELOPESET* BusTrack_GetRowEnvelopes(tTRACKVIEW* view, int row);
// The envelope part under the pointer in a row: BUSP_ENVELOPE with 1 a point, 2 a line; 0 none.
uint32_t BusTrack_EnvelopeHitTest(tTRACKVIEW* view, int row, int x, int y);
// The rows' envelope mouse: 0 not theirs, 1 taken, 2 the Envelope tool's band ended as a click.
int      BusTrack_EnvelopeMouse(tTRACKVIEW* view, UINT msg, WPARAM keys, LPARAM lParam);

// A strip row's output and pan model: the device selector's menu at its button (the screen point
// under it) and the pan model commands; 1 for any other command.
int32_t  BusTrack_StripCommand(tTRACKVIEW* view, int command, tMIXERSTRIP* strip, const RECT* button);
// A right press on a row's fader (its Pre FX / Post FX menu) or pan slider (its pan models); true
// when a menu was shown.
bool     BusTrack_SliderMenu(tTRACKVIEW* view, uint32_t part, int row, tMIXERSTRIP* strip, POINT client);

// Refreshes what shows the rows' surround pans (their headers) from the first shown row on.
int      BusTrack_RefreshSurroundPans(tTRACKVIEW* view);
