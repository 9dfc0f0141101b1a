/* Kernel library start-up services. */
#pragma once
#include "nkbase.h"
#include "nkmetric.h"

/* 0 when the kernel accepts the product version; nonzero ends start-up (the kernel reports it). */
NKAPI int NKCALL NkKernel_CheckVersion(HWND owner, const wchar_t* product, uint32_t version, int flags, int reserved);

/* The platform. NkIsWin95 answers 0 (only NT-based systems are served); NkIsHighColor nonzero when
   the screen shows more than 256 colours. */
NKAPI int NKCALL NkIsWin95(void);
NKAPI int NKCALL NkIsHighColor(void);

/* Starts OLE (flag 1) or COM in a single-threaded apartment (flag 0) for the calling thread:
   nonzero on success (also when it was already started). NkOleUninit ends what NkOleInit started. */
NKAPI int NKCALL NkOleInit(int flag);
NKAPI void NKCALL NkOleUninit(int flag);
/* The class id of a text in registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits of
   either case, nothing before or after): nonzero and *out set when it is one, else 0 and *out
   untouched. Needs no COM, so it serves before COM is started. */
NKAPI int NKCALL NkGuid_FromText(const wchar_t* text, GUID* out);

/* The full path of a module (null: the program) and its folder with a trailing backslash; the
   characters written (0 on failure, the text then empty). */
NKAPI int NKCALL NkGetModuleFileName(HINSTANCE module, wchar_t* buffer, int capacity);
NKAPI int NKCALL NkGetModulePath(HINSTANCE module, wchar_t* buffer, int capacity);

/* User-interface fonts by number: 100 the dialog and message font, 101 its bold form, 104 the small
   caption font, 110 the status font; other numbers give 100. The fonts belong to the kernel.
   NkGetUIFontSize answers the average character width (cx) and the text height (cy). */
NKAPI HFONT NKCALL NkGetUIFont(int kind);
NKAPI SIZE NKCALL NkGetUIFontSize(int kind);
/* The dialog font set-up: every child of the dialog takes the font (null: the user-interface font 100). */
NKAPI void NKCALL NkDlgInitFont(HWND dialog, HFONT font);
/* The user-preference handler for WM_SETTINGCHANGE and WM_SYSCOLORCHANGE: the user-interface fonts are
   made again from the system's metrics when those changed (fonts handed out before stay valid). */
NKAPI void NKCALL NkUIPrefs_OnSettingChange(UINT msg);

/* Window placements stored as byte blocks in a metric. NkLoadWindowPlacement always fills
   placement: the stored one when it is sound, else a default centred on the primary work area; it
   answers 1 when the stored window was maximised, else 0. A stored minimised window comes back
   normal unless flags has NKWP_KEEPMINIMIZED. With NKWP_DEFAULTMAXIMIZED, a window with nothing
   sound stored (a first start) comes back maximised over the default rectangle, answering 1. */
#define NKWP_KEEPMINIMIZED 0x1
#define NKWP_DEFAULTMAXIMIZED 0x2
NKAPI int NKCALL NkLoadWindowPlacement(HNKMETRIC store, int32_t n, uint32_t flags, WINDOWPLACEMENT* placement);
NKAPI int32_t NKCALL NkSaveWindowPlacement(HNKMETRIC store, int32_t n, HWND window);
NKAPI int32_t NKCALL NkSaveWindowPlacementEx(HNKMETRIC store, int32_t n, const WINDOWPLACEMENT* placement);
/* Makes a placement usable: its length set, a sane show command, a normal rectangle of at least
   160 x 100 pixels lying on the desktop. Nonzero when it changed anything. */
NKAPI int NKCALL NkFixWindowPlacement(WINDOWPLACEMENT* placement);
/* Moves a rectangle (keeping its size, or shrinking it to the area) into the work area of the
   monitor nearest to it, at least mx and my pixels inside the edges where it fits. Nonzero when it
   moved. */
NKAPI int NKCALL NkForceRectOntoDesktop(RECT* rect, int mx, int my);

/* Terminal-session notices to a window, when the system offers them: 0 registered, 1 (success
   without notices) when the system lacks them or refuses. */
NKAPI int32_t NKCALL NkWtsRegisterSessionNotification(HWND window, DWORD flags);
NKAPI int32_t NKCALL NkWtsUnRegisterSessionNotification(HWND window);

/* The splash window while it is up (null when none): the kernel's boxes hide it first, so that a box
   is never covered by the topmost splash. */
NKAPI void NKCALL NkKernel_SetSplash(HWND splash);
NKAPI HWND NKCALL NkKernel_GetSplash(void);

/* Mouse-wheel support: records whether advanced wheel handling is on. */
NKAPI int32_t NKCALL NkWheel_Initialize(HINSTANCE instance, int enable);
NKAPI int NKCALL NkWheel_IsEnabled(void);

/* Whether a module file registers itself (exports DllRegisterServer). The file is read, never
   loaded: no code of it runs. 0 it does; 0x80004001 it is no module or does not export it;
   0x8004E00A missing, 0x8004E007 unreadable. */
NKAPI int32_t NKCALL NkSelfRegister_IsSupported(const wchar_t* path);
/* Loads the module and runs its DllRegisterServer (DllUnregisterServer with unregister set) under the
   crash guard; the module is let go again. Its result; 0x8004E007 when it does not load, 0x80004001
   without the export, 0x8004E017 (NK_E_EXCEPTION) when it faulted. */
NKAPI int32_t NKCALL NkSelfRegister_Register(const wchar_t* path, int32_t unregister);
