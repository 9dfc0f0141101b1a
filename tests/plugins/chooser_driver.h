// Driving the Plug-In Chooser's explorer in tests: finding and selecting its items by their text.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace plugintest {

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

} // namespace plugintest
