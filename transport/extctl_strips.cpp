// Mixer strip controls for drivers: the master, buses and assignable effects as a surface sees
// them (mute, solo, effects after the fader, fader, pan, meter, where they feed), the output ports
// and the video output (read-only), and the track controls beyond fader, pan, mute and solo:
// selection, arm, automation mode, sends, output and meters.
#include "transport/extctl_strips.h"

#include <objbase.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <new>

#include "audio/mix/audio_mix.h"
#include "audio/record/recorder.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/keyframe_lanes.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/strip_data.h"
#include "model/track.h"
#include "model/track_levels.h"
#include "nkengine.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "transport/transport.h"

namespace {

// Values from a driver pass through here before they become gains or pans, so a fader at 1.2 acts
// as 1.0.
float Clamp01(float v)
{
    return fminf(1.0f, fmaxf(0.0f, v));
}

// Other strip kinds are refused, which is what keeps them out of ExtCtlStrip_Set; null is refused
// too.
bool IsControlStrip(const tMIXERSTRIP* s)
{
    return s && (s->nKind == STRIPKIND_MASTER || s->nKind == STRIPKIND_BUS || s->nKind == STRIPKIND_FX);
}

uint32_t StripClass(const tMIXERSTRIP* s)
{
    switch (s->nKind) {
    case STRIPKIND_MASTER: return EXTCTLC_MASTER;
    case STRIPKIND_BUS: return EXTCTLC_BUS;
    case STRIPKIND_FX: return EXTCTLC_FX;
    default: return EXTCTLC_STRIPS;
    }
}

// Solo, mute and effects after the fader, as the record's state bits.
uint32_t StripState(tMIXERSTRIP* s)
{
    // The engine is used without a test, so callers check pEngine first. Each answer is compared
    // with S_OK because a "no" may also be a success code.
    uint32_t st = 0;
    if (s->pEngine->IsSolo() == S_OK)
        st |= EXTCTLS_SOLO;
    if (s->pEngine->IsMuted() == S_OK)
        st |= EXTCTLS_MUTE;
    if (MixerStrip_IsFxPostFader(s))
        st |= EXTCTLS_POSTFADERFX;
    return st;
}

// Reads the level of channel bit 1, the first channel, and takes it for the whole strip. Without
// an engine the strip counts as unity gain, 1.0.
double StripLevel(tMIXERSTRIP* s)
{
    double level = 1.0;
    if (s->pEngine)
        s->pEngine->GetLevel(1, &level);
    return level;
}

// The routing value of a strip as the object it names: an output port, a bus or the master.
void* RoutingTarget(tPROJECT* p, int32_t routing)
{
    // Values from 0 up are output port indices. Negative ones carry a flag, and what is left after
    // clearing it is a bus number, 0 being the master. ExtCtlStrip_RoutingOf goes the other way.
    if (routing >= 0)
        return BusModel_GetOutputPort(p, routing);
    const int32_t bus = static_cast<int32_t>(static_cast<uint32_t>(routing) & ~BUSROUTE_TOBUS);
    return bus == 0 ? BusModel_GetMasterStrip(p) : BusModel_FindStrip(p, STRIPKIND_BUS, bus);
}

void DbText(double gain, const wchar_t* unit, wchar_t* text, int32_t capacity)
{
    const double db = AudioMix_GainToDb(gain, -60.0);
    if (db <= -60.0)
        swprintf(text, capacity, L"-Inf.%ls", unit);
    else
        swprintf(text, capacity, L"%.1f%ls", db, unit);
}

// Left/right pan shown as a percentage to a side.
void PanText(float v, wchar_t* text, int32_t capacity)
{
    // Adding 0.5 and rounding down gives the nearest whole percent on both sides: -0.25 becomes
    // floor(-24.5) = -25 and shows as "25 % L", while 0.004 becomes 0 and shows as "Center".
    const int x = static_cast<int>(floorf(100.0f * v + 0.5f));
    if (x == 0)
        wcsncpy(text, L"Center", capacity);
    else
        swprintf(text, capacity, L"%d %% %lc", x > 0 ? x : -x, x > 0 ? L'R' : L'L');
}

// Which bus or assignable effect a send target names: kind and index (bus number from 1, effect
// index from 0), false when it is neither.
bool SendSlot(tPROJECT* p, void* target, int32_t* kind, int32_t* index)
{
    // The target comes from the driver, so the project must confirm it as a strip before it is
    // read as one. The index limits below keep SendOf inside the track's send arrays.
    if (!target || !BusModel_IsStrip(p, target))
        return false;
    auto* s = static_cast<tMIXERSTRIP*>(target);
    if (s->nKind == STRIPKIND_BUS && s->nIndex >= 1 && s->nIndex <= TRACK_BUS_SENDS) {
        *kind = STRIPKIND_BUS;
        *index = s->nIndex;
        return true;
    }
    if (s->nKind == STRIPKIND_FX && s->nIndex >= 0 && s->nIndex < TRACK_FX_SENDS) {
        *kind = STRIPKIND_FX;
        *index = s->nIndex;
        return true;
    }
    return false;
}

// Bus numbers start at 1 and the array at 0, so bus 1 uses entry 0; effect indices fit as they
// are. Expects a kind and index accepted by SendSlot.
tTRACKSEND* SendOf(tTRACK* t, int32_t kind, int32_t index)
{
    return kind == STRIPKIND_BUS ? &t->block.audio.aBusSends[index - 1] : &t->block.audio.aFxSends[index];
}

// Picks the static or the automatable level of a send; SendIndex gives the index that goes with
// it.
int32_t SendParam(int32_t kind, bool stat)
{
    if (kind == STRIPKIND_BUS)
        return stat ? PARAM_BUSSEND_STATIC : PARAM_BUSSEND;
    return stat ? PARAM_FXSEND_STATIC : PARAM_FXSEND;
}

// The same shift as in SendOf, so the level parameter and the send record belong to the same bus.
int32_t SendIndex(int32_t kind, int32_t index)
{
    return kind == STRIPKIND_BUS ? index - 1 : index;
}

// PeakToMeter divides by the floor and needs it below zero, so a preference of 0 or more is
// replaced by -60 dB.
float MeterOf(float peak)
{
    const double floorDb = g_Prefs.controlSurfacePeakFloor < 0.0f ? g_Prefs.controlSurfacePeakFloor : -60.0;
    return ExtCtl_PeakToMeter(peak, static_cast<float>(floorDb));
}

// The parameter written as one undo step, as a header's slider does, unless it already holds it.
bool WriteStep(CParamSet* set, int32_t type, int32_t index, float value)
{
    // A surface may repeat a position it has already sent; the test keeps such repeats from adding
    // empty undo steps.
    if (set->GetValue(type, index) == value)
        return false;
    set->BeginGesture();
    // The old value has to be recorded before SetValue overwrites it, and both calls sit inside
    // the gesture so that they form one step.
    set->RecordParamUndo(type, index);
    set->SetValue(type, index, 0, value);
    set->EndGesture(0);
    return true;
}

// The automation word of a set: 0 off, 1 read, 4 writing in touch mode, 8 in latch mode.
uint32_t AutomationWord(const CParamSet* set)
{
    // What this returns can be passed back to SetAutomationWord and gives the same state. The
    // write mode shows only while writing; off and read hide it.
    switch (set->m_nAutomationState) {
    case AUTOSTATE_OFF: return 0;
    case AUTOSTATE_READ: return 1;
    default: return set->m_nWriteMode == AUTOWRITE_LATCH ? 8u : 4u;
    }
}

// A driver's automation word: read (0x1), write in the current mode (0x2), in touch (0x4) or latch
// (0x8) mode, else off. True when the set changed.
bool SetAutomationWord(CParamSet* set, uint32_t w)
{
    // The mode starts as the current one, so off, read and plain write leave it alone. The bits
    // are tested from the lowest up and the first one set wins: 0x5 means read, not touch.
    int32_t state = AUTOSTATE_OFF, mode = set->m_nWriteMode;
    if (w & 0x1)
        state = AUTOSTATE_READ;
    else if (w & 0x2)
        state = AUTOSTATE_WRITE;
    else if (w & 0x4)
        state = AUTOSTATE_WRITE, mode = AUTOWRITE_TOUCH;
    else if (w & 0x8)
        state = AUTOSTATE_WRITE, mode = AUTOWRITE_LATCH;
    bool changed = false;
    // State and mode are compared separately, so a driver that resends the current word makes no
    // calls and gets false.
    if (set->m_nAutomationState != state) {
        set->SetAutomationState(state);
        changed = true;
    }
    if (set->m_nWriteMode != mode) {
        set->SetWriteMode(mode);
        changed = true;
    }
    return changed;
}

// The set may be null, for a strip without a bus track row; the answer is then false.
bool AnyTouched(CParamSet* set, int32_t type, const int32_t* index, int32_t count)
{
    for (int32_t i = 0; set && i < count; ++i)
        if (ParamSet_IsTouched(set, type, index[i]))
            return true;
    return false;
}

// Touches or lets go of parameters at the transport position, as a surface's hand does: in write
// state a touch starts a write pass and a release ends it. Several are one undo step. True when
// any changed.
bool TouchParams(CParamSet* set, int32_t type, const int32_t* index, int32_t count, bool on)
{
    // The set must not be null here, unlike in AnyTouched; callers test it first. A count of 0
    // changes nothing and returns false.
    bool changed = false;
    if (count > 1)
        set->BeginGesture();
    // Parameters already in the wanted state are skipped, so a repeated touch neither restarts a
    // write pass nor counts as a change.
    for (int32_t i = 0; i < count; ++i)
        if (ParamSet_IsTouched(set, type, index[i]) != on)
            changed |= set->SetTouchNow(type, index[i], TOUCH_SURFACE, on ? 1 : 0, 0) != 0;
    if (count > 1)
        set->EndGesture(0);
    return changed;
}

// The parameters a strip control's touch stands for: the fader (type 1, or with the static flag
// the trims of the first two channels) or one pan part (left/right, also when the mask names no
// other part; front/back; the centre, which a touch write leaves alone). The count, 0 for none.
int32_t StripTouchParams(uint32_t flags, uint32_t panMask, bool write, int32_t* type, int32_t index[2])
{
    const int automated = (flags & EXTCTLA_STATIC) ? 0 : 1;
    // Both indices are set up front for the static trims, which return 2; every other control uses
    // index 0 alone.
    index[0] = 0;
    index[1] = 1;
    if (flags & EXTCTLA_VOLUME) {
        *type = ParamType_Pair(automated, PARAM_VOLUME);
        return automated ? 1 : 2;
    }
    if (!(flags & EXTCTLA_PAN))
        return 0;
    // Left/right wins over front/back, and front/back over the centre. A mask of 0x37 gives
    // left/right, 0x34 front/back and 0x4 the centre, while 0 or 0x8 falls back to left/right.
    const int32_t part = (panMask & 0x3) || !(panMask & 0x34) ? PARAM_PAN
                         : (panMask & 0x30)                  ? PARAM_SURROUNDY : PARAM_CENTER;
    // Returning 0 makes the touch write a no-op, while a read with write false still reports the
    // centre's touch.
    if (write && part == PARAM_CENTER)
        return 0;
    *type = ParamType_Pair(automated, part);
    return 1;
}

// The parameter set of a strip's bus track row; null without one.
CParamSet* StripParams(tMIXERSTRIP* s)
{
    // Rows are where strips keep their automation, so a null here means the strip takes no
    // automation request.
    CBusTrackRow* r = BusTrackRow_Get(s);
    return r ? r->GetParamSet() : nullptr;
}

} // namespace

// The 5.1 master's channel pairs.
namespace {

// The address of a table row is the object a driver holds for a pair; PairOf turns it back into
// the row.
struct tEXTCTLPAIR {
    // Null until the first walk in surround mode fills it, and until then no row is accepted as a
    // pair.
    tMIXERSTRIP* pStrip;
    int32_t nPair;
    // The pair's channels, one bit each, as the level, output and meter code use them.
    uint32_t dwMask;
};
// Front, rear, centre, LFE: the order drivers walk them.
tEXTCTLPAIR g_Pairs[4] = {{nullptr, 0, 0x3}, {nullptr, 1, 0x30}, {nullptr, 2, 0x4}, {nullptr, 3, 0x8}};

// Pairs exist only in this master mode; in the others PairOf refuses their addresses.
bool Surround(const tPROJECT* p)
{
    return BusModel_GetMasterMode(p) == 2;
}

// The four rows share one master strip, which is why ExtCtlStrip_NotifyPairs can stop at the first
// row that doesn't match.
void FillPairTable(tMIXERSTRIP* master)
{
    for (tEXTCTLPAIR& row : g_Pairs)
        row.pStrip = master;
}

tEXTCTLPAIR* PairOf(tPROJECT* p, const void* object)
{
    if (!p || !Surround(p))
        return nullptr;
    // The object is compared with the row addresses and not read. The row's strip must also be the
    // current master, which rejects rows still filled from another project or an earlier master.
    for (tEXTCTLPAIR& row : g_Pairs)
        if (&row == object && row.pStrip && row.pStrip == BusModel_GetMasterStrip(p))
            return &row;
    return nullptr;
}

// The lowest and highest channel of a pair's mask (one channel for centre and LFE).
void PairChannels(uint32_t mask, uint32_t* first, uint32_t* second)
{
    *first = mask & (0u - mask);
    *second = mask & ~*first ? mask & ~*first : *first;
}

// The channel is a single bit of the pair's mask, and as in StripLevel a strip without an engine
// counts as unity.
double ChannelLevel(tMIXERSTRIP* s, uint32_t channel)
{
    double level = 1.0;
    if (s->pEngine)
        s->pEngine->GetLevel(channel, &level);
    return level;
}

// The master's static level indices of a pair's channels; the count.
int32_t PairLevels(uint32_t mask, int32_t levels[2])
{
    int32_t n = 0;
    // Converts channel bits to level indices by asking for the mask of each of the six levels. The
    // limit of two protects the caller's array.
    for (int32_t i = 0; i < 6 && n < 2; ++i)
        if (mask & BusParams_ChannelMask(i))
            levels[n++] = i;
    return n;
}

// The parameters a pair's fader touch stands for: both static levels, or the master's automatable
// fader (the front pair's alone). The count, 0 when the pair has none.
int32_t PairTouchParams(const tEXTCTLPAIR* row, uint32_t flags, int32_t* type, int32_t levels[2])
{
    // With the static flag each pair answers for its own channels: the front pair for two levels,
    // the centre for one.
    if (flags & EXTCTLA_STATIC) {
        *type = PARAM_VOLUME_STATIC;
        return PairLevels(row->dwMask, levels);
    }
    *type = PARAM_VOLUME;
    // The index is set even when 0 is returned; with a count of 0 the touch helpers don't look at
    // it.
    levels[0] = 0;
    return row->dwMask == 0x3 ? 1 : 0;
}

// The mask 0x30 reaches the default and gives "Rear".
const wchar_t* PairName(uint32_t mask)
{
    switch (mask) {
    case 0x3: return L"Front";
    case 0x4: return L"Center";
    case 0x8: return L"LFE";
    default: return L"Rear";
    }
}

} // namespace

// Maps the range from the floor to 0 dB onto 0 to 1. With a floor of -60, a peak at -30 dB gives
// (-30 + 60) / 60 = 0.5. The floor must be below zero, since it is the divisor.
float ExtCtl_PeakToMeter(float level, float floorDb)
{
    // Full scale and above end here, so a clipped peak shows a full meter.
    if (level >= 1.0f)
        return 1.0f;
    const double d = AudioMix_GainToDb(level, floorDb);
    if (d < floorDb)
        return 0.0f;
    return static_cast<float>(fmin(d - floorDb, -floorDb) / -floorDb);
}

// BusModel_IsStrip has to come before the kind test: the object may be a pair, an input-port strip
// or a stale address, and must not be read as a strip until the project knows it.
bool ExtCtlStrip_IsStrip(tPROJECT* p, const void* object)
{
    return p && object && BusModel_IsStrip(p, object) && IsControlStrip(static_cast<const tMIXERSTRIP*>(object));
}

// Only addresses are compared, so any pointer may be asked about.
bool ExtCtlStrip_IsOutputPort(tPROJECT* p, const void* object)
{
    if (!p || !object)
        return false;
    for (int32_t i = 0; i < BusModel_GetOutputPortCount(p); ++i)
        if (BusModel_GetOutputPort(p, i) == object)
            return true;
    return false;
}

// Lists objects in a fixed order: master, its pairs in surround mode, buses, effects, then output
// ports. Input-port strips have a walk of their own. A project without a master still lists the
// rest.
void ExtCtlStrip_Walk(tPROJECT* p, std::vector<void*>* out)
{
    tMIXERSTRIP* master = BusModel_GetMasterStrip(p);
    if (master) {
        out->push_back(master);
        if (Surround(p)) {
            // The table has to be filled before its rows are handed out, because PairOf accepts
            // only rows that name the current master.
            FillPairTable(master);
            for (tEXTCTLPAIR& row : g_Pairs)
                out->push_back(&row);
        }
    }
    // One pass over the strips for each kind puts the buses ahead of the effects, whatever order
    // the model keeps them in.
    for (int32_t kind : {int32_t(STRIPKIND_BUS), int32_t(STRIPKIND_FX)})
        for (int32_t i = 0; i < BusModel_GetStripCount(p); ++i) {
            tMIXERSTRIP* s = BusModel_GetStripAt(p, i);
            if (s && s->nKind == kind)
                out->push_back(s);
        }
    for (int32_t i = 0; i < BusModel_GetOutputPortCount(p); ++i)
        if (INKMixerStrip* port = BusModel_GetOutputPort(p, i))
            out->push_back(port);
}

// Each flag asks for one group of fields; class, identity, channels and masks are filled
// regardless. Names and texts are fresh copies made by ExtCtl_CopyText. The object must be an
// output port or a strip, since whatever is not a port is read as a strip.
HRESULT ExtCtlStrip_Fill(tPROJECT* p, void* object, tEXTCTLSTRIPINFO* info, uint32_t flags)
{
    if (ExtCtlStrip_IsOutputPort(p, object)) {
        auto* port = static_cast<INKMixerStrip*>(object);
        info->dwClass = EXTCTLC_OUTPUTPORT;
        info->nIdentity = port->GetIndex();
        if (flags & EXTCTLA_NAME) {
            wchar_t name[64] = {};
            port->GetName(name, 64);
            info->pszName = ExtCtl_CopyText(name);
        }
        return S_OK;
    }
    auto* s = static_cast<tMIXERSTRIP*>(object);
    // The pan mask is both question and answer: it says which pan part the driver means, so it is
    // saved before the lines below overwrite it.
    const uint32_t askedPan = info->dwPanMask;
    info->dwClass = StripClass(s);
    info->nIdentity = s->nIndex;
    const bool master = s->nKind == STRIPKIND_MASTER;
    // The master reports its own channel count, a bus with a hardware output 2, and any other
    // strip 1.
    info->nChannels = master ? static_cast<int32_t>(BusModel_GetMasterChannels(p))
                             : (s->nKind == STRIPKIND_BUS && BusModel_HasHardwareOutput(p, s->nKind, s->nIndex) ? 2 : 1);
    info->dwPanMask = 3;
    const bool surroundMaster = master && BusModel_GetMasterMode(p) == 2;
    if (surroundMaster) {
        info->dwClass = EXTCTLC_MASTER51;
        // Here the mask lists the master's channels: 7 for a four-channel master, 63 (six bits)
        // otherwise. A pan request replaces it further down.
        info->dwPanMask = BusModel_GetMasterChannels(p) == 4 ? 7u : 63u;
    }
    info->dwOutputClasses = master ? 0x1004u : (s->nKind == STRIPKIND_BUS ? 0x1604u : 0x604u);
    if ((flags & EXTCTLA_STATE) && s->pEngine)
        info->dwState = StripState(s);
    // The automation word alone, or with a control the touch bit of that control.
    if (CParamSet* set = (flags & EXTCTLA_AUTOMATION) ? StripParams(s) : nullptr) {
        int32_t type = 0, index[2] = {};
        if (!(flags & (EXTCTLA_VOLUME | EXTCTLA_PAN)))
            info->dwAutomation = AutomationWord(set);
        else
            info->dwAutomation =
                AnyTouched(set, type, index, StripTouchParams(flags, askedPan, false, &type, index)) ? 0x80000000u : 0u;
    }
    if (flags & EXTCTLA_VOLUME) {
        const double level = StripLevel(s);
        // The fader's top stands for +6 dB here, and ExtCtlStrip_Set uses the same top so that a
        // value read can be written back.
        info->fVolume = ExtCtl_GainToFader(static_cast<float>(level), 6.0f);
        if (flags & EXTCTLA_TEXTS) {
            wchar_t text[32];
            DbText(level, L"", text, 32);
            info->pszText = ExtCtl_CopyText(text);
        }
    }
    if (flags & EXTCTLA_PAN) {
        // A strip with a hardware output has no pan. The zero mask tells the driver so, and the
        // values are cleared to match.
        if (BusModel_HasHardwareOutput(p, s->nKind, s->nIndex) || !s->pEngine) {
            info->dwPanMask = 0;
            info->fPan = info->fPanFrontBack = info->fCenter = 0.0f;
        } else {
            tNKPAN pan = {};
            s->pEngine->GetPan(&pan);
            // The engine's pan runs from -1 to 1 and the driver's from 0 to 1: -0.5 becomes (-0.5
            // + 1) * 0.5 = 0.25, and the middle is 0.5.
            info->fPan = Clamp01(static_cast<float>((pan.x + 1.0) * 0.5));
            info->fPanFrontBack = Clamp01(static_cast<float>((pan.y + 1.0) * 0.5));
            info->fCenter = ExtCtl_GainToFader(static_cast<float>(pan.center), 6.0f);
            info->dwPanMask = BusModel_HasSurroundPan(p, s->nKind, s->nIndex) ? 0x37u : 0x3u;
            info->nPanModes = 6;
            if (flags & EXTCTLA_TEXTS) {
                wchar_t text[32];
                PanText(static_cast<float>(pan.x), text, 32);
                // The volume branch may have set a text already; it is freed so that it doesn't
                // leak, and the pan's text wins. CoTaskMemFree accepts null.
                CoTaskMemFree(info->pszText);
                info->pszText = ExtCtl_CopyText(text);
            }
        }
    }
    if ((flags & EXTCTLA_METER) && s->pEngine) {
        // The louder of the two channels drives the single meter; if the peaks can't be read the
        // field stays as it was.
        float peaks[2] = {};
        if (SUCCEEDED(s->pEngine->GetPeaks(peaks, 2)))
            info->fMeter = MeterOf(fmaxf(peaks[0], peaks[1]));
    }
    if (flags & EXTCTLA_OUTPUT) {
        const int32_t routing = BusModel_GetStripOutput(p, s->nKind, s->nIndex);
        // An assignable effect's routing is a bus number, 0 the master.
        if (s->nKind == STRIPKIND_FX)
            info->pOutput = routing <= 0 ? static_cast<void*>(BusModel_GetMasterStrip(p))
                                         : BusModel_FindStrip(p, STRIPKIND_BUS, routing);
        else
            info->pOutput = RoutingTarget(p, routing);
    }
    if (flags & EXTCTLA_NAME) {
        wchar_t name[64] = L"Master";
        // In surround mode the whole master keeps the plain name "Master", as the pairs carry
        // names of their own.
        if (!surroundMaster)
            BusModel_GetStripName(p, s->nKind, s->nIndex, name, 64);
        info->pszName = ExtCtl_CopyText(name);
    }
    return S_OK;
}

// Works in stages: refuse what can't be set, answer a check without changing anything, handle a
// touch alone, then apply switches, fader, pan and output in turn. S_OK means something changed,
// and a control already at the asked value doesn't count.
HRESULT ExtCtlStrip_Set(tPROJECT* p, void* object, const tEXTCTLSTRIPINFO* info, uint32_t flags)
{
    if (!ExtCtlStrip_IsStrip(p, object))
        return EXTCTL_S_NOCHANGE;   // output ports take nothing
    auto* s = static_cast<tMIXERSTRIP*>(object);
    if (!(flags & (EXTCTLA_STATE | EXTCTLA_AUTOMATION | EXTCTLA_VOLUME | EXTCTLA_PAN | EXTCTLA_OUTPUT)))
        return EXTCTL_S_NOCHANGE;
    CParamSet* set = StripParams(s);
    const bool touch = (flags & EXTCTLA_AUTOMATION) && (flags & (EXTCTLA_VOLUME | EXTCTLA_PAN));
    if ((flags & EXTCTLA_AUTOMATION) && !set)
        return EXTCTL_S_NOCHANGE;   // the automation lives in the strip's row
    // A check is a dry run. For an output it tests the routing as the real change would; other
    // requests are accepted at this point.
    if (flags & EXTCTLA_CHECK) {
        if ((flags & EXTCTLA_OUTPUT) && info->pOutput) {
            const int32_t routing = ExtCtlStrip_RoutingOf(p, s, info->pOutput);
            return routing == 0x7fffffff || BusModel_RefusesRouting(p, s->nKind, s->nIndex, routing)
                       ? EXTCTL_S_NOCHANGE : S_OK;
        }
        return S_OK;
    }
    // With a control the automation bit asks for that control's touch, not its value.
    if (touch) {
        int32_t type = 0, index[2] = {};
        const int32_t n = StripTouchParams(flags, info->dwPanMask, true, &type, index);
        // The top bit of the automation word is the touch: set to take hold, clear to let go. This
        // returns before the value code, so the level and pan fields of such a request are not
        // applied.
        return TouchParams(set, type, index, n, (info->dwAutomation & 0x80000000u) != 0) ? S_OK : EXTCTL_S_NOCHANGE;
    }
    bool changed = (flags & EXTCTLA_AUTOMATION) && SetAutomationWord(set, info->dwAutomation);
    if (flags & EXTCTLA_STATE) {
        const bool reset = (info->dwState & EXTCTLS_RESET) != 0;
        // A reset is treated as a request with mute and solo off; level and pan follow below.
        const uint32_t want = reset ? 0u : info->dwState;
        const bool muted = s->pEngine && s->pEngine->IsMuted() == S_OK;
        const bool solo = s->pEngine && s->pEngine->IsSolo() == S_OK;
        // Mute and solo are compared with the engine first, so resending the same switches makes
        // no call and no change.
        if (muted != ((want & EXTCTLS_MUTE) != 0)) {
            (void)MixerStrip_SetMute(p, s, (want & EXTCTLS_MUTE) ? 1 : 0, 0);
            changed = true;
        }
        if (solo != ((want & EXTCTLS_SOLO) != 0)) {
            (void)MixerStrip_SetSolo(p, s, (want & EXTCTLS_SOLO) ? 1 : 0, 0);
            changed = true;
        }
        // The model call is a toggle, so it may run only when the states differ. A reset leaves
        // this switch as it is, and effect strips are passed over.
        if (!reset && s->nKind != STRIPKIND_FX &&
            MixerStrip_IsFxPostFader(s) != ((want & EXTCTLS_POSTFADERFX) != 0)) {
            (void)MixerStrip_TogglePostFaderFx(p, s);
            changed = true;
        }
        if (reset) {
            // Level and pan are written only when they are off their defaults, which keeps a
            // second reset from reporting a change.
            if (StripLevel(s) != 1.0) {
                (void)MixerStrip_SetLevel(p, s, 1.0, 3, 0, 1);
                changed = true;
            }
            tNKPAN pan = {};
            if (s->pEngine && SUCCEEDED(s->pEngine->GetPan(&pan)) && (pan.x != 0.0 || pan.y != 0.0)) {
                (void)MixerStrip_SetPan(p, s, 0.0, 0.0, pan.fourth, pan.center, pan.speakerMask, 0, 1);
                changed = true;
            }
        }
    }
    if (flags & EXTCTLA_VOLUME) {
        const double gain = ExtCtl_FaderToGain(Clamp01(info->fVolume), 6.0f);
        // The wanted gain is compared exactly with the engine's, so a repeated fader position adds
        // no undo step.
        if (StripLevel(s) != gain) {
            // One undo step a move, as the Mixer window's fader.
            (void)MixerStrip_SetLevel(p, s, gain, 3, 0, 1);
            changed = true;
        }
    }
    if ((flags & EXTCTLA_PAN) && s->pEngine && !BusModel_HasHardwareOutput(p, s->nKind, s->nIndex)) {
        tNKPAN pan = {};
        s->pEngine->GetPan(&pan);
        // Starts from the present pan, so a part the mask doesn't name keeps its value.
        double x = pan.x, y = pan.y;
        // The reverse of the mapping in Fill: 0.75 becomes 2 * 0.75 - 1 = 0.5. Front/back needs a
        // strip with surround pan as well.
        if (info->dwPanMask & 0x3)
            x = 2.0 * Clamp01(info->fPan) - 1.0;
        if ((info->dwPanMask & 0x30) && BusModel_HasSurroundPan(p, s->nKind, s->nIndex))
            y = 2.0 * Clamp01(info->fPanFrontBack) - 1.0;
        if (x != pan.x || y != pan.y) {
            (void)MixerStrip_SetPan(p, s, x, y, pan.fourth, pan.center, pan.speakerMask, 0, 1);
            changed = true;
        }
    }
    if ((flags & EXTCTLA_OUTPUT) && info->pOutput) {
        // 0x7fffffff is the answer for a target this strip can't feed. The model may refuse other
        // routings too, so both are tested before the change.
        const int32_t routing = ExtCtlStrip_RoutingOf(p, s, info->pOutput);
        if (routing == 0x7fffffff || BusModel_RefusesRouting(p, s->nKind, s->nIndex, routing))
            return EXTCTL_S_NOCHANGE;
        if (routing != BusModel_GetStripOutput(p, s->nKind, s->nIndex)) {
            // The master is addressed with index 0, whatever its own index field holds.
            const int32_t index = s->nKind == STRIPKIND_MASTER ? 0 : s->nIndex;
            if (NK_FAILED(BusModel_SetStripOutput(p, index, routing, s->nKind, 3, 1)))
                return EXTCTL_S_NOCHANGE;
            changed = true;
        }
    }
    return changed ? S_OK : EXTCTL_S_NOCHANGE;
}

// Turns the object a driver names into the number the model stores. For an effect that is a bus
// number with 0 as the master; for a bus it is a port index or a flagged bus number; for the
// master a port index.
int32_t ExtCtlStrip_RoutingOf(tPROJECT* p, const tMIXERSTRIP* s, const void* target)
{
    // Ports are looked for first and by address, since they are not strips and must not reach the
    // cast below. Effects can't feed a port.
    for (int32_t i = 0; i < BusModel_GetOutputPortCount(p); ++i)
        if (BusModel_GetOutputPort(p, i) == target)
            return s->nKind == STRIPKIND_FX ? 0x7fffffff : i;
    if (s->nKind == STRIPKIND_MASTER || !BusModel_IsStrip(p, target))
        return 0x7fffffff;   // the master feeds output ports only
    auto* t = static_cast<const tMIXERSTRIP*>(target);
    // An effect's bus number is stored without the flag: bus 3 gives 3 here, while a bus strip
    // feeding bus 3 gets 3 with the flag added.
    if (s->nKind == STRIPKIND_FX)
        return t->nKind == STRIPKIND_MASTER ? 0 : (t->nKind == STRIPKIND_BUS ? t->nIndex : 0x7fffffff);
    if (t->nKind == STRIPKIND_MASTER)
        return BUSROUTE_MASTER;
    if (t->nKind == STRIPKIND_BUS)
        return static_cast<int32_t>(BUSROUTE_TOBUS | static_cast<uint32_t>(t->nIndex));
    return 0x7fffffff;
}

// ---- the 5.1 master's channel pairs ----

bool ExtCtlStrip_IsPair(tPROJECT* p, const void* object)
{
    return PairOf(p, object) != nullptr;
}

HRESULT ExtCtlStrip_FillPair(tPROJECT* p, void* object, tEXTCTLSTRIPINFO* info, uint32_t flags)
{
    // The row is looked up again on each call, so a pair held from before a change of mode or
    // project gets an error and not old data.
    tEXTCTLPAIR* row = PairOf(p, object);
    if (!row)
        return EXTCTL_E_NOOBJECT;
    tMIXERSTRIP* s = row->pStrip;
    info->dwClass = EXTCTLC_MASTER;
    info->nIdentity = s->nIndex;
    info->nChannels = static_cast<int32_t>(BusModel_GetMasterChannels(p));
    info->dwPanMask = (flags & EXTCTLA_PAN) ? 0u : row->dwMask;   // pairs have no pan
    info->dwOutputClasses = 0x1004;
    // Mute, solo and the effects switch belong to the whole master, so the four pairs report the
    // same state.
    if ((flags & EXTCTLA_STATE) && s->pEngine)
        info->dwState = StripState(s);
    if ((flags & EXTCTLA_AUTOMATION) && (flags & EXTCTLA_VOLUME)) {
        int32_t type = 0, levels[2] = {};
        const int32_t n = PairTouchParams(row, flags, &type, levels);
        // A pair without an automatable fader gives a count of 0, so its touch bit reads clear.
        info->dwAutomation = AnyTouched(StripParams(s), type, levels, n) ? 0x80000000u : 0u;
    }
    if (flags & EXTCTLA_VOLUME) {
        uint32_t first = 0, second = 0;
        // Splits the mask into single channels: the rear's 0x30 gives 0x10 and 0x20, and the
        // centre's 0x4 gives 0x4 twice, so both static volumes are then the same.
        PairChannels(row->dwMask, &first, &second);
        const bool stat = (flags & EXTCTLA_STATIC) != 0;
        // The automatable fader is the front pair's alone; every pair has its static levels.
        if (stat || row->dwMask == 0x3) {
            const double level = ChannelLevel(s, first);
            // Static trims reach +12 dB and the automatable fader +6 dB, so the same gain has a
            // different fader position on each.
            const float top = stat ? 12.0f : 6.0f;
            info->fVolume = ExtCtl_GainToFader(static_cast<float>(level), top);
            if (stat)
                info->fVolume2 = ExtCtl_GainToFader(static_cast<float>(ChannelLevel(s, second)), top);
            if (flags & EXTCTLA_TEXTS) {
                wchar_t text[32];
                // The text shows the first channel's level, even when the second one differs.
                DbText(level, L"", text, 32);
                info->pszText = ExtCtl_CopyText(text);
            }
        } else if (flags & EXTCTLA_TEXTS) {
            info->pszText = ExtCtl_CopyText(L"");
        }
    }
    if ((flags & EXTCTLA_METER) && s->pEngine) {
        float peaks[6] = {};
        if (SUCCEEDED(s->pEngine->GetPeaks(peaks, 6))) {
            float peak = 0.0f;
            // Channel c is bit c of the mask, so the rear pair (0x30) takes the louder of peaks 4
            // and 5.
            for (int c = 0; c < 6; ++c)
                if (row->dwMask & (1u << c))
                    peak = fmaxf(peak, peaks[c]);
            info->fMeter = MeterOf(peak);
        }
    }
    if (flags & EXTCTLA_OUTPUT) {
        // Each pair has its own output, found by its channels; a negative port means none, and the
        // driver gets null.
        const int32_t port = BusModel_GetMasterOutputByMask(p, row->dwMask);
        info->pOutput = port >= 0 ? BusModel_GetOutputPort(p, port) : nullptr;
    }
    if (flags & EXTCTLA_NAME)
        info->pszName = ExtCtl_CopyText(PairName(row->dwMask));
    return S_OK;
}

// Handles a touch first, then settles the output port, then applies switches, fader and output in
// that order.
HRESULT ExtCtlStrip_SetPair(tPROJECT* p, void* object, const tEXTCTLSTRIPINFO* info, uint32_t flags)
{
    tEXTCTLPAIR* row = PairOf(p, object);
    if (!row)
        return EXTCTL_E_NOOBJECT;
    tMIXERSTRIP* s = row->pStrip;
    if (!(flags & (EXTCTLA_STATE | EXTCTLA_VOLUME | EXTCTLA_OUTPUT)))
        return EXTCTL_S_NOCHANGE;   // pairs take no automation and no pan
    if ((flags & EXTCTLA_AUTOMATION) && (flags & EXTCTLA_VOLUME) && !(flags & EXTCTLA_CHECK)) {
        // The fader's touch, not its value: both channels of a pair at the transport position.
        int32_t type = 0, levels[2] = {};
        const int32_t n = PairTouchParams(row, flags, &type, levels);
        CParamSet* set = StripParams(s);
        const bool on = (info->dwAutomation & 0x80000000u) != 0;
        // Without a parameter set there is nothing to touch. A count of 0, as for the rear's
        // automatable fader, also ends as no change.
        return set && TouchParams(set, type, levels, n, on) ? S_OK : EXTCTL_S_NOCHANGE;
    }
    // The port is found before anything is written, so a target that is no port refuses the whole
    // request while the master is still untouched. It stays -1 when no output is asked for.
    int32_t port = -1;
    if ((flags & EXTCTLA_OUTPUT) && info->pOutput) {
        for (int32_t i = 0; i < BusModel_GetOutputPortCount(p); ++i)
            if (BusModel_GetOutputPort(p, i) == info->pOutput)
                port = i;
        if (port < 0)
            return EXTCTL_S_NOCHANGE;   // a pair feeds output ports only
    }
    if (flags & EXTCTLA_CHECK)
        return S_OK;
    bool changed = false;
    if (flags & EXTCTLA_STATE) {
        // The switches are the master's own.
        const HRESULT hr = ExtCtlStrip_Set(p, s, info, EXTCTLA_STATE);
        changed |= hr == S_OK;
    }
    if (flags & EXTCTLA_VOLUME) {
        const bool stat = (flags & EXTCTLA_STATIC) != 0;
        if (!stat && row->dwMask != 0x3)
            return changed ? S_OK : EXTCTL_S_NOCHANGE;
        uint32_t first = 0, second = 0;
        PairChannels(row->dwMask, &first, &second);
        const double gain = ExtCtl_FaderToGain(Clamp01(info->fVolume), stat ? 12.0f : 6.0f);
        // Either channel being off is enough to write both, so moving the fader also evens out a
        // pair whose trims differ.
        if (ChannelLevel(s, first) != gain || ChannelLevel(s, second) != gain) {
            // Both channels of the pair in one step.
            (void)MixerStrip_SetLevel(p, s, gain, row->dwMask, 0, 1);
            changed = true;
        }
    }
    if (port >= 0 && port != BusModel_GetMasterOutputByMask(p, row->dwMask)) {
        // The pair's mask limits the change to its own channels; the other pairs keep their ports.
        if (NK_FAILED(BusModel_SetStripOutput(p, 0, port, STRIPKIND_MASTER, row->dwMask, 1)))
            return EXTCTL_S_NOCHANGE;
        changed = true;
    }
    return changed ? S_OK : EXTCTL_S_NOCHANGE;
}

// Passes a change of the master on to the pairs as their own notices. Before a surround walk has
// filled the table, no strip matches and nothing is sent.
void ExtCtlStrip_NotifyPairs(const void* strip, uint32_t channelMask, uint32_t mask, uint32_t subCode)
{
    for (tEXTCTLPAIR& row : g_Pairs) {
        if (!row.pStrip || row.pStrip != strip)
            break;
        // All bits set means each of the four pairs is told. A narrower mask goes to the first
        // pair it overlaps and stops there: 0x20 reaches the rear pair.
        if (channelMask == 0xFFFFFFFFu) {
            (void)ExtCtl_Notify(4, mask, subCode, &row, nullptr);
        } else if (row.dwMask & channelMask) {
            (void)ExtCtl_Notify(4, mask, subCode, &row, nullptr);
            return;
        }
    }
}

// ---- input-port strips ----

namespace {

// As with pairs, the row's address is the object a driver holds. It stays valid until the rows are
// freed or rebuilt.
struct tPORTSTRIP {
    int32_t nSelector;       // 3 both channels, 1 the first, 2 the second
    INKMixerStrip* pPort;    // the project's input port (not counted: the list holds it)
};
// Owns its rows: three for each input port, in port order, with the stereo one first.
std::vector<tPORTSTRIP*> g_PortStrips;

bool PortStripsCurrent(tPROJECT* p)
{
    const int32_t n = BusModel_GetInputPortCount(p);
    // A row lost to a failed allocation also breaks the count of three a port, so the next walk
    // tries again.
    if (static_cast<size_t>(n) * 3 != g_PortStrips.size())
        return false;
    // The three rows of a port share one pointer, so comparing the first of them is enough: port 2
    // is checked at entry 6.
    for (int32_t i = 0; i < n; ++i)
        if (g_PortStrips[static_cast<size_t>(i) * 3]->pPort != BusModel_GetInputPort(p, i))
            return false;
    return true;
}

// Looks the address up without reading it, so a row that has since been freed is simply not found.
tPORTSTRIP* PortStripOf(const void* object)
{
    for (tPORTSTRIP* r : g_PortStrips)
        if (r == object)
            return r;
    return nullptr;
}

} // namespace

// After this, addresses handed out earlier are no longer found by PortStripOf.
void ExtCtlStrip_FreePortStrips()
{
    for (tPORTSTRIP* r : g_PortStrips)
        delete r;
    g_PortStrips.clear();
}

void ExtCtlStrip_RebuildPortStrips(tPROJECT* p, bool announce)
{
    // Removal is announced while the rows still exist, because the notice carries their addresses.
    if (announce)
        for (tPORTSTRIP* r : g_PortStrips)
            (void)ExtCtl_Notify(4, EXTCTL_REMOVED, 8, r, nullptr);
    ExtCtlStrip_FreePortStrips();
    // A null project leaves the list empty. Each port gets both channels, then left, then right,
    // the order PortStripsCurrent counts on.
    for (int32_t i = 0, n = p ? BusModel_GetInputPortCount(p) : 0; i < n; ++i)
        for (int32_t selector : {3, 1, 2})
            if (auto* r = new (std::nothrow) tPORTSTRIP{selector, BusModel_GetInputPort(p, i)})
                g_PortStrips.push_back(r);
}

void ExtCtlStrip_WalkPortStrips(tPROJECT* p, std::vector<void*>* out)
{
    // The list is refreshed on demand and without removal notices. Rows are kept while the ports
    // are the same, so their addresses hold from one walk to the next.
    if (!PortStripsCurrent(p))
        ExtCtlStrip_RebuildPortStrips(p, false);
    for (tPORTSTRIP* r : g_PortStrips)
        out->push_back(r);
}

bool ExtCtlStrip_IsPortStrip(const void* object)
{
    return object && PortStripOf(object) != nullptr;
}

HRESULT ExtCtlStrip_FillPortStrip(tPROJECT*, void* object, tEXTCTLSTRIPINFO* info, uint32_t flags)
{
    tPORTSTRIP* r = PortStripOf(object);
    if (!r || !r->pPort)
        return EXTCTL_E_NOOBJECT;
    info->dwClass = EXTCTLC_PORTSTRIP;
    info->nIdentity = r->pPort->GetId();
    // The selector doubles as a channel mask: 1 left, 2 right, 3 both.
    info->dwPanMask = static_cast<uint32_t>(r->nSelector);
    if (flags & EXTCTLA_NAME) {
        wchar_t stereo[64] = {}, name[80];
        // A port without a usable name is numbered from 1, so id 0 becomes "Input 1".
        if (FAILED(r->pPort->GetName(stereo, 64)) || !stereo[0])
            swprintf(stereo, 64, L"Input %d", r->pPort->GetId() + 1);
        if (r->nSelector == 3)
            wcscpy(name, stereo);
        else
            swprintf(name, 80, L"%ls %ls", stereo, r->nSelector == 1 ? L"Left" : L"Right");
        info->pszName = ExtCtl_CopyText(name);
    }
    return S_OK;
}

// The port strip a track records from: its port and channels.
void* ExtCtlStrip_TrackInput(tPROJECT* p, const tTRACK* t)
{
    // The walk is made for its side effect of bringing g_PortStrips up to date; the list it fills
    // is not used.
    std::vector<void*> walk;
    ExtCtlStrip_WalkPortStrips(p, &walk);
    // A negative record port means the default from the preferences, and record channel 0 means
    // both channels, which is selector 3. ExtCtlStrip_PortOfInput undoes the channel mapping.
    const int32_t port = t->block.audio.nRecordPort < 0 ? g_Prefs.defaultRecordPort : t->block.audio.nRecordPort;
    const int32_t selector = t->block.audio.nRecordChannel == 0 ? 3 : t->block.audio.nRecordChannel;
    for (tPORTSTRIP* r : g_PortStrips)
        if (r->pPort && r->pPort->GetId() == port && r->nSelector == selector)
            return r;
    return nullptr;
}

// False for anything that is not a live port strip, and the outputs are then left alone.
bool ExtCtlStrip_PortOfInput(const void* object, int32_t* port, int32_t* channelMode)
{
    tPORTSTRIP* r = PortStripOf(object);
    if (!r || !r->pPort)
        return false;
    *port = r->pPort->GetId();
    *channelMode = r->nSelector == 3 ? 0 : r->nSelector;
    return true;
}

// ---- tracks ----

namespace {

// The parameter whose touch bit a request's control asks for; 0 when the control has none.
int32_t TouchType(const tTRACK* t, uint32_t flags)
{
    // Volume is tested before pan, so a request with both flags concerns the volume's touch.
    const bool stat = (flags & EXTCTLA_STATIC) != 0;
    if (t->nType == TRACKTYPE_VIDEO) {
        // On a video track the volume control is the compositing level and the pan control the
        // fade to colour.
        if (flags & EXTCTLA_VOLUME)
            return stat ? PARAM_COMPOSITE_STATIC : PARAM_COMPOSITE;
        return (flags & EXTCTLA_PAN) && !stat ? PARAM_FADETOCOLOR : 0;
    }
    if (flags & EXTCTLA_VOLUME)
        return stat ? PARAM_VOLUME_STATIC : PARAM_VOLUME;
    if (flags & EXTCTLA_PAN)
        return stat ? PARAM_PAN_STATIC : PARAM_PAN;
    return 0;
}

// A video track's fade to colour, compositing mode and switch 5.
void FillVideoTrack(tTRACK* t, tEXTCTLSTRIPINFO* info, uint32_t flags)
{
    // The fade has no static partner; its text is the header's, as the level's is.
    if ((flags & EXTCTLA_PAN) && !(flags & EXTCTLA_STATIC) && t->pParamSet) {
        // The fade is stored from -1 to 1 and sent as 0 to 1, so no fade (0) reads 0.5.
        const float fade = t->pParamSet->GetValue(PARAM_FADETOCOLOR, 0);
        info->fFade = Clamp01((fade + 1.0f) * 0.5f);
        if (flags & EXTCTLA_TEXTS) {
            wchar_t text[32];
            Track_FormatFadeText(fade, text, 32);
            // A text already set for the level is freed and replaced by the fade's.
            CoTaskMemFree(info->pszText);
            info->pszText = ExtCtl_CopyText(text);
        }
    }
    if (flags & EXTCTLA_OUTPUT) {
        wchar_t name[128] = L"";
        info->nPanModes = Track_GetCompositeModeCount(t, 0);
        // One call gives both the mode's index and its name; the name is then copied for the
        // caller.
        info->nPanMode = Track_GetCompositeModeName(t, 0, name, 128);
        info->pszPanMode = ExtCtl_CopyText(name);
    }
    if (flags & EXTCTLA_INPUT)
        info->nSwitch5 = (t->block.video.dwSwitches & VTRKSW_COMPOSITECHILD) ? 0x7fffffff : 0;
}

} // namespace

// The caller's value fields are not looked at: the top automation bit alone decides between touch
// and release. False when the track has no set, the control has no parameter or nothing changed.
bool ExtCtlStrip_SetTrackTouch(tTRACK* t, const tEXTCTLSTRIPINFO* info, uint32_t flags)
{
    CParamSet* set = t->pParamSet;
    const int32_t type = TouchType(t, flags);
    if (!set || !type)
        return false;
    const int32_t index = 0;
    return TouchParams(set, type, &index, 1, (info->dwAutomation & 0x80000000u) != 0);
}

bool ExtCtlStrip_SetVideoTrack(tPROJECT* p, tTRACK* t, const tEXTCTLSTRIPINFO* info, uint32_t flags)
{
    bool changed = false;
    if ((flags & EXTCTLA_PAN) && !(flags & EXTCTLA_STATIC) && t->pParamSet)
        changed |= WriteStep(t->pParamSet, PARAM_FADETOCOLOR, 0, 2.0f * Clamp01(info->fFade) - 1.0f);
    if (flags & EXTCTLA_OUTPUT) {
        // Setting the mode makes its own undo step and notice.
        const int32_t before = Track_GetCompositeModeName(t, 0, nullptr, 0);
        if (info->nPanMode >= 0 && info->nPanMode != before) {
            (void)Track_SetCompositeMode(t, 0, info->nPanMode, 0);
            // The mode is read again because the call may have refused it; only a real difference
            // counts as a change.
            changed |= Track_GetCompositeModeName(t, 0, nullptr, 0) != before;
        }
    }
    if (flags & EXTCTLA_INPUT) {
        const bool on = info->nSwitch5 != 0;
        // Any nonzero switch value counts as on, matching the 0x7fffffff that FillVideoTrack
        // reports.
        if (on != ((t->block.video.dwSwitches & VTRKSW_COMPOSITECHILD) != 0)) {
            CEditStep step(p, EDITKIND_COMPOSITENESTING);
            // The track is saved for undo before the flag changes, and a failed save leaves the
            // flag as it was. Done gets the result either way.
            NKRESULT hr = EditTx_SaveTrack(p, t, UNDOSAVE_VIDEOBLOCK, 0);
            if (NK_SUCCEEDED(hr))
                hr = Track_SetVideoFlag(p, t, 5, on ? 1 : 0);
            step.Done(hr);
            // Just NK_S_OK counts, so another success code is not reported as a change.
            changed |= hr == NK_S_OK;
        }
    }
    return changed;
}

void ExtCtlStrip_FillTrack(tPROJECT* p, tTRACK* t, tEXTCTLSTRIPINFO* info, uint32_t flags)
{
    CParamSet* set = t->pParamSet;
    // The automation word alone, or with a control the touch bit of that control.
    if ((flags & EXTCTLA_AUTOMATION) && set) {
        // A send request alone also skips the word; TouchType finds no parameter for it, and no
        // touch bit is set.
        if (!(flags & (EXTCTLA_VOLUME | EXTCTLA_PAN | EXTCTLA_SEND))) {
            info->dwAutomation = AutomationWord(set);
        } else {
            const int32_t type = TouchType(t, flags);
            tPARAMRECORD* r = type ? set->GetParamRecord(type, 0) : nullptr;
            // Any owner counts, so the bit also shows a touch that didn't come from a surface.
            if (r && r->touchOwner != TOUCH_NONE)
                info->dwAutomation |= 0x80000000u;
        }
    }
    if (t->nType == TRACKTYPE_VIDEO)
        FillVideoTrack(t, info, flags);
    // What follows reads the audio part of the track's block, which other track types must not do.
    if (t->nType != TRACKTYPE_AUDIO)
        return;
    info->dwOutputClasses = 0x604;
    info->dwInputClasses = 0x1008;
    info->dwSendClasses = 0xC04;
    // Output bus 0 is the master; other numbers are looked up as buses.
    if (flags & EXTCTLA_OUTPUT)
        info->pOutput = t->block.audio.nOutputBus == 0 ? static_cast<void*>(BusModel_GetMasterStrip(p))
                                                       : BusModel_FindStrip(p, STRIPKIND_BUS, t->block.audio.nOutputBus);
    if ((flags & EXTCTLA_SEND) && set) {
        int32_t kind = 0, index = 0;
        const bool stat = (flags & EXTCTLA_STATIC) != 0;
        // The target is part of the driver's question, so it is saved before the send fields are
        // cleared and put back after.
        void* target = info->pSendTarget;
        memset(reinterpret_cast<uint8_t*>(info) + 104, 0, 12);
        info->pSendTarget = target;
        if (SendSlot(p, target, &kind, &index)) {
            const tTRACKSEND* send = SendOf(t, kind, index);
            const float level = set->GetValue(SendParam(kind, stat), SendIndex(kind, index));
            info->dwSendKind = 4u | (kind == STRIPKIND_BUS ? 1024u : 2048u);
            // The record's bit 0 means the send is on, while the driver's 0x1000 means it is off,
            // so the sense is turned round here and again in ExtCtlStrip_SetTrack.
            info->dwSendState = (send->dwState & 0x1) ? 0u : 0x1000u;
            // As with the pairs, the static level tops out at +12 dB and the automatable one at +6
            // dB.
            info->fSendLevel = ExtCtl_GainToFader(level, stat ? 12.0f : 6.0f);
            if (flags & EXTCTLA_NAME) {
                wchar_t name[64] = {};
                auto* s = static_cast<tMIXERSTRIP*>(target);
                BusModel_GetStripName(p, s->nKind, s->nIndex, name, 64);
                info->pszSendName = ExtCtl_CopyText(name);
            }
        }
    }
    if (flags & EXTCTLA_INPUT) {
        info->pInput = ExtCtlStrip_TrackInput(p, t);
        info->nMonitorModes = 3;
        // The monitor mode sits above the two lowest flag bits, hence the shift. With monitoring
        // switched off in the preferences the track reads as "Off", whatever mode it stores.
        const int32_t mode = g_Prefs.recordInputMonitoring
                                 ? static_cast<int32_t>((t->audioState.dwAudioFlags & TRKAUDIO_MONITORMODE) >> 2) : 0;
        info->nMonitorMode = mode;
        info->dwPanMask = t->block.audio.nRecordChannel == 0 ? 3u : static_cast<uint32_t>(t->block.audio.nRecordChannel);
        if (flags & EXTCTLA_TEXTS) {
            static const wchar_t* const kModes[] = {L"Off", L"On", L"Auto"};
            // The index is checked because the stored bits could hold more than the three modes
            // named; others show "Off".
            info->pszMonitor = ExtCtl_CopyText(kModes[mode >= 0 && mode <= 2 ? mode : 0]);
        }
    }
    if (flags & EXTCTLA_METER) {
        float levels[2] = {}, peaks[2] = {};
        const tPARAMSETHOOKS& h = ParamSet_GetHooks();
        // Without a position hook the levels are asked for at position 0; on failure the meter
        // field is left alone.
        if (NK_SUCCEEDED(Track_GetRecordLevels(t, h.pfnGetPosition ? h.pfnGetPosition() : 0, levels, peaks)))
            info->fMeter = MeterOf(fmaxf(peaks[0], peaks[1]));
    }
}

// Sets changed to true on a change and never to false, so the caller must initialise it and can
// add up several calls.
HRESULT ExtCtlStrip_SetTrack(tPROJECT* p, tTRACK* t, const tEXTCTLSTRIPINFO* info, uint32_t flags, bool* changed)
{
    CParamSet* set = t->pParamSet;
    // A reset names no selection or arm state, so both are left as they are.
    if ((flags & EXTCTLA_STATE) && !(info->dwState & EXTCTLS_RESET)) {
        const uint32_t sel = (info->dwState & EXTCTLS_SELECTED) ? uint32_t(TRKF_SELECTED) : 0u;
        if ((t->dwFlags & TRKF_SELECTED) != sel) {
            (void)Track_SetFlags(t, sel, TRKF_SELECTED);
            *changed = true;
        }
        if (t->nType == TRACKTYPE_AUDIO) {
            const bool arm = (info->dwState & EXTCTLS_ARMED) != 0;
            if (arm != ((t->dwFlags & TRKF_ARMED) != 0)) {
                const NKRESULT hr = arm ? Recorder_ArmTrack(p, t) : Recorder_DisarmTrack(t);
                // Arming can fail, and only a success counts as a change.
                if (NK_SUCCEEDED(hr))
                    *changed = true;
            }
        }
    }
    // With a control in the request the automation bit means that control's touch, which
    // ExtCtlStrip_SetTrackTouch handles, so the word is not applied.
    if ((flags & EXTCTLA_AUTOMATION) && set && !(flags & (EXTCTLA_VOLUME | EXTCTLA_PAN | EXTCTLA_SEND)))
        *changed |= SetAutomationWord(set, info->dwAutomation);
    if ((flags & EXTCTLA_SEND) && set && t->nType == TRACKTYPE_AUDIO) {
        int32_t kind = 0, index = 0;
        if (!SendSlot(p, info->pSendTarget, &kind, &index))
            return EXTCTL_S_NOCHANGE;
        const bool stat = (flags & EXTCTLA_STATIC) != 0;
        // The send flags say whether the level is meant, so a driver can switch a send without
        // moving its level.
        if (info->dwSendFlags & EXTCTLA_VOLUME) {
            const float gain = ExtCtl_FaderToGain(Clamp01(info->fSendLevel), stat ? 12.0f : 6.0f);
            *changed |= WriteStep(set, SendParam(kind, stat), SendIndex(kind, index), gain);
        }
        tTRACKSEND* send = SendOf(t, kind, index);
        const bool on = !(info->dwSendState & 0x1000);
        if (on != ((send->dwState & 0x1) != 0)) {
            // The bit is flipped in the record directly and not through the parameter set, so the
            // project's change mark and the notice to surfaces are made here by hand.
            send->dwState ^= 0x1;
            Project_OrChanges(p, PARAMCHG_VALUE);
            (void)ExtCtl_Notify(4, EXTCTL_CHANGED, (flags & EXTCTLA_STATIC) | EXTCTLA_SEND, t, nullptr);
            *changed = true;
        }
    }
    if ((flags & EXTCTLA_INPUT) && t->nType == TRACKTYPE_AUDIO) {
        const tEXTCTLHOOKS& h = ExtCtl_GetHooks();
        int32_t port = 0, mode = 0;
        if (info->pInput && ExtCtlStrip_PortOfInput(info->pInput, &port, &mode) && h.pfnSetRecordInput) {
            // The stored port is resolved to the default first, so choosing the port already used
            // through the default changes nothing.
            const int32_t current = t->block.audio.nRecordPort < 0 ? g_Prefs.defaultRecordPort : t->block.audio.nRecordPort;
            if ((port != current || mode != t->block.audio.nRecordChannel) &&
                h.pfnSetRecordInput(t, port, mode) == NK_S_OK)
                *changed = true;
        }
        const int32_t monitor = static_cast<int32_t>((t->audioState.dwAudioFlags & TRKAUDIO_MONITORMODE) >> 2);
        // A new mode is taken only while monitoring is enabled, only from 0 to 2, and only when it
        // differs from the stored one. The track's own mode is compared, not the "Off" reported
        // while monitoring is disabled.
        if (g_Prefs.recordInputMonitoring && info->nMonitorMode >= 0 && info->nMonitorMode <= 2 &&
            info->nMonitorMode != monitor && h.pfnSetInputMonitorMode &&
            h.pfnSetInputMonitorMode(t, info->nMonitorMode) == NK_S_OK)
            *changed = true;
    }
    return S_OK;
}

// The copy is made with CoTaskMemAlloc and must be freed with CoTaskMemFree. The text must not be
// null; the result is null when memory runs out.
wchar_t* ExtCtl_CopyText(const wchar_t* text)
{
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    auto* out = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (out)
        memcpy(out, text, bytes);
    return out;
}
