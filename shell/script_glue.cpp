// The shell's side of the script host: what the host asks of the frame and the main timeline, the
// Run Script command, and the script menu built from the script folder.
#include "shell/script_glue.h"

#include "jobs.h"
#include "framework/command_icons.h"
#include "nkdib.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "persist/persist.h"
#include "resources/command_ids.h"
#include "resources/keys_res.h"
#include "script/script_host.h"
#include "render/render_job.h"
#include "media/open_list.h"
#include "shell/app.h"
#include "shell/app_loop.h"
#include "shell/cmdline.h"
#include "shell/dispatch_unbuilt.h"
#include "shell/file_commands.h"
#include "shell/keymap.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_dock.h"
#include "shell/toolbars.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "editing/edit_dialogs.h"
#include "model/ripple.h"
#include "persist/undo_buffer.h"
#include "preview/video_preview.h"

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// ---- hooks -----------------------------------------------------------------------------------

HWND FrameWindow()
{
    // Both globals must be set: while there is no frame object the answer is null, even if a
    // window handle is still held.
    return g_MainFrame ? g_hFrame : nullptr;
}

// The job record of a report callback. The head has to stay the first member, because the job code
// hands back a tBGJOB pointer that RunReport casts to this type.
struct tREPORTJOB {
    tBGJOB head;
    void (*fn)(void* context);
    void* context;
};

// Phase 0 has no work and just succeeds; the callback is called in a later phase. Its outcome is
// not looked at, so the job reports success.
NKRESULT RunReport(tBGJOB* job, int phase)
{
    if (phase == 0)
        return NK_S_OK;
    auto* self = reinterpret_cast<tREPORTJOB*>(job);
    if (self->fn)
        self->fn(self->context);
    return NK_S_OK;
}

// Wraps a plain function and its context in a job. Only the context pointer is kept and nothing
// here frees it, so what it points to must live until the callback has run.
NKRESULT QueueReportJob(void (*fn)(void*), void* context)
{
    auto* job = reinterpret_cast<tREPORTJOB*>(CreateJob(sizeof(tREPORTJOB)));
    if (!job)
        return NK_E_OUTOFMEMORY;
    job->head.run = RunReport;
    // The modal and named-file bits are cleared and the report bit set, while the other flags
    // CreateJob gave the job stay.
    job->head.flags = (job->head.flags & ~(JOBF_MODAL | JOBF_NAMEDFILE)) | JOBF_REPORT;
    job->head.errorContext = 0;
    job->head.title = 0;
    job->fn = fn;
    job->context = context;
    return QueueJob(&job->head);
}

// Picks one of three save commands: no path or an empty one saves the project without giving a
// name, a path with copyMedia saves to that path with the media copied, and a path alone is a
// plain save under that name.
NKRESULT SaveProject(tPROJECT* project, const wchar_t* path, int copyMedia, int)
{
    if (!path || !path[0])
        return Cmd_SaveProject(project, nullptr);
    if (copyMedia)
        return Cmd_SaveProjectTo(project, path, 1, FILECTX_SAVE);
    return Cmd_SaveProjectAs(project, path, nullptr);
}

// Without a path the open command runs with the frame, as if chosen there. With one, a list
// holding that single file is built and goes down the same road as any list of files to open.
NKRESULT OpenFile(const wchar_t* path)
{
    if (!path || !path[0])
        return Cmd_OpenOrImport(g_MainFrame, 0, 0);
    tNKLIST* list = nullptr;
    NKRESULT hr = Cmd_AddToOpenList(&list, path);
    if (NK_SUCCEEDED(hr))
        hr = Cmd_OpenFileList(list);
    // The list belongs to this function and is destroyed whether or not adding or opening
    // succeeded.
    OpenList_Destroy(list);
    return hr;
}

// Insert Time on the main timeline: a negative position takes the time selection and asks the amount.
NKRESULT InsertTime(int64_t position, int64_t length)
{
    tPROJECT* project = g_CurrentProject;
    if (!project || !g_MainTrackView)
        return NK_E_FAIL;
    if (position < 0) {
        // Both arguments are overwritten here, so a length passed along with a negative position
        // has no effect beyond this point. It is the selection's length that the dialog starts
        // from.
        TrackView_GetSelectionRange(g_MainTrackView, &position, &length);
        if (position < 0)
            position = 0;
        if (length < 0)
            length = 0;
        // A nonzero return ends the command before any edit is begun, so no undo step is made.
        if (InsertTime_Show(FrameWindow(), &length, nullptr) != 0)
            return NK_S_FALSE;
    }
    // A length of zero or less is turned away before the transaction opens, for a scripted call as
    // well as for a value from the dialog.
    if (length <= 0)
        return NK_S_FALSE;
    (void)EditTx_Begin(project, EDITKIND_INSERTTIME, nullptr);
    // The two preferences decide whether markers and envelopes move along with the events. The
    // transaction is closed below on success and failure alike, but the project is marked dirty
    // and a change announced only when the result is exactly NK_S_OK.
    NKRESULT hr = Project_InsertTime(project, position, length, g_Prefs.rippleMarkers ? 1 : 0,
                                     g_Prefs.lockEnvelopesToEvents ? 1 : 0);
    if (hr == NK_S_OK)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    if (hr == NK_S_OK)
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    return hr;
}

// ---- script tool windows ------------------------------------------------------------------------

// The client record of a script's tool window: the script's window it hosts.
struct tSCRIPTDOCK {
    HWND hosted;
};

// Valid for items made with a tSCRIPTDOCK client record, as CreateScriptDockWindow does by passing
// its size to DockItem_Create.
tSCRIPTDOCK* ScriptDock(tDOCKITEM* item)
{
    return static_cast<tSCRIPTDOCK*>(DockItem_GetClient(item));
}

// Keeps the hosted window filling the client area of its dock window. Every message, WM_SIZE
// included, still goes on to the default procedure.
LRESULT ScriptDockProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hosted = ScriptDock(item)->hosted;
    // The hosted window belongs to the script and may be destroyed while the dock window stays, so
    // the handle is tested before use.
    if (msg == WM_SIZE && hosted && IsWindow(hosted)) {
        // The move itself does not repaint; the invalidation after it has the whole window redrawn
        // once at its new size.
        MoveWindow(hosted, 0, 0, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)), FALSE);
        InvalidateRect(hosted, nullptr, TRUE);
    }
    return DefWindowProcW(item->hwnd, msg, wParam, lParam);
}

// Moves the hosted window under the parent given. Nothing happens unless the dock window exists
// and the script's window is still alive.
void ScriptDockReparent(tDOCKITEM* item, HWND parent)
{
    HWND hosted = ScriptDock(item)->hosted;
    if (item->hwnd && parent && hosted && IsWindow(hosted))
        SetParent(hosted, parent);
}

NKRESULT ScriptDockCreate(tDOCKITEM*, WINDOWPLACEMENT*, void*)
{
    return NK_S_OK;
}

const tDOCKITEMOPS kScriptDockOps = {ScriptDockProc, ScriptDockReparent, ScriptDockCreate, nullptr,
                                     nullptr,        nullptr,            nullptr,          nullptr};

// Where script tool windows open: shared by all of them, as the last one left it.
WINDOWPLACEMENT s_ScriptDockPlacement = {sizeof(WINDOWPLACEMENT), 0, SW_SHOWNORMAL, {}, {}, {120, 120, 520, 420}};

constexpr uint32_t kScriptDockFlags = DIF_DOCKABLE | DIF_HREDRAW | DIF_VREDRAW;
constexpr uint32_t kScriptDockSlot = 500;

// Turns a script's own top-level window into the content of a new dock window. Returns the dock
// window, or null when there is no frame, the script's window is gone or the dock item could not
// be made.
HWND CreateScriptDockWindow(HWND hosted, const wchar_t* caption)
{
    if (!g_MainFrame || !hosted || !IsWindow(hosted))
        return nullptr;
    tDOCKITEM* item = DockItem_Create(kScriptDockFlags, nullptr, &kScriptDockOps, caption ? caption : L"",
                                      &s_ScriptDockPlacement, kScriptDockSlot, 8, sizeof(tSCRIPTDOCK), nullptr);
    if (!item || !item->hwnd)
        return nullptr;
    ScriptDock(item)->hosted = hosted;
    const LONG style = GetWindowLongW(hosted, GWL_STYLE);
    // A window must lose WS_POPUP and gain WS_CHILD before SetParent puts it under another, as
    // SetParent does not change these styles itself. The caption and sizing border go too, since
    // the dock window supplies the surroundings.
    SetWindowLongW(hosted, GWL_STYLE, (style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME)) | WS_CHILD | WS_VISIBLE);
    SetParent(hosted, item->hwnd);
    RECT client = {};
    GetClientRect(item->hwnd, &client);
    // The hosted window is fitted by hand this first time; later sizes arrive through WM_SIZE in
    // ScriptDockProc.
    MoveWindow(hosted, 0, 0, client.right, client.bottom, TRUE);
    return item->hwnd;
}

// ---- the script menu -------------------------------------------------------------------------

struct tSCRIPTENTRY {
    // The file to run. For a shortcut it is the target, while the title comes from the shortcut's
    // own name.
    std::wstring path;
    std::wstring title;
    std::wstring name;                   // its command name: "Script.", the subfolders with ".", the title
    std::vector<std::wstring> folders;   // the subfolders above it, from the script folder down
    int image = -2;                      // its index in the command images, -1 none, -2 not looked for
};

// A script's place in this table is its command number less ID_SCRIPT_FIRST, so adding, removing
// or reordering entries renumbers the commands after them.
std::vector<tSCRIPTENTRY> s_Scripts;
bool s_Scanned;
// The smaller of the command range's size and 200, so an entry of the table cannot get a number
// beyond ID_SCRIPT_LAST.
constexpr size_t kMaxScripts = ID_SCRIPT_LAST - ID_SCRIPT_FIRST + 1 < 200 ? ID_SCRIPT_LAST - ID_SCRIPT_FIRST + 1 : 200;

bool IsScriptFile(const wchar_t* name)
{
    const wchar_t* ext = PathFindExtensionW(name);
    return ext && (!lstrcmpiW(ext, L".js") || !lstrcmpiW(ext, L".vbs") || !lstrcmpiW(ext, L".vb") || !lstrcmpiW(ext, L".cs"));
}

// The target of a shortcut, when it is a script file.
bool ShortcutTarget(const std::wstring& link, std::wstring* target)
{
    // CoUninitialize must match a successful call, including one that found COM already
    // initialized on the thread. If the thread is in another apartment mode this fails, but COM is
    // usable there, so the work goes on and the matching call is left out.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool found = false;
    IShellLinkW* shell = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shell)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            wchar_t path[MAX_PATH] = L"";
            // link and target may be the same string, as they are in ScanFolder: the link is read
            // here before the target is written, and target keeps its value when the result is
            // false.
            if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
                SUCCEEDED(shell->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)) && path[0] && IsScriptFile(path)) {
                *target = path;
                found = true;
            }
            file->Release();
        }
        shell->Release();
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return found;
}

// Adds the scripts of one folder and then those of its subfolders to s_Scripts. folder must end in
// a backslash, and above holds the subfolder names that lead to it, empty for the script folder
// itself.
void ScanFolder(const std::wstring& folder, const std::vector<std::wstring>& above, int depth)
{
    // The script folder is depth 0, so subfolders are read down to eight levels below it. The
    // limit also ends the recursion when a folder link leads back to a folder above.
    if (depth > 8 || s_Scripts.size() >= kMaxScripts)
        return;
    std::vector<tSCRIPTENTRY> here;
    std::vector<std::wstring> subfolders;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*.*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The entries for the folder itself and its parent must be left out, or the scan would
            // descend into them.
            if (wcscmp(found.cFileName, L".") && wcscmp(found.cFileName, L".."))
                subfolders.push_back(found.cFileName);
        } else if (folder.size() + wcslen(found.cFileName) < MAX_PATH) {
            std::wstring path = folder + found.cFileName;
            const wchar_t* ext = PathFindExtensionW(found.cFileName);
            bool link = ext && !lstrcmpiW(ext, L".lnk");
            // A shortcut counts only when its target is a script, and path then becomes that
            // target. Any other file is judged by its own extension.
            if ((link && ShortcutTarget(path, &path)) || (!link && IsScriptFile(found.cFileName))) {
                wchar_t title[MAX_PATH];
                wcsncpy(title, found.cFileName, MAX_PATH - 1);
                title[MAX_PATH - 1] = 0;
                // Just the last extension goes: "Fix.js" becomes "Fix", and a shortcut
                // "Fix.js.lnk" becomes "Fix.js".
                PathRemoveExtensionW(title);
                here.push_back({path, title, std::wstring(), above});
            }
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    // FindNextFile promises no order, and command numbers follow the table's order, so the files
    // are sorted before they are added. This comparison is case-sensitive, unlike the one for
    // subfolders.
    std::sort(here.begin(), here.end(), [](const tSCRIPTENTRY& a, const tSCRIPTENTRY& b) { return a.title < b.title; });
    wchar_t prefix[64];
    if (!Frame_LoadString(IDS_KEYS_SCRIPTPREFIX, prefix, 64))
        wcscpy(prefix, L"Script.");
    for (tSCRIPTENTRY& e : here) {
        // A full table ends the scan here; the calls for the remaining subfolders return at once
        // by the test at the top.
        if (s_Scripts.size() >= kMaxScripts)
            return;
        // With the default prefix, "Fix.js" in Tools\Audio gets the name "Script.Tools.Audio.Fix".
        // Files that differ in extension alone, such as Fix.js and Fix.vbs, share one name.
        e.name = prefix;
        for (const std::wstring& f : above)
            e.name += f + L".";
        e.name += e.title;
        s_Scripts.push_back(std::move(e));
    }
    std::sort(subfolders.begin(), subfolders.end(),
              [](const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) < 0; });
    for (const std::wstring& sub : subfolders) {
        std::vector<std::wstring> path = above;
        path.push_back(sub);
        ScanFolder(folder + sub + L"\\", path, depth + 1);
    }
}

// The script folder: the preference, else "Script Menu" beside the program.
std::wstring ScriptFolder()
{
    std::wstring folder = g_Prefs.scriptMenuPath;
    // Three characters or fewer count as no preference, so a bare drive root such as "C:\" also
    // gives the folder beside the program.
    if (folder.size() <= 3) {
        wchar_t program[MAX_PATH];
        if (!GetModuleFileNameW(nullptr, program, MAX_PATH))
            return std::wstring();
        PathRemoveFileSpecW(program);
        folder = std::wstring(program) + L"\\Script Menu";
    }
    // ScanFolder joins names straight onto the folder, so the closing backslash is made sure of
    // here. An empty result means there is nothing to scan.
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

// Fills the table at its first use; the ScriptTable functions call this before they look anything
// up. Later calls return at once until ScriptTable_Free clears the flag.
void EnsureScanned()
{
    if (s_Scanned)
        return;
    // Set before the scan and whatever it finds, so a missing or empty folder is not searched
    // again at every lookup.
    s_Scanned = true;
    s_Scripts.clear();
    std::wstring folder = ScriptFolder();
    if (!folder.empty())
        ScanFolder(folder, {}, 0);
}

// Tells the entries BuildScriptMenu added from the fixed ones before them: a command in the script
// range or any submenu counts as a script item, a separator does not.
bool IsScriptItem(HMENU menu, int index)
{
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
    if (!GetMenuItemInfoW(menu, index, TRUE, &info))
        return false;
    if (info.fType & MFT_SEPARATOR)
        return false;
    return info.hSubMenu || (info.wID >= ID_SCRIPT_FIRST && info.wID <= ID_SCRIPT_LAST);
}

// An empty menu, or an invalid handle, for which the count is -1, gives false.
bool EndsWithSeparator(HMENU menu)
{
    int n = GetMenuItemCount(menu);
    if (n <= 0)
        return false;
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE;
    return GetMenuItemInfoW(menu, n - 1, TRUE, &info) && (info.fType & MFT_SEPARATOR);
}

// The submenu of a chain of folder names under menu, made when missing.
HMENU SubmenuFor(HMENU menu, const std::vector<std::wstring>& folders)
{
    // Each name is looked up in the menu reached by the one before it: for Tools, Audio the
    // submenu Tools is found or made first, then Audio inside it. An empty chain returns the menu
    // itself, where the scripts of the top folder go.
    for (const std::wstring& name : folders) {
        HMENU next = nullptr;
        for (int i = 0, n = GetMenuItemCount(menu); i < n && !next; ++i) {
            wchar_t text[MAX_PATH];
            HMENU sub = GetSubMenu(menu, i);
            // GetSubMenu is null for a plain command, so a script with the same title as a folder
            // is not mistaken for it.
            if (sub && GetMenuStringW(menu, i, text, MAX_PATH, MF_BYPOSITION) && name == text)
                next = sub;
        }
        if (!next) {
            next = CreatePopupMenu();
            AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(next), name.c_str());
        }
        menu = next;
    }
    return menu;
}

// Where the Run Script dialog opens next time; empty until a file has been chosen, and kept in
// memory only.
std::wstring s_LastScriptFolder;

} // namespace

void App_InstallScriptHooks()
{
    tSCRIPTHOOKS hooks = {};
    hooks.pfnFrameWindow = FrameWindow;
    hooks.pfnBeginModalCover = [] {
        if (g_MainFrame)
            MainFrame_BeginModalCover(g_MainFrame);
    };
    hooks.pfnEndModalCover = [] {
        if (g_MainFrame)
            MainFrame_EndModalCover(g_MainFrame);
    };
    hooks.pfnPumpMessages = PumpMessages;
    hooks.pfnIsJobRunning = IsJobRunning;
    hooks.pfnFlushChanges = [](int forced) {
        if (forced)
            App_FlushChangesForced();
        else
            App_FlushChanges();
    };
    hooks.pfnErrorBox = [](HWND owner, UINT style, int context, NKRESULT result, const wchar_t* detail, int fromLast) {
        // A request of an XML message that failed ends a batch run as the line's own actions do.
        if (context == SCRIPTCTX_XMLMESSAGE)
            CmdLine_NoteOutcome(result);
        Frame_ErrorBox(owner, style, context, result, detail, fromLast);
    };
    hooks.pfnHasTimeline = [] { return g_MainTrackView != nullptr; };
    hooks.pfnTransportStop = [] {
        if (g_MainTrackView)
            TrackView_TransportStop(g_MainTrackView, nullptr);
    };
    // Without a timeline the cursor reads as 0, which a script cannot tell from a cursor at the
    // start; pfnHasTimeline makes the difference.
    hooks.pfnGetCursor = [] { return g_MainTrackView ? TrackView_GetCursor(g_MainTrackView) : int64_t(0); };
    hooks.pfnSetCursor = [](int64_t time, int flags) {
        if (g_MainTrackView)
            TrackView_SetCursor(g_MainTrackView, time, flags);
    };
    // Both outputs are written in either case, so the caller gets an empty region at 0 when there
    // is no timeline.
    hooks.pfnGetLoopRegion = [](int64_t* start, int64_t* length) {
        *start = g_MainTrackView ? g_MainTrackView->loopStart : 0;
        *length = g_MainTrackView ? g_MainTrackView->loopLength : 0;
    };
    hooks.pfnSetLoopRegion = [](int64_t start, int64_t length) {
        if (g_MainTrackView)
            TrackView_SetLoopRegion(g_MainTrackView, start, length);
    };
    hooks.pfnIsLoopOn = [] { return g_MainTrackView && TrackView_IsLoopOn(g_MainTrackView); };
    hooks.pfnToggleLoop = [] {
        if (g_MainTrackView)
            TrackView_ToggleLoop(g_MainTrackView);
    };
    // With ask set, a cancelled question about saving leaves the current project in place and
    // returns NK_S_FALSE. Once NewProject has been called the change is announced whatever its
    // result.
    hooks.pfnNewProject = [](int ask, int dialog) -> NKRESULT {
        if (ask && !Project_QuerySaveChanges(1, 0))
            return NK_S_FALSE;
        NKRESULT hr = NewProject(dialog);
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        return hr;
    };
    hooks.pfnSaveProject = SaveProject;
    hooks.pfnOpenFile = OpenFile;
    hooks.pfnIsAudioFxBypassed = App_IsAudioFxBypassed;
    hooks.pfnToggleAudioFxBypass = [] { App_ToggleAudioFxBypass(); };
    hooks.pfnRebuildBinTree = nullptr;
    hooks.pfnQueueReportJob = QueueReportJob;
    hooks.pfnCancelJob = [] { CancelRunningJob(); };
    hooks.pfnGetJobExitCode = GetJobExitCode;
    hooks.pfnNotifyWindow = [] { return g_NotifyWnd; };
    hooks.pfnForwardToNotifyWindow = NotifyWindow_ForwardText;
    hooks.pfnVersionText = [] { return static_cast<const wchar_t*>(g_VersionText); };
    hooks.pfnRender = [](const tSCRIPTRENDER* r) {
        uint32_t switches = 0;
        if (r->markers)
            switches |= RENDERSWITCH_MARKERS;
        if (r->stretch)
            switches |= RENDERSWITCH_STRETCH;
        if (r->loopOnly)
            switches |= RENDERSWITCH_LOOPREGION;
        return Render_QueueNamedTemplateWith(r->path, r->type, r->start, r->length, switches);
    };
    hooks.pfnPreviewRelayout = [] { VideoPreview_Relayout(1, 0); };
    hooks.pfnInsertTime = InsertTime;
    hooks.pfnBeginFrameImage = VideoPreview_BeginScriptSnapshot;
    hooks.pfnEndFrameImage = VideoPreview_EndScriptSnapshot;
    hooks.pfnCreateDockWindow = CreateScriptDockWindow;
    // The render nodes reached from here: this program itself, through its own message road (the
    // checks of every XML message included); nothing listens beyond this machine.
    hooks.pfnNetRender = [](const wchar_t* request) -> NKRESULT {
        // cbData counts bytes and includes the terminator: a request of 3 characters gives (3 + 1)
        // * 2 = 8. The cast is needed because the structure has no const pointer.
        COPYDATASTRUCT data = {SCRIPT_XMLMESSAGE_ID, static_cast<DWORD>((wcslen(request) + 1) * sizeof(wchar_t)),
                               const_cast<wchar_t*>(request)};
        return ScriptHost_HandleXmlMessage(&data) ? NK_S_OK : NK_E_FAIL;
    };
    ScriptHost_SetHooks(&hooks);
}

NKRESULT Cmd_RunScriptDialog(tMAINFRAME* frame)
{
    HWND owner = frame ? frame->hwnd : g_hFrame;
    wchar_t path[MAX_PATH] = L"";
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    // Pairs of label and pattern, ended by an empty string; the literal's own terminator supplies
    // the last of the two zeros.
    ofn.lpstrFilter = L"Script Files (*.js, *.vbs, *.vb)\0*.js;*.vbs;*.vb\0All Files (*.*)\0*.*\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = L"Run Script";
    ofn.lpstrInitialDir = s_LastScriptFolder.empty() ? nullptr : s_LastScriptFolder.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    if (!GetOpenFileNameW(&ofn))
        return NK_S_FALSE;
    // The folder is remembered before the script runs, so a script that fails still leaves the
    // dialog opening beside it next time.
    wchar_t folder[MAX_PATH];
    wcscpy(folder, path);
    PathRemoveFileSpecW(folder);
    s_LastScriptFolder = folder;
    NKRESULT hr = ScriptHost_RunScript(owner, path);
    if (NK_FAILED(hr)) {
        // The failure is shown here, and the caller then gets NK_S_FALSE, the same as for a
        // cancel.
        Frame_ErrorBox(owner, MB_ICONEXCLAMATION, SCRIPTCTX_COMMAND, hr, path, 1);
        return NK_S_FALSE;
    }
    return hr;
}

void ScriptTable_GetPath(int id, wchar_t* path, int capacity)
{
    if (!path || capacity <= 0)
        return;
    // Emptied first, so an id outside the table leaves an empty string instead of old content.
    path[0] = 0;
    EnsureScanned();
    size_t index = static_cast<size_t>(id - ID_SCRIPT_FIRST);
    // The id is compared by itself because a smaller one would turn into a huge unsigned index. A
    // path longer than the buffer is cut and still terminated.
    if (id < ID_SCRIPT_FIRST || index >= s_Scripts.size())
        return;
    wcsncpy(path, s_Scripts[index].path.c_str(), static_cast<size_t>(capacity) - 1);
    path[capacity - 1] = 0;
}

int ScriptTable_GetImage(int id)
{
    EnsureScanned();
    const size_t index = static_cast<size_t>(id - ID_SCRIPT_FIRST);
    if (id < ID_SCRIPT_FIRST || index >= s_Scripts.size())
        return -1;
    tSCRIPTENTRY& entry = s_Scripts[index];
    // The picture is looked for on the first request only. The entry is set to -1 before loading,
    // so a missing or unreadable picture is not tried again on each call.
    if (entry.image == -2) {
        entry.image = -1;
        // The name is added to the full file name: Fix.js has its picture in Fix.js.png. For a
        // shortcut that is beside the target.
        const std::wstring picture = entry.path + L".png";
        BITMAPINFOHEADER* dib = nullptr;
        if (GetFileAttributesW(picture.c_str()) != INVALID_FILE_ATTRIBUTES &&
            NkLoadPngDib(nullptr, picture.c_str(), NKIMAGE_FROMFILE, &dib) >= 0 && dib)
            entry.image = CommandIcons_AddImage(dib);
        NkDibFree(dib, 0);
    }
    return entry.image;
}

// Replaces the script entries at the end of popup. It can be called again on the same menu, since
// it first removes what an earlier call added.
void BuildScriptMenu(HMENU popup)
{
    if (!popup)
        return;
    EnsureScanned();
    // Runs from the end backwards and stops at the first item that is not a script's, so the
    // commands before the separator stay. DeleteMenu also destroys the submenus it removes.
    for (int n = GetMenuItemCount(popup); n > 0 && IsScriptItem(popup, n - 1); --n)
        DeleteMenu(popup, n - 1, MF_BYPOSITION);
    // With no scripts the separator that set them off would be left hanging at the end, so it goes
    // too.
    if (s_Scripts.empty()) {
        int n = GetMenuItemCount(popup);
        if (n > 0 && EndsWithSeparator(popup))
            DeleteMenu(popup, n - 1, MF_BYPOSITION);
        return;
    }
    // The separator of an earlier call is still there after the removal and is used again; a new
    // one is added only when there are items to set apart.
    if (GetMenuItemCount(popup) > 0 && !EndsWithSeparator(popup))
        AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    // Scripts are bound to keys in the timeline's and the global lists.
    const tKEYLIST* lists[2] = {KeyMap_GetContextList(KEYCTX_TRACKVIEW), KeyMap_GetContextList(KEYCTX_GLOBAL)};
    for (size_t i = 0; i < s_Scripts.size(); ++i) {
        HMENU menu = SubmenuFor(popup, s_Scripts[i].folders);
        // MAX_PATH characters for the title, the rest for the shortcut text added to it; wcsncpy
        // does not terminate a title that fills its part.
        wchar_t text[MAX_PATH + 140];
        wcsncpy(text, s_Scripts[i].title.c_str(), MAX_PATH);
        text[MAX_PATH] = 0;
        KeyMap_AppendShortcut(text, MAX_PATH + 140, static_cast<int>(ID_SCRIPT_FIRST + i), lists, 2);
        // The number has to be the table position plus ID_SCRIPT_FIRST, because GetPath, GetImage
        // and GetTitle subtract the same base to find the script.
        AppendMenuW(menu, MF_STRING, ID_SCRIPT_FIRST + i, text);
    }
}

NKRESULT RebuildScriptMenu()
{
    // Bindings and toolbar buttons refer to scripts by name: written out under the old numbering,
    // read back under the new.
    MainToolbar_SaveSet();
    SaveKeyboardMaps();
    // The scripts' images go with the table they belong to.
    CommandIcons_RemoveAddedImages();
    LoadKeyboardMaps();
    EnsureScanned();
    MainToolbar_ReloadSet();
    if (g_hFrame)
        Keyboard_PostLoadReport(g_hFrame);
    return NK_S_OK;
}

int ScriptTable_GetCount()
{
    EnsureScanned();
    return static_cast<int>(s_Scripts.size());
}

// Takes a position counted from 0, not a command number as ScriptTable_GetTitle does. The pointer
// leads into the table and is good until the table is cleared; a position outside it gives an
// empty string.
const wchar_t* ScriptTable_GetName(int index)
{
    EnsureScanned();
    return index >= 0 && static_cast<size_t>(index) < s_Scripts.size() ? s_Scripts[index].name.c_str() : L"";
}

// Takes a command number. The pointer has the same lifetime as that of ScriptTable_GetName.
const wchar_t* ScriptTable_GetTitle(int command)
{
    EnsureScanned();
    const size_t index = static_cast<size_t>(command - ID_SCRIPT_FIRST);
    return command >= ID_SCRIPT_FIRST && index < s_Scripts.size() ? s_Scripts[index].title.c_str() : L"";
}

void ScriptTable_Free()
{
    s_Scripts.clear();
    // Clearing the flag is what lets the next lookup read the folder again. Names and titles
    // handed out earlier are invalid from here on.
    s_Scanned = false;
}
