/* The kernel's trackbar: a horizontal groove with a thumb over a range of positions and a mark at
   the default position. The user drags the thumb (a press on the groove takes it there first),
   steps it with the arrow, Page Up/Page Down, Home and End keys or the wheel, and double-clicks
   the groove to go back to the default. It tells its parent with WM_HSCROLL (lParam the trackbar):
   a press starts with NKTRACK_SB_BEGIN, a drag reports SB_THUMBTRACK, keys and the wheel report
   SB_LINE*, SB_PAGE*, SB_TOP, SB_BOTTOM, and every gesture ends with SB_ENDSCROLL. The owner turns
   each code into the new position with Trackbar_DefScrollProc, which also moves the thumb. Left,
   Down and the wheel toward the user make the position smaller. */
#pragma once
#include "nkbase.h"
#include <commctrl.h>

#define NKTRACKBAR_CLASS L"NkKrn_Trackbar_Class"

/* Style bit: the groove is filled from the default mark to the thumb (a level around a detent). */
#define NKTRACKBAR_FILLED   0x0080

/* Messages (positions are signed 32-bit, in lParam); the same numbers as the spinner's. */
#define NKTRACK_SETMIN      1550
#define NKTRACK_SETMAX      1551
#define NKTRACK_SETPOS      1552  /* wParam 1 redraws */
#define NKTRACK_SETDEFAULT  1553
#define NKTRACK_GETPOS      1554
#define NKTRACK_GETMIN      1555
#define NKTRACK_GETMAX      1556
#define NKTRACK_GETDEFAULT  1557
#define NKTRACK_GETTRACKPOS 1558  /* where the pointer has dragged the thumb to */
#define NKTRACK_SETDETENT   1567  /* lParam 1: a drag near the default stops on it; 0 not */

/* The scroll codes of a press and of a double click on the groove (back to the default). */
#define NKTRACK_SB_BEGIN    9
#define NKTRACK_SB_DEFAULT  10

/* Registers the class for the whole process (dialog templates of any module may name it); again
   after it is registered answers 0 at once. 0, or 0x80004005. */
NKAPI int32_t NKCALL NkTrackbar_RegisterClass(void);

/* The new position for a WM_HSCROLL from a trackbar: line codes move by lineStep (at least one
   position), page codes by pageStep (at least one), SB_TOP and SB_BOTTOM go to the minimum and
   maximum, SB_THUMBTRACK and SB_THUMBPOSITION to the dragged position, NKTRACK_SB_DEFAULT to the
   default; other codes keep the position. The result lies within the trackbar's range, and the
   trackbar's thumb is moved there. For a message from another window: that window's position is
   not known, and 0 comes back. */
NKAPI int32_t NKCALL Trackbar_DefScrollProc(UINT msg, WPARAM wParam, LPARAM lParam, int32_t lineStep,
                                            int32_t pageStep);

/* The same bar without a window of its own, for controls drawn inside a bigger window (track and
   bus headers, mixer strips): the host gives it a rectangle in its client area, passes it the
   range messages above, WM_ENABLE (wParam 0 disables) and its mouse messages in client
   coordinates, and draws it from its paint. The bar takes the host's capture during a drag and
   reports each code (those of WM_HSCROLL above: 9 a press, 5 a drag, 8 the end) to the callback
   with its id, the host's word and the dragged position. The caller owns the record. */
typedef struct tNKTRACKBARINST {
    void* state;
} tNKTRACKBARINST;
typedef void(CALLBACK* PFNNKTRACKBARSCROLL)(tNKTRACKBARINST* inst, uint32_t id, void* user, int code,
                                            int32_t thumbPosition);

/* Style bits beside NKTRACKBAR_FILLED are kept as given. 0, or an error. */
NKAPI int32_t NKCALL TrackbarInst_Init(tNKTRACKBARINST* inst, uint32_t style, const RECT* rect, HWND window, uint32_t id,
                                       PFNNKTRACKBARSCROLL callback, void* user);
NKAPI void NKCALL TrackbarInst_Deinit(tNKTRACKBARINST* inst);
/* The range messages answer as the control's do; a mouse message answers 1 when the bar took it. */
NKAPI LRESULT NKCALL TrackbarInst_Message(tNKTRACKBARINST* inst, UINT msg, WPARAM wParam, LPARAM lParam);
NKAPI void NKCALL TrackbarInst_Draw(tNKTRACKBARINST* inst, HDC dc);
NKAPI void NKCALL TrackbarInst_DrawThumb(tNKTRACKBARINST* inst, HDC dc);
NKAPI void NKCALL TrackbarInst_Move(tNKTRACKBARINST* inst, const RECT* rect);
NKAPI void NKCALL TrackbarInst_SetId(tNKTRACKBARINST* inst, uint32_t id);
/* The skin's thumbs (images 0 normal, 1 pressed, 2 disabled, as many as the list has); null draws
   the plain button thumb. */
NKAPI void NKCALL TrackbarInst_SetThumbImageList(tNKTRACKBARINST* inst, HIMAGELIST thumbs, HIMAGELIST masks);
/* As Trackbar_DefScrollProc for a bar without a window: the new position for a code (a drag's
   codes take the thumb position given), moved there and redrawn. */
NKAPI int32_t NKCALL TrackbarInst_DefScrollProc(tNKTRACKBARINST* inst, int code, int32_t thumbPosition, int32_t lineStep,
                                                int32_t pageStep);
