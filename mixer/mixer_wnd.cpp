// The Mixer's dock item (frame slot 3) and its services to the frame, the dispatcher and the
// transport: showing and closing, the change broadcast, meters, Dim, Downmix, the preview fader and
// Insert Bus.
#include "mixer/mixer.h"

#include <new>

#include "include/prefs.h"
#include "include/project.h"
#include "mixer/mixer_view.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "nkengine.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"

namespace {

constexpr uint32_t kDockFlags = 0x301;
constexpr uint32_t kSlot = 3;
// External control hears of the monitor switches.
constexpr int32_t kExtCtlMonitor = 12;

tDOCKITEM* s_Item = nullptr;
HWND s_Hwnd = nullptr;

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
    if (item != s_Item || !MixerView_Exists())
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_DESTROY || msg == WM_NCDESTROY) {
        s_Hwnd = nullptr;
        return 0;
    }
    if (msg == WM_CREATE || !s_Hwnd) {
        s_Hwnd = hwnd;
        MixerView_Attach(hwnd);
        if (msg == WM_CREATE)
            return 0;
    }
    return MixerView_WndProc(hwnd, msg, wParam, lParam);
}

void Reparent(tDOCKITEM* item, HWND host)
{
    if (item != s_Item || !host)
        return;
    s_Hwnd = host;
    MixerView_Attach(host);
}

NKRESULT Create(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    if (s_Item)
        return NK_E_FAIL;   // one mixer
    s_Item = item;
    // The item's window may come before its create operation.
    s_Hwnd = WindowHook_DockItemWindow(item);
    MixerView_Attach(s_Hwnd);
    return MixerView_Exists() ? NK_S_OK : NK_E_OUTOFMEMORY;
}

void Destroy(tDOCKITEM* item)
{
    if (item != s_Item)
        return;
    MixerView_Detach();
    s_Item = nullptr;
    s_Hwnd = nullptr;
    SurroundPanner_Refresh(1);
}

void KeyCommand(tDOCKITEM* item, int command, uint32_t, LPARAM)
{
    if (item == s_Item && s_Hwnd)
        SendMessageW(s_Hwnd, WM_COMMAND, (WPARAM)command, 0);
}

const tDOCKITEMOPS kOps = {ClientProc, Reparent, Create, Destroy, nullptr, nullptr, nullptr, KeyCommand};

bool Open()
{
    return s_Item && s_Hwnd && MixerView_Exists();
}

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

HWND MixerWnd_GetWindow()
{
    return Open() ? s_Hwnd : nullptr;
}

NKRESULT MixerWnd_Show(HWND, int close, int toggle)
{
    if (s_Item) {
        HWND h = s_Hwnd;
        const bool floating = h && !(GetWindowLongW(h, GWL_STYLE) & WS_CHILD);
        if (close || (toggle && floating && GetForegroundWindow() == GetAncestor(h, GA_ROOT))) {
            if (h)
                DestroyWindow(floating ? GetAncestor(h, GA_ROOT) : h);
        } else if (h) {
            WindowHook_DockItemActivate(s_Item);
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
    tDOCKITEM* item = WindowHook_DockItemCreate(kDockFlags, nullptr, &kOps, L"Mixer", &wp, kSlot, 0, 8, nullptr);
    if (!item || !s_Item) {
        s_Item = nullptr;
        return NK_S_FALSE;
    }
    PushDim();
    if (s_Hwnd) {
        ShowWindow(s_Hwnd, SW_SHOW);
        SetFocus(s_Hwnd);
        InvalidateRect(s_Hwnd, nullptr, FALSE);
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
    if (Open())
        InvalidateRect(s_Hwnd, nullptr, FALSE);
}

void MixerWnd_UpdateMeters(int64_t play, int64_t preview)
{
    // A hidden mixer (an inactive tab of a dock bar) is not fed.
    if (Open() && IsWindowVisible(s_Hwnd))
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
    if (Open() && IsWindowVisible(s_Hwnd))
        MixerView_UpdateAutomatedControls();
}

NKRESULT Mixer_InsertAudioBus()
{
    tPROJECT* p = g_CurrentProject;
    if (!p)
        return NK_E_UNEXPECTED;
    HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    NKRESULT hr = BusModel_AddStrip(p, STRIPKIND_BUS, 0, 0, 1);
    SetCursor(old);
    return hr;
}

NKRESULT Mixer_ToggleDim()
{
    g_Prefs.dimMixerOutput = g_Prefs.dimMixerOutput ? 0 : 1;
    PushDim();
    ExtCtl_Notify(kExtCtlMonitor, 0, 0, nullptr, nullptr);
    if (Open())
        InvalidateRect(s_Hwnd, nullptr, FALSE);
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
    if (Open())
        InvalidateRect(s_Hwnd, nullptr, FALSE);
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
