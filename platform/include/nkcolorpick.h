/* The kernel's colour pickers and the hue, saturation and luminance conversions.

   A picker is a child control that shows a colour as a field of hue (left to right) and saturation
   (top full, bottom grey) at the colour's luminance, a luminance strip, optionally an alpha strip
   and a row of preset swatches. The pointer and the keys change the colour (arrows move in the
   field, Page Up and Page Down change the luminance); each change is told to the parent as
   WM_COMMAND with NKCOLORPICK_N_CHANGED, and losing the keyboard focus as NKCOLORPICK_N_KILLFOCUS.

   Colours are four floats 0..1 in DIB order: blue, green, red, alpha. Hue, saturation and
   luminance are doubles 0..1 (hue 0 and 1 are red). */
#pragma once
#include "nkbase.h"

/* The picker of dialogs: registered by NkColorPick_RegisterClass. */
#define NKCOLORPICK_CLASS L"NkKrn_ColorPick_Class"

/* Style bits of a picker (the low word beside the window styles). */
#define NKCOLORPICK_SWATCHES   0x0002  /* a row of preset swatches under the field */
#define NKCOLORPICK_FIELD      0x0004  /* the hue and saturation field with its luminance strip */
#define NKCOLORPICK_ALPHA      0x0100  /* an alpha strip */
#define NKCOLORPICK_KEEPALPHA  0x2000  /* a swatch keeps the present alpha (else it brings alpha 1) */

/* Notifications (the high word of WM_COMMAND's wParam). */
#define NKCOLORPICK_N_KILLFOCUS 2      /* the picker lost the keyboard focus */
#define NKCOLORPICK_N_CHANGED   0x700  /* the user changed the colour */

/* Messages. */
#define NKCOLORPICK_GETCOLOR   0x702   /* lParam: float[4] receiving the colour */
#define NKCOLORPICK_SETCOLOR   0x703   /* lParam: const float[4]; no notification */
#define NKCOLORPICK_GETHSL     0x704   /* lParam: double[3] receiving hue, saturation, luminance */
#define NKCOLORPICK_SHOWALPHA  0x709   /* wParam: 1 shows the alpha strip, 0 hides it */

/* Registers NKCOLORPICK_CLASS for the whole process; again after it is registered answers 0 at once.
   0, or 0x80004005. */
NKAPI int32_t NKCALL NkColorPick_RegisterClass(void);
/* Registers the same picker under another class name for an instance (the drop-down picker of the
   colour button); 0 also when the name is already registered there, else 0x80004005. */
NKAPI int32_t NKCALL NkColorPickInitialize(HINSTANCE instance, const wchar_t* className);

/* Blue, green, red (alpha is not read) to hue, saturation, luminance; components outside 0..1 are
   taken as the nearer end. */
NKAPI void NKCALL NKDIBPIXEL_To_NKHSL(const float* pixel, double* hsl);
/* Hue, saturation, luminance (hue wraps, the other two are held to 0..1) to blue, green and red;
   the fourth float, alpha, is left as it is. */
NKAPI void NKCALL NKHSL_To_NKDIBPIXEL(const double* hsl, float* pixel);
