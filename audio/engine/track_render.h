// The track renderer: each audio track renders its events (segment slots A and B through their two
// conversion chains, with their gains, fades and crossfades) into its track buffer a little ahead of
// the outputs that read it. Every output of a mix cycle reads the same buffer; the track is rendered
// once per block however many outputs hear it.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "result.h"

struct tENGINESTATE;
struct tTRACK;
struct tSEGMENT;
struct tSEGSLOT;
struct tTRACKENGINE;
class CConvChain;
struct tCONVSPEC;
class IAudioRingBuffer;

// Render flags (handed on to the conversion chains).
enum : uint32_t {
    RENDERF_BACKWARDS = 0x1,
    RENDERF_VARRATE = 0x2,
    RENDERF_WAIT = 0x4,
    RENDERF_BIT28 = 0x8,
    RENDERF_MONITOR = 0x10,
};

// Status bits of a track's rendering (tTRACKENGINE::dwStatus), kept until the caller takes them.
enum : uint32_t {
    TRACKRENDER_READFAILED = 0x1,   // a source could not be read: its frames were rendered as silence
};

// The track buffer's frames: stereo float at the play rate.
#define TRACKRENDER_CHANNELS 2
#define TRACKRENDER_FRAMEBYTES 8

// 1 when the track has audio for the output's block [outputPos, outputPos + count) (its buffer
// then holds it), 0 otherwise. skip: only mark the track to re-anchor at its next request.
int32_t TrackRender_FillToOutput(tENGINESTATE* state, tTRACK* track, int64_t blockPos, int64_t outputPos,
                                 int32_t count, int skip, uint32_t renderFlags);
// An offline render's worker: blocks requests of count frames from the output's position on, each
// rendered as that request would render it, without dropping what the outputs have not read yet;
// nonzero when any had audio. The outputs' own requests then find the buffer filled.
// keep: nothing before outputPos is discarded (the render's thread still reads it).
int32_t TrackRender_FillAhead(tENGINESTATE* state, tTRACK* track, int64_t blockPos, int64_t outputPos, int32_t count,
                              int32_t blocks, uint32_t renderFlags, int keep = 0);
// While only the input is monitored: the live input of an armed track that monitors it through
// the track's effects into its buffer; as above.
int32_t TrackRender_FillMonitor(tENGINESTATE* state, tTRACK* track, int64_t blockPos, int64_t outputPos,
                                int32_t count, int skip, uint32_t renderFlags);
// The live input's frames from the tap's frame `first` into the buffer at sourcePos (less the
// effects' delay), inverted when the track asks, added or copied; the frames the tap had (a
// copy fills the rest with silence).
int32_t TrackRender_MixInputTap(tENGINESTATE* state, tTRACK* track, int64_t sourcePos, int32_t count,
                                uint32_t renderFlags, int add, int32_t first);
// Walks the segments over [timelinePos, + count) into the buffer from sourcePos; 0 when the track
// has no segment at or before the position. *silent: no source was rendered.
int32_t TrackRender_RenderSegments(tENGINESTATE* state, tTRACK* track, int64_t timelinePos, int64_t sourcePos,
                                   int32_t count, uint32_t renderFlags, int* silent);
// Mixes the segment's sources over count frames into dst (stereo float); 1 when one was mixed.
int32_t TrackRender_RenderSources(tENGINESTATE* state, tTRACK* track, float* dst, const tSEGMENT* segment,
                                  int64_t timelinePos, int64_t inSegment, int64_t sourcePos, int32_t count,
                                  uint32_t renderFlags);
// The chain description of the slot's source, converted to stereo float at the rate (0: the play rate).
void TrackRender_MakeSpec(tENGINESTATE* state, tTRACK* track, const tSEGSLOT* slot, int64_t mediaOffset, int64_t ownId,
                          uint32_t rate, tCONVSPEC* spec);
// The slot's gain in the segment (its level, or its fade from inSegment on) times scale, applied to
// count stereo frames of src into dst (added or copied).
void TrackRender_MixSlot(const tSEGMENT* segment, const tSEGSLOT* slot, const float* src, float* dst,
                         int64_t inSegment, int32_t count, uint32_t rate, float scale, int add);
// The last segment that starts at or before the frame; -1 when there is none.
int32_t TrackRender_SegmentAt(const tTRACK* track, int64_t frame, uint32_t rate);
// The chain to read the slot from: the one that plays ownId already, kept apart from otherId's.
CConvChain* TrackRender_PrepareChain(tENGINESTATE* state, tTRACK* track, const tSEGSLOT* slot, int64_t mediaOffset,
                                     int64_t ownId, int64_t otherId);

// The track's buffer (null before its first render).
IAudioRingBuffer* TrackRender_GetBuffer(tTRACK* track);
// Takes and clears the track's TRACKRENDER_* status bits.
uint32_t TrackRender_TakeStatus(tTRACK* track);
// Every start: the buffer empties, the markers and the restart flag clear.
void TrackRender_ResetTrack(tTRACKENGINE* engine);
void TrackRender_FreeTrack(tTRACKENGINE* engine);
// Marks the track to re-anchor its buffer at the next request.
void TrackRender_MarkRestart(tTRACK* track);
