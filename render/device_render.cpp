/*
 * Finds the stretches of a project's range that must be rendered and queues a render of each,
 * either on their own or ahead of a print to tape. A start call shows the target dialog, resolves
 * the range and hands the request to a background job. That job alternates between a work phase
 * and a user-interface phase: the render context is set, the frames are scanned, the context is
 * restored and the renders are queued. The runs found are split to a maximum length and given
 * numbered file names. Ownership of the request moves along this path, and a request that has been
 * taken over is zeroed so that a later free finds nothing.
 */
#include "render/device_render.h"

#include <math.h>
#include <string.h>
#include <wchar.h>

#include <new>

#include "include/prefs.h"
#include "model/project.h"
#include "model/project_media.h"
#include "model/video_ctx.h"
#include "nkerror.h"
#include "nkprintf.h"
#include "render/print_tape.h"
#include "render/render.h"
#include "render/render_job.h"
#include "render/render_request.h"
#include "resources/render_res.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"
#include "render/render_commands.h"
#include "video/video_engine.h"
#include "include/jobs.h"
#include "model/app_state.h"

namespace {

// The top bit is clear, so this passes NK_SUCCEEDED; code that needs to tell it from real work has
// to compare with NK_S_OK.
#define NK_S_NOTHINGDONE ((NKRESULT)0x4E001)
#define NK_E_NOFREENAME  ((NKRESULT)0x8004E002)

// Rounds to the nearest 100-ns unit: frame 1 at 30 fps is 333333.33, giving 333333.
int64_t FrameTime(int64_t frame, double fps)
{
    return static_cast<int64_t>(floor(static_cast<double>(frame) / fps * 1e7 + 0.5));
}

// Truncates to the frame that holds the time. The small addend makes up for the rounding in
// FrameTime: 333333 at 30 fps gives 0.999999, which would fall to frame 0 without it and gives 1
// with it.
int64_t TimeFrame(int64_t time, double fps)
{
    return static_cast<int64_t>(static_cast<double>(time) * 1e-7 * fps + 0.00001);
}

// The file names' base: the string with the program's name in it.
void PrerenderBase(wchar_t* out, int capacity)
{
    wchar_t format[128] = L"";
    if (!WindowHook_LoadString(IDS_RENDER_PRERENDERFILE, format, 128) || !format[0])
        wcscpy(format, L"$(AppName) Prerendered Video File ");
    wchar_t probe[8];
    if (NkPrintF_GetToken(L"AppName", probe, 8) < 0) {
        // No program name registered (a tool, a test): the name without it.
        const wchar_t* rest = wcsstr(format, L"$(AppName) ");
        // The token and its space are 11 characters, so the default text leaves "Prerendered Video
        // File ", whose trailing space separates it from the number.
        wcsncpy(out, rest ? rest + 11 : format, capacity - 1);
        out[capacity - 1] = 0;
        return;
    }
    NkPrintFN(out, capacity, format);
}

} // namespace

// Walks the frames once and keeps the start of the open run in run. If frames 3, 4 and 5 need
// rendering at 25 fps, the run opens at 3 and closes at 6, giving start 1200000 and length
// 1200000. Any failure or cancel clears the list, so a caller gets either the whole result or
// none.
NKRESULT DeviceRender_ScanSections(std::vector<tPRERENDERSECTION>* sections, tPROJECT* project, int32_t index,
                                   int64_t start, int64_t length, int (*progress)(void*, int64_t, int64_t), void* data)
{
    if (!sections || !project)
        return NK_E_POINTER;
    sections->clear();
    const double fps = VideoCtx_GetFrameRate(project, index);
    // Written as a negation so that a NaN rate is refused along with zero and negative ones.
    if (!(fps > 0))
        return NK_E_UNEXPECTED;
    const int64_t first = TimeFrame(start, fps), end = TimeFrame(start + length, fps);
    // -1 means that no run is open.
    int64_t run = -1;
    // frame is the first one past the run, so the length is frame - run with no extra one.
    auto close = [&](int64_t frame) {
        sections->push_back({FrameTime(run, fps), FrameTime(frame - run, fps)});
        run = -1;
    };
    try {
        for (int64_t n = first; n < end; ++n) {
            const NKRESULT needs = VideoEngine_FrameNeedsRender(project, n, index);
            if (NK_FAILED(needs)) {
                sections->clear();
                return needs;
            }
            // Just the answer 1 marks a frame for rendering; other success codes end a run.
            if (needs == 1 && run < 0)
                run = n;
            else if (needs != 1 && run >= 0)
                close(n);
            if (progress) {
                // The count is one-based, so the last frame reports done equal to total.
                const int answer = progress(data, n - first + 1, end - first);
                if (answer) {
                    sections->clear();
                    return answer;
                }
            }
        }
        // A run that reaches the end of the range has no following frame to close it.
        if (run >= 0)
            close(end);
    } catch (const std::bad_alloc&) {
        sections->clear();
        return NK_E_OUTOFMEMORY;
    }
    return NK_S_OK;
}

// With maxRun 100, a section of 205 frames becomes 100 and 105, and one of 215 becomes 100, 100
// and 15. Results are gathered in a second vector and swapped in at the end, so the input is
// intact while it is read.
void DeviceRender_SplitSections(std::vector<tPRERENDERSECTION>* sections, double fps, uint32_t maxRun)
{
    if (!sections || maxRun == 0 || !(fps > 0))
        return;
    std::vector<tPRERENDERSECTION> out;
    const int64_t piece = maxRun;
    for (const tPRERENDERSECTION& s : *sections) {
        const int64_t first = TimeFrame(s.start, fps);
        const int64_t n = TimeFrame(s.start + s.length, fps) - first;
        if (n <= piece) {
            out.push_back(s);
            continue;
        }
        const int64_t full = n / piece, rest = n % piece;
        for (int64_t k = 0; k < full; ++k) {
            const int64_t a = first + k * piece;
            int64_t frames = piece;
            if (k == full - 1 && rest < 10)
                frames += rest;   // a short remainder joins the last full piece
            // The length is the difference of two rounded frame times, so each piece ends exactly
            // where the next one starts; rounding the length by itself could leave a gap or
            // overlap of one unit.
            out.push_back({FrameTime(a, fps), FrameTime(a + frames, fps) - FrameTime(a, fps)});
        }
        if (rest >= 10) {
            const int64_t a = first + full * piece;
            out.push_back({FrameTime(a, fps), FrameTime(a + rest, fps) - FrameTime(a, fps)});
        }
    }
    sections->swap(out);
}

// out must hold MAX_PATH characters, as the path is copied without a length. With counter 7,
// folder "D:\pre", base "Take " and extension "avi", the first path tried is "D:\pre\Take
// 0007.avi".
NKRESULT Render_MakeNumberedTempName(wchar_t* out, const wchar_t* folder, const wchar_t* base, const wchar_t* extension,
                                     int32_t* counter)
{
    if (!out || !folder || !base || !extension || !counter)
        return NK_E_POINTER;
    const size_t len = wcslen(folder);
    const bool slash = len && (folder[len - 1] == L'\\' || folder[len - 1] == L'/');
    for (; *counter < 10000; ++*counter) {
        wchar_t path[MAX_PATH];
        const int n = _snwprintf(path, MAX_PATH, L"%s%s%s%04d.%s", folder, slash ? L"" : L"\\", base, *counter,
                                 extension);
        if (n < 0 || n >= MAX_PATH)
            return NK_E_INVALIDARG;
        if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
            wcscpy(out, path);
            // The name is only tested here and no file is created, so the counter must step past
            // it or the next call could return the same path.
            ++*counter;
            return NK_S_OK;
        }
    }
    return NK_E_NOFREENAME;
}

NKRESULT DeviceRender_QueueSectionRenders(tPROJECT* project, const wchar_t* typeText,
                                          const std::vector<tPRERENDERSECTION>& sections)
{
    if (!project)
        return NK_E_POINTER;
    if (sections.empty())
        return NK_S_FALSE;
    // The project's own folder wins, then the one in the preferences, then the temp path.
    const wchar_t* folder = Project_GetPrerenderFolder(project);
    if (!folder || !*folder)
        folder = g_Prefs.prerenderFolder;
    wchar_t temp[MAX_PATH];
    if (!folder || !*folder) {
        GetTempPathW(MAX_PATH, temp);
        folder = temp;
    }
    // The result is not checked, since a folder that already exists makes the call fail as well.
    CreateDirectoryW(folder, nullptr);
    wchar_t base[128];
    PrerenderBase(base, 128);
    // The files' extension is the type text's, before its template.
    wchar_t extension[32] = L"";
    // Both ".avi;Name" and "avi;Name" give "avi".
    const wchar_t* from = typeText && *typeText == L'.' ? typeText + 1 : typeText;
    for (int n = 0; from && from[n] && from[n] != L';' && n < 31; ++n) {
        extension[n] = from[n];
        extension[n + 1] = 0;
    }
    if (!extension[0])
        return NK_E_INVALIDARG;
    // Shared by all sections of this call, so each gets its own number. A failure ends the loop at
    // once, and renders already queued for earlier sections are not withdrawn here.
    int32_t counter = 0;
    for (const tPRERENDERSECTION& s : sections) {
        wchar_t path[MAX_PATH];
        NKRESULT hr = Render_MakeNumberedTempName(path, folder, base, extension, &counter);
        if (NK_SUCCEEDED(hr))
            hr = Render_QueuePrerender(path, typeText, s.start, s.length);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

// ---- the preparing job ----

namespace {

struct tPREPAREJOB {
    // Must stay the first member: the job functions take a tBGJOB pointer and cast it to
    // tPREPAREJOB.
    tBGJOB head;
    tPROJECT* project;
    tRENDERREQUEST request;
    tPRINTOPTIONS options;            // printing only
    wchar_t typeText[600];            // what the sections are rendered with: "ext;template"
    int32_t mode;                     // 1 prerender, 0 print
    int32_t step;                     // 0 before the context is set, 1 scanning, 2 scanned
    // Set while the request's context is applied, so that it is restored once and only if it was
    // applied.
    int32_t prepared;                 // the render context is the request's
    int32_t counted;
    int32_t reused;                   // a print whose mix is kept from an unchanged earlier print
    // A pointer because the job is raw memory from CreateJob, where no constructor would run for a
    // vector held by value.
    std::vector<tPRERENDERSECTION>* sections;
};

// Turns frames into percent, 250 of 1000 being 25. The non-zero answer on cancel makes
// DeviceRender_ScanSections stop and return it.
int ScanProgress(void* data, int64_t done, int64_t total)
{
    tBGJOB* job = static_cast<tBGJOB*>(data);
    SetJobProgress(job, total > 0 ? static_cast<int>(done * 100 / total) : 100);
    return Job_IsCancelled(job) ? NK_E_CANCELLED : 0;
}

// Gives back what the job holds: the context, the request, the section list, the dvClass reference
// and the count. Each pointer or flag handled here is cleared afterwards, so a second call does
// not restore or release them again.
void EndPrepare(tPREPAREJOB* job)
{
    if (job->prepared)
        RenderVideoCtx_Restore(job->project, &job->request);
    job->prepared = 0;
    RenderRequest_Free(&job->request);
    memset(&job->request, 0, sizeof(job->request));
    delete job->sections;
    job->sections = nullptr;
    if (job->options.dvClass)
        job->options.dvClass->Release();
    job->options.dvClass = nullptr;
    RenderJob_ReleaseCounted(&job->counted);
}

// What follows the scan, on the user-interface thread: for a print the question when most of the
// range must be rendered, then the section renders and, for a print, the print itself.
NKRESULT QueueAfterScan(tPREPAREJOB* job)
{
    std::vector<tPRERENDERSECTION>& sections = *job->sections;
    if (job->mode == 0 && job->request.tLength > 0) {
        int64_t sum = 0;
        for (const tPRERENDERSECTION& s : sections)
            sum += s.length;
        // 8.5 minutes to render out of 10 is 0.85 and asks; exactly 80 % goes on without asking.
        if (static_cast<double>(sum) / static_cast<double>(job->request.tLength) > 0.8) {
            wchar_t text[300] = L"";
            if (!WindowHook_LoadString(IDS_PRINT_MOSTTORENDER, text, 300))
                wcscpy(text, L"Over 80% of the selected region has to be rendered.  Do you wish to continue?");
            // Without a shell nobody can be asked: the print goes on.
            if (WindowHook_MsgBox(WindowHook_FrameWindow(), MB_YESNO | MB_ICONEXCLAMATION, text) == IDNO)
                return NK_S_FALSE;   // the user's choice: nothing to report
        }
    }
    if (job->mode == 1 && sections.empty())
        return NK_S_NOTHINGDONE;   // every frame shows from its source already
    // The section renders are queued before the print, and a failure among them keeps the print
    // from being queued. A print with no sections goes straight to its own queueing.
    NKRESULT hr = sections.empty() ? NK_S_OK : DeviceRender_QueueSectionRenders(job->project, job->typeText, sections);
    if (NK_SUCCEEDED(hr) && job->mode == 0)
        hr = DeviceRender_QueuePrint(job->project, &job->options);
    return NK_FAILED(hr) ? hr : NK_S_OK;
}

// Phase 0 does the work and phase 1 is the user-interface side. The first pass through phase 0
// only returns NK_S_NEXTSTEP; phase 1 then applies the context and sets step to 1. The next phase
// 0 scans, and the phase 1 after it restores, queues and cleans up. A cancel before the first step
// skips directly to that last part.
NKRESULT PrepareWork(tBGJOB* head, int phase)
{
    tPREPAREJOB* job = reinterpret_cast<tPREPAREJOB*>(head);
    if (phase == 0) {
        if (Job_IsCancelled(head))
            return NK_E_CANCELLED;
        if (job->step == 0)
            return NK_S_NEXTSTEP;   // the render context is set on the user-interface thread
        job->step = 2;
        if (job->reused)
            return NK_S_OK;   // printed before as it is: its sections are rendered already
        NKRESULT hr = DeviceRender_ScanSections(job->sections, job->project, 0, job->request.tStart,
                                                job->request.tLength, ScanProgress, head);
        if (NK_SUCCEEDED(hr))
            DeviceRender_SplitSections(job->sections, VideoCtx_GetFrameRate(job->project, 0),
                                       g_Prefs.maxPrerenderRunFrames);
        return NK_FAILED(hr) ? hr : NK_S_OK;
    }
    if (job->step == 0 && head->result == NK_S_NEXTSTEP) {
        job->step = 1;
        // Applies to a print only. An existing render of the same range leaves the section list
        // empty, so QueueAfterScan neither asks nor queues sections and goes on to the print.
        job->reused = job->mode == 0 && Project_FindTempRender(job->project, job->request.tStart, job->request.tLength,
                                                               nullptr, nullptr) != nullptr;
        RenderVideoCtx_Apply(job->project, &job->request);
        job->prepared = 1;
        return NK_S_OK;
    }
    // The context is restored before anything is asked or queued. The request itself must stay
    // alive until EndPrepare, because QueueAfterScan still reads its length.
    if (job->prepared)
        RenderVideoCtx_Restore(job->project, &job->request);
    job->prepared = 0;
    NKRESULT result = head->result;
    if (NK_SUCCEEDED(result))
        result = QueueAfterScan(job);
    EndPrepare(job);
    if (NK_SUCCEEDED(result))
        NkErrorHandler_SetLastError(0);   // nothing of the scan is left to report
    return result;
}

void PrepareText(tBGJOB* head, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return;
    buffer[0] = 0;
    if (!WindowHook_LoadString(head->title, buffer, capacity))
        wcsncpy(buffer, head->title == IDS_PRINT_PREPARING ? L"Preparing to print to tape..."
                                                           : L"Preparing for Selective Render...",
                capacity - 1);
    buffer[capacity - 1] = 0;
}

} // namespace

// Takes the request over by copying the struct and zeroing the caller's, including when the job
// cannot be created. A null argument is the exception: the request is then left untouched and
// still belongs to the caller.
NKRESULT DeviceRender_QueuePrepare(tPROJECT* project, tRENDERREQUEST* request, const wchar_t* typeText,
                                   const tPRINTOPTIONS* options, int mode)
{
    if (!project || !request || !typeText)
        return NK_E_POINTER;
    // step, prepared, counted and reused are not set below, and typeText gets no explicit
    // terminator, so this code relies on CreateJob returning zeroed memory.
    auto* job = reinterpret_cast<tPREPAREJOB*>(CreateJob(sizeof(tPREPAREJOB)));
    if (!job) {
        RenderRequest_Free(request);
        memset(request, 0, sizeof(*request));
        return NK_E_OUTOFMEMORY;
    }
    tBGJOB* h = &job->head;
    h->run = PrepareWork;
    h->text = PrepareText;
    h->title = mode == 0 ? IDS_PRINT_PREPARING : IDS_PRERENDER_PREPARING;
    h->errorContext = 7;
    h->flags |= JOBF_MODAL | JOBF_REPORT;
    h->notify = WindowHook_FrameOpen() ? DeviceRender_ProgressUi : nullptr;
    job->project = project;
    job->request = *request;
    memset(request, 0, sizeof(*request));
    job->mode = mode;
    wcsncpy(job->typeText, typeText, 599);
    if (options) {
        job->options = *options;
        // The job outlives the caller's options, so it takes its own reference, which EndPrepare
        // releases.
        if (job->options.dvClass)
            job->options.dvClass->AddRef();
    }
    job->sections = new (std::nothrow) std::vector<tPRERENDERSECTION>();
    if (!job->sections) {
        EndPrepare(job);
        FreeJob(h);
        return NK_E_OUTOFMEMORY;
    }
    return RenderJob_SubmitCounted(h, &job->counted,
                                   [](tBGJOB* j) { EndPrepare(reinterpret_cast<tPREPAREJOB*>(j)); });
}

// Builds for example "avi;Name", or just "avi" when the type has no template name. A negative
// template index is read as 0, and a missing extension is an error because the render files are
// named from it.
NKRESULT DeviceRender_TypeText(const tRENDERTARGET* target, wchar_t* out, int capacity)
{
    if (!target || !target->pClass || !out || capacity < 2)
        return NK_E_POINTER;
    out[0] = 0;
    wchar_t extension[32] = L"", name[260] = L"";
    FileTypeClass_GetDefaultExtension(extension, 32, target->pClass);
    int32_t type = -1;
    INkFileIORender* types = Render_GetTypes();
    if (types && SUCCEEDED(target->pClass->GetTypeIndex(&type)))
        types->GetTemplateName(type, target->nTemplate > 0 ? target->nTemplate : 0, name, 260);
    if (types)
        types->Release();
    if (!extension[0])
        return NK_E_NOTEMPLATE;
    _snwprintf(out, capacity, name[0] ? L"%ls;%ls" : L"%ls", extension, name);
    out[capacity - 1] = 0;
    return NK_S_OK;
}

// A mode other than 1 goes to the print wizard. For a prerender the target is filled from the
// project, shown in the dialog and turned into a request; each exit after that frees the target.
NKRESULT DeviceRender_Start(tPROJECT* project, int mode)
{
    if (!project)
        return NK_E_POINTER;
    if (mode != 1)
        return PrintToTape_Start(project);
    Transport_StopAllEntry(0, 0);
    if (Project_CountTracksOfType(project, TRACKTYPE_VIDEO) == 0)
        return NK_S_NOTHINGDONE;
    tRENDERTARGET target = {};
    NKRESULT hr = RenderTarget_InitFromProject(project, &target, 0);
    if (NK_FAILED(hr) || hr == NK_S_NOTHINGTORENDER) {
        RenderTarget_Free(&target);
        return NK_FAILED(hr) ? hr : NK_S_NOTHINGDONE;
    }
    target.dwOffered &= ~(RENDERKIND_PROJECT | RENDERKIND_EDL);
    target.bLoopRegion = 1;
    target.bStretch = g_Prefs.renderStretchVideo != 0;
    const uint32_t words[4] = {1, 1, 1, 1};
    if (PreviewDlg_Run(WindowHook_FrameWindow(), words, &target) != 0) {
        RenderTarget_Free(&target);
        return NK_S_FALSE;   // cancelled: nothing to report
    }
    wchar_t typeText[600];
    // The text and the request are both taken from the target, so they must be made before it is
    // freed.
    hr = DeviceRender_TypeText(&target, typeText, 600);
    tRENDERREQUEST request = {};
    if (NK_SUCCEEDED(hr))
        hr = RenderRequest_FromTarget(&target, &request);
    RenderTarget_Free(&target);
    if (NK_SUCCEEDED(hr))
        hr = DeviceRender_PrerenderRange(project, &request, typeText);
    // After a successful hand-over the request is already zeroed; this call matters when building
    // it failed part way.
    RenderRequest_Free(&request);
    return hr;
}

NKRESULT DeviceRender_PrerenderRange(tPROJECT* project, tRENDERREQUEST* request, const wchar_t* typeText)
{
    if (!project || !request || !typeText)
        return NK_E_POINTER;
    // Clears any range the request came with, so that RenderRequest_ResolveRange works it out
    // afresh.
    request->tLength = 0;
    request->bRangeSet = 0;
    NKRESULT hr = RenderRequest_ResolveRange(project, request);
    if (NK_SUCCEEDED(hr) && request->tLength <= 0)
        hr = NK_S_NOTHINGDONE;
    // Compares with NK_S_OK because an empty range is a success code too, and the request must be
    // freed in that case as well.
    if (hr != NK_S_OK) {
        RenderRequest_Free(request);
        memset(request, 0, sizeof(*request));
        return hr;
    }
    return DeviceRender_QueuePrepare(project, request, typeText, nullptr, 1);
}
