// The main frame window: creation, layout, splitter, painting, activation, closing and teardown.
#include "framework/helpers.h"
#include "shell/mainframe.h"
#include "framework/nkwnd.h"
#include "shell/frame_drop.h"
#include "shell/frame_help.h"

#include <windowsx.h>
#include <commctrl.h>
#include <dbt.h>
#include <stdlib.h>
#include <string>
#include <string.h>
#include <vector>

#include "framework/command_icons.h"
#include "framework/nkapp.h"
#include "jobs.h"
#include "media/media_frame.h"
#include "model/model_frame.h"
#include "model/project.h"
#include "resources/command_ids.h"
#include "resources/frame_res.h"
#include "shell/handover.h"
#include "shell/mainframe_dock.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_menu.h"
#include "shell/mainframe_services.h"
#include "shell/mainframe_status.h"
#include "include/prefs.h"
#include "nkerror.h"
#include "nkkernel.h"
#include "preview/trimmer.h"
#include "preview/video_device.h"
#include "shell/app.h"
#include "shell/app_trace.h"
#include "persist/autosave.h"
#include "shell/file_commands.h"
#include "shell/keymap.h"
#include "shell/layout.h"
#include "shell/shell.h"
#include "shell/splash.h"
#include "shell/time_display.h"

HWND        g_hFrame;
tMAINFRAME* g_MainFrame;

namespace {

// Preferences of the frame (metric numbers).
enum : int {
    PREF_LEFTMARGIN      = 10084,
    PREF_DOCKHEIGHTTOP   = 10085,
    PREF_RIGHTMARGIN     = 10086,
    PREF_DOCKHEIGHTBOT   = 10087,
    PREF_DOCKCOLLAPSED   = 10088,
    PREF_DOCKATTOP       = 10788,
    PREF_CLOSEMEDIA      = 10401,
    PREF_UNLOADEXTDEVICE = 10786,
    PREF_EXTCTLSTARTUP   = 10785,
    PREF_SKINID          = 10136,
};

constexpr int kCollapsedExtent = 3;
constexpr int kFrameListItem   = 4;
constexpr int kLayoutSlots     = static_cast<int>(SLOT_LAYOUTCOUNT);

bool s_ClassesRegistered;
bool s_KeyboardMapsReady;     // read ahead of the frame's creation (MainFrame_PrepareKeyboardMaps)
HMENU s_PreparedMenu;         // loaded ahead of the frame's creation (MainFrame_PrepareMenu)
UINT s_ClipFormatData;
UINT s_ClipFormatMeta;

tMAINFRAME* FrameFromWindow(HWND hwnd)
{
    return reinterpret_cast<tMAINFRAME*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

bool IsNoWindow()
{
    return (g_AppFlags & APPF_NOWINDOW) != 0;
}

// The extent of the main dock area in the layout.
int DockExtent(const tMAINFRAME* frame)
{
    if (!frame->dockArea || DockItem_GetState(frame->dockArea) != DOCKSTATE_CHILD)
        return 0;
    if (MainFrame_IsDockCollapsed())
        return kCollapsedExtent;
    return MainFrame_IsDockAtTop() ? frame->dockHeightTop : frame->dockHeightBottom;
}

// The window that has the focus belongs to a docked tool window.
bool FocusInDockedItem()
{
    HWND focus = GetFocus();
    if (!focus)
        return false;
    tDOCKITEM* item = MainFrame_FindDockItemByWindow(focus);
    return item && !(item->flags & DIF_DOCKBAR) && DockItem_GetState(item) == DOCKSTATE_DOCKED;
}

void ExpandMenuTokens(HMENU menu)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[256];
        MENUITEMINFOW mii = {sizeof(mii)};
        mii.fMask = MIIM_STRING | MIIM_SUBMENU | MIIM_FTYPE;
        mii.dwTypeData = text;
        mii.cch = 256;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mii))
            continue;
        if (mii.hSubMenu)
            ExpandMenuTokens(mii.hSubMenu);
        if ((mii.fType & MFT_SEPARATOR) || !wcsstr(text, L"$("))
            continue;
        wchar_t expanded[256];
        // Keep "%" literal: the text is a menu caption, not a format.
        std::wstring escaped;
        for (const wchar_t* p = text; *p; ++p)
            escaped += (*p == L'%') ? std::wstring(L"%%") : std::wstring(1, *p);
        Frame_PrintF(expanded, 256, escaped.c_str());
        MENUITEMINFOW set = {sizeof(set)};
        set.fMask = MIIM_STRING;
        set.dwTypeData = expanded;
        SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &set);
    }
}

// The submenu (at any depth) that holds the command, or null.
HMENU FindSubmenuWithCommand(HMENU menu, UINT id)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        HMENU sub = GetSubMenu(menu, i);
        if (sub) {
            HMENU found = FindSubmenuWithCommand(sub, id);
            if (found)
                return found;
        } else if (GetMenuItemID(menu, i) == id) {
            return menu;
        }
    }
    return nullptr;
}

// A creation that fails shows why and takes back the skin and themes it started.
void ShowCreateFailure(NKRESULT result)
{
    MainFrame_EndThemes();
    MainFrame_FreeSkinDrawing();
    Frame_ErrorBox(nullptr, MB_ICONEXCLAMATION, 26, result, nullptr, 0);
}

// The frame class's small icon, which the class does not free.
HICON s_FrameSmallIcon = nullptr;

HICON s_PreparedIcon;
HICON s_PreparedSmallIcon;

bool RegisterFrameClasses(HINSTANCE instance)
{
    if (s_ClassesRegistered)
        return true;
    HBRUSH face = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    if (!Frame_RegisterClass(instance, TOVIN_CLASS_DOC, DockWnd_WndProc, IDC_ARROW, face))
        return false;
    if (!Frame_RegisterClass(instance, TOVIN_CLASS_PLEXI, MainFrame_CoverWndProc, IDC_APPSTARTING, nullptr)) {
        UnregisterClassW(TOVIN_CLASS_DOC, instance);
        return false;
    }
    MainFrame_PrepareIcons();
    HICON icon = s_PreparedIcon;
    HICON smallIcon = s_PreparedSmallIcon;
    s_PreparedIcon = s_PreparedSmallIcon = nullptr;
    if (!icon)
        icon = LoadIconW(nullptr, IDI_APPLICATION);
    if (!Frame_RegisterClass(instance, TOVIN_CLASS_FRAME, MainFrame_WndProc, IDC_ARROW, face, icon, smallIcon)) {
        if (smallIcon)
            DestroyIcon(smallIcon);
        UnregisterClassW(TOVIN_CLASS_PLEXI, instance);
        UnregisterClassW(TOVIN_CLASS_DOC, instance);
        return false;
    }
    s_FrameSmallIcon = smallIcon;
    s_ClassesRegistered = true;
    return true;
}

void UnregisterFrameClasses(HINSTANCE instance)
{
    if (!s_ClassesRegistered)
        return;
    UnregisterClassW(TOVIN_CLASS_FRAME, instance);
    UnregisterClassW(TOVIN_CLASS_PLEXI, instance);
    UnregisterClassW(TOVIN_CLASS_DOC, instance);
    if (s_FrameSmallIcon)
        DestroyIcon(s_FrameSmallIcon);
    s_FrameSmallIcon = nullptr;
    s_ClassesRegistered = false;
}

// The modules that must prepare before the frame exists, in order; the first failure stops.
NKRESULT PrepareModules(HINSTANCE instance)
{
    if (!TrackView_RegisterClass(instance))
        return NK_E_OUTOFMEMORY;
    App_TraceStep("Frame.Modules.TrackView");
    if (!EditDetails_InitModule(instance))
        return NK_E_OUTOFMEMORY;
    if (!VideoPreview_RegisterStatusClass(instance))
        return NK_E_OUTOFMEMORY;
    App_TraceStep("Frame.Modules.VideoPreview");
    if (!MediaPoolWnd_RegisterClasses(instance))
        return NK_E_OUTOFMEMORY;
    App_TraceStep("Frame.Modules.MediaPool");
    Plugins_SetStore(g_hPluginStore);
    // Scanning the system's effects loads COM: start-up builds the lists after the frame shows.
    Plugins_EnumerateOnFirstUse(instance);
    VideoMotionWnd_RegisterClasses(instance);
    return NK_S_OK;
}

// The modules release their shared resources, in the reverse of their preparation.
void ReleaseModules(HINSTANCE instance)
{
    VideoMotionWnd_UnregisterClasses(instance);
    App_TraceStep("VideoMotionWnd_UnregisterClasses");
    CommandTemplates_Shutdown(instance);
    App_TraceStep("CommandTemplates_Shutdown");
    Plugins_FreeLists(instance);
    App_TraceStep("Plugins_FreeLists");
    MediaPoolWnd_UnregisterClasses(instance);
    App_TraceStep("MediaPoolWnd_UnregisterClasses");
    VideoPreview_UnregisterStatusClass(instance);
    App_TraceStep("VideoPreview_UnregisterStatusClass");
    EditDetails_Cleanup(instance);
    App_TraceStep("EditDetails_Cleanup");
    TrackView_FreeSharedResources(instance);
    App_TraceStep("TrackView_FreeSharedResources");
    CommandIcons_Free();
    App_TraceStep("CommandIcons_Free");
}

// ---- WM_CREATE ----

bool OnCreate(tMAINFRAME* frame, const CREATESTRUCTW* cs)
{
    HWND hwnd = frame->hwnd;
    g_hFrame = hwnd;

    // Menus get their images on first opening; making the manager costs nothing before the frame shows.
    if (!MainFrame_CreateMenuManager(frame))
        return false;
    App_TraceStep("Frame.MenuManager");

    // The main menu came with the window (MainFrame_Create).
    if (!IsNoWindow()) {
        // A project file dropped on the frame opens.
        DragAcceptFiles(hwnd, TRUE);
    }

    // The tooltip is a top-level window of its own: made once the messages run, after the frame
    // first shows (MakeTooltip). A run without a window has nothing to point at and makes none.
    if (!IsNoWindow())
        PostMessageW(hwnd, WM_FRAME_MAKETOOLTIP, 0, 0);

    frame->statusBar = StatusBar_Create(hwnd, 100);
    App_TraceStep("Frame.StatusBar");

    frame->dockArea = DockBar_Create(frame, SLOT_MAINDOCK, nullptr);
    if (!frame->dockArea)
        return false;
    frame->dockAreaWindow = frame->dockArea->hwnd;
    App_TraceStep("Frame.DockArea");

    frame->trackViewItem = TrackView_Create(frame, SLOT_MAINTRACKVIEW);
    if (!frame->trackViewItem)
        return false;
    frame->slots[SLOT_TRACKVIEW] = frame->trackViewItem;
    frame->timelineWindow = frame->trackViewItem->hwnd;
    App_TraceStep("Frame.TrackView");

    TimeDisplay_Show(0, 0, 1);
    App_TraceStep("Frame.TimeDisplay");
    NkList_CreateExZ(&frame->windowList, kFrameListItem, NKLIST_DEFAULT, NKLIST_DEFAULT, 0, 0, nullptr, nullptr);
    return true;
}

// Shown (without activation) once start-up is complete: it has no tools.
void MakeTooltip(tMAINFRAME* frame)
{
    if (frame->tooltip || !frame->hwnd)
        return;
    frame->tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, frame->hwnd, nullptr,
                                     reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(frame->hwnd, GWLP_HINSTANCE)),
                                     nullptr);
    if (!frame->tooltip)
        return;
    SendMessageW(frame->tooltip, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
    // Made after an activation, it takes the state that activation gave.
    if (!(g_AppFlags & APPF_FOREGROUND))
        SendMessageW(frame->tooltip, TTM_ACTIVATE, FALSE, 0);
}

// ---- Painting ----

void OnPaint(tMAINFRAME* frame)
{
    // What the first frame can do without waits for it to be painted. A run that ends with its
    // command line shows no Get Photo: looking for the scanners' manager (tens of milliseconds)
    // would only hold up the line's first job; Get Photo still looks for it when asked.
    if (!(frame->flags & MFF_PAINTED)) {
        frame->flags |= MFF_PAINTED;
        if (!(g_AppFlags & APPF_EXIT))
            PostMessageW(frame->hwnd, WM_FRAME_TWAINLOAD, 0, 0);
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(frame->hwnd, &ps);
    RECT client;
    GetClientRect(frame->hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));

    // Shadow and highlight along the top.
    RECT line = {0, 0, client.right, 1};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
    line = {0, 1, client.right, 2};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNHIGHLIGHT));

    if (MainFrame_IsDockCollapsed() && !MainFrame_IsDockAtTop()) {
        RECT etch = {0, frame->bottomSplitY, client.right, frame->bottomSplitY + 2};
        DrawEdge(dc, &etch, EDGE_ETCHED, BF_TOP);
    }

    if (frame->timelineWindow && IsWindowVisible(frame->timelineWindow)) {
        RECT tl;
        GetWindowRect(frame->timelineWindow, &tl);
        MapWindowPoints(nullptr, frame->hwnd, reinterpret_cast<POINT*>(&tl), 2);
        InflateRect(&tl, 2, 2);
        DrawEdge(dc, &tl, EDGE_SUNKEN, BF_RECT);
    }

    if (frame->statusBar && IsWindowVisible(frame->statusBar)) {
        RECT box = {frame->clientWidth - 64, frame->usableHeight, frame->clientWidth, frame->clientHeight};
        DrawEdge(dc, &box, BDR_SUNKENOUTER, BF_RECT);
        if (!IsZoomed(frame->hwnd)) {
            // Loaded when first drawn: a maximized frame shows none, and the load asks the display.
            if (!frame->sizeGripIcon)
                frame->sizeGripIcon = Frame_LoadIcon(IDI_SIZEGRIP);
            if (frame->sizeGripIcon)
                DrawIconEx(dc, frame->clientWidth - 35, frame->clientHeight - 34, frame->sizeGripIcon, 0, 0, 0,
                           nullptr, DI_NORMAL);
        }
    }
    EndPaint(frame->hwnd, &ps);
}

// ---- Splitter ----

LRESULT OnNcHitTest(tMAINFRAME* frame, WPARAM wParam, LPARAM lParam)
{
    LRESULT hit = DefWindowProcW(frame->hwnd, WM_NCHITTEST, wParam, lParam);
    if (frame->coverWindow) {
        if (hit == HTMENU)
            return HTERROR;
        return hit;
    }
    if (hit != HTCLIENT)
        return hit;
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(frame->hwnd, &pt);
    if (pt.x >= frame->clientWidth - 16 && pt.y >= frame->clientHeight - 16)
        return HTBOTTOMRIGHT;
    if (!GetCapture()) {
        int zone = SPLITZONE_NONE;
        bool top = MainFrame_IsDockAtTop();
        if (top && frame->topSplitY - frame->dockGap - 2 <= pt.y && pt.y <= frame->topSplitY + 2)
            zone = SPLITZONE_TOP;
        else if (0 <= pt.y && pt.y <= frame->topSplitY - frame->dockGap - 2)
            zone = SPLITZONE_TOOLBARS;
        else if (!top && frame->bottomSplitY - 4 <= pt.y && pt.y <= frame->bottomSplitY + frame->dockGap + 2)
            zone = SPLITZONE_BOTTOM;
        frame->splitZone = zone;
    }
    return hit;
}

bool OnSetCursor(tMAINFRAME* frame, HWND window, int hitCode)
{
    if (window != frame->hwnd || hitCode != HTCLIENT)
        return false;
    HCURSOR want = (frame->splitZone == SPLITZONE_TOP || frame->splitZone == SPLITZONE_BOTTOM)
                       ? Wnd_SystemCursor(IDC_SIZENS)
                       : Wnd_SystemCursor(IDC_ARROW);
    if (GetCursor() != want)
        SetCursor(want);
    return true;
}

void RefreshAfterSplit(tMAINFRAME* frame)
{
    Wnd_Invalidate(frame->hwnd, nullptr, FALSE);
    MainFrame_Layout(frame, SIZE_RESTORED);
    UpdateWindow(frame->hwnd);
}

void OnSplitterMouse(tMAINFRAME* frame, UINT msg, LPARAM lParam)
{
    int x = GET_X_LPARAM(lParam);
    int y = GET_Y_LPARAM(lParam);
    int zone = frame->splitZone;
    bool isSplit = zone == SPLITZONE_TOP || zone == SPLITZONE_BOTTOM;

    if ((msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) && frame->splitDrag == 0) {
        frame->splitDblClick = msg == WM_LBUTTONDBLCLK;
        if (zone == SPLITZONE_NONE || zone == SPLITZONE_TOOLBARS)
            SetFocus(frame->hwnd);
        if (frame->splitDblClick && isSplit) {
            MainFrame_SetDockCollapsed(frame, !MainFrame_IsDockCollapsed());
        } else if (isSplit) {
            frame->splitDrag = 1;
            SetCapture(frame->hwnd);
            frame->pressX = x;
            frame->pressY = y;
        }
        return;
    }

    if (msg == WM_MOUSEMOVE && frame->splitDrag == 1) {
        int dx = GetSystemMetrics(SM_CXDRAG) / 2 + 1;
        int dy = GetSystemMetrics(SM_CYDRAG) / 2 + 1;
        if (abs(x - frame->pressX) <= dx && abs(y - frame->pressY) <= dy)
            return;
        frame->dragStartSizes[0] = frame->leftMargin;
        frame->dragStartSizes[1] = frame->dockHeightTop;
        frame->dragStartSizes[2] = frame->rightMargin;
        frame->dragStartSizes[3] = frame->dockHeightBottom;
        frame->dragStartSizes[4] = static_cast<int32_t>(Frame_GetPref(PREF_DOCKCOLLAPSED));
        frame->splitDrag = 2;
        frame->dragOffsetY = frame->pressY - (zone == SPLITZONE_TOP ? frame->topSplitY : frame->bottomSplitY);
    }

    if (msg == WM_MOUSEMOVE && frame->splitDrag == 2) {
        if (zone == SPLITZONE_TOP) {
            int h = frame->dragStartSizes[1] + frame->dragOffsetY + y - frame->pressY;
            if (h < frame->collapseLimit) {
                frame->dockHeightTop = kCollapsedExtent;
                Frame_SetPref(PREF_DOCKCOLLAPSED, 1);
            } else {
                int limit = frame->bottomSplitY + frame->dockGap - frame->toolbarHeight + 2;
                frame->dockHeightTop = h < limit ? h : limit;
                Frame_SetPref(PREF_DOCKCOLLAPSED, 0);
            }
        } else if (zone == SPLITZONE_BOTTOM) {
            int h = frame->dragStartSizes[3] + frame->pressY + frame->dragOffsetY - y;
            if (h < frame->collapseLimit) {
                frame->dockHeightBottom = kCollapsedExtent;
                Frame_SetPref(PREF_DOCKCOLLAPSED, 1);
            } else {
                int limit = frame->usableHeight - frame->topSplitY - frame->dockGap - 2;
                frame->dockHeightBottom = h < limit ? h : limit;
                Frame_SetPref(PREF_DOCKCOLLAPSED, 0);
            }
        }
        RefreshAfterSplit(frame);
        return;
    }

    if (msg == WM_LBUTTONUP) {
        if (frame->splitDrag == 2) {
            bool top = zone == SPLITZONE_TOP;
            int metric = top ? PREF_DOCKHEIGHTTOP : PREF_DOCKHEIGHTBOT;
            if (MainFrame_IsDockCollapsed()) {
                // The next expansion returns to the height the preference keeps.
                if (top)
                    frame->dockHeightTop = static_cast<int32_t>(Frame_GetPref(metric));
                else
                    frame->dockHeightBottom = static_cast<int32_t>(Frame_GetPref(metric));
            } else {
                Frame_SetPref(metric, top ? frame->dockHeightTop : frame->dockHeightBottom);
            }
        }
        bool dbl = frame->splitDblClick;
        frame->splitDrag = 0;
        if (GetCapture() == frame->hwnd)
            ReleaseCapture();
        if (dbl && zone == SPLITZONE_TOOLBARS)
            SendMessageW(frame->hwnd, WM_COMMAND, MAKEWPARAM(ID_OPTIONS_CUSTOMIZE_TOOLBAR, 0), 0);
        frame->splitDblClick = 0;
    }
}

// ---- Activation ----

void OnActivateApp(tMAINFRAME* frame, WPARAM wParam)
{
    if (frame->deactivating) {
        if (wParam)
            PostMessageW(frame->hwnd, WM_FRAME_REACTIVATE, wParam, 0);
        return;
    }
    // A closing frame loses the activation as its window goes: its media are closed by the shutdown.
    if ((g_AppFlags & APPF_INITCOMPLETE) && !(frame->flags & MFF_CLOSING)) {
        if (wParam) {
            if (frame->coverWindow)
                frame->refreshPending = 1;
            else
                PostMessageW(frame->hwnd, WM_FRAME_REACTIVATE, wParam, 0);
        } else {
            frame->refreshPending = 0;
            frame->deactivating = 1;
            // A modeless dialog of a popup phase ends as if confirmed.
            if (g_ModelessDialog && (g_AppFlags & APPF_POPUPLOOP) && IsWindowEnabled(g_ModelessDialog))
                EndDialog(g_ModelessDialog, 1);
            frame->savedFocus = GetFocus();
            if (App_CanReleaseMedia()) {
                if (Frame_GetPrefBool(PREF_UNLOADEXTDEVICE)) {
                    VideoDevice_SetOutputEnabled(&g_VideoDeviceMgr, 1);
                    VideoDevice_CloseCurrent(&g_VideoDeviceMgr);
                }
                // Other programs may change the media files while this one is not active.
                if (Frame_GetPrefBool(PREF_CLOSEMEDIA)) {
                    VideoPreview_Freeze();
                    App_ReleaseProjectMedia(g_CurrentProject);
                } else {
                    App_DropUnusedMedia(g_CurrentProject);
                }
                BusModel_AttachToEngine(g_CurrentProject, 0);
            }
            frame->deactivating = 0;
        }
    }
    if (frame->tooltip)
        SendMessageW(frame->tooltip, TTM_ACTIVATE, wParam ? TRUE : FALSE, 0);
    if (wParam)
        g_AppFlags |= APPF_FOREGROUND;
    else
        g_AppFlags &= ~APPF_FOREGROUND;
}

// ---- Closing ----

void OnClose(tMAINFRAME* frame)
{
    if (CancelJobDialog()) {
        PostMessageW(frame->hwnd, WM_CLOSE, 0, 0);
        return;
    }
    if (!ConfirmCancelJobs())
        return;
    App_TraceStep("Frame.Close");
    Transport_StopAllEntry(1, 1);
    if (!IsNoWindow() && !Project_QuerySaveChanges(1, 0)) {
        App_TraceStep("Frame.Close.Kept");
        return;
    }
    // The splash's thread ends its window while the frame's go; shutdown then finds it gone.
    Splash_Close();
    Publish_DeleteTempMedia();
    Autosave_DeleteOwnFiles();
    App_TraceStep("AutoSave_DeleteOwnFiles");
    MainFrame_SaveOpenWindows(frame);
}

LRESULT OnQueryEndSession(tMAINFRAME* frame)
{
    if (IsJobRunning()) {
        wchar_t text[512];
        Frame_FormatString(text, 512, IDS_JOB_CLOSE_QUESTION);
        if (Frame_MsgBox(frame->hwnd, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, text) != IDYES)
            return 0;
        CancelRunningJob();
        PumpMessages();
    }
    LRESULT answer = Project_QuerySaveChanges(1, 0) ? 1 : 0;
    Publish_DeleteTempMedia();
    PumpMessages();
    return answer;
}

void OnDestroy(tMAINFRAME* frame)
{
    HWND hwnd = frame->hwnd;
    HelpMode_Leave(frame);
    // Ending in place, the registration goes with the window at the process's end.
    if (frame->dropTarget && !NkWnd_IsEndingInPlace()) {
        RevokeDragDrop(hwnd);
        FrameDropTarget_Destroy(frame->dropTarget);
        frame->dropTarget = nullptr;
    }
    App_TraceStep("Frame.WM_DESTROY");
    HandOver_Withdraw();
    if (frame->statusBar) {
        StatusBar_Destroy(frame->statusBar);
        frame->statusBar = nullptr;
    }
    NkList_Destroy(frame->windowList);
    frame->windowList = nullptr;
    MainFrame_DestroyMenuManager(frame);
    MainFrame_EndThemes();
    if (!IsNoWindow()) {
        if (g_hPrefStore) {
            NkSaveWindowPlacement(g_hPrefStore, 100, hwnd);
        } else {
            WINDOWPLACEMENT wp = {sizeof(wp)};
            if (GetWindowPlacement(hwnd, &wp))
                Frame_WriteMetricBlock(100, &wp, sizeof(wp));
        }
    }
    App_TraceStep("Frame.SavePlacement");
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    frame->hwnd = nullptr;
    g_hFrame = nullptr;
    PostQuitMessage(GetJobExitCode());
}

} // namespace

// ---- Public routines ----

bool MainFrame_IsDockCollapsed()
{
    return Frame_GetPrefBool(PREF_DOCKCOLLAPSED);
}

bool MainFrame_IsDockAtTop()
{
    return Frame_GetPrefBool(PREF_DOCKATTOP);
}

tMAINFRAME* MainFrame_AllocRecord()
{
    tMAINFRAME* frame = static_cast<tMAINFRAME*>(calloc(1, sizeof(tMAINFRAME)));
    if (!frame)
        return nullptr;
    if (NkList_CreateExZ(&frame->items, 4, NKLIST_DEFAULT, NKLIST_DEFAULT, 0, 0, nullptr, nullptr) < 0 ||
        NkList_CreateExZ(&frame->barItems, 4, NKLIST_DEFAULT, NKLIST_DEFAULT, 0, 0, nullptr, nullptr) < 0 ||
        !frame->items || !frame->barItems) {
        NkList_Destroy(frame->items);
        NkList_Destroy(frame->barItems);
        free(frame);
        return nullptr;
    }
    if (Frame_GetPref(PREF_DOCKHEIGHTBOT) <= 3) {
        RECT work;
        if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
            GetClientRect(GetDesktopWindow(), &work);
        Frame_SetPref(PREF_DOCKHEIGHTBOT, (work.bottom - work.top) * 2 / 5);
        Frame_SetPref(PREF_DOCKCOLLAPSED, 0);
        Frame_SetPref(PREF_DOCKATTOP, 0);
    }
    frame->statusBarHeight = StatusBar_GetHeight();
    frame->dockHeightBottom = static_cast<int32_t>(Frame_GetPref(PREF_DOCKHEIGHTBOT));
    frame->dockHeightTop = static_cast<int32_t>(Frame_GetPref(PREF_DOCKHEIGHTTOP));
    frame->rightMargin = static_cast<int32_t>(Frame_GetPref(PREF_RIGHTMARGIN));
    frame->leftMargin = static_cast<int32_t>(Frame_GetPref(PREF_LEFTMARGIN));
    frame->collapseLimit = 12;
    frame->refreshPending = 0;
    frame->dragSourceSlot = -1;
    return frame;
}

static void FreeRecord(tMAINFRAME* frame)
{
    if (!frame)
        return;
    NkList_Destroy(frame->items);
    NkList_Destroy(frame->barItems);
    free(frame);
}

void MainFrame_PrepareIcons()
{
    if (s_PreparedIcon || s_ClassesRegistered)
        return;
    s_PreparedIcon = Frame_LoadIcon(IDI_APPICON);
    // The small icon from its own image: made from the large one, it costs the frame milliseconds.
    s_PreparedSmallIcon = s_PreparedIcon ? Frame_LoadSmallIcon(IDI_APPICON) : nullptr;
}

void MainFrame_PrepareKeyboardMaps()
{
    if (s_KeyboardMapsReady)
        return;
    LoadKeyboardMaps();
    s_KeyboardMapsReady = true;
}

// The main menu with its shortcuts: a menu belongs to the process, not to the thread that loads it.
HMENU LoadMainMenu()
{
    HMENU menu = Frame_LoadMenu(IDM_MAINMENU);
    MainFrame_PrepareMainMenu(menu);
    MainFrame_PrepareKeyboardMaps();
    s_KeyboardMapsReady = false;   // the next frame reads keyboard.ini again
    KeyMap_RefreshMenuShortcuts(menu);
    return menu;
}

void MainFrame_PrepareMenu()
{
    if (!s_PreparedMenu)
        s_PreparedMenu = LoadMainMenu();
}

HWND MainFrame_CreateWindow(HINSTANCE instance, const WINDOWPLACEMENT* placement)
{
    // The skin's drawing and fonts, the visual styles, the skin itself (unless start-up prepared them);
    // the toolbar ids come with the toolbars.
    MainFrame_PrepareLook();
    s_ClipFormatData = RegisterClipboardFormatW(TOVIN_CLIPFMT_DATA);
    s_ClipFormatMeta = RegisterClipboardFormatW(TOVIN_CLIPFMT_META);

    NKRESULT hr = PrepareModules(instance);
    if (NK_FAILED(hr)) {
        ShowCreateFailure(hr);
        return nullptr;
    }
    App_TraceStep("Frame.Modules");

    // A current layout of the wrong size or out of range (a damaged store) gives way to the default.
    tLAYOUTBLOCK layout;
    if (Frame_ReadMetricBlock(LAYOUT_METRIC_CURRENT, &layout, sizeof(layout)) != static_cast<int>(sizeof(layout)) ||
        !Layout_IsSound(&layout))
        Layout_MakeDefault(&layout, placement);

    App_TraceStep("Frame.LayoutBlock");
    if (!RegisterFrameClasses(instance)) {
        ShowCreateFailure(NK_E_NOWINDOW);
        return nullptr;
    }

    App_TraceStep("Frame.Classes");
    tMAINFRAME* frame = MainFrame_AllocRecord();
    if (!frame) {
        ShowCreateFailure(NK_E_OUTOFMEMORY);
        return nullptr;
    }
    frame->layout = layout;
    g_MainFrame = frame;

    wchar_t title[260];
    if (g_AppTitle[0])
        wcscpy(title, g_AppTitle);
    else
        Frame_PrintF(title, 260, L"$(AppName.Title)");
    DWORD style = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    if (placement && placement->showCmd == SW_SHOWMAXIMIZED && !IsNoWindow())
        style |= WS_MAXIMIZE;
    // The window is made at its place and size, with its main menu: every change of a top-level
    // window's size or frame costs a round of messages and window-system requests, so the frame is
    // laid out once before it is placed and shown.
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = 0, height = 0;
    if (placement) {
        const RECT& rc = placement->rcNormalPosition;
        x = rc.left;
        y = rc.top;
        width = rc.right > rc.left ? rc.right - rc.left : 0;
        height = rc.bottom > rc.top ? rc.bottom - rc.top : 0;
    }
    HMENU menu = nullptr;
    if (!IsNoWindow()) {
        menu = s_PreparedMenu ? s_PreparedMenu : LoadMainMenu();
        s_PreparedMenu = nullptr;
    }
    App_TraceStep("Frame.Menu");
    HWND hwnd = CreateWindowExW(WS_EX_ACCEPTFILES, TOVIN_CLASS_FRAME, title, style, x, y, width, height, nullptr,
                                menu, instance, frame);
    if (!hwnd) {
        // A window destroyed in its creation took its menu with it.
        if (menu && IsMenu(menu))
            DestroyMenu(menu);
        g_MainFrame = nullptr;
        FreeRecord(frame);
        ShowCreateFailure(NK_E_NOWINDOW);
        return nullptr;
    }
    g_hFrame = hwnd;
    App_TraceStep("Frame.Window");
    // What keyboard.ini could not give is told once the frame runs.
    Keyboard_PostLoadReport(hwnd);
    // Made at its size, the window had no change of size to lay its children out by.
    MainFrame_Layout(frame, SIZE_RESTORED);
    App_TraceStep("Frame.Layout");
    // Boxes without an owner of their own belong to the frame.
    NkMsgBoxSetAppData(instance, hwnd, g_AppTitle[0] ? g_AppTitle : title);
    NKRESULT twain = Twain_Init(g_VersionText, hwnd);
    if (NK_FAILED(twain)) {
        ShowCreateFailure(twain);
        DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

void MainFrame_CompleteCreate(HWND hwnd)
{
    if (!hwnd || hwnd != g_hFrame)
        return;
    // Without its key the frame still runs; only hand-overs from other processes are then refused.
    // A run that ends with its command line takes none: what a second start handed it would be lost
    // with its exit, so that start runs on its own. Published once the frame shows: a second start
    // waits on the start-up mutex until this start is done, so it finds the key.
    if (!(g_AppFlags & APPF_EXIT) && HandOver_Publish(hwnd))
        App_TraceStep("HandOver_Publish");
    if (!IsNoWindow()) {
        g_RecentFiles.store = g_hPrefStore;
        RecentFiles_SetOpener(Cmd_OpenProjectPath);
        RecentFiles_Rebuild(hwnd, &g_RecentFiles);
    }
    App_TraceStep("Frame.RecentFiles");
    ExplorerWnd_Startup();
    App_TraceStep("Frame.MediaExtensions");
}

HWND MainFrame_Create(HINSTANCE instance, const WINDOWPLACEMENT* placement)
{
    HWND hwnd = MainFrame_CreateWindow(instance, placement);
    MainFrame_CompleteCreate(hwnd);
    return hwnd;
}

void MainFrame_PrepareMainMenu(HMENU menu)
{
    if (!menu)
        return;
    HMENU help = FindSubmenuWithCommand(menu, ID_HELP_CONTENTS);
    if (help) {
        wchar_t text[128];
        Frame_FormatString(text, 128, IDS_ABOUT_ITEM);
        InsertMenuW(help, ID_HELP_DEBUG_EXCEPTION_TEST, MF_BYCOMMAND | MF_STRING, ID_HELP_ABOUT, text);
    }
    static const UINT kRemoved[] = {ID_HELP_GETTING_STARTED, ID_HELP_DEBUG_EXCEPTION_TEST,
                                    ID_HELP_DEBUG_TRACE_WINDOWS, ID_HELP_DEBUG_DUMP_PROJECT,
                                    ID_HELP_DEBUG_DUMP_MEDIA_POOL, ID_HELP_DEBUG_DUMP_UNDO,
                                    ID_HELP_DEBUG_FORCED_ALLOCATION_FAILURES, ID_HELP_DEBUG_VALIDATE_CD_LAYOUT};
    Frame_CullMenu(menu, kRemoved, static_cast<int>(sizeof(kRemoved) / sizeof(kRemoved[0])));
    Frame_CleanMenu(menu);
    ExpandMenuTokens(menu);
}

void MainFrame_ComputeLayout(tMAINFRAME* frame)
{
    RECT client = {};
    if (frame->hwnd)
        GetClientRect(frame->hwnd, &client);
    int extent = DockExtent(frame);
    bool top = MainFrame_IsDockAtTop();

    frame->clientWidth = client.right;
    frame->clientHeight = client.bottom;
    frame->usableHeight = frame->clientHeight - frame->statusBarHeight;
    if (frame->usableHeight < 0)
        frame->usableHeight = 0;
    frame->timelineRect = {0, 0, frame->clientWidth, frame->usableHeight};

    int topEdge = frame->usableHeight < frame->toolbarHeight ? frame->usableHeight : frame->toolbarHeight;
    int split = top ? topEdge + frame->dockGap + extent : topEdge + frame->dockGap;
    int maxSplit = frame->usableHeight - frame->dockGap;
    frame->topSplitY = split < maxSplit ? split : maxSplit;
    frame->timelineRect.top = frame->topSplitY;

    int bottom = top ? frame->usableHeight - frame->dockGap : frame->usableHeight - frame->dockGap - extent;
    int minBottom = frame->topSplitY + frame->dockGap + frame->collapseLimit;
    frame->bottomSplitY = bottom > minBottom ? bottom : minBottom;
    frame->timelineRect.bottom = frame->bottomSplitY;

    int left = frame->clientWidth - frame->minTimelineWidth;
    frame->timelineLeft = frame->leftMargin < left ? frame->leftMargin : left;
    int right = frame->clientWidth - frame->rightMargin;
    int minRight = frame->timelineLeft + 3 * frame->minTimelineWidth;
    frame->timelineRight = right > minRight ? right : minRight;
}

namespace {

// A child placed again where it already is still costs a round of messages and window-system
// requests: only the children whose place changes are moved.
HDWP PlaceChild(HDWP dwp, HWND parent, HWND child, int x, int y, int width, int height, UINT flags)
{
    RECT now;
    if (dwp && GetWindowRect(child, &now)) {
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&now), 2);
        if (now.left == x && now.top == y && now.right - now.left == width && now.bottom - now.top == height)
            return dwp;
    }
    return dwp ? DeferWindowPos(dwp, child, nullptr, x, y, width, height, flags) : nullptr;
}

} // namespace

void MainFrame_Layout(tMAINFRAME* frame, int sizeType)
{
    if (!frame || sizeType == SIZE_MINIMIZED)
        return;
    MainFrame_ComputeLayout(frame);
    if (frame->clientWidth == 0 || frame->clientHeight == 0)
        return;
    bool top = MainFrame_IsDockAtTop();
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    HDWP dwp = BeginDeferWindowPos(4);

    if (frame->statusBar && dwp)
        dwp = PlaceChild(dwp, frame->hwnd, frame->statusBar, 0, frame->usableHeight, frame->clientWidth - 15,
                         frame->statusBarHeight, flags);

    if (frame->dockAreaWindow && dwp) {
        int y0 = top ? frame->toolbarHeight : frame->bottomSplitY;
        int y1 = top ? frame->topSplitY : frame->usableHeight - 1;
        int h = y1 - y0 >= 5 ? y1 - y0 : 0;
        dwp = PlaceChild(dwp, frame->hwnd, frame->dockAreaWindow, 3, y0, frame->clientWidth - 5, h, flags);
    }

    if (frame->timelineWindow && dwp) {
        RECT r = frame->timelineRect;
        r.left += 3;
        r.right -= 3;
        r.top += 1;
        r.bottom -= 1;
        if (top)
            r.top += 4;
        else
            r.bottom -= 4;
        dwp = PlaceChild(dwp, frame->hwnd, frame->timelineWindow, r.left, r.top, r.right - r.left,
                         r.bottom > r.top ? r.bottom - r.top : 0, flags);
    }
    if (dwp)
        EndDeferWindowPos(dwp);

    if (frame->coverWindow)
        SetWindowPos(frame->coverWindow, HWND_TOP, 0, 0, frame->clientWidth, frame->usableHeight,
                     SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void MainFrame_ToggleStatusBar(tMAINFRAME* frame)
{
    if (!frame || !frame->statusBar)
        return;
    if (GetWindowLongW(frame->statusBar, GWL_STYLE) & WS_VISIBLE) {
        ShowWindow(frame->statusBar, SW_HIDE);
        frame->statusBarHeight = 0;
    } else {
        frame->statusBarHeight = StatusBar_GetHeight();
        ShowWindow(frame->statusBar, SW_SHOWNA);
    }
    MainFrame_Layout(frame, SIZE_RESTORED);
    Wnd_Invalidate(frame->hwnd, nullptr, FALSE);
}

void MainFrame_SetDockCollapsed(tMAINFRAME* frame, int collapse)
{
    if (!frame || (frame->flags & MFF_CLOSING))
        return;
    if ((collapse != 0) == MainFrame_IsDockCollapsed())
        return;
    bool focusDocked = FocusInDockedItem();
    Frame_SetPref(PREF_DOCKCOLLAPSED, collapse ? 1 : 0);
    MainFrame_Layout(frame, SIZE_RESTORED);
    Wnd_Invalidate(frame->hwnd, nullptr, FALSE);
    UpdateWindow(frame->hwnd);
    if (collapse && focusDocked && frame->timelineWindow)
        SetFocus(frame->timelineWindow);
}

void MainFrame_EnableWindows(tMAINFRAME* frame, int enable)
{
    if (!frame)
        return;
    for (int i = 0; frame->items && i < frame->items->nCount; ++i) {
        tDOCKITEM* item = static_cast<tDOCKITEM**>(frame->items->pItems)[i];
        if (item && item->hwnd && !(GetWindowLongW(item->hwnd, GWL_STYLE) & WS_CHILD))
            EnableWindow(item->hwnd, enable ? TRUE : FALSE);
    }
    if (frame->hwnd && (IsWindowEnabled(frame->hwnd) != 0) != (enable != 0))
        EnableWindow(frame->hwnd, enable ? TRUE : FALSE);
    if (enable)
        g_AppFlags &= ~APPF_FRAMESDISABLED;
    else
        g_AppFlags |= APPF_FRAMESDISABLED;
}

static void FocusStep(tMAINFRAME* frame, int step)
{
    if (!frame)
        return;
    int slot = frame->focusSlot;
    for (int n = 0; n < kLayoutSlots; ++n) {
        slot = (slot + step + kLayoutSlots) % kLayoutSlots;
        tDOCKITEM* item = slot == static_cast<int>(SLOT_TRACKVIEW) ? frame->trackViewItem : frame->slots[slot];
        if (item && item->hwnd) {
            MainFrame_SetFocusSlot(frame, slot);
            if (slot == static_cast<int>(SLOT_TRACKVIEW))
                SetFocus(item->hwnd);
            else
                DockItem_Activate(item);
            return;
        }
    }
}

void MainFrame_FocusNextWindow(tMAINFRAME* frame) { FocusStep(frame, 1); }
void MainFrame_FocusPrevWindow(tMAINFRAME* frame) { FocusStep(frame, -1); }

void MainFrame_ReleaseEditorTargets()
{
    tMAINFRAME* frame = g_MainFrame;
    if (!frame)
        return;
    VideoFxWnd_DetachTarget(frame->slots[SLOT_VIDEOFX]);
    VideoMotionWnd_ReleaseTarget(frame->slots[SLOT_VIDEOMOTION]);
    TrackMotionWnd_ReleaseTarget(frame->slots[SLOT_TRACKMOTION]);
    PanCropWnd_ReleaseTarget(frame->slots[SLOT_PANCROP]);
    MotionTrackerWnd_ReleaseTarget(frame->slots[SLOT_MOTIONTRACKER]);
}

void MainFrame_CancelDragSource(const MSG* msg)
{
    tMAINFRAME* frame = g_MainFrame;
    if (!frame || !msg || frame->dragSourceSlot < 0)
        return;
    tDOCKITEM* item = MainFrame_FindDockItemBySlot(static_cast<uint32_t>(frame->dragSourceSlot));
    if (item && item->hwnd && item->hwnd != msg->hwnd)
        SendMessageW(item->hwnd, WM_COMMAND, IDCANCEL, 0);
}

LRESULT MainFrame_SendToTrackView(UINT msg, WPARAM wParam, LPARAM lParam)
{
    tMAINFRAME* frame = g_MainFrame;
    if (!frame || !frame->timelineWindow)
        return 0;
    return SendMessageW(frame->timelineWindow, msg, wParam, lParam);
}

void MainFrame_SaveOpenWindows(tMAINFRAME* frame)
{
    if (!frame)
        return;
    frame->flags |= MFF_CLOSING;
    // A run that never opened the saved tool windows (one that ends with its command line) keeps
    // the ones the user had open for the next start.
    if (!(frame->flags & MFF_KEEPLAYOUT)) {
        for (int k = 0; k < kLayoutSlots; ++k)
            frame->layout.slots[k].command = frame->slots[k] ? ID_VIEW_FOCUS_TO_TRACK_VIEW + k : 0;
        // Its state and place too: the next start opens it where it was.
        Layout_RecordTimeDisplay(frame, &frame->layout);
    }
    bool top = MainFrame_IsDockAtTop();
    frame->layout.dockHeight = top ? frame->dockHeightTop : frame->dockHeightBottom;
    frame->layout.dockCollapsed = MainFrame_IsDockCollapsed() ? 1 : 0;
    frame->layout.dockAtTop = top ? 1 : 0;
    VideoDevice_ReleaseFrameCallback(&g_VideoDeviceMgr);
    App_TraceStep("MainFrame_SaveOpenWindows");
    if (!frame->hwnd)
        return;
    if (g_CloseEndsProcess)
        MainFrame_EndWindowsInPlace(frame->hwnd);
    else
        DestroyWindow(frame->hwnd);
}

namespace {

// A control of the system's that nothing here subclasses and no dialog procedure of ours runs:
// its end only gives back what it holds, which the process's end does as well (its children,
// which may be ours, still get theirs).
bool EndsWithProcess(HWND hwnd)
{
    static const wchar_t* const kControls[] = {
        L"tooltips_class32", L"SysTreeView32", L"SysListView32", L"SysHeader32", L"ToolbarWindow32",
        L"ReBarWindow32", L"msctls_statusbar32", L"msctls_trackbar32", L"msctls_updown32",
        L"msctls_progress32", L"SysTabControl32", L"ComboBoxEx32", L"SysPager", L"Edit", L"Button",
        L"Static", L"ComboBox", L"ComboLBox", L"ListBox", L"ScrollBar"};
    wchar_t cls[32] = L"";
    if (!GetClassNameW(hwnd, cls, 32))
        return false;
    bool control = false;
    for (const wchar_t* name : kControls)
        control = control || _wcsicmp(cls, name) == 0;
    return control && static_cast<ULONG_PTR>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) == GetClassLongPtrW(hwnd, GCLP_WNDPROC);
}

// A window of the frame with its children, in the order the system lists them.
struct tWINDOWNODE {
    HWND hwnd;
    std::vector<size_t> children;
};

struct tWINDOWTREE {
    std::vector<tWINDOWNODE> nodes;   // nodes[0] is the top-level window; each node before its children
};

// The window's own windows only: another thread's ends with its thread, the input method's with the system's.
bool EndsHere(HWND hwnd)
{
    wchar_t cls[16] = L"";
    GetClassNameW(hwnd, cls, 16);
    return GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId() && wcscmp(cls, L"IME") != 0;
}

BOOL CALLBACK AddTreeNode(HWND hwnd, LPARAM param)
{
    auto* tree = reinterpret_cast<tWINDOWTREE*>(param);
    if (!EndsHere(hwnd))
        return TRUE;
    // Each window comes after its parent: the parent's node is the latest one holding it.
    HWND parent = GetAncestor(hwnd, GA_PARENT);
    for (size_t k = tree->nodes.size(); k-- > 0;)
        if (tree->nodes[k].hwnd == parent) {
            tree->nodes[k].children.push_back(tree->nodes.size());
            tree->nodes.push_back({hwnd, {}});
            break;
        }
    return TRUE;
}

// The top-level windows of this thread, each with its owner.
typedef std::vector<std::pair<HWND, HWND>> tOWNERS;

BOOL CALLBACK CollectOwner(HWND top, LPARAM param)
{
    if (EndsHere(top))
        reinterpret_cast<tOWNERS*>(param)->emplace_back(top, GetWindow(top, GW_OWNER));
    return TRUE;
}

void SendNcDestroy(const tWINDOWTREE& tree, size_t node)
{
    for (size_t child : tree.nodes[node].children)
        SendNcDestroy(tree, child);
    HWND hwnd = tree.nodes[node].hwnd;
    if (!IsWindow(hwnd) || EndsWithProcess(hwnd))
        return;
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    if (IsWindow(hwnd))
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
}

// A top-level window and all it has, in the order of a destruction: the windows it owns end before
// it, then WM_DESTROY goes from it down and WM_NCDESTROY from the leaves up. It is not hidden: taking
// the frame's visibility costs more than the rest of the close, and the screen keeps it only until
// the process ends (no end saves whether a window was visible).
void EndTopLevel(HWND top, const tOWNERS& owners)
{
    if (!IsWindow(top))
        return;
    for (const auto& [owned, owner] : owners)
        if (owner == top)
            EndTopLevel(owned, owners);
    HWND focus = GetFocus();
    if (focus && (focus == top || IsChild(top, focus)))
        SetFocus(nullptr);
    tWINDOWTREE tree = {{{top, {}}}};
    EnumChildWindows(top, AddTreeNode, reinterpret_cast<LPARAM>(&tree));
    // A procedure may destroy some of its children itself: those are passed over.
    for (const tWINDOWNODE& node : tree.nodes)
        if (IsWindow(node.hwnd) && !EndsWithProcess(node.hwnd))
            SendMessageW(node.hwnd, WM_DESTROY, 0, 0);
    SendNcDestroy(tree, 0);
}

} // namespace

void MainFrame_EndWindowsInPlace(HWND frame)
{
    if (!frame || !IsWindow(frame))
        return;
    // Destroying a frame of many windows costs the system more than all that their procedures do at
    // their end (saving what they keep, freeing their records); the process's end takes them at once.
    tOWNERS owners;
    EnumThreadWindows(GetCurrentThreadId(), CollectOwner, reinterpret_cast<LPARAM>(&owners));
    NkWnd_SetEndingInPlace(1);
    EndTopLevel(frame, owners);
    NkWnd_SetEndingInPlace(0);
    App_TraceStep("MainFrame_EndWindowsInPlace");
}

void MainFrame_NoteLastProject(tPROJECT* project)
{
    const wchar_t* path = Project_GetPathName(project);
    size_t capacity = sizeof(g_Prefs.lastProject) / sizeof(g_Prefs.lastProject[0]);
    wcsncpy(g_Prefs.lastProject, path ? path : L"", capacity - 1);
    g_Prefs.lastProject[capacity - 1] = 0;
}

void MainFrame_ApplySkin(tMAINFRAME* frame)
{
    if (!frame)
        return;
    MainFrame_ApplyMenuColors(frame);
    if (frame->timelineWindow)
        InvalidateRect(frame->timelineWindow, nullptr, TRUE);
    MixerWnd_ApplySkin(static_cast<int>(Frame_GetPref(PREF_SKINID)));
    if (frame->dockAreaWindow)
        SendMessageW(frame->dockAreaWindow, WM_SYSCOLORCHANGE, 0, 0);
    for (tDOCKITEM* bar : frame->dockBars)
        if (bar && bar->hwnd)
            SendMessageW(bar->hwnd, WM_SYSCOLORCHANGE, 0, 0);
    Trimmer_ApplyUiColors();
    for (uint32_t slot : {SLOT_TRIMMER, SLOT_VIDEOPREVIEW, SLOT_EDITDETAILS}) {
        tDOCKITEM* item = frame->slots[slot];
        if (item && item->hwnd)
            InvalidateRect(item->hwnd, nullptr, TRUE);
    }
}

void MainFrame_Teardown(HINSTANCE instance)
{
    tMAINFRAME* frame = g_MainFrame;
    if (!frame)
        return;
    if (!IsNoWindow()) {
        Frame_WriteMetricBlock(LAYOUT_METRIC_CURRENT, &frame->layout, sizeof(frame->layout));
        App_TraceStep("Frame.SaveLayout");
        RecentFiles_Save(&g_RecentFiles);
        App_TraceStep("RecentFiles_Save");
    }
    if (frame->hwnd) {
        KillTimer(frame->hwnd, FRAME_TIMER_REFRESH);
        TimeDisplay_SavePlacement();
        // A frame still standing (no close ran) goes now, with every tool window in it.
        frame->flags |= MFF_CLOSING;
        DestroyWindow(frame->hwnd);
    }
    TimeDisplay_Show(0, 1, 1);
    CdDevices_Terminate();
    App_TraceStep("CdDevices_Terminate");
    ReleaseModules(instance);
    MainFrame_FreeSkinDrawing();
    App_TraceStep("Frame.Skin");
    ExplorerWnd_Teardown();
    App_TraceStep("Frame.MediaExtensions");
    g_MainFrame = nullptr;
    FreeRecord(frame);
    App_TraceStep("Frame.FreeRecord");
    UnregisterFrameClasses(instance);
    App_TraceStep("Frame.UnregisterClasses");
}

// ---- The window procedure ----

LRESULT CALLBACK MainFrame_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE) {
        const CREATESTRUCTW* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        tMAINFRAME* frame = static_cast<tMAINFRAME*>(cs->lpCreateParams);
        if (!frame)
            return -1;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame));
        frame->hwnd = hwnd;
        if (!OnCreate(frame, cs)) {
            MainFrame_DestroyMenuManager(frame);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            frame->hwnd = nullptr;
            g_hFrame = nullptr;
            return -1;
        }
        return 0;
    }

    tMAINFRAME* frame = FrameFromWindow(hwnd);
    if (!frame)
        return DefWindowProcW(hwnd, msg, wParam, lParam);

    if (frame->helpMode) {
        LRESULT answer = 0;
        if (HelpMode_HandleMessage(frame, msg, wParam, lParam, &answer))
            return answer;
    }

    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSEWHEEL) {
        OnSplitterMouse(frame, msg, lParam);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    if (msg == WM_FRAME_MAKETOOLTIP) {
        MakeTooltip(frame);
        return 0;
    }
    if (msg >= WM_FRAME_INITCOMPLETE && msg <= WM_FRAME_PRIVATE_LAST)
        return MainFrame_OnPrivateMessage(frame, msg, wParam, lParam);

    switch (msg) {
    case WM_DESTROY:
        OnDestroy(frame);
        return 0;
    case WM_SIZE:
        MainFrame_Layout(frame, static_cast<int>(wParam));
        Wnd_Invalidate(hwnd, nullptr, FALSE);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            g_AppFlags |= APPF_ACTIVE;
            MainFrame_CheckTheme(frame);
        } else {
            g_AppFlags &= ~APPF_ACTIVE;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_THEMECHANGED:
        MainFrame_OnThemeChanged(frame);
        Wnd_Invalidate(hwnd, nullptr, FALSE);
        return 0;
    case WM_SETFOCUS: {
        HWND focus = GetFocus();
        if (focus == hwnd || !focus) {
            if (frame->coverWindow) {
                SetFocus(frame->coverWindow);
            } else if (frame->savedFocus && IsWindow(frame->savedFocus)) {
                HWND saved = frame->savedFocus;
                frame->savedFocus = nullptr;
                SetFocus(saved);
            } else if (frame->timelineWindow) {
                SetFocus(frame->timelineWindow);
            }
        }
        return 0;
    }
    case WM_ENABLE:
        MainFrame_EnableWindows(frame, static_cast<int>(wParam));
        return 0;
    case WM_PAINT:
        OnPaint(frame);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_CLOSE:
        OnClose(frame);
        return 0;
    case WM_QUERYENDSESSION:
        return OnQueryEndSession(frame);
    case WM_ENDSESSION:
        // wParam says whether the session ends; lParam only says how (0 for a shutdown).
        if (!wParam)
            return 0;
        ExplorerWnd_SaveState();
        if (!IsNoWindow()) {
            Project_PublishPathName(g_CurrentProject);
            // The next logon reopens what was open at this one's end (nothing for an untitled project).
            MainFrame_NoteLastProject(g_CurrentProject);
            SavePreferences(&g_Prefs);
            SaveKeyboardMaps();
        }
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // The system's colours or settings changed: the kernel's fonts follow, and the menu bar, the
        // status bar and the skinned windows are drawn anew in the colour depth now in use.
        NkUIPrefs_OnSettingChange(msg);
        MainFrame_RefreshMenuManager(frame);
        g_IsHighColor = NkIsHighColor();
        DrawMenuBar(hwnd);
        if (frame->statusBar)
            InvalidateRect(frame->statusBar, nullptr, TRUE);
        MainFrame_LoadSkin();
        MainFrame_ApplySkin(frame);
        Wnd_Invalidate(hwnd, nullptr, FALSE);
        return 0;
    case WM_ENTERIDLE:
        return App_OnEnterIdle(hwnd, wParam, lParam);
    case WM_QUERYNEWPALETTE:
    case WM_PALETTEISCHANGING:
    case WM_PALETTECHANGED:
        return App_OnPaletteMessage(hwnd, msg, wParam, lParam);
    case WM_ACTIVATEAPP:
        // The framework's popups learn of it first (they end when the application loses activation).
        App_RelayActivateApp(hwnd, msg, wParam, lParam);
        App_RelayActivateApp(hwnd, msg, wParam, lParam);
        OnActivateApp(frame, wParam);
        return 0;
    case WM_SETCURSOR:
        if (OnSetCursor(frame, reinterpret_cast<HWND>(wParam), LOWORD(lParam)))
            return TRUE;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_MOUSEACTIVATE:
        frame->savedFocus = nullptr;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_DROPFILES:
        MainFrame_OnDropFiles(hwnd, reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_COPYDATA:
        return MainFrame_OnCopyData(frame, reinterpret_cast<HWND>(wParam),
                                    reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_NOTIFY:
        return 0;
    case WM_CONTEXTMENU: {
        if (frame->coverWindow)
            return 0;
        HWND from = reinterpret_cast<HWND>(wParam);
        if (from == hwnd || !from)
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        return DefWindowProcW(from, WM_SYSCOMMAND, SC_MOUSEMENU, lParam);
    }
    case WM_NCHITTEST:
        return OnNcHitTest(frame, wParam, lParam);
    case WM_COMMAND:
        MainFrame_OnCommand(frame, LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
    case WM_TIMER:
        if (wParam == FRAME_TIMER_JOBS) {
            UpdateJobProgress();
        } else if (wParam == FRAME_TIMER_REFRESH) {
            UpdateStatusBar();
            if (g_CurrentProject && !frame->coverWindow && Transport_IsStopped())
                App_OrChanges(g_CurrentProject->pChangeWord, PCHG_FRAMETIMER);
        }
        return 0;
    case WM_MENUSELECT:
        MainFrame_OnMenuSelect(frame, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
        return 0;
    case WM_HELP:
        return MainFrame_OnHelp(frame, reinterpret_cast<const HELPINFO*>(lParam));
    case WM_INITMENUPOPUP:
        MainFrame_OnInitMenuPopup(frame, reinterpret_cast<HMENU>(wParam), LOWORD(lParam), HIWORD(lParam));
        MainFrame_MenuAddButtons(reinterpret_cast<HMENU>(wParam), lParam);
        return 0;
    case WM_UNINITMENUPOPUP:
        MainFrame_MenuFreeButtons(reinterpret_cast<HMENU>(wParam), lParam);
        return 0;
    case WM_APPCOMMAND:
        // A bound media or browser key is the keyboard map's: the system does nothing more with it.
        if (KeyMap_IsAppCommandBound(KeyMap_GetContextList(KEYCTX_GLOBAL), wParam, lParam))
            return TRUE;
        break;
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_MENUCHAR: {
        LRESULT answer = 0;
        if (MainFrame_MenuOwnerDraw(hwnd, msg, wParam, lParam, &answer))
            return answer;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_POWERBROADCAST:
        if (wParam == 0 /* PBT_APMQUERYSUSPEND */)
            return (Transport_IsPlaying() || Transport_IsRecording() || Transport_IsRecMonitoring()) ? BROADCAST_QUERY_DENY : TRUE;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_DEVICECHANGE:
        if (VideoDevice_IsDeviceChange(wParam, reinterpret_cast<const void*>(lParam)))
            App_OrChanges(&g_PendingChanges, CHG_DEVICES);
        return TRUE;
    case WM_WTSSESSION_CHANGE:
        if (wParam == 2 || wParam == 4) {
            Transport_StopAllEntry(1, 1);
            return 1;
        }
        if (wParam == 1 || wParam == 3 || wParam == 6)
            return 1;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
