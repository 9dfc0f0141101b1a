/* The kernel's user-interface tables: brushes, colours, pens and cursors by number, and its clock. */
#pragma once
#include "nkbase.h"

/* Brushes by number; they belong to the kernel (never delete them).
   0-30 the system colours' brushes (5, the window colour, is the value popups' background),
   10001 a two-colour hatch drawn in the DC's text and background colours (grid lines, overlaps),
   10006 a one-pixel dotted column pattern for grid lines, 10016 a sparse mask pattern.
   Any other number answers the button-face brush. */
NKAPI HBRUSH NKCALL NkGetUIBrush(int id);
/* Colours by number: 0-30 the system colours; other numbers the kernel's own palette (black when unknown). */
NKAPI COLORREF NKCALL NkGetUIColor(int id);
/* A colour word of the preferences: bit 0x4000000 names a system colour in the low 24 bits. */
NKAPI COLORREF NKCALL NkGetUIColorAbsolute(uint32_t word);
/* A solid pen of a width and colour, kept by the kernel (never delete it). */
NKAPI HPEN NKCALL NkGetUIPenWithStyle(int style, int width, COLORREF color);
/* Cursors by number: the system cursor ids (32512 ...) and the kernel's own, which fall back to the arrow:
   11 the splitter between panes side by side, 12 the splitter between stacked panes. */
NKAPI HCURSOR NKCALL NkGetUICursor(int id);
/* A monotonic millisecond clock. */
NKAPI uint32_t NKCALL NkGetMillisec(void);
/* Offers a wheel message to the window under the pointer when it is not the target: 0 when the
   hover window took it, nonzero to let the target handle it. */
NKAPI int NKCALL NkWheel_PassToHover(HWND target, UINT msg, WPARAM wParam, LPARAM lParam);

/* Wheel auto-scroll (middle-button panning): the caller fills window, instance and origin (a client
   point) and the rate fields; the kernel keeps the rest. */
typedef struct tNKWHEELSCROLL {
    HWND      hwnd;
    HINSTANCE instance;
    POINT     origin;
    int32_t   rates[4];
    int32_t   enabled;
    int32_t   iconState;   /* 0 none, 1 shown, 2 hidden, 3 scrolling, 4 scrolled */
    int32_t   active;
} tNKWHEELSCROLL;
/* Arms the record: nonzero on success. */
NKAPI int NKCALL NkWheel_AutoScrollInit(tNKWHEELSCROLL* ws);
/* Sets the pan pointer. */
NKAPI void NKCALL NkWheel_AutoScrollSetCursor(tNKWHEELSCROLL* ws);
/* Whether a client point lies in the origin's rectangle; the rectangle itself through rect. */
NKAPI int NKCALL NkWheel_AutoScrollPtInOrigin(tNKWHEELSCROLL* ws, POINT pt);
NKAPI void NKCALL NkWheel_AutoScrollOriginRect(const tNKWHEELSCROLL* ws, RECT* rect);
/* The origin mark's state: 1 show, 2 hide, 3 scrolling, 4 scrolled. */
NKAPI void NKCALL NkWheel_AutoScrollOriginIcon(tNKWHEELSCROLL* ws, int state);
NKAPI void NKCALL NkWheel_AutoScrollTerminate(tNKWHEELSCROLL* ws);

/* The system's folder chooser over owner with prompt above its tree, opened at folder when it names
   one (MAX_PATH characters). 0 with the chosen folder in folder, ending with a backslash; 1 when the
   user cancelled or the folder is not a file-system folder that fits. */
NKAPI int32_t NKCALL NkSelectDirectoryDlg(HWND owner, const wchar_t* prompt, wchar_t* folder);
