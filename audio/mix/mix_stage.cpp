// The mix stages: a source fetch, then a chain of passes (gains, static pan, volume envelopes, pan
// envelope), each stopping at or before the frames of the pass before it. Passes into the scratch
// block overwrite it at unity gains; only the last pass honours the caller's add flag and gains.
#include "audio/mix/mix_stage.h"

#include <algorithm>

namespace {

// Each name spells its passes in running order: PanVolumeTwice is the static pan, then pVolume1,
// then pVolume2. A new value needs its chain added to the switch in Run.
enum class EStage {
    Gain,
    Pan,
    Volume,
    VolumeTwice,
    PanVolume,
    PanVolumeTwice,
    PanEnvelope,
    VolumePanEnvelope,
    VolumeTwicePanEnvelope
};

// The stretch the passes may read. No address: silence up to n.
struct tFetch {
    const float* src;
    int32_t      n;
};

// The track buffer wins over the direct one, which is read from its first frame whatever
// nSourcePos says. Nothing here moves a position, so after a short answer the caller has to
// advance the stage before calling again.
tFetch FetchSource(tMIXSTAGE* s)
{
    const int32_t wanted = std::max(s->nFramesWanted, 0);
    if (!s->pSource) {
        if (s->pDirect && s->nDirectFrames > 0)
            return {s->pDirect, std::min(wanted, s->nDirectFrames)};
        s->dwStatus |= MIXSTAGE_READFAILED;
        return {nullptr, wanted};
    }
    const int64_t start = s->pSource->GetStart();
    // With start 100, position 40 and 512 frames wanted, this answers 60 silent frames, so the
    // next call can begin exactly on stored audio. The minimum is taken in 64 bits and is at most
    // wanted, so it fits the narrower count.
    if (s->nSourcePos < start) {
        // Nothing stored yet: silence up to the first stored frame.
        return {nullptr, static_cast<int32_t>(std::min<int64_t>(wanted, start - s->nSourcePos))};
    }
    void* at = nullptr;
    uint32_t frames = 0;
    if (NK_FAILED(s->pSource->GetReadRegion(s->nSourcePos, &at, &frames)) || !at || frames == 0) {
        // Unreadable or not stored: the stretch is heard as silence, never as what the memory held.
        s->dwStatus |= MIXSTAGE_READFAILED;
        return {nullptr, wanted};
    }
    return {static_cast<const float*>(at), static_cast<int32_t>(std::min<uint32_t>(wanted, frames))};
}

// The initialiser goes by position, and the two structs differ: tMIXSTAGE has fUnused before
// fCentre, while the pan law's input takes the centre first. Swapping them would still compile and
// hand the law a wrong centre.
tPANINPUT PanInput(const tMIXSTAGE* s, float gl, float gr)
{
    return {gl, gr, s->fPan, s->fDepth, s->fCentre, s->fUnused, s->dwSpeakers};
}

void StaticPan(const tMIXSTAGE* s, const tPANINPUT& in, const float* src, float* dst, int32_t n, int add,
               bool surround, uint32_t mask)
{
    // PanLaw_Compute writes nothing for an unknown pan type or a mask without a full speaker pair,
    // so the matrix must start as zeros.
    tPANMATRIX m = {};
    PanLaw_Compute(&in, &m, s->nPanType, surround ? mask : PANGROUP_STEREO);
    AudioMix_ApplyPanMatrix(dst, src, n, &m, add);
}

// The pan pass of the static-pan-then-volume stages, at unity gains into the scratch block.
void UnityPan(const tMIXSTAGE* s, const float* src, float* scratch, int32_t n, bool surround, uint32_t mask)
{
    // Unity gains are enough because the laws scale by output side, so the volume pass that
    // follows can apply the real left and right gains. The stereo group reads neither depth,
    // centre nor speaker bits, hence the zeros.
    const tPANINPUT in = surround ? PanInput(s, 1.0f, 1.0f) : tPANINPUT{1.0f, 1.0f, s->fPan, 0, 0, 0, 0};
    StaticPan(s, in, src, scratch, n, 0, surround, mask);
}

// Two volume passes can share nEnvelopePos because frame 0 of the scratch block is still frame 0
// of the fetch.
int32_t Volume(const tMIXSTAGE* s, tENVELOPE* e, const float* src, float* dst, int32_t n, float gl, float gr,
               int oneValue, int add)
{
    return AudioMix_VolumeEnvelope(s->pFormat, dst, src, s->nEnvelopePos, n, gl, gr, e, oneValue, add);
}

int32_t PanEnvelope(const tMIXSTAGE* s, const float* src, float* dst, int32_t n, int oneValue, int add, bool surround,
                    uint32_t mask)
{
    if (surround)
        return AudioMix_SurroundPanEnvelope(s->pFormat, dst, src, s->nEnvelopePos, 0, n, s->fGainL, s->fPan,
                                            s->fDepth, s->fCentre, s->apPan, oneValue, add, s->nPanType,
                                            s->dwSpeakers, mask);
    return AudioMix_PanEnvelope(s->pFormat, dst, src, s->nEnvelopePos, n, s->fGainL, s->fGainR, s->fPan, s->apPan[0],
                                oneValue, add, s->nPanType);
}

// Each pass gets the count the previous one answered, because scratch frames beyond it are stale.
// With 512 frames fetched, a first envelope that stops at 300 and a second at 200, the stage
// answers 200 and the surplus is worked out again on the next call.
int32_t Run(EStage kind, tMIXSTAGE* s, float* dst, float* scratch, int oneValue, int add, bool surround,
            uint32_t mask)
{
    const tFetch f = FetchSource(s);
    if (f.n <= 0)
        return 0;
    // Adding silence changes nothing, so dst is left alone; when writing over, zeros must replace
    // the old contents. Either way the frames count as done, or the caller would not get past the
    // gap.
    if (!f.src) {
        if (!add)
            std::fill(dst, dst + 2 * static_cast<size_t>(f.n), 0.0f);
        return f.n;
    }
    const float gl = s->fGainL, gr = s->fGainR;
    int32_t n = f.n;
    switch (kind) {
    case EStage::Gain: AudioMix_ApplyGains(dst, f.src, n, gl, gr, add); return n;
    case EStage::Pan: StaticPan(s, PanInput(s, gl, gr), f.src, dst, n, add, surround, mask); return n;
    case EStage::Volume: return Volume(s, s->pVolume1, f.src, dst, n, gl, gr, oneValue, add);
    case EStage::VolumeTwice:
        n = Volume(s, s->pVolume1, f.src, scratch, n, 1.0f, 1.0f, oneValue, 0);
        return Volume(s, s->pVolume2, scratch, dst, n, gl, gr, oneValue, add);
    case EStage::PanVolume:
        UnityPan(s, f.src, scratch, n, surround, mask);
        return Volume(s, s->pVolume1, scratch, dst, n, gl, gr, oneValue, add);
    case EStage::PanVolumeTwice:
        UnityPan(s, f.src, scratch, n, surround, mask);
        // Runs in place on the scratch block, so the volume pass has to read a frame before it
        // writes it.
        n = Volume(s, s->pVolume1, scratch, scratch, n, 1.0f, 1.0f, oneValue, 0);
        return Volume(s, s->pVolume2, scratch, dst, n, gl, gr, oneValue, add);
    case EStage::PanEnvelope: return PanEnvelope(s, f.src, dst, n, oneValue, add, surround, mask);
    case EStage::VolumePanEnvelope:
        n = Volume(s, s->pVolume1, f.src, scratch, n, 1.0f, 1.0f, oneValue, 0);
        return PanEnvelope(s, scratch, dst, n, oneValue, add, surround, mask);
    case EStage::VolumeTwicePanEnvelope:
        n = Volume(s, s->pVolume1, f.src, scratch, n, 1.0f, 1.0f, oneValue, 0);
        n = Volume(s, s->pVolume2, scratch, scratch, n, 1.0f, 1.0f, oneValue, 0);
        return PanEnvelope(s, scratch, dst, n, oneValue, add, surround, mask);
    }
    return n;
}

} // namespace

// At pan 0 add-channels and the 0 dB balance give gains of exactly 1. Constant power and film give
// about 0.707 there, the other balance laws about 0.708 and 0.501, so those need the matrix even
// when centred.
bool MixStage_NeedsPanMatrix(float pan, int32_t type)
{
    return pan != 0.0f || type == PANTYPE_CONSTANTPOWER || type == PANTYPE_BALANCE3 || type == PANTYPE_BALANCE6 ||
           type == PANTYPE_FILM;
}

int32_t MixStage_Gain(tMIXSTAGE* s, float* d, float* t, int add)
{
    return Run(EStage::Gain, s, d, t, 0, add, false, 0);
}
int32_t MixStage_Pan(tMIXSTAGE* s, float* d, float* t, int add)
{
    return Run(EStage::Pan, s, d, t, 0, add, false, 0);
}
int32_t MixStage_Volume(tMIXSTAGE* s, float* d, float* t, int one, int add)
{
    return Run(EStage::Volume, s, d, t, one, add, false, 0);
}
int32_t MixStage_VolumeTwice(tMIXSTAGE* s, float* d, float* t, int one, int add)
{
    return Run(EStage::VolumeTwice, s, d, t, one, add, false, 0);
}
int32_t MixStage_PanVolume(tMIXSTAGE* s, float* d, float* t, int one, int add)
{
    return Run(EStage::PanVolume, s, d, t, one, add, false, 0);
}
int32_t MixStage_PanVolumeTwice(tMIXSTAGE* s, float* d, float* t, int one, int add)
{
    return Run(EStage::PanVolumeTwice, s, d, t, one, add, false, 0);
}
// apPan[0] must be set, because AudioMix_PanEnvelope takes that envelope's lock before it mixes.
int32_t MixStage_PanEnvelope(tMIXSTAGE* s, float* d, float* t, int one, int add)
{
    return Run(EStage::PanEnvelope, s, d, t, one, add, false, 0);
}
int32_t MixStage_VolumePanEnvelope(tMIXSTAGE* s, float* d, float* t, int one, int add)
{
    return Run(EStage::VolumePanEnvelope, s, d, t, one, add, false, 0);
}
int32_t MixStage_VolumeTwicePanEnvelope(tMIXSTAGE* s, float* d, float* t, int one, int add)
{
    return Run(EStage::VolumeTwicePanEnvelope, s, d, t, one, add, false, 0);
}

// Plain gains do not depend on the speaker group, so the mask changes nothing here; the same holds
// for the Volume and VolumeTwice forms.
int32_t MixStage_GainSurround(tMIXSTAGE* s, float* d, float* t, int add, uint32_t mask)
{
    return Run(EStage::Gain, s, d, t, 0, add, true, mask);
}
int32_t MixStage_PanSurround(tMIXSTAGE* s, float* d, float* t, int add, uint32_t mask)
{
    return Run(EStage::Pan, s, d, t, 0, add, true, mask);
}
int32_t MixStage_VolumeSurround(tMIXSTAGE* s, float* d, float* t, int one, int add, uint32_t mask)
{
    return Run(EStage::Volume, s, d, t, one, add, true, mask);
}
int32_t MixStage_VolumeTwiceSurround(tMIXSTAGE* s, float* d, float* t, int one, int add, uint32_t mask)
{
    return Run(EStage::VolumeTwice, s, d, t, one, add, true, mask);
}
int32_t MixStage_PanVolumeSurround(tMIXSTAGE* s, float* d, float* t, int one, int add, uint32_t mask)
{
    return Run(EStage::PanVolume, s, d, t, one, add, true, mask);
}
int32_t MixStage_PanVolumeTwiceSurround(tMIXSTAGE* s, float* d, float* t, int one, int add, uint32_t mask)
{
    return Run(EStage::PanVolumeTwice, s, d, t, one, add, true, mask);
}
int32_t MixStage_PanEnvelopeSurround(tMIXSTAGE* s, float* d, float* t, int one, int add, uint32_t mask)
{
    return Run(EStage::PanEnvelope, s, d, t, one, add, true, mask);
}
int32_t MixStage_VolumePanEnvelopeSurround(tMIXSTAGE* s, float* d, float* t, int one, int add, uint32_t mask)
{
    return Run(EStage::VolumePanEnvelope, s, d, t, one, add, true, mask);
}
int32_t MixStage_VolumeTwicePanEnvelopeSurround(tMIXSTAGE* s, float* d, float* t, int one, int add, uint32_t mask)
{
    return Run(EStage::VolumeTwicePanEnvelope, s, d, t, one, add, true, mask);
}
