// The explorer control: a folder tree (drives, then folders, filled as they open) beside the list of
// the shown folder's folders and files. Selecting a file asks the parent for a preview; dragging
// files out runs an OLE drag of a shell file drop, so every drop target of the system takes them.
#include "nkexplorer.h"

#include <commctrl.h>
#include <ole2.h>
#include <shlobj.h>
#include <wchar.h>

#include <stddef.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "nklist.h"

static_assert(sizeof(tNKEXPSTATE) == NKEXP_STATEBYTES, "the state block is exchanged whole");
static_assert(offsetof(tNKEXPSTATE, mediaExtensions) == 1552 && offsetof(tNKEXPSTATE, filter) == 1556,
              "owners write these fields at fixed places");
static_assert(offsetof(tNKEXPNOTIFY, data) == 20 && offsetof(tNKEXPNOTIFY, command) == 28 &&
                  offsetof(tNKEXPNOTIFY, colours) == 40,
              "owners read these fields at fixed places");

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

HINSTANCE OwnModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

enum : int { kTreeId = 2, kListId = 3, kSplitter = 4, kMinPane = 40 };

struct tEXPLORER {
    HWND hwnd = nullptr;
    HWND tree = nullptr;
    HWND list = nullptr;
    tNKEXPSTATE state = {};
    std::vector<tNKEXPITEM> items;   // the list's rows
    bool dragging = false;
};

tEXPLORER* Of(HWND hwnd) { return reinterpret_cast<tEXPLORER*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

std::wstring Join(const std::wstring& folder, const wchar_t* name)
{
    std::wstring p = folder;
    if (!p.empty() && p.back() != L'\\')
        p += L'\\';
    return p + name;
}

LRESULT Notify(tEXPLORER* e, UINT code, void* data, POINT pt = {})
{
    tNKEXPNOTIFY n = {};
    n.hdr.hwndFrom = e->hwnd;
    n.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(e->hwnd));
    n.hdr.code = code;
    n.point = pt;
    n.data = data;
    return SendMessageW(GetParent(e->hwnd), WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
}

bool Shown(tEXPLORER* e, const std::wstring& path)
{
    if (!(e->state.viewFlags & NKEXPV_FILTERED))
        return true;
    return !e->state.filter || e->state.filter(path.c_str(), 1) != 0;
}

// ---- the file list ----

void FillList(tEXPLORER* e)
{
    SendMessageW(e->list, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(e->list);
    e->items.clear();
    const std::wstring folder = e->state.folder;
    std::vector<tNKEXPITEM> folders, files;
    WIN32_FIND_DATAW fd;
    HANDLE find = folder.empty() ? INVALID_HANDLE_VALUE : FindFirstFileW(Join(folder, L"*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L".."))
                continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)
                continue;
            const std::wstring path = Join(folder, fd.cFileName);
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
    auto byName = [](const tNKEXPITEM& a, const tNKEXPITEM& b) { return _wcsicmp(a.path, b.path) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    e->items = folders;
    e->items.insert(e->items.end(), files.begin(), files.end());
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
    TVINSERTSTRUCTW ins = {};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_CHILDREN;
    ins.item.pszText = const_cast<wchar_t*>(text);
    ins.item.cChildren = 1;   // found out when it opens
    return TreeView_InsertItem(e->tree, &ins);
}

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

std::wstring TreePath(tEXPLORER* e, HTREEITEM item)
{
    std::wstring path;
    while (item) {
        std::wstring part = ItemText(e, item);
        if (!path.empty() && part.back() != L'\\')
            part += L'\\';
        path = part + path;
        item = TreeView_GetParent(e->tree, item);
    }
    return path;
}

void FillChildren(tEXPLORER* e, HTREEITEM item)
{
    if (TreeView_GetChild(e->tree, item))
        return;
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
    if (names.empty()) {
        TVITEMW tv = {};
        tv.mask = TVIF_CHILDREN;
        tv.hItem = item;
        tv.cChildren = 0;
        TreeView_SetItem(e->tree, &tv);
    }
}

HTREEITEM FindChild(tEXPLORER* e, HTREEITEM parent, const std::wstring& name)
{
    for (HTREEITEM c = parent ? TreeView_GetChild(e->tree, parent) : TreeView_GetRoot(e->tree); c;
         c = TreeView_GetNextSibling(e->tree, c)) {
        std::wstring t = ItemText(e, c);
        if (!t.empty() && t.back() == L'\\')
            t.pop_back();
        if (!_wcsicmp(t.c_str(), name.c_str()))
            return c;
    }
    return nullptr;
}

bool s_Selecting;   // the tree follows a folder chosen elsewhere: no second navigation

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
        if (part.empty())
            continue;
        if (at)
            FillChildren(e, at);
        HTREEITEM next = FindChild(e, at, part);
        if (!next)
            break;
        if (at)
            TreeView_Expand(e->tree, at, TVE_EXPAND);
        at = next;
    }
    if (at) {
        s_Selecting = true;
        TreeView_SelectItem(e->tree, at);
        s_Selecting = false;
    }
}

bool ShowFolder(tEXPLORER* e, const wchar_t* path, bool fromTree)
{
    if (!path)
        return false;
    std::wstring folder = path;
    while (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back();
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (folder.empty() || folder.size() >= MAX_PATH || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    wcscpy(e->state.folder, folder.c_str());
    FillList(e);
    if (!fromTree)
        RevealInTree(e, folder);
    Notify(e, NKEXPN_PATHCHANGED, e->state.folder);
    return true;
}

void Layout(tEXPLORER* e)
{
    RECT r;
    GetClientRect(e->hwnd, &r);
    const bool tree = (e->state.viewFlags & NKEXPV_TREE) != 0;
    int treeWidth = tree ? e->state.treeWidth : 0;
    if (tree) {
        if (treeWidth < kMinPane)
            treeWidth = r.right / 3;
        if (treeWidth > r.right - kMinPane)
            treeWidth = r.right > 2 * kMinPane ? r.right - kMinPane : r.right / 2;
    }
    ShowWindow(e->tree, tree ? SW_SHOWNA : SW_HIDE);
    MoveWindow(e->tree, 0, 0, treeWidth, r.bottom, TRUE);
    const int x = tree ? treeWidth + kSplitter : 0;
    MoveWindow(e->list, x, 0, r.right > x ? r.right - x : 0, r.bottom, TRUE);
}

void SetDetails(tEXPLORER* e)
{
    const LONG style = GetWindowLongW(e->list, GWL_STYLE) & ~LVS_TYPEMASK;
    SetWindowLongW(e->list, GWL_STYLE, style | ((e->state.viewFlags & NKEXPV_DETAILS) ? LVS_REPORT : LVS_LIST));
}

int SelectedIndex(tEXPLORER* e, int after = -1)
{
    const int row = ListView_GetNextItem(e->list, after, LVNI_SELECTED);
    return row >= 0 && row < static_cast<int>(e->items.size()) ? row : -1;
}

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
    explicit CFileDrop(std::vector<std::wstring> paths) : m_paths(std::move(paths)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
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
        const LONG n = InterlockedDecrement(&m_refs);
        if (!n)
            delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return E_INVALIDARG;
        if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        std::wstring names;
        for (const std::wstring& p : m_paths)
            names.append(p).push_back(L'\0');
        names.push_back(L'\0');
        HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
        auto* drop = memory ? static_cast<DROPFILES*>(GlobalLock(memory)) : nullptr;
        if (!drop) {
            if (memory)
                GlobalFree(memory);
            return E_OUTOFMEMORY;
        }
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        memcpy(drop + 1, names.data(), names.size() * sizeof(wchar_t));
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        return format && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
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
        if (escape)
            return DRAGDROP_S_CANCEL;
        return (keys & (MK_LBUTTON | MK_RBUTTON)) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    std::vector<std::wstring> m_paths;
    LONG m_refs = 1;
};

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
    const HRESULT hr = DoDragDrop(static_cast<IDataObject*>(drop), static_cast<IDropSource*>(drop),
                                  DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
    e->dragging = false;
    Notify(e, hr == DRAGDROP_S_DROP ? NKEXPN_DRAGDROP : NKEXPN_DRAGCANCEL, nullptr);
    drop->Release();
}

void PreviewSelected(tEXPLORER* e)
{
    const int row = SelectedIndex(e);
    if (row < 0 || (e->items[row].flags & NKEXPF_FOLDER))
        return;
    tNKEXPITEM item = e->items[row];
    Notify(e, NKEXPN_PREVIEW, &item);
}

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

LRESULT OnNotify(tEXPLORER* e, NMHDR* h)
{
    if (h->idFrom == kTreeId) {
        if (h->code == TVN_ITEMEXPANDINGW) {
            auto* tv = reinterpret_cast<NMTREEVIEWW*>(h);
            if (tv->action & TVE_EXPAND)
                FillChildren(e, tv->itemNew.hItem);
        } else if (h->code == TVN_SELCHANGEDW && !s_Selecting) {
            auto* tv = reinterpret_cast<NMTREEVIEWW*>(h);
            const std::wstring path = TreePath(e, tv->itemNew.hItem);
            ShowFolder(e, path.c_str(), true);
        }
        return 0;
    }
    if (h->idFrom != kListId)
        return 0;
    switch (h->code) {
    case LVN_ITEMCHANGED: {
        auto* lv = reinterpret_cast<NMLISTVIEW*>(h);
        if ((lv->uChanged & LVIF_STATE) && (lv->uNewState & LVIS_SELECTED) && !(lv->uOldState & LVIS_SELECTED) &&
            !e->state.autoPreviewOff && ListView_GetSelectedCount(e->list) == 1)
            PreviewSelected(e);
        return 0;
    }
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
    case LVN_KEYDOWN:
        if (reinterpret_cast<NMLVKEYDOWN*>(h)->wVKey == VK_BACK) {
            std::wstring up = e->state.folder;
            const size_t slash = up.find_last_of(L'\\');
            if (slash != std::wstring::npos && slash >= 2) {
                up.resize(slash < 3 ? 3 : slash);
                ShowFolder(e, up.c_str(), false);
            }
        }
        return 0;
    default:
        return 0;
    }
}

LRESULT OnCreate(HWND hwnd, const CREATESTRUCTW* cs)
{
    auto* e = new (std::nothrow) tEXPLORER();
    if (!e)
        return -1;
    e->hwnd = hwnd;
    if (cs->lpCreateParams)
        memcpy(&e->state, cs->lpCreateParams, sizeof e->state);
    e->state.folder[MAX_PATH - 1] = 0;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(e));
    HINSTANCE instance = cs->hInstance;
    e->tree = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                              WS_CHILD | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                              0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(kTreeId), instance, nullptr);
    e->list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_LIST | LVS_SHOWSELALWAYS, 0, 0, 0, 0, hwnd,
                              reinterpret_cast<HMENU>(kListId), instance, nullptr);
    if (!e->tree || !e->list)
        return -1;
    LVCOLUMNW col = {};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 180;
    col.pszText = const_cast<wchar_t*>(L"Name");
    ListView_InsertColumn(e->list, 0, &col);
    col.cx = 80;
    col.pszText = const_cast<wchar_t*>(L"Size");
    ListView_InsertColumn(e->list, 1, &col);
    SetDetails(e);
    wchar_t drives[256];
    const DWORD n = GetLogicalDriveStringsW(255, drives);
    for (const wchar_t* d = drives; n && n < 255 && *d; d += wcslen(d) + 1)
        AddTreeItem(e, TVI_ROOT, d);
    Layout(e);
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
        switch (LOWORD(wParam)) {
        case NKEXPC_TREE: e->state.viewFlags ^= NKEXPV_TREE; Layout(e); return 0;
        case NKEXPC_REGION: e->state.viewFlags ^= NKEXPV_REGION; return 0;
        case NKEXPC_SUMMARY: e->state.viewFlags ^= NKEXPV_SUMMARY; return 0;
        case NKEXPC_DETAILS: e->state.viewFlags ^= NKEXPV_DETAILS; SetDetails(e); return 0;
        case NKEXPC_ALLFILES: e->state.viewFlags ^= NKEXPV_FILTERED; FillList(e); return 0;
        case NKEXPC_AUTOPREVIEW: e->state.autoPreviewOff = !e->state.autoPreviewOff; return 0;
        default: return 0;
        }
    case WM_CANCELMODE:
        if (GetCapture() && IsChild(hwnd, GetCapture()))
            ReleaseCapture();
        return 0;
    case NKEXPM_GETSTATE:
        if (!lParam)
            return 0;
        memcpy(reinterpret_cast<void*>(lParam), &e->state, sizeof e->state);
        return 1;
    case NKEXPM_GETSELECTION: {
        auto* list = reinterpret_cast<tNKLIST*>(lParam);
        if (!list)
            return 0;
        const std::vector<tNKEXPITEM> files = SelectedFiles(e);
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
        if (!path || !path[0] || !_wcsnicmp(path, e->state.folder, n))
            FillList(e);
        return 0;
    }
    case NKEXPM_PLAY:
        PreviewSelected(e);
        return 0;
    case NKEXPM_SETFOLDER:
        return ShowFolder(e, reinterpret_cast<const wchar_t*>(lParam), false) ? 1 : 0;
    case NKEXPM_SELECTNAME: {
        const wchar_t* name = reinterpret_cast<const wchar_t*>(lParam);
        if (!name)
            return 0;
        const std::wstring path = Join(e->state.folder, name);
        ListView_SetItemState(e->list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (size_t i = 0; i < e->items.size(); ++i)
            if (!_wcsicmp(e->items[i].path, path.c_str())) {
                ListView_SetItemState(e->list, static_cast<int>(i), LVIS_SELECTED | LVIS_FOCUSED,
                                      LVIS_SELECTED | LVIS_FOCUSED);
                ListView_EnsureVisible(e->list, static_cast<int>(i), FALSE);
                return 1;
            }
        return 0;
    }
    case NKEXPM_CREATEDATA: {
        auto** out = reinterpret_cast<IDataObject**>(lParam);
        if (!out)
            return 0;
        CFileDrop* drop = MakeDrop(e);
        *out = drop ? static_cast<IDataObject*>(drop) : nullptr;
        return drop ? 1 : 0;
    }
    case NKEXPM_LISTWINDOW:
        return reinterpret_cast<LRESULT>(e->list);
    case NKEXPM_TREEWINDOW:
        return reinterpret_cast<LRESULT>(e->tree);
    case WM_NCDESTROY:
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
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(OwnModule(), NKEXPLORER_CLASS, &existing))
        return 0;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSEXW cls = {};
    cls.cbSize = sizeof cls;
    cls.style = CS_GLOBALCLASS;
    cls.lpfnWndProc = ExplorerProc;
    cls.hInstance = OwnModule();
    cls.hCursor = LoadCursorW(nullptr, IDC_SIZEWE);   // the gap between the panes
    cls.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    cls.lpszClassName = NKEXPLORER_CLASS;
    return RegisterClassExW(&cls) ? 0 : static_cast<int32_t>(0x80004005);
}
