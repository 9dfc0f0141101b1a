// Notes of the program's own temporary files, held open while the files exist, and the sweep that
// deletes what ended runs left behind.
#include "nktempnote.h"

#include "nkmetric.h"
#include "nksync.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <atomic>
#include <mutex>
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
    HANDLE file;                // the note in the temporary folder, or INVALID_HANDLE_VALUE
    wchar_t path[MAX_PATH];     // the note's own path
    tNOTERECORD record;         // the temporary file's identity and path, as the run's record keeps it
    wchar_t noted[MAX_PATH];
};

std::atomic<uint32_t> g_Sequence{0};

// The run's record in the preference store, beside the notes: a note lies in the temporary folder
// of the run that made it, and the next start may have another one. One binary value per run,
// numbered from the run's process id and start time: a header, then each noted file as a note
// stores it.
constexpr uint32_t kRunMagic = 0x52545654;   // "TVTR"
const wchar_t kRunsKey[] = L"Temporary Files";
constexpr size_t kMaxRuns = 256;

struct tRUNHEADER {
    uint32_t magic;
    uint32_t pid;
    uint32_t createdLow;
    uint32_t createdHigh;
    uint32_t count;
};

CSrwLock g_RunLock;
HNKMETRIC g_Runs;               // the store's "Temporary Files", or null
int32_t g_RunNumber;
std::vector<tNOTE*> g_RunNotes; // the notes the run's record names

FILETIME ProcessStart(HANDLE process)
{
    FILETIME created = {}, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        created = FILETIME{};
    return created;
}

// Writes the run's record as its notes stand (deletes it when none is left). Under g_RunLock.
void WriteRunRecord()
{
    if (!g_Runs)
        return;
    if (g_RunNotes.empty()) {
        (void)NkDeleteMetric(g_Runs, g_RunNumber, NKMETRIC_BINARY);
        return;
    }
    const FILETIME created = ProcessStart(GetCurrentProcess());
    std::vector<uint8_t> blob;
    try {
        tRUNHEADER header = {kRunMagic, static_cast<uint32_t>(GetCurrentProcessId()), created.dwLowDateTime,
                             created.dwHighDateTime, static_cast<uint32_t>(g_RunNotes.size())};
        const uint8_t* h = reinterpret_cast<const uint8_t*>(&header);
        blob.insert(blob.end(), h, h + sizeof(header));
        for (const tNOTE* note : g_RunNotes) {
            const uint8_t* r = reinterpret_cast<const uint8_t*>(&note->record);
            blob.insert(blob.end(), r, r + sizeof(note->record));
            const uint8_t* path = reinterpret_cast<const uint8_t*>(note->noted);
            blob.insert(blob.end(), path, path + note->record.pathChars * sizeof(wchar_t));
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    (void)NkSetMetricBinary(g_Runs, g_RunNumber, blob.data(), static_cast<int32_t>(blob.size()));
}

// Whether the run of a record still goes on: the same process, started at the same time, not ended.
// A process that may not be looked at is taken for one that goes on.
bool RunGoesOn(const tRUNHEADER& header)
{
    if (header.pid == GetCurrentProcessId())
        return true;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, header.pid);
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    const FILETIME created = ProcessStart(process);
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running && created.dwLowDateTime == header.createdLow && created.dwHighDateTime == header.createdHigh;
}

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

// How many of the path's last characters make it one of the program's temporary names: ".tmp",
// ".saving", or the name a save sets the backup before aside under until it is discarded
// (".bak.old", ".bak.old1" to ".bak.old9"); 0 for any other name.
size_t TemporarySuffix(const wchar_t* path)
{
    if (EndsWith(path, L".tmp"))
        return 4;
    if (EndsWith(path, L".saving"))
        return 7;
    if (EndsWith(path, L".bak.old"))
        return 8;
    const size_t n = wcslen(path);
    if (n > 9 && path[n - 1] >= L'1' && path[n - 1] <= L'9' && _wcsnicmp(path + n - 9, L".bak.old", 8) == 0)
        return 9;
    return 0;
}

// Only the program's own temporary names are noted, and only they are ever deleted.
bool TemporaryName(const wchar_t* path)
{
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            name = p + 1;
    const size_t cut = TemporarySuffix(name);
    return cut && wcslen(name) > cut;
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

// A save's new file, the copy of the file it replaced or the backup before it, beside a project
// file that is not there (moved or deleted after the run ended) may be the only copy of the
// project left: it stays. (A render's "tvr*.tmp" names no file of its own.)
bool MayBeOnlyCopy(const wchar_t* path)
{
    const size_t n = wcslen(path);
    const size_t cut = TemporarySuffix(path);
    if (!cut || n <= cut)
        return false;
    std::wstring target(path, n - cut);
    const size_t slash = target.find_last_of(L"\\/");
    const size_t dot = target.find_last_of(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return false;
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// What the sweep does with one noted file of a run that has ended: true when the note is spent,
// false when it stays for a later sweep (the file is held by someone).
bool SweepFile(const tNOTERECORD& record, const wchar_t* path, int32_t* deleted)
{
    if (!TemporaryName(path) || MayBeOnlyCopy(path))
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

// What the sweep does with one note it could open (its run has ended).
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
    return SweepFile(record, path, deleted);
}

// The records of runs that have ended, from the preference store: what they name is swept, and a
// record goes once nothing it names waits.
void SweepRuns(int32_t* deleted)
{
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> runs;
    {
        std::lock_guard<CSrwLock> guard(g_RunLock);
        if (!g_Runs)
            return;
        int32_t numbers[kMaxRuns];
        const int32_t count = std::min<int32_t>(NkMetric_ListNumbers(g_Runs, NKMETRIC_BINARY, numbers, kMaxRuns),
                                                static_cast<int32_t>(kMaxRuns));
        for (int32_t i = 0; i < count; ++i) {
            if (numbers[i] == g_RunNumber)
                continue;
            int32_t size = 0;
            (void)NkGetMetricBinaryEx(g_Runs, numbers[i], nullptr, 0, &size);
            if (size <= 0 || size > (1 << 20))
                continue;
            std::vector<uint8_t> blob(static_cast<size_t>(size));
            if (NkGetMetricBinaryEx(g_Runs, numbers[i], blob.data(), size, &size) < 0)
                continue;
            blob.resize(static_cast<size_t>(size));
            runs.emplace_back(numbers[i], std::move(blob));
        }
    }
    for (const auto& [number, blob] : runs) {
        tRUNHEADER header;
        if (blob.size() < sizeof(header))
            continue;
        memcpy(&header, blob.data(), sizeof(header));
        if (header.magic != kRunMagic || RunGoesOn(header))
            continue;
        bool spent = true;
        size_t at = sizeof(header);
        for (uint32_t i = 0; i < header.count; ++i) {
            tNOTERECORD record;
            if (blob.size() - at < sizeof(record))
                break;
            memcpy(&record, blob.data() + at, sizeof(record));
            at += sizeof(record);
            if (record.magic != kNoteMagic || !record.pathChars || record.pathChars >= MAX_PATH ||
                (blob.size() - at) / sizeof(wchar_t) < record.pathChars)
                break;
            wchar_t path[MAX_PATH];
            memcpy(path, blob.data() + at, record.pathChars * sizeof(wchar_t));
            at += record.pathChars * sizeof(wchar_t);
            path[record.pathChars] = 0;
            spent = SweepFile(record, path, deleted) && spent;
        }
        if (!spent)
            continue;
        std::lock_guard<CSrwLock> guard(g_RunLock);
        if (g_Runs)
            (void)NkDeleteMetric(g_Runs, number, NKMETRIC_BINARY);
    }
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
    if (!known)
        return nullptr;
    tNOTE* note = new (std::nothrow) tNOTE;
    if (!note)
        return nullptr;
    note->file = INVALID_HANDLE_VALUE;
    note->path[0] = 0;
    note->record = record;
    wcscpy(note->noted, full);
    wchar_t folder[MAX_PATH];
    // Held without sharing from the moment it exists: no sweep can take it for an ended run's.
    for (int attempt = 0; attempt < 16 && note->file == INVALID_HANDLE_VALUE && NotesFolder(folder, true); ++attempt) {
        swprintf(note->path, MAX_PATH, L"%ls%08lX-%08lX-%08lX%ls", folder, static_cast<unsigned long>(GetCurrentProcessId()),
                 static_cast<unsigned long>(GetTickCount()), static_cast<unsigned long>(g_Sequence.fetch_add(1)), kNoteSuffix);
        note->file = CreateFileW(note->path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (note->file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (note->file != INVALID_HANDLE_VALUE &&
        (!WriteAll(note->file, &record, sizeof(record)) || !WriteAll(note->file, full, chars * sizeof(wchar_t)))) {
        CloseHandle(note->file);
        DeleteFileW(note->path);
        note->file = INVALID_HANDLE_VALUE;
    }
    bool recorded = false;
    {
        std::lock_guard<CSrwLock> guard(g_RunLock);
        if (g_Runs) {
            try {
                g_RunNotes.push_back(note);
                WriteRunRecord();
                recorded = true;
            } catch (const std::bad_alloc&) {
            }
        }
    }
    if (note->file == INVALID_HANDLE_VALUE && !recorded) {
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
    {
        std::lock_guard<CSrwLock> guard(g_RunLock);
        auto it = std::find(g_RunNotes.begin(), g_RunNotes.end(), note);
        if (it != g_RunNotes.end()) {
            g_RunNotes.erase(it);
            WriteRunRecord();
        }
    }
    if (note->file != INVALID_HANDLE_VALUE) {
        CloseHandle(note->file);
        DeleteFileW(note->path);
    }
    delete note;
}

NKAPI void NKCALL NkTempNote_SetStore(HNKMETRIC store)
{
    std::lock_guard<CSrwLock> guard(g_RunLock);
    if (g_Runs) {
        // What is still noted stays in the record for the next start.
        NkMetric_Close(g_Runs);
        g_Runs = nullptr;
    }
    g_RunNotes.clear();
    if (!store || NkMetric_OpenSubKey(&g_Runs, store, kRunsKey) < 0) {
        g_Runs = nullptr;
        return;
    }
    const FILETIME created = ProcessStart(GetCurrentProcess());
    const uint32_t pid = GetCurrentProcessId();
    g_RunNumber = static_cast<int32_t>(((created.dwLowDateTime >> 4) ^ (pid << 16) ^ pid) & 0x7FFFFFFF);
    if (!g_RunNumber)
        g_RunNumber = 1;
}

NKAPI int32_t NKCALL NkTempNote_Sweep(void)
{
    int32_t deleted = 0;
    SweepRuns(&deleted);
    wchar_t folder[MAX_PATH];
    if (!NotesFolder(folder, false))
        return deleted;
    std::vector<std::wstring> notes;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((std::wstring(folder) + L"*" + kNoteSuffix).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return deleted;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            notes.push_back(std::wstring(folder) + found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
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
