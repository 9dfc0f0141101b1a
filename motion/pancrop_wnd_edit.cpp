// The Event Pan/Crop window's target and its edits: one undo step each.
#include "motion/pancrop_wnd_internal.h"

#include <algorithm>

#include "model/app_state.h"
#include "model/event_groups.h"
#include "model/model_util.h"
#include "persist/undo_buffer.h"

namespace {

// ---- the target ----
} // namespace

// The window's event, found again by its id: undo and structural edits make events anew.
tEVENT* PanCropWnd_Target(tPANCROPWND* w)
{
    // A window whose project is no longer the current one has no target, so the functions built on
    // this one do nothing.
    if (!w || !w->bound || !w->project || w->project != g_CurrentProject)
        return nullptr;
    tEVENT* e = EventGroup_FindEventById(w->project, nullptr, w->eventId);
    return e && e->nType == TRACKTYPE_VIDEO ? e : nullptr;
}

tPANCROP* PanCropWnd_Record(tPANCROPWND* w, tEVENT** event)
{
    // The event is handed back even when it is null, so callers may test either result.
    tEVENT* e = PanCropWnd_Target(w);
    if (event)
        *event = e;
    return e ? Event_GetPanCrop(e, 1) : nullptr;
}

double PanCropWnd_AspectOf(const tPANCROP* r)
{
    return r->dPixelAspect < 0.001 ? 1.0 : r->dPixelAspect;
}

int64_t PanCropWnd_CursorOf(const tPANCROP* r, const tEVENT* e)
{
    // Limits the cursor without changing the stored one: a length of 600 allows 0 to 540, and a
    // length under 60 allows only 0.
    return std::clamp<int64_t>(r->nCursor, 0, std::max<int64_t>(0, e->nLength - 60));
}

// The position key at the cursor in display units (x times the pixel aspect).
bool PanCropWnd_KeyAtCursor(tPANCROPWND* w, tPANCROPKEY* key, tPANCROP** record, tEVENT** event)
{
    tEVENT* e = nullptr;
    tPANCROP* r = PanCropWnd_Record(w, &e);
    if (!r)
        return false;
    // When evaluation fails, a key initialised from the source size stands in, so the hit test and
    // the drag still have a box.
    if (NK_FAILED(PanCrop_EvaluateKeyAt(key, r, PanCropWnd_CursorOf(r, e), nullptr, nullptr)))
        PanCropKey_Init(key, r->nSourceWidth, r->nSourceHeight, PanCropWnd_CursorOf(r, e));
    // PanCropWnd_StoreKey undoes this conversion, so a key read here must go back through it and
    // not straight to PanCrop_SetKey.
    PanCropKey_ToSquarePixels(key, PanCropWnd_AspectOf(r));
    if (record)
        *record = r;
    if (event)
        *event = e;
    return true;
}

namespace {

// ---- edits: one undo step each ----

uint32_t PartsOfKind(int32_t kind)
{
    // Chooses which parts of the record are saved for undo. An edit must stay within the parts of
    // its kind; kinds not listed save everything.
    switch (kind) {
    case EDITKIND_PANCROPCHANGE: return PANCROP_PART_SETTINGS;
    case EDITKIND_PANCROPKEYFRAME: return PANCROP_PART_POSITION | PANCROP_PART_MASK | PANCROP_PART_STATE;
    case EDITKIND_PANCROPPOSITIONKEY: return PANCROP_PART_POSITION | PANCROP_PART_STATE;
    case EDITKIND_PANCROPMASKKEY: return PANCROP_PART_MASK | PANCROP_PART_STATE;
    case EDITKIND_PANCROPMASKENABLE: case EDITKIND_PANCROPMASKDISABLE: return PANCROP_PART_STATE;
    default: return PANCROP_PART_ALL;
    }
}

} // namespace

NKRESULT PanCropWnd_OpenEditStep(tPANCROPWND* w, int32_t kind, int32_t item)
{
    tEVENT* e = nullptr;
    tPANCROP* r = PanCropWnd_Record(w, &e);
    if (!e || !r)
        return NK_E_UNEXPECTED;
    // An open step is kept and its kind stays as it was; the caller gets NK_S_FALSE, which is not
    // a failure, and can go on editing.
    if (w->edit.open)
        return NK_S_FALSE;
    NKRESULT hr = EditTx_Begin(w->project, kind, nullptr);
    if (NK_FAILED(hr))
        return hr;
    // The save has to come before the first change, as it holds the state that undo brings back.
    hr = EditTx_SaveEventPanCrop(w->project, e, UNDOSAVE_EVENTPANCROP, PartsOfKind(kind), 0);
    // Without a saved state the transaction is ended at once, in the same way as a step that
    // changed nothing.
    if (NK_FAILED(hr)) {
        (void)EditTx_End(w->project, 1);
        return hr;
    }
    w->edit = {true, false, kind, r->nCurrentList, PanCropWnd_CursorOf(r, e), item};
    return NK_S_OK;
}

void PanCropWnd_CloseEditStep(tPANCROPWND* w)
{
    if (!w->edit.open)
        return;
    const bool changed = w->edit.changed;
    // Only a changed step marks the project dirty, so a click without movement leaves it as it
    // was.
    if (changed)
        EditTx_MarkDirty(w->project);
    (void)EditTx_End(w->project, changed ? 0 : 1);
    if (changed) {
        w->edit.open = false;
        w->edit.changed = false;
    } else {
        // The reset puts list and time back to -1, so a later change finds no earlier step to
        // join.
        w->edit = {};
    }
}

// Something of the record changed: the renders and the preview see it.
void PanCropWnd_Touched(tPANCROPWND* w, tEVENT* e)
{
    if (e->pTrack)
        e->pTrack->nChangeCount = Model_BumpCounter(e->pTrack->nChangeCount, 1);
    Model_OrChanges(w->project, PRJCHG_EVENT);
    App_OrChanges(&g_PendingChanges, kPreviewChanged);
    w->edit.changed = true;
}

// Stores a display-unit key at the cursor.
bool PanCropWnd_StoreKey(tPANCROPWND* w, tPANCROPKEY key)
{
    tEVENT* e = nullptr;
    tPANCROP* r = PanCropWnd_Record(w, &e);
    if (!r)
        return false;
    // key is a copy, so the caller's key stays in display units.
    PanCropKey_FromSquarePixels(&key, PanCropWnd_AspectOf(r));
    // Whatever time the key carried is replaced by the limited cursor time.
    key.h.nTime = PanCropWnd_CursorOf(r, e);
    const tPANCROPSETKEY q = {PANCROPLIST_POSITION, key.h.nTime, &key, nullptr};
    // On failure nothing is marked as touched, so a step with no other change still closes as
    // unchanged.
    if (NK_FAILED(PanCrop_SetKey(&q, r)))
        return false;
    PanCropWnd_Touched(w, e);
    return true;
}
