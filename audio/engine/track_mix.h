// Track output mixing: whether and with what gain an audio track reaches one engine output (its
// routing bus, its bus and effect sends, pre- or post-fader, its mute and mute automation), and the
// mix stage that its envelopes, pan and channel group call for.
#pragma once

#include <stdint.h>

#include "include/envelope.h"

struct tTRACK;
struct tMIXBLOCK;
struct tENGINESTATE;
struct tPANMATRIX;

// The envelope flag that turns an envelope's automation off (it then does not count).
#define TRACKMIX_ENVF_AUTOMATIONOFF 0x4u

// Gain plan modes.
enum EGAINPLANMODE : int32_t {
    GAINPLAN_SILENT = 0,
    GAINPLAN_CONSTANT = 1,     // after simplification: gain a
    GAINPLAN_FADER = 2,        // gain a with envelope Ev
    GAINPLAN_PRESEND = 4,
    GAINPLAN_POSTSEND = 6,     // fader x send
    GAINPLAN_OWNBUS = 7,       // the track's own routing bus: fader + send
};

struct tGAINPLAN {
    int32_t    nMode;
    float      a;        // volume
    tENVELOPE* pEv;      // volume envelope
    float      c;        // volume parameter
    float      b;        // send level
    tENVELOPE* pEs;      // send envelope
    float      d;        // send parameter
    int32_t    bSimplified;
};

// Per track: which outputs it cannot reach, rebuilt when stale.
struct tSILENCETABLE {
    int32_t nCycle;            // 0: never built
    int32_t nMixerType;
    int32_t nEffects;
    int32_t nBuses;            // bus count + 1
    int32_t nAudible;
    int32_t abFxSilent[32];
    int32_t abBusSilent[27];   // index 0 the stereo master
    int32_t abGroupSilent[3];  // 5.1 master: front, rear, centre/LFE
};

int TrackMix_IsOutputSilent(tTRACK* track, int32_t code, int32_t mixerType, uint32_t mask, int32_t index);
void TrackMix_RebuildSilenceTable(tTRACK* track, tSILENCETABLE* table, int32_t cycle);
int TrackMix_IsOutputSilentCached(tTRACK* track, tSILENCETABLE* table, int32_t code, int32_t mixerType, uint32_t mask,
                                  int32_t index);
int32_t TrackMix_CountAudibleOutputs(tTRACK* track, tSILENCETABLE* table);

void TrackMix_BuildGainPlan(tTRACK* track, int32_t code, int32_t mixerType, uint32_t mask, int32_t index,
                            tGAINPLAN* plan);
void TrackMix_SimplifyPlan(tGAINPLAN* plan);
void TrackMix_PlanToStageGains(const tGAINPLAN* plan, tENVELOPE** envelope1, tENVELOPE** envelope2, float* gain);
// The envelope of the kind when it exists and its automation is on.
tENVELOPE* TrackMix_CountingEnvelope(tTRACK* track, int32_t kind);
// The matrix that takes the track's buffer into the stereo master when that is all the track reaches,
// at a constant gain and a static pan (no mute, volume or pan automation, no send); 0 otherwise.
int TrackMix_ConstantMasterMatrix(tTRACK* track, int32_t mixerType, uint32_t mask, tPANMATRIX* matrix);
// Frees the renderer's constant pan envelopes (at shutdown).
void TrackMix_ReleaseConstants();
// An offline render starts or ends on the calling thread: the mix made ahead for its outputs is
// dropped, so that no block of one render is taken for another's.
void TrackMix_DropMixAhead();
// Whether later offline renders fill the next batch on the workers while their own thread goes
// through the blocks mixed ahead (on by default; the bytes are the same either way); answers the
// setting it replaced.
int32_t TrackMix_SetRenderOverlap(int32_t on);
// Batches filled while an offline render's thread went on, counted since the program started.
int32_t TrackMix_CountOverlapped();
// The most frames a batch fills ahead (0: as the address space allows); answers the old limit.
int32_t TrackMix_SetAheadLimit(int32_t frames);
