// The script host record and the notices the shell hands it.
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
