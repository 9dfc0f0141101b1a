// The mixer's strips as objects: what a strip holds, what one mix cycle reads of it, and the
// enumerator handed out over them.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <atomic>
#include <vector>

#include "nkengine.h"
#include "nkplugin.h"

namespace nkengine {

constexpr int32_t kStripChannels = 8;
constexpr int32_t kPairSlots = 7;
constexpr int32_t kTextMax = 260;

// What a mix cycle reads of a strip: copied under the engine lock once per cycle.
struct tSTRIPPARAMS {
    float level[kStripChannels];
    float input[kStripChannels];
    tNKPAN pan;
    int32_t panType;
    int32_t mute;
    int32_t solo;
    int32_t mono;
    int32_t outputs[kPairSlots];   // the master per pair; other strips use slot 0
    int32_t postFader;
};

tSTRIPPARAMS StripParams_Default(int32_t routing);

// A block delayed by a number of frames (the audio thread's; a new delay or channel count starts
// over from silence).
class CDelayLine {
public:
    void Process(float* data, int32_t frames, uint16_t channels, int32_t delay);
    void Reset() { m_line.clear(); m_delay = 0; }

private:
    std::vector<float> m_line;
    int32_t m_delay = 0;
    uint16_t m_channels = 0;
    int32_t m_at = 0;
};

// Calls that change the strip or read it take the lock the engine hands in; the engine keeps one
// reference while the strip is in it.
class CStrip final : public INKMixerStrip {
public:
    CStrip(CRITICAL_SECTION* lock, int32_t kind, int32_t id, int32_t routing);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    int32_t STDMETHODCALLTYPE GetKind() override { return m_kind; }
    int32_t STDMETHODCALLTYPE GetId() override;
    HRESULT STDMETHODCALLTYPE SetIndex(int32_t index) override;
    int32_t STDMETHODCALLTYPE GetIndex() override;
    HRESULT STDMETHODCALLTYPE SetDataList(void* list, int32_t itemSize) override;
    HRESULT STDMETHODCALLTYPE GetDataList(void** list, int32_t* itemSize) override;
    int32_t STDMETHODCALLTYPE GetNumber() override;
    HRESULT STDMETHODCALLTYPE SetName(const wchar_t* name) override;
    HRESULT STDMETHODCALLTYPE GetName(wchar_t* buffer, int32_t capacity) override;
    HRESULT STDMETHODCALLTYPE SetLabel(const wchar_t* label) override;
    HRESULT STDMETHODCALLTYPE GetLabel(wchar_t* buffer, int32_t capacity) override;
    HRESULT STDMETHODCALLTYPE GetOutputName(wchar_t* buffer, int32_t capacity) override;
    HRESULT STDMETHODCALLTYPE SetLevel(double level, uint32_t mask) override;
    HRESULT STDMETHODCALLTYPE GetLevel(uint32_t mask, double* level) override;
    HRESULT STDMETHODCALLTYPE SetInputLevel(double level, uint32_t mask) override;
    HRESULT STDMETHODCALLTYPE GetInputLevel(uint32_t mask, double* level) override;
    HRESULT STDMETHODCALLTYPE SetPan(const tNKPAN* pan, int32_t panType) override;
    HRESULT STDMETHODCALLTYPE GetPan(tNKPAN* pan) override;
    HRESULT STDMETHODCALLTYPE SetPanType(int32_t panType) override;
    int32_t STDMETHODCALLTYPE GetPanType() override;
    HRESULT STDMETHODCALLTYPE SetMute(int32_t on) override;
    HRESULT STDMETHODCALLTYPE IsMuted() override;
    HRESULT STDMETHODCALLTYPE SetSolo(int32_t on) override;
    HRESULT STDMETHODCALLTYPE IsSolo() override;
    HRESULT STDMETHODCALLTYPE SetMono(int32_t on) override;
    HRESULT STDMETHODCALLTYPE IsMono() override;
    HRESULT STDMETHODCALLTYPE SetOutput(int32_t routing, uint32_t mask) override;
    HRESULT STDMETHODCALLTYPE GetOutput(uint32_t mask, int32_t* routing) override;
    int32_t STDMETHODCALLTYPE GetOutputPairs() override;
    HRESULT STDMETHODCALLTYPE SetFxPostFader(int32_t post, int32_t which) override;
    int32_t STDMETHODCALLTYPE GetPreFaderFx(int32_t which) override;
    HRESULT STDMETHODCALLTYPE GetPeaks(float* peaks, int32_t count) override;
    HRESULT STDMETHODCALLTYPE Remove() override;
    HRESULT STDMETHODCALLTYPE HasFxGraph() override;
    HRESULT STDMETHODCALLTYPE GetFxCount(int32_t* count) override;
    HRESULT STDMETHODCALLTYPE InsertFx(const GUID* clsid, int32_t position, IUnknown** plugIn) override;
    HRESULT STDMETHODCALLTYPE RemoveFx(IUnknown* plugIn) override;
    HRESULT STDMETHODCALLTYPE RemoveAllFx() override;
    HRESULT STDMETHODCALLTYPE MoveFx(IUnknown* plugIn, int32_t offset) override;
    HRESULT STDMETHODCALLTYPE GetFxAt(int32_t position, IUnknown** plugIn) override;
    HRESULT STDMETHODCALLTYPE SetInUse(int32_t inUse) override;
    HRESULT STDMETHODCALLTYPE IsNotInUse() override;
    HRESULT STDMETHODCALLTYPE SetFxEnabled(IUnknown* plugIn, int32_t enabled) override;
    HRESULT STDMETHODCALLTYPE IsFxEnabled(IUnknown* plugIn) override;
    HRESULT STDMETHODCALLTYPE SetFxList(IUnknown* const* plugIns, int32_t count, const int32_t* enabled) override;
    HRESULT STDMETHODCALLTYPE GetInputPeaks(float* peaks, int32_t count) override;
    ~CStrip();

    // Runs the graph on a block (under the engine's graph lock, taken by the caller's cycle).
    void RunFx(float* buf, int32_t frames, uint16_t channels);
    // A run or render starts at the rate: the plug-ins start afresh (those that faulted are tried
    // again) and the delay lines start from silence (under the lock).
    void StartRun(DWORD rate);
    // The frames the graph's running plug-ins delay the block by (as they report it).
    int32_t FxLatency() const { return m_fxLatency.load(std::memory_order_relaxed); }
    // Whether the graph holds plug-ins: a cycle takes the lock to run them only then.
    bool HasFx() const { return m_fxCount.load(std::memory_order_relaxed) > 0; }
    // The peaks of the strip's last block: written by the engine's cycle, read by anyone, without
    // the lock (a reader may see channels of two blocks, which a meter does not mind).
    void PublishPeaks(const float* peaks, int32_t count = kStripChannels)
    {
        for (int32_t c = 0; c < count && c < kStripChannels; ++c)
            m_peaks[c].store(peaks[c], std::memory_order_relaxed);
    }
    // The same for the block entering the strip (assignable effects' input meters).
    void PublishInputPeaks(float left, float right)
    {
        m_inPeaks[0].store(left, std::memory_order_relaxed);
        m_inPeaks[1].store(right, std::memory_order_relaxed);
    }
    void ReadPeaks(float* peaks, int32_t count) const
    {
        for (int32_t c = 0; c < count && c < kStripChannels; ++c)
            peaks[c] = m_peaks[c].load(std::memory_order_relaxed);
    }
    // The engine's alignment of the strip's paths: the tracks' block into it, and its output.
    CDelayLine m_inDelay;
    CDelayLine m_outDelay;

    // ---- the engine's side (under the lock) ----
    tSTRIPPARAMS m_params;
    int32_t m_number = 0;          // kept by the engine as strips come and go
    int32_t m_pairs = 1;
    bool m_removed = false;
    // Set by the engine: takes the strip out of its lists (under the lock) and drops its reference.
    HRESULT (*m_pfnRemove)(CStrip* strip) = nullptr;
    // The most plug-ins a graph takes, asked of the engine.
    int32_t (*m_pfnFxLimit)() = nullptr;
    // The output's name, asked of the engine.
    void (*m_pfnOutputName)(const CStrip* strip, wchar_t* buffer, int32_t capacity) = nullptr;
    const wchar_t* Name() const { return m_name; }
    int32_t Kind() const { return m_kind; }

private:
    HRESULT SetText(wchar_t* text, const wchar_t* value);
    HRESULT SetLevels(float* levels, double level, uint32_t mask);
    HRESULT GetLevels(const float* levels, uint32_t mask, double* level);
    HRESULT GetText(const wchar_t* text, wchar_t* buffer, int32_t capacity);
    HRESULT Switch(int32_t tSTRIPPARAMS::*field, int32_t on);
    // Asks the plug-ins for their delay again after the graph changed (lock not held).
    void UpdateLatency();
    HRESULT IsOn(int32_t tSTRIPPARAMS::*field);

    CRITICAL_SECTION* m_lock;
    std::atomic<LONG> m_refs{1};
    const int32_t m_kind;
    const int32_t m_id;
    int32_t m_index = 0;
    void* m_data = nullptr;
    int32_t m_dataSize = 0;
    int32_t m_inUse = 0;
    wchar_t m_name[kTextMax] = {};
    wchar_t m_label[kTextMax] = {};
    // The plug-ins as made and their processing face, in order.
    std::vector<IUnknown*> m_fx;
    std::vector<INkTrackPlugIn*> m_fxRun;
    std::vector<INkTrackPlugIn*> m_fxFaulted;   // taken out of the run by a fault (never called again)
    std::vector<IUnknown*> m_fxOff;             // bypassed by the user
    std::atomic<int32_t> m_fxLatency{0};
    std::atomic<int32_t> m_fxCount{0};          // m_fxRun's size as the last change left it
    std::atomic<float> m_peaks[kStripChannels]{};
    std::atomic<float> m_inPeaks[2]{};
    std::vector<float> m_fxCopy;                // the block as it was before the plug-in in hand
};

// A counted snapshot of objects, handed out one reference at a time.
HRESULT Enum_Create(const std::vector<IUnknown*>& items, IEnumUnknown** out);

} // namespace nkengine
