// The FX chain window's take form: a take's chain of effects, edited in place in a modal dialog.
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

// Runs a take's effect chain as a modal dialog with its own message loop. FxChainDlg_RunForTake
// builds the window record, runs the chooser first if needed, and loops until the record's result
// is no longer zero; FxChainWnd_OnTakeCommand and FxChainDlg_EndTake are what set it. OK gives 1,
// cancel 2, OK with Ctrl 3, and -1 means that no dialog was shown. Edits go straight into the
// caller's graph and a cancel restores nothing here, so the result only tells the caller how the
// dialog ended. This pointer is set only while the dialog is up.
tFXCHAINWND* s_Take = nullptr;
// Called with the dialog's window once it is visible and focused, just before the message loop
// starts.
void (*s_TakeOpened)(HWND) = nullptr;
} // namespace

// ---- the take form ------------------------------------------------------------------------------

namespace {

// The chooser on the take's chain: 0 confirmed, 1 cancelled, negative on failure.
NKRESULT RunTakeChooser(HWND parent, CEventFxGraph* graph, int32_t kind, int32_t* selection)
{
    // The chooser works on a chain made from the graph, and the graph changes only when that chain
    // is read back after NK_S_OK. Cancelling returns 1, which is no failure but skips the read as
    // well. The chain is freed here in either case.
    tPLUGINCHAIN* chain = graph->ToChain();
    if (!chain)
        return NK_E_OUTOFMEMORY;
    wchar_t format[64], title[400];
    Model_LoadString(IDS_PLUGINS_CHOOSERTITLE, format, 64);
    NkPrintFN(title, 400, format, g_FxChainWnd ? g_FxChainWnd->name : L"");
    tPLUGINCHOOSERREQUEST* request =
        PlugInChooser_CreateRequest(parent, title, kind, nullptr, 1, 1, 0, nullptr, selection, 0);
    NKRESULT hr = request ? PlugInChooser_Run(request, chain) : NK_E_OUTOFMEMORY;
    if (hr == NK_S_OK)
        (void)graph->FromChain(chain);   // what could not be made is left out; the rest stay
    PlugInChooser_FreeRequest(request);
    PlugInChain_Free(chain, 1);
    return hr;
}

} // namespace

bool FxChainWnd_OnTakeCommand(WPARAM wp)
{
    // Returning true means the command was dealt with, including those that do nothing on a take.
    // Setting result does not close the window itself; it ends the loop in FxChainDlg_RunForTake.
    CEventFxGraph* g = g_FxChainWnd->graph;
    switch (LOWORD(wp)) {
    case IDOK:
        EventFxPreview_End(g);
        // The high bit means the key is down. The flag is only ever set here, so one already set
        // stays. With two plug-ins, plain OK gives 1 and Ctrl gives 3; with none the result is 2
        // whatever the key.
        if (GetKeyState(VK_CONTROL) & 0x8000)
            g_FxChainWnd->okWithCtrl = true;
        // Nothing to apply with an empty chain: OK is Cancel then.
        g_FxChainWnd->result = g->Count() == 0 ? 2 : g_FxChainWnd->okWithCtrl ? 3 : 1;
        return true;
    case IDCANCEL:
        // Zero or more means a drag is under way, so the first cancel ends only the drag and the
        // dialog stays open.
        if (g_FxChainWnd->drag >= 0) {
            g_FxChainWnd->drag = -1;   // a drag along the strip is cancelled first
            return true;
        }
        EventFxPreview_End(g);
        g_FxChainWnd->result = 2;
        return true;
    case IDC_FXWND_CHAIN: {
        // Read before the chooser runs, so that the decision to restart rests on whether the
        // preview was playing when the button was pressed.
        const bool playing = Transport_IsPreviewPlaying();
        int32_t selection = 0;
        const NKRESULT hr = RunTakeChooser(g_FxChainWnd->hwnd, g, PLUGINCHOOSER_AUDIO, &selection);
        if (hr == NK_S_OK) {
            // Confirming an empty chain closes the dialog as cancelled, the same outcome as OK on
            // an empty chain.
            if (g->Count() == 0) {
                EventFxPreview_End(g);
                g_FxChainWnd->result = 2;
                return true;
            }
            FxChainWnd_FillStrip();
            // The chooser's selection is held within the new chain: with three plug-ins, 5 becomes
            // 2 and -1 becomes 0.
            FxChainWnd_SelectPlugIn(std::min(g->Count() - 1, std::max(selection, 0)));
            // New plug-ins start with the preview.
            if (playing) {
                EventFxPreview_End(g);
                (void)EventFxPreview_Start(g_FxChainWnd->event, g);
            }
        } else {
            // Cancelled or failed: the graph is as before, so the same position is selected again.
            FxChainWnd_SelectPlugIn(g_FxChainWnd->selected);
        }
        FxChainWnd_UpdateToolbar();
        return true;
    }
    case IDC_FXWND_PREVIEW:
        if (Transport_IsPreviewPlaying())
            EventFxPreview_End(g);
        else
            (void)EventFxPreview_Start(g_FxChainWnd->event, g);
        FxChainWnd_UpdateToolbar();
        return true;
    case IDC_FXWND_LOOP:
        EventFxPreview_SetLooped(!EventFxPreview_IsLooped());
        if (Transport_IsPreviewPlaying())
            (void)EventFxPreview_Seek(g_FxChainWnd->event, g);
        FxChainWnd_UpdateToolbar();
        return true;
    case IDC_FXWND_REMOVE:
        // With one plug-in the button is unavailable: the chain would be empty.
        if (g->Count() > 1)
            FxChainWnd_RemovePlugIn(g_FxChainWnd->selected);
        return true;
    case IDC_FXWND_MUTE:
    case IDC_FXWND_SOLO:
    case IDC_FXWND_AUTOMATION:
        return true;   // not on a take's chain
    }
    return false;
}

int FxChainDlg_RunForTake(HWND owner, tEVENT* event, CEventFxGraph* graph, int openChooser, int ignoreShift)
{
    if (!event || !graph || !FxChainWnd_RegisterClasses())
        return -1;
    auto* w = new tFXCHAINWND();
    // The allocator may reuse the address of a record marked dead; the mark is cleared so that the
    // new record is not mistaken for the old one.
    if (w == g_FxChainDead)
        g_FxChainDead = nullptr;
    w->kind = FXCHAINWND_TAKE;
    w->graph = graph;
    w->event = event;
    // Paired with the Release in finish, which each return from here on goes through.
    graph->AddRef();
    CShown use(w);
    const tTAKE* take = event->pActiveTake;
    // The array starts zeroed and at most 259 characters are copied, so a longer take name is cut
    // and still ends in a null.
    wchar_t name[260] = L"";
    if (take && take->pszName && take->pszName[0])
        std::wcsncpy(name, take->pszName, 259);
    else
        Model_LoadString(IDS_MODEL_UNNAMEDTAKE, name, 260);
    NkPrintFN(w->name, 260, L"Take: %s", name);
    // Deletes the record, so w must not be touched after this has run.
    auto finish = [&](int result) {
        graph->Release();
        delete w;
        return result;
    };
    // An empty chain, or the chooser asked for, runs the chooser first; still empty: no dialog.
    const bool shift = !ignoreShift && (GetKeyState(VK_SHIFT) & 0x8000);
    // A chain that already has plug-ins opens the dialog even if the chooser is cancelled;
    // selection is then still 0 unless the chooser changed it.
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
    // Without an owner the default rectangle is used as screen coordinates: 800 x 600 puts the
    // corner at 200, 150.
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
    // CreateWindowExW is given no record, so it is attached here, before the children are created
    // and laid out.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
    FxChainWnd_CreateChildren(hwnd);
    HFONT font = NkGetUIFont(100);
    w->ok = CreateWindowExW(0, L"Button", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 10, 10, hwnd,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), nullptr, nullptr);
    w->cancel = CreateWindowExW(0, L"Button", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10, hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)), nullptr, nullptr);
    for (HWND b : {w->ok, w->cancel})
        SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    FxChainWnd_Layout();
    FxChainWnd_FillStrip();
    SetTimer(hwnd, kPreviewTimer, 100, nullptr);
    s_Take = w;
    // Modal: the owner takes no input while the dialog is up.
    const bool ownerEnabled = owner && IsWindowEnabled(owner);
    // Only an owner that was enabled is disabled, and only that one is enabled again; an owner
    // already blocked by another dialog stays blocked.
    if (ownerEnabled)
        EnableWindow(owner, FALSE);
    ShowWindow(hwnd, SW_SHOW);
    SetFocus(w->ok);
    if (s_TakeOpened)
        s_TakeOpened(hwnd);
    MSG msg;
    bool quit = false;
    // The result is looked at between messages, so whatever sets it is noticed once the current
    // message has been handled.
    while (!w->result) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // Zero is WM_QUIT and a negative value an error. Both end the dialog as cancelled, but
        // only the quit is passed on afterwards.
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
    // The owner is enabled before the dialog is destroyed; a disabled owner could not take the
    // activation, and another program's window might come forward.
    if (ownerEnabled)
        EnableWindow(owner, TRUE);
    const int result = w->result;
    // Cleared before the window goes, so FxChainDlg_GetTakeWindow and FxChainDlg_EndTake no longer
    // reach a record about to be deleted.
    s_Take = nullptr;
    DestroyWindow(hwnd);
    if (owner && ownerEnabled)
        SetActiveWindow(owner);
    // This loop has consumed the WM_QUIT, so it is posted again with the same exit code for the
    // outer loop.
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
    // The first result stands; a later call can't replace it. Passing 0 leaves the dialog running,
    // since zero means not finished.
    if (s_Take && !s_Take->result)
        s_Take->result = result;
}

void FxChainDlg_SetTakeOpenedHook(void (*opened)(HWND dialog))
{
    // The hook stays in place for later dialogs until it is replaced; null turns it off.
    s_TakeOpened = opened;
}
