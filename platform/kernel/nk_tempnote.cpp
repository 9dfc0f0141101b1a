// Notes of the program's own temporary files, held open while the files exist, and the sweep that
// deletes what ended runs left behind.
#include "nktempnote.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNoteMagic = 0x4E545654;   // "TVTN"
const wchar_t kNotesFolder[] = L"Tovin Temporary Files";
const wchar_t kNoteSuffix[] = L".note";

// A note as it is stored: the file's identity, then its full path (pathChars characters, no
// terminator).
struct tNOTERECORD {
    uint32_t magic;
    uint32_t volume;
    uint32_t indexHigh;
    uint32_t indexLow;
    uint32_t pathChars;
};

struct tNOTE {
    HANDLE file;
    wchar_t path[MAX_PATH];
};

std::atomic<uint32_t> g_Sequence{0};

// The folder of the notes with its trailing backslash; made when asked and missing.
bool NotesFolder(wchar_t* folder, bool make)
{
    wchar_t temp[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    if (!n || n >= MAX_PATH || n + wcslen(kNotesFolder) + 2 >= MAX_PATH)
        return false;
    swprintf(folder, MAX_PATH, L"%ls%ls", temp, kNotesFolder);
    if (make && !CreateDirectoryW(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    wcscat(folder, L"\\");
    return true;
}

bool EndsWith(const wchar_t* text, const wchar_t* end)
{
    const size_t n = wcslen(text), m = wcslen(end);
    return n >= m && _wcsicmp(text + n - m, end) == 0;
}

// Only the program's own temporary names are noted, and only they are ever deleted.
bool TemporaryName(const wchar_t* path)
{
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            name = p + 1;
    if (wcslen(name) <= 4)
        return false;
    return EndsWith(name, L".tmp") || EndsWith(name, L".saving");
}

bool Identity(HANDLE file, tNOTERECORD* record)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return false;
    record->volume = info.dwVolumeSerialNumber;
    record->indexHigh = info.nFileIndexHigh;
    record->indexLow = info.nFileIndexLow;
    return true;
}

bool WriteAll(HANDLE file, const void* data, DWORD bytes)
{
    DWORD put = 0;
    return WriteFile(file, data, bytes, &put, nullptr) && put == bytes;
}

bool ReadAll(HANDLE file, void* data, DWORD bytes)
{
    DWORD got = 0;
    return ReadFile(file, data, bytes, &got, nullptr) && got == bytes;
}

// Deletes the file behind a handle opened with DELETE access (the handle stays to be closed).
bool DeleteByHandle(HANDLE file)
{
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)) != 0;
}

// What the sweep does with one note it could open (its run has ended): true when the note is
// spent, false when it stays for a later sweep (its file is held by someone).
bool SweepNote(HANDLE note, int32_t* deleted)
{
    tNOTERECORD record;
    if (!ReadAll(note, &record, sizeof(record)) || record.magic != kNoteMagic || !record.pathChars ||
        record.pathChars >= MAX_PATH)
        return true;   // not a note of ours, or one never finished: nothing to act on
    wchar_t path[MAX_PATH];
    if (!ReadAll(note, path, record.pathChars * sizeof(wchar_t)))
        return true;
    path[record.pathChars] = 0;
    if (!TemporaryName(path))
        return true;
    HANDLE file = CreateFileW(path, GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Gone already (renamed into place, deleted by hand): the note is spent. Held by someone:
        // it waits.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
    }
    tNOTERECORD now = {};
    // Another file under the noted name is somebody else's: it stays, and the note is spent.
    if (Identity(file, &now) && now.volume == record.volume && now.indexHigh == record.indexHigh &&
        now.indexLow == record.indexLow && DeleteByHandle(file))
        ++*deleted;
    CloseHandle(file);
    return true;
}

} // namespace

NKAPI HANDLE NKCALL NkTempNote_Add(const wchar_t* path, HANDLE file)
{
    if (!path || !*path || !TemporaryName(path))
        return nullptr;
    wchar_t full[MAX_PATH];
    const DWORD chars = GetFullPathNameW(path, MAX_PATH, full, nullptr);
    if (!chars || chars >= MAX_PATH)
        return nullptr;
    tNOTERECORD record = {kNoteMagic, 0, 0, 0, chars};
    bool known;
    if (file && file != INVALID_HANDLE_VALUE) {
        known = Identity(file, &record);
    } else {
        HANDLE look = CreateFileW(full, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        known = look != INVALID_HANDLE_VALUE && Identity(look, &record);
        if (look != INVALID_HANDLE_VALUE)
            CloseHandle(look);
    }
    wchar_t folder[MAX_PATH];
    if (!known || !NotesFolder(folder, true))
        return nullptr;
    tNOTE* note = new (std::nothrow) tNOTE;
    if (!note)
        return nullptr;
    note->file = INVALID_HANDLE_VALUE;
    // Held without sharing from the moment it exists: no sweep can take it for an ended run's.
    for (int attempt = 0; attempt < 16 && note->file == INVALID_HANDLE_VALUE; ++attempt) {
        swprintf(note->path, MAX_PATH, L"%ls%08lX-%08lX-%08lX%ls", folder, static_cast<unsigned long>(GetCurrentProcessId()),
                 static_cast<unsigned long>(GetTickCount()), static_cast<unsigned long>(g_Sequence.fetch_add(1)), kNoteSuffix);
        note->file = CreateFileW(note->path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (note->file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (note->file == INVALID_HANDLE_VALUE) {
        delete note;
        return nullptr;
    }
    if (!WriteAll(note->file, &record, sizeof(record)) || !WriteAll(note->file, full, chars * sizeof(wchar_t))) {
        CloseHandle(note->file);
        DeleteFileW(note->path);
        delete note;
        return nullptr;
    }
    return note;
}

NKAPI void NKCALL NkTempNote_Remove(HANDLE handle)
{
    tNOTE* note = static_cast<tNOTE*>(handle);
    if (!note)
        return;
    CloseHandle(note->file);
    DeleteFileW(note->path);
    delete note;
}

NKAPI int32_t NKCALL NkTempNote_Sweep(void)
{
    wchar_t folder[MAX_PATH];
    if (!NotesFolder(folder, false))
        return 0;
    std::vector<std::wstring> notes;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((std::wstring(folder) + L"*" + kNoteSuffix).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            notes.push_back(std::wstring(folder) + found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    int32_t deleted = 0;
    for (const std::wstring& path : notes) {
        // A running instance holds its notes: they do not open.
        HANDLE note = CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (note == INVALID_HANDLE_VALUE)
            continue;
        if (SweepNote(note, &deleted))
            DeleteByHandle(note);
        CloseHandle(note);
    }
    return deleted;
}
