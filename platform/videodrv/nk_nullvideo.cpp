// A video output driver without hardware: one device that takes the frames it is shown and keeps
// count of them, for the machines (and tests) that have no video output. Built a second time
// without one of its exports, as a driver that must be refused.
#include "nkvideodriver.h"

#include <string.h>
#include <wchar.h>

#include <atomic>

// Test controls and counts, by their own exports.
struct tNKNULLVIDEOSTATS {
    int32_t opens;          // Open at a size and rate
    int32_t outputOpens;    // OpenOutput
    int32_t outputCloses;
    int32_t frames;         // ShowFrame calls
    int32_t repeats;        // of them with the repeat flag
    int32_t playbacks;
    int32_t width, height;  // of the last Open
    double  rate;
    uint32_t lastPixel;     // the first four bytes of the last frame's bits
    int32_t lastWidth;
    int32_t encoded;        // encoded frames output
    int32_t pulldown;       // the last pulldown set
    int32_t settingsCalls;
    int32_t refreshes;
};

namespace {

const GUID kDevice = {0x7C1E5A30, 0x92B4, 0x4D6F, {0xA1, 0x58, 0x3E, 0x0B, 0xC9, 0x72, 0x14, 0xD6}};

tNKNULLVIDEOSTATS g_Stats;
std::atomic<int32_t> g_Present{1};
std::atomic<int32_t> g_OutputFails{0};
uint8_t g_Settings[16];

std::atomic<int32_t> g_OutputOpen{0};

class CNullDevice final : public INkVideoDriverInstance, public INkVideoDriverOutput, public INkVideoDriverPulldown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown))
            *out = static_cast<INkVideoDriverInstance*>(this);
        else if (IsEqualIID(iid, IID_INkVideoDriverOutput))
            *out = static_cast<INkVideoDriverOutput*>(this);
        else if (IsEqualIID(iid, IID_INkVideoDriverPulldown))
            *out = static_cast<INkVideoDriverPulldown*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryState(uint32_t mask) override
    {
        return static_cast<HRESULT>((g_OutputOpen.load() ? NKVIDEOOUT_STATE_OPEN : 0u) & mask);
    }
    HRESULT STDMETHODCALLTYPE OutputEncodedFrame(const void* frame, const void*) override
    {
        if (!frame)
            return E_POINTER;
        ++g_Stats.encoded;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPulldown(int32_t id, int32_t, int32_t, int32_t) override
    {
        g_Stats.pulldown = id;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = --m_refs;
        if (!left)
            delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE Open(SIZE size, double rate) override
    {
        ++g_Stats.opens;
        g_Stats.width = size.cx;
        g_Stats.height = size.cy;
        g_Stats.rate = rate;
        return size.cx > 0 && size.cy > 0 && rate > 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetFrameBuffer(tNKVIDEOFRAMEBUFFER* buffer, uint32_t* word) override
    {
        if (!buffer || buffer->nSize != sizeof(tNKVIDEOFRAMEBUFFER))
            return E_INVALIDARG;
        buffer->nWidth = g_Stats.width;
        buffer->nHeight = g_Stats.height;
        buffer->nStride = 0;
        buffer->pBits = nullptr;
        if (word)
            *word = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ShowFrame(const BITMAPINFOHEADER* header, const void* bits, int32_t, double,
                                        int32_t repeat) override
    {
        if (!header || !bits)
            return E_POINTER;
        ++g_Stats.frames;
        if (repeat)
            ++g_Stats.repeats;
        memcpy(&g_Stats.lastPixel, bits, 4);
        g_Stats.lastWidth = header->biWidth;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Probe() override { return g_Present.load() ? S_OK : E_FAIL; }
    HRESULT STDMETHODCALLTYPE OpenOutput(const BITMAPINFOHEADER* header) override
    {
        if (g_OutputFails.load() || !header)
            return E_FAIL;
        ++g_Stats.outputOpens;
        g_OutputOpen.store(1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CloseOutput() override
    {
        ++g_Stats.outputCloses;
        g_OutputOpen.store(0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SettingsDialog(HWND) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SettingsCall(intptr_t, intptr_t) override
    {
        ++g_Stats.settingsCalls;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    uint32_t STDMETHODCALLTYPE GetSettingsSize() override { return sizeof(g_Settings); }
    HRESULT STDMETHODCALLTYPE GetSettings(void* block) override
    {
        if (!block)
            return E_POINTER;
        memcpy(block, g_Settings, sizeof(g_Settings));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSettings(const void* block) override
    {
        if (!block)
            return E_POINTER;
        memcpy(g_Settings, block, sizeof(g_Settings));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RefreshSettings() override
    {
        ++g_Stats.refreshes;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLatency(int32_t* frames, uint32_t* word) override
    {
        if (frames)
            *frames = 2;
        if (word)
            *word = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginPlayback() override
    {
        ++g_Stats.playbacks;
        return S_OK;
    }

private:
    std::atomic<LONG> m_refs{1};
};

} // namespace

extern "C" {

__declspec(dllexport) uint8_t NKCALL NkVideoDriver_SetParentMetric(void*)
{
    return 1;
}

#ifndef NKNULLVIDEO_WITHOUT_RESETLANGID
__declspec(dllexport) void NKCALL NkVideoDriver_ResetLangID(uint32_t)
{
}
#endif

__declspec(dllexport) int32_t NKCALL NkVideoDriver_GetDeviceCount(void)
{
    return 1;
}

__declspec(dllexport) int32_t NKCALL NkVideoDriver_QueryDeviceInfo(uint8_t instanceData[16], GUID* device,
                                                                   uint32_t* flags, wchar_t* name, int32_t nameChars,
                                                                   int32_t index)
{
    if (index != 0 || !device || !flags || !name || nameChars <= 0)
        return E_INVALIDARG;
    if (instanceData)
        memset(instanceData, 0, 16);
    *device = kDevice;
    *flags = NKVIDEODEV_HOTPLUG | NKVIDEODEV_RENDERED;
    wcsncpy(name, L"Tovin Null Video Output", static_cast<size_t>(nameChars) - 1);
    name[nameChars - 1] = 0;
    return S_OK;
}

__declspec(dllexport) int32_t NKCALL NkVideoDriver_CreateInstance(INkVideoDriverInstance** out, const uint8_t*,
                                                                  int32_t index)
{
    if (!out)
        return E_POINTER;
    *out = index == 0 ? new CNullDevice() : nullptr;
    return *out ? S_OK : E_INVALIDARG;
}

__declspec(dllexport) void NKCALL NkNullVideo_GetStats(tNKNULLVIDEOSTATS* out)
{
    if (out)
        *out = g_Stats;
}

__declspec(dllexport) void NKCALL NkNullVideo_Reset(int32_t present, int32_t outputFails)
{
    g_Stats = tNKNULLVIDEOSTATS{};
    g_OutputOpen.store(0);
    g_Present.store(present);
    g_OutputFails.store(outputFails);
}

} // extern "C"
