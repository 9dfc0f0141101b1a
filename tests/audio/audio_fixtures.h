// Media files of known samples for the reader and chain tests, opened through the media layer, and
// a reader made for one test that stands in as the engine's.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/io/audio_reader.h"
#include "media/media.h"
#include "media/media_fixtures.h"

namespace audiotest {

struct WavFile {
    uint16_t tag = WAVE_FORMAT_IEEE_FLOAT;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 32;
    uint32_t junkBytes = 0;       // a chunk before the data, to move where the samples start
    int64_t dataSizeDelta = 0;    // added to the data chunk's size as written (a lying header)
    uint16_t blockAlignOverride = 0xFFFF;  // else the header's block alignment
    uint16_t channelsOverride = 0xFFFF;
};

// Writes samples (interleaved, -1..1) in the file's format; integer formats are rounded.
void WriteWav(const std::wstring& path, const WavFile& f, const std::vector<double>& samples);
// The value a sample of the format reads back as (after rounding to its bits).
double Quantise(const WavFile& f, double v);

// Frames of a generator: sample (frame, channel).
std::vector<double> Generate(uint32_t frames, uint16_t channels, const std::function<double(int64_t, int)>& at);

// A media file opened through the media layer and its audio stream.
class OpenMedia {
public:
    explicit OpenMedia(const std::wstring& path);
    ~OpenMedia();
    NKRESULT Result() const { return m_hr; }
    tMEDIASTREAM* Stream() const { return m_stream; }

private:
    tMEDIA* m_media = nullptr;
    tMEDIASTREAM* m_stream = nullptr;
    NKRESULT m_hr = 0;
};

// Small reader sizes (blocks of bytes, at most in-flight reads, pool bytes), made the engine's reader.
tREADERSIZES SmallSizes(uint32_t blockBytes = 16384, uint32_t maxOutstanding = 32, uint32_t poolBytes = 16384 * 64);

class EngineReader {
public:
    explicit EngineReader(const tREADERSIZES& sizes);
    ~EngineReader();
    tAUDIOREADER* Get() const { return m_reader; }

private:
    tAUDIOREADER* m_reader = nullptr;
};

// Blocks in the reader's free queue.
int32_t FreeBlocks(tAUDIOREADER* reader);

} // namespace audiotest
