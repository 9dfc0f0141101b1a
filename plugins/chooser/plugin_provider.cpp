/*
 * Turns plug-in tree nodes into the items an explorer displays, and converts between nodes and
 * backslash-separated paths. The image list is built first, since its icon indices are copied into
 * each item made from a node. Listing a folder makes one item per child and sorts them, except in
 * the Audio folder; the items are separate heap blocks that the caller must free, while the nodes
 * they point to stay in the tree. The path functions work on the tree alone and use neither icons
 * nor items.
 */
#include "plugins/chooser/plugin_provider.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "model/model_util.h"
#include "plugins/catalog/plugin_catalog.h"
#include "resources/plugins_res.h"

namespace {

constexpr int kIconSize = 16;
constexpr int kStripIcons = 18;
constexpr COLORREF kClear = RGB(255, 0, 255);

bool HasFolderChild(const tPLUGINNODE* node)
{
    for (int32_t i = 0, n = PlugInTree_GetChildCount(node); i < n; ++i)
        if (PlugInTree_GetChild(node, i)->info.dwFlags & PIF_FOLDER)
            return true;
    return false;
}

// Reports whether a legacy prefix was skipped and returns the name to compare without it. The
// result points into the item's own text, so it is valid only as long as the item.
const wchar_t* SortName(const tEXPLORERITEM* item, bool* legacy)
{
    const wchar_t* name = item->szName;
    *legacy = PlugInName_SkipLegacyPrefix(&name) != 0;
    return name;
}

// ImageList_AddIcon copies the picture, so the icon handle from the shell is destroyed here. Gives
// -1 when there is no icon or it cannot be added.
int AddSmallIcon(HIMAGELIST images, const wchar_t* path, UINT extra)
{
    SHFILEINFOW sfi{};
    if (!SHGetFileInfoW(path, 0, &sfi, sizeof sfi, SHGFI_ICON | SHGFI_SMALLICON | extra) || !sfi.hIcon)
        return -1;
    int index = ImageList_AddIcon(images, sfi.hIcon);
    DestroyIcon(sfi.hIcon);
    return index;
}

} // namespace

// The function is looked up at run time, and null comes back when it is absent or no list was
// given. FreeLibrary only drops the reference taken here. The copy belongs to the caller.
HIMAGELIST PlugInExplorer_ImageListDuplicate(HIMAGELIST images)
{
    HMODULE comctl = LoadLibraryW(L"COMCTL32.DLL");
    if (!comctl)
        return nullptr;
    using tDuplicate = HIMAGELIST(WINAPI*)(HIMAGELIST);
    auto duplicate = reinterpret_cast<tDuplicate>(reinterpret_cast<void*>(GetProcAddress(comctl, "ImageList_Duplicate")));
    HIMAGELIST copy = duplicate && images ? duplicate(images) : nullptr;
    FreeLibrary(comctl);
    return copy;
}

NKRESULT PlugInProvider_BuildImages(tPLUGINICONS* icons)
{
    if (!icons)
        return NK_E_POINTER;
    *icons = {};
    wchar_t windows[MAX_PATH] = {};
    // The Windows directory serves as a sample of an ordinary folder, for the system list as well
    // as for the closed and open folder pictures.
    GetWindowsDirectoryW(windows, MAX_PATH);
    // The system's list is shared and must not be changed: icons go into a copy of it.
    SHFILEINFOW sfi{};
    auto system = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(windows, 0, &sfi, sizeof sfi, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    HIMAGELIST images = system ? PlugInExplorer_ImageListDuplicate(system) : nullptr;
    if (!images)
        images = ImageList_Create(kIconSize, kIconSize, ILC_MASK | ILC_COLOR24, 0, 4);
    if (!images)
        return NK_E_OUTOFMEMORY;
    icons->folder = AddSmallIcon(images, windows, 0);
    icons->openFolder = AddSmallIcon(images, windows, SHGFI_OPENICON);
    if (icons->openFolder < 0)
        icons->openFolder = icons->folder;
    // Taken after the folder icons and before the strip is appended, so strip picture k lands at d
    // + k. With 30 images present, the audio icon is 42 and the missing audio icon 43. Adding
    // other images in between would shift all the indices set below.
    const int32_t d = ImageList_GetImageCount(images);
    if (HIMAGELIST strip = ImageList_Create(kIconSize, kIconSize, ILC_MASK | ILC_COLOR8, kStripIcons, 0)) {
        if (auto bitmap = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_PLUGIN_ICONS),
                                                          IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))) {
            // Pixels of the colour kClear become transparent.
            ImageList_AddMasked(strip, bitmap, kClear);
            DeleteObject(bitmap);
        }
        for (int i = 0, n = ImageList_GetImageCount(strip); i < n; ++i)
            if (HICON icon = ImageList_GetIcon(strip, i, ILD_NORMAL)) {
                ImageList_AddIcon(images, icon);
                DestroyIcon(icon);
            }
        ImageList_Destroy(strip);
    }
    ImageList_SetBkColor(images, CLR_NONE);
    icons->images = images;
    icons->audio = d + 12;
    icons->missingAudio = d + 13;
    icons->automatable = d + 6;
    icons->video = d + 4;
    icons->missingVideo = d + 5;
    icons->package = d + 16;
    icons->missingPackage = d + 17;
    return NK_S_OK;
}

tEXPLORERITEM* PlugInProvider_MakeItem(const tPLUGINICONS* icons, tPLUGINNODE* node)
{
    tPLUGININFO info{};
    if (!icons || !node || NK_FAILED(PlugInTree_GetNodeInfo(node, &info)))
        return nullptr;
    // The length includes the terminator, and the name is stored directly behind the fixed fields:
    // "Reverb" gives 7 characters, so 14 bytes are added to the offset of szName. GPTR zeroes the
    // block, which the |= on dwFlags below relies on.
    const size_t length = std::wcslen(info.szName) + 1;
    auto* item = static_cast<tEXPLORERITEM*>(GlobalAlloc(GPTR, offsetof(tEXPLORERITEM, szName) + length * sizeof(wchar_t)));
    if (!item)
        return nullptr;
    const uint32_t f = info.dwFlags;
    const bool video = (f & PIF_VIDEO) != 0, missing = (f & PIF_MISSING) != 0, package = (f & PIF_PACKAGE) != 0;
    if (f & PIF_FOLDER) {
        item->dwFlags = EXPLORERITEM_FOLDER | (HasFolderChild(node) ? uint32_t{EXPLORERITEM_SUBFOLDERS} : 0u);
        item->nIcon = icons->folder;
        item->nOpenIcon = icons->openFolder;
    } else {
        // The order of the tests matters: a package shows the package icon even when it is also
        // flagged as video, and the automatable icon appears only for audio plug-ins that are
        // present.
        if (package)
            item->nIcon = missing ? icons->missingPackage : icons->package;
        else if (video)
            item->nIcon = missing ? icons->missingVideo : icons->video;
        else if (missing)
            item->nIcon = icons->missingAudio;
        else
            item->nIcon = (f & PIF_AUTOMATABLE) ? icons->automatable : icons->audio;
        item->nOpenIcon = item->nIcon;
        // Only packages and entries whose plug-in is gone may be deleted.
        if (!missing && !package)
            item->dwFlags |= EXPLORERITEM_NODELETE;
    }
    if (f & PIF_FIXED)
        item->dwFlags |= EXPLORERITEM_NODELETE | EXPLORERITEM_NORENAME;
    if (!(f & PIF_ORGANISABLE))
        item->dwFlags |= EXPLORERITEM_NONEWFOLDER;
    item->pNode = node;
    // The stored length counts the terminator and is capped at 32767 to fit 16 bits; the text
    // itself is copied whole.
    item->nNameLength = static_cast<int16_t>(std::min<size_t>(length, 0x7FFF));
    std::wmemcpy(item->szName, info.szName, length);
    return item;
}

void PlugInProvider_FreeItem(tEXPLORERITEM* item)
{
    if (item)
        GlobalFree(item);
}

// Folders come before other items, then names without the legacy prefix before those with it, then
// the names compare without regard to case. The prefix itself takes no part in the last
// comparison.
int PlugInProvider_CompareItems(const tEXPLORERITEM* a, const tEXPLORERITEM* b)
{
    const bool fa = (a->dwFlags & EXPLORERITEM_FOLDER) != 0, fb = (b->dwFlags & EXPLORERITEM_FOLDER) != 0;
    if (fa != fb)
        return fa ? -1 : 1;
    bool la = false, lb = false;
    const wchar_t* na = SortName(a, &la);
    const wchar_t* nb = SortName(b, &lb);
    if (la != lb)
        return la ? 1 : -1;
    return _wcsicmp(na, nb);
}

// With a null folder the answer is a single item for the root itself. Items are appended to what
// out already holds, and after a failure those made so far remain in it, so the caller frees the
// list in either case.
NKRESULT PlugInProvider_ListChildren(const tPLUGINICONS* icons, tPLUGINNODE* root, tPLUGINNODE* folder,
                                     std::vector<tEXPLORERITEM*>* out)
{
    if (!icons || !out)
        return NK_E_POINTER;
    if (!folder) {
        tEXPLORERITEM* item = PlugInProvider_MakeItem(icons, root);
        if (!item)
            return NK_E_OUTOFMEMORY;
        out->push_back(item);
        return NK_S_OK;
    }
    // Marks where this call's items begin; inserting and sorting leave everything before it alone.
    // Children A, B, C come out as C, B, A.
    const size_t first = out->size();
    NKRESULT hr = NK_S_OK;
    // Each child goes in at the front, so the tree's order comes out reversed; the Audio folder
    // keeps that order, all others are sorted.
    for (int32_t i = 0, n = PlugInTree_GetChildCount(folder); i < n; ++i) {
        tEXPLORERITEM* item = PlugInProvider_MakeItem(icons, PlugInTree_GetChild(folder, i));
        if (!item) {
            hr = NK_E_OUTOFMEMORY;
            break;
        }
        out->insert(out->begin() + static_cast<ptrdiff_t>(first), item);
    }
    // The sort is stable, so items that compare equal keep the reversed tree order.
    if (!(folder->info.dwFlags & PIF_AUDIOTOP))
        std::stable_sort(out->begin() + static_cast<ptrdiff_t>(first), out->end(),
                         [](const tEXPLORERITEM* a, const tEXPLORERITEM* b) { return PlugInProvider_CompareItems(a, b) < 0; });
    return hr;
}

void PlugInProvider_FreeList(std::vector<tEXPLORERITEM*>* items)
{
    if (!items)
        return;
    for (tEXPLORERITEM* item : *items)
        PlugInProvider_FreeItem(item);
    items->clear();
}

NKRESULT PlugInChooser_GetNodePath(tPLUGINNODE* root, const tPLUGINNODE* node, wchar_t* text, int32_t capacity)
{
    if (!root || !node || !text || capacity <= 0)
        return NK_E_POINTER;
    std::vector<const tPLUGINNODE*> chain;
    // Climbs from the node to the root, collecting the names to be written in reverse. More than
    // 64 levels are refused, and a climb that ends anywhere but at the root means the node lies
    // outside it.
    for (const tPLUGINNODE* n = node; n; n = n == root ? nullptr : PlugInTree_FindParent(root, n)) {
        chain.push_back(n);
        if (chain.size() > 64)
            return NK_E_INVALIDARG;
    }
    if (chain.back() != root)
        return NK_E_INVALIDARG;
    text[0] = 0;
    size_t used = 0;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const size_t need = std::wcslen((*it)->info.szName) + (used ? 1 : 0);
        // Room is needed for the separator, the name and the terminator. "Audio\EQ" needs a
        // capacity of 9: 5 + 1 characters are checked for "Audio", then 5 + 3 + 1 for the rest.
        // When it does not fit, text keeps the part already written.
        if (used + need + 1 > static_cast<size_t>(capacity))
            return NK_E_OUTOFMEMORY;
        if (used)
            text[used++] = L'\\';
        std::wcscpy(text + used, (*it)->info.szName);
        used = std::wcslen(text);
    }
    return NK_S_OK;
}

// The path must begin with the name of the start node itself, in the form
// PlugInChooser_GetNodePath writes it. On a failed search node is left null.
NKRESULT PlugInChooser_FindNodeByPath(const wchar_t* path, tPLUGINNODE* start, tPLUGINNODE** node)
{
    if (!path || !start || !node)
        return NK_E_POINTER;
    *node = nullptr;
    const wchar_t* p = path;
    const wchar_t* end = std::wcschr(p, L'\\');
    size_t n = end ? static_cast<size_t>(end - p) : std::wcslen(p);
    // The first name is compared exactly, while the names below it are matched without regard to
    // case.
    if (std::wcslen(start->info.szName) != n || std::wcsncmp(start->info.szName, p, n) != 0)
        return NK_E_INVALIDARG;
    tPLUGINNODE* at = start;
    while (end) {
        p = end + 1;
        end = std::wcschr(p, L'\\');
        n = end ? static_cast<size_t>(end - p) : std::wcslen(p);
        tPLUGINNODE* next = nullptr;
        // The lengths are compared as well, so "EQ" does not match a child called "EQ Pro". Of
        // several children with the same name the first in tree order is taken.
        for (int32_t i = 0, count = PlugInTree_GetChildCount(at); i < count && !next; ++i) {
            tPLUGINNODE* c = PlugInTree_GetChild(at, i);
            if (std::wcslen(c->info.szName) == n && _wcsnicmp(c->info.szName, p, n) == 0)
                next = c;
        }
        if (!next)
            return NK_E_INVALIDARG;
        at = next;
    }
    *node = at;
    return NK_S_OK;
}
