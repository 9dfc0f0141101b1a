// Track and event operations of the main timeline's commands: inserting, deleting and duplicating
// tracks, renaming an event in place, reversing events, and the envelope kinds the View menu shows.
#include "editing/track_commands.h"

#include <algorithm>
#include <vector>

#include "editing/editing.h"
#include "editing/tools.h"
#include "include/envelope.h"
#include "include/event.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/output_fx.h"
#include "model/project.h"
#include "model/project_media.h"
#include "media/media.h"
#include "include/media.h"
#include "include/take.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"
#include "nkerror.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "timeline/displaylist.h"
#include "timeline/inplace_edit.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/tracks.h"
#include "framework/select_one.h"
#include "framework/color_picker.h"
#include "model/model_util.h"
#include "model/video_fx.h"
#include "nkvideofx.h"
#include "resources/editing_res.h"

#include "resources/command_ids.h"

namespace {

// Edit kinds handed to EditTx_Begin by the reverse, subclip and colour commands below; the other
// commands here pass EDITKIND_ names.
const int32_t kEditKindReverse = 60;
const int32_t kEditKindCreateSubclip = 38;
const int32_t kEditKindEventColor = 58;

tNKLIST* TracksOf(tPROJECT* project)
{
    return project ? Project_GetTracks(project) : nullptr;
}

// A null project, a negative index or one past the end gives null, so a caller can pass the focus
// index as it is, including -1 for no focused track.
tTRACK* TrackAt(tPROJECT* project, int index)
{
    tNKLIST* t = TracksOf(project);
    return t && index >= 0 && index < t->nCount ? static_cast<tTRACK**>(t->pItems)[index] : nullptr;
}

// The index is stored unchecked, so the caller must pass a valid row or -1. A view without mainExt
// keeps no focus and is passed over.
void SetFocus(tTRACKVIEW* view, int index)
{
    if (view && view->mainExt)
        view->mainExt->focusTrack = index;
}

void Refresh(tTRACKVIEW* view)
{
    // With no view nothing is marked, not even the application's pending changes.
    if (!view)
        return;
    TrackView_MarkChanged(view);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

// The selected tracks, or the given one when none is selected.
std::vector<tTRACK*> TracksToActOn(tPROJECT* project, tTRACK* given)
{
    // The result keeps the order of the project's track list, top to bottom;
    // TrackView_DuplicateTracks relies on that when it walks it backwards.
    std::vector<tTRACK*> out;
    tNKLIST* tracks = TracksOf(project);
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if (t->dwFlags & TRKF_SELECTED)
            out.push_back(t);
    }
    // A given track outside the selection replaces the selection instead of joining it. With
    // tracks 2 and 3 selected, giving 3 yields 2 and 3, while giving 5 yields only 5. With null
    // given, the selection stands, and may be empty.
    if (given && std::find(out.begin(), out.end(), given) == out.end())
        out = {given};
    return out;
}

// The envelope kinds of a visibility word: bit n stands for kind n of a track's envelopes; the
// event word's bits stand for the event envelope kinds.
bool EventKindShown(int32_t kind)
{
    // These bits must agree with the ones TrackView_ToggleEnvelopeVisibility flips. A kind without
    // a case of its own falls under the general bit 0x1.
    const uint32_t m = g_Prefs.eventEnvelopeMask;
    switch (kind) {
    case ENVKIND_VELOCITY: return (m & 0x8) != 0;
    case ENVKIND_EVENTFADE: return (m & 0x4) != 0;
    case ENVKIND_TRANSITION: return (m & 0x2) != 0;
    default: return (m & 0x1) != 0;
    }
}

void ApplyToSet(tENVELOPESET* set, bool track)
{
    // Most events have no envelopes: their sets are passed over at once.
    if (!set || !set->pEnvelopes)
        return;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (!e)
            continue;
        // A track envelope whose kind falls in none of the ranges below, and is no plug-in's, is
        // switched on.
        bool shown = true;
        // Kinds 0 to 31 take their bit from the track mask and 32 to 63 from the video bus mask,
        // so kind 33 reads bit 1 of the latter. The range tests also keep the shift count below
        // 32, beyond which the shift would be undefined.
        if (track && e->nKind >= 0 && e->nKind < 32)
            shown = (g_Prefs.trackEnvelopeMask >> e->nKind) & 1;
        else if (track && e->nKind >= 32 && e->nKind < 64)
            shown = (g_Prefs.videoBusEnvelopeMask >> (e->nKind - 32)) & 1;
        else if (track && e->nKind >= ENVKIND_FXSEND_FIRST && e->nKind <= ENVKIND_FXSEND_LAST)
            shown = (g_Prefs.fxEnvelopeMask >> (e->nKind - ENVKIND_FXSEND_FIRST)) & 1;
        else if (track && EnvelopeKind_IsPlugIn(e->nKind))
            continue;   // effect-parameter envelopes keep their own flag
        else if (!track)
            shown = EventKindShown(e->nKind);
        EnvelopeSet_SetKindShown(set, e->nKind, shown ? 1 : 0);
    }
}

// A video track the user inserts starts with the effects new video tracks take (ones that cannot
// be made are left out).
void AddDefaultVideoFx(tTRACK* track)
{
    // Each preference holds a class id as text. One that doesn't parse, or is the null id, is
    // skipped and the next is still tried. The host context can only be set once the insertion has
    // returned the effect's cache.
    for (const wchar_t* text : {g_Prefs.videoTrackFx1, g_Prefs.videoTrackFx2, g_Prefs.videoTrackFx3, g_Prefs.videoTrackFx4}) {
        GUID clsid;
        if (Model_ParseClassId(text, &clsid) && clsid != GUID_NULL)
            if (tNKVIDEOFILTERCACHE* cache = VideoFx_InsertPlugIn(VideoFx_ChainSlot(VFXCHAIN_TRACK, track), clsid, -1, -1))
                VideoFx_SetHostContext(cache, track, VFXCHAIN_TRACK);
    }
}

} // namespace

NKRESULT TrackView_InsertTrack(int type, int index)
{
    // The command also works with no main view open: it then acts on the current project, and the
    // focus and repaint further down are skipped.
    tPROJECT* project = g_MainTrackView && g_MainTrackView->project ? g_MainTrackView->project : g_CurrentProject;
    if (!project)
        return NK_E_FAIL;
    // An index of -1 leaves the place to Track_Create. Only video tracks follow the insert-at-top
    // setting; an explicit index is kept for either type.
    if (type == TRACKTYPE_VIDEO && index == -1 && Project_GetInsertTracksAtTop(project))
        index = 0;
    tTRACK* track = nullptr;
    // The track is made before the edit opens, so a failed creation leaves no undo step behind,
    // only the message box.
    const NKRESULT hr = Track_Create(&track, project, type, index, nullptr);
    if (NK_SUCCEEDED(hr) && track) {
        // The default effects go in before EditTx_SaveTrack, so the track is already complete when
        // the edit records it.
        if (type == TRACKTYPE_VIDEO)
            AddDefaultVideoFx(track);
        (void)EditTx_Begin(project, EDITKIND_ADDTRACK, nullptr);
        (void)EditTx_SaveTrack(project, track, UNDOSAVE_TRACKINSERTED, 0);
        EditTx_MarkDirty(project);
        (void)EditTx_End(project, 0);
        if (g_MainTrackView && g_MainTrackView->project == project) {
            // The focus takes the track's own list index and not the argument, which may still be
            // -1.
            SetFocus(g_MainTrackView, track->nListIndex);
            Refresh(g_MainTrackView);
        }
    } else {
        NkErrorHandler_MsgBox(nullptr, MB_ICONEXCLAMATION, 17, hr, nullptr, 0);
    }
    return hr;
}

NKRESULT TrackView_DeleteTracks(tTRACKVIEW* view, tTRACK* track)
{
    tPROJECT* project = view ? view->project : nullptr;
    if (!project)
        return NK_E_INVALIDARG;
    // Read before any track goes, because the focus afterwards is worked out from the old
    // position.
    const int focus = TrackList_GetFocusTrack(view);
    if (!track)
        track = TrackAt(project, focus);
    std::vector<tTRACK*> tracks = TracksToActOn(project, track);
    // Locked tracks are dropped from the set and don't stop the others. When only locked ones were
    // meant, the function leaves before it touches the event selection or opens an edit.
    tracks.erase(std::remove_if(tracks.begin(), tracks.end(), [](tTRACK* t) { return (t->dwFlags & TRKF_LOCKED) != 0; }),
                 tracks.end());
    if (tracks.empty())
        return NK_S_FALSE;
    // The event selection is emptied while its events are still on their tracks; once the tracks
    // are gone the list is rebuilt from the flags of what is left.
    TrackView_DeselectAllEvents(view);
    (void)EditTx_Begin(project, EDITKIND_DELETETRACK, nullptr);
    NKRESULT hr = NK_S_OK;
    // Each track is saved before its removal. The first failure ends the loop and is returned,
    // while the tracks removed until then stay part of this one edit.
    for (tTRACK* t : tracks) {
        (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKREMOVED, 0);
        if (NK_FAILED(hr = Track_Remove(project, t, 1)))
            break;
    }
    EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    TrackView_RefreshEventSelection(view);
    const int count = TracksOf(project) ? TracksOf(project)->nCount : 0;
    // The focus keeps its row where it can and otherwise moves to the last track. With five
    // tracks, focus on 4 and two deleted, three are left and the focus becomes min(4, 2) = 2. A
    // focus of -1 stays -1.
    SetFocus(view, count == 0 ? -1 : std::min(focus, count - 1));
    Project_UpdateLength(project, 0, 0);
    Refresh(view);
    return hr;
}

NKRESULT TrackView_DuplicateTracks(tTRACKVIEW* view, tTRACK* track)
{
    tPROJECT* project = view ? view->project : nullptr;
    // Unlike TrackView_DeleteTracks, a null track is refused here and doesn't fall back to the
    // focused one.
    if (!project || !track)
        return NK_E_INVALIDARG;
    std::vector<tTRACK*> tracks = TracksToActOn(project, track);
    (void)EditTx_Begin(project, EDITKIND_DUPLICATETRACK, nullptr);
    NKRESULT hr = NK_S_OK;
    int last = -1;
    // Each copy goes below its source; from the bottom up so that the sources keep their places.
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
        // With sources at 1 and 3, the copy of 3 goes in at 4 first, which leaves row 1 where it
        // was, and then the copy of 1 goes in at 2. Going top down, the first insertion would push
        // the second source down a row.
        tTRACK* copy = nullptr;
        hr = Track_Duplicate(project, *it, &copy, (*it)->nListIndex + 1);
        if (NK_FAILED(hr) || !copy)
            break;
        (void)EditTx_SaveTrack(project, copy, UNDOSAVE_TRACKINSERTED, 0);
        if (last < 0)
            last = copy->nListIndex;
    }
    // A value of last still at -1 means that not one copy was made: the project isn't marked dirty
    // and the edit ends with 1. If a later copy fails, the earlier ones are kept and hr carries
    // the failure.
    if (last >= 0)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, last >= 0 ? 0 : 1);
    if (last >= 0)
        SetFocus(view, last);
    Project_UpdateLength(project, 0, 0);
    Refresh(view);
    return hr;
}

bool TrackView_RenameEvent(tTRACKVIEW* view, tEVENT* event)
{
    // The row lookup needs the event's track and the box needs the view's window, so without
    // either there is nothing to edit in.
    if (!view || !view->project || !event || !event->pTrack || !view->hwnd)
        return false;
    const tTRACKROW* row = TrackView_GetTrackRow(view, event->pTrack->nListIndex);
    if (!row)
        return false;
    const TEXTMETRICW tm = InPlaceEdit_FontMetrics(view->hwnd, view->font);
    // A box at the bottom of the event's row, wide enough for about thirty characters.
    const int left = std::max<int>(TrackView_TimeToX(view, event->nStart), row->left) + 2;
    // The left edge is held to the row's, so an event that starts off screen to the left still
    // gets a visible box.
    RECT r = {left, row->bottom - tm.tmHeight - 5, left + 30 * tm.tmAveCharWidth, row->bottom - 2};
    const int limit = view->panes[TVP_TRACKAREA]->rect.right - 4;
    // A box that would run past the track area is shifted left at full width, not narrowed. At 8
    // pixels a character it is 240 wide: from 900 to 1140 with the limit at 1000, it moves by -140
    // to 760 to 1000.
    if (r.right > limit)
        OffsetRect(&r, limit - r.right, 0);
    wchar_t text[260] = {};
    // wcsncpy writes no terminator when it fills its count, so it gets 259 of the 260 characters
    // and the zeroed last one ends the text.
    if (event->pszName)
        wcsncpy(text, event->pszName, 259);
    if (!InPlaceEdit_Run(view->hwnd, r, view->font, text, 260))
        return false;
    Event_SetName(view->project, event->pTrack, event, text);
    Refresh(view);
    return true;
}

bool TrackView_RenameActiveTake(tTRACKVIEW* view, tEVENT* event)
{
    if (!view || !view->project || !event || !event->pTrack || !event->pActiveTake || !view->hwnd)
        return false;
    const tTRACKROW* row = TrackView_GetTrackRow(view, event->pTrack->nListIndex);
    if (!row)
        return false;
    const TEXTMETRICW tm = InPlaceEdit_FontMetrics(view->hwnd, view->font);
    // The box sits at the top of the row, where the take's name is drawn.
    const int left = std::max<int>(TrackView_TimeToX(view, event->nStart), row->left) + 4;
    RECT r = {left, row->top + 3, left + 30 * tm.tmAveCharWidth, row->top + tm.tmHeight + 6};
    const int limit = view->panes[TVP_TRACKAREA]->rect.right - 4;
    if (r.right > limit)
        OffsetRect(&r, limit - r.right, 0);
    // Kept from before the box opens, so that the name is compared and written on the take the
    // user saw, and a change of active take can be noticed afterwards.
    tTAKE* take = event->pActiveTake;
    wchar_t text[260] = {};
    if (take->pszName)
        wcsncpy(text, take->pszName, 259);
    if (!InPlaceEdit_Run(view->hwnd, r, view->font, text, 260))
        return false;
    // An unchanged name makes no undo step. A take without a name counts as having an empty one,
    // so leaving the box empty is no change either.
    if (take->pszName ? wcscmp(take->pszName, text) == 0 : text[0] == 0)
        return false;
    // The take may have gone while the box was open (an undo from a key, a script).
    if (event->pActiveTake != take)
        return false;
    (void)EditTx_Begin(view->project, EDITKIND_TAKENAME, nullptr);
    // Saved before the name is set, so that the record holds the old one. If Take_SetName fails,
    // the project isn't marked dirty and the edit ends with 1.
    EditTx_SaveEvent(view->project, event, UNDOSAVE_EVENT, 0);
    const bool ok = NK_SUCCEEDED(Take_SetName(take, text));
    if (ok)
        EditTx_MarkDirty(view->project);
    (void)EditTx_End(view->project, ok ? 0 : 1);
    Refresh(view);
    return ok;
}

namespace {

// The rows of the take lists: with a first "(None)" row for the chooser.
struct tTAKEROWS {
    tEVENT* event;
    // Shifts the rows by one against the take indexes: with it set, row 0 is no take and row 3 is
    // take 2; without it, row and take index are the same.
    bool noneRow;
};

int32_t TakeRowsCallback(void* data, int32_t operation, int32_t index, void* buffer, int32_t size)
{
    // The dialog hands back the pointer given to SelectOneDlg_Run. It points at a local of the
    // calling function, so the rows must not be used after that function returns.
    const tTAKEROWS* rows = static_cast<const tTAKEROWS*>(data);
    const int32_t takes = Event_GetTakeCount(rows->event);
    const int32_t first = rows->noneRow ? 1 : 0;
    switch (operation) {
    case SELECTONE_OP_COUNT: return takes + first;
    case SELECTONE_OP_TEXT: {
        wchar_t* out = static_cast<wchar_t*>(buffer);
        // Without a usable buffer the answer is 1; once a text has been written it is 0.
        if (!out || size <= 0)
            return 1;
        if (rows->noneRow && index == 0) {
            Model_LoadString(IDS_TAKE_NONE, out, size);
            return 0;
        }
        const tTAKE* take = Event_GetTake(rows->event, index - first);
        // A null name and an empty one both show the text for unnamed takes, so that no row is
        // blank. The copy is cut to size - 1 characters and ended by hand.
        if (take && take->pszName && take->pszName[0]) {
            wcsncpy(out, take->pszName, size - 1);
            out[size - 1] = 0;
        } else {
            Model_LoadString(IDS_TAKE_UNNAMED, out, size);
        }
        return 0;
    }
    case SELECTONE_OP_ITEM:
        return index >= first ? static_cast<int32_t>(reinterpret_cast<intptr_t>(Event_GetTake(rows->event, index - first)))
                              : 0;
    default: return 0;
    }
}

std::vector<int32_t> ChosenRows(const tNKLIST* list)
{
    // The rows are copied out, so the caller can destroy the list at once and still sort and walk
    // them. A null list gives no rows.
    std::vector<int32_t> rows;
    for (int32_t i = 0; list && i < list->nCount; ++i)
        rows.push_back(static_cast<const int32_t*>(list->pItems)[i]);
    return rows;
}

} // namespace

bool TrackView_DeleteTakesDialog(tTRACKVIEW* view, tEVENT* event)
{
    if (!view || !view->project || !event)
        return false;
    // Without the extra row, the chosen row numbers can be used as take indexes directly.
    tTAKEROWS rows = {event, false};
    wchar_t title[64], prompt[64];
    Model_LoadString(IDS_TAKE_DELETE_TITLE, title, 64);
    Model_LoadString(IDS_TAKE_DELETE_PROMPT, prompt, 64);
    tNKLIST* chosen = nullptr;
    if (NkList_CreateExZ(&chosen, 4, -1, -1, 0, 0, nullptr, nullptr) != NK_S_OK)
        return false;
    // There is no SELECTONE_SINGLE here, as there is in the chooser below, because several takes
    // can be deleted in one step.
    const bool ok = SelectOneDlg_Run(&rows, SELECTONE_PREVIEW, title, prompt, TakeRowsCallback, chosen, view->hwnd, nullptr);
    std::vector<int32_t> picked = ChosenRows(chosen);
    NkList_Destroy(chosen);
    if (!ok || picked.empty())
        return false;
    // The reverse walk below needs ascending order, which the list isn't relied on to have. With
    // rows 1 and 3 picked, take 3 goes first; were take 1 deleted first, the former take 3 would
    // be at index 2 and row 3 would miss it.
    std::sort(picked.begin(), picked.end());
    (void)EditTx_Begin(view->project, EDITKIND_DELETETAKE, nullptr);
    EditTx_SaveEvent(view->project, event, UNDOSAVE_EVENT, 0);
    bool changed = false;
    // From the highest row down, so that the lower rows keep naming their takes.
    for (auto it = picked.rbegin(); it != picked.rend(); ++it)
        if (tTAKE* take = Event_GetTake(event, *it))
            changed |= NK_SUCCEEDED(Event_DeleteTake(view->project, event, take));
    // The first take left becomes the active one, whichever was active before. An event left
    // without takes is passed over.
    if (Event_GetTakeCount(event) > 0)
        Event_SetActiveTake(view->project, event, 0);
    // One successful deletion is enough to keep the edit; with none, it ends with 1 and the
    // project isn't marked dirty.
    if (changed)
        EditTx_MarkDirty(view->project);
    (void)EditTx_End(view->project, changed ? 0 : 1);
    Refresh(view);
    return changed;
}

bool TrackView_ChooseActiveTake(tTRACKVIEW* view, tEVENT* event)
{
    if (!view || !view->project || !event)
        return false;
    tTAKEROWS rows = {event, true};
    wchar_t title[64], prompt[64];
    Model_LoadString(IDS_TAKE_CHOOSER_TITLE, title, 64);
    Model_LoadString(IDS_TAKE_CHOOSER_PROMPT, prompt, 64);
    tNKLIST* chosen = nullptr;
    const int32_t created = NkList_CreateExZ(&chosen, 4, -1, -1, 0, 0, nullptr, nullptr);
    if (created != NK_S_OK) {
        NkErrorHandler_MsgBox(nullptr, 0x30, 0, created, nullptr, 0);
        return false;
    }
    const int32_t active = Event_GetActiveTakeIndex(event);
    // The list carries the current choice into the dialog and the new one out of it. An active
    // take 2 preselects row 3, and no active take (-1) preselects the "(None)" row 0.
    const int32_t start = active >= 0 ? active + 1 : 0;
    (void)NkList_InsertList(chosen, -1, &start, 1);
    const bool ok = SelectOneDlg_Run(&rows, SELECTONE_SINGLE | SELECTONE_DBLCLKCHOOSES | SELECTONE_PREVIEW, title,
                                     prompt, TakeRowsCallback, chosen, view->hwnd, nullptr);
    std::vector<int32_t> picked = ChosenRows(chosen);
    NkList_Destroy(chosen);
    // Going back from row to take index subtracts the extra row, so "(None)" becomes -1.
    // Confirming the current choice, or "(None)" when no take is active, makes no undo step.
    if (!ok || picked.empty() || picked[0] - 1 == active)
        return false;
    (void)EditTx_Begin(view->project, EDITKIND_ACTIVETAKE, nullptr);
    EditTx_SaveEvent(view->project, event, UNDOSAVE_EVENT, 0);
    const bool changed = NK_SUCCEEDED(Event_SetActiveTake(view->project, event, picked[0] - 1));
    if (changed)
        EditTx_MarkDirty(view->project);
    (void)EditTx_End(view->project, changed ? 0 : 1);
    Refresh(view);
    return changed;
}

int TrackView_ChangePitch(tTRACKVIEW* view, const std::vector<tEVENT*>& events, int cents)
{
    // The change is all or nothing: the events are first checked in one pass, then changed in
    // another. 1 means it was applied, 0 that nothing was. A cents value of 0 isn't an empty step
    // but puts the pitch back to 0.
    if (!view || !view->project)
        return 0;
    tPROJECT* project = view->project;
    std::vector<tEVENT*> audio;
    // Events of other types, or without audio properties, are ignored and don't make the step
    // fail.
    for (tEVENT* e : events)
        if (e && e->nType == TRACKTYPE_AUDIO && e->props.pAudio)
            audio.push_back(e);
    if (audio.empty())
        return 0;
    {
        CProjectLock look(project, 0);
        for (tEVENT* e : audio) {
            // One event with a locked pitch refuses the step for the whole set, before any pitch
            // has changed.
            if (e->props.pAudio->dwAudioFlags & EVAUDIO_LOCKPITCH)
                return 0;
            double lo = 0.0, hi = 0.0;
            // The pitch is kept in units of 100 cents: from 2.0, a step of 50 cents wants 2.5. The
            // range is only asked for a real step; a reset to 0 skips that check.
            const double wanted = e->props.pAudio->dPitch + cents / 100.0;
            if (cents != 0 && (NK_FAILED(Event_GetPitchRange(e, &lo, &hi)) || wanted < lo || wanted > hi))
                return 0;
        }
    }
    // Steps of the same events one after another undo as one.
    bool joins = false;
    if (tUNDOBUFFER* u = Project_GetUndoManager(project)) {
        uint32_t* entries = nullptr;
        // The newest undo record is compared with this set of events by pairs of track index and
        // event index. The steps join only when that record is a pitch edit of exactly as many
        // events.
        int32_t count = 0;
        if (NK_SUCCEEDED(UndoStack_GetTopRecordKeys(UndoBuffer_GetUndoStack(u), EDITKIND_EVENTPITCH, &entries, &count)) &&
            count == static_cast<int32_t>(audio.size())) {
            joins = true;
            for (tEVENT* e : audio)
                joins = joins && KeyPairTable_Mark(count, entries, static_cast<uint32_t>(e->pTrack->nListIndex),
                                                   static_cast<uint32_t>(Track_IndexOfEvent(project, e)));
            // Equal counts and a match for each event still don't prove the same set, since two
            // lookups could hit one entry; an entry left unmarked means the record covers another
            // event.
            joins = joins && !KeyPairTable_HasUnmarked(count, entries);
        }
        // The keys are this function's to free, whether or not the sets matched.
        if (entries)
            LocalFree(entries);
    }
    if (!joins)
        (void)EditTx_Begin(project, EDITKIND_EVENTPITCH, nullptr);
    {
        CProjectLock hold(project, 1);
        for (tEVENT* e : audio) {
            // A joined step saves nothing, so the existing record keeps the pitch from before the
            // first step, and one undo goes back past the whole run. For the same reason no edit
            // is opened or ended around it.
            if (!joins)
                EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
            (void)Event_SetPitch(e, cents == 0 ? 0.0 : e->props.pAudio->dPitch + cents / 100.0);
            e->pTrack->dwFlags |= TRKF_CONTENTCHANGED;
        }
        Project_OrChanges(project, 0x10000);
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    }
    if (!joins) {
        EditTx_MarkDirty(project);
        (void)EditTx_End(project, 0);
    }
    return 1;
}

NKRESULT TrackView_ReverseEvents(tPROJECT* project, const std::vector<tEVENT*>& events)
{
    if (!project || events.empty())
        return NK_S_FALSE;
    (void)EditTx_Begin(project, kEditKindReverse, nullptr);
    EditTx_SaveMedia(project, UNDOSAVE_MEDIAPOOL, nullptr);
    NKRESULT hr = NK_S_OK;
    bool changed = false;
    for (tEVENT* e : events) {
        // Locked and recording events, and those whose active take has no media or offline media,
        // are skipped without an error. If that leaves none, the result is still NK_S_OK but the
        // edit ends with 1.
        const tTAKE* take = e->pActiveTake;
        if ((e->dwFlags & (EVF_LOCK | EVF_RECORDING)) || !take || !take->pMedia
            || (take->pMedia->dwFlags & MEDIAF_OFFLINE))
            continue;
        EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
        // The first failure stops the loop and is returned. Events reversed before it stay
        // reversed and are kept as one undo step.
        if (NK_FAILED(hr = Event_Reverse(project, e)))
            break;
        changed = true;
    }
    if (changed)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, changed ? 0 : 1);
    return hr;
}

namespace {

// The subclip of the media range: one made earlier by the same command when its parent, range and
// stream match (within 10 units), else a new one in the project's pool.
NKRESULT Subclip_FindOrCreate(tPROJECT* project, tMEDIA* media, int64_t start, int64_t length, int32_t,
                              std::vector<tMEDIA*>* made, tMEDIA** out)
{
    *out = nullptr;
    int32_t reversed = 0;
    // A source that is itself a subclip is traced to its parent: media and start are rewritten in
    // place and reversed is filled in. From here on the range is in the parent's time, and the
    // name, the lookup and the new subclip go by the parent.
    if (media->dwFlags & MEDIAF_SUBCLIP)
        Subclip_MapToParent(&media, &start, length, &reversed);
    if (!media)
        return NK_E_FAIL;
    wchar_t name[260];
    NKRESULT hr = Subclip_FormatDefaultName(name, 260, media, reversed);
    if (NK_FAILED(hr))
        return hr;
    // With a null made, nothing is looked up or remembered. Otherwise parent path, direction,
    // start and length must all agree: starts of 1000 and 1008 can match, 1000 and 1011 cannot.
    if (made)
        for (tMEDIA* m : *made) {
            tMETADESC desc = {};
            if ((m->dwFlags & MEDIAF_SUBCLIP) && NK_SUCCEEDED(MetaPath_Parse(m->szPath, &desc))
                && desc.nKind == METAKIND_SUBCLIP && _wcsicmp(desc.szPayload, media->szPath) == 0
                && llabs(desc.sub.tStart - start) <= 10 && llabs(desc.sub.tLength - length) <= 10
                && desc.sub.bReversed == reversed) {
                *out = m;
                return NK_S_OK;
            }
        }
    hr = Project_CreateSubclip(project, media->szPath, start, length, reversed, name, out, 0);
    if (NK_SUCCEEDED(hr) && *out && made)
        made->push_back(*out);
    // A success that delivers no media is turned into a failure, so a caller that gets NK_S_OK can
    // use the media without another test.
    return NK_FAILED(hr) ? hr : (*out ? NK_S_OK : NK_E_FAIL);
}

} // namespace

NKRESULT TrackView_CreateSubclips(tPROJECT* project, const std::vector<tEVENT*>& events)
{
    if (!project || events.empty())
        return NK_S_FALSE;
    // Lives for one run of the command, so events that show the same part of a media share one
    // subclip, while a later run starts with an empty list.
    std::vector<tMEDIA*> made;
    (void)EditTx_Begin(project, kEditKindCreateSubclip, nullptr);
    EditTx_SaveMedia(project, UNDOSAVE_MEDIAPOOL, nullptr);
    bool changed = false;
    {
        CProjectLock lock(project, 1);
        for (tEVENT* e : events) {
            tTAKE* take = e->pActiveTake;
            if ((e->dwFlags & (EVF_LOCK | EVF_RECORDING)) || !take || !take->pMedia
                || (take->pMedia->dwFlags & MEDIAF_OFFLINE))
                continue;
            // The part of the media the event shows; whole when it covers (nearly) all of it.
            int64_t start = 0, length = 0, wholeLength = 0, ignored = 0;
            // Asks for the length of the whole media behind the take, which limits the range
            // worked out next. An event that fails here or at a later test is skipped, and the
            // others go on.
            if (NK_FAILED(Event_GetTakeRange(project, e, take, &ignored, &wholeLength, 1)) || wholeLength <= 0)
                continue;
            start = take->nOffset;
            // The event may run on past the end of its media, so the length stops there: with an
            // offset of 300, an event of 800 and a media of 1000, it is min(800, 700) = 700. An
            // offset at or beyond the end leaves nothing and skips the event.
            length = std::min<int64_t>(e->nLength, wholeLength - start);
            if (start < 0 || length <= 0)
                continue;
            // Up to 5 units may be missing at either side: for a media of 1000, a start of 3 with
            // a length of 996 counts as whole, and a length of 995 doesn't.
            const bool whole = start < 5 && length > wholeLength - 5;
            tMEDIA* subclip = nullptr;
            // Sharing needs at least two events, so a single one passes no list.
            if (Subclip_FindOrCreate(project, take->pMedia, start, length, 0, events.size() > 1 ? &made : nullptr,
                                     &subclip) != NK_S_OK)
                continue;
            EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
            // Only a description for Event_AddTake: its name points into the local buffer, so both
            // have to stay alive until that call returns.
            tTAKE source = {};
            source.nKind = OBJKIND_TAKE;
            wchar_t name[260] = {};
            Media_GetDisplayName(subclip, name, 260, 0);
            source.pszName = name[0] ? name : nullptr;
            // A subclip of a part begins where the event's part began, so its take starts at 0 and
            // has the length of the part. For a whole one, the old take's offset and length are
            // carried over.
            source.nOffset = whole ? take->nOffset : 0;
            source.nLength = whole ? take->nLength : length;
            if (NK_SUCCEEDED(Event_AddTake(project, e, subclip, &source, 0, 1, 1)))
                changed = true;
        }
    }
    if (changed)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, changed ? 0 : 1);
    // NK_S_FALSE tells that no event got a new take, whether they were skipped or failed.
    return changed ? NK_S_OK : NK_S_FALSE;
}

namespace {

// What the picker's callback needs to reach the event. It lives on the stack of
// TrackView_EditEventColor for as long as the dialog runs.
struct tEVENTCOLORPREVIEW {
    tPROJECT* project;
    tEVENT*   event;
    int32_t   slot;
    tTRACKVIEW* view;
};

// Every colour the picker shows is on the event at once.
void EventColorPreview(void* data, const tNKDIBPIXEL* color)
{
    auto* p = static_cast<tEVENTCOLORPREVIEW*>(data);
    // The track area is only redrawn when the colour was taken, and only if there is a view.
    if (Event_SetVideoColor(p->project, p->event, p->slot, color->c) == NK_S_OK && p->view)
        TrackView_InvalidateParts(p->view, TVPART_TRACKAREA);
}

} // namespace

NKRESULT TrackView_EditEventColor(tTRACKVIEW* view, tEVENT* event, int32_t slot)
{
    // Slot 2 is the event's colour, 3 its top fade colour and 4 its bottom one. Another slot is
    // answered as not implemented before the other arguments are looked at.
    if (slot < 2 || slot > 4)
        return NK_E_NOTIMPL;
    if (!view || !view->project || !event || event->nType != TRACKTYPE_VIDEO || !event->props.pVideo)
        return NK_E_INVALIDARG;
    tPROJECT* project = view->project;
    tVIDEOEVENTPROPS* v = event->props.pVideo;
    tMODELCOLOR* target = slot == 2 ? &v->color : slot == 3 ? &v->fadeTop : &v->fadeBottom;
    // A copy, because target points into the event and the preview writes there while the picker
    // is open.
    const tMODELCOLOR before = *target;
    // The picker's pixel is ordered blue, green, red, alpha; beforeColor below has to follow the
    // same order.
    tNKDIBPIXEL color = {{before.b, before.g, before.r, before.a}};
    // Remembered so that a whole session with the picker counts as one change, however many
    // colours were previewed. From 5 it ends at 6 when the colour differs and at 5 when it
    // doesn't; a changed event never ends below 1.
    const int32_t changes = event->nChangeCount;
    (void)EditTx_Begin(project, kEditKindEventColor, nullptr);
    (void)EditTx_SaveTrack(project, event->pTrack, UNDOSAVE_TRACKEVENTS, 0);
    // The edit is opened and the track's events are saved before this point, because the first
    // preview already alters the event.
    tEVENTCOLORPREVIEW preview = {project, event, slot, view};
    HWND owner = view->hwnd ? GetAncestor(view->hwnd, GA_ROOT) : nullptr;
    const bool ok = ColorPickerDlg_Run(owner, &color, &preview, EventColorPreview, 0, 0) == 0;
    // Cancel puts the colour from before back; the same colour again records nothing.
    const float beforeColor[4] = {before.b, before.g, before.r, before.a};
    NKRESULT hr = Event_SetVideoColor(project, event, slot, ok ? color.c : beforeColor);
    event->nChangeCount = changes;
    // Compares what the event holds now with the copy from before, so a cancel and a confirmed but
    // equal colour both count as no change.
    if (memcmp(target, &before, sizeof(before)) != 0) {
        EditTx_MarkDirty(project);
        event->nChangeCount = changes + 1 > 1 ? changes + 1 : 1;
    }
    (void)EditTx_End(project, 0);
    Model_OrChanges(project, 0x20000);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    return ok ? (NK_FAILED(hr) ? hr : NK_S_OK) : NK_S_FALSE;
}

void TrackView_ApplyEnvelopeMasks(tPROJECT* project)
{
    if (!project)
        return;
    // Held for the whole walk, so that tracks, events and bus rows get their flags under one lock.
    CProjectLock hold(project, 1);
    // A project just read whose events have no envelope sets needs only the tracks' own.
    const bool events = !(project->dwFreshEvents.load() & PRJFRESH_NOEVENTENVELOPES);
    tNKLIST* tracks = TracksOf(project);
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        ApplyToSet(&t->envelopes, true);
        // A count of 0 skips the event loop altogether when the project is known to have no event
        // envelopes.
        const int32_t count = events ? Track_GetEventCount(t) : 0;
        for (int32_t k = 0; k < count; ++k) {
            Track_PrefetchAhead(Track_Events(t), k, count, offsetof(tEVENT, pEnvelopeSet));
            if (tENVELOPESET* set = Event_Envelopes(Track_Events(t)[k]))
                ApplyToSet(set, false);
        }
    }
    // The bus rows' lanes and the video bus's follow the same masks as the tracks'.
    for (int32_t i = 0; i < BusModel_GetStripCount(project); ++i) {
        tMIXERSTRIP* strip = BusModel_GetStripAt(project, i);
        // A strip doesn't have to have a track row; without one there are no lanes to set.
        CBusTrackRow* row = strip ? BusTrackRow_Get(strip) : nullptr;
        if (!row)
            continue;
        ApplyToSet(BusTrackRow_GetEnvelopeSet(row, 0), true);
        ApplyToSet(BusTrackRow_GetEnvelopeSet(row, 1), true);
    }
    if (tENVELOPESET* output = Project_GetOutputFxEnvelopes(project))
        ApplyToSet(output, true);
}

bool TrackView_ToggleEnvelopeVisibility(tTRACKVIEW* view, int id)
{
    // The chain only picks the preference word and the bit in it. An id it doesn't know leaves
    // word null, and the function returns false with nothing changed.
    uint32_t* word = nullptr;
    uint32_t bit = 0;
    if (id == ID_VIEW_ENVELOPE_TRACK_VOLUME) {
        word = &g_Prefs.trackEnvelopeMask, bit = 1u << 0;
    } else if (id == ID_VIEW_ENVELOPE_TRACK_PAN) {
        word = &g_Prefs.trackEnvelopeMask, bit = 1u << 1;
    } else if (id == ID_VIEW_AUDIO_ENVELOPES_MUTE || id == ID_VIEW_VIDEO_ENVELOPES_MUTE) {
        word = &g_Prefs.trackEnvelopeMask, bit = 1u << 31;
    } else if (id >= ID_VIEW_ENVELOPE_FX_FIRST && id <= 40134) {
        // The bit is the distance from the first id of the range, so these command ids must stay
        // consecutive and in the order of the effect kinds.
        word = &g_Prefs.fxEnvelopeMask, bit = 1u << (id - ID_VIEW_ENVELOPE_FX_FIRST);
    } else if (id >= 40135 && id <= ID_VIEW_ENVELOPE_TRACK_FADE_TO_COLOR) {
        // Bits 0 and 1 are volume and pan, so this range goes on from there: id 40135 gives bit 2.
        // The bits must match those TrackView_IsEnvelopeKindShown tests, 29 for the composite
        // level and 30 for the fade to colour.
        word = &g_Prefs.trackEnvelopeMask, bit = 1u << (id - 40133);
    } else if (id == ID_VIEW_ENVELOPE_MOTION_BLUR_AMOUNT || id == ID_VIEW_ENVELOPE_VIDEO_SUPERSAMPLING) {
        word = &g_Prefs.videoBusEnvelopeMask, bit = 1u << (id - ID_VIEW_ENVELOPE_MOTION_BLUR_AMOUNT);
    } else if (id >= ID_VIEW_ENVELOPE_EVENT_VELOCITY && id <= ID_VIEW_AUDIO_ENVELOPES_EVENT_ENVELOPES) {
        // The ids go up while the bits go down: velocity is 0x8, then event fade, transition
        // progress and last the general event envelopes with 0x1, as EventKindShown reads them.
        static const uint32_t bits[] = {0x8, 0x4, 0x2, 0x1};
        word = &g_Prefs.eventEnvelopeMask, bit = bits[id - ID_VIEW_ENVELOPE_EVENT_VELOCITY];
    } else if (id == ID_VIEW_ENVELOPE_TRACK_KEYFRAMES || id == ID_VIEW_VIDEO_ENVELOPES_PROJECT_KEYFRAMES) {
        word = &g_Prefs.keyframeLaneMask, bit = id == ID_VIEW_ENVELOPE_TRACK_KEYFRAMES ? 0x2u : 0x1u;
    }
    if (!word)
        return false;
    *word ^= bit;
    // The masks are preferences, so they flip even without a view or project; then there are just
    // no envelopes to update.
    tPROJECT* project = view ? view->project : nullptr;
    TrackView_ApplyEnvelopeMasks(project);
    // Hiding a kind turns the envelope lanes on, so that the kinds left shown appear.
    if (!(*word & bit)) {
        g_Prefs.showEventEnvelopes = 1;
        g_Prefs.showTrackEnvelopes = 1;
    }
    if (project && (id == ID_VIEW_ENVELOPE_TRACK_PAN || word == &g_Prefs.keyframeLaneMask))
        Project_OrChanges(project, 0x800000);
    Refresh(view);
    return true;
}

bool TrackView_IsEnvelopeKindShown(int id)
{
    // Tests the same bits that TrackView_ToggleEnvelopeVisibility flips. A masked value converts
    // to true when it is nonzero, so 0x8 serves as well as 1. An id without a case here counts as
    // shown.
    switch (id) {
    case ID_VIEW_ENVELOPE_TRACK_VOLUME: return g_Prefs.trackEnvelopeMask & 0x1;
    case ID_VIEW_ENVELOPE_TRACK_PAN: return g_Prefs.trackEnvelopeMask & 0x2;
    case ID_VIEW_AUDIO_ENVELOPES_MUTE: case ID_VIEW_VIDEO_ENVELOPES_MUTE: return g_Prefs.trackEnvelopeMask & 0x80000000u;
    case ID_VIEW_ENVELOPE_TRACK_COMPOSITE_LEVEL: return (g_Prefs.trackEnvelopeMask >> 29) & 1;
    case ID_VIEW_ENVELOPE_TRACK_FADE_TO_COLOR: return (g_Prefs.trackEnvelopeMask >> 30) & 1;
    case ID_VIEW_ENVELOPE_EVENT_VELOCITY: return g_Prefs.eventEnvelopeMask & 0x8;
    case ID_VIEW_VIDEO_ENVELOPES_EVENT_FADE: return g_Prefs.eventEnvelopeMask & 0x4;
    case ID_VIEW_ENVELOPE_TRANSITION_PROGRESS: return g_Prefs.eventEnvelopeMask & 0x2;
    case ID_VIEW_AUDIO_ENVELOPES_EVENT_ENVELOPES: return g_Prefs.eventEnvelopeMask & 0x1;
    default: return true;
    }
}
