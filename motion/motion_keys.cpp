// The two motion keyframe sources. The strip holds only the owner's address, so every operation
// checks that the owner is still in the current project before it touches a key.
#include "motion/motion_keys.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "model/app_state.h"
#include "model/mask_shape.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/pancrop.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/track.h"
#include "model/track_motion.h"
#include "persist/persist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "include/event.h"
#include "include/project.h"
#include "include/track.h"
#include "nklist.h"

namespace {

constexpr uint32_t kPreviewChanged = 0x40000;
constexpr uint32_t kKeyFlagBits = 0x7;   // selected, dragged by the strip, rippled

// Cuts the text to capacity - 1 characters and ends it by hand, since wcsncpy writes no terminator
// when the text is longer: "Position" with a capacity of 4 gives "Pos".
void CopyText(const wchar_t* text, wchar_t* out, int32_t capacity)
{
    if (!out || capacity < 1)
        return;
    wcsncpy(out, text, static_cast<size_t>(capacity - 1));
    out[capacity - 1] = 0;
}

// The 64-bit anchor time lies in two 32-bit words, low word first, so that 0x100000002 is {2, 1}.
// The low word is unsigned, so joining it never spreads a sign into the high half; SetAnchor
// splits the other way.
int64_t AnchorOf(const uint32_t reserved[2])
{
    return static_cast<int64_t>(uint64_t(reserved[1]) << 32 | reserved[0]);
}

void SetAnchor(uint32_t reserved[2], int64_t t)
{
    reserved[0] = static_cast<uint32_t>(uint64_t(t));
    reserved[1] = static_cast<uint32_t>(uint64_t(t) >> 32);
}

// ---- track motion ----

tTRACK* TrackOf(tKEYFRAMESOURCE* s)
{
    // The owner is only an address here: it is compared with the project's tracks and not read
    // until it matches, for it may point at a track already freed.
    auto* t = s ? static_cast<tTRACK*>(s->owner) : nullptr;
    if (!t || !g_CurrentProject)
        return nullptr;
    // The strip may outlive its track (an undo remakes tracks): only a track of the project counts.
    tNKLIST* tracks = Project_GetTracks(g_CurrentProject);
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i)
        if (static_cast<tTRACK**>(tracks->pItems)[i] == t)
            return t->nType == TRACKTYPE_VIDEO ? t : nullptr;
    return nullptr;
}

bool IsParent(const tKEYFRAMESOURCE* s)
{
    return s->kind == TRACKMOTIONKEYS_PARENT;
}

// Points into the track itself, at its own or its parent motion, so the block is not owned and
// must be looked up again for each operation. Null once the track has left the project; track then
// gets null too.
tTRACKMOTION* BlockOf(tKEYFRAMESOURCE* s, tTRACK** track = nullptr)
{
    tTRACK* t = TrackOf(s);
    if (track)
        *track = t;
    return t ? (IsParent(s) ? &t->block.video.parentMotion : &t->block.video.motion) : nullptr;
}

bool Is3D(tKEYFRAMESOURCE* s)
{
    tTRACK* t = TrackOf(s);
    if (!t)
        return false;
    return (IsParent(s) ? t->block.video.parentComposite.nMode : t->block.video.composite.nMode) == 12;
}

// Composite mode 12 leaves a single lane, the first; TmLane clamps to this count, so a request for
// lane 2 then reaches lane 0.
int32_t TmLaneCount(tKEYFRAMESOURCE* s)
{
    return Is3D(s) ? 1 : TRACKMOTION_LISTS;
}

// Turns a lane argument into one that can index apLists: a negative one means the block's selected
// lane, and the rest are clamped. The selected lane is clamped as well, because it may have been
// chosen before the composite mode cut the count to one.
int32_t TmLane(tKEYFRAMESOURCE* s, int32_t lane)
{
    if (lane < 0) {
        tTRACKMOTION* b = BlockOf(s);
        lane = b ? b->nSelectedLane : 0;
    }
    return std::clamp(lane, 0, TmLaneCount(s) - 1);
}

tNKLIST* TmList(tKEYFRAMESOURCE* s, int32_t lane)
{
    tTRACKMOTION* b = BlockOf(s);
    return b ? b->apLists[TmLane(s, lane)] : nullptr;
}

tTRACKMOTIONKEY* TmKey(tKEYFRAMESOURCE* s, int32_t lane, int32_t k)
{
    tNKLIST* l = TmList(s, lane);
    return l && k >= 0 && k < l->nCount ? &TrackMotion_Keys(l)[k] : nullptr;
}

void TmFormatName(tKEYFRAMESOURCE*, int32_t, wchar_t* out, int32_t capacity)
{
    wchar_t text[64];
    swprintf(text, 64, L"Zarn Tovin Video Track Motion Keyframes %d", 0);
    CopyText(text, out, capacity);
}

// Only a negative lane is resolved through TmLane. A lane past the end is not clamped here, so it
// shows as unknown rather than borrowing the last lane's name.
void TmLaneName(tKEYFRAMESOURCE* s, int32_t lane, wchar_t* out, int32_t capacity)
{
    static const wchar_t* const kNames[] = {L"Position", L"2D Shadow", L"2D Glow"};
    lane = lane < 0 ? TmLane(s, lane) : lane;
    CopyText(lane >= 0 && lane < TRACKMOTION_LISTS ? kNames[lane] : L"unknown keyframe track", out, capacity);
}

// Zero for the position lane, which has no switch. The button functions rest on that zero: no
// check box, state 0, and nothing to set.
uint32_t EffectBit(int32_t lane)
{
    return lane == TRACKMOTION_SHADOW ? TRKMOTION_SHADOW : lane == TRACKMOTION_GLOW ? TRKMOTION_GLOW : 0u;
}

int32_t TmButtonKind(tKEYFRAMESOURCE* s, int32_t lane)
{
    return EffectBit(TmLane(s, lane)) ? KFBUTTON_CHECK : KFBUTTON_NONE;
}

int32_t TmButtonState(tKEYFRAMESOURCE* s, int32_t lane)
{
    tTRACKMOTION* b = BlockOf(s);
    const uint32_t bit = EffectBit(TmLane(s, lane));
    if (!b || !bit)
        return 0;
    return (b->dwFlags & bit) ? KFSTATE_CHECKED : KFSTATE_UNCHECKED;
}

void TmNotify(tKEYFRAMESOURCE* s);

void TmSetButtonState(tKEYFRAMESOURCE* s, int32_t lane, int32_t state)
{
    tTRACKMOTION* b = BlockOf(s);
    const uint32_t bit = EffectBit(TmLane(s, lane));
    if (!b || !bit)
        return;
    b->dwFlags = state == KFSTATE_CHECKED ? (b->dwFlags | bit) : (b->dwFlags & ~bit);
    TmNotify(s);
}

int64_t TmLength(tKEYFRAMESOURCE*, int64_t* origin)
{
    if (origin)
        *origin = 0;
    const int64_t n = g_CurrentProject ? Project_GetLength(g_CurrentProject) : 0;
    return std::max<int64_t>(1, n);
}

int32_t TmCurrentLane(tKEYFRAMESOURCE* s)
{
    return TmLane(s, -1);
}

int32_t TmSeek(tKEYFRAMESOURCE* s, int64_t time, int);

void TmSelectLane(tKEYFRAMESOURCE* s, int32_t lane)
{
    tTRACKMOTION* b = BlockOf(s);
    if (!b)
        return;
    // Clamped by itself rather than through TmLane, so a negative lane picks the first one, not
    // the lane already selected.
    lane = std::clamp(lane, 0, TmLaneCount(s) - 1);
    s->index = lane;
    b->nSelectedLane = lane;
    // TmSeek here reports the unchanged cursor to the window, which otherwise would not hear of
    // the lane change.
    TmSeek(s, b->nCursorTime, 0);
}

// Keys in time order, a selected key first among equal times; equal times then move apart.
int32_t TmSort(tKEYFRAMESOURCE* s, int32_t lane, int selectedFirst)
{
    tNKLIST* l = TmList(s, lane);
    if (!l)
        return 0;
    tTRACKMOTIONKEY* k = TrackMotion_Keys(l);
    std::stable_sort(k, k + l->nCount, [&](const tTRACKMOTIONKEY& a, const tTRACKMOTIONKEY& b) {
        if (a.nTime != b.nTime)
            return a.nTime < b.nTime;
        return selectedFirst && (a.dwFlags & TRKMOTIONKEY_SELECTED) && !(b.dwFlags & TRKMOTIONKEY_SELECTED);
    });
    // Works forward from the already adjusted neighbour, so a push can run on: 5, 5, 6 becomes 5,
    // 6, 7. With selectedFirst the first selected key of a tie is ahead of the unselected ones, so
    // those give way to it.
    for (int32_t i = 1; i < l->nCount; ++i)
        if (k[i].nTime <= k[i - 1].nTime)
            k[i].nTime = k[i - 1].nTime + 1;
    return l->nCount;
}

int TmHasLane(tKEYFRAMESOURCE* s, int32_t lane)
{
    return TmList(s, lane) ? 1 : 0;
}

int32_t TmKeyCount(tKEYFRAMESOURCE* s, int32_t lane)
{
    tNKLIST* l = TmList(s, lane);
    return l ? l->nCount : 0;
}

int32_t TmKeySize(tKEYFRAMESOURCE* s, int32_t)
{
    return BlockOf(s) ? static_cast<int32_t>(sizeof(tTRACKMOTIONKEY)) : 0;
}

int32_t TmInsert(tKEYFRAMESOURCE* s, int32_t lane, int64_t time)
{
    tTRACKMOTION* b = BlockOf(s);
    return b ? TrackMotion_InsertKeyAt(b, TmLane(s, lane), std::max<int64_t>(0, time)) : -1;
}

int32_t TmSeek(tKEYFRAMESOURCE* s, int64_t time, int)
{
    tTRACK* t = nullptr;
    tTRACKMOTION* b = BlockOf(s, &t);
    if (!b)
        return 0;
    if (time >= 0)
        b->nCursorTime = time;
    TrackMotionWnd_StripSought(t, b->nCursorTime);
    return 1;
}

void TmDelete(tKEYFRAMESOURCE* s, int32_t lane, int32_t k)
{
    tNKLIST* l = TmList(s, lane);
    if (l && k >= 0 && k < l->nCount)
        NkList_DeleteList(l, k, 1, 0);
}

NKRESULT TmGetKey(tKEYFRAMESOURCE* s, tKEYFRAMEREC* out, int32_t lane, int32_t k)
{
    tTRACKMOTIONKEY* key = TmKey(s, lane, k);
    if (!key || !out)
        return NK_E_INVALIDARG;
    *out = {key->nTime, AnchorOf(key->adwReserved), key->nType, key->dwFlags & kKeyFlagBits};
    return NK_S_OK;
}

// Writes back what the strip may change and leaves the rest of the key alone. The key keeps its
// index even when its new time passes a neighbour's, so the list is out of order until TmSort
// runs.
NKRESULT TmSetKey(tKEYFRAMESOURCE* s, const tKEYFRAMEREC* in, int32_t lane, int32_t k)
{
    tTRACKMOTIONKEY* key = TmKey(s, lane, k);
    if (!key || !in)
        return NK_E_INVALIDARG;
    key->nTime = std::max<int64_t>(0, in->time);
    SetAnchor(key->adwReserved, in->anchorTime);
    key->nType = std::clamp(in->type, 0, 5);
    // Replaces the low three flag bits only: flags 0x19 with 0x2 coming in become 0x1A.
    key->dwFlags = (key->dwFlags & ~kKeyFlagBits) | (in->flags & kKeyFlagBits);
    return NK_S_OK;
}

NKRESULT TmCopyKey(tKEYFRAMESOURCE* s, void* out, int32_t size, int32_t lane, int32_t k)
{
    tTRACKMOTIONKEY* key = TmKey(s, lane, k);
    if (!key || !out || size < static_cast<int32_t>(sizeof *key))
        return NK_E_INVALIDARG;
    std::memcpy(out, key, sizeof *key);
    return NK_S_OK;
}

// Nothing to release: TmCopyKey makes a flat copy that owns no memory, unlike the mask keys in
// PcFreeKey.
NKRESULT TmFreeKey(tKEYFRAMESOURCE*, void*)
{
    return NK_S_OK;
}

NKRESULT TmWriteClip(tKEYFRAMESOURCE* s, IStream* stream, const tNKLIST* raws, int32_t lane)
{
    if (!stream || !raws || raws->nCount <= 0 || raws->nItemSize != static_cast<int32_t>(sizeof(tTRACKMOTIONKEY)))
        return NK_E_INVALIDARG;
    // The count goes ahead of the keys as four bytes, since TmReadClip has to know how many to ask
    // for before it reads them.
    const uint32_t n = static_cast<uint32_t>(raws->nCount);
    NKRESULT hr = Stream_WriteExact(stream, &n, 4);
    return NK_FAILED(hr) ? hr : TrackMotion_WriteKeys(stream, raws, TmLane(s, lane), 0, raws->nCount);
}

NKRESULT TmReadClip(tKEYFRAMESOURCE* s, tNKLIST* raws, int32_t lane, IStream* stream)
{
    if (!stream || !raws || raws->nItemSize != static_cast<int32_t>(sizeof(tTRACKMOTIONKEY)))
        return NK_E_INVALIDARG;
    uint32_t n = 0;
    NKRESULT hr = Stream_ReadExact(stream, &n, 4);
    return NK_FAILED(hr) ? hr : TrackMotion_ReadKeys(raws, TmLane(s, lane), stream, n);
}

// A clipboard key at time (relative to its own with KFPASTE_RELATIVE); without KFPASTE_REPLACE a
// time already taken moves on a unit at a time. Returns the key's time as it came.
int64_t TmPaste(tKEYFRAMESOURCE* s, int32_t lane, int64_t time, uint32_t options, const void* raw)
{
    const auto* from = static_cast<const tTRACKMOTIONKEY*>(raw);
    tNKLIST* l = TmList(s, lane);
    if (!from)
        return 0;
    if (!l)
        return from->nTime;
    tTRACKMOTIONKEY key = *from;
    // A key at 100 pasted relative to 50 aims for 150; if 150 and 151 are taken it lands on 152. A
    // sum below zero becomes 0.
    int64_t t = std::max<int64_t>(0, (options & KFPASTE_RELATIVE) ? from->nTime + time : time);
    int32_t at = TrackMotion_FindKeyAtTime(l, t);
    // The loop ends with at below zero, so without KFPASTE_REPLACE the key is always inserted and
    // no key is overwritten.
    if (!(options & KFPASTE_REPLACE))
        for (; at >= 0; at = TrackMotion_FindKeyAtTime(l, t))
            ++t;
    key.nTime = t;
    key.dwFlags = (options & KFPASTE_SELECT) ? TRKMOTIONKEY_SELECTED : 0u;
    if (at >= 0) {
        TrackMotion_Keys(l)[at] = key;
    } else {
        // Going in right after the last key at or before t keeps the list in time order without a
        // sort.
        const int32_t after = TrackMotion_FindKeyAtOrBefore(l, t);
        (void)NkList_InsertList(l, after + 1, &key, 1);
    }
    return from->nTime;
}

NKRESULT TmBeginUndo(tKEYFRAMESOURCE* s, int32_t kind)
{
    return TrackOf(s) ? EditTx_Begin(g_CurrentProject, kind ? kind : EDITKIND_TRACKMOTIONKEYFRAME, nullptr)
                      : NK_E_UNEXPECTED;
}

NKRESULT TmSaveUndo(tKEYFRAMESOURCE* s)
{
    tTRACK* t = TrackOf(s);
    return t ? EditTx_SaveTrack(g_CurrentProject, t, UNDOSAVE_VIDEOBLOCK, 0) : NK_E_UNEXPECTED;
}

// Does not look the track up, so a transaction still closes if the owner went away during the
// edit. PcEndUndo relies on this too, as its owner is an event and TrackOf would not find it.
NKRESULT TmEndUndo(tKEYFRAMESOURCE* s, int changed)
{
    if (!g_CurrentProject || !s)
        return NK_E_UNEXPECTED;
    if (changed)
        EditTx_MarkDirty(g_CurrentProject);
    // An edit that changed nothing leaves no undo step behind.
    return EditTx_End(g_CurrentProject, changed ? 0 : 1);
}

// The window is told last, when the counter, the segments and the change bits already reflect the
// edit, so that what it reads back is current.
void TmNotify(tKEYFRAMESOURCE* s)
{
    tTRACK* t = TrackOf(s);
    if (!t)
        return;
    t->nChangeCount = Model_BumpCounter(t->nChangeCount, 1);
    (void)Track_BuildSegments(t, 1);
    Model_OrChanges(g_CurrentProject, PRJCHG_EVENT);
    App_OrChanges(&g_PendingChanges, kPreviewChanged | 0x800);
    TrackMotionWnd_KeysChanged(t);
}

// ---- pan/crop ----

tEVENT* EventOf(tKEYFRAMESOURCE* s)
{
    auto* e = s ? static_cast<tEVENT*>(s->owner) : nullptr;
    // Track_IndexOfEvent gets the address before the event's type is read, so an event no longer
    // in the project is refused first.
    if (!e || !g_CurrentProject || Track_IndexOfEvent(g_CurrentProject, e) < 0)
        return nullptr;
    return e->nType == TRACKTYPE_VIDEO ? e : nullptr;
}

tPANCROP* RecordOf(tKEYFRAMESOURCE* s)
{
    tEVENT* e = EventOf(s);
    tPANCROP* r = e ? Event_GetPanCrop(e, 1) : nullptr;
    // Fills in a missing owner, because PcNotify, PcSeek, PcSelectRow and PcSaveUndo use r->pOwner
    // without testing it.
    if (r && !r->pOwner)
        r->pOwner = e;
    return r;
}

// Anything but the two known lists, such as -1, means the record's current row; without a record
// it is the position list, so callers can pass a null r.
int32_t PcList(tPANCROP* r, int32_t list)
{
    return list == PANCROPLIST_POSITION || list == PANCROPLIST_MASK ? list : r ? r->nCurrentList : PANCROPLIST_POSITION;
}

void PcFormatName(tKEYFRAMESOURCE* s, int32_t list, wchar_t* out, int32_t capacity)
{
    PanCropKeys_GetClipboardFormatName(RecordOf(s), list, out, capacity);
}

void PcRowName(tKEYFRAMESOURCE* s, int32_t list, wchar_t* out, int32_t capacity)
{
    tPANCROP* r = RecordOf(s);
    PanCropKeys_GetRowName(r, PcList(r, list), out, capacity);
}

int32_t PcButtonKind(tKEYFRAMESOURCE* s, int32_t list)
{
    tPANCROP* r = RecordOf(s);
    return PanCropKeys_IsMaskRow(r, PcList(r, list)) ? KFBUTTON_CHECK : KFBUTTON_NONE;
}

int32_t PcButtonState(tKEYFRAMESOURCE* s, int32_t list)
{
    tPANCROP* r = RecordOf(s);
    return PanCropKeys_GetRowState(r, PcList(r, list));
}

void PcNotify(tKEYFRAMESOURCE* s);

void PcSetButtonState(tKEYFRAMESOURCE* s, int32_t list, int32_t state)
{
    tPANCROP* r = RecordOf(s);
    if (!r || PcList(r, list) != PANCROPLIST_MASK)
        return;
    const bool on = state == KFSTATE_CHECKED;
    // Leaves when the switch is already right: the bit is flipped below, so going on would undo
    // it, and the model would be marked changed for nothing.
    if (on == ((r->dwFlags & PCF_MASKENABLED) != 0))
        return;
    r->dwFlags ^= PCF_MASKENABLED;
    PcNotify(s);
}

// Unlike a track's, the time range is the event's own: origin gets the event's start, and a lost
// event gives a length of 0.
int64_t PcLength(tKEYFRAMESOURCE* s, int64_t* origin)
{
    tEVENT* e = EventOf(s);
    if (origin)
        *origin = e ? e->nStart : 0;
    return e ? e->nLength : 0;
}

int32_t PcRowCount(tKEYFRAMESOURCE* s)
{
    return PanCropKeys_GetRowCount(RecordOf(s));
}

int32_t PcCurrentRow(tKEYFRAMESOURCE* s)
{
    return PanCropKeys_GetCurrentRow(RecordOf(s));
}

void PcSelectRow(tKEYFRAMESOURCE* s, int32_t list)
{
    tPANCROP* r = RecordOf(s);
    if (!r)
        return;
    list = PcList(r, list);
    // Kept even when the row is already current, since index starts at -1 and would otherwise stay
    // there.
    s->index = list;
    if (list == r->nCurrentList)
        return;
    r->nCurrentList = list;
    PanCropWnd_KeysChanged(r->pOwner, 1);
}

int32_t PcSort(tKEYFRAMESOURCE* s, int32_t list, int selectedFirst)
{
    tPANCROP* r = RecordOf(s);
    PanCropKeys_SortKeys(r, PcList(r, list), selectedFirst);
    return PanCropKeys_GetKeyCount(r, PcList(r, list));
}

int PcRowEnabled(tKEYFRAMESOURCE* s, int32_t list)
{
    tPANCROP* r = RecordOf(s);
    return PanCropKeys_IsRowEnabled(r, PcList(r, list));
}

int32_t PcKeyCount(tKEYFRAMESOURCE* s, int32_t list)
{
    tPANCROP* r = RecordOf(s);
    return PanCropKeys_GetKeyCount(r, PcList(r, list));
}

int32_t PcKeySize(tKEYFRAMESOURCE* s, int32_t list)
{
    tPANCROP* r = RecordOf(s);
    return PanCropKeys_GetKeySize(r, PcList(r, list));
}

int32_t PcInsert(tKEYFRAMESOURCE* s, int32_t list, int64_t time)
{
    tPANCROP* r = RecordOf(s);
    return r ? PanCrop_InsertKeyAt(r, PcList(r, list), std::max<int64_t>(0, time)) : -1;
}

int32_t PcSeek(tKEYFRAMESOURCE* s, int64_t time, int)
{
    tPANCROP* r = RecordOf(s);
    if (!r)
        return 0;
    if (time >= 0 && time != r->nCursor) {
        r->nCursor = time;
        PanCropWnd_KeysChanged(r->pOwner, 0);
    }
    return 1;
}

void PcDelete(tKEYFRAMESOURCE* s, int32_t list, int32_t index)
{
    tPANCROP* r = RecordOf(s);
    PanCropKeys_DeleteKey(r, PcList(r, list), index);
}

// Works on the header that position and mask keys share, so one function serves both rows. A
// failed lookup is returned ahead of the error for a null out.
NKRESULT PcGetKey(tKEYFRAMESOURCE* s, tKEYFRAMEREC* out, int32_t list, int32_t index)
{
    tPANCROP* r = RecordOf(s);
    tPANCROPKEYHEADER h;
    NKRESULT hr = PanCropKeys_GetKeyHeader(&h, r, PcList(r, list), index);
    if (NK_FAILED(hr) || !out)
        return NK_FAILED(hr) ? hr : NK_E_POINTER;
    *out = {h.nTime, AnchorOf(h.dwReserved), h.nInterpolation, h.dwFlags & PCKF_SELECTED};
    return NK_S_OK;
}

// Reads the header, changes it and stores it again, so flags other than the selection survive.
// Times below zero become 0 and types are held to 0 to 5.
NKRESULT PcSetKey(tKEYFRAMESOURCE* s, const tKEYFRAMEREC* in, int32_t list, int32_t index)
{
    tPANCROP* r = RecordOf(s);
    tPANCROPKEYHEADER h;
    NKRESULT hr = PanCropKeys_GetKeyHeader(&h, r, PcList(r, list), index);
    if (NK_FAILED(hr) || !in)
        return NK_FAILED(hr) ? hr : NK_E_POINTER;
    h.nTime = std::max<int64_t>(0, in->time);
    SetAnchor(h.dwReserved, in->anchorTime);
    h.nInterpolation = std::clamp(in->type, 0, 5);
    h.dwFlags = (h.dwFlags & ~PCKF_SELECTED) | (in->flags & PCKF_SELECTED);
    return PanCropKeys_SetKeyHeader(&h, r, PcList(r, list), index);
}

// The size to copy depends on the row, for position and mask keys are different structures. The
// copy is normalised, so a key taken from one event fits another of a different source size;
// PcPaste scales it back up.
NKRESULT PcCopyKey(tKEYFRAMESOURCE* s, void* out, int32_t size, int32_t list, int32_t index)
{
    tPANCROP* r = RecordOf(s);
    list = PcList(r, list);
    const int32_t need = PanCropKeys_GetKeySize(r, list);
    if (need <= 0 || size < need)
        return NK_E_INVALIDARG;
    return PanCropKeys_CopyKeyNormalised(out, need, r, list, index);
}

NKRESULT PcFreeKey(tKEYFRAMESOURCE* s, void* raw)
{
    tPANCROP* r = RecordOf(s);
    // Raw copies of a mask row own a shape; the row is the one they were copied from.
    if (raw && r && r->nCurrentList == PANCROPLIST_MASK)
        PanCropMaskKey_Release(static_cast<tPANCROPMASKKEY*>(raw));
    return NK_S_OK;
}

NKRESULT PcWriteClip(tKEYFRAMESOURCE* s, IStream* stream, const tNKLIST* raws, int32_t list)
{
    tPANCROP* r = RecordOf(s);
    return PanCropKeys_WriteKeys(stream, raws, PcList(r, list));
}

NKRESULT PcReadClip(tKEYFRAMESOURCE* s, tNKLIST* raws, int32_t list, IStream* stream)
{
    tPANCROP* r = RecordOf(s);
    return r ? PanCropKeys_ReadKeys(raws, PcList(r, list), stream) : NK_E_UNEXPECTED;
}

// A clipboard key (normalised to a unit source) scaled to this event's source and stored.
int64_t PcPaste(tKEYFRAMESOURCE* s, int32_t list, int64_t time, uint32_t options, const void* raw)
{
    tPANCROP* r = RecordOf(s);
    // Both key structures begin with the header, so the time can be read before the row is known.
    const auto* h = static_cast<const tPANCROPKEYHEADER*>(raw);
    if (!h)
        return 0;
    if (!r)
        return h->nTime;
    list = PcList(r, list);
    int64_t t = std::max<int64_t>(0, (options & KFPASTE_RELATIVE) ? h->nTime + time : time);
    // Looks at headers one by one because the rows' keys differ in size. A key whose header cannot
    // be read counts as free.
    auto taken = [&](int64_t at) {
        const int32_t n = PanCropKeys_GetKeyCount(r, list);
        tPANCROPKEYHEADER k;
        for (int32_t i = 0; i < n; ++i)
            if (NK_SUCCEEDED(PanCropKeys_GetKeyHeader(&k, r, list, i)) && k.nTime == at)
                return true;
        return false;
    };
    if (!(options & KFPASTE_REPLACE))
        while (taken(t))
            ++t;
    // A source size of 0 counts as 1, so scaling cannot squash the key to nothing.
    const double sx = std::max(1, r->nSourceWidth), sy = std::max(1, r->nSourceHeight);
    const uint32_t selected = (options & KFPASTE_SELECT) ? PCKF_SELECTED : 0u;
    NKRESULT hr;
    if (list == PANCROPLIST_POSITION) {
        tPANCROPKEY k = *static_cast<const tPANCROPKEY*>(raw);
        PanCropKey_Scale(&k, sx, sy);
        k.h.dwFlags = selected;
        // The target time travels in the request; k.h.nTime still holds the clip's time.
        const tPANCROPSETKEY q = {list, t, &k, nullptr};
        hr = PanCrop_SetKey(&q, r);
    } else {
        tPANCROPMASKKEY k = *static_cast<const tPANCROPMASKKEY*>(raw);
        // The record takes a shape of its own; the clip list keeps and later frees the raw one.
        if (k.pShape) {
            k.pShape = MaskShape_Create(k.pShape);
            if (!k.pShape)
                return h->nTime;
            MaskShape_TransformPaths(k.pShape, tMASKXY{sx, sy});
        }
        k.h.dwFlags = selected;
        const tPANCROPSETKEY q = {list, t, &k, nullptr};
        // Once stored, the shape belongs to the record; after a failure it is still this
        // function's and has to be deleted.
        hr = PanCrop_SetKey(&q, r);
        if (NK_FAILED(hr) && k.pShape)
            MaskShape_Delete(k.pShape);
    }
    (void)hr;
    return h->nTime;
}

uint32_t PartsOfList(int32_t list)
{
    return (list == PANCROPLIST_MASK ? PANCROP_PART_MASK : PANCROP_PART_POSITION) | PANCROP_PART_STATE;
}

NKRESULT PcBeginUndo(tKEYFRAMESOURCE* s, int32_t kind)
{
    tPANCROP* r = RecordOf(s);
    if (!r)
        return NK_E_UNEXPECTED;
    if (!kind)
        kind = r->nCurrentList == PANCROPLIST_MASK ? EDITKIND_PANCROPMASKKEY : EDITKIND_PANCROPPOSITIONKEY;
    return EditTx_Begin(g_CurrentProject, kind, nullptr);
}

// The saved part follows the current row, as there is no list argument: an edit to the other row
// needs PcSelectRow first.
NKRESULT PcSaveUndo(tKEYFRAMESOURCE* s)
{
    tPANCROP* r = RecordOf(s);
    if (!r)
        return NK_E_UNEXPECTED;
    // The mask row's switch is the record's state, which both parts carry.
    return EditTx_SaveEventPanCrop(g_CurrentProject, r->pOwner, UNDOSAVE_EVENTPANCROP,
                                   PartsOfList(r->nCurrentList), 0);
}

NKRESULT PcEndUndo(tKEYFRAMESOURCE* s, int changed)
{
    return TmEndUndo(s, changed);
}

void PcNotify(tKEYFRAMESOURCE* s)
{
    tPANCROP* r = RecordOf(s);
    if (!r)
        return;
    tEVENT* e = r->pOwner;
    // Cached keys are dropped before the change bits are set and the window is told, so nothing
    // that reacts to those finds the old keys.
    ModelHook_PanCropDropCachedKeys(r);
    if (e->pTrack)
        e->pTrack->nChangeCount = Model_BumpCounter(e->pTrack->nChangeCount, 1);
    Model_OrChanges(g_CurrentProject, PRJCHG_EVENT);
    App_OrChanges(&g_PendingChanges, kPreviewChanged | 0x800);
    PanCropWnd_KeysChanged(e, 0);
}

} // namespace

void TrackMotionKeys_Init(tTRACKMOTIONKEYS* s, tTRACK* owner, int parent)
{
    if (!s)
        return;
    *s = {};
    s->kind = parent ? TRACKMOTIONKEYS_PARENT : TRACKMOTIONKEYS_OWN;
    s->owner = owner;
    s->index = 0;
    // The order has to match the members of ops. Several entries have the same signature, such as
    // TmLaneCount and TmCurrentLane, so swapping two compiles without complaint.
    s->ops = {TmFormatName, TmLaneName, TmButtonKind, TmButtonState, TmSetButtonState, TmLength, TmLaneCount,
              TmCurrentLane, TmSelectLane, TmSort, TmHasLane, TmKeyCount, TmKeySize, TmInsert, TmSeek, TmDelete,
              TmGetKey, TmSetKey, TmCopyKey, TmFreeKey, TmWriteClip, TmReadClip, TmPaste, TmBeginUndo, TmSaveUndo,
              TmEndUndo, TmNotify};
}

// Stores the owner unchecked, for the operations look it up again through EventOf. index starts at
// -1, no row, until PcSelectRow sets it.
void PanCropKeys_InitSource(tKEYFRAMESOURCE* s, tEVENT* owner)
{
    if (!s)
        return;
    *s = {};
    s->kind = KFSOURCE_EVENT;
    s->owner = owner;
    s->index = -1;
    s->ops = {PcFormatName, PcRowName, PcButtonKind, PcButtonState, PcSetButtonState, PcLength, PcRowCount,
              PcCurrentRow, PcSelectRow, PcSort, PcRowEnabled, PcKeyCount, PcKeySize, PcInsert, PcSeek, PcDelete,
              PcGetKey, PcSetKey, PcCopyKey, PcFreeKey, PcWriteClip, PcReadClip, PcPaste, PcBeginUndo, PcSaveUndo,
              PcEndUndo, PcNotify};
}
