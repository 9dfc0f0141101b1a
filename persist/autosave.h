// Autosave: the current project written every few minutes to "<pid>.autosave.tov" in the
// temporary-files folder, that file deleted by a clean exit, and an orphan of an ended run offered
// at the next start. The file side lives here; the shell decides when (shell/autosave_job.h).
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "include/project.h"
#include "result.h"

struct tPROJFILEJOB;

// Forms of Autosave_FormatPath.
enum : int {
    AUTOSAVEPATH_FILE = 0,       // folder + "%08x.autosave.tov" of a process id
    AUTOSAVEPATH_PATTERN = 1,    // folder + "*.autosave.tov"
    AUTOSAVEPATH_FOLDER = 2,
    AUTOSAVEPATH_RESTORED = 3,   // folder + "%08x.restored.tov" of a number
};

// What an autosave file found at start-up holds.
enum : int {
    AUTOSAVEFILE_WHOLE = 0,      // a whole project file of this version
    AUTOSAVEFILE_OLDER = 1,      // a project file of an older version: offered with a warning
    AUTOSAVEFILE_NEWER = 2,      // made by a later version: refused
    AUTOSAVEFILE_DAMAGED = 3,    // not a project file, or cut short: refused
};

// A path of a form; a null folder means the temporary-files folder (preference 10061). The
// characters written.
int Autosave_FormatPath(wchar_t* buffer, int capacity, uint32_t number, int form, const wchar_t* folder);
// The path with "-bak" after it.
void Autosave_BackupPath(const wchar_t* path, wchar_t* buffer, int capacity);

// The interval between autosaves: true once at least the interval (preference 10539) has passed
// since the last one; a tick count that wrapped restarts the count instead. Autosave_MarkDone
// starts the next interval.
bool Autosave_IntervalPassed(DWORD now);
void Autosave_MarkDone(DWORD now);
void Autosave_ResetTimer();

// Writes the whole project to the autosave file path: with keepBackup the previous file becomes
// the "-bak" backup first. 0x8004E006 when the file cannot be created. The project's own path,
// name and modified state are untouched.
[[nodiscard]] NKRESULT Autosave_WriteFile(tPROJECT* project, const wchar_t* path, int keepBackup, tPROJFILEJOB* job);
// Deletes this process's autosave file and its backup.
void Autosave_DeleteOwnFiles();

// Every running process with its executable path (empty for a process that cannot be opened).
typedef bool (*PFNPROCESSENUM)(DWORD pid, const wchar_t* path, void* data);
[[nodiscard]] NKRESULT Process_Enumerate(PFNPROCESSENUM callback, void* data);
// The ids of every running process of this program (this one included).
[[nodiscard]] NKRESULT Autosave_ListInstances(std::vector<DWORD>* ids);
// The first autosave file in the folder (null: the temporary-files folder) that belongs to no other
// running instance; false when there is none.
bool Autosave_FindOrphan(const wchar_t* folder, const std::vector<DWORD>& instances, wchar_t* orphan, int capacity);
// What the file holds (AUTOSAVEFILE_*), with its project version when it has one.
int Autosave_CheckFile(const wchar_t* path, uint32_t* version);
// Copies the file to the first restored name not taken yet (never over a file) and deletes it once
// copied; the restored path. A failed copy keeps the file.
[[nodiscard]] NKRESULT Autosave_MoveToRestored(const wchar_t* file, const wchar_t* folder, wchar_t* restored,
                                               int capacity);
