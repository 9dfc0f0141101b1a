// The FX chain window's settings page: the plug-in's own property page, else a page of sliders built
// from the parameters it describes.
#include "plugins/fxchain/fx_chain_wnd_internal.h"

#include <commctrl.h>
#include <medparam.h>
#include <ocidl.h>
#include <olectl.h>

#include "framework/helpers.h"
#include "framework/mem.h"
#include "framework/skin.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/take.h"
#include "include/track.h"
#include "include/event.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/strip_data.h"
#include "model/model_util.h"
#include "model/envelope_set.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "nkengine.h"
#include "nkerror.h"
#include "nkhelp.h"
#include "nkkernel.h"
#include "nklist.h"
#include "nkplugin.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/chooser/plugin_chooser.h"
#include "plugins/chooser/audio_package.h"
#include "plugins/chooser/plugin_drag.h"
#include "render/event_fx.h"
#include "render/event_fx_graph.h"
#include "transport/transport.h"
#include "resources/model_res.h"
#include "resources/plugins_res.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "tracks/fx_param_chooser.h"
#include "nkprintf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <new>
#include <vector>

// The page's site: a page that reports a change has it applied at once.
class CFxPropPageSite final : public IPropertyPageSite {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // Any other interface, IPropertyPage included, is refused, with the out pointer cleared as
        // COM asks.
        if (iid == IID_IUnknown || iid == IID_IPropertyPageSite) {
            *out = static_cast<IPropertyPageSite*>(this);
            // The pointer handed out carries its own reference, which the caller releases.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local because m_refs is gone after the delete.
        ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    // The record is borrowed, not owned. FxChainWnd_DestroyPage takes the site from the page while
    // the record still exists.
    explicit CFxPropPageSite(tFXCHAINWND* wnd) : m_wnd(wnd) {}
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override
    {
        // The page may report at a moment when another window's record is current, so its own is
        // put in place for the call.
        CShown use(m_wnd);
        // The record's page is set only after FxChainWnd_ShowPropertyPage has finished, and
        // cleared before the page is closed; changes reported during either are therefore not
        // applied.
        if ((flags & PROPPAGESTATUS_DIRTY) && g_FxChainWnd && g_FxChainWnd->page) {
            IPropertyPage* page = g_FxChainWnd->page;
            (void)FxChainWnd_CallSelected(g_FxChainWnd->pageOwner, L"its settings page applied a change", [page] { return page->Apply(); });
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* locale) override
    {
        if (!locale)
            return E_POINTER;
        *locale = GetUserDefaultLCID();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** out) override
    {
        // No container is offered; the out pointer is cleared all the same, so the page does not
        // read a stale one.
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    // S_FALSE tells the page that the site did nothing with the key, which leaves it to the page.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }

private:
    // Starts at 1 for the creator, whose reference the record keeps until FxChainWnd_DestroyPage;
    // the page adds its own.
    ULONG m_refs = 1;
    tFXCHAINWND* m_wnd;
};

namespace {

// ---- the settings page -------------------------------------------------------------------------

void EndGesture(bool changed)
{
    // Without an open gesture this does nothing, so the end of a scroll and the closing of the
    // page may both call it.
    if (!g_FxChainWnd || !g_FxChainWnd->gesture)
        return;
    // Cleared before the project is looked up, so that the next slider move can open a new step
    // even if this returns early.
    g_FxChainWnd->gesture = false;
    tPROJECT* p = FxChainWnd_ShownProject();
    if (!p)
        return;
    // A step is marked dirty before it ends, and only when a value was changed in it.
    if (changed)
        EditTx_MarkDirty(p);
    (void)EditTx_End(p, changed ? 0 : 1);
}

} // namespace

// Takes down whichever page is up, or none, and may be called twice, since each field is cleared
// as it is let go. The undo step goes first, then the plug-in's page, the site and the slider
// page.
void FxChainWnd_DestroyPage()
{
    if (!g_FxChainWnd)
        return;
    // A slider drag cut off by the closing still becomes an undo step, ended while the record
    // shows the chain it belongs to.
    EndGesture(true);
    if (g_FxChainWnd->page) {
        // A page whose plug-in faulted is not called again, not even to let it go.
        IPropertyPage* page = g_FxChainWnd->page;
        // Cleared before the call, so a change the page reports while closing finds no page in
        // OnStatusChange and is not applied.
        g_FxChainWnd->page = nullptr;
        (void)FxChainWnd_CallSelected(g_FxChainWnd->pageOwner, L"its settings page was closed", [page] {
            // The reverse of the opening: hidden and deactivated first, then the plug-in and the
            // site are taken away, and the last reference goes at the end.
            page->Show(SW_HIDE);
            page->Deactivate();
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
            page->Release();
            return S_OK;
        });
        // Cleared only now because the guarded call above needs it to find the plug-in.
        g_FxChainWnd->pageOwner = nullptr;
    }
    // This is the creator's reference; one the page still holds keeps the site alive beyond it.
    if (g_FxChainWnd->site) {
        g_FxChainWnd->site->Release();
        g_FxChainWnd->site = nullptr;
    }
    // Sends WM_NCDESTROY before it returns, where FxChainWnd_PageProc releases the parameter
    // interfaces and deletes its tPARAMPAGE.
    if (g_FxChainWnd->ownPage) {
        DestroyWindow(g_FxChainWnd->ownPage);
        g_FxChainWnd->ownPage = nullptr;
    }
    g_FxChainWnd->pageSize = {};
}

// False means the plug-in has no usable page and a page of sliders may be tried. True means a page
// is up, or the plug-in faulted, in which case the record's page stays null.
bool FxChainWnd_ShowPropertyPage(IUnknown* object)
{
    // The page is the plug-in's code from the asking to its showing.
    IPropertyPage* page = nullptr;
    // Page, site and size stay in locals until everything has worked, so the record never holds a
    // half-opened page.
    CFxPropPageSite* site = nullptr;
    SIZE pageSize{};
    const NKRESULT hr = FxChainWnd_CallSelected(object, L"its settings page was opened", [&]() -> HRESULT {
        ISpecifyPropertyPages* spp = nullptr;
        // S_FALSE stands for having no page, which keeps it apart from the NK_E_EXCEPTION of a
        // fault.
        if (FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&spp))) || !spp)
            return S_FALSE;
        CAUUID pages{};
        HRESULT r = spp->GetPages(&pages);
        spp->Release();
        // The structure starts zeroed, so freeing its array is harmless even if GetPages never
        // filled it.
        if (FAILED(r) || pages.cElems == 0) {
            CoTaskMemFree(pages.pElems);
            return S_FALSE;
        }
        // Only the first page a plug-in lists is shown, and it is made in this process.
        r = CoCreateInstance(pages.pElems[0], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                             reinterpret_cast<void**>(&page));
        CoTaskMemFree(pages.pElems);
        if (FAILED(r) || !page) {
            page = nullptr;
            return S_FALSE;
        }
        site = new CFxPropPageSite(g_FxChainWnd);
        // The order matters: the page needs its site and the plug-in before it makes its window.
        // The first failure stops the rest, and one cleanup serves all three.
        if (FAILED(page->SetPageSite(site)) || FAILED(page->SetObjects(1, &object)) ||
            FAILED(page->Activate(g_FxChainWnd->hwnd, &g_FxChainWnd->pageRect, TRUE))) {
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
            page->Release();
            page = nullptr;
            site->Release();
            site = nullptr;
            return S_FALSE;
        }
        // The size must be filled in before the call; a page checks it to know the structure.
        PROPPAGEINFO info{};
        info.cb = sizeof(info);
        if (SUCCEEDED(page->GetPageInfo(&info))) {
            // If the page gives no information it is shown anyway, and the size stays 0 x 0.
            pageSize = info.size;
            // The page allocates these strings and the caller has to free them; a null one is
            // allowed.
            CoTaskMemFree(info.pszTitle);
            CoTaskMemFree(info.pszDocString);
            CoTaskMemFree(info.pszHelpFile);
        }
        page->Show(SW_SHOWNORMAL);
        return S_OK;
    });
    if (hr == NK_E_EXCEPTION) {
        // The page the plug-in faulted in is left as it is; the site it may hold stays too.
        return true;
    }
    if (hr != S_OK)
        return false;
    g_FxChainWnd->page = page;
    // Kept without a reference of its own, so the plug-in has to outlive the page until
    // FxChainWnd_DestroyPage.
    g_FxChainWnd->pageOwner = object;
    g_FxChainWnd->site = site;
    g_FxChainWnd->pageSize = pageSize;
    return true;
}

namespace {

// The value beside its slider, with the parameter's unit ("250 ms").
void SetValueText(HWND page, int index, float value, const wchar_t* units)
{
    wchar_t text[48];
    const double v = static_cast<double>(value);
    // From 1000 on whole numbers are used, as %.3g would write 1234.6 as 1.23e+03; it becomes
    // 1235. Smaller values keep three digits: 0.12345 reads 0.123. The space appears only when
    // there is a unit.
    NkPrintFN(text, 48, std::fabs(v) >= 1000.0 ? L"%.0f%s%s" : L"%.3g%s%s", v, units && *units ? L" " : L"",
              units ? units : L"");
    SetDlgItemTextW(page, IDC_FXWND_VALUE0 + index, text);
}

// Belongs to the slider page's window, in its user data. It owns one reference to each of the two
// interfaces; the plug-in itself is not counted and serves to route the guarded calls.
struct tPARAMPAGE {
    IMediaParams* params;
    IMediaParamInfo* info;
    int count;
    IUnknown* object;   // the plug-in
};

} // namespace

LRESULT CALLBACK FxChainWnd_PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // The page belongs to the record of its parent window; if that has none, the current record
    // stays in use.
    CShown use(FxChainWnd_RecordOf(GetParent(hwnd)) ? FxChainWnd_RecordOf(GetParent(hwnd)) : g_FxChainWnd);
    // Null for messages that arrive while the window is being created and after WM_NCDESTROY, so
    // every case tests it.
    auto* pp = reinterpret_cast<tPARAMPAGE*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_HSCROLL: {
        // A slider sends its own window in lp; a plain scroll bar sends 0 and is left to the
        // default handling.
        if (!pp || !lp)
            break;
        int index = GetDlgCtrlID(reinterpret_cast<HWND>(lp)) - IDC_FXWND_PARAM0;
        if (index < 0 || index >= pp->count)
            break;
        // The end of the scroll closes the undo step that its first move opened, so a whole drag
        // is undone at once.
        if (LOWORD(wp) == SB_ENDSCROLL) {
            EndGesture(true);
            return 0;
        }
        // The range is read again for each move; if the plug-in does not give it, neither the
        // value nor the undo state is touched.
        MP_PARAMINFO info{};
        if (FAILED(FxChainWnd_CallSelected(pp->object, L"its parameters were read",
                                [&] { return pp->info->GetParamInfo(static_cast<DWORD>(index), &info); })))
            return 0;
        int pos = static_cast<int>(SendMessageW(reinterpret_cast<HWND>(lp), TBM_GETPOS, 0, 0));
        // Maps 0 to kSliderSteps onto the parameter's range: from 20 to 520, position 250 gives 20
        // + 500 * 250 / 1000 = 145.
        float v = info.mpdMinValue + (info.mpdMaxValue - info.mpdMinValue) * static_cast<float>(pos) / kSliderSteps;
        tTRACK* t = FxChainWnd_ShownTrack();
        tMIXERSTRIP* strip = FxChainWnd_ShownStrip();
        // Only the first move of a drag gets here with gesture unset; the later ones go into the
        // same step.
        if (t && !g_FxChainWnd->gesture && NK_SUCCEEDED(EditTx_Begin(t->pProject, EDITKIND_TRACKFXCHANGE, nullptr))) {
            g_FxChainWnd->gesture = true;
            // The state is saved before SetParam below, or undo would return to the new value.
            EditTx_SaveTrackFx(t->pProject, t, g_FxChainWnd->selected, UNDOSAVE_TRACKFX);
        } else if (strip && !g_FxChainWnd->gesture && FxChainWnd_BeginStripStep(g_FxChainWnd->project, strip)) {
            g_FxChainWnd->gesture = true;
        }
        {
            // The project is locked just for the setting. If the plug-in faults, the text keeps
            // its old value and the gesture stays open until the scroll ends or the page is
            // destroyed.
            CProjectLock lock(FxChainWnd_ShownProject(), 1);
            if (FxChainWnd_CallSelected(pp->object, L"a parameter was set",
                             [&] { return pp->params->SetParam(static_cast<DWORD>(index), v); }) == NK_E_EXCEPTION)
                return 0;
        }
        SetValueText(hwnd, index, v, info.szUnitText);
        return 0;
    }
    case WM_SIZE:
        // The sliders take the width the page is given; the values stay at its right edge.
        if (pp) {
            // At a width of 320 a slider runs from 100 to 240 and its value from 248 to 312. Below
            // 240 the slider stays 60 wide.
            const int width = LOWORD(lp);
            for (int i = 0; i < pp->count; ++i) {
                const int y = 8 + i * kRowHeight;
                if (HWND slider = GetDlgItem(hwnd, IDC_FXWND_PARAM0 + i))
                    SetWindowPos(slider, nullptr, 100, y, std::max(width - 180, 60), 24, SWP_NOZORDER | SWP_NOACTIVATE);
                if (HWND text = GetDlgItem(hwnd, IDC_FXWND_VALUE0 + i))
                    SetWindowPos(text, nullptr, width - 72, y + 4, 64, 18, SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
        return 0;
    case WM_NCDESTROY:
        if (pp) {
            (void)FxChainWnd_CallSelected(pp->object, L"its parameters were let go", [pp] {
                // Releasing runs the plug-in's code, so it goes through the guard like every other
                // call.
                pp->params->Release();
                pp->info->Release();
                return S_OK;
            });
            // The structure is ours and is deleted whatever the guarded call returned; the pointer
            // is then cleared so that later messages find none.
            delete pp;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        }
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Builds a row of label, slider and value for each parameter. False when the plug-in describes
// none, faults, or the window cannot be made; the record is changed only at the end.
bool FxChainWnd_ShowOwnPage(IUnknown* object)
{
    IMediaParams* params = nullptr;
    IMediaParamInfo* info = nullptr;
    DWORD count = 0;
    // What the sliders show is read from the plug-in in one guarded call.
    struct tROW {
        MP_PARAMINFO info;
        float value;
    };
    std::vector<tROW> rows;
    const NKRESULT hr = FxChainWnd_CallSelected(object, L"its parameters were read", [&]() -> HRESULT {
        // The results are not looked at; the pointers start null and tell below whether both
        // interfaces are there. One without the other is of no use and is released.
        object->QueryInterface(kIID_IMediaParams, reinterpret_cast<void**>(&params));
        object->QueryInterface(kIID_IMediaParamInfo, reinterpret_cast<void**>(&info));
        if (!params || !info || FAILED(info->GetParamCount(&count)) || count == 0) {
            if (params)
                params->Release();
            if (info)
                info->Release();
            params = nullptr;
            info = nullptr;
            return S_FALSE;
        }
        // The limit keeps the control numbers apart: sliders take the first 32 from
        // IDC_FXWND_PARAM0, labels the next 32, and the values begin after those.
        count = std::min<DWORD>(count, kMaxParams);
        rows.resize(count);
        for (DWORD i = 0; i < count; ++i) {
            // Zeroed first, so a parameter the plug-in fails to describe gets an empty range, not
            // stray numbers.
            rows[i].info = MP_PARAMINFO{};
            info->GetParamInfo(i, &rows[i].info);
            // The neutral value stands in if GetParam leaves the row's value alone.
            rows[i].value = rows[i].info.mpdNeutralValue;
            params->GetParam(i, &rows[i].value);
        }
        return S_OK;
    });
    if (hr != S_OK)
        return false;   // a plug-in that faulted keeps what it holds
    RECT& r = g_FxChainWnd->pageRect;
    HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, nullptr, WS_CHILD | WS_VISIBLE, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, g_FxChainWnd->hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FXWND_PAGE)), nullptr, nullptr);
    // No tPARAMPAGE exists yet to release the two interfaces, so it is done here.
    if (!page) {
        params->Release();
        info->Release();
        return false;
    }
    // From here the window owns both references, and destroying it is what lets them go.
    auto* pp = new tPARAMPAGE{params, info, static_cast<int>(count), object};
    SetWindowLongPtrW(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pp));
    HFONT font = NkGetUIFont(100);
    // The first WM_SIZE came before the user data was set and placed nothing, so the rows are laid
    // out here with the same numbers as in FxChainWnd_PageProc.
    int width = r.right - r.left;
    for (DWORD i = 0; i < count; ++i) {
        const MP_PARAMINFO& pi = rows[i].info;
        const float value = rows[i].value;
        int y = 8 + static_cast<int>(i) * kRowHeight;
        HWND label = CreateWindowExW(0, L"Static", pi.szLabel, WS_CHILD | WS_VISIBLE, 8, y + 4, 90, 18, page,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FXWND_PARAM0 + kMaxParams + i)),
                                     nullptr, nullptr);
        HWND slider = CreateWindowExW(0, TRACKBAR_CLASSW, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS,
                                      100, y, std::max(width - 180, 60), 24, page,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FXWND_PARAM0 + i)), nullptr, nullptr);
        HWND text = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, width - 72, y + 4, 64, 18, page,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FXWND_VALUE0 + i)),
                                    nullptr, nullptr);
        for (HWND w : {label, text})
            SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        // All sliders have the same 1000 steps whatever the parameter's range; the range comes in
        // only when positions and values are converted.
        SendMessageW(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, kSliderSteps));
        float span = pi.mpdMaxValue - pi.mpdMinValue;
        // The reverse of the mapping in WM_HSCROLL: 145 in 20 to 520 gives 125 / 500 * 1000 = 250,
        // with 0.5 added to round. An empty range puts the slider at 0 and avoids the division.
        int pos = span > 0 ? static_cast<int>((value - pi.mpdMinValue) / span * kSliderSteps + 0.5f) : 0;
        // A value outside its described range is held at the nearer end. Setting the position
        // sends no WM_HSCROLL, so building the page writes nothing to the plug-in.
        SendMessageW(slider, TBM_SETPOS, TRUE, std::clamp(pos, 0, kSliderSteps));
        SetValueText(page, static_cast<int>(i), value, pi.szUnitText);
    }
    // From now on FxChainWnd_DestroyPage takes the window down. Three parameters ask for a height
    // of 16 + 3 * 28 = 100.
    g_FxChainWnd->ownPage = page;
    // Room for a label, a short slider and a value on each row.
    g_FxChainWnd->pageSize = {kOwnPageWidth, 16 + static_cast<int>(count) * kRowHeight};
    return true;
}
