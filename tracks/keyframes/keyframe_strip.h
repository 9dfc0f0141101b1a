// The keyframe controller strip: a small timeline under the Video FX, Track Motion and Pan/Crop
// windows with one row per keyframed item of its owner, a header column with the rows' names and
// buttons, and the rows' keyframes as diamonds on a time axis with its own cursor.
//
// It is a track view whose track area is the keyframe area and whose track list is the row
// header; it holds no model pointer but the source's owner and reads everything through the
// source's operations at paint time. User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"
#include "timeline/trackview.h"
#include "tracks/keyframes/keyframe_source.h"

// Hit parts of the keyframe area and the header.
enum : uint32_t {
    KFHIT_MARKER   = 252,
    KFHIT_SPLITTER = 1,
    KFHIT_ABOVE    = 16,
    KFHIT_BELOW    = 32,
    KFHIT_PREPOST  = 193,
};

// Mouse modes of the strip.
enum : int {
    KFMODE_NONE = 0, KFMODE_DOWNONKEY = 1, KFMODE_BUTTON = 3, KFMODE_DRAG = 4, KFMODE_SPLITTER = 14,
    KFMODE_DOWNEMPTY = 16, KFMODE_RUBBER = 17, KFMODE_SCALE = 22,
};

// Drag flags.
enum : uint32_t {
    KFDRAG_DOUBLE = 0x40000, KFDRAG_THIRD = 0x80000, KFDRAG_GHOST = 0x2000000, KFDRAG_RIGHT = 0x4000000,
    KFDRAG_COPY = 0x8000000,
};

// The first corner button's state: bit 0 checked, 16 disabled.
enum : uint8_t { KFSYNC_ENABLED = 4, KFSYNC_CHECKED = 5, KFSYNC_DISABLED = 16 };

// Undo kind of the pre/post toggle.
#define KEYFRAME_EDIT_CHAINCHANGE 594

struct tKEYFRAMESTRIP {
    tTRACKVIEW      view;          // first: the view's callbacks hand back its address
    tKEYFRAMESOURCE source;        // the strip's own copy; the operations get its address
    tNKLIST*        clipList;      // raw keyframe copies for the clipboard, null without support
    int32_t         clipItemSize;
    int32_t         currentKey;    // the current row's keyframe last hit or gone to, -1 none
    int             headerWidth;
    int             rowHeight;     // full rows
    int             rowTotal, firstRow, visibleRows;
    int             hotRow;        // -2 none
    uint32_t        pressedPart;
    RECT            pressedRect;
    uint8_t         syncState;
    HWND            ownerWindow;
    // Editing.
    int             mode;
    uint32_t        dragFlags;
    int64_t         anchorTime;
    int             anchorX, anchorY, lastX, lastY;
    int64_t         dragOffset;
    bool            dragFromKey;
    bool            editOpen;      // a real move holds the owner's edit open
    bool            inCursorChange;
    DWORD           lastDoubleTime;
    POINT           lastDoublePoint;
    int             splitterWidth, splitterSaved, splitterDownX;
    int             pressedRow;
    bool            buttonShownPressed;
    HWND            toolbar;       // the corner toolbar, in the header below the rows
};

NKRESULT KeyframeStrip_Create(tKEYFRAMESTRIP** out, HWND owner);
// Destroys the strip's window (when it has one) and frees the record.
void     KeyframeStrip_Free(tKEYFRAMESTRIP* strip);
// The view's window as a child of parent (the track view's class must be registered).
HWND     KeyframeStrip_CreateWindow(tKEYFRAMESTRIP* strip, HWND parent, int id, const RECT* rect);
tKEYFRAMESTRIP* KeyframeStrip_FromView(tTRACKVIEW* view);

int32_t  KeyframeStrip_SetSource(tKEYFRAMESTRIP* strip, const tKEYFRAMESOURCE* source);
void     KeyframeStrip_SetLength(tKEYFRAMESTRIP* strip, int64_t length);
int32_t  KeyframeStrip_SetCursorTime(tKEYFRAMESTRIP* strip, int64_t time, int scroll);
int64_t  KeyframeStrip_GetCursorTime(const tKEYFRAMESTRIP* strip);
void     KeyframeStrip_SelectRow(tKEYFRAMESTRIP* strip, int32_t row, int relayout);
void     KeyframeStrip_SetHeaderWidth(tKEYFRAMESTRIP* strip, int width, int sizing);
void     KeyframeStrip_InvalidateKeys(tKEYFRAMESTRIP* strip);
// Selects (or toggles) the current row's keyframes in [start, end]; deselects the others when
// asked. The number selected afterwards. (0, 1, -1, -1) deselects all.
int32_t  KeyframeStrip_SelectRange(tKEYFRAMESOURCE* source, int toggle, int deselectOthers, int64_t start, int64_t end);

// Geometry.
int      KeyframeStrip_GetRowHeight(int full);
int      KeyframeStrip_GetMarkerSize(int height, int full);
int64_t  KeyframeStrip_GetMarkerHalfTime(const tTRACKVIEW* view, int full);
int64_t  KeyframeStrip_XToTime(const tTRACKVIEW* view, int x);
int      KeyframeStrip_TimeToX(const tTRACKVIEW* view, int64_t t);
int64_t  KeyframeStrip_PixelsToTime(const tTRACKVIEW* view, int pixels);
int      KeyframeStrip_RowAtY(const tKEYFRAMESTRIP* strip, int y);
bool     KeyframeStrip_GetRowButtonRect(tKEYFRAMESTRIP* strip, int row, RECT* rect);
void     KeyframeStrip_ScrollRowIntoView(tKEYFRAMESTRIP* strip, int row);
void     Keyframe_DrawMarker(HDC dc, int x, int y, int width, int height, int type, int selected, int stacked,
                             int ghost);

// Editing, each change one edit of the owner.
void     KeyframeStrip_DeleteSelected(tKEYFRAMESTRIP* strip);
int      KeyframeStrip_Copy(tKEYFRAMESTRIP* strip);
void     KeyframeStrip_Cut(tKEYFRAMESTRIP* strip);
NKRESULT KeyframeStrip_Paste(tKEYFRAMESTRIP* strip, int64_t time);
void     KeyframeStrip_MoveSelected(tKEYFRAMESTRIP* strip, int64_t newTime, int64_t anchorTime);
void     KeyframeStrip_ScaleSelected(tKEYFRAMESTRIP* strip, int64_t newTime, int64_t anchorTime);
void     KeyframeStrip_SaveAnchorTimes(tKEYFRAMESTRIP* strip);
int32_t  KeyframeStrip_FindNearestKeyframe(tKEYFRAMESTRIP* strip, int64_t tolerance, int64_t* time);
// Inserts a keyframe at the strip cursor unless one lies within half a marker of it.
int32_t  KeyframeStrip_InsertAtCursor(tKEYFRAMESTRIP* strip);
void     KeyframeStrip_SetType(tKEYFRAMESTRIP* strip, int32_t type);
LRESULT  KeyframeStrip_OnCommand(tKEYFRAMESTRIP* strip, int command);
