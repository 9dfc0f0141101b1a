// The built-in audio plug-ins and their list: a gain, a 3-band equaliser and a delay that reports
// its latency. Each is an in-process COM object of our own with the track plug-in interface, the
// media-parameter interfaces and a state saved through IPersistStream. The filters follow the rate
// a run starts them at (48 kHz until then).
#include "nk_paramplugin.h"
#include "nk_builtins.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr DWORD kMaxChannels = 8;
constexpr double kPi = 3.14159265358979323846;

// ---- gain ----

const tNKPARAMDEF kGainParams[] = {{L"Gain", L"", 0.0f, 4.0f, 1.0f}};
const tNKPRESETDEF kGainPresets[] = {
    {L"(Default)", {1.0f}},
    {L"-6 dB", {0.5f}},
    {L"+6 dB", {2.0f}},
    {L"Silence", {0.0f}},
};

class CGainPlugIn final : public CNkParamPlugIn {
public:
    CGainPlugIn() : CNkParamPlugIn(CLSID_NkGainPlugIn, 0x4E494147 /* "GAIN" */, kGainParams, 1, kGainPresets, 4) {}
    HRESULT Render(float* samples, DWORD frames, DWORD channels) override
    {
        if (!samples && frames)
            return E_POINTER;
        if (!Automated(0)) {
            const float g = Value(0);
            for (DWORD i = 0, n = frames * channels; i < n; ++i)
                samples[i] *= g;
            return S_OK;
        }
        // An automated gain follows its envelope sample by sample.
        for (DWORD i = 0; i < frames; ++i) {
            const float g = ValueAt(0, i);
            for (DWORD ch = 0; ch < channels; ++ch)
                samples[i * channels + ch] *= g;
        }
        return S_OK;
    }
};

// ---- 3-band equaliser: a low shelf at 200 Hz, a peak at 1 kHz and a high shelf at 5 kHz ----

const tNKPARAMDEF kEqParams[] = {
    {L"Low", L"dB", -24.0f, 24.0f, 0.0f},
    {L"Mid", L"dB", -24.0f, 24.0f, 0.0f},
    {L"High", L"dB", -24.0f, 24.0f, 0.0f},
};
const tNKPRESETDEF kEqPresets[] = {
    {L"(Flat)", {0.0f, 0.0f, 0.0f}},
    {L"Bass Boost", {6.0f, 0.0f, 0.0f}},
    {L"Presence", {0.0f, 3.0f, 4.0f}},
    {L"Telephone", {-24.0f, 6.0f, -24.0f}},
};

struct tBIQUAD {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

tBIQUAD Design(int band, double gainDb, double rate)
{
    const double f[] = {200.0, 1000.0, 5000.0};
    double A = std::pow(10.0, gainDb / 40.0);
    double w = 2 * kPi * f[band] / rate;
    double c = std::cos(w), s = std::sin(w);
    double alpha = s / 2 * std::sqrt(2.0);   // shelf slope 1, peak Q 1/sqrt(2)
    double b0, b1, b2, a0, a1, a2;
    if (band == 1) {
        b0 = 1 + alpha * A; b1 = -2 * c; b2 = 1 - alpha * A;
        a0 = 1 + alpha / A; a1 = -2 * c; a2 = 1 - alpha / A;
    } else {
        double sq = 2 * std::sqrt(A) * alpha;
        double sign = band == 0 ? -1 : 1;   // low shelf: -, high shelf: +
        b0 = A * ((A + 1) + sign * (A - 1) * c + sq);
        b1 = -2 * sign * A * ((A - 1) + sign * (A + 1) * c);
        b2 = A * ((A + 1) + sign * (A - 1) * c - sq);
        a0 = (A + 1) - sign * (A - 1) * c + sq;
        a1 = 2 * sign * ((A - 1) - sign * (A + 1) * c);
        a2 = (A + 1) - sign * (A - 1) * c - sq;
    }
    return tBIQUAD{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

class CEqPlugIn final : public CNkParamPlugIn {
public:
    CEqPlugIn() : CNkParamPlugIn(CLSID_NkEqPlugIn, 0x20205145 /* "EQ  " */, kEqParams, 3, kEqPresets, 4) {}
    HRESULT Render(float* samples, DWORD frames, DWORD channels) override
    {
        if (!samples && frames)
            return E_POINTER;
        if (channels > kMaxChannels)
            return E_INVALIDARG;
        // The filters are designed where they run: a page may change a band while a block plays.
        if (uint32_t changed = m_changed.exchange(0, std::memory_order_acquire))
            for (DWORD b = 0; b < 3; ++b)
                if (changed & (1u << b))
                    m_designed[b] = NAN;
        // Automated bands are designed anew every few frames, and at every segment edge so that a
        // jump lands on its frame.
        const bool automated = Automated(0) || Automated(1) || Automated(2);
        for (DWORD at = 0; at < frames;) {
            const DWORD n = automated ? FramesToNextEdge(at, std::min<DWORD>(frames - at, kStep)) : frames - at;
            for (DWORD b = 0; b < 3; ++b) {
                const float gain = ValueAt(b, at);
                if (!(gain == m_designed[b])) {
                    m_filters[b] = Design(static_cast<int>(b), gain, Rate());
                    m_designed[b] = gain;
                }
                if (gain == 0.0f)
                    continue;   // a flat band passes the samples unchanged
                const tBIQUAD& q = m_filters[b];
                for (DWORD ch = 0; ch < channels; ++ch) {
                    double* z = m_state[b][ch];
                    for (DWORD i = at; i < at + n; ++i) {
                        float& x = samples[i * channels + ch];
                        double y = q.b0 * x + z[0];
                        z[0] = q.b1 * x - q.a1 * y + z[1];
                        z[1] = q.b2 * x - q.a2 * y;
                        x = static_cast<float>(y);
                    }
                }
            }
            at += n;
        }
        return S_OK;
    }

private:
    void OnParamChanged(DWORD index) override
    {
        if (index < 3)
            m_changed.fetch_or(1u << index, std::memory_order_release);
    }
    void OnStart() override
    {
        for (auto& band : m_state)
            for (auto& ch : band)
                ch[0] = ch[1] = 0.0;
        m_changed.store(7, std::memory_order_release);
    }
    // The filters ring out within a few thousand frames at the steepest setting.
    DWORD Tail() const override { return 8192; }
    static constexpr DWORD kStep = 32;
    tBIQUAD m_filters[3];
    float m_designed[3] = {NAN, NAN, NAN};
    double m_state[3][kMaxChannels][2] = {};
    std::atomic<uint32_t> m_changed{7};
};

// ---- delay: an echo with feedback; the whole output comes kLatency frames late ----

const tNKPARAMDEF kDelayParams[] = {
    {L"Delay", L"ms", 1.0f, 2000.0f, 250.0f},
    {L"Feedback", L"", 0.0f, 0.9f, 0.35f},
    {L"Mix", L"", 0.0f, 1.0f, 0.5f},
};
const tNKPRESETDEF kDelayPresets[] = {
    {L"(Default)", {250.0f, 0.35f, 0.5f}},
    {L"Slapback", {80.0f, 0.1f, 0.4f}},
    {L"Long Echo", {500.0f, 0.5f, 0.4f}},
};
constexpr DWORD kLatency = 256;
constexpr double kMaxDelayMs = 2000.0;

class CDelayPlugIn final : public CNkParamPlugIn {
public:
    CDelayPlugIn() : CNkParamPlugIn(CLSID_NkDelayPlugIn, 0x594C4544 /* "DELY" */, kDelayParams, 3, kDelayPresets, 3) {}
    HRESULT Render(float* samples, DWORD frames, DWORD channels) override
    {
        if (!samples && frames)
            return E_POINTER;
        if (channels == 0 || channels > kMaxChannels)
            return channels ? E_INVALIDARG : S_OK;
        if (channels != m_channels)
            Reset(channels);
        const bool automated = Automated(0) || Automated(1) || Automated(2);
        DWORD d = DelayFrames(Value(0));
        float feedback = Value(1), mix = Value(2);
        for (DWORD i = 0; i < frames; ++i) {
            if (automated) {
                // Automated settings follow their envelopes sample by sample.
                d = DelayFrames(ValueAt(0, i));
                feedback = ValueAt(1, i);
                mix = ValueAt(2, i);
            }
            DWORD back = (m_echoPos + m_size - d) % m_size;
            DWORD late = (m_echoPos + m_size - d - kLatency) % m_size;
            DWORD dryLate = (m_dryPos + 1) % (kLatency + 1);   // written kLatency frames ago
            for (DWORD ch = 0; ch < channels; ++ch) {
                float x = samples[i * channels + ch];
                m_echo[m_echoPos * channels + ch] = x + feedback * m_echo[back * channels + ch];
                m_dry[m_dryPos * channels + ch] = x;
                float dry = m_dry[dryLate * channels + ch];
                samples[i * channels + ch] = (1 - mix) * dry + mix * m_echo[late * channels + ch];
            }
            m_echoPos = (m_echoPos + 1) % m_size;
            m_dryPos = (m_dryPos + 1) % (kLatency + 1);
        }
        return S_OK;
    }

private:
    DWORD DelayFrames(float ms) const { return static_cast<DWORD>(ms * Rate() / 1000.0 + 0.5); }
    void Reset(DWORD channels)
    {
        m_channels = channels;
        m_size = static_cast<DWORD>(kMaxDelayMs * Rate() / 1000.0) + kLatency + 2;
        m_echo.assign(static_cast<size_t>(m_size) * channels, 0.0f);
        m_dry.assign(static_cast<size_t>(kLatency + 1) * channels, 0.0f);
        m_echoPos = m_dryPos = 0;
    }
    // Stereo is what tracks run; another channel count sets itself up at its first block.
    void OnStart() override { Reset(2); }
    DWORD Latency() const override { return kLatency; }
    // The echoes until they fall below the 16-bit floor (-96 dB).
    DWORD Tail() const override
    {
        const double feedback = Value(1);
        const double echoes = feedback > 0.0 ? std::ceil(std::log(1.6e-5) / std::log(feedback)) : 1.0;
        const double frames = kLatency + (echoes + 1.0) * (DelayFrames(Value(0)) + 1.0);
        return Value(2) <= 0.0f ? kLatency : frames > 4.0e9 ? 0xFFFFFFFFu : static_cast<DWORD>(frames);
    }
    DWORD m_channels = 0;
    DWORD m_size = 0;
    DWORD m_echoPos = 0;
    DWORD m_dryPos = 0;
    std::vector<float> m_echo;
    std::vector<float> m_dry;
};

template <class T>
HRESULT Create(void** out)
{
    auto* p = new (std::nothrow) T();
    if (!p)
        return E_OUTOFMEMORY;
    *out = static_cast<INkTrackPlugIn*>(p);
    return S_OK;
}

constexpr uint32_t kFlags = NKPLUGINF_TRACKFX | NKPLUGINF_BUILTIN | NKPLUGINF_AUTOMATABLE;

const tNKBUILTIN kAudioBuiltIns[] = {
    {{CLSID_NkGainPlugIn, kFlags, L"Tovin Gain", 0}, Create<CGainPlugIn>},
    {{CLSID_NkEqPlugIn, kFlags, L"Tovin 3-Band EQ", 0}, Create<CEqPlugIn>},
    {{CLSID_NkDelayPlugIn, kFlags, L"Tovin Delay", 0}, Create<CDelayPlugIn>},
};

} // namespace

const tNKBUILTIN* NkBuiltIn_AudioTable(int32_t* count)
{
    *count = static_cast<int32_t>(sizeof(kAudioBuiltIns) / sizeof(kAudioBuiltIns[0]));
    return kAudioBuiltIns;
}
