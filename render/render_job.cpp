// The render job: one output file per worker turn through the chosen type's writer, the
// user-interface step between files and the clean-up after the last one (or a failure or a cancel).
#include "render/render_job.h"

#include "nkvideofx.h"

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <new>

#include "framework/shell_open.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "nkerror.h"
#include "nkrefcount.h"
#include "render/render.h"
#include "render/render_commands.h"
#include "resources/render_res.h"
#include "script/script_host.h"
#include "timeline/window_hooks.h"
#include "mediapool/mediapool.h"
#include "video/prerender_cache.h"

// Counts the jobs counted in by Enqueue or RenderJob_SubmitCounted and not yet counted out by
// Finish or RenderJob_ReleaseCounted. It is atomic, so it can be read and changed from more than
// one thread.
std::atomic<LONG> g_ActiveRenders{0};

namespace {

// The path is more than display text: BuildNamed reads its target from it, and the end of a
// prerender registers or deletes the file it names. A path longer than MAX_PATH - 1 characters is
// cut.
void SetDisplayPath(tRENDERJOB* job, const wchar_t* path)
{
    wcsncpy(job->head.path, path, MAX_PATH - 1);
    job->head.path[MAX_PATH - 1] = 0;
}

// The end of every job, once: the render context goes back, the request is freed, the busy state
// and the active-render count come down, and a running script hears how the render ended.
void Finish(tRENDERJOB* job, NKRESULT result)
{
    // A named job that failed before BuildNamed set its project has no context to give back.
    if (job->project)
        RenderVideoCtx_Restore(job->project, &job->request);
    RenderRequest_Free(&job->request);
    // The zeroed request holds no pointers to what was just freed. It also loses its range, so
    // RenderJob_Work copies start and length before it calls here.
    memset(&job->request, 0, sizeof(job->request));
    while (tRENDEROUTPUT* o = job->pFinished) {
        job->pFinished = o->pNext;
        o->pNext = nullptr;
        RenderOutput_Free(o);
    }
    // Only a job that went through Enqueue has raised the counts. One refused earlier, while
    // RenderJob_Queue was still planning it, must not lower them.
    if (job->bCounted) {
        job->bCounted = 0;
        App_EndBusy();
        g_ActiveRenders.fetch_sub(1);
        ScriptHost_NotifyBusyEnd(result);
    }
}

// Both kinds of job start here. A null project is what later marks a named-template job, so
// RenderJob_Queue sets the project itself and QueueNamed leaves it alone.
tRENDERJOB* MakeJob()
{
    tRENDERJOB* job = reinterpret_cast<tRENDERJOB*>(CreateJob(sizeof(tRENDERJOB)));
    if (!job)
        return nullptr;
    // The job comes from CreateJob as raw memory cast to the type, so no constructor has run; the
    // atomic has to be constructed in place before it is used.
    new (&job->nUiState) std::atomic<LONG>(0);
    tBGJOB* h = &job->head.head;
    h->run = RenderJob_Work;
    h->text = RenderJob_GetText;
    h->title = IDS_RENDER_RENDERING;
    h->errorContext = 7;
    h->flags |= JOBF_MODAL | JOBF_REPORT | JOBF_NAMEDFILE;
    // A run without the main window shows no progress dialog.
    h->notify = WindowHook_FrameOpen() && !(g_AppFlags & APPF_NOWINDOW) ? RenderProgress_Notify : nullptr;
    job->tNamedLength = -1;
    return job;
}

// An output that would replace a file the project reads is refused before anything is written.
NKRESULT CheckOutputs(tPROJECT* project, const tRENDERREQUEST* r)
{
    for (const tRENDEROUTPUT* o = r->pOutputs; o; o = o->pNext) {
        tMEDIA* media = nullptr;
        // A search that succeeds but yields no entry counts as not found, so both the code and the
        // pointer are tested.
        if (NK_SUCCEEDED(MediaPool_Find(&project->mediaPool, o->szPath, &media)) && media)
            return NK_E_OUTPUTISMEDIA;
    }
    return NK_S_OK;
}

// Job_RunInline frees the job before it returns, so the caller must not touch it afterwards. The
// bInline mark keeps the last step from waiting on a completion dialog.
NKRESULT RunInline(tRENDERJOB* job)
{
    job->bInline = 1;
    return Job_RunInline(&job->head.head);
}

// Takes ownership of the job: on return it belongs to the queue or is already freed. The counts go
// up before the job is handed over, because the worker may start at once and Finish relies on
// bCounted to lower them again.
NKRESULT Enqueue(tRENDERJOB* job)
{
    App_BeginBusy();
    g_ActiveRenders.fetch_add(1);
    job->bCounted = 1;
    ScriptHost_NotifyBusyBegin();
    if (!RenderJob_CanQueue())
        return RunInline(job);
    NKRESULT hr = QueueJob(&job->head.head);
    // The queue did not take the job, so RenderJob_Work will not run its last step; the counts and
    // the request are undone here.
    if (NK_FAILED(hr)) {
        Finish(job, hr);
        FreeJob(&job->head.head);
    }
    return hr;
}

// One output file, on the job thread.
NKRESULT RenderOutput(tRENDERJOB* job, tRENDEROUTPUT* o)
{
    // A new run: plug-ins that faulted before are given another chance.
    NkVideoFx_ForgetFaults();
    // Puts this thread's floating-point state back to the run-time default, so that a changed
    // precision or rounding mode does not carry over into the render.
    _fpreset();
    tRENDERREQUEST* r = &job->request;
    if (!o)
        return NK_E_UNEXPECTED;
    // With no writer class there is nothing to write, and the output counts as done.
    if (!r->pClass)
        return NK_S_OK;
    NKRESULT hr = NK_S_OK;
    // The mix of the range is begun first. A file of sound alone is written as the mix goes on;
    // with pictures the writer reads the mix once it is whole (the two engines take turns).
    if (o->pAudio)
        hr = RenderAudioSource_BeginRender(o->pAudio, !o->pVideo);
    if (NK_FAILED(hr))
        return hr;
    if (Job_IsCancelled(&job->head.head))
        return NK_E_CANCELLED;
    INkFileWriter* w = nullptr;
    hr = r->pClass->CreateWriter(&w);
    if (FAILED(hr) || !w)
        return NK_FAILED(hr) ? hr : NK_E_UNEXPECTED;
    // Streams are numbered without gaps: pictures and sound get 0 and 1, sound alone gets 0.
    int32_t index = 0;
    if (o->pVideo)
        hr = w->AddStream(o->pVideo, index++);
    if (NK_SUCCEEDED(hr) && o->pAudio)
        hr = w->AddStream(o->pAudio, index++);
    if (NK_SUCCEEDED(hr))
        hr = w->SetFileName(o->szPath);
    if (NK_SUCCEEDED(hr) && o->pMetadata)
        hr = w->SetMetadata(o->pMetadata);
    if (NK_SUCCEEDED(hr)) {
        IRenderProgress* sink = RenderProgressSink_Create(job);
        // Write runs for the whole length of the file. The sink is how progress gets out and a
        // cancel gets in; a sink that could not be created fails the output.
        hr = sink ? static_cast<NKRESULT>(w->Write(sink)) : NK_E_OUTOFMEMORY;
        if (sink)
            sink->Release();
    }
    // The writer is closed after a failed step too, and before the deletion below, so that it no
    // longer holds the file open.
    w->Close();
    w->Release();
    // A file that was to become a track or be opened is not left half-written.
    if (hr == NK_E_CANCELLED && (r->bNewTracks || job->bPostRender))
        DeleteFileW(o->szPath);
    // The temporary mix goes with its source.
    if (o->pAudio) {
        // The pointer is cleared after the release because the output itself lives on until the
        // user-interface step, where it is freed or kept; a stale pointer there could be released
        // twice.
        o->pAudio->Release();
        o->pAudio = nullptr;
    }
    if (o->pVideo) {
        o->pVideo->Release();
        o->pVideo = nullptr;
    }
    return hr;
}

// Plans a named-template job from the path, type text, range and switches that QueueNamed stored.
// It runs in the user-interface step, against the project that is current then, not the one
// current when the job was queued. On failure the partly built request stays in the job for Finish
// to free.
NKRESULT BuildNamed(tRENDERJOB* job)
{
    tPROJECT* project = g_CurrentProject;
    if (!project)
        return NK_E_UNEXPECTED;
    job->nFilesDone = 0;
    // "type;template"
    wchar_t type[260];
    wcscpy(type, job->szTypeText);
    wchar_t* semi = wcschr(type, L';');
    const wchar_t* templateName = job->szTemplate;
    // "abc;def" gives type "abc" and template "def"; ";def" gives no type, passed on as null.
    // Without a semicolon the template comes from szTemplate. Leading blanks are skipped for the
    // type but not for the template.
    if (semi) {
        *semi = 0;
        templateName = semi + 1;
    }
    const wchar_t* text = type;
    while (*text == L' ' || *text == L'\t')
        ++text;
    tRENDERREQUEST* r = &job->request;
    memset(r, 0, sizeof(*r));
    NKRESULT hr = RenderRequest_BuildForTemplate(r, project, job->head.path, *text ? text : nullptr, templateName,
                                                 job->tNamedStart, job->tNamedLength);
    // This is a success code, so it would pass the check below; a named render with nothing to
    // render has to fail instead.
    if (hr == NK_S_NOTHINGTORENDER)
        hr = NK_E_UNEXPECTED;
    if (NK_FAILED(hr))
        return hr;
    // Without RENDERSWITCH_SET the template's own marker and stretch settings stand. With it, a
    // missing switch turns the setting off.
    if (job->dwSwitches & RENDERSWITCH_SET) {
        r->bMarkers = (job->dwSwitches & RENDERSWITCH_MARKERS) != 0;
        r->bStretch = (job->dwSwitches & RENDERSWITCH_STRETCH) != 0;
    }
    // From here on Finish restores the render context, and the next call of RenderJob_Work renders
    // instead of planning.
    job->project = project;
    // The range has three sources: the loop region, with start and length zeroed so that
    // RenderRequest_ResolveRange fills them; the range the caller named; or whatever the project
    // resolves to.
    if ((job->dwSwitches & RENDERSWITCH_SET) && (job->dwSwitches & RENDERSWITCH_LOOPREGION)) {
        r->bRange = 1;
        r->tStart = r->tLength = 0;
        RenderRequest_ResolveRange(project, r);
    } else if (r->bRange) {
        r->bRangeSet = 1;
        // The end is derived before aligning: start 100 and length 50 give end 150.
        r->tEnd = r->tStart + r->tLength;
        RenderRequest_AlignRange(r);
    } else {
        RenderRequest_ResolveRange(project, r);
    }
    hr = RenderRequest_Finalize(r, project);
    if (NK_SUCCEEDED(hr))
        hr = CheckOutputs(project, r);
    if (NK_FAILED(hr))
        return hr;
    if (!r->pOutputs)
        return NK_E_UNEXPECTED;
    // The planned output's path replaces the requested one, so the progress text and the prerender
    // clean-up refer to the file really written.
    SetDisplayPath(job, r->pOutputs->szPath);
    return NK_S_OK;
}

// A finished file's actions: opened with the program its type is associated with.
NKRESULT PostRenderOutput(tRENDERJOB* job, const tRENDEROUTPUT* o)
{
    if (!job->bPostRender || !job->request.bOpenInPlayer || !o)
        return NK_S_OK;
    if (App_ShellOpen(WindowHook_FrameWindow(), o->szPath))
        return NK_S_OK;
    wchar_t text[300] = L"There is no compatible player associated with the file type you tried to preview.";
    WindowHook_LoadString(IDS_RENDER_NOPLAYER, text, 300);
    NkErrorHandler_DetailsAddString(NK_E_NOPLAYER, L"%s", text);
    return NK_E_NOPLAYER;
}

// A new-track render's finished file, kept in render order until the render ends.
void KeepFinished(tRENDERJOB* job, tRENDEROUTPUT* o)
{
    // The link is cut first, so the caller must already have moved the request's list past this
    // output. Whatever is still in pFinished when Finish runs is freed there.
    o->pNext = nullptr;
    tRENDEROUTPUT** at = &job->pFinished;
    while (*at)
        at = &(*at)->pNext;
    *at = o;
}

} // namespace

// Phase 0 is the work and phase 1 the user-interface step after it, which finds the work's result
// in head->result. With files A and B, phase 0 writes A and returns NK_S_NEXTSTEP, phase 1 drops A
// and shows B, phase 0 writes B with nStep at 2, and phase 1 then ends the job. A named job has
// one more round in front, for planning.
NKRESULT RenderJob_Work(tBGJOB* head, int phase)
{
    tRENDERJOB* job = reinterpret_cast<tRENDERJOB*>(head);
    if (!job->project) {
        // A named-template job plans itself on the user-interface thread first.
        if (phase == 0)
            return NK_FAILED(head->result) ? head->result : NK_S_NEXTSTEP;
        NKRESULT hr = NK_FAILED(head->result) ? head->result : BuildNamed(job);
        if (NK_FAILED(hr))
            Finish(job, hr);
        return hr;
    }
    if (phase == 0) {
        if (Job_IsCancelled(head))
            return NK_E_CANCELLED;
        tRENDEROUTPUT* o = job->request.pOutputs;
        // 2 means the last file and is assumed until a further output is found; phase 1 reads it
        // to tell a pause between files from the end.
        job->nStep = 2;
        if (!o)
            return NK_S_OK;
        NKRESULT hr = RenderOutput(job, o);
        if (NK_FAILED(hr))
            return hr;
        // Raised before the next file starts, so the overall percentage continues from the share
        // already done.
        ++job->nFilesDone;
        if (o->pNext) {
            job->nStep = 1;
            return NK_S_NEXTSTEP;
        }
        return hr;
    }
    // A failure or a cancel skips the between-files branch whatever nStep holds, and goes straight
    // to the clean-up.
    const NKRESULT result = head->result;
    if (NK_SUCCEEDED(result) && job->nStep == 1) {
        // Between files: the finished output leaves the list; the next one renders.
        tRENDEROUTPUT* done = job->request.pOutputs;
        if (done) {
            job->request.pOutputs = done->pNext;
            // Files meant for new tracks are held back until the whole render has succeeded;
            // others get their post-render action now and are freed.
            if (job->request.bNewTracks) {
                KeepFinished(job, done);
            } else {
                const NKRESULT post = PostRenderOutput(job, done);
                RenderOutput_Free(done);
                if (NK_FAILED(post))
                    return post;
            }
        }
        if (job->request.pOutputs)
            SetDisplayPath(job, job->request.pOutputs->szPath);
        return NK_S_OK;
    }
    const bool waits = NK_SUCCEEDED(result) && job->bCompletionWait && !job->bInline;
    if (waits)
        RenderProgress_Complete(job);
    NKRESULT registered = NK_S_OK;
    const bool prerendered = NK_SUCCEEDED(result) && job->bPrerender && job->project;
    // Copied now because Finish zeroes the request, while the new tracks and the prerender cache
    // need the range afterwards.
    const int64_t start = job->request.tStart, length = job->request.tLength;
    tRENDEROUTPUT* tracks = nullptr;
    NKRESULT post = NK_S_OK;
    // The last output is still in the request here; Finish frees it, so its path must be used
    // before that.
    if (NK_SUCCEEDED(result) && !job->request.bNewTracks)
        post = PostRenderOutput(job, job->request.pOutputs);
    if (NK_SUCCEEDED(result) && job->request.bNewTracks && job->project) {
        // The last file joins the others; all go onto the timeline once the render has ended.
        if (tRENDEROUTPUT* last = job->request.pOutputs) {
            job->request.pOutputs = last->pNext;
            KeepFinished(job, last);
        }
        // Taking the list out of the job keeps Finish from freeing it; RenderNewTrack_AddFinished
        // receives it instead. After a failure the list stays and Finish frees it.
        tracks = job->pFinished;
        job->pFinished = nullptr;
    }
    // Comes before the timeline and cache work, so those run with the render context restored and
    // the active-render count already lowered.
    Finish(job, result);
    if (tracks)
        RenderNewTrack_AddFinished(job->project, tracks, start);
    if (prerendered) {
        registered = PrerenderCache_AddRenderedFile(job->project, job->head.path, start, length, 0, nullptr);
        Explorer_NotifyPathChanged(job->head.path);
    } else if (job->bPrerender && job->head.path[0]) {
        // A prerender cancelled or failed after its file was written would lie in the prerender
        // folder with nothing to find it: it goes.
        DeleteFileW(job->head.path);
    }
    // The render's own failure is reported first, then that of the post-render action, then that
    // of registering the prerender.
    return NK_FAILED(result) ? result : NK_FAILED(post) ? post : registered;
}

// Shows the file name without its folder: "C:\out\a.wav" gives "Rendering a.wav" with the built-in
// format, which is used when the resource string is missing or empty.
void RenderJob_GetText(tBGJOB* head, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity < 1)
        return;
    tRENDERJOB* job = reinterpret_cast<tRENDERJOB*>(head);
    wchar_t format[128] = L"";
    if (!WindowHook_LoadString(IDS_RENDER_RENDERING, format, 128) || !format[0])
        wcscpy(format, L"Rendering %s");
    const wchar_t* path = job->head.path;
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            name = p + 1;
    _snwprintf(buffer, static_cast<size_t>(capacity), format, name);
    // _snwprintf writes no terminator when the text fills the buffer, so the last place is always
    // set to zero.
    buffer[capacity - 1] = 0;
}

int RenderJob_GetUiState(tBGJOB* head)
{
    // The run function identifies the kind of job. Any other job has no tRENDERJOB behind its
    // head, and the cast below would read foreign memory.
    if (!head || head->run != RenderJob_Work)
        return 0;
    return static_cast<int>(reinterpret_cast<tRENDERJOB*>(head)->nUiState.load());
}

// Once both pointers are known to be non-null, the request is taken over whatever the result: the
// caller's copy comes back zeroed and must not be freed again. Unlike a named job, this one is
// planned here, before it is queued, so planning errors go straight back to the caller.
NKRESULT RenderJob_Queue(tPROJECT* project, tRENDERREQUEST* request)
{
    if (!project || !request)
        return NK_E_POINTER;
    tRENDERJOB* job = MakeJob();
    if (!job) {
        RenderRequest_Free(request);
        memset(request, 0, sizeof(*request));
        return NK_E_OUTOFMEMORY;
    }
    RenderRequest_ResolveRange(project, request);
    job->project = project;
    job->request = *request;
    // The plain copy above leaves two owners of the same pointers; zeroing the caller's leaves the
    // job as the only one.
    memset(request, 0, sizeof(*request));
    SetDisplayPath(job, job->request.szPath);
    // A render to new tracks does not wait for the user at the end, even if the request allows
    // waiting.
    job->bCompletionWait = !job->request.bNoWait && !job->request.bNewTracks;
    job->bPostRender = job->request.bPostRender;
    NKRESULT hr = RenderRequest_Finalize(&job->request, project);
    if (NK_SUCCEEDED(hr))
        hr = CheckOutputs(project, &job->request);
    if (NK_SUCCEEDED(hr) && !job->request.pOutputs)
        hr = NK_E_UNEXPECTED;
    if (NK_FAILED(hr)) {
        Finish(job, hr);
        FreeJob(&job->head.head);
        return hr;
    }
    SetDisplayPath(job, job->request.pOutputs->szPath);
    // The inner block ends the project lock before Enqueue, which may run the whole render inside
    // the call.
    if (tMEDIAPOOL* app = MediaPool_GetAppPool()) {
        CProjectLock lock(project, 1);
        MediaPool_RemoveUnused(app);
    }
    return Enqueue(job);
}

namespace {

// Only stores what the job needs. The project stays null, which makes RenderJob_Work plan the
// request first, so errors in type or template come from the job and not from a successful
// queueing.
NKRESULT QueueNamed(const wchar_t* path, const wchar_t* typeText, int64_t start, int64_t length, int postRender,
                    int completionWait, int prerender, uint32_t switches = 0)
{
    if (!path || !*path)
        return NK_E_INVALIDARG;
    // SetDisplayPath would cut a longer path without a word, and the render would go to a
    // different file.
    if (wcslen(path) >= MAX_PATH)
        return NK_E_INVALIDARG;
    tRENDERJOB* job = MakeJob();
    if (!job)
        return NK_E_OUTOFMEMORY;
    SetDisplayPath(job, path);
    if (typeText) {
        const wchar_t* t = typeText;
        while (*t == L' ' || *t == L'\t')
            ++t;
        wcsncpy(job->szTypeText, t, 259);
    }
    // A negative start becomes 0; the length is passed on as given.
    job->tNamedStart = start > 0 ? start : 0;
    job->tNamedLength = length;
    job->bPostRender = postRender;
    job->bCompletionWait = completionWait;
    job->bPrerender = prerender;
    job->dwSwitches = switches;
    return Enqueue(job);
}

} // namespace

NKRESULT Render_QueueNamedTemplate(const wchar_t* path, const wchar_t* typeText, int64_t start, int64_t length,
                                   int postRender, int completionWait)
{
    return QueueNamed(path, typeText, start, length, postRender, completionWait, 0);
}

NKRESULT Render_QueueNamedTemplateWith(const wchar_t* path, const wchar_t* typeText, int64_t start, int64_t length,
                                       uint32_t switches)
{
    // RENDERSWITCH_SET is added even when switches is 0, so a call with no switches turns markers
    // and stretch off instead of keeping the template's choice.
    return QueueNamed(path, typeText, start, length, 0, 0, 0, switches | RENDERSWITCH_SET);
}

NKRESULT Render_QueuePrerender(const wchar_t* path, const wchar_t* typeText, int64_t start, int64_t length)
{
    // The prerender flag makes the last step register the file in the prerender cache, or delete
    // it if the render did not succeed.
    return QueueNamed(path, typeText, start, length, 0, 0, 1);
}

// ---- progress ----

int RenderProgress_Overall(int filesDone, int outputs, int64_t done, int64_t total)
{
    if (done > total)
        done = total;
    // A file with no length counts as complete, which also avoids a division by zero.
    const double file = total <= 0 ? 100.0 : floor(done * 100.0 / total + 0.5);
    const int n = outputs > 0 ? outputs : 1;
    return static_cast<int>(filesDone * 100.0 / n + file / n + 0.5);
}

namespace {

// A writer's progress as the running job's percentage (of a render of several files: of the whole
// request); a cancel of the job stops the writer.
class CJobProgressSink final : public IRenderProgress {
public:
    // With a render job the percentage covers all its files; with a null one it is scaled into low
    // to high, so that a longer job can give one of its stages a part of the bar.
    CJobProgressSink(tBGJOB* job, tRENDERJOB* render, int low = 0, int high = 100)
        : m_job(job), m_render(render), m_low(low), m_high(high)
    {
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IRenderProgress))
            return E_NOINTERFACE;
        *out = static_cast<IRenderProgress*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = m_refs.Release();
        if (!left)
            delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE Begin(int64_t total) override
    {
        m_total = total;
        m_done = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved4(void*, void*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetTotal(int64_t total) override
    {
        m_total = total;
        if (m_done > total)
            m_done = total;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgress(int64_t done) override
    {
        // Limited to the total, so a writer that reports too much does not push the percentage
        // past its end.
        m_done = done < m_total ? done : m_total;
        if (m_render) {
            const int percent = RenderProgress_Overall(m_render->nFilesDone, m_render->request.nOutputs, m_done, m_total);
            SetJobProgress(m_job, percent);
            ScriptHost_NotifyProgress(percent);
        } else {
            // With a range of 20 to 60, half done gives 20 + 50 * 40 / 100 = 40.
            SetJobProgress(m_job, m_low + RenderProgress_Overall(0, 1, m_done, m_total) * (m_high - m_low) / 100);
        }
        // The answer to a progress report carries the cancel, so a writer that heeds it stops at
        // its next report.
        return QueryCancel();
    }
    HRESULT STDMETHODCALLTYPE QueryCancel() override { return Job_IsCancelled(m_job) ? NKFIO_E_CANCELLED : S_OK; }
    HRESULT STDMETHODCALLTYPE Reserved8(void*, void*) override { return S_OK; }

private:
    CNkRefCount m_refs;
    tBGJOB* m_job;
    tRENDERJOB* m_render;
    int m_low;
    int m_high;
    // Starts at 1 because a total of 0 reads as complete: a report of 0 before Begin then shows 0
    // percent, not 100.
    int64_t m_total = 1;
    int64_t m_done = 0;
};

} // namespace

// Returns null when memory runs out. The caller owns the sink and releases it, as RenderOutput
// does after Write.
IRenderProgress* RenderProgressSink_Create(tRENDERJOB* job)
{
    return new (std::nothrow) CJobProgressSink(&job->head.head, job);
}

IRenderProgress* JobProgressSink_Create(tBGJOB* job)
{
    return new (std::nothrow) CJobProgressSink(job, nullptr);
}

IRenderProgress* JobProgressSink_CreateRange(tBGJOB* job, int low, int high)
{
    return new (std::nothrow) CJobProgressSink(job, nullptr, low, high);
}

// Queueing needs a running job thread and an open main window, and the caller must be on the
// thread that owns that window. Otherwise Enqueue and RenderJob_SubmitCounted run the job inside
// the call.
bool RenderJob_CanQueue()
{
    tJOBQUEUE* q = g_JobQueue;
    return q && q->thread && WindowHook_FrameOpen() && WindowHook_FrameWindow() &&
           GetWindowThreadProcessId(WindowHook_FrameWindow(), nullptr) == GetCurrentThreadId();
}

// The counterpart of Enqueue for other kinds of job, without the script notices. The job's last
// step has to call RenderJob_ReleaseCounted; if queueing fails that step does not run, so undo
// must do it. In either case h must not be used after the return.
NKRESULT RenderJob_SubmitCounted(tBGJOB* h, int32_t* counted, void (*undo)(tBGJOB*))
{
    App_BeginBusy();
    g_ActiveRenders.fetch_add(1);
    *counted = 1;
    if (!RenderJob_CanQueue())
        return Job_RunInline(h);
    const NKRESULT hr = QueueJob(h);
    if (NK_FAILED(hr)) {
        undo(h);
        FreeJob(h);
    }
    return hr;
}

// The flag is cleared first, so a second call does nothing and the counts stay balanced.
void RenderJob_ReleaseCounted(int32_t* counted)
{
    if (!*counted)
        return;
    *counted = 0;
    g_ActiveRenders.fetch_sub(1);
    App_EndBusy();
}

// Plays both threads' parts in turn on the calling thread, and frees the job at the end.
NKRESULT Job_RunInline(tBGJOB* h)
{
    NKRESULT result;
    for (;;) {
        const NKRESULT work = Job_IsCancelled(h) ? NK_E_CANCELLED : h->run(h, 0);
        h->result = work;
        // Phase 1 runs even after a failed or cancelled phase 0, since that is where a job cleans
        // up; the result is stored first because phase 1 reads it.
        const NKRESULT step = h->run(h, 1);
        if (work == NK_S_NEXTSTEP && NK_SUCCEEDED(step))
            continue;
        // A failure of the work outranks the outcome of the step after it.
        result = NK_FAILED(work) ? work : step;
        break;
    }
    FreeJob(h);
    return result;
}
