// The folder chooser: the shell's browse dialog, opened at the folder the caller names.
#include <shlobj.h>
#include <wchar.h>

#include "nkui.h"

namespace {

int CALLBACK OnBrowse(HWND dialog, UINT message, LPARAM, LPARAM data)
{
    const wchar_t* start = reinterpret_cast<const wchar_t*>(data);
    // Once now and once more after the dialog has settled: a tree still filling can drop the first.
    if (message == BFFM_INITIALIZED && start && *start) {
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start));
        PostMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start));
    }
    return 0;
}

} // namespace

NKAPI int32_t NKCALL NkSelectDirectoryDlg(HWND owner, const wchar_t* prompt, wchar_t* folder)
{
    if (!folder)
        return 1;
    wchar_t start[MAX_PATH];
    wcsncpy(start, folder, MAX_PATH - 1);
    start[MAX_PATH - 1] = 0;
    // The shell keeps no trailing backslash on a folder it selects.
    size_t n = wcslen(start);
    if (n > 3 && start[n - 1] == L'\\')
        start[n - 1] = 0;
    BROWSEINFOW bi = {};
    bi.hwndOwner = owner;
    bi.lpszTitle = prompt;
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    bi.lpfn = OnBrowse;
    bi.lParam = reinterpret_cast<LPARAM>(start);
    PIDLIST_ABSOLUTE id = SHBrowseForFolderW(&bi);
    if (!id)
        return 1;
    wchar_t chosen[MAX_PATH] = L"";
    const BOOL ok = SHGetPathFromIDListW(id, chosen);
    CoTaskMemFree(id);
    n = wcslen(chosen);
    if (!ok || !n || n + 2 > MAX_PATH)
        return 1;
    if (chosen[n - 1] != L'\\')
        wcscat(chosen, L"\\");
    wcscpy(folder, chosen);
    return 0;
}
