// The FX chain window's presets: the list, choosing, saving and deleting one, and the page shown.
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

// ---- presets ------------------------------------------------------------------------------------
} // namespace

// Fills the preset combo box for the selected plug-in and applies, saves or deletes the preset
// picked there. FillPresetList rebuilds the list and stores each preset's number as item data,
// because sorting moves items away from their numbers; FxChainWnd_SelectPreset reads the number
// back from there. Everything works on g_FxChainWnd and its selected position. FxChainWnd_ShowPage
// rebuilds the page and refills the list, so a caller that wants a certain name shown fills the
// list again afterwards. The interface returned here is counted and its caller releases it; null
// means no plug-in or no presets.
INkPlugInPresets* FxChainWnd_SelectedPresets()
{
    IUnknown* object = FxChainWnd_ShownObject(g_FxChainWnd->selected);
    void* out = nullptr;
    const bool has = object &&
                     PlugInGuard_Call(object, nullptr, L"its presets were read",
                                      [&] { return object->QueryInterface(IID_INkPlugInPresets, &out); }) == S_OK &&
                     out;
    if (object)
        object->Release();
    return has ? static_cast<INkPlugInPresets*>(out) : nullptr;
}

namespace {

// Whether the plug-in offers its parameters for automation (IMediaParams and IMediaParamInfo).
bool OffersAutomation(int32_t index)
{
    // Both interfaces have to be there; one missing is enough for false. The loop runs to its end
    // either way, and each pointer obtained is released at once, since only its presence matters.
    IUnknown* object = FxChainWnd_ShownObject(index);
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

} // namespace

// The preset row's buttons: the automation bypass shows for an automatable plug-in (never in a
// take's chain), enabled while it has an envelope, checked while that is bypassed.
void FxChainWnd_UpdateAutomationButton(bool presets)
{
    // The state starts all zero, so a take's chain or a plug-in without parameters to automate
    // leaves the three automation flags off. Otherwise, exists tells whether there is an envelope
    // and active whether it is in force: exists 1 with active 0 gives automated and bypassed,
    // exists 0 gives neither.
    tFXPRESETSTATE state{};
    state.presets = presets ? 1 : 0;
    if (!FxChainWnd_TakeGraph() && OffersAutomation(g_FxChainWnd->selected)) {
        state.automatable = 1;
        int exists = 0;
        const tENVELOPESET* set = FxChainWnd_ShownEnvelopes();
        const int active = set ? Automation_IsFxAutomationActive(set, g_FxChainWnd->selected, &exists) : 0;
        state.automated = exists;
        state.bypassed = exists && !active;
    }
    FxChainWnd_SetPresetToolbarStates(g_FxChainWnd->presetBar, state);
}

namespace {

// Declared ahead because FillPresets, the entry point that also refreshes the buttons, comes
// before it.
void FillPresetList(const wchar_t* name);

// The plug-in's presets, preset 0 first and the others by name without regard to case; the item
// of that name is selected (the current preset's when no name is given, the first when none fits).
void FillPresets(const wchar_t* name)
{
    FillPresetList(name);
    // Fetched only to learn whether the plug-in has presets at all, which decides the buttons;
    // FillPresetList takes and releases its own reference.
    INkPlugInPresets* presets = FxChainWnd_SelectedPresets();
    FxChainWnd_UpdateAutomationButton(presets != nullptr);
    if (presets)
        presets->Release();
}

void FillPresetList(const wchar_t* name)
{
    HWND combo = g_FxChainWnd->presets;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    INkPlugInPresets* presets = FxChainWnd_SelectedPresets();
    const bool any = g_FxChainWnd->selected >= 0 && g_FxChainWnd->selected < FxChainWnd_ShownCount();
    EnableWindow(combo, any);
    // Without presets the box holds a single placeholder item when a plug-in is selected, and
    // stays empty and disabled when none is.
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
    // Starts as a failure so that a guarded call that stops early, or one that never asks because
    // a name was given, is not taken for a successful read of preset 0.
    HRESULT currentRead = E_FAIL;
    std::vector<std::pair<std::wstring, DWORD>> items;
    // The plug-in is held for the length of the guarded call. Names are gathered first and the
    // combo box is filled later, so only the plug-in's own calls run inside the guard. A preset
    // whose name can't be read is left out, which is why each name keeps its number beside it.
    IUnknown* object = FxChainWnd_ShownObject(g_FxChainWnd->selected);
    (void)FxChainWnd_CallSelected(object, L"its presets were read", [&]() -> HRESULT {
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
    // Preset 0 sorts ahead of everything, and two entries numbered 0 compare as equal, which keeps
    // the ordering valid for the sort. For example, (Init, 0), (warm, 1), (Bright, 2) becomes
    // Init, Bright, warm.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        if (a.second == 0 || b.second == 0)
            return a.second == 0 && b.second != 0;
        return _wcsicmp(a.first.c_str(), b.first.c_str()) < 0;
    });
    std::wstring wanted;
    if (name) {
        wanted = name;
    } else {
        // Only S_OK counts as an answer; with any other result preset 0 stands in as the current
        // one.
        if (currentRead != S_OK)
            current = 0;
        for (const auto& item : items)
            if (item.second == current)
                wanted = item.first;
    }
    // Position 0 is the fallback when no name fits. The match is exact, unlike the sort, which
    // ignores case. In the example above, current preset 1 gives the wanted name "warm" and
    // selects position 2. The position counted here is the one in items, so the combo box has to
    // keep the order of insertion.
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

} // namespace

// The chosen preset as one undo step; the page shows its values.
void FxChainWnd_SelectPreset(int item)
{
    tTRACK* t = FxChainWnd_ShownTrack();
    tMIXERSTRIP* strip = FxChainWnd_ShownStrip();
    INkPlugInPresets* presets = FxChainWnd_SelectedPresets();
    if ((!t && !strip && !FxChainWnd_TakeGraph()) || !presets || item < 0) {
        if (presets)
            presets->Release();
        return;
    }
    // The item's position is not the preset's number, so the number comes from the item data set
    // by FillPresetList.
    const DWORD index = static_cast<DWORD>(SendMessageW(g_FxChainWnd->presets, CB_GETITEMDATA, item, 0));
    // The name is read before the preset is applied; both the failure message and the final refill
    // need it.
    wchar_t name[kPresetNameChars + 1] = {};
    IUnknown* selected = FxChainWnd_ShownObject(g_FxChainWnd->selected);
    (void)FxChainWnd_CallSelected(selected, L"its presets were read",
                       [&] { return presets->GetPresetName(index, name, kPresetNameChars + 1); });
    tPROJECT* p = FxChainWnd_ShownProject();
    HRESULT hr;
    if (FxChainWnd_TakeGraph()) {
        // A take's chain keeps no undo of its own.
        hr = FxChainWnd_CallSelected(selected, L"a preset was chosen", [&] { return presets->SelectPreset(index); });
    } else if (strip) {
        // The strip path passes the project and strip to BusFx_SelectPreset and opens no edit step
        // here, unlike the track path below.
        IUnknown* object = FxChainWnd_ShownObject(g_FxChainWnd->selected);
        hr = object ? BusFx_SelectPreset(p, strip, object, static_cast<int32_t>(index), 1, 1) : E_FAIL;
        if (object)
            object->Release();
    } else {
        // The track's effect is saved before the plug-in is touched, so the undo step holds the
        // earlier values. A failed choice ends the step with NK_S_FALSE instead of NK_S_OK.
        CEditStep step(p, EDITKIND_TRACKFXPRESET);
        if (step.On())
            EditTx_SaveTrackFx(p, t, g_FxChainWnd->selected, UNDOSAVE_TRACKFX);
        {
            // Under the lock the plug-in is only guarded; it is bypassed once the lock is let go.
            CProjectLock lock(p, 1);
            hr = PlugInGuard_Call(selected, nullptr, L"a preset was chosen", [&] { return presets->SelectPreset(index); });
        }
        step.Done(SUCCEEDED(hr) ? NK_S_OK : NK_S_FALSE);
        if (hr == NK_E_EXCEPTION)
            if (tFXCHAINENTRY* e = TrackFx_GetAt(t, g_FxChainWnd->selected))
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
        // Puts the box back on the plug-in's current preset, as the user's pick is still showing
        // there.
        FillPresets(nullptr);
        return;
    }
    // For a take the project is null, so no change is flagged.
    if (p)
        Model_OrChanges(p, strip ? static_cast<uint32_t>(PRJCHG_BUSFX) : 0x800000u);
    // The page goes first because it refills the list around the current preset; the second fill
    // then selects the chosen name.
    FxChainWnd_ShowPage();
    FillPresets(name);
}

// Saves (or deletes) the preset named in the combo box.
void FxChainWnd_SaveOrDeletePreset(bool save)
{
    INkPlugInPresets* presets = FxChainWnd_SelectedPresets();
    if (!presets)
        return;
    wchar_t name[kPresetNameChars + 1] = {};
    // The text of the box is used, not its selected item, so a newly typed name can be saved.
    GetWindowTextW(g_FxChainWnd->presets, name, kPresetNameChars + 1);
    HRESULT hr = save ? presets->SavePreset(name) : presets->DeletePreset(name);
    presets->Release();
    if (hr == S_OK) {
        // After a save the list selects the saved name; after a delete that name is gone, so the
        // current preset is selected.
        FillPresets(save ? name : nullptr);
    } else if (hr == kOwnPreset) {
        wchar_t format[256];
        Model_LoadString(save ? IDS_FXWND_PRESETOWNSAVE : IDS_FXWND_PRESETOWNDELETE, format, 256);
        NkMsgBox(WindowHook_FrameWindow(), MB_OK | MB_ICONEXCLAMATION, format, name);
    }
}

// Whether the shown chain is muted: "Bypass All Audio FX" is on, or its owner does not sound.
bool FxChainWnd_IsMuted()
{
    // A take's chain is never muted here, not even by the global bypass flag, since its kind is
    // turned away first.
    if (!g_FxChainWnd || (g_FxChainWnd->kind != FXCHAINWND_TRACK && !FxChainWnd_IsStripKind(g_FxChainWnd->kind)))
        return false;
    if (g_AppFlags & APPF_BYPASSALLFX)
        return true;
    // A missing target or a failed query counts as not muted.
    int32_t muted = 0;
    return g_FxChainWnd->target && NK_SUCCEEDED(g_FxChainWnd->target->IsMuted(&muted)) && muted;
}

// The selected plug-in's page and presets; a muted chain shows "FX Muted" in their place.
void FxChainWnd_ShowPage()
{
    // The old page is removed before anything else, so none is left behind on the early returns
    // for a muted chain or an empty selection.
    FxChainWnd_DestroyPage();
    InvalidateRect(g_FxChainWnd->hwnd, nullptr, TRUE);
    g_FxChainWnd->muted = FxChainWnd_IsMuted();
    const bool any = !g_FxChainWnd->muted && g_FxChainWnd->selected >= 0 && g_FxChainWnd->selected < FxChainWnd_ShownCount();
    for (HWND w : {g_FxChainWnd->presetLabel, g_FxChainWnd->presets, g_FxChainWnd->presetBar})
        ShowWindow(w, any ? SW_SHOW : SW_HIDE);
    if (g_FxChainWnd->muted)
        return;
    FillPresets(nullptr);
    IUnknown* object = FxChainWnd_ShownObject(g_FxChainWnd->selected);
    if (!object)
        return;
    // The plug-in's property page is tried first; the window's own page is the fallback when that
    // can't be shown. The reference is held until one of them is up.
    if (!FxChainWnd_ShowPropertyPage(object))
        FxChainWnd_ShowOwnPage(object);
    object->Release();
    FxChainWnd_FitToPage(false);
}
