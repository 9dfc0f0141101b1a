// The armed tracks' record meters in their headers: fed from the tracks' input ports at each poll
// of the transport while recording or monitoring, and drawn with the headers.
#include "tracks/record_arm.h"

#include <algorithm>

#include "include/track.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track_levels.h"
#include "nklist.h"
#include "persist/undo_ids.h"
#include "timeline/trackview.h"
#include "tracks/header_layout.h"
#include "transport/transport.h"

namespace {

// While this is null, the levels come from Track_GetRecordLevels. One pointer serves every view.
PFNTRACKINPUTLEVELS s_Source = nullptr;

// Doubles as the drawing callback of MeterInst_Draw and as the whole picture for a track that has
// no meter. Opaque text output with no characters fills the rectangle without a brush, and leaves
// the DC's background colour changed.
void CALLBACK MeterBackground(HDC dc, const RECT* rect, void*)
{
    SetBkColor(dc, RGB(24, 24, 24));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
}

tNKMETERINST* MeterOf(tTRACKVIEW* view, const tTRACK* track)
{
    tTRACKLISTPANE* pane = TrackList_GetPane(view);
    return pane && track ? pane->meters[track->dwId].Get() : nullptr;
}

// The poll and the reset share this test, so both pass over a track that is hidden or no longer
// armed.
bool Metered(const tTRACK* t)
{
    return t->nType == TRACKTYPE_AUDIO && (t->dwFlags & TRKF_ARMED) && !(t->dwFlags & TRKF_HIDDEN);
}

} // namespace

void TrackList_SetInputLevelSource(PFNTRACKINPUTLEVELS source)
{
    s_Source = source;
}

void TrackList_DrawInputMeter(tTRACKVIEW* view, HDC dc, tTRACK* track, const RECT& rect)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    tNKMETERINST* meter = MeterOf(view, track);
    if (!meter) {
        MeterBackground(dc, &rect, nullptr);
        return;
    }
    // The meter is given its rectangle at each draw, so a scrolled or resized header needs no
    // separate notice to it.
    MeterInst_Move(meter, &rect);
    MeterInst_Draw(meter, dc, MeterBackground, nullptr);
}

int TrackList_UpdateInputMeters(tTRACKVIEW* view, int64_t time)
{
    // Nor while an undo or redo job puts the project's records back.
    tPROJECT* project = TrackView_LiveProject(view);
    if (!project || !view->hwnd || !TrackList_GetPane(view) || (g_AppFlags & UNDOAPP_MANYSTEP))
        return 0;
    // A writer holding the project is never waited for: the next poll draws.
    if (Project_IsLocked(project, 1) || NK_FAILED(Project_TryLock(project, 0, 0)))
        return 0;
    if (time < 0)
        time = Transport_GetPosEx(0);
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    // As wide as the header column and as high as the track area, so a header scrolled partly out
    // of sight does not paint over what lies above or below.
    const RECT clip = {list.left, area.top, list.right, area.bottom};
    HDC dc = GetDC(view->hwnd);
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    int drawn = 0;
    tNKLIST* tracks = Project_GetTracks(project);
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if (!Metered(t) || !TrackList_GetRowUi(view, t))
            continue;
        const RECT r = TrackList_GetControlRect(view, t, TLH_METER);
        if (r.right <= r.left || r.bottom <= r.top || r.bottom <= clip.top)
            continue;
        // Stopping here relies on the list holding the tracks in their order from top to bottom.
        if (r.top >= clip.bottom)
            break;   // the rows below are out of sight
        float levels[2] = {}, peaks[2] = {};
        const NKRESULT hr = s_Source ? s_Source(t, time, levels, peaks) : Track_GetRecordLevels(t, time, levels, peaks);
        // -1 in both channels stands for no reading, as in TrackList_ResetInputMeters. Levels that
        // were read are raised to at least 0, so they cannot be mistaken for it: -0.25 and 0.5 are
        // shown as 0 and 0.5.
        double shown[2] = {-1.0, -1.0};
        if (NK_SUCCEEDED(hr))
            for (int c = 0; c < 2; ++c)
                shown[c] = std::max(0.0, static_cast<double>(levels[c]));
        if (tNKMETERINST* meter = MeterOf(view, t)) {
            MeterInst_Message(meter, NKMETER_SETLEVELS, NKMETER_LEVELS, reinterpret_cast<LPARAM>(shown));
            TrackList_DrawInputMeter(view, dc, t, r);
            ++drawn;
        }
        if (r.bottom >= clip.bottom)
            break;
    }
    // The loop leaves by break or by running out, not by return, so the DC and the project lock
    // are both given back here.
    ReleaseDC(view->hwnd, dc);
    Project_Unlock(project, 0);
    return drawn;
}

// Changes the meters' levels without painting; the headers show it when they are next drawn.
void TrackList_ResetInputMeters(tTRACKVIEW* view)
{
    tTRACKLISTPANE* pane = view ? TrackList_GetPane(view) : nullptr;
    if (!pane || !view->project)
        return;
    const double none[2] = {-1.0, -1.0};
    tNKLIST* tracks = Project_GetTracks(view->project);
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if (Metered(t))
            if (tNKMETERINST* meter = MeterOf(view, t))
                MeterInst_Message(meter, NKMETER_SETLEVELS, NKMETER_LEVELS, reinterpret_cast<LPARAM>(none));
    }
}
