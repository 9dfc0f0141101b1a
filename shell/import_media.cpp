// File > Import Media: the Open dialog titled "Import Media" for several files at once; what was
// chosen joins the current project's media pool as one open list.
#include "shell/file_commands.h"

#include <commdlg.h>
#include <wchar.h>

#include <vector>

#include "media/open_list.h"
#include "resources/frame_res.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"

namespace {

const DWORD kNamesCapacity = 32768;

// The Open dialog for media: the folder and the names chosen, or false when cancelled.
bool RunImportDialog(std::vector<wchar_t>& buffer, DWORD* firstName)
{
    wchar_t filter[256], title[128];
    Frame_FormatString(filter, 255, IDS_FILE_OPENFILTER);
    const size_t n = wcslen(filter);
    for (size_t i = 0; i < n; ++i)
        if (filter[i] == L'\t')
            filter[i] = 0;
    filter[n + 1] = 0;
    Frame_LoadString(IDS_FILE_IMPORTTITLE, title, 128);
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = g_hFrame;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 2;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrTitle = title;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                OFN_ALLOWMULTISELECT;
    if (!GetOpenFileNameW(&ofn))
        return false;
    *firstName = ofn.nFileOffset;
    return true;
}

} // namespace

NKRESULT Cmd_ImportMedia(int mediaOnly)
{
    std::vector<wchar_t> buffer(kNamesCapacity, 0);
    DWORD first = 0;
    if (!RunImportDialog(buffer, &first))
        return NK_S_FALSE;
    // One file: its full path. Several: the folder, then each name, each ending with a null.
    std::vector<std::wstring> paths;
    const wchar_t* folder = buffer.data();
    if (first > wcslen(folder)) {
        for (const wchar_t* name = folder + wcslen(folder) + 1; *name; name += wcslen(name) + 1) {
            std::wstring path = folder;
            if (!path.empty() && path.back() != L'\\')
                path += L'\\';
            paths.push_back((path + name).substr(0, MAX_PATH - 1));
        }
    } else {
        paths.push_back(folder);
    }
    tNKLIST* list = nullptr;
    NKRESULT hr = NK_S_OK;
    HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    for (const std::wstring& path : paths)
        if (NK_FAILED(hr = Cmd_AddToOpenList(&list, path.c_str())))
            break;
    if (NK_SUCCEEDED(hr))
        hr = Cmd_OpenFileListTo(list, mediaOnly);
    OpenList_Destroy(list);
    SetCursor(cursor);
    return hr;
}
