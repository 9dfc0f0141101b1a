// What the capture application hands back to the frame (WM_COPYDATA replies): captured files wait
// until it says the capture finished and then join the project and the selected bin; a captured or
// moved file replaces a media in every take; bins it describes are made under the selected bin.
#include <windows.h>

#include <string>
#include <vector>

#include "include/media.h"
#include "include/project.h"
#include "media/media.h"
#include "model/bin_transfer.h"
#include "mediapool/mediapool.h"
#include "mediapool/mediapool_wnd.h"
#include "model/app_state.h"
#include "model/media_bin.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/project_media.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"

namespace {

constexpr int32_t kEditOpen = 599;
std::vector<std::wstring> g_Captured;   // announced files waiting for the end of the capture

// Holds the project lock only for the search; null when the pool has no media with this path.
tMEDIA* FindInProject(tPROJECT* project, const wchar_t* path)
{
    tMEDIA* media = nullptr;
    CProjectLock hold(project, 0);
    return NK_SUCCEEDED(MediaPool_Find(&project->mediaPool, path, &media)) ? media : nullptr;
}

} // namespace

// The window is shown even when the import fails, and the result is that of the import.
NKRESULT MediaPool_HandOverOpen(const wchar_t* path)
{
    if (!path || !path[0])
        return NK_E_INVALIDARG;
    const NKRESULT hr = MediaPoolWnd_ImportFiles({path}, kEditOpen, L"Open Media");
    (void)MediaPoolWnd_Show(nullptr, 0);
    return hr;
}

// Tries three cases in order: a path the project already has, a media id to replace, and otherwise
// a new file that waits in g_Captured.
NKRESULT MediaPool_HandOverCaptured(const wchar_t* path, uint32_t mediaId)
{
    tPROJECT* project = g_CurrentProject;
    if (!project || !path || !path[0])
        return NK_E_INVALIDARG;
    if (tMEDIA* known = FindInProject(project, path)) {
        // Captured again over the file the project has: an offline media comes back at once.
        known->hrLastOpen = NK_S_OK;
        NKRESULT hr = NK_S_OK;
        // A media that is not offline only has its last error cleared.
        if (known->dwFlags & MEDIAF_OFFLINE) {
            CProjectLock hold(project, 1);
            hr = Media_Reopen(known, 1);
        }
        App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
        return hr;
    }
    // An id of 0 names no media. An id the pool does not know falls through, and the file is
    // queued like a new one.
    if (mediaId) {
        tMEDIA* media = nullptr;
        {
            // The inner scope lets go of the lock before the replace command runs.
            CProjectLock hold(project, 0);
            if (NK_FAILED(MediaPool_FindById(&project->mediaPool, static_cast<int32_t>(mediaId), &media)))
                media = nullptr;
        }
        if (media) {
            const NKRESULT hr = Cmd_ReplaceMediaWithPath(project, path, media, 1);
            App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
            return hr;
        }
    }
    // A file announced twice waits once; the second call returns NK_S_FALSE, which still counts as
    // success.
    for (const std::wstring& waiting : g_Captured)
        if (Media_ComparePath(waiting.c_str(), path) == 0)
            return NK_S_FALSE;
    g_Captured.emplace_back(path);
    return NK_S_OK;
}

void MediaPool_OpenPendingCaptures()
{
    std::vector<std::wstring> paths;
    // Swapping empties the shared list before the import starts, so a file announced meanwhile
    // waits for the next call and does not disturb the list being imported.
    paths.swap(g_Captured);
    if (!paths.empty())
        (void)MediaPoolWnd_ImportFiles(paths, kEditOpen, L"Open Captured Media");
    (void)MediaPoolWnd_Show(nullptr, 0);
}

NKRESULT MediaPool_HandOverReplace(const wchar_t* oldPath, const wchar_t* newPath)
{
    tPROJECT* project = g_CurrentProject;
    if (!project || !oldPath || !newPath || !oldPath[0] || !newPath[0])
        return NK_E_INVALIDARG;
    tMEDIA* media = FindInProject(project, oldPath);
    // An old path the project does not use is no error; nothing changes.
    if (!media)
        return NK_S_FALSE;
    const NKRESULT hr = Cmd_ReplaceMediaWithPath(project, newPath, media, 1);
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    return hr;
}

NKRESULT MediaPoolWnd_CreateBinFromCapture(HWND, const COPYDATASTRUCT* capture, int)
{
    tPROJECT* project = g_CurrentProject;
    if (!project || !capture)
        return NK_E_INVALIDARG;
    // The block is checked before a window is shown or an edit begins, so a bad one leaves no
    // trace.
    NKRESULT hr = BinTransfer_Check(capture->lpData, capture->cbData);
    if (NK_FAILED(hr))
        return hr;
    (void)MediaPoolWnd_Show(nullptr, 0);
    tMEDIABIN* selected = MediaPoolWnd_GetSelectedBin(project);
    tMEDIABIN* root = Project_GetMediaBinRoot(project);
    // The new bins go under the selected bin, else under the root, else under id 0.
    const uint32_t parent = selected ? selected->dwId : root ? root->dwId : 0;
    hr = EditTx_Begin(project, EDITKIND_MEDIABINS, L"Create Bin from Video Capture");
    if (NK_FAILED(hr))
        return hr;
    hr = EditTx_SaveProjectPart(project, nullptr, UNDOSAVE_MEDIABINS, 0);
    if (NK_SUCCEEDED(hr))
        (void)EditTx_SaveMedia(project, UNDOSAVE_MEDIAPOOL, nullptr);
    uint32_t made = 0;
    if (NK_SUCCEEDED(hr))
        hr = BinTransfer_Create(project, parent, capture->lpData, capture->cbData, &made);
    // What counts is whether a bin was made, not hr. If BinTransfer_Create sets made and then
    // fails, the edit is marked dirty and the call returns NK_S_OK; if it succeeds without a bin,
    // the result is NK_E_FAIL.
    if (made)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, made ? 0 : 1);
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    return made ? NK_S_OK : NK_FAILED(hr) ? hr : NK_E_FAIL;
}
