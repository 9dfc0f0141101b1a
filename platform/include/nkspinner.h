/* The kernel's spinner: two small arrow buttons that step a number, by click, by holding a button
   (repeating), by dragging up and down, and by the Up, Down, Page Up and Page Down keys in its buddy
   edit box. It keeps no value of its own that its owner must read: it tells the parent window with
   WM_VSCROLL (lParam the spinner) and the owner turns each code into a new position with
   Spinner_DefScrollProc. A press or a key starts with NKSPIN_SB_BEGIN, each step is SB_LINEUP or
   SB_LINEDOWN (SB_PAGEUP, SB_PAGEDOWN with Shift), and the release ends with SB_ENDSCROLL. Up makes
   the number larger. */
#pragma once
#include "nkbase.h"

#define NKSPINNER_CLASS L"NkKrn_Spinner_Class"

/* Messages (positions are signed 32-bit, in lParam). */
#define NKSPIN_SETMIN      1550
#define NKSPIN_SETMAX      1551
#define NKSPIN_SETPOS      1552  /* wParam 1 redraws */
#define NKSPIN_SETDEFAULT  1553
#define NKSPIN_GETPOS      1554  /* answers the position */
#define NKSPIN_GETMIN      1555
#define NKSPIN_GETMAX      1556
#define NKSPIN_GETDEFAULT  1557
#define NKSPIN_SETBUDDY    1572  /* wParam the edit window (null detaches), lParam the spinner parameter */
#define NKSPIN_GETBUDDY    1573

/* The scroll code that starts a spin: a typed value should be taken before the first step. */
#define NKSPIN_SB_BEGIN    9

/* Registers the class for the whole process (dialog templates of any module may name it); again
   after it is registered answers 0 at once. 0, or 0x80004005. */
NKAPI int32_t NKCALL NkSpinner_RegisterClass(void);

/* The new position for a WM_VSCROLL from a spinner: line codes move by smallStep, page codes by
   largeStep, SB_TOP and SB_BOTTOM go to the spinner's maximum and minimum, other codes keep
   position. The result lies within the spinner's range (when lParam is a spinner) and saturates
   instead of wrapping. */
NKAPI int32_t NKCALL Spinner_DefScrollProc(UINT msg, WPARAM wParam, LPARAM lParam, int32_t smallStep,
                                           int32_t largeStep, int32_t position);
