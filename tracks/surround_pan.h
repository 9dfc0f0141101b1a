// The surround pan control of 5.1 projects: a square field with the five speakers of the layout
// and the owner's position (left-right across, front at the top) drawn as a puck. Audio track
// headers routed to the master and bus headers feeding the master show one; it is dragged (one
// undo step, Esc puts it back), set by the number pad keys (7 8 9 the front row, 1 2 3 the rear)
// and follows the owner's automation.
//
// User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tTRACK;
struct tTRACKVIEW;
struct tMIXERSTRIP;
class CParamSet;

// Hit parts of the control: a track header's (also its tooltip code) and a bus header's.
enum : uint32_t { TLHP_SURROUNDPAN = 203, BUSHP_SURROUNDPAN = 219 };

// The key commands that set the focused owner's position: 30201 + k - 1 for number pad key k.
enum : int { SURROUNDKEY_FIRST = 30201, SURROUNDKEY_LAST = 30209 };

// The control's menu: the panner window, surround or the LFE channel alone, the pan models.
enum : int {
    SURROUNDCMD_SURROUND = 32957, SURROUNDCMD_LFEONLY = 32958, SURROUNDCMD_PANTYPE = 32959,
    SURROUNDCMD_PANNER = 32960, SURROUNDCMD_MODEL_FIRST = 44300, SURROUNDCMD_MODEL_LAST = 44305,
};

// ---- The control ----

// Draws the field, the speakers (those the mask does not feed hollow), the centre lines and the
// puck at (x, y). Film: the unit circle bounds the position and is drawn as the field's edge.
void    SurroundPan_Draw(HDC dc, const RECT& rect, double x, double y, uint32_t speakers, bool enabled,
                         bool automation, bool film);
// The text "LFE" in the rectangle, for an owner routed to the LFE channel alone.
void    SurroundPan_DrawLfe(HDC dc, const RECT& rect);
// The position under a point of the field, held to the field (Film: to the circle).
void    SurroundPan_PosAtPoint(const RECT& rect, int px, int py, bool film, double* x, double* y);
POINT   SurroundPan_PointOfPos(const RECT& rect, double x, double y);
// The speaker (its PANSPK_* bit) whose marker lies under a point of the field, or 0.
uint32_t SurroundPan_SpeakerAt(const RECT& rect, int px, int py);
// The position of number pad key k (1-9) or of key command 30201-30209; false for other keys.
bool    SurroundPan_KeyPos(int k, double* x, double* y);
// Virtual keys VK_NUMPAD1-9 as 1-9, anything else 0.
int     SurroundPan_KeyOfVirtualKey(WPARAM vk);

// The control's square in a header column that ends at right: the column's width (the column is
// reserved on every header of the kind so that their buttons line up), and the square, at most as
// tall as the row allows. Below 15 pixels no control is shown.
int     SurroundPan_ColumnWidth(int left, int right);
RECT    SurroundPan_ControlRect(int columnRight, int columnWidth, int top, int bottom);

// ---- A gesture on a control: press, moves, release (one undo step), or cancel ----

struct tSURROUNDGESTURE {
    CParamSet* set;
    int        automated;
    double     beforeX, beforeY;
    double     grabX, grabY;     // the puck's offset from the pointer when it was grabbed
    RECT       rect;
    bool       film;
    bool       active;
    bool       wrote;            // a move changed the position
};

// Begins on a press at a point: the puck grabbed where it is, or brought to the point; the pan
// pair touched for automation writing.
void    SurroundGesture_Begin(tSURROUNDGESTURE* g, CParamSet* set, int automated, const RECT& rect, bool film,
                              int px, int py);
void    SurroundGesture_Move(tSURROUNDGESTURE* g, int px, int py);
// Ends: cancel puts the position back and drops the step; a gesture that changed nothing leaves
// no step either.
void    SurroundGesture_End(tSURROUNDGESTURE* g, int cancel);
// One write of a whole position as its own undo step (keys, double-click).
void    SurroundPan_SetPosition(CParamSet* set, int automated, double x, double y);

// ---- Audio track headers ----

// Whether the track shows a control: a 5.1 project, an audio track routed to the master, not
// routed to the LFE channel alone. Whether its header reserves the column (every audio track of a
// 5.1 project).
bool    TrackList_HasSurroundPan(tTRACKVIEW* view, const tTRACK* track);
bool    TrackList_ReservesSurroundColumn(tTRACKVIEW* view, const tTRACK* track);
bool    TrackList_IsLfeOnly(const tTRACK* track);
// The header's column (from its left to its right edge, empty when none) and the control in it.
RECT    TrackList_SurroundColumn(tTRACKVIEW* view, const tTRACK* track, const RECT& header);
RECT    TrackList_SurroundPanRect(tTRACKVIEW* view, const tTRACK* track, const RECT& header);
// Draws the control (or "LFE") of the track's header.
void    TrackList_DrawSurroundPan(tTRACKVIEW* view, tTRACK* track, HDC dc, const RECT& header);
// The position the control shows: the track's pan at the view's cursor or play position, on the
// circle for the Film model.
void    TrackList_SyncSurroundPan(tTRACKVIEW* view, tTRACK* track, double* x, double* y);
// The mouse on a track's control (1 when taken): press, drag, release, cancel (Esc), double-click
// (back to the centre); Ctrl+click on a speaker turns it off or on.
LRESULT TrackList_SurroundPanMouse(tTRACKVIEW* view, tTRACK* track, const RECT& header, UINT msg, WPARAM keys,
                                   int x, int y);
bool    TrackList_SurroundPanDragging();
// The control's menu at a client point for a track routed to the master: "Surround Pan" or "LFE
// Only" (the whole speaker mask), the pan models under "Pan Type" (not while LFE only); the
// panner item is greyed. The command chosen (0 for none).
int     TrackList_RunSurroundPanMenu(tTRACKVIEW* view, tTRACK* track, int x, int y);
// A choice of that menu on the track; 1 when it was one.
int     TrackList_SurroundPanCommand(tTRACKVIEW* view, tTRACK* track, int command);
// The Surround Panner opened on the track, from its control (the header's command 203).
NKRESULT TrackList_OpenSurroundPanner(tTRACKVIEW* view, tTRACK* track);
// Number pad key k (1-9) on the track's control; 1 when taken.
int     TrackList_SurroundPanKey(tTRACKVIEW* view, tTRACK* track, int k);
// The pan area of every audio track routed to the master is repainted; the number of areas.
int     TrackList_SyncAllSurroundPans(tTRACKVIEW* view);

// ---- Bus headers ----

// Whether the row's strip shows a control (a 5.1 project, the strip feeds the master directly).
bool    BusTrack_HasSurroundPanControl(tTRACKVIEW* view, int row);
// The row's column in 5.1 mode (every audio row reserves it): its width from the tallest
// surround-panned row, and the control when the row has one. R is the header's right limit, l
// its left, t the top and bottom the row's lower limit; the width taken, 0 in stereo.
int     BusTrack_LayoutSurroundPan(tTRACKVIEW* view, int row, int l, int R, int t, int bottom, RECT* control);
void    BusTrack_DrawSurroundPan(tTRACKVIEW* view, HDC dc, int row, const RECT& control);
// The mouse on a row's control (1 when taken): press, drag, release, cancel; Ctrl+click on a
// speaker turns it off or on (one speaker stays on); a double-click opens the Surround Panner.
LRESULT BusTrack_SurroundPanMouse(tTRACKVIEW* view, int row, const RECT& control, UINT msg, int x, int y);
bool    BusTrack_SurroundPanDragging();
// Number pad key k on the focused row's control; 1 when taken.
int     BusTrack_SurroundPanKey(tTRACKVIEW* view, int k);
// The rows whose shown position changed (every row with a control when forced) repaint their
// control; the number repainted.
int     BusTrack_UpdateAllSurroundPans(tTRACKVIEW* view, int force);
