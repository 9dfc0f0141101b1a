// The script host record and the notices the shell and the model hand it.
#pragma once

#include <stdint.h>

struct tSCRIPTHOST {
    int runtimeLoaded;
    uint32_t lastChanges;
    uint32_t lastProjectChanges;
};

// The script host record; the managed runtime is not loaded yet.
tSCRIPTHOST* ScriptHost_Create();
void ScriptHost_Destroy(tSCRIPTHOST* host);
tSCRIPTHOST* ScriptHost_Get();
// The change flush hands both change words to the host first.
void ScriptHost_SendChanges(uint32_t pending, uint32_t project);

// Marks a change position (1-18) of the running script's change-flag text. No script host runs yet:
// a no-op.
void ScriptHost_FlagChange(int position);
