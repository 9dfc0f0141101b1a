// The surround pan field of the Surround Panner: a square child control that draws the speakers of
// the layout (on or off) and the puck, lets the puck be dragged (free, left/right only or front/back
// only) and the speakers be switched with a click, and asks its parent to paint the background.
//
// User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#define PANFIELD_CLASS L"Tovin.Class.PanField"

// Messages.
enum : UINT {
    PANFM_SETLAYOUT     = 1542,  // wParam: field bits of the speaker places shown
    PANFM_GETPOS        = 1546,  // lParam: tPANFIELDPOS* out
    PANFM_SETPOS        = 1547,  // lParam: const tPANFIELDPOS*
    PANFM_SETDRAWING    = 1548,  // accepted; the field draws itself
    PANFM_GETMOVEMODE   = 1549,
    PANFM_SETMOVEMODE   = 1550,  // wParam: 0 free, 1 left/right only, 2 front/back only
    PANFM_SETROUND      = 1551,  // wParam: 1 for the Film model's round field
    PANFM_SETAUTOMATION = 1552,  // wParam: 1 shows automation values
    PANFM_ENABLE        = 1553,  // wParam: 0/1
};

// WM_NOTIFY codes to the parent.
enum : int {
    PANFN_KEYDOWN   = -102,      // a key the field does not use (tPANFIELDMSG)
    PANFN_CHANGED   = -104,      // position or speakers changed (tPANFIELDCHANGE)
    PANFN_PAINTBACK = -106,      // paint the background (tPANFIELDPAINT)
    PANFN_MOVEMODE  = -107,      // the move mode changed
    PANFN_PASSON    = -108,      // a message the field passes on (tPANFIELDMSG)
};

struct tPANFIELDPOS {
    double  x;
    double  y;
    int32_t value;
    int32_t bits;                // the field bits of the speakers switched on
};

struct tPANFIELDCHANGE {
    NMHDR   hdr;
    int32_t phase;               // 9 press, 8 release, 5 a move between
};

struct tPANFIELDPAINT {
    NMHDR hdr;
    HDC   dc;
    RECT  rect;
};

struct tPANFIELDMSG {
    NMHDR  hdr;
    UINT   msg;
    WPARAM wParam;
    LPARAM lParam;
};

bool PanField_Register(HINSTANCE instance);
// The client point of a position, and the position of a client point (held to the field).
POINT PanField_PointOfPos(HWND field, double x, double y);
// The client point of a speaker place (field bit).
POINT PanField_PointOfPlace(HWND field, uint32_t bit);
