// The three plug-in browsers as tool windows of the frame: the list of plug-ins of the kind on the
// left, the thumbnail view of the chosen one's presets on the right, a splitter between them.
#include "plugins/browsers/plugin_browser.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <new>

#include "framework/helpers.h"
#include "include/prefs.h"
#include "plugins/browsers/thumb_view.h"
#include "plugins/chooser/plugin_drag.h"
#include "plugins/plugins.h"
#include "timeline/dock_client.h"
#include "timeline/window_hooks.h"

namespace {

constexpr uint32_t kDockable = 0x1;
// The margin is the least width, in pixels, that the splitter keeps from either side of the
// window.
constexpr int32_t kSplitterBand = 6, kSplitterMargin = 32, kLabelTop = 3;

struct tKINDINFO {
    const wchar_t* title;
    uint32_t slot;
    // A pointer to member, so the same code reads and writes the right preference for each kind.
    int32_t tPREFS::*splitter;
};
// Indexed by kind: the order of the rows gives each kind its title, slot and preference.
const tKINDINFO kKinds[3] = {
    {L"Transitions", 7, &tPREFS::cxTransitionPaneSplitter},
    {L"Video FX", 8, &tPREFS::cxVideoFxPaneSplitter},
    {L"Media Generators", 9, &tPREFS::cxGeneratorPaneSplitter},
};

struct tPLUGINBROWSER {
    // Null until Create has accepted the browser. Open and Destroy take it as the sign that it
    // really opened.
    tDOCKITEM* item = nullptr;
    HWND hwnd = nullptr;
    int32_t kind = 0;
    HWND view = nullptr;
    HWND list = nullptr;
    // The position in use, which Layout derives from the preference and the window's width.
    int32_t splitter = 100;
    // The position wished for, and the one that is saved. A narrow window limits splitter only, so
    // widening it brings the old position back. A negative value asks WM_CREATE to measure the
    // list.
    int32_t preference = 100;
    bool dragging = false;
    int32_t dragStart = 0, dragX = 0;
};

tPLUGINBROWSER* PlugInBrowser_Of(const tDOCKITEM* item)
{
    return DockClient_Record<tPLUGINBROWSER>(item);
}

// The open browser of a kind, from its slot's item; null while none is open.
tPLUGINBROWSER* Open(int32_t kind)
{
    if (kind < 0 || kind > 2)
        return nullptr;
    tPLUGINBROWSER* b = DockClient_RecordOfSlot<tPLUGINBROWSER>(kKinds[kind].slot);
    // A record whose Create was refused or has not run has no item and does not count as open.
    return b && b->item ? b : nullptr;
}

int32_t ListWidth(tPLUGINBROWSER* b, tTHUMBVIEW* v)
{
    HDC dc = GetDC(b->list);
    // A fresh DC has the system font, so the list's own font goes in before measuring.
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    // Ten average characters are the least width, which also covers a list without plug-ins.
    int32_t widest = 10 * tm.tmAveCharWidth;
    for (const tTHUMBPLUGIN& p : v->plugins) {
        const wchar_t* name = p.entry.szName;
        // The same stripping as in FillList, so what is measured is the text that is shown.
        PlugInName_StripBrand(p.entry.szName, &name);
        SIZE s = {};
        GetTextExtentPoint32W(dc, name, lstrlenW(name), &s);
        widest = std::max<int32_t>(widest, s.cx);
    }
    SelectObject(dc, old);
    ReleaseDC(b->list, dc);
    return widest + 15;
}

void FillList(tPLUGINBROWSER* b, tTHUMBVIEW* v)
{
    ListView_DeleteAllItems(b->list);
    for (size_t i = 0; i < v->plugins.size(); ++i) {
        const wchar_t* name = v->plugins[i].entry.szName;
        PlugInName_StripBrand(v->plugins[i].entry.szName, &name);
        wchar_t text[260];
        lstrcpynW(text, name, 260);
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        item.pszText = text;
        // The index into v->plugins, which OnListChanged passes on to the view.
        item.lParam = static_cast<LPARAM>(i);
        ListView_InsertItem(b->list, &item);
    }
    // This sends LVN_ITEMCHANGED back to the browser. It has no effect there, since the item is
    // already the view's current one.
    if (!v->plugins.empty())
        ListView_SetItemState(b->list, v->current, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CreateList(tPLUGINBROWSER* b, HWND parent)
{
    const DWORD exStyle = WS_EX_CLIENTEDGE;
    // The size is a placeholder until Layout runs. The id given as the menu handle is what
    // WM_NOTIFY checks.
    b->list = CreateWindowExW(exStyle, WC_LISTVIEWW, L"", 0x5611010E, 0, 0, 10, 10, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_BROWSER_LIST)), GetModuleHandleW(nullptr),
                              nullptr);
    SendMessageW(b->list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
}

void Layout(tPLUGINBROWSER* b)
{
    RECT client;
    GetClientRect(b->hwnd, &client);
    const int32_t w = client.right, h = client.bottom;
    const int32_t header = 22;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. A width of 400 limits a preference of 390 to 368; a width of 50 gives 32.
    b->splitter = std::clamp(b->preference, kSplitterMargin, std::max(kSplitterMargin, w - kSplitterMargin));
    const int32_t edge = GetSystemMetrics(SM_CYEDGE);
    MoveWindow(b->list, 0, 6, b->splitter, std::max(0, h - edge - 6), TRUE);
    MoveWindow(b->view, b->splitter + kSplitterBand, header - 2, std::max(0, w - b->splitter - kSplitterBand),
               std::max(0, h - edge - header + 2), TRUE);
    // The label's place depends on the splitter, and moving the children does not repaint it, so
    // the strip above the view is invalidated.
    RECT strip = {0, 0, w, header};
    InvalidateRect(b->hwnd, &strip, TRUE);
}

void Paint(tPLUGINBROWSER* b)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(b->hwnd, &ps);
    RECT client;
    GetClientRect(b->hwnd, &client);
    // WM_ERASEBKGND does nothing here, so the whole background has to be filled in this step.
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    RECT label = {b->splitter + 9, kLabelTop, client.right, 20};
    DrawTextW(dc, L"Preset:", -1, &label, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    EndPaint(b->hwnd, &ps);
}

void OnListChanged(tPLUGINBROWSER* b, const NMLISTVIEW* nm)
{
    // One move of the selection sends several notifications. Only the one in which an item gains
    // the focus goes on, so the view switches once.
    if (!(nm->uChanged & LVIF_STATE) || !(nm->uNewState & LVIS_FOCUSED) || (nm->uOldState & LVIS_FOCUSED))
        return;
    if (tTHUMBVIEW* v = ThumbView_Get(b->view))
        if (static_cast<int32_t>(nm->lParam) != v->current)
            ThumbView_ShowPlugIn(v, static_cast<int32_t>(nm->lParam));
}

void ReselectListItem(tPLUGINBROWSER* b)
{
    // A click beside the items clears the list's selection while the view still shows its plug-in,
    // so the current one is selected again.
    if (tTHUMBVIEW* v = ThumbView_Get(b->view))
        if (!v->plugins.empty())
            ListView_SetItemState(b->list, v->current, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

LRESULT OnListNotify(tPLUGINBROWSER* b, NMHDR* nm)
{
    tTHUMBVIEW* v = ThumbView_Get(b->view);
    switch (nm->code) {
    case LVN_KEYDOWN: {
        const WORD key = reinterpret_cast<NMLVKEYDOWN*>(nm)->wVKey;
        if (key == VK_ESCAPE || key == VK_TAB)
            SendMessageW(b->view, WM_CANCELMODE, 0, 0);
        if (key == VK_TAB && v) {
            // Without plug-ins there is no current entry to index. A plug-in with no remembered
            // preset, marked by a negative number, gets its first.
            tTHUMBPLUGIN* p = v->plugins.empty() ? nullptr : &v->plugins[v->current];
            ThumbView_SelectPreset(v, p ? std::max(0, p->remembered) : 0, true, true);
            SetFocus(b->view);
        }
        return 0;
    }
    case LVN_BEGINDRAG:
    case LVN_BEGINRDRAG:
        // A drag begun on the list, with either button, is handed to the view, which is put into
        // its dragging state as if it had begun there.
        if (v && ThumbView_BeginDrag(v)) {
            v->mouse = THUMBMOUSE_DRAG;
            v->flags &= ~THUMBF_RIGHTDRAG;
            return 1;
        }
        return 0;
    case LVN_ITEMCHANGED:
        OnListChanged(b, reinterpret_cast<NMLISTVIEW*>(nm));
        return 0;
    case NM_CLICK:
    case NM_DBLCLK:
    case NM_RCLICK:
    case NM_RDBLCLK:
        if (reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem < 0)
            ReselectListItem(b);
        return 0;
    default:
        return 0;
    }
}

LRESULT ClientProc(tDOCKITEM* item, UINT msg, WPARAM wp, LPARAM lp)
{
    tPLUGINBROWSER* b = PlugInBrowser_Of(item);
    HWND hwnd = WindowHook_DockItemWindow(item);
    // Messages that come while the item has no record get the default handling.
    if (!b)
        return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_CREATE: {
        // Layout and Paint work from this handle, so it is set before anything else.
        b->hwnd = hwnd;
        CreateList(b, hwnd);
        // The kind travels as the creation parameter. The view must exist before the list is
        // measured and filled, because the plug-ins are read from it.
        b->view = CreateWindowExW(WS_EX_CLIENTEDGE, kThumbViewClass, L"", 0x56010000, 0, 0, 10, 10, hwnd,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_BROWSER_VIEW)),
                                  GetModuleHandleW(nullptr), reinterpret_cast<void*>(static_cast<intptr_t>(b->kind)));
        tTHUMBVIEW* v = ThumbView_Get(b->view);
        if (!b->list || !v)
            return -1;
        const int32_t width = ListWidth(b, v);
        ListView_SetColumnWidth(b->list, 0, width);
        // No saved position: the list gets its widest name plus room for a scroll bar.
        if (b->preference < 0)
            b->preference = width + GetSystemMetrics(SM_CXVSCROLL);
        FillList(b, v);
        Layout(b);
        return 0;
    }
    case WM_SIZE:
        Layout(b);
        return 0;
    case WM_PAINT:
        Paint(b);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased; Paint fills it, which avoids flicker.
        return 1;
    case WM_SETFOCUS:
        SetFocus(b->list);
        return 0;
    case WM_KEYDOWN:
        SendMessageW(b->view, WM_CANCELMODE, 0, 0);
        SetFocus(b->list);
        return 0;
    case WM_NOTIFY:
        if (reinterpret_cast<NMHDR*>(lp)->idFrom == IDC_BROWSER_LIST)
            return OnListNotify(b, reinterpret_cast<NMHDR*>(lp));
        break;
    case WM_SETCURSOR:
        // Child windows offer this message to their parent first. The test on the handle leaves
        // the list and the view their own cursors.
        if (reinterpret_cast<HWND>(wp) == hwnd && LOWORD(lp) == HTCLIENT) {
            POINT pt;
            GetCursorPos(&pt);
            ScreenToClient(hwnd, &pt);
            const bool band = pt.x >= b->splitter && pt.x < b->splitter + kSplitterBand;
            SetCursor(Wnd_SystemCursor(band ? IDC_SIZEWE : IDC_ARROW));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN: {
        const int32_t x = GET_X_LPARAM(lp);
        // The band excludes its right end: with the splitter at 100 it covers 100 to 105, and the
        // view begins at 106.
        if (x >= b->splitter && x < b->splitter + kSplitterBand) {
            b->dragging = true;
            b->dragStart = b->splitter;
            b->dragX = x;
            // With the capture, moves keep coming when the mouse leaves the narrow band or the
            // window.
            SetCapture(hwnd);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (b->dragging) {
            RECT client;
            GetClientRect(hwnd, &client);
            // Measured from the start of the drag, not from the last move, so hitting a limit
            // loses nothing. Started at 100 with the mouse at 103, a move to 153 gives 150. The
            // coordinate is signed, as a captured mouse can be left of the window.
            b->preference = std::clamp(b->dragStart + GET_X_LPARAM(lp) - b->dragX, static_cast<int32_t>(kSplitterMargin),
                                       std::max<int32_t>(kSplitterMargin, client.right - kSplitterMargin));
            Layout(b);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (b->dragging) {
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once and would
            // otherwise run this branch again.
            b->dragging = false;
            b->preference = b->splitter;
            if (msg == WM_LBUTTONUP)
                ReleaseCapture();
        }
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // Windows sends these messages to top-level windows only, so the children get them from
        // here.
        SendMessageW(b->list, msg, wp, lp);
        SendMessageW(b->view, msg, wp, lp);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void Reparent(tDOCKITEM* item, HWND window)
{
    tPLUGINBROWSER* b = PlugInBrowser_Of(item);
    // Nothing to do before the view exists or when the window stays the same.
    if (!b || !b->view || !window || window == b->hwnd)
        return;
    b->hwnd = window;
    // The view moves over with its plug-ins and current choice. The list is made anew, since
    // FillList can rebuild all of it from the view.
    DockClient_MoveInto(window, &b->view, 1);
    DestroyWindow(b->list);
    CreateList(b, window);
    if (tTHUMBVIEW* v = ThumbView_Get(b->view)) {
        ListView_SetColumnWidth(b->list, 0, ListWidth(b, v));
        FillList(b, v);
    }
    Layout(b);
}

void Free(void* record)
{
    // The record arrives untyped; the cast gives delete the real type.
    delete static_cast<tPLUGINBROWSER*>(record);
}

NKRESULT Create(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    // The class must be registered before WM_CREATE makes the view.
    if (!ThumbView_Register(GetModuleHandleW(nullptr)))
        return -1;
    tPLUGINBROWSER* b = PlugInBrowser_Of(item);
    if (!b || !DockClient_SlotFree(item, kKinds[b->kind].slot))
        return NK_E_FAIL;   // one browser of a kind
    // Set only after the slot proved free, so a refused second browser does not write its splitter
    // into the preferences.
    b->item = item;
    return NK_S_OK;
}

void Destroy(tDOCKITEM* item)
{
    tPLUGINBROWSER* b = PlugInBrowser_Of(item);
    if (!b)
        return;
    // Only a browser that opened keeps its splitter.
    if (b->item)
        g_Prefs.*kKinds[b->kind].splitter = b->preference;
    b->item = nullptr;
    Free(b);
}

// Nothing drops onto a browser.
LRESULT DropQuery(tDOCKITEM*, void*, int, int, int phase)
{
    return phase == PLUGINDROP_OVER ? PLUGINDROP_NO : 1;
}

const tDOCKITEMOPS kOps = {ClientProc, Reparent, Create, Destroy, nullptr, DropQuery, nullptr, nullptr};

NKRESULT Show(HWND frame, int close, int32_t kind)
{
    if (!frame || !WindowHook_FrameOpen())
        return NK_S_FALSE;
    if (tPLUGINBROWSER* b = Open(kind)) {
        HWND top = b->hwnd ? GetAncestor(b->hwnd, GA_ROOT) : nullptr;
        // Both of the two low bits must be set to count as docked.
        const bool docked = (WindowHook_DockItemAddState(b->item, 0) & 3) == 3;
        // Asking again for a floating browser that is already in front closes it. One that is
        // docked or behind another window is brought forward instead.
        if (close || (!docked && top && GetForegroundWindow() == top && top != frame)) {
            DestroyWindow(WindowHook_DockItemWindow(b->item));
        } else {
            // A tab behind another comes to the front; a floating window comes on top.
            if (top && top != frame)
                SetForegroundWindow(top);
            WindowHook_DockItemActivate(b->item);
            SetFocus(b->list);
        }
        return NK_S_OK;
    }
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = {120, 100, 470, 420};
    auto* b = new (std::nothrow) tPLUGINBROWSER();
    if (!b)
        return NK_E_OUTOFMEMORY;
    b->kind = kind;
    // May be negative here; WM_CREATE then replaces the preference and Layout the splitter.
    b->preference = b->splitter = g_Prefs.*kKinds[kind].splitter;
    // Free goes along with the record, and b is not used here after this call, whether it succeeds
    // or not.
    tDOCKITEM* item = DockClient_Create(kDockable, b, Free, &kOps, kKinds[kind].title, &wp, kKinds[kind].slot);
    return item ? NK_S_OK : NK_E_FAIL;
}

} // namespace

HWND PlugInBrowser_GetWindow(int32_t kind)
{
    tPLUGINBROWSER* b = Open(kind);
    return b ? b->hwnd : nullptr;
}

void PlugInBrowser_OnPresetsChanged(tDOCKITEM* item)
{
    tPLUGINBROWSER* b = PlugInBrowser_Of(item);
    tTHUMBVIEW* v = b ? ThumbView_Get(b->view) : nullptr;
    if (!v)
        return;
    // The animation stops first, since the items it works on are replaced in the next step.
    ThumbView_StopAnimation(v);
    ThumbView_BuildPresetItems(v);
    tTHUMBPLUGIN* p = v->plugins.empty() ? nullptr : &v->plugins[v->current];
    ThumbView_Layout(v);
    // The remembered preset is chosen again after the rebuild, or the first one when none is
    // remembered.
    ThumbView_SelectPreset(v, p ? std::max(0, p->remembered) : 0, true, true);
    ThumbView_Layout(v);
    InvalidateRect(v->hwnd, nullptr, FALSE);
}

NKRESULT PlugInBrowser_ShowTransitions(HWND frame, int close)
{
    return Show(frame, close, PLUGINBROWSER_TRANSITIONS);
}

NKRESULT PlugInBrowser_ShowVideoFx(HWND frame, int close)
{
    return Show(frame, close, PLUGINBROWSER_VIDEOFX);
}

NKRESULT PlugInBrowser_ShowGenerators(HWND frame, int close)
{
    return Show(frame, close, PLUGINBROWSER_GENERATORS);
}
