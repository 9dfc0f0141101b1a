/*
 * Keeps the automatable parameters of tracks, mixer buses and the video output, and moves values
 * between controls, envelopes and undo. The base class holds one record per type; the derived sets
 * add indexed records and send static types to the owner's own fields, strip or plug-in. A set
 * that changes a value raises the record's changed flag and project change bits, and
 * ParamSet_UpdateFromEnvelope later copies envelope values in and consumes that flag.
 * RecordParamUndo saves the state as it stands, so it has to run before the value is changed.
 * Gesture state is shared by track and bus sets.
 */
#include "model/param_set.h"
#include "model/param_set_targets.h"

#include "include/prefs.h"
#include "include/project.h"
#include "include/track.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/strip_data.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "nkengine.h"
#include "nklist.h"
#include "persist/undo_buffer.h"

#include <cmath>
#include <medparam.h>
#include <atomic>

const tAUTOMATIONPREFS g_DefaultAutomationPrefs = {500, 500, 500, 1000, 1, 1};
// Copies the constant above, which therefore has to stay defined first.
tAUTOMATIONPREFS g_AutomationPrefs = g_DefaultAutomationPrefs;

float ParamSet_DefaultSendLevel()
{
    // The finite test is needed for positive infinity, which would pass the range test alone. A
    // preference of 0.0 is kept as a silent send, while -0.5 or NaN gives 1.0.
    const float level = g_Prefs.defaultSendLevel;
    return std::isfinite(level) && level >= 0.0f ? level : 1.0f;
}

namespace {

// Held by value, so a caller's table need not outlive ParamSet_SetHooks. Any pointer in it may be
// null, and the transport helpers below test before they call.
tPARAMSETHOOKS g_hooks;
bool g_gestureOpen;      // application-wide: one mouse drag or ganged write
bool g_gesturePending;   // a parameter change waits for the gesture's end
// Has meaning only while g_gesturePending is set; GestureEnd clears the two together.
tPROJECT* g_gestureProject;
bool g_quietDefaults;    // creation defaults notify nobody

// A parameter's undo step: a gesture's first change opens it, the later ones join it.
bool GestureJoins(tPROJECT* p)
{
    // All three conditions matter: in an open gesture where nothing is recorded yet the answer is
    // false, which makes the first change begin the undo step. Later changes in the same project
    // find the step pending and only add their images to it.
    return g_gestureOpen && g_gesturePending && g_gestureProject == p;
}

// After the before-images: inside a gesture the step waits for its end, else it closes now.
void GestureCloseOrHold(tPROJECT* p)
{
    if (g_gestureOpen) {
        g_gesturePending = true;
        g_gestureProject = p;
        return;
    }
    // Outside a gesture the step is closed at once, so it holds the images of a single change.
    EditTx_MarkDirty(p);
    (void)EditTx_End(p, 0);
}

void GestureEnd(int cancel)
{
    // A gesture in which no parameter was recorded has no transaction to end, so nothing is closed
    // here. The three variables are reset in either case, so that the next gesture begins its own
    // step.
    if (g_gesturePending && g_gestureProject) {
        EditTx_MarkDirty(g_gestureProject);
        (void)EditTx_End(g_gestureProject, cancel);
    }
    g_gesturePending = false;
    g_gestureProject = nullptr;
    g_gestureOpen = false;
}

bool IsStaticPartner(int32_t type)
{
    // GetParamRecord uses this list to hold the mode of static types at 0. PARAM_MUTE_STATIC is
    // not in it; code that wants the static mute as well tests for it separately, as
    // CBusParamSet::RecordParamUndo does.
    switch (type) {
    case PARAM_VOLUME_STATIC: case PARAM_PAN_STATIC: case PARAM_SURROUNDY_STATIC: case PARAM_CENTER_STATIC:
    case PARAM_FXSEND_STATIC: case PARAM_BUSSEND_STATIC: case PARAM_COMPOSITE_STATIC:
        return true;
    default:
        return false;
    }
}

// Types whose value the base keeps in the record.
bool IsRecordValueType(int32_t type)
{
    // Types missing here, such as 2, 14 or 16, read as 0 through CParamSet::GetValue and are
    // refused by SetRecordValue. A derived set has to serve them itself.
    switch (type) {
    case 1: case 3: case 5: case 7: case 9: case 10: case 12: case 15: case 17: case 19: case 21: case 22:
        return true;
    default:
        return type >= PARAM_FXLANE && type <= PARAM_MOTIONLANE;
    }
}

bool Is51(tPROJECT* project)
{
    // A null project counts as not 5.1, so callers can pass GetProject() straight in.
    return project && project->audio.nMasterMode == 2;
}

int32_t Notify(uint32_t subCode, void* owner)
{
    return ModelHook_ExtCtlNotify(4, 0x10000, subCode, owner, nullptr);
}

// The default of a type, false for the types that are not reset.
bool DefaultOf(int32_t type, float* value)
{
    const tPREFS& prefs = g_Prefs;
    switch (type) {
    case 1: case 9: case 17: case 18: case 22: *value = 1.0f; return true;
    case 2: *value = prefs.defaultTrackVolume; return true;
    case 3: case 4: *value = prefs.defaultTrackPanX; return true;
    case 5: case 6: *value = prefs.defaultTrackPanY; return true;
    case 7: case 8: *value = prefs.defaultTrackPan3; return true;
    case 10: case 12: *value = ParamSet_DefaultSendLevel(); return true;
    case 11: case 13: case 15: case 16: case 19: case 21: *value = 0.0f; return true;
    // Reached by types 14, 20 and the lane types. *value is left unwritten, so it may be read only
    // after a true result.
    default: return false;
    }
}

// The media-parameter interface and parameter index a plug-in parameter's envelope names: the
// chain entry at the envelope's effect position.
tFXCHAINENTRY* PlugInParam(tTRACK* t, int32_t index, DWORD* param)
{
    // The envelope is the link between a parameter slot and the effect chain: slot 3 looks up kind
    // ENVKIND_PLUGIN_FIRST + 3, whose nEffectId gives the chain position and dwParamIndex the
    // plug-in's own parameter. Without that envelope the slot names nothing. *param is written
    // only when an entry is returned.
    tENVELOPE* e = EnvelopeSet_Find(&t->envelopes, ENVKIND_PLUGIN_FIRST + index);
    tFXCHAINENTRY* entry = e ? TrackFx_GetAt(t, e->nEffectId) : nullptr;
    if (!entry || !entry->pMediaParams)
        return nullptr;
    *param = e->dwParamIndex;
    return entry;
}

} // namespace

void ParamSet_SetHooks(const tPARAMSETHOOKS* hooks)
{
    // Passing null goes back to an empty table, after which the transport reads as stopped at
    // position 0.
    g_hooks = hooks ? *hooks : tPARAMSETHOOKS{};
}

const tPARAMSETHOOKS& ParamSet_GetHooks()
{
    return g_hooks;
}

int64_t ParamSet_TransportPosition()
{
    return g_hooks.pfnGetPosition ? g_hooks.pfnGetPosition() : 0;
}

bool ParamSet_TransportPlaying()
{
    return g_hooks.pfnIsPlaying && g_hooks.pfnIsPlaying();
}

int32_t ParamType_Pair(int automated, int32_t type)
{
    // The static partner of a paired type is the next number, so 10 becomes 11 when automation is
    // not wanted. Types without a pair, such as 9 or 14, and types that are already static come
    // back unchanged.
    if (automated)
        return type;
    switch (type) {
    case 1: case 3: case 5: case 7: case 10: case 12: case 15: case 17:
        return type + 1;
    default:
        return type;
    }
}

// ---- base ----

CParamSet::CParamSet()
{
    // Zero can be a real transport position, so a pass start is set to -1 instead.
    // SetAutomationState puts the same value back.
    for (auto& r : m_aRecords)
        r.passStart = -1;
}

tPARAMRECORD* CParamSet::GetParamRecord(int32_t type, int32_t index)
{
    // The base has one record for each type, hence index 0 only. Sets with several records of a
    // type override this and pass just the single ones down.
    if (type < 0 || type >= PARAM_TYPECOUNT || index != 0)
        return nullptr;
    tPARAMRECORD* r = &m_aRecords[type];
    // The mode is cleared on every fetch, so a static type fetched here does not show as reading
    // or writing an envelope, even after SetAutomationState has walked over it.
    if (IsStaticPartner(type))
        r->mode = 0;
    return r;
}

float CParamSet::GetValue(int32_t type, int32_t index)
{
    if (index < 0 || index >= GetParamCount(type) || !IsRecordValueType(type))
        return 0.0f;
    tPARAMRECORD* r = GetParamRecord(type, index);
    return r ? r->value : 0.0f;
}

int32_t CParamSet::SetRecordValue(int32_t type, int32_t index, float value)
{
    // Lane types pass IsRecordValueType and can be read from their records, but they are refused
    // here, so the base never stores a value for them.
    if (index < 0 || index >= GetParamCount(type) || !IsRecordValueType(type) || type >= PARAM_FXLANE)
        return 0;
    tPARAMRECORD* r = GetParamRecord(type, index);
    // An equal value reports no change, which lets the derived SetValue methods leave out their
    // notices.
    if (!r || r->value == value)
        return 0;
    r->value = value;
    // The value is stored first and the flag second with release order. This pairs with the
    // acquire exchange in ParamSet_UpdateFromEnvelope: a thread that sees the flag set also sees
    // the new value.
    std::atomic_ref<LONG>(r->changed).store(1, std::memory_order_release);
    return 1;
}

int32_t CParamSet::SetValue(int32_t type, int32_t index, int32_t, float value)
{
    return SetRecordValue(type, index, value);
}

void CParamSet::SetWriteMode(int32_t mode, int)
{
    m_nWriteMode = mode;
    // Entering the current state again resets the mode, touch and pass of each parameter, so
    // nothing begun under the old write mode carries on.
    SetAutomationState(m_nAutomationState);
}

void CParamSet::SetAdjustMode(int32_t mode, int)
{
    if (mode == m_nAdjustMode)
        return;
    m_nAdjustMode = mode;
    Notify(0x20000, GetOwner());
    Model_OrChanges(GetProject(), PARAMCHG_STATE);
}

void CParamSet::SetAutomationState(int32_t state, int)
{
    // Compared before the member is overwritten. Only the owner's notice depends on it; the reset
    // of the records and PARAMCHG_STATE happen even for an unchanged state, which SetWriteMode and
    // Project_ResetAutomationStates rely on.
    bool changed = state != m_nAutomationState;
    m_nAutomationState = state;
    // Any state other than read or write switches the parameters off.
    int32_t mode = state == AUTOSTATE_READ ? PARAMMODE_READ : state == AUTOSTATE_WRITE ? PARAMMODE_WRITE : PARAMMODE_OFF;
    int64_t now = ParamSet_TransportPosition();
    int32_t type = 0, index = 0;
    // Starting from type 0 and index 0 makes ParamSet_NextParam deliver the first existing
    // parameter.
    while (ParamSet_NextParam(this, &type, &index)) {
        ParamSet_SetParamMode(this, type, index, mode, now);
        ParamSet_SetTouchState(this, type, index, TOUCH_NONE, now);
        if (tPARAMRECORD* r = GetParamRecord(type, index)) {
            r->passStart = -1;
            r->passEnd = 0;
        }
    }
    if (changed)
        Notify(0x20000, GetOwner());
    Model_OrChanges(GetProject(), PARAMCHG_STATE);
}

int32_t CParamSet::SetTouchNow(int32_t type, int32_t index, int32_t owner, int touch, int allSelected)
{
    return SetTouch(type, index, owner, touch, allSelected, ParamSet_TransportPosition());
}

// ---- non-virtual operations ----

int32_t ParamSet_GetWriteMode(const CParamSet* set) { return set ? set->m_nWriteMode : 0; }
int32_t ParamSet_GetAdjustMode(const CParamSet* set) { return set ? set->m_nAdjustMode : 0; }
int32_t ParamSet_GetAutomationState(const CParamSet* set) { return set ? set->m_nAutomationState : 0; }

// Turns a type and index into an envelope kind; type 12 with index 2 gives ENVKIND_BUSSEND_A + 2.
// Static and lane types have no envelope and return 0, as does an index the set does not have.
// *kind is -1 after a failure, and kind may be null when only the answer matters.
int32_t ParamSet_ParamToEnvelopeKind(CParamSet* set, int32_t type, int32_t index, int32_t* kind)
{
    if (kind)
        *kind = -1;
    if (!set || index < 0 || index >= set->GetParamCount(type))
        return 0;
    int32_t k;
    switch (type) {
    case 1: k = ENVKIND_VOLUME; break;
    case 3: k = ENVKIND_PAN; break;
    case 5: k = ENVKIND_SURROUNDPAN; break;
    case 7: k = ENVKIND_CENTER; break;
    case 9: k = ENVKIND_SMOOTHNESS; break;
    // The limits on the three indexed types keep the sum inside its own range of kinds, whatever
    // count the set reports.
    case 10: if (index >= 32) return 0; k = ENVKIND_FXSEND_FIRST + index; break;
    case 12: if (index >= 26) return 0; k = ENVKIND_BUSSEND_A + index; break;
    case 14: if (index >= 100) return 0; k = ENVKIND_PLUGIN_FIRST + index; break;
    case 15: k = ENVKIND_MUTE; break;
    case 17: k = ENVKIND_COMPOSITELEVEL; break;
    case 19: k = ENVKIND_FADETOCOLOR; break;
    case 20: k = ENVKIND_TRANSITION; break;
    case 21: k = ENVKIND_MOTIONBLUR; break;
    case 22: k = ENVKIND_SUPERSAMPLING; break;
    default: return 0;
    }
    if (type != 10 && type != 12 && type != 14 && index != 0)
        return 0;
    if (kind)
        *kind = k;
    return 1;
}

// The inverse of ParamSet_ParamToEnvelopeKind: ENVKIND_BUSSEND_A + 2 gives type 12 and index 2. It
// knows nothing of any set, so a caller still has to check that the set has the parameter. The
// outputs, each of which may be null, are written only on success.
int32_t ParamSet_EnvelopeKindToParam(int32_t kind, int32_t* type, int32_t* index)
{
    int32_t t = -1, i = 0;
    switch (kind) {
    case ENVKIND_VOLUME: t = 1; break;
    case ENVKIND_PAN: t = 3; break;
    case ENVKIND_SURROUNDPAN: t = 5; break;
    case ENVKIND_CENTER: t = 7; break;
    case ENVKIND_SMOOTHNESS: t = 9; break;
    case ENVKIND_MUTE: t = 15; break;
    case ENVKIND_COMPOSITELEVEL: t = 17; break;
    case ENVKIND_FADETOCOLOR: t = 19; break;
    case ENVKIND_TRANSITION: t = 20; break;
    case ENVKIND_MOTIONBLUR: t = 21; break;
    case ENVKIND_SUPERSAMPLING: t = 22; break;
    default:
        if (kind >= ENVKIND_BUSSEND_A && kind <= ENVKIND_BUSSEND_Z) {
            t = 12;
            i = kind - ENVKIND_BUSSEND_A;
        } else if (kind >= ENVKIND_FXSEND_FIRST && kind <= ENVKIND_FXSEND_LAST) {
            t = 10;
            i = kind - ENVKIND_FXSEND_FIRST;
        } else if (EnvelopeKind_IsPlugIn(kind)) {
            t = 14;
            i = kind - ENVKIND_PLUGIN_FIRST;
        }
    }
    if (t < 0)
        return 0;
    if (type)
        *type = t;
    if (index)
        *index = i;
    return 1;
}

tENVELOPE* ParamSet_FindEnvelope(CParamSet* set, int32_t type, int32_t index)
{
    int32_t kind;
    // A null set is caught by this call, so it needs no test of its own. Nothing is created here;
    // GetEnvelope is the call that may make an envelope.
    if (!ParamSet_ParamToEnvelopeKind(set, type, index, &kind))
        return nullptr;
    return EnvelopeSet_Find(set->GetEnvelopeSet(), kind);
}

bool ParamSet_IsAutomated(CParamSet* set, int32_t type, int32_t index)
{
    tPARAMRECORD* r = set ? set->GetParamRecord(type, index) : nullptr;
    // The mode alone is not enough: after SetAutomationState a parameter can be in read mode with
    // no envelope behind it, and then it does not count as automated.
    return r && (r->mode == PARAMMODE_READ || r->mode == PARAMMODE_WRITE) && ParamSet_FindEnvelope(set, type, index);
}

bool ParamSet_IsTouched(CParamSet* set, int32_t type, int32_t index)
{
    tPARAMRECORD* r = set ? set->GetParamRecord(type, index) : nullptr;
    return r && r->touchOwner != TOUCH_NONE;
}

float ParamSet_GetEnvelopeValueAt(CParamSet* set, int32_t type, int32_t index, int64_t time)
{
    if (!set)
        return 0.0f;
    tENVELOPE* e = ParamSet_FindEnvelope(set, type, index);
    // Without an envelope the control's own value stands in, so a parameter in read mode still
    // gives a usable result.
    if (!e)
        return set->GetValue(type, index);
    double v;
    {
        // The braces end the read scope right after the lookup, so it is held no longer than the
        // value takes to fetch.
        CEnvelopeReadScope reader(e);
        v = reader.ValueAt(time);
    }
    // Inverted kinds store the value mirrored within their range. With fMin 0 and fMax 2, a stored
    // 0.5 is returned as 1.5. Applying the formula twice gives the first value back, and
    // FindOrMakeEnvelope uses it in the other direction.
    if (EnvelopeKind_IsInverted(e->nKind))
        v = e->fMin + e->fMax - v;
    return static_cast<float>(v);
}

float ParamSet_GetValueAt(CParamSet* set, int32_t type, int32_t index, int64_t time)
{
    if (!set)
        return 0.0f;
    tPARAMRECORD* r = set->GetParamRecord(type, index);
    // PARAMMODE_WRITING is left out on purpose of the envelope branch: in that mode the result is
    // the control's current value.
    if (r && (r->mode == PARAMMODE_READ || r->mode == PARAMMODE_WRITE))
        return ParamSet_GetEnvelopeValueAt(set, type, index, time);
    return set->GetValue(type, index);
}

float ParamSet_GetValueAtCursor(CParamSet* set, int32_t type, int32_t index)
{
    return ParamSet_GetValueAt(set, type, index, ParamSet_TransportPosition());
}

int32_t ParamSet_UpdateFromEnvelope(CParamSet* set, int32_t type, int32_t index, int64_t time)
{
    tPARAMRECORD* r = set ? set->GetParamRecord(type, index) : nullptr;
    if (!r)
        return 0;
    // Going through SetValue gives an envelope-driven change the same notices and flags as one
    // made by hand.
    if (r->mode == PARAMMODE_READ || r->mode == PARAMMODE_WRITE)
        set->SetValue(type, index, 0, ParamSet_GetEnvelopeValueAt(set, type, index, time));
    // Reading and clearing in one atomic step means a change is reported once and none is lost
    // between the two. Changes made elsewhere since the last call count too, so a second poller of
    // the same record would take reports away from the first.
    return std::atomic_ref<LONG>(r->changed).exchange(0, std::memory_order_acquire) ? 1 : 0;
}

// Steps through the parameters a set has, in order of type and then index. On a video track the
// pair 0, 0 leads to 15, 0, since types 1 to 14 have a count of zero, and 20, 0 is followed by 23,
// 0. The pair is both input and position, so callers must hand it back unchanged. At the end type
// is PARAM_TYPECOUNT, and further calls keep returning 0.
int32_t ParamSet_NextParam(CParamSet* set, int32_t* type, int32_t* index)
{
    if (!set || !type || !index)
        return 0;
    int32_t t = *type, i = *index + 1;
    if (t < 1) {
        t = 1;
        i = 0;
    }
    while (t < PARAM_TYPECOUNT && i >= set->GetParamCount(t)) {
        ++t;
        i = 0;
    }
    if (t >= PARAM_TYPECOUNT) {
        *type = PARAM_TYPECOUNT;
        *index = 0;
        return 0;
    }
    *type = t;
    *index = i;
    return 1;
}

void ParamSet_SetDefault(CParamSet* set, int32_t type, int32_t index)
{
    if (!set)
        return;
    float value;
    if (type >= 1 && type <= 22 && DefaultOf(type, &value)) {
        // In quiet mode the record is written directly, which skips the locks, notices and change
        // bits of SetValue. Types that live outside the record are passed over.
        if (g_quietDefaults) {
            // Creation: the owner's own fields already hold their defaults.
            if (IsRecordValueType(type))
                if (tPARAMRECORD* r = set->GetParamRecord(type, index))
                    r->value = value;
        } else {
            set->SetValue(type, index, 0, value);
        }
    }
    // One less than the current counter, so the record's generation differs from that of the
    // present track selection. This is done even for types that have no default.
    if (tPARAMRECORD* r = set->GetParamRecord(type, index))
        r->gangGeneration = Track_GetTrackSelectionCounter() - 1;
}

void ParamSet_SetAllDefaults(CParamSet* set)
{
    int32_t type = 0, index = 0;
    while (ParamSet_NextParam(set, &type, &index))
        ParamSet_SetDefault(set, type, index);
}

void ParamSet_SetAllDefaults(CParamSet* set, int32_t ownerType)
{
    if (!set)
        return;
    set->m_nDefaultsType = ownerType;
    // The flag is global to the file and must be cleared after the walk, or later resets by the
    // user would change records without telling anyone.
    g_quietDefaults = true;
    ParamSet_SetAllDefaults(set);
    g_quietDefaults = false;
}

int32_t ParamSet_GetParamMode(CParamSet* set, int32_t type, int32_t index)
{
    tPARAMRECORD* r = set ? set->GetParamRecord(type, index) : nullptr;
    return r ? r->mode : 0;
}

int64_t ParamSet_GetParamTime(CParamSet* set, int32_t type, int32_t index)
{
    tPARAMRECORD* r = set ? set->GetParamRecord(type, index) : nullptr;
    return r ? r->lastValueTime : 0;
}

int32_t ParamSet_WriteAutomationNow(CParamSet* set, int32_t type, int32_t index, int32_t flags, float value, int gang)
{
    return set ? set->WriteAutomation(type, index, flags, ParamSet_TransportPosition(), value, gang) : 0;
}

bool ParamSet_IsSwitchLike(CParamSet* set, int32_t type, int32_t index)
{
    if (type == PARAM_MUTE || type == PARAM_MUTE_STATIC)
        return true;
    // A plug-in parameter is a switch only if its envelope is stepped; with no envelope it is
    // treated as continuous.
    if (type == PARAM_PLUGIN) {
        tENVELOPE* e = ParamSet_FindEnvelope(set, type, index);
        return e && Envelope_IsStepped(e);
    }
    return false;
}

CProjectParamSet* Project_GetParamSet(tPROJECT* project)
{
    return project ? project->pParamSet : nullptr;
}

void Project_ResetAutomationStates(tPROJECT* project)
{
    if (!project)
        return;
    if (tNKLIST* tracks = project->pTracks) {
        auto** items = static_cast<tTRACK**>(tracks->pItems);
        // Each set is given the state it already has. The value does not change, but modes,
        // touches and passes start afresh.
        for (int32_t i = 0; i < tracks->nCount; ++i)
            if (CParamSet* set = items[i]->pParamSet)
                set->SetAutomationState(set->m_nAutomationState);
    }
    // Every bus row, then the video bus row, whose set is the output's.
    if (tNKLIST* strips = project->audio.pStrips) {
        auto** items = static_cast<tMIXERSTRIP**>(strips->pItems);
        for (int32_t i = 0; i < strips->nCount; ++i) {
            // Null strips, strips without bus row data and rows without a set are all skipped.
            CStripData* row = items[i] ? MixerStrip_FindData(items[i], STRIPDATA_BUSROW) : nullptr;
            if (CParamSet* set = row ? row->GetParamSet() : nullptr)
                set->SetAutomationState(set->m_nAutomationState);
        }
    }
    if (CParamSet* set = project->pParamSet)
        set->SetAutomationState(set->m_nAutomationState);
}

// ---- track sets ----

CTrackParamSet::CTrackParamSet(tTRACK* track) : m_pTrack(track)
{
    // These arrays lie outside the base's records, so the base constructor does not reach them.
    // The inner limit follows the array: 100 for plug-in parameters and effect lanes, 32 for the
    // two send arrays.
    for (tPARAMRECORD* a : {m_aFxSends, m_aFxSendsStatic, m_aPlugIn, m_aFxLanes})
        for (int i = 0; i < (a == m_aPlugIn || a == m_aFxLanes ? 100 : 32); ++i)
            a[i].passStart = -1;
    for (int i = 0; i < 26; ++i)
        m_aBusSends[i].passStart = m_aBusSendsStatic[i].passStart = -1;
    for (auto& r : m_aMotionLanes)
        r.passStart = -1;
}

tPROJECT* CTrackParamSet::GetProject()
{
    return m_pTrack ? m_pTrack->pProject : nullptr;
}

tENVELOPESET* CTrackParamSet::GetEnvelopeSet()
{
    return m_pTrack ? &m_pTrack->envelopes : nullptr;
}

// The other methods check their index against these counts, so they have to agree with the array
// sizes in the constructor. An audio track has types 1 to 16, a video track 15 to 20 and 23 to 26.
// With no track each count is 0, which turns the value and record calls into no-ops.
int32_t CTrackParamSet::GetParamCount(int32_t type)
{
    if (!m_pTrack)
        return 0;
    if (m_pTrack->nType == TRACKTYPE_AUDIO) {
        switch (type) {
        case 10: case 11: return 32;
        case 12: case 13: return 26;
        case 14: return 100;
        default: return type >= 1 && type <= 16 ? 1 : 0;
        }
    }
    if (m_pTrack->nType == TRACKTYPE_VIDEO) {
        switch (type) {
        case 23: return 100;
        case 26: return 3;
        default: return (type >= 15 && type <= 20) || type == 24 || type == 25 ? 1 : 0;
        }
    }
    return 0;
}

tPARAMRECORD* CTrackParamSet::GetParamRecord(int32_t type, int32_t index)
{
    if (index < 0 || index >= GetParamCount(type))
        return nullptr;
    tPARAMRECORD* r;
    switch (type) {
    case 10: r = &m_aFxSends[index]; break;
    case 11: r = &m_aFxSendsStatic[index]; break;
    case 12: r = &m_aBusSends[index]; break;
    case 13: r = &m_aBusSendsStatic[index]; break;
    case 14: r = &m_aPlugIn[index]; break;
    case 23: r = &m_aFxLanes[index]; break;
    case 26: r = &m_aMotionLanes[index]; break;
    default: return CParamSet::GetParamRecord(type, index);
    }
    if (IsStaticPartner(type))
        r->mode = 0;
    return r;
}

float CTrackParamSet::GetValue(int32_t type, int32_t index)
{
    tTRACK* t = m_pTrack;
    if (!t || index < 0 || index >= GetParamCount(type))
        return 0.0f;
    // Handled before the split by track type because audio and video tracks keep the mute in the
    // same flag word.
    if (type == PARAM_MUTE_STATIC)
        return (t->dwFlags & TRKF_MUTE) ? 1.0f : 0.0f;
    if (t->nType == TRACKTYPE_AUDIO) {
        const tAUDIOTRACKBLOCK& a = t->block.audio;
        switch (type) {
        case 2: return a.fVolume;
        case 4: return a.fPan[0];
        case 6: return a.fPan[1];
        case 8: return a.fPan[2];
        case 11: return a.aFxSends[index].fLevel;
        case 13: return a.aBusSends[index].fLevel;
        case 14: {
            DWORD param;
            // The result is received in a separate variable, so a failed call yields 0 and not
            // whatever the plug-in may have left behind.
            MP_DATA v = 0.0f;
            if (tFXCHAINENTRY* e = PlugInParam(t, index, &param)) {
                MP_DATA got = 0.0f;
                if (SUCCEEDED(TrackFx_CallPlugIn(t, e, L"a parameter was read",
                                                 [&] { return e->pMediaParams->GetParam(param, &got); })))
                    v = got;
            }
            return v;
        }
        default: break;
        }
    } else {
        if (type == PARAM_COMPOSITE_STATIC)
            return t->block.video.composite.fLevel;
        // Type 20 has a record for its mode but no single value; SetValue ignores it in the same
        // way.
        if (type >= 20 && type <= 22)
            return 0.0f;
    }
    return CParamSet::GetValue(type, index);
}

float CTrackParamSet::GetStoredValue(int32_t type, int32_t index)
{
    switch (type) {
    case 1: case 3: case 5: case 7: case 9: case 10: case 12: case 15: {
        tPARAMRECORD* r = GetParamRecord(type, index);
        return r ? r->value : 0.0f;
    }
    default:
        return GetValue(type, index);
    }
}

// Picks the place a value lives in, writes it if it differs, and then sends the notices that fit
// the type. The result is 1 after a change and 0 for an equal value or a missing parameter.
// Plug-in and lane types leave early, before the common notices.
int32_t CTrackParamSet::SetValue(int32_t type, int32_t index, int32_t flags, float value)
{
    tTRACK* t = m_pTrack;
    if (!t || index < 0 || index >= GetParamCount(type))
        return 0;
    tPROJECT* project = t->pProject;
    // Stays null for types kept in the record, which then go to the base method further down.
    float* field = nullptr;
    bool audio = t->nType == TRACKTYPE_AUDIO;
    if (audio) {
        tAUDIOTRACKBLOCK& a = t->block.audio;
        switch (type) {
        case 2: field = &a.fVolume; break;
        case 4: field = &a.fPan[0]; break;
        case 6: field = &a.fPan[1]; break;
        case 8: field = &a.fPan[2]; break;
        case 11: field = &a.aFxSends[index].fLevel; break;
        case 13: field = &a.aBusSends[index].fLevel; break;
        case 14: {
            // Set on the plug-in itself; the chain reports its own change.
            DWORD param;
            if (tFXCHAINENTRY* e = PlugInParam(t, index, &param))
                if (SUCCEEDED(TrackFx_CallPlugIn(t, e, L"a parameter was set",
                                                 [&] { return e->pMediaParams->SetParam(param, value); })))
                    Model_OrChanges(project, PARAMCHG_PLUGIN);
            // The track's own record is not touched, so 0 is returned even if the plug-in accepted
            // the value.
            return 0;
        }
        default: break;
        }
    } else if (type == PARAM_COMPOSITE_STATIC) {
        field = &t->block.video.composite.fLevel;
    } else if (type >= 20 && type <= 22) {
        return 0;
    } else if (type >= PARAM_FXLANE) {
        return 1;   // lane values live in the keyframe lanes
    }
    int32_t changed;
    if (type == PARAM_MUTE_STATIC) {
        // Any non-zero value means muted. Holding the wanted state as the bit itself allows a
        // direct comparison with the masked flags.
        uint32_t want = value != 0.0f ? TRKF_MUTE : 0u;
        changed = (t->dwFlags & TRKF_MUTE) != want;
        if (changed) {
            // The lock covers only the write to the flag word and is released before the notices
            // below go out.
            CProjectLock lock(project, 1);
            t->dwFlags = (t->dwFlags & ~TRKF_MUTE) | want;
        }
    } else if (field) {
        changed = *field != value;
        if (changed) {
            CProjectLock lock(project, 1);
            *field = value;
        }
    } else {
        changed = CParamSet::SetValue(type, index, flags, value);
    }
    if (!changed)
        return 0;

    // During playback the automated types send no control notice, while their static partners
    // still do: type 1 gets code 0, type 2 gets 0x8080000. Without this, envelope playback would
    // notify on each change of value.
    bool playing = ParamSet_TransportPlaying();
    uint32_t sub = 0, prj = 0, app = 0;
    switch (type) {
    case 1: sub = playing ? 0 : 0x80000; break;
    case 2: sub = 0x8080000; break;
    case 3: case 5: case 7: case 9:
        if (!playing) {
            sub = 0x100000;
            prj = Is51(project) ? uint32_t(PARAMCHG_PAN51) : 0u;
        }
        break;
    case 4: case 6: case 8:
        sub = 0x8100000;
        if (!playing && Is51(project))
            prj = PARAMCHG_PAN51;
        break;
    case 10: case 12: sub = playing ? 0 : 0x200000; break;
    case 11: case 13: sub = 0x8200000; break;
    case 15:
        sub = playing ? 0 : 0x10000;
        // With automation off, the automated mute also counts as a change of state, not just of
        // value.
        prj = m_nAutomationState == AUTOSTATE_OFF ? uint32_t(PARAMCHG_STATE) : 0u;
        break;
    case 16: sub = 0x8010000; prj = PARAMCHG_SOLOMUTE; break;
    case 17: case 19:
        if (!playing) {
            sub = type == 17 ? 0x80000 : 0x100000;
            app = PARAMAPPCHG_VIDEO;
        }
        break;
    case 18:
        sub = 0x8080000;
        app = playing ? 0u : uint32_t(PARAMAPPCHG_VIDEO);
        break;
    default: break;
    }
    if (sub)
        Notify(sub, t);
    if (app)
        Model_OrGeneralChanges(app);
    Model_OrChanges(project, prj | PARAMCHG_VALUE);
    // Needed for static types, whose value went to the track's own field. For record types the
    // base has already set the flag, and setting it again does no harm.
    if (tPARAMRECORD* r = GetParamRecord(type, index))
        std::atomic_ref<LONG>(r->changed).store(1, std::memory_order_release);
    return 1;
}

void CTrackParamSet::SetWriteMode(int32_t mode, int allSelected)
{
    ForTargets(allSelected, [mode](CTrackParamSet* s) {
        // The base call enters the unchanged automation state again and so sends no notice of its
        // own; a new write mode has to be announced here.
        bool changed = s->m_nWriteMode != mode;
        s->CParamSet::SetWriteMode(mode);
        if (changed)
            Notify(0x20000, s->m_pTrack);
    });
}

void CTrackParamSet::SetAdjustMode(int32_t mode, int allSelected)
{
    ForTargets(allSelected, [mode](CTrackParamSet* s) { s->CParamSet::SetAdjustMode(mode); });
}

void CTrackParamSet::SetAutomationState(int32_t state, int allSelected)
{
    // The qualified base call is essential. A plain s->SetAutomationState would come back to this
    // override and collect the targets again for each track.
    ForTargets(allSelected, [state](CTrackParamSet* s) { s->CParamSet::SetAutomationState(state); });
}

namespace {

// The parameter's envelope in the set; in write state made when missing, starting at the control's
// setting.
tENVELOPE* FindOrMakeEnvelope(CParamSet* params, tENVELOPESET* set, int32_t trackType, int32_t type, int32_t index)
{
    int32_t kind;
    if (!set || !ParamSet_ParamToEnvelopeKind(params, type, index, &kind))
        return nullptr;
    if (tENVELOPE* e = EnvelopeSet_Find(set, kind))
        return e;
    // Creation is limited to write state. Transition and plug-in envelopes are never made here, so
    // for those the caller gets null until one exists.
    if (params->m_nAutomationState != AUTOSTATE_WRITE || kind == ENVKIND_TRANSITION || EnvelopeKind_IsPlugIn(kind))
        return nullptr;
    if (TrackEnvelope_CreateKind(params->GetProject(), set, trackType, kind, params) != NK_S_OK)
        return nullptr;
    tENVELOPE* e = EnvelopeSet_Find(set, kind);
    // The new envelope takes the control's value at time 0 only if no hook provides it. For an
    // inverted kind the value is mirrored first: 0.25 in a range of 0 to 1 is stored as 0.75.
    if (e && !Envelope_GetHooks().pfnGetParamValueAtCursor) {
        float v = params->GetValue(type, index);
        if (EnvelopeKind_IsInverted(kind))
            v = e->fMin + e->fMax - v;
        CProjectLock lock(params->GetProject(), 1);
        Envelope_SetValueAt(e, 0, v);
    }
    Model_OrGeneralChanges(PARAMAPPCHG_ENVELOPE);
    return e;
}

} // namespace

tENVELOPE* CTrackParamSet::GetEnvelope(int32_t type, int32_t index)
{
    return m_pTrack ? FindOrMakeEnvelope(this, &m_pTrack->envelopes, m_pTrack->nType, type, index) : nullptr;
}

int32_t CTrackParamSet::GetUndoOpId(int32_t type, int32_t index)
{
    // An automated type and its static partner share an id. Sends use one id per index: 97 to 128
    // for the 32 of types 10 and 11, and from 129 for types 12 and 13, so the ranges do not meet.
    // A result of 0, as for type 16, makes RecordParamUndo do nothing.
    switch (type) {
    case 1: case 2: return 88;
    // The front-back coordinate is undone with its pair.
    case 3: case 4: case 5: case 6: return Is51(GetProject()) ? 93 : 89;
    case 7: case 8: return 94;
    case 9: return 95;
    case 10: case 11: return 97 + index;
    case 12: case 13: return 129 + index;
    case 14: return 82;
    case 15: return 83;
    case 17: case 18: return 604;
    case 19: return 605;
    default: return 0;
    }
}

void CTrackParamSet::RecordParamUndo(int32_t type, int32_t index)
{
    int32_t kind = GetUndoOpId(type, index);
    if (!kind || !m_pTrack)
        return;
    const int32_t image = m_pTrack->nType == TRACKTYPE_AUDIO ? UNDOSAVE_TRACKBLOCK
                          : m_pTrack->nType == TRACKTYPE_VIDEO ? UNDOSAVE_VIDEOBLOCK : 0;
    if (!image)
        return;
    tPROJECT* p = GetProject();
    tPARAMRECORD* r = GetParamRecord(type, index);
    bool envelopes = r && (r->mode == PARAMMODE_WRITE || r->mode == PARAMMODE_WRITING);
    // Only the first change of a gesture begins a transaction; the following ones add their images
    // to the open one.
    if (!GestureJoins(p))
        (void)EditTx_Begin(p, kind, nullptr);
    (void)EditTx_SaveTrack(p, m_pTrack, image, 0);
    // The envelopes are saved before GetEnvelope, which may create one. In the other order the
    // saved image would already contain the new envelope, and undo could not remove it.
    if (envelopes) {
        (void)EditTx_SaveTrack(p, m_pTrack, UNDOSAVE_TRACKENVELOPES, 0);
        GetEnvelope(type, index);
    }
    GestureCloseOrHold(p);
}

void CTrackParamSet::BeginGesture()
{
    // No transaction is begun yet, so a click that changes nothing leaves no undo step. The flag
    // is shared with the bus sets, and changes made through either kind join the same step while
    // the project is the same.
    g_gestureOpen = true;
}

void CTrackParamSet::EndGesture(int cancel)
{
    GestureEnd(cancel);
}

// ---- the video output's set ----

CProjectParamSet::CProjectParamSet(tPROJECT* project) : m_pProject(project) {}

int32_t CProjectParamSet::GetParamCount(int32_t type)
{
    switch (type) {
    case 15: case 16: case 19: case 21: case 22: return 1;
    default: return 0;
    }
}

tPARAMRECORD* CProjectParamSet::GetParamRecord(int32_t type, int32_t index)
{
    if (index != 0 || GetParamCount(type) != 1)
        return nullptr;
    return CParamSet::GetParamRecord(type, index);
}

float CProjectParamSet::GetValue(int32_t type, int32_t index)
{
    if (index != 0 || GetParamCount(type) != 1)
        return 0.0f;
    // Read from the record directly because the base GetValue answers 0 for type 16, which this
    // set does keep in its record. SetValue goes past SetRecordValue for the same reason.
    tPARAMRECORD* r = GetParamRecord(type, index);
    return r ? r->value : 0.0f;
}

int32_t CProjectParamSet::SetValue(int32_t type, int32_t index, int32_t, float value)
{
    if (index != 0 || GetParamCount(type) != 1)
        return 0;
    tPARAMRECORD* r = GetParamRecord(type, index);
    if (!r || r->value == value)
        return 0;
    r->value = value;
    bool playing = ParamSet_TransportPlaying();
    uint32_t prj = type == 15 && m_nAutomationState == AUTOSTATE_OFF ? uint32_t(PARAMCHG_STATE) : 0u;
    uint32_t sub = 0;
    switch (type) {
    case 15: sub = playing ? 0 : 0x10000; break;
    case 16: sub = 0x8010000; break;
    case 19: sub = playing ? 0 : 0x100000; break;
    case 21: sub = playing ? 0 : 0x200000; break;
    case 22: sub = playing ? 0 : 0x400000; break;
    default: break;
    }
    if (sub)
        Notify(sub, GetOwner());
    // While playing, the general video change is not raised here; the project's value bit and the
    // record's flag still are.
    if (!playing)
        Model_OrGeneralChanges(PARAMAPPCHG_VIDEO);
    Model_OrChanges(m_pProject, prj | PARAMCHG_VALUE);
    std::atomic_ref<LONG>(r->changed).store(1, std::memory_order_release);
    return 1;
}

void* CProjectParamSet::GetOwner()
{
    // The external-control manager's video-output subject is not on this floor.
    return nullptr;
}

tENVELOPESET* CProjectParamSet::GetEnvelopeSet()
{
    if (!m_pProject)
        return nullptr;
    tENVELOPESET* set = &m_pProject->outputLanes.envelopes;
    // The set is prepared on first request, and its kind field tells whether that has happened.
    // Code that needs the output's envelopes should therefore come through here.
    if (set->dwKind != OBJKIND_ENVELOPESET)
        EnvelopeSet_Init(set, &m_pProject->videoOutput);
    return set;
}

tENVELOPE* CProjectParamSet::GetEnvelope(int32_t type, int32_t index)
{
    return FindOrMakeEnvelope(this, GetEnvelopeSet(), TRACKTYPE_VIDEO, type, index);
}

void CProjectParamSet::RecordParamUndo(int32_t type, int32_t index)
{
    int32_t kind = 0;
    switch (type) {
    case 15: kind = 83; break;
    case 17: case 18: kind = 604; break;
    case 19: kind = 605; break;
    case 21: kind = 609; break;
    case 22: kind = 610; break;
    default: return;
    }
    tPARAMRECORD* r = GetParamRecord(type, index);
    bool envelopes = r && (r->mode == PARAMMODE_WRITE || r->mode == PARAMMODE_WRITING);
    // The video output takes no part in gestures: each change is its own step.
    (void)EditTx_Begin(m_pProject, kind, nullptr);
    EditTx_SaveProjectPart(m_pProject, nullptr, UNDOSAVE_VIDEOSETTINGS, 0);
    // As for tracks, the envelopes are saved before GetEnvelope can add one.
    if (envelopes) {
        EditTx_SaveProjectPart(m_pProject, nullptr, UNDOSAVE_OUTPUTENVELOPES, 0);
        GetEnvelope(type, index);
    }
    EditTx_MarkDirty(m_pProject);
    (void)EditTx_End(m_pProject, 0);
}

// ---- bus sets ----

namespace {

// The masks do not follow from shifting by the index: index 2 is 0x10 and index 4 is 0x4. Code
// that needs a channel's bit has to use the table.
constexpr uint32_t kBusChannelMasks[6] = {0x1, 0x2, 0x10, 0x20, 0x4, 0x8};
// Changes the set makes on its strip come from the row (source kind 3), which follows them itself.
constexpr int32_t kRowSource = STRIPDATA_BUSROW;

bool IsSurroundMaster(const tMIXERSTRIP* strip, tPROJECT* project)
{
    return strip && strip->nKind == STRIPKIND_MASTER && Is51(project);
}

tSTRIPPAN StripPan(tMIXERSTRIP* strip)
{
    // These values stand when no hook supplies the pan. A caller that changes one axis passes all
    // the others on, so each member needs a defined value.
    tSTRIPPAN pan = {0.0, 0.0, 1.0, 0.0, 1.0, 1.0};
    if (MixerStrip_GetHooks().pfnGetPan)
        MixerStrip_GetHooks().pfnGetPan(strip, &pan);
    return pan;
}

// A call into the media-parameter interface of the effect a bus plug-in parameter's envelope
// names (BusFx_CallPlugIn): its result; a failure when there is no such effect.
template <class F>
NKRESULT CallBusPlugInParam(CBusParamSet* set, int32_t index, const wchar_t* operation, F&& fn)
{
    // The envelope supplies both the effect and the parameter within it, as PlugInParam does for
    // tracks. A strip, an envelope set and the hook are all required; if any is missing, fn is not
    // run.
    tENVELOPE* e = set->m_pEnvelopes ? EnvelopeSet_Find(set->m_pEnvelopes, ENVKIND_PLUGIN_FIRST + index) : nullptr;
    const tMIXERHOOKS& hooks = MixerStrip_GetHooks();
    IUnknown* plugIn = nullptr;
    if (!e || !set->m_pStrip || !hooks.pfnFxGetAt || NK_FAILED(hooks.pfnFxGetAt(set->m_pStrip, e->nEffectId, &plugIn)) ||
        !plugIn)
        return NK_E_FAIL;
    static const GUID kIID_IMediaParams = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};
    const DWORD param = e->dwParamIndex;
    // The interface is requested, used and released inside the callback, so all work on the
    // plug-in happens under BusFx_CallPlugIn. The reference to plugIn itself is released only
    // after that call has returned.
    const NKRESULT hr = BusFx_CallPlugIn(set->m_pStrip, plugIn, operation, [&]() -> HRESULT {
        IMediaParams* params = nullptr;
        if (FAILED(plugIn->QueryInterface(kIID_IMediaParams, reinterpret_cast<void**>(&params))) || !params)
            return NK_E_FAIL;
        const HRESULT r = fn(params, param);
        params->Release();
        return r;
    });
    plugIn->Release();
    return hr;
}

} // namespace

uint32_t BusParams_ChannelMask(int32_t index)
{
    // An index outside 0 to 5 gives an empty mask and does not read past the table.
    return index >= 0 && index < 6 ? kBusChannelMasks[index] : 0;
}

CBusParamSet::CBusParamSet()
{
    for (tPARAMRECORD& r : m_aLevels)
        r.passStart = -1;
    for (tPARAMRECORD& r : m_aPlugIn)
        r.passStart = -1;
}

void CBusParamSet::Bind(tMIXERSTRIP* strip, tPROJECT* project, tENVELOPESET* envelopes)
{
    m_pStrip = strip;
    m_pProject = project;
    m_pEnvelopes = envelopes;
}

tPROJECT* CBusParamSet::GetProject()
{
    // A set not bound to a project works on the current one, which can change between calls.
    return m_pProject ? m_pProject : g_CurrentProject;
}

// The static level, type 2, has one record for each of six channels, while the automated level,
// type 1, has a single one. Sends, types 10 to 13, do not exist on a bus.
int32_t CBusParamSet::GetParamCount(int32_t type)
{
    switch (type) {
    case 1: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 15: case 16: return 1;
    case 2: return 6;
    case 14: return 100;
    default: return 0;
    }
}

tPARAMRECORD* CBusParamSet::GetParamRecord(int32_t type, int32_t index)
{
    if (index < 0 || index >= GetParamCount(type))
        return nullptr;
    tPARAMRECORD* r;
    switch (type) {
    case 2: r = &m_aLevels[index]; break;
    case 14: r = &m_aPlugIn[index]; break;
    default: return CParamSet::GetParamRecord(type, 0);
    }
    if (IsStaticPartner(type))
        r->mode = 0;
    return r;
}

void CBusParamSet::SetAutomationState(int32_t state, int)
{
    CParamSet::SetAutomationState(state);
    // An unbound set still has its records reset above, but there is no strip to tell about it.
    if (!m_pStrip)
        return;
    if (IsSurroundMaster(m_pStrip, GetProject()) && MixerStrip_GetHooks().pfnExtCtlControlChange)
        MixerStrip_GetHooks().pfnExtCtlControlChange(m_pStrip, 3, 0x10000, 0x20000);
    MixerStrip_NotifyData(m_pStrip, 1, 14);
}

float CBusParamSet::GetValue(int32_t type, int32_t index)
{
    if (index < 0 || index >= GetParamCount(type))
        return 0.0f;
    tMIXERSTRIP* s = m_pStrip;
    switch (type) {
    case 2: {
        double level = 0.0;
        if (s && MixerStrip_GetHooks().pfnGetChannelLevel)
            MixerStrip_GetHooks().pfnGetChannelLevel(s, kBusChannelMasks[index], &level);
        return static_cast<float>(level);
    }
    case 4: return s ? static_cast<float>(StripPan(s).x) : 0.0f;
    case 6: return s ? static_cast<float>(StripPan(s).y) : 0.0f;
    case 8: return s ? static_cast<float>(StripPan(s).center) : 0.0f;
    // The engine is asked directly. Only S_OK means muted, so S_FALSE, a failure or a missing
    // engine reads as 0.
    case 16: return s && s->pEngine && s->pEngine->IsMuted() == S_OK ? 1.0f : 0.0f;
    case 14: {
        float value = 0.0f;
        if (NK_FAILED(CallBusPlugInParam(this, index, L"a parameter was read",
                                         [&](IMediaParams* params, DWORD param) { return params->GetParam(param, &value); })))
            value = 0.0f;
        return value;
    }
    default: return CParamSet::GetValue(type, index);
    }
}

float CBusParamSet::GetStoredValue(int32_t type, int32_t index)
{
    switch (type) {
    case 1: case 3: case 5: case 7: case 9: case 15: {
        tPARAMRECORD* r = GetParamRecord(type, index);
        return r ? r->value : 0.0f;
    }
    default: return GetValue(type, index);
    }
}

// Static types go to the strip through the MixerStrip functions and return 1 without comparing old
// and new. The automated types are kept in the base record, and their notices are sent only if the
// value differs.
int32_t CBusParamSet::SetValue(int32_t type, int32_t index, int32_t flags, float value)
{
    if (index < 0 || index >= GetParamCount(type))
        return 0;
    tPROJECT* project = GetProject();
    tMIXERSTRIP* s = m_pStrip;
    switch (type) {
    case 2:
        if (s)
            MixerStrip_SetLevel(project, s, value, kBusChannelMasks[index], kRowSource, 0);
        return 1;
    case 4: case 6: {
        if (!s)
            return 0;
        // The pan is written as a whole, so the present one is read first and a single axis
        // replaced. Setting type 4 to 0.3 changes x and hands y, center and the rest back as they
        // were.
        tSTRIPPAN pan = StripPan(s);
        (type == 4 ? pan.x : pan.y) = value;
        MixerStrip_SetPan(project, s, pan.x, pan.y, pan.fourth, pan.center, pan.speakerMask, kRowSource, 0);
        return 1;
    }
    case 8:
        if (s)
            MixerStrip_SetSurroundCenter(project, s, value, kRowSource, 0);
        return 1;
    case 16:
        if (s)
            MixerStrip_SetMute(project, s, value != 0.0f, kRowSource);
        return 1;
    case 14: {
        const NKRESULT hr = CallBusPlugInParam(this, index, L"a parameter was set", [&](IMediaParams* params, DWORD param) {
            (void)params->SetParam(param, value);
            return S_OK;
        });
        if (hr == NK_S_OK)
            Model_OrChanges(project, PARAMCHG_PLUGIN);
        return 0;
    }
    default: break;
    }
    if (!CParamSet::SetValue(type, index, flags, value))
        return 0;
    // Only types 1, 3, 5, 7, 9 and 15 get this far, so whatever is neither level nor mute is
    // reported as pan.
    uint32_t sub = type == 1 ? 0x80000u : type == 15 ? 0x10000u : 0x100000u;
    int32_t code = type == 1 ? STRIPNOTE_LEVEL : type == 15 ? STRIPNOTE_MUTE : STRIPNOTE_PAN;
    if (s) {
        // A surround master is reported by channel mask, here with all bits set; other strips use
        // the plain notice. The strip's own data is told in both cases.
        if (IsSurroundMaster(s, project) && MixerStrip_GetHooks().pfnExtCtlControlChange)
            MixerStrip_GetHooks().pfnExtCtlControlChange(s, 0xFFFFFFFFu, 0x10000, sub);
        else
            Notify(sub, s);
        MixerStrip_NotifyData(s, 0, code);
    }
    Model_OrChanges(project, PARAMCHG_VALUE);
    return 1;
}

int32_t CBusParamSet::SetTouch(int32_t type, int32_t index, int32_t owner, int touch, int allSelected, int64_t time)
{
    // The base does the touch itself, and its result is returned unchanged. What follows only
    // reports the touch, and only for a surround master with the hook present.
    int32_t result = CParamSet::SetTouch(type, index, owner, touch, allSelected, time);
    if (!IsSurroundMaster(m_pStrip, GetProject()) || !MixerStrip_GetHooks().pfnExtCtlControlChange)
        return result;
    uint32_t sub;
    switch (type) {
    case 1: case 17: sub = 0xA0000; break;
    case 2: case 18: sub = 0x80A0000; break;
    case 3: case 5: case 7: case 9: case 19: sub = 0x120000; break;
    case 4: case 6: case 8: sub = 0x8120000; break;
    case 10: case 12: case 21: sub = 0x220000; break;
    case 11: case 13: sub = 0x8220000; break;
    case 20: sub = 0x820000; break;
    case 22: sub = 0x420000; break;
    default: return result;
    }
    // Type 2 belongs to one channel, so index 3 reports mask 0x20. The other types concern the
    // whole strip and set all bits.
    const uint32_t mask = type == 2 ? BusParams_ChannelMask(index) : 0xFFFFFFFFu;
    MixerStrip_GetHooks().pfnExtCtlControlChange(m_pStrip, mask, 0x10000, sub);
    return result;
}

int32_t CBusParamSet::GetUndoOpId(int32_t type, int32_t)
{
    const tMIXERSTRIP* s = m_pStrip;
    if (!s)
        return 0;
    switch (type) {
    case 1: case 2:
        // The ids are counted by strip: a bus with index 2 gets 159, an effect strip with index 2
        // gets 326. Other kinds of strip get 0, and no level undo is recorded for them.
        if (s->nKind == STRIPKIND_MASTER || s->nKind == STRIPKIND_BUS)
            return 157 + s->nIndex;
        return s->nKind == STRIPKIND_FX ? 324 + s->nIndex : 0;
    case 3: case 4: case 5: case 6: return Is51(GetProject()) ? 553 : 552;
    case 7: case 8: return 554;
    case 9: return 555;
    // Counted by strip as well, so all plug-in parameters of one strip share an id.
    case 14: return 241 + s->nIndex;
    case 15: return 557;
    default: return 0;
    }
}

void CBusParamSet::BeginGesture()
{
    g_gestureOpen = true;
}

void CBusParamSet::EndGesture(int cancel)
{
    GestureEnd(cancel);
}

tENVELOPE* CBusParamSet::GetEnvelope(int32_t type, int32_t index)
{
    // Bus envelopes are created as those of an audio track. An unbound set has none and returns
    // null.
    return m_pEnvelopes ? FindOrMakeEnvelope(this, m_pEnvelopes, TRACKTYPE_AUDIO, type, index) : nullptr;
}

void CBusParamSet::RecordParamUndo(int32_t type, int32_t index)
{
    const int32_t kind = GetUndoOpId(type, index);
    tPROJECT* p = GetProject();
    if (!kind || !p || !m_pStrip)
        return;
    tPARAMRECORD* r = GetParamRecord(type, index);
    const bool envelopes = r && (r->mode == PARAMMODE_WRITE || r->mode == PARAMMODE_WRITING);
    if (!GestureJoins(p))
        (void)EditTx_Begin(p, kind, nullptr);
    // Static types change the strip's levels and not just the set's records, so that part is saved
    // in addition to the strip image taken for each change.
    if (IsStaticPartner(type) || type == PARAM_MUTE_STATIC)
        EditTx_SaveBus(p, m_pStrip->nKind, m_pStrip->nIndex, UNDOSAVE_STRIPLEVELS);
    EditTx_SaveBus(p, m_pStrip->nKind, m_pStrip->nIndex, UNDOSAVE_STRIP);
    // The image again comes before GetEnvelope, so that undo can take back an envelope created by
    // this change.
    if (envelopes) {
        EditTx_SaveBus(p, m_pStrip->nKind, m_pStrip->nIndex, UNDOSAVE_STRIPCHANGED);
        GetEnvelope(type, index);
    }
    GestureCloseOrHold(p);
}
