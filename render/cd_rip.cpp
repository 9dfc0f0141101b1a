// Extracting audio CD tracks: the CD layer's dialog chooses them, each is named (the layer's name,
// or the user's through a Save dialog), saved as a wave file and opened.
#include "render/cd.h"
#include "render/cd_internal.h"

#include <commdlg.h>

#include <string>

#include "include/prefs.h"
#include "model/app_state.h"
#include "model/project.h"
#include "nkcd.h"
#include "nklist.h"

namespace {

// Tries the current project's record folder, then the folder remembered from the last Save dialog,
// then the system's temp path. An empty string counts as not set at each step.
std::wstring RecordFolder()
{
    const wchar_t* folder = g_CurrentProject ? Project_EnsureRecordFolder(g_CurrentProject) : nullptr;
    if (folder && *folder)
        return folder;
    if (g_RecordFolder[0])
        return g_RecordFolder;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    return temp;
}

// With an Explorer-style dialog the hook is given a child window, so the Save dialog itself is its
// parent. An owner at left 100 and 1000 wide with a 600 wide box puts the box at 100 + 400 / 2 =
// 300. Returning 0 leaves the message to the default handling.
UINT_PTR CALLBACK CentreHook(HWND dlg, UINT msg, WPARAM, LPARAM lp)
{
    if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lp)->code == CDN_INITDONE) {
        HWND box = GetParent(dlg);
        HWND owner = GetParent(box);
        RECT o, r;
        if (owner && GetWindowRect(owner, &o) && GetWindowRect(box, &r))
            SetWindowPos(box, nullptr, o.left + ((o.right - o.left) - (r.right - r.left)) / 2,
                         o.top + ((o.bottom - o.top) - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    return 0;
}

} // namespace

// The Save dialog for one track: ".wav" forced, the folder remembered, an existing file replaced only
// when the user says so (1 when not).
NKRESULT CdExtract_AskFileName(HWND owner, wchar_t* path, int chars)
{
    // Must outlive GetSaveFileNameW, since ofn keeps only a pointer to its text.
    const std::wstring folder = RecordFolder();
    OPENFILENAMEW ofn = {sizeof ofn};
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = L"Wave (Microsoft) (*.wav)\0*.wav\0";
    // In and out: the name already in path is offered to the user, and the chosen one replaces it.
    ofn.lpstrFile = path;
    ofn.nMaxFile = static_cast<DWORD>(chars);
    ofn.lpstrInitialDir = folder.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLEHOOK;
    ofn.lpfnHook = CentreHook;
    // FALSE means either cancel or failure; an extended error of 0 marks the cancel.
    if (!GetSaveFileNameW(&ofn))
        return CommDlgExtendedError() ? NK_E_PATHTOOLONG : NK_E_CANCELLED;
    std::wstring p = path;
    const size_t slash = p.find_last_of(L"\\/");
    // A dot counts as an extension only after the last slash: "D:\my.cd\one" becomes
    // "D:\my.cd\one.wav", and "D:\cd\one.mp3" becomes "D:\cd\one.wav".
    const size_t dot = p.rfind(L'.');
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
        p.resize(dot);
    p += L".wav";
    if (static_cast<int>(p.size()) >= chars)
        return NK_E_PATHTOOLONG;
    lstrcpynW(path, p.c_str(), chars);
    if (slash != std::wstring::npos)
        lstrcpynW(g_RecordFolder, p.substr(0, slash).c_str(), 260);
    // Checked here and not through OFN_OVERWRITEPROMPT, because the final name exists only once
    // ".wav" has been forced.
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
        if (MessageBoxW(owner, L"This file already exist, overwrite it?", L"Tovin", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return 1;
        DeleteFileW(path);
    }
    return 0;
}

// Fills path with the automatic name first; with automatic naming off, that name becomes the Save
// dialog's suggestion.
NKRESULT CdExtract_ExtractItem(HWND owner, const tNKDAEXITEM* item, wchar_t* path, int chars)
{
    path[0] = 0;
    NKRESULT r = NkDAEX_AutoName(item, RecordFolder().c_str(), nullptr, path, chars);
    if (NK_SUCCEEDED(r) && !g_Prefs.cdAutonameTracks)
        r = CdExtract_AskFileName(owner, path, chars);
    // Compares with 0 because a refused overwrite comes back as 1, which is no failure code but
    // must still stop the rip.
    if (r != 0)
        return r;
    CdShell_BeginModalCover();
    r = NkDAEX_RipItemToWav(owner, CdDevices_GetList(), item, path, g_Prefs.cdAutonameTracks ? chars : -1, nullptr);
    CdShell_EndModalCover();
    return r;
}

// Runs the dialog on the stored settings, then rips and opens the chosen tracks in list order.
// Cancelling a Save dialog ends the loop, while a refused overwrite skips just that track.
NKRESULT CdExtract_Command(HWND owner)
{
    tNKDAEX ex;
    memset(&ex, 0, sizeof ex);
    ex.pDevices = CdDevices_GetList();
    if (NkList_CreateExZ(&ex.pItems, 4, 0, 16, 0, 0, nullptr, nullptr) < 0 || !ex.pItems)
        return NK_E_OUTOFMEMORY;
    CdDevices_LoadExtractor(&g_Prefs, &ex.device);
    ex.nValue1 = g_Prefs.cdExtractSpeed;
    ex.nOptimisation = g_Prefs.cdExtractOptimisation;
    ex.nOne = 1;
    ex.nValue2 = g_Prefs.cdExtractValue1;
    ex.nValue3 = g_Prefs.cdExtractValue2;
    NKRESULT r = NkDAEX_Dialog(owner, &ex);
    if (r == 0) {
        for (int32_t i = 0; i < ex.pItems->nCount; ++i) {
            const auto* item = static_cast<tNKDAEXITEM**>(ex.pItems->pItems)[i];
            if (!item)
                continue;
            wchar_t path[MAX_PATH] = {};
            r = CdExtract_ExtractItem(owner, item, path, MAX_PATH);
            if (r == 0)
                (void)CdShell_OpenFile(path);
            if (r == NK_E_CANCELLED)
                break;
        }
        // Reached after a cancelled or failed track too, so the choices made in an accepted dialog
        // are kept.
        CdDevices_SaveExtractor(&g_Prefs, &ex.device);
        g_Prefs.cdExtractSpeed = ex.nValue1;
        g_Prefs.cdExtractOptimisation = ex.nOptimisation;
        g_Prefs.cdExtractValue1 = ex.nValue2;
        g_Prefs.cdExtractValue2 = ex.nValue3;
    }
    // The list holds pointers to separately allocated items, so they are freed before the list,
    // whatever the dialog returned.
    for (int32_t i = 0; i < ex.pItems->nCount; ++i)
        if (void* item = static_cast<void**>(ex.pItems->pItems)[i])
            GlobalFree(item);
    NkList_Destroy(ex.pItems);
    // A refused overwrite on the last track is the user's choice, so it is reported as success.
    return r == 1 ? 0 : r;
}
