// Event effects to a new take: the output's name and format, the source stream that pulls the
// event out of the audio engine's offline processing and through the effects, and the job that
// writes the file and adds the take.
#include "render/event_fx.h"

#include <math.h>
#include <string.h>
#include <wchar.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "audio/engine/engine_host.h"
#include "framework/helpers.h"
#include "include/event.h"
#include "include/jobs.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/take.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/event.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "nkaudio.h"
#include "nkerror.h"
#include "nkfilewrite.h"
#include "nkprintf.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "render/event_fx_graph.h"
#include "render/render_job.h"
#include "render/render_request.h"
#include "render/render_source_base.h"
#include "resources/render_res.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"

namespace {

// The channel mode that leaves the count open: ChannelsOfMode answers 0 for it, and AddTake puts
// it on the event once the file carries the old mode.
constexpr int32_t kChannelsUnchanged = 1000;
// Pull makes whole blocks of this size whatever a read asks for; what a read leaves over, less
// than one block, waits in m_ready.
constexpr int32_t kBlockFrames = 4096;

// ---- the job's record ----------------------------------------------------------------------------

class CEventFxSource;

// head must stay the first member: the job functions get a tBGJOB pointer and cast it to this
// type. ReleaseAll gives back the counted members and FreeJob the memory, in that order.
struct tEVENTFXJOB {
    tBGJOB head;
    HWND frame;
    tPROJECT* project;
    CEventFxGraph* graph;          // counted, or null for a plain copy
    // Has the same sample rate as outputFormat, so frame counts carry over one to one and
    // ReadSamples converts channels and sample type but never the rate.
    WAVEFORMATEX mixFormat;        // float, as the engine and the effects work
    WAVEFORMATEX outputFormat;     // the file's
    wchar_t outputPath[MAX_PATH];
    wchar_t sourcePath[MAX_PATH];
    tEVENT* event;
    // Set by AddTake once the pool has the new file; until then EventFx_GetNewMediaPath has
    // nothing to give.
    tMEDIA* newMedia;
    tTAKE* take;
    PFNEVENTFXAFTER after;
    // 1 until JobWork has measured the effects' tail, and 0 from the start for a plain copy.
    // Atomic because JobText may ask while the worker is measuring.
    std::atomic<int32_t> tailPending;
    std::atomic<uint32_t> tailLength;
    INkWriteFileClass* cls;        // counted
    CEventFxSource* source;        // counted
    int32_t fileDone;
    // Lets ReleaseAll lower g_ActiveRenders and end the busy state once, and not at all for a job
    // that failed before it was counted.
    int32_t counted;               // holds one of the active renders
};

// The name part of a path.
const wchar_t* NamePart(const wchar_t* path)
{
    const wchar_t* slash = path ? wcsrchr(path, L'\\') : nullptr;
    const wchar_t* other = path ? wcsrchr(path, L'/') : nullptr;
    // Both separators may occur in one path and the later one wins: C:\a/b.wav gives b.wav. A path
    // without either comes back whole, and null gives an empty string.
    if (other && (!slash || other > slash))
        slash = other;
    return slash ? slash + 1 : (path ? path : L"");
}

// Times are in units of 100 ns. 15,000 units at 44,100 Hz are 66.15 frames, which gives 66.
int64_t ToFrames(int64_t time, uint32_t rate)
{
    return static_cast<int64_t>(floor(static_cast<double>(time) * 1e-7 * rate + 0.5));
}

// ---- the source stream ---------------------------------------------------------------------------

// The event from its take's offset for its length, then silence for the effects' tail, through the
// effects, in the output format. Reads are served in order; a read elsewhere starts the run again.
class CEventFxSource final : public CAudioSourceBase {
public:
    // Keeps the job as a plain pointer, so the source must be gone before the job is freed.
    CEventFxSource(tEVENTFXJOB* job, tMEDIASTREAM* stream) : m_job(job), m_stream(stream)
    {
        // Every host call gets this array, so the order of project, stream and event is part of
        // the agreement with the engine's callback.
        m_host[0] = job->project;
        m_host[1] = stream;
        m_host[2] = job->event;
    }
    ~CEventFxSource() override { Close(); }
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) override
    {
        const uint32_t rate = m_job->outputFormat.nSamplesPerSec;
        // The product is taken in floating point, so a long file does not overflow 64 bits on the
        // way. 48,000 frames at 48,000 Hz give 10,000,000 units.
        return NkFio_Put(length, rate ? static_cast<int64_t>(Total() * 10000000.0 / rate + 0.5) : int64_t(0));
    }
    HRESULT STDMETHODCALLTYPE GetSampleCount(int64_t* count) override { return NkFio_Put(count, Total()); }
    HRESULT STDMETHODCALLTYPE ReadSamples(int64_t first, void* buffer, int32_t count, int32_t* read) override;

    // Start and length in frames of the mix rate (halves up).
    void Open(int64_t takeOffset, int64_t eventLength)
    {
        // Must run before the first read and needs mixFormat filled in. It starts nothing: the
        // engine and the effects begin with the Restart that the first read causes.
        const uint32_t rate = m_job->mixFormat.nSamplesPerSec;
        m_start = ToFrames(takeOffset, rate);
        m_length = ToFrames(eventLength, rate);
    }
    // The frames the file holds: the event and the effects' tail.
    int64_t Total() const { return m_length + m_job->tailLength.load(std::memory_order_acquire); }
    // The failure of the last read that failed, for WriteTakeFile to prefer over the writer's own
    // code.
    NKRESULT Result() const { return m_result; }

protected:
    WAVEFORMATEX Format() const override { return m_job->outputFormat; }

private:
    NKRESULT Restart(int64_t first);
    NKRESULT Pull(int32_t frames);
    void Close();
    // Describes the block anew for each message, with m_engine as its position, so m_engine has to
    // be right before the call and may move on only after it.
    int32_t Host(int32_t code, float* dst, int32_t count)
    {
        m_block.wfx = m_job->mixFormat;
        m_block.dRate = 1.0;
        m_block.nPosition = m_engine;
        return AudioEngine_HostCallback(&m_block, code, m_host, -1, dst, count, nullptr, 0);
    }

    tEVENTFXJOB* m_job;
    tMEDIASTREAM* m_stream;
    void* m_host[3];
    tMIXBLOCK m_block = {};
    bool m_opened = false;
    int64_t m_start = 0, m_length = 0;
    int64_t m_engine = 0;      // the engine's next frame (from the take's offset)
    int64_t m_next = -1;       // the output's next frame; -1 before the first read
    // Counts down over as many blocks as it takes; while it is above zero, Pull throws away the
    // front of what it makes.
    int64_t m_skip = 0;        // output frames still to drop: the effects' delay
    std::vector<float> m_ready; // output frames made and not read yet
    std::vector<float> m_work;
    NKRESULT m_result = NK_S_OK;
};

void CEventFxSource::Close()
{
    // The end message goes out only for a run that was begun, so closing twice sends it once. The
    // graph is stopped on every call.
    if (m_opened) {
        Host(HOSTMSG_EVENTEND, nullptr, 0);
        m_opened = false;
    }
    if (m_job->graph)
        m_job->graph->Stop();
}

NKRESULT CEventFxSource::Restart(int64_t first)
{
    // Runs the event from its start again instead of seeking, because what the effects put out at
    // a frame can depend on everything before it. The frames before first are made and dropped.
    Close();
    m_engine = m_start;
    m_ready.clear();
    Host(HOSTMSG_EVENTBEGIN, nullptr, 0);
    // Set before the graph is started, so that if the start fails the next Close still ends the
    // event in the engine.
    m_opened = true;
    m_skip = first;
    if (m_job->graph) {
        NKRESULT hr = m_job->graph->Start(m_job->mixFormat.nSamplesPerSec);
        if (NK_FAILED(hr))
            return hr;
        // The effects deliver their sound late by their latency, and dropping that much lines the
        // output up with the event. A read at frame 1,000 with a latency of 512 drops 1,512
        // frames.
        m_skip += m_job->graph->Latency();
    }
    m_next = first;
    return NK_S_OK;
}

// Makes frames more output frames into the ready list.
NKRESULT CEventFxSource::Pull(int32_t frames)
{
    const uint16_t ch = m_job->mixFormat.nChannels;
    // m_ready holds interleaved samples, hence the product with the channels. One call may take
    // several blocks: with 5,000 frames to skip, the first block is dropped whole and the second
    // loses 904 and adds 3,192.
    while (static_cast<int64_t>(m_ready.size()) < static_cast<int64_t>(frames) * ch) {
        const int32_t n = kBlockFrames;
        m_work.assign(static_cast<size_t>(n) * ch, 0.0f);
        // The event rarely ends on a block's edge. With a length of 10,000 frames, inside is
        // 4,096, 4,096, 1,808 and from then on 0.
        const int64_t end = m_start + m_length;
        // Past the event's end only silence goes in: what the effects make of it is the tail.
        const int64_t inside = m_engine < end ? (end - m_engine < n ? end - m_engine : n) : 0;
        if (inside > 0) {
            const int32_t got = Host(HOSTMSG_EVENTBLOCK, m_work.data(), static_cast<int32_t>(inside));
            // With no data or a silent answer the buffer's content does not count, so it is
            // cleared before the effects get it.
            if (got == 0 || got == NKHOST_SILENT)
                m_work.assign(m_work.size(), 0.0f);
            // Clears the rest of a block in which the event ends, so that nothing the host call
            // may have left there reaches the effects.
            for (size_t i = static_cast<size_t>(inside) * ch; i < m_work.size(); ++i)
                m_work[i] = 0.0f;
        }
        // Moves by the whole block even past the event's end. The effects are fed full blocks
        // throughout, and the silence also pushes out the frames they still hold back by their
        // latency.
        m_engine += n;
        if (m_job->graph) {
            // Works in place: m_work goes in as the event's sound and comes out with the effects
            // on it.
            NKRESULT hr = m_job->graph->Process(m_work.data(), n);
            if (NK_FAILED(hr))
                return hr;
        }
        int32_t from = 0;
        if (m_skip > 0) {
            from = m_skip < n ? static_cast<int32_t>(m_skip) : n;
            m_skip -= from;
        }
        m_ready.insert(m_ready.end(), m_work.begin() + static_cast<ptrdiff_t>(from) * ch, m_work.end());
    }
    return NK_S_OK;
}

HRESULT CEventFxSource::ReadSamples(int64_t first, void* buffer, int32_t count, int32_t* read)
{
    // Cleared first, so every early return and failure reports no frames read.
    if (read)
        *read = 0;
    if (!buffer || count < 0 || first < 0)
        return E_INVALIDARG;
    const int64_t total = Total();
    // At or past the end nothing is written to the buffer: S_FALSE tells the end, and a request
    // for no frames is still S_OK.
    if (first >= total)
        return count ? S_FALSE : S_OK;
    // Cuts the last read to what is left: of 10,000 frames, a read of 4,096 at 8,192 gets 1,808
    // and S_FALSE.
    const int32_t n = total - first < count ? static_cast<int32_t>(total - first) : count;
    NKRESULT hr = NK_S_OK;
    // m_next starts at -1, which no valid position equals, so the first read goes through Restart
    // too, even at frame 0.
    if (first != m_next)
        hr = Restart(first);
    if (NK_SUCCEEDED(hr))
        hr = Pull(n);
    if (NK_FAILED(hr)) {
        m_result = hr;
        return hr;
    }
    // Float frames of the mix into the file's samples (mono from stereo: both channels averaged).
    const WAVEFORMATEX& out = m_job->outputFormat;
    const uint16_t mixCh = m_job->mixFormat.nChannels;
    const size_t samples = static_cast<size_t>(n) * out.nChannels;
    // The mix has one or two channels. If the file has one and they differ, the mix is stereo, so
    // the sample after the first one exists. A file with more than two channels gets the mix's
    // first channel in those beyond the second.
    if (mixCh != out.nChannels) {
        std::vector<float> mono(samples);
        for (int32_t i = 0; i < n; ++i)
            for (uint16_t c = 0; c < out.nChannels; ++c)
                mono[static_cast<size_t>(i) * out.nChannels + c] =
                    out.nChannels == 1 ? 0.5f * (m_ready[static_cast<size_t>(i) * mixCh] + m_ready[static_cast<size_t>(i) * mixCh + 1])
                                       : m_ready[static_cast<size_t>(i) * mixCh + (c < mixCh ? c : 0)];
        // The count is in samples, not frames; the copy function is picked by the file's sample
        // type, with float as the source.
        NkAudio_GetCopyFunction2(NkAudio_GetSampleType(&out), NKSAMPLE_F32)(buffer, mono.data(),
                                                                              static_cast<int32_t>(samples), 1.0f);
    } else {
        NkAudio_GetCopyFunction2(NkAudio_GetSampleType(&out), NKSAMPLE_F32)(buffer, m_ready.data(),
                                                                              static_cast<int32_t>(samples), 1.0f);
    }
    // Takes away n frames counted in the mix's channels, not the file's, since m_ready was never
    // converted. The remainder is the beginning of the next read in order.
    m_ready.erase(m_ready.begin(), m_ready.begin() + static_cast<ptrdiff_t>(n) * mixCh);
    m_next = first + n;
    if (read)
        *read = n;
    return n < count ? S_FALSE : S_OK;
}

// ---- the job -------------------------------------------------------------------------------------

void JobText(tBGJOB* head, wchar_t* buffer, int capacity)
{
    auto* job = reinterpret_cast<tEVENTFXJOB*>(head);
    if (!buffer || capacity <= 0)
        return;
    // Without a graph there is no tail to measure, so a plain copy goes straight to the last text.
    if (job->graph && job->tailPending.load(std::memory_order_acquire))
        NkPrintFN(buffer, capacity, L"Calculating Tail...");
    else if (job->graph)
        NkPrintFN(buffer, capacity, L"Processing to %s", NamePart(job->outputPath));
    else
        NkPrintFN(buffer, capacity, L"Creating Copy of %s", NamePart(job->sourcePath));
}

// Each pointer and the count are cleared as they are given back, so a second call does nothing. It
// serves finished jobs as well as those that could not be set up or queued.
void ReleaseAll(tEVENTFXJOB* job)
{
    // The source goes first: its destructor stops the graph through job->graph, which must still
    // be there.
    if (job->source) {
        job->source->Release();
        job->source = nullptr;
    }
    if (job->graph) {
        job->graph->Stop();
        job->graph->Release();
        job->graph = nullptr;
    }
    if (job->cls) {
        job->cls->Release();
        job->cls = nullptr;
    }
    if (job->counted) {
        job->counted = 0;
        g_ActiveRenders.fetch_sub(1);
        App_EndBusy();
    }
}

NKRESULT WriteTakeFile(tEVENTFXJOB* job)
{
    INkFileWriter* w = nullptr;
    HRESULT hr = job->cls->CreateWriter(&w);
    // A success code without a writer is turned into an error, so the caller never takes it for a
    // written file.
    if (FAILED(hr) || !w)
        return FAILED(hr) ? hr : NK_E_UNEXPECTED;
    // A failure here skips the later steps but still reaches Close and Release below.
    hr = w->AddStream(job->source, 0);
    if (SUCCEEDED(hr))
        hr = w->SetFileName(job->outputPath);
    if (SUCCEEDED(hr)) {
        IRenderProgress* sink = JobProgressSink_Create(&job->head);
        hr = sink ? w->Write(sink) : NK_E_OUTOFMEMORY;
        if (sink)
            sink->Release();
    }
    // The writer is closed on success and failure alike, which also lets go of the file before
    // AddTake opens it.
    w->Close();
    w->Release();
    // A failure of the effects is the source's to tell.
    if (FAILED(hr) && NK_FAILED(job->source->Result()) && hr != NK_E_CANCELLED)
        hr = job->source->Result();
    return hr;
}

// The new file into the pool and onto the event as its active take, as one undo step.
NKRESULT AddTake(tEVENTFXJOB* job)
{
    tPROJECT* p = job->project;
    tEVENT* e = job->event;
    // The user may have changed projects while the file was being written. The project is compared
    // before the event is looked into, as the event belongs to it.
    if (p != g_CurrentProject || !e || e->nType != TRACKTYPE_AUDIO)
        return NK_E_UNEXPECTED;
    NKRESULT hr = EditTx_Begin(p, EDITKIND_ADDTAKE, nullptr);
    if (NK_FAILED(hr))
        return hr;
    // Saved before the pool call below, which may add the new media; the undo step needs the state
    // from before.
    EditTx_SaveMedia(p, UNDOSAVE_MEDIAPOOL, nullptr);
    tMEDIA* media = nullptr;
    {
        // The lock covers just the pool call, so it is given up again before the event is edited.
        CProjectLock lock(p, 1);
        hr = MediaPool_FindOrOpen(&p->mediaPool, job->outputPath, &media, 0, nullptr);
    }
    if (NK_SUCCEEDED(hr) && !media)
        hr = NK_E_FAIL;
    if (NK_SUCCEEDED(hr)) {
        job->newMedia = media;
        const tMEDIASTREAM* s = Media_FindStream(media, MEDIASTREAM_AUDIO);
        // A description for Event_AddTake: the whole file from its start. Without a known format
        // or rate the length is passed as -1.
        tTAKE source = {};
        source.nKind = OBJKIND_TAKE;
        source.nOffset = 0;
        source.nLength = s && s->audio.pFormat && s->audio.pFormat->nSamplesPerSec
                             ? Time_FromSampleCount(s->audio.nSampleCount, s->audio.pFormat->nSamplesPerSec)
                             : -1;
        std::wstring name = NamePart(job->outputPath);
        // Song Take 2.wav becomes the take name Song Take 2. A dot at the very front is not taken
        // for an extension, which would leave no name at all.
        const size_t dot = name.rfind(L'.');
        if (dot != std::wstring::npos && dot > 0)
            name.erase(dot);
        // Points into name, so name has to live until Event_AddTake has returned.
        source.pszName = const_cast<wchar_t*>(name.c_str());
        // Must come before the rate, pitch, stretch and channel changes, so that the undo step
        // holds the old values.
        EditTx_SaveEvent(p, e, UNDOSAVE_EVENT, 0);
        // The file already plays the event's rate, pitch and channels.
        (void)Event_SetPlaybackRate(e, 1.0, 0);
        (void)Event_SetPitch(e, 0.0);
        (void)Event_SetStretchMethod(e, 0, g_Prefs.preservePitch ? 0 : 1);
        // A changed copy is put back whole, so the other audio properties stay as they are. With
        // the old mode left on, it would be applied a second time to a file that already has it.
        if (e->props.pAudio) {
            CProjectLock lock(p, 1);
            tAUDIOEVENTPROPS a = *e->props.pAudio;
            a.nChannelMode = kChannelsUnchanged;
            Event_PutAudioProps(e, &a);
        }
        hr = Event_AddTake(p, e, media, &source, 0, 1, 1);
    }
    // The transaction is ended on both outcomes, with 1 after a failure; the project is marked as
    // changed only after a success.
    if (NK_SUCCEEDED(hr))
        EditTx_MarkDirty(p);
    (void)EditTx_End(p, NK_FAILED(hr) ? 1 : 0);
    return hr;
}

// Phase 0 writes the file and leaves project and event unedited; the other phase adds the take and
// cleans up, with the first one's outcome in head->result.
NKRESULT JobWork(tBGJOB* head, int phase)
{
    auto* job = reinterpret_cast<tEVENTFXJOB*>(head);
    if (phase == 0) {
        if (Job_IsCancelled(head))
            return NK_E_CANCELLED;
        // The tail has to be known before the writer sees the stream, because the stream's length
        // includes it. The length is stored before the flag is cleared, so whoever reads the flag
        // as 0 also finds the length.
        if (job->graph && job->tailPending.load(std::memory_order_acquire)) {
            job->tailLength.store(job->graph->Tail(job->mixFormat.nSamplesPerSec), std::memory_order_release);
            job->tailPending.store(0, std::memory_order_release);
        }
        const NKRESULT hr = WriteTakeFile(job);
        job->fileDone = 1;
        return hr;
    }
    NKRESULT result = head->result;
    if (NK_SUCCEEDED(result))
        result = AddTake(job);
    // Runs whatever the result was, and before the follow-up call, which therefore finds no graph,
    // source or writer class in the job but can still use newMedia.
    ReleaseAll(job);
    if (NK_SUCCEEDED(result) && job->after)
        result = job->after(head);
    return result;
}

// The phases here, as the worker and the frame would run them, when there are none.
NKRESULT RunInline(tEVENTFXJOB* job)
{
    // The second phase runs even if the first failed, since it does the releasing. The job is
    // freed at the end, so the caller must not touch it afterwards.
    tBGJOB* h = &job->head;
    h->result = JobWork(h, 0);
    const NKRESULT result = JobWork(h, 1);
    FreeJob(h);
    return result;
}

bool IsWritableFolder(const wchar_t* folder)
{
    wchar_t probe[MAX_PATH];
    // Tests by doing: with 0 as its number, GetTempFileNameW really creates the file, which is
    // then deleted. Folders over 244 characters are refused, to leave room for the file's name.
    if (!folder || !folder[0] || wcslen(folder) > MAX_PATH - 16 || !GetTempFileNameW(folder, L"tvw", 0, probe))
        return false;
    DeleteFileW(probe);
    return true;
}

bool IsPoolMedia(tPROJECT* project, const wchar_t* path)
{
    tMEDIA* media = nullptr;
    return project && NK_SUCCEEDED(MediaPool_Find(&project->mediaPool, path, &media)) && media;
}

int32_t ChannelsOfMode(const tEVENT* e)
{
    // 0 means that the mode has no say and the caller picks the count. That holds for an event
    // without audio properties, for 1000 itself and for values outside 1001 to 1006.
    const int32_t mode = e && e->props.pAudio ? e->props.pAudio->nChannelMode : kChannelsUnchanged;
    return mode == 1001 || mode == 1002 || mode == 1005 ? 1 : mode > kChannelsUnchanged && mode <= 1006 ? 2 : 0;
}

// Derives the dependent fields so that they agree: stereo, 48,000 Hz and 24 bits give 6 bytes a
// frame and 288,000 bytes a second.
WAVEFORMATEX Pcm(uint16_t channels, uint32_t rate, uint16_t bits)
{
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
}

// The folder the take's file goes to: the media's, else the record folder (shared with the Save
// dialog as its start).
wchar_t g_Folder[MAX_PATH];

NKRESULT ChooseFolder(const tMEDIA* media)
{
    wcsncpy(g_Folder, media->szPath, MAX_PATH - 1);
    g_Folder[MAX_PATH - 1] = 0;
    // A path without a backslash leaves the folder empty, which IsWritableFolder refuses, so the
    // record folder is tried.
    if (wchar_t* slash = wcsrchr(g_Folder, L'\\'))
        *slash = 0;
    else
        g_Folder[0] = 0;
    if (IsWritableFolder(g_Folder))
        return NK_S_OK;
    wcsncpy(g_Folder, g_Prefs.recordPath, 259);
    g_Folder[259] = 0;
    const size_t n = wcslen(g_Folder);
    if (n && (g_Folder[n - 1] == L'\\' || g_Folder[n - 1] == L'/'))
        g_Folder[n - 1] = 0;
    return IsWritableFolder(g_Folder) ? NK_S_OK : NK_E_FAIL;
}

// The output format of the template the class selected.
bool TemplateFormat(INkWriteFileClass* cls, WAVEFORMATEX* format)
{
    tNKTEMPLATERECORD* record = nullptr;
    if (FAILED(cls->GetTemplateRecord(&record)) || !record)
        return false;
    // Anything but PCM is refused and leaves format untouched. The format is built anew from three
    // fields, and the record is freed in both cases.
    const bool ok = record->pAudio && record->pAudio->format.wFormatTag == WAVE_FORMAT_PCM;
    if (ok)
        *format = Pcm(record->pAudio->format.nChannels, record->pAudio->format.nSamplesPerSec,
                      record->pAudio->format.wBitsPerSample);
    cls->FreeTemplateRecord(record);
    return ok;
}

// Takes its own references to the graph and the class; the caller keeps and releases its own.
// Afterwards the job belongs to the queue or is already freed.
NKRESULT QueueEventJob(tPROJECT* project, tEVENT* event, CEventFxGraph* graph, INkWriteFileClass* cls,
                  const wchar_t* path, const WAVEFORMATEX& output, PFNEVENTFXAFTER after)
{
    tTAKE* take = event ? event->pActiveTake : nullptr;
    tMEDIA* media = take ? take->pMedia : nullptr;
    tMEDIASTREAM* stream = media ? Media_FindStream(media, MEDIASTREAM_AUDIO) : nullptr;
    if (!stream)
        return NK_E_FAIL;
    auto* job = reinterpret_cast<tEVENTFXJOB*>(CreateJob(sizeof(tEVENTFXJOB)));
    if (!job)
        return NK_E_OUTOFMEMORY;
    // CreateJob hands out memory by size and runs no constructors of this type, so the atomics are
    // constructed in place before anyone can read them.
    new (&job->tailPending) std::atomic<int32_t>(graph ? 1 : 0);
    new (&job->tailLength) std::atomic<uint32_t>(0);
    tBGJOB* h = &job->head;
    h->run = JobWork;
    h->text = JobText;
    h->title = IDS_RENDER_RENDERING;
    h->errorContext = 7;
    h->flags |= JOBF_MODAL | JOBF_REPORT;
    job->frame = WindowHook_FrameWindow();
    job->project = project;
    job->event = event;
    job->take = take;
    job->after = after;
    job->outputFormat = output;
    wcsncpy(job->outputPath, path, MAX_PATH - 1);
    wcsncpy(job->sourcePath, media->szPath, MAX_PATH - 1);
    // The engine works in float: stereo with effects, else as many channels as the file (two at most).
    const uint16_t channels = graph || !g_Prefs.useMediaFormatOnCopyExternal ? 2 : (output.nChannels > 1 ? 2 : 1);
    job->mixFormat = {};
    job->mixFormat.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    job->mixFormat.nChannels = channels;
    job->mixFormat.nSamplesPerSec = output.nSamplesPerSec;
    job->mixFormat.wBitsPerSample = 32;
    job->mixFormat.nBlockAlign = static_cast<WORD>(channels * 4);
    job->mixFormat.nAvgBytesPerSec = output.nSamplesPerSec * job->mixFormat.nBlockAlign;
    if (graph) {
        graph->AddRef();
        job->graph = graph;
    }
    cls->AddRef();
    job->cls = cls;
    job->source = new (std::nothrow) CEventFxSource(job, stream);
    // The references are kept in the job's memory, so they are released before it is freed.
    if (!job->source) {
        ReleaseAll(job);
        FreeJob(h);
        return NK_E_OUTOFMEMORY;
    }
    job->source->Open(take->nOffset, event->nLength);
    // Comes after the last step that can fail in building the job, so the earlier exits have no
    // busy state to undo.
    App_BeginBusy();
    g_ActiveRenders.fetch_add(1);
    job->counted = 1;
    if (!RenderJob_CanQueue())
        return RunInline(job);
    const NKRESULT hr = ::QueueJob(h);
    // A job that was not accepted is still owned here. After a success it may already be running,
    // so it is not touched again.
    if (NK_FAILED(hr)) {
        ReleaseAll(job);
        FreeJob(h);
    }
    return hr;
}

// The copies waiting for their job to be over: the editor is started once the media may be let go.
std::vector<std::wstring> g_EditorQueue;
// 0 while no timer runs; OpenCopyWhenDone starts one only then, so several copies share it.
UINT_PTR g_EditorTimer = 0;

void CALLBACK StartEditors(HWND, UINT, UINT_PTR, DWORD)
{
    // The timer stays on, and this is tried again every 50 ms until no job is running.
    if (IsJobRunning())
        return;
    // Timer and queue are both cleared before the first editor is opened, so a copy finished in
    // the meantime goes into a fresh queue with a timer of its own.
    KillTimer(nullptr, g_EditorTimer);
    g_EditorTimer = 0;
    std::vector<std::wstring> paths;
    paths.swap(g_EditorQueue);
    // The editor reports its own failures.
    for (const std::wstring& path : paths)
        WindowHook_OpenInAudioEditor(path.c_str(), 0, -1, 0);
}

NKRESULT OpenCopyWhenDone(tBGJOB* head)
{
    auto* job = reinterpret_cast<tEVENTFXJOB*>(head);
    if (!job->newMedia || !Media_FindStream(job->newMedia, MEDIASTREAM_AUDIO))
        return NK_E_FAIL;
    // Still inside the job: the media cannot be let go for the editor until it has ended.
    g_EditorQueue.push_back(job->newMedia->szPath);
    // The queue holds copies of the paths, so the job may be freed before the timer fires.
    if (!g_EditorTimer)
        g_EditorTimer = SetTimer(nullptr, 0, 50, StartEditors);
    return g_EditorTimer ? NK_S_OK : NK_E_FAIL;
}

} // namespace

int EventFx_MakeTakeFileName(tPROJECT* project, const wchar_t* folder, const wchar_t* name, wchar_t* out)
{
    if (!out)
        return 1;
    // Emptied at once, so every failure below leaves an empty string and not an old path.
    out[0] = 0;
    std::wstring dir = folder ? folder : L"";
    if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/')
        dir += L'\\';
    std::wstring base = NamePart(name);
    const size_t dot = base.rfind(L'.');
    // Song.wav gives Song Take 2.wav. The number is not read from the name: Song Take 2.wav gives
    // Song Take 2 Take 2.wav.
    if (dot != std::wstring::npos)
        base.erase(dot);
    for (int n = 2; n <= 1001; ++n) {
        wchar_t suffix[32];
        _snwprintf(suffix, 32, L" Take %d", n);
        // _snwprintf writes no terminator when the buffer is full, hence the line after it.
        suffix[31] = 0;
        std::wstring candidate = dir + base + suffix + L".wav";
        // The added 1 is for the terminator. Without the base the name starts with the suffix's
        // blank; if even that is too long, the folder itself is, and no other number would help.
        if (candidate.size() + 1 > MAX_PATH)
            candidate = dir + suffix + L".wav";
        if (candidate.size() + 1 > MAX_PATH)
            return 1;
        // Both checks are needed: the pool may know a media whose file is gone, and the disk may
        // hold files the project does not use.
        if (IsPoolMedia(project, candidate.c_str()) || GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        wcscpy(out, candidate.c_str());
        return 0;
    }
    return 1;
}

WAVEFORMATEX EventFx_ChooseOutputFormat(tPROJECT* project, const tEVENT* event, bool effects)
{
    const int32_t modeChannels = ChannelsOfMode(event);
    const tMEDIA* media = event && event->pActiveTake ? event->pActiveTake->pMedia : nullptr;
    const tMEDIASTREAM* s = media ? Media_FindStream(media, MEDIASTREAM_AUDIO) : nullptr;
    const WAVEFORMATEX* own = s ? s->audio.pFormat : nullptr;
    if (!effects && g_Prefs.useMediaFormatOnCopyExternal && own && own->nSamplesPerSec) {
        // Depths that plain PCM files do not usually have, such as the 0 of some compressed
        // formats, become 16.
        uint16_t bits = own->wBitsPerSample;
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            bits = 16;
        // The engine delivers two channels at most.
        uint16_t channels = own->nChannels > 2 ? 2 : (own->nChannels ? own->nChannels : 2);
        if (modeChannels)
            channels = static_cast<uint16_t>(modeChannels);
        return Pcm(channels, own->nSamplesPerSec, bits);
    }
    // Starts at zero, so without a project, or if the call fills in nothing, the defaults apply:
    // 48,000 Hz, 16 bits and, unless the channel mode says otherwise, stereo.
    WAVEFORMATEX f = {};
    if (project)
        (void)BusModel_GetFileFormat(project, &f);
    const uint32_t rate = f.nSamplesPerSec ? f.nSamplesPerSec : 48000;
    const uint16_t bits = f.wBitsPerSample == 24 || f.wBitsPerSample == 32 ? f.wBitsPerSample : 16;
    return Pcm(static_cast<uint16_t>(modeChannels ? modeChannels : 2), rate, bits);
}

NKRESULT EventFx_PrepareRender(tPROJECT* project, tEVENT* event, CEventFxGraph* graph, int ask, PFNEVENTFXAFTER after)
{
    tTAKE* take = event ? event->pActiveTake : nullptr;
    tMEDIA* media = take ? take->pMedia : nullptr;
    if (!project || !media || (media->dwFlags & MEDIAF_OFFLINE) || !Media_FindStream(media, MEDIASTREAM_AUDIO))
        return NK_E_FAIL;
    if (NK_FAILED(ChooseFolder(media))) {
        NkErrorHandler_DetailsAddString(NK_E_FAIL, L"%s", media->szPath);
        return NK_E_FAIL;
    }
    wchar_t path[MAX_PATH];
    const wchar_t* name = take->pszName && take->pszName[0] ? take->pszName : media->szPath;
    if (EventFx_MakeTakeFileName(project, g_Folder, name, path) != 0)
        return NK_E_FAIL;
    // A graph with no effects in it counts as none for the format, so the media's own format may
    // still be used.
    WAVEFORMATEX output = EventFx_ChooseOutputFormat(project, event, graph && graph->Count() > 0);
    INkFileIORender* types = Render_GetTypes();
    // Up to here nothing is held, so returning is enough; from the target on, all paths run to the
    // releases at the end.
    if (!types)
        return NK_E_NOTINSTALLED;
    tRENDERTARGET target = {};
    RenderTarget_InitFromProject(project, &target, 1);
    wcsncpy(target.szPath, path, MAX_PATH - 1);
    target.dwOffered = RENDERKIND_AUDIO;
    target.dwChosen = NKFIO_WRITES_AUDIO;
    target.projectAudio = output;
    target.renderAudio = output;
    target.nVideoOutputs = 0;
    INkWriteFileClass* cls = nullptr;
    NKRESULT hr = NK_S_OK;
    const bool asked = ask || IsPoolMedia(project, path);
    if (asked) {
        // The dialog refuses a name the project uses and asks again.
        hr = SaveRender_MediaFileDialog(WindowHook_FrameWindow(), &target, L"Save As");
        // The tests are for NK_S_OK itself, so any other success code queues nothing either. The
        // class belongs to the target, which is freed below, so it gets a reference of its own,
        // like the one FindClass returns.
        if (hr == NK_S_OK && target.pClass) {
            cls = target.pClass;
            cls->AddRef();
            wcsncpy(path, target.szPath, MAX_PATH - 1);
        } else if (hr == NK_S_OK) {
            hr = NK_E_NOTINSTALLED;
        }
    } else {
        hr = types->FindClass(CLSID_NkWaveWriter, &cls);
        if (SUCCEEDED(hr) && !cls)
            hr = NK_E_NOTINSTALLED;
    }
    // The chosen template says the format; the automatic Wave file keeps the one chosen above
    // (the type's first template follows the project's channels, which would make a mono media's
    // copy stereo).
    if (hr == NK_S_OK && cls && asked && !TemplateFormat(cls, &output))
        hr = NK_E_NEEDSINSTALL;
    if (hr == NK_S_OK)
        hr = QueueEventJob(project, event, graph, cls, path, output, after);
    if (cls)
        cls->Release();
    RenderTarget_Free(&target);
    types->Release();
    return hr;
}

const wchar_t* EventFx_GetNewMediaPath(const tBGJOB* head)
{
    const auto* job = reinterpret_cast<const tEVENTFXJOB*>(head);
    // The string belongs to the media, so the pointer is good only as long as the media is.
    return job && job->newMedia ? job->newMedia->szPath : nullptr;
}

NKRESULT EventFx_ApplyNonRealTime(HWND owner, tEVENT* event)
{
    return EventFx_ApplyPlugIns(owner, event, nullptr, 0);
}

NKRESULT EventFx_ApplyPlugIns(HWND owner, tEVENT* event, const GUID* plugIns, int32_t count)
{
    if (!event || event->nType != TRACKTYPE_AUDIO || !event->pActiveTake)
        return NK_E_FAIL;
    // With a dialog already open, this call ends that one and starts no render. No graph is
    // passed, as none will be shown.
    if (EventFx_GetTakeChainDialog()) {
        (void)EventFx_ShowTakeChainDialog(owner, event, nullptr);
        return NK_S_OK;
    }
    if (Transport_IsAnyPlaying())
        Transport_StopAllEntry(0, 0);
    auto* graph = new (std::nothrow) CEventFxGraph();
    if (!graph)
        return NK_E_OUTOFMEMORY;
    // Plug-ins that are not installed are left out; the dialog shows the chain that could be made.
    for (int32_t i = 0; i < count; ++i)
        (void)graph->Add(plugIns[i]);
    const int chosen = EventFx_ShowTakeChainDialog(owner, event, graph);
    NKRESULT hr = NK_S_OK;
    if (chosen == TAKECHAIN_APPLYASK || chosen == TAKECHAIN_APPLY)
        hr = EventFx_PrepareRender(g_CurrentProject, event, graph, chosen == TAKECHAIN_APPLYASK ? 1 : 0, nullptr);
    // Gives up the reference held since the graph was created. A queued job has its own, so the
    // graph lives on until ReleaseAll.
    graph->Release();
    // A cancelled Save dialog is no failure.
    return hr == NK_E_CANCELLED ? NK_S_OK : hr;
}

NKRESULT EventFx_OpenCopyInAudioEditor(HWND, tEVENT* event)
{
    if (!g_Prefs.soundEditor[0]) {
        // Says that no editor is set, before anything is rendered.
        WindowHook_OpenInAudioEditor(nullptr, 0, -1, 0);
        return NK_S_OK;
    }
    if (Transport_IsAnyPlaying())
        Transport_StopAllEntry(0, 0);
    // No graph makes it a plain copy, and no question is asked beforehand. The follow-up runs
    // after the take was added, so the editor gets the new file and not the event's old media.
    return EventFx_PrepareRender(g_CurrentProject, event, nullptr, 0, OpenCopyWhenDone);
}
