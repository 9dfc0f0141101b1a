// Burning audio CDs: the project audio sources the burners pull 16-bit stereo at 44,100 Hz from,
// the disc-at-once burn of the CD layout and the track-at-once burn of the project.
#include "render/cd.h"
#include "render/cd_internal.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/engine/render_file.h"
#include "include/prefs.h"
#include "include/project.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "nkcd.h"
#include "nklist.h"

namespace {

// Renders a project's mix to a temporary WAVE file and serves it to the disc writers through a
// hand-filled COM table whose functions share one tCDSOURCE. A source starts with one reference;
// Open renders the mix and finds its audio, Read hands out silence and then file data, and the
// last Release closes the file. The disc-at-once burn copies the CD layout under the project lock,
// shifts it for the opening silence and opens the source before its dialog, while the
// track-at-once burn passes its source on unopened. Both take device and speed from g_Prefs and
// store them back after the dialog.
const IID kIID_TrackAtOnceSource = {0xB9C9A3AE, 0xC346, 0x4C29, {0xBD, 0xB4, 0x9E, 0xC7, 0xA1, 0xFB, 0xAC, 0x89}};

// Time in 100 ns units to sample frames, rounded to the nearest: 10,000,000 gives 44,100, and
// 1,000 gives 4.41 and so 4.
int64_t FramesOf(int64_t t)
{
    return static_cast<int64_t>(static_cast<double>(t) * 1e-7 * 44100.0 + 0.5);
}

// Numbers the temporary files. Atomic, so that two sources opening at once in this process never
// share a name; the process id in the name keeps other running processes apart.
std::atomic<int> g_SourceFiles{0};

// The project's mix of a range, rendered once when the source opens and read back from the file.
struct tCDSOURCE {
    // Must stay the first member: Of() casts the interface pointer straight back to the whole
    // object.
    INkCDAudioSource iface;
    std::atomic<LONG> refs{1};
    bool trackAtOnce = false;
    tPROJECT* project = nullptr;
    int64_t start = 0, length = 0;            // the range (100 ns)
    int64_t loopStart = 0, loopLength = 0;    // track-at-once: the loop region
    // Read when the source opens, so a change reaches the audio only at the next Open.
    bool useLoop = false;
    int64_t leadIn = 0;                       // disc-at-once: silence ahead (100 ns)
    int64_t silenceLeft = 0;                  // frames
    // A frame is two 16-bit samples, 4 bytes, hence 44,100 * 4 = 176,400 bytes a second. Src_Read
    // counts on these 4 bytes.
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    HANDLE file = INVALID_HANDLE_VALUE;
    // Set only while the file needs an explicit delete; empty once the open handle takes care of
    // that.
    std::wstring path;
    int64_t dataLeft = 0;                     // bytes of the rendered file still to read
    int64_t position = 0;                     // frames delivered from the mix
    bool opened = false;
};

tCDSOURCE* Of(INkCDAudioSource* s)
{
    return reinterpret_cast<tCDSOURCE*>(s);
}

// Can be called in any state and more than once, since handle and path are reset as they are dealt
// with. The handle goes first because Windows won't delete a file that is open without delete
// sharing.
void CloseFile(tCDSOURCE* s)
{
    if (s->file != INVALID_HANDLE_VALUE) {
        CloseHandle(s->file);
        s->file = INVALID_HANDLE_VALUE;
    }
    if (!s->path.empty()) {
        DeleteFileW(s->path.c_str());
        s->path.clear();
    }
}

// Finds the data chunk of a RIFF WAVE file and leaves the file there; its size, or -1.
int64_t SeekToData(HANDLE f)
{
    uint8_t head[12];
    DWORD got = 0;
    if (!ReadFile(f, head, 12, &got, nullptr) || got != 12 || memcmp(head, "RIFF", 4) || memcmp(head + 8, "WAVE", 4))
        return -1;
    // Walks chunk by chunk, as other chunks may stand ahead of the audio. Running out of file
    // before "data" ends the walk with -1.
    for (;;) {
        uint8_t chunk[8];
        if (!ReadFile(f, chunk, 8, &got, nullptr) || got != 8)
            return -1;
        uint32_t size;
        memcpy(&size, chunk + 4, 4);
        if (!memcmp(chunk, "data", 4))
            return size;
        LARGE_INTEGER skip;
        // RIFF chunks are padded to an even size that the size field leaves out: a chunk of 5
        // bytes is skipped by 6.
        skip.QuadPart = size + (size & 1);
        if (!SetFilePointerEx(f, skip, nullptr, FILE_CURRENT))
            return -1;
    }
}

HRESULT STDMETHODCALLTYPE Src_QueryInterface(INkCDAudioSource* self, const IID* iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    tCDSOURCE* s = Of(self);
    // Only the track-at-once source answers interface queries; the disc-at-once one refuses them
    // all, IUnknown included.
    if (!s->trackAtOnce)
        return E_NOTIMPL;
    if (IsEqualIID(*iid, IID_IUnknown) || IsEqualIID(*iid, kIID_TrackAtOnceSource)) {
        s->refs.fetch_add(1);
        *out = self;
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE Src_AddRef(INkCDAudioSource* self)
{
    return static_cast<ULONG>(Of(self)->refs.fetch_add(1) + 1);
}

int32_t STDMETHODCALLTYPE Src_Close(INkCDAudioSource* self);

ULONG STDMETHODCALLTYPE Src_Release(INkCDAudioSource* self)
{
    tCDSOURCE* s = Of(self);
    const LONG n = s->refs.fetch_sub(1) - 1;
    // Closing here removes the temporary file even when the caller never called Close.
    if (n == 0) {
        Src_Close(self);
        delete s;
    }
    return static_cast<ULONG>(n);
}

// Renders the whole range before it returns, so it can take long. Opening again is allowed: the
// earlier file is dropped, the counters start over and the mix is rendered anew. Until the end is
// reached, opened stays false and Src_Read refuses.
int32_t STDMETHODCALLTYPE Src_Open(INkCDAudioSource* self)
{
    tCDSOURCE* s = Of(self);
    CloseFile(s);
    int64_t start = s->start, length = s->length;
    // The loop region replaces the range only if it is switched on and not empty; otherwise the
    // whole length is used.
    if (s->trackAtOnce && s->useLoop && s->loopLength > 0) {
        start = s->loopStart;
        length = s->loopLength;
    }
    s->position = 0;
    s->silenceLeft = s->trackAtOnce ? 0 : FramesOf(s->leadIn);
    s->dataLeft = 0;
    s->opened = false;
    if (!s->project)
        return NK_E_UNEXPECTED;
    // An empty range counts as opened without a file. Read then gives just the lead-in, if there
    // is one, and after it 0 frames.
    if (length <= 0) {
        s->opened = true;
        return 0;
    }
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    wchar_t name[MAX_PATH];
    swprintf(name, MAX_PATH, L"%lscdaudio-%lu-%d.wav", folder, GetCurrentProcessId(), g_SourceFiles.fetch_add(1));
    tAUDIORENDERREQUEST q = {};
    NKRESULT r = ProjectAudio_CreateRenderSource(s->project, &q, -1, AUDIORENDERF_STEREO, start, length);
    if (NK_FAILED(r))
        return r;
    // The CD format is written after the call that was handed the request, so these fields hold
    // whatever that call put there.
    q.nRate = 44100;
    q.nChannels = 2;
    q.wBits = 16;
    q.pszFile = name;
    q.nStrip = 0;
    uint32_t status = 0;
    r = AudioRender_ToWave(s->project, &q, &status);
    if (NK_FAILED(r))
        return r;
    s->path = name;
    // With delete-on-close Windows removes the file when the handle closes, also when the process
    // ends early. If opening fails there is no such handle, and the file is deleted by name.
    s->file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (s->file == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        s->path.clear();
        return NK_E_OPENFAILED;
    }
    s->path.clear();   // deleted on close
    s->dataLeft = SeekToData(s->file);
    if (s->dataLeft < 0) {
        CloseFile(s);
        return NK_E_BADDATA;
    }
    s->opened = true;
    return 0;
}

// Counts in frames, not bytes. Silence comes first and the file fills the rest: with 1,000 wanted
// and 300 silent frames left, 1,200 zero bytes are written, then up to 2,800 bytes are read. The
// end shows as success with fewer frames than wanted, finally 0.
int32_t STDMETHODCALLTYPE Src_Read(INkCDAudioSource* self, void* buffer, uint32_t wanted, uint32_t* got)
{
    tCDSOURCE* s = Of(self);
    if (got)
        *got = 0;
    if (!s->opened)
        return NK_E_UNEXPECTED;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t delivered = 0;
    if (s->silenceLeft > 0) {
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(wanted, s->silenceLeft));
        memset(out, 0, static_cast<size_t>(n) * 4);
        s->silenceLeft -= n;
        delivered += n;
        out += static_cast<size_t>(n) * 4;
    }
    if (delivered < wanted && s->dataLeft > 0 && s->file != INVALID_HANDLE_VALUE) {
        // Bounded by the data chunk's size, so that chunks behind the audio are not played as
        // sound.
        const DWORD bytes = static_cast<DWORD>(std::min<int64_t>(static_cast<int64_t>(wanted - delivered) * 4, s->dataLeft));
        DWORD read = 0;
        if (!ReadFile(s->file, out, bytes, &read, nullptr))
            return NK_E_BADDATA;
        s->dataLeft -= read;
        delivered += read / 4;
        s->position += read / 4;
    }
    if (got)
        *got = delivered;
    return 0;
}

int32_t STDMETHODCALLTYPE Src_Close(INkCDAudioSource* self)
{
    Of(self)->opened = false;
    CloseFile(Of(self));
    return 0;
}

const WAVEFORMATEX* STDMETHODCALLTYPE Src_GetFormat(INkCDAudioSource* self)
{
    return &Of(self)->format;
}

// Uses the same loop test as Src_Open, so that the length told matches the range rendered. It
// covers the mix alone; the lead-in comes on top.
int64_t STDMETHODCALLTYPE Src_GetLength(INkCDAudioSource* self)
{
    tCDSOURCE* s = Of(self);
    if (s->trackAtOnce && s->useLoop && s->loopLength > 0)
        return FramesOf(s->loopLength);
    return FramesOf(s->length);
}

// Returns 1, not an error code, for a disc-at-once source, which has no loop.
int32_t STDMETHODCALLTYPE Src_SetUseLoop(INkCDAudioSource* self, int32_t useLoop)
{
    tCDSOURCE* s = Of(self);
    if (!s->trackAtOnce)
        return 1;
    s->useLoop = useLoop != 0;
    return 0;
}

// Filled by position, so the order must follow the slots of INkCDAudioSourceVtbl exactly.
const INkCDAudioSourceVtbl kSourceOps = {Src_QueryInterface, Src_AddRef, Src_Release, Src_Open,     Src_Read,
                                         Src_Close,          Src_GetFormat, Src_GetLength, Src_SetUseLoop};

// Empty until a disc-at-once burn picks a path. It is kept for later burns as long as the file
// exists.
wchar_t g_DaoTempPath[MAX_PATH];

// Ends in a backslash, so a file name can be appended directly; empty if the path has none.
std::wstring ProgramFolder()
{
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring p = exe;
    const size_t slash = p.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
}

int64_t LengthOf(tPROJECT* p)
{
    CProjectLock lock(p, 0);
    return Project_GetLength(p);
}

void SaveDevice(const tPARAMETERS_DEVDES& d)
{
    CdDevices_SaveBurner(&g_Prefs, &d);
}

} // namespace

// The caller owns the one reference and must release it. The project is only pointed to, so it has
// to outlive any call of Open. Null when memory runs out.
INkCDAudioSource* CdBurnSource_CreateTrackAtOnce(tPROJECT* project, int64_t length, int64_t loopStart, int64_t loopLength)
{
    auto* s = new (std::nothrow) tCDSOURCE();
    if (!s)
        return nullptr;
    s->iface.lpVtbl = &kSourceOps;
    s->trackAtOnce = true;
    s->project = project;
    s->length = length;
    s->loopStart = loopStart;
    s->loopLength = loopLength;
    return &s->iface;
}

// leadIn is the silence in 100 ns units that Read gives ahead of the mix; the range starts at 0.
INkCDAudioSource* CdBurnSource_CreateDiscAtOnce(tPROJECT* project, int64_t length, int64_t leadIn)
{
    auto* s = new (std::nothrow) tCDSOURCE();
    if (!s)
        return nullptr;
    s->iface.lpVtbl = &kSourceOps;
    s->project = project;
    s->length = length;
    s->leadIn = leadIn;
    return &s->iface;
}

const wchar_t* CdBurn_GetDaoTempPath()
{
    return g_DaoTempPath;
}

// Gives 1 when there was no file and 0 after asking for the delete. The path is forgotten either
// way, so the next burn picks one again.
int CdBurn_DeleteDaoTempFile()
{
    if (!g_DaoTempPath[0] || GetFileAttributesW(g_DaoTempPath) == INVALID_FILE_ATTRIBUTES) {
        g_DaoTempPath[0] = 0;
        return 1;
    }
    DeleteFileW(g_DaoTempPath);
    g_DaoTempPath[0] = 0;
    return 0;
}

// The result tells whether the mix could be rendered; what the dialog returns is dropped.
NKRESULT CdBurn_DiscAtOnce(HWND owner, tPROJECT* project, int64_t length)
{
    if (!project)
        return NK_E_UNEXPECTED;
    tNKLIST* entries = nullptr;
    if (NkList_CreateExZ(&entries, sizeof(tNKCDLAYOUTENTRY), 0, 16, 0, 0, nullptr, nullptr) < 0 || !entries)
        return NK_E_OUTOFMEMORY;
    int firstTrack = 1;
    wchar_t catalog[14] = {};
    {
        // Everything needed from the layout is copied inside this block, so the lock is not held
        // during the render and the dialog.
        CProjectLock lock(project, 0);
        const tNKLIST* layout = Project_GetCdTracks(project);
        const tCDDISCRECORD* disc = Project_GetCdDiscRecord(project);
        firstTrack = disc->nFirstTrack;
        lstrcpynW(catalog, disc->szText, 14);
        for (int32_t i = 0; layout && i < layout->nCount; ++i) {
            _nkmarker* m = static_cast<_nkmarker**>(layout->pItems)[i];
            int track = -1, index = -1;
            CdLayout_NumberOf(layout, firstTrack, m, &track, &index);
            // Entries without a positive track and index number don't go on the disc.
            if (track <= 0 || index <= 0)
                continue;
            tNKCDLAYOUTENTRY e;
            // Copies the head of the marker byte for byte, so tNKCDLAYOUTENTRY has to match the
            // start of _nkmarker in layout.
            memcpy(&e, m, sizeof e);
            // The copy keeps the record's name for the disc's CD-TEXT (the record outlives the burn).
            e.pszSecond = m->szName;
            e.szName[0] = 0;
            NkList_InsertList(entries, -1, &e, 1);
        }
    }
    // The disc starts with two seconds of silence ahead of the first track.
    int64_t shift = 0;
    auto* items = static_cast<tNKCDLAYOUTENTRY*>(entries->pItems);
    // The first entry that is not an index mark decides: at 0.5 s the shift is 1.5 s, at 3 s it
    // stays 0. The same shift becomes the source's lead-in, so marks and audio move together.
    for (int32_t i = 0; i < entries->nCount; ++i) {
        if (items[i].pCdData && (items[i].pCdData->dwFlags & NKCDENTRY_INDEX))
            continue;
        if (items[i].nPosition < 2 * CDTIME_SECOND)
            shift = 2 * CDTIME_SECOND - items[i].nPosition;
        break;
    }
    for (int32_t i = 0; i < entries->nCount; ++i)
        items[i].nPosition += shift + 1;
    INkCDAudioSource* source = CdBurnSource_CreateDiscAtOnce(project, length, shift);
    if (!source) {
        NkList_Destroy(entries);
        return NK_E_OUTOFMEMORY;
    }
    App_BeginBusy();
    // Rendering comes before the dialog, so a failed render ends the burn before the user is asked
    // anything.
    const NKRESULT opened = source->lpVtbl->Open(source);
    App_EndBusy();
    if (NK_FAILED(opened)) {
        source->lpVtbl->Release(source);
        NkList_Destroy(entries);
        return opened;
    }
    if (!g_DaoTempPath[0] || GetFileAttributesW(g_DaoTempPath) == INVALID_FILE_ATTRIBUTES) {
        // The preferred folder counts only if it is set, exists and is a directory; else the file
        // goes beside the program.
        const DWORD a = GetFileAttributesW(g_Prefs.tempFolder);
        std::wstring p;
        if (g_Prefs.tempFolder[0] && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) {
            p = g_Prefs.tempFolder;
            if (p.back() != L'\\')
                p += L'\\';
        } else {
            p = ProgramFolder();
        }
        lstrcpynW(g_DaoTempPath, (p + L"daotemp.dat").c_str(), MAX_PATH);
    }
    tNKDAOXBURN burn;
    memset(&burn, 0, sizeof burn);
    burn.pDevices = CdDevices_GetList();
    CdDevices_LoadBurner(&g_Prefs, &burn.device);
    burn.dwSpeed = static_cast<uint32_t>(g_Prefs.cdBurnSpeed);
    burn.pSource = source;
    burn.pEntries = entries;
    lstrcpynW(burn.szCatalog, catalog, 14);
    burn.nFirstTrack = firstTrack;
    burn.bStrictRedBook = g_Prefs.cdSwitch1 ? 1 : 0;
    burn.pszTempPath = g_DaoTempPath;
    burn.nValue1 = g_Prefs.cdDaoValue1;
    burn.nValue2 = g_Prefs.cdDaoValue2;
    CdShell_BeginModalCover();
    (void)NkDAOX_Dialog(owner, &burn);
    CdShell_EndModalCover();
    // Stored whatever the dialog returned, so choices also outlast a cancelled burn.
    SaveDevice(burn.device);
    g_Prefs.cdBurnSpeed = static_cast<int32_t>(burn.dwSpeed);
    g_Prefs.cdDaoValue1 = burn.nValue1;
    g_Prefs.cdDaoValue2 = burn.nValue2;
    // The dialog was lent source and entries, so both are let go only after it has returned.
    source->lpVtbl->Release(source);
    NkList_Destroy(entries);
    return opened;
}

NKRESULT CdBurn_DiscAtOnceCommand(HWND owner)
{
    tPROJECT* p = g_CurrentProject;
    return p ? CdBurn_DiscAtOnce(owner, p, LengthOf(p)) : NK_E_UNEXPECTED;
}

// Unlike the disc-at-once burn, it opens the dialog for an empty project too, with a null source,
// and returns the dialog's result.
NKRESULT CdBurn_TrackAtOnce(HWND owner)
{
    tPROJECT* p = g_CurrentProject;
    if (!p)
        return NK_E_UNEXPECTED;
    const int64_t length = LengthOf(p);
    int64_t loopStart = 0, loopLength = 0;
    // The loop region is handed over with the whole length; it takes effect only if SetUseLoop is
    // called on the source.
    CdShell_GetLoopRegion(&loopStart, &loopLength);
    INkCDAudioSource* source = nullptr;
    if (length > 0) {
        source = CdBurnSource_CreateTrackAtOnce(p, length, loopStart, loopLength);
        if (!source)
            return NK_E_OUTOFMEMORY;
    }
    tNKTAOXBURN burn;
    memset(&burn, 0, sizeof burn);
    burn.pDevices = CdDevices_GetList();
    CdDevices_LoadBurner(&g_Prefs, &burn.device);
    burn.dwSpeed = static_cast<uint32_t>(g_Prefs.cdBurnSpeed);
    burn.pSource = source;
    burn.nOne = 1;
    burn.nValue1 = g_Prefs.cdTaoValue1;
    burn.nValue2 = g_Prefs.cdTaoValue2;
    App_BeginBusy();
    const int32_t r = NkTAOX_Dialog(owner, &burn);
    App_EndBusy();
    SaveDevice(burn.device);
    g_Prefs.cdBurnSpeed = static_cast<int32_t>(burn.dwSpeed);
    g_Prefs.cdTaoValue1 = burn.nValue1;
    g_Prefs.cdTaoValue2 = burn.nValue2;
    if (source)
        source->lpVtbl->Release(source);
    return r;
}
