// The summary of a copy on the Windows clipboard, and Paste Event Attributes: the switches,
// envelopes and properties of one copied event put onto the selected events.
#include "editing/clipboard.h"

#include <string.h>

#include <vector>

#include "editing/timeline_edits.h"
#include "editing/tools.h"
#include "include/envelope.h"
#include "include/event.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/model_util.h"
#include "model/pancrop.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/video_fx.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "timeline/trackview.h"

namespace {

// The event flags the attributes carry: content, mute, hide, lock and loop.
const uint32_t kAttributeFlags = EVF_CONTENT | EVF_MUTE | EVF_HIDE | EVF_LOCK | EVF_LOOP;

// The static runs the registration on the first call only. Windows gives the same id to every
// program that registers the same name, so a block written by one process can be found by another.
UINT MetaFormat()
{
    static const UINT format = RegisterClipboardFormatW(TOVIN_CLIPFMT_META);
    return format;
}

// Copies the pointers, not the events, so a caller's loop runs over its own list even if the
// view's selection list changes meanwhile. A missing or empty list gives an empty vector.
std::vector<tEVENT*> SelectedEvents(tTRACKVIEW* view)
{
    std::vector<tEVENT*> out;
    if (view->selectedEvents && view->selectedEvents->nCount > 0) {
        tEVENT* const* items = static_cast<tEVENT* const*>(view->selectedEvents->pItems);
        out.assign(items, items + view->selectedEvents->nCount);
    }
    return out;
}

// The set's envelopes become copies of the source's; the set stays its owner's (offset, span and
// lane as they were).
NKRESULT ReplaceEnvelopes(tENVELOPESET* set, const tENVELOPESET* source, void* owner)
{
    // Must be taken before the destroy. Only the placement and owner fields are read back from it;
    // whatever it says about the old envelopes is stale once the set is destroyed.
    const tENVELOPESET kept = *set;
    EnvelopeSet_Destroy(set);
    const NKRESULT hr = EnvelopeSet_CopyFrom(set, source, owner, 0, -1);
    // Runs before the result is looked at, so the set keeps its placement and owner even when the
    // copy fails.
    set->nTimeOffset = kept.nTimeOffset;
    set->nSpan = kept.nSpan;
    set->nMappedSpan = kept.nMappedSpan;
    set->rcLane = kept.rcLane;
    set->nLaneTime = kept.nLaneTime;
    set->nLaneSpan = kept.nLaneSpan;
    set->pOwner = kept.pOwner;
    set->pLaneHost = kept.pLaneHost;
    return hr;
}

} // namespace

void ClipMeta_Build(tTVCLIPMETA* meta, const int32_t* kinds, int32_t count, int32_t videoClips, int32_t audioClips)
{
    memset(meta, 0, sizeof(*meta));
    // Only neighbouring repeats are folded: kinds 1, 1, 2, 1 are stored as 1, 2, 1. Kinds past the
    // eighth entry are dropped, while nItems still holds the full count.
    for (int32_t i = 0; i < count && meta->nKindEntries < 8; ++i)
        if (i == 0 || kinds[i] != kinds[i - 1])
            meta->kinds[meta->nKindEntries++] = kinds[i];
    meta->dwProcessId = GetCurrentProcessId();
    meta->nItems = count;
    meta->nVideoClips = videoClips;
    meta->nAudioClips = audioClips;
}

// The caller must already have the clipboard open, since SetClipboardData needs that;
// Clipboard_ReadMeta, by contrast, opens and closes it itself.
NKRESULT Clipboard_WriteMeta(const tTVCLIPMETA* meta)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(*meta));
    void* p = block ? GlobalLock(block) : nullptr;
    if (!p) {
        if (block)
            GlobalFree(block);
        return NK_E_OUTOFMEMORY;
    }
    memcpy(p, meta, sizeof(*meta));
    GlobalUnlock(block);
    // On success the system owns the block and it must not be freed here. On failure it is still
    // ours, hence the GlobalFree.
    if (!SetClipboardData(MetaFormat(), block)) {
        GlobalFree(block);
        return NK_E_FAIL;
    }
    return NK_S_OK;
}

bool Clipboard_ReadMeta(tTVCLIPMETA* meta)
{
    memset(meta, 0, sizeof(*meta));
    if (!IsClipboardFormatAvailable(MetaFormat()) || !OpenClipboard(nullptr))
        return false;
    bool read = false;
    if (HANDLE data = GetClipboardData(MetaFormat())) {
        const void* p = GlobalLock(data);
        // GlobalSize may report more than was asked for, so a larger block is accepted. A shorter
        // one would make the memcpy read past its end.
        if (p && GlobalSize(data) >= sizeof(*meta)) {
            memcpy(meta, p, sizeof(*meta));
            read = true;
        }
        if (p)
            GlobalUnlock(data);
    }
    CloseClipboard();
    return read;
}

bool TrackView_CanPasteAttributes(tTRACKVIEW* view)
{
    if (!view || !view->project || TrackView_GetSelectedEventCount(view) == 0)
        return false;
    tTVCLIPMETA meta;
    // Exactly one clip must have been copied: 1 video and 0 audio passes, 1 and 1 does not.
    if (!Clipboard_ReadMeta(&meta) || meta.nVideoClips + meta.nAudioClips != 1)
        return false;
    const int32_t type = meta.nVideoClips ? TRACKTYPE_VIDEO : TRACKTYPE_AUDIO;
    // One selected event of the other type is enough to refuse, whereas
    // TrackView_PasteEventAttributes skips such events and goes on.
    for (tEVENT* e : SelectedEvents(view))
        if (e->nType != type)
            return false;
    return true;
}

NKRESULT Event_ApplyClipTypeProps(tEVENT* e, const tEVENT* clip)
{
    if (!e || !clip || e->nType != clip->nType || !e->props.pKind || !clip->props.pKind)
        return NK_S_FALSE;
    NKRESULT hr = NK_S_OK;
    if (e->nType == TRACKTYPE_AUDIO) {
        // The XOR leaves the bit set only when the two events differ, so the gain is not computed
        // again for an event already in the wanted state.
        if ((e->dwFlags ^ clip->dwFlags) & EVF_NORMALIZE) {
            const bool on = (clip->dwFlags & EVF_NORMALIZE) != 0;
            // The gain is worked out for the receiving event rather than taken from the clip. A
            // failure here is kept in hr while the remaining audio settings are still applied.
            hr = Event_SetNormalize(e, on ? 1 : 0, on ? Event_ComputeNormalizeGain(e) : 1.0f);
        }
        EventProps_CopySettings(e, clip);
        if (e->dRate != clip->dRate)
            Event_SetPlaybackRate(e, clip->dRate, 1);
        if (e->pTrack) {
            e->pTrack->dwFlags |= TRKF_CONTENTCHANGED;
            Model_OrChanges(Event_GetProject(e), PRJCHG_TRACKCONTENT);
        }
        return NK_FAILED(hr) ? hr : NK_S_OK;
    }
    if (e->nType != TRACKTYPE_VIDEO)
        return NK_S_FALSE;
    EventProps_CopySettings(e, clip);
    if (e->dRate != clip->dRate)
        Event_SetPlaybackRate(e, clip->dRate, 1);
    // From here each video step returns on failure, and the steps before it stay applied.
    if (NK_FAILED(hr = Event_CopyMotion(e, clip)))
        return hr;
    if (NK_FAILED(hr = VideoFx_CopyEventChains(e, clip)))
        return hr;
    if (NK_FAILED(hr = ReplaceEnvelopes(&e->props.pVideo->fadeInEnvelopes, &clip->props.pVideo->fadeInEnvelopes, e)))
        return hr;
    hr = ReplaceEnvelopes(&e->props.pVideo->fadeOutEnvelopes, &clip->props.pVideo->fadeOutEnvelopes, e);
    return NK_FAILED(hr) ? hr : NK_S_OK;
}

NKRESULT Event_ApplyClipAttributes(tEVENT* e, const tEVENT* clip)
{
    if (!e || !clip)
        return NK_E_INVALIDARG;
    // EVF_NORMALIZE is not in this mask; Event_ApplyClipTypeProps handles it, because the gain has
    // to change with it.
    Event_SetFlags(e, clip->dwFlags, kAttributeFlags);
    NKRESULT hr = NK_S_OK;
    const tENVELOPESET* from = Event_Envelopes(clip);
    // When the event has no envelope set and the clip has no envelopes, there is nothing to
    // replace and no set is requested for editing.
    if (Event_Envelopes(e) || EnvelopeSet_GetCount(from) > 0) {
        tENVELOPESET* set = Event_EditEnvelopes(e);
        if (!set)
            return NK_E_OUTOFMEMORY;
        // Stands in for a clip without a set, so the event's own envelopes are cleared. It is
        // declared outside the if because from still points to it in the ReplaceEnvelopes call.
        tENVELOPESET none;
        if (!from) {
            EnvelopeSet_Init(&none, const_cast<tEVENT*>(clip));
            from = &none;
        }
        hr = ReplaceEnvelopes(set, from, e);
    }
    if (NK_FAILED(hr))
        return hr;
    Model_OrChanges(Event_GetProject(e), PRJCHG_EVENT);
    return Event_ApplyClipTypeProps(e, clip);
}

NKRESULT TrackView_PasteEventAttributes(tTRACKVIEW* view)
{
    tPROJECT* project = view ? view->project : nullptr;
    if (!project)
        return NK_S_FALSE;
    // What the clipboard holds is this window's copy only while the window still owns it: a copy
    // of another window or program cannot be read back here.
    const tEVENT* clip = view->hwnd && GetClipboardOwner() != view->hwnd ? nullptr : TrackView_ClipboardFirstEvent(view);
    NKRESULT hr = NK_S_OK;
    const std::vector<tEVENT*> events = SelectedEvents(view);
    if (clip && !events.empty()) {
        hr = EditTx_Begin(project, EDITKIND_PASTEEVENTATTRIBUTES, nullptr);
        if (NK_FAILED(hr))
            return hr;
        bool changed = false;
        {
            // The inner scope releases the lock before the transaction is marked dirty and ended.
            CProjectLock hold(project, 1);
            for (tEVENT* e : events) {
                if (e->nType != clip->nType)
                    continue;   // the properties of one type do not fit the other
                // Saved before anything is applied, so that undo gets the event's earlier state.
                EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
                const NKRESULT one = Event_ApplyClipAttributes(e, clip);
                // Set before the result is tested, because a failed apply may already have altered
                // flags or envelopes. The transaction then still counts as a change.
                changed = true;
                if (NK_FAILED(one)) {
                    hr = one;
                    break;
                }
            }
        }
        if (changed)
            EditTx_MarkDirty(project);
        (void)EditTx_End(project, changed ? 0 : 1);
    }
    // Reached even when there was no clip or no selection; only a missing project or a failed
    // EditTx_Begin returns earlier.
    Model_OrChanges(project, PRJCHG_EVENT);
    TrackView_MarkChanged(view);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    return hr;
}
