// The take chain dialog: the effects an event's take is rendered through, picked with the Plug-In
// Chooser and set with a slider per parameter, then applied under the automatic name (OK) or a
// name the user chooses (Save As...).
#include "render/event_fx.h"

#include <commctrl.h>
#include <medparam.h>
#include <wchar.h>

#include <algorithm>

#include "include/event.h"
#include "include/take.h"
#include "nkprintf.h"
#include "plugins/chooser/plugin_chain.h"
#include "plugins/chooser/plugin_chooser.h"
#include "render/event_fx_graph.h"
#include "resources/model_res.h"
#include "resources/render_res.h"
#include "timeline/window_hooks.h"

namespace {

const GUID kIID_IMediaParams = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};
const GUID kIID_IMediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};
constexpr int kSliderSteps = 1000;

struct tTAKECHAINDLG {
    tEVENT* event;
    CEventFxGraph* graph;
    int32_t selected;
    int32_t params;     // sliders shown for the selected plug-in
};

HWND g_Dialog = nullptr;
void (*g_Hook)(HWND, CEventFxGraph*) = nullptr;

void DestroyPage(HWND dlg)
{
    for (int i = 0; i < TAKECHAIN_MAXPARAMS; ++i)
        for (int id : {IDC_TC_PARAM0 + i, IDC_TC_LABEL0 + i, IDC_TC_VALUE0 + i})
            if (HWND w = GetDlgItem(dlg, id))
                DestroyWindow(w);
}

void SetValueText(HWND dlg, int index, float value, const wchar_t* units)
{
    wchar_t text[48];
    NkPrintFN(text, 48, L"%.3g%s%s", static_cast<double>(value), units && *units ? L" " : L"", units ? units : L"");
    SetDlgItemTextW(dlg, IDC_TC_VALUE0 + index, text);
}

// A slider for each parameter of the selected plug-in, in the page's place.
void ShowPage(HWND dlg, tTAKECHAINDLG* d)
{
    DestroyPage(dlg);
    d->params = 0;
    IUnknown* plugIn = d->graph->PlugIn(d->selected);
    IMediaParamInfo* info = EventFx_Query<IMediaParamInfo>(plugIn, kIID_IMediaParamInfo);
    IMediaParams* params = EventFx_Query<IMediaParams>(plugIn, kIID_IMediaParams);
    DWORD count = 0;
    if (info && params && SUCCEEDED(info->GetParamCount(&count))) {
        RECT r;
        GetWindowRect(GetDlgItem(dlg, IDC_TC_PAGE), &r);
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
        const int width = r.right - r.left;
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
        count = std::min<DWORD>(count, TAKECHAIN_MAXPARAMS);
        for (DWORD i = 0; i < count; ++i) {
            MP_PARAMINFO pi = {};
            info->GetParamInfo(i, &pi);
            float value = pi.mpdNeutralValue;
            params->GetParam(i, &value);
            const int y = r.top + static_cast<int>(i) * 26;
            HWND label = CreateWindowExW(0, L"Static", pi.szLabel, WS_CHILD | WS_VISIBLE, r.left, y + 4, 70, 16, dlg,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TC_LABEL0 + i)), nullptr,
                                         nullptr);
            HWND slider = CreateWindowExW(0, TRACKBAR_CLASSW, nullptr,
                                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS, r.left + 72, y,
                                          std::max(width - 72 - 64, 40), 22, dlg,
                                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TC_PARAM0 + i)), nullptr,
                                          nullptr);
            HWND text = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, r.right - 62, y + 4, 62, 16, dlg,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TC_VALUE0 + i)), nullptr,
                                        nullptr);
            for (HWND w : {label, text})
                SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
            SendMessageW(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, kSliderSteps));
            const float span = pi.mpdMaxValue - pi.mpdMinValue;
            const int pos = span > 0 ? static_cast<int>((value - pi.mpdMinValue) / span * kSliderSteps + 0.5f) : 0;
            SendMessageW(slider, TBM_SETPOS, TRUE, std::clamp(pos, 0, kSliderSteps));
            SetValueText(dlg, static_cast<int>(i), value, pi.szUnitText);
        }
        d->params = static_cast<int32_t>(count);
    }
    if (info)
        info->Release();
    if (params)
        params->Release();
}

void Fill(HWND dlg, tTAKECHAINDLG* d)
{
    HWND list = GetDlgItem(dlg, IDC_TC_CHAIN);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (int32_t i = 0; i < d->graph->Count(); ++i)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d->graph->Name(i)));
    if (d->selected >= d->graph->Count())
        d->selected = d->graph->Count() - 1;
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(d->selected), 0);
    const bool any = d->graph->Count() > 0;
    EnableWindow(GetDlgItem(dlg, IDC_TC_REMOVE), any);
    EnableWindow(GetDlgItem(dlg, IDOK), any);
    EnableWindow(GetDlgItem(dlg, IDC_TC_SAVEAS), any);
    ShowPage(dlg, d);
}

void RunChooser(HWND dlg, tTAKECHAINDLG* d)
{
    tPLUGINCHAIN* chain = d->graph->ToChain();
    if (!chain)
        return;
    wchar_t title[300];
    GetWindowTextW(dlg, title, 300);
    int32_t selection = d->selected;
    tPLUGINCHOOSERREQUEST* request =
        PlugInChooser_CreateRequest(dlg, title, PLUGINCHOOSER_AUDIO, nullptr, 1, 1, 0, nullptr, &selection, 0);
    if (request) {
        if (PlugInChooser_Run(request, chain) == NK_S_OK) {
            (void)d->graph->FromChain(chain);
            d->selected = selection >= 0 ? selection : 0;
        }
        PlugInChooser_FreeRequest(request);
    }
    PlugInChain_Free(chain, 1);
    Fill(dlg, d);
}

void OnSlider(HWND dlg, tTAKECHAINDLG* d, HWND slider)
{
    const int index = GetDlgCtrlID(slider) - IDC_TC_PARAM0;
    if (index < 0 || index >= d->params)
        return;
    IUnknown* plugIn = d->graph->PlugIn(d->selected);
    IMediaParamInfo* info = EventFx_Query<IMediaParamInfo>(plugIn, kIID_IMediaParamInfo);
    IMediaParams* params = EventFx_Query<IMediaParams>(plugIn, kIID_IMediaParams);
    MP_PARAMINFO pi = {};
    if (info && params && SUCCEEDED(info->GetParamInfo(static_cast<DWORD>(index), &pi))) {
        const int pos = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
        const float v = pi.mpdMinValue + (pi.mpdMaxValue - pi.mpdMinValue) * static_cast<float>(pos) / kSliderSteps;
        params->SetParam(static_cast<DWORD>(index), v);
        SetValueText(dlg, index, v, pi.szUnitText);
    }
    if (info)
        info->Release();
    if (params)
        params->Release();
}

INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* d = reinterpret_cast<tTAKECHAINDLG*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<tTAKECHAINDLG*>(lp);
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        g_Dialog = dlg;
        const tTAKE* take = d->event->pActiveTake;
        wchar_t name[260] = L"";
        if (take && take->pszName && take->pszName[0])
            wcsncpy(name, take->pszName, 259);
        else if (!WindowHook_LoadString(IDS_MODEL_UNNAMEDTAKE, name, 260) || !name[0])
            wcscpy(name, L"Untitled");
        wchar_t title[300];
        NkPrintFN(title, 300, L"Take: %s", name);
        SetWindowTextW(dlg, title);
        Fill(dlg, d);
        if (g_Hook)
            g_Hook(dlg, d->graph);
        return TRUE;
    }
    case WM_HSCROLL:
        if (d && lp)
            OnSlider(dlg, d, reinterpret_cast<HWND>(lp));
        return TRUE;
    case WM_COMMAND:
        if (!d)
            break;
        switch (LOWORD(wp)) {
        case IDC_TC_CHAIN:
            if (HIWORD(wp) == LBN_SELCHANGE) {
                d->selected = static_cast<int32_t>(SendDlgItemMessageW(dlg, IDC_TC_CHAIN, LB_GETCURSEL, 0, 0));
                ShowPage(dlg, d);
            }
            return TRUE;
        case IDC_TC_CHOOSE:
            RunChooser(dlg, d);
            return TRUE;
        case IDC_TC_REMOVE:
            if (NK_SUCCEEDED(d->graph->Remove(d->selected)))
                Fill(dlg, d);
            return TRUE;
        case IDOK:
        case IDC_TC_SAVEAS:
            // An empty chain counts as cancel.
            if (d->graph->Count() == 0) {
                EndDialog(dlg, TAKECHAIN_CANCEL);
                return TRUE;
            }
            EndDialog(dlg, LOWORD(wp) == IDOK ? TAKECHAIN_APPLY : TAKECHAIN_APPLYASK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, TAKECHAIN_CANCEL);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        if (g_Dialog == dlg)
            g_Dialog = nullptr;
        break;
    }
    return FALSE;
}

} // namespace

int EventFx_ShowTakeChainDialog(HWND owner, tEVENT* event, CEventFxGraph* graph)
{
    // Once at a time: asking again ends the open one.
    if (g_Dialog) {
        EndDialog(g_Dialog, TAKECHAIN_CANCEL);
        return TAKECHAIN_CANCEL;
    }
    if (!event || !graph)
        return TAKECHAIN_CANCEL;
    tTAKECHAINDLG d = {event, graph, 0, 0};
    const INT_PTR r = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_TAKECHAIN), owner, DialogProc,
                                      reinterpret_cast<LPARAM>(&d));
    g_Dialog = nullptr;
    return r == TAKECHAIN_APPLY || r == TAKECHAIN_APPLYASK ? static_cast<int>(r) : TAKECHAIN_CANCEL;
}

HWND EventFx_GetTakeChainDialog()
{
    return g_Dialog;
}

void EventFx_SetTakeChainDialogHook(void (*hook)(HWND dialog, CEventFxGraph* graph))
{
    g_Hook = hook;
}
