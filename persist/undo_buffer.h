// The project's undo recorder, as the model core uses it.
#pragma once

#include <stdint.h>

struct tPROJECT;
struct tUNDOBUFFER;

// Creates the recorder in the temporary-files folder. Not built yet: succeeds with no recorder.
int32_t UndoBuffer_Create(tPROJECT* project, tUNDOBUFFER** out);
void UndoBuffer_Destroy(tUNDOBUFFER* undo);
// Undo steps since the last save (0 without a recorder).
int32_t UndoBuffer_GetModifiedCount(tUNDOBUFFER* undo);
// True when the mute and solo states equal those recorded at the last save (true without a recorder).
bool UndoBuffer_IsAtSavedMuteSolo(tPROJECT* project);
// The changed-since-autosave flag (0 without a recorder).
int32_t UndoBuffer_GetAutosaveFlag(tUNDOBUFFER* undo);
void UndoBuffer_ClearAutosaveFlag(tUNDOBUFFER* undo);
