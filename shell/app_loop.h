// The main message loop, the idle hook, the periodic callback, the change flush and the modal loops.
#pragma once

#include <windows.h>
#include <stdint.h>

// The synthesised mouse-leave message (wParam 0, lParam -1) and its poll interval.
enum : UINT { APPMSG_MOUSELEAVE = 675 };
enum : DWORD { APP_MOUSELEAVE_POLL_MS = 500 };

// Idle hook: called with a message (nonzero answer: consumed) or with none (nonzero: call again at once).
typedef int (*PFNAPPIDLEHOOK)(MSG* msg, void* data);
// Periodic callback.
typedef int (*PFNAPPPERIODIC)(void* data);

struct tAPPIDLEHOOK {
    PFNAPPIDLEHOOK fn;
    void* data;
};

struct tAPPPERIODIC {
    PFNAPPPERIODIC fn;
    void* data;
    DWORD due;      // GetTickCount of the next call
    DWORD period;
};

extern tAPPIDLEHOOK g_IdleHook;
extern tAPPPERIODIC g_Periodic;
extern HWND g_MouseLeaveWnd;
extern HWND g_ModelessDialog;
extern HWND g_KeyFilterWnd;
extern HWND g_ModalWnd;
extern int g_ModalResult;

// Runs until WM_QUIT and returns its wParam.
int App_MessageLoop();
// Pre-processing and dispatch of one message (mouse leave, keyboard map, Esc, modeless dialog).
void App_ProcessMessage(MSG* msg);
// Hands both change words to the frame when either is set; returns 0.
int App_FlushChanges();
// The same, delivering even while a modal cover is up.
int App_FlushChangesForced();

int App_SetIdleHook(PFNAPPIDLEHOOK fn, void* data);
int App_SetPeriodicCallback(PFNAPPPERIODIC fn, DWORD periodMs, void* data);
int App_EnableAutoSaveTimer(int on);
int App_AutoSaveTick(void* data);

int App_SetModelessDialog(HWND wnd);
int App_SetKeyFilterWindow(HWND wnd);
int App_IsDialogMessage(HWND dialog, MSG* msg, int isPropertySheet);

// 1 when the periodic callback ran, 0 when input arrived first.
int App_WaitForPeriodic();
int App_PeekWhileMouseTracked(MSG* msg, UINT removeFlag);
void App_CheckMouseLeave();
LRESULT App_OnEnterIdle(HWND frame, WPARAM wParam, LPARAM lParam);
// The framework application object's idle operation: nonzero asks to be called again.
int App_FrameworkIdleWait();

// Runs a window modally (popup mode 1 or dialog mode 0); -1 when a modal loop already runs.
int App_RunModalLoop(HWND wnd, int popup, int isPropertySheet, const RECT* exclusion, int* clickedInside,
                     HWND refocus);
// Creates dialog id from the language module, owned by the frame, and runs it modally; -1 on failure.
int App_RunDialogModal(UINT dialogId, DLGPROC proc, LPARAM param, int popup, const RECT* anchor,
                       int* clickedInside);
void App_EndModal(HWND wnd, int result);

// Waits for input (and for the joystick's data event when one is open); answers as MsgWaitForMultipleObjects.
DWORD App_WaitForInput(DWORD timeoutMs);
