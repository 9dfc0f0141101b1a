// The surround pan control on the bus headers: the column every audio row reserves in 5.1, the
// control of a strip that feeds the master, its mouse and keys, and following the rows' automation.
#include "tracks/surround_pan.h"

#include <algorithm>
#include <vector>

#include "audio/mix/audio_pan.h"
#include "model/bus_routing.h"
#include "model/bus_track_row.h"
#include "model/param_set.h"
#include "model/strip_data.h"
#include "mixer/surround_panner.h"
#include "model/surround_envelopes.h"
#include "nkengine.h"
#include "timeline/trackview.h"
#include "tracks/bus_rows.h"

namespace {

// What each row's control showed at its last paint.
struct tSHOWNPAN {
    // Empty when the last paint drew no positioned control, as for a strip that feeds only the LFE
    // channel; the automation update skips such rows.
    RECT   rect;
    double x, y;
    bool   enabled;
};
// Indexed by row. Painting grows it and nothing here shrinks it, so it can hold more or fewer
// entries than there are rows; check both bounds before indexing.
std::vector<tSHOWNPAN> s_Shown;

// One drag at a time for all rows. While it is active, s_GestureRow names its row; EndDrag sets
// that back to -1.
tSURROUNDGESTURE s_Gesture;
int s_GestureRow = -1;

bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

bool Is51(tTRACKVIEW* view)
{
    return view && view->project && BusModel_GetMasterMode(view->project) == NKMIXER_51;
}

// Null without a project and for a video bus row, so callers treat null as "no audio strip here".
// The view itself must not be null.
tMIXERSTRIP* StripOf(tTRACKVIEW* view, int row)
{
    if (!view->project || BusTrack_GetVideoBus(view->project, row, nullptr, 1))
        return nullptr;
    return BusTrack_GetStripForRow(view->project, row, 1);
}

CBusTrackRow* RowOf(tTRACKVIEW* view, int row)
{
    tMIXERSTRIP* s = StripOf(view, row);
    return s ? BusTrackRow_Get(s) : nullptr;
}

// A row that shows its automation in the Read state is display only. Any other automation state,
// or a row not showing automation, leaves the control editable.
bool Enabled(CBusTrackRow* o)
{
    return o && !(o->m_bShowAutomation && ParamSet_GetAutomationState(o->GetParamSet()) == AUTOSTATE_READ);
}

bool Film(tMIXERSTRIP* strip)
{
    const tMIXERHOOKS& h = MixerStrip_GetHooks();
    return strip && h.pfnGetPanType && h.pfnGetPanType(strip) == PANTYPE_FILM;
}

// The position the row's control shows: its pan at the transport position, or what a drag writes.
void Position(tTRACKVIEW* view, int row, double* x, double* y)
{
    CBusTrackRow* o = RowOf(view, row);
    *x = *y = 0.0;
    if (!o)
        return;
    CParamSet* set = o->GetParamSet();
    const int a = o->m_bShowAutomation ? 1 : 0;
    // During a drag the values come straight from the parameters the gesture writes, not from the
    // state at the transport position, so the drawn point follows the mouse.
    if (s_Gesture.active && s_GestureRow == row) {
        *x = set->GetValue(ParamType_Pair(a, PARAM_PAN), 0);
        *y = set->GetValue(ParamType_Pair(a, PARAM_SURROUNDY), 0);
    } else {
        tSURROUNDPANSTATE s;
        SurroundPan_GetState(set, a, ParamSet_TransportPosition(), &s);
        *x = s.x;
        *y = s.y;
    }
    *x = std::clamp(*x, -1.0, 1.0);
    *y = std::clamp(*y, -1.0, 1.0);
    // The film pan type limits the position to a circle, so a corner such as (1, 1), which passes
    // the clamp above, still has to be pulled in.
    if (Film(StripOf(view, row)))
        SurroundPan_ClampToCircle(x, y);
}

tSHOWNPAN* ShownOf(int row)
{
    return row >= 0 && (size_t)row < s_Shown.size() ? &s_Shown[(size_t)row] : nullptr;
}

void EndDrag(tTRACKVIEW* view, int cancel)
{
    // Copied before the gesture ends, so the repaint below doesn't depend on what ending it leaves
    // in the record.
    const RECT rect = s_Gesture.rect;
    SurroundGesture_End(&s_Gesture, cancel);
    s_GestureRow = -1;
    // Capture is released only if this window still holds it; after a cancel, another window may
    // have it.
    if (view->hwnd && GetCapture() == view->hwnd)
        ReleaseCapture();
    TrackView_HideTrackingTip(view);
    if (view->hwnd)
        InvalidateRect(view->hwnd, &rect, FALSE);
}

} // namespace

// Accepts a null view, since the 5.1 test comes first and fails for it.
bool BusTrack_HasSurroundPanControl(tTRACKVIEW* view, int row)
{
    const tMIXERSTRIP* s = Is51(view) ? StripOf(view, row) : nullptr;
    return s && BusModel_HasSurroundPan(view->project, s->nKind, s->nIndex) && RowOf(view, row);
}

// Returns the width to reserve at the right of the row's header, 0 for none. The control's
// rectangle stays empty for an audio row without surround pan, though the width is still returned
// so that the rows line up.
int BusTrack_LayoutSurroundPan(tTRACKVIEW* view, int row, int l, int R, int t, int bottom, RECT* control)
{
    *control = RECT{};
    if (!Is51(view) || !StripOf(view, row))
        return 0;
    // One column for every row, as wide as the tallest surround-panned row needs.
    int tallest = 0;
    const int n = BusTrack_ShownRowCount(view);
    for (int r = 0; r < n; ++r)
        if (BusTrack_HasSurroundPanControl(view, r))
            tallest = std::max(tallest, BusTrack_GetRowHeight(view, r));
    // Limited by the tallest panned row, 75 pixels and the room available, less 2. A tallest row
    // of 60 with 200 pixels of room gives 58, one of 120 gives 73, and no panned row gives 0.
    const int u = std::max(0, std::min({tallest, 75, R - l}) - 2);
    if (u <= 0)
        return 0;
    if (BusTrack_HasSurroundPanControl(view, row))
        *control = SurroundPan_ControlRect(R, u, t, bottom);
    return u;
}

void BusTrack_DrawSurroundPan(tTRACKVIEW* view, HDC dc, int row, const RECT& control)
{
    if (row < 0)
        return;
    if ((size_t)row >= s_Shown.size())
        s_Shown.resize((size_t)row + 1, tSHOWNPAN{});
    tSHOWNPAN& shown = s_Shown[(size_t)row];
    // Cleared before the early returns, so a row that no longer draws a control leaves no stale
    // rectangle to be repainted.
    shown = tSHOWNPAN{};
    if (Empty(control) || !BusTrack_HasSurroundPanControl(view, row))
        return;
    if (MixerStrip_IsLfeOnly(StripOf(view, row))) {
        // Routed to the LFE channel alone: no position to show.
        SurroundPan_DrawLfe(dc, control);
        return;
    }
    CBusTrackRow* o = RowOf(view, row);
    Position(view, row, &shown.x, &shown.y);
    shown.rect = control;
    shown.enabled = Enabled(o);
    SurroundPan_Draw(dc, control, shown.x, shown.y, (uint32_t)MixerStrip_GetSpeakerMask(StripOf(view, row)),
                     shown.enabled, o->m_bShowAutomation != 0, Film(StripOf(view, row)));
}

bool BusTrack_SurroundPanDragging()
{
    return s_Gesture.active;
}

LRESULT BusTrack_SurroundPanMouse(tTRACKVIEW* view, int row, const RECT& control, UINT msg, int x, int y)
{
    // While a drag runs, every message is taken and the row and control passed in are ignored; the
    // gesture keeps its own rectangle.
    if (s_Gesture.active) {
        switch (msg) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            // The release point is applied as a last move before the drag ends.
            SurroundGesture_Move(&s_Gesture, x, y);
            if (msg == WM_LBUTTONUP)
                EndDrag(view, 0);
            else if (view->hwnd)
                InvalidateRect(view->hwnd, &s_Gesture.rect, FALSE);
            return 1;
        case WM_CANCELMODE:
            EndDrag(view, 1);
            return 1;
        default:
            return 1;
        }
    }
    if (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK)
        return 0;
    CBusTrackRow* o = RowOf(view, row);
    if (!o || Empty(control) || !BusTrack_HasSurroundPanControl(view, row))
        return 0;
    // Focus moves before the editable test, so pressing a control that only displays its
    // automation still selects the row.
    BusTrack_SetFocusRow(view, row);
    if (msg == WM_LBUTTONDBLCLK) {
        // A double-click opens the Surround Panner on the bus.
        SurroundPanner_OpenBus(StripOf(view, row), view->hwnd, &control, o->m_bShowAutomation);
        return 1;
    }
    if (!Enabled(o) || MixerStrip_IsLfeOnly(StripOf(view, row)))
        return 1;   // it reads its automation, or feeds the LFE channel alone
    const uint32_t speaker = (GetKeyState(VK_CONTROL) & 0x8000) ? SurroundPan_SpeakerAt(control, x, y) : 0;
    if (speaker) {
        // Ctrl+click on a speaker: the bus stops (or starts) feeding it; the last one stays on.
        tMIXERSTRIP* strip = StripOf(view, row);
        // The exclusive-or flips just the clicked speaker's bit: with bits 0011, clicking 0010
        // gives 0001.
        const int32_t mask = MixerStrip_GetSpeakerMask(strip) ^ (int32_t)speaker;
        // A change that would leave no speaker but the LFE is dropped, yet the click still counts
        // as handled.
        if (mask & (int32_t)(PANSPK_ALL & ~PANSPK_LFE))
            MixerStrip_SetSpeakerMutes(view->project, strip, mask);
    } else {
        s_GestureRow = row;
        SurroundGesture_Begin(&s_Gesture, o->GetParamSet(), o->m_bShowAutomation, control, Film(StripOf(view, row)), x, y);
        // Capture keeps moves and the release coming when the pointer leaves the window; EndDrag
        // gives it back.
        if (view->hwnd)
            SetCapture(view->hwnd);
    }
    if (view->hwnd)
        InvalidateRect(view->hwnd, &control, FALSE);
    return 1;
}

// Returns 0 to let the key go elsewhere, 1 when it is taken, including on a row that can't be
// edited at the moment.
int BusTrack_SurroundPanKey(tTRACKVIEW* view, int k)
{
    double x, y;
    const int row = view ? view->busRows.focusRow : -1;
    // x and y are set only when the key maps to a position, so this test must precede their use. A
    // null view gives row -1 and is turned away here too.
    if (!SurroundPan_KeyPos(k, &x, &y) || !BusTrack_HasSurroundPanControl(view, row))
        return 0;
    CBusTrackRow* o = RowOf(view, row);
    if (!Enabled(o))
        return 1;
    if (Film(StripOf(view, row)))
        SurroundPan_ClampToCircle(&x, &y);
    SurroundPan_SetPosition(o->GetParamSet(), o->m_bShowAutomation, x, y);
    if (const tSHOWNPAN* shown = ShownOf(row); shown && view->hwnd && !Empty(shown->rect))
        InvalidateRect(view->hwnd, &shown->rect, FALSE);
    return 1;
}

int BusTrack_UpdateAllSurroundPans(tTRACKVIEW* view, int force)
{
    if (!Is51(view) || !view->hwnd)
        return 0;
    int repainted = 0;
    // Rows never painted have no record to compare: with 12 rows and 8 records the loop stops
    // after row 7.
    const int n = std::min<int>(BusTrack_ShownRowCount(view), (int)s_Shown.size());
    for (int r = std::max(0, view->busRows.firstRow); r < n; ++r) {
        tSHOWNPAN& shown = s_Shown[(size_t)r];
        if (Empty(shown.rect) || !BusTrack_HasSurroundPanControl(view, r))
            continue;
        double x, y;
        Position(view, r, &x, &y);
        const bool enabled = Enabled(RowOf(view, r));
        // Exact comparison works because both sides come from the same calculation in Position, so
        // an unmoved pan gives equal values.
        if (!force && x == shown.x && y == shown.y && enabled == shown.enabled)
            continue;
        // Stored now rather than at the paint, so another call before the window repaints doesn't
        // count and invalidate the same change again.
        shown.x = x;
        shown.y = y;
        shown.enabled = enabled;
        InvalidateRect(view->hwnd, &shown.rect, FALSE);
        ++repainted;
    }
    return repainted;
}
