// Insert > Empty Event and Insert > Generated Media: an event over the main timeline's time
// selection (a still's default length where it has none) on the given track when it is selected,
// else on every selected track (video tracks for generated media), as one edit that ripples by the
// auto-ripple mode.
#include "editing/insert_events.h"

#include <functional>
#include <vector>

#include <objbase.h>

#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/track.h"
#include "nkplugin.h"
#include "media/media.h"
#include "media/media_meta_readers.h"
#include "model/event.h"
#include "model/take.h"
#include "model/video_fx.h"
#include "model/video_fx_package.h"
#include "nkfxpackage.h"
#include "nkvideofx.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/ripple.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "plugins/chooser/plugin_chain.h"
#include "plugins/chooser/plugin_chooser.h"
#include "editing/tools.h"

namespace {

// A still's length when the preference has none.
const int64_t kDefaultLength = 50000000;
// A generator package's media without keyframes to measure it by: ten seconds.
const int64_t kGeneratorLength = 100000000;

void Span(int64_t* start, int64_t* length)
{
    *start = *length = 0;
    if (g_MainTrackView)
        TrackView_GetSelectionRange(g_MainTrackView, start, length);
    if (*length <= 0)
        *length = g_Prefs.defVideoStillLength > 0 ? g_Prefs.defVideoStillLength : kDefaultLength;
}

// The given track when it is selected, else every selected track (of the type, or any with -1).
std::vector<tTRACK*> Targets(tPROJECT* project, tTRACK* track, int32_t type)
{
    std::vector<tTRACK*> targets;
    CProjectLock lock(project, 0);
    if (track && (track->dwFlags & TRKF_SELECTED)) {
        targets.push_back(track);
        return targets;
    }
    for (int32_t i = 0; project->pTracks && i < project->pTracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(project->pTracks->pItems)[i];
        if (t && (t->dwFlags & TRKF_SELECTED) && (type < 0 || t->nType == type))
            targets.push_back(t);
    }
    return targets;
}

} // namespace

NKRESULT Cmd_InsertEmptyEvent(tPROJECT* project, tTRACK* track)
{
    if (!project)
        return NK_E_UNEXPECTED;
    int64_t start = 0, length = 0;
    Span(&start, &length);
    const std::vector<tTRACK*> targets = Targets(project, track, -1);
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

namespace {

// An event of a new generated media of the generator on each target over [start, start + length),
// one undo step; with one target the media's effect window opens on it.
NKRESULT InsertGenerated(tPROJECT* project, const std::vector<tTRACK*>& targets, const GUID& generator, int64_t start,
                         int64_t length, const std::function<NKRESULT(tMEDIA*)>& prepare = nullptr)
{
    wchar_t clsid[64] = {};
    StringFromGUID2(generator, clsid, 64);
    NKRESULT r = EditTx_Begin(project, EDITKIND_ADDEVENT, nullptr);
    if (NK_FAILED(r))
        return r;
    (void)Ripple_Record(project, nullptr, start, start, length, 0, 0, 1);
    if (targets.empty())
        r = NK_E_FAIL;
    else
        (void)EditTx_SaveMedia(project, UNDOSAVE_MEDIAPOOL, nullptr);
    tEVENT* only = nullptr;
    for (tTRACK* t : targets) {
        tMEDIA* media = nullptr;
        r = MediaGen_CreateMedia(project, clsid, length, &media);
        if (NK_FAILED(r) || !media)
            break;
        if (prepare) {
            CProjectLock lock(project, 1);
            r = prepare(media);
            if (NK_FAILED(r))
                break;
        }
        (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKEVENTS, 0);
        CProjectLock lock(project, 1);
        tEVENT* e = nullptr;
        r = Event_CreateEmpty(&e, project, t, start, length);
        if (NK_FAILED(r) || !e)
            break;
        tTAKE take{};
        take.nLength = length;
        r = Event_AddTake(project, e, media, &take, 0, 1, 1);
        if (NK_FAILED(r))
            break;
        wchar_t name[260] = {};
        if (NK_SUCCEEDED(Media_GetName(media, name, 260, 3)) && name[0] && e->pActiveTake)
            (void)Take_SetName(e->pActiveTake, name);
        (void)Ripple_AddAffectedTrack(project, t);
        (void)Ripple_AddEvent(project, e);
        only = targets.size() == 1 ? e : nullptr;
    }
    if (NK_SUCCEEDED(r)) {
        (void)Ripple_ApplyByMode(project, 1);
        EditTx_MarkDirty(project);
    }
    (void)EditTx_End(project, 0);
    if (g_MainTrackView)
        TrackView_InvalidateAll(g_MainTrackView, 0);
    // One new generator: the Video FX window opens on its settings for the user to set it up (not
    // on the media's own effect chain, which is empty and would only offer the chooser).
    if (NK_SUCCEEDED(r) && only)
        (void)Media_ShowMediaFx(only, nullptr);
    return r;
}

} // namespace

NKRESULT Cmd_InsertGeneratedMedia(tPROJECT* project, tTRACK* track, const GUID& generator)
{
    if (!project)
        return NK_E_UNEXPECTED;
    int64_t start = 0, length = 0;
    Span(&start, &length);
    return InsertGenerated(project, Targets(project, track, TRACKTYPE_VIDEO), generator, start, length);
}

NKRESULT Cmd_InsertTextMedia(tPROJECT* project, tTRACK* track)
{
    return Cmd_InsertGeneratedMedia(project, track, CLSID_NkTextGenerator);
}

NKRESULT Cmd_DropGeneratedMedia(tPROJECT* project, tTRACK* track, const GUID& generator, int64_t start)
{
    if (!project || !track || track->nType != TRACKTYPE_VIDEO || start < 0)
        return NK_E_INVALIDARG;
    const int64_t length = g_Prefs.defVideoStillLength > 0 ? g_Prefs.defVideoStillLength : kDefaultLength;
    return InsertGenerated(project, {track}, generator, start, length);
}

NKRESULT Cmd_DropGeneratorPackage(tPROJECT* project, tTRACK* track, const GUID& package, int64_t start)
{
    if (!project || !track || track->nType != TRACKTYPE_VIDEO || start < 0)
        return NK_E_INVALIDARG;
    tFXPACKAGEINFO info = {};
    info.clsid = package;
    tNKLIST* chain = nullptr;
    NKRESULT hr;
    {
        CProjectLock lock(project, 1);
        hr = VideoFx_InsertFxPackage(&info, &chain, nullptr, VFXCHAIN_GENERATOR, -1, 0, 1);
    }
    tNKVIDEOFILTERCACHE* generator = chain ? NkVideoPlugin_GetCache(chain, 0) : nullptr;
    if (NK_FAILED(hr) || !generator || chain->nCount != 1 || generator->nKind != NKVPKIND_GENERATOR) {
        if (chain)
            NkVideoPlugin_DestroyCacheList(chain);
        return NK_FAILED(hr) ? hr : NK_E_INVALIDARG;
    }
    // As long as its keyframes reach; one keyframe gives the generator's own length.
    int64_t length = kGeneratorLength;
    const int32_t keys = NkVideoKeyframe_GetCount(generator);
    if (const tNKVIDEOKEYFRAME* last = keys > 1 ? NkVideoKeyframe_Get(generator, keys - 1) : nullptr)
        length = last->nTime > 0 ? last->nTime : kGeneratorLength;
    const GUID clsid = generator->ident;
    hr = InsertGenerated(project, {track}, clsid, start, length, [&chain](tMEDIA* media) {
        INkMediaGenerator* control = nullptr;
        NKRESULT r = chain ? MediaGen_GetControl(media, &control) : NK_E_UNEXPECTED;
        if (NK_SUCCEEDED(r) && control) {
            r = control->ReplacePlugInList(chain, nullptr);
            if (SUCCEEDED(r))
                chain = nullptr;   // the media's now
            control->Release();
        }
        return r;
    });
    if (chain)
        NkVideoPlugin_DestroyCacheList(chain);
    return hr;
}

NKRESULT Cmd_ChooseGeneratedMedia(tPROJECT* project, tTRACK* track)
{
    tPLUGINCHAIN* chain = PlugInChain_Create(1);
    if (!chain)
        return NK_E_OUTOFMEMORY;
    int32_t selected = 0;
    tPLUGINCHOOSERREQUEST* request = PlugInChooser_CreateRequest(
        WindowHook_FrameWindow(), L"Plug-In Chooser - New Media Generator", PLUGINCHOOSER_GENERATORS, nullptr, 1, 1, 0,
        nullptr, &selected, 0);
    NKRESULT r = 0;
    if (request && PlugInChooser_Run(request, chain) == 0 && chain->nCount == 1)
        r = Cmd_InsertGeneratedMedia(project, track, PlugInChain_GetAt(chain, 0)->clsid);
    if (request)
        PlugInChooser_FreeRequest(request);
    PlugInChain_Free(chain, 1);
    return r;
}
