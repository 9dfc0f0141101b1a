// Render to New Track: the project rendered to files the user names, which then lie on the
// timeline as new tracks from the render's start. Preview in Player: the project rendered to a
// temporary file the system names, opened with the program of its type. And the clean-up of the
// temporary preview files.
#include "render/render_commands.h"

#include <shlobj.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editing/main_timeline.h"
#include "editing/media_drop.h"
#include "include/prefs.h"
#include "media/media.h"
#include "media/open_list.h"
#include "mediapool/mediapool.h"
#include "model/project.h"
#include "model/track.h"
#include "nkprintf.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "render/device_render.h"
#include "render/render.h"
#include "render/render_job.h"
#include "render/render_request.h"
#include "resources/render_res.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"

namespace {

// Makes a folder ready for joining a name straight to it: "C:\Temp" gives "C:\Temp\", and one
// ending in either slash stays as it is. Null and empty both give an empty string, not "\", which
// would point at the root of the drive.
std::wstring WithSlash(const wchar_t* folder)
{
    std::wstring f = folder ? folder : L"";
    if (!f.empty() && f.back() != L'\\' && f.back() != L'/')
        f += L'\\';
    return f;
}

// Folders match as well as files. A search that fails for another reason, such as a folder that
// does not exist, also counts as no match.
bool AnyMatch(const std::wstring& pattern)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return true;
}

// The folder a new-track render starts in: the last render folder, else the project's, else the
// user's documents.
std::wstring StartFolder(const tPROJECT* project)
{
    // The stored folder may have been removed since the last render, so it counts only while it
    // still exists.
    if (g_Prefs.lastRenderFolder[0] && GetFileAttributesW(g_Prefs.lastRenderFolder) != INVALID_FILE_ATTRIBUTES)
        return WithSlash(g_Prefs.lastRenderFolder);
    if (project && project->szPath[0]) {
        std::wstring p = project->szPath;
        const size_t slash = p.find_last_of(L"\\/");
        // The separator is kept, so this answer ends like the ones WithSlash makes. A path without
        // any folder falls through to the documents.
        if (slash != std::wstring::npos)
            return p.substr(0, slash + 1);
    }
    wchar_t docs[MAX_PATH] = L"";
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, docs)))
        return WithSlash(docs);
    return L"";
}

// A copy of the track pointers as they are now, so it stays unchanged while tracks are added to
// the project. Entries can be null, and callers test for that. A null project or list gives an
// empty vector.
std::vector<tTRACK*> TracksOf(const tPROJECT* project)
{
    std::vector<tTRACK*> out;
    if (const tNKLIST* list = project ? project->pTracks : nullptr)
        for (int32_t i = 0; i < list->nCount; ++i)
            out.push_back(static_cast<tTRACK**>(list->pItems)[i]);
    return out;
}

// "C:\Out.d\New track 1.wav" gives "New track 1". The folder goes first, so that a dot in it is
// not taken for the extension's. A name whose last dot is its first character, such as ".wav", is
// kept whole.
std::wstring BaseNameOf(const wchar_t* path)
{
    std::wstring name = path;
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0)
        name.erase(dot);
    return name;
}

} // namespace

void Render_MakeNewTrackName(const wchar_t* folder, wchar_t* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return;
    buffer[0] = 0;
    wchar_t pattern[64] = L"";
    // A missing or empty string resource falls back to the built-in pattern, because the loop
    // needs a "%d" to reach a new name each time.
    if (!WindowHook_LoadString(IDS_RENDER_NEWTRACKNAME, pattern, 64) || !pattern[0])
        wcscpy(pattern, L"New track %d.*");
    const std::wstring dir = WithSlash(folder);
    // With the fallback pattern and "New track 1.wav" in the folder, "New track 1.*" matches and
    // the answer is "New track 2.*": a number is taken whatever the extension of the file that has
    // it. If every number up to 99999 is taken, the buffer stays empty.
    for (int n = 1; n < 100000; ++n) {
        wchar_t name[MAX_PATH];
        _snwprintf(name, MAX_PATH, pattern, n);
        // _snwprintf writes no terminator when the text fills the buffer.
        name[MAX_PATH - 1] = 0;
        if (!AnyMatch(dir + name)) {
            wcsncpy(buffer, name, static_cast<size_t>(size) - 1);
            buffer[size - 1] = 0;
            return;
        }
    }
}

void TempFiles_DeleteByPrefix(const wchar_t* folder, const wchar_t* prefix)
{
    wchar_t temp[MAX_PATH] = L"";
    if (!folder || !folder[0]) {
        if (!GetTempPathW(MAX_PATH, temp))
            return;
        folder = temp;
    }
    if (wcslen(folder) > 259)
        return;
    const std::wstring dir = WithSlash(folder);
    const size_t n = prefix ? wcslen(prefix) : 0;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const wchar_t* dot = wcsrchr(data.cFileName, L'.');
        const bool classFile = dot && _wcsicmp(dot, L".class") == 0;
        // An empty prefix selects nothing by name, so then just the ".class" files are deleted.
        // The comparison covers the first n characters and ignores case.
        if (!classFile && (n == 0 || _wcsnicmp(data.cFileName, prefix, n) != 0))
            continue;
        const std::wstring path = dir + data.cFileName;
        // DeleteFileW refuses a read-only file, so the attribute is cleared first. A file that
        // still cannot be deleted, for instance because a player holds it open, is left and the
        // loop goes on.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesW(path.c_str(), data.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
        DeleteFileW(path.c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

namespace {

// A name prefix from a string with its tokens replaced ("$(AppName) Preview File ").
std::wstring PrefixOf(UINT id)
{
    wchar_t format[64] = L"";
    if (!WindowHook_LoadString(id, format, 64) || !format[0])
        return L"";
    wchar_t prefix[NKPRINTF_MAXCHARS];
    NkPrintFN(prefix, NKPRINTF_MAXCHARS, format);
    return prefix;
}

// Both the naming of new previews and their clean-up take the folder from here. If they differed,
// old previews would not be found.
std::wstring TempFolder()
{
    if (g_Prefs.tempFolder[0])
        return WithSlash(g_Prefs.tempFolder);
    wchar_t temp[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, temp);
    return WithSlash(temp);
}

} // namespace

void Render_CleanupPreviewFiles()
{
    // Without a prefix every file of the folder would match.
    const std::wstring prefix = PrefixOf(IDS_RENDER_PREVIEWFILE);
    if (!prefix.empty())
        TempFiles_DeleteByPrefix(TempFolder().c_str(), prefix.c_str());
}

// "*.mpg;*.mpeg" gives "mpg", without the dot. The buffer is left empty when there is no class,
// when its patterns cannot be had or when they hold no dot; a longer extension is cut to size - 1
// characters.
void FileTypeClass_GetDefaultExtension(wchar_t* buffer, int32_t size, INkWriteFileClass* cls)
{
    if (!buffer || size <= 0)
        return;
    buffer[0] = 0;
    wchar_t patterns[260] = L"";
    if (!cls || FAILED(cls->GetPatterns(patterns, 260)))
        return;
    const wchar_t* dot = wcschr(patterns, L'.');
    if (!dot)
        return;
    ++dot;
    int32_t n = 0;
    while (dot[n] && dot[n] != L';' && n < size - 1) {
        buffer[n] = dot[n];
        ++n;
    }
    buffer[n] = 0;
}

NKRESULT Render_PreviewInPlayer(tPROJECT* project, int prerender, int open)
{
    if (!project)
        return NK_E_POINTER;
    Transport_StopAllEntry(1, 1);
    uint32_t words[4] = {};
    if (prerender) {
        // A prerender sets these three words for the dialog. Without a video track it ends here as
        // a success, before any dialog and with nothing queued.
        words[PREVIEWDLG_VIDEOONLY] = words[PREVIEWDLG_NEWMEDIA] = words[PREVIEWDLG_PRERENDER] = 1;
        bool video = false;
        for (tTRACK* t : TracksOf(project))
            video = video || (t && t->nType == TRACKTYPE_VIDEO);
        if (!video)
            return NK_S_OK;
    }
    tRENDERTARGET target = {};
    NKRESULT hr = RenderTarget_InitFromProject(project, &target, 0);
    // Nothing to render is a success code, so NK_FAILED alone would let it through. The target is
    // freed on this way out too, as on all later ones.
    if (NK_FAILED(hr) || hr == NK_S_NOTHINGTORENDER) {
        RenderTarget_Free(&target);
        return hr;
    }
    // A project file or an EDL text is nothing a player could play, so neither kind is offered.
    target.dwOffered &= ~(RENDERKIND_PROJECT | RENDERKIND_EDL);
    target.bStretch = g_Prefs.renderStretchVideo != 0;
    target.bLoopRegion = 1;
    if (PreviewDlg_Run(WindowHook_FrameWindow(), words, &target) != 0) {
        RenderTarget_Free(&target);
        return NK_S_FALSE;
    }
    // RDW_UPDATENOW repaints the frame before the call returns, so the area the dialog covered is
    // drawn again before the work below starts.
    if (HWND frame = WindowHook_FrameWindow())
        RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    wchar_t extension[32] = L"";
    // Must come before RenderTarget_Free, since the class belongs to the target. The request made
    // next is what the later exits have to free.
    FileTypeClass_GetDefaultExtension(extension, 32, target.pClass);
    tRENDERREQUEST request = {};
    hr = RenderRequest_FromTarget(&target, &request);
    RenderTarget_Free(&target);
    if (NK_FAILED(hr)) {
        RenderRequest_Free(&request);
        return hr;
    }
    request.bMarkers = 0;
    request.bPostRender = 1;
    request.bOpenInPlayer = open ? 1 : 0;
    const std::wstring prefix = PrefixOf(prerender ? IDS_RENDER_PRERENDERFILE : IDS_RENDER_PREVIEWFILE);
    const std::wstring folder = TempFolder();
    // Earlier previews go before a new name is looked for, so their names can be used again. A
    // prerender deletes nothing here.
    if (!prerender && !prefix.empty())
        TempFiles_DeleteByPrefix(folder.c_str(), prefix.c_str());
    wchar_t path[MAX_PATH] = L"";
    if (request.nOutputs <= 1) {
        int32_t counter = 0;
        hr = Render_MakeNumberedTempName(path, folder.c_str(), prefix.c_str(), extension, &counter);
    } else {
        // Several files, each named from the path: the first number none of them has.
        hr = NK_E_FAIL;
        // hr starts as a failure and doubles as the loop's condition. For n = 7 the base is
        // "PRV007", and any name beginning with it rules the number out, since the outputs add
        // their own endings to it. With all 1000 numbers taken the failure stands and is returned
        // below.
        for (int n = 0; n < 1000 && NK_FAILED(hr); ++n) {
            wchar_t base[16];
            _snwprintf(base, 16, L"PRV%03u", static_cast<unsigned>(n));
            if (!AnyMatch(folder + base + L"*")) {
                _snwprintf(path, MAX_PATH, L"%ls%ls.%ls", folder.c_str(), base, extension);
                path[MAX_PATH - 1] = 0;
                hr = NK_S_OK;
            }
        }
    }
    if (NK_FAILED(hr)) {
        RenderRequest_Free(&request);
        return hr;
    }
    RenderRequest_SetPath(&request, path);
    return RenderJob_Queue(project, &request);
}

NKRESULT Render_ToNewTrack(tPROJECT* project, int offered, int restrict)
{
    if (!project)
        return NK_E_POINTER;
    Transport_StopAllEntry(1, 1);
    tRENDERTARGET target = {};
    const std::wstring folder = StartFolder(project);
    wchar_t name[MAX_PATH] = L"";
    Render_MakeNewTrackName(folder.c_str(), name, MAX_PATH);
    _snwprintf(target.szPath, MAX_PATH, L"%ls%ls", folder.c_str(), name);
    target.szPath[MAX_PATH - 1] = 0;
    NKRESULT hr = RenderTarget_InitFromProject(project, &target, 0);
    if (NK_FAILED(hr) || hr == NK_S_NOTHINGTORENDER) {
        RenderTarget_Free(&target);
        return hr;
    }
    // With 0 the kinds that RenderTarget_InitFromProject found stay as they are.
    if (offered)
        target.dwOffered = static_cast<uint32_t>(offered);
    hr = SaveRender_NewTrackFileDialog(project, WindowHook_FrameWindow(), &target, restrict);
    // Compared with NK_S_OK instead of tested with NK_FAILED, so that a success code such as
    // NK_S_FALSE also ends here without a render.
    if (hr != NK_S_OK) {
        RenderTarget_Free(&target);
        return hr;
    }
    if (HWND frame = WindowHook_FrameWindow())
        RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    tMEDIA* media = nullptr;
    // A file the project already uses as media is refused, because the render would overwrite its
    // own source.
    if (NK_SUCCEEDED(MediaPool_Find(&project->mediaPool, target.szPath, &media)) && media) {
        RenderTarget_Free(&target);
        return NK_E_OUTPUTISMEDIA;
    }
    tRENDERREQUEST request = {};
    hr = RenderRequest_FromTarget(&target, &request);
    RenderTarget_Free(&target);
    if (NK_FAILED(hr)) {
        RenderRequest_Free(&request);
        return hr;
    }
    // No track is added here: the render is merely queued, and RenderNewTrack_AddFinished places
    // the files once they exist.
    request.bNewTracks = 1;
    return RenderJob_Queue(project, &request);
}

void RenderNewTrack_AddFinished(tPROJECT* project, tRENDEROUTPUT* finished, int64_t start)
{
    tTRACKVIEW* view = g_MainTrackView;
    // The timeline may not have taken the current project yet (it does so when it next reads it).
    if (view)
        MainTimeline_EnsureBound(view);
    // The tracks of one render are one undo step.
    const bool step = view && view->project == project && project;
    // Begin and End hang on the same flag, so they stay paired. A return added between them would
    // leave the undo step open.
    if (step)
        (void)EditTx_Begin(project, EDITKIND_ADDTRACK, nullptr);
    for (tRENDEROUTPUT* o = finished; o;) {
        // Read before the entry is freed at the end of the pass. Entries are freed even when there
        // is no view, the view shows another project or the file is missing.
        tRENDEROUTPUT* next = o->pNext;
        if (view && view->project == project && project && GetFileAttributesW(o->szPath) != INVALID_FILE_ATTRIBUTES) {
            // Set again for each file, so that all of them start at the render's start and not
            // where the one before left the cursor.
            TrackView_SetSelection(view, start, 0);
            TrackView_ScrollToCursor(view, 15);
            // The new tracks are found by comparing pointers: with A and B before and A, B and C
            // after, C alone gets the file's name.
            const std::vector<tTRACK*> before = TracksOf(project);
            tOPENLISTENTRY entry = {};
            wcsncpy(entry.szPath, o->szPath, OPENLIST_PATH_CHARS - 1);
            entry.callerData = TVADD_NEWTRACKS;
            if (TrackView_AddMediaEntry(&entry) == NK_S_OK) {
                // The tracks the file made are named after it.
                const std::wstring base = BaseNameOf(o->szPath);
                for (tTRACK* t : TracksOf(project))
                    if (t && std::find(before.begin(), before.end(), t) == before.end())
                        (void)Track_SetName(project, t, base.c_str());
            }
            Explorer_NotifyPathChanged(o->szPath);
        }
        // Cut from the list first, so that freeing this entry cannot reach the ones still to be
        // handled.
        o->pNext = nullptr;
        RenderOutput_Free(o);
        o = next;
    }
    if (step)
        (void)EditTx_End(project, 0);
}
