// The Surround Panner's targets: the speaker layouts and the two tables of target operations, an
// audio track's and a mixer strip's (through its bus track row).
#include "mixer/surround_panner.h"

#include <initializer_list>
#include <new>

#include "audio/mix/audio_pan.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/param_set.h"
#include "model/strip_data.h"
#include "model/surround_envelopes.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"

namespace {

// Speaker-mask bit of each field place, clockwise from the front left.
constexpr uint32_t kPlaceMasks[8] = {0x1, 0x4, 0x2, 0x400, 0x20, 0x100, 0x10, 0x200};

struct tBITTABLES {
    uint32_t t[2][32];
};

// Runs at compile time and builds both directions from the one list, so they cannot disagree.
// Place 3 holds 0x400, which is bit 10, so t[0][10] becomes 8 and t[1][3] becomes 0x400. Entries
// with no counterpart stay 0; that includes bit 3 (0x8), which has no place in the field.
constexpr tBITTABLES MakeTables()
{
    tBITTABLES b = {};
    for (int place = 0; place < 8; ++place) {
        for (int bit = 0; bit < 32; ++bit)
            if (kPlaceMasks[place] == (1u << bit))
                b.t[0][bit] = 1u << place;
        b.t[1][place] = kPlaceMasks[place];
    }
    return b;
}
constexpr tBITTABLES kTables = MakeTables();

// What a gesture on one parameter pair has written, so that a press that changed nothing leaves no
// step.
struct tGESTURE {
    // The set the gesture was begun on; a call that arrives with another set does not continue
    // this gesture.
    CParamSet* set = nullptr;
    bool       open = false;
    bool       wrote = false;
};
// One record per control, so a release on one never closes a gesture open on another.
tGESTURE s_Position, s_Center, s_Smooth;

tTRACK* TrackOf(tPANNERTARGET* t)
{
    // The kind is checked before the cast because target is an untyped pointer; a null or strip
    // target gives null.
    return t && t->kind == PANNERTARGET_TRACK ? static_cast<tTRACK*>(t->target) : nullptr;
}

tMIXERSTRIP* StripOf(tPANNERTARGET* t)
{
    return t && t->kind == PANNERTARGET_STRIP ? static_cast<tMIXERSTRIP*>(t->target) : nullptr;
}

// Lets the setters serve both kinds of target. A strip's parameters are reached through its bus
// track row, so a strip without a row gives null, as an empty target does.
CParamSet* SetOf(tPANNERTARGET* t)
{
    if (tTRACK* track = TrackOf(t))
        return static_cast<CParamSet*>(track->pParamSet);
    if (tMIXERSTRIP* strip = StripOf(t)) {
        CBusTrackRow* row = BusTrackRow_Get(strip);
        return row ? row->GetParamSet() : nullptr;
    }
    return nullptr;
}

int64_t ShownTime()
{
    return g_MainTrackView ? TrackView_GetCursorOrPlayPosition(g_MainTrackView) : ParamSet_TransportPosition();
}

void Touch(CParamSet* set, std::initializer_list<int32_t> types, int on)
{
    for (int32_t type : types)
        set->SetTouchNow(type, 0, TOUCH_MOUSE, on, 0);
}

// One gesture on the set's parameters of the types: the press opens it, the release closes it (as
// one undo step, none when nothing was written); a change outside a gesture is a step of its own.
template <class F>
void Gesture(tGESTURE& g, CParamSet* set, int32_t phase, std::initializer_list<int32_t> types, F&& write)
{
    if (!set)
        return;
    if (g.open && g.set != set)
        g = tGESTURE{};
    // A change or a release with no gesture open runs the whole sequence in this one call: begin,
    // touch, write, untouch, end.
    const bool alone = !g.open && phase != PANPHASE_BEGIN;
    if (phase == PANPHASE_BEGIN || alone) {
        g.set = set;
        g.open = true;
        g.wrote = false;
        set->BeginGesture();
        Touch(set, types, 1);
    }
    // The write has to fall between BeginGesture and EndGesture. One success marks the whole
    // gesture: a press at the current value followed by a drag to a new one keeps its step.
    if (write())
        g.wrote = true;
    if (phase == PANPHASE_END || alone) {
        // Modes are read while the touch is still on. A parameter in writing mode keeps the step
        // even if no value differed.
        bool writing = false;
        for (int32_t type : types)
            writing = writing || ParamSet_GetParamMode(set, type, 0) == PARAMMODE_WRITING;
        Touch(set, types, 0);
        const bool cancel = !g.wrote && !writing;
        // The record is cleared before the set is told, so cancel has to be worked out first.
        g = tGESTURE{};
        set->EndGesture(cancel ? 1 : 0);
    }
}

bool WriteValue(CParamSet* set, int32_t type, float value)
{
    // An exact comparison: an equal value writes nothing and does not count towards keeping the
    // undo step.
    if (set->GetValue(type, 0) == value)
        return false;
    ParamSet_WriteAutomationNow(set, type, 0, 2, value, 0);
    return true;
}

void SetPosition(tPANNERTARGET* t, int32_t phase, float x, float y)
{
    const int a = t->showAutomation ? 1 : 0;
    CParamSet* set = SetOf(t);
    // Both axes are touched and written under one gesture, so a diagonal drag is a single undo
    // step.
    Gesture(s_Position, set, phase, {ParamType_Pair(a, PARAM_PAN), ParamType_Pair(a, PARAM_SURROUNDY)},
            [&] { return SurroundPan_WritePosition(set, a, x, y) != 0; });
}

void SetCenter(tPANNERTARGET* t, int32_t phase, float gain)
{
    const int32_t type = ParamType_Pair(t->showAutomation ? 1 : 0, PARAM_CENTER);
    CParamSet* set = SetOf(t);
    Gesture(s_Center, set, phase, {type}, [&] { return WriteValue(set, type, gain); });
}

void SetSmoothness(tPANNERTARGET* t, int32_t phase, float value)
{
    CParamSet* set = SetOf(t);
    // Smoothness has no automated counterpart here: the same type is written whatever
    // showAutomation says.
    Gesture(s_Smooth, set, phase, {PARAM_SMOOTHNESS}, [&] { return WriteValue(set, PARAM_SMOOTHNESS, value); });
}

void FillState(tPANNERTARGET* t, tPANNERSTATE* out, int32_t speakers)
{
    tSURROUNDPANSTATE s;
    SurroundPan_GetState(SetOf(t), t->showAutomation, ShownTime(), &s);
    *out = tPANNERSTATE{};
    // Fields not assigned below, controlValue among them, stay zero from the reset above.
    out->x = s.x;
    out->y = s.y;
    out->center = s.center;
    out->smoothness = s.smoothness;
    out->speakers = speakers;
}

// ---- Tracks ----

void TrackSetSpeakerMask(tPANNERTARGET* t, int32_t mask)
{
    Track_SetSpeakerMutes(TrackOf(t), mask);
}

void TrackGetState(tPANNERTARGET* t, tPANNERSTATE* out)
{
    tTRACK* track = TrackOf(t);
    // The audio block is read only for audio tracks. Otherwise the mask is 0x37, the six-channel
    // 0x3F without the 0x8 bit.
    FillState(t, out, track && track->nType == TRACKTYPE_AUDIO ? track->block.audio.nSpeakerMask : 0x37);
}

void TrackRefresh(tPANNERTARGET* t)
{
    tTRACK* track = TrackOf(t);
    if (!track)
        return;
    // Equality, not a bit test: 0xC, which has another speaker on as well, is not LFE only.
    t->lfeOnly = track->nType == TRACKTYPE_AUDIO && track->block.audio.nSpeakerMask == 0x8;
    t->showAutomation = (track->dwFlags & TRKF_AUTOMATIONUI) != 0;
    // Depends on showAutomation having been updated just above.
    t->automationState = t->showAutomation ? ParamSet_GetAutomationState(SetOf(t)) : AUTOSTATE_OFF;
}

// ---- Strips ----

void BusSetSpeakerMask(tPANNERTARGET* t, int32_t mask)
{
    CParamSet* set = SetOf(t);
    // Without a row there is no set to name the project, so the current one is used.
    MixerStrip_SetSpeakerMutes(set ? set->GetProject() : g_CurrentProject, StripOf(t), mask);
}

void BusGetState(tPANNERTARGET* t, tPANNERSTATE* out)
{
    FillState(t, out, MixerStrip_GetSpeakerMask(StripOf(t)));
}

void BusRefresh(tPANNERTARGET* t)
{
    tMIXERSTRIP* strip = StripOf(t);
    if (!strip)
        return;
    CBusTrackRow* row = BusTrackRow_Get(strip);
    t->lfeOnly = MixerStrip_IsLfeOnly(strip);
    t->showAutomation = row && row->m_bShowAutomation;
    t->automationState = t->showAutomation ? ParamSet_GetAutomationState(SetOf(t)) : AUTOSTATE_OFF;
}

// The panner's record on its strip: strip changes reach the window.
enum : int32_t { STRIPDATA_PANNER = 5 };

// Forwards the strip's notifications to the window. A pan change only re-reads values, while the
// mode change and the other listed codes also lay the window out again. Save succeeds without
// writing anything.
class CPannerStripData final : public CStripData {
public:
    CPannerStripData() : CStripData(STRIPDATA_PANNER) {}
    NKRESULT Attach() override { return NK_S_OK; }
    void Notify(int32_t code) override
    {
        if (code == STRIPNOTE_PAN)
            SurroundPanner_Refresh(0);
        else if (code == STRIPNOTE_PANMODE || code == 13 || code == 14 || code == 16)
            SurroundPanner_Refresh(1);
    }
    NKRESULT Save(IStream*) override { return NK_S_OK; }
};

void BusAttach(tPANNERTARGET* t, int on)
{
    // A strip of another project, or one its project let go, is not touched.
    tMIXERSTRIP* strip = StripOf(t);
    if (!strip || !g_CurrentProject || !BusModel_IsStrip(g_CurrentProject, strip))
        return;
    // Removing an earlier record first keeps repeated attaching from leaving two, and is all that
    // switching off needs.
    if (MixerStrip_FindData(strip, STRIPDATA_PANNER))
        MixerStrip_DetachData(strip, STRIPDATA_PANNER);
    if (!on)
        return;
    auto* record = new (std::nothrow) CPannerStripData();
    // A refused record is still owned here and must be deleted; an accepted one is left to the
    // strip. If allocation fails, the strip simply has no record.
    if (record && NK_FAILED(MixerStrip_AttachData(strip, record)))
        delete record;
}

} // namespace

// An array cannot be initialised from another array, so the macro spells out each element. The
// values are constants, ready before any dynamic initialisation runs.
const uint32_t g_SurroundPanBitTables[2][32] = {
#define ROW(r) {kTables.t[r][0], kTables.t[r][1], kTables.t[r][2], kTables.t[r][3], kTables.t[r][4], kTables.t[r][5], \
    kTables.t[r][6], kTables.t[r][7], kTables.t[r][8], kTables.t[r][9], kTables.t[r][10], kTables.t[r][11], \
    kTables.t[r][12], kTables.t[r][13], kTables.t[r][14], kTables.t[r][15], kTables.t[r][16], kTables.t[r][17], \
    kTables.t[r][18], kTables.t[r][19], kTables.t[r][20], kTables.t[r][21], kTables.t[r][22], kTables.t[r][23], \
    kTables.t[r][24], kTables.t[r][25], kTables.t[r][26], kTables.t[r][27], kTables.t[r][28], kTables.t[r][29], \
    kTables.t[r][30], kTables.t[r][31]}
    ROW(0), ROW(1)
#undef ROW
};

uint32_t SpeakerMask_ForChannelCount(uint32_t channels)
{
    switch (channels) {
    case 2: return 0x3;
    case 4: return 0x33;
    case 6: return 0x3F;
    // None of these bits belongs to a field place, so SpeakerMask_ToPanBits turns this mask into
    // 0.
    default: return 0x4FFC0000;
    }
}

// Places run clockwise, so bits change order: 0x3F gives 0x57, with 0x2 going to place 2, 0x4 to
// place 1 and 0x8 dropped.
uint32_t SpeakerMask_ToPanBits(uint32_t mask)
{
    uint32_t bits = 0;
    for (int i = 0; i < 32; ++i)
        if (mask & (1u << i))
            bits |= g_SurroundPanBitTables[0][i];
    return bits;
}

// Not a full inverse: 0x57 comes back as 0x37, so a caller that needs the 0x8 bit must carry it
// separately. Bits above the eighth add nothing.
uint32_t SpeakerMask_FromPanBits(uint32_t bits)
{
    uint32_t mask = 0;
    for (int i = 0; i < 32; ++i)
        if (bits & (1u << i))
            mask |= g_SurroundPanBitTables[1][i];
    return mask;
}

// Entries follow the member order of the table type. Tracks have no attach operation, so that
// pointer must be tested before it is called.
const tPANNERTARGETOPS g_TrackPannerOps = {SetPosition, SetCenter, SetSmoothness, TrackSetSpeakerMask,
                                           TrackGetState, TrackRefresh, nullptr};
const tPANNERTARGETOPS g_BusPannerOps = {SetPosition, SetCenter, SetSmoothness, BusSetSpeakerMask,
                                         BusGetState, BusRefresh, BusAttach};
