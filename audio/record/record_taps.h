// Record input taps and live input monitoring: the latest block of each record input the engine
// runs, kept so that an armed track that monitors its input plays it through its fader, mute, pan
// and routing (host messages 28 and 29), while the recorder writes the same blocks to disk.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <stdint.h>

#include "result.h"

struct tTRACK;
struct tMIXBLOCK;
struct tENGINESTATE;

// Taps: made when the engine opens an input and destroyed when it closes it (record callback 57
// and 58), fed with every block (59 and 60). 0x80070057 for an input without a tap.
NKRESULT RecordInput_CreateTap(int32_t input, const WAVEFORMATEX* format, int32_t blockFrames);
NKRESULT RecordInput_DestroyTap(int32_t input);
NKRESULT RecordInput_FeedTap(int32_t input, const WAVEFORMATEX* format, const void* samples, int32_t frames);
bool     RecordInput_HasTap(int32_t input);
// The tap's latest block as float stereo in a track's record channel mode (0 as the input, 1 the
// left channel, 2 the right, 3 a mono mix; a mono input is heard on both sides); frames read.
int32_t  RecordInput_ReadTap(int32_t input, float* stereo, int32_t frames, int32_t channelMode);
// The same from the block's frame `first` on.
int32_t  RecordInput_ReadTapFrom(int32_t input, int32_t first, float* stereo, int32_t frames, int32_t channelMode);
// The port a track records from (its own, or the default record port).
int32_t  RecordInput_TrackPort(const tTRACK* track);
// True when the track hears its input now: it monitors it, and with monitoring on "auto" only
// while recording.
bool     RecordInput_TrackHearsInput(const tTRACK* track);

// True when the track plays its input live: an armed audio track with its monitor switch on, with
// "Enable Record Input Monitoring" and "Trk based Record Input Monitoring" on.
bool     RecordInput_TrackMonitors(const tTRACK* track);

// Host messages 28 (bus output index, 0 the master) and 29 (effect send index): every monitoring
// track's live input with the gain of that output (fader, sends, mute) and its pan. The count when
// a track wrote, else -2.
int32_t  TrackMix_RenderMonitorBlock(tENGINESTATE* s, tMIXBLOCK* b, int32_t code, int32_t index, float* dst,
                                     int32_t count);
