// Deleting tracks, replacing and renaming media, removing unused media: one undo step each.
#include "shell/track_commands.h"

#include <cwchar>
#include <string>
#include <vector>

#include "editing/tools.h"
#include "include/project.h"
#include "include/event.h"
#include "include/track.h"
#include "media/media.h"
#include "model/media_bin.h"
#include "model/project_lock.h"
#include "model/project_media.h"
#include "model/take.h"
#include "model/track.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "media/audio_proxy.h"
#include "resources/desk_res.h"
#include "shell/app_loop.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/open_dialog.h"
#include "shell/shell.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "transport/transport.h"

namespace {

tNKLIST* TracksOf(tPROJECT* project)
{
    return project ? project->pTracks : nullptr;
}

tTRACK* TrackAt(tNKLIST* list, int i)
{
    return static_cast<tTRACK**>(list->pItems)[i];
}

bool IsSelected(const tTRACK* track)
{
    return (track->dwFlags & TRKF_SELECTED) != 0;
}

// Adds up the events' group counts, so a single event with a positive count makes the answer true
// and an empty track gives false.
bool HasGroupedEvents(const tTRACK* track)
{
    int32_t sum = 0;
    for (int32_t i = 0; i < Track_GetEventCount(track); ++i)
        sum += Track_Events(track)[i]->nGroupCount;
    return sum != 0;
}

} // namespace

// A null track, or one that is itself selected, means all selected tracks go; an unselected track
// goes alone. Everything undo needs is saved before the first removal, while the tracks are still
// in place. When no track qualifies, the undo step is abandoned and the call still succeeds.
NKRESULT Cmd_DeleteTracks(tPROJECT* project, tTRACK* track)
{
    tNKLIST* list = TracksOf(project);
    if (!list)
        return NK_E_INVALIDARG;
    tTRACKVIEW* view = g_MainTrackView;
    NKRESULT hr = EditTx_Begin(project, EDITKIND_DELETETRACK, nullptr);
    if (NK_FAILED(hr))
        return hr;
    if (view)
        TrackView_DeselectAllEvents(view);

    // Removing a track changes the nesting of the video tracks below it.
    for (int i = list->nCount - 1; i >= 0; --i)
        if (TrackAt(list, i)->nType == TRACKTYPE_VIDEO)
            (void)EditTx_SaveTrack(project, TrackAt(list, i), UNDOSAVE_VIDEOBLOCK, 0);

    // The pointers are collected before anything is removed, because removals shift the positions
    // in the project's list. With tracks 0, 2 and 5 selected the order is 5, 2, 0.
    std::vector<tTRACK*> doomed;   // last to first
    if (!track || IsSelected(track)) {
        for (int i = list->nCount - 1; i >= 0; --i)
            if (IsSelected(TrackAt(list, i)))
                doomed.push_back(TrackAt(list, i));
    } else {
        doomed.push_back(track);
    }
    bool groupsSaved = false;
    for (tTRACK* t : doomed) {
        (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKREMOVED, 0);
        // The group save takes the whole project, so one save covers all the removed tracks.
        if (!groupsSaved && HasGroupedEvents(t)) {
            EditTx_SaveEventGroups(project);
            groupsSaved = true;
        }
    }
    bool video = false;
    int removed = 0;
    // The loop ends at the first failure. Tracks removed until then stay removed, and with removed
    // above 0 the step is kept so that they can be undone, while the failure code still goes back
    // to the caller.
    for (tTRACK* t : doomed) {
        // The type is read before the removal, as the track may no longer be readable afterwards.
        const bool isVideo = t->nType == TRACKTYPE_VIDEO;
        if (NK_FAILED(hr = Track_Remove(project, t, 0)))
            break;
        video = video || isVideo;
        ++removed;
    }
    if (view)
        TrackView_CommitEventSelection(view);
    // Nothing removed leaves no step in the edit history.
    if (NK_SUCCEEDED(hr) && removed > 0)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, removed > 0 ? 0 : 1);
    if (view && list->nCount == 0)
        view->state &= ~TVS_FIXEDROWS;
    if (video)
        App_OrChanges(&g_PendingChanges, CHG_VIDEOREMOVED);
    return hr;
}

namespace {

// A file name the rename may give: not empty, no folder part, none of the characters a name cannot hold.
bool ValidFileName(const wchar_t* name)
{
    const size_t n = name ? wcslen(name) : 0;
    if (n == 0 || n >= MAX_PATH || !wcscmp(name, L".") || !wcscmp(name, L".."))
        return false;
    // The loop stops before the terminator, which wcschr would otherwise find at the end of the
    // character set.
    for (size_t i = 0; i < n; ++i)
        if (name[i] < 32 || wcschr(L"\\/:*?\"<>|", name[i]))
            return false;
    // Windows drops a trailing space or dot from a file name, so the file on disk would not carry
    // the name given: "take.1" passes, "take." does not.
    return name[n - 1] != L' ' && name[n - 1] != L'.';
}

// The media's file under a new name in its own folder; the file is let go for the move and taken
// up again when the move fails.
NKRESULT MoveMediaFile(tMEDIA* media, const wchar_t* name, std::wstring* moved)
{
    if (!ValidFileName(name))
        return NK_E_INVALIDARG;
    std::wstring path = media->szPath;
    // The separator stays with the folder: D:\clips\a.wav renamed to b.wav gives D:\clips\b.wav. A
    // path without a separator gives the bare name.
    const size_t slash = path.find_last_of(L"\\/");
    *moved = (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + name;
    if (moved->size() >= MAX_PATH)
        return NK_E_PATHTOOLONG;
    (void)Media_CloseFile(media, 0);
    // Without flags the move neither replaces an existing file nor copies to another volume, so a
    // name already taken ends in the failure branch. After a success the media stays closed, and
    // the caller opens the file under its new path.
    if (!MoveFileExW(path.c_str(), moved->c_str(), 0)) {
        (void)Media_Reopen(media, 1);
        return NK_E_FAIL;
    }
    return NK_S_OK;
}

// The Open dialog over the frame for the file that replaces the media; false when cancelled.
bool ChooseReplacement(tMEDIA* media, wchar_t* path)
{
    wchar_t title[MAX_PATH + 64];
    Frame_FormatString(title, MAX_PATH + 64, IDS_REPLACE_MEDIA_TITLE, media->szPath);
    const wchar_t* dot = wcsrchr(media->szPath, L'.');
    const wchar_t* slash = wcsrchr(media->szPath, L'\\');
    NKFILE_DLG_PARAMS params = {};
    params.pszTitle = title;
    params.nCaller = 15;
    params.dwFlags = NKFILEDLG_NOPROJECTS;
    // A dot counts only after the last backslash: in D:\v1.2\clip the last dot belongs to the
    // folder, so no preferred extension is passed.
    params.pszPreferredExtension = dot && (!slash || dot > slash) ? dot : nullptr;
    NKFILETYPEINFO info = {};
    return Project_FileOpenDlg(g_hFrame, path, &params, &info) == 0 && path[0];
}

} // namespace

// Both uses come down to one path: a rename moves the file first, a replacement asks for a file,
// and the pool then finds or opens that path as fresh. When fresh differs from media,
// Cmd_ReplaceMediaFile puts it in the media's place. Choosing the media's own file changes nothing
// and only reports its id.
NKRESULT Cmd_ReplaceOrRenameMedia(tPROJECT* project, tMEDIA* media, int32_t* outMediaId, const wchar_t* newName,
                                  int withUndo)
{
    if (!project || !media)
        return NK_E_INVALIDARG;
    const bool suspended = Transport_IsAnyOpen();
    NKRESULT hr = NK_S_OK;
    if (suspended && NK_FAILED(hr = Transport_Suspend()))
        return hr;
    std::wstring path;
    bool chosen = true;
    if (newName) {
        hr = MoveMediaFile(media, newName, &path);
    } else {
        // The dialog starts at the media's own file.
        wchar_t file[MAX_PATH] = L"";
        wcsncpy(file, media->szPath, MAX_PATH - 1);
        chosen = ChooseReplacement(media, file);
        path = file;
    }
    tMEDIA* fresh = nullptr;
    if (NK_SUCCEEDED(hr) && chosen) {
        CProjectLock lock(project, 1);
        tMEDIAPOOL* pool = &project->mediaPool;
        // Tells whether this call put the file in the pool. The releases of fresh below depend on
        // it: a media that was there before may be in use elsewhere and must stay.
        int32_t added = 0;
        hr = MediaPool_FindOrOpen(pool, path.c_str(), &fresh, 0, &added);
        if (NK_SUCCEEDED(hr) && !fresh)
            hr = NK_E_OPENFAILED;
        if (NK_FAILED(hr)) {
            wchar_t text[256];
            Frame_LoadString(IDS_REPLACE_MEDIA_ERROR, text, 256);
            Frame_ErrorBox(g_hFrame, MB_ICONHAND, 22, hr, text, 0);
        } else if (fresh != media && NK_FAILED(hr = Project_CheckMediaReplacement(project, media, fresh))) {
            // Refused before anything changes: the file does not stay in the pool.
            if (added)
                (void)MediaPool_Release(pool, fresh, 1, nullptr, 1);
            wchar_t text[256];
            Frame_LoadString(IDS_REPLACE_MEDIA_STREAMS, text, 256);
            Frame_ErrorBox(g_hFrame, MB_ICONHAND, 22, hr, text, 0);
        } else if (fresh != media) {
            // The step is opened only after the file has been opened and accepted, so a refused
            // file needs no undo step to be abandoned.
            if (withUndo && NK_FAILED(hr = EditTx_Begin(project, EDITKIND_REPLACEMEDIA, nullptr))) {
                if (added)
                    (void)MediaPool_Release(pool, fresh, 1, nullptr, 1);
            } else {
                (void)Media_QueueLoopAnalysis(fresh);
                if (added && withUndo)
                    hr = EditTx_SaveMedia(project, UNDOSAVE_MEDIAADDED, fresh);
                // A moved file is the same file: what the user set on it goes with it.
                if (NK_SUCCEEDED(hr) && newName)
                    (void)Media_ApplySettingsFrom(fresh, media);
                if (NK_SUCCEEDED(hr))
                    hr = Cmd_ReplaceMediaFile(project, media, fresh, withUndo);
                if (NK_SUCCEEDED(hr) && withUndo)
                    hr = EditTx_SaveMedia(project, UNDOSAVE_MEDIAREMOVED, media);
                // The old media is let go only after its place has been taken and, with undo, its
                // removal recorded. On failure an added media goes again in one of two ways: by
                // abandoning the step, or by the explicit release when there is no undo.
                if (NK_SUCCEEDED(hr)) {
                    if (MediaPool_GetUseCount(pool, media) >= 1)
                        (void)MediaPool_Release(pool, media, 1, nullptr, 1);
                    (void)Proxy_BuildForMedia(project, fresh);
                    if (outMediaId)
                        *outMediaId = fresh->nMediaId;
                } else if (added && !withUndo) {
                    (void)MediaPool_Release(pool, fresh, 1, nullptr, 1);
                }
                if (withUndo) {
                    if (NK_SUCCEEDED(hr))
                        EditTx_MarkDirty(project);
                    (void)EditTx_End(project, NK_FAILED(hr) ? 1 : 0);   // abandoned: the new media goes again
                }
            }
        } else if (outMediaId) {
            *outMediaId = media->nMediaId;
        }
        // A renamed file that could not take the media's place goes back under its old name.
        if (NK_FAILED(hr) && newName && MoveFileExW(path.c_str(), media->szPath, 0))
            (void)Media_Reopen(media, 1);
    }
    if (suspended) {
        const NKRESULT resumed = Transport_Resume(NK_FAILED(hr) ? 1 : 0);
        return NK_FAILED(hr) ? hr : resumed;
    }
    return NK_SUCCEEDED(hr) && !chosen ? NK_S_FALSE : hr;
}

NKRESULT Cmd_RemoveUnusedMedia(tPROJECT* project)
{
    if (!project)
        return NK_E_INVALIDARG;
    NKRESULT hr = EditTx_Begin(project, EDITKIND_REMOVEUNUSEDMEDIA, nullptr);
    if (NK_FAILED(hr))
        return hr;
    const bool suspended = Transport_IsAnyOpen();
    // The undo step is already open here, so a failed suspend has to abandon it before returning.
    if (suspended && NK_FAILED(hr = Transport_Suspend())) {
        (void)EditTx_End(project, 1);
        return hr;
    }
    bool changed = false;
    {
        CProjectLock lock(project, 1);
        // The pool's size before and after tells whether anything was removed: if 5 media are
        // still 5, the step is abandoned and the project is not marked dirty.
        const int32_t before = project->mediaPool.nCount;
        hr = EditTx_SaveMedia(project, UNDOSAVE_MEDIAPOOL, nullptr);
        if (NK_SUCCEEDED(hr))
            hr = Project_RemoveUnusedMedia(project);   // media only the pool holds
        changed = project->mediaPool.nCount != before;
    }
    // Runs after the block above has released the project lock, and only for the project in
    // g_CurrentProject.
    if (project == g_CurrentProject)
        App_FlushChanges();
    if (changed && NK_SUCCEEDED(hr))
        EditTx_MarkDirty(project);
    if (suspended) {
        NKRESULT resumed = Transport_Resume(NK_FAILED(hr) ? 1 : 0);
        if (NK_SUCCEEDED(hr) && NK_FAILED(resumed))
            hr = resumed;
    }
    (void)EditTx_End(project, NK_FAILED(hr) || !changed ? 1 : 0);
    return hr;
}
