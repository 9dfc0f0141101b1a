// A video output driver without hardware: one device that takes the frames it is shown and keeps
// count of them, for the machines (and tests) that have no video output. Built a second time
// without one of its exports, as a driver that must be refused.
#include "nkvideodriver.h"

#include <string.h>
#include <wchar.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "nkfileio.h"
#include "nksync.h"

// Test controls and counts, by their own exports.
struct tNKNULLVIDEOSTATS {
    // Counted before the arguments are looked at, so an Open that is refused raises it too.
    int32_t opens;          // Open at a size and rate
    int32_t outputOpens;    // OpenOutput
    int32_t outputCloses;
    int32_t frames;         // ShowFrame calls
    int32_t repeats;        // of them with the repeat flag
    int32_t playbacks;
    // Overwritten by each Open, a refused one included, and handed back by GetFrameBuffer.
    int32_t width, height;  // of the last Open
    double  rate;
    // Copied as they lie in memory. In a bottom-up bitmap they belong to the lowest row, since the
    // bits begin there.
    uint32_t lastPixel;     // the first four bytes of the last frame's bits
    int32_t lastWidth;
    int32_t encoded;        // encoded frames output
    int32_t pulldown;       // the last pulldown set
    int32_t settingsCalls;
    int32_t refreshes;
};

// What was printed, for the tests: each output's kind and the top row of its picture.
struct tNKNULLPRINTSTATS {
    // Doubles as the number of the next output, counted from 0: Printed compares it with
    // g_PrintFailAt before raising it. Start sets it back to zero, SetOutputFormat does not.
    int32_t outputs;        // stills and frames output since the format was set
    int32_t frames;         // of them rendered frames
    // Running totals that neither a new format, Start nor NkNullVideo_Reset sets back, so the
    // figure for one print is the difference between two readings.
    int32_t starts, recordings, stops;
    int32_t deviceControl;  // of the last Start
    int32_t stills, sounds; // registered
    int32_t formatSet;      // a format is set now
    // Taken from the format, with the height made positive. A frame may come with another bit
    // depth, which is kept in its own tPRINTED.
    int32_t width, height, bits;
    double  rate;
};

namespace {

const GUID kDevice = {0x7C1E5A30, 0x92B4, 0x4D6F, {0xA1, 0x58, 0x3E, 0x0B, 0xC9, 0x72, 0x14, 0xD6}};

tNKNULLVIDEOSTATS g_Stats;
// Read by each Probe, so a test can make the device vanish and return through NkNullVideo_Reset
// without making a new instance.
std::atomic<int32_t> g_Present{1};
std::atomic<int32_t> g_OutputFails{0};
// Kept as raw bytes that are never interpreted here. The block is shared by all instances and
// survives NkNullVideo_Reset.
uint8_t g_Settings[16];

std::atomic<int32_t> g_OutputOpen{0};

// Printing: the mode (0 takes everything, 1 fails the output numbered g_PrintFailAt, 2 takes its
// time over each output), the stills and sounds, and what went out.
CSrwLock g_PrintLock;
int32_t g_PrintMode = 0;
// Counted from 0 within one print. The initial -1 matches no output.
int32_t g_PrintFailAt = -1;
tNKNULLPRINTSTATS g_Print;
// The id handed out is the index, so entries are only appended until ClearPrint empties the whole
// vector.
std::vector<std::vector<uint8_t>> g_Stills;        // the top row of each registered still
struct tSOUND {
    // Holds the reference that RegisterSound got from QueryInterface. Null once ClearPrint has
    // released it.
    INkAudioStream* source;
    // The next sample to ask for. It moves by what was asked, not by what came.
    int64_t position;
    // How many outputs have drawn on this sound. PullSound derives the size of each portion from
    // it, so it counts per sound and not per print.
    int64_t outputs;
    std::vector<uint8_t> bytes;                    // what was read of it (up to 64 MB)
};
std::vector<tSOUND> g_Sounds;
struct tPRINTED {
    int32_t still;                                 // -1 a rendered frame
    int32_t sound;
    // Stays 0 for a still, because OutputStill passes no header on to Printed.
    int32_t bits;
    std::vector<uint8_t> row;                      // the top row
};
std::vector<tPRINTED> g_Printed;

std::vector<uint8_t> TopRow(const BITMAPINFOHEADER* h, const void* bits)
{
    const int32_t height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    // Rows are padded to whole 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words,
    // so 12 bytes.
    const int32_t stride = ((h->biWidth * h->biBitCount + 31) / 32) * 4;
    // A positive height means bottom-up, where the top row is stored last; with a negative height
    // it is the first one.
    const uint8_t* row = static_cast<const uint8_t*>(bits) + static_cast<size_t>(stride) * (h->biHeight > 0 ? height - 1 : 0);
    // The padding is left out: of the 12 bytes of a row of 3 pixels at 24 bits, 9 are copied.
    return std::vector<uint8_t>(row, row + static_cast<size_t>(h->biWidth) * (h->biBitCount / 8));
}

// The sources are let go; what was read of them stays for the tests until the next format.
void ClearPrint(bool keepSounds)
{
    // Callers hold g_PrintLock. With keepSounds the entries stay with a null source, so their ids
    // still work for NkNullVideo_GetPrintedSound while PullSound refuses them.
    for (tSOUND& s : g_Sounds)
        if (s.source) {
            s.source->Release();
            s.source = nullptr;
        }
    if (!keepSounds)
        g_Sounds.clear();
    g_Stills.clear();
}

// One frame's worth of the sound, read on from where it stood.
HRESULT PullSound(int32_t id)
{
    // A negative id means an output without sound and succeeds; an id past the end is an error.
    if (id < 0 || id >= static_cast<int32_t>(g_Sounds.size()))
        return id < 0 ? S_OK : E_INVALIDARG;
    tSOUND& s = g_Sounds[id];
    if (!s.source)
        return E_UNEXPECTED;
    WAVEFORMATEX f = {};
    uint32_t size = 0;
    // The rate divides below. Written as a negated comparison, the test turns away a NaN as well
    // as zero and negative rates.
    if (FAILED(s.source->GetFormat(&f, sizeof(f), &size)) || !f.nBlockAlign || !(g_Print.rate > 0))
        return E_FAIL;
    const double perFrame = f.nSamplesPerSec / g_Print.rate;
    // The difference of two rounded running totals, so fractions never add up to a drift. 44100 Hz
    // at 29.97 gives 1471.47 per frame: the first three outputs ask for 1471, 1472 and 1471
    // samples, 4414 in all.
    const int64_t want = static_cast<int64_t>((s.outputs + 1) * perFrame + 0.5) - static_cast<int64_t>(s.outputs * perFrame + 0.5);
    ++s.outputs;
    std::vector<uint8_t> buffer(static_cast<size_t>(want) * f.nBlockAlign);
    int32_t got = 0;
    const HRESULT hr = s.source->ReadSamples(s.position, buffer.data(), static_cast<int32_t>(want), &got);
    if (FAILED(hr))
        return hr;
    // Moves by the full portion even when fewer samples came, so the sound keeps pace with the
    // picture at and after its end.
    s.position += want;
    // The limit is tested before the append, so the last portion may reach past it. Beyond it the
    // sound is still read, just no longer kept.
    if (got > 0 && s.bytes.size() < (64u << 20))
        s.bytes.insert(s.bytes.end(), buffer.begin(), buffer.begin() + static_cast<size_t>(got) * f.nBlockAlign);
    return S_OK;
}

// Callers hold g_PrintLock. The record and the count come last, so an output that fails leaves
// neither, and the same number is tried again by the next call.
HRESULT Printed(int32_t still, int32_t sound, const BITMAPINFOHEADER* h, const void* bits)
{
    // The lock is held during the wait, so the calls that read the print's results wait as well.
    if (g_PrintMode == 2)
        Sleep(5);
    // Tested before the sound is pulled, so a failure asked for by the test does not move the
    // sound on.
    if (g_PrintMode == 1 && g_Print.outputs == g_PrintFailAt)
        return E_FAIL;
    const HRESULT hr = PullSound(sound);
    if (FAILED(hr))
        return hr;
    tPRINTED p = {still, sound, 0, {}};
    if (h && bits) {
        p.bits = h->biBitCount;
        p.row = TopRow(h, bits);
    }
    g_Printed.push_back(std::move(p));
    ++g_Print.outputs;
    return S_OK;
}

// One object behind four interfaces with a single reference count. The count is its only member:
// everything else is in the globals, so two instances show the same state.
class CNullDevice final : public INkVideoDriverInstance,
                          public INkVideoDriverOutput,
                          public INkVideoDriverPulldown,
                          public INkVideoDriverPrint {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // COM wants the same IUnknown pointer from every interface of an object, so the answer
        // goes through one fixed base.
        if (IsEqualIID(iid, IID_IUnknown))
            *out = static_cast<INkVideoDriverInstance*>(this);
        else if (IsEqualIID(iid, IID_INkVideoDriverOutput))
            *out = static_cast<INkVideoDriverOutput*>(this);
        else if (IsEqualIID(iid, IID_INkVideoDriverPulldown))
            *out = static_cast<INkVideoDriverPulldown*>(this);
        else if (IsEqualIID(iid, IID_INkVideoDriverPrint))
            *out = static_cast<INkVideoDriverPrint*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryState(uint32_t mask) override
    {
        // The result carries state bits, not success or failure. A closed output gives 0, which
        // equals S_OK.
        return static_cast<HRESULT>((g_OutputOpen.load() ? NKVIDEOOUT_STATE_OPEN : 0u) & mask);
    }
    HRESULT STDMETHODCALLTYPE OutputEncodedFrame(const void* frame, const void*) override
    {
        if (!frame)
            return E_POINTER;
        ++g_Stats.encoded;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOutputFormat(const BITMAPINFOHEADER* header, double rate) override
    {
        std::lock_guard<CSrwLock> lock(g_PrintLock);
        // A null header ends the print and keeps what was read of the sounds, so tests can fetch
        // it afterwards. A new format drops the sounds too, and ids start at 0 again.
        ClearPrint(header == nullptr);
        if (!header) {
            g_Print.formatSet = 0;
            return S_OK;
        }
        if (header->biWidth <= 0 || !header->biHeight || !(rate > 0))
            return E_INVALIDARG;
        g_Print.formatSet = 1;
        // The vectors were just emptied, so the counts of registered items follow them.
        g_Print.stills = g_Print.sounds = 0;
        g_Print.width = header->biWidth;
        g_Print.height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
        g_Print.bits = header->biBitCount;
        g_Print.rate = rate;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RegisterStill(const BITMAPINFOHEADER* header, const void* bits, int32_t* id) override
    {
        if (!header || !bits || !id)
            return E_POINTER;
        std::lock_guard<CSrwLock> lock(g_PrintLock);
        // Only the top row is copied, so the caller's bits are not needed after this call.
        g_Stills.push_back(TopRow(header, bits));
        ++g_Print.stills;
        *id = static_cast<int32_t>(g_Stills.size()) - 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RegisterSound(IUnknown* source, int32_t* id) override
    {
        if (!source || !id)
            return E_POINTER;
        INkAudioStream* audio = nullptr;
        // A successful query adds a reference, which passes to the entry in g_Sounds; there is no
        // Release here.
        if (FAILED(source->QueryInterface(IID_INkAudioStream, reinterpret_cast<void**>(&audio))) || !audio)
            return E_NOINTERFACE;
        std::lock_guard<CSrwLock> lock(g_PrintLock);
        g_Sounds.push_back({audio, 0, 0, {}});
        ++g_Print.sounds;
        *id = static_cast<int32_t>(g_Sounds.size()) - 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Start(int32_t deviceControl) override
    {
        std::lock_guard<CSrwLock> lock(g_PrintLock);
        // A format must have been set and not ended by a null header.
        if (!g_Print.formatSet)
            return E_UNEXPECTED;
        ++g_Print.starts;
        g_Print.deviceControl = deviceControl;
        // The results of the previous print go here, and output numbers begin at 0 again.
        // Registered stills and sounds stay, and so does the position reached in each sound.
        g_Printed.clear();
        g_Print.outputs = g_Print.frames = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BeginRecording() override
    {
        ++g_Print.recordings;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OutputStill(int32_t still, int32_t sound) override
    {
        std::lock_guard<CSrwLock> lock(g_PrintLock);
        if (still < 0 || still >= static_cast<int32_t>(g_Stills.size()))
            return E_INVALIDARG;
        const HRESULT hr = Printed(still, sound, nullptr, nullptr);
        // Printed got no picture, so the row saved at registration is filled in afterwards. The
        // last record is surely the new one because the lock is still held.
        if (SUCCEEDED(hr))
            g_Printed.back().row = g_Stills[still];
        return hr;
    }
    HRESULT STDMETHODCALLTYPE OutputFrame(const BITMAPINFOHEADER* header, const void* bits, int32_t sound) override
    {
        if (!header || !bits)
            return E_POINTER;
        std::lock_guard<CSrwLock> lock(g_PrintLock);
        // Only the width has to match the format; height and bit depth are not compared.
        if (header->biWidth != g_Print.width)
            return E_INVALIDARG;
        const HRESULT hr = Printed(-1, sound, header, bits);
        if (SUCCEEDED(hr))
            ++g_Print.frames;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        ++g_Print.stops;
        return S_OK;
    }
    // Time is in units of 100 ns: 30 outputs at 25 per second give 30 * 1e7 / 25 = 12000000, or
    // 1.2 seconds. Before any format the rate is 0 and so is the time.
    HRESULT STDMETHODCALLTYPE ReadTimecode(int64_t* time, int64_t* second) override
    {
        // The tape stands where the last print ended.
        if (time)
            *time = g_Print.rate > 0 ? static_cast<int64_t>(g_Print.outputs * 1e7 / g_Print.rate) : 0;
        if (second)
            *second = 0;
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
        // The new count is kept in a local because the member is gone after the delete.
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
        // The size and rate are recorded before this check, so a test can see the values that were
        // refused.
        return size.cx > 0 && size.cy > 0 && rate > 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetFrameBuffer(tNKVIDEOFRAMEBUFFER* buffer, uint32_t* word) override
    {
        // The caller fills in nSize first; a structure of another size is turned away untouched.
        if (!buffer || buffer->nSize != sizeof(tNKVIDEOFRAMEBUFFER))
            return E_INVALIDARG;
        buffer->nWidth = g_Stats.width;
        buffer->nHeight = g_Stats.height;
        buffer->nStride = 0;
        // There is no memory to draw into. Pictures reach this device through ShowFrame.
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
        // Reads 4 bytes whatever the format, so the caller's picture must hold at least that many.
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
        // Counted even when no output was open, so closes can outnumber opens.
        ++g_Stats.outputCloses;
        g_OutputOpen.store(0);
        return S_OK;
    }
    // There is no dialog. S_FALSE still passes a SUCCEEDED test.
    HRESULT STDMETHODCALLTYPE SettingsDialog(HWND) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SettingsCall(intptr_t, intptr_t) override
    {
        ++g_Stats.settingsCalls;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    // GetSettings and SetSettings get no length, so callers must size their block by this value.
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
    // Starts at 1: that reference belongs to whoever called NkVideoDriver_CreateInstance.
    std::atomic<LONG> m_refs{1};
};

} // namespace

extern "C" {

__declspec(dllexport) uint8_t NKCALL NkVideoDriver_SetParentMetric(void*)
{
    return 1;
}

#ifndef NKNULLVIDEO_WITHOUT_RESETLANGID
// The body is empty; it is the presence of the export that tells the two builds apart.
__declspec(dllexport) void NKCALL NkVideoDriver_ResetLangID(uint32_t)
{
}
#endif

__declspec(dllexport) int32_t NKCALL NkVideoDriver_GetDeviceCount(void)
{
    // Index 0 is therefore the only one that the two calls below accept.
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
    // wcsncpy writes no terminator when it cuts the name, so the last place is set by hand. With
    // nameChars 6, five characters and the zero remain.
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

__declspec(dllexport) void NKCALL NkNullVideo_GetPrintStats(tNKNULLPRINTSTATS* out)
{
    std::lock_guard<CSrwLock> lock(g_PrintLock);
    if (out)
        *out = g_Print;
}

// Output n of the last print: its still (-1 a frame), its sound and the bits per pixel and top row
// of its picture (rowBytes at most). -1 past the end.
__declspec(dllexport) int32_t NKCALL NkNullVideo_GetPrinted(int32_t n, int32_t* still, int32_t* sound, int32_t* bits,
                                                           uint8_t* row, int32_t rowBytes)
{
    std::lock_guard<CSrwLock> lock(g_PrintLock);
    if (n < 0 || n >= static_cast<int32_t>(g_Printed.size()))
        return -1;
    // The reference into the vector holds only while the lock is held, as Start may clear it.
    const tPRINTED& p = g_Printed[n];
    if (still)
        *still = p.still;
    if (sound)
        *sound = p.sound;
    if (bits)
        *bits = p.bits;
    // The smaller of the row's size and the room given. It is returned even when row is null.
    const int32_t count = static_cast<int32_t>(p.row.size()) < rowBytes ? static_cast<int32_t>(p.row.size()) : rowBytes;
    if (row && count > 0)
        memcpy(row, p.row.data(), count);
    return count;
}

// What the device read of a sound (up to capacity bytes); its whole size.
__declspec(dllexport) int32_t NKCALL NkNullVideo_GetPrintedSound(int32_t id, uint8_t* buffer, int32_t capacity)
{
    std::lock_guard<CSrwLock> lock(g_PrintLock);
    if (id < 0 || id >= static_cast<int32_t>(g_Sounds.size()))
        return -1;
    const std::vector<uint8_t>& b = g_Sounds[id].bytes;
    if (buffer && capacity > 0)
        memcpy(buffer, b.data(), b.size() < static_cast<size_t>(capacity) ? b.size() : static_cast<size_t>(capacity));
    // The full size whatever the capacity, so a first call with a null buffer tells how much room
    // is needed.
    return static_cast<int32_t>(b.size());
}

__declspec(dllexport) void NKCALL NkNullVideo_SetPrintMode(int32_t mode, int32_t failAt)
{
    std::lock_guard<CSrwLock> lock(g_PrintLock);
    // Takes effect from the next output, also in the middle of a print.
    g_PrintMode = mode;
    g_PrintFailAt = failAt;
}

__declspec(dllexport) void NKCALL NkNullVideo_Reset(int32_t present, int32_t outputFails)
{
    // Covers the video counts and the switches below. The print state, the print mode and the
    // settings block stay as they are.
    g_Stats = tNKNULLVIDEOSTATS{};
    g_OutputOpen.store(0);
    g_Present.store(present);
    g_OutputFails.store(outputFails);
}

} // extern "C"
