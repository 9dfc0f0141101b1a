/* The kernel's level fader without a window of its own, for faders drawn inside a bigger window
   (bus headers, mixer strips). Horizontal (the minimum at the left) or vertical (the minimum at the
   bottom), with one thumb or two: a stereo fader's thumbs are its left and right channels (the
   upper and lower halves of a horizontal fader, the left and right halves of a vertical one).
   While the channels are locked a drag of either thumb moves both by the same amount, stopping
   where the first reaches an end; unlocked the grabbed thumb moves alone. Ctrl held at the press
   turns the lock around for that drag.
   The host gives it a rectangle in its client area, passes it the messages below, WM_ENABLE
   (wParam 0 disables) and its mouse messages in client coordinates, and draws it from its paint.
   The fader takes the host's capture during a drag and reports each code to the callback with its
   id, the host's word and both thumbs' dragged positions: 9 a press, 5 a drag, 8 the end, 10 a
   double click back to the default, the SB_LINE and SB_PAGE codes for the wheel. The owner turns
   each code into positions with FaderInst_DefScrollProc. The caller owns the record. */
#pragma once
#include "nkbase.h"
#include <commctrl.h>

/* Style bits. */
#define NKFADER_VERTICAL  0x0001  /* the minimum at the bottom */
#define NKFADER_TICKS     0x0002  /* a tick at every 10 % of the travel and a longer one at the default */
#define NKFADER_RELATIVE  0x0008  /* a press anywhere grabs without jumping; the drag moves by the pointer's travel */
#define NKFADER_STEREO    0x0040  /* two thumbs, one per channel */
#define NKFADER_FILLED    0x0080  /* the groove is filled from the default to the thumb */
#define NKFADER_WIDE      0x0100  /* the groove fills the fader across its travel, room for a text */

/* Messages (positions are signed 32-bit, in lParam); the range messages are the trackbar's. */
#define NKFADER_SETMIN       1550
#define NKFADER_SETMAX       1551
#define NKFADER_SETPOS       1552  /* both thumbs; wParam 1 redraws */
#define NKFADER_SETDEFAULT   1553
#define NKFADER_GETPOS       1554  /* the first thumb */
#define NKFADER_GETMIN       1555
#define NKFADER_GETMAX       1556
#define NKFADER_GETDEFAULT   1557
#define NKFADER_GETTRACKPOS  1558  /* where the drag has taken the first thumb */
#define NKFADER_SETDETENT    1567  /* lParam 1: a drag near the default stops on it */
#define NKFADER_SETPOS2      1583  /* lParam const int32_t[2]: left and right; wParam 1 redraws */
#define NKFADER_GETPOS2      1584  /* lParam int32_t[2] */
#define NKFADER_SETLOCKED    1585  /* lParam 1: the channels move together */
#define NKFADER_GETTRACKPOS2 1586  /* lParam int32_t[2]: where the drag has taken both thumbs */
#define NKFADER_SETDBLCLK    1587  /* lParam 1: a double click reports code 10 (back to the default) */
#define NKFADER_GETGRABBED   1588  /* the thumb being dragged: 0 or 1, 2 both, -1 none */
#define NKFADER_CANCEL       1589  /* ends a drag unreported, the thumbs back where the press found them */
#define NKFADER_GETTHUMBRECT 1590  /* wParam the thumb, lParam RECT*: where it is drawn */
#define NKFADER_SETTEXT      1591  /* lParam const wchar_t* (null none): drawn centred over the
                                      groove in the device context's font; copied, 63 characters */
#define NKFADER_POSATPIXEL   1592  /* lParam a coordinate along the travel: the position a thumb's
                                      centre there stands for */

/* The scroll codes of a press and of a double click. */
#define NKFADER_SB_BEGIN    9
#define NKFADER_SB_DEFAULT  10

typedef struct tNKFADERINST {
    void* state;
} tNKFADERINST;
typedef void(CALLBACK* PFNNKFADERSCROLL)(tNKFADERINST* inst, uint32_t id, void* user, int code,
                                         const int32_t positions[2]);

/* 0, or an error. */
NKAPI int32_t NKCALL FaderInst_Init(tNKFADERINST* inst, uint32_t style, const RECT* rect, HWND window, uint32_t id,
                                    PFNNKFADERSCROLL callback, void* user);
NKAPI void NKCALL FaderInst_Deinit(tNKFADERINST* inst);
/* The messages answer as listed; a mouse message answers 1 when the fader took it. */
NKAPI LRESULT NKCALL FaderInst_Message(tNKFADERINST* inst, UINT msg, WPARAM wParam, LPARAM lParam);
NKAPI void NKCALL FaderInst_Draw(tNKFADERINST* inst, HDC dc);
NKAPI void NKCALL FaderInst_Move(tNKFADERINST* inst, const RECT* rect);
NKAPI void NKCALL FaderInst_SetId(tNKFADERINST* inst, uint32_t id);
/* The window the fader repaints its rectangle in and captures the mouse for (null: none). */
NKAPI void NKCALL FaderInst_SetWindow(tNKFADERINST* inst, HWND window);
NKAPI BOOL NKCALL FaderInst_IsStereo(tNKFADERINST* inst);
/* The skin's thumbs (images 0 normal, 1 pressed, 2 disabled, as many as the list has); null draws
   the plain button thumb. */
NKAPI void NKCALL FaderInst_SetThumbImageList(tNKFADERINST* inst, HIMAGELIST thumbs, HIMAGELIST masks);
/* The new first-thumb position for a code; both thumbs are moved there and redrawn: a drag's codes
   take the dragged positions, line and page codes step both by the same amount (a stereo pair
   keeps its distance), SB_TOP, SB_BOTTOM and code 10 take both to the minimum, maximum and
   default. Other codes keep the positions. */
NKAPI int32_t NKCALL FaderInst_DefScrollProc(tNKFADERINST* inst, int code, int32_t thumbPosition, int32_t lineStep,
                                             int32_t pageStep);
