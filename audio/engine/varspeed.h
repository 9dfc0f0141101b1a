// The two engine sources outside the track renderer, each reading one stream through its own
// conversion chain: the preview (one stream at a rate, the preview strip's source) and offline
// event processing (one event's audio, converted as the event plays it).
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tMEDIASTREAM;
struct tAUDIOEVENTPROPS;
struct tEVENT;
struct tCONVSPEC;

// The preview lock, made at engine start-up and deleted at shutdown.
void VarSpeed_InitLock();
void VarSpeed_DeleteLock();
// Set-up, block and end of the preview (host messages 16 and 19, 27, 14 and 15). The block plays
// the stream at the rate from the position (frames of the block's rate in the stream's time); a
// rate outside the speed bounds, or no chain, is silence. The block's frames, or 0 when the chain
// failed.
int32_t VarSpeed_Begin(tPROJECT* project, tMEDIASTREAM* stream, const WAVEFORMATEX* format);
int32_t VarSpeed_RenderBlock(tPROJECT* project, tMEDIASTREAM* stream, const WAVEFORMATEX* format, float* destination,
                             int64_t position, int32_t frames, const tAUDIOEVENTPROPS* props, double rate);
int32_t VarSpeed_End();
// A stream about to close (null: every stream): the preview chain lets go of it.
void VarSpeed_DropStream(tMEDIASTREAM* stream);
// The preview's chain set-up for a stream at a rate; the frames of the block.
void VarSpeed_BuildSpec(tPROJECT* project, tMEDIASTREAM* stream, const WAVEFORMATEX* format, int32_t frames,
                        const tAUDIOEVENTPROPS* props, double rate, tCONVSPEC* spec, int32_t* outFrames);
// How many chains the preview has built since its set-up (for the tests).
int32_t VarSpeed_GetBuildCount();

// Offline event processing (host messages 45 and 47, 33, 42 and 43): the event's audio from its
// source start, converted by its playback rate, pitch, channel mode and loop flag.
int32_t EventRender_Begin(tPROJECT* project, tMEDIASTREAM* stream, const WAVEFORMATEX* format, const tEVENT* event);
int32_t EventRender_Block(tMEDIASTREAM* stream, const WAVEFORMATEX* format, float* destination, int64_t position,
                          int32_t frames);
int32_t EventRender_End();
