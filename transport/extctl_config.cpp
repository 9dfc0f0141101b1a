// A device's own settings: the first property page its driver offers, in the "Configure %s" dialog.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <initializer_list>
#include <new>
#include <wchar.h>

#include "framework/helpers.h"
#include "framework/page_dialog.h"
#include "nkhelp.h"
#include "nkprintf.h"
#include "nkkernel.h"
#include "resources/prefs_res.h"
#include "transport/extctl.h"

namespace {

// Shows a driver's first property page in a modal dialog whose OK button applies the page's
// values. ExtCtl_ConfigureDriver asks the driver for its page ids, creates the page, gives it this
// site and the driver as its object, and passes a tCONFIGDLG on its own stack to the dialog
// procedure, which keeps the pointer in DWLP_USER. The page must have its site, object and size
// before WM_INITDIALOG activates it, and OK and Cancel both deactivate it before the dialog ends.
class CExtCtlDialogSite final : public IPropertyPageSite {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IPropertyPageSite)
            return E_NOINTERFACE;
        *out = static_cast<IPropertyPageSite*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG n = --m_refs;
        if (!n)
            delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* locale) override
    {
        if (locale)
            *locale = LOCALE_USER_DEFAULT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** container) override
    {
        if (container)
            *container = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }

private:
    // Starts at zero, so the creator must call AddRef before handing the site out; otherwise a
    // page's first AddRef and Release pair would delete it.
    ULONG m_refs = 0;
};

struct tCONFIGDLG {
    IPropertyPage* page;
    PROPPAGEINFO info;
    const tEXTCTLDEVICE* device;
};

const tNKHELPID kHelpIds[] = {{IDOK, 2}, {0, 0}};

void Layout(HWND dialog, tCONFIGDLG* d)
{
    // Both buffers start zeroed, so a title that fails to load leaves format empty and the English
    // pattern is used.
    wchar_t format[64] = {}, caption[600] = {};
    LoadStringW(GetModuleHandleW(nullptr), IDS_PREF_EXTCONFIGTITLE, format, 64);
    NkPrintFN(caption, 600, format[0] ? format : L"Configure %s", d->device->desc.szName);
    SetWindowTextW(dialog, caption);
    RECT page = PageDlg_Layout(dialog, d->info.size, IDC_PREF_DRIVERPAGEAREA, IDC_PREF_DRIVERPAGESEP);
    if (SUCCEEDED(d->page->Activate(dialog, &page, FALSE)))
        (void)d->page->Show(SW_SHOWNORMAL);
}

INT_PTR CALLBACK ExtCtlDlg_Proc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* d = reinterpret_cast<tCONFIGDLG*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        NkDlgInitFont(dialog, reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
        Layout(dialog, reinterpret_cast<tCONFIGDLG*>(lParam));
        Dlg_CenterOverOwner(dialog);
        SetFocus(GetDlgItem(dialog, IDOK));
        // FALSE leaves the focus where SetFocus has just put it; TRUE would let the dialog manager
        // choose the control.
        return FALSE;
    case WM_COMMAND:
        // WM_INITDIALOG stores the pointer, so it is still null for a message that comes earlier.
        if (!d)
            return FALSE;
        if (LOWORD(wParam) == IDOK) {
            // A page that refuses its values keeps the dialog up.
            if (d->page->Apply() == S_OK) {
                (void)d->page->Deactivate();
                EndDialog(dialog, 1);
            }
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            (void)d->page->Deactivate();
            EndDialog(dialog, 2);
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        const int code = static_cast<int>(reinterpret_cast<const NMHDR*>(lParam)->code);
        if (code == -201 || code == -202) {
            // The sender reads its answer from DWLP_MSGRESULT; the TRUE returned below only says
            // the message was handled.
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        return FALSE;
    }
    case WM_HELP:
        (void)NkHelp_DialogHelp(dialog, lParam, kHelpIds);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

HRESULT ExtCtl_ConfigureDriver(HWND owner, int32_t index)
{
    if (!ExtCtl_GetHost())
        return 1;
    const tEXTCTLDEVICE* device = ExtCtl_GetDevice(index);
    IUnknown* driver = ExtCtl_GetDriverObject(index);
    if (!device || !driver)
        return 1;
    auto* site = new (std::nothrow) CExtCtlDialogSite;
    if (!site)
        return E_OUTOFMEMORY;
    site->AddRef();
    driver->AddRef();
    HRESULT hr = S_OK;
    CLSID pageId = GUID_NULL;
    {
        ISpecifyPropertyPages* specify = nullptr;
        CAUUID pages = {};
        // A driver without property pages, or with an empty list, sets hr to 1. That is a success
        // code but not S_OK, so the S_OK tests below skip the page and the caller gets 1.
        if (FAILED(driver->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify))) || !specify)
            hr = 1;
        else if (FAILED(hr = specify->GetPages(&pages)))
            ;
        else if (pages.cElems == 0 || !pages.pElems)
            hr = 1;
        else
            pageId = pages.pElems[0];
        // The array belongs to the caller of GetPages, so it is freed here after the first id has
        // been copied out.
        if (pages.pElems)
            CoTaskMemFree(pages.pElems);
        if (specify)
            specify->Release();
    }
    IPropertyPage* page = nullptr;
    tCONFIGDLG d = {};
    d.info.cb = sizeof d.info;
    d.device = device;
    if (hr == S_OK)
        hr = ExtCtl_CreateDriverPage(index, pageId, &page);
    if (hr == S_OK && page) {
        IUnknown* objects[1] = {driver};
        if (SUCCEEDED(hr = page->SetPageSite(site)) && SUCCEEDED(hr = page->SetObjects(1, objects)) &&
            SUCCEEDED(hr = page->GetPageInfo(&d.info))) {
            d.page = page;
            const INT_PTR ran = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PREF_AUDIODRIVERPAGE),
                                                owner, ExtCtlDlg_Proc, reinterpret_cast<LPARAM>(&d));
            // OK ends the dialog with 1 and Cancel with 2, so both give S_OK; zero or less means
            // the dialog could not be shown.
            hr = ran > 0 ? S_OK : HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_CANCELLED);
        }
        (void)page->SetObjects(0, nullptr);
        (void)page->SetPageSite(nullptr);
    }
    // GetPageInfo hands these strings to the caller. They are null if it was never reached, which
    // CoTaskMemFree accepts.
    for (LPOLESTR text : {d.info.pszTitle, d.info.pszDocString, d.info.pszHelpFile})
        CoTaskMemFree(text);
    if (page)
        page->Release();
    driver->Release();
    site->Release();
    return hr;
}
