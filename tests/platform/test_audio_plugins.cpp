// The built-in audio plug-ins: what they do to samples, the latency the delay reports, and their
// saved state (a damaged state is refused and the values stay).
#include <windows.h>
#include <medparam.h>
#include <objidl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nkplugin.h"

namespace {

// Spelled out here, so the query at the end of the state test needs no library that defines the
// symbol.
const GUID kIID_IMediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};
constexpr double kPi = 3.14159265358979323846;

// The caller owns the reference returned and releases it. T must be the interface that iid names,
// as the cast from void* checks nothing. A failed creation is recorded here, and the callers stop
// on a null.
template <class T>
T* Make(const GUID& clsid, const GUID& iid)
{
    void* p = nullptr;
    EXPECT_EQ(0, NkPlugIn_Create(&clsid, &iid, &p));
    return static_cast<T*>(p);
}

// Interleaved samples at 48,000 frames a second, the same value in each channel. The peak is 0.25,
// so a boost of 12 dB (x 3.98) reaches 0.995 and stays below full scale.
std::vector<float> Sine(double hz, int frames, int channels)
{
    std::vector<float> s(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[i * channels + c] = static_cast<float>(0.25 * std::sin(2 * kPi * hz * i / 48000.0));
    return s;
}

// The start is counted in samples, not frames, and must lie before the end: with nothing left to
// sum the division would be 0 / 0.
double Rms(const std::vector<float>& s, size_t from)
{
    double sum = 0;
    for (size_t i = from; i < s.size(); ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(s.size() - from));
}

TEST(AudioPlugIns, TheEqualiserBoostsOnlyTheBandItIsToldTo)
{
    INkTrackPlugIn* eq = Make<INkTrackPlugIn>(CLSID_NkEqPlugIn, IID_INkTrackPlugIn);
    ASSERT_NE(nullptr, eq);
    DWORD count = 0;
    ASSERT_EQ(S_OK, eq->GetParamCount(&count));
    EXPECT_EQ(3u, count);
    std::vector<float> flat = Sine(1000, 4800, 2), same = flat;
    ASSERT_EQ(S_OK, eq->Process(same.data(), 4800, 2));
    // Compared exactly, without a tolerance: a flat equaliser may not even round a sample.
    EXPECT_EQ(flat, same) << "all bands at 0 dB change nothing";

    ASSERT_EQ(S_OK, eq->SetParamValue(0, 12.0f));   // low shelf +12 dB
    struct {
        double hz;
        double lowDb, highDb;
    } cases[] = {{40, 10.5, 12.5}, {15000, -0.5, 0.5}};
    // 40 Hz lies well inside the low shelf and must gain nearly the full 12 dB; 15 kHz lies far
    // above it and must stay within half a decibel.
    for (const auto& c : cases) {
        std::vector<float> s = Sine(c.hz, 48000, 2);
        // Both measurements leave out the first 9,600 samples, 4,800 stereo frames or 0.1 s, so
        // the filter's settling does not count in the level.
        double before = Rms(s, 9600);
        ASSERT_EQ(S_OK, eq->Process(s.data(), 48000, 2));
        double db = 20 * std::log10(Rms(s, 9600) / before);
        EXPECT_GT(db, c.lowDb) << c.hz;
        EXPECT_LT(db, c.highDb) << c.hz;
    }
    EXPECT_EQ(E_INVALIDARG, eq->SetParamValue(1, 30.0f)) << "outside the range";
    eq->Release();
}

TEST(AudioPlugIns, TheDelayPutsTheDrySignalAtItsLatencyAndTheEchoAfterIt)
{
    INkTrackPlugIn* delay = Make<INkTrackPlugIn>(CLSID_NkDelayPlugIn, IID_INkTrackPlugIn);
    ASSERT_NE(nullptr, delay);
    INkPlugInLatency* latency = nullptr;
    ASSERT_EQ(S_OK, delay->QueryInterface(IID_INkPlugInLatency, reinterpret_cast<void**>(&latency)));
    DWORD frames = 0;
    ASSERT_EQ(S_OK, latency->GetLatency(&frames));
    EXPECT_EQ(256u, frames);
    latency->Release();
    ASSERT_EQ(S_OK, delay->SetParamValue(0, 10.0f));   // 480 frames
    ASSERT_EQ(S_OK, delay->SetParamValue(1, 0.5f));
    ASSERT_EQ(S_OK, delay->SetParamValue(2, 0.5f));
    std::vector<float> s(4000, 0.0f);
    // A single impulse in silence, so the output is the delay's response itself and each echo can
    // be read off at its frame.
    s[0] = 1.0f;
    // Two calls: the state carries across blocks.
    ASSERT_EQ(S_OK, delay->Process(s.data(), 1000, 1));
    // The first echo, at 256 + 480 = 736, falls in the first block and the second, at 1216, in
    // this one, so it appears only if the delay line outlives the call.
    ASSERT_EQ(S_OK, delay->Process(s.data() + 1000, 3000, 1));
    // Half the impulse dry at the latency, then the echoes every 480 frames, halving.
    auto expected = [](int i) {
        switch (i) {
        case 256: return 0.5f;
        case 256 + 480: return 0.5f;
        case 256 + 960: return 0.25f;
        case 256 + 1440: return 0.125f;
        case 256 + 1920: return 0.0625f;
        default: return 0.0f;
        }
    };
    // Stops at 2,500, after the echo at 2176 and before the next one at 2656, for which the
    // expectation has no case.
    for (int i = 0; i < 2500; ++i)
        ASSERT_NEAR(expected(i), s[i], 1e-6) << "frame " << i;
    delay->Release();
}

TEST(AudioPlugIns, StateRoundTripsAndADamagedStateIsRefused)
{
    IPersistStream* eq = Make<IPersistStream>(CLSID_NkEqPlugIn, IID_IPersistStream);
    ASSERT_NE(nullptr, eq);
    INkTrackPlugIn* fx = nullptr;
    // A second interface of the same object: what is set through fx is what eq saves.
    ASSERT_EQ(S_OK, eq->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&fx)));
    fx->SetParamValue(2, -6.0f);
    IStream* stream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_EQ(S_OK, eq->Save(stream, TRUE));
    STATSTG st{};
    stream->Stat(&st, STATFLAG_NONAME);
    // Two leading words, 8 bytes, and three parameters of 4 bytes each.
    EXPECT_EQ(8u + 12u, st.cbSize.QuadPart);

    IPersistStream* copy = Make<IPersistStream>(CLSID_NkEqPlugIn, IID_IPersistStream);
    // Saving leaves the stream at its end, so it is wound back before the load.
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(S_OK, copy->Load(stream));
    INkTrackPlugIn* copyFx = nullptr;
    copy->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&copyFx));
    float v = 0;
    copyFx->GetParamValue(2, &v);
    EXPECT_FLOAT_EQ(-6.0f, v);

    // A value out of range, a short block, another plug-in's tag: refused, the values stay.
    const struct {
        const char* label;
        // Laid out as the saved state is: the tag, the word 1, then the three values as float
        // bits. The short one stops after the first value, 12 bytes of 20.
        std::vector<uint32_t> words;
    } bad[] = {
        {"out of range", {0x20205145, 1, 0, 0, 0x42C80000 /* 100 dB */}},
        {"short", {0x20205145, 1, 0}},
        {"the gain's tag", {0x4E494147, 1, 0, 0, 0}},
    };
    for (const auto& b : bad) {
        IStream* s = nullptr;
        ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &s));
        s->Write(b.words.data(), static_cast<ULONG>(b.words.size() * 4), nullptr);
        s->Seek(zero, STREAM_SEEK_SET, nullptr);
        EXPECT_TRUE(FAILED(copy->Load(s))) << b.label;
        // The copy is not reset between cases, so the -6 loaded earlier has to survive each
        // refusal in turn.
        copyFx->GetParamValue(2, &v);
        EXPECT_FLOAT_EQ(-6.0f, v) << b.label;
        s->Release();
    }
    IMediaParamInfo* info = nullptr;
    ASSERT_EQ(S_OK, fx->QueryInterface(kIID_IMediaParamInfo, reinterpret_cast<void**>(&info)));
    MP_PARAMINFO pi{};
    ASSERT_EQ(S_OK, info->GetParamInfo(0, &pi));
    EXPECT_STREQ(L"Low", pi.szLabel);
    EXPECT_STREQ(L"dB", pi.szUnitText);
    info->Release();
    // Each plug-in was handed out through two interfaces, each with its own reference, so both
    // pointers are released.
    copyFx->Release();
    copy->Release();
    stream->Release();
    fx->Release();
    eq->Release();
}

} // namespace
