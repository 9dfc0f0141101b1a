/*
 * Builds the sound files and the reader that audio tests run on. WriteWav lays out a RIFF file
 * from doubles, and Quantise gives the value such a sample should read back as, both rounding
 * through IntValue so that they agree. OpenMedia and EngineReader hold the opened file and the
 * installed reader for a scope and undo their set-up when it ends.
 */
#include "audio_fixtures.h"

#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

namespace audiotest {

namespace {

using fixtures::Put16;
using fixtures::Put32;
using fixtures::PutId;

// Rounds half up and clamps to the format's range: at 16 bits 1.0 becomes 32768 and is held at
// 32767, while -1.0 is -32768 exactly.
int64_t IntValue(const WavFile& f, double v)
{
    double scale = f.bits == 8 ? 128.0 : f.bits == 16 ? 32768.0 : f.bits == 24 ? 8388608.0 : 2147483648.0;
    double s = floor(v * scale + 0.5);
    if (s > scale - 1)
        s = scale - 1;
    if (s < -scale)
        s = -scale;
    return static_cast<int64_t>(s);
}

} // namespace

// 16-bit 1.0 gives 32767 / 32768; 64-bit floats pass unchanged.
double Quantise(const WavFile& f, double v)
{
    if (f.tag == WAVE_FORMAT_IEEE_FLOAT)
        return f.bits == 32 ? static_cast<double>(static_cast<float>(v)) : v;
    double scale = f.bits == 8 ? 128.0 : f.bits == 16 ? 32768.0 : f.bits == 24 ? 8388608.0 : 2147483648.0;
    return IntValue(f, v) / scale;
}

void WriteWav(const std::wstring& path, const WavFile& f, const std::vector<double>& samples)
{
    std::vector<uint8_t> data;
    for (double v : samples) {
        if (f.tag == WAVE_FORMAT_IEEE_FLOAT && f.bits == 32) {
            float x = static_cast<float>(v);
            uint32_t u;
            memcpy(&u, &x, 4);
            Put32(data, u);
        } else if (f.tag == WAVE_FORMAT_IEEE_FLOAT) {
            uint64_t u;
            memcpy(&u, &v, 8);
            Put32(data, static_cast<uint32_t>(u));
            // Low half first, as the file is little-endian.
            Put32(data, static_cast<uint32_t>(u >> 32));
        } else {
            int64_t s = IntValue(f, v);
            // 8-bit WAV samples are unsigned with silence at 128; wider ones are signed.
            if (f.bits == 8)
                data.push_back(static_cast<uint8_t>(s + 128));
            else
                for (int i = 0; i < f.bits / 8; ++i)
                    data.push_back(static_cast<uint8_t>(static_cast<uint64_t>(s) >> (8 * i)));
        }
    }
    // 0xFFFF means no override. The overrides change the header alone; the samples keep the layout
    // of f.channels.
    uint16_t channels = f.channelsOverride != 0xFFFF ? f.channelsOverride : f.channels;
    uint16_t align = f.blockAlignOverride != 0xFFFF ? f.blockAlignOverride : static_cast<uint16_t>(f.channels * f.bits / 8);
    std::vector<uint8_t> b;
    PutId(b, "RIFF");
    // A placeholder, filled in at offset 4 once the length is known.
    Put32(b, 0);
    PutId(b, "WAVE");
    PutId(b, "fmt ");
    Put32(b, 16);
    Put16(b, f.tag);
    Put16(b, channels);
    Put32(b, f.rate);
    Put32(b, align * f.rate);
    Put16(b, align);
    Put16(b, f.bits);
    if (f.junkBytes) {
        PutId(b, "JUNK");
        Put32(b, f.junkBytes);
        // Chunks are padded to an even length, and the pad byte is not counted in the chunk's
        // size.
        b.resize(b.size() + f.junkBytes + (f.junkBytes & 1), 0);
    }
    PutId(b, "data");
    // A delta makes the header disagree with the bytes that really follow.
    Put32(b, static_cast<uint32_t>(static_cast<int64_t>(data.size()) + f.dataSizeDelta));
    size_t at = b.size();
    b.resize(at + data.size());
    if (!data.empty())
        memcpy(&b[at], data.data(), data.size());
    uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    memcpy(&b[4], &riff, 4);
    fixtures::WriteBytes(path, b);
}

std::vector<double> Generate(uint32_t frames, uint16_t channels, const std::function<double(int64_t, int)>& at)
{
    // Interleaved: frame 3, channel 1 of a stereo signal is element 7.
    std::vector<double> v(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[static_cast<size_t>(i) * channels + c] = at(i, c);
    return v;
}

OpenMedia::OpenMedia(const std::wstring& path)
{
    m_hr = Media_Open(path.c_str(), &m_media, nullptr);
    if (NK_SUCCEEDED(m_hr) && m_media) {
        m_stream = Media_FindStream(m_media, MEDIASTREAM_AUDIO);
        // An offline stream counts as none, so Stream() gives null for it.
        if (m_stream && Stream_IsOffline(m_stream))
            m_stream = nullptr;
    }
}

OpenMedia::~OpenMedia()
{
    if (m_media) {
        // The engine's reader lets go of the streams before the media that owns them is destroyed.
        if (tAUDIOREADER* r = AudioReader_GetEngineReader())
            AudioReader_DropStream(r, nullptr);
        Media_Destroy(m_media);
    }
}

tREADERSIZES SmallSizes(uint32_t blockBytes, uint32_t maxOutstanding, uint32_t poolBytes)
{
    tREADERSIZES z = {};
    z.maxOutstanding = maxOutstanding;
    z.blockBytes = blockBytes;
    z.poolMinBytes = poolBytes;
    z.poolGrowBytes = blockBytes * 16;
    z.poolLimitBytes = poolBytes;
    z.normalPoolLimitBytes = poolBytes;
    return z;
}

EngineReader::EngineReader(const tREADERSIZES& sizes)
{
    EXPECT_EQ(NK_S_OK, AudioReader_CreateSized(0, &sizes, &m_reader));
    AudioReader_SetEngineReader(m_reader);
}

EngineReader::~EngineReader()
{
    // Uninstalled first, so the engine is not left with a destroyed reader.
    AudioReader_SetEngineReader(nullptr);
    AudioReader_Destroy(&m_reader);
}

int32_t FreeBlocks(tAUDIOREADER* r)
{
    return NkQueueGetCount(&r->freeQueue);
}

} // namespace audiotest
