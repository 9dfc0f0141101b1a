// Mix stages: one call takes a stretch of a strip's prepared audio, applies its gains, pan and
// volume and pan automation, and adds it into (or writes it over) an output block. A stage may stop
// early (an envelope segment ends, the stored audio ends) and answers the frames it did; the
// renderer calls again for the rest. Each stage has a stereo and a surround form; the surround form
// also takes the output group's channel mask.
#pragma once

#include "audio/io/audio_ring_buffer.h"
#include "audio/mix/audio_pan.h"

// Status bits a stage leaves in tMIXSTAGE::dwStatus (the renderer clears them).
enum : uint32_t {
    MIXSTAGE_READFAILED = 0x1,    // part of the stretch could not be read: mixed as silence
};

struct tMIXSTAGE {
    IAudioRingBuffer*   pSource;          // the track buffer, or null: the direct buffer is used
    const WAVEFORMATEX* pFormat;          // play format; its rate places the envelopes
    int64_t             nEnvelopePos;     // frame of the first frame on the envelopes' time line
    int64_t             nSourcePos;       // frame of the first frame in the track buffer
    int32_t             nFramesWanted;
    float               fGainL;           // the strip's volume, per side
    float               fGainR;
    float               fPan;             // static left/right
    float               fDepth;           // static front/back (surround)
    float               fUnused;          // handed to the pan law, which does not read it
    float               fCentre;          // centre amount (surround)
    tENVELOPE*          pVolume1;
    tENVELOPE*          pVolume2;         // only together with pVolume1
    uint8_t             abVolumeDesc[32]; // the renderer's
    uint32_t            dwRenderer0;
    tENVELOPE*          apPan[4];         // pan, front/back, smoothness, centre (stereo reads the first)
    uint32_t            adwRenderer1[3];
    int32_t             nPanType;         // EPANTYPE
    uint32_t            dwRenderer2;
    uint32_t            dwSpeakers;       // PANSPK_*
    const float*        pDirect;          // stereo frames used without a source
    int32_t             nDirectFrames;
    uint32_t            dwStatus;         // MIXSTAGE_*
};

// scratch holds at least nFramesWanted stereo frames. Each answers the frames done.
int32_t MixStage_Gain(tMIXSTAGE* stage, float* dst, float* scratch, int add);
int32_t MixStage_Pan(tMIXSTAGE* stage, float* dst, float* scratch, int add);
int32_t MixStage_Volume(tMIXSTAGE* stage, float* dst, float* scratch, int oneValue, int add);
int32_t MixStage_VolumeTwice(tMIXSTAGE* stage, float* dst, float* scratch, int oneValue, int add);
int32_t MixStage_PanVolume(tMIXSTAGE* stage, float* dst, float* scratch, int oneValue, int add);
int32_t MixStage_PanVolumeTwice(tMIXSTAGE* stage, float* dst, float* scratch, int oneValue, int add);
int32_t MixStage_PanEnvelope(tMIXSTAGE* stage, float* dst, float* scratch, int oneValue, int add);
int32_t MixStage_VolumePanEnvelope(tMIXSTAGE* stage, float* dst, float* scratch, int oneValue, int add);
int32_t MixStage_VolumeTwicePanEnvelope(tMIXSTAGE* stage, float* dst, float* scratch, int oneValue, int add);

int32_t MixStage_GainSurround(tMIXSTAGE* stage, float* dst, float* scratch, int add, uint32_t mask);
int32_t MixStage_PanSurround(tMIXSTAGE* stage, float* dst, float* scratch, int add, uint32_t mask);
int32_t MixStage_VolumeSurround(tMIXSTAGE* stage, float* dst, float* scratch, int oneValue, int add, uint32_t mask);
int32_t MixStage_VolumeTwiceSurround(tMIXSTAGE* stage, float* dst, float* scratch, int oneValue, int add,
                                     uint32_t mask);
int32_t MixStage_PanVolumeSurround(tMIXSTAGE* stage, float* dst, float* scratch, int oneValue, int add, uint32_t mask);
int32_t MixStage_PanVolumeTwiceSurround(tMIXSTAGE* stage, float* dst, float* scratch, int oneValue, int add,
                                        uint32_t mask);
int32_t MixStage_PanEnvelopeSurround(tMIXSTAGE* stage, float* dst, float* scratch, int oneValue, int add,
                                     uint32_t mask);
int32_t MixStage_VolumePanEnvelopeSurround(tMIXSTAGE* stage, float* dst, float* scratch, int oneValue, int add,
                                           uint32_t mask);
int32_t MixStage_VolumeTwicePanEnvelopeSurround(tMIXSTAGE* stage, float* dst, float* scratch, int oneValue, int add,
                                                uint32_t mask);

// A pan matrix is needed unless the pan is centred under a law that is the identity there.
bool MixStage_NeedsPanMatrix(float pan, int32_t type);
