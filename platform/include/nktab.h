/* The kernel's tab control "NkKrn_TabControl_Class": a strip of tabs, each with a text and a data
   word, drawn with slanted edges. The owner builds it from a creation block, selects tabs by index
   and hears of clicks by WM_COMMAND and of moved tabs and background paints by WM_NOTIFY. */
#pragma once
#include "nkbase.h"
#include <commctrl.h>

#define NKTAB_CLASS L"NkKrn_TabControl_Class"

/* Styles (the low word of the window style). */
#define NKTABS_BOTTOM 0x0004   /* the strip hangs below its page: the tabs open downwards */
#define NKTABS_SHRINK 0x0100   /* tabs narrow to fit the strip instead of running off its end */

/* Options (NKTCM_SETOPTIONS). */
#define NKTABO_DRAGMOVE 0x0001 /* a tab pressed and pulled along the strip moves there */

/* Messages. */
#define NKTCM_SELECT      1538 /* wParam index: shows that tab selected; the previous index */
#define NKTCM_GETSELECT   1539 /* the selected index, -1 none */
#define NKTCM_SETTEXT     1540 /* wParam index, lParam text (at most 260 characters kept) */
#define NKTCM_GETDATA     1541 /* wParam index: the tab's data word, -1 for no such tab */
#define NKTCM_GETCOUNT    1542 /* the number of tabs */
#define NKTCM_GETTEXT     1543 /* wParam index, lParam buffer of 260 characters: the text's length, -1 none */
#define NKTCM_GETITEMRECT 1544 /* wParam index, lParam RECT* (client): nonzero when the tab exists */
#define NKTCM_HITTEST     1547 /* lParam screen point (x low word, y high word): the tab there, -1 none */
#define NKTCM_SETOPTIONS  1551 /* wParam NKTABO_* options */
#define NKTCM_SETFONT     1553 /* wParam font (null: the kernel's caption font 104); the font stays the caller's */


/* Notifications (WM_NOTIFY to the parent, idFrom the control id). */
#define NKTCN_MOVED     4097   /* a tab was pulled from index `from` to index `to` */
#define NKTCN_PAINTBACK 4099   /* paint the strip's background into dc within rect; answer 1 when done */
#define NKTCN_GETEDGES  4100   /* at each paint: answer an image list of the slanted edges of the kind and
                                  height asked, as TabControl_GenerateTransitions makes them (the owner's,
                                  a skin's), or 0 for the control's own; a list of another height is not used */

typedef struct tNMNKTABMOVE {
    NMHDR   hdr;
    int32_t from;
    int32_t to;
} tNMNKTABMOVE;

typedef struct tNMNKTABEDGES {
    NMHDR   hdr;
    int32_t kind;     /* 0 tabs opening downwards, 1 upwards */
    int32_t height;   /* the strip's */
} tNMNKTABEDGES;

typedef struct tNMNKTABPAINT {
    NMHDR hdr;
    HDC   dc;
    RECT* rect;
} tNMNKTABPAINT;

/* A click on a tab reaches the parent as WM_COMMAND with the control id in the low word of wParam,
   the tab's data in the high word and the control in lParam. */

/* The creation block (lpCreateParams of CreateWindowEx): 84 + 72 x n bytes, little-endian 32-bit
   words; at most NKTAB_MAXTABS tabs. */
#define NKTAB_MAXTABS   64
#define NKTAB_TEXTCHARS 32
typedef struct tNKTABENTRY {
    wchar_t  text[NKTAB_TEXTCHARS]; /* zero-padded; need not end in a zero */
    uint32_t data;
    uint32_t reserved;
} tNKTABENTRY;
typedef struct tNKTABBLOCK {
    uint32_t    size;      /* 84 + 72 x count */
    uint32_t    count;
    uint32_t    reserved;
    tNKTABENTRY tabs[1];   /* count entries, then one zeroed */
} tNKTABBLOCK;
#define NKTAB_BLOCKSIZE(n) (84u + 72u * (uint32_t)(n))

/* Registers the class for every module of the process (again: nothing); nonzero on success. */
NKAPI int NKCALL NkTabControl_Register(void);

/* The slanted tab edges of a strip of the kind (0 tabs opening downwards, 1 tabs opening upwards)
   at the height of the kernel's caption font 104 plus 7 pixels: an image list the caller owns
   (ImageList_Destroy), null on failure. The size of one image comes back in size. Images:
   0 nothing | tab, 1 tab | nothing, 2 tab | tab, 3 nothing | selected, 4 selected | nothing,
   5 selected | tab, 6 tab | selected. */
NKAPI HIMAGELIST NKCALL TabControl_GenerateTransitions(int kind, SIZE* size);
#define NKTAB_TRANSITIONS 7
