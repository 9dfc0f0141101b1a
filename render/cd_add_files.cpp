// "Add as CD Track": files of an open list become consecutive CD tracks, each an event of its
// audio on a track of the timeline with the time opened for it, two seconds apart.
#include "render/cd.h"
#include "render/cd_internal.h"

#include <algorithm>
#include <string>
#include <vector>

#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "media/open_list.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/markers.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/cd_res.h"
#include "resources/command_ids.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "editing/timeline_edits.h"
#include "editing/tools.h"

namespace {

int64_t GapLength()
{
    const int32_t frames = g_Prefs.cdTrackGap > 0 ? g_Prefs.cdTrackGap : 150;
    return static_cast<int64_t>(frames) * CDTIME_SECOND / 75;
}

tTRACK* TrackAt(tPROJECT* p, int32_t i)
{
    return p->pTracks && i >= 0 && i < p->pTracks->nCount ? static_cast<tTRACK**>(p->pTracks->pItems)[i] : nullptr;
}

// The focused audio track, else the first audio track, else a new "CD Audio" track.
tTRACK* TargetTrack(tTRACKVIEW* view, tPROJECT* p)
{
    if (view->mainExt)
        if (tTRACK* t = TrackAt(p, view->mainExt->focusTrack); t && t->nType == TRACKTYPE_AUDIO)
            return t;
    for (int32_t i = 0; p->pTracks && i < p->pTracks->nCount; ++i)
        if (TrackAt(p, i)->nType == TRACKTYPE_AUDIO)
            return TrackAt(p, i);
    wchar_t name[64] = L"CD Audio";
    WindowHook_LoadString(IDS_CD_AUDIOTRACK, name, 64);
    tTRACK* t = nullptr;
    if (NK_FAILED(Track_Create(&t, p, TRACKTYPE_AUDIO, -1, name)) || !t)
        return nullptr;
    (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKINSERTED, 0);
    return t;
}

// One file at q: the time opened, the event and its CD track. The advance, 0 when the file has no
// audio; a failure when it cannot be opened.
NKRESULT AddOne(tTRACKVIEW* view, tPROJECT* p, const wchar_t* path, int64_t q, bool gapBefore, bool gapAfter,
                int64_t* advance)
{
    *advance = 0;
    const int64_t gap = GapLength();
    const int64_t position = CdTime_CeilToFrame(q);
    tMEDIA* media = nullptr;
    NKRESULT hr;
    {
        CProjectLock hold(p, 1);
        hr = MediaPool_FindOrOpen(&p->mediaPool, path, &media, 0, nullptr);
    }
    if (NK_FAILED(hr) || !media)
        return NK_FAILED(hr) ? hr : NK_E_FAIL;
    tMEDIASTREAM* audio = Media_FindStream(media, MEDIASTREAM_AUDIO);
    const int64_t length = audio ? CdTime_CeilToFrame(audio->tLength) : 0;
    if (!audio || length <= 0)
        return NK_S_OK;
    tTRACK* track = TargetTrack(view, p);
    if (!track)
        return NK_E_OUTOFMEMORY;
    const int64_t before = gapBefore ? gap : 0, after = gapAfter ? gap : 0;
    // The events after the position move on by the new track and its gaps, markers and CD marks too.
    TrackView_DeselectAllEvents(view);
    TrackView_InsertTime(view, position, before + after + length);
    if (!g_Prefs.rippleMarkers)
        TrackView_RippleMarkers(view, position, before + after + length, 1);
    (void)EditTx_SaveTrack(p, track, UNDOSAVE_TRACKEVENTS, 0);
    const std::wstring stem = CdLayout_FileStem(media->szPath);
    tEVENT* e = nullptr;
    hr = Event_Create(&e, p, track, TRACKTYPE_AUDIO, position + before, stem.c_str(), length);
    if (NK_FAILED(hr) || !e)
        return NK_FAILED(hr) ? hr : NK_E_OUTOFMEMORY;
    e->nLength = audio->tLength;
    tTAKE source = {};
    source.nOffset = 0;
    source.nLength = audio->tLength;
    hr = Event_AddTake(p, e, media, &source, 0, 1, 1);   // the first audio stream
    if (NK_FAILED(hr))
        return hr;
    track->dwFlags |= TRKF_CONTENTCHANGED;   // the project's length takes the new event in
    {
        CProjectLock hold(p, 1);
        if (e->pActiveTake)
            Take_SetName(e->pActiveTake, stem.c_str());
        _nkmarker* m = nullptr;
        hr = MarkerList_Insert(Project_GetCdTracks(p), e->nStart, length, 0, stem.c_str(), nullptr, &m);
        if (NK_SUCCEEDED(hr) && m)
            m->wFlags |= 1;
    }
    if (NK_FAILED(hr))
        return hr;
    *advance = before + length;
    return NK_S_OK;
}

} // namespace

NKRESULT CdLayout_AddFilesAsTracks(tNKLIST* openList)
{
    tTRACKVIEW* view = g_MainTrackView;
    tPROJECT* p = view ? view->project : nullptr;
    if (!p || OpenList_GetCount(openList) == 0)
        return NK_S_FALSE;
    int64_t wanted = 0, selection = 0;
    TrackView_GetSelectionRange(view, &wanted, &selection);
    // Where the first file goes: at the cursor on an empty layout or well past the end; else after
    // the last track whose middle lies before the cursor, or at 0 before the first.
    int64_t position = wanted;
    bool gapBefore = false, gapAfter = false;
    {
        CProjectLock hold(p, 0);
        const tNKLIST* layout = Project_GetCdTracks(p);
        const bool empty = !layout || layout->nCount == 0;
        if (!empty && wanted <= Project_GetLength(p) + 2 * CDTIME_SECOND) {
            gapBefore = true;
            const _nkmarker* passed = nullptr;
            for (int32_t i = 0; i < layout->nCount; ++i) {
                const _nkmarker* m = static_cast<_nkmarker**>(layout->pItems)[i];
                if (!m || CdLayout_IsIndexMark(m))
                    continue;
                if (m->nPosition + m->nLength / 2 >= wanted)
                    break;
                passed = m;
            }
            if (passed) {
                position = passed->nPosition + passed->nLength;
            } else {
                position = 0;
                gapBefore = false;
                gapAfter = static_cast<_nkmarker**>(layout->pItems)[0]->nPosition == 0;
            }
        }
    }
    NKRESULT hr = EditTx_Begin(p, EDITKIND_ADDFILES, L"CD_AddFilesToCDLayout");
    if (NK_FAILED(hr))
        return hr;
    (void)EditTx_SaveMedia(p, UNDOSAVE_MEDIAPOOL, nullptr);
    (void)EditTx_SaveEventGroups(p);
    (void)EditTx_SaveMarkers(p, -1, UNDOSAVE_CDTRACKS);
    for (int32_t i = 0; i < OpenList_GetCount(openList); ++i) {
        const tOPENLISTENTRY* entry = OpenList_GetEntry(openList, i);
        int64_t advance = 0;
        hr = entry ? AddOne(view, p, entry->szPath, position, i == 0 ? gapBefore : true, i == 0 && gapAfter, &advance)
                   : NK_S_OK;
        if (NK_FAILED(hr)) {
            EditTx_MarkDirty(p);   // the files before it stay added
            (void)EditTx_End(p, 0);
            return hr;
        }
        position += advance;
    }
    {
        CProjectLock hold(p, 1);
        MarkerList_Sort(Project_GetCdTracks(p));
    }
    EditTx_MarkDirty(p);
    Project_OrChanges(p, PRJCHG_MARKERS);
    (void)Project_UpdateLength(p, 0, 0);
    if (TrackView_GetTimeExtent(view) < position)
        TrackView_SetTimeExtent(view, position);
    TrackView_PlaceCursor(view, position, 0);
    TrackView_ScrollToCursor(view, 15);
    if (HWND frame = WindowHook_FrameWindow())
        SendMessageW(frame, WM_COMMAND, ID_OPTIONS_RULER_FORMAT_CD_TIME, 0);
    TrackView_InvalidateAll(view, 0);
    return EditTx_End(p, 0);
}
