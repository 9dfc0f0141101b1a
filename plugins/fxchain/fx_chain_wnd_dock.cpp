// The FX chain window as a dock item of the frame's slot, and opening a chain in it.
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

namespace {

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
        FxChainWnd_CreateChildren(parent);
        FxChainWnd_Layout();
        return 0;
    }
    case WM_SIZE:
        FitParentToHost(w);
        return 0;
    case WM_ACTIVATE:
        // While active the main loop hands it its dialog keys: Tab between the controls, Esc.
        if (LOWORD(wp) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (w->hwnd && focus && IsChild(w->hwnd, focus))
                w->focus = focus;
            WindowHook_SetModelessDialog(nullptr);
        } else if (w->hwnd) {
            WindowHook_SetModelessDialog(w->hwnd);
        }
        break;
    case WM_MOUSEACTIVATE:
        // Docked, the window is never activated itself: a click into it takes the keys the same way.
        if ((GetWindowLongW(host, GWL_STYLE) & WS_CHILD) && w->hwnd) {
            WindowHook_SetModelessDialog(w->hwnd);
            return MA_ACTIVATE;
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
            FxChainWnd_Layout();
            InvalidateRect(w->hwnd, nullptr, TRUE);
        }
        break;
    case WM_MENUSELECT:
        if (HWND frame = WindowHook_FrameWindow())
            return SendMessageW(frame, msg, wp, lp);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case FXCHAINWM_FITTOPAGE:
        if (w->hwnd && !w->closing) {
            CShown use(w);
            FxChainWnd_FitToPage(true);
        }
        return 0;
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

NKRESULT FxChainWnd_OnCreate(tDOCKITEM* item, WINDOWPLACEMENT* placement, void* param)
{
    tFXCHAINWND* w = DockRecord(item);
    if (!w || g_FxChainMain)
        return NK_E_FAIL;   // one window
    w->item = item;
    const uint32_t kind = param ? *static_cast<const uint32_t*>(param) : FXCHAINWND_EMPTY;
    if (!placement || kind == FXCHAINWND_EMPTY)
        return NK_S_OK;   // the empty window keeps the slot's place
    // A chain opens where the window showing one was last, or beside the frame; its page sizes it.
    if ((kind == FXCHAINWND_TRACK || FxChainWnd_IsStripKind(kind)) &&
        WindowHook_DockItemLoadPlacement(item, kPlacementMetric, placement) != 0)
        placement->rcNormalPosition = {100, 100, 100, 100};
    placement->showCmd = 111;   // made at the rectangle, not placed again
    return NK_S_OK;
}

void FxChainWnd_OnDestroyClient(tDOCKITEM* item)
{
    tFXCHAINWND* w = DockRecord(item);
    if (!w)
        return;
    w->closing = true;
    WindowHook_ReleaseModelessDialog(w->hwnd);
    if (w->target)
        w->target->Release();
    w->target = nullptr;
    if (g_FxChainMain == w)
        g_FxChainMain = nullptr;
    if (g_FxChainWnd == w)
        g_FxChainWnd = nullptr;
    g_FxChainDead = w;
    delete w;
}

LRESULT FxChainWnd_OnDockDrop(tDOCKITEM*, void* list, int x, int y, int phase)
{
    return FxChainWnd_OnDrop(static_cast<const tNKLIST*>(list), POINT{x, y}, phase);
}

const tDOCKITEMOPS kDockOps = {FxChainWnd_ClientProc, FxChainWnd_OnReparent, FxChainWnd_OnCreate,
                               FxChainWnd_OnDestroyClient, nullptr, FxChainWnd_OnDockDrop, nullptr, nullptr};

// The window as a tool window of the frame, floating 400 x 300 near the frame's top left corner
// unless the slot remembers another place or a dock; on a chain its own saved place (the create
// operation reads it for the kind).
bool CreateDockItem(int activate, uint32_t kind)
{
    HWND frame = WindowHook_FrameWindow();
    auto* w = new tFXCHAINWND();
    g_FxChainDead = nullptr;
    wchar_t title[64];
    Model_LoadString(IDS_FXWND_TITLE, title, 64);
    RECT client;
    GetClientRect(frame, &client);
    MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&client), 2);
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = activate ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE;
    wp.rcNormalPosition = {client.left + 40, client.top + 20, client.left + 440, client.top + 320};
    tDOCKITEM* item = WindowHook_DockItemCreate(kDockFlags, w, &kDockOps, title, &wp, kDockSlot, 0, 0, &kind);
    if (!item || !w->hwnd) {
        if (item && w->host)
            DestroyWindow(w->host);
        else if (!item && g_FxChainDead != w)
            delete w;
        return false;
    }
    g_FxChainWnd = w;
    g_FxChainMain = w;
    if (!FxChainWnd_IsDocked())
        ShowWindow(w->host, activate ? SW_SHOW : SW_SHOWNA);
    return true;
}

} // namespace

bool FxChainWnd_EnsureWindow(int activate, uint32_t kind)
{
    if (g_FxChainWnd)
        return true;
    if (!FxChainWnd_RegisterClasses())
        return false;
    if (WindowHook_FrameOpen() && WindowHook_FrameWindow())
        return CreateDockItem(activate, kind);
    // Without a frame (the plug-in floor on its own) the parent stands alone.
    g_FxChainWnd = new tFXCHAINWND();
    g_FxChainDead = nullptr;   // a new record may stand where a closed one stood
    wchar_t title[64];
    Model_LoadString(IDS_FXWND_TITLE, title, 64);
    HWND owner = WindowHook_FrameWindow();
    // Beside the main window on its screen, not at a fixed place of the desktop.
    const RECT at = Wnd_RectBesideOwner(owner, 420, 300);
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT, kWndClass, title,
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, at.left, at.top, at.right - at.left,
                                at.bottom - at.top, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) {
        delete g_FxChainWnd;
        g_FxChainWnd = nullptr;
        return false;
    }
    g_FxChainMain = g_FxChainWnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(g_FxChainWnd));
    FxChainWnd_CreateChildren(hwnd);
    FxChainWnd_Layout();
    ShowWindow(hwnd, activate ? SW_SHOW : SW_SHOWNOACTIVATE);
    return true;
}

void FxChainWnd_Retarget(uint32_t kind, CFxChainTarget* target, const wchar_t* name, int32_t selection,
                         tPROJECT* project)
{
    FxChainWnd_DestroyPage();
    if (target)
        target->AddRef();
    if (g_FxChainWnd->target)
        g_FxChainWnd->target->Release();
    g_FxChainWnd->target = target;
    g_FxChainWnd->kind = kind;
    if (project)
        g_FxChainWnd->project = project;
    tMIXERSTRIP* strip = FxChainWnd_IsStripKind(kind) && target ? target->FindStrip() : nullptr;
    if (strip)
        g_FxChainWnd->stripKind = strip->nKind;
    std::wcsncpy(g_FxChainWnd->name, name ? name : L"", 259);
    g_FxChainWnd->name[259] = 0;
    g_FxChainWnd->selected = selection >= 0 ? selection : g_FxChainRemembered[kind & 7];
    FxChainWnd_FillStrip();
    // A selection asked for is remembered for the kind as far as the chain reaches.
    if (selection >= 0 && (kind == FXCHAINWND_TRACK || FxChainWnd_IsStripKind(kind)))
        g_FxChainRemembered[kind & 7] = g_FxChainWnd->selected;
    InvalidateRect(g_FxChainWnd->hwnd, nullptr, TRUE);
}

// Runs the chooser on the target's track and replaces its chain when the user confirmed a change.
NKRESULT FxChainWnd_RunChooserOn(CFxChainTarget* target, tTRACK* track, int32_t* selection)
{
    tPLUGINCHAIN* chain = PlugInChain_FromTrack(track, TRACKFX_MAX);
    if (!chain)
        return NK_E_OUTOFMEMORY;
    wchar_t format[64], name[64], title[260];
    Model_LoadString(IDS_PLUGINS_CHOOSERTITLE, format, 64);
    FxChainWnd_TrackName(track, name, 64);
    NkPrintFN(title, 260, format, name);
    int32_t kind = g_Prefs.allowAnyFXAsTrackInsert ? PLUGINCHOOSER_AUDIO : PLUGINCHOOSER_TRACKFX;
    HWND parent = g_FxChainWnd ? g_FxChainWnd->hwnd : WindowHook_FrameWindow();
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

void FxChainWnd_StripName(tPROJECT* project, const tMIXERSTRIP* strip, wchar_t* buffer, int capacity)
{
    buffer[0] = 0;
    BusModel_GetStripName(project, strip->nKind, strip->nIndex, buffer, capacity);
}

// Runs the chooser on a strip's chain, the strip's graph playing each change at once, as one undo
// step when the user confirmed a change. An assignable FX strip left without plug-ins is deleted
// (a step of its own). NK_S_OK confirmed, NK_S_FALSE cancelled or unchanged.
NKRESULT FxChainWnd_RunStripChooserOn(CFxChainTarget* target, tPROJECT* project, tMIXERSTRIP* strip, int32_t* selection)
{
    tPLUGINCHAIN* chain = PlugInChain_FromStrip(strip, BUSMODEL_MAX_FX);
    if (!chain)
        return NK_E_OUTOFMEMORY;
    wchar_t format[64], name[260], title[260];
    Model_LoadString(IDS_PLUGINS_CHOOSERTITLE, format, 64);
    FxChainWnd_StripName(project, strip, name, 260);
    NkPrintFN(title, 260, format, name);
    HWND parent = g_FxChainWnd ? g_FxChainWnd->hwnd : WindowHook_FrameWindow();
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
        (void)EditTx_End(project, hr == NK_S_OK ? 0 : 1);
    if (hr == NK_S_OK && kind == STRIPKIND_FX && BusFx_GetCount(strip) == 0)
        BusModel_DeleteStrip(project, index, STRIPKIND_FX, 1);
    return hr;
}
