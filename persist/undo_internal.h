// Inside of the undo recorder: the recorder record and what its files share.
#pragma once

#include "persist/undo_buffer.h"

#include <unordered_set>
#include <vector>

class CMemStream;

// The saved-object sets of a transaction.
enum : int {
    UNDOSET_TRACK = 0,
    UNDOSET_EVENT,
    UNDOSET_BUS,
    UNDOSET_STRIPFX,
    UNDOSET_TRACKFX,
    UNDOSET_ASSIGNABLEFX,
    UNDOSET_PROJECTPART,
    UNDOSET_MARKER,
    UNDOSET_COUNT
};

struct tUNDOBUFFER {
    tUNDOSTACK undo;
    tUNDOSTACK redo;
    CMemStream* pScratch = nullptr;            // images are written here before they go to a file
    uint8_t* pCompress = nullptr;              // compressed images, grown and never shrunk
    uint32_t nCompressSize = 0;
    tPROJECT* pProject = nullptr;
    // The open transaction.
    int32_t bDirty = 0;
    std::unordered_set<uint64_t> sets[UNDOSET_COUNT];
    int32_t bMediaPoolSaved = 0;
    int32_t bOtherImage = 0;
    int32_t nNesting = 0;
    int32_t bGroupsSaved = 0;
    // The modified state.
    int32_t nModified = 0;
    int32_t bAutosave = 0;
    CMuteSoloSnapshot savedMuteSolo;
    uint32_t nSequence = 0;
    uint32_t nSavedSequence = 0;
    // A failure since the last clear, and whether it turned the history off.
    NKRESULT hrLastFailure = 0;
    int32_t bDisabled = 0;
    // The transport recorded when the many-step run began.
    int32_t bRecordingAtRun = 0;
};

// The recorder of a project (null without one).
tUNDOBUFFER* UndoBuffer_Of(tPROJECT* project);
// Clears the history after a failure, reports it once and returns it. A stack file found damaged
// also turns the history off until it is cleared by the user.
NKRESULT UndoBuffer_Fail(tUNDOBUFFER* undo, NKRESULT code, bool damaged);
// The same without the error box and leaving the error details alone (a run's failure adds the
// file paths to them before it is shown).
NKRESULT UndoBuffer_Discard(tUNDOBUFFER* undo, NKRESULT code, bool damaged);
// Whether a failed step's code says the stack file is damaged (rather than short of memory or disk).
bool UndoBuffer_StepFailureIsDamage(NKRESULT hr);
// Empties the sets and flags of a transaction.
void UndoBuffer_ResetTxState(tUNDOBUFFER* undo);
// True while a script batch runs (every transaction call records nothing).
bool UndoBuffer_IsSuspended(tUNDOBUFFER* undo);
// ORs the title and command refresh bits into the user-interface change word.
void UndoBuffer_AskRefresh();

// ---- file access of the stacks ----

NKRESULT UndoFile_Seek(tUNDOSTACK* stack, uint32_t position);
NKRESULT UndoFile_Write(tUNDOSTACK* stack, const void* data, uint32_t bytes);
NKRESULT UndoFile_Read(tUNDOSTACK* stack, void* data, uint32_t bytes);
// Creates the stack's file when it has none yet.
NKRESULT UndoStack_EnsureFile(tUNDOSTACK* stack);

// One image of the top record: its header and where the header stands.
struct tUNDOCHUNKREF {
    tUNDOCHUNKHDR hdr;
    uint32_t nOffset;
    uint32_t nTotal;                           // header, payload and pad
};
// Reads the top record's header and its images' headers, checking every size against the record;
// refresh receives the images' refresh bits.
NKRESULT UndoStack_ReadTopChunks(tUNDOSTACK* stack, std::vector<tUNDOCHUNKREF>* chunks, uint32_t* refresh);
uint32_t UndoChunk_RefreshFlags(const tUNDOCHUNKHDR& hdr);

// ---- images ----

// Writes the object the header names into the scratch stream (its stream form); the payload is
// then what the scratch holds.
NKRESULT UndoImage_Write(tUNDOBUFFER* undo, tUNDOCHUNKHDR& hdr);
// Restores the object from the payload of bytes in the scratch stream.
NKRESULT UndoImage_Restore(tUNDOBUFFER* undo, const tUNDOCHUNKHDR& hdr, uint32_t bytes);
// Whether the writer of an id is known here.
bool UndoImage_IsKnown(uint32_t id);

// A pan/crop image ("evpc") keeps the parts it holds in its subtype's upper half, clear of the
// inserted and removed subtypes.
inline uint32_t UndoImage_PanCropSubtype(uint32_t parts) { return (parts & 0xFFFFu) << 16; }
inline uint32_t UndoImage_PanCropParts(uint32_t subtype) { return subtype >> 16; }
