// The audio engine's share of a bus, assignable effect or master strip's path: the input gain
// (message 36), the output stage (messages 35, 37, 39, 41: levels by channel group, pan, mute and
// their automation, the output dim and the LFE low-pass, in place), the surround mix into a 5.1
// master and the folding of a 5.1 master into stereo or mono.
//
// Threading: the mixer engine's threads; the strip's values are read through its own calls.
#pragma once

#include "audio/engine/engine_host.h"

// A run of the engine starts (playback or a render): strip effects that take segments start their
// plug-in time at the run's first block.
void    BusOut_BeginRun();
// Before the strip's effects run: their automated parameters (segments ahead of time to plug-ins
// that take them, else the values at the block's start); then multiplies the block by the strip's
// two input levels; -4 (processed in place).
int32_t BusOut_ApplyStripGain(tMIXBLOCK* block, float* buffer, int32_t count);
// The strip's output stage on its block (the block's speaker mask names the master's group);
// -2 and silence for a strip no longer in the mixer, else -4.
int32_t BusOut_ProcessBlock(tENGINESTATE* state, tPROJECT* project, tMIXBLOCK* block, float* buffer, int32_t count);
// A strip's stereo block into a 5.1 master (L R C LFE Ls Rs) at its surround position: the engine's
// pan with the bus track row's automated pan, front-back and centre or their envelopes, group by
// group through the strip's pan law. 0 when the master is not 5.1, -2 for a strip no longer in
// the mixer, the count for a strip without a row (the mixer mixes it), else -4.
int32_t NKCALL Bus_MixCallback(tMIXBLOCK* block, float* dst, const float* src, int32_t count);
// 5.1 (L R C LFE Ls Rs) into 2 or 1 channels with the project's downmix ratios, added into dst;
// 0 when it mixed, 1 for any other layout.
int32_t NKCALL Mixer_ChannelConvertCallback(const WAVEFORMATEX* dstFormat, float* dst, const WAVEFORMATEX* srcFormat,
                                            const float* src, int32_t count);
