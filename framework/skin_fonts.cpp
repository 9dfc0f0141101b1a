// The skin's private fonts: written from the language module into a folder of this process's own and
// added for this process only, so that a second instance or a read-only program folder changes nothing.
#include "framework/skin.h"
#include "framework/skin_internal.h"

#include <stdio.h>
#include <wchar.h>

#include <string>

#include "include/result.h"
#include "resources/skin_res.h"

namespace {

// Runs as a cycle: Fonts_Install writes two font resources into a temporary folder named after the
// process ID and adds them privately, and Fonts_Uninstall takes out the fonts, then the files,
// then the folder. s_Fonts carries the paths and what was added from one to the other, a non-empty
// folder meaning installed. Fonts_SweepLeftovers uses the process ID in the folder name to find
// folders whose process has ended.
constexpr wchar_t kFolderPrefix[] = L"Tovin.fonts.";

struct tFONTFILES {
    std::wstring folder;
    std::wstring handle, logo;
    bool handleAdded = false, logoAdded = false;
};
tFONTFILES s_Fonts;

std::wstring TempFolder()
{
    wchar_t temp[MAX_PATH + 1] = {};
    // The path ends in a backslash, so names are appended directly. A result above MAX_PATH is the
    // size that would be needed, not a length, and counts as failure.
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    return n && n <= MAX_PATH ? std::wstring(temp) : std::wstring();
}

// Takes a path ending in a backslash. Files directly inside are deleted, subfolders are not, and a
// folder that still holds something stays.
void RemoveFolder(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((folder + found.cFileName).c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

bool ProcessRuns(DWORD pid)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process)
        return false;
    // A process object is signalled once the process has ended, even while somebody still holds a
    // handle to it, so opening it successfully is not proof enough.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

} // namespace

void Fonts_SweepLeftovers()
{
    const std::wstring temp = TempFolder();
    if (temp.empty())
        return;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((temp + kFolderPrefix + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    const DWORD self = GetCurrentProcessId();
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        wchar_t* end = nullptr;
        const unsigned long pid = wcstoul(found.cFileName + wcslen(kFolderPrefix), &end, 10);
        // Anything after the digits leaves the folder alone: a suffix of 1234 is taken as a
        // process ID, 1234.old is not.
        if (!end || *end || pid == self || ProcessRuns(pid))
            continue;
        RemoveFolder(temp + found.cFileName + L"\\");
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

namespace {

// The logo font is also kept out of every font list, as a hidden font resource file would keep it;
// making that file cost start-up milliseconds.
constexpr DWORD kHandleFlags = FR_PRIVATE;
constexpr DWORD kLogoFlags = FR_PRIVATE | FR_NOT_ENUM;

bool AddPrivate(const std::wstring& path, DWORD flags)
{
    return AddFontResourceExW(path.c_str(), flags, nullptr) > 0;
}

} // namespace

NKRESULT Res_WriteToFile(UINT id, const wchar_t* type, const wchar_t* path)
{
    HNKLANG lang = Skin_GetLanguage();
    HRSRC resource = lang ? NkFindResource(lang, MAKEINTRESOURCEW(id), type) : nullptr;
    if (!resource)
        return NK_E_NOTFOUND;
    const void* data = NkLoadResource(lang, resource);
    const DWORD size = NkSizeofResource(lang, resource);
    if (!data || size == 0)
        return NK_E_UNEXPECTED;
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return NK_E_OPENFAILED;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, data, size, &written, nullptr);
    // OPEN_ALWAYS keeps an existing file's contents, so the end is set where the writing stopped:
    // 3000 bytes over an old 5000 leave 3000.
    SetEndOfFile(file);
    CloseHandle(file);
    return wrote && written == size ? NK_S_OK : NK_E_WRITEFAILED;
}

void Fonts_Install()
{
    if (!s_Fonts.folder.empty())
        return;
    const std::wstring temp = TempFolder();
    if (temp.empty())
        return;
    wchar_t name[64];
    swprintf(name, 64, L"%ls%lu\\", kFolderPrefix, static_cast<unsigned long>(GetCurrentProcessId()));
    // Set before the steps that can fail, so that Fonts_Uninstall cleans up a partial installation
    // as well and a second call returns at once.
    s_Fonts.folder = temp + name;
    CreateDirectoryW(s_Fonts.folder.c_str(), nullptr);
    s_Fonts.handle = s_Fonts.folder + L"NkHandle.fnt";
    s_Fonts.logo = s_Fonts.folder + L"NkLogo.ttf";

    (void)Res_WriteToFile(IDF_SKIN_HANDLE, RT_FONT, s_Fonts.handle.c_str());
    s_Fonts.handleAdded = AddPrivate(s_Fonts.handle, kHandleFlags);
    if (NK_SUCCEEDED(Res_WriteToFile(IDF_SKIN_LOGO, RT_FONT, s_Fonts.logo.c_str())))
        s_Fonts.logoAdded = AddPrivate(s_Fonts.logo, kLogoFlags);
}

void Fonts_Uninstall()
{
    if (s_Fonts.folder.empty())
        return;
    // Removed with the flags they were added with.
    if (s_Fonts.handleAdded)
        RemoveFontResourceExW(s_Fonts.handle.c_str(), kHandleFlags, nullptr);
    if (s_Fonts.logoAdded)
        RemoveFontResourceExW(s_Fonts.logo.c_str(), kLogoFlags, nullptr);
    // The fonts go first, since Windows holds the file of an added font open; clearing the record
    // then allows another Fonts_Install.
    RemoveFolder(s_Fonts.folder);
    s_Fonts = tFONTFILES{};
}
