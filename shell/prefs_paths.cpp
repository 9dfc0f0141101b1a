// The folders and external programs the preference record names: each normalisation tests them and
// puts a working default in place of one that cannot be used, and works out the programs' kinds.
#include "include/prefs.h"

#include <windows.h>
#include <shlobj.h>
#include <wchar.h>

#include "framework/helpers.h"
#include "nkkernel.h"
#include "shell/app.h"

namespace {

const wchar_t kCompanionCaptureApp[] = L"Klipra50.EXE";
const wchar_t kImageEditorExe[] = L"plar.exe";
const wchar_t kImageEditorServer[] = L"plarmain.dll";

// The audio editor registers its local server under these class ids, one per edition (two editions
// reuse an id of the one before).
const wchar_t* const kSoundEditorClassIds[] = {
    L"{6F3C2A10-4B7E-4D21-9A53-1E0B7C9D2F40}", L"{6F3C2A11-4B7E-4D21-9A53-1E0B7C9D2F40}",
    L"{6F3C2A12-4B7E-4D21-9A53-1E0B7C9D2F40}", L"{6F3C2A11-4B7E-4D21-9A53-1E0B7C9D2F40}",
    L"{6F3C2A13-4B7E-4D21-9A53-1E0B7C9D2F40}", L"{6F3C2A14-4B7E-4D21-9A53-1E0B7C9D2F40}",
    L"{6F3C2A13-4B7E-4D21-9A53-1E0B7C9D2F40}", L"{6F3C2A15-4B7E-4D21-9A53-1E0B7C9D2F40}",
};
const wchar_t kImageEditorClassId[] = L"{2C8E5D31-7A19-4F06-B4E2-93D1A6C07B58}";

struct tSOUNDEDITORNAME {
    const wchar_t* fileName;
    int32_t kind;
    uint32_t direct;
};
const tSOUNDEDITORNAME kSoundEditors[] = {
    {L"BRASK32.EXE", 1, 0}, {L"BRASXP32.EXE", 2, 0}, {L"BRASK.EXE", 1, 1},
    {L"BRASK60.EXE", 1, 1}, {L"BRASK70.EXE", 1, 1},
};

bool FileExists(const wchar_t* path)
{
    // One query answers both questions: a path that cannot be reached gives
    // INVALID_FILE_ATTRIBUTES, and a folder that happens to bear the program's name is refused by
    // its directory bit.
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A folder in the record is only usable as a full path: a relative one would follow the current folder.
bool IsFullPath(const wchar_t* path)
{
    if (path[0] == L'\\' && path[1] == L'\\')
        return true;
    // "C:" and "C:Temp" fail here because Windows resolves them against the drive's current
    // folder; "C:/Temp" fails too, as the third character has to be a backslash. The && chain
    // stops at the terminator, so a short text is not read past its end.
    return ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) && path[1] == L':' &&
           path[2] == L'\\';
}

// Adds a trailing backslash when there is room; false when there is none.
bool AddSlash(wchar_t* path, size_t capacity)
{
    size_t n = wcslen(path);
    if (n > 0 && path[n - 1] == L'\\')
        return true;
    // Two places are needed, one for the backslash and one for the terminator. With a capacity of
    // 260, a path of 258 characters still fits and one of 259 is left unchanged.
    if (n + 2 > capacity)
        return false;
    path[n] = L'\\';
    path[n + 1] = 0;
    return true;
}

bool Append(wchar_t* path, size_t capacity, const wchar_t* tail)
{
    size_t n = wcslen(path);
    size_t t = wcslen(tail);
    if (n + t + 1 > capacity)
        return false;
    wmemcpy(path + n, tail, t + 1);
    return true;
}

// Creates every missing level of a full path; true when the folder exists afterwards.
bool CreateFolders(const wchar_t* folder)
{
    if (!folder[0] || !IsFullPath(folder))
        return false;
    wchar_t path[MAX_PATH];
    if (wcslen(folder) >= MAX_PATH)
        return false;
    wcscpy(path, folder);
    size_t n = wcslen(path);
    // "C:\" is three characters long and has to keep its backslash, since "C:" alone means the
    // drive's current folder. Longer paths lose theirs, so that the loop below does not meet an
    // empty last level.
    while (n > 3 && path[n - 1] == L'\\')
        path[--n] = 0;
    // Level by level, past the drive or the server and share.
    size_t start = path[0] == L'\\' ? 2 : 3;
    // In "\\srv\share\a" the scan stops just after the backslash behind "share", so neither
    // "\\srv" nor "\\srv\share" is handed to CreateDirectoryW as a level to create.
    if (start == 2) {
        int separators = 0;
        while (start < n && separators < 2)
            separators += path[start++] == L'\\';
    }
    // The bound includes n so that the terminator ends the last level: "C:\a\b" is cut at 4 and
    // then at 6, giving "C:\a" and "C:\a\b". Parents have to come first because CreateDirectoryW
    // makes one level at a time.
    for (size_t i = start; i <= n; ++i) {
        if (path[i] != L'\\' && path[i] != 0)
            continue;
        wchar_t keep = path[i];
        path[i] = 0;
        if (!FolderExists(path))
            CreateDirectoryW(path, nullptr);
        path[i] = keep;
    }
    // The results of CreateDirectoryW are not looked at; this last test decides, so a folder that
    // another process made in the meantime also counts as success.
    return FolderExists(path);
}

bool ProgramFolder(wchar_t* buffer, size_t capacity)
{
    // The program's folder: its path up to the last backslash.
    const wchar_t* path = App_ProgramPath();
    size_t n = wcslen(path);
    while (n > 0 && path[n - 1] != L'\\' && path[n - 1] != L'/')
        --n;
    if (n == 0 || n >= capacity)
        return false;
    wmemcpy(buffer, path, n);
    buffer[n] = 0;
    return AddSlash(buffer, capacity);
}

// The default value of a class's server key, as a path: a quoted value gives what stands in the quotes.
bool ReadServerPath(const wchar_t* classId, const wchar_t* server, wchar_t* buffer, size_t capacity)
{
    wchar_t key[128];
    swprintf(key, 128, L"CLSID\\%ls\\%ls", classId, server);
    wchar_t value[MAX_PATH] = {};
    // RegQueryValueW counts in bytes. One character is held back so that the zeroed last element
    // of the buffer can end the text.
    LONG size = sizeof(value) - sizeof(wchar_t);
    if (RegQueryValueW(HKEY_CLASSES_ROOT, key, value, &size) != ERROR_SUCCESS)
        return false;
    value[MAX_PATH - 1] = 0;
    const wchar_t* from = value;
    if (*from == L'"') {
        ++from;
        // The search starts behind the opening quote, so arguments after the closing quote are
        // dropped. An unquoted value is copied whole, with whatever follows the path.
        if (wchar_t* end = wcschr(value + 1, L'"'))
            *end = 0;
    }
    wcsncpy(buffer, from, capacity - 1);
    buffer[capacity - 1] = 0;
    return true;
}

// Folders already tried during one normalisation: several preferences share a folder and its
// replacement, and each trial makes and deletes a file.
struct tFOLDERCHECKS {
    wchar_t path[8][MAX_PATH];
    bool writable[8];
    int count;
    wchar_t replacement[2][MAX_PATH];   // for the application data and the documents folders
};

bool IsWritableOnce(const wchar_t* folder, tFOLDERCHECKS* checks)
{
    if (!checks)
        return Folder_IsWritable(folder) != 0;
    for (int i = 0; i < checks->count; ++i) {
        if (_wcsicmp(checks->path[i], folder) == 0)
            return checks->writable[i];
    }
    bool writable = Folder_IsWritable(folder) != 0;
    // A ninth folder is still tested but not remembered. The comparison ignores case, while "C:\a"
    // and "C:\a\" count as two folders.
    if (checks->count < 8 && wcslen(folder) < MAX_PATH) {
        wcscpy(checks->path[checks->count], folder);
        checks->writable[checks->count++] = writable;
    }
    return writable;
}

void ValidateFolder(wchar_t* folder, int capacity, int specialFolder, tFOLDERCHECKS* checks);

} // namespace

int Folder_IsWritable(const wchar_t* folder)
{
    if (!folder || !folder[0])
        return 0;
    wchar_t path[MAX_PATH];
    if (wcslen(folder) >= MAX_PATH - 14)
        return 0;
    wcscpy(path, folder);
    if (!AddSlash(path, MAX_PATH))
        return 0;
    wchar_t file[MAX_PATH];
    // With 0 as its number GetTempFileNameW creates the file itself, which is the real test of the
    // folder. That is why the file is then opened with OPEN_EXISTING and has to be deleted again.
    if (!GetTempFileNameW(path, L"MOO", 0, file))
        return 0;
    HANDLE h = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = h != INVALID_HANDLE_VALUE;
    if (ok)
        CloseHandle(h);
    // DeleteFileW stands first so that it runs after a failed open as well; with ok on the left,
    // && would skip it and leave the trial file in the user's folder.
    ok = DeleteFileW(file) && ok;
    return ok ? 1 : 0;
}

void Prefs_ValidateFolder(wchar_t* folder, int capacity, int specialFolder)
{
    ValidateFolder(folder, capacity, specialFolder, nullptr);
}

void Prefs_ValidateFolders(tPREFS* prefs)
{
    tFOLDERCHECKS checks;
    // Setting the count and the first character of each replacement is enough: the arrays are read
    // only below count, and a replacement is used only when it is not empty.
    checks.count = 0;
    checks.replacement[0][0] = checks.replacement[1][0] = 0;
    ValidateFolder(prefs->tempFolder, 260, CSIDL_APPDATA, &checks);
    ValidateFolder(prefs->prerenderFolder, 260, CSIDL_APPDATA, &checks);
    ValidateFolder(prefs->recordPath, 260, CSIDL_PERSONAL, &checks);
    ValidateFolder(prefs->lastRenderFolder, 260, CSIDL_PERSONAL, &checks);
    ValidateFolder(prefs->publishFolder, 260, CSIDL_PERSONAL, &checks);
    ValidateFolder(prefs->scriptFolder, 260, CSIDL_PERSONAL, &checks);
    Prefs_ValidateScriptFolder(prefs->scriptMenuPath, 260);
}

namespace {

void ReplaceFolder(wchar_t* folder, int capacity, int specialFolder, tFOLDERCHECKS* checks);

void ValidateFolder(wchar_t* folder, int capacity, int specialFolder, tFOLDERCHECKS* checks)
{
    if (!folder || capacity < 4)
        return;
    folder[capacity - 1] = 0;
    if (IsFullPath(folder) && IsWritableOnce(folder, checks))
        return;
    wchar_t* known = nullptr;
    if (checks && (specialFolder == CSIDL_APPDATA || specialFolder == CSIDL_PERSONAL))
        known = checks->replacement[specialFolder == CSIDL_APPDATA ? 0 : 1];
    // The first replacement found for a special folder serves the later preferences too, so two
    // unusable paths meant for the documents folder end up the same. ReplaceFolder's result is
    // copied into checks below for this purpose.
    if (known && known[0] && wcslen(known) < static_cast<size_t>(capacity)) {
        wcscpy(folder, known);
        return;
    }
    ReplaceFolder(folder, capacity, specialFolder, checks);
    if (known && wcslen(folder) < MAX_PATH)
        wcscpy(known, folder);
}

void ReplaceFolder(wchar_t* folder, int capacity, int specialFolder, tFOLDERCHECKS* checks)
{
    const size_t cap = static_cast<size_t>(capacity);
    wchar_t special[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, specialFolder | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, special)) &&
        special[0] && wcslen(special) < cap) {
        wcscpy(folder, special);
        if (specialFolder == CSIDL_APPDATA) {
            wchar_t ours[64];
            swprintf(ours, 64, L"Zarn\\%ls\\%d.%d\\", L"Tovin", 5, 0);
            // When a step of this chain fails, folder may be left half built. The fallbacks
            // further down then overwrite it or empty it.
            if (FolderExists(folder) && AddSlash(folder, cap) && Append(folder, cap, ours) && CreateFolders(folder))
                return;
        } else if (AddSlash(folder, cap) && FolderExists(folder)) {
            return;
        }
    }
    // Beside the program, and when even that fails, the system's temporary folder.
    wchar_t beside[MAX_PATH];
    if (ProgramFolder(beside, MAX_PATH) && Append(beside, MAX_PATH, L"Temp\\") && wcslen(beside) < cap &&
        CreateFolders(beside) && IsWritableOnce(beside, checks)) {
        wcscpy(folder, beside);
        return;
    }
    wchar_t temp[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, temp);
    if (n > 0 && n < cap)
        wcscpy(folder, temp);
    else
        folder[0] = 0;
}

} // namespace

void Prefs_ValidateScriptFolder(wchar_t* folder, int capacity)
{
    if (!folder || capacity < 4)
        return;
    folder[capacity - 1] = 0;
    // More than three characters rules out a bare root such as "C:\". Unlike ValidateFolder, this
    // accepts a folder once it exists and writes no trial file.
    if (wcslen(folder) > 3 && CreateFolders(folder))
        return;
    wchar_t beside[MAX_PATH];
    if (ProgramFolder(beside, MAX_PATH) && Append(beside, MAX_PATH, L"Script Menu\\") &&
        wcslen(beside) < static_cast<size_t>(capacity)) {
        CreateFolders(beside);
        wcscpy(folder, beside);
    }
}

int32_t Prefs_FindSoundEditor(tPREFS* prefs)
{
    wchar_t* path = prefs->soundEditor;
    path[259] = 0;
    if (!path[0] || !FileExists(path)) {
        for (const wchar_t* classId : kSoundEditorClassIds) {
            // ReadServerPath writes straight into the record's field but leaves it alone when it
            // fails, so a class that is not registered does not disturb the text there.
            if (!ReadServerPath(classId, L"LocalServer32", path, 260))
                continue;
            if (FileExists(path))
                break;
            // A registered program whose file is gone is wiped, so that the test after the loop
            // sees an empty path if no later class id helps.
            path[0] = 0;
        }
    }
    prefs->soundEditorCanDirect = 0;
    if (!path[0])
        return 0;
    int32_t kind = 0;
    const wchar_t* name = Str_FileNamePart(path);
    for (const tSOUNDEDITORNAME& editor : kSoundEditors) {
        if (_wcsicmp(name, editor.fileName) == 0) {
            kind = editor.kind;
            prefs->soundEditorCanDirect = editor.direct;
            break;
        }
    }
    wchar_t longPath[MAX_PATH];
    // The kind is already chosen from the name, so this only changes the stored spelling. On
    // failure, or with a result of 260 characters or more, the path stays as it was.
    DWORD n = GetLongPathNameW(path, longPath, MAX_PATH);
    if (n > 0 && n < 260)
        wcscpy(path, longPath);
    return kind;
}

int32_t Prefs_FindCaptureApp(tPREFS* prefs)
{
    prefs->videoCaptureApp[259] = 0;
    int32_t kind = PREFS_APP_OTHER;
    if (prefs->videoCaptureApp[0]) {
        // The kind is worked out before the file is tested because it is also the answer when
        // neither the stored program nor the one beside this program exists; the stored path then
        // stays in the record.
        kind = _wcsicmp(Str_FileNamePart(prefs->videoCaptureApp), kCompanionCaptureApp) == 0 ? PREFS_APP_COMPANION
                                                                                         : PREFS_APP_OTHER;
        if (FileExists(prefs->videoCaptureApp))
            return kind;
    }
    wchar_t path[MAX_PATH];
    if (ProgramFolder(path, MAX_PATH) && Append(path, MAX_PATH, kCompanionCaptureApp) && FileExists(path)) {
        wcscpy(prefs->videoCaptureApp, path);
        return PREFS_APP_COMPANION;
    }
    return kind;
}

int Prefs_FindImageEditorInRegistry(wchar_t* buffer, int capacity)
{
    if (!buffer || capacity < 1)
        return 2;
    wchar_t server[MAX_PATH];
    if (!ReadServerPath(kImageEditorClassId, L"InprocServer32", server, MAX_PATH))
        return 2;
    if (_wcsicmp(Str_FileNamePart(server), kImageEditorServer) != 0 || !FileExists(server))
        return 2;
    // The name points into server itself, so writing 0 there cuts off the DLL's name and leaves
    // its folder with the trailing backslash, ready for Append.
    wchar_t* name = const_cast<wchar_t*>(Str_FileNamePart(server));
    *name = 0;
    if (!Append(server, MAX_PATH, kImageEditorExe) || !FileExists(server) || wcslen(server) >= static_cast<size_t>(capacity))
        return 2;
    wcscpy(buffer, server);
    return 1;
}

int32_t Prefs_FindImageEditor(tPREFS* prefs)
{
    prefs->imageEditor[259] = 0;
    // The result is 1 for the expected file name and 2 for another one. The registry search also
    // returns 2 when it finds nothing, and then leaves the field untouched.
    if (prefs->imageEditor[0] && FileExists(prefs->imageEditor))
        return _wcsicmp(Str_FileNamePart(prefs->imageEditor), kImageEditorExe) == 0 ? 1 : 2;
    return Prefs_FindImageEditorInRegistry(prefs->imageEditor, 260);
}
