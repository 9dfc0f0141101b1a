// The frame's toolbar windows (ids 101-111): dock items in toolbar mode holding a wrapped toolbar,
// their customisation, the press-and-hold transport buttons and the main toolbar's state.
#include "shell/toolbars.h"

#include <string.h>
#include <wchar.h>

#include "framework/command_icons.h"
#include "framework/keymap.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "resources/command_ids.h"
#include "resources/desk_res.h"
#include "resources/frame_res.h"
#include "shell/app_services.h"
#include "shell/dispatch.h"
#include "shell/dispatch_unbuilt.h"
#include "shell/mainframe.h"
#include "shell/mainframe_dock.h"
#include "shell/mainframe_glue.h"
#include "shell/toolbar_buttons.h"
#include "shell/undo_dropdown.h"

namespace {

// The toolbar window's client record, behind its dock item.
struct tTOOLBARWND {
    // The handle Toolbar_Create returns: a window around the real toolbar, which InnerToolbar
    // reaches as its child. It is null until WM_CREATE has made it, so code that can run earlier
    // checks it.
    HWND wrapper;
    // The toolbar's own tooltip control, filled in by Toolbar_Create. Mouse messages are relayed
    // to it and its notifications are recognised by this handle.
    HWND tooltip;
    int32_t width, height;
    // Number of valid entries in set. It stays at or below TOOLBAR_MAXBUTTONS because saving and
    // applying loop over it.
    int32_t buttonCount;
    tTOOLBARENTRY set[TOOLBAR_MAXBUTTONS];
};

constexpr uint32_t kToolbarItemFlags = DIF_DOCKABLE | DIF_CHILD | DIF_TOOLBAR;   // 19
// Customisation items from this number on stand for scripts: item 63 is ID_SCRIPT_FIRST.
constexpr int kButtonCount = 63;   // rows of the button table that customisation offers

// Open toolbars by id minus TOOLBAR_MAIN, null when closed. ToolbarWnd_Reparent enters an item and
// ToolbarWnd_Destroy takes it out; the array doesn't own the items.
tDOCKITEM* s_Items[TOOLBAR_LAST - TOOLBAR_MAIN + 1];
// True from TBN_BEGINADJUST to TBN_ENDADJUST, so that the single changes made in the dialog aren't
// saved one by one.
bool s_Customizing;
int s_HeldButton;                  // the press-and-hold button being held, 0 none
// The pressed state last sent to the frame; a redraw sends another message only when the state
// differs from it.
bool s_HeldPressed;

tTOOLBARWND* Client(tDOCKITEM* item)
{
    return static_cast<tTOOLBARWND*>(DockItem_GetClient(item));
}

HWND InnerToolbar(tDOCKITEM* item)
{
    // A null item and an item without its wrapper both give null, so callers can test the result
    // alone.
    tTOOLBARWND* w = item ? Client(item) : nullptr;
    if (!w || !w->wrapper)
        return nullptr;
    return GetWindow(w->wrapper, GW_CHILD);
}

int IdOf(tDOCKITEM* item)
{
    // The slot holds the toolbar id, which also numbers the control and the toolbar's stored
    // metric blocks.
    return static_cast<int>(item->slot);
}

// The client size the toolbar needs: its buttons' width and height (at least 21) and the margin
// the wrapper sits at.
SIZE ClientSizeFor(HWND tb)
{
    SIZE size = {};
    SendMessageW(tb, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
    const LRESULT buttonSize = SendMessageW(tb, TB_GETBUTTONSIZE, 0, 0);
    const int h = HIWORD(buttonSize) > 21 ? HIWORD(buttonSize) : 21;
    // Buttons 300 wide and 18 high give 5 + 300 + 3 = 308 by 21 + 2 = 23.
    return SIZE{5 + static_cast<int>(size.cx) + 3, h + 2};
}

// The dock window takes the toolbar's size plus its non-client insets.
void FitToToolbar(tDOCKITEM* item)
{
    HWND tb = InnerToolbar(item);
    if (!tb || !item->hwnd)
        return;
    const SIZE client = ClientSizeFor(tb);
    RECT r = {0, 0, client.cx, client.cy};
    // The insets run left, top, right, bottom and each pushes its edge outwards: a 308 by 23
    // client with insets of 4 needs a 316 by 31 window.
    r.left -= item->ncInsets[0];
    r.top -= item->ncInsets[1];
    r.right += item->ncInsets[2];
    r.bottom += item->ncInsets[3];
    SetWindowPos(item->hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A docked toolbar's new size affects the rows, so they are laid out again; a floating one
    // needs only the resize.
    if (item->frame && DockItem_GetState(item) == DOCKSTATE_DOCKED)
        MainFrame_LayoutToolbarRows(item->frame, nullptr, nullptr);
}

void ReadBack(tDOCKITEM* item)
{
    tTOOLBARWND* w = Client(item);
    w->buttonCount = Toolbar_ReadButtons(InnerToolbar(item), w->set, TOOLBAR_MAXBUTTONS);
    // Toolbar_ReadButtons returns the toolbar's full count even when it filled fewer entries.
    // Without the limit, later loops would run past the end of set.
    if (w->buttonCount > TOOLBAR_MAXBUTTONS)
        w->buttonCount = TOOLBAR_MAXBUTTONS;
}

// Stores the record's copy, not the live buttons, so ReadBack has to run first. An empty set
// clears the stored one, and the next load gives the built-in set.
void SaveSet(tDOCKITEM* item)
{
    tTOOLBARWND* w = Client(item);
    Toolbar_SaveSet(IdOf(item), w->set, w->buttonCount);
}

// "Play (Space)": the button's text and the key of its command in the lists the menus read.
void TipText(int command, wchar_t* text, int capacity)
{
    Toolbar_GetCommandText(command, text, capacity);
    KeyMap_AppendShortcutParen(text, capacity, command, KeyMap_MenuLists(), 3);
}

void ShowRippleMenu(HWND owner, const RECT* button)
{
    HMENU popup = App_LoadPopupMenu(IDM_AUTORIPPLE, 0);
    if (!popup)
        return;
    const UINT current = g_Prefs.autoExecutePostEditRippleCommand;
    for (UINT id : {ID_EDIT_RIPPLE_AFFECTED_TRACKS, ID_EDIT_RIPPLE_ALL_AFFECTED, ID_EDIT_RIPPLE_ALL})
        CheckMenuItem(popup, id, MF_BYCOMMAND | (id == current ? MF_CHECKED : MF_UNCHECKED));
    KeyMap_AddMenuShortcuts(popup, KeyMap_MenuLists(), 3, false);
    // The button's rectangle is already in screen coordinates; the menu opens under its lower left
    // corner.
    POINT at = {button->left, button->bottom};
    const int chosen = App_TrackPopupMenu(owner, popup, &at, TPM_LEFTALIGN | TPM_TOPALIGN);
    // 0 means the menu was closed without a choice and the preference stays. A choice is only
    // remembered here, not carried out.
    if (chosen)
        g_Prefs.autoExecutePostEditRippleCommand = static_cast<uint32_t>(chosen);
}

// The frame learns of a held transport button through WM_COMMAND with code 2 (pressed) or 3.
void SendHold(HWND toolbar, int code)
{
    // Nothing is sent while s_HeldButton is 0, so callers set it before the press and clear it
    // after the release.
    if (g_hFrame && s_HeldButton)
        SendMessageW(g_hFrame, WM_COMMAND, MAKEWPARAM(s_HeldButton, code), reinterpret_cast<LPARAM>(toolbar));
}

LRESULT OnNotify(tDOCKITEM* item, NMHDR* hdr)
{
    tTOOLBARWND* w = Client(item);
    HWND tb = InnerToolbar(item);
    switch (hdr->code) {
    case TTN_GETDISPINFOW: {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(hdr);
        // For a toolbar's tip idFrom is the button's command. The text goes into the structure's
        // own 80-character buffer, and the null hinst marks it as text, not a resource.
        TipText(static_cast<int>(hdr->idFrom), info->szText, 80);
        info->lpszText = info->szText;
        info->hinst = nullptr;
        return 0;
    }
    case TBN_GETBUTTONINFOW: {
        auto* info = reinterpret_cast<NMTOOLBARW*>(hdr);
        int count = 0;
        const TBBUTTON* table = Toolbar_GetButtonTable(&count);
        // The dialog asks for items 0, 1, 2 and so on until it gets FALSE, so iItem is a position
        // here, not a command.
        const int i = info->iItem;
        if (i < 0)
            return FALSE;
        if (i < kButtonCount && i < count) {
            info->tbButton = table[i];
        } else {
            // Item 65 becomes ID_SCRIPT_FIRST + 2. A script number past the last, or an image of 0
            // or less, answers FALSE.
            const int command = ID_SCRIPT_FIRST + (i - kButtonCount);
            const int image = command <= ID_SCRIPT_LAST ? ScriptTable_GetImage(command) : -1;
            if (image <= 0)
                return FALSE;
            info->tbButton = {image, command, TBSTATE_ENABLED, BTNS_AUTOSIZE, {}, 0, 0};
        }
        if (info->pszText && info->cchText > 0)
            Toolbar_GetCommandText(info->tbButton.idCommand, info->pszText, info->cchText);
        return TRUE;
    }
    case TBN_DROPDOWN: {
        auto* info = reinterpret_cast<NMTOOLBARW*>(hdr);
        RECT r = {};
        // Here iItem is the button's command, which is what TB_GETRECT expects.
        SendMessageW(tb, TB_GETRECT, static_cast<WPARAM>(info->iItem), reinterpret_cast<LPARAM>(&r));
        // The rectangle is mapped as two points from the toolbar to the screen, where the
        // drop-downs are placed.
        MapWindowPoints(tb, nullptr, reinterpret_cast<POINT*>(&r), 2);
        if (info->iItem == ID_EDIT_UNDO || info->iItem == ID_EDIT_REDO)
            UndoHistory_ShowDropDown(g_hFrame, info->iItem, &r);
        else if (info->iItem == ID_OPTIONS_DO_AUTO_RIPPLE)
            ShowRippleMenu(item->hwnd, &r);
        return TBDDRET_DEFAULT;
    }
    case TBN_CUSTHELP:
        (void)App_ContextHelp(1, item->hwnd, 1010, 0);
        return 0;
    // TRUE permits the change; with 0 the toolbar would refuse to insert or remove buttons.
    case TBN_QUERYINSERT:
    case TBN_QUERYDELETE:
        return TRUE;
    case TBN_BEGINADJUST:
        ReadBack(item);
        SaveSet(item);
        s_Customizing = true;
        return 0;
    case TBN_ENDADJUST:
        // The dialog's result is read, fitted and saved once. The flag falls last, so a change
        // notice raised by the steps before it doesn't save again.
        ReadBack(item);
        FitToToolbar(item);
        SaveSet(item);
        s_Customizing = false;
        return 0;
    case TBN_TOOLBARCHANGE:
        ReadBack(item);
        FitToToolbar(item);
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        // A change outside the dialog is saved at once; during the dialog TBN_ENDADJUST does it.
        if (!s_Customizing)
            SaveSet(item);
        return 0;
    case TBN_RESET:
        // Clearing the stored set has to come first: Toolbar_LoadSet then finds nothing stored and
        // returns the built-in set.
        Toolbar_SaveSet(IdOf(item), nullptr, 0);
        w->buttonCount = Toolbar_LoadSet(IdOf(item), w->set, TOOLBAR_MAXBUTTONS);
        Toolbar_ApplySet(tb, w->set, w->buttonCount);
        FitToToolbar(item);
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        return 0;
    case TBN_BEGINDRAG: {
        auto* info = reinterpret_cast<NMTOOLBARW*>(hdr);
        if (info->iItem == ID_TRANSPORT_REWIND || info->iItem == ID_TRANSPORT_FASTFORWARD) {
            // Both values are set before SendHold, which reads the command from s_HeldButton.
            s_HeldButton = info->iItem;
            s_HeldPressed = true;
            SendHold(tb, TOOLBAR_HOLD_PRESSED);
        }
        return 0;
    }
    case TBN_ENDDRAG:
        if (s_HeldButton) {
            // The release goes out while s_HeldButton still names the command. If the pointer had
            // left the button before, the frame gets a second release.
            SendHold(tb, TOOLBAR_HOLD_RELEASED);
            s_HeldButton = 0;
        }
        return 0;
    case NM_CUSTOMDRAW:
        if (s_HeldButton) {
            // The toolbar redraws when the pointer slides off the held button or back onto it, so
            // the pressed bit is checked here: off sends a release, back on sends a press.
            const bool pressed = (SendMessageW(tb, TB_GETSTATE, static_cast<WPARAM>(s_HeldButton), 0) & TBSTATE_PRESSED) != 0;
            if (pressed != s_HeldPressed) {
                s_HeldPressed = pressed;
                SendHold(tb, pressed ? TOOLBAR_HOLD_PRESSED : TOOLBAR_HOLD_RELEASED);
            }
        }
        return CDRF_DODEFAULT;
    default:
        return 0;
    }
}

LRESULT ToolbarWnd_Proc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTOOLBARWND* w = Client(item);
    HWND hwnd = item->hwnd;
    switch (msg) {
    case WM_CREATE: {
        w->buttonCount = Toolbar_LoadSet(IdOf(item), w->set, TOOLBAR_MAXBUTTONS);
        TBBUTTON records[TOOLBAR_MAXBUTTONS];
        // Commands without a button are left out, so n can be smaller than buttonCount.
        const int n = Toolbar_MakeButtonRecords(w->set, w->buttonCount, records, TOOLBAR_MAXBUTTONS);
        w->wrapper = Toolbar_Create(hwnd, IdOf(item), records, n, &w->tooltip, 0);
        // -1 makes the creation of the dock window fail.
        if (!w->wrapper)
            return -1;
        HWND tb = InnerToolbar(item);
        // The frame's customisation adjusts this toolbar.
        SetWindowLongW(tb, GWL_STYLE, GetWindowLongW(tb, GWL_STYLE) | CCS_ADJUSTABLE);
        if (IdOf(item) == TOOLBAR_MAIN)
            MainToolbar_UpdateState();
        return 0;
    }
    case WM_SIZE:
        w->width = LOWORD(lParam);
        w->height = HIWORD(lParam);
        // The wrapper sits at 3, 1 and takes the rest: a 308 by 23 client leaves 305 by 22. A
        // client smaller than the margin gives 0 instead of a negative size.
        if (w->wrapper)
            MoveWindow(w->wrapper, 3, 1, w->width > 3 ? w->width - 3 : 0, w->height > 1 ? w->height - 1 : 0, TRUE);
        return 0;
    case WM_GETMINMAXINFO:
        if (DockItem_GetState(item) == DOCKSTATE_DOCKED) {
            HWND tb = InnerToolbar(item);
            // This message can arrive before WM_CREATE; the size is then that of an empty toolbar,
            // 5 + 0 + 3 by 21 + 2.
            const SIZE client = tb ? ClientSizeFor(tb) : SIZE{8, 23};
            auto* mm = reinterpret_cast<MINMAXINFO*>(lParam);
            const int width = client.cx + item->ncInsets[0] + item->ncInsets[2];
            const int height = client.cy + item->ncInsets[1] + item->ncInsets[3];
            // Equal minimum and maximum keep a docked toolbar from being resized. A floating one
            // gets the default limits.
            mm->ptMinTrackSize = mm->ptMaxTrackSize = {width, height};
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        if (w->tooltip) {
            MSG m = {hwnd, msg, wParam, lParam, 0, {}};
            SendMessageW(w->tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
        }
        break;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // The wrapper puts its own handle into hwndFrom, so the toolbar's notices match
        // w->wrapper. Requests for tip text are taken from whichever window sent them.
        if (hdr->hwndFrom == w->wrapper || hdr->hwndFrom == w->tooltip || hdr->code == TTN_GETDISPINFOW)
            return OnNotify(item, hdr);
        break;
    }
    case WM_DESTROY: {
        // The window's place is kept for the next time it opens.
        WINDOWPLACEMENT wp = {sizeof(wp)};
        if (GetWindowPlacement(hwnd, &wp))
            Frame_WriteMetricBlock(IdOf(item) + TOOLBAR_PLACEMETRIC, &wp, sizeof(wp));
        break;
    }
    case WM_HELP:
        if (g_hFrame)
            return SendMessageW(g_hFrame, WM_HELP, wParam, lParam);
        break;
    case WM_COMMAND:
        // Button commands go on to the frame with their code and sender unchanged, which the
        // press-and-hold codes rely on. A command with the toolbar's own id stops here.
        if (g_hFrame && LOWORD(wParam) != IdOf(item))
            return SendMessageW(g_hFrame, WM_COMMAND, wParam, lParam);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The toolbar wraps its buttons while docked in a dock bar and follows its dock window.
void ToolbarWnd_Reparent(tDOCKITEM* item, HWND parent)
{
    tTOOLBARWND* w = Client(item);
    const int index = IdOf(item) - TOOLBAR_MAIN;
    // This runs before the early return below, because a null parent must still take the item out
    // of the array.
    if (index >= 0 && index <= TOOLBAR_LAST - TOOLBAR_MAIN)
        s_Items[index] = parent ? item : nullptr;
    if (!parent || !w->wrapper)
        return;
    HWND tb = InnerToolbar(item);
    if (tb) {
        LONG style = GetWindowLongW(tb, GWL_STYLE);
        // The item has a bar while it is docked in one. Without the style a floating toolbar keeps
        // its buttons on one line.
        style = item->bar ? (style | TBSTYLE_WRAPABLE) : (style & ~TBSTYLE_WRAPABLE);
        SetWindowLongW(tb, GWL_STYLE, style);
    }
    if (GetParent(w->wrapper) != parent)
        SetParent(w->wrapper, parent);
}

NKRESULT ToolbarWnd_Create(tDOCKITEM* item, WINDOWPLACEMENT* placement, void*)
{
    WINDOWPLACEMENT saved = {};
    // A stored placement counts only when it is complete and has a width; next comes the caller's,
    // then the fixed one. Only the rectangle is taken, so the caller's show state stays.
    if (Frame_ReadMetricBlock(IdOf(item) + TOOLBAR_PLACEMETRIC, &saved, sizeof(saved)) == sizeof(saved) &&
        saved.rcNormalPosition.right > saved.rcNormalPosition.left) {
        placement->rcNormalPosition = saved.rcNormalPosition;
    } else if (placement->rcNormalPosition.right <= placement->rcNormalPosition.left) {
        placement->rcNormalPosition = {0, 2, 500, 60};
    }
    return NK_S_OK;
}

void ToolbarWnd_Destroy(tDOCKITEM* item)
{
    const int index = IdOf(item) - TOOLBAR_MAIN;
    // The entry is cleared only while it still holds this item, so another item with the same id
    // keeps its place.
    if (index >= 0 && index <= TOOLBAR_LAST - TOOLBAR_MAIN && s_Items[index] == item)
        s_Items[index] = nullptr;
}

const tDOCKITEMOPS kToolbarOps = {ToolbarWnd_Proc, ToolbarWnd_Reparent, ToolbarWnd_Create, ToolbarWnd_Destroy,
                                  [](tDOCKITEM*, int, int) {}, nullptr, nullptr, nullptr};

tDOCKITEM* ItemOf(int id)
{
    const int index = id - TOOLBAR_MAIN;
    if (index < 0 || index > TOOLBAR_LAST - TOOLBAR_MAIN)
        return nullptr;
    return s_Items[index];
}

// The state a menu would give a command: checked, greyed; false when no menu item carries it.
bool MenuStateOf(HMENU menu, UINT command, UINT* state)
{
    const UINT s = GetMenuState(menu, command, MF_BYCOMMAND);
    if (s == static_cast<UINT>(-1))
        return false;
    *state = s;
    return true;
}

// Whether a popup carries a command the toolbar shows.
bool CarriesButton(HMENU popup, HWND toolbar)
{
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
        const UINT id = GetMenuItemID(popup, i);
        // Separators have id 0 and submenus -1. 0 must be skipped because it could match a
        // separator on the toolbar.
        if (id != 0 && id != static_cast<UINT>(-1) && SendMessageW(toolbar, TB_COMMANDTOINDEX, id, 0) >= 0)
            return true;
    }
    return false;
}

// Brings up to date the popups that carry one of the toolbar's commands.
void UpdatePopups(tMAINFRAME* frame, HMENU menu, HWND toolbar)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        HMENU sub = GetSubMenu(menu, i);
        if (!sub)
            continue;
        // The script menu is built, not updated: its items carry no state.
        if (CarriesButton(sub, toolbar) && MainMenu_IdentifyPopup(sub) != POPUP_SCRIPTING)
            MainFrame_OnInitMenuPopup(frame, sub, i, 0);
        // The search goes deeper even when this popup carries no button, since a popup below it
        // may.
        UpdatePopups(frame, sub, toolbar);
    }
}

} // namespace

int Toolbar_Toggle(HWND, int index)
{
    const int id = TOOLBAR_MAIN + index;
    // A bad index or a missing frame also returns 1; 0 is kept for a toolbar that couldn't be
    // created.
    if (index < 0 || id > TOOLBAR_LAST || !g_MainFrame)
        return 1;
    if (tDOCKITEM* item = ItemOf(id)) {
        if (item->hwnd)
            DestroyWindow(item->hwnd);
        return 1;
    }
    wchar_t title[64] = L"";
    Frame_LoadString(IDS_TOOLBAR_TITLE, title, 64);
    WINDOWPLACEMENT wp = {sizeof(wp), 0, SW_SHOWNORMAL, {}, {}, {0, 3, 500, 60}};
    tDOCKITEM* item = DockItem_Create(kToolbarItemFlags, nullptr, &kToolbarOps, title, &wp, static_cast<uint32_t>(id), 0,
                                      sizeof(tTOOLBARWND), nullptr);
    if (!item)
        return 0;
    // The window opens with the stored or default size. This fits it to its buttons and leaves its
    // position alone.
    FitToToolbar(item);
    return 1;
}

HWND Toolbar_GetWindow(int id)
{
    tDOCKITEM* item = ItemOf(id);
    return item ? item->hwnd : nullptr;
}

bool MainToolbar_Exists()
{
    return Toolbar_GetWindow(TOOLBAR_MAIN) != nullptr;
}

HWND MainToolbar_GetToolbar()
{
    return InnerToolbar(ItemOf(TOOLBAR_MAIN));
}

NKRESULT MainToolbar_Customize()
{
    HWND tb = MainToolbar_GetToolbar();
    if (!tb)
        return NK_S_FALSE;
    // Every button shows enabled in the dialog: the disabled list is the normal one meanwhile.
    const LRESULT disabled = SendMessageW(tb, TB_GETDISABLEDIMAGELIST, 0, 0);
    const LRESULT normal = SendMessageW(tb, TB_GETIMAGELIST, 0, 0);
    SendMessageW(tb, TB_SETDISABLEDIMAGELIST, 0, normal);
    SendMessageW(tb, TB_CUSTOMIZE, 0, 0);
    // TB_CUSTOMIZE returns when the dialog closes, and the toolbar may have been destroyed by
    // then.
    if (IsWindow(tb)) {
        SendMessageW(tb, TB_SETDISABLEDIMAGELIST, 0, disabled);
        InvalidateRect(tb, nullptr, TRUE);
    }
    return NK_S_OK;
}

void MainToolbar_UpdateState()
{
    HWND tb = MainToolbar_GetToolbar();
    if (!tb || !g_MainFrame)
        return;
    // The buttons follow the rules the menus follow: a copy of the main menu is brought up to date
    // and each button takes its command's item state.
    static HMENU s_Mirror;
    // Loaded at the first call and kept for the later ones; a failed load is tried again next
    // time.
    if (!s_Mirror)
        s_Mirror = Frame_LoadMenu(IDM_MAINMENU);
    if (!s_Mirror)
        return;
    UpdatePopups(g_MainFrame, s_Mirror, tb);
    const int n = static_cast<int>(SendMessageW(tb, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        TBBUTTON b = {};
        SendMessageW(tb, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
        if (b.fsStyle & BTNS_SEP)
            continue;
        UINT s = 0;
        // A button whose command has no menu item keeps the state it has.
        if (!MenuStateOf(s_Mirror, static_cast<UINT>(b.idCommand), &s))
            continue;
        // A greyed item gives 0, which disables the button. An enabled and checked item gives a
        // check button 4 + 1 = 5; other buttons ignore the check mark.
        int state = (s & (MF_GRAYED | MF_DISABLED)) ? 0 : TBSTATE_ENABLED;
        if ((b.fsStyle & BTNS_CHECK) && (s & MF_CHECKED))
            state |= TBSTATE_CHECKED;
        Toolbar_SetButtonState(tb, b.idCommand, state);
    }
    // This follows the loop so that it overrides the menu's state while help mode lasts.
    if (g_MainFrame->helpMode)
        Toolbar_SetButtonState(tb, ID_HELP_WHATS_THIS, TBSTATE_ENABLED | TBSTATE_CHECKED);
}

void MainToolbar_SaveSet()
{
    if (tDOCKITEM* item = ItemOf(TOOLBAR_MAIN)) {
        // The live buttons are read first, so the stored set is what the toolbar shows now.
        ReadBack(item);
        SaveSet(item);
    }
}

void MainToolbar_ReloadSet()
{
    tDOCKITEM* item = ItemOf(TOOLBAR_MAIN);
    if (!item)
        return;
    tTOOLBARWND* w = Client(item);
    w->buttonCount = Toolbar_LoadSet(TOOLBAR_MAIN, w->set, TOOLBAR_MAXBUTTONS);
    Toolbar_ApplySet(InnerToolbar(item), w->set, w->buttonCount);
    FitToToolbar(item);
    // The new buttons arrive with the states of the button table, so the menu states are applied
    // after them.
    MainToolbar_UpdateState();
}

void MainToolbar_Invalidate()
{
    if (HWND tb = MainToolbar_GetToolbar())
        InvalidateRect(tb, nullptr, TRUE);
}
