// The audio FX chain window and what leads to it: chain targets that re-find a chain's owner, the
// chooser run on a track's chain, and the replacement of the chain as one undo step.
// User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "model/fx_automation.h"
#include "nklist.h"
#include "plugins/chooser/plugin_chain.h"
#include "plugins/chooser/plugin_chooser.h"
#include "result.h"

class CEventFxGraph;
struct tEVENT;
struct tENVELOPE;
struct tENVELOPESET;
struct tFXCHAINENTRY;
struct tMIXERSTRIP;
struct tPROJECT;
struct tTRACK;

// Window kinds.
enum EFXCHAINWNDKIND : uint32_t {
    FXCHAINWND_NONE = 0,    // a track that is not an audio track
    FXCHAINWND_EMPTY = 1,
    FXCHAINWND_TRACK = 2,
    FXCHAINWND_ASSIGNABLE = 3,   // an assignable FX strip
    FXCHAINWND_STRIP = 4,        // the master or a bus
    FXCHAINWND_TAKE = 5,         // a take's chain in the modal take FX chain dialog
};

// Control ids of the chain window.
enum : int {
    IDC_FXWND_TOOLBAR = 203,   // the chain toolbar
    IDC_FXWND_STRIP = 205,
    IDC_FXWND_AUTOSEP = 219,   // the separator before the automation button
    IDC_FXWND_MUTE = 400,
    IDC_FXWND_SOLO = 401,
    IDC_FXWND_PREVIEW = 408,   // "Preview" / "Stop Preview" (take chains)
    IDC_FXWND_LOOP = 411,      // "Loop Preview" (take chains)
    IDC_FXWND_AUTOMATION = 413,   // "Configure FX Automation..."
    IDC_FXWND_PRESET = 207,    // the preset combo box
    IDC_FXWND_BYPASS = 220,
    IDC_FXWND_CHAIN = 403,     // "Plug-In Chain..."
    IDC_FXWND_SAVEPRESET = 404,
    IDC_FXWND_DELETEPRESET = 405,
    IDC_FXWND_HELP = 406,          // "Plug-In Help"
    IDC_FXWND_PRESETBAR = 208,     // the preset toolbar
    IDC_FXWND_AUTOBYPASS = 409,    // "Bypass FX Automation" (a check button)
    IDC_FXWND_AUTOBYPASSSEP = 410, // the separator before it
    IDC_FXWND_REMOVE = 412,
    IDC_FXWND_PAGE = 99,
    IDC_FXWND_PARAM0 = 1000,   // our own page: one slider per parameter
    IDC_FXWND_VALUE0 = 1064,   // and the value text beside each (after the 32 sliders and 32 labels)
};

// The chain toolbar: its buttons by window kind (command, image of the command icons, style).
struct tFXTOOLBUTTON {
    int  command;
    int  image;
    BYTE style;
};
// What the toolbar's states follow.
struct tFXTOOLSTATE {
    uint32_t kind;
    int      hasStrip;      // mute and solo follow the strip
    int      muted;
    int      soloed;
    int      automatable;   // a plug-in of the chain has automatable parameters
    int      previewing;    // take chains: a preview plays
    int      loop;          // take chains: the preview loops
    int32_t  count;         // plug-ins in the chain
};
const tFXTOOLBUTTON* FxChainWnd_GetToolbarButtons(uint32_t kind, int32_t* count, int32_t* separators);
HWND     FxChainWnd_CreateToolbar(HWND parent, uint32_t kind);
void     FxChainWnd_SetToolbarStates(HWND toolbar, const tFXTOOLSTATE& state);
// The preset toolbar: Save Preset, Delete Preset, Bypass FX Automation and Plug-In Help.
HWND     FxChainWnd_CreatePresetToolbar(HWND parent);
// Its states: the preset buttons follow the plug-in's presets; the automation button shows for a
// plug-in with automatable parameters, enabled while it has an envelope, checked while bypassed.
struct tFXPRESETSTATE {
    int presets;
    int automatable;
    int automated;
    int bypassed;
};
void     FxChainWnd_SetPresetToolbarStates(HWND toolbar, const tFXPRESETSTATE& state);
// The plug-in's help folder from its class registration (its HelpDir, else the folder of its
// server): the length of the folder, 0 when the class is not registered.
int      PlugInHelp_FindHelpDir(const GUID& clsid, wchar_t* buffer, int length);
// The command of the toolbar button under a screen point, 0 for none.
int      FxChainWnd_ToolbarButtonAt(HWND toolbar, POINT screen);

// The clip lamps ("Ruvo.ClipMeters"): two lamps drawn from a strip of six cells of a memory
// bitmap, cells 0 to 2 lit and 3 to 5 unlit. The first lamp (top left) shows the second state from
// cell 2 or 5; the other (at the bottom of a tall window, else at the right) the first state from
// cell 0 or 3. The window is created with its record as creation parameter and frees it.
constexpr int kClipMeterCells = 6;
struct tCLIPMETERS {
    HDC     dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    SIZE    cell;
    int     state[2];
    int     drawn[2];   // the states last painted
};
bool     ClipMeters_Register();
tCLIPMETERS* ClipMeters_CreateRecord(int cellWidth, int cellHeight);
void     ClipMeters_SetStates(HWND hwnd, int first, int second);
LRESULT CALLBACK ClipMeters_WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Re-finds the owner of a chain on every call, so it survives the owner's deletion and return
// through undo: while the owner is missing every query answers "no plug-ins" or 0x8000FFFF.
class CFxChainTarget {
public:
    virtual ~CFxChainTarget() = default;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual int HasPlugIns() = 0;
    virtual NKRESULT ReopenChainWindow() = 0;
    virtual NKRESULT GetChangeCount(int32_t* count) = 0;
    virtual NKRESULT BumpChangeCount() = 0;
    virtual NKRESULT IsMuted(int32_t* muted) = 0;
    // The owner as it is now, or null (a strip's target finds no track, a track's no strip).
    virtual tTRACK* FindTrack() { return nullptr; }
    virtual tMIXERSTRIP* FindStrip() { return nullptr; }
};

CFxChainTarget* FxChainTarget_CreateForTrack(tTRACK* track, const int32_t anchor[2]);
// A strip's target re-finds the strip of its kind and index in the project it was made for.
CFxChainTarget* FxChainTarget_CreateForStrip(tPROJECT* project, const tMIXERSTRIP* strip);
// Opens the chain window on the master, a bus or an assignable FX strip of the current project
// (running the chooser first when its chain is empty).
NKRESULT FxChainTarget_OpenBus(tMIXERSTRIP* strip, const RECT* animRect, int openChooser, int activate,
                               int ignoreShift, int32_t initialSelection);
NKRESULT FxChainWnd_OpenBus(HWND frame, CFxChainTarget* target, tMIXERSTRIP* strip, HWND focus, const RECT* animRect,
                            int openChooser, int activate, int ignoreShift, int32_t initialSelection);
// Opens the chain window on a track (running the chooser first when its chain is empty).
NKRESULT FxChainTarget_OpenTrack(void* view, tTRACK* track, const RECT* animRect, const int32_t* anchor,
                                 int openChooser, int activate, int ignoreShift, int32_t initialSelection);

NKRESULT FxChainWnd_OpenTrack(HWND frame, CFxChainTarget* target, void* view, tTRACK* track, int32_t stripIndex,
                              const int32_t* anchor, HWND focus, const RECT* animRect, int openChooser, int activate,
                              int ignoreShift, int32_t initialSelection);
// The view command: opens the window empty, or brings it forward (from a menu: closes it).
int      FxChainWnd_Toggle(HWND frame, int fromMenu);
void     FxChainWnd_Close();
void     FxChainWnd_ShowEmpty(int keepTarget);
void     FxChainWnd_OnChanges(uint32_t changes, uint32_t projectChanges);
void     FxChainWnd_Refresh();
void     FxChainWnd_RefreshNames();
// The help topic F1 asked for last in the window (0: none); the window has no help file to open.
uint32_t FxChainWnd_GetLastHelpContext();
// The window, its kind and the selected plug-in (for the frame and tests); null when closed.
HWND     FxChainWnd_GetWindow();
uint32_t FxChainWnd_GetKind();
// The text of the window's title bar (the caption before the name only while docked); its length.
int      FxChainWnd_GetTitle(wchar_t* buffer, int capacity);
int32_t  FxChainWnd_GetSelection();
// Selects a plug-in of the shown chain and shows its page.
void     FxChainWnd_SelectPlugIn(int32_t index);
// Sets the selected plug-in's automated parameters to their envelopes' values at the main
// timeline's cursor (not while the transport plays, nor in a take's chain); no undo step.
void     FxChainWnd_SyncParamsToCursor();
// Runs the chooser on the shown track's chain: 0 confirmed, 1 cancelled, negative on failure.
NKRESULT FxChainWnd_RunChooser(int32_t* selection);

// While the chooser runs on a track's chain the track plays what the chooser shows: the track's
// chain is set from the chooser's list after every change (the plug-ins it kept are the same
// instances, a removed one waits aside). Finish puts the track's own chain back as it was and frees
// the plug-ins added meanwhile, so that OK can then replace the chain as one undo step.
class CTrackChainGraph final : public IPlugInChainGraph {
public:
    explicit CTrackChainGraph(tTRACK* track);
    ~CTrackChainGraph() override;
    NKRESULT SetPlugInList(const tPLUGINCHAIN* chain) override;
    NKRESULT SavePackage(tFXPACKAGEINFO* info) override;
    void Finish();

private:
    struct tMADE {
        const tPLUGINCHAINENTRY* from;
        GUID clsid;
        tFXCHAINENTRY* entry;
    };
    void SetList(const std::vector<tFXCHAINENTRY*>& order);
    tTRACK* m_track;
    std::vector<tFXCHAINENTRY*> m_original;
    std::vector<tMADE> m_made;
    bool m_changed = false;
};

// While the chooser runs on a strip's chain the strip's graph is set from the chooser's list after
// every change (the same instances for the plug-ins it kept, a removed one held aside), and the
// effect envelopes of the strip's row follow their plug-ins; those of a removed plug-in are set
// aside. Finish(true) keeps the chain and lets the set-aside envelopes go; Finish(false) puts the
// graph and every envelope back as they were when the chooser opened.
class CStripChainGraph final : public IPlugInChainGraph {
public:
    CStripChainGraph(tPROJECT* project, tMIXERSTRIP* strip);
    ~CStripChainGraph() override;
    NKRESULT SetPlugInList(const tPLUGINCHAIN* chain) override;
    NKRESULT SavePackage(tFXPACKAGEINFO* info) override;
    void Finish(bool keep);

private:
    struct tMADE {
        const tPLUGINCHAINENTRY* from;
        GUID clsid;
        IUnknown* plugIn;   // counted
    };
    struct tENVMARK {
        tENVELOPE* envelope;
        int32_t original;
    };
    NKRESULT SetList(const std::vector<IUnknown*>& order, const std::vector<int32_t>& enabled);
    tPROJECT* m_project;
    tMIXERSTRIP* m_strip;
    std::vector<IUnknown*> m_original;   // counted
    std::vector<int32_t> m_enabled;
    std::vector<tMADE> m_made;
    std::vector<tENVMARK> m_envelopes;
    bool m_changed = false;
    bool m_finished = false;
};
// The strip's chain as a chain list (positions = the graph's order).
tPLUGINCHAIN* PlugInChain_FromStrip(tMIXERSTRIP* strip, int32_t maximum);

// Suspends (1) or resumes (0) the transport around a change of a chain the engine plays.
void     FxChain_SuspendTransport(int suspend);
// Commands of a plug-in's context menu in the chain window (a plug-in of the chain: first + index).
enum : UINT {
    ID_FXMENU_BYPASS = 32496,
    ID_FXMENU_MOVELEFT = 32497,
    ID_FXMENU_MOVERIGHT = 32498,
    ID_FXMENU_REMOVE = 32499,
    ID_FXMENU_PLUGIN_FIRST = 43300,
    ID_FXMENU_PLUGIN_LAST = 43499,
};
// The context menu of the shown track's plug-in at the index (null without one); the caller
// destroys it.
HMENU    FxChainWnd_BuildPlugInMenu(int32_t index);
// Carries out a command of that menu on the plug-in at the index: each edit is one undo step.
void     FxChainWnd_OnPlugInMenu(int32_t index, UINT command);
// Removes the plug-in (asking first when it has effect envelopes) as one undo step.
void     FxChainWnd_RemovePlugIn(int32_t index);
// Tests stand in for the user choosing from a popup menu: the command chosen, 0 for none.
void     FxChainWnd_SetPopupHook(UINT (*choose)(HMENU menu, void* context), void* context);

// The take FX chain dialog: the chain window's modal form on a take's graph, edited in place (no
// undo), with OK, Cancel, a preview of the event through the chain and its loop switch. An empty
// graph (or openChooser, or Shift unless ignoreShift) runs the chooser first; a graph still empty
// opens no dialog (-1). Results: 1 OK, 2 Cancel (also OK on an empty chain, and closing), 3 OK
// with Ctrl held. Any preview is ended before it returns.
int      FxChainDlg_RunForTake(HWND owner, tEVENT* event, CEventFxGraph* graph, int openChooser, int ignoreShift);
// The running take dialog (null when none), ending it, and a hook called once it is shown.
HWND     FxChainDlg_GetTakeWindow();
void     FxChainDlg_EndTake(int result);
void     FxChainDlg_SetTakeOpenedHook(void (*opened)(HWND dialog));

// Whether the window is the chain window or one of its children.
bool     FxChainWnd_Contains(HWND hwnd);
// The chain window's drop handler for dragged plug-ins (a list of plug-in tree nodes, a screen point
// and a drop phase): they go into the shown track's chain before the tab under the point (one undo
// step; what could not be added is told in one box). Over the window it answers whether a drop is
// possible.
LRESULT  FxChainWnd_OnDrop(const tNKLIST* list, POINT screen, int phase);

// Replaces the track's chain by the chain list as one undo step (the plug-ins the list kept stay
// the same instances; new ones are created from their class ids). A plug-in that cannot be placed
// is dropped and counted in *dropped. The track's effect envelopes follow their plug-ins; those of
// removed plug-ins go.
NKRESULT FxChain_ApplyToTrack(tPROJECT* project, tTRACK* track, const tPLUGINCHAIN* chain, int32_t* dropped);

// Effect-parameter envelopes of a track's chain.
void     Automation_RemapTrackFxEnvelopes(const tFXREMAPPAIR* pairs, int32_t count, tTRACK* track);
void     Automation_FormatFxEnvelopeName(const tTRACK* track, int32_t plugIn, const wchar_t* param, wchar_t* buffer,
                                         int length);
bool     Automation_HasFxEnvelopes(const tENVELOPESET* set);
// Whether the lowest effect envelope kind that exists belongs to the plug-in.
bool     Automation_FirstFxEnvelopeIsPlugIn(const tENVELOPESET* set, int32_t plugIn);
// 1 when the plug-in's first envelope is not bypassed; exists tells whether it has one.
int      Automation_IsFxAutomationActive(const tENVELOPESET* set, int32_t plugIn, int* exists);
// Bypasses or restores all of the plug-in's envelopes (the first decides); the new active state,
// 1 when the plug-in has none.
int      Automation_ToggleFxAutomationBypass(tENVELOPESET* set, int32_t plugIn, tPROJECT* project);
// Sets every automated parameter of the track's plug-ins to its envelope's value at the time.
void     Automation_ApplyFxEnvelopesAt(tTRACK* track, int64_t time);
void     Automation_RemoveAllFxEnvelopes(tTRACK* track);
