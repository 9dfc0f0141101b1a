// The explorer control: a folder tree (drives, then folders, filled as they open) beside the list of
// the shown folder's folders and files. Selecting a file asks the parent for a preview; dragging
// files out runs an OLE drag of a shell file drop, so every drop target of the system takes them.
#include "nkexplorer.h"

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <wchar.h>

#include <stddef.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "nklist.h"

// OnCreate copies a block of this size from lpCreateParams and NKEXPM_GETSTATE copies one back
// with memcpy, so a size that differed from the owner's would read or write past the end of one of
// the two blocks.
static_assert(sizeof(tNKEXPSTATE) == NKEXP_STATEBYTES, "the state block is exchanged whole");
// The fields lie four bytes apart and filter is called through a pointer, so these places fit a
// build with 32-bit pointers. A 64-bit build would stop here rather than shift the fields
// silently.
static_assert(offsetof(tNKEXPSTATE, mediaExtensions) == 1552 && offsetof(tNKEXPSTATE, filter) == 1556 &&
                  offsetof(tNKEXPSTATE, rememberedTexts) == 1560,
              "owners write these fields at fixed places");
// With 4-byte pointers an NMHDR takes 12 bytes and a POINT 8, which together give the 20 where
// data begins. A field added in front of data moves what the owners read.
static_assert(offsetof(tNKEXPNOTIFY, data) == 20 && offsetof(tNKEXPNOTIFY, command) == 28 &&
                  offsetof(tNKEXPNOTIFY, colours) == 40,
              "owners read these fields at fixed places");

// The linker supplies this symbol. Its address is where the module holding this code is loaded,
// which is the value Windows uses as the module's HINSTANCE.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// Gives the right module also when the code is linked into a DLL, where GetModuleHandle(nullptr)
// would return the program's handle instead.
HINSTANCE OwnModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

// The two ids are what OnNotify compares with NMHDR.idFrom. kSplitter is the gap in pixels between
// tree and list, and kMinPane the least width or height that Layout aims to leave a pane.
enum : int { kTreeId = 2, kListId = 3, kSplitter = 4, kMinPane = 40 };

// The roots' values are kept below kFavouriteBase, and plain folders carry 0, so TreePath can tell
// the kinds of tree item apart by their lParam alone. Favourite number i carries kFavouriteBase +
// i.
enum : int { kSummaryId = 5, kRegionId = 6, kSummaryHeight = 52, kFavouritesRoot = 0xFFFF, kFavouriteBase = 0x10000 };
// The shell's places in the tree: the computer and the network hold what the shell lists in them;
// an item of kPlaceBase + n is the folder places[n] (the desktop, a drive, a server's share).
enum : int { kComputerRoot = 0xFFFE, kNetworkRoot = 0xFFFD, kPlaceBase = 0x40000000 };
// The height given to a combo box includes its dropped list, so kAddressDropHeight is larger than
// the row the box fills. That row is measured into addressHeight.
enum : int { kAddressId = 7, kAddressDropHeight = 200 };
// The control posts both to itself, so that the work starts after the notification being handled
// has returned. kRefillMsg carries a heap string in lParam that its handler deletes;
// kGoToChosenMsg carries a row of the address list in wParam.
enum : UINT { kRefillMsg = WM_APP, kGoToChosenMsg = WM_APP + 1 };

// One of these exists per control window. OnCreate allocates it and stores it in GWLP_USERDATA,
// and WM_NCDESTROY deletes it. The toolbar and the address box may stay null; OnCreate fails
// without the tree, the list or the two lower panes.
struct tEXPLORER {
    HWND hwnd = nullptr;
    HWND toolbar = nullptr;
    HWND tree = nullptr;
    HWND list = nullptr;
    HWND summary = nullptr;
    HWND region = nullptr;
    HWND address = nullptr;          // the address box: a folder or file typed, or a remembered one
    HWND addressEdit = nullptr;
    // Stays 0 when the box could not be created, and Layout then reserves no row for it.
    int addressHeight = 0;
    // Set between CBN_DROPDOWN and CBN_CLOSEUP, so that AddressCommand navigates for a choice made
    // in the open list.
    bool addressDropped = false;
    // state.folder is the folder shown. After creation ShowFolder alone writes it, once the new
    // folder has been checked.
    tNKEXPSTATE state = {};
    // Row n of the list is items[n], since FillList inserts the rows in this order. Reordering or
    // sorting one without the other would make actions hit the wrong file.
    std::vector<tNKEXPITEM> items;   // the list's rows
    // Tree items refer to these by index, so ShowFavourites rebuilds the vector and the items
    // together.
    std::vector<std::wstring> favourites;   // the favourites' folders, as the tree shows them
    // Tree items refer to these by index as well. The vector grows and is not trimmed, so an index
    // handed out stays valid as long as the window lives.
    std::vector<std::wstring> places;       // the folders of the shell's places, as the tree shows them
    bool dragging = false;
    bool renaming = false;           // a label edit the owner asked for (not a slow click)
};

// Null before OnCreate has stored the pointer and again after WM_NCDESTROY cleared it;
// ExplorerProc tests for that.
tEXPLORER* Of(HWND hwnd) { return reinterpret_cast<tEXPLORER*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// Adds the backslash where it is missing: "C:\" and "a" give "C:\a", "D:\Music" and "a" give
// "D:\Music\a". An empty folder gives the name alone.
std::wstring Join(const std::wstring& folder, const wchar_t* name)
{
    std::wstring p = folder;
    if (!p.empty() && p.back() != L'\\')
        p += L'\\';
    return p + name;
}

// answer, when given, receives what the owner wrote into the code field.
LRESULT Notify(tEXPLORER* e, UINT code, void* data, POINT pt = {}, int32_t command = 0, UINT* answer = nullptr)
{
    tNKEXPNOTIFY n = {};
    n.command = command;
    n.hdr.hwndFrom = e->hwnd;
    n.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(e->hwnd));
    n.hdr.code = code;
    n.point = pt;
    n.data = data;
    // Sent, not posted: the parent has finished with the record when this returns, so callers can
    // pass stack records and lists that they destroy right after.
    const LRESULT r = SendMessageW(GetParent(e->hwnd), WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
    // The owner's handler can overwrite hdr.code in the record, which leaves the return value
    // free. DropFiles reads its choice this way.
    if (answer)
        *answer = n.hdr.code;
    return r;
}

// A file passes when filtering is off, when it is on but the owner gave no function, or when the
// function answers non-zero. FillList asks this for files; folders are listed regardless.
bool Shown(tEXPLORER* e, const std::wstring& path)
{
    if (!(e->state.viewFlags & NKEXPV_FILTERED))
        return true;
    return !e->state.filter || e->state.filter(path.c_str(), 1) != 0;
}

// ---- the file list ----

void FillList(tEXPLORER* e)
{
    // Painting is held back while the rows are inserted. The matching TRUE at the end must be
    // reached, or the list stays frozen, so no path returns in between.
    SendMessageW(e->list, WM_SETREDRAW, FALSE, 0);
    // The rows go before items is cleared, so a notification the list sends while it empties still
    // finds the entries its rows stand for.
    ListView_DeleteAllItems(e->list);
    e->items.clear();
    const std::wstring folder = e->state.folder;
    std::vector<tNKEXPITEM> folders, files;
    WIN32_FIND_DATAW fd;
    // Without a folder the search is skipped and the list ends up empty, as it does when the
    // folder cannot be read.
    HANDLE find = folder.empty() ? INVALID_HANDLE_VALUE : FindFirstFileW(Join(folder, L"*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L".."))
                continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)
                continue;
            const std::wstring path = Join(folder, fd.cFileName);
            // At most 259 characters plus the terminator pass, which is what bounds the wcscpy
            // below.
            if (path.size() >= MAX_PATH)
                continue;   // not reachable by its name
            tNKEXPITEM item = {};
            wcscpy(item.path, path.c_str());
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                item.flags = NKEXPF_FOLDER;
                folders.push_back(item);
            } else if (Shown(e, path)) {
                files.push_back(item);
            }
        } while (FindNextFileW(find, &fd));
        FindClose(find);
    }
    // The paths compared share the same folder, so this sorts by name, ignoring case. Folders and
    // files are sorted apart and joined, which puts the folders first.
    auto byName = [](const tNKEXPITEM& a, const tNKEXPITEM& b) { return _wcsicmp(a.path, b.path) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    e->items = folders;
    e->items.insert(e->items.end(), files.begin(), files.end());
    // The row number, the lParam and the index in items are the same number i; SelectedIndex and
    // SelectOnly depend on it.
    for (size_t i = 0; i < e->items.size(); ++i) {
        const wchar_t* name = wcsrchr(e->items[i].path, L'\\');
        LVITEMW lv = {};
        lv.mask = LVIF_TEXT | LVIF_PARAM;
        lv.iItem = static_cast<int>(i);
        lv.pszText = const_cast<wchar_t*>(name ? name + 1 : e->items[i].path);
        lv.lParam = static_cast<LPARAM>(i);
        ListView_InsertItem(e->list, &lv);
        if (!(e->items[i].flags & NKEXPF_FOLDER)) {
            WIN32_FILE_ATTRIBUTE_DATA a;
            if (GetFileAttributesExW(e->items[i].path, GetFileExInfoStandard, &a)) {
                wchar_t size[32];
                const uint64_t bytes = (static_cast<uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
                // Rounds up to whole kilobytes: 1 byte and 1024 bytes both show "1 KB", 1025 bytes
                // show "2 KB", an empty file "0 KB". When the attributes cannot be read the cell
                // stays blank.
                swprintf(size, 32, L"%llu KB", static_cast<unsigned long long>((bytes + 1023) / 1024));
                ListView_SetItemText(e->list, static_cast<int>(i), 1, size);
            }
        }
    }
    SendMessageW(e->list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(e->list, nullptr, TRUE);
}

// ---- the folder tree ----

HTREEITEM AddTreeItem(tEXPLORER* e, HTREEITEM parent, const wchar_t* text)
{
    // No TVIF_PARAM is set, so the item's lParam is 0. TreePath reads that as a plain folder whose
    // text is one part of the path.
    TVINSERTSTRUCTW ins = {};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_CHILDREN;
    ins.item.pszText = const_cast<wchar_t*>(text);
    // Claims children so that the tree draws an expand button without reading the disk.
    // FillChildren puts it back to 0 when the folder turns out to hold none.
    ins.item.cChildren = 1;   // found out when it opens
    return TreeView_InsertItem(e->tree, &ins);
}

// The text is cut at MAX_PATH - 1 characters and is empty when the tree cannot give it.
std::wstring ItemText(tEXPLORER* e, HTREEITEM item)
{
    wchar_t text[MAX_PATH] = L"";
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = MAX_PATH;
    TreeView_GetItem(e->tree, &tv);
    return text;
}

// 0 stands both for a plain folder and for an item that cannot be read.
LPARAM TreeParam(tEXPLORER* e, HTREEITEM item)
{
    TVITEMW tv = {};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    return TreeView_GetItem(e->tree, &tv) ? tv.lParam : 0;
}

// Climbs from the item towards its root, putting each plain folder's text in front, until an item
// with a folder of its own supplies the start. For "b" under "a" under a favourite of "D:\Music"
// the path grows from "b" to "a\b" to "D:\Music\a\b".
std::wstring TreePath(tEXPLORER* e, HTREEITEM item)
{
    std::wstring path;
    while (item) {
        const LPARAM param = TreeParam(e, item);
        // These roots stand for no folder. The empty result makes ShowFolder refuse, so selecting
        // one of them leaves the list as it is.
        if (param == kFavouritesRoot || param == kComputerRoot || param == kNetworkRoot)
            return std::wstring();
        // Place numbers are above kFavouriteBase too, so the test for kPlaceBase has to decide
        // which of the two vectors the index belongs to.
        if (param >= kFavouriteBase) {
            // Below a favourite or a place the path starts at its folder.
            const bool place = param >= kPlaceBase;
            const std::vector<std::wstring>& folders = place ? e->places : e->favourites;
            // The offset from the base is the index: 0x40000002 means places[2], 0x10001 means
            // favourites[1].
            const size_t index = static_cast<size_t>(param - (place ? LPARAM(kPlaceBase) : LPARAM(kFavouriteBase)));
            std::wstring base = index < folders.size() ? folders[index] : std::wstring();
            if (!path.empty() && !base.empty() && base.back() != L'\\')
                base += L'\\';
            return base + path;
        }
        std::wstring part = ItemText(e, item);
        if (!path.empty() && part.back() != L'\\')
            part += L'\\';
        path = part + path;
        item = TreeView_GetParent(e->tree, item);
    }
    return path;
}

// ---- the shell's places ----

LRESULT AskStorage(tEXPLORER* e, uint32_t message, uintptr_t w0, uintptr_t w1 = 0, uintptr_t* w2 = nullptr);

// A name of an item of a shell folder: its parsing name (a file-system path for folders of disks)
// or the name it shows.
std::wstring ShellName(IShellFolder* folder, LPCITEMIDLIST item, SHGDNF how)
{
    // The shell may answer in three forms: an allocated wide string, which the caller must free,
    // or ANSI text held in the STRRET or inside the item itself. A failed call or conversion gives
    // an empty name, which callers have to expect.
    STRRET s = {};
    if (FAILED(folder->GetDisplayNameOf(item, how, &s)))
        return std::wstring();
    std::wstring name;
    switch (s.uType) {
    case STRRET_WSTR:
        if (s.pOleStr) {
            name = s.pOleStr;
            CoTaskMemFree(s.pOleStr);
        }
        break;
    case STRRET_OFFSET:
    case STRRET_CSTR: {
        // For STRRET_OFFSET the text lies uOffset bytes into the item identifier, so the item must
        // still be allocated here.
        const char* text = s.uType == STRRET_CSTR ? s.cStr : reinterpret_cast<const char*>(item) + s.uOffset;
        wchar_t wide[MAX_PATH] = L"";
        // The length -1 converts the terminator too. A text that does not fit in MAX_PATH
        // characters makes the conversion fail, and the name stays empty.
        if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, MAX_PATH))
            name = wide;
        break;
    }
    }
    return name;
}

// The shell's special folder (CSIDL) as the desktop's item, and the name it shows.
LPITEMIDLIST SpecialPlace(IShellFolder* desktop, int csidl, std::wstring* shown)
{
    // The caller owns the returned identifier and must free it with CoTaskMemFree. It is relative
    // to the desktop, which is why the desktop folder can name it here and bind to it in
    // FillPlace.
    LPITEMIDLIST pidl = nullptr;
    if (FAILED(SHGetFolderLocation(nullptr, csidl, nullptr, 0, &pidl)))
        return nullptr;
    if (shown)
        *shown = ShellName(desktop, pidl, SHGDN_NORMAL);
    return pidl;
}

// Like AddTreeItem but with an lParam that tells TreePath and FillChildren what the item stands
// for. The tree copies the text, so a temporary string will do.
HTREEITEM AddPlace(tEXPLORER* e, HTREEITEM parent, const std::wstring& text, LPARAM param)
{
    TVINSERTSTRUCTW ins = {};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_PARAM;
    ins.item.pszText = const_cast<wchar_t*>(text.c_str());
    ins.item.cChildren = 1;
    ins.item.lParam = param;
    return TreeView_InsertItem(e->tree, &ins);
}

HTREEITEM AddPlaceFolder(tEXPLORER* e, HTREEITEM parent, const std::wstring& text, const std::wstring& folder)
{
    // The folder is stored first, so its index is size() - 1: the first place gets 0x40000000, the
    // second 0x40000001.
    e->places.push_back(folder);
    return AddPlace(e, parent, text, kPlaceBase + static_cast<LPARAM>(e->places.size() - 1));
}

// The roots after the favourites: the desktop's folder, the computer and the network, named as the
// storage names them (the computer as the shell does).
void AddPlaces(tEXPLORER* e)
{
    // Runs once from OnCreate. Its roots are appended with TVI_LAST while ShowFavourites inserts
    // with TVI_FIRST, so the favourites stay on top whenever they are rebuilt.
    IShellFolder* desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop)
        return;
    // The storage's own wording wins. With no storage, or an empty answer, the given default is
    // used.
    auto text = [e](uint32_t index, const std::wstring& shown) {
        const wchar_t* t = reinterpret_cast<const wchar_t*>(AskStorage(e, NKEXPSM_GETTEXT, index));
        return t && t[0] ? std::wstring(t) : shown;
    };
    std::wstring shown;
    if (LPITEMIDLIST pidl = SpecialPlace(desktop, CSIDL_DESKTOPDIRECTORY, &shown)) {
        wchar_t folder[MAX_PATH] = L"";
        // The desktop is added when it has a path in the file system, because it is listed as an
        // ordinary folder and not through the shell.
        if (SHGetPathFromIDListW(pidl, folder) && folder[0])
            AddPlaceFolder(e, TVI_ROOT, text(0, L"Desktop"), folder);
        CoTaskMemFree(pidl);
    }
    if (LPITEMIDLIST pidl = SpecialPlace(desktop, CSIDL_DRIVES, &shown)) {
        AddPlace(e, TVI_ROOT, shown.empty() ? std::wstring(L"My Computer") : shown, kComputerRoot);
        CoTaskMemFree(pidl);
    }
    if (LPITEMIDLIST pidl = SpecialPlace(desktop, CSIDL_NETWORK, &shown)) {
        AddPlace(e, TVI_ROOT, text(3, shown.empty() ? std::wstring(L"Entire Network") : shown), kNetworkRoot);
        CoTaskMemFree(pidl);
    }
    desktop->Release();
}

// What the shell lists in the computer (its drives) or the network (its servers and shares): the
// folders among them, each under its parsing name, a drive's "C:\" as the tree always showed it.
void FillPlace(tEXPLORER* e, HTREEITEM item, int csidl)
{
    // Collects the place's children as pairs of shown name and path, sorts them by path and adds
    // them. The interfaces and identifiers taken on the way are released in reverse order, also
    // when binding fails half-way.
    IShellFolder* desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop)
        return;
    bool any = false;
    IShellFolder* place = nullptr;
    LPITEMIDLIST pidl = SpecialPlace(desktop, csidl, nullptr);
    if (pidl && SUCCEEDED(desktop->BindToObject(pidl, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&place))) &&
        place) {
        IEnumIDList* items = nullptr;
        // EnumObjects may report an empty folder with S_FALSE and no enumerator, which SUCCEEDED
        // would let through; hence the comparison with S_OK.
        if (place->EnumObjects(e->hwnd, SHCONTF_FOLDERS, &items) == S_OK && items) {
            LPITEMIDLIST child = nullptr;
            std::vector<std::pair<std::wstring, std::wstring>> found;
            while (items->Next(1, &child, nullptr) == S_OK) {
                const std::wstring path = ShellName(place, child, SHGDN_FORPARSING);
                // (A drive's shown name would ask its volume for its label.)
                const std::wstring shown = csidl == CSIDL_DRIVES ? path : ShellName(place, child, SHGDN_NORMAL);
                // Both names have been read by now. They could not be read later, since they may
                // point into the identifier freed here.
                CoTaskMemFree(child);
                // Only places of files: not the control panel and the like ("::{...}").
                if (path.size() < 2 || path.compare(0, 2, L"::") == 0 ||
                    (csidl == CSIDL_DRIVES && (path.size() != 3 || path[1] != L':')))
                    continue;
                // What arrives here has a usable path: in the computer exactly three characters
                // with a colon second, such as "C:\"; in the network whatever does not begin with
                // "::". An item without a shown name appears under its path.
                found.emplace_back(shown.empty() ? path : shown, path);
            }
            items->Release();
            std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
                return _wcsicmp(a.second.c_str(), b.second.c_str()) < 0;
            });
            for (const auto& f : found)
                AddPlaceFolder(e, item, f.first, f.second);
            any = !found.empty();
        }
        place->Release();
    }
    if (pidl)
        CoTaskMemFree(pidl);
    desktop->Release();
    // Nothing was found, so the expand button goes. No child was inserted, so a later FillChildren
    // on this item asks the shell again.
    if (!any) {
        TVITEMW tv = {};
        tv.mask = TVIF_CHILDREN;
        tv.hItem = item;
        tv.cChildren = 0;
        TreeView_SetItem(e->tree, &tv);
    }
}

// Looks among the top-level items and gives null when that root could not be added.
HTREEITEM RootOf(tEXPLORER* e, LPARAM param)
{
    for (HTREEITEM c = TreeView_GetRoot(e->tree); c; c = TreeView_GetNextSibling(e->tree, c))
        if (TreeParam(e, c) == param)
            return c;
    return nullptr;
}

// Called when an item is about to open and by RevealInTree on its way down. It fills an item once:
// with a child present it returns at once, so a folder created later does not show up under a
// parent already filled.
void FillChildren(tEXPLORER* e, HTREEITEM item)
{
    // The favourites are inserted by ShowFavourites and have no folder to read, so an empty
    // favourites root must not get past this point.
    if (TreeView_GetChild(e->tree, item) || TreeParam(e, item) == kFavouritesRoot)
        return;
    const LPARAM param = TreeParam(e, item);
    if (param == kComputerRoot || param == kNetworkRoot) {
        FillPlace(e, item, param == kComputerRoot ? CSIDL_DRIVES : CSIDL_NETWORK);
        return;
    }
    // Favourites, places and plain folders are alike from here on: TreePath gives the full folder,
    // and its subfolders are listed under the same rule for hidden ones as in FillList.
    const std::wstring folder = TreePath(e, item);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(Join(folder, L"*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) &&
                wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L".."))
                names.push_back(fd.cFileName);
        } while (FindNextFileW(find, &fd));
        FindClose(find);
    }
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    });
    for (const std::wstring& n : names)
        AddTreeItem(e, item, n.c_str());
    // An empty folder and one that cannot be read both lose their expand button.
    if (names.empty()) {
        TVITEMW tv = {};
        tv.mask = TVIF_CHILDREN;
        tv.hItem = item;
        tv.cChildren = 0;
        TreeView_SetItem(e->tree, &tv);
    }
}

// A null parent means the top level. The comparison ignores case.
HTREEITEM FindChild(tEXPLORER* e, HTREEITEM parent, const std::wstring& name)
{
    for (HTREEITEM c = parent ? TreeView_GetChild(e->tree, parent) : TreeView_GetRoot(e->tree); c;
         c = TreeView_GetNextSibling(e->tree, c)) {
        if (TreeParam(e, c) == kFavouritesRoot)
            continue;
        // Drives are named "C:\" in the tree while RevealInTree looks for the part "C:", so a
        // closing backslash is dropped before comparing.
        std::wstring t = ItemText(e, c);
        if (!t.empty() && t.back() == L'\\')
            t.pop_back();
        if (!_wcsicmp(t.c_str(), name.c_str()))
            return c;
    }
    return nullptr;
}

bool s_Selecting;   // the tree follows a folder chosen elsewhere: no second navigation

// Goes down the path part by part, filling each level before searching it. For "C:\Music\Loops"
// the part "C:" is found under the computer, then "Music" under the drive, then "Loops"; the
// deepest item reached is selected.
void RevealInTree(tEXPLORER* e, const std::wstring& folder)
{
    HTREEITEM at = nullptr;
    size_t start = 0;
    while (start < folder.size()) {
        size_t end = folder.find(L'\\', start);
        if (end == std::wstring::npos)
            end = folder.size();
        const std::wstring part = folder.substr(start, end - start);
        start = end + 1;
        // Leading and doubled backslashes give empty parts, which name nothing.
        if (part.empty())
            continue;
        if (at)
            FillChildren(e, at);
        HTREEITEM next = FindChild(e, at, part);
        // The drives are the computer's.
        HTREEITEM computer = !next && !at ? RootOf(e, kComputerRoot) : nullptr;
        if (computer) {
            FillChildren(e, computer);
            next = FindChild(e, computer, part);
            // Stepping back to the computer makes the expand below open it, so that the drive just
            // found becomes visible.
            if (next)
                at = computer;
        }
        // A part may be absent, for instance a hidden folder or one created after its parent was
        // filled. The walk stops and the nearest folder above it is selected.
        if (!next)
            break;
        if (at)
            TreeView_Expand(e->tree, at, TVE_EXPAND);
        at = next;
    }
    if (at) {
        // The tree sends TVN_SELCHANGED before TreeView_SelectItem returns, so the flag needs to
        // cover just this call. Without it OnNotify would run ShowFolder again for the folder
        // already being shown. If not even the first part was found, the selection stays as it
        // was.
        s_Selecting = true;
        TreeView_SelectItem(e->tree, at);
        s_Selecting = false;
    }
}

// Changes of folder pass through here, from the tree, the address box, the toolbar and the owner.
// It checks first, then updates the state, the list, the address box and the tree, and tells the
// owner last. On false nothing has changed.
bool ShowFolder(tEXPLORER* e, const wchar_t* path, bool fromTree)
{
    if (!path)
        return false;
    // A copy is needed because path may be e->state.folder itself, as in OnCreate, and that buffer
    // is written below.
    std::wstring folder = path;
    // "D:\Music\" becomes "D:\Music", while the limit of 3 keeps "C:\" whole; "C:" without its
    // backslash would mean the drive's current directory.
    while (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back();
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (folder.empty() || folder.size() >= MAX_PATH || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // The size check above guarantees that the text and its terminator fit in MAX_PATH characters.
    wcscpy(e->state.folder, folder.c_str());
    FillList(e);
    if (e->address)
        SetWindowTextW(e->address, e->state.folder);
    // When the tree started the change its selection is already right, and moving it could jump
    // from a favourite to the same folder under its drive.
    if (!fromTree)
        RevealInTree(e, folder);
    // Comes last, so an owner that asks for the state or the selection from its handler finds the
    // new folder already listed.
    Notify(e, NKEXPN_PATHCHANGED, e->state.folder);
    return true;
}

// The toolbar does not size itself (CCS_NORESIZE): one row of its buttons.
int ToolbarHeight(tEXPLORER* e)
{
    // TB_GETBUTTONSIZE returns the button height in the high word. Without a toolbar the row takes
    // no height.
    return e->toolbar ? HIWORD(SendMessageW(e->toolbar, TB_GETBUTTONSIZE, 0, 0)) + 2 : 0;
}

// The toolbar along the top; under it the tree beside the list, the list over the summary and the
// region panes when they are on.
void Layout(tEXPLORER* e)
{
    // Works out the positions afresh from the client area and the state at each call. The adjusted
    // widths and heights are locals, so the sizes in the state survive a window that is small for
    // a while.
    RECT r;
    GetClientRect(e->hwnd, &r);
    if (e->toolbar)
        MoveWindow(e->toolbar, 0, 0, r.right, ToolbarHeight(e), TRUE);
    // The height passed includes the dropped list; the row itself takes addressHeight, which is
    // what top adds.
    if (e->address)
        MoveWindow(e->address, 0, ToolbarHeight(e), r.right, kAddressDropHeight, TRUE);
    const int top = ToolbarHeight(e) + e->addressHeight;
    const int height = r.bottom > top ? r.bottom - top : 0;
    const bool tree = (e->state.viewFlags & NKEXPV_TREE) != 0;
    int treeWidth = tree ? e->state.treeWidth : 0;
    if (tree) {
        // A width under kMinPane, such as the 0 of a state never filled in, becomes a third of the
        // window: 300 pixels of 900.
        if (treeWidth < kMinPane)
            treeWidth = r.right / 3;
        // Leaves the list at least kMinPane pixels. A window of 80 pixels or less is split in
        // halves instead.
        if (treeWidth > r.right - kMinPane)
            treeWidth = r.right > 2 * kMinPane ? r.right - kMinPane : r.right / 2;
    }
    ShowWindow(e->tree, tree ? SW_SHOWNA : SW_HIDE);
    MoveWindow(e->tree, 0, top, treeWidth, height, TRUE);
    const int x = tree ? treeWidth + kSplitter : 0;
    const int width = r.right > x ? r.right - x : 0;
    const bool summary = (e->state.viewFlags & NKEXPV_SUMMARY) != 0, region = (e->state.viewFlags & NKEXPV_REGION) != 0;
    // The inner max keeps the upper bound from falling below the lower one in a low window, for
    // which std::clamp has no defined result.
    int regionHeight = region ? std::clamp<int>(e->state.regionHeight, kMinPane, std::max<int>(kMinPane, height / 2)) : 0;
    const int summaryHeight = summary ? kSummaryHeight : 0;
    int listHeight = height - summaryHeight - regionHeight;
    // The region pane gives way when the list gets under 40 pixels. With a height of 120, a
    // summary of 52 and a region of 60, the list would get 8; the region shrinks by 32 to 28 and
    // the list gets 40.
    if (listHeight < kMinPane) {
        regionHeight = std::max(0, regionHeight - (kMinPane - listHeight));
        listHeight = std::max(0, height - summaryHeight - regionHeight);
    }
    MoveWindow(e->list, x, top, width, listHeight, TRUE);
    ShowWindow(e->summary, summary ? SW_SHOWNA : SW_HIDE);
    MoveWindow(e->summary, x, top + listHeight, width, summaryHeight, TRUE);
    ShowWindow(e->region, region ? SW_SHOWNA : SW_HIDE);
    MoveWindow(e->region, x, top + listHeight + summaryHeight, width, regionHeight, TRUE);
}

void SetDetails(tEXPLORER* e)
{
    // Replaces just the bits of the view type, so the list keeps its other styles.
    const LONG style = GetWindowLongW(e->list, GWL_STYLE) & ~LVS_TYPEMASK;
    SetWindowLongW(e->list, GWL_STYLE, style | ((e->state.viewFlags & NKEXPV_DETAILS) ? LVS_REPORT : LVS_LIST));
}

int SelectedIndex(tEXPLORER* e, int after = -1)
{
    // Begins after the given row, and -1 begins at the top, so passing the last result back walks
    // through the selection. A row outside items counts as none, which lets callers index with
    // whatever is not negative.
    const int row = ListView_GetNextItem(e->list, after, LVNI_SELECTED);
    return row >= 0 && row < static_cast<int>(e->items.size()) ? row : -1;
}

// Returns copies, so the result stays valid when a notification sent later refills the list.
std::vector<tNKEXPITEM> SelectedFiles(tEXPLORER* e)
{
    std::vector<tNKEXPITEM> out;
    for (int row = SelectedIndex(e); row >= 0; row = SelectedIndex(e, row))
        if (!(e->items[row].flags & NKEXPF_FOLDER))
            out.push_back(e->items[row]);
    return out;
}

// ---- the drag data: a shell file drop ----

class CFileDrop final : public IDataObject, public IDropSource {
public:
    // The object carries paths fixed at the time of its creation and serves both as the data and
    // as the source of a drag. Later changes to the list do not reach it.
    explicit CFileDrop(std::vector<std::wstring> paths) : m_paths(std::move(paths)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        // COM requires the same pointer for each request for IUnknown. The class inherits it
        // twice, so the IDataObject side is the one that answers.
        if (iid == IID_IUnknown || iid == IID_IDataObject)
            *out = static_cast<IDataObject*>(this);
        else if (iid == IID_IDropSource)
            *out = static_cast<IDropSource*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local because m_refs no longer exists after the delete.
        const LONG n = InterlockedDecrement(&m_refs);
        if (!n)
            delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return E_INVALIDARG;
        // tymed is a set of bits, so a caller that accepts several media is served as long as
        // global memory is among them.
        if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        std::wstring names;
        // Builds the list of a file drop: each path with its terminator, then one more. "C:\a" and
        // "D:\b" take 5 + 5 + 1 = 11 characters.
        for (const std::wstring& p : m_paths)
            names.append(p).push_back(L'\0');
        names.push_back(L'\0');
        // GHND clears the block, so the drop point and the other DROPFILES fields not set below
        // are zero.
        HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
        auto* drop = memory ? static_cast<DROPFILES*>(GlobalLock(memory)) : nullptr;
        if (!drop) {
            if (memory)
                GlobalFree(memory);
            return E_OUTOFMEMORY;
        }
        // The offset from the start of the block to the first name, which follows the header
        // directly. fWide tells the reader that the names are in UTF-16.
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        memcpy(drop + 1, names.data(), names.size() * sizeof(wchar_t));
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // With no releasing object named, the block belongs to the receiver, which frees it
        // through ReleaseStgMedium. That is why GetData builds a new block per call.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        // Must accept exactly what GetData can deliver, since targets decide by this answer while
        // the mouse is still moving.
        return format && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        // The caller may look at this pointer even after a failure, so it must not be left
        // undefined.
        if (out)
            out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override
    {
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        FORMATETC f = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        return SHCreateStdEnumFmtEtc(1, &f, out);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        // Escape cancels. Otherwise the drag lasts while the left or the right button is down,
        // which covers the drags begun with either one.
        if (escape)
            return DRAGDROP_S_CANCEL;
        return (keys & (MK_LBUTTON | MK_RBUTTON)) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    std::vector<std::wstring> m_paths;
    // Starts at 1: the creator holds the first reference. RunDrag gives it up after the drag, and
    // NKEXPM_CREATEDATA passes it on to the caller.
    LONG m_refs = 1;
};

// Null when no file is selected, when only folders are, or when memory ran out. Folders are left
// out of the data.
CFileDrop* MakeDrop(tEXPLORER* e)
{
    std::vector<std::wstring> paths;
    for (const tNKEXPITEM& item : SelectedFiles(e))
        paths.push_back(item.path);
    if (paths.empty())
        return nullptr;
    return new (std::nothrow) CFileDrop(std::move(paths));
}

void RunDrag(tEXPLORER* e)
{
    CFileDrop* drop = MakeDrop(e);
    if (!drop)
        return;
    e->dragging = true;
    Notify(e, NKEXPN_DRAGBEGIN, nullptr);
    DWORD effect = 0;
    // Runs its own message loop and returns when the drag has ended; the thread must have OLE
    // initialized. Moving is not among the effects offered, so a target is not invited to take the
    // files away.
    const HRESULT hr = DoDragDrop(static_cast<IDataObject*>(drop), static_cast<IDropSource*>(drop),
                                  DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
    e->dragging = false;
    // Anything other than a completed drop, errors included, is reported as cancelled, so a
    // DRAGBEGIN is followed by exactly one of these two.
    Notify(e, hr == DRAGDROP_S_DROP ? NKEXPN_DRAGDROP : NKEXPN_DRAGCANCEL, nullptr);
    // Drops the creator's reference. A target that still holds the data keeps the object alive
    // until it lets go.
    drop->Release();
}

void PreviewSelected(tEXPLORER* e)
{
    const int row = SelectedIndex(e);
    if (row < 0 || (e->items[row].flags & NKEXPF_FOLDER))
        return;
    // The owner gets a copy, because its handler may cause a refill that replaces items.
    tNKEXPITEM item = e->items[row];
    Notify(e, NKEXPN_PREVIEW, &item);
}

// The row decides between folder and file, and -1, as from a click beside the items, is ignored. A
// file is then previewed through the selection, which means the first selected row.
void Open(tEXPLORER* e, int row)
{
    if (row < 0 || row >= static_cast<int>(e->items.size()))
        return;
    if (e->items[row].flags & NKEXPF_FOLDER) {
        const std::wstring folder = e->items[row].path;
        ShowFolder(e, folder.c_str(), false);
    } else {
        PreviewSelected(e);
    }
}

// ---- favourites ----

INkExpStorage* Storage(tEXPLORER* e) { return static_cast<INkExpStorage*>(e->state.storage); }

LRESULT AskStorage(tEXPLORER* e, uint32_t message, uintptr_t w0, uintptr_t w1, uintptr_t* w2)
{
    // Without a storage the answer is 0, which callers read as no text, no favourites or a
    // refusal, so the control works without one.
    INkExpStorage* storage = Storage(e);
    if (!storage)
        return 0;
    tNKEXPMSG msg = {};
    msg.message = message;
    msg.hwnd = e->hwnd;
    msg.words[0] = w0;
    msg.words[1] = w1;
    msg.words[2] = w2 ? *w2 : 0;
    const LRESULT r = storage->Message(&msg);
    // words[2] goes both ways: the storage may replace it, and the caller sees the new value.
    // AddFavourite depends on this.
    if (w2)
        *w2 = msg.words[2];
    return r;
}

tNKLIST* NewFavouriteList()
{
    // The caller must destroy the list. Null means it could not be created.
    tNKLIST* list = nullptr;
    return NkList_CreateExZ(&list, sizeof(tNKEXPFAVOURITE), 8, 8, 0, 0, nullptr, nullptr) < 0 ? nullptr : list;
}

// The tree's first root holds the favourites, each a folder to open.
void ShowFavourites(tEXPLORER* e)
{
    // The old root goes, children included, while favourites still matches their numbers; the
    // vector is cleared afterwards. The loop has to stop there, since c no longer exists.
    for (HTREEITEM c = TreeView_GetRoot(e->tree); c; c = TreeView_GetNextSibling(e->tree, c))
        if (TreeParam(e, c) == kFavouritesRoot) {
            TreeView_DeleteItem(e->tree, c);
            break;
        }
    e->favourites.clear();
    tNKLIST* list = NewFavouriteList();
    if (!list)
        return;
    // If the storage gives no favourites the root is not added at all; an empty list still gives a
    // root, without an expand button.
    if (AskStorage(e, NKEXPSM_GETFAVOURITES, reinterpret_cast<uintptr_t>(list))) {
        const wchar_t* title = reinterpret_cast<const wchar_t*>(AskStorage(e, NKEXPSM_GETTEXT, 2));
        TVINSERTSTRUCTW ins = {};
        ins.hParent = TVI_ROOT;
        ins.hInsertAfter = TVI_FIRST;
        ins.item.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_PARAM;
        ins.item.pszText = const_cast<wchar_t*>(title && title[0] ? title : L"My Favorites");
        ins.item.cChildren = list->nCount > 0 ? 1 : 0;
        ins.item.lParam = kFavouritesRoot;
        HTREEITEM root = TreeView_InsertItem(e->tree, &ins);
        // A path is stored for each i even if its tree item could not be inserted, so
        // favourites[i] keeps matching the item numbered kFavouriteBase + i.
        for (int32_t i = 0; root && i < static_cast<int32_t>(list->nCount); ++i) {
            const auto* f = static_cast<const tNKEXPFAVOURITE*>(NkList_GetItemAddress(list, i));
            e->favourites.push_back(f->path);
            TVINSERTSTRUCTW child = {};
            child.hParent = root;
            child.hInsertAfter = TVI_LAST;
            child.item.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_PARAM;
            child.item.pszText = const_cast<wchar_t*>(f->name);
            child.item.cChildren = 1;
            child.item.lParam = kFavouriteBase + i;
            TreeView_InsertItem(e->tree, &child);
        }
    }
    NkList_Destroy(list);
}

std::vector<tNKEXPITEM> SelectedItems(tEXPLORER* e);

// The selected folder, or the one shown, joins the favourites when the storage takes it.
bool AddFavourite(tEXPLORER* e)
{
    // The first selected folder is taken and selected files are passed over. With no folder
    // selected the folder shown is used, and if there is none either the path stays empty and the
    // call fails below.
    tNKEXPITEM item = {};
    for (const tNKEXPITEM& i : SelectedItems(e))
        if (i.flags & NKEXPF_FOLDER) {
            item = i;
            break;
        }
    if (!item.path[0]) {
        wcscpy(item.path, e->state.folder);
        item.flags = NKEXPF_FOLDER;
    }
    // The path's address goes in as the third word. The storage agrees by a non-zero result
    // together with a third word that is still non-zero.
    uintptr_t answer = reinterpret_cast<uintptr_t>(item.path);
    if (!item.path[0] || !AskStorage(e, NKEXPSM_MAYADD, 0, item.flags, &answer) || !answer)
        return false;
    tNKLIST* list = NewFavouriteList();
    if (!list)
        return false;
    bool added = false;
    // The list is read anew from the storage, extended and handed back whole, so the control keeps
    // no second copy that could fall behind.
    if (AskStorage(e, NKEXPSM_GETFAVOURITES, reinterpret_cast<uintptr_t>(list))) {
        tNKEXPFAVOURITE f = {};
        std::wstring path = item.path;
        while (path.size() > 3 && path.back() == L'\\')
            path.pop_back();
        const size_t slash = path.find_last_of(L'\\');
        // The name is the last part: "D:\Music\Loops" gives "Loops". In "C:\" nothing follows the
        // backslash, so the whole path serves as the name.
        const std::wstring name = slash != std::wstring::npos && slash + 1 < path.size() ? path.substr(slash + 1) : path;
        // f was zeroed and one character is held back, so both texts stay terminated even when
        // wcsncpy cuts them.
        wcsncpy(f.name, name.c_str(), MAX_PATH - 1);
        wcsncpy(f.path, path.c_str(), MAX_PATH - 1);
        // The counts include the terminator: "Loops" gives 6.
        f.nameChars = static_cast<uint16_t>(wcslen(f.name) + 1);
        f.pathChars = static_cast<uint16_t>(wcslen(f.path) + 1);
        // The storage is asked to save only after the insertion succeeded, and the tree is rebuilt
        // only if it did save.
        added = NkList_InsertList(list, -1, &f, 1) >= 0 &&
                AskStorage(e, NKEXPSM_SETFAVOURITES, reinterpret_cast<uintptr_t>(list)) != 0;
    }
    NkList_Destroy(list);
    if (added)
        ShowFavourites(e);
    return added;
}

// ---- summary and region panes ----

void Describe(tEXPLORER* e)
{
    // The panes describe exactly one item. With none or several selected, both are emptied.
    const int row = ListView_GetSelectedCount(e->list) == 1 ? SelectedIndex(e) : -1;
    ListView_DeleteAllItems(e->region);
    if (row < 0) {
        SetWindowTextW(e->summary, L"");
        return;
    }
    auto* entry = new (std::nothrow) tNKEXPENTRY();
    if (!entry)
        return;
    // The entry was value-initialized, so a folder, for which the owner is not asked, ends up with
    // an empty text and no markers.
    entry->item = e->items[static_cast<size_t>(row)];
    if (!(entry->item.flags & NKEXPF_FOLDER))
        Notify(e, NKEXPN_DESCRIBE, entry);
    // The owner fills the text, so its end is forced before the loop below runs to the terminator.
    entry->text[259] = 0;
    std::wstring text;
    // A multiline edit control breaks lines at "\r\n", so a carriage return is put before each
    // "\n" of the owner's text.
    for (const wchar_t* c = entry->text; *c; ++c) {
        if (*c == L'\n')
            text += L'\r';
        text += *c;
    }
    SetWindowTextW(e->summary, text.c_str());
    const auto* markers = static_cast<const tNKLIST*>(entry->markers);
    for (int32_t i = 0; markers && i < static_cast<int32_t>(markers->nCount); ++i) {
        const auto* m = static_cast<const tNKEXPMARKER*>(NkList_GetItemAddress(markers, i));
        wchar_t name[64], at[32], length[32] = L"";
        wcsncpy(name, m->name, 63);
        name[63] = 0;
        // Times are divided by 10,000,000 and shown with three decimals: 15000000 gives "1.500".
        // The length cell stays blank when the length is 0 or less.
        swprintf(at, 32, L"%.3f", static_cast<double>(m->start) / 1e7);
        if (m->length > 0)
            swprintf(length, 32, L"%.3f", static_cast<double>(m->length) / 1e7);
        LVITEMW lv = {};
        lv.mask = LVIF_TEXT;
        lv.iItem = i;
        lv.pszText = name;
        ListView_InsertItem(e->region, &lv);
        ListView_SetItemText(e->region, i, 1, at);
        ListView_SetItemText(e->region, i, 2, length);
    }
    // The markers must stay valid up to this call, after which the owner may drop what it
    // attached. It has to come before the delete, since the entry is passed along.
    Notify(e, NKEXPN_FORGET, entry);
    delete entry;
}

// ---- deleting, renaming, new folders ----

const wchar_t* const kReserved[] = {L"CON", L"PRN", L"AUX", L"NUL", L"COM1", L"COM2", L"COM3", L"COM4", L"COM5",
                                    L"COM6", L"COM7", L"COM8", L"COM9", L"LPT1", L"LPT2", L"LPT3", L"LPT4", L"LPT5",
                                    L"LPT6", L"LPT7", L"LPT8", L"LPT9"};

// Why a name cannot be given to a file in the folder; empty when it can.
std::wstring WhyNotName(const std::wstring& folder, const std::wstring& name, const std::wstring& oldPath)
{
    // The checks go from the name by itself to its place in the folder, and the first that fails
    // supplies the message. The disk is asked last, after the path is known to be short enough.
    if (name.empty())
        return L"A file name is needed.";
    for (wchar_t c : name)
        if (c < 32 || wcschr(L"\\/:*?\"<>|", c))
            return L"A file name cannot contain any of these characters: \\ / : * ? \" < > |";
    // Windows strips closing dots and spaces, so the file would end up with a different name from
    // the one typed.
    if (name.back() == L'.' || name.back() == L' ')
        return L"A file name cannot end with a dot or a space.";
    // The reserved names count with an extension as well: "con.tar.gz" has the stem "con" and is
    // refused, "console.txt" is not.
    const std::wstring stem = name.substr(0, name.find(L'.'));
    for (const wchar_t* r : kReserved)
        if (!_wcsicmp(stem.c_str(), r))
            return L"The name \"" + name + L"\" is reserved by the system.";
    const std::wstring path = Join(folder, name.c_str());
    if (path.size() >= MAX_PATH)
        return L"The name is too long for this folder.";
    // The old path is let through, so that a change of case alone, "kick.wav" to "Kick.wav", is
    // not stopped by the file finding itself.
    if (_wcsicmp(path.c_str(), oldPath.c_str()) && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return L"A file or folder named \"" + name + L"\" is already here.";
    return std::wstring();
}

// The listed item of the path becomes the only one selected; false when it is not listed.
bool SelectOnly(tEXPLORER* e, const std::wstring& path)
{
    // The index -1 addresses all rows. The old selection is cleared before the search, so nothing
    // is selected when the path is not listed. The changes reach OnNotify, which updates the panes
    // and may start a preview.
    ListView_SetItemState(e->list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (size_t i = 0; i < e->items.size(); ++i)
        if (!_wcsicmp(e->items[i].path, path.c_str())) {
            ListView_SetItemState(e->list, static_cast<int>(i), LVIS_SELECTED | LVIS_FOCUSED,
                                  LVIS_SELECTED | LVIS_FOCUSED);
            ListView_EnsureVisible(e->list, static_cast<int>(i), FALSE);
            return true;
        }
    return false;
}

void Refill(tEXPLORER* e, const std::wstring& select)
{
    // The selection has to follow the refill, because filling replaces the rows and the selection
    // with them.
    FillList(e);
    SelectOnly(e, select);
}

bool StartRename(tEXPLORER* e)
{
    const int row = SelectedIndex(e);
    if (row < 0 || (e->items[static_cast<size_t>(row)].flags & NKEXPF_NORENAME))
        return false;
    // Must be set before the edit starts: LVN_BEGINLABELEDIT arrives inside ListView_EditLabel and
    // is refused without it. The list also needs the focus to edit a label. If no edit begins the
    // flag is taken back.
    e->renaming = true;
    SetFocus(e->list);
    if (!ListView_EditLabel(e->list, row)) {
        e->renaming = false;
        return false;
    }
    return true;
}

// The edited label: a name the folder can take goes to the owner, which renames the file.
BOOL EndRename(tEXPLORER* e, const NMLVDISPINFOW* info)
{
    e->renaming = false;
    const int row = info->item.iItem;
    // A null text means that the edit was cancelled.
    if (!info->item.pszText || row < 0 || row >= static_cast<int>(e->items.size()))
        return FALSE;
    const std::wstring oldPath = e->items[static_cast<size_t>(row)].path;
    const size_t slash = oldPath.find_last_of(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : oldPath.substr(0, slash);
    const std::wstring name = info->item.pszText;
    // Compares with case, so a change of case alone counts as a new name and goes on.
    if (!wcscmp(oldPath.c_str() + (slash == std::wstring::npos ? 0 : slash + 1), name.c_str()))
        return FALSE;   // unchanged
    const std::wstring why = WhyNotName(folder, name, oldPath);
    if (!why.empty()) {
        MessageBoxW(e->hwnd, why.c_str(), L"Rename", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    auto* record = new (std::nothrow) tNKEXPRENAME();
    if (!record)
        return FALSE;
    record->owner = e->hwnd;
    wcscpy(record->oldPath, oldPath.c_str());
    // WhyNotName refused paths of MAX_PATH characters or more, so the joined path fits.
    wcscpy(record->newPath, Join(folder, name.c_str()).c_str());
    // The owner has to both answer non-zero and mark the record as done. Otherwise the old path is
    // the one selected again.
    const bool done = Notify(e, NKEXPN_RENAME, record) != 0 && record->state == NKEXPRN_DONE;
    // Copied out before the record is deleted.
    const std::wstring select = done ? record->newPath : oldPath;
    delete record;
    // The list is read again after the edit ends: the renamed file and its companions.
    auto* pending = new (std::nothrow) std::wstring(select);
    // Once posted, the string belongs to the kRefillMsg handler. If it could not be posted it is
    // deleted here.
    if (!pending || !PostMessageW(e->hwnd, kRefillMsg, 0, reinterpret_cast<LPARAM>(pending)))
        delete pending;
    // FALSE keeps the list from taking over the typed label. The name shown comes from the refill,
    // and thus from the disk.
    return FALSE;
}

std::vector<tNKEXPITEM> SelectedItems(tEXPLORER* e)
{
    std::vector<tNKEXPITEM> out;
    for (int row = SelectedIndex(e); row >= 0; row = SelectedIndex(e, row))
        out.push_back(e->items[static_cast<size_t>(row)]);
    return out;
}

// The selected files and folders go to the recycle bin after the owner and the shell agreed.
bool DeleteSelected(tEXPLORER* e)
{
    // Builds two forms of the same selection: the list, which the owner is asked about and told
    // of, and the terminated names that the shell takes.
    tNKLIST* list = nullptr;
    if (NkList_CreateExZ(&list, sizeof(tNKEXPDELETE), 8, 8, 0, 0, nullptr, nullptr) < 0)
        return false;
    std::wstring from;
    for (const tNKEXPITEM& item : SelectedItems(e)) {
        if (item.flags & NKEXPF_NODELETE)
            continue;
        tNKEXPDELETE d = {};
        d.flags = (item.flags & NKEXPF_FOLDER) ? NKEXPDEL_FOLDER : 0;
        d.length = static_cast<uint32_t>(wcslen(item.path));
        wcscpy(d.path, item.path);
        // Stopping before the name is appended keeps the two forms alike: the shell is not given
        // an item that the owner was not shown.
        if (NkList_InsertList(list, -1, &d, 1) < 0)
            break;
        from.append(item.path).push_back(L'\0');
    }
    bool ran = false;
    // Only the answer 1 goes ahead. With nothing left to delete, as when the selected items all
    // carry NKEXPF_NODELETE, the owner is not asked.
    if (list->nCount > 0 && Notify(e, NKEXPN_CONFIRMDELETE, list, {}, 2) == 1) {
        // SHFileOperation reads names until an empty one, so the list needs this second
        // terminator.
        from.push_back(L'\0');
        SHFILEOPSTRUCTW op = {};
        op.hwnd = GetAncestor(e->hwnd, GA_ROOT);
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        op.fFlags = FOF_ALLOWUNDO;
        EnableWindow(e->hwnd, FALSE);   // the owner keeps its window while the shell works
        const int rc = SHFileOperationW(&op);
        EnableWindow(e->hwnd, TRUE);
        // A return of 0 is not enough, since the user can stop the operation part-way without an
        // error.
        ran = rc == 0 && !op.fAnyOperationsAborted;
        // Sent whether or not the shell succeeded, so the owner can close what it opened at the
        // confirmation.
        Notify(e, NKEXPN_DELETED, list, {}, 2);
        if (rc != 0 && !op.fAnyOperationsAborted)
            MessageBoxW(e->hwnd, L"The files could not be deleted. Nothing was moved to the Recycle Bin.", L"Delete",
                        MB_OK | MB_ICONEXCLAMATION);
        // Read again after failures too, because part of the selection may be gone.
        FillList(e);
    }
    NkList_Destroy(list);
    return ran;
}

// The panes' menu: on the files they describe.
void DetailsMenu(tEXPLORER* e, POINT pt)
{
    // The list lives for the length of the notification, so an owner that wants the files later
    // must copy them. It may be empty.
    tNKLIST* list = nullptr;
    if (NkList_CreateExZ(&list, sizeof(tNKEXPITEM), 8, 8, 0, 0, nullptr, nullptr) < 0)
        return;
    for (const tNKEXPITEM& item : SelectedFiles(e))
        NkList_InsertList(list, -1, &item, 1);
    Notify(e, NKEXPN_DETAILSMENU, list, pt);
    NkList_Destroy(list);
}

LRESULT CALLBACK SummaryProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    // Without this the edit control would put up its own menu of copy and select commands.
    if (msg == WM_CONTEXTMENU) {
        // The coordinates are signed: on a monitor left of or above the main one they are
        // negative, and without the casts to short they would come out near 65535.
        POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // -1 means that the menu was asked for from the keyboard, and the owner then gets the
        // point 0, 0.
        if (lParam == -1)
            pt = {};
        DetailsMenu(reinterpret_cast<tEXPLORER*>(data), pt);
        return 0;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

bool MakeShortcut(const std::wstring& target, const std::wstring& link)
{
    // The thread may not have COM yet; it is given it for this and let go after.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* shell = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shell)))) {
        // Balances a successful CoInitializeEx, which includes S_FALSE on a thread that already
        // had COM. If the thread runs in another mode the call failed, COM is usable all the same,
        // and there is nothing to balance.
        if (SUCCEEDED(com))
            CoUninitialize();
        return false;
    }
    IPersistFile* file = nullptr;
    // Each step runs only if the one before it succeeded, so file is set whenever Save is reached.
    bool made = SUCCEEDED(shell->SetPath(target.c_str())) &&
                SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                SUCCEEDED(file->Save(link.c_str(), TRUE));
    if (file)
        file->Release();
    // The interfaces must be released before COM is let go below.
    shell->Release();
    if (SUCCEEDED(com))
        CoUninitialize();
    return made;
}

// A shortcut keeps its target's name and extension before ".lnk", so the filter lists it by kind.
std::wstring ShortcutPath(const std::wstring& folder, const wchar_t* target)
{
    // For "D:\a\kick.wav" the first choice is "kick.wav.lnk" in the folder. If that is taken,
    // "kick (2).wav.lnk" follows, with the number before the extension.
    const wchar_t* slash = wcsrchr(target, L'\\');
    const std::wstring name = slash ? slash + 1 : target;
    const size_t dot = name.find_last_of(L'.');
    const std::wstring stem = dot == std::wstring::npos ? name : name.substr(0, dot);
    const std::wstring ext = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
    std::wstring path = Join(folder, (name + L".lnk").c_str());
    for (int n = 2; GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && n < 1000; ++n)
        path = Join(folder, (stem + L" (" + std::to_wstring(n) + L")" + ext + L".lnk").c_str());
    return path;
}

// Files dropped with the right button: the owner's menu chooses copy, move or shortcuts here.
bool DropFiles(tEXPLORER* e, tNKLIST* files, POINT client)
{
    const int32_t count = files ? static_cast<int32_t>(files->nCount) : 0;
    // Nothing happens without files or without a folder shown to receive them.
    if (count <= 0 || !e->state.folder[0])
        return false;
    // The point arrives relative to the control, while the menu needs a place on the screen.
    POINT pt = client;
    ClientToScreen(e->hwnd, &pt);
    UINT answer = 0;
    Notify(e, NKEXPN_DROPMENU, files, pt, 0, &answer);
    const std::wstring folder = e->state.folder;
    bool done = false;
    if (answer == NKEXPDROP_COPY || answer == NKEXPDROP_MOVE) {
        std::wstring from;
        for (int32_t i = 0; i < count; ++i)
            from.append(static_cast<const tNKEXPITEM*>(NkList_GetItemAddress(files, i))->path).push_back(L'\0');
        from.push_back(L'\0');
        // c_str() ends the text once and the appended character makes it two, as SHFileOperation
        // requires of a list of names.
        const std::wstring to = folder + L'\0';
        SHFILEOPSTRUCTW op = {};
        op.hwnd = GetAncestor(e->hwnd, GA_ROOT);
        op.wFunc = answer == NKEXPDROP_COPY ? FO_COPY : FO_MOVE;
        op.pFrom = from.c_str();
        op.pTo = to.c_str();
        // A copy that meets the same name is given a new one, so files can be copied within their
        // own folder. For a move the shell asks about the collision.
        op.fFlags = FOF_ALLOWUNDO | (answer == NKEXPDROP_COPY ? FOF_RENAMEONCOLLISION : 0);
        EnableWindow(e->hwnd, FALSE);
        done = SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
        EnableWindow(e->hwnd, TRUE);
    } else if (answer == NKEXPDROP_SHORTCUT) {
        done = true;
        for (int32_t i = 0; i < count; ++i) {
            const wchar_t* target = static_cast<const tNKEXPITEM*>(NkList_GetItemAddress(files, i))->path;
            // The shortcut is attempted before done is consulted, so one failure does not keep the
            // remaining files from being tried.
            done = MakeShortcut(target, ShortcutPath(folder, target)) && done;
        }
        if (!done)
            MessageBoxW(e->hwnd, L"Some of the shortcuts could not be made here.", L"Create Shortcut",
                        MB_OK | MB_ICONEXCLAMATION);
    }
    // An answer of 0 changed nothing. After the others the folder is read again even on failure,
    // since part of the files may have arrived.
    if (answer)
        FillList(e);
    return done;
}

bool NewFolder(tEXPLORER* e)
{
    if (!e->state.folder[0])
        return false;
    // Tries "New Folder", then "New Folder (2)" and so on. CreateDirectory fails on a name that
    // exists, so running out of numbers gives false.
    std::wstring path = Join(e->state.folder, L"New Folder");
    for (int n = 2; GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && n < 1000; ++n)
        path = Join(e->state.folder, (L"New Folder (" + std::to_wstring(n) + L")").c_str());
    if (path.size() >= MAX_PATH || !CreateDirectoryW(path.c_str(), nullptr))
        return false;
    // Selects the new folder, which StartRename needs because it edits the first selected row. The
    // result is true even if the edit does not start, as the folder exists by then.
    Refill(e, path);
    StartRename(e);
    return true;
}

void GoUp(tEXPLORER* e)
{
    std::wstring up = e->state.folder;
    const size_t slash = up.find_last_of(L'\\');
    // "C:\Music\Loops" has its last backslash at 8 and becomes "C:\Music". "C:\Music" has it at 2
    // and is cut to 3 characters, "C:\". From a drive's root the result is the root again.
    if (slash != std::wstring::npos && slash >= 2) {
        up.resize(slash < 3 ? 3 : slash);
        ShowFolder(e, up.c_str(), false);
    }
}

// ---- the address box ----

tNKLIST* Texts(tEXPLORER* e) { return static_cast<tNKLIST*>(e->state.rememberedTexts); }

const wchar_t* TextAt(tNKLIST* list, int32_t i)
{
    // i must be within the list. The pointer leads into the list's own item, so it should not be
    // kept across an insertion or deletion.
    return static_cast<const tNKEXPTEXT*>(NkList_GetItemAddress(list, i))->text;
}

// The box's list is the remembered texts, newest first; what the box shows stays.
void FillAddressList(tEXPLORER* e)
{
    if (!e->address)
        return;
    // CB_RESETCONTENT empties the edit field along with the list, so the text is saved here and
    // put back at the end.
    wchar_t shown[MAX_PATH] = L"";
    GetWindowTextW(e->address, shown, MAX_PATH);
    SendMessageW(e->address, CB_RESETCONTENT, 0, 0);
    tNKLIST* list = Texts(e);
    for (int32_t i = 0; list && i < static_cast<int32_t>(list->nCount); ++i)
        SendMessageW(e->address, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TextAt(list, i)));
    SetWindowTextW(e->address, shown);
}

// A place the user typed is offered first from now on; the same text further down goes.
void Remember(tEXPLORER* e, const std::wstring& text)
{
    // The list is the owner's, reached through the state; without one nothing is remembered.
    tNKLIST* list = Texts(e);
    if (!list || text.empty() || text.size() >= MAX_PATH)
        return;
    // Runs from the end, so a deletion does not shift the entries still to be checked.
    for (int32_t i = static_cast<int32_t>(list->nCount) - 1; i >= 0; --i)
        if (!_wcsicmp(TextAt(list, i), text.c_str()))
            NkList_DeleteList(list, i, 1, 0);
    tNKEXPTEXT item = {};
    wcscpy(item.text, text.c_str());
    NkList_InsertList(list, 0, &item, 1);
    // Cuts the oldest entries, which are at the end because new ones go in at 0.
    if (list->nCount > NKEXP_MAXTEXTS)
        NkList_DeleteList(list, NKEXP_MAXTEXTS, static_cast<int32_t>(list->nCount) - NKEXP_MAXTEXTS, 0);
    FillAddressList(e);
}

// The full path a typed text names: environment names expanded, a relative one taken from the
// folder shown, a rooted one on its drive.
std::wstring Resolve(tEXPLORER* e, std::wstring typed)
{
    while (!typed.empty() && iswspace(typed.back()))
        typed.pop_back();
    size_t start = 0;
    while (start < typed.size() && iswspace(typed[start]))
        ++start;
    typed.erase(0, start);
    if (typed.size() >= 2 && typed.front() == L'"' && typed.back() == L'"')
        typed = typed.substr(1, typed.size() - 2);
    if (typed.empty())
        return std::wstring();
    // If the expansion does not fit in the buffer, the text is used as typed.
    wchar_t expanded[MAX_PATH * 2] = L"";
    const DWORD n = ExpandEnvironmentStringsW(typed.c_str(), expanded, MAX_PATH * 2);
    if (n > 0 && n <= MAX_PATH * 2)
        typed = expanded;
    std::replace(typed.begin(), typed.end(), L'/', L'\\');
    const std::wstring folder = e->state.folder;
    const bool drive = typed.size() >= 2 && typed[1] == L':';
    // With "D:\Music" shown, "\a" becomes "D:\a" and "a" becomes "D:\Music\a". "E:\a" and
    // "\\server\share" are complete already and pass unchanged.
    if (!drive && typed[0] == L'\\' && !(typed.size() >= 2 && typed[1] == L'\\')) {
        if (folder.size() >= 2 && folder[1] == L':')
            typed = folder.substr(0, 2) + typed;
    } else if (!drive && typed[0] != L'\\') {
        if (folder.empty())
            return std::wstring();
        typed = Join(folder, typed.c_str());
    }
    // "E:" alone would mean the current directory of that drive; the backslash makes it the root.
    if (drive && typed.size() == 2)
        typed += L'\\';
    wchar_t full[MAX_PATH] = L"";
    // Also settles "." and ".." in the path. For a result that is too long the function returns
    // the size needed, so the length check turns it into an empty path.
    const DWORD length = GetFullPathNameW(typed.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::wstring(full) : std::wstring();
}

// Shows the folder typed, or the folder of the file typed with that file selected. A place that
// is not there is said so; the text stays for mending.
bool GoTo(tEXPLORER* e, const std::wstring& typed)
{
    // An empty path, from blank input or one that could not be resolved, takes the same way as a
    // place that does not exist and ends in the message below.
    const std::wstring path = Resolve(e, typed);
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    bool shown = false;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        shown = ShowFolder(e, path.c_str(), false);
    } else if (attributes != INVALID_FILE_ATTRIBUTES) {
        const size_t slash = path.find_last_of(L'\\');
        std::wstring folder = path.substr(0, slash);
        // For a file in a drive's root, "C:\a.wav", the cut leaves "C:", which needs its backslash
        // to mean the root.
        if (folder.size() == 2)
            folder += L'\\';
        shown = slash != std::wstring::npos && ShowFolder(e, folder.c_str(), false);
        // A file that the filter keeps out of the list still counts as shown: its folder is open,
        // though nothing is selected.
        if (shown)
            SelectOnly(e, path);
    }
    if (shown) {
        // A folder is kept as the tree names it (no closing backslash), a file by its full path.
        const std::wstring place = attributes & FILE_ATTRIBUTE_DIRECTORY ? std::wstring(e->state.folder) : path;
        Remember(e, place);
        SetWindowTextW(e->address, place.c_str());
        // Selects the whole text, so that the next character typed replaces it.
        SendMessageW(e->addressEdit, EM_SETSEL, 0, -1);
        return true;
    }
    std::wstring text;
    if (typed.find_first_not_of(L" \t") == std::wstring::npos)
        text = L"Type the folder or file to show.";
    else
        text = L"\"" + typed + L"\" cannot be found. Check the name and try again.";
    MessageBoxW(e->hwnd, text.c_str(), L"Explorer", MB_OK | MB_ICONEXCLAMATION);
    SendMessageW(e->addressEdit, EM_SETSEL, 0, -1);
    return false;
}

std::wstring AddressText(tEXPLORER* e)
{
    wchar_t text[MAX_PATH * 2] = L"";
    GetWindowTextW(e->address, text, MAX_PATH * 2);
    return text;
}

// A character typed at the end of the text completes it to the newest remembered text it begins,
// the added part selected so that typing on replaces it.
void CompleteTyped(tEXPLORER* e)
{
    tNKLIST* list = Texts(e);
    DWORD from = 0, to = 0;
    SendMessageW(e->addressEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    const std::wstring typed = AddressText(e);
    // Completes only with the caret at the very end and nothing selected; a character put into the
    // middle must not change what follows it.
    if (!list || typed.empty() || from != to || to != typed.size())
        return;
    for (int32_t i = 0; i < static_cast<int32_t>(list->nCount); ++i) {
        const wchar_t* text = TextAt(list, i);
        if (wcslen(text) > typed.size() && !_wcsnicmp(text, typed.c_str(), typed.size())) {
            // Keeps the letters as typed and adds the rest: "d:\mu" with "D:\Music" remembered
            // gives "d:\music", with characters 5 to 8 selected.
            const std::wstring whole = typed + (text + typed.size());
            SetWindowTextW(e->addressEdit, whole.c_str());
            SendMessageW(e->addressEdit, EM_SETSEL, typed.size(), whole.size());
            return;
        }
    }
}

// The box's edit: Enter goes to what is typed (with the list open it takes the entry marked),
// Escape brings back the folder shown.
LRESULT CALLBACK AddressEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto* e = reinterpret_cast<tEXPLORER*>(data);
    const bool key = msg == WM_KEYDOWN || msg == WM_CHAR;
    // With the list open, Enter and Escape belong to the combo box, so both cases below leave them
    // to it.
    const bool dropped = key && SendMessageW(e->address, CB_GETDROPPEDSTATE, 0, 0) != 0;
    switch (msg) {
    case WM_GETDLGCODE:
        // In a dialog Enter and Escape would otherwise go to its default and cancel buttons and
        // not arrive here.
        return DefSubclassProc(hwnd, msg, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN && !dropped) {
            GoTo(e, AddressText(e));
            return 0;
        }
        if (wParam == VK_ESCAPE && !dropped) {
            SetWindowTextW(e->address, e->state.folder);
            SendMessageW(hwnd, EM_SETSEL, 0, -1);
            return 0;
        }
        break;
    case WM_CHAR:
        // The key press has done the work. Passed on, the character would make the single-line
        // edit beep.
        if ((wParam == L'\r' || wParam == 27) && !dropped)
            return 0;   // taken at the key itself
        // Backspace and other control characters lie below the space and do not complete;
        // otherwise a deleted ending would come straight back. The edit handles the character
        // first, so that CompleteTyped sees the text with it.
        if (wParam >= L' ') {
            const LRESULT r = DefSubclassProc(hwnd, msg, wParam, lParam);
            CompleteTyped(e);
            return r;
        }
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

void CreateAddress(tEXPLORER* e, HINSTANCE instance)
{
    e->address = CreateWindowExW(0, WC_COMBOBOXW, L"",
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0,
                                 0, 200, kAddressDropHeight, e->hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kAddressId)), instance, nullptr);
    // The control goes on without the box; addressHeight stays 0 and ShowFolder tests for it.
    if (!e->address)
        return;
    SendMessageW(e->address, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
    // One character less than MAX_PATH, so the text and its terminator fit where folders and
    // remembered texts are stored.
    SendMessageW(e->address, CB_LIMITTEXT, MAX_PATH - 1, 0);
    COMBOBOXINFO info = {sizeof info};
    if (GetComboBoxInfo(e->address, &info))
        e->addressEdit = info.hwndItem;
    if (e->addressEdit)
        SetWindowSubclass(e->addressEdit, AddressEditProc, 1, reinterpret_cast<DWORD_PTR>(e));
    RECT r = {};
    // The window rectangle of a closed box is the row alone, without the drop height given at
    // creation. Two pixels are added as a gap.
    GetWindowRect(e->address, &r);
    e->addressHeight = r.bottom - r.top + 2;
    FillAddressList(e);
}

// A text chosen in the box's list: shown once the list has closed.
bool AddressCommand(tEXPLORER* e, WORD code)
{
    switch (code) {
    case CBN_DROPDOWN:
        e->addressDropped = true;
        return true;
    case CBN_CLOSEUP:
        e->addressDropped = false;
        return true;
    case CBN_SELENDOK: {
        const LRESULT chosen = SendMessageW(e->address, CB_GETCURSEL, 0, 0);
        // Posted because the box still has its list open and has not yet settled its own text. A
        // row chosen with the arrow keys while the list is closed does not navigate.
        if (e->addressDropped && chosen >= 0)
            PostMessageW(e->hwnd, kGoToChosenMsg, static_cast<WPARAM>(chosen), 0);
        return true;
    }
    default:
        return false;
    }
}

// ---- the toolbar ----

struct tTOOL {
    int command;
    int image;   // standard images first, then the view images after kViewImages
    BYTE style;
};
constexpr int kViewImages = 15;
// Command 0 marks the separators. The views button is a drop-down as a whole, so it reports
// TBN_DROPDOWN and OnNotify answers it, not ToolCommand.
constexpr tTOOL kTools[] = {
    {NKEXPC_UP, kViewImages + VIEW_PARENTFOLDER, BTNS_BUTTON},
    {NKEXPC_REFRESH, STD_REDOW, BTNS_BUTTON},
    {NKEXPC_NEWFOLDER, kViewImages + VIEW_NEWFOLDER, BTNS_BUTTON},
    {NKEXPC_DELETE, STD_DELETE, BTNS_BUTTON},
    {NKEXPC_FAVOURITE, STD_FILEOPEN, BTNS_BUTTON},
    {0, 0, BTNS_SEP},
    {NKEXPC_STARTPREVIEW, STD_PRINTPRE, BTNS_BUTTON},
    {NKEXPC_STOPPREVIEW, STD_UNDO, BTNS_BUTTON},
    {NKEXPC_AUTOPREVIEW, STD_FIND, BTNS_CHECK},
    {0, 0, BTNS_SEP},
    {NKEXPC_VIEWS, kViewImages + VIEW_DETAILS, BTNS_WHOLEDROPDOWN},
    {NKEXPC_WEB, kViewImages + VIEW_NETCONNECT, BTNS_BUTTON},
};

void CreateToolbar(tEXPLORER* e, HINSTANCE instance)
{
    e->toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                                 WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NORESIZE |
                                     CCS_NOPARENTALIGN,
                                 0, 0, 0, 0, e->hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(NKEXP_TOOLBARID)),
                                 instance, nullptr);
    if (!e->toolbar)
        return;
    // The toolbar must learn the structure's size before buttons are added.
    SendMessageW(e->toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(e->toolbar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    // The order matters: the second set is appended to the first, which is what the offset
    // kViewImages in kTools counts on.
    SendMessageW(e->toolbar, TB_LOADIMAGES, IDB_STD_SMALL_COLOR, reinterpret_cast<LPARAM>(HINST_COMMCTRL));
    SendMessageW(e->toolbar, TB_LOADIMAGES, IDB_VIEW_SMALL_COLOR, reinterpret_cast<LPARAM>(HINST_COMMCTRL));
    TBBUTTON b[std::size(kTools)] = {};
    for (size_t i = 0; i < std::size(kTools); ++i) {
        // For a separator this field is its width in pixels, not an image.
        b[i].iBitmap = kTools[i].style == BTNS_SEP ? 6 : kTools[i].image;
        b[i].idCommand = kTools[i].command;
        b[i].fsState = TBSTATE_ENABLED;
        // The state holds the negative, autoPreviewOff, so the button starts pressed when it is
        // zero.
        if (kTools[i].command == NKEXPC_AUTOPREVIEW && !e->state.autoPreviewOff)
            b[i].fsState |= TBSTATE_CHECKED;
        b[i].fsStyle = kTools[i].style;
    }
    SendMessageW(e->toolbar, TB_ADDBUTTONSW, std::size(kTools), reinterpret_cast<LPARAM>(b));
    SendMessageW(e->toolbar, TB_AUTOSIZE, 0, 0);
}

bool ToolCommand(tEXPLORER* e, int command)
{
    switch (command) {
    case NKEXPC_UP: GoUp(e); return true;
    case NKEXPC_REFRESH: FillList(e); return true;
    case NKEXPC_NEWFOLDER: NewFolder(e); return true;
    case NKEXPC_DELETE: DeleteSelected(e); return true;
    case NKEXPC_FAVOURITE: AddFavourite(e); return true;
    case NKEXPC_STARTPREVIEW: PreviewSelected(e); return true;
    case NKEXPC_STOPPREVIEW: Notify(e, NKEXPN_STOPPREVIEW, nullptr); return true;
    case NKEXPC_WEB: Notify(e, NKEXPN_TOOLCOMMAND, nullptr, {}, command); return true;
    default: return false;
    }
}

LRESULT OnNotify(tEXPLORER* e, NMHDR* h)
{
    // Tested before the ids below, because a tooltip's idFrom is the command of the button and
    // could equal one of the panes' ids.
    if (h->code == TTN_GETDISPINFOW) {
        // The toolbar's tips come from the owner, who knows the keys bound to the buttons.
        auto* tip = reinterpret_cast<NMTTDISPINFOW*>(h);
        tNKEXPTIP record = {};
        record.command = static_cast<uint32_t>(h->idFrom);
        Notify(e, NKEXPN_TOOLTIP, &record);
        // The owner wrote the text, so it is terminated before it is copied; both buffers are used
        // up to 80 characters.
        record.text[79] = 0;
        wcsncpy(tip->szText, record.text, 79);
        tip->szText[79] = 0;
        tip->lpszText = tip->szText;
        tip->hinst = nullptr;
        return 0;
    }
    // The menu belongs under the button, so the owner is given the button's lower left corner in
    // screen coordinates.
    if (h->hwndFrom == e->toolbar && h->code == TBN_DROPDOWN) {
        RECT r = {};
        SendMessageW(e->toolbar, TB_GETRECT, NKEXPC_VIEWS, reinterpret_cast<LPARAM>(&r));
        POINT pt = {r.left, r.bottom};
        ClientToScreen(e->toolbar, &pt);
        Notify(e, NKEXPN_VIEWMENU, nullptr, pt);
        return TBDDRET_DEFAULT;
    }
    if (h->idFrom == kTreeId) {
        if (h->code == TVN_ITEMEXPANDINGW) {
            auto* tv = reinterpret_cast<NMTREEVIEWW*>(h);
            // The same notification comes when an item closes, and then there is nothing to fill.
            if (tv->action & TVE_EXPAND)
                FillChildren(e, tv->itemNew.hItem);
        } else if (h->code == TVN_SELCHANGEDW && !s_Selecting) {
            auto* tv = reinterpret_cast<NMTREEVIEWW*>(h);
            const std::wstring path = TreePath(e, tv->itemNew.hItem);
            // Passing true keeps ShowFolder from moving the tree's selection. For the computer,
            // the network or the favourites root the path is empty and the list stays.
            ShowFolder(e, path.c_str(), true);
        } else if (h->code == NM_RCLICK) {
            // The folder under the mouse is shown first: the menu is about it.
            POINT pt;
            GetCursorPos(&pt);
            TVHITTESTINFO hit = {};
            hit.pt = pt;
            ScreenToClient(e->tree, &hit.pt);
            // Selecting runs TVN_SELCHANGED and ShowFolder before it returns, so the owner's menu
            // below already finds the clicked folder in the state.
            if (HTREEITEM item = TreeView_HitTest(e->tree, &hit))
                TreeView_SelectItem(e->tree, item);
            Notify(e, NKEXPN_FOLDERMENU, nullptr, pt);
            // Non-zero tells the tree that the click has been dealt with.
            return 1;
        }
        return 0;
    }
    if (h->idFrom == kRegionId && h->code == NM_RCLICK) {
        POINT pt;
        GetCursorPos(&pt);
        DetailsMenu(e, pt);
        return 1;
    }
    if (h->idFrom != kListId)
        return 0;
    switch (h->code) {
    case LVN_ITEMCHANGED: {
        auto* lv = reinterpret_cast<NMLISTVIEW*>(h);
        // The exclusive or catches a row gaining as well as losing its selection, since the panes
        // must also be emptied. Changes of focus alone are passed over.
        if ((lv->uChanged & LVIF_STATE) && ((lv->uNewState ^ lv->uOldState) & LVIS_SELECTED))
            Describe(e);
        // A preview starts only for a row that has just become selected and is the sole one, so
        // extending a selection plays nothing.
        if ((lv->uChanged & LVIF_STATE) && (lv->uNewState & LVIS_SELECTED) && !(lv->uOldState & LVIS_SELECTED) &&
            !e->state.autoPreviewOff && ListView_GetSelectedCount(e->list) == 1)
            PreviewSelected(e);
        return 0;
    }
    case LVN_BEGINLABELEDITW:
        return e->renaming ? FALSE : TRUE;   // only Rename and New Folder edit a name
    case LVN_ENDLABELEDITW:
        return EndRename(e, reinterpret_cast<NMLVDISPINFOW*>(h));
    case NM_DBLCLK:
        Open(e, reinterpret_cast<NMITEMACTIVATE*>(h)->iItem);
        return 0;
    case NM_RETURN:
        Open(e, SelectedIndex(e));
        return 0;
    case LVN_BEGINDRAG:
    case LVN_BEGINRDRAG:
        RunDrag(e);
        return 0;
    case NM_RCLICK: {
        POINT pt;
        GetCursorPos(&pt);
        Notify(e, NKEXPN_ITEMMENU, nullptr, pt);
        return 0;
    }
    case LVN_KEYDOWN: {
        const WORD key = reinterpret_cast<NMLVKEYDOWN*>(h)->wVKey;
        if (key == VK_BACK)
            GoUp(e);
        else if (key == VK_F2)
            StartRename(e);
        else if (key == VK_DELETE)
            DeleteSelected(e);
        return 0;
    }
    default:
        return 0;
    }
}

LRESULT OnCreate(HWND hwnd, const CREATESTRUCTW* cs)
{
    // Returning -1 here or below makes CreateWindowEx fail and destroys the window.
    auto* e = new (std::nothrow) tEXPLORER();
    if (!e)
        return -1;
    e->hwnd = hwnd;
    // The creation parameter is null or points to a whole tNKEXPSTATE. With null the state stays
    // zeroed.
    if (cs->lpCreateParams)
        memcpy(&e->state, cs->lpCreateParams, sizeof e->state);
    // The folder came from outside and is later read as a string, so its end is forced.
    e->state.folder[MAX_PATH - 1] = 0;
    // Stored before the child windows exist, so that notifications they send while being created
    // find it, and so that WM_NCDESTROY frees it if creation fails further on.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(e));
    HINSTANCE instance = cs->hInstance;
    e->tree = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                              WS_CHILD | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                              0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(kTreeId), instance, nullptr);
    e->list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_LIST | LVS_SHOWSELALWAYS | LVS_EDITLABELS, 0, 0,
                              0, 0, hwnd, reinterpret_cast<HMENU>(kListId), instance, nullptr);
    e->summary = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                 WS_CHILD | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0, 0, 0, hwnd,
                                 reinterpret_cast<HMENU>(kSummaryId), instance, nullptr);
    e->region = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                                WS_CHILD | LVS_REPORT | LVS_NOSORTHEADER | LVS_SHOWSELALWAYS, 0, 0, 0, 0, hwnd,
                                reinterpret_cast<HMENU>(kRegionId), instance, nullptr);
    // The toolbar and the address box made next may be missing, but these four are used without a
    // test elsewhere.
    if (!e->tree || !e->list || !e->summary || !e->region)
        return -1;
    CreateToolbar(e, instance);
    CreateAddress(e, instance);
    SetWindowSubclass(e->summary, SummaryProc, 1, reinterpret_cast<DWORD_PTR>(e));
    const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageW(e->summary, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    {
        LVCOLUMNW rc = {};
        rc.mask = LVCF_TEXT | LVCF_WIDTH;
        const wchar_t* titles[] = {L"Marker or Region", L"Position", L"Length"};
        const int widths[] = {160, 80, 80};
        for (int i = 0; i < 3; ++i) {
            rc.cx = widths[i];
            rc.pszText = const_cast<wchar_t*>(titles[i]);
            ListView_InsertColumn(e->region, i, &rc);
        }
    }
    LVCOLUMNW col = {};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 180;
    col.pszText = const_cast<wchar_t*>(L"Name");
    ListView_InsertColumn(e->list, 0, &col);
    col.cx = 80;
    col.pszText = const_cast<wchar_t*>(L"Size");
    ListView_InsertColumn(e->list, 1, &col);
    SetDetails(e);
    // The roots must be in the tree before ShowFolder runs, as it looks for the folder beneath
    // them.
    AddPlaces(e);
    ShowFavourites(e);
    Layout(e);
    // Tries the folder of the state, then the user's documents, then the root of C:. ShowFolder
    // notifies the parent, so an owner gets its first NKEXPN_PATHCHANGED before CreateWindowEx has
    // returned the control's handle to it.
    if (!e->state.folder[0] || !ShowFolder(e, e->state.folder, false)) {
        wchar_t home[MAX_PATH] = L"";
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, home)) || !ShowFolder(e, home, false))
            ShowFolder(e, L"C:\\", false);
    }
    return 0;
}

LRESULT CALLBACK ExplorerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tEXPLORER* e = Of(hwnd);
    if (msg == WM_CREATE)
        return OnCreate(hwnd, reinterpret_cast<CREATESTRUCTW*>(lParam));
    // Messages that come before WM_CREATE or after WM_NCDESTROY have no state to work on.
    if (!e)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_SIZE:
        Layout(e);
        return 0;
    case WM_SETFOCUS:
        SetFocus(e->list);
        return 0;
    case WM_NOTIFY:
        return OnNotify(e, reinterpret_cast<NMHDR*>(lParam));
    case WM_COMMAND:
        // The box is told by its window, because its notification codes sit in the high word. What
        // follows is known by command id alone, so the toolbar and an owner's menu can send the
        // same commands.
        if (lParam && reinterpret_cast<HWND>(lParam) == e->address) {
            AddressCommand(e, HIWORD(wParam));
            return 0;
        }
        switch (LOWORD(wParam)) {
        case NKEXPC_TREE: e->state.viewFlags ^= NKEXPV_TREE; Layout(e); return 0;
        case NKEXPC_REGION: e->state.viewFlags ^= NKEXPV_REGION; Layout(e); return 0;
        case NKEXPC_SUMMARY: e->state.viewFlags ^= NKEXPV_SUMMARY; Layout(e); return 0;
        case NKEXPC_DETAILS: e->state.viewFlags ^= NKEXPV_DETAILS; SetDetails(e); return 0;
        case NKEXPC_ALLFILES: e->state.viewFlags ^= NKEXPV_FILTERED; FillList(e); return 0;
        case NKEXPC_AUTOPREVIEW:
            e->state.autoPreviewOff = !e->state.autoPreviewOff;
            // Sets the button from the state, so it is also right when the command came from a
            // menu and not from the button, which toggles itself.
            SendMessageW(e->toolbar, TB_CHECKBUTTON, NKEXPC_AUTOPREVIEW, MAKELPARAM(!e->state.autoPreviewOff, 0));
            return 0;
        default: ToolCommand(e, LOWORD(wParam)); return 0;
        }
    case NKEXPM_RENAME:
        return StartRename(e) ? 1 : 0;
    case NKEXPM_DELETE:
        return DeleteSelected(e) ? 1 : 0;
    case NKEXPM_NEWFOLDER:
        return NewFolder(e) ? 1 : 0;
    case NKEXPM_ADDFAVOURITE:
        return AddFavourite(e) ? 1 : 0;
    case kGoToChosenMsg: {
        const int chosen = static_cast<int>(wParam);
        tNKLIST* list = Texts(e);
        // The list may have changed since the message was posted, hence the range check. GoTo
        // takes a copy of the text, which matters because Remember deletes the entry it came from.
        if (list && chosen >= 0 && chosen < static_cast<int>(list->nCount))
            GoTo(e, TextAt(list, chosen));
        return 0;
    }
    case NKEXPM_ADDRESSWINDOW:
        return reinterpret_cast<LRESULT>(e->address);
    case kRefillMsg: {
        auto* select = reinterpret_cast<std::wstring*>(lParam);
        if (select)
            Refill(e, *select);
        // This handler owns the string that EndRename allocated.
        delete select;
        return 0;
    }
    case NKEXPM_SUMMARYWINDOW:
        return reinterpret_cast<LRESULT>(e->summary);
    case NKEXPM_REGIONWINDOW:
        return reinterpret_cast<LRESULT>(e->region);
    case NKEXPM_TOOLBARWINDOW:
        return reinterpret_cast<LRESULT>(e->toolbar);
    case WM_CANCELMODE:
        if (GetCapture() && IsChild(hwnd, GetCapture()))
            ReleaseCapture();
        return 0;
    case NKEXPM_GETSTATE:
        if (!lParam)
            return 0;
        // The caller's block must hold a full tNKEXPSTATE. Pointers in it are copied as they are
        // and go on referring to the same lists and storage.
        memcpy(reinterpret_cast<void*>(lParam), &e->state, sizeof e->state);
        return 1;
    case NKEXPM_GETSELECTION: {
        auto* list = reinterpret_cast<tNKLIST*>(lParam);
        if (!list)
            return 0;
        // Appends the selected files and folders to the caller's list and returns how many are
        // selected.
        const std::vector<tNKEXPITEM> files = SelectedItems(e);
        for (const tNKEXPITEM& item : files)
            NkList_InsertList(list, -1, &item, 1);
        return static_cast<LRESULT>(files.size());
    }
    case NKEXPM_CURRENTITEM: {
        auto* list = reinterpret_cast<tNKLIST*>(lParam);
        if (!list || !e->state.folder[0])
            return 0;
        tNKEXPITEM item = {};
        wcscpy(item.path, e->state.folder);
        item.flags = NKEXPF_FOLDER;
        return NkList_InsertList(list, -1, &item, 1) >= 0 ? 1 : 0;
    }
    case NKEXPM_REFRESH: {
        const wchar_t* path = reinterpret_cast<const wchar_t*>(lParam);
        // A change shows when it is in the folder listed (or is that folder): the rest waits for a visit.
        const size_t n = wcslen(e->state.folder);
        // No path means read again in any case. The comparison stops after the shown folder's own
        // length, so a change deeper inside it passes as well.
        if (!path || !path[0] || !_wcsnicmp(path, e->state.folder, n))
            FillList(e);
        return 0;
    }
    case NKEXPM_PLAY:
        PreviewSelected(e);
        return 0;
    case NKEXPM_DRAGOVER:
        return wParam && e->state.folder[0] ? 1 : 0;
    case NKEXPM_DROPFILES:
        return DropFiles(e, reinterpret_cast<tNKLIST*>(wParam),
                         {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))})
                   ? 1
                   : 0;
    case NKEXPM_SETFOLDER:
        return ShowFolder(e, reinterpret_cast<const wchar_t*>(lParam), false) ? 1 : 0;
    case NKEXPM_SELECTNAME: {
        const wchar_t* name = reinterpret_cast<const wchar_t*>(lParam);
        if (!name)
            return 0;
        // The name is taken within the folder shown, without a path. An unlisted name gives 0 and
        // leaves nothing selected.
        return SelectOnly(e, Join(e->state.folder, name)) ? 1 : 0;
    }
    case NKEXPM_CREATEDATA: {
        auto** out = reinterpret_cast<IDataObject**>(lParam);
        if (!out)
            return 0;
        // The new object comes with one reference, which passes to the caller, who must release
        // it.
        CFileDrop* drop = MakeDrop(e);
        *out = drop ? static_cast<IDataObject*>(drop) : nullptr;
        return drop ? 1 : 0;
    }
    case NKEXPM_LISTWINDOW:
        return reinterpret_cast<LRESULT>(e->list);
    case NKEXPM_TREEWINDOW:
        return reinterpret_cast<LRESULT>(e->tree);
    case WM_NCDESTROY:
        RemoveWindowSubclass(e->summary, SummaryProc, 1);
        if (e->addressEdit)
            RemoveWindowSubclass(e->addressEdit, AddressEditProc, 1);
        // Cleared before the delete, so that Of gives null for whatever message might still
        // arrive.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete e;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

NKAPI int32_t NKCALL NkExplorer_RegisterClass(void)
{
    // May be called repeatedly: a class that is already registered counts as success and returns
    // 0.
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(OwnModule(), NKEXPLORER_CLASS, &existing))
        return 0;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSEXW cls = {};
    cls.cbSize = sizeof cls;
    // Lets other modules of the process create the control by its class name without naming this
    // module.
    cls.style = CS_GLOBALCLASS;
    cls.lpfnWndProc = ExplorerProc;
    cls.hInstance = OwnModule();
    cls.hCursor = LoadCursorW(nullptr, IDC_SIZEWE);   // the gap between the panes
    // A class background given as a system colour is the colour's index plus one.
    cls.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    cls.lpszClassName = NKEXPLORER_CLASS;
    // The failure value is E_FAIL, negative as an int32_t, so callers can test for less than zero.
    return RegisterClassExW(&cls) ? 0 : static_cast<int32_t>(0x80004005);
}
