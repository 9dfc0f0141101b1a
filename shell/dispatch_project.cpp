// What the dispatcher and the menus ask of the current project: its tracks, their types, its length
// and its selected events; and which window has the focus.
#include "shell/dispatch.h"

#include "include/event.h"
#include "include/track.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "nklist.h"
#include "resources/command_ids.h"
#include "shell/mainframe.h"
#include "shell/mainframe_dock.h"

// Answers questions about a project by reading its track list and, for the selection summary and
// the split test, by walking the events of its tracks. A null project gives zero, null or an empty
// answer, so menu code can ask with no project open. The two walks go through the same count and
// lookup helpers, which keep the index within the track list. The last two methods deal with
// windows instead: one tests where the keyboard focus is, the other finds the window standing in a
// main frame slot.
int Dispatch_TrackCount(tPROJECT* project)
{
    tNKLIST* tracks = project ? Project_GetTracks(project) : nullptr;
    return tracks ? tracks->nCount : 0;
}

int Dispatch_TrackCountOfType(tPROJECT* project, int type)
{
    return project ? Project_CountTracksOfType(project, type) : 0;
}

int64_t Dispatch_ProjectLength(tPROJECT* project)
{
    return project ? Project_GetLength(project) : 0;
}

tTRACK* Dispatch_TrackAt(tPROJECT* project, int index)
{
    tNKLIST* tracks = project ? Project_GetTracks(project) : nullptr;
    if (!tracks || index < 0 || index >= tracks->nCount)
        return nullptr;
    // pItems is an untyped array of track pointers, so the cast must come before the index.
    return static_cast<tTRACK**>(tracks->pItems)[index];
}

int Dispatch_TrackType(const tTRACK* track)
{
    return track ? track->nType : 0;
}

bool Dispatch_TrackIsSelected(const tTRACK* track)
{
    return track && (track->dwFlags & TRKF_SELECTED);
}

int Dispatch_BusCount(tPROJECT* project)
{
    return project ? project->audio.nBusCount : 0;
}

namespace {

// The resample mode of a video event as its menu command.
int ResampleCommand(uint32_t switches)
{
    // The smart switch is tested first and wins if both are set; with neither set the event counts
    // as resampling disabled.
    if (switches & EVVIDEO_SMARTRESAMPLE)
        return ID_EDIT_EVENT_SMART_RESAMPLE;
    if (switches & EVVIDEO_FORCERESAMPLE)
        return ID_EDIT_EVENT_FORCE_RESAMPLE;
    return ID_EDIT_EVENT_DISABLE_RESAMPLE;
}

bool HasItems(const tNKLIST* list)
{
    return list && list->nCount > 0;
}

bool Contains(const tEVENT* event, int64_t time)
{
    // Both ends are excluded: an event from 100 with length 50 contains 101 to 149, because a cut
    // at 100 or 150 would leave an empty piece.
    return event->nStart < time && time < event->nStart + event->nLength;
}

} // namespace

void Dispatch_SummariseSelection(tPROJECT* project, tSELECTIONSUMMARY* s)
{
    *s = tSELECTIONSUMMARY{};
    // The all-flags start true and are narrowed by each selected event; the corrections after the
    // walk clear those that had nothing to prove them.
    s->allNormalised = s->allPhaseInverted = s->allKeepAspect = s->allReduceFlicker = true;
    bool resampleMixed = false;
    for (int i = 0; i < Dispatch_TrackCount(project); ++i) {
        tTRACK* track = Dispatch_TrackAt(project, i);
        for (int k = 0; k < Track_GetEventCount(track); ++k) {
            tEVENT* e = Track_GetEvent(track, k);
            if (!e || !(e->dwFlags & EVF_SELECTED))
                continue;
            bool video = e->nType == TRACKTYPE_VIDEO;
            // The count is raised here, so the block runs for the first selected event only, in
            // track order.
            if (s->count++ == 0) {
                s->firstIsVideo = video;
                s->firstHasTransition = video && e->props.pVideo &&
                                        (HasItems(e->props.pVideo->pFadeInTransition) ||
                                         HasItems(e->props.pVideo->pFadeOutTransition));
            }
            int takes = Event_GetTakeCount(e);
            if (takes > s->maxTakes)
                s->maxTakes = takes;
            if (e->nGroupCount > 0)
                s->anyGrouped = true;
            if (video) {
                s->anyVideo = true;
                // An event without video properties counts as having no switches set, which clears
                // both all-flags.
                uint32_t sw = e->props.pVideo ? e->props.pVideo->dwSwitches : 0;
                s->allKeepAspect = s->allKeepAspect && (sw & EVVIDEO_KEEPASPECT);
                s->allReduceFlicker = s->allReduceFlicker && (sw & EVVIDEO_REDUCEFLICKER);
                int mode = ResampleCommand(sw);
                // The mode is overwritten by each video event, so a difference has to be
                // remembered apart: smart, force, force would otherwise end as force.
                if (s->resampleCommand && s->resampleCommand != mode)
                    resampleMixed = true;
                s->resampleCommand = mode;
            } else {
                s->anyAudio = true;
                if (e->pActiveTake)
                    s->anyAudioWithTake = true;
                uint32_t af = e->props.pAudio ? e->props.pAudio->dwAudioFlags : 0;
                s->allNormalised = s->allNormalised && (e->dwFlags & EVF_NORMALIZE);
                s->allPhaseInverted = s->allPhaseInverted && (af & EVAUDIO_INVERTPHASE);
            }
        }
    }
    // Video answers hold only for a selection of video events alone; one audio event, or no
    // selection, clears them.
    if (s->anyAudio || s->count == 0) {
        s->allKeepAspect = s->allReduceFlicker = false;
        s->resampleCommand = 0;
    }
    // Likewise the audio answers need a selection without video.
    if (s->anyVideo || s->count == 0)
        s->allNormalised = s->allPhaseInverted = false;
    if (resampleMixed)
        s->resampleCommand = 0;
}

// A split is possible if the cursor or the other end of the time selection falls inside an event
// that counts. With nothing selected that is any event; otherwise it must be a selected one or,
// unless the group lock is defeated, one that belongs to a group.
bool Dispatch_CanSplit(tPROJECT* project, int64_t cursor, int64_t selectionLength, bool defeatGroupLock)
{
    // One walk: whether any event is selected decides which of the two hits counts.
    bool anySelected = false, hitAny = false, hitSelected = false;
    for (int i = 0; i < Dispatch_TrackCount(project); ++i) {
        tTRACK* track = Dispatch_TrackAt(project, i);
        for (int k = 0; k < Track_GetEventCount(track); ++k) {
            const tEVENT* e = Track_GetEvent(track, k);
            if (!e)
                continue;
            bool selected = (e->dwFlags & EVF_SELECTED) != 0;
            anySelected = anySelected || selected;
            // A negative selectionLength works too, since the second point is simply cursor plus
            // length.
            if (!(Contains(e, cursor) || (selectionLength != 0 && Contains(e, cursor + selectionLength))))
                continue;
            hitAny = true;
            if (selected || (!defeatGroupLock && e->nGroupCount > 0))
                hitSelected = true;
        }
    }
    return anySelected ? hitSelected : hitAny;
}

bool Dispatch_FocusIn(HWND window)
{
    HWND focus = GetFocus();
    return window && focus && (focus == window || IsChild(window, focus));
}

HWND Dispatch_SlotWindow(tMAINFRAME* frame, uint32_t slot)
{
    // The slot is checked against SLOT_COUNT before it indexes the array; an empty slot gives
    // null.
    tDOCKITEM* item = frame && slot < SLOT_COUNT ? frame->slots[slot] : nullptr;
    return item ? item->hwnd : nullptr;
}
