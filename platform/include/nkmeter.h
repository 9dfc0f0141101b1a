/* The kernel's level meter without a window of its own, for meters drawn inside a bigger window
   (track headers, mixer strips): two horizontal bars, left channel above right, over a decibel
   scale from -60 dB at the left to 0 dB at the right end, green to -12 dB, yellow to -3 dB and
   red above; each bar keeps its peak as a mark, and a level above 1.0 lights the clip light at
   the right end until the meter is reset. The host gives it a rectangle in its client area, hands
   it levels (linear amplitudes, 1.0 full scale; negative: no signal) and draws it from its paint.
   The caller owns the record. */
#pragma once
#include "nkbase.h"

/* Sets both channels' levels: wParam NKMETER_LEVELS, lParam a const double[2] (left, right).
   A negative level empties its bar and forgets its peak and clip. */
#define NKMETER_SETLEVELS 1548
#define NKMETER_LEVELS    0x20000
/* Answers the bar's width in pixels for a level (lParam a const double*), for hosts and tests. */
#define NKMETER_GETBARX   1549

typedef struct tNKMETERINST {
    void* state;
} tNKMETERINST;

/* Paints what lies behind the meter (a skin tile); null fills it black. */
typedef void(CALLBACK* PFNNKMETERBACKGROUND)(HDC dc, const RECT* rect, void* user);

/* 0, or 0x8007000E. */
NKAPI int32_t NKCALL MeterInst_Init(tNKMETERINST* inst, uint32_t style, const RECT* rect);
NKAPI void NKCALL MeterInst_Deinit(tNKMETERINST* inst);
NKAPI LRESULT NKCALL MeterInst_Message(tNKMETERINST* inst, UINT msg, WPARAM wParam, LPARAM lParam);
NKAPI void NKCALL MeterInst_Move(tNKMETERINST* inst, const RECT* rect);
NKAPI void NKCALL MeterInst_Draw(tNKMETERINST* inst, HDC dc, PFNNKMETERBACKGROUND background, void* user);
