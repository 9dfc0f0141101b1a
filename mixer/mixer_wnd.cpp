// The Mixer's dock item (frame slot 3) and its services to the frame, the dispatcher and the
// transport: showing and closing, the change broadcast, meters, Dim, Downmix, the preview fader and
// Insert Bus.
#include "mixer/mixer.h"

#include <new>

#include "framework/helpers.h"
#include "include/prefs.h"
#include "include/project.h"
#include "mixer/mixer_view.h"
#include "mixer/mixer_view_internal.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "nkengine.h"
#include "timeline/dock_client.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"

namespace {

constexpr uint32_t kDockFlags = 0x301;
constexpr uint32_t kSlot = 3;
// External control hears of the monitor switches.
constexpr int32_t kExtCtlMonitor = 12;

tMIXERVIEW* Mixer_Of(const tDOCKITEM* item)
{
    return DockClient_Record<tMIXERVIEW>(item);
}

// The open Mixer's view while its window lives.
tMIXERVIEW* Open()
{
    tMIXERVIEW* v = MixerView_Get();
    return v && v->itemWindow ? v : nullptr;
}

LRESULT ClientProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = WindowHook_DockItemWindow(item);
    if (msg == WM_GETMINMAXINFO) {
        // Never narrower than the master's strips with their frame.
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
        const LONG need = Mixer_GetPreferredWidth() + 26;
        if (mmi && mmi->ptMinTrackSize.x < need)
            mmi->ptMinTrackSize.x = need;
        return 0;
    }
    tMIXERVIEW* v = Mixer_Of(item);
    if (!v || !v->attached)
        return DockClient_DefProc(item, msg, wParam, lParam);
    if (msg == WM_DESTROY || msg == WM_NCDESTROY) {
        v->itemWindow = nullptr;
        return 0;
    }
    if (msg == WM_CREATE || !v->itemWindow) {
        v->itemWindow = hwnd;
        MixerView_Attach(v, hwnd);
        if (msg == WM_CREATE)
            return 0;
    }
    return MixerView_WndProc(hwnd, msg, wParam, lParam);
}

void Reparent(tDOCKITEM* item, HWND host)
{
    tMIXERVIEW* v = Mixer_Of(item);
    if (!v || !v->attached || !host)
        return;
    v->itemWindow = host;
    MixerView_Attach(v, host);
}

void Free(void* record)
{
    MixerView_Free(static_cast<tMIXERVIEW*>(record));
}

NKRESULT Create(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    tMIXERVIEW* v = Mixer_Of(item);
    if (!v || !DockClient_SlotFree(item, kSlot))
        return NK_E_FAIL;   // one mixer
    // The item's window may come before its create operation.
    v->itemWindow = WindowHook_DockItemWindow(item);
    MixerView_Attach(v, v->itemWindow);
    return NK_S_OK;
}

void Destroy(tDOCKITEM* item)
{
    tMIXERVIEW* v = Mixer_Of(item);
    if (!v)
        return;
    const bool opened = v->attached;
    MixerView_Detach(v);
    v->itemWindow = nullptr;
    // The panner asks the Mixer, which is closed by now, before the record goes.
    if (opened)
        SurroundPanner_Refresh(1);
    Free(v);
}

void KeyCommand(tDOCKITEM* item, int command, uint32_t, LPARAM)
{
    tMIXERVIEW* v = Mixer_Of(item);
    if (v && v->attached && v->itemWindow)
        SendMessageW(v->itemWindow, WM_COMMAND, (WPARAM)command, 0);
}

const tDOCKITEMOPS kOps = {ClientProc, Reparent, Create, Destroy, nullptr, nullptr, nullptr, KeyCommand};

INKMixer* EngineMixer()
{
    INKMixer* mixer = nullptr;
    if (FAILED(Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer))))
        return nullptr;
    return mixer;
}

void PushDim()
{
    if (INKMixer* m = EngineMixer()) {
        m->SetPref(NKPREF_DIMOUTPUT, g_Prefs.dimMixerOutput ? 1 : 0);
        m->Release();
    }
}

} // namespace

tMIXERVIEW* MixerView_Get()
{
    tMIXERVIEW* v = DockClient_RecordOfSlot<tMIXERVIEW>(kSlot);
    return v && v->attached ? v : nullptr;
}

HWND MixerWnd_GetWindow()
{
    tMIXERVIEW* v = Open();
    return v ? v->itemWindow : nullptr;
}

NKRESULT MixerWnd_Show(HWND, int close, int toggle)
{
    if (tMIXERVIEW* open = MixerView_Get()) {
        HWND h = open->itemWindow;
        const bool floating = h && !(GetWindowLongW(h, GWL_STYLE) & WS_CHILD);
        if (close || (toggle && floating && GetForegroundWindow() == GetAncestor(h, GA_ROOT))) {
            if (h)
                DestroyWindow(floating ? GetAncestor(h, GA_ROOT) : h);
        } else if (h) {
            WindowHook_DockItemActivate(WindowHook_DockItemOfSlot(kSlot));
            SetFocus(h);
        }
        return NK_S_OK;
    }
    // Close alone leaves a closed mixer closed; the View command (close and toggle) opens it.
    if (close && !toggle)
        return NK_S_OK;
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = {60, 60, 60 + 520, 60 + 360};
    tMIXERVIEW* v = MixerView_New();
    if (!v)
        return NK_S_FALSE;
    if (!DockClient_Create(kDockFlags, v, Free, &kOps, L"Mixer", &wp, kSlot, 8) || MixerView_Get() != v)
        return NK_S_FALSE;
    PushDim();
    if (v->itemWindow) {
        ShowWindow(v->itemWindow, SW_SHOW);
        SetFocus(v->itemWindow);
        InvalidateRect(v->itemWindow, nullptr, FALSE);
    }
    return NK_S_OK;
}

void MixerWnd_OnChange(uint32_t changes, uint32_t projectChanges)
{
    if (Open())
        MixerView_OnChange(changes, projectChanges);
}

void MixerWnd_ApplySkin(int)
{
    if (tMIXERVIEW* v = Open())
        InvalidateRect(v->itemWindow, nullptr, FALSE);
}

void MixerWnd_UpdateMeters(int64_t play, int64_t preview)
{
    // A hidden mixer (an inactive tab of a dock bar) is not fed.
    if (tMIXERVIEW* v = Open(); v && IsWindowVisible(v->itemWindow))
        MixerView_UpdateMeters(play, preview);
}

void MixerWnd_ResetMeters()
{
    if (Open())
        MixerView_ResetMeters();
}

void MixerWnd_UpdateAutomatedControls(int64_t, int64_t)
{
    // The faders and pan read the model on every paint: what moved is drawn again.
    if (tMIXERVIEW* v = Open(); v && IsWindowVisible(v->itemWindow))
        MixerView_UpdateAutomatedControls();
}

NKRESULT Mixer_InsertAudioBus()
{
    tPROJECT* p = g_CurrentProject;
    if (!p)
        return NK_E_UNEXPECTED;
    HCURSOR old = SetCursor(Wnd_SystemCursor(IDC_WAIT));
    NKRESULT hr = BusModel_AddStrip(p, STRIPKIND_BUS, 0, 0, 1);
    SetCursor(old);
    return hr;
}

NKRESULT Mixer_ToggleDim()
{
    g_Prefs.dimMixerOutput = g_Prefs.dimMixerOutput ? 0 : 1;
    PushDim();
    ExtCtl_Notify(kExtCtlMonitor, 0, 0, nullptr, nullptr);
    if (tMIXERVIEW* v = Open())
        InvalidateRect(v->itemWindow, nullptr, FALSE);
    return NK_S_OK;
}

bool Mixer_IsDimmed()
{
    return g_Prefs.dimMixerOutput != 0;
}

bool Mixer_IsDownmixed()
{
    INKMixer* m = EngineMixer();
    if (!m)
        return false;
    int64_t v = 0;
    m->GetPref(NKPREF_DOWNMIXOUTPUT, &v);
    m->Release();
    return v != 0;
}

NKRESULT Mixer_ToggleDownmix()
{
    INKMixer* m = EngineMixer();
    if (!m)
        return NK_S_FALSE;   // no engine: nothing to switch
    int64_t v = 0;
    m->GetPref(NKPREF_DOWNMIXOUTPUT, &v);
    m->SetPref(NKPREF_DOWNMIXOUTPUT, v ? 0 : 1);
    m->Release();
    ExtCtl_Notify(kExtCtlMonitor, 0, 0, nullptr, nullptr);
    if (tMIXERVIEW* v = Open())
        InvalidateRect(v->itemWindow, nullptr, FALSE);
    return NK_S_OK;
}

NKRESULT Mixer_TogglePreviewFader()
{
    g_Prefs.masterShowPreviewFader = g_Prefs.masterShowPreviewFader ? 0 : 1;
    if (Open())
        MixerView_OnChange(0, 0);
    return NK_S_OK;
}

bool Mixer_IsPreviewFaderShown()
{
    return Open() && g_Prefs.masterShowPreviewFader != 0;
}

// Room for the master's column, and the preview's while it is shown.
int Mixer_GetPreferredWidth()
{
    return 94 + (g_Prefs.masterShowPreviewFader ? 70 : 0);
}
