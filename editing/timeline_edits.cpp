// Cut, copy, paste and delete of the main timeline's events, and split and trim at the cursor or
// the time selection. The clipboard holds copies of the events on rows of its own (tracks that
// belong to no track list), one for each source track, so that a cut leaves them intact.
#include "editing/timeline_edits.h"

#include <algorithm>
#include <new>
#include <vector>

#include "editing/clip_stream.h"
#include "editing/clipboard.h"
#include "editing/editing.h"
#include "editing/edit_dialogs.h"
#include "editing/event_menu.h"
#include "editing/snap.h"
#include "editing/tools.h"
#include "editing/track_commands.h"
#include "include/envelope.h"
#include "include/event.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/event_groups.h"
#include "model/project.h"
#include "model/bus_envelope_edits.h"
#include "model/project_lock.h"
#include "model/project_media.h"
#include "media/media.h"
#include "model/take.h"
#include "include/take.h"
#include "model/ripple.h"
#include "model/model_util.h"
#include "model/track_motion.h"
#include "model/track.h"
#include "model/video_fx.h"
#include "nkvideofx.h"
#include "nkerror.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/bus_rows.h"
#include "timeline/window_hooks.h"

#include "resources/command_ids.h"

namespace {

const int64_t kWholeTimeline = 0x2000000000000000LL;
const int32_t kEditKindInsertSilence = 29;

tNKLIST* TracksOf(tTRACKVIEW* view)
{
    return view->project ? Project_GetTracks(view->project) : nullptr;
}

int TrackCount(tTRACKVIEW* view)
{
    tNKLIST* t = TracksOf(view);
    return t ? t->nCount : 0;
}

tTRACK* TrackAt(tTRACKVIEW* view, int index)
{
    tNKLIST* t = TracksOf(view);
    return t && index >= 0 && index < t->nCount ? static_cast<tTRACK**>(t->pItems)[index] : nullptr;
}

std::vector<tEVENT*> ListOf(const tNKLIST* list)
{
    std::vector<tEVENT*> out;
    if (list && list->nCount > 0)
        out.assign(static_cast<tEVENT* const*>(list->pItems), static_cast<tEVENT* const*>(list->pItems) + list->nCount);
    return out;
}

std::vector<tEVENT*> SelectedEvents(tTRACKVIEW* view)
{
    return ListOf(view->selectedEvents);
}

// The selected events with their group mates unless grouping is ignored.
std::vector<tEVENT*> WorkingList(tTRACKVIEW* view)
{
    if (g_Prefs.defeatGroupTimelock || !view->selectedEvents)
        return SelectedEvents(view);
    tNKLIST* expanded = TrackView_ExpandWithGroupMates(view, view->selectedEvents);
    std::vector<tEVENT*> out = ListOf(expanded);
    NkList_Destroy(expanded);
    return out;
}

bool Editable(const tEVENT* e)
{
    return !(e->dwFlags & (EVF_LOCK | EVF_PROTECTED));
}

int64_t EndOf(const tEVENT* e)
{
    return e->nStart + e->nLength;
}

// The time selection, normalised; false when it is empty.
bool TimeSelection(tTRACKVIEW* view, int64_t* start, int64_t* length)
{
    TrackView_GetSelectionRange(view, start, length);
    return *length > 0;
}

// The editable events of the track that reach into [start, end); with start == end, those that
// hold the time strictly inside them.
std::vector<tEVENT*> EditableOverlapping(tTRACK* track, int64_t start, int64_t end)
{
    std::vector<tEVENT*> out;
    for (int k = 0; k < Track_GetEventCount(track); ++k) {
        tEVENT* e = Track_Events(track)[k];
        if (Editable(e) && e->nStart < end && EndOf(e) > start)
            out.push_back(e);
    }
    return out;
}

// Tracks saved once per edit.
struct tSAVED {
    tPROJECT* project;
    std::vector<tTRACK*> tracks, envelopes, motions;
    void Events(tTRACK* t)
    {
        if (std::find(tracks.begin(), tracks.end(), t) == tracks.end()) {
            tracks.push_back(t);
            (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKEVENTS, 0);
        }
    }
    void Envelopes(tTRACK* t)
    {
        if (std::find(envelopes.begin(), envelopes.end(), t) == envelopes.end()) {
            envelopes.push_back(t);
            (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKENVELOPES, 0);
        }
    }
    void Motion(tTRACK* t)
    {
        if (std::find(motions.begin(), motions.end(), t) == motions.end()) {
            motions.push_back(t);
            (void)EditTx_SaveTrack(project, t, UNDOSAVE_VIDEOBLOCK, 0);
        }
    }
    void Sort()
    {
        CProjectLock hold(project, 1);
        for (tTRACK* t : tracks)
            Track_SortEvents(t);
    }
};

// Envelope points of the track inside [start, start + length), when envelopes follow events.
void DeleteTrackEnvelopeRange(tSAVED& saved, tTRACK* track, int64_t start, int64_t length)
{
    if (!g_Prefs.lockEnvelopesToEvents || EnvelopeSet_GetCount(&track->envelopes) <= 0 || length <= 0)
        return;
    saved.Envelopes(track);
    CProjectLock hold(saved.project, 1);
    EnvelopeSet_DeleteTimeRange(&track->envelopes, start, length, -1);
}

// What follows selected events inside [start, start + length) when envelopes are locked to them:
// the track's envelope points, its motion keys and its effects' keys. Whether keys went.
bool DeleteFollowingRange(tSAVED& saved, tTRACK* track, int64_t start, int64_t length)
{
    DeleteTrackEnvelopeRange(saved, track, start, length);
    if (!g_Prefs.lockEnvelopesToEvents || length <= 0)
        return false;
    const bool fx = Track_EditFxKeyTime(saved.project, track, start, length, VFXRANGE_DELETE) == NK_S_OK;
    return (Track_EditMotionTime(saved.project, track, start, length, TRACKMOTION_EDIT_DELETE) == NK_S_OK) || fx;
}

// Cuts an event to [start, end): deleted when wholly inside, trimmed at an end it crosses, split in
// two around the range. The piece right of the range keeps the selection when keepRight.
// True when it changed.
bool CutEventToRange(tPROJECT* project, tEVENT* e, int64_t start, int64_t end, bool keepRight)
{
    const int64_t s = e->nStart, t = EndOf(e);
    if (t <= start || s >= end)
        return false;
    if (s >= start && t <= end)
        return NK_SUCCEEDED(Track_DeleteEvent(project, e, 1));
    if (s < start && t > end) {
        tEVENT* right = nullptr;
        Event_Split(project, e, end, 0, 0, &right, nullptr, 0, 0);
        if (right && keepRight)
            right->dwFlags |= (e->dwFlags & EVF_SELECTED);
        Event_TrimEnd(project, e, start);
        return true;
    }
    if (s < start)
        Event_TrimEnd(project, e, start);
    else
        Event_TrimStart(project, e, end);
    return true;
}

void Finish(tTRACKVIEW* view)
{
    if (view->project)
        Project_UpdateLength(view->project, 0, 0);
    TrackView_CommitEventSelection(view);
    TrackView_MarkChanged(view);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

// One edit of the kind around deleting the selected events (their group mates first when asked).
void DeleteSelectedAsEdit(tTRACKVIEW* view, int32_t kind, bool withGroupMates)
{
    (void)EditTx_Begin(view->project, kind, nullptr);
    if (withGroupMates)
        TrackView_SelectGroupMatesOfSelection(view);
    const bool changed = TrackView_DeleteSelectedEvents(view) > 0;
    if (changed)
        EditTx_MarkDirty(view->project);
    (void)EditTx_End(view->project, changed ? 0 : 1);
}

void ReportFailure(tTRACKVIEW* view, NKRESULT hr)
{
    if (NK_FAILED(hr))
        NkErrorHandler_MsgBox(view->hwnd, MB_ICONEXCLAMATION, 8, hr, nullptr, 0);
}

// ---- The clipboard ----

struct tCLIPROW {
    tTRACK* holder;
    int     sourceRow;
};

const int32_t kMaxBusSets = 512;

// A bus row's or the video output's envelope points, their times from the clip's origin.
struct tCLIPSET {
    int32_t owner, index, stripKind;   // BUSENVOWNER_*
    tENVELOPESET* set;
};

// A video track's motion keys of a copied range, their times from the clip's origin: its own
// block and its parent block (each present only when it has keys), with their three lists.
struct tCLIPMOTION {
    int32_t sourceRow;
    tTRACKMOTION blocks[2];
};

// A video track effect's keyframes of a copied range (tNKVIDEOKEYFRAME, each with its own state),
// their times from the clip's origin; they paste onto an effect of the same class.
struct tCLIPFXKEYS {
    int32_t sourceRow;
    GUID clsid;
    tNKLIST* keys;
};

struct tCLIPBOARD {
    tPROJECT* project = nullptr;
    std::vector<tCLIPROW> rows;   // by source row
    std::vector<tCLIPSET> sets;
    std::vector<tCLIPMOTION> motions;
    std::vector<tCLIPFXKEYS> fxKeys;
    int64_t extent = 0;           // the length the clips span from their origin
    int64_t origin = 0;           // where the copied material started
} s_Clip;

// Set while this program empties the clipboard itself: its own destroy message keeps the clips.
bool s_Emptying = false;

void ClearClip()
{
    for (tCLIPROW& r : s_Clip.rows)
        Track_Destroy(s_Clip.project, r.holder);
    s_Clip.rows.clear();
    for (tCLIPSET& c : s_Clip.sets) {
        EnvelopeSet_Destroy(c.set);
        delete c.set;
    }
    s_Clip.sets.clear();
    for (tCLIPMOTION& m : s_Clip.motions)
        for (tTRACKMOTION& b : m.blocks)
            for (tNKLIST* l : b.apLists)
                NkList_Destroy(l);
    s_Clip.motions.clear();
    for (tCLIPFXKEYS& f : s_Clip.fxKeys)
        ClipStream_FreeFxKeys(f.keys);
    s_Clip.fxKeys.clear();
    s_Clip.project = nullptr;
    s_Clip.extent = 0;
    s_Clip.origin = 0;
}

// The clip's set of a bus row or of the video output, made empty the first time.
tENVELOPESET* SetForOwner(void*, int32_t owner, int32_t index, int32_t stripKind)
{
    for (tCLIPSET& c : s_Clip.sets)
        if (c.owner == owner && c.index == index && c.stripKind == stripKind)
            return c.set;
    auto* set = new (std::nothrow) tENVELOPESET{};
    if (!set)
        return nullptr;
    EnvelopeSet_Init(set, nullptr);
    s_Clip.sets.push_back({owner, index, stripKind, set});
    return set;
}

// The clip's own (parent 0) or parent motion block of a row, made with empty lists the first time.
tTRACKMOTION* MotionFor(int32_t sourceRow, int32_t parent, double aspect)
{
    tCLIPMOTION* row = nullptr;
    for (tCLIPMOTION& m : s_Clip.motions)
        if (m.sourceRow == sourceRow)
            row = &m;
    if (!row) {
        s_Clip.motions.push_back(tCLIPMOTION{sourceRow, {}});
        row = &s_Clip.motions.back();
    }
    tTRACKMOTION& b = row->blocks[parent ? 1 : 0];
    if (!(b.dwFlags & TRKMOTION_PRESENT)) {
        for (tNKLIST*& l : b.apLists)
            if (!l && NkList_CreateExZ(&l, sizeof(tTRACKMOTIONKEY), 1, 4, 0, 0, nullptr, nullptr) < 0)
                return nullptr;
        b.dwFlags = TRKMOTION_PRESENT | (parent ? TRKMOTION_PARENT : 0u);
    }
    b.dOutputAspect = aspect;
    return &b;
}

// The clip's keys of a row's track effect of the class, made empty the first time.
tNKLIST* FxKeysFor(int32_t sourceRow, const GUID& clsid)
{
    for (tCLIPFXKEYS& f : s_Clip.fxKeys)
        if (f.sourceRow == sourceRow && IsEqualGUID(f.clsid, clsid))
            return f.keys;
    tNKLIST* keys = nullptr;
    if (NkList_CreateExZ(&keys, sizeof(tNKVIDEOKEYFRAME), 4, 4, 0, 0, nullptr, nullptr) < 0 || !keys)
        return nullptr;
    s_Clip.fxKeys.push_back({sourceRow, clsid, keys});
    return keys;
}

tTRACK* HolderForRow(void*, int32_t type, int32_t sourceRow);

// A read effect key item's list: its row pastes onto a video track.
tNKLIST* FxKeysForRow(void*, int32_t sourceRow, const GUID& clsid)
{
    return HolderForRow(nullptr, TRACKTYPE_VIDEO, sourceRow) ? FxKeysFor(sourceRow, clsid) : nullptr;
}

// A read motion item's block: its row pastes onto a video track.
tTRACKMOTION* MotionForRow(void*, int32_t sourceRow, int32_t parent, double aspect)
{
    return HolderForRow(nullptr, TRACKTYPE_VIDEO, sourceRow) ? MotionFor(sourceRow, parent, aspect) : nullptr;
}

tTRACK* HolderForRow(void*, int32_t type, int32_t sourceRow)
{
    for (tCLIPROW& r : s_Clip.rows)
        if (r.sourceRow == sourceRow)
            return r.holder->nType == type ? r.holder : nullptr;
    tTRACK* holder = nullptr;
    if (NK_FAILED(Track_AllocBare(&holder, s_Clip.project, type, nullptr)) || !holder)
        return nullptr;
    s_Clip.rows.push_back({holder, sourceRow});
    std::sort(s_Clip.rows.begin(), s_Clip.rows.end(),
              [](const tCLIPROW& a, const tCLIPROW& b) { return a.sourceRow < b.sourceRow; });
    return holder;
}

// The clips in their byte form in a movable shared block (null when there is nothing or memory is
// short).
HGLOBAL RenderClip()
{
    int32_t items = 0;
    for (const tCLIPROW& r : s_Clip.rows)
        items += Track_GetEventCount(r.holder);
    if (items == 0)
        return nullptr;
    HGLOBAL block = nullptr;
    IStream* stream = ClipStream_BeginBlock((SIZE_T)items * 904, &block);
    if (!stream)
        return nullptr;
    tCLIPHEADER h = {};
    h.kind = CLIPITEM_HEADER;
    h.content = CLIPITEM_EVENT;
    h.items = items;
    h.lowestRow = s_Clip.rows.front().sourceRow;
    h.rowSpan = s_Clip.rows.back().sourceRow - h.lowestRow + 1;
    h.start = s_Clip.origin;
    h.length = s_Clip.extent;
    h.view = 1;
    h.wholeRows = 1;
    NKRESULT hr = ClipStream_WriteHeader(stream, h);
    std::vector<tEVENT*> events;
    for (const tCLIPROW& r : s_Clip.rows)
        for (int k = 0; k < Track_GetEventCount(r.holder) && NK_SUCCEEDED(hr); ++k) {
            events.push_back(Track_Events(r.holder)[k]);
            hr = ClipStream_WriteEvent(stream, events.back(), s_Clip.origin, r.sourceRow, -1);
        }
    // The rows' envelope ranges, then generated media as references (an older build pastes the
    // events alone).
    int32_t ranges = 0;
    for (const tCLIPROW& r : s_Clip.rows)
        if (NK_SUCCEEDED(hr) && EnvelopeSet_GetCount(&r.holder->envelopes) > 0) {
            hr = ClipStream_WriteEnvelopeRange(stream, r.holder, s_Clip.origin, s_Clip.extent, r.sourceRow);
            ranges += NK_SUCCEEDED(hr) ? 1 : 0;
        }
    int32_t refs = 0;
    if (NK_SUCCEEDED(hr))
        hr = ClipStream_WriteMediaRefs(stream, events.data(), (int32_t)events.size(), &refs);
    // The bus rows' and the video output's automation last, outside the item count.
    for (const tCLIPSET& c : s_Clip.sets)
        if (NK_SUCCEEDED(hr) && EnvelopeSet_GetCount(c.set) > 0) {
            hr = ClipStream_WriteSetRange(stream, c.set, c.owner, c.index, c.stripKind, s_Clip.origin, s_Clip.extent);
            h.busRanges += NK_SUCCEEDED(hr) ? 1 : 0;
        }
    // The video tracks' motion keys after them, counted apart again.
    for (const tCLIPMOTION& m : s_Clip.motions)
        for (const tTRACKMOTION& b : m.blocks)
            if (NK_SUCCEEDED(hr) && (b.dwFlags & TRKMOTION_PRESENT)) {
                hr = ClipStream_WriteMotionRange(stream, &b, m.sourceRow, s_Clip.origin, s_Clip.extent);
                h.motionRanges += NK_SUCCEEDED(hr) ? 1 : 0;
            }
    // The track effects' keys last, under their own count.
    int32_t fxRanges = 0;
    for (const tCLIPFXKEYS& f : s_Clip.fxKeys)
        fxRanges += f.keys->nCount > 0 ? 1 : 0;
    if (NK_SUCCEEDED(hr) && fxRanges > 0)
        hr = ClipStream_WriteFxKeyCount(stream, fxRanges);
    for (const tCLIPFXKEYS& f : s_Clip.fxKeys)
        if (NK_SUCCEEDED(hr) && f.keys->nCount > 0)
            hr = ClipStream_WriteFxKeyRange(stream, f.clsid, f.keys, f.sourceRow, s_Clip.origin, s_Clip.extent);
    return ClipStream_EndBlock(stream, block, &h, ranges + refs, refs, hr);
}

// The clips of another project, window or program: read back from the data format into rows of
// this project. True when the clipboard held clips that could be read.
bool ImportClip(tTRACKVIEW* view)
{
    HGLOBAL copy = nullptr;
    if (view->hwnd && GetClipboardOwner() == view->hwnd && s_Clip.project) {
        copy = RenderClip();   // ours, copied in another project: no round trip through the system
    } else if (IsClipboardFormatAvailable(ClipStream_DataFormat()) && OpenClipboard(view->hwnd)) {
        if (HANDLE data = GetClipboardData(ClipStream_DataFormat())) {
            const SIZE_T bytes = GlobalSize(data);
            const void* from = GlobalLock(data);
            copy = from && bytes ? GlobalAlloc(GMEM_MOVEABLE, bytes) : nullptr;
            if (void* to = copy ? GlobalLock(copy) : nullptr) {
                memcpy(to, from, bytes);
                GlobalUnlock(copy);
            }
            if (from)
                GlobalUnlock(data);
        }
        CloseClipboard();
    }
    if (!copy)
        return false;
    ClearClip();
    s_Clip.project = view->project;
    IStream* stream = nullptr;
    int32_t read = 0;
    NKRESULT hr = NK_E_FAIL;
    if (SUCCEEDED(CreateStreamOnHGlobal(copy, TRUE, &stream))) {
        tCLIPHEADER h = {};
        hr = ClipStream_Read(view->project, stream, HolderForRow, nullptr, &h, &read, SetForOwner, MotionForRow,
                             FxKeysForRow);
        s_Clip.origin = h.start;
        s_Clip.extent = h.length;
        stream->Release();
    } else {
        GlobalFree(copy);
    }
    if (NK_FAILED(hr) || read == 0) {
        // A damaged or foreign copy gives nothing to paste.
        ClearClip();
        return false;
    }
    return true;
}

tTRACK* HolderFor(tTRACK* source)
{
    for (tCLIPROW& r : s_Clip.rows)
        if (r.sourceRow == source->nListIndex)
            return r.holder;
    tTRACK* holder = nullptr;
    if (NK_FAILED(Track_AllocBare(&holder, s_Clip.project, source->nType, source->pszName)) || !holder)
        return nullptr;
    s_Clip.rows.push_back({holder, source->nListIndex});
    std::sort(s_Clip.rows.begin(), s_Clip.rows.end(),
              [](const tCLIPROW& a, const tCLIPROW& b) { return a.sourceRow < b.sourceRow; });
    return holder;
}

// A copy of the part of the event inside [start, end), placed relative to the origin.
NKRESULT AddClip(tEVENT* e, int64_t origin, int64_t start, int64_t end)
{
    tTRACK* holder = HolderFor(e->pTrack);
    if (!holder)
        return NK_E_OUTOFMEMORY;
    tEVENT* copy = nullptr;
    NKRESULT hr = Event_Duplicate(e, &copy, holder, e->nStart - origin);
    if (NK_FAILED(hr) || !copy)
        return NK_FAILED(hr) ? hr : NK_E_FAIL;
    // The part outside the range stays behind.
    if (e->nStart < start)
        Event_TrimStart(s_Clip.project, copy, start - origin);
    if (EndOf(e) > end)
        Event_TrimEnd(s_Clip.project, copy, end - origin);
    copy->dwFlags &= ~(EVF_SELECTED | EVF_GROUPMATE);
    return NK_S_OK;
}

// The track's envelope points inside the spans into its clip row, placed relative to the origin.
NKRESULT AddEnvelopeRanges(tTRACK* track, int64_t origin, const std::vector<std::pair<int64_t, int64_t>>& spans)
{
    if (EnvelopeSet_GetCount(&track->envelopes) <= 0)
        return NK_S_OK;
    tTRACK* holder = HolderFor(track);
    if (!holder)
        return NK_E_OUTOFMEMORY;
    CProjectLock lock(s_Clip.project, 1);
    if (holder->envelopes.dwKind != OBJKIND_ENVELOPESET)
        EnvelopeSet_Init(&holder->envelopes, holder);   // a clip row starts without a set
    for (const auto& span : spans) {
        tENVELOPESET part = {};
        EnvelopeSet_Init(&part, holder);
        NKRESULT hr = EnvelopeSet_CopyRange(&part, &track->envelopes, holder, span.first, span.second - span.first, -1);
        if (NK_SUCCEEDED(hr))
            hr = EnvelopeSet_PastePoints(&holder->envelopes, &part, span.first - origin, -1, 1, 0);
        EnvelopeSet_Destroy(&part);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

// The points of the bus rows' and the video output's sets in [start, start + length), from start.
NKRESULT AddBusEnvelopeRanges(tPROJECT* project, int64_t start, int64_t length)
{
    tBUSENVSETREF refs[kMaxBusSets];
    const int32_t n = BusTrack_GetEnvelopeSetRefs(project, refs, kMaxBusSets);
    CProjectLock lock(project, 0);
    for (int32_t i = 0; i < n; ++i) {
        if (EnvelopeSet_GetCount(refs[i].set) <= 0)
            continue;
        tENVELOPESET* into = SetForOwner(nullptr, refs[i].owner, refs[i].index, refs[i].stripKind);
        if (!into)
            return NK_E_OUTOFMEMORY;
        const NKRESULT hr = EnvelopeSet_CopyRange(into, refs[i].set, nullptr, start, length, -1);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

// The motion keys of the tracks inside their spans ([from, to) pairs), their times from the origin:
// a cut takes them with the rest. A lane's lone untouched key is no motion to carry.
using tTRACKSPANS = std::vector<std::pair<tTRACK*, std::vector<std::pair<int64_t, int64_t>>>>;
NKRESULT AddMotionRanges(tTRACKVIEW* view, int64_t origin, const tTRACKSPANS& tracks)
{
    struct tFOUND {
        tTRACK* track;
        int parent;
        int32_t lane;
        double aspect;
        tTRACKMOTIONKEY key;
    };
    std::vector<tFOUND> found;
    {
        CProjectLock lock(view->project, 0);
        for (const auto& [t, spans] : tracks) {
            auto inside = [&spans](int64_t time) {
                for (const auto& [from, to] : spans)
                    if (time >= from && time < to)
                        return true;
                return false;
            };
            for (int parent = 0; t->nType == TRACKTYPE_VIDEO && parent < 2; ++parent) {
                const tTRACKMOTION& from = parent ? t->block.video.parentMotion : t->block.video.motion;
                for (int32_t lane = 0; (from.dwFlags & TRKMOTION_PRESENT) && lane < TRACKMOTION_LISTS; ++lane) {
                    if (lane == TRACKMOTION_POSITION ? !TrackMotion_HasEffect(&from, 8)
                                                     : !TrackMotion_IsEffectEnabled(&from, lane))
                        continue;
                    const tNKLIST* list = from.apLists[lane];
                    for (int32_t k = 0; list && k < list->nCount; ++k) {
                        tTRACKMOTIONKEY key = TrackMotion_Keys(list)[k];
                        if (!inside(key.nTime))
                            continue;
                        key.nTime -= origin;
                        key.dwFlags = 0;
                        found.push_back({t, parent, lane, from.dOutputAspect, key});
                    }
                }
            }
        }
    }
    for (const tFOUND& f : found) {
        tTRACKMOTION* into = HolderFor(f.track) ? MotionFor(f.track->nListIndex, f.parent, f.aspect) : nullptr;
        if (!into || NkList_InsertList(into->apLists[f.lane], -1, &f.key, 1) < 0)
            return NK_E_OUTOFMEMORY;
    }
    return NK_S_OK;
}

// The keyframes of the tracks' video effects inside their spans, their times from the origin, each
// with a copy of its state. An effect without keyframes has none to carry.
NKRESULT AddFxKeyRanges(tTRACKVIEW* view, int64_t origin, const tTRACKSPANS& tracks)
{
    struct tFOUND {
        tTRACK* track;
        GUID clsid;
        tNKVIDEOKEYFRAME key;
    };
    std::vector<tFOUND> found;
    NKRESULT hr = NK_S_OK;
    {
    CProjectLock lock(view->project, 0);
    for (const auto& [t, spans] : tracks) {
        const tNKLIST* chain = t->nType == TRACKTYPE_VIDEO ? t->block.video.pFxChain : nullptr;
        for (int32_t c = 0; c < VideoFx_GetCount(chain); ++c) {
            const tNKVIDEOFILTERCACHE* cache = static_cast<tNKVIDEOFILTERCACHE* const*>(chain->pItems)[c];
            if (!cache || !cache->pPlugin || (cache->dwFlags & NKVFC_NOKEYFRAMES) || !cache->pKeyframes)
                continue;
            for (int32_t k = 0; NK_SUCCEEDED(hr) && k < cache->pKeyframes->nCount; ++k) {
                const tNKVIDEOKEYFRAME* from = NkVideoKeyframe_Get(cache, k);
                bool inside = false;
                for (const auto& [a, b] : spans)
                    inside = inside || (from->nTime >= a && from->nTime < b);
                if (!inside)
                    continue;
                tFOUND f = {t, cache->ident, {}};
                if (NkVideoKeyframe_CopyRecord(&f.key, from) < 0) {
                    hr = NK_E_OUTOFMEMORY;
                    break;
                }
                f.key.nTime -= origin;
                f.key.nSavedTime = f.key.nTime;
                f.key.dwFlags = 0;
                found.push_back(f);
            }
        }
    }
    }
    // The clip takes each state over; what it cannot take is freed.
    for (tFOUND& f : found) {
        tNKLIST* into = NK_SUCCEEDED(hr) && HolderFor(f.track) ? FxKeysFor(f.track->nListIndex, f.clsid) : nullptr;
        if (!into || NkList_InsertList(into, -1, &f.key, 1) < 0) {
            NkVideoKeyframe_FreeState(&f.key);
            hr = NK_E_OUTOFMEMORY;
        }
    }
    return hr;
}

// A row's effect keys onto the effects of the same class of its target video track at a time (the
// first of each class), each in place of a key at the same time; an effect the target lacks takes
// none. Recorded in the open edit; whether any came.
bool PasteFxKeys(tSAVED& saved, tTRACK* target, int32_t sourceRow, int64_t at)
{
    if (target->nType != TRACKTYPE_VIDEO)
        return false;
    bool any = false;
    for (const tCLIPFXKEYS& f : s_Clip.fxKeys) {
        tNKLIST* chain = target->block.video.pFxChain;
        tNKVIDEOFILTERCACHE* into = nullptr;
        for (int32_t c = 0; f.sourceRow == sourceRow && !into && c < VideoFx_GetCount(chain); ++c) {
            tNKVIDEOFILTERCACHE* cache = static_cast<tNKVIDEOFILTERCACHE**>(chain->pItems)[c];
            if (cache && cache->pPlugin && !(cache->dwFlags & NKVFC_NOKEYFRAMES) && IsEqualGUID(cache->ident, f.clsid))
                into = cache;
        }
        if (!into || f.keys->nCount == 0)
            continue;
        saved.Motion(target);
        CProjectLock hold(saved.project, 1);
        for (int32_t k = 0; k < f.keys->nCount; ++k) {
            tNKVIDEOKEYFRAME key = {};
            if (NkVideoKeyframe_CopyRecord(&key, &static_cast<const tNKVIDEOKEYFRAME*>(f.keys->pItems)[k]) < 0)
                break;
            key.nTime += at;
            const int32_t same = NkVideoKeyframe_Find(into, key.nTime);
            if (same >= 0)
                NkVideoKeyframe_Delete(into, same);
            if (NkVideoKeyframe_Insert(into, key.nTime, key.nCurve, key.dwFlags, key.hState, key.cbState) < 0) {
                NkVideoKeyframe_FreeState(&key);
                break;
            }
            any = true;
        }
        VideoFx_NotifyChange(target, into);
    }
    if (any)
        target->nChangeCount = Model_BumpCounter(target->nChangeCount, 1);
    return any;
}

// A row's motion keys onto its target video track at a time, each in place of a target key at the
// same time (the others stay), recorded in the open edit. Whether any came.
bool PasteMotion(tSAVED& saved, tTRACK* target, int32_t sourceRow, int64_t at)
{
    const tCLIPMOTION* clip = nullptr;
    for (const tCLIPMOTION& m : s_Clip.motions)
        if (m.sourceRow == sourceRow)
            clip = &m;
    if (!clip || target->nType != TRACKTYPE_VIDEO)
        return false;
    bool any = false;
    for (int parent = 0; parent < 2; ++parent) {
        const tTRACKMOTION& from = clip->blocks[parent];
        tTRACKMOTION& into = parent ? target->block.video.parentMotion : target->block.video.motion;
        if (!(from.dwFlags & TRKMOTION_PRESENT) || !(into.dwFlags & TRKMOTION_PRESENT))
            continue;
        // An own block's boxes measured in another display aspect are measured again in the target's.
        const double f = !parent && from.dOutputAspect > 0 && into.dOutputAspect > 0 ? into.dOutputAspect / from.dOutputAspect
                                                                                     : 1.0;
        for (int32_t lane = 0; lane < TRACKMOTION_LISTS; ++lane) {
            const tNKLIST* list = from.apLists[lane];
            if (!list || list->nCount == 0 || !into.apLists[lane])
                continue;
            saved.Motion(target);
            CProjectLock hold(saved.project, 1);
            // Shadow or glow keys come with their effect switched on.
            if (lane == TRACKMOTION_SHADOW)
                into.dwFlags |= TRKMOTION_SHADOW;
            else if (lane == TRACKMOTION_GLOW)
                into.dwFlags |= TRKMOTION_GLOW;
            for (int32_t k = 0; k < list->nCount; ++k) {
                tTRACKMOTIONKEY key = TrackMotion_Keys(list)[k];
                key.nTime += at;
                if (lane == TRACKMOTION_POSITION && f != 1.0) {
                    key.box.pivot.x *= f;
                    key.box.centre.x *= f;
                    key.box.size.x *= f;
                }
                const int32_t index = TrackMotion_InsertKeyAt(&into, lane, key.nTime);
                if (index < 0)
                    break;
                TrackMotion_Keys(into.apLists[lane])[index] = key;
                any = true;
            }
        }
    }
    if (any)
        target->nChangeCount = Model_BumpCounter(target->nChangeCount, 1);
    return any;
}

// Pastes the clip's bus and video output automation at a time: each onto the set of the same holder
// (a strip of the same index and kind), recorded in the open edit. The number pasted.
int PasteBusEnvelopeRanges(tPROJECT* project, int64_t at, bool imported)
{
    int pasted = 0;
    for (const tCLIPSET& c : s_Clip.sets) {
        tENVELOPESET* target = EnvelopeSet_GetCount(c.set) > 0
                                   ? BusTrack_FindEnvelopeSet(project, c.owner, c.index, c.stripKind)
                                   : nullptr;
        if (!target)
            continue;
        (void)EnvelopeSet_RecordUndo(target);
        CProjectLock hold(project, 1);
        // Effect parameter envelopes only onto the holder they came from.
        if (NK_SUCCEEDED(EnvelopeSet_PastePoints(target, c.set, at, -1, imported ? 0 : 1, 0)))
            ++pasted;
    }
    return pasted;
}

// Tells other windows what was copied: the summary record under the meta-data format. The events
// themselves stay in the clip rows.
void AnnounceClip(tTRACKVIEW* view)
{
    std::vector<int32_t> kinds(1, CLIPITEM_HEADER);
    int32_t audio = 0, video = 0;
    for (const tCLIPROW& r : s_Clip.rows)
        for (int k = 0; k < Track_GetEventCount(r.holder); ++k) {
            kinds.push_back(CLIPITEM_EVENT);
            (r.holder->nType == TRACKTYPE_VIDEO ? video : audio) += 1;
        }
    tTVCLIPMETA meta = {};
    ClipMeta_Build(&meta, kinds.data(), (int32_t)kinds.size(), video, audio);
    if (!OpenClipboard(view->hwnd))
        return;   // another window holds it: the copy stays ours alone
    s_Emptying = true;
    EmptyClipboard();
    s_Emptying = false;
    // The clips themselves are written only when someone asks for them.
    SetClipboardData(ClipStream_DataFormat(), nullptr);
    Clipboard_WriteMeta(&meta);
    CloseClipboard();
}

// ---- Splitting ----

// Splits at a time every event of the tracks that holds it strictly; the number split.
int SplitAllTracksAt(tTRACKVIEW* view, tSAVED& saved, int64_t time, int32_t leftTag, int32_t rightTag)
{
    int count = 0;
    for (int i = 0; i < TrackCount(view); ++i) {
        tTRACK* track = TrackAt(view, i);
        const std::vector<tEVENT*> crossing = EditableOverlapping(track, time, time);
        if (crossing.empty())
            continue;
        saved.Events(track);
        for (auto it = crossing.rbegin(); it != crossing.rend(); ++it) {
            tEVENT* right = nullptr;
            if (Event_Split(view->project, *it, time, 0, 0, &right, nullptr, leftTag, rightTag) == NK_S_OK)
                ++count;
        }
    }
    return count;
}

// Splits the selected events (and group mates) at the range's start and, with a length, its end;
// the middle pieces (or the right ones) end up selected.
int SplitSelectedAtRange(tTRACKVIEW* view, tSAVED& saved, int64_t start, int64_t length, NKRESULT* failure)
{
    int count = 0;
    for (tEVENT* e : WorkingList(view)) {
        if (!Editable(e) || EndOf(e) <= start || e->nStart >= start + (length > 0 ? length : 1))
            continue;
        saved.Events(e->pTrack);
        ++count;
        tEVENT* piece = e;
        tEVENT* right = nullptr;
        NKRESULT hr = Event_Split(view->project, e, start, 0, 0, &right, nullptr, 0, 1);
        if (right) {
            right->dwFlags = (right->dwFlags & ~EVF_SELECTED) | (e->dwFlags & EVF_SELECTED);
            e->dwFlags &= ~EVF_SELECTED;
            piece = right;
        }
        if (NK_SUCCEEDED(hr) && length > 0) {
            tEVENT* last = nullptr;
            hr = Event_Split(view->project, piece, start + length, 0, 0, &last, nullptr, 1, 2);
            if (last)
                last->dwFlags &= ~EVF_SELECTED;
        }
        if (NK_FAILED(hr)) {
            *failure = hr;
            break;
        }
    }
    return count;
}

// Tags the grouped events lying wholly inside the range.
int TagInRange(const std::vector<tEVENT*>& events, int64_t start, int64_t length, int32_t tag)
{
    int count = 0;
    for (tEVENT* e : events)
        if (e->nGroupCount > 0 && Editable(e) && e->nStart >= start && EndOf(e) <= start + length) {
            e->display.nValue = tag;
            ++count;
        }
    return count;
}

// Opens a gap of the amount at the time: events across it are split, the pieces after it and every
// later event move later; with envelopes locked to events the envelope points and a video track's
// motion and effect keys after it follow.
int InsertGap(tTRACKVIEW* view, tSAVED& saved, int64_t time, int64_t amount, bool onlyMarked)
{
    int count = 0;
    for (int i = 0; i < TrackCount(view); ++i) {
        tTRACK* track = TrackAt(view, i);
        if (onlyMarked && !(track->dwFlags & TRKF_EDITMARK))
            continue;
        // A video track's later motion and effect keys move with its events, as its envelope points do.
        if (g_Prefs.lockEnvelopesToEvents) {
            if (Track_EditMotionTime(view->project, track, time, amount, TRACKMOTION_EDIT_INSERT) == NK_S_OK)
                ++count;
            if (Track_EditFxKeyTime(view->project, track, time, amount, VFXRANGE_INSERT) == NK_S_OK)
                ++count;
        }
        const std::vector<tEVENT*> crossing = EditableOverlapping(track, time, time);
        const int32_t later = Track_FindEventInsertIndex(track, time);
        if (crossing.empty() && later >= Track_GetEventCount(track))
            continue;
        saved.Events(track);
        for (auto it = crossing.rbegin(); it != crossing.rend(); ++it) {
            tEVENT* right = nullptr;
            if (Event_Split(view->project, *it, time, 0, 0, &right, nullptr, 0, 0) == NK_S_OK)
                ++count;
        }
        {
            CProjectLock hold(view->project, 1);
            Track_SortEvents(track);
        }
        const int32_t from = Track_FindEventInsertIndex(track, time);
        if (from < Track_GetEventCount(track)) {
            Track_ShiftEvents(view->project, track, from, amount);
            ++count;
        }
        if (g_Prefs.lockEnvelopesToEvents && EnvelopeSet_GetCount(&track->envelopes) > 0) {
            saved.Envelopes(track);
            CProjectLock hold(view->project, 1);
            EnvelopeSet_ShiftTimes(&track->envelopes, time, amount, -1);
        }
    }
    if (!onlyMarked && g_Prefs.lockEnvelopesToEvents)
        count += BusTrack_ShiftEnvelopes(view->project, time, amount);
    return count;
}

std::vector<tEVENT*> AllEvents(tTRACKVIEW* view)
{
    std::vector<tEVENT*> out;
    for (int i = 0; i < TrackCount(view); ++i) {
        tTRACK* t = TrackAt(view, i);
        out.insert(out.end(), Track_Events(t), Track_Events(t) + Track_GetEventCount(t));
    }
    return out;
}

} // namespace

// ---- Clipboard ----

bool TrackView_CanCopy(tTRACKVIEW* view)
{
    if (!view || !view->project)
        return false;
    if (TrackView_GetSelectedEventCount(view) > 0)
        return true;
    int64_t start, length;
    if (!TimeSelection(view, &start, &length))
        return false;
    for (tEVENT* e : AllEvents(view))
        if (e->nStart < start + length && EndOf(e) > start)
            return true;
    return false;
}

bool TrackView_CanEditTimeSelection(tTRACKVIEW* view)
{
    int64_t start, length;
    return view && view->project && TimeSelection(view, &start, &length);
}

int TrackView_ClipboardEventCount(tTRACKVIEW* view)
{
    if (!view || !view->project || view->project != s_Clip.project)
        return 0;
    int n = 0;
    for (const tCLIPROW& r : s_Clip.rows)
        n += Track_GetEventCount(r.holder);
    return n;
}

bool TrackView_CanPaste(tTRACKVIEW* view)
{
    return TrackView_ClipboardEventCount(view) > 0
           || (view && view->project && IsClipboardFormatAvailable(ClipStream_DataFormat()));
}

void TrackView_ClearClipboard(tTRACKVIEW* view)
{
    ClearClip();
    if (view && view->hwnd && GetClipboardOwner() == view->hwnd && OpenClipboard(view->hwnd)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

LRESULT TrackView_RenderClipboard(tTRACKVIEW* view, UINT msg, UINT format)
{
    if (msg == WM_DESTROYCLIPBOARD) {
        if (!s_Emptying)
            ClearClip();
        return 0;
    }
    if (s_Clip.rows.empty() || (msg == WM_RENDERFORMAT && format != ClipStream_DataFormat()))
        return 1;
    if (msg == WM_RENDERALLFORMATS) {
        // The window goes away: the clips stay on the clipboard for whoever pastes next.
        if (!view->hwnd || !OpenClipboard(view->hwnd))
            return 1;
        if (GetClipboardOwner() == view->hwnd)
            if (HGLOBAL block = RenderClip(); block && !SetClipboardData(ClipStream_DataFormat(), block))
                GlobalFree(block);
        CloseClipboard();
        return 0;
    }
    HGLOBAL block = RenderClip();
    if (!block)
        return 1;
    if (!SetClipboardData(ClipStream_DataFormat(), block))
        GlobalFree(block);
    return 0;
}

tEVENT* TrackView_ClipboardFirstEvent(tTRACKVIEW* view)
{
    if (!view || !view->project || view->project != s_Clip.project)
        return nullptr;
    for (const tCLIPROW& r : s_Clip.rows)
        if (Track_GetEventCount(r.holder) > 0)
            return Track_Events(r.holder)[0];
    return nullptr;
}

NKRESULT TrackView_Copy(tTRACKVIEW* view)
{
    if (!TrackView_CanCopy(view))
        return NK_S_FALSE;
    ClearClip();
    s_Clip.project = view->project;
    int64_t start, length;
    const bool range = TimeSelection(view, &start, &length);
    std::vector<tEVENT*> events = SelectedEvents(view);
    if (events.empty())
        for (tEVENT* e : AllEvents(view))
            if (e->nStart < start + length && EndOf(e) > start)
                events.push_back(e);
    if (range) {
        // Only what lies in the range, the range's start being the clips' origin.
        events.erase(std::remove_if(events.begin(), events.end(),
                                    [&](tEVENT* e) { return e->nStart >= start + length || EndOf(e) <= start; }),
                     events.end());
        if (events.empty()) {
            ClearClip();
            return NK_S_FALSE;
        }
    } else {
        start = INT64_MAX;
        int64_t end = 0;
        for (tEVENT* e : events) {
            start = std::min(start, e->nStart);
            end = std::max(end, EndOf(e));
        }
        length = end - start;
    }
    NKRESULT hr = NK_S_OK;
    for (tEVENT* e : events)
        if (NK_FAILED(hr = AddClip(e, start, start, start + length)))
            break;
    tTRACKSPANS motions;
    // Envelopes that follow their events go with them: the range, or the spans the events cover.
    if (NK_SUCCEEDED(hr) && g_Prefs.lockEnvelopesToEvents) {
        std::vector<tTRACK*> tracks;
        for (tEVENT* e : events)
            if (std::find(tracks.begin(), tracks.end(), e->pTrack) == tracks.end())
                tracks.push_back(e->pTrack);
        for (tTRACK* t : tracks) {
            std::vector<std::pair<int64_t, int64_t>> spans;
            if (range) {
                spans.push_back({start, start + length});
            } else {
                for (tEVENT* e : events)
                    if (e->pTrack == t)
                        spans.push_back({e->nStart, EndOf(e)});
                std::sort(spans.begin(), spans.end());
                std::vector<std::pair<int64_t, int64_t>> merged;
                for (const auto& sp : spans)
                    if (!merged.empty() && sp.first <= merged.back().second)
                        merged.back().second = std::max(merged.back().second, sp.second);
                    else
                        merged.push_back(sp);
                spans.swap(merged);
            }
            if (NK_FAILED(hr = AddEnvelopeRanges(t, start, spans)))
                break;
            // Selected events' motion keys follow them as their points do.
            if (!SelectedEvents(view).empty())
                motions.push_back({t, spans});
        }
    }
    // A range cut of unselected events takes the bus rows' and the video output's automation in the
    // range too: it goes into the clip so that a paste brings it back.
    if (NK_SUCCEEDED(hr) && g_Prefs.lockEnvelopesToEvents && range && SelectedEvents(view).empty())
        hr = AddBusEnvelopeRanges(view->project, start, length);
    // And the video tracks' motion keys in the range, which the cut takes too.
    if (range && SelectedEvents(view).empty())
        for (int i = 0; i < TrackCount(view); ++i)
            motions.push_back({TrackAt(view, i), {{start, start + length}}});
    if (NK_SUCCEEDED(hr))
        hr = AddMotionRanges(view, start, motions);
    // The track effects' keys go the same way as the motion keys.
    if (NK_SUCCEEDED(hr))
        hr = AddFxKeyRanges(view, start, motions);
    if (NK_FAILED(hr)) {
        ClearClip();
        return hr;
    }
    s_Clip.extent = length;
    s_Clip.origin = start;
    AnnounceClip(view);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    return NK_S_OK;
}

NKRESULT TrackView_PutOnClipboard(tTRACKVIEW* view, const tTVCLIPSOURCE* sources, int count)
{
    if (!view || !view->project || !sources || count <= 0)
        return NK_E_FAIL;
    tPROJECT* project = view->project;
    int64_t extent = 0;
    for (int i = 0; i < count; ++i)
        if (sources[i].length <= 0 || !sources[i].path)
            return NK_E_FAIL;
        else
            extent = std::max(extent, sources[i].length);
    ClearClip();
    s_Clip.project = project;
    NKRESULT hr = NK_S_OK;
    for (int i = 0; i < count && NK_SUCCEEDED(hr); ++i) {
        const tTVCLIPSOURCE& src = sources[i];
        tMEDIA* media = nullptr;
        {
            CProjectLock lock(project, 1);
            hr = MediaPool_FindOrOpen(&project->mediaPool, src.path, &media, 0, nullptr);
        }
        if (NK_FAILED(hr) || !media) {
            hr = NK_FAILED(hr) ? hr : NK_E_FAIL;
            break;
        }
        tTRACK* holder = HolderForRow(nullptr, src.type, i);
        if (!holder) {
            hr = NK_E_OUTOFMEMORY;
            break;
        }
        CProjectLock lock(project, 1);
        tEVENT* e = nullptr;
        hr = Event_CreateEmpty(&e, project, holder, 0, src.length);
        if (NK_SUCCEEDED(hr) && e) {
            tTAKE take = {};
            take.nOffset = src.start;
            take.nLength = src.length;
            hr = Event_AddTake(project, e, media, &take, src.stream, 1, 1);
            if (NK_SUCCEEDED(hr) && e->pActiveTake && src.name && src.name[0])
                (void)Take_SetName(e->pActiveTake, src.name);
        }
    }
    if (NK_FAILED(hr)) {
        ClearClip();
        return hr;
    }
    s_Clip.extent = extent;
    s_Clip.origin = 0;
    AnnounceClip(view);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    return NK_S_OK;
}

void TrackView_Cut(tTRACKVIEW* view)
{
    if (!TrackView_CanCopy(view))
        return;
    const NKRESULT hr = TrackView_Copy(view);
    if (NK_FAILED(hr)) {
        ReportFailure(view, hr);
        return;
    }
    int64_t start, length;
    if (TimeSelection(view, &start, &length)) {
        TrackView_EditTimeRange(view, start, length, EDITKIND_CUTEVENT);
    } else {
        DeleteSelectedAsEdit(view, EDITKIND_CUTEVENT, false);
        Finish(view);
    }
}

namespace {

// Each take of the event on generated media gets its own new media drawn alike.
void CopyGeneratedMedia(tPROJECT* project, tEVENT* e)
{
    for (int32_t k = 0; k < Event_GetTakeCount(e); ++k) {
        tTAKE* take = Event_GetTake(e, k);
        tMEDIA* fresh = nullptr;
        if (take && take->pMedia && (take->pMedia->dwFlags & MEDIAF_GENERATED)
            && NK_SUCCEEDED(GeneratedMedia_Clone(project, take->pMedia, &fresh)) && fresh) {
            EditTx_SaveMedia(project, UNDOSAVE_MEDIAADDED, fresh);
            (void)Take_ReplaceMedia(take, fresh);
        }
    }
}

} // namespace

NKRESULT TrackView_Paste(tTRACKVIEW* view, int insert, int count)
{
    if (!TrackView_CanPaste(view))
        return NK_S_FALSE;
    // Clips of another project, window or program come through the data format.
    const bool ours = view->hwnd && GetClipboardOwner() == view->hwnd && s_Clip.project == view->project;
    bool imported = false;
    if (!ours || g_Prefs.alwaysWindowsClipboard) {
        imported = ImportClip(view);
        if (!imported && TrackView_ClipboardEventCount(view) == 0)
            return NK_S_FALSE;
    }
    tPROJECT* project = view->project;
    // Own copies of generated media: the same media or new ones drawn alike (imported ones are new
    // already).
    bool newGenerated = false;
    if (!imported) {
        std::vector<tEVENT*> clips;
        for (const tCLIPROW& r : s_Clip.rows)
            for (int k = 0; k < Track_GetEventCount(r.holder); ++k)
                clips.push_back(Track_Events(r.holder)[k]);
        if (ClipStream_HasGeneratedMedia(clips.data(), (int32_t)clips.size())) {
            int choice = g_Prefs.fCreateNewGeneratorInstance ? 1 : 0;
            if (PasteOptions_Show(view->hwnd, &choice, choice) != 0)
                return NK_S_FALSE;
            g_Prefs.fCreateNewGeneratorInstance = choice ? 1 : 0;
            newGenerated = choice != 0;
        }
    }
    int64_t spacing = 0;
    int32_t endToEnd = 1, unit = PRUNIT_SECONDS;
    if (count < 1) {
        int32_t asked = 1;
        if (PasteRepeat_Show(view->hwnd, &asked, &spacing, &endToEnd, &unit) != 0)
            return NK_S_FALSE;
        count = std::max(1, (int)asked);
    }
    const int64_t extent = std::max<int64_t>(s_Clip.extent, 1);
    const int64_t total = endToEnd ? extent * count : spacing * count;
    const int64_t cursor = view->cursor;
    TrackView_DeselectAllEvents(view);
    (void)EditTx_Begin(project, EDITKIND_PASTEEVENT, nullptr);
    tSAVED saved = {project, {}, {}};
    if (insert)
        InsertGap(view, saved, cursor, total, false);   // room for the paste on every track
    // The rows keep their layout, anchored at the focused track; a row of another type, or past the
    // last track, gets a new track of the clip's type below the last.
    const int focus = view->mainExt && view->mainExt->focusTrack >= 0 && view->mainExt->focusTrack < TrackCount(view)
                          ? view->mainExt->focusTrack
                          : 0;
    const int lowest = s_Clip.rows.empty() ? 0 : s_Clip.rows.front().sourceRow;
    std::vector<tTRACK*> targets;
    NKRESULT hr = NK_S_OK;
    for (const tCLIPROW& r : s_Clip.rows) {
        tTRACK* target = TrackAt(view, focus + r.sourceRow - lowest);
        if (target && target->nType != r.holder->nType) {
            target = nullptr;
            for (int i = focus + r.sourceRow - lowest + 1; i < TrackCount(view) && !target; ++i)
                if (TrackAt(view, i)->nType == r.holder->nType
                    && std::find(targets.begin(), targets.end(), TrackAt(view, i)) == targets.end())
                    target = TrackAt(view, i);
        }
        if (!target) {
            hr = Track_Create(&target, project, r.holder->nType, -1, nullptr);
            if (NK_FAILED(hr) || !target)
                break;
            (void)EditTx_SaveTrack(project, target, UNDOSAVE_TRACKINSERTED, 0);
            saved.tracks.push_back(target);
        } else {
            saved.Events(target);
        }
        targets.push_back(target);
    }
    int pasted = 0;
    int64_t at = cursor;
    for (int n = 0; NK_SUCCEEDED(hr) && n < count && targets.size() == s_Clip.rows.size(); ++n) {
        for (size_t i = 0; i < s_Clip.rows.size() && NK_SUCCEEDED(hr); ++i) {
            tTRACK* holder = s_Clip.rows[i].holder;
            if (g_Prefs.lockEnvelopesToEvents && EnvelopeSet_GetCount(&holder->envelopes) > 0) {
                // Effect parameter envelopes only onto the track they came from.
                saved.Envelopes(targets[i]);
                CProjectLock hold(project, 1);
                const bool same = !imported && targets[i]->nListIndex == s_Clip.rows[i].sourceRow;
                if (NK_SUCCEEDED(EnvelopeSet_PastePoints(&targets[i]->envelopes, &holder->envelopes, at, -1, same ? 1 : 0, 0)))
                    ++pasted;
            }
            if (PasteMotion(saved, targets[i], s_Clip.rows[i].sourceRow, at))
                ++pasted;
            if (PasteFxKeys(saved, targets[i], s_Clip.rows[i].sourceRow, at))
                ++pasted;
            for (int k = 0; k < Track_GetEventCount(holder); ++k) {
                tEVENT* copy = nullptr;
                hr = Event_Duplicate(Track_Events(holder)[k], &copy, targets[i], at + Track_Events(holder)[k]->nStart);
                if (NK_FAILED(hr))
                    break;
                copy->dwFlags |= EVF_SELECTED;
                if (newGenerated)
                    CopyGeneratedMedia(project, copy);
                ++pasted;
            }
        }
        if (NK_SUCCEEDED(hr) && g_Prefs.lockEnvelopesToEvents)
            pasted += PasteBusEnvelopeRanges(project, at, imported);
        at = endToEnd ? at + extent : cursor + spacing * (n + 1);
    }
    saved.Sort();
    // Media that came with the clip get their loop analysis.
    if (pasted > 0)
        Project_QueueLoopAnalysis(project);
    if (pasted > 0 || insert)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, pasted > 0 || insert ? 0 : 1);
    Finish(view);
    if (at > TrackView_GetTimeExtent(view))
        TrackView_SetTimeExtent(view, at);
    TrackView_PlaceCursor(view, endToEnd ? cursor + extent * count : cursor + total, 0);
    TrackView_ScrollToCursor(view, 15);
    ReportFailure(view, hr);
    return hr;
}

// ---- Delete ----

int TrackView_DeleteSelectedEvents(tTRACKVIEW* view)
{
    std::vector<tEVENT*> events = SelectedEvents(view);
    events.erase(std::remove_if(events.begin(), events.end(), [](tEVENT* e) { return !Editable(e); }), events.end());
    if (events.empty())
        return 0;
    tPROJECT* project = view->project;
    EditTx_SaveEventGroups(project);
    tSAVED saved = {project, {}, {}};
    int64_t first = INT64_MAX, last = 0;
    for (tEVENT* e : events) {
        saved.Events(e->pTrack);
        e->pTrack->dwFlags |= TRKF_EDITMARK;
        DeleteFollowingRange(saved, e->pTrack, e->nStart, e->nLength);
        first = std::min(first, e->nStart);
        last = std::max(last, EndOf(e));
    }
    tNKLIST* items = nullptr;
    if (NkList_CreateExZ(&items, sizeof(tEVENT*), 16, 16, 0, 0, nullptr, nullptr) < 0 || !items)
        return 0;
    NkList_InsertList(items, -1, events.data(), (int32_t)events.size());
    Project_DeleteItems(project, items);
    NkList_Destroy(items);
    TrackView_ClearEventSelection(view);
    Ripple_Record(project, nullptr, first, last, first - last, 1, 0, 1);
    Ripple_ApplyByMode(project, 1);
    TrackView_ClearTrackMarks(view);
    return (int)events.size();
}

void TrackView_EditTimeRange(tTRACKVIEW* view, int64_t start, int64_t length, int32_t kind)
{
    tPROJECT* project = view->project;
    if (!project || length <= 0)
        return;
    const int64_t end = start + length;
    tSAVED saved = {project, {}, {}};
    bool changed = false;
    if (TrackView_GetSelectedEventCount(view) > 0) {
        std::vector<tEVENT*> events = WorkingList(view);
        (void)EditTx_Begin(project, kind, nullptr);
        for (tEVENT* e : events) {
            saved.Events(e->pTrack);
            e->pTrack->dwFlags |= TRKF_EDITMARK;
        }
        Ripple_Record(project, nullptr, start, start, length, 1, 0, 1);
        EditTx_SaveEventGroups(project);
        std::vector<tTRACK*> touched;
        for (tEVENT* e : events) {
            if (!Editable(e))
                continue;
            tTRACK* track = e->pTrack;
            if (CutEventToRange(project, e, start, end, true)) {
                changed = true;
                if (std::find(touched.begin(), touched.end(), track) == touched.end())
                    touched.push_back(track);
            }
        }
        for (tTRACK* t : touched)
            changed |= DeleteFollowingRange(saved, t, start, length);
        saved.Sort();
        TrackView_RegroupSplitEvents(view);
        Ripple_SetSpan(project, end, -length);
    } else {
        (void)EditTx_Begin(project, kind, nullptr);
        EditTx_SaveEventGroups(project);
        Ripple_Record(project, nullptr, start, end, -length, 0, 0, 1);
        for (int i = 0; i < TrackCount(view); ++i) {
            tTRACK* track = TrackAt(view, i);
            const std::vector<tEVENT*> overlapping = EditableOverlapping(track, start, end);
            if (!overlapping.empty()) {
                saved.Events(track);
                Ripple_AddAffectedTrack(project, track);
                for (tEVENT* e : overlapping)
                    changed |= CutEventToRange(project, e, start, end, true);
            }
            DeleteTrackEnvelopeRange(saved, track, start, length);
            // The track's motion and effect keys in the range go with the rest of what lies there.
            changed |= Track_EditMotionTime(project, track, start, length, TRACKMOTION_EDIT_DELETE) == NK_S_OK;
            changed |= Track_EditFxKeyTime(project, track, start, length, VFXRANGE_DELETE) == NK_S_OK;
        }
        if (g_Prefs.lockEnvelopesToEvents && BusTrack_CutEnvelopeRange(project, start, length, 0, 0) > 0)
            changed = true;
        saved.Sort();
        TrackView_RegroupSplitEvents(view);
    }
    Ripple_ApplyByMode(project, 1);
    changed |= !saved.envelopes.empty();
    if (changed)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, changed ? 0 : 1);
    TrackView_ClearTrackMarks(view);
    Finish(view);
}

void TrackView_DeleteSelection(tTRACKVIEW* view)
{
    if (!view || !view->project)
        return;
    if (view->focusPane == TVP_TRACKLIST) {
        TrackView_DeleteTracks(view, nullptr);
        return;
    }
    int64_t start, length;
    if (TimeSelection(view, &start, &length)) {
        TrackView_EditTimeRange(view, start, length, EDITKIND_DELETEEVENT);
    } else if (TrackView_GetSelectedEventCount(view) > 0) {
        DeleteSelectedAsEdit(view, EDITKIND_DELETEEVENT, false);
        Finish(view);
    }
}

// ---- Split and trim ----

void TrackView_Split(tTRACKVIEW* view)
{
    tPROJECT* project = view ? view->project : nullptr;
    if (!project)
        return;
    int64_t start, length;
    if ((view->state & TVS_PLAYING) && !(view->state & TVS_USERSCROLLED)) {
        start = TrackView_QuantizeToFrames(view, view->playPosition);
        length = 0;
    } else {
        TrackView_GetSelectionRange(view, &start, &length);
    }
    const int selected = TrackView_GetSelectedEventCount(view);
    (void)EditTx_Begin(project, selected == 1 ? EDITKIND_SPLITEVENT : EDITKIND_SPLITEVENTS, nullptr);
    EditTx_SaveEventGroups(project);
    tSAVED saved = {project, {}, {}};
    int tagged = 0, split = 0;
    NKRESULT failure = NK_S_OK;
    if (selected == 0) {
        if (length > 0)
            tagged = TagInRange(AllEvents(view), start, length, 1);
        split = SplitAllTracksAt(view, saved, start, 0, 1);
        if (length > 0)
            split += SplitAllTracksAt(view, saved, start + length, 1, 2);
    } else {
        if (length > 0)
            tagged = TagInRange(WorkingList(view), start, length, 1);
        split = SplitSelectedAtRange(view, saved, start, length, &failure);
    }
    saved.Sort();
    if (tagged > 0 || split > 0) {
        TrackView_RegroupSplitEvents(view);
        EditTx_MarkDirty(project);
    }
    (void)EditTx_End(project, tagged > 0 || split > 0 ? 0 : 1);
    ReportFailure(view, failure);
    if (split > 0)
        Finish(view);
}

void TrackView_TrimToRange(tTRACKVIEW* view, int64_t start, int64_t end, int32_t kind)
{
    tPROJECT* project = view->project;
    tSAVED saved = {project, {}, {}};
    bool changed = false;
    const bool withSelection = TrackView_GetSelectedEventCount(view) > 0;
    (void)EditTx_Begin(project, kind, nullptr);
    EditTx_SaveEventGroups(project);
    std::vector<tEVENT*> events = withSelection ? SelectedEvents(view) : AllEvents(view);
    for (tEVENT* e : events) {
        if (!Editable(e) || (!withSelection && e->nStart >= start && EndOf(e) <= end))
            continue;
        saved.Events(e->pTrack);
        if (EndOf(e) <= start || e->nStart >= end) {
            changed |= NK_SUCCEEDED(Track_DeleteEvent(project, e, 1));
            continue;
        }
        const int64_t s = e->nStart, t = EndOf(e);
        if (t > end)
            Event_TrimEnd(project, e, end);
        if (s < start)
            Event_TrimStart(project, e, start);
        changed |= e->nStart != s || EndOf(e) != t;
    }
    saved.Sort();
    if (changed)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, changed ? 0 : 1);
    Finish(view);
}

void TrackView_Trim(tTRACKVIEW* view)
{
    int64_t start, length;
    if (!view || !view->project || !TimeSelection(view, &start, &length))
        return;
    TrackView_TrimToRange(view, start, start + length,
                          TrackView_GetSelectedEventCount(view) == 1 ? EDITKIND_TRIMEVENT : EDITKIND_TRIMEVENTS);
}

void TrackView_RegroupSplitEvents(tTRACKVIEW* view)
{
    tPROJECT* project = view->project;
    struct tENTRY {
        tEVENTGROUP* group;   // the old group, compared only
        int32_t tag;
        int32_t newIndex;     // -1 none yet
        tEVENT* first;
    };
    std::vector<tENTRY> table;
    CProjectLock hold(project, 1);
    for (tEVENT* e : AllEvents(view)) {
        const int32_t tag = e->display.nValue;
        if (tag == 0)
            continue;
        e->display.nValue = 0;
        std::vector<tEVENTGROUP*> groups;
        int32_t position = 0;
        while (tEVENTGROUP* g = EventGroup_FindOfEvent(project, &position, e))
            groups.push_back(g);
        for (tEVENTGROUP* g : groups) {
            auto it = std::find_if(table.begin(), table.end(),
                                   [&](const tENTRY& x) { return x.group == g && x.tag == tag; });
            if (it == table.end()) {
                table.push_back({g, tag, -1, e});
                it = table.end() - 1;
            }
            // Emptied groups go at the end: a group freed now could come back at the same address.
            EventGroup_RemoveEventFrom(project, g, e, 0);
            if (it->first == e)
                continue;
            if (it->newIndex < 0) {
                tEVENTGROUP* made = nullptr;
                if (NK_FAILED(EventGroup_Create(project, g_Prefs.defaultEventGroupFlags, &made, &it->newIndex)))
                    continue;
                EventGroup_AddEvent(project, made, it->first);
            }
            EventGroup_AddEvent(project, Project_GetEventGroup(project, it->newIndex), e);
        }
    }
    if (table.empty())
        return;
    for (int32_t g = Project_GetEventGroupCount(project) - 1; g >= 0; --g)
        if (Project_GetEventGroup(project, g)->pMembers->nCount == 0)
            EventGroup_DeleteAt(project, g);
}

// ---- Edit messages ----

LRESULT TrackView_EditMessage(tTRACKVIEW* view, UINT msg, WPARAM wParam, LPARAM)
{
    if (view->mouseMode != 0 && view->hwnd && msg >= WM_CUT && msg <= WM_CLEAR)
        SendMessageW(view->hwnd, WM_CANCELMODE, 0, 0);
    if (msg == WM_RENDERFORMAT || msg == WM_RENDERALLFORMATS || msg == WM_DESTROYCLIPBOARD)
        return TrackView_RenderClipboard(view, msg, (UINT)wParam);
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    if (area && area->toolIndex == TVT_ENVELOPE && msg != TVM_SELECTALL)
        return EnvelopeTool_EditMessage(view, msg, wParam);
    switch (msg) {
    case WM_CUT: TrackView_Cut(view); return 1;
    case WM_COPY: ReportFailure(view, TrackView_Copy(view)); return 1;
    case WM_PASTE: TrackView_Paste(view, 0, 1); return 1;
    case WM_CLEAR: TrackView_DeleteSelection(view); return 1;
    case WM_UNDO:
        if (HWND frame = WindowHook_FrameWindow())
            SendMessageW(frame, WM_COMMAND, wParam == 0 ? ID_EDIT_UNDO : ID_EDIT_REDO, 0);
        return 1;
    case TVM_SELECTALL: TrackView_SelectAll(view, wParam == 0 ? 1 : 0); return 1;
    case TVM_PASTESPECIAL:
        // 0 pastes inserting, 1 asks a repeat count, 2 pastes the copied event's attributes.
        if (wParam == 2)
            ReportFailure(view, TrackView_PasteEventAttributes(view));
        else
            TrackView_Paste(view, wParam == 0 ? 1 : 0, wParam == 1 ? -1 : 1);
        return 1;
    case 32513: case 32514: case 32516: return TrackView_CanCopy(view) ? 1 : 0;
    case 32515: case 32518: return TrackView_CanPaste(view) ? 1 : 0;
    case 32520: {
        int64_t start, length;
        return TrackView_GetSelectedEventCount(view) > 0 || TimeSelection(view, &start, &length) ? 1 : 0;
    }
    default: return 0;
    }
}

// ---- With group mates, and inserting time ----

NKRESULT TrackView_CopyWithGroups(tTRACKVIEW* view)
{
    if (!TrackView_CanCopy(view))
        return NK_S_FALSE;
    const std::vector<tEVENT*> remembered = SelectedEvents(view);
    TrackView_SelectGroupMatesOfSelection(view);
    const NKRESULT hr = TrackView_Copy(view);
    TrackView_DeselectAllEvents(view);
    for (tEVENT* e : remembered)
        TrackView_SelectEvent(view, e);
    Finish(view);
    return hr;
}

void TrackView_CutWithGroups(tTRACKVIEW* view)
{
    if (!TrackView_CanCopy(view))
        return;
    TrackView_SelectGroupMatesOfSelection(view);
    const NKRESULT hr = TrackView_Copy(view);
    if (NK_FAILED(hr)) {
        ReportFailure(view, hr);
        return;
    }
    DeleteSelectedAsEdit(view, EDITKIND_CUTEVENT, false);
    Finish(view);
}

void TrackView_DeleteWithGroups(tTRACKVIEW* view)
{
    if (!view || !view->project || TrackView_GetSelectedEventCount(view) == 0)
        return;
    DeleteSelectedAsEdit(view, EDITKIND_DELETEEVENT, true);
    TrackView_DeselectAllEvents(view);
    Finish(view);
}

void TrackView_InsertTime(tTRACKVIEW* view, int64_t time, int64_t amount)
{
    if (!view || !view->project)
        return;
    if (time < 0 || amount < 0) {
        int64_t length = 0;
        TrackView_GetSelectionRange(view, &time, &length);
        amount = length;
        if (InsertTime_Show(view->hwnd, &amount, &view->timeFormat) != 0)
            return;
    }
    if (g_Prefs.quantizeToFrames)
        amount = TrackView_QuantizeToFrames(view, amount);
    if (amount <= 0)
        return;
    tPROJECT* project = view->project;
    (void)EditTx_Begin(project, kEditKindInsertSilence, nullptr);
    EditTx_SaveEventGroups(project);
    tSAVED saved = {project, {}, {}};
    int changed;
    if (TrackView_GetSelectedEventCount(view) == 0) {
        changed = InsertGap(view, saved, time, amount, false);
        if (g_Prefs.rippleMarkers && TrackView_RippleMarkers(view, time, amount, 1))
            ++changed;
    } else {
        // Only the tracks of the selected events (and their group mates) open the gap.
        tNKLIST* list = nullptr;
        std::vector<tEVENT*> events = WorkingList(view);
        if (NkList_CreateExZ(&list, sizeof(tEVENT*), 16, 16, 0, 0, nullptr, nullptr) >= 0 && list) {
            NkList_InsertList(list, -1, events.data(), (int32_t)events.size());
            TrackView_MarkTracksOfEvents(view, list);
            NkList_Destroy(list);
        }
        changed = InsertGap(view, saved, time, amount, true);
        TrackView_ClearTrackMarks(view);
    }
    saved.Sort();
    if (changed > 0)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, changed > 0 ? 0 : 1);
    if (changed > 0)
        Finish(view);
}

