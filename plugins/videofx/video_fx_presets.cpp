// The preset row of the Video FX window: the plug-in's own presets first, the user's after them,
// loading one as an undo step, saving and deleting the user's; and a plug-in's help.
#include "plugins/videofx/video_fx_wnd_internal.h"

#include <string.h>
#include <wchar.h>

#include "nkerror.h"
#include "nkkernel.h"
#include "nkvideofx.h"
#include "model/model_util.h"
#include "model/video_fx.h"
#include "plugins/plugins.h"
#include "timeline/window_hooks.h"

namespace {

// Save and Delete give this result when the name belongs to one of the plug-in's own presets;
// SaveOrDelete answers it with a message box instead of a plain failure.
constexpr NKRESULT kOwnPreset = VIDEOFXPRESET_E_OWN;
// Size of the name buffers with the terminator, so a preset name holds at most 259 characters, the
// same limit the window sets on the combo box.
constexpr int kNameChars = 260;
const wchar_t kUntitled[] = L"(Untitled)";

// Presets need a plug-in that can stream its state, so the test is a query for IPersistStream. The
// reference it yields is released at once; a null plug-in answers false.
bool HasPersist(IUnknown* plugin)
{
    IPersistStream* persist = nullptr;
    if (!plugin || FAILED(plugin->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist))) || !persist)
        return false;
    persist->Release();
    return true;
}

IUnknown* PlugInOf(const tVIDEOFXWND* w)
{
    return w && w->currentFx ? w->currentFx->pPlugin : nullptr;
}

// The order counts: clearing the selection also empties the edit field, so the text has to be
// written after it.
void ShowUntitled(HWND combo)
{
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetWindowTextW(combo, kUntitled);
}

// Reads the edit field and not the list selection, so a name just typed counts as well as a chosen
// one. The caller's buffer must hold kNameChars characters; without a combo box the name comes
// back empty.
void PresetName(tVIDEOFXWND* w, wchar_t* name)
{
    name[0] = 0;
    if (w->presets)
        GetWindowTextW(w->presets, name, kNameChars);
    name[kNameChars - 1] = 0;
}

} // namespace

bool VideoFxWnd_HasPresets(tVIDEOFXWND* w)
{
    return HasPersist(PlugInOf(w));
}

// A nonzero refill rebuilds the list and selects the given name if it is found. Zero keeps a list
// whose count still fits and just puts the field back to "(Untitled)".
void VideoFxWnd_FillPresetList(int refill, tVIDEOFXWND* w, const wchar_t* name)
{
    if (!w || !w->presets)
        return;
    // This flag works once: LoadPreset sets it so that the notice caused by its own load does not
    // wipe the name just chosen. It is cleared here, and the next call fills as usual.
    if (w->flags & VFXWF_SKIPPRESETFILL) {
        w->flags &= ~VFXWF_SKIPPRESETFILL;
        return;
    }
    IUnknown* plugin = PlugInOf(w);
    if (!plugin || !HasPersist(plugin)) {
        ShowWindow(w->presets, SW_HIDE);
        ShowWindow(w->presetBar, SW_HIDE);
        w->presetsShown = false;
        return;
    }
    if (refill)
        SendMessageW(w->presets, CB_RESETCONTENT, 0, 0);
    const int32_t n = VideoFxPreset_GetCount(plugin, plugin);
    bool fill = true;
    if (!refill) {
        // With 12 entries in the list and 12 presets the entries stay as they are; with 12 against
        // 13 the list is emptied and filled below.
        if (SendMessageW(w->presets, CB_GETCOUNT, 0, 0) == n) {
            ShowUntitled(w->presets);
            fill = false;
        } else {
            SendMessageW(w->presets, CB_RESETCONTENT, 0, 0);
        }
    }
    if (fill) {
        if (n == 0) {
            ShowUntitled(w->presets);
        } else {
            int32_t select = -1;
            for (int32_t i = 0; i < n; ++i) {
                wchar_t text[kNameChars] = L"";
                int32_t length = kNameChars - 1;
                if (NK_FAILED(VideoFxPreset_GetName(plugin, plugin, i, text, &length)))
                    continue;
                // A preset whose name cannot be read is skipped, so list positions can fall behind
                // i. The position to select is therefore the one the combo box returns.
                const LRESULT at = SendMessageW(w->presets, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
                if (name && select < 0 && wcscmp(text, name) == 0)
                    select = static_cast<int32_t>(at);
            }
            if (select >= 0)
                SendMessageW(w->presets, CB_SETCURSEL, select, 0);
            else
                ShowUntitled(w->presets);
        }
    }
    const bool wasShown = w->presetsShown;
    w->presetsShown = true;
    // The layout runs again just when the row goes from hidden to shown; a plain refill leaves the
    // geometry alone.
    if (!wasShown)
        VfxLayout_Run(w);
}

NKRESULT VideoFxWnd_LoadPreset(tVIDEOFXWND* w, int index)
{
    IUnknown* plugin = PlugInOf(w);
    wchar_t name[kNameChars] = L"";
    // A text of 260 characters or more would not fit the buffer and is not fetched. An index that
    // is out of range gives a length of -1, passes the test, and leaves the name empty, which ends
    // the load below.
    if (w && w->presets && index >= 0 && SendMessageW(w->presets, CB_GETLBTEXTLEN, index, 0) < kNameChars)
        SendMessageW(w->presets, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(name));
    if (!name[0] || !plugin || !HasPersist(plugin))
        return NK_E_FAIL;
    tNKVIDEOFILTERCACHE* fx = w->currentFx;
    // Notices of keyframe changes still waiting are older than the load: handled first, they do
    // not take the one refill the load skips.
    MSG msg;
    while (w->hwnd && PeekMessageW(&msg, w->hwnd, VFXWM_KEYFRAMESCHANGED, VFXWM_KEYFRAMESCHANGED, PM_REMOVE))
        DispatchMessageW(&msg);
    // The dispatched messages run window code that may have closed the window or changed the
    // plug-in, so both are compared before anything is edited.
    if (VideoFxWnd_Get() != w || w->currentFx != fx)
        return NK_E_FAIL;
    VideoFxWnd_BeginUndo(w, VFXEDIT_PRESET);
    // The image must be taken before the load, since it is the state an undo goes back to.
    VideoFxWnd_SaveUndoImage(w);
    w->flags |= VFXWF_SKIPPRESETFILL;
    NKRESULT hr = VideoFxPreset_Load(plugin, plugin, name);
    if (NK_SUCCEEDED(hr)) {
        const LRESULT at = SendMessageW(w->presets, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(name));
        if (at >= 0)
            SendMessageW(w->presets, CB_SETCURSEL, at, 0);
        // The plug-in's values at the edit time become its keyframe there, as a change of its own.
        INkVideoHostContext* host = nullptr;
        if (fx->pHostContext &&
            SUCCEEDED(fx->pHostContext->QueryInterface(IID_INkVideoHostContext, reinterpret_cast<void**>(&host)))) {
            host->OnParamsChanged();
            host->Release();
        }
    } else {
        // A failed load must take the flag back, or the next genuine refill would be skipped in
        // its place.
        w->flags &= ~VFXWF_SKIPPRESETFILL;
    }
    // Zero after a failure lets the step be dropped, so no empty entry stays in the undo history.
    VideoFxWnd_EndUndo(w, NK_SUCCEEDED(hr) ? 1 : 0);
    if (VideoFxWnd_Get() == w)
        VideoFxWnd_SelectPlugIn(w, -2);
    return hr;
}

// Shared path of saving and deleting. An empty name, no plug-in or one without a stream form gives
// NK_S_FALSE, with nothing done and no message.
static NKRESULT SaveOrDelete(tVIDEOFXWND* w, bool save)
{
    IUnknown* plugin = PlugInOf(w);
    wchar_t name[kNameChars];
    PresetName(w, name);
    if (!name[0] || !plugin || !HasPersist(plugin))
        return NK_S_FALSE;
    const NKRESULT hr = save ? VideoFxPreset_Save(plugin, plugin, name) : VideoFxPreset_Delete(plugin, plugin, name);
    if (hr == kOwnPreset) {
        NkMsgBox(WindowHook_FrameWindow(), MB_OK | MB_ICONEXCLAMATION,
                 save ? L"The preset '%s' is part of the plug-in and cannot be saved or replaced. Please enter a unique "
                        L"name for the custom preset."
                      : L"The preset '%s' is part of the plug-in and cannot be deleted.",
                 name);
        return hr;
    }
    if (NK_FAILED(hr))
        return hr;
    // Other windows showing presets of this class refresh their lists.
    Model_OrGeneralChanges(VFX_CHANGE_PRESETS);
    // After a save the list is rebuilt with the saved name selected; after a delete there is no
    // name to look for and the field shows "(Untitled)".
    VideoFxWnd_FillPresetList(1, w, save ? name : nullptr);
    return hr;
}

NKRESULT VideoFxWnd_SavePreset(tVIDEOFXWND* w)
{
    return SaveOrDelete(w, true);
}

NKRESULT VideoFxWnd_DeletePreset(tVIDEOFXWND* w)
{
    return SaveOrDelete(w, false);
}

void VideoFxWnd_ShowPlugInHelp(tVIDEOFXWND* w)
{
    // A plug-in without a page has no help.
    if (!w || !w->currentFx || (w->flags & VFXWF_NOPAGE))
        return;
    wchar_t name[260] = L"";
    PlugInTree_GetVideoPlugInName(name, w->currentFx, 260);
    // The built-in plug-ins bring no help file of their own.
    if (name[0])
        NkMsgBox(WindowHook_FrameWindow(), MB_OK | MB_ICONEXCLAMATION, L"The %s plug-in does not include help information.",
                 name);
    else
        NkMsgBox(WindowHook_FrameWindow(), MB_OK | MB_ICONEXCLAMATION, L"%s", L"This plug-in does not include help information");
}
