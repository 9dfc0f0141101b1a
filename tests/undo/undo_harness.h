// A reusable check for undoable edits: an edit runs as one transaction, and Undo must give a
// project that saves exactly as before it, Redo exactly as after it.
#pragma once

#include "../persist/persist_fixture.h"
#include "persist/undo_buffer.h"

#include <functional>
#include <string>
#include <vector>

namespace undotest {

// The bytes the project saves as. The change counters and the event-id counter are blanked:
// they only ever move on (caches and ids must never see an old value again), so an undone
// project differs from its earlier self in them alone.
std::vector<uint8_t> SavedImage(tPROJECT* project, const std::wstring& path);

// The undo stack's or redo stack's file as it stands.
std::vector<uint8_t> StackFileBytes(tUNDOSTACK* stack);
// Overwrites bytes of a stack's file at an offset.
void PatchStackFile(tUNDOSTACK* stack, uint32_t offset, const std::vector<uint8_t>& bytes);

struct UndoCase {
    const char* label;
    int32_t kind;
    // Makes the before-images and the change (inside the transaction, between Begin and End).
    std::function<void(tPROJECT*)> edit;
    // What the project file does not hold but the edit changes (routing, the pending ripple ...):
    // compared as well, appended to the saved bytes.
    std::function<std::vector<uint8_t>(tPROJECT*)> state = nullptr;
    // The edit runs its own transaction (a model operation that records its undo step itself).
    bool ownTransaction = false;
};

// The stream form of an object kind written into memory (an undo image's payload).
std::vector<uint8_t> ObjectBytes(void* object, int32_t kind, tPROJECT* project, int deep = 1);

class UndoTest : public persisttest::PersistTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A project of two audio tracks and a video track with events, takes and two media.
    tPROJECT* NewProject();
    // Runs the edit as one transaction and checks Undo, Redo and Undo again against the saves.
    void ExpectUndoRedo(tPROJECT* project, const UndoCase& c);
    // One undo (or redo) step through the history.
    NKRESULT Undo(tPROJECT* project, int32_t steps = 1);
    NKRESULT Redo(tPROJECT* project, int32_t steps = 1);
    // Commits one edit made by the function.
    void Commit(tPROJECT* project, int32_t kind, const std::function<void(tPROJECT*)>& edit);

    std::wstring m_wavA, m_wavB, m_save;
};

tTRACK* TrackOf(tPROJECT* project, int32_t index);

} // namespace undotest
