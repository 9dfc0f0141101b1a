// The audio FX chain window: the shown chain's plug-ins (a track's, the master's, a bus's or an
// assignable FX strip's) as tabs, a bypass box for the selected
// one, the "Plug-In Chain..." button that runs the chooser, and the selected plug-in's settings
// page: the plug-in's own property page when it names one, else a page of sliders built from the
// parameters it describes. Every change is one undo step.
#include "plugins/fxchain/fx_chain.h"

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

namespace {

const wchar_t kWndClass[] = L"Tovin.FxViewParent";
const wchar_t kPageClass[] = L"Tovin.FxParamPage";
const GUID kIID_IMediaParams = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};
const GUID kIID_IMediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};
constexpr int kTitleHeight = 24;
constexpr int kTabHeight = 26;
constexpr int kRowHeight = 28;
constexpr int kPresetRowHeight = 28;
constexpr int kPresetNameChars = 255;
constexpr HRESULT kOwnPreset = static_cast<HRESULT>(0x80070005);
constexpr int kSliderSteps = 1000;
constexpr int kMaxParams = 32;
constexpr int kButtonRow = 36;
constexpr UINT_PTR kPreviewTimer = 1;   // the take form follows the preview's end
static_assert(IDC_FXWND_VALUE0 == IDC_FXWND_PARAM0 + 2 * kMaxParams);

class CFxPropPageSite;

struct tFXCHAINWND {
    HWND hwnd = nullptr;       // the parent of the controls ("Tovin.FxViewParent")
    tDOCKITEM* item = nullptr; // the dock item in the frame's slot, null without a frame
    HWND host = nullptr;       // the dock item's window the parent lives in
    HWND focus = nullptr;      // the control that had the focus when the window was left
    HWND strip = nullptr;
    HWND bypass = nullptr;
    HWND toolbar = nullptr;    // the chain toolbar, made for the kind shown
    uint32_t toolbarKind = ~0u;
    HWND presetLabel = nullptr;
    HWND presets = nullptr;
    HWND presetBar = nullptr;  // save, delete, automation bypass and help
    HWND ownPage = nullptr;
    HWND tips = nullptr;       // the tooltips of the buttons
    int32_t drag = -1;         // the tab a drag along the strip started on
    bool muted = false;        // the chain was muted when its page was last shown
    CFxChainTarget* target = nullptr;
    uint32_t kind = FXCHAINWND_EMPTY;
    tPROJECT* project = nullptr;   // a strip chain's project
    int32_t stripKind = 0;
    wchar_t name[260] = {};
    int32_t selected = 0;
    std::vector<const void*> shown;   // the entries (or plug-ins) the strip was filled from
    IPropertyPage* page = nullptr;
    IUnknown* pageOwner = nullptr;   // the plug-in whose page it is (its calls are the plug-in's)
    CFxPropPageSite* site = nullptr;
    RECT pageRect{};
    bool gesture = false;      // a slider drag is one undo step
    bool closing = false;
    int32_t mark = -1;         // the strip's tab shown as a drop position
    // The take form: the chain of a take's effects, edited in place in a modal dialog.
    CEventFxGraph* graph = nullptr;
    tEVENT* event = nullptr;
    HWND ok = nullptr;
    HWND cancel = nullptr;
    int result = 0;            // the dialog's end (0 while it runs)
    bool okWithCtrl = false;
    bool previewing = false;   // as the toolbar last showed it

    // From the system's heap as its other records, so that leak checks count a record left behind.
    static void* operator new(size_t bytes)
    {
        if (void* p = Mem_Alloc(bytes))
            return p;
        throw std::bad_alloc();
    }
    static void operator delete(void* p) { Mem_Free(p); }
};

// The window whose message is handled (the take dialog's while it handles one); the modeless one.
tFXCHAINWND* s_Wnd = nullptr;
tFXCHAINWND* s_Main = nullptr;
tFXCHAINWND* s_Take = nullptr;
tFXCHAINWND* s_Dead = nullptr;
void (*s_TakeOpened)(HWND) = nullptr;

// Makes a window's record the one the helpers below work on, for a scope.
class CShown {
public:
    explicit CShown(tFXCHAINWND* w) : m_old(s_Wnd) { s_Wnd = w; }
    ~CShown() { s_Wnd = m_old && m_old == s_Dead ? nullptr : m_old; }
    CShown(const CShown&) = delete;
    CShown& operator=(const CShown&) = delete;

private:
    tFXCHAINWND* m_old;
};

tFXCHAINWND* RecordOf(HWND hwnd)
{
    return hwnd ? reinterpret_cast<tFXCHAINWND*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}

CEventFxGraph* TakeGraph()
{
    return s_Wnd && s_Wnd->kind == FXCHAINWND_TAKE ? s_Wnd->graph : nullptr;
}
uint32_t s_LastHelp = 0;

// The help topics of the window's controls.
const struct {
    int control;
    uint32_t topic;
} kHelpTopics[] = {
    {IDC_FXWND_PAGE, 0x9065},       {IDC_FXWND_STRIP, 0x8E62},      {IDC_FXWND_PRESET, 0x8E94},
    {IDC_FXWND_CHAIN, 0x8F2A},      {IDC_FXWND_SAVEPRESET, 0x8F8E}, {IDC_FXWND_DELETEPRESET, 0x8FC0},
    {IDC_FXWND_REMOVE, 0x26AC},     {IDC_FXWND_MUTE, 0x8EC6},       {IDC_FXWND_SOLO, 0x8EF8},
    {IDC_FXWND_PREVIEW, 0x9024},    {IDC_FXWND_LOOP, 0x905B},       {IDC_FXWND_AUTOMATION, 0x8FE8},
    {IDC_FXWND_HELP, 0x8FF2},       {IDC_FXWND_AUTOBYPASS, 0x8FED},
};
// The plug-in selected last in each kind of window, for the next time one opens.
int32_t s_Remembered[8] = {};
UINT (*s_PopupHook)(HMENU, void*) = nullptr;
void* s_PopupContext = nullptr;

tTRACK* ShownTrack()
{
    if (!s_Wnd || s_Wnd->kind != FXCHAINWND_TRACK || !s_Wnd->target)
        return nullptr;
    return s_Wnd->target->FindTrack();
}

bool IsStripKind(uint32_t kind)
{
    return kind == FXCHAINWND_ASSIGNABLE || kind == FXCHAINWND_STRIP;
}

tMIXERSTRIP* ShownStrip()
{
    if (!s_Wnd || !IsStripKind(s_Wnd->kind) || !s_Wnd->target)
        return nullptr;
    return s_Wnd->target->FindStrip();
}

tPROJECT* ShownProject()
{
    if (tTRACK* t = ShownTrack())
        return t->pProject;
    return ShownStrip() ? s_Wnd->project : nullptr;
}

int32_t ShownCount()
{
    if (CEventFxGraph* g = TakeGraph())
        return g->Count();
    if (tTRACK* t = ShownTrack())
        return TrackFx_GetCount(t);
    return BusFx_GetCount(ShownStrip());
}

// The plug-in object at the position, counted; null past the end.
IUnknown* ShownObject(int32_t index)
{
    if (CEventFxGraph* g = TakeGraph()) {
        IUnknown* u = g->PlugIn(index);
        if (u)
            u->AddRef();
        return u;
    }
    if (tTRACK* t = ShownTrack()) {
        const tFXCHAINENTRY* e = TrackFx_GetAt(t, index);
        IUnknown* u = e ? (e->pPlugIn ? static_cast<IUnknown*>(e->pPlugIn) : e->pFilter) : nullptr;
        if (u)
            u->AddRef();
        return u;
    }
    return BusFx_GetAt(ShownStrip(), index);
}

// What the strip's tab stands for, to tell whether the chain changed under it.
const void* ShownIdentity(int32_t index)
{
    if (CEventFxGraph* g = TakeGraph())
        return g->PlugIn(index);
    if (tTRACK* t = ShownTrack())
        return TrackFx_GetAt(t, index);
    IUnknown* u = BusFx_GetAt(ShownStrip(), index);
    if (u)
        u->Release();
    return u;
}

bool ShownBypassed(int32_t index)
{
    if (CEventFxGraph* g = TakeGraph())
        return g->IsBypassed(index);
    if (tTRACK* t = ShownTrack())
        return TrackFx_IsBypassed(t, index);
    return BusFx_IsBypassed(ShownStrip(), index);
}

bool ShownClsid(int32_t index, GUID* clsid)
{
    *clsid = GUID{};
    if (CEventFxGraph* g = TakeGraph()) {
        *clsid = g->Clsid(index);
        return g->PlugIn(index) != nullptr;
    }
    if (tTRACK* t = ShownTrack())
        return TrackFx_GetClsid(t, index, clsid) == NK_S_OK;
    IUnknown* u = BusFx_GetAt(ShownStrip(), index);
    IPersist* persist = nullptr;
    bool ok = u && SUCCEEDED(u->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))) && persist &&
              SUCCEEDED(persist->GetClassID(clsid));
    if (persist)
        persist->Release();
    if (u)
        u->Release();
    return ok;
}

// The envelope set the shown chain's effect envelopes live in.
tENVELOPESET* ShownEnvelopes()
{
    if (tTRACK* t = ShownTrack())
        return &t->envelopes;
    CBusTrackRow* row = BusTrackRow_Get(ShownStrip());
    return row ? BusTrackRow_GetEnvelopeSet(row, 0) : nullptr;
}

// A strip chain's edit opens its undo step with the strip's image.
bool BeginStripStep(tPROJECT* p, tMIXERSTRIP* strip)
{
    if (NK_FAILED(EditTx_Begin(p, EditTx_BusEditKind(strip->nKind, strip->nIndex, EDITKIND_MASTERFXCHAIN), nullptr)))
        return false;
    EditTx_SaveBus(p, strip->nKind, strip->nIndex, UNDOSAVE_STRIPROUTING);
    return true;
}

// A call into the selected plug-in (its parameters, its settings page) under the guard for code
// of others: one that faults is bypassed in the chain shown and reported once, and nothing is
// called in it from here again.
template <class F>
NKRESULT CallSelected(IUnknown* object, const wchar_t* operation, F&& fn)
{
    if (tTRACK* t = ShownTrack()) {
        tFXCHAINENTRY* e = TrackFx_GetAt(t, s_Wnd->selected);
        if (e && TrackFx_PlugInOf(e) == object) {
            const NKRESULT hr = TrackFx_CallPlugIn(t, e, operation, fn);
            if (hr == NK_E_EXCEPTION)
                Model_OrChanges(t->pProject, 0x800000);
            return hr;
        }
    }
    if (tMIXERSTRIP* strip = ShownStrip())
        return BusFx_CallPlugIn(strip, object, operation, fn);
    bool fresh = false;
    const NKRESULT hr = PlugInGuard_Call(object, nullptr, operation, fn, &fresh);
    if (fresh)
        if (CEventFxGraph* g = TakeGraph())
            (void)g->SetBypassed(s_Wnd->selected, true);
    return hr;
}

// The page's site: a page that reports a change has it applied at once.
class CFxPropPageSite final : public IPropertyPageSite {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IPropertyPageSite) {
            *out = static_cast<IPropertyPageSite*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    explicit CFxPropPageSite(tFXCHAINWND* wnd) : m_wnd(wnd) {}
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override
    {
        CShown use(m_wnd);
        if ((flags & PROPPAGESTATUS_DIRTY) && s_Wnd && s_Wnd->page) {
            IPropertyPage* page = s_Wnd->page;
            (void)CallSelected(s_Wnd->pageOwner, L"its settings page applied a change", [page] { return page->Apply(); });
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
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }

private:
    ULONG m_refs = 1;
    tFXCHAINWND* m_wnd;
};

// The track's own name when it has one, else "Track N".
void TrackName(const tTRACK* track, wchar_t* buffer, int capacity)
{
    Track_GetDisplayName(track, buffer, capacity);
}


// ---- the settings page -------------------------------------------------------------------------

void EndGesture(bool changed)
{
    if (!s_Wnd || !s_Wnd->gesture)
        return;
    s_Wnd->gesture = false;
    tPROJECT* p = ShownProject();
    if (!p)
        return;
    if (changed)
        EditTx_MarkDirty(p);
    EditTx_End(p, changed ? 0 : 1);
}

void DestroyPage()
{
    if (!s_Wnd)
        return;
    EndGesture(true);
    if (s_Wnd->page) {
        // A page whose plug-in faulted is not called again, not even to let it go.
        IPropertyPage* page = s_Wnd->page;
        s_Wnd->page = nullptr;
        (void)CallSelected(s_Wnd->pageOwner, L"its settings page was closed", [page] {
            page->Show(SW_HIDE);
            page->Deactivate();
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
            page->Release();
            return S_OK;
        });
        s_Wnd->pageOwner = nullptr;
    }
    if (s_Wnd->site) {
        s_Wnd->site->Release();
        s_Wnd->site = nullptr;
    }
    if (s_Wnd->ownPage) {
        DestroyWindow(s_Wnd->ownPage);
        s_Wnd->ownPage = nullptr;
    }
}

bool ShowPropertyPage(IUnknown* object)
{
    // The page is the plug-in's code from the asking to its showing.
    IPropertyPage* page = nullptr;
    CFxPropPageSite* site = nullptr;
    const NKRESULT hr = CallSelected(object, L"its settings page was opened", [&]() -> HRESULT {
        ISpecifyPropertyPages* spp = nullptr;
        if (FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&spp))) || !spp)
            return S_FALSE;
        CAUUID pages{};
        HRESULT r = spp->GetPages(&pages);
        spp->Release();
        if (FAILED(r) || pages.cElems == 0) {
            CoTaskMemFree(pages.pElems);
            return S_FALSE;
        }
        r = CoCreateInstance(pages.pElems[0], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                             reinterpret_cast<void**>(&page));
        CoTaskMemFree(pages.pElems);
        if (FAILED(r) || !page) {
            page = nullptr;
            return S_FALSE;
        }
        site = new CFxPropPageSite(s_Wnd);
        if (FAILED(page->SetPageSite(site)) || FAILED(page->SetObjects(1, &object)) ||
            FAILED(page->Activate(s_Wnd->hwnd, &s_Wnd->pageRect, TRUE))) {
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
            page->Release();
            page = nullptr;
            site->Release();
            site = nullptr;
            return S_FALSE;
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
    s_Wnd->page = page;
    s_Wnd->pageOwner = object;
    s_Wnd->site = site;
    return true;
}

// The value beside its slider, with the parameter's unit ("250 ms").
void SetValueText(HWND page, int index, float value, const wchar_t* units)
{
    wchar_t text[48];
    const double v = static_cast<double>(value);
    NkPrintFN(text, 48, std::fabs(v) >= 1000.0 ? L"%.0f%s%s" : L"%.3g%s%s", v, units && *units ? L" " : L"",
              units ? units : L"");
    SetDlgItemTextW(page, IDC_FXWND_VALUE0 + index, text);
}

struct tPARAMPAGE {
    IMediaParams* params;
    IMediaParamInfo* info;
    int count;
    IUnknown* object;   // the plug-in
};

LRESULT CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    CShown use(RecordOf(GetParent(hwnd)) ? RecordOf(GetParent(hwnd)) : s_Wnd);
    auto* pp = reinterpret_cast<tPARAMPAGE*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_HSCROLL: {
        if (!pp || !lp)
            break;
        int index = GetDlgCtrlID(reinterpret_cast<HWND>(lp)) - IDC_FXWND_PARAM0;
        if (index < 0 || index >= pp->count)
            break;
        if (LOWORD(wp) == SB_ENDSCROLL) {
            EndGesture(true);
            return 0;
        }
        MP_PARAMINFO info{};
        if (FAILED(CallSelected(pp->object, L"its parameters were read",
                                [&] { return pp->info->GetParamInfo(static_cast<DWORD>(index), &info); })))
            return 0;
        int pos = static_cast<int>(SendMessageW(reinterpret_cast<HWND>(lp), TBM_GETPOS, 0, 0));
        float v = info.mpdMinValue + (info.mpdMaxValue - info.mpdMinValue) * static_cast<float>(pos) / kSliderSteps;
        tTRACK* t = ShownTrack();
        tMIXERSTRIP* strip = ShownStrip();
        if (t && !s_Wnd->gesture && NK_SUCCEEDED(EditTx_Begin(t->pProject, EDITKIND_TRACKFXCHANGE, nullptr))) {
            s_Wnd->gesture = true;
            EditTx_SaveTrackFx(t->pProject, t, s_Wnd->selected, UNDOSAVE_TRACKFX);
        } else if (strip && !s_Wnd->gesture && BeginStripStep(s_Wnd->project, strip)) {
            s_Wnd->gesture = true;
        }
        {
            CProjectLock lock(ShownProject(), 1);
            if (CallSelected(pp->object, L"a parameter was set",
                             [&] { return pp->params->SetParam(static_cast<DWORD>(index), v); }) == NK_E_EXCEPTION)
                return 0;
        }
        SetValueText(hwnd, index, v, info.szUnitText);
        return 0;
    }
    case WM_NCDESTROY:
        if (pp) {
            (void)CallSelected(pp->object, L"its parameters were let go", [pp] {
                pp->params->Release();
                pp->info->Release();
                return S_OK;
            });
            delete pp;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        }
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool ShowOwnPage(IUnknown* object)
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
    const NKRESULT hr = CallSelected(object, L"its parameters were read", [&]() -> HRESULT {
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
        count = std::min<DWORD>(count, kMaxParams);
        rows.resize(count);
        for (DWORD i = 0; i < count; ++i) {
            rows[i].info = MP_PARAMINFO{};
            info->GetParamInfo(i, &rows[i].info);
            rows[i].value = rows[i].info.mpdNeutralValue;
            params->GetParam(i, &rows[i].value);
        }
        return S_OK;
    });
    if (hr != S_OK)
        return false;   // a plug-in that faulted keeps what it holds
    RECT& r = s_Wnd->pageRect;
    HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, nullptr, WS_CHILD | WS_VISIBLE, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, s_Wnd->hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FXWND_PAGE)), nullptr, nullptr);
    if (!page) {
        params->Release();
        info->Release();
        return false;
    }
    auto* pp = new tPARAMPAGE{params, info, static_cast<int>(count), object};
    SetWindowLongPtrW(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pp));
    HFONT font = NkGetUIFont(100);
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
        SendMessageW(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, kSliderSteps));
        float span = pi.mpdMaxValue - pi.mpdMinValue;
        int pos = span > 0 ? static_cast<int>((value - pi.mpdMinValue) / span * kSliderSteps + 0.5f) : 0;
        SendMessageW(slider, TBM_SETPOS, TRUE, std::clamp(pos, 0, kSliderSteps));
        SetValueText(page, static_cast<int>(i), value, pi.szUnitText);
    }
    s_Wnd->ownPage = page;
    return true;
}

// ---- presets ------------------------------------------------------------------------------------

INkPlugInPresets* SelectedPresets()
{
    IUnknown* object = ShownObject(s_Wnd->selected);
    void* out = nullptr;
    const bool has = object &&
                     PlugInGuard_Call(object, nullptr, L"its presets were read",
                                      [&] { return object->QueryInterface(IID_INkPlugInPresets, &out); }) == S_OK &&
                     out;
    if (object)
        object->Release();
    return has ? static_cast<INkPlugInPresets*>(out) : nullptr;
}

// Whether the plug-in offers its parameters for automation (IMediaParams and IMediaParamInfo).
bool OffersAutomation(int32_t index)
{
    IUnknown* object = ShownObject(index);
    if (!object)
        return false;
    bool offers = true;
    for (const GUID* iid : {&kIID_IMediaParams, &kIID_IMediaParamInfo}) {
        IUnknown* out = nullptr;
        if (FAILED(object->QueryInterface(*iid, reinterpret_cast<void**>(&out))) || !out)
            offers = false;
        if (out)
            out->Release();
    }
    object->Release();
    return offers;
}

tENVELOPESET* ShownEnvelopes();

// The preset row's buttons: the automation bypass shows for an automatable plug-in (never in a
// take's chain), enabled while it has an envelope, checked while that is bypassed.
void UpdateAutomationButton(bool presets)
{
    tFXPRESETSTATE state{};
    state.presets = presets ? 1 : 0;
    if (!TakeGraph() && OffersAutomation(s_Wnd->selected)) {
        state.automatable = 1;
        int exists = 0;
        const tENVELOPESET* set = ShownEnvelopes();
        const int active = set ? Automation_IsFxAutomationActive(set, s_Wnd->selected, &exists) : 0;
        state.automated = exists;
        state.bypassed = exists && !active;
    }
    FxChainWnd_SetPresetToolbarStates(s_Wnd->presetBar, state);
}

void FillPresetList(const wchar_t* name);

// The plug-in's presets, preset 0 first and the others by name without regard to case; the item
// of that name is selected (the current preset's when no name is given, the first when none fits).
void FillPresets(const wchar_t* name)
{
    FillPresetList(name);
    INkPlugInPresets* presets = SelectedPresets();
    UpdateAutomationButton(presets != nullptr);
    if (presets)
        presets->Release();
}

void FillPresetList(const wchar_t* name)
{
    HWND combo = s_Wnd->presets;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    INkPlugInPresets* presets = SelectedPresets();
    const bool any = s_Wnd->selected >= 0 && s_Wnd->selected < ShownCount();
    EnableWindow(combo, any);
    if (!presets) {
        wchar_t untitled[64];
        Model_LoadString(IDS_FXWND_UNTITLED, untitled, 64);
        if (any) {
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(untitled));
            SendMessageW(combo, CB_SETCURSEL, 0, 0);
        }
        return;
    }
    DWORD count = 0, current = 0;
    HRESULT currentRead = E_FAIL;
    std::vector<std::pair<std::wstring, DWORD>> items;
    IUnknown* object = ShownObject(s_Wnd->selected);
    (void)CallSelected(object, L"its presets were read", [&]() -> HRESULT {
        presets->GetPresetCount(&count);
        for (DWORD i = 0; i < count; ++i) {
            wchar_t text[kPresetNameChars + 1];
            if (SUCCEEDED(presets->GetPresetName(i, text, kPresetNameChars + 1)))
                items.emplace_back(text, i);
        }
        if (!name)
            currentRead = presets->GetCurrentPreset(&current);
        return S_OK;
    });
    if (object)
        object->Release();
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        if (a.second == 0 || b.second == 0)
            return a.second == 0 && b.second != 0;
        return _wcsicmp(a.first.c_str(), b.first.c_str()) < 0;
    });
    std::wstring wanted;
    if (name) {
        wanted = name;
    } else {
        if (currentRead != S_OK)
            current = 0;
        for (const auto& item : items)
            if (item.second == current)
                wanted = item.first;
    }
    int select = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[k].first.c_str()));
        SendMessageW(combo, CB_SETITEMDATA, at, items[k].second);
        if (items[k].first == wanted)
            select = static_cast<int>(k);
    }
    SendMessageW(combo, CB_SETCURSEL, select, 0);
    presets->Release();
}

void ShowPage();
void Layout();

// The chosen preset as one undo step; the page shows its values.
void SelectPreset(int item)
{
    tTRACK* t = ShownTrack();
    tMIXERSTRIP* strip = ShownStrip();
    INkPlugInPresets* presets = SelectedPresets();
    if ((!t && !strip && !TakeGraph()) || !presets || item < 0) {
        if (presets)
            presets->Release();
        return;
    }
    const DWORD index = static_cast<DWORD>(SendMessageW(s_Wnd->presets, CB_GETITEMDATA, item, 0));
    wchar_t name[kPresetNameChars + 1] = {};
    IUnknown* selected = ShownObject(s_Wnd->selected);
    (void)CallSelected(selected, L"its presets were read",
                       [&] { return presets->GetPresetName(index, name, kPresetNameChars + 1); });
    tPROJECT* p = ShownProject();
    HRESULT hr;
    if (TakeGraph()) {
        // A take's chain keeps no undo of its own.
        hr = CallSelected(selected, L"a preset was chosen", [&] { return presets->SelectPreset(index); });
    } else if (strip) {
        IUnknown* object = ShownObject(s_Wnd->selected);
        hr = object ? BusFx_SelectPreset(p, strip, object, static_cast<int32_t>(index), 1, 1) : E_FAIL;
        if (object)
            object->Release();
    } else {
        CEditStep step(p, EDITKIND_TRACKFXPRESET);
        if (step.On())
            EditTx_SaveTrackFx(p, t, s_Wnd->selected, UNDOSAVE_TRACKFX);
        {
            // Under the lock the plug-in is only guarded; it is bypassed once the lock is let go.
            CProjectLock lock(p, 1);
            hr = PlugInGuard_Call(selected, nullptr, L"a preset was chosen", [&] { return presets->SelectPreset(index); });
        }
        step.Done(SUCCEEDED(hr) ? NK_S_OK : NK_S_FALSE);
        if (hr == NK_E_EXCEPTION)
            if (tFXCHAINENTRY* e = TrackFx_GetAt(t, s_Wnd->selected))
                TrackFx_MarkFaulted(t, e);
    }
    if (selected)
        selected->Release();
    presets->Release();
    if (FAILED(hr)) {
        // A damaged preset changes nothing.
        wchar_t format[256];
        Model_LoadString(IDS_FXWND_PRESETDAMAGED, format, 256);
        NkMsgBox(WindowHook_FrameWindow(), MB_OK | MB_ICONEXCLAMATION, format, name);
        FillPresets(nullptr);
        return;
    }
    if (p)
        Model_OrChanges(p, strip ? static_cast<uint32_t>(PRJCHG_BUSFX) : 0x800000u);
    ShowPage();
    FillPresets(name);
}

// Saves (or deletes) the preset named in the combo box.
void SaveOrDeletePreset(bool save)
{
    INkPlugInPresets* presets = SelectedPresets();
    if (!presets)
        return;
    wchar_t name[kPresetNameChars + 1] = {};
    GetWindowTextW(s_Wnd->presets, name, kPresetNameChars + 1);
    HRESULT hr = save ? presets->SavePreset(name) : presets->DeletePreset(name);
    presets->Release();
    if (hr == S_OK) {
        FillPresets(save ? name : nullptr);
    } else if (hr == kOwnPreset) {
        wchar_t format[256];
        Model_LoadString(save ? IDS_FXWND_PRESETOWNSAVE : IDS_FXWND_PRESETOWNDELETE, format, 256);
        NkMsgBox(WindowHook_FrameWindow(), MB_OK | MB_ICONEXCLAMATION, format, name);
    }
}

// Whether the shown chain is muted: "Bypass All Audio FX" is on, or its owner does not sound.
bool IsMuted()
{
    if (!s_Wnd || (s_Wnd->kind != FXCHAINWND_TRACK && !IsStripKind(s_Wnd->kind)))
        return false;
    if (g_AppFlags & APPF_BYPASSALLFX)
        return true;
    int32_t muted = 0;
    return s_Wnd->target && NK_SUCCEEDED(s_Wnd->target->IsMuted(&muted)) && muted;
}

// The selected plug-in's page and presets; a muted chain shows "FX Muted" in their place.
void ShowPage()
{
    DestroyPage();
    InvalidateRect(s_Wnd->hwnd, nullptr, TRUE);
    s_Wnd->muted = IsMuted();
    const bool any = !s_Wnd->muted && s_Wnd->selected >= 0 && s_Wnd->selected < ShownCount();
    for (HWND w : {s_Wnd->presetLabel, s_Wnd->presets, s_Wnd->presetBar})
        ShowWindow(w, any ? SW_SHOW : SW_HIDE);
    if (s_Wnd->muted)
        return;
    FillPresets(nullptr);
    IUnknown* object = ShownObject(s_Wnd->selected);
    if (!object)
        return;
    if (!ShowPropertyPage(object))
        ShowOwnPage(object);
    object->Release();
}

// ---- the toolbar ---------------------------------------------------------------------------------

// Whether a plug-in of the shown chain has parameters that envelopes can automate.
bool AnyAutomatable()
{
    if (tTRACK* t = ShownTrack()) {
        for (int32_t i = 0, n = TrackFx_GetCount(t); i < n; ++i)
            if (TrackFx_IsAutomatable(TrackFx_GetAt(t, i)))
                return true;
        return false;
    }
    for (int32_t i = 0, n = ShownCount(); i < n; ++i) {
        IUnknown* u = ShownObject(i);
        IUnknown* info = nullptr;
        const bool has = u &&
                         PlugInGuard_Call(u, nullptr, L"its parameters were read", [&] {
                             return u->QueryInterface(kIID_IMediaParamInfo, reinterpret_cast<void**>(&info));
                         }) == S_OK &&
                         info;
        if (info)
            info->Release();
        if (u)
            u->Release();
        if (has)
            return true;
    }
    return false;
}

INKMixerStrip* ShownEngineStrip()
{
    tMIXERSTRIP* strip = s_Wnd && s_Wnd->kind == FXCHAINWND_ASSIGNABLE ? ShownStrip() : nullptr;
    return strip ? strip->pEngine : nullptr;
}

void UpdateToolbar()
{
    tFXTOOLSTATE state{};
    state.kind = s_Wnd->kind;
    if (INKMixerStrip* engine = ShownEngineStrip()) {
        state.hasStrip = 1;
        state.muted = engine->IsMuted() == S_OK;
        state.soloed = engine->IsSolo() == S_OK;
    }
    state.count = ShownCount();
    state.automatable = AnyAutomatable();
    if (TakeGraph()) {
        s_Wnd->previewing = Transport_IsPreviewPlaying();
        state.previewing = s_Wnd->previewing ? 1 : 0;
        state.loop = EventFxPreview_IsLooped() ? 1 : 0;
        state.automatable = 0;   // a take's chain has no automation
    }
    FxChainWnd_SetToolbarStates(s_Wnd->toolbar, state);
}

// A toolbar made for the kind shown (the buttons differ by kind), its states set.
void RebuildToolbar()
{
    if (s_Wnd->toolbarKind != s_Wnd->kind || !s_Wnd->toolbar) {
        if (s_Wnd->toolbar)
            DestroyWindow(s_Wnd->toolbar);
        s_Wnd->toolbar = FxChainWnd_CreateToolbar(s_Wnd->hwnd, s_Wnd->kind);
        s_Wnd->toolbarKind = s_Wnd->kind;
        Layout();
    }
    UpdateToolbar();
}

UINT ToolbarTip(int command)
{
    switch (command) {
    case IDC_FXWND_MUTE: return IDS_FXWND_TIPMUTE;
    case IDC_FXWND_SOLO: return IDS_FXWND_TIPSOLO;
    case IDC_FXWND_CHAIN: return IDS_FXWND_TIPCHAIN;
    case IDC_FXWND_REMOVE: return IDS_FXWND_TIPREMOVE;
    case IDC_FXWND_AUTOMATION: return IDS_FXWND_TIPAUTOMATION;
    case IDC_FXWND_SAVEPRESET: return IDS_FXWND_SAVEPRESET;
    case IDC_FXWND_DELETEPRESET: return IDS_FXWND_DELETEPRESET;
    case IDC_FXWND_AUTOBYPASS: return IDS_FXWND_TIPAUTOBYPASS;
    case IDC_FXWND_HELP: return IDS_FXWND_TIPHELP;
    case IDC_FXWND_LOOP: return IDS_FXWND_TIPLOOP;
    case IDC_FXWND_PREVIEW: return IDS_FXWND_TIPPREVIEW;
    }
    return 0;
}

// Mute and solo of the shown assignable FX strip.
void ToggleStripSwitch(bool solo)
{
    tMIXERSTRIP* strip = s_Wnd->kind == FXCHAINWND_ASSIGNABLE ? ShownStrip() : nullptr;
    if (!strip || !strip->pEngine)
        return;
    if (solo)
        (void)MixerStrip_SetSolo(s_Wnd->project, strip, strip->pEngine->IsSolo() == S_OK ? 0 : 1, 0);
    else
        (void)MixerStrip_SetMute(s_Wnd->project, strip, strip->pEngine->IsMuted() == S_OK ? 0 : 1, 0);
    UpdateToolbar();
}

void BringForward();

// The FX Automation Chooser on the shown chain, opened on the selected plug-in's tab. It is the
// window's own dialog: when it closes the window is on top again, not the frame.
void ConfigureAutomation()
{
    HWND owner = GetAncestor(s_Wnd->hwnd, GA_ROOT);
    if (tTRACK* t = ShownTrack())
        (void)FxParamChooser_RunForTrack(owner, t, &t->envelopes, s_Wnd->selected);
    else if (tMIXERSTRIP* strip = ShownStrip()) {
        if (tENVELOPESET* set = ShownEnvelopes())
            (void)FxParamChooser_RunForBus(owner, strip, set, s_Wnd->selected);
    }
    if (!s_Wnd || s_Wnd->closing)
        return;
    UpdateToolbar();
    BringForward();
}

// ---- the strip and the window --------------------------------------------------------------------

void FillStrip()
{
    TabCtrl_DeleteAllItems(s_Wnd->strip);
    s_Wnd->shown.clear();
    int32_t n = std::min<int32_t>(ShownCount(), TRACKFX_MAX);
    for (int32_t i = 0; i < n; ++i) {
        s_Wnd->shown.push_back(ShownIdentity(i));
        GUID clsid;
        wchar_t name[64];
        if (!ShownClsid(i, &clsid) || !PlugInTree_GetAudioPlugInName(name, clsid, 64))
            Model_LoadString(IDS_PLUGINS_UNREGISTERED2, name, 64);
        wchar_t shown[33];
        PlugInName_GetDisplayName(name, shown, 33);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = shown;
        SendMessageW(s_Wnd->strip, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    bool any = n > 0;
    ShowWindow(s_Wnd->strip, any ? SW_SHOW : SW_HIDE);
    ShowWindow(s_Wnd->bypass, any ? SW_SHOW : SW_HIDE);
    RebuildToolbar();
    if (any) {
        s_Wnd->selected = std::clamp(s_Wnd->selected, 0, n - 1);
        TabCtrl_SetCurSel(s_Wnd->strip, s_Wnd->selected);
        SendMessageW(s_Wnd->bypass, BM_SETCHECK, ShownBypassed(s_Wnd->selected) ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ShowPage();
}

bool StripIsStale()
{
    int32_t n = std::min<int32_t>(ShownCount(), TRACKFX_MAX);
    if (n != static_cast<int32_t>(s_Wnd->shown.size()))
        return true;
    for (int32_t i = 0; i < n; ++i)
        if (ShownIdentity(i) != s_Wnd->shown[i])
            return true;
    return false;
}

void Layout()
{
    RECT rc;
    GetClientRect(s_Wnd->hwnd, &rc);
    if (s_Wnd->toolbar) {
        SIZE size{};
        SendMessageW(s_Wnd->toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
        const int width = std::min<int>(size.cx + 2, std::max<int>(rc.right - 60, 0));
        SetWindowPos(s_Wnd->toolbar, nullptr, rc.right - width - 2, 0, width, kTitleHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SetWindowPos(s_Wnd->strip, nullptr, 4, kTitleHeight, rc.right - 90, kTabHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(s_Wnd->bypass, nullptr, rc.right - 82, kTitleHeight + 2, 78, kTabHeight - 4, SWP_NOZORDER | SWP_NOACTIVATE);
    if (s_Wnd->ok) {
        // The take form's buttons along the bottom.
        rc.bottom -= kButtonRow;
        SetWindowPos(s_Wnd->ok, nullptr, rc.right - 2 * 80 - 8, rc.bottom + 6, 76, 24, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(s_Wnd->cancel, nullptr, rc.right - 80 - 4, rc.bottom + 6, 76, 24, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const int row = kTitleHeight + kTabHeight + 4;
    SetWindowPos(s_Wnd->presetLabel, nullptr, 6, row + 6, 50, 18, SWP_NOZORDER | SWP_NOACTIVATE);
    SIZE bar{};
    if (s_Wnd->presetBar)
        SendMessageW(s_Wnd->presetBar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&bar));
    const int buttons = std::min<int>(bar.cx + 2, std::max<int>(rc.right - 100, 0));
    SetWindowPos(s_Wnd->presets, nullptr, 58, row + 2, std::max<int>(40, rc.right - 62 - buttons - 4), 300,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(s_Wnd->presetBar, nullptr, rc.right - buttons - 2, row, buttons, kPresetRowHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    s_Wnd->pageRect = RECT{4, row + kPresetRowHeight + 2, rc.right - 4, rc.bottom - 4};
    if (IPropertyPage* page = s_Wnd->page)
        (void)CallSelected(s_Wnd->pageOwner, L"its settings page was moved", [page] { return page->Move(&s_Wnd->pageRect); });
    if (s_Wnd->ownPage)
        SetWindowPos(s_Wnd->ownPage, nullptr, s_Wnd->pageRect.left, s_Wnd->pageRect.top,
                     s_Wnd->pageRect.right - s_Wnd->pageRect.left, s_Wnd->pageRect.bottom - s_Wnd->pageRect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

// Only a docked window says what its name is: a floating one has the dock frame's title above it.
bool IsDocked()
{
    return s_Wnd && s_Wnd->host && (GetWindowLongW(s_Wnd->host, GWL_STYLE) & WS_CHILD);
}

// The caption of the kind of chain shown (0: the name alone).
UINT CaptionId()
{
    switch (s_Wnd->kind) {
    case FXCHAINWND_TRACK: return IDS_FXWND_TRACKFX;
    case FXCHAINWND_ASSIGNABLE: return IDS_FXWND_ASSIGNABLEFX;
    case FXCHAINWND_STRIP: return s_Wnd->stripKind == STRIPKIND_MASTER ? IDS_FXWND_MASTERFX : IDS_FXWND_BUSFX;
    }
    return 0;
}

// The title bar's text: the kind's caption before the name while docked, the name alone while
// floating.
int TitleText(wchar_t* buffer, int capacity)
{
    const UINT captionId = IsDocked() ? CaptionId() : 0;
    if (captionId) {
        wchar_t kind[64];
        Model_LoadString(captionId, kind, 64);
        std::swprintf(buffer, capacity, L"%ls: %ls", kind, s_Wnd->name);
    } else {
        std::wcsncpy(buffer, s_Wnd->name, capacity - 1);
        buffer[capacity - 1] = 0;
    }
    return static_cast<int>(std::wcslen(buffer));
}

void Paint(HDC dc)
{
    RECT rc;
    GetClientRect(s_Wnd->hwnd, &rc);
    Skin_DrawBitmap(dc, &rc, nullptr, &g_Skin.background);
    HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(100));
    SetBkMode(dc, TRANSPARENT);
    wchar_t caption[400] = {};
    TitleText(caption, 400);
    RECT tools{};
    if (s_Wnd->toolbar)
        GetWindowRect(s_Wnd->toolbar, &tools);
    RECT title{6, 0, rc.right - (tools.right - tools.left) - 4, kTitleHeight};
    DrawTextW(dc, caption, -1, &title, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    const bool shown = ShownTrack() || ShownStrip() || TakeGraph();
    const bool isMuted = shown && s_Wnd->muted;
    if (!shown || isMuted || (!s_Wnd->page && !s_Wnd->ownPage)) {
        wchar_t body[128];
        UINT id = !shown ? IDS_FXWND_NOFX : isMuted ? IDS_FXWND_MUTED : IDS_FXWND_NOPAGE;
        Model_LoadString(id, body, 128);
        RECT r = s_Wnd->pageRect;
        r.top += (r.bottom - r.top) / 3;
        DrawTextW(dc, body, -1, &r, DT_CENTER | DT_WORDBREAK);
    }
    SelectObject(dc, oldFont);
}

void SetBypassAt(int32_t index, bool bypassed)
{
    if (CEventFxGraph* g = TakeGraph()) {
        (void)g->SetBypassed(index, bypassed);
        return;
    }
    if (tMIXERSTRIP* strip = ShownStrip()) {
        BusFx_SetBypass(s_Wnd->project, strip, index, bypassed ? 1 : 0, 1);
        return;
    }
    tTRACK* t = ShownTrack();
    if (!t || index < 0 || index >= TrackFx_GetCount(t) || TrackFx_IsBypassed(t, index) == bypassed)
        return;
    tPROJECT* p = t->pProject;
    CEditStep step(p, EDITKIND_TRACKFXBYPASS);
    if (step.On())
        EditTx_SaveTrack(p, t, UNDOSAVE_TRACKFXLIST, 0);
    NKRESULT hr;
    {
        CProjectLock lock(p, 1);
        hr = TrackFx_SetBypass(t, index, bypassed ? 1 : 0);
    }
    step.Done(hr);
    Model_OrChanges(p, 0x800000);
}

void SetBypass(bool bypassed)
{
    SetBypassAt(s_Wnd->selected, bypassed);
}

// Moves the plug-in to another place as one undo step; its envelopes follow.
void MovePlugInTo(int32_t from, int32_t to)
{
    const int32_t count = ShownCount();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    if (CEventFxGraph* g = TakeGraph()) {
        if (NK_FAILED(g->Move(from, to)))
            return;
    } else if (tMIXERSTRIP* strip = ShownStrip()) {
        IUnknown* plugIn = ShownObject(from);
        if (!plugIn)
            return;
        BusFx_Move(s_Wnd->project, strip, plugIn, from, to - from, 1);
        plugIn->Release();
        Model_OrChanges(s_Wnd->project, PRJCHG_BUSFX);
    } else if (tTRACK* t = ShownTrack()) {
        tPROJECT* p = t->pProject;
        CEditStep step(p, EDITKIND_TRACKFXCHAIN);
        if (step.On()) {
            EditTx_SaveTrack(p, t, UNDOSAVE_TRACKENVELOPES, 0);
            EditTx_SaveTrack(p, t, UNDOSAVE_TRACKFXLIST, 0);
        }
        FxChain_SuspendTransport(1);
        Automation_RenumberFxEnvelopes(t, from, to, count);
        NKRESULT hr;
        {
            CProjectLock lock(p, 1);
            hr = TrackFx_MoveTo(t, from, to);
        }
        FxChain_SuspendTransport(0);
        step.Done(hr);
        Model_OrChanges(p, 0x10000000 | 0x800000);
    } else {
        return;
    }
    FillStrip();
    FxChainWnd_SelectPlugIn(to);
}

// Moves the plug-in one place (left: towards the start).
void MovePlugIn(int32_t index, bool left)
{
    tTRACK* t = ShownTrack();
    if (t && !TrackFx_CanMove(t, index, left ? 1 : 0))
        return;
    MovePlugInTo(index, left ? index - 1 : index + 1);
}

// Whether the plug-in may go: asked only when it has effect envelopes and the warning is on.
bool ConfirmRemove(int32_t index)
{
    tENVELOPESET* set = ShownEnvelopes();
    if (g_Prefs.noWarnAutomatablePluginRemoval || !set || EnvelopeSet_CountForFx(set, index) <= 0)
        return true;
    wchar_t text[256];
    Model_LoadString(IDS_CHOOSER_WARNREMOVE, text, 256);
    return NkMsgBox(s_Wnd->strip, MB_YESNO | MB_ICONEXCLAMATION | MB_SYSTEMMODAL, L"%s", text) == IDYES;
}

// The plug-in under the screen point (the selected one from the keyboard) and its menu.
void ShowPlugInMenu(POINT screen)
{
    int32_t index = s_Wnd->selected;
    if (screen.x != -1 || screen.y != -1) {
        TCHITTESTINFO hit{};
        hit.pt = screen;
        ScreenToClient(s_Wnd->strip, &hit.pt);
        index = TabCtrl_HitTest(s_Wnd->strip, &hit);
    } else {
        RECT r{};
        TabCtrl_GetItemRect(s_Wnd->strip, index, &r);
        screen = {r.left, r.bottom};
        ClientToScreen(s_Wnd->strip, &screen);
    }
    HMENU menu = index >= 0 ? FxChainWnd_BuildPlugInMenu(index) : nullptr;
    if (!menu)
        return;
    const UINT chosen = s_PopupHook ? s_PopupHook(menu, s_PopupContext)
                                    : static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x,
                                                                       screen.y, 0, s_Wnd->hwnd, nullptr));
    DestroyMenu(menu);
    if (chosen)
        FxChainWnd_OnPlugInMenu(index, chosen);
}

// The text of a tooltip: the strip's tabs, the bypass box (what a click would do) and the buttons.
bool TipText(const NMHDR* nm, wchar_t* text, int capacity)
{
    UINT id = 0;
    if (nm->hwndFrom == TabCtrl_GetToolTips(s_Wnd->strip)) {
        id = IDS_FXWND_TIPSELECT;
    } else if ((s_Wnd->toolbar && nm->hwndFrom == reinterpret_cast<HWND>(SendMessageW(s_Wnd->toolbar, TB_GETTOOLTIPS, 0, 0))) ||
               (s_Wnd->presetBar &&
                nm->hwndFrom == reinterpret_cast<HWND>(SendMessageW(s_Wnd->presetBar, TB_GETTOOLTIPS, 0, 0)))) {
        id = ToolbarTip(static_cast<int>(nm->idFrom));
    } else if (reinterpret_cast<HWND>(nm->idFrom) == s_Wnd->bypass) {
        id = ShownBypassed(s_Wnd->selected) ? IDS_FXWND_TIPENABLE : IDS_FXMENU_BYPASS;
    }
    if (!id)
        return false;
    Model_LoadString(id, text, capacity);
    return true;
}

// The strip's own drags move a plug-in along the chain.
LRESULT CALLBACK StripProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
    CShown use(RecordOf(GetParent(hwnd)) ? RecordOf(GetParent(hwnd)) : s_Wnd);
    if (s_Wnd && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP)) {
        TCHITTESTINFO hit{};
        hit.pt = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        const int32_t at = TabCtrl_HitTest(hwnd, &hit);
        if (msg == WM_LBUTTONDOWN) {
            s_Wnd->drag = at;
        } else {
            const int32_t from = s_Wnd->drag;
            s_Wnd->drag = -1;
            if (from >= 0 && at >= 0 && at != from) {
                LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
                MovePlugInTo(from, at);
                return r;
            }
        }
    } else if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, StripProc, 1);
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

// Command 409: the selected plug-in's automation bypassed or restored as one undo step, and its
// parameters then follow the envelopes at the cursor again.
void ToggleAutomationBypass()
{
    tTRACK* t = ShownTrack();
    tMIXERSTRIP* strip = ShownStrip();
    tENVELOPESET* set = ShownEnvelopes();
    tPROJECT* p = ShownProject();
    int exists = 0;
    if ((!t && !strip) || !set || !p)
        return;
    (void)Automation_IsFxAutomationActive(set, s_Wnd->selected, &exists);
    if (exists) {
        CEditStep step(p, strip ? EditTx_BusEditKind(strip->nKind, strip->nIndex, EDITKIND_MASTERFXCHANGE)
                                : EDITKIND_TRACKFXAUTOMATION);
        if (step.On()) {
            if (strip)
                EditTx_SaveBus(p, strip->nKind, strip->nIndex, UNDOSAVE_STRIPROUTING);
            else
                EditTx_SaveTrack(p, t, UNDOSAVE_TRACKENVELOPES, 0);
        }
        (void)Automation_ToggleFxAutomationBypass(set, s_Wnd->selected, p);
        step.Done(NK_S_OK);
        Model_OrChanges(p, strip ? static_cast<uint32_t>(PRJCHG_BUSFX) : 0x800000u);
    }
    INkPlugInPresets* presets = SelectedPresets();
    UpdateAutomationButton(presets != nullptr);
    if (presets)
        presets->Release();
    FxChainWnd_SyncParamsToCursor();
}

// Commands 204 and 406: the page's own help, else the help file its page names, else a message.
void ShowPlugInHelp()
{
    IUnknown* object = ShownObject(s_Wnd->selected);
    if (!object || (!s_Wnd->page && !s_Wnd->ownPage)) {
        if (object)
            object->Release();
        return;
    }
    GUID clsid{};
    wchar_t title[64] = {};
    PROPPAGEINFO info{};
    info.cb = sizeof(info);
    bool described = false;
    if (s_Wnd->page) {
        // The page's class is the first the plug-in names.
        (void)CallSelected(object, L"its help was asked for", [&]() -> HRESULT {
            ISpecifyPropertyPages* spp = nullptr;
            if (SUCCEEDED(object->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&spp))) && spp) {
                CAUUID pages{};
                if (SUCCEEDED(spp->GetPages(&pages)) && pages.cElems > 0)
                    clsid = pages.pElems[0];
                CoTaskMemFree(pages.pElems);
                spp->Release();
            }
            return S_OK;
        });
        IPropertyPage* page = s_Wnd->page;
        described = CallSelected(s_Wnd->pageOwner, L"its help was asked for",
                                 [&] { return page->GetPageInfo(&info); }) == S_OK;
        if (described && info.pszTitle)
            lstrcpynW(title, info.pszTitle, 64);
    } else {
        (void)ShownClsid(s_Wnd->selected, &clsid);
    }
    object->Release();
    if (!title[0]) {
        GUID plugIn{};
        wchar_t name[64];
        if (ShownClsid(s_Wnd->selected, &plugIn) && PlugInTree_GetAudioPlugInName(name, plugIn, 64))
            PlugInName_GetDisplayName(name, title, 64);
    }
    wchar_t folder[MAX_PATH] = {};
    (void)PlugInHelp_FindHelpDir(clsid, folder, MAX_PATH);
    IPropertyPage* page = s_Wnd->page;
    const bool answered =
        page && CallSelected(s_Wnd->pageOwner, L"its help was asked for", [&] { return page->Help(folder); }) == S_OK;
    if (!answered) {
        const wchar_t* file = described ? info.pszHelpFile : nullptr;
        if (!file || !file[0]) {
            wchar_t format[128];
            Model_LoadString(IDS_FXWND_NOHELP, format, 128);
            NkMsgBox(WindowHook_FrameWindow(), MB_OK | MB_ICONEXCLAMATION, format, title);
        } else {
            // A bare file name lies in the help folder.
            wchar_t path[MAX_PATH] = {};
            if (!wcschr(file, L'\\') && !wcschr(file, L':') && folder[0])
                NkPrintFN(path, MAX_PATH, L"%s\\%s", folder, file);
            else
                lstrcpynW(path, file, MAX_PATH);
            const wchar_t* dot = wcsrchr(path, L'.');
            if (dot && _wcsicmp(dot, L".chm") == 0)
                NkHelp_ContextHelp(NKHELP_HTML, WindowHook_FrameWindow(), 0, 0, path);
            else
                NkHelp_ContextHelp(NKHELP_WINHELP, WindowHook_FrameWindow(), static_cast<int32_t>(info.dwHelpContext),
                                   HELP_CONTEXT, path);
        }
    }
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    BringForward();
}

bool OnTakeCommand(WPARAM wp);

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    CShown use(RecordOf(hwnd) ? RecordOf(hwnd) : s_Wnd);
    switch (msg) {
    case WM_SIZE:
        if (s_Wnd && s_Wnd->strip)
            Layout();
        return 0;
    case WM_ERASEBKGND: {
        // The toolbars draw on what is under them: the background goes down first.
        RECT rc;
        GetClientRect(hwnd, &rc);
        Skin_DrawBitmap(reinterpret_cast<HDC>(wp), &rc, nullptr, &g_Skin.background);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (s_Wnd)
            Paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMHDR*>(lp);
        if (s_Wnd && nm->code == TTN_GETDISPINFOW) {
            auto* di = reinterpret_cast<NMTTDISPINFOW*>(lp);
            if (TipText(nm, di->szText, 80)) {
                di->lpszText = di->szText;
                di->hinst = nullptr;
            }
            return 0;
        }
        if (s_Wnd && nm->idFrom == IDC_FXWND_STRIP && nm->code == TCN_SELCHANGE)
            FxChainWnd_SelectPlugIn(TabCtrl_GetCurSel(s_Wnd->strip));
        if (s_Wnd && nm->idFrom == IDC_FXWND_STRIP && nm->code == static_cast<UINT>(NM_RCLICK)) {
            const DWORD at = GetMessagePos();
            ShowPlugInMenu({static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))});
            return 1;
        }
        return 0;
    }
    case WM_HELP: {
        const auto* info = reinterpret_cast<const HELPINFO*>(lp);
        if (!info || info->iContextType != HELPINFO_WINDOW)
            return 0;
        // A control of the page asks for the page's topic.
        HWND control = static_cast<HWND>(info->hItemHandle);
        while (control && GetParent(control) != hwnd)
            control = GetParent(control);
        s_LastHelp = 0;
        // Over the toolbar the button under the point asks for its own topic.
        const int id = control && s_Wnd && (control == s_Wnd->toolbar || control == s_Wnd->presetBar)
                           ? FxChainWnd_ToolbarButtonAt(control, info->MousePos)
                           : (control ? GetDlgCtrlID(control) : 0);
        for (const auto& t : kHelpTopics)
            if (id && id == t.control)
                s_LastHelp = t.topic;
        if (s_LastHelp)
            NkHelp_ContextHelp(NKHELP_WINHELP, hwnd, static_cast<int32_t>(s_LastHelp), HELP_CONTEXTPOPUP, nullptr);
        return 1;
    }
    case WM_CONTEXTMENU:
        if (s_Wnd && reinterpret_cast<HWND>(wp) == s_Wnd->strip) {
            ShowPlugInMenu({static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))});
            return 0;
        }
        break;
    case WM_TIMER:
        if (wp == kPreviewTimer && TakeGraph() && s_Wnd->previewing != Transport_IsPreviewPlaying())
            UpdateToolbar();
        return 0;
    case WM_COMMAND:
        if (!s_Wnd)
            break;
        if (TakeGraph() && OnTakeCommand(wp))
            return 0;
        if (LOWORD(wp) == IDC_FXWND_CHAIN) {
            int32_t s = s_Wnd->selected;
            FxChainWnd_RunChooser(&s);
            return 0;
        }
        if (LOWORD(wp) == IDC_FXWND_REMOVE) {
            FxChainWnd_RemovePlugIn(s_Wnd->selected);
            return 0;
        }
        if (LOWORD(wp) == IDC_FXWND_MUTE || LOWORD(wp) == IDC_FXWND_SOLO) {
            ToggleStripSwitch(LOWORD(wp) == IDC_FXWND_SOLO);
            return 0;
        }
        if (LOWORD(wp) == IDC_FXWND_AUTOMATION) {
            ConfigureAutomation();
            return 0;
        }
        if (LOWORD(wp) == IDC_FXWND_PRESET && HIWORD(wp) == CBN_SELCHANGE) {
            SelectPreset(static_cast<int>(SendMessageW(s_Wnd->presets, CB_GETCURSEL, 0, 0)));
            return 0;
        }
        if (LOWORD(wp) == IDC_FXWND_SAVEPRESET || LOWORD(wp) == IDC_FXWND_DELETEPRESET) {
            SaveOrDeletePreset(LOWORD(wp) == IDC_FXWND_SAVEPRESET);
            return 0;
        }
        if (LOWORD(wp) == IDC_FXWND_AUTOBYPASS) {
            ToggleAutomationBypass();
            return 0;
        }
        if (LOWORD(wp) == IDC_FXWND_HELP) {
            ShowPlugInHelp();
            return 0;
        }
        if (LOWORD(wp) == IDC_FXWND_BYPASS && HIWORD(wp) == BN_CLICKED) {
            SetBypass(SendMessageW(s_Wnd->bypass, BM_GETCHECK, 0, 0) == BST_CHECKED);
            return 0;
        }
        break;
    case WM_CLOSE:
        if (TakeGraph()) {
            EventFxPreview_End(s_Wnd->graph);
            s_Wnd->result = 2;
            return 0;
        }
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        if (s_Wnd && s_Wnd->kind == FXCHAINWND_TAKE) {
            // The runner owns the take form's record.
            s_Wnd->closing = true;
            KillTimer(hwnd, kPreviewTimer);
            DestroyPage();
            return 0;
        }
        if (s_Wnd && s_Wnd->item) {
            // The dock item's destroy operation lets the record go once its window is gone.
            s_Wnd->closing = true;
            DestroyPage();
            if (s_Main == s_Wnd)
                s_Main = nullptr;
            return 0;
        }
        if (s_Wnd) {
            s_Wnd->closing = true;
            DestroyPage();
            if (s_Wnd->target)
                s_Wnd->target->Release();
            s_Dead = s_Wnd;
            if (s_Main == s_Wnd)
                s_Main = nullptr;
            delete s_Wnd;
            s_Wnd = nullptr;
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool RegisterClasses()
{
    static bool done = false;
    if (done)
        return true;
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_TAB_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSW wc{};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpfnWndProc = WndProc;
    wc.lpszClassName = kWndClass;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    wc.lpfnWndProc = PageProc;
    wc.lpszClassName = kPageClass;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    // The clip lamps' class is there for the window's meter slot, which stays empty here.
    ClipMeters_Register();
    done = true;
    return true;
}

// The window's controls, on the record shown.
void CreateChildren(HWND hwnd)
{
    s_Wnd->hwnd = hwnd;
    HFONT font = NkGetUIFont(100);
    s_Wnd->strip = CreateWindowExW(0, WC_TABCONTROLW, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | TCS_TOOLTIPS, 0, 0,
                                   10, 10, hwnd, reinterpret_cast<HMENU>(IDC_FXWND_STRIP), nullptr, nullptr);
    SetWindowSubclass(s_Wnd->strip, StripProc, 1, 0);
    s_Wnd->bypass = CreateWindowExW(0, L"Button", L"Bypass", WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 10, 10, hwnd,
                                    reinterpret_cast<HMENU>(IDC_FXWND_BYPASS), nullptr, nullptr);
    wchar_t text[64];
    Model_LoadString(IDS_FXWND_PRESETLABEL, text, 64);
    s_Wnd->presetLabel = CreateWindowExW(0, L"Static", text, WS_CHILD, 0, 0, 10, 10, hwnd, nullptr, nullptr, nullptr);
    s_Wnd->presets = CreateWindowExW(0, WC_COMBOBOXW, nullptr,
                                     WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0, 0, 10, 10, hwnd,
                                     reinterpret_cast<HMENU>(IDC_FXWND_PRESET), nullptr, nullptr);
    SendMessageW(s_Wnd->presets, CB_LIMITTEXT, kPresetNameChars, 0);
    s_Wnd->presetBar = FxChainWnd_CreatePresetToolbar(hwnd);
    for (HWND w : {s_Wnd->strip, s_Wnd->bypass, s_Wnd->presetLabel, s_Wnd->presets})
        SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    // The buttons' tooltips ask the window for their text when they show.
    s_Wnd->tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr, nullptr, nullptr);
    for (HWND w : {s_Wnd->bypass}) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = hwnd;
        tool.uId = reinterpret_cast<UINT_PTR>(w);
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(s_Wnd->tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// Opening or retargeting the window, and its own dialogs closing, bring it forward: its tab when
// docked, else it comes on top of the frame, active.
void BringForward()
{
    if (!s_Wnd || !s_Wnd->hwnd)
        return;
    if (s_Wnd->item) {
        WindowHook_DockItemActivate(s_Wnd->item);
        if (!IsDocked()) {
            SetForegroundWindow(s_Wnd->host);
            SetActiveWindow(s_Wnd->host);
        }
        return;
    }
    HWND top = GetAncestor(s_Wnd->hwnd, GA_ROOT);
    if (!top)
        return;
    SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(top);
    SetActiveWindow(top);
}

// ---- The dock item of the frame's slot ----

constexpr uint32_t kDockFlags = 0x1;   // dockable, floating until the slot's saved state docks it
constexpr uint32_t kDockSlot = 13;

tFXCHAINWND* DockRecord(const tDOCKITEM* item)
{
    return static_cast<tFXCHAINWND*>(WindowHook_DockItemData(item));
}

void FitParentToHost(tFXCHAINWND* w)
{
    if (!w->hwnd || !w->host)
        return;
    RECT rc;
    GetClientRect(w->host, &rc);
    SetWindowPos(w->hwnd, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT FxChainWnd_ClientProc(tDOCKITEM* item, UINT msg, WPARAM wp, LPARAM lp)
{
    HWND host = WindowHook_DockItemWindow(item);
    tFXCHAINWND* w = DockRecord(item);
    if (!w)
        return DefWindowProcW(host, msg, wp, lp);
    switch (msg) {
    case WM_CREATE: {
        w->host = host;
        RECT rc;
        GetClientRect(host, &rc);
        HWND parent = CreateWindowExW(WS_EX_CONTROLPARENT, kWndClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                      0, 0, rc.right, rc.bottom, host, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!parent)
            return -1;
        SetWindowLongPtrW(parent, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
        CShown use(w);
        CreateChildren(parent);
        Layout();
        return 0;
    }
    case WM_SIZE:
        FitParentToHost(w);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE && w->hwnd) {
            HWND focus = GetFocus();
            if (focus && IsChild(w->hwnd, focus))
                w->focus = focus;
        }
        break;
    case WM_SETFOCUS:
        if (w->hwnd)
            SetFocus(w->focus && IsWindow(w->focus) && IsChild(w->hwnd, w->focus) ? w->focus : w->hwnd);
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        if (w->hwnd && !w->closing) {
            CShown use(w);
            Layout();
            InvalidateRect(w->hwnd, nullptr, TRUE);
        }
        break;
    case WM_MENUSELECT:
        if (HWND frame = WindowHook_FrameWindow())
            return SendMessageW(frame, msg, wp, lp);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_DESTROY:
    case WM_GETMINMAXINFO:
    case WM_NOTIFY:
        return 0;
    }
    return DefWindowProcW(host, msg, wp, lp);
}

// Docking and floating make the item a new window: the parent moves over with its controls.
void FxChainWnd_OnReparent(tDOCKITEM* item, HWND host)
{
    tFXCHAINWND* w = DockRecord(item);
    if (!w || !host)
        return;
    w->host = host;
    wchar_t title[64];
    Model_LoadString(IDS_FXWND_TITLE, title, 64);
    SetWindowTextW(host, title);
    if (!w->hwnd)
        return;
    if (GetParent(w->hwnd) != host)
        SetParent(w->hwnd, host);
    FitParentToHost(w);
    // Docked and floating captions differ.
    InvalidateRect(w->hwnd, nullptr, TRUE);
}

NKRESULT FxChainWnd_OnCreate(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    tFXCHAINWND* w = DockRecord(item);
    if (!w || s_Main)
        return NK_E_FAIL;   // one window
    w->item = item;
    return NK_S_OK;
}

void FxChainWnd_OnDestroyClient(tDOCKITEM* item)
{
    tFXCHAINWND* w = DockRecord(item);
    if (!w)
        return;
    w->closing = true;
    if (w->target)
        w->target->Release();
    w->target = nullptr;
    if (s_Main == w)
        s_Main = nullptr;
    if (s_Wnd == w)
        s_Wnd = nullptr;
    s_Dead = w;
    delete w;
}

LRESULT FxChainWnd_OnDockDrop(tDOCKITEM*, void* list, int x, int y, int phase)
{
    return FxChainWnd_OnDrop(static_cast<const tNKLIST*>(list), POINT{x, y}, phase);
}

const tDOCKITEMOPS kDockOps = {FxChainWnd_ClientProc, FxChainWnd_OnReparent, FxChainWnd_OnCreate,
                               FxChainWnd_OnDestroyClient, nullptr, FxChainWnd_OnDockDrop, nullptr, nullptr};

// The window as a tool window of the frame, floating 400 x 300 near the frame's top left corner
// unless the slot remembers another place or a dock.
bool CreateDockItem(int activate)
{
    HWND frame = WindowHook_FrameWindow();
    auto* w = new tFXCHAINWND();
    s_Dead = nullptr;
    wchar_t title[64];
    Model_LoadString(IDS_FXWND_TITLE, title, 64);
    RECT client;
    GetClientRect(frame, &client);
    MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&client), 2);
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = activate ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE;
    wp.rcNormalPosition = {client.left + 40, client.top + 20, client.left + 440, client.top + 320};
    tDOCKITEM* item = WindowHook_DockItemCreate(kDockFlags, w, &kDockOps, title, &wp, kDockSlot, 0, 0, nullptr);
    if (!item || !w->hwnd) {
        if (item && w->host)
            DestroyWindow(w->host);
        else if (!item && s_Dead != w)
            delete w;
        return false;
    }
    s_Wnd = w;
    s_Main = w;
    if (!IsDocked())
        ShowWindow(w->host, activate ? SW_SHOW : SW_SHOWNA);
    return true;
}

bool EnsureWindow(int activate)
{
    if (s_Wnd)
        return true;
    if (!RegisterClasses())
        return false;
    if (WindowHook_FrameOpen() && WindowHook_FrameWindow())
        return CreateDockItem(activate);
    // Without a frame (the plug-in floor on its own) the parent stands alone.
    s_Wnd = new tFXCHAINWND();
    s_Dead = nullptr;   // a new record may stand where a closed one stood
    wchar_t title[64];
    Model_LoadString(IDS_FXWND_TITLE, title, 64);
    HWND owner = WindowHook_FrameWindow();
    // Beside the main window on its screen, not at a fixed place of the desktop.
    const RECT at = Wnd_RectBesideOwner(owner, 420, 300);
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT, kWndClass, title,
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, at.left, at.top, at.right - at.left,
                                at.bottom - at.top, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) {
        delete s_Wnd;
        s_Wnd = nullptr;
        return false;
    }
    s_Main = s_Wnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s_Wnd));
    CreateChildren(hwnd);
    Layout();
    ShowWindow(hwnd, activate ? SW_SHOW : SW_SHOWNOACTIVATE);
    return true;
}

void Retarget(uint32_t kind, CFxChainTarget* target, const wchar_t* name, int32_t selection,
              tPROJECT* project = nullptr)
{
    DestroyPage();
    if (target)
        target->AddRef();
    if (s_Wnd->target)
        s_Wnd->target->Release();
    s_Wnd->target = target;
    s_Wnd->kind = kind;
    if (project)
        s_Wnd->project = project;
    tMIXERSTRIP* strip = IsStripKind(kind) && target ? target->FindStrip() : nullptr;
    if (strip)
        s_Wnd->stripKind = strip->nKind;
    std::wcsncpy(s_Wnd->name, name ? name : L"", 259);
    s_Wnd->name[259] = 0;
    s_Wnd->selected = selection >= 0 ? selection : s_Remembered[kind & 7];
    FillStrip();
    // A selection asked for is remembered for the kind as far as the chain reaches.
    if (selection >= 0 && (kind == FXCHAINWND_TRACK || IsStripKind(kind)))
        s_Remembered[kind & 7] = s_Wnd->selected;
    InvalidateRect(s_Wnd->hwnd, nullptr, TRUE);
}

// Runs the chooser on the target's track and replaces its chain when the user confirmed a change.
NKRESULT RunChooserOn(CFxChainTarget* target, tTRACK* track, int32_t* selection)
{
    tPLUGINCHAIN* chain = PlugInChain_FromTrack(track, TRACKFX_MAX);
    if (!chain)
        return NK_E_OUTOFMEMORY;
    wchar_t format[64], name[64], title[260];
    Model_LoadString(IDS_PLUGINS_CHOOSERTITLE, format, 64);
    TrackName(track, name, 64);
    NkPrintFN(title, 260, format, name);
    int32_t kind = g_Prefs.allowAnyFXAsTrackInsert ? PLUGINCHOOSER_AUDIO : PLUGINCHOOSER_TRACKFX;
    HWND parent = s_Wnd ? s_Wnd->hwnd : WindowHook_FrameWindow();
    CTrackChainGraph graph(track);
    tPLUGINCHOOSERREQUEST* request = PlugInChooser_CreateRequest(parent, title, kind, &graph, 1, 1, 1, track, selection, 1);
    if (!request) {
        PlugInChain_Free(chain, 1);
        return NK_E_OUTOFMEMORY;
    }
    NKRESULT hr = PlugInChooser_Run(request, chain);
    PlugInChooser_FreeRequest(request);
    // The track gets its own chain back first: OK replaces it as one undo step from there.
    graph.Finish();
    if (hr == NK_S_OK) {
        int32_t dropped = 0;
        NKRESULT applied = FxChain_ApplyToTrack(track->pProject, track, chain, &dropped);
        if (NK_FAILED(applied))
            hr = applied;
        if (target)
            target->BumpChangeCount();
        if (dropped > 0)
            NkMsgBox(parent, MB_OK | MB_ICONWARNING, L"%d plug-in(s) could not be added to the chain.", dropped);
    }
    PlugInChain_Free(chain, 1);
    return hr;
}

void StripName(tPROJECT* project, const tMIXERSTRIP* strip, wchar_t* buffer, int capacity)
{
    buffer[0] = 0;
    BusModel_GetStripName(project, strip->nKind, strip->nIndex, buffer, capacity);
}

// Runs the chooser on a strip's chain, the strip's graph playing each change at once, as one undo
// step when the user confirmed a change. An assignable FX strip left without plug-ins is deleted
// (a step of its own). NK_S_OK confirmed, NK_S_FALSE cancelled or unchanged.
NKRESULT RunStripChooserOn(CFxChainTarget* target, tPROJECT* project, tMIXERSTRIP* strip, int32_t* selection)
{
    tPLUGINCHAIN* chain = PlugInChain_FromStrip(strip, BUSMODEL_MAX_FX);
    if (!chain)
        return NK_E_OUTOFMEMORY;
    wchar_t format[64], name[260], title[260];
    Model_LoadString(IDS_PLUGINS_CHOOSERTITLE, format, 64);
    StripName(project, strip, name, 260);
    NkPrintFN(title, 260, format, name);
    HWND parent = s_Wnd ? s_Wnd->hwnd : WindowHook_FrameWindow();
    const int32_t kind = strip->nKind, index = strip->nIndex;
    const bool open = NK_SUCCEEDED(EditTx_Begin(project, EditTx_BusEditKind(kind, index, EDITKIND_MASTERFXCHAIN), nullptr));
    if (open) {
        EditTx_SaveBus(project, kind, index, UNDOSAVE_STRIPROUTING);
        // The row's effect envelopes are renumbered with the chain: the strip's whole image keeps them.
        CBusTrackRow* row = BusTrackRow_Get(strip);
        if (row && Automation_HasFxEnvelopes(BusTrackRow_GetEnvelopeSet(row, 0)))
            EditTx_SaveBus(project, kind, index, UNDOSAVE_STRIP);
    }
    NKRESULT hr;
    {
        CStripChainGraph graph(project, strip);
        tPLUGINCHOOSERREQUEST* request =
            PlugInChooser_CreateRequest(parent, title, PLUGINCHOOSER_AUDIO, &graph, 1, 1, 0, strip, selection, 1);
        hr = request ? PlugInChooser_Run(request, chain) : NK_E_OUTOFMEMORY;
        PlugInChooser_FreeRequest(request);
        graph.Finish(hr == NK_S_OK);
    }
    PlugInChain_Free(chain, 1);
    if (hr == NK_S_OK) {
        if (open)
            EditTx_MarkDirty(project);
        if (target)
            target->BumpChangeCount();
        Model_OrChanges(project, PRJCHG_BUSFX);
    }
    if (open)
        EditTx_End(project, hr == NK_S_OK ? 0 : 1);
    if (hr == NK_S_OK && kind == STRIPKIND_FX && BusFx_GetCount(strip) == 0)
        BusModel_DeleteStrip(project, index, STRIPKIND_FX, 1);
    return hr;
}

} // namespace

uint32_t FxChainWnd_GetLastHelpContext()
{
    return s_LastHelp;
}

HWND FxChainWnd_GetWindow()
{
    CShown use(s_Main);
    return s_Wnd ? s_Wnd->hwnd : nullptr;
}

int FxChainWnd_GetTitle(wchar_t* buffer, int capacity)
{
    CShown use(s_Main);
    if (!buffer || capacity < 1)
        return 0;
    buffer[0] = 0;
    return s_Wnd ? TitleText(buffer, capacity) : 0;
}

uint32_t FxChainWnd_GetKind()
{
    CShown use(s_Main);
    return s_Wnd ? s_Wnd->kind : FXCHAINWND_NONE;
}

int32_t FxChainWnd_GetSelection()
{
    CShown use(s_Main);
    return s_Wnd ? s_Wnd->selected : -1;
}

void FxChainWnd_SelectPlugIn(int32_t index)
{
    CShown use(s_Wnd ? s_Wnd : s_Main);
    if (!s_Wnd || index < 0 || index >= ShownCount())
        return;
    s_Wnd->selected = index;
    s_Remembered[s_Wnd->kind & 7] = index;
    TabCtrl_SetCurSel(s_Wnd->strip, index);
    SendMessageW(s_Wnd->bypass, BM_SETCHECK, ShownBypassed(index) ? BST_CHECKED : BST_UNCHECKED, 0);
    ShowPage();
    FxChainWnd_SyncParamsToCursor();
}

void FxChainWnd_SyncParamsToCursor()
{
    CShown use(s_Wnd ? s_Wnd : s_Main);
    // While the transport plays the engine moves the parameters itself.
    if (!s_Wnd || s_Wnd->closing || s_Wnd->muted || (!s_Wnd->page && !s_Wnd->ownPage) || Transport_IsPlaying() ||
        !g_MainTrackView)
        return;
    if (tTRACK* t = ShownTrack())
        Automation_ApplyFxEnvelopesAt(t, TrackView_GetCursor(g_MainTrackView));
}

NKRESULT FxChainWnd_OpenTrack(HWND, CFxChainTarget* target, void*, tTRACK* track, int32_t, const int32_t*, HWND,
                              const RECT*, int openChooser, int activate, int ignoreShift, int32_t initialSelection)
{
    CShown use(s_Main);
    if (!track)
        return NK_E_INVALIDARG;
    wchar_t name[64];
    TrackName(track, name, 64);
    if (track->nType != TRACKTYPE_AUDIO) {
        if (!EnsureWindow(activate))
            return NK_S_OK;
        Retarget(FXCHAINWND_NONE, nullptr, name, 0);
        if (activate)
            BringForward();
        return NK_S_OK;
    }
    bool shift = !ignoreShift && (GetKeyState(VK_SHIFT) & 0x8000);
    int32_t selection = initialSelection;
    if (TrackFx_GetCount(track) == 0 || openChooser || shift) {
        NKRESULT hr = RunChooserOn(target, track, &selection);
        if (TrackFx_GetCount(track) == 0) {
            Model_OrChanges(track->pProject, 0x800000);
            return NK_FAILED(hr) ? hr : NK_S_OK;
        }
    }
    if (!EnsureWindow(activate))
        return NK_S_OK;
    Retarget(FXCHAINWND_TRACK, target, name, selection);
    if (activate)
        BringForward();
    return NK_S_OK;
}

NKRESULT FxChainWnd_OpenBus(HWND, CFxChainTarget* target, tMIXERSTRIP* strip, HWND, const RECT*, int openChooser,
                            int activate, int ignoreShift, int32_t initialSelection)
{
    CShown use(s_Main);
    tPROJECT* project = g_CurrentProject;
    const tMIXERHOOKS& h = MixerStrip_GetHooks();
    if (!strip || !project || !h.pfnHasFxGraph || !h.pfnHasFxGraph(strip))
        return NK_E_INVALIDARG;
    const uint32_t kind = strip->nKind == STRIPKIND_FX ? FXCHAINWND_ASSIGNABLE : FXCHAINWND_STRIP;
    wchar_t name[260];
    StripName(project, strip, name, 260);
    bool shift = !ignoreShift && (GetKeyState(VK_SHIFT) & 0x8000);
    int32_t selection = initialSelection;
    if (BusFx_GetCount(strip) == 0 || openChooser || shift) {
        const int32_t stripKind = strip->nKind, index = strip->nIndex;
        NKRESULT hr = RunStripChooserOn(target, project, strip, &selection);
        // The chooser may have emptied the chain (and deleted an assignable FX strip).
        strip = BusModel_FindStrip(project, stripKind, index);
        if (!strip || BusFx_GetCount(strip) == 0 || (target && !target->HasPlugIns()))
            return NK_FAILED(hr) ? hr : NK_S_OK;
    }
    if (!EnsureWindow(activate))
        return NK_S_OK;
    Retarget(kind, target, name, selection, project);
    if (activate)
        BringForward();
    return NK_S_OK;
}

NKRESULT FxChainWnd_RunChooser(int32_t* selection)
{
    CShown use(s_Wnd ? s_Wnd : s_Main);
    if (tMIXERSTRIP* strip = ShownStrip()) {
        CFxChainTarget* target = s_Wnd->target;
        target->AddRef();
        NKRESULT hr = RunStripChooserOn(target, s_Wnd->project, strip, selection);
        if (s_Wnd && hr == NK_S_OK) {
            if (selection)
                s_Wnd->selected = *selection;
            if (target->HasPlugIns())
                FillStrip();
            else
                FxChainWnd_ShowEmpty(1);
        }
        target->Release();
        return hr;
    }
    tTRACK* t = ShownTrack();
    if (!t)
        return NK_E_FAIL;
    CFxChainTarget* target = s_Wnd->target;
    target->AddRef();
    NKRESULT hr = RunChooserOn(target, t, selection);
    if (s_Wnd && hr == NK_S_OK) {
        if (selection)
            s_Wnd->selected = *selection;
        if (TrackFx_HasAny(t))
            FillStrip();
        else
            FxChainWnd_ShowEmpty(1);
    }
    target->Release();
    return hr;
}

int FxChainWnd_Toggle(HWND, int fromMenu)
{
    CShown use(s_Main);
    if (s_Wnd) {
        if (fromMenu)
            FxChainWnd_Close();
        else
            BringForward();
        return s_Wnd ? 1 : 0;
    }
    if (!EnsureWindow(1))
        return 0;
    wchar_t title[64];
    Model_LoadString(IDS_FXWND_TITLE, title, 64);
    Retarget(FXCHAINWND_EMPTY, nullptr, title, 0);
    BringForward();
    return 1;
}

void FxChainWnd_Close()
{
    CShown use(s_Main);
    if (s_Wnd)
        DestroyWindow(s_Wnd->item && s_Wnd->host ? s_Wnd->host : s_Wnd->hwnd);
}

void FxChainWnd_ShowEmpty(int keepTarget)
{
    CShown use(s_Main);
    if (!s_Wnd)
        return;
    wchar_t name[64];
    Model_LoadString(IDS_FXWND_NOCONTEXT, name, 64);
    Retarget(FXCHAINWND_EMPTY, keepTarget ? s_Wnd->target : nullptr, name, -1);
}

void FxChainWnd_OnChanges(uint32_t, uint32_t projectChanges)
{
    CShown use(s_Main);
    if (!s_Wnd || s_Wnd->closing)
        return;
    // A follow drag of an envelope ended: the page shows the values at the cursor again.
    if (projectChanges & PRJCHG_ENVELOPEFOLLOW)
        FxChainWnd_SyncParamsToCursor();
    if (s_Wnd->kind == FXCHAINWND_EMPTY && s_Wnd->target) {
        if (!s_Wnd->target->HasPlugIns())
            return;
        if (tTRACK* t = s_Wnd->target->FindTrack()) {
            wchar_t name[64];
            TrackName(t, name, 64);
            Retarget(FXCHAINWND_TRACK, s_Wnd->target, name, -1);
        } else if (tMIXERSTRIP* strip = s_Wnd->target->FindStrip()) {
            wchar_t name[260];
            StripName(s_Wnd->project, strip, name, 260);
            Retarget(strip->nKind == STRIPKIND_FX ? FXCHAINWND_ASSIGNABLE : FXCHAINWND_STRIP, s_Wnd->target, name, -1);
        }
        return;
    }
    if (s_Wnd->kind != FXCHAINWND_TRACK && !IsStripKind(s_Wnd->kind))
        return;
    if ((!ShownTrack() && !ShownStrip()) || !s_Wnd->target->HasPlugIns()) {
        FxChainWnd_ShowEmpty(1);
        return;
    }
    if (StripIsStale()) {
        FillStrip();
        return;
    }
    // A bypass undone or redone elsewhere, and the chain muted or sounding again.
    SendMessageW(s_Wnd->bypass, BM_SETCHECK, ShownBypassed(s_Wnd->selected) ? BST_CHECKED : BST_UNCHECKED, 0);
    if (IsMuted() != s_Wnd->muted)
        ShowPage();
    // Mute and solo switched elsewhere (the Mixer, a bus header).
    UpdateToolbar();
}

void FxChainWnd_Refresh()
{
    CShown use(s_Main);
    if (s_Wnd && !s_Wnd->closing)
        FillStrip();
}

void FxChainWnd_RefreshNames()
{
    CShown use(s_Main);
    if (s_Wnd && !s_Wnd->closing && (s_Wnd->kind == FXCHAINWND_TRACK || IsStripKind(s_Wnd->kind))) {
        int32_t s = s_Wnd->selected;
        FillStrip();
        FxChainWnd_SelectPlugIn(s);
    }
}

namespace {

constexpr NKRESULT kNoTrackFx = static_cast<NKRESULT>(0x8004E02F);

// Whether a dragged plug-in may go into the shown track's chain.
bool CanDropPlugIn(const tTRACK* t, const tPLUGINDRAGITEM* item)
{
    if (!PlugInDrag_IsPlugIn(item) || (item->dwFlags & PLUGINDRAG_VIDEO) || !TrackFx_CanAdd(t))
        return false;
    if (g_Prefs.allowAnyFXAsTrackInsert)
        return true;
    tNKPLUGINNODE node;
    return NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &item->info.guid, &node) == 0 && (node.dwFlags & NKPLUGINF_TRACKFX);
}

void AddDetail(UINT id, NKRESULT hr, const wchar_t* name)
{
    wchar_t format[256];
    Model_LoadString(id, format, 256);
    NkErrorHandler_DetailsAddString(hr, format, name);
}

// After a drop: what failed is told in one box with a line per plug-in, and the first plug-in
// added is shown.
void EndDrop(tPROJECT* project, NKRESULT failure, int32_t done, int32_t first, uint32_t changes)
{
    if (NK_FAILED(failure)) {
        wchar_t text[128];
        Model_LoadString(done ? IDS_FXWND_DROPADDED : IDS_FXWND_DROPNONE, text, 128);
        NkErrorHandler_DetailsAddString(failure, text, done);
        NkErrorHandler_MsgBox(NKMSGBOX_NOOWNER, MB_OK | MB_ICONEXCLAMATION, 25, failure, nullptr, 1);
    }
    if (done) {
        Model_OrChanges(project, changes);
        FillStrip();
        FxChainWnd_SelectPlugIn(first);
    }
}

// Inserts the dragged plug-ins at the position as one undo step; what failed is told in one box.
void DropPlugIns(tTRACK* t, const tNKLIST* list, int32_t at)
{
    tPROJECT* project = t->pProject;
    const int32_t before = TrackFx_GetCount(t);
    const int32_t room = TRACKFX_MAX - before;
    int32_t done = 0;
    NKRESULT failure = NK_S_OK;
    bool suspended = false;
    NkErrorHandler_DetailsInit();
    {
        CEditStep step(project, EDITKIND_TRACKFXCHAIN);
        if (step.On()) {
            EditTx_SaveTrack(project, t, UNDOSAVE_TRACKENVELOPES, 0);
            EditTx_SaveTrack(project, t, UNDOSAVE_TRACKFXLIST, 0);
        }
        for (int32_t i = 0, n = PlugInDrag_GetCount(list); i < n; ++i) {
            const tPLUGINDRAGITEM* item = PlugInDrag_GetItem(list, i);
            if (!PlugInDrag_IsPlugIn(item))
                continue;
            tNKPLUGINNODE node;
            const bool listed = NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &item->info.guid, &node) == 0;
            if (!g_Prefs.allowAnyFXAsTrackInsert && !(listed && (node.dwFlags & NKPLUGINF_TRACKFX))) {
                AddDetail(IDS_FXWND_DROPNOTRACKFX, failure = kNoTrackFx, item->info.szName);
                continue;
            }
            if (done >= room) {
                AddDetail(IDS_FXWND_DROPNOROOM, failure = NK_E_CHAINFULL, item->info.szName);
                continue;
            }
            if (!suspended) {
                FxChain_SuspendTransport(1);
                suspended = true;
            }
            // The later plug-ins' envelopes move up to make room.
            Automation_RenumberFxEnvelopes(t, -1, at, before + done);
            NKRESULT hr = TrackFx_InsertByClsidAt(project, t, item->info.guid, at);
            if (hr != NK_S_OK) {
                Automation_RenumberFxEnvelopes(t, at, -1, before + done + 1);
                AddDetail(IDS_FXWND_DROPFAILED, failure = NK_FAILED(hr) ? hr : NK_E_FAIL, item->info.szName);
                continue;
            }
            ++done;
            ++at;
        }
        if (suspended)
            FxChain_SuspendTransport(0);
        step.Done(done ? NK_S_OK : NK_S_FALSE);
    }
    EndDrop(project, failure, done, at - done, 0x10000000 | 0x800000);
}

// Whether a dragged plug-in may go into the shown strip's chain: any audio plug-in while there is room.
bool CanDropOnStrip(tMIXERSTRIP* strip, const tPLUGINDRAGITEM* item)
{
    return PlugInDrag_IsPlugIn(item) && !(item->dwFlags & PLUGINDRAG_VIDEO) && BusFx_GetCount(strip) < BUSMODEL_MAX_FX;
}

// The dragged plug-ins into the strip's chain at the position as one undo step.
void DropOnStrip(tMIXERSTRIP* strip, const tNKLIST* list, int32_t at)
{
    tPROJECT* project = s_Wnd->project;
    int32_t done = 0;
    NKRESULT failure = NK_S_OK;
    NkErrorHandler_DetailsInit();
    const bool open = BeginStripStep(project, strip);
    for (int32_t i = 0, n = PlugInDrag_GetCount(list); i < n; ++i) {
        const tPLUGINDRAGITEM* item = PlugInDrag_GetItem(list, i);
        if (!PlugInDrag_IsPlugIn(item) || (item->dwFlags & PLUGINDRAG_VIDEO))
            continue;
        NKRESULT hr = BusFx_GetCount(strip) < BUSMODEL_MAX_FX ? BusFx_Insert(project, strip, item->info.guid, at, 0, 1)
                                                               : NK_S_FALSE;
        if (hr != NK_S_OK) {
            const bool full = hr == NK_S_FALSE;
            AddDetail(full ? IDS_FXWND_DROPNOROOM : IDS_FXWND_DROPFAILED,
                      failure = full ? NK_E_CHAINFULL : NK_FAILED(hr) ? hr : NK_E_FAIL, item->info.szName);
            continue;
        }
        ++done;
        ++at;
    }
    if (open) {
        if (done)
            EditTx_MarkDirty(project);
        EditTx_End(project, done ? 0 : 1);
    }
    EndDrop(project, failure, done, at - done, PRJCHG_BUSFX);
}

} // namespace

bool FxChainWnd_Contains(HWND hwnd)
{
    CShown use(s_Main);
    return s_Wnd && hwnd && (hwnd == s_Wnd->hwnd || IsChild(s_Wnd->hwnd, hwnd));
}

LRESULT FxChainWnd_OnDrop(const tNKLIST* list, POINT screen, int phase)
{
    CShown use(s_Main);
    tTRACK* t = ShownTrack();
    tMIXERSTRIP* strip = ShownStrip();
    const tPLUGINDRAGITEM* first = PlugInDrag_GetItem(list, 0);
    if (!s_Wnd || s_Wnd->closing || (!t && !strip) || !first || (first->dwFlags & PLUGINDRAG_FOLDER)) {
        if (s_Wnd)
            s_Wnd->mark = PlugInDrag_ShowTabMark(s_Wnd->strip, s_Wnd->mark, -1);
        return phase == PLUGINDROP_OVER ? PLUGINDROP_NO : phase == PLUGINDROP_DROPRIGHT ? 1 : 0;
    }
    // An audio package loads in place of the shown chain.
    if ((first->info.dwFlags & PIF_PACKAGE) && !(first->info.dwFlags & PIF_MISSING)) {
        const bool audio = !(first->dwFlags & PLUGINDRAG_VIDEO);
        if (phase == PLUGINDROP_OVER)
            return audio ? PLUGINDROP_YES : PLUGINDROP_NO;
        if (phase != PLUGINDROP_DROP || !audio)
            return phase == PLUGINDROP_DROPRIGHT ? 1 : 0;
        const NKRESULT hr = t ? AudioPackage_ApplyToTrack(t->pProject, t, first->info.guid, s_Wnd->hwnd)
                              : AudioPackage_ApplyToStrip(s_Wnd->project, strip, first->info.guid, s_Wnd->hwnd);
        if (hr == NK_S_OK)
            FxChainWnd_Refresh();
        return 1;
    }
    // An empty chain has no tabs: anywhere in the window drops at its start.
    auto position = [&] {
        const int32_t p = PlugInDrag_TabInsertIndex(s_Wnd->strip, screen);
        return p < 0 ? ShownCount() : p;
    };
    switch (phase) {
    case PLUGINDROP_OVER:
        if (t ? !CanDropPlugIn(t, first) : !CanDropOnStrip(strip, first)) {
            s_Wnd->mark = PlugInDrag_ShowTabMark(s_Wnd->strip, s_Wnd->mark, -1);
            return PLUGINDROP_NO;
        }
        s_Wnd->mark = PlugInDrag_ShowTabMark(s_Wnd->strip, s_Wnd->mark, position());
        return PLUGINDROP_YES;
    case PLUGINDROP_LEAVE:
        s_Wnd->mark = PlugInDrag_ShowTabMark(s_Wnd->strip, s_Wnd->mark, -1);
        return 0;
    case PLUGINDROP_DROPRIGHT:
        return 1;
    case PLUGINDROP_DROP: {
        s_Wnd->mark = PlugInDrag_ShowTabMark(s_Wnd->strip, s_Wnd->mark, -1);
        if (t)
            DropPlugIns(t, list, position());
        else
            DropOnStrip(strip, list, position());
        return 1;
    }
    }
    return 0;
}

HMENU FxChainWnd_BuildPlugInMenu(int32_t index)
{
    CShown use(s_Wnd ? s_Wnd : s_Main);
    tTRACK* t = ShownTrack();
    const int32_t count = ShownCount();
    if ((!t && !ShownStrip() && !TakeGraph()) || index < 0 || index >= count)
        return nullptr;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    wchar_t text[64];
    auto add = [&](UINT id, UINT textId, UINT flags) {
        Model_LoadString(textId, text, 64);
        AppendMenuW(menu, MF_STRING | flags, id, text);
    };
    const bool left = t ? TrackFx_CanMove(t, index, 1) : index > 0;
    const bool right = t ? TrackFx_CanMove(t, index, 0) : index + 1 < count;
    add(ID_FXMENU_BYPASS, IDS_FXMENU_BYPASS, ShownBypassed(index) ? MF_CHECKED : 0);
    add(ID_FXMENU_MOVELEFT, IDS_FXMENU_MOVELEFT, left ? 0 : MF_GRAYED);
    add(ID_FXMENU_MOVERIGHT, IDS_FXMENU_MOVERIGHT, right ? 0 : MF_GRAYED);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    add(ID_FXMENU_REMOVE, IDS_FXMENU_REMOVE, 0);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // One item per plug-in the lists know; an unknown one keeps its number but has no item.
    for (int32_t i = 0; i < count && ID_FXMENU_PLUGIN_FIRST + i <= ID_FXMENU_PLUGIN_LAST; ++i) {
        tNKPLUGINNODE node;
        GUID clsid{};
        if (!ShownClsid(i, &clsid) || NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &clsid, &node) != 0)
            continue;
        const wchar_t* name = node.szName;
        PlugInName_StripBrand(node.szName, &name);
        AppendMenuW(menu, MF_STRING, ID_FXMENU_PLUGIN_FIRST + i, name);
        if (i == index)
            CheckMenuRadioItem(menu, ID_FXMENU_PLUGIN_FIRST + i, ID_FXMENU_PLUGIN_FIRST + i, ID_FXMENU_PLUGIN_FIRST + i,
                               MF_BYCOMMAND);
    }
    return menu;
}

void FxChainWnd_RemovePlugIn(int32_t index)
{
    CShown use(s_Wnd ? s_Wnd : s_Main);
    if (CEventFxGraph* g = TakeGraph()) {
        if (index < 0 || index >= g->Count())
            return;
        // The take's only plug-in: its chain would be empty, so the dialog ends.
        if (g->Count() == 1) {
            EventFxPreview_End(g);
            if (s_Wnd->event && s_Wnd->event->pTrack && s_Wnd->event->pTrack->pProject)
                Model_OrChanges(s_Wnd->event->pTrack->pProject, 0x800);
            s_Wnd->result = 2;
            return;
        }
        const bool playing = Transport_IsPreviewPlaying();
        if (playing)
            EventFxPreview_End(g);
        (void)g->Remove(index);
        if (playing)
            (void)EventFxPreview_Start(s_Wnd->event, g);
        FillStrip();
        FxChainWnd_SelectPlugIn(std::max(index - 1, 0));
        UpdateToolbar();
        return;
    }
    if (tMIXERSTRIP* strip = ShownStrip()) {
        IUnknown* plugIn = ShownObject(index);
        if (!plugIn || !ConfirmRemove(index)) {
            if (plugIn)
                plugIn->Release();
            return;
        }
        BusFx_Remove(s_Wnd->project, strip, plugIn, index, 1, 1);
        plugIn->Release();
        if (BusFx_GetCount(strip) > 0) {
            FillStrip();
            FxChainWnd_SelectPlugIn(std::max(index - 1, 0));
        } else {
            FxChainWnd_ShowEmpty(1);
        }
        return;
    }
    tTRACK* t = ShownTrack();
    if (!t || index < 0 || index >= TrackFx_GetCount(t) || !ConfirmRemove(index))
        return;
    tPROJECT* p = t->pProject;
    const int32_t count = TrackFx_GetCount(t);
    CEditStep step(p, EDITKIND_TRACKFXCHAIN);
    if (step.On()) {
        EditTx_SaveTrack(p, t, UNDOSAVE_TRACKENVELOPES, 0);
        EditTx_SaveTrack(p, t, UNDOSAVE_TRACKFXLIST, 0);
    }
    FxChain_SuspendTransport(1);
    NKRESULT hr = TrackFx_Remove(p, t, index, 0);
    Automation_RenumberFxEnvelopes(t, index, -1, count);
    FxChain_SuspendTransport(0);
    step.Done(hr);
    if (TrackFx_HasAny(t)) {
        FillStrip();
        FxChainWnd_SelectPlugIn(std::max(index - 1, 0));
    } else {
        Model_OrChanges(p, 0x800000);
        FxChainWnd_ShowEmpty(1);
    }
}

void FxChainWnd_OnPlugInMenu(int32_t index, UINT command)
{
    CShown use(s_Wnd ? s_Wnd : s_Main);
    if (!s_Wnd || index < 0 || index >= ShownCount())
        return;
    switch (command) {
    case ID_FXMENU_BYPASS:
        SetBypassAt(index, !ShownBypassed(index));
        FillStrip();
        FxChainWnd_SelectPlugIn(s_Wnd->selected);
        return;
    case ID_FXMENU_MOVELEFT:
    case ID_FXMENU_MOVERIGHT:
        MovePlugIn(index, command == ID_FXMENU_MOVELEFT);
        return;
    case ID_FXMENU_REMOVE:
        FxChainWnd_RemovePlugIn(index);
        return;
    }
    if (command >= ID_FXMENU_PLUGIN_FIRST && command <= ID_FXMENU_PLUGIN_LAST)
        FxChainWnd_SelectPlugIn(static_cast<int32_t>(command - ID_FXMENU_PLUGIN_FIRST));
}

void FxChainWnd_SetPopupHook(UINT (*choose)(HMENU, void*), void* context)
{
    s_PopupHook = choose;
    s_PopupContext = context;
}

// ---- the take form ------------------------------------------------------------------------------

namespace {

// The chooser on the take's chain: 0 confirmed, 1 cancelled, negative on failure.
NKRESULT RunTakeChooser(HWND parent, CEventFxGraph* graph, int32_t kind, int32_t* selection)
{
    tPLUGINCHAIN* chain = graph->ToChain();
    if (!chain)
        return NK_E_OUTOFMEMORY;
    wchar_t format[64], title[400];
    Model_LoadString(IDS_PLUGINS_CHOOSERTITLE, format, 64);
    NkPrintFN(title, 400, format, s_Wnd ? s_Wnd->name : L"");
    tPLUGINCHOOSERREQUEST* request =
        PlugInChooser_CreateRequest(parent, title, kind, nullptr, 1, 1, 0, nullptr, selection, 0);
    NKRESULT hr = request ? PlugInChooser_Run(request, chain) : NK_E_OUTOFMEMORY;
    if (hr == NK_S_OK)
        (void)graph->FromChain(chain);   // what could not be made is left out; the rest stay
    PlugInChooser_FreeRequest(request);
    PlugInChain_Free(chain, 1);
    return hr;
}

bool OnTakeCommand(WPARAM wp)
{
    CEventFxGraph* g = s_Wnd->graph;
    switch (LOWORD(wp)) {
    case IDOK:
        EventFxPreview_End(g);
        if (GetKeyState(VK_CONTROL) & 0x8000)
            s_Wnd->okWithCtrl = true;
        // Nothing to apply with an empty chain: OK is Cancel then.
        s_Wnd->result = g->Count() == 0 ? 2 : s_Wnd->okWithCtrl ? 3 : 1;
        return true;
    case IDCANCEL:
        if (s_Wnd->drag >= 0) {
            s_Wnd->drag = -1;   // a drag along the strip is cancelled first
            return true;
        }
        EventFxPreview_End(g);
        s_Wnd->result = 2;
        return true;
    case IDC_FXWND_CHAIN: {
        const bool playing = Transport_IsPreviewPlaying();
        int32_t selection = 0;
        const NKRESULT hr = RunTakeChooser(s_Wnd->hwnd, g, PLUGINCHOOSER_AUDIO, &selection);
        if (hr == NK_S_OK) {
            if (g->Count() == 0) {
                EventFxPreview_End(g);
                s_Wnd->result = 2;
                return true;
            }
            FillStrip();
            FxChainWnd_SelectPlugIn(std::min(g->Count() - 1, std::max(selection, 0)));
            // New plug-ins start with the preview.
            if (playing) {
                EventFxPreview_End(g);
                (void)EventFxPreview_Start(s_Wnd->event, g);
            }
        } else {
            FxChainWnd_SelectPlugIn(s_Wnd->selected);
        }
        UpdateToolbar();
        return true;
    }
    case IDC_FXWND_PREVIEW:
        if (Transport_IsPreviewPlaying())
            EventFxPreview_End(g);
        else
            (void)EventFxPreview_Start(s_Wnd->event, g);
        UpdateToolbar();
        return true;
    case IDC_FXWND_LOOP:
        EventFxPreview_SetLooped(!EventFxPreview_IsLooped());
        if (Transport_IsPreviewPlaying())
            (void)EventFxPreview_Seek(s_Wnd->event, g);
        UpdateToolbar();
        return true;
    case IDC_FXWND_REMOVE:
        // With one plug-in the button is unavailable: the chain would be empty.
        if (g->Count() > 1)
            FxChainWnd_RemovePlugIn(s_Wnd->selected);
        return true;
    case IDC_FXWND_MUTE:
    case IDC_FXWND_SOLO:
    case IDC_FXWND_AUTOMATION:
        return true;   // not on a take's chain
    }
    return false;
}

} // namespace

int FxChainDlg_RunForTake(HWND owner, tEVENT* event, CEventFxGraph* graph, int openChooser, int ignoreShift)
{
    if (!event || !graph || !RegisterClasses())
        return -1;
    auto* w = new tFXCHAINWND();
    if (w == s_Dead)
        s_Dead = nullptr;
    w->kind = FXCHAINWND_TAKE;
    w->graph = graph;
    w->event = event;
    graph->AddRef();
    CShown use(w);
    const tTAKE* take = event->pActiveTake;
    wchar_t name[260] = L"";
    if (take && take->pszName && take->pszName[0])
        std::wcsncpy(name, take->pszName, 259);
    else
        Model_LoadString(IDS_MODEL_UNNAMEDTAKE, name, 260);
    NkPrintFN(w->name, 260, L"Take: %s", name);
    auto finish = [&](int result) {
        graph->Release();
        delete w;
        return result;
    };
    // An empty chain, or the chooser asked for, runs the chooser first; still empty: no dialog.
    const bool shift = !ignoreShift && (GetKeyState(VK_SHIFT) & 0x8000);
    if (graph->Count() == 0 || openChooser || shift) {
        int32_t selection = 0;
        const int32_t kind = g_Prefs.allowAnyFXAsTrackInsert ? PLUGINCHOOSER_AUDIO : PLUGINCHOOSER_TRACKFX;
        (void)RunTakeChooser(owner, graph, kind, &selection);
        if (graph->Count() == 0)
            return finish(-1);
        w->selected = std::min(graph->Count() - 1, std::max(selection, 0));
    }
    // 400 x 300, centred in the owner's client area.
    RECT client{0, 0, 800, 600};
    if (owner) {
        GetClientRect(owner, &client);
        MapWindowPoints(owner, nullptr, reinterpret_cast<POINT*>(&client), 2);
    }
    const int x = (client.left + client.right) / 2 - 200, y = (client.top + client.bottom) / 2 - 150;
    HWND hwnd = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kWndClass, w->name,
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN, x, y, 400, 300, owner,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd)
        return finish(-1);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
    CreateChildren(hwnd);
    HFONT font = NkGetUIFont(100);
    w->ok = CreateWindowExW(0, L"Button", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 10, 10, hwnd,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), nullptr, nullptr);
    w->cancel = CreateWindowExW(0, L"Button", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10, hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)), nullptr, nullptr);
    for (HWND b : {w->ok, w->cancel})
        SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    Layout();
    FillStrip();
    SetTimer(hwnd, kPreviewTimer, 100, nullptr);
    s_Take = w;
    // Modal: the owner takes no input while the dialog is up.
    const bool ownerEnabled = owner && IsWindowEnabled(owner);
    if (ownerEnabled)
        EnableWindow(owner, FALSE);
    ShowWindow(hwnd, SW_SHOW);
    SetFocus(w->ok);
    if (s_TakeOpened)
        s_TakeOpened(hwnd);
    MSG msg;
    bool quit = false;
    while (!w->result) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            quit = got == 0;
            w->result = 2;
            break;
        }
        if (!IsDialogMessageW(hwnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    EventFxPreview_End(graph);
    if (ownerEnabled)
        EnableWindow(owner, TRUE);
    const int result = w->result;
    s_Take = nullptr;
    DestroyWindow(hwnd);
    if (owner && ownerEnabled)
        SetActiveWindow(owner);
    if (quit)
        PostQuitMessage(static_cast<int>(msg.wParam));
    return finish(result);
}

HWND FxChainDlg_GetTakeWindow()
{
    return s_Take ? s_Take->hwnd : nullptr;
}

void FxChainDlg_EndTake(int result)
{
    if (s_Take && !s_Take->result)
        s_Take->result = result;
}

void FxChainDlg_SetTakeOpenedHook(void (*opened)(HWND dialog))
{
    s_TakeOpened = opened;
}
