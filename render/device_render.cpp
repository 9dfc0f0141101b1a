#include "render/device_render.h"

#include <math.h>
#include <string.h>
#include <wchar.h>

#include <new>

#include "include/prefs.h"
#include "model/project.h"
#include "model/video_ctx.h"
#include "nkprintf.h"
#include "render/print_tape.h"
#include "render/render.h"
#include "render/render_job.h"
#include "render/render_request.h"
#include "resources/render_res.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"
#include "video/video_engine.h"

namespace {

// What a prerender writes: the project's frames as they are, without sound.
const wchar_t kPrerenderExtension[] = L"avi";
const wchar_t kPrerenderTemplate[] = L"Project Video, Uncompressed, No Audio";
const wchar_t kPrerenderType[] = L"avi;Project Video, Uncompressed, No Audio";

#define NK_S_NOTHINGDONE ((NKRESULT)0x4E001)
#define NK_E_NOFREENAME  ((NKRESULT)0x8004E002)

int64_t FrameTime(int64_t frame, double fps)
{
    return static_cast<int64_t>(floor(static_cast<double>(frame) / fps * 1e7 + 0.5));
}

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
        wcsncpy(out, rest ? rest + 11 : format, capacity - 1);
        out[capacity - 1] = 0;
        return;
    }
    NkPrintFN(out, capacity, format);
}

} // namespace

NKRESULT DeviceRender_ScanSections(std::vector<tPRERENDERSECTION>* sections, tPROJECT* project, int32_t index,
                                   int64_t start, int64_t length, int (*progress)(void*, int64_t, int64_t), void* data)
{
    if (!sections || !project)
        return NK_E_POINTER;
    sections->clear();
    const double fps = VideoCtx_GetFrameRate(project, index);
    if (!(fps > 0))
        return NK_E_UNEXPECTED;
    const int64_t first = TimeFrame(start, fps), end = TimeFrame(start + length, fps);
    int64_t run = -1;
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
            if (needs == 1 && run < 0)
                run = n;
            else if (needs != 1 && run >= 0)
                close(n);
            if (progress) {
                const int answer = progress(data, n - first + 1, end - first);
                if (answer) {
                    sections->clear();
                    return answer;
                }
            }
        }
        if (run >= 0)
            close(end);
    } catch (const std::bad_alloc&) {
        sections->clear();
        return NK_E_OUTOFMEMORY;
    }
    return NK_S_OK;
}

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
            out.push_back({FrameTime(a, fps), FrameTime(a + frames, fps) - FrameTime(a, fps)});
        }
        if (rest >= 10) {
            const int64_t a = first + full * piece;
            out.push_back({FrameTime(a, fps), FrameTime(a + rest, fps) - FrameTime(a, fps)});
        }
    }
    sections->swap(out);
}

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
    const wchar_t* folder = Project_GetPrerenderFolder(project);
    if (!folder || !*folder)
        folder = g_Prefs.prerenderFolder;
    wchar_t temp[MAX_PATH];
    if (!folder || !*folder) {
        GetTempPathW(MAX_PATH, temp);
        folder = temp;
    }
    CreateDirectoryW(folder, nullptr);
    wchar_t base[128];
    PrerenderBase(base, 128);
    int32_t counter = 0;
    for (const tPRERENDERSECTION& s : sections) {
        wchar_t path[MAX_PATH];
        NKRESULT hr = Render_MakeNumberedTempName(path, folder, base, kPrerenderExtension, &counter);
        if (NK_SUCCEEDED(hr))
            hr = Render_QueuePrerender(path, typeText, s.start, s.length);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

NKRESULT DeviceRender_Start(tPROJECT* project, int mode)
{
    if (!project)
        return NK_E_POINTER;
    if (mode != 1)
        return PrintToTape_Start(project);
    Transport_StopAllEntry(0, 0);
    if (Project_CountTracksOfType(project, TRACKTYPE_VIDEO) == 0)
        return NK_S_NOTHINGDONE;
    // The range: the loop region, else the whole project, at the frame size and rate the files
    // are rendered with.
    tRENDERREQUEST request;
    memset(&request, 0, sizeof(request));
    wchar_t probe[MAX_PATH] = L"prerender.avi";
    NKRESULT hr = RenderRequest_BuildForTemplate(&request, project, probe, kPrerenderExtension, kPrerenderTemplate, 0, 0);
    if (NK_FAILED(hr))
        return hr;
    request.bRange = 1;
    request.tLength = 0;
    RenderRequest_ResolveRange(project, &request);
    std::vector<tPRERENDERSECTION> sections;
    if (request.tLength > 0) {
        RenderVideoCtx_Apply(project, &request);
        hr = DeviceRender_ScanSections(&sections, project, 0, request.tStart, request.tLength, nullptr, nullptr);
        if (NK_SUCCEEDED(hr))
            DeviceRender_SplitSections(&sections, VideoCtx_GetFrameRate(project, 0), g_Prefs.maxPrerenderRunFrames);
        RenderVideoCtx_Restore(project, &request);
    }
    RenderRequest_Free(&request);
    if (NK_FAILED(hr))
        return hr;
    // Every frame shows from its source already: nothing to prerender.
    if (sections.empty())
        return NK_S_NOTHINGDONE;
    return DeviceRender_QueueSectionRenders(project, kPrerenderType, sections);
}
