// The Video FX window: the one tool window in which the user edits a video effect chain (of an
// event, a track, its mask, the video output, a media file, an event's fades or a track's
// compositing), with a tab per plug-in, the current plug-in's page and a keyframe strip whose rows
// are the chain's plug-ins. Other windows open it on a target, detach it before an edit that may
// remove the target, and it finds the target again by its identity at its next paint.
//
// The keyframe source the strip edits is the video-FX operation table (video_fx_keys.cpp).
// User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nkvideofx.h"
#include "plugins/plugins.h"
#include "result.h"
#include "tracks/keyframes/keyframe_source.h"

struct tKEYFRAMESTRIP;
struct tPROJECT;

// Target kinds; 10 is reserved for parent track motion and ignored here.
enum EVIDEOFXTARGET : int32_t {
    VFXTARGET_NONE = 0,
    VFXTARGET_EVENT = 1,
    VFXTARGET_TRACK = 2,
    VFXTARGET_TRACKMASK = 3,
    VFXTARGET_OUTPUT = 4,
    VFXTARGET_GENERATOR = 5,
    VFXTARGET_MEDIA = 6,
    VFXTARGET_FADEIN = 7,
    VFXTARGET_FADEOUT = 8,
    VFXTARGET_COMPOSITE = 9,
    VFXTARGET_PARENTMOTION = 10,
    VFXTARGET_PARENTCOMPOSITE = 11,
};

// Window flags.
enum : uint32_t {
    VFXWF_DESTROYING = 0x001,
    VFXWF_NOPAGE     = 0x002,
    VFXWF_UNDOOPEN   = 0x008,
    VFXWF_DETACHED   = 0x010,
    VFXWF_DROPFRAME  = 0x400,       // the frame of a drop is drawn around the tabs
    VFXWF_SKIPPRESETFILL = 0x800,   // a preset was loaded from the list: keep its name shown once
};

// Commands of the tab's menu and of the chain menu.
enum : UINT {
    VFXCMD_BYPASS = 32496, VFXCMD_MOVELEFT = 32497, VFXCMD_MOVERIGHT = 32498, VFXCMD_REMOVE = 32499,
    VFXCMD_SELECTFIRST = 43300,   // + the plug-in's index
    VFXCMD_CHOOSER = 32713, VFXCMD_BYPASSALL = 32714, VFXCMD_ENABLEALL = 32715, VFXCMD_DELETEALL = 32716,
};

// Answers a popup menu in place of tracking it (tests); 0 chooses nothing.
typedef UINT (*PFNVFXPOPUP)(HMENU menu, void* context);

// Private messages of the window.
enum : UINT {
    VFXWM_FITTOPAGE       = 1564,
    VFXWM_SHOWEVENT       = 1641,
    VFXWM_SHOWTRACK       = 1642,
    VFXWM_RELEASEOWNER    = 1643,
    VFXWM_REFRESHOWNER    = 1644,
    VFXWM_SHOWOUTPUT      = 1645,
    VFXWM_SHOWMEDIA       = 1646,
    VFXWM_KEYFRAMESCHANGED = 1647,
    VFXWM_CURSORMOVED     = 1648,
    VFXWM_SHOWGENERATOR   = 1649,
    VFXWM_SHOWFADEIN      = 1650,
    VFXWM_SHOWFADEOUT     = 1651,
};

// Child control ids.
enum : int {
    IDC_VFX_TABS = 1000, IDC_VFX_PRESETS = 1001, IDC_VFX_PRESETBAR = 1002, IDC_VFX_TOOLBAR = 1003,
    IDC_VFX_STRIP = 1009, IDC_VFX_VIEW = 1041, IDC_VFX_PAGE = 1039, IDC_VFX_OVERLAY = 1052, IDC_VFX_GRIP = 1011,
    // Toolbar buttons.
    IDC_VFX_SAVEPRESET = 1200, IDC_VFX_DELETEPRESET = 1201, IDC_VFX_HELP = 1202, IDC_VFX_REMOVE = 1205,
    IDC_VFX_CHAIN = 1206, IDC_VFX_BYPASS = 1207, IDC_VFX_MEDIAPROPS = 1222,
    // The generator bar's fields.
    IDC_VFX_GENWIDTH = 1543, IDC_VFX_GENHEIGHT = 1544, IDC_VFX_GENLENGTH = 1912,
    // The strip's own tools.
    IDC_VFX_STRIPSYNC = 1010, IDC_VFX_STRIPSTART = 1020, IDC_VFX_STRIPEND = 1021,
    IDC_VFX_OWNPAGE = 1098,  // a plug-in's own page under the sliders
    IDC_VFX_PARAM0 = 1100,   // + 2 x parameter: the slider; + 1 its value text
};

// The badge's tool in the toolbar's tooltip.
#define VFX_BADGE_TOOL 1050u
// The one-shot timer that refreshes the edit time and the strip's length after changes.
#define VFX_TIMER_REFRESH 103u

// Edit kinds of the window's undo steps.
enum : int32_t {
    VFXEDIT_PARAM = 589, VFXEDIT_KEYFRAME = 590, VFXEDIT_PRESET = 591, VFXEDIT_CHAIN = 594, VFXEDIT_REMOVE = 578,
    VFXEDIT_REMOVETRANSITION = 575, VFXEDIT_ENABLE = 592, VFXEDIT_DISABLE = 593,
    VFXEDIT_ADD = 576,
};

// The change bit the window raises when keyframes changed.
#define VFX_CHANGE_KEYFRAMES 0x40000u
// The change bit of the application's time display.
#define VFX_CHANGE_TIMEDISPLAY 0x80u
// The change bit of a saved or deleted user preset: lists of presets refresh.
#define VFX_CHANGE_PRESETS 0x100u

struct tVIDEOFXWND;

tVIDEOFXWND* VideoFxWnd_Get();
HWND     VideoFxWnd_GetWindow(tVIDEOFXWND* wnd);
tKEYFRAMESTRIP* VideoFxWnd_GetStrip(tVIDEOFXWND* wnd);
// Opens (or retargets) the window on a source's kind, owner and preferred index; runs the chooser
// when forced or the chain is empty. 1 when a window is open afterwards.
int      VideoFxWnd_OpenSource(const tKEYFRAMESOURCE* source, int forceChooser, const RECT* from);
// Opens the window on a track's compositing chain (its parent chain when parent is nonzero): the
// chain's first plug-in when it holds one (the frame is told to redraw), else null.
tNKVIDEOFILTERCACHE* VideoFxWnd_OpenCompositeMode(struct tTRACK* track, const RECT* from, int parent);
void     VideoFxWnd_SetTarget(tVIDEOFXWND* wnd, tKEYFRAMESOURCE* source);
void     VideoFxWnd_GetTarget(tVIDEOFXWND* wnd, tKEYFRAMESOURCE* out);
int      VideoFxWnd_Detach(tVIDEOFXWND* wnd);
int      VideoFxWnd_RebindTarget(tVIDEOFXWND* wnd);
void     VideoFxWnd_Close();
int32_t  VideoFxWnd_GetKind(tVIDEOFXWND* wnd);
void*    VideoFxWnd_GetOwner(tVIDEOFXWND* wnd);
tNKLIST* VideoFxWnd_GetChain(tVIDEOFXWND* wnd);
int32_t  VideoFxWnd_GetCurrentIndex(tVIDEOFXWND* wnd);
void     VideoFxWnd_SetCurrentIndex(tVIDEOFXWND* wnd, int32_t index);
void     VideoFxWnd_SelectPlugIn(tVIDEOFXWND* wnd, int32_t index);
void     VideoFxWnd_FillChainStrip(tVIDEOFXWND* wnd);
int64_t  VideoFxWnd_GetTargetLength(tVIDEOFXWND* wnd);
void     VideoFxWnd_RefreshStripLength(tVIDEOFXWND* wnd);
// The window's own undo step around a change of its target.
NKRESULT VideoFxWnd_BeginUndo(tVIDEOFXWND* wnd, int32_t editKind);
// The step's text names another plug-in than the current one.
NKRESULT VideoFxWnd_BeginUndoNamed(tVIDEOFXWND* wnd, int32_t editKind, const wchar_t* text);
NKRESULT VideoFxWnd_SaveUndoImage(tVIDEOFXWND* wnd);
NKRESULT VideoFxWnd_EndUndo(tVIDEOFXWND* wnd, int changed);
// The generator bar (frame size and length of a generated media): made again for the shown
// generated media, or only destroyed.
void     VideoFxWnd_ShowGeneratorBar(tVIDEOFXWND* wnd, int create);
// The shown generated media's Properties sheet (one undo step); the window shows it again after.
void     VideoFxWnd_ShowMediaProperties(tVIDEOFXWND* wnd);
// A generated media's generator was edited: its frames are drawn again and the pool is told.
void     VideoFxWnd_GeneratorChanged(struct tEVENT* event);
void     VideoFxWnd_SetFxEditTime(tNKVIDEOFILTERCACHE* fx, int64_t time);
void     VideoFxWnd_SetCurrentFxEditTime(tVIDEOFXWND* wnd, int64_t time);
// Parameter changes of one plug-in at one edit time join the newest step while the user stays in
// the window; activating or leaving it starts a new one.
void     VideoFxWnd_ResetUndoMerge();
// Playback moved on: with Sync Cursor on, a track or compositing chain whose automation plays
// follows the play time on the strip.
void     VideoFxWnd_FollowPlayPosition(int64_t time);
bool     VideoFxWnd_HasPresets(tVIDEOFXWND* wnd);
void     VideoFxWnd_FillPresetList(int refill, tVIDEOFXWND* wnd, const wchar_t* name);
NKRESULT VideoFxWnd_LoadPreset(tVIDEOFXWND* wnd, int index);
NKRESULT VideoFxWnd_SavePreset(tVIDEOFXWND* wnd);
NKRESULT VideoFxWnd_DeletePreset(tVIDEOFXWND* wnd);
void     VideoFxWnd_ShowPlugInHelp(tVIDEOFXWND* wnd);
// Editing the chain (video_fx_chain_edit.cpp): the tab's menu, moving a tab, the chain menu of
// an FX button (1 when the user chose the chooser: the caller opens the window forcing it), and
// plug-ins dropped onto the window.
void     VideoFxWnd_SetPopupHook(PFNVFXPOPUP hook, void* context);
HMENU    VideoFxWnd_BuildPlugInMenu(tVIDEOFXWND* wnd, int32_t index);
void     VideoFxWnd_OnPlugInMenu(tVIDEOFXWND* wnd, int32_t index, UINT command);
void     VideoFxWnd_RunPlugInMenu(tVIDEOFXWND* wnd, int32_t index, POINT screen);
int      VideoFxWnd_MoveTab(tVIDEOFXWND* wnd, int32_t from, int32_t to);
// The tab's on/off switch: on lets the plug-in work, off bypasses it.
void     VideoFxWnd_SwitchTab(tVIDEOFXWND* wnd, int32_t index, int on);
void     VideoFxWnd_RemovePlugIn(tVIDEOFXWND* wnd, int32_t index);
int      VideoFx_RunChainMenu(int32_t kind, void* owner, HWND ownerWindow, POINT screen);
LRESULT  VideoFxWnd_OnDrop(tVIDEOFXWND* wnd, void* openList, int x, int y, int phase);
// A drag of the Plug-In Manager over the open window, in the manager's phases and answers
// (plugin_drag.h): whether a window is the Video FX window's, and the drop at a screen point.
bool     VideoFxWnd_Contains(HWND hwnd);
LRESULT  VideoFxWnd_OnManagerDrop(const tNKLIST* list, POINT screen, int phase);
bool     VideoFxWnd_IsTabDragging(tVIDEOFXWND* wnd);
void     VideoFxWnd_CancelTabDrag(tVIDEOFXWND* wnd);
// The help topic last asked for with F1 on a control (0 none).
int      VideoFxWnd_GetLastHelpContext(tVIDEOFXWND* wnd);

// The video-FX keyframe source.
void     VideoFxKeys_FillOps(tKEYFRAMESOURCEOPS* ops);
tNKLIST* VideoFxKeys_GetChain(tKEYFRAMESOURCE* source);
tNKVIDEOFILTERCACHE* VideoFxKeys_GetFx(tKEYFRAMESOURCE* source, int32_t index);
tNKVIDEOKEYFRAME* VideoFxKeys_FindLastAtOrAfter(const tNKVIDEOFILTERCACHE* fx, int64_t time);
