// Missing media of a project just read. In a run without a window their paths go to the notify
// window and the open is refused. Otherwise each offline file is dealt with once: looked for in the
// folder another missing file was found in, searched for on the drives, pointed at a new location or
// a replacement, or left offline (this one or all); a file that is there but does not open can be
// replaced. What stays offline is named in the detail lines the open's box shows.
#include "shell/missing_media.h"

#include <commctrl.h>
#include <commdlg.h>
#include <string.h>
#include <wchar.h>

#include <atomic>
#include <algorithm>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "framework/helpers.h"
#include "include/take.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/project_media.h"
#include "model/take.h"
#include "nkerror.h"
#include "nksync.h"
#include "persist/persist.h"
#include "resources/media_res.h"
#include "resources/missing_media_res.h"
#include "shell/app.h"
#include "shell/capture_app.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/shell.h"

namespace {

// The longest text sent to the notify window. The list of paths ends at the first one that would
// exceed it.
constexpr size_t kNotifyChars = 6760;

// Outcomes of the missing-media dialog.
enum : int {
    // Covers both a search hit and a file picked by hand. In either case the chosen file is in the
    // path of tMISSINGDLG.
    MISSING_NEWPATH = 0,
    MISSING_IGNORE = 1,
    MISSING_IGNOREALL = 2,
    MISSING_CANCEL = 3,
    MISSING_RECAPTURE = 4,
    MISSING_RECAPTUREALL = 5,
};

// Answers of the found-elsewhere question.
enum : int { FOUND_USE = IDYES, FOUND_USEALL = 100, FOUND_ASK = IDNO, FOUND_CANCEL = IDCANCEL };

HWND Owner()
{
    return g_hFrame;
}

// Gathers the offline media not dealt with before. Project_ResolveMissingMedia sets
// MEDIAF_LEFTOFFLINE on the ones it handles, so a second pass over the same project leaves them
// out. The pointers still belong to the pool, and growing the vector may throw bad_alloc, which
// the caller catches.
std::vector<tMEDIA*> CollectOffline(tPROJECT* project)
{
    std::vector<tMEDIA*> out;
    tMEDIAPOOL* pool = &project->mediaPool;
    if (!pool->bTree)
        return out;
    for (tMEDIAPOOLNODE* n = MediaPool_First(pool); n && n != MediaPool_EndNode(pool); n = MediaPoolIter_Next(pool, n)) {
        tMEDIA* m = n->pMedia;
        if (!m || !(m->dwFlags & MEDIAF_OFFLINE) || (m->dwFlags & MEDIAF_LEFTOFFLINE))
            continue;
        // A subclip follows its parent.
        tMETADESC desc;
        if (MetaPath_Parse(m->szPath, &desc) == NK_S_OK && desc.nKind == METAKIND_SUBCLIP)
            continue;
        out.push_back(m);
    }
    return out;
}

void ReportMedia(tMEDIA* m, NKRESULT code)
{
    wchar_t text[520] = L"";
    // A copy for Media_GetError to write to, so that the code handed in by the caller still
    // decides how the line is filed. A success code is replaced by NK_E_NOTFOUND.
    NKRESULT stored = code;
    Media_GetError(m, &stored, text, 520);
    NkErrorHandler_DetailsAddString(NK_FAILED(code) ? code : NK_E_NOTFOUND, L"%s\r\n%s", text, m->szPath);
}

// Cuts the path off where its file name begins, so the separator stays at the end. The folder
// buffer must hold MAX_PATH characters.
void FolderOf(const wchar_t* path, wchar_t* folder)
{
    wcsncpy(folder, path, MAX_PATH - 1);
    folder[MAX_PATH - 1] = 0;
    *const_cast<wchar_t*>(Str_FileNamePart(folder)) = 0;
}

// Every take of the media plays the file at path instead, as one undo step of the project.
NKRESULT ReplaceInProject(tPROJECT* project, const wchar_t* path, tMEDIA* media, int copySettings)
{
    // The project is marked as changed after a success only. Callers in this file pass 1 for
    // copySettings when the file name stays the same and 0 when another file takes its place.
    const NKRESULT hr = Cmd_ReplaceMediaWithPath(project, path, media, copySettings);
    if (NK_SUCCEEDED(hr))
        // The project no longer is what its file holds.
        Project_SetDirtyFlag(project, 1);
    return hr;
}

// ---- dialogs ----

void SetPathText(HWND dialog, int id, const wchar_t* path)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return;
    SetWindowTextW(control, path);
    // Shown in one line, shortened in the middle.
    LONG style = GetWindowLongW(control, GWL_STYLE);
    // The type bits of a static control hold one value, not separate flags, so the old type has to
    // be cleared before the new one is put in.
    SetWindowLongW(control, GWL_STYLE, (style & ~SS_TYPEMASK) | SS_LEFTNOWORDWRAP | SS_PATHELLIPSIS);
}

// The Open dialog titled for a missing or replaced file: the choice goes into path.
bool ChooseFile(HWND owner, UINT titleId, wchar_t* path)
{
    wchar_t title[400];
    Frame_FormatString(title, 400, titleId, path);
    // Looked for in the name part, so that a dot in a folder name is not taken for the start of an
    // extension.
    const wchar_t* dot = wcsrchr(Str_FileNamePart(path), L'.');
    wchar_t file[MAX_PATH];
    // The dialog works on a copy that starts out as the old path. The caller's path is overwritten
    // after a choice and keeps its content on cancel; it must have room for MAX_PATH characters.
    wcsncpy(file, path, MAX_PATH - 1);
    file[MAX_PATH - 1] = 0;
    wchar_t filter[128] = L"All Files (*.*)\0*.*\0";
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = title;
    // A missing file ending in .wav gives wav as the default extension. A name without a dot, or
    // with nothing after it, gives none.
    ofn.lpstrDefExt = dot && dot[1] ? dot + 1 : nullptr;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (!GetOpenFileNameW(&ofn))
        return false;
    wcscpy(path, file);
    return true;
}

// The search: breadth first over the folders of the chosen drives, on a thread of its own that
// hands its rows to the dialog.
struct tSEARCHROW {
    // The columns as finished text, made on the search thread, so that the dialog just has to
    // insert them.
    std::wstring name, folder, size, type, modified;
};

// Shared by the dialog and its search thread, each holding a reference: a thread held up in a
// listing (a drive that does not answer) may outlive the dialog, never the record.
struct tSEARCH {
    // Starts at one for the creator, MissingDlgProc. The search button adds one for its thread
    // before starting it, and ReleaseSearch deletes the record with the last one.
    std::atomic<LONG> refs{1};
    std::atomic<LONG> generation{0};   // the search the thread's messages belong to
    HWND dialog = nullptr;
    // Written by the dialog before the thread starts and read by the thread without the lock.
    wchar_t lookIn[MAX_PATH] = L"";
    wchar_t name[MAX_PATH] = L"";
    // Belongs to the dialog's side alone. It points into the tMISSINGDLG of the caller, which a
    // thread that outlives the dialog must not touch.
    wchar_t* path = nullptr;   // the missing media's path in, the chosen file out
    const wchar_t* projectPath = nullptr;
    std::atomic<int> stop{0};
    // Null means that no search is running; the search button and StopSearch both go by it.
    HANDLE thread = nullptr;
    // Guards current and pending, which the thread writes and the dialog reads.
    CSrwLock lock;
    std::wstring current;      // the folder being searched
    std::vector<tSEARCHROW> pending;
    // Counted by the dialog as it inserts rows, so it needs no lock.
    int found = 0;
};

// Both messages carry the generation of their search in wParam, which lets the dialog ignore those
// of an earlier one.
enum : UINT { WM_SEARCH_ROWS = WM_APP + 1, WM_SEARCH_DONE = WM_APP + 2 };
enum : UINT_PTR { SEARCH_TIMER = 1 };

void FormatRow(const std::wstring& folder, const WIN32_FIND_DATAW& data, tSEARCHROW* row)
{
    row->name = data.cFileName;
    row->folder = folder;
    // A root keeps its backslash; other folders lose theirs.
    if (row->folder.size() > 3 && row->folder.back() == L'\\')
        row->folder.pop_back();
    ULARGE_INTEGER size = {{data.nFileSizeLow, data.nFileSizeHigh}};
    wchar_t text[64];
    // Rounded up to whole kilobytes: 1 byte shows as 1 KB and 2049 bytes as 3 KB.
    swprintf(text, 64, L"%llu KB", static_cast<unsigned long long>((size.QuadPart + 1023) / 1024));
    row->size = text;
    SHFILEINFOW info = {};
    // With SHGFI_USEFILEATTRIBUTES the type name comes from the extension and the given
    // attributes, without opening the file. The bare name is therefore enough.
    if (SHGetFileInfoW(data.cFileName, FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES))
        row->type = info.szTypeName;
    FILETIME local;
    SYSTEMTIME st;
    // If the time cannot be converted the column stays empty.
    if (FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &st)) {
        wchar_t date[64] = L"", time[64] = L"";
        GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 64);
        GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, time, 64);
        row->modified = std::wstring(date) + L" " + time;
    }
}

void ReleaseSearch(tSEARCH* s)
{
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // holder.
    if (s->refs.fetch_sub(1) == 1)
        delete s;
}

// Runs one search and reports by posted messages. It owns one reference to the record, taken for
// it before it started, and gives that back as its last step; the record may be gone after that.
DWORD WINAPI SearchThread(LPVOID param)
{
    tSEARCH* s = static_cast<tSEARCH*>(param);
    // Read once at the start, so all the messages of this thread carry the same number.
    const WPARAM generation = static_cast<WPARAM>(s->generation.load());
    // A folder named in the look-in text is searched alone; otherwise every letter followed by a
    // colon in it is a drive to search.
    std::vector<std::wstring> roots;
    const DWORD attributes = GetFileAttributesW(s->lookIn);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        roots.push_back(s->lookIn);
    else
        for (const wchar_t* p = s->lookIn; p[0] && p[1]; ++p)
            if (p[1] == L':' && iswalpha(p[0]))
                roots.push_back(std::wstring(1, p[0]) + L":\\");
    for (const std::wstring& root : roots) {
        if (s->stop.load())
            break;
        MediaSearch_Walk(root.c_str(), s->name, &s->stop,
                         [&](const wchar_t* folder, const WIN32_FIND_DATAW& data) {
                             tSEARCHROW row;
                             // The row is formatted before the lock is taken, so the dialog is not
                             // kept waiting for the shell's type name.
                             FormatRow(folder, data, &row);
                             std::lock_guard<CSrwLock> guard(s->lock);
                             s->pending.push_back(std::move(row));
                             // One message is posted per row, but the dialog takes everything
                             // pending with the first it handles. The messages after it may find
                             // the list empty, which does no harm.
                             PostMessageW(s->dialog, WM_SEARCH_ROWS, generation, 0);
                         },
                         [&](const wchar_t* folder) {
                             std::lock_guard<CSrwLock> guard(s->lock);
                             s->current = folder;
                         });
    }
    // After a stop no end is announced, since the dialog has already set its buttons back by
    // itself.
    if (!s->stop.load())
        PostMessageW(s->dialog, WM_SEARCH_DONE, generation, 0);
    ReleaseSearch(s);
    return 0;
}

// Ends the search if one is running and does nothing otherwise, so the end of a search, the stop
// button, OK and Cancel can all call it.
void StopSearch(tSEARCH* s)
{
    if (!s->thread)
        return;
    // MediaSearch_Walk looks at this flag before each folder and each entry. The thread posts its
    // messages and does not send them, so it does not depend on the dialog that is waiting here.
    s->stop.store(1);
    // A thread held up in a listing is left to end on its own; it holds the record.
    WaitForSingleObject(s->thread, 2000);
    CloseHandle(s->thread);
    s->thread = nullptr;
    KillTimer(s->dialog, SEARCH_TIMER);
}

// The nearest folder above the path that exists ("" for none).
std::wstring NearestFolder(const wchar_t* path)
{
    std::wstring folder = path ? path : L"";
    for (;;) {
        const size_t slash = folder.find_last_of(L"\\/");
        // Stops at the leading separators of a network path and at paths without any separator. A
        // folder is returned only once it has been found to exist.
        if (slash == std::wstring::npos || slash < 2)
            return L"";
        // For D:\Media\Old\a.wav, with Old gone, the path is cut to D:\Media\Old, which fails, and
        // then to D:\Media, which is returned.
        folder.resize(slash);
        const DWORD a = GetFileAttributesW(folder.c_str());
        // A drive letter and colon alone would mean the current folder of that drive, so the root
        // gets its backslash back.
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
            return folder.size() == 2 ? folder + L"\\" : folder;
    }
}

// The drives first, then the folders near the missing file: the project's and the nearest one above
// the file that still exists (a folder moved or renamed below it is found there quickly).
void FillLookIn(HWND combo, const wchar_t* missingPath, const wchar_t* projectPath)
{
    wchar_t drives[512] = L"";
    DWORD n = GetLogicalDriveStringsW(511, drives);
    // A result above 511 is the size that would have been needed, not a filled buffer, so the list
    // is left empty in that case as on failure.
    if (!n || n > 511)
        return;
    std::wstring fixed;
    for (const wchar_t* d = drives; *d; d += wcslen(d) + 1) {
        if (GetDriveTypeW(d) == DRIVE_FIXED) {
            if (!fixed.empty())
                fixed += L",";
            fixed.append(d, 2);
        }
    }
    if (!fixed.empty())
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>((L"Local Hard Drives (" + fixed + L")").c_str()));
    for (const wchar_t* d = drives; *d; d += wcslen(d) + 1) {
        SHFILEINFOW info = {};
        std::wstring text = d;
        if (SHGetFileInfoW(d, 0, &info, sizeof info, SHGFI_DISPLAYNAME) && info.szDisplayName[0])
            text = info.szDisplayName;
        // The drive letter stays in the text: the search reads its roots from there.
        if (text.find(std::wstring(d, 2)) == std::wstring::npos)
            text += L" (" + std::wstring(d, 2) + L")";
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    std::vector<std::wstring> nearby;
    for (const wchar_t* from : {projectPath, missingPath}) {
        std::wstring folder = NearestFolder(from);
        // The project and the missing file often lead to the same folder, which is then listed
        // once.
        if (!folder.empty() && std::find(nearby.begin(), nearby.end(), folder) == nearby.end())
            nearby.push_back(folder);
    }
    for (const std::wstring& folder : nearby)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

// Search and stop are enabled in turn, and the default button follows, so Enter starts a search
// when idle and stops it while running. The look-in text cannot be changed during a search.
void SetSearching(HWND dialog, bool on)
{
    EnableWindow(GetDlgItem(dialog, IDC_MS_SEARCHNOW), !on);
    EnableWindow(GetDlgItem(dialog, IDC_MS_LOOKIN), !on);
    EnableWindow(GetDlgItem(dialog, IDC_MS_STOP), on);
    SendMessageW(dialog, DM_SETDEFID, on ? IDC_MS_STOP : IDC_MS_SEARCHNOW, 0);
}

INT_PTR CALLBACK SearchDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the record, which is why that case takes it from lParam.
    tSEARCH* s = reinterpret_cast<tSEARCH*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<tSEARCH*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        s->dialog = dialog;
        SetWindowTextW(dialog, g_AppTitle);
        FillLookIn(GetDlgItem(dialog, IDC_MS_LOOKIN), s->path, s->projectPath);
        // The name array starts out zeroed, so a copy of at most MAX_PATH - 1 characters stays
        // terminated.
        wcsncpy(s->name, Str_FileNamePart(s->path), MAX_PATH - 1);
        SetDlgItemTextW(dialog, IDC_MS_NAME, s->name);
        HWND list = GetDlgItem(dialog, IDC_MS_RESULTS);
        ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
        const struct { const wchar_t* text; int width; int format; } columns[] = {
            {L"Name", 115, LVCFMT_LEFT}, {L"In Folder", 115, LVCFMT_LEFT}, {L"Size", 55, LVCFMT_RIGHT},
            {L"Type", 105, LVCFMT_LEFT}, {L"Modified", 170, LVCFMT_LEFT}};
        for (int i = 0; i < 5; ++i) {
            LVCOLUMNW c = {};
            c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            c.pszText = const_cast<wchar_t*>(columns[i].text);
            c.cx = columns[i].width;
            c.fmt = columns[i].format;
            ListView_InsertColumn(list, i, &c);
        }
        EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
        SetSearching(dialog, false);
        return TRUE;
    }
    case WM_SEARCH_ROWS: {
        // A message of an earlier search may still be in the queue when the next one starts; its
        // number no longer matches and it is ignored.
        if (static_cast<LONG>(wParam) != s->generation.load())
            return TRUE;
        std::vector<tSEARCHROW> rows;
        {
            std::lock_guard<CSrwLock> guard(s->lock);
            // The whole batch is taken in one swap. The lock is free again while the list view is
            // filled, so the thread can go on collecting.
            rows.swap(s->pending);
        }
        HWND list = GetDlgItem(dialog, IDC_MS_RESULTS);
        for (tSEARCHROW& row : rows) {
            LVITEMW item = {};
            item.mask = LVIF_TEXT;
            item.iItem = ListView_GetItemCount(list);
            item.pszText = const_cast<wchar_t*>(row.name.c_str());
            int at = ListView_InsertItem(list, &item);
            ListView_SetItemText(list, at, 1, const_cast<wchar_t*>(row.folder.c_str()));
            ListView_SetItemText(list, at, 2, const_cast<wchar_t*>(row.size.c_str()));
            ListView_SetItemText(list, at, 3, const_cast<wchar_t*>(row.type.c_str()));
            ListView_SetItemText(list, at, 4, const_cast<wchar_t*>(row.modified.c_str()));
            // The first hit is selected and OK becomes the default button, so that Enter accepts
            // it while the search goes on. Later rows leave the user's selection alone.
            if (s->found++ == 0) {
                SetFocus(list);
                ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
                SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
            }
        }
        return TRUE;
    }
    case WM_SEARCH_DONE: {
        if (static_cast<LONG>(wParam) != s->generation.load())
            return TRUE;
        // The thread is about to end by itself here. The call waits for it, closes the handle,
        // stops the timer and clears the thread field, without which no new search could start.
        StopSearch(s);
        SetSearching(dialog, false);
        wchar_t text[64];
        swprintf(text, 64, L"%d file(s) found", s->found);
        SetDlgItemTextW(dialog, IDC_MS_STATUS, text);
        // SetSearching has just made the search button the default; with hits in the list, OK
        // takes that place again.
        if (s->found)
            SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
        return TRUE;
    }
    case WM_TIMER: {
        std::wstring current;
        {
            std::lock_guard<CSrwLock> guard(s->lock);
            // Copied under the lock, and the text is set after it is released.
            current = s->current;
        }
        SetDlgItemTextW(dialog, IDC_MS_STATUS, (L"Searching " + current).c_str());
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // OK follows the selection, as it cannot work without a selected row.
        if (hdr->idFrom == IDC_MS_RESULTS && (hdr->code == NM_CLICK || hdr->code == LVN_ITEMCHANGED))
            EnableWindow(GetDlgItem(dialog, IDOK), ListView_GetNextItem(hdr->hwndFrom, -1, LVNI_SELECTED) >= 0);
        if (hdr->idFrom == IDC_MS_RESULTS && hdr->code == NM_DBLCLK)
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_MS_SEARCHNOW: {
            if (s->thread)
                return TRUE;
            ListView_DeleteAllItems(GetDlgItem(dialog, IDC_MS_RESULTS));
            s->found = 0;
            s->stop.store(0);
            GetDlgItemTextW(dialog, IDC_MS_LOOKIN, s->lookIn, MAX_PATH);
            EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
            SetSearching(dialog, true);
            {
                // Rows still on their way from an earlier search are dropped.
                std::lock_guard<CSrwLock> guard(s->lock);
                // Cleared under the lock, and before the generation is raised, so the new search
                // starts with no rows of the old one.
                s->pending.clear();
            }
            // Has to be raised before the thread is created, since the thread reads its number
            // when it starts.
            s->generation.fetch_add(1);
            // Taken on the thread's behalf before it runs. A quick search could otherwise end
            // first and release the reference that the dialog is still using.
            s->refs.fetch_add(1);
            DWORD id = 0;
            s->thread = CreateThread(nullptr, 0, SearchThread, s, 0, &id);
            if (!s->thread) {
                // No thread will give the reference back, so it is done here.
                ReleaseSearch(s);
                SetSearching(dialog, false);
                return TRUE;
            }
            SetTimer(dialog, SEARCH_TIMER, 200, nullptr);
            return TRUE;
        }
        case IDC_MS_STOP:
            StopSearch(s);
            SetSearching(dialog, false);
            return TRUE;
        case IDOK: {
            HWND list = GetDlgItem(dialog, IDC_MS_RESULTS);
            int row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
            if (row < 0)
                return TRUE;
            wchar_t name[MAX_PATH] = L"", folder[MAX_PATH] = L"";
            ListView_GetItemText(list, row, 0, name, MAX_PATH);
            ListView_GetItemText(list, row, 1, folder, MAX_PATH);
            std::wstring chosen = folder;
            if (!chosen.empty() && chosen.back() != L'\\')
                chosen += L"\\";
            chosen += name;
            // The receiving path holds MAX_PATH characters with the terminator. A longer choice is
            // ignored and the dialog stays open.
            if (chosen.size() >= MAX_PATH)
                return TRUE;
            // Stopped before the dialog ends, because the thread posts to this window and the
            // timer belongs to it.
            StopSearch(s);
            wcscpy(s->path, chosen.c_str());
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            StopSearch(s);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Carries the question and its answer. The path goes in as the missing file and comes back as the
// chosen one when the dialog returns MISSING_NEWPATH; projectPath is borrowed from the project for
// the length of the call.
struct tMISSINGDLG {
    wchar_t path[MAX_PATH];
    int option;
    const wchar_t* projectPath;
    bool canRecapture;
};

const int kMissingOptions[] = {IDC_MM_SEARCH, IDC_MM_NEWLOCATION, IDC_MM_IGNORE, IDC_MM_IGNOREALL, IDC_MM_RECAPTURE,
                               IDC_MM_RECAPTUREALL};

INT_PTR CALLBACK MissingDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tMISSINGDLG* d = reinterpret_cast<tMISSINGDLG*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        d = reinterpret_cast<tMISSINGDLG*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SetWindowTextW(dialog, g_AppTitle);
        SetPathText(dialog, IDC_MM_PATH, d->path);
        // Recapture only when the capture program can take this media.
        EnableWindow(GetDlgItem(dialog, IDC_MM_RECAPTURE), d->canRecapture);
        EnableWindow(GetDlgItem(dialog, IDC_MM_RECAPTUREALL), d->canRecapture);
        CheckRadioButton(dialog, IDC_MM_SEARCH, IDC_MM_RECAPTUREALL, IDC_MM_SEARCH);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            int chosen = IDC_MM_SEARCH;
            for (int id : kMissingOptions)
                if (IsDlgButtonChecked(dialog, id) == BST_CHECKED)
                    chosen = id;
            d->option = chosen;
            switch (chosen) {
            case IDC_MM_NEWLOCATION:
                // Cancelling the file dialog leads back to this one with the path unchanged, so
                // another option can be chosen.
                if (ChooseFile(dialog, IDS_MISSING_FINDTITLE, d->path))
                    EndDialog(dialog, MISSING_NEWPATH);
                return TRUE;
            case IDC_MM_SEARCH: {
                // Made on the heap and counted, because a search thread that does not stop in time
                // may still use it after both dialogs have closed.
                tSEARCH* search = new (std::nothrow) tSEARCH;
                if (!search)
                    return TRUE;
                search->path = d->path;
                search->projectPath = d->projectPath;
                INT_PTR answer = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MEDIASEARCH), dialog,
                                                 SearchDlgProc, reinterpret_cast<LPARAM>(search));
                // Gives up this side's reference. The answer can still be used, because the chosen
                // path was written straight into d->path.
                ReleaseSearch(search);
                if (answer == IDOK)
                    EndDialog(dialog, MISSING_NEWPATH);
                return TRUE;
            }
            case IDC_MM_IGNORE: EndDialog(dialog, MISSING_IGNORE); return TRUE;
            case IDC_MM_IGNOREALL: EndDialog(dialog, MISSING_IGNOREALL); return TRUE;
            case IDC_MM_RECAPTURE: EndDialog(dialog, MISSING_RECAPTURE); return TRUE;
            case IDC_MM_RECAPTUREALL: EndDialog(dialog, MISSING_RECAPTUREALL); return TRUE;
            }
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, MISSING_CANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// For a file that exists but does not open. The text is the stored error message; the path goes in
// as the faulty file and comes back as the replacement.
struct tERRORDLG {
    wchar_t text[515];
    wchar_t path[MAX_PATH];
};

INT_PTR CALLBACK ErrorDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tERRORDLG* d = reinterpret_cast<tERRORDLG*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        d = reinterpret_cast<tERRORDLG*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SetWindowTextW(dialog, g_AppTitle);
        SetDlgItemTextW(dialog, IDC_ME_TEXT, d->text);
        SetPathText(dialog, IDC_ME_PATH, d->path);
        CheckRadioButton(dialog, IDC_ME_IGNORE, IDC_ME_REPLACE, IDC_ME_REPLACE);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // Replacing is what remains when neither ignore button is checked. If the file dialog
            // is cancelled the question stays open.
            if (IsDlgButtonChecked(dialog, IDC_ME_IGNORE) == BST_CHECKED)
                EndDialog(dialog, MEDIAERR_IGNORE);
            else if (IsDlgButtonChecked(dialog, IDC_ME_IGNOREALL) == BST_CHECKED)
                EndDialog(dialog, MEDIAERR_IGNOREALL);
            else if (ChooseFile(dialog, IDS_MISSING_REPLACETITLE, d->path))
                EndDialog(dialog, MEDIAERR_REPLACE);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

struct tFOUNDDLG {
    // Borrowed from the caller's stack and read during WM_INITDIALOG, while the caller is waiting
    // for the dialog to end.
    const wchar_t* text;
};

INT_PTR CALLBACK FoundDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowTextW(dialog, g_AppTitle);
        SetDlgItemTextW(dialog, IDC_MF_TEXT, reinterpret_cast<tFOUNDDLG*>(lParam)->text);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDYES:
        case IDNO:
        case IDCANCEL:
        case IDC_MF_YESALL:
            EndDialog(dialog, LOWORD(wParam) == IDC_MF_YESALL ? static_cast<INT_PTR>(FOUND_USEALL) : LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Shows a modal dialog over the frame and hands the record to its WM_INITDIALOG. When the dialog
// cannot be created the result is -1, which matches none of the answers.
INT_PTR RunDialog(int id, DLGPROC proc, void* record)
{
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), Owner(), proc,
                           reinterpret_cast<LPARAM>(record));
}

} // namespace

NKRESULT Project_ReplaceMediaFile(tPROJECT* project, const wchar_t* path, tMEDIA* media, int copySettings)
{
    // The entry point for other modules: it checks its arguments and then takes the same path as a
    // replacement made while opening.
    if (!project || !path || !media)
        return NK_E_POINTER;
    return ReplaceInProject(project, path, media, copySettings);
}

// Goes through the offline media once and settles each by dialog or by an earlier answer that
// holds for the rest. It fails for a null project, for lack of memory, in an unattended run and on
// cancel. In other cases it returns NK_S_OK even if media stay offline, so success does not mean
// that all files were found.
NKRESULT Project_ResolveMissingMedia(tPROJECT* project)
{
    if (!project)
        return NK_E_POINTER;
    std::vector<tMEDIA*> missing;
    try {
        missing = CollectOffline(project);
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
    if (missing.empty())
        return NK_S_OK;
    if (App_IsUnattended()) {
        std::wstring text = L"Error: some media files could not be found or had errors when opened";
        for (tMEDIA* m : missing) {
            // The 1 is for the semicolon put before each path.
            if (text.size() + 1 + wcslen(m->szPath) > kNotifyChars)
                break;
            text += L";";
            text += m->szPath;
        }
        NotifyWindow_ForwardText(text.c_str());
        return NK_E_FAIL;
    }
    NKRESULT result = NK_S_OK;
    // The folder of the last file chosen, empty until there is one. The two below hold the old and
    // new folder of a file found again under its own name, and stay empty while there is none.
    wchar_t newFolder[MAX_PATH] = L"";
    wchar_t newToOld[MAX_PATH] = L"", oldToNew[MAX_PATH] = L"";
    bool useForAll = false, ignoreMissing = false, ignoreErrors = false, recaptureAll = false, linesWritten = false;
    // The capture program's command file gathers the media to capture again from their tapes.
    wchar_t commandPath[MAX_PATH] = L"";
    // Without this file nothing can be captured again: the dialog's recapture options are then
    // disabled and the lambda below reports the media instead.
    HANDLE commandFile = CaptureApp_CreateCommandFile(commandPath, MAX_PATH);
    auto recapture = [&](tMEDIA* m, NKRESULT code) {
        if (commandFile != INVALID_HANDLE_VALUE && CaptureApp_WriteRecaptureLine(commandFile, m))
            linesWritten = true;
        else
            ReportMedia(m, code);
    };
    for (tMEDIA* m : missing) {
        // Needed because the breaks in the switches below leave the switch, not the loop.
        if (result == NK_E_CANCELLED)
            break;
        // Set before anything is asked, so the media counts as dealt with whatever the answer is.
        m->dwFlags |= MEDIAF_LEFTOFFLINE;
        NKRESULT code = NK_E_NOTFOUND;
        Media_GetError(m, &code, nullptr, 0);
        // Splits the work in two: a file that was not found goes through the search questions, and
        // one with another error goes to the error dialog at the end of the loop.
        if (code == NK_E_NOTFOUND) {
            if (newFolder[0]) {
                // Another missing file was found in newFolder: this one may be there too.
                wchar_t candidate[MAX_PATH];
                wcscpy(candidate, m->szPath);
                // A candidate equal to the old path is no find, since that file is already known
                // to be missing.
                if (Media_RetargetPath(candidate, project->szPath, newToOld, oldToNew, newFolder) == NK_S_OK &&
                    _wcsicmp(candidate, m->szPath) != 0) {
                    int answer = FOUND_USE;
                    if (!useForAll) {
                        wchar_t folder[MAX_PATH], text[1000];
                        FolderOf(candidate, folder);
                        Frame_FormatString(text, 1000, IDS_MISSING_ALSOFOUND, Str_FileNamePart(candidate), folder);
                        tFOUNDDLG found = {text};
                        answer = static_cast<int>(RunDialog(IDD_MEDIAFOUND, FoundDlgProc, &found));
                    }
                    if (answer == FOUND_CANCEL) {
                        result = NK_E_CANCELLED;
                        // Not inside a switch here, so this leaves the loop directly.
                        break;
                    }
                    if (answer == FOUND_USEALL)
                        useForAll = true;
                    // After a No, or when the replacement fails, the media goes on to the ordinary
                    // handling below.
                    if ((answer == FOUND_USE || answer == FOUND_USEALL) &&
                        NK_SUCCEEDED(ReplaceInProject(project, candidate, m, 1)))
                        continue;
                } else {
                    // The answer for all holds while files keep turning up. After one that does
                    // not, the next find is asked about again.
                    useForAll = false;
                }
            }
            // Has to come before the check of ignoreMissing. Choosing recapture for all sets both
            // flags, and in the other order the remaining media would be skipped and not written
            // to the command file.
            if (recaptureAll) {
                recapture(m, code);
                continue;
            }
            if (ignoreMissing)
                continue;
            tMISSINGDLG d = {};
            wcscpy(d.path, m->szPath);
            d.projectPath = project->szPath;
            d.canRecapture = commandFile != INVALID_HANDLE_VALUE && CaptureApp_CanRecapture(m);
            switch (RunDialog(IDD_MISSINGMEDIA, MissingDlgProc, &d)) {
            case MISSING_NEWPATH: {
                // Remembered for any choice, even one under another name, so the following files
                // are looked for there as well.
                FolderOf(d.path, newFolder);
                // The same name in another place: its neighbours are looked for there first.
                if (_wcsicmp(Str_FileNamePart(d.path), Str_FileNamePart(m->szPath)) == 0) {
                    wchar_t oldFolder[MAX_PATH];
                    FolderOf(m->szPath, oldFolder);
                    wcscpy(oldToNew, newFolder);
                    wcscpy(newToOld, oldFolder);
                }
                bool same = _wcsicmp(Str_FileNamePart(d.path), Str_FileNamePart(m->szPath)) == 0;
                NKRESULT r = ReplaceInProject(project, d.path, m, same ? 1 : 0);
                // Two detail lines are written: one with the error of the replacement, then one
                // for the media with its original error.
                if (NK_FAILED(r)) {
                    wchar_t line[200];
                    Frame_FormatString(line, 200, IDS_MEDIA_OPEN_ERROR);
                    NkErrorHandler_DetailsAddString(r, L"%s", line);
                    ReportMedia(m, code);
                }
                break;
            }
            case MISSING_IGNORE:
                break;
            case MISSING_IGNOREALL:
                ignoreMissing = true;
                break;
            case MISSING_CANCEL:
                result = NK_E_CANCELLED;
                ReportMedia(m, code);
                break;
            case MISSING_RECAPTURE:
                recapture(m, code);
                break;
            case MISSING_RECAPTUREALL:
                recapture(m, code);
                // The rest follows without questions only if there is a command file to write to;
                // otherwise the next missing file is asked about again.
                if (commandFile != INVALID_HANDLE_VALUE) {
                    recaptureAll = true;
                    ignoreMissing = true;
                }
                break;
            default:
                // Reached when the dialog could not be shown; the media is then reported and not
                // passed over in silence.
                ReportMedia(m, code);
                break;
            }
            continue;
        }
        // Separate from ignoreMissing: ignoring all missing files does not silence questions about
        // files that fail to open.
        if (ignoreErrors)
            continue;
        tERRORDLG d = {};
        Media_GetError(m, nullptr, d.text, 515);
        wcscpy(d.path, m->szPath);
        switch (RunDialog(IDD_MEDIAERROR, ErrorDlgProc, &d)) {
        case MEDIAERR_IGNORE:
            break;
        case MEDIAERR_IGNOREALL:
            ignoreErrors = true;
            break;
        case MEDIAERR_REPLACE:
            // Settings are not copied here, even when the chosen file has the same name.
            if (NK_FAILED(ReplaceInProject(project, d.path, m, 0)))
                ReportMedia(m, code);
            break;
        case IDCANCEL:
            result = NK_E_CANCELLED;
            break;
        default:
            ReportMedia(m, code);
            break;
        }
    }
    if (commandFile != INVALID_HANDLE_VALUE) {
        // Closed before the capture program is started, so that the lines are complete and the
        // program can open the file.
        CloseHandle(commandFile);
        // The program deletes the file when it is done with it.
        if (!linesWritten || NK_FAILED(result) || !CaptureApp_RunCommandFile(Owner(), commandPath))
            DeleteFileW(commandPath);
    }
    // A cancel drops what was collected: the open is abandoned, with nothing to tell.
    if (result == NK_E_CANCELLED)
        NkErrorHandler_DetailsInit();
    return result;
}

void MediaSearch_Walk(const wchar_t* root, const wchar_t* name, const std::atomic<int>* stop,
                      const std::function<void(const wchar_t*, const WIN32_FIND_DATAW&)>& found,
                      const std::function<void(const wchar_t*)>& visiting)
{
    if (!root || !name)
        return;
    // Keeps Windows from putting up a box for a drive without a disk. The mode applies to the
    // whole process, so the old one is put back at the end.
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    std::wstring start = root;
    if (!start.empty() && start.back() != L'\\')
        start += L"\\";
    // Breadth first: the folders near the root are searched before the deep ones.
    std::deque<std::wstring> folders{start};
    // Folders in the queue end in a backslash, so names and the search pattern can be appended
    // directly.
    while (!folders.empty() && !(stop && stop->load())) {
        std::wstring folder = std::move(folders.front());
        folders.pop_front();
        if (visiting)
            visiting(folder.c_str());
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((folder + L"*.*").c_str(), &data);
        // A folder that cannot be listed, for lack of rights for example, is skipped and the
        // search goes on.
        if (find == INVALID_HANDLE_VALUE)
            continue;
        do {
            if (stop && stop->load())
                break;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // A linked folder may lead back to where the search has been.
                if (wcscmp(data.cFileName, L".") && wcscmp(data.cFileName, L"..") &&
                    !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    folders.push_back(folder + data.cFileName + L"\\");
            } else if (_wcsicmp(data.cFileName, name) == 0 && found) {
                found(folder.c_str(), data);
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    SetErrorMode(oldMode);
}

