// The main frame window: the one top-level window, its record, layout and window procedure.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nklist.h"
#include "result.h"
#include "editing/clipboard.h"
#include "shell/mainframe_status.h"

struct tDOCKITEM;
struct IDropTarget;
class CNkMenuManager;

// Window classes of the shell (the clipboard formats are the timeline's).
#define TOVIN_CLASS_FRAME   L"Tovin.Class.Frame"
#define TOVIN_CLASS_DOC     L"Tovin.Class.Doc"
#define TOVIN_CLASS_PLEXI   L"Tovin.Class.Plexi"

// Slots of the frame's tool windows.
enum : uint32_t {
    SLOT_TRACKVIEW      = 0,
    SLOT_EXPLORER       = 1,
    SLOT_TRIMMER        = 2,
    SLOT_MIXER          = 3,
    SLOT_VIDEOPREVIEW   = 4,
    SLOT_MEDIAPOOL      = 5,
    SLOT_EDITDETAILS    = 6,
    SLOT_TRANSITIONS    = 7,
    SLOT_VIDEOFXBROWSER = 8,
    SLOT_MEDIAGEN       = 9,
    SLOT_PLUGINMANAGER  = 10,
    SLOT_SCOPES         = 11,
    SLOT_SURROUND       = 12,
    SLOT_AUDIOPLUGIN    = 13,
    SLOT_TRACKMOTION    = 15,
    SLOT_LAYOUTCOUNT    = 20,
    SLOT_VIDEOFX        = 20,
    SLOT_VIDEOMOTION    = 21,
    SLOT_PANCROP        = 22,
    SLOT_MOTIONTRACKER  = 23,
    SLOT_COUNT          = 24,
    SLOT_DOCKBAR_FIRST  = 80,
    SLOT_DOCKBAR_LAST   = 89,
    SLOT_TIMEDISPLAY    = 95,
    SLOT_MAINDOCK       = 97,
    SLOT_MAINTRACKVIEW  = 99,
};

// Private messages of the frame window.
enum : UINT {
    WM_FRAME_INITCOMPLETE  = 1536,
    WM_FRAME_REACTIVATE    = 1537,
    WM_FRAME_SCRIPTHOST    = 1555,
    WM_FRAME_STOPPLAYBACK  = 1556,   // the transport's notices, in order
    WM_FRAME_PLAYSTATE     = 1557,
    WM_FRAME_STOPPED       = 1558,
    WM_FRAME_PREVIEWSTARTED = 1559,
    WM_FRAME_PREVIEWSTOPPED = 1560,
    WM_FRAME_RECORDSTARTED = 1561,
    WM_FRAME_FINISHRECORD  = 1562,
    WM_FRAME_TRANSPORT_FIRST = WM_FRAME_STOPPLAYBACK,
    WM_FRAME_TRANSPORT_LAST  = WM_FRAME_FINISHRECORD,
    WM_FRAME_EXTCTL        = 1563,
    WM_FRAME_ENGINEERROR   = 1565,
    WM_FRAME_BUILDPROXIES  = 1638,
    WM_FRAME_CANCELCLOSE   = 1639,
    WM_FRAME_OPENCAPTURES  = 1640,
    WM_FRAME_ADDTOBIN      = 1641,
    WM_FRAME_MAKETOOLTIP   = 1643,   // posted at creation: the frame's tooltip is made
    WM_FRAME_READINPART    = 1644,   // MEDIA_MSG_READINPART: a media file could be read only in part
    WM_FRAME_KEYBOARDREPORT = 1690,  // posted after keyboard.ini was read with problems: the report is shown
    WM_FRAME_TWAINLOAD     = 1691,   // posted after the first paint: the TWAIN source manager is looked for
    WM_FRAME_TESTTIMES     = 1735,   // test hook: the process's processor time in microseconds, -1 off
    WM_FRAME_PRIVATE_LAST  = 1736,
    FRAMEMSG_INITCOMPLETE  = WM_FRAME_INITCOMPLETE,
    FRAMEMSG_REACTIVATE    = WM_FRAME_REACTIVATE,
};

// Timers of the frame window.
enum : UINT_PTR {
    FRAME_TIMER_JOBS    = 1,      // the job progress tick
    FRAME_TIMER_REFRESH = 2,      // every 2,000 ms from init complete
};

// tMAINFRAME.flags
enum : uint32_t {
    MFF_CLOSING     = 0x2,
    MFF_KEEPLAYOUT  = 0x4,   // the saved tool windows were not opened: closing leaves their record as read
    MFF_PAINTED     = 0x8,   // painted once: what the first frame did without was asked for
};

// Hit zones of the frame's client area.
enum : int32_t { SPLITZONE_NONE = 0, SPLITZONE_TOP = 2, SPLITZONE_BOTTOM = 4, SPLITZONE_TOOLBARS = 6 };

// The saved window layout (current layout in memory, metric 101).
struct tLAYOUTSLOT {
    int32_t  command;         // the slot's View command when it was open, else 0
    uint32_t flags;
    uint32_t dockPos;
    uint32_t dockCell;
    int32_t  floatWidth;
    int32_t  floatHeight;
    RECT     normal;
};
struct tLAYOUTBLOCK {
    WINDOWPLACEMENT placement;     // 44 bytes
    int32_t  dockHeight;
    int32_t  dockCollapsed;
    int32_t  dockAtTop;
    int32_t  placementValid;
    RECT     dockBars[10];
    int32_t  reserved;
    tLAYOUTSLOT slots[20];
    tLAYOUTSLOT timeDisplay;
};
static_assert(sizeof(tLAYOUTBLOCK) == 1064, "the saved layout is 1,064 bytes");

// The main frame record (one instance, runtime heap).
struct tMAINFRAME {
    HWND       hwnd;
    uint32_t   flags;
    int32_t    clientWidth, clientHeight;
    int32_t    minTimelineWidth;
    int32_t    dockGap;
    HWND       timelineWindow;
    HWND       savedFocus;
    RECT       timelineRect;
    HWND       dockAreaWindow;
    tDOCKITEM* dockArea;
    int32_t    leftMargin;
    int32_t    dockHeightTop;
    int32_t    rightMargin;
    int32_t    dockHeightBottom;
    int32_t    collapseLimit;
    int32_t    timelineLeft;
    int32_t    topSplitY;
    int32_t    timelineRight;
    int32_t    bottomSplitY;
    int32_t    toolbarHeight;
    int32_t    statusBarHeight;
    int32_t    usableHeight;
    tDOCKITEM* slots[SLOT_COUNT];
    tDOCKITEM* dockBars[10];
    int32_t    focusSlot;
    tDOCKITEM* trackViewItem;
    tDOCKITEM* timeDisplayItem;
    CNkMenuManager* menuManager;
    int32_t    coverCount;
    HWND       coverWindow;
    HWND       coverDialog;
    HWND       tooltip;
    HWND       statusBar;
    tDOCKITEM* activeItem;
    tNKLIST*   items;
    tNKLIST*   barItems;
    tDOCKITEM* dropItem;
    int32_t    dropFrameOnly;
    int32_t    dragSourceSlot;
    IDropTarget* dropTarget;
    int32_t    splitZone;
    int32_t    pressX, pressY;
    int32_t    dragOffsetX, dragOffsetY;
    int32_t    splitDrag;
    int32_t    splitDblClick;
    int32_t    dragStartSizes[5];
    int32_t    helpMode;
    int32_t    helpCapture;      // the mouse is captured for help mode
    uint32_t   deferredChanges, deferredChanges2;
    int32_t    refreshPending;
    HICON      sizeGripIcon;
    // Kept for the window's lifetime.
    tNKLIST*   windowList;
    int32_t    deactivating;     // a deactivation is being handled
    tLAYOUTBLOCK layout;         // the current layout
};

extern HWND        g_hFrame;
extern tMAINFRAME* g_MainFrame;

HWND        MainFrame_Create(HINSTANCE instance, const WINDOWPLACEMENT* placement);
// MainFrame_Create in two: the window with its children, laid out, then what its first paint does
// not need (the File menu's recent projects, the Explorer's media types and storage).
HWND        MainFrame_CreateWindow(HINSTANCE instance, const WINDOWPLACEMENT* placement);
void        MainFrame_CompleteCreate(HWND frame);
LRESULT CALLBACK MainFrame_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void        MainFrame_Teardown(HINSTANCE instance);
// Ends the frame's windows as their destruction would, in its order (the windows it owns first, then
// WM_DESTROY from the frame down and WM_NCDESTROY from the leaves up), without destroying them: each
// then answers with the system's default until the process ends and takes them.
void        MainFrame_EndWindowsInPlace(HWND frame);
tMAINFRAME* MainFrame_AllocRecord();
void        MainFrame_ComputeLayout(tMAINFRAME* frame);
void        MainFrame_Layout(tMAINFRAME* frame, int sizeType);
void        MainFrame_ToggleStatusBar(tMAINFRAME* frame);
void        MainFrame_SetDockCollapsed(tMAINFRAME* frame, int collapse);
void        MainFrame_EnableWindows(tMAINFRAME* frame, int enable);
void        MainFrame_FocusNextWindow(tMAINFRAME* frame);
void        MainFrame_FocusPrevWindow(tMAINFRAME* frame);
void        MainFrame_ReleaseEditorTargets();
void        MainFrame_CancelDragSource(const MSG* msg);
LRESULT     MainFrame_SendToTrackView(UINT msg, WPARAM wParam, LPARAM lParam);
void        MainFrame_PrepareMainMenu(HMENU menu);
void        MainFrame_SaveOpenWindows(tMAINFRAME* frame);
void        MainFrame_ApplyStartupLayout(tMAINFRAME* frame);
// The frame and its windows take the skin of the preference and the system colours anew.
void        MainFrame_ApplySkin(tMAINFRAME* frame);
// Themes and skins (mainframe_skin.cpp): the skin's resources and private fonts (at creation, before
// the skin loads; freed at teardown), the visual styles of preference 10751, the skin of "Skin ID
// (0 to 9)" and the system colours, and the look's changes.
// The skin's drawing and fonts, the visual styles and the skin, once: again only after the themes
// ended or the skin's drawing was freed. Needs neither the frame nor the calling thread's windows.
void        MainFrame_PrepareLook();
// keyboard.ini read for the next frame's menu, once; touches no window.
void        MainFrame_PrepareKeyboardMaps();
// The next frame's main menu (with keyboard.ini read) and its class icons, made ahead on any thread.
void        MainFrame_PrepareMenu();
void        MainFrame_PrepareIcons();
void        MainFrame_InitSkinDrawing();
void        MainFrame_FreeSkinDrawing();
void        MainFrame_StartThemes();
void        MainFrame_EndThemes();
void        MainFrame_LoadSkin();
void        MainFrame_OnThemeChanged(tMAINFRAME* frame);
// On activation: asks for WM_THEMECHANGED when the system's visual styles changed meanwhile.
void        MainFrame_CheckTheme(tMAINFRAME* frame);
// The skin and colours group of the preferences differs ("Skin ID (0 to 9)", "UI Blend Level", "UI
// Saturation Level", the eight "UI Track colors"); applying such a change reloads and hands out the skin.
bool        Prefs_SkinChanged(const struct tPREFS* before, const struct tPREFS* after);
void        MainFrame_ApplySkinPreferences(tMAINFRAME* frame);
// Copies the project's path into "Last open project" (empty for an untitled project).
void        MainFrame_NoteLastProject(struct tPROJECT* project);
// The dock area is collapsed (preference), it sits above the timeline (preference).
bool        MainFrame_IsDockCollapsed();
bool        MainFrame_IsDockAtTop();

// Command dispatch and menu state.
void        MainFrame_OnCommand(tMAINFRAME* frame, int id, HWND control, int kind);
void        MainFrame_OnInitMenuPopup(tMAINFRAME* frame, HMENU popup, int position, int isWindowMenu);

// Notices, hand-over and change delivery.
void        MainFrame_BroadcastChanges(tMAINFRAME* frame, uint32_t a, uint32_t b, int force);
LRESULT     MainFrame_OnPrivateMessage(tMAINFRAME* frame, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT     MainFrame_OnCopyData(tMAINFRAME* frame, HWND sender, const COPYDATASTRUCT* data);
int         NotifyWindow_ForwardText(const wchar_t* text);

// The frame's side of the background jobs (messages 1544-1546).
LRESULT     MainFrame_OnJobDone(tMAINFRAME* frame, struct tBGJOB* job);
LRESULT     MainFrame_OnJobReport(tMAINFRAME* frame, struct tBGJOB* job, int stepDone);
LRESULT     MainFrame_OnJobUiStep(tMAINFRAME* frame, struct tBGJOB* job);
// The job queue's progress in the title, the status bar and the notify window (the 250 ms timer).
void        UpdateJobProgress();
// Before the frame closes: 1 when no job is pending or the user agreed to cancel them.
int         ConfirmCancelJobs();
// Cancels through a running render's dialog; 1 when there was one.
int         CancelJobDialog();

// Modal covers.
void        MainFrame_BeginModalCover(tMAINFRAME* frame);
void        MainFrame_EndModalCover(tMAINFRAME* frame);
void        MainFrame_CoverFloatingItems(tMAINFRAME* frame);
void        MainFrame_UncoverFloatingItems(tMAINFRAME* frame);
LRESULT CALLBACK MainFrame_CoverWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
