// Planning a render: what the project offers, the request built from a target or from a named
// type and template, its range aligned to whole frames or samples, and its output files with their
// stream sources.
#include "render/render_request.h"
#include "render/render_options.h"

#include <math.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <new>
#include <vector>

#include "include/prefs.h"
#include "framework/range_metadata.h"
#include "include/track.h"
#include "media/media.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/markers.h"
#include "model/project.h"
#include "model/strip_data.h"
#include "model/project_lock.h"
#include "model/video_ctx.h"
#include "nkengine.h"
#include "project.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"

namespace {

// Halves round up, also below zero: 2.5 gives 3 and -2.5 gives -2. A plain cast would cut toward
// zero instead.
int64_t RoundTo(double v)
{
    return static_cast<int64_t>(floor(v + 0.5));
}


// A track counts only when it carries none of the skipFlags bits. A null project, a missing track
// list and null entries all mean no track.
bool HasTrack(tPROJECT* p, int32_t type, uint32_t skipFlags)
{
    for (int32_t i = 0; p && p->pTracks && i < p->pTracks->nCount; ++i) {
        const tTRACK* t = static_cast<tTRACK**>(p->pTracks->pItems)[i];
        if (t && t->nType == type && !(t->dwFlags & skipFlags))
            return true;
    }
    return false;
}

// The folder keeps its trailing separator and the extension its dot, so the three pieces joined
// give the path again. "C:\out\mix.final.wav" splits into "C:\out\", "mix.final" and ".wav".
// szPath must be terminated; the pieces then fit, as all four buffers hold MAX_PATH characters.
void SplitPath(tRENDERREQUEST* r)
{
    const wchar_t* path = r->szPath;
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/' || *p == L':')
            name = p + 1;
    const size_t folder = static_cast<size_t>(name - path);
    wcsncpy(r->szFolder, path, folder);
    r->szFolder[folder] = 0;
    // Searched from the name on, so a dot in a folder name is not taken for the start of an
    // extension.
    const wchar_t* dot = wcsrchr(name, L'.');
    const size_t base = dot ? static_cast<size_t>(dot - name) : wcslen(name);
    wcsncpy(r->szBase, name, base);
    r->szBase[base] = 0;
    wcscpy(r->szExtension, dot ? dot : L"");
}

} // namespace

// The end of the project's last event (what the tracks' segment lists reach), or its length.
int64_t Render_GetProjectEnd(tPROJECT* p)
{
    int64_t end = 0;
    // Held until return, so the walk over the tracks and the length come from under one lock. The
    // project must not be null here.
    CProjectLock lock(p, 0);
    for (int32_t i = 0; p->pTracks && i < p->pTracks->nCount; ++i) {
        const tTRACK* t = static_cast<tTRACK**>(p->pTracks->pItems)[i];
        if (t && t->nEnd > end)
            end = t->nEnd;
    }
    const int64_t length = Project_GetLength(p);
    return length > end ? length : end;
}

// QueryInterface adds the reference, so each caller that gets a non-null result must release it.
INkFileIORender* Render_GetTypes()
{
    INkFileIOManager* manager = Media_GetFileIOManager();
    INkFileIORender* types = nullptr;
    if (manager)
        manager->QueryInterface(IID_INkFileIORender, reinterpret_cast<void**>(&types));
    return types;
}

namespace {

// The handle of the last listing thread, null when there is none. It stays open after the thread
// ends, until the next request or Render_EndPreparing closes it.
HANDLE s_Preparing;

// What the thread is handed: a counted reference and its own copy of the path, so the caller's
// string may go away at once. The thread deletes it.
struct tPREPARE {
    INkFileIORender* types;
    wchar_t path[MAX_PATH];
};

DWORD WINAPI PrepareTypeMain(void* context)
{
    tPREPARE* p = static_cast<tPREPARE*>(context);
    INkWriteFileClass* c = nullptr;
    int32_t type = -1, count = 0;
    // A path without an extension, or with one no type knows, lists nothing. The clean-up below
    // runs in either case.
    if (const wchar_t* dot = wcsrchr(p->path, L'.'); dot && SUCCEEDED(p->types->FindClassByText(dot, &c)) && c) {
        c->GetTypeIndex(&type);
        c->Release();
        // The count is the first look, which lists the type's templates.
        p->types->GetTemplateCount(type, &count);
    }
    p->types->Release();
    delete p;
    return 0;
}

} // namespace

void Render_PrepareTypeOf(const wchar_t* path)
{
    // A path of MAX_PATH characters or more would not fit the copy in tPREPARE with its
    // terminator.
    if (!path || !*path || wcslen(path) >= MAX_PATH)
        return;
    // One at a time: a thread still listing is left to finish.
    if (s_Preparing && WaitForSingleObject(s_Preparing, 0) != WAIT_OBJECT_0)
        return;
    // The thread is known to have ended by now, so this does not block; it closes the old handle
    // and leaves s_Preparing null, which the failure test below relies on.
    Render_EndPreparing();
    // The manager is taken here: the thread touches no shared record but the manager's own.
    INkFileIORender* types = Render_GetTypes();
    if (!types)
        return;
    tPREPARE* p = new (std::nothrow) tPREPARE{types, {}};
    if (p) {
        wcscpy(p->path, path);
        // Once the thread has started, the context and the manager reference in it belong to the
        // thread and must not be touched here.
        s_Preparing = CreateThread(nullptr, 64 * 1024, PrepareTypeMain, p, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    }
    // Covers a failed allocation as well as a failed thread start. Nobody took over the reference
    // then, so it is released here; deleting a null p does nothing.
    if (!s_Preparing) {
        types->Release();
        delete p;
    }
}

// Waits without a time limit, so it can block as long as the listing takes. Without a thread it
// returns at once, and a second call does nothing.
void Render_EndPreparing()
{
    if (!s_Preparing)
        return;
    WaitForSingleObject(s_Preparing, INFINITE);
    CloseHandle(s_Preparing);
    s_Preparing = nullptr;
}

// ---- the target ----

NKRESULT RenderTarget_InitAudio(tPROJECT* project, tRENDERTARGET* t)
{
    t->bMasterAudio = 1;
    // Audio tracks with the 0x20000 flag do not count as something to render.
    const bool offered = HasTrack(project, TRACKTYPE_AUDIO, 0x20000);
    if (offered)
        t->dwOffered |= RENDERKIND_AUDIO;
    // A reference into the target: what follows fills projectAudio in place. Zero settings in the
    // project fall back to 48000 Hz and 16 bits.
    WAVEFORMATEX& f = t->projectAudio;
    f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<WORD>(2 * t->bMasterAudio);
    f.nSamplesPerSec = project->audio.dwSampleRate ? project->audio.dwSampleRate : 48000;
    f.wBitsPerSample = static_cast<WORD>(project->audio.dwBitsPerSample ? project->audio.dwBitsPerSample : 16);
    // The derived fields must follow channels, bits and rate. 16 bits in stereo at 48000 Hz give a
    // block of 4 bytes and 192000 bytes a second; the six-channel form below gives 12 and 576000.
    f.nBlockAlign = static_cast<WORD>(f.wBitsPerSample / 8 * f.nChannels);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    t->nMixerType = project->audio.nMasterMode == 2 ? 2 : 1;
    // Copied before the six channels are set, so projectAudio stays stereo whatever the master is.
    t->renderAudio = f;
    // A 5.1 master renders its six channels.
    if (t->nMixerType == 2) {
        t->renderAudio.nChannels = 6;
        t->renderAudio.nBlockAlign = static_cast<WORD>(f.wBitsPerSample / 8 * 6);
        t->renderAudio.nAvgBytesPerSec = t->renderAudio.nBlockAlign * f.nSamplesPerSec;
    }
    // The formats are filled in either case. NK_S_NOTHINGTORENDER is a success code, so NK_FAILED
    // does not catch it.
    return offered ? NK_S_OK : NK_S_NOTHINGTORENDER;
}

// Fills the frame and timing first and looks for tracks last, so the formats hold even when there
// is nothing to show. Without a video context they are 640 x 480 at 25 frames a second.
NKRESULT RenderTarget_InitVideo(tPROJECT* project, tRENDERTARGET* t, int noVideoScan)
{
    t->nVideoOutputs = 0;
    int32_t pixelType = NKPIXEL_BGRX32;
    SIZE size = {640, 480};
    tVIDEOFORMATDESC timing;
    VideoFormatDesc_Init(&timing, 25.0, 0, 1.0);
    if (Project_GetVideoCtxCount(project, 0) > 0) {
        VideoCtx_GetFormat(project, 0, &pixelType, &timing, &size);
        if (size.cx <= 0 || size.cy <= 0)
            size = {640, 480};
    }
    // The bitmap is BGRX32 whatever pixel type the context reported; only the size is taken from
    // it.
    NkVideo_InitBitmapInfo(reinterpret_cast<BITMAPINFO*>(&t->renderBitmap), NKPIXEL_BGRX32, size.cx, size.cy,
                           nullptr, 0, 0);
    t->projectBitmap = t->renderBitmap;
    t->videoFormat = timing;
    // Without the scan the target offers no video and has no video outputs, yet the result is
    // NK_S_OK. RenderTarget_InitFromProject then does not report an empty project.
    if (noVideoScan)
        return NK_S_OK;
    if (!HasTrack(project, TRACKTYPE_VIDEO, 0x2))
        return NK_S_NOTHINGTORENDER;
    t->dwOffered |= RENDERKIND_VIDEO;
    t->nVideoOutputs = 1;
    return NK_S_OK;
}

NKRESULT RenderTarget_InitFromProject(tPROJECT* project, tRENDERTARGET* t, int noVideoScan)
{
    if (!project || !t)
        return NK_E_POINTER;
    // Assigned before the two calls below, since each of them adds its own kind with an OR.
    // Assigning later would wipe them.
    t->dwOffered = RENDERKIND_PROJECT | RENDERKIND_EDL;
    t->bMarkers = 1;
    t->pProject = project;
    const NKRESULT audio = RenderTarget_InitAudio(project, t);
    t->bLoopRegion = 0;
    t->bCopyAndTrim = 0;
    t->bEdl = 0;
    const NKRESULT video = RenderTarget_InitVideo(project, t, noVideoScan);
    if (NK_FAILED(video))
        return video;
    // One kind is enough to go on; only when both find no track is there nothing to render.
    if (audio == NK_S_NOTHINGTORENDER && video == NK_S_NOTHINGTORENDER)
        return NK_S_NOTHINGTORENDER;
    return NK_S_OK;
}

// Releases the class reference only; the target itself belongs to the caller.
void RenderTarget_Free(tRENDERTARGET* t)
{
    if (t)
        SafeRelease(t->pClass);
}

NKRESULT RenderTarget_SetTypeFormats(const tRENDERTARGET* t, int32_t type)
{
    INkFileIORender* types = Render_GetTypes();
    if (!types)
        return NK_E_NOTINSTALLED;
    // The type gets a 64-byte copy of the timing, not a pointer into the const target.
    uint8_t timing[64];
    memcpy(timing, &t->videoFormat, 64);
    const HRESULT hr = types->SetProjectFormats(type, &t->renderAudio, &t->renderBitmap.bmiHeader, timing,
                                                t->nVideoOutputs);
    types->Release();
    return hr;
}

// ---- the request ----

void RenderRequest_SetPath(tRENDERREQUEST* request, const wchar_t* path)
{
    if (!request || !path)
        return;
    // An overlong path is cut to MAX_PATH - 1 characters. wcsncpy writes no terminator when the
    // source fills the count, hence the next line.
    wcsncpy(request->szPath, path, MAX_PATH - 1);
    request->szPath[MAX_PATH - 1] = 0;
    SplitPath(request);
}

// Expects a zeroed request: outputs are appended to whatever pOutputs holds, and the audio or
// video fields stay as they were when the template lacks that part. After a failure the request
// may already own the class and some outputs, so RenderRequest_Free is still due.
NKRESULT RenderRequest_FromTarget(tRENDERTARGET* t, tRENDERREQUEST* r)
{
    if (!t || !r)
        return NK_E_POINTER;
    wcsncpy(r->szPath, t->szPath, MAX_PATH - 1);
    r->szPath[MAX_PATH - 1] = 0;
    SplitPath(r);
    // The reference moves rather than being added. Clearing the target's pointer keeps
    // RenderTarget_Free from releasing it a second time.
    r->pClass = t->pClass;
    t->pClass = nullptr;
    r->nOutputs = 0;
    r->nMasterMode = t->nMixerType;
    r->dwStreams = t->dwChosen;
    if (!r->pClass)
        return NK_E_NOTINSTALLED;
    tNKTEMPLATERECORD* rec = nullptr;
    HRESULT hr = r->pClass->GetTemplateRecord(&rec);
    if (SUCCEEDED(hr) && rec) {
        if (rec->pVideo && rec->pVideo->nStreams) {
            const tNKVIDEOTEMPLATE* v = rec->pVideo;
            // The second header counts only when both its sides are non-zero, else the first is
            // used. A negative height, which marks a top-down bitmap, is made positive below.
            const BITMAPINFOHEADER& h = v->header[1].biWidth && v->header[1].biHeight ? v->header[1] : v->header[0];
            NkVideo_InitBitmapInfo(reinterpret_cast<BITMAPINFO*>(&r->videoBitmap), NKPIXEL_BGRX32, h.biWidth,
                                   h.biHeight < 0 ? -h.biHeight : h.biHeight, nullptr, 0, 0);
            r->nVideoStreams = v->nStreams;
            tVIDEOFORMATDESC own, other;
            memcpy(&own, v->format[0], 64);
            memcpy(&other, v->format[1], 64);
            // format[0] is taken whole or not at all. If its rate or pixel aspect is not positive,
            // format[1] is used, its gaps filled from the target and then with 25 and 1.0.
            if (own.dFrameRate > 0 && own.dPixelAspect > 0) {
                r->videoFormat = own;
            } else {
                r->videoFormat = other;
                // Written as a negated comparison so that a NaN also takes the fallback.
                if (!(r->videoFormat.dFrameRate > 0))
                    r->videoFormat.dFrameRate = t->videoFormat.dFrameRate > 0 ? t->videoFormat.dFrameRate : 25.0;
                if (!(r->videoFormat.dPixelAspect > 0))
                    r->videoFormat.dPixelAspect = t->videoFormat.dPixelAspect > 0 ? t->videoFormat.dPixelAspect : 1.0;
            }
            r->nOutputs = 1;
        }
        if (rec->pAudio) {
            memset(&r->audioFormat, 0, sizeof(r->audioFormat));
            r->audioFormat.Format = rec->pAudio->format;
            // Only the plain WAVEFORMATEX part was copied, so no extra bytes may be announced.
            r->audioFormat.Format.cbSize = 0;
            memcpy(r->audioSettings, rec->pAudio->settings, 32);
            const bool mono = r->audioFormat.Format.nChannels == 1;
            // The master plus every bus. With two buses that is 3 strips, so a split makes 3
            // stereo files or 6 mono ones.
            const int32_t strips = 1 + (t->pProject ? BusModel_GetBusCount(t->pProject) : 0);
            r->nSplitCount = rec->pAudio->nSplitCount;
            r->nStrips = strips;
            if (r->nSplitCount > 1)
                r->nOutputs += mono ? 2 * strips : strips;
            else if (r->nOutputs == 0)
                r->nOutputs = mono && r->nMasterMode == 2 ? 6 : 1;
            // A video file takes the audio of its one file.
            if (r->nSplitCount > 1 && rec->pVideo && rec->pVideo->nStreams)
                r->nOutputs -= 1;
        }
    }
    // Everything needed from the record has been copied by now; rec must not be read after this.
    r->pClass->FreeTemplateRecord(rec);
    if (FAILED(hr))
        return static_cast<NKRESULT>(hr);
    r->bRange = t->bLoopRegion;
    r->bStretch = t->bStretch;
    r->bMarkers = t->bMarkers;
    const WORD ch = r->audioFormat.Format.nChannels;
    // The same outputs are told apart again here: one per strip, six mono files of a 5.1 master,
    // or a single file. The six-file case needs a template without split and without video.
    const bool split = r->nSplitCount > 1 && r->nOutputs > 1;
    const bool sixMono = !split && ch == 1 && r->nMasterMode == 2 && r->nOutputs == 6;
    for (int32_t i = 0; i < r->nOutputs; ++i) {
        tRENDEROUTPUT* o = static_cast<tRENDEROUTPUT*>(calloc(1, sizeof(tRENDEROUTPUT)));
        // The outputs made so far are already linked to the request, so RenderRequest_Free reaches
        // them.
        if (!o)
            return NK_E_OUTOFMEMORY;
        o->nIndex = i;
        // Defaults for the mix of all strips; RenderRequest_Finalize narrows them for split
        // outputs.
        o->dwStripMask = 0xFFFFFFFFu;
        o->nStrip = -1;
        if (sixMono)
            o->dwChannelMask = 1u << i;
        else if (split && ch == 1)
            o->dwChannelMask = (i & 1) ? 2 : 1;  // each strip's left, then its right
        else if (split)
            o->dwChannelMask = ch > 2 ? 0x100000 : 3;
        else
            o->dwChannelMask = ch > 2 ? 0x100000 : ch == 1 ? (r->nMasterMode == 2 ? 0x800000 : 0x200000) : 3;
        // Appended at the tail, so the list runs in nIndex order.
        tRENDEROUTPUT** tail = &r->pOutputs;
        while (*tail)
            tail = &(*tail)->pNext;
        *tail = o;
    }
    return NK_S_OK;
}

// The steps depend on each other: the target is filled, its formats go to the type, a template is
// selected on that type, and the request is read from the class. The caller frees the request
// after any result, since even a failure or NK_S_NOTHINGTORENDER can leave the class and outputs
// in it.
NKRESULT RenderRequest_BuildForTemplate(tRENDERREQUEST* r, tPROJECT* project, const wchar_t* path,
                                        const wchar_t* typeText, const wchar_t* templateName, int64_t start,
                                        int64_t length)
{
    if (!r || !project || !path || !*path)
        return NK_E_INVALIDARG;
    tRENDERTARGET t = {};
    wcsncpy(t.szPath, path, MAX_PATH - 1);
    NKRESULT hr = RenderTarget_InitFromProject(project, &t, 0);
    // Tested by name because NK_S_NOTHINGTORENDER would pass as a success.
    if (hr == NK_S_NOTHINGTORENDER || NK_FAILED(hr))
        return hr;
    INkFileIORender* types = Render_GetTypes();
    if (!types)
        return NK_E_NOTINSTALLED;
    // Without a type text the path's extension names the type.
    const wchar_t* text = typeText && *typeText ? typeText : wcsrchr(path, L'.');
    INkWriteFileClass* c = nullptr;
    hr = text ? static_cast<NKRESULT>(types->FindClassByText(text, &c)) : NK_E_NOTINSTALLED;
    int32_t type = -1;
    if (NK_SUCCEEDED(hr)) {
        c->GetTypeIndex(&type);
        hr = RenderTarget_SetTypeFormats(&t, type);
    }
    if (NK_SUCCEEDED(hr)) {
        int32_t index = 0;
        if (templateName && *templateName) {
            // A name that no template has.
            if (types->FindTemplate(type, templateName, &index) != S_OK)
                hr = NK_E_FAIL;
        } else {
            // The template Render As would start this type with: the one last chosen there for it,
            // else the default pick among those the project can use.
            const wchar_t* preferred = g_Prefs.renderTypeIndex == type ? g_Prefs.renderTemplate : nullptr;
            index = Template_ChooseOffered(types, type, &t, c, preferred);
            // With no template offered the first one is tried, and SelectTemplate's result
            // decides.
            if (index < 0)
                index = 0;
        }
        if (NK_SUCCEEDED(hr))
            hr = types->SelectTemplate(type, index);
    }
    types->Release();
    if (NK_FAILED(hr)) {
        // The class has not been handed to the target yet, so this function still owns the
        // reference.
        if (c)
            c->Release();
        return hr;
    }
    uint32_t flags = 0;
    c->GetStreamFlags(&flags);
    // From here the reference belongs to the target, and RenderRequest_FromTarget passes it on to
    // the request.
    t.pClass = c;
    t.dwChosen = flags;
    hr = RenderRequest_FromTarget(&t, r);
    RenderTarget_Free(&t);
    if (NK_FAILED(hr))
        return hr;
    // Only what the project has and the template writes.
    r->dwStreams = 0;
    if ((flags & RENDERKIND_AUDIO) && r->audioFormat.Format.nChannels)
        r->dwStreams |= RENDERKIND_AUDIO;
    if ((flags & RENDERKIND_VIDEO) && r->nVideoStreams && (t.dwOffered & RENDERKIND_VIDEO))
        r->dwStreams |= RENDERKIND_VIDEO;
    if (!r->dwStreams)
        return NK_S_NOTHINGTORENDER;
    // A length of 0 means up to the project's end: a start of 50,000,000 (5 s) in a 30 s project
    // gives a length of 25 s. bRangeSet stays untouched, so RenderRequest_ResolveRange still
    // aligns this range.
    if (start > 0 || length > 0) {
        r->bRange = 1;
        r->tStart = start > 0 ? start : 0;
        r->tLength = length > 0 ? length : Render_GetProjectEnd(project) - r->tStart;
        r->tEnd = r->tStart + r->tLength;
    }
    r->bMarkers = 1;
    return NK_S_OK;
}

// Does not unlink the output: take it out of the list and read pNext before calling this.
void RenderOutput_Free(tRENDEROUTPUT* o)
{
    if (!o)
        return;
    SafeRelease(o->pAudio);
    SafeRelease(o->pVideo);
    SafeRelease(o->pMetadata);
    free(o);
}

// Each output is unlinked before it is freed, which leaves pOutputs null at the end. The request
// structure itself stays with the caller.
void RenderRequest_Free(tRENDERREQUEST* r)
{
    if (!r)
        return;
    SafeRelease(r->pClass);
    while (tRENDEROUTPUT* o = r->pOutputs) {
        r->pOutputs = o->pNext;
        RenderOutput_Free(o);
    }
}

// Video decides when the request writes it, so the range covers whole frames; otherwise whole
// samples count. At 25 frames a second, a start of 1 s and a length of 0.5 s become frames 25 to
// 38: tStart 10,000,000, tEnd 15,200,000, tLength 5,200,000.
void RenderRequest_AlignRange(tRENDERREQUEST* r)
{
    const double s = r->audioFormat.Format.nSamplesPerSec;
    if ((r->dwStreams & RENDERKIND_VIDEO) && r->nVideoStreams && r->videoFormat.dFrameRate > 0) {
        const double rate = r->videoFormat.dFrameRate;
        // Rounds down, so the frame the start falls in is included. The small addend keeps a start
        // right on a frame from slipping to the one before through floating-point error.
        const int64_t first = static_cast<int64_t>(r->tStart * 1e-7 * rate + 0.00001);
        // The frame after the last one. Taking one unit off the end keeps an end right on a frame
        // boundary from adding another frame.
        int64_t last = static_cast<int64_t>(ceil((r->tStart + r->tLength - 1) * 1e-7 * rate));
        if (last <= first)
            last = first + 1;
        r->tStart = RoundTo(first / rate * 1e7);
        r->tEnd = RoundTo(last / rate * 1e7);
        // Rounded from the frame count by itself, so it can differ by one unit from tEnd - tStart.
        r->tLength = RoundTo((last - first) / rate * 1e7);
    } else if (s > 0) {
        // Whole samples counted in integers: 0.9 s at 48 kHz is 43,200 samples, not 43,199.
        const int64_t rate = static_cast<int64_t>(s);
        // Whole seconds and the rest are multiplied separately, which keeps the products small.
        // 25,000,000 at 48 kHz is 2 * 48000 + 24000 = 120,000 samples.
        const int64_t a = (r->tStart + r->tLength) / 10000000 * rate + (r->tStart + r->tLength) % 10000000 * rate / 10000000;
        const int64_t b = r->tStart / 10000000 * rate + r->tStart % 10000000 * rate / 10000000;
        int64_t n = a - b;
        // Even an empty range renders one sample.
        if (n <= 1)
            n = 1;
        r->tLength = RoundTo(n / s * 1e7);
        r->tStart = RoundTo(b / s * 1e7);
        r->tEnd = r->tStart + r->tLength;
    } else {
        r->tStart = r->tEnd = 0;
    }
    // Taken from the aligned length, so the audio matches the video frames: 13 frames at 25 a
    // second are 0.52 s, or 24,960 samples at 48 kHz. Without an audio format this is 0.
    r->nSamples = RoundTo(r->tLength * 1e-7 * s);
}

// Picks the first that applies: a range already set, one given by the caller, the loop region, the
// whole project. Alignment is done for all of them.
NKRESULT RenderRequest_ResolveRange(tPROJECT* project, tRENDERREQUEST* r)
{
    if (!project || !r)
        return NK_E_POINTER;
    if (!r->bRangeSet) {
        const tTRACKVIEW* view = g_MainTrackView;
        if (r->bRange && r->tLength > 0) {
            // A range given by the caller.
        } else if (r->bRange && view && view->loopLength != 0) {
            // A negative loop length means the region reaches back from loopStart: start 50 with
            // length -20 becomes start 30 with length 20.
            r->tStart = view->loopLength > 0 ? view->loopStart : view->loopStart + view->loopLength;
            r->tLength = view->loopLength > 0 ? view->loopLength : -view->loopLength;
        } else {
            r->tStart = 0;
            r->tLength = Render_GetProjectEnd(project);
        }
        if (r->tStart < 0)
            r->tStart = 0;
        r->tEnd = r->tStart + r->tLength;
        // A later call then keeps this range, even if the user moves the loop region meanwhile.
        r->bRangeSet = 1;
    }
    RenderRequest_AlignRange(r);
    return NK_S_OK;
}

void RenderVideoCtx_Apply(tPROJECT* project, tRENDERREQUEST* r)
{
    // A second call before the restore would overwrite the saved settings with the render's own.
    if (r->bVideoApplied || Project_GetVideoCtxCount(project, 0) <= 0)
        return;
    r->dSavedRate = VideoCtx_GetFormat(project, 0, &r->nSavedPixelType, &r->savedTiming, &r->savedSize);
    const BITMAPINFOHEADER& h = r->videoBitmap.bmiHeader;
    SIZE size = {h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight};
    tVIDEOFORMATDESC timing = r->videoFormat;
    if (r->bStretch && r->savedSize.cy > 0 && size.cy > 0 && timing.dPixelAspect > 0) {
        // The whole project frame fills the output frame: the pixel aspect takes up the difference.
        const double before = r->savedSize.cx * (r->savedTiming.dPixelAspect > 0 ? r->savedTiming.dPixelAspect : 1.0) /
                              r->savedSize.cy;
        // A 1920 x 1080 project with square pixels is 1.778 wide. For a 720 x 576 output with
        // pixel aspect 1.0667, after is 1.333, so the aspect becomes 1.0667 * 1.778 / 1.333 =
        // 1.422.
        const double after = size.cx * timing.dPixelAspect / size.cy;
        timing.dPixelAspect = timing.dPixelAspect * before / after;
    }
    if (NK_SUCCEEDED(VideoCtx_SetFormat(project, 0, NKPIXEL_BGRX32, &timing, &size, timing.dFrameRate)))
        r->bVideoApplied = 1;
    // The template's render options say the rendering quality.
    tRENDEROPTIONS options = {};
    // The quality is touched only once the format is applied, because RenderVideoCtx_Restore
    // returns early otherwise and would leave it changed.
    if (r->bVideoApplied && r->pClass && NK_SUCCEEDED(RenderOptions_LoadForTemplate(r->pClass, nullptr, &options)) &&
        options.nQuality >= 1 && options.nQuality <= 4) {
        const int32_t before = VideoCtx_GetQuality(project, 0, 1);
        // Remembered only when it was really changed; 0 tells the restore to leave the quality
        // alone.
        if (before != options.nQuality && NK_SUCCEEDED(VideoCtx_SetQuality(project, 0, options.nQuality, 1)))
            r->nSavedQuality = before;
    }
}

void RenderVideoCtx_Restore(tPROJECT* project, tRENDERREQUEST* r)
{
    if (!r->bVideoApplied)
        return;
    VideoCtx_SetFormat(project, 0, r->nSavedPixelType, &r->savedTiming, &r->savedSize, r->dSavedRate);
    if (r->nSavedQuality > 0)
        (void)VideoCtx_SetQuality(project, 0, r->nSavedQuality, 1);
    r->nSavedQuality = 0;
    // Cleared so that a second restore does nothing and a later render can apply again.
    r->bVideoApplied = 0;
}

// Call it after RenderRequest_ResolveRange, since sample count, sources and metadata use the
// range. It leaves the video context set for the render, also on failure, so
// RenderVideoCtx_Restore must follow.
NKRESULT RenderRequest_Finalize(tRENDERREQUEST* r, tPROJECT* project)
{
    if (!r || !project)
        return NK_E_POINTER;
    r->nSamples = RoundTo(r->tLength * 1e-7 * r->audioFormat.Format.nSamplesPerSec);
    if ((r->dwStreams & RENDERKIND_VIDEO) && r->nVideoStreams)
        RenderVideoCtx_Apply(project, r);
    const bool mono = r->audioFormat.Format.nChannels == 1;
    const int32_t strips = r->nStrips > 0 ? r->nStrips : 1;
    // With several outputs in one render each strip is rendered once, whatever files take it.
    CRenderMix* mixes[1 + 26] = {};
    const int32_t mixCount = static_cast<int32_t>(sizeof(mixes) / sizeof(mixes[0]));
    NKRESULT result = NK_S_OK;
    for (tRENDEROUTPUT* o = r->pOutputs; o && NK_SUCCEEDED(result); o = o->pNext) {
        wcscpy(o->szPath, r->szPath);
        // The output's strip: one per strip, two per strip for mono, else the master.
        int32_t strip = 0;
        // nOutputs must still be the planned number here. With 3 strips, 3 outputs map one to one,
        // while of 6 mono outputs number 5 belongs to strip 2, its right channel.
        if (r->nOutputs == strips)
            strip = o->nIndex;
        else if (r->nOutputs > strips && mono)
            strip = o->nIndex / 2;
        const bool byStrip = r->nOutputs > 1 && r->nSplitCount > 1;
        wchar_t name[MAX_PATH] = L"";
        if (r->nOutputs > 1) {
            wchar_t suffix[MAX_PATH] = L"";
            if (r->nMasterMode == 2 && !byStrip) {
                static const wchar_t* const kSpeakers[6] = {L" Left", L" Right", L"Center", L"LFE", L"Left Surround",
                                                            L"Right Surround"};
                for (int32_t c = 0; c < 6; ++c)
                    if (o->dwChannelMask == (1u << c))
                        wcscpy(suffix, kSpeakers[c]);
            } else {
                // A split with a 5.1 master is named by strip too: its files would share one name.
                RenderStrip_GetName(project, strip, name, MAX_PATH);
                // A strip named "Drums" and channel mask 1 give "Drums Left", so the file becomes
                // "mix Drums Left.wav".
                _snwprintf(suffix, MAX_PATH, L"%s%s", name,
                           o->dwChannelMask == 1 ? L" Left" : o->dwChannelMask == 2 ? L" Right" : L"");
                suffix[MAX_PATH - 1] = 0;
            }
            _snwprintf(o->szPath, MAX_PATH, L"%s%s %s%s", r->szFolder, r->szBase, suffix, r->szExtension);
            o->szPath[MAX_PATH - 1] = 0;
        }
        o->audioFormat = r->audioFormat;
        if (r->dwStreams & RENDERKIND_AUDIO) {
            if (byStrip) {
                o->nStrip = strip;
                o->dwStripMask = 1u << strip;
                // Only marked here; the output is removed after the loop, as the strip numbers
                // above depend on nOutputs.
                o->bSkip = !RenderStrip_IsActive(project, strip);
            } else {
                RenderStrip_GetName(project, 0, name, MAX_PATH);
            }
            if (!o->bSkip) {
                // Slot 0 is the mix of all strips, slot 1 the master, slot k + 1 bus k. An output
                // past the last slot gets a mix of its own, which is released right after its
                // source is made.
                CRenderMix** shared = o->nStrip + 1 < mixCount ? &mixes[o->nStrip + 1] : nullptr;
                CRenderMix* own = nullptr;
                result = RenderAudioSource_Create(project, r, o, shared ? shared : &own, &o->pAudio);
                RenderMix_Release(own);
            }
            _snwprintf(o->szAudioText, 64, L"Audio Stream:%s", name);
            o->szAudioText[63] = 0;
        }
        if (NK_FAILED(result))
            break;
        // Only the first output carries the picture. In a split it is the master's, which always
        // counts as active, so it is not dropped below.
        if ((r->dwStreams & RENDERKIND_VIDEO) && r->nVideoStreams && o->nIndex == 0) {
            result = RenderVideoSource_Create(project, r, &o->pVideo);
            wcscpy(o->szVideoText, L"Video Stream:1");
        }
        if (NK_SUCCEEDED(result))
            result = RenderOutput_AddMetadata(project, r, o);
    }
    // Gives up this function's references, on failure too; unused slots are null.
    for (CRenderMix* m : mixes)
        RenderMix_Release(m);
    if (NK_FAILED(result))
        return result;
    // Outputs whose strip is inactive are dropped.
    for (tRENDEROUTPUT** link = &r->pOutputs; *link;) {
        // Walking the links rather than the outputs lets the first one be removed like any other.
        // The remaining outputs keep their nIndex, so the numbers may have gaps.
        if ((*link)->bSkip) {
            tRENDEROUTPUT* gone = *link;
            *link = gone->pNext;
            RenderOutput_Free(gone);
            --r->nOutputs;
        } else {
            link = &(*link)->pNext;
        }
    }
    return NK_S_OK;
}

// Looks one step back only: a bus fed by another bus counts as active whether or not that other
// bus gets any signal.
bool RenderStrip_IsActive(tPROJECT* p, int32_t strip)
{
    if (strip <= 0)
        return true;
    if (!p || strip > BusModel_GetBusCount(p))
        return false;
    tMIXERSTRIP* s = BusModel_GetBusStrip(p, strip - 1);
    if (s && s->pEngine && s->pEngine->IsMuted() == S_OK)
        return false;
    CProjectLock lock(p, 0);
    for (int32_t i = 0; p->pTracks && i < p->pTracks->nCount; ++i) {
        const tTRACK* t = static_cast<tTRACK**>(p->pTracks->pItems)[i];
        if (!t || t->nType != TRACKTYPE_AUDIO)
            continue;
        const tAUDIOTRACKBLOCK& a = t->block.audio;
        // A send that is on but at no level (every send of a new track) feeds nothing.
        const tTRACKSEND* send = strip <= TRACK_BUS_SENDS ? &a.aBusSends[strip - 1] : nullptr;
        // The track's main output or a live send is enough. Strips above TRACK_BUS_SENDS have no
        // send, so only the output counts for them.
        if (a.nOutputBus == strip || (send && (send->dwState & 1) && send->fLevel > 0.0f))
            return true;
    }
    // Another bus or an assignable effect that feeds it.
    for (int32_t b = 0; b < BusModel_GetBusCount(p); ++b) {
        // A negative routing other than BUSROUTE_MASTER holds the target bus, counted from 1, once
        // the BUSROUTE_TOBUS bits are cleared. A bus routed to itself does not count.
        const int32_t routing = BusModel_GetBusOutput(p, b);
        if (b != strip - 1 && routing < 0 && routing != BUSROUTE_MASTER &&
            static_cast<int32_t>(static_cast<uint32_t>(routing) & ~BUSROUTE_TOBUS) == strip)
            return true;
    }
    for (int32_t f = 0; f < BusModel_GetFxCount(p); ++f) {
        const int32_t routing = BusModel_GetFxOutput(p, f);
        // Unlike a bus, an effect may also hold the bus number plainly, without the BUSROUTE_TOBUS
        // bits.
        const int32_t bus = routing < 0 ? static_cast<int32_t>(static_cast<uint32_t>(routing) & ~BUSROUTE_TOBUS) : routing;
        if (routing != BUSROUTE_MASTER && bus == strip)
            return true;
    }
    return false;
}

void RenderStrip_GetName(tPROJECT* p, int32_t strip, wchar_t* buffer, int32_t capacity)
{
    if (!buffer || capacity <= 0)
        return;
    buffer[0] = 0;
    tMIXERSTRIP* s = strip <= 0 ? BusModel_GetMasterStrip(p) : BusModel_GetBusStrip(p, strip - 1);
    if (s && s->pEngine && SUCCEEDED(s->pEngine->GetName(buffer, capacity)) && buffer[0])
        return;
    // Clears whatever a failed GetName may have left before the default name is asked for.
    buffer[0] = 0;
    BusModel_GetStripName(p, strip <= 0 ? STRIPKIND_MASTER : STRIPKIND_BUS, strip <= 0 ? 0 : strip, buffer, capacity);
}

NKRESULT RenderOutput_AddMetadata(tPROJECT* p, const tRENDERREQUEST* r, tRENDEROUTPUT* o)
{
    if (!p || !r || !o)
        return NK_E_POINTER;
    // Lets the function run again on the same output without leaking the earlier metadata.
    SafeRelease(o->pMetadata);
    CProjectLock lock(p, 0);
    // The markers only with the markers switch; regions, command and keyframe markers and the summary
    // always.
    CRangeMetadata* meta = nullptr;
    NKRESULT hr = CRangeMetadata_Create(r->bMarkers ? Project_GetMarkers(p) : nullptr, Project_GetRegions(p),
                                        Project_GetCommandMarkers(p), Project_GetKeyframeMarkers(p),
                                        Project_GetSummary(p), r->tStart, r->tLength, r->videoFormat.dFrameRate,
                                        &meta);
    if (NK_FAILED(hr))
        return hr;
    // The output takes over the new object's reference, which RenderOutput_Free releases. The cast
    // chooses which interface is stored as the IUnknown.
    o->pMetadata = static_cast<INkRangeMetadata*>(meta);
    return NK_S_OK;
}
