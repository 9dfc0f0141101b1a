// The built-in audio plug-ins' common part: a table of float parameters reachable through the track
// plug-in interface and the media-parameter interfaces, and a state of all the values saved through
// IPersistStream. Each plug-in gives its table, its class id and its processing.
#pragma once

#include <windows.h>
#include "nkrefcount.h"
#include <medparam.h>
#include <objidl.h>

#include <mutex>
#include <string>
#include <vector>

#include "nkplugin.h"

// A preset of the plug-in's own: its name and a value for each parameter.
struct tNKPRESETDEF {
    const wchar_t* name;
    float values[8];
};

struct tNKPARAMDEF {
    const wchar_t* label;
    const wchar_t* units;
    float minimum;
    float maximum;
    float neutral;
};

class CNkParamPlugIn : public INkTrackPlugIn, public IPersistStream, public IMediaParams, public IMediaParamInfo,
                       public INkPlugInLatency, public INkPlugInRun, public INkPlugInPresets {
public:
    CNkParamPlugIn(const GUID& clsid, uint32_t stateTag, const tNKPARAMDEF* params, DWORD count,
                   const tNKPRESETDEF* presets = nullptr, DWORD presetCount = 0);
    virtual ~CNkParamPlugIn() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetParamValue(DWORD index, float* value) override;
    HRESULT STDMETHODCALLTYPE SetParamValue(DWORD index, float value) override;

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    HRESULT STDMETHODCALLTYPE IsDirty() override;
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override;
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override;
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;

    HRESULT STDMETHODCALLTYPE GetParam(DWORD index, MP_DATA* value) override;
    HRESULT STDMETHODCALLTYPE SetParam(DWORD index, MP_DATA value) override;
    HRESULT STDMETHODCALLTYPE AddEnvelope(DWORD, DWORD, MP_ENVELOPE_SEGMENT*) override;
    HRESULT STDMETHODCALLTYPE FlushEnvelope(DWORD, REFERENCE_TIME, REFERENCE_TIME) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(GUID, MP_TIMEDATA) override;

    HRESULT STDMETHODCALLTYPE GetParamInfo(DWORD index, MP_PARAMINFO* info) override;
    HRESULT STDMETHODCALLTYPE GetParamText(DWORD index, WCHAR** text) override;
    HRESULT STDMETHODCALLTYPE GetNumTimeFormats(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetSupportedTimeFormat(DWORD index, GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetCurrentTimeFormat(GUID* format, MP_TIMEDATA* data) override;

    HRESULT STDMETHODCALLTYPE GetLatency(DWORD* frames) override;

    HRESULT STDMETHODCALLTYPE Start(DWORD mode, DWORD rate) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE GetTail(DWORD* frames) override;

    // Runs the block through Render with the automation handed out for it, then moves the
    // plug-in's clock on by the block.
    HRESULT STDMETHODCALLTYPE Process(float* samples, DWORD frames, DWORD channels) final;

    HRESULT STDMETHODCALLTYPE GetPresetCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetPresetName(DWORD index, wchar_t* name, DWORD chars) override;
    HRESULT STDMETHODCALLTYPE SelectPreset(DWORD index) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPreset(DWORD* index) override;
    HRESULT STDMETHODCALLTYPE SavePreset(const wchar_t* name) override;
    HRESULT STDMETHODCALLTYPE DeletePreset(const wchar_t* name) override;

protected:
    static constexpr DWORD kMaxParams = 8;
    virtual HRESULT Render(float* samples, DWORD frames, DWORD channels) = 0;
    // The parameter's value at a frame of the block being rendered: its envelope's where segments
    // were handed out for that time, else its set value.
    float ValueAt(DWORD index, DWORD frame) const;
    // Whether segments drive the parameter at any time.
    bool Automated(DWORD index) const { return !m_segments[index].empty(); }
    // The frames from a frame of the block to the next segment edge of any parameter (at most
    // limit), so that processing in steps lands every jump on its frame.
    DWORD FramesToNextEdge(DWORD frame, DWORD limit) const;
    // A parameter changed (the processing refreshes what it derives from it).
    virtual void OnParamChanged(DWORD) {}
    virtual DWORD Latency() const { return 0; }
    virtual DWORD Tail() const { return 0; }
    // A run starts: the signal held so far is forgotten; Rate() is the run's.
    virtual void OnStart() {}
    float Value(DWORD index) const { return m_values[index]; }
    double Rate() const { return m_rate; }

private:
    CNkRefCount m_refs;
    GUID m_clsid;
    uint32_t m_tag;
    const tNKPARAMDEF* m_params;
    DWORD m_count;
    const tNKPRESETDEF* m_presets;
    DWORD m_presetCount;
    float m_values[kMaxParams];
    bool m_dirty = false;
    double m_rate = 48000.0;
    // Segments by parameter in plug-in time (100 ns, 0 at the run's start), in time order; the
    // clock counts the frames rendered since the run started.
    std::vector<MP_ENVELOPE_SEGMENT> m_segments[kMaxParams];
    int64_t m_clock = 0;
    mutable std::mutex m_segLock;

    double TimeOfFrame(DWORD frame) const { return (static_cast<double>(m_clock) + frame) * 1.0e7 / m_rate; }

    // The user's presets of this class, by name without regard to case.
    std::vector<std::wstring> UserPresetNames() const;
    bool ReadUserPreset(const std::wstring& name, float* values) const;
    HRESULT ApplyValues(const float* values);
};
