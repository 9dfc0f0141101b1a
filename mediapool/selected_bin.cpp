// The bin of the Media Pool that new media join. Until the Media Pool window shows its tree the
// selection is kept here by id, so that undo, which rebuilds the bins, cannot leave it dangling.
#include "mediapool/mediapool.h"

#include "include/media.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/media_bin.h"
#include "model/project_lock.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"

namespace {

// Remembers the chosen bin as a project pointer and a bin id, and looks the bin up again each time
// it is wanted. Adding a media finds it in the pool by path and links it into that bin within one
// undo edit. The stored project pointer is only compared, never followed.
tPROJECT* g_SelectedBinProject = nullptr;
uint32_t g_SelectedBinId = 0;

bool BinHoldsMedia(const tMEDIABIN* bin, int32_t mediaId)
{
    for (int32_t i = 0; i < MediaBin_GetItemCount(bin); ++i) {
        const void* item = MediaBin_GetItem(bin, i);
        if (MediaBin_ItemKind(item) == MEDIABIN_KIND_ENTRY && static_cast<const tMEDIABINENTRY*>(item)->nMediaId == mediaId)
            return true;
    }
    return false;
}

} // namespace

void MediaPoolWnd_SelectBin(tPROJECT* project, uint32_t binId)
{
    // Id 0 means no selection, so the project is dropped with it.
    g_SelectedBinProject = binId ? project : nullptr;
    g_SelectedBinId = binId;
}

tMEDIABIN* MediaPoolWnd_GetSelectedBin(tPROJECT* project)
{
    tMEDIABIN* root = project ? Project_GetMediaBinRoot(project) : nullptr;
    if (!root || !g_SelectedBinId || project != g_SelectedBinProject)
        return root;
    // A bin that no longer exists falls back to the root.
    tMEDIABIN* bin = MediaBin_FindBinById(project, root, g_SelectedBinId);
    return bin ? bin : root;
}

NKRESULT MediaPoolWnd_AddMediaToSelectedBin(const wchar_t* path)
{
    tPROJECT* project = g_CurrentProject;
    if (!project || !path || !*path)
        return NK_S_FALSE;
    tMEDIABIN* bin = MediaPoolWnd_GetSelectedBin(project);
    if (!bin || bin == Project_GetMediaBinRoot(project))
        return NK_S_FALSE;
    tMEDIA* media = nullptr;
    {
        // The lock covers the lookup alone and is released before the edit begins.
        CProjectLock hold(project, 0);
        if (NK_FAILED(MediaPool_Find(&project->mediaPool, path, &media)))
            media = nullptr;
    }
    if (!media)
        return NK_S_FALSE;
    NKRESULT hr = EditTx_Begin(project, EDITKIND_MEDIABINS, L"Add Media to Bin");
    if (NK_FAILED(hr))
        return hr;
    bool changed = false;
    // The bins are saved before the entry is added, so undo has the earlier state.
    hr = EditTx_SaveProjectPart(project, nullptr, UNDOSAVE_MEDIABINS, 0);
    if (NK_SUCCEEDED(hr) && !BinHoldsMedia(bin, media->nMediaId)) {
        tMEDIABINENTRY* entry = nullptr;
        hr = MediaBin_AddEntry(project, &entry, bin, -1, media->nMediaId);
        changed = NK_SUCCEEDED(hr);
    }
    if (changed)
        EditTx_MarkDirty(project);
    // Once the edit has begun it must be ended, so failures travel in hr and do not return early.
    // A media already in the bin ends the edit without marking the project dirty and gives
    // NK_S_FALSE.
    const NKRESULT ended = EditTx_End(project, NK_FAILED(hr) ? 1 : 0);
    return NK_FAILED(hr) ? hr : changed ? ended : NK_S_FALSE;
}
