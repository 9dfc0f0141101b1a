// The Media Pool's operations on media: removal from the project with their takes, events and
// (on request) files, selecting their timeline events, exploring their folder, their open list.
#include "mediapool/pool_commands.h"

#include <shellapi.h>
#include <wchar.h>

#include <algorithm>
#include <string>

#include "editing/tools.h"
#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "media/open_list.h"
#include "mediapool/mediapool.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"
#include "nkfileio.h"
#include "nklist.h"
#include "nkprintf.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "plugins/plugins.h"
#include "resources/mediapool_res.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"
#include "video/video_engine.h"

// Carries out media operations by walking from tracks to events to takes and matching each take's
// pMedia against a list of media. Removal first drops takes and emptied events inside an edit
// transaction, then releases the media whose use count is down to one, and turns to the files
// after the transaction has ended. Its questions go through Confirm, which an installed hook can
// answer in place of the dialog. Removal and the writing of file-format changes both suspend an
// open transport before they touch the media and resume it afterwards.
std::wstring MediaPool_Text(UINT id)
{
    wchar_t text[512] = L"";
    WindowHook_LoadString(id, text, 512);
    return text;
}

std::wstring MediaPool_FormatText(UINT id, const wchar_t* arg)
{
    wchar_t text[1024] = L"";
    // A null argument becomes empty text, so the pattern's placeholder still has a string to read.
    // One pointer is all that is passed, so a pattern with a second placeholder would read past
    // the arguments.
    NkPrintFN(text, 1024, MediaPool_Text(id).c_str(), arg ? arg : L"");
    return text;
}

namespace {

PFNPOOLCONFIRM g_ConfirmHook = nullptr;

// Carries one question into the dialog procedure. It lives on Confirm's stack and holds bare
// pointers, which works because the box is modal and closes before Confirm returns. A null check
// hides the check box and leaves checked untouched.
struct tCONFIRM {
    const wchar_t* text;
    const wchar_t* check;
    bool* checked;
};

// The question arrives in lp of WM_INITDIALOG and is kept in DWLP_USER for later messages. A
// message that comes before WM_INITDIALOG finds a null pointer there, so code in the other cases
// must test c first.
INT_PTR CALLBACK ConfirmProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* c = reinterpret_cast<tCONFIRM*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        c = reinterpret_cast<tCONFIRM*>(lp);
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        SetDlgItemTextW(dlg, IDC_POOL_CONFIRM_TEXT, c->text);
        if (c->check) {
            SetDlgItemTextW(dlg, IDC_POOL_CONFIRM_CHECK, c->check);
            CheckDlgButton(dlg, IDC_POOL_CONFIRM_CHECK, c->checked && *c->checked ? BST_CHECKED : BST_UNCHECKED);
        } else {
            ShowWindow(GetDlgItem(dlg, IDC_POOL_CONFIRM_CHECK), SW_HIDE);
        }
        SetDlgItemTextW(dlg, IDC_POOL_YESTOALL, MediaPool_Text(IDS_POOL_YESTOALL).c_str());
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wp);
        if (id == IDYES || id == IDNO || id == IDCANCEL || id == IDC_POOL_YESTOALL) {
            // The tick is stored for whichever of the four buttons closes the box, No and Cancel
            // included, and before EndDialog, while the control can still be read.
            if (c && c->check && c->checked)
                *c->checked = IsDlgButtonChecked(dlg, IDC_POOL_CONFIRM_CHECK) == BST_CHECKED;
            EndDialog(dlg, id == IDC_POOL_YESTOALL ? POOLCONFIRM_YESTOALL : id);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

int Confirm(HWND owner, const std::wstring& text, const wchar_t* check, bool* checked)
{
    if (g_ConfirmHook)
        return g_ConfirmHook(owner, text.c_str(), check, checked);
    tCONFIRM c = {text.c_str(), check, checked};
    const INT_PTR r = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_POOL_CONFIRM), owner, ConfirmProc,
                                      reinterpret_cast<LPARAM>(&c));
    // DialogBoxParamW answers 0 or -1 when the box cannot be shown. That becomes Cancel, so a
    // question the user never saw does not pass for a Yes.
    return r > 0 ? static_cast<int>(r) : IDCANCEL;
}

tTRACK* TrackAt(tPROJECT* p, int32_t i)
{
    return p->pTracks && i >= 0 && i < p->pTracks->nCount ? static_cast<tTRACK**>(p->pTracks->pItems)[i] : nullptr;
}

int32_t TakeIndex(const tEVENT* e, const tTAKE* take)
{
    for (int32_t i = 0, n = Event_GetTakeCount(e); i < n; ++i)
        if (Event_GetTake(e, i) == take)
            return i;
    return -1;
}

// The selected media with their subclips, subclips first.
std::vector<tMEDIA*> WithSubclips(tPROJECT* p, const std::vector<tMEDIA*>& media)
{
    // Nulls and repeats in the selection are dropped here, so a media occurs once in the result.
    // Removal relies on this: an answer of No erases a single entry and must leave none behind for
    // that media.
    std::vector<tMEDIA*> all;
    for (tMEDIA* m : media)
        if (m && std::find(all.begin(), all.end(), m) == all.end())
            all.push_back(m);
    tMEDIAPOOL* pool = &p->mediaPool;
    // Walks a copy, because push_back on the vector being iterated could move its storage. The
    // subclips added on the way need no visit, as a subclip is not searched for subclips of its
    // own.
    for (tMEDIA* m : std::vector<tMEDIA*>(all)) {
        if (m->dwFlags & MEDIAF_SUBCLIP)
            continue;
        for (tMEDIAPOOLNODE* n = MediaPool_Begin(pool); n && n != MediaPool_End(pool); n = MediaPoolIter_Next(pool, n)) {
            tMEDIA* s = n->pMedia;
            if (!s || !(s->dwFlags & MEDIAF_SUBCLIP) || std::find(all.begin(), all.end(), s) != all.end())
                continue;
            tMEDIA* parent = nullptr;
            int64_t start = 0, length = 0;
            int32_t reversed = 0;
            if (NK_SUCCEEDED(Media_GetSubclipInfo(s, pool, &parent, &start, &length, &reversed)) && parent == m)
                all.push_back(s);
        }
    }
    // The order within both groups is kept: A, B and A's subclip S become S, A, B. Removal
    // therefore reads a parent's use count after its subclips have had their turn.
    std::stable_partition(all.begin(), all.end(), [](const tMEDIA* m) { return (m->dwFlags & MEDIAF_SUBCLIP) != 0; });
    return all;
}

} // namespace

int MediaPool_Ask(HWND owner, const std::wstring& text, const wchar_t* checkText, bool* checked)
{
    return Confirm(owner, text, checkText, checked);
}

void MediaPool_SetConfirmHook(PFNPOOLCONFIRM hook)
{
    g_ConfirmHook = hook;
}

// Works in stages: takes and emptied events, then the media, then the files. The first stage stops
// at Cancel or the first failure, and the media stage is skipped when that happens. The answer is
// success with NK_S_FALSE when nothing usable was selected, which is settled before the transport
// or the undo buffer is touched.
NKRESULT MediaPool_RemoveMediaFromProject(tPROJECT* p, const std::vector<tMEDIA*>& selected, bool deleteFiles,
                                          HWND owner)
{
    if (!p)
        return NK_E_INVALIDARG;
    std::vector<tMEDIA*> list;
    {
        // The lock covers the walk through the pool and ends with this block, before a question
        // box can appear.
        CProjectLock hold(p, 0);
        list = WithSubclips(p, selected);
    }
    if (list.empty())
        return NK_S_FALSE;
    // True only when this call did the suspending, so a transport that was closed or refused to
    // suspend is not resumed at the exits below.
    const bool suspended = Transport_IsAnyOpen() && NK_SUCCEEDED(Transport_Suspend());
    NKRESULT hr = EditTx_Begin(p, EDITKIND_MEDIAREMOVED, nullptr);
    if (NK_FAILED(hr)) {
        if (suspended)
            (void)Transport_Resume(0);
        return hr;
    }
    bool yesToAll = false, cancelled = false, tracksChanged = false, groupsSaved = false, dirty = false;
    const std::wstring checkText = MediaPool_Text(IDS_POOL_CONFIRMINUSE);
    std::vector<tTRACK*> saved;
    // Saves a track's events for undo once, however many of its takes go. It must run before the
    // track's first change, or the undo step would hold the changed state.
    const auto saveTrack = [&](tTRACK* t) {
        if (std::find(saved.begin(), saved.end(), t) != saved.end())
            return NK_S_OK;
        saved.push_back(t);
        return EditTx_SaveTrack(p, t, UNDOSAVE_TRACKEVENTS, 0);
    };
    for (int32_t ti = 0; p->pTracks && ti < p->pTracks->nCount && !cancelled && NK_SUCCEEDED(hr); ++ti) {
        tTRACK* track = TrackAt(p, ti);
        // Events and takes are walked from the last to the first, so deleting one does not shift
        // the indexes still to be visited.
        for (int32_t ei = Track_GetEventCount(track) - 1; ei >= 0 && !cancelled && NK_SUCCEEDED(hr); --ei) {
            tEVENT* e = Track_GetEvent(track, ei);
            bool removedTake = false;
            for (int32_t k = Event_GetTakeCount(e) - 1; k >= 0 && !cancelled && NK_SUCCEEDED(hr); --k) {
                tTAKE* take = Event_GetTake(e, k);
                if (!take || std::find(list.begin(), list.end(), take->pMedia) == list.end())
                    continue;
                int answer = IDYES;
                // Deleting files asks whatever the preference says; plain removal asks only while
                // the preference is on. Yes to All silences both for the rest of this call, and an
                // unasked take counts as Yes.
                const bool ask = deleteFiles ? !yesToAll : (!yesToAll && g_Prefs.confirmMediaDelete);
                if (ask) {
                    wchar_t path[MAX_PATH] = L"";
                    Media_GetName(take->pMedia, path, MAX_PATH, 3);
                    if (deleteFiles) {
                        answer = Confirm(owner, MediaPool_FormatText(IDS_POOL_REMOVEDELETE, path), nullptr, nullptr);
                    } else {
                        bool check = g_Prefs.confirmMediaDelete != 0;
                        answer = Confirm(owner, MediaPool_FormatText(IDS_POOL_INUSE, path), checkText.c_str(), &check);
                        // The preference is written straight after the box closes, whatever the
                        // answer. Unticking it together with Yes therefore also stops the
                        // questions for the takes that follow.
                        g_Prefs.confirmMediaDelete = check ? 1 : 0;
                    }
                }
                if (answer == IDCANCEL) {
                    cancelled = true;
                    break;
                }
                if (answer == IDNO) {
                    // No spares the media itself: once it is off the list, its remaining takes are
                    // passed over without a question and the later stages do not release it or
                    // delete its file.
                    list.erase(std::find(list.begin(), list.end(), take->pMedia));
                    continue;
                }
                if (answer == POOLCONFIRM_YESTOALL)
                    yesToAll = true;
                hr = saveTrack(track);
                if (NK_FAILED(hr))
                    break;
                // Both values are read before the deletion, since afterwards the take can no
                // longer be found in the event.
                const bool active = e->pActiveTake == take;
                const int32_t index = TakeIndex(e, take);
                hr = Event_DeleteTake(p, e, take);
                if (NK_FAILED(hr))
                    break;
                dirty = removedTake = tracksChanged = true;
                const int32_t left = Event_GetTakeCount(e);
                // The take that moved into the gap becomes active, or the last one if there is
                // none. Deleting index 2 of three takes leaves 2, so min(2, 1) picks index 1;
                // deleting index 0 picks the new index 0.
                if (active && left > 0)
                    (void)Event_SetActiveTake(p, e, std::min(index, left - 1));
                track->dwFlags |= TRKF_CONTENTCHANGED;
            }
            // An event is deleted only if this pass took its last take; events that had no takes
            // to begin with stay. The event groups are saved once, before the first such deletion.
            if (removedTake && NK_SUCCEEDED(hr) && !cancelled && Event_GetTakeCount(e) == 0) {
                if (!groupsSaved) {
                    (void)EditTx_SaveEventGroups(p);
                    groupsSaved = true;
                }
                hr = saveTrack(track);
                if (NK_SUCCEEDED(hr))
                    hr = Track_DeleteEventAt(p, track, ei, 1, 1);
            }
        }
    }
    const bool failed = NK_FAILED(hr) || cancelled;
    std::vector<std::wstring> paths;
    if (!failed) {
        VideoFxWnd_DetachTarget(nullptr);   // it may show one of these media
        CProjectLock hold(p, 1);
        for (tMEDIA* m : list) {
            // A count of one is the pool's own hold, so no take or other user is left. Anything
            // else keeps the media in the project.
            if (MediaPool_GetUseCount(&p->mediaPool, m) != 1)
                continue;   // still used elsewhere
            hr = EditTx_SaveMedia(p, UNDOSAVE_MEDIAREMOVED, m);
            if (NK_FAILED(hr))
                break;
            // The path is copied before the release, because the media is not to be read after it.
            // Meta paths name no file that could be deleted.
            if (deleteFiles && !MetaPath_IsMeta(m->szPath))
                paths.emplace_back(m->szPath);
            hr = MediaPool_Release(&p->mediaPool, m, 1, nullptr, 1);
            if (NK_FAILED(hr))
                break;
            dirty = true;
        }
    }
    if (dirty && !failed && NK_SUCCEEDED(hr)) {
        EditTx_MarkDirty(p);
        App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    }
    // The flag is 1 when the removal failed, was cancelled or changed nothing, and 0 when the edit
    // is to be kept as an undo step.
    const NKRESULT ended = EditTx_End(p, failed || NK_FAILED(hr) || !dirty ? 1 : 0);
    if (tracksChanged && !failed)
        (void)Project_UpdateLength(p, 0, 0);
    // The files go only after the user says so for each.
    for (const std::wstring& path : paths) {
        // Cancel ends the questions and keeps the remaining files; No keeps just this one.
        const int answer = Confirm(WindowHook_FrameWindow(), MediaPool_FormatText(IDS_POOL_DELETEFILE, path.c_str()), nullptr, nullptr);
        if (answer == IDCANCEL)
            break;
        if (answer == IDNO)
            continue;
        if (!DeleteFileW(path.c_str())) {
            WindowHook_MsgBox(owner, MB_ICONSTOP | MB_OK, MediaPool_FormatText(IDS_POOL_DELETEERROR, path.c_str()).c_str());
            continue;
        }
        // The peak file's name is the full file name with a further extension: a.wav has
        // a.wav.nkk. Its deletion is not checked, as a file may have no peaks.
        const std::wstring peaks = path + L".nkk";
        if (peaks.size() < MAX_PATH)
            DeleteFileW(peaks.c_str());
    }
    if (suspended)
        (void)Transport_Resume(0);
    return NK_FAILED(hr) ? hr : ended;
}

void MediaPool_SelectTimelineEvents(const std::vector<tMEDIA*>& media, bool extend)
{
    tTRACKVIEW* view = g_MainTrackView;
    tPROJECT* p = view ? view->project : nullptr;
    if (!p)
        return;
    if (!extend)
        TrackView_SelectAll(view, 0);
    for (int32_t ti = 0; p->pTracks && ti < p->pTracks->nCount; ++ti) {
        tTRACK* track = TrackAt(p, ti);
        for (int32_t ei = 0, n = Track_GetEventCount(track); ei < n; ++ei) {
            tEVENT* e = Track_GetEvent(track, ei);
            // Media are matched by pointer, so an event playing a subclip is selected when the
            // subclip itself is in the list, not when only its parent is.
            if (e && e->pActiveTake && std::find(media.begin(), media.end(), e->pActiveTake->pMedia) != media.end())
                TrackView_SelectEvent(view, e);
        }
    }
    TrackView_InvalidateAll(view, 0);
}

void MediaPool_ExploreFolder(const tMEDIA* media, HWND owner)
{
    wchar_t path[MAX_PATH] = L"";
    if (!media || NK_FAILED(Media_GetName(media, path, MAX_PATH, 1)) || !path[0])
        return;
    std::wstring folder = path;
    const size_t slash = folder.find_last_of(L"\\/");
    // The file name is cut off with its separator: D:\clips\a.wav gives D:\clips. A path without a
    // separator is passed on whole.
    if (slash != std::wstring::npos)
        folder.resize(slash);
    (void)MediaPool_ExplorePath(folder.c_str(), owner);
}

namespace {
bool (*s_ExploreHook)(const wchar_t* folder);
}

void MediaPool_SetExploreHook(bool (*hook)(const wchar_t* folder))
{
    s_ExploreHook = hook;
}

bool MediaPool_ExplorePath(const wchar_t* folder, HWND owner)
{
    bool ok;
    if (s_ExploreHook)
        ok = s_ExploreHook(folder);
    else
        ok = reinterpret_cast<INT_PTR>(ShellExecuteW(WindowHook_FrameWindow(), L"explore", folder, nullptr, nullptr,
                                                     SW_SHOWDEFAULT)) > 32;
    if (!ok)
        WindowHook_MsgBox(owner, MB_ICONEXCLAMATION | MB_OK, MediaPool_FormatText(IDS_POOL_EXPLOREERROR, folder).c_str());
    return ok;
}

tNKLIST* MediaPool_BuildOpenList(const std::vector<tMEDIA*>& media)
{
    // Starts as null and is handed over by address, so the first entry can create the list. An
    // entry that cannot be added is left out without a message.
    tNKLIST* list = nullptr;
    for (const tMEDIA* m : media)
        if (m && !(m->dwFlags & MEDIAF_OFFLINE))
            (void)OpenList_AddEntry(&list, m->szPath, 0, 0, -1, 0, OPENLIST_NODATA, OPENKIND_MEDIA, 0);
    return list;
}

namespace {

// Pairs a media with the properties object of its reader. The reference is owned by the vector
// all; the copies in changed borrow it, so it is released once, at the end.
struct tFORMATPROPS {
    tMEDIA* media;
    INkFileFormatProperties* props;
};

void MarkTracksUsing(tPROJECT* project, const std::vector<tMEDIA*>& media, bool* marked)
{
    struct tVISIT {
        const std::vector<tMEDIA*>* media;
        bool* marked;
    } v = {&media, marked};
    // The lambda captures nothing and gets its data through context. That data is on this
    // function's stack, so it is valid only during the walk.
    Project_ForEachTake(project, [](tTAKE* take, void* context) {
        auto* v = static_cast<tVISIT*>(context);
        if (!take->pEvent || !take->pEvent->pTrack ||
            std::find(v->media->begin(), v->media->end(), take->pMedia) == v->media->end())
            return;
        take->pEvent->pTrack->dwFlags |= TRKF_CONTENTCHANGED;
        *v->marked = true;
    }, &v);
}

} // namespace

NKRESULT MediaPool_FileFormatProperties(HWND owner, const std::vector<tMEDIA*>& media, bool queryOnly, bool* canEdit)
{
    if (canEdit)
        *canEdit = false;
    std::vector<tFORMATPROPS> all;
    for (tMEDIA* m : media) {
        INkFileReader* reader = nullptr;
        if (!m || (m->dwFlags & MEDIAF_OFFLINE) || NK_FAILED(Media_GetReader(m, &reader)) || !reader)
            continue;
        INkFileFormatProperties* props = nullptr;
        if (SUCCEEDED(reader->QueryInterface(IID_INkFileFormatProperties, reinterpret_cast<void**>(&props))) && props) {
            // CanEdit must answer S_OK exactly: S_FALSE is a success code too, but here means no.
            if (SUCCEEDED(props->Prepare()) && props->CanEdit() == S_OK) {
                all.push_back({m, props});
                if (canEdit)
                    *canEdit = true;
            } else {
                props->Release();
            }
        }
        // The reader can go at once, because the properties object obtained from it holds its own
        // reference.
        reader->Release();
    }
    NKRESULT result = NK_S_OK;
    std::vector<tFORMATPROPS> changed;
    for (const tFORMATPROPS& p : all) {
        int32_t change = 0;
        if (!queryOnly && SUCCEEDED(p.props->Show(owner, 0, &change)) && change)
            changed.push_back(p);
    }
    if (!changed.empty()) {
        tPROJECT* project = g_CurrentProject;
        // Playback, preview and video cache are stopped before a file is closed, and the cache and
        // transport are resumed in reverse order.
        const bool suspended = Transport_IsAnyOpen() && NK_SUCCEEDED(Transport_Suspend());
        if (Transport_IsPreviewPlaying())
            (void)Transport_EndPreview(1);
        VideoCache_Pause();
        std::wstring details;
        std::vector<tMEDIA*> done;
        for (const tFORMATPROPS& p : changed) {
            NKRESULT hr = (p.media->dwFlags & MEDIAF_OFFLINE) ? static_cast<NKRESULT>(0x8004E009) : NK_S_OK;
            if (NK_SUCCEEDED(hr)) {
                // The lock is taken anew for each media and spans close, apply and reopen, so
                // nobody holding the same lock meets the media while its file is closed.
                CProjectLock lock(project, 1);
                (void)Media_CloseFile(p.media, 1);
                hr = p.props->Apply(0);
                // The media comes back whatever the file's fate; its own failure wins after a good apply.
                const NKRESULT reopened = Media_Reopen(p.media, 1);
                if (NK_SUCCEEDED(hr) && NK_FAILED(reopened))
                    hr = reopened;
            }
            if (NK_FAILED(hr)) {
                // Failed paths are collected one per line for a single box at the end, while
                // result keeps the first error. A failure does not stop the media after it.
                details += std::wstring(details.empty() ? L"" : L"\r\n") + p.media->szPath;
                if (NK_SUCCEEDED(result))
                    result = hr;
            } else {
                done.push_back(p.media);
            }
        }
        bool marked = false;
        if (project && !done.empty()) {
            CProjectLock lock(project, 1);
            MarkTracksUsing(project, done, &marked);
        }
        App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
        if (changed.size() == 1)
            Explorer_NotifyPathChanged(changed[0].media->szPath);
        if (marked)
            App_OrChanges(&g_ProjectChanges, 0x8 | 0x20000 | 0x10000);
        VideoCache_Resume();
        if (suspended)
            (void)Transport_Resume(0);
        if (NK_FAILED(result))
            WindowHook_ErrorBox(owner, MB_ICONEXCLAMATION, 4, result, details.c_str());
    }
    for (const tFORMATPROPS& p : all)
        p.props->Release();
    return result;
}
