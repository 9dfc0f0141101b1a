// Deleting tracks and removing unused media: one undo step each.
#include "shell/track_commands.h"

#include <vector>

#include "editing/tools.h"
#include "include/project.h"
#include "include/event.h"
#include "include/track.h"
#include "media/media.h"
#include "model/media_bin.h"
#include "model/project_lock.h"
#include "model/project_media.h"
#include "model/take.h"
#include "model/track.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "shell/app_loop.h"
#include "shell/shell.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "transport/transport.h"

namespace {

tNKLIST* TracksOf(tPROJECT* project)
{
    return project ? project->pTracks : nullptr;
}

tTRACK* TrackAt(tNKLIST* list, int i)
{
    return static_cast<tTRACK**>(list->pItems)[i];
}

bool IsSelected(const tTRACK* track)
{
    return (track->dwFlags & TRKF_SELECTED) != 0;
}

bool HasGroupedEvents(const tTRACK* track)
{
    int32_t sum = 0;
    for (int32_t i = 0; i < Track_GetEventCount(track); ++i)
        sum += Track_Events(track)[i]->nGroupCount;
    return sum != 0;
}

} // namespace

NKRESULT Cmd_DeleteTracks(tPROJECT* project, tTRACK* track)
{
    tNKLIST* list = TracksOf(project);
    if (!list)
        return NK_E_INVALIDARG;
    tTRACKVIEW* view = g_MainTrackView;
    NKRESULT hr = EditTx_Begin(project, EDITKIND_DELETETRACK, nullptr);
    if (NK_FAILED(hr))
        return hr;
    if (view)
        TrackView_DeselectAllEvents(view);

    // Removing a track changes the nesting of the video tracks below it.
    for (int i = list->nCount - 1; i >= 0; --i)
        if (TrackAt(list, i)->nType == TRACKTYPE_VIDEO)
            EditTx_SaveTrack(project, TrackAt(list, i), UNDOSAVE_VIDEOBLOCK, 0);

    std::vector<tTRACK*> doomed;   // last to first
    if (!track || IsSelected(track)) {
        for (int i = list->nCount - 1; i >= 0; --i)
            if (IsSelected(TrackAt(list, i)))
                doomed.push_back(TrackAt(list, i));
    } else {
        doomed.push_back(track);
    }
    bool groupsSaved = false;
    for (tTRACK* t : doomed) {
        EditTx_SaveTrack(project, t, UNDOSAVE_TRACKREMOVED, 0);
        if (!groupsSaved && HasGroupedEvents(t)) {
            EditTx_SaveEventGroups(project);
            groupsSaved = true;
        }
    }
    bool video = false;
    int removed = 0;
    for (tTRACK* t : doomed) {
        const bool isVideo = t->nType == TRACKTYPE_VIDEO;
        if (NK_FAILED(hr = Track_Remove(project, t, 0)))
            break;
        video = video || isVideo;
        ++removed;
    }
    if (view)
        TrackView_CommitEventSelection(view);
    // Nothing removed leaves no step in the edit history.
    if (NK_SUCCEEDED(hr) && removed > 0)
        EditTx_MarkDirty(project);
    EditTx_End(project, removed > 0 ? 0 : 1);
    if (view && list->nCount == 0)
        view->state &= ~TVS_FIXEDROWS;
    if (video)
        App_OrChanges(&g_PendingChanges, CHG_VIDEOREMOVED);
    return hr;
}

NKRESULT Cmd_ReplaceMediaFile(tPROJECT* project, tMEDIA* oldMedia, tMEDIA* newMedia, int withUndo)
{
    if (!project || !oldMedia || !newMedia)
        return NK_E_INVALIDARG;
    if (oldMedia == newMedia)
        return NK_S_FALSE;
    NKRESULT hr = NK_S_OK;
    if (withUndo && NK_FAILED(hr = EditTx_Begin(project, EDITKIND_REPLACEMEDIA, nullptr)))
        return hr;
    {
        CProjectLock lock(project, 1);
        if (withUndo)
            hr = EditTx_SaveProjectPart(project, nullptr, UNDOSAVE_MEDIABINS, 0);
        if (NK_SUCCEEDED(hr)) {
            MediaBin_ReplaceMediaId(project, static_cast<tMEDIABIN*>(project->pMediaBins), oldMedia->nMediaId,
                                    newMedia->nMediaId);
            hr = Project_ReplaceMediaInTakes(project, oldMedia, newMedia, nullptr);
        }
        (void)Project_UpdateLength(project, 0, 1);
    }
    if (withUndo) {
        if (NK_SUCCEEDED(hr))
            EditTx_MarkDirty(project);
        EditTx_End(project, 0);
    }
    return hr;
}

NKRESULT Cmd_RemoveUnusedMedia(tPROJECT* project)
{
    if (!project)
        return NK_E_INVALIDARG;
    NKRESULT hr = EditTx_Begin(project, EDITKIND_REMOVEUNUSEDMEDIA, nullptr);
    if (NK_FAILED(hr))
        return hr;
    const bool suspended = Transport_IsAnyOpen();
    if (suspended && NK_FAILED(hr = Transport_Suspend())) {
        EditTx_End(project, 1);
        return hr;
    }
    bool changed = false;
    {
        CProjectLock lock(project, 1);
        const int32_t before = project->mediaPool.nCount;
        hr = EditTx_SaveMedia(project, UNDOSAVE_MEDIAPOOL, nullptr);
        if (NK_SUCCEEDED(hr))
            hr = Project_RemoveUnusedMedia(project);   // media only the pool holds
        changed = project->mediaPool.nCount != before;
    }
    if (project == g_CurrentProject)
        App_FlushChanges();
    if (changed && NK_SUCCEEDED(hr))
        EditTx_MarkDirty(project);
    if (suspended) {
        NKRESULT resumed = Transport_Resume(NK_FAILED(hr) ? 1 : 0);
        if (NK_SUCCEEDED(hr) && NK_FAILED(resumed))
            hr = resumed;
    }
    EditTx_End(project, NK_FAILED(hr) || !changed ? 1 : 0);
    return hr;
}
