/*
 * Lets the user edit the key bindings of several contexts in a property page. Each row works on
 * the live list until its first edit, which gives it a private copy; applying puts the copies into
 * the live lists, while cancelling or closing drops them. The sheet's notices are handled in
 * KeyboardPage_DlgProc and the rest goes to CustomizeKeyboardPage, which makes and deletes the
 * page's record. Picking a context, key, binding or command leads to ShowAssignment, which brings
 * the text and buttons up to date. Code that changes a grid's selection sets the filling flag, so
 * that the notices aren't taken for the user's.
 */
#include "shell/keyboard_page.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlwapi.h>
#include <wchar.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "framework/hotkey2.h"
#include "resources/keys_res.h"
#include "shell/app_loop.h"
#include "shell/keymap.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"

namespace {

// The rows of the Context chooser.
struct tROWDESC {
    int  context;
    bool plainKeys;   // keys without Ctrl or Alt may be bound
};
// The order matters: ShowAssignment treats row 0 as the global keys and rows 0 to 2 as the group
// that is checked against all others. A new tool window's row belongs at the end.
constexpr tROWDESC kRows[] = {
    {KEYCTX_GLOBAL, false},     {KEYCTX_TRACKVIEW, true}, {KEYCTX_TRACKLIST, true},   {KEYCTX_EXPLORER, false},
    {KEYCTX_TRIMMER, true},     {KEYCTX_MIXER, true},     {KEYCTX_EDITDETAILS, true}, {KEYCTX_TRACKMOTION, true},
};
constexpr int kRowCount = sizeof(kRows) / sizeof(kRows[0]);

constexpr DWORD kHotkeyStyle = 0x500120E1;    // child, visible, tab stop; chords, Esc, Enter and Alt keys
                                              // as keys, changes offered first
constexpr DWORD kBindingsStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL |
                                 LVS_SHOWSELALWAYS;
constexpr DWORD kCommandsStyle = kBindingsStyle | LVS_NOCOLUMNHEADER;
constexpr int kFilterChars = 64;

// The row owns its working list only while copy is set; otherwise the pointer is the key map's and
// must be neither changed nor deleted here.
struct tKEYROW {
    tKEYLIST* working = nullptr;   // the live list until the first edit, then a copy
    bool copy = false;
    const tCOMMANDNAMELIST* names = nullptr;
};

// One page's record, bound to the dialog from WM_INITDIALOG to WM_DESTROY.
struct tKEYPAGE {
    tKEYBOARDPAGEHOST host = {};
    HWND page = nullptr;
    HWND hotkey = nullptr;
    HWND bindings = nullptr;
    HWND commands = nullptr;
    tKEYROW rows[kRowCount];
    bool changed = false;     // edits since the page was last applied or cancelled
    bool filling = false;     // the grids are being refilled: their notices are not the user's
    // Row i of the grid is element i here. The pointers lead into the context's name list, which
    // the page doesn't own.
    std::vector<const tKEYCOMMANDNAME*> shown;   // the commands grid's rows
};

int s_CurrentRow;   // the chosen context, kept while the process runs
PFNKEYBOARDFILEPICK s_FilePicker;

tKEYPAGE* PageOf(HWND page)
{
    return reinterpret_cast<tKEYPAGE*>(GetWindowLongPtrW(page, DWLP_USER));
}

// Falls back to row 0 when the remembered index is out of range, so callers can index the tables
// without a test.
int CurrentRow()
{
    return s_CurrentRow >= 0 && s_CurrentRow < kRowCount ? s_CurrentRow : 0;
}

const wchar_t* SectionOf(int row)
{
    return KeyMap_GetSectionName(kRows[row].context);
}

std::wstring LoadText(UINT id)
{
    wchar_t text[256];
    Frame_LoadString(id, text, 256);
    return text;
}

// Drops the row's edits and points it at the live list again. The list is fetched anew rather than
// remembered, because Apply may have installed one where there was none.
void FreeCopy(tKEYROW& row, int index)
{
    if (row.copy)
        delete row.working;
    row.copy = false;
    row.working = KeyMap_GetContextList(kRows[index].context);
}

// The row's working list as a private copy (made from the live list on the first edit).
tKEYLIST* EditableList(tKEYPAGE* p, int index)
{
    tKEYROW& row = p->rows[index];
    if (!row.copy) {
        tKEYLIST* copy = new (std::nothrow) tKEYLIST();
        if (!copy)
            return nullptr;
        // A context without a live list starts from an empty copy.
        if (row.working)
            copy->items = row.working->items;
        row.working = copy;
        row.copy = true;
    }
    return row.working;
}

const wchar_t* CommandName(const tKEYROW& row, int command)
{
    const tKEYCOMMANDNAME* e = CommandNameList_FindCommand(row.names, command);
    return e ? e->name : nullptr;
}

// A command missing from the name list is shown by its number, such as "#1234", so its binding can
// still be seen and removed.
std::wstring CommandText(const tKEYROW& row, int command)
{
    if (const wchar_t* name = CommandName(row, command))
        return name;
    return L"#" + std::to_wstring(command);
}

tHOTKEY2VALUE HotkeyValue(const tKEYPAGE* p)
{
    tHOTKEY2VALUE v = {};
    SendMessageW(p->hotkey, HKM_GETVALUE, 0, reinterpret_cast<LPARAM>(&v));
    return v;
}

// The search starts before the first row; the result is -1 when nothing is selected.
int SelectedIndex(HWND grid)
{
    return static_cast<int>(SendMessageW(grid, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

const tKEYCOMMANDNAME* SelectedCommand(const tKEYPAGE* p)
{
    const int i = SelectedIndex(p->commands);
    return i >= 0 && static_cast<size_t>(i) < p->shown.size() ? p->shown[i] : nullptr;
}

void SelectGridRow(HWND grid, int index)
{
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    // Item -1 stands for all rows, so this clears the old selection. With a negative index the
    // function stops there and leaves nothing selected.
    SendMessageW(grid, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    if (index < 0)
        return;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(grid, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
    SendMessageW(grid, LVM_ENSUREVISIBLE, index, FALSE);
}

void AddColumn(HWND grid, int index, const std::wstring& title, int width)
{
    LVCOLUMNW col = {};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    // The structure wants a writable pointer, but inserting a column only reads the text.
    col.pszText = const_cast<wchar_t*>(title.c_str());
    col.cx = width;
    col.iSubItem = index;
    SendMessageW(grid, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&col));
}

// A control made in place of a template control: the same id, rectangle and place in the tab order.
HWND ReplaceControl(HWND page, int id, const wchar_t* cls, DWORD style, DWORD exStyle)
{
    HWND old = GetDlgItem(page, id);
    RECT r = {};
    GetWindowRect(old, &r);
    // The rectangle comes in screen coordinates, while a child window is placed in its parent's.
    // Mapping both corners in one call keeps the size right in mirrored dialogs too.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    HWND made = CreateWindowExW(exStyle, cls, L"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, page,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (!made)
        return nullptr;
    // The tab order follows the window order, so the new control is put right behind the old one
    // while that still exists. If creation failed, the template's control has been left in place.
    SetWindowPos(made, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageW(made, WM_SETFONT, SendMessageW(page, WM_GETFONT, 0, 0), FALSE);
    DestroyWindow(old);
    return made;
}

void FillBindings(tKEYPAGE* p)
{
    const tKEYROW& row = p->rows[CurrentRow()];
    p->filling = true;
    SendMessageW(p->bindings, WM_SETREDRAW, FALSE, 0);
    SendMessageW(p->bindings, LVM_DELETEALLITEMS, 0, 0);
    if (row.working) {
        int at = 0;
        for (size_t i = 0; i < row.working->items.size(); ++i) {
            const tKEYBINDING& b = row.working->items[i];
            // Entries without a command are not listed, so a grid row and a list index can differ.
            // Commands 5, 0 and 7 fill rows 0 and 1, whose lParam holds the indexes 0 and 2.
            if (!b.command)
                continue;
            wchar_t keys[130];
            KeyMap_GetBindingText(b, keys, 130);
            LVITEMW item = {};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = at;
            item.pszText = keys;
            item.lParam = static_cast<LPARAM>(i);
            // The second column is set at the position the grid reports, not at the one asked for.
            const int made = static_cast<int>(SendMessageW(p->bindings, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
            std::wstring command = CommandText(row, b.command);
            LVITEMW sub = {};
            sub.iSubItem = 1;
            sub.pszText = const_cast<wchar_t*>(command.c_str());
            SendMessageW(p->bindings, LVM_SETITEMTEXTW, made, reinterpret_cast<LPARAM>(&sub));
            ++at;
        }
    }
    SendMessageW(p->bindings, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(p->bindings, nullptr, TRUE);
    p->filling = false;
}

// The binding shown in a row of the bindings grid, or null.
const tKEYBINDING* BindingAt(const tKEYPAGE* p, int index)
{
    const tKEYROW& row = p->rows[CurrentRow()];
    if (index < 0 || !row.working)
        return nullptr;
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (!SendMessageW(p->bindings, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return nullptr;
    const size_t i = static_cast<size_t>(item.lParam);
    // Guards against a row left from a longer list.
    return i < row.working->items.size() ? &row.working->items[i] : nullptr;
}

// Lists the commands whose name contains the filter text anywhere, without regard to case; an
// empty filter lists them all.
void FillCommands(tKEYPAGE* p)
{
    const tKEYROW& row = p->rows[CurrentRow()];
    wchar_t filter[kFilterChars + 1] = L"";
    GetDlgItemTextW(p->page, IDC_KEYS_FILTER, filter, kFilterChars + 1);
    std::wstring lower = filter;
    CharLowerW(lower.data());
    const int selected = SelectedIndex(p->commands);
    // Remembered before the rows are cleared. The pointer may belong to the previous context's
    // names, so below it is compared by command number, and a command known to both contexts stays
    // selected.
    const tKEYCOMMANDNAME* keep = selected >= 0 && static_cast<size_t>(selected) < p->shown.size() ? p->shown[selected]
                                                                                                  : nullptr;
    p->filling = true;
    SendMessageW(p->commands, WM_SETREDRAW, FALSE, 0);
    SendMessageW(p->commands, LVM_DELETEALLITEMS, 0, 0);
    p->shown.clear();
    int reselect = -1;
    if (row.names) {
        for (const tKEYCOMMANDNAME& e : row.names->names) {
            if (!lower.empty()) {
                std::wstring name = e.name;
                CharLowerW(name.data());
                if (name.find(lower) == std::wstring::npos)
                    continue;
            }
            LVITEMW item = {};
            item.mask = LVIF_TEXT;
            // The next grid row equals the number of commands kept so far, which holds grid and
            // vector in step. Sorting the grid would break SelectedCommand.
            item.iItem = static_cast<int>(p->shown.size());
            item.pszText = const_cast<wchar_t*>(e.name);
            SendMessageW(p->commands, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            if (keep && keep->command == e.command)
                reselect = static_cast<int>(p->shown.size());
            p->shown.push_back(&e);
        }
    }
    if (reselect >= 0)
        SelectGridRow(p->commands, reselect);
    SendMessageW(p->commands, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(p->commands, nullptr, TRUE);
    p->filling = false;
}

// "Key is also assigned to:", the buttons, and with select the bindings grid's row of the candidate.
void ShowAssignment(tKEYPAGE* p, bool select, bool byCommand)
{
    const int current = CurrentRow();
    const tHOTKEY2VALUE v = HotkeyValue(p);
    const tKEYCOMMANDNAME* command = SelectedCommand(p);
    // Assigning needs both a key and a command, while removing needs only a key that is bound in
    // this context.
    EnableWindow(GetDlgItem(p->page, IDC_KEYS_ASSIGN), command && v.key);
    std::wstring text;
    bool removable = false;
    if (v.key) {
        if (const tKEYBINDING* b = KeyMap_FindBinding(p->rows[current].working, v.key, v.secondKey, v.modifiers)) {
            // The second key is compared here as well, so a binding that differs in it is neither
            // named nor offered for removal.
            if (b->secondKey == v.secondKey) {
                text = CommandText(p->rows[current], b->command);
                removable = true;
            }
        }
        // With row 1 chosen, rows 0 and 2 to 7 are searched; with row 5 chosen, only row 0. The
        // lists searched are the working ones, so edits not yet applied count.
        for (int r = 0; r < kRowCount; ++r) {
            // The timeline's rows meet every other context; a tool window's context meets the global keys.
            if (r == current || (current > 2 && r != 0))
                continue;
            const tKEYBINDING* b = KeyMap_FindBinding(p->rows[r].working, v.key, v.secondKey, v.modifiers);
            if (!b || b->secondKey != v.secondKey)
                continue;
            text += (text.empty() ? L"" : L"\r\n") + std::wstring(L"(") + SectionOf(r) + L") " + CommandText(p->rows[r], b->command);
        }
    }
    SetDlgItemTextW(p->page, IDC_KEYS_ASSIGNED, text.c_str());
    EnableWindow(GetDlgItem(p->page, IDC_KEYS_REMOVE), removable);
    if (!select)
        return;
    const int count = static_cast<int>(SendMessageW(p->bindings, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const tKEYBINDING* b = BindingAt(p, i);
        if (!b)
            continue;
        // As long as no second key is typed, a binding with the same first key and modifiers
        // matches whatever its second key is, so the grid already jumps to a chord after its first
        // key.
        const bool hit = byCommand ? (command && b->command == command->command)
                                   : (v.key && b->key == v.key &&
                                      KeyMap_EffectiveModifiers(b->flags) == (v.modifiers & KBF_MODIFIERS) &&
                                      (!v.secondKey || b->secondKey == v.secondKey));
        if (hit) {
            p->filling = true;
            SelectGridRow(p->bindings, i);
            p->filling = false;
            return;
        }
    }
}

void ChooseRow(tKEYPAGE* p, int row)
{
    // Set before the grids are filled, because both fill functions read the current row from it.
    s_CurrentRow = row >= 0 && row < kRowCount ? row : 0;
    FillBindings(p);
    FillCommands(p);
    p->filling = true;
    // An empty list passes -1, which only clears the selection.
    SelectGridRow(p->bindings, SendMessageW(p->bindings, LVM_GETITEMCOUNT, 0, 0) ? 0 : -1);
    p->filling = false;
    // Called without select, so the first row just chosen stays selected whatever the hotkey box
    // holds.
    ShowAssignment(p, false, false);
}

// Moves the edited copies into the live lists. Rows never edited are skipped, and each edited row
// then works on the live list again, so that its next edit makes a new copy.
void Apply(tKEYPAGE* p)
{
    for (int r = 0; r < kRowCount; ++r) {
        tKEYROW& row = p->rows[r];
        if (!row.copy)
            continue;
        // The live list stays the same object: tool windows and a pending chord keep pointing at it.
        tKEYLIST* live = KeyMap_GetContextList(kRows[r].context);
        if (live) {
            live->items = row.working->items;
            delete row.working;
        } else {
            // With no live list to fill, the copy itself is handed to the key map and must not be
            // deleted here.
            KeyMap_SetContextList(kRows[r].context, row.working);
            live = row.working;
        }
        row.working = live;
        row.copy = false;
    }
}

void Cancel(tKEYPAGE* p)
{
    for (int r = 0; r < kRowCount; ++r)
        FreeCopy(p->rows[r], r);
    // The grid's rows hold indexes into the list just dropped, so they are built again from the
    // live one.
    FillBindings(p);
}

// Asks for a path through the replacement picker if one is set, otherwise through the system's
// dialog. The path must hold a terminated string on entry, because the dialog shows it as the
// first file name; the callers pass an empty one.
bool PickFile(HWND owner, bool save, wchar_t* path, int capacity)
{
    if (s_FilePicker)
        return s_FilePicker(owner, save, path, capacity);
    std::wstring filter = LoadText(save ? IDS_KEYS_EXPORTFILTER : IDS_KEYS_IMPORTFILTER);
    // The dialog wants its filter as strings separated by nulls and closed by two. The resource
    // text uses tabs instead, and the null added below joins the string's own terminator to make
    // the pair.
    std::replace(filter.begin(), filter.end(), L'\t', L'\0');
    filter += L'\0';
    const std::wstring title = LoadText(save ? IDS_KEYS_EXPORTTITLE : IDS_KEYS_IMPORTTITLE);
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = path;
    ofn.nMaxFile = static_cast<DWORD>(capacity);
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrDefExt = L"ini";
    ofn.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_PATHMUSTEXIST | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    return save ? GetSaveFileNameW(&ofn) != 0 : GetOpenFileNameW(&ofn) != 0;
}

// Merges a file's sections into the working lists, so bindings the file doesn't mention can stay.
// One report runs through all contexts and is shown once at the end.
void Import(tKEYPAGE* p)
{
    wchar_t path[MAX_PATH] = L"";
    if (!PickFile(p->page, false, path, MAX_PATH))
        return;
    tKEYFILEREPORT report;
    for (int r = 0; r < kRowCount; ++r) {
        tKEYLIST* list = EditableList(p, r);
        // The list read belongs to this function and is deleted after the merge. A null one leaves
        // the context's bindings as they are.
        tKEYLIST* changes = list ? ReadKeyboardSection(SectionOf(r), path, &report) : nullptr;
        if (changes) {
            KeyMap_MergeBindings(list, changes);
            delete changes;
        }
    }
    KeyboardFile_ShowImportReport(p->page, path, &report);
}

void Export(tKEYPAGE* p)
{
    wchar_t path[MAX_PATH] = L"";
    // Four characters are held back for the extension: at most 255 characters, then ".ini" and the
    // terminator fill the 260 of MAX_PATH exactly.
    if (!PickFile(p->page, true, path, MAX_PATH - 4))
        return;
    if (!*PathFindExtensionW(path))
        wcscat(path, L".ini");
    bool written = true;
    // Writes the working lists, so edits not yet applied are exported too. The loop stops at the
    // first section that fails; those before it have already been written.
    for (int r = 0; r < kRowCount && written; ++r)
        written = WriteKeyboardSection(p->rows[r].working, KeyMap_GetDefaults(kRows[r].context), SectionOf(r), path,
                                       KEYWRITE_ALL) >= 0;
    if (!written) {
        wchar_t text[MAX_PATH + 200];
        Frame_FormatString(text, MAX_PATH + 200, IDS_KEYFILE_NOTWRITTEN, path);
        Frame_MsgBox(p->page, MB_ICONEXCLAMATION | MB_OK, text);
    }
}

// Resets all contexts, not just the one shown. The defaults become private copies, so the live
// keys change only when the page is applied and Cancel can still bring them back.
void DefaultAll(tKEYPAGE* p)
{
    for (int r = 0; r < kRowCount; ++r) {
        // Comes first because the line that stores the new list would otherwise lose the old copy.
        FreeCopy(p->rows[r], r);
        tKEYLIST* fresh = KeyMap_BuildDefaultList(GetDefaultKeyTable(SectionOf(r)));
        if (!fresh)
            continue;   // the live list stays the working list
        p->rows[r].working = fresh;
        p->rows[r].copy = true;
    }
}

// Turns the typed key and the selected command into a binding. Removing works without a selected
// command, and the command field then stays zero.
void AssignFromControls(tKEYPAGE* p, bool remove)
{
    const tHOTKEY2VALUE v = HotkeyValue(p);
    const tKEYCOMMANDNAME* command = SelectedCommand(p);
    if (!v.key || (!remove && !command))
        return;
    // Only the modifier bits are taken from the control; the pass flags come from the command's
    // own entry.
    tKEYBINDING b = {v.key, v.secondKey, static_cast<uint16_t>(v.modifiers & KBF_MODIFIERS), 0};
    if (command) {
        b.flags |= command->flags & KBF_PASSMASK;
        b.command = command->command;
    }
    AssignKeyBinding(p->page, CurrentRow(), b, remove);
}

void OnInit(HWND page, tKEYPAGE* p)
{
    p->page = page;
    // Bound before the controls are made, so that messages sent to the page meanwhile find the
    // record.
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(p));
    // The class must be registered before ReplaceControl creates a window of it.
    Hotkey2Class_Initialize(GetModuleHandleW(nullptr), HOTKEY2_CLASS);
    for (int r = 0; r < kRowCount; ++r) {
        p->rows[r].names = GetCommandNameList(SectionOf(r));
        p->rows[r].working = KeyMap_GetContextList(kRows[r].context);
    }
    HWND combo = GetDlgItem(page, IDC_KEYS_CONTEXT);
    for (int r = 0; r < kRowCount; ++r) {
        const int at = static_cast<int>(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(SectionOf(r))));
        SendMessageW(combo, CB_SETITEMDATA, at, r);
    }
    // The row is used as a position here, so the combo box must keep its items in the order they
    // were added. Later choices go through the item data instead.
    SendMessageW(combo, CB_SETCURSEL, CurrentRow(), 0);
    p->hotkey = ReplaceControl(page, IDC_KEYS_HOTKEY, HOTKEY2_CLASS, kHotkeyStyle, WS_EX_CLIENTEDGE);
    p->bindings = ReplaceControl(page, IDC_KEYS_BINDINGS, WC_LISTVIEWW, kBindingsStyle, 0);
    p->commands = ReplaceControl(page, IDC_KEYS_COMMANDS, WC_LISTVIEWW, kCommandsStyle, 0);
    SendMessageW(p->bindings, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    SendMessageW(p->commands, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT r = {};
    GetClientRect(p->bindings, &r);
    // The scroll bar's width is left free, so that its appearance doesn't force a horizontal one.
    // With a client width of 305 and a bar of 17, the columns get 115 and 173.
    const int keyWidth = (r.right - GetSystemMetrics(SM_CXVSCROLL)) * 2 / 5;
    AddColumn(p->bindings, 0, LoadText(IDS_KEYS_COLKEY), keyWidth);
    AddColumn(p->bindings, 1, LoadText(IDS_KEYS_COLCOMMAND), r.right - GetSystemMetrics(SM_CXVSCROLL) - keyWidth);
    GetClientRect(p->commands, &r);
    AddColumn(p->commands, 0, LoadText(IDS_KEYS_COLCOMMAND), r.right - GetSystemMetrics(SM_CXVSCROLL));
    // The same limit sizes the buffer in FillCommands, which adds one for the terminator.
    SendDlgItemMessageW(page, IDC_KEYS_FILTER, EM_LIMITTEXT, kFilterChars, 0);
    // Comes last, since it fills the grids and needs their columns and the name lists in place.
    ChooseRow(p, CurrentRow());
}

// Built-in bindings are listed in grey: what the user set stands out.
LRESULT OnBindingsDraw(tKEYPAGE* p, NMLVCUSTOMDRAW* cd)
{
    switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        // Without this answer the list view doesn't ask about single rows, and the case below
        // would never run.
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
        const tKEYBINDING* b = BindingAt(p, static_cast<int>(cd->nmcd.dwItemSpec));
        if (b && (b->flags & KBF_NOPERSIST))
            cd->clrText = GetSysColor(COLOR_GRAYTEXT);
        return CDRF_DODEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

INT_PTR OnNotify(tKEYPAGE* p, NMHDR* hdr)
{
    if (hdr->hwndFrom == p->hotkey && static_cast<int>(hdr->code) == HKN_CHANGING) {
        auto* nm = reinterpret_cast<tNMHOTKEY2*>(hdr);
        // Where typing reaches the window itself (the global and Explorer keys), a key needs Ctrl or Alt.
        if (!kRows[CurrentRow()].plainKeys && nm->key >= 3 && nm->key <= 95 && !(nm->modifiers & (KBF_CTRL | KBF_ALT)))
            nm->accept = 0;
        return TRUE;
    }
    if (hdr->hwndFrom == p->bindings && hdr->code == NM_CUSTOMDRAW) {
        // A dialog procedure can't return this value directly: it is stored in the window, and
        // TRUE says that it is there.
        SetWindowLongPtrW(p->page, DWLP_MSGRESULT, OnBindingsDraw(p, reinterpret_cast<NMLVCUSTOMDRAW*>(hdr)));
        return TRUE;
    }
    if (hdr->code != LVN_ITEMCHANGED || p->filling)
        return FALSE;
    const auto* lv = reinterpret_cast<const NMLISTVIEW*>(hdr);
    // Moving the selection sends a notice for the row losing it as well; only a row that becomes
    // selected goes on.
    if (!(lv->uChanged & LVIF_STATE) || !(lv->uNewState & LVIS_SELECTED) || (lv->uOldState & LVIS_SELECTED))
        return FALSE;
    // Without the focus the change didn't come from the user working in this grid, and the typed
    // key must not be overwritten.
    if (hdr->hwndFrom == p->bindings && GetFocus() == p->bindings) {
        if (const tKEYBINDING* b = BindingAt(p, lv->iItem)) {
            const tHOTKEY2VALUE v = {b->key, b->secondKey, static_cast<uint16_t>(b->flags & KBF_MODIFIERS)};
            SendMessageW(p->hotkey, HKM_SETVALUE, 0, reinterpret_cast<LPARAM>(&v));
            // Stays -1 when the filter hides the command, and the commands grid then ends up with
            // no selection.
            int at = -1;
            for (size_t i = 0; i < p->shown.size(); ++i)
                if (p->shown[i]->command == b->command) {
                    at = static_cast<int>(i);
                    break;
                }
            p->filling = true;
            SelectGridRow(p->commands, at);
            p->filling = false;
            ShowAssignment(p, false, false);
        }
        return FALSE;
    }
    // The bindings grid follows the command only while the user is in the commands grid; otherwise
    // just the text and buttons are updated.
    if (hdr->hwndFrom == p->commands)
        ShowAssignment(p, GetFocus() == p->commands, true);
    return FALSE;
}

// Whether a command changes the bindings (the sheet then marks the page changed).
bool IsEditCommand(int id)
{
    return id == IDC_KEYS_ASSIGN || id == IDC_KEYS_REMOVE || id == IDC_KEYS_DEFAULTALL || id == IDC_KEYS_IMPORT;
}

// Cases that return leave the list being edited alone or have refreshed what they changed. Those
// that break have changed the working lists and share the refill below.
INT_PTR OnCommand(tKEYPAGE* p, int id, int code)
{
    switch (id) {
    case IDOK:
        Apply(p);
        return TRUE;
    case IDCANCEL:
        Cancel(p);
        return TRUE;
    case IDC_KEYS_CONTEXT:
        if (code == CBN_SELCHANGE) {
            HWND combo = GetDlgItem(p->page, IDC_KEYS_CONTEXT);
            const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
            ChooseRow(p, at >= 0 ? static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, at, 0)) : 0);
        }
        return TRUE;
    case IDC_KEYS_HOTKEY:
        if (code == HKN_CHANGED)
            ShowAssignment(p, true, false);
        return TRUE;
    case IDC_KEYS_FILTER:
        if (code == EN_CHANGE)
            FillCommands(p);
        return TRUE;
    case IDC_KEYS_ASSIGN:
    case IDC_KEYS_REMOVE:
        AssignFromControls(p, id == IDC_KEYS_REMOVE);
        break;
    case IDC_KEYS_DEFAULTALL:
        DefaultAll(p);
        break;
    case IDC_KEYS_IMPORT:
        Import(p);
        break;
    case IDC_KEYS_EXPORT:
        Export(p);
        return TRUE;
    default:
        return FALSE;
    }
    // The edit may have moved entries or replaced the list, so the indexes kept in the grid's rows
    // are no longer good.
    FillBindings(p);
    ShowAssignment(p, false, false);
    return TRUE;
}

} // namespace

// Changes one binding in a page's working copy. It can be called from outside this file, so it
// tests the page and the row itself; it doesn't refresh the grids, which is the caller's part.
void AssignKeyBinding(HWND page, int row, const tKEYBINDING& binding, bool remove)
{
    tKEYPAGE* p = PageOf(page);
    if (!p || row < 0 || row >= kRowCount)
        return;
    if (tKEYLIST* list = EditableList(p, row)) {
        KeyMap_AssignBinding(list, binding, remove);
        p->changed = true;
    }
}

INT_PTR CustomizeKeyboardPage(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tKEYPAGE* p = PageOf(page);
    switch (msg) {
    case WM_INITDIALOG: {
        // If this fails, the page has no record, and the handlers below ignore its commands and
        // notices.
        p = new (std::nothrow) tKEYPAGE();
        if (!p)
            return FALSE;
        const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        if (psp && psp->lParam)
            p->host = *reinterpret_cast<const tKEYBOARDPAGEHOST*>(psp->lParam);
        OnInit(page, p);
        return TRUE;
    }
    case WM_COMMAND:
        if (!p)
            return FALSE;
        if (IsEditCommand(LOWORD(wParam)))
            p->changed = true;
        return OnCommand(p, LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY:
        return p ? OnNotify(p, reinterpret_cast<NMHDR*>(lParam)) : FALSE;
    case WM_DESTROY:
        if (p) {
            // Frees the copies never applied. After PSN_APPLY there are none, as Apply has already
            // given the rows back their live lists.
            for (int r = 0; r < kRowCount; ++r)
                FreeCopy(p->rows[r], r);
            // Cleared before the record is deleted, so that a late message finds null and not a
            // freed pointer.
            SetWindowLongPtrW(page, DWLP_USER, 0);
            delete p;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK KeyboardPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tKEYPAGE* p = PageOf(page);
    // Only the sheet's own notices are taken here; those of the grids and the hotkey box go on to
    // OnNotify.
    if (msg == WM_NOTIFY && p && reinterpret_cast<NMHDR*>(lParam)->hwndFrom == GetParent(page)) {
        switch (reinterpret_cast<NMHDR*>(lParam)->code) {
        case PSN_APPLY:
            // Without edits nothing is written and the host isn't told. When there are some, the
            // lists are updated first, because the menus and the file are made after them.
            if (p->changed) {
                CustomizeKeyboardPage(page, WM_COMMAND, IDOK, 0);
                p->changed = false;
                // The menus show the new keys, and the keys are on disk at once.
                if (g_hFrame)
                    KeyMap_RefreshMenuShortcuts(GetMenu(g_hFrame));
                Keyboard_WriteFile();
                if (p->host.pfnApplied)
                    p->host.pfnApplied(p->host.context);
            }
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_RESET:
            CustomizeKeyboardPage(page, WM_COMMAND, IDCANCEL, 0);
            // Set back here because Cancel leaves the flag alone; otherwise a later apply would
            // write the file for nothing.
            p->changed = false;
            return TRUE;
        case PSN_SETACTIVE:
            // The hotkey box is the key filter window only while this page is in front.
            // PSN_KILLACTIVE and WM_DESTROY both take it back, so that the main loop isn't left
            // with a dead window.
            App_SetKeyFilterWindow(p->hotkey);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_KILLACTIVE:
            App_SetKeyFilterWindow(nullptr);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, FALSE);
            return TRUE;
        default:
            break;
        }
    }
    if (msg == WM_COMMAND && p && IsEditCommand(LOWORD(wParam))) {
        // The edit is made before the sheet hears of it, and the result is kept so that the
        // message isn't handled twice.
        const INT_PTR handled = CustomizeKeyboardPage(page, msg, wParam, lParam);
        SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
        return handled;
    }
    if (msg == WM_DESTROY && p)
        App_SetKeyFilterWindow(nullptr);
    return CustomizeKeyboardPage(page, msg, wParam, lParam);
}

HPROPSHEETPAGE KeyboardPage_CreatePage(const tKEYBOARDPAGEHOST* host)
{
    // The system copies the title when it makes the page.
    wchar_t title[32];
    Frame_LoadString(IDS_KEYS_PAGETITLE, title, 32);
    PROPSHEETPAGEW psp = {};
    psp.dwSize = sizeof(psp);
    psp.dwFlags = PSP_USETITLE;
    psp.hInstance = Frame_GetResourceModule();
    psp.pszTemplate = MAKEINTRESOURCEW(IDD_CUSTOMIZEKEYBOARD);
    psp.pfnDlgProc = KeyboardPage_DlgProc;
    psp.pszTitle = title;
    // Only the pointer is stored, so the host must live until the page's WM_INITDIALOG; null is
    // allowed and leaves the page without a callback.
    psp.lParam = reinterpret_cast<LPARAM>(host);
    return CreatePropertySheetPageW(&psp);
}

void KeyboardPage_SetFilePicker(PFNKEYBOARDFILEPICK pick)
{
    s_FilePicker = pick;
}

void Sheet_CentreOnOwner(HWND sheet, HWND owner)
{
    // Over its owner, on the owner's screen.
    RECT sr = {}, orc = {};
    GetWindowRect(sheet, &sr);
    HMONITOR monitor = MonitorFromWindow(owner ? owner : sheet, MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi = {sizeof(mi)};
    GetMonitorInfoW(monitor, &mi);
    // Without an owner the sheet is centred in the screen's work area.
    if (!owner || !GetWindowRect(owner, &orc))
        orc = mi.rcWork;
    const int w = sr.right - sr.left, h = sr.bottom - sr.top;
    // An owner from 100 to 900 and a sheet 400 wide give x = (100 + 900 - 400) / 2 = 300.
    int x = (orc.left + orc.right - w) / 2, y = (orc.top + orc.bottom - h) / 2;
    // The left and top limits are applied last, so a sheet larger than the work area keeps its
    // title and upper left corner in view.
    x = std::max<int>(mi.rcWork.left, std::min<int>(x, mi.rcWork.right - w));
    y = std::max<int>(mi.rcWork.top, std::min<int>(y, mi.rcWork.bottom - h));
    SetWindowPos(sheet, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND KeyboardSheet_Create(HWND owner)
{
    HPROPSHEETPAGE page = KeyboardPage_CreatePage(nullptr);
    if (!page)
        return nullptr;
    const std::wstring caption = LoadText(IDS_KEYS_SHEETTITLE);
    PROPSHEETHEADERW psh = {};
    psh.dwSize = sizeof(psh);
    // Because the sheet is modeless, PropertySheetW returns its window at once, and the caller has
    // to run the messages and destroy it.
    psh.dwFlags = PSH_MODELESS | PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP;
    psh.hwndParent = owner;
    psh.hInstance = Frame_GetResourceModule();
    psh.pszCaption = caption.c_str();
    psh.nPages = 1;
    psh.phpage = &page;
    HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&psh));
    // PropertySheetW reports failure as -1, which a test for null alone would take for a window.
    if (!sheet || sheet == reinterpret_cast<HWND>(-1))
        return nullptr;
    Sheet_CentreOnOwner(sheet, owner);
    ShowWindow(sheet, SW_SHOW);
    return sheet;
}

NKRESULT Cmd_CustomizeKeyboard(HWND owner)
{
    HWND sheet = KeyboardSheet_Create(owner);
    if (!sheet)
        return NK_E_OUTOFMEMORY;
    App_RunModalLoop(sheet, 0, 1, nullptr, nullptr, nullptr);
    // The modal loop may end with the sheet hidden or already gone; a modeless sheet that still
    // exists must be destroyed by its creator. That also frees the page's record through
    // WM_DESTROY.
    if (IsWindow(sheet))
        DestroyWindow(sheet);
    return NK_S_OK;
}
