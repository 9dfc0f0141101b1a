// What the user sees of the undo machinery: Undo, Redo, Undo All and Clear Edit History with their
// menu texts, the many-step runs, merging of repeated edits, and the modified state that the
// history, the save and the mute/solo snapshot decide together.
#include "persist/undo_internal.h"

#include "include/project.h"
#include "include/track.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/project_media.h"
#include "model/track.h"
#include "nkfile.h"
#include "nklist.h"
#include "persist/persist.h"
#include "persist/project_mutesolo.h"
#include "model/app_state.h"
#include "model/model_hooks.h"
#include "include/jobs.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <atomic>

namespace {

// Queues the two file names as detail lines, which belong to the next error box, so a caller that
// shows the box itself has to call this first. The first line carries the line break that
// separates the two.
void AddFileDetails(tUNDOBUFFER* u)
{
    const tUNDOSERVICES* sv = UndoBuffer_GetServices();
    if (!sv->pfnAddDetail)
        return;
    wchar_t line[MAX_PATH + 32];
    _snwprintf(line, MAX_PATH + 32, L"Undo buffer: %s\r\n", u->undo.szPath);
    // _snwprintf writes no terminator when the text fills the buffer, so the last character is set
    // by hand.
    line[MAX_PATH + 31] = 0;
    sv->pfnAddDetail(0, line);
    _snwprintf(line, MAX_PATH + 32, L"Redo buffer: %s", u->redo.szPath);
    line[MAX_PATH + 31] = 0;
    sv->pfnAddDetail(0, line);
}

// A step asks for a hand-off at most once for each thing (stop, suspend, pause).
const int32_t kMaxHandOffs = 3;

// An entry is three 32-bit words (key1, key2, mark). LPTR zeroes the block, so the entries start
// unmarked. A count of 0 still gets room for one entry, which keeps null as the sign of a failed
// allocation.
uint32_t* AllocEntries(int32_t count)
{
    return static_cast<uint32_t*>(LocalAlloc(LPTR, count > 0 ? static_cast<SIZE_T>(count) * 12 : 12));
}

// The keys of the top record's images, 12 bytes an entry.
NKRESULT TopKeys(tUNDOSTACK* s, uint32_t** entries, int32_t* count)
{
    std::vector<tUNDOCHUNKREF> chunks;
    NKRESULT hr = UndoStack_ReadTopChunks(s, &chunks, nullptr);
    if (NK_FAILED(hr))
        return hr;
    uint32_t* e = AllocEntries(static_cast<int32_t>(chunks.size()));
    if (!e)
        return NK_E_OUTOFMEMORY;
    // Entry i starts at word 3 * i, so the keys of image 4 land in words 12 and 13. Word 14, its
    // mark, stays 0 until KeyPairTable_Mark sets it. The outputs are written after this loop, so a
    // failure leaves the caller's values as they were.
    for (size_t i = 0; i < chunks.size(); ++i) {
        e[3 * i] = chunks[i].hdr.nKey[0];
        e[3 * i + 1] = chunks[i].hdr.nKey[1];
    }
    *entries = e;
    *count = static_cast<int32_t>(chunks.size());
    return NK_S_OK;
}

} // namespace

// ---- the modified state ----

void Project_SetModified(tPROJECT* p, int32_t delta)
{
    tUNDOBUFFER* u = UndoBuffer_Of(p);
    if (!u)
        return;
    if (delta != 0) {
        u->nModified += delta;
        u->bAutosave = 1;
    } else {
        // Saved: also what the history could not count (a history cleared by a failure).
        u->nModified = 0;
        if (Project_GetDirtyFlag(p))
            Project_SetDirtyFlag(p, 0);
        MuteSoloSnapshot_Capture(&u->savedMuteSolo, p);
        // Kind 0 belongs to no merge group, so UndoStep_KindsMerge refuses the next edit and it
        // becomes a step of its own. Merged into the record below, it would leave no step that
        // leads back to the saved state.
        UndoStack_SetTopEditKind(&u->undo, 0);
    }
    UndoBuffer_AskRefresh();
}

void Project_RefreshModifiedState(tPROJECT* p)
{
    tUNDOBUFFER* u = UndoBuffer_Of(p);
    // Muting and soloing can change the answer only while the counter is 0; with another count the
    // project is modified whatever the tracks say.
    if (u && u->nModified == 0)
        UndoBuffer_AskRefresh();
}

void Project_CaptureSavedMuteSolo(tPROJECT* p)
{
    tUNDOBUFFER* u = UndoBuffer_Of(p);
    if (u)
        MuteSoloSnapshot_Capture(&u->savedMuteSolo, p);
}

bool UndoBuffer_IsAtSavedMuteSolo(tPROJECT* p)
{
    tUNDOBUFFER* u = UndoBuffer_Of(p);
    return !u || MuteSoloSnapshot_Equals(&u->savedMuteSolo, p);
}

void MuteSoloSnapshot_Init(CMuteSoloSnapshot* s)
{
    if (s)
        *s = CMuteSoloSnapshot{};
}

// Frees what the snapshot holds and resets it to the invalid state, so a second call does nothing.
// The pointers must be null or from malloc, which is why a new snapshot has to be initialized
// before its first capture.
void MuteSoloSnapshot_Destroy(CMuteSoloSnapshot* s)
{
    if (!s)
        return;
    free(s->pTracks);
    free(s->pStrips);
    free(s->pAssignableFx);
    *s = CMuteSoloSnapshot{};
}

// Takes the mute and solo bits of the tracks in list order. The old content goes first and bValid
// is set last, so an early return leaves a snapshot that MuteSoloSnapshot_Equals finds different
// from every project.
NKRESULT MuteSoloSnapshot_Capture(CMuteSoloSnapshot* s, tPROJECT* p)
{
    if (!s)
        return NK_E_POINTER;
    MuteSoloSnapshot_Destroy(s);
    if (!p)
        return NK_E_POINTER;
    tNKLIST* tracks = Project_GetTracks(p);
    int32_t n = tracks ? tracks->nCount : 0;
    if (n > 0) {
        s->pTracks = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * n));
        if (!s->pTracks)
            return NK_E_OUTOFMEMORY;  // left invalid: the project then counts as modified
        for (int32_t i = 0; i < n; ++i) {
            // The list holds track pointers, so the item address is dereferenced once more. Mute
            // becomes bit 0 and solo bit 1: a track that is both muted and soloed is stored as 3.
            uint32_t f = (*static_cast<tTRACK**>(NkList_GetItemAddress(tracks, i)))->dwFlags;
            s->pTracks[i] = ((f & TRKF_MUTE) ? 1u : 0u) | ((f & TRKF_SOLO) ? 2u : 0u);
        }
    }
    s->nTracks = n;
    // The mixer's strips join once the mixer model keeps mute and solo states of its own.
    s->nStrips = 0;
    s->nAssignableFx = 0;
    s->nProjects = 1;
    s->dwProject = 0;
    s->bValid = 1;
    return NK_S_OK;
}

// Compares by position, not by track identity: adding or removing a track gives a difference, and
// so does a reordering that moves a muted track. The bits are packed here exactly as in the
// capture; a change to one packing needs the same change in the other.
bool MuteSoloSnapshot_Equals(const CMuteSoloSnapshot* s, tPROJECT* p)
{
    if (!s || !s->bValid || !p)
        return false;
    tNKLIST* tracks = Project_GetTracks(p);
    int32_t n = tracks ? tracks->nCount : 0;
    if (n != s->nTracks || s->nProjects != 1)
        return false;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t f = (*static_cast<tTRACK**>(NkList_GetItemAddress(tracks, i)))->dwFlags;
        if ((((f & TRKF_MUTE) ? 1u : 0u) | ((f & TRKF_SOLO) ? 2u : 0u)) != s->pTracks[i])
            return false;
    }
    return true;
}

NKRESULT UndoBuffer_GetProjectStamp(tUNDOBUFFER* u, tPROJECTSTAMP* stamp)
{
    if (!u || !stamp)
        return NK_E_POINTER;
    // With an empty undo stack there is no top record to take the number from, so the saved
    // sequence number stands in for it.
    stamp->nSequence = static_cast<int32_t>(u->undo.nCount ? u->undo.hdr.nSequence : u->nSavedSequence);
    stamp->pMuteSolo = nullptr;
    CMuteSoloSnapshot now;
    NKRESULT hr = MuteSoloSnapshot_Capture(&now, u->pProject);
    // The list is created with room for at least one item, so a project without tracks still gets
    // an empty list. ProjectStamp_Equals needs that, because it treats a missing list as a
    // difference.
    if (NK_SUCCEEDED(hr))
        hr = NkList_CreateExZ(&stamp->pMuteSolo, 4, now.nTracks > 0 ? now.nTracks : 1, 16, 0, 0, nullptr, nullptr);
    if (NK_SUCCEEDED(hr) && now.nTracks > 0)
        hr = NkList_InsertList(stamp->pMuteSolo, 0, now.pTracks, now.nTracks);
    // The snapshot is a local work copy and is freed on success and failure alike. A list already
    // created stays with the stamp even if filling it failed, and goes with ProjectStamp_Free.
    MuteSoloSnapshot_Destroy(&now);
    return hr;
}

void ProjectStamp_Free(tPROJECTSTAMP* stamp)
{
    if (stamp && stamp->pMuteSolo) {
        NkList_Destroy(stamp->pMuteSolo);
        stamp->pMuteSolo = nullptr;
    }
}

// A stamp without a list equals nothing, not even another such stamp, so a stamp that could not be
// taken reads as a changed project. The byte comparison works because the items are plain 32-bit
// values.
bool ProjectStamp_Equals(const tPROJECTSTAMP* a, const tPROJECTSTAMP* b)
{
    if (!a || !b || a->nSequence != b->nSequence || !a->pMuteSolo || !b->pMuteSolo)
        return false;
    const tNKLIST* x = a->pMuteSolo;
    const tNKLIST* y = b->pMuteSolo;
    return x->nCount == y->nCount && (x->nCount == 0 || memcmp(x->pItems, y->pItems, 4u * x->nCount) == 0);
}

// ---- merging repeated edits ----

int32_t UndoStep_GroupOfKind(int32_t kind)
{
    if (kind >= 157 && kind <= 183)
        return 1;
    if (kind >= 324 && kind <= 355)
        return 2;
    if (kind >= 356 && kind <= 387)
        return 3;
    if (kind == 552 || kind == 553)
        return 5;
    if (kind == 554)
        return 6;
    if (kind == 555)
        return 7;
    return 0;
}

bool UndoStep_KindsMerge(int32_t a, int32_t b)
{
    // Groups 1 and 2 merge with each other as well as with themselves: kinds 157 and 324 merge,
    // while 157 and 356 (groups 1 and 3) do not. Two kinds of group 0 do not merge, even when they
    // are equal, since 0 is missing from the list below.
    int32_t ga = UndoStep_GroupOfKind(a), gb = UndoStep_GroupOfKind(b);
    if ((ga == 1 || ga == 2) && (gb == 1 || gb == 2))
        return true;
    return ga == gb && (ga == 3 || ga == 5 || ga == 6 || ga == 7);
}

// Returns 1 when the pair is in the table, also when it was marked before, and 0 when the top
// record has no image for it. A null table counts as empty.
int KeyPairTable_Mark(int32_t count, uint32_t* entries, uint32_t key1, uint32_t key2)
{
    for (int32_t i = 0; entries && i < count; ++i) {
        if (entries[3 * i] == key1 && entries[3 * i + 1] == key2) {
            entries[3 * i + 2] = 1;
            return 1;
        }
    }
    return 0;
}

// A 1 tells that the top record holds an image whose keys the new edit did not touch, so the two
// do not cover the same objects. An empty or null table gives 0.
int KeyPairTable_HasUnmarked(int32_t count, const uint32_t* entries)
{
    for (int32_t i = 0; entries && i < count; ++i)
        if (!entries[3 * i + 2])
            return 1;
    return 0;
}

NKRESULT UndoStack_GetTopRecordKeys(tUNDOSTACK* s, int32_t kind, uint32_t** entries, int32_t* count)
{
    if (!s || !entries || !count)
        return NK_E_POINTER;
    *entries = nullptr;
    *count = 0;
    // No match is a success with a null array. A matching record without images gives an array
    // with a count of 0, so the pointer and not the count tells the two cases apart.
    if (s->nCount == 0 || s->hdr.nEditKind != kind)
        return NK_S_OK;
    return TopKeys(s, entries, count);
}

NKRESULT UndoStack_GetTopRecordTargets(tUNDOSTACK* s, int32_t kind, uint32_t** entries, int32_t* count)
{
    if (!s || !entries || !count)
        return NK_E_POINTER;
    *entries = nullptr;
    *count = 0;
    // Differs from UndoStack_GetTopRecordKeys in the test alone: there the kind must be equal,
    // here it is enough that the two kinds merge.
    if (s->nCount == 0 || !UndoStep_KindsMerge(s->hdr.nEditKind, kind))
        return NK_S_OK;
    return TopKeys(s, entries, count);
}

NKRESULT UndoStack_GetTopEditContext(tUNDOSTACK* s, uint32_t values[4])
{
    if (!s || s->nCount == 0 || s->hdr.nChunks == 0)
        return NK_S_FALSE;
    std::vector<tUNDOCHUNKREF> chunks;
    NKRESULT hr = UndoStack_ReadTopChunks(s, &chunks, nullptr);
    if (NK_FAILED(hr))
        return hr;
    // Images are looked at in the order ReadTopChunks lists them and the first match ends the
    // search. The result is NK_S_OK with or without a match, so the caller has to preset the
    // values to notice a missing context.
    for (const tUNDOCHUNKREF& c : chunks) {
        if (c.hdr.dwId == UNDOIMG_EDTC) {
            for (int i = 0; i < 4; ++i)
                values[i] = c.hdr.nKey[i];
            break;
        }
    }
    return NK_S_OK;
}

// ---- runs of steps ----

NKRESULT UndoHistory_Run(tPROJECT* p, int32_t command, int32_t count, PFNUNDOCANCEL cancel, void* context,
                         uint32_t* refresh, int32_t* done)
{
    if (refresh)
        *refresh = 0;
    if (done)
        *done = 0;
    tUNDOBUFFER* u = UndoBuffer_Of(p);
    if (!u)
        return NK_E_POINTER;
    if (u->undo.bOpen)
        return NK_E_FAIL;  // never in the middle of a transaction
    // The two stacks swap roles with the direction: what a step takes from the source it records
    // on the destination, so an undo can be redone and the other way round.
    tUNDOSTACK* src = command == UNDOCMD_REDO ? &u->redo : &u->undo;
    tUNDOSTACK* dst = command == UNDOCMD_REDO ? &u->undo : &u->redo;
    const tUNDOENGINEHOOKS* engines = UndoBuffer_GetEngineHooks();
    uint32_t flags = 0;
    NKRESULT hr = NK_S_OK;
    int32_t handOffs = 0;
    // The counter moves only after a finished step, since a hand-off repeats the same one. The run
    // also ends when the source is empty: asked for 10 steps with 4 records, it does 4 and still
    // succeeds.
    for (int32_t i = 0; i < count && src->nCount > 0;) {
        u->bRecordingAtRun = engines->pfnIsRecording && engines->pfnIsRecording();
        uint32_t stepFlags = 0;
        hr = UndoBuffer_Step(u, &stepFlags, src, dst);
        if (hr == NK_S_NEXTSTEP) {
            // On this thread the hand-off is done at once and the step tried again; a step that
            // keeps asking is a fault, not a reason to spin.
            hr = ++handOffs > kMaxHandOffs ? NK_E_UNEXPECTED : UndoStack_HandOff(src);
            if (NK_FAILED(hr))
                break;
            continue;
        }
        if (NK_FAILED(hr))
            break;
        handOffs = 0;
        flags |= stepFlags;
        ++i;
        if (done)
            *done = i;
        // Asked only between steps, so a cancel leaves whole steps done and is not asked once the
        // last one has run. The steps already done stay done.
        if (cancel && i < count && cancel(context, i, count)) {
            hr = NK_E_CANCELLED;
            break;
        }
    }
    u->bRecordingAtRun = 0;
    // The loop leaves by break on failure, so this line is reached on those paths too and a
    // suspended transport or paused previews come back. A failed resume turns a good run into a
    // failed one, which the test below then handles like a failed step.
    hr = UndoStack_EndHandOff(src, hr);
    if (refresh)
        *refresh = flags;
    // A cancel carries a failure code but is the user's choice, so the history stays and no box
    // appears.
    if (NK_FAILED(hr) && hr != NK_E_CANCELLED) {
        // A failed run is reported with both files named, and the history goes; a damaged file
        // also turns Undo off. The step itself put back what it had restored.
        UndoBuffer_Discard(u, hr, UndoBuffer_StepFailureIsDamage(hr));
        AddFileDetails(u);
        if (UndoBuffer_GetServices()->pfnErrorBox)
            UndoBuffer_GetServices()->pfnErrorBox(1, hr);
    }
    return hr;
}

// ---- hand-offs to the user-interface thread ----

NKRESULT UndoStack_HandOff(tUNDOSTACK* s)
{
    const tUNDOENGINEHOOKS* engines = UndoBuffer_GetEngineHooks();
    NKRESULT hr = NK_S_OK;
    if (s->dwState & UNDOSTACKF_STOPTRANSPORT) {
        s->dwState &= ~UNDOSTACKF_STOPTRANSPORT;
        hr = engines->pfnStopTransport ? engines->pfnStopTransport() : NK_S_OK;
    } else if (s->dwState & UNDOSTACKF_SUSPENDTRANSPORT) {
        hr = engines->pfnSuspendTransport ? engines->pfnSuspendTransport() : NK_S_OK;
        // SUSPENDED is set even when the hook failed, so the resume is attempted in that case too.
        s->dwState = (s->dwState & ~UNDOSTACKF_SUSPENDTRANSPORT) | UNDOSTACKF_SUSPENDED;
    }
    if (s->dwState & UNDOSTACKF_PAUSEPREVIEWS) {
        NKRESULT paused = engines->pfnPausePreviews ? engines->pfnPausePreviews() : NK_S_OK;
        s->dwState = (s->dwState & ~UNDOSTACKF_PAUSEPREVIEWS) | UNDOSTACKF_PREVIEWSPAUSED;
        // The transport's failure comes first; the previews' result counts only when the transport
        // gave none.
        if (NK_FAILED(paused) && NK_SUCCEEDED(hr))
            hr = paused;
    }
    return hr;
}

// Clears each flag before it calls the hook, so a second call for the same run resumes nothing
// twice.
NKRESULT UndoStack_EndHandOff(tUNDOSTACK* s, NKRESULT result)
{
    const tUNDOENGINEHOOKS* engines = UndoBuffer_GetEngineHooks();
    // The run's own failure is kept (and reported) over a resume's result.
    if (s->dwState & UNDOSTACKF_SUSPENDED) {
        s->dwState &= ~UNDOSTACKF_SUSPENDED;
        NKRESULT hr = engines->pfnResumeTransport ? engines->pfnResumeTransport() : NK_S_OK;
        if (NK_FAILED(hr) && !NK_FAILED(result))
            result = hr;
    }
    if (s->dwState & UNDOSTACKF_PREVIEWSPAUSED) {
        s->dwState &= ~UNDOSTACKF_PREVIEWSPAUSED;
        if (engines->pfnResumePreviews)
            engines->pfnResumePreviews();
    }
    return result;
}

// ---- the Edit menu and its commands ----

void UpdateUndoMenu(HMENU popup)
{
    tUNDOBUFFER* u = UndoBuffer_Of(g_CurrentProject);
    const tUNDOSERVICES* sv = UndoBuffer_GetServices();
    struct tITEM {
        int32_t command;
        tUNDOSTACK* stack;
        const wchar_t* format;
        const wchar_t* none;
    } items[] = {
        {UNDOCMD_UNDO, u ? &u->undo : nullptr, L"&Undo %s", L"Can't &Undo"},
        {UNDOCMD_REDO, u ? &u->redo : nullptr, L"&Redo %s", L"Can't &Redo"},
    };
    for (const tITEM& item : items) {
        wchar_t text[180];
        wchar_t description[UNDO_DESCRIPTION_CHARS] = L"";
        // An open record is not yet a finished step, so the item is greyed until the transaction
        // ends. A description that cannot be read greys it as well.
        bool any = item.stack && item.stack->nCount > 0 && !item.stack->bOpen;
        if (any && NK_FAILED(UndoStack_GetTopDescription(item.stack, 0, description, UNDO_DESCRIPTION_CHARS)))
            any = false;
        if (any) {
            _snwprintf(text, 178, item.format, description);
            text[177] = 0;
            // A kind without a description reads "Undo", not "Undo ".
            size_t n = wcslen(text);
            while (n && text[n - 1] == L' ')
                text[--n] = 0;
        } else {
            wcscpy(text, item.none);
        }
        if (sv->pfnAppendShortcut) {
            sv->pfnAppendShortcut(item.command, text, 178);
        } else {
            // The key binding the item shows stays after its new text.
            wchar_t old[180] = L"";
            GetMenuStringW(popup, static_cast<UINT>(item.command), old, 180, MF_BYCOMMAND);
            // Win32 menu texts set off the shortcut with a tab or a backspace character. The copy
            // starts at that character, and the limit keeps the result within 177 characters and
            // its terminator.
            if (const wchar_t* tab = wcspbrk(old, L"\t\b"))
                wcsncat(text, tab, 177 - wcslen(text));
        }
        UINT state = MF_BYCOMMAND | MF_STRING | (any ? MF_ENABLED : MF_GRAYED);
        ModifyMenuW(popup, static_cast<UINT>(item.command), state, static_cast<UINT_PTR>(item.command), text);
    }
    bool undoable = u && u->undo.nCount > 0;
    EnableMenuItem(popup, UNDOCMD_UNDOALL, MF_BYCOMMAND | (undoable ? MF_ENABLED : MF_GRAYED));
    bool any = u && (u->undo.nCount > 0 || u->redo.nCount > 0);
    EnableMenuItem(popup, UNDOCMD_CLEARHISTORY, MF_BYCOMMAND | (any ? MF_ENABLED : MF_GRAYED));
}

// Also runs after a failed or cancelled run, because the steps finished before the stop have
// changed the model and their refresh bits still have to reach the windows. With no bits set, the
// length update and the refresh request are still made.
void UndoHistory_Complete(tPROJECT* p, uint32_t refresh, NKRESULT result)
{
    if (refresh & (UNDOREFRESH_EVENTS | UNDOREFRESH_TRACKHEADERS)) {
        Project_RenumberTracks(p);
        Project_OrChanges(p, PRJCHG_LENGTH | PRJCHG_VIDEOCTX);
    }
    // Media the run brought back get their loop analysis again.
    if ((refresh & UNDOREFRESH_MEDIA) && NK_SUCCEEDED(result))
        Project_QueueLoopAnalysis(p);
    Project_UpdateLength(p, (refresh & UNDOREFRESH_MEDIA) ? 1 : 0, (refresh & UNDOREFRESH_MEDIA) ? 1 : 0);
    if (refresh & UNDOREFRESH_MEDIA)
        App_OrChanges(&g_PendingChanges, 0x60);
    if (refresh & UNDOREFRESH_TRACKHEADERS)
        Project_OrChanges(p, PRJCHG_TRACKFLAGS | PRJCHG_TRACKNAME);
    if (refresh & (UNDOREFRESH_SETTINGS | UNDOREFRESH_VIDEOSETTINGS | UNDOREFRESH_GROUPS))
        Project_OrChanges(p, PRJCHG_LENGTH | PRJCHG_VIDEOCTX);
    App_OrChanges(&g_PendingChanges, 0x8001);
    UndoBuffer_AskRefresh();
    const tUNDOSERVICES* sv = UndoBuffer_GetServices();
    if (sv->pfnAfterRun)
        sv->pfnAfterRun(p, refresh, result);
}

// ---- the many-step job ----

struct tUNDOJOB {
    // Must stay the first field: the job functions cast between tBGJOB and tUNDOJOB pointers.
    tBGJOB head;
    tPROJECT* pProject;
    uint32_t dwRefresh;                        // the OR of the steps' refresh bits
    int32_t nCommand;                          // UNDOCMD_UNDO or UNDOCMD_REDO
    std::atomic<int32_t> nDone;                // read by the progress text
    int32_t nAsked;
    wchar_t szDescription[UNDO_DESCRIPTION_CHARS];
    int32_t nResume;                           // the step a hand-off stopped at
};

namespace {

tUNDOSTACK* SourceOf(tUNDOBUFFER* u, int32_t command)
{
    return command == UNDOCMD_REDO ? &u->redo : &u->undo;
}

// The run's end on the user-interface thread: engines back, the history cleared after a failure
// (the job system shows it, with both files named), the view and the windows refreshed.
NKRESULT CompleteJob(tUNDOJOB* j, NKRESULT hr)
{
    tPROJECT* p = j->pProject;
    tUNDOBUFFER* u = UndoBuffer_Of(p);
    if (u) {
        // Comes before the failure test, so a resume that fails counts as the run's failure, as in
        // UndoHistory_Run.
        hr = UndoStack_EndHandOff(SourceOf(u, j->nCommand), hr);
        if (NK_FAILED(hr) && hr != NK_E_CANCELLED) {
            UndoBuffer_Discard(u, hr, UndoBuffer_StepFailureIsDamage(hr));
            AddFileDetails(u);
        }
    }
    const tUNDOSERVICES* sv = UndoBuffer_GetServices();
    // Done even when the project has no recorder; otherwise the view would stay frozen and the
    // many-step flag set after the job. Both are undone before UndoHistory_Complete, so the
    // windows refresh with the view live again.
    if (sv->pfnFreezeView)
        sv->pfnFreezeView(p, 0);
    g_AppFlags &= ~UNDOAPP_MANYSTEP;
    UndoHistory_Complete(p, j->dwRefresh, hr);
    return hr;
}

// The steps, on the job thread, which owns the project meanwhile.
NKRESULT RunSteps(tUNDOJOB* j)
{
    tPROJECT* p = j->pProject;
    tUNDOBUFFER* u = UndoBuffer_Of(p);
    if (!u)
        return NK_E_POINTER;
    tUNDOSTACK* src = SourceOf(u, j->nCommand);
    tUNDOSTACK* dst = j->nCommand == UNDOCMD_REDO ? &u->undo : &u->redo;
    const tUNDOSERVICES* sv = UndoBuffer_GetServices();
    const tUNDOENGINEHOOKS* engines = UndoBuffer_GetEngineHooks();
    // Ownership moves to this thread for the steps and returns below on each way out of the loop,
    // a hand-off included. The user-interface thread therefore has the project back while it stops
    // or suspends the transport.
    const DWORD owner = Project_SetOwnerThread(p, GetCurrentThreadId());
    ModelHook_VideoCachePause();
    NKRESULT hr = NK_S_OK;
    u->bRecordingAtRun = engines->pfnIsRecording && engines->pfnIsRecording();
    // Starts at nResume, which is 0 at first and the interrupted step after a hand-off; dwRefresh
    // keeps the bits of the steps done before it.
    for (int32_t i = j->nResume; i < j->nAsked && src->nCount > 0; ++i) {
        UndoStack_GetTopDescription(src, 0, j->szDescription, UNDO_DESCRIPTION_CHARS);
        // Counts the step now starting, so the text reads 3 of 5 while the third is under way.
        j->nDone.store(i + 1, std::memory_order_release);
        uint32_t flags = 0;
        hr = UndoBuffer_Step(u, &flags, src, dst);
        if (hr == NK_S_NEXTSTEP) {
            // The step has to run again, so the number announced above is taken back: a hand-off
            // at i = 2 stores 2 in both fields, and the next phase 0 begins with that step.
            j->nResume = i;
            j->nDone.store(i, std::memory_order_release);
            break;
        }
        if (NK_FAILED(hr))
            break;
        j->dwRefresh |= flags;
        if (sv->pfnSetJobProgress)
            sv->pfnSetJobProgress(&j->head, (i + 1) * 100 / j->nAsked);
        if (i + 1 < j->nAsked && sv->pfnIsJobCancelled && sv->pfnIsJobCancelled(&j->head)) {
            hr = NK_E_CANCELLED;
            break;
        }
    }
    u->bRecordingAtRun = 0;
    ModelHook_VideoCacheResume();
    Project_SetOwnerThread(p, owner);
    return hr;
}

} // namespace

uint32_t UndoJob_Size()
{
    return sizeof(tUNDOJOB);
}

void UndoJob_Init(tBGJOB* job, tPROJECT* p, int32_t command, int32_t count)
{
    tUNDOJOB* j = reinterpret_cast<tUNDOJOB*>(job);
    j->pProject = p;
    j->dwRefresh = 0;
    // A command other than redo is taken as undo, matching the choice in SourceOf.
    j->nCommand = command == UNDOCMD_REDO ? UNDOCMD_REDO : UNDOCMD_UNDO;
    j->nDone.store(0, std::memory_order_relaxed);
    j->nAsked = count;
    j->szDescription[0] = 0;
    j->nResume = 0;
    job->run = UndoJob_Run;
    job->text = UndoJob_ProgressText;
    // The same error context that UndoHistory_Run passes to its error box.
    job->errorContext = 1;
    job->flags = (job->flags | JOBF_MODAL | JOBF_REPORT) & ~JOBF_NAMEDFILE;
}

NKRESULT UndoJob_Run(tBGJOB* job, int phase)
{
    tUNDOJOB* j = reinterpret_cast<tUNDOJOB*>(job);
    // A job that already carries a failure runs no steps and passes that failure on.
    if (phase == 0)
        return NK_FAILED(job->result) ? job->result : RunSteps(j);
    // Any result but a request for a hand-off ends the run. After a good hand-off the run is not
    // completed here, since steps are still to be done from nResume on.
    if (job->result != NK_S_NEXTSTEP)
        return CompleteJob(j, job->result);
    tUNDOBUFFER* u = UndoBuffer_Of(j->pProject);
    NKRESULT hr = u ? UndoStack_HandOff(SourceOf(u, j->nCommand)) : NK_E_POINTER;
    // A failed hand-off ends the run here: the job system reports it without calling again.
    if (NK_FAILED(hr)) {
        job->result = hr;
        return CompleteJob(j, hr);
    }
    return hr;
}

void UndoJob_ProgressText(tBGJOB* job, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity < 1)
        return;
    tUNDOJOB* j = reinterpret_cast<tUNDOJOB*>(job);
    wchar_t description[UNDO_DESCRIPTION_CHARS];
    wcsncpy(description, j->szDescription, UNDO_DESCRIPTION_CHARS - 1);
    description[UNDO_DESCRIPTION_CHARS - 1] = 0;
    const int32_t done = j->nDone.load(std::memory_order_acquire);
    // Before the first step starts the number is still 0, which is shown as 1.
    _snwprintf(buffer, capacity, j->nCommand == UNDOCMD_REDO ? L"Redoing %s (%d of %d)" : L"Undoing %s (%d of %d)",
               description, done > 0 ? done : 1, j->nAsked);
    buffer[capacity - 1] = 0;
}

NKRESULT RunUndoJob(tPROJECT* p, int32_t command, int32_t count)
{
    const tUNDOSERVICES* sv = UndoBuffer_GetServices();
    if (count > 1 && sv->pfnCreateJob && sv->pfnQueueJob) {
        tBGJOB* job = sv->pfnCreateJob(UndoJob_Size());
        if (!job)
            return NK_E_OUTOFMEMORY;
        UndoJob_Init(job, p, command, count);
        // The flag and the frozen view are set before queueing because CompleteJob resets both;
        // set afterwards, they would outlast a job that had already finished. When queueing fails,
        // CompleteJob does not run, so both are undone here and the job is freed.
        g_AppFlags |= UNDOAPP_MANYSTEP;
        if (sv->pfnFreezeView)
            sv->pfnFreezeView(p, 1);
        NKRESULT hr = sv->pfnQueueJob(job);
        if (NK_FAILED(hr)) {
            if (sv->pfnFreezeView)
                sv->pfnFreezeView(p, 0);
            g_AppFlags &= ~UNDOAPP_MANYSTEP;
            if (sv->pfnFreeJob)
                sv->pfnFreeJob(job);
        }
        return hr;
    }
    uint32_t refresh = 0;
    int32_t done = 0;
    NKRESULT hr = UndoHistory_Run(p, command, count, nullptr, nullptr, &refresh, &done);
    UndoHistory_Complete(p, refresh, hr);
    return hr;
}

NKRESULT UndoHistory_ClearEditHistory(tPROJECT* p, int ask)
{
    tUNDOBUFFER* u = UndoBuffer_Of(p);
    if (!u)
        return NK_S_FALSE;
    // A disabled history goes on even when both stacks are empty, because clearing is what turns
    // it on again.
    if (u->undo.nCount == 0 && u->redo.nCount == 0 && !u->bDisabled) {
        if (ask)
            MessageBoxW(nullptr, L"The edit history is already empty.", L"Tovin", MB_OK | MB_ICONINFORMATION);
        return NK_S_FALSE;
    }
    if (ask &&
        MessageBoxW(nullptr,
                    L"This command will clear the Edit History for the project. \n\nFor some projects, clearing a "
                    L"lengthy Edit History can free up a significant amount of hard drive space. But  if you do "
                    L"this, you will be unable to undo/redo changes you have made. \n\nAre you sure you want to "
                    L"clear the Edit History for the project?",
                    L"Tovin", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return NK_S_FALSE;
    // A history that was turned off after damage starts afresh with new files.
    u->bDisabled = 0;
    u->hrLastFailure = NK_S_OK;
    return UndoBuffer_Clear(u);
}

NKRESULT UndoHistory_OnCommand(int id, int kind)
{
    tPROJECT* p = g_CurrentProject;
    tUNDOBUFFER* u = UndoBuffer_Of(p);
    if (!u)
        return NK_S_FALSE;
    if (id == UNDOCMD_CLEARHISTORY)
        return UndoHistory_ClearEditHistory(p, 1);
    // A key's release repeats its press.
    if (kind == 3)
        return NK_S_FALSE;
    tUNDOSTACK* stack = id == UNDOCMD_REDO ? &u->redo : &u->undo;
    if (stack->nCount == 0 || stack->bOpen)
        return NK_S_FALSE;
    // Undo All asks for as many steps as there are records now, so with more than one it can run
    // as a job.
    int32_t count = id == UNDOCMD_UNDOALL ? static_cast<int32_t>(stack->nCount) : 1;
    return RunUndoJob(p, id == UNDOCMD_REDO ? UNDOCMD_REDO : UNDOCMD_UNDO, count);
}

NKRESULT UndoHistory_RunSteps(int32_t command, int32_t count)
{
    tPROJECT* p = g_CurrentProject;
    tUNDOBUFFER* u = UndoBuffer_Of(p);
    if (!u || (command != UNDOCMD_UNDO && command != UNDOCMD_REDO) || count < 1)
        return NK_S_FALSE;
    tUNDOSTACK* stack = SourceOf(u, command);
    if (stack->nCount == 0 || stack->bOpen)
        return NK_S_FALSE;
    // The count is at least 1 here, so the unsigned comparison is exact. Limiting it keeps the
    // progress text honest: 10 steps asked with 4 recorded show as "of 4".
    if (static_cast<uint32_t>(count) > stack->nCount)
        count = static_cast<int32_t>(stack->nCount);
    return RunUndoJob(p, command, count);
}
