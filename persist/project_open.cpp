// Reading a project file into a new project and writing a project to a file, whole or not at all:
// what opening and saving the current project run.
#include "persist/persist_internal.h"

#include "include/track.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/project_summary.h"
#include "model/track.h"
#include "nklist.h"
#include "persist/undo_buffer.h"

#include <string.h>
#include <wchar.h>

NKRESULT Project_ReadFile(const wchar_t* path, tPROJECT** out, uint32_t* version)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    if (version)
        *version = 0;
    if (!path || !*path || wcslen(path) >= PROJECT_PATH_MAX)
        return NK_E_INVALIDARG;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return NK_E_OPENFAILED;
    tPROJECT* p = Project_Create();
    if (!p) {
        CloseHandle(file);
        return NK_E_OUTOFMEMORY;
    }
    // A project read from a file starts without the tracks and summary items a new one gets.
    while (p->pTracks && p->pTracks->nCount)
        Track_Remove(p, static_cast<tTRACK**>(p->pTracks->pItems)[p->pTracks->nCount - 1], 1);
    Project_DestroyRemovedTracks(p);
    Summary_Free(&p->summary);
    Project_SetPathName(p, path);
    CFileHandleStream* stream = FileStream_Construct(nullptr);
    NKRESULT hr = stream ? FileStream_SetHandle(stream, file) : NK_E_OUTOFMEMORY;
    if (NK_SUCCEEDED(hr)) {
        CProjectLock lock(p, 1);
        tPROJFILEJOB job = {};
        int32_t limit = 0;
        hr = ProjectFile_Read(file, FileStream_AsIStream(stream), p, &job, &limit, version);
    }
    if (stream)
        FileStream_AsIStream(stream)->Release();
    CloseHandle(file);
    if (NK_FAILED(hr)) {
        Project_Destroy(p, 1);
        return hr;
    }
    // The project is what the file holds: nothing to save yet, its mute and solo states the saved ones.
    p->bDirty = 0;
    p->bExtraDirty = 0;
    Project_SetModified(p, 0);
    *out = p;
    return hr;
}

NKRESULT Project_WriteFile(tPROJECT* project, const wchar_t* path)
{
    if (!project)
        return NK_E_POINTER;
    size_t length = path ? wcslen(path) : 0;
    // The file is written beside the target and takes its place only once it is whole.
    static const wchar_t kSuffix[] = L".saving";
    if (!length || length + wcslen(kSuffix) >= MAX_PATH)
        return NK_E_INVALIDARG;
    wchar_t temp[MAX_PATH];
    wcscpy(temp, path);
    wcscat(temp, kSuffix);
    HANDLE file = CreateFileW(temp, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return NK_E_OPENFAILED;
    // The file stores the path it is written to (moved media are found from it); the project takes
    // that name only once the file is in place.
    wchar_t oldPath[PROJECT_PATH_MAX];
    wcscpy(oldPath, project->szPath);
    int32_t wasUntitled = project->bUntitled;
    CFileHandleStream* stream = FileStream_Construct(nullptr);
    NKRESULT hr = stream ? FileStream_SetHandle(stream, file) : NK_E_OUTOFMEMORY;
    if (NK_SUCCEEDED(hr))
        hr = Project_SetPathName(project, path);
    if (NK_SUCCEEDED(hr)) {
        CProjectLock lock(project, 0);
        hr = ProjectFile_Write(file, FileStream_AsIStream(stream), project, 0, nullptr);
    }
    if (stream)
        FileStream_AsIStream(stream)->Release();
    if (NK_SUCCEEDED(hr) && !FlushFileBuffers(file))
        hr = NK_E_FAIL;
    CloseHandle(file);
    if (NK_SUCCEEDED(hr) && !MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        hr = HRESULT_FROM_WIN32(GetLastError());
    if (NK_FAILED(hr)) {
        DeleteFileW(temp);
        CProjectLock lock(project, 1);
        wcscpy(project->szPath, oldPath);
        project->bUntitled = wasUntitled;
        return hr;
    }
    // The file now holds the project as this build keeps it.
    project->bForeignFile = 0;
    project->dwUnkept = 0;
    project->bExtraDirty = 0;
    Project_SetDirtyFlag(project, 0);
    // The save is the history's clean point: undoing past it makes the project modified again.
    Project_SetModified(project, 0);
    return NK_S_OK;
}
