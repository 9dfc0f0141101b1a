// Edit transactions: the one way a change of the model becomes an undo step. Only the outermost
// Begin opens a record and only the outermost End closes it; a failure anywhere clears the history
// and is reported once, and the caller's edit goes on without an undo step.
#include "persist/undo_internal.h"

#include "include/event.h"
#include "include/media.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "nklist.h"
#include "resources/persist_res.h"

#include <algorithm>
#include <shlwapi.h>
#include <string.h>
#include <wchar.h>

namespace {

// The first kind of each run of kinds that share a description.
const int16_t kRangeStarts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 129, 155, 156, 157, 158, 184, 185, 211, 212, 213, 214, 215, 241, 242, 268, 269, 295, 296, 322, 323, 324, 356, 388, 420, 452, 484, 516, 548, 549, 550, 551, 552, 553, 554, 555, 556, 557, 558, 559, 560, 561, 562, 563, 564, 565, 566, 567, 568, 569, 570, 571, 572, 573, 574, 575, 576, 577, 578, 579, 580, 581, 582, 583, 584, 585, 586, 587, 588, 589, 590, 591, 592, 593, 594, 595, 596, 597, 598, 599, 600, 601, 602, 603, 604, 605, 606, 607, 608, 609, 610, 611, 612, 613, 614, 615, 616, 617, 618, 619, 620, 621, 622, 623, 624, 625, 626, 627, 628, 629, 630, 631, 632, 633};

// The string of a kind's description, or 0 for a kind without one.
UINT DescriptionId(int32_t kind)
{
    // Kinds outside the range stop here because the lookup below relies on a kind of at least 1.
    // The table starts at 1, so the search then has an entry at or below the kind to step back to.
    if (kind < 1 || kind > EDITKIND_LAST)
        return 0;
    if (kind == 573)
        return IDS_EDITKIND_BASE + 39;  // "Add Transition" twice
    const int16_t* end = kRangeStarts + sizeof kRangeStarts / sizeof kRangeStarts[0];
    // upper_bound finds the first start greater than the kind, and one step back gives the start
    // of the run holding it. Kind 100 finds 129 and steps back to 97, so kinds 97 to 128 share the
    // string at IDS_EDITKIND_BASE + 97. The table must stay sorted for this.
    const int16_t* at = std::upper_bound(kRangeStarts, end, static_cast<int16_t>(kind)) - 1;
    return IDS_EDITKIND_BASE + *at;
}

// A run of kinds with both ends included. The value shown is kind - offset: in the first numbered
// run kind 97 gives 1 and 128 gives 32, and in the first lettered run kind 129 gives 65, the
// letter A, and 154 gives 90, the letter Z.
struct tNUMBERRANGE {
    int16_t first, last, offset;
};
// Kinds whose "$d" is a number: kind - offset.
const tNUMBERRANGE kNumbered[] = {
    {97, 128, 96}, {324, 355, 323}, {356, 387, 355}, {388, 419, 387},
    {420, 451, 419}, {452, 483, 451}, {484, 515, 483}, {516, 547, 515},
};
// Kinds whose "%c" is a bus letter: kind - offset is the character.
const tNUMBERRANGE kLettered[] = {
    {129, 154, 64}, {158, 183, 93}, {185, 210, 120}, {215, 240, 150},
    {242, 267, 177}, {269, 294, 204}, {296, 321, 231},
};

// Replaces the first occurrence of a placeholder by a text.
void Substitute(wchar_t* text, int32_t capacity, const wchar_t* placeholder, const wchar_t* value)
{
    wchar_t* at = wcsstr(text, placeholder);
    if (!at)
        return;
    // The tail is copied out first because the value is written over it in the same buffer. At
    // most 511 characters of the tail are kept.
    wchar_t rest[512];
    wcsncpy(rest, at + wcslen(placeholder), 511);
    rest[511] = 0;
    *at = 0;
    // The text now ends at the placeholder, so its length is the part already used and the rest of
    // the capacity bounds the write.
    size_t used = wcslen(text);
    _snwprintf(at, capacity - used, L"%s%s", value, rest);
    // _snwprintf leaves no terminator when its output fills the space, so the last character is
    // set by hand.
    text[capacity - 1] = 0;
}

// Builds the header of an image to be taken. Keys that are not given stay 0, and their meaning
// depends on the image id: a track index, a strip, or an event with its id.
tUNDOCHUNKHDR Header(uint32_t id, uint32_t subtype, uint32_t k1 = 0, uint32_t k2 = 0, uint32_t k3 = 0, uint32_t k4 = 0)
{
    tUNDOCHUNKHDR h = {};
    h.dwId = id;
    h.nSubtype = subtype;
    h.nKey[0] = k1;
    h.nKey[1] = k2;
    h.nKey[2] = k3;
    h.nKey[3] = k4;
    return h;
}

// Finds the number that stands for a track in image headers. The video ruler track gets the value
// 0x80000000 instead of a list position. A null track or a project without a list gives -1, which
// the callers take as unknown, so test for -1 and not for a negative number.
int32_t TrackIndex(tPROJECT* p, tTRACK* t)
{
    if (t && t == Project_GetVideoRulerTrack(p))
        return static_cast<int32_t>(0x80000000u);
    tNKLIST* list = Project_GetTracks(p);
    return list && t ? NkList_FindSpecificItemRange(list, 0, -1, t) : -1;
}

// The recorder ready for a before-image: 1 while suspended, a failure without an open record.
NKRESULT Ready(tPROJECT* p, tUNDOBUFFER** out)
{
    *out = UndoBuffer_Of(p);
    // NK_S_FALSE is not a failure code, so a caller that tested only for failure would go on
    // recording while suspended. The savers therefore return on anything other than NK_S_OK.
    if (UndoBuffer_IsSuspended(*out))
        return NK_S_FALSE;
    if (!(*out)->undo.bOpen)
        return UndoBuffer_Fail(*out, NK_E_FAIL, false);
    return NK_S_OK;
}

// Adds the key to a set; false when it was there.
bool Once(tUNDOBUFFER* u, int set, uint64_t key)
{
    // The key is entered as a side effect of the test, so a call that goes on to force a second
    // image still leaves the key behind.
    return u->sets[set].insert(key).second;
}

// Appends one image to the open undo record. A failure goes through UndoBuffer_Fail, so callers
// only pass the result on and must not report it a second time.
NKRESULT Add(tUNDOBUFFER* u, tUNDOCHUNKHDR h)
{
    NKRESULT hr = UndoStack_AddImage(&u->undo, &h);
    return NK_FAILED(hr) ? UndoBuffer_Fail(u, hr, false) : NK_S_OK;
}

// The track images of the save kinds a track's header, block and envelopes use.
NKRESULT SaveTrackParts(tUNDOBUFFER* u, uint32_t index, int32_t saveKind)
{
    switch (saveKind) {
    case UNDOSAVE_TRACKBLOCK: return Add(u, Header(UNDOIMG_TKAU, 0, index));
    case UNDOSAVE_BLOCKANDENVELOPES: {
        // This kind needs two images. The envelopes are added only after the block succeeded,
        // since a failure has already been dealt with by then.
        NKRESULT hr = Add(u, Header(UNDOIMG_TKAU, 0, index));
        return NK_FAILED(hr) ? hr : Add(u, Header(UNDOIMG_TKES, 0, index));
    }
    case UNDOSAVE_TRACKENVELOPES: return Add(u, Header(UNDOIMG_TKES, 0, index));
    case UNDOSAVE_VIDEOBLOCK: return Add(u, Header(UNDOIMG_TKVH, 0, index));
    default: return UndoBuffer_Fail(u, NK_E_FAIL, false);
    }
}

} // namespace

// Builds the text in a work buffer larger than the result, fills in the one placeholder that suits
// the kind, and cuts to the caller's length at the end. A null buffer or a length below 1 writes
// nothing, and a kind without a string gives an empty text unless it is the media bins kind with a
// text of its own.
void EditTx_MakeDescription(int32_t kind, const wchar_t* text, wchar_t* buffer, int32_t length)
{
    if (!buffer || length < 1)
        return;
    buffer[0] = 0;
    wchar_t format[UNDO_DESCRIPTION_CHARS * 2] = {};
    UINT id = DescriptionId(kind);
    if (id)
        Model_LoadString(id, format, UNDO_DESCRIPTION_CHARS * 2);
    wchar_t out[UNDO_DESCRIPTION_CHARS * 4];
    wcsncpy(out, format, UNDO_DESCRIPTION_CHARS * 4 - 1);
    out[UNDO_DESCRIPTION_CHARS * 4 - 1] = 0;
    // Set once a number or a letter has been filled in. For those kinds the caller's text is
    // ignored.
    bool done = false;
    for (const tNUMBERRANGE& r : kNumbered) {
        if (kind >= r.first && kind <= r.last) {
            wchar_t n[16];
            _snwprintf(n, 16, L"%d", kind - r.offset);
            Substitute(out, UNDO_DESCRIPTION_CHARS * 4, L"$d", n);
            done = true;
        }
    }
    for (const tNUMBERRANGE& r : kLettered) {
        if (kind >= r.first && kind <= r.last) {
            wchar_t c[2] = {static_cast<wchar_t>(kind - r.offset), 0};
            Substitute(out, UNDO_DESCRIPTION_CHARS * 4, L"%c", c);
            done = true;
        }
    }
    // For media bins the caller's text replaces the whole description instead of filling a
    // placeholder. Without a text the loaded string stays.
    if (!done && kind == EDITKIND_MEDIABINS) {
        if (text && text[0]) {
            wcsncpy(out, text, UNDO_DESCRIPTION_CHARS);
            out[UNDO_DESCRIPTION_CHARS] = 0;
        }
    } else if (!done && text && text[0] && wcsstr(out, L"%s")) {
        // The text is copied so that the shortened path can take its place without touching the
        // caller's string.
        wchar_t value[MAX_PATH * 2];
        wcsncpy(value, text, MAX_PATH * 2 - 1);
        value[MAX_PATH * 2 - 1] = 0;
        if (kind == EDITKIND_MEDIAADDED || kind == EDITKIND_MEDIACOMMENT) {
            // A path is shortened so that the whole text fits.
            int32_t room = (UNDO_DESCRIPTION_CHARS - 1) - static_cast<int32_t>(wcslen(format));
            // The room passed on counts the terminator, and the format's length still counts the
            // two characters of "%s", so the finished text stays below the limit. Past these tests
            // room is at most the length of the text, which is under MAX_PATH, so the result fits
            // the array. With a room of 4 or less the path is left whole and the final cut
            // shortens it.
            if (room > 4 && static_cast<int32_t>(wcslen(value)) >= room && wcslen(text) < MAX_PATH) {
                wchar_t shortened[MAX_PATH];
                if (PathCompactPathExW(shortened, text, static_cast<UINT>(room), 0))
                    wcscpy(value, shortened);
            }
        }
        Substitute(out, UNDO_DESCRIPTION_CHARS * 4, L"%s", value);
    }
    // The smaller of the caller's length and the description limit wins, and both count the
    // terminator. A length of 1 copies nothing and leaves an empty string.
    int32_t cut = length < UNDO_DESCRIPTION_CHARS ? length : UNDO_DESCRIPTION_CHARS;
    wcsncpy(buffer, out, cut - 1);
    buffer[cut - 1] = 0;
}

// Turns a base kind and an index into the kind for one bus. For strip kind 4 the four lettered
// bases move to numbered runs: 214 with index 0 becomes 420, shown as 1. Other strip kinds keep
// the base, so 214 with index 1 gives 215, shown as A. The index is not checked, so the caller
// must keep it inside the run.
int32_t EditTx_BusEditKind(int32_t stripKind, int32_t index, int32_t baseKind)
{
    if (stripKind == 4) {
        switch (baseKind) {
        case 214: baseKind = 420; break;
        case 241: baseKind = 452; break;
        case 268: baseKind = 484; break;
        case 295: baseKind = 516; break;
        default: break;
        }
    }
    return baseKind + index;
}

NKRESULT EditTx_Begin(tPROJECT* p, int32_t kind, const wchar_t* text)
{
    tUNDOBUFFER* u = UndoBuffer_Of(p);
    // A Begin while suspended is not counted in the nesting.
    if (UndoBuffer_IsSuspended(u))
        return NK_S_FALSE;
    // An inner Begin only counts. Its kind and text are dropped, and the record keeps those of the
    // outermost one.
    if (++u->nNesting > 1)
        return NK_S_OK;
    // At the outermost level no record may be open. One that is means Begins and Ends have lost
    // step, which is treated as a failure.
    if (u->undo.bOpen)
        return UndoBuffer_Fail(u, NK_E_FAIL, false);
    // The state of the last transaction must go before the record opens, or keys left in the sets
    // would suppress images this record needs.
    UndoBuffer_ResetTxState(u);
    ++u->nSequence;
    NKRESULT hr = UndoStack_OpenRecord(&u->undo, kind, u->nSequence, text, 0);
    return NK_FAILED(hr) ? UndoBuffer_Fail(u, hr, false) : NK_S_OK;
}

// Tells End that the model really changed. Saving images is not enough: a transaction never marked
// here has its record dropped. Returns null while suspended, so callers must test the result
// before using it.
tUNDOBUFFER* EditTx_MarkDirty(tPROJECT* p)
{
    tUNDOBUFFER* u = UndoBuffer_Of(p);
    if (UndoBuffer_IsSuspended(u))
        return nullptr;
    u->bDirty = 1;
    return u;
}

bool EditTx_IsOpen(tPROJECT* p)
{
    tUNDOBUFFER* u = UndoBuffer_Of(p);
    return u && !UndoBuffer_IsSuspended(u) && u->undo.bOpen;
}

// Closes the outermost transaction and decides the fate of its record: dropped when nothing was
// changed or saved, kept as an undo step, or rolled back when abandon is set. Inner Ends only
// lower the count, and their abandon argument has no effect.
NKRESULT EditTx_End(tPROJECT* p, int abandon)
{
    tUNDOBUFFER* u = UndoBuffer_Of(p);
    if (UndoBuffer_IsSuspended(u)) {
        // A transaction begun before the history was turned off still ends; inside a script batch
        // the inner ends belong to Begins that opened nothing, and the batch's own one stays open.
        if (u && u->nNesting > 0 && !(g_AppFlags & UNDOAPP_SCRIPTBATCH))
            --u->nNesting;
        return NK_S_FALSE;
    }
    // An End without a Begin is harmless. The count is put back to 0 so that the next Begin is
    // again the outermost.
    if (u->nNesting <= 0) {
        u->nNesting = 0;
        return NK_S_OK;
    }
    if (--u->nNesting > 0)
        return NK_S_OK;
    if (!u->undo.bOpen)
        return UndoBuffer_Fail(u, NK_E_FAIL, false);
    // Any image saved through a set or one of these flags makes the record worth keeping. This has
    // to be worked out before the state is reset below.
    bool saved = u->bMediaPoolSaved || u->bOtherImage;
    for (const auto& set : u->sets)
        saved = saved || !set.empty();
    // What may change a rendered picture: tracks, events, project parts, media, groups, the list.
    const bool pictures = u->bMediaPoolSaved || u->bOtherImage || !u->sets[UNDOSET_TRACK].empty() ||
                          !u->sets[UNDOSET_EVENT].empty() || !u->sets[UNDOSET_PROJECTPART].empty();
    const bool dirty = u->bDirty != 0;
    UndoBuffer_ResetTxState(u);
    // The record is closed before it is dropped, kept or rolled back, as the steps below work on
    // the top record of the stack.
    NKRESULT hr = UndoStack_CloseRecord(&u->undo);
    if (NK_FAILED(hr))
        return UndoBuffer_Fail(u, hr, false);
    // Both are needed. Images without a change would give an undo step that does nothing, and a
    // change without images has nothing to restore. This test comes before abandon is looked at,
    // so such a record is dropped without a rollback.
    if (!(dirty && saved)) {
        hr = UndoStack_AbandonTopRecord(&u->undo);
        return NK_FAILED(hr) ? UndoBuffer_Fail(u, hr, false) : NK_S_OK;
    }
    if (!abandon) {
        // A new edit makes the redo steps invalid, since they were recorded against a model state
        // that no longer follows. An abandoned edit does not reach this line and keeps them.
        hr = UndoStack_Clear(&u->redo);
        if (NK_FAILED(hr))
            return UndoBuffer_Fail(u, hr, false);
        Project_SetModified(p, 1);
        // A null track stands for no particular track. A transaction that saved only markers or
        // buses, for example, skips this.
        if (pictures)
            ModelHook_PrerenderInvalidateTrack(p, nullptr, 0);
        return NK_S_OK;
    }
    {
        // The lock covers the rollback alone. The inner block releases it before the selection
        // callback runs.
        CProjectLock lock(p, 1);
        hr = UndoStack_RollBackTopRecord(&u->undo);
    }
    // The callback runs even when the rollback failed, because hr is examined only after it.
    if (UndoBuffer_GetServices()->pfnCommitEventSelection)
        UndoBuffer_GetServices()->pfnCommitEventSelection(p);
    return NK_FAILED(hr) ? UndoBuffer_Fail(u, hr, false) : NK_S_OK;
}

// Records a track's state before the caller changes it, at most once per save kind in a
// transaction. Only a force of exactly 1 adds another image; other nonzero values do not, unlike
// in the event savers.
NKRESULT EditTx_SaveTrack(tPROJECT* p, tTRACK* track, int32_t saveKind, int force)
{
    tUNDOBUFFER* u = nullptr;
    NKRESULT hr = Ready(p, &u);
    if (hr != NK_S_OK)
        return hr;
    int32_t index = TrackIndex(p, track);
    // A track being inserted may not be in the list yet, so for that kind alone an index of -1
    // goes through.
    if (index == -1 && saveKind != UNDOSAVE_TRACKINSERTED)
        return UndoBuffer_Fail(u, NK_E_INVALIDARG, false);
    // The key has the index in its low 24 bits and the save kind above them: index 5 with kind 2
    // gives 0x02000005.
    uint32_t key = static_cast<uint32_t>(index) & 0x00FFFFFFu;
    // The mask would turn 0x80000000 into 0, the key of the first track, so the video ruler track
    // gets a value of its own.
    if (index == static_cast<int32_t>(0x80000000u))
        key = 0xFFFFFF;
    if (!Once(u, UNDOSET_TRACK, key | (static_cast<uint64_t>(saveKind) << 24)) && force != 1)
        return NK_S_OK;
    // The image carries the full index, not the masked one, so the video ruler track stays
    // recognisable.
    const uint32_t k = static_cast<uint32_t>(index);
    switch (saveKind) {
    case UNDOSAVE_TRACKEVENTS: return Add(u, Header(UNDOIMG_TKLS, 0, k));
    case UNDOSAVE_TRACKINSERTED: return Add(u, Header(UNDOIMG_TRAK, UNDOSUB_INSERTED, k));
    case UNDOSAVE_TRACKREMOVED: return Add(u, Header(UNDOIMG_TRAK, UNDOSUB_REMOVED, k));
    case UNDOSAVE_TRACKHEADER: return Add(u, Header(UNDOIMG_TKHD, 0, k));
    case UNDOSAVE_TRACKFXLIST: return Add(u, Header(UNDOIMG_TKFL, 0, k));
    default: return SaveTrackParts(u, k, saveKind);
    }
}

NKRESULT EditTx_SaveTrackOrder(tPROJECT* p, int32_t saveKind)
{
    tUNDOBUFFER* u = nullptr;
    NKRESULT hr = Ready(p, &u);
    if (hr != NK_S_OK)
        return hr;
    // These images have no set of their own, so the flag tells End that something was saved.
    // Nothing filters repeats here: each call adds another image.
    u->bOtherImage = 1;
    if (saveKind == UNDOSAVE_TRACKORDER)
        return Add(u, Header(UNDOIMG_TKLO, 0));
    if (saveKind == UNDOSAVE_ALLTRACKS)
        return Add(u, Header(UNDOIMG_TKLI, 0));
    return UndoBuffer_Fail(u, NK_E_FAIL, false);
}

// An event's image under an id and subtype, once per transaction and save kind unless forced. Events
// are told apart by their ids: an index changes when an event moves.
static NKRESULT SaveEventImage(tUNDOBUFFER* u, tPROJECT* p, tEVENT* event, int32_t saveKind, uint32_t id, uint32_t subtype,
                               int force)
{
    int32_t track = TrackIndex(p, event->pTrack);
    int32_t index = Track_IndexOfEvent(p, event);
    if (track == -1)
        return UndoBuffer_Fail(u, NK_E_INVALIDARG, false);
    // The low 56 bits hold the event id and the top byte the save kind: id 0x12 with kind 3 gives
    // 0x0300000000000012. Different kinds for one event therefore do not block each other.
    const uint64_t key = (event->nId & 0x00FFFFFFFFFFFFFFull) ^ (static_cast<uint64_t>(saveKind) << 56);
    if (!Once(u, UNDOSET_EVENT, key) && !force)
        return NK_S_OK;
    // The 64-bit event id is split over the last two keys, low half first, beside the track and
    // event indices.
    return Add(u, Header(id, subtype, static_cast<uint32_t>(track), static_cast<uint32_t>(index),
                         static_cast<uint32_t>(event->nId), static_cast<uint32_t>(event->nId >> 32)));
}

NKRESULT EditTx_SaveEvent(tPROJECT* p, tEVENT* event, int32_t saveKind, int force)
{
    tUNDOBUFFER* u = nullptr;
    NKRESULT hr = Ready(p, &u);
    if (hr != NK_S_OK)
        return hr;
    if (!event || (saveKind != UNDOSAVE_EVENT && saveKind != UNDOSAVE_EVENTINSERTED && saveKind != UNDOSAVE_EVENTFX))
        return UndoBuffer_Fail(u, NK_E_FAIL, false);
    const uint32_t subtype = saveKind == UNDOSAVE_EVENTINSERTED ? UNDOSUB_INSERTED : UNDOSUB_CHANGED;
    return SaveEventImage(u, p, event, saveKind, saveKind == UNDOSAVE_EVENTFX ? UNDOIMG_EVFX : UNDOIMG_TKEV, subtype,
                          force);
}

// Saves chosen pan and crop parts of a video event. The parts are not in the once key, so a second
// call for the same event adds nothing unless forced, even with other parts. Name all the parts in
// the first call or force the later one.
NKRESULT EditTx_SaveEventPanCrop(tPROJECT* p, tEVENT* event, int32_t saveKind, uint32_t parts, int force)
{
    tUNDOBUFFER* u = nullptr;
    NKRESULT hr = Ready(p, &u);
    if (hr != NK_S_OK)
        return hr;
    if (!event || event->nType != TRACKTYPE_VIDEO || saveKind != UNDOSAVE_EVENTPANCROP || !parts)
        return UndoBuffer_Fail(u, NK_E_INVALIDARG, false);
    // The parts ride in the subtype's upper half.
    return SaveEventImage(u, p, event, saveKind, UNDOIMG_EVPC, UndoImage_PanCropSubtype(parts), force);
}

// Saves the event lists of the tracks that hold these events, not the events one by one. Ten
// events on one track give one image, as SaveTrack filters repeats. Null entries are skipped, and
// a null list succeeds without saving anything.
NKRESULT EditTx_SaveEventsOfList(tPROJECT* p, int32_t, tNKLIST* events)
{
    tUNDOBUFFER* u = nullptr;
    NKRESULT hr = Ready(p, &u);
    if (hr != NK_S_OK)
        return hr;
    bool grouped = false;
    for (int32_t i = 0; events && i < events->nCount && NK_SUCCEEDED(hr); ++i) {
        tEVENT* e = *static_cast<tEVENT**>(NkList_GetItemAddress(events, i));
        if (e) {
            hr = EditTx_SaveTrack(p, e->pTrack, UNDOSAVE_TRACKEVENTS, 0);
            grouped = grouped || e->nGroupCount > 0;
        }
    }
    // Groups can reach across tracks, so the track images do not cover them. One grouped event is
    // enough to save the group list.
    if (NK_SUCCEEDED(hr) && grouped)
        hr = EditTx_SaveEventGroups(p);
    return hr;
}

NKRESULT EditTx_SaveEventGroups(tPROJECT* p)
{
    tUNDOBUFFER* u = nullptr;
    NKRESULT hr = Ready(p, &u);
    if (hr != NK_S_OK)
        return hr;
    // This flag does the work of a key set, as there is just one group list per project.
    if (u->bGroupsSaved)
        return NK_S_OK;
    u->bGroupsSaved = 1;
    u->bOtherImage = 1;
    return Add(u, Header(UNDOIMG_EGLS, 0));
}

NKRESULT EditTx_SaveMarkers(tPROJECT* p, int32_t item, int32_t saveKind)
{
    tUNDOBUFFER* u = nullptr;
    NKRESULT hr = Ready(p, &u);
    if (hr != NK_S_OK)
        return hr;
    // Indexed by the save kind's distance from UNDOSAVE_MARKERS, so the order must match those
    // constants. Whole lists sit at even places and single items at odd ones: distance 3 picks
    // UNDOIMG_CMRK, a single item. Keyframe markers lie outside this run and are handled apart.
    static const uint32_t kIds[] = {UNDOIMG_MKLS, UNDOIMG_MARK, UNDOIMG_CMLS, UNDOIMG_CMRK,
                                    UNDOIMG_KMLS, UNDOIMG_KMRK, UNDOIMG_DMLS, UNDOIMG_DMRK};
    const bool keyframes = saveKind == UNDOSAVE_KEYFRAMEMARKERS || saveKind == UNDOSAVE_KEYFRAMEMARKER;
    if (!keyframes && (saveKind < UNDOSAVE_MARKERS || saveKind > UNDOSAVE_CDTRACK))
        return UndoBuffer_Fail(u, NK_E_FAIL, false);
    // Keyed by the save kind alone: one image of each kind per transaction.
    if (!Once(u, UNDOSET_MARKER, static_cast<uint64_t>(saveKind)))
        return NK_S_OK;
    const bool single = keyframes ? saveKind == UNDOSAVE_KEYFRAMEMARKER : (saveKind - UNDOSAVE_MARKERS) % 2 == 1;
    // Only the single kinds use the item; for a whole list it is ignored and the header carries 0.
    if (single && item < 0)
        return UndoBuffer_Fail(u, NK_E_INVALIDARG, false);
    const uint32_t id = keyframes ? (single ? UNDOIMG_FMRK : UNDOIMG_FMLS) : kIds[saveKind - UNDOSAVE_MARKERS];
    return Add(u, Header(id, 0, single ? static_cast<uint32_t>(item) : 0));
}

NKRESULT EditTx_SaveTrackFx(tPROJECT* p, tTRACK* track, int32_t fx, int32_t saveKind)
{
    tUNDOBUFFER* u = nullptr;
    NKRESULT hr = Ready(p, &u);
    if (hr != NK_S_OK)
        return hr;
    const int32_t index = TrackIndex(p, track);
    if (index == -1 || fx < 0 || saveKind != UNDOSAVE_TRACKFX)
        return UndoBuffer_Fail(u, index == -1 || fx < 0 ? NK_E_INVALIDARG : NK_E_FAIL, false);
    // Index in the low 24 bits, save kind from bit 24 and effect position from bit 32, so each
    // effect of a track gets its own image.
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(index) & 0x00FFFFFFu) |
                          (static_cast<uint64_t>(saveKind) << 24)) | (static_cast<uint64_t>(fx) << 32);
    if (!Once(u, UNDOSET_TRACKFX, key))
        return NK_S_OK;
    return Add(u, Header(UNDOIMG_TKFX, 0, static_cast<uint32_t>(index), static_cast<uint32_t>(fx)));
}

NKRESULT EditTx_SaveAssignableFx(tPROJECT* p, tTRACK* track, int32_t, int32_t saveKind)
{
    tUNDOBUFFER* u = nullptr;
    NKRESULT hr = Ready(p, &u);
    if (hr != NK_S_OK)
        return hr;
    // The object's first 32 bits hold its kind, which is checked before the pointer is used as a
    // track.
    if (!track || *reinterpret_cast<const int32_t*>(track) != OBJKIND_TRACK)
        return UndoBuffer_Fail(u, NK_E_INVALIDARG, false);
    const int32_t index = TrackIndex(p, track);
    if (index == -1)
        return UndoBuffer_Fail(u, NK_E_INVALIDARG, false);
    // The save kind is not part of this key, so the first call for a track decides which images it
    // gets here.
    if (!Once(u, UNDOSET_ASSIGNABLEFX, static_cast<uint64_t>(static_cast<uint32_t>(index) + 1)))
        return NK_S_OK;
    return SaveTrackParts(u, static_cast<uint32_t>(index), saveKind);
}

NKRESULT EditTx_SaveBus(tPROJECT* p, int32_t stripKind, int32_t stripIndex, int32_t saveKind)
{
    tUNDOBUFFER* u = nullptr;
    NKRESULT hr = Ready(p, &u);
    if (hr != NK_S_OK)
        return hr;
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(stripIndex) & 0x00FFFFFFu) |
                          (static_cast<uint64_t>(saveKind) << 24)) | (static_cast<uint64_t>(static_cast<uint32_t>(stripKind)) << 32);
    const uint32_t k1 = static_cast<uint32_t>(stripIndex), k2 = static_cast<uint32_t>(stripKind);
    tUNDOCHUNKHDR h;
    // The header is built before the key is entered, so an unknown save kind fails without leaving
    // a key.
    switch (saveKind) {
    case UNDOSAVE_STRIP: case UNDOSAVE_STRIPCHANGED: h = Header(UNDOIMG_MXB, UNDOSUB_CHANGED, k1, k2); break;
    // Shares the image and subtype of a changed strip and differs only by the 1 in the last key.
    case UNDOSAVE_STRIPOUTPUT: h = Header(UNDOIMG_MXB, UNDOSUB_CHANGED, k1, k2, 0, 1); break;
    case UNDOSAVE_BUSINSERTED: case UNDOSAVE_FXINSERTED: h = Header(UNDOIMG_MXB, UNDOSUB_INSERTED, k1, k2); break;
    case UNDOSAVE_BUSREMOVED: case UNDOSAVE_FXREMOVED: h = Header(UNDOIMG_MXB, UNDOSUB_REMOVED, k1, k2); break;
    case UNDOSAVE_STRIPROUTING: h = Header(UNDOIMG_MXRG, 0, k1, k2); break;
    case UNDOSAVE_STRIPLEVELS: h = Header(UNDOIMG_MXBL, 0, k1, k2); break;
    default: return UndoBuffer_Fail(u, NK_E_FAIL, false);
    }
    if (!Once(u, UNDOSET_BUS, key))
        return NK_S_OK;
    return Add(u, h);
}

NKRESULT EditTx_SaveRippleState(tPROJECT* p, int32_t saveKind)
{
    tUNDOBUFFER* u = nullptr;
    NKRESULT hr = Ready(p, &u);
    if (hr != NK_S_OK)
        return hr;
    if (saveKind != UNDOSAVE_RIPPLESTATE)
        return UndoBuffer_Fail(u, NK_E_FAIL, false);
    u->bOtherImage = 1;
    return Add(u, Header(UNDOIMG_PRPL, 0));
}

NKRESULT EditTx_SaveProjectPart(tPROJECT* p, tTRACK* track, int32_t saveKind, int force)
{
    tUNDOBUFFER* u = nullptr;
    NKRESULT hr = Ready(p, &u);
    if (hr != NK_S_OK)
        return hr;
    // With a track given this is a plain track save. The force argument is not passed on, so a
    // repeat adds nothing.
    if (track) {
        if (*reinterpret_cast<const int32_t*>(track) != OBJKIND_TRACK)
            return UndoBuffer_Fail(u, NK_E_INVALIDARG, false);
        return EditTx_SaveTrack(p, track, saveKind, 0);
    }
    if (!Once(u, UNDOSET_PROJECTPART, static_cast<uint64_t>(saveKind)) && !force)
        return NK_S_OK;
    switch (saveKind) {
    case UNDOSAVE_SETTINGS: return Add(u, Header(UNDOIMG_PRJA, 0));
    case UNDOSAVE_VIDEOSETTINGS: return Add(u, Header(UNDOIMG_PRJV, 0));
    case UNDOSAVE_SUMMARY: return Add(u, Header(UNDOIMG_PRJS, 0));
    case UNDOSAVE_AUDIOPROPS: return Add(u, Header(UNDOIMG_PRM, 0, 0, 3));
    case UNDOSAVE_AUDIOPROPSONLY: return Add(u, Header(UNDOIMG_PRML, 0));
    case UNDOSAVE_OUTPUTENVELOPES: return Add(u, Header(UNDOIMG_PVES, 0));
    case UNDOSAVE_OUTPUTFX: return Add(u, Header(UNDOIMG_PVFX, 0));
    case UNDOSAVE_MEDIABINS: return Add(u, Header(UNDOIMG_MEDB, 0));
    default: return UndoBuffer_Fail(u, NK_E_FAIL, false);
    }
}

NKRESULT EditTx_SaveMedia(tPROJECT* p, int32_t saveKind, tMEDIA* media)
{
    tUNDOBUFFER* u = nullptr;
    NKRESULT hr = Ready(p, &u);
    if (hr != NK_S_OK)
        return hr;
    u->bOtherImage = 1;
    // The 0 for a null media only matters for the pool kind, which ignores it. The single media
    // kinds fail on null.
    const uint32_t id = media ? static_cast<uint32_t>(media->nMediaId) : 0;
    switch (saveKind) {
    case UNDOSAVE_MEDIAPOOL:
        // Only the pool image is limited to one per transaction; single media images are added on
        // each call.
        if (u->bMediaPoolSaved)
            return NK_S_OK;
        u->bMediaPoolSaved = 1;
        return Add(u, Header(UNDOIMG_MEDP, 0));
    case UNDOSAVE_MEDIA: return media ? Add(u, Header(UNDOIMG_MED, UNDOSUB_CHANGED, id)) : UndoBuffer_Fail(u, NK_E_POINTER, false);
    case UNDOSAVE_MEDIAADDED: return media ? Add(u, Header(UNDOIMG_MED, UNDOSUB_INSERTED, id)) : UndoBuffer_Fail(u, NK_E_POINTER, false);
    case UNDOSAVE_MEDIAREMOVED: return media ? Add(u, Header(UNDOIMG_MED, UNDOSUB_REMOVED, id)) : UndoBuffer_Fail(u, NK_E_POINTER, false);
    default: return UndoBuffer_Fail(u, NK_E_FAIL, false);
    }
}

// Stores four caller values in the header keys. It sets no flag and enters no key, so End does not
// count it as saved: a record holding nothing else is dropped.
NKRESULT EditTx_SaveEditContext(tPROJECT* p, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    tUNDOBUFFER* u = nullptr;
    NKRESULT hr = Ready(p, &u);
    if (hr != NK_S_OK)
        return hr;
    return Add(u, Header(UNDOIMG_EDTC, 0, a, b, c, d));
}
