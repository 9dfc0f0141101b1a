/*
 * Keeps one track row per mixer strip, with height, pan mode, automation modes, parameter values
 * and envelopes, and carries it through save, load and reload. BusTrack_CreateRows hangs a row on
 * each strip but the preview; CBusTrackRow_CreateFromStream makes one from a saved record. Either
 * way Construct sets defaults before Attach binds the row to the current project, and Load comes
 * only after both, because Attach empties the envelope sets. Later changes arrive through Notify.
 * The row lookups at the end put the video row, when counted, ahead of the strips.
 */
#include "model/bus_track_row.h"

#include <cstring>
#include <new>

#include "include/prefs.h"
#include "include/project.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/fx_automation.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "model/video_ctx.h"
#include "nkengine.h"
#include "nklist.h"
#include "persist/persist.h"
#include "persist/rec_bytes.h"

namespace {

using namespace recfield;

// Shared by all rows; each pointer is tested before it is called, so an empty table is valid.
tBUSROWHOOKS g_hooks = {};

// The automated types a saved record holds, in record order from offset 16.
constexpr int32_t kLegacySize = 16;
// Written by Save. Load reads the second, parked envelope set only for this version.
constexpr uint32_t kVersion = 3;
// Sizes Load accepts besides the 16-byte one; each ends on a field boundary of the layout Save
// writes, so 40 stops after the smoothness at 36 and 56 after the mute at 52.
constexpr uint32_t kOlderSizes[] = {28, 32, 40, 52, 56};

bool IsMaster(const tMIXERSTRIP* s)
{
    return s && s->nKind == STRIPKIND_MASTER;
}

bool Is51(const tPROJECT* p)
{
    return p && p->audio.nMasterMode == 2;
}

int32_t ClampHeight(int32_t h)
{
    return h < BUSROW_MIN_HEIGHT ? BUSROW_MIN_HEIGHT : h > BUSROW_MAX_HEIGHT ? BUSROW_MAX_HEIGHT : h;
}

// A preference of zero or less counts as not set and gives 64, which is clamped like any other
// height.
int32_t DefaultHeight()
{
    return ClampHeight(g_Prefs.defaultAudioTrackHeight > 0 ? g_Prefs.defaultAudioTrackHeight : 64);
}

// The three automation modes the preferences give a new row.
struct tPREFMODES {
    int32_t write, adjust, state;
};

// Turns preferences into values the parameter set can hold: any write mode but latch becomes
// touch, and a state outside off to write becomes read.
tPREFMODES PrefModes()
{
    const int32_t state = g_Prefs.aAutomationState;
    return {g_Prefs.aAutomationWrite == AUTOWRITE_LATCH ? AUTOWRITE_LATCH : AUTOWRITE_TOUCH,
            g_Prefs.aAutomationAdjust ? 1 : 0,
            state >= AUTOSTATE_OFF && state <= AUTOSTATE_WRITE ? state : AUTOSTATE_READ};
}

void ApplyPrefModes(CParamSet* set)
{
    const tPREFMODES m = PrefModes();
    set->m_nWriteMode = m.write;
    set->m_nAdjustMode = m.adjust;
    set->m_nAutomationState = m.state;
}

// The envelope at position i leaves its set without being destroyed.
tENVELOPE* Detach(tENVELOPESET* set, int32_t i)
{
    tENVELOPE* e = EnvelopeSet_GetAt(set, i);
    if (!e)
        return nullptr;
    NkList_DeleteList(set->pEnvelopes, i, 1, 0);
    e->pOwner = nullptr;
    set->nHotEnvelope = set->nFocusEnvelope = -1;
    set->nChangeCount = Model_BumpCounter(set->nChangeCount, 1);
    return e;
}

NKRESULT WriteSet(tENVELOPESET* set, IStream* stream)
{
    return ProjIo_WriteObject(set, OBJKIND_ENVELOPESET, nullptr, stream, 1, nullptr);
}

NKRESULT ReadSet(tPROJECT* project, tENVELOPESET* set, IStream* stream)
{
    tPROJIOARGS a = {};
    a.pProject = project;
    a.pOwner = set;   // the set keeps the owner it has
    a.nIndex = -1;
    a.pExtra = set;
    return ProjIo_ReadObjectEx(OBJKIND_ENVELOPESET, &a, stream, 1, nullptr);
}

// Maps a graph number to an index of m_apFxAutomation: -1 and 1 give slot 0, 2 gives slot 1. Any
// other number is refused and leaves slot unwritten.
bool GraphSlot(int32_t graph, int32_t* slot)
{
    if (graph == -1)
        graph = 1;
    if (graph != 1 && graph != 2)
        return false;
    *slot = graph - 1;
    return true;
}

} // namespace

// Copies the table, so the caller's need not live on; null clears all hooks.
void BusTrackRow_SetHooks(const tBUSROWHOOKS* hooks)
{
    g_hooks = hooks ? *hooks : tBUSROWHOOKS{};
}

CBusTrackRow::CBusTrackRow() : CStripData(STRIPDATA_BUSROW)
{
    EnvelopeSet_Init(&m_envelopes, nullptr);
    EnvelopeSet_Init(&m_parked, nullptr);
}

// The header hook runs first, while the row is still whole. The owner record goes last, since both
// envelope sets were initialised with a pointer to it.
CBusTrackRow::~CBusTrackRow()
{
    if (g_hooks.pfnFreeHeader && m_pHeader)
        g_hooks.pfnFreeHeader(this);
    m_pHeader = nullptr;
    for (int32_t g = 1; g <= 2; ++g)
        CBusTrackRow_DestroyFxAutomationList(this, g);
    EnvelopeSet_Destroy(&m_envelopes);
    EnvelopeSet_Destroy(&m_parked);
    delete m_pOwner;
    m_pOwner = nullptr;
}

// Sets the row up in memory only; the project and the sets' owner come with Attach, which binds
// the parameters again.
void CBusTrackRow::Construct(void* view, tMIXERSTRIP* strip, int applyDefaults)
{
    m_pStrip = strip;
    m_pView = view;
    m_bFaderOption = 0;
    // Read from the current project, as Attach has not yet set m_pProject.
    m_nPanMode = IsMaster(strip) && Is51(g_CurrentProject) ? BUSROWPAN_SURROUND : BUSROWPAN_STEREO;
    m_bShowAutomation = g_Prefs.aShowAutomation ? 1 : 0;
    m_nHeight = DefaultHeight();
    m_params.Bind(strip, m_pProject, &m_envelopes);
    // Unsaved values must not silence the strip: volume, centre and smoothness start at 1.
    ParamSet_SetAllDefaults(&m_params, 2);
    if (applyDefaults)
        ApplyPrefModes(&m_params);
}

// Discards any envelopes the row holds, so it must run before Load, never after. Its one failure
// is running out of memory for the owner record.
NKRESULT CBusTrackRow::Attach()
{
    m_pProject = g_CurrentProject;
    // A 5.1 master starts with its automation shown whatever the preference says; a saved record
    // may still change that in Load.
    if (IsMaster(m_pStrip) && Is51(m_pProject))
        m_bShowAutomation = 1;
    // The owner record stands between the sets and the strip: when a reload replaces the strip,
    // only its pStrip changes and the sets' owner pointer stays good.
    if (!m_pOwner) {
        m_pOwner = new (std::nothrow) tBUSROWOWNER{OBJKIND_STRIPSTATE, m_pStrip};
        if (!m_pOwner)
            return NK_E_OUTOFMEMORY;
    }
    m_pOwner->pStrip = m_pStrip;
    EnvelopeSet_Destroy(&m_envelopes);
    EnvelopeSet_Destroy(&m_parked);
    EnvelopeSet_Init(&m_envelopes, m_pOwner);
    EnvelopeSet_Init(&m_parked, m_pOwner);
    m_envelopes.nSpan = m_parked.nSpan = ENVSET_SPAN_TRACK;
    m_params.Bind(m_pStrip, m_pProject, &m_envelopes);
    m_nHeight = DefaultHeight();
    m_szName[0] = 0;
    if (m_pStrip && m_pStrip->pEngine)
        m_pStrip->pEngine->GetName(m_szName, BUSROW_NAME_CHARS);
    // Ends the name even if the engine filled the whole buffer.
    m_szName[BUSROW_NAME_CHARS - 1] = 0;
    return NK_S_OK;
}

void CBusTrackRow::Notify(int32_t code)
{
    // A reload points the row at the lasting model side of its strip.
    if (m_pOwner)
        m_pOwner->pStrip = m_pStrip;
    m_params.m_pStrip = m_pStrip;
    if (g_CurrentProject)
        m_pProject = m_params.m_pProject = g_CurrentProject;
    // Done before the visibility test below, so a hidden row also swaps its envelopes when the
    // master's mode changes.
    if (code == STRIPNOTE_REBUILT)
        ApplyMasterMode();
    // Hidden rows stop here: no name refresh, no solo/mute change flag and no hook call.
    if (!g_Prefs.audioBusTrackRulerVisible)
        return;
    if (m_pStrip && m_pStrip->pEngine) {
        m_pStrip->pEngine->GetName(m_szName, BUSROW_NAME_CHARS);
        m_szName[BUSROW_NAME_CHARS - 1] = 0;
    }
    if (code == STRIPNOTE_MUTE)
        Model_OrChanges(m_pProject, PRJCHG_SOLOMUTE);
    if (g_hooks.pfnRowChanged)
        g_hooks.pfnRowChanged(this, code);
}

// Returns NK_S_FALSE when there is nothing to do: the strip is not the master, or its pan mode
// already fits the project. Going from stereo to 5.1 parks the stereo effect envelopes and brings
// back those parked when 5.1 was last left.
NKRESULT CBusTrackRow::ApplyMasterMode()
{
    if (!IsMaster(m_pStrip))
        return NK_S_FALSE;
    const int32_t wanted = Is51(m_pProject ? m_pProject : g_CurrentProject) ? BUSROWPAN_SURROUND : BUSROWPAN_STEREO;
    if (wanted == m_nPanMode)
        return NK_S_FALSE;
    m_nPanMode = wanted;
    // The effect envelopes of the mode left are parked; those of the mode taken come back. An
    // envelope is moved whole, with its identity and points.
    tENVELOPESET temp = {};
    // A third set is needed because the parked ones must come out of m_parked before the active
    // ones can go in.
    EnvelopeSet_Init(&temp, m_pOwner);
    NKRESULT hr = NK_S_OK;
    // Held to the end of the method, as envelopes are between sets while it runs.
    CProjectLock lock(EnvelopeSet_GetProject(&m_envelopes), 1);
    // Walking down while inserting at the front keeps the order: with effect envelopes at 1 and 3,
    // the one from 3 goes in first and the one from 1 lands ahead of it. Other kinds, and effect
    // envelopes without points, stay where they are.
    for (int32_t i = EnvelopeSet_GetCount(&m_envelopes) - 1; i >= 0 && NK_SUCCEEDED(hr); --i) {
        tENVELOPE* e = EnvelopeSet_GetAt(&m_envelopes, i);
        if (!e || !EnvelopeKind_IsPlugIn(e->nKind) || Envelope_GetCount(e) <= 0)
            continue;
        e = Detach(&m_envelopes, i);
        hr = EnvelopeSet_Insert(&temp, e, 0);
        // Anything but NK_S_OK is taken to mean the set did not accept the envelope, so it is
        // destroyed here; only a failure code ends the loop.
        if (hr != NK_S_OK) {
            Envelope_Destroy(e);
            hr = NK_FAILED(hr) ? hr : NK_S_OK;
        }
    }
    // Position 0 each time, because Detach shortens the list.
    while (NK_SUCCEEDED(hr) && EnvelopeSet_GetCount(&m_parked) > 0) {
        tENVELOPE* e = Detach(&m_parked, 0);
        if (Envelope_GetCount(e) <= 0) {
            Envelope_Destroy(e);
            continue;
        }
        hr = EnvelopeSet_Insert(&m_envelopes, e, -1);
        if (hr != NK_S_OK) {
            Envelope_Destroy(e);
            hr = NK_FAILED(hr) ? hr : NK_S_OK;
        }
    }
    EnvelopeSet_Destroy(&m_parked);
    EnvelopeSet_Init(&m_parked, m_pOwner);
    m_parked.nSpan = ENVSET_SPAN_TRACK;
    // Runs even after a failure above, so envelopes already taken out of the active set still
    // reach m_parked.
    while (EnvelopeSet_GetCount(&temp) > 0) {
        tENVELOPE* e = Detach(&temp, 0);
        if (EnvelopeSet_Insert(&m_parked, e, -1) != NK_S_OK)
            Envelope_Destroy(e);
    }
    EnvelopeSet_Destroy(&temp);
    Model_OrChanges(m_pProject, PRJCHG_ENVELOPES);
    return hr;
}

// Writes the strip data kind, one fixed record, the active envelopes, then the parked ones. Load
// starts at the record, so the kind must have been read before it is called.
NKRESULT CBusTrackRow::Save(IStream* stream)
{
    NKRESULT hr = StripData_PersistKind(this, stream);
    if (NK_FAILED(hr))
        return hr;
    uint8_t rec[BUSROW_RECORD_SIZE] = {};
    Put32(rec + 0, BUSROW_RECORD_SIZE);
    Put32(rec + 4, kVersion);
    Put32(rec + 8, (m_bMinimised ? BUSROWF_MINIMISED : 0u) | (m_bKeyframesShown ? BUSROWF_KEYFRAMES : 0u));
    Put32(rec + 12, static_cast<uint32_t>(m_nHeight));
    PutF(rec + 16, m_params.GetValue(PARAM_VOLUME, 0));
    PutF(rec + 20, m_params.GetValue(PARAM_PAN, 0));
    PutF(rec + 24, m_params.GetValue(PARAM_SURROUNDY, 0));
    Put32(rec + 28, static_cast<uint32_t>(m_bShowAutomation));
    PutF(rec + 32, m_params.GetValue(PARAM_CENTER, 0));
    PutF(rec + 36, m_params.GetValue(PARAM_SMOOTHNESS, 0));
    Put32(rec + 40, static_cast<uint32_t>(m_params.m_nAutomationState));
    Put32(rec + 44, static_cast<uint32_t>(m_params.m_nWriteMode));
    Put32(rec + 48, static_cast<uint32_t>(m_params.m_nAdjustMode));
    Put32(rec + 52, m_params.GetValue(PARAM_MUTE, 0) != 0.0f ? 1u : 0u);
    hr = Stream_WriteExact(stream, rec, BUSROW_RECORD_SIZE);
    if (NK_SUCCEEDED(hr))
        hr = WriteSet(&m_envelopes, stream);
    if (NK_SUCCEEDED(hr))
        hr = WriteSet(&m_parked, stream);
    return hr;
}

// The leading size picks the layout, and the version inside decides which fields count and how
// many envelope sets follow. A failure may leave the row partly filled;
// CBusTrackRow_CreateFromStream then destroys it.
NKRESULT CBusTrackRow::Load(IStream* stream)
{
    if (!stream)
        return NK_E_INVALIDARG;
    // Only peeked: the record is read below from its first byte, size included.
    const uint32_t size = Stream_PeekDword(stream);
    uint32_t version = 0;
    if (size == kLegacySize) {
        uint8_t rec[kLegacySize];
        NKRESULT hr = Stream_ReadExact(stream, rec, kLegacySize);
        if (NK_FAILED(hr))
            return hr;
        // The 16-byte record holds just flags and height. With another version number both are
        // ignored, yet the envelope set behind it is still read.
        if (Get32(rec + 4) == 1) {
            m_bMinimised = (Get32(rec + 8) & BUSROWF_MINIMISED) ? 1 : 0;
            m_nHeight = ClampHeight(static_cast<int32_t>(Get32(rec + 12)));
        }
        ParamSet_SetAllDefaults(&m_params, 2);
        m_bShowAutomation = g_Prefs.aShowAutomation ? 1 : 0;
        ApplyPrefModes(&m_params);
        version = 1;
    } else {
        bool known = false;
        for (uint32_t s : kOlderSizes)
            known = known || s == size;
        // Any other size is no row record: the row is refused and the strip keeps its defaults.
        if (!known)
            return NK_E_RECORDSIZE;
        // The buffer is filled with defaults first and a shorter record overwrites only its own
        // bytes. A 28-byte one ends after the value at 24, so centre and smoothness stay 1, mute
        // stays off and the modes come from the preferences.
        uint8_t rec[BUSROW_RECORD_SIZE] = {};
        PutF(rec + 16, 1.0f);
        PutF(rec + 32, 1.0f);
        PutF(rec + 36, 1.0f);
        Put32(rec + 28, g_Prefs.aShowAutomation ? 1u : 0u);
        const tPREFMODES prefs = PrefModes();
        Put32(rec + 40, static_cast<uint32_t>(prefs.state));
        Put32(rec + 44, static_cast<uint32_t>(prefs.write));
        Put32(rec + 48, static_cast<uint32_t>(prefs.adjust));
        NKRESULT hr = Stream_ReadExact(stream, rec, size);
        if (NK_FAILED(hr))
            return hr;
        version = Get32(rec + 4);
        if (version == 2 || version == 3) {
            const uint32_t flags = Get32(rec + 8);
            m_bMinimised = (flags & BUSROWF_MINIMISED) ? 1 : 0;
            m_bKeyframesShown = (flags & BUSROWF_KEYFRAMES) ? 1 : 0;
            m_nHeight = ClampHeight(static_cast<int32_t>(Get32(rec + 12)));
            const struct {
                int32_t type;
                uint32_t at;
            } values[] = {{PARAM_VOLUME, 16}, {PARAM_PAN, 20}, {PARAM_SURROUNDY, 24}, {PARAM_CENTER, 32},
                          {PARAM_SMOOTHNESS, 36}};
            for (const auto& v : values) {
                const float f = GetF(rec + v.at);
                // A value that is no number keeps the default.
                if (f == f)
                    m_params.SetValue(v.type, 0, 0, f);
            }
            m_params.SetValue(PARAM_MUTE, 0, 0, Get32(rec + 52) ? 1.0f : 0.0f);
            m_bShowAutomation = Get32(rec + 28) ? 1 : 0;
            // Unsigned on purpose of the range test below: a saved -1 becomes a huge number and
            // falls back to read.
            const uint32_t state = Get32(rec + 40);
            m_params.m_nWriteMode = Get32(rec + 44) == AUTOWRITE_LATCH ? AUTOWRITE_LATCH : AUTOWRITE_TOUCH;
            m_params.m_nAdjustMode = Get32(rec + 48) ? 1 : 0;
            m_params.m_nAutomationState = state <= AUTOSTATE_WRITE ? static_cast<int32_t>(state) : AUTOSTATE_READ;
        }
    }
    NKRESULT hr = ReadSet(m_pProject, &m_envelopes, stream);
    // Version 2 has no parked set; reading one would eat into whatever follows in the stream.
    if (NK_SUCCEEDED(hr) && version == 3)
        hr = ReadSet(m_pProject, &m_parked, stream);
    // The modes apply to the envelopes now held.
    if (NK_SUCCEEDED(hr))
        m_params.SetAutomationState(m_params.m_nAutomationState);
    return hr;
}

// Null when the strip has no row record.
CBusTrackRow* BusTrackRow_Get(tMIXERSTRIP* strip)
{
    CStripData* record = MixerStrip_FindData(strip, STRIPDATA_BUSROW);
    return record ? record->GetBusRow() : nullptr;
}

tENVELOPESET* BusTrackRow_GetEnvelopeSet(CBusTrackRow* row, int parked)
{
    return row ? (parked ? &row->m_parked : &row->m_envelopes) : nullptr;
}

CBusParamSet* BusTrackRow_GetParamSet(CBusTrackRow* row)
{
    return row ? &row->m_params : nullptr;
}

// Gives back a row not yet attached to its strip; the caller attaches or destroys it.
CBusTrackRow* BusTrackRow_Create(void* view, tMIXERSTRIP* strip, int applyDefaults)
{
    auto* row = new (std::nothrow) CBusTrackRow();
    if (!row)
        return nullptr;
    row->Construct(view, strip, applyDefaults);
    if (NK_FAILED(row->Attach())) {
        row->Destroy(1);
        return nullptr;
    }
    return row;
}

// The row has no view yet; BusTrack_CreateRows fills it in later when it meets the record.
CBusTrackRow* CBusTrackRow_CreateFromStream(IStream* stream, tMIXERSTRIP* strip, void*)
{
    if (!stream || !strip)
        return nullptr;
    // With the defaults of a new row: a record that does not apply leaves them.
    CBusTrackRow* row = BusTrackRow_Create(nullptr, strip, 1);
    if (!row)
        return nullptr;
    if (NK_FAILED(row->Load(stream))) {
        row->Destroy(1);
        return nullptr;
    }
    return row;
}

// Can be called repeatedly: strips that already have a record are only renumbered and given a
// missing view. Numbers skip the preview and leave out the video row. NK_S_FALSE means no list,
// NK_E_FAIL a list without a usable strip; on other errors the rows made so far stay.
NKRESULT BusTrack_CreateRows(tPROJECT* project, void* view)
{
    tNKLIST* strips = BusModel_GetStripList(project);
    if (!strips)
        return NK_S_FALSE;
    NKRESULT result = NK_E_FAIL;
    int32_t n = 0;
    for (int32_t i = 0; i < strips->nCount; ++i) {
        tMIXERSTRIP* s = static_cast<tMIXERSTRIP**>(strips->pItems)[i];
        if (!s || s->nKind == STRIPKIND_PREVIEW)
            continue;
        if (CStripData* record = MixerStrip_FindData(s, STRIPDATA_BUSROW)) {
            if (CBusTrackRow* row = record->GetBusRow()) {
                row->m_nRow = n;
                if (view && !row->m_pView)
                    row->m_pView = view;
            }
            ++n;
            result = NK_S_OK;
            continue;
        }
        CBusTrackRow* row = BusTrackRow_Create(view, s, 1);
        if (!row)
            return NK_E_OUTOFMEMORY;
        // Attach took the current project, which need not be the one passed in.
        row->m_pProject = row->m_params.m_pProject = project;
        NKRESULT hr = MixerStrip_AttachData(s, row);
        if (NK_FAILED(hr)) {
            // Not attached, so the row still belongs to this function.
            row->Destroy(1);
            return hr;
        }
        FxAutomation_BindBusGraph(s);
        row->m_nRow = n++;
        result = NK_S_OK;
    }
    return result;
}

tNKLIST* CBusTrackRow_GetFxAutomationList(CBusTrackRow* row, int32_t graph)
{
    int32_t slot;
    return row && GraphSlot(graph, &slot) ? row->m_apFxAutomation[slot] : nullptr;
}

// NK_S_FALSE when the list already exists, which is then kept untouched.
NKRESULT CBusTrackRow_CreateFxAutomationList(CBusTrackRow* row, int32_t graph)
{
    int32_t slot;
    if (!row || !GraphSlot(graph, &slot))
        return NK_E_UNEXPECTED;
    if (row->m_apFxAutomation[slot])
        return NK_S_FALSE;
    return NkList_CreateExZ(&row->m_apFxAutomation[slot], sizeof(void*), -1, -1, 0, 0, nullptr, nullptr) < 0
               ? NK_E_OUTOFMEMORY
               : NK_S_OK;
}

// NK_S_FALSE when there is no list, so the destructor can call it for both graphs unconditionally.
NKRESULT CBusTrackRow_DestroyFxAutomationList(CBusTrackRow* row, int32_t graph)
{
    int32_t slot;
    if (!row || !GraphSlot(graph, &slot))
        return NK_E_UNEXPECTED;
    tNKLIST* list = row->m_apFxAutomation[slot];
    if (!list)
        return NK_S_FALSE;
    // Cleared before the states are freed, so the row never points at a list being torn down.
    row->m_apFxAutomation[slot] = nullptr;
    FxAutomation_FreeStates(list);
    NkList_Destroy(list);
    return NK_S_OK;
}

// For each row, touch automation is brought up to date before the values are taken from the
// envelopes at that time. The result is nonzero when one of those envelope updates reported a
// change.
int32_t BusTrackRow_UpdateAutomation(tPROJECT* project, int64_t time)
{
    tNKLIST* strips = BusModel_GetStripList(project);
    int32_t changed = 0;
    static const int32_t kAutomated[] = {PARAM_VOLUME, PARAM_PAN, PARAM_SURROUNDY, PARAM_CENTER, PARAM_SMOOTHNESS,
                                         PARAM_MUTE};
    for (int32_t i = 0; strips && i < strips->nCount; ++i) {
        CBusTrackRow* row = BusTrackRow_Get(static_cast<tMIXERSTRIP**>(strips->pItems)[i]);
        if (!row)
            continue;
        CBusParamSet* set = &row->m_params;
        ParamSet_UpdateTouchAutomation(set, time);
        for (int32_t type : kAutomated)
            changed |= ParamSet_UpdateFromEnvelope(set, type, 0, time);
    }
    return changed;
}

// Keeps envelopes with their effects when the strip's effect chain changes. A negative from means
// an effect inserted at to, a negative to means the one at from was removed, otherwise one moved.
void Automation_MoveBusFxEnvelopes(tMIXERSTRIP* strip, int32_t from, int32_t to, int32_t count, tPROJECT* project)
{
    CBusTrackRow* row = BusTrackRow_Get(strip);
    if (!row || (from < 0 && to < 0))
        return;
    tENVELOPESET* set = &row->m_envelopes;
    CProjectLock lock(project, 1);
    for (int32_t i = EnvelopeSet_GetCount(set) - 1; i >= 0; --i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (!e || !EnvelopeKind_IsPlugIn(e->nKind) || e->nEffectId < 0)
            continue;
        int32_t id = e->nEffectId;
        if (from < 0) {
            // Inserted at to: the ones from there on move up.
            if (id >= to)
                ++id;
        } else if (to < 0) {
            // Removed from: its envelopes go, the ones after it move down.
            if (id == from) {
                EnvelopeSet_RemoveKind(set, nullptr, e->nKind);
                continue;
            }
            if (id > from)
                --id;
        } else if (id == from) {
            // Moving 1 to 3 turns id 1 into 3, 2 into 1 and 3 into 2; moving 3 to 1 turns 3 into
            // 1, 1 into 2 and 2 into 3. Ids outside that span stay.
            id = to;
        } else if (from < to && id > from && id <= to) {
            --id;
        } else if (to < from && id >= to && id < from) {
            ++id;
        }
        e->nEffectId = id;
    }
    set->nChangeCount = Model_BumpCounter(set->nChangeCount, 1);
}

void BusTrackRow_ClearFxAutomation(tMIXERSTRIP* strip)
{
    CBusTrackRow* row = BusTrackRow_Get(strip);
    if (!row)
        return;
    CProjectLock lock(row->m_pProject, 1);
    // From the end down, so that a removal does not make the walk skip an envelope.
    for (int32_t i = EnvelopeSet_GetCount(&row->m_envelopes) - 1; i >= 0; --i) {
        tENVELOPE* e = EnvelopeSet_GetAt(&row->m_envelopes, i);
        if (e && EnvelopeKind_IsPlugIn(e->nKind))
            EnvelopeSet_RemoveKind(&row->m_envelopes, nullptr, e->nKind);
    }
    for (int32_t g = 1; g <= 2; ++g)
        CBusTrackRow_DestroyFxAutomationList(row, g);
}

namespace {

bool AudioRowsShown()
{
    return g_Prefs.audioBusTrackRulerVisible != 0;
}

bool VideoRowShown()
{
    return g_Prefs.videoBusTrackRulerVisible != 0;
}

} // namespace

// The preview strip has no row, hence one less than the strip count. With four strips there are 3
// strip rows, plus the video row: 4.
int32_t BusTrack_GetRowCount(tPROJECT* project, int shownOnly)
{
    const int32_t count = BusModel_GetStripCount(project);
    const int32_t strips = count > 0 ? count - 1 : 0;
    if (!shownOnly)
        return strips + 1;
    return (AudioRowsShown() ? strips : 0) + (VideoRowShown() ? 1 : 0);
}

// Only row 0 can be the video bus. Returns 1 for it and 0 otherwise, in which case context is left
// unwritten.
int32_t BusTrack_GetVideoBus(tPROJECT* project, int32_t row, int32_t* context, int shownOnly)
{
    if ((shownOnly && !VideoRowShown()) || row != 0)
        return 0;
    if (context)
        *context = Project_GetVideoCtxIndex(project, 0);
    return 1;
}

tMIXERSTRIP* BusTrack_GetStripForRow(tPROJECT* project, int32_t row, int shownOnly)
{
    if (shownOnly && !AudioRowsShown())
        return nullptr;
    const int32_t v = !shownOnly || VideoRowShown() ? 1 : 0;
    // Skips the preview at list position 0. With the video row, row 0 gives 0 and is refused and
    // row 1 gives the master at 1; without it, row 0 is the master.
    const int32_t i = row - v + 1;
    return i >= 1 && i >= v && i <= BusModel_GetStripCount(project) - 1 ? BusModel_GetStripAt(project, i) : nullptr;
}

// Counts the video row only while it is shown, so it matches BusTrack_GetStripForRow with
// shownOnly set.
int32_t BusTrack_GetRowForStrip(tPROJECT* project, tMIXERSTRIP* strip)
{
    const int32_t count = BusModel_GetStripCount(project);
    // A strip not found keeps i at count, which gives the row just past the last: with four strips
    // and the video row, 3 + 1 = 4, where the last bus is row 3.
    int32_t i = count;
    for (int32_t n = 0; n < count; ++n)
        if (BusModel_GetStripAt(project, n) == strip)
            i = n;
    const int32_t video = VideoRowShown() ? 1 : 0;
    // The preview has no row of its own and gets the first strip row, the same as the master.
    if (i == 0)
        return video;
    return (i - 1 < count ? i - 1 : count) + video;
}

// Null for the video row, for rows out of range and for strips that have no row record.
CBusTrackRow* BusTrack_GetRow(tPROJECT* project, int32_t row, int shownOnly)
{
    return BusTrackRow_Get(BusTrack_GetStripForRow(project, row, shownOnly));
}
