// Plug-ins dropped on the timeline. The Plug-In Manager asks every window it drags over; the
// main timeline answers for the event or track under the pointer, as the track area's hit test
// sees it.
#include "editing/fx_drop.h"

#include <cwchar>
#include <vector>

#include "editing/insert_events.h"
#include "editing/tools.h"
#include "include/event.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/track_fx.h"
#include "model/transitions.h"
#include "model/video_fx.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "model/video_fx_package.h"
#include "nkvideofx.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/chooser/audio_package.h"
#include "plugins/chooser/plugin_drag.h"
#include "render/event_fx.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"

namespace {

// Answers plug-in drags over the main timeline and carries out the drop. The manager reaches
// TrackView_PlugInDrop through a registered callback table, and s_Target names the view that the
// callbacks serve. Each call runs the track area's hit test afresh, reduces the result to
// candidate targets (event, video track, audio track, audio event, fade edge) and sorts the list
// by its first entry. While the drag is over the view that result becomes a cursor answer; on a
// left-button drop the same choices, tested in the same order, pick the edit. The view has to be
// registered before it gets drags and unregistered before it goes away.
const LRESULT kAcceptSelection = 56;
const int32_t kEditKindTrackFxDrop = 559;

// Borrowed, not owned: set by TrackView_RegisterPlugInDrops and cleared by
// TrackView_UnregisterPlugInDrops. While it is null, TargetContains says false and TargetDrop
// answers 0.
tTRACKVIEW* s_Target = nullptr;

// One pointer position in timeline terms. The event is null over a bare part of a track, and the
// time is the pointer's x turned into project time, not an event's start.
struct tDROPTARGET {
    tTRACK* track;
    tEVENT* event;
    int64_t time;
};

// Fills the target from screen coordinates and returns false when no track is there. The output is
// zeroed first, so a caller never reads stale pointers after an early exit.
bool UnderPointer(tTRACKVIEW* view, int screenX, int screenY, tDROPTARGET* out)
{
    *out = {};
    if (!view->hwnd || !view->project)
        return false;
    POINT pt = {screenX, screenY};
    ScreenToClient(view->hwnd, &pt);
    // The test is run for its side effect too: it refreshes the hit record in the view's tool
    // state, which is read just below. Reading that record without this call would give the target
    // of an earlier pointer position.
    const uint32_t code = TrackView_HitTestPoint(view, pt.x, pt.y);
    // Bits 16 to 19 of the code hold the part of the view. Outside the track area the hit record
    // is not used.
    if ((int)((code >> 16) & 0xf) != TVP_TRACKAREA)
        return false;
    const tTVHIT& hit = Tools_Of(view)->hit;
    out->track = hit.track;
    out->event = hit.event;
    out->time = TrackView_XToTime(view, pt.x);
    return out->track != nullptr;
}

// Whether a chain of an event (or of a track) takes a video plug-in of that kind: transitions go
// only on fades and compositors only on compositing, so neither joins an effect chain.
bool ChainTakes(int32_t kind, bool track)
{
    // A generator is refused for a track only. With an effect, a generator and a transition in one
    // list, an event's chain takes the first two and a track's chain just the effect.
    return kind != NKVPKIND_TRANSITION && kind != NKVPKIND_COMPOSITOR && !(track && kind == NKVPKIND_GENERATOR);
}

// Collects the video plug-ins that the chain takes and silently skips the rest, so the result can
// be shorter than the list. An entry that is not a preset gets preset number -1.
std::vector<tVIDEOFXITEM> VideoItems(const tNKLIST* list, bool track)
{
    std::vector<tVIDEOFXITEM> items;
    for (int32_t i = 0; i < PlugInDrag_GetCount(list); ++i) {
        const tPLUGINDRAGITEM* item = PlugInDrag_GetItem(list, i);
        if (item && (item->dwFlags & PLUGINDRAG_VIDEO) && PlugInDrag_IsPlugIn(item) &&
            ChainTakes(PlugInTree_GetVideoPlugInKind(item->info.guid), track))
            items.push_back({0, item->info.guid, (item->dwFlags & PLUGINDRAG_PRESET) ? item->nPreset : -1});
    }
    return items;
}

// The video effect packages of the list; transition packages go only on fades.
std::vector<tVIDEOFXPACKAGEITEM> VideoPackages(const tNKLIST* list)
{
    // Folders and missing packages are left out, as in FxDrop_Classify, but here the test runs
    // over every entry and not just the first.
    std::vector<tVIDEOFXPACKAGEITEM> items;
    for (int32_t i = 0; i < PlugInDrag_GetCount(list); ++i) {
        const tPLUGINDRAGITEM* item = PlugInDrag_GetItem(list, i);
        if (item && (item->dwFlags & PLUGINDRAG_VIDEO) && (item->info.dwFlags & PIF_PACKAGE) &&
            !(item->info.dwFlags & (PIF_FOLDER | PIF_MISSING)) && FxPackage_GetKind(item->info.guid) == NKFXPKG_VIDEOFX) {
            // The item starts zeroed and at most 259 characters are copied, so a longer name is
            // cut and the zero behind it stays as the terminator.
            tVIDEOFXPACKAGEITEM p = {item->info.guid, {}};
            wcsncpy(p.szName, item->info.szName, 259);
            items.push_back(p);
        }
    }
    return items;
}

// The result of FxDrop_Classify. It decides whether the drop goes through the plug-in calls or the
// package calls, which take different item types.
enum { FXDROP_NONE = 0, FXDROP_PLUGINS = 1, FXDROP_PACKAGES = 2 };

// What the list's first entry is: a usable video plug-in that is no compositor (and no transition
// unless transitions are allowed), a video effect package (or transition package when allowed),
// or neither.
int FxDrop_Classify(const tNKLIST* list, bool allowTransitions)
{
    // Only the first entry decides. Later entries of another kind don't change the answer;
    // VideoItems and VideoPackages filter them out when the drop is carried out.
    const tPLUGINDRAGITEM* first = PlugInDrag_GetItem(list, 0);
    if (!first || !(first->dwFlags & PLUGINDRAG_VIDEO))
        return FXDROP_NONE;
    if (PlugInDrag_IsPlugIn(first)) {
        const int32_t kind = PlugInTree_GetVideoPlugInKind(first->info.guid);
        // Events are asked with transitions allowed, tracks without. A transition therefore
        // classifies as usable on an event, and the caller must have found a fade for it first.
        return kind != NKVPKIND_COMPOSITOR && (allowTransitions || kind != NKVPKIND_TRANSITION) ? FXDROP_PLUGINS
                                                                                                 : FXDROP_NONE;
    }
    if ((first->info.dwFlags & PIF_PACKAGE) && !(first->info.dwFlags & (PIF_FOLDER | PIF_MISSING))) {
        const int32_t kind = FxPackage_GetKind(first->info.guid);
        return kind == NKFXPKG_VIDEOFX || (allowTransitions && kind == NKFXPKG_TRANSITION) ? FXDROP_PACKAGES
                                                                                           : FXDROP_NONE;
    }
    return FXDROP_NONE;
}

// Whether the list's first entry is a transition plug-in or a transition package.
bool IsTransitionDrop(const tNKLIST* list)
{
    const tPLUGINDRAGITEM* first = PlugInDrag_GetItem(list, 0);
    if (!first || !(first->dwFlags & PLUGINDRAG_VIDEO))
        return false;
    if (PlugInDrag_IsPlugIn(first))
        return PlugInTree_GetVideoPlugInKind(first->info.guid) == NKVPKIND_TRANSITION;
    // Folder and missing flags are not tested here; FxDrop_Classify turns such packages down
    // afterwards.
    return (first->info.dwFlags & PIF_PACKAGE) && FxPackage_GetKind(first->info.guid) == NKFXPKG_TRANSITION;
}

// The fade a transition dropped at the time lands on.
struct tFADEHIT {
    // FADESIDE_NONE when the search found no fade; FadeAt then reports false and the other fields
    // are not to be used.
    int32_t    side;
    int32_t    kind;
    tEVENT*    event;
    // Filled by the fade search and handed on unchanged to the call that puts the transition on
    // the fade.
    tFADEEDITS edits;
};

// Looks for a fade edge within four pixels of the time at the current zoom. The hit counts only
// when the search names both a side and a video event.
bool FadeAt(tTRACKVIEW* view, tTRACK* track, int64_t time, int quick, tFADEHIT* out)
{
    *out = {};
    int has = 0;
    out->side = VideoFx_FindTransitionAt(track, time, TrackView_PixelsToTime(view, 4), quick, &has, &out->event,
                                         &out->edits, &out->kind, 1);
    return out->side != FADESIDE_NONE && out->event && out->event->nType == TRACKTYPE_VIDEO;
}

// Collects the class ids of the list's audio plug-ins. Packages are not taken here; AudioPackage
// deals with them.
std::vector<GUID> AudioItems(const tNKLIST* list)
{
    std::vector<GUID> items;
    for (int32_t i = 0; i < PlugInDrag_GetCount(list); ++i) {
        const tPLUGINDRAGITEM* item = PlugInDrag_GetItem(list, i);
        if (item && !(item->dwFlags & PLUGINDRAG_VIDEO) && PlugInDrag_IsPlugIn(item))
            items.push_back(item->info.guid);
    }
    return items;
}

// The audio package a list carries (its first item), or null.
const tPLUGINDRAGITEM* AudioPackage(const tNKLIST* list)
{
    const tPLUGINDRAGITEM* first = PlugInDrag_GetItem(list, 0);
    return first && (first->info.dwFlags & PIF_PACKAGE) && !(first->dwFlags & PLUGINDRAG_VIDEO) &&
                   !(first->info.dwFlags & (PIF_FOLDER | PIF_MISSING))
               ? first
               : nullptr;
}

// A media generator package the list carries first, or null: dropped on a video track it becomes
// generated media with the package's settings.
const tPLUGINDRAGITEM* GeneratorPackage(const tNKLIST* list)
{
    const tPLUGINDRAGITEM* first = PlugInDrag_GetItem(list, 0);
    return first && (first->dwFlags & PLUGINDRAG_VIDEO) && (first->info.dwFlags & PIF_PACKAGE) &&
                   !(first->info.dwFlags & (PIF_FOLDER | PIF_MISSING)) &&
                   FxPackage_GetKind(first->info.guid) == NKFXPKG_GENERATOR
               ? first
               : nullptr;
}

// The media generator a list carries (its first item is one), or null: dropped on a video track it
// becomes generated media, as a media file dropped there becomes an event.
const tPLUGINDRAGITEM* Generator(const tNKLIST* list)
{
    const tPLUGINDRAGITEM* first = PlugInDrag_GetItem(list, 0);
    if (!first || !(first->dwFlags & PLUGINDRAG_VIDEO) || !PlugInDrag_IsPlugIn(first))
        return nullptr;
    // The entry's own flags don't tell a generator from an effect, so the class id is looked up
    // among the listed video plug-ins and the kind is read there.
    for (int32_t i = 0; i < PlugInLists_GetVideoCount(); ++i)
        if (const tVIDEOPLUGINENTRY* e = PlugInLists_GetVideo(i);
            e && IsEqualGUID(e->clsid, first->info.guid) && e->nKind == NKVPKIND_GENERATOR)
            return first;
    return nullptr;
}

// Adding single plug-ins needs an audio track, room in its chain and the preference that allows
// any effect as a track insert. A package drop does not go through this test.
bool AudioTrackTakes(const tTRACK* track)
{
    return track && track->nType == TRACKTYPE_AUDIO && TrackFx_CanAdd(track) && g_Prefs.allowAnyFXAsTrackInsert;
}

// Adds the list's audio plug-ins to the track's chain and returns how many went in. The chain is
// saved before the first addition, because the undo step has to hold the state from before the
// change.
int32_t DropOnAudioTrack(tPROJECT* project, tTRACK* track, const tNKLIST* list)
{
    (void)EditTx_Begin(project, kEditKindTrackFxDrop, L"Track FX Drop");
    (void)EditTx_SaveTrack(project, track, UNDOSAVE_TRACKFXLIST, 0);
    int32_t added = 0;
    for (int32_t i = 0; i < PlugInDrag_GetCount(list); ++i) {
        const tPLUGINDRAGITEM* item = PlugInDrag_GetItem(list, i);
        // A plug-in that cannot be added is passed over and the loop goes on, so one failure does
        // not stop the others.
        if (item && !(item->dwFlags & PLUGINDRAG_VIDEO) && PlugInDrag_IsPlugIn(item)
            && TrackFx_AddByClsid(project, track, item->info.guid, 0, 1) == NK_S_OK)
            ++added;
    }
    // With nothing added the project is not marked as changed, and the step is ended with 1 in
    // place of 0.
    if (added)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, added ? 0 : 1);
    return added;
}

// True for the timeline window itself and for its child windows at any depth, since the pointer
// may be over a child when the manager asks.
bool TargetContains(HWND hwnd)
{
    return s_Target && s_Target->hwnd && hwnd && (hwnd == s_Target->hwnd || IsChild(s_Target->hwnd, hwnd));
}

// Passes the drag on to the registered view; the coordinates stay in screen units until
// UnderPointer converts them.
LRESULT TargetDrop(const tNKLIST* list, POINT screen, int phase)
{
    return s_Target ? TrackView_PlugInDrop(s_Target, list, screen.x, screen.y, phase) : 0;
}

// Registration and removal both pass this object's address, so it has to be the same static object
// for as long as the view is registered.
const tPLUGINDROPTARGET kTarget = {TargetContains, nullptr, TargetDrop};

} // namespace

LRESULT TrackView_PlugInDrop(tTRACKVIEW* view, const tNKLIST* list, int screenX, int screenY, int phase)
{
    // With no view or an empty list the pointer must show a refusal while dragging, but any other
    // phase, a right-button drop included, answers 0.
    if (!view || PlugInDrag_GetCount(list) == 0)
        return phase == PLUGINDROP_OVER ? PLUGINDROP_NO : 0;
    if (phase == PLUGINDROP_DROPRIGHT)
        return 1;
    if (phase != PLUGINDROP_OVER && phase != PLUGINDROP_DROP)
        return 0;
    tDROPTARGET at;
    // While recording, no target counts as hit. All the candidates below then stay null, so
    // dragging shows a refusal and dropping changes nothing.
    const bool over = UnderPointer(view, screenX, screenY, &at) && !(g_AppFlags & APPF_RECORDING);
    const tPLUGINDRAGITEM* audioPackage = AudioPackage(list);
    const tPLUGINDRAGITEM* generatorPackage = GeneratorPackage(list);
    const tPLUGINDRAGITEM* generator = Generator(list);
    const tPLUGINDRAGITEM* first = PlugInDrag_GetItem(list, 0);
    const bool videoList = first && (first->dwFlags & PLUGINDRAG_VIDEO);
    tEVENT* event = over && at.event && at.event->nType == TRACKTYPE_VIDEO ? at.event : nullptr;
    // An event under the pointer hides its track: the track is a target only where no event was
    // hit. The test of over comes first because at.track may be null without it.
    tTRACK* videoTrack = over && !at.event && at.track->nType == TRACKTYPE_VIDEO ? at.track : nullptr;
    tTRACK* audioTrack = over && !at.event && AudioTrackTakes(at.track) ? at.track : nullptr;
    // A package replaces the chain, so a full chain takes one too.
    tTRACK* packageTrack = over && !at.event && at.track->nType == TRACKTYPE_AUDIO ? at.track : nullptr;
    // The event has to have an active take, because the drop renders the event into a new one.
    tEVENT* audioEvent = over && at.event && at.event->nType == TRACKTYPE_AUDIO && at.event->pActiveTake ? at.event : nullptr;
    const bool selected = event && (event->dwFlags & EVF_SELECTED);
    // GetKeyState is negative while the key is down, so holding Ctrl sets quick, which goes to the
    // fade search and to the add calls.
    const int quick = GetKeyState(VK_CONTROL) < 0;
    // A transition goes only onto a fade edge of the event under the pointer.
    const bool transition = videoList && IsTransitionDrop(list);
    tFADEHIT fade = {};
    // The search runs only for a transition over a video event; otherwise the fade record stays
    // zeroed and is not read.
    const bool onFade = event && transition && FadeAt(view, at.track, at.time, quick, &fade);
    // A transition away from any fade edge gives FXDROP_NONE, so it is refused and does not fall
    // into the effect chain branch.
    const int onEvent = event && (!transition || onFade) ? FxDrop_Classify(list, true) : FXDROP_NONE;
    const int onTrack = videoTrack ? FxDrop_Classify(list, false) : FXDROP_NONE;
    // These tests follow the order of the drop branches below. Change both together, or the cursor
    // will promise something that the drop does not do.
    if (phase == PLUGINDROP_OVER) {
        if (generatorPackage)
            return videoTrack ? PLUGINDROP_YES : PLUGINDROP_NO;
        if (generator)
            return videoTrack ? PLUGINDROP_YES : PLUGINDROP_NO;
        if (audioPackage)
            return packageTrack ? PLUGINDROP_YES : PLUGINDROP_NO;
        // For a selected event the answer is 56 rather than 16, telling the manager that the drop
        // also reaches the other selected events.
        if (onEvent != FXDROP_NONE)
            return selected ? kAcceptSelection : PLUGINDROP_YES;
        if (onTrack != FXDROP_NONE)
            return PLUGINDROP_YES;
        if (!videoList && audioTrack && PlugInDrag_CountDroppable(list) > 0)
            return PLUGINDROP_YES;
        if (!videoList && audioEvent && !AudioItems(list).empty())
            return PLUGINDROP_YES;
        return PLUGINDROP_NO;
    }
    tPROJECT* project = view->project;
    if (generatorPackage) {
        if (!videoTrack)
            return 1;
        const NKRESULT hr = Cmd_DropGeneratorPackage(project, videoTrack, generatorPackage->info.guid, at.time);
        // The failure is shown here, yet the call still refreshes the view and answers 1 like a
        // drop that worked.
        if (NK_FAILED(hr))
            WindowHook_ErrorBox(view->hwnd, MB_ICONEXCLAMATION, 8, hr, nullptr);
    } else if (generator) {
        if (!videoTrack)
            return 1;
        (void)Cmd_DropGeneratedMedia(project, videoTrack, generator->info.guid, at.time);
    } else if (audioPackage) {
        if (!packageTrack)
            return 1;
        (void)AudioPackage_ApplyToTrack(project, packageTrack, audioPackage->info.guid, GetAncestor(view->hwnd, GA_ROOT));
    } else if (onEvent != FXDROP_NONE && transition) {
        // The fade's transition is replaced, and the same fades of the other selected events with
        // it, in one step.
        const bool withSelection = (fade.event->dwFlags & EVF_SELECTED) != 0;
        (void)EditTx_Begin(project, EDITKIND_REPLACETRANSITION, nullptr);
        NKRESULT hr;
        if (onEvent == FXDROP_PLUGINS) {
            const tVIDEOFXITEM item = {VFXITEM_ENABLED, first->info.guid,
                                       (first->dwFlags & PLUGINDRAG_PRESET) ? first->nPreset : -1};
            // The edit goes to the event and side that the fade search returned, not to the event
            // variable that was found under the pointer.
            hr = VideoFx_DropTransitionOnFade(fade.event, fade.side, &item, &fade.edits, 0);
            // The selection follows only after the first replacement succeeded, so a transition
            // that the fade refuses is not spread to the other events.
            if (NK_SUCCEEDED(hr) && withSelection &&
                VideoFx_ApplyTransitionToSelection(project, fade.event, fade.side, &item, fade.kind, quick, 1) > 0)
                EditTx_MarkDirty(project);
        } else {
            tVIDEOFXPACKAGEITEM package = {first->info.guid, {}};
            wcsncpy(package.szName, first->info.szName, 259);
            hr = VideoFx_DropTransitionPackageOnFade(fade.event, fade.side, &package, &fade.edits, 0);
            if (NK_SUCCEEDED(hr) && withSelection &&
                VideoFx_ApplyTransitionToSelection(project, fade.event, fade.side, &package, fade.kind, quick, 1) > 0)
                EditTx_MarkDirty(project);
        }
        (void)EditTx_End(project, 0);
        // The undo step is already closed at this point, so it does not stay open while the
        // message box waits for the user.
        if (NK_FAILED(hr))
            WindowHook_ErrorBox(view->hwnd, MB_ICONEXCLAMATION, 8, hr, nullptr);
    } else if (onEvent == FXDROP_PACKAGES) {
        const std::vector<tVIDEOFXPACKAGEITEM> packages = VideoPackages(list);
        (void)EditTx_Begin(project, EDITKIND_ADDPLUGIN, nullptr);
        // The event under the pointer comes first, then the selection if that event belongs to it.
        // Both calls lie between the same begin and end, which makes them one undo step.
        VideoFx_AddPackagesToEvent(event, packages.data(), (int32_t)packages.size(), 1);
        if (selected)
            VideoFx_AddPackagesToSelection(project, packages.data(), (int32_t)packages.size(), event, 1);
        (void)EditTx_End(project, 0);
    } else if (onTrack == FXDROP_PACKAGES) {
        const std::vector<tVIDEOFXPACKAGEITEM> packages = VideoPackages(list);
        VideoFx_AddPackagesToTrack(videoTrack, packages.data(), (int32_t)packages.size(), VFXCHAIN_TRACK);
    } else if (onEvent == FXDROP_PLUGINS) {
        // The other selected events get the same plug-ins in the same step.
        const std::vector<tVIDEOFXITEM> video = VideoItems(list, false);
        (void)EditTx_Begin(project, EDITKIND_ADDPLUGIN, nullptr);
        VideoFx_AddToEvent(event, video.data(), (int32_t)video.size(), at.time, quick,
                           VIDEOFX_APPEND_POSITION, 0);
        if (selected)
            VideoFx_AddToSelection(project, video.data(), (int32_t)video.size(), event, 1);
        (void)EditTx_End(project, 0);
    } else if (onTrack == FXDROP_PLUGINS) {
        // The track rule also drops generators that come later in the list; a list that starts
        // with one was handled further up.
        const std::vector<tVIDEOFXITEM> video = VideoItems(list, true);
        VideoFx_AddToTrack(videoTrack, video.data(), (int32_t)video.size(), at.time, quick, VFXCHAIN_TRACK,
                           VIDEOFX_APPEND_POSITION);
    } else if (!videoList && audioTrack) {
        DropOnAudioTrack(project, audioTrack, list);
    } else if (!videoList && audioEvent) {
        // The event is rendered through the chain into a new take (one undo step when it is added).
        const std::vector<GUID> plugIns = AudioItems(list);
        // The list may hold no audio plug-in at all, for example only a folder. Nothing is
        // rendered then, but the call still answers 1.
        if (!plugIns.empty())
            (void)EventFx_ApplyPlugIns(GetAncestor(view->hwnd, GA_ROOT), audioEvent, plugIns.data(),
                                       static_cast<int32_t>(plugIns.size()));
    } else {
        return 1;
    }
    // Reached by every branch that tried an edit, even a failed one; drops without a suitable
    // target returned 1 before this.
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    return 1;
}

// The view is stored before the table is added, so a callback that comes at once already finds it.
// A later registration replaces the earlier view.
void TrackView_RegisterPlugInDrops(tTRACKVIEW* view)
{
    s_Target = view;
    PlugInChooser_AddDropTarget(&kTarget);
}

// Takes the steps in reverse: the table goes first, so the manager has stopped asking by the time
// the pointer is cleared.
void TrackView_UnregisterPlugInDrops()
{
    PlugInChooser_RemoveDropTarget(&kTarget);
    s_Target = nullptr;
}
