/*
 * Lets the user pick one or several entries from a list whose texts come from a callback, with
 * optional play and stop buttons. SelectOneDlg_Run keeps a parameter block on its stack;
 * WM_INITDIALOG attaches it to the window as a property, and later messages find it there until
 * WM_DESTROY. Confirming writes the chosen indexes to the caller's list and ends the modal loop
 * with 1, cancelling ends it with 2. Hooks supply the modal loop and the preview; without a loop
 * hook a local one runs. Shared state admits one dialog at a time and remembers its size.
 */
#include "framework/select_one.h"

#include <commctrl.h>

#include <algorithm>

#include "framework/command_icons.h"
#include "framework/helpers.h"
#include "framework/nkapp.h"
#include "nklang.h"
#include "resources/command_ids.h"
#include "resources/framework_res.h"

namespace {

// The parameter block handed to the dialog.
struct tSELECTONEBLOCK {
    HWND dialog;
    uint32_t flags;
    // Goes both ways: its indexes are preselected on opening and replaced by the choice on
    // confirming. With null nothing is preselected or stored.
    tNKLIST* selection;
    void* data;
    const wchar_t* label;
    PFNSELECTONECALLBACK callback;
    // Measures from the template, in pixels.
    int listGap;    // between the list's bottom and the buttons' top
    int margin;     // the list's left
    int buttonGap;  // between OK and Cancel
    int listTop;
    // Null without SELECTONE_PREVIEW or when creating it failed; the dialog works without it.
    HWND toolbar;
    // The plain loop's result when there is no shell.
    int ownResult;
};

// Process-wide: one dialog at a time, the preview it started, the size the next one opens at.
struct tSELECTONESTATE {
    bool running;
    // Set when the start hook has been called. It is not cleared when a preview ends by itself,
    // just by StopPreview.
    bool playing;
    // Whole window size in pixels, frame included, taken when a dialog is destroyed. It is 0 until
    // then, and the template's size applies.
    int lastWidth;
    int lastHeight;
    tSELECTONEHOOKS hooks;
};
tSELECTONESTATE g_SelectOne;

const wchar_t kBlockProp[] = L"Tovin.SelectOne";

// Null before WM_INITDIALOG and after WM_DESTROY. Windows sends a dialog some messages outside
// that span, so callers check the result.
tSELECTONEBLOCK* Block(HWND dialog)
{
    return static_cast<tSELECTONEBLOCK*>(GetPropW(dialog, kBlockProp));
}

// In the dialog's client coordinates. A missing child gives an empty rectangle at 0, 0, so callers
// test for the control where that matters.
RECT ChildRect(HWND dialog, int id)
{
    RECT r = {};
    if (HWND child = GetDlgItem(dialog, id)) {
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
}

int Width(const RECT& r)
{
    return r.right - r.left;
}
int Height(const RECT& r)
{
    return r.bottom - r.top;
}

void EndModal(HWND dialog, int result)
{
    if (g_SelectOne.hooks.pfnEndModal) {
        g_SelectOne.hooks.pfnEndModal(dialog, result);
        return;
    }
    // The result is stored before hiding, since hiding is what ends RunOwnLoop. The window is not
    // destroyed here; the loop does that once it has left.
    if (tSELECTONEBLOCK* b = Block(dialog))
        b->ownResult = result;
    ShowWindow(dialog, SW_HIDE);
}

// Without the shell: dispatch with dialog navigation until the dialog hides or goes.
int RunOwnLoop(HWND dialog, tSELECTONEBLOCK* block, HWND refocus)
{
    // Cancelled is the starting value, so a dialog that disappears without going through EndModal
    // counts as cancelled.
    block->ownResult = 2;
    MSG msg;
    // The comparison with 0 ends the loop on WM_QUIT, which gives 0, and on an error, which gives
    // -1.
    while (IsWindow(dialog) && IsWindowVisible(dialog) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (IsWindow(dialog))
        DestroyWindow(dialog);
    if (refocus && IsWindow(refocus))
        SetFocus(refocus);
    // The block belongs to SelectOneDlg_Run and outlives the window, so it can still be read here.
    return block->ownResult;
}

void StopPreview()
{
    if (g_SelectOne.hooks.pfnPreviewStop)
        g_SelectOne.hooks.pfnPreviewStop();
    g_SelectOne.playing = false;
}

void CreateToolbar(HWND dialog, tSELECTONEBLOCK* b)
{
    // Created with no size and told not to place itself: Layout asks the toolbar for its size and
    // positions it.
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                              WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NORESIZE |
                                  CCS_NODIVIDER | CCS_NOPARENTALIGN,
                              0, 0, 0, 0, dialog, reinterpret_cast<HMENU>((INT_PTR)SELECTONE_TOOLBAR_ID),
                              NkApp_GetInstance(), nullptr);
    if (!tb)
        return;
    // The toolbar must know the structure size before buttons are added.
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    (void)CommandIcons_ApplyToToolbar(tb);
    // The application toolbar's play and stop images.
    TBBUTTON buttons[2] = {};
    const int images[2] = {43, 45};
    const int commands[2] = {ID_TRANSPORT_PLAY, ID_TRANSPORT_STOP};
    for (int i = 0; i < 2; ++i) {
        buttons[i].iBitmap = images[i];
        buttons[i].idCommand = commands[i];
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE;
    }
    SendMessageW(tb, TB_ADDBUTTONSW, 2, reinterpret_cast<LPARAM>(buttons));
    b->toolbar = tb;
}

// Works upwards from the bottom edge. The list and the label keep their top left corner and just
// change size.
void Layout(HWND dialog, int w, int h)
{
    tSELECTONEBLOCK* b = Block(dialog);
    HWND list = GetDlgItem(dialog, IDC_SELECTONE_LIST);
    if (!b || !list)
        return;
    const int m = b->margin;
    HWND ok = GetDlgItem(dialog, IDOK);
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    int listBottom = h - m;
    if (ok && cancel) {
        const RECT okRect = ChildRect(dialog, IDOK);
        const RECT cancelRect = ChildRect(dialog, IDCANCEL);
        const int buttonHeight = Height(cancelRect);
        // With height 300, margin 10, buttons 23 high and a list gap of 8, the buttons start at
        // 267 and the list ends at 259.
        const int top = h - m - buttonHeight;
        SetWindowPos(cancel, nullptr, w - m - Width(cancelRect), top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Twice the OK width stands for both buttons, which relies on Cancel being equally wide.
        // With width 400, margin 10, gap 6 and buttons of 75, Cancel starts at 315 and OK at 234,
        // ending at 309.
        SetWindowPos(ok, nullptr, w - m - b->buttonGap - 2 * Width(okRect), top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        listBottom = top - b->listGap;
    }
    const RECT listRect = ChildRect(dialog, IDC_SELECTONE_LIST);
    // The max guards against a window smaller than the fixed parts, which would give a negative
    // size.
    SetWindowPos(list, nullptr, 0, 0, std::max(0, w - m - static_cast<int>(listRect.left)),
                 std::max(0, listBottom - static_cast<int>(listRect.top)), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (b->toolbar) {
        SIZE size = {};
        SendMessageW(b->toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
        SetWindowPos(b->toolbar, nullptr, m, listBottom + 2, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (HWND label = GetDlgItem(dialog, IDC_SELECTONE_LABEL)) {
        const RECT labelRect = ChildRect(dialog, IDC_SELECTONE_LABEL);
        SetWindowPos(label, nullptr, 0, 0, std::max(0, w - m - static_cast<int>(labelRect.left)), Height(labelRect),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(dialog, nullptr, TRUE);
}

void MinTrackSize(HWND dialog, MINMAXINFO* info)
{
    tSELECTONEBLOCK* b = Block(dialog);
    if (!b)
        return;
    const int m = b->margin;
    RECT client = {0, 0, 2 * m, b->listTop + m};
    if (GetDlgItem(dialog, IDOK) && GetDlgItem(dialog, IDCANCEL)) {
        const RECT ok = ChildRect(dialog, IDOK);
        const RECT cancel = ChildRect(dialog, IDCANCEL);
        // The width at which both buttons still fit and the height at which the list has shrunk to
        // nothing. Buttons of 75, gap 6 and margin 10 give 75 + 6 + 75 + 20 = 176.
        client.right = Width(ok) + b->buttonGap + Width(cancel) + 2 * m;
        client.bottom = b->listTop + m + Height(cancel) + b->listGap;
    }
    // The tracking size counts the whole window, so the frame is added to the client size. The max
    // below keeps a larger minimum the system has already set.
    AdjustWindowRectEx(&client, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)));
    info->ptMinTrackSize.x = std::max(info->ptMinTrackSize.x, client.right - client.left);
    info->ptMinTrackSize.y = std::max(info->ptMinTrackSize.y, client.bottom - client.top);
}

// Asks the callback for the count, then for each entry's text and, unless the text call answered
// 1, its item value. 0xFFFF goes in place of an index where no entry is meant.
void FillList(HWND list, tSELECTONEBLOCK* b)
{
    if (!b->callback)
        return;
    const int32_t count = b->callback(b->data, SELECTONE_OP_COUNT, 0xFFFF, nullptr, 0);
    if (count <= 0)
        return;
    // Painting is off while entries are added. The break below leaves just the loop, so painting
    // is switched on again even when the list runs out of memory.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_INITSTORAGE, count, static_cast<LPARAM>(count) * 32);
    HDC dc = GetDC(list);
    // The list's own font must be selected for the widths to match what is drawn; the old one goes
    // back before the DC is released.
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
    int widest = 0;
    wchar_t text[SELECTONE_MAXTEXT + 1];
    for (int32_t i = 0; i < count; ++i) {
        text[0] = 0;
        const int32_t answer = b->callback(b->data, SELECTONE_OP_TEXT, i, text, SELECTONE_MAXTEXT);
        // Ends the text even if the callback filled all SELECTONE_MAXTEXT characters.
        text[SELECTONE_MAXTEXT] = 0;
        const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        if (at < 0)
            break;
        SIZE extent = {};
        if (GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &extent))
            widest = std::max(widest, static_cast<int>(extent.cx));
        // An answer of 1 leaves the item data at 0, which Play takes as nothing to play.
        if (answer != 1) {
            const int32_t item = b->callback(b->data, SELECTONE_OP_ITEM, i, nullptr, 0);
            SendMessageW(list, LB_SETITEMDATA, at, item);
        }
    }
    SelectObject(dc, oldFont);
    ReleaseDC(list, dc);
    // A little room beyond the widest text, so that its last letter is not against the edge.
    SendMessageW(list, LB_SETHORIZONTALEXTENT, widest + 4, 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// Takes the selection as an array of 32-bit indexes. A single-choice list uses the first and
// ignores the rest.
void Preselect(HWND list, tSELECTONEBLOCK* b)
{
    if (!b->selection || b->selection->nCount <= 0)
        return;
    const auto* indexes = static_cast<const int32_t*>(b->selection->pItems);
    if (b->flags & SELECTONE_SINGLE) {
        SendMessageW(list, LB_SETCURSEL, indexes[0], 0);
        return;
    }
    for (int32_t i = 0; i < b->selection->nCount; ++i)
        SendMessageW(list, LB_SETSEL, TRUE, indexes[i]);
    // The caret goes to the first index given, which also scrolls it fully into view.
    SendMessageW(list, LB_SETCARETINDEX, indexes[0], FALSE);
}

BOOL InitDialog(HWND dialog, tSELECTONEBLOCK* b)
{
    // Attached before anything else, so that messages sent during the setup below already find the
    // block.
    SetPropW(dialog, kBlockProp, b);
    b->dialog = dialog;
    RECT listRect = ChildRect(dialog, IDC_SELECTONE_LIST);
    const RECT okRect = ChildRect(dialog, IDOK);
    const RECT cancelRect = ChildRect(dialog, IDCANCEL);
    // Measured while the template's controls are still there and unmoved, because the list, and
    // with SELECTONE_NOBUTTONS the buttons too, are destroyed below. A list ending at 150 and
    // Cancel starting at 158 give a gap of 8.
    b->listGap = cancelRect.top - listRect.bottom;
    b->buttonGap = cancelRect.left - okRect.right;
    b->margin = listRect.left;
    b->listTop = listRect.top;

    if (b->label)
        SetDlgItemTextW(dialog, IDC_SELECTONE_LABEL, b->label);
    HWND templateList = GetDlgItem(dialog, IDC_SELECTONE_LIST);
    // Fetched before the list is destroyed: a window made with CreateWindowExW does not receive
    // the dialog's font.
    const HFONT font = templateList ? reinterpret_cast<HFONT>(SendMessageW(templateList, WM_GETFONT, 0, 0)) : nullptr;
    if (templateList)
        DestroyWindow(templateList);
    if (b->flags & SELECTONE_NOBUTTONS) {
        if (HWND ok = GetDlgItem(dialog, IDOK))
            DestroyWindow(ok);
        if (HWND cancel = GetDlgItem(dialog, IDCANCEL))
            DestroyWindow(cancel);
        // Without buttons the list takes over their room.
        listRect.bottom = okRect.bottom;
    }
    if (b->flags & SELECTONE_PREVIEW)
        CreateToolbar(dialog, b);

    const wchar_t* listClass = NkGetString(NkApp_GetLanguage(), IDS_SELECTONE_LISTCLASS);
    if (!listClass || !*listClass)
        listClass = L"LISTBOX";
    // The style must fit the messages used later: LB_SETCURSEL and LB_GETCURSEL are for
    // single-choice lists, LB_SETSEL and LB_GETSELITEMS for multiple-choice ones.
    const DWORD style = (b->flags & SELECTONE_SINGLE) ? 0x50B30141u : 0x50B30941u;
    HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, listClass, L"", style, listRect.left, listRect.top, Width(listRect),
                                Height(listRect), dialog, reinterpret_cast<HMENU>((INT_PTR)IDC_SELECTONE_LIST),
                                NkApp_GetInstance(), nullptr);
    if (!list)
        return TRUE;
    // Keep the tab order: the list first, as in the template.
    SetWindowPos(list, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (font)
        SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Follows the font, which the width measurement reads, and precedes Preselect, which needs the
    // entries to exist.
    FillList(list, b);
    Preselect(list, b);
    SetFocus(list);
    // FALSE tells the dialog manager that the focus has been set; TRUE would let it move the
    // focus.
    return FALSE;
}

void Choose(HWND dialog, tSELECTONEBLOCK* b)
{
    HWND list = GetDlgItem(dialog, IDC_SELECTONE_LIST);
    if (b->selection && list) {
        (void)NkList_DeleteList(b->selection, 0, -1, 0);
        if (b->flags & SELECTONE_SINGLE) {
            // With nothing selected this is negative and no index is stored, yet the dialog still
            // ends with 1.
            const LRESULT at = SendMessageW(list, LB_GETCURSEL, 0, 0);
            if (at >= 0)
                (void)List_InsertAt(b->selection, -1, static_cast<uint32_t>(at));
        } else {
            int indexes[SELECTONE_MAXSELECTED];
            // Takes at most SELECTONE_MAXSELECTED indexes. An error gives a negative count, and
            // the loop does not run.
            const LRESULT n = SendMessageW(list, LB_GETSELITEMS, SELECTONE_MAXSELECTED, reinterpret_cast<LPARAM>(indexes));
            for (LRESULT i = 0; i < n; ++i)
                (void)List_InsertAt(b->selection, -1, static_cast<uint32_t>(indexes[i]));
        }
    }
    EndModal(dialog, 1);
}

void Play(HWND dialog, tSELECTONEBLOCK* b)
{
    HWND list = GetDlgItem(dialog, IDC_SELECTONE_LIST);
    if (!list)
        return;
    LRESULT at = LB_ERR;
    if (b->flags & SELECTONE_SINGLE) {
        at = SendMessageW(list, LB_GETCURSEL, 0, 0);
    } else {
        int first = -1;
        // In a multiple-choice list the first selected entry is the one played.
        if (SendMessageW(list, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&first)) == 1)
            at = first;
    }
    if (at < 0)
        return;
    const LRESULT item = SendMessageW(list, LB_GETITEMDATA, at, 0);
    // Leaves before StopPreview, so an entry without an item value does not interrupt a running
    // preview.
    if (!item || item == LB_ERR)
        return;
    StopPreview();
    if (g_SelectOne.hooks.pfnPreviewStart) {
        g_SelectOne.hooks.pfnPreviewStart(reinterpret_cast<void*>(item));
        g_SelectOne.playing = true;
    }
}

INT_PTR CALLBACK SelectOneProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
        return InitDialog(dialog, reinterpret_cast<tSELECTONEBLOCK*>(lParam));
    tSELECTONEBLOCK* b = Block(dialog);
    if (!b)
        return FALSE;
    switch (msg) {
    case WM_SIZE: Layout(dialog, LOWORD(lParam), HIWORD(lParam)); return TRUE;
    case WM_GETMINMAXINFO: MinTrackSize(dialog, reinterpret_cast<MINMAXINFO*>(lParam)); return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // Esc and the close box reach a dialog as IDCANCEL as well, so it can be cancelled without
        // a Cancel button.
        if (id == IDCANCEL) {
            EndModal(dialog, 2);
        } else if (id == IDOK) {
            Choose(dialog, b);
        } else if (id == IDC_SELECTONE_LIST) {
            // A list box does not report LBN_SELCHANGE for selections made by message, so
            // Preselect cannot close the dialog through SELECTONE_CHANGECHOOSES.
            if ((code == LBN_SELCHANGE && (b->flags & SELECTONE_CHANGECHOOSES)) ||
                (code == LBN_DBLCLK && (b->flags & SELECTONE_DBLCLKCHOOSES)))
                Choose(dialog, b);
        } else if (id == ID_TRANSPORT_PLAY) {
            Play(dialog, b);
        } else if (id == ID_TRANSPORT_STOP) {
            StopPreview();
        } else {
            return FALSE;
        }
        return TRUE;
    }
    case WM_HELP:
        if (b->callback)
            b->callback(b->data, SELECTONE_OP_HELP, 0xFFFF, reinterpret_cast<void*>(lParam), 0);
        return TRUE;
    case WM_ACTIVATE:
        // The hook gets the dialog on activation and null on deactivation.
        if (g_SelectOne.hooks.pfnSetModelessDialog)
            g_SelectOne.hooks.pfnSetModelessDialog(LOWORD(wParam) != WA_INACTIVE ? dialog : nullptr);
        return FALSE;
    case WM_DESTROY: {
        b->dialog = nullptr;
        RECT r;
        if (GetWindowRect(dialog, &r)) {
            g_SelectOne.lastWidth = Width(r);
            g_SelectOne.lastHeight = Height(r);
        }
        if (b->toolbar) {
            DestroyWindow(b->toolbar);
            b->toolbar = nullptr;
        }
        if (g_SelectOne.playing)
            StopPreview();
        // From here Block answers null and later messages are ignored, so nothing reaches the
        // block once SelectOneDlg_Run has returned.
        RemovePropW(dialog, kBlockProp);
        return FALSE;
    }
    default: return FALSE;
    }
}

} // namespace

// The structure is copied, so the caller need not keep it; null clears the hooks. The functions
// must stay callable for as long as they are set.
void SelectOneDlg_SetHooks(const tSELECTONEHOOKS* hooks)
{
    g_SelectOne.hooks = hooks ? *hooks : tSELECTONEHOOKS{};
}

bool SelectOneDlg_Run(void* data, uint32_t flags, const wchar_t* title, const wchar_t* label,
                      PFNSELECTONECALLBACK callback, tNKLIST* selection, HWND owner, const RECT* exclusion)
{
    const tSELECTONEHOOKS& hooks = g_SelectOne.hooks;
    // A second call while a dialog is open does not queue: it ends the open one as cancelled, if
    // the hooks allow, and fails itself.
    if (g_SelectOne.running) {
        HWND modal = hooks.pfnModalWindow ? hooks.pfnModalWindow() : nullptr;
        if (modal && hooks.pfnEndModal)
            hooks.pfnEndModal(modal, 2);
        return false;
    }
    // Lives on this stack while the window points to it, so a loop hook must not return with the
    // dialog still handling messages.
    tSELECTONEBLOCK block = {};
    block.flags = flags;
    block.selection = selection;
    block.data = data;
    block.label = label;
    block.callback = callback;
    g_SelectOne.running = true;
    // Refuses to open above another modal window; running is taken back, or later calls would be
    // turned away for good.
    if (hooks.pfnModalWindow && hooks.pfnModalWindow()) {
        g_SelectOne.running = false;
        return false;
    }
    // Read before the dialog exists, because InitDialog moves the focus to the list.
    HWND focus = GetFocus();
    HWND dialog = NkCreateDialogParam(NkApp_GetLanguage(), IDD_SELECTONE, owner, SelectOneProc,
                                      reinterpret_cast<LPARAM>(&block));
    if (!dialog) {
        g_SelectOne.running = false;
        return false;
    }
    // Resized before centering, so that the final size is what gets centered.
    if (g_SelectOne.lastWidth > 0 && g_SelectOne.lastHeight > 0)
        SetWindowPos(dialog, nullptr, 0, 0, g_SelectOne.lastWidth, g_SelectOne.lastHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Dlg_CenterOverOwner(dialog);
    if (title)
        SetWindowTextW(dialog, title);
    ShowWindow(dialog, SW_SHOWNORMAL);
    RECT client;
    GetClientRect(dialog, &client);
    // Gives the toolbar its first size and place even if no WM_SIZE has come.
    Layout(dialog, client.right, client.bottom);

    int clickedInside = 0;
    const int result = hooks.pfnRunModalLoop
                           ? hooks.pfnRunModalLoop(dialog, 0, 0, exclusion, &clickedInside, focus)
                           : RunOwnLoop(dialog, &block, focus);
    g_SelectOne.running = false;
    return result == 1;
}

bool SelectOneDlg_IsRunning()
{
    return g_SelectOne.running;
}

bool SelectOneDlg_IsPlaying()
{
    return g_SelectOne.playing;
}

// 0 by 0 until a first dialog has been destroyed.
SIZE SelectOneDlg_GetRememberedSize()
{
    return SIZE{g_SelectOne.lastWidth, g_SelectOne.lastHeight};
}
