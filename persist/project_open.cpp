// Reading a project file into a new project and writing a project to a file, whole or not at all:
// what opening and saving the current project run.
#include "persist/persist_internal.h"

#include "persist/folder_listing.h"

#include "include/event.h"
#include "include/take.h"
#include "include/track.h"
#include "framework/helpers.h"
#include "framework/mem.h"
#include "framework/parallel.h"
#include "media/media.h"
#include "media/known_media.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/project_summary.h"
#include "model/take.h"
#include "model/track.h"
#include "model/track_hold.h"
#include "include/segment.h"
#include "nklist.h"
#include "nktempnote.h"
#include "persist/pointer_table.h"
#include "persist/undo_buffer.h"

#include <string.h>
#include <wchar.h>

#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

// ---- the application's media shared with a project read again ----

namespace {

struct tMEDIASHARE {
    tMEDIA* standIn = nullptr;    // the closed copy, until the read takes it
    tMEDIA* original = nullptr;   // the application's record, held by one use until settling
    bool taken = false;
};

// A folder listed on a thread of its own while the reading thread goes on; its entry is read once
// the helper left.
struct tLISTING {
    std::wstring path;
    tFOLDERSEEN* seen = nullptr;
    CHelperThreads helper;
    std::vector<HANDLE> threads;
};

// The folders listed that way in one read at most: a list's media are mostly in a few.
constexpr size_t kListingsAhead = 4;
constexpr SIZE_T kListingStack = 64 * 1024;
constexpr uint64_t kListingSpare = 64u << 20;
constexpr uint64_t kListingAddressSpace = 1u << 20;

struct tMEDIASHARES {
    std::unordered_map<std::wstring, tMEDIASHARE> byPath;   // paths in lower case (the pool's keys ignore case)
    std::unordered_map<std::wstring, tFOLDERSEEN> folders;  // the reader's, as it asks
    // The folder the last path asked for was in, and strings kept for the keys looked up: a media
    // list's files, mostly in one folder, cost the reading thread no blocks of the heap the
    // loaders share meanwhile.
    std::wstring lastFolderKey;
    tFOLDERSEEN* lastFolder = nullptr;
    std::wstring key;
    std::wstring name;
    std::vector<std::unique_ptr<tLISTING>> listings;   // running or not yet waited for
    size_t listingsStarted = 0;
};

DWORD WINAPI ListingMain(void* context)
{
    auto* listing = static_cast<tLISTING*>(context);
    try {
        Persist_ListFolder(listing->path, listing->seen);
    } catch (const std::bad_alloc&) {
        // Not listed whole: its files are asked for on their own.
        listing->seen->listed = false;
    }
    listing->helper.Leave();
    return 0;
}

// The folder's listing started on a helper; false when none started (it is then listed here).
bool ListOnHelper(tMEDIASHARES* shares, std::wstring path, tFOLDERSEEN* seen)
{
    // The allocation test hook counts blocks in the order one thread makes them.
    if (shares->listingsStarted >= kListingsAhead || Mem_CountsEachBlock())
        return false;
    auto listing = std::make_unique<tLISTING>();
    listing->path = std::move(path);
    listing->seen = seen;
    shares->listings.reserve(shares->listings.size() + 1);
    if (listing->helper.Start(1, kListingSpare, kListingAddressSpace, kListingStack, ListingMain, listing.get(),
                              &listing->threads) != 1)
        return false;
    for (HANDLE t : listing->threads)
        CloseHandle(t);
    listing->threads.clear();
    ++shares->listingsStarted;
    shares->listings.push_back(std::move(listing));
    return true;
}

// Until the folder's listing on a helper (if it has one) ended.
void WaitListed(tMEDIASHARES* shares, const tFOLDERSEEN* seen)
{
    for (size_t i = 0; i < shares->listings.size(); ++i) {
        if (shares->listings[i]->seen != seen)
            continue;
        shares->listings[i]->helper.WaitAllLeft();
        shares->listings.erase(shares->listings.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

// The entry of the key's folder, listed when it was not yet (on a helper, ahead: the entry is
// then read only after WaitListed).
tFOLDERSEEN* FolderOf(tMEDIASHARES* shares, const wchar_t* path, const std::wstring& key, size_t slash, bool ahead)
{
    tFOLDERSEEN* folder = shares->lastFolder;
    if (folder && shares->lastFolderKey.size() == slash + 1 && key.compare(0, slash + 1, shares->lastFolderKey) == 0)
        return folder;
    std::wstring folderKey = key.substr(0, slash + 1);
    auto found = shares->folders.find(folderKey);
    if (found == shares->folders.end()) {
        found = shares->folders.emplace(folderKey, tFOLDERSEEN()).first;
        if (!ahead || !ListOnHelper(shares, std::wstring(path, slash + 1), &found->second))
            Persist_ListFolder(std::wstring(path, slash + 1), &found->second);
    }
    folder = &found->second;
    shares->lastFolder = folder;
    shares->lastFolderKey.swap(folderKey);
    return folder;
}

// The listing of the path's folder started on a helper, when the folder was not listed yet.
void ListAhead(tMEDIASHARES* shares, const wchar_t* path, const std::wstring& key)
{
    const size_t slash = key.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        FolderOf(shares, path, key, slash, true);
}

// The file at the path as its folder's listing shows it (the folder listed once a read); null when
// the folder cannot be listed or lacks the file (*listed tells which).
const tFILESEEN* SeenFile(tMEDIASHARES* shares, const wchar_t* path, const std::wstring& key, bool* listed)
{
    *listed = false;
    size_t slash = key.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return nullptr;
    tFOLDERSEEN* folder = FolderOf(shares, path, key, slash, false);
    if (!shares->listings.empty())
        WaitListed(shares, folder);
    *listed = folder->listed;
    shares->name.assign(key, slash + 1, std::wstring::npos);
    auto file = folder->files.find(shares->name);
    return file == folder->files.end() ? nullptr : &file->second;
}

uint64_t FileIndex(const tMEDIA* m)
{
    return (static_cast<uint64_t>(m->dwFileIndexHigh) << 32) | m->dwFileIndexLow;
}

void SetFileIndex(tMEDIA* m, uint64_t id)
{
    m->dwFileIndexHigh = static_cast<uint32_t>(id >> 32);
    m->dwFileIndexLow = static_cast<uint32_t>(id);
}

// Whether the file at the stand-in's path is still the one the record it copies read. A record
// opened where no id was asked for is taken at the listed file's size and time, as settling gives
// a record the id of a file read with those; the stand-in notes the id for it.
bool StillTheSameFile(tMEDIASHARES* shares, const std::wstring& key, tMEDIA* standIn)
{
    bool listed = false;
    const tFILESEEN* f = SeenFile(shares, standIn->szPath, key, &listed);
    if (!listed)
        return Media_FileUnchanged(standIn);
    if (!f || !f->id || f->size != standIn->nFileSize || CompareFileTime(&f->written, &standIn->ftFile) != 0)
        return false;
    if (!FileIndex(standIn))
        SetFileIndex(standIn, f->id);
    return f->id == FileIndex(standIn);
}

// Whether a record the program knew of the file may stand for it: only where the folder's listing
// shows the file it read, by its size and time and (when the record noted one) its id.
bool KnownFileThere(tMEDIASHARES* shares, const std::wstring& key, const wchar_t* path, const tCLOSEDFILE& known,
                    uint64_t* id)
{
    bool listed = false;
    const tFILESEEN* f = SeenFile(shares, path, key, &listed);
    if (!listed || !f || !f->id || f->size != known.size || CompareFileTime(&f->written, &known.written) != 0 ||
        (known.id && known.id != f->id))
        return false;
    *id = f->id;
    return true;
}

bool KnownStillThere(tMEDIASHARES* shares, const std::wstring& key, const wchar_t* path, uint64_t* id)
{
    tCLOSEDFILE known;
    return KnownMedia_Find(key, &known) && KnownFileThere(shares, key, path, known, id);
}

// Lets go of what the shares hold: the copies no read took and the uses of the application's
// records (a record no project uses then goes, as before a read).
void FreeMediaShares(tPROJECT* p)
{
    auto* shares = static_cast<tMEDIASHARES*>(p->pMediaShares);
    p->pMediaShares = nullptr;
    p->pfnFreeMediaShares = nullptr;
    if (!shares)
        return;
    for (const auto& listing : shares->listings)
        listing->helper.WaitAllLeft();
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    for (auto& [key, share] : shares->byPath) {
        if (!share.taken)
            Media_Destroy(share.standIn);
        tMEDIAPOOLNODE* node = app ? MediaPool_FindNode(app, share.original->szPath) : nullptr;
        if (node && node != MediaPool_EndNode(app) && node->pMedia == share.original)
            MediaPool_ReleaseNode(app, node, 1, nullptr, 0);
    }
    delete shares;
}

// The copies of the application pool's shareable media, each of its records held meanwhile.
void ShareAppMedia(tPROJECT* p)
{
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    if (!app || !app->bTree || p->pMediaShares)
        return;
    auto* shares = new (std::nothrow) tMEDIASHARES;
    if (!shares)
        return;
    p->pMediaShares = shares;
    p->pfnFreeMediaShares = FreeMediaShares;
    try {
        for (tMEDIAPOOLNODE* n = MediaPool_First(app); n && n != MediaPool_EndNode(app);
             n = MediaPoolIter_Next(app, n)) {
            tMEDIA* m = n->pMedia;
            if (!Media_IsShareable(m))
                continue;
            tMEDIASHARE share;
            if (NK_FAILED(Media_CopyClosed(m, &share.standIn)))
                break;
            share.original = m;
            auto placed = shares->byPath.emplace(Persist_LowerPath(m->szPath), share);
            if (!placed.second) {
                Media_Destroy(share.standIn);
                continue;
            }
            MediaPool_AddRefNode(app, n, 0);
        }
    } catch (const std::bad_alloc&) {
        // Fewer shares: those media are opened again, as without any.
    }
}

// The stand-ins the pool's project was given before its read (null: none).
tMEDIASHARES* SharesOf(tMEDIAPOOL* pool)
{
    tPROJECT* p = pool ? pool->pOwner : nullptr;
    return p ? static_cast<tMEDIASHARES*>(p->pMediaShares) : nullptr;
}

} // namespace

void Persist_NoteFileIdentity(tMEDIAPOOL* pool, tMEDIA* media)
{
    tMEDIASHARES* shares = SharesOf(pool);
    if (!shares || !media || (media->dwFlags & MEDIAF_OFFLINE) || MetaPath_IsMeta(media->szPath) || !media->nFileSize)
        return;
    try {
        bool listed = false;
        Persist_LowerPathInto(media->szPath, &shares->key);
        const tFILESEEN* f = SeenFile(shares, media->szPath, shares->key, &listed);
        // Only a listing that agrees with what the open found names the file the record read.
        if (f && f->size == media->nFileSize && CompareFileTime(&f->written, &media->ftFile) == 0)
            SetFileIndex(media, f->id);
    } catch (const std::bad_alloc&) {
    }
}

bool Persist_HasSharedMedia(tMEDIAPOOL* pool, const wchar_t* path, void (*onKnown)(void*), void* context)
{
    tMEDIASHARES* shares = SharesOf(pool);
    if (!shares || !path)
        return false;
    try {
        std::wstring& key = shares->key;
        Persist_LowerPathInto(path, &key);
        // The folder of a shared record is listed when it is taken: meanwhile, on a helper.
        if (shares->byPath.count(key)) {
            ListAhead(shares, path, key);
            return true;
        }
        tCLOSEDFILE known;
        if (!KnownMedia_Find(key, &known))
            return false;
        // The caller's work goes on while the folder is listed.
        ListAhead(shares, path, key);
        if (onKnown)
            onKnown(context);
        uint64_t id = 0;
        return KnownFileThere(shares, key, path, known, &id);
    } catch (const std::bad_alloc&) {
        return true;
    }
}

bool Persist_HasAnySharedMedia(tMEDIAPOOL* pool)
{
    tMEDIASHARES* shares = SharesOf(pool);
    return shares && !shares->byPath.empty();
}

bool Persist_TakeSharedMedia(tMEDIAPOOL* pool, const wchar_t* path, tMEDIA** media)
{
    *media = nullptr;
    tMEDIASHARES* shares = SharesOf(pool);
    if (!shares || !path)
        return false;
    try {
        std::wstring& key = shares->key;
        Persist_LowerPathInto(path, &key);
        auto it = shares->byPath.find(key);
        if (it != shares->byPath.end() && !it->second.taken) {
            if (!StillTheSameFile(shares, key, it->second.standIn))
                return false;
            it->second.taken = true;
            *media = it->second.standIn;
            return true;
        }
        // A record the program knew of the file, from an earlier read of it.
        uint64_t id = 0;
        if (it != shares->byPath.end() || !KnownStillThere(shares, key, path, &id) ||
            NK_FAILED(KnownMedia_Take(key, media)))
            return false;
        SetFileIndex(*media, id);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void Project_PrepareForRead(tPROJECT* p)
{
    if (!p)
        return;
    // A project read from a file starts without the tracks and summary items a new one gets.
    while (p->pTracks && p->pTracks->nCount)
        Track_Remove(p, static_cast<tTRACK**>(p->pTracks->pItems)[p->pTracks->nCount - 1], 1);
    Project_DestroyRemovedTracks(p);
    Summary_Free(&p->summary);
}

void Project_ShareAppMedia(tPROJECT* p)
{
    if (p)
        ShareAppMedia(p);
}

NKRESULT Project_ReadInto(tPROJECT* p, const wchar_t* path, tPROJFILEJOB* job, int32_t* trackLimit,
                          uint32_t* version)
{
    if (version)
        *version = 0;
    if (trackLimit)
        *trackLimit = 0;
    if (!p)
        return NK_E_POINTER;
    if (!path || !*path || wcslen(path) >= PROJECT_PATH_MAX)
        return NK_E_INVALIDARG;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return NK_E_OPENFAILED;
    NKRESULT hr = Project_SetPathName(p, path);
    CFileHandleStream* stream = NK_SUCCEEDED(hr) ? FileStream_Construct(nullptr) : nullptr;
    if (NK_SUCCEEDED(hr))
        hr = stream ? FileStream_SetHandle(stream, file) : NK_E_OUTOFMEMORY;
    if (NK_SUCCEEDED(hr)) {
        CProjectLock lock(p, 1);
        int32_t limit = 0;
        hr = ProjectFile_Read(file, FileStream_AsIStream(stream), p, job, &limit, version);
        if (trackLimit)
            *trackLimit = limit;
    }
    if (stream)
        FileStream_AsIStream(stream)->Release();
    CloseHandle(file);
    return hr;
}

void Project_MarkRead(tPROJECT* p)
{
    if (!p)
        return;
    // The project is what the file holds: nothing to save yet, its mute and solo states the saved ones.
    p->bDirty = 0;
    p->bExtraDirty = 0;
    Project_SetModified(p, 0);
}

NKRESULT Project_ReadFile(const wchar_t* path, tPROJECT** out, uint32_t* version)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    if (version)
        *version = 0;
    if (!path || !*path || wcslen(path) >= PROJECT_PATH_MAX)
        return NK_E_INVALIDARG;
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
        return NK_E_OPENFAILED;
    tPROJECT* p = Project_Create();
    if (!p)
        return NK_E_OUTOFMEMORY;
    Project_PrepareForRead(p);
    NKRESULT hr = Project_ReadInto(p, path, nullptr, nullptr, version);
    if (NK_FAILED(hr)) {
        Project_Destroy(p, 1);
        return hr;
    }
    Project_MarkRead(p);
    *out = p;
    return hr;
}

namespace {

// The work beside a save's writing, on helper threads: what the save keeps of the old file (each
// new name costs a search of the whole folder under Wine, which the writing need not wait for),
// the new file's note, and its bytes handed to the disk as it grows, so that the flush that ends
// the save waits only on the last of them (the file's own flush afterwards is what makes it
// whole). The note and the flushing have a thread of their own: the file is noted while its first
// bytes are written (a run ended before the note is made leaves the file, as one ended between
// its making and its note would), and the disk is kept busy from the first step on, whatever the
// keep takes. Without a thread the work is done here.
class CSaveHelper {
public:
    explicit CSaveHelper(const tSAVEKEEP* keep) : m_keep(keep)
    {
        m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (keep && keep->pfnKeep)
            m_keeper = CreateThread(nullptr, 128 * 1024, KeepMain, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (!m_keeper)
            Keep();
    }
    CSaveHelper(const CSaveHelper&) = delete;
    CSaveHelper& operator=(const CSaveHelper&) = delete;
    ~CSaveHelper() { Stop(); }

    // The file the save writes (path names it), noted and handed to the disk from now on as it
    // grows.
    void Flush(HANDLE file, const wchar_t* path)
    {
        m_file = file;
        m_path = path;
        if (m_stop && !m_flusher)
            m_flusher = CreateThread(nullptr, 64 * 1024, FlushMain, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (!m_flusher)
            Note();
    }
    // The file's note (null: none could be made); once Stop returned.
    HANDLE Noted() const { return m_note; }
    // No flush of the helper starts after this (one may still run until Stop).
    void EndFlushing()
    {
        if (m_stop)
            SetEvent(m_stop);
    }
    // Once this returns the keep is done and the helpers touch the file no more.
    void Stop()
    {
        EndFlushing();
        for (HANDLE* thread : {&m_keeper, &m_flusher}) {
            if (*thread) {
                WaitForSingleObject(*thread, INFINITE);
                CloseHandle(*thread);
                *thread = nullptr;
            }
        }
        if (m_stop)
            CloseHandle(m_stop);
        m_stop = nullptr;
    }

private:
    // Small files are flushed once at the end: a step is what the disk takes in a few
    // milliseconds.
    static constexpr int64_t kStep = 8 * 1024 * 1024;

    void Keep()
    {
        if (m_keep && m_keep->pfnKeep)
            m_keep->pfnKeep(m_keep->pContext);
    }

    void Note()
    {
        m_note = NkTempNote_Add(m_path, m_file);
        if (m_keep && m_keep->hNoted)
            SetEvent(m_keep->hNoted);
    }

    static DWORD WINAPI KeepMain(void* self)
    {
        static_cast<CSaveHelper*>(self)->Keep();
        return 0;
    }

    static DWORD WINAPI FlushMain(void* self)
    {
        CSaveHelper* me = static_cast<CSaveHelper*>(self);
        me->Note();
        int64_t flushed = 0;
        while (WaitForSingleObject(me->m_stop, 2) == WAIT_TIMEOUT) {
            LARGE_INTEGER size;
            if (!GetFileSizeEx(me->m_file, &size))
                break;
            if (size.QuadPart - flushed < kStep)
                continue;
            flushed = size.QuadPart;
            FlushFileBuffers(me->m_file);
        }
        return 0;
    }

    const tSAVEKEEP* m_keep;
    HANDLE m_file = nullptr;
    const wchar_t* m_path = nullptr;
    HANDLE m_note = nullptr;
    HANDLE m_stop = nullptr;
    HANDLE m_keeper = nullptr;
    HANDLE m_flusher = nullptr;
};

} // namespace

NKRESULT Project_WriteFileBeside(tPROJECT* project, const wchar_t* path, tPROJFILEJOB* job, const tSAVEKEEP* keep)
{
    if (!project)
        return NK_E_POINTER;
    size_t length = path ? wcslen(path) : 0;
    // The file is written beside the target and takes its place only once it is whole.
    static const wchar_t kSuffix[] = L".saving";
    if (!length || length + wcslen(kSuffix) >= MAX_PATH)
        return NK_E_INVALIDARG;
    wchar_t temp[MAX_PATH];
    wcscpy(temp, path);
    wcscat(temp, kSuffix);
    NKRESULT hr = NK_S_OK;
    HANDLE note = nullptr;
    bool made = false;
    {
        // The keep goes on while the file is made; the file is the writing thread's own.
        CSaveHelper helper(keep);
        HANDLE file = CreateFileW(temp, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        made = file != INVALID_HANDLE_VALUE;
        if (!made)
            hr = NK_E_OPENFAILED;
        CFileHandleStream* stream = NK_SUCCEEDED(hr) ? FileStream_Construct(nullptr) : nullptr;
        if (NK_SUCCEEDED(hr))
            hr = stream ? FileStream_SetHandle(stream, file) : NK_E_OUTOFMEMORY;
        if (NK_SUCCEEDED(hr)) {
            // Noted by the helper as the writing begins: a save ended part way leaves the file to
            // the next start, which deletes it.
            helper.Flush(file, temp);
            CProjectLock lock(project, 0);
            hr = ProjectFile_Write(file, FileStream_AsIStream(stream), project, 0, job);
        }
        if (stream)
            FileStream_AsIStream(stream)->Release();
        // A flush of the helper's still running covers part of this one.
        helper.EndFlushing();
        if (NK_SUCCEEDED(hr) && !FlushFileBuffers(file))
            hr = NK_E_FAIL;
        helper.Stop();
        note = helper.Noted();
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    if (NK_SUCCEEDED(hr) && !MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        hr = HRESULT_FROM_WIN32(GetLastError());
    if (NK_FAILED(hr)) {
        if (made)
            DeleteFileW(temp);
        if (keep && keep->pfnUndo)
            keep->pfnUndo(keep->pContext);
    }
    if (NK_SUCCEEDED(hr) && keep && keep->pNewNote)
        *keep->pNewNote = note;
    else
        NkTempNote_Remove(note);
    return hr;
}

void Project_MarkSaved(tPROJECT* project)
{
    if (!project)
        return;
    // The file now holds the project as this build keeps it.
    project->bForeignFile = 0;
    project->dwUnkept = 0;
    project->bExtraDirty = 0;
    Project_SetDirtyFlag(project, 0);
    // The save is the history's clean point: undoing past it makes the project modified again.
    Project_SetModified(project, 0);
}

NKRESULT Project_WriteFile(tPROJECT* project, const wchar_t* path)
{
    if (!project)
        return NK_E_POINTER;
    size_t length = path ? wcslen(path) : 0;
    if (!length || length + 8 >= MAX_PATH)
        return NK_E_INVALIDARG;
    // The file stores the path it is written to (moved media are found from it); the project keeps
    // that name only once the file is in place.
    wchar_t oldPath[PROJECT_PATH_MAX];
    wcscpy(oldPath, project->szPath);
    int32_t wasUntitled = project->bUntitled;
    NKRESULT hr = Project_SetPathName(project, path);
    if (NK_SUCCEEDED(hr))
        hr = Project_WriteFileBeside(project, path, nullptr);
    if (NK_FAILED(hr)) {
        Project_RestorePathName(project, oldPath, wasUntitled);
        return hr;
    }
    Project_MarkSaved(project);
    return NK_S_OK;
}

void Project_RestorePathName(tPROJECT* project, const wchar_t* path, int32_t untitled)
{
    if (!project || !path)
        return;
    CProjectLock lock(project, 1);
    wcsncpy(project->szPath, path, PROJECT_PATH_MAX - 1);
    project->szPath[PROJECT_PATH_MAX - 1] = 0;
    project->bUntitled = untitled;
}

// ---- settling the pools of a project just read ----

namespace {

// The records that give way, each with the one its takes go to: looked up once for every take of
// the project. So too their streams, each with the one a segment list names instead.
template <typename T>
class CRetargets {
public:
    template <typename Pairs>
    explicit CRetargets(const Pairs& pairs)
    {
        // A quarter full: the walk over every take looks up each.
        m_table.Reserve(pairs.size() * 2);
        for (const auto& pair : pairs)
            m_table.At(pair.first) = pair.second;
    }
    // Whether the table holds from; *to is what goes instead (null for a stream with none).
    bool Find(const T* from, T** to) const
    {
        T* const* found = m_table.Find(from);
        if (!found)
            return false;
        *to = *found;
        return true;
    }
    // The record that takes of media go to instead, or null.
    T* Find(const T* from) const
    {
        T* to = nullptr;
        return Find(from, &to) ? to : nullptr;
    }

private:
    CPointerTable<T, T*> m_table;
};

void RetargetTake(tTAKE* take, void* context)
{
    if (!take->pMedia)
        return;
    if (tMEDIA* to = static_cast<const CRetargets<tMEDIA>*>(context)->Find(take->pMedia))
        take->pMedia = to;
}

uint32_t SampleRateOf(const tMEDIASTREAM* s)
{
    return s->nType == MEDIASTREAM_AUDIO && s->audio.pFormat ? s->audio.pFormat->nSamplesPerSec : 0;
}

// Whether a segment list cut with the one record's streams is the list cut with the other's: the
// same streams, alike in all a cut reads of them.
bool CutsAlike(const tMEDIA* a, const tMEDIA* b)
{
    if (((a->dwFlags ^ b->dwFlags) & MEDIAF_OFFLINE) || Media_GetStreamCount(a) != Media_GetStreamCount(b))
        return false;
    for (int32_t i = 0; i < Media_GetStreamCount(a); ++i) {
        const tMEDIASTREAM* x = Media_GetStream(a, i);
        const tMEDIASTREAM* y = Media_GetStream(b, i);
        if (x->nType != y->nType || x->nTypeIndex != y->nTypeIndex || x->tLength != y->tLength ||
            ((x->dwFlags ^ y->dwFlags) & STREAMF_UNUSABLE) || SampleRateOf(x) != SampleRateOf(y) ||
            (x->nType == MEDIASTREAM_AUDIO && !x->audio.pFormat != !y->audio.pFormat))
            return false;
    }
    return true;
}

// The segment lists a read cut name the streams of the records that give way: they name those of
// the records the takes now use. A list whose streams differ in what a cut reads is cut again.
struct tLISTRETARGETS {
    std::vector<std::pair<tMEDIASTREAM*, tMEDIASTREAM*>> streams;
    bool alike = true;
};

bool HasSegments(const tTRACK* t)
{
    return t->pSegments && t->pSegments->nCount > 0;
}

void RetargetSegments(tTRACK* t, const CRetargets<tMEDIASTREAM>& streams)
{
    if (!HasSegments(t) || !t->pSegmentSlots)
        return;
    // The segments name their slots in the track's slot list (and the empty slot names no stream).
    auto* slot = static_cast<tSEGSLOT*>(t->pSegmentSlots->pItems);
    for (int32_t i = 0, n = t->pSegmentSlots->nCount; i < n; ++i) {
        tMEDIASTREAM* to = nullptr;
        if (slot[i].pStream && streams.Find(slot[i].pStream, &to))
            slot[i].pStream = to;
    }
}

// The takes of a big project are retargeted a band of tracks at a time on the band threads: the
// walk waits on memory (an event and a take far apart for each), and the waits of several threads
// overlap. Only the takes' media are written, each by one thread (and each track's segment list
// by the thread of its band).
void RetargetTakes(tPROJECT* project, const CRetargets<tMEDIA>& retargets,
                   const std::unordered_map<tMEDIA*, tMEDIA*>& shared)
{
    const int32_t tracks = project->pTracks ? project->pTracks->nCount : 0;
    if (tracks <= 0)
        return;
    auto** list = static_cast<tTRACK**>(project->pTracks->pItems);
    int64_t events = 0;
    bool lists = false;
    for (int32_t t = 0; t < tracks; ++t) {
        events += Track_GetEventCount(list[t]);
        lists = lists || HasSegments(list[t]);
    }
    tLISTRETARGETS streams;
    if (lists) {
        for (const auto& [mine, theirs] : shared) {
            streams.alike = streams.alike && CutsAlike(mine, theirs);
            for (int32_t i = 0; i < Media_GetStreamCount(mine); ++i) {
                tMEDIASTREAM* s = Media_GetStream(mine, i);
                streams.streams.emplace_back(s, Media_FindNthStream(theirs, s->nType, s->nTypeIndex));
            }
        }
        // The engines read the lists without the lock.
        for (int32_t t = 0; t < tracks; ++t)
            if (HasSegments(list[t])) {
                Track_HoldForEdit(list[t]);
                if (!streams.alike)
                    list[t]->dwFlags |= TRKF_CONTENTCHANGED;
            }
    }
    const CRetargets<tMEDIASTREAM> streamTable(streams.streams);
    // About four units a take: from some 65,000 takes the bands pay.
    Parallel_ForBands(tracks, events * 4 / tracks + 1, [&](int32_t first, int32_t end) {
        Project_ForEachTakeOfTracks(project, first, end - first, RetargetTake,
                                    const_cast<CRetargets<tMEDIA>*>(&retargets));
        if (lists)
            for (int32_t t = first; t < end; ++t)
                RetargetSegments(list[t], streamTable);
    });
}

} // namespace

NKRESULT Project_SettleMediaPools(tPROJECT* project)
{
    if (!project)
        return NK_E_POINTER;
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    if (!app)
        return NK_E_OUTOFMEMORY;
    tMEDIAPOOL* pool = &project->mediaPool;
    if (!pool->bTree)
        return NK_S_OK;
    // The records of the project's pool whose path the application already holds in a record of its
    // own: the application's record is kept, with the settings the project stored.
    std::unordered_map<tMEDIA*, tMEDIA*> shared;
    const auto* shares = static_cast<const tMEDIASHARES*>(project->pMediaShares);
    NKRESULT hr = NK_S_OK;
    try {
        for (tMEDIAPOOLNODE* n = MediaPool_First(pool); n && n != MediaPool_EndNode(pool);
             n = MediaPoolIter_Next(pool, n)) {
            tMEDIA* mine = n->pMedia;
            tMEDIA* theirs = nullptr;
            bool standIn = false;
            if (shares) {
                auto it = shares->byPath.find(Persist_LowerPath(mine->szPath));
                standIn = it != shares->byPath.end() && it->second.taken && it->second.standIn == mine;
            }
            if (NK_FAILED(MediaPool_Find(app, mine->szPath, &theirs)) || !theirs || theirs == mine)
                continue;
            // A file that changed since the application's record read it: that record reads it again,
            // as this read did.
            bool reread = !standIn && !(mine->dwFlags & MEDIAF_OFFLINE) && !MetaPath_IsMeta(mine->szPath) &&
                          (mine->nFileSize != theirs->nFileSize || CompareFileTime(&mine->ftFile, &theirs->ftFile) != 0 ||
                           (FileIndex(mine) && FileIndex(theirs) && FileIndex(mine) != FileIndex(theirs)));
            if (reread)
                (void)Media_ReadAfresh(theirs);
            // The id this read noted serves the record it gives way to, found reading the same file.
            if ((reread || !FileIndex(theirs)) && FileIndex(mine) && mine->nFileSize == theirs->nFileSize &&
                CompareFileTime(&mine->ftFile, &theirs->ftFile) == 0)
                SetFileIndex(theirs, FileIndex(mine));
            hr = Media_ApplyStreamSettingsFrom(theirs, mine);
            if (NK_FAILED(hr))
                break;
            shared.emplace(mine, theirs);
        }
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
    if (!shared.empty()) {
        // Every take follows its media to the shared record (the paths are the same: no take changes
        // what it plays).
        try {
            CRetargets<tMEDIA> retargets(shared);
            RetargetTakes(project, retargets, shared);
        } catch (const std::bad_alloc&) {
            return NK_E_OUTOFMEMORY;
        }
        for (const auto& pair : shared) {
            tMEDIAPOOLNODE* node = MediaPool_FindNode(pool, pair.first->szPath);
            if (!node || node == MediaPool_EndNode(pool))
                continue;
            int32_t uses = node->nUseCount;
            // The project's own record goes with its last use (its node with it), all given at once.
            if (uses > 0)
                MediaPool_ReleaseNodeBy(pool, node, uses, 1, nullptr, 0);
            node = MediaPool_FindNode(pool, pair.second->szPath);
            if (node && node != MediaPool_EndNode(pool) && node->pMedia == pair.first) {
                MediaPool_EraseNode(pool, node);
            }
            NKRESULT ins = MediaPool_Insert(pool, pair.second);
            if (NK_FAILED(ins)) {
                hr = ins;
                break;
            }
            node = MediaPool_FindNode(pool, pair.second->szPath);
            if (uses > 0 && node && node != MediaPool_EndNode(pool))
                MediaPool_AddRefNodeBy(pool, node, uses, 0);
        }
    }
    // A stand-in that did not give way to the application's record reads its file itself (and the
    // segment lists a read cut are cut again: what it finds may differ).
    if (shares)
        for (const auto& [key, share] : shares->byPath)
            if (share.taken && !shared.count(share.standIn)) {
                (void)Media_Reopen(share.standIn, 1);
                for (int32_t t = 0; project->pTracks && t < project->pTracks->nCount; ++t)
                    if (tTRACK* track = static_cast<tTRACK**>(project->pTracks->pItems)[t]; HasSegments(track))
                        track->dwFlags |= TRKF_CONTENTCHANGED;
            }
    NKRESULT all = MediaPool_InsertAll(app, pool);
    FreeMediaShares(project);
    return NK_FAILED(hr) ? hr : all;
}

// ---- the folders a project writes into ----

namespace {

// Whether a file can be made, opened for reading and writing and deleted in the folder.
bool FolderIsWritable(const wchar_t* folder)
{
    if (!folder || !*folder)
        return false;
    DWORD attributes = GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    wchar_t temp[MAX_PATH];
    if (!GetTempFileNameW(folder, L"MOO", 0, temp))
        return false;
    HANDLE file = CreateFileW(temp, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    if (ok)
        CloseHandle(file);
    return DeleteFileW(temp) && ok;
}

// The program's folder with its trailing backslash, or else the system's temporary folder.
void FallbackFolder(wchar_t* folder, DWORD capacity)
{
    wchar_t program[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (n && n < MAX_PATH) {
        *const_cast<wchar_t*>(Str_FileNamePart(program)) = 0;
        if (FolderIsWritable(program) && wcslen(program) < capacity) {
            wcscpy(folder, program);
            return;
        }
    }
    if (!GetTempPathW(capacity, folder))
        folder[0] = 0;
}

void CheckFolder(wchar_t* folder)
{
    if (!folder[0] || FolderIsWritable(folder))
        return;
    FallbackFolder(folder, PROJECT_PATH_MAX);
}

} // namespace

void Project_CheckFolders(tPROJECT* project)
{
    if (!project)
        return;
    CheckFolder(project->szRecordFolder);
    CheckFolder(project->szPrerenderFolder);
}

// ---- files of older versions ----

NKRESULT Project_UpgradeVideoTracks(tPROJECT* project)
{
    if (!project)
        return NK_E_POINTER;
    NKRESULT result = NK_S_OK;
    for (int32_t t = 0; project->pTracks && t < project->pTracks->nCount; ++t) {
        tTRACK* track = static_cast<tTRACK**>(project->pTracks->pItems)[t];
        if (!track || track->nType != TRACKTYPE_VIDEO)
            continue;
        tVIDEOTRACKBLOCK& v = track->block.video;
        if (!(v.dwSwitches & VTRKSW_COMPOSITEPARENT))
            continue;
        // Older files kept a parent's compositing in the track's own slots.
        v.parentComposite.nMode = v.composite.nMode;
        v.parentComposite.fLevel = v.composite.fLevel;
        v.parentComposite.clsidCompositor = v.composite.clsidCompositor;
        v.composite.nMode = 3;
        v.composite.fLevel = 0.0f;
        v.composite.clsidCompositor = GUID_NULL;
        if (v.composite.pTrackMotion && !v.parentComposite.pTrackMotion) {
            v.parentComposite.pTrackMotion = v.composite.pTrackMotion;
            v.composite.pTrackMotion = nullptr;
        }
        if (v.composite.pCompositorChain && v.composite.pCompositorChain->nCount && !v.parentComposite.pCompositorChain) {
            v.parentComposite.pCompositorChain = v.composite.pCompositorChain;
            v.composite.pCompositorChain = nullptr;
            if (v.dwSwitches & 0x200) {
                v.parentComposite.nMode = 1000;
                v.dwSwitches &= ~0x200u;
            }
        }
        // The mask generators of older files are effects of the track.
        tNKLIST* mask = v.pMaskChain;
        if (mask && mask->nCount) {
            if (!v.pFxChain) {
                v.pFxChain = mask;
                v.pMaskChain = nullptr;
            } else if (v.pFxChain->nItemSize == mask->nItemSize &&
                       (v.pFxChain->dwFlags & NKLIST_HEAP) == (mask->dwFlags & NKLIST_HEAP)) {
                int32_t moved = (mask->dwFlags & NKLIST_HEAP)
                                    ? NkList_MoveItemsBetweenHeapLists(mask, 0, v.pFxChain, -1, mask->nCount)
                                    : NkList_InsertList(v.pFxChain, -1, mask->pItems, mask->nCount);
                if (moved < 0) {
                    if (NK_SUCCEEDED(result))
                        result = NK_E_OUTOFMEMORY;
                } else if (!(mask->dwFlags & NKLIST_HEAP)) {
                    NkList_DeleteList(mask, 0, -1, 0);
                }
            }
        }
    }
    return result;
}
