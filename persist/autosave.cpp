// Autosave files: their names, the interval between saves, writing one, and at start-up finding
// the one an ended run left, checking it and copying it aside to be opened.
#include "persist/autosave.h"

#include <tlhelp32.h>
#include <wchar.h>

#include <atomic>

#include "include/prefs.h"
#include "model/project_lock.h"
#include "nkfile.h"
#include "nkprintf.h"
#include "nkriff.h"
#include "persist/chunk_ids.h"
#include "persist/persist.h"
#include "persist/persist_internal.h"

namespace {

const wchar_t kAutosaveName[] = L"autosave.tov";
const wchar_t kRestoredName[] = L"restored.tov";
const wchar_t kBackupSuffix[] = L"-bak";
constexpr uint32_t kSettingsSize = 136;
constexpr uint32_t kProjectVersion = 0x50000;
constexpr NKRESULT kCreateFailed = static_cast<NKRESULT>(0x8004E006);

// The tick count of the last autosave (0 at start); user-interface thread.
DWORD s_Last = 0;

// Picks the caller's folder, else the preference, else the system's temporary folder, and makes it
// end in a separator so that a file name can follow directly. capacity must be at least 2.
void Folder(const wchar_t* folder, wchar_t* out, int capacity)
{
    out[0] = 0;
    if (folder && *folder) {
        wcsncpy(out, folder, capacity - 2);
    } else if (g_Prefs.tempFolder[0]) {
        wcsncpy(out, g_Prefs.tempFolder, capacity - 2);
    } else {
        GetTempPathW(static_cast<DWORD>(capacity - 1), out);
    }
    // wcsncpy writes no terminator when the text fills the count. Cutting here also leaves room
    // for the separator: with a capacity of 260, at most 258 characters, a backslash and the
    // terminator.
    out[capacity - 2] = 0;
    const size_t n = wcslen(out);
    // An empty folder gets no separator, since a lone backslash would mean the root of the drive.
    if (n && out[n - 1] != L'\\' && out[n - 1] != L'/')
        wcscat(out, L"\\");
}

// A folder of that name counts as existing too, so Autosave_MoveToRestored passes over it.
bool FileExists(const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool SameText(const wchar_t* a, const wchar_t* b)
{
    return _wcsicmp(a, b) == 0;
}

} // namespace

int Autosave_FormatPath(wchar_t* buffer, int capacity, uint32_t number, int form, const wchar_t* folder)
{
    if (!buffer || capacity <= 0)
        return 0;
    wchar_t dir[MAX_PATH];
    Folder(folder, dir, MAX_PATH);
    switch (form) {
    // The number is written as eight hexadecimal digits: process id 4660 gives
    // "00001234.autosave.tov".
    case AUTOSAVEPATH_FILE: return NkPrintFN(buffer, capacity, L"%s%08x.%s", dir, number, kAutosaveName);
    case AUTOSAVEPATH_PATTERN: return NkPrintFN(buffer, capacity, L"%s*.%s", dir, kAutosaveName);
    case AUTOSAVEPATH_RESTORED: return NkPrintFN(buffer, capacity, L"%s%08x.%s", dir, number, kRestoredName);
    default: return NkPrintFN(buffer, capacity, L"%s", dir);
    }
}

void Autosave_BackupPath(const wchar_t* path, wchar_t* buffer, int capacity)
{
    // The suffix comes after the extension, so the search pattern "*.autosave.tov" in
    // Autosave_FindOrphan does not pick up backups.
    NkPrintFN(buffer, capacity, L"%s%s", path, kBackupSuffix);
}

bool Autosave_IntervalPassed(DWORD now)
{
    // In unsigned arithmetic this holds exactly when s_Last is greater than now. With s_Last at
    // 4294967000 and now at 500, the difference wraps to 796, which is more than 500.
    if (now - s_Last > now) {
        // The tick count wrapped (about every 49.7 days): the count starts again.
        s_Last = 0;
        return false;
    }
    return now - s_Last >= g_Prefs.autoSaveInterval;
}

void Autosave_MarkDone(DWORD now)
{
    s_Last = now;
}

void Autosave_ResetTimer()
{
    // With 0 here, the next check compares the tick count itself with the interval.
    s_Last = 0;
}

NKRESULT Autosave_WriteFile(tPROJECT* project, const wchar_t* path, int keepBackup, tPROJFILEJOB* job)
{
    if (!project || !path || !*path)
        return NK_E_INVALIDARG;
    // The user's own file is never the target: an autosave only ever writes the temporary folder.
    if (!project->bUntitled && SameText(project->szPath, path))
        return NK_E_INVALIDARG;
    if (keepBackup) {
        wchar_t backup[MAX_PATH + 8];
        Autosave_BackupPath(path, backup, MAX_PATH + 8);
        // MoveFileW does not replace an existing file, so the old backup has to go first.
        DeleteFileW(backup);
        MoveFileW(path, backup);
    }
    // The share mode is 0: no other process can open the file while it is half written.
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return kCreateFailed;
    CFileHandleStream* stream = FileStream_Construct(nullptr);
    if (!stream) {
        CloseHandle(file);
        return NK_E_OUTOFMEMORY;
    }
    NKRESULT hr = FileStream_SetHandle(stream, file);
    if (NK_SUCCEEDED(hr)) {
        // The lock lives only in this block, so the project is free again before the flush, which
        // may be slow.
        CProjectLock lock(project, 0);
        hr = ProjectFile_Write(file, FileStream_AsIStream(stream), project, 0, job);
    }
    FileStream_AsIStream(stream)->Release();
    // The flush makes a late disk error count as a failed write. It needs the handle after the
    // stream's release, so the handle is closed by this function.
    if (NK_SUCCEEDED(hr) && !FlushFileBuffers(file))
        hr = NK_E_FAIL;
    CloseHandle(file);
    // Half a file is never left to be offered: the backup stays the last whole one.
    if (NK_FAILED(hr))
        DeleteFileW(path);
    return hr;
}

void Autosave_DeleteOwnFiles()
{
    wchar_t path[MAX_PATH], backup[MAX_PATH + 8];
    Autosave_FormatPath(path, MAX_PATH, GetCurrentProcessId(), AUTOSAVEPATH_FILE, nullptr);
    Autosave_BackupPath(path, backup, MAX_PATH + 8);
    DeleteFileW(path);
    DeleteFileW(backup);
}

// Takes a snapshot of the processes and calls back once for each until the callback returns false.
// Stopping early is still a success.
NKRESULT Process_Enumerate(PFNPROCESSENUM callback, void* data)
{
    if (!callback)
        return NK_E_INVALIDARG;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        wchar_t path[MAX_PATH] = L"";
        // A process that cannot be opened is still reported, with an empty path.
        if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID)) {
            DWORD size = MAX_PATH;
            if (!QueryFullProcessImageNameW(process, 0, path, &size))
                path[0] = 0;
            CloseHandle(process);
        }
        if (!callback(entry.th32ProcessID, path, data))
            break;
    }
    CloseHandle(snapshot);
    return NK_S_OK;
}

NKRESULT Autosave_ListInstances(std::vector<DWORD>* ids)
{
    if (!ids)
        return NK_E_INVALIDARG;
    ids->clear();
    struct tSEARCH {
        wchar_t self[MAX_PATH];
        std::vector<DWORD>* ids;
    } search = {};
    search.ids = ids;
    DWORD size = MAX_PATH;
    // The program's own path is asked for with the same call that Process_Enumerate uses for the
    // others, so the texts can be compared. The module file name is only the fallback.
    if (!QueryFullProcessImageNameW(GetCurrentProcess(), 0, search.self, &size))
        GetModuleFileNameW(nullptr, search.self, MAX_PATH);
    return Process_Enumerate(
        [](DWORD pid, const wchar_t* path, void* data) {
            auto* s = static_cast<tSEARCH*>(data);
            // An empty path means the process could not be queried, so it is not taken for an
            // instance.
            if (*path && SameText(path, s->self))
                s->ids->push_back(pid);
            return true;
        },
        &search);
}

// Takes each file matching the pattern and rebuilds the names the running instances would use; a
// file that matches none of them is the orphan. orphan is written only when true is returned.
bool Autosave_FindOrphan(const wchar_t* folder, const std::vector<DWORD>& instances, wchar_t* orphan, int capacity)
{
    wchar_t pattern[MAX_PATH], dir[MAX_PATH];
    Autosave_FormatPath(pattern, MAX_PATH, 0, AUTOSAVEPATH_PATTERN, folder);
    Autosave_FormatPath(dir, MAX_PATH, 0, AUTOSAVEPATH_FOLDER, folder);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool any = false;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        wchar_t path[MAX_PATH];
        NkPrintFN(path, MAX_PATH, L"%s%s", dir, found.cFileName);
        // A file of this process's own id was left by an earlier process that had the id.
        bool owned = false;
        for (DWORD pid : instances) {
            wchar_t theirs[MAX_PATH];
            Autosave_FormatPath(theirs, MAX_PATH, pid, AUTOSAVEPATH_FILE, folder);
            if (pid != GetCurrentProcessId() && SameText(theirs, path))
                owned = true;
        }
        if (!owned) {
            NkPrintFN(orphan, capacity, L"%s", path);
            any = true;
        }
    } while (!any && FindNextFileW(search, &found));
    FindClose(search);
    return any;
}

// Reads only the headers and the first 8 bytes of the settings record: its size, then the project
// version. A file that cannot be opened, including one another process has open for writing,
// counts as damaged.
int Autosave_CheckFile(const wchar_t* path, uint32_t* version)
{
    if (version)
        *version = 0;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return AUTOSAVEFILE_DAMAGED;
    int verdict = AUTOSAVEFILE_DAMAGED;
    LARGE_INTEGER actual = {};
    GUID form;
    uint64_t total = 0;
    tRIFF64CHUNK chunk;
    uint32_t head[2] = {}, got = 0;
    // Whole: the form of a project, every byte the header counts present, a settings record.
    if (GetFileSizeEx(file, &actual) && NK_SUCCEEDED(riff64_RestoreLocation(file, 0)) &&
        NK_SUCCEEDED(riff64_ReadFileID(file, &form, &total)) && Persist_SameId(form, CHUNKID_FORM_PROJECT) &&
        total <= static_cast<uint64_t>(actual.QuadPart) &&
        NK_SUCCEEDED(riff64_FindChunkHeader(file, &CHUNKID_SETTINGS, static_cast<int64_t>(total), &chunk)) &&
        NK_SUCCEEDED(NkFile_Read(file, head, 8, &got)) && got == 8) {
        if (version)
            *version = head[1];
        // The version is judged before the record's size, since the size is only known for the
        // current version. An older or newer file is thus not called damaged for having a
        // different one.
        if (head[1] > kProjectVersion)
            verdict = AUTOSAVEFILE_NEWER;
        else if (head[1] < kProjectVersion)
            verdict = AUTOSAVEFILE_OLDER;
        else
            verdict = head[0] == kSettingsSize ? AUTOSAVEFILE_WHOLE : AUTOSAVEFILE_DAMAGED;
    }
    CloseHandle(file);
    return verdict;
}

NKRESULT Autosave_MoveToRestored(const wchar_t* file, const wchar_t* folder, wchar_t* restored, int capacity)
{
    if (!file || !restored || capacity <= 0)
        return NK_E_INVALIDARG;
    // Tries the numbers from 0 up to 65535 and takes the first free name. Restored names do not
    // match the autosave pattern, so a later search for orphans does not find them.
    for (uint32_t n = 0; n < 0x10000; ++n) {
        wchar_t path[MAX_PATH];
        Autosave_FormatPath(path, MAX_PATH, n, AUTOSAVEPATH_RESTORED, folder);
        if (FileExists(path))
            continue;
        // TRUE makes the copy fail if the name was taken after the check above. The source is
        // deleted only after a successful copy.
        if (!CopyFileW(file, path, TRUE))
            return HRESULT_FROM_WIN32(GetLastError());
        DeleteFileW(file);
        NkPrintFN(restored, capacity, L"%s", path);
        return NK_S_OK;
    }
    return NK_E_FAIL;
}
