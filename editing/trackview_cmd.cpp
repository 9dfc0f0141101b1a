// The main timeline's command dispatcher: commands of the frame's menus, the keys, the track area's
// popup menus and the tools, with the hit record of a click as their target. Commands whose
// operation is not built here (the clipboard, splits, the dialogs of other windows) do nothing.
#include "editing/editing.h"
#include "editing/event_menu.h"
#include "editing/insert_events.h"
#include "editing/main_timeline.h"
#include "editing/marker_bar.h"

#include <algorithm>
#include <vector>

#include "editing/timeline_edits.h"
#include "editing/tools.h"
#include "framework/helpers.h"
#include "editing/track_commands.h"
#include "include/envelope.h"
#include "mediapool/event_props.h"
#include "mediapool/mediapool.h"
#include "include/event.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/event_groups.h"
#include "model/bus_track_row.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"
#include "model/track_compute.h"
#include "model/transitions.h"
#include "nkplugin.h"
#include "model/video_fx.h"
#include "include/media.h"
#include "media/media.h"
#include "media/media_meta_readers.h"
#include "nklist.h"
#include "notbuilt.h"
#include "persist/undo_buffer.h"
#include "preview/trimmer.h"
#include "persist/undo_ids.h"
#include "timeline/displaylist.h"
#include "timeline/time_ruler.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "render/event_fx.h"
#include "timeline/window_hooks.h"
#include "tracks/header_colors.h"
#include "tracks/header_commands.h"
#include "tracks/bus_rows.h"
#include "tracks/fx_param_chooser.h"
#include "tracks/header_menus.h"
#include "tracks/track_envelopes.h"
#include "tracks/keyframes/keyframe_source.h"
#include "motion/pancrop_wnd.h"

#include "resources/command_ids.h"
#include "resources/frame_res.h"


namespace {

// Opens the event's active take in the audio editor of the preferences, at the region it plays (in
// samples of its stream), or its still in the image editor. An offline media opens nothing.
void OpenInEditor(tEVENT* e, int id)
{
    // An event without an active take, or a take without media, ends here like an offline media
    // does, so the code below can use the take and the media unchecked.
    tTAKE* take = e ? e->pActiveTake : nullptr;
    tMEDIA* media = take ? take->pMedia : nullptr;
    if (!media || (media->dwFlags & MEDIAF_OFFLINE))
        return;
    if (id == ID_TOOLS_VIDEO_OPEN_IN_IMAGE_EDITOR) {
        WindowHook_OpenInImageEditor(media->szPath);
        return;
    }
    const tMEDIASTREAM* stream = Media_FindStream(media, MEDIASTREAM_AUDIO);
    if (!stream)
        return;
    // The rate comes from the stream's format, which may be missing. Without a rate the played
    // region can't be turned into samples, so the file is opened with start 0 and length -1 in
    // place of a computed region.
    const uint32_t rate = stream->audio.pFormat ? stream->audio.pFormat->nSamplesPerSec : 0;
    if (!rate) {
        WindowHook_OpenInAudioEditor(media->szPath, 0, -1, 0);
        return;
    }
    // A playback rate of zero or less counts as normal speed. Offset and length are scaled by the
    // rate to get media time: at rate 2.0 an event 1000 units long plays 2000 units of its media.
    // Adding 0.5 before the cast rounds a positive value to the nearest unit instead of cutting it
    // off.
    const double r = e->dRate > 0 ? e->dRate : 1.0;
    const int64_t start = static_cast<int64_t>(static_cast<double>(take->nOffset) * r + 0.5);
    int64_t length = static_cast<int64_t>(static_cast<double>(e->nLength) * r + 0.5);
    // The stream's length is held in samples, so it is converted to time before the comparison.
    // The cap matters for an event longer than its media, which would otherwise ask the editor for
    // more than the stream holds.
    const int64_t streamLength = Time_FromSampleCount(stream->audio.nSampleCount, rate);
    if (length > streamLength)
        length = streamLength;
    WindowHook_OpenInAudioEditor(media->szPath, Time_ToSampleCount(start, rate), Time_ToSampleCount(length, rate), 0);
}

const int32_t kEditKindSwitches = 52;          // "Event Switches Change"
const int32_t kEditKindAddEventEnvelope = 54;
const int32_t kEditKindDeleteEventEnvelope = 56;

// Returns a copy of the pointers in the selection list, or an empty vector when there is no list.
// Commands that change the selection while they loop need this copy, because view->selectedEvents
// may then change under them. The events themselves are not copied.
std::vector<tEVENT*> Selected(tTRACKVIEW* view)
{
    std::vector<tEVENT*> out;
    if (view->selectedEvents) {
        tEVENT* const* items = static_cast<tEVENT* const*>(view->selectedEvents->pItems);
        out.assign(items, items + view->selectedEvents->nCount);
    }
    return out;
}

// SendMessageW returns after the frame has dealt with the command, so whatever the frame does has
// happened before the caller goes on to its refresh. Without a frame window nothing is sent.
void SendToFrame(int id)
{
    if (HWND frame = WindowHook_FrameWindow())
        SendMessageW(frame, WM_COMMAND, (WPARAM)id, 0);
}

void Refresh(tTRACKVIEW* view)
{
    TrackView_MarkChanged(view);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
}

void SetActiveTake(tTRACKVIEW* view, tEVENT* e, int index)
{
    // The index counts takes from zero. A null event, an index out of range and the take that is
    // already active all leave before the edit step is opened, so picking the current take again
    // makes no step.
    if (!e || index < 0 || index >= Event_GetTakeCount(e) || index == Event_GetActiveTakeIndex(e))
        return;
    (void)EditTx_Begin(view->project, EDITKIND_ACTIVETAKE, nullptr);
    // The event is saved before it is changed; saving afterwards would record the new take as the
    // old state.
    EditTx_SaveEvent(view->project, e, UNDOSAVE_EVENT, 0);
    const bool ok = NK_SUCCEEDED(Event_SetActiveTake(view->project, e, index));
    if (ok)
        EditTx_MarkDirty(view->project);
    (void)EditTx_End(view->project, ok ? 0 : 1);
}

// Moves each event to its next or previous take, wrapping round at the ends, with one edit step
// for all of them. The step is opened at the first event that has at least two takes, so a
// selection without such an event opens none.
void RotateTakes(tTRACKVIEW* view, const std::vector<tEVENT*>& events, bool forward)
{
    bool open = false;
    for (tEVENT* e : events) {
        const int n = Event_GetTakeCount(e);
        if (n < 2)
            continue;
        if (!open) {
            (void)EditTx_Begin(view->project, EDITKIND_ACTIVETAKE, nullptr);
            open = true;
        }
        EditTx_SaveEvent(view->project, e, UNDOSAVE_EVENT, 0);
        // A negative index, meaning no active take, counts as take 0.
        const int active = std::max(0, Event_GetActiveTakeIndex(e));
        // Stepping back adds n - 1 instead of subtracting 1, which keeps the left side of the
        // modulo from going negative. With 3 takes, back from 0 gives (0 + 2) % 3 = 2 and forward
        // from 2 gives (2 + 1) % 3 = 0.
        Event_SetActiveTake(view->project, e, (active + (forward ? 1 : n - 1)) % n);
    }
    if (open) {
        EditTx_MarkDirty(view->project);
        (void)EditTx_End(view->project, 0);
    }
}

// Deletes the active take and then makes the first remaining one active, if any remains. The take
// count is read again after the deletion for that reason.
void DeleteActiveTake(tTRACKVIEW* view, tEVENT* e)
{
    if (!e || !e->pActiveTake)
        return;
    (void)EditTx_Begin(view->project, EDITKIND_DELETEACTIVETAKE, nullptr);
    EditTx_SaveEvent(view->project, e, UNDOSAVE_EVENT, 0);
    const bool ok = NK_SUCCEEDED(Event_DeleteTake(view->project, e, e->pActiveTake));
    if (ok && Event_GetTakeCount(e) > 0)
        Event_SetActiveTake(view->project, e, 0);
    if (ok)
        EditTx_MarkDirty(view->project);
    (void)EditTx_End(view->project, ok ? 0 : 1);
}

// Track envelopes of a kind, on the track or across the selection it belongs to: shown when
// hidden, removed when every target has it, else inserted.
void ToggleTrackEnvelope(tTRACKVIEW* view, tTRACK* track, int32_t kind)
{
    if (!track)
        return;
    TrackEnvelope_Toggle(view->project, track, kind, 0);
    Project_OrChanges(view->project, 0x20000000);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
}

// The sets of a video event that may hold a kind: the event's own, and for transition progress
// the sets of its transitions.
std::vector<tENVELOPESET*> SetsForKind(tEVENT* e, int32_t kind)
{
    std::vector<tENVELOPESET*> sets;
    // Transition progress belongs to the transition of one fade side, so an event can give two
    // sets, one or none; other kinds give at most one. The fade sets are addresses inside the
    // event's video properties, so the result must not be kept beyond them.
    if (kind != ENVKIND_TRANSITION) {
        if (tENVELOPESET* set = Event_EditEnvelopes(e))
            sets.push_back(set);
    } else if (tVIDEOEVENTPROPS* v = e->props.pVideo) {
        if (v->pFadeInTransition && v->pFadeInTransition->nCount)
            sets.push_back(&v->fadeInEnvelopes);
        if (v->pFadeOutTransition && v->pFadeOutTransition->nCount)
            sets.push_back(&v->fadeOutEnvelopes);
    }
    return sets;
}

// Adds the envelope to the events that lack it, or removes it when every video event has it. Other
// events are ignored. With three video events of which two have the kind, the first run adds it to
// the third and leaves the others as they are; the second run finds it on all three and removes it
// from each.
void ToggleEventEnvelopes(tTRACKVIEW* view, const std::vector<tEVENT*>& events, int32_t kind)
{
    std::vector<tEVENT*> video;
    int having = 0;
    for (tEVENT* e : events)
        if (e->nType == TRACKTYPE_VIDEO && e->props.pVideo) {
            video.push_back(e);
            // The three sets are searched whatever the kind is, so transition progress on either
            // fade side is enough for the event to count as having it.
            bool has = EnvelopeSet_Find(Event_Envelopes(e), kind) || EnvelopeSet_Find(&e->props.pVideo->fadeInEnvelopes, kind)
                       || EnvelopeSet_Find(&e->props.pVideo->fadeOutEnvelopes, kind);
            having += has ? 1 : 0;
        }
    if (video.empty())
        return;
    const bool remove = having == (int)video.size();
    tENVELOPEKINDINFO info = {};
    // Limits and default value are needed for adding but not for removing, so an unknown kind
    // stops the command just when it would have to add. This is checked before the step is opened.
    if (!remove && !EnvelopeKind_GetInfo(kind, &info))
        return;
    (void)EditTx_Begin(view->project, remove ? kEditKindDeleteEventEnvelope : kEditKindAddEventEnvelope, nullptr);
    bool changed = false;
    for (tEVENT* e : video) {
        EditTx_SaveEvent(view->project, e, UNDOSAVE_EVENT, 0);
        // The lock is taken after the event is saved and is released at the end of each round, so
        // it is held for the changes to one event at a time.
        CProjectLock lock(view->project, 1);
        for (tENVELOPESET* set : SetsForKind(e, kind)) {
            if (remove) {
                // Just NK_S_OK counts as a change. NK_S_FALSE is a success code too, so a plain
                // success test would also count calls that changed nothing.
                changed |= EnvelopeSet_RemoveKind(set, nullptr, kind) == NK_S_OK;
            } else if (!EnvelopeSet_Find(set, kind)) {
                // The new envelope starts with a single point at time 0 that holds the kind's
                // default value, and it spans the whole set.
                const tNKENVELOPE_PT first = {0, info.fDefault, EnvelopeKind_DefaultCurve(kind), {}, 0, 0};
                changed |= EnvelopeSet_CreateEnvelope(set, 0, set->nSpan, info.fMin, info.fMax, info.fDefault, kind, 1,
                                                      &first) == NK_S_OK;
            }
        }
    }
    // Nothing may have changed even though events were found: an event without a transition gives
    // no sets for transition progress. The step is then ended with 1 and the project is not marked
    // dirty.
    if (changed)
        EditTx_MarkDirty(view->project);
    (void)EditTx_End(view->project, changed ? 0 : 1);
    Project_OrChanges(view->project, 0x20000000);
}

// Puts the events into one new group, taking each out of its former group first. Fewer than two
// events make no group. The first failing call ends the loop and the step is ended with 1.
void CreateGroup(tTRACKVIEW* view, const std::vector<tEVENT*>& events)
{
    if (events.size() < 2)
        return;
    (void)EditTx_Begin(view->project, EDITKIND_CREATEGROUP, nullptr);
    // The group list is saved apart from the events, because both change: the list gains a group
    // and each event its membership.
    EditTx_SaveEventGroups(view->project);
    tEVENTGROUP* group = nullptr;
    int32_t index = -1;
    NKRESULT hr = EventGroup_Create(view->project, 3, &group, &index);
    for (size_t i = 0; NK_SUCCEEDED(hr) && i < events.size(); ++i) {
        EditTx_SaveEvent(view->project, events[i], UNDOSAVE_EVENT, 0);
        EventGroup_RemoveEvent(view->project, events[i], 1);
        // The group is fetched by its index in each round, after the removal has worked on the
        // project's groups, instead of using the pointer from EventGroup_Create throughout.
        group = Project_GetEventGroup(view->project, index);
        hr = EventGroup_AddEvent(view->project, group, events[i]);
    }
    if (NK_SUCCEEDED(hr))
        EditTx_MarkDirty(view->project);
    (void)EditTx_End(view->project, NK_SUCCEEDED(hr) ? 0 : 1);
    TrackView_CommitEventSelection(view);
}

// Takes each event out of its group, or with clearWholeGroup dissolves the whole group, including
// members that are not selected. The step is opened and the group list saved at the first event
// that belongs to a group, so ungrouped events alone make no step.
void RemoveFromGroups(tTRACKVIEW* view, const std::vector<tEVENT*>& events, bool clearWholeGroup)
{
    bool open = false;
    for (tEVENT* e : events) {
        if (e->nGroupCount <= 0)
            continue;
        if (!open) {
            (void)EditTx_Begin(view->project, clearWholeGroup ? EDITKIND_CLEARGROUP : EDITKIND_REMOVEFROMGROUP, nullptr);
            EditTx_SaveEventGroups(view->project);
            open = true;
        }
        int32_t position = 0;
        tEVENTGROUP* group = EventGroup_FindOfEvent(view->project, &position, e);
        if (clearWholeGroup && group) {
            // Deleting a group affects all its members, so each one is saved first, selected or
            // not. The group holds them as 64-bit ids, not pointers; an id that no longer leads to
            // an event is skipped.
            if (group->pMembers) {
                const uint64_t* ids = static_cast<const uint64_t*>(group->pMembers->pItems);
                for (int32_t k = 0; k < group->pMembers->nCount; ++k)
                    if (tEVENT* mate = EventGroup_FindEventById(view->project, nullptr, ids[k]))
                        EditTx_SaveEvent(view->project, mate, UNDOSAVE_EVENT, 0);
            }
            EventGroup_Delete(view->project, group);
        } else {
            EditTx_SaveEvent(view->project, e, UNDOSAVE_EVENT, 0);
            // An event can carry a group count although no group is found for it. Its count is
            // then set to zero, so that it no longer passes for grouped.
            if (group)
                EventGroup_RemoveEventFrom(view->project, group, e, 1);
            else
                e->nGroupCount = 0;
        }
    }
    if (open) {
        EditTx_MarkDirty(view->project);
        (void)EditTx_End(view->project, 0);
        TrackView_CommitEventSelection(view);
    }
}

// With a target, the group of that event becomes the selection, or is added to it when Shift is
// held. Without a target, the selection stays and grows by the groups of the events in it.
void SelectGroups(tTRACKVIEW* view, tEVENT* target, bool shift)
{
    // The starting events are a separate vector because the loop below extends the selection list
    // it was read from.
    std::vector<tEVENT*> roots = target ? std::vector<tEVENT*>{target} : Selected(view);
    if (target && !shift)
        TrackView_DeselectAllEvents(view);
    for (tEVENT* e : roots)
        TrackView_SelectWithGroup(view, e);
    if (view->selectedEvents)
        EventGroup_MarkGroupMates(view->project, view->selectedEvents);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

// The event and every later one on the timeline.
void SelectEventsToEnd(tTRACKVIEW* view, tEVENT* target)
{
    if (!target)
        return;
    tNKLIST* tracks = Project_GetTracks(view->project);
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        for (int k = 0; k < Track_GetEventCount(t); ++k) {
            tEVENT* e = Track_Events(t)[k];
            // Start times decide, across all tracks. With a target starting at 500, an event from
            // 400 to 900 is left out although it overlaps, while one on another track starting at
            // 500 is taken. Events already selected are skipped and the earlier selection is kept.
            if (e->nStart >= target->nStart && !(e->dwFlags & EVF_SELECTED))
                TrackView_SelectEvent(view, e);
        }
    }
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

// An event button's square in screen coordinates, where a window opens from; null when the button
// is not shown (button 0 effects, 2 generator).
const RECT* ButtonAnchor(tTRACKVIEW* view, tEVENT* e, int button, RECT* from)
{
    // The order of this table is the meaning of the button argument, which also indexes the
    // display's buttons; it must be 0, 1 or 2.
    static const uint32_t kPlaced[3] = {TVED_FXBUTTON, TVED_PANBUTTON, TVED_GENBUTTON};
    if (!e->pTrack || !view->hwnd)
        return nullptr;
    // Placing the buttons first brings the flags and positions read below up to date for this
    // event.
    TrackView_PlaceEventButtons(view, e->pTrack->nListIndex, e);
    const tTVEVENTDISPLAY* d = Event_GetViewDisplay(e);
    if (!d || !(d->flags & kPlaced[button]))
        return nullptr;
    // The stored point is the button's centre, from which a square of 20 by 20 pixels is made: a
    // centre of (100, 40) gives 90, 30, 110, 50.
    const POINT c = d->buttons[button];
    *from = {c.x - 10, c.y - 10, c.x + 10, c.y + 10};
    // The rectangle is passed as its two corner points, hence the count of 2; the null window
    // stands for the screen. The result is the caller's own RECT, so it must live until the window
    // has been opened.
    MapWindowPoints(view->hwnd, nullptr, reinterpret_cast<POINT*>(from), 2);
    return from;
}

// The Video FX window on the event's effects, growing from its button when it shows.
const RECT* FxButtonAnchor(tTRACKVIEW* view, tEVENT* e, RECT* from)
{
    return ButtonAnchor(view, e, 0, from);
}

void OpenEventFx(tTRACKVIEW* view, tEVENT* e)
{
    if (!e || e->nType != TRACKTYPE_VIDEO)
        return;
    const tVIDEOFXHOOKS& fx = VideoFx_GetHooks();
    // The window is reached through a hook that may be unset, in which case the command does
    // nothing. With the hook set it opens even when the button isn't shown; the anchor is then
    // null.
    if (!fx.pfnWndOpen)
        return;
    RECT from = {};
    fx.pfnWndOpen(VFXCHAIN_EVENT, e, FxButtonAnchor(view, e, &from));
}

void OpenEventPanCrop(tTRACKVIEW* view, tEVENT* e)
{
    if (!e || e->nType != TRACKTYPE_VIDEO)
        return;
    tKEYFRAMESOURCE source = {};
    source.kind = KFSOURCE_EVENT;
    source.owner = e;
    source.index = -1;
    RECT from = {};
    PanCropWnd_Show(&source, FxButtonAnchor(view, e, &from));
}

// Tells which commands ApplySwitch accepts. TrackView_RunCommand also uses it to count a switch as
// handled when nothing is selected, so a new switch needs an entry here as well as a case in
// ApplySwitch.
bool IsSwitch(int id)
{
    switch (id) {
    case ID_EDIT_EVENT_NORMALIZE: case ID_EDIT_EVENT_LOOP: case ID_EDIT_EVENT_INVERT_PHASE:
    case ID_EDIT_EVENT_LOCK_IN_PLACE: case ID_EDIT_EVENT_MUTE: case ID_EDIT_EVENT_HIDE: case ID_EDIT_EVENT_LOCK:
    case ID_EDIT_EVENT_REVERSE_FLAG: case ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO: case ID_EDIT_EVENT_SMART_RESAMPLE:
    case ID_EDIT_EVENT_FORCE_RESAMPLE: case ID_EDIT_EVENT_DISABLE_RESAMPLE: case 32504: case 32505:
    case ID_EDIT_EVENT_REDUCE_INTERLACE_FLICKER:
        return true;
    default:
        return id >= ID_EDIT_CHANNELS_LEFT_ONLY && id <= ID_EDIT_CHANNELS_BOTH;
    }
}

// The switch pass over the selection: one step; the state is read once before it.
void ApplySwitch(tTRACKVIEW* view, int id, const std::vector<tEVENT*>& events)
{
    // TrackView_RunCommand calls this after any selection command, so ids that are not switches
    // must leave here without opening a step.
    if (!IsSwitch(id) || events.empty())
        return;
    // "all" keeps the bits that every event has and "any" those that at least one has, so they
    // start from all ones and from zero. "video" works like "all", over the video events alone.
    uint32_t all = ~0u, any = 0, video = ~0u;
    for (const tEVENT* e : events) {
        // Reading the state beforehand gives every event the same target. With two of three events
        // muted, "all" lacks the bit and all three become muted; the next run finds it on all of
        // them and unmutes them. Tested inside the changing loop, the goal could shift from event
        // to event.
        all &= e->dwFlags;
        any |= e->dwFlags;
        if (e->nType == TRACKTYPE_VIDEO && e->props.pVideo)
            video &= e->props.pVideo->dwSwitches;
    }
    tPROJECT* project = view->project;
    (void)EditTx_Begin(project, kEditKindSwitches, nullptr);
    bool changed = false, audioTouched = false;
    for (tEVENT* e : events) {
        const bool save = id != ID_EDIT_EVENT_HIDE && id != ID_EDIT_EVENT_REVERSE_FLAG;
        if (save)
            EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
        // The result starts as unchanged, so an event the switch doesn't apply to, such as a video
        // event for Normalize, doesn't count as a change.
        NKRESULT hr = NK_S_FALSE;
        auto flag = [&](uint32_t bit, bool on) {
            CProjectLock lock(project, 1);
            hr = Event_SetFlagBits(e, bit, on ? 1 : 0);
        };
        switch (id) {
        case ID_EDIT_EVENT_NORMALIZE:
            // Normalize follows each event's own flag, not the common state, so a mixed selection
            // swaps: normalized events lose it and the others gain it. The gain is computed anew
            // whenever it is switched on.
            if (e->nType == TRACKTYPE_AUDIO)
                hr = (e->dwFlags & EVF_NORMALIZE) ? Event_SetNormalize(e, 0, 1.0f)
                                                  : Event_SetNormalize(e, 1, Event_ComputeNormalizeGain(e));
            break;
        case ID_EDIT_EVENT_LOOP: flag(EVF_LOOP, !(all & EVF_LOOP)); break;
        case ID_EDIT_EVENT_LOCK_IN_PLACE: flag(EVF_POSITIONLOCK, !(all & EVF_POSITIONLOCK)); break;
        case ID_EDIT_EVENT_MUTE: flag(EVF_MUTE, !(all & EVF_MUTE)); break;
        case ID_EDIT_EVENT_HIDE: flag(EVF_HIDE, !(all & EVF_HIDE)); break;
        // Lock tests "any" where the other flags test "all". With one of three events locked, the
        // command unlocks it and locks none; it locks when no event is locked.
        case ID_EDIT_EVENT_LOCK: flag(EVF_LOCK, !(any & EVF_LOCK)); break;
        case ID_EDIT_EVENT_REVERSE_FLAG: flag(EVF_REVERSE, !(all & EVF_REVERSE)); break;
        case ID_EDIT_EVENT_INVERT_PHASE:
            if (e->nType == TRACKTYPE_AUDIO && e->props.pAudio) {
                CProjectLock lock(project, 1);
                // The properties are changed in a copy and stored through Event_PutAudioProps. The
                // flag is flipped for each event by itself, so a mixed selection stays mixed. This
                // path doesn't use Event_SetFlagBits, and so bumps the event's change count and
                // marks the track itself.
                tAUDIOEVENTPROPS a = *e->props.pAudio;
                a.dwAudioFlags ^= EVAUDIO_INVERTPHASE;
                Event_PutAudioProps(e, &a);
                Event_BumpChangeCount(e);
                Track_MarkChanged(project, e->pTrack);
                hr = NK_S_OK;
            }
            break;
        // The number given to Event_SetVideoFlag is not the position of the bit tested beside it:
        // here 0 goes with 0x1, and further down 4 goes with 0x20, 5 with 0x40 and 7 with 0x100. A
        // new case needs both values.
        case ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO: hr = Event_SetVideoFlag(project, e, 0, !(video & 0x1)); break;
        // The resample commands are choices, not toggles: smart and force each set their flag, and
        // disable clears both. Repeating one doesn't switch it off.
        case ID_EDIT_EVENT_SMART_RESAMPLE: hr = Event_SetVideoFlag(project, e, 8, 1); break;
        case ID_EDIT_EVENT_FORCE_RESAMPLE: hr = Event_SetVideoFlag(project, e, 6, 1); break;
        case ID_EDIT_EVENT_DISABLE_RESAMPLE: {
            // Both flags are cleared before the results are compared. Calling the second within
            // the || would skip it whenever the first had changed something.
            const NKRESULT a = Event_SetVideoFlag(project, e, 6, 0), b = Event_SetVideoFlag(project, e, 8, 0);
            hr = a == NK_S_OK || b == NK_S_OK ? NK_S_OK : NK_S_FALSE;
            break;
        }
        case 32504: hr = Event_SetVideoFlag(project, e, 4, !(video & 0x20)); break;
        case 32505: hr = Event_SetVideoFlag(project, e, 5, !(video & 0x40)); break;
        case ID_EDIT_EVENT_REDUCE_INTERLACE_FLICKER: hr = Event_SetVideoFlag(project, e, 7, !(video & 0x100)); break;
        default:
            if (e->nType == TRACKTYPE_AUDIO && e->props.pAudio) {
                // Both channels is mode 1000 and the other modes count from 1001 in the order of
                // the command ids: left only gives 1001, the id after it 1002. An event already in
                // the mode keeps its unchanged result.
                const int mode = id == ID_EDIT_CHANNELS_BOTH ? 1000 : 1001 + (id - ID_EDIT_CHANNELS_LEFT_ONLY);
                if (e->props.pAudio->nChannelMode != mode) {
                    CProjectLock lock(project, 1);
                    tAUDIOEVENTPROPS a = *e->props.pAudio;
                    a.nChannelMode = mode;
                    Event_PutAudioProps(e, &a);
                    Event_BumpChangeCount(e);
                    Track_MarkChanged(project, e->pTrack);
                    hr = NK_S_OK;
                }
                Project_OrChanges(project, 0x40);
            }
            break;
        }
        if (hr == NK_S_OK) {
            changed = true;
            // These switches also mark the event's track as changed in content, which needs the
            // event to be on a track. The project's own change bit is set once, after the loop.
            if (id == ID_EDIT_EVENT_NORMALIZE || id == ID_EDIT_EVENT_LOOP || id == ID_EDIT_EVENT_MUTE
                || id == ID_EDIT_EVENT_REVERSE_FLAG) {
                e->pTrack->dwFlags |= TRKF_CONTENTCHANGED;
                audioTouched = true;
            }
            // This range test relies on the ids from maintain aspect ratio to reduce interlace
            // flicker being numbered without foreign commands in between.
            if (id >= ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO && id <= ID_EDIT_EVENT_REDUCE_INTERLACE_FLICKER)
                App_OrChanges(&g_PendingChanges, 0x40000);
        }
    }
    if (audioTouched)
        Project_OrChanges(project, 0x10000);
    if (changed)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, changed ? 0 : 1);
    Project_OrChanges(project, PRJCHG_EVENTSWITCHES);
}

// Lists the commands that may run during recording. TrackView_RunCommand swallows any other id
// that reaches its recording test, so a new command is blocked while recording until it is entered
// here.
bool RunsWhileRecording(int id)
{
    switch (id) {
    case IDCANCEL: case ID_FILE_OPEN: case ID_INSERT_AUDIO_TRACK: case ID_INSERT_VIDEO_TRACK: case ID_ASYNCVIDEO_UPDATE:
    case ID_TIMELINE_ZOOM_SELECTION: case ID_OPTIONS_PREFERENCES: case 32367: case ID_TRACK_TOGGLE_MUTE:
    case ID_TRACK_TOGGLE_SOLO: case ID_TRACK_TOGGLE_MUTE_EXCLUSIVE: case ID_TRACK_TOGGLE_SOLO_EXCLUSIVE:
    case ID_TRACK_TOGGLE_NONAUTOMATED_MUTE: case ID_TRACK_INVERT_PHASE: case ID_INSERT_VIDEO_ENVELOPES_MUTE:
        return true;
    default:
        return id >= ID_INSERT_ENVELOPE_TRACK_VOLUME && id <= ID_INSERT_ENVELOPE_TRACK_LAST;
    }
}


tTRACK* FocusedTrackOf(tTRACKVIEW* view)
{
    // The focus is held as an index into the track list, so it is checked against the current
    // count; -1 or an index past the end gives no track.
    tNKLIST* tracks = view->project ? Project_GetTracks(view->project) : nullptr;
    const int focus = view->mainExt ? view->mainExt->focusTrack : -1;
    if (!tracks || focus < 0 || focus >= tracks->nCount)
        return nullptr;
    return static_cast<tTRACK**>(tracks->pItems)[focus];
}

// The transition of a Transition submenu item or key at the fade, crossfade or cut at t on a video
// track (the focused one when none is named). An empty slot changes nothing: the null class id
// would remove the transition that is there.
NKRESULT InsertTransition(tTRACKVIEW* view, tTRACK* track, int64_t t, int id)
{
    if (!track)
        track = FocusedTrackOf(view);
    if (!track || track->nType != TRACKTYPE_VIDEO)
        return NK_S_FALSE;
    const tPREFS& p = g_Prefs;
    // The table is indexed by the distance from ID_TRANSITION_TO_CUT, so its nine entries must
    // keep the order of the ids. Convert to Cut shares the first standard transition with the
    // entry after it, which is why that slot stands twice.
    const wchar_t* slots[] = {p.standardTransition1, p.standardTransition1, p.standardTransition2,
                              p.standardTransition3, p.mruTransition1,      p.mruTransition2,
                              p.mruTransition3,      p.mruTransition4,      p.mruTransition5};
    // The range must be checked before the table is read, since the id is used directly as an
    // index.
    if (id < ID_TRANSITION_TO_CUT || id > ID_TRANSITION_RECENT_FIRST + 4)
        return NK_E_UNEXPECTED;
    wchar_t text[64];
    wcsncpy(text, slots[id - ID_TRANSITION_TO_CUT], 63);
    // wcsncpy writes no terminator when the source fills the 63 characters, so it is set by hand.
    // A class id in braces has 38 characters and fits.
    text[63] = 0;
    GUID clsid = GUID_NULL;
    const HRESULT parsed = CLSIDFromString(text, &clsid);
    if (FAILED(parsed))
        return parsed;
    if (IsEqualGUID(clsid, GUID_NULL))
        return NK_S_FALSE;
    // Convert to Cut finds the crossfade with the quick flag, which trims it into a cut.
    const int convert = id == ID_TRANSITION_TO_CUT ? 1 : 0;
    // Convert to Cut and the first standard transition pass 0 here, the ids after them 1.
    const int open = id >= ID_TRANSITION_STANDARD_FIRST + 1 ? 1 : 0;
    // The search distance is 4 pixels turned into time, so a click may miss the fade or cut by the
    // same distance on screen at any zoom.
    const NKRESULT hr = VideoFx_ApplyTransitionAtTime(view->project, track, t, TrackView_PixelsToTime(view, 4),
                                                      convert, clsid, open);
    Project_UpdateLength(view->project, 0, 1);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    TrackView_InvalidateParts(view, TVPART_ALL);
    return hr;
}

// The Video FX window on the transition of a fade side at t (making one there first when asked).
void OpenTransition(tTRACKVIEW* view, tTRACK* track, int64_t t, int32_t wantSide, bool create)
{
    // Works in up to three steps: find what lies at t, make a transition there if asked and none
    // exists, then open the window on one fade side. Nothing opens when no event is found.
    if (!track)
        track = FocusedTrackOf(view);
    if (!track || track->nType != TRACKTYPE_VIDEO)
        return;
    // Holding Ctrl passes the quick flag to both searches and to the creation, so all three look
    // at the place in the same way.
    const int quick = GetKeyState(VK_CONTROL) < 0 ? 1 : 0;
    const int64_t tolerance = TrackView_PixelsToTime(view, 4);
    int has = 0;
    tEVENT* event = nullptr;
    int32_t side = VideoFx_FindTransitionAt(track, t, tolerance, quick, &has, &event, nullptr, nullptr, 1);
    // A transition is made just where the search found a fade side; elsewhere there is nothing to
    // attach it to. An existing one is opened as it is, not replaced.
    if (create && side != FADESIDE_NONE && !has) {
        // A new one is the first standard transition, or the dissolve when that slot names none.
        GUID clsid = GUID_NULL;
        wchar_t text[64];
        wcsncpy(text, g_Prefs.standardTransition1, 63);
        text[63] = 0;
        // A first slot that holds the plain crossfade is treated like an empty or unreadable one,
        // so the dissolve is used.
        if (FAILED(CLSIDFromString(text, &clsid)) || IsEqualGUID(clsid, GUID_NULL)
            || IsEqualGUID(clsid, CLSID_PlainCrossfade))
            clsid = CLSID_NkDissolve;
        (void)VideoFx_ApplyTransitionAtTime(view->project, track, t, tolerance, quick, clsid, 0);
        Project_UpdateLength(view->project, 0, 1);
        // The search is repeated because its first results describe the place before the
        // transition was made.
        side = VideoFx_FindTransitionAt(track, t, tolerance, quick, &has, &event, nullptr, nullptr, 1);
    }
    // A side named by the caller replaces the one found, but the event still comes from the
    // search. Fade-in properties asked for near a fade out therefore open the fade-in chain of the
    // event found there.
    if (wantSide != FADESIDE_NONE)
        side = wantSide;
    const tVIDEOFXHOOKS& hooks = VideoFx_GetHooks();
    if (event && side != FADESIDE_NONE && hooks.pfnWndOpen)
        hooks.pfnWndOpen(side == FADESIDE_IN ? VFXCHAIN_FADEIN : VFXCHAIN_FADEOUT, event, nullptr);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    TrackView_InvalidateParts(view, TVPART_ALL);
}

} // namespace

// The same as TrackView_RunCommand for callers that don't need to know whether the command was
// taken.
void TrackView_Command(tTRACKVIEW* view, tTVPANE* pane, int id, const tTVHIT* target)
{
    TrackView_RunCommand(view, pane, id, target);
}

// Runs a command through stages: tools and envelope views, the marker bar, commands that return at
// once, the recording test, id ranges and commands that need no track, then track, event and
// selection commands. From the main switch on, "handled" carries the state: a stage runs while it
// is false, sets it to true, and puts it back to false when it doesn't know the id. The order
// matters, because an id taken early never reaches the later stages. Returns false for an unknown
// id, and for a missing view.
bool TrackView_RunCommand(tTRACKVIEW* view, tTVPANE*, int id, const tTVHIT* target)
{
    if (!view)
        return false;
    // The tools are the view's own, with or without a project.
    if (id >= ID_EDIT_TOOL_NORMAL && id <= ID_EDIT_TOOL_ZOOM) {
        TrackView_SelectTool(view, id - ID_EDIT_TOOL_NORMAL);
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        return true;
    }
    if (id == ID_EDIT_TOOL_NEXT || id == ID_EDIT_TOOL_PREV) {
        TrackView_CycleTool(view, id == ID_EDIT_TOOL_NEXT);
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        return true;
    }
    // So are the kinds of envelopes the view shows.
    if (id >= ID_VIEW_ENVELOPE_TRACK_VOLUME && id <= ID_VIEW_VIDEO_ENVELOPES_PROJECT_KEYFRAMES
        && TrackView_ToggleEnvelopeVisibility(view, id))
        return true;
    if (!view->project)
        return false;
    // The marker bar is asked before the other project commands and may take an id for itself.
    // During recording it is passed over, and the id goes on to the tests below.
    if (!(g_AppFlags & APPF_RECORDING) && MarkerBar_Command(view, id, nullptr))
        return true;
    tTRACK* track = target ? target->track : nullptr;
    // The event is the clicked one or else the first selected one, while the track comes from the
    // hit record alone. Later code that must tell a clicked event from this fallback therefore
    // tests target->event and not "event".
    tEVENT* event = target && target->event ? target->event : nullptr;
    std::vector<tEVENT*> selection = Selected(view);
    if (!event && !selection.empty())
        event = selection.front();
    // This stands before the recording test, so opening media in an editor works during recording
    // too. The two groups below also come before it and check the recording flag themselves.
    if (id == ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR || id == ID_TOOLS_VIDEO_OPEN_IN_IMAGE_EDITOR) {
        OpenInEditor(event, id);
        return true;
    }
    if (id == ID_TOOLS_AUDIO_APPLY_EVENT_FX || id == ID_TOOLS_AUDIO_OPEN_COPY_IN_AUDIO_EDITOR) {
        if (event && event->nType == TRACKTYPE_AUDIO && !(g_AppFlags & APPF_RECORDING)) {
            HWND owner = WindowHook_FrameWindow();
            const NKRESULT hr = id == ID_TOOLS_AUDIO_APPLY_EVENT_FX ? EventFx_ApplyNonRealTime(owner, event)
                                                                    : EventFx_OpenCopyInAudioEditor(owner, event);
            if (NK_FAILED(hr))
                WindowHook_ErrorBox(owner, MB_ICONEXCLAMATION, 7, hr, nullptr);
        }
        return true;
    }
    if (id >= ID_EVENT_COLOR_BACKGROUND && id <= ID_EVENT_COLOR_FADE_BOTTOM) {
        // The colour's number is the distance from the first id plus 2: the background command
        // gives 2, the id after it 3.
        if (event && !(g_AppFlags & APPF_RECORDING))
            (void)TrackView_EditEventColor(view, event, id - ID_EVENT_COLOR_BACKGROUND + 2);
        return true;
    }
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    // A blocked command is reported as handled, so the caller doesn't offer it elsewhere while
    // recording.
    if ((g_AppFlags & APPF_RECORDING) && !RunsWhileRecording(id)) {
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        return true;
    }
    bool handled = true;
    if (id >= ID_TRACK_VIEW_EVENT_PITCH_CENT_UP && id <= ID_TRACK_VIEW_EVENT_PITCH_RESET) {
        // Up and down by a cent, a semitone, four semitones and an octave; the last one resets.
        static const int kCents[] = {1, -1, 100, -100, 400, -400, 1200, -1200, 0};
        // The id's distance from the first pitch command is the index into the table: the third
        // command gives 100, a semitone up, and the ninth gives 0. Ids and entries must stay in
        // the same order.
        TrackView_ChangePitch(view, selection, kCents[id - ID_TRACK_VIEW_EVENT_PITCH_CENT_UP]);
    } else if (id >= ID_TAKE_ITEM_FIRST && id <= ID_TAKE_ITEM_LAST) {
        // The distance from the first item is the take's index. SetActiveTake ignores an index the
        // event doesn't have, and a null event.
        SetActiveTake(view, event, id - ID_TAKE_ITEM_FIRST);
    } else if ((id >= ID_TRANSITION_TO_CUT && id <= ID_TRANSITION_RECENT_FIRST + 4) || id == ID_TRANSITION_OTHER
               || id == ID_TRANSITION_PROPERTIES_IN || id == ID_TRANSITION_PROPERTIES_OUT) {
        // At the menu's point when a menu or a press named the target, else at the cursor.
        const int64_t t = target && (target->event || target->track) ? TrackView_XToTime(view, view->hitX) : view->cursor;
        // A clicked track comes first, then the track of a clicked video event. An event known
        // just from the selection doesn't name a track here; null is passed on and the called
        // function uses the focused track.
        tTRACK* on = track ? track : event && event->nType == TRACKTYPE_VIDEO && target && target->event ? event->pTrack
                                                                                                          : nullptr;
        if (id == ID_TRANSITION_OTHER)
            OpenTransition(view, on, t, FADESIDE_NONE, true);
        else if (id == ID_TRANSITION_PROPERTIES_IN || id == ID_TRANSITION_PROPERTIES_OUT)
            OpenTransition(view, on, t, id == ID_TRANSITION_PROPERTIES_IN ? FADESIDE_IN : FADESIDE_OUT, false);
        else
            (void)InsertTransition(view, on, t, id);
    } else if (id >= ID_FADE_TYPE_FIRST && id <= ID_FADE_TYPE_LAST) {
        if (event) {
            // The fade side is looked up by the time within the event, so its start is taken off:
            // a click at 700 on an event that starts at 500 gives 200.
            const int64_t t = TrackView_XToTime(view, view->hitX) - event->nStart;
            Fade_ApplyMenuCommand(view, event, id, TrackView_FadeSideAt(event, t));
        }
    } else {
        switch (id) {
        case ID_FILE_OPEN:
        case ID_OPTIONS_PREFERENCES:
            SendToFrame(id);
            break;
        case ID_TRACKVIEW_SCROLL_TO_FOCUS_TRACK:
            TrackView_ScrollToFocusTrack(view);
            break;
        case ID_TIMELINE_ZOOM_SELECTION:
            TrackView_ZoomToSelection(view);
            break;
        case ID_EDIT_CUT:
        case ID_EDIT_COPY:
        case ID_EDIT_PASTE:
        case ID_EDIT_DELETE:
            // The four clipboard commands are passed on as the standard window messages, with
            // WM_CLEAR for delete, so they share one path with edit messages that arrive as such.
            TrackView_EditMessage(view, id == ID_EDIT_CUT ? WM_CUT : id == ID_EDIT_COPY ? WM_COPY
                                        : id == ID_EDIT_PASTE ? WM_PASTE : WM_CLEAR, 0, 0);
            break;
        case ID_EDIT_PASTE_REPEAT:
            // While the track area has the envelope tool, this paste and the insert paste below do
            // nothing, yet they count as handled.
            if (view->panes[TVP_TRACKAREA]->toolIndex != TVT_ENVELOPE)
                TrackView_Paste(view, 0, -1);
            break;
        case ID_EDIT_PASTE_INSERT:
            if (view->panes[TVP_TRACKAREA]->toolIndex != TVT_ENVELOPE)
                TrackView_Paste(view, 1, 1);
            break;
        case ID_EDIT_PASTE_EVENT_ATTRIBUTES:
            TrackView_EditMessage(view, TVM_PASTESPECIAL, 2, 0);
            break;
        case ID_EDIT_SPLIT:
        case 32183:
            TrackView_Split(view);
            break;
        case ID_EDIT_CROP:
        case 32358:
            TrackView_Trim(view);
            break;
        case ID_EDIT_GROUP_COPY_ALL:
            TrackView_CopyWithGroups(view);
            break;
        case ID_EDIT_GROUP_CUT_ALL:
            TrackView_CutWithGroups(view);
            break;
        case ID_EDIT_GROUP_DELETE_ALL:
            TrackView_DeleteWithGroups(view);
            break;
        case ID_INSERT_AUDIO_TRACK:
        case ID_INSERT_VIDEO_TRACK:
            TrackView_InsertTrack(id == ID_INSERT_AUDIO_TRACK ? TRACKTYPE_AUDIO : TRACKTYPE_VIDEO,
                                  target && target->track ? target->track->nListIndex : -1);
            break;
        case ID_INSERT_TIME:
            TrackView_InsertTime(view, -1, -1);
            break;
        case ID_EDIT_SELECT_EVENTS_TO_END:
            SelectEventsToEnd(view, event);
            break;
        case ID_EDIT_OPEN_IN_TRIMMER: {
            // A key names no event: the first selected one.
            tEVENT* shown = event;
            if (!shown && view->selectedEvents && view->selectedEvents->nCount > 0)
                shown = static_cast<tEVENT**>(view->selectedEvents->pItems)[0];
            if (shown) {
                Trimmer_ShowEvent(nullptr, shown);
                tTRIMMERSTATE trimmer = {};
                if (Trimmer_GetState(&trimmer) && trimmer.view)
                    SetFocus(trimmer.view);
            }
            break;
        }
        case ID_EDIT_SELECT_IN_MEDIA_POOL: {
            // The selected events' media; a menu on an unselected event names that one.
            std::vector<tEVENT*> events = selection;
            if (events.empty() && event)
                events.push_back(event);
            // The list is a header on the stack over the vector's memory. It serves for the
            // duration of the call; the receiver must neither keep it nor free or grow its items.
            tNKLIST list = {};
            list.nCount = static_cast<int32_t>(events.size());
            list.nItemSize = sizeof(tEVENT*);
            list.pItems = events.data();
            const bool extend = shift || GetKeyState(VK_CONTROL) < 0;
            (void)MediaPoolWnd_ShowAndSelect(WindowHook_FrameWindow(), &list, extend ? 1 : 0);
            break;
        }
        case ID_EDIT_SELECT_EVENT_START:
        case ID_EDIT_SELECT_EVENT_END:
            // The number names the edge: -1 for the start, 1 for the end, and 0 in the case below
            // for leaving the trim mode.
            TrackView_SelectTrimEdge(view, id == ID_EDIT_SELECT_EVENT_START ? -1 : 1);
            break;
        case ID_EXIT_EVENT_TRIM_MODE:
            TrackView_SelectTrimEdge(view, 0);
            break;
        default:
            // The id is not known at this stage, so the track, event and selection stages below
            // get their turn.
            handled = false;
            break;
        }
    }
    // The effect envelope filter of the track and the chooser of its automated parameters (the
    // focused track for a key).
    if (!handled && (id == ID_TRACK_NEXT_FX_ENVELOPE || id == ID_TRACK_PREV_FX_ENVELOPE || id == ID_FXAUTOMATION_CHOOSER
                     || (id >= ID_FXAUTOMATION_SHOW_FIRST && id <= ID_FXAUTOMATION_HIDE_ALL))) {
        tTRACK* owner = track;
        tNKLIST* tracks = Project_GetTracks(view->project);
        const int focus = view->mainExt ? view->mainExt->focusTrack : -1;
        if (!owner && tracks && focus >= 0 && focus < tracks->nCount)
            owner = static_cast<tTRACK**>(tracks->pItems)[focus];
        // Effect automation exists here for audio tracks. On another track, or with no track at
        // all, nothing happens, but the command still counts as handled.
        if (owner && owner->nType == TRACKTYPE_AUDIO) {
            if (id != ID_FXAUTOMATION_CHOOSER)
                TrackList_FxAutomationCommand(view, &owner->envelopes, (UINT)id);
            else if (FxParamChooser_RunForTrack(WindowHook_FrameWindow(), owner, &owner->envelopes, 0) == NK_S_OK)
                TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        }
        handled = true;
    }
    // This stage needs a track from the hit record; the focused track doesn't stand in for it. A
    // command sent without a target passes on to the event stage.
    if (!handled && track) {
        handled = true;
        switch (id) {
        case ID_TRACK_DELETE: TrackView_DeleteTracks(view, track); break;
        case ID_TRACK_DUPLICATE: TrackView_DuplicateTracks(view, track); break;
        case ID_TRACK_SET_DEFAULT_PROPERTIES: WindowHook_SetDefaultTrackProperties(track); break;
        case ID_TRACK_EXPAND_AB:
            // The layers are toggled while the present state of the keyframe lanes is handed back
            // as it is, so expanding doesn't change the lanes.
            if (track->nType == TRACKTYPE_VIDEO)
                TrackList_SetTrackExpansion(view, track, !(track->dwFlags & TRKF_LAYERSEXPANDED),
                                            (track->dwFlags & TRKF_KEYFRAMELANES) != 0);
            break;
        // The switches are the header's own commands, whoever sends them.
        case ID_TRACK_TOGGLE_MUTE: case ID_TRACK_TOGGLE_MUTE_EXCLUSIVE: case ID_TRACK_TOGGLE_NONAUTOMATED_MUTE:
        case ID_TRACK_TOGGLE_SOLO: case ID_TRACK_TOGGLE_SOLO_EXCLUSIVE: case ID_TRACK_TOGGLE_HIDDEN:
        case ID_TRACK_TOGGLE_LOCKED: case ID_TRACK_INVERT_PHASE:
            (void)TrackHeaderCommand(view, (uint32_t)id, track, POINT{}, 0);
            break;
        case ID_INSERT_ENVELOPE_TRACK_VOLUME: ToggleTrackEnvelope(view, track, ENVKIND_VOLUME); break;
        case ID_INSERT_ENVELOPE_TRACK_PAN: ToggleTrackEnvelope(view, track, ENVKIND_PAN); break;
        case ID_INSERT_AUDIO_ENVELOPES_MUTE:
        case ID_INSERT_VIDEO_ENVELOPES_MUTE: ToggleTrackEnvelope(view, track, ENVKIND_MUTE); break;
        case ID_INSERT_ENVELOPE_TRACK_COMPOSITE_LEVEL: ToggleTrackEnvelope(view, track, ENVKIND_COMPOSITELEVEL); break;
        case ID_INSERT_ENVELOPE_TRACK_FADE_TO_COLOR: ToggleTrackEnvelope(view, track, ENVKIND_FADETOCOLOR); break;
        // Send envelopes are found by distance: the third FX send id gives the kind
        // ENVKIND_FXSEND_FIRST + 2, so ids and kinds must run in the same order. Other ids are
        // offered to the colour commands and then to the automation commands; when both refuse,
        // the event stage is next.
        default:
            if (id >= ID_INSERT_ENVELOPE_FXSEND_FIRST && id <= ID_INSERT_ENVELOPE_FXSEND_LAST)
                ToggleTrackEnvelope(view, track, ENVKIND_FXSEND_FIRST + (id - ID_INSERT_ENVELOPE_FXSEND_FIRST));
            else if (id >= ID_INSERT_ENVELOPE_BUSSEND_FIRST && id <= ID_INSERT_ENVELOPE_BUSSEND_LAST)
                ToggleTrackEnvelope(view, track, ENVKIND_BUSSEND_A + (id - ID_INSERT_ENVELOPE_BUSSEND_FIRST));
            else
                handled = TrackList_ColorCommand(view, track, (UINT)id)
                          || TrackList_AutomationCommand(view, track, (UINT)id);
            break;
        }
    }
    if (!handled && event) {
        handled = true;
        if (id >= ID_TIMELINE_TAKE_LIST_FIRST && id <= ID_TIMELINE_TAKE_LIST_LAST) {
            // The items stand for the last takes of the event. With three takes more than
            // TIMELINE_TAKE_LIST_SIZE the first item is take 3, counted from zero; with fewer
            // takes than that the maximum keeps it at take 0.
            const int first = std::max(0, Event_GetTakeCount(event) - TIMELINE_TAKE_LIST_SIZE);
            SetActiveTake(view, event, first + (id - ID_TIMELINE_TAKE_LIST_FIRST));
        } else if (id == ID_EDIT_TAKE_DELETE_ACTIVE) {
            DeleteActiveTake(view, event);
        } else if (id == ID_EDIT_TAKE_NEXT_TAKE || id == ID_EDIT_TAKE_PREVIOUS_TAKE) {
            // The whole selection rotates when there is one, even if another event was clicked;
            // without a selection the clicked event rotates alone.
            RotateTakes(view, selection.empty() ? std::vector<tEVENT*>{event} : selection, id == ID_EDIT_TAKE_NEXT_TAKE);
        } else if (id == ID_EDIT_GROUP_SELECT_ALL || id == 32542) {
            // Just a clicked event is passed as the target. For the selected event used as a
            // fallback null is passed, so that the selection is extended and not replaced.
            SelectGroups(view, target && target->event ? target->event : nullptr, shift);
        } else if (id == ID_EDIT_EVENT_RENAME) {
            TrackView_RenameEvent(view, event);
        } else if (id == ID_EDIT_EVENT_PROPERTIES || id == ID_EDIT_VIDEO_EVENT_PROPERTIES) {
            (void)EventProperties_Show(view->hwnd ? GetAncestor(view->hwnd, GA_ROOT) : nullptr, event);
        } else if (id == ID_EDIT_TAKE_RENAME_ACTIVE) {
            TrackView_RenameActiveTake(view, event);
        } else if (id == ID_EDIT_TAKE_DELETE) {
            TrackView_DeleteTakesDialog(view, event);
        } else if (id == ID_EDIT_TAKE_CHOOSE_ACTIVE) {
            TrackView_ChooseActiveTake(view, event);
        } else if (id == ID_TOOLS_VIDEO_VIDEO_EVENT_FX) {
            OpenEventFx(view, event);
        } else if (id == ID_TOOLS_VIDEO_VIDEO_EVENT_PAN_CROP) {
            OpenEventPanCrop(view, event);
        } else if (id == ID_TOOLS_VIDEO_MEDIA_FX) {
            RECT from = {};
            TrackView_OpenMediaFx(view, event, FxButtonAnchor(view, event, &from));
        } else if (id == ID_EDIT_GENERATED_MEDIA) {
            RECT from = {};
            (void)Media_ShowMediaFx(event, ButtonAnchor(view, event, 2, &from));
        } else {
            handled = false;
        }
    }
    if (!handled && !selection.empty()) {
        handled = true;
        switch (id) {
        case ID_EDIT_GROUP_SELECT_ALL: case 32542: SelectGroups(view, nullptr, shift); break;
        case ID_EDIT_GROUP_CREATE_NEW: case 32532: CreateGroup(view, selection); break;
        case ID_EDIT_GROUP_REMOVE_FROM: case 32533: RemoveFromGroups(view, selection, false); break;
        case ID_EDIT_GROUP_CLEAR: case 32534: RemoveFromGroups(view, selection, true); break;
        case ID_INSERT_ENVELOPE_TRANSITION_PROGRESS: ToggleEventEnvelopes(view, selection, ENVKIND_TRANSITION); break;
        case ID_INSERT_VIDEO_ENVELOPES_EVENT_FADE: ToggleEventEnvelopes(view, selection, ENVKIND_EVENTFADE); break;
        case ID_INSERT_ENVELOPE_EVENT_VELOCITY: ToggleEventEnvelopes(view, selection, ENVKIND_VELOCITY); break;
        case ID_EDIT_REVERSE: TrackView_ReverseEvents(view->project, selection); break;
        case ID_EDIT_CREATE_SUBCLIP: TrackView_CreateSubclips(view->project, selection); break;
        // Switches are merely recognised here; the call after the switch statement does the work,
        // and for the other cases it returns at once.
        default: handled = IsSwitch(id); break;
        }
        ApplySwitch(view, id, selection);
    } else if (!handled) {
        // Selection commands without a selection have nothing to act on.
        handled = IsSwitch(id) || (id >= ID_EDIT_GROUP_SELECT_ALL && id <= ID_EDIT_GROUP_CLEAR)
                  || id == ID_INSERT_ENVELOPE_TRANSITION_PROGRESS || id == ID_INSERT_VIDEO_ENVELOPES_EVENT_FADE
                  || id == ID_INSERT_ENVELOPE_EVENT_VELOCITY || id == ID_RIGHTDRAG_MOVE || id == ID_RIGHTDRAG_COPY
                  || (id >= ID_TIMELINE_TAKE_LIST_FIRST && id <= ID_TIMELINE_TAKE_LIST_LAST)
                  || (id >= ID_EDIT_TAKE_DELETE_ACTIVE && id <= ID_EDIT_TAKE_PREVIOUS_TAKE);
    }
    // Whatever gets this far redraws the track area, even an unknown id. The commands that
    // returned earlier have posted the changes they need themselves.
    Refresh(view);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    return handled;
}

// Answers WM_COMMAND with 0 whether or not the command was known; a caller that needs to know uses
// TrackView_RouteCommand.
LRESULT TrackView_OnCommand(tTRACKVIEW* view, WPARAM wParam, LPARAM lParam)
{
    TrackView_RouteCommand(view, wParam, lParam);
    return 0;
}

// Sorts commands by what travels with them. The low word of wParam is the id; for track envelopes
// the high word is the track index and lParam the track, for the event inserts lParam is the
// track. The sender must put a valid pointer there, since it is cast without a check. The
// remaining ids go to the bus rows, the ruler or the frame, or run without a target.
bool TrackView_RouteCommand(tTRACKVIEW* view, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    tTVHIT target = {-1, nullptr, -1, nullptr};
    // The video bus envelopes of the Insert menu: on the focused bus row, else on the video bus row.
    if (id == ID_INSERT_VIDEO_ENVELOPES_MOTION_BLUR_AMOUNT || id == ID_INSERT_VIDEO_ENVELOPES_VIDEO_SUPERSAMPLING) {
        if (BusTrack_HasFocus(view)) {
            BusTrack_HeaderCommand(view, nullptr, id, 1, nullptr);
        } else if (view->project && BusTrack_GetVideoBus(view->project, 0, nullptr, 1)) {
            // The bus command acts on the focused row, so the focus is moved to row 0 for the call
            // and put back afterwards. Without the restore, later commands would go to the bus row
            // instead of where the user left the focus.
            const int32_t focus = view->busRows.focusRow;
            view->busRows.focusRow = 0;
            BusTrack_HeaderCommand(view, nullptr, id, 1, nullptr);
            view->busRows.focusRow = focus;
        }
        return true;
    }
    const bool withTrack = (id >= ID_INSERT_ENVELOPE_TRACK_FIRST && id <= ID_INSERT_ENVELOPE_TRACK_LAST)
                           || (id >= ID_INSERT_ENVELOPE_TRACK_VOLUME && id <= ID_INSERT_AUDIO_ENVELOPES_MUTE)
                           || (id >= ID_INSERT_ENVELOPE_TRACK_COMPOSITE_LEVEL && id <= ID_INSERT_VIDEO_ENVELOPES_MUTE);
    if (withTrack) {
        // The cast to a signed 16-bit value makes a high word of 0xFFFF arrive as -1, the value
        // the record also starts with for no track.
        target.trackIndex = (int16_t)HIWORD(wParam);
        target.track = reinterpret_cast<tTRACK*>(lParam);
        return TrackView_RunCommand(view, view->panes[TVP_TRACKAREA], id, &target);
    }
    if (id == ID_INSERT_EMPTY_EVENT || id == ID_INSERT_GENERATED_MEDIA || id == ID_INSERT_TEXT_MEDIA) {
        tTRACK* track = reinterpret_cast<tTRACK*>(lParam);
        const NKRESULT r = id == ID_INSERT_EMPTY_EVENT  ? Cmd_InsertEmptyEvent(view->project, track)
                           : id == ID_INSERT_TEXT_MEDIA ? Cmd_InsertTextMedia(view->project, track)
                                                        : Cmd_ChooseGeneratedMedia(view->project, track);
        // A failed insert is reported to the user here, so the command counts as handled either
        // way.
        if (NK_FAILED(r))
            WindowHook_ErrorBox(view->hwnd, MB_ICONEXCLAMATION, 8, r, nullptr);
        return true;
    }
    // While a bus row holds the focus its chooser of automated effect parameters opens.
    if (id == ID_FXAUTOMATION_CHOOSER && BusTrack_HasFocus(view)) {
        BusTrack_HeaderCommand(view, nullptr, id, 1, nullptr);
        return true;
    }
    if (id == (int)ID_RULER_SETTIME || (id >= (int)ID_RULER_FORMAT_FIRST && id <= (int)ID_RULER_FORMAT_LAST)
        || id == (int)ID_RULER_MEDIA_FRAME_RATE || id == (int)ID_RULER_PROJECT_FRAME_RATE)
        return TrackView_TimeFormatCommand(view, view->panes[TVP_RULER], (UINT)id) != 0;
    // Transport and script commands belong to the frame and are passed on with both parameters
    // unchanged, whereas SendToFrame sends just the id. They count as handled even without a
    // frame.
    if ((id >= ID_TRANSPORT_PLAY && id <= 31016) || (id >= ID_SCRIPT_FIRST && id <= ID_SCRIPT_LAST)) {
        if (HWND frame = WindowHook_FrameWindow())
            SendMessageW(frame, WM_COMMAND, wParam, lParam);
        return true;
    }
    // No target is given, so these commands work on the selection, the focused track or the
    // cursor.
    return TrackView_RunCommand(view, view->panes[TVP_TRACKAREA], id, nullptr);
}

int TrackView_OpenMediaFx(tTRACKVIEW*, tEVENT* e, const RECT* from)
{
    // The active take decides which media is meant. Returns 0 when there is none, when it is
    // offline or has no video stream, or when no window hook is set.
    tMEDIA* media = e && e->pActiveTake ? e->pActiveTake->pMedia : nullptr;
    // An offline media has no picture to run effects on.
    if (!media || (media->dwFlags & MEDIAF_OFFLINE) || !Media_FindStream(media, MEDIASTREAM_VIDEO))
        return 0;
    const tVIDEOFXHOOKS& fx = VideoFx_GetHooks();
    if (!fx.pfnWndOpen)
        return 0;
    // The owner must fit the chain kind: the media chain gets the media, where OpenEventFx passes
    // the event with the event chain. The hook takes both through the same parameter, so the
    // compiler won't notice a mismatch.
    fx.pfnWndOpen(VFXCHAIN_MEDIA, media, from);
    // The media is marked as changed once the hook returns, whether or not an effect was altered.
    media->dwFlags |= MEDIAF_CHANGED;
    App_OrChanges(&g_PendingChanges, 0x20);
    return 1;
}
