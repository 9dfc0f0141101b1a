#include "audio/bus/bus_out.h"

#include <math.h>
#include <string.h>

#include "audio/mix/audio_mix.h"
#include "audio/mix/audio_pan.h"
#include "framework/mem.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "nkaudio.h"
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

} // namespace

int32_t BusOut_ApplyStripGain(tMIXBLOCK* b, float* dst, int32_t count)
{
    INKMixerStrip* s = StripOf(b);
    if (!s || !dst || count <= 0 || b->wfx.nChannels != 2)
        return NKHOST_INPLACE;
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
    if (s->IsMuted() == S_OK) {
        memset(dst, 0, sizeof(float) * static_cast<size_t>(count) * 2);
        return NKHOST_INPLACE;
    }
    const bool hw = Hardware(p, s);
    float gl, gr;
    GroupLevels(s, b->dwSpeakerMask, &gl, &gr);
    // Dim acts on what goes to the speakers while playing; a render is never dimmed.
    if (hw && g_Prefs.dimMixerOutput && !(state && state->nMode == ENGINEMODE_RENDER) && g_BusyCount.load() == 0) {
        float dim = static_cast<float>(pow(10.0, -g_Prefs.dimAttenuation / 20.0));
        gl *= dim;
        gr *= dim;
    }
    int32_t type = s->GetPanType();
    float pan = 0;
    if (!hw) {
        tNKPAN k = {};
        s->GetPan(&k);
        pan = static_cast<float>(k.x < -1 ? -1 : k.x > 1 ? 1 : k.x);
    }
    const bool matrix = !hw && (pan != 0.0f || type == PANTYPE_CONSTANTPOWER || type == PANTYPE_BALANCE3 ||
                                type == PANTYPE_BALANCE6 || type == PANTYPE_FILM);
    if (matrix) {
        tPANINPUT in = {gl, gr, pan, 0, 0, 0, PANSPK_ALL};
        tPANMATRIX m = {gl, gr, 0, 0};
        PanLaw_Compute(&in, &m, type, PANGROUP_STEREO);
        float copy[kChunk * 2];
        for (int32_t done = 0; done < count;) {
            int32_t n = count - done < kChunk ? count - done : kChunk;
            memcpy(copy, dst + done * 2, sizeof(float) * n * 2);
            AudioMix_ApplyPanMatrix(dst + done * 2, copy, n, &m, 0);
            done += n;
        }
    } else {
        AudioMix_ApplyGains(dst, dst, count, gl, gr, 0);
    }
    if (p->lowPass.bEnabled && (b->dwSpeakerMask & 0x8) && b->nMixerType == NKMIXER_51)
        if (tLFEFILTER* f = LfeFilter(p, b->wfx.nSamplesPerSec))
            FilterLfe(f, dst, count);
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
