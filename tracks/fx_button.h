// The FX button of a track or bus header: a split button whose right strip, while the chain has
// plug-ins to automate, opens the effect automation menu under the button.
//
// User-interface thread only.
#pragma once

#include <windows.h>

struct tENVELOPESET;
struct tTRACK;
struct tTRACKVIEW;

// The width of the drop-down strip at a split button's right.
enum : int { FXBUTTON_STRIP = 10 };

// Whether the point lies in the rectangle's right strip (the drop-down part of a split button).
bool Rect_HitsRightStrip(const RECT& rect, POINT point);
// A header button with a text; split: its right strip shows the drop-down arrow, drawn pressed
// while the menu is open (the main part then looks raised). lit fills the face with litColor.
void TrackList_DrawSplitButton(HDC dc, const RECT& rect, const wchar_t* text, bool lit, COLORREF litColor,
                               bool pressed, bool split, bool menuOpen);
// Opens the effect automation menu of the set under the button (client rectangle of the view) for
// its owner (a track or a strip), the button drawn open meanwhile: the command chosen, 0 for none
// and while another such menu is open.
UINT TrackList_RunFxAutomationButton(tTRACKVIEW* view, tENVELOPESET* set, const RECT& button, const void* owner);
// The owner whose effect automation menu is open, or null.
const void* TrackList_GetOpenFxMenuOwner();
// Whether any plug-in of the track's chain offers its parameters for automation.
bool Track_HasAutomatableFx(const tTRACK* track);
// The track's FX chain window from its FX button (client rectangle of the view), the button drawn
// pressed meanwhile; openChooser asks for the plug-in chooser even when the chain holds plug-ins.
void TrackList_OpenTrackFx(tTRACKVIEW* view, tTRACK* track, const RECT& button, int openChooser);
// The track whose FX button is held down, or null.
const tTRACK* TrackList_GetPressedFxTrack();
