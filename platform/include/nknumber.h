/* Reading numbers from text: blanks are skipped, then an optional sign and digits; the user's digit
   grouping is accepted between digits and the user's decimal separator (and "." unless that groups
   digits) in reals. end (may be null) receives where reading stopped: the text itself when no
   number was there. */
#pragma once
#include "nkbase.h"

/* 0 when no number is there; values beyond the type's range are clamped. */
NKAPI int32_t NKCALL NkTextToLongToken(const wchar_t* text, const wchar_t** end);
NKAPI uint32_t NKCALL NkTextToDWordToken(const wchar_t* text, const wchar_t** end);
NKAPI int64_t NKCALL NkTextToLongLongToken(const wchar_t* text, const wchar_t** end);
NKAPI double NKCALL NkTextToDoubleToken(const wchar_t* text, const wchar_t** end);

/* def when no number is there; a number outside lowest..highest is clamped to it. */
NKAPI int32_t NKCALL NkTextToLongTokenEx(const wchar_t* text, int32_t def, int32_t lowest, int32_t highest,
                                         const wchar_t** end);
/* def when no number is there; outside lowest..highest: clamped with NKNUMBER_CLAMP, else def. */
#define NKNUMBER_CLAMP 0x1
NKAPI double NKCALL NkTextToDoubleTokenEx(const wchar_t* text, double def, double lowest, double highest,
                                          const wchar_t** end, uint32_t flags);
