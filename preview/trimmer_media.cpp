// The media the Trimmer shows: its rows built from the media's streams (bare tracks of the current
// project that belong to no track list, one event each covering the whole stream), its markers read
// into the view, its view state kept per history entry, and the ways a media gets in.
#include "preview/trimmer_internal.h"

#include <string.h>
#include <wchar.h>

#include <algorithm>

#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "include/track.h"
#include "include/event.h"
#include "media/media.h"
#include "media/open_list.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/markers.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "nklist.h"
#include "preview/preview.h"
#include "preview/video_preview.h"
#include "resources/preview_res.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"

namespace {

// Stands in as the length of a still, or of a video stream that reports no length, when the
// preference holds no positive length either.
constexpr int64_t kDefaultStill = 50000000;

// Empties a row slot: its events go, the track is handed to the project's removed tracks.
void ReleaseRow(tTRIMMER* t, int slot)
{
    tTRACK* row = t->rows[slot];
    if (!row)
        return;
    // A row may belong to a project that is no longer the current one, so its own project is
    // locked and edited; the current one serves only when the row names none.
    tPROJECT* project = row->pProject ? row->pProject : g_CurrentProject;
    {
        CProjectLock lock(project, 1);
        if (tEVENT* first = row->pEvents && row->pEvents->nCount ? static_cast<tEVENT**>(row->pEvents->pItems)[0]
                                                                  : nullptr) {
            // The display's release callback needs the event, so it runs before
            // Track_DeleteAllEvents. The event either points to a display or uses the one embedded
            // in it.
            tEVENTDISPLAY* d = first->pDisplay ? first->pDisplay : &first->display;
            if (d && d->pfnRelease)
                d->pfnRelease(first, d);
        }
        (void)Track_DeleteAllEvents(project, row);
    }
    for (int i = 0; t->rowList && i < t->rowList->nCount; ++i)
        if (static_cast<tTRACK**>(t->rowList->pItems)[i] == row) {
            // The view draws from this same list, so the row has to leave it before the track is
            // handed over or destroyed.
            NkList_DeleteList(t->rowList, i, 1, 0);
            break;
        }
    // The removed-tracks list takes the track over when it accepts it; only a refusal leaves the
    // track here to be destroyed.
    if (NK_FAILED(Project_AddRemovedTrack(project, row)))
        Track_Destroy(project, row);
    // The slot is emptied in place and the other row is not moved up; Trimmer_SetMedia closes the
    // gap before it makes a new row.
    t->rows[slot] = nullptr;
    t->streamIndex[slot] = -1;
    --t->rowCount;
}

// A bare row with one event whose one take covers the stream from 0 for its length.
tTRACK* MakeRow(tTRIMMER* t, int type, int streamIndex, int64_t length, const wchar_t* takeName)
{
    tPROJECT* project = g_CurrentProject;
    // A stream without a positive length gets no row, and the caller then leaves its stream flag
    // unset.
    if (!project || length <= 0)
        return nullptr;
    wchar_t name[64];
    WindowHook_LoadString(type == TRACKTYPE_VIDEO ? IDS_TRIMMER_VIDEOTRACK : IDS_TRIMMER_AUDIOTRACK, name, 64);
    tTRACK* track = nullptr;
    if (NK_FAILED(Track_AllocBare(&track, project, type, name)) || !track)
        return nullptr;
    // Counted a row before its take is added, so that the take's media use goes to the
    // application pool.
    const int slot = t->rowCount;
    // The new row goes to index rowCount, so the occupied slots must lie at the front and at most
    // one may be taken when this is called.
    t->rows[slot] = track;
    t->streamIndex[slot] = streamIndex;
    ++t->rowCount;
    bool ok = false;
    {
        CProjectLock lock(project, 1);
        tEVENT* e = nullptr;
        if (NK_SUCCEEDED(Event_CreateEmpty(&e, project, track, 0, length)) && e) {
            tTAKE source = {};
            source.nOffset = 0;
            source.nLength = length;
            ok = NK_SUCCEEDED(Event_AddTake(project, e, t->media, &source, streamIndex, 1, 1));
            if (ok && e->pActiveTake && takeName && takeName[0])
                Take_SetName(e->pActiveTake, takeName);
        }
        // Segments are rebuilt from the finished event, under the same lock as the edit; a failure
        // here undoes the row just as a failed take does.
        if (ok)
            ok = NK_SUCCEEDED(Track_RebuildSegments(track));
    }
    // Takes back the slot, the stream index and the count set above. The row list needs no repair,
    // since the track joins it only after success.
    if (!ok) {
        t->rows[slot] = nullptr;
        t->streamIndex[slot] = -1;
        --t->rowCount;
        {
            CProjectLock lock(project, 1);
            (void)Track_DeleteAllEvents(project, track);
        }
        if (NK_FAILED(Project_AddRemovedTrack(project, track)))
            Track_Destroy(project, track);
        return nullptr;
    }
    track->nHeight = 60;
    // The list stores track pointers, so it is given the address of a variable holding the
    // pointer, not the track itself.
    tTRACK* item = track;
    (void)NkList_InsertList(t->rowList, t->rowList->nCount, &item, 1);
    return track;
}

// The media file's markers and regions into the view's own lists.
void ReadMarkers(tTRIMMER* t)
{
    // Both lists are emptied before any early return, so null or offline media leaves the view
    // without markers instead of with those of the media before.
    MarkerList_Clear(t->markers);
    MarkerList_Clear(t->regions);
    if (!t->media || (t->media->dwFlags & MEDIAF_OFFLINE))
        return;
    tNKLIST* read = nullptr;
    if (NK_FAILED(NkList_CreateExZ(&read, sizeof(tMEDIAMARKER), 8, 8, 0, 0, nullptr, nullptr)))
        return;
    if (NK_SUCCEEDED(Media_GetMarkers(t->media, read, 1)))
        for (int32_t i = 0; i < read->nCount; ++i) {
            const auto* m = static_cast<const tMEDIAMARKER*>(NkList_GetItemAddress(read, i));
            // One flag decides the list. A plain marker gets length 0 whatever the file says, and
            // a number that is not positive is stored as 0.
            const bool region = (m->dwFlags & MEDIAMARKER_REGION) != 0;
            (void)MarkerList_Insert(region ? t->regions : t->markers, m->tStart, region ? m->tLength : 0,
                                    m->nNumber > 0 ? static_cast<uint32_t>(m->nNumber) : 0u, m->szName, nullptr,
                                    nullptr);
        }
    NkList_Destroy(read);
}

// Takes the project's time format for the view. The offset is zeroed after the copy, so that times
// count from the start of the media and not from the project's start time. The media's frame rate
// replaces the project's only if the preference asks for it and the stream has a positive rate.
void ApplyTimeFormat(tTRIMMER* t, const tMEDIASTREAM* video)
{
    tTRACKVIEW* v = &t->view;
    if (g_CurrentProject)
        v->timeFormat = g_CurrentProject->timeFormat;
    v->timeFormat.nOffset = 0;
    if (g_Prefs.trimmerUsesMediaFrameRate && video && video->video.desc.dFrameRate > 0)
        v->timeFormat.dFrameRate = video->video.desc.dFrameRate;
}

} // namespace

// Searches by type because a slot number does not tell the kind: media with sound alone has its
// audio row in slot 0.
tTRACK* Trimmer_VideoRow(tTRIMMER* t)
{
    for (tTRACK* r : t->rows)
        if (r && r->nType == TRACKTYPE_VIDEO)
            return r;
    return nullptr;
}

tTRACK* Trimmer_AudioRow(tTRIMMER* t)
{
    for (tTRACK* r : t->rows)
        if (r && r->nType == TRACKTYPE_AUDIO)
            return r;
    return nullptr;
}

// Shows a media with its rows, markers and view state, or empties the Trimmer when media is null.
// Rows are rebuilt when the media or the audio index differs or no row exists; the frame, history
// box, toolbar and title are refreshed in any case. An entry supplies a saved view state, and
// keepMarkers leaves the marker lists and the selection as they are.
void Trimmer_SetMedia(tTRIMMER* t, tMEDIA* media, int audioIndex, int videoIndex, tTRIMMERENTRY* entry,
                      int keepMarkers)
{
    tTRACKVIEW* v = &t->view;
    tMEDIASTREAM* audio = media ? Media_FindNthStream(media, MEDIASTREAM_AUDIO, audioIndex) : nullptr;
    // A missing stream index falls back to the first stream of its kind and the index to 0, so the
    // number kept is the one really used. Asking for audio 3 of a media with one audio stream
    // stores 0.
    if (media && !audio)
        audio = Media_FindStream(media, MEDIASTREAM_AUDIO), audioIndex = 0;
    tMEDIASTREAM* video = media ? Media_FindNthStream(media, MEDIASTREAM_VIDEO, videoIndex) : nullptr;
    if (media && !video)
        video = Media_FindStream(media, MEDIASTREAM_VIDEO), videoIndex = 0;
    // Playback of the old media ends before its rows go. The video sources are released only if no
    // preview is playing after that.
    if (t->media != media) {
        (void)Transport_EndPreviewOf(v);
        if (!Transport_IsPreviewPlaying())
            VideoPreview_ReleaseMediaSources(0);
    }
    // Taken before t->media is overwritten, because the steps below still have to tell new media
    // from a mere change of audio stream.
    const bool mediaChanged = t->media != media;
    const bool rebuild = mediaChanged || audioIndex != t->audioStream || t->rowCount == 0;
    if (rebuild) {
        t->media = media;
        v->media = media;
        t->audioLength = 0;
        t->streams = 0;
        t->audioRefLength = -1;
        t->audioStream = audioIndex;
        memset(&t->audioFormat, 0, sizeof(t->audioFormat));
        wchar_t takeName[260] = L"";
        // The name comes from the region at position 0. Without one the text stays empty, and
        // MakeRow then leaves the take's name alone.
        if (media && Media_GetRegionNameAt(media, 0, -1, takeName, 260, 1) != NK_S_OK)
            takeName[0] = 0;
        // Suspending and resuming pass keepMarkers, which carries marker edits not yet saved
        // across the time without media.
        if (!keepMarkers) {
            ReadMarkers(t);
            v->selectionLength = 0;
        }
        // New media drops both rows. When only the audio stream changes, the video row stays and
        // just the audio row is replaced.
        for (int slot = 1; slot >= 0; --slot)
            if (t->rows[slot] && (mediaChanged || t->rows[slot]->nType == TRACKTYPE_AUDIO))
                ReleaseRow(t, slot);
        // The rows left keep their slots at the front.
        if (!t->rows[0] && t->rows[1]) {
            // MakeRow writes to index rowCount. With one row left in slot 1 the count is 1, so
            // without this move the new row would overwrite it.
            t->rows[0] = t->rows[1], t->streamIndex[0] = t->streamIndex[1];
            t->rows[1] = nullptr, t->streamIndex[1] = -1;
        }
        int64_t extent = 0;
        if (media && video && mediaChanged) {
            int64_t length = video->tLength;
            // A still has no length of its own worth showing, so it gets the preferred one. With a
            // stream length of 0 and a preference of 0 the row becomes 50000000 long.
            if (Media_IsStillImage(media) || length <= 0)
                length = g_Prefs.defVideoStillLength > 0 ? g_Prefs.defVideoStillLength : kDefaultStill;
            if (MakeRow(t, TRACKTYPE_VIDEO, videoIndex, length, takeName)) {
                t->streams |= TRIMS_VIDEO;
                extent = length;
                TrimmerTrack_SetSelected(Trimmer_VideoRow(t), true);
            }
        } else if (tTRACK* kept = Trimmer_VideoRow(t)) {
            // The length of a kept row is read from its event, not from the stream, because for a
            // still it came from the preference.
            extent = kept->pEvents && kept->pEvents->nCount ? static_cast<tEVENT**>(kept->pEvents->pItems)[0]->nLength
                                                             : 0;
            t->streams |= TRIMS_VIDEO;
        }
        if (media && audio) {
            if (MakeRow(t, TRACKTYPE_AUDIO, audioIndex, audio->tLength, takeName)) {
                t->streams |= TRIMS_AUDIO;
                TrimmerTrack_SetSelected(Trimmer_AudioRow(t), true);
                t->audioRefLength = audio->tLength;
                // Offline or unusable audio still gets its row and its lengths, but the format
                // stays zeroed from the reset above.
                const bool usable = !(media->dwFlags & MEDIAF_OFFLINE) && !(audio->dwFlags & STREAMF_UNUSABLE);
                if (usable && audio->audio.pFormat)
                    t->audioFormat = *audio->audio.pFormat;
                t->audioLength = audio->audio.nSampleCount;
                // The extent ends up as the longer of the two rows: video of 100 with audio of 120
                // gives 120.
                if (audio->tLength > extent)
                    extent = audio->tLength;
            }
        }
        // The video row first.
        if (t->rows[0] && t->rows[1] && t->rows[0]->nType == TRACKTYPE_AUDIO) {
            std::swap(t->rows[0], t->rows[1]);
            std::swap(t->streamIndex[0], t->streamIndex[1]);
            // The view takes its tracks from this list, so its order has to follow the slots.
            if (t->rowList->nCount == 2)
                std::swap(static_cast<tTRACK**>(t->rowList->pItems)[0], static_cast<tTRACK**>(t->rowList->pItems)[1]);
        }
        TrackView_SetTimeExtent(v, 0);
        TrackView_SetTimeExtent(v, media ? extent : 20000000);
        // The view's count is 1 for one row as well as for two; the real number of rows is
        // t->rowCount.
        v->rowCount = t->rowCount > 0 ? 1 : 0;
        ApplyTimeFormat(t, video);
        if (mediaChanged)
            TrackView_ClearSelectionHistory(v);
        Trimmer_SetRelativeHeights(t, g_Prefs.trimmerVideoAudioRelativeHeights);
        // Restoring waits until the rows and the extent are set, since the saved select mode is
        // applied only if the rows it needs exist.
        if (entry)
            Trimmer_RestoreViewState(t, entry);
        else if (mediaChanged)
            TrackView_SetLoopRegionEx(v, 0, 0, 0);
        if (media) {
            Media_BuildMissingPeaks(media);
            // The whole media in view when it is new to the Trimmer.
            if (!entry && mediaChanged && extent > 0)
                TrackView_SetVisibleRange(v, 0, extent, TVR_SYSTEM);
        }
        if (v->hwnd)
            TrackView_InvalidateParts(v, TVPART_ALL);
    }
    Trimmer_UpdateSelectMode(t);
    Trimmer_PushPreviewFrame(t);
    int index = -1;
    // The index is kept one higher than the entry's, as item 0 of the box stands for no entry:
    // entry 0 is item 1. A failed add or null media selects item 0.
    if (media && g_CurrentProject && TrimmerHistory_Add(g_CurrentProject, media, media->szPath, &index) >= 0 && index >= 0)
        t->historyIndex = index + 1;
    else
        t->historyIndex = 0;
    if (t->history)
        SendMessageW(t->history, CB_SETCURSEL, static_cast<WPARAM>(t->historyIndex), 0);
    Trimmer_UpdateToolbar(t);
    // Fresh media starts with the cursor at 0 and nothing selected, without a step in the
    // selection history. A restored entry has just set its own selection.
    if (!keepMarkers && !entry)
        TrackView_SetSelectionEx(v, 0, 0, TVSEL_NOHISTORY);
    Trimmer_UpdateTitle(t);
    if (v->hwnd)
        TrackView_Relayout(v);
}

// Longest of the rows' events, where the first event speaks for its row because MakeRow creates
// only one. For a still this is the length given to the row. Gives 0 without rows.
int64_t Trimmer_MediaLength(tTRIMMER* t)
{
    int64_t longest = 0;
    for (tTRACK* r : t->rows) {
        if (!r || !r->pEvents || !r->pEvents->nCount)
            continue;
        const tEVENT* e = static_cast<tEVENT**>(r->pEvents->pItems)[0];
        longest = std::max(longest, e->nLength);
    }
    return longest;
}

// As Trimmer_MediaLength, but rows that are not selected do not count: with video of 100 selected
// and audio of 120 not, the result is 100.
int64_t Trimmer_SelectedStreamsLength(tTRIMMER* t)
{
    int64_t longest = 0;
    for (tTRACK* r : t->rows) {
        if (!r || !(r->dwFlags & TRIMROW_SELECTED) || !r->pEvents || !r->pEvents->nCount)
            continue;
        const tEVENT* e = static_cast<tEVENT**>(r->pEvents->pItems)[0];
        longest = std::max(longest, e->nLength);
    }
    return longest;
}

void Trimmer_SaveViewState(tTRIMMER* t, tTRIMMERENTRY* e)
{
    if (!e)
        return;
    const tTRACKVIEW* v = &t->view;
    e->cursor = v->cursor;
    e->selectionLength = v->selectionLength;
    e->leftTime = v->leftTime;
    e->visibleSpan = v->visibleSpan;
    e->loopStart = v->loopStart;
    e->loopLength = v->loopLength;
    // Only a row that exists writes its stream index; for a missing kind the entry keeps the index
    // it had.
    for (int i = 0; i < 2; ++i)
        if (t->rows[i])
            (t->rows[i]->nType == TRACKTYPE_VIDEO ? e->videoStream : e->audioStream) = t->streamIndex[i];
    e->selectMode = t->selectMode;
    e->selectionHistory = v->selectionHistory;
}

void Trimmer_RestoreViewState(tTRIMMER* t, tTRIMMERENTRY* e)
{
    tTRACKVIEW* v = &t->view;
    // A span of 0 marks an entry whose view was never saved, so range, selection and loop stay as
    // they are.
    if (e->visibleSpan != 0) {
        TrackView_SetVisibleRange(v, e->leftTime, e->visibleSpan, TVR_SYSTEM);
        TrackView_SetSelectionEx(v, e->cursor, e->selectionLength, TVSEL_NOHISTORY);
        TrackView_SetLoopRegionEx(v, e->loopStart, e->loopLength, 0);
    }
    v->selectionHistory = e->selectionHistory;
    v->selectionHistory.flag = 0;
    const int mode = e->selectMode;
    // The mode is used up here, and a later restore does not apply it again unless
    // Trimmer_SaveViewState has written it anew.
    e->selectMode = -1;
    // A saved mode is dropped if its rows are gone: both is ignored for a media that now has sound
    // only.
    const bool both = Trimmer_VideoRow(t) && Trimmer_AudioRow(t);
    if ((mode == TRIMSEL_BOTH && both) || (mode == TRIMSEL_VIDEO && Trimmer_VideoRow(t))
        || (mode == TRIMSEL_AUDIO && Trimmer_AudioRow(t)))
        Trimmer_ApplySelectMode(t, mode);
}

// Stores view state and markers in the entry being shown. It has to run before Trimmer_SetMedia,
// which replaces the rows, stream indices and marker lists it reads. Does nothing when no entry is
// current.
void Trimmer_SaveCurrentEntry(tTRIMMER* t)
{
    tTRIMMERENTRY* e = TrimmerHistory_Current(t);
    if (!e)
        return;
    Trimmer_SaveViewState(t, e);
    (void)Trimmer_SaveMarkers(t, false, e);
}

// Opens the Trimmer if needed, saves the entry being left, finds or opens the media in the
// application pool and shows it with its remembered state. An empty path gives NK_S_FALSE with the
// window already open. If opening fails, an error box appears and the media shown before stays.
NKRESULT Trimmer_OpenPath(const wchar_t* path, int ranged, int64_t start, int64_t length)
{
    if (!Trimmer_Get())
        (void)Trimmer_Show(WindowHook_FrameWindow(), 0);
    tTRIMMER* t = Trimmer_Get();
    if (!t)
        return NK_E_FAIL;
    if (!path || !path[0])
        return NK_S_FALSE;
    Trimmer_SaveCurrentEntry(t);
    tMEDIA* media = nullptr;
    NKRESULT hr = NK_E_FAIL;
    tMEDIAPOOL* pool = MediaPool_GetAppPool();
    if (pool) {
        CProjectLock lock(g_CurrentProject, 1);
        hr = MediaPool_FindOrOpen(pool, path, &media, 0, nullptr);
    }
    if (NK_FAILED(hr) || !media) {
        WindowHook_ErrorBox(nullptr, MB_ICONINFORMATION, 4, static_cast<NKRESULT>(0x8004E007), path);
        return NK_FAILED(hr) ? hr : NK_E_FAIL;
    }
    tTRIMMERENTRY* entry = nullptr;
    if (tTRIMMERHISTORY* h = TrimmerHistory_Of(g_CurrentProject)) {
        // Paths are compared without regard to case, against the path the media itself holds and
        // not the one passed in. The lock covers the walk over the entries.
        EnterCriticalSection(&h->lock);
        for (tTRIMMERENTRY* e : h->entries)
            if (e && _wcsicmp(e->path, media->szPath) == 0)
                entry = e;
        LeaveCriticalSection(&h->lock);
    }
    Trimmer_SetMedia(t, media, entry ? entry->audioStream : 0, entry ? entry->videoStream : 0, entry, 0);
    // Applied after the entry's state, so an explicit range wins over the remembered one. With
    // start 30 and length 0 the view starts at 30, spans the media's full length, and the cursor
    // sits at 30 with nothing selected.
    if (ranged) {
        TrackView_SetVisibleRange(&t->view, start, length > 0 ? length : Trimmer_MediaLength(t), TVR_SYSTEM);
        TrackView_SetSelectionEx(&t->view, start, length, 0);
    }
    return NK_S_OK;
}

// Opens the first media of the list; later ones are only added to the history. NK_S_FALSE means
// the list held nothing to open, otherwise the result is that of Trimmer_OpenPath.
NKRESULT Trimmer_OpenMediaList(tNKLIST* list, int activate)
{
    if (!Trimmer_Get())
        (void)Trimmer_Show(WindowHook_FrameWindow(), 0);
    tTRIMMER* t = Trimmer_Get();
    if (!t)
        return NK_E_FAIL;
    if (!OpenList_GetCount(list))
        return NK_S_FALSE;
    uint32_t kinds = 0;
    (void)OpenList_Classify(list, 1, &kinds, 1);
    // Asked again because classifying works on the list itself and may leave it empty.
    if (!OpenList_GetCount(list))
        return NK_S_FALSE;
    if (!MediaPool_GetAppPool())
        return NK_E_OUTOFMEMORY;
    // Only media open here; a project or another document goes its own way.
    int first = -1;
    for (int32_t i = 0, n = OpenList_GetCount(list); i < n; ++i) {
        const tOPENLISTENTRY* e = OpenList_GetEntry(list, i);
        if (!e || e->nKind < OPENKIND_MEDIA || e->nKind > OPENKIND_AUDIOVIDEO)
            continue;
        if (first < 0) {
            first = i;
            continue;
        }
        int index = 0;
        (void)TrimmerHistory_Add(g_CurrentProject, nullptr, e->szPath, &index);
    }
    if (first < 0)
        return NK_S_FALSE;
    const tOPENLISTENTRY* e = OpenList_GetEntry(list, first);
    const bool ranged = (e->dwFlags & OPENLIST_RANGE) != 0;
    const NKRESULT hr = Trimmer_OpenPath(e->szPath, ranged, e->tStart, e->tLength);
    if (NK_SUCCEEDED(hr) && activate && t->hwnd) {
        SetWindowPos(t->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        SetFocus(t->viewWindow);
    }
    return hr;
}

// Shows the media of an event's take, with the main timeline's selection and loop carried over
// into media time. Without a take the active one is used.
void Trimmer_ShowEvent(tTAKE* take, tEVENT* event)
{
    if (!event)
        return;
    if (!Trimmer_Get())
        (void)Trimmer_Show(WindowHook_FrameWindow(), 0);
    tTRIMMER* t = Trimmer_Get();
    if (!take)
        take = event->pActiveTake;
    if (!t || !take || !take->pMedia)
        return;
    Trimmer_SaveCurrentEntry(t);
    // The take's stream number counts only for the event's own kind; the other row starts with
    // stream 0.
    const int audio = event->nType == TRACKTYPE_AUDIO ? take->nStream : 0;
    const int video = event->nType == TRACKTYPE_VIDEO ? take->nStream : 0;
    Trimmer_SetMedia(t, take->pMedia, audio, video, nullptr, 0);
    double rate = event->dRate;
    if (rate <= 0)
        rate = 1.0;
    const int64_t mediaLength = Media_IsStillImage(take->pMedia) ? take->nLength : Trimmer_MediaLength(t);
    // Turns timeline time into media time, held between 0 and the media's length. With rate 2,
    // take offset 10 and an event starting at 100, time 105 becomes 2 * (10 + 5) = 30.
    auto map = [&](int64_t time) {
        int64_t m = static_cast<int64_t>(rate * static_cast<double>(take->nOffset + (time - event->nStart)));
        return std::clamp<int64_t>(m, 0, std::max<int64_t>(mediaLength, 0));
    };
    const int64_t from = static_cast<int64_t>(rate * static_cast<double>(take->nOffset));
    // With rate 2, offset 10 and event length 20 the visible part runs from 20 to 60; a media of
    // length 50 cuts it to 20 through 50. An event lying wholly past the media's end leaves the
    // range unchanged.
    const int64_t to = std::min(static_cast<int64_t>(rate * static_cast<double>(take->nOffset + event->nLength)),
                                mediaLength);
    if (to > from)
        TrackView_SetVisibleRange(&t->view, from, to - from, TVR_SYSTEM);
    if (g_MainTrackView) {
        int64_t cursor = 0, length = 0;
        TrackView_GetSelection(g_MainTrackView, &cursor, &length);
        // Both ends are mapped and the length is their difference, so clamping shortens the
        // selection instead of pushing it past the end. The loop below works the same way.
        const int64_t a = map(cursor), b = map(cursor + length);
        TrackView_SetSelectionEx(&t->view, a, b - a, 0);
        const int64_t ls = map(g_MainTrackView->loopStart), le = map(g_MainTrackView->loopStart + g_MainTrackView->loopLength);
        TrackView_SetLoopRegionEx(&t->view, ls, le - ls, 0);
    }
    if (t->hwnd)
        SetWindowPos(t->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

// Mode 0 lets go of the media and remembers its path; other modes reopen that path. The two calls
// form a pair around a time in which the media must not be held.
void Trimmer_SuspendMedia(tPROJECT* project, int mode)
{
    tTRIMMER* t = Trimmer_Get();
    // The history is cleared even with no Trimmer open, since it belongs to the project and not to
    // the window.
    if (mode == 0 && !t) {
        Trimmer_ClearHistory(project);
        return;
    }
    if (!t)
        return;
    tMEDIAPOOL* pool = MediaPool_GetAppPool();
    if (mode == 0) {
        t->suspendedPath.clear();
        if (t->media) {
            // The path is copied and the entry saved first, because Trimmer_SetMedia then drops
            // the media both are read from.
            t->suspendedPath = t->media->szPath;
            Trimmer_SaveCurrentEntry(t);
            Trimmer_SetMedia(t, nullptr, 0, 0, nullptr, 1);
        }
        // The history hangs off the project that goes.
        Trimmer_ClearHistory(project);
        return;
    }
    if (t->suspendedPath.empty() || !pool)
        return;
    tMEDIA* media = nullptr;
    NKRESULT hr;
    {
        CProjectLock lock(project ? project : g_CurrentProject, 1);
        hr = MediaPool_FindOrOpen(pool, t->suspendedPath.c_str(), &media, 0, nullptr);
    }
    // Cleared whether or not the open succeeded, so one suspend leads to at most one attempt to
    // reopen.
    t->suspendedPath.clear();
    if (NK_SUCCEEDED(hr) && media && g_CurrentProject)
        Trimmer_SetMedia(t, media, 0, 0, nullptr, 1);
}

// Compares the pointer with the two row tracks. The null check matters because an empty slot is
// null too and would otherwise match.
bool Trimmer_HoldsMedia(const void* pointer)
{
    const tTRIMMER* t = Trimmer_Get();
    return t && pointer && (pointer == t->rows[0] || pointer == t->rows[1]);
}

bool Trimmer_IsTrimmerTrack(const tTRACK* track)
{
    return Trimmer_HoldsMedia(track);
}

bool Trimmer_IsCurrentMedia(const tMEDIA* media)
{
    const tTRIMMER* t = Trimmer_Get();
    return t && media && t->media == media;
}

// Compares paths without regard to case and does not normalize them, so a relative path does not
// match the full path of the same file.
bool Trimmer_IsShowingFile(const wchar_t* path)
{
    const tTRIMMER* t = Trimmer_Get();
    return t && t->media && path && _wcsicmp(t->media->szPath, path) == 0;
}

// Hands out the live list, not a copy; it is gone once the Trimmer closes, and null is returned
// when none is open.
tNKLIST* Trimmer_GetMarkerList()
{
    tTRIMMER* t = Trimmer_Get();
    return t ? t->markers : nullptr;
}

tNKLIST* Trimmer_GetRegionList()
{
    tTRIMMER* t = Trimmer_Get();
    return t ? t->regions : nullptr;
}

tTRACKVIEW* Trimmer_GetTrackView()
{
    tTRIMMER* t = Trimmer_Get();
    return t ? &t->view : nullptr;
}
