/*
 * Allocates a project record with its default path and time format, frees it and reports its dirty
 * flag, a null project counting as unchanged.
 */
#include "shell/pending_model.h"

#include <wchar.h>

#include "framework/mem.h"

tPROJECT* Project_Create()
{
    tPROJECT* project = static_cast<tPROJECT*>(Mem_Alloc(sizeof(tPROJECT)));
    if (!project)
        return nullptr;
    // Points into this same record, so a plain struct copy would still count in the original.
    project->pChangeWord = &project->nOwnChanges;
    wcscpy(project->szPath, L"Untitled");
    project->bUntitled = 1;
    project->timeFormat.nFormat = 6;
    project->timeFormat.nSampleRate = 44100;
    project->timeFormat.dFrameRate = 30000.0 / 1001.0;
    project->timeFormat.dTempo = 120.0;
    project->timeFormat.dwSignature = 0x40004;
    return project;
}

void Project_Destroy(tPROJECT* project, int)
{
    Mem_Free(project);
}

int Project_IsDirty(tPROJECT* project)
{
    return project && project->bDirty;
}
