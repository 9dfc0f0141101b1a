// Driving the Plug-In Chooser in tests: finding and selecting its explorer's items by their text,
// scripting it once it is open, and reading tab texts.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "plugins/chooser/plugin_chooser.h"

namespace plugintest {

// The texts of a tab control's tabs.
inline std::vector<std::wstring> TabTexts(HWND tabs)
{
    std::vector<std::wstring> out;
    for (int i = 0, n = TabCtrl_GetItemCount(tabs); i < n; ++i) {
        wchar_t text[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        TabCtrl_GetItem(tabs, i, &item);
        out.push_back(text);
    }
    return out;
}

// What a test does once the chooser is open: the steps run in the chooser's own loop.
struct tSCRIPT {
    std::function<void(HWND chooser, HWND explorer)> run;
    int opened = 0;
};

// The chooser's opened hook for a tSCRIPT context.
inline void OnOpened(HWND chooser, void* context)
{
    auto* s = static_cast<tSCRIPT*>(context);
    ++s->opened;
    if (s->run)
        s->run(chooser, GetDlgItem(chooser, IDC_CHOOSER_EXPLORER));
    // A script ended by a failed assertion never closed the chooser: closed here, the test fails at
    // once instead of waiting in the chooser's loop until the run's timeout.
    if (::testing::Test::HasFatalFailure())
        PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_CANCEL, BN_CLICKED), 0);
}

// A button click, posted: it runs when the chooser's loop gets to it.
inline void Post(HWND w, int id)
{
    PostMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// A script that notes the chooser's title and cancels it.
inline std::function<void(HWND, HWND)> NoteTitleAndCancel(std::wstring* title)
{
    return [title](HWND chooser, HWND) {
        wchar_t text[128] = {};
        GetWindowTextW(chooser, text, 128);
        *title = text;
        Post(chooser, IDC_CHOOSER_CANCEL);
    };
}


inline std::wstring ItemText(HWND tv, HTREEITEM item)
{
    wchar_t text[260] = {};
    TVITEMW tvi{};
    tvi.mask = TVIF_TEXT;
    tvi.hItem = item;
    tvi.pszText = text;
    tvi.cchTextMax = 260;
    TreeView_GetItem(tv, &tvi);
    return text;
}

// The first item of that text, depth first.
inline HTREEITEM FindItem(HWND tv, HTREEITEM first, const std::wstring& text)
{
    for (HTREEITEM i = first; i; i = TreeView_GetNextSibling(tv, i)) {
        if (ItemText(tv, i) == text)
            return i;
        if (HTREEITEM f = FindItem(tv, TreeView_GetChild(tv, i), text))
            return f;
    }
    return nullptr;
}

// Selects a plug-in of the explorer by its shown name.
inline void Pick(HWND explorer, const wchar_t* name)
{
    HTREEITEM item = FindItem(explorer, TreeView_GetRoot(explorer), name);
    ASSERT_NE(nullptr, item) << "no item " << std::string(name, name + wcslen(name));
    TreeView_SelectItem(explorer, item);
}

// The tree node an explorer item stands for.
inline LPARAM ItemData(HWND tv, HTREEITEM item)
{
    TVITEMW tvi{};
    tvi.mask = TVIF_PARAM;
    tvi.hItem = item;
    return TreeView_GetItem(tv, &tvi) ? tvi.lParam : 0;
}

// The explorer tells its window that the user began to drag the item.
inline void BeginDrag(HWND window, HWND tv, HTREEITEM item)
{
    NMTREEVIEWW nm{};
    nm.hdr.hwndFrom = tv;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(tv));
    nm.hdr.code = TVN_BEGINDRAGW;
    nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
    nm.itemNew.hItem = item;
    nm.itemNew.lParam = ItemData(tv, item);
    RECT r{};
    TreeView_GetItemRect(tv, item, &r, TRUE);
    nm.ptDrag = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    SendMessageW(window, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// The pointer, captured by the window, moves to the screen point (and is released there).
inline void DragTo(HWND window, POINT screen, bool release)
{
    POINT pt = screen;
    ScreenToClient(window, &pt);
    const LPARAM lp = MAKELPARAM(static_cast<short>(pt.x), static_cast<short>(pt.y));
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, lp);
    if (release)
        SendMessageW(window, WM_LBUTTONUP, 0, lp);
}

// Drags the explorer's item to the screen point and releases it there. Wine takes the capture away
// when another program on the display takes the focus, and the window ends the drag without a drop
// (as it must): the drag is begun again until the release comes while it still holds. True when it did.
inline bool DragItemTo(HWND window, HWND tv, HTREEITEM item, POINT screen)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        BeginDrag(window, tv, item);
        DragTo(window, screen, false);
        if (GetCapture() == window) {
            DragTo(window, screen, true);
            return true;
        }
    }
    return false;
}

// Gives an item a new name through its label edit. The edit ends by itself, with the old name, when
// the window loses the focus to another program: begun again until the new text is in while it holds.
// False when the item cannot be edited.
inline bool EditItemLabel(HWND tv, HTREEITEM item, const wchar_t* text)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        HWND edit = TreeView_EditLabel(tv, item);
        if (!edit)
            return false;
        SetWindowTextW(edit, text);
        if (IsWindow(edit) && TreeView_GetEditControl(tv) == edit) {
            TreeView_EndEditLabelNow(tv, FALSE);
            return true;
        }
    }
    return false;
}

// A screen point in the left part of a tab (a drop there goes before it).
inline POINT TabPoint(HWND tabs, int index)
{
    RECT r{};
    TabCtrl_GetItemRect(tabs, index, &r);
    POINT pt = {r.left + 3, (r.top + r.bottom) / 2};
    ClientToScreen(tabs, &pt);
    return pt;
}

} // namespace plugintest
