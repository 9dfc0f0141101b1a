// What a mixer strip's bus row header and the Mixer share: the strip's output choice and its menu,
// the pan model menu, the fader position menu and the strip's channel lock.
//
// User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/project.h"

struct tMIXERSTRIP;

// Commands of the strip menus.
enum : UINT {
    STRIPCMD_OUTPUT = 44000, STRIPCMD_OUTPUTLAST = 44255,
    STRIPCMD_PANMODEL = 44300, STRIPCMD_PANMODELLAST = 44305,
    STRIPCMD_POSTFX = 33067, STRIPCMD_PREFX = 33068,
    // The effect chain menu.
    STRIPCMD_FXCHOOSER = 32713, STRIPCMD_FXBYPASSALL = 32714, STRIPCMD_FXENABLEALL = 32715,
    STRIPCMD_FXDELETEALL = 32716, STRIPCMD_FXPOSTVOLUME = 33045,
    // The automation mode menu.
    STRIPCMD_SHOWAUTOMATION = 32599, STRIPCMD_AUTOOFF = 33069, STRIPCMD_AUTOREAD = 33070,
    STRIPCMD_AUTOTOUCH = 33071, STRIPCMD_AUTOLATCH = 33072,
    // The surround pan menu.
    STRIPCMD_SURROUNDPAN = 32957, STRIPCMD_LFEONLY = 32958, STRIPCMD_PANTYPE = 32959, STRIPCMD_PANNER = 32960,
};

// Whether the strip's output can go to more than one target (its output button offers a choice).
bool    MixerStrip_HasOutputChoice(tPROJECT* project, tMIXERSTRIP* strip);
// The badge of what the strip feeds: 0-25 bus A-Z, 26 the master (letters) or an output port
// (*port true); -1 for none. The short text drawn for it ("A", "M", "1") goes to text.
int32_t MixerStrip_GetOutputBadge(tPROJECT* project, tMIXERSTRIP* strip, bool* port, wchar_t* text, int capacity);
// The output menu of the strip's kind at a point of the window's client area; the chosen routing
// value goes to *target. 0 when a target was chosen, 1 otherwise (no menu for the strip's kind).
int     MixerStrip_ChooseOutput(tPROJECT* project, tMIXERSTRIP* strip, HWND window, int x, int y, int32_t* target);

// The pan model (0-5) and a new one from its command, as one undo step; 0 when it changed.
int32_t MixerStrip_GetPanType(tMIXERSTRIP* strip);
int     MixerStrip_SetPanType(tPROJECT* project, tMIXERSTRIP* strip, UINT command);
// The pan model menu at a screen point; 0 when the user chose a model.
int     MixerStrip_PanModelsMenu(tPROJECT* project, tMIXERSTRIP* strip, HWND window, POINT screen);
// The pan model menu becomes the submenu of the menu's "Pan Type" item (greyed when the strip has
// no pan).
void    MixerStrip_AttachPanModels(tPROJECT* project, tMIXERSTRIP* strip, HMENU menu);
// Pre FX / Post FX of a master or bus strip at a point of the window's client area; always 1.
int     MixerStrip_FaderPositionMenu(tPROJECT* project, tMIXERSTRIP* strip, HWND window, POINT client);

// The effect chain menu of the strip's FX button (rectangle in the window's client area): the
// Plug-In Chooser, bypass or enable every plug-in (one undo step), delete them all (an assignable
// effect goes as a whole), and, but for assignable effects, the chain before or after the fader.
// 0 when a choice was carried out.
int     MixerStrip_FxMenu(tPROJECT* project, tMIXERSTRIP* strip, HWND window, POINT screen, const RECT* button);
// The surround pan menu of a strip feeding the master of a 5.1 project: the Surround Panner,
// surround or the LFE channel alone (one undo step each), the pan models. 0 when a choice was
// carried out.
int     MixerStrip_SurroundPanMenu(tPROJECT* project, tMIXERSTRIP* strip, HWND window, POINT screen, const RECT* rect);
// The automation modes of the strip's bus track row: with showAutomation, "Show Automation
// Controls" flips it; Off, Read, Write (Touch) and Write (Latch) set the state and the writing
// mode (allSelected passes on to the parameter set). *changed tells whether the state or mode
// changed. 0 when a choice was made.
int     MixerStrip_AutomationMenu(tMIXERSTRIP* strip, HWND window, POINT screen, int* showAutomation, int* changed,
                                  int allSelected);

// The two channels of the strip's fader move together while locked (every record of the strip is
// told); 1 when the hidden preference keeps the records apart (nothing changed).
int     MixerStrip_SetChannelLock(tMIXERSTRIP* strip, int lock);
bool    MixerStrip_IsChannelLocked(tMIXERSTRIP* strip);

// The popup tracker the strip menus use (the track view's, which tests answer).
UINT    StripMenu_Track(HMENU menu, UINT flags, POINT screen, HWND owner);
// One popup of a menu resource, taken out of it (the caller destroys it); null when none loads.
HMENU   StripMenu_LoadPopup(UINT id, int position);
