// Insert > Empty Event: an empty event over the main timeline's time selection (a still's default
// length where it has none) on the given track when it is selected, else on every selected track,
// as one edit that ripples by the auto-ripple mode.
#include "editing/insert_events.h"

#include <vector>

#include "include/prefs.h"
#include "include/project.h"
#include "include/track.h"
#include "model/event.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/ripple.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"

namespace {

// A still's length when the preference has none.
const int64_t kDefaultLength = 50000000;

} // namespace

NKRESULT Cmd_InsertEmptyEvent(tPROJECT* project, tTRACK* track)
{
    if (!project)
        return NK_E_UNEXPECTED;
    int64_t start = 0, length = 0;
    if (g_MainTrackView)
        TrackView_GetSelectionRange(g_MainTrackView, &start, &length);
    if (length <= 0)
        length = g_Prefs.defVideoStillLength > 0 ? g_Prefs.defVideoStillLength : kDefaultLength;
    std::vector<tTRACK*> targets;
    {
        CProjectLock lock(project, 0);
        if (track && (track->dwFlags & TRKF_SELECTED)) {
            targets.push_back(track);
        } else {
            for (int32_t i = 0; project->pTracks && i < project->pTracks->nCount; ++i) {
                tTRACK* t = static_cast<tTRACK**>(project->pTracks->pItems)[i];
                if (t && (t->dwFlags & TRKF_SELECTED))
                    targets.push_back(t);
            }
        }
    }
    NKRESULT r = EditTx_Begin(project, EDITKIND_ADDEVENT, nullptr);
    if (NK_FAILED(r))
        return r;
    (void)Ripple_Record(project, nullptr, start, start, length, 0, 0, 1);
    if (targets.empty())
        r = NK_E_FAIL;
    for (tTRACK* t : targets) {
        (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKEVENTS, 0);
        tEVENT* e = nullptr;
        {
            CProjectLock lock(project, 1);
            r = Event_CreateEmpty(&e, project, t, start, length);
            if (NK_SUCCEEDED(r) && e) {
                (void)Ripple_AddAffectedTrack(project, t);
                (void)Ripple_AddEvent(project, e);
            }
        }
        if (NK_FAILED(r))
            break;
    }
    if (NK_SUCCEEDED(r)) {
        (void)Ripple_ApplyByMode(project, 1);
        EditTx_MarkDirty(project);
    }
    (void)EditTx_End(project, 0);
    if (g_MainTrackView)
        TrackView_InvalidateAll(g_MainTrackView, 0);
    return r;
}
