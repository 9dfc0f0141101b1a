// The track view: the timeline control's record, its panes and the time mapping every pane shares.
//
// Times are signed 64-bit counts of 100-ns units; pixels are 32-bit. The conversions between them
// are exact integer arithmetic (a 128-bit intermediate), so no zoom level or distance from time 0
// makes a pixel drift: x -> time -> x gives x back.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <stdint.h>

#include "model/envelope_edit.h"
#include "nkui.h"
#include "timeformat.h"

struct tPROJECT;
struct tTRACK;
struct tEVENT;
struct tNKLIST;
struct tTRACKVIEW;
struct tTVPANE;
struct tMEDIA;

// State bits of tTRACKVIEW::state.
enum : uint32_t {
    TVS_CARET         = 0x1,
    TVS_PLAYING       = 0x2,
    TVS_JOGPENDING    = 0x4,
    TVS_PLAYAUX       = 0x8,
    TVS_SCRUBBING     = 0x10,
    TVS_USERSCROLLED  = 0x20,
    TVS_RESTORESCROLL = 0x40,
    TVS_SMOOTHFOLLOW  = 0x80,
    TVS_FIRSTPAGE     = 0x100,
    TVS_LOOP          = 0x200,
    TVS_FROZEN        = 0x400,
    TVS_TIPACTIVE     = 0x1000,
    TVS_TIPWANTED     = 0x2000,
    TVS_TIPTEXT       = 0x4000,
    TVS_SELDRAG       = 0x8000,
    TVS_EDGESELECT    = 0x10000,
    TVS_FIXEDROWS     = 0x100000,
    TVS_BARAPPLY      = 0x200000,
    TVS_BARPRESSED    = 0x400000,
    TVS_MOVING        = 0x02000000,
    TVS_NOSCROLLBLIT  = 0x20000000,
    TVS_WHEELPAN      = 0x40000000,
};

// Bits of tTRACKVIEW::viewFlags.
enum : uint32_t {
    TVF_CHANGED       = 0x4,    // the cached hit code is stale
    TVF_NEARCURSOR    = 0x8,
    TVF_SPACEDTHUMBS  = 0x10,   // the last paint showed a spaced thumbnail strip
    TVF_FITTRACKS     = 0x20,
    TVF_GHOSTENDGUARD = 0x40,
};

// Flags of TrackView_SetVisibleRange.
enum : uint32_t {
    TVR_SYSTEM     = 0x1,   // made by the system: does not stop playback following
    TVR_CARETONLY  = 0x2,   // only place the caret when nothing changes
    TVR_PASTEND    = 0x8,   // the left edge may run three quarters of a span past the extent
};

// Pane indexes; a pane's hit code is its index shifted left by 16.
enum : int {
    TVP_TRACKAREA = 0, TVP_TRACKLIST = 1, TVP_HSCROLL = 2, TVP_VSCROLL = 3, TVP_MARKERBAR = 4,
    TVP_SPARE5 = 5, TVP_RULER = 6, TVP_SPARE7 = 7, TVP_TIMEBOXES = 8, TVP_SPARE9 = 9,
    TVP_MARKERBAR2 = 10, TVP_KEYFRAMEBAR = 11, TVP_MARKERBAR3 = 12, TVP_SPARE13 = 13, TVP_BUSVSCROLL = 14,
    TVP_BUSROWS = 15, TVP_COUNT = 16,
};

// Parts that TrackView_InvalidateParts repaints. The track area and the bus rows are repainted
// unless TVPART_NOTRACKAREA is given, so TVPART_TRACKAREA is the empty mask.
enum : uint32_t {
    TVPART_TRACKAREA   = 0,
    TVPART_MARKERBARS  = 0x1,        // every marker bar that is shown
    TVPART_SPARE5      = 0x2,
    TVPART_RULER       = 0x4,
    TVPART_BUSROWS     = 0x8,
    TVPART_TIMEBOXES   = 0x400,      // the time boxes and the track list's time-box rectangles
    TVPART_SPARE9      = 0x800,
    TVPART_TRACKLIST   = 0x1000,     // the track list and its header window
    TVPART_VSCROLL     = 0x2000,     // both vertical scroll bars
    TVPART_HSCROLL     = 0x4000,
    TVPART_ALL         = 0x7fff,     // the whole window
    TVPART_NOTRACKAREA = 0x8000,
    TVPART_UPDATENOW   = 0x100000,   // the window is updated at once afterwards
};

// Edit tools of the track area.
enum : int { TVT_NORMAL = 0, TVT_ENVELOPE = 1, TVT_SELECTION = 2, TVT_ZOOM = 3, TVT_MARKER = 4, TVT_COUNT = 5 };

// Mouse modes named outside the tools.
enum : int {
    TVM_MODE_NONE = 0, TVM_MODE_TRIMSTART = 6, TVM_MODE_TRIMEND = 7, TVM_MODE_SELDRAG = 17,
    TVM_MODE_MARKERDRAG = 18, TVM_MODE_WHEELPAN = 23, TVM_MODE_SCRUB = 24, TVM_MODE_SLIDE = 27,
    TVM_MODE_ROLL = 28, TVM_MODE_TRACKDRAG = 40,
};

// Time limits.
#define TV_MAX_EXTENT       ((int64_t)1 << 62)
#define TV_MIN_UNITS_PER_PX 11
#define TV_PIXEL_MIN        (-16384)
#define TV_PIXEL_MAX        16383
#define TV_ROW_UNIT         512

struct tTVPANEHANDLERS {
    int     (*init)(tTRACKVIEW* view, tTVPANE* pane, int teardown);
    void    (*layout)(tTRACKVIEW* view, tTVPANE* pane, RECT* remaining);
    uint32_t(*hitTest)(tTRACKVIEW* view, tTVPANE* pane, int x, int y);
    LRESULT (*mouse)(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam);
    void    (*paint)(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT* clip);
    int     (*cursor)(tTRACKVIEW* view, tTVPANE* pane, uint32_t hitCode);
    void    (*activate)(tTRACKVIEW* view, tTVPANE* pane, int kind, int tool);
    LRESULT (*message)(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam);
    int     (*contextHelp)(tTRACKVIEW* view, tTVPANE* pane, int x, int y);
};

// A scroll bar's layout along its length and the state of a press on it.
struct tTVBARLAYOUT {
    int      lo[14], hi[14];          // the fixed parts by part number (arrows, buttons, slider, corner)
    int      trackStart, trackEnd;    // the page areas and the thumb lie between the arrows
    int      trackLength;             // pixels the thumb's position maps to
    RECT     thumb;
    uint32_t pressedPart;             // drawn pressed, 0 none
};

struct tTVPANE {
    const tTVPANEHANDLERS* handlers;
    uint32_t flags;
    RECT     rect;
    int      width, height;
    uint32_t code;
    // Track area.
    int                    toolIndex;
    const tTVPANEHANDLERS* tools[TVT_COUNT];
    int                    previousTool;
    // Scroll bars with zoom buttons.
    int64_t  timeExtent;       // horizontal bar: the scrollable length, 0 to 2^62
    int32_t  verticalExtent;   // vertical bars
    int      zoomLevel, maxZoomLevel, defaultZoomLevel;
    tTVBARLAYOUT bar;
    // Time boxes: position, selection end, selection length (empty when hidden).
    RECT     boxes[3];
};

struct tTVTRANSPORTCALLBACKS {
    void    (*play)(tTRACKVIEW* view, int startMode);
    int     (*stop)(tTRACKVIEW* view, int keepPosition);
    void    (*seek)(tTRACKVIEW* view, int64_t position);
    void    (*jog)(tTRACKVIEW* view, int forward);
    void    (*keyUp)(tTRACKVIEW* view, int key);
    void    (*displayChanged)(tTRACKVIEW* view, int entering);
    int64_t (*position)(tTRACKVIEW* view);
    void    (*record)(tTRACKVIEW* view, int startMode);
};

struct tTVOWNERCALLBACKS {
    LRESULT (*help)(tTRACKVIEW*, UINT, WPARAM, LPARAM);
    LRESULT (*command)(tTRACKVIEW*, WPARAM, LPARAM);
    LRESULT (*appCommand)(tTRACKVIEW*, WPARAM, LPARAM);
    LRESULT (*notify)(tTRACKVIEW*, WPARAM, LPARAM);
    LRESULT (*edit)(tTRACKVIEW*, UINT, WPARAM, LPARAM);
    void    (*settings)(tTRACKVIEW*, UINT, WPARAM, LPARAM);
    void    (*palette)(tTRACKVIEW*, UINT, WPARAM, LPARAM);
    LRESULT (*ownerDraw)(tTRACKVIEW*, UINT, WPARAM, LPARAM);
    LRESULT (*controller)(tTRACKVIEW*, UINT, WPARAM, LPARAM);
    void    (*focus)(tTRACKVIEW*, int pane, int kind);
    void    (*cursorMoved)(tTRACKVIEW*, uint32_t flags);
    void    (*selectionChanged)(tTRACKVIEW*, uint32_t flags);
    void    (*timeToText)(tTRACKVIEW*, int64_t time, wchar_t* text);
    void    (*visibleRangeChanging)(tTRACKVIEW*, int64_t* left, int64_t* span);
    void    (*selectionFilter)(tTRACKVIEW*, int64_t* cursor, int64_t* length);
    int     (*zoom)(tTRACKVIEW*, int horizontal, int vertical);
    void    (*verticalZoomStep)(tTRACKVIEW*, int step);
    void    (*verticalRange)(tTRACKVIEW*, int top, int span, uint32_t flags);
    void    (*verticalZoomLevel)(tTRACKVIEW*, int top, int level);
};

struct tTVEDGESCROLL {
    uint32_t mode;
    uint32_t lastTick, lastRowTick;
    int      speed, rowRate;
    RECT     hot;
    int64_t  draggedTime, lowerLimit, upperLimit;
};

struct tTVDEFERREDKEY {
    uint32_t flags;       // TVDK_*
    DWORD    due;         // GetTickCount when due, (DWORD)-1 undated
    int      key;
    LPARAM   keyFlags;
    UINT_PTR timer;
    int      pane;
};

// Deferred key flags.
enum : uint32_t { TVDK_PENDING = 0x1, TVDK_OVERTAKEN = 0x2, TVDK_DELIVERING = 0x4 };

struct tTVBACKBUFFER {
    HDC     dc;
    HBITMAP bitmap, oldBitmap;
    HFONT   oldFont;
    int     width, height;
    int     mode;         // 5: the whole client area; otherwise the track area
    RECT    drawn;        // the track-area rectangle last drawn into it
};

// A paint into a 32-bit top-down DIB section: painters may write its pixels (client coordinates
// less the origin) instead of calling GDI for each fill.
struct tTVDIBPAINT {
    HDC       dc;
    uint32_t* bits;
    int       width, height;
    int       originX, originY;
};

struct tTVMENUROUTE {
    uint32_t code;
    int      byMouse;
    POINT    point;
};

typedef void (*PFNTVHOTDRAW)(tTRACKVIEW* view, HDC dc, const RECT* rect, uint32_t code, int show);
typedef void (*PFNTVREPEAT)(tTRACKVIEW* view);

struct tTVDISPLAYLIST;
struct tTRACKROW;

// Pane flags asking for marker lines: any of the four top bits; the lowest of them for the view's own
// markers, regions and loop edges.
constexpr uint32_t TVPF_MARKERLINEBITS = 0xF0000000, TVPF_OWNMARKERLINES = 0x10000000;

// The rubber band of the band tools: an inverted dotted rectangle over the track area.
struct tTVRUBBERBAND {
    bool  active, shown;    // shown: the rectangle is on the screen now
    RECT  rect;
    HPEN  pen;
    int   axis;             // 0 time and tracks, 1 time only (full height), 2 tracks only (full width)
    int   anchorTrack;      // the track under the press, the track count below the last
    int   anchorPos;        // the press's vertical position
};

// The main timeline's record behind its view.
struct tMAINVIEWEXT {
    uint32_t flags;            // TVX_*
    double   shuttleRate;
    double   playRate;
    int      tallestAudioRow;
    int      colorCount;
    int      focusTrack;
    void*    item;             // the dock item that holds the view
    // What the headers' focus names beyond a track: 256 + n bus n's send, 512 + n effect n's send
    // (the second slider's source), 2 the pan.
    int      focusCode;
    // The track list's width in pixels (0: the default; 3 while minimised) and its TLX_* state.
    int      listWidth;
    uint32_t listFlags;
    wchar_t  topBarText[64];   // the time the corner above the headers shows now
    struct tTRACKLISTPANE* listPane;   // the track list pane's state (tracks/header_layout.h)
};

enum : uint32_t {
    TLX_ALLMINIMISED = 0x2,    // Minimize All Tracks is on: every track, new ones too, is minimised
};

enum : uint32_t {
    TVX_ROWSDIRTY     = 0x1,
    TVX_NORATEDISPLAY = 0x1000,
    TVX_MULTIVIDEO    = 0x2000,
};

// The bus-track rows under the tracks (main timeline only). Vertical units are pixels of the rows'
// area, which starts 6 pixels below the pane's top (under the divider).
struct tTVBUSROWS {
    int top;              // first shown pixel, always the top of a row
    int span;             // pixels shown
    int extent;           // scroll range: the rows' heights and room to bring the last one up
    int paneHeight;       // "Bus Track Ruler Height"
    int firstRow;         // the row at the top
    int step;             // its height: the arrows' scroll step
    int maximised;        // every row as tall as the shown area
    int allMinimised;
    int focusRow;
    int hasFocus;         // the keyboard focus is on a bus row
    int lastBottom;       // bottom of the last row laid out inside the pane
    int hitRow;           // the last hit test's row (-1 none)
    int drag;             // 1 divider pressed, 15 divider dragged, 16 a click pending, 17 selecting
    uint32_t pressPart;
    int pressX, pressY, startHeight;
    int lastOpenHeight;   // the last divider height that left the rows open
};

struct tTVSELHISTORY {
    struct { int64_t cursor, length; } entries[5];
    int position, count, flag, next;
};

struct tTRACKVIEW {
    HWND        hwnd;
    HFONT       font;
    void*       ownerFrame;
    int         clientWidth, clientHeight;
    uint32_t    state;
    uint32_t    viewFlags;
    tTIMEFORMAT timeFormat;
    tTVPANE*    panes[TVP_COUNT];
    union { int64_t dragAnchor; struct { int origin; int64_t startValue; } bar; } dragState;
    int64_t     grabOffset;     // a move of the selected events: press time less the grabbed event's start
    int         mouseMode;
    // The event button held down (mouse mode 3): its event and part (the track area's hit part of
    // the button), so that the paint shows it hot; null and 0 when none is held.
    tEVENT*     heldButtonEvent;
    uint32_t    heldButtonPart;
    int         dragThresholdX, dragThresholdY;
    tTVEDGESCROLL edgeScroll;
    int         dropMode;
    int         waveZoomLevel;
    uint32_t    hitCode;
    int         hitX, hitY;
    int64_t     gridSnapTolerance;
    double      gridSpacing;
    double      rulerMarkSpacing;
    double      frameDuration;
    int         trimEdge;
    int64_t     afterPlayCursor;
    int         afterPlayAction;
    HWND        tooltip;
    wchar_t     tipText[256];
    RECT        tipRect;
    tTVPANE     paneStore[TVP_COUNT];
    const tTVTRANSPORTCALLBACKS* transport;
    const tTVOWNERCALLBACKS*     ownerCallbacks;
    RECT        scrollRect;
    RECT        clientRect;
    int         scrollPhase;
    int         caretWidth, caretHeight;
    POINT       caretAt;        // where the caret shows while TVS_CARET is set
    int         focusPane;
    int         playLineX;
    int         smoothScrollOffset;
    int64_t     playPosition;
    int64_t     playStartLeft, playStartCursor;
    int64_t     loopStart, loopLength;
    int64_t     savedLoopStart, savedLoopLength;
    int64_t     cursor;
    int64_t     selectionLength;
    int         selPixelLeft, selPixelWidth;
    int64_t     leftTime;
    int64_t     visibleSpan;
    int         timeWidth;
    int         rightMargin;
    double      timePerPixel;
    int         verticalTop, verticalSpan;
    int         verticalHeight;
    int         bottomMargin;
    double      verticalPerPixel;
    int         firstRow, rowCount;
    int         maxVerticalTop;
    tPROJECT*   project;
    tMEDIA*     media;             // the media a view of one media shows (its frame rate may rule), or null
    // A view of one media shows rows and markers of its own instead of the project's: its tracks
    // (null: the project's), its markers and regions (null: the project's), and what it is told
    // after the marker bar changed them (no undo step records such a change).
    tNKLIST*    ownTracks;
    tNKLIST*    ownMarkers;
    tNKLIST*    ownRegions;
    void      (*ownMarkersChanged)(tTRACKVIEW* view);
    int         rowUnit;
    tTVSELHISTORY selectionHistory;
    tNKLIST*    selectedEvents;
    tNKLIST*    clipList;
    // The merged marker list's times, sorted ascending (the marker bars fill it).
    const int64_t* markerTimes;
    int         markerCount;
    int         backBufferValid;
    int         wholeInvalid;   // the whole window waits for its next paint
    // Window side.
    uint32_t    hotCode;
    RECT        hotRect;
    const RECT* hotClip;
    PFNTVHOTDRAW hotDraw;
    UINT_PTR    repeatTimer;
    UINT        repeatInterval;    // the next interval still to apply, 0 none
    PFNTVREPEAT repeatCallback;
    TOOLINFOW   toolInfo;
    tTVMENUROUTE menuRoute;
    tTVDEFERREDKEY deferredKey;
    tTVBACKBUFFER backBuffer;
    HDC         overlayDC;
    tTVDIBPAINT* dibPaint;         // while a paint into a DIB section runs
    struct { HDC dc; HBITMAP bitmap, oldBitmap; void* bits; int width, height; } paintBuffer;   // kept between paints
    tTVDISPLAYLIST* displayList;
    tMAINVIEWEXT* mainExt;         // the main timeline's extension, or null
    int         paintCount;        // track-area paints, for tests and benchmarks
    tTRACKROW*  trackRows;         // by track list index, laid out by the row layout
    int         trackRowCount;
    tNKWHEELSCROLL wheelPan;       // middle-button panning
    tTVRUBBERBAND rubberBand;
    // Ghost frames of events being moved across tracks, drawn inverted over the track area.
    const RECT* ghostRects;
    int         ghostCount;
    const uint8_t* ghostKinds;     // TVGHOST_* by ghost, or null: all plain frames
    tTVBUSROWS  busRows;
    // What every envelope set of the bound project points at while the main timeline edits it, and
    // the two envelope targets it reads and writes: 0 primary (where the Envelope tool's point
    // edits act), 1 secondary (the lane that holds the selected envelope).
    tENVEDITCONTEXT envelopeContext;
    tENVTARGET  envelopeTargets[2];
};

// The empty pane: takes no space, paints nothing.
extern const tTVPANEHANDLERS g_TrackViewEmptyPane;
// The view's own scroll bars with their zoom controls (pane 2 horizontal, pane 3 vertical).
extern const tTVPANEHANDLERS g_TrackViewHScrollBar;
extern const tTVPANEHANDLERS g_TrackViewVScrollBar;
// The bus-track rows' vertical bar (pane 14): its column lies under the track bar's, beside the rows.
extern const tTVPANEHANDLERS g_TrackViewBusVScrollBar;

// Parts of a scroll bar (the low 16 bits of its hit code).
enum : uint32_t {
    TVB_NONE = 0, TVB_ARROWLO = 1, TVB_PAGELO = 2, TVB_PAGEHI = 3, TVB_ARROWHI = 4, TVB_ZOOMIN = 5,
    TVB_SLIDER = 6, TVB_ZOOMOUT = 7, TVB_CORNER = 8, TVB_GRIPLO = 9, TVB_THUMB = 10, TVB_GRIPHI = 11,
    TVB_EXTRA1 = 12, TVB_EXTRA2 = 13,
};

// Window timers.
enum : UINT_PTR { TVTIMER_REPEAT = 2, TVTIMER_TIP = 3, TVTIMER_SCRUB = 4, TVTIMER_DEFERKEY = 5, TVTIMER_HOVER = 6 };

// Posted by the view's window to itself at creation: the tooltip, a top-level window of its own, is
// made once the messages run (after the frame first shows).
enum : UINT { TVMSG_MAKETOOLTIP = WM_APP + 0x150 };

// Private pane requests (message slot), and the edge auto-scroll step (mouse slot).
enum : UINT {
    TVQ_CARETSIZE = 1025, TVQ_CARETPOS = 1026, TVQ_FOCUSPANE = 1027, TVQ_AUTOSCROLL = 1029, TVQ_KEYCOMMAND = 1030,
};

// Flags of TrackView_SetSelectionEx.
constexpr uint32_t TVSEL_JUMP = 0x1, TVSEL_NOJUMPIFSCROLLED = 0x2, TVSEL_SNAPGRID = 0x8, TVSEL_EXTEND = 0x10,
                   TVSEL_LOOP = 0x20, TVSEL_NOHISTORY = 0x40, TVSEL_CONTINUING = 0x80, TVSEL_SCRUB = 0x200,
                   TVSEL_KEEPFOLLOW = 0x400;

// Record and panes.
void        TrackView_Init(tTRACKVIEW* view, void* ownerFrame);
int         TrackView_GetFocusedPane(const tTRACKVIEW* view);
void        TrackView_SelectTool(tTRACKVIEW* view, int tool);
void        TrackView_CycleTool(tTRACKVIEW* view, int forward);
uint32_t    TrackView_HitTestPoint(const tTRACKVIEW* view, int x, int y);
// The view's project, or null while the main timeline still holds one that is no longer current
// (a project just replaced may be freed before the view rebinds).
tPROJECT*   TrackView_LiveProject(const tTRACKVIEW* view);
// The pane under a help request's point (in view coordinates) when the request names the view.
tTVPANE*    TrackView_HelpPane(tTRACKVIEW* view, const HELPINFO* info, POINT* client);
tTRACKVIEW* TrackView_MarkChanged(tTRACKVIEW* view);
// The view's envelope-editing context (an envelope set takes it when it is made).
tENVEDITCONTEXT* TrackView_GetEnvelopeContext(tTRACKVIEW* view);
void        TrackView_InvalidateParts(tTRACKVIEW* view, uint32_t mask);
// The rubber band: drawn (inverting) when its shown flag equals show, then marked shown. The paint
// calls it with show 1 to put back a band that it covered.
void        TrackView_ToggleRubberBand(tTRACKVIEW* view, HDC dc, int show);
void        RubberBand_Draw(HDC dc, tTRACKVIEW* view);
// An inverted frame of the given line width (drawn twice it is gone).
void        DropGhost_DrawFrame(HDC dc, const RECT* rect, int lineWidth);
// Half the line width: a group mate carried along.
void        DropGhost_DrawThinFrame(HDC dc, const RECT* rect, int lineWidth);
// Two frames, the second 5 pixels right and down: several takes, or files sharing one new track.
void        DropGhost_DrawDoubleFrame(HDC dc, const RECT* rect, int lineWidth);
enum : uint8_t { TVGHOST_FRAME = 0, TVGHOST_THIN = 1, TVGHOST_DOUBLE = 2 };
// The track area's vertical mapping between client y and vertical positions (-1 without a span).
int         TrackArea_RowPosAtY(const tTRACKVIEW* view, int y);
int         TrackArea_YAtRowPos(const tTRACKVIEW* view, int position);
void        TrackView_Layout(tTRACKVIEW* view, int width, int height);

// Time mapping.
int64_t TrackView_XToTime(const tTRACKVIEW* view, int x);
// A distance of n pixels as a time span at the view's zoom (a transition's 4-pixel tolerance).
int64_t TrackView_PixelsToTime(const tTRACKVIEW* view, int32_t n);
int     TrackView_TimeToX(const tTRACKVIEW* view, int64_t t);
int     TrackView_TimeToXCeil(const tTRACKVIEW* view, int64_t t);
int64_t TrackView_PixelsToDuration(const tTRACKVIEW* view, int pixels);
int64_t TrackView_DurationToPixels(const tTRACKVIEW* view, int64_t duration);
int64_t Time_MulDivRound(int64_t a, int64_t b, int64_t c);
int64_t Time_MulDivFloor(int64_t a, int64_t b, int64_t c);   // b >= 0, c > 0
int32_t Int_MulDivRound(int32_t a, int32_t b, int32_t c);

// Grid.
int64_t TrackView_GridNearest(const tTRACKVIEW* view, int64_t t);
int64_t TrackView_GridNearestWithin(const tTRACKVIEW* view, int64_t t);
int64_t TrackView_GridNext(const tTRACKVIEW* view, int64_t t);
int64_t TrackView_GridPrevious(const tTRACKVIEW* view, int64_t t);
double  TrackView_GridSpacingOf(const tTRACKVIEW* view, int64_t setting);
double  TrackView_FrameDuration(const tTRACKVIEW* view);

// Visible range and zoom.
void    TrackView_SetVisibleRange(tTRACKVIEW* view, int64_t left, int64_t span, uint32_t flags);
void    TrackView_SetTimeExtent(tTRACKVIEW* view, int64_t extent);
int64_t TrackView_GetTimeExtent(const tTRACKVIEW* view);
int64_t TrackView_ZoomLevelToSpan(const tTRACKVIEW* view, int level);
int     TrackView_SpanToZoomLevel(const tTRACKVIEW* view, int64_t span);
int     TrackView_ZoomBySteps(tTRACKVIEW* view, int horizontal, int vertical);
// The vertical bar's level after a zoom by steps (negative: taller rows) or a special step value.
int     TrackView_VerticalZoomLevel(const tTVPANE* vbar, int vertical);
int     TrackView_ZoomToSelection(tTRACKVIEW* view);
void    TrackView_ScrollToCursor(tTRACKVIEW* view, int mode);
int     TrackView_ScrollBy(tTRACKVIEW* view, int64_t timeDelta, int verticalDelta);
void    TrackView_SetVerticalRange(tTRACKVIEW* view, int top, int span, uint32_t flags);
int64_t TrackView_ZoomAnchor(const tTRACKVIEW* view);

int     TrackView_ZoomStep(tTRACKVIEW* view, int in, int vertical, int toSelectionOrAll, int altHeld);
int     TrackView_Zoom(tTRACKVIEW* view, int horizontal, int vertical);
void    TrackView_DefaultWheel(tTRACKVIEW* view, int delta, int shift, int ctrl, int alt, int overBusRows);
void    TrackView_SetVerticalExtent(tTRACKVIEW* view, int extent);
void    TrackView_StartAutoScroll(tTRACKVIEW* view, int x, int y, const RECT* rect, const RECT* inset, uint32_t flags);
void    TrackView_StopAutoScroll(tTRACKVIEW* view);
// One step of the edge auto-scroll as the idle hook runs it; null msg when idle.
int     TrackView_AutoScrollStep(tTRACKVIEW* view, MSG* msg);

// Window: creation, routing, focus, caret, tooltip, keys, timers, painting.
int     TrackView_OnCreate(tTRACKVIEW* view, HWND hwnd);
void    TrackView_OnDestroy(tTRACKVIEW* view);
LRESULT CALLBACK TrackView_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TrackView_DispatchToPanes(tTRACKVIEW* view, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
int     TrackView_InitPanes(tTRACKVIEW* view);
void    TrackView_TeardownPanes(tTRACKVIEW* view);
uint32_t TrackView_HitTest(tTRACKVIEW* view, int x, int y);
void    TrackView_RefreshHover(tTRACKVIEW* view);
void    TrackView_SetFocusPane(tTRACKVIEW* view, int index);
void    TrackView_RouteContextMenu(tTRACKVIEW* view, int x, int y, uint32_t code, int byMouse);
LRESULT TrackView_KeyDispatchCommand(tTRACKVIEW* view, int command, int argument, LPARAM extra);
void    TrackView_KeyMessage(tTRACKVIEW* view, UINT msg, int key, LPARAM flags);
int     TrackView_DeferKey(tTRACKVIEW* view, int key, LPARAM flags, UINT delayMs);
void    TrackView_DeliverDeferredKey(tTRACKVIEW* view);
// The caret's size for the focused pane.
SIZE    TrackView_CaretSize(tTRACKVIEW* view);
void    TrackView_CreateCaret(tTRACKVIEW* view);
void    TrackView_UpdateCaret(tTRACKVIEW* view);
int     TrackView_HideCaret(tTRACKVIEW* view);
void    TrackView_UpdateTooltip(tTRACKVIEW* view);
void    TrackView_ShowTipAt(tTRACKVIEW* view, int x, int y, const wchar_t* text, const RECT* keep);
void    TrackView_HideTrackingTip(tTRACKVIEW* view);
void    TrackView_RecreateTooltip(tTRACKVIEW* view);
void    TrackView_SetHotRect(tTRACKVIEW* view, const RECT* rect, uint32_t code, PFNTVHOTDRAW draw, const RECT* clip);
void    TrackView_StartAutoRepeat(tTRACKVIEW* view, PFNTVREPEAT callback);
void    TrackView_StopAutoRepeat(tTRACKVIEW* view);
// Middle-button panning: the middle-button messages, and pointer moves while a pan is armed.
void    TrackView_MiddleButtonPan(tTRACKVIEW* view, UINT msg, WPARAM wParam, LPARAM lParam);
void    TrackView_EndWheelPan(tTRACKVIEW* view);
void    TrackView_InvalidatePane(tTRACKVIEW* view, int index);
int     TrackView_Relayout(tTRACKVIEW* view);
void    TrackView_Paint(tTRACKVIEW* view, HDC dc, const RECT* update, int useTemporaryBuffer);
void    TrackView_PaintPanes(tTRACKVIEW* view, HDC dc, const RECT* clip);
int     TrackView_AllocBackBuffer(tTRACKVIEW* view, int mode);
void    TrackView_FreeBackBuffer(tTRACKVIEW* view);
// The window-sized back buffer only: the paints' own buffer stays (it grows as they need).
void    TrackView_DropBackBuffer(tTRACKVIEW* view);
void    TrackView_FreezeDisplay(tTRACKVIEW* view);
void    TrackView_UnfreezeDisplay(tTRACKVIEW* view);
void    TrackView_DrawGridLines(tTRACKVIEW* view, HDC dc, const RECT* rect);
void    TrackView_InvertPlayLine(tTRACKVIEW* view, HDC dc, int x);
// The pixel columns of a selection from its lower end to one past its upper end, held to the track area.
void    TrackView_SelectionPixels(const tTRACKVIEW* view, int64_t cursor, int64_t length, int* left, int* right);

// Cursor, selection, loop region and playback display.
int64_t TrackView_GetCursor(const tTRACKVIEW* view);
int64_t TrackView_GetCursorOrPlayPosition(const tTRACKVIEW* view);
int64_t TrackView_GetPosition(tTRACKVIEW* view, wchar_t* text);
void    TrackView_GetSelectionRange(const tTRACKVIEW* view, int64_t* start, int64_t* length);
bool    TrackView_IsFollowingPlayback(const tTRACKVIEW* view);
void    TrackView_SetSelectionEx(tTRACKVIEW* view, int64_t cursor, int64_t length, uint32_t flags);
void    TrackView_PlaceCursor(tTRACKVIEW* view, int64_t time, uint32_t flags);
void    TrackView_SetSelection(tTRACKVIEW* view, int64_t cursor, int64_t length);
void    TrackView_SetSelectionFromEnd(tTRACKVIEW* view, int64_t start, int64_t length);
void    TrackView_SwapSelectionEnds(tTRACKVIEW* view);
void    TrackView_SetLoopRegionEx(tTRACKVIEW* view, int64_t start, int64_t length, int withTrackArea);
void    TrackView_SetLoopRegion(tTRACKVIEW* view, int64_t start, int64_t length);
void    TrackView_StepCursor(tTRACKVIEW* view, int n, int extend, int frames);
// Steps the cursor while nothing plays (or a scrub runs); while playing, moves the shuttle rate by a quarter.
void    TrackView_NudgeOrShuttle(tTRACKVIEW* view, int amount, int reverse, int ctrl, int alt, int shift, int frames);
void    TrackView_CursorToEdge(tTRACKVIEW* view, int direction, int extend, int toProjectEdge);
void    TrackView_AnchorSelectionDrag(tTRACKVIEW* view, int edgeMode, int x, int y, int part);
void    TrackView_DragSelectTo(tTRACKVIEW* view, int x, int y, int final);
void    TrackView_FinishSelectionDrag(tTRACKVIEW* view, int x, int y);
void    TrackView_CancelSelectionDrag(tTRACKVIEW* view);
void    TrackView_PreviousSelection(tTRACKVIEW* view);
void    TrackView_ClearSelectionHistory(tTRACKVIEW* view);
void    TrackView_BeginPlayback(tTRACKVIEW* view, int64_t start);
void    TrackView_SetPlayPosition(tTRACKVIEW* view, int64_t position);
void    TrackView_EndPlayback(tTRACKVIEW* view);
void    TrackView_StopFollowingPlayback(tTRACKVIEW* view);
void    TrackView_CenterOnCursor(tTRACKVIEW* view);
int     TrackView_StopTransport(tTRACKVIEW* view, int keep);
void    TrackView_PlayTransport(tTRACKVIEW* view, int mode);

// Special zoom step values.
#define TV_ZOOM_FULLOUT ((int)0x80000001)
#define TV_ZOOM_FULLIN  ((int)0x7FFFFFFF)
#define TV_ZOOM_DEFAULT ((int)0x80000000)
