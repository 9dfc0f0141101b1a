// The Video Scopes: the four instruments (vectorscope, waveform monitor, histogram, RGB parade) that
// measure the frame on display in the Video Preview, and the tool window that shows them.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "framework/aa_draw.h"
#include "preview/preview.h"
#include "result.h"

struct tDOCKITEM;

// Panes, always in this order.
enum : int { SCOPE_VECTORSCOPE = 0, SCOPE_WAVEFORM = 1, SCOPE_HISTOGRAM = 2, SCOPE_PARADE = 3, SCOPE_PANES = 4 };

// Placement codes: a vertical part and a horizontal part, added.
enum : uint32_t {
    SCOPEPLACE_TOP = 1, SCOPEPLACE_TALL = 2, SCOPEPLACE_BOTTOM = 4,
    SCOPEPLACE_LEFT = 8, SCOPEPLACE_WIDE = 16, SCOPEPLACE_RIGHT = 32,
    SCOPEPLACE_WHOLE = SCOPEPLACE_TALL | SCOPEPLACE_WIDE,
};

// tSCOPEPANE.flags: which parts have a non-empty rectangle.
enum : uint32_t {
    SCOPEPANE_HEADER = 0x1, SCOPEPANE_TITLE = 0x2, SCOPEPANE_OPTIONBOX = 0x4, SCOPEPANE_OPTIONTEXT = 0x8,
    SCOPEPANE_ARROW = 0x10, SCOPEPANE_FRAMED = 0x20, SCOPEPANE_SCOPE = 0x40, SCOPEPANE_VALID = 0x80,
};

// tSCOPEPANE.hover
enum : uint32_t { SCOPEHOVER_OPTION = 0x1, SCOPEHOVER_SCOPE = 0x2, SCOPEHOVER_MENU = 0x4 };

// Settings flags.
enum : uint32_t { SCOPEF_SETUP = 0x1, SCOPEF_STUDIORGB = 0x2, SCOPEF_WHILEPLAYING = 0x4 };

// Option commands of the panes' menus.
enum : UINT {
    SCOPEOPT_VECTOR_NORMAL = 350, SCOPEOPT_VECTOR_MAGNIFIED = 351,
    SCOPEOPT_WAVE_LUMINANCE = 353, SCOPEOPT_WAVE_COMPOSITE = 354,
    SCOPEOPT_HIST_RED = 356, SCOPEOPT_HIST_GREEN = 357, SCOPEOPT_HIST_BLUE = 358,
    SCOPEOPT_HIST_LUMINANCE = 359, SCOPEOPT_HIST_ALL = 360, SCOPEOPT_HIST_ALPHA = 364,
};

// Colours (COLORREF).
constexpr COLORREF kScopeBackground = 0x000000;
constexpr COLORREF kScopeFine       = 0x004B6E;
constexpr COLORREF kScopeSecondary  = 0x0070A5;
constexpr COLORREF kScopeMain       = 0x0098DC;
constexpr COLORREF kScopeReference  = 0x0FB05B;
constexpr COLORREF kScopeReadout    = 0x00FFFF;

// The levels the instruments measure against: setup S (7.5 or 0), black K (16 or 0), range Q
// (219 or 255).
struct tSCOPELEVELS {
    double setup, black, range;
};

// A frame as 32-bit pixels: its first row in memory and the step between rows.
struct tSCOPEFRAME {
    const uint8_t* first;
    int32_t        step;
    int32_t        width, height;
};

struct tSCOPEPANE;

// An instrument's own operations.
struct tSCOPEPANEOPS {
    // The static scale into the off-screen picture (its device context dc); may narrow the data area.
    void (*drawGraticule)(tSCOPEPANE* pane, HDC dc, const tAAPICTURE* picture, const tSCOPELEVELS* levels);
    // The frame's trace into the data area (already cleared to the background); dc (may be null)
    // is the picture's device context, for texts beside the trace.
    void (*analyse)(tSCOPEPANE* pane, HDC dc, const tAAPICTURE* picture, const tSCOPELEVELS* levels,
                    const tSCOPEFRAME* frame);
    // The cursor line and the value under the mouse, on the screen; remembers what it drew.
    void (*drawReadout)(tSCOPEPANE* pane, HDC dc, POINT mouse);
};

struct tSCOPEPANE {
    int          kind;
    wchar_t      title[64];
    SIZE         titleSize;
    UINT         menuId;
    int          optionPos;
    UINT         optionId;
    wchar_t      optionText[64];
    SIZE         optionSize;
    SIZE         widestOption;
    uint32_t     placement;
    uint32_t     flags;
    uint32_t     hover;
    POINT        lastMouse;
    RECT         area, header, titleRect, optionBox, optionTextRect, arrow, framed, scope, data;
    RECT         readoutLine, readoutBox;   // on screen, restored from the picture
    RECT         lastLabel;                 // where the graticule drew its last label
    std::vector<uint32_t> runs;             // {count, colour} pairs, row by row
    RECT         runsArea;
    const tSCOPEPANEOPS* ops;
};

// ---- The instruments ----
const tSCOPEPANEOPS* Scope_GetOps(int kind);
// The instrument's option menu (0: none) and its default option.
UINT Scope_MenuOf(int kind);
UINT Scope_DefaultOption(int kind);
// Levels for the flags' setup and studio switches.
tSCOPELEVELS Scope_LevelsOf(uint32_t flags);

// BT.601 luminance and colour differences of channel values.
inline double Scope_Y(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }
inline double Scope_U(double r, double g, double b) { return -0.147 * r - 0.289 * g + 0.436 * b; }
inline double Scope_V(double r, double g, double b) { return 0.615 * r - 0.515 * g - 0.100 * b; }

// The vectorscope's J (full scale in percent): 120 normal, 45 magnified.
double Scope_VectorScale(const tSCOPEPANE* pane);
// Geometry: the waveform's pixels per unit and zero line, the histogram's and parade's pixels per unit.
double Scope_WaveformUnit(const tSCOPEPANE* pane);
double Scope_WaveformZero(const tSCOPEPANE* pane);
double Scope_HistogramUnit(const tSCOPEPANE* pane);
double Scope_ParadeUnit(const tSCOPEPANE* pane);
// The histogram's data columns before the labels narrow it vertically.
void Scope_HistogramDataColumns(const tSCOPEPANE* pane, LONG* left, LONG* right);

// Graticule runs: saving the data area's colours as runs (false: no memory), and adding them back
// weighted by 255 minus each pixel's fourth byte.
bool Scope_SaveRuns(tSCOPEPANE* pane, const tAAPICTURE* picture);
void Scope_ApplyRuns(const tSCOPEPANE* pane, const tAAPICTURE* picture);
// Fills a rectangle of the picture with a colour (fourth byte 0).
void Scope_Fill(const tAAPICTURE* picture, const RECT& r, COLORREF colour);

// ---- The window (Scopes_Show and Scopes_OnPreviewWindowChanged are in preview/preview.h) ----

// What tests and benchmarks read of the open window: its parts and the off-screen picture.
struct tSCOPESSTATE {
    HWND     window, combo, toolbar, view;
    int      layout;
    uint32_t flags;
    bool     connected;
    double   setup, black, range;
    int64_t  framesAnalysed;
    const tSCOPEPANE* panes;     // four
    tAAPICTURE picture;
};
bool Scopes_GetState(tSCOPESSTATE* state);
// The option menus open through this when set (tests answer them): the pop-up, the flags and
// place of TrackPopupMenu, the owner; the chosen command or 0.
extern UINT (*g_ScopesPopup)(HMENU menu, UINT flags, int x, int y, HWND owner);
// Runs every visible pane's analysis on a frame as the preview's callback does (tests, benches).
NKRESULT Scopes_AnalyseFrame(const BITMAPINFOHEADER* dib, const void* bits, int32_t stride, bool toDevice = false);
