/*
 * Lets code that asks about a recorder run without one: creation succeeds with a null recorder,
 * and the project reads as unmodified.
 */
#include "persist/undo_buffer.h"

int32_t UndoBuffer_Create(tPROJECT*, tUNDOBUFFER** out)
{
    if (out)
        *out = nullptr;
    return 0;
}

void UndoBuffer_Destroy(tUNDOBUFFER*)
{
}

int32_t UndoBuffer_GetModifiedCount(tUNDOBUFFER*)
{
    return 0;
}

bool UndoBuffer_IsAtSavedMuteSolo(tPROJECT*)
{
    return true;
}

int32_t UndoBuffer_GetAutosaveFlag(tUNDOBUFFER*)
{
    return 0;
}

void UndoBuffer_ClearAutosaveFlag(tUNDOBUFFER*)
{
}
