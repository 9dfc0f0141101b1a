/* The kernel's surround pan control without a window of its own, for the pan of 5.1 projects drawn
   inside a bigger window (track and bus headers, mixer strips): a square field, left-right across
   and front at the top, with the speakers of the layout (those the owner feeds filled) and the
   owner's position as a puck. Positions run from -1 to 1 on both axes; with the Film look the unit
   circle bounds them. The host passes it the messages below and its mouse messages in client
   coordinates and draws it from its paint. A press grabs the puck (elsewhere brings it to the
   pointer) and the drag is reported to the callback: 9 the press, 5 a move, 8 the end; 10 a double
   click; 11 a Ctrl+click on a speaker that turned it off or on (passive: no position was moved; at
   least one speaker but the LFE stays on). The caller owns the storage (PanInst_GetSize bytes). */
#pragma once
#include "nkbase.h"

/* Speaker bits. */
#define NKPAN_SPK_FRONTLEFT  0x01
#define NKPAN_SPK_FRONTRIGHT 0x02
#define NKPAN_SPK_CENTRE     0x04
#define NKPAN_SPK_LFE        0x08
#define NKPAN_SPK_REARLEFT   0x10
#define NKPAN_SPK_REARRIGHT  0x20
#define NKPAN_SPK_ALL        0x3F

/* Style bits. */
#define NKPAN_FILM           0x0080  /* the unit circle bounds the position */

/* The position record of messages 1546 and 1547. */
typedef struct tNKPANPOS {
    double   x;
    double   y;
    int32_t  reserved;  /* -1 */
    uint32_t speakers;  /* NKPAN_SPK_* the owner feeds */
} tNKPANPOS;

#define NKPAN_SETLAYOUT    1542  /* lParam: the speakers the field shows (NKPAN_SPK_*) */
#define NKPAN_GETPOS       1546  /* lParam tNKPANPOS* */
#define NKPAN_SETPOS       1547  /* lParam const tNKPANPOS*; repaints when it changed */
#define NKPAN_SETIMAGES    1548  /* lParam the host's drawing record; the control draws with GDI */
#define NKPAN_SETFILM      1551  /* lParam 1: the Film look */
#define NKPAN_SETAUTOLOOK  1552  /* lParam 1: the puck shows an automated position */
#define NKPAN_ENABLE       1553  /* lParam 0: it shows grey and takes no input */
#define NKPAN_CANCEL       1555  /* ends a drag unreported, the position back where the press found it */
#define NKPAN_ISDRAGGING   1556

#define NKPAN_CODE_BEGIN    9
#define NKPAN_CODE_MOVE     5
#define NKPAN_CODE_END      8
#define NKPAN_CODE_DBLCLK   10
#define NKPAN_CODE_SPEAKERS 11

typedef struct tNKPANINST {
    void* state;
} tNKPANINST;
typedef void(CALLBACK* PFNNKPANCHANGE)(tNKPANINST* inst, uint32_t id, void* user, int code, int passive);

NKAPI uint32_t NKCALL PanInst_GetSize(void);
/* 0, or an error. */
NKAPI int32_t NKCALL PanInst_Init(tNKPANINST* inst, uint32_t style, const RECT* rect, HWND window, uint32_t id,
                                  PFNNKPANCHANGE callback, void* user);
NKAPI void NKCALL PanInst_Deinit(tNKPANINST* inst);
/* The messages answer as listed; a mouse message answers 1 when the control took it. */
NKAPI LRESULT NKCALL PanInst_Message(tNKPANINST* inst, UINT msg, WPARAM wParam, LPARAM lParam);
NKAPI void NKCALL PanInst_Draw(tNKPANINST* inst, HDC dc);
NKAPI void NKCALL PanInst_Move(tNKPANINST* inst, const RECT* rect);
NKAPI void NKCALL PanInst_SetId(tNKPANINST* inst, uint32_t id);
NKAPI void NKCALL PanInst_SetAutomationLook(tNKPANINST* inst, BOOL automation);

/* The field's drawing and geometry, for hosts that draw a field of their own. flags: 1 enabled,
   2 automation look, 4 Film. */
NKAPI void NKCALL NkPan_Draw(HDC dc, const RECT* rect, double x, double y, uint32_t speakers, uint32_t layout,
                             uint32_t flags);
NKAPI void NKCALL NkPan_PointOfPos(const RECT* rect, double x, double y, POINT* point);
NKAPI void NKCALL NkPan_PosAtPoint(const RECT* rect, int px, int py, BOOL film, double* x, double* y);
/* The speaker whose marker lies under a point, or 0. */
NKAPI uint32_t NKCALL NkPan_SpeakerAt(const RECT* rect, int px, int py, uint32_t layout);
