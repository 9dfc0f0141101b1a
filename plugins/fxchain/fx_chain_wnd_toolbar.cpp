// The FX chain window's toolbar: its buttons for the kind shown, their states and tips.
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

// ---- the toolbar ---------------------------------------------------------------------------------

// Whether a plug-in of the shown chain has parameters that envelopes can automate.
bool AnyAutomatable()
{
    // A shown track is answered from its model entries alone, and both results in this branch are
    // final. The loop further down serves the other kinds and has to ask the live plug-in objects.
    if (tTRACK* t = FxChainWnd_ShownTrack()) {
        for (int32_t i = 0, n = TrackFx_GetCount(t); i < n; ++i)
            if (TrackFx_IsAutomatable(TrackFx_GetAt(t, i)))
                return true;
        return false;
    }
    for (int32_t i = 0, n = FxChainWnd_ShownCount(); i < n; ++i) {
        // The object arrives with a reference that this pass must give back, also when the
        // function returns early.
        IUnknown* u = FxChainWnd_ShownObject(i);
        IUnknown* info = nullptr;
        // Three things must hold: there is an object, the guarded query returns exactly S_OK, and
        // an interface pointer was really stored. The query runs the plug-in's own code, so it
        // goes through PlugInGuard_Call instead of being called directly.
        const bool has = u &&
                         PlugInGuard_Call(u, nullptr, L"its parameters were read", [&] {
                             return u->QueryInterface(kIID_IMediaParamInfo, reinterpret_cast<void**>(&info));
                         }) == S_OK &&
                         info;
        // The pointer is tested here and not the result, so an interface stored alongside another
        // return code is released too.
        if (info)
            info->Release();
        if (u)
            u->Release();
        // The answer was kept in a flag so that both references are gone before this return.
        if (has)
            return true;
    }
    return false;
}

// Null when there is no window, when it shows another kind, or when the strip has no engine
// object, so callers need just one test.
INKMixerStrip* ShownEngineStrip()
{
    tMIXERSTRIP* strip = g_FxChainWnd && g_FxChainWnd->kind == FXCHAINWND_ASSIGNABLE ? FxChainWnd_ShownStrip() : nullptr;
    return strip ? strip->pEngine : nullptr;
}

} // namespace

// Collects the whole state in a zeroed record and hands it to the toolbar in one call. The window
// must exist, because g_FxChainWnd is used without a test.
void FxChainWnd_UpdateToolbar()
{
    tFXTOOLSTATE state{};
    state.kind = g_FxChainWnd->kind;
    // Without an engine strip, hasStrip, muted and soloed all stay 0.
    if (INKMixerStrip* engine = ShownEngineStrip()) {
        state.hasStrip = 1;
        // S_FALSE is a success code as well, so the comparison must be with S_OK. Any other result
        // reads as off.
        state.muted = engine->IsMuted() == S_OK;
        state.soloed = engine->IsSolo() == S_OK;
    }
    state.count = FxChainWnd_ShownCount();
    state.automatable = AnyAutomatable();
    // The preview fields are filled just for a take's chain. This block has to come after the
    // automatable assignment above, since it overrides it.
    if (FxChainWnd_TakeGraph()) {
        g_FxChainWnd->previewing = Transport_IsPreviewPlaying();
        state.previewing = g_FxChainWnd->previewing ? 1 : 0;
        state.loop = EventFxPreview_IsLooped() ? 1 : 0;
        state.automatable = 0;   // a take's chain has no automation
    }
    FxChainWnd_SetToolbarStates(g_FxChainWnd->toolbar, state);
}

// A toolbar made for the kind shown (the buttons differ by kind), its states set.
void FxChainWnd_RebuildToolbar()
{
    // The buttons are made again when the kind has changed or no toolbar exists yet. Otherwise the
    // present window is kept and just its states are refreshed.
    if (g_FxChainWnd->toolbarKind != g_FxChainWnd->kind || !g_FxChainWnd->toolbar) {
        if (g_FxChainWnd->toolbar)
            DestroyWindow(g_FxChainWnd->toolbar);
        g_FxChainWnd->toolbar = FxChainWnd_CreateToolbar(g_FxChainWnd->hwnd, g_FxChainWnd->kind);
        g_FxChainWnd->toolbarKind = g_FxChainWnd->kind;
        // A new toolbar window has not been placed yet, so the layout runs in this branch only.
        FxChainWnd_Layout();
    }
    FxChainWnd_UpdateToolbar();
}

// Maps a button's command to the string id of its tip. 0 means that the command has no tip.
UINT FxChainWnd_ToolbarTip(int command)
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
void FxChainWnd_ToggleStripSwitch(bool solo)
{
    // Other kinds have no such switch, and a strip without an engine object has no state to flip,
    // so both leave without a change.
    tMIXERSTRIP* strip = g_FxChainWnd->kind == FXCHAINWND_ASSIGNABLE ? FxChainWnd_ShownStrip() : nullptr;
    if (!strip || !strip->pEngine)
        return;
    // The new state is the opposite of what the engine reports, not of what the button shows: S_OK
    // asks for 0, any other answer for 1.
    if (solo)
        (void)MixerStrip_SetSolo(g_FxChainWnd->project, strip, strip->pEngine->IsSolo() == S_OK ? 0 : 1, 0);
    else
        (void)MixerStrip_SetMute(g_FxChainWnd->project, strip, strip->pEngine->IsMuted() == S_OK ? 0 : 1, 0);
    // The buttons are read back from the engine, so they show what really took effect.
    FxChainWnd_UpdateToolbar();
}

// The FX Automation Chooser on the shown chain, opened on the selected plug-in's tab. It is the
// window's own dialog: when it closes the window is on top again, not the frame.
void FxChainWnd_ConfigureAutomation()
{
    HWND owner = GetAncestor(g_FxChainWnd->hwnd, GA_ROOT);
    if (tTRACK* t = FxChainWnd_ShownTrack())
        (void)FxParamChooser_RunForTrack(owner, t, &t->envelopes, g_FxChainWnd->selected);
    else if (tMIXERSTRIP* strip = FxChainWnd_ShownStrip()) {
        // A strip without an envelope set gets no dialog, yet the refresh below still runs.
        if (tENVELOPESET* set = FxChainWnd_ShownEnvelopes())
            (void)FxParamChooser_RunForBus(owner, strip, set, g_FxChainWnd->selected);
    }
    // The window may have gone or begun to close while the chooser was open, so the global is
    // tested again before it is used.
    if (!g_FxChainWnd || g_FxChainWnd->closing)
        return;
    FxChainWnd_UpdateToolbar();
    FxChainWnd_BringForward();
}
