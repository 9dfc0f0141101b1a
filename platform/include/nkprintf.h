/* The kernel's formatted print.

   A conversion starts at "%" or "$" and takes the printf form: flags (- + blank 0 #), width (digits
   or *), precision (. then digits or *), size (h, l, ll, L, I, I32, I64, w, z, j, t) and a type
   (d i u x X o c C s S p e E f F g G a A). Strings and characters are wide by default: "hs"/"S" take
   narrow text, "ls"/"ws" wide. 64-bit integers ("I64", "ll") are passed as one 64-bit argument
   (two stack words, low first). "%%" and "$$" are literal.

   "$" conversions are shown for people:
     $d $i $u      integers with the user's digit grouping ("44,100");
     $f $e $g      reals with the user's decimal separator;
     $.Nz          an integer shown as a fixed-point number with N decimals: "$.2z" with 150 gives
                   "1.50", "$.1z" with -60 gives "-6.0"; "$z" is the grouped integer itself;
     $,            the user's list separator (",");
     $:            the user's time separator (":");
     $(Name)       the text of a token registered with NkPrintF_AddToken; an unknown token is copied
                   as written.
   Other "$" conversions behave as their "%" forms. "%n" writes nothing.

   Every form terminates its output. The bounded forms (NkPrintFN, NkVPrintFN) write at most
   capacity characters including the terminator. The unbounded forms (NkPrintF, NkVPrintF) cannot
   know the buffer and write at most NKPRINTF_MAXCHARS characters including the terminator: give them
   a buffer of that size, or use the bounded forms. */
#pragma once
#include "nkbase.h"
#include <stdarg.h>

#define NKPRINTF_MAXCHARS 1024

/* Characters written, without the terminator. */
NKAPI int NKCALL NkPrintF(wchar_t* buffer, const wchar_t* format, ...);
NKAPI int NKCALL NkVPrintF(wchar_t* buffer, const wchar_t* format, va_list args);
NKAPI int NKCALL NkPrintFN(wchar_t* buffer, int capacity, const wchar_t* format, ...);
NKAPI int NKCALL NkVPrintFN(wchar_t* buffer, int capacity, const wchar_t* format, va_list args);
/* The length of the whole result without the terminator, whatever its size. */
NKAPI int NKCALL NkVPrintFLength(const wchar_t* format, va_list args);

/* Registers (or replaces) the token "$(name)"; a null or empty text removes it. Names compare
   without regard to case. 0, or 0x80070057 for an empty name. */
NKAPI int32_t NKCALL NkPrintF_AddToken(const wchar_t* name, const wchar_t* text);
/* Copies a token's text into buffer (capacity characters); the characters copied, or -1 when unknown. */
NKAPI int NKCALL NkPrintF_GetToken(const wchar_t* name, wchar_t* buffer, int capacity);
/* Drops every token. */
NKAPI void NKCALL NkPrintF_ClearTokens(void);

/* Copies text with only its "$(Name)" tokens expanded (nothing else is a conversion here); the
   characters written. For texts that may hold "%" or "$" of their own, such as paths. */
NKAPI int NKCALL NkPrintF_ExpandTokens(wchar_t* buffer, int capacity, const wchar_t* text);

/* Takes the separators of the "$" conversions from a locale: 0 the user's default; LOCALE_INVARIANT
   gives "." "," "," ":". */
NKAPI void NKCALL NkPrintF_SetLocale(LCID locale);

/* SetWindowText and SetDlgItemText with a formatted text (at most NKPRINTF_MAXCHARS characters). */
NKAPI BOOL NKCALL NkSetWindowText(HWND window, const wchar_t* format, ...);
NKAPI BOOL NKCALL NkSetDlgItemText(HWND dialog, int id, const wchar_t* format, ...);
