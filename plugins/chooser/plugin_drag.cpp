// The drag list of plug-in tree nodes and the tab-strip drop helpers.
#include "plugins/chooser/plugin_drag.h"

#include <commctrl.h>

#include "media/open_list.h"

namespace {

const wchar_t kPlugInText[] = L"Plug-In";
const wchar_t kPackageText[] = L"Plug-In Package";

} // namespace

// Each entry carries a heap-allocated record as its caller data, which PlugInDrag_FreeList
// releases. Null nodes are skipped, so a list of nothing but null nodes, or a count of 0, also
// gives null, just as a failure does.
tNKLIST* PlugInDrag_CreateList(tPLUGINNODE* const* nodes, int32_t count)
{
    tNKLIST* list = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        tPLUGINNODE* n = nodes[i];
        if (!n)
            continue;
        auto* item = static_cast<tPLUGINDRAGITEM*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tPLUGINDRAGITEM)));
        if (!item) {
            PlugInDrag_FreeList(list);
            return nullptr;
        }
        item->info = n->info;
        item->pNode = n;
        if (n->info.dwFlags & PIF_FOLDER)
            item->dwFlags |= PLUGINDRAG_FOLDER;
        if (n->info.dwFlags & PIF_VIDEO)
            item->dwFlags |= PLUGINDRAG_VIDEO;
        const bool package = (n->info.dwFlags & PIF_PACKAGE) != 0;
        if (NK_FAILED(OpenList_AddEntry(&list, package ? kPackageText : kPlugInText, 0, 0, -1, 0,
                                        reinterpret_cast<intptr_t>(item), package ? OPENKIND_FXPACKAGE : OPENKIND_PLUGIN,
                                        0))) {
            // The record belongs to no entry yet, so freeing the list would not reach it.
            HeapFree(GetProcessHeap(), 0, item);
            PlugInDrag_FreeList(list);
            return nullptr;
        }
    }
    return list;
}

void PlugInDrag_FreeList(tNKLIST* list)
{
    // The records go first, because their addresses can no longer be read from the entries once
    // the list is destroyed.
    for (int32_t i = 0, n = OpenList_GetCount(list); i < n; ++i)
        if (tOPENLISTENTRY* e = OpenList_GetEntry(list, i))
            if (e->callerData != OPENLIST_NODATA && e->callerData)
                HeapFree(GetProcessHeap(), 0, reinterpret_cast<void*>(e->callerData));
    OpenList_Destroy(list);
}

int32_t PlugInDrag_GetCount(const tNKLIST* list)
{
    return OpenList_GetCount(list);
}

const tPLUGINDRAGITEM* PlugInDrag_GetItem(const tNKLIST* list, int32_t index)
{
    tOPENLISTENTRY* e = OpenList_GetEntry(list, index);
    if (!e || e->callerData == OPENLIST_NODATA)
        return nullptr;
    return reinterpret_cast<const tPLUGINDRAGITEM*>(e->callerData);
}

bool PlugInDrag_IsPlugIn(const tPLUGINDRAGITEM* item)
{
    return item && item->pNode && !(item->info.dwFlags & (PIF_FOLDER | PIF_PACKAGE | PIF_MISSING));
}

int32_t PlugInDrag_CountDroppable(const tNKLIST* list)
{
    int32_t n = 0;
    for (int32_t i = 0, count = PlugInDrag_GetCount(list); i < count; ++i)
        n += PlugInDrag_IsPlugIn(PlugInDrag_GetItem(list, i)) ? 1 : 0;
    return n;
}

// A tab spanning x 0 to 80 has its middle at 40: a point at 39 gives i, a point at 40 gives i + 1.
// A point inside the strip but on no tab gives the end position.
int32_t PlugInDrag_TabInsertIndex(HWND tabs, POINT screen)
{
    RECT r;
    if (!tabs || !IsWindowVisible(tabs) || !GetWindowRect(tabs, &r) || !PtInRect(&r, screen))
        return -1;
    // Tab rectangles are in client coordinates, so the screen point is converted before it is
    // compared with them.
    POINT pt = screen;
    ScreenToClient(tabs, &pt);
    const int32_t count = TabCtrl_GetItemCount(tabs);
    for (int32_t i = 0; i < count; ++i) {
        RECT t;
        if (!TabCtrl_GetItemRect(tabs, i, &t))
            continue;
        if (pt.x >= t.left && pt.x < t.right && pt.y >= t.top && pt.y < t.bottom)
            return pt.x < (t.left + t.right) / 2 ? i : i + 1;
    }
    return count;
}

// The caller passes the last returned index back as shown, so that the old highlight can be
// cleared. With three tabs, index 3 (the end) highlights nothing but is still returned, so
// repeating it does no work.
int32_t PlugInDrag_ShowTabMark(HWND tabs, int32_t shown, int32_t index)
{
    if (!tabs || shown == index)
        return shown;
    if (shown >= 0)
        TabCtrl_HighlightItem(tabs, shown, FALSE);
    if (index >= 0 && index < TabCtrl_GetItemCount(tabs))
        TabCtrl_HighlightItem(tabs, index, TRUE);
    return index;
}
