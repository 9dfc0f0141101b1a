// The waveform of a recording as it arrives: a small ring of per-channel minimum and maximum values,
// one entry per few hundred frames, fed by the writer thread with what goes into the record file and
// read by the timeline through the peaks interface of a media stream. The file's own peaks are built
// once the recording is a media of its own.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <stdint.h>

#include "nkpeaks.h"
#include "result.h"

class CRecordPeakSource;

// Columns the peaks cannot show (recorded before the ring's oldest entry) alternate between these
// and flat ones, so that the user sees the recording is there.
#define RECORDPEAKS_PLACEHOLDER 32760

// A source for a record file's format (1 to 8 channels of PCM or float samples; NK_S_FALSE and no
// source for another). blockFrames is the engine's block length, or 0 when not yet known; one ring
// entry covers at most that many frames.
NKRESULT RecordPeaks_Create(const WAVEFORMATEX* format, int32_t blockFrames, CRecordPeakSource** out);
void     RecordPeaks_Release(CRecordPeakSource* source);
// The source as a peaks object (one more reference for the caller).
INkAudioPeaks* RecordPeaks_Query(CRecordPeakSource* source);
// Frames of the file's format, offset frames after the recording's first.
NKRESULT RecordPeaks_Feed(CRecordPeakSource* source, const uint8_t* samples, int64_t offset, int32_t frames);
int64_t  RecordPeaks_GetReceived(CRecordPeakSource* source);

// How a recording's peaks are shown. Off, every column is empty. Looping, a column shows the pass
// that is being recorded: frames are counted as if the first pass went on, preFrames (negative when
// the recording began inside the loop) is where the loop starts in that count, loopFrames its length.
struct tRECORDPEAKVIEW {
    int32_t live;
    int32_t loop;
    int64_t preFrames;
    int64_t loopFrames;
};
void RecordPeaks_SetView(CRecordPeakSource* source, const tRECORDPEAKVIEW& view);
