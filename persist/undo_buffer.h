// The project's undo recorder: edit transactions, the undo and redo stacks in their temporary
// files, the before-images of the model's objects, and the modified state that follows them.
//
// An edit: EditTx_Begin, a before-image of each object about to change (EditTx_Save*),
// Project_Lock (exclusive), the change, Project_Unlock, EditTx_MarkDirty, EditTx_End. Transactions
// nest and the outermost one is one undo step. An undo restores the images in the reverse order of
// their saves, a redo in their order: save each object as the edit comes to it (a media as it
// enters the pool before the event that takes it; the events that use a media before the media
// that leaves). Everything here runs on the user-interface thread
// (or on the job thread of a many-step undo, which then owns the project).
#pragma once

#include <windows.h>
#include <stdint.h>

#include "persist/undo_ids.h"
#include "result.h"

struct tPROJECT;
struct tTRACK;
struct tEVENT;
struct tMEDIA;
struct tNKLIST;
struct tUNDOBUFFER;
class CMemStream;

// ---- records as the stack files hold them ---------------------------------------------------

#define UNDO_FILEID_BYTES 12
#define UNDO_RECORDHDR_BYTES 300
#define UNDO_CHUNKHDR_BYTES 32
#define UNDO_DESCRIPTION_CHARS 128

// The header of one record (300 bytes in the file: "LIST", size, "edit", "fmt ", 280, then these).
struct tUNDORECORDHDR {
    uint32_t nListSize;                        // 292 + payload bytes
    uint32_t nHeaderSize;                      // 300
    int32_t nEditKind;
    uint32_t nSequence;
    uint32_t nChunks;
    wchar_t szDescription[UNDO_DESCRIPTION_CHARS];
    uint32_t nPrevious;                        // file offset of the record below (12 for the oldest)
    uint32_t nEnd;                             // file offset of this record's end
};

// The header of one before-image (32 bytes in the file, in this order).
struct tUNDOCHUNKHDR {
    uint32_t dwId;                             // four characters, as stored
    uint32_t nSize;                            // 24 + stored payload bytes
    uint32_t nLength;                          // bit 31: compressed; else the uncompressed length
    uint32_t nSubtype;                         // UNDOSUB_*
    uint32_t nKey[4];
};

// One undo or redo stack and its file.
struct tUNDOSTACK {
    uint32_t dwState;                          // UNDOSTACKF_*
    uint32_t nPayload;                         // bytes of the open record's images
    tPROJECT* pProject;
    int32_t nKind;                             // 1 undo, 2 redo
    wchar_t szPath[MAX_PATH];
    HANDLE hFile;
    tUNDORECORDHDR hdr;                        // the open record's header, else the top record's
    uint32_t nTopStart;                        // where the top record starts (12 when empty)
    uint32_t nWritePos;                        // where the next record starts
    uint32_t nCount;
    uint8_t bOpen;
    tUNDOBUFFER* pOwner;
};

// The mute and solo state of a project, compared to tell whether a mute changed it.
struct CMuteSoloSnapshot {
    int32_t bValid = 0;
    int32_t nTracks = 0;
    uint32_t* pTracks = nullptr;
    int32_t nStrips = 0;
    uint32_t* pStrips = nullptr;
    int32_t nAssignableFx = 0;
    uint32_t* pAssignableFx = nullptr;
    int32_t nProjects = 0;
    uint32_t dwProject = 0;
};

void MuteSoloSnapshot_Init(CMuteSoloSnapshot* snapshot);
NKRESULT MuteSoloSnapshot_Capture(CMuteSoloSnapshot* snapshot, tPROJECT* project);
bool MuteSoloSnapshot_Equals(const CMuteSoloSnapshot* snapshot, tPROJECT* project);
void MuteSoloSnapshot_Destroy(CMuteSoloSnapshot* snapshot);

struct tPROJECTSTAMP;

// ---- the recorder ---------------------------------------------------------------------------

// Made with the project (its files on first use, in the temporary-files folder) and freed with
// it, files and all.
NKRESULT UndoBuffer_Create(tPROJECT* project, tUNDOBUFFER** out);
void UndoBuffer_Destroy(tUNDOBUFFER* undo);
// Empties both stacks; the project then counts as saved (Clear Edit History, and every failure).
NKRESULT UndoBuffer_Clear(tUNDOBUFFER* undo);
tUNDOSTACK* UndoBuffer_GetUndoStack(tUNDOBUFFER* undo);
tUNDOSTACK* UndoBuffer_GetRedoStack(tUNDOBUFFER* undo);
// Undo steps since the last save (0 without a recorder); negative after undoing past it.
int32_t UndoBuffer_GetModifiedCount(tUNDOBUFFER* undo);
// Changes with every step recorded, undone or redone in the project (0 without a recorder): what
// was drawn from the model before may no longer be its picture.
uint64_t UndoBuffer_GetEditSerial(tPROJECT* project);
// True when the mute and solo states equal those recorded at the last save (true without a recorder).
bool UndoBuffer_IsAtSavedMuteSolo(tPROJECT* project);
// The changed-since-autosave flag (0 without a recorder).
int32_t UndoBuffer_GetAutosaveFlag(tUNDOBUFFER* undo);
void UndoBuffer_ClearAutosaveFlag(tUNDOBUFFER* undo);
// What other subsystems keep beside a rendered file to tell later whether the project changed: the
// top record's sequence number and the mute/solo bits of the tracks (a list the stamp owns).
NKRESULT UndoBuffer_GetProjectStamp(tUNDOBUFFER* undo, tPROJECTSTAMP* stamp);
bool ProjectStamp_Equals(const tPROJECTSTAMP* a, const tPROJECTSTAMP* b);
void ProjectStamp_Free(tPROJECTSTAMP* stamp);
// The first failure since the history was last cleared because of one (0 when none), and whether
// the history was turned off for it: a damaged stack file turns Undo off until the next clear.
NKRESULT UndoBuffer_GetLastFailure(tUNDOBUFFER* undo);
bool UndoBuffer_IsDisabled(tUNDOBUFFER* undo);

// One undo (source undo, destination redo) or redo step. refresh receives the UNDOREFRESH_* bits
// of the step's images. NK_S_NEXTSTEP when the user-interface thread must act first.
NKRESULT UndoBuffer_Step(tUNDOBUFFER* undo, uint32_t* refresh, tUNDOSTACK* source, tUNDOSTACK* destination);

// ---- the stacks -----------------------------------------------------------------------------

uint32_t UndoStack_GetRecordCount(const tUNDOSTACK* stack);
// The description of the n-th record from the top (0 = the top), always terminated;
// 0x80070057 when n is not below the count.
NKRESULT UndoStack_GetTopDescription(tUNDOSTACK* stack, uint32_t n, wchar_t* buffer, int32_t length);
// 0x80004005 (kind 0) when empty.
NKRESULT UndoStack_GetTopEditKind(const tUNDOSTACK* stack, int32_t* kind);
// Marking the project saved sets the top kind to 0, so that no later edit merges across it.
void UndoStack_SetTopEditKind(tUNDOSTACK* stack, int32_t kind);
NKRESULT UndoStack_OpenRecord(tUNDOSTACK* stack, int32_t kind, uint32_t sequence, const wchar_t* text, int compact);
NKRESULT UndoStack_AddImage(tUNDOSTACK* stack, tUNDOCHUNKHDR* header);
NKRESULT UndoStack_CloseRecord(tUNDOSTACK* stack);
NKRESULT UndoStack_AbandonTopRecord(tUNDOSTACK* stack);
// Applies the top record's images from last to first, then removes it (the caller holds the
// exclusive lock; checked in checking builds).
NKRESULT UndoStack_RollBackTopRecord(tUNDOSTACK* stack);
NKRESULT UndoStack_Clear(tUNDOSTACK* stack);
// Writes one image at the file position (its total bytes, pad included, into *total).
NKRESULT UndoStack_WriteImage(tUNDOSTACK* stack, tUNDOCHUNKHDR* header, uint32_t* total);
// Reads the image at the file position and restores it.
NKRESULT UndoStack_ApplyImage(tUNDOSTACK* stack, uint32_t* consumed);
// The keys of the top record's images when its kind is the given one (merging a repeated edit).
// The array (12 bytes an entry: key1, key2, mark) is the caller's to free with LocalFree.
NKRESULT UndoStack_GetTopRecordKeys(tUNDOSTACK* stack, int32_t kind, uint32_t** entries, int32_t* count);
NKRESULT UndoStack_GetTopRecordTargets(tUNDOSTACK* stack, int32_t kind, uint32_t** entries, int32_t* count);
// 1 when the stack is empty or its top record has no images; else 0 with the values of its first
// "edtc" image (left as they are without one).
NKRESULT UndoStack_GetTopEditContext(tUNDOSTACK* stack, uint32_t values[4]);
int KeyPairTable_Mark(int32_t count, uint32_t* entries, uint32_t key1, uint32_t key2);
int KeyPairTable_HasUnmarked(int32_t count, const uint32_t* entries);
int32_t UndoStep_GroupOfKind(int32_t kind);
bool UndoStep_KindsMerge(int32_t a, int32_t b);

// ---- edit transactions ----------------------------------------------------------------------

// Begin, SaveTrack and End report their own failures: the error box shows and the history is
// cleared, and the edit itself goes on without its step. A caller that has nothing more to undo
// drops the result with (void); passing it up would report it twice.
[[nodiscard]] NKRESULT EditTx_Begin(tPROJECT* project, int32_t kind, const wchar_t* text);
[[nodiscard]] NKRESULT EditTx_End(tPROJECT* project, int abandon);
tUNDOBUFFER* EditTx_MarkDirty(tPROJECT* project);
// Whether an edit is open to take before-images (false too while a script batch records nothing).
bool EditTx_IsOpen(tPROJECT* project);
int32_t EditTx_BusEditKind(int32_t stripKind, int32_t index, int32_t baseKind);
// The description a record of the kind gets with the caller's text (at most 127 characters).
void EditTx_MakeDescription(int32_t kind, const wchar_t* text, wchar_t* buffer, int32_t length);
[[nodiscard]] NKRESULT EditTx_SaveTrack(tPROJECT* project, tTRACK* track, int32_t saveKind, int force);
NKRESULT EditTx_SaveTrackOrder(tPROJECT* project, int32_t saveKind);
NKRESULT EditTx_SaveEvent(tPROJECT* project, tEVENT* event, int32_t saveKind, int force);
// The before-image of the parts (PANCROP_PART_*) of an event's pan/crop that an edit changes.
[[nodiscard]] NKRESULT EditTx_SaveEventPanCrop(tPROJECT* project, tEVENT* event, int32_t saveKind, uint32_t parts,
                                               int force);
NKRESULT EditTx_SaveEventsOfList(tPROJECT* project, int32_t unused, tNKLIST* events);
NKRESULT EditTx_SaveProjectPart(tPROJECT* project, tTRACK* track, int32_t saveKind, int force);
NKRESULT EditTx_SaveMedia(tPROJECT* project, int32_t saveKind, tMEDIA* media);
NKRESULT EditTx_SaveEditContext(tPROJECT* project, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// Every event group (once a transaction).
NKRESULT EditTx_SaveEventGroups(tPROJECT* project);
// A marker-style list (UNDOSAVE_MARKERS, _REGIONS, _COMMANDMARKERS, _CDTRACKS) or one item of it
// (UNDOSAVE_MARKER ...; item is its index). One image of each save kind a transaction. An item
// image serves a change in place (name, position that keeps the order); an insertion, a deletion
// or a reordering saves the list.
NKRESULT EditTx_SaveMarkers(tPROJECT* project, int32_t item, int32_t saveKind);
// One plug-in of a track's audio effect chain (UNDOSAVE_TRACKFX); the chain itself is
// EditTx_SaveTrack with UNDOSAVE_TRACKFXLIST.
NKRESULT EditTx_SaveTrackFx(tPROJECT* project, tTRACK* track, int32_t fx, int32_t saveKind);
// The block and envelopes of a track whose effect sends follow an assignable effect that goes
// (once a track).
NKRESULT EditTx_SaveAssignableFx(tPROJECT* project, tTRACK* track, int32_t unused, int32_t saveKind);
// A mixer strip (kind 2 master, 3 bus from 1, 4 assignable effect, 5 soft synth, 7 preview): its
// routing (UNDOSAVE_STRIP, _STRIPOUTPUT, _STRIPROUTING), or the whole audio block when a strip comes
// or goes (UNDOSAVE_BUSINSERTED, _BUSREMOVED, _FXINSERTED, _FXREMOVED).
NKRESULT EditTx_SaveBus(tPROJECT* project, int32_t stripKind, int32_t stripIndex, int32_t saveKind);
// The pending post-edit ripple (UNDOSAVE_RIPPLESTATE).
NKRESULT EditTx_SaveRippleState(tPROJECT* project, int32_t saveKind);

// One undo step around a model operation that records its own (when asked for): Begin when made;
// Done marks it dirty when the change was made (NK_S_OK) and abandons it after a failure, which
// restores what its images saved. A step left without Done ends unmarked and leaves no record.
class CEditStep {
public:
    CEditStep(tPROJECT* project, int32_t kind, bool on = true) : m_project(project), m_on(on && project)
    {
        if (m_on)
            (void)EditTx_Begin(project, kind, nullptr);
    }
    ~CEditStep() { Done(NK_S_FALSE); }
    CEditStep(const CEditStep&) = delete;
    CEditStep& operator=(const CEditStep&) = delete;
    bool On() const { return m_on; }
    void Done(NKRESULT hr)
    {
        if (!m_on)
            return;
        m_on = false;
        if (hr == NK_S_OK)
            EditTx_MarkDirty(m_project);
        (void)EditTx_End(m_project, NK_FAILED(hr) ? 1 : 0);
    }

private:
    tPROJECT* m_project;
    bool m_on;
};

// ---- edit history and the modified state ----------------------------------------------------

// delta != 0 adds it to the modified counter (and flags the autosave); 0 marks the project saved.
void Project_SetModified(tPROJECT* project, int32_t delta);
void Project_RefreshModifiedState(tPROJECT* project);
void Project_CaptureSavedMuteSolo(tPROJECT* project);

// Runs count undo (UNDOCMD_UNDO) or redo steps; cancel, when given, is asked after each step and
// stops the run with 0x8004E00C. refresh receives the OR of the steps' refresh bits, done the
// steps run. A failed step clears the history and is returned (never swallowed).
typedef bool (*PFNUNDOCANCEL)(void* context, int32_t done, int32_t asked);
NKRESULT UndoHistory_Run(tPROJECT* project, int32_t command, int32_t count, PFNUNDOCANCEL cancel, void* context,
                         uint32_t* refresh, int32_t* done);

// What a run of steps leaves to do: the tracks renumbered and rebuilt, the change words for the
// windows, then the frame's own refresh.
void UndoHistory_Complete(tPROJECT* project, uint32_t refresh, NKRESULT result);
// Runs count undo (UNDOCMD_UNDO) or redo steps of the project. More than one step runs as a job on
// the job thread (modal, with progress text) when the shell gave the job services; a single step,
// or any run without them, runs at once on the calling (user-interface) thread. The result of a
// queued run is the queueing's; its own is shown by the job system.
NKRESULT RunUndoJob(tPROJECT* project, int32_t command, int32_t count);
// The undo or redo of several steps that the history drop-down asks for. The count is passed as an
// argument: the frame's command word carries the key kind in its high word (2, 3 and 42 are key
// presses, releases and repeats), so a count there could not be told from them.
NKRESULT UndoHistory_RunSteps(int32_t command, int32_t count);

// The many-step job: a job record of the shell's queue with the run's fields after its head.
struct tBGJOB;
struct tUNDOJOB;
uint32_t UndoJob_Size();
// Fills a job made with UndoJob_Size() bytes: its body, progress text, flags and the run's fields.
void UndoJob_Init(tBGJOB* job, tPROJECT* project, int32_t command, int32_t count);
// Phase 0 on the job thread runs the steps (the job thread owns the project meanwhile); phase 1 on
// the user-interface thread either acts for a step that asked for it (NK_S_NEXTSTEP: stop or
// suspend the transport, pause the previews) or completes the run.
NKRESULT UndoJob_Run(tBGJOB* job, int phase);
// "Undoing <description> (n of m)".
void UndoJob_ProgressText(tBGJOB* job, wchar_t* buffer, int capacity);
// What a hand-off asks of the user-interface thread before the step runs again, and what it undoes
// after the run (the stack's UNDOSTACKF_* flags say which).
NKRESULT UndoStack_HandOff(tUNDOSTACK* source);
NKRESULT UndoStack_EndHandOff(tUNDOSTACK* source, NKRESULT result);
// Clear Edit History: asks first when ask is set; also starts a history that damage turned off.
NKRESULT UndoHistory_ClearEditHistory(tPROJECT* project, int ask);

// What the recorder needs of the program above it; each may be null (tests leave them so).
struct tUNDOSERVICES {
    // One error box on the frame (exclamation icon) for a failure of the history.
    void (*pfnErrorBox)(int32_t context, NKRESULT code);
    // Adds a detail line for the next error box.
    void (*pfnAddDetail)(NKRESULT code, const wchar_t* text);
    // The job queue (each may be null; without create and queue the steps run at once).
    tBGJOB* (*pfnCreateJob)(uint32_t size);
    NKRESULT (*pfnQueueJob)(tBGJOB* job);
    void (*pfnFreeJob)(tBGJOB* job);
    void (*pfnSetJobProgress)(tBGJOB* job, int percent);
    bool (*pfnIsJobCancelled)(const tBGJOB* job);
    // The main track view keeps its picture while a many-step job changes the project (freeze 1),
    // and draws again after it (0).
    void (*pfnFreezeView)(tPROJECT* project, int freeze);
    // After an undo or redo run: the windows refresh what the steps changed.
    void (*pfnAfterRun)(tPROJECT* project, uint32_t refresh, NKRESULT result);
    // The key binding of a command appended after a tab to a menu text.
    void (*pfnAppendShortcut)(int32_t command, wchar_t* text, int32_t capacity);
    // The main track view's selection is written back into the events (after a roll-back).
    void (*pfnCommitEventSelection)(tPROJECT* project);
};

void UndoBuffer_SetServices(const tUNDOSERVICES* services);
const tUNDOSERVICES* UndoBuffer_GetServices();

// What a step asks of the engines; the transport and the previews fill it at start-up. Each may be
// null: without an engine there is nothing to stop, suspend or pause.
struct tUNDOENGINEHOOKS {
    bool (*pfnIsRecording)();
    // Any transport state is open (playing, paused, recording, scrubbing).
    bool (*pfnIsTransportOpen)();
    NKRESULT (*pfnStopTransport)();
    NKRESULT (*pfnSuspendTransport)();
    NKRESULT (*pfnResumeTransport)();
    NKRESULT (*pfnPausePreviews)();
    void (*pfnResumePreviews)();
};
void UndoBuffer_SetEngineHooks(const tUNDOENGINEHOOKS* hooks);
const tUNDOENGINEHOOKS* UndoBuffer_GetEngineHooks();
