#include "audio/bus/bus_out.h"

#include <math.h>
#include <medparam.h>
#include <string.h>

#include <atomic>

#include "audio/mix/audio_mix.h"
#include "audio/mix/audio_pan.h"
#include "audio/mix/constant_envelopes.h"
#include "audio/mix/mix_stage.h"
#include "framework/helpers.h"
#include "framework/mem.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_track_row.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/fx_automation.h"
#include "model/param_set.h"
#include "model/strip_data.h"
#include "model/surround_envelopes.h"
#include "nkaudio.h"
#include "nkguard.h"
#include "nklist.h"
#include "project.h"

namespace {

constexpr int32_t kChunk = 512;
// Biquad sections of the LFE low-pass by quality ("Preview", "Good", "Best").
constexpr int32_t kSections[3] = {1, 2, 4};

// The LFE filter the project owns (its memory is the project's; only engine threads touch it).
struct tLFEFILTER {
    int32_t nSections;
    tNKIIR sections[4];
};

INKMixerStrip* StripOf(tMIXBLOCK* b)
{
    return static_cast<INKMixerStrip*>(b->pStrip);
}

// The strip's two levels for the block's channel group.
void GroupLevels(INKMixerStrip* s, uint32_t mask, float* l, float* r)
{
    uint32_t first = 0, second = 0;
    if (mask & 0x3) {
        first = 1, second = 2;
    } else if (mask & 0xC) {
        first = 4, second = 8;
    } else if (mask & 0x30) {
        first = 0x10, second = 0x20;
    }
    double a = 0, z = 0;
    if (first) {
        s->GetLevel(first, &a);
        s->GetLevel(second, &z);
    }
    *l = static_cast<float>(a);
    *r = static_cast<float>(z);
}

// Designs the project's LFE low-pass for the settings and rate when they changed; null without one.
tLFEFILTER* LfeFilter(tPROJECT* p, uint32_t rate)
{
    tLOWPASSSETTINGS& lp = p->lowPass;
    int32_t quality = lp.nOrder < 0 ? 0 : lp.nOrder > 2 ? 2 : lp.nOrder;
    if (lp.pFilter && lp.nDesignCutoff == lp.nCutoffHz && lp.nDesignOrder == quality && lp.dwDesignRate == rate)
        return static_cast<tLFEFILTER*>(lp.pFilter);
    lp.nDesignCutoff = lp.nCutoffHz;
    lp.nDesignOrder = quality;
    lp.dwDesignRate = rate;
    if (!lp.pFilter) {
        lp.pFilter = Mem_Alloc(sizeof(tLFEFILTER));
        if (!lp.pFilter)
            return nullptr;
    }
    tLFEFILTER* f = static_cast<tLFEFILTER*>(lp.pFilter);
    memset(f, 0, sizeof(*f));
    f->nSections = kSections[quality];
    for (int32_t i = 0; i < f->nSections; ++i)
        if (FAILED(NkAudio_IIRLowPassInit(&f->sections[i], 1, lp.nCutoffHz, rate, 0.70710678118654752))) {
            Mem_Free(lp.pFilter);
            lp.pFilter = nullptr;
            return nullptr;
        }
    return f;
}

// The second channel of a centre/LFE pair through the filter, in place.
void FilterLfe(tLFEFILTER* f, float* block, int32_t count)
{
    float mono[kChunk];
    for (int32_t done = 0; done < count;) {
        int32_t n = count - done < kChunk ? count - done : kChunk;
        for (int32_t i = 0; i < n; ++i)
            mono[i] = block[(done + i) * 2 + 1];
        for (int32_t s = 0; s < f->nSections; ++s)
            NkAudio_IIRProcess(&f->sections[s], mono, n);
        for (int32_t i = 0; i < n; ++i)
            block[(done + i) * 2 + 1] = mono[i];
        done += n;
    }
}

bool Hardware(tPROJECT* p, INKMixerStrip* s)
{
    return BusModel_HasHardwareOutput(p, s->GetKind(), s->GetIndex());
}

// The strip's bus track row, found through the engine strip's record list.
CBusTrackRow* RowOf(INKMixerStrip* s)
{
    void* data = nullptr;
    if (FAILED(s->GetDataList(&data, nullptr)) || !data)
        return nullptr;
    const tNKLIST* list = static_cast<const tNKLIST*>(data);
    for (int32_t i = 0; list->pItems && i < list->nCount; ++i) {
        CStripData* r = static_cast<CStripData**>(list->pItems)[i];
        if (r && r->m_nKind == STRIPDATA_BUSROW)
            return r->GetBusRow();
    }
    return nullptr;
}

// What the strip's automation asks of one block: a volume envelope or the automated volume, a pan
// envelope or the automated pan offset (never for a hardware output), and the mute.
struct tBUSAUTOMATION {
    float gain = 1.0f;
    float panOffset = 0.0f;
    tENVELOPE* volume = nullptr;
    tENVELOPE* pan = nullptr;
    tENVELOPE* muteEnvelope = nullptr;
    bool muted = false;
};

tBUSAUTOMATION Automation(INKMixerStrip* s, bool hw)
{
    tBUSAUTOMATION a;
    const bool stripMuted = s->IsMuted() == S_OK;
    CBusTrackRow* row = RowOf(s);
    CParamSet* set = row ? BusTrackRow_GetParamSet(row) : nullptr;
    if (!set) {
        a.muted = stripMuted;
        return a;
    }
    if (ParamSet_IsAutomated(set, PARAM_VOLUME, 0))
        a.volume = ParamSet_FindEnvelope(set, PARAM_VOLUME, 0);
    else
        a.gain = set->GetValue(PARAM_VOLUME, 0);
    if (!hw) {
        if (ParamSet_IsAutomated(set, PARAM_PAN, 0))
            a.pan = ParamSet_FindEnvelope(set, PARAM_PAN, 0);
        else
            a.panOffset = set->GetValue(PARAM_PAN, 0);
    }
    if (ParamSet_IsAutomated(set, PARAM_MUTE, 0)) {
        a.muteEnvelope = ParamSet_FindEnvelope(set, PARAM_MUTE, 0);
        a.muted = stripMuted;
    } else {
        a.muted = set->GetValue(PARAM_MUTE, 0) != 0.0f || stripMuted;
    }
    return a;
}

// Envelopes that are not pushed into their plug-in: hidden with their effect, or automation off.
constexpr uint32_t kEnvelopeNotApplied = ENVF_HIDDEN | 0x4;
const GUID kIID_IMediaParams = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};

// Runs of the engine: a strip effect's state that has not seen this run starts its plug-in time over.
std::atomic<int32_t> g_FxRun{1};

void ApplyFxAutomation(INKMixerStrip* s, int64_t position, int32_t count, uint32_t rate)
{
    CBusTrackRow* row = RowOf(s);
    CParamSet* set = row ? BusTrackRow_GetParamSet(row) : nullptr;
    tENVELOPESET* envelopes = row ? BusTrackRow_GetEnvelopeSet(row, 0) : nullptr;
    tNKLIST* states = row ? CBusTrackRow_GetFxAutomationList(row, 1) : nullptr;
    const int32_t n = envelopes ? EnvelopeSet_GetCount(envelopes) : 0;
    if (!envelopes || !rate || (n <= 0 && (!states || states->nCount <= 0)))
        return;
    const int64_t time = Time_FromSampleCount(position, rate);
    const int64_t length = Time_FromSampleCount(position + count, rate) - time;
    // Plug-ins that take segments get them ahead of time, sample-accurately; the others get values.
    uint64_t fed = 0;
    const int32_t run = g_FxRun.load(std::memory_order_acquire);
    for (int32_t i = 0; states && i < states->nCount; ++i) {
        tFXAUTOMATION* state = static_cast<tFXAUTOMATION**>(states->pItems)[i];
        if (!state || state->bNoSegments || state->nEffectIndex < 0 || state->nEffectIndex >= 64)
            continue;
        // A plug-in that faulted in this run is fed no more (its strip takes it out of the run).
        const int restart = state->nRun != run;
        if (restart)
            state->dwFault = 0;
        else if (state->dwFault)
            continue;
        IUnknown* plugIn = nullptr;
        if (FAILED(s->GetFxAt(state->nEffectIndex, &plugIn)) || !plugIn)
            continue;
        IMediaParams* params = nullptr;
        uint32_t fault = NkGuard_CallForeignFn([&] {
            return static_cast<int32_t>(plugIn->QueryInterface(kIID_IMediaParams, reinterpret_cast<void**>(&params)));
        });
        if (!fault && params) {
            state->nRun = run;
            if (FxAutomation_Feed(state, params, envelopes, time, length, restart, set) != NK_S_FALSE)
                fed |= uint64_t(1) << state->nEffectIndex;
            fault = state->dwFault;
            if (!fault)
                fault = NkGuard_CallForeignFn([&] { return static_cast<int32_t>(params->Release()); });
        }
        if (!fault)
            fault = NkGuard_CallForeignFn([&] { return static_cast<int32_t>(plugIn->Release()); });
        state->dwFault = fault;
    }
    for (int32_t i = 0; i < n; ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(envelopes, i);
        if (!e || !EnvelopeKind_IsPlugIn(e->nKind) || e->nEffectId < 0 || (e->dwFlags & kEnvelopeNotApplied) ||
            !ParamSet_IsAutomated(set, PARAM_PLUGIN, e->nKind - ENVKIND_PLUGIN_FIRST))
            continue;
        if (e->nEffectId < 64 && ((fed >> e->nEffectId) & 1))
            continue;   // fed above
        IUnknown* plugIn = nullptr;
        if (FAILED(s->GetFxAt(e->nEffectId, &plugIn)) || !plugIn)
            continue;
        float value;
        {
            CEnvelopeReadScope reader(e);
            value = static_cast<float>(reader.ValueAt(time));
        }
        const DWORD index = e->dwParamIndex;
        // The plug-in's own code: a fault there is its strip's to report when it next processes.
        (void)NkGuard_CallForeignFn([&] {
            IMediaParams* params = nullptr;
            if (SUCCEEDED(plugIn->QueryInterface(kIID_IMediaParams, reinterpret_cast<void**>(&params))) && params) {
                params->SetParam(index, value);
                params->Release();
            }
            plugIn->Release();
            return 0;
        });
    }
}

struct tBUSSPAN {
    const WAVEFORMATEX* format;
    const tBUSAUTOMATION* automation;
    float gl, gr;
    float pan;
    int32_t type;
    bool hw;
    bool surround;
};

// One unmuted stretch of the block, in place, through the stage its envelopes and pan call for.
void MixSpan(const tBUSSPAN& span, float* dst, int64_t pos, int32_t count)
{
    const tBUSAUTOMATION& a = *span.automation;
    const bool matrix = !span.hw && !span.surround && !a.pan && MixStage_NeedsPanMatrix(span.pan, span.type);
    if (!a.volume && !a.pan) {
        if (!matrix) {
            AudioMix_ApplyGains(dst, dst, count, span.gl, span.gr, 0);
            return;
        }
        tPANINPUT in = {span.gl, span.gr, span.pan, 0, 0, 0, PANSPK_ALL};
        tPANMATRIX m = {span.gl, span.gr, 0, 0};
        PanLaw_Compute(&in, &m, span.type, PANGROUP_STEREO);
        float copy[kChunk * 2];
        for (int32_t done = 0; done < count;) {
            const int32_t n = count - done < kChunk ? count - done : kChunk;
            memcpy(copy, dst + done * 2, sizeof(float) * n * 2);
            AudioMix_ApplyPanMatrix(dst + done * 2, copy, n, &m, 0);
            done += n;
        }
        return;
    }
    // The stages read a copy of each piece and write the block.
    float copy[kChunk * 2];
    float scratch[kChunk * 2];
    tMIXSTAGE st = {};
    st.pFormat = span.format;
    st.fGainL = span.gl;
    st.fGainR = span.gr;
    st.fPan = span.pan;
    st.fCentre = 1.0f;
    st.pVolume1 = a.volume;
    st.apPan[0] = a.pan;
    st.nPanType = span.type;
    st.dwSpeakers = PANSPK_ALL;
    for (int32_t done = 0; done < count;) {
        const int32_t piece = count - done < kChunk ? count - done : kChunk;
        memcpy(copy, dst + done * 2, sizeof(float) * piece * 2);
        for (int32_t at = 0; at < piece;) {
            st.pDirect = copy + at * 2;
            st.nDirectFrames = piece - at;
            st.nFramesWanted = piece - at;
            st.nEnvelopePos = pos + done + at;
            float* out = dst + (done + at) * 2;
            int32_t n;
            if (a.pan)
                n = a.volume ? MixStage_VolumePanEnvelope(&st, out, scratch, 0, 0)
                             : MixStage_PanEnvelope(&st, out, scratch, 0, 0);
            else
                n = matrix ? MixStage_PanVolume(&st, out, scratch, 0, 0) : MixStage_Volume(&st, out, scratch, 0, 0);
            if (n <= 0) {
                // A stage that stops short leaves the rest at the static gains.
                AudioMix_ApplyGains(out, copy + at * 2, piece - at, span.gl, span.gr, 0);
                break;
            }
            at += n;
        }
        done += piece;
    }
}

} // namespace

void BusOut_BeginRun()
{
    g_FxRun.fetch_add(1, std::memory_order_acq_rel);
}

int32_t BusOut_ApplyStripGain(tMIXBLOCK* b, float* dst, int32_t count)
{
    INKMixerStrip* s = StripOf(b);
    if (!s || !dst || count <= 0 || b->wfx.nChannels != 2)
        return NKHOST_INPLACE;
    // Before the strip's graph runs: its plug-ins' automated parameters at the block's first frame.
    ApplyFxAutomation(s, b->nPosition, count, b->wfx.nSamplesPerSec);
    double l = 1, r = 1;
    s->GetInputLevel(1, &l);
    s->GetInputLevel(2, &r);
    if (l != 1.0 || r != 1.0)
        AudioMix_ApplyGains(dst, dst, count, static_cast<float>(l), static_cast<float>(r), 0);
    return NKHOST_INPLACE;
}

int32_t BusOut_ProcessBlock(tENGINESTATE* state, tPROJECT* p, tMIXBLOCK* b, float* dst, int32_t count)
{
    INKMixerStrip* s = StripOf(b);
    const int32_t ch = b->wfx.nChannels;
    if (!dst || count <= 0)
        return NKHOST_INPLACE;
    if (!s || s->GetId() == -1) {
        memset(dst, 0, sizeof(float) * static_cast<size_t>(count) * ch);
        return NKHOST_SILENT;
    }
    if (ch != 2)
        return 0;   // the mixer applies its own levels to other layouts
    const bool hw = Hardware(p, s);
    tBUSAUTOMATION a = Automation(s, hw);
    if (a.muted) {
        memset(dst, 0, sizeof(float) * static_cast<size_t>(count) * 2);
        return NKHOST_INPLACE;
    }
    tBUSSPAN span = {};
    span.format = &b->wfx;
    span.automation = &a;
    GroupLevels(s, b->dwSpeakerMask, &span.gl, &span.gr);
    span.gl *= a.gain;
    span.gr *= a.gain;
    // Dim acts on what goes to the speakers while playing; a render is never dimmed.
    if (hw && g_Prefs.dimMixerOutput && !(state && state->nMode == ENGINEMODE_RENDER) && g_BusyCount.load() == 0) {
        float dim = static_cast<float>(pow(10.0, -g_Prefs.dimAttenuation / 20.0));
        span.gl *= dim;
        span.gr *= dim;
    }
    span.type = s->GetPanType();
    // A strip that feeds a 5.1 master directly is placed by its surround pan when it is mixed in.
    span.surround = b->nMixerType == NKMIXER_51 && BusModel_HasSurroundPan(p, s->GetKind(), s->GetIndex());
    if (span.surround)
        a.pan = nullptr;
    if (!hw && !span.surround) {
        tNKPAN k = {};
        s->GetPan(&k);
        const double x = a.panOffset + k.x;
        span.pan = static_cast<float>(x < -1 ? -1 : x > 1 ? 1 : x);
    }
    span.hw = hw;
    // Runs of the mute envelope's value: a run at 0 is silence, the rest is mixed.
    if (!a.muteEnvelope) {
        MixSpan(span, dst, b->nPosition, count);
    } else {
        for (int32_t done = 0; done < count;) {
            int32_t run = 0, r1 = 0, r2 = 0;
            const int32_t v = Envelope_GetConstantRun(a.muteEnvelope, &b->wfx, b->nPosition + done, count - done,
                                                      &run, &r1, &r2);
            if (run <= 0 || run > count - done)
                run = count - done;
            float* at = dst + static_cast<size_t>(done) * 2;
            if (v == ENVRUN_OFF)
                memset(at, 0, sizeof(float) * static_cast<size_t>(run) * 2);
            else
                MixSpan(span, at, b->nPosition + done, run);
            done += run;
        }
    }
    if (p->lowPass.bEnabled && (b->dwSpeakerMask & 0x8) && b->nMixerType == NKMIXER_51)
        if (tLFEFILTER* f = LfeFilter(p, b->wfx.nSamplesPerSec))
            FilterLfe(f, dst, count);
    return NKHOST_INPLACE;
}

// The surround mix of a strip into a 5.1 master: its position (the engine's pan with the row's
// automated pan, front-back and centre, or their envelopes) through the strip's pan law, group by
// group. The output stage has applied its gains and mute already.
int32_t NKCALL Bus_MixCallback(tMIXBLOCK* b, float* dst, const float* src, int32_t count)
{
    if (!b || b->nMixerType != NKMIXER_51 || !dst || !src || count <= 0 || b->wfx.nChannels != 2)
        return 0;
    INKMixerStrip* s = StripOf(b);
    if (!s || s->GetId() == -1)
        return NKHOST_SILENT;
    CBusTrackRow* row = RowOf(s);
    CParamSet* set = row ? BusTrackRow_GetParamSet(row) : nullptr;
    if (!set)
        return count;   // the mixer's own mix
    tNKPAN k = {};
    s->GetPan(&k);
    tMIXSTAGE st = {};
    st.pFormat = &b->wfx;
    st.fGainL = st.fGainR = 1.0f;
    st.nPanType = s->GetPanType();
    // The strip's speakers as a track's: a speaker switched off gets nothing of it, and a mask of the
    // LFE alone feeds the LFE only.
    st.dwSpeakers = static_cast<uint32_t>(StripPan_SpeakerMask(k.speakerMask));
    auto automated = [&](int32_t type) {
        return ParamSet_IsAutomated(set, type, 0) ? ParamSet_FindEnvelope(set, type, 0) : nullptr;
    };
    tENVELOPE* pan = automated(PARAM_PAN);
    tENVELOPE* centre = automated(PARAM_CENTER);
    tENVELOPE* smooth = automated(PARAM_SMOOTHNESS);
    const bool envelopes = pan || centre || smooth;
    auto clamp = [](double v, double lo, double hi) { return static_cast<float>(v < lo ? lo : v > hi ? hi : v); };
    if (envelopes) {
        tENVELOPE* depth = pan ? ParamSet_FindEnvelope(set, PARAM_SURROUNDY, 0) : nullptr;
        st.apPan[0] = pan ? pan : MixStage_ConstantEnvelope(4, ENVKIND_PAN, -set->GetValue(PARAM_PAN, 0));
        st.apPan[1] = depth ? depth : MixStage_ConstantEnvelope(5, ENVKIND_SURROUNDPAN, set->GetValue(PARAM_SURROUNDY, 0));
        st.apPan[2] = smooth ? smooth : MixStage_ConstantEnvelope(6, ENVKIND_SMOOTHNESS, set->GetValue(PARAM_SMOOTHNESS, 0));
        st.apPan[3] = centre ? centre : MixStage_ConstantEnvelope(7, ENVKIND_CENTER, set->GetValue(PARAM_CENTER, 0));
        st.fPan = clamp(k.x, -1, 1);
        st.fDepth = clamp(k.y, -1, 1);
        st.fCentre = clamp(k.center, 0, 4);
    } else {
        st.fPan = clamp(set->GetValue(PARAM_PAN, 0) + k.x, -1, 1);
        st.fDepth = clamp(set->GetValue(PARAM_SURROUNDY, 0) + k.y, -1, 1);
        st.fCentre = clamp(set->GetValue(PARAM_CENTER, 0) * k.center, 0, 4);
    }
    static const uint32_t kGroups[3] = {PANGROUP_FRONT, PANGROUP_CENTRE, PANGROUP_REAR};
    float pair[kChunk * 2];
    float scratch[kChunk * 2];
    for (int32_t done = 0; done < count;) {
        const int32_t piece = count - done < kChunk ? count - done : kChunk;
        for (int g = 0; g < 3; ++g) {
            for (int32_t at = 0; at < piece;) {
                st.pDirect = src + static_cast<size_t>(done + at) * 2;
                st.nDirectFrames = st.nFramesWanted = piece - at;
                st.nEnvelopePos = b->nPosition + done + at;
                float* out = pair + at * 2;
                const int32_t n = envelopes ? MixStage_PanEnvelopeSurround(&st, out, scratch, 0, 0, kGroups[g])
                                            : MixStage_PanSurround(&st, out, scratch, 0, kGroups[g]);
                if (n <= 0) {
                    memset(out, 0, sizeof(float) * static_cast<size_t>(piece - at) * 2);
                    break;
                }
                at += n;
            }
            for (int32_t f = 0; f < piece; ++f) {
                float* o = dst + static_cast<size_t>(done + f) * 6 + 2 * g;
                o[0] += pair[f * 2];
                o[1] += pair[f * 2 + 1];
            }
        }
        done += piece;
    }
    return NKHOST_INPLACE;
}

int32_t NKCALL Mixer_ChannelConvertCallback(const WAVEFORMATEX* df, float* dst, const WAVEFORMATEX* sf,
                                            const float* src, int32_t count)
{
    if (!df || !sf || !dst || !src || sf->nChannels != 6 || (df->nChannels != 2 && df->nChannels != 1))
        return 1;
    const float front = g_Prefs.downmix51DownmixFrontRatio;
    const float rear = g_Prefs.downmix51DownmixRearRatio;
    const float centre = g_Prefs.downmix51DownmixCenterRatio;
    for (int32_t i = 0; i < count; ++i) {
        const float* f = src + static_cast<size_t>(i) * 6;
        // The LFE is dropped; the centre goes to both sides.
        float l = front * f[0] + centre * f[2] + rear * f[4];
        float r = front * f[1] + centre * f[2] + rear * f[5];
        if (df->nChannels == 2) {
            dst[i * 2] += l;
            dst[i * 2 + 1] += r;
        } else {
            dst[i] += 0.5f * (front * (f[0] + f[1]) + centre * (f[2] + f[3]) + rear * (f[4] + f[5]));
        }
    }
    return 0;
}
