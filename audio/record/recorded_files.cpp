// The Recorded Files dialog: one row per file of the recording, names edited in the list, files
// marked for deletion; the renames are applied when it has closed.
#include "audio/record/recorded_files.h"

#include <commctrl.h>
#include <string.h>
#include <wchar.h>

#include <vector>

#include "audio/record/record_file.h"
#include "audio/record/recorder.h"
#include "include/prefs.h"
#include "resources/audio_res.h"

namespace {

// Collects the targets that recorded into rows, runs a modal dialog over them, and afterwards asks
// for the moves that give renamed files their new names. While the dialog is open, edits touch
// only the rows' names and the targets' discard marks, so the files on disk stay as they are. The
// recorder reaches it through the review hook after closing the files, and reads the discard marks
// once the call returns. List items refer to rows by index, which works because rows are added
// before the dialog opens and never removed.
tRECORDEDFILESHOOKS g_Hooks;

struct tROW {
    tRECORDTARGET* target;
    wchar_t name[MAX_PATH];   // the file's name as shown (and as it will be)
};

// Lives on the stack of RecordedFiles_Show for as long as the modal dialog runs; the window holds
// only a pointer to it.
struct tDIALOG {
    HWND dialog;
    tPROJECT* project;
    std::vector<tROW> rows;   // the recording's files; a deleted one leaves the list, not this
    wchar_t folder[MAX_PATH];
};

const wchar_t* FileNamePart(const wchar_t* path)
{
    const wchar_t* slash = wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

const wchar_t* Extension(const wchar_t* name)
{
    const wchar_t* dot = wcsrchr(name, L'.');
    // A name whose only dot comes first, such as ".wav", counts as having no extension. With
    // several dots the last one decides: "a.b.wav" gives ".wav".
    return dot && dot != name ? dot : nullptr;
}

void ErrorBox(HWND owner, int32_t hr, const wchar_t* detail)
{
    if (g_Hooks.pfnErrorBox)
        g_Hooks.pfnErrorBox(owner, MB_OK | MB_ICONEXCLAMATION, RECORDEDFILES_CONTEXT, hr, detail, 0);
}

bool Confirm(HWND owner)
{
    wchar_t text[256] = L"Are you sure you want to delete selected file(s) from your drive?";
    LoadStringW(GetModuleHandleW(nullptr), IDS_RF_CONFIRMDELETE, text, 256);
    const int answer = g_Hooks.pfnMsgBox ? g_Hooks.pfnMsgBox(owner, MB_YESNO | MB_ICONEXCLAMATION, text)
                                         : MessageBoxW(owner, text, L"Recorded Files", MB_YESNO | MB_ICONEXCLAMATION);
    return answer == IDYES;
}

HWND List(tDIALOG* d) { return GetDlgItem(d->dialog, IDC_RF_LIST); }

// Goes through the item's lParam, because an item's position stops matching its row once an
// earlier row has been deleted: with row 0 gone, item 0 is row 1. Null for a negative or unknown
// item.
tROW* RowOfItem(tDIALOG* d, int item)
{
    LVITEMW it = {};
    it.mask = LVIF_PARAM;
    it.iItem = item;
    if (item < 0 || !ListView_GetItem(List(d), &it))
        return nullptr;
    const size_t index = static_cast<size_t>(it.lParam);
    return index < d->rows.size() ? &d->rows[index] : nullptr;
}

void Fill(tDIALOG* d)
{
    HWND list = List(d);
    ListView_DeleteAllItems(list);
    int n = 0;
    for (size_t i = 0; i < d->rows.size(); ++i) {
        if (d->rows[i].target->discard)
            continue;
        LVITEMW it = {};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        it.iItem = n++;
        it.pszText = d->rows[i].name;
        it.lParam = static_cast<LPARAM>(i);
        ListView_InsertItem(list, &it);
    }
    if (n) {
        ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    // The single column takes the full client width, measured after the items are in.
    RECT client;
    GetClientRect(list, &client);
    ListView_SetColumnWidth(list, 0, client.right - client.left);
}

void Init(tDIALOG* d)
{
    HWND list = List(d);
    LVCOLUMNW column = {};
    column.mask = LVCF_WIDTH;
    column.cx = 100;
    ListView_InsertColumn(list, 0, &column);
    CheckDlgButton(d->dialog, IDC_RF_SHOWAGAIN, g_Prefs.showPostRecordDialog ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextW(d->dialog, IDC_RF_FOLDER, d->folder);
    Fill(d);
    // Centred on the owner.
    HWND owner = GetWindow(d->dialog, GW_OWNER);
    RECT o, r;
    // Half the sum of the owner's edges less the dialog's size: an owner from 100 to 900 and a
    // dialog 300 wide give a left edge of 350.
    if (owner && GetWindowRect(owner, &o) && GetWindowRect(d->dialog, &r))
        SetWindowPos(d->dialog, nullptr, (o.left + o.right - (r.right - r.left)) / 2,
                     (o.top + o.bottom - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The end of a label edit: the typed name, checked, becomes the row's name; the control itself
// never takes the text (the answer is always 0).
void EndEdit(tDIALOG* d, const NMLVDISPINFOW* info)
{
    tROW* row = RowOfItem(d, info->item.iItem);
    // The control sends a null text when the edit was cancelled; the row then keeps its name.
    if (!row || !info->item.pszText)
        return;
    wchar_t name[MAX_PATH];
    if (!RecordedFiles_FixName(row->name, info->item.pszText, name, MAX_PATH)) {
        ErrorBox(d->dialog, RECORDEDFILES_E_BADNAME, info->item.pszText);
        return;
    }
    // Only an exactly equal name ends here. A change of case alone goes on, and is applied as a
    // rename later.
    if (_wcsicmp(name, row->name) == 0 && wcscmp(name, row->name) == 0)
        return;
    wchar_t path[MAX_PATH * 2];
    swprintf(path, MAX_PATH * 2, L"%ls%ls", d->folder, name);
    // Another row's new name counts as taken too.
    bool taken = GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES && _wcsicmp(name, FileNamePart(row->target->path));
    for (const tROW& other : d->rows)
        taken |= &other != row && !other.target->discard && _wcsicmp(other.name, name) == 0;
    if (taken) {
        ErrorBox(d->dialog, RECORDEDFILES_E_EXISTS, name);
        return;
    }
    wcsncpy(row->name, name, MAX_PATH - 1);
    row->name[MAX_PATH - 1] = 0;
    // Set by hand because the control is told to reject the typed text, which may also differ from
    // the checked name by its extension.
    ListView_SetItemText(List(d), info->item.iItem, 0, row->name);
}

// Marks the chosen rows' targets and takes their items out of the list. The marks stay whichever
// button closes the dialog later.
void Delete(tDIALOG* d, bool all)
{
    HWND list = List(d);
    if (ListView_GetItemCount(list) == 0 || (!all && ListView_GetSelectedCount(list) == 0))
        return;
    if (!Confirm(d->dialog))
        return;
    // Runs from the last item to the first, so that a removal doesn't shift the items still to be
    // visited.
    for (int i = ListView_GetItemCount(list) - 1; i >= 0; --i) {
        if (!all && !(ListView_GetItemState(list, i, LVIS_SELECTED) & LVIS_SELECTED))
            continue;
        if (tROW* row = RowOfItem(d, i))
            row->target->discard = 1;
        ListView_DeleteItem(list, i);
    }
    if (ListView_GetItemCount(list) > 0)
        return;
    if (all) {
        EndDialog(d->dialog, IDCANCEL);
        return;
    }
    // Nothing left: only Done stays.
    for (int id : {IDC_RF_DELETE, IDC_RF_DELETEALL, IDC_RF_RENAME})
        EnableWindow(GetDlgItem(d->dialog, id), FALSE);
    // The Delete button may hold the default style and the focus when it is disabled; both pass to
    // IDOK so that the keyboard keeps working.
    SendDlgItemMessageW(d->dialog, IDC_RF_DELETE, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    SendMessageW(d->dialog, DM_SETDEFID, IDOK, 0);
    SetFocus(GetDlgItem(d->dialog, IDOK));
}

void Rename(tDIALOG* d)
{
    HWND list = List(d);
    if (ListView_GetSelectedCount(list) == 0)
        return;
    // With several items selected, the one with the focus is edited, as only one label can be
    // edited at a time.
    int item = ListView_GetSelectedCount(list) == 1 ? ListView_GetNextItem(list, -1, LVNI_SELECTED)
                                                     : ListView_GetNextItem(list, -1, LVNI_FOCUSED);
    if (item < 0)
        return;
    SetFocus(list);
    ListView_EditLabel(list, item);
}

INT_PTR CALLBACK Proc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer; messages can arrive before that, hence the
    // checks on d below.
    tDIALOG* d = reinterpret_cast<tDIALOG*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        d = reinterpret_cast<tDIALOG*>(lParam);
        d->dialog = dialog;
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        Init(d);
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* h = reinterpret_cast<const NMHDR*>(lParam);
        if (!d || h->idFrom != IDC_RF_LIST)
            return FALSE;
        if (h->code == LVN_ENDLABELEDITW)
            EndEdit(d, reinterpret_cast<const NMLVDISPINFOW*>(lParam));
        // A dialog procedure hands its answer to a notification over through DWLP_MSGRESULT, with
        // TRUE as the return value. Zero makes the list drop the edited text at the end of an
        // edit, and lets an edit begin.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (!d)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_RF_DELETE: Delete(d, false); return TRUE;
        case IDC_RF_DELETEALL: Delete(d, true); return TRUE;
        case IDC_RF_RENAME: Rename(d); return TRUE;
        case IDC_RF_SHOWAGAIN:
            // Takes effect at the click, not when the dialog closes, so IDCANCEL doesn't take it
            // back.
            g_Prefs.showPostRecordDialog = IsDlgButtonChecked(dialog, IDC_RF_SHOWAGAIN) == BST_CHECKED ? 1 : 0;
            return TRUE;
        case IDOK:
        case IDCANCEL: EndDialog(dialog, LOWORD(wParam)); return TRUE;
        default: return FALSE;
        }
    default:
        return FALSE;
    }
}

} // namespace

// With an old name "Take 1.wav", "Drums" and "Drums.mp3" both become "Drums.wav", while
// "Drums.WAV" stays as typed. An old name without an extension leaves the typed name alone. The
// buffer may already have been written when the answer is false.
bool RecordedFiles_FixName(const wchar_t* oldName, const wchar_t* typed, wchar_t* name, int32_t capacity)
{
    if (!typed || !name || capacity <= 0)
        return false;
    // A file name: not empty, no folder or reserved characters, not ending in a dot or blank.
    const size_t n = wcslen(typed);
    if (!n || n >= static_cast<size_t>(capacity) || wcspbrk(typed, L"\\/:*?\"<>|") || typed[n - 1] == L'.' ||
        typed[n - 1] == L' ')
        return false;
    for (const wchar_t* c = typed; *c; ++c)
        if (*c < 32)
            return false;
    wcsncpy(name, typed, static_cast<size_t>(capacity) - 1);
    name[capacity - 1] = 0;
    const wchar_t* keep = oldName ? Extension(oldName) : nullptr;
    if (!keep)
        return true;
    wchar_t* have = const_cast<wchar_t*>(Extension(name));
    if (have && _wcsicmp(have, keep) == 0)
        return true;
    if (have)
        *have = 0;
    // Equality fails too, since the terminating null needs a place.
    if (wcslen(name) + wcslen(keep) >= static_cast<size_t>(capacity))
        return false;
    wcscat(name, keep);
    return true;
}

INT_PTR RecordedFiles_Show(HWND owner, tPROJECT* project, tRECORDTARGET* const* targets, int32_t count)
{
    tDIALOG d = {};
    d.project = project;
    for (int32_t i = 0; i < count; ++i) {
        if (!targets[i]->wasRecording)
            continue;
        tROW row = {targets[i], {}};
        wcsncpy(row.name, FileNamePart(targets[i]->path), MAX_PATH - 1);
        d.rows.push_back(row);
        // The first target that recorded supplies the folder. Its closing backslash is kept, so a
        // name can be appended directly.
        if (!d.folder[0]) {
            wcsncpy(d.folder, targets[i]->path, MAX_PATH - 1);
            wchar_t* slash = wcsrchr(d.folder, L'\\');
            if (slash)
                slash[1] = 0;
        }
    }
    if (d.rows.empty())
        return 0;
    // The list view's window class has to be registered before the dialog creates its controls.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_RECORDEDFILES), owner, Proc,
                                     reinterpret_cast<LPARAM>(&d));
    // The new names go back to the rows' targets for the move.
    for (const tROW& row : d.rows) {
        // Runs for any closing button, so IDCANCEL doesn't undo renames. The comparison minds
        // case, which lets a change of case alone through.
        if (row.target->discard || wcscmp(row.name, FileNamePart(row.target->path)) == 0)
            continue;
        wchar_t path[MAX_PATH * 2];
        swprintf(path, MAX_PATH * 2, L"%ls%ls", d.folder, row.name);
        // A full path of MAX_PATH characters or more isn't moved, and the file keeps its old name.
        if (wcslen(path) < MAX_PATH)
            RecordFile_Move(row.target, path);
    }
    return result;
}

void RecordedFiles_Review(tPROJECT* project, tRECORDTARGET* const* targets, int32_t count)
{
    if (!g_Prefs.showPostRecordDialog)
        return;
    RecordedFiles_Show(g_Hooks.pfnOwner ? g_Hooks.pfnOwner() : nullptr, project, targets, count);
}

void RecordedFiles_Install(const tRECORDEDFILESHOOKS* hooks)
{
    // The hooks are copied, so the caller's structure need not outlive the call. Null empties them
    // and takes the review away from the recorder, which then goes on to the takes without asking.
    g_Hooks = hooks ? *hooks : tRECORDEDFILESHOOKS{};
    Recorder_SetReviewHook(hooks ? RecordedFiles_Review : nullptr);
}
