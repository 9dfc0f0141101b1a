/*
 * Copies a media's first audio stream into a Wave64 proxy file and switches the stream over to it.
 * A build request first looks for a file already made, beside the media or in the temporary
 * folder, and attaches it if its validation chunk still matches. Otherwise a background job writes
 * the samples in its first phase and attaches the file in its second; without a job queue both run
 * at once in the caller. The stream's flags carry the state between these steps and are changed
 * under the project's lock. A use of the media in the application pool keeps it alive until the
 * build ends.
 */
#include "media/audio_proxy.h"

#include <string.h>
#include <wchar.h>

#include <new>
#include <vector>

#include "include/jobs.h"
#include "include/media.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/project_media.h"
#include "model/track.h"
#include "nkerror.h"
#include "nkfileio.h"
#include "nkriff.h"
#include "resources/media_res.h"

namespace {

// {1d185a19-dd87-11d3-8102-00c04f60c0fa}
const GUID kValidationId = {0x1d185a19, 0xdd87, 0x11d3, {0x81, 0x02, 0x00, 0xc0, 0x4f, 0x60, 0xc0, 0xfa}};
// A file whose stored version differs fails validation, so raising this number has existing
// proxies built again.
const uint32_t kValidationVersion = 1;
const int32_t kReadFrames = 1 << 16;   // one read of the build
// The preference metric that holds "do not show the proxy message again".
const int32_t kProxyNoticeMetric = 3710;

// The queue hands back a tBGJOB pointer that JobRun casts to this type, so the file job has to
// stay the first member.
struct tPROXYJOB {
    tBGFILEJOB file;
    tPROJECT* project;
    tMEDIA* media;          // with one use of the application pool
    tMEDIASTREAM* stream;
    wchar_t proxy[MAX_PATH];
    // Made before the job is queued and written as the last step, so it describes the media file
    // as it was known when the build was asked for.
    uint8_t record[PROXY_VALIDATION_BYTES];
};

// Copied bytewise because the record is packed: the sample rate, for one, lies at offset 14, which
// is not a multiple of 4.
void Put16(uint8_t* p, uint16_t v)
{
    memcpy(p, &v, 2);
}
void Put32(uint8_t* p, uint32_t v)
{
    memcpy(p, &v, 4);
}

// Opens a file for reading without the system's error boxes.
HANDLE OpenForReading(const wchar_t* path)
{
    // The error mode belongs to the whole process, so the former one is put back right after the
    // call.
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    SetErrorMode(mode);
    return h;
}

// A zero code would convert to a success, so a failure that left no error code becomes NK_E_FAIL.
NKRESULT FromWin32(DWORD error)
{
    return error ? HRESULT_FROM_WIN32(error) : NK_E_FAIL;
}

// A cancel can arrive as a flag in the job itself or as the answer of the job service, which is
// optional. WriteProxy asks before each read.
bool Cancelled(const tPROXYJOB* job)
{
    const tMEDIASERVICES* sv = Media_GetServices();
    return (job->file.head.flags & JOBF_CANCEL) ||
           (sv->pfnIsJobCancelled && sv->pfnIsJobCancelled(&job->file.head));
}

// The stream's samples as 16-bit (or as they are read) PCM into a Wave64 file, then its
// validation chunk.
NKRESULT WriteProxy(tPROXYJOB* job)
{
    tMEDIASTREAM* s = job->stream;
    INkAudioStream* audio = s->audio.pInterface;
    if (!audio || !s->audio.pFormat)
        return NK_E_FAIL;
    // Only channels, rate and sample width are taken over; the rest is derived. Stereo, 16 bits at
    // 48000 gives a block of 2 x 16 / 8 = 4 bytes and 192000 bytes a second.
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = s->audio.pFormat->nChannels;
    f.nSamplesPerSec = s->audio.pFormat->nSamplesPerSec;
    f.wBitsPerSample = s->audio.pFormat->wBitsPerSample;
    f.nBlockAlign = static_cast<WORD>(f.nChannels * f.wBitsPerSample / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    // No channels or no sample width gives a block of 0 bytes, with which the buffer would be
    // empty and no read could be stored.
    if (!f.nBlockAlign)
        return NK_E_FORMATCONFLICT;
    HANDLE h = CreateFileW(job->proxy, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return FromWin32(GetLastError());
    int64_t riff = 0, data = 0;
    NKRESULT hr = riff64_WriteFileID(h, &NKRIFF64_ID_WAVE, &riff);
    if (NK_SUCCEEDED(hr))
        hr = riff64_WriteChunk(h, &NKRIFF64_ID_FMT, &f, sizeof(f));
    // The data chunk is opened before its length is known; its position is kept so that the size
    // can be filled in after the last write.
    if (NK_SUCCEEDED(hr))
        hr = riff64_PrepareChunk(h, &NKRIFF64_ID_DATA, &data);
    std::vector<uint8_t> buffer;
    // The allocation error is turned into a result here, so that no exception leaves the job and
    // the file is still closed below.
    try {
        buffer.resize(static_cast<size_t>(kReadFrames) * f.nBlockAlign);
    } catch (...) {
        hr = NK_E_OUTOFMEMORY;
    }
    // Every frame the reader has, also past the video's end where the stream is cut to it.
    int64_t frames = 0;
    if (FAILED(audio->GetSampleCount(&frames)) || frames < s->audio.nSampleCount)
        frames = s->audio.nSampleCount;
    const tMEDIASERVICES* sv = Media_GetServices();
    int lastPercent = -1;
    // With no frames the body is not entered, which also keeps the percentage from dividing by
    // zero; the file then gets an empty data chunk.
    for (int64_t first = 0; NK_SUCCEEDED(hr) && first < frames;) {
        if (Cancelled(job)) {
            hr = NK_E_CANCELLED;
            break;
        }
        // 100000 frames are read as 65536 and then 34464.
        const int32_t want = static_cast<int32_t>(frames - first < kReadFrames ? frames - first : kReadFrames);
        int32_t got = 0;
        hr = audio->ReadSamples(first, buffer.data(), want, &got);
        if (NK_FAILED(hr))
            break;
        // The reader may return a success other than zero; it is levelled here.
        hr = NK_S_OK;
        // A read of nothing would repeat the same position for ever, and a count above the request
        // would lie beyond the buffer.
        if (got <= 0 || got > want) {
            hr = NK_E_BADDATA;
            break;
        }
        DWORD written = 0;
        const DWORD bytes = static_cast<DWORD>(got) * f.nBlockAlign;
        if (!WriteFile(h, buffer.data(), bytes, &written, nullptr) || written != bytes) {
            hr = NK_E_WRITEFAILED;
            break;
        }
        // Advances by what was delivered, so a short read goes on from where it stopped.
        first += got;
        // The product is computed in 64 bits. After 65536 of 100000 frames this is 65; the service
        // is called only when the whole number changes.
        const int percent = static_cast<int>(100 * first / frames);
        if (percent != lastPercent && sv->pfnSetJobProgress) {
            sv->pfnSetJobProgress(&job->file.head, percent);
            lastPercent = percent;
        }
    }
    // The inner chunk is completed before the file's outer one, which encloses it.
    if (NK_SUCCEEDED(hr))
        hr = riff64_CompleteChunk(h, data);
    if (NK_SUCCEEDED(hr))
        hr = riff64_CompleteChunk(h, riff);
    // The file was opened without sharing, so it must be closed before Proxy_WriteValidation can
    // open it by name. A build that stops early never gets the validation chunk, and
    // Proxy_Validate will not accept what it left.
    CloseHandle(h);
    if (NK_SUCCEEDED(hr))
        hr = Proxy_WriteValidation(job->proxy, job->record);
    return NK_FAILED(hr) ? hr : NK_S_OK;
}

// Under the project's lock: the stream reads from the proxy file; its events are rebuilt.
NKRESULT Attach(tPROJECT* project, tMEDIA* media, tMEDIASTREAM* s, const wchar_t* path)
{
    NKRESULT hr;
    {
        // The lock covers the swap of the stream's source: the old interfaces go before the proxy
        // is attached. It is given back before the project's tracks and length are updated.
        CProjectLock hold(project, 1);
        Stream_ReleaseInterfaces(s);
        hr = Stream_AttachProxy(s, path, 0);
        if (NK_SUCCEEDED(hr))
            Media_AlignAudioToVideo(media);
    }
    if (project) {
        Project_MarkTracksUsingMedia(project, media);
        (void)Project_UpdateLength(project, 0, 0);
    }
    // Posted after a failed attach too, since the old interfaces are gone in either case.
    App_OrChanges(&g_PendingChanges, 0x60);
    return hr;
}

void FreeProxyJob(tPROXYJOB* job)
{
    // A job from the service is recognised by its non-zero size and goes back there; one made with
    // new was zeroed and is deleted.
    const tMEDIASERVICES* sv = Media_GetServices();
    if (job->file.head.size && sv->pfnFreeJob)
        sv->pfnFreeJob(&job->file.head);
    else
        delete job;
}

// The end of a build, on the user-interface thread.
NKRESULT Complete(tPROXYJOB* job, NKRESULT result)
{
    tMEDIASTREAM* s = job->stream;
    tMEDIA* media = job->media;
    // A failed attach replaces the result, so below it is treated like a failed build.
    if (NK_SUCCEEDED(result))
        result = Attach(job->project, media, s, job->proxy);
    {
        CProjectLock hold(job->project, 1);
        s->dwFlags &= ~(STREAMF_PROXYBUILDING | STREAMF_PROXYCANCELLED);
        // Proxy_BuildForMedia passes over a stream with this flag, so a build the user stopped is
        // not started again by the next request.
        if (result == NK_E_CANCELLED)
            s->dwFlags |= STREAMF_PROXYCANCELLED;
        if (NK_FAILED(result)) {
            // Removes what a failed or cancelled build left; WriteProxy has closed its handle by
            // now.
            DeleteFileW(job->proxy);
            // A stream that needs its proxy cannot be read without it; one that only gains from it
            // is read from the media file itself.
            if (!(s->dwFlags & STREAMF_PROXYOPTIONAL) || (s->dwFlags & STREAMF_FAILED))
                s->dwFlags |= STREAMF_UNUSABLE | STREAMF_FAILED;
            else
                s->dwFlags &= ~(STREAMF_UNUSABLE | STREAMF_FAILED);
        }
    }
    // After a success Attach has already marked the tracks.
    if (NK_FAILED(result) && job->project)
        Project_MarkTracksUsingMedia(job->project, media);
    App_OrChanges(&g_PendingChanges, 0x40);
    // Gives back the use taken when the build was set up. This comes last because the media and
    // its stream may go with it.
    MediaPool_Release(MediaPool_GetAppPool(), media, 0, nullptr, 1);
    return result;
}

NKRESULT JobRun(tBGJOB* head, int phase)
{
    tPROXYJOB* job = reinterpret_cast<tPROXYJOB*>(head);
    // Phase 0 does the long writing and leaves the stream's flags alone; the other phase receives
    // its outcome through head->result.
    if (phase == 0)
        return WriteProxy(job);
    const NKRESULT hr = Complete(job, head->result);
    // A cancelled build is no failure to show.
    return hr == NK_E_CANCELLED ? NK_S_OK : hr;
}

} // namespace

// The packed record holds the version at 0, the file time at 4 and 8, channels at 12, rate at 14
// and sample width at 18. Bytes not filled stay zero, so two records can be compared as a whole.
// Writer and checker both build theirs here, which keeps the layouts the same.
void Proxy_MakeValidation(const tMEDIA* media, const WAVEFORMATEX* f, uint8_t record[PROXY_VALIDATION_BYTES])
{
    memset(record, 0, PROXY_VALIDATION_BYTES);
    Put32(record, kValidationVersion);
    Put32(record + 4, media ? media->ftFile.dwLowDateTime : 0);
    Put32(record + 8, media ? media->ftFile.dwHighDateTime : 0);
    if (f) {
        Put16(record + 12, f->nChannels);
        Put32(record + 14, f->nSamplesPerSec);
        Put16(record + 18, f->wBitsPerSample);
    }
}

// Place 0 is beside the media, any other the temporary folder. For C:\a\song.wav and n = 0 these
// are C:\a\song.wav.nkap0 and, with D:\tmp, D:\tmp\song.wav.nkap0. On false the path is empty.
bool Proxy_GetFileName(const tMEDIA* media, int n, int where, wchar_t* path)
{
    path[0] = 0;
    if (!media || !media->szPath[0])
        return false;
    int written;
    if (where == 0) {
        written = _snwprintf(path, MAX_PATH, L"%ls.nkap%d", media->szPath, n);
    } else {
        const wchar_t* folder = g_Prefs.tempFolder;
        if (!folder[0])
            return false;
        const size_t len = wcslen(folder);
        const bool slash = folder[len - 1] == L'\\' || folder[len - 1] == L'/';
        const wchar_t* name = media->szPath;
        for (const wchar_t* p = media->szPath; *p; ++p)
            if (*p == L'\\' || *p == L'/' || *p == L':')
                name = p + 1;
        written = _snwprintf(path, MAX_PATH, L"%ls%ls%ls.nkap%d", folder, slash ? L"" : L"\\", name, n);
    }
    // _snwprintf returns a negative count when the text does not fit, and exactly MAX_PATH leaves
    // no room for the final zero; both count as too long.
    if (written < 0 || written >= MAX_PATH) {
        path[0] = 0;
        return false;
    }
    return true;
}

// Finds a place that takes the file by creating it there, empty, over any older one. The handle is
// closed again, and WriteProxy reopens the file by the path returned.
NKRESULT Proxy_CreateFile(wchar_t* path, int n, const tMEDIA* media)
{
    if (!path || !media)
        return NK_E_POINTER;
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // Reported when neither place yields a usable name and no creation was tried.
    DWORD error = ERROR_PATH_NOT_FOUND;
    for (int where = 0; where < 2; ++where) {
        if (!Proxy_GetFileName(media, n, where, path))
            continue;
        HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            SetErrorMode(mode);
            return NK_S_OK;
        }
        error = GetLastError();
    }
    SetErrorMode(mode);
    // An empty path tells the caller that there is no file to delete.
    path[0] = 0;
    return FromWin32(error);
}

// Three outcomes: NK_S_OK for a match, NK_S_FALSE for a sound record of another file time or
// format, and a failure for a file without a usable record. NK_S_FALSE is a success code, so
// callers must compare with NK_S_OK.
NKRESULT Proxy_Validate(HANDLE file, const WAVEFORMATEX* f, FILETIME time)
{
    if (file == INVALID_HANDLE_VALUE || !f)
        return NK_E_POINTER;
    LARGE_INTEGER zero = {};
    if (!SetFilePointerEx(file, zero, nullptr, FILE_BEGIN))
        return NK_E_BADDATA;
    GUID form = {};
    uint64_t size = 0;
    NKRESULT hr = riff64_ReadFileID(file, &form, &size);
    if (NK_FAILED(hr) || !IsEqualGUID(form, NKRIFF64_ID_WAVE))
        return NK_E_FORMATCONFLICT;
    tRIFF64CHUNK chunk = {};
    hr = riff64_FindChunkHeader(file, &kValidationId, static_cast<int64_t>(size), &chunk);
    if (NK_FAILED(hr))
        return hr;
    // A Wave64 chunk size includes its own header of 24 bytes, a 16-byte GUID and an 8-byte size.
    if (chunk.size < 24 + PROXY_VALIDATION_BYTES)
        return NK_E_FORMATCONFLICT;
    uint8_t got[PROXY_VALIDATION_BYTES];
    DWORD read = 0;
    if (!ReadFile(file, got, sizeof(got), &read, nullptr) || read != sizeof(got))
        return NK_E_FORMATCONFLICT;
    uint32_t version;
    memcpy(&version, got, 4);
    if (version != kValidationVersion)
        return NK_E_FORMATCONFLICT;
    uint8_t want[PROXY_VALIDATION_BYTES];
    // A blank media that only carries the file time into Proxy_MakeValidation.
    tMEDIA stamp = {};
    stamp.ftFile = time;
    stamp.szPath[0] = 0;
    Proxy_MakeValidation(&stamp, f, want);
    return memcmp(got, want, sizeof(got)) == 0 ? NK_S_OK : NK_S_FALSE;
}

NKRESULT Proxy_WriteValidation(const wchar_t* path, const uint8_t record[PROXY_VALIDATION_BYTES])
{
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return FromWin32(GetLastError());
    GUID form = {};
    uint64_t size = 0;
    NKRESULT hr = riff64_ReadFileID(h, &form, &size);
    if (NK_SUCCEEDED(hr) && !IsEqualGUID(form, NKRIFF64_ID_WAVE))
        hr = NK_E_FORMATCONFLICT;
    // A size of 1001 puts the chunk at 1008, one of 1000 leaves it at 1000.
    if (NK_SUCCEEDED(hr)) {
        // After the file's contents, on a whole multiple of 8.
        const int64_t end = static_cast<int64_t>((size + 7) & ~7ull);
        hr = riff64_RestoreLocation(h, end);
        if (NK_SUCCEEDED(hr))
            hr = riff64_WriteChunk(h, &kValidationId, record, PROXY_VALIDATION_BYTES);
        int64_t after = 0;
        if (NK_SUCCEEDED(hr))
            hr = riff64_SaveLocation(h, &after);
        // Passes the growth from the old size to the end of the new chunk, so the alignment gap is
        // counted as well.
        if (NK_SUCCEEDED(hr))
            hr = riff64_UpdateRIFFSize(h, after - static_cast<int64_t>(size));
    }
    CloseHandle(h);
    return hr;
}

// The first place with a file that opens decides, even if that file proves stale. The path names
// the file judged and is empty with NK_E_NOTFOUND.
NKRESULT Proxy_Check(wchar_t* path, const tMEDIASTREAM* s, int n, const tMEDIA* media)
{
    if (!path || !s || !media || !s->audio.pFormat)
        return NK_E_POINTER;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int where = 0; where < 2 && h == INVALID_HANDLE_VALUE; ++where)
        if (Proxy_GetFileName(media, n, where, path))
            h = OpenForReading(path);
    if (h == INVALID_HANDLE_VALUE) {
        path[0] = 0;
        return NK_E_NOTFOUND;
    }
    const NKRESULT hr = Proxy_Validate(h, s->audio.pFormat, media->ftFile);
    CloseHandle(h);
    return hr;
}

// NK_S_OK means that nothing was needed, that a proxy was attached or that a build was queued; a
// queued build reports its own end through Complete.
NKRESULT Proxy_BuildForMedia(tPROJECT* project, tMEDIA* media)
{
    if (!g_Prefs.createAudioProxyFiles)
        return NK_S_OK;
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    if (!app)
        return NK_E_OUTOFMEMORY;
    if (!media || (media->dwFlags & MEDIAF_OFFLINE))
        return NK_S_OK;
    // Only the first audio stream has a proxy.
    tMEDIASTREAM* s = Media_FindStream(media, MEDIASTREAM_AUDIO);
    if (!s || !s->audio.pFormat)
        return NK_S_OK;
    const uint32_t f = s->dwFlags;
    // Streams that want no proxy are left alone, as are those being built, failed or cancelled
    // before, so repeated requests do not start a second job.
    if (!(f & (STREAMF_PROXYNEEDED | STREAMF_PROXYOPTIONAL)) ||
        (f & (STREAMF_PROXYBUILDING | STREAMF_FAILED | STREAMF_PROXYCANCELLED)))
        return NK_S_OK;
    wchar_t path[MAX_PATH];
    NKRESULT hr = Proxy_Check(path, s, 0, media);
    // An attached proxy that still holds is kept as it is.
    if (hr == NK_S_OK && (f & STREAMF_PROXY))
        return NK_S_OK;
    // The audio engine lets go of the stream before its interfaces are released below.
    const tMEDIASERVICES* sv = Media_GetServices();
    if (sv->pfnAudioEngineReleaseMedia)
        sv->pfnAudioEngineReleaseMedia(s);
    {
        // A stream that needs its proxy waits for it; one that only gains from it goes on playing
        // from its own file (its reader takes reads from two threads), so that nothing that plays
        // or renders meanwhile is silent.
        CProjectLock hold(project, 1);
        if (f & STREAMF_PROXY)
            Stream_ReleaseInterfaces(s);
        if (!(f & STREAMF_PROXYOPTIONAL) || (f & STREAMF_PROXYNEEDED))
            s->dwFlags |= STREAMF_UNUSABLE;
    }
    // A valid file from an earlier build is attached without a job.
    if (hr == NK_S_OK)
        return Attach(project, media, s, path);
    // A missing, stale or foreign proxy is built (again, over the old file).
    if (!s->audio.pInterface && NK_FAILED(Stream_EnsureReaderObject(s)))
        return NK_E_FAIL;
    const bool queued = sv->pfnCreateJob && sv->pfnQueueJob;
    // Both ways have to leave head.size telling where the job came from, since FreeProxyJob goes
    // by it.
    tPROXYJOB* job = queued ? reinterpret_cast<tPROXYJOB*>(sv->pfnCreateJob(sizeof(tPROXYJOB)))
                            : new (std::nothrow) tPROXYJOB();
    if (!job)
        return NK_E_OUTOFMEMORY;
    job->project = project;
    job->media = media;
    job->stream = s;
    Proxy_MakeValidation(media, s->audio.pFormat, job->record);
    {
        CProjectLock hold(project, 1);
        // Flag and media use are set before the job can run. From here each way out has to undo
        // both: Complete does it for a build that ran, the block at the end for one that did not
        // start.
        s->dwFlags |= STREAMF_PROXYBUILDING;
        MediaPool_AddRef(app, media, 1);
    }
    hr = Proxy_CreateFile(job->proxy, 0, media);
    if (NK_SUCCEEDED(hr)) {
        if (queued) {
            job->file.head.run = JobRun;
            job->file.head.title = IDS_PROXY_BUILDING;
            job->file.head.flags = (job->file.head.flags & ~(JOBF_MODAL | JOBF_REPORT)) | JOBF_NAMEDFILE;
            wcsncpy(job->file.path, media->szPath, MAX_PATH - 1);
            job->file.path[MAX_PATH - 1] = 0;
            hr = sv->pfnQueueJob(&job->file.head);
            if (NK_SUCCEEDED(hr)) {
                // Once per user: what the status bar's job is, and how to stop it.
                if (sv->pfnNoticeOnce)
                    sv->pfnNoticeOnce(IDS_PROXY_BEING_BUILT, kProxyNoticeMetric);
                if (project)
                    Project_MarkTracksUsingMedia(project, media);
                return NK_S_OK;
            }
        } else {
            // No job queue (a script or a test without the application): built here and now.
            hr = Complete(job, WriteProxy(job));
            FreeProxyJob(job);
            return hr;
        }
    }
    {
        // No proxy can be written (a folder that takes no file and no temporary folder): a stream
        // that can do without one plays from its own file rather than not at all.
        CProjectLock hold(project, 1);
        s->dwFlags &= ~STREAMF_PROXYBUILDING;
        if ((s->dwFlags & STREAMF_PROXYOPTIONAL) && !(s->dwFlags & STREAMF_FAILED))
            s->dwFlags &= ~STREAMF_UNUSABLE;
        else
            s->dwFlags |= STREAMF_UNUSABLE;
    }
    // Filled when the file was created but the job could not be queued; the empty file is removed.
    if (job->proxy[0])
        DeleteFileW(job->proxy);
    MediaPool_Release(app, media, 0, nullptr, 1);
    FreeProxyJob(job);
    return hr;
}

NKRESULT Proxy_BuildForProject(tPROJECT* project)
{
    if (!g_Prefs.createAudioProxyFiles)
        return NK_S_OK;
    if (!project || !MediaPool_GetAppPool())
        return NK_E_FAIL;
    tMEDIAPOOL* pool = &project->mediaPool;
    // The media are listed first, so the pool is not being walked while builds attach proxies and
    // release media.
    std::vector<tMEDIA*> media;
    for (tMEDIAPOOLNODE* n = MediaPool_Begin(pool); n && n != MediaPool_End(pool); n = MediaPoolIter_Next(pool, n))
        if (n->pMedia)
            media.push_back(n->pMedia);
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    for (tMEDIA* m : media) {
        // This use keeps the media alive across its build, whatever the build releases itself. A
        // failed build does not stop the others and does not show in the result.
        MediaPool_AddRef(app, m, 1);
        (void)Proxy_BuildForMedia(project, m);
        CProjectLock hold(project, 1);
        MediaPool_Release(app, m, 0, nullptr, 1);
    }
    return NK_S_OK;
}

NKRESULT Proxy_BuildForMediaId(tPROJECT* project, int32_t mediaId)
{
    if (!g_Prefs.createAudioProxyFiles)
        return NK_S_OK;
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    if (!app)
        return NK_E_OUTOFMEMORY;
    tMEDIA* media = nullptr;
    // The number is looked up in the application pool, not in the project's own.
    if (NK_FAILED(MediaPool_FindById(app, mediaId, &media)) || !media)
        return NK_E_NOTFOUND;
    return Proxy_BuildForMedia(project, media);
}
