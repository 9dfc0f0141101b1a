#include "framework/nkwnd.h"

#include <cstddef>

#include "framework/helpers.h"
#include "framework/nkapp.h"
#include "nkkernel.h"

namespace {

const wchar_t kSubclassProp[] = L"NkCtl";

CNkWnd* BoundObject(HWND wnd)
{
    return reinterpret_cast<CNkWnd*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
}

// Header flags that make the sheet read fields this call does not fill, or outlive its pages.
constexpr DWORD kSheetFlagsNotOurs = PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_USECALLBACK | PSH_USEPSTARTPAGE;

} // namespace

// ---- CNkWnd ----

CNkWnd::CNkWnd() : m_hWnd(nullptr) {}

CNkWnd::~CNkWnd()
{
    if (m_hWnd && IsWindow(m_hWnd) && BoundObject(m_hWnd) == this)
        SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
}

void CNkWnd::Hook() {}

LRESULT CNkWnd::DestroyWindow()
{
    return CNkWnd_DestroyWindow(this);
}

LRESULT CNkWnd::WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

namespace {
int s_EndingInPlace;
} // namespace

void NkWnd_SetEndingInPlace(int ending)
{
    s_EndingInPlace = ending;
}

int NkWnd_IsEndingInPlace()
{
    return s_EndingInPlace;
}

void NkWnd_DestroyUnlessEnding(HWND wnd)
{
    if (wnd && !s_EndingInPlace)
        DestroyWindow(wnd);
}

LRESULT CNkWnd_DestroyWindow(CNkWnd* wnd)
{
    if (wnd->m_hWnd)
        ::DestroyWindow(wnd->m_hWnd);
    return 0;
}

void CNkWnd_InvalidateClient(CNkWnd* wnd, BOOL erase)
{
    if (wnd->m_hWnd)
        InvalidateRect(wnd->m_hWnd, nullptr, erase);
}

NKRESULT CNkWnd_RegisterClass(const WNDCLASSEXW* desc)
{
    if (!desc)
        return NK_E_INVALIDARG;
    WNDCLASSEXW wc = *desc;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CNkWnd_WndProcThunk;
    if (!wc.hInstance)
        wc.hInstance = NkApp_GetInstance();
    return RegisterClassExW(&wc) ? NK_S_OK : NK_E_OUTOFMEMORY;
}

NKRESULT CNkWnd_UnregisterClass(const wchar_t* className)
{
    return UnregisterClassW(className, NkApp_GetInstance()) ? NK_S_OK : NK_E_INVALIDARG;
}

NKRESULT CNkWnd_Create(CNkWnd* wnd, DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style,
                       int x, int y, int width, int height, HWND parent, HMENU menuOrId)
{
    HWND created = CreateWindowExW(exStyle, className, title, style, x, y, width, height, parent, menuOrId,
                                   NkApp_GetInstance(), wnd);
    if (!created) {
        // A window refused at WM_CREATE existed for a moment: forget its handle.
        wnd->m_hWnd = nullptr;
        return NK_E_NOWINDOW;
    }
    wnd->m_hWnd = created;
    return NK_S_OK;
}

LRESULT CALLBACK CNkWnd_WndProcThunk(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE) {
        auto* object = static_cast<CNkWnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<CNkWnd*>(object)));
        if (!object)
            return 0;
        object->m_hWnd = wnd;
        return object->WindowProc(wnd, msg, wParam, lParam);
    }
    CNkWnd* object = BoundObject(wnd);
    if (msg == WM_DESTROY) {
        LRESULT result = 0;
        if (object) {
            result = object->WindowProc(wnd, msg, wParam, lParam);
            object->m_hWnd = nullptr;
        }
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        return result;
    }
    if (object)
        return object->WindowProc(wnd, msg, wParam, lParam);
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

extern "C" __declspec(dllexport) void __cdecl NkWnd_ForwardMsg(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                                               CNkWnd** windows, int count)
{
    if (!windows)
        return;
    for (int i = 0; i < count; ++i) {
        CNkWnd* target = windows[i];
        if (target && target->m_hWnd)
            SendMessageW(target->m_hWnd, msg, wParam, lParam);
    }
}

// ---- CNkDialog ----

CNkDialog::CNkDialog() : m_bModal(0), m_nResourceId(0) {}

CNkDialog::~CNkDialog() = default;

INT_PTR CNkDialog::DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM)
{
    if (!m_bModal)
        return 0;
    if (msg == WM_CLOSE) {
        EndDialog(wnd, 0);
        return 1;
    }
    if (msg == WM_COMMAND) {
        WORD id = LOWORD(wParam);
        if (id == IDOK || id == IDCANCEL || id == IDYES || id == IDNO) {
            EndDialog(wnd, id);
            return 1;
        }
    }
    return 0;
}

INT_PTR CNkDialog_DoModal(CNkDialog* dlg, int32_t resourceId, HWND parent)
{
    dlg->m_bModal = 1;
    dlg->m_nResourceId = resourceId;
    INT_PTR result = NkDialogBoxParam(NkApp_GetLanguage(), static_cast<UINT>(resourceId), parent,
                                      CNkDialog_DialogProc, reinterpret_cast<LPARAM>(dlg));
    dlg->m_bModal = 0;
    return result;
}

NKRESULT CNkDialog_CreateIndirect(CNkDialog* dlg, const DLGTEMPLATE* tmpl, HWND parent, int childId)
{
    dlg->m_nResourceId = -1;
    dlg->m_bModal = 0;
    HWND wnd = CreateDialogIndirectParamW(NkApp_GetInstance(), tmpl, parent, CNkDialog_DialogProc,
                                          reinterpret_cast<LPARAM>(dlg));
    if (!wnd)
        return NK_E_NODIALOG;
    SetWindowLongPtrW(wnd, GWLP_ID, childId);
    return NK_S_OK;
}

namespace {

// The shared part of the dialog and page procedures, once the object is known at WM_INITDIALOG.
template <class T, INT_PTR (T::*Handler)(HWND, UINT, WPARAM, LPARAM)>
INT_PTR DispatchDialog(T* object, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<CNkWnd*>(object)));
        if (!object)
            return 1;
        object->m_hWnd = wnd;
        INT_PTR result = (object->*Handler)(wnd, msg, wParam, lParam);
        // The handler may have ended the dialog and destroyed its window.
        if (IsWindow(wnd))
            NkDlgInitFont(wnd, nullptr);
        return result;
    }
    if (!object)
        return 0;
    if (msg == WM_DESTROY) {
        INT_PTR result = (object->*Handler)(wnd, msg, wParam, lParam);
        object->m_hWnd = nullptr;
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        return result;
    }
    return (object->*Handler)(wnd, msg, wParam, lParam);
}

} // namespace

INT_PTR CALLBACK CNkDialog_DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CNkDialog* object = msg == WM_INITDIALOG ? reinterpret_cast<CNkDialog*>(lParam)
                                             : static_cast<CNkDialog*>(BoundObject(wnd));
    return DispatchDialog<CNkDialog, &CNkDialog::DialogProc>(object, wnd, msg, wParam, lParam);
}

// ---- CNkPropPage ----

CNkPropPage::CNkPropPage() : m_nTemplateId(0), m_lParam(0), m_pSheet(nullptr) {}

CNkPropPage::~CNkPropPage() = default;

HPROPSHEETPAGE CNkPropPage::CreatePage(DWORD flags, LPARAM param)
{
    return CNkPropPage_CreatePage(this, flags, param);
}

INT_PTR CNkPropPage::PageProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

HPROPSHEETPAGE CNkPropPage_CreatePage(CNkPropPage* page, DWORD flags, LPARAM)
{
    PROPSHEETPAGEW psp = {};
    psp.dwSize = 48;  // up to the header subtitle
    psp.dwFlags = flags;
    psp.hInstance = NkApp_GetInstance();
    psp.pszTemplate = MAKEINTRESOURCEW(page->m_nTemplateId);
    psp.pfnDlgProc = CNkPropPage_DialogProc;
    psp.lParam = reinterpret_cast<LPARAM>(page);
    return CreatePropertySheetPageW(&psp);
}
static_assert(offsetof(PROPSHEETPAGEW, pszHeaderTitle) + 2 * sizeof(void*) == 48, "the page description is 48 bytes");

INT_PTR CALLBACK CNkPropPage_DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CNkPropPage* object = nullptr;
    if (msg == WM_INITDIALOG) {
        if (lParam)
            object = reinterpret_cast<CNkPropPage*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
    } else {
        object = static_cast<CNkPropPage*>(BoundObject(wnd));
    }
    return DispatchDialog<CNkPropPage, &CNkPropPage::PageProc>(object, wnd, msg, wParam, lParam);
}

// ---- CNkPropSheet ----

CNkPropSheet::CNkPropSheet() : m_pPages(nullptr) {}

namespace {

void DeletePages(CNkPropSheet* sheet)
{
    tNKLIST* list = sheet->m_pPages;
    if (!list)
        return;
    auto** pages = static_cast<CNkPropPage**>(list->pItems);
    for (int32_t i = 0; i < list->nCount; ++i)
        NkObject_Destroy(pages[i], NKOBJ_FREE);
    NkList_Destroy(list);
    sheet->m_pPages = nullptr;
}

} // namespace

CNkPropSheet::~CNkPropSheet()
{
    DeletePages(this);
}

NKRESULT CNkPropSheet_AddPages(CNkPropSheet* sheet, const tNKPROPPAGEROW* rows, int count)
{
    if (!sheet->m_pPages) {
        NKRESULT hr = NkList_CreateExZ(&sheet->m_pPages, -1, -1, -1, 0, 0, nullptr, nullptr);
        if (NK_FAILED(hr))
            return hr;
    }
    NKRESULT hr = NK_S_OK;
    for (int i = 0; i < count; ++i) {
        CNkPropPage* page = rows[i].pfnCreate ? rows[i].pfnCreate(rows[i].lParam) : nullptr;
        if (!page)
            return NK_E_OUTOFMEMORY;
        page->m_nTemplateId = static_cast<uint16_t>(rows[i].nTemplateId);
        page->m_lParam = rows[i].lParam;
        page->m_pSheet = sheet;
        hr = List_InsertAt(sheet->m_pPages, -1, reinterpret_cast<uint32_t>(page));
        if (NK_FAILED(hr)) {
            // Not in the list, so nothing else would ever delete it.
            NkObject_Destroy(page, NKOBJ_FREE);
            return hr;
        }
    }
    return hr;
}

NKRESULT CNkPropSheet_DoModal(CNkPropSheet* sheet, HWND parent, const wchar_t* caption, DWORD headerFlags,
                              UINT startPage)
{
    int32_t count = sheet->m_pPages ? sheet->m_pPages->nCount : 0;
    NKRESULT hr = NK_S_OK;
    auto* handles = static_cast<HPROPSHEETPAGE*>(Mem_Alloc(sizeof(HPROPSHEETPAGE) * (count > 0 ? count : 1)));
    int32_t created = 0;
    if (!handles) {
        hr = NK_E_OUTOFMEMORY;
    } else {
        auto** pages = count > 0 ? static_cast<CNkPropPage**>(sheet->m_pPages->pItems) : nullptr;
        for (; created < count; ++created) {
            CNkPropPage* page = pages[created];
            handles[created] = page->CreatePage(0, page->m_lParam);
            if (!handles[created]) {
                hr = NK_E_OUTOFMEMORY;
                break;
            }
        }
    }
    if (NK_SUCCEEDED(hr)) {
        PROPSHEETHEADERW psh = {};
        psh.dwSize = sizeof psh;
        psh.dwFlags = headerFlags & ~kSheetFlagsNotOurs;
        psh.hwndParent = parent;
        psh.hInstance = NkApp_GetInstance();
        psh.pszCaption = caption;
        psh.nPages = static_cast<UINT>(count);
        psh.nStartPage = startPage;
        psh.phpage = handles;
        // The sheet takes the page handles over, whatever it answers.
        created = 0;
        if (PropertySheetW(&psh) == -1)
            hr = NK_E_OUTOFMEMORY;
    }
    // Pages made but never handed to a sheet are ours to destroy.
    for (int32_t i = 0; i < created; ++i)
        DestroyPropertySheetPage(handles[i]);
    Mem_Free(handles);
    DeletePages(sheet);
    return hr;
}
static_assert(sizeof(PROPSHEETHEADERW) == 52, "the sheet header is 52 bytes");

NKRESULT CNkPropSheet_Run(CNkPropSheet* sheet, HWND parent, const wchar_t* caption, const tNKPROPPAGEROW* rows,
                          int count, DWORD headerFlags, UINT startPage)
{
    NKRESULT hr = CNkPropSheet_AddPages(sheet, rows, count);
    if (NK_FAILED(hr))
        return hr;
    return CNkPropSheet_DoModal(sheet, parent, caption, headerFlags, startPage);
}

// ---- CNkSubclassWnd ----

CNkSubclassWnd::CNkSubclassWnd() : m_pfnPrevProc(nullptr), m_bCreated(0) {}

CNkSubclassWnd::~CNkSubclassWnd()
{
    HWND wnd = m_hWnd;
    if (!wnd || !IsWindow(wnd) || GetPropW(wnd, kSubclassProp) != this)
        return;
    RemovePropW(wnd, kSubclassProp);
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(wnd, GWLP_WNDPROC)) == CNkSubclassWnd_WndProc)
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnPrevProc));
    m_hWnd = nullptr;
}

LRESULT CNkSubclassWnd::WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!m_pfnPrevProc)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    return CallWindowProcW(m_pfnPrevProc, wnd, msg, wParam, lParam);
}

NKRESULT CNkSubclassWnd_Create(CNkSubclassWnd* obj, const wchar_t* className, const wchar_t* title, DWORD style,
                               DWORD exStyle, int x, int y, int width, int height, HWND parent,
                               void* createParam, HMENU menuOrId)
{
    HWND wnd = CreateWindowExW(exStyle, className, title, style, x, y, width, height, parent, menuOrId,
                               NkApp_GetInstance(), createParam);
    if (!wnd)
        return NK_E_OUTOFMEMORY;
    obj->m_bCreated = 1;
    obj->m_hWnd = wnd;
    SetPropW(wnd, kSubclassProp, obj);
    obj->m_pfnPrevProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CNkSubclassWnd_WndProc)));
    return NK_S_OK;
}

LRESULT CALLBACK CNkSubclassWnd_WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* object = static_cast<CNkSubclassWnd*>(GetPropW(wnd, kSubclassProp));
    if (!object)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    if (msg == WM_DESTROY) {
        RemovePropW(wnd, kSubclassProp);
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(object->m_pfnPrevProc));
        LRESULT result = object->WindowProc(wnd, msg, wParam, lParam);
        object->m_hWnd = nullptr;
        return result;
    }
    return object->WindowProc(wnd, msg, wParam, lParam);
}
