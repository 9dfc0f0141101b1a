// The colour picker dialog: the kernel's picker with the colour's red, green, blue, hue,
// saturation, luminance and alpha as numbers beside it. The windows that choose a colour (track
// and fade colours, the preference pages' colour buttons) run it modally; a preview callback hears
// of every colour the user makes while it is open, so the owner can show it at once. Cancel leaves
// the colour as it was given (the owner puts back what it showed). User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "framework/dibpixel.h"

// Told of each colour while the dialog is open (a copy of it).
typedef void (*PFNNKCOLORPREVIEW)(void* userData, const tNKDIBPIXEL* color);

// Flags of ColorPickerDlg_Run.
enum : uint32_t {
    NKCOLORDLG_NOALPHA = 0x100,  // the picker shows no alpha strip
};

// Runs the dialog over its owner on the colour (null: black), titled by a string id (0: "Color").
// 0 when the user pressed OK (the colour then holds the choice), 1 otherwise.
int32_t ColorPickerDlg_Run(HWND owner, tNKDIBPIXEL* color, void* userData, PFNNKCOLORPREVIEW preview,
                           UINT titleId, uint32_t flags);
