// Times the conversion chain's resampler on 10 minutes of stereo 44.1 kHz audio read through the
// media reader and converted to 48 kHz (best quality), as the engine would pull it, written out as
// 16-bit WAV. scripts/bench.sh times sox on the same file in the same run and compares the outputs.
//   bench_resample.exe <folder>            writes <folder>\in.wav and <folder>\tovin.wav, prints figures
//   bench_resample.exe --compare <a> <b>   prints the difference of two 16-bit WAV files in dB
#include "bench/bench_clock.h"
#include "bench/bench_wav.h"
#include <windows.h>

#include "audio/io/audio_reader.h"
#include "audio/io/conv_chain.h"
#include "media/media.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const uint32_t kInRate = 44100, kOutRate = 48000;
// Gives 26460000 frames of input and 28800000 of output.
const uint32_t kSeconds = 600;
const double kPi = 3.14159265358979323846;

// Two tones per channel at -9 dB in all.
double Signal(int64_t i, int c, uint32_t rate)
{
    // Time comes from the absolute frame index, so the tones run on without a phase jump where
    // WriteInput starts a new block.
    double t = static_cast<double>(i) / rate;
    // The peaks add up to at most 0.35 and 0.3, well below full scale, so the input can't clip.
    return c == 0 ? 0.25 * std::sin(2 * kPi * 440 * t) + 0.1 * std::sin(2 * kPi * 5000 * t)
                  : 0.2 * std::sin(2 * kPi * 1000 * t + 0.5) + 0.1 * std::sin(2 * kPi * 12000 * t);
}

// Writes the test signal in blocks, to avoid holding all ten minutes in memory. The first failed
// write ends the loop and makes the result false.
bool WriteInput(const std::wstring& path)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    const uint32_t frames = kInRate * kSeconds;
    std::vector<uint8_t> h = Bench_WavHeader(kInRate, 2, 16, frames);
    bool ok = Bench_WriteAll(f, h.data(), h.size());
    std::vector<int16_t> block(2 * 65536);
    for (uint32_t at = 0; ok && at < frames; at += 65536) {
        // The last block is short: 403 full blocks leave 48992 frames.
        uint32_t n = frames - at < 65536 ? frames - at : 65536;
        for (uint32_t i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                block[2 * i + c] = Bench_ToPcm16(Signal(at + i, c, kInRate));
        ok = Bench_WriteAll(f, block.data(), n * 4);
    }
    CloseHandle(f);
    return ok;
}

// Takes the second file as the reference and prints the energy of the difference relative to it.
// Only the common length is compared, sample by sample with no alignment, so a shift of a single
// frame would already raise the figure.
int Compare(const wchar_t* a, const wchar_t* b)
{
    std::vector<int16_t> x = Bench_ReadPcm16(a), y = Bench_ReadPcm16(b);
    size_t n = x.size() < y.size() ? x.size() : y.size();
    // The counts are of single samples, so this asks for one second of stereo at 48 kHz. It also
    // leaves plenty between the two skipped ends.
    if (n < 2 * 48000) {
        std::printf("compare: outputs too short (%u and %u samples)\n", static_cast<unsigned>(x.size()),
                    static_cast<unsigned>(y.size()));
        return 1;
    }
    // Away from both ends.
    double diff = 0, sig = 0;
    // Skips 4800 frames, 0.1 s at 48 kHz, at each end. The margin is added to the index rather
    // than taken from the unsigned length, which could wrap.
    for (size_t i = 2 * 4800; i + 2 * 4800 < n; ++i) {
        double d = x[i] - static_cast<double>(y[i]);
        diff += d * d;
        sig += static_cast<double>(y[i]) * y[i];
    }
    // The small term keeps the logarithm finite for identical files, which print -300.0. An error
    // of 1 on samples of size 1000 is a ratio of 1e-6, or -60 dB.
    double db = 10 * std::log10(diff / sig + 1e-30);
    std::printf("difference_db %.1f\n", db);
    // Lengths in frames, since the comparison above hides a difference in length.
    std::printf("lengths %u %u\n", static_cast<unsigned>(x.size() / 2), static_cast<unsigned>(y.size() / 2));
    return 0;
}

// Makes the input, builds the chain, pulls the whole output through it block by block and writes
// it as 16-bit. Returns 1 when a checked step fails.
int Run(const std::wstring& folder)
{
    std::wstring in = folder + L"\\in.wav", out = folder + L"\\tovin.wav";
    if (!WriteInput(in)) {
        std::printf("could not write %ls\n", in.c_str());
        return 1;
    }
    tAUDIOREADER* reader = nullptr;
    if (NK_FAILED(AudioReader_Create(0, &reader)))
        return 1;
    // Set before the chain is built, and cleared at the end before the reader is destroyed, so
    // that no pointer to a dead reader stays registered.
    AudioReader_SetEngineReader(reader);
    tMEDIA* media = nullptr;
    if (NK_FAILED(Media_Open(in.c_str(), &media, nullptr)) || !media)
        return 1;
    tMEDIASTREAM* stream = Media_FindStream(media, MEDIASTREAM_AUDIO);
    CConvChain chain;
    ConvChainHolder_Init(&chain);
    tCONVSPEC spec;
    // Fields not set below stay zero.
    std::memset(&spec, 0, sizeof(spec));
    spec.bPresent = 1;
    spec.pStream = stream;
    spec.nStreamId = stream->nStreamId;
    spec.nReadKind = READKIND_DIRECT;
    spec.dSpeed = 1.0;
    // The chain delivers 32-bit float stereo, 8 bytes a frame; the loop below relies on this when
    // it reads the data as floats.
    spec.wfxDest.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    spec.wfxDest.nChannels = 2;
    spec.wfxDest.nSamplesPerSec = kOutRate;
    spec.wfxDest.wBitsPerSample = 32;
    spec.wfxDest.nBlockAlign = 8;
    spec.wfxDest.nAvgBytesPerSec = kOutRate * 8;
    spec.dwOwnerBits = READOWNER_READAHEAD;
    spec.nResampleQuality = 2;
    spec.nChannelMode = 1000;
    if (NK_FAILED(ConvChain_Build(&chain, &spec)))
        return 1;

    // The product is about 1.27e12, too large for 32 bits, so it is formed in 64 bits before the
    // division brings it down to 28800000.
    const uint32_t frames = static_cast<uint32_t>(static_cast<uint64_t>(kInRate) * kSeconds * kOutRate / kInRate);
    const int32_t block = 4096;
    HANDLE f = CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // The length is known beforehand, so the header is final and needs no patching after the
    // samples.
    std::vector<uint8_t> h = Bench_WavHeader(kOutRate, 2, 16, frames);
    Bench_WriteAll(f, h.data(), h.size());
    std::vector<int16_t> pcm(2 * block);
    const double start = Now();
    // Counts only the calls into the chain, while the total also holds the conversion to 16-bit
    // and the file writes.
    double chainSeconds = 0;
    for (uint32_t at = 0; at < frames; at += block) {
        // The last block has 1024 frames, as 28800000 is 7031 blocks of 4096 and a rest.
        int32_t n = frames - at < static_cast<uint32_t>(block) ? static_cast<int32_t>(frames - at) : block;
        void* data = nullptr;
        double t0 = Now();
        // The position is counted in output frames at 48 kHz, not in frames of the source.
        if (NK_FAILED(ConvChain_Process(&chain, stream, 0, at, n, CONVF_WAIT, &data)) || !data)
            return 1;
        chainSeconds += Now() - t0;
        const float* s = static_cast<const float*>(data);
        // Counts samples, two for each frame.
        for (int32_t i = 0; i < 2 * n; ++i)
            pcm[i] = Bench_ToPcm16(s[i]);
        Bench_WriteAll(f, pcm.data(), static_cast<size_t>(n) * 4);
    }
    const double total = Now() - start;
    CloseHandle(f);
    // Taken down from user to used: the chain refers to the stream, the stream belongs to the
    // media, and the reader goes last.
    ConvChain_Destroy(&chain, 0);
    AudioReader_DropStream(reader, nullptr);
    Media_Destroy(media);
    AudioReader_SetEngineReader(nullptr);
    AudioReader_Destroy(&reader);
    std::printf("resample: %u s of stereo 44.1 kHz to 48 kHz (best): %.2f s with the file written, %.2f s in "
                "the chain, %.0fx real time\n",
                kSeconds, total, chainSeconds, kSeconds / total);
    std::printf("tovin_seconds %.3f\n", total);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && !std::strcmp(argv[1], "--compare"))
        return Compare(Bench_Wide(argv[2]).c_str(), Bench_Wide(argv[3]).c_str());
    // Wrong usage exits with 2, apart from the 1 of a failed run.
    if (argc != 2) {
        std::printf("usage: bench_resample <folder> | --compare <a.wav> <b.wav>\n");
        return 2;
    }
    return Run(Bench_Wide(argv[1]));
}
