#include "shell/app_loop.h"

#include <commctrl.h>
#include <prsht.h>
#include <string.h>

#include "include/prefs.h"
#include "nklang.h"
#include "shell/app.h"
#include "shell/autosave_job.h"
#include "shell/joystick.h"
#include "shell/keymap.h"
#include "shell/mainframe.h"
#include "shell/shell.h"

tAPPIDLEHOOK g_IdleHook;
tAPPPERIODIC g_Periodic;
HWND g_MouseLeaveWnd;
HWND g_ModelessDialog;
HWND g_KeyFilterWnd;
HWND g_ModalWnd;
int g_ModalResult = -2;

namespace {

bool IsMouseMessage(UINT message)
{
    return (message >= 0x200 && message <= 0x20A) || (message >= 0xA0 && message <= 0xA9);
}

bool IsCoverUp()
{
    return g_MainFrame && g_MainFrame->coverCount > 0;
}

// Dispatches the mouse-leave notice to the tracking window, which stops tracking first.
void DispatchMouseLeave()
{
    HWND wnd = g_MouseLeaveWnd;
    g_MouseLeaveWnd = nullptr;
    MSG leave = {};
    leave.hwnd = wnd;
    leave.message = APPMSG_MOUSELEAVE;
    leave.wParam = 0;
    leave.lParam = -1;
    leave.time = GetTickCount();
    DispatchMessageW(&leave);
}

// Before a mouse message for another window, the tracking window hears that the mouse left it.
void SynthesiseMouseLeave(const MSG* msg)
{
    if (!g_MouseLeaveWnd || !IsMouseMessage(msg->message) || msg->hwnd == g_MouseLeaveWnd)
        return;
    MSG copy = *msg;
    copy.hwnd = g_MouseLeaveWnd;
    copy.message = APPMSG_MOUSELEAVE;
    copy.lParam = -1;
    g_MouseLeaveWnd = nullptr;
    DispatchMessageW(&copy);
}

bool IsCursorOver(HWND wnd)
{
    POINT pt;
    if (!GetCursorPos(&pt))
        return false;
    return WindowFromPoint(pt) == wnd;
}

// The mouse-leave poll keeps its own clock: input that wakes a wait does not put the next look at
// the cursor off, so a busy queue (a playback's timer, the display's own events) still notices the
// leave within the interval.
HWND s_PollWnd;
DWORD s_PollDue;

// How long a wait may last before the cursor is looked at again (the interval starts when a window
// begins to track the mouse).
DWORD PollWait()
{
    const DWORD now = GetTickCount();
    if (s_PollWnd != g_MouseLeaveWnd) {
        s_PollWnd = g_MouseLeaveWnd;
        s_PollDue = now + APP_MOUSELEAVE_POLL_MS;
    }
    const int32_t left = static_cast<int32_t>(s_PollDue - now);
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

// Once the interval is up, a cursor outside the tracking window ends the tracking.
void PollIfDue()
{
    if (!g_MouseLeaveWnd || PollWait() > 0)
        return;
    s_PollDue = GetTickCount() + APP_MOUSELEAVE_POLL_MS;
    if (!IsCursorOver(g_MouseLeaveWnd))
        DispatchMouseLeave();
}

bool IsButtonDown(UINT message)
{
    return message == WM_NCLBUTTONDOWN || message == WM_NCRBUTTONDOWN || message == WM_LBUTTONDOWN ||
           message == WM_RBUTTONDOWN;
}

bool IsWindowOrChild(HWND wnd, HWND other)
{
    return other && (other == wnd || IsChild(wnd, other));
}

int FlushChanges(int force)
{
    // Without a frame nobody can take the changes: they stay in the words for a later flush.
    if (!g_MainFrame)
        return 0;
    if (g_PendingChanges.load(std::memory_order_relaxed) == 0 && g_ProjectChanges.load(std::memory_order_relaxed) == 0) {
        // Changes held while a cover was up go out at the first flush after it came down, even when
        // nothing new was set meanwhile.
        if ((g_MainFrame->deferredChanges | g_MainFrame->deferredChanges2) &&
            (!g_MainFrame->coverWindow || force))
            MainFrame_BroadcastChanges(g_MainFrame, 0, 0, force);
        return 0;
    }
    uint32_t pending = static_cast<uint32_t>(g_PendingChanges.exchange(0, std::memory_order_acquire));
    uint32_t project = static_cast<uint32_t>(g_ProjectChanges.exchange(0, std::memory_order_acquire));
    MainFrame_BroadcastChanges(g_MainFrame, pending, project, force);
    return 0;
}

} // namespace

DWORD App_WaitForInput(DWORD timeoutMs)
{
    HANDLE joystick = App_GetJoystickEvent();
    return MsgWaitForMultipleObjectsEx(joystick ? 1 : 0, joystick ? &joystick : nullptr, timeoutMs, QS_ALLINPUT,
                                       MWMO_INPUTAVAILABLE);
}

int App_FlushChanges()
{
    return FlushChanges(0);
}

int App_FlushChangesForced()
{
    return FlushChanges(1);
}

void App_ProcessMessage(MSG* msg)
{
    SynthesiseMouseLeave(msg);
    if (!IsCoverUp()) {
        int focusSlot = g_MainFrame ? g_MainFrame->focusSlot : -1;
        if (KeyMap_TranslateMessage(focusSlot, msg))
            return;
    }
    // The F1 notice Windows sends ahead of WM_HELP.
    if (msg->message == 0x4D)
        return;
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        MainFrame_CancelDragSource(msg);
    if (g_ModelessDialog && App_IsDialogMessage(g_ModelessDialog, msg, 0))
        return;
    TranslateMessage(msg);
    DispatchMessageW(msg);
}

namespace {

enum eHOOKRUN { HOOKS_GONE, HOOKS_PROCESSED, HOOKS_QUIT };

// Waits for input; while a window waits for the mouse to leave it, the wait is cut into poll intervals
// so that leaving the program's windows is noticed without any message.
void WaitWatchingMouseLeave()
{
    if (!g_MouseLeaveWnd) {
        s_PollWnd = nullptr;
        App_WaitForInput(INFINITE);
        return;
    }
    App_WaitForInput(PollWait());
    PollIfDue();
}

// Serves the idle hook and the periodic callback while either is registered: a message that arrives is
// offered to the idle hook and processed; without one the hook is called, then the loop waits.
eHOOKRUN ServeHooks(MSG* msg)
{
    while (g_IdleHook.fn || g_Periodic.fn) {
        if (PeekMessageW(msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) {
            if (msg->message == WM_QUIT)
                return HOOKS_QUIT;
            int consumed = g_IdleHook.fn ? g_IdleHook.fn(msg, g_IdleHook.data) : 0;
            if (!consumed)
                App_ProcessMessage(msg);
            return HOOKS_PROCESSED;
        }
        App_PollJoystick();
        if (g_IdleHook.fn && g_IdleHook.fn(nullptr, g_IdleHook.data))
            continue;
        if (g_Periodic.fn)
            App_WaitForPeriodic();
        else
            WaitWatchingMouseLeave();
    }
    return HOOKS_GONE;
}

} // namespace

int App_MessageLoop()
{
    MSG msg;
    bool have = false;
    for (;;) {
        bool flush = false;
        if (!have) {
            App_PollJoystick();
            have = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != 0;
            if (!have) {
                if (!g_IdleHook.fn && !g_Periodic.fn) {
                    // Nothing waiting and nothing scheduled: block until input arrives, so an idle program
                    // uses no processor time.
                    WaitWatchingMouseLeave();
                    continue;
                }
                eHOOKRUN r = ServeHooks(&msg);
                if (r == HOOKS_QUIT)
                    return static_cast<int>(msg.wParam);
                flush = r == HOOKS_PROCESSED;
            }
        }
        if (have) {
            have = false;
            if (msg.message == WM_QUIT)
                return static_cast<int>(msg.wParam);
            App_ProcessMessage(&msg);
            flush = true;
        }
        // The change words are flushed after each message, never straight after an idle call or a wait.
        while (flush) {
            App_FlushChanges();
            if (!g_IdleHook.fn && !g_Periodic.fn)
                break;
            eHOOKRUN r = ServeHooks(&msg);
            if (r == HOOKS_QUIT)
                return static_cast<int>(msg.wParam);
            flush = r == HOOKS_PROCESSED;
        }
        if (App_PeekWhileMouseTracked(&msg, PM_REMOVE) || PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            have = true;
    }
}

int App_SetIdleHook(PFNAPPIDLEHOOK fn, void* data)
{
    if (fn) {
        if (g_IdleHook.fn)
            return 0;
        g_IdleHook.fn = fn;
        g_IdleHook.data = data;
        return 1;
    }
    g_IdleHook.fn = nullptr;
    g_IdleHook.data = nullptr;
    return 1;
}

int App_SetPeriodicCallback(PFNAPPPERIODIC fn, DWORD periodMs, void* data)
{
    if (fn) {
        if (g_Periodic.fn)
            return 0;
        g_Periodic.fn = fn;
        g_Periodic.data = data;
        g_Periodic.period = periodMs;
        g_Periodic.due = GetTickCount();
        return 1;
    }
    g_Periodic = tAPPPERIODIC();
    return 1;
}

int App_EnableAutoSaveTimer(int on)
{
    if (on)
        App_SetPeriodicCallback(App_AutoSaveTick, 1000, nullptr);
    else if (g_Periodic.fn == App_AutoSaveTick)
        App_SetPeriodicCallback(nullptr, 0, nullptr);
    return on;
}

int App_AutoSaveTick(void*)
{
    if (g_CurrentProject && Autosave_IsDue())
        Autosave_QueueSave(g_CurrentProject);
    return 1;
}

int App_SetModelessDialog(HWND wnd)
{
    g_ModelessDialog = wnd;
    if (!wnd)
        g_KeyFilterWnd = nullptr;
    return 1;
}

int App_SetKeyFilterWindow(HWND wnd)
{
    g_KeyFilterWnd = wnd;
    return 1;
}

int App_IsDialogMessage(HWND dialog, MSG* msg, int isPropertySheet)
{
    if (g_KeyFilterWnd && msg->hwnd == g_KeyFilterWnd) {
        switch (msg->message) {
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
            if (SendMessageW(g_KeyFilterWnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) &
                DLGC_WANTALLKEYS)
                return 0;
            break;
        default:
            break;
        }
    }
    if (isPropertySheet)
        return static_cast<int>(SendMessageW(dialog, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(msg)));
    return IsDialogMessageW(dialog, msg) ? 1 : 0;
}

int App_WaitForPeriodic()
{
    DWORD now = GetTickCount();
    if (now < g_Periodic.due) {
        DWORD wait = g_Periodic.due - now;
        if (wait > g_Periodic.period)
            wait = g_Periodic.period;
        if (wait > 1) {
            DWORD r = App_WaitForInput(wait);
            if (r != WAIT_TIMEOUT)
                return 0;
            // The due tick advances from now: a slow callback stretches the interval instead of bursting.
            g_Periodic.due = GetTickCount() + g_Periodic.period;
            if (g_Periodic.fn)
                g_Periodic.fn(g_Periodic.data);
            if (g_MouseLeaveWnd)
                App_CheckMouseLeave();
            return 1;
        }
    }
    g_Periodic.due = now + g_Periodic.period;
    if (g_Periodic.fn)
        g_Periodic.fn(g_Periodic.data);
    return 1;
}

int App_PeekWhileMouseTracked(MSG* msg, UINT removeFlag)
{
    if (!g_MouseLeaveWnd) {
        s_PollWnd = nullptr;
        return 0;
    }
    for (;;) {
        PollIfDue();
        if (!g_MouseLeaveWnd)
            return 0;
        if (PeekMessageW(msg, nullptr, 0, 0, removeFlag))
            return 1;
        if (App_WaitForInput(PollWait()) != WAIT_TIMEOUT)
            return 0;
    }
}

void App_CheckMouseLeave()
{
    if (g_MouseLeaveWnd && !IsCursorOver(g_MouseLeaveWnd))
        DispatchMouseLeave();
}

LRESULT App_OnEnterIdle(HWND, WPARAM wParam, LPARAM lParam)
{
    if (wParam == MSGF_DIALOGBOX) {
        HWND dialog = reinterpret_cast<HWND>(lParam);
        if (GetWindowThreadProcessId(dialog, nullptr) != g_UIThreadId)
            return 0;
    }
    if (g_MouseLeaveWnd)
        App_CheckMouseLeave();
    App_FlushChanges();
    // Timers and the periodic work go on while the menu's or dialog's own loop is idle; any other message
    // is left for that loop.
    while (g_Periodic.fn) {
        App_WaitForPeriodic();
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
            continue;
        if (msg.message != WM_TIMER && msg.message != 0x118) {
            // A menu's loop waits only for input it has not been told of, and this look told of it:
            // a new (empty) message wakes it, or the key or click would wait for the next one.
            PostMessageW(nullptr, WM_NULL, 0, 0);
            break;
        }
        if (PeekMessageW(&msg, msg.hwnd, msg.message, msg.message, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    return 0;
}

int App_FrameworkIdleWait()
{
    if (!g_Periodic.fn)
        return 0;
    return App_WaitForPeriodic();
}

int App_RunModalLoop(HWND wnd, int popup, int isPropertySheet, const RECT* exclusion, int* clickedInside,
                     HWND refocus)
{
    if (g_ModalWnd)
        return -1;
    g_ModalWnd = wnd;
    if (popup)
        g_AppFlags |= APPF_POPUPLOOP;
    else
        g_AppFlags &= ~APPF_POPUPLOOP;
    g_ModalResult = -2;
    if (clickedInside)
        *clickedInside = 0;
    if (!popup && !IsCoverUp() && g_MainFrame)
        MainFrame_EnableWindows(g_MainFrame, 0);
    if (!IsWindowVisible(wnd))
        ShowWindow(wnd, SW_SHOWNORMAL);
    if (HWND capture = GetCapture()) {
        SendMessageW(capture, WM_CANCELMODE, 0, 0);
        ReleaseCapture();
    }

    int result = 1;
    bool leave = false;   // step 5: g_ModalResult may still override the result
    for (;;) {
        MSG msg;
        bool have = PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) != 0;
        if (!have) {
            if (g_Periodic.fn)
                App_WaitForPeriodic();
            else if (!g_MouseLeaveWnd)
                App_WaitForInput(INFINITE);
            else
                have = App_PeekWhileMouseTracked(&msg, PM_NOREMOVE) != 0;
        }
        if (have) {
            bool endNow = false;
            bool skip = false;
            if (msg.message == WM_QUIT) {
                leave = true;
                break;
            }
            if (popup) {
                if ((msg.message == WM_SYSKEYDOWN && msg.wParam != VK_BACK) || msg.message == WM_CANCELMODE) {
                    endNow = true;
                } else if (!IsWindowOrChild(wnd, msg.hwnd) && IsButtonDown(msg.message)) {
                    POINT pt = msg.pt;
                    if (exclusion && pt.x >= exclusion->left && pt.x < exclusion->right && pt.y >= exclusion->top &&
                        pt.y < exclusion->bottom) {
                        PeekMessageW(&msg, msg.hwnd, msg.message, msg.message, PM_REMOVE);
                        if (clickedInside)
                            *clickedInside = 1;
                        SendMessageW(wnd, WM_COMMAND, IDCANCEL, 0);
                        skip = true;
                    } else {
                        wchar_t cls[32] = {};
                        GetClassNameW(msg.hwnd, cls, 32);
                        // A dropped combo-box list belongs to the popup; any other click ends it and stays
                        // queued for the window that was clicked.
                        if (wcscmp(cls, L"ComboLBox") != 0)
                            endNow = true;
                    }
                }
            }
            if (endNow)
                break;
            // After the click on the opening button the end checks come at once: the popup has usually
            // hidden itself on the Cancel, and the queue may stay empty.
            if (!skip) {
                if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
                    // The quit message stays for the main loop.
                    PostQuitMessage(static_cast<int>(msg.wParam));
                    leave = true;
                    break;
                }
                SynthesiseMouseLeave(&msg);
                if (!App_IsDialogMessage(wnd, &msg, isPropertySheet)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
        }
        if (!IsWindow(wnd)) {
            leave = true;
            break;
        }
        if (!IsWindowVisible(wnd) ||
            (isPropertySheet && !SendMessageW(wnd, PSM_GETCURRENTPAGEHWND, 0, 0))) {
            result = static_cast<int>(GetWindowLongW(wnd, g_Prefs.modalResultIndex));
            leave = true;
            break;
        }
        if (popup) {
            HWND focus = GetFocus();
            if (!IsWindowOrChild(wnd, focus))
                break;
            App_FlushChanges();
        }
    }
    if (leave && g_ModalResult != result && g_ModalResult != -2)
        result = g_ModalResult;

    g_ModalWnd = nullptr;
    g_AppFlags &= ~APPF_POPUPLOOP;
    if (!popup && g_MainFrame)
        MainFrame_EnableWindows(g_MainFrame, 1);
    if (IsWindow(wnd))
        DestroyWindow(wnd);
    if (refocus && IsWindow(refocus))
        SetFocus(refocus);
    return result;
}

void App_EndModal(HWND wnd, int result)
{
    g_ModalResult = result;
    wchar_t cls[16] = {};
    GetClassNameW(wnd, cls, 16);
    if (wcscmp(cls, L"#32770") == 0) {
        EndDialog(wnd, result);
        return;
    }
    if ((g_AppFlags & APPF_FRAMESDISABLED) && g_MainFrame)
        MainFrame_EnableWindows(g_MainFrame, 1);
    ShowWindow(wnd, SW_HIDE);
}

int App_RunDialogModal(UINT dialogId, DLGPROC proc, LPARAM param, int popup, const RECT* anchor,
                       int* clickedInside)
{
    HWND focus = GetFocus();
    if (g_ModalWnd)
        return -1;
    HWND dialog = NkCreateDialogParam(g_hLang, dialogId, g_hFrame, proc, param);
    if (!dialog)
        return -1;
    if (anchor)
        SetWindowPos(dialog, nullptr, anchor->left, anchor->bottom + 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(dialog, SW_SHOWNORMAL);
    return App_RunModalLoop(dialog, popup, 0, anchor, clickedInside, focus);
}
