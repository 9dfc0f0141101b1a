// The surround pan control: its drawing, the mapping between its field and positions, its keys and
// its gesture; and the control on the audio track headers.
#include "tracks/surround_pan.h"

#include <math.h>
#include <stdio.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

#include "audio/mix/audio_pan.h"
#include "editing/event_menu.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/bus_routing.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/track.h"
#include "mixer/surround_panner.h"
#include "model/surround_envelopes.h"
#include "nkengine.h"
#include "nklist.h"
#include "nkpan.h"
#include "timeline/displaylist.h"
#include "resources/editing_res.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "tracks/keyframe_rows.h"

namespace {

// The least side of a control worth drawing.
const int kLeastSide = 15;
// Past the number, name and state boxes of a track header.
const int kTrackColumnLeft = 138;

// Zero or negative width or height counts as empty. The RECT{} that the layout functions return
// for "no control" is caught here.
bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

bool IsFilm(int32_t panType)
{
    return panType == PANTYPE_FILM;
}

// ---- Track headers ----

tSURROUNDGESTURE s_TrackGesture;
// The track being dragged, set on the press and cleared when the drag ends or is cancelled.
// TrackList_SyncSurroundPan compares against it to tell the grabbed track from the rest.
tTRACK* s_TrackGestureTrack;

// The other selected audio tracks a grabbed surround pan moves: each by the grabbed one's move
// from its own start, in the same undo step.
struct tGANGEDPAN {
    // An id and not a pointer: GangedSet looks the track up again on each move, so one that has
    // left the project during the drag is skipped.
    uint32_t trackId;
    double   x, y;
};
// Filled by BeginPanGang on the press and emptied by EndPanGang. It stays empty when the grabbed
// track is not itself selected.
std::vector<tGANGEDPAN> s_PanGang;

CParamSet* ParamsOf(tTRACK* track)
{
    return track ? static_cast<CParamSet*>(track->pParamSet) : nullptr;
}

bool ShowsAutomation(const tTRACK* track)
{
    return (track->dwFlags & TRKF_AUTOMATIONUI) != 0;
}

// Whether the control takes input. Only a track that shows its automation controls and is in the
// read state refuses; with the controls hidden the state is not looked at. A track without a
// parameter set is never enabled.
bool TrackEnabled(tTRACK* track)
{
    CParamSet* set = ParamsOf(track);
    return set && !(ShowsAutomation(track) && ParamSet_GetAutomationState(set) == AUTOSTATE_READ);
}

void PositionTip(tTRACKVIEW* view, const RECT& rect, int x, double px, double py)
{
    wchar_t tip[64];
    // Whole percents, rounded to nearest: (-0.5, 0.25) reads "50 % L, 25 % F". The letters come
    // from the sign of the unrounded value.
    const int lr = (int)floor(fabs(px) * 100.0 + 0.5), fb = (int)floor(fabs(py) * 100.0 + 0.5);
    swprintf(tip, 64, L"%d %% %lc, %d %% %lc", lr, px < 0 ? L'L' : L'R', fb, py < 0 ? L'B' : L'F');
    // Tested after rounding, so a position within half a percent of the middle on both axes also
    // reads as the centre.
    if (lr == 0 && fb == 0)
        swprintf(tip, 64, L"Center");
    TrackView_ShowTipAt(view, x, rect.bottom + 4, tip, nullptr);
}

} // namespace

// ---- The control ----

// The kernel's pan field draws and maps the control.
static_assert(PANSPK_FRONTLEFT == NKPAN_SPK_FRONTLEFT && PANSPK_FRONTRIGHT == NKPAN_SPK_FRONTRIGHT &&
              PANSPK_CENTRE == NKPAN_SPK_CENTRE && PANSPK_LFE == NKPAN_SPK_LFE &&
              PANSPK_REARLEFT == NKPAN_SPK_REARLEFT && PANSPK_REARRIGHT == NKPAN_SPK_REARRIGHT);

void SurroundPan_Draw(HDC dc, const RECT& rect, double x, double y, uint32_t speakers, bool enabled, bool automation,
                      bool film)
{
    // The LFE channel has no place in the field, and SurroundPan_SpeakerAt leaves it out in the
    // same way, so drawing and hit test agree. The flags are bits: enabled 1, automation 2, film
    // 4, so an enabled film pan without automation passes 5.
    NkPan_Draw(dc, &rect, x, y, speakers, PANSPK_ALL & ~PANSPK_LFE,
               (enabled ? 1u : 0u) | (automation ? 2u : 0u) | (film ? 4u : 0u));
}

void SurroundPan_DrawLfe(HDC dc, const RECT& rect)
{
    if (Empty(rect))
        return;
    // DrawTextW takes a writable rectangle, hence the copy.
    RECT r = rect;
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF colour = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, L"LFE", 3, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    // The device context belongs to the caller, so its text colour and background mode are put
    // back.
    SetTextColor(dc, colour);
    SetBkMode(dc, mode);
}

POINT SurroundPan_PointOfPos(const RECT& rect, double x, double y)
{
    POINT p = {};
    NkPan_PointOfPos(&rect, x, y, &p);
    return p;
}

void SurroundPan_PosAtPoint(const RECT& rect, int px, int py, bool film, double* x, double* y)
{
    NkPan_PosAtPoint(&rect, px, py, film ? TRUE : FALSE, x, y);
}

// The speaker's bit, ready to be toggled in a speaker mask. The mouse handler takes 0 as no
// speaker hit.
uint32_t SurroundPan_SpeakerAt(const RECT& rect, int px, int py)
{
    return NkPan_SpeakerAt(&rect, px, py, PANSPK_ALL & ~PANSPK_LFE);
}

// Takes a digit 1-9 or a key code of the SURROUNDKEY range. 7 gives (-1, 1), front left; 5 gives
// (0, 0); 3 gives (1, -1), rear right. For anything else it returns false and leaves x and y
// unset.
bool SurroundPan_KeyPos(int k, double* x, double* y)
{
    // Maps SURROUNDKEY_FIRST to 1, the next code to 2 and so on.
    if (k >= SURROUNDKEY_FIRST && k <= SURROUNDKEY_LAST)
        k -= SURROUNDKEY_FIRST - 1;
    if (k < 1 || k > 9)
        return false;
    // The pad as seen from above: 7 8 9 the front row, 4 5 6 the sides and centre, 1 2 3 the rear.
    *x = (k - 1) % 3 - 1.0;
    *y = (k - 1) / 3 - 1.0;
    return true;
}

// Returns the pad digit 1-9, or 0 for other keys, numeric pad 0 included; SurroundPan_KeyPos
// rejects that 0.
int SurroundPan_KeyOfVirtualKey(WPARAM vk)
{
    return vk >= VK_NUMPAD1 && vk <= VK_NUMPAD9 ? (int)(vk - VK_NUMPAD1) + 1 : 0;
}

int SurroundPan_ColumnWidth(int left, int right)
{
    // At most 75 pixels less a margin of 2: a space of 157 gives 73. A negative space, as in a
    // very narrow header, gives 0 and so no control.
    return std::max(0, std::min(75, right - left) - 2);
}

// A square centred across the column and one pixel below the top. With columnRight 300,
// columnWidth 73, top 0 and bottom 40, the side is 38, made 39, and the result is (244, 1)-(283,
// 40).
RECT SurroundPan_ControlRect(int columnRight, int columnWidth, int top, int bottom)
{
    int side = std::min(bottom - top - 2, columnWidth);
    if (side < kLeastSide)
        return RECT{};
    // An odd side has a true middle pixel for the centre position. Rounding up can pass the
    // column's width, so 38 in a column of 38 becomes 39 and then 37.
    side |= 1;
    if (side > columnWidth)
        side -= 2;
    const int left = columnRight - columnWidth + (columnWidth - side) / 2;
    return RECT{left, top + 1, left + side, top + 1 + side};
}

// ---- The gesture ----

namespace {

// Finds a ganged track's parameter set; null when the track is gone or has none. When asked for,
// *out is written in either case, so it never keeps an older track.
CParamSet* GangedSet(tTRACKVIEW* view, const tGANGEDPAN& g, tTRACK** out = nullptr)
{
    tTRACK* t = view && view->project ? Project_FindTrackById(view->project, g.trackId) : nullptr;
    if (out)
        *out = t;
    return t ? static_cast<CParamSet*>(t->pParamSet) : nullptr;
}

// Both axes are touched and released together, since one drag writes both. The automated flag
// picks which parameter of each pair is meant and must be the same for touch and release.
void TouchPan(CParamSet* set, int automated, int on)
{
    set->SetTouchNow(ParamType_Pair(automated, PARAM_PAN), 0, TOUCH_MOUSE, on, 0);
    set->SetTouchNow(ParamType_Pair(automated, PARAM_SURROUNDY), 0, TOUCH_MOUSE, on, 0);
}

// The selected tracks that follow a grabbed track's pan: audio, selected, with a control that
// takes drags, showing the same kind of values.
void BeginPanGang(tTRACKVIEW* view, tTRACK* grabbed)
{
    s_PanGang.clear();
    // Grabbing an unselected track leaves the list null, so that track moves alone even if others
    // are selected.
    tNKLIST* tracks = view && view->project && (grabbed->dwFlags & TRKF_SELECTED) ? Project_GetTracks(view->project)
                                                                                  : nullptr;
    // The gang is later written with the grabbed track's automated flag, so a track showing the
    // other kind of value has to stay out.
    const int a = ShowsAutomation(grabbed) ? 1 : 0;
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        CParamSet* set = t == grabbed ? nullptr : ParamsOf(t);
        if (!set || t->nType != TRACKTYPE_AUDIO || !(t->dwFlags & TRKF_SELECTED) || !TrackList_HasSurroundPan(view, t)
            || !TrackEnabled(t) || (ShowsAutomation(t) ? 1 : 0) != a)
            continue;
        // The start position is read before any move is applied; MovePanGang and a cancel both
        // work from it.
        s_PanGang.push_back({t->dwId, set->GetValue(ParamType_Pair(a, PARAM_PAN), 0),
                             set->GetValue(ParamType_Pair(a, PARAM_SURROUNDY), 0)});
        // Before-images in the grabbed track's step, so that one undo takes them all back.
        set->RecordParamUndo(ParamType_Pair(a, PARAM_PAN), 0);
        set->RecordParamUndo(ParamType_Pair(a, PARAM_SURROUNDY), 0);
        TouchPan(set, a, 1);
    }
}

// Call it after the grabbed track has been written, as the move is read back from that track's own
// parameters. The gang thus follows what was really set, not the raw pointer.
void MovePanGang(tTRACKVIEW* view, const tSURROUNDGESTURE& g)
{
    if (s_PanGang.empty() || !g.set)
        return;
    // The whole move since the press, not the step since the last message. A member starting at
    // 0.8 stops at 1.0 for a move of 0.5, yet returns to 0.9 when the move shrinks to 0.1, so the
    // tracks keep their spacing.
    const double dx = g.set->GetValue(ParamType_Pair(g.automated, PARAM_PAN), 0) - g.beforeX;
    const double dy = g.set->GetValue(ParamType_Pair(g.automated, PARAM_SURROUNDY), 0) - g.beforeY;
    for (const tGANGEDPAN& m : s_PanGang) {
        tTRACK* t = nullptr;
        if (CParamSet* set = GangedSet(view, m, &t)) {
            // First the square field, then the circle for film. The pan model is each member's
            // own, so film and other tracks can share a gang.
            double x = std::clamp(m.x + dx, -1.0, 1.0), y = std::clamp(m.y + dy, -1.0, 1.0);
            if (IsFilm(t->block.audio.nPanType))
                SurroundPan_ClampToCircle(&x, &y);
            SurroundPan_WritePosition(set, g.automated, (float)x, (float)y);
        }
    }
}

// Runs before SurroundGesture_End, while the grabbed track's gesture, whose undo step the gang
// shares, is still open.
void EndPanGang(tTRACKVIEW* view, int automated, int cancel)
{
    for (const tGANGEDPAN& m : s_PanGang)
        if (CParamSet* set = GangedSet(view, m)) {
            // The start positions are written back while the parameters still count as touched;
            // the release comes after.
            if (cancel)
                SurroundPan_WritePosition(set, automated, (float)m.x, (float)m.y);
            TouchPan(set, automated, 0);
        }
    s_PanGang.clear();
}

} // namespace

void SurroundGesture_Begin(tSURROUNDGESTURE* g, CParamSet* set, int automated, const RECT& rect, bool film, int px,
                           int py)
{
    *g = tSURROUNDGESTURE{};
    // The gesture then stays inactive, and SurroundGesture_Move and SurroundGesture_End do nothing
    // with it.
    if (!set)
        return;
    const int a = automated ? 1 : 0;
    g->set = set;
    g->automated = a;
    g->rect = rect;
    g->film = film;
    g->active = true;
    // Kept for two uses: a cancel writes them back, and the gang measures its move from them.
    g->beforeX = set->GetValue(ParamType_Pair(a, PARAM_PAN), 0);
    g->beforeY = set->GetValue(ParamType_Pair(a, PARAM_SURROUNDY), 0);
    // Paired with the EndGesture in SurroundGesture_End; an active gesture must reach that call,
    // by release or by cancel.
    set->BeginGesture();
    set->SetTouchNow(ParamType_Pair(a, PARAM_PAN), 0, TOUCH_MOUSE, 1, 0);
    set->SetTouchNow(ParamType_Pair(a, PARAM_SURROUNDY), 0, TOUCH_MOUSE, 1, 0);
    // Grabbed on the puck it keeps its place under the pointer; elsewhere it comes to the point.
    const POINT puck = SurroundPan_PointOfPos(rect, g->beforeX, g->beforeY);
    // How far from the puck's middle still counts as on it: a tenth of the width plus one, at
    // least 3. A control 73 wide gives 8, one 15 wide gives 3.
    const int reach = std::max(3, (int)(rect.right - rect.left) / 10 + 1);
    if (abs(px - puck.x) <= reach && abs(py - puck.y) <= reach) {
        // Added to the pointer on each move. With the puck at 40 and the press at 37 the offset is
        // 3, so a pointer at 50 means 53 and the puck does not jump.
        g->grabX = puck.x - px;
        g->grabY = puck.y - py;
        return;
    }
    // A press off the puck writes a position at once, with a zero offset, so even a click without
    // a drag changes the pan.
    SurroundGesture_Move(g, px, py);
}

void SurroundGesture_Move(tSURROUNDGESTURE* g, int px, int py)
{
    if (!g->active)
        return;
    double x, y;
    SurroundPan_PosAtPoint(g->rect, px + (int)g->grabX, py + (int)g->grabY, g->film, &x, &y);
    // Once set it stays set: a drag that returns to its start still counts as having written.
    if (SurroundPan_WritePosition(g->set, g->automated, (float)x, (float)y))
        g->wrote = true;
}

// Ends by keeping or cancelling. Only a cancel asked for by the caller writes the start position
// back; a press that wrote nothing is turned into a cancel without a write, as there is nothing to
// restore.
void SurroundGesture_End(tSURROUNDGESTURE* g, int cancel)
{
    if (!g->active)
        return;
    // The gesture is zeroed before EndGesture is called, so the set has to be held apart from it.
    CParamSet* set = g->set;
    const int32_t tx = ParamType_Pair(g->automated, PARAM_PAN), ty = ParamType_Pair(g->automated, PARAM_SURROUNDY);
    // A press that moved nothing (and wrote no automation pass) leaves no undo step.
    if (!cancel && !g->wrote && ParamSet_GetParamMode(set, tx, 0) != PARAMMODE_WRITING
        && ParamSet_GetParamMode(set, ty, 0) != PARAMMODE_WRITING)
        cancel = 1;
    else if (cancel)
        SurroundPan_WritePosition(set, g->automated, (float)g->beforeX, (float)g->beforeY);
    set->SetTouchNow(tx, 0, TOUCH_MOUSE, 0, 0);
    set->SetTouchNow(ty, 0, TOUCH_MOUSE, 0, 0);
    *g = tSURROUNDGESTURE{};
    set->EndGesture(cancel);
}

// A complete gesture in one call, for the keys and the double-click: both axes are touched,
// written and released between BeginGesture and EndGesture, which makes one step of it. The film
// circle is left to the caller, as in TrackList_SurroundPanKey.
void SurroundPan_SetPosition(CParamSet* set, int automated, double x, double y)
{
    if (!set)
        return;
    const int a = automated ? 1 : 0;
    set->BeginGesture();
    set->SetTouchNow(ParamType_Pair(a, PARAM_PAN), 0, TOUCH_MOUSE, 1, 0);
    set->SetTouchNow(ParamType_Pair(a, PARAM_SURROUNDY), 0, TOUCH_MOUSE, 1, 0);
    SurroundPan_WritePosition(set, a, (float)x, (float)y);
    set->SetTouchNow(ParamType_Pair(a, PARAM_PAN), 0, TOUCH_MOUSE, 0, 0);
    set->SetTouchNow(ParamType_Pair(a, PARAM_SURROUNDY), 0, TOUCH_MOUSE, 0, 0);
    set->EndGesture(0);
}

// ---- Audio track headers ----

bool TrackList_ReservesSurroundColumn(tTRACKVIEW* view, const tTRACK* track)
{
    // Depends on the project's master mode and the track's type, not on its routing. Audio tracks
    // of a 5.1 project keep the space even when no control is shown in it, so their headers line
    // up.
    return view && view->project && track && track->nType == TRACKTYPE_AUDIO
           && BusModel_GetMasterMode(view->project) == NKMIXER_51;
}

bool TrackList_IsLfeOnly(const tTRACK* track)
{
    // An exact match: a mask holding the LFE channel along with other speakers is still a surround
    // pan.
    return track && track->nType == TRACKTYPE_AUDIO && track->block.audio.nSpeakerMask == (int32_t)PANSPK_LFE;
}

// Whether there is a position to drag. TrackList_SurroundPanRect is wider: it also gives a
// rectangle to an LFE-only track, where the label goes.
bool TrackList_HasSurroundPan(tTRACKVIEW* view, const tTRACK* track)
{
    return TrackList_ReservesSurroundColumn(view, track) && track->block.audio.nOutputBus == 0
           && !TrackList_IsLfeOnly(track);
}

RECT TrackList_SurroundColumn(tTRACKVIEW* view, const tTRACK* track, const RECT& header)
{
    // An empty rectangle at the header's right edge, so its left side can still serve as the limit
    // for what stands before it.
    if (!TrackList_ReservesSurroundColumn(view, track))
        return RECT{header.right, header.top, header.right, header.top};
    // A header from 0 to 300 gives right 295 and width 73, so the column runs from 222 to 295.
    // Where the boxes leave no room the width is 0.
    const int right = std::max<int>(header.right - 5, header.left + 4);
    const int width = SurroundPan_ColumnWidth(header.left + kTrackColumnLeft, right);
    return RECT{right - width, header.top, right, header.bottom};
}

RECT TrackList_SurroundPanRect(tTRACKVIEW* view, const tTRACK* track, const RECT& header)
{
    if (!TrackList_ReservesSurroundColumn(view, track) || track->block.audio.nOutputBus != 0)
        return RECT{};
    const RECT column = TrackList_SurroundColumn(view, track, header);
    // The control stays above the track's keyframe lanes.
    int bottom = header.bottom;
    // The lanes count only when they begin inside this header; otherwise the full height is used.
    const RECT lanes = KeyframeRows_GetRect(view, const_cast<tTRACK*>(track));
    if (!Empty(lanes) && lanes.top > header.top && lanes.top < bottom)
        bottom = lanes.top;
    return SurroundPan_ControlRect(column.right, column.right - column.left, header.top, bottom);
}

// The position to show, within the field and, for film, within the circle. During a drag the
// grabbed track is read at the transport position, at other times at the cursor or play position.
void TrackList_SyncSurroundPan(tTRACKVIEW* view, tTRACK* track, double* x, double* y)
{
    tSURROUNDPANSTATE s;
    const bool dragging = s_TrackGesture.active && s_TrackGestureTrack == track;
    Track_GetSurroundPanState(track, &s, dragging ? ParamSet_TransportPosition() : TrackView_GetCursorOrPlayPosition(view));
    if (dragging) {
        // The position being written, not an envelope's older value.
        CParamSet* set = ParamsOf(track);
        s.x = set->GetValue(ParamType_Pair(s_TrackGesture.automated, PARAM_PAN), 0);
        s.y = set->GetValue(ParamType_Pair(s_TrackGesture.automated, PARAM_SURROUNDY), 0);
    }
    double vx = std::clamp((double)s.x, -1.0, 1.0), vy = std::clamp((double)s.y, -1.0, 1.0);
    if (IsFilm(track->block.audio.nPanType))
        SurroundPan_ClampToCircle(&vx, &vy);
    *x = vx;
    *y = vy;
}

void TrackList_DrawSurroundPan(tTRACKVIEW* view, tTRACK* track, HDC dc, const RECT& header)
{
    if (!TrackList_ReservesSurroundColumn(view, track) || track->block.audio.nOutputBus != 0)
        return;
    const RECT r = TrackList_SurroundPanRect(view, track, header);
    // An LFE-only track has no position, so the label replaces the field in the same rectangle.
    if (TrackList_IsLfeOnly(track)) {
        SurroundPan_DrawLfe(dc, r);
        return;
    }
    double x, y;
    TrackList_SyncSurroundPan(view, track, &x, &y);
    SurroundPan_Draw(dc, r, x, y, (uint32_t)track->block.audio.nSpeakerMask, TrackEnabled(track),
                     ShowsAutomation(track), IsFilm(track->block.audio.nPanType));
}

bool TrackList_SurroundPanDragging()
{
    return s_TrackGesture.active;
}

// Returns 1 when the message is used up and 0 when the header may go on with it. While a drag
// runs, the messages belong to the grabbed track, whatever track and header are passed in.
LRESULT TrackList_SurroundPanMouse(tTRACKVIEW* view, tTRACK* track, const RECT& header, UINT msg, WPARAM keys, int x,
                                   int y)
{
    tSURROUNDGESTURE& g = s_TrackGesture;
    if (g.active) {
        switch (msg) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP: {
            // The release moves too, so the final position is where the button came up, even
            // without a move message just before. The gang follows second, since it reads the
            // grabbed track's new value.
            SurroundGesture_Move(&g, x, y);
            MovePanGang(view, g);
            // A copy, because SurroundGesture_End zeroes the gesture and the rectangle is needed
            // for the repaint below.
            const RECT rect = g.rect;
            if (s_TrackGestureTrack) {
                double px, py;
                TrackList_SyncSurroundPan(view, s_TrackGestureTrack, &px, &py);
                PositionTip(view, rect, x, px, py);
            }
            if (msg == WM_LBUTTONUP) {
                EndPanGang(view, g.automated, 0);
                SurroundGesture_End(&g, 0);
                s_TrackGestureTrack = nullptr;
                // Capture is let go only if this window holds it, and only after the gesture has
                // ended: ReleaseCapture sends WM_CAPTURECHANGED, which then finds no drag active.
                if (view->hwnd && GetCapture() == view->hwnd)
                    ReleaseCapture();
                TrackView_HideTrackingTip(view);
            }
            if (view->hwnd)
                InvalidateRect(view->hwnd, &rect, FALSE);
            return 1;
        }
        case WM_CANCELMODE: {
            const RECT rect = g.rect;
            // The gang goes back first, then the grabbed track.
            EndPanGang(view, g.automated, 1);
            SurroundGesture_End(&g, 1);
            s_TrackGestureTrack = nullptr;
            if (view->hwnd && GetCapture() == view->hwnd)
                ReleaseCapture();
            TrackView_HideTrackingTip(view);
            // Ganged tracks may have gone back as well, so the whole track list is repainted and
            // not just one control.
            TrackView_InvalidateParts(view, TVPART_TRACKLIST);
            (void)rect;
            return 1;
        }
        // Other messages are swallowed during a drag, so a second button or a key message passed
        // here starts nothing else.
        default:
            return 1;
        }
    }
    if (!TrackList_HasSurroundPan(view, track))
        return 0;
    const RECT rect = TrackList_SurroundPanRect(view, track, header);
    if (Empty(rect) || x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom)
        return 0;
    // Over the control a plain move is left to the header; messages other than a left press or
    // double-click are used up without effect.
    if (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK)
        return msg == WM_MOUSEMOVE ? 0 : 1;
    // The focus moves before the enabled check, so clicking a control that reads its automation
    // still selects its track as the focus.
    if (view->mainExt)
        view->mainExt->focusTrack = track->nListIndex;
    view->busRows.hasFocus = 0;
    if (!TrackEnabled(track))
        return 1;   // it reads its automation
    // Without Ctrl, or with Ctrl away from any speaker, this is 0 and the click goes on as an
    // ordinary double-click or drag.
    if (const uint32_t speaker = (keys & MK_CONTROL) ? SurroundPan_SpeakerAt(rect, x, y) : 0) {
        // Ctrl+click on a speaker: the track stops (or starts) feeding it.
        Track_SetSpeakerMutes(track, track->block.audio.nSpeakerMask ^ (int32_t)speaker);
    } else if (msg == WM_LBUTTONDBLCLK) {
        // A double-click brings it back to the centre.
        SurroundPan_SetPosition(ParamsOf(track), ShowsAutomation(track), 0.0, 0.0);
    } else {
        // Set along with the gesture, so that TrackList_SyncSurroundPan shows the values being
        // written for this track from the first repaint.
        s_TrackGestureTrack = track;
        SurroundGesture_Begin(&g, ParamsOf(track), ShowsAutomation(track), rect, IsFilm(track->block.audio.nPanType),
                              x, y);
        // A selected track's drag moves every other selected track's pan by as much.
        if (g.active)
            BeginPanGang(view, track);
        // A press off the puck has already moved the grabbed track, so the gang takes that first
        // jump at once.
        MovePanGang(view, g);
        // Capture keeps the moves and the release coming when the pointer leaves the window.
        if (view->hwnd)
            SetCapture(view->hwnd);
    }
    TrackView_InvalidateParts(view, TVPART_TRACKLIST);
    return 1;
}

// Returns 0 when the key is not a position or the track has no control, so the key can serve
// elsewhere. A control that reads its automation uses the key up but does not move.
int TrackList_SurroundPanKey(tTRACKVIEW* view, tTRACK* track, int k)
{
    double x, y;
    if (!SurroundPan_KeyPos(k, &x, &y) || !TrackList_HasSurroundPan(view, track))
        return 0;
    if (!TrackEnabled(track))
        return 1;
    // The corner keys ask for points such as (-1, 1), which lie outside the film circle.
    if (IsFilm(track->block.audio.nPanType))
        SurroundPan_ClampToCircle(&x, &y);
    SurroundPan_SetPosition(ParamsOf(track), ShowsAutomation(track), x, y);
    TrackView_InvalidateParts(view, TVPART_TRACKLIST);
    return 1;
}

// Repaints the controls alone, not the headers around them, and returns how many. LFE-only tracks
// are passed over, as their label does not change with the position.
int TrackList_SyncAllSurroundPans(tTRACKVIEW* view)
{
    tNKLIST* tracks = view && view->hwnd && view->project ? Project_GetTracks(view->project) : nullptr;
    if (!tracks)
        return 0;
    // The rows read below come from this layout, so it has to be current first.
    TrackView_UpdateTrackLayout(view);
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    int count = 0;
    for (int i = 0; i < tracks->nCount; ++i) {
        tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[i];
        const tTRACKROW* row = TrackView_GetTrackRow(view, i);
        // Rows without height have nothing to repaint.
        if (!row || row->fullBottom <= row->top || !TrackList_HasSurroundPan(view, track))
            continue;
        const RECT header = {list.left, row->top, list.right, row->fullBottom};
        const RECT r = TrackList_SurroundPanRect(view, track, header);
        if (Empty(r))
            continue;
        InvalidateRect(view->hwnd, &r, FALSE);
        ++count;
    }
    return count;
}

int TrackList_RunSurroundPanMenu(tTRACKVIEW* view, tTRACK* track, int x, int y)
{
    if (!TrackList_ReservesSurroundColumn(view, track) || track->block.audio.nOutputBus != 0)
        return 0;
    const bool lfe = TrackList_IsLfeOnly(track);
    // A string that fails to load gives an empty item text. One buffer serves all the items,
    // because AppendMenuW copies the text.
    auto text = [](UINT id, wchar_t* buffer) {
        if (WindowHook_LoadString(id, buffer, 64) <= 0)
            buffer[0] = 0;
        return buffer;
    };
    wchar_t t[64];
    HMENU models = CreatePopupMenu();
    for (int k = 0; k <= SURROUNDCMD_MODEL_LAST - SURROUNDCMD_MODEL_FIRST; ++k)
        AppendMenuW(models, MF_STRING, (UINT_PTR)(SURROUNDCMD_MODEL_FIRST + k), text(IDS_SP_MODEL_FIRST + k, t));
    // The clamp keeps the mark inside the six models: a stored type of 9 would mark the last one.
    CheckMenuRadioItem(models, SURROUNDCMD_MODEL_FIRST, SURROUNDCMD_MODEL_LAST,
                       SURROUNDCMD_MODEL_FIRST + std::clamp(track->block.audio.nPanType, 0, 5), MF_BYCOMMAND);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING | (lfe ? MF_GRAYED : 0), SURROUNDCMD_PANNER, text(IDS_SP_PANNER, t));
    if (!lfe)
        SetMenuDefaultItem(menu, SURROUNDCMD_PANNER, FALSE);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, SURROUNDCMD_SURROUND, text(IDS_SP_SURROUND, t));
    AppendMenuW(menu, MF_STRING, SURROUNDCMD_LFEONLY, text(IDS_SP_LFEONLY, t));
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // Once attached, the submenu belongs to the menu, and the DestroyMenu below frees both.
    AppendMenuW(menu, MF_POPUP | (lfe ? MF_GRAYED : 0), reinterpret_cast<UINT_PTR>(models), text(IDS_SP_PANTYPE, t));
    CheckMenuRadioItem(menu, SURROUNDCMD_SURROUND, SURROUNDCMD_LFEONLY, lfe ? SURROUNDCMD_LFEONLY : SURROUNDCMD_SURROUND,
                       MF_BYCOMMAND);
    POINT pt = {x, y};
    if (view->hwnd)
        ClientToScreen(view->hwnd, &pt);
    const UINT how = TPM_RETURNCMD | TPM_RIGHTBUTTON;
    // With TPM_RETURNCMD the chosen command comes back as the result and no WM_COMMAND is sent; 0
    // means the menu was dismissed. The hook, when set, answers in place of the real menu.
    const UINT command = g_TrackViewTrackPopup ? g_TrackViewTrackPopup(menu, how, pt.x, pt.y, view->hwnd)
                                               : (UINT)TrackPopupMenu(menu, how, pt.x, pt.y, 0, view->hwnd, nullptr);
    DestroyMenu(menu);
    TrackList_SurroundPanCommand(view, track, (int)command);
    return (int)command;
}

// Returns 1 for a command it knows, even if the track already had that setting, and 0 for other
// commands or tracks that are not audio.
int TrackList_SurroundPanCommand(tTRACKVIEW* view, tTRACK* track, int command)
{
    if (!track || track->nType != TRACKTYPE_AUDIO)
        return 0;
    int changed = 0;
    if (command == SURROUNDCMD_PANNER)
        return TrackList_OpenSurroundPanner(view, track), 1;
    // Going back to surround takes the speaker mask from the preferences, not the one the track
    // had before it became LFE-only.
    if (command == SURROUNDCMD_SURROUND || command == SURROUNDCMD_LFEONLY)
        changed = Track_SetSpeakerMask(track, command == SURROUNDCMD_LFEONLY ? (int32_t)PANSPK_LFE
                                                                              : g_Prefs.defaultSpeakerMask);
    else if (command >= SURROUNDCMD_MODEL_FIRST && command <= SURROUNDCMD_MODEL_LAST)
        changed = Track_SetPanModel(track, command - SURROUNDCMD_MODEL_FIRST);
    else
        return 0;
    // Choosing the current setting again neither marks the project changed nor repaints.
    if (changed) {
        TrackView_MarkChanged(view);
        TrackView_InvalidateParts(view, TVPART_TRACKLIST);
    }
    return 1;
}

// The rectangle of the track's control goes along, in the client area of the source window.
// Without a window, a row or a control it stays empty and null is passed instead; the panner is
// opened all the same.
NKRESULT TrackList_OpenSurroundPanner(tTRACKVIEW* view, tTRACK* track)
{
    if (!track || track->nType != TRACKTYPE_AUDIO)
        return NK_E_INVALIDARG;
    RECT from = {};
    HWND source = view ? view->hwnd : nullptr;
    if (view && view->hwnd && view->panes[TVP_TRACKLIST])
        if (const tTRACKROW* row = TrackView_GetTrackRow(view, track->nListIndex)) {
            const RECT& list = view->panes[TVP_TRACKLIST]->rect;
            from = TrackList_SurroundPanRect(view, track, RECT{list.left, row->top, list.right, row->fullBottom});
        }
    return SurroundPanner_OpenTrack(track, source, from.right > from.left ? &from : nullptr, ShowsAutomation(track));
}
