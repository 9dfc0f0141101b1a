// The FX chain window's record and the operations its sources share: the chain shown, the settings
// page, the presets, the toolbar, the strip and the window, the dock item, drops and the take form.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <stdint.h>

#include <new>
#include <vector>

#include "framework/mem.h"
#include "include/project.h"
#include "include/track.h"
#include "model/bus_strips.h"
#include "model/model_util.h"
#include "model/track_fx.h"
#include "nkplugin.h"
#include "plugins/fxchain/fx_chain.h"
#include "render/event_fx_graph.h"
#include "resources/plugins_res.h"

struct tDOCKITEM;

const wchar_t kWndClass[] = L"Tovin.FxViewParent";
const wchar_t kPageClass[] = L"Tovin.FxParamPage";
const GUID kIID_IMediaParams = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};
const GUID kIID_IMediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};
constexpr int kTitleHeight = 24;
constexpr int kTabHeight = 26;
constexpr int kRowHeight = 28;
constexpr int kOwnPageWidth = 320;   // the page of sliders made for a plug-in without one
constexpr int kPresetRowHeight = 28;
constexpr int kPresetNameChars = 255;
constexpr HRESULT kOwnPreset = static_cast<HRESULT>(0x80070005);
constexpr int kSliderSteps = 1000;
constexpr int kMaxParams = 32;
constexpr int kButtonRow = 36;
constexpr UINT_PTR kPreviewTimer = 1;   // the take form follows the preview's end
// The window's own place and size, kept from one opening on a chain to the next.
constexpr int kPlacementMetric = 2000;
// The dock frame asks the window to fit its content (a double-click on the floating caption).
constexpr UINT FXCHAINWM_FITTOPAGE = 1564;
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
    SIZE pageSize{};           // the size the shown page asks for, 0 x 0 without a page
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

// The window whose message is handled (the take dialog's while it handles one); the modeless one;
// a record being destroyed.
extern tFXCHAINWND* g_FxChainWnd;
extern tFXCHAINWND* g_FxChainMain;
extern tFXCHAINWND* g_FxChainDead;
// The help context of the control last asked for help.
extern uint32_t g_FxChainLastHelp;
// The plug-in selected last in each kind of window, for the next time one opens.
extern int32_t g_FxChainRemembered[8];
// Answers the plug-in menu in place of the user (tests).
extern UINT (*g_FxChainPopupHook)(HMENU, void*);
extern void* g_FxChainPopupContext;

// Makes a window's record the one the helpers below work on, for a scope.
class CShown {
public:
    explicit CShown(tFXCHAINWND* w) : m_old(g_FxChainWnd) { g_FxChainWnd = w; }
    ~CShown() { g_FxChainWnd = m_old && m_old == g_FxChainDead ? nullptr : m_old; }
    CShown(const CShown&) = delete;
    CShown& operator=(const CShown&) = delete;

private:
    tFXCHAINWND* m_old;
};

// The chain shown (fx_chain_wnd_shown.cpp).
tFXCHAINWND* FxChainWnd_RecordOf(HWND hwnd);
CEventFxGraph* FxChainWnd_TakeGraph();
tTRACK* FxChainWnd_ShownTrack();
bool FxChainWnd_IsStripKind(uint32_t kind);
tMIXERSTRIP* FxChainWnd_ShownStrip();
tPROJECT* FxChainWnd_ShownProject();
int32_t FxChainWnd_ShownCount();
// The plug-in object at the position, counted; null past the end.
IUnknown* FxChainWnd_ShownObject(int32_t index);
// What the strip's tab stands for, to tell whether the chain changed under it.
const void* FxChainWnd_ShownIdentity(int32_t index);
bool FxChainWnd_ShownBypassed(int32_t index);
bool FxChainWnd_ShownClsid(int32_t index, GUID* clsid);
// The envelope set the shown chain's effect envelopes live in.
tENVELOPESET* FxChainWnd_ShownEnvelopes();
// A strip chain's edit opens its undo step with the strip's image.
bool FxChainWnd_BeginStripStep(tPROJECT* p, tMIXERSTRIP* strip);
// The track's own name when it has one, else "Track N".
void FxChainWnd_TrackName(const tTRACK* track, wchar_t* buffer, int capacity);

// The settings page (fx_chain_wnd_page.cpp).
void FxChainWnd_DestroyPage();
bool FxChainWnd_ShowPropertyPage(IUnknown* object);
LRESULT CALLBACK FxChainWnd_PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
bool FxChainWnd_ShowOwnPage(IUnknown* object);

// Presets (fx_chain_wnd_presets.cpp).
INkPlugInPresets* FxChainWnd_SelectedPresets();
// The preset row's buttons: the automation bypass shows for an automatable plug-in (never in a
// take's chain), enabled while it has an envelope, checked while that is bypassed.
void FxChainWnd_UpdateAutomationButton(bool presets);
// The chosen preset as one undo step; the page shows its values.
void FxChainWnd_SelectPreset(int item);
// Saves (or deletes) the preset named in the combo box.
void FxChainWnd_SaveOrDeletePreset(bool save);
// Whether the shown chain is muted: "Bypass All Audio FX" is on, or its owner does not sound.
bool FxChainWnd_IsMuted();
// The selected plug-in's page and presets; a muted chain shows "FX Muted" in their place.
void FxChainWnd_ShowPage();

// The toolbar (fx_chain_wnd_toolbar.cpp).
void FxChainWnd_UpdateToolbar();
// A toolbar made for the kind shown (the buttons differ by kind), its states set.
void FxChainWnd_RebuildToolbar();
UINT FxChainWnd_ToolbarTip(int command);
// Mute and solo of the shown assignable FX strip.
void FxChainWnd_ToggleStripSwitch(bool solo);
// The FX Automation Chooser on the shown chain, opened on the selected plug-in's tab. It is the
// window's own dialog: when it closes the window is on top again, not the frame.
void FxChainWnd_ConfigureAutomation();

// The strip and the window (fx_chain_wnd.cpp).
void FxChainWnd_FillStrip();
void FxChainWnd_Layout();
// Sizes a floating window to the page shown: it only grows, unless Shift is held or the fit was
// asked for (explicit); a docked one asks its bar only when asked for.
void FxChainWnd_FitToPage(bool explicitFit);
// Only a docked window says what its name is: a floating one has the dock frame's title above it.
bool FxChainWnd_IsDocked();
void FxChainWnd_SetBypassAt(int32_t index, bool bypassed);
// Moves the plug-in one place (left: towards the start).
void FxChainWnd_MovePlugIn(int32_t index, bool left);
// Whether the plug-in may go: asked only when it has effect envelopes and the warning is on.
bool FxChainWnd_ConfirmRemove(int32_t index);
bool FxChainWnd_RegisterClasses();
// The window's controls, on the record shown.
void FxChainWnd_CreateChildren(HWND hwnd);
// Opening or retargeting the window, and its own dialogs closing, bring it forward: its tab when
// docked, else it comes on top of the frame, active.
void FxChainWnd_BringForward();

// The dock item and opening a chain (fx_chain_wnd_dock.cpp).
// A new window is made for the kind of chain it is to show: one showing a chain takes its saved
// place and is sized to its page.
bool FxChainWnd_EnsureWindow(int activate, uint32_t kind = FXCHAINWND_EMPTY);
void FxChainWnd_Retarget(uint32_t kind, CFxChainTarget* target, const wchar_t* name, int32_t selection,
                         tPROJECT* project = nullptr);
// Runs the chooser on the target's track and replaces its chain when the user confirmed a change.
NKRESULT FxChainWnd_RunChooserOn(CFxChainTarget* target, tTRACK* track, int32_t* selection);
void FxChainWnd_StripName(tPROJECT* project, const tMIXERSTRIP* strip, wchar_t* buffer, int capacity);
// Runs the chooser on a strip's chain, the strip's graph playing each change at once, as one undo
// step when the user confirmed a change. An assignable FX strip left without plug-ins is deleted
// (a step of its own). NK_S_OK confirmed, NK_S_FALSE cancelled or unchanged.
NKRESULT FxChainWnd_RunStripChooserOn(CFxChainTarget* target, tPROJECT* project, tMIXERSTRIP* strip, int32_t* selection);

// The take form (fx_chain_wnd_take.cpp).
bool FxChainWnd_OnTakeCommand(WPARAM wp);

// A call into the selected plug-in (its parameters, its settings page) under the guard for code
// of others: one that faults is bypassed in the chain shown and reported once, and nothing is
// called in it from here again.
template <class F>
NKRESULT FxChainWnd_CallSelected(IUnknown* object, const wchar_t* operation, F&& fn)
{
    if (tTRACK* t = FxChainWnd_ShownTrack()) {
        tFXCHAINENTRY* e = TrackFx_GetAt(t, g_FxChainWnd->selected);
        if (e && TrackFx_PlugInOf(e) == object) {
            const NKRESULT hr = TrackFx_CallPlugIn(t, e, operation, fn);
            if (hr == NK_E_EXCEPTION)
                Model_OrChanges(t->pProject, 0x800000);
            return hr;
        }
    }
    if (tMIXERSTRIP* strip = FxChainWnd_ShownStrip())
        return BusFx_CallPlugIn(strip, object, operation, fn);
    bool fresh = false;
    const NKRESULT hr = PlugInGuard_Call(object, nullptr, operation, fn, &fresh);
    if (fresh)
        if (CEventFxGraph* g = FxChainWnd_TakeGraph())
            (void)g->SetBypassed(g_FxChainWnd->selected, true);
    return hr;
}
