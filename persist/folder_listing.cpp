/*
 * Makes lower-case path keys and reads a folder into a map from file name to id, size and
 * last-write time. Keys and listed names both get their lower case from the known-media functions,
 * so one can be looked up among the other. A failed listing may leave some files in the map, so
 * listed has to be checked before a missing name means a missing file.
 */
#include "persist/folder_listing.h"

#include "media/known_media.h"

#include <vector>

std::wstring Persist_LowerPath(const wchar_t* path)
{
    return KnownMedia_Key(path);
}

void Persist_LowerPathInto(const wchar_t* path, std::wstring* key)
{
    KnownMedia_KeyInto(path, key);
}

bool Persist_ListFolder(const std::wstring& folder, tFOLDERSEEN* seen)
{
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    HANDLE d = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Taken before the error mode is put back, as that call may change the last error.
    const DWORD openError = d == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    SetThreadErrorMode(oldMode, nullptr);
    if (d == INVALID_HANDLE_VALUE) {
        // Any other error, such as a denied access, says nothing about whether the files exist.
        seen->gone = openError == ERROR_FILE_NOT_FOUND || openError == ERROR_PATH_NOT_FOUND;
        return false;
    }
    // LONGLONG elements give the entries their 8-byte alignment; 8192 of them make 64 KB.
    std::vector<LONGLONG> buffer(8192);
    const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    // One string for every name: each entry costs its node and its key's copy, nothing more.
    std::wstring name;
    while (GetFileInformationByHandleEx(d, kind, buffer.data(), bytes)) {
        kind = FileIdBothDirectoryInfo;
        const auto* at = reinterpret_cast<const uint8_t*>(buffer.data());
        for (;;) {
            const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            if (!(e->FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                FILETIME written = {e->LastWriteTime.LowPart, static_cast<DWORD>(e->LastWriteTime.HighPart)};
                const tFILESEEN file = {static_cast<uint64_t>(e->FileId.QuadPart),
                                        static_cast<uint64_t>(e->EndOfFile.QuadPart), written};
                name.assign(e->FileName, e->FileNameLength / sizeof(wchar_t));
                KnownMedia_LowerInPlace(&name);
                // A long name replaces an entry that another file's short name made, and a short
                // name never replaces anything, so long names win in either order.
                seen->files.insert_or_assign(name, file);
                // A path may name the file by its short name.
                if (e->ShortNameLength) {
                    name.assign(e->ShortName, e->ShortNameLength / sizeof(wchar_t));
                    KnownMedia_LowerInPlace(&name);
                    if (!seen->files.count(name))
                        seen->files.emplace(name, file);
                }
            }
            if (!e->NextEntryOffset)
                break;
            at += e->NextEntryOffset;
        }
    }
    // The loop ends on any failure; only this error means that the folder was read to its end.
    bool whole = GetLastError() == ERROR_NO_MORE_FILES;
    CloseHandle(d);
    seen->listed = whole;
    return whole;
}
