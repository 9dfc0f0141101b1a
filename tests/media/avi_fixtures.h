// AVI files written by the tests themselves, byte by byte: 24-bit frames and any number of audio
// streams, interleaved frame by frame, in one RIFF or in several (OpenDML "AVIX" RIFFs with a super
// index and a standard index per RIFF), with or without the old-style index. The layout comes back
// so that a test can damage exactly the part it means to. And the streams of a reader, read back.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <string>
#include <vector>

#include "nkfileio.h"

namespace fixtures {

struct AviAudioSpec {
    uint16_t tag = 1;             // WAVE_FORMAT_PCM
    uint16_t channels = 2;
    uint32_t rate = 48000;
    uint16_t bits = 16;
    uint16_t blockAlign = 0;      // 0: channels x bits / 8
    std::vector<uint8_t> extra;   // bytes after the WAVEFORMATEX (cbSize)
    std::vector<uint8_t> data;    // the stream as stored, cut into one chunk per video frame
    uint32_t chunkBytes = 0;      // 0: the data spread evenly over the frames, in whole blocks
    uint32_t start = 0;           // the stream header's start (sample frames for PCM)
};

struct OdmlSpec {
    int32_t width = 32;
    int32_t height = 16;
    uint32_t frames = 20;
    uint32_t rate = 25;
    std::vector<AviAudioSpec> audio;
    uint32_t riffBytes = 0;       // a new RIFF once the current one holds this much; 0: one RIFF
    bool superIndex = true;       // "indx" per stream and an "ix##" per RIFF
    bool idx1 = true;             // the first RIFF's old-style index
    uint32_t videoStart = 0;      // the video stream header's start, in frames
};

struct OdmlLayout {
    uint64_t size = 0;                              // of the file
    std::vector<uint64_t> riffs;                    // each RIFF's header
    std::vector<uint64_t> indx;                     // by stream: the "indx" chunk's body
    std::vector<std::vector<uint64_t>> ix;          // by stream: each "ix##" chunk's header
    std::vector<std::vector<uint64_t>> chunks;      // by stream: each data chunk's header
    uint64_t idx1 = 0;                              // the "idx1" chunk's body (0 without)
};

// Frame n's pixels as written: 24-bit rows, bottom row first.
std::vector<uint8_t> OdmlFrame(const OdmlSpec& spec, uint32_t n);
// PCM bytes of frames x channels samples of bits (8, 16, 24, 32) that differ from frame to frame
// and from stream to stream (seed).
std::vector<uint8_t> PcmPattern(uint32_t frames, uint16_t channels, uint16_t bits, uint32_t seed);
OdmlLayout WriteOdmlAvi(const std::wstring& path, const OdmlSpec& spec);
// 40 blocks of stereo IMA ADPCM at 22,050 Hz that the system's codec made of PcmPattern(seed),
// in chunks of three blocks; no data when the codec is not there. frames: what they decode to.
AviAudioSpec ImaAdpcmStream(uint32_t seed, uint32_t* frames);
// An AVI of ten frames with that stream; false when the codec is not there.
bool WriteImaAdpcmAvi(const std::wstring& path, uint32_t seed);

// A reader's stream of a type by its place among the streams of that type, as its audio or video
// interface (one reference); null when the reader does not make it (hr, when given, says why).
INkVideoStream* VideoStreamOf(INkFileReader* reader, int32_t index = 0, HRESULT* hr = nullptr);
INkAudioStream* AudioStreamOf(INkFileReader* reader, int32_t index, const WAVEFORMATEX* request = nullptr,
                              HRESULT* hr = nullptr);
// Every sample of a stream in its delivered format, read step frames at a time; empty when a read
// fails (failed, when given, says so).
std::vector<uint8_t> ReadAllSamples(INkAudioStream* audio, int32_t step, bool* failed = nullptr);

// Little-endian words into and out of a file's bytes.
void Poke32(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value);
void Poke64(std::vector<uint8_t>& bytes, uint64_t at, uint64_t value);
uint32_t Peek32(const std::vector<uint8_t>& bytes, uint64_t at);

} // namespace fixtures
