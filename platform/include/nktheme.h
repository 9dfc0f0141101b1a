/* The visual-styles record: whether the system's visual styles are in effect for the program, one
   theme handle per control class and the visual-style functions, which the kernel fills and keeps
   current. The program provides the storage and reads it directly, so its layout is fixed. */
#pragma once
#include "nkbase.h"
#include <commctrl.h>

typedef struct tXPTHEME {
    int32_t active;       /* nonzero while visual styles are in effect for the program */
    int32_t enable;       /* written before XPTheme_Initialize: 1 asks for visual styles, 0 forbids them */
    void* handles[18];    /* one theme handle per control class (XPTHEME_* below), null when not open */
    void* entry[47];      /* the visual-style functions, OpenThemeData to EnableTheming (XPTHEMEFN_*) */
} tXPTHEME;

#ifdef __cplusplus
static_assert(sizeof(tXPTHEME) == 268, "tXPTHEME is 268 bytes");
#endif

/* Handle slots (index into handles; the byte offset in the record is 8 + 4 x index). */
enum {
    XPTHEME_WINDOW = 0,      /* "WINDOW": nothing draws through it */
    XPTHEME_BUTTON = 1,      /* push buttons */
    XPTHEME_REBAR = 2,
    XPTHEME_TOOLBAR = 3,     /* tool buttons */
    XPTHEME_STATUS = 4,
    XPTHEME_EDIT = 5,        /* read with GetThemeColor for borders */
    XPTHEME_TAB = 6,
    XPTHEME_HEADER = 7,
    XPTHEME_TOOLTIP = 8,
    XPTHEME_PROGRESS = 9,
    XPTHEME_LISTVIEW = 10,
    XPTHEME_TREEVIEW = 11,   /* expand glyphs and borders */
    XPTHEME_SPIN = 12,
    XPTHEME_SCROLLBAR = 13,
    XPTHEME_TRACKBAR = 14,
    XPTHEME_COMBOBOX = 15,   /* drop buttons */
    XPTHEME_MENU = 16,
    XPTHEME_GLOBALS = 17,
    XPTHEME_SLOTS = 18
};

/* Entry points (index into entry), in the order the visual-styles header declares them. Each takes
   the arguments of the system's function of that name. */
enum {
    XPTHEMEFN_OPENTHEMEDATA = 0,
    XPTHEMEFN_CLOSETHEMEDATA = 1,
    XPTHEMEFN_DRAWTHEMEBACKGROUND = 2,
    XPTHEMEFN_DRAWTHEMETEXT = 3,
    XPTHEMEFN_GETTHEMEBACKGROUNDCONTENTRECT = 4,
    XPTHEMEFN_DRAWTHEMEEDGE = 11,
    XPTHEMEFN_DRAWTHEMEICON = 12,
    XPTHEMEFN_ISTHEMEBACKGROUNDPARTIALLYTRANSPARENT = 14,
    XPTHEMEFN_GETTHEMECOLOR = 15,
    XPTHEMEFN_ISTHEMEACTIVE = 36,
    XPTHEMEFN_ISAPPTHEMED = 37,
    XPTHEMEFN_DRAWTHEMEPARENTBACKGROUND = 45,
    XPTHEMEFN_ENABLETHEMING = 46,
    XPTHEMEFN_COUNT = 47
};

typedef HRESULT(WINAPI* PFNXPDRAWTHEMEBACKGROUND)(void* theme, HDC dc, int part, int state, const RECT* rect,
                                                  const RECT* clip);
typedef HRESULT(WINAPI* PFNXPDRAWTHEMETEXT)(void* theme, HDC dc, int part, int state, const wchar_t* text, int count,
                                            DWORD flags, DWORD flags2, const RECT* rect);
typedef HRESULT(WINAPI* PFNXPDRAWTHEMEEDGE)(void* theme, HDC dc, int part, int state, const RECT* rect, UINT edge,
                                            UINT flags, RECT* content);
typedef HRESULT(WINAPI* PFNXPDRAWTHEMEICON)(void* theme, HDC dc, int part, int state, const RECT* rect,
                                            HIMAGELIST list, int index);
typedef HRESULT(WINAPI* PFNXPGETTHEMECOLOR)(void* theme, int part, int state, int property, COLORREF* color);

/* Fills the record: with enable set, the entry points of the visual-style library, and while the
   system's visual styles are in use for the program also active and the class handles; with enable
   clear everything stays zero. The record becomes the one XPTheme_GetDefault returns. reserved1 and
   reserved2 are 0. 0, or 0x80004005 when the visual-style library is missing (no visual styles). */
NKAPI int32_t NKCALL XPTheme_Initialize(tXPTHEME* theme, int32_t reserved1, int32_t reserved2);
/* Closes the handles, releases the library and zeroes the record (enable stays); the default record
   is forgotten when it is this one. */
NKAPI void NKCALL XPTheme_Cleanup(tXPTHEME* theme);
/* The system's theme changed: active is read again and the handles are reopened (or closed). */
NKAPI void NKCALL XPTheme_Handle_WM_THEMECHANGED(tXPTHEME* theme, HWND window);
/* The record last initialised and not cleaned up, or null. */
NKAPI tXPTHEME* NKCALL XPTheme_GetDefault(void);
/* Nonzero when the record's active flag no longer matches the system's state (the frame then sends
   itself WM_THEMECHANGED). */
NKAPI int NKCALL XPTheme_IsStale(const tXPTHEME* theme);
