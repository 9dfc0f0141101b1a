// The Preferences sheet's Video Device page: the device chosen and its own property pages.
#include "shell/preferences_internal.h"

#include <memory>

#include "framework/helpers.h"
#include "resources/prefs_res.h"
#include "shell/mainframe.h"
#include "preview/video_device.h"

namespace {

const tNKHELPID kVideoDeviceHelp[] = {{1639, 30640}, {1641, 30642}, {1642, 30643}, {1643, 30644}, {0, 0}};
// ---- Video Device ----

struct tDEVPAGE {
    PROPPAGEINFO info;
    int32_t index;
    IPropertyPage* page;
    bool active;
};

// What the Video Device page holds from its WM_INITDIALOG to its WM_DESTROY.
struct tDEVICEPAGE {
    std::unique_ptr<CPrefPropPageSite> site;
    HWND host = nullptr;
    HWND tabs = nullptr;
    std::vector<tDEVPAGE> pages;
    int active = -1;
};

const wchar_t kHostClass[] = L"NkExtMon_PropPageSite";

tDEVICEPAGE* DevOf(HWND page)
{
    return reinterpret_cast<tDEVICEPAGE*>(GetPropW(page, L"TovinDevicePage"));
}

LRESULT CALLBACK PropPageSite_WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCCALCSIZE: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        InflateRect(r, -2, -2);
        return 0;
    }
    case WM_NCPAINT: {
        HDC dc = GetWindowDC(wnd);
        RECT rc;
        GetWindowRect(wnd, &rc);
        OffsetRect(&rc, -rc.left, -rc.top);
        tDEVICEPAGE* dev = DevOf(GetParent(wnd));
        if (dev && !dev->pages.empty()) {
            DrawEdge(dc, &rc, EDGE_SUNKEN, BF_RECT);
        } else {
            HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
            RECT inner = rc;
            InflateRect(&inner, -2, -2);
            ExcludeClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
            FillRect(dc, &rc, face);
        }
        ReleaseDC(wnd, dc);
        return 0;
    }
    case WM_DESTROY:
        if (tDEVICEPAGE* dev = DevOf(GetParent(wnd))) {
            for (tDEVPAGE& p : dev->pages)
                if (p.active) {
                    p.page->Deactivate();
                    p.active = false;
                }
            dev->active = -1;
        }
        return 0;
    default:
        return DefWindowProcW(wnd, msg, wParam, lParam);
    }
}

std::wstring GuidText(const GUID& guid)
{
    wchar_t text[40] = L"";
    StringFromGUID2(guid, text, 40);
    std::wstring t = text;
    return t.size() >= 38 ? t.substr(1, 36) : std::wstring();
}

const wchar_t kZeroId[] = L"00000000-0000-0000-0000-000000000000";

void FreeDevicePages(tDEVICEPAGE* dev)
{
    for (tDEVPAGE& p : dev->pages) {
        p.page->SetPageSite(nullptr);
        if (p.active)
            p.page->Deactivate();
        p.page->Release();
        CoTaskMemFree(p.info.pszTitle);
        CoTaskMemFree(p.info.pszDocString);
        CoTaskMemFree(p.info.pszHelpFile);
    }
    dev->pages.clear();
    dev->active = -1;
    if (dev->tabs)
        TabCtrl_DeleteAllItems(dev->tabs);
}

void LayoutDevicePage(HWND page, tDEVICEPAGE* dev)
{
    RECT details;
    GetWindowRect(GetDlgItem(page, IDC_PREF_DEVICEDETAILS), &details);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&details), 2);
    const int height = dev->active >= 0 ? dev->pages[dev->active].info.size.cy + 8 : 0;
    const int width = details.right - details.left;
    const int top = details.bottom + 12;
    SetWindowPos(dev->host, nullptr, details.left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    ShowWindow(dev->host, dev->pages.empty() ? SW_HIDE : SW_SHOW);
    HDC dc = GetDC(page);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(page, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(page, dc);
    int below = top + height;
    if (dev->pages.size() >= 2) {
        const int tabHeight = tm.tmHeight + 5 + 4;
        SetWindowPos(dev->tabs, HWND_TOP, details.left, below - 2, width - 1, tabHeight, SWP_NOACTIVATE | SWP_SHOWWINDOW);
        below += tabHeight - 2;
    } else {
        ShowWindow(dev->tabs, SW_HIDE);
    }
    if (dev->active >= 0)
        SetWindowPos(GetDlgItem(page, IDC_PREF_RECOMPRESS), nullptr, details.left, below + tm.tmHeight, width,
                     tm.tmHeight + 4, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowDevicePropertyPage(HWND page, tDEVICEPAGE* dev, int index)
{
    if (index < 0 || index >= static_cast<int>(dev->pages.size()))
        return;
    const int previous = dev->active;
    if (previous >= 0 && dev->pages[previous].active) {
        dev->pages[previous].page->Deactivate();
        dev->pages[previous].active = false;
    }
    dev->active = index;
    LayoutDevicePage(page, dev);
    RECT rc;
    GetClientRect(dev->host, &rc);
    InflateRect(&rc, -2, -2);
    if (SUCCEEDED(dev->pages[index].page->Activate(dev->host, &rc, FALSE))) {
        dev->pages[index].active = true;
        dev->pages[index].page->Show(SW_SHOW);
    } else if (previous >= 0) {
        // A page that refuses leaves the previous one showing.
        dev->active = previous;
        LayoutDevicePage(page, dev);
        GetClientRect(dev->host, &rc);
        InflateRect(&rc, -2, -2);
        if (SUCCEEDED(dev->pages[previous].page->Activate(dev->host, &rc, FALSE))) {
            dev->pages[previous].active = true;
            dev->pages[previous].page->Show(SW_SHOW);
        }
        index = previous;
    } else {
        dev->active = -1;
        LayoutDevicePage(page, dev);
    }
    TabCtrl_SetCurSel(dev->tabs, index);
}

void LoadDevicePages(HWND page, tDEVICEPAGE* dev, tVIDEODEVICE* device)
{
    INkVideoDriverInstance* instance = VideoDevice_GetInstance(device);
    INkVideoDriverPages* source = nullptr;
    if (!instance || FAILED(instance->QueryInterface(IID_INkVideoDriverPages, reinterpret_cast<void**>(&source))) ||
        !source)
        return;
    const int32_t count = std::max(0, std::min(16, source->GetPageCount()));
    for (int32_t i = 0; i < count; ++i) {
        IPropertyPage* pp = nullptr;
        if (FAILED(source->CreatePage(i, &pp)) || !pp)
            break;
        IUnknown* object = instance;
        tDEVPAGE rec = {};
        rec.info.cb = sizeof(PROPPAGEINFO);
        rec.index = i;
        rec.page = pp;
        if (FAILED(pp->SetPageSite(dev->site.get())) || FAILED(pp->SetObjects(1, &object)) ||
            FAILED(pp->GetPageInfo(&rec.info))) {
            // The rest are not loaded either.
            pp->SetPageSite(nullptr);
            pp->Release();
            break;
        }
        dev->pages.push_back(rec);
        wchar_t title[32] = L"";
        if (rec.info.pszTitle)
            wcsncpy(title, rec.info.pszTitle, 31);
        TCITEMW item = {};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = title;
        item.lParam = i;
        TabCtrl_InsertItem(dev->tabs, static_cast<int>(dev->pages.size()) - 1, &item);
    }
    source->Release();
    if (!dev->pages.empty())
        ShowDevicePropertyPage(page, dev, 0);
}

void AppendLine(std::wstring& text, UINT id)
{
    text += PrefPage_LoadText(id);
    text += L"\r\n";
}

// Shows the device of the list's selection (or "(None)" when asked): its pages and its details.
void SelectVideoDevice(HWND page, tPREFSHEETCTX* ctx, bool none)
{
    tDEVICEPAGE* dev = DevOf(page);
    HWND list = GetDlgItem(page, IDC_PREF_DEVICE);
    if (none)
        SendMessageW(list, CB_SETCURSEL, 0, 0);
    const LRESULT sel = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (sel < 0) {
        SetDlgItemTextW(page, IDC_PREF_DEVICEDETAILS, L"");
        return;
    }
    FreeDevicePages(dev);
    HWND recompress = GetDlgItem(page, IDC_PREF_RECOMPRESS);
    tVIDEODEVICE* device = sel > 0 ? VideoDevice_Get(&g_VideoDeviceMgr, static_cast<int32_t>(SendMessageW(list, CB_GETITEMDATA, sel, 0))) : nullptr;
    if (!device) {
        CheckDlgButton(page, IDC_PREF_RECOMPRESS, BST_UNCHECKED);
        EnableWindow(recompress, FALSE);
        SetDlgItemTextW(page, IDC_PREF_DEVICEDETAILS, L"");
        LayoutDevicePage(page, dev);
        return;
    }
    LoadDevicePages(page, dev, device);
    if (dev->pages.empty())
        LayoutDevicePage(page, dev);
    uint32_t flags = 0;
    VideoDevice_GetFlags(device, &flags);
    std::wstring details;
    if (flags & VIDEODEVF_RENDERED)
        AppendLine(details, IDS_PREF_RECOMPRESSES);
    else
        AppendLine(details, IDS_PREF_NORECOMPRESS);
    if (flags & VIDEODEVF_HOTPLUG) {
        AppendLine(details, IDS_PREF_HOTPLUG);
        AppendLine(details, (flags & VIDEODEVF_AVAILABLE) ? IDS_PREF_CONNECTED : IDS_PREF_UNAVAILABLE);
    }
    if (flags & VIDEODEVF_FAULTY)
        AppendLine(details, IDS_PREF_DEVICEWRONG);
    SetDlgItemTextW(page, IDC_PREF_DEVICEDETAILS, details.c_str());
    const bool rendered = (flags & VIDEODEVF_RENDERED) != 0;
    EnableWindow(recompress, rendered);
    CheckDlgButton(page, IDC_PREF_RECOMPRESS, rendered && ctx->work->recompressEditedFrames ? BST_CHECKED : BST_UNCHECKED);
}

void FillVideoDevices(HWND page, tPREFSHEETCTX* ctx)
{
    HWND list = GetDlgItem(page, IDC_PREF_DEVICE);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    const std::wstring none = PrefPage_LoadText(IDS_PREF_NONE);
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none.c_str()));
    SendMessageW(list, CB_SETITEMDATA, 0, static_cast<LPARAM>(-1));
    int select = 0;
    for (int32_t i = 0, n = VideoDevice_GetCount(&g_VideoDeviceMgr); i < n; ++i) {
        tVIDEODEVICE* device = VideoDevice_Get(&g_VideoDeviceMgr, i);
        wchar_t name[NKVIDEODRV_NAMECHARS] = L"";
        if (!device || VideoDevice_GetName(device, name, NKVIDEODRV_NAMECHARS) < 0)
            continue;
        const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        SendMessageW(list, CB_SETITEMDATA, at, i);
        GUID guid;
        VideoDevice_GetGuid(device, &guid);
        if (_wcsicmp(GuidText(guid).c_str(), ctx->work->videoDeviceClsid) == 0)
            select = static_cast<int>(at);
    }
    SendMessageW(list, CB_SETCURSEL, select, 0);
}

// Applies the active property page's changes when it holds any.
void ApplyDevicePropertyPage(tDEVICEPAGE* dev)
{
    if (dev->active < 0)
        return;
    IPropertyPage* pp = dev->pages[dev->active].page;
    if (pp->IsPageDirty() == S_OK && SUCCEEDED(pp->Apply()) && g_hFrame)
        RedrawWindow(g_hFrame, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

} // namespace

INT_PTR CALLBACK VideoDevicePage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPREFSHEETCTX* ctx = PrefPage_CtxOf(page);
    tDEVICEPAGE* dev = DevOf(page);
    switch (msg) {
    case WM_INITDIALOG: {
        ctx = PrefPage_Adopt(page, reinterpret_cast<const PROPSHEETPAGEW*>(lParam));
        ctx->initialising = true;
        dev = new (std::nothrow) tDEVICEPAGE();
        if (!dev)
            return TRUE;
        SetPropW(page, L"TovinDevicePage", dev);
        dev->site.reset(new (std::nothrow) CPrefPropPageSite(page));
        WNDCLASSW wc = {};
        if (!GetClassInfoW(GetModuleHandleW(nullptr), kHostClass, &wc)) {
            wc.lpfnWndProc = PropPageSite_WndProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            wc.lpszClassName = kHostClass;
            RegisterClassW(&wc);
        }
        dev->host = CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_WINDOWEDGE, kHostClass, L"",
                                    WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, page,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PREF_DEVICEHOST)),
                                    GetModuleHandleW(nullptr), ctx);
        dev->tabs = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_CLIPSIBLINGS | TCS_BOTTOM | TCS_TABS, 0, 0,
                                    0, 0, page, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PREF_DEVICETABS)),
                                    GetModuleHandleW(nullptr), nullptr);
        SendMessageW(dev->tabs, WM_SETFONT, SendMessageW(page, WM_GETFONT, 0, 0), 0);
        if (!dev->site || !dev->host || !dev->tabs) {
            ctx->initialising = false;
            return TRUE;
        }
        FillVideoDevices(page, ctx);
        SelectVideoDevice(page, ctx, false);
        ctx->initialising = false;
        return TRUE;
    }
    case WM_COMMAND: {
        if (!ctx || !dev || !dev->site || ctx->initialising)
            return FALSE;
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == IDC_PREF_DEVICE && code == CBN_SELCHANGE) {
            SelectVideoDevice(page, ctx, false);
            HWND list = GetDlgItem(page, IDC_PREF_DEVICE);
            const LRESULT sel = SendMessageW(list, CB_GETCURSEL, 0, 0);
            tVIDEODEVICE* device = sel > 0 ? VideoDevice_Get(&g_VideoDeviceMgr, static_cast<int32_t>(SendMessageW(list, CB_GETITEMDATA, sel, 0))) : nullptr;
            std::wstring text = kZeroId;
            if (device) {
                GUID guid;
                VideoDevice_GetGuid(device, &guid);
                text = GuidText(guid);
            }
            wcsncpy(ctx->work->videoDeviceClsid, text.c_str(), 39);
            ctx->work->videoDeviceClsid[39] = 0;
            PrefPage_MarkChanged(page, ctx, CHG_VIDEO);
            return TRUE;
        }
        if (id == IDC_PREF_RECOMPRESS && code == BN_CLICKED) {
            ctx->work->recompressEditedFrames = IsDlgButtonChecked(page, IDC_PREF_RECOMPRESS) == BST_CHECKED;
            PrefPage_MarkChanged(page, ctx, CHG_VIDEO);
            return TRUE;
        }
        if (id == IDC_PREF_DEVICEDEFAULTALL && code == BN_CLICKED) {
            Prefs_ResetMetric(ctx->work, 10463);
            wcsncpy(ctx->work->videoDeviceClsid, kZeroId, 39);
            NormalizePreferences(ctx->work);
            SelectVideoDevice(page, ctx, true);
            PrefPage_MarkChanged(page, ctx, CHG_VIDEO);
            return TRUE;
        }
        if (code == EN_CHANGE)
            PrefPage_MarkChanged(page, ctx, CHG_VIDEO);
        return FALSE;
    }
    case WM_NOTIFY: {
        if (!ctx || !dev)
            return FALSE;
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->hwndFrom == dev->tabs && hdr->code == TCN_SELCHANGE) {
            ShowDevicePropertyPage(page, dev, TabCtrl_GetCurSel(dev->tabs));
            return TRUE;
        }
        if (hdr->hwndFrom != GetParent(page))
            return FALSE;
        switch (hdr->code) {
        case PSN_APPLY:
            if (ctx->changed) {
                ApplyDevicePropertyPage(dev);
                PrefSheet_Apply(ctx);
            }
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_RESET:
            memcpy(ctx->work, ctx->live, sizeof(tPREFS));
            NormalizePreferences(ctx->work);
            ctx->changed = false;
            return TRUE;
        case PSN_KILLACTIVE:
        case PSN_SETACTIVE:
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_HELP:
        NkHelp_DialogHelp(page, lParam, kVideoDeviceHelp);
        return TRUE;
    case WM_DESTROY:
        if (dev) {
            FreeDevicePages(dev);
            if (dev->host)
                DestroyWindow(dev->host);
            if (dev->tabs)
                DestroyWindow(dev->tabs);
            RemovePropW(page, L"TovinDevicePage");
            delete dev;
        }
        return FALSE;
    default:
        return FALSE;
    }
}
