/*
 * Runs the modal history list under a toolbar button and carries out what the user picks in it.
 * UndoHistory_ShowDropDown puts a tDROPDOWN on its stack and hands it to the dialog built from
 * CTemplate; DialogProc fills the list and subclasses it, so that ListProc takes over mouse and
 * keys. Both go through SelectToCaret, which keeps the selection a run from the newest step to the
 * caret, so the number selected is the number of steps. Choose packs that number with the command
 * into the dialog's result, and the steps run once the window has closed. g_open lets a second
 * call close the list.
 */
#include "shell/undo_dropdown.h"

#include <commctrl.h>
#include <windowsx.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "model/app_state.h"
#include "model/project.h"
#include "persist/undo_buffer.h"
#include "resources/command_ids.h"

namespace {

// The timer belongs to the dialog, not the list, so its ticks arrive in DialogProc while ListProc
// starts and stops it.
const UINT_PTR kScrollTimer = 1919;
// In milliseconds: the selection grows or shrinks by one step per tick, about five a second.
const UINT kScrollPeriod = 200;

// One per opened drop-down. The dialog keeps its address in DWLP_USER and the list's subclass gets
// it as reference data, so it has to stay in place until the dialog has ended.
struct tDROPDOWN {
    int32_t command;
    // In screen coordinates; the window is put with its top left corner at the button's bottom
    // left.
    RECT button;
    HWND list;
    HWND text;
    bool tracking;      // the left button went down in the list
};

// Set in WM_INITDIALOG and cleared in WM_DESTROY by the dialog it names.
HWND g_open;            // the drop-down that is open, if any

// A dialog template in memory: a list above a centred line of text.
class CTemplate {
public:
    // The order of the writes is the template format itself: header, menu, class, title, then
    // point size and face name, which are there because DS_SETFONT is set. cdit has to equal the
    // number of Item calls.
    CTemplate()
    {
        DLGTEMPLATE d = {};
        d.style = WS_POPUP | WS_BORDER | DS_SETFONT | DS_MODALFRAME;
        d.cdit = 2;
        d.cx = 150;
        d.cy = 112;
        Put(&d, sizeof d);
        Word(0);                           // no menu
        Word(0);                           // the dialog class
        Word(0);                           // no title
        Word(8);
        Text(L"MS Shell Dlg");
        Item(IDC_UNDOHISTORY_LIST, 0x0083,
             WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_WANTKEYBOARDINPUT |
                 LBS_DISABLENOSCROLL | LBS_NOINTEGRALHEIGHT,
             0, 0, 150, 100);
        Item(IDC_UNDOHISTORY_TEXT, 0x0082, WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 101, 150, 10);
    }
    // Points into the vector, so it holds as long as the object lives; nothing is appended after
    // the constructor.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_bytes.data()); }

private:
    void Put(const void* data, size_t n)
    {
        const BYTE* p = static_cast<const BYTE*>(data);
        m_bytes.insert(m_bytes.end(), p, p + n);
    }
    void Word(WORD w) { Put(&w, 2); }
    void Text(const wchar_t* s) { Put(s, (wcslen(s) + 1) * 2); }
    // Each item must start on a four-byte boundary. Header and font take 18 + 6 + 2 + 26 = 52
    // bytes and need no padding; the first item's 26 bytes end at 78, so two zeros bring the
    // second to 80.
    void Align()
    {
        while (m_bytes.size() % 4)
            m_bytes.push_back(0);
    }
    void Item(int id, WORD atom, DWORD style, short x, short y, short cx, short cy)
    {
        Align();
        DLGITEMTEMPLATE i = {};
        i.style = style;
        i.x = x;
        i.y = y;
        i.cx = cx;
        i.cy = cy;
        i.id = static_cast<WORD>(id);
        Put(&i, sizeof i);
        // 0xFFFF says that the class follows as a predefined atom and not as a string.
        Word(0xFFFF);
        Word(atom);
        Word(0);                           // no text
        Word(0);                           // no creation data
    }
    std::vector<BYTE> m_bytes;
};

// Any command but redo yields the undo stack, so callers check the command first. Null when the
// project has no undo manager.
tUNDOSTACK* StackOf(int32_t command)
{
    tUNDOBUFFER* u = Project_GetUndoManager(g_CurrentProject);
    if (!u)
        return nullptr;
    return command == ID_EDIT_REDO ? UndoBuffer_GetRedoStack(u) : UndoBuffer_GetUndoStack(u);
}

int SelectedCount(const tDROPDOWN* d)
{
    int n = static_cast<int>(SendMessageW(d->list, LB_GETSELCOUNT, 0, 0));
    // The list reports an error as a negative number, which counts here as nothing selected.
    return n > 0 ? n : 0;
}

void ShowCount(const tDROPDOWN* d)
{
    int n = SelectedCount(d);
    wchar_t text[64];
    _snwprintf(text, 64, L"%s %d Action%s", d->command == ID_EDIT_REDO ? L"Redo" : L"Undo", n, n == 1 ? L"" : L"s");
    // _snwprintf writes no terminator when the text fills the buffer.
    text[63] = 0;
    SetWindowTextW(d->text, text);
}

// The items from the first to the caret are selected, the rest not.
void SelectToCaret(tDROPDOWN* d, int caret)
{
    int count = static_cast<int>(SendMessageW(d->list, LB_GETCOUNT, 0, 0));
    if (count < 1)
        return;
    // Callers pass the caret plus or minus one unchecked: -1 becomes 0 and a step past the end
    // stays on the last item. An empty list has left already, as clamp needs a valid range.
    caret = std::clamp(caret, 0, count - 1);
    // The whole list is cleared first, or moving up from item 4 to item 1 would leave items 2 to 4
    // selected.
    SendMessageW(d->list, LB_SELITEMRANGE, FALSE, MAKELPARAM(0, count - 1));
    SendMessageW(d->list, LB_SELITEMRANGE, TRUE, MAKELPARAM(0, caret));
    SendMessageW(d->list, LB_SETCARETINDEX, static_cast<WPARAM>(caret), FALSE);
    ShowCount(d);
}

int Caret(const tDROPDOWN* d)
{
    return static_cast<int>(SendMessageW(d->list, LB_GETCARETINDEX, 0, 0));
}

void Finish(HWND dialog, tDROPDOWN* d, INT_PTR result)
{
    KillTimer(dialog, kScrollTimer);
    // Releasing the capture sends the list WM_CAPTURECHANGED, so this happens while the list and
    // its state still exist.
    if (GetCapture() == d->list)
        ReleaseCapture();
    EndDialog(dialog, result);
}

// Three steps give (3 << 16) | command. A count of one or more puts the result above 0xFFFF, which
// is how the caller tells steps from plain command ids.
void Choose(HWND dialog, tDROPDOWN* d)
{
    int n = SelectedCount(d);
    Finish(dialog, d, n > 0 ? (static_cast<INT_PTR>(n) << 16) | d->command : IDCANCEL);
}

// Fills the list with every step's description, newest first, and widens the drop-down so that
// the longest fits. False when a description cannot be read (the history is then cleared).
bool Fill(HWND dialog, tDROPDOWN* d)
{
    tUNDOSTACK* stack = StackOf(d->command);
    uint32_t n = stack ? UndoStack_GetRecordCount(stack) : 0;
    HDC dc = GetDC(d->list);
    // The widths must be measured in the list's own font; a fresh DC has the system font selected.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(d->list, WM_GETFONT, 0, 0)));
    int widest = 0;
    bool ok = true;
    for (uint32_t i = 0; i < n; ++i) {
        wchar_t text[UNDO_DESCRIPTION_CHARS] = L"";
        if (NK_FAILED(UndoStack_GetTopDescription(stack, i, text, UNDO_DESCRIPTION_CHARS))) {
            // Leaves the loop but not the function, so that the DC is still restored and released.
            ok = false;
            break;
        }
        SendMessageW(d->list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        SIZE size = {};
        GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
        widest = std::max(widest, static_cast<int>(size.cx));
    }
    SelectObject(dc, old);
    ReleaseDC(d->list, dc);
    RECT list;
    GetWindowRect(d->list, &list);
    // Pixels: the text, an edge on both sides, the scroll bar and a small margin. With a widest
    // text of 300, edges of 2 and a bar of 17 this is 329; a list 225 wide then grows by 104, and
    // a wider one is not shrunk.
    const int want = widest + 2 * GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXVSCROLL) + 8;
    const int extra = std::max(0, want - static_cast<int>(list.right - list.left));
    RECT outer;
    GetWindowRect(dialog, &outer);
    const int width = outer.right - outer.left + extra;
    SetWindowPos(dialog, nullptr, d->button.left, d->button.bottom, width, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client;
    // Read after the resize, since the list and the text line are laid out in the new client area.
    GetClientRect(dialog, &client);
    RECT text;
    GetWindowRect(d->text, &text);
    const int textHeight = text.bottom - text.top;
    SetWindowPos(d->list, nullptr, 0, 0, client.right, client.bottom - textHeight - 2, SWP_NOZORDER);
    SetWindowPos(d->text, nullptr, 0, client.bottom - textHeight, client.right, textHeight, SWP_NOZORDER);
    return ok;
}

int ItemAt(tDROPDOWN* d, POINT inList)
{
    LRESULT hit = SendMessageW(d->list, LB_ITEMFROMPOINT, 0, MAKELPARAM(inList.x, inList.y));
    // The high word is set for a point outside the client area, where the low word would still
    // name the nearest item.
    return HIWORD(hit) ? -1 : static_cast<int>(LOWORD(hit));
}

// The list's own mouse handling is replaced: the pointer moves the caret, a release chooses.
LRESULT CALLBACK ListProc(HWND list, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data)
{
    tDROPDOWN* d = reinterpret_cast<tDROPDOWN*>(data);
    HWND dialog = GetParent(list);
    switch (msg) {
    case WM_MOUSEMOVE: {
        POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        RECT client;
        GetClientRect(list, &client);
        // With the button held, the capture keeps moves coming from outside the list. Above or
        // below it the timer takes over; setting it again under the same id replaces it.
        if (d->tracking && (pt.y < 0 || pt.y >= client.bottom)) {
            SetTimer(dialog, kScrollTimer, kScrollPeriod, nullptr);
        } else {
            KillTimer(dialog, kScrollTimer);
            int item = ItemAt(d, pt);
            if (item >= 0 && item != Caret(d))
                SelectToCaret(d, item);
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
        // The press is kept from the list, whose own handling would start a selection of its own.
        d->tracking = true;
        SetCapture(list);
        return 0;
    case WM_LBUTTONUP:
        // A release whose press was not in the list, such as that of the click on the button,
        // chooses nothing.
        if (d->tracking) {
            d->tracking = false;
            Choose(dialog, d);
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        return 0;
    case WM_GETDLGCODE:
        // Without this the dialog manager would take Enter, Escape and the arrows before
        // WM_KEYDOWN gets here.
        return DLGC_WANTALLKEYS | DefSubclassProc(list, msg, wp, lp);
    case WM_KEYDOWN:
        switch (wp) {
        case VK_UP: case VK_LEFT: SelectToCaret(d, Caret(d) - 1); return 0;
        case VK_DOWN: case VK_RIGHT: SelectToCaret(d, Caret(d) + 1); return 0;
        case VK_RETURN: Choose(dialog, d); return 0;
        case VK_ESCAPE: Finish(dialog, d, IDCANCEL); return 0;
        default: break;
        }
        break;
    case WM_CAPTURECHANGED:
        d->tracking = false;
        KillTimer(dialog, kScrollTimer);
        break;
    case WM_RBUTTONUP: {
        HMENU menu = CreatePopupMenu();
        tUNDOBUFFER* u = Project_GetUndoManager(g_CurrentProject);
        bool any = u && (UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(u)) > 0 ||
                         UndoStack_GetRecordCount(UndoBuffer_GetRedoStack(u)) > 0);
        AppendMenuW(menu, MF_STRING | (any ? MF_ENABLED : MF_GRAYED), ID_EDIT_CLEAR_EDIT_HISTORY,
                    L"Clear Edit &History...");
        POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        ClientToScreen(list, &pt);
        // TPM_RETURNCMD hands the id back here; a dismissed menu gives 0 and the list stays open.
        int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, 0, dialog, nullptr);
        DestroyMenu(menu);
        if (chosen == ID_EDIT_CLEAR_EDIT_HISTORY)
            Finish(dialog, d, ID_EDIT_CLEAR_EDIT_HISTORY);
        return 0;
    }
    default:
        break;
    }
    return DefSubclassProc(list, msg, wp, lp);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null for the messages that come before WM_INITDIALOG.
    tDROPDOWN* d = reinterpret_cast<tDROPDOWN*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<tDROPDOWN*>(lp);
        SetWindowLongPtrW(dialog, DWLP_USER, lp);
        g_open = dialog;
        d->list = GetDlgItem(dialog, IDC_UNDOHISTORY_LIST);
        d->text = GetDlgItem(dialog, IDC_UNDOHISTORY_TEXT);
        SetWindowSubclass(d->list, ListProc, 1, reinterpret_cast<DWORD_PTR>(d));
        if (!Fill(dialog, d)) {
            // A history whose file cannot be read goes, and says why.
            tUNDOBUFFER* u = Project_GetUndoManager(g_CurrentProject);
            UndoHistory_ClearEditHistory(g_CurrentProject, 0);
            const tUNDOSERVICES* sv = UndoBuffer_GetServices();
            if (u && sv->pfnErrorBox)
                sv->pfnErrorBox(1, NK_E_BADDATA);
            // Neither timer nor capture exists yet, so the dialog can end without Finish.
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        // The newest step starts out selected, so Enter at once means one step.
        SelectToCaret(d, 0);
        SetFocus(d->list);
        return FALSE;
    }
    case WM_VKEYTOITEM:
        return -1;   // the list's own keys are handled where they arrive
    case WM_TIMER:
        if (wp == kScrollTimer && d) {
            POINT pt;
            GetCursorPos(&pt);
            ScreenToClient(d->list, &pt);
            SelectToCaret(d, Caret(d) + (pt.y < 0 ? -1 : 1));
            // Keeps two items in view above the caret: at caret 7 the list starts with item 5.
            SendMessageW(d->list, LB_SETTOPINDEX, static_cast<WPARAM>(std::max(0, Caret(d) - 2)), 0);
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            Choose(dialog, d);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            Finish(dialog, d, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        if (d)
            RemoveWindowSubclass(d->list, ListProc, 1);
        if (g_open == dialog)
            g_open = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

INT_PTR UndoHistory_ShowDropDown(HWND owner, int32_t command, const RECT* button)
{
    if ((command != ID_EDIT_UNDO && command != ID_EDIT_REDO) || !button)
        return 0;
    if (g_open) {
        // The first call then returns IDCANCEL from its own dialog loop, and this one reports that
        // nothing opened.
        EndDialog(g_open, IDCANCEL);
        return 0;
    }
    tUNDOSTACK* stack = StackOf(command);
    if (!stack || UndoStack_GetRecordCount(stack) == 0)
        return 0;
    static const CTemplate kTemplate;
    tDROPDOWN d = {};
    d.command = command;
    d.button = *button;
    INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), kTemplate.Get(), owner, DialogProc,
                                             reinterpret_cast<LPARAM>(&d));
    // IDCANCEL and a dialog that could not be made (-1) match neither branch. Both actions wait
    // until the dialog is gone.
    if (result == ID_EDIT_CLEAR_EDIT_HISTORY)
        UndoHistory_ClearEditHistory(g_CurrentProject, 1);
    else if (result > 0xFFFF)
        UndoHistory_RunSteps(command, static_cast<int32_t>(result >> 16));
    return result;
}
