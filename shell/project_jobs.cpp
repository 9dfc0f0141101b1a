// Opening and saving a project as background jobs. Opening reads the file on the job worker into a
// new project that no window sees yet; only when the read succeeded does the user-interface phase
// deal with missing media, make the project current, retire the previous one and settle the media
// pools. Saving writes beside the file on the worker and swaps it in only when whole.
#include "shell/project_jobs.h"

#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "include/prefs.h"
#include "jobs.h"
#include "media/media.h"
#include "media/media_frame.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/event_groups.h"
#include "model/model_hooks.h"
#include "model/video_ctx.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/project_media.h"
#include "nkerror.h"
#include "nktempnote.h"
#include "persist/edl_export.h"
#include "persist/persist.h"
#include "persist/undo_buffer.h"
#include "render/external_media.h"
#include "resources/frame_res.h"
#include "resources/media_res.h"
#include "resources/render_res.h"
#include "framework/helpers.h"
#include "nkerror.h"
#include "shell/missing_media.h"
#include "shell/app_trace.h"
#include "shell/current_project.h"
#include "framework/jobs.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_status.h"
#include "shell/missing_media.h"
#include "shell/shell.h"
#include "transport/transport.h"
#include "video/prerender_cache.h"
#include "shell/wait_cursor.h"

namespace {

const NKRESULT NK_E_CREATEFILE = static_cast<NKRESULT>(0x8004E006);
const NKRESULT NK_S_NOTHINGTOCOPY = static_cast<NKRESULT>(0x0004E001);
const NKRESULT NK_S_MEDIARENAMED = static_cast<NKRESULT>(0x0004E00B);

// A caller waiting for its job's end (user-interface thread only).
struct tJOBWAIT {
    uint32_t id;
    NKRESULT result;
    int done;
};

std::vector<tJOBWAIT*> s_Waits;
uint32_t s_NextWaitId = 1;

tJOBWAIT* FindWait(uint32_t id)
{
    for (tJOBWAIT* w : s_Waits)
        if (w->id == id)
            return w;
    return nullptr;
}

// The preferences a cut of the segment lists reads.
struct tCUTPREFS {
    uint32_t audioQuickFade, videoQuickFade, autoCrossfade;
    int64_t audioQuickFadeLength, videoQuickFadeLength;
    bool operator==(const tCUTPREFS&) const = default;
};

tCUTPREFS CutPrefs()
{
    return {g_Prefs.audioQuickFade, g_Prefs.videoQuickFade, g_Prefs.autoCrossfade, g_Prefs.audioQuickFadeLength,
            g_Prefs.videoQuickFadeLength};
}

// The record of an open or save job.
struct tPROJJOB {
    tBGFILEJOB   head;
    tPROJECT*    project;
    int32_t      mode;           // the caller's open mode (the reader ignores it)
    int32_t      missingMedia;
    NKRESULT     followUp;       // 0 or 0x4E010
    uint32_t     version;
    int32_t      trackLimit;
    int32_t      inlineRun;      // the phases run on the caller's thread, one after the other
    uint32_t     waitId;
    tPROJFILEJOB file;
    tCUTPREFS    cutPrefs;       // opening: those the read cut the segment lists with
    wchar_t      oldPath[PROJECT_PATH_MAX];   // saving: the name to give back on failure
    int32_t      wasUntitled;
    int32_t      fileOpenTraced;
    HANDLE       keepDone;       // saving while tracing: set once the keep of the old file is made
    HANDLE       noted;          // saving while tracing: set once the new file is noted
    std::vector<std::wstring>* made;   // trimmed copies: the files written so far
};

void OnFileProgress(void* context, int32_t percent)
{
    tPROJJOB* job = static_cast<tPROJJOB*>(context);
    // The file is open (for a save, its ".saving" and the copy of the file it replaces exist; the
    // copy and the notes are made on the save's helper threads, waited for here while tracing): a
    // test holds the job here (TOVIN_TEST_DELAY) to end the run part way.
    if (!job->fileOpenTraced) {
        job->fileOpenTraced = 1;
        if (job->noted)
            WaitForSingleObject(job->noted, INFINITE);
        if (job->keepDone)
            WaitForSingleObject(job->keepDone, INFINITE);
        App_TraceStep(job->head.head.title == IDS_JOB_SAVING ? "SaveJob.FileOpen" : "OpenJob.FileOpen");
    }
    SetJobProgress(&job->head.head, percent);
}

tPROJJOB* MakeJob(PFNJOBRUN run, UINT title, int context, const wchar_t* path)
{
    tPROJJOB* job = reinterpret_cast<tPROJJOB*>(CreateJob(sizeof(tPROJJOB)));
    if (!job)
        return nullptr;
    job->head.head.run = run;
    job->head.head.title = title;
    job->head.head.errorContext = context;
    job->head.head.flags |= JOBF_MODAL | JOBF_REPORT | JOBF_NAMEDFILE;
    if (path) {
        wcsncpy(job->head.path, path, MAX_PATH - 1);
        job->head.path[MAX_PATH - 1] = 0;
    }
    // The reader and writer poll the job's cancel bit (bit 0 of its flags) and report their share.
    job->file.pFlags = reinterpret_cast<volatile LONG*>(&job->head.head.flags);
    job->file.pfnSetProgress = OnFileProgress;
    job->file.pContext = job;
    return job;
}

bool CanQueue()
{
    tJOBQUEUE* q = g_JobQueue;
    return q && q->thread && g_hFrame && IsWindow(g_hFrame) && App_IsUIThread();
}

// Without a worker or a frame the job's two phases run here and it is freed (its phase 1 result is
// returned); else it is queued, and a job that could not be queued is discarded and freed.
NKRESULT RunOrQueue(tBGJOB* head, void (*discard)(tBGJOB* job))
{
    if (!CanQueue()) {
        head->result = head->run(head, 0);
        const NKRESULT result = head->run(head, 1);
        FreeJob(head);
        return result;
    }
    const NKRESULT hr = QueueJob(head);
    if (NK_FAILED(hr)) {
        if (discard)
            discard(head);
        FreeJob(head);
    }
    return hr;
}

// Ends the job's run for its waiting caller (from phase 1, on the user-interface thread).
NKRESULT Finish(tPROJJOB* job, NKRESULT result)
{
    if (tJOBWAIT* w = FindWait(job->waitId)) {
        w->result = result;
        w->done = 1;
    }
    return result;
}

// Queues the job, or runs both phases here when there is no worker and frame to run them; then
// waits when asked. What the caller gets back.
NKRESULT Run(tPROJJOB* job, int wait, int* reported)
{
    if (reported)
        *reported = 0;
    tBGJOB* head = &job->head.head;
    if (!CanQueue()) {
        job->inlineRun = 1;
        NKRESULT result = head->run(head, 0);
        head->result = result;
        result = head->run(head, 1);
        FreeJob(head);
        return result;
    }
    tJOBWAIT w = {s_NextWaitId++, NK_E_CANCELLED, 0};
    if (wait) {
        job->waitId = w.id;
        head->flags |= JOBF_QUIET;
        s_Waits.push_back(&w);
    }
    NKRESULT hr = QueueJob(head);
    if (NK_FAILED(hr)) {
        if (wait)
            s_Waits.erase(std::find(s_Waits.begin(), s_Waits.end(), &w));
        head->result = NK_E_CANCELLED;
        head->run(head, 1);
        FreeJob(head);
        return hr;
    }
    if (!wait) {
        if (reported)
            *reported = 1;
        return NK_S_OK;
    }
    // The caller shows the job's outcome. A job that ends without its user-interface phase (the
    // frame went away) counts as cancelled.
    while (!w.done && Job_IsLive(head) && g_MainFrame) {
        PumpMessages();
        if (!w.done && Job_IsLive(head))
            MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    s_Waits.erase(std::find(s_Waits.begin(), s_Waits.end(), &w));
    return w.result;
}

void NoteRecent(tPROJECT* project)
{
    if (project && !project->bUntitled && !(g_AppFlags & APPF_NOWINDOW) && g_hFrame)
        RecentFiles_Add(g_hFrame, project->szPath, &g_RecentFiles);
}

// ---- opening ----

NKRESULT OpenWorkerPhase(tPROJJOB* job)
{
    tPROJECT* p = job->project;
    if (!p || !job->head.path[0])
        return NK_S_OK;
    if (!job->inlineRun)
        Project_SetOwnerThread(p, GetCurrentThreadId());
    // The segment lists are cut while the read goes on, not by the timeline's first look after it.
    job->file.bBuildSegments = 1;
    job->cutPrefs = CutPrefs();
    NKRESULT hr = Project_ReadInto(p, job->head.path, &job->file, &job->trackLimit, &job->version);
    if (NK_FAILED(hr))
        return hr;
    job->missingMedia = job->file.bMissingMedia;
    if (job->version && job->version < 0x50000)
        job->head.head.errorContext = JOBCTX_OPEN_OLDVERSION;
    if (job->version && job->version <= 0x40000) {
        CProjectLock lock(p, 1);
        NKRESULT upgraded = Project_UpgradeVideoTracks(p);
        if (NK_FAILED(upgraded))
            return upgraded;
    }
    if (hr != NK_S_OK)
        job->followUp = hr;
    if (job->trackLimit)
        job->followUp = NK_S_FEATURESDROPPED;
    return NK_S_OK;
}

NKRESULT OpenInterfacePhase(tPROJJOB* job, NKRESULT result)
{
    tPROJECT* p = job->project;
    if (!p)
        return result;
    if (!job->inlineRun)
        Project_SetOwnerThread(p, GetCurrentThreadId());
    // The pool holds one use of each of its media for itself; the reader gave only the takes theirs.
    {
        CProjectLock lock(p, 1);
        tMEDIAPOOL* pool = &p->mediaPool;
        if (pool->bTree)
            for (tMEDIAPOOLNODE* n = MediaPool_First(pool); n && n != MediaPool_EndNode(pool);
                 n = MediaPoolIter_Next(pool, n))
                MediaPool_AddRefNode(pool, n, 0);
    }
    if (NK_SUCCEEDED(result))
        Project_MarkRead(p);
    if (NK_SUCCEEDED(result) && job->missingMedia) {
        NKRESULT resolved = Project_ResolveMissingMedia(p);
        if (NK_FAILED(resolved))
            result = resolved;
    }
    if (NK_FAILED(result)) {
        // The current project stays as it was; nothing of the file is kept.
        Project_Destroy(p, 1);
        job->project = nullptr;
        return result;
    }
    Project_CheckFolders(p);
    if (p->szRecordFolder[0]) {
        wcsncpy(g_RecordFolder, p->szRecordFolder, 259);
        g_RecordFolder[259] = 0;
        wcscpy(g_RecordFolder2, g_RecordFolder);
    }
    tPROJECT* previous;
    {
        CWaitCursor wait;
        ModelHook_ScriptFlagChange(1);
        previous = App_SetCurrentProject(p);
        ModelHook_ScriptFlagChange(2);
        Project_ResetVideoBuffers(p);
        PrerenderCache_AttachLoaded(p);
    }
    job->project = nullptr;
    if (previous)
        Project_Destroy(previous, 1);
    // The Trimmer opens the media it remembers again, now from the program's pool.
    ModelHook_TrimmerSuspendMedia(p, 1);
    Project_PublishPathName(p);
    App_UpdateWindowTitle(p, nullptr);
    NoteRecent(p);
    Project_CaptureSavedMuteSolo(p);
    App_OrChanges(&g_PendingChanges, GENCHG_DIRTY);
    if (g_hFrame)
        UpdateStatusBar();
    NKRESULT settled;
    // What the read found of its events spares the passes over them with nothing to do (not
    // after missing media were resolved, which may change events).
    const uint32_t read = job->missingMedia ? 0u : job->file.dwEventsRead;
    {
        CProjectLock lock(p, 1);
        settled = Project_SettleMediaPools(p);
        if (NK_SUCCEEDED(settled)) {
            if (!(read & PROJREAD_STRETCHCURRENT))
                Project_UpgradeEventStretch(p);
            Project_QueueLoopAnalysis(p);
        }
        EventGroup_RepairRead(p, (read & PROJREAD_IDSOWN) != 0, (read & PROJREAD_UNCOUNTED) != 0);
        Project_BuildMissingPeaks(p);
    }
    // The same facts spare the timeline's passes when it next takes in the changes.
    uint32_t fresh = 0;
    if (read & PROJREAD_NOSELECTION)
        fresh |= PRJFRESH_NOSELECTION;
    if (read & PROJREAD_NOEDITMARKS)
        fresh |= PRJFRESH_NOEDITMARKS;
    if (read & PROJREAD_NOGROUPMATES)
        fresh |= PRJFRESH_NOGROUPMATES;
    if (read & PROJREAD_NOEVENTENVELOPES)
        fresh |= PRJFRESH_NOEVENTENVELOPES;
    // The lists the read cut stand when nothing since changed the events or the preferences of a
    // cut: no upgrade of an older file's tracks or of stretches, no repair of ids or counts, no
    // media resolved; settling marks the tracks whose media changed.
    const uint32_t untouched = PROJREAD_SEGMENTSBUILT | PROJREAD_STRETCHCURRENT | PROJREAD_IDSOWN | PROJREAD_UNCOUNTED;
    if ((read & untouched) == untouched && NK_SUCCEEDED(settled) && !(job->version && job->version <= 0x40000) &&
        job->cutPrefs == CutPrefs())
        fresh |= PRJFRESH_SEGMENTSBUILT;
    p->dwFreshEvents.store(fresh);
    // The proxies of the project's media are checked once it is the current project.
    if (g_hFrame)
        PostMessageW(g_hFrame, WM_FRAME_BUILDPROXIES, 0, 0);
    // Tracks past the limit were left out of the file's content: told with the follow-up.
    if (job->trackLimit) {
        wchar_t text[200] = L"";
        LoadStringW(GetModuleHandleW(nullptr), IDS_PERSIST_FEATURESDROPPED, text, 200);
        NkErrorHandler_DetailsAddString(NK_S_FEATURESDROPPED, L"%s", text);
    }
        // The project is current now whatever settling did; its failure is only reported.
    if (NK_FAILED(settled))
        return settled;
    return job->followUp ? job->followUp : result;
}

NKRESULT OpenJobRun(tBGJOB* head, int phase)
{
    tPROJJOB* job = reinterpret_cast<tPROJJOB*>(head);
    if (phase == 0)
        return OpenWorkerPhase(job);
    return Finish(job, OpenInterfacePhase(job, head->result));
}

// ---- saving ----

// Removes a file no longer wanted, cutting it shorter a few megabytes at a time first, with a
// pause after each cut: removing or cutting a big file at once holds up the system's file service,
// and with it every thread of the program, for as long as freeing all of its pages takes (a
// quarter of a second and more for 400 MB).
constexpr int64_t kDiscardStep = 4 << 20;
constexpr DWORD kDiscardPauseMs = 25;

// Saves writing their file now: a discard that finds one frees its file at once (see below).
std::atomic<int32_t> g_SavesWriting{0};

// When a save last ended its writing (GetTickCount). Saves often come one soon after another: a
// discard cuts only once no save has written for a while. But a save wants its file's cache
// pages, and the system gives it pages freed a moment before far sooner than pages it has held
// free for a while (a virtual machine hands those back to its host, and each is fetched again:
// 400 MB then take three to five times as long to write). So a discard still waiting, or still
// cutting, when a save starts writing frees its file at once, and so does the save's keep for a
// parking name it takes.
std::atomic<DWORD> g_SaveWritten{0};
constexpr DWORD kDiscardQuietMs = 2000;

bool DiscardMayCut()
{
    return g_SavesWriting.load(std::memory_order_acquire) == 0 &&
           GetTickCount() - g_SaveWritten.load(std::memory_order_acquire) >= kDiscardQuietMs;
}

// A file to discard, with its note (a run ended before the discard is done leaves the file to the
// next start), and the notes of files a save has renamed into place, taken back first (off the
// save's way: a note left by a run ended meanwhile names a file no longer there).
struct tDISCARD {
    HANDLE note;
    HANDLE spent[2];
    wchar_t path[MAX_PATH];
};

DWORD WINAPI DiscardFileMain(void* context)
{
    auto* discard = static_cast<tDISCARD*>(context);
    for (HANDLE spent : discard->spent)
        NkTempNote_Remove(spent);
    const wchar_t* path = discard->path;
    if (!discard->note)
        discard->note = NkTempNote_Add(path, nullptr);
    // A save that comes meanwhile finds the file free: its keep may take the name, removing the
    // file at once (the discard then finds it gone). Else the file goes at once as soon as a save
    // writes, and is cut down only once saves have been quiet.
    while (!DiscardMayCut() && g_SavesWriting.load(std::memory_order_acquire) == 0)
        Sleep(kDiscardPauseMs);
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER size = {};
    if (file != INVALID_HANDLE_VALUE && GetFileSizeEx(file, &size)) {
        for (int64_t left = size.QuadPart; left > 0;) {
            // A save that writes meanwhile takes the rest at once.
            if (!DiscardMayCut())
                left = 0;
            else
                left = left > kDiscardStep ? left - kDiscardStep : 0;
            LARGE_INTEGER at;
            at.QuadPart = left;
            if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(file))
                break;
            if (left)
                Sleep(kDiscardPauseMs);
        }
    }
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    DeleteFileW(path);
    NkTempNote_Remove(discard->note);
    delete discard;
    return 0;
}

// A file smaller than this is removed at once: freeing it holds nothing up for long.
constexpr uint64_t kDiscardLaterBytes = 16u << 20;

uint64_t FileBytes(const wchar_t* path)
{
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &a))
        return 0;
    return (static_cast<uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

// DiscardFileMain on a thread of its own for a big file (here when none can be started). The
// discard takes the file's note, or notes a big file itself, and the spent notes.
void DiscardFileLater(const wchar_t* path, HANDLE note = nullptr, HANDLE spentA = nullptr, HANDLE spentB = nullptr)
{
    tDISCARD* discard = FileBytes(path) >= kDiscardLaterBytes && wcslen(path) < MAX_PATH
                            ? new (std::nothrow) tDISCARD
                            : nullptr;
    if (!discard) {
        DeleteFileW(path);
        NkTempNote_Remove(note);
        NkTempNote_Remove(spentA);
        NkTempNote_Remove(spentB);
        return;
    }
    discard->note = note;
    discard->spent[0] = spentA;
    discard->spent[1] = spentB;
    wcscpy(discard->path, path);
    HANDLE thread = CreateThread(nullptr, 64 * 1024, DiscardFileMain, discard, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread)
        CloseHandle(thread);
    else
        DiscardFileMain(discard);
}

// The names a previous backup is parked under until it is discarded: a save soon after another
// finds the one before still being cut down (its discard holds it), and parks beside it rather
// than free a big file at once by renaming over it.
constexpr int kParkNames = 8;

void ParkName(const wchar_t* path, int k, wchar_t* older)
{
    if (k)
        _snwprintf(older, MAX_PATH, L"%s.bak.old%d", path, k);
    else
        _snwprintf(older, MAX_PATH, L"%s.bak.old", path);
}

// Moves the backup to the first parking name no discard holds; false when there is no backup
// or every name is held. older receives the name.
bool ParkBackup(const wchar_t* path, const wchar_t* bak, wchar_t* older)
{
    for (int k = 0; k < kParkNames; ++k) {
        ParkName(path, k, older);
        if (MoveFileExW(bak, older, MOVEFILE_REPLACE_EXISTING))
            return true;
        const DWORD e = GetLastError();
        if (e != ERROR_SHARING_VIOLATION && e != ERROR_ACCESS_DENIED)
            return false;
    }
    return false;
}

// Gives the backup a second name, the first parking name no discard holds; false when there is no
// backup, the file system has no such names or every name is held. older receives the name.
bool LinkBackupAside(const wchar_t* path, const wchar_t* bak, wchar_t* older)
{
    for (int k = 0; k < kParkNames; ++k) {
        ParkName(path, k, older);
        if (CreateHardLinkW(older, bak, nullptr))
            return true;
        // A name a save ended part way left goes, and so does one whose discard waits to cut it
        // (at once: the save's writing wants the memory it frees); one that a discard holds stays.
        // (Under Wine asking for a name that is not there searches the whole folder: only one
        // that is there is removed.)
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        if (DeleteFileW(older) && CreateHardLinkW(older, bak, nullptr))
            return true;
    }
    return false;
}

// What a save keeps of the file it replaces, made on the save's helper thread while the new file
// is written (each new name costs a search of the whole folder under Wine; the writing does not
// wait for them). The old file takes a second name for its bytes, "<path>.tmp" (the new file is
// renamed over the path, so they stay as they are); with backups on, a copy where the file system
// has no such names. With backups on the backup before takes a second name too, one of the
// parking names, so that once the new file is in place the old one takes the backup's name by a
// rename that frees nothing, and the backup before is discarded under its parking name. Each name
// is noted as it is made: a save ended part way leaves them to the next start, which deletes them
// (the old file and its backup keep their own names). Without backups only a big file is kept,
// to be discarded after the save; a small one goes with the swap.
struct tKEEPOLD {
    const wchar_t* path;
    bool backup;
    wchar_t aside[MAX_PATH];
    wchar_t bak[MAX_PATH];
    wchar_t older[MAX_PATH];
    bool kept;           // aside holds the old file
    HANDLE keptNote;
    bool linked;         // older is a second name of the backup
    bool noBackup;       // there was no backup to link
    HANDLE olderNote;
    HANDLE done;         // set once the keep is made (only while tracing), or null
};

void KeepOldFile(void* context)
{
    tKEEPOLD& k = *static_cast<tKEEPOLD*>(context);
    k.kept = CreateHardLinkW(k.aside, k.path, nullptr) != 0;
    // A name left by a save ended part way is removed only when it is there.
    if (!k.kept && GetLastError() == ERROR_ALREADY_EXISTS && DeleteFileW(k.aside))
        k.kept = CreateHardLinkW(k.aside, k.path, nullptr) != 0;
    // Without either the save goes on: the backup is a convenience.
    k.kept = k.kept || (k.backup && CopyFileW(k.path, k.aside, FALSE));
    if (k.kept)
        k.keptNote = NkTempNote_Add(k.aside, nullptr);
    k.linked = k.kept && k.backup && LinkBackupAside(k.path, k.bak, k.older);
    k.noBackup = k.kept && k.backup && !k.linked && GetLastError() == ERROR_FILE_NOT_FOUND;
    if (k.linked)
        k.olderNote = NkTempNote_Add(k.older, nullptr);
    if (k.done)
        SetEvent(k.done);
}

// The save failed: the project file and the backup stay as they were, and so does what they are
// (the second names go).
void UndoKeepOldFile(void* context)
{
    tKEEPOLD& k = *static_cast<tKEEPOLD*>(context);
    if (k.linked)
        DeleteFileW(k.older);
    if (k.kept)
        DeleteFileW(k.aside);
    k.linked = k.kept = false;
    NkTempNote_Remove(k.olderNote);
    NkTempNote_Remove(k.keptNote);
    k.olderNote = k.keptNote = nullptr;
}

// Writes the project and, with backups on, keeps the file it replaces under ".bak". The old file is
// kept aside while the new one is written and becomes the backup only once the new file is in
// place, so a failed save leaves both the project file and the previous backup as they were. The
// file that goes (the previous backup, or a big old file without backups) is discarded after the
// save.
NKRESULT SaveWithBackup(tPROJJOB* job)
{
    tPROJECT* p = job->project;
    const wchar_t* path = job->head.path;
    if (!p)
        return NK_E_POINTER;
    // A file that is read-only or that another program holds without sharing is not replaced
    // (the file system may allow renaming over it).
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
            return NK_E_CREATEFILE;
        HANDLE probe = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            return NK_E_CREATEFILE;
        CloseHandle(probe);
    }
    tKEEPOLD k = {};
    k.path = path;
    k.backup = g_Prefs.projectBackups != 0;
    const bool keeps = attributes != INVALID_FILE_ATTRIBUTES && wcslen(path) + 10 < MAX_PATH &&
                       (k.backup || FileBytes(path) >= kDiscardLaterBytes);
    if (keeps) {
        _snwprintf(k.aside, MAX_PATH, L"%s.tmp", path);
        _snwprintf(k.bak, MAX_PATH, L"%s.bak", path);
        // The trace's step at the first progress says that the keep is made.
        if (App_IsTracing())
            k.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        job->keepDone = k.done;
    }
    // So too that the new file is noted.
    HANDLE noted = App_IsTracing() ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
    job->noted = noted;
    // The new file's note is taken back off the save's way once the files have their names.
    HANDLE newNote = nullptr;
    const tSAVEKEEP keep = {keeps ? KeepOldFile : nullptr, keeps ? UndoKeepOldFile : nullptr, &k, noted, &newNote};
    g_SavesWriting.fetch_add(1, std::memory_order_acq_rel);
    NKRESULT hr = Project_WriteFileBeside(p, path, &job->file, &keep);
    g_SaveWritten.store(GetTickCount(), std::memory_order_release);
    g_SavesWriting.fetch_sub(1, std::memory_order_acq_rel);
    job->keepDone = nullptr;
    job->noted = nullptr;
    if (k.done)
        CloseHandle(k.done);
    if (noted)
        CloseHandle(noted);
    if (NK_FAILED(hr) || !k.kept) {
        NkTempNote_Remove(newNote);
        return hr;
    }
    if (!k.backup) {
        DiscardFileLater(k.aside, k.keptNote, newNote);
        return hr;
    }
    if (k.linked) {
        // The backup before lives on under its parking name: taking its name frees nothing.
        if (MoveFileExW(k.aside, k.bak, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            DiscardFileLater(k.older, k.olderNote, newNote, k.keptNote);
            return hr;
        } else {
            DeleteFileW(k.aside);
            DeleteFileW(k.older);
            NkTempNote_Remove(k.olderNote);
        }
    } else {
        const bool parked = !k.noBackup && ParkBackup(path, k.bak, k.older);
        if (!MoveFileExW(k.aside, k.bak, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            DeleteFileW(k.aside);
            // Without a backup of this file the one before stays.
            if (parked)
                MoveFileExW(k.older, k.bak, 0);
        } else if (parked) {
            DiscardFileLater(k.older);
        }
    }
    NkTempNote_Remove(k.keptNote);
    NkTempNote_Remove(newNote);
    return hr;
}

NKRESULT SaveJobRun(tBGJOB* head, int phase)
{
    tPROJJOB* job = reinterpret_cast<tPROJJOB*>(head);
    tPROJECT* p = job->project;
    if (phase == 0)
        return SaveWithBackup(job);
    NKRESULT result = head->result;
    if (!p)
        return Finish(job, result);
    if (NK_FAILED(result)) {
        Project_RestorePathName(p, job->oldPath, job->wasUntitled);
        return Finish(job, result);
    }
    Project_MarkSaved(p);
    PrerenderCache_MarkKept(p);
    if (p == g_CurrentProject) {
        Project_PublishPathName(p);
        App_UpdateWindowTitle(p, nullptr);
        App_OrChanges(&g_PendingChanges, GENCHG_DIRTY);
    }
    NoteRecent(p);
    // Loops that arrived since the analysis last ran get theirs now.
    Project_QueueLoopAnalysis(p);
    return Finish(job, NK_S_OK);
}


// ---- copying media ----

// One media file of the project and the name of its copy (empty: left where it is).
struct tCOPYENTRY {
    tMEDIA* media;
    wchar_t from[MAX_PATH];
    wchar_t to[MAX_PATH];
};

struct tMEDIACOPYJOB {
    tBGFILEJOB head;
    tPROJECT* project;
    wchar_t folder[MAX_PATH];
    std::vector<tCOPYENTRY>* table;
    int32_t count;
    int32_t current;
};

void MediaCopyText(tBGJOB* head, wchar_t* buffer, int capacity)
{
    const tMEDIACOPYJOB* job = reinterpret_cast<const tMEDIACOPYJOB*>(head);
    Frame_FormatString(buffer, capacity, IDS_RENDER_COPYING, job->current + 1, job->count > 0 ? job->count : 1);
}

bool InFolder(const wchar_t* path, const wchar_t* folder)
{
    const wchar_t* name = Str_FileNamePart(path);
    size_t n = static_cast<size_t>(name - path), m = wcslen(folder);
    while (n > 0 && (path[n - 1] == L'\\' || path[n - 1] == L'/'))
        --n;
    while (m > 0 && (folder[m - 1] == L'\\' || folder[m - 1] == L'/'))
        --m;
    return n == m && _wcsnicmp(path, folder, n) == 0;
}

NKRESULT MediaCopyWork(tMEDIACOPYJOB* job)
{
    tPROJECT* p = job->project;
    std::vector<tCOPYENTRY>& table = *job->table;
    {
        CProjectLock lock(p, 0);
        tMEDIAPOOL* pool = &p->mediaPool;
        if (pool->bTree)
            for (tMEDIAPOOLNODE* n = MediaPool_First(pool); n && n != MediaPool_EndNode(pool);
                 n = MediaPoolIter_Next(pool, n)) {
                tMEDIA* m = n->pMedia;
                if (!m || (m->dwFlags & (MEDIAF_GENERATED | MEDIAF_SUBCLIP)) || !m->szPath[0])
                    continue;
                tCOPYENTRY e = {};
                e.media = m;
                wcsncpy(e.from, m->szPath, MAX_PATH - 1);
                table.push_back(e);
            }
    }
    job->count = static_cast<int32_t>(table.size());
    if (table.empty())
        return NK_S_NOTHINGTOCOPY;
    const int32_t step = 100 / job->count;
    int32_t copies = 0;
    for (size_t k = 0; k < table.size(); ++k) {
        tCOPYENTRY& e = table[k];
        job->current = static_cast<int32_t>(k);
        if (Job_IsCancelled(&job->head.head))
            return NK_E_CANCELLED;
        if (InFolder(e.from, job->folder))
            continue;
        NKRESULT hr = NK_S_OK;
        int number = 0;
        for (;; ++number) {
            MediaCopy_MakeTargetName(job->folder, Str_FileNamePart(e.from), e.to, number, MAX_PATH);
            const tCOPYPROGRESS range = {copies * step, (copies + 1) * step, &job->head.head};
            hr = CopyFileWithProgress(e.from, e.to, 1, &range);
            if (hr != HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) || number >= 9999)
                break;
        }
        if (NK_FAILED(hr)) {
            e.to[0] = 0;
            return hr;
        }
        ++copies;
        if (number > 0) {
            wchar_t text[800];
            Frame_FormatString(text, 800, IDS_RENDER_RENAMED, Str_FileNamePart(e.from), Str_FileNamePart(e.to));
            NkErrorHandler_DetailsAddString(NK_S_MEDIARENAMED, L"%s", text);
        }
    }
    return NK_S_OK;
}

NKRESULT MediaCopyJobRun(tBGJOB* head, int phase)
{
    tMEDIACOPYJOB* job = reinterpret_cast<tMEDIACOPYJOB*>(head);
    if (phase == 0)
        return MediaCopyWork(job);
    tPROJECT* p = job->project;
    const NKRESULT result = head->result;
    // Every take of a copied file plays the copy from now on.
    if (NK_SUCCEEDED(result) && result != NK_S_NOTHINGTOCOPY && job->table) {
        CProjectLock lock(p, 1);
        for (const tCOPYENTRY& e : *job->table) {
            tMEDIA* media = nullptr;
            if (!e.to[0] || NK_FAILED(MediaPool_Find(&p->mediaPool, e.from, &media)) || media != e.media)
                continue;
            Project_ReplaceMediaFile(p, e.to, e.media, 1);
        }
    }
    delete job->table;
    job->table = nullptr;
    App_OrChanges(&g_PendingChanges, static_cast<uint32_t>(CHG_MEDIAPOOL) | GENCHG_DIRTY);
    return result == NK_S_NOTHINGTOCOPY ? NK_S_OK : result;
}

} // namespace

void MediaCopy_MakeTargetName(const wchar_t* folder, const wchar_t* file, wchar_t* buffer, int number, int size)
{
    if (!buffer || size < 1)
        return;
    std::wstring base = folder ? folder : L"";
    if (!base.empty() && base.back() != L'\\' && base.back() != L'/')
        base += L'\\';
    std::wstring name = file ? file : L"";
    if (number > 0) {
        const size_t dot = name.rfind(L'.');
        const std::wstring suffix = L" - " + std::to_wstring(number);
        if (dot == std::wstring::npos)
            name += suffix;
        else
            name = name.substr(0, dot) + suffix + name.substr(dot);
    }
    const std::wstring all = base + name;
    const size_t n = all.size() < static_cast<size_t>(size - 1) ? all.size() : static_cast<size_t>(size - 1);
    wmemcpy(buffer, all.c_str(), n);
    buffer[n] = 0;
}

NKRESULT Project_QueueMediaCopy(tPROJECT* project, const wchar_t* folder)
{
    if (!project || !folder || !*folder || wcslen(folder) >= MAX_PATH)
        return NK_E_INVALIDARG;
    tMEDIACOPYJOB* job = reinterpret_cast<tMEDIACOPYJOB*>(CreateJob(sizeof(tMEDIACOPYJOB)));
    if (!job)
        return NK_E_OUTOFMEMORY;
    job->table = new (std::nothrow) std::vector<tCOPYENTRY>();
    if (!job->table) {
        FreeJob(&job->head.head);
        return NK_E_OUTOFMEMORY;
    }
    tBGJOB* head = &job->head.head;
    head->run = MediaCopyJobRun;
    head->text = MediaCopyText;
    head->errorContext = JOBCTX_SAVE;
    head->flags |= JOBF_MODAL | JOBF_REPORT | JOBF_NAMEDFILE;
    job->project = project;
    wcscpy(job->folder, folder);
    wcsncpy(job->head.path, folder, MAX_PATH - 1);
    return RunOrQueue(head, [](tBGJOB* h) { delete reinterpret_cast<tMEDIACOPYJOB*>(h)->table; });
}

namespace {

NKRESULT TrimmedCopyJobRun(tBGJOB* head, int phase)
{
    tPROJJOB* job = reinterpret_cast<tPROJJOB*>(head);
    tPROJECT* p = job->project;
    if (phase == 0)
        return ExternalMedia_WriteCopies(p, job->head.path, head, job->made);
    NKRESULT result = head->result;
    if (NK_SUCCEEDED(result)) {
        // Each take plays its copy; the media left without a take leave the pool.
        result = Project_RetargetToTrimmedCopies(p, 1);
        if (NK_SUCCEEDED(result)) {
            CProjectLock lock(p, 1);
            (void)Project_RemoveUnusedMedia(p);
        }
        App_OrChanges(&g_PendingChanges, static_cast<uint32_t>(CHG_MEDIAPOOL) | GENCHG_DIRTY);
    }
    if (NK_FAILED(result)) {
        // Nothing new stays in the folder, and the project keeps its media.
        for (const std::wstring& f : *job->made)
            DeleteFileW(f.c_str());
        CProjectLock lock(p, 1);
        MediaPool_FreeStreamRanges(&p->mediaPool);
    }
    delete job->made;
    job->made = nullptr;
    return Finish(job, result);
}

} // namespace

NKRESULT Project_SaveTrimmedCopies(tPROJECT* project, const wchar_t* folder, int64_t margin)
{
    if (!project)
        return NK_E_POINTER;
    if (!folder || !*folder || wcslen(folder) >= MAX_PATH)
        return NK_E_INVALIDARG;
    NKRESULT hr = Project_CollectUsedMediaRanges(project, margin, 0);
    if (NK_FAILED(hr))
        return hr;
    tPROJJOB* job = MakeJob(TrimmedCopyJobRun, IDS_JOB_SAVINGEXTERNAL, JOBCTX_SAVE, folder);
    if (job)
        job->made = new (std::nothrow) std::vector<std::wstring>();
    if (!job || !job->made) {
        if (job)
            FreeJob(&job->head.head);
        CProjectLock lock(project, 1);
        MediaPool_FreeStreamRanges(&project->mediaPool);
        return NK_E_OUTOFMEMORY;
    }
    job->project = project;
    return Run(job, PROJJOB_WAIT, nullptr);
}

namespace {

struct tEDLJOB {
    tBGFILEJOB head;
    tPROJECT* project;
    int unicode;
};

bool EdlCancelled(void* job)
{
    return Job_IsCancelled(static_cast<tBGJOB*>(job));
}

void EdlProgress(void* job, int percent)
{
    SetJobProgress(static_cast<tBGJOB*>(job), percent);
}

NKRESULT EdlJobRun(tBGJOB* head, int phase)
{
    tEDLJOB* job = reinterpret_cast<tEDLJOB*>(head);
    if (phase != 0)
        return head->result;
    // Beside the target, so a failed or cancelled export leaves the file that was there.
    const std::wstring target = job->head.path, partial = target + L".tmp";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return NK_E_OPENFAILED;
    HANDLE note = NkTempNote_Add(partial.c_str(), file);
    const tEDLPROGRESS progress = {head, EdlCancelled, EdlProgress};
    NKRESULT hr = Edl_Export(file, job->project, job->unicode, &progress);
    if (!CloseHandle(file) && NK_SUCCEEDED(hr))
        hr = NK_E_WRITEFAILED;
    // Nothing to export (0x4E001) writes nothing over the file either.
    if (hr == NK_S_OK && !MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        hr = NK_E_WRITEFAILED;
    if (hr != NK_S_OK)
        DeleteFileW(partial.c_str());
    NkTempNote_Remove(note);
    return hr;
}

} // namespace

NKRESULT Project_QueueEdlExport(tPROJECT* project, const wchar_t* path, int unicode)
{
    if (!project || !path || !*path || wcslen(path) + 4 >= MAX_PATH)
        return NK_E_INVALIDARG;
    Transport_StopAllEntry(1, 1);
    tEDLJOB* job = reinterpret_cast<tEDLJOB*>(CreateJob(sizeof(tEDLJOB)));
    if (!job)
        return NK_E_OUTOFMEMORY;
    tBGJOB* head = &job->head.head;
    head->run = EdlJobRun;
    head->title = IDS_JOB_EDLEXPORT;
    head->errorContext = JOBCTX_EDLEXPORT;
    head->flags |= JOBF_MODAL | JOBF_REPORT | JOBF_NAMEDFILE;
    job->project = project;
    job->unicode = unicode;
    wcscpy(job->head.path, path);
    return RunOrQueue(head, nullptr);
}

NKRESULT Project_OpenJob(tBGJOB* job, int phase)
{
    return OpenJobRun(job, phase);
}

NKRESULT Project_Open(const wchar_t* path, int32_t mode, int wait, int* reported)
{
    if (reported)
        *reported = 0;
    if (path && wcslen(path) >= MAX_PATH)
        return NK_E_INVALIDARG;
    if (!Project_QuerySaveChanges(1, 0))
        return NK_E_CANCELLED;
    NkErrorHandler_DetailsInit();
    // Media no project uses any more are let go before the file's own are opened.
    if (tMEDIAPOOL* app = MediaPool_GetAppPool())
        MediaPool_RemoveUnused(app);
    tPROJECT* p = Project_Create();
    if (!p)
        return NK_E_OUTOFMEMORY;
    Project_PrepareForRead(p);
    Project_ShareAppMedia(p);
    Transport_StopAllEntry(1, 1);
    if (path && *path) {
        NKRESULT named = Project_SetPathName(p, path);
        if (NK_FAILED(named)) {
            Project_Destroy(p, 1);
            return named;
        }
    }
    tPROJJOB* job = MakeJob(OpenJobRun, IDS_JOB_OPENING, JOBCTX_OPEN, path);
    if (!job) {
        Project_Destroy(p, 1);
        return NK_E_OUTOFMEMORY;
    }
    job->project = p;
    job->mode = mode;
    return Run(job, wait, reported);
}

NKRESULT Project_QueueSave(tPROJECT* project, const wchar_t* path, int context, int wait, int* reported)
{
    if (reported)
        *reported = 0;
    if (!project)
        return NK_E_POINTER;
    if (!path || !*path || wcslen(path) + 8 >= MAX_PATH)
        return NK_E_INVALIDARG;
    tPROJJOB* job = MakeJob(SaveJobRun, IDS_JOB_SAVING, context, path);
    if (!job)
        return NK_E_OUTOFMEMORY;
    job->project = project;
    wcscpy(job->oldPath, project->szPath);
    job->wasUntitled = project->bUntitled;
    // The file stores the path it is written to; the project keeps that name only once it is there.
    NKRESULT named = Project_SetPathName(project, path);
    if (NK_FAILED(named)) {
        FreeJob(&job->head.head);
        return named;
    }
    return Run(job, wait, reported);
}
