// The metronome: a tick on every beat and an accent on the first beat of each measure, written into
// the block the mixer asks for while it plays or records.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <stdint.h>

#include "nklang.h"
#include "result.h"

struct tTIMEFORMAT;

struct tMETRONOME {
    int32_t nSamplesPerMeasure;
    float* pTick;
    int32_t nTickFrames;
    float* pAccent;
    int32_t nAccentFrames;
    int32_t nSamplesPerBeat;
    WAVEFORMATEX wfx;    // the clicks' format: stereo float, 44,100 Hz after a rebuild
    // The grid the clicks were built for, kept for a change of rate on the engine thread.
    double dTempo;
    int32_t nBeats;
    int64_t nRulerOffset;
};

// The click rate of a rebuild.
constexpr uint32_t METRONOME_CLICKRATE = 44100;

NKRESULT Metronome_Create(tMETRONOME** metronome);
void Metronome_Destroy(tMETRONOME** metronome);
tMETRONOME* AudioEngine_GetMetronome();

// Stops what plays, then builds the clicks anew from the preferences and the grid of the time format
// (the current project's; the default tempo and ruler offset in 4/4 without one).
NKRESULT Metronome_Reload(tMETRONOME* metronome);
// The tempo, beats per measure and ruler offset the metronome follows.
void Metronome_GetGrid(double* tempo, int32_t* beats, int64_t* rulerOffset);

// A click from a WAVE resource of the module (a canonical 44-byte header before the samples), as
// stereo float at the target's rate; 0 frames and no buffer when it is missing or malformed.
int32_t Metronome_LoadResourceClick(HNKLANG lang, UINT id, float** buffer, const WAVEFORMATEX* target);
// The same from the bytes of a WAVE resource.
int32_t Metronome_ClickFromWave(const void* wave, DWORD size, float** buffer, const WAVEFORMATEX* target);
// A click from a sound file, at most one beat of the tempo long; 0 frames when it cannot be read.
int32_t Metronome_LoadFileClick(const wchar_t* path, float** buffer, const WAVEFORMATEX* target, double tempo,
                                int32_t beats);

// Host message 49: the clicks of the block at the position (frames of the block's rate); the count
// when it wrote the block, NKHOST_SILENT (-2) with nothing to play (the block is then untouched).
int32_t Metronome_RenderBlock(tMETRONOME* metronome, const WAVEFORMATEX* format, float* destination, double rate,
                              int32_t output, int64_t position, int32_t count, float* second, int32_t extra);
